// Gridding's two bulk paths beside their plain counterparts:
// - importing a 4096 x 4096 float32 grid beside GDALRasterIO of the same
//   file into a double buffer (goal: within 1.5 times);
// - collecting and writing 1,000,000 points as a data file beside
//   std::to_chars of the same numbers into one buffer written once (goal:
//   within 2 times).
#include "grid/GridData.h"
#include "io/GridImport.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <gdal_priv.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

#include <unistd.h>

namespace {

// Times two pairs of jobs, each against a plain counterpart fed the same input. The grid pair
// shares one GeoTIFF that GridFile() makes on its first call, and the point pair shares the
// numbers of Points() and the path of DataPath(). Inputs are made before the timed loops, so the
// loops hold only the work compared. The grid file must outlive both grid benchmarks, so main
// removes it after the run, while the point benchmarks remove their own output.
constexpr int kSide = 4096;
constexpr std::size_t kPoints = 1000000;

// The static is filled once per process, so later calls cost nothing. The process id in the name
// keeps two runs at the same time from writing to one file.
const std::string& GridFile()
{
    static const std::string path = [] {
        GDALAllRegister();
        const std::string p = std::filesystem::temp_directory_path() / ("plotix-gridbench-" + std::to_string(::getpid()) + ".tif");
        GDALDataset* ds = GetGDALDriverManager()->GetDriverByName("GTiff")->Create(p.c_str(), kSide, kSide, 1, GDT_Float32, nullptr);
        double gt[6] = {500000, 10, 0, 4100000, 0, -10};
        ds->SetGeoTransform(gt);
        ds->GetRasterBand(1)->SetNoDataValue(-9999);
        std::vector<float> row(kSide);
        for (int r = 0; r < kSide; ++r) {
            // Values run from 0 to 2047.5 + 4095 = 6142.5, all exact in a float and none equal to
            // the no-data value, so every node counts as data.
            for (int c = 0; c < kSide; ++c) row[c] = static_cast<float>(r * 0.5 + c);
            if (ds->GetRasterBand(1)->RasterIO(GF_Write, 0, r, kSide, 1, row.data(), kSide, 1, GDT_Float32, 0, 0) !=
                CE_None)
                std::abort();  // no grid to time
        }
        // Closing flushes the blocks GDAL still holds in memory; the file is complete only after
        // this, so it must come before the path is handed out.
        GDALClose(ds);
        return p;
    }();
    return path;
}

void BM_ImportGrid(benchmark::State& state)
{
    const CString path = CString::FromUtf8(GridFile());
    for (auto _ : state) {
        plotix::CGrid grid;
        if (!ImportGrid(grid, path, IMPORT_GRID_WHOLE, 0, false)) state.SkipWithError("import failed");
        benchmark::DoNotOptimize(grid.GetGrid().Nodes());
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_ImportGrid)->Unit(benchmark::kMillisecond);

void BM_GdalRasterIO(benchmark::State& state)
{
    const std::string& path = GridFile();
    for (auto _ : state) {
        // Open, allocation and close stay inside the timing, because the import also starts from a
        // path and ends with a filled grid.
        GDALDataset* ds = static_cast<GDALDataset*>(GDALOpen(path.c_str(), GA_ReadOnly));
        std::vector<double> nodes(static_cast<std::size_t>(kSide) * kSide);
        if (ds->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, kSide, kSide, nodes.data(), kSide, kSide, GDT_Float64, 0, 0) !=
            CE_None)
            state.SkipWithError("RasterIO failed");
        benchmark::DoNotOptimize(nodes.data());
        GDALClose(ds);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_GdalRasterIO)->Unit(benchmark::kMillisecond);

std::vector<grd::CDatum> Points()
{
    // The fixed seed gives both point benchmarks the same million points, so they format the same
    // digits.
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<grd::CDatum> pts(kPoints);
    for (auto& p : pts) p = {500000 + 100000 * u(rng), 4000000 + 100000 * u(rng), 1000 * u(rng)};
    return pts;
}

std::string DataPath() { return std::filesystem::temp_directory_path() / ("plotix-gridbench-" + std::to_string(::getpid()) + ".dat"); }

void BM_CollectAndWrite(benchmark::State& state)
{
    const auto pts = Points();
    const std::string path = DataPath();
    for (auto _ : state) {
        // A fresh container for each pass, so that points do not pile up from one iteration to the
        // next.
        grd::CData data;
        // What the objects hand over, through the interface they call.
        plotix::CGridDataCollector collector(data);
        IXYZData& in = collector;
        for (const auto& p : pts) in.AppendDatum(p.x, p.y, p.z);
        std::string error;
        if (!plotix::WriteGridDataFile(data, path, error)) state.SkipWithError(error.c_str());
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_CollectAndWrite)->Unit(benchmark::kMillisecond);

void BM_ToCharsOneWrite(benchmark::State& state)
{
    const auto pts = Points();
    const std::string path = DataPath();
    for (auto _ : state) {
        std::string buf;
        char num[32];
        for (const auto& p : pts)
            for (double v : {p.x, p.y, p.z}) {
                // The shortest form of a double needs at most 24 characters, so 32 suffice; the
                // returned pointer marks the end of the digits, as no terminator is written.
                buf.append(num, std::to_chars(num, num + sizeof num, v).ptr);
                buf += ',';
            }
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(buf.data(), 1, buf.size(), f);
        std::fclose(f);
    }
    std::remove(path.c_str());
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ToCharsOneWrite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // The exchange library finds its filter list beside the program.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::remove(GridFile().c_str());
    return 0;
}
