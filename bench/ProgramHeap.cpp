// The bench programs that time the program's own work run with its heap
// policy, set before their main as the program sets it at its start, so
// that what they time is served from the heap as in the program. Started
// with PLOTIX_BENCH_HEAP_POLICY=off they run on the C library's own rules,
// so that a row can be timed with and without the policy.
#include <commonlib/Memory.h>

#include <cstdlib>
#include <cstring>

namespace {
const bool programHeapApplied = [] {
    const char* choice = std::getenv("PLOTIX_BENCH_HEAP_POLICY");
    if (choice && std::strcmp(choice, "off") == 0) return false;
    shr::ApplyHeapPolicy();
    return true;
}();
}  // namespace
