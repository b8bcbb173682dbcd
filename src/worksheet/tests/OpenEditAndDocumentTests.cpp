// File open, structural editing, data-file loading and the worksheet document.
#include "WorksheetTestSupport.h"

#include "worksheet/WksDoc.h"
#include "worksheet/WksView.h"
#include "worksheet/WlEdit.h"
#include "worksheet/WlOpen.h"
#include "worksheet/WlReport.h"

#include <commonlib/Exception.h>
#include <mfcwnd/Controls.h>
#include <mfcwnd/DialogProc.h>
#include <plotix_test/RecordingPresenter.h>

#include <QAbstractButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace wkslib2;
using wks_test::Errors;
using wks_test::Notes;

namespace {

// Tests the worksheet layer from file detection to the document and its view, using real files
// written to a test folder. Each test gets a fresh engine window in w, which TearDown destroys,
// while the last found format, the recorded notes and the error reports outlive a test and are
// reset by SetUp. The edit tests fill the grid, run an operation and compare cells, notifications
// and undo names. The later tests go through CWksDoc, the view's commands and the reader installed
// for file import, and they take out again what they install globally.
struct Worksheet : ::testing::Test {
    void SetUp() override
    {
        wks_test::StartLayer();
        w = wks2::wksCreateWindow(Wl().engine);
        // Detection tries the remembered format first, so a value left by an earlier test could
        // change what this one finds.
        wlLastFoundFormat() = wks2::WKS_FORMAT_UNKNOWN;
        Notes().clear();
        Errors().reports.clear();
    }
    void TearDown() override { wks2::wksDestroyWindow(w); }
    // Stores r * 10 + c in each cell, so a number tells where it came from after a shift: 21 was
    // written at row 2, column 1. This reads back clearly only below ten columns.
    void Fill(int rows, int columns)
    {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) wks2::wksSetCell(w, r, c, r * 10.0 + c);
    }
    double Value(int r, int c)
    {
        double v = -1;
        wks2::wksGetCell(w, r, c, &v, 8);
        return v;
    }
    HWKS w = nullptr;
};

TEST_F(Worksheet, DetectionDowngradesSearchesAndRemembers)
{
    const shr::GString csvNoExt(wks_test::Write("commas.foo", "a,b\n1,2\n").c_str());
    const shr::GString words(wks_test::Write("words.foo", "just words\n").c_str());
    const shr::GString slk(wks_test::Write("cells.xyz", "ID;P\nC;Y1;X1;K1\nE\n").c_str());
    // the CSV reader is sure of commas, but the extension names no readable format: only possible
    EXPECT_EQ(wks2::wksVTIOCheckFile(csvNoExt, 4), 1);
    EXPECT_EQ(wlCheckFileFormat(4, csvNoExt), 2);
    EXPECT_EQ(wlCheckFileFormat(4, shr::GString(wks_test::Write("c.csv", "a,b\n").c_str())), 1);
    // nothing certain; the first possible format shares the text reader, so CSV is taken
    int format = wks2::WKS_FORMAT_UNKNOWN;
    ASSERT_TRUE(wlDetectFileFormat(words, format));
    EXPECT_EQ(format, 4);
    EXPECT_EQ(wlLastFoundFormat(), 4);
    // a certain format is found by the search and tried first next time
    format = wks2::WKS_FORMAT_UNKNOWN;
    // Format 4 is remembered from the call above and is tried first, yet it must not win here: the
    // file's content is certain for format 2, and the extension .xyz gives no help.
    ASSERT_TRUE(wlDetectFileFormat(slk, format));
    EXPECT_EQ(format, 2);
    EXPECT_EQ(wlLastFoundFormat(), 2);
    format = wks2::WKS_FORMAT_UNKNOWN;
    ASSERT_TRUE(wlSearchFileFormat(slk, format, false));
    EXPECT_EQ(format, 2);
    // a binary file fits nothing; one whose extension names a format is taken as that format
    format = wks2::WKS_FORMAT_UNKNOWN;
    // The length is passed because the literal begins with a zero byte; a std::string built from
    // the pointer alone would stop there and the file would be empty.
    EXPECT_FALSE(wlDetectFileFormat(shr::GString(wks_test::Write("bin.xyz", std::string("\0\1\2", 3)).c_str()), format));
    format = wks2::WKS_FORMAT_UNKNOWN;
    EXPECT_TRUE(wlDetectFileFormat(shr::GString(wks_test::Write("bin.csv", std::string("\0\1\2", 3)).c_str()), format));
    EXPECT_EQ(format, 4);
    // unknown format without asking: the error of the open code
    shr::GString sheet;
    format = wks2::WKS_FORMAT_UNKNOWN;
    EXPECT_FALSE(wlPrepareOpen(shr::GString(wks_test::Write("b2.bin", std::string("\0\1", 2)).c_str()), nullptr, format,
                               nullptr, false, sheet));
    EXPECT_EQ(Errors().Last(), "Unknown or unsupported worksheet import format");
    EXPECT_FALSE(wlPrepareOpen(u"/no/such/file.csv", nullptr, format, nullptr, false, sheet));
    EXPECT_EQ(Errors().Last(), "Can't find file 'data file /no/such/file.csv'");
}

