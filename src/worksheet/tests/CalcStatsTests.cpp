// Column statistics: the worked numbers, the texts in place of values,
// progress and cancel, the critical-value tables, and random columns
// against numpy and scipy.
#include "worksheet/CalcStats.h"

#include "WorksheetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>

using namespace wkslib2;

namespace {

constexpr std::uint32_t All = (1u << STAT_ENTRY_COUNT) - 1;

// Records the progress it is told and can play the user who cancels. The numbers passed to Step
// are running totals, so they may repeat but must not fall.
struct CountingHook : wlProgressHook {
    int last = 0;
    int calls = 0;
    // Negative means no cancel. Otherwise the first total above this value makes Step return
    // false.
    int cancelAbove = -1;
    bool Step(int n) override
    {
        EXPECT_GE(n, last);
        last = n;
        ++calls;
        return cancelAbove < 0 || n <= cancelAbove;
    }
};

struct Stats : ::testing::Test {
    void SetUp() override
    {
        wks_test::StartLayer();
        w = wks2::wksCreateWindow(Wl().engine);
        // Cleared after the window is made, so that a test reading the last report sees what it
        // caused itself.
        wks_test::Errors().reports.clear();
    }
    void TearDown() override { wks2::wksDestroyWindow(w); }
    // Column A from row 1: numbers, with NaN standing for a text cell.
    void Fill(const std::vector<double>& values)
    {
        // A shorter column must not keep the tail of a longer one filled earlier in the same test.
        wks2::wksDeleteContents(w);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (std::isnan(values[i])) wks2::wksSetCell(w, static_cast<int>(i), 0, shr::GString(u"text"));
            else wks2::wksSetCell(w, static_cast<int>(i), 0, values[i]);
        }
    }
    // The last row passed is zero-based, hence size() - 1, so values must not be empty. The result
    // keeps a pointer to the fixture's hook, which the next Run resets.
    CalcStats Run(const std::vector<double>& values, std::uint32_t flags)
    {
        Fill(values);
        CalcStats stats(w, 0, 0, static_cast<int>(values.size()) - 1);
        // A fresh hook, because the total of the previous run would make the first Step of this
        // one look like a step back.
        hook = CountingHook();
        stats.SetProgressHook(&hook);
        EXPECT_TRUE(stats.Compute(flags));
        return stats;
    }
    // An empty string means that the entry has no text, so its number stands.
    static std::string Text(const CalcStats& s, int bit)
    {
        return s.Entry(bit).text ? shr::GString(s.Entry(bit).text).ToUtf8() : std::string();
    }
    HWKS w = nullptr;
    CountingHook hook;
};

TEST_F(Stats, WorkedNumbers)
{
    // The sum is 40 and the mean 5. The squared deviations add up to 32, so the population
    // variance is 32 / 8 = 4 and the deviation 2. The absolute deviations add up to 12, giving 12
    // / 8 = 1.5, and the variation is 2 / 5 = 0.4.
    const CalcStats p = Run({2, 4, 4, 4, 5, 5, 7, 9}, All | STAT_POPULATION);
    EXPECT_DOUBLE_EQ(p.Entry(STAT_VARIANCE).value, 4);
    EXPECT_DOUBLE_EQ(p.Entry(STAT_STANDARD_DEVIATION).value, 2);
    EXPECT_DOUBLE_EQ(p.Entry(STAT_AVERAGE_DEVIATION).value, 1.5);
    EXPECT_DOUBLE_EQ(p.Entry(STAT_VARIATION).value, 0.4);
    EXPECT_DOUBLE_EQ(p.Entry(STAT_MEAN).value, 5);
    EXPECT_DOUBLE_EQ(p.Entry(STAT_FIRST_ROW).value, 1);
    EXPECT_DOUBLE_EQ(p.Entry(STAT_LAST_ROW).value, 8);
    EXPECT_EQ(shr::GString(p.Entry(STAT_KS).label).ToUtf8(), "Kolmogorov-Smirnov stat");

    // Sorted, the values are 1, 2, 3, 4. The median is the mean of 2 and 3, and the first quartile
    // the mean of 1 and 2.
    const CalcStats four = Run({4, 1, 3, 2}, All);
    EXPECT_DOUBLE_EQ(four.Entry(STAT_MEDIAN).value, 2.5);
    EXPECT_DOUBLE_EQ(four.Entry(STAT_FIRST_QUARTILE).value, 1.5);
    const CalcStats three = Run({3, 1, 2}, 1u << STAT_MEDIAN);  // by selection, without a sort
    EXPECT_DOUBLE_EQ(three.Entry(STAT_MEDIAN).value, 2);
    EXPECT_EQ(Text(three, STAT_FIRST_QUARTILE), "");  // not asked: untouched

    EXPECT_DOUBLE_EQ(CalcStats::CriticalKS(21, 1), 0.288);
    EXPECT_DOUBLE_EQ(CalcStats::CriticalKS(111, 1), 0.127);
    EXPECT_DOUBLE_EQ(CalcStats::CriticalKS(20, 0), 0.265);
    EXPECT_DOUBLE_EQ(CalcStats::StudentT(2000, 0), 1.961);
    EXPECT_DOUBLE_EQ(CalcStats::StudentT(10, 1), 3.169);
    // 31 degrees of freedom fall halfway between two table points, so the expected value is
    // interpolated: (2.750 + 2.738) / 2 = 2.744.
    EXPECT_NEAR(CalcStats::StudentT(31, 1), (2.750 + 2.738) / 2, 1e-12);
    EXPECT_ANY_THROW(CalcStats::CriticalKS(0, 1));
    EXPECT_EQ(CalcStats::SignificantDigits(123.456, 1, 2), 5);
    EXPECT_EQ(CalcStats::SignificantDigits(0.001, 1, 2), 0);
    // The trailing zeros of 1200 are not counted here, which leaves 2 digits.
    EXPECT_EQ(CalcStats::SignificantDigits(1200, 0, 2), 2);
    EXPECT_EQ(CalcStats::SignificantDigits(1.5, 2, 3), 4);
    EXPECT_ANY_THROW(CalcStats::SignificantDigits(1.5, 6, 3));
}

