// The crash handler: fatal signals and std::terminate run the crash filter,
// which writes a minidump, calls the crash callback and starts the sender
// VTCrashu from the program's folder. CrashSimulate runs the same filter
// for a non-fatal report.
//
// Everything the filter touches after a crash is prepared by Initialize in
// static storage (paths in UTF-8 and UTF-16, the sender's argument vector),
// so that the fatal path needs no allocation: in a signal handler it uses
// async-signal-safe calls only and reports on standard error and through
// the log file's descriptor instead of the logger and message boxes.
#include "CrashInternal.h"
#include "Minidump.h"

#include <plotix_err/Presenter.h>

#include <commonlib/Logger.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace plotix_err {
namespace {

constexpr std::size_t kPathCapacity = 4096;  // bytes of UTF-8, units of UTF-16
constexpr std::size_t kArgumentStore = detail::kArgumentsCapacity * 3 + 1024;
constexpr int kMaxArguments = static_cast<int>(detail::kArgumentsCapacity / 2) + 1;
constexpr std::size_t kTextCapacity = 3 * kPathCapacity + 2 * detail::kArgumentsCapacity + 16;
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof kFatalSignals / sizeof kFatalSignals[0];
constexpr std::size_t kAlternateStackSize = 256 * 1024;
constexpr long kSenderWaitMs = 3000;
constexpr long kSenderPollMs = 100;
constexpr long kOtherReportWaitMs = 30000;

const char16_t kSenderName[] = u"VTCrashu";
const char16_t kNonFatalSwitch[] = u"/NONFATAL=1";
const char kNonFatalSwitchUtf8[] = "/NONFATAL=1";
const char16_t kBoxCaption[] = u"Unhandled Exception Error";
const char16_t kBoxIntro[] = u"This program has encountered an unhandled exception error and must terminate immediately.";
const char16_t kBoxAddition[] = u"\nIn addition to the unhandled exception error, the following error has occurred:\n";
const char16_t kCreateFailed[] = u"Failed creating core/minidump file for exception report:  ";
const char16_t kWriteFailed[] =
    u"System DLL DBGHELP.DLL reported an error writing the exception error information to the core/minidump file: ";
const char16_t kSpawnFailed[] =
    u"An error occurred while attempting to spawn the Vantrel Software exception reporting process.  It is possible "
    u"that the installation of the program you were running is damaged and needs to be reinstalled.";

// Where the filter runs: in a signal handler, in the terminate handler, or
// in ordinary code (a non-fatal report).
enum class Mode { Signal, Terminate, Ordinary };

// A path kept in both encodings: UTF-8 for the system calls, UTF-16 for texts.
struct StoredPath {
    char utf8[kPathCapacity];
    char16_t wide[kPathCapacity];
    std::size_t wideLength;
};

struct State {
    StoredPath dump;
    StoredPath sender;
    char16_t arguments[detail::kArgumentsCapacity + 1];
    std::size_t argumentsLength;
    char argumentStore[kArgumentStore];
    const char* argumentVector[kMaxArguments];
    int argumentCount;
    int dumpType;
    CrashCallback callback;
    void* callbackContext;
};

State g_state;
std::atomic<int> g_callCount{0};
std::atomic<bool> g_busy{false};
std::atomic<pid_t> g_busyOwner{0};
std::atomic<bool> g_nonFatal{false};

// Installation state: the earlier handlers, kept from the first installation.
struct sigaction g_previousActions[kSignalCount];
bool g_previousActionsSaved = false;
std::terminate_handler g_previousTerminate = nullptr;
bool g_terminateInstalled = false;
bool g_alternateStackInstalled = false;

// Working storage of the filter (used under the busy mark only).
char16_t g_text[kTextCapacity];
char16_t g_errorText[kTextCapacity];
char g_utf8[kTextCapacity * 3];
const char* g_argv[kMaxArguments + 4];

pid_t CurrentThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

void Log(unsigned level, const shr::GString& text) { shr::g_Logger.Send(level, text); }

// ---- fixed-capacity UTF-16 text

struct Text {
    char16_t* buffer;
    std::size_t capacity;  // units, without the terminator
    std::size_t length = 0;