// A workbook of two sheets made with openpyxl.
std::string TwoSheetWorkbook()
{
    // Kept across calls, so one successful run of the Python script serves the tests that need the
    // workbook.
    static std::string path;
    if (!path.empty()) return path;
    path = wks_test::Folder().path().toStdString() + "/two sheets.xlsx";
    // The first sheet holds a number at A1 and the second a text at B2, which are (0, 0) and (1,
    // 1) in the engine's zero-based cells. The type found at one of them therefore tells which
    // sheet was loaded.
    const std::string script = "import openpyxl\nwb=openpyxl.Workbook()\nws=wb.active\nws.title='First'\nws['A1']=1\n"
                               "s=wb.create_sheet('Sec;ond')\ns['B2']='two'\nwb.save('" + path + "')\n";
    const std::string scriptPath = wks_test::Write("make.py", script);
    // A failed run clears the path, so the caller's check for an empty string fails the test and a
    // later call tries again.
    if (std::system(("/usr/bin/python3 '" + scriptPath + "'").c_str()) != 0) path.clear();
    return path;
}

TEST_F(Worksheet, WorkbookSheetsAndTheOptionBuffer)
{
    const std::string book = TwoSheetWorkbook();
    ASSERT_FALSE(book.empty()) << "python3-openpyxl is needed";
    const shr::GString path(book.c_str());
    EXPECT_TRUE(wlHasSeveralSheets(path, 18, false));
    // the Sheet option loads that sheet without asking; a name with ';' stays one value
    int format = wks2::WKS_FORMAT_UNKNOWN;
    shr::GString sheet;
    ASSERT_TRUE(wlPrepareOpen(path, u"Sheet=\"Sec;ond\"", format, nullptr, false, sheet));
    EXPECT_EQ(format, 18);
    EXPECT_EQ(sheet, shr::GString(u"Sec;ond"));
    ASSERT_TRUE(wlLoadIntoWindow(w, path, nullptr, format, false, sheet));
    EXPECT_EQ(wks2::wksGetCellType(w, 1, 1), wks2::WKS_CELL_TEXT);
    // without it the sheet is picked: the first one when nobody can be asked
    sheet.Empty();
    ASSERT_TRUE(wlPrepareOpen(path, u"", format, nullptr, true, sheet));
    EXPECT_EQ(sheet, shr::GString(u"First"));
    // 515 characters of options leave no room: the appended sheet is cut off, the first sheet loads
    const std::u16string longOptions = u"X=" + std::u16string(513, u'y');
    // sheet works in both directions: it asks for Sec;ond and comes back as First, the sheet
    // really loaded.
    sheet = u"Sec;ond";
    ASSERT_TRUE(wlLoadIntoWindow(w, path, longOptions.c_str(), 18, false, sheet));
    EXPECT_EQ(sheet, shr::GString(u"First"));
    EXPECT_EQ(wks2::wksGetCellType(w, 0, 0), wks2::WKS_CELL_NUMBER);
}

