// Transform equations: the compiler's references, rewriting and messages;
// numeric results against muparser and Python; the evaluator's cell
// options, interval functions and error log over a real worksheet.
// muparser has its own _T, which the platform layer's headers define
// differently: it sees none, and the platform's (if any) comes back after it.
#pragma push_macro("_T")
#undef _T
#include <muParser.h>
#undef _T
#pragma pop_macro("_T")

#include "worksheet/CalcXform.h"
#include "worksheet/WlUtils.h"

#include "WorksheetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <utility>
#include <vector>

using namespace wkslib2;

namespace {

// Tests transform equations from the text to the cells. The compiler tests need no sheet: they
// compare entries, rewritten text, declarations and messages with a table. The sheet tests fill a
// fresh worksheet, and the fixture's Run imitates the command with a check pass that looks for an
// index that evaluates and a write pass over the whole range. The numeric test at the end compares
// results with Python, run as a child process, and with muparser where it has an equivalent form.
std::string Utf8(const shr::GString& s) { return s.ToUtf8(); }

struct CompileCase {
    // 0 takes the names as columns, 1 as rows and 2 as single cells.
    int mode;
    std::u16string equation;
    const char* error;  // null: compiles
    std::vector<std::pair<int, int>> entries;  // (row, column); rows only in row mode, columns only in column mode
    // Null here or in declarations leaves that text unchecked, and an empty entries list likewise
    // skips the comparison of entries.
    const char16_t* rewritten = nullptr;
    const char16_t* declarations = nullptr;
};

// Builds A = B + C and so on with n source columns. The destination comes on top, so n = 39 makes
// 40 entries.
std::u16string ManyColumns(int n)
{
    std::u16string text = u"A =";
    for (int i = 1; i <= n; ++i) {
        shr::GString name;
        ColumnName(i, name);
        text += (i > 1 ? u" + " : u" ") + name.str();
    }
    return text;
}

// Builds _1 = _2 + _3 up to _n. Unlike in ManyColumns, n includes the destination, so n = 40 makes
// 40 entries.
std::u16string ManyRows(int n)
{
    std::u16string text = u"_1 = _2";
    for (int i = 3; i <= n; ++i) {
        const std::string number = std::to_string(i);
        text += u" + _" + std::u16string(number.begin(), number.end());
    }
    return text;
}

TEST(XformCompiler, ReferencesRewritingAndMessages)
{
    wks_test::StartLayer();
    // A repeated source shares one entry whatever its case, so c = a + A has two entries, while a
    // destination used as a source gets a second one. Intervals add no entry: their bounds move
    // into the call, zero-based and in rising order, as in sum(_roc,0,4). Anb becomes column 1 *
    // 676 + 14 * 26 + 2 = 1042, zero-based 1041. Forty entries are accepted and the forty-first is
    // refused, with the destination counted.
    const std::vector<CompileCase> cases = {
        {0, u"C = A + B", nullptr, {{0, 2}, {0, 0}, {0, 1}}, u"C = A + B", u"auto:_dest variant:A variant:B variant:_roc"},
        {0, u"C = C * 2", nullptr, {{0, 2}, {0, 2}}, nullptr, u"auto:_dest variant:C variant:_roc"},
        {0, u"c = a + A", nullptr, {{0, 2}, {0, 0}}, nullptr, u"auto:_dest variant:A variant:_roc"},
        {1, u"_3 = _1 + _2", nullptr, {{2, 0}, {0, 0}, {1, 0}}, nullptr, u"auto:_dest variant:_1 variant:_2 variant:_roc"},
        {2, u"C3 = A1 + B2", nullptr, {{2, 2}, {0, 0}, {1, 1}}, nullptr, u"auto:_dest variant:A1 variant:B2 variant:_roc"},
        {0, u"C = sum(A..E)", nullptr, {{0, 2}}, u"C = sum(_roc,0,4)"},
        {0, u"C = SUM(E..A)", nullptr, {{0, 2}}, u"C = SUM(_roc,0,4)"},
        {1, u"_1 = rowmax(_9.._2)", nullptr, {{0, 0}}, u"_1 = rowmax(_roc,1,8)"},
        {0, u"C = A + row()", nullptr, {{0, 2}, {0, 0}}, u"C = A + _roc "},
        {0, u"A + B", nullptr, {{0, 0}, {0, 1}}, u"A + B"},
        {0, u"C = A AND B Xor NOT Anb", nullptr, {{0, 2}, {0, 0}, {0, 1}, {0, 1041}}},
        // And1 names column AND; the library finds no variable of that spelling
        {0, u"C = A AND B Xor NOT And1", "Unknown variable 'And1'", {}},
        {0, u"C =" + std::u16string(15, u' ') + u"A", nullptr, {{0, 2}, {0, 0}}, u"C =           A"},
        {0, ManyColumns(39), nullptr, {}},
        {0, ManyColumns(40), "Too many columns in the expression", {}},
        {1, ManyRows(41), "Too many rows in the expression", {}},
        {1, ManyRows(40), nullptr, {}},
        {0, u"1 + 2 * 3", "Missing destination column name", {}},
        {0, u"", "Missing destination column name", {}},
        {2, u"C3 = A1B", "Invalid cell 'A1B'", {}},
        {2, u"C3 = A", "Invalid cell 'A'", {}},
        {1, u"_3 = x", "Invalid row 'x'", {}},
        {1, u"_0 = _1", "Invalid row '_0'", {}},
        {0, u"C = _1", "Invalid column '_1'", {}},
        {0, u"C = ABCDEFG", "Invalid column 'ABCDEFG'", {}},
        {0, u"C = row(", "Missing ')' after row", {}},
        {0, u"C = sum(A B)", "Missing '..' in 'sum' function", {}},
        {0, u"C = avg(A..B", "Missing ')' after 'avg' function", {}},
        {0, u"C = std(1..B)", "Invalid column '1'", {}},
        {1, u"_1 = rowmin(_1.._x)", "Invalid row '_x'", {}},
        {0, u"C = \"" + std::u16string(40, u'x') + u"\"", "Text without its closing quotation mark", {}},
        {0, u"C = A +", "Unexpected end of the expression", {}},
    };
    for (const CompileCase& c : cases) {
        SCOPED_TRACE(Utf8(shr::GString(c.equation)).substr(0, 60));
        // A new compiler for each case, since one that holds an expression refuses to compile
        // again.
        XformCompiler compiler;
        compiler.mode = c.mode;
        const bool ok = compiler.Compile(nullptr, 0, shr::GString(c.equation));
        if (c.error) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(Utf8(compiler.ErrorText()), c.error);
            // A failed compilation must leave no expression behind that could be evaluated by
            // mistake.
            EXPECT_EQ(compiler.Expression(), nullptr);
            continue;
        }
        ASSERT_TRUE(ok) << Utf8(compiler.ErrorText());
        EXPECT_TRUE(compiler.ErrorText().IsEmpty());
        if (!c.entries.empty()) {
            ASSERT_EQ(compiler.Count(), static_cast<int>(c.entries.size()));
            for (int i = 0; i < compiler.Count(); ++i) {
                // In column mode an entry has no row of its own, and in row mode no column, so
                // only the meaningful half is compared. Cell mode compares both.
                if (c.mode != XFORM_COLUMNS) {
                    EXPECT_EQ(compiler.Row(i), c.entries[i].first) << i;
                }
                if (c.mode != XFORM_ROWS) {
                    EXPECT_EQ(compiler.Column(i), c.entries[i].second) << i;
                }
            }
        }
        if (c.rewritten) {
            EXPECT_EQ(Utf8(compiler.RewrittenEquation()), Utf8(shr::GString(c.rewritten)));
        }
        if (c.declarations) {
            EXPECT_EQ(Utf8(compiler.Declarations()), Utf8(shr::GString(c.declarations)));
        }
    }
}

