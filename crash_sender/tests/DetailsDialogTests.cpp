// The report details dialog: its texts and buttons, the previews, the hex
// view, and the check for report files still open in other windows (under
// an Xvfb server started here).
#include "DetailsDialog.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace vtcrash;
using vtcrash_test::DialogAnswerer;
using vtcrash_test::VirtualDisplay;
using vtcrash_test::WriteAll;

namespace {

// The permission bits of a file, without its type bits. A file that cannot be examined gives 0,
// because the structure starts zeroed.
mode_t Mode(const QString& path)
{
    struct stat info {};
    stat(path.toLocal8Bit().constData(), &info);
    return info.st_mode & 0777;
}

// Gives each test a report of four files in a folder of its own. A file's position in reportFiles
// is its row in the dialog's list: the dump is row 0, the log 1, the picture 2 and the file
// without an extension 3. Files that a test adds therefore start at row 4.
class DetailsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_ui.LoadResources());
        m_state.SetText("PRODUCT", "Plotix");
        m_state.SetText("VERSION", "5.0.0");
        // Twenty bytes, 0x14, so the hex view needs one full line and one of four bytes. The last
        // byte is not printable.
        WriteAll(Path("plotix.dmp"), QByteArray("0123456789ABCDEFGHI\x01", 20));
        WriteAll(Path("plotix.log"), "a log file of at least twenty bytes\n");
        WriteAll(Path("picture.bmp"), "BM");
        WriteAll(Path("noextension"), "x");
        m_state.reportFiles = {{Path("plotix.dmp"), false},
                               {Path("plotix.log"), false},
                               {Path("picture.bmp"), false},
                               {Path("noextension"), false}};
    }
    QString Path(const QString& name) const { return m_folder.filePath(name); }

    QTemporaryDir m_folder;
    SenderState m_state;
    // Declared after m_state, which it is built on. It works on that same object, so options set
    // later by a test take effect and exclusions made in the dialog can be read back from m_state.
    SenderUi m_ui{m_state};
};

// An answer that selects a row and leaves the dialog open for the next answer. Returning false
// tells the answerer that the window is not the one this answer is for.
DialogAnswerer::Answer Select(int row)
{
    return [row](QWidget* window) {
        auto* list = window ? window->findChild<QListWidget*>("id209") : nullptr;
        if (!list) return false;
        list->setCurrentRow(row);
        return true;
    };
}

}  // namespace

TEST(DetailsFormats, HexLinesAndPosition)
{
    const QByteArray data("0123456789ABCDEFGHI\x01", 20);
    EXPECT_EQ(HexLine(data, 0), "30 31 32 33 34 35 36 37 - 38 39 41 42 43 44 45 46  0123456789ABCDEF");
    const QString blank = "   ";  // a byte beyond the end and the space before it
    // A short line keeps its full width. Four bytes are followed by four blanks of three
    // characters, the dash, and eight more blanks; the text column is filled up to 16 characters,
    // and byte 01 shows as a dot.
    EXPECT_EQ(HexLine(data, 16), "47 48 49 01" + blank.repeated(4) + " -   " + blank.repeated(7) + "  GHI." + QString(12, ' '));
    HexPosition position(20, 8);
    // The window has room for 8 lines, 128 bytes, but the range stops at the data's last byte:
    // index 19 is 13 in hexadecimal, and the size 20 is 14.
    EXPECT_EQ(position.Text(), "Showing bytes 00000000 to 00000013 of 00000014 (hexadecimal)");

    HexPosition scroll(1000, 4);  // pages of 64 bytes
    struct Step {
        void (HexPosition::*action)();
        std::int64_t first;
    };
    // Each step starts where the one before it ended. The last line of 1000 bytes starts at 62 *
    // 16 = 992, and Bottom puts that line at the top of the view, so going further down changes
    // nothing. LineUp then gives 992 - 16 = 976.
    const Step steps[] = {{&HexPosition::LineDown, 16}, {&HexPosition::PageDown, 80},  {&HexPosition::LineUp, 64},
                          {&HexPosition::PageUp, 0},    {&HexPosition::Bottom, 992},  {&HexPosition::LineDown, 992},
                          {&HexPosition::PageDown, 992}, {&HexPosition::LineUp, 976}, {&HexPosition::Top, 0}};
    for (const Step& step : steps) {
        (scroll.*step.action)();
        EXPECT_EQ(scroll.First(), step.first);
    }
    // The thumb position counts lines, not bytes: 10 * 16 = 160.
    scroll.Thumb(10);
    EXPECT_EQ(scroll.First(), 160);
    scroll.Bottom();
    EXPECT_EQ(scroll.Text(), "Showing bytes 000003E0 to 000003E7 of 000003E8 (hexadecimal)");
}

