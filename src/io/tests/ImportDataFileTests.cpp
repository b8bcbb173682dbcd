// The Import Data File dialog on the offscreen platform, over tables read
// from CSV files.
#include "IoTestSupport.h"
#include "WorkbookArchive.h"

#include "io/ImportDatDlg.h"
#include "io/WksDoc.h"

#include "objects/DrawMarker.h"
#include "objects/DrawPostObj.h"
#include "objects/PlxProgress.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Row i holds 1000 + i, 2000 + 2i and a third value that is 1e20 in the first row and 1.5 in the
// others, so i = 2 gives "1002,2004,1.5". The header goes in front as it stands and must bring its
// own line end.
std::string Rows(int count, const std::string& header = std::string())
{
    std::string text = header;
    for (int i = 0; i < count; ++i)
        text += std::to_string(1000 + i) + "," + std::to_string(2000 + 2 * i) + "," + (i == 0 ? "1e20" : "1.5") + "\n";
    return text;
}

}  // namespace

// The dialog gets plain pointers to the table and the import, so the fixture owns all three. They
// are declared in the order in which they are built; destruction runs the other way and takes the
// dialog first.
class DataFileTest : public ImportTest {
protected:
    // A project without data fields.
    void SetUp() override
    {
        ImportTest::SetUp();
        // Tests that need fields add their own, so attribute 0 is the first field that a test
        // adds.
        doc->m_DataListMgr.SetFieldCount(0);
    }
    // Opens the table and the dialog over it, for the command's import.
    void Open(const std::string& name, const std::string& text) { OpenPath(CString::FromUtf8(WriteTemp(name, text))); }
    // Builds the chain in the order its parts need: the table is opened, the import made over the
    // project, then the dialog over both. The ASSERT macros return from the function they stand
    // in, which is why this one has to be void.
    void OpenPath(const CString& file)
    {
        path = file;
        wks = CreateOgrTableDoc();
        // A failed open prints the last message shown to the user. The check for an empty list is
        // needed because back() on an empty vector is undefined.
        ASSERT_TRUE(wks->OpenDataFile(path, CString(), wkslib2::IDataWorksheet::OPEN_ASK_FORMAT, nullptr))
            << (presenter.texts.empty() ? std::string() : presenter.texts.back().ToUtf8());
        import = std::make_unique<CImport>(doc.get());
        dlg = std::make_unique<CImportDatDlg>(path, wks.get(), import.get());
        ASSERT_TRUE(dlg->Create(nullptr));
    }
    // Without the post map option an import adds one marker for a point, so this count stands for
    // the rows that came in.
    int Markers() const { return doc->m_DispList.GetCountOfType(VTOBJ_MARKER); }

    CString path;
    std::unique_ptr<wkslib2::IDataWorksheet> wks;
    std::unique_ptr<CImport> import;
    std::unique_ptr<CImportDatDlg> dlg;
};

TEST_F(DataFileTest, SixtyRowsShowFortyNineAndImportAll)
{
    Open("sixty.csv", Rows(60));
    EXPECT_EQ(dlg->m_strXField, CString(u"Field1"));
    EXPECT_EQ(dlg->m_strYField, CString(u"Field2"));
    EXPECT_TRUE(dlg->IsImportEnabled());
    EXPECT_EQ(dlg->GetPreviewRowCount(), CImportDatDlg::kPreviewRows);
    // Row 0 of the preview holds the field names, which puts table row i into preview row i + 1:
    // row 1 shows 1000, row 49 shows 1000 + 48.
    EXPECT_EQ(dlg->GetPreviewText(0, 0), CString(u"Field1"));
    EXPECT_EQ(dlg->GetPreviewText(1, 0), CString(u"1000"));
    // The file says "1e20"; the preview shows the number as formatted, not the text of the file.
    EXPECT_EQ(dlg->GetPreviewText(1, 2), CString(u"1E+20"));
    EXPECT_EQ(dlg->GetPreviewText(49, 0), CString(u"1048"));
    EXPECT_EQ(dlg->GetPreviewColumnWidth(0), 95);
    dlg->OnImport();
    // The import walks the whole table, beyond the rows that the preview shows.
    EXPECT_EQ(Markers(), 60);
    const CDrawObject* last = doc->m_DispList.GetLastObject();
    // Objects join the list in table order, so the last one is row i = 59: 1000 + 59 and 2000 + 2
    // * 59.
    EXPECT_EQ(last->GetRealPoints()[0], DPoint2(1059, 2118));
}

