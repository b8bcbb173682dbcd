/*
 * Builds the report archive for ZipFiles, which drives one ZipWriter through Create, one AddFile
 * per input and then Finish or Discard. AddFile checks an input, begins its entry and hands the
 * bytes to Pack, which moves them through a reused buffer into minizip. The steps share the
 * archive handle, the open input and a growing text of error details, and they pass results on as
 * the kZip codes. An input is refused with kZipCannotOpen before its entry is begun, so ZipFiles
 * can skip it and go on with the same archive.
 */
#include "ZipWriter.h"

#include "ReportContents.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vtcrash {

namespace {

constexpr std::size_t kBlock = 1 << 20;  // bytes read and deflated at a time
constexpr std::size_t kStoreBlock = 4096;
constexpr int kLevel = 5;
constexpr int kMemLevel = 8;
constexpr int kMaxNameCharacters = 259;

// An entry's sizes are 32-bit: the input and its worst-case deflate output
// must stay below 0xFFFFFFFF.
bool FitsInArchive(std::uint64_t length)
{
    // The first test must come first: it guarantees that the cast loses nothing where uLong has 32
    // bits. The second leaves room for data that deflate makes slightly larger.
    return length < 0xFFFFFFFFull && compressBound(static_cast<uLong>(length)) < 0xFFFFFFFFull;
}

QString Reason(int error)
{
    // Error 0 means that no system error is known, and the whole reason clause is then left out of
    // the detail block.
    if (error == 0) return QString();
    const char* text = std::strerror(error);
    QString reason = text ? QString::fromLocal8Bit(text) : QString();
    while (reason.endsWith(u'\n') || reason.endsWith(u'\r')) reason.chop(1);
    if (reason.isEmpty()) reason = QStringLiteral("error %1").arg(static_cast<unsigned long>(error));
    return QStringLiteral(", reason: ") + reason;
}

QString DetailBlock(const QString& message, const QString& path, int error)
{
    return QStringLiteral("\n---\nError Detail:  ") + message + QStringLiteral(", file \"") + path + u'"' +
           Reason(error) + QStringLiteral("\n---\n");
}

// Owns the archive handle and the input descriptor. A negative m_input and a null m_zip mean
// "nothing open", and the code that closes either one resets it, so the destructor does not close
// it a second time.
class ZipWriter {
public:
    ZipWriter(const QString& archive, ZipProgress progress, void* user)
        : m_archive(archive), m_progress(progress), m_user(user)
    {
    }
    ~ZipWriter()
    {
        if (m_input >= 0) ::close(m_input);
        if (m_zip) zipClose(m_zip, nullptr);
    }

    int Create()
    {
        const QByteArray path = m_archive.toLocal8Bit();
        ::unlink(path.constData());
        // The unlink of a file that was not there leaves ENOENT behind, which must not turn up as
        // the reason for a later failure.
        errno = 0;
        // Made here so that it is the owner's alone; minizip then writes into it.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
        // APPEND_STATUS_CREATE truncates the empty file just made but keeps its inode, and with it
        // the 0600 mode.
        m_zip = fd >= 0 ? zipOpen64(path.constData(), APPEND_STATUS_CREATE) : nullptr;
        if (!m_zip) {
            m_details += DetailBlock(QStringLiteral("failed creating file (fopen_s system call failed)"), m_archive, errno);
            return kZipCannotOpen;
        }
        return kZipOk;
    }

