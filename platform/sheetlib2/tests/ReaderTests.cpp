// The file readers against what other programs wrote and read back.
#include "FileTestSupport.h"

#include <sheetlib2/Wks.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <fstream>

using namespace wks2;

namespace {

// Loads small files into window w under a numeric format and checks the cells, their types and the
// error codes that come out. Inputs are bytes written by the test, workbooks made by Python
// scripts, or a database filled through the sqlite3 tool, placed in the fixture's temporary
// folder. After a load the window is usually flattened to text and compared with an expected
// string; the Python workbooks are compared with a JSON record of what other readers saw. After a
// refused load the window's error code must name the kind of failure.
struct Readers : EngineFileTest {
    std::string Write(const char* name, const std::string& bytes) const
    {
        const std::string path = Path(name);
        // Binary mode keeps CR, LF and NUL bytes as given. The stream is a temporary, so the file
        // is flushed and closed at the end of this statement, before a reader opens it.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // "r,c:type:text" lines of the window's cells.
    std::string Dump() const
    {
        std::string out;
        int r1, c1, r2, c2;
        // A window without used cells gives an empty string, not an error.
        if (!wksGetUsedLimits(w, r1, c1, r2, c2)) return out;
        for (int r = r1; r <= r2; ++r)
            for (int c = c1; c <= c2; ++c) {
                shr::GString text;
                const int type = wksGetCell(w, r, c, text);
                // Empty cells are skipped, so a gap in the expected strings asserts that nothing
                // was stored there: in a,"b,c",,1.5 the line for 0,2 is missing.
                if (type > 0)
                    out += std::to_string(r) + "," + std::to_string(c) + ":" + std::to_string(type) + ":" + text.ToUtf8() + "\n";
            }
        return out;
    }
};

TEST_F(Readers, DelimitedTextHandlesQuotesLineBreaksAndEncodings)
{
    struct Case {
        const char* name;
        int format;
        std::string bytes;
        std::string cells;
    };
    // Rows and columns count from 0; type 1 is a number and 2 a text, so 2e3 in the second row
    // becomes 1,1:1:2000. The UTF-16 bytes carry an explicit length of 10, because a string built
    // from the literal alone would end at its first NUL.
    const Case cases[] = {
        {"quotes and empty fields", 4, "a,\"b,c\",,1.5\n\"say \"\"hi\"\"\",2e3,,\n",
         "0,0:2:a\n0,1:2:b,c\n0,3:1:1.5\n1,0:2:say \"hi\"\n1,1:1:2000\n"},
        {"embedded line break, CRLF", 4, "x,\"two\r\nlines\"\r\n3,4\r\n", "0,0:2:x\n0,1:2:two\r\nlines\n1,0:1:3\n1,1:1:4\n"},
        {"empty lines keep their rows", 4, "1\n\n2", "0,0:1:1\n2,0:1:2\n"},
        {"UTF-8 with a byte-order mark", 4, "\xEF\xBB\xBFna\xC3\xAFve,1\n", "0,0:2:naïve\n0,1:1:1\n"},
        {"Windows-1252 when not UTF-8", 4, "caf\xE9,\x80\n", "0,0:2:café\n0,1:2:€\n"},
        {"UTF-16 with a byte-order mark", 21, std::string("\xFF\xFE" "a\0\t\0" "1\0\n\0", 10), "0,0:2:a\n0,1:1:1\n"},
        {"tabs", 13, "a\tb\n1\t2\n", "0,0:2:a\n0,1:2:b\n1,0:1:1\n1,1:1:2\n"},
        {"numbers in the C locale only", 4, "1,5;2.5;+3;-.5;inf;0x10\n", "0,0:1:1\n0,1:2:5;2.5;+3;-.5;inf;0x10\n"},
        {"generic data text finds its delimiter", 1, "id x y\n  1  2.5  3\n", "0,0:2:id\n0,1:2:x\n0,2:2:y\n1,0:1:1\n1,1:1:2.5\n1,2:1:3\n"},
        {"generic data text with commas", 1, "1,2\n3,4\n", "0,0:1:1\n0,1:1:2\n1,0:1:3\n1,1:1:4\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one file name and one window, so cells left over from the case before
        // would show up in the dump and fail it.
        ASSERT_TRUE(Load(Write("t.txt", c.bytes), c.format));
        EXPECT_EQ(Dump(), c.cells);
    }
}

TEST_F(Readers, TooManyColumnsIsAnErrorNotAnAllocation)
{
    // With WKS_MAX_COLUMNS + 5 commas in front, the 1 belongs in the zero-based column
    // WKS_MAX_COLUMNS + 5, six past the last one.
    EXPECT_FALSE(Load(Write("wide.csv", std::string(WKS_MAX_COLUMNS + 5, ',') + "1\n"), 4));
    EXPECT_EQ(wksGetError(w), WKS_ERR_LIMITS);
    // A missing file must replace the limits error of the load before with one of its own.
    EXPECT_FALSE(Load(Path("missing.csv"), 4));
    EXPECT_EQ(wksGetError(w), WKS_ERR_FILE);
}

TEST_F(Readers, SylkCellsAndBadCoordinates)
{
    // SYLK counts from 1, and a record without Y or X keeps the last position: C;X2 stays in row 1
    // and lands in 0,1. The F record carries no value but moves to Y3;X1, so the next C fills 2,0.
    // A doubled semicolon stands for one.
    ASSERT_TRUE(Load(Write("a.slk", "ID;PWXL;N;E\r\nC;Y1;X1;K\"name\"\r\nC;X2;K2.5\r\nF;Y3;X1\r\nC;K\"a;;b\"\r\nE\r\n"), 2));
    EXPECT_EQ(Dump(), "0,0:2:name\n0,1:1:2.5\n2,0:2:a;b\n");
    // Coordinates outside the sheet are limit errors, while a missing ID record is a format error.
    // 1048577 is one past the last row, and 99999999999 does not even fit a 32-bit int.
    const struct {
        const char* name;
        std::string bytes;
        int error;
    } bad[] = {
        {"huge X", "ID;P\nC;Y1;X99999999999;K1\nE\n", WKS_ERR_LIMITS},
        {"Y beyond the sheet", "ID;P\nC;Y1048577;X1;K1\nE\n", WKS_ERR_LIMITS},
        {"zero X", "ID;P\nC;Y1;X0;K1\nE\n", WKS_ERR_LIMITS},
        {"no ID record", "C;Y1;X1;K1\nE\n", WKS_ERR_FORMAT},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        EXPECT_FALSE(Load(Write("b.slk", b.bytes), 2));
        EXPECT_EQ(wksGetError(w), b.error);
    }
}

struct Oracle {
    QJsonObject expected;
};

// The workbooks written by python's xlwt and openpyxl, and what xlrd and openpyxl read back.
QJsonObject MakeWorkbooks(const QString& folder)
{
    const std::string command = "/usr/bin/python3 '" SHEETLIB2_TEST_DATA "/make_workbooks.py' '" + folder.toStdString() + "'";
    // A failed script, an unreadable file and bad JSON all end as an empty object, so callers must
    // check for that before they use the result.
    if (std::system(command.c_str()) != 0) return {};
    QFile file(folder + "/expected.json");
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

TEST_F(Readers, WorkbooksReadAsTheirWritersReadThemBack)
{
    const QJsonObject expected = MakeWorkbooks(dir.path());
    ASSERT_FALSE(expected.isEmpty()) << "python3 with xlwt, xlrd and openpyxl is needed";
    const struct {
        const char* key;
        const char* file;
        int format;
    } books[] = {{"xls", "book.xls", 5}, {"xlsx", "book.xlsx", 18}};
    for (const auto& book : books) {
        SCOPED_TRACE(book.key);
        const std::string path = Path(book.file);
        // The names come as a separate array because a QJsonObject sorts its keys and would lose
        // the sheets' order in the book.
        const QJsonArray order = expected[QString(book.key) + "_order"].toArray();
        // sheet names in order
        shr::GString names[8];
        int count = 0;
        ASSERT_TRUE(wksGetSheetNames(shr::GString(path.c_str()), book.format, names, 8, count));
        ASSERT_EQ(count, order.size());
        for (int i = 0; i < count; ++i) EXPECT_EQ(QString::fromUtf16(names[i].GetString()), order[i].toString());
        bool several = false;
        shr::GString picked;
        // The flag must come back true, as both books hold more than one sheet.
        EXPECT_TRUE(wksVTIOGetXlsSheetData(instance, shr::GString(path.c_str()), book.format, u"CountSheetsAndStop=1",
                                           picked, several, false, true));
        EXPECT_TRUE(several);
        // each sheet's cells, types and values
        for (const auto& sheetValue : order) {
            const QString sheet = sheetValue.toString();
            SCOPED_TRACE(sheet.toStdString());
            // The name is quoted inside the option string. The string is kept in a variable so
            // that the pointer handed to Load stays valid during the call.
            const std::u16string options = (QString("Sheet=\"") + sheet + "\"").toStdU16String();
            ASSERT_TRUE(Load(path, book.format, options.c_str()));
            EXPECT_EQ(QString::fromUtf16(loadedSheet.GetString()), sheet);
            std::string want;
            for (const auto& cellValue : expected[book.key].toObject()[sheet].toArray()) {
                const QJsonArray cell = cellValue.toArray();
                // Each expected cell is an array of row, column, type and value, with row and
                // column counted from 0 as in the window.
                const int r = cell[0].toInt(), c = cell[1].toInt(), type = cell[2].toInt();
                EXPECT_EQ(wksGetCellType(w, r, c), type) << r << "," << c;
                if (type == WKS_CELL_NUMBER) {
                    double v = 0;
                    wksGetCell(w, r, c, &v, 8);
                    // Numbers may differ by 1e-9 after their way through JSON; texts must match
                    // exactly.
                    EXPECT_NEAR(v, cell[3].toDouble(), 1e-9) << r << "," << c;
                } else {
                    shr::GString text;
                    wksGetCell(w, r, c, text);
                    EXPECT_EQ(QString::fromUtf16(text.GetString()), cell[3].toString()) << r << "," << c;
                }
                // One character is added per expected cell, so the length of want is their count.
                want += "x";
            }
            // and no other cells
            std::string dump = Dump();
            // Dump gives one line per filled cell, so equal counts mean that nothing extra was
            // read: three expected cells make "xxx" and need three line ends. A text with a line
            // break in it would count twice and upset this.
            EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), static_cast<long>(want.size()));
        }
        EXPECT_FALSE(Load(path, book.format, u"Sheet=\"no such sheet\""));
        EXPECT_EQ(wksGetError(w), WKS_ERR_NOT_FOUND);
    }
}

TEST_F(Readers, DamagedWorkbooksGiveErrorsNotAllocations)
{
    // The damaged files are derived from book.xlsx, so the good workbooks have to be made first.
    ASSERT_FALSE(MakeWorkbooks(dir.path()).isEmpty());
    const std::string command = "/usr/bin/python3 '" SHEETLIB2_TEST_DATA "/make_bad_xlsx.py' '" + Path("book.xlsx") + "' '" +
                                dir.path().toStdString() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_FALSE(Load(Path("far.xlsx"), 18));
    EXPECT_EQ(wksGetError(w), WKS_ERR_LIMITS);
    EXPECT_FALSE(Load(Path("bomb.xlsx"), 18)) << "a part over the budget is not inflated";
    EXPECT_EQ(wksGetError(w), WKS_ERR_MEMORY);
    // The bytes start with the signature of a zip entry but no archive follows, so a check of the
    // first four bytes alone would accept them.
    EXPECT_FALSE(Load(Write("junk.xlsx", "PK\x03\x04 not a zip"), 18));
    EXPECT_EQ(wksGetError(w), WKS_ERR_FORMAT);
}

// Numbers in date and time formats come in as dates, whether the library
// reads them or this reader takes them from a formula's result (which the
// library leaves out): xlwt's M/D/YY is format 14, h:mm:ss 21, and the date
// of 39058 is 7 December 2006 (xlrd.xldate_as_tuple). xlwt writes no
// formula results, so the script puts them into its FORMULA records. xlrd's
// own namesdemo.xls (python3-xlrd) holds 39058 as a formula's result in
// format 14, which the workbook names by number alone.
TEST_F(Readers, NumbersInDateFormatsAreDates)
{
    const std::string book = Path("dates.xls"), script = Path("dates.py");
    // The script replaces bytes 6 to 13 of each FORMULA record, the eight-byte result after row,
    // column and format index, and leaves the rest alone. Rows 2 to 4 get results this way.
    std::ofstream(script) << R"(import struct, sys, xlwt
import xlwt.BIFFRecords as records
results = {2: 39058.0, 3: 0.25, 4: 1.5}
plain = records.FormulaRecord.__init__
def with_result(self, row, col, xf, rpn, calc_flags=0):
    plain(self, row, col, xf, rpn, calc_flags)
    if row in results:
        self._rec_data = self._rec_data[:6] + struct.pack('<d', results[row]) + self._rec_data[14:]
records.FormulaRecord.__init__ = with_result
b = xlwt.Workbook(); s = b.add_sheet('S')
s.write(0, 0, 39058, xlwt.easyxf(num_format_str='M/D/YY'))
s.write(1, 0, 39058.5, xlwt.easyxf(num_format_str='M/D/YY h:mm'))
s.write(2, 0, xlwt.Formula('39058+0'), xlwt.easyxf(num_format_str='M/D/YY'))
s.write(3, 0, xlwt.Formula('0.25+0'), xlwt.easyxf(num_format_str='h:mm:ss'))
s.write(4, 0, xlwt.Formula('1.5+0'), xlwt.easyxf(num_format_str='0.00'))
s.write(5, 0, 59, xlwt.easyxf(num_format_str='M/D/YY'))
s.write(6, 0, 61, xlwt.easyxf(num_format_str='M/D/YY'))
b.save(sys.argv[1])
)";
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + script + "' '" + book + "'").c_str()), 0);
    ASSERT_TRUE(Load(book, 5));
    // The half in 39058.5 is 12:00:00, and 0.25 has no whole day, so just 06:00:00 is shown. 1.5
    // in format 0.00 stays a number. Serials 59 and 61 lie on either side of 60, the 29 February
    // 1900 that the 1900 date system counts though it did not exist.
    EXPECT_EQ(Dump(), "0,0:2:2006-12-07\n1,0:2:2006-12-07 12:00:00\n2,0:2:2006-12-07\n3,0:2:06:00:00\n4,0:1:1.5\n"
                      "5,0:2:1900-02-28\n6,0:2:1900-03-01\n");
    const std::string demo = "/usr/share/doc/python3-xlrd/examples/namesdemo.xls";
    // The example file depends on the installed package, so without it the test prints a note and
    // ends as passed.
    if (!QFile::exists(QString::fromStdString(demo))) {
        std::printf("%s is missing: not read\n", demo.c_str());
        return;
    }
    ASSERT_TRUE(Load(demo, 5, u"Sheet=\"Sheet3\""));
    shr::GString text;
    EXPECT_EQ(wksGetCell(w, 25, 0, text), WKS_CELL_TEXT);
    EXPECT_EQ(text.ToUtf8(), "2006-12-07");
}

