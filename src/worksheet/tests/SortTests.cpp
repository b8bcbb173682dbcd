// Sorting rows: the comparison's order, stability, partial selection, the
// block sort, the dialog's key rules and the command's undo step.
#include "WorksheetTestSupport.h"

#include "worksheet/WlSort.h"
#include "worksheet/WlReport.h"

#include <mfcwnd/Controls.h>
#include <mfcwnd/DialogProc.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <variant>

using namespace wkslib2;
using wks_test::Errors;
using wks_test::Notes;

namespace {

using Value = std::variant<std::monostate, double, std::u16string>;

// Fills cells from lists of values and sorts row numbers instead of rows. SortRows is given the
// index 0, 1, 2 and so on, and rearranges only that: afterwards position i holds the number of the
// row that comes i-th, while the cells stay where they are. Only SortBlock and SortCommand, tested
// further down, move cells. The window w and its setup come from WindowTest.
struct Sorting : wks_test::WindowTest {
    void Put(int row, int column, const Value& v)
    {
        // An empty value writes nothing, so a cell that was filled before keeps its old contents.
        // Tests that reuse a column with blanks have to clear it first.
        if (const double* x = std::get_if<double>(&v)) wks2::wksSetCell(w, row, column, *x);
        if (const auto* t = std::get_if<std::u16string>(&v)) wks2::wksSetCell(w, row, column, shr::GString(t->c_str()));
    }
    void Column(const std::vector<Value>& values, int column = 0)
    {
        for (std::size_t i = 0; i < values.size(); ++i) Put(static_cast<int>(i), column, values[i]);
    }
    // A key of -1 means that there is no such key. In the flags, bits 1, 2 and 4 make the first,
    // second and third key descending, and 0x10 ignores case.
    std::vector<std::int32_t> Sorted(int n, int key1, unsigned flags, int key2 = -1, int key3 = -1)
    {
        std::vector<std::int32_t> index(static_cast<std::size_t>(n));
        std::iota(index.begin(), index.end(), 0);
        EXPECT_TRUE(SortRows(w, index.data(), n, key1, key2, key3, flags, nullptr, {}));
        return index;
    }
};

const Value E{};
Value N(double x) { return Value{x}; }
Value T(const char16_t* t) { return Value{std::u16string(t)}; }

TEST_F(Sorting, OrderOfCellsAscendingAndDescending)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<Value> column;
        unsigned flags;
        std::vector<std::int32_t> order;
    };
    // Descending is the exact reverse of ascending, ties and blanks included: 2, 1, 2, 1 gives
    // rows 1, 3, 0, 2 and reversed 2, 0, 3, 1. This is also why blanks come first there. Doubles
    // near 1e20 are 16384 apart, so 1e20 + 1e4 is stored as the next double up and still ties,
    // while 1e-300 and 0 do not: the tolerance grows with the size of the numbers.
    const Case cases[] = {
        {"ties keep their order", {N(2), N(1), N(2), N(1)}, 0, {1, 3, 0, 2}},
        {"ties reverse descending", {N(2), N(1), N(2), N(1)}, 1, {2, 0, 3, 1}},
        {"blanks last, numbers before texts", {E, T(u"b"), N(5), T(u"a"), N(-1)}, 0, {4, 2, 3, 1, 0}},
        {"blanks first descending", {E, T(u"b"), N(5), T(u"a"), N(-1)}, 1, {0, 1, 3, 2, 4}},
        {"1e20 ties with 1e20 + 1e4", {N(1e20 + 1e4), N(1e20)}, 0, {0, 1}},
        {"0 and 1e-300 differ", {N(1e-300), N(0)}, 0, {1, 0}},
        {"NaN sorts as empty", {N(nan), N(3), E, N(1)}, 0, {3, 1, 0, 2}},
        {"infinities are not within tolerance", {N(INFINITY), N(7), N(-INFINITY)}, 0, {2, 1, 0}},
        {"case-blind ties keep order", {T(u"b"), T(u"B"), T(u"a"), T(u"A")}, 0x10, {2, 3, 0, 1}},
        {"an empty text is empty", {T(u""), N(1)}, 0, {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Column skips empty values, so without this the cells of the previous case would show
        // through the blanks.
        wks2::wksDeleteContents(w);
        Column(c.column);
        EXPECT_EQ(Sorted(static_cast<int>(c.column.size()), 0, c.flags), c.order);
    }
}

TEST_F(Sorting, CaseSensitiveTextsDoNotTie)
{
    // the locale orders the cases; without "Ignore case" they never tie
    Column({T(u"a"), T(u"A")});
    const auto forward = Sorted(2, 0, 0);
    Column({T(u"A"), T(u"a")});
    const auto backward = Sorted(2, 0, 0);
    // If the two texts tied, both sorts would keep the rows as they are and return 0, 1 twice.
    // Different results prove an order without fixing which case comes first, as that depends on
    // the locale.
    EXPECT_NE(forward, backward);
}

TEST_F(Sorting, SecondAndThirdKeysBreakTies)
{
    Column({N(1), N(1), N(1), N(0)}, 0);
    Column({N(2), N(2), N(1), N(9)}, 1);
    Column({T(u"x"), T(u"z"), T(u"y"), T(u"a")}, 2);
    // descending on key 3 reverses only where keys 1 and 2 tie
    EXPECT_EQ(Sorted(4, 0, 0x4, 1, 2), (std::vector<std::int32_t>{3, 2, 1, 0}));
    EXPECT_EQ(Sorted(4, 0, 0, 1, 2), (std::vector<std::int32_t>{3, 2, 0, 1}));
}

TEST_F(Sorting, RandomKeysMatchAStableSort)
{
    std::mt19937 random(42);
    const int n = 3000;
    std::vector<int> keys(n);
    for (int i = 0; i < n; ++i) {
        // Forty keys over 3000 rows give about 75 rows to a key, so a sort that does not keep the
        // order of ties cannot pass. The fixed seed makes each run use the same data.
        keys[static_cast<std::size_t>(i)] = static_cast<int>(random() % 40);
        wks2::wksSetCell(w, i, 0, keys[static_cast<std::size_t>(i)]);
    }
    std::vector<std::int32_t> expected(n);
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) { return keys[a] < keys[b]; });
    EXPECT_EQ(Sorted(n, 0, 0), expected);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(Sorted(n, 0, 1), expected);
}

