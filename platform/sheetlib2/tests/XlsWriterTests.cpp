// XLS workbooks as the engine writes them, read back by its own reader
// (libfreexl) and by python's xlrd: cells, types, number formats, sizes,
// shared strings split over CONTINUE records, and the limits of a sheet.
#include "FileTestSupport.h"

#include <sheetlib2/Wks.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>

#include <sys/stat.h>

using namespace wks2;

namespace {

// Saves window w as an XLS file and checks it through two separate readers, so that a mistake
// shared by the engine's writer and its own reader still shows. The usual path is to fill w, save
// it, load the file into the second window and compare both cell by cell, then compare what xlrd
// prints as JSON with an expected list. Other tests push the format's limits, where a refused save
// must report the right error and leave the file already there untouched.
struct XlsWriter : EngineFileTest {
    void SetUp() override
    {
        // The base fixture has to run first, because the second window is created in its instance.
        EngineFileTest::SetUp();
        back = wksCreateWindow(instance);
    }
    bool Save(const std::string& path, int rows, int columns, const char16_t* sheet = u"")
    {
        WKS_EXPORT_INFO info;
        // The end row and column are exclusive: Save(path, 4, 4) covers rows and columns 0 to 3.
        info.endRow = rows;
        info.endColumn = columns;
        info.fileName = shr::GString(path.c_str());
        info.format = 5;
        info.sheetName = sheet;
        return wksSaveToFile(w, info);
    }
    // Reads the file into the second window with the engine's own reader.
    bool Load(const std::string& path) { return EngineFileTest::Load(path, 5, u"", back); }
    // What xlrd reads (read_xls.py); empty when it fails.
    QJsonObject Xlrd(const std::string& path) const
    {
        // This leaves xlrd.json in the test folder, so a test that counts the folder's files must
        // do so before its first call.
        const std::string json = Path("xlrd.json");
        const std::string command =
            "/usr/bin/python3 '" SHEETLIB2_TEST_DATA "/read_xls.py' '" + path + "' > '" + json + "'";
        if (std::system(command.c_str()) != 0) return {};
        QFile file(QString::fromStdString(json));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    // Every cell of both windows has the same type and value.
    void ExpectSameCells(int rows, int columns) const
    {
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                shr::GString a, b;
                // Types are compared as well as texts, since the number 1 and the text "1" would
                // read the same. Cells beyond the given rows and columns are not looked at.
                const int ta = wksGetCell(w, r, c, a), tb = wksGetCell(back, r, c, b);
                EXPECT_EQ(ta, tb) << r << "," << c;
                EXPECT_EQ(a.ToUtf8(), b.ToUtf8()) << r << "," << c;
            }
    }