TEST(XformCompiler, CompilingTwiceIsAnInternalErrorAndResetKeepsTheExpression)
{
    wks_test::StartLayer();
    XformCompiler compiler;
    ASSERT_TRUE(compiler.Compile(nullptr, 0, u"C = A"));
    // Reset empties the entries but not the expression, so it does not prepare the object for
    // another equation.
    compiler.Reset();
    EXPECT_EQ(compiler.Count(), 0);
    EXPECT_NE(compiler.Expression(), nullptr);
    EXPECT_ANY_THROW(compiler.Compile(nullptr, 0, u"C = A"));
}

TEST(XformFunctionList, OwnFunctionsFirstThenTheLibrarys)
{
    XformFunctionList all(true), library(false);
    // The six are row, sum, avg, std, rowmin and rowmax. They come first, so the library's
    // functions are shifted by six in the full list.
    ASSERT_EQ(all.Count(), library.Count() + 6);
    EXPECT_EQ(Utf8(all.Name(0)), "row");
    EXPECT_EQ(Utf8(all.ArgumentText(0)), "( )");
    EXPECT_EQ(Utf8(all.Name(3)), "std");
    EXPECT_EQ(Utf8(all.Description(3)), "Standard deviation of an interval of columns or rows");
    EXPECT_EQ(Utf8(all.ArgumentText(3)), "( A..Z )");
    // The picker shows a single interval, but the call has three arguments: the running index and
    // the two bounds that the compiler writes in.
    EXPECT_EQ(all.ArgumentCount(3), 3);
    EXPECT_EQ(Utf8(all.Name(6)), Utf8(library.Name(0)));
    // Name tolerates the index just past the end and answers with an empty string, whereas
    // ArgumentText and ArgumentCount throw for an index out of range.
    EXPECT_TRUE(all.Name(all.Count()).IsEmpty());
    EXPECT_ANY_THROW(all.ArgumentText(-1));
    EXPECT_ANY_THROW(all.ArgumentCount(all.Count()));
    bool sawTwo = false;
    for (int i = 0; i < library.Count(); ++i) {
        // The list without the own functions must not offer sum, in whatever case.
        EXPECT_NE(library.Name(i).CompareNoCase(u"sum"), 0);
        if (library.ArgumentCount(i) == 2) sawTwo = Utf8(library.ArgumentText(i)) == "( X, Y )";
    }
    EXPECT_TRUE(sawTwo);
}

