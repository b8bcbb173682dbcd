// The worksheet's tools in one run:
// - importing 100,000 records by 10 fields from SQLite into a worksheet
//   window, beside a plain QSqlQuery loop that reads every value of the same
//   query. Goal: the import within 2x of the plain loop;
// - the statistics of one column of 1,000,000 rows (mean, variance, skew,
//   kurtosis, median, quartiles, K-S) through the statistics engine, beside
//   a plain loop of sums and squares plus std::nth_element for the median
//   and quartiles. Goal: within 3x.
#include "GuiBenchMain.h"
#include "WorksheetBenchSupport.h"

#include "worksheet/CalcStats.h"
#include "worksheet/WksLib.h"
#include "worksheet/WlAdo.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kRows = 100000;
constexpr int kFields = 10;

struct Fixture : benchsupport::WorksheetLayer {
    Fixture() : WorksheetLayer("plotix-db-bench")
    {
        path = (folder / "records.db").string();
        {
            // The inner scope ends the query and the database handle before removeDatabase, which
            // Qt requires: a connection still in use would be removed under them.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fill");
            db.setDatabaseName(QString::fromStdString(path));
            db.open();
            QSqlQuery q(db);
            QString create = "CREATE TABLE t(";
            // Builds "f0 REAL,f1 REAL,f2 TEXT" and so on; the types follow the same f % 3 rule as
            // the values bound below.
            for (int f = 0; f < kFields; ++f) create += QString("%1f%2 %3").arg(f ? "," : "").arg(f).arg(f % 3 == 2 ? "TEXT" : "REAL");
            q.exec(create + ")");
            // One transaction holds all the inserts. Without it SQLite would commit each of the
            // 100,000 rows on its own, which is far slower.
            db.transaction();
            // Ten placeholders for kFields columns; a change of kFields must change this text too.
            q.prepare("INSERT INTO t VALUES(?,?,?,?,?,?,?,?,?,?)");
            for (int r = 0; r < kRows; ++r) {
                for (int f = 0; f < kFields; ++f)
                    q.bindValue(f, f % 3 == 2 ? QVariant(QString("pt%1").arg(r % 997)) : QVariant(r * 0.25 + f * 1000.125));
                q.exec();
            }
            db.commit();
            db.close();
        }
        QSqlDatabase::removeDatabase("fill");
        Start();
    }
    std::string path;
};

Fixture& Data()
{
    static Fixture fixture;
    return fixture;
}

// Each iteration counts as 1,000,000 cells, and kIsRate turns the total into cells a second.
void SetCells(benchmark::State& state)
{
    state.counters["cells"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRows * kFields, benchmark::Counter::kIsRate);
}

void BM_PlainQueryLoop(benchmark::State& state)
{
    for (auto _ : state) {
        {
            // The connection is made, opened and removed in every iteration, so its cost is part
            // of the measured time.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "plain");
            db.setDatabaseName(QString::fromStdString(Data().path));
            db.open();
            QSqlQuery q(db);
            q.exec("SELECT * FROM t");
            std::size_t total = 0;
            // Asking for each value as a QVariant makes the driver deliver it; the count of
            // non-null values only keeps the reads in use.
            while (q.next())
                for (int f = 0; f < kFields; ++f) total += q.value(f).isNull() ? 0 : 1;
            benchmark::DoNotOptimize(total);
        }
        QSqlDatabase::removeDatabase("plain");
    }
    SetCells(state);
}

void BM_DatabaseImport(benchmark::State& state)
{
    const shr::GString connection = shr::GString(("Driver=QSQLITE;Database=" + Data().path).c_str());
    for (auto _ : state) {
        // the window's making and freeing are not the import's
        state.PauseTiming();
        // A new window for each iteration, so every import writes into an empty sheet.
        wkslib2::HWKS window = wks2::wksCreateWindow(Data().instance);
        state.ResumeTiming();
        if (!wkslib2::wlImportDatabaseQuery(window, 0, 0, false, connection, u"SELECT * FROM t")) state.SkipWithError("import failed");
        benchmark::DoNotOptimize(wks2::wksGetCellType(window, kRows, kFields - 1));
        state.PauseTiming();
        wks2::wksDestroyWindow(window);
        state.ResumeTiming();
    }
    SetCells(state);
}

