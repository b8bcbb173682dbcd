// The step that puts an export's files in place, and the recovery of the
// steps that a kill or crash cut short (see vtexchange/ExportCommit.h).
#include <vtexchange/ExportCommit.h>

#include "ExportFolder.h"

#include <winapi/Files.h>

#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace vtio {

namespace {

constexpr const char* kJournal = "journal";
constexpr const char* kCommitMark = "commit";
constexpr const char* kReplaced = ".replaced";
constexpr const char* kMade = "new";
constexpr const char* kJournalHead = "plotix export 1";
// How many folders the list of recent exports keeps.
constexpr std::size_t kRecentFolders = 20;

bool Exists(const fs::path& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// What a rename or removal is, as the system's word for its failure.
std::string Why(int error) { return std::strerror(error); }

// Syncs what the folder lists to the disk (some file systems cannot: the
// step stands either way).
void SyncFolder(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Writes the text as a new file and syncs it; the system's error, or 0.
int WriteNewFile(const fs::path& path, const std::string& text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    std::size_t done = 0;
    int error = 0;
    while (done < text.size() && !error) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) error = n < 0 ? errno : EIO;
        else done += static_cast<std::size_t>(n);
    }
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error && errno != EINTR) error = errno;
    if (error) ::unlink(path.c_str());
    return error;
}

// Syncs the file's bytes to the disk; the system's error, or 0.
int SyncFile(const fs::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    int error = ::fsync(fd) != 0 ? errno : 0;
    // A file system that cannot sync a file keeps it all the same.
    if (error == EINVAL || error == EROFS) error = 0;
    if (::close(fd) != 0 && !error && errno != EINTR) error = errno;
    return error;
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
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

struct Journal {
    std::vector<fs::path> old, made;
};

// Reads the record of a folder; false when there is none, or when it is not
// whole (then nothing had moved yet).
bool ReadJournal(const fs::path& folder, Journal& journal)
{
    std::ifstream in(folder / kJournal, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line) || line != kJournalHead) return false;
    while (std::getline(in, line)) {
        if (line == "end") return true;
        const std::string name = Unescape(line.substr(std::min<std::size_t>(line.size(), 4)));
        if (!PlainName(name)) return false;
        if (line.rfind("old ", 0) == 0) journal.old.emplace_back(name);
        else if (line.rfind("new ", 0) == 0) journal.made.emplace_back(name);
        else return false;
    }
    return false;
}

// Puts the old files that went into ".replaced" back; false, with the
// reason, when one cannot go back.
bool PutBack(const fs::path& folder, const fs::path& parent, const std::vector<fs::path>& old, std::string& why)
{
    bool ok = true;
    for (const fs::path& name : old) {
        const fs::path kept = folder / kReplaced / name;
        if (!Exists(kept)) continue;
        if (Exists(parent / name)) {
            if (why.empty()) why = (parent / name).string() + " is in the way of the old file kept in " + kept.string();
            ok = false;
            continue;
        }
        if (::rename(kept.c_str(), (parent / name).c_str()) != 0) {
            if (why.empty()) why = kept.string() + " could not be put back: " + Why(errno);
            ok = false;
        }
    }
    SyncFolder(parent);
    return ok;
}

// Moves the new files that are still in the folder beside the target;
// false, with the reason, when one cannot go.
bool PutInPlace(const fs::path& folder, const fs::path& parent, const std::vector<fs::path>& made, std::string& why)
{
    bool ok = true;
    for (const fs::path& name : made) {
        if (!Exists(folder / kMade / name)) continue;
        if (::rename((folder / kMade / name).c_str(), (parent / name).c_str()) != 0) {
            if (why.empty()) why = (parent / name).string() + " could not be put in place: " + Why(errno);
            ok = false;
        }
    }
    SyncFolder(parent);
    return ok;
}

// Finishes or undoes the step that the folder records.
bool Recover(const fs::path& folder, const fs::path& parent, std::string& why)
{
    Journal journal;
    if (!ReadJournal(folder, journal)) return true;  // nothing had moved
    if (Exists(folder / kCommitMark)) return PutInPlace(folder, parent, journal.made, why);
    return PutBack(folder, parent, journal.old, why);
}

// The list of recent export folders.
fs::path RecentListFile()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data.isEmpty()) return {};
    return fs::path(data.toStdString()) / "plotix" / "export-folders";
}

}  // namespace

