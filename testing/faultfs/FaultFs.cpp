// A failing disk for one process, preloaded (LD_PRELOAD) into a program that
// the tests start. It counts the file operations on paths under one folder,
// whichever library makes them (Qt, GDAL's files, std::filesystem, stdio,
// plain system calls), and fails the n-th with an error or kills the
// process at it. The environment drives it:
//   FAULTFS_DIR     the folder whose files count (an absolute path)
//   FAULTFS_AT      the operation to act on, counted from 1 (0 or unset: none)
//   FAULTFS_ACTION  "EIO", "ENOSPC" (the operation fails with that error),
//                   "KILL" (the process ends by SIGKILL before it) or "HOLD"
//                   (the process waits before it, a couple of minutes at
//                   most, until the file "<FAULTFS_REPORT>.go" is made, then
//                   removes that file and makes the operation)
//   FAULTFS_REPORT  a file that gets "hit <n> <operation> <path>" when the
//                   operation is acted on, and "count <n>" when the process
//                   exits
// A program may also set these itself per run (faultfs_arm, at the end).
// The operations: opening (open, openat, creat, fopen), writing (write,
// pwrite, fwrite, fflush, ftruncate), syncing (fsync, fdatasync), closing
// (close, fclose) of a file opened under the folder, and renaming, linking,
// removing and making files or folders there.
// The system's own declarations, not the checking wrappers of a fortified
// build, are the ones replaced here.
#undef _FORTIFY_SOURCE

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxFd = 65536;
std::atomic<bool> g_tracked[kMaxFd];
std::atomic<unsigned long> g_count{0};

struct Settings {
    std::string folder, report;
    unsigned long at = 0;
    int error = EIO;
    bool kill = false;
    bool hold = false;
    bool ready = false;
};

Settings& Config()
{
    static Settings s = [] {
        Settings c;
        if (const char* d = std::getenv("FAULTFS_DIR")) c.folder = d;
        while (c.folder.size() > 1 && c.folder.back() == '/') c.folder.pop_back();
        if (const char* r = std::getenv("FAULTFS_REPORT")) c.report = r;
        if (const char* a = std::getenv("FAULTFS_AT")) c.at = std::strtoul(a, nullptr, 10);
        if (const char* a = std::getenv("FAULTFS_ACTION")) {
            c.kill = std::strcmp(a, "KILL") == 0;
            c.hold = std::strcmp(a, "HOLD") == 0;
            if (std::strcmp(a, "ENOSPC") == 0) c.error = ENOSPC;
        }
        c.ready = !c.folder.empty();
        return c;
    }();
    return s;
}

template <typename F>
F Real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Appends a line to the report, past every wrapper.
void Report(const std::string& line)
{
    const Settings& c = Config();
    if (c.report.empty()) return;
    static auto realOpen = Real<int (*)(const char*, int, ...)>("open");
    static auto realWrite = Real<ssize_t (*)(int, const void*, size_t)>("write");
    static auto realClose = Real<int (*)(int)>("close");
    const int fd = realOpen(c.report.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t n = realWrite(fd, text.data(), text.size());
    realClose(fd);
}

// The path as an absolute one: relative to the folder of `dirfd`, or to
// the working folder.
std::string Absolute(int dirfd, const char* path)
{
    if (!path) return {};
    if (path[0] == '/') return path;
    char base[4096];
    if (dirfd == AT_FDCWD) {
        if (!::getcwd(base, sizeof base)) return path;
    } else {
        const std::string link = "/proc/self/fd/" + std::to_string(dirfd);
        const ssize_t n = ::readlink(link.c_str(), base, sizeof base - 1);
        if (n <= 0) return path;
        base[n] = 0;
    }
    return std::string(base) + "/" + path;
}

bool Under(int dirfd, const char* path)
{
    const Settings& c = Config();
    if (!c.ready || !path) return false;
    const std::string p = Absolute(dirfd, path);
    return p.compare(0, c.folder.size(), c.folder) == 0 && (p.size() == c.folder.size() || p[c.folder.size()] == '/');
}

bool Tracked(int fd) { return fd >= 0 && fd < kMaxFd && g_tracked[fd].load(); }
void Track(int fd, bool on)
{
    if (fd >= 0 && fd < kMaxFd) g_tracked[fd] = on;
}

// Counts the operation; true when it is the one to fail (errno set), no
// return at all when it is the one to kill at, and false once let go when
// it is the one to hold at.
bool Hit(const char* operation, const std::string& path)
{
    const Settings& c = Config();
    const unsigned long n = ++g_count;
    if (n != c.at) return false;
    Report("hit " + std::to_string(n) + " " + operation + " " + path);
    if (c.kill) {
        ::kill(::getpid(), SIGKILL);
        for (;;) ::pause();
    }
    if (c.hold) {
        // The test acts on the folder while the program waits here.
        const std::string go = c.report + ".go";
        for (int waited = 0; waited < 120000 && ::access(go.c_str(), F_OK) != 0; waited += 2) ::usleep(2000);
        ::unlink(go.c_str());
        return false;
    }
    errno = c.error;
    return true;
}

// The descriptor and the file it is open on ("fd 7 /data/map.pjt").
std::string FdPath(int fd)
{
    std::string text = "fd " + std::to_string(fd);
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    char target[4096];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0) text += " " + std::string(target, static_cast<std::size_t>(n));
    return text;
}

