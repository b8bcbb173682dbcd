// The worksheet clipboard: copy and paste rules, the exchange formats that
// other programs see, the marker, and Paste Special.
#include "WorksheetTestSupport.h"

#include "worksheet/WlClipboard.h"
#include "worksheet/WlReport.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QEventLoop>
#include <QListWidget>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <gtest/gtest.h>

using namespace wkslib2;
using wks_test::Errors;
using wks_test::Notes;

namespace {

// Every test drives the worksheet w through the real application clipboard, so each one first puts
// there what it wants to read back. SecondInstanceOnX is the exception: it reads what its parent
// process left there.
struct Clip : wks_test::WindowTest {
    // Corners are zero-based and inclusive. A start of -1 with an end of 0 stands for the whole
    // extent, so (-1, 2, 0, 2) is all of column 2 and (-1, -1, 0, 0) the whole sheet. Earlier
    // selections are dropped first, because adding alone would leave several.
    void Select(int r1, int c1, int r2, int c2)
    {
        wks2::wksClearSelections(w);
        wks2::wksAddSelection(w, r1, c1, r2, c2);
    }
    // A 2 x 2 block at B2: 1, "two" / 3, 4, the 1 with two decimals fixed.
    void Block()
    {
        wks2::wksSetCell(w, 1, 1, 1.0);
        wks2::wksSetCell(w, 1, 2, shr::GString(u"two"));
        wks2::wksSetCell(w, 2, 1, 3.0);
        wks2::wksSetCell(w, 2, 2, 4.0);
        wks2::WKSFORMAT fixed;
        fixed.numberType = 1;
        wks2::wksSetCellFormat(w, 1, 1, fixed);
    }
    std::string Undo()
    {
        // Zero-filled, so the conversion below finds an end even if no name is written.
        char16_t name[80] = {};
        wks2::wksGetUndoName(w, name, 80);
        return shr::GString(name).ToUtf8();
    }
    // Replaces the clipboard with one data format and, unless the marker is null, a marker beside
    // it. A null marker is left off entirely, while one made of zero bytes is still set. The
    // clipboard takes ownership of the QMimeData.
    static void Offer(const QByteArray& marker, const QString& mime, const QByteArray& data)
    {
        auto* md = new QMimeData;
        if (!marker.isNull()) md->setData("VTWKS_Internal", marker);
        md->setData(mime, data);
        QGuiApplication::clipboard()->setMimeData(md);
    }
    // Pastes at a cell with no selection.
    bool PasteAt(int r, int c)
    {
        // Even one selected cell counts as a range and would cut the paste down to that cell, so
        // the selection has to go before the active cell can act as the top-left corner.
        wks2::wksClearSelections(w);
        wks2::wksSetActiveCell(w, r, c);
        return wlPaste(w, nullptr);
    }
};

TEST_F(Clip, CopyAndPasteAtTheActiveCell)
{
    Block();
    Select(1, 1, 2, 2);
    ASSERT_TRUE(wlCopy(w, nullptr));
    ASSERT_FALSE(Notes().empty());
    EXPECT_EQ(Notes().back().code, WLN_COPIED);
    EXPECT_EQ(FindPasteFormat().clipboardFormat, wlPrivateClipboardFormat());
    EXPECT_TRUE(wlCanPaste());
    // no selection: the whole block from the active cell, selected after
    ASSERT_TRUE(PasteAt(5, 4));
    EXPECT_EQ(Number(5, 4), 1);
    EXPECT_EQ(Text(5, 5), "two");
    EXPECT_EQ(Number(6, 5), 4);
    // Block gave the source cell a format of its own, and a paste through the private format
    // carries it along.
    EXPECT_EQ(wks2::wksGetCellFormatSource(w, 5, 4), wks2::WKS_FORMAT_FROM_CELL);
    int r1, c1, r2, c2;
    ASSERT_TRUE(wks2::wksGetSelection(w, 0, r1, c1, r2, c2));
    // Two rows and two columns from (5, 4) end at (6, 5), both corners included.
    EXPECT_EQ(std::vector<int>({r1, c1, r2, c2}), std::vector<int>({5, 4, 6, 5}));
    EXPECT_EQ(Undo(), "Paste");
    EXPECT_EQ(Notes().back().code, WLN_PASTED);
}

TEST_F(Clip, PasteIntoRangesClearsThemAndNeverTiles)
{
    struct Case {
        const char* name;
        int r1, c1, r2, c2;
        std::vector<std::pair<int, int>> filled, cleared;
    };
    const Case cases[] = {
        // one selected cell is a range: the top-left source cell only, the cell cleared first
        {"one cell", 8, 8, 8, 8, {{8, 8}}, {{8, 9}, {9, 8}}},
        // 2 x 2 into 5 x 5: the range cleared, its top-left 2 x 2 filled
        {"5 x 5", 8, 8, 12, 12, {{8, 8}, {8, 9}, {9, 8}, {9, 9}}, {{10, 10}, {12, 12}, {8, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases write to the same area, so each starts from an empty sheet and builds the
        // source block again.
        wks2::wksDeleteContents(w);
        Block();
        // The 99s fill rows and columns 8 to 12, so a cell found empty afterwards was cleared by
        // the paste and not just unused.
        for (int r = 8; r <= 12; ++r)
            for (int k = 8; k <= 12; ++k) wks2::wksSetCell(w, r, k, 99.0);
        // The copy has to come before the target is selected, since Select replaces the source
        // selection.
        Select(1, 1, 2, 2);
        ASSERT_TRUE(wlCopy(w, nullptr));
        Select(c.r1, c.c1, c.r2, c.c2);
        ASSERT_TRUE(wlPaste(w, nullptr));
        for (auto [r, k] : c.filled) EXPECT_NE(wks2::wksGetCellType(w, r, k), wks2::WKS_CELL_EMPTY) << r << "," << k;
        // Only cells inside the selected range are expected to be empty; those beyond its corners
        // are passed over.
        for (auto [r, k] : c.cleared)
            if (r <= c.r2 && k <= c.c2) {
                EXPECT_EQ(wks2::wksGetCellType(w, r, k), wks2::WKS_CELL_EMPTY) << r << "," << k;
            }
        // Tells the pasted 1 from the 99 that stood here before.
        EXPECT_EQ(Number(8, 8), 1);
        // Nothing was written here, and Number gives -1 for it. Repeating the 2 x 2 block from row
        // 8 would fill rows 8-9, 10-11 and 12-13 and so reach this cell.
        EXPECT_EQ(Number(13, 13), -1);
    }
}

TEST_F(Clip, WholeColumnsCopyTheUsedRowsAndAnEmptySheetItsActiveCell)
{
    Block();
    Select(-1, 2, 0, 2);
    ASSERT_TRUE(wlCopy(w, nullptr));
    ASSERT_FALSE(Notes().empty());
    // from row 0 to the last used row, not the whole column
    const QByteArray text = QGuiApplication::clipboard()->mimeData()->data("text/plain");
    // The used rows are 0 to 2. Column 2 is empty in row 0, which gives the bare line end at the
    // start.
    EXPECT_EQ(text.toStdString(), "\r\ntwo\r\n4\r\n");

    wks2::wksDeleteContents(w);
    wks2::wksClearSelections(w);
    wks2::wksSetActiveCell(w, 3, 3);
    Select(-1, -1, 0, 0);
    ASSERT_TRUE(wlCopy(w, nullptr));
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("text/plain").toStdString(), "\r\n");
}

TEST_F(Clip, ExchangeFormatsAsOtherProgramsReadThem)
{
    Block();
    // The semicolon, the quotes and the non-ASCII letter each put a different escaping or encoding
    // rule to the test below.
    wks2::wksSetCell(w, 1, 2, shr::GString(u"twö; \"2\""));
    Select(1, 1, 2, 2);
    ASSERT_TRUE(wlCopy(w, nullptr));
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // A field holding quotes is wrapped in quotes and its inner ones are doubled; the semicolon
    // needs nothing in tab-separated text.
    EXPECT_EQ(data->data("text/plain").toStdString(), "1\t\"twö; \"\"2\"\"\"\r\n3\t4\r\n");
    EXPECT_EQ(data->data("text/plain;charset=utf-8"), data->data("text/plain"));
    EXPECT_EQ(data->text().toStdString(), "1\t\"twö; \"\"2\"\"\"\r\n3\t4\r\n");
    const std::string sylk = data->data("application/x-sylk").toStdString();
    // SYLK doubles the semicolon as well as the quotes. Its rows and columns count from 1 within
    // the block, so sheet cell (1, 2) is written as Y1, X2.
    EXPECT_NE(sylk.find("C;Y1;X2;K\"twö;; \"\"2\"\"\""), std::string::npos) << sylk;
    EXPECT_NE(sylk.find("C;Y2;X2;K4"), std::string::npos) << sylk;

    // a block wider than SYLK holds is not announced in it
    for (int c = 0; c < 300; ++c) wks2::wksSetCell(w, 20, c, c * 1.0);
    Select(20, 0, 20, 299);
    ASSERT_TRUE(wlCopy(w, nullptr));
    const QStringList formats = QGuiApplication::clipboard()->mimeData()->formats();
    EXPECT_FALSE(formats.contains("application/x-sylk"));
    EXPECT_TRUE(formats.contains("text/plain"));
}

TEST_F(Clip, ForeignOrZeroMarkersAreNeverTaken)
{
    Block();
    Select(1, 1, 2, 2);
    ASSERT_TRUE(wlCopy(w, nullptr));
    const QByteArray own = QGuiApplication::clipboard()->mimeData()->data("VTWKS_Internal");
    ASSERT_EQ(own.size(), 24);
    QByteArray foreign = own;
    // Flipping one bit makes the byte differ whatever its value was.
    foreign[0] = static_cast<char>(foreign[0] ^ 1);  // another process
    QByteArray stale = own;
    stale[20] = static_cast<char>(stale[20] ^ 0x40);  // another token
    // Each marker travels with plain text unlike the copied block, so a marker wrongly accepted
    // would show as other cells than 7 and "seven".
    for (const QByteArray& marker : {foreign, stale, QByteArray(24, '\0'), QByteArray("x")}) {
        Offer(marker, "text/plain", "7\tseven\r\n");
        const WlClipFormat format = FindPasteFormat();
        EXPECT_EQ(format.fileFormat, 13);
        ASSERT_TRUE(PasteAt(10, 0));
        EXPECT_EQ(Number(10, 0), 7);
        EXPECT_EQ(Text(10, 1), "seven");
    }
}

TEST_F(Clip, TextFromOtherProgramsGoesThroughTheReaders)
{
    struct Case {
        const char* mime;
        QByteArray data;
        bool pasted;
    };
    const Case cases[] = {
        {"text/plain", "a\tb\r\n3\t4", true},
        {"text/plain;charset=utf-8", QString("é\t5").toUtf8(), true},
        {"application/x-sylk", "ID;P\r\nC;Y1;X1;K\"a\"\r\nC;Y2;X2;K4\r\nE\r\n", true},
        {"application/x-sylk", "not sylk", false},
        {"application/x-sylk", "ID;P\r\nC;Y9999999;X1;K1\r\nE\r\n", false},
        {"image/png", "x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mime);
        wks2::wksDeleteContents(w);
        // Reports pile up across cases, and the check for a failed paste must see only this
        // case's.
        Errors().reports.clear();
        Offer(QByteArray(), c.mime, c.data);
        EXPECT_EQ(PasteAt(0, 0), c.pasted);
        // A refused paste must leave the emptied sheet untouched, so this cell tells success from
        // failure in both directions.
        EXPECT_EQ(wks2::wksGetCellType(w, 0, 0) != wks2::WKS_CELL_EMPTY, c.pasted);
        if (!c.pasted) {
            EXPECT_FALSE(Errors().reports.empty());
        }
    }
}

TEST_F(Clip, APasteLargerThanTheSheetIsRefused)
{
    Offer(QByteArray(), "text/plain", "1\t2\r\n3\t4\r\n");
    // The data needs two rows and only one is left. The paste is refused as a whole, so not even
    // the row that would fit is written.
    EXPECT_FALSE(PasteAt(Wl().lastRow, 0));
    EXPECT_EQ(Errors().Last(), "The data on the clipboard does not fit on the worksheet at this cell");
    EXPECT_EQ(wks2::wksGetCellType(w, Wl().lastRow, 0), wks2::WKS_CELL_EMPTY);
}

TEST_F(Clip, CutClearsAfterTheCopyInAStepNamedDelete)
{
    Block();
    Select(1, 1, 2, 2);
    ASSERT_TRUE(wlCut(w, nullptr));
    EXPECT_EQ(wks2::wksGetCellType(w, 1, 1), wks2::WKS_CELL_EMPTY);
    EXPECT_EQ(Undo(), "Delete");
    EXPECT_EQ(Notes().back().code, WLN_CUT);
    // two selections change nothing
    Block();
    // Adds to the selection still there from the cut, which makes two.
    wks2::wksAddSelection(w, 5, 5, 5, 5);
    EXPECT_FALSE(wlCut(w, nullptr));
    EXPECT_EQ(Errors().Last(), "Cannot use this command on multiple selections");
    EXPECT_EQ(Number(1, 1), 1);
}

TEST_F(Clip, RenderAllKeepsTheDataButNotTheMarker)
{
    Block();
    Select(1, 1, 2, 2);
    ASSERT_TRUE(wlCopy(w, nullptr));
    ASSERT_TRUE(wlRenderAllClipboardFormats());
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // The marker is blanked, not removed, so a later paste goes by the exchange formats even in
    // this process.
    EXPECT_EQ(data->data("VTWKS_Internal"), QByteArray(24, '\0'));
    EXPECT_EQ(data->data("text/plain").toStdString(), "1\ttwo\r\n3\t4\r\n");
    EXPECT_NE(FindPasteFormat().clipboardFormat, wlPrivateClipboardFormat());
}

TEST_F(Clip, PasteSpecialListsEveryReadableFormat)
{
    Block();
    Select(1, 1, 2, 2);
    ASSERT_TRUE(wlCopy(w, nullptr));
    // This dialog is never shown; it only builds its list, so the entries can be checked before
    // the real one runs.
    WLPasteSpecialDlg probe(nullptr, u"Paste Special");
    ASSERT_TRUE(probe.BuildFormatList());
    ASSERT_EQ(probe.Entries().size(), 3u);
    EXPECT_EQ(probe.Entries()[0].ToUtf8(), "Sylk [SYLK]");
    EXPECT_EQ(probe.Entries()[1].ToUtf8(), "Text [Tab Separated Text]");
    // choose the Unicode text entry
    QTimer::singleShot(0, [] {
        // wlPasteSpecial blocks in a modal dialog, so this must be queued before the call; it then
        // runs from the dialog's own event loop.
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto* list = dialog->findChild<QListWidget*>();
        ASSERT_NE(list, nullptr);
        // The third entry, after Sylk and Text.
        list->setCurrentRow(2);
        for (auto* button : dialog->findChildren<QAbstractButton*>())
            if (button->text() == "OK") button->click();
    });
    wks2::wksClearSelections(w);
    wks2::wksSetActiveCell(w, 7, 7);
    ASSERT_TRUE(wlPasteSpecial(w, nullptr));
    EXPECT_EQ(Text(7, 8), "two");
    // read from text, the fixed format of the first cell does not come along
    wks2::WKSFORMAT format;
    ASSERT_TRUE(wks2::wksGetCellFormat(w, 7, 7, format));
    EXPECT_EQ(format.numberType, 0);
    EXPECT_EQ(Notes().back().code, WLN_PASTED_SPECIAL);
}

// ---- with other programs, on an X server ----

QByteArray RunServing(const QString& program, const QStringList& args, const QByteArray& input = {},
                      const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    // The program being run may ask this process for the clipboard data, so events must keep
    // flowing while it works. A plain blocking wait would leave both sides waiting.
    QEventLoop loop;
    QObject::connect(&process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &loop, &QEventLoop::quit);
    // Ends the wait after 30 seconds if the program never finishes.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    process.start(program, args);
    // A null input leaves the channel alone. Otherwise it is closed after writing, so that a
    // program reading to the end of its input can go on.
    if (!input.isNull()) {
        process.write(input);
        process.closeWriteChannel();
    }
    loop.exec();
    EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << ": " << process.readAllStandardOutput().toStdString();
    return process.readAllStandardOutput();
}

bool OnX()
{
    return QGuiApplication::platformName() == "xcb" && !QStandardPaths::findExecutable("xclip").isEmpty();
}

TEST_F(Clip, AcrossProgramsOnX)
{
    if (!OnX()) GTEST_SKIP() << "needs an X server and xclip (run under xvfb-run)";
    Block();
    Select(1, 1, 2, 2);
    ASSERT_TRUE(wlCopy(w, nullptr));
    EXPECT_EQ(RunServing("xclip", {"-o", "-selection", "clipboard", "-t", "text/plain"}).toStdString(),
              "1\ttwo\r\n3\t4\r\n");

    // a second copy of this program sees a marker that is not its own
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without this variable the child's only selected test would skip itself.
    env.insert("WKS_SECOND_INSTANCE", "1");
    const QByteArray second = RunServing(QCoreApplication::applicationFilePath(),
                                         {"--gtest_filter=Clip.SecondInstanceOnX"}, QByteArray(), env);
    // A skipped test also exits with 0, so the count in the output is what proves that the child's
    // checks ran.
    EXPECT_NE(second.indexOf("[  PASSED  ] 1 test"), -1) << second.toStdString();

    // text placed by another program is pasted as cells
    RunServing("xclip", {"-i", "-selection", "clipboard"}, "8\tnine\n10\t11\n");
    // News of the other program's data arrives as events, so this polls up to 50 times at 100 ms,
    // about 5 seconds, and stops once a readable format turns up.
    for (int i = 0; i < 50 && FindPasteFormat().fileFormat == wks2::WKS_FORMAT_UNKNOWN; ++i) {
        QEventLoop pause;
        QTimer::singleShot(100, &pause, &QEventLoop::quit);
        pause.exec();
    }
    ASSERT_TRUE(PasteAt(20, 0));
    EXPECT_EQ(Number(20, 0), 8);
    EXPECT_EQ(Text(20, 1), "nine");
    // The second line, ended by a bare line feed, lands one row down: 10 in column 0 and 11 in
    // column 1.
    EXPECT_EQ(Number(21, 1), 11);
}

TEST_F(Clip, SecondInstanceOnX)
{
    if (qEnvironmentVariableIsEmpty("WKS_SECOND_INSTANCE") || !OnX()) GTEST_SKIP() << "started by AcrossProgramsOnX";
    // The marker on the clipboard belongs to the parent process, so the search must pass over the
    // private format and settle on an exchange format.
    const WlClipFormat format = FindPasteFormat();
    EXPECT_NE(format.clipboardFormat, wlPrivateClipboardFormat());
    EXPECT_NE(format.fileFormat, wks2::WKS_FORMAT_UNKNOWN);
    ASSERT_TRUE(wlPaste(w, nullptr));
    // The new worksheet pastes from (0, 0), so the block's second column is column 1 here.
    EXPECT_EQ(Text(0, 1), "two");
    EXPECT_EQ(Number(1, 1), 4);
}

}  // namespace
