// Column statistics: the passes over the cells, the order statistics, the
// critical-value tables and the progress units.
#include "worksheet/CalcStats.h"

#include "worksheet/WlReport.h"
#include "worksheet/WlSort.h"

#include <mfcwnd/OwnerDraw.h>

#include <algorithm>
#include <cfenv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace wkslib2 {

const char16_t* const kStatNotAvailable = u"#N/A";
const char16_t* const kStatDivideByZero = u"#DIV/0!";

namespace {

constexpr const char16_t* kCalcStatsSource = u"_CalcStats";

// The rows are indexed by StatBit, so they must stay in the order of that enum: the short label
// first, then the longer description.
const char16_t* const kLabels[STAT_ENTRY_COUNT][2] = {
    {u"First input row", u"First input row"},
    {u"Last input row", u"Last input row"},
    {u"Number of values", u"Number of values"},
    {u"Number of missing values", u"Number of missing values"},
    {u"Sum", u"Sum"},
    {u"Minimum", u"Minimum"},
    {u"Maximum", u"Maximum"},
    {u"Range", u"Range"},
    {u"Mean", u"Mean"},
    {u"Median", u"Median"},
    {u"First quartile", u"First quartile (25th percentile)"},
    {u"Third quartile", u"Third quartile (75th percentile)"},
    {u"Standard error", u"Standard error of the mean"},
    {u"95% confidence interval", u"95% confidence interval for the mean"},
    {u"99% confidence interval", u"99% confidence interval for the mean"},
    {u"Variance", u"Variance"},
    {u"Average deviation", u"Average deviation"},
    {u"Standard deviation", u"Standard deviation"},
    {u"Coefficient of variation", u"Coefficient of variation"},
    {u"Skew", u"Coefficient of skewness"},
    {u"Kurtosis", u"Coefficient of kurtosis"},
    {u"Kolmogorov-Smirnov stat", u"Kolmogorov-Smirnov goodness of fit for normal distribution"},
    {u"Critical K-S stat, alpha=.10", u"Critical value of K-S statistic at 90% significance level"},
    {u"Critical K-S stat, alpha=.05", u"Critical value of K-S statistic at 95% significance level"},
    {u"Critical K-S stat, alpha=.01", u"Critical value of K-S statistic at 99% significance level"},
    {u"Minimum number of significant digits", u"Minimum number of significant digits"},
    {u"Maximum number of significant digits", u"Maximum number of significant digits"},
};

constexpr std::uint32_t Bit(int b) { return 1u << b; }
constexpr std::uint32_t Bits(int first, int last)
{
    std::uint32_t m = 0;
    for (int b = first; b <= last; ++b) m |= Bit(b);
    return m;
}
// Which pass yields which bits. The ranges are literal StatBit positions, so moving an enumerator
// means changing them too: 2 to 8 are count to mean, 22 to 26 the critical K-S values and digit
// counts, 12 to 20 standard error to kurtosis, 9 to 11 the percentiles. Bits 0 and 1 belong to no
// pass because Compute fills them in itself.
constexpr std::uint32_t kFirstPass = Bits(2, 8) | Bits(22, 26);
constexpr std::uint32_t kSecondPass = Bits(12, 20);
constexpr std::uint32_t kOrder = Bits(9, 11) | Bit(STAT_KS);

// Halves go up, not away from zero: with 0 decimals 2.5 gives 3 and -2.5 gives -2.
double Round(double x, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::floor(x * scale + 0.5) / scale;
}

// The tolerance is relative to x itself, so among finite numbers this holds for zero alone; 1e-300
// does not count as zero.
bool IsZero(double x) { return std::fabs(x) / 1e15 >= std::fabs(x - 0.0); }

// Φ, Abramowitz and Stegun 26.2.18.
double NormalDistribution(double x)
{
    if (x == 0.0) return 0.5;
    const double a = std::fabs(x);
    const double p = 1.0 + 0.196854 * a + 0.115194 * a * a + 0.000344 * a * a * a + 0.019527 * a * a * a * a;
    const double p2 = p * p;
    const double tail = 0.5 / (p2 * p2);
    // The polynomial is fitted to |x| and gives the area beyond it; symmetry supplies the other
    // side.
    return x > 0.0 ? 1.0 - tail : tail;
}

// A segmented table of values in thousandths (exact in decimal).
struct Segment {
    // The values are evenly spaced from first to last, both ends included: 22 to 40 with 10 values
    // means a step of 2. count must match the length of the array.
    int first, last, count;
    const int* values;
};

// Interpolates linearly within a segment and across the gaps between segments. Past the last
// segment it sets above and returns 0, which is no table value: the caller must then use its own
// formula. n must not be less than the first segment's start, since the gap branch reads the
// segment before; both callers reject n < 1 and their tables start at 1.
double TableValue(const Segment* segments, int count, int n, bool& above)
{
    above = false;
    for (int s = 0; s < count; ++s) {
        const Segment& seg = segments[s];
        if (n < seg.first) {  // in the gap before this segment
            const Segment& prev = segments[s - 1];
            const double a = prev.values[prev.count - 1], b = seg.values[0];
            // For n = 21 in the first K-S table: 265 + (253 - 265) * 1 / 2 = 259.
            return a + (b - a) * (n - prev.last) / double(seg.first - prev.last);
        }
        if (n <= seg.last) {
            const double step = double(seg.last - seg.first) / (seg.count - 1);
            // The last point is returned directly, because the interpolation below would read one
            // value past the array.
            if (n == seg.last) return seg.values[seg.count - 1];
            // For n = 23 in the segment 22 to 40 the position is 0.5, giving 253 + (242 - 253) *
            // 0.5 = 247.5.
            const double position = (n - seg.first) / step;
            const int i = static_cast<int>(std::floor(position));
            return seg.values[i] + (seg.values[i + 1] - seg.values[i]) * (position - i);
        }
    }
    above = true;
    return 0.0;
}

const int kKS10a[] = {950, 776, 636, 565, 509, 468, 436, 410, 387, 369, 352, 338, 325, 314, 304, 295, 286, 279, 271, 265};
const int kKS10b[] = {253, 242, 233, 225, 218, 211, 205, 199, 194, 189};
const int kKS10c[] = {179, 170, 162, 155, 149};
const int kKS10d[] = {144, 135, 127, 121, 115};
const int kKS05a[] = {975, 842, 708, 624, 563, 519, 483, 454, 430, 409, 391, 375, 361, 349, 338, 327, 318, 309, 301, 294};
const int kKS05b[] = {281, 269, 259, 250, 242, 234, 227, 221, 215, 210};
const int kKS05c[] = {198, 188, 180, 172, 166};
const int kKS05d[] = {160, 150, 141, 134, 128};
const int kKS01a[] = {995, 929, 829, 734, 669, 617, 576, 542, 513, 489, 468, 449, 432, 418, 404, 392, 381, 371, 361, 352};
const int kKS01b[] = {337, 323, 311, 300, 290, 281, 273, 265, 258, 252};
const int kKS01c[] = {238, 226, 216, 207, 199};
const int kKS01d[] = {192, 179, 169, 161, 153};
// The first index is the level, in the same order as the bits from STAT_KS_CRITICAL_10 on;
// FirstPass adds the level to that bit.
const Segment kKS[3][4] = {
    {{1, 20, 20, kKS10a}, {22, 40, 10, kKS10b}, {45, 65, 5, kKS10c}, {70, 110, 5, kKS10d}},
    {{1, 20, 20, kKS05a}, {22, 40, 10, kKS05b}, {45, 65, 5, kKS05c}, {70, 110, 5, kKS05d}},
    {{1, 20, 20, kKS01a}, {22, 40, 10, kKS01b}, {45, 65, 5, kKS01c}, {70, 110, 5, kKS01d}},
};
const double kKSFormula[3] = {1.2239, 1.3581, 1.6276};

const int kT95a[] = {12706, 4303, 3182, 2776, 2571, 2447, 2365, 2306, 2262, 2228, 2201, 2179, 2160, 2145, 2131,
                     2120,  2110, 2101, 2093, 2086, 2080, 2074, 2069, 2064, 2060, 2056, 2052, 2048, 2045, 2042};
const int kT95b[] = {2030, 2021, 2014, 2009, 2004};
const int kT95c[] = {2000, 1994, 1990, 1987, 1984};
const int kT95d[] = {1972, 1964, 1962};
const int kT99a[] = {63657, 9925, 5841, 4604, 4032, 3707, 3499, 3355, 3250, 3169, 3106, 3055, 3012, 2977, 2947,
                     2921,  2898, 2878, 2861, 2845, 2831, 2819, 2807, 2797, 2787, 2779, 2771, 2763, 2756, 2750};
const int kT99b[] = {2738, 2728, 2719, 2712, 2704};
const int kT99c[] = {2690, 2678, 2668, 2660, 2653};
const int kT99d[] = {2648, 2639, 2632, 2626, 2621};
const int kT99e[] = {2601, 2588, 2584, 2582, 2581};
// StudentT takes the last value of the final segment by a literal index, kT95d[2] and kT99e[4], so
// a change in the length of those arrays must be carried over there.
const Segment kT95[] = {{1, 30, 30, kT95a}, {35, 55, 5, kT95b}, {60, 100, 5, kT95c}, {200, 1000, 3, kT95d}};
const Segment kT99[] = {{1, 30, 30, kT99a}, {32, 40, 5, kT99b}, {45, 65, 5, kT99c}, {70, 110, 5, kT99d},
                        {200, 1000, 5, kT99e}};

// _ecvt with 15 digits: the digits and the decimal-point position.
bool Ecvt15(double value, char digits[16], int& point)
{
    char text[40];
    // One digit before the point and 14 after it make the 15 digits, already rounded by the
    // library.
    const int length = std::snprintf(text, sizeof text, "%.14e", std::fabs(value));
    // Infinities and NaN have no digits to read; on false neither digits nor point has been set.
    if (length <= 0 || length >= static_cast<int>(sizeof text) || !std::isfinite(value)) return false;
    int d = 0;
    const char* p = text;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9' && d < 15) digits[d++] = *p;
    digits[d] = 0;
    if (*p != 'e') return false;
    // The exponent counts from after the first digit, the point from before it: 123.45 is
    // 1.2345e+02, point 3, and 0.005 is 5e-03, point -2.
    point = value == 0.0 ? 0 : std::atoi(p + 1) + 1;
    return true;
}

}  // namespace