struct ExitReport {
    ~ExitReport()
    {
        if (Config().ready) Report("count " + std::to_string(g_count.load()));
    }
} g_exitReport;

mode_t ModeOf(int flags, va_list args)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

int OpenAt(const char* name, int dirfd, const char* path, int flags, mode_t mode)
{
    using Fn = int (*)(int, const char*, int, ...);
    static Fn real = Real<Fn>("openat");
    const bool under = Under(dirfd, path);
    if (under && Hit(name, Absolute(dirfd, path))) return -1;
    const int fd = real(dirfd, path, flags, mode);
    // a descriptor number that a folder's stream closed unseen comes back
    // here for another file: it counts only when that file does
    if (fd >= 0) Track(fd, under);
    return fd;
}

FILE* OpenStream(const char* name, const char* path, const char* mode)
{
    using Fn = FILE* (*)(const char*, const char*);
    static Fn real = Real<Fn>("fopen");
    const bool under = Under(AT_FDCWD, path);
    if (under && Hit(name, Absolute(AT_FDCWD, path))) return nullptr;
    FILE* f = real(path, mode);
    if (f) Track(fileno(f), under);
    return f;
}

bool PathHit(const char* name, int dirfd, const char* path)
{
    return Under(dirfd, path) && Hit(name, Absolute(dirfd, path));
}