TEST_F(Stats, TextsStandInForWhatCannotBeComputed)
{
    // Fill turns this marker into a text cell; no NaN reaches the sheet.
    const double text = std::nan("");
    const CalcStats none = Run({text, text, text}, All);
    // Count, missing and sum have an answer even without a number, so they stay numeric while the
    // entries in the loop below turn to text.
    EXPECT_EQ(none.Entry(STAT_COUNT).value, 0);
    EXPECT_EQ(none.Entry(STAT_MISSING).value, 3);
    EXPECT_EQ(none.Entry(STAT_SUM).value, 0);
    for (int bit : {STAT_MINIMUM, STAT_MAXIMUM, STAT_RANGE, STAT_MEAN, STAT_KS_CRITICAL_05, STAT_MIN_DIGITS, STAT_KS,
                    STAT_MEDIAN})
        EXPECT_EQ(Text(none, bit), "#N/A") << bit;

    const CalcStats one = Run({5}, All);
    // Relies on the entries from STAT_STANDARD_ERROR to STAT_KURTOSIS having consecutive numbers.
    // An entry inserted between them is tested here as well.
    for (int bit = STAT_STANDARD_ERROR; bit <= STAT_KURTOSIS; ++bit) EXPECT_EQ(Text(one, bit), "#N/A") << bit;
    // As a whole population a single value has variance 0 / 1 = 0, a proper number. Skew and
    // kurtosis are scaled by that zero deviation and so become a division by zero.
    const CalcStats onePopulation = Run({5}, (All & ~0x207000u) | STAT_POPULATION);
    EXPECT_EQ(onePopulation.Entry(STAT_VARIANCE).value, 0);
    EXPECT_EQ(Text(onePopulation, STAT_VARIANCE), "");
    EXPECT_EQ(Text(onePopulation, STAT_SKEW), "#DIV/0!");
    EXPECT_EQ(Text(onePopulation, STAT_KURTOSIS), "#DIV/0!");

    // The mean of -1 and 1 is 0, and the variation divides by the mean.
    EXPECT_EQ(Text(Run({-1, 1, text}, All), STAT_VARIATION), "#DIV/0!");
    // Equal values have no spread, and the comparison with a normal curve divides by the standard
    // deviation.
    EXPECT_EQ(Text(Run({3, 3, 3, 3, 3}, All), STAT_KS), "#DIV/0!");
    EXPECT_EQ(Text(Run({1, 2, 3}, All), STAT_KURTOSIS), "#N/A");  // sample kurtosis needs 4
}