TEST(DetailsFormats, EncodingAndPreviewText)
{
    struct Case {
        QByteArray data;
        TextEncoding encoding;
        QString text;
    };
    // Plain ASCII is recognised from 20 bytes on; 19 such bytes, or 20 with one above 7F, are not.
    // Unrecognised data and UTF-8 data are shown with one Latin-1 character for each byte, the
    // UTF-8 mark included, while both UTF-16 forms are decoded and lose their mark. The UTF-16
    // samples give their length because they hold zero bytes.
    const Case cases[] = {
        {"ab", TextEncoding::Unrecognised, "ab"},
        {"\xEF\xBB\xBFh\xC3\xA9", TextEncoding::Utf8, QString::fromLatin1("\xEF\xBB\xBFh\xC3\xA9")},
        {QByteArray("\xFF\xFEh\0\xE9\0", 6), TextEncoding::Utf16LE, QString::fromUtf8("h\xC3\xA9")},
        {QByteArray("\xFE\xFF\0h\0\xE9", 6), TextEncoding::Utf16BE, QString::fromUtf8("h\xC3\xA9")},
        {"twenty ascii bytes..", TextEncoding::Ascii, "twenty ascii bytes.."},
        {"nineteen ascii byte", TextEncoding::Unrecognised, "nineteen ascii byte"},
        {"twenty ascii bytes.\x80", TextEncoding::Unrecognised, QString::fromLatin1("twenty ascii bytes.\x80")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DetectEncoding(c.data), c.encoding) << c.data.toStdString();
        EXPECT_EQ(PreviewText(c.data), c.text);
    }
}

TEST(DetailsFormats, ButtonStatesByExtension)
{
    struct Case {
        ReportFile file;
        const char* exclude;
        bool excludeEnabled, previewEnabled;
    };
    // Pictures and text files may be left out of the report, the other kinds here may not. Whether
    // a preview exists is a separate question: the dump and the page have one although they must
    // stay. The capital JPG shows that case does not matter, and the excluded flag turns the
    // button's text to Include.
    const Case cases[] = {
        {{"/t/image1.JPG", false}, "&Exclude File", true, true},
        {{"/t/UserComments1.txt", true}, "&Include File", true, true},
        {{"/t/plotix.dmp", false}, "&Exclude File", false, true},
        {{"/t/page.html", false}, "&Exclude File", false, true},
        {{"/t/data.zip", false}, "&Exclude File", false, false},
        {{"/t/noextension", false}, "&Exclude File", false, false},
    };
    for (const Case& c : cases) {
        const DetailsButtons buttons = ButtonStates(&c.file);
        EXPECT_EQ(buttons.excludeText, c.exclude) << c.file.path.toStdString();
        EXPECT_EQ(buttons.excludeEnabled, c.excludeEnabled) << c.file.path.toStdString();
        EXPECT_EQ(buttons.previewEnabled, c.previewEnabled) << c.file.path.toStdString();
    }
    // A null file stands for a list without a selection, where neither button may be used.
    const DetailsButtons none = ButtonStates(nullptr);
    EXPECT_FALSE(none.excludeEnabled || none.previewEnabled);
}

