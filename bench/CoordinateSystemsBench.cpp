// The coordinate-system library's known lists built at start-up, beside
// PROJ's own listing of its database; and the Assign Coordinate System
// dialog's tree filled with the whole known list, beside the same paths
// put into a bare QTreeWidget.
#include "calib/ui/CRSSelectDlg.h"

#include <crskernel/KnownSystems.h>
#include <crskernel/ProjContext.h>

#include <QApplication>
#include <QTreeWidget>

#include <benchmark/benchmark.h>
#include <proj.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Every iteration pairs a shutdown with a start-up, so the figure covers both. The first shutdown
// undoes the start-up made in main. The loop ends on a start-up, so the benchmarks that run
// afterwards still find the library initialized.
void KnownListsAtInitialize(benchmark::State& state)
{
    for (auto _ : state) {
        gcs::GCSShutdown();
        gcs::GCSInitialize(nullptr, true);
        benchmark::DoNotOptimize(gcs::GCSKnownSystemsList::Instance().Count());
    }
}
BENCHMARK(KnownListsAtInitialize)->Unit(benchmark::kMillisecond);

void ProjCrsInfoList(benchmark::State& state)
{
    PJ_CONTEXT* ctx = gcs::ProjContext();
    // The parameters are made once and freed after the loop, so only the query and the freeing of
    // its result are timed.
    PROJ_CRS_LIST_PARAMETERS* params = proj_get_crs_list_parameters_create();
    const PJ_TYPE types[] = {PJ_TYPE_GEOGRAPHIC_2D_CRS, PJ_TYPE_PROJECTED_CRS};
    // PROJ keeps only this pointer, so the array has to outlive every query in the loop, and
    // typesCount has to match its length.
    params->types = types;
    params->typesCount = 2;
    for (auto _ : state) {
        int count = 0;
        PROJ_CRS_INFO** list = proj_get_crs_info_list_from_database(ctx, "EPSG", params, &count);
        benchmark::DoNotOptimize(count);
        // The caller owns the returned list; freeing it here keeps the iterations from piling up
        // memory.
        proj_crs_info_list_destroy(list);
    }
    proj_get_crs_list_parameters_destroy(params);
}
BENCHMARK(ProjCrsInfoList)->Unit(benchmark::kMillisecond);

std::vector<CString> KnownNames()
{
    const gcs::GCSKnownSystemsList& known = gcs::GCSKnownSystemsList::Instance();
    std::vector<CString> names;
    // Last() is itself a valid index, hence the <=. If Last() is below First(), the result is an
    // empty vector.
    for (int i = known.First(); i <= known.Last(); ++i) names.push_back(known.EnumName(i));
    return names;
}

void AssignDialogTree(benchmark::State& state)
{
    CCalibrationObject calib;
    // The dialog holds on to work done once, outside the timing: it is created before the loop and
    // destroyed after it, so only FillPredefined is measured.
    CCRSSelectDlg dlg(&calib, nullptr);
    dlg.Create(nullptr);
    for (auto _ : state) dlg.FillPredefined();
    state.counters["systems"] = static_cast<double>(gcs::GCSKnownSystemsList::Instance().Count());
    dlg.DestroyWindow();
}
BENCHMARK(AssignDialogTree)->Unit(benchmark::kMillisecond);

void BareTreeWidget(benchmark::State& state)
{
    std::vector<QStringList> paths;
    // Splitting is done before the loop and is not timed. A name such as "A|B|C" becomes the path
    // A, B, C.
    for (const CString& name : KnownNames())
        paths.push_back(QString::fromUtf16(name.GetString(), name.GetLength()).split('|', Qt::SkipEmptyParts));
    QTreeWidget tree;
    tree.show();
    for (auto _ : state) {
        // Clearing deletes the items of the previous iteration, which the tree owns through their
        // parents, so that cost is timed too.
        tree.clear();
        tree.setUpdatesEnabled(false);
        auto* root = new QTreeWidgetItem(&tree, QStringList{"Predefined"});
        for (const QStringList& path : paths) {
            QTreeWidgetItem* node = root;
            // Stops before the last part: for A, B, C it finds or makes A and then B, and C is
            // added below as the leaf.
            for (int p = 0; p + 1 < path.size(); ++p) {
                QTreeWidgetItem* found = nullptr;
                for (int c = 0; c < node->childCount() && !found; ++c)
                    if (node->child(c)->text(0) == path[p]) found = node->child(c);
                node = found ? found : new QTreeWidgetItem(node, QStringList{path[p]});
            }
            new QTreeWidgetItem(node, QStringList{path.back()});
        }
        root->sortChildren(0, Qt::AscendingOrder);
        tree.setUpdatesEnabled(true);
    }
}
BENCHMARK(BareTreeWidget)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Must precede QApplication, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The lists of ellipsoids, units and meridians are read from PROJ's
    // database once per process: the first start-up is timed on its own.
    const auto start = std::chrono::steady_clock::now();
    gcs::GCSInitialize(nullptr, true);
    const std::chrono::duration<double, std::milli> first = std::chrono::steady_clock::now() - start;
    std::fprintf(stderr, "First GCSInitialize (known lists with PROJ's database): %.1f ms\n", first.count());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
