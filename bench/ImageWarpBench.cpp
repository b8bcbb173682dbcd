// Warping a 4096 x 4096 24-bit image by a second-order polynomial on 10
// control points through the program's reprojection (GDAL's warper on
// every core) beside GDAL's warper with its GCP transformer on the same
// points and grid (gdalwarp -order 2 -r bilinear, one thread and every
// core); and a mosaic of four 4096 x 4096 tiles into one 8192 x 8192
// backdrop beside gdalwarp building the same grid.
#include "doc/PlotixDoc.h"
#include "objects/BitmapBackdrop.h"
#include "raster/ImageProcessing.h"

#include <crskernel/GCSDef.h>
#include <imagewarp/ReprojectImage.h>
#include <plotix_util/WarpMethods.h>

#include <gdal_priv.h>
#include <gdal_utils.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Times the program's warp and its mosaic, each beside GDAL's warper doing the matching work in
// memory. Fill makes the test pixels; Image and Tile hold them for the program, while MemDataset
// copies them into GDAL datasets. Points supplies one set of control points to both warps. The
// program's side uses row numbers as they are, whereas the GDAL setups negate them, because
// geographic y grows upwards. A size, seed or box changed on one side has to be changed on the
// other, or the times no longer compare.
constexpr int kSize = 4096;

// The bitmap must already exist with three bytes a pixel, since a row is addressed as 3 * x. The
// casts keep the low eight bits, so the two ramps repeat every 256 pixels, while (x ^ y) >> 4
// spans 0 to 255 over a side of 4096. The seed shifts the first byte only: with seed 3, x = 255
// gives 2.
void Fill(pxm::GCachedBitmap& bm, int seed)
{
    for (int y = 0; y < bm.GetHeight(); ++y) {
        BYTE* row = bm.GetRow(y);
        for (int x = 0; x < bm.GetWidth(); ++x) {
            row[3 * x] = static_cast<BYTE>(x + seed);
            row[3 * x + 1] = static_cast<BYTE>(y);
            row[3 * x + 2] = static_cast<BYTE>((x ^ y) >> 4);
        }
    }
}

// Built on the first call and kept for the process, so the warps on both sides start from the same
// pixels.
const vtd::GBitmapImage& Image()
{
    static const std::unique_ptr<vtd::GBitmapImage> image = [] {
        auto img = std::make_unique<vtd::GBitmapImage>(kSize, kSize, vtd::PixelFormatFromColorFormat(pxm::CF_RGB24));
        Fill(*img->GetWritableBitmap(), 0);
        return img;
    }();
    return *image;
}

// Ten points: grid positions (output) and image positions, a gentle bend.
void Points(std::vector<shr::Vec2d>& grid, std::vector<shr::Vec2d>& image)
{
    const double at[10][2] = {{200, 150},   {2000, 300},  {3900, 200},  {300, 2000},  {2100, 2100},
                              {3800, 1900}, {250, 3900},  {2000, 3800}, {3850, 3950}, {1000, 1200}};
    for (const auto& p : at) {
        const double gx = p[0], gy = p[1];
        grid.emplace_back(gx, gy);
        // The image position is itself a second-order polynomial of the grid position, so an order
        // 2 fit can reproduce it; ten points are more than the six coefficients each axis needs.
        // Grid (200, 150) gives x = 194 + 4.5 + 0.3 + 20 = 218.8 and y = -4 + 148.5 + 0.08 + 10 =
        // 154.58. All ten results lie inside the 4096 image.
        image.emplace_back(0.97 * gx + 0.03 * gy + 1e-5 * gx * gy + 20, -0.02 * gx + 0.99 * gy + 2e-6 * gx * gx + 10);
    }
}

