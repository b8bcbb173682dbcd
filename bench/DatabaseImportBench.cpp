// Importing 100,000 records by 10 fields from SQLite into a worksheet
// window, beside a plain QSqlQuery loop that reads every value of the same
// query. Goal: the import within 2x of the plain loop.
#include "GuiBenchMain.h"
#include "WorksheetBenchSupport.h"

#include "worksheet/WksLib.h"
#include "worksheet/WlAdo.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <string>

namespace {

constexpr int kRows = 100000;
// The INSERT statement has ten placeholders written out, so a change here needs one there.
constexpr int kFields = 10;

struct Fixture : benchsupport::WorksheetLayer {
    Fixture() : WorksheetLayer("plotix-db-bench")
    {
        path = (folder / "records.db").string();
        {
            // The inner block destroys the query and the connection object before removeDatabase,
            // which requires that nothing uses the connection any more.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fill");
            db.setDatabaseName(QString::fromStdString(path));
            db.open();
            QSqlQuery q(db);
            QString create = "CREATE TABLE t(";
            // Fields 2, 5 and 8 are TEXT, the other seven REAL; the binding below picks its values
            // by the same f % 3 test.
            for (int f = 0; f < kFields; ++f) create += QString("%1f%2 %3").arg(f ? "," : "").arg(f).arg(f % 3 == 2 ? "TEXT" : "REAL");
            q.exec(create + ")");
            // One transaction for all inserts; otherwise SQLite would commit each of the 100,000
            // rows on its own.
            db.transaction();
            q.prepare("INSERT INTO t VALUES(?,?,?,?,?,?,?,?,?,?)");
            for (int r = 0; r < kRows; ++r) {
                // Row 1000 gets the text "pt3" (1000 % 997), and row 4 has 4 * 0.25 + 1000.125 =
                // 1001.125 in field 1.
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

void SetCells(benchmark::State& state)
{
    // One iteration is 100,000 * 10 = 1,000,000 cells, and kIsRate divides the total by the
    // elapsed time. Call it after the loop, when iterations() is final.
    state.counters["cells"] = benchmark::Counter(static_cast<double>(state.iterations()) * kRows * kFields, benchmark::Counter::kIsRate);
}

void BM_PlainQueryLoop(benchmark::State& state)
{
    for (auto _ : state) {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "plain");
            db.setDatabaseName(QString::fromStdString(Data().path));
            db.open();
            QSqlQuery q(db);
            q.exec("SELECT * FROM t");
            std::size_t total = 0;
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
        // A new window for each import, so no iteration writes over the cells of the one before.
        // Creating and destroying it are part of the time.
        wkslib2::HWKS window = wks2::wksCreateWindow(Data().instance);
        if (!wkslib2::wlImportDatabaseQuery(window, 0, 0, false, connection, u"SELECT * FROM t")) state.SkipWithError("import failed");
        benchmark::DoNotOptimize(wks2::wksGetCellType(window, kRows, kFields - 1));
        wks2::wksDestroyWindow(window);
    }
    SetCells(state);
}

BENCHMARK(BM_PlainQueryLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DatabaseImport)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return benchsupport::RunWithApplication<QApplication>(argc, argv);
}