TEST_F(Sorting, LargeColumnsMatchAStableSortByTheCellRules)
{
    // numbers, blanks, NaN, infinities and excluded numbers; then a long
    // text in the last row, which the number keys cannot hold
    std::mt19937 random(11);
    const int n = 1000;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The rank is the expected group of a row, compared before its value: numbers, then texts,
    // then everything that counts as empty.
    std::vector<int> rank(n);  // 0 number, 1 text, 2 empty
    std::vector<double> value(n, 0);
    for (int i = 0; i < n; ++i) {
        const auto pick = random() % 10;
        // A pick of 0 gives NaN, 1 gives -2, which the exclusion below removes, and 2 gives
        // infinity, which remains an ordinary number. A pick of 3 draws a number but does not
        // write it. Picks 0, 1 and 3 therefore all get the rank of an empty cell.
        const double x = pick == 0 ? nan : pick == 1 ? -1.0 - pick : pick == 2 ? INFINITY : static_cast<double>(random() % 30);
        if (pick != 3) wks2::wksSetCell(w, i, 0, x);
        rank[static_cast<std::size_t>(i)] = pick <= 1 || pick == 3 ? 2 : 0;
        value[static_cast<std::size_t>(i)] = x;
    }
    const auto expect = [&](unsigned flags) {
        std::vector<std::int32_t> order(n);
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            if (rank[a] != rank[b]) return rank[a] < rank[b];
            // Values count only between two numbers. Two empty rows tie whatever their value says,
            // which also keeps NaN out of the comparison.
            return rank[a] == 0 && value[a] < value[b];
        });
        if (flags & 1) std::reverse(order.begin(), order.end());
        return order;
    };
    const auto sorted = [&](unsigned flags) {
        std::vector<std::int32_t> index(n);
        std::iota(index.begin(), index.end(), 0);
        EXPECT_TRUE(SortRows(w, index.data(), n, 0, -1, -1, flags, nullptr, [](double x) { return x < 0; }));
        return index;
    };
    // The pass without text has to come first, because the text written in the second one stays in
    // the sheet.
    for (bool withText : {false, true}) {
        SCOPED_TRACE(withText ? "long text" : "numbers only");
        if (withText) {
            wks2::wksSetCell(w, n - 1, 0, shr::GString(std::u16string(300, u'q').c_str()));
            // Overrides whatever the last row held: it now comes after all numbers and before the
            // empty rows.
            rank[n - 1] = 1;
        }
        EXPECT_EQ(sorted(0), expect(0));
        EXPECT_EQ(sorted(1), expect(1));
        // Reading the long text must not leave an error behind on the window.
        EXPECT_EQ(wks2::wksGetError(w), wks2::WKS_ERR_NONE);
    }
}

