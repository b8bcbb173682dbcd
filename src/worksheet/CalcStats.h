// Column statistics: up to 27 results for one column over a range of rows,
// from one to three passes over its cells, a sort or selection of its rows
// for the order statistics (the worksheet's row sort), and tables of
// critical values. Progress goes to a hook that may cancel.
//
// Not here: the Statistics dialog, its results window and the copying of
// results into the worksheet (the Statistics command).
#pragma once

#include "worksheet/WlDialog.h"
#include "worksheet/WlUtils.h"

#include <sheetlib2/ExclusionRange.h>

#include <cstddef>
#include <cstdint>

namespace wkslib2 {

// One result: a value, or a text ("#N/A", "#DIV/0!") shown in its place.
struct StatEntry {
    double value = 0.0;
    const char16_t* text = nullptr;
    const char16_t* label = nullptr;
    const char16_t* description = nullptr;
};

// The statistics by bit of the request flags; bit 31 asks for population
// instead of sample statistics.
enum StatBit : int {
    STAT_FIRST_ROW = 0,
    STAT_LAST_ROW,
    STAT_COUNT,
    STAT_MISSING,
    STAT_SUM,
    STAT_MINIMUM,
    STAT_MAXIMUM,
    STAT_RANGE,
    STAT_MEAN,
    STAT_MEDIAN,
    STAT_FIRST_QUARTILE,
    STAT_THIRD_QUARTILE,
    STAT_STANDARD_ERROR,
    STAT_CONFIDENCE_95,
    STAT_CONFIDENCE_99,
    STAT_VARIANCE,
    STAT_AVERAGE_DEVIATION,
    STAT_STANDARD_DEVIATION,
    STAT_VARIATION,
    STAT_SKEW,
    STAT_KURTOSIS,
    STAT_KS,
    STAT_KS_CRITICAL_10,
    STAT_KS_CRITICAL_05,
    STAT_KS_CRITICAL_01,
    STAT_MIN_DIGITS,
    STAT_MAX_DIGITS,
    STAT_ENTRY_COUNT,
};
constexpr std::uint32_t STAT_POPULATION = 0x80000000u;

extern const char16_t* const kStatNotAvailable;  // "#N/A"
extern const char16_t* const kStatDivideByZero;  // "#DIV/0!"

class CalcStats {
public:
    CalcStats(HWKS window, int column, int firstRow, int lastRow);

    void SetRange(int column, int firstRow, int lastRow);
    void SetExclusion(const wks2::ExclusionRange& settings) { m_exclusion = settings; }
    // A hook is needed before Compute; returns the previous one.
    wlProgressHook* SetProgressHook(wlProgressHook* hook);
    // The progress units Compute reports for these flags.
    int GetWorkUnits(std::uint32_t flags) const;
    // False when cancelled or stopped by an error (reported).
    bool Compute(std::uint32_t flags);

    const StatEntry& Entry(int bit) const { return m_entries[bit]; }
    wlProgressHook* Hook() const { return m_hook; }
    int UnitsDone() const { return m_done; }

    // Critical values, for tests and the command's tables: the K-S value
    // for n at level 0 (.10), 1 (.05) or 2 (.01), rounded to 3 decimals;
    // Student's two-tailed t for df degrees of freedom at level 0 (95%) or 1 (99%).
    static double CriticalKS(int n, int level);
    static double StudentT(int df, int level);
    // The significant digits of a value under a format kind and its decimals.
    static int SignificantDigits(double value, int kind, int decimals);

private:
    static std::uint32_t Widen(std::uint32_t flags);
    bool Progress(int units);
    // Passes go in blocks of kRowsPerStep rows, the hook hearing of each
    // block as it ends: the end of the block from begin, of count rows.
    static std::size_t BlockEnd(std::size_t begin, std::size_t count);
    bool FirstPass();
    bool SecondPass();
    bool OrderStatistics();
    bool Percentile(int bit, int a, int b, std::int32_t* rows, bool sorted);
    bool ValueOfRow(int row, double& value) const;
    void Set(int bit, double value);
    void SetText(int bit, const char16_t* text);
    int RowCount() const { return m_lastRow - m_firstRow + 1; }

    HWKS m_window;
    int m_column;
    int m_firstRow, m_lastRow;
    wks2::ExclusionRange m_exclusion;
    wlProgressHook* m_hook = nullptr;
    int m_done = 0;
    static constexpr std::size_t kRowsPerStep = 256;
    std::uint32_t m_flags = 0;
    StatEntry m_entries[STAT_ENTRY_COUNT];
    // the numbers that count, in the order of their rows; after a sort,
    // the sorted key of each position
    LargeVector<double> m_values;
};

// Passes a sort's own count to the statistics' hook, scaled by
// numerator / denominator and added to the units done.
class StatSortProgressHook : public wlProgressHook {
public:
    StatSortProgressHook(CalcStats& stats, int numerator, int denominator)
        : m_stats(stats), m_numerator(numerator), m_denominator(denominator)
    {
    }
    bool Step(int count) override;

private:
    CalcStats& m_stats;
    int m_numerator, m_denominator;
};

}  // namespace wkslib2
