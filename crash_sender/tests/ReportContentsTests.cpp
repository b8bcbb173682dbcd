// Report contents: the crash location read from a dump that the crash
// handler wrote, damaged dumps, the repeat check, the picture files and
// the comments file.
#include "CrashLocation.h"
#include "ReportContents.h"
#include "ScreenPicture.h"

#include "TestSupport.h"

#include <plotix_err/MinidumpFormat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

using namespace vtcrash;
using vtcrash_test::ReadAll;
using vtcrash_test::WriteAll;
namespace md = plotix_err::minidump;

namespace {

// A dump of the crash child (crashing in libcrashtest) and the offset it printed.
struct ChildDump {
    QString path;
    // Stays 0 when the child printed no offset, which the test using it treats as a child that did
    // not run.
    std::uint64_t offset = 0;
    QStringList senderArguments;
};

// The child is run once, on the first call, and later calls share its dump. The folder is a static
// declared before the dump, so it exists when the child writes into it and stays until the program
// ends.
const ChildDump& CrashChildDump()
{
    static QTemporaryDir folder;
    static ChildDump dump = [] {
        ChildDump d;
        d.path = folder.filePath("plotix.dmp");
        const QByteArray out =
            vtcrash_test::Run(QStringLiteral(VTCRASH_HELPER_DIR "/vtcrash_crash_child"), {d.path});
        // The seven characters of "offset=" are dropped and the rest is read as hexadecimal, so
        // "offset=10f9" gives 0x10F9.
        if (out.startsWith("offset=")) d.offset = out.mid(7).trimmed().toULongLong(nullptr, 16);
        const QByteArray argv = ReadAll(d.path + ".argv");
        // The fields of the argument file are separated by the byte 0x1F, so arguments may contain
        // blanks. Empty fields and the "inherited=" entries are left out.
        for (const QByteArray& field : argv.split('\x1f'))
            if (!field.startsWith("inherited=") && !field.isEmpty()) d.senderArguments << QString::fromLocal8Bit(field);
        return d;
    }();
    return dump;
}

// A dump with an exception at `address` and the given modules.
QByteArray MakeDump(std::uint64_t address, const std::vector<std::pair<std::u16string, std::uint64_t>>& modules,
                    std::uint32_t size = 0x10000)
{
    // The bytes are laid down in file order: header, two directory entries, exception data, module
    // count, module records, then the names. Every offset below is computed from this order, so a
    // block added or moved here means changing the offsets too, including those in the damaged
    // dump test.
    QByteArray dump;
    auto put = [&](const void* data, std::size_t length) { dump.append(static_cast<const char*>(data), static_cast<int>(length)); };
    md::Header header{md::kSignature, md::kVersion, 2, sizeof(md::Header), 0, 0, 0};
    put(&header, sizeof header);
    const std::uint32_t directoryEnd = sizeof(md::Header) + 2 * sizeof(md::Directory);
    // The list covers the four-byte count and the records but not the names, which lie behind it.
    const std::uint32_t listSize = 4 + static_cast<std::uint32_t>(modules.size()) * sizeof(md::Module);
    md::Directory exception{md::ExceptionStream, {sizeof(md::ExceptionStreamData), directoryEnd}};
    md::Directory list{md::ModuleListStream, {listSize, directoryEnd + static_cast<std::uint32_t>(sizeof(md::ExceptionStreamData))}};
    put(&exception, sizeof exception);
    put(&list, sizeof list);
    // Zeroed first, so the address is the only exception field with a value.
    md::ExceptionStreamData data{};
    data.Record.ExceptionAddress = address;
    put(&data, sizeof data);
    const std::uint32_t count = static_cast<std::uint32_t>(modules.size());
    put(&count, 4);
    // The first name starts directly after the module list. Each record needs the position of its
    // name before that name is written, so the positions are added up in advance.
    std::uint32_t nameAt = list.Location.Rva + listSize;
    for (const auto& [name, base] : modules) {
        md::Module module{};
        module.BaseOfImage = base;
        module.SizeOfImage = size;
        module.ModuleNameRva = nameAt;
        put(&module, sizeof module);
        // A name takes a four-byte length and two bytes per UTF-16 unit, with no terminator.
        // "/opt/b/app.exe" has 14 units and so takes 4 + 28 = 32 bytes.
        nameAt += 4 + static_cast<std::uint32_t>(name.size() * 2);
    }
    // The names must follow in the same order as the records, or the stored positions would point
    // at the wrong ones.
    for (const auto& module : modules) {
        const std::uint32_t bytes = static_cast<std::uint32_t>(module.first.size() * 2);
        put(&bytes, 4);
        put(module.first.data(), bytes);
    }
    return dump;
}

CrashLocation Parse(const QByteArray& dump)
{
    return ParseCrashLocation(reinterpret_cast<const std::uint8_t*>(dump.constData()), static_cast<std::size_t>(dump.size()));
}

}  // namespace

