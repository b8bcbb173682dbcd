// Our minidump writer. It makes the streams that crash tools on Linux
// write: system information, the failing thread with its x86-64 context and
// stack, the loaded modules (from /proc/self/maps, with their ELF build
// ids), the captured memory, the exception, the process id and the raw /proc
// files. The file layout is in plotix_err/MinidumpFormat.h.
#pragma once

#include <plotix_err/MinidumpFormat.h>

#include <sys/types.h>
#include <ucontext.h>

namespace plotix_err::minidump {

// What one dump describes: the failing thread, its machine context and the
// failure (signal number or 0, si_code, faulting address).
struct DumpRequest {
    const ucontext_t* context = nullptr;
    pid_t threadId = 0;
    std::uint32_t code = 0;
    std::uint32_t flags = 0;
    std::uint64_t address = 0;
    int dumpType = 0;
};

// Writes the dump of this process to an open file. Uses only
// async-signal-safe calls and static storage, so it may run in a signal
// handler; only one dump may be written at a time. False when the file
// could not be written.
bool WriteMinidump(int fd, const DumpRequest& request);

}  // namespace plotix_err::minidump