// Scales the sort's count without touching m_done, so the caller still has to book the whole share
// through Progress once the sort is over. With 3 / 2 and 200 units done, a count of 100 reports
// 150 + 200 = 350.
bool StatSortProgressHook::Step(int count)
{
    if (!m_stats.Hook()) ThrowInternal(kCalcStatsSource, __LINE__);
    return m_stats.Hook()->Step(MulDiv(count, m_numerator, m_denominator) + m_stats.UnitsDone());
}

CalcStats::CalcStats(HWKS window, int column, int firstRow, int lastRow)
    : m_window(window), m_column(column), m_firstRow(firstRow), m_lastRow(lastRow)
{
    // Labels are in place from the start, so Entry can be asked for them before a Compute.
    for (int b = 0; b < STAT_ENTRY_COUNT; ++b) m_entries[b] = StatEntry{0.0, nullptr, kLabels[b][0], kLabels[b][1]};
}

// Rows are zero-based and both ends belong to the range. Results of an earlier range remain in the
// entries until the next Compute.
void CalcStats::SetRange(int column, int firstRow, int lastRow)
{
    m_column = column;
    m_firstRow = firstRow;
    m_lastRow = lastRow;
}

// The hook stays the caller's: it is kept as a plain pointer and not deleted here, so it must
// outlive the Compute that uses it. Returning the previous one lets the caller put it back.
wlProgressHook* CalcStats::SetProgressHook(wlProgressHook* hook)
{
    wlProgressHook* previous = m_hook;
    m_hook = hook;
    return previous;
}