TEST(CrashLocation, DumpOfTheCrashHandlerNamesLibraryAndOffset)
{
    const ChildDump& dump = CrashChildDump();
    // Without this stop, a child that failed to start would look like a fault in the dump reader.
    ASSERT_NE(dump.offset, 0u) << "the crash child did not run";
    const CrashLocation location = ReadCrashLocation({{dump.path, false}});
    EXPECT_EQ(location.module, "libcrashtest_so");
    EXPECT_EQ(location.offset, dump.offset);

    // The later of two dumps is read; without one the location is empty.
    EXPECT_EQ(ReadCrashLocation({{dump.path, false}, {"/no/such/other.DMP", false}}).offset, 0u);
    // The search goes from the end of the list. The text file is passed over, and a bare ".dmp"
    // with nothing before the extension does not count as a dump.
    EXPECT_EQ(FindMinidump({{dump.path, false}, {".dmp", false}, {"/y/b.txt", false}}), dump.path);
    EXPECT_EQ(ReadCrashLocation({{"/y/b.txt", false}}).module, "");
}

TEST(CrashLocation, SyntheticDumps)
{
    // The folder is dropped and dots become underscores, while "+" and "-" are kept.
    EXPECT_EQ(CleanModuleName("/opt/program files/app.exe"), "app_exe");
    EXPECT_EQ(CleanModuleName("/usr/lib/libQt5Core.so.5+x-y"), "libQt5Core_so_5+x-y");

    // The first module covers 0x100000 to 0x10FFFF and the second 0x400000 to 0x40FFFF. The
    // address lies in the second, at 0x402B3C - 0x400000 = 0x2B3C.
    const QByteArray inModule = MakeDump(0x402B3C, {{u"/opt/a/libother.so", 0x100000}, {u"/opt/b/app.exe", 0x400000}});
    CrashLocation location = Parse(inModule);
    EXPECT_EQ(location.module, "app_exe");
    EXPECT_EQ(location.offset, 0x2B3Cu);

    // The only module ends below 0x410000, so no module holds the address. The module name is then
    // empty and the offset is the full address.
    location = Parse(MakeDump(0x9000000, {{u"/opt/b/app.exe", 0x400000}}));
    EXPECT_EQ(location.module, "");
    EXPECT_EQ(location.offset, 0x9000000u);

    // A letter outside ASCII comes out as its code, here "_u00E4", so the module name stays plain
    // ASCII.
    location = Parse(MakeDump(0x400010, {{u"/opt/\u00E4pp", 0x400000}}));
    EXPECT_EQ(location.module, "_u00E4pp");
}

