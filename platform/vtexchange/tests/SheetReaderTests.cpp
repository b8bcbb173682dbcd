// The first sheet of workbooks read from their XML: small archives made by
// python3's zipfile with what LibreOffice and spreadsheet programs write
// (repeated rows and cells, paragraphs, notes, shared texts, relations).
#include "WorkbookArchive.h"

#include <vtexchange/SheetReader.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using fixtures::WriteArchive;

// A row as the reader gives it: "index*repeat:" then each cell as
// "column*repeat=N:number" or "column*repeat=T:text".
using Rows = std::vector<std::string>;

// Builds small workbook archives from XML held in the code, reads their first sheet with
// ReadWorkbookSheet and compares the rows, the sheet's name and the reason given on failure. Read
// turns each delivered row into one line of text, so an expected sheet can be written as a list of
// strings. ODS content is put together as kOdsHead, one or more tables and kOdsTail, while the
// XLSX parts are whole documents, stored under the names the reader has to find. The last test
// passes its own callback, because the address of a shared text is lost in Read's lines.
bool Read(const std::string& path, vtio::WorkbookKind kind, Rows& rows, std::string& why, std::string& name)
{
    rows.clear();
    return vtio::ReadWorkbookSheet(
        path, kind,
        [&rows](std::size_t row, std::size_t repeat, const std::vector<vtio::SheetCell>& cells) {
            // Rows and columns count from 0. A row at index 1 that stands for three, with 1.5 in
            // its first two cells, becomes "1*3: 0*2=N:1.500000"; std::to_string gives a double
            // six decimals.
            std::string line = std::to_string(row) + "*" + std::to_string(repeat) + ":";
            for (const vtio::SheetCell& c : cells)
                line += " " + std::to_string(c.column) + "*" + std::to_string(c.repeat) + "=" +
                        (c.isNumber ? "N:" + std::to_string(c.number) : "T:" + c.Text());
            rows.push_back(line);
            return true;
        },
        why, &name);
}

// Leaves three elements open, which kOdsTail closes; the tables go between the two. The prefixes
// used in the rows are declared here.
const char* const kOdsHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>";

// The sheet's rows as LibreOffice writes them: the header rows in their
// group, equal rows and cells once with their count, a stretch of empty
// rows and the empty rest of the sheet as repeated empty rows of 1024
// empty cells, a cell's note (not its text), covered cells of a merge.
const std::string kOdsRows =
    "<table:table table:name=\"Stations\"><table:table-column table:number-columns-repeated=\"3\"/>"
    "<table:table-header-rows><table:table-row>"
    "<table:table-cell office:value-type=\"string\"><text:p>x</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"string\"><text:p>y</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"string\"><text:p>name</text:p></table:table-cell>"
    "</table:table-row></table:table-header-rows>"
    "<table:table-row table:number-rows-repeated=\"3\">"
    "<table:table-cell office:value-type=\"float\" office:value=\"1.5\" table:number-columns-repeated=\"2\">"
    "<text:p>1.50</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"string\"><text:p>two<text:s "
    "text:c=\"3\"/><text:span>spaces</text:span></text:p>"
    "<text:p>line<text:tab/>2</text:p><office:annotation><text:p>a note</text:p></office:annotation></table:table-cell>"
    "</table:table-row>"
    "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell table:number-columns-repeated=\"1024\"/>"
    "</table:table-row>"
    "<table:table-row><table:table-cell/>"
    "<table:table-cell office:value-type=\"date\" "
    "office:date-value=\"2023-01-02\"><text:p>01/02/23</text:p></table:table-cell>"
    "<table:table-cell office:value-type=\"percentage\" office:value=\"0.25\" table:number-columns-spanned=\"2\">"
    "<text:p>25%</text:p></table:table-cell><table:covered-table-cell/>"
    "<table:table-cell office:value-type=\"boolean\" "
    "office:boolean-value=\"true\"><text:p>TRUE</text:p></table:table-cell>"
    "<table:table-cell table:number-columns-repeated=\"1019\"/></table:table-row>"
    "<table:table-row table:number-rows-repeated=\"1048569\"><table:table-cell table:number-columns-repeated=\"1024\"/>"
    "</table:table-row></table:table>";

const char* const kOdsTail = "</office:spreadsheet></office:body></office:document-content>";

