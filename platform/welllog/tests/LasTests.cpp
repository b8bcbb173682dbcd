/*
 * Checks the LAS reader against logs held as string literals, and the writer by reading its own
 * output back. The reader cases open a literal, or a copy with one spot changed by Replace, and
 * compare sections, curves, error codes and error lines. The writer cases build their sections
 * with MakeDataSections, add them in the order the writer asks for, and compare what CLasReader
 * returns with what went in. Cases that need real files work in a temporary folder with the
 * process id in its name, so that test processes running side by side do not share one, and remove
 * it at the end.
 */
#include <welllog/Las.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

using namespace vtlas;

namespace {

// Written to the LAS 2.0 layout: unwrapped, NULL -999.25, a text curve.
const char* kUnwrapped = R"(~VERSION INFORMATION
 VERS.                  2.0 :   CWLS LOG ASCII STANDARD -VERSION 2.0
 WRAP.                  NO  :   ONE LINE PER DEPTH STEP
~WELL INFORMATION
#MNEM.UNIT              DATA                       DESCRIPTION
 STRT    .M        1670.0000                :START DEPTH
 STOP    .M        1669.7500                :STOP DEPTH
 STEP    .M            -0.1250              :STEP
 NULL    .           -999.25                :NULL VALUE
 COMP    .       ANY OIL COMPANY INC.       :COMPANY
 DATE    .       13-DEC-86 10:30            :LOG DATE
~CURVE INFORMATION
 DEPT   .M                      :  1  DEPTH
 DT     .US/M                   :  2  SONIC TRANSIT TIME
 LITH   .                       :  3  LITHOLOGY
 RHOB   .K/M3                   :  4  BULK DENSITY
~PARAMETER INFORMATION
 BHT    .DEGC   35.5000         :   BOTTOM HOLE TEMPERATURE
~Other
 Note: the logging tool stuck at 1669.8
 and was freed.
#comment line
~A  DEPTH     DT       LITH      RHOB
1670.000   123.450   sand   2550.000
1669.875   -999.25	shale	2540.000
1669.750   123.450   sand   -999.25
)";

// The same log wrapped, with the version 1.2 well layout (texts in the description column).
const char* kWrapped12 = R"(~VERSION INFORMATION
 VERS.                 1.20:   CWLS LOG ASCII STANDARD -VERSION 1.20
 WRAP.                  YES:   Multiple lines per depth step
~WELL INFORMATION BLOCK
 STRT.M        910.000000:
 STOP.M        909.500000:
 STEP.M         -0.500000:
 NULL.           -999.25:
 COMP.          COMPANY:   ANY OIL COMPANY INC.
~CURVE INFORMATION BLOCK
 DEPT.M      : 1 DEPTH
 DT  .US/M   : 2 SONIC TRANSIT TIME
 RHOB.K/M3   : 3 BULK DENSITY
~A
 910.000
 -999.2500   2692.7075
 909.500
 -999.2500   2712.6460
)";

// Changes the first match only, and returns the text as it came when there is none. An edit to a
// sample log can therefore turn a broken case back into a valid file, so the patterns below have
// to follow the literals to the blank.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. After a
// miss the test goes on with whatever GetSection left in s, so check sizes before indexing into
// the result.
CLasSection Section(const CLasReader& r, const std::string& name)
{
    CLasSection s;
    EXPECT_EQ(r.GetSection(name, s), LAS_OK) << name;
    return s;
}

}  // namespace

