#include <commonlib/DebugCrash.h>

#include <csignal>
#include <cstdlib>

namespace shr {

void SimulateDebugCrash()
{
    // A real fault, not a polite exit: the crash handler sees SIGSEGV.
    std::raise(SIGSEGV);
    std::abort();  // when SIGSEGV is ignored
}

}  // namespace shr