TEST_F(DataFileTest, TheHeaderSwitchNamesTheColumnsAndItsRowAddsNothing)
{
    Open("header.csv", Rows(5, "east,north,depth\n"));
    // Switching the option takes effect at once: the names are read again from the first row, and
    // the X and Y choices follow them.
    dlg->SetOptionValue(CImportDatDlg::ITEM_HEADER, 1);
    EXPECT_EQ(dlg->m_FieldNames, (std::vector<CString>{u"east", u"north", u"depth"}));
    EXPECT_EQ(dlg->m_strXField, CString(u"east"));
    EXPECT_EQ(dlg->m_strYField, CString(u"north"));
    EXPECT_EQ(dlg->GetPreviewText(0, 2), CString(u"depth"));
    dlg->OnImport();
    EXPECT_EQ(Markers(), 5);
}

TEST_F(DataFileTest, OneColumnLeavesYEmptyAndImportDisabled)
{
    OpenPath(Fixture("column.ods"));
    // A single column gets a width of 400, where the three columns of the sixty-row table get 95
    // for the first.
    EXPECT_EQ(dlg->GetPreviewColumnWidth(0), 400);
    EXPECT_EQ(dlg->m_strXField, CString(u"Field1"));
    EXPECT_TRUE(dlg->m_strYField.IsEmpty());
    EXPECT_FALSE(dlg->IsImportEnabled());
    // The value is a zero-based column index. Y now names the same column as X, which is enough to
    // enable the import: both must be chosen, but they need not differ.
    dlg->SetOptionValue(CImportDatDlg::ITEM_Y, 0);
    EXPECT_TRUE(dlg->IsImportEnabled());
}

TEST_F(DataFileTest, APostMapOf4500PointsShowsEverySecond)
{
    // The field is in the project before the dialog is built over it, so the dialog finds a field
    // to match with a column.
    doc->m_DataListMgr.AddField({u"Value", 0});
    Open("many.csv", Rows(4500));
    dlg->SetOptionValue(CImportDatDlg::ITEM_POST_MAP, 1);
    // Matches the project's first field with column 2, counted from zero: the third column, whose
    // first value is 1e20.
    dlg->SetOptionValue(CImportDatDlg::ITEM_FIRST_FIELD, 2);
    dlg->OnImport();
    // A post map is one object that holds all the points, in place of one marker for a point.
    ASSERT_EQ(doc->m_DispList.GetCount(), 1);
    auto* post = dynamic_cast<CDrawPostObj*>(doc->m_DispList.GetFirstObject());
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(post->GetPointCount(), 4500);
    // Thinning touches the display alone. All 4500 points and their values stay in the object, and
    // a frequency of 2 shows every second one; the ten points of the next test keep a frequency of
    // 1.
    EXPECT_EQ(post->GetPointFrequency(), 2);
    ASSERT_EQ(post->GetDataValues().GetCount(), 4500);
    EXPECT_EQ(post->GetDataValues()[0], u"1E+20");
}

TEST_F(DataFileTest, APostMapWithoutFieldsHasNoValues)
{
    Open("nofields.csv", Rows(10));
    dlg->SetOptionValue(CImportDatDlg::ITEM_POST_MAP, 1);
    dlg->OnImport();
    auto* post = dynamic_cast<CDrawPostObj*>(doc->m_DispList.GetFirstObject());
    ASSERT_NE(post, nullptr);
    // The project has no field to match, so the map carries points without a value list, not a
    // list of empty texts.
    EXPECT_EQ(post->GetDataValues().GetCount(), 0);
    EXPECT_EQ(post->GetPointFrequency(), 1);
}

TEST_F(DataFileTest, MatchedColumnsFillTheirFieldsWithNumberTexts)
{
    doc->m_DataListMgr.AddField({u"Value", 0});
    Open("match.csv", Rows(3));
    dlg->SetOptionValue(CImportDatDlg::ITEM_FIRST_FIELD, 2);
    // Index 2 is the third column. With the header switch off, the columns take the names Field1,
    // Field2 and so on, counted from one.
    EXPECT_EQ(dlg->m_PageFieldMatchArray[0].m_strImportField, CString(u"Field3"));
    dlg->OnImport();
    ASSERT_EQ(Markers(), 3);
    // Attributes are texts, and numbers reach them in the same format as in the preview: 1e20
    // becomes "1E+20".
    EXPECT_EQ(doc->m_DispList.GetFirstObject()->GetAttribute(0), CString(u"1E+20"));
    EXPECT_EQ(doc->m_DispList.GetLastObject()->GetAttribute(0), CString(u"1.5"));
}

