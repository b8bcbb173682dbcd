// The step that puts an export's files in place, and the recovery of the
// steps that a kill or crash cut short (see vtexchange/ExportCommit.h).
//
// Everything is done through descriptors of the folders involved, opened
// without following a link in their last part: the target's folder, the
// export's folder and its "new" and ".replaced". Only regular files are
// moved, and only those that the record names.
#include <vtexchange/ExportCommit.h>

#include "ExportFolder.h"

#include <commonlib/Logger.h>
#include <winapi/Files.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vtio {

namespace {

constexpr const char* kJournal = "journal";
constexpr const char* kCommitMark = "commit";
constexpr const char* kReplaced = ".replaced";
constexpr const char* kMade = "new";
constexpr const char* kJournalHead = "plotix export 2";
// How many folders the list of recent exports keeps.
constexpr std::size_t kRecentFolders = 20;
// Hex digits of the folder's nonce, and of the part of its name that the
// secret gives.
constexpr std::size_t kNonceDigits = 16;
constexpr std::size_t kNameSealDigits = 16;
// How long an export waits for another one's commit into its folder.
constexpr auto kCommitWait = std::chrono::seconds(30);

// What a rename or removal is, as the system's word for its failure.
std::string Why(int error) { return std::strerror(error); }

// A descriptor closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// A folder in the folder `at`, not through a link; -1 with errno.
int OpenFolderAt(int at, const char* name)
{
    return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

using winapi::SyncFolder;

// Writes the text as a new file in the folder and syncs it; the system's
// error, or 0.
int WriteNewFileAt(int at, const char* name, const std::string& text)
{
    const int fd = ::openat(at, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    int error = winapi::WriteAll(fd, text.data(), text.size()) ? 0 : errno;
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error && errno != EINTR) error = errno;
    if (error) ::unlinkat(at, name, 0);
    return error;
}

// Syncs the bytes of the file in the folder to the disk; the system's
// error, or 0.
int SyncFileAt(int at, const std::string& name)
{
    const int fd = ::openat(at, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    int error = ::fsync(fd) != 0 ? errno : 0;
    // A file system that cannot sync a file keeps it all the same.
    if (error == EINVAL || error == EROFS) error = 0;
    if (::close(fd) != 0 && !error && errno != EINTR) error = errno;
    return error;
}

enum class Entry { NONE, FILE, OTHER };

// What the name in the folder is, its links not followed.
Entry EntryAt(int at, const std::string& name)
{
    struct stat st {};
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? Entry::NONE : Entry::OTHER;
    return S_ISREG(st.st_mode) ? Entry::FILE : Entry::OTHER;
}

// The names in the folder.
bool ListFolder(int fd, std::vector<std::string>& names)
{
    const int copy = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) return false;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return false;
    }
    errno = 0;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    const bool ok = errno == 0;
    ::closedir(dir);
    return ok;
}

// Removes the name from the folder, a folder with what it holds; links are
// removed, never followed. False, with errno, at the first that cannot go.
bool RemoveAt(int at, const std::string& name, int depth = 0)
{
    struct stat st {};
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(at, name.c_str(), 0) == 0 || errno == ENOENT;
    if (depth > 32) {
        errno = ELOOP;
        return false;
    }
    {
        const Fd dir(OpenFolderAt(at, name.c_str()));
        std::vector<std::string> names;
        if (dir.get() < 0 || !ListFolder(dir.get(), names)) return false;
        for (const std::string& n : names)
            if (!RemoveAt(dir.get(), n, depth + 1)) return false;
    }
    return ::unlinkat(at, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

// Empties the export's folder in the order that keeps what is left of it
// one that a recovery takes: the old files aside, the new ones, the mark,
// then the record; it stops at the first that cannot go.
bool ClearExportFolder(int fd)
{
    for (const char* name : {kReplaced, kMade, kCommitMark, kJournal})
        if (!RemoveAt(fd, name)) return false;
    std::vector<std::string> rest;
    if (!ListFolder(fd, rest)) return false;
    for (const std::string& name : rest)
        if (!RemoveAt(fd, name)) return false;
    return true;
}

// Renames without replacing what is there (EEXIST then).
int RenameNoReplace(int from, const std::string& name, int to)
{
    if (::renameat2(from, name.c_str(), to, name.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without it: the check, then the rename.
    if (EntryAt(to, name) != Entry::NONE) return EEXIST;
    return ::renameat(from, name.c_str(), to, name.c_str()) == 0 ? 0 : errno;
}

// A file name on a line of the record: backslash, line feed and carriage
// return escaped.
std::string Escape(const std::string& name)
{
    std::string out;
    for (char c : name) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

std::string Unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

// A name of the record that stays inside its folder.
bool PlainName(const std::string& name)
{
    return !name.empty() && name.size() <= NAME_MAX && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

std::string RandomHex(std::size_t bytes)
{
    std::string raw(bytes, '\0');
    std::size_t got = 0;
    while (got < bytes) {
        const ssize_t n = ::getrandom(raw.data() + got, bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got < bytes) {
        std::random_device seed;
        for (char& c : raw) c = static_cast<char>(seed());
    }
    return QByteArray(raw.data(), static_cast<int>(raw.size())).toHex().toStdString();
}

bool IsHex(const std::string& text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The user's data folder of the program: the list of recent export
// folders and the secret beside it.
fs::path DataFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) return {};
    return fs::path(data.toStdString()) / "plotix";
}

fs::path RecentListFile()
{
    const fs::path data = DataFolder();
    return data.empty() ? fs::path() : data / "export-folders";
}

constexpr std::size_t kSecretDigits = 32;

// The secret in the file, when it holds one (a regular file of this user).
std::string ReadSecret(const fs::path& file)
{
    const Fd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return {};
    char text[kSecretDigits + 2];
    const ssize_t n = ::read(fd.get(), text, sizeof text);
    if (n < static_cast<ssize_t>(kSecretDigits)) return {};
    std::string secret(text, kSecretDigits);
    if (!IsHex(secret) || (n > static_cast<ssize_t>(kSecretDigits) && text[kSecretDigits] != '\n')) return {};
    return secret;
}

// Makes the file of the secret whole or not at all; a file that another
// process made first wins.
void MakeSecret(const fs::path& file, bool replace)
{
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::string temp = (file.parent_path() / "export-token.XXXXXX").string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return;
    const std::string text = RandomHex(kSecretDigits / 2) + "\n";
    const bool written = winapi::WriteAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (written && closed) {
        if (replace) ::rename(temp.c_str(), file.c_str());
        else ::link(temp.c_str(), file.c_str());
    }
    ::unlink(temp.c_str());
}

// The program's own secret, made once for the user: 32 hex digits in
// "export-token" beside the list of recent export folders. The names of
// the export folders and their records are sealed with it, so that the
// recovery tells the folders this program made from any that arrive with
// the user's files. Without a data folder, a secret of this process.
std::string Secret()
{
    static std::mutex mutex;
    static std::string secret;
    static fs::path from;
    const std::lock_guard<std::mutex> hold(mutex);
    const fs::path data = DataFolder();
    const fs::path file = data.empty() ? fs::path() : data / "export-token";
    if (!secret.empty() && file == from) return secret;
    from = file;
    secret.clear();
    if (!file.empty()) {
        secret = ReadSecret(file);
        if (secret.empty()) {
            struct stat st {};
            MakeSecret(file, ::lstat(file.c_str(), &st) == 0);
            secret = ReadSecret(file);
        }
    }
    if (secret.empty()) {
        shr::g_Logger.SendVA(shr::LOG_WARNING,
                             u"The secret of the export folders could not be kept in '%s': the folders of this "
                             u"run are known to it only.",
                             shr::GString::FromUtf8(file.string()));
        secret = RandomHex(kSecretDigits / 2);
    }
    return secret;
}

std::string Seal(const std::string& text)
{
    const std::string secret = Secret();
    return QMessageAuthenticationCode::hash(QByteArray::fromStdString(text), QByteArray::fromStdString(secret),
                                            QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// A name that this program gave one of its export folders.
bool OurFolderName(const std::string& name)
{
    const std::size_t prefix = std::strlen(kExportFolderPrefix);
    if (name.size() != prefix + kNonceDigits + kNameSealDigits || name.compare(0, prefix, kExportFolderPrefix) != 0)
        return false;
    const std::string nonce = name.substr(prefix, kNonceDigits);
    return IsHex(nonce) && detail::ExportFolderName(nonce) == name;
}

struct Journal {
    std::vector<fs::path> old, made;
};

enum class Record { NONE, WHOLE, DAMAGED };

// Reads the record of the folder named `folderName` (its descriptor `at`):
// NONE when there is none, DAMAGED (with what is wrong) when it is not
// whole, not sealed with the program's secret for this folder, or larger
// than a record may be.
Record ReadJournal(int at, const std::string& folderName, Journal& journal, std::string& damage)
{
    const Fd fd(::openat(at, kJournal, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) return Record::NONE;
        damage = "unreadable (" + Why(errno) + ")";
        return Record::DAMAGED;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        damage = "not a regular file";
        return Record::DAMAGED;
    }
    if (static_cast<std::size_t>(st.st_size) > detail::kJournalBytes) {
        damage = "larger than a record may be";
        return Record::DAMAGED;
    }
    std::string text(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    const std::string tail = "\nend\n";
    if (text.size() < tail.size() || text.compare(text.size() - tail.size(), tail.size(), tail) != 0) {
        damage = "cut short";
        return Record::DAMAGED;
    }
    const std::string head = std::string(kJournalHead) + "\nfolder " + folderName + "\n";
    const std::size_t seal = text.rfind("\nseal ");
    if (text.compare(0, head.size(), head) != 0 || seal == std::string::npos || seal + 1 < head.size()) {
        damage = "not the record of this folder";
        return Record::DAMAGED;
    }
    if (text.compare(seal + 1, std::string::npos, "seal " + Seal(text.substr(0, seal + 1)) + tail) != 0) {
        damage = "not sealed by this program";
        return Record::DAMAGED;
    }
    std::size_t entries = 0;
    for (std::size_t at = head.size(); at < seal + 1;) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const std::string name = Unescape(line.substr(std::min<std::size_t>(line.size(), 4)));
        if (!PlainName(name) || ++entries > detail::kJournalEntries) {
            damage = "of a name that is not a plain file name";
            return Record::DAMAGED;
        }
        if (line.rfind("old ", 0) == 0) journal.old.emplace_back(name);
        else if (line.rfind("new ", 0) == 0) journal.made.emplace_back(name);
        else {
            damage = "not the record of this folder";
            return Record::DAMAGED;
        }
    }
    return Record::WHOLE;
}

// Puts the old files that went into ".replaced" (`kept`, -1 when there is
// none) back into the target's folder; false, with the reason, when one
// cannot go back or the folder cannot be synced.
bool PutBack(int kept, const fs::path& keptPath, int parent, const fs::path& parentPath,
             const std::vector<fs::path>& old, std::string& why)
{
    bool ok = true;
    const auto fail = [&](const std::string& reason) {
        if (why.empty()) why = reason;
        ok = false;
    };
    for (const fs::path& path : old) {
        const std::string name = path.string();
        const Entry entry = kept < 0 ? Entry::NONE : EntryAt(kept, name);
        if (entry == Entry::NONE) continue;
        if (entry == Entry::OTHER) {
            fail((keptPath / name).string() + " is not a regular file: it is left alone");
            continue;
        }
        const int error = RenameNoReplace(kept, name, parent);
        if (error == EEXIST)
            fail((parentPath / name).string() + " is in the way of the old file kept in " + (keptPath / name).string());
        else if (error) fail((keptPath / name).string() + " could not be put back: " + Why(error));
    }
    if (const int error = SyncFolder(parent)) fail(parentPath.string() + " could not be synced: " + Why(error));
    return ok;
}

// Moves the new files that are still in "new" (`fresh`, -1 when there is
// none) into the target's folder; false, with the reason, when one cannot
// go or the folder cannot be synced.
bool PutInPlace(int fresh, const fs::path& freshPath, int parent, const fs::path& parentPath,
                const std::vector<fs::path>& made, std::string& why)
{
    bool ok = true;
    const auto fail = [&](const std::string& reason) {
        if (why.empty()) why = reason;
        ok = false;
    };
    for (const fs::path& path : made) {
        const std::string name = path.string();
        const Entry entry = fresh < 0 ? Entry::NONE : EntryAt(fresh, name);
        if (entry == Entry::NONE) continue;
        if (entry == Entry::OTHER) fail((freshPath / name).string() + " is not a regular file: it is left alone");
        else if (::renameat(fresh, name.c_str(), parent, name.c_str()) != 0)
            fail((parentPath / name).string() + " could not be put in place: " + Why(errno));
    }
    if (const int error = SyncFolder(parent)) fail(parentPath.string() + " could not be synced: " + Why(error));
    return ok;
}

// A folder of the export's folder for the step: open, -2 when there is
// none; -1 (with the reason) when it is not a folder of its own.
int OpenStepFolder(int at, const char* name, const fs::path& path, std::string& why)
{
    const int fd = OpenFolderAt(at, name);
    if (fd >= 0) return fd;
    if (errno == ENOENT) return -2;
    if (why.empty()) why = path.string() + " is not a folder of the export (" + Why(errno) + "): it is left alone";
    return -1;
}

// Whether the folder holds nothing (or is not there).
bool EmptyOrMissing(int at, const char* name)
{
    const Fd fd(OpenFolderAt(at, name));
    if (fd.get() < 0) return errno == ENOENT;
    std::vector<std::string> names;
    return ListFolder(fd.get(), names) && names.empty();
}

// Finishes or undoes the step that the export's folder `fd` records; false
// with the reason when the folder is to stay.
bool Recover(int parent, const fs::path& parentPath, int fd, const std::string& name, std::string& why)
{
    const fs::path path = parentPath / name;
    Journal journal;
    std::string damage;
    const Record record = ReadJournal(fd, name, journal, damage);
    const bool marked = EntryAt(fd, kCommitMark) != Entry::NONE;
    if (record == Record::WHOLE) {
        const char* side = marked ? kMade : kReplaced;
        const int from = OpenStepFolder(fd, side, path / side, why);
        if (from == -1) return false;
        const Fd hold(from);
        return marked ? PutInPlace(from, path / side, parent, parentPath, journal.made, why)
                      : PutBack(from, path / side, parent, parentPath, journal.old, why);
    }
    // Without a whole record nothing had moved, unless old files lie aside
    // or the step came to its mark: then the folder stays, and says where
    // the files are.
    if (!marked && EmptyOrMissing(fd, kReplaced)) return true;
    why = (record == Record::NONE ? std::string("it has no record of the export")
                                  : "its record of the export is " + damage) +
          "; the old files are kept in " + (path / kReplaced).string() +
          (EmptyOrMissing(fd, kMade) ? std::string() : ", the new ones in " + (path / kMade).string());
    return false;
}

}  // namespace

namespace detail {

std::string ExportFolderName(const std::string& nonce)
{
    return kExportFolderPrefix + nonce + Seal("folder " + nonce).substr(0, kNameSealDigits);
}

std::string JournalText(const std::string& folderName, const std::vector<fs::path>& old,
                        const std::vector<fs::path>& made)
{
    if (old.size() + made.size() > kJournalEntries) return {};
    std::string text = std::string(kJournalHead) + "\nfolder " + folderName + "\n";
    for (const fs::path& name : old) text += "old " + Escape(name.string()) + "\n";
    for (const fs::path& name : made) text += "new " + Escape(name.string()) + "\n";
    text += "seal " + Seal(text) + "\nend\n";
    return text.size() > kJournalBytes ? std::string() : text;
}

bool MakeExportFolder(const fs::path& parent, fs::path& folder, int& lock, std::string& error)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        const fs::path made = parent / ExportFolderName(RandomHex(kNonceDigits / 2));
        if (::mkdir(made.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            error = Why(errno);
            return false;
        }
        const int fd = ::open(made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            error = Why(errno);
            ::rmdir(made.c_str());
            return false;
        }
        // A recovery that took the folder for a left one before the lock
        // has removed it: another name then.
        struct stat held {
        }, named{};
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &held) != 0 || ::lstat(made.c_str(), &named) != 0 ||
            held.st_ino != named.st_ino || held.st_dev != named.st_dev) {
            ::close(fd);
            continue;
        }
        if (::mkdirat(fd, kMade, 0700) != 0) {
            error = Why(errno);
            ::close(fd);
            ::rmdir(made.c_str());
            return false;
        }
        folder = made;
        lock = fd;
        return true;
    }
    error = "no free name for a temporary folder";
    return false;
}

fs::path MadeFolder(const fs::path& folder) { return folder / kMade; }

void DropExportFolder(const fs::path& folder, int& lock, bool keep)
{
    if (!folder.empty() && !keep && lock >= 0 && ClearExportFolder(lock)) ::rmdir(folder.c_str());
    if (lock >= 0) ::close(lock);
    lock = -1;
}

TargetFolder::~TargetFolder()
{
    if (m_fd >= 0) ::close(m_fd);
}

bool TargetFolder::Lock(const fs::path& folder, std::string& why, const std::function<bool(double)>& waiting)
{
    m_path = folder;
    m_cancelled = false;
    m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_fd < 0) {
        why = folder.string() + ": " + Why(errno);
        return false;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + kCommitWait;
    while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            why = folder.string() + " could not be locked: " + Why(errno);
            return false;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now > until) {
            why = "another export into " + folder.string() + " has not ended";
            return false;
        }
        if (waiting && !waiting(std::chrono::duration<double>(now - start) / kCommitWait)) {
            m_cancelled = true;
            why = "the export was cancelled while it waited for another export into " + folder.string() +
                  " to end; nothing was written";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool CommitExport(const fs::path& folder, int lock, const TargetFolder& target, const std::vector<fs::path>& made,
                  const std::vector<fs::path>& stale, std::string& why, bool& keep)
{
    keep = false;
    const int parent = target.Descriptor();
    const fs::path& parentPath = target.Path();
    std::vector<fs::path> old;
    for (const fs::path& name : made) {
        struct stat st {};
        if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // A folder of the name is not a file of the set: it stays.
        if (S_ISDIR(st.st_mode)) {
            why = (parentPath / name).string() + ": " + Why(EISDIR);
            return false;
        }
        old.push_back(name);
    }
    for (const fs::path& name : stale)
        if (std::find(old.begin(), old.end(), name) == old.end()) old.push_back(name);

    // The new files are on the disk before anything old goes.
    const fs::path freshPath = MadeFolder(folder);
    const Fd fresh(OpenFolderAt(lock, kMade));
    if (fresh.get() < 0) {
        why = freshPath.string() + ": " + Why(errno);
        return false;
    }
    for (const fs::path& name : made)
        if (const int error = SyncFileAt(fresh.get(), name.string())) {
            why = name.string() + ": " + Why(error);
            return false;
        }
    const std::string record = JournalText(folder.filename().string(), old, made);
    if (record.empty()) {
        why = "the export makes more files than its record holds";
        return false;
    }
    int error = WriteNewFileAt(lock, kJournal, record);
    if (!error) error = SyncFolder(lock);
    if (error) {
        why = "the record of the export could not be written: " + Why(error);
        return false;
    }

    // Undoes the step while the program runs: the new files that went in
    // place back into the folder, the mark away, the old files back. Cut
    // short, it is finished by the next recovery instead, from whichever
    // side the mark says.
    const fs::path asidePath = folder / kReplaced;
    int aside = -1;
    const auto undo = [&](std::size_t placed, bool marked) {
        bool back = true;
        for (std::size_t j = 0; j < placed && back; ++j)
            back = ::renameat(parent, made[j].c_str(), fresh.get(), made[j].c_str()) == 0;
        std::string more;
        if (back && marked) {
            SyncFolder(fresh.get());
            back = ::unlinkat(lock, kCommitMark, 0) == 0;
            if (back) SyncFolder(lock);
        }
        if (back) back = PutBack(aside, asidePath, parent, parentPath, old, more);
        if (!back) {
            why += "; " + (more.empty() ? std::string("the step could not be undone") : more) +
                   " (the next export into the folder or the next start completes or undoes it)";
            keep = true;
        }
    };

    // The old files go aside.
    if (!old.empty()) {
        if (::mkdirat(lock, kReplaced, 0700) != 0 || (aside = OpenFolderAt(lock, kReplaced)) < 0) {
            why = "the folder for the old files could not be made: " + Why(errno);
            return false;
        }
    }
    const Fd holdAside(aside);
    for (const fs::path& name : old) {
        if (::renameat(parent, name.c_str(), aside, name.c_str()) == 0 || errno == ENOENT) continue;
        why = (parentPath / name).string() + " could not be replaced: " + Why(errno);
        undo(0, false);
        return false;
    }
    error = aside >= 0 ? SyncFolder(aside) : 0;
    if (!error) error = SyncFolder(parent);
    if (error) {
        why = parentPath.string() + " could not be synced: " + Why(error);
        undo(0, false);
        return false;
    }

    // From here the new set wins.
    error = WriteNewFileAt(lock, kCommitMark, std::string());
    if (!error) error = SyncFolder(lock);
    if (error) {
        why = "the record of the export could not be written: " + Why(error);
        undo(0, EntryAt(lock, kCommitMark) != Entry::NONE);
        return false;
    }

    for (std::size_t i = 0; i < made.size(); ++i) {
        if (::renameat(fresh.get(), made[i].c_str(), parent, made[i].c_str()) == 0) continue;
        why = (parentPath / made[i]).string() + " could not be put in place: " + Why(errno);
        undo(i, true);
        return false;
    }
    // A step that the disk did not keep is not done.
    if ((error = SyncFolder(parent))) {
        why = parentPath.string() + " could not be synced: " + Why(error);
        undo(made.size(), true);
        return false;
    }
    return true;
}

}  // namespace detail

int RecoverExports(const fs::path& folder, std::vector<std::string>* problems)
{
    const Fd parent(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() < 0) return 0;
    // An export that commits into the folder now is left to end; its
    // folder, and any other left here, are taken at the next recovery.
    if (::flock(parent.get(), LOCK_EX | LOCK_NB) != 0) return 0;
    std::vector<std::string> names;
    ListFolder(parent.get(), names);
    std::sort(names.begin(), names.end());
    int removed = 0;
    for (const std::string& name : names) {
        if (name.rfind(kExportFolderPrefix, 0) != 0) continue;
        const fs::path path = folder / name;
        const auto leave = [&](const char16_t* why) {
            shr::g_Logger.SendVA(shr::LOG_WARNING, u"'%s' is left alone: %s.", shr::GString::FromUtf8(path.string()),
                                 shr::GString(why));
        };
        if (!OurFolderName(name)) {
            leave(u"this program did not make it");
            continue;
        }
        const Fd fd(OpenFolderAt(parent.get(), name.c_str()));
        struct stat st {};
        if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
            leave(u"it is not a folder");
            continue;
        }
        if (st.st_uid != ::geteuid()) {
            leave(u"it is another user's");
            continue;
        }
        // A running export holds its folder.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
        std::string why;
        if (Recover(parent.get(), folder, fd.get(), name, why)) {
            if (ClearExportFolder(fd.get()) && ::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) == 0) {
                ++removed;
                continue;
            }
            why = "it could not be removed: " + Why(errno);
        }
        if (problems) problems->push_back(path.string() + ": " + why);
    }
    return removed;
}

std::vector<fs::path> RecentExportFolders()
{
    std::vector<fs::path> folders;
    const fs::path list = RecentListFile();
    if (list.empty()) return folders;
    std::ifstream in(list, std::ios::binary);
    for (std::string line; std::getline(in, line) && folders.size() < kRecentFolders;) {
        const std::string name = Unescape(line);
        if (!name.empty() && name[0] == '/') folders.emplace_back(name);
    }
    return folders;
}

void RememberExportFolder(const fs::path& folder)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(folder, ec).lexically_normal();
    const fs::path list = RecentListFile();
    if (ec || list.empty()) return;
    std::vector<fs::path> folders = RecentExportFolders();
    if (!folders.empty() && folders.front() == absolute) return;
    folders.erase(std::remove(folders.begin(), folders.end(), absolute), folders.end());
    folders.insert(folders.begin(), absolute);
    if (folders.size() > kRecentFolders) folders.resize(kRecentFolders);
    std::string text;
    for (const fs::path& f : folders) text += Escape(f.string()) + "\n";
    fs::create_directories(list.parent_path(), ec);
    winapi::WriteFileReplacing(list, text);
}

int RecoverRecentExports(std::vector<std::string>* problems)
{
    int removed = 0;
    for (const fs::path& folder : RecentExportFolders()) removed += RecoverExports(folder, problems);
    return removed;
}

}  // namespace vtio
