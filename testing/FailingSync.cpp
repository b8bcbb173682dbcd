// The fsync of the test programs that link plotix_test_failing_sync: the
// system's, except for a folder while a FailingFolderSync lives.
#include <plotix_test/FailingSync.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <string>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<int> g_failing{0};
// The folder whose syncs fail; empty: any.
std::string g_only;

// Whether the folder open at `fd` is the one whose syncs fail.
bool Failing(int fd)
{
    if (g_only.empty()) return true;
    char path[PATH_MAX + 1];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), path, PATH_MAX);
    return n > 0 && g_only == std::string(path, static_cast<std::size_t>(n));
}

}  // namespace

namespace plotix_test {

FailingFolderSync::FailingFolderSync() { ++g_failing; }

FailingFolderSync::FailingFolderSync(const std::string& folder)
{
    g_only = folder;
    ++g_failing;
}

FailingFolderSync::~FailingFolderSync()
{
    if (--g_failing == 0) g_only.clear();
}

}  // namespace plotix_test

extern "C" int fsync(int fd)
{
    struct stat st {};
    if (g_failing.load() > 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && Failing(fd)) {
        errno = EIO;
        return -1;
    }
    using Fsync = int (*)(int);
    static const Fsync system = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    if (!system) {
        errno = ENOSYS;
        return -1;
    }
    return system(fd);
}
