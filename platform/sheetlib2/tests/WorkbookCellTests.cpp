// Workbook cells that readers get wrong: a far last cell, what formulas
// computed, dates, booleans; checked against what xlrd and openpyxl read.
#include "FileTestSupport.h"

#include "../src/Internal.h"

#include <sheetlib2/Wks.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

using namespace wks2;

namespace {

struct WorkbookCells : EngineFileTest {
    // The workbooks of make_edge_books.py and what python's readers saw in them.
    QJsonObject MakeBooks()
    {
        const std::string command =
            "/usr/bin/python3 '" SHEETLIB2_TEST_DATA "/make_edge_books.py' '" + dir.path().toStdString() + "'";
        if (std::system(command.c_str()) != 0) return {};
        QFile file(dir.path() + "/expected.json");
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    std::string Text(int r, int c) const
    {
        shr::GString text;
        wksGetCell(w, r, c, text);
        return text.ToUtf8();
    }
    // Every cell holding a value, in the order the walk finds them.
    std::vector<std::pair<int, int>> Walk() const
    {
        std::vector<std::pair<int, int>> cells;
        int r = 0, c = 0;
        while (wksGetNextCell(w, r, c)) {
            cells.emplace_back(r, c);
            if (++c == WKS_MAX_COLUMNS) {
                c = 0;
                ++r;
            }
        }
        return cells;
    }
};

TEST_F(WorkbookCells, TheWalkFindsOnlyTheCellsHeld)
{
    ASSERT_FALSE(MakeBooks().isEmpty()) << "python3 with xlwt, xlrd and openpyxl is needed";
    ASSERT_TRUE(Load(Path("lastcell.xlsx"), 18));
    int r1, c1, r2, c2;
    ASSERT_TRUE(wksGetUsedLimits(w, r1, c1, r2, c2));
    EXPECT_EQ(r2, WKS_MAX_ROWS - 1);
    EXPECT_EQ(c2, WKS_MAX_COLUMNS - 1);
    EXPECT_EQ(Walk(), (std::vector<std::pair<int, int>>{{WKS_MAX_ROWS - 1, WKS_MAX_COLUMNS - 1}}));

    // row by row, a cell at the start place itself included; a cleared cell is none
    wksSetCell(w, 0, 3, 1.0);
    wksSetCell(w, 2, 0, shr::GString(u"a"));
    wksSetCell(w, 2, 7, 2.0);
    wksSetCell(w, 5, 1, 3.0);
    wksClearCell(w, 5, 1);
    EXPECT_EQ(Walk(), (std::vector<std::pair<int, int>>{{0, 3}, {2, 0}, {2, 7}, {WKS_MAX_ROWS - 1, WKS_MAX_COLUMNS - 1}}));
    int r = 2, c = 1;
    ASSERT_TRUE(wksGetNextCell(w, r, c));
    EXPECT_EQ(std::make_pair(r, c), std::make_pair(2, 7));
    r = -1;
    EXPECT_FALSE(wksGetNextCell(w, r, c));
    EXPECT_EQ(wksGetError(w), WKS_ERR_ARGUMENT);
}

// xlwt writes the formulas; their results go into its records as a
// spreadsheet program stores them (a long text over a CONTINUE record too).
// Booleans, computed or not, come in as TRUE and FALSE as from XLSX; an
// error cell as its text.
TEST_F(WorkbookCells, XlsFormulasComeInWithTheirResults)
{
    const QJsonObject expected = MakeBooks();
    ASSERT_FALSE(expected.isEmpty()) << "python3 with xlwt, xlrd and openpyxl is needed";
    ASSERT_TRUE(Load(Path("formulas.xls"), 5));
    std::size_t count = 0;
    for (const auto& value : expected["formulas"].toArray()) {
        const QJsonArray cell = value.toArray();
        const int r = cell[0].toInt(), c = cell[1].toInt(), kind = cell[2].toInt();
        SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
        ++count;
        switch (kind) {
        case 1: {
            ASSERT_EQ(wksGetCellType(w, r, c), WKS_CELL_NUMBER);
            double v = 0;
            wksGetCell(w, r, c, &v, 8);
            EXPECT_EQ(v, cell[3].toDouble());
            break;
        }
        case 3:  // booleans as the XLSX reader gives them
            EXPECT_EQ(wksGetCellType(w, r, c), WKS_CELL_TEXT);
            EXPECT_EQ(Text(r, c), cell[3].toBool() ? "TRUE" : "FALSE");
            break;
        default:  // texts, and errors as their text
            EXPECT_EQ(wksGetCellType(w, r, c), WKS_CELL_TEXT);
            EXPECT_EQ(Text(r, c), cell[3].toString().toStdString());
        }
    }
    EXPECT_EQ(Walk().size(), count) << "the empty text result leaves its cell empty";
    EXPECT_EQ(wksGetCellType(w, 1, 5), WKS_CELL_EMPTY);
    ASSERT_TRUE(Load(Path("booleans.xlsx"), 18));
    EXPECT_EQ(Text(0, 0), "TRUE");
    EXPECT_EQ(Text(0, 1), "FALSE");
}

std::string Formatted(HWKS w, int r, int c)
{
    char16_t buffer[128];
    wksGetFormattedCell(w, r, c, buffer, 128);
    return QString::fromUtf16(buffer).toStdString();
}

// What python's readers see of a written workbook's first row.
QJsonObject ReadBack(const std::string& path)
{
    const std::string command = "/usr/bin/python3 '" SHEETLIB2_TEST_DATA "/read_dates.py' '" + path + "' > '" + path + ".json'";
    if (std::system(command.c_str()) != 0) return {};
    QFile file(QString::fromStdString(path + ".json"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The dates of make_edge_books.py as their format codes show them, in
// both date systems; Save As keeps the system, the dates and the codes.
TEST_F(WorkbookCells, DatesShowAsTheirCodesSayAndKeepTheirSystem)
{
    ASSERT_FALSE(MakeBooks().isEmpty()) << "python3 with xlwt, xlrd and openpyxl is needed";
    const char* shown[] = {"01-08-47", "3:07:09 PM", "1999-12-31", "29 February 2000",
                           "3/1/24 9:05", "Sunday, 4 Jul", "05:30", "Jan-47"};
    for (const char* book : {"dates.xlsx", "dates1904.xlsx", "dates1904ext.xlsx"}) {
        SCOPED_TRACE(book);
        ASSERT_TRUE(Load(Path(book), 18));
        for (int c = 0; c < 8; ++c) EXPECT_EQ(Formatted(w, 0, c), shown[c]) << c;
    }
    // the extension's x14:workbookPr is not the workbook's: the dates keep
    // their system when saved (openpyxl reads the saved book as it reads the original)
    ASSERT_TRUE(ReadBack(Path("dates1904ext.xlsx"))["date1904"].toBool());
    {
        WKS_EXPORT_INFO info;
        info.endRow = 1;
        info.endColumn = 8;
        info.fileName = shr::GString(Path("saved-ext.xlsx").c_str());
        info.format = 18;
        ASSERT_TRUE(wksSaveToFile(w, info));
        const QJsonObject saved = ReadBack(Path("saved-ext.xlsx"));
        EXPECT_TRUE(saved["date1904"].toBool());
        const QJsonArray cells = saved["cells"].toArray();
        ASSERT_EQ(cells.size(), 8);
        EXPECT_EQ(cells[0].toArray()[1].toString(), "1947-01-08T00:00:00");
        EXPECT_EQ(cells[3].toArray()[1].toString(), "2000-02-29T00:00:00");
    }
    const QJsonObject original = ReadBack(Path("dates1904.xlsx"));
    ASSERT_TRUE(original["date1904"].toBool());
    const struct {
        const char* file;
        int format;
    } saves[] = {{"saved.xlsx", 18}, {"saved.xls", 5}};
    for (const auto& save : saves) {
        SCOPED_TRACE(save.file);
        WKS_EXPORT_INFO info;
        info.endRow = 1;
        info.endColumn = 8;
        info.fileName = shr::GString(Path(save.file).c_str());
        info.format = save.format;
        ASSERT_TRUE(wksSaveToFile(w, info));
        const QJsonObject saved = ReadBack(Path(save.file));
        EXPECT_TRUE(saved["date1904"].toBool());
        const QJsonArray want = original["cells"].toArray(), got = saved["cells"].toArray();
        ASSERT_EQ(got.size(), want.size());
        for (int c = 0; c < want.size(); ++c) {
            EXPECT_EQ(got[c].toArray()[1].toString(), want[c].toArray()[1].toString()) << c;
            std::string code = want[c].toArray()[2].toString().toStdString();
            // escapes that a code needs no more, and the text section, are left out
            if (c == 2) code = "yyyy-mm-dd";
            if (c == 3) code = "d mmmm yyyy";
            if (c == 5) code = "dddd, d mmm";
            if (c == 7) code = "[$-409]mmm-yy";
            EXPECT_EQ(got[c].toArray()[2].toString().toStdString(), code) << c;
        }
        // and they read back as they were (the XLS reader gives dates as texts of their own)
        if (save.format == 18) {
            ASSERT_TRUE(Load(Path(save.file), save.format));
            for (int c = 0; c < 8; ++c) EXPECT_EQ(Formatted(w, 0, c), shown[c]) << c;
            ASSERT_TRUE(Load(Path("dates1904.xlsx"), 18));
        }
    }
    // sheets of both systems saved into one workbook: it takes the first's, the other's dates move into it
    HWKS other = wksCreateWindow(instance);
    ASSERT_TRUE(Load(Path("dates1904.xlsx"), 18));
    ASSERT_TRUE(Load(Path("dates.xlsx"), 18, u"", other));
    const WKSEXPSHEETINFO sheets[] = {{w, u"Mac"}, {other, u"Windows"}};
    ASSERT_TRUE(wksMultiSaveToFile(sheets, 2, shr::GString(Path("both.xlsx").c_str()), 18, u""));
    EXPECT_TRUE(ReadBack(Path("both.xlsx"))["date1904"].toBool());
    for (const char16_t* sheet : {u"Sheet=Mac", u"Sheet=Windows"}) {
        ASSERT_TRUE(Load(Path("both.xlsx"), 18, sheet));
        for (int c = 0; c < 8; ++c) EXPECT_EQ(Formatted(w, 0, c), shown[c]) << c;
    }
    // a 1904 workbook read over a window of the 1900 system keeps its dates
    ASSERT_TRUE(Load(Path("dates.xlsx"), 18));
    WKS_IMPORT_INFO info;
    info.fileName = shr::GString(Path("dates1904.xlsx").c_str());
    info.format = 18;
    ASSERT_TRUE(wksLoadFromFile(w, info));
    for (int c = 0; c < 8; ++c) EXPECT_EQ(Formatted(w, 0, c), shown[c]) << c;
}

// A workbook's parts are XML, which holds no U+FFFE, U+FFFF or control
// character but tab and line ends: such a character of a text or the
// sheet's name is saved as U+FFFD, and openpyxl reads the workbook.
TEST_F(WorkbookCells, CharactersThatXmlDoesNotHoldAreSavedAsReplacements)
{
    wksSetCell(w, 0, 0, shr::GString(u"a\uFFFFb"));
    wksSetCell(w, 0, 1, shr::GString(u"c\uFFFE\x01-d\te"));
    WKS_EXPORT_INFO info;
    info.endRow = 1;
    info.endColumn = 2;
    info.fileName = shr::GString(Path("odd.xlsx").c_str());
    info.format = 18;
    info.sheetName = u"Sheet\uFFFF";
    ASSERT_TRUE(wksSaveToFile(w, info));
    const QJsonArray cells = ReadBack(Path("odd.xlsx"))["cells"].toArray();
    ASSERT_EQ(cells.size(), 2);
    EXPECT_EQ(cells[0].toArray()[1].toString().toStdU16String(), u"a\uFFFDb");
    EXPECT_EQ(cells[1].toArray()[1].toString().toStdU16String(), u"c\uFFFD\uFFFD-d\te");
}

// Date codes and the engine's patterns, both ways.
TEST(DateCodes, CodesBecomePatternsAndBack)
{
    const struct {
        const char16_t* code;
        const char16_t* pattern;  // null: no date code
        const char16_t* back;
    } cases[] = {
        {u"mm-dd-yy", u"MM-dd-yy", u"mm-dd-yy"},
        {u"h:mm AM/PM", u"h:mm a", u"h:mm AM/PM"},
        {u"[h]:mm:ss", u"H:mm:ss", u"h:mm:ss"},
        {u"mm:ss.0", u"mm:ss.S", u"mm:ss.0"},
        {uR"(yyyy\-mm\-dd\ \T)", u"yyyy-MM-dd 'T'", uR"(yyyy-mm-dd \T)"},
        {uR"([Red]d "of" mmmm;@)", u"d 'of' MMMM", uR"(d \o\f mmmm)"},
        {u"[$-407]dddd, d. mmmm yyyy", u"[$-407]EEEE, d. MMMM yyyy", u"[$-407]dddd, d. mmmm yyyy"},
        {u"0.00E+00", nullptr, nullptr},
        {uR"(#,##0 "days")", nullptr, nullptr},
        {uR"("h")", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.code).toStdString());
        std::u16string pattern;
        ASSERT_EQ(DatePatternFromCode(c.code, pattern), c.pattern != nullptr);
        if (!c.pattern) continue;
        EXPECT_EQ(QString::fromStdU16String(pattern).toStdString(), QString::fromUtf16(c.pattern).toStdString());
        EXPECT_EQ(QString::fromStdU16String(DateCodeFromPattern(pattern)).toStdString(), QString::fromUtf16(c.back).toStdString());
    }
}

}  // namespace
