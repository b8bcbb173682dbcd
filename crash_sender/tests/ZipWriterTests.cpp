// The report archive, checked by independent readers: `unzip -t` and
// Python's zipfile (tests/data/zip_entries.py).
#include "ZipWriter.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <utime.h>

#include <ctime>

using namespace vtcrash;
using vtcrash_test::ReadAll;
using vtcrash_test::WriteAll;

namespace {

// Packs small and large files with ZipFiles and compares what other programs read from the archive
// with the bytes the test still holds. PythonView turns the script's listing into a JSON object,
// which is empty when the output is not valid JSON. Progress is handed to ZipFiles as its callback
// and can stop the packing at a chosen input. Where a reader would hide the detail, the tests look
// at header bytes directly through Le16.
QJsonObject PythonView(const QString& archive)
{
    const QByteArray out = vtcrash_test::Run(vtcrash_test::Python(), {VTCRASH_TEST_DATA_DIR "/zip_entries.py", archive});
    return QJsonDocument::fromJson(out).object();
}

// Passes when unzip is not installed, so that such a machine relies on the Python listing alone.
bool UnzipTestPasses(const QString& archive)
{
    if (QStandardPaths::findExecutable("unzip").isEmpty()) return true;
    int code = -1;
    vtcrash_test::Run("unzip", {"-t", archive}, &code);
    return code == 0;
}

// Puts the low byte first, as ZIP stores its numbers: BD 74 gives 0x74BD. The casts to unsigned
// char keep a byte from 0x80 up from being extended with its sign. Both `at` and `at + 1` must lie
// inside the data.
std::uint16_t Le16(const QByteArray& data, int at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(data[at]) | static_cast<unsigned char>(data[at + 1]) << 8);
}

// The local time 2024-05-06 14:37:59 as file time.
std::time_t LocalStamp()
{
    std::tm when{};
    when.tm_year = 2024 - 1900;
    // Months count from 0, so 4 is May.
    when.tm_mon = 4;
    when.tm_mday = 6;
    when.tm_hour = 14;
    when.tm_min = 37;
    // An odd second, because ZIP times go in steps of two: 59 must come back as 58.
    when.tm_sec = 59;
    // Lets mktime find out whether summer time applies; a fixed 0 would shift the stamp by an hour
    // in zones where it does.
    when.tm_isdst = -1;
    return std::mktime(&when);
}

struct Progress {
    int calls = 0;
    // The default of -1 never equals inputsStarted, which counts up from 0, so nothing is
    // cancelled.
    int cancelAtInput = -1;  // cancel when this input (0-based) starts
    int inputsStarted = 0;
    static bool Callback(void* user, const QString&, std::int64_t, std::int64_t done)
    {
        auto* self = static_cast<Progress*>(user);
        ++self->calls;
        // A call with nothing done yet is taken as the start of an input. The comparison comes
        // before the count goes up, so with cancelAtInput = 2 inputs 0 and 1 start and the third
        // is refused.
        if (done == 0) {
            if (self->inputsStarted == self->cancelAtInput) return false;
            ++self->inputsStarted;
        }
        return true;
    }
};

class ZipWriterTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return m_folder.filePath(name); }
    QTemporaryDir m_folder;
};

}  // namespace

