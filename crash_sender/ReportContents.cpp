/*
 * Builds the comments text of a report and writes it to a private file, and keeps the registry
 * record by which a later run recognises the same crash. It also names, tracks and deletes the
 * run's temporary files. TemporaryPath enters a path in the table g_tracked before the file is
 * made, the handler installed by TemporaryFileGuard unlinks what the table holds when a signal
 * ends the run, and DeleteTemporaryFile takes the entry out again. WriteCommentsFile ties the
 * parts together: it builds the text, converts it to 8 bits, writes it and adds the file to the
 * report files.
 */
#include "ReportContents.h"

#include <plotix_err/MinidumpFormat.h>
#include <winapi/Registry.h>

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace vtcrash {

const char16_t kLastReportKey[] = u"Software\\Vantrel Software\\Error Report";
const char16_t kTestWord[] = u"testcrash";

namespace {

// 48 hours of 3,600 seconds each.
constexpr std::int64_t kRepeatSeconds = 172800;
// Counted in bytes, as the registry call wants it: 260 bytes are 130 UTF-16 units.
constexpr DWORD kModuleBufferBytes = 260;
const QString kSeparator = QString(56, u'-') + u'\n';

// The temporary files of the run, kept where a signal handler can reach
// them: a slot's path is complete before the slot is marked used.
constexpr int kTrackedFiles = 8;
constexpr std::size_t kTrackedPathBytes = 4096;
// The path lies in a fixed array because a signal handler must not allocate memory or touch a
// QByteArray that the interrupted code may be changing.
struct TrackedFile {
    volatile std::sig_atomic_t used;
    char path[kTrackedPathBytes];
};
// Static storage starts zeroed, so each slot begins as unused.
TrackedFile g_tracked[kTrackedFiles];

// The order matters: m_previous[i] of TemporaryFileGuard holds the earlier action of
// kEndingSignals[i]. A further signal here needs a larger m_previous, which the static_assert in
// the constructor enforces.
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// Puts a path into the first free slot. A path that does not fit with its terminating zero, or one
// that comes when all eight slots are used, is left out without notice; the file is then still
// deleted by DeleteTemporaryFile, but not on a signal.
void Track(const QByteArray& local)
{
    if (static_cast<std::size_t>(local.size()) >= kTrackedPathBytes) return;
    for (TrackedFile& slot : g_tracked) {
        if (slot.used) continue;
        std::memcpy(slot.path, local.constData(), static_cast<std::size_t>(local.size()) + 1);
        // Keeps the compiler from moving the flag ahead of the copy; otherwise a signal arriving
        // in between could make the handler unlink half a path.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        slot.used = 1;
        return;
    }
}

// Clears the flag and leaves the path bytes, so the slot can be used again. A path that was not
// tracked changes nothing.
void Untrack(const QByteArray& local)
{
    for (TrackedFile& slot : g_tracked)
        if (slot.used && std::strcmp(slot.path, local.constData()) == 0) slot.used = 0;
}

// Deletes the run's temporary files, then lets the signal end the process
// as it would have without the sender's handler. Async-signal-safe.
extern "C" void DeleteTrackedFilesAndEnd(int signal)
{
    for (TrackedFile& slot : g_tracked)
        if (slot.used) ::unlink(slot.path);
    // The default action has to be back before the raise, or the raised signal would enter this
    // handler again. The process then ends by the signal itself, which is what its parent sees in
    // the exit status.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    ::sigaction(signal, &standard, nullptr);
    ::raise(signal);  // delivered when the handler returns
}

// Gives 0 for a value that is missing or not exactly eight bytes long. For the time stamp, 0 means
// 1970, so an incomplete record does not count as recent.
std::uint64_t ReadQword(HKEY key, const char16_t* name)
{
    std::uint64_t value = 0;
    DWORD type = 0;
    DWORD size = sizeof value;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != 0 || size != sizeof value)
        return 0;
    return value;
}

// Moves `p` past the digits it reads, so that the caller goes on at the character behind them.
// Without a digit the result is 0 and `p` stays where it is.
std::uint32_t LeadingNumber(const char*& p)
{
    std::uint32_t value = 0;
    while (*p >= '0' && *p <= '9') value = value * 10 + static_cast<std::uint32_t>(*p++ - '0');
    return value;
}

}  // namespace

std::string WideToEscapedAscii(const QString& text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (const QChar ch : text) {
        const char16_t unit = ch.unicode();
        if (unit <= 126) {
            out += static_cast<char>(unit & 0x7F);
        } else {
            // Six characters and the terminating zero take seven of the eight bytes.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(unit));
            out += escaped;
        }
    }
    return out;
}

bool TemporaryFolder(QString& folder)
{
    const QByteArray fromEnvironment = qgetenv("TMPDIR");
    folder = fromEnvironment.isEmpty() ? QStringLiteral("/tmp") : QString::fromLocal8Bit(fromEnvironment);
    if (!QFileInfo(folder).isDir()) return false;
    if (!folder.endsWith(u'/')) folder += u'/';
    return true;
}

