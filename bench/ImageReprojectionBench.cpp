// Reprojecting a 4096 x 4096 24-bit image with bilinear resampling from
// latitude/longitude to UTM, through the program's image reprojection and
// through gdalwarp's own entry point on the same image and systems; and
// building the power-of-two reductions of that image. And an 8000 x 8000
// 24-bit GeoTIFF reprojected the same way, read into the program's bitmap
// and warped (and once more with the result written as a GeoTIFF), beside
// `gdalwarp -multi` from file to file on the same cores, with the peak
// memory and CPU time of each.
#include "ProcessMeasure.h"

#include <positionlib/TransformImage.h>

#include <gdal_priv.h>
#include <gdal_utils.h>
#include <ogr_spatialref.h>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 4096;
const shr::Box2d kBox(10.0, 45.0, 12.0, 47.0);

const vtd::GBitmapImage& Image()
{
    static const std::unique_ptr<vtd::GBitmapImage> image = [] {
        auto img = std::make_unique<vtd::GBitmapImage>(kSize, kSize, vtd::PixelFormatFromColorFormat(pxm::CF_RGB24));
        pxm::GCachedBitmap& bm = *img->GetWritableBitmap();
        for (int y = 0; y < kSize; ++y) {
            BYTE* row = bm.GetRow(y);
            for (int x = 0; x < kSize; ++x) {
                row[3 * x] = static_cast<BYTE>(x);
                row[3 * x + 1] = static_cast<BYTE>(y);
                row[3 * x + 2] = static_cast<BYTE>((x ^ y) >> 4);
            }
        }
        return img;
    }();
    return *image;
}

void BM_TransformImageBilinear(benchmark::State& state)
{
    const vtd::GBitmapImage& img = Image();
    const PositionLib::CoordinateSystemTransformer tr(PositionLib::CoordinateSystem(u"EPSG:4326"),
                                                      PositionLib::CoordinateSystem(u"EPSG:32632"));
    for (auto _ : state) {
        shr::Box2d dst;
        auto out = PositionLib::TransformImage(tr, img, kBox, dst, 50, 0.125);
        benchmark::DoNotOptimize(out.get());
    }
}
BENCHMARK(BM_TransformImageBilinear)->Unit(benchmark::kMillisecond)->Iterations(3);

struct Closer {
    void operator()(GDALDatasetH ds) const { GDALClose(ds); }
};
using Dataset = std::unique_ptr<std::remove_pointer_t<GDALDatasetH>, Closer>;

void BM_GdalwarpBilinear(benchmark::State& state)
{
    GDALAllRegister();
    const pxm::GBitmap& bm = *Image().GetBitmap();
    Dataset in(GDALCreate(GDALGetDriverByName("MEM"), "", kSize, kSize, 3, GDT_Byte, nullptr));
    double gt[6] = {kBox.x0, kBox.Width() / kSize, 0, kBox.y1, 0, -kBox.Height() / kSize};
    GDALSetGeoTransform(in.get(), gt);
    OGRSpatialReference wgs;
    wgs.importFromEPSG(4326);
    wgs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    GDALSetSpatialRef(in.get(), OGRSpatialReference::ToHandle(&wgs));
    for (int y = 0; y < kSize; ++y)
        if (GDALDatasetRasterIO(in.get(), GF_Write, 0, y, kSize, 1, const_cast<BYTE*>(bm.GetRow(y)), kSize, 1, GDT_Byte,
                                3, nullptr, 3, 0, 1) != CE_None) {
            state.SkipWithError("the image could not be written");
            return;
        }
    // One thread, as the program's reprojection runs, whatever GDAL_NUM_THREADS says.
    const char* args[] = {"-t_srs", "EPSG:32632", "-r", "bilinear", "-of", "MEM", "-wo", "NUM_THREADS=1", nullptr};
    GDALWarpAppOptions* opts = GDALWarpAppOptionsNew(const_cast<char**>(args), nullptr);
    GDALDatasetH srcs[1] = {in.get()};
    for (auto _ : state) {
        Dataset out(GDALWarp("", nullptr, 1, srcs, opts, nullptr));
        benchmark::DoNotOptimize(out.get());
    }
    GDALWarpAppOptionsFree(opts);
}
BENCHMARK(BM_GdalwarpBilinear)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BuildReductions(benchmark::State& state)
{
    pxm::GCachedBitmap bm;
    bm.Create(*Image().GetBitmap(), nullptr);
    for (auto _ : state) {
        bm.DropReductions();
        benchmark::DoNotOptimize(bm.BuildReductions(nullptr));
    }
}
BENCHMARK(BM_BuildReductions)->Unit(benchmark::kMillisecond);