// ---- evaluation over a worksheet ----

struct XformSheet : ::testing::Test {
    void SetUp() override
    {
        wks_test::StartLayer();
        w = wks2::wksCreateWindow(Wl().engine);
        // Drops reports from starting the layer and making the window.
        wks_test::Errors().reports.clear();
    }
    void TearDown() override { wks2::wksDestroyWindow(w); }

    // The command's two passes over indices first..last; the check log.
    shr::GString Run(int mode, const char16_t* equation, int first, int last, int empty = 0, int text = 0,
                     int number = 1)
    {
        XformCompiler compiler;
        compiler.mode = mode;
        EXPECT_TRUE(compiler.Compile(w, 0, equation)) << Utf8(compiler.ErrorText());
        // The EXPECT above records a failed compilation but does not stop, and the evaluator's
        // constructor throws when there are no entries.
        if (!compiler.Expression()) return {};
        shr::GString log;
        bool any = false;
        {
            // The inner block ends this evaluator before the writing one is made, so one evaluator
            // at a time holds the interval functions.
            XformEvaluator check(w, &compiler, empty, text, number);
            // Stops at the first index that succeeds. The log therefore holds just the failures
            // before it, not those further down the range.
            for (int i = first; i <= last && !any; ++i) any = check.Evaluate(i, true);
            log = check.GetErrorLog();
        }
        // If no index evaluates, nothing is written and the destination keeps its old contents,
        // including where a write pass would have blanked it.
        if (any) {
            XformEvaluator write(w, &compiler, empty, text, number);
            // True is expected even for an index that fails, because blanking the destination
            // counts as success in the write pass.
            for (int i = first; i <= last; ++i) EXPECT_TRUE(write.Evaluate(i, false));
        }
        return log;
    }
    double Number(int row, int column)
    {
        double x = 0;
        // For a cell that holds no number the expectation fails and names the cell, and x keeps
        // its 0.
        EXPECT_EQ(wks2::wksGetCell(w, row, column, &x, sizeof x), wks2::WKS_CELL_NUMBER) << row << "," << column;
        return x;
    }
    std::string Text(int row, int column)
    {
        shr::GString s;
        wks2::wksGetCell(w, row, column, s);
        return Utf8(s);
    }
    HWKS w = nullptr;
};

