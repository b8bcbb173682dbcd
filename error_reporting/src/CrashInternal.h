// Inside the crash handler: the crash filter and the pieces that the
// library's tests and their helper programs reach directly.
#pragma once

#include <plotix_err/CrashHandler.h>

#include <cstddef>
#include <vector>

namespace plotix_err::detail {

// Results of the crash filter.
constexpr LONG kContinueSearch = 0;
constexpr LONG kExecuteHandler = 1;

// The one exception code that is reported only as the first failure of the process.
constexpr DWORD kStatusSxsInvalidDeactivation = 0xC0150010;

// Capacity of the sender's argument text, in UTF-16 code units.
constexpr std::size_t kArgumentsCapacity = 2047;

// The crash filter, run in ordinary (non-signal) context: counts the call,
// writes the dump, calls the callback and starts the sender. Returns
// kExecuteHandler, or kContinueSearch when the dump could not be written.
LONG CrashFilter(EXCEPTION_POINTERS* pointers);

// The quoted argument text: each argument in double quotes, one blank
// between them, stopping at the first argument that would take the text
// past kArgumentsCapacity. `kept` receives the number of arguments used.
shr::GString JoinSenderArguments(const std::vector<shr::GString>& args, std::size_t& kept);

// The sender's command line as text, from the registered state:
// sender "dump" args, and " /NONFATAL=1" for a non-fatal report.
shr::GString BuildSenderCommandLine(bool nonFatal);

// The default dump file: the program's file name with the part from its
// last "." replaced by ".dmp" (or ".dmp" appended), in the folder.
shr::GString DefaultDumpPath(const shr::GString& executablePath, const shr::GString& folder);

shr::GString GetDumpPath();
shr::GString GetSenderProgram();

// Replaces the sender program (an absolute path); test programs start a
// stand-in this way.
void SetSenderProgram(const shr::GString& absolutePath);

struct FilterState {
    int callCount;
    bool busy;
    bool nonFatal;
};
FilterState GetFilterState();

}  // namespace plotix_err::detail
