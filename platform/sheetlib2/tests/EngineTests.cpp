/*
 * Exercises the worksheet engine through its public wks functions: cells, row writes, shifting,
 * undo, linked windows, the dirty notification, file format codes and format levels. The fixture
 * starts an engine with one window before a test and terminates it afterwards, so tests share no
 * sheet. Notification codes travel from the engine through Record into a static list, which has to
 * be emptied for each test. Sheets are compared as text made by Dump, which shows values but not
 * formats.
 */
#include <sheetlib2/Wks.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace wks2;

namespace {

struct Engine : ::testing::Test {
    void SetUp() override
    {
        WKSINIT init;
        init.notify = &Engine::Record;
        instance = wksInitialize(init);
        w = wksCreateWindow(instance);
        // The list is static and outlives a fixture, so it still holds the codes of earlier tests.
        // Clearing it after the window exists also drops anything sent while the engine and window
        // were being set up.
        notes.clear();
    }
    void TearDown() override { wksTerminate(instance); }
    // Static, so there is no fixture object to write to; that is why notes is static too.
    static int Record(HWKS, int code, void*)
    {
        notes.push_back(code);
        return 0;
    }
    // The sheet as "r,c=value" lines, for comparing whole sheets.
    std::string Dump(HWKS window) const
    {
        std::string out;
        int r1, c1, r2, c2;
        // A sheet without used cells gives an empty string.
        if (!wksGetUsedLimits(window, r1, c1, r2, c2)) return out;
        for (int r = r1; r <= r2; ++r)
            for (int c = c1; c <= c2; ++c) {
                shr::GString text;
                // Gaps inside the used rectangle add no line. Fill(2, 2) gives four lines, from
                // "0,0=00" to "1,1=11".
                if (wksGetCell(window, r, c, text) > 0)
                    out += std::to_string(r) + "," + std::to_string(c) + "=" + text.ToUtf8() + "\n";
            }
        return out;
    }
    // Fills rows 0..n-1, columns 0..m-1 with "rc".
    void Fill(int n, int m)
    {
        // Row and column are simply joined, so texts are unique only while both are single digits:
        // (1, 11) and (11, 1) would both hold "111".
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < m; ++c) wksSetCell(w, r, c, shr::GString((std::to_string(r) + std::to_string(c)).c_str()));
    }
    std::string Cell(int r, int c)
    {
        shr::GString text;
        // The result is ignored: an empty cell leaves the text empty, so "" stands for no value.
        // Numbers arrive as text, 9.0 as "9".
        wksGetCell(w, r, c, text);
        return text.ToUtf8();
    }

    HWKSINST instance = nullptr;
    HWKS w = nullptr;
    static inline std::vector<int> notes;
};

TEST_F(Engine, CellsKeepTheirTypesAndTheUsedAreaFollowsThem)
{
    int r1, c1, r2, c2;
    EXPECT_FALSE(wksGetUsedLimits(w, r1, c1, r2, c2));
    EXPECT_TRUE(wksSetCell(w, 2, 3, 1.5));
    EXPECT_TRUE(wksSetCell(w, 5, 1, shr::GString(u"abc")));
    EXPECT_EQ(wksGetCellType(w, 2, 3), WKS_CELL_NUMBER);
    EXPECT_EQ(wksGetCellType(w, 5, 1), WKS_CELL_TEXT);
    EXPECT_EQ(wksGetCellType(w, 0, 0), WKS_CELL_EMPTY);
    ASSERT_TRUE(wksGetUsedLimits(w, r1, c1, r2, c2));
    // The area is the smallest rectangle around (2, 3) and (5, 1): rows 2 to 5, columns 1 to 3.
    // Neither cell is a corner at the top left.
    EXPECT_EQ((std::vector<int>{r1, c1, r2, c2}), (std::vector<int>{2, 1, 5, 3}));

    double v = 0;
    EXPECT_EQ(wksGetCell(w, 2, 3, &v, sizeof v), WKS_CELL_NUMBER);
    EXPECT_EQ(v, 1.5);
    // Sizes are in bytes and include the terminator: "abc" takes (3 + 1) * 2 = 8, while this
    // buffer has 4.
    char16_t small[2];
    EXPECT_EQ(wksGetCell(w, 5, 1, small, sizeof small), -1) << "a buffer too small for the text";
    EXPECT_EQ(wksGetCellSize(w, 5, 1), 8);

    // Indexes start at 0, so WKS_MAX_ROWS is the first row past the end.
    EXPECT_FALSE(wksSetCell(w, WKS_MAX_ROWS, 0, 1.0));
    EXPECT_EQ(wksGetError(w), WKS_ERR_LIMITS);
    EXPECT_TRUE(wksClearCell(w, 5, 1));
    ASSERT_TRUE(wksGetUsedLimits(w, r1, c1, r2, c2));
    EXPECT_EQ((std::vector<int>{r1, c1, r2, c2}), (std::vector<int>{2, 3, 2, 3}));
}