TEST_F(XformSheet, CellOptionsDecideWhatTheSourcesHold)
{
    struct Source {
        int type;  // 0 empty, 1 number, 2 text
        double number;
        const char16_t* text;
    };
    // Each case sets cell A1 and the three options; B1 holds 10. An empty A1 therefore gives 0 +
    // 10 = 10 with empty option 1, and the text 10 when option 2 joins an empty string to it. With
    // text option 2, " 12 " counts as 12 and gives 22, while "abc" blanks the result.
    const struct {
        Source a;
        const char16_t* equation;
        int empty, text, number;
        int resultType;
        double value;
        const char* result;
    } cases[] = {
        {{0, 0, nullptr}, u"C = A + B", 0, 1, 1, wks2::WKS_CELL_EMPTY, 0, ""},
        {{0, 0, nullptr}, u"C = A + B", 1, 1, 1, wks2::WKS_CELL_NUMBER, 10, nullptr},
        {{0, 0, nullptr}, u"C = A & B", 2, 1, 1, wks2::WKS_CELL_TEXT, 0, "10"},
        {{2, 0, u" 12 "}, u"C = A + B", 0, 2, 1, wks2::WKS_CELL_NUMBER, 22, nullptr},
        {{2, 0, u"abc"}, u"C = A + B", 0, 2, 1, wks2::WKS_CELL_EMPTY, 0, ""},
        {{2, 0, u"abc"}, u"C = A + B", 0, 0, 1, wks2::WKS_CELL_EMPTY, 0, ""},
        {{2, 0, u"x"}, u"C = A & B", 0, 1, 1, wks2::WKS_CELL_TEXT, 0, "x10"},
        {{2, 0, u"x"}, u"C = A + B", 0, 3, 1, wks2::WKS_CELL_NUMBER, 10, nullptr},
        {{2, 0, u"x"}, u"C = A * B", 0, 1, 1, wks2::WKS_CELL_EMPTY, 0, ""},  // fails: blanked
        {{1, 3.14159, nullptr}, u"C = A & \"\"", 0, 0, 2, wks2::WKS_CELL_TEXT, 0, "3.14"},
        {{1, 3.14159, nullptr}, u"C = A & \"!\"", 0, 0, 3, wks2::WKS_CELL_TEXT, 0, "!"},
        {{1, 3.14159, nullptr}, u"C = A + B", 0, 0, 0, wks2::WKS_CELL_EMPTY, 0, ""},
        {{1, 2, nullptr}, u"C = A + B", 0, 0, 1, wks2::WKS_CELL_NUMBER, 12, nullptr},
    };
    // Two fixed decimals on A1, so that number option 2, which loads the displayed text, yields
    // 3.14 for 3.14159.
    wks2::WKSFORMAT fixed;
    fixed.numberType = 1;
    fixed.decimals = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.equation) + " empty " + std::to_string(c.empty) + " text " + std::to_string(c.text) +
                     " number " + std::to_string(c.number));
        // Removes the source of the previous case; type 0 then simply leaves the cell empty.
        wks2::wksClearCell(w, 0, 0);
        if (c.a.type == 1) wks2::wksSetCell(w, 0, 0, c.a.number);
        if (c.a.type == 2) wks2::wksSetCell(w, 0, 0, shr::GString(c.a.text));
        wks2::wksSetCellFormat(w, 0, 0, fixed);
        wks2::wksSetCell(w, 0, 1, 10.0);
        // An old value in the destination, so that an empty cell afterwards proves that it was
        // blanked and not merely passed over.
        wks2::wksSetCell(w, 0, 2, 99.0);
        wks2::wksSetCell(w, 1, 0, 1.0);  // a second row that evaluates, so the write pass runs
        wks2::wksSetCell(w, 1, 1, 1.0);
        Run(0, c.equation, 0, 1, c.empty, c.text, c.number);
        EXPECT_EQ(wks2::wksGetCellType(w, 0, 2), c.resultType);
        if (c.resultType == wks2::WKS_CELL_NUMBER) {
            EXPECT_DOUBLE_EQ(Number(0, 2), c.value);
        }
        if (c.resultType == wks2::WKS_CELL_TEXT) {
            // Compared only for text results; the number cases have a null result here.
            EXPECT_EQ(Text(0, 2), c.result);
        }
    }
}