void BM_ReprojectPolynomial2(benchmark::State& state)
{
    std::vector<shr::Vec2d> grid, image;
    Points(grid, image);
    const gcs::WarpDef def = plotix_util::CalibArrayToWarpDef(grid, image, gcs::WARP_POLYNOMIAL2);
    gcs::UCSDef source;
    source.SetWarp(&def);
    const gcs::UCSDef target;
    // Covers the same square as the -te option in GdalwarpPolynomial2, there with y negated.
    const shr::Box2d box(0, 0, kSize, kSize);
    for (auto _ : state) {
        auto out = reproj::ReprojectImage(Image(), source, target, 0.0, reproj::REPROJECT_BILINEAR, 16, 50, &box, 500,
                                          nullptr);
        if (!out) {
            // Validate is called only after a failure, to put a reason into the message, so it
            // adds nothing to a successful pass.
            shr::GString reason;
            def.Validate(reason);
            state.SkipWithError(("the warp failed: " + reason.ToUtf8()).c_str());
            return;
        }
        benchmark::DoNotOptimize(out.get());
    }
}
BENCHMARK(BM_ReprojectPolynomial2)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// GDALDatasetH is a pointer to void, so the unique_ptr needs its own deleter. It is not called for
// a null handle, so the result of a failed GDALWarp can be held and tested.
struct Closer {
    void operator()(GDALDatasetH ds) const { GDALClose(ds); }
};
using Dataset = std::unique_ptr<std::remove_pointer_t<GDALDatasetH>, Closer>;

Dataset MemDataset(const pxm::GBitmap& bm)
{
    GDALAllRegister();
    Dataset ds(GDALCreate(GDALGetDriverByName("MEM"), "", bm.GetWidth(), bm.GetHeight(), 3, GDT_Byte, nullptr));
    // A pixel step of 3 and a band step of 1 put bytes 0, 1 and 2 of a pixel into bands 1, 2 and
    // 3. GF_Write only reads the buffer; the const_cast is there because the call takes a
    // non-const pointer for both directions.
    for (int y = 0; y < bm.GetHeight(); ++y)
        if (GDALDatasetRasterIO(ds.get(), GF_Write, 0, y, bm.GetWidth(), 1, const_cast<BYTE*>(bm.GetRow(y)),
                                bm.GetWidth(), 1, GDT_Byte, 3, nullptr, 3, 0, 1) != CE_None)
            return nullptr;
    return ds;
}

// gdalwarp -order 2 on the same points (x column, y the negated row) and grid.
void GdalwarpPolynomial2(benchmark::State& state, const char* threads)
{
    Dataset in = MemDataset(*Image().GetBitmap());
    std::vector<shr::Vec2d> grid, image;
    Points(grid, image);
    std::vector<GDAL_GCP> gcps(grid.size());
    GDALInitGCPs(static_cast<int>(gcps.size()), gcps.data());
    for (std::size_t i = 0; i < grid.size(); ++i) {
        gcps[i].dfGCPPixel = image[i].x;
        gcps[i].dfGCPLine = image[i].y;
        gcps[i].dfGCPX = grid[i].x;
        // Grid row 150 becomes y = -150, which falls inside the -4096 to 0 range given to -te.
        gcps[i].dfGCPY = -grid[i].y;
    }
    GDALSetGCPs2(in.get(), static_cast<int>(gcps.size()), gcps.data(), nullptr);
    // The dataset keeps its own copy of the points, so these can be released before the warps run.
    GDALDeinitGCPs(static_cast<int>(gcps.size()), gcps.data());
    const std::string size = std::to_string(kSize), neg = std::to_string(-kSize);
    const std::string threadOpt = std::string("NUM_THREADS=") + threads;
    // -te takes xmin, ymin, xmax, ymax, here 0 -4096 4096 0, and -ts gives 4096 pixels a side, so
    // one unit is one pixel. -et 0 turns off the approximated transform. The list must end in a
    // null, and it borrows the strings above, which have to live until the options are parsed.
    const char* args[] = {"-order", "2",          "-r",  "bilinear", "-et", "0",  "-te", "0",           neg.c_str(),
                          size.c_str(), "0",      "-ts", size.c_str(), size.c_str(), "-wo", threadOpt.c_str(), "-of", "MEM",
                          nullptr};
    GDALWarpAppOptions* opts = GDALWarpAppOptionsNew(const_cast<char**>(args), nullptr);
    GDALDatasetH srcs[1] = {in.get()};
    for (auto _ : state) {
        Dataset out(GDALWarp("", nullptr, 1, srcs, opts, nullptr));
        if (!out) {
            state.SkipWithError("gdalwarp failed");
            // Leaves the loop, not the function, so that the options are still freed below.
            break;
        }
        benchmark::DoNotOptimize(out.get());
    }
    GDALWarpAppOptionsFree(opts);
}
void BM_GdalwarpPolynomial2OneThread(benchmark::State& state) { GdalwarpPolynomial2(state, "1"); }
void BM_GdalwarpPolynomial2AllCores(benchmark::State& state) { GdalwarpPolynomial2(state, "ALL_CPUS"); }
BENCHMARK(BM_GdalwarpPolynomial2OneThread)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_GdalwarpPolynomial2AllCores)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// ---- mosaic of four tiles, 1000 logical units a pixel

