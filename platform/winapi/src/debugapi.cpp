#include <winapi/debugapi.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

BOOL IsDebuggerPresent()
{
    // The kernel names the tracing process in the status file; 0 means none.
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return FALSE;
    char line[256];
    long tracer = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "TracerPid:", 10) == 0) {
            tracer = std::strtol(line + 10, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return tracer != 0 ? TRUE : FALSE;
}

void DebugBreak() { std::raise(SIGTRAP); }