TEST_F(ZipWriterTest, ArchivePassesIndependentReaders)
{
    // The literal is split before "e_" because a hex escape would otherwise take the "e" as one
    // more digit.
    const QString named = Path(QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e_\xC3\xA4\xC3\xB6\xC3\xBC.txt"));
    QByteArray text;
    for (int i = 0; i < 2000; ++i) text += "line " + QByteArray::number(i) + " of the log\n";
    WriteAll(named, text);
    const std::time_t stamp = LocalStamp();
    utimbuf times{stamp, stamp};
    // The stamp is set after the file is written, since writing would replace it with the current
    // time.
    ASSERT_EQ(utime(named.toLocal8Bit().constData(), &times), 0);
    WriteAll(Path("empty.log"), QByteArray());
    QByteArray random(20 * 1024 * 1024, '\0');
    QRandomGenerator generator(52);
    generator.fillRange(reinterpret_cast<quint32*>(random.data()), random.size() / 4);
    WriteAll(Path("random.bin"), random);

    const QString archive = Path("report.zip");
    // Neither a position in this list nor -1, so the check below proves that the call set it.
    int failed = 7;
    QString details;
    Progress progress;
    // The first flag asks for compression, the second for unreadable inputs to be skipped.
    ASSERT_EQ(ZipFiles(archive, {named, Path("empty.log"), Path("random.bin")}, &Progress::Callback, &progress, true, true,
                       failed, details),
              kZipOk);
    EXPECT_EQ(failed, -1);
    EXPECT_TRUE(details.isEmpty()) << details.toStdString();
    EXPECT_GE(progress.inputsStarted, 3);
    struct stat info {};
    ASSERT_EQ(stat(archive.toLocal8Bit().constData(), &info), 0);
    // The archive must be readable and writable by its owner alone; the mask drops the file type
    // bits.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    EXPECT_TRUE(UnzipTestPasses(archive));
    const QJsonObject view = PythonView(archive);
    ASSERT_TRUE(view.contains("entries")) << "python3 could not read the archive";
    EXPECT_TRUE(view["bad"].isNull());
    const QJsonArray entries = view["entries"].toArray();
    ASSERT_EQ(entries.size(), 3);
    const QByteArray contents[] = {text, QByteArray(), random};
    const char* names[] = {"Gr\\u00FC\\u00DFe_\\u00E4\\u00F6\\u00FC.txt", "empty.log", "random.bin"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        const QJsonObject entry = entries[i].toObject();
        EXPECT_EQ(entry["name"].toString(), QString::fromLatin1(names[i]));
        EXPECT_EQ(entry["made_by"].toInt(), 0);
        EXPECT_EQ(entry["system"].toInt(), 0);
        EXPECT_EQ(entry["flags"].toInt(), 0);
        // Method 8 is deflate, and it is used for the empty file as well.
        EXPECT_EQ(entry["method"].toInt(), 8);
        EXPECT_EQ(entry["extract_version"].toInt(), 20);
        EXPECT_EQ(entry["extra"].toInt(), 0);
        EXPECT_EQ(entry["size"].toDouble(), contents[i].size());
        EXPECT_EQ(entry["sha256"].toString().toLatin1(), QCryptographicHash::hash(contents[i], QCryptographicHash::Sha256).toHex());
    }
    EXPECT_EQ(entries[0].toObject()["date_time"].toArray(), (QJsonArray{2024, 5, 6, 14, 37, 58}));
    EXPECT_EQ(entries[1].toObject()["crc"].toDouble(), 0);
    // Incompressible data grows by a little; it still packs.
    EXPECT_GT(entries[2].toObject()["csize"].toDouble(), random.size());

    // The raw layout: local headers without data descriptors or extra fields,
    // the DOS time of 14:37:59, and the raw deflate of nothing for the empty file.
    const QByteArray bytes = ReadAll(archive);
    ASSERT_GT(bytes.size(), 30);
    EXPECT_EQ(bytes.left(4), QByteArray("PK\x03\x04", 4));
    EXPECT_EQ(Le16(bytes, 6), 0);                            // flags
    // Hours, minutes and half seconds share 16 bits: 28672 + 1184 + 29 = 29885, where 59 / 2 is
    // cut to 29.
    EXPECT_EQ(Le16(bytes, 10), 14 * 2048 + 37 * 32 + 29);    // time
    EXPECT_EQ(Le16(bytes, 12), (2024 - 1980) * 512 + 5 * 32 + 6);
    EXPECT_EQ(Le16(bytes, 28), 0);                           // extra field
    EXPECT_FALSE(bytes.contains(QByteArray("PK\x07\x08", 4)));
    // The first match is the local header, as the central directory comes after all the data. The
    // name follows 30 fixed bytes, so the header starts at empty - 30, with the compressed size at
    // offset 18. With no extra field, the data begins right after the 9 characters of the name.
    const int empty = bytes.indexOf("empty.log");
    ASSERT_GT(empty, 30);
    EXPECT_EQ(bytes.mid(empty - 30 + 18, 4), QByteArray("\x02\x00\x00\x00", 4));  // compressed size 2
    EXPECT_EQ(bytes.mid(empty + 9, 2), QByteArray("\x03\x00", 2));
}

TEST_F(ZipWriterTest, UnreadableInputsAreSkippedWithTheirDetails)
{
    WriteAll(Path("a.txt"), "first");
    WriteAll(Path("c.txt"), "third");
    int failed = 0;
    QString details;
    const QString archive = Path("skip.zip");
    ASSERT_EQ(ZipFiles(archive, {Path("a.txt"), Path("missing.txt"), Path("c.txt")}, nullptr, nullptr, true, true, failed,
                       details),
              kZipOk);
    EXPECT_EQ(failed, -1);
    // The whole text is compared, so the separators before and after the entry are part of what
    // callers can rely on.
    EXPECT_EQ(details, "\n---\nError Detail:  requested file doesn't exist (_wstat64 system call failed), file \"" +
                           Path("missing.txt") + "\", reason: No such file or directory\n---\n");
    const QJsonArray entries = PythonView(archive)["entries"].toArray();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[1].toObject()["name"].toString(), "c.txt");

    // Every input missing: an empty archive that still reads.
    ASSERT_EQ(ZipFiles(archive, {Path("x"), Path("y")}, nullptr, nullptr, true, true, failed, details), kZipOk);
    // Two and not three: the call does not keep the detail left in the string by the one before.
    EXPECT_EQ(details.count("Error Detail:"), 2);
    EXPECT_EQ(PythonView(archive)["entries"].toArray().size(), 0);
}

