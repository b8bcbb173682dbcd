// A program that registers the crash handler and then fails in the way its
// first argument names, for the crash-handler tests:
//   erru_crash_child <mode> <dump path> <sender program>
// It reports what the tests check on standard output ("key=value" lines and
// the log), and the crash callback writes "crash callback: code=N" to
// standard error and to the log file (when there is one), and sets the crash
// marker "<dump folder>/crash.marker".
#include "CrashInternal.h"

#include <commonlib/Logger.h>
#include <plotix_test/LockHolder.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

using plotix_err::detail::GetFilterState;

// Outside the anonymous namespace, so that the compiler cannot see every
// override and turn the call below into a direct one.
struct Base;
Base* volatile g_underConstruction = nullptr;
void CallPure();

struct Base {
    Base()
    {
        g_underConstruction = this;
        CallPure();
    }
    virtual ~Base() = default;
    virtual void Pure() = 0;
};
struct Derived : Base {
    void Pure() override {}
};

// A virtual call on an object whose derived part is not built yet.
__attribute__((noinline)) void CallPure() { g_underConstruction->Pure(); }

namespace {

volatile std::uintptr_t g_badAddress = 0x10;
volatile int g_zero = 0;
volatile int g_seven = 7;
int g_callbacks = 0;
LONG g_nestedFilterResult = -1;
bool g_nestedSimulate = false;
plotix_err::CrashMarker g_marker;

void Callback(void* context, EXCEPTION_POINTERS* pointers)
{
    ++g_callbacks;
    char line[64] = "crash callback: code=";
    std::size_t n = std::strlen(line);
    unsigned code = pointers && pointers->ExceptionRecord ? pointers->ExceptionRecord->ExceptionCode : 9999;
    char digits[16];
    int d = 0;
    do {
        digits[d++] = static_cast<char>('0' + code % 10);
        code /= 10;
    } while (code);
    while (d) line[n++] = digits[--d];
    line[n] = 0;
    shr::g_Logger.SendFromSignal(shr::LOG_INFO, line);
    g_marker.Set();
    line[n++] = '\n';
    if (write(STDERR_FILENO, line, n) < 0) return;
    if (g_nestedSimulate) {
        // Both re-entries happen while the report is under way.
        plotix_err::CrashSimulate();
        g_nestedFilterResult = plotix_err::detail::CrashFilter(pointers);
    }
}

__attribute__((noinline)) void CrashByNullWrite()
{
    *reinterpret_cast<volatile int*>(g_badAddress) = 1;
}

// A division by zero that reaches the processor, also in a build that
// checks for undefined behaviour (which would stop it with a report first).
__attribute__((noinline, no_sanitize("undefined"))) int DivideByZero()
{
    return g_seven / g_zero;
}

__attribute__((noinline)) int Recurse(int depth)
{
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    return g_zero == 0 ? Recurse(depth + 1) + pad[0] : 0;
}

__attribute__((noinline)) void ThrowUncaught() { throw std::runtime_error("not caught"); }

void BusError(const std::string& folder)
{
    const std::string path = folder + "/empty.bin";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    void* memory = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    std::printf("read=%d\n", *static_cast<volatile char*>(memory));
}

EXCEPTION_POINTERS* MakePointers(DWORD code)
{
    static ucontext_t context;
    static EXCEPTION_RECORD record;
    static EXCEPTION_POINTERS pointers;
    getcontext(&context);
    record = EXCEPTION_RECORD{};
    record.ExceptionCode = code;
    pointers = EXCEPTION_POINTERS{&record, &context};
    return &pointers;
}

// Stops a second thread inside the logger's lock or the heap's.
void HoldLockInAnotherThread(bool heap)
{
    bool held;
    if (heap) {
        mallopt(M_ARENA_MAX, 1);  // one heap lock for every thread
        // Beyond the per-thread cache, so that every call takes the heap's lock.
        held = plotix_test::HoldLockInAnotherThread([] {
            // Each call keeps its own block (the stopping handler calls this
            // again in the middle of it), in a volatile that keeps the
            // compiler from dropping the heap calls.
            void* volatile block = std::malloc(40 * 1024);
            std::free(block);
        });
    } else {
        held = plotix_test::HoldLoggerLockInAnotherThread();
    }
    std::printf(held ? "held\n" : "not held\n");
}

void PrintState(const char* label)
{
    const auto state = GetFilterState();
    std::printf("%s: calls=%d busy=%d nonfatal=%d callbacks=%d\n", label, state.callCount, state.busy ? 1 : 0,
                state.nonFatal ? 1 : 0, g_callbacks);
}

void PrintLog() { std::printf("LOG\n%s", shr::g_Logger.GetBufferedMessages().ToUtf8().c_str()); }

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) return 2;
    alarm(60);
    setvbuf(stdout, nullptr, _IONBF, 0);
    shr::g_Logger.Enable(true);
    const std::string mode = argv[1];
    const std::string dump = argv[2];
    const std::string folder = dump.substr(0, dump.rfind('/'));
    const shr::GString sender = shr::GString::FromUtf8(argv[3]);
    const shr::GString badDump = shr::GString::FromUtf8(folder + "/missing/crash.dmp");

    std::vector<shr::GString> args{u"/PRODUCT=Plotix", u"/VERSION=5.11.1438-64-bit",
                                   shr::GString::FromUtf8("/PROCESSID=" + std::to_string(getpid())), u"/SCREENSHOT=1",
                                   u"a \"quoted\" value"};
    const bool failingDump = mode == "segv-baddump" || mode == "baddump-then-ok" || mode == "baddump-direct";
    plotix_err::Initialize(failingDump ? badDump : shr::GString::FromUtf8(dump), args, 325, Callback);
    plotix_err::detail::SetSenderProgram(sender);
    g_marker.Prepare(shr::GString::FromUtf8(folder + "/crash.marker"));
    // Open without close-on-exec: the sender must not inherit it.
    const int leaked = open("/dev/null", O_RDONLY);
    (void)leaked;
    // A data segment variable, and a heap block that only the stack points to.
    char* volatile heap = new char[64];
    struct FreeOnReturn {
        char* volatile& block;
        ~FreeOnReturn() { delete[] block; }
    } freeOnReturn{heap};
    std::printf("global=%p heap=%p\n", const_cast<const std::uintptr_t*>(&g_badAddress), static_cast<void*>(heap));

    if (mode == "segv" || mode == "segv-baddump") CrashByNullWrite();
    if (mode == "abort") std::abort();
    if (mode == "fpe") std::printf("%d\n", DivideByZero());
    if (mode == "ill") __builtin_trap();
    if (mode == "bus") BusError(folder);
    if (mode == "terminate") ThrowUncaught();
    if (mode == "purecall") Derived derived;
    if (mode == "overflow") std::printf("%d\n", Recurse(0));
    if (mode == "thread") std::thread([] { CrashByNullWrite(); }).join();
    if (mode == "kill") raise(SIGSEGV);
    if (mode == "logger-held" || mode == "heap-held") {
        shr::g_Logger.SetOutputFile(shr::GString::FromUtf8(folder + "/child.log"), false);
        shr::g_Logger.SetPrefixes(true, true);
        HoldLockInAnotherThread(mode == "heap-held");
        CrashByNullWrite();
    }

    if (mode == "cmdline") {
        std::printf("fatal=[%s]\n", plotix_err::detail::BuildSenderCommandLine(false).ToUtf8().c_str());
        std::printf("nonfatal=[%s]\n", plotix_err::detail::BuildSenderCommandLine(true).ToUtf8().c_str());
        plotix_err::Initialize(shr::GString::FromUtf8(dump), {}, 0, nullptr);
        plotix_err::detail::SetSenderProgram(sender);
        std::printf("noargs=[%s]\n", plotix_err::detail::BuildSenderCommandLine(false).ToUtf8().c_str());
        std::printf("noargs-nonfatal=[%s]\n", plotix_err::detail::BuildSenderCommandLine(true).ToUtf8().c_str());
        plotix_err::Initialize(shr::GString(), {}, 0, nullptr);
        std::printf("default-dump=[%s]\n", plotix_err::detail::GetDumpPath().ToUtf8().c_str());
        std::printf("default-sender=[%s]\n", plotix_err::detail::GetSenderProgram().ToUtf8().c_str());
        return 0;
    }
    if (mode == "nonfatal") {
        plotix_err::CrashSimulate();
        PrintState("first");
        plotix_err::CrashSimulate();
        PrintState("second");
        PrintLog();
        return 0;
    }
    if (mode == "nested") {
        g_nestedSimulate = true;
        plotix_err::CrashSimulate();
        std::printf("nested-filter=%ld\n", static_cast<long>(g_nestedFilterResult));
        PrintState("after");
        return 0;
    }
    if (mode == "baddump-then-ok") {
        plotix_err::CrashSimulate();
        PrintState("failed");
        plotix_err::Initialize(shr::GString::FromUtf8(dump), args, 325, nullptr);
        plotix_err::detail::SetSenderProgram(sender);
        plotix_err::CrashSimulate();
        PrintState("retried");
        PrintLog();
        return 0;
    }
    if (mode == "baddump-direct") {
        std::printf("first=%ld\n", static_cast<long>(plotix_err::detail::CrashFilter(MakePointers(SIGSEGV))));
        PrintState("failed");
        std::printf("second=%ld\n", static_cast<long>(plotix_err::detail::CrashFilter(MakePointers(SIGSEGV))));
        PrintState("after");
        return 0;
    }
    if (mode == "sxs-first" || mode == "sxs-after") {
        if (mode == "sxs-after") plotix_err::CrashSimulate();
        const DWORD code = plotix_err::detail::kStatusSxsInvalidDeactivation;
        std::printf("first=%ld\n", static_cast<long>(plotix_err::detail::CrashFilter(MakePointers(code))));
        std::printf("second=%ld\n", static_cast<long>(plotix_err::detail::CrashFilter(MakePointers(code))));
        PrintState("after");
        return 0;
    }
    if (mode == "nosender") {
        plotix_err::CrashSimulate();
        PrintState("after");
        PrintLog();
        return 0;
    }
    std::printf("unknown mode %s\n", mode.c_str());
    return 3;
}