// Adds the statistics that the requested ones are computed from. The K-S line must come first: it
// sets the standard deviation bit, which makes the last line add the count. A request for K-S
// alone thus ends up with K-S, mean, standard deviation and count, and runs all the passes.
std::uint32_t CalcStats::Widen(std::uint32_t flags)
{
    if (flags & Bit(STAT_KS)) flags |= Bit(STAT_MEAN) | Bit(STAT_STANDARD_DEVIATION);
    if (flags & Bits(9, 11)) flags |= Bit(STAT_COUNT);
    if (flags & kSecondPass) flags |= Bit(STAT_COUNT) | Bit(STAT_MEAN);
    return flags;
}

// Must agree with the Progress calls of the passes, or the bar ends short or overruns. For 1000
// rows the median alone costs 1000 for the first pass and 1500 for the selection, 2500 in all.
int CalcStats::GetWorkUnits(std::uint32_t flags) const
{
    flags = Widen(flags);
    const int rows = RowCount();
    int total = 0;
    if (flags & kFirstPass) total += rows;
    if (flags & kSecondPass) total += rows;
    if (flags & Bit(STAT_KS)) {
        // The K-S sort's share, with the same factor as in OrderStatistics, plus one scan of the
        // rows. Percentiles then read the sorted numbers and cost nothing more.
        total += MulDiv(rows, rows / 5000 + 3, 2) + rows;
    } else {
        for (int b = STAT_MEDIAN; b <= STAT_THIRD_QUARTILE; ++b)
            if (flags & Bit(b)) total += MulDiv(rows, 3, 2);
    }
    return total;
}

