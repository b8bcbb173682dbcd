/*
 * Carries out Windows-style file calls with POSIX calls, std::filesystem and Qt's standard
 * locations. Paths pass through ToFsPath on the way in and FromFsPath on the way out, and failures
 * are mostly turned from errno into a per-thread last error. The larger part replaces files whole:
 * Open picks the real target and makes a temporary file, Write fills it, and Commit syncs it,
 * names it and renames it over the target. That order matters, since the old file must stay intact
 * until the new bytes are on the disk. WriteFileReplacing runs the whole sequence for one block of
 * bytes.
 */
#include <winapi/Files.h>

#include <QLoggingCategory>
#include <QStandardPaths>
#include <QString>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One value per thread, so a failure in one thread doesn't disturb another's. The calls here set
// it when they fail and don't clear it on success, so it means something only straight after a
// failure.
thread_local DWORD g_lastError = ERROR_SUCCESS;

Q_LOGGING_CATEGORY(lcDebugOutput, "plotix.debugoutput", QtWarningMsg)

DWORD FromErrno(int e)
{
    switch (e) {
        case 0:
            return ERROR_SUCCESS;
        case ENOENT:
            return ERROR_PATH_NOT_FOUND;
        case EEXIST:
            return ERROR_ALREADY_EXISTS;
        case EACCES:
        case EPERM:
        case EROFS:
            return ERROR_ACCESS_DENIED;
        default:
            // Other errno values pass through as their Linux numbers, so a full disk (ENOSPC)
            // arrives as 28.
            return static_cast<DWORD>(e);
    }
}

// Copies at most size - 1 characters and ends them with a NUL; the count returned leaves the NUL
// out. A text of 300 characters in a buffer of 260 gives 259. With a null buffer or a size of 0
// nothing is written and the answer is 0.
DWORD CopyOut(const std::u16string& text, LPWSTR buffer, DWORD size)
{
    if (!buffer || size == 0) return 0;
    DWORD n = static_cast<DWORD>(std::min<std::size_t>(text.size(), size - 1));
    std::copy_n(text.data(), n, buffer);
    buffer[n] = 0;
    return n;
}

}  // namespace

DWORD GetLastError() { return g_lastError; }
void SetLastError(DWORD error) { g_lastError = error; }