TEST_F(Sorting, LargeSortsTieNumbersWithinTheToleranceAndGiveTheirKeys)
{
    // numbers within the tolerance of each other (1e20 and 1e20 +- 1e4, 0
    // and -0) tie and keep their rows' order, whatever order the index
    // comes in; each row's key comes back beside it
    std::mt19937 random(5);
    const int n = 300;
    std::vector<double> cell(n), tie(n);
    for (int i = 0; i < n; ++i) {
        const auto pick = random() % 6;
        const double x = pick == 0 ? 1e20 + 1e4 * (static_cast<double>(random() % 3) - 1.0)
                       : pick == 1 ? (random() % 2 ? 0.0 : -0.0)
                       : pick == 2 ? std::numeric_limits<double>::quiet_NaN()
                                   : static_cast<double>(random() % 50) - 25.5;
        if (pick != 2) wks2::wksSetCell(w, i, 0, x);
        cell[static_cast<std::size_t>(i)] = x;
        // Two values are kept for each row: tie is what the order should be based on, with the
        // numbers around 1e20 folded into one, and cell is the exact number that must come back as
        // the row's key.
        tie[static_cast<std::size_t>(i)] = pick == 0 ? 1e20 : pick == 1 ? 0.0 : x;
    }
    std::vector<std::int32_t> expected(n);
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
        const double x = tie[static_cast<std::size_t>(a)], y = tie[static_cast<std::size_t>(b)];
        // Puts NaN after every number and lets two NaN tie. A plain comparison is false both ways
        // between NaN and any number, which would make NaN tie with all of them and break the
        // ordering stable_sort requires.
        return std::isnan(y) ? !std::isnan(x) : x < y;
    });
    for (unsigned flags : {0u, 1u}) {
        SCOPED_TRACE(flags);
        std::vector<std::int32_t> index(n);
        std::iota(index.begin(), index.end(), 0);
        std::shuffle(index.begin(), index.end(), random);
        std::vector<double> keys(n);
        ASSERT_TRUE(SortRows(w, index.data(), n, 0, -1, -1, flags, nullptr, {}, keys.data()));
        std::vector<std::int32_t> want = expected;
        if (flags) std::reverse(want.begin(), want.end());
        EXPECT_EQ(index, want);
        for (int i = 0; i < n; ++i) {
            // keys[i] belongs to the row at index[i] after the sort, not to row i. It must be the
            // cell's own number, not that of a neighbour it tied with.
            const double x = cell[static_cast<std::size_t>(index[static_cast<std::size_t>(i)])];
            const double key = keys[static_cast<std::size_t>(i)];
            EXPECT_TRUE(std::isnan(x) ? std::isnan(key) : key == x) << i;
        }
    }
    // with a text the keys are the numbers still, NaN for the text
    wks2::wksSetCell(w, 7, 0, shr::GString(u"seven"));
    std::vector<std::int32_t> index(n);
    std::iota(index.begin(), index.end(), 0);
    std::vector<double> keys(n);
    ASSERT_TRUE(SortRows(w, index.data(), n, 0, -1, -1, 0, nullptr, {}, keys.data()));
    // Checks only the keys this time, not the order.
    for (int i = 0; i < n; ++i) {
        const std::int32_t row = index[static_cast<std::size_t>(i)];
        const double x = row == 7 ? std::numeric_limits<double>::quiet_NaN() : cell[static_cast<std::size_t>(row)];
        const double key = keys[static_cast<std::size_t>(i)];
        EXPECT_TRUE(std::isnan(x) ? std::isnan(key) : key == x) << i;
    }
}