    HWKS back = nullptr;
};

TEST_F(XlsWriter, CellsTypesFormatsAndSizesReadBack)
{
    // The second text fits one byte per character; the third needs two and ends in a surrogate
    // pair, so both widths of stored strings are covered.
    const shr::GString texts[] = {u"Name", u"Gr\u00f6\u00dfe \u00b5m", u"\u65e5\u672c\u8a9e \U0001F600"};
    wksSetCell(w, 0, 0, texts[0]);
    wksSetCell(w, 0, 1, texts[1]);
    wksSetCell(w, 0, 2, 1.5);
    wksSetCell(w, 0, 3, -2.0);
    wksSetCell(w, 1, 0, 1e300);
    wksSetCell(w, 1, 1, 1234.5);
    wksSetCell(w, 1, 2, 0.25);
    wksSetCell(w, 1, 3, 12345.678);
    wksSetCell(w, 2, 1, texts[2]);
    wksSetCell(w, 2, 2, std::numeric_limits<double>::quiet_NaN());
    wksSetCell(w, 3, 0, texts[0]);  // a shared string used twice
    // These settings lead to the number formats expected from xlrd: type 1 with flag 1 becomes
    // #,##0.00, type 5 with one decimal 0.0%, and type 2 becomes 0.00E+00.
    const WKSFORMAT fixed{.numberType = 1, .flags = 1, .text = {}};
    const WKSFORMAT percent{.numberType = 5, .decimals = 1, .text = {}};
    const WKSFORMAT exponential{.numberType = 2, .text = {}};
    // The low byte of the colour is red, so 0x0000FF must come back as 255, 0, 0.
    const WKSFORMAT filled{.alignment = 2, .background = 0x0000FF, .text = {}};  // a blank cell, centred on red
    ASSERT_TRUE(wksSetCellFormat(w, 1, 1, fixed));
    ASSERT_TRUE(wksSetCellFormat(w, 1, 2, percent));
    ASSERT_TRUE(wksSetCellFormat(w, 1, 3, exponential));
    ASSERT_TRUE(wksSetCellFormat(w, 2, 0, filled));
    ASSERT_TRUE(wksSetColumnWidth(w, 1, 3000));
    ASSERT_TRUE(wksSetRowHeight(w, 2, 500));

    const std::string path = Path("cells.xls");
    ASSERT_TRUE(Save(path, 4, 4, u"Messwerte \u00e4"));
    EXPECT_EQ(wksVTIOCheckFile(shr::GString(path.c_str()), 5), 1);
    // an ordinary document, not a private temporary file
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // With a mask of 022, for example, the file must have mode 0644.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    ASSERT_TRUE(Load(path));
    EXPECT_EQ(loadedSheet.ToUtf8(), "Messwerte \u00e4");
    shr::GString text;
    EXPECT_EQ(wksGetCell(back, 2, 2, text), WKS_CELL_TEXT);
    EXPECT_EQ(text.ToUtf8(), "#NUM!");
    // XLS has no number for NaN, so it comes back as an error text. The source cell is changed to
    // that text, after the save, so that the comparison of all cells can hold.
    wksSetCell(w, 2, 2, shr::GString(u"#NUM!"));
    ExpectSameCells(4, 4);

    const QJsonObject x = Xlrd(path);
    ASSERT_FALSE(x.isEmpty()) << "python3-xlrd is needed";
    EXPECT_EQ(x["sheets"].toArray(), QJsonArray{"Messwerte \u00e4"});
    EXPECT_EQ(x["rows"].toInt(), 4);
    EXPECT_EQ(x["columns"].toInt(), 4);
    // row, column, type (1 text, 2 number, 6 blank), value, number format, alignment, background
    const QJsonArray expected = QJsonDocument::fromJson(R"([
        [0, 0, 1, "Name", "General", 0, null],
        [0, 1, 1, "Größe µm", "General", 0, null],
        [0, 2, 2, 1.5, "General", 0, null],
        [0, 3, 2, -2, "General", 0, null],
        [1, 0, 2, 1e300, "General", 0, null],
        [1, 1, 2, 1234.5, "#,##0.00", 0, null],
        [1, 2, 2, 0.25, "0.0%", 0, null],
        [1, 3, 2, 12345.678, "0.00E+00", 0, null],
        [2, 0, 6, "", "General", 2, [255, 0, 0]],
        [2, 1, 1, "日本語 😀", "General", 0, null],
        [2, 2, 1, "#NUM!", "General", 0, null],
        [3, 0, 1, "Name", "General", 0, null]
    ])").array();
    // The comparison includes the order, row by row. The formatted cell 2,0 is listed as a blank,
    // while empty cells without a format, such as 3,1, are not listed.
    EXPECT_EQ(x["cells"].toArray(), expected) << QJsonDocument(x["cells"].toArray()).toJson().toStdString();
    // xlrd gives widths in 1/256 of a character: 3000 / (1152 / 8.43) is 21.953125 characters,
    // times 256 is 5620. The row height comes back in the unit it was set in.
    EXPECT_EQ(x["widths"].toObject()["1"].toInt(), std::lround(3000 / (1152.0 / 8.43) * 256));
    EXPECT_EQ(x["heights"].toObject()["2"].toInt(), 500);
}