// ---- an 8000 x 8000 GeoTIFF, file to image beside gdalwarp -multi file to file

constexpr int kLargeSize = 8000;

// The files go with the process.
struct LargeFile {
    std::string folder, input, output, figures;
    ~LargeFile()
    {
        for (const std::string* name : {&input, &output, &figures}) std::remove(name->c_str());
        if (!folder.empty()) rmdir(folder.c_str());
    }
};

// The GeoTIFF (latitude/longitude, kBox), written once with a small block
// cache so that writing it leaves this process small.
const LargeFile& TheLargeFile()
{
    static LargeFile file;
    static const bool made = [] {
        LargeFile& f = file;
        char folder[] = "/tmp/plotix-reproject-XXXXXX";
        if (!mkdtemp(folder)) return false;
        f.folder = folder;
        f.input = f.folder + "/in.tif";
        f.output = f.folder + "/out.tif";
        f.figures = f.folder + "/figures";
        GDALAllRegister();
        const GIntBig cache = GDALGetCacheMax64();
        GDALSetCacheMax64(16 << 20);
        GDALDatasetH ds =
            GDALCreate(GDALGetDriverByName("GTiff"), f.input.c_str(), kLargeSize, kLargeSize, 3, GDT_Byte, nullptr);
        if (ds) {
            double gt[6] = {kBox.x0, kBox.Width() / kLargeSize, 0, kBox.y1, 0, -kBox.Height() / kLargeSize};
            GDALSetGeoTransform(ds, gt);
            OGRSpatialReference wgs;
            wgs.importFromEPSG(4326);
            GDALSetSpatialRef(ds, OGRSpatialReference::ToHandle(&wgs));
            std::vector<BYTE> row(3 * static_cast<std::size_t>(kLargeSize));
            for (int y = 0; y < kLargeSize; ++y) {
                for (int x = 0; x < kLargeSize; ++x) {
                    row[3 * x] = static_cast<BYTE>(x);
                    row[3 * x + 1] = static_cast<BYTE>(y);
                    row[3 * x + 2] = static_cast<BYTE>((x ^ y) >> 4);
                }
                if (GDALDatasetRasterIO(ds, GF_Write, 0, y, kLargeSize, 1, row.data(), kLargeSize, 1, GDT_Byte, 3,
                                        nullptr, 3, 0, 1) != CE_None)
                    break;
            }
            GDALClose(ds);
        }
        GDALSetCacheMax64(cache);
        malloc_trim(0);
        return true;
    }();
    (void)made;
    return file;
}

// The GeoTIFF read into a bitmap (blue, green, red) row by row on one
// thread, as the program's raster import reads it.
bool ReadLargeFile(const std::string& path, pxm::GCachedBitmap& bm)
{
    GDALDatasetH ds = GDALOpen(path.c_str(), GA_ReadOnly);
    int bands[3] = {3, 2, 1};
    bool read = ds && bm.Create(kLargeSize, kLargeSize, pxm::CF_RGB24);
    for (int y = 0; read && y < kLargeSize; ++y)
        read = GDALDatasetRasterIO(ds, GF_Read, 0, y, kLargeSize, 1, bm.GetRow(y), kLargeSize, 1, GDT_Byte, 3, bands, 3,
                                   0, 1) == CE_None;
    if (ds) GDALClose(ds);
    bm.PixelsChanged();
    return read;
}