constexpr int kStep = 1000;

CBitmapBackdrop* Tile(CPlotixDoc& doc, int col, int row)
{
    auto* tile = new CBitmapBackdrop;
    pxm::GCachedBitmap& bm = *tile->GetWorkingImage().GetWritableBitmap();
    bm.Create(kSize, kSize, pxm::CF_RGB24);
    Fill(bm, col + 2 * row);
    // Tile (1, 0) runs from (4096000, 0) to (8192000, 4096000). These products are computed in
    // int; 8,192,000 is the largest and fits.
    DPoint2 c[2] = {DPoint2(col * kSize * kStep, row * kSize * kStep),
                    DPoint2((col + 1) * kSize * kStep, (row + 1) * kSize * kStep)};
    doc.LogicalToWorld(c, 2);
    DRect world(c[0].x, c[0].y, c[1].x, c[1].y);
    world.Normalize();
    tile->SetWorldExtents(world);
    tile->RecalcBounds();
    doc.m_DispList.AddTail(tile);
    return tile;
}

void BM_MosaicFourTiles(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // A new document is built for each pass with the timer stopped, so each mosaic starts from
        // four fresh tiles.
        auto doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        doc->DisableUndo();
        std::vector<CDrawBitmapBase*> tiles;
        // i = 0 to 3 gives column and row (0, 0), (1, 0), (0, 1), (1, 1).
        for (int i = 0; i < 4; ++i) tiles.push_back(Tile(*doc, i % 2, i / 2));
        state.ResumeTiming();
        benchmark::DoNotOptimize(CImageProcessing().MosaicImages(*doc, nullptr, tiles));
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MosaicFourTiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// gdalwarp of the four tiles (each with its geotransform) into the 8192 x 8192 grid.
void BM_GdalwarpMosaicFourTiles(benchmark::State& state)
{
    std::vector<Dataset> tiles;
    std::vector<GDALDatasetH> handles;
    pxm::GCachedBitmap bm;
    bm.Create(kSize, kSize, pxm::CF_RGB24);
    for (int i = 0; i < 4; ++i) {
        // One bitmap serves all four tiles because MemDataset copies its pixels. The seed i equals
        // col + 2 * row in Tile, so both mosaics get the same pixels.
        Fill(bm, i);
        tiles.push_back(MemDataset(bm));
        // Tile 3 has its origin at (4096, -4096). Together the tiles fill 0 to 8192 by -8192 to 0,
        // exactly the box given to -te.
        double gt[6] = {double((i % 2) * kSize), 1, 0, -double((i / 2) * kSize), 0, -1};
        GDALSetGeoTransform(tiles.back().get(), gt);
        // The handles are borrowed; tiles owns the datasets and must outlive the loop.
        handles.push_back(tiles.back().get());
    }
    const std::string size = std::to_string(2 * kSize), neg = std::to_string(-2 * kSize);
    const char* args[] = {"-r", "bilinear", "-te", "0", neg.c_str(), size.c_str(), "0", "-ts", size.c_str(),
                          size.c_str(), "-wo", "INIT_DEST=255", "-wo", "NUM_THREADS=ALL_CPUS", "-of", "MEM", nullptr};
    GDALWarpAppOptions* opts = GDALWarpAppOptionsNew(const_cast<char**>(args), nullptr);
    for (auto _ : state) {
        Dataset out(GDALWarp("", nullptr, 4, handles.data(), opts, nullptr));
        benchmark::DoNotOptimize(out.get());
    }
    GDALWarpAppOptionsFree(opts);
}
BENCHMARK(BM_GdalwarpMosaicFourTiles)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