TEST_F(DetailsTest, ExcludeAndPreviews)
{
    m_state.SetText("PRODUCT", "Plotix");
    WriteAll(Path("notes.txt"), "plain notes, long enough to be seen as ASCII\n");
    WriteAll(Path("empty.dmp"), QByteArray());
    m_state.reportFiles.push_back({Path("notes.txt"), false});
    m_state.reportFiles.push_back({Path("empty.dmp"), false});
    // Never written to the folder, so its preview has to fail. It is row 6, after the notes at row
    // 4 and the empty dump at row 5.
    m_state.reportFiles.push_back({Path("gone.log"), false});

    // The whole script is queued before ShowDetails runs, because that call returns only when the
    // dialog is closed. The answers are used up in order, one window after another, so adding or
    // removing a dialog means changing the script at the same place.
    DialogAnswerer answerer;
    QString textView, hexPosition, details;
    QStringList lines;
    answerer.Then([&](QWidget* window) {
        auto* box = window ? window->findChild<QPlainTextEdit*>("id204") : nullptr;
        if (!box) return false;
        details = box->toPlainText();
        return true;
    });
    answerer.Then(Select(4));
    answerer.ThenPress(IDC_EXCLUDE);
    // The dialog has to be looked at while it is still open: the list must show the new mark and
    // keep its selection on the row that was excluded.
    answerer.Then([&](QWidget* window) {
        auto* list = window->findChild<QListWidget*>("id209");
        for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
        auto* exclude = window->findChild<QPushButton*>("id211");
        return exclude->text() == "&Include File" && list->currentRow() == 4;
    });
    answerer.ThenPress(IDC_PREVIEW);  // the text view
    answerer.Then([&](QWidget* window) {
        auto* box = window ? window->findChild<QPlainTextEdit*>("id204") : nullptr;
        // The details dialog has a text box with the same id, so the window's name is needed to
        // know that the preview has really opened.
        if (!box || window->objectName() != "dialog103") return false;
        textView = box->toPlainText();
        return vtcrash_test::Press(window, IDOK);
    });
    answerer.Then(Select(0));
    answerer.ThenPress(IDC_PREVIEW);  // the hex view
    answerer.Then([&](QWidget* window) {
        auto* position = window ? window->findChild<QLabel*>("id214") : nullptr;
        if (!position) return false;
        hexPosition = position->text();
        return vtcrash_test::Press(window, IDOK);
    });
    // No answer for a preview window follows this press. The next answer selects a row, so it must
    // find the details dialog still in front.
    answerer.Then(Select(5));
    answerer.ThenPress(IDC_PREVIEW);  // an empty dump: nothing
    answerer.Then(Select(6));
    answerer.ThenPress(IDC_PREVIEW);  // an unreadable file
    answerer.ThenPress(IDOK);         // its error
    answerer.ThenPress(IDOK);         // the details dialog
    m_ui.ShowDetails();
    // A count above 0 means that an expected dialog did not come; the texts seen so far show where
    // the script stopped.
    EXPECT_EQ(answerer.Pending(), 0) << answerer.Seen().join("\n---\n").toStdString();

    EXPECT_TRUE(details.startsWith("Product: Plotix ver 5.0.0")) << details.toStdString();
    EXPECT_TRUE(DetailsText(m_state).startsWith("Product: Plotix ver 5.0.0\r\nError:  Unhandled Exception\r\n\r\n"));
    EXPECT_FALSE(DetailsText(m_state).contains("Picture of the program's window"));
    // The line about the picture is missing until the screenshot option and the path of the
    // picture are set.
    m_state.Option("SCREENSHOT")->flag = true;
    m_state.picturePath = "/tmp/image1.jpg";
    EXPECT_TRUE(DetailsText(m_state).contains("data.\r\n  - Picture of the program's window.\r\n\r\nEven if"));
    // Paragraphs are single lines, wrapped by the text box at its width.
    EXPECT_TRUE(DetailsText(m_state).contains("contact information it is sometimes possible for that information to be "
                                              "present in the memory dump, particularly"));
    EXPECT_TRUE(DetailsText(m_state).endsWith("third parties. \r\n\r\nVantrel Software uses the information contained "
                                              "in the error report only to troubleshoot problems with the software.  The "
                                              "information is not used for any marketing activities whatsoever. \r\n"));
    // Stops the test before the lines below index a list that is too short.
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], Path("plotix.dmp"));
    EXPECT_EQ(lines[4], " [ EXCLUDED ] " + Path("notes.txt"));
    EXPECT_TRUE(m_state.reportFiles[4].excluded);
    EXPECT_EQ(textView, "plain notes, long enough to be seen as ASCII\n");
    EXPECT_TRUE(answerer.Seen().contains("Preview of " + Path("notes.txt") + "\nPress OK when done viewing."));
    EXPECT_EQ(hexPosition, "Showing bytes 00000000 to 00000013 of 00000014 (hexadecimal)");
    EXPECT_TRUE(answerer.Seen().contains("ERROR:\n\nUnable to load file for text preview."));
    EXPECT_EQ(answerer.Seen().count("ERROR:\n\nUnable to load file for hex preview."), 0);
}