TEST_F(DataFileTest, AppendAndReplaceFields)
{
    doc->m_DataListMgr.AddField({u"Depth", 0});
    Open("append.csv", Rows(2));
    dlg->SetOptionValue(CImportDatDlg::ITEM_METHOD, CImportDatDlg::METHOD_APPEND);
    // Appending makes a new field from each column, so there is nothing to match and the matching
    // option is locked.
    EXPECT_TRUE(dlg->IsOptionReadOnly(CImportDatDlg::ITEM_FIRST_FIELD));
    dlg->OnImport();
    // The existing field keeps index 0 and the three columns follow as 1 to 3, so attribute 3
    // below is the third column, 1.5 in the second row.
    EXPECT_EQ(FieldNames(), (std::vector<CString>{u"Depth", u"Field1", u"Field2", u"Field3"}));
    EXPECT_EQ(doc->m_DispList.GetLastObject()->GetAttribute(3), CString(u"1.5"));

    // The second table goes into the same project, which still holds four fields and the two
    // markers of the first import. The new markers are added behind them, so the last object
    // belongs to this table.
    Open("replace.csv", Rows(2));
    dlg->SetOptionValue(CImportDatDlg::ITEM_METHOD, CImportDatDlg::METHOD_REPLACE);
    dlg->OnImport();
    EXPECT_EQ(FieldNames(), (std::vector<CString>{u"Field1", u"Field2", u"Field3"}));
    // With the old fields gone, attribute 0 is now the first column: 1000 + 1 for the second row.
    EXPECT_EQ(doc->m_DispList.GetLastObject()->GetAttribute(0), CString(u"1001"));
}

TEST_F(DataFileTest, NoNumericRowsWarnsAndKeepsTheProject)
{
    doc->GetTabCalib().m_XAxisType = AXIS_LINEAR;
    const double xmax = doc->m_Xmax;
    // Neither row has a number in any column, so the walk ends without a point.
    Open("text.csv", "a,b\nc,d\n");
    Allow();
    dlg->OnImport();
    EXPECT_TRUE(presenter.Saw("No numerical data to import."));
    // Compared for exact equality on purpose: the limits must be left alone, not worked out again
    // to nearly the same value.
    EXPECT_EQ(doc->m_Xmax, xmax);
    EXPECT_EQ(Markers(), 0);
}

// A sheet that holds few cells in a large area, as the worksheet keeps it,
// and counts the cells asked for.
class SparseSheet : public wkslib2::IDataWorksheet {
public:
    // The key is (row, column), so the map is sorted by row and then by column. The limits and the
    // search for the next cell both rely on that order.
    std::map<std::pair<int, int>, double> cells;
    // Mutable because the const GetCellType does the counting. Reading a value does not count.
    mutable int asked = 0;

    bool OpenDataFile(const CString&, const CString&, unsigned, CString*) override { return true; }
    bool GetUsedLimits(int& firstRow, int& firstColumn, int& lastRow, int& lastColumn) const override
    {
        // An empty sheet has no limits. Without this return, rbegin() below would be dereferenced
        // on an empty map.
        if (cells.empty()) return false;
        firstRow = firstColumn = 0;
        // The last key has the greatest row but not always the greatest column, hence the loop:
        // for cells (0, 9) and (7, 0) the last key gives row 7, while the column limit is 9.
        lastRow = cells.rbegin()->first.first;
        lastColumn = 0;
        for (const auto& [at, v] : cells) lastColumn = std::max(lastColumn, at.second);
        return true;
    }
    bool GetNextCell(int& row, int& column) const override
    {
        // Finds the first held cell at or after the position given, in row order. In the far sheet
        // below, (0, 2) leads to (7, 0) and (7, 2) to (7, 5). A held cell finds itself, so a
        // caller must step past it before asking again.
        const auto it = cells.lower_bound({row, column});
        if (it == cells.end()) return false;
        std::tie(row, column) = it->first;
        return true;
    }
    int GetCellType(int row, int column) const override
    {
        ++asked;
        return cells.count({row, column}) ? wkslib2::CELL_NUMBER : wkslib2::CELL_EMPTY;
    }
    bool GetCellValue(int row, int column, double& value) const override
    {
        const auto it = cells.find({row, column});
        if (it == cells.end()) return false;
        value = it->second;
        return true;
    }
    bool GetCellText(int, int, CString&) const override { return false; }
};

