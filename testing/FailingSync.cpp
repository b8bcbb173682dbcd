// The fsync of the test programs that link plotix_test_failing_sync: the
// system's, except for a folder while a FailingFolderSync lives.
#include <plotix_test/FailingSync.h>

#include <atomic>
#include <cerrno>

#include <dlfcn.h>
#include <sys/stat.h>

namespace {

std::atomic<int> g_failing{0};

}  // namespace

namespace plotix_test {

FailingFolderSync::FailingFolderSync() { ++g_failing; }

FailingFolderSync::~FailingFolderSync() { --g_failing; }

}  // namespace plotix_test

extern "C" int fsync(int fd)
{
    struct stat st {};
    if (g_failing.load() > 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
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