TEST_F(Sorting, ColumnsOfManyRowsSortInPartsAndMatchAStableSort)
{
    // enough rows sharing few top bits that they sort part by part:
    // repeated numbers, blanks and an excluded number among them
    std::mt19937 random(3);
    const int n = 70000;
    std::vector<double> value(n);
    for (int i = 0; i < n; ++i) {
        // The numbers run from 100 to just under 285 in 5000 steps, so 70000 rows repeat each
        // about 14 times and ties are common.
        const double x = random() % 50 == 0 ? std::numeric_limits<double>::quiet_NaN()
                                            : 100.0 + static_cast<double>(random() % 5000) * 0.037;
        if (!std::isnan(x)) wks2::wksSetCell(w, i, 0, x);
        // A step of 0 gives exactly 100.0, the number excluded below. It is expected to sort as
        // empty and to return NaN as its key, although the cell itself holds 100.
        value[static_cast<std::size_t>(i)] = x == 100.0 ? std::numeric_limits<double>::quiet_NaN() : x;
    }
    std::vector<std::int32_t> expected(n);
    std::iota(expected.begin(), expected.end(), 0);
    std::stable_sort(expected.begin(), expected.end(), [&](int a, int b) {
        const double x = value[static_cast<std::size_t>(a)], y = value[static_cast<std::size_t>(b)];
        return std::isnan(y) ? !std::isnan(x) : x < y;
    });
    const SortExclusion hundred = [](double x) { return x == 100.0; };
    for (unsigned flags : {0u, 1u}) {
        SCOPED_TRACE(flags);
        std::vector<std::int32_t> index(n);
        std::iota(index.begin(), index.end(), 0);
        std::vector<double> keys(n);
        ASSERT_TRUE(SortRows(w, index.data(), n, 0, -1, -1, flags, nullptr, hundred, keys.data()));
        std::vector<std::int32_t> want = expected;
        if (flags) std::reverse(want.begin(), want.end());
        EXPECT_EQ(index, want);
        for (int i = 0; i < n; i += 97) {
            const double x = value[static_cast<std::size_t>(index[static_cast<std::size_t>(i)])];
            EXPECT_TRUE(std::isnan(x) ? std::isnan(keys[static_cast<std::size_t>(i)]) : keys[static_cast<std::size_t>(i)] == x);
        }
    }
    // a cancel part way abandons the sort
    struct Cancel : wlProgressHook {
        int steps = 0;
        int last = -1;
        bool Step(int n) override
        {
            EXPECT_GE(n, last);
            last = n;
            return ++steps < 5;
        }
    } hook;
    std::vector<std::int32_t> index(n);
    std::iota(index.begin(), index.end(), 0);
    EXPECT_FALSE(SortRows(w, index.data(), n, 0, -1, -1, 0, &hook, {}));
    EXPECT_EQ(hook.steps, 5);
}

TEST_F(Sorting, SelectNthRowPlacesTheRowOfAFullSort)
{
    std::mt19937 random(7);
    const int n = 501;
    // Leaves 30 of the 501 rows blank. Blanks sort last, so the positions 499 and 500 tested below
    // fall among them, while 0, 1 and 250 fall among numbers with many ties.
    for (int i = 0; i < n; ++i)
        if (i % 17 != 0) wks2::wksSetCell(w, i, 0, static_cast<double>(random() % 50));
    const auto full = Sorted(n, 0, 0);
    for (int k : {0, 1, 250, 499, 500}) {
        SCOPED_TRACE(k);
        std::vector<std::int32_t> index(n);
        std::iota(index.begin(), index.end(), 0);
        std::shuffle(index.begin(), index.end(), random);
        ASSERT_TRUE(SelectNthRow(w, index.data(), n, 0, 0, k, nullptr, {}));
        // rows compare by key, then by row number: the k-th row is exactly the full sort's
        EXPECT_EQ(index[static_cast<std::size_t>(k)], full[static_cast<std::size_t>(k)]);
        // The place of a row in the full sort. Rows that belong before k must all stand before k,
        // and the others at or after it; the order within either part is left open.
        const auto rank = [&](std::int32_t row) { return std::find(full.begin(), full.end(), row) - full.begin(); };
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(rank(index[static_cast<std::size_t>(i)]) < k, i < k) << i;
    }
    std::vector<std::int32_t> index(n);
    // k must lie between 0 and n - 1, so both n and -1 are refused.
    EXPECT_FALSE(SelectNthRow(w, index.data(), n, 0, 0, n, nullptr, {}));
    EXPECT_FALSE(SelectNthRow(w, index.data(), n, 0, 0, -1, nullptr, {}));
}