TEST_F(DetailsTest, ExternalPreviewLeavesTheFileAsItWas)
{
    // No desktop opener on the path: the launch fails after the file was made read-only.
    const QByteArray path = qgetenv("PATH");
    // The test's own folder holds no programs, so looking up an opener by name finds nothing.
    qputenv("PATH", m_folder.path().toLocal8Bit());
    ASSERT_TRUE(QFile::setPermissions(Path("picture.bmp"), QFile::ReadOwner | QFile::WriteOwner));
    WriteAll(Path("locked.jpg"), "jpeg");
    ASSERT_TRUE(QFile::setPermissions(Path("locked.jpg"), QFile::ReadOwner));
    m_state.reportFiles.push_back({Path("locked.jpg"), false});

    DialogAnswerer answerer;
    // Starts at 0, so the check for 0400 below also fails if the error window is never reached.
    mode_t during = 0;
    answerer.Then(Select(2));
    answerer.ThenPress(IDC_PREVIEW);
    answerer.Then([&](QWidget* window) {
        if (!window || !vtcrash_test::WindowText(window).startsWith("ERROR:")) return false;
        // Read while the error is still on screen. Once OK is pressed the preview returns, and the
        // file has its old mode again.
        during = Mode(Path("picture.bmp"));
        return vtcrash_test::Press(window, IDOK);
    });
    answerer.Then(Select(4));
    answerer.ThenPress(IDC_PREVIEW);
    answerer.ThenPress(IDOK);
    answerer.ThenPress(IDOK);
    m_ui.ShowDetails();
    qputenv("PATH", path);
    EXPECT_EQ(answerer.Pending(), 0) << answerer.Seen().join("\n---\n").toStdString();
    EXPECT_TRUE(answerer.Seen().contains("ERROR:\n\nFailed launching preview for \"" + Path("picture.bmp") + "\""));
    EXPECT_EQ(during, 0400u);
    // The owner's write permission comes back even though the launch failed.
    EXPECT_EQ(Mode(Path("picture.bmp")), 0600u);
    EXPECT_EQ(Mode(Path("locked.jpg")), 0400u);  // read-only before, read-only after
}

TEST_F(DetailsTest, OpenFilesKeepTheDialogOpen)
{
    VirtualDisplay display;
    if (!display.Ok()) GTEST_SKIP() << "no Xvfb";
    const auto editor = display.Open("plotix.log - Text Editor");
    const auto viewer = display.Open("picture.bmp - Notepad");

    // Two open windows name report files, but the one titled Notepad must not be counted. The
    // titles hold bare file names, while the result pairs the full path of the file with the title
    // of the window.
    const auto inUse = FilesInUse(m_state.reportFiles, ListTopWindows());
    ASSERT_EQ(inUse.size(), 1u);
    EXPECT_EQ(inUse[0].first, Path("plotix.log"));
    EXPECT_EQ(inUse[0].second, "plotix.log - Text Editor");

    DialogAnswerer answerer;
    answerer.ThenPress(IDOK);
    answerer.ThenOk();  // "File In Use"
    // The same dialog must be back after the message, since OK may not close it while a file is in
    // use. Swapping one editor for two other windows makes the next OK look at the windows afresh
    // and find two files.
    answerer.Then([&](QWidget* window) {
        if (!window || window->objectName() != "dialog108") return false;
        display.Close(editor);
        display.Open("plotix.dmp - Hex Editor");
        display.Open("plotix.log - Pager");
        return vtcrash_test::Press(window, IDOK);
    });
    answerer.ThenOk();  // "Files In Use"
    answerer.Then([&](QWidget* window) {
        if (!window || window->objectName() != "dialog108") return false;
        // The two windows stay open, so it is this option alone that lets the next OK close the
        // dialog.
        m_state.Option("NOWARNONOPENFILES")->flag = true;
        return vtcrash_test::Press(window, IDOK);
    });
    m_ui.ShowDetails();
    EXPECT_EQ(answerer.Pending(), 0) << answerer.Seen().join("\n---\n").toStdString();
    const QStringList seen = answerer.Seen();
    // The details dialog appears three times, at positions 0, 2 and 4, with the two messages
    // between them at 1 and 3.
    ASSERT_EQ(seen.size(), 5);
    // One window gives the message with the file's full path; several give the list of titles,
    // each with a star.
    EXPECT_EQ(seen[1], "Windows indicates that the file \"" + Path("plotix.log") +
                           "\" is still in use.  This file is needed for the error report.  Please close the following "
                           "window before continuing:\r\n\r\n  plotix.log - Text Editor");
    EXPECT_EQ(seen[3], "Windows indicates that some of the files needed for the error report are still in use.  Please "
                       "close the following windows before continuing:\r\n\r\n * plotix.dmp - Hex Editor\r\n * plotix.log "
                       "- Pager\r\n");
    display.Close(viewer);
}