// The targets differ from the usual sheet1.xml and sharedStrings.xml, so the parts are found only
// by following the relations. One target is relative to xl/, the other starts from the root of the
// archive.
const char* const kXlsxRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/>"
    "<Relationship Id=\"rId7\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/data.xml\"/>"
    "<Relationship Id=\"rId8\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
    "Target=\"/xl/texts.xml\"/></Relationships>";

// The first sheet in the list counts, although its sheetId is 3 and the other's is 1. rId9 has no
// relation, which must not disturb the reading of the first sheet.
const char* const kXlsxWorkbook =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"Points &amp; names\" sheetId=\"3\" r:id=\"rId7\"/><sheet name=\"Other\" sheetId=\"1\" "
    "r:id=\"rId9\"/></sheets></workbook>";

// Text 0 is "name". Text 1 is made of two formatted runs that have to be joined, and the phonetic
// reading in rPh is not part of it.
const char* const kXlsxShared =
    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"2\" uniqueCount=\"2\">"
    "<si><t>name</t></si><si><r><t>Crucil</t></r><r><rPr><b/></rPr><t>ândia</t></r><rPh><t>reading</t></rPh></si></"
    "sst>";

// Shared and inline texts, formulas' texts and numbers, a truth value, a
// styled cell without a value, a row and a cell without their reference.
const char* const kXlsxSheet =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><dimension "
    "ref=\"A1:D5\"/><sheetData>"
    "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> x "
    "</t></is></c></row>"
    "<row r=\"3\" spans=\"1:4\"><c r=\"A3\"><v>12.25</v></c><c r=\"B3\" t=\"s\"><v>1</v></c><c r=\"C3\" s=\"1\"/>"
    "<c t=\"b\"><v>1</v></c></row>"
    "<row><c r=\"B4\" t=\"str\"><f>A3&amp;\"\"</f><v>12.25</v></c><c r=\"AA4\"><f>A3*2</f><v>24.5</v></c></row>"
    "</sheetData></worksheet>";

}  // namespace

TEST(SheetReader, AnOdsSheetComesWithItsRepeatsTypesAndEmptyCells)
{
    const std::string path = ::testing::TempDir() + "sheet.ods";
    // The second table holds a value of 9, which would show up as a further row if the reader went
    // past the first sheet.
    WriteArchive(
        path, {{"content.xml", kOdsHead + kOdsRows +
                                   "<table:table table:name=\"Second\"><table:table-row><table:table-cell "
                                   "office:value-type=\"float\" office:value=\"9\"/></table:table-row></table:table>" +
                                   kOdsTail}});
    Rows rows;
    std::string why, name;
    ASSERT_TRUE(Read(path, vtio::WorkbookKind::Ods, rows, why, name)) << why;
    EXPECT_EQ(name, "Stations");
    // The header is row 0, the repeated row covers 1 to 3 and the two empty rows 4 and 5, so the
    // next values are in row 6. There the empty cell 0 and the covered cell 3 are left out but
    // still counted, which puts the truth value in column 4. Date, percentage and truth value come
    // from their attributes, not from the displayed text. The paragraphs of a cell are joined by a
    // line break.
    EXPECT_EQ(rows, (Rows{"0*1: 0*1=T:x 1*1=T:y 2*1=T:name", "1*3: 0*2=N:1.500000 2*1=T:two   spaces\nline\t2",
                          "6*1: 1*1=T:2023-01-02 2*1=N:0.250000 4*1=T:true"}));
}

TEST(SheetReader, AnXlsxSheetComesByItsRelationsWithSharedAndInlineTexts)
{
    const std::string path = ::testing::TempDir() + "sheet.xlsx";
    // The empty sheet1.xml is a decoy: a reader that went by the usual name instead of the
    // relation would deliver no rows.
    WriteArchive(path, {{"xl/workbook.xml", kXlsxWorkbook},
                        {"xl/_rels/workbook.xml.rels", kXlsxRels},
                        {"xl/texts.xml", kXlsxShared},
                        {"xl/worksheets/data.xml", kXlsxSheet},
                        {"xl/worksheets/sheet1.xml", "<worksheet/>"}});
    Rows rows;
    std::string why, name;
    ASSERT_TRUE(Read(path, vtio::WorkbookKind::Xlsx, rows, why, name)) << why;
    EXPECT_EQ(name, "Points & names");
    // Row 3 is index 2. Its last cell has no reference and follows C3, so it is column 3, though
    // C3 itself has no value and is not delivered. The row without a number follows as index 3. AA
    // is 1 * 26 + 1 = 27, hence column 26. The formula's "12.25" stays a text because its cell has
    // the type str.
    EXPECT_EQ(rows, (Rows{"0*1: 0*1=T:name 2*1=T: x ", "2*1: 0*1=N:12.250000 1*1=T:Crucilândia 3*1=N:1.000000",
                          "3*1: 1*1=T:12.25 26*1=N:24.500000"}));
}