namespace detail {

bool MakeExportFolder(const fs::path& parent, fs::path& folder, int& lock, std::string& error)
{
    std::random_device seed;
    std::mt19937_64 rng(seed());
    for (int attempt = 0; attempt < 16; ++attempt) {
        char name[48];
        std::snprintf(name, sizeof name, "%s%016llx", kExportFolderPrefix, static_cast<unsigned long long>(rng()));
        const fs::path made = parent / name;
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
        if (::mkdir((made / kMade).c_str(), 0700) != 0) {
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
    if (!folder.empty() && !keep) {
        // The record goes first: a folder without one holds nothing that
        // a recovery would put back.
        ::unlink((folder / kJournal).c_str());
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    if (lock >= 0) ::close(lock);
    lock = -1;
}

bool CommitExport(const fs::path& folder, const fs::path& parent, const std::vector<fs::path>& made,
                  const std::vector<fs::path>& stale, std::string& why, bool& keep)
{
    keep = false;
    std::vector<fs::path> old;
    for (const fs::path& name : made) {
        struct stat st {};
        if (::lstat((parent / name).c_str(), &st) != 0) continue;
        // A folder of the name is not a file of the set: it stays.
        if (S_ISDIR(st.st_mode)) {
            why = (parent / name).string() + ": " + Why(EISDIR);
            return false;
        }
        old.push_back(name);
    }
    for (const fs::path& name : stale)
        if (std::find(old.begin(), old.end(), name) == old.end()) old.push_back(name);

    // The new files are on the disk before anything old goes.
    const fs::path fresh = MadeFolder(folder);
    for (const fs::path& name : made)
        if (const int error = SyncFile(fresh / name)) {
            why = name.string() + ": " + Why(error);
            return false;
        }
    std::string record = std::string(kJournalHead) + "\n";
    for (const fs::path& name : old) record += "old " + Escape(name.string()) + "\n";
    for (const fs::path& name : made) record += "new " + Escape(name.string()) + "\n";
    record += "end\n";
    if (const int error = WriteNewFile(folder / kJournal, record)) {
        why = "the record of the export could not be written: " + Why(error);
        return false;
    }
    SyncFolder(folder);

    // The old files go aside.
    const fs::path aside = folder / kReplaced;
    if (!old.empty() && ::mkdir(aside.c_str(), 0700) != 0) {
        why = "the folder for the old files could not be made: " + Why(errno);
        return false;
    }
    for (const fs::path& name : old) {
        if (::rename((parent / name).c_str(), (aside / name).c_str()) == 0 || errno == ENOENT) continue;
        why = (parent / name).string() + " could not be replaced: " + Why(errno);
        std::string back;
        if (!PutBack(folder, parent, old, back)) {
            why += "; " + back + " (the next export into the folder or the next start puts the old files back)";
            keep = true;
        }
        return false;
    }
    if (!old.empty()) SyncFolder(aside);
    SyncFolder(parent);

    // From here the new set wins.
    if (const int error = WriteNewFile(folder / kCommitMark, std::string())) {
        why = "the record of the export could not be written: " + Why(error);
        std::string back;
        if (!PutBack(folder, parent, old, back)) {
            why += "; " + back + " (the next export into the folder or the next start puts the old files back)";
            keep = true;
        }
        return false;
    }
    SyncFolder(folder);

    for (std::size_t i = 0; i < made.size(); ++i) {
        if (::rename((fresh / made[i]).c_str(), (parent / made[i]).c_str()) == 0) continue;
        why = (parent / made[i]).string() + " could not be put in place: " + Why(errno);
        // Undone while the program runs: the new files back into the
        // folder, the mark away, the old files back. Cut short, it is
        // finished by the next recovery instead, from whichever side the
        // mark says.
        bool back = true;
        for (std::size_t j = 0; j < i && back; ++j)
            back = ::rename((parent / made[j]).c_str(), (fresh / made[j]).c_str()) == 0;
        std::string more;
        if (back) {
            SyncFolder(fresh);
            back = ::unlink((folder / kCommitMark).c_str()) == 0;
            if (back) {
                SyncFolder(folder);
                back = PutBack(folder, parent, old, more);
            }
        }
        if (!back) {
            why += "; " + (more.empty() ? std::string("the step could not be undone") : more) +
                   " (the next export into the folder or the next start completes or undoes it)";
            keep = true;
        }
        return false;
    }
    SyncFolder(parent);
    return true;
}

}  // namespace detail

int RecoverExports(const fs::path& folder, std::vector<std::string>* problems)
{
    int removed = 0;
    std::error_code ec;
    std::vector<fs::path> left;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(kExportFolderPrefix, 0) == 0) left.push_back(e.path());
    }
    for (const fs::path& path : left) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        // A running export holds its folder.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        std::string why;
        int lock = fd;
        if (Recover(path, folder, why)) {
            detail::DropExportFolder(path, lock);
            ++removed;
        } else {
            detail::DropExportFolder(path, lock, true);
            if (problems) problems->push_back(path.string() + ": " + why);
        }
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