TEST_F(XformSheet, TheDestinationReadsItsOldValue)
{
    for (int r = 0; r < 3; ++r) {
        wks2::wksSetCell(w, r, 0, 1.0 + r);
        wks2::wksSetCell(w, r, 1, 10.0);
        wks2::wksSetCell(w, r, 2, 100.0 * (r + 1));
    }
    EXPECT_TRUE(Run(0, u"C = C + 1", 0, 2).IsEmpty());
    // Row 3 held 300 in column C before the run.
    EXPECT_EQ(Number(2, 2), 301);
    // The interval includes the destination column, which is read from the sheet before the result
    // is stored. Row 1 adds 1 + 10 + 101 and then its row number 1, giving 113.
    EXPECT_TRUE(Run(0, u"C = sum(A..C) + row()", 0, 2).IsEmpty());
    EXPECT_EQ(Number(0, 2), 1 + 10 + 101 + 1);
    EXPECT_EQ(Number(2, 2), 3 + 10 + 301 + 3);
}

TEST_F(XformSheet, IntervalFunctionsInBothModes)
{
    const double values[] = {2, 4, 4, 4, 5, 5, 7, 9};
    for (int i = 0; i < 8; ++i) {
        wks2::wksSetCell(w, i, 0, values[i]);  // column A, rows 1..8
        wks2::wksSetCell(w, 0, 2 + i, values[i]);  // row 1, columns C..J
    }
    wks2::wksSetCell(w, 3, 0, shr::GString(u"skipped"));  // text in an interval is left out
    wks2::wksSetCell(w, 8, 0, 4.0);
    // In row mode the index is a column, here A. The text in row 4 replaces one of the 4s and row
    // 9 adds another, so the eight numbers left are the same as before and their population
    // deviation is 2.
    EXPECT_TRUE(Run(1, u"_10 = std(_1.._9)", 0, 0).IsEmpty());
    EXPECT_DOUBLE_EQ(Number(9, 0), 2.0);
    // The factors keep the parts apart in one number: the deviation 2, the minimum 2 times 100 and
    // the maximum 9 times 1000 make 9202. The average is multiplied by 0, so this shows only that
    // reversed bounds evaluate, not what the average is.
    EXPECT_TRUE(Run(0, u"B = std(C..J) + avg(J..C) * 0 + rowmin(C..J) * 100 + rowmax(C..J) * 1000", 0, 0).IsEmpty());
    EXPECT_DOUBLE_EQ(Number(0, 1), 2.0 + 200 + 9000);
}