TEST_F(Sorting, ExcludedNumbersSortAsEmpty)
{
    Column({N(5), N(-3), N(2), N(-1)});
    std::vector<std::int32_t> index{0, 1, 2, 3};
    ASSERT_TRUE(SortRows(w, index.data(), 4, 0, -1, -1, 0, nullptr, [](double x) { return x < 0; }));
    // -3 and -1 count as empty: 2 and 5 come first, then rows 1 and 3 in their old order, not by
    // their numbers.
    EXPECT_EQ(index, (std::vector<std::int32_t>{2, 0, 1, 3}));
}

TEST_F(Sorting, ACancelledHookAbandonsTheSort)
{
    struct Cancel : wlProgressHook {
        int steps = 0;
        // Refuses on the third call; the count must then stay at 3.
        bool Step(int) override { return ++steps < 3; }
    } hook;
    // small sorts read cells through the cache, larger ones their keys first
    for (int n : {40, 400}) {
        SCOPED_TRACE(n);
        hook.steps = 0;
        // The values fall from n to 1, so an index in row order is fully reversed and gives the
        // sort work to do.
        for (int i = 0; i < n; ++i) wks2::wksSetCell(w, i, 0, static_cast<double>(n - i));
        std::vector<std::int32_t> index(static_cast<std::size_t>(n));
        std::iota(index.begin(), index.end(), 0);
        EXPECT_FALSE(SortRows(w, index.data(), n, 0, -1, -1, 0, &hook, {}));
        EXPECT_EQ(hook.steps, 3);
        // sorted input moves nothing and never reaches the hook
        hook.steps = 0;
        // Turns the index round instead of the cells: the rows now come in with the values 1, 2, 3
        // and so on, already sorted.
        for (int i = 0; i < n; ++i) index[static_cast<std::size_t>(i)] = n - 1 - i;
        EXPECT_TRUE(SortRows(w, index.data(), n, 0, -1, -1, 0, &hook, {}));
        EXPECT_EQ(hook.steps, 0);
    }
}

TEST_F(Sorting, LongTextsAreReadIntoTheirOwnBuffers)
{
    // Both texts have 300 characters and differ only in the last one. If the comparison read only
    // the beginning, they would tie and row 0 would stay first.
    const std::u16string longA(300, u'a'), longB = std::u16string(299, u'a') + u"b";
    Column({T(longB.c_str()), T(longA.c_str()), T(u"c")});
    EXPECT_EQ(Sorted(3, 0, 0), (std::vector<std::int32_t>{1, 0, 2}));
}