TEST_F(Engine, ARowWriteReplacesClearsOrKeepsEachCellAndUndoesAsOneStep)
{
    Fill(1, 4);
    // Column 4 stays a gap and column 5 lies past the five values written below, so the 9 must
    // come through unchanged.
    ASSERT_TRUE(wksSetCell(w, 0, 5, 9.0));
    std::vector<WKSCELLVALUE> row(5);
    row[0].type = WKS_CELL_TEXT;  // a text over a text, in place
    row[0].text = u"a much longer text than the one before";
    row[1].type = WKS_CELL_NUMBER;  // a number over a text
    row[1].number = 2.5;
    row[2].type = WKS_CELL_TEXT;  // an empty text clears
    // row[3] stays empty: the cell keeps its value
    row[4].type = WKS_CELL_TEXT;  // a text after the row's last cell
    row[4].text = u"new";
    const std::string before = Dump(w);

    // Fill wrote outside any step, so this step is the only one that wksUndo can take back.
    ASSERT_TRUE(wksBeginUndo(w, u"Load"));
    ASSERT_TRUE(wksSetRowCells(w, 0, 0, row.data(), static_cast<int>(row.size())));
    wksEndUndo(w, true);
    EXPECT_EQ(Cell(0, 0), "a much longer text than the one before");
    EXPECT_EQ(Cell(0, 1), "2.5");
    EXPECT_EQ(wksGetCellType(w, 0, 2), WKS_CELL_EMPTY);
    EXPECT_EQ(Cell(0, 3), "03");
    EXPECT_EQ(Cell(0, 4), "new");
    EXPECT_EQ(Cell(0, 5), "9");
    const std::string after = Dump(w);

    // the step's copy of the sheet is its own: the texts overwritten in place come back
    EXPECT_TRUE(wksUndo(w));
    EXPECT_EQ(Dump(w), before);
    EXPECT_EQ(Cell(0, 0), "00");
    EXPECT_TRUE(wksRedo(w));
    EXPECT_EQ(Dump(w), after);

    // Three cells from WKS_MAX_COLUMNS - 2 would end at index WKS_MAX_COLUMNS, one too far.
    EXPECT_FALSE(wksSetRowCells(w, 0, WKS_MAX_COLUMNS - 2, row.data(), 3));
    EXPECT_EQ(wksGetError(w), WKS_ERR_LIMITS);
}