TEST_F(Worksheet, InsertAndDeleteNotifyTheirChangedBlocks)
{
    // The two rectangles count differently. rect has its right and bottom exclusive, while changed
    // is first row, first column, last row, last column, all inclusive. In the first case {1, 1,
    // 3, 2} is row 1, columns 1 to 2; pushing those columns down one row moves the used end from
    // row 4 to 5, hence {1, 1, 5, 2}.
    struct Case {
        bool insert;
        CellRect rect;  // left, top, right, bottom
        int type;
        // An insert extends the block by the cells put in. A delete leaves its end at the old used
        // edge, because the cells emptied there have changed too.
        WlRange changed;
        // Deleting rows 1 and 2 brings row 5 to the probe, which is empty, so 0; deleting column 1
        // brings 32 over from column 2.
        double atProbe;  // value at (3, 1) afterwards (0 when empty)
    };
    // used area rows 0..4, columns 0..3
    const Case cases[] = {
        {true, {1, 1, 3, 2}, SHIFT_VERTICAL, {1, 1, 5, 2}, 21},
        {true, {1, 1, 3, 2}, SHIFT_HORIZONTAL, {1, 1, 1, 5}, 31},
        {true, {0, 1, 1, 3}, SHIFT_ROWS, {1, 0, 6, 3}, 11},
        {true, {1, 0, 2, 1}, SHIFT_COLUMNS, {0, 1, 4, 4}, 0},
        {false, {1, 1, 3, 2}, SHIFT_VERTICAL, {1, 1, 4, 2}, 41},
        {false, {1, 1, 3, 2}, SHIFT_HORIZONTAL, {1, 1, 1, 3}, 31},
        {false, {0, 1, 1, 3}, SHIFT_ROWS, {1, 0, 4, 3}, 0},
        {false, {1, 0, 2, 1}, SHIFT_COLUMNS, {0, 1, 4, 3}, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.insert ? "insert " : "delete ") + std::to_string(c.type));
        // Emptied first, because the insert cases push cells past row 4 or column 3 and that
        // larger used area would change the next case's expected block.
        wks2::wksDeleteContents(w);
        Fill(5, 4);
        Notes().clear();
        EXPECT_TRUE(c.insert ? wlInsertRange(w, c.rect, c.type) : wlDeleteRange(w, c.rect, c.type));
        ASSERT_EQ(Notes().size(), 1u);
        EXPECT_EQ(Notes()[0].code, WLN_CELLS_CHANGED);
        const WlRange& r = Notes()[0].range;
        EXPECT_EQ((std::vector<int>{r.firstRow, r.firstColumn, r.lastRow, r.lastColumn}),
                  (std::vector<int>{c.changed.firstRow, c.changed.firstColumn, c.changed.lastRow, c.changed.lastColumn}));
        EXPECT_EQ(Value(3, 1), c.atProbe);
    }
    // an empty worksheet: nothing changes, nothing is told, and it succeeds
    wks2::wksDeleteContents(w);
    Notes().clear();
    EXPECT_TRUE(wlInsertRange(w, {0, 0, 1, 1}, SHIFT_VERTICAL));
    EXPECT_TRUE(wlDeleteRange(w, {0, 0, 1, 1}, SHIFT_ROWS));
    EXPECT_TRUE(Notes().empty());
    // The expression is false, and the test passes, if type 9 is refused or if it succeeds without
    // a note; only a success that also notifies would fail.
    EXPECT_FALSE(wlInsertRange(w, {0, 0, 1, 1}, 9) && !Notes().empty());
}