TEST_F(Sorting, BlockRowsMoveWithTheirCellsAndFormats)
{
    // rows 1..5 of columns 1..2, keyed on column 2 descending; column 0 and row 0 stay
    const double keys[] = {3, 1, 4, 1, 5};
    // Column 0 gets 100 to 104, which must still be in place after the sort because it lies
    // outside the block. The letters a to e in column 1 show which row went where.
    for (int i = 0; i < 5; ++i) {
        wks2::wksSetCell(w, i + 1, 0, 100.0 + i);
        wks2::wksSetCell(w, i + 1, 1, shr::GString(std::u16string(1, char16_t(u'a' + i)).c_str()));
        wks2::wksSetCell(w, i + 1, 2, keys[i]);
    }
    wks2::WKSFORMAT fixed;
    fixed.numberType = 1;
    fixed.decimals = 3;
    ASSERT_TRUE(wks2::wksSetCellFormat(w, 3, 2, fixed));  // the 4
    // The block is given as first row, first column, last row and last column, followed by the
    // three key columns. The keys 3, 1, 4, 1, 5 end up as 5, 4, 3, 1, 1, and the letters move
    // along as e, c, a, d, b.
    ASSERT_TRUE(SortBlock(w, 1, 1, 5, 2, 2, -1, -1, SORT_KEY1_DESCENDING));
    const double sorted[] = {5, 4, 3, 1, 1};
    const char16_t letters[] = u"ecadb";  // the tied 1s in reverse
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(Number(i + 1, 2), sorted[i]);
        EXPECT_EQ(Number(i + 1, 0), 100.0 + i);
        shr::GString text;
        wks2::wksGetCell(w, i + 1, 1, text);
        EXPECT_EQ(text, shr::GString(std::u16string(1, letters[i]).c_str()));
    }
    // The 4 moves from row 3 to row 2, and its format must arrive there as the cell's own, not as
    // one inherited from elsewhere.
    EXPECT_EQ(wks2::wksGetCellFormatSource(w, 2, 2), wks2::WKS_FORMAT_FROM_CELL);
    wks2::WKSFORMAT moved;
    ASSERT_TRUE(wks2::wksGetCellFormat(w, 2, 2, moved));
    EXPECT_EQ(moved.decimals, 3);
    ASSERT_FALSE(Notes().empty());
    EXPECT_EQ(Notes().back().code, WLN_CELLS_CHANGED);
    EXPECT_EQ(Notes().back().range.lastRow, 5);
}

TEST_F(Sorting, DialogChoicesRefuseRepeatsAndMoveKeyThreeUp)
{
    struct Case {
        SortChoice choice;
        int refused;
        int key1, key2, key3;
        unsigned flags;
    };
    // columns 4..7; selection 0 in the second and third combos is none
    const Case cases[] = {
        {{1, 0, 0, {true, false, false}, false}, 0, 5, -1, -1, 0x1},
        {{0, 1, 0, {false, false, false}, false}, 104, 0, 0, 0, 0},
        {{0, 2, 2, {false, false, false}, false}, 105, 0, 0, 0, 0},
        {{0, 0, 1, {false, false, false}, false}, 105, 0, 0, 0, 0},
        {{0, 0, 3, {false, false, true}, true}, 0, 4, 6, -1, 0x12},
        {{0, 2, 3, {false, true, false}, false}, 0, 4, 5, 6, 0x2},
    };
    for (const Case& c : cases) {
        SortSettings settings;
        settings.firstColumn = 4;
        settings.lastColumn = 7;
        EXPECT_EQ(ApplySortChoice(c.choice, settings), c.refused);
        if (c.refused) continue;
        EXPECT_EQ(settings.key1, c.key1);
        EXPECT_EQ(settings.key2, c.key2);
        EXPECT_EQ(settings.key3, c.key3);
        EXPECT_EQ(settings.flags, c.flags);
    }
}

// Runs the command with a callback that works the dialog, then presses OK.
template <typename Fn>
bool RunCommand(HWKS w, Fn&& work)
{
    // The timer fires once SortCommand runs the dialog's event loop, so the callback and its
    // captures by reference are still alive then.
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        EXPECT_NE(dialog, nullptr);
        if (!dialog) return;
        work(dialog);
        for (auto* button : dialog->findChildren<QAbstractButton*>())
            if (button->text() == "OK") button->click();
    });
    return SortCommand(w, nullptr);
}