TEST_F(ZipWriterTest, FailuresDeleteTheArchive)
{
    WriteAll(Path("a.txt"), "first");
    WriteAll(Path("b.txt"), "second");
    WriteAll(Path("c.txt"), "third");
    const std::vector<QString> inputs{Path("a.txt"), Path("b.txt"), Path("c.txt")};
    const QString archive = Path("out.zip");
    int failed = 0;
    QString details;

    Progress cancel;
    cancel.cancelAtInput = 2;
    EXPECT_EQ(ZipFiles(archive, inputs, &Progress::Callback, &cancel, true, true, failed, details), kZipCancelled);
    // The position of the refused input, counted from 0. The two entries already packed do not
    // save the archive.
    EXPECT_EQ(failed, 2);
    EXPECT_FALSE(QFile::exists(archive));

    EXPECT_EQ(ZipFiles(archive, {}, nullptr, nullptr, true, true, failed, details), kZipBadArguments);
    EXPECT_EQ(ZipFiles(QString(), inputs, nullptr, nullptr, true, true, failed, details), kZipBadArguments);

    // Without skipping, a missing input ends the call and names its position.
    EXPECT_EQ(ZipFiles(archive, {Path("a.txt"), Path("gone.txt")}, nullptr, nullptr, true, false, failed, details),
              kZipCannotOpen);
    EXPECT_EQ(failed, 1);
    EXPECT_FALSE(QFile::exists(archive));

    // An archive that cannot be made names itself.
    const QString nowhere = Path("no/such/folder/out.zip");
    EXPECT_EQ(ZipFiles(nowhere, inputs, nullptr, nullptr, true, true, failed, details), kZipCannotOpen);
    // No input is to blame when the archive itself cannot be created, so the position is -1.
    EXPECT_EQ(failed, -1);
    EXPECT_TRUE(details.contains("\"" + nowhere + "\"")) << details.toStdString();

    // Stored entries check their sizes as they copy.
    ASSERT_EQ(ZipFiles(archive, inputs, nullptr, nullptr, false, true, failed, details), kZipOk);
    const QJsonArray stored = PythonView(archive)["entries"].toArray();
    ASSERT_EQ(stored.size(), 3);
    // Method 0 means stored without compression.
    EXPECT_EQ(stored[0].toObject()["method"].toInt(), 0);
}

TEST(ZipFields, DosDateAndTimeAndNames)
{
    EXPECT_EQ(DosTime(14, 37, 59), 14 * 2048 + 37 * 32 + 29);
    // Years count from 1980, months and days from 1: 0 * 512 + 1 * 32 + 1 = 33, the earliest date
    // the format can hold.
    EXPECT_EQ(DosDate(1980, 1, 1), 33);
    EXPECT_EQ(ZipEntryName("/a/b/report.txt"), "report.txt");
    EXPECT_EQ(ZipEntryName(QString::fromUtf8("/a/\xC3\xA4")), "\\u00E4");
}
