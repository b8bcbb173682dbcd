// The crash handler of plotix_erru: once Initialize has run, a fatal signal
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) or std::terminate writes a
// minidump of the process and starts the crash-report sender VTCrashu from
// the program's own folder. CrashSimulate makes the same report for a
// process that goes on running (after an internal error).
#pragma once

#include <commonlib/GString.h>
#include <winapi/wintypes.h>

#include <ucontext.h>

#include <vector>

// What the crash callback learns about the failure. On Linux the exception
// code is the signal number (0 for a non-fatal report, SIGABRT for
// std::terminate), the flags are the signal's si_code and the address is the
// faulting address; the context is the failing thread's machine context.
using CONTEXT = ucontext_t;

struct EXCEPTION_RECORD {
    DWORD ExceptionCode;
    DWORD ExceptionFlags;
    EXCEPTION_RECORD* ExceptionRecord;
    void* ExceptionAddress;
    DWORD NumberParameters;
    ULONG_PTR ExceptionInformation[15];
};

struct EXCEPTION_POINTERS {
    EXCEPTION_RECORD* ExceptionRecord;
    CONTEXT* ContextRecord;
};

namespace plotix_err {

// Called by the crash filter after the dump is written and before the sender
// starts, with its context (always null) and the exception information. On a
// fatal failure (any code but 0) it runs inside the signal handler or the
// terminate handler of a broken process: it may only use async-signal-safe
// calls, shr::CLogger::SendFromSignal and CrashMarker::Set (no locks, no
// allocation, no streams).
using CrashCallback = void (*)(void* context, EXCEPTION_POINTERS* exceptionPointers);

// Registers the dump file (empty: "<program name>.dmp" in the user's private
// application-data folder), the sender's arguments, the dump type and the
// crash callback (may be null), and installs the handlers. A second call
// replaces the paths, arguments, dump type and (when given) the callback.
void Initialize(shr::GString dumpPath, std::vector<shr::GString> args, int dumpType, CrashCallback callback);

// Makes a non-fatal crash report: writes a dump of the running process and
// starts the sender with "/NONFATAL=1"; the program goes on. Does nothing
// before Initialize, or while another non-fatal report is under way.
void CrashSimulate();

// A small file by which a crashed process leaves word for the next start
// of the program. Prepare keeps the path (at start-up); Set creates the
// file, empty and owner-only, and is async-signal-safe; Take, at the next
// start, says whether the file was there and removes it.
class CrashMarker {
public:
    // False (and no marker) when the path is empty or too long.
    bool Prepare(const shr::GString& path);
    bool Set() const;
    bool Take() const;

private:
    char m_path[4096] = {};
};

}  // namespace plotix_err