TEST_F(XformSheet, CheckPassLogsFailedIndices)
{
    // Row 1 holds only texts: no data for sum; row 2 evaluates.
    wks2::wksSetCell(w, 0, 0, shr::GString(u"a"));
    wks2::wksSetCell(w, 0, 1, shr::GString(u"b"));
    // An old result that the write pass has to remove, since row 1 cannot be computed.
    wks2::wksSetCell(w, 0, 2, 5.0);
    wks2::wksSetCell(w, 1, 0, 1.0);
    wks2::wksSetCell(w, 1, 1, 2.0);
    // The check fails on row 1 and logs it, then stops at row 2, which is enough for the write
    // pass to run over both rows.
    EXPECT_EQ(Utf8(Run(0, u"C = sum(A..B)", 0, 1)), "Row 1:\tThere is no valid data in the range\r\n");
    EXPECT_EQ(wks2::wksGetCellType(w, 0, 2), wks2::WKS_CELL_EMPTY);
    EXPECT_EQ(Number(1, 2), 3);

    // Row mode names the column; division by zero loses the library's prefix.
    wks2::wksSetCell(w, 0, 1, 4.0);
    // Index 1 is column B, where _1 is 4 and _2 is 2, so the equation divides 4 by 2 - 2. The
    // space after the tab is what follows the removed prefix.
    EXPECT_EQ(Utf8(Run(1, u"_3 = _1 / (_2 - _2)", 1, 1)), "Column B:\t Division by zero\r\n");

    // Without "=" the destination is never set: every row fails.
    XformCompiler compiler;
    // Compiling succeeds, because an equation without an assignment is still a valid expression;
    // the failure shows only when it is evaluated.
    ASSERT_TRUE(compiler.Compile(w, 0, u"A + B"));
    XformEvaluator check(w, &compiler, 1, 1, 1);
    EXPECT_FALSE(check.Evaluate(1, true));
    EXPECT_EQ(Utf8(check.GetErrorLog()), "Row 2:\tVariable '_dest' has no value\r\n");
}

TEST_F(XformSheet, TheLogGrowsInStepsOf4000)
{
    // The sources must hold numbers: with empty option 0 an empty cell would count as a success
    // and log nothing.
    for (int r = 0; r < 200; ++r) wks2::wksSetCell(w, r, 0, 1.0);
    XformCompiler compiler;
    ASSERT_TRUE(compiler.Compile(w, 0, u"B = A / (A - A)"));
    XformEvaluator check(w, &compiler, 0, 0, 1);
    for (int r = 0; r < 200; ++r) EXPECT_FALSE(check.Evaluate(r, true));
    const shr::GString log = check.GetErrorLog();
    // The 200 lines have 26, 27 or 28 characters according to the digits of the row number: 9 * 26
    // + 90 * 27 + 101 * 28 = 5492, so one step of 4000 does not hold them.
    EXPECT_GT(log.GetLength(), 4000);
    EXPECT_EQ(check.LogCapacity() % 4000, 0);
    EXPECT_LT(log.GetLength(), check.LogCapacity());
    // The last line has 28 characters. Finding it exactly at the end shows that growing the buffer
    // neither lost nor displaced text.
    EXPECT_EQ(log.Find(u"Row 200:\t Division by zero\r\n"), log.GetLength() - 28);
}

// ---- numeric results against muparser and Python ----

struct NumericCase {
    // The right-hand side only; the test puts the destination D in front.
    const char16_t* ours;
    const char* muparser;  // null: muparser has no such form
    const char* python;    // over a, b, c; "math." functions
    const char* error;     // the log's text when Python raises
};