// The tick count comes from the state, and prefix and suffix keep the files of one run apart. Any
// new prefix or suffix must also go into the pattern of RemoveStaleTemporaryFiles, or files left
// by a killed run will stay.
QString TemporaryPath(const SenderState& state, const char* prefix, const char* suffix)
{
    QString folder;
    if (!TemporaryFolder(folder)) return QString();
    const QString path =
        folder + QString::fromLatin1(prefix) + QString::number(state.tickCount()) + QString::fromLatin1(suffix);
    // Only a file that the run is about to make is deleted on a signal.
    const QByteArray local = path.toLocal8Bit();
    struct stat info {};
    // lstat looks at a link itself, so even a link that leads nowhere counts as existing and is
    // not tracked. Any error other than ENOENT also leaves the path untracked.
    if (::lstat(local.constData(), &info) != 0 && errno == ENOENT) Track(local);
    return path;
}

void RemoveStaleTemporaryFiles()
{
    QString folder;
    if (!TemporaryFolder(folder)) return;
    // Anchored at both ends, so "image12.jpg" matches while "myimage12.jpg" and "image12.jpg.bak"
    // do not.
    static const QRegularExpression kOwnName(QStringLiteral("^(~vtcrash[0-9]{1,10}\\.zip|UserComments[0-9]{1,10}\\.txt|"
                                                            "image[0-9]{1,10}\\.jpg)$"));
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!kOwnName.match(name).hasMatch()) continue;
        const QByteArray local = (folder + name).toLocal8Bit();
        struct stat info {};
        // Mode 0600, with which the sender creates its files, passes the last test; 0644 leaves
        // 044 after the mask, and the file is kept as somebody else's. Links and folders fail
        // S_ISREG.
        if (::lstat(local.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
            (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
            continue;
        ::unlink(local.constData());
    }
}

TemporaryFileGuard::TemporaryFileGuard()
{
    struct sigaction action {};
    action.sa_handler = &DeleteTrackedFilesAndEnd;
    sigemptyset(&action.sa_mask);
    // Blocks all four signals while the handler runs, so a second one cannot interrupt the
    // deletion.
    for (int signal : kEndingSignals) sigaddset(&action.sa_mask, signal);
    static_assert(sizeof m_previous / sizeof m_previous[0] == sizeof kEndingSignals / sizeof kEndingSignals[0]);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        // A signal that the sender was started to ignore stays ignored.
        ::sigaction(kEndingSignals[i], nullptr, &m_previous[i]);
        if (m_previous[i].sa_handler != SIG_IGN) ::sigaction(kEndingSignals[i], &action, nullptr);
    }
}

TemporaryFileGuard::~TemporaryFileGuard()
{
    // Puts back the saved actions, including SIG_IGN for a signal that the constructor left alone.
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) ::sigaction(kEndingSignals[i], &m_previous[i], nullptr);
}

// Exactly 172,800 seconds still count as recent, 172,801 do not. Without the registry key there
// was no earlier report, and the answer is false.
bool IsRecentRepeat(const CrashLocation& location, std::int64_t now)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kLastReportKey, 0, KEY_READ, &key) != 0) return false;
    const std::uint64_t offset = ReadQword(key, u"Offset");
    const auto stamp = static_cast<std::int64_t>(ReadQword(key, u"Timestamp"));
    char16_t buffer[kModuleBufferBytes / 2] = {};
    // Goes in as the buffer's capacity and comes back as the length of the data, both in bytes;
    // hence the division by 2 for the number of characters.
    DWORD size = kModuleBufferBytes;
    DWORD type = 0;
    QString module;
    if (RegQueryValueExW(key, u"Module", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) == 0 && type == REG_SZ)
        module = QString::fromUtf16(buffer, static_cast<int>(size / 2));
    RegCloseKey(key);
    // StoreLastReport writes the name without a terminating zero. If the stored value has one all
    // the same, the name is cut there, since the comparison would otherwise fail on the extra
    // character.
    const int end = module.indexOf(u'\0');
    if (end >= 0) module.truncate(end);
    return now - stamp <= kRepeatSeconds && offset == location.offset &&
           module.compare(QString::fromLatin1(location.module.c_str()), Qt::CaseInsensitive) == 0;
}

void StoreLastReport(const CrashLocation& location, std::int64_t now)
{
    if (location.module.empty() && location.offset == 0) return;
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kLastReportKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &key, &disposition) != 0)
        return;
    // Both numbers are copied into 64-bit variables because ReadQword accepts nothing but eight
    // bytes.
    const std::uint64_t offset = location.offset;
    const auto stamp = static_cast<std::uint64_t>(now);
    const QString module = QString::fromLatin1(location.module.c_str());
    RegSetValueExW(key, u"Offset", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&offset), sizeof offset);
    // Without a terminating zero, as the record has always been written.
    RegSetValueExW(key, u"Module", 0, REG_SZ, reinterpret_cast<const BYTE*>(module.utf16()),
                   static_cast<DWORD>(module.size() * 2));
    RegSetValueExW(key, u"Timestamp", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&stamp), sizeof stamp);
    RegCloseKey(key);
}