namespace winapi {

std::filesystem::path ToFsPath(const char16_t* path)
{
    if (!path) return {};
    QString q = QString::fromUtf16(path);
    return std::filesystem::path(q.toUtf8().toStdString());
}

std::u16string FromFsPath(const std::filesystem::path& path)
{
    QString q = QString::fromUtf8(path.string().c_str());
    return std::u16string(reinterpret_cast<const char16_t*>(q.utf16()), static_cast<std::size_t>(q.size()));
}

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size) {
        // A single call asks for at most 1 GiB; a short write only moves `data` on and the loop
        // asks again for the rest.
        const ssize_t n = ::write(fd, data, std::min<std::size_t>(size, 1u << 30));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so EIO is put there to give callers a reason.
            if (n == 0) errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

// The start of the temporary names of a target: a dot and its name, cut so
// that the whole name stays within the file system's limit.
std::string TemporaryPrefix(const std::filesystem::path& target)
{
    constexpr std::size_t kNameMax = 255;
    constexpr std::size_t kSuffix = 1 + 6 + 4;  // ".XXXXXX.tmp"
    std::string name = target.filename().string();
    // The limit counts bytes: 255 - 1 - 11 leaves 243 for the name, and with the leading dot and
    // the suffix that makes 255 again.
    if (name.size() > kNameMax - 1 - kSuffix) name.resize(kNameMax - 1 - kSuffix);
    return "." + name;
}

constexpr char kTempLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// For the target "a.txt" the prefix is ".a.txt" (6 bytes), and ".a.txt.Ab12Cd.tmp" matches: 6 + 11
// = 17 bytes, a dot at 6, six letters or digits at 7 to 12, and ".tmp" from 13. The length is
// tested first, so the later indexes stay inside the name.
bool IsTemporaryName(const std::string& name, const std::string& prefix)
{
    if (name.size() != prefix.size() + 11 || name.compare(0, prefix.size(), prefix) != 0) return false;
    if (name[prefix.size()] != '.' || name.compare(prefix.size() + 7, 4, ".tmp") != 0) return false;
    for (std::size_t i = prefix.size() + 1; i < prefix.size() + 7; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// When this process started, as wall-clock time; the epoch when it cannot
// be told (then nothing counts as older than the process).
timespec ProcessStart()
{
    std::ifstream in("/proc/self/stat");
    std::string text;
    std::getline(in, text);
    // The command name stands in parentheses and may itself hold spaces or a ')', so fields are
    // counted only after the last one.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    unsigned long long ticks = 0;
    // The fields after the command start with the third; the start time is the 22nd.
    for (int i = 3; i <= 22 && fields >> field; ++i)
        if (i == 22) ticks = std::strtoull(field.c_str(), nullptr, 10);
    const long perSecond = ::sysconf(_SC_CLK_TCK);
    timespec boot{}, now{};
    if (!ticks || perSecond <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0 ||
        ::clock_gettime(CLOCK_REALTIME, &now) != 0)
        return {};
    // The process's age: time since boot less its start, which the kernel gives in clock ticks
    // after boot. With 1000 s since boot, 99000 ticks and 100 ticks a second, the process is 10 s
    // old, and it started 10 s before `now`.
    const long double since = boot.tv_sec + boot.tv_nsec / 1e9L - static_cast<long double>(ticks) / perSecond;
    const long double start = now.tv_sec + now.tv_nsec / 1e9L - since;
    timespec out{};
    out.tv_sec = static_cast<time_t>(start);
    out.tv_nsec = static_cast<long>((start - out.tv_sec) * 1e9L);
    return out;
}

bool Before(const timespec& a, const timespec& b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// The mode that new files get: 0666 less the process's umask, read without
// changing it (the umask is shared by all threads).
mode_t NewFileMode()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Umask:", 0) == 0)
            return 0666 & ~static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    // Used when the status file can't be read or has no Umask line.
    return 0644;
}

std::filesystem::path FolderOf(const std::filesystem::path& target)
{
    // A bare file name has an empty parent path, which can't be opened as a folder; "." stands for
    // it.
    return target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
}

}  // namespace

int SyncFolder(int fd)
{
    if (::fsync(fd) == 0) return 0;
    const int error = errno;
    return error == EINVAL || error == EROFS ? 0 : error;
}

std::filesystem::path FollowFileLinks(const std::filesystem::path& path, std::error_code& ec)
{
    ec.clear();
    std::filesystem::path p = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        // Anything that isn't a link ends the walk, also a name that doesn't exist, so a dangling
        // link leads to the file that is still to be made.
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        const std::filesystem::path link = std::filesystem::read_symlink(p, ec);
        if (ec) return {};
        // A relative link counts from the folder that holds the link, not from the working
        // directory: "/a/b" pointing to "../c" becomes "/a/../c".
        p = link.is_absolute() ? link : FolderOf(p) / link;
    }
    ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return {};
}

std::filesystem::path NamedTemporaryPattern(const std::filesystem::path& target)
{
    return FolderOf(target) / (TemporaryPrefix(target) + ".XXXXXX.tmp");
}

int RemoveStaleTemporaries(const std::filesystem::path& target)
{
    const std::filesystem::path dir = FolderOf(target);
    const std::string prefix = TemporaryPrefix(target);
    const timespec start = ProcessStart();
    int removed = 0;
    std::error_code ec;
    // If the folder can't be opened, the error code form gives an empty range, and the answer is
    // 0.
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (!IsTemporaryName(name, prefix)) continue;
        struct stat st {};
        // lstat looks at the entry itself, so a link with a matching name is left alone. A file
        // written since this process started may belong to another CReplacingFile still at work
        // here, so it stays too.
        if (::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
            !Before(st.st_mtim, start))
            continue;
        if (::unlink(entry.path().c_str()) == 0) ++removed;
    }
    return removed;
}

CReplacingFile::~CReplacingFile() { Abandon(); }

// Can be called again without effect. Closing the descriptor is enough to make an unnamed file
// vanish; a named one must be unlinked. Commit clears m_named after its rename, so the destructor
// then has nothing to remove.
void CReplacingFile::Abandon()
{
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (!m_named.empty()) ::unlink(m_named.c_str());
    m_named.clear();
}

bool CReplacingFile::Open(const std::filesystem::path& target, std::string* why, bool followLinks)
{
    Abandon();
    std::error_code ec;
    m_target = followLinks ? FollowFileLinks(target, ec) : target;
    if (ec) {
        errno = ELOOP;
        if (why) *why = ErrnoText(ELOOP);
        return false;
    }
    const std::filesystem::path dir = FolderOf(m_target);
    RemoveStaleTemporaries(m_target);
#ifdef O_TMPFILE
    // Unnamed until Commit links it, which goes through /proc; readable, as
    // the named one is, so that what was written can be read back.
    if (::access("/proc/self/fd", X_OK) == 0) m_fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    // Reached when unnamed files aren't supported there or /proc can't be used to link one later.
    if (m_fd < 0) {
        std::string pattern = NamedTemporaryPattern(m_target).string();
        // The 4 is the length of ".tmp", which follows the six X's. The call writes the chosen
        // letters into `pattern`, so afterwards it holds the real name.
        m_fd = ::mkostemps(pattern.data(), 4, O_CLOEXEC);
        if (m_fd < 0) {
            const int err = errno;
            if (why) *why = ErrnoText(err);
            errno = err;
            return false;
        }
        m_named = pattern;
    }
    return true;
}