// Books the units, then reports the running total. False means the hook has cancelled, and every
// pass hands that straight back to its caller.
bool CalcStats::Progress(int units)
{
    if (!m_hook) ThrowInternal(kCalcStatsSource, __LINE__);
    m_done += units;
    return m_hook->Step(m_done);
}

std::size_t CalcStats::BlockEnd(std::size_t begin, std::size_t count)
{
    // Comparing the remainder avoids overflow in begin + kRowsPerStep, but needs begin <= count
    // since the type is unsigned. 600 rows end at 256, 512 and 600.
    return count - begin > kRowsPerStep ? begin + kRowsPerStep : count;
}

// Set and SetText keep an entry either a value or a text: each clears the other part, so a
// non-null text means the value is not to be used.
void CalcStats::Set(int bit, double value)
{
    m_entries[bit].value = value;
    m_entries[bit].text = nullptr;
}

void CalcStats::SetText(int bit, const char16_t* text)
{
    m_entries[bit].value = 0.0;
    m_entries[bit].text = text;
}

// Decides which cells count: numeric and not excluded. The sort and the selection get the same
// exclusion, so their ranks run over the same n numbers. On false, value may still have been
// written.
bool CalcStats::ValueOfRow(int row, double& value) const
{
    return wks2::wksGetCell(m_window, row, m_column, &value, sizeof value) == wks2::WKS_CELL_NUMBER &&
           !m_exclusion.Exclude(value);
}

int CalcStats::SignificantDigits(double value, int kind, int decimals)
{
    if (kind < 0 || kind > 5) ThrowInternal(kCalcStatsSource, __LINE__);
    char digits[16];
    int point = 0;
    int result;
    if (kind == 2) {
        // One digit before the point plus the decimals, whatever the value.
        result = decimals + 1;
    } else if (kind == 0 || kind == 4) {
        if (!Ecvt15(value, digits, point)) return decimals < 15 ? decimals : 15;
        int n = static_cast<int>(std::strlen(digits));
        while (n > 0 && digits[n - 1] == '0') --n;
        // Trailing zeros do not count: 120.5 has 4 digits. Zero loses all of its digits and gives
        // 0.
        result = n;
    } else {
        if (!Ecvt15(value, digits, point)) return decimals < 15 ? decimals : 15;
        // Digits before the point plus decimals: 123.456 with 2 decimals has 3 + 2 = 5, and
        // 0.00123 with 4 has -2 + 4 = 2. When the decimals stop short of the first nonzero digit
        // the count is 0 rather than negative.
        result = point < 0 && decimals < -point ? 0 : point + decimals;
    }
    // A double is taken to 15 decimal digits here, so no count goes beyond that.
    return result < 15 ? result : 15;
}

double CalcStats::CriticalKS(int n, int level)
{
    if (n < 1) ThrowInternal(kCalcStatsSource, __LINE__);
    if (level < 0 || level > 2) ThrowInternal(kCalcStatsSource, __LINE__);
    bool above = false;
    const double thousandths = TableValue(kKS[level], 4, n, above);
    // Beyond n = 110 the table gives way to a formula: for n = 400 at level 1, 1.3581 / 20 -
    // 0.16693 / 400 = 0.0675, rounded to 0.067.
    if (above) return Round(kKSFormula[level] / std::sqrt(double(n)) - 0.16693 / n, 3);
    // Interpolated values can fall between thousandths: 247.5 for n = 23 at level 0 becomes 0.248.
    return std::floor(thousandths + 0.5) / 1000.0;
}