    Text(char16_t* storage, std::size_t units) : buffer(storage), capacity(units - 1) { buffer[0] = 0; }
    void Append(const char16_t* text, std::size_t count)
    {
        for (std::size_t i = 0; i < count && length < capacity; ++i) buffer[length++] = text[i];
        buffer[length] = 0;
    }
    void Append(const char16_t* text)
    {
        std::size_t count = 0;
        while (text[count]) ++count;
        Append(text, count);
    }
    void Append(char16_t ch) { Append(&ch, 1); }
};

// UTF-16 to UTF-8 without allocation; returns the bytes written (terminated).
std::size_t ToUtf8(const char16_t* text, std::size_t length, char* out, std::size_t capacity)
{
    std::size_t n = 0;
    auto put = [&](unsigned value) {
        if (n + 1 < capacity) out[n++] = static_cast<char>(value);
    };
    for (std::size_t i = 0; i < length; ++i) {
        std::uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        const std::size_t need = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
        if (n + need + 1 > capacity) break;
        if (need == 1) {
            put(cp);
        } else if (need == 2) {
            put(0xC0 | (cp >> 6));
            put(0x80 | (cp & 0x3F));
        } else if (need == 3) {
            put(0xE0 | (cp >> 12));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        } else {
            put(0xF0 | (cp >> 18));
            put(0x80 | ((cp >> 12) & 0x3F));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        }
    }
    if (capacity > 0) out[n] = 0;
    return n;
}

void WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// A line on standard error, the report channel of a crashed process, and
// in the log file through its descriptor (the logger's lock may be held).
void WriteCrashLine(unsigned level, const char16_t* prefix, const char16_t* text, std::size_t length)
{
    std::size_t prefixLength = 0;
    while (prefix[prefixLength]) ++prefixLength;
    std::size_t n = ToUtf8(prefix, prefixLength, g_utf8, sizeof g_utf8 - 1);
    n += ToUtf8(text, length, g_utf8 + n, sizeof g_utf8 - 1 - n);
    shr::g_Logger.SendFromSignal(level, g_utf8);
    g_utf8[n++] = '\n';
    WriteAll(STDERR_FILENO, g_utf8, n);
}

// The filter's error box: shown (and logged) for a non-fatal report; after a
// crash no window can be opened safely, so the text goes to standard error.
void ShowFailureBox(const char16_t* error, std::size_t errorLength, Mode mode)
{
    Text text(g_text, kTextCapacity);
    text.Append(kBoxIntro);
    text.Append(kBoxAddition);
    text.Append(error, errorLength);
    if (mode == Mode::Ordinary) {
        const shr::GString message(std::u16string(text.buffer, text.length));
        Log(shr::LOG_ERROR, shr::GString(kBoxCaption) + u": " + message);
        ShowMessageBox(message, shr::GString(kBoxCaption), MB_ICONEXCLAMATION, nullptr);
    } else {
        WriteCrashLine(shr::LOG_ERROR, u"Unhandled Exception Error: ", text.buffer, text.length);
    }
}

// ---- the dump

bool WriteDump(EXCEPTION_POINTERS* pointers, Text& error)
{
    const int fd = open(g_state.dump.utf8, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0) {
        error.Append(kCreateFailed);
        error.Append(g_state.dump.wide, g_state.dump.wideLength);
        return false;
    }
    fchmod(fd, S_IRUSR | S_IWUSR);  // a dump holds process memory: owner only, also when it existed before

    minidump::DumpRequest request;
    request.threadId = CurrentThreadId();
    request.dumpType = g_state.dumpType;
    if (pointers) {
        request.context = pointers->ContextRecord;
        if (const EXCEPTION_RECORD* record = pointers->ExceptionRecord) {
            request.code = record->ExceptionCode;
            request.flags = record->ExceptionFlags;
            request.address = reinterpret_cast<std::uint64_t>(record->ExceptionAddress);
        }
    }
    bool ok = minidump::WriteMinidump(fd, request);
    ok = (close(fd) == 0) && ok;
    if (!ok) {
        unlink(g_state.dump.utf8);
        error.Append(kWriteFailed);
        error.Append(g_state.dump.wide, g_state.dump.wideLength);
    }
    return ok;
}

// ---- the sender

std::size_t BuildCommandLine(Text& text, bool nonFatal)
{
    text.Append(g_state.sender.wide, g_state.sender.wideLength);
    text.Append(u" \"");
    text.Append(g_state.dump.wide, g_state.dump.wideLength);
    text.Append(u"\" ");
    text.Append(g_state.arguments, g_state.argumentsLength);
    if (nonFatal) {
        text.Append(u' ');
        text.Append(kNonFatalSwitch);
    }
    return text.length;
}

pid_t RawFork()
{
    // clone without the C library's fork handlers: they may take locks that
    // the crashed thread holds.
    return static_cast<pid_t>(syscall(SYS_clone, SIGCHLD, nullptr, nullptr, nullptr, nullptr));
}

void MarkDescriptorsCloseOnExec()
{
#ifdef SYS_close_range
    constexpr unsigned kCloseRangeCloexec = 1u << 2;
    if (syscall(SYS_close_range, 3u, ~0u, kCloseRangeCloexec) == 0) return;
#endif
    for (int fd = 3; fd < 4096; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
}

struct SpawnMessage {
    std::int32_t kind;  // 1: the sender's process id, 2: errno of a failed start
    std::int32_t value;
};

// Starts the sender detached from this process (a grandchild, in its own
// process group, with no inherited descriptors and no blocked signals).
// Returns its process id, or -1 when it could not be started.
pid_t StartSender(const char* const* argv)
{
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0) return -1;
    const pid_t child = RawFork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return -1;
    }
    if (child == 0) {
        close(channel[0]);
        const pid_t sender = RawFork();
        if (sender == 0) {
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            setpgid(0, 0);
            MarkDescriptorsCloseOnExec();
            execve(argv[0], const_cast<char* const*>(argv), environ);
            const SpawnMessage failed{2, errno};
            WriteAll(channel[1], reinterpret_cast<const char*>(&failed), sizeof failed);
            _exit(127);
        }
        const SpawnMessage started{1, sender};
        WriteAll(channel[1], reinterpret_cast<const char*>(&started), sizeof started);
        _exit(sender > 0 ? 0 : 1);
    }
    close(channel[1]);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_t sender = -1;
    bool failed = false;
    SpawnMessage message;
    for (;;) {
        const ssize_t got = read(channel[0], &message, sizeof message);
        if (got < 0 && errno == EINTR) continue;
        if (got != static_cast<ssize_t>(sizeof message)) break;
        if (message.kind == 1) sender = message.value;
        else failed = true;
    }
    close(channel[0]);
    return failed || sender <= 0 ? -1 : sender;
}

long MonotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void SleepMs(long ms)
{
    timespec delay{ms / 1000, (ms % 1000) * 1000000};
    while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {
    }
}

// True when the sender's file name begins with "VTCrash", in any case.
bool IsOurSender()
{
    std::size_t start = g_state.sender.wideLength;
    while (start > 0 && g_state.sender.wide[start - 1] != u'/') --start;
    const char16_t prefix[] = u"vtcrash";
    for (std::size_t i = 0; i < 7; ++i) {
        if (start + i >= g_state.sender.wideLength) return false;
        char16_t ch = g_state.sender.wide[start + i];
        if (ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch - u'A' + u'a');
        if (ch != prefix[i]) return false;
    }
    return true;
}

// Gives the sender up to three seconds to open its window while this
// process (and its windows) still exist; ends early when the sender ends.
void WaitForSender(pid_t sender)
{
    const long start = MonotonicMs();
    while (MonotonicMs() - start < kSenderWaitMs) {
        SleepMs(kSenderPollMs);
        if (kill(sender, 0) != 0 && errno == ESRCH) return;
    }
}

void RunSender(bool nonFatal, Mode mode)
{
    if (mode != Mode::Signal) {
        std::fflush(stdout);
        std::fflush(stderr);
    }
    Text commandLine(g_text, kTextCapacity);
    BuildCommandLine(commandLine, nonFatal);
    if (mode == Mode::Ordinary) {
        Log(shr::LOG_INFO, shr::GString(u"Starting crash-report sender: ") +
                               shr::GString(std::u16string(commandLine.buffer, commandLine.length)));
    } else {
        WriteCrashLine(shr::LOG_INFO, u"Starting crash-report sender: ", commandLine.buffer, commandLine.length);
    }

    int argc = 0;
    g_argv[argc++] = g_state.sender.utf8;
    g_argv[argc++] = g_state.dump.utf8;
    for (int i = 0; i < g_state.argumentCount; ++i) g_argv[argc++] = g_state.argumentVector[i];
    if (nonFatal) g_argv[argc++] = kNonFatalSwitchUtf8;
    g_argv[argc] = nullptr;

    const pid_t sender = StartSender(g_argv);
    if (sender < 0) {
        ShowFailureBox(kSpawnFailed, sizeof kSpawnFailed / sizeof kSpawnFailed[0] - 1, mode);
        return;
    }
    if (IsOurSender()) WaitForSender(sender);
}

