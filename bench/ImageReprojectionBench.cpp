// Reprojecting a 4096 x 4096 24-bit image with bilinear resampling from
// latitude/longitude to UTM, through the program's image reprojection and
// through gdalwarp's own entry point on the same image and systems; and
// building the power-of-two reductions of that image.
#include <positionlib/TransformImage.h>

#include <gdal_priv.h>
#include <gdal_utils.h>
#include <ogr_spatialref.h>

#include <benchmark/benchmark.h>

#include <memory>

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

}  // namespace

BENCHMARK_MAIN();