double CalcStats::StudentT(int df, int level)
{
    if (df < 1) ThrowInternal(kCalcStatsSource, __LINE__);
    if (level < 0 || level > 1) ThrowInternal(kCalcStatsSource, __LINE__);
    bool above = false;
    const double thousandths = level == 0 ? TableValue(kT95, 4, df, above) : TableValue(kT99, 5, df, above);
    if (above) {
        const double z = level == 0 ? 1.96 : 2.5758;
        const double last = (level == 0 ? kT95d[2] : kT99e[4]) / 1000.0;
        // Runs from the last table value at df = 1000 towards the normal value z as df grows, so
        // there is no jump where the table ends. For df = 2000 at level 0: 1.96 + 0.002 * 0.5 =
        // 1.961.
        return z + (last - z) * 1000.0 / df;
    }
    return thousandths / 1000.0;
}

bool CalcStats::Compute(std::uint32_t flags)
{
    m_flags = flags;
    // Start from blank entries so that no value or text of an earlier run survives.
    for (int b = 0; b < STAT_ENTRY_COUNT; ++b) m_entries[b] = StatEntry{0.0, nullptr, kLabels[b][0], kLabels[b][1]};
    m_done = 0;
    m_flags = Widen(flags);
    // Stored rows count from zero, the reported ones from one.
    Set(STAT_FIRST_ROW, m_firstRow + 1);
    Set(STAT_LAST_ROW, m_lastRow + 1);

    // Floating-point faults are read from the status flags after the passes.
    std::feclearexcept(FE_ALL_EXCEPT);
    bool ok = true;
    try {
        // The order is fixed: the second pass needs the count, mean and numbers of the first, K-S
        // needs the standard deviation of the second, and the K-S sort overwrites m_values, which
        // the second pass reads. A cancelled pass skips the rest.
        if (m_flags & kFirstPass) ok = FirstPass();
        if (ok && (m_flags & kSecondPass)) ok = SecondPass();
        if (ok && (m_flags & kOrder)) ok = OrderStatistics();
    } catch (const std::bad_alloc&) {
        ReportError(kCalcStatsSource, __LINE__, kOutOfMemory);
        return false;
    }
    // The status flags are sticky, so one test here covers all the passes. A raised fault makes
    // the run fail even if the passes themselves succeeded; entries already written are left as
    // they are.
    const int raised = std::fetestexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
    // Clear them so that this run's faults are not blamed on later code.
    std::feclearexcept(FE_ALL_EXCEPT);
    if (raised) {
        const char16_t* what = (raised & FE_DIVBYZERO) ? u"Divide by zero"
                             : (raised & FE_INVALID)   ? u"Invalid operation"
                                                       : u"Overflow";
        ReportError(kCalcStatsSource, __LINE__, shr::GString(u"Floating-point error: ") + what);
        return false;
    }
    return ok;
}