TEST_F(Sorting, CommandSortsBelowLabelsAndRemembersItsKeys)
{
    Column({T(u"Name"), T(u"b"), T(u"c"), T(u"a")}, 0);
    Column({T(u"Size"), N(2), N(1), N(3)}, 1);
    wks2::wksAddSelection(w, 0, 0, 3, 1);
    QStringList names;
    bool labelsEnabled = false, labelsChecked = false;
    ASSERT_TRUE(RunCommand(w, [&](QWidget* dialog) {
        auto combos = dialog->findChildren<QComboBox*>();
        EXPECT_EQ(combos.size(), 3);
        if (combos.size() < 3) return;
        for (int i = 0; i < combos[0]->count(); ++i) names << combos[0]->itemText(i);
        for (auto* button : dialog->findChildren<QAbstractButton*>())
            if (button->text() == "Labels in first &row") {
                labelsEnabled = button->isEnabled();
                labelsChecked = button->isChecked();
            }
        // sort by Size, descending
        combos[0]->setCurrentIndex(1);
        for (auto* button : dialog->findChildren<QAbstractButton*>())
            if (button->text() == "&Descending") button->setChecked(true);
    }));
    EXPECT_EQ(names, (QStringList{"Name", "Size"}));
    EXPECT_TRUE(labelsEnabled);
    EXPECT_TRUE(labelsChecked);
    // Size was 2, 1, 3 below the label; descending gives 3, 2, 1 in rows 1 to 3, and the label row
    // does not take part.
    EXPECT_EQ(Number(1, 1), 3);
    EXPECT_EQ(Number(2, 1), 2);
    EXPECT_EQ(Number(3, 1), 1);
    char16_t name[80] = {};
    ASSERT_TRUE(wks2::wksGetUndoName(w, name, 80));
    EXPECT_EQ(shr::GString(name), shr::GString(u"Sort"));
    ASSERT_FALSE(Notes().empty());
    EXPECT_EQ(Notes().back().code, WLN_SORTED);

    // the same block grown downwards offers the previous keys
    Column({T(u"Name"), T(u"x"), T(u"y"), T(u"z"), T(u"w")}, 0);
    wks2::wksSetCell(w, 4, 1, 9.5);
    wks2::wksClearSelections(w);
    wks2::wksAddSelection(w, 0, 0, 4, 1);
    int chosen = -1;
    bool descending = false;
    ASSERT_TRUE(RunCommand(w, [&](QWidget* dialog) {
        // Only reads the dialog and changes nothing, so the sort that follows runs on the
        // remembered key and direction.
        chosen = dialog->findChildren<QComboBox*>()[0]->currentIndex();
        for (auto* button : dialog->findChildren<QAbstractButton*>())
            if (button->text() == "&Descending") descending = button->isChecked();
    }));
    EXPECT_EQ(chosen, 1);
    EXPECT_TRUE(descending);
    // The new 9.5 from row 4 is now the largest below the label. A single undo takes back the
    // whole second sort: 9.5 returns to row 4 and 3 to row 1, the state the first sort had left.
    EXPECT_EQ(Number(1, 1), 9.5);
    EXPECT_TRUE(wks2::wksUndo(w));
    EXPECT_EQ(Number(4, 1), 9.5);
    EXPECT_EQ(Number(1, 1), 3);
}

TEST_F(Sorting, CommandRefusesTooSmallASelection)
{
    wks2::wksSetCell(w, 0, 0, 1.0);
    wks2::wksAddSelection(w, 0, 0, 0, 3);
    // One row cannot be sorted. The refusal comes without a dialog, so the command is called
    // directly and not through RunCommand.
    EXPECT_FALSE(SortCommand(w, nullptr));
    EXPECT_EQ(Errors().Last(), "The selection does not include enough data");
}

TEST_F(Sorting, TwoRowBlocksCannotHaveLabels)
{
    Column({T(u"a"), T(u"b")}, 0);
    wks2::wksAddSelection(w, 0, 0, 1, 0);
    // Starts as true, so the test passes only if the button was found and is neither enabled nor
    // checked.
    bool enabled = true;
    ASSERT_TRUE(RunCommand(w, [&](QWidget* dialog) {
        for (auto* button : dialog->findChildren<QAbstractButton*>())
            if (button->text() == "Labels in first &row") enabled = button->isEnabled() || button->isChecked();
        for (auto* button : dialog->findChildren<QAbstractButton*>())
            if (button->text() == "&Descending") button->setChecked(true);
    }));
    EXPECT_FALSE(enabled);
    shr::GString text;
    wks2::wksGetCell(w, 0, 0, text);
    // Without labels row 0 takes part in the sort, so descending brings b to the top.
    EXPECT_EQ(text, shr::GString(u"b"));
}

}  // namespace
