// A deliberate crash, to try out a program's crash reporting: the process
// fails as it would on a bad memory access, so the installed crash handler runs.
#pragma once

namespace shr {

[[noreturn]] void SimulateDebugCrash();

}  // namespace shr
