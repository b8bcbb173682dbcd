// Resampling a 4096 x 4096 (16 MP) 32-bit image through a second-order
// polynomial pixel warp fitted from 16 control points, nearest and
// bilinear, by the Warp Image dialog, beside gdalwarp's own entry point with
// the same control points as a second-order GCP transformer (exact, no
// approximation), single-threaded.
#include "GuiBenchMain.h"

#include "objects/BitmapBackdrop.h"
#include "objects/CachedBitmap.h"
#include "raster/warp/WarpImageDlg.h"

#include <rasterlib2/Bitmap.h>

#include <gdal.h>
#include <gdal_utils.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 4096;

// The output-pixel to source-pixel map of the warp: a gentle curve and turn.
DPoint2 SourceOf(double x, double y)
{
    // u and v are the position as a fraction of the side, zero at the centre. The result has terms
    // up to the second degree, so a second-order fit can reproduce the map up to rounding. Output
    // (204.8, 204.8) gives u = v = -0.45 and comes from source (184.5, 3952.9): y is turned over
    // between the two systems.
    const double u = x / kSide - 0.5, v = y / kSide - 0.5;
    return DPoint2(kSide * (0.5 + 0.97 * u + 0.05 * v + 0.02 * u * v), kSide * (0.5 - 0.05 * u - 0.97 * v + 0.03 * u * u));
}

struct Scene {
    CBitmapBackdrop image;
    std::vector<DPoint2> out, src;
    Scene()
    {
        pxm::GCachedBitmap& bm = *image.GetWorkingImage().GetWritableBitmap();
        bm.Create(kSide, kSide, pxm::CF_BGRA32);
        for (int y = 0; y < kSide; ++y) {
            BYTE* row = bm.GetRow(y);
            for (int x = 0; x < kSide; ++x) {
                // The first two channels wrap every 256 pixels and the third changes in steps of
                // 16, so neighbouring pixels differ. Pixel x = 300, y = 5 holds 44, 5, 18 and an
                // opaque alpha.
                row[4 * x] = static_cast<BYTE>(x);
                row[4 * x + 1] = static_cast<BYTE>(y);
                row[4 * x + 2] = static_cast<BYTE>((x ^ y) >> 4);
                row[4 * x + 3] = 255;
            }
        }
        image.SetWorldExtents(DRect(0, kSide, kSide, 0));
        image.RecalcBounds();
        // The 4 x 4 grid sits at 5, 35, 65 and 95 % of each side. out and src are filled in step:
        // equal indexes make one control point, which both benchmarks rely on.
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                const DPoint2 o(kSide * (0.05 + 0.3 * j), kSide * (0.05 + 0.3 * i));
                out.push_back(o);
                src.push_back(SourceOf(o.x, o.y));
            }
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_ResampleImage(benchmark::State& state)
{
    Scene& scene = TheScene();
    CWarpImageDlg dlg;
    dlg.m_pBitmap = &scene.image;
    dlg.m_nWidth = dlg.m_nHeight = kSide;
    dlg.m_nResample = static_cast<int>(state.range(0));
    dlg.m_nWarpMethod = 5;  // second-order polynomial
    dlg.m_outPixelPts = scene.out;
    dlg.m_srcPixelPts = scene.src;
    // The fit reads the sizes, the method and both point lists, so it comes after they are set;
    // being ahead of the loop, it is not timed.
    dlg.BuildPixelWarp();
    CPlotixCachedBitmap output;
    output.GetWritableBitmap()->Create(kSide, kSide, pxm::CF_BGRA32);
    for (auto _ : state) benchmark::DoNotOptimize(dlg.ResampleImage(output));
}
BENCHMARK(BM_ResampleImage)->Arg(0)->Arg(1)->ArgName("bilinear")->Unit(benchmark::kMillisecond)->Iterations(3);

// GDALDatasetH is a void pointer, so the unique_ptr below needs this deleter to close a dataset on
// every way out, the early return included.
struct Closer {
    void operator()(GDALDatasetH ds) const { GDALClose(ds); }
};
using Dataset = std::unique_ptr<std::remove_pointer_t<GDALDatasetH>, Closer>;

void BM_GdalWarp(benchmark::State& state)
{
    GDALAllRegister();
    Scene& scene = TheScene();
    const pxm::GBitmap& bm = *scene.image.GetWorkingImage().GetWritableBitmap();
    Dataset in(GDALCreate(GDALGetDriverByName("MEM"), "", kSide, kSide, 4, GDT_Byte, nullptr));
    // The pixel step of 4 and band step of 1 split the interleaved bytes into four bands, one row
    // a call.
    for (int y = 0; y < kSide; ++y)
        if (GDALDatasetRasterIO(in.get(), GF_Write, 0, y, kSide, 1, const_cast<BYTE*>(bm.GetRow(y)), kSide, 1, GDT_Byte,
                                4, nullptr, 4, 0, 1) != CE_None) {
            state.SkipWithError("the image could not be written");
            return;
        }
    // The control points: source pixel and line (pixel centres at .5) to the
    // output-pixel system, y up from the bottom edge.
    std::vector<GDAL_GCP> gcps(scene.out.size());
    // The GCPs point into these strings, so the vector gets its full size first and must outlive
    // the GCPs' use.
    std::vector<std::string> ids(scene.out.size());
    for (std::size_t i = 0; i < gcps.size(); ++i) {
        ids[i] = std::to_string(i);
        gcps[i] = GDAL_GCP{ids[i].data(), const_cast<char*>(""), scene.src[i].x + 0.5, scene.src[i].y + 0.5,
                           scene.out[i].x,    scene.out[i].y,          0};
    }
    GDALSetGCPs(in.get(), static_cast<int>(gcps.size()), gcps.data(), "");
    const char* resampling = state.range(0) ? "bilinear" : "near";
    const std::string side = std::to_string(kSide);
    // The extent of -0.5 to 4095.5 over 4096 pixels makes each pixel one unit wide with its centre
    // on a whole number, as in the output-pixel system. These bounds are literals and must follow
    // kSide if it changes.
    const char* args[] = {"-order", "2", "-et", "0", "-r", resampling, "-ts", side.c_str(), side.c_str(), "-te", "-0.5",
                          "-0.5", "4095.5", "4095.5", "-wo", "NUM_THREADS=1", "-wm", "512", "-of", "MEM", nullptr};
    GDALWarpAppOptions* opts = GDALWarpAppOptionsNew(const_cast<char**>(args), nullptr);
    GDALDatasetH srcs[1] = {in.get()};
    for (auto _ : state) {
        // Every iteration makes a new output dataset and closes it at the end of the body, so both
        // are in the time.
        Dataset out(GDALWarp("", nullptr, 1, srcs, opts, nullptr));
        benchmark::DoNotOptimize(out.get());
    }
    GDALWarpAppOptionsFree(opts);
}
BENCHMARK(BM_GdalWarp)->Arg(0)->Arg(1)->ArgName("bilinear")->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) { return benchsupport::RunWithGuiApplication(argc, argv); }