// ---- the filter

LONG RunFilter(EXCEPTION_POINTERS* pointers, Mode mode)
{
    const int calls = ++g_callCount;
    if (pointers && pointers->ExceptionRecord &&
        pointers->ExceptionRecord->ExceptionCode == detail::kStatusSxsInvalidDeactivation && calls > 1)
        return detail::kExecuteHandler;

    bool idle = false;
    if (!g_busy.compare_exchange_strong(idle, true)) return detail::kExecuteHandler;
    g_busyOwner = CurrentThreadId();

    if (g_state.dump.utf8[0]) {
        Text error(g_errorText, kTextCapacity);
        if (!WriteDump(pointers, error)) {
            ShowFailureBox(error.buffer, error.length, mode);
            // A report of a program that goes on must not block every later one.
            if (g_nonFatal) g_busy = false;
            return detail::kContinueSearch;
        }
    }

    if (g_state.callback) {
        try {
            g_state.callback(g_state.callbackContext, pointers);
        } catch (...) {
        }
    }

    if (g_state.sender.utf8[0]) RunSender(g_nonFatal, mode);

    g_busy = false;
    return detail::kExecuteHandler;
}

// Another thread's report in progress: let it finish before this thread
// ends the process (bounded, in case that report never ends).
void WaitForOtherReport()
{
    const pid_t self = CurrentThreadId();
    const long start = MonotonicMs();
    while (g_busy && g_busyOwner != self && MonotonicMs() - start < kOtherReportWaitMs) SleepMs(kSenderPollMs);
}

int SignalIndex(int signal)
{
    for (int i = 0; i < kSignalCount; ++i)
        if (kFatalSignals[i] == signal) return i;
    return -1;
}

void SignalHandler(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    EXCEPTION_RECORD record{};
    record.ExceptionCode = static_cast<DWORD>(signal);
    if (info) {
        record.ExceptionFlags = static_cast<DWORD>(info->si_code);
        record.ExceptionAddress = info->si_addr;
    }
    EXCEPTION_POINTERS pointers{&record, static_cast<CONTEXT*>(context)};
    const LONG result = RunFilter(&pointers, Mode::Signal);
    WaitForOtherReport();

    // Pass the signal on: to the earlier handler when the report failed,
    // otherwise to the default action, which ends the process.
    struct sigaction action {};
    const int index = SignalIndex(signal);
    if (result == detail::kContinueSearch && index >= 0 && g_previousActionsSaved) {
        action = g_previousActions[index];
    } else {
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
    }
    sigaction(signal, &action, nullptr);
    // A fault repeats when the handler returns; a sent signal must be sent again.
    if (!info || info->si_code <= 0 || signal == SIGABRT) syscall(SYS_tgkill, getpid(), CurrentThreadId(), signal);
    errno = savedErrno;
}