bool CReplacingFile::Commit(std::string* why)
{
    m_replaced = false;
    // Takes the error by value and sets errno last, because the close and unlink in Abandon may
    // change it.
    auto fail = [&](int err) {
        Abandon();
        if (why) *why = ErrnoText(err);
        errno = err;
        return false;
    };
    if (m_fd < 0) return fail(EBADF);
    // The bytes must be on the disk before the rename; otherwise a power loss could leave the
    // target's name on an incomplete file.
    if (::fsync(m_fd) != 0) return fail(errno);
    struct stat st {};
    // A mode from SetMode wins, then that of an existing regular file, then that of a new file.
    // Where a link itself is being replaced, the link's own mode isn't taken.
    const mode_t mode = m_mode >= 0                                                  ? static_cast<mode_t>(m_mode)
                        : ::lstat(m_target.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? (st.st_mode & 07777)
                                                                                     : NewFileMode();
    if (::fchmod(m_fd, mode) != 0) return fail(errno);
    const std::filesystem::path dir = FolderOf(m_target);
    if (m_named.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        std::random_device random;
        // rename needs a source name, so the unnamed file is linked under a random one first.
        // linkat doesn't overwrite: a name already taken gives EEXIST and another is tried, while
        // other errors end the commit at once.
        for (int tries = 0; m_named.empty(); ++tries) {
            std::string name = TemporaryPrefix(m_target) + ".";
            for (int i = 0; i < 6; ++i) name += kTempLetters[random() % (sizeof kTempLetters - 1)];
            const std::filesystem::path candidate = dir / (name + ".tmp");
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0)
                m_named = candidate;
            else if (errno != EEXIST || tries > 100) return fail(errno);
        }
    }
    // Closed before it replaces anything: a close that fails (a file system
    // that writes back only then) leaves the old file, and says so.
    const int rc = ::close(m_fd);
    // Cleared before the result is tested, so that Abandon inside `fail` doesn't close the same
    // number again, which another thread may have been given by then.
    m_fd = -1;
    if (rc != 0 && errno != EINTR) return fail(errno);
    // The folder is opened before anything is replaced, so that only its
    // sync is left to fail after the rename. A folder that may not be read
    // cannot be synced; the rename stands there all the same.
    const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 && errno != EACCES) return fail(errno);
    if (::rename(m_named.c_str(), m_target.c_str()) != 0) {
        const int err = errno;
        if (folder >= 0) ::close(folder);
        return fail(err);
    }
    // The temporary name no longer exists after the rename; a later Abandon must not unlink
    // whatever might take it.
    m_named.clear();
    m_replaced = true;
    if (folder < 0) return true;
    // A replace that the disk did not keep is not done, though the new file
    // is in place now.
    const int err = SyncFolder(folder);
    ::close(folder);
    if (!err) return true;
    if (why)
        *why = dir.string() + " could not be synced to the disk: " + ErrnoText(err) +
               " (the new file is in place, but the disk may not keep it)";
    errno = err;
    return false;
}

bool CReplacingFile::Write(const char* data, std::size_t size)
{
    if (m_fd < 0) {
        errno = EBADF;
        return false;
    }
    return WriteAll(m_fd, data, size);
}

bool WriteFileReplacing(const std::filesystem::path& path, const std::string& bytes, std::string* why, bool* replaced)
{
    if (replaced) *replaced = false;
    CReplacingFile out;
    bool ok = out.Open(path, why);
    if (ok && !out.Write(bytes.data(), bytes.size())) {
        ok = false;
        if (why) *why = ErrnoText(errno);
    }
    if (ok) {
        ok = out.Commit(why);
        if (replaced) *replaced = out.Replaced();
    }
    if (!ok) {
        // Abandon runs here rather than being left to the destructor, so that its system calls
        // come before errno is put back. The destructor then finds nothing to do.
        const int err = errno;
        out.Abandon();
        SetLastError(FromErrno(err));
        errno = err;
        return false;
    }
    return true;
}

}  // namespace winapi