// One cell in the sheet's last row and column (a workbook's XFD1048576)
// beside a few points: only the cells held are read, at once.
TEST_F(DataFileTest, AFarLastCellReadsOnlyTheCellsHeld)
{
    auto sheet = std::make_unique<SparseSheet>();
    // Rows 0 and 7 have numbers in both of the first two columns and make a point each. The far
    // cell stands alone in its row and makes none, but it stretches the used limits to the full
    // sheet.
    sheet->cells = {{{0, 0}, 1}, {{0, 1}, 2}, {{7, 0}, 3}, {{7, 1}, 4}, {{7, 5}, 9}, {{1048575, 16383}, 5}};
    // Taken before the pointer moves into the fixture. The move hands over ownership and leaves
    // the object where it is, so the counter can still be read at the end.
    const SparseSheet& cells = *sheet;
    wks = std::move(sheet);
    import = std::make_unique<CImport>(doc.get());
    // The path serves as a name here; no such file is written, and the cells come from the sheet
    // object.
    dlg = std::make_unique<CImportDatDlg>(CString(u"far.xlsx"), wks.get(), import.get());
    ASSERT_TRUE(dlg->Create(nullptr));
    // The last column index, 16383, plus one.
    EXPECT_EQ(dlg->m_FieldCount, 16384);
    // Sheet row 7 appears in preview row 8, below the row of names.
    EXPECT_EQ(dlg->GetPreviewText(8, 1), CString(u"4"));
    EXPECT_TRUE(dlg->IsImportEnabled());
    dlg->OnImport();
    EXPECT_EQ(Markers(), 2);
    // Asking for each position in just the first eight rows would take 8 * 16384 = 131,072 calls,
    // so a small bound tells a walk over held cells from a walk over the area.
    EXPECT_LT(cells.asked, 50);
}

// Cancelling the walk over a long table imports nothing and shows no message.
TEST_F(DataFileTest, CancellingTheImportKeepsTheProject)
{
    // Returning false from the progress calls is how a gauge reports that the user has cancelled.
    struct CancellingGauge : IProgressGauge {
        void Restart() override {}
        void SetText(const CString&) override {}
        bool SetFraction(double) override { return false; }
        bool PumpMessages() override { return false; }
    };
    SetProgressGaugeFactory([](const CString&, int, int) { return std::make_unique<CancellingGauge>(); });
    Open("long.csv", Rows(600));
    Allow();
    dlg->OnImport();
    // The factory is shared by the whole program and has to be put back, or later tests would get
    // a gauge that cancels.
    SetProgressGaugeFactory(nullptr);
    // The flag tells a cancelled import from a table without numbers. Both add no markers, but the
    // latter shows a warning.
    EXPECT_TRUE(dlg->m_bCancelled);
    EXPECT_EQ(Markers(), 0);
    EXPECT_TRUE(presenter.texts.empty());
}

TEST(DataFileCells, NumbersReadAsFourteenSignificantDigits)
{
    EXPECT_EQ(FormatCellNumber(1.5), CString(u"1.5"));
    EXPECT_EQ(FormatCellNumber(1e20), CString(u"1E+20"));
    // Fourteen threes after the point: the leading zero is not a significant digit. The limit also
    // keeps the noise of binary fractions out of the texts.
    EXPECT_EQ(FormatCellNumber(1.0 / 3.0), CString(u"0.33333333333333"));
}

TEST_F(ImportTest, DataFilesImportThroughTheCommandInOneStep)
{
    // Stands in for the modal dialog: it builds the window, imports with the default choices and
    // returns as if OK had been pressed.
    prompts.dataFile = [](CImportDatDlg& dlg) {
        dlg.Create(nullptr);
        dlg.OnImport();
        return IDOK;
    };
    RunImport(Fixture("points.csv"));
    EXPECT_EQ(prompts.dataFileAsked, 1);
    EXPECT_EQ(doc->m_DispList.GetCountOfType(VTOBJ_MARKER), 1);  // the header row is text
    // The whole import, whatever it adds, must be undone by a single step.
    ASSERT_EQ(doc->GetUndoList().GetCount(), 1);
    EXPECT_EQ(doc->GetUndoList().GetHead()->GetCode(), UNDO_IMPORT);
}