TEST_F(Stats, TheExclusionRangeMakesNumbersMissing)
{
    Fill({1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Over the values 1 to 9, type 0 excludes nothing, type 1 keeps 2 to 5 (sum 14), and type 2
    // keeps what lies outside them: 1, 6, 7, 8, 9 (sum 31). Type 3 reads the pair as a centre and
    // a distance: 5 and 1 drop 4 to 6, leaving 45 - 15 = 30.
    const struct {
        double low, high;
        int type;
        double count, sum;
    } cases[] = {
        {0, 0, 0, 9, 45},
        {2, 5, 1, 4, 14},
        {2, 5, 2, 5, 31},
        {5, 1, 3, 6, 30},  // all but 4, 5 and 6
    };
    for (const auto& c : cases) {
        CalcStats stats(w, 0, 0, 8);
        wks2::ExclusionRange range;
        range.Init(c.low, c.high, c.type);
        stats.SetExclusion(range);
        hook = CountingHook();
        stats.SetProgressHook(&hook);
        ASSERT_TRUE(stats.Compute(All));
        EXPECT_EQ(stats.Entry(STAT_COUNT).value, c.count) << c.type;
        // Excluded numbers are counted as missing, so count and missing still add up to the nine
        // rows.
        EXPECT_EQ(stats.Entry(STAT_MISSING).value, 9 - c.count);
        EXPECT_EQ(stats.Entry(STAT_SUM).value, c.sum);
        // The medians follow from the kept values: 2, 3, 4, 5 give 3.5; 1, 6, 7, 8, 9 give 7; and
        // 1, 2, 3, 7, 8, 9 give (3 + 7) / 2 = 5.
        EXPECT_EQ(stats.Entry(STAT_MEDIAN).value, c.type == 1 ? 3.5 : c.type == 2 ? 7 : 5) << c.type;
    }
}

TEST_F(Stats, ProgressUnitsAddUpAndACancelStops)
{
    std::vector<double> values;
    for (int i = 0; i < 3000; ++i) values.push_back(i % 7 == 0 ? std::nan("") : std::sin(i) * 100);
    Fill(values);
    // Different requests can take different routes, such as a median by selection or from a sort.
    // The units announced in advance must match the units done on each, or the progress display
    // would end short of its end or beyond it.
    for (std::uint32_t flags : {All, All & ~(1u << STAT_KS), 1u << STAT_MEDIAN, (1u << STAT_MEDIAN) | (1u << STAT_THIRD_QUARTILE),
                                1u << STAT_SUM, 1u << STAT_VARIANCE, 1u << STAT_KS, 0u}) {
        CalcStats stats(w, 0, 0, 2999);
        CountingHook counted;
        stats.SetProgressHook(&counted);
        ASSERT_TRUE(stats.Compute(flags));
        EXPECT_EQ(stats.UnitsDone(), stats.GetWorkUnits(flags)) << std::hex << flags;
        EXPECT_EQ(counted.last, stats.GetWorkUnits(flags)) << std::hex << flags;
    }
    // A cancel inside the sort: no order statistics.
    CalcStats stats(w, 0, 0, 2999);
    CountingHook cancelling;
    // Lets 6010 units pass, which is two units for each of the 3000 rows and ten more.
    cancelling.cancelAbove = 2 * 3000 + 10;
    stats.SetProgressHook(&cancelling);
    EXPECT_FALSE(stats.Compute(All));
    // Value 0 together with a null text shows that the entries were left untouched, not marked as
    // impossible to compute.
    for (int bit : {STAT_KS, STAT_MEDIAN, STAT_FIRST_QUARTILE, STAT_THIRD_QUARTILE}) {
        EXPECT_EQ(stats.Entry(bit).value, 0) << bit;
        EXPECT_EQ(stats.Entry(bit).text, nullptr) << bit;
    }
    // The variance was finished before the cancel and is kept.
    EXPECT_NE(stats.Entry(STAT_VARIANCE).value, 0);

    // A progress hook is a precondition of Compute; without one it throws.
    CalcStats noHook(w, 0, 0, 2);
    EXPECT_ANY_THROW(noHook.Compute(All));
}

TEST_F(Stats, ALargeColumnTakesItsOrderFromTheSort)
{
    // numbers only, enough of them (sharing their top bits) for the sort to go by parts
    std::mt19937 random(17);
    std::normal_distribution<double> normal(50.0, 2.0);
    std::vector<double> values(70000);
    for (double& x : values) x = normal(random);
    const CalcStats s = Run(values, All);
    std::vector<double> numbers = values;
    std::sort(numbers.begin(), numbers.end());
    const double n = static_cast<double>(numbers.size());
    ASSERT_EQ(s.Entry(STAT_COUNT).value, n);
    // The expected position in the sorted numbers, zero-based. With n = 70000 the median is
    // element floor(35000 - 0.5) = 34999 and the quartiles are elements 17499 and 52499, a single
    // element each time.
    const auto at = [&](int a, int b) { return numbers[static_cast<std::size_t>(std::floor(a * n / b - 0.5))]; };
    EXPECT_EQ(s.Entry(STAT_MEDIAN).value, at(1, 2));
    EXPECT_EQ(s.Entry(STAT_FIRST_QUARTILE).value, at(1, 4));
    EXPECT_EQ(s.Entry(STAT_THIRD_QUARTILE).value, at(3, 4));
    EXPECT_GE(s.Entry(STAT_KS).value, 0.0);
    EXPECT_LE(s.Entry(STAT_KS).value, 0.01);  // normal numbers
    EXPECT_EQ(hook.last, s.GetWorkUnits(All));
}

TEST_F(Stats, OverflowIsAFloatingPointError)
{
    // Each value fits a double, but their sum of 2e308 lies above the largest one, about 1.8e308.
    // Compute returns false and the error arrives as a report, not as an exception.
    Fill({1e308, 1e308});
    CalcStats stats(w, 0, 0, 1);
    stats.SetProgressHook(&hook);
    EXPECT_FALSE(stats.Compute(1u << STAT_SUM));
    EXPECT_EQ(wks_test::Errors().Last(), "Floating-point error: Overflow");
}

// numpy and scipy over random columns: "n var skew kurt ks" per column, and
// the t quantiles at the table points.
std::vector<std::vector<double>> Oracle(const std::vector<std::vector<double>>& columns, const std::vector<int>& dfs)
{
    std::ostringstream script;
    // 17 significant digits carry a double through text unchanged, so Python works on the same
    // numbers.
    script.precision(17);
    script << "import numpy as np\nfrom scipy import stats\ncols = [";
    for (const auto& c : columns) {
        script << "[";
        for (double x : c) script << x << ",";
        script << "],";
    }
    // ddof=1 and bias=False select the sample forms, matching a Compute without STAT_POPULATION.
    // The normal curve for the KS statistic takes its mean and deviation from the column itself.
    script << "]\nfor c in cols:\n  x = np.array(c)\n  m = x.mean(); s = x.std(ddof=1)\n"
              "  print(x.var(ddof=1), stats.skew(x, bias=False), stats.kurtosis(x, bias=False),"
              " stats.kstest(x, 'norm', args=(m, s)).statistic)\n"
              "for df in [";
    for (int df : dfs) script << df << ",";
    // 0.975 and 0.995 are the two-sided 5 and 1 percent points, in the order of StudentT's second
    // argument, 0 and 1.
    script << "]:\n  print(stats.t.ppf(0.975, df), stats.t.ppf(0.995, df))\n";
    const std::string path = wks_test::Write("stats_oracle.py", script.str());
    std::vector<std::vector<double>> rows;
    FILE* pipe = popen(("/usr/bin/python3 " + path).c_str(), "r");
    // The empty result fails the caller's size check, so a missing interpreter shows up as a
    // failed test.
    if (!pipe) return rows;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream is(line);
        std::vector<double> row;
        double x;
        while (is >> x) row.push_back(x);
        rows.push_back(row);
    }
    pclose(pipe);
    return rows;
}

TEST_F(Stats, RandomColumnsMatchNumpyAndScipy)
{
    std::mt19937 random(49);
    std::vector<std::vector<double>> columns;
    for (int n : {12, 40, 150, 700}) {
        std::lognormal_distribution<double> skewed(1.0, 0.5);
        std::normal_distribution<double> normal(10.0, 3.0);
        std::vector<double> c;
        // The sizes 12 and 150 are divisible by 3 and get skewed values; 40 and 700 get normal
        // ones.
        for (int i = 0; i < n; ++i) c.push_back(n % 3 == 0 ? skewed(random) : normal(random));
        columns.push_back(c);
    }
    const std::vector<int> dfs = {1, 5, 30, 40, 100, 200, 600, 1000};
    const auto oracle = Oracle(columns, dfs);
    // One line per column and then one per degree of freedom. The loops below index by that order,
    // so the count has to be right first.
    ASSERT_EQ(oracle.size(), columns.size() + dfs.size());
    for (std::size_t i = 0; i < columns.size(); ++i) {
        SCOPED_TRACE(columns[i].size());
        const CalcStats s = Run(columns[i], All);
        ASSERT_EQ(oracle[i].size(), 4u);
        EXPECT_NEAR(s.Entry(STAT_VARIANCE).value, oracle[i][0], 1e-9 * oracle[i][0]);
        // Half a unit in the third decimal, with a little added for floating-point error.
        EXPECT_NEAR(s.Entry(STAT_SKEW).value, oracle[i][1], 0.0005 + 1e-9);
        EXPECT_NEAR(s.Entry(STAT_KURTOSIS).value, oracle[i][2], 0.0005 + 1e-9);
        EXPECT_NEAR(s.Entry(STAT_KS).value, oracle[i][3], 0.002);
    }
    for (std::size_t k = 0; k < dfs.size(); ++k) {
        const auto& t = oracle[columns.size() + k];
        EXPECT_NEAR(CalcStats::StudentT(dfs[k], 0), t[0], 0.0005) << dfs[k];
        EXPECT_NEAR(CalcStats::StudentT(dfs[k], 1), t[1], 0.0005) << dfs[k];
    }
}

}  // namespace