DWORD GetFileAttributesW(LPCWSTR path)
{
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    std::error_code ec;
    // Links are followed, so a dangling link counts as not found; so does a path whose status
    // can't be read.
    auto st = std::filesystem::status(winapi::ToFsPath(path), ec);
    if (ec || !std::filesystem::exists(st)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    return std::filesystem::is_directory(st) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}

BOOL CreateDirectoryW(LPCWSTR path, void*)
{
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::error_code ec;
    auto fs = winapi::ToFsPath(path);
    if (std::filesystem::exists(fs, ec)) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    // Makes one level only: a missing parent gives ENOENT, hence ERROR_PATH_NOT_FOUND. False
    // without an error means that the folder appeared after the check above.
    if (!std::filesystem::create_directory(fs, ec)) {
        SetLastError(ec ? FromErrno(ec.value()) : ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    return TRUE;
}

BOOL CopyFileW(LPCWSTR source, LPCWSTR destination, BOOL failIfExists)
{
    if (!source || !destination || !*source || !*destination) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    auto src = winapi::ToFsPath(source);
    auto dst = winapi::ToFsPath(destination);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(src, ec)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (std::filesystem::exists(dst, ec)) {
        if (failIfExists) {
            SetLastError(ERROR_FILE_EXISTS);
            return FALSE;
        }
    }
    // With `failIfExists` the copy itself also refuses to overwrite, which covers a destination
    // that appears after the check.
    auto opts = failIfExists ? std::filesystem::copy_options::none : std::filesystem::copy_options::overwrite_existing;
    if (!std::filesystem::copy_file(src, dst, opts, ec)) {
        SetLastError(ec ? FromErrno(ec.value()) : ERROR_FILE_EXISTS);
        return FALSE;
    }
    return TRUE;
}

DWORD GetModuleFileNameW(void* module, LPWSTR buffer, DWORD size)
{
    if (module) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0;
    }
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        SetLastError(FromErrno(ec.value()));
        return 0;
    }
    // A path too long for the buffer is cut without an error. A result of size - 1 may therefore
    // be a cut path or one that just fits.
    return CopyOut(winapi::FromFsPath(exe), buffer, size);
}

HRESULT SHGetFolderPathW(void*, int folder, void*, DWORD, LPWSTR path)
{
    if (!path) return E_INVALIDARG;
    // Emptied before anything can fail, so that a caller who ignores the result finds an empty
    // text.
    path[0] = 0;
    QString dir;
    // Masks off the create flag: 0x801A becomes 0x1A, CSIDL_APPDATA.
    switch (folder & 0xFF) {
        case CSIDL_APPDATA:
        case CSIDL_LOCAL_APPDATA:
            dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
            break;
        case CSIDL_PERSONAL:
            dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
            break;
        default:
            return E_FAIL;
    }
    // At most 259 characters pass, which leaves room for the NUL, so CopyOut below doesn't cut the
    // path.
    if (dir.isEmpty() || static_cast<DWORD>(dir.size()) >= MAX_PATH) return E_FAIL;
    if (folder & CSIDL_FLAG_CREATE) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(dir.toUtf8().toStdString()), ec);
        if (ec) return E_FAIL;
    }
    CopyOut(std::u16string(reinterpret_cast<const char16_t*>(dir.utf16()), static_cast<std::size_t>(dir.size())), path,
            MAX_PATH);
    return S_OK;
}

void OutputDebugStringW(LPCWSTR text)
{
    if (!text) return;
    qCDebug(lcDebugOutput).noquote() << QString::fromUtf16(text).trimmed();
}

UINT _lread(HFILE file, LPVOID buffer, UINT count)
{
    if (count > 0 && !buffer) return HFILE_ERROR;
    auto* out = static_cast<char*>(buffer);
    UINT done = 0;
    while (done < count) {
        const ssize_t n = ::read(file, out + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            SetLastError(FromErrno(errno));
            // Bytes read before the error aren't reported, though the file position has already
            // moved past them.
            return HFILE_ERROR;
        }
        if (n == 0) break;  // end of the file
        done += static_cast<UINT>(n);
    }
    return done;
}

UINT _lwrite(HFILE file, LPCCH buffer, UINT count)
{
    if (count > 0 && !buffer) return HFILE_ERROR;
    UINT done = 0;
    while (done < count) {
        const ssize_t n = ::write(file, buffer + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes counts as EIO; trying again could loop without end.
            SetLastError(FromErrno(n < 0 ? errno : EIO));
            return HFILE_ERROR;
        }
        done += static_cast<UINT>(n);
    }
    return done;
}