TEST_F(Worksheet, WholeRowsAndColumnsNeedNoDialogAndAreOneUndoStep)
{
    Fill(3, 3);
    // A column of -1 marks the whole row. That already says which way to shift, so the command
    // runs with no dialog; a single selected cell brings one up, as the dialog test below uses.
    wks2::wksAddSelection(w, 1, -1, 1, 0);  // row 2 whole
    ASSERT_TRUE(wlInsertCommand(w, nullptr));
    EXPECT_EQ(Value(2, 0), 10);
    EXPECT_EQ(wks2::wksGetCellType(w, 1, 0), wks2::WKS_CELL_EMPTY);
    ASSERT_EQ(Notes().size(), 2u);
    EXPECT_EQ(Notes()[1].code, WLN_INSERTED);
    char16_t name[80];
    ASSERT_TRUE(wks2::wksGetUndoName(w, name, 80));
    EXPECT_EQ(std::u16string(name), u"Insert");
    wks2::wksClearSelections(w);
    wks2::wksAddSelection(w, -1, 0, 0, 0);  // column A whole
    ASSERT_TRUE(wlDeleteCommand(w, nullptr));
    EXPECT_EQ(Value(0, 0), 1);
    ASSERT_TRUE(wks2::wksGetUndoName(w, name, 80));
    EXPECT_EQ(std::u16string(name), u"Delete");
    // Two undo calls are enough for two commands, since each is a single step. The 10 back at (1,
    // 0) shows that the delete and the insert are both reversed.
    EXPECT_TRUE(wks2::wksUndo(w));
    EXPECT_TRUE(wks2::wksUndo(w));
    EXPECT_EQ(Value(1, 0), 10);

    // Clear: every selection and the active cell, one step "Clear"
    wks2::wksClearSelections(w);
    wks2::wksAddSelection(w, 0, 0, 0, 1);
    wks2::wksAddSelection(w, -1, 2, 0, 2);
    wks2::wksSetActiveCell(w, 2, 0);
    Notes().clear();
    ASSERT_TRUE(wlClear(w));
    for (auto [r, c] : std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 2}, {2, 2}, {2, 0}})
        EXPECT_EQ(wks2::wksGetCellType(w, r, c), wks2::WKS_CELL_EMPTY) << r << "," << c;
    EXPECT_EQ(Value(1, 1), 11);
    ASSERT_TRUE(wks2::wksGetUndoName(w, name, 80));
    EXPECT_EQ(std::u16string(name), u"Clear");
    ASSERT_EQ(Notes().size(), 2u);
    EXPECT_EQ(Notes()[1].code, WLN_CLEARED);
}

TEST_F(Worksheet, ShiftDialogPresetAndRadioMap)
{
    EXPECT_EQ(ShiftRadioForType(SHIFT_HORIZONTAL), 101);
    EXPECT_EQ(ShiftRadioForType(SHIFT_VERTICAL), 102);
    EXPECT_EQ(ShiftRadioForType(SHIFT_ROWS), 103);
    EXPECT_EQ(ShiftRadioForType(SHIFT_COLUMNS), 104);
    // Going from radio to type and back must return the same radio, so the two maps stay inverse
    // for the four buttons; a change to one map needs the same change in the other.
    for (int radio = 101; radio <= 104; ++radio) EXPECT_EQ(ShiftRadioForType(ShiftTypeForRadio(radio)), radio);
    for (bool insert : {true, false}) {
        SCOPED_TRACE(insert ? "Insert" : "Delete");
        QString checked, caption;
        // while the dialog runs: read the preset, choose "Entire Row", press OK
        QTimer::singleShot(0, [&] {
            // This runs inside the dialog's own event loop. The timer is set before RunShiftDialog
            // because that call does not return until the dialog closes, and the captured strings
            // live in the loop body, which outlasts it.
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog) return;
            caption = dialog->windowTitle();
            // The checked state is read before the click in each turn, so the Row button chosen
            // here is not taken for the preset. The texts include the & that marks the keyboard
            // letter.
            for (auto* button : dialog->findChildren<QAbstractButton*>()) {
                if (button->isChecked()) checked = button->text();
                if (button->text() == "Entire &Row") button->click();
            }
            // A second pass presses OK, because the choice has to be made before the dialog
            // closes.
            for (auto* button : dialog->findChildren<QAbstractButton*>())
                if (button->text() == "OK") button->click();
        });
        int type = 0;
        ASSERT_TRUE(RunShiftDialog(nullptr, insert, type));
        EXPECT_EQ(caption, insert ? "Insert" : "Delete");
        EXPECT_EQ(checked, insert ? "Shift Cells R&ight" : "Shift Cells &Left");
        EXPECT_EQ(type, SHIFT_ROWS);
    }
    // Cancel leaves the step with nothing done
    Fill(2, 2);
    wks2::wksAddSelection(w, 0, 0, 0, 0);
    QTimer::singleShot(0, [] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            for (auto* button : dialog->findChildren<QAbstractButton*>())
                if (button->text() == "Cancel") button->click();
    });
    EXPECT_FALSE(wlInsertCommand(w, nullptr));
    char16_t name[80];
    EXPECT_FALSE(wks2::wksGetUndoName(w, name, 80));
}