TEST(CrashLocation, DamagedDumpsGiveTheEmptyLocation)
{
    const QByteArray good = MakeDump(0x402B3C, {{u"/opt/b/app.exe", 0x400000}});
    // The undamaged dump must parse, or the empty results below would prove nothing.
    ASSERT_EQ(Parse(good).module, "app_exe");
    // The dump is taken by value, so each patch changes a copy and the good dump stays intact for
    // the next row.
    const auto patch = [](QByteArray dump, int at, std::uint32_t value) {
        return dump.replace(at, 4, QByteArray(reinterpret_cast<const char*>(&value), 4));
    };
    const auto patched = [&](int at, std::uint32_t value) { return patch(good, at, value); };
    // The stream count is the third four-byte field of the header, after signature and version.
    const int streams = 8;
    const int directory = sizeof(md::Header);
    // A directory entry is 12 bytes: type, size, then position. The position is therefore 8 bytes
    // into the entry, and the second entry starts 12 bytes after the first.
    const int exceptionRva = directory + 8;
    const int listRva = directory + 12 + 8;
    // The module list comes after both directory entries, 24 bytes, and the exception data. It
    // begins with the count, so the first record is 4 bytes further on.
    const int list = directory + 24 + static_cast<int>(sizeof(md::ExceptionStreamData));
    const int nameRva = list + 4 + static_cast<int>(offsetof(md::Module, ModuleNameRva));
    // With a single module, the first name's length field follows directly after that one record.
    const int name = list + 4 + static_cast<int>(sizeof(md::Module));
    struct Case {
        const char* what;
        QByteArray dump;
    };
    // Each row breaks one bound or rule. The very large values also catch checks done in 32 bits:
    // 0xFFFFFFFE + 4 would wrap to 2 and seem to lie inside the file. The list moved to two bytes
    // before the end leaves no room for its four-byte count. A length of 3 cannot hold whole
    // UTF-16 units.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"header cut", good.left(20)},
        {"directory cut", good.left(directory + 10)},
        {"names cut", good.left(good.size() - 3)},
        {"wrong signature", patched(0, 0x12345678)},
        // No exception stream among the real entries: the search runs past the file.
        {"stream count beyond the file", patch(patched(streams, 0x7FFFFFFF), directory, 99)},
        {"exception beyond the file", patched(exceptionRva, 0xFFFFFFF0)},
        {"module count beyond its stream", patched(list, 0x10000000)},
        {"module list beyond the file", patched(listRva, static_cast<std::uint32_t>(good.size()) - 2)},
        {"name beyond the file", patched(nameRva, 0xFFFFFFFE)},
        {"name length beyond the file", patched(name, 0x1000)},
        {"odd name length", patched(name, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CrashLocation location = Parse(c.dump);
        EXPECT_EQ(location.module, "");
        EXPECT_EQ(location.offset, 0u);
    }
    // The real dump cut anywhere never faults either.
    const QByteArray real = ReadAll(CrashChildDump().path);
    // The results are ignored, since a cut behind the needed data may still give a location; the
    // loop only has to finish. The odd step makes the cuts fall at different alignments.
    for (int cut = 0; cut < real.size(); cut += 509) Parse(real.left(cut));
}

TEST(RepeatCheck, FortyEightHoursFromTheLastReport)
{
    const CrashLocation crash{"libcrashtest_so", 0x10F9};
    const std::int64_t sent = 1'700'000'000;  // "10:00"
    // All rows below are compared with this one stored report.
    StoreLastReport(crash, sent);
    struct Case {
        const char* what;
        CrashLocation location;
        std::int64_t now;
        bool repeat;
    };
    // A report is a repeat while no more than 2 * 86400 = 172800 seconds have passed, with the
    // limit itself included. A time before the stored one counts as a repeat too. The offset must
    // be equal, and the module name is compared without regard to case.
    const Case cases[] = {
        {"47:59 later", crash, sent + 2 * 86400 - 60, true},
        {"exactly 48 hours", crash, sent + 172800, true},
        {"48:00:01 later", crash, sent + 172801, false},
        {"a stamp in the future", crash, sent - 3600, true},
        {"module in another case", {"LIBCRASHTEST_SO", 0x10F9}, sent + 60, true},
        {"another offset", {"libcrashtest_so", 0x10FA}, sent + 60, false},
        {"another module", {"app_exe", 0x10F9}, sent + 60, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsRecentRepeat(c.location, c.now), c.repeat) << c.what;

    // An empty location is never stored.
    StoreLastReport({"", 0}, sent + 500000);
    EXPECT_TRUE(IsRecentRepeat(crash, sent + 60));
}

TEST(ScreenPicture, JpegAndBmpFromThePackedBitmap)
{
    // The odd width forces padding at the end of each row. Two opposite corners get their own
    // colours, so a flipped or mirrored picture shows up.
    QImage image(41, 30, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 255));
    image.setPixelColor(0, 0, QColor(255, 0, 0));
    image.setPixelColor(40, 29, QColor(0, 255, 0));
    const PackedDib dib = MakePackedDib(image);
    EXPECT_EQ(dib.Stride(), 124u);  // 41 * 3 padded to four bytes
    // A 40-byte header and 30 rows of 124 bytes make 3760 bytes.
    EXPECT_EQ(dib.bytes.size(), 40u + 124u * 30u);

    QTemporaryDir folder;
    const QString jpeg = folder.filePath("image1.jpg");
    const QString bmp = folder.filePath("image1.bmp");
    ASSERT_TRUE(WritePicture(jpeg, dib));
    ASSERT_TRUE(WritePicture(bmp, dib));
    // The extension selects the format and only known ones are accepted. A missing folder is an
    // error as well; it is not created.
    EXPECT_FALSE(WritePicture(folder.filePath("image1.png"), dib));
    EXPECT_FALSE(WritePicture(folder.filePath("missing/image2.jpg"), dib));
    struct stat info {};
    ASSERT_EQ(stat(jpeg.toLocal8Bit().constData(), &info), 0);
    // The picture may show private data, so only its owner may read or write it.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The skip ends the test here, so without this tool the BMP checks below do not run either.
    if (QStandardPaths::findExecutable("identify").isEmpty()) GTEST_SKIP() << "ImageMagick is not installed";
    EXPECT_EQ(vtcrash_test::Run("identify", {"-format", "%m %w %h %Q %x %y %U", jpeg}),
              "JPEG 41 30 70 96 96 PixelsPerInch");
    EXPECT_EQ(vtcrash_test::Run("identify", {"-format", "%m %w %h", bmp}), "BMP3 41 30");
    const QImage read(bmp);  // the rows run bottom up: the top-left pixel stays where it was
    // Exact colours are compared in the BMP only, because JPEG compression is lossy.
    EXPECT_EQ(read.pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(read.pixelColor(40, 29), QColor(0, 255, 0));
    EXPECT_EQ(read.pixelColor(20, 15), QColor(0, 0, 255));
    const QByteArray bytes = ReadAll(bmp);
    EXPECT_EQ(bytes.left(2), "BM");
    // A 14-byte file header, the 40-byte bitmap header and 3720 bytes of rows make 3774 bytes.
    EXPECT_EQ(bytes.size(), 14 + 40 + 124 * 30);
}

TEST(ScreenPicture, ProcessWindowsOnBlack)
{
    QImage screen(20, 10, QImage::Format_RGB32);
    screen.fill(Qt::white);
    // The first window starts at (2, 3) and is 4 by 2, so its far corner is 2 + 4 = 6 and 3 + 2 =
    // 5. That column and row are copied too, one more than QRect itself covers. The second window
    // reaches past the 20 by 10 screen and is cut at its edge.
    const QImage picture = ComposeWindows(screen, {QRect(2, 3, 4, 2), QRect(18, 8, 5, 5)});
    EXPECT_EQ(picture.pixelColor(1, 3), QColor(Qt::black));
    EXPECT_EQ(picture.pixelColor(2, 3), QColor(Qt::white));
    EXPECT_EQ(picture.pixelColor(6, 5), QColor(Qt::white));  // right and bottom are included
    EXPECT_EQ(picture.pixelColor(7, 5), QColor(Qt::black));
    EXPECT_EQ(picture.pixelColor(19, 9), QColor(Qt::white));
    // Without windows the picture keeps its size and is black.
    EXPECT_EQ(ComposeWindows(screen, {}).pixelColor(10, 5), QColor(Qt::black));
}

TEST(CommentsFile, TextListAndBytes)
{
    QTemporaryDir folder;
    SenderState state;
    state.SetText("PRODUCT", "Plotix");
    // A fixed tick count makes the number in the file name predictable.
    state.tickCount = [] { return 4242u; };
    state.reportFiles = {{"/home/u/plotix.dmp", false}, {"/tmp/image7.jpg", true}};
    QString writeError;
    ASSERT_TRUE(WriteCommentsFile(state, QString::fromUtf8("Caf\xC3\xA9 crashed"), "me@example.org", writeError));
    EXPECT_TRUE(writeError.isEmpty());
    // The comments file adds itself to the end of the report's file list.
    ASSERT_EQ(state.reportFiles.size(), 3u);
    const QString path = state.reportFiles.back().path;
    EXPECT_TRUE(path.endsWith("/UserComments4242.txt")) << path.toStdString();
    const QString separator = QString(56, u'-') + "\n";
    // The list inside the file holds the two files known before it was written, numbered from 0,
    // and not the comments file itself. An excluded file is still listed, with a mark. The system
    // line comes from the same function the writer is expected to use, so the comparison holds on
    // any machine. The é is expected as an escape, which leaves the whole text in ASCII.
    const QByteArray expected = ("Caf\\u00E9 crashed\n\n" + separator + "User's Email Address:  me@example.org\n" + separator +
                                 "\n\n" + separator + "OS:  " + DescribeSystem() + "\n" + separator + "\n\n" + separator +
                                 "The application requested these files be transmitted:\n\n0.  \"/home/u/plotix.dmp\" \n"
                                 "1.  \"/tmp/image7.jpg\" (FILE EXCLUDED BY USER)\n" +
                                 separator)
                                    .toLatin1();
    EXPECT_EQ(ReadAll(path), expected);
    struct stat info {};
    ASSERT_EQ(stat(path.toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(DescribeSystem().startsWith("Version ")) << DescribeSystem().toStdString();

    // A second call of the run writes nothing more.
    ASSERT_TRUE(WriteCommentsFile(state, "again", "", writeError));
    EXPECT_EQ(state.reportFiles.size(), 3u);
    DeleteTemporaryFile(path);
    EXPECT_FALSE(QFile::exists(path));
}

TEST(CommentsFile, EmptyCommentTestWordAndWriteFailure)
{
    SenderState state;
    state.SetText("PRODUCT", "Plotix");
    // Each state in these tests uses its own tick count, so their files in the shared temporary
    // folder do not collide.
    state.tickCount = [] { return 4243u; };
    QString writeError;
    ASSERT_TRUE(WriteCommentsFile(state, "", "TestCrash", writeError));
    // The word given as the e-mail address, in whatever case it was typed here, switches the
    // product to "testcrash".
    EXPECT_EQ(state.Text("PRODUCT"), "testcrash");
    ASSERT_EQ(state.reportFiles.size(), 1u);
    const QByteArray text = ReadAll(state.reportFiles[0].path);
    // An empty comment still leaves its two line breaks ahead of the first separator.
    EXPECT_TRUE(text.startsWith("\n\n---")) << text.toStdString();
    EXPECT_TRUE(text.contains("OS:  Version "));
    DeleteTemporaryFile(state.reportFiles[0].path);

    // The comments file's name is taken: the user hears of it and the report goes on without it.
    SenderState other;
    other.tickCount = [] { return 4244u; };
    // With the same state, prefix and extension this gives the very name the writer will choose. A
    // folder of that name then makes the writing fail, even for root.
    const QString taken = TemporaryPath(other, "UserComments", ".txt");
    ASSERT_TRUE(QDir().mkpath(taken));
    // The call still succeeds. The failure is reported only through the error text, and the file
    // list stays empty, so nothing that was not written gets sent.
    ASSERT_TRUE(WriteCommentsFile(other, "lost?", "", writeError));
    EXPECT_TRUE(writeError.startsWith("Failed writing file '" + taken + "'")) << writeError.toStdString();
    EXPECT_TRUE(other.reportFiles.empty());
    EXPECT_FALSE(other.commentsWritten);
    QDir().rmdir(taken);
}

TEST(EscapedAscii, UnitsAboveTildeAreEscaped)
{
    // The tilde, 0x7E, is the last character kept as it is; 0x7F is already escaped.
    EXPECT_EQ(WideToEscapedAscii(QString::fromUtf8("a~\x7f\xC3\xA9\xE2\x82\xAC")), "a~\\u007F\\u00E9\\u20AC");
    // Escaping works on UTF-16 units, so a character beyond U+FFFF gives two escapes, one for each
    // surrogate.
    EXPECT_EQ(WideToEscapedAscii(QString::fromUtf16(u"\U0001F600")), "\\uD83D\\uDE00");
}

TEST(TemporaryFiles, OnlyTheSendersOwnStaleFilesGo)
{
    QTemporaryDir folder;
    const QByteArray previous = qgetenv("TMPDIR");
    // Points the clean-up at the test's own folder, so it does not touch the real temporary
    // folder.
    qputenv("TMPDIR", folder.path().toLocal8Bit());
    struct Case {
        const char* name;
        mode_t mode;
        bool removed;
    };
    // To be removed, a file needs a known prefix, a decimal number of at most ten digits and
    // exactly the extension that goes with the prefix, and its mode must give group and others no
    // access. 4294967295 has ten digits and passes, while 12345678901 has eleven and stays. Each
    // row that stays fails just one of these conditions.
    const Case cases[] = {
        {"~vtcrash123.zip", 0600, true},
        {"UserComments4294967295.txt", 0600, true},
        {"image0.jpg", 0400, true},  // made read-only by a preview
        {"image5.jpg", 0644, false},  // not made by the sender
        {"image.jpg", 0600, false},
        {"image6.jpg.part", 0600, false},
        {"image7.jpeg", 0600, false},
        {"~vtcrash1.txt", 0600, false},
        {"UserComments12345678901.txt", 0600, false},
    };
    for (const Case& c : cases) {
        WriteAll(folder.filePath(c.name), "x");
        // The mode is set after writing, because the mode of a new file depends on the umask of
        // the process.
        ASSERT_EQ(::chmod(folder.filePath(c.name).toLocal8Bit().constData(), c.mode), 0);
    }
    // A link with the sender's name, a folder, and (when the test may give
    // files away) a file of another user.
    WriteAll(folder.filePath("target"), "x");
    ASSERT_TRUE(QFile::link(folder.filePath("target"), folder.filePath("~vtcrash9.zip")));
    // A folder whose name fits the pattern must stay, as only regular files may go.
    ASSERT_TRUE(QDir().mkpath(folder.filePath("image3.jpg")));
    WriteAll(folder.filePath("~vtcrash8.zip"), "x");
    ::chmod(folder.filePath("~vtcrash8.zip").toLocal8Bit().constData(), 0600);
    // Normally only root may change the owner, so elsewhere the file stays the user's own. Its
    // name and mode both fit, which leaves the owner as the only thing that can keep it.
    const bool givenAway = ::geteuid() == 0 && ::chown(folder.filePath("~vtcrash8.zip").toLocal8Bit().constData(), 65534, 65534) == 0;

    RemoveStaleTemporaryFiles();
    qputenv("TMPDIR", previous);
    for (const Case& c : cases) EXPECT_EQ(QFileInfo::exists(folder.filePath(c.name)), !c.removed) << c.name;
    // exists() follows a link, so isSymLink() is used to see that the link itself is still there.
    // The next check shows that its target was not removed through it.
    EXPECT_TRUE(QFileInfo(folder.filePath("~vtcrash9.zip")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(folder.filePath("target")));
    EXPECT_TRUE(QFileInfo(folder.filePath("image3.jpg")).isDir());
    // The file survives exactly when it belongs to another user; if it could not be given away, it
    // is an ordinary stale file and must be gone.
    EXPECT_EQ(QFileInfo::exists(folder.filePath("~vtcrash8.zip")), givenAway);
}