// Grouping is part of what is compared: -A ^ 2 is -(A ^ 2), so 1.5 gives -2.25, and repeated
// subtraction and division go from left to right. In A = 2 the equals sign compares, because the
// one that assigns is the first in the finished equation, D = A = 2. A case with an error text
// must raise in Python at the first row, since the test looks for Row 1 in the log.
const NumericCase kNumeric[] = {
    {u"A + B * C", "a + b * c", "a + b * c", nullptr},
    {u"(A + B) * C", "(a + b) * c", "(a + b) * c", nullptr},
    {u"A - B - C", "a - b - c", "a - b - c", nullptr},
    {u"A / B / C", "a / b / c", "a / b / c", nullptr},
    {u"10 - 4 - 3 - 2 * A", "10 - 4 - 3 - 2 * a", "10 - 4 - 3 - 2 * a", nullptr},
    {u"-A + B", "-a + b", "-a + b", nullptr},
    {u"-A ^ 2", "-a^2", "-a**2", nullptr},
    {u"2 ^ -1 + A", "2^-1 + a", "2**-1 + a", nullptr},
    {u"A * -B", "a*-b", "a*-b", nullptr},
    {u"abs(A) ^ 1.5", "abs(a)^1.5", "abs(a)**1.5", nullptr},
    {u"sqrt(abs(A)) + B", "sqrt(abs(a)) + b", "math.sqrt(abs(a)) + b", nullptr},
    {u"exp(A / 10)", "exp(a / 10)", "math.exp(a / 10)", nullptr},
    {u"ln(abs(B) + 1)", "ln(abs(b) + 1)", "math.log(abs(b) + 1)", nullptr},
    {u"log10(abs(C) + 1)", "log10(abs(c) + 1)", "math.log10(abs(c) + 1)", nullptr},
    {u"sin(A) * cos(B)", "sin(a) * cos(b)", "math.sin(a) * math.cos(b)", nullptr},
    {u"tan(C)", "tan(c)", "math.tan(c)", nullptr},
    {u"atan(A) + asin(0.5) - acos(0.25)", "atan(a) + asin(0.5) - acos(0.25)", "math.atan(a) + math.asin(0.5) - math.acos(0.25)", nullptr},
    {u"sinh(0.5) + cosh(A / 10) - tanh(B)", "sinh(0.5) + cosh(a / 10) - tanh(b)", "math.sinh(0.5) + math.cosh(a / 10) - math.tanh(b)", nullptr},
    {u"min(A, B) + max(B, C)", "min(a, b) + max(b, c)", "min(a, b) + max(b, c)", nullptr},
    {u"abs(A - B) * C", "abs(a - b) * c", "abs(a - b) * c", nullptr},
    {u"A * 2.5 + B / 4 - C * 0.1", "a * 2.5 + b / 4 - c * 0.1", "a * 2.5 + b / 4 - c * 0.1", nullptr},
    {u"((A + 1) * (B - 1)) / (C + 2)", "((a + 1) * (b - 1)) / (c + 2)", "((a + 1) * (b - 1)) / (c + 2)", nullptr},
    {u"1e2 * A + .5", "1e2 * a + .5", "1e2 * a + .5", nullptr},
    {u"(A > B) + (B >= C) * 2", "(a > b) + (b >= c) * 2", "(a > b) + (b >= c) * 2", nullptr},
    {u"A < B and B < C", "a < b && b < c", "float(a < b and b < c)", nullptr},
    {u"A > 0 or C > 0", "a > 0 || c > 0", "float(a > 0 or c > 0)", nullptr},
    {u"not A > 0", nullptr, "float(not a > 0)", nullptr},
    {u"A = 2", "a == 2", "float(a == 2)", nullptr},
    {u"A <> B", "a != b", "float(a != b)", nullptr},
    {u"if(A > B, A, B)", "a > b ? a : b", "(a if a > b else b)", nullptr},
    {u"pow(abs(B), 0.5) + floor(A) + ceil(B) + int(C)", nullptr, "math.pow(abs(b), 0.5) + math.floor(a) + math.ceil(b) + int(c)", nullptr},
    {u"A / (B - B)", nullptr, "a / (b - b)", "Division by zero"},
    {u"nosuch(A)", nullptr, "nosuch(a)", "Unknown function 'nosuch'"},
    {u"A * \"x\"", nullptr, "a * \"x\"", "Type mismatch: text used as a number with '*'"},
    {u"sqrt(-abs(A) - 1)", nullptr, "math.sqrt(-abs(a) - 1)", "Invalid argument"},
};

// The rows mix signs and fractions and make the comparisons go both ways: A > B is false, true,
// false, true, and A = 2 holds only in the second row.
const double kRows[][3] = {{1.5, 4, 2}, {2, 0.25, 3}, {-3, 9, 0.5}, {0.7, -2, -1.2}};