TEST_F(Readers, SqliteTablesAreQuotedAsIdentifiers)
{
    const std::string db = Path("points.sqlite");
    const std::string sql =
        "CREATE TABLE pts(id INTEGER, x REAL, name TEXT);"
        "INSERT INTO pts VALUES(1, 2.5, 'a'),(2, NULL, 'b');"
        "CREATE TABLE \"we\"\"ird\"(v TEXT);"
        "INSERT INTO \"we\"\"ird\" VALUES('quoted');";
    // The statement sits in double quotes for the shell, so each double quote in it gets a
    // backslash; the single quotes around SQL texts need nothing there.
    ASSERT_EQ(std::system(("sqlite3 '" + db + "' \"" + QString::fromStdString(sql).replace("\"", "\\\"").toStdString() + "\"").c_str()), 0);
    ASSERT_TRUE(Load(db, 19, u"Table=pts"));
    // Column names fill row 0 and the data starts in row 1. The NULL in the second record leaves
    // its cell empty, so there is no line for 2,1.
    EXPECT_EQ(Dump(), "0,0:2:id\n0,1:2:x\n0,2:2:name\n1,0:1:1\n1,1:1:2.5\n1,2:2:a\n2,0:1:2\n2,2:2:b\n");
    EXPECT_EQ(loadedSheet, shr::GString(u"pts"));
    // The option takes the bare name we"ird; the doubled quote belongs to SQL's own spelling.
    ASSERT_TRUE(Load(db, 19, u"Table=we\"ird"));
    EXPECT_EQ(Dump(), "0,0:2:v\n1,0:2:quoted\n");
    // a name that would change the statement is only a name that is not there
    EXPECT_FALSE(Load(db, 19, u"Table=pts\" ; DROP TABLE pts; --"));
    EXPECT_EQ(wksGetError(w), WKS_ERR_NOT_FOUND);
    // Loading pts again shows that the table survived the name before it.
    ASSERT_TRUE(Load(db, 19, u"Table=pts"));
}

TEST_F(Readers, FileChecksGiveTheirVerdicts)
{
    const std::string csv = Write("a.csv", "a,b\n1,2\n");
    const std::string text = Write("plain.foo", "just words\n");
    const std::string slk = Write("s.slk", "ID;P\nE\n");
    const std::string utf16 = Write("u.txt", std::string("\xFF\xFE" "a\0", 4));
    // The same CSV gets 1 for format 4, 2 for formats 13 and 1, and 0 for formats 2 and 21. Plain
    // words under the ending foo get 2 even for format 4, and a path without a file gets 3.
    const struct {
        std::string path;
        int format;
        int verdict;
    } cases[] = {
        {csv, 4, 1},  {csv, 13, 2}, {csv, 1, 2},   {csv, 2, 0},    {text, 4, 2}, {text, 1, 2},
        {slk, 2, 1},  {slk, 5, 0},  {utf16, 21, 1}, {utf16, 4, 0}, {csv, 21, 0}, {Path("none.csv"), 4, 3},
    };
    for (const auto& c : cases) EXPECT_EQ(wksVTIOCheckFile(shr::GString(c.path.c_str()), c.format), c.verdict) << c.path << " " << c.format;
}

}  // namespace
