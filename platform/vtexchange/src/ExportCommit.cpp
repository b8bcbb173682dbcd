// The step that puts an export's files in place, and the recovery of the
// steps that a kill or crash cut short (see vtexchange/ExportCommit.h).
//
// Everything is done through descriptors of the folders involved, opened
// without following a link in their last part: the target's folder, the
// export's folder and its "new" and ".replaced". Only regular files are
// moved, only those that the record names, and only the file that was
// looked at: what another process puts in its place meanwhile goes back.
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
#include <climits>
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
constexpr const char* kJournalHead = "plotix export 3";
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

enum class Move { DONE, MISSING, NOT_A_FILE, IN_THE_WAY, CHANGED, FAILED };

// Moves the regular file `name` of the folder `from` into the folder `to`
// (over a file of its name there when `replace`): only the file that was
// looked at, never a link. A name is all a rename takes, so the file is
// held open while it is looked at and found again in its new place after
// the rename; whatever another process swapped in meanwhile goes back
// where it came from (CHANGED). FAILED leaves the system's error in
// `error`.
Move MoveFileAt(int from, const std::string& name, int to, bool replace, int& error)
{
    error = 0;
    const Fd file(::openat(from, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat seen {};
    if (file.get() < 0 || ::fstat(file.get(), &seen) != 0) {
        if (errno == ENOENT) return Move::MISSING;
        error = errno;
        return Move::FAILED;
    }
    if (!S_ISREG(seen.st_mode)) return Move::NOT_A_FILE;
    error =
        replace ? (::renameat(from, name.c_str(), to, name.c_str()) == 0 ? 0 : errno) : RenameNoReplace(from, name, to);
    if (error == EEXIST) return Move::IN_THE_WAY;
    if (error == ENOENT) return Move::CHANGED;
    if (error) return Move::FAILED;
    struct stat now {};
    if (::fstatat(to, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == seen.st_dev &&
        now.st_ino == seen.st_ino)
        return Move::DONE;
    // Not the file that was looked at: back with it, or away when even
    // that is refused and it is no file (a link is removed, never followed).
    if (RenameNoReplace(to, name, from) != 0 && EntryAt(to, name) == Entry::OTHER) {
        struct stat st {};
        if (::fstatat(to, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
            ::unlinkat(to, name.c_str(), 0);
    }
    return Move::CHANGED;
}

// Whether the folder is this user's and no one else can write in it: only
// then does a file of it stay what was looked at until it is moved.
bool OnlyTheUserWrites(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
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

// The lines of the list of recent exports, newest first: the folder of an
// export, or an export's own folder in it from before the folder is made
// until it is gone, so that the start knows where one was cut short even
// when that folder has been renamed since.
std::vector<fs::path> ListEntries()
{
    std::vector<fs::path> entries;
    const fs::path list = RecentListFile();
    if (list.empty()) return entries;
    std::ifstream in(list, std::ios::binary);
    for (std::string line; std::getline(in, line) && entries.size() < kRecentFolders;) {
        const std::string name = Unescape(line);
        if (!name.empty() && name[0] == '/') entries.emplace_back(name);
    }
    return entries;
}

// Replaces the list with the entries, the first of each only.
void WriteList(const std::vector<fs::path>& entries)
{
    const fs::path list = RecentListFile();
    if (list.empty()) return;
    std::vector<fs::path> kept;
    std::string text;
    for (const fs::path& e : entries) {
        if (kept.size() == kRecentFolders || std::find(kept.begin(), kept.end(), e) != kept.end()) continue;
        kept.push_back(e);
        text += Escape(e.string()) + "\n";
    }
    std::error_code ec;
    fs::create_directories(list.parent_path(), ec);
    winapi::WriteFileReplacing(list, text);
}

// Holds the list for one change: read, changed and written by one process
// at a time, as exports of several programs end and start side by side. The
// lock is a file of its own beside the list, which each change replaces.
class ListLock {
public:
    ListLock() : m_fd(Open())
    {
        // Where the lock file cannot be made, the change goes on unlocked.
        while (m_fd.get() >= 0 && ::flock(m_fd.get(), LOCK_EX) != 0 && errno == EINTR) {
        }
    }

private:
    static int Open()
    {
        const fs::path list = RecentListFile();
        if (list.empty()) return -1;
        std::error_code ec;
        fs::create_directories(list.parent_path(), ec);
        return ::open((list.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    Fd m_fd;
};

// A folder as the list names it; empty when it cannot be.
fs::path ListPath(const fs::path& folder)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(folder, ec).lexically_normal();
    return ec ? fs::path() : absolute;
}

// An entry of the list that names an export's own folder.
bool ExportFolderEntry(const fs::path& entry) { return entry.filename().string().rfind(kExportFolderPrefix, 0) == 0; }

// The export's folder `folder` is gone: its entry in the list, if any,
// becomes the folder it was made in.
void ExportFolderGone(const fs::path& folder)
{
    const fs::path entry = ListPath(folder);
    const ListLock hold;
    std::vector<fs::path> entries = ListEntries();
    const auto it = std::find(entries.begin(), entries.end(), entry);
    if (entry.empty() || it == entries.end()) return;
    *it = entry.parent_path();
    WriteList(entries);
}

constexpr std::size_t kSecretDigits = 32;

enum class Token { READ, MISSING, UNUSABLE };

// Reads the secret from its file: READ when it holds one (a regular file
// of this user, its 32 hex digits), MISSING when there is none, and
// otherwise UNUSABLE with what is wrong with it in `why`.
Token ReadSecret(const fs::path& file, std::string& secret, std::string& why)
{
    const Fd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) return Token::MISSING;
        why = errno == ELOOP ? "is a symbolic link" : "cannot be read (" + Why(errno) + ")";
        return Token::UNUSABLE;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        why = "cannot be read (" + Why(errno) + ")";
        return Token::UNUSABLE;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "is not a regular file";
        return Token::UNUSABLE;
    }
    if (st.st_uid != ::geteuid()) {
        why = "is another user's";
        return Token::UNUSABLE;
    }
    char text[kSecretDigits + 2];
    const ssize_t n = ::read(fd.get(), text, sizeof text);
    if (n < 0) {
        why = "cannot be read (" + Why(errno) + ")";
        return Token::UNUSABLE;
    }
    const std::string read(text, static_cast<std::size_t>(std::min<ssize_t>(n, kSecretDigits)));
    if (read.size() < kSecretDigits || !IsHex(read) ||
        (n > static_cast<ssize_t>(kSecretDigits) && text[kSecretDigits] != '\n')) {
        why = "does not hold a secret of this program";
        return Token::UNUSABLE;
    }
    secret = read;
    return Token::READ;
}

// Makes the file of the secret whole or not at all, where there is none:
// a file that another process made first wins, and none is replaced.
void MakeSecret(const fs::path& file)
{
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::string temp = (file.parent_path() / "export-token.XXXXXX").string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return;
    const std::string text = RandomHex(kSecretDigits / 2) + "\n";
    const bool written = winapi::WriteAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (written && closed) ::link(temp.c_str(), file.c_str());
    ::unlink(temp.c_str());
}

// What is wrong with the file of the secret, for the user, once.
std::mutex g_secretMutex;
std::string g_secretProblem;

// The file of the program's secret, empty without a data folder.
fs::path SecretFile()
{
    const fs::path data = DataFolder();
    return data.empty() ? fs::path() : data / "export-token";
}

// The program's own secret, made once for the user: 32 hex digits in
// "export-token" beside the list of recent export folders. The names of
// the export folders and their records are sealed with it, so that the
// recovery tells the folders this program made from any that arrive with
// the user's files. A file of that name that is there but holds no secret
// it can use (a link, another user's, unreadable, something else) is left
// as it is and said: the secret of this process serves then, as it does
// without a data folder.
std::string Secret()
{
    static std::string secret;
    static fs::path from;
    const std::lock_guard<std::mutex> hold(g_secretMutex);
    const fs::path file = SecretFile();
    if (!secret.empty() && file == from) return secret;
    from = file;
    secret.clear();
    std::string why;
    Token token = Token::MISSING;
    if (!file.empty()) {
        token = ReadSecret(file, secret, why);
        if (token == Token::MISSING) {
            MakeSecret(file);
            token = ReadSecret(file, secret, why);
        }
    }
    if (secret.empty()) {
        const std::string only = "the export folders of this run are known to this run only, not after a crash";
        g_secretProblem = token == Token::UNUSABLE
                              ? "The secret of the export folders, " + file.string() + ", " + why +
                                    ": it is left as it is, and " + only + ". Remove the file to have a new one made."
                              : "The secret of the export folders could not be kept in " +
                                    (file.empty() ? std::string("a data folder") : file.string()) + ": " + only + ".";
        shr::g_Logger.Send(shr::LOG_WARNING, shr::GString::FromUtf8(g_secretProblem));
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

// A name of the shape that this program gives its export folders: the
// prefix and 32 hex digits.
bool FolderNameShape(const std::string& name)
{
    const std::size_t prefix = std::strlen(kExportFolderPrefix);
    return name.size() == prefix + kNonceDigits + kNameSealDigits &&
           name.compare(0, prefix, kExportFolderPrefix) == 0 && IsHex(name.substr(prefix));
}

// A name that this program gave one of its export folders.
bool OurFolderName(const std::string& name)
{
    if (!FolderNameShape(name)) return false;
    const std::string nonce = name.substr(std::strlen(kExportFolderPrefix), kNonceDigits);
    return detail::ExportFolderName(nonce) == name;
}

struct Journal {
    std::vector<fs::path> old, made;
};

// The lines of the record that name the target's folder.
std::string PlaceLines(const detail::Place& place)
{
    return "place " + Escape(place.path) + "\nid " + std::to_string(place.device) + " " + std::to_string(place.inode) +
           "\n";
}

// Whether the record's place is the folder `here`: the same folder (device
// and inode) or the same path. A folder that was renamed, or whose device
// got another number at the next start, is still its own; a copy elsewhere
// is neither.
bool SamePlace(const std::string& lines, const detail::Place& here)
{
    detail::Place there;
    const std::size_t id = lines.rfind("\nid ");
    if (lines.rfind("place ", 0) != 0 || id == std::string::npos) return false;
    there.path = Unescape(lines.substr(6, id - 6));
    char tail = 0;
    if (std::sscanf(lines.c_str() + id + 4, "%llu %llu%c", &there.device, &there.inode, &tail) != 3 || tail != '\n')
        return false;
    return (there.device == here.device && there.inode == here.inode) ||
           (!there.path.empty() && there.path == here.path);
}

enum class Record { NONE, WHOLE, DAMAGED };

// Reads the record of the folder named `folderName` (its descriptor `at`)
// beside the target in `here`: NONE when there is none, DAMAGED (with what
// is wrong) when it is not whole, not sealed with the program's secret for
// this folder, made in another folder, or larger than a record may be.
Record ReadJournal(int at, const std::string& folderName, const detail::Place& here, Journal& journal,
                   std::string& damage)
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
    // The place lines, then the names.
    const std::size_t placeEnd = text.find('\n', text.find('\n', head.size()) + 1);
    if (placeEnd == std::string::npos || placeEnd > seal) {
        damage = "not the record of this folder";
        return Record::DAMAGED;
    }
    if (!SamePlace(text.substr(head.size(), placeEnd + 1 - head.size()), here)) {
        damage = "of an export into another folder";
        return Record::DAMAGED;
    }
    std::size_t entries = 0;
    for (std::size_t at = placeEnd + 1; at < seal + 1;) {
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

// Moves the files `names` that are still in a folder of the step (`from`,
// -1 when there is none) into the target's folder: the old files back from
// ".replaced", only where no file of their name has come since, or the new
// ones from "new" in place. False, with the reason, when one cannot go or
// the folder cannot be synced.
bool MoveInto(int from, const fs::path& fromPath, int parent, const fs::path& parentPath,
              const std::vector<fs::path>& names, bool back, std::string& why)
{
    bool ok = true;
    const auto fail = [&](const std::string& reason) {
        if (why.empty()) why = reason;
        ok = false;
    };
    for (const fs::path& path : names) {
        const std::string name = path.string();
        int error = 0;
        switch (from < 0 ? Move::MISSING : MoveFileAt(from, name, parent, !back, error)) {
            case Move::DONE:
            case Move::MISSING:
                break;
            case Move::NOT_A_FILE:
                fail((fromPath / name).string() + " is not a regular file: it is left alone");
                break;
            case Move::CHANGED:
                fail((fromPath / name).string() + " changed while it was moved: it is left alone");
                break;
            case Move::IN_THE_WAY:
                fail((parentPath / name).string() + " is in the way of the old file kept in " +
                     (fromPath / name).string());
                break;
            case Move::FAILED:
                fail(back ? (fromPath / name).string() + " could not be put back: " + Why(error)
                          : (parentPath / name).string() + " could not be put in place: " + Why(error));
                break;
        }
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

// Where the files of the export's folder `fd` at `path` are kept, for the
// user to take them by hand: only the folders of the step that hold some.
std::string WhereTheFilesAre(int fd, const fs::path& path)
{
    const bool old = !EmptyOrMissing(fd, kReplaced), made = !EmptyOrMissing(fd, kMade);
    const std::string madePath = (path / kMade).string();
    if (!old) return made ? "the new files are kept in " + madePath : "it keeps no old or new files";
    return "the old files are kept in " + (path / kReplaced).string() +
           (made ? ", the new ones in " + madePath : std::string());
}

// Finishes or undoes the step that the export's folder `fd` records; false
// with the reason when the folder is to stay, and then `replayable` when
// its record is whole, so that a later recovery takes the step up again.
bool Recover(int parent, const fs::path& parentPath, int fd, const std::string& name, std::string& why,
             bool& replayable)
{
    replayable = false;
    const fs::path path = parentPath / name;
    // Another user who may write in the folder or in a folder of the step
    // could change a file between its check and its move.
    for (const char* side : {".", kMade, kReplaced}) {
        const Fd at(std::strcmp(side, ".") == 0 ? ::dup(fd) : OpenFolderAt(fd, side));
        if (at.get() >= 0 && !OnlyTheUserWrites(at.get())) {
            why = (std::strcmp(side, ".") == 0 ? path : path / side).string() +
                  " can be written by other users, so it is left alone; " + WhereTheFilesAre(fd, path);
            return false;
        }
    }
    detail::Place here;
    Journal journal;
    std::string damage;
    const Record record =
        detail::PlaceOf(parent, here) ? ReadJournal(fd, name, here, journal, damage) : Record::DAMAGED;
    if (damage.empty()) damage = "not readable";
    const bool marked = EntryAt(fd, kCommitMark) != Entry::NONE;
    if (record == Record::WHOLE) {
        const char* side = marked ? kMade : kReplaced;
        const int from = OpenStepFolder(fd, side, path / side, why);
        if (from == -1) return false;
        const Fd hold(from);
        replayable =
            !MoveInto(from, path / side, parent, parentPath, marked ? journal.made : journal.old, !marked, why);
        return !replayable;
    }
    // Without a whole record nothing had moved, unless old files lie aside
    // or the step came to its mark: then the folder stays, and says where
    // the files are.
    if (!marked && EmptyOrMissing(fd, kReplaced)) return true;
    why = (record == Record::NONE ? std::string("it has no record of the export")
                                  : "its record of the export is " + damage) +
          "; " + WhereTheFilesAre(fd, path);
    return false;
}

}  // namespace

namespace detail {

std::string ExportFolderName(const std::string& nonce)
{
    return kExportFolderPrefix + nonce + Seal("folder " + nonce).substr(0, kNameSealDigits);
}

bool PlaceOf(int fd, Place& place)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    place.device = st.st_dev;
    place.inode = st.st_ino;
    // The path the descriptor was opened at, links resolved; none without
    // the process's file system, and the device and inode serve alone.
    char link[PATH_MAX + 1];
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(self.c_str(), link, PATH_MAX);
    place.path = n > 0 && link[0] == '/' ? std::string(link, static_cast<std::size_t>(n)) : std::string();
    return true;
}

std::string JournalText(const Place& place, const std::string& folderName, const std::vector<fs::path>& old,
                        const std::vector<fs::path>& made)
{
    if (old.size() + made.size() > kJournalEntries) return {};
    std::string text = std::string(kJournalHead) + "\nfolder " + folderName + "\n" + PlaceLines(place);
    for (const fs::path& name : old) text += "old " + Escape(name.string()) + "\n";
    for (const fs::path& name : made) text += "new " + Escape(name.string()) + "\n";
    text += "seal " + Seal(text) + "\nend\n";
    return text.size() > kJournalBytes ? std::string() : text;
}

bool MakeExportFolder(const fs::path& parent, fs::path& folder, int& lock, std::string& error)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        const fs::path made = parent / ExportFolderName(RandomHex(kNonceDigits / 2));
        // Listed before it is made, so that the next start finds whatever
        // a kill leaves.
        RememberExportFolder(made);
        if (::mkdir(made.c_str(), 0700) != 0) {
            const int why = errno;
            ExportFolderGone(made);
            if (why == EEXIST) continue;
            error = Why(why);
            return false;
        }
        const int fd = ::open(made.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // The recovery of another export into this folder may take the new
        // folder for a left one before it is locked: it is gone, or it is
        // removed while this waits for the lock. Another name then.
        if (fd < 0 && errno == ENOENT) continue;
        if (fd < 0) {
            error = Why(errno);
            ::rmdir(made.c_str());
            ExportFolderGone(made);
            return false;
        }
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
            if (::rmdir(made.c_str()) == 0) ExportFolderGone(made);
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
    if (!folder.empty() && !keep && lock >= 0 && ClearExportFolder(lock) && ::rmdir(folder.c_str()) == 0)
        ExportFolderGone(folder);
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
    Place place;
    if (!PlaceOf(parent, place)) {
        why = parentPath.string() + ": " + Why(errno);
        return false;
    }
    const std::string record = JournalText(place, folder.filename().string(), old, made);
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
        if (back) back = MoveInto(aside, asidePath, parent, parentPath, old, true, more);
        if (!back) {
            // The sync that failed the step, failing again, is said once.
            if (more.empty()) more = "the step could not be undone";
            else if (why.find(more) != std::string::npos)
                more = "the step was undone, but that could not be synced either";
            why += "; " + more + " (the next export into the folder or the next start completes or undoes it)";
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
        const Move move = MoveFileAt(fresh.get(), made[i].string(), parent, true, error);
        if (move == Move::DONE) continue;
        why = (parentPath / made[i]).string() + " could not be put in place: " +
              (move == Move::FAILED ? Why(error)
                                    : (freshPath / made[i]).string() +
                                          (move == Move::CHANGED ? " changed while it was moved"
                                                                 : " is no longer the file the export made"));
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

namespace {

// RecoverExports in the folder `parent` at `folder`, which the caller has
// locked. A folder whose step a later recovery takes up again (its record
// whole) is added to `pending` as well when it stays.
int RecoverLocked(int parent, const fs::path& folder, std::vector<std::string>* problems,
                  std::vector<std::string>* pending)
{
    std::vector<std::string> names;
    ListFolder(parent, names);
    std::sort(names.begin(), names.end());
    int removed = 0;
    for (const std::string& name : names) {
        if (name.rfind(kExportFolderPrefix, 0) != 0) continue;
        const fs::path path = folder / name;
        const auto leave = [&](const char16_t* why) {
            shr::g_Logger.SendVA(shr::LOG_WARNING, u"'%s' is left alone: %s.", shr::GString::FromUtf8(path.string()),
                                 shr::GString(why));
        };
        if (!FolderNameShape(name)) {
            leave(u"this program did not make it");
            continue;
        }
        const Fd fd(OpenFolderAt(parent, name.c_str()));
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
        if (!OurFolderName(name)) {
            // Named as this program names its folders but not with its
            // secret: another installation's, or this one's before its
            // secret was lost or replaced. It is not taken; where it keeps
            // old files, the user is told where they are.
            leave(u"it is not sealed with this program's secret");
            if (problems && (!EmptyOrMissing(fd.get(), kReplaced) || EntryAt(fd.get(), kCommitMark) != Entry::NONE))
                problems->push_back(path.string() + ": it is not sealed with this program's secret (" +
                                    SecretFile().string() + "), so it is left alone; if an export of yours was cut " +
                                    "short there, " + WhereTheFilesAre(fd.get(), path));
            continue;
        }
        bool replayable = false;
        if (Recover(parent, folder, fd.get(), name, why, replayable)) {
            if (ClearExportFolder(fd.get()) && ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0) {
                ExportFolderGone(path);
                ++removed;
                continue;
            }
            why = "it could not be removed: " + Why(errno);
        }
        if (problems) problems->push_back(path.string() + ": " + why);
        if (pending && replayable) pending->push_back(path.string() + ": " + why);
    }
    return removed;
}

}  // namespace

namespace detail {

int RecoverExports(const TargetFolder& target, std::vector<std::string>& pending)
{
    return RecoverLocked(target.Descriptor(), target.Path(), nullptr, &pending);
}

}  // namespace detail

int RecoverExports(const fs::path& folder, std::vector<std::string>* problems)
{
    const Fd parent(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() < 0) return 0;
    // An export that commits into the folder now is left to end; its
    // folder, and any other left here, are taken at the next recovery (the
    // next commit there takes them first).
    if (::flock(parent.get(), LOCK_EX | LOCK_NB) != 0) return 0;
    return RecoverLocked(parent.get(), folder, problems, nullptr);
}

std::string TakeExportSecretProblem()
{
    const std::lock_guard<std::mutex> hold(g_secretMutex);
    std::string problem;
    problem.swap(g_secretProblem);
    return problem;
}

std::vector<fs::path> RecentExportFolders()
{
    std::vector<fs::path> folders;
    for (const fs::path& entry : ListEntries()) {
        const fs::path folder = ExportFolderEntry(entry) ? entry.parent_path() : entry;
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
    }
    return folders;
}

void RememberExportFolder(const fs::path& folder)
{
    const fs::path entry = ListPath(folder);
    if (entry.empty() || RecentListFile().empty()) return;
    const ListLock hold;
    std::vector<fs::path> entries = ListEntries();
    if (!entries.empty() && entries.front() == entry) return;
    entries.insert(entries.begin(), entry);
    WriteList(entries);
}

int RecoverRecentExports(std::vector<std::string>* problems)
{
    int removed = 0;
    std::vector<fs::path> done;
    for (const fs::path& entry : ListEntries()) {
        const bool own = ExportFolderEntry(entry);
        const fs::path folder = own ? entry.parent_path() : entry;
        struct stat st {};
        if (own && ::stat(folder.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
            // Renamed or moved (the folder or one above it) since an export
            // into it was cut short: the step waits there for the next
            // export into it, and the user is told where its files are.
            if (problems)
                problems->push_back(entry.string() + ": " + folder.string() +
                                    " is no longer there; if it was renamed or moved, the export cut short there "
                                    "keeps the old files in " +
                                    (entry.filename() / kReplaced).string() + " in it and the new ones in " +
                                    (entry.filename() / kMade).string() +
                                    ", and the next export into it completes or undoes that export");
            ExportFolderGone(entry);
            continue;
        }
        if (std::find(done.begin(), done.end(), folder) == done.end()) {
            removed += RecoverExports(folder, problems);
            done.push_back(folder);
        }
        // Killed before its folder was made, or after it went: nothing left.
        if (own && ::lstat(entry.c_str(), &st) != 0 && errno == ENOENT) ExportFolderGone(entry);
    }
    return removed;
}

}  // namespace vtio