// Covers the plain layout in one pass: section order, entry splitting, numeric and text curves,
// free text. The second data row is parted by tabs and the others by blanks, and both have to give
// the same columns.
TEST(LasReader, UnwrappedFileGivesSectionsCurvesAndEntries)
{
    CLasReader r;
    ASSERT_EQ(r.OpenText(kUnwrapped), LAS_OK) << r.GetErrorText();
    std::vector<CLasString> names;
    ASSERT_EQ(r.GetSectionNames(LAS_SECTION_ANY, names), LAS_OK);
    // Names come in file order and in their standard form: "~Other" is listed as OTHER, and "~A
    // DEPTH ..." as A without its column titles.
    EXPECT_EQ(names, (std::vector<CLasString>{"VERSION", "WELL", "CURVE", "PARAMETER", "OTHER", "A"}));
    ASSERT_EQ(r.GetSectionNames(LAS_SECTION_DATA, names), LAS_OK);
    EXPECT_EQ(names, std::vector<CLasString>{"A"});

    CLasSection well;
    ASSERT_EQ(r.GetWellHeaders(well), LAS_OK);
    // Six entries, STRT to DATE: the "#MNEM.UNIT" line between the title and the entries is a
    // comment and does not count.
    ASSERT_EQ(well.m_Parameters.size(), 6u);
    EXPECT_EQ(well.m_Parameters[3].m_strMnemonic, "NULL");
    EXPECT_EQ(well.m_Parameters[3].m_strValue, "-999.25");
    EXPECT_EQ(well.m_Parameters[4].m_strValue, "ANY OIL COMPANY INC.");
    // The last colon ends the value: a time in a value stays whole.
    EXPECT_EQ(well.m_Parameters[5].m_strValue, "13-DEC-86 10:30");
    EXPECT_EQ(well.m_Parameters[5].m_strDescription, "LOG DATE");

    const CLasSection a = Section(r, "A");
    EXPECT_EQ(a.m_ContentType, LAS_CONTENT_LOG_DATA);
    EXPECT_EQ(a.m_strAssociated, "CURVE");
    ASSERT_EQ(a.m_Curves.size(), 4u);
    EXPECT_EQ(a.m_Curves[1].m_Header.m_strMnemonic, "DT");
    EXPECT_EQ(a.m_Curves[1].m_Header.m_strUnit, "US/M");
    // Blanks around the description go, those inside it stay: ":  2  SONIC TRANSIT TIME" keeps the
    // two blanks after the 2.
    EXPECT_EQ(a.m_Curves[1].m_Header.m_strDescription, "2  SONIC TRANSIT TIME");
    EXPECT_EQ(a.m_Curves[0].m_Values, (std::vector<double>{1670.0, 1669.875, 1669.75}));
    // The null value is returned as the number in the file. It is neither dropped nor replaced, so
    // the rows of the curves stay aligned.
    EXPECT_EQ(a.m_Curves[1].m_Values, (std::vector<double>{123.45, -999.25, 123.45}));
    // Words in a column make the whole curve a text curve, with its values in m_Texts, while its
    // neighbours stay numeric.
    EXPECT_FALSE(a.m_Curves[2].m_bNumeric);
    EXPECT_EQ(a.m_Curves[2].m_Texts, (std::vector<std::string>{"sand", "shale", "sand"}));
    EXPECT_TRUE(a.m_Curves[3].m_bNumeric);
    EXPECT_EQ(a.m_Curves[3].size(), 3u);

    EXPECT_EQ(Section(r, "CURVE").m_ContentType, LAS_CONTENT_LOG_DEFINITION);
    const CLasSection other = Section(r, "OTHER");
    // The two free text lines come back as one entry joined by a blank, and the "#comment line"
    // after them is not part of it.
    ASSERT_EQ(other.m_Parameters.size(), 1u);
    EXPECT_EQ(other.m_Parameters[0].m_strValue, "Note: the logging tool stuck at 1669.8 and was freed.");
    CLasSection missing;
    EXPECT_EQ(r.GetSection("TOPS", missing), LAS_NOT_PRESENT);
}

// A row here spans two lines, the depth alone and then the other two values, so the reader has to
// collect three values for the three curves before a row is complete. The four data lines give two
// rows.
TEST(LasReader, WrappedVersion12FileGivesTheSameCurves)
{
    CLasReader r;
    ASSERT_EQ(r.OpenText(kWrapped12), LAS_OK) << r.GetErrorText();
    const CLasSection a = Section(r, "A");
    ASSERT_EQ(a.m_Curves.size(), 3u);
    EXPECT_EQ(a.m_Curves[0].m_Values, (std::vector<double>{910.0, 909.5}));
    EXPECT_EQ(a.m_Curves[2].m_Values, (std::vector<double>{2692.7075, 2712.646}));
    CLasSection well;
    ASSERT_EQ(r.GetWellHeaders(well), LAS_OK);
    // In the 1.2 layout the company stands after the colon and the word COMPANY before it, yet the
    // value has to be the company's name. STRT, checked next, keeps its number from in front of
    // the colon.
    EXPECT_EQ(well.m_Parameters[4].m_strValue, "ANY OIL COMPANY INC.");
    EXPECT_EQ(well.m_Parameters[0].m_strValue, "910.000000");
}

