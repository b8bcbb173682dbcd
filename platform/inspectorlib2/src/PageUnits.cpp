/*
 * Holds one page-unit code for the whole process, 1 until set.
 */
#include <vtpi/PageUnits.h>

namespace vtpi {

namespace {
int g_pageUnits = 1;
}

void SetPageUnits(int units) { g_pageUnits = units; }
int GetPageUnits() { return g_pageUnits; }

}  // namespace vtpi