// ---- statistics ----

constexpr int kStatRows = 1000000;

// Holds one set of numbers twice, as a vector for the plain loop and as column 0 of a window for
// the engine. Data() is called for the instance, so the layer is started before the window is
// made.
struct StatColumn {
    StatColumn()
    {
        // A fixed seed repeats the numbers from run to run with the same standard library.
        std::mt19937_64 random(7);
        std::normal_distribution<double> normal(50.0, 12.0);
        values.resize(kStatRows);
        for (double& v : values) v = normal(random);
        window = wks2::wksCreateWindow(Data().instance);
        for (int r = 0; r < kStatRows; ++r) wks2::wksSetCell(window, r, 0, values[static_cast<std::size_t>(r)]);
    }
    std::vector<double> values;
    wkslib2::HWKS window = nullptr;
};

StatColumn& Column()
{
    static StatColumn column;
    return column;
}

void SetRows(benchmark::State& state)
{
    state.counters["rows"] = benchmark::Counter(static_cast<double>(state.iterations()) * kStatRows, benchmark::Counter::kIsRate);
}

void BM_PlainStatistics(benchmark::State& state)
{
    const std::vector<double>& values = Column().values;
    std::vector<double> work;
    for (auto _ : state) {
        double sum = 0;
        for (double v : values) sum += v;
        const double n = static_cast<double>(values.size()), mean = sum / n;
        double m2 = 0, m3 = 0, m4 = 0;
        // A second pass, because the deviations need the finished mean. The sums of powers are
        // left undivided; they stand for the work of variance, skew and kurtosis.
        for (double v : values) {
            const double d = v - mean, d2 = d * d;
            m2 += d2;
            m3 += d2 * d;
            m4 += d2 * d2;
        }
        // nth_element reorders its input, so it works on a copy and the shared column keeps its
        // order. After the first iteration the copy reuses the vector's memory.
        work = values;
        // Gives the value that would stand at index k after a full sort. Each call may start from
        // the order the last one left, since nth_element accepts any order.
        const auto at = [&](std::size_t k) {
            std::nth_element(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(k), work.end());
            return work[k];
        };
        // For 1,000,000 values the indexes are 500,000, 250,000 and 750,000. The median is the
        // upper of the two middle values, with no averaging.
        const double median = at(work.size() / 2), q1 = at(work.size() / 4), q3 = at(work.size() * 3 / 4);
        benchmark::DoNotOptimize(mean + m2 + m3 + m4 + median + q1 + q3);
    }
    SetRows(state);
}

void BM_EngineStatistics(benchmark::State& state)
{
    using namespace wkslib2;
    // One bit for each statistic, at the position of its enum value, so a single Compute call gets
    // the whole set.
    const std::uint32_t mask = (1u << STAT_MEAN) | (1u << STAT_VARIANCE) | (1u << STAT_SKEW) | (1u << STAT_KURTOSIS) |
                               (1u << STAT_MEDIAN) | (1u << STAT_FIRST_QUARTILE) | (1u << STAT_THIRD_QUARTILE) | (1u << STAT_KS);
    struct : wlProgressHook {
        bool Step(int) override { return true; }
    } hook;
    for (auto _ : state) {
        // A new object for each iteration, so no result is carried over. The last row is
        // inclusive: 999,999.
        CalcStats stats(Column().window, 0, 0, kStatRows - 1);
        stats.SetProgressHook(&hook);
        if (!stats.Compute(mask)) state.SkipWithError("statistics failed");
        benchmark::DoNotOptimize(stats.Entry(STAT_MEDIAN).value);
    }
    SetRows(state);
}

BENCHMARK(BM_PlainQueryLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DatabaseImport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainStatistics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineStatistics)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunWithApplication<QApplication>(argc, argv);
}