bool CalcStats::FirstPass()
{
    // Cell formats are read just when a digit count was asked for, since that is an extra call for
    // each number.
    const bool digits = m_flags & (Bit(STAT_MIN_DIGITS) | Bit(STAT_MAX_DIGITS));
    int n = 0, missing = 0;
    // Starting values that the first number replaces. minDigits still at INT_MAX after the loop
    // means that no digit count was made.
    int minDigits = INT_MAX, maxDigits = INT_MIN;
    double sum = 0.0, low = std::numeric_limits<double>::max(), high = -std::numeric_limits<double>::max();
    // An inverted range counts as empty instead of wrapping round to a huge unsigned size.
    const std::size_t rows = static_cast<std::size_t>(RowCount() > 0 ? RowCount() : 0);
    m_values.clear();
    m_values.reserve(rows);
    for (std::size_t begin = 0, end = 0; begin < rows; begin = end) {
        end = BlockEnd(begin, rows);
        for (std::size_t i = begin; i < end; ++i) {
            const int row = m_firstRow + static_cast<int>(i);
            double x = 0.0;
            if (ValueOfRow(row, x)) {
                m_values.push_back(x);
                ++n;
                sum += x;
                if (x < low) low = x;
                if (x > high) high = x;
                wks2::WKSFORMAT format;
                if (digits && wks2::wksGetCellFormat(m_window, row, m_column, format)) {
                    const int d = SignificantDigits(x, format.numberType, format.decimals);
                    if (d < minDigits) minDigits = d;
                    if (d > maxDigits) maxDigits = d;
                }
            } else {
                ++missing;
            }
        }
        // Progress counts rows, not numbers, so missing cells advance it as well.
        if (!Progress(static_cast<int>(end - begin))) return false;
    }
    Set(STAT_COUNT, n);
    Set(STAT_MISSING, missing);
    Set(STAT_SUM, n > 0 ? sum : 0.0);
    // Without numbers there is no extreme, mean or critical value, but count, missing and sum
    // remain valid results. This is a normal end, not a failure.
    if (n == 0) {
        for (int b : {STAT_MINIMUM, STAT_MAXIMUM, STAT_RANGE, STAT_MEAN, STAT_KS_CRITICAL_10, STAT_KS_CRITICAL_05,
                      STAT_KS_CRITICAL_01, STAT_MIN_DIGITS, STAT_MAX_DIGITS})
            SetText(b, kStatNotAvailable);
        return true;
    }
    Set(STAT_MINIMUM, low);
    Set(STAT_MAXIMUM, high);
    // no format could be read: the counts are not available
    if (minDigits == INT_MAX) {
        SetText(STAT_MIN_DIGITS, kStatNotAvailable);
        SetText(STAT_MAX_DIGITS, kStatNotAvailable);
    } else {
        Set(STAT_MIN_DIGITS, minDigits);
        Set(STAT_MAX_DIGITS, maxDigits);
    }
    Set(STAT_RANGE, high - low);
    Set(STAT_MEAN, sum / n);
    // A request for one critical value fills in all three.
    if (m_flags & Bits(STAT_KS_CRITICAL_10, STAT_KS_CRITICAL_01))
        for (int level = 0; level < 3; ++level) Set(STAT_KS_CRITICAL_10 + level, CriticalKS(n, level));
    return true;
}