TEST_F(XlsWriter, ManyAndLongStringsGoOverContinueRecords)
{
    // long texts in one-byte and two-byte characters, each longer than a
    // record, among thousands of short ones and their repeats
    std::vector<std::u16string> column;
    // A record holds at most 8224 bytes of data, so these 16001 characters must be split. The
    // different last letter shows whether the tail arrived.
    column.push_back(std::u16string(16000, u'a') + u"z");
    // The remainder gives 3000 different texts, s00000 to s02999, and then repeats the first 1000.
    for (int i = 0; i < 4000; ++i) column.push_back(QString("s%1").arg(i % 3000, 5, 10, QChar('0')).toStdU16String());
    column.push_back(std::u16string(8000, u'\u03a9') + u"end");
    column.push_back(u"");  // an empty cell between them
    std::u16string mixed;
    // The euro sign needs two bytes, and it alternates with a letter that would fit in one, so a
    // split may fall beside either kind.
    for (int i = 0; i < 6000; ++i) mixed += (i % 2) ? u'x' : u'\u20ac';
    column.push_back(mixed);
    column.push_back(std::u16string(9000, u'b'));
    // Both lambdas hold column by reference, so assigning new texts to it later changes what they
    // write and expect. The index is the row, and the window is cleared first because the second
    // list is shorter.
    const auto write = [&](const std::string& path) {
        wksDeleteContents(w);
        for (std::size_t i = 0; i < column.size(); ++i)
            if (!column[i].empty()) wksSetCell(w, static_cast<int>(i), 0, shr::GString(column[i]));
        return Save(path, static_cast<int>(column.size()), 1);
    };
    const auto expectXlrd = [&](const std::string& path) {
        const QJsonObject x = Xlrd(path);
        ASSERT_FALSE(x.isEmpty()) << "python3-xlrd is needed";
        const QJsonArray cells = x["cells"].toArray();
        // The empty text is left out of the count: 4005 entries, 4004 cells.
        EXPECT_EQ(cells.size(), std::count_if(column.begin(), column.end(), [](const auto& t) { return !t.empty(); }));
        for (const QJsonValue& cell : cells) {
            const QJsonArray c = cell.toArray();
            const int r = c[0].toInt();
            EXPECT_EQ(c[2].toInt(), 1) << r;
            EXPECT_EQ(c[3].toString().toStdU16String(), column[static_cast<std::size_t>(r)]) << r;
        }
    };
    const std::string path = Path("strings.xls");
    ASSERT_TRUE(write(path));
    ASSERT_TRUE(Load(path));
    ExpectSameCells(static_cast<int>(column.size()), 1);
    expectXlrd(path);

    // the longest texts a cell holds take more than two records, which
    // libfreexl does not read; xlrd does
    column = {u"x", std::u16string(32767, u'q'), std::u16string(32767, u'\u00fc') + u"", std::u16string(20000, u'\u4e00')};
    const std::string longest = Path("longest.xls");
    // At 8224 bytes a record, 32767 one-byte characters need at least four records and 20000
    // two-byte ones at least five.
    ASSERT_TRUE(write(longest));
    expectXlrd(longest);
}