TEST_F(Worksheet, MergeStacksFilesAndLinkingFindsOpenFiles)
{
    const shr::GString a(wks_test::Write("a.csv", "1,2\n3,4\n").c_str());
    // The first row and the first column of this file are empty, so its used block is just the 5
    // and 6. a.csv fills (1, 1) to (2, 2) from the active cell, and that block follows directly
    // below at (3, 1) and (3, 2).
    const shr::GString b(wks_test::Write("b.csv", ",,\n,5,6\n").c_str());
    wks2::wksSetActiveCell(w, 1, 1);
    wks2::wksSetDefaultColumnWidth(w, 2000);
    wks2::WKSFORMAT fixed;
    fixed.numberType = 1;
    wks2::wksSetWorksheetFormat(w, fixed);
    ASSERT_TRUE(wlMergeFileList(w, {a, b}, false, wks2::WKS_FORMAT_UNKNOWN));
    // the last file's layout replaces the worksheet's
    EXPECT_EQ(wks2::wksGetDefaultColumnWidth(w), 1152);
    wks2::WKSFORMAT layout;
    wks2::wksGetWorksheetFormat(w, layout);
    EXPECT_EQ(layout.numberType, 0);
    EXPECT_EQ(Value(1, 1), 1);
    EXPECT_EQ(Value(2, 2), 4);
    EXPECT_EQ(Value(3, 1), 5) << "each file's used block starts at its first used cell";
    EXPECT_EQ(Value(3, 2), 6);
    EXPECT_EQ(Notes().back().code, WLN_MERGED);

    // a second worksheet opening the same file (any case) links to the first
    HWKS other = wks2::wksCreateWindow(Wl().engine);
    int format = wks2::WKS_FORMAT_UNKNOWN;
    ASSERT_TRUE(wlLoadDataFile(other, a, nullptr, 0, format, nullptr));
    HWKS third = wks2::wksCreateWindow(Wl().engine);
    format = wks2::WKS_FORMAT_UNKNOWN;
    shr::GString upper = a;
    ASSERT_TRUE(wlLoadDataFile(third, a, nullptr, WLOPEN_LINK, format, nullptr));
    EXPECT_EQ(wks2::wksGetDataId(third), wks2::wksGetDataId(other));
    format = wks2::WKS_FORMAT_UNKNOWN;
    // The shared load returns the window whose data it took. Both other and third hold that data,
    // and the answer is other, the one that loaded the file itself.
    EXPECT_EQ(wlLoadDataFileShared(w, a, nullptr, WLOPEN_LINK, format, nullptr), other);
    wks2::wksDestroyWindow(third);
    wks2::wksDestroyWindow(other);
}