bool CalcStats::SecondPass()
{
    const double n = m_entries[STAT_COUNT].value;
    const double m = m_entries[STAT_MEAN].value;
    const bool population = m_flags & STAT_POPULATION;
    // The divisor of the variance, which also serves as the degrees of freedom for the confidence
    // intervals.
    const double c = population ? n : n - 1;
    // No spread can be had from a sample of one, nor from no numbers at all. The pass still books
    // its full units, so the total matches GetWorkUnits.
    if (c < 1) {
        for (int b = STAT_STANDARD_ERROR; b <= STAT_KURTOSIS; ++b) SetText(b, kStatNotAvailable);
        return Progress(RowCount());
    }
    const bool skew = m_flags & Bit(STAT_SKEW), kurtosis = m_flags & Bit(STAT_KURTOSIS);
    bool skewAvailable = skew, kurtosisAvailable = kurtosis;
    double g = 0.0, k1 = 0.0, k2 = 0.0;
    if (skew) {
        // The sample factor (n - 2)(n - 1) / n is zero for n = 2 and would become a divisor below.
        // For n = 10 it is 8 * 9 / 10 = 7.2.
        if (!population && n <= 2) {
            SetText(STAT_SKEW, kStatNotAvailable);
            skewAvailable = false;
        } else {
            g = population ? n : (n - 2) * (n - 1) / n;
        }
    }
    if (kurtosis) {
        // The sample factor k1 contains n - 3, so at least four numbers are needed.
        if (!population && n <= 3) {
            SetText(STAT_KURTOSIS, kStatNotAvailable);
            kurtosisAvailable = false;
        } else if (population) {
            k1 = n;
            k2 = 3;
        } else {
            // For n = 10: k1 = 8 * 9 * 7 / 110 = 4.58 and k2 = 3 * 81 / 56 = 4.34. Subtracting k2
            // gives the excess over a normal distribution, the part that the plain 3 plays for a
            // population.
            k1 = (n - 2) * (n - 1) * (n - 3) / (n * (n + 1));
            k2 = 3 * (n - 1) * (n - 1) / ((n - 2) * (n - 3));
        }
    }
    double sd = 0, sabs = 0, s2 = 0, s3 = 0, s4 = 0;
    // the numbers in the order of their rows, then a unit for each missing one
    const std::size_t count = m_values.size(), rows = static_cast<std::size_t>(RowCount());
    // Higher powers are summed just when a result will use them, which also keeps large deviations
    // from overflowing for nothing.
    const bool higher = skewAvailable || kurtosisAvailable;
    for (std::size_t begin = 0, end = 0; begin < rows; begin = end) {
        end = BlockEnd(begin, rows);
        // The numbers may be fewer than the rows; blocks past the last number do nothing but
        // report progress.
        for (std::size_t i = begin; i < end && i < count; ++i) {
            const double d = m_values[i] - m;
            sd += d;
            sabs += std::fabs(d);
            s2 += d * d;
            if (higher) {
                s3 += d * d * d;
                s4 += d * d * d * d;
            }
        }
        if (!Progress(static_cast<int>(end - begin))) return false;
    }
    // In exact arithmetic sd is zero. Subtracting sd * sd / n takes out the error that a rounded
    // mean leaves in s2.
    const double v = (s2 - sd * sd / n) / c;
    const double s = std::sqrt(v);
    Set(STAT_AVERAGE_DEVIATION, sabs / n);
    Set(STAT_VARIANCE, v);
    Set(STAT_STANDARD_DEVIATION, s);
    if (skewAvailable) {
        // A constant column has no variance to divide by. Testing first also keeps the division
        // from raising the status flag that would fail the whole Compute.
        if (IsZero(v)) SetText(STAT_SKEW, kStatDivideByZero);
        else Set(STAT_SKEW, Round(s3 / (v * g * s), 3));
    }
    if (kurtosisAvailable) {
        if (IsZero(v)) SetText(STAT_KURTOSIS, kStatDivideByZero);
        else Set(STAT_KURTOSIS, Round(s4 / (v * k1 * v) - k2, 3));
    }
    // The coefficient is relative to the mean, so it has no value when the mean is zero.
    if (IsZero(m)) SetText(STAT_VARIATION, kStatDivideByZero);
    else Set(STAT_VARIATION, Round(s / m, 5));
    if (m_flags & Bits(STAT_STANDARD_ERROR, STAT_CONFIDENCE_99)) {
        const double se = s / std::sqrt(n);
        Set(STAT_STANDARD_ERROR, se);
        // The early return above ensures c >= 1, which StudentT insists on. A sample of 10 uses df
        // = 9, so the half-width is 2.262 * se.
        Set(STAT_CONFIDENCE_95, StudentT(static_cast<int>(c), 0) * se);
        Set(STAT_CONFIDENCE_99, StudentT(static_cast<int>(c), 1) * se);
    }
    return true;
}