TEST_F(XlsWriter, TheSheetsLimitsAreKeptAndARefusalLeavesTheOldFile)
{
    WKS_FILEFORMAT_INFO info;
    ASSERT_TRUE(wksGetFileFormatInfo(5, info));
    EXPECT_FALSE(info.writerName.IsEmpty());
    EXPECT_EQ(info.maxRows, 65536);
    EXPECT_EQ(info.maxColumns, 256);

    const std::string path = Path("limits.xls");
    std::ofstream(path) << "old";
    const auto oldFileIsThere = [&] {
        std::ifstream in(path);
        std::string s;
        in >> s;
        // Hidden files count too, so a temporary file left behind by a refused save fails the
        // check as well as a changed content does.
        return s == "old" && QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size() == 1;
    };
    EXPECT_FALSE(Save(path, 65537, 1));
    EXPECT_EQ(wksGetError(w), WKS_ERR_LIMITS);
    EXPECT_TRUE(oldFileIsThere());
    EXPECT_FALSE(Save(path, 1, 257));
    EXPECT_EQ(wksGetError(w), WKS_ERR_LIMITS);
    EXPECT_TRUE(oldFileIsThere());
    // The window takes this text, one character longer than the 32767 a cell of the file can hold;
    // the save is what refuses it.
    wksSetCell(w, 0, 0, shr::GString(std::u16string(32768, u'x')));
    EXPECT_FALSE(Save(path, 1, 1));
    EXPECT_EQ(wksGetError(w), WKS_ERR_LIMITS);
    EXPECT_TRUE(oldFileIsThere());
    // The overlong text is still in the window, so this also requires the sheet's name to be
    // judged before the texts; otherwise the limits error would come back.
    EXPECT_FALSE(Save(path, 1, 1, u"a/b"));
    EXPECT_EQ(wksGetError(w), WKS_ERR_ARGUMENT);
    EXPECT_TRUE(oldFileIsThere());

    // the last row and the last column of a sheet
    struct Case {
        int rows, columns;
    };
    for (const Case c : {Case{65536, 1}, Case{1, 256}}) {
        SCOPED_TRACE(c.rows);
        // Without this the overlong text would make the next save fail.
        wksDeleteContents(w);
        // A value in every 4096th row fills the sheet thinly: 16 cells for 65536 rows, from row 0
        // to row 61440.
        for (int r = 0; r < c.rows; r += 4096) wksSetCell(w, r, 0, static_cast<double>(r));
        wksSetCell(w, c.rows - 1, c.columns - 1, 7.0);
        ASSERT_TRUE(Save(path, c.rows, c.columns));
        ASSERT_TRUE(Load(path));
        ExpectSameCells(c.rows, c.columns);
        const QJsonObject x = Xlrd(path);
        ASSERT_FALSE(x.isEmpty()) << "python3-xlrd is needed";
        EXPECT_EQ(x["rows"].toInt(), c.rows);
        EXPECT_EQ(x["columns"].toInt(), c.columns);
        // The extra one is the cell in the last row and column: 69631 / 4096 gives 16, plus 1 is
        // 17. For the single row it is 1 plus 1, the cells in columns 0 and 255.
        EXPECT_EQ(x["cells"].toArray().size(), (c.rows + 4095) / 4096 + 1);
        EXPECT_EQ(x["cells"].toArray().last().toArray()[3].toDouble(), 7.0);
    }
}

TEST_F(XlsWriter, ADatePatternTooLongForTheFileShowsAsGeneral)
{
    // a pattern with a text of 5000 letters would overrun its FORMAT record
    const WKSFORMAT date{.numberType = 4, .text = shr::GString(u"'" + std::u16string(5000, u'x') + u"'")};
    wksSetCell(w, 0, 0, 45000.0);
    ASSERT_TRUE(wksSetCellFormat(w, 0, 0, date));
    const std::string path = Path("long-pattern.xls");
    // Unlike a limit of the sheet, a pattern that does not fit must not refuse the save; the
    // format is given up and the value kept.
    ASSERT_TRUE(Save(path, 1, 1));
    ASSERT_TRUE(Load(path));
    // The engine's XLS reader turns numbers in date formats into texts, so equal types here also
    // show that no date format reached the file.
    ExpectSameCells(1, 1);
    const QJsonObject x = Xlrd(path);
    ASSERT_FALSE(x.isEmpty()) << "python3-xlrd is needed";
    const QJsonArray expected = QJsonDocument::fromJson(R"([[0, 0, 2, 45000, "General", 0, null]])").array();
    EXPECT_EQ(x["cells"].toArray(), expected) << QJsonDocument(x["cells"].toArray()).toJson().toStdString();
}

TEST_F(XlsWriter, AnEmptySheetIsOneEmptyCell)
{
    const std::string path = Path("empty.xls");
    // No rows and no columns is a valid range, and the empty sheet name is replaced by Sheet1.
    ASSERT_TRUE(Save(path, 0, 0));
    ASSERT_TRUE(Load(path));
    EXPECT_EQ(loadedSheet.ToUtf8(), "Sheet1");
    int r1, c1, r2, c2;
    // Reading the file back must leave the second window without any used cell.
    EXPECT_FALSE(wksGetUsedLimits(back, r1, c1, r2, c2));
    const QJsonObject x = Xlrd(path);
    ASSERT_FALSE(x.isEmpty()) << "python3-xlrd is needed";
    EXPECT_EQ(x["sheets"].toArray(), QJsonArray{"Sheet1"});
    EXPECT_TRUE(x["cells"].toArray().isEmpty());
}

}  // namespace