    int AddFile(const QString& path, bool compress)
    {
        if (path.isEmpty()) {
            m_details += QStringLiteral(
                "\n---\nError Detail:  Can't open file for reading because the application requested a nullptr or empty "
                "filename.\n---\n");
            return kZipCannotOpen;
        }
        const QByteArray local = path.toLocal8Bit();
        struct stat info {};
        errno = 0;
        // info starts zeroed, so when stat itself fails S_ISDIR is false and errno is reported. A
        // directory passes stat without an error and is given EISDIR instead.
        if (::stat(local.constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
            m_details += DetailBlock(QStringLiteral("requested file doesn't exist (_wstat64 system call failed)"), path,
                                     S_ISDIR(info.st_mode) ? EISDIR : errno);
            return kZipCannotOpen;
        }
        const std::uint64_t length = info.st_size < 0 ? 0 : static_cast<std::uint64_t>(info.st_size);
        if (!FitsInArchive(length)) {
            m_details += DetailBlock(QStringLiteral("file too large for the archive (4 GiB or more)"), path, 0);
            return kZipCannotOpen;
        }
        errno = 0;
        m_input = ::open(local.constData(), O_RDONLY | O_CLOEXEC);
        if (m_input < 0) {
            m_details += DetailBlock(QStringLiteral("failed opening file (fopen_s system call failed)"), path, errno);
            return kZipCannotOpen;
        }
        // A cancel here leaves the input open; ZipFiles then calls Discard, which closes it.
        if (m_progress && !m_progress(m_user, path, static_cast<std::int64_t>(length), 0)) return kZipCancelled;

        zip_fileinfo fileInfo{};
        std::tm when{};
        const std::time_t modified = info.st_mtim.tv_sec;
        // tm_year counts from 1900, so 80 is 1980, the first year that a DOS date can hold.
        if (localtime_r(&modified, &when) && when.tm_year >= 80) {
            fileInfo.tmz_date.tm_sec = static_cast<uInt>(when.tm_sec);
            fileInfo.tmz_date.tm_min = static_cast<uInt>(when.tm_min);
            fileInfo.tmz_date.tm_hour = static_cast<uInt>(when.tm_hour);
            fileInfo.tmz_date.tm_mday = static_cast<uInt>(when.tm_mday);
            fileInfo.tmz_date.tm_mon = static_cast<uInt>(when.tm_mon);
            fileInfo.tmz_date.tm_year = static_cast<uInt>(when.tm_year + 1900);
        } else {
            // minizip uses a nonzero dosDate in place of tmz_date. The date belongs in the high
            // half: 1 January 1980 is 0 * 512 + 1 * 32 + 1 = 33, with time 0 below it.
            fileInfo.dosDate = (static_cast<uLong>(DosDate(1980, 1, 1)) << 16);
        }
        const std::string name = ZipEntryName(path);
        errno = 0;
        // Negative window bits ask zlib for raw deflate without its own header. Method 0 stores
        // the bytes as they are. The last 0 turns ZIP64 off, which relies on the FitsInArchive
        // check above.
        const int opened = zipOpenNewFileInZip4_64(m_zip, name.c_str(), &fileInfo, nullptr, 0, nullptr, 0, nullptr,
                                                   compress ? Z_DEFLATED : 0, compress ? kLevel : 0, 0, -MAX_WBITS,
                                                   kMemLevel, Z_DEFAULT_STRATEGY, nullptr, 0, 0, 0, 0);
        if (opened != ZIP_OK) {
            m_details += DetailBlock(QStringLiteral("failed writing file (fwrite system call failed)"), m_archive, errno);
            return kZipIoError;
        }
        const int packed = Pack(path, length, compress);
        if (packed != kZipOk) {
            m_details += DetailBlock(compress ? QStringLiteral("ZIP library reported error deflating file")
                                              : QStringLiteral("ZIP library reported error while storing uncompressed file"),
                                     path, m_packError);
            return packed;
        }
        errno = 0;
        if (zipCloseFileInZip(m_zip) != ZIP_OK) {
            m_details += DetailBlock(QStringLiteral("failed writing file (fwrite system call failed)"), m_archive, errno);
            return kZipIoError;
        }
        ::close(m_input);
        m_input = -1;
        return kZipOk;
    }

    int Finish()
    {
        errno = 0;
        const int closed = zipClose(m_zip, nullptr);
        // Cleared before the result is looked at, because zipClose frees the handle even when it
        // fails, and Discard would otherwise close it again.
        m_zip = nullptr;
        if (closed != ZIP_OK) {
            m_details += DetailBlock(QStringLiteral("failed writing file (fwrite system call failed)"), m_archive, errno);
            return kZipIoError;
        }
        return kZipOk;
    }

    // Closes and deletes a partial archive.
    void Discard()
    {
        if (m_input >= 0) ::close(m_input);
        m_input = -1;
        if (m_zip) zipClose(m_zip, nullptr);
        m_zip = nullptr;
        ::unlink(m_archive.toLocal8Bit().constData());
    }

    const QString& Details() const { return m_details; }

private:
    // Copies exactly `length` bytes of the open input into the open entry.
    // An input that ends early (it changed while read) is a read failure.
    int Pack(const QString& path, std::uint64_t length, bool compress)
    {
        m_packError = 0;
        // compress is the same for all inputs of a call, so the buffer is allocated for the first
        // input that gets here and reused for the rest.
        const std::size_t blockSize = compress ? kBlock : kStoreBlock;
        try {
            if (m_buffer.size() < blockSize) m_buffer.resize(blockSize);
        } catch (const std::bad_alloc&) {
            return kZipNoMemory;
        }
        std::uint64_t done = 0;
        while (done < length) {
            // Capped by what is left of the size taken from stat, so a file that grows meanwhile
            // adds nothing. An empty file skips the loop and gives an empty entry.
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(blockSize, length - done));
            const ssize_t got = ::read(m_input, m_buffer.data(), want);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                // At an early end of the file read sets no errno, so 0 is kept and the detail
                // block carries no reason.
                m_packError = got < 0 ? errno : 0;
                return kZipIoError;
            }
            errno = 0;
            const int written = zipWriteInFileInZip(m_zip, m_buffer.data(), static_cast<unsigned>(got));
            if (written != ZIP_OK) {
                m_packError = errno;
                return written == ZIP_ERRNO ? kZipIoError : kZipDeflateError;
            }
            done += static_cast<std::uint64_t>(got);
            if (m_progress && !m_progress(m_user, compress ? path : QStringLiteral("Storing"),
                                          static_cast<std::int64_t>(length), static_cast<std::int64_t>(done)))
                return kZipCancelled;
        }
        return kZipOk;
    }