// The program's way: the file read into a bitmap, the file closed, the
// bitmap reprojected.
std::unique_ptr<vtd::GBitmapImage> ReprojectLargeFile(benchmark::State& state, shr::Box2d& dst)
{
    const PositionLib::CoordinateSystemTransformer tr(PositionLib::CoordinateSystem(u"EPSG:4326"),
                                                      PositionLib::CoordinateSystem(u"EPSG:32632"));
    auto img = std::make_unique<vtd::GBitmapImage>();
    if (!ReadLargeFile(TheLargeFile().input, *img->GetWritableBitmap())) {
        state.SkipWithError("the GeoTIFF could not be read");
        return nullptr;
    }
    auto out = PositionLib::TransformImage(tr, *img, kBox, dst, 50, 0.125);
    if (!out) state.SkipWithError("the reprojection failed");
    return out;
}

// The result written as a GeoTIFF in UTM.
bool WriteLargeResult(const pxm::GBitmap& bm, const shr::Box2d& dst, const std::string& path)
{
    OGRSpatialReference utm;
    utm.importFromEPSG(32632);
    const int w = bm.GetWidth(), h = bm.GetHeight();
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), w, h, 3, GDT_Byte, nullptr);
    if (!ds) return false;
    double gt[6] = {dst.x0, dst.Width() / w, 0, dst.y1, 0, -dst.Height() / h};
    GDALSetGeoTransform(ds, gt);
    GDALSetSpatialRef(ds, OGRSpatialReference::ToHandle(&utm));
    int bands[3] = {3, 2, 1};
    bool written = true;
    for (int y = 0; written && y < h; ++y)
        written = GDALDatasetRasterIO(ds, GF_Write, 0, y, w, 1, const_cast<BYTE*>(bm.GetRow(y)), w, 1, GDT_Byte, 3,
                                      bands, 3, 0, 1) == CE_None;
    GDALClose(ds);
    return written;
}

// The reprojection of the large file, and with `write` its result written,
// with this process's peak memory and CPU time per run.
void ReprojectLargeRuns(benchmark::State& state, bool write)
{
    const LargeFile& file = TheLargeFile();
    bench_measure::ResetPeak();
    const double cpu = bench_measure::ProcessCpuMs();
    for (auto _ : state) {
        shr::Box2d dst;
        auto out = ReprojectLargeFile(state, dst);
        if (!out) return;
        if (write && !WriteLargeResult(*out->GetBitmap(), dst, file.output)) {
            state.SkipWithError("the GeoTIFF could not be written");
            return;
        }
        benchmark::DoNotOptimize(out.get());
    }
    state.counters["peak_MiB"] = static_cast<double>(bench_measure::PeakKiB()) / 1024.0;
    state.counters["cpu_ms_per_run"] = (bench_measure::ProcessCpuMs() - cpu) / static_cast<double>(state.iterations());
}

void BM_ReprojectGeoTiff8000(benchmark::State& state) { ReprojectLargeRuns(state, false); }
BENCHMARK(BM_ReprojectGeoTiff8000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// As above, and the result written as a GeoTIFF: the work that gdalwarp
// does from file to file.
void BM_ReprojectGeoTiff8000ToFile(benchmark::State& state) { ReprojectLargeRuns(state, true); }
BENCHMARK(BM_ReprojectGeoTiff8000ToFile)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_Gdalwarp8000Multi(benchmark::State& state)
{
    const LargeFile& file = TheLargeFile();
    long peak = 0;
    double cpu = 0;
    for (auto _ : state) {
        const bench_measure::ToolRun run =
            bench_measure::RunTool(file.figures, "gdalwarp",
                                   {"-q", "-overwrite", "-multi", "-wo", "NUM_THREADS=ALL_CPUS", "-t_srs", "EPSG:32632",
                                    "-r", "bilinear", "-et", "0.125", file.input, file.output});
        if (!run.ok) {
            state.SkipWithError("gdalwarp failed");
            return;
        }
        // gdalwarp's own time, without the start of the interpreter that runs it
        state.SetIterationTime(run.wallMs / 1000.0);
        peak = std::max(peak, run.peakKiB);
        cpu += run.cpuMs;
    }
    state.counters["peak_MiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["cpu_ms_per_run"] = cpu / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Gdalwarp8000Multi)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