TEST_F(Worksheet, DocumentOnTheStackReadsAFileAndLeavesNoWindow)
{
    const int before = wks2::wksGetCallerViews(Wl().engine, nullptr, 0);
    const shr::GString csv(wks_test::Write("points.csv", "id,x,y\n1,10.5,20\n2,11,21.25\n").c_str());
    {
        // A document creates an engine window of its own and gives it up in its destructor, so the
        // inner block is what lets the count be compared again afterwards.
        CWksDoc doc;
        EXPECT_EQ(wks2::wksGetCallerViews(Wl().engine, nullptr, 0), before + 1);
        EXPECT_EQ(doc.GetOpenFlags(), 3u);
        // The 4 here is not the file format, although GetFileFormat returns 4 below: the workbook
        // at the end of the test is opened with 4 as well.
        ASSERT_TRUE(doc.OpenDataFile(csv, shr::GString(), 4, nullptr));
        EXPECT_EQ(doc.GetCellType(0, 0), wks2::WKS_CELL_TEXT);
        shr::GString text;
        doc.GetCellText(0, 1, text);
        EXPECT_EQ(text, shr::GString(u"x"));
        double v = 0;
        EXPECT_TRUE(doc.GetCellValue(2, 2, v));
        EXPECT_EQ(v, 21.25);
        EXPECT_FALSE(doc.GetCellValue(0, 0, v)) << "a text is no number";
        EXPECT_EQ(doc.GetFileFormat(), 4);
        EXPECT_EQ(doc.GetTitle(), shr::GString(u"points.csv")) << "a single-sheet file keeps the framework's title";
        // a filter id in the open options chooses the format
        doc.SetOpenOptions(u"FilterID=txt");
        EXPECT_TRUE(doc.OnOpenDocument(csv));
        EXPECT_EQ(doc.GetFileFormat(), 13);
        EXPECT_FALSE(doc.IsModified());
    }
    EXPECT_EQ(wks2::wksGetCallerViews(Wl().engine, nullptr, 0), before);

    const std::string book = TwoSheetWorkbook();
    ASSERT_FALSE(book.empty());
    CWksDoc doc;
    ASSERT_TRUE(doc.OpenDataFile(shr::GString(book.c_str()), u"Sheet=\"Sec;ond\"", 4, nullptr));
    EXPECT_EQ(doc.GetTitle(), shr::GString(u"two sheets.xlsx!Sec;ond"));
    shr::GString text;
    doc.GetCellText(1, 1, text);
    EXPECT_EQ(text, shr::GString(u"two"));
    Errors().reports.clear();
    EXPECT_FALSE(doc.OpenDataFile(u"/no/such.csv", shr::GString(), 4, nullptr));
    EXPECT_EQ(doc.GetTitle(), shr::GString(u"two sheets.xlsx!Sec;ond")) << "a failed load keeps the title";
    EXPECT_FALSE(Errors().reports.empty());
}

}  // namespace

namespace {

// The Open dialog answered with one file.
struct OneFileUi : IWlOpenUi {
    shr::GString file;
    bool RunOpenDialog(CWnd*, const shr::GString&, const shr::GString&, bool, bool, std::vector<shr::GString>& paths,
                       bool& showOptions, bool& database) override
    {
        paths = {file};
        showOptions = false;
        database = false;
        return true;
    }
    int ChooseFormat(CWnd*, const shr::GString&, const FormatCodeList&) override { return -1; }
    int PickSheet(const shr::GString&, const std::vector<shr::GString>&) override { return 1; }
};

TEST_F(Worksheet, ViewShowsTheDocumentAndItsCommandsAreNamedSteps)
{
    CWksDoc doc;
    ASSERT_TRUE(doc.OpenDataFile(shr::GString(wks_test::Write("view.csv", "1,2\n3,4\n").c_str()), shr::GString(), 4, nullptr));
    CWnd parent;
    CWksView* view = wks_test::ShowView(parent, doc);
    ASSERT_NE(view, nullptr);
    HWKS shown = view->GetWorksheetWindow();
    ASSERT_NE(wks2::wksGetWidget(shown), nullptr) << "a visible engine window";
    // The view's window and the document share one data set, so an edit made through the view can
    // be read back with doc's own getters.
    EXPECT_EQ(wks2::wksGetDataId(shown), doc.GetDataId());

    // Sends the command by the route of a menu click and then reads the newest undo step.
    // Neighbouring commands have different names, so one that did nothing is caught by the name
    // left from the one before.
    const auto command = [&](UINT id, const char16_t* step) {
        view->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr);
        shr::GString name;
        EXPECT_TRUE(doc.GetUndoName(name));
        EXPECT_EQ(name, shr::GString(step));
    };
    // A whole row is selected so that Insert opens no dialog. No new selection is made for Delete
    // and Clear, which work on what is selected by then.
    wks2::wksAddSelection(shown, 0, -1, 0, 0);
    command(ID_WKS_INSERT, u"Insert");
    EXPECT_EQ(doc.GetCellType(0, 0), wks2::WKS_CELL_EMPTY);
    command(ID_WKS_DELETE, u"Delete");
    command(ID_WKS_CLEAR, u"Clear");
    OneFileUi ui;
    ui.file = shr::GString(wks_test::Write("more.csv", "9\n").c_str());
    wlSetOpenUi(&ui);
    wks2::wksClearSelections(shown);
    wks2::wksSetActiveCell(shown, 5, 0);
    command(ID_WKS_LOAD_DATA, u"Import Data");
    // Taken out while ui still exists, because it is a local object and must not be reachable once
    // the test ends.
    wlSetOpenUi(nullptr);
    double v = 0;
    EXPECT_TRUE(doc.GetCellValue(5, 0, v));
    EXPECT_EQ(v, 9);
    // loading a file again gives the document a new data set, which the view follows
    ASSERT_TRUE(doc.OpenDataFile(ui.file, shr::GString(), 4, nullptr));
    EXPECT_EQ(wks2::wksGetDataId(shown), doc.GetDataId());
    // Destroyed while parent and doc are still alive; both are locals that end with the test.
    view->DestroyWindow();
}

}  // namespace