// A sheet that cannot be read to its end is no sheet read whole, whatever
// its rows before; the reason names what is wrong.
TEST(SheetReader, DamagedWorkbooksSayWhy)
{
    const std::string dir = ::testing::TempDir();
    std::ofstream(dir + "text.ods") << "not an archive";
    // The content ends inside the start tag of the empty rows, so the header and the repeated row
    // have been delivered by then.
    WriteArchive(dir + "cut.ods",
                 {{"content.xml", kOdsHead + kOdsRows.substr(0, kOdsRows.find("number-rows-repeated=\"2\""))}});
    // The sheet is complete, but an end tag without a start follows it: all three rows arrive
    // before the damage is met.
    WriteArchive(dir + "bad.ods", {{"content.xml", kOdsHead + kOdsRows + "</table:table-row>" + kOdsTail}});
    WriteArchive(dir + "none.xlsx", {{"xl/workbook.xml", kXlsxWorkbook}});
    // a text that unpacks past what a cell may hold, after a row
    WriteArchive(dir + "long.ods",
                 {{"content.xml",
                   kOdsHead + kOdsRows.substr(0, kOdsRows.find("<table:table-row table:number-rows-repeated=\"3\">")) +
                       "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>" +
                       std::string((1 << 24) + 1, 'x') +
                       "</text:p></table:table-cell></table:table-row></table:table>" + kOdsTail}});
    // texts of 40 MiB, stopped before the XML's reader holds them whole: a
    // cell's after a row, a sheet's name
    const std::string sheetHead =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<sheetData><row r=\"1\"><c><v>1</v></c></row><row r=\"2\"><c t=\"inlineStr\"><is><t>";
    const std::string sheetTail = "</t></is></c></row></sheetData></worksheet>";
    // "x" repeated 40u << 20 times makes 41,943,040 bytes. Row 1 is complete before the long text
    // begins and is therefore delivered.
    WriteArchive(dir + "huge.xlsx", {{"xl/workbook.xml", {{kXlsxWorkbook}}},
                                     {"xl/worksheets/sheet1.xml", {{sheetHead}, {"x", 40u << 20}, {sheetTail}}}});
    // Here the long text is an attribute, where the limit of a token applies and not that of a
    // cell. The workbook part fails first, so no row arrives although the sheet is well formed.
    WriteArchive(dir + "name.xlsx",
                 {{"xl/workbook.xml", {{"<workbook><sheets><sheet name=\""}, {"x", 40u << 20}, {"\"/>"}}},
                  {"xl/worksheets/sheet1.xml", {{sheetHead + sheetTail}}}});
    // cells that name shared texts the workbook does not hold: the rest is read
    const auto naming = [&](const char* file, const std::string& cells) {
        // Row 9 is added after the given cells to show that the reading goes on to the end behind
        // a bad reference. Without a workbook part, the sheet and the shared texts are found by
        // their usual names.
        WriteArchive(dir + file,
                     {{"xl/sharedStrings.xml", kXlsxShared},
                      {"xl/worksheets/sheet1.xml",
                       "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
                           cells + "<row r=\"9\"><c><v>9</v></c></row></sheetData></worksheet>"}});
    };
    // The shared part holds the texts 0 and 1, so 2 lies just past the end and x is no number. Row
    // 1 still has one good cell, row 2 has none left and is not delivered; with row 9 that makes
    // two rows.
    naming("missing.xlsx",
           "<row r=\"1\"><c t=\"s\"><v>1</v></c><c t=\"s\"><v>2</v></c></row>"
           "<row r=\"2\"><c t=\"s\"><v>x</v></c></row>");
    // The largest unsigned 64-bit number: adding 1 to it before comparing it with the count of
    // texts would wrap to 0 and let it through.
    naming("onemissing.xlsx", "<row r=\"1\"><c t=\"s\"><v>18446744073709551615</v></c></row>");
    // The last column is the number of rows delivered although the read fails. A caller that must
    // not use part of a sheet has to discard them itself.
    const struct {
        const char* file;
        vtio::WorkbookKind kind;
        const char* why;
        std::size_t rows;
    } cases[] = {
        {"text.ods", vtio::WorkbookKind::Ods, "it is no archive", 0},
        {"cut.ods", vtio::WorkbookKind::Ods, "its sheet is cut short", 2},
        {"bad.ods", vtio::WorkbookKind::Ods, "its sheet is damaged: ", 3},
        {"none.xlsx", vtio::WorkbookKind::Xlsx, "its archive holds no first sheet", 0},
        {"long.ods", vtio::WorkbookKind::Ods, "a cell's text passes 16 MiB", 1},
        {"huge.xlsx", vtio::WorkbookKind::Xlsx, "a cell's text passes 16 MiB", 1},
        {"name.xlsx", vtio::WorkbookKind::Xlsx, "its workbook part is damaged: a token passes 32 MiB", 0},
        {"missing.xlsx", vtio::WorkbookKind::Xlsx, "2 cells name shared texts that it does not hold", 2},
        {"onemissing.xlsx", vtio::WorkbookKind::Xlsx, "a cell names a shared text that it does not hold", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Rows rows;
        std::string why, name;
        EXPECT_FALSE(Read(dir + c.file, c.kind, rows, why, name));
        // Only the beginning is compared, so detail may follow, as after "its sheet is damaged: ".
        EXPECT_EQ(why.rfind(c.why, 0), 0u) << why;
        EXPECT_EQ(rows.size(), c.rows);
    }
}

// Repeated cells and rows come once with their count, empty ones only
// counted whatever their count; a value past the sheet's grid (1,048,576
// rows, 16,384 columns) is refused at once with the reason, whatever
// repeat or reference puts it there.
TEST(SheetReader, RepeatsAreCountedAndValuesPastTheGridRefused)
{
    const std::string dir = ::testing::TempDir();
    // The head is a plain character array, so one operand has to be made a std::string before they
    // can be added.
    const auto ods = [&](const std::string& file, const std::string& rows) {
        WriteArchive(dir + file, {{"content.xml", kOdsHead + std::string("<table:table table:name=\"s\">") + rows +
                                                      "</table:table>" + kOdsTail}});
    };
    // Repeats are given as text, so a count is written into the XML exactly as it stands, however
    // large.
    const auto row = [](const std::string& repeat, const std::string& cells) {
        return "<table:table-row table:number-rows-repeated=\"" + repeat + "\">" + cells + "</table:table-row>";
    };
    // Without a value the cell is empty and only moves the position on.
    const auto cell = [](const std::string& repeat, bool valued) {
        return "<table:table-cell table:number-columns-repeated=\"" + repeat + "\"" +
               (valued ? " office:value-type=\"float\" office:value=\"1\"" : "") + "/>";
    };
    // The largest unsigned 64-bit number; adding any position to it wraps around.
    const std::string max = "18446744073709551615";
    // Fills the grid to its last row and column. These are 17,179,869,184 cells, so it can pass
    // only if the counts are handed on instead of being expanded.
    ods("grid.ods", row("1048576", cell("16384", true)));
    // The first row alone would fit, but the row is refused with its whole repeat and nothing is
    // delivered.
    ods("endless.ods", row(max, cell("1", true)));
    // Empty rows and cells may run past the grid. One row plus this count wraps to 0 in 64 bits,
    // which must neither fail nor disturb the row already delivered.
    ods("empty.ods", row("1", cell("1", true)) + row(max, cell(max, false)));
    // The empty rows are no error in themselves; it is the value after them, at index 50,000,000,
    // that is refused.
    ods("below.ods", row("50000000", cell("1", false)) + row("1", cell("1", true)));
    // The value starts in the last column, index 16,383, and its repeat of 2 reaches one further.
    ods("wide.ods", row("1", cell("16383", false) + cell("2", true)));
    const auto xlsx = [&](const std::string& file, const std::string& cells) {
        WriteArchive(dir + file, {{"xl/worksheets/sheet1.xml",
                                   "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                   "<sheetData>" +
                                       cells + "</sheetData></worksheet>"}});
    };
    // XFD is 24 * 676 + 6 * 26 + 4 = 16,384, the last column. The row after the last one is empty
    // and so does no harm.
    xlsx("last.xlsx", "<row r=\"1048576\"><c r=\"XFD1048576\"><v>5</v></c></row><row r=\"1048577\"/>");
    // The same row number as the one accepted above, now with a value in it.
    xlsx("below.xlsx", "<row r=\"1048577\"><c r=\"A1048577\"><v>5</v></c></row>");
    // XFE is column 16,385, the first one outside.
    xlsx("wide.xlsx", "<row r=\"1\"><c r=\"XFE1\"><v>5</v></c></row>");
    const struct {
        const char* file;
        vtio::WorkbookKind kind;
        const char* why;  // empty: read whole
        Rows rows;
    } cases[] = {
        {"grid.ods", vtio::WorkbookKind::Ods, "", {"0*1048576: 0*16384=N:1.000000"}},
        {"endless.ods", vtio::WorkbookKind::Ods, "a value lies past the sheet's 1,048,576 rows", {}},
        {"empty.ods", vtio::WorkbookKind::Ods, "", {"0*1: 0*1=N:1.000000"}},
        {"below.ods", vtio::WorkbookKind::Ods, "a value lies past the sheet's 1,048,576 rows", {}},
        {"wide.ods", vtio::WorkbookKind::Ods, "a value lies past the sheet's 16,384 columns", {}},
        {"last.xlsx", vtio::WorkbookKind::Xlsx, "", {"1048575*1: 16383*1=N:5.000000"}},
        {"below.xlsx", vtio::WorkbookKind::Xlsx, "a value lies past the sheet's 1,048,576 rows", {}},
        {"wide.xlsx", vtio::WorkbookKind::Xlsx, "a value lies past the sheet's 16,384 columns", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Rows rows;
        std::string why, name;
        // An empty reason in the table stands for success, so the result and the reason are
        // checked against each other.
        EXPECT_EQ(Read(dir + c.file, c.kind, rows, why, name), *c.why == '\0');
        EXPECT_EQ(why, c.why);
        // The refused sheets expect no rows at all: the check comes before the row is delivered.
        EXPECT_EQ(rows, c.rows);
    }
}

// A shared text is held once: every cell that uses it refers to the same
// text, however many they are.
TEST(SheetReader, ASharedTextIsHeldOnceForAllItsCells)
{
    const std::string path = ::testing::TempDir() + "shared.xlsx";
    std::string cells;
    // Each row uses both texts once, so each text has 1000 uses. The cells have no reference and
    // take the columns 0 and 1 in turn.
    for (int r = 1; r <= 1000; ++r)
        cells += "<row r=\"" + std::to_string(r) + "\"><c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c></row>";
    // The second text is 1 MiB long; a copy for each of its cells would take 1000 MiB.
    WriteArchive(path, {{"xl/sharedStrings.xml",
                         "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/"
                         "main\"><si><t>name</t></si><si><t>" +
                             std::string(1 << 20, 'x') + "</t></si></sst>"},
                        {"xl/worksheets/sheet1.xml",
                         "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
                             cells + "</sheetData></worksheet>"}});
    // the texts are the reader's while it reads
    std::map<const std::string*, std::pair<std::string, std::size_t>> uses;
    std::string why;
    ASSERT_TRUE(vtio::ReadWorkbookSheet(
        path, vtio::WorkbookKind::Xlsx,
        [&uses](std::size_t, std::size_t, const std::vector<vtio::SheetCell>& row) {
            for (const vtio::SheetCell& c : row) {
                // A cell with a shared text leaves its own text empty and only points to the
                // shared one.
                EXPECT_TRUE(c.text.empty());
                // The address is the key, so equal texts held at different places would become
                // separate entries.
                auto& [text, count] = uses[c.shared];
                // The text is copied at its first use, because the pointer may not be followed
                // once the read has ended. A null pointer still gets an entry, which the check for
                // nullptr below would find.
                if (count++ == 0 && c.shared) text = *c.shared;
            }
            return true;
        },
        why))
        << why;
    // Two addresses for 2000 cells. This must hold before the first and the last entry are taken
    // for the two texts.
    ASSERT_EQ(uses.size(), 2u);
    EXPECT_EQ(uses.count(nullptr), 0u);
    EXPECT_EQ(uses.begin()->second.second, 1000u);
    EXPECT_EQ(uses.rbegin()->second.second, 1000u);
    // The map is ordered by address, so either text may come first; a set makes the comparison
    // independent of that.
    const std::set<std::string> texts = {uses.begin()->second.first, uses.rbegin()->second.first};
    EXPECT_EQ(texts, (std::set<std::string>{"name", std::string(1 << 20, 'x')}));
}