bool CalcStats::OrderStatistics()
{
    const int rows = RowCount();
    // At least one element, even for an empty range. The list holds row numbers, which the sort or
    // selection rearranges; the worksheet's cells are merely read.
    LargeVector<std::int32_t> list(static_cast<std::size_t>(rows > 0 ? rows : 1));
    for (int i = 0; i < rows; ++i) list[static_cast<std::size_t>(i)] = m_firstRow + i;
    const SortExclusion exclude = [this](double x) { return m_exclusion.Exclude(x); };
    bool sorted = false;
    if (m_flags & Bit(STAT_KS)) {
        // The same factor as in GetWorkUnits; change both together.
        const int numerator = rows / 5000 + 3;
        StatSortProgressHook hook(*this, numerator, 2);
        // the numbers come back in the sorted order, in place of those of the passes
        m_values.resize(static_cast<std::size_t>(rows));
        if (!SortRows(m_window, list.data(), rows, m_column, -1, -1, 0, &hook, exclude, m_values.data())) return false;
        sorted = true;
        // The hook passed on the sort's interim counts without booking them, so its whole share is
        // added here.
        if (!Progress(MulDiv(rows, numerator, 2))) return false;

        const int n = static_cast<int>(m_entries[STAT_COUNT].value);
        const StatEntry& mean = m_entries[STAT_MEAN];
        const StatEntry& deviation = m_entries[STAT_STANDARD_DEVIATION];
        // K-S compares with a normal curve of this mean and deviation. If either is missing, its
        // text is passed on as the reason; a zero deviation would divide by zero.
        if (n < 1 || mean.text || deviation.text || IsZero(deviation.value)) {
            SetText(STAT_KS, n < 1 ? kStatNotAvailable
                             : mean.text ? mean.text
                             : deviation.text ? deviation.text
                                              : kStatDivideByZero);
            if (!Progress(rows)) return false;
        } else {
            // The rows without a number are booked at once, so the loop over n numbers brings the
            // scan to exactly rows units.
            if (!Progress(rows - n)) return false;
            const double m = mean.value, s = deviation.value;
            double d = 0.0, below = 0.0;  // i / n
            for (std::size_t begin = 0, end = 0, count = static_cast<std::size_t>(n); begin < count; begin = end) {
                end = BlockEnd(begin, count);
                for (std::size_t i = begin; i < end; ++i) {
                    // The loop reads the first n positions of the sorted keys, so the numbers must
                    // stand ahead of missing and excluded rows.
                    const double f = NormalDistribution((m_values[i] - m) / s);
                    const double above = double(i + 1) / n;
                    // The observed distribution jumps from below to above at each number, so the
                    // curve is compared with both ends of the step. For the first of 4 numbers
                    // with f = 0.2 the gaps are 0.2 and 0.05.
                    d = std::max(std::max(d, std::fabs(f - below)), std::fabs(f - above));
                    below = above;
                }
                if (!Progress(static_cast<int>(end - begin))) return false;
            }
            Set(STAT_KS, Round(d, 3));
        }
    }
    // Each percentile as the fraction a / b. They come after K-S so that an existing sort can be
    // reused.
    const struct {
        int bit, a, b;
    } percentiles[] = {{STAT_MEDIAN, 1, 2}, {STAT_FIRST_QUARTILE, 1, 4}, {STAT_THIRD_QUARTILE, 3, 4}};
    for (const auto& p : percentiles)
        if ((m_flags & Bit(p.bit)) && !Percentile(p.bit, p.a, p.b, list.data(), sorted)) return false;
    return true;
}

bool CalcStats::Percentile(int bit, int a, int b, std::int32_t* rows, bool sorted)
{
    const int count = RowCount();
    const int n = static_cast<int>(m_entries[STAT_COUNT].value);
    // The median needs 2 numbers and a quartile 4, which also keeps the position below from going
    // negative. The selection's units are still booked unless a sort has paid for them.
    if (n < b) {
        SetText(bit, kStatNotAvailable);
        return Progress(sorted ? 0 : MulDiv(count, 3, 2));
    }
    // A zero-based position among the sorted numbers. For n = 10 the median is at 4.5, midway
    // between positions 4 and 5, and the first quartile exactly at 2.
    const double f = double(a) * n / b - 0.5;
    const int g = static_cast<int>(std::floor(f));
    const SortExclusion exclude = [this](double x) { return m_exclusion.Exclude(x); };
    // Fetches the k-th smallest number, from the sorted keys or by a selection that leaves its row
    // at rows[k]. Just the first selection reports progress, since GetWorkUnits allows for one per
    // percentile.
    auto valueAt = [&](int k, bool report, double& value) {
        if (!sorted) {
            if (report) {
                StatSortProgressHook hook(*this, 3, 2);
                if (!SelectNthRow(m_window, rows, count, m_column, 0, k, &hook, exclude)) return false;
                if (!Progress(MulDiv(count, 3, 2))) return false;
            } else if (!SelectNthRow(m_window, rows, count, m_column, 0, k, nullptr, exclude)) {
                return false;
            }
        }
        if (sorted) value = m_values[static_cast<std::size_t>(k)];
        else if (!ValueOfRow(rows[k], value)) ThrowInternal(kCalcStatsSource, __LINE__);
        return true;
    };
    double low = 0.0;
    if (!valueAt(g, true, low)) return false;
    // From 500 numbers on, the lower neighbour is taken as it is, which spares a second selection:
    // for n = 1000 the median position 499.5 yields the number at 499. Below that the result is
    // interpolated, with next at most the last number since n >= b.
    if (n < 500 && f > g) {
        double next = 0.0;
        if (!valueAt(g + 1, false, next)) return false;
        Set(bit, low + (next - low) * (f - g));
    } else {
        Set(bit, low);
    }
    return true;
}

}  // namespace wkslib2