bool PairHit(const char* name, int fromfd, const char* from, int tofd, const char* to)
{
    if (!Under(fromfd, from) && !Under(tofd, to)) return false;
    return Hit(name, Absolute(fromfd, from) + " -> " + Absolute(tofd, to));
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenAt("open", AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenAt("open", AT_FDCWD, path, flags, mode);
}

int __open_2(const char* path, int flags) { return OpenAt("open", AT_FDCWD, path, flags, 0); }
int __open64_2(const char* path, int flags) { return OpenAt("open", AT_FDCWD, path, flags, 0); }

int openat(int dirfd, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenAt("openat", dirfd, path, flags, mode);
}

int openat64(int dirfd, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenAt("openat", dirfd, path, flags, mode);
}

int __openat_2(int dirfd, const char* path, int flags) { return OpenAt("openat", dirfd, path, flags, 0); }
int __openat64_2(int dirfd, const char* path, int flags) { return OpenAt("openat", dirfd, path, flags, 0); }

int creat(const char* path, mode_t mode) { return OpenAt("creat", AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode); }
int creat64(const char* path, mode_t mode)
{
    return OpenAt("creat", AT_FDCWD, path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

FILE* fopen(const char* path, const char* mode) { return OpenStream("fopen", path, mode); }
FILE* fopen64(const char* path, const char* mode) { return OpenStream("fopen", path, mode); }

ssize_t write(int fd, const void* data, size_t size)
{
    static auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
    if (Tracked(fd) && Hit("write", FdPath(fd))) return -1;
    return real(fd, data, size);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t at)
{
    static auto real = Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    if (Tracked(fd) && Hit("pwrite", FdPath(fd))) return -1;
    return real(fd, data, size, at);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t at)
{
    static auto real = Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite64");
    if (Tracked(fd) && Hit("pwrite", FdPath(fd))) return -1;
    return real(fd, data, size, at);
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* stream)
{
    static auto real = Real<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
    if (Tracked(fileno(stream)) && Hit("fwrite", FdPath(fileno(stream)))) return 0;
    return real(data, size, count, stream);
}

int fflush(FILE* stream)
{
    static auto real = Real<int (*)(FILE*)>("fflush");
    if (stream && Tracked(fileno(stream)) && Hit("fflush", FdPath(fileno(stream)))) return EOF;
    return real(stream);
}

int ftruncate(int fd, off_t length)
{
    static auto real = Real<int (*)(int, off_t)>("ftruncate");
    if (Tracked(fd) && Hit("ftruncate", FdPath(fd))) return -1;
    return real(fd, length);
}

int ftruncate64(int fd, off_t length)
{
    static auto real = Real<int (*)(int, off_t)>("ftruncate64");
    if (Tracked(fd) && Hit("ftruncate", FdPath(fd))) return -1;
    return real(fd, length);
}

int fsync(int fd)
{
    static auto real = Real<int (*)(int)>("fsync");
    if (Tracked(fd) && Hit("fsync", FdPath(fd))) return -1;
    return real(fd);
}

int fdatasync(int fd)
{
    static auto real = Real<int (*)(int)>("fdatasync");
    if (Tracked(fd) && Hit("fdatasync", FdPath(fd))) return -1;
    return real(fd);
}

// A failed close still closes the file, as the system's does.
int close(int fd)
{
    static auto real = Real<int (*)(int)>("close");
    const bool tracked = Tracked(fd);
    if (tracked) Track(fd, false);
    const bool hit = tracked && Hit("close", FdPath(fd));
    const int rc = real(fd);
    if (hit) {
        errno = Config().error;
        return -1;
    }
    return rc;
}

// A folder's stream closes its descriptor inside the system's library,
// past close(): the descriptor counts no more, and the closing is no
// operation of the folder's files.
int closedir(DIR* folder)
{
    static auto real = Real<int (*)(DIR*)>("closedir");
    Track(dirfd(folder), false);
    return real(folder);
}

int fclose(FILE* stream)
{
    static auto real = Real<int (*)(FILE*)>("fclose");
    const int fd = stream ? fileno(stream) : -1;
    const bool tracked = Tracked(fd);
    if (tracked) Track(fd, false);
    const bool hit = tracked && Hit("fclose", FdPath(fd));
    const int rc = real(stream);
    if (hit) {
        errno = Config().error;
        return EOF;
    }
    return rc;
}

int rename(const char* from, const char* to)
{
    static auto real = Real<int (*)(const char*, const char*)>("rename");
    if (PairHit("rename", AT_FDCWD, from, AT_FDCWD, to)) return -1;
    return real(from, to);
}

int renameat(int fromfd, const char* from, int tofd, const char* to)
{
    static auto real = Real<int (*)(int, const char*, int, const char*)>("renameat");
    if (PairHit("renameat", fromfd, from, tofd, to)) return -1;
    return real(fromfd, from, tofd, to);
}

int renameat2(int fromfd, const char* from, int tofd, const char* to, unsigned flags)
{
    static auto real = Real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    if (PairHit("renameat", fromfd, from, tofd, to)) return -1;
    return real(fromfd, from, tofd, to, flags);
}

int link(const char* from, const char* to)
{
    static auto real = Real<int (*)(const char*, const char*)>("link");
    if (PathHit("link", AT_FDCWD, to)) return -1;
    return real(from, to);
}

int linkat(int fromfd, const char* from, int tofd, const char* to, int flags)
{
    static auto real = Real<int (*)(int, const char*, int, const char*, int)>("linkat");
    if (PathHit("linkat", tofd, to)) return -1;
    return real(fromfd, from, tofd, to, flags);
}

int unlink(const char* path)
{
    static auto real = Real<int (*)(const char*)>("unlink");
    if (PathHit("unlink", AT_FDCWD, path)) return -1;
    return real(path);
}

int unlinkat(int dirfd, const char* path, int flags)
{
    static auto real = Real<int (*)(int, const char*, int)>("unlinkat");
    if (PathHit("unlinkat", dirfd, path)) return -1;
    return real(dirfd, path, flags);
}

int remove(const char* path)
{
    static auto real = Real<int (*)(const char*)>("remove");
    if (PathHit("remove", AT_FDCWD, path)) return -1;
    return real(path);
}

int rmdir(const char* path)
{
    static auto real = Real<int (*)(const char*)>("rmdir");
    if (PathHit("rmdir", AT_FDCWD, path)) return -1;
    return real(path);
}

int mkdir(const char* path, mode_t mode)
{
    static auto real = Real<int (*)(const char*, mode_t)>("mkdir");
    if (PathHit("mkdir", AT_FDCWD, path)) return -1;
    return real(path, mode);
}

int mkdirat(int dirfd, const char* path, mode_t mode)
{
    static auto real = Real<int (*)(int, const char*, mode_t)>("mkdirat");
    if (PathHit("mkdirat", dirfd, path)) return -1;
    return real(dirfd, path, mode);
}

// For a program that forks a process per run: sets the folder, the
// operation to act on and the action ("EIO", "ENOSPC", "KILL", "HOLD") and the report
// file in place of the environment's, and starts the count anew.
void faultfs_arm(const char* folder, unsigned long at, const char* action, const char* report)
{
    Settings& c = Config();
    c.folder = folder ? folder : "";
    while (c.folder.size() > 1 && c.folder.back() == '/') c.folder.pop_back();
    c.at = at;
    c.kill = action && std::strcmp(action, "KILL") == 0;
    c.hold = action && std::strcmp(action, "HOLD") == 0;
    c.error = action && std::strcmp(action, "ENOSPC") == 0 ? ENOSPC : EIO;
    c.report = report ? report : "";
    c.ready = !c.folder.empty();
    g_count = 0;
}

// Writes "count <n>" to the report now (a forked run ends by _exit, which
// runs no destructors).
void faultfs_report_count()
{
    if (Config().ready) Report("count " + std::to_string(g_count.load()));
}

}  // extern "C"