// Python's value of every case at every row, "ERR" where it raises.
std::vector<std::string> PythonResults()
{
    std::ostringstream script;
    script << "import math\nrows = [";
    // The default stream precision is enough for these short decimals. A value such as 2.0 is
    // printed as 2 and is an integer in Python; a * "x" is then "xx", which float() refuses, so
    // that row still counts as an error.
    for (const auto& r : kRows) script << "(" << r[0] << "," << r[1] << "," << r[2] << "),";
    script << "]\nexprs = [";
    for (const NumericCase& c : kNumeric) {
        script << "'";
        // The expression goes into a single-quoted Python string, so a single quote in it has to
        // be escaped; double quotes pass as they are.
        for (const char* p = c.python; *p; ++p) script << (*p == '\'' ? "\\'" : std::string(1, *p));
        script << "',";
    }
    // Prints one line for each pair of expression and row, even when it raises, with the rows
    // running fastest. The test walks through the results in the same order.
    script << "]\nfor e in exprs:\n  for a, b, c in rows:\n    try: print(repr(float(eval(e))))\n"
              "    except Exception: print('ERR')\n";
    const std::string path = wks_test::Write("oracle.py", script.str());
    std::vector<std::string> out;
    FILE* pipe = popen(("/usr/bin/python3 " + path).c_str(), "r");
    if (!pipe) return out;
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        out.push_back(s);
    }
    pclose(pipe);
    return out;
}

TEST_F(XformSheet, NumericResultsMatchMuparserAndPython)
{
    const std::vector<std::string> python = PythonResults();
    // A missing or shifted line would compare results with the wrong case, so the count is settled
    // before any value is used.
    ASSERT_EQ(python.size(), std::size(kNumeric) * std::size(kRows));
    const int rows = static_cast<int>(std::size(kRows));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 3; ++c) wks2::wksSetCell(w, r, c, kRows[r][c]);
    // Advances with the inner loop, including the rows that end in continue, so it stays in step
    // with Python's lines.
    std::size_t at = 0;
    for (const NumericCase& c : kNumeric) {
        SCOPED_TRACE(Utf8(c.ours));
        XformCompiler compiler;
        ASSERT_TRUE(compiler.Compile(w, 0, u"D = " + shr::GString(c.ours))) << Utf8(compiler.ErrorText());
        // Separate evaluators for the two passes, as in the command, but alive together. Both have
        // the same window and compiler, and results go to column D, which no case reads.
        XformEvaluator check(w, &compiler, 0, 0, 1);
        XformEvaluator write(w, &compiler, 0, 0, 1);
        for (int r = 0; r < rows; ++r, ++at) {
            SCOPED_TRACE(r);
            if (python[at] == "ERR") {
                // A row that Python rejects must fail here too. Nothing is written for it, so
                // there is no cell to compare.
                EXPECT_FALSE(check.Evaluate(r, true));
                continue;
            }
            ASSERT_TRUE(check.Evaluate(r, true)) << Utf8(check.GetErrorLog());
            ASSERT_TRUE(write.Evaluate(r, false));
            const double ours = Number(r, 3);
            const double expected = std::stod(python[at]);
            // The tolerance is relative for values above 1 and absolute below, so results near
            // zero do not demand impossible precision.
            EXPECT_NEAR(ours, expected, 1e-12 * std::max(1.0, std::fabs(expected)));
            if (c.muparser) {
                // muparser keeps pointers to these variables and reads them during Eval, so they
                // have to live as long as the parser.
                double a = kRows[r][0], b = kRows[r][1], cc = kRows[r][2];
                mu::Parser parser;
                parser.DefineVar("a", &a);
                parser.DefineVar("b", &b);
                parser.DefineVar("c", &cc);
                parser.SetExpr(c.muparser);
                EXPECT_NEAR(ours, parser.Eval(), 1e-12 * std::max(1.0, std::fabs(expected)));
            }
        }
        if (c.error) {
            const std::string log = Utf8(check.GetErrorLog());
            // Both the row label and the message are searched for, not compared whole, because the
            // log also holds the lines of the other failed rows.
            EXPECT_NE(log.find("Row 1:\t"), std::string::npos) << log;
            EXPECT_NE(log.find(c.error), std::string::npos) << log;
        } else {
            // A case without an error text must succeed in all the rows, since a single failure
            // would leave a line in the log.
            EXPECT_TRUE(check.GetErrorLog().IsEmpty());
        }
    }
}

}  // namespace
