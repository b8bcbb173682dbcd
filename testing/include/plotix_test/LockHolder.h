// Stops a second thread of the test process while it holds a lock, for
// tests of code that must never wait for that lock (a crash handler).
#pragma once

#include <commonlib/Logger.h>

#include <atomic>
#include <csignal>
#include <thread>

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace plotix_test {
namespace detail {

inline void (*g_takeLock)() = nullptr;
// The second thread: 0 running, 1 in the stopping handler, 2 out of it.
inline std::atomic<int> g_stopState{0};

// Runs in the second thread and takes the lock once more. When the signal
// came while the thread's loop held the lock, the thread waits for itself
// here for ever, and the lock stays taken.
inline void StopInsideLock(int)
{
    g_stopState = 1;
    g_takeLock();
    g_stopState = 2;
}

inline void SleepMs(long ms)
{
    timespec delay{ms / 1000, (ms % 1000) * 1000000};
    nanosleep(&delay, nullptr);
}

}  // namespace detail

// Starts a thread that takes and releases a lock without end (takeLock
// takes and releases it once), then interrupts it with SIGUSR1 until an
// interruption stays inside takeLock: the thread then holds the lock for
// good. True when that was seen; a thread that was only slow in the handler
// makes a weaker test, never a wrong one.
// The handler runs takeLock in the middle of the thread's own call of it,
// so takeLock must do nothing but take and release the lock: anything else
// it does, such as an allocation, is entered twice at once (the checked
// build's allocator, entered so, can wreck its lists and crash the thread).
inline bool HoldLockInAnotherThread(void (*takeLock)())
{
    detail::g_takeLock = takeLock;
    struct sigaction action {};
    action.sa_handler = detail::StopInsideLock;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, nullptr);
    std::atomic<pid_t> tid{0};
    std::thread([&tid, takeLock] {
        tid = static_cast<pid_t>(syscall(SYS_gettid));
        for (;;) takeLock();
    }).detach();
    while (!tid) detail::SleepMs(1);
    const pid_t thread = tid;
    for (int attempt = 0; attempt < 500; ++attempt) {
        detail::g_stopState = 0;
        syscall(SYS_tgkill, getpid(), thread, SIGUSR1);
        while (detail::g_stopState == 0) detail::SleepMs(1);
        detail::SleepMs(100);
        if (detail::g_stopState == 1) return true;
    }
    return false;
}

// Holds the logger's lock in another thread (above): lines of a masked level
// are dropped, but under the lock. The line is made here, once, so that
// neither the thread nor its handler allocates.
inline bool HoldLoggerLockInAnotherThread()
{
    static const shr::GString line(u"masked out");
    shr::g_Logger.SetTypeMask(shr::LOG_ALL & ~shr::LOG_DETAIL);
    return HoldLockInAnotherThread([] { shr::g_Logger.Send(shr::LOG_DETAIL, line); });
}

}  // namespace plotix_test
