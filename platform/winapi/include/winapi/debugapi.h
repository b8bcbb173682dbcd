// Debugger presence and breakpoints.
#pragma once

#include <winapi/wintypes.h>

// TRUE when a debugger (any tracer of this process) is attached.
BOOL IsDebuggerPresent();
// Stops in the attached debugger (a breakpoint trap).
void DebugBreak();