TEST_F(Engine, InsertAndDeleteShiftTheCellsOfEachMode)
{
    struct Case {
        const char* name;
        bool insert;
        // Modes 1 and 2 insert, moving cells down or right; 3 clears in place; 4 and 5 delete,
        // closing the gap from below or from the right. A first column of -1 means whole rows and
        // a first row of -1 whole columns, so 1, -1, 1, 0 is all of row 1.
        int r1, c1, r2, c2, mode;
        std::map<std::pair<int, int>, std::string> expect;  // cells of the 3 x 3 block that must hold these texts
    };
    const Case cases[] = {
        {"insert down", true, 1, 1, 1, 1, 1, {{{1, 1}, ""}, {{2, 1}, "11"}, {{3, 1}, "21"}, {{1, 0}, "10"}}},
        {"insert right", true, 1, 1, 1, 1, 2, {{{1, 1}, ""}, {{1, 2}, "11"}, {{1, 3}, "12"}, {{0, 1}, "01"}}},
        {"delete up", false, 0, 1, 0, 1, 4, {{{0, 1}, "11"}, {{1, 1}, "21"}, {{2, 1}, ""}, {{0, 0}, "00"}}},
        {"delete left", false, 1, 0, 1, 0, 5, {{{1, 0}, "11"}, {{1, 1}, "12"}, {{1, 2}, ""}, {{0, 0}, "00"}}},
        {"clear", false, 0, 0, 1, 1, 3, {{{0, 0}, ""}, {{1, 1}, ""}, {{2, 2}, "22"}, {{0, 2}, "02"}}},
        {"whole rows down", true, 1, -1, 1, 0, 1, {{{1, 0}, ""}, {{1, 2}, ""}, {{2, 2}, "12"}}},
        {"whole columns left", false, -1, 0, 0, 0, 5, {{{0, 0}, "01"}, {{2, 1}, "22"}, {{2, 2}, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Inserts push cells out of the 3 x 3 block, for example to (3, 1). Fill would not
        // overwrite those, and they would leak into the next case.
        wksDeleteContents(w);
        Fill(3, 3);
        EXPECT_TRUE(c.insert ? wksInsertCells(w, c.r1, c.c1, c.r2, c.c2, c.mode)
                             : wksDeleteCells(w, c.r1, c.c1, c.r2, c.c2, c.mode));
        for (const auto& [cell, text] : c.expect) EXPECT_EQ(Cell(cell.first, cell.second), text) << cell.first << "," << cell.second;
    }
}

TEST_F(Engine, RowsAndColumnsInsertAndDeleteWhole)
{
    Fill(3, 3);
    // The arguments are the first and last row, both included: 1, 2 opens two rows and moves "10"
    // from row 1 to row 3. In the same way 0, 0 below is one column, not none.
    EXPECT_TRUE(wksInsertRows(w, 1, 2));
    EXPECT_EQ(Cell(3, 0), "10");
    EXPECT_EQ(Cell(1, 0), "");
    EXPECT_TRUE(wksDeleteRows(w, 1, 2));
    EXPECT_TRUE(wksInsertColumns(w, 0, 0));
    EXPECT_EQ(Cell(0, 1), "00");
    EXPECT_TRUE(wksDeleteColumns(w, 0, 0));
    EXPECT_EQ(Dump(w), "0,0=00\n0,1=01\n0,2=02\n1,0=10\n1,1=11\n1,2=12\n2,0=20\n2,1=21\n2,2=22\n");
    // nothing is pushed off the sheet's end
    wksSetCell(w, WKS_MAX_ROWS - 1, 0, 1.0);
    // The last row is now occupied, and moving down by one would lose its number, so the insert is
    // refused.
    EXPECT_FALSE(wksInsertRows(w, 0, 0));
    EXPECT_EQ(wksGetError(w), WKS_ERR_LIMITS);
    // The number at the bottom is in column 0 as well, so shifting just that column is refused
    // too.
    EXPECT_FALSE(wksInsertCells(w, 0, 0, 0, 0, 1));
    EXPECT_EQ(Cell(0, 0), "00");
}

TEST_F(Engine, UndoStepsAreNamedAndRestoreTheWholeStep)
{
    Fill(2, 2);
    const std::string before = Dump(w);
    char16_t name[80];
    // The writes of Fill were made outside a step and leave nothing to name.
    EXPECT_FALSE(wksGetUndoName(w, name, 80));

    ASSERT_TRUE(wksBeginUndo(w, u"Insert"));
    wksInsertRows(w, 0, 0);
    ASSERT_TRUE(wksBeginUndo(w, u"inner"));  // nested steps fold into the outer one
    wksSetCell(w, 0, 0, 7.0);
    wksEndUndo(w, true);
    // Only this outer end completes the step, which keeps the outer name and covers both the
    // inserted row and the 7.
    wksEndUndo(w, true);
    ASSERT_TRUE(wksGetUndoName(w, name, 80));
    EXPECT_EQ(std::u16string(name), u"Insert");
    const std::string after = Dump(w);

    EXPECT_TRUE(wksUndo(w));
    EXPECT_EQ(Dump(w), before);
    ASSERT_TRUE(wksGetRedoName(w, name, 80));
    EXPECT_EQ(std::u16string(name), u"Insert");
    EXPECT_FALSE(wksGetUndoName(w, name, 80));
    EXPECT_TRUE(wksRedo(w));
    EXPECT_EQ(Dump(w), after);

    // a step that changed nothing leaves no trace; one that failed after changes is still undoable
    wksBeginUndo(w, u"Nothing");
    wksEndUndo(w, false);
    ASSERT_TRUE(wksGetUndoName(w, name, 80));
    EXPECT_EQ(std::u16string(name), u"Insert");
    wksBeginUndo(w, u"Clear");
    // Cell (0, 0) holds the 7, so mode 3 really changes the sheet and the step is kept although it
    // ends with false.
    wksDeleteCells(w, 0, 0, 0, 0, 3);
    wksEndUndo(w, false);
    ASSERT_TRUE(wksGetUndoName(w, name, 80));
    EXPECT_EQ(std::u16string(name), u"Clear");
    EXPECT_TRUE(wksUndo(w));
    EXPECT_EQ(Dump(w), after);
    // An undone step is waiting to be redone, but a buffer with room for no characters still gets
    // false.
    EXPECT_FALSE(wksGetRedoName(w, name, 0));
    EXPECT_FALSE(wksEndUndo(w, true)) << "no step is open";
}

TEST_F(Engine, LinkedWindowsShareDataButNotSelections)
{
    HWKS v = wksCreateWindow(instance);
    EXPECT_NE(wksGetDataId(v), wksGetDataId(w));
    ASSERT_TRUE(wksLinkData(w, v));
    EXPECT_EQ(wksGetDataId(v), wksGetDataId(w));
    // With no buffer the call just returns the count, which includes the window asked about.
    EXPECT_EQ(wksGetLinkedViews(w, nullptr, 0), 2);
    EXPECT_EQ(wksGetCallerViews(instance, nullptr, 0), 2);
    wksSetCell(v, 0, 0, 3.0);
    EXPECT_EQ(wksGetCellType(w, 0, 0), WKS_CELL_NUMBER);
    // A first row of -1 selects the whole column; it is read back as -1 with the last row of the
    // sheet as its end, whatever end row was passed.
    wksAddSelection(v, -1, 2, 0, 2);
    EXPECT_EQ(wksGetSelectionCount(w), 0);
    int r1, c1, r2, c2;
    ASSERT_TRUE(wksGetSelection(v, 0, r1, c1, r2, c2));
    EXPECT_EQ((std::vector<int>{r1, c1, r2, c2}), (std::vector<int>{-1, 2, WKS_MAX_ROWS - 1, 2}));
    // a step opened in one window is undone in the other
    wksBeginUndo(w, u"Entry");
    wksSetCell(w, 0, 0, 4.0);
    wksEndUndo(w, true);
    // The undo steps belong to the shared data. The 3.0 was written before the step, so that is
    // the value that returns.
    EXPECT_TRUE(wksUndo(v));
    double value = 0;
    wksGetCell(w, 0, 0, &value, 8);
    EXPECT_EQ(value, 3.0);
    // new contents detach the window from the shared data
    wksDeleteContents(v);
    EXPECT_NE(wksGetDataId(v), wksGetDataId(w));
    EXPECT_EQ(wksGetCellType(w, 0, 0), WKS_CELL_NUMBER);
    wksDestroyWindow(v);
    EXPECT_FALSE(wksIsWindow(v));
    EXPECT_EQ(wksGetCallerViews(instance, nullptr, 0), 1);
}

TEST_F(Engine, TheFirstChangeMarksTheDataDirtyOnce)
{
    wksSetCell(w, 0, 0, 1.0);
    wksSetCell(w, 0, 1, 1.0);
    // The second write finds the flag already set and sends nothing.
    EXPECT_EQ(std::count(notes.begin(), notes.end(), WKSN_DIRTY), 1);
    EXPECT_TRUE(wksGetDirtyFlag(w));
    // Lowering the flag arms the notification again, so the next write raises the count from 1 to
    // 2.
    wksSetDirtyFlag(w, false);
    wksSetCell(w, 0, 2, 1.0);
    EXPECT_EQ(std::count(notes.begin(), notes.end(), WKSN_DIRTY), 2);
}

TEST_F(Engine, FormatTableAndFilterIds)
{
    // The first call, without a buffer, gives the count that sizes the vector for the second.
    const int n = wksGetFileFormatCodes(nullptr, 0);
    std::vector<WKS_FILE_FORMAT> codes(static_cast<std::size_t>(n));
    wksGetFileFormatCodes(codes.data(), n);
    // The comparison covers the order too. Codes have gaps: 3 is missing, and asking for it below
    // fails.
    EXPECT_EQ(codes, (std::vector<WKS_FILE_FORMAT>{1, 2, 4, 5, 13, 18, 19, 21, 23}));
    WKS_FILEFORMAT_INFO info;
    for (WKS_FILE_FORMAT f : codes) {
        ASSERT_TRUE(wksGetFileFormatInfo(f, info));
        EXPECT_FALSE(info.readerName.IsEmpty());
        EXPECT_LE(info.description.GetLength(), 40);
        EXPECT_EQ(FilterIDToWksFormat(WksFormatToFilterID(f)), f);
    }
    EXPECT_FALSE(wksGetFileFormatInfo(3, info));
    ASSERT_TRUE(wksGetFileFormatInfo(1, info));
    WKS_FILEFORMAT_INFO csv;
    wksGetFileFormatInfo(4, csv);
    EXPECT_EQ(info.readerName, csv.readerName) << "formats 1 and 4 share their reader";
    EXPECT_EQ(FilterIDToWksFormat(u"nonsense"), WKS_FORMAT_UNKNOWN);
}

}  // namespace

namespace {

TEST_F(Engine, FormatsComeFromTheFirstLevelThatHasOne)
{
    WKSFORMAT fixed;
    fixed.numberType = 1;
    fixed.decimals = 2;
    fixed.flags = 1;
    WKSFORMAT percent;
    percent.numberType = 5;
    percent.decimals = 0;
    WKSFORMAT currency;
    currency.numberType = 3;
    currency.decimals = 1;
    WKSFORMAT sheet;
    sheet.background = 0x00FF00;
    ASSERT_TRUE(wksSetWorksheetFormat(w, sheet));
    ASSERT_TRUE(wksSetColumnFormat(w, 1, fixed));
    ASSERT_TRUE(wksSetRowFormat(w, 2, percent));
    ASSERT_TRUE(wksSetCellFormat(w, 2, 1, currency));
    // Cell (2, 1) has a format at all four levels and takes its own. The worksheet format sets
    // only a background, so (0, 0) shows the plain number; percent multiplies by 100, giving
    // 123450%.
    const struct {
        int row, column, source;
        const char16_t* shown;
    } cases[] = {
        {0, 0, WKS_FORMAT_FROM_WORKSHEET, u"1234.5"}, {0, 1, WKS_FORMAT_FROM_COLUMN, u"1,234.50"},
        {2, 0, WKS_FORMAT_FROM_ROW, u"123450%"},      {2, 1, WKS_FORMAT_FROM_CELL, u"$1234.5"},
    };
    for (const auto& c : cases) {
        wksSetCell(w, c.row, c.column, 1234.5);
        EXPECT_EQ(wksGetCellFormatSource(w, c.row, c.column), c.source) << c.row << "," << c.column;
        char16_t text[64];
        wksGetFormattedCell(w, c.row, c.column, text, 64);
        EXPECT_EQ(std::u16string(text), c.shown) << c.row << "," << c.column;
    }
    // Cell (0, 0) has no format of its own, so the call hands back the one it inherits from the
    // worksheet.
    WKSFORMAT got;
    ASSERT_TRUE(wksGetCellFormat(w, 0, 0, got));
    EXPECT_EQ(got.background, 0x00FF00u);

    // clearing keeps the cell's own format; rows and columns carry theirs when they move
    wksBeginUndo(w, u"Clear");
    wksDeleteCells(w, 2, 1, 2, 1, 3);
    wksEndUndo(w, true);
    EXPECT_EQ(wksGetCellType(w, 2, 1), WKS_CELL_EMPTY);
    EXPECT_EQ(wksGetCellFormatSource(w, 2, 1), WKS_FORMAT_FROM_CELL);
    int r1, c1, r2, c2;
    ASSERT_TRUE(wksGetUsedLimits(w, r1, c1, r2, c2));
    EXPECT_EQ((std::vector<int>{r1, c1, r2, c2}), (std::vector<int>{0, 0, 2, 1})) << "a format alone uses no cell";
    wksInsertRows(w, 0, 0);
    EXPECT_EQ(wksGetCellFormatSource(w, 3, 0), WKS_FORMAT_FROM_ROW);
    EXPECT_EQ(wksGetCellFormatSource(w, 3, 1), WKS_FORMAT_FROM_CELL);
    // Column 1 becomes column 0 and brings its format along. The cell format, moved from (2, 1) to
    // (3, 1) by the row insert, now sits at (3, 0).
    wksDeleteColumns(w, 0, 0);
    EXPECT_EQ(wksGetCellFormatSource(w, 0, 0), WKS_FORMAT_FROM_COLUMN);
    EXPECT_EQ(wksGetCellFormatSource(w, 3, 0), WKS_FORMAT_FROM_CELL);
    // Undo puts back the sheet as it was before the clear, so the later insert and delete vanish
    // with it and the number is at (2, 1) again, not at (3, 0).
    wksUndo(w);  // the clear: the insert and delete were outside any step
    EXPECT_EQ(wksGetCellType(w, 2, 1), WKS_CELL_NUMBER);
}

}  // namespace