// Reads three numbers from the start of the kernel release: "5.15.0-91-generic" gives 5, 15 and 0.
// A part that is missing becomes 0, so "6.1-rc3" gives 6.1.0.
QString DescribeSystem()
{
    utsname names{};
    if (uname(&names) != 0) return QStringLiteral("Unknown");
    const char* p = names.release;
    const std::uint32_t major = LeadingNumber(p);
    if (*p == '.') ++p;
    const std::uint32_t minor = LeadingNumber(p);
    if (*p == '.') ++p;
    const std::uint32_t build = LeadingNumber(p);
    return QStringLiteral("Version %1.%2.%3, Platform %4")
        .arg(major)
        .arg(minor)
        .arg(build)
        .arg(plotix_err::minidump::kPlatformLinux);
}

// Has a side effect besides the text: the test word as e-mail address replaces PRODUCT in the
// state. The file list shows the report files as they stand at the call, so the comments file,
// added afterwards, does not list itself.
QString CommentsText(SenderState& state, const QString& comments, const QString& email)
{
    QString text = comments;
    if (!email.isEmpty())
        text += QStringLiteral("\n\n") + kSeparator + QStringLiteral("User's Email Address:  ") + email + u'\n' + kSeparator;
    const QString testWord = QString::fromUtf16(kTestWord);
    if (email.compare(testWord, Qt::CaseInsensitive) == 0) state.SetText(QStringLiteral("PRODUCT"), testWord);
    const QString system = DescribeSystem();
    if (!system.isEmpty()) text += QStringLiteral("\n\n") + kSeparator + QStringLiteral("OS:  ") + system + u'\n' + kSeparator;
    if (!state.reportFiles.empty()) {
        text += QStringLiteral("\n\n") + kSeparator + QStringLiteral("The application requested these files be transmitted:\n\n");
        for (std::size_t i = 0; i < state.reportFiles.size(); ++i) {
            const ReportFile& file = state.reportFiles[i];
            // Numbering starts at 0. Path and remark go in through one arg call, so a "%3" inside
            // a path is not taken for a placeholder.
            text += QStringLiteral("%1.  \"%2\" %3\n")
                        .arg(i)
                        .arg(file.path, file.excluded ? QStringLiteral("(FILE EXCLUDED BY USER)") : QString());
        }
        text += kSeparator;
    }
    return text;
}

// O_EXCL makes the call fail when anything already has that name, and that file is left untouched:
// the unlink below is reached only for a file created here.
bool WritePrivateFile(const QString& path, const char* data, std::size_t size)
{
    const QByteArray local = path.toLocal8Bit();
    const int fd = ::open(local.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < size) {
        // write may take fewer bytes than asked, so the loop goes on from `done`. An interrupted
        // call is repeated; a result of 0 counts as failure, which keeps the loop from running
        // forever.
        const ssize_t written = ::write(fd, data + done, size - done);
        if (written < 0 && errno == EINTR) continue;
        ok = written > 0;
        if (ok) done += static_cast<std::size_t>(written);
    }
    if (::close(fd) != 0) ok = false;
    if (!ok) ::unlink(local.constData());
    return ok;
}

void DeleteTemporaryFile(const QString& path)
{
    if (path.isEmpty()) return;
    const QByteArray local = path.toLocal8Bit();
    Untrack(local);
    struct stat info {};
    if (::lstat(local.constData(), &info) != 0) return;
    // Adds the owner's write bit and keeps the others, 0400 becoming 0600. chmod would follow a
    // link, so it is limited to regular files.
    if (S_ISREG(info.st_mode) && !(info.st_mode & S_IWUSR)) ::chmod(local.constData(), (info.st_mode & 07777) | S_IWUSR);
    ::unlink(local.constData());
}

bool WriteCommentsFile(SenderState& state, const QString& comments, const QString& email, QString& writeError)
{
    writeError.clear();
    if (!state.commentsPath.isEmpty()) return true;
    const QString text = CommentsText(state, comments, email);
    if (text.isEmpty()) return true;
    const QString path = TemporaryPath(state, "UserComments", ".txt");
    if (path.isEmpty()) {
        state.errorText += QStringLiteral("Failed getting system temporary directory.");
        return false;
    }
    // Set before the write, because a non-empty path marks the comments as dealt with. After a
    // failed write the path stays set while `commentsWritten` stays false, so the user is not
    // asked again and the report goes without the file.
    state.commentsPath = path;
    const std::string bytes = WideToEscapedAscii(text);
    if (!WritePrivateFile(path, bytes.data(), bytes.size())) {
        writeError = QStringLiteral("Failed writing file '") + path +
                     QStringLiteral("'; your comments are not part of the error report.\n");
        return true;
    }
    state.commentsWritten = true;
    state.reportFiles.push_back(ReportFile{path, false});
    return true;
}

}  // namespace vtcrash