// Each case spoils one spot of the valid log and expects both the code and the line where reading
// stopped. Lines count from 1. Adding or removing a line in kUnwrapped shifts the numbers below
// it: the "~A" line is 23, the data rows are 24 to 26, and a section appended after them is on 27.
TEST(LasReader, BrokenFilesFailWithTheirCodes)
{
    const std::string text = kUnwrapped;
    const struct {
        const char* name;
        std::string text;
        ELASFILEERROR rc;
        // 0 stands for a fault that belongs to no single line, such as a well section that is
        // nowhere in the file.
        std::size_t line;
    } cases[] = {
        {"version 3.0", Replace(text, "2.0 :", "3.0 :"), LAS_UNSUPPORTED_VERSION, 2},
        {"no version section first", text.substr(text.find("~WELL")), LAS_INVALID_FILE, 1},
        {"missing period", Replace(text, "DATE    .", "DATE     "), LAS_INVALID_FILE, 11},
        {"missing colon", Replace(text, "NULL    .           -999.25                :", "NULL    . -999.25"),
         LAS_INVALID_FILE, 9},
        {"WRAP neither YES nor NO", Replace(text, "WRAP.                  NO ", "WRAP. MAYBE"), LAS_INVALID_FILE, 3},
        {"too few values", Replace(text, "123.450   sand   -999.25", "123.450   sand"), LAS_INVALID_FILE, 26},
        {"too many values", Replace(text, "sand   -999.25", "sand   -999.25 7"), LAS_INVALID_FILE, 26},
        {"data without curves", Replace(text, "~CURVE INFORMATION", "~TOPS"), LAS_INVALID_FILE, 23},
        {"section twice", Replace(text, "~PARAMETER INFORMATION", "~WELL"), LAS_INVALID_FILE, 17},
        {"no well section", Replace(text, "~WELL INFORMATION", "~Tops"), LAS_INVALID_FILE, 0},
        {"a section after the data", text + "~P\n", LAS_INVALID_FILE, 27},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLasReader r;
        EXPECT_EQ(r.OpenText(c.text), c.rc);
        EXPECT_EQ(r.GetErrorLine(), c.line) << r.GetErrorText();
        std::vector<CLasString> names;
        // After a failed open the reader holds nothing: a query answers LAS_NOT_READY and the
        // names stay empty, so no half-read log can be taken for a whole one.
        EXPECT_EQ(r.GetSectionNames(LAS_SECTION_ANY, names), LAS_NOT_READY);
        EXPECT_TRUE(names.empty());
    }
    // Wrapped data that stop inside a row.
    CLasReader r;
    // The appended line starts a third row with its depth only. The file ends with one of three
    // values read, which is an error and not a short row.
    EXPECT_EQ(r.OpenText(std::string(kWrapped12) + " 909.000\n"), LAS_INVALID_FILE);
}