#include "worksheet/WksDocReader.h"

namespace {

TEST_F(Worksheet, FileImportReadsDataFilesThroughTheWorksheet)
{
    // Sets the factory that CreateWksDoc uses; it stays set beyond this test unless
    // SetWksDocFactory({}) empties it at the end.
    InstallDataFileReader();
    const int before = wks2::wksGetCallerViews(Wl().engine, nullptr, 0);
    {
        // one column, which the table reader of the exchange library cannot read
        std::unique_ptr<IDataWorksheet> wks = CreateWksDoc();
        ASSERT_TRUE(wks->OpenDataFile(CString(wks_test::Write("one.csv", "x\n1.5\n2\n").c_str()), CString(),
                                      IDataWorksheet::OPEN_ASK_FORMAT, nullptr));
        int r1, c1, r2, c2;
        ASSERT_TRUE(wks->GetUsedLimits(r1, c1, r2, c2));
        EXPECT_EQ((std::vector<int>{r1, c1, r2, c2}), (std::vector<int>{0, 0, 2, 0}));
        CString text;
        EXPECT_TRUE(wks->GetCellText(0, 0, text));
        EXPECT_EQ(text, CString(u"x"));
        double v = 0;
        EXPECT_TRUE(wks->GetCellValue(1, 0, v));
        EXPECT_EQ(v, 1.5);
        EXPECT_EQ(wks->GetCellType(2, 0), CELL_NUMBER);
        EXPECT_FALSE(wks->GetCellText(5, 5, text));
        // an OpenDocument spreadsheet, which no worksheet format reads, goes to the import's table reader
        const std::string csv = wks_test::Write("for-ods.csv", "name,value\na,2\n");
        const std::string ods = wks_test::Folder().path().toStdString() + "/table.ods";
        ASSERT_EQ(std::system(("ogr2ogr -f ODS '" + ods + "' '" + csv + "' 2>/dev/null").c_str()), 0);
        // The same object is opened a second time, so the rows of the first file have to give way:
        // (1, 0) now reads a where it held 1.5.
        ASSERT_TRUE(wks->OpenDataFile(CString(ods.c_str()), CString(), IDataWorksheet::OPEN_ASK_FORMAT, nullptr));
        EXPECT_TRUE(wks->GetCellText(1, 0, text));
        EXPECT_EQ(text, CString(u"a"));
    }
    EXPECT_EQ(wks2::wksGetCallerViews(Wl().engine, nullptr, 0), before) << "no window is left behind";
    SetWksDocFactory({});
}

// A workbook whose only cell is the sheet's last (XFD1048576), as File
// Import reads it: its used area is the whole sheet, its walk one cell.
TEST_F(Worksheet, FileImportWalksOnlyTheCellsAWorkbookHolds)
{
    InstallDataFileReader();
    const std::string path = wks_test::Folder().path().toStdString() + "/lastcell.xlsx";
    ASSERT_EQ(std::system(("/usr/bin/python3 -c 'import openpyxl, sys; b = openpyxl.Workbook(); b.active[\"XFD1048576\"] = 5; "
                           "b.save(sys.argv[1])' '" + path + "'").c_str()),
              0);
    std::unique_ptr<IDataWorksheet> wks = CreateWksDoc();
    ASSERT_TRUE(wks->OpenDataFile(CString(path.c_str()), CString(), IDataWorksheet::OPEN_ASK_FORMAT, nullptr));
    int r1, c1, r2, c2;
    ASSERT_TRUE(wks->GetUsedLimits(r1, c1, r2, c2));
    EXPECT_EQ((std::vector<int>{r2, c2}), (std::vector<int>{wks2::WKS_MAX_ROWS - 1, wks2::WKS_MAX_COLUMNS - 1}));
    int row = 0, column = 0;
    // row and column carry the start in and the found cell out. From (0, 0) one call jumps
    // straight to the last cell, without a stop at the empty ones between.
    ASSERT_TRUE(wks->GetNextCell(row, column));
    EXPECT_EQ((std::vector<int>{row, column}), (std::vector<int>{wks2::WKS_MAX_ROWS - 1, wks2::WKS_MAX_COLUMNS - 1}));
    // Now one past the last row; the call has to accept that position and answer that nothing is
    // left.
    ++row;
    column = 0;
    EXPECT_FALSE(wks->GetNextCell(row, column));
    SetWksDocFactory({});
}

// File Import streams a workbook's sheet (".xlsx" and ".xlsm") through the
// import's table reader, not the worksheet engine's reader: a sheet cut
// short keeps its rows before the cut and says so, where the engine reads
// nothing of it.
TEST_F(Worksheet, FileImportStreamsWorkbooksAndKeepsTheRowsOfOneCutShort)
{
    // The import's warning starts the program's error reporter, which takes
    // the internal errors of the process; the later cases expect them plain.
    struct KeepInternalErrors {
        // Saved when keep is created and restored by its destructor, which also runs when an
        // ASSERT leaves the test early. keep is declared first and so outlives the presenter and
        // the worksheet.
        shr::InternalErrorHandlerFn was = shr::CSystemInfo::Instance().GetInternalErrorHandler();
        ~KeepInternalErrors() { shr::CSystemInfo::Instance().InternalErrorHandler(was); }
    } keep;
    InstallDataFileReader();
    const std::string folder = wks_test::Folder().path().toStdString();
    for (const char* name : {"cut.xlsx", "cut.xlsm"}) {
        SCOPED_TRACE(name);
        const std::string path = folder + "/" + name;
        // The text stops inside the value of row 3. Rows 1 and 2 are closed and are kept, so the
        // last row is 1 counted from 0, and the unfinished 3 is dropped.
        const std::string sheet =
            "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
            "<row r=\"1\"><c><v>1</v></c></row><row r=\"2\"><c><v>2</v></c></row><row r=\"3\"><c><v>3";
        const std::string script = wks_test::Write(
            "cut.py", "import sys, zipfile\nzipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED).writestr("
                      "'xl/worksheets/sheet1.xml', '" + sheet + "')\n");
        ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + path + "'").c_str()), 0);
        plotix_test::InstalledPresenter presenter(plotix_test::kShowBoxes);
        std::unique_ptr<IDataWorksheet> wks = CreateWksDoc();
        ASSERT_TRUE(wks->OpenDataFile(CString(path.c_str()), CString(), IDataWorksheet::OPEN_ASK_FORMAT, nullptr));
        int r1, c1, r2, c2;
        ASSERT_TRUE(wks->GetUsedLimits(r1, c1, r2, c2));
        EXPECT_EQ((std::vector<int>{r2, c2}), (std::vector<int>{1, 0}));
        double v = 0;
        EXPECT_TRUE(wks->GetCellValue(1, 0, v));
        EXPECT_EQ(v, 2);
        EXPECT_TRUE(presenter.Saw("'" + path + "' was not read whole (2 rows read): its sheet is cut short."))
            << presenter.Last();
    }
    EXPECT_TRUE(Errors().reports.empty()) << Errors().Last();
    SetWksDocFactory({});
}

}  // namespace