[[noreturn]] void TerminateHandler()
{
    static ucontext_t context;
    getcontext(&context);
    EXCEPTION_RECORD record{};
    record.ExceptionCode = SIGABRT;
    record.ExceptionAddress = reinterpret_cast<void*>(context.uc_mcontext.gregs[REG_RIP]);
    EXCEPTION_POINTERS pointers{&record, &context};
    const LONG result = RunFilter(&pointers, Mode::Terminate);

    // End as abort does, without a second report.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGABRT, &action, nullptr);
    if (result == detail::kContinueSearch && g_previousTerminate) g_previousTerminate();
    std::abort();
}

void InstallAlternateStack()
{
    if (g_alternateStackInstalled) return;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) {
        g_alternateStackInstalled = true;  // the thread has one already
        return;
    }
    void* memory = mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        Log(shr::LOG_ERROR, u"Crash handler: no alternate signal stack; a stack overflow will not be reported.");
        return;
    }
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kAlternateStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(memory, kAlternateStackSize);
        return;
    }
    g_alternateStackInstalled = true;
}

// Puts the handlers in place: the signal handlers on every run, the
// terminate handler and the alternate stack once.
void Install()
{
    InstallAlternateStack();
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction action {};
        action.sa_sigaction = SignalHandler;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (int other : kFatalSignals) sigaddset(&action.sa_mask, other);
        sigaction(kFatalSignals[i], &action, g_previousActionsSaved ? nullptr : &g_previousActions[i]);
    }
    g_previousActionsSaved = true;
    if (!g_terminateInstalled) {
        g_previousTerminate = std::set_terminate(TerminateHandler);
        g_terminateInstalled = true;
    }
}

// Stores a path in both encodings; false (and an empty path) when it does not fit.
bool StorePath(const shr::GString& path, StoredPath& stored)
{
    const std::string utf8 = path.ToUtf8();
    if (utf8.size() >= kPathCapacity || static_cast<std::size_t>(path.GetLength()) >= kPathCapacity) {
        stored.utf8[0] = 0;
        stored.wide[0] = 0;
        stored.wideLength = 0;
        return false;
    }
    std::copy(utf8.begin(), utf8.end(), stored.utf8);
    stored.utf8[utf8.size()] = 0;
    std::copy(path.str().begin(), path.str().end(), stored.wide);
    stored.wideLength = path.str().size();
    stored.wide[stored.wideLength] = 0;
    return true;
}

shr::GString ExecutablePath()
{
    char buffer[kPathCapacity];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return shr::GString();
    return shr::GString::FromUtf8(std::string_view(buffer, static_cast<std::size_t>(length)));
}

void StoreArguments(const std::vector<shr::GString>& args)
{
    std::size_t kept = 0;
    const shr::GString text = detail::JoinSenderArguments(args, kept);
    std::copy(text.str().begin(), text.str().end(), g_state.arguments);
    g_state.argumentsLength = text.str().size();
    g_state.arguments[g_state.argumentsLength] = 0;

    std::size_t used = 0;
    g_state.argumentCount = 0;
    for (std::size_t i = 0; i < kept && g_state.argumentCount < kMaxArguments; ++i) {
        const std::string utf8 = args[i].ToUtf8();
        if (used + utf8.size() + 1 > sizeof g_state.argumentStore) break;
        char* slot = g_state.argumentStore + used;
        std::copy(utf8.begin(), utf8.end(), slot);
        slot[utf8.size()] = 0;
        used += utf8.size() + 1;
        g_state.argumentVector[g_state.argumentCount++] = slot;
    }
}

}  // namespace