// A table in the legacy code page (Latin-1 bytes, not UTF-8) keeps its
// accents, in the header and in the cells.
TEST_F(DataFileTest, ATableInTheLegacyCodePageKeepsItsAccents)
{
    // A hex escape takes in all the hex digits that follow it, so the letter after each accent
    // must not be a digit or a to f. These bytes, each followed by a plain letter, are not valid
    // UTF-8.
    Open("latin1.csv", "x,y,Munic\xEDpio\n1,2,Crucil\xE2ndia\n3,4,S\xE3o Br\xE1s\n");
    // The header switch is off, so the file's own header is an ordinary table row and shows in
    // preview row 1, below the default field names.
    EXPECT_EQ(dlg->GetPreviewText(1, 2), CString(u"Município"));
    EXPECT_EQ(dlg->GetPreviewText(2, 2), CString(u"Crucilândia"));
    EXPECT_EQ(dlg->GetPreviewText(3, 2), CString(u"São Brás"));
}

namespace {

// A cell of the table as "N:<number>", "T:<text>" or "" when empty.
std::string CellAt(const wkslib2::IDataWorksheet& wks, int row, int column)
{
    double v = 0;
    CString text;
    switch (wks.GetCellType(row, column)) {
        case wkslib2::CELL_NUMBER:
            // "N?" and "T?" mean that the cell's type promises a value which the getter then
            // refuses. Such a cell fails the comparison visibly and does not pass for an empty
            // one.
            return wks.GetCellValue(row, column, v) ? "N:" + FormatCellNumber(v).ToUtf8() : "N?";
        case wkslib2::CELL_TEXT:
            return wks.GetCellText(row, column, text) ? "T:" + text.ToUtf8() : "T?";
        default:
            return "";
    }
}

}  // namespace

// Workbooks that LibreOffice writes from a table (numbers, texts of one or
// more lines, empty cells, a stretch of empty rows and equal neighbours
// written once with their count) come in cell for cell as the table holds
// them.
TEST_F(DataFileTest, WorkbooksThatLibreOfficeWritesComeInCellForCell)
{
    const std::string csv = WriteTemp("office.csv",
                                      "x,y,name,note\n1.5,2.5,alpha,\n,,,\n,,,\n,,,\n7,7,7,\"two\nlines\"\n"
                                      "3,-0.004,S\xC3\xA3o Br\xC3\xA1s,x1\n");
    const std::string dir = ::testing::TempDir();
    // The expected cells also carry their types: 7 in the name column must come in as a number,
    // although its neighbours above and below are texts.
    const std::vector<std::vector<std::string>> want = {
        {"T:x", "T:y", "T:name", "T:note"},
        {"N:1.5", "N:2.5", "T:alpha", ""},
        {"", "", "", ""},
        {"", "", "", ""},
        {"", "", "", ""},
        {"N:7", "N:7", "N:7", "T:two\nlines"},
        {"N:3", "N:-0.004", "T:S\xC3\xA3o Br\xC3\xA1s", "T:x1"},
    };
    for (const char* kind : {"ods", "xlsx"}) {
        SCOPED_TRACE(kind);
        // the table as UTF-8 text, comma-separated, quoted with '"'
        fixtures::RunTool("soffice -env:UserInstallation=file://" + dir +
                          "office-profile --headless --infilter=CSV:44,34,76,1 "
                          "--convert-to " +
                          kind + " --outdir '" + dir + "' '" + csv + "' >/dev/null 2>&1");
        // The converter names its output after the input, so office.csv becomes office.ods or
        // office.xlsx. Whether that file exists is the test's check that the conversion worked.
        const std::string book = dir + "office." + kind;
        ASSERT_TRUE(std::filesystem::exists(book)) << "soffice wrote no " << book;
        wks = CreateOgrTableDoc();
        CString sheet;
        ASSERT_TRUE(wks->OpenDataFile(CString::FromUtf8(book), CString(), 0, &sheet));
        // The sheet takes its name from the CSV file's base name.
        EXPECT_EQ(sheet, CString(u"office"));
        int firstRow = -1, firstColumn = -1, lastRow = -1, lastColumn = -1;
        ASSERT_TRUE(wks->GetUsedLimits(firstRow, firstColumn, lastRow, lastColumn));
        // Limits are zero-based indices: seven rows end at 6 and four columns at 3.
        EXPECT_EQ(lastRow, 6);
        EXPECT_EQ(lastColumn, 3);
        for (int r = 0; r < static_cast<int>(want.size()); ++r)
            for (int c = 0; c < 4; ++c) EXPECT_EQ(CellAt(*wks, r, c), want[r][c]) << r << "," << c;
        // Removed so that a later run without a working converter cannot pass on an old book.
        std::filesystem::remove(book);
    }
    EXPECT_TRUE(presenter.texts.empty()) << presenter.Last();
}

