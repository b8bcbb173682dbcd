// Sorting worksheet rows. The index of 1,000,000 rows by one numeric key
// beside std::sort of the same keys paired with their row numbers (goal:
// within 3x), and a whole block of 1,000,000 rows by 10 columns, the rows
// exchanged in the worksheet, beside std::sort followed by applying the
// permutation to 10 plain column vectors (goal: within 5x).
#include "GuiBenchMain.h"
#include "WorksheetBenchSupport.h"
#include "worksheet/WlSort.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr int kRows = 1000000;
constexpr int kColumns = 10;

// The destructor destroys the window in its body, before the layer member's own destructor ends
// the worksheet layer the window belongs to.
struct Fixture {
    Fixture() : layer("plotix-wks-sort-bench")
    {
        std::mt19937 random(1);
        keys.resize(kRows);
        // The fixed seed gives the same keys in every run. They go from 0 to 49,999.5 in steps of
        // 0.5, which is 100,000 possible values for 1,000,000 rows, so about ten rows share a key
        // and the sorts meet many ties.
        for (double& k : keys) k = static_cast<double>(random() % 100000) * 0.5;
        layer.Start();
        window = wks2::wksCreateWindow(layer.instance);
        Fill(window);
    }
    ~Fixture() { wks2::wksDestroyWindow(window); }
    // Column 0 holds the key; the others numbers derived from the row.
    void Fill(wkslib2::HWKS w) const
    {
        for (int r = 0; r < kRows; ++r) {
            wks2::wksSetCell(w, r, 0, keys[static_cast<std::size_t>(r)]);
            // The value tells its origin: row 12, column 3 holds 123.
            for (int c = 1; c < kColumns; ++c) wks2::wksSetCell(w, r, c, r * 10.0 + c);
        }
    }
    benchsupport::WorksheetLayer layer;
    wkslib2::HWKS window = nullptr;
    std::vector<double> keys;
};

Fixture& Data()
{
    static Fixture fixture;
    return fixture;
}

void BM_StdSortKeyedRows(benchmark::State& state)
{
    Data();  // the worksheet is filled before timing starts
    for (auto _ : state) {
        std::vector<std::pair<double, std::int32_t>> rows(kRows);
        for (int r = 0; r < kRows; ++r) rows[static_cast<std::size_t>(r)] = {Data().keys[static_cast<std::size_t>(r)], r};
        // Pairs compare by key and then by row number, so equal keys keep their row order without
        // a stable sort.
        std::sort(rows.begin(), rows.end());
        benchmark::DoNotOptimize(rows.data());
    }
}

void BM_SortRowsIndex(benchmark::State& state)
{
    for (auto _ : state) {
        std::vector<std::int32_t> index(kRows);
        // Each iteration starts from the identity order, so no sort profits from the one before.
        std::iota(index.begin(), index.end(), 0);
        if (!wkslib2::SortRows(Data().window, index.data(), kRows, 0, -1, -1, 0, nullptr, {}))
            state.SkipWithError("sort failed");
        benchmark::DoNotOptimize(index.data());
    }
}

void BM_StdSortAndPermuteColumns(benchmark::State& state)
{
    // The same numbers as Fill puts in the worksheet, so both block sorts move equal data.
    std::vector<std::vector<double>> columns(kColumns, std::vector<double>(kRows));
    for (int r = 0; r < kRows; ++r) {
        columns[0][static_cast<std::size_t>(r)] = Data().keys[static_cast<std::size_t>(r)];
        for (int c = 1; c < kColumns; ++c) columns[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)] = r * 10.0 + c;
    }
    for (auto _ : state) {
        std::vector<std::pair<double, std::int32_t>> rows(kRows);
        for (int r = 0; r < kRows; ++r) rows[static_cast<std::size_t>(r)] = {columns[0][static_cast<std::size_t>(r)], r};
        std::sort(rows.begin(), rows.end());
        // The rows are gathered into new vectors and the source columns stay unsorted, so the next
        // iteration needs no refill. If rows[0].second is 731, then sorted[2][0] takes
        // columns[2][731], which is 7312.
        std::vector<std::vector<double>> sorted(kColumns, std::vector<double>(kRows));
        for (int c = 0; c < kColumns; ++c)
            for (int r = 0; r < kRows; ++r)
                sorted[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)] =
                    columns[static_cast<std::size_t>(c)][static_cast<std::size_t>(rows[static_cast<std::size_t>(r)].second)];
        benchmark::DoNotOptimize(sorted.data());
    }
}

void BM_SortBlock(benchmark::State& state)
{
    for (auto _ : state) {
        // The block is sorted in place, so it is emptied and filled again for each iteration,
        // outside the timing; otherwise later iterations would sort rows already in order.
        state.PauseTiming();
        wks2::wksDeleteContents(Data().window);
        Data().Fill(Data().window);
        state.ResumeTiming();
        if (!wkslib2::SortBlock(Data().window, 0, 0, kRows - 1, kColumns - 1, 0, -1, -1, 0))
            state.SkipWithError("sort failed");
    }
}

BENCHMARK(BM_StdSortKeyedRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortRowsIndex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdSortAndPermuteColumns)->Unit(benchmark::kMillisecond);
// Registered last because it leaves the shared window sorted, while BM_SortRowsIndex reads the
// same window and should meet the random order. The fixed count holds the untimed refills of
// 10,000,000 cells to three.
BENCHMARK(BM_SortBlock)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunWithApplication<QApplication>(argc, argv);
}