void Initialize(shr::GString dumpPath, std::vector<shr::GString> args, int dumpType, CrashCallback callback)
{
    shr::ScopedLogMessage scope(u"plotix_err::Initialize");
    shr::g_Logger.SendVA(shr::LOG_INFO, u"Registering dump file: %s", dumpPath);

    if (callback) {
        g_state.callback = callback;
        g_state.callbackContext = nullptr;
        Install();
    }
    g_state.dumpType = dumpType;

    const shr::GString executable = ExecutablePath();
    if (dumpPath.IsEmpty()) {
        const shr::GString folder = shr::GetUserAppDataFolder();
        if (!folder.IsEmpty() && !executable.IsEmpty()) dumpPath = detail::DefaultDumpPath(executable, folder);
    }
    if (!StorePath(dumpPath, g_state.dump))
        shr::g_Logger.SendVA(shr::LOG_ERROR, u"Crash handler: dump path too long, no dump will be written: %s", dumpPath);

    // The sender lives beside the program; it is never looked up elsewhere.
    const int slash = executable.ReverseFind(u'/');
    const shr::GString sender = slash > 0 ? executable.Left(slash + 1) + kSenderName : shr::GString();
    if (!StorePath(sender, g_state.sender))
        shr::g_Logger.SendVA(shr::LOG_ERROR, u"Crash handler: no crash-report sender: %s", sender);

    StoreArguments(args);
    Install();
}

void CrashSimulate()
{
    bool idle = false;
    if (!g_nonFatal.compare_exchange_strong(idle, true)) return;
    ucontext_t context{};
    getcontext(&context);
    EXCEPTION_RECORD record{};
    record.ExceptionAddress = reinterpret_cast<void*>(context.uc_mcontext.gregs[REG_RIP]);
    EXCEPTION_POINTERS pointers{&record, &context};
    RunFilter(&pointers, Mode::Ordinary);
    g_nonFatal = false;
}

bool CrashMarker::Prepare(const shr::GString& path)
{
    const std::string utf8 = path.ToUtf8();
    if (utf8.empty() || utf8.size() >= sizeof m_path) {
        m_path[0] = 0;
        return false;
    }
    std::copy(utf8.begin(), utf8.end(), m_path);
    m_path[utf8.size()] = 0;
    return true;
}

bool CrashMarker::Set() const
{
    if (!m_path[0]) return false;
    const int fd = open(m_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0) return false;
    return close(fd) == 0;
}

bool CrashMarker::Take() const
{
    struct stat info {};
    if (!m_path[0] || lstat(m_path, &info) != 0) return false;
    // Whatever stands there goes, so that one crash is reported once.
    return unlink(m_path) == 0 && S_ISREG(info.st_mode);
}

namespace detail {

LONG CrashFilter(EXCEPTION_POINTERS* pointers) { return RunFilter(pointers, Mode::Ordinary); }

shr::GString JoinSenderArguments(const std::vector<shr::GString>& args, std::size_t& kept)
{
    std::u16string text;
    kept = 0;
    for (const shr::GString& arg : args) {
        const std::size_t added = static_cast<std::size_t>(arg.GetLength()) + 2 + (text.empty() ? 0 : 1);
        if (text.size() + added > kArgumentsCapacity) break;
        if (!text.empty()) text += u' ';
        text += u'"';
        text += arg.str();
        text += u'"';
        ++kept;
    }
    return shr::GString(std::move(text));
}

shr::GString BuildSenderCommandLine(bool nonFatal)
{
    std::u16string buffer(kTextCapacity, u'\0');
    Text text(buffer.data(), buffer.size());
    BuildCommandLine(text, nonFatal);
    buffer.resize(text.length);
    return shr::GString(std::move(buffer));
}

shr::GString DefaultDumpPath(const shr::GString& executablePath, const shr::GString& folder)
{
    shr::GString name = executablePath.Mid(executablePath.ReverseFind(u'/') + 1);
    const int dot = name.ReverseFind(u'.');
    if (dot >= 0) name = name.Left(dot);
    shr::GString path = folder;
    if (!path.IsEmpty() && path[path.GetLength() - 1] != u'/') path += u'/';
    return path + name + u".dmp";
}

shr::GString GetDumpPath() { return shr::GString(std::u16string(g_state.dump.wide, g_state.dump.wideLength)); }

shr::GString GetSenderProgram()
{
    return shr::GString(std::u16string(g_state.sender.wide, g_state.sender.wideLength));
}

void SetSenderProgram(const shr::GString& absolutePath) { StorePath(absolutePath, g_state.sender); }

FilterState GetFilterState() { return FilterState{g_callCount.load(), g_busy.load(), g_nonFatal.load()}; }

}  // namespace detail
}  // namespace plotix_err
