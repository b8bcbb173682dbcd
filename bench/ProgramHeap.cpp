// The bench programs that time the program's own work run with its heap
// policy, set before their main as the program sets it at its start, so
// that what they time is served from the heap as in the program.
#include <commonlib/Memory.h>

namespace {
const bool programHeapApplied = (shr::ApplyHeapPolicy(), true);
}  // namespace