// A workbook cut short comes in as far as it reads, and says how far; a
// table past what GDAL's CSV reader takes by default (2000 columns, lines
// of 10 MB) comes in whole.
TEST_F(DataFileTest, AWorkbookCutShortSaysSoAndAWideCsvComesWhole)
{
    const std::string dir = ::testing::TempDir();
    // The text stops in the middle of an attribute in the second row element. The first element is
    // complete and stands for two rows of two cells, which gives the "2 rows read" expected below.
    const std::string content =
        "<?xml version=\"1.0\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
        "<table:table table:name=\"cut\"><table:table-row table:number-rows-repeated=\"2\">"
        "<table:table-cell office:value-type=\"float\" office:value=\"1\" table:number-columns-repeated=\"2\"/>"
        "</table:table-row><table:table-row><table:table-cell office:value-type=\"float\" office:v";
    WriteTemp("content.xml", content);
    fixtures::RunTool("cd '" + dir +
                      "' && /usr/bin/python3 -c \"import zipfile; zipfile.ZipFile('cut.ods', 'w', "
                      "zipfile.ZIP_DEFLATED).write('content.xml')\"");
    Allow();
    OpenPath(CString::FromUtf8(dir + "cut.ods"));
    ASSERT_EQ(presenter.texts.size(), 1u);
    EXPECT_NE(presenter.Last().find("was not read whole (2 rows read): its sheet is cut short"), std::string::npos)
        << presenter.Last();
    // Preview row 2 is the sheet's second row, so the repeated row was kept for both of its
    // counts.
    EXPECT_EQ(dlg->GetPreviewText(2, 1), CString(u"1"));
    // the same as a workbook's sheet
    fixtures::WriteArchive(
        dir + "cut.xlsx", {{"xl/worksheets/sheet1.xml",
                            "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                            "<row r=\"1\"><c><v>1</v></c><c><v>1</v></c></row><row><c><v>1</v></c><c><v>1</v></c></row>"
                            "<row><c><v>1"}});
    // Messages pile up in the presenter. Without clearing them, the check for exactly one message
    // would also count the one from the first workbook.
    presenter.texts.clear();
    Allow();
    OpenPath(CString::FromUtf8(dir + "cut.xlsx"));
    ASSERT_EQ(presenter.texts.size(), 1u);
    EXPECT_NE(presenter.Last().find("was not read whole (2 rows read): its sheet is cut short"), std::string::npos)
        << presenter.Last();
    EXPECT_EQ(dlg->GetPreviewText(2, 1), CString(u"1"));

    presenter.texts.clear();
    std::string header, row;
    for (int c = 0; c < 2500; ++c) {
        header += (c ? ",f" : "f") + std::to_string(c);
        row += c ? "," : "";
        // Column 2 alone holds 10,500,000 characters, which takes the line past 10 MB. The other
        // columns hold their own index, so the last one can be recognised as 2499.
        row += c == 2 ? std::string(10500000, 'a') : std::to_string(c);
    }
    wks = CreateOgrTableDoc();
    Allow();
    ASSERT_TRUE(
        wks->OpenDataFile(CString::FromUtf8(WriteTemp("wide.csv", header + "\n" + row + "\n")), CString(), 0, nullptr));
    int firstRow = -1, firstColumn = -1, lastRow = -1, lastColumn = -1;
    ASSERT_TRUE(wks->GetUsedLimits(firstRow, firstColumn, lastRow, lastColumn));
    EXPECT_EQ(lastRow, 1);
    EXPECT_EQ(lastColumn, 2499);
    CString text;
    ASSERT_TRUE(wks->GetCellText(1, 2, text));
    // The full length shows that the long cell was not clipped on the way in.
    EXPECT_EQ(text.GetLength(), 10500000);
    EXPECT_EQ(CellAt(*wks, 1, 2499), "N:2499");
    EXPECT_TRUE(presenter.texts.empty()) << presenter.Last();
}