    QString m_archive;
    ZipProgress m_progress;
    void* m_user;
    zipFile m_zip = nullptr;
    int m_input = -1;
    int m_packError = 0;
    std::vector<char> m_buffer;
    QString m_details;
};

}  // namespace

std::uint16_t DosDate(int year, int month, int day)
{
    // The year takes the bits from 9 up, the month bits 5 to 8 and the day the low 5. For 17 May
    // 2024 this is 44 * 512 + 5 * 32 + 17 = 22705. Years from 1980 to 2107 fit in the 16 bits.
    return static_cast<std::uint16_t>((year - 1980) * 512 + month * 32 + day);
}

std::uint16_t DosTime(int hour, int minute, int second)
{
    // Seconds are kept in steps of two, so 13:45:31 becomes 13 * 2048 + 45 * 32 + 15 = 28079 and
    // reads back as 13:45:30.
    return static_cast<std::uint16_t>(hour * 2048 + minute * 32 + second / 2);
}

std::string ZipEntryName(const QString& path)
{
    // Without a separator both searches give -1, so the name starts at index 0 and the whole path
    // is used.
    const int cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return WideToEscapedAscii(path.mid(cut + 1).left(kMaxNameCharacters));
}

int ZipFiles(const QString& archive, const std::vector<QString>& inputs, ZipProgress progress, void* user,
             bool compress, bool skipUnreadable, int& failedIndex, QString& details)
{
    failedIndex = -1;
    details.clear();
    if (archive.isEmpty() || inputs.empty()) return kZipBadArguments;

    ZipWriter writer(archive, progress, user);
    int result = writer.Create();
    for (std::size_t i = 0; result == kZipOk && i < inputs.size(); ++i) {
        const int added = writer.AddFile(inputs[i], compress);
        // The reason for the skip is already in the writer's details. If all inputs are skipped,
        // the archive is still finished, without entries, and the result is kZipOk.
        if (added == kZipCannotOpen && skipUnreadable) continue;
        if (added != kZipOk) {
            failedIndex = static_cast<int>(i);
            result = added;
        }
    }
    if (result == kZipOk) result = writer.Finish();
    // failedIndex stays -1 when Create or Finish failed, since no single input is to blame.
    if (result != kZipOk) writer.Discard();
    details = writer.Details();
    return result;
}

}  // namespace vtcrash
