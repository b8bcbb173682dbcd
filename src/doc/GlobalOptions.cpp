/*
 * Keeps one process-wide options object and passes its page units on to the common UI library.
 */
#include "GlobalOptions.h"

#include <plvc/LibraryState.h>
#include <plvc/LineStyleTable.h>

GlobalOptions::GlobalOptions() = default;
// Defined here because deleting the line style table needs its full type.
GlobalOptions::~GlobalOptions() = default;

void GlobalOptions::SetPageUnits(WORD units)
{
    m_nPageUnits = units;
    plvc::SetPageUnits(units);
}

GlobalOptions& GetGlobalOptions()
{
    static GlobalOptions options;
    return options;
}

WORD GetPageUnits() { return GetGlobalOptions().GetPageUnits(); }

int GetSpinPageUnits()
{
    switch (GetGlobalOptions().GetPageUnits()) {
    case 1: return 2;
    case 2: return 1;
    default: return 0;
    }
}