// Small workbooks that stand for more than a sheet or the memory holds (a
// cell repeated across the sheet's columns in a row repeated down all its
// rows, a row repeated 2^64-1 times, 50,000,000 empty rows before a value,
// one 16 MiB shared text in 200,000 cells, a cell's text of 200 MB and one
// of 1 GiB, 50,000,000 shared texts), and one whose cells name shared texts
// that it does not hold, as File Import opens them in a child under a limit
// of 500 MB beyond the address space it holds: each ends with its reason,
// naming the file, and none ends the process. Empty rows after the values
// are only counted.
TEST_F(DataFileTest, SmallWorkbooksPastTheSheetOrTheMemoryEndWithTheirReason)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own allocations end the process under an address-space limit";
#endif
    using fixtures::Piece;
    const std::string dir = ::testing::TempDir();
    const std::string odsHead =
        "<?xml version=\"1.0\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
        "<office:spreadsheet><table:table table:name=\"s\">";
    const std::string odsTail = "</table:table></office:spreadsheet></office:body></office:document-content>";
    const auto ods = [&](const char* file, const std::string& rows) {
        fixtures::WriteArchive(dir + file, {{"content.xml", odsHead + rows + odsTail}});
    };
    // Builds one row element that stands for many rows and columns. The counts are texts because
    // they go into the XML unchanged and one of them, 2^64-1, does not fit an int. An unvalued
    // cell is an empty one.
    const auto row = [](const char* rows, const char* columns, bool valued) {
        return std::string("<table:table-row table:number-rows-repeated=\"") + rows +
               "\"><table:table-cell table:number-columns-repeated=\"" + columns + "\"" +
               (valued ? " office:value-type=\"float\" office:value=\"1\"" : "") + "/></table:table-row>";
    };
    // 1,048,576 * 16,384 is 2^34 cells, all inside the sheet's limits, so this one must fail on
    // memory and not on position.
    ods("grid.ods", row("1048576", "16384", true));
    ods("endless.ods", row("18446744073709551615", "1", true));
    // The value lands in row 50,000,001. The next workbook has the same empty rows behind its
    // value and opens without a message.
    ods("below.ods", row("50000000", "1", false) + row("1", "2", true));
    ods("after.ods", row("1", "2", true) + row("50000000", "1", false));
    // A Piece is a text with the number of times it is written. The row of numbers ahead of the
    // long text is complete, so this book opens with one row read.
    fixtures::WriteArchive(
        dir + "text.ods",
        {{"content.xml",
          {{odsHead + row("1", "2", true) + "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>"},
           {"x", 200000000},
           {"</text:p></table:table-cell></table:table-row>" + odsTail}}}});
    // workbooks of the parts given beside the parts that spreadsheet programs write
    const std::string xlsxNs = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const std::string relations = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const auto relation = [&](const char* id, const char* type, const char* target) {
        return std::string("<Relationship Id=\"") + id + "\" Type=\"" + relations + "/" + type + "\" Target=\"" +
               target + "\"/>";
    };
    const std::string relationsHead =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // The two lists are taken by value because the enclosing elements are added to them here.
    const auto xlsx = [&](const char* file, std::vector<Piece> shared, std::vector<Piece> sheet) {
        std::map<std::string, std::vector<Piece>> parts{
            {"[Content_Types].xml",
             {{"<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
               "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
               "<Override PartName=\"/xl/workbook.xml\" "
               "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
               "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
               "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
               "<Override PartName=\"/xl/sharedStrings.xml\" "
               "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
               "</Types>"}}},
            {"_rels/.rels",
             {{relationsHead + relation("rId1", "officeDocument", "xl/workbook.xml") + "</Relationships>"}}},
            {"xl/_rels/workbook.xml.rels",
             {{relationsHead + relation("rId1", "worksheet", "worksheets/sheet1.xml") +
               relation("rId2", "sharedStrings", "sharedStrings.xml") + "</Relationships>"}}},
            {"xl/workbook.xml",
             {{"<workbook " + xlsxNs + " xmlns:r=\"" + relations +
               "\"><sheets><sheet name=\"s\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"}}}};
        // Without shared texts the part is left out of the archive, though the content types and
        // relations still name it.
        if (!shared.empty()) {
            shared.insert(shared.begin(), Piece{"<sst " + xlsxNs + ">"});
            shared.push_back(Piece{"</sst>"});
            parts["xl/sharedStrings.xml"] = shared;
        }
        sheet.insert(sheet.begin(), Piece{"<worksheet " + xlsxNs + "><sheetData>"});
        sheet.push_back(Piece{"</sheetData></worksheet>"});
        parts["xl/worksheets/sheet1.xml"] = sheet;
        fixtures::WriteArchive(dir + file, parts);
    };
    std::string cells;
    for (int r = 1; r <= 200000; ++r) cells += "<row r=\"" + std::to_string(r) + "\"><c t=\"s\"><v>0</v></c></row>";
    // The text is exactly 2^24 characters, at the 16 MiB limit but not past it. A copy for each of
    // the 200,000 cells would come to about 3 TiB, so the refusal is about memory.
    xlsx("shared.xlsx", {{"<si><t>"}, {"x", 1 << 24}, {"</t></si>"}}, {{cells}});
    // The oversized text is in the very first cell. No row was read before it, so the file is
    // refused, unlike text.ods.
    xlsx("text.xlsx", {}, {{"<row><c t=\"inlineStr\"><is><t>"}, {"x", std::size_t(1) << 30}, {"</t></is></c></row>"}});
    // The shared texts are all empty, so the 256 MiB can be passed only by what is counted for
    // each entry beyond its characters.
    xlsx("texts.xlsx", {{"<si/>", 50000000}}, {{"<row><c t=\"s\"><v>0</v></c></row>"}});
    // The book holds one shared text, index 0, while the 100,000 cells ask for index 1. The row of
    // numbers in front still comes in.
    xlsx("missing.xlsx", {{"<si><t>x</t></si>"}},
         {{"<row><c><v>1</v></c><c><v>2</v></c></row>"}, {"<row><c t=\"s\"><v>1</v></c></row>", 100000}});
    const struct {
        const char* file;
        bool opened;       // the Import Data File dialog came
        const char* said;  // the reason after the file's name; empty: nothing said
    } cases[] = {
        {"grid.ods", false, "' is larger than the memory for tables allows."},
        {"endless.ods", false, "' as a table: a value lies past the sheet's 1,048,576 rows."},
        {"below.ods", false, "' as a table: a value lies past the sheet's 1,048,576 rows."},
        {"after.ods", true, ""},
        {"text.ods", true, "' was not read whole (1 rows read): a cell's text passes 16 MiB."},
        {"shared.xlsx", false, "' is larger than the memory for tables allows."},
        {"text.xlsx", false, "' as a table: a cell's text passes 16 MiB."},
        {"texts.xlsx", false, "' as a table: its shared texts pass 256 MiB."},
        {"missing.xlsx", true,
         "' was not read whole (1 rows read): 100000 cells name shared texts that it does not hold."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = dir + c.file;
        const std::string said = dir + "said.txt";
        // A child that ends before it writes must not leave the previous case's message to be read
        // as its own.
        std::filesystem::remove(said);
        // The address-space limit cannot be raised again once the hard limit is lowered, so each
        // case gets its own process. The child starts with copies of the parent's presenter and
        // prompts, in which no dialog has been asked for yet.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Measured in the child, then raised by 500 * 2^20 bytes, so the allowance does not
            // depend on how much the test program has already mapped.
            const rlim_t limit = io_test::AddressSpace() + (rlim_t(500) << 20);
            const rlimit as{limit, limit};
            ::setrlimit(RLIMIT_AS, &as);
            try {
                RunImport(CString::FromUtf8(file));
                // The temporary stream is flushed and closed at the end of this statement. That
                // matters because _exit flushes nothing, and this file and the exit code are all
                // that the parent sees.
                std::ofstream(said) << (presenter.texts.empty() ? std::string() : presenter.Last());
            } catch (const std::exception& e) {
                // A failed allocation that nobody handled arrives here as std::bad_alloc. Exit
                // code 2 matches neither expected outcome, so the case fails with the text of the
                // exception.
                std::ofstream(said) << "thrown: " << e.what();
                ::_exit(2);
            }
            ::_exit(prompts.dataFileAsked == 1 ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        std::ifstream in(said);
        const std::string message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The exit code has a meaning only when the child ended by itself, so this check comes
        // first.
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        // The child exits with 0 when the dialog was asked for once and with 1 when the file was
        // refused before it.
        EXPECT_EQ(WEXITSTATUS(status), c.opened ? 0 : 1) << message;
        if (*c.said) EXPECT_NE(message.find("'" + file + c.said), std::string::npos) << message;
        else EXPECT_EQ(message, "");
    }
}