// IsValidFile works from a path without a reader object, so each text goes to disk first. Version
// 3.0, a file that starts with another section and an empty file are all turned down.
TEST(LasReader, ValidFileNeedsAVersionBlockOf12Or20)
{
    const auto dir = std::filesystem::temp_directory_path() / ("welllog-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {kUnwrapped, true},
        {kWrapped12, true},
        {Replace(kUnwrapped, "2.0 :", "3.0 :"), false},
        {"~WELL\n STRT.M 1 : x\n", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const std::string path = (dir / "a.las").string();
        // The unnamed stream closes at the end of this statement, so the text is on file before
        // the next line reads it. Opening it again for the next case empties the old contents.
        std::ofstream(path) << c.text;
        EXPECT_EQ(CLasReader::IsValidFile(path), c.valid) << c.text.substr(0, 40);
    }
    CLasReader r;
    // A file that does not exist is an I/O error, unlike a file that can be read but is malformed.
    EXPECT_EQ(r.Open((dir / "none.las").string()), LAS_FILE_IO);
    std::filesystem::remove_all(dir);
}

namespace {

// Numbers with a decimal comma, a text curve among them.
const char* kCommaLog = R"(~VERSION INFORMATION
 VERS.   2.0 : CWLS LOG ASCII STANDARD - VERSION 2.0
 WRAP.   NO  : ONE LINE PER DEPTH STEP
~WELL INFORMATION
 NULL.   -999,25 : NULL VALUE
~CURVE INFORMATION
 DEPT.M       : Depth
 GR  .GAPI    : Gamma ray
 LITH.        : Lithology
~A
1000     123,42   sand
1000,5   -999,25  shale
1001     7        sand
)";

// Widens each ASCII character to two bytes by adding a zero byte, in front for big-endian and
// behind for little-endian: "A" becomes 00 41 or 41 00. It holds for ASCII only; a byte of a
// longer UTF-8 sequence would come out as a character of its own. Without the mark, the zero bytes
// are the only sign of the encoding.
std::string Utf16(const std::string& ascii, bool bigEndian, bool mark)
{
    std::string out = mark ? (bigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
    for (char c : ascii) {
        if (bigEndian) out.push_back('\0');
        out.push_back(c);
        if (!bigEndian) out.push_back('\0');
    }
    return out;
}

}  // namespace

// The decision is made for the file as a whole and from its data: the point in "VERS. 2.0" does
// not stop the commas from counting as decimal marks. The same reader is opened three times
// without a Close between, and each open has to replace the result of the one before.
TEST(LasReader, DecimalCommasAreNumbersWhenTheFileWritesNoPoints)
{
    CLasReader r;
    ASSERT_EQ(r.OpenText(kCommaLog), LAS_OK);
    EXPECT_TRUE(r.UsesDecimalComma());
    CLasSection a = Section(r, "A");
    ASSERT_EQ(a.m_Curves.size(), 3u);
    EXPECT_TRUE(a.m_Curves[0].m_bNumeric);
    EXPECT_EQ(a.m_Curves[0].m_Values, (std::vector<double>{1000, 1000.5, 1001}));
    EXPECT_TRUE(a.m_Curves[1].m_bNumeric);
    // "7" has no comma and is a number all the same, so whole numbers may stand in the same column
    // as comma numbers.
    EXPECT_EQ(a.m_Curves[1].m_Values, (std::vector<double>{123.42, -999.25, 7}));
    EXPECT_FALSE(a.m_Curves[2].m_bNumeric);
    // one value with a decimal point: the commas are no decimal marks, the curves stay text
    ASSERT_EQ(r.OpenText(Replace(kCommaLog, "1001     7", "1001.5   7")), LAS_OK);
    EXPECT_FALSE(r.UsesDecimalComma());
    a = Section(r, "A");
    EXPECT_FALSE(a.m_Curves[1].m_bNumeric);
    EXPECT_EQ(a.m_Curves[1].m_Texts[0], "123,42");
    // neither is a comma between digits that is no decimal mark
    ASSERT_EQ(r.OpenText(Replace(kCommaLog, "123,42", "12,3,4")), LAS_OK);
    EXPECT_FALSE(Section(r, "A").m_Curves[1].m_bNumeric);
    // Close also clears the flag, so it does not describe a file that is no longer open.
    r.Close();
    EXPECT_FALSE(r.UsesDecimalComma());
}

// The same log is stored in several encodings. Those that can be read must give the curves of the
// plain text, and the others must be refused by IsValidFile and named by UnsupportedEncoding. The
// case with half a unit adds one stray byte at the end, which must not spoil the file.
TEST(LasReader, ByteOrderMarksAreReadOtherEncodingsNamed)
{
    const auto dir = std::filesystem::temp_directory_path() / ("welllog-enc-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "a.las").string();
    const std::string text = kUnwrapped;
    CLasReader plain;
    ASSERT_EQ(plain.OpenText(text), LAS_OK);
    const struct {
        const char* name;
        std::string bytes;
        bool valid;
        const char* unsupported;
    } cases[] = {
        {"UTF-16 little-endian", Utf16(text, false, true), true, nullptr},
        {"UTF-16 big-endian", Utf16(text, true, true), true, nullptr},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + text, true, nullptr},
        {"UTF-16 ending in half a unit", Utf16(text, false, true) + "\x41", true, nullptr},
        {"UTF-16 without a mark", Utf16(text, false, false), false, "UTF-16 without a byte-order mark"},
        {"UTF-16 big-endian without a mark", Utf16(text, true, false), false, "UTF-16 without a byte-order mark"},
        {"UTF-32", std::string("\xFF\xFE\0\0~\0\0\0V\0\0\0", 12), false, "UTF-32"},
        {"plain", text, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::binary) << c.bytes;
        EXPECT_EQ(CLasReader::IsValidFile(path), c.valid);
        const char* unsupported = CLasReader::UnsupportedEncoding(path);
        // A null result means there is nothing to report. It is turned into an empty string first,
        // because a std::string cannot be made from a null pointer and comparing the pointers
        // would compare addresses.
        EXPECT_EQ(std::string(unsupported ? unsupported : ""), std::string(c.unsupported ? c.unsupported : ""));
        if (!c.valid) continue;
        CLasReader r;
        ASSERT_EQ(r.Open(path), LAS_OK) << r.GetErrorText();
        EXPECT_EQ(Section(r, "A").m_Curves[3].m_Values, Section(plain, "A").m_Curves[3].m_Values);
        EXPECT_EQ(Section(r, "WELL").m_Parameters[4].m_strValue, "ANY OIL COMPANY INC.");
    }
    // a description beyond ASCII comes out as UTF-8, a character beyond 16 bits too
    std::string wide = "\xFF\xFE";
    // The loop runs over 16-bit units and writes the low byte first. The last character of the
    // description is beyond 16 bits and takes two units, D83D and DE00, which the reader has to
    // join into the four UTF-8 bytes expected below. The log has no curves or data, and still
    // opens.
    for (char16_t u : std::u16string(u"~V\n VERS. 2.0 : caf\u00e9 \U0001F600\n~W\n"))
        wide += std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    std::ofstream(path, std::ios::binary) << wide;
    CLasReader r;
    ASSERT_EQ(r.Open(path), LAS_OK) << r.GetErrorText();
    EXPECT_EQ(Section(r, "VERSION").m_Parameters[0].m_strDescription, "caf\xC3\xA9 \xF0\x9F\x98\x80");
    std::filesystem::remove_all(dir);
}

namespace {

// Fills curves with the definitions and returns the data section that refers to them. Both take
// the same header for a column, so their counts and mnemonics agree. Pass an empty curves section,
// since entries are appended, and no more than three columns, as there are three names. The
// lengths are not evened out, which lets a test build a section the writer must refuse.
CLasSection MakeDataSections(CLasSection& curves, std::vector<std::vector<double>> columns)
{
    curves.m_strName = "CURVE";
    curves.m_ContentType = LAS_CONTENT_LOG_DEFINITION;
    CLasSection a;
    a.m_strName = "A";
    a.m_Type = LAS_SECTION_DATA;
    a.m_ContentType = LAS_CONTENT_LOG_DATA;
    a.m_strAssociated = "CURVE";
    const char* names[] = {"DEPTH", "GR", "RHOB"};
    for (std::size_t i = 0; i < columns.size(); ++i) {
        CLasParameter p{names[i], i == 0 ? "M" : "", "", i == 0 ? "Depth Data" : "", "", ""};
        curves.m_Parameters.push_back(p);
        CLasCurve c;
        c.m_Header = p;
        c.m_Values = columns[i];
        a.m_Curves.push_back(c);
    }
    return a;
}

}  // namespace

// Runs the same log through both layouts. The text is first checked line by line without the
// reader, so that an error made alike in writer and reader does not cancel out, and then read back
// and compared with the input.
TEST(LasWriter, WrittenFilesReadBackLineByLineAndWhole)
{
    for (bool wrap : {false, true}) {
        SCOPED_TRACE(wrap ? "wrapped" : "unwrapped");
        CLasWriter w;
        ASSERT_EQ(w.SetFormat(wrap, ' '), LAS_OK);
        CLasSection well;
        well.m_strName = "WELL";
        well.m_Parameters = {{"STRT", "M", "1000.000000", "", "", ""},
                             {"NULL", "M", "-9999.000000", "", "", ""},
                             {"COMP", "", "Acme: drilling", "", "", ""},
                             {"WELL", "", "A\nB", "", "", ""}};
        ASSERT_EQ(w.AddSection(well), LAS_OK);
        CLasSection other;
        other.m_strName = "OTHER";
        // The break followed by "~A" would open a data section if it were written as it is. It has
        // to end up inside one free text line, as "line one ~A 1 2 3".
        other.m_Parameters = {{"OTHER", "", "line one\n~A 1 2 3", "", "", ""}};
        ASSERT_EQ(w.AddSection(other), LAS_OK);
        CLasSection curves;
        const CLasSection a = MakeDataSections(curves, {{1000, 1002, 1004}, {0.1, 1e-7, 75.25}, {2.5, 2.6, 2.7}});
        EXPECT_EQ(w.AddSection(a), LAS_BAD_PARAMETER);  // its definitions are not there yet
        ASSERT_EQ(w.AddSection(curves), LAS_OK);
        // Definitions without data are not yet a complete log. The same data section is accepted
        // next, which also shows that the refused attempt above left no copy behind to count as a
        // duplicate.
        EXPECT_NE(w.Validate(), LAS_OK);
        ASSERT_EQ(w.AddSection(a), LAS_OK);
        ASSERT_EQ(w.Validate(), LAS_OK);

        const std::string text = w.Format();
        // Layout: section order, entry columns, rows of the curve count.
        std::istringstream lines(text);
        std::string line;
        std::vector<std::string> marks;
        bool inData = false;
        std::size_t values = 0;
        while (std::getline(lines, line)) {
            if (line.empty() || line[0] == '#') continue;
            if (line[0] == '~') {
                marks.push_back(line.substr(0, 2));
                inData = line[1] == 'A';
                continue;
            }
            std::istringstream tokens(line);
            std::string t;
            std::size_t n = 0;
            while (tokens >> t) ++n;
            if (inData) {
                if (!wrap) {
                    EXPECT_EQ(n, 3u) << line;
                }
                // A wrapped row is split into one value and then two, so the count per line is
                // checked for the unwrapped layout only. The sum has to be 9 in both, three rows
                // of three.
                values += n;
            } else if (marks.back() != "~O") {
                EXPECT_NE(line.find('.'), std::string::npos) << line;
                EXPECT_NE(line.find(" : "), std::string::npos) << line;
            }
        }
        // The headers keep the order in which they were added, which is why OTHER comes before
        // CURVE here.
        EXPECT_EQ(marks, (std::vector<std::string>{"~V", "~W", "~O", "~C", "~A"}));
        EXPECT_EQ(values, 9u);

        CLasReader r;
        ASSERT_EQ(r.OpenText(text), LAS_OK) << r.GetErrorText() << " line " << r.GetErrorLine() << "\n" << text;
        const CLasSection back = Section(r, "A");
        ASSERT_EQ(back.m_Curves.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            // Exact comparison is meant: the writer prints enough digits for 0.1 and 1e-7 to come
            // back as the same doubles.
            EXPECT_EQ(back.m_Curves[i].m_Values, a.m_Curves[i].m_Values);
            EXPECT_EQ(back.m_Curves[i].m_Header.m_strMnemonic, a.m_Curves[i].m_Header.m_strMnemonic);
            EXPECT_EQ(back.m_Curves[i].m_Header.m_strUnit, a.m_Curves[i].m_Header.m_strUnit);
            EXPECT_EQ(back.m_Curves[i].m_Header.m_strDescription, a.m_Curves[i].m_Header.m_strDescription);
        }
        CLasSection wellBack;
        ASSERT_EQ(r.GetWellHeaders(wellBack), LAS_OK);
        ASSERT_EQ(wellBack.m_Parameters.size(), 4u);
        EXPECT_EQ(wellBack.m_Parameters[1].m_strValue, "-9999.000000");
        // The value has a colon of its own; the one the writer puts before the description comes
        // later in the line and ends the value.
        EXPECT_EQ(wellBack.m_Parameters[2].m_strValue, "Acme: drilling");
        EXPECT_EQ(wellBack.m_Parameters[3].m_strValue, "A B");  // a line break cannot open a line
        EXPECT_EQ(Section(r, "OTHER").m_Parameters.at(0).m_strValue, "line one ~A 1 2 3");
    }
}

// One section is corrected step by step on the same writer. This works because a refused section
// is not kept; otherwise the later attempts would fail as duplicates.
TEST(LasWriter, RefusesBadNamesDuplicatesAndUnevenCurves)
{
    CLasWriter w;
    EXPECT_EQ(w.SetFormat(false, ','), LAS_BAD_PARAMETER);
    CLasSection s;
    s.m_strName = "";
    EXPECT_EQ(w.AddSection(s), LAS_INVALID_NAME);
    s.m_strName = "WELL";
    s.m_Parameters = {{"GR.API", "", "", "", "", ""}};
    EXPECT_EQ(w.AddSection(s), LAS_INVALID_NAME);
    s.m_Parameters = {{"GR", "G API", "", "", "", ""}};
    EXPECT_EQ(w.AddSection(s), LAS_INVALID_NAME);
    // Mnemonics are compared without regard to case, so GR and gr are the same name.
    s.m_Parameters = {{"GR", "", "", "", "", ""}, {"gr", "", "", "", "", ""}};
    EXPECT_EQ(w.AddSection(s), LAS_DUPLICATE_NAME);
    s.m_Parameters.pop_back();
    EXPECT_EQ(w.AddSection(s), LAS_OK);
    EXPECT_EQ(w.AddSection(s), LAS_DUPLICATE_NAME);

    CLasSection curves;
    CLasSection a = MakeDataSections(curves, {{1, 2, 3}, {1, 2}});
    ASSERT_EQ(w.AddSection(curves), LAS_OK);
    EXPECT_EQ(w.AddSection(a), LAS_BAD_PARAMETER);
    // The uneven data section was refused, so the log has no data and the write stops at Validate.
    // The missing folder is never reached, hence LAS_NOT_PRESENT and not LAS_FILE_IO.
    EXPECT_EQ(w.Write("/nonexistent-folder/x.las"), LAS_NOT_PRESENT);
}

// Starts from a file with other contents, so that reading the log back proves the old text is
// gone. A well section without entries is enough for the writer.
TEST(LasWriter, WriteReplacesTheFileWholeOrKeepsTheOldOne)
{
    const auto dir = std::filesystem::temp_directory_path() / ("welllog-w-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    CLasWriter w;
    CLasSection well;
    well.m_strName = "WELL";
    ASSERT_EQ(w.AddSection(well), LAS_OK);
    CLasSection curves;
    const CLasSection a = MakeDataSections(curves, {{1, 2}, {3, 4}});
    ASSERT_EQ(w.AddSection(curves), LAS_OK);
    ASSERT_EQ(w.AddSection(a), LAS_OK);

    const std::string path = (dir / "log.las").string();
    std::ofstream(path) << "old";
    ASSERT_EQ(w.Write(path), LAS_OK);
    CLasReader r;
    ASSERT_EQ(r.Open(path), LAS_OK);
    EXPECT_EQ(Section(r, "A").m_Curves[1].m_Values, (std::vector<double>{3, 4}));
    // An unwritable target: an error, and nothing left behind.
    EXPECT_EQ(w.Write((dir / "missing" / "log.las").string()), LAS_FILE_IO);
    // One entry, log.las itself: neither the successful write nor the failed one leaves a second
    // file in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
    std::filesystem::remove_all(dir);
}
