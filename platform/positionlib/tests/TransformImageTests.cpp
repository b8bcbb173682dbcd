/*
 * Checks the image warps against gdalwarp's library entry point, against refused input, by the
 * colour format of the result, and for independence from the number of threads. The comparison
 * with gdalwarp allows for grids that differ by up to a pixel, while the thread test demands
 * identical bytes. The geographic tests go through TransformImage; the thread test uses
 * WarpImagePixels with a small transformer of its own, so PROJ plays no part in it.
 */
#include <positionlib/TransformImage.h>

#include <gdal_alg.h>
#include <gdal_priv.h>
#include <gdal_utils.h>
#include <ogr_spatialref.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace PositionLib;

namespace {

// A smooth pattern with a few sharp edges, 24-bit.
std::unique_ptr<vtd::GBitmapImage> MakeImage(int w, int h)
{
    auto img = std::make_unique<vtd::GBitmapImage>(w, h, vtd::PixelFormatFromColorFormat(pxm::CF_RGB24));
    pxm::GCachedBitmap& bm = *img->GetWritableBitmap();
    for (int y = 0; y < h; ++y) {
        BYTE* row = bm.GetRow(y);
        for (int x = 0; x < w; ++x) {
            // Blue rises with x, green with y, and red alternates between 40 and 200 in squares of
            // 32 pixels. Red is never 0, so a fully black output pixel can be taken as lying
            // outside the source.
            row[3 * x] = static_cast<BYTE>(x * 255 / w);
            row[3 * x + 1] = static_cast<BYTE>(y * 255 / h);
            row[3 * x + 2] = ((x / 32 + y / 32) % 2) ? 200 : 40;
        }
    }
    return img;
}

struct Closer {
    void operator()(GDALDatasetH ds) const { GDALClose(ds); }
};

}  // namespace

TEST(TransformImage, AgreesWithGdalwarpWithinAPixel)
{
    const int w = 256, h = 200;
    auto owned = MakeImage(w, h);
    vtd::GBitmapImage& img = *owned;
    const shr::Box2d src(10.0, 45.0, 12.0, 46.5);  // longitude, latitude
    const CoordinateSystemTransformer tr(CoordinateSystem(u"EPSG:4326"), CoordinateSystem(u"EPSG:32632"));
    shr::Box2d dst;
    // 0.125 pixel is also gdalwarp's default error threshold.
    auto out = TransformImage(tr, img, src, dst, 50, 0.125);
    ASSERT_TRUE(out);
    const pxm::GBitmap& ours = *out->GetBitmap();
    EXPECT_EQ(pxm::CF_RGB24, ours.GetColorFormat());

    // The same image and systems through gdalwarp's own entry point.
    GDALAllRegister();
    std::unique_ptr<std::remove_pointer_t<GDALDatasetH>, Closer> in(
        GDALCreate(GDALGetDriverByName("MEM"), "", w, h, 3, GDT_Byte, nullptr));
    // The same placement as TransformImage derives from the box: origin at the top left, negative
    // row step.
    double gt[6] = {src.x0, src.Width() / w, 0, src.y1, 0, -src.Height() / h};
    GDALSetGeoTransform(in.get(), gt);
    OGRSpatialReference wgs;
    wgs.importFromEPSG(4326);
    // EPSG:4326 puts latitude first; this makes x the longitude, as in the geotransform above.
    wgs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    GDALSetSpatialRef(in.get(), OGRSpatialReference::ToHandle(&wgs));
    const pxm::GBitmap& bm = *img.GetBitmap();
    std::vector<BYTE> band(static_cast<std::size_t>(w) * h);
    for (int b = 0; b < 3; ++b) {
        // GDAL's band 1 is red, which the bitmap stores at byte 2, so band b reads byte 2 - b.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) band[static_cast<std::size_t>(y) * w + x] = bm.GetRow(y)[3 * x + 2 - b];
        ASSERT_EQ(CE_None, GDALRasterIO(GDALGetRasterBand(in.get(), b + 1), GF_Write, 0, 0, w, h, band.data(), w, h,
                                        GDT_Byte, 0, 0));
    }
    const char* args[] = {"-t_srs", "EPSG:32632", "-r", "bilinear", "-of", "MEM", nullptr};
    GDALWarpAppOptions* opts = GDALWarpAppOptionsNew(const_cast<char**>(args), nullptr);
    GDALDatasetH srcs[1] = {in.get()};
    // Without a destination dataset, GDALWarp creates one and chooses its size and place itself.
    std::unique_ptr<std::remove_pointer_t<GDALDatasetH>, Closer> ref(GDALWarp("", nullptr, 1, srcs, opts, nullptr));
    GDALWarpAppOptionsFree(opts);
    ASSERT_TRUE(ref);
    double rgt[6];
    GDALGetGeoTransform(ref.get(), rgt);
    const int rw = GDALGetRasterXSize(ref.get()), rh = GDALGetRasterYSize(ref.get());

    // Extents within a pixel.
    const double px = rgt[1], py = -rgt[5];
    EXPECT_NEAR(dst.x0, rgt[0], px);
    EXPECT_NEAR(dst.x1, rgt[0] + rw * rgt[1], px);
    EXPECT_NEAR(dst.y1, rgt[3], py);
    EXPECT_NEAR(dst.y0, rgt[3] + rh * rgt[5], py);

    // Pixels: each of ours matches the reference within one pixel of its place.
    std::vector<BYTE> refPix(static_cast<std::size_t>(rw) * rh * 3);
    // Reads the bands interleaved as red, green, blue: 3 bytes between pixels, 1 byte between
    // bands.
    ASSERT_EQ(CE_None, GDALDatasetRasterIO(ref.get(), GF_Read, 0, 0, rw, rh, refPix.data(), rw, rh, GDT_Byte, 3,
                                           nullptr, 3, static_cast<GSpacing>(rw) * 3, 1));
    // Our pixel size has to be worked out from the returned box, since the geotransform is not
    // handed out.
    const double ox = (dst.x1 - dst.x0) / ours.GetWidth(), oy = (dst.y1 - dst.y0) / ours.GetHeight();
    int compared = 0, mismatched = 0;
    // Leaves out a border of two pixels and samples every third pixel in both directions.
    for (int y = 2; y < ours.GetHeight() - 2; y += 3)
        for (int x = 2; x < ours.GetWidth() - 2; x += 3) {
            const BYTE* o = ours.GetRow(y) + 3 * x;
            if (!o[0] && !o[1] && !o[2]) continue;  // outside the source
            // 0.5 takes the pixel's centre; rows count down from the top edge.
            const double wx = dst.x0 + (x + 0.5) * ox, wy = dst.y1 - (y + 0.5) * oy;
            // Both the difference in y and rgt[5] are negative below the top edge, so the row
            // comes out positive.
            const int rx = static_cast<int>((wx - rgt[0]) / rgt[1]), ry = static_cast<int>((wy - rgt[3]) / rgt[5]);
            // Larger than any byte difference, so a pixel with no reference neighbour counts as a
            // mismatch.
            int best = 1000;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int qx = rx + dx, qy = ry + dy;
                    if (qx < 0 || qy < 0 || qx >= rw || qy >= rh) continue;
                    const BYTE* r = &refPix[(static_cast<std::size_t>(qy) * rw + qx) * 3];
                    // The reference is red first and ours blue first, hence the crossed indices.
                    // The worst channel decides.
                    const int d = std::max({std::abs(r[0] - o[2]), std::abs(r[1] - o[1]), std::abs(r[2] - o[0])});
                    best = std::min(best, d);
                }
            ++compared;
            if (best > 2) ++mismatched;
        }
    // Keeps the test from passing because nearly everything was skipped as black.
    EXPECT_GT(compared, 2000);
    // Up to one compared pixel in a hundred may be off by more than 2 levels.
    EXPECT_LE(mismatched, compared / 100);
}

TEST(TransformImage, InvalidInputGivesNoImage)
{
    auto owned = MakeImage(8, 8);
    vtd::GBitmapImage& img = *owned;
    shr::Box2d dst;
    const CoordinateSystemTransformer good(CoordinateSystem(u"EPSG:4326"), CoordinateSystem(u"EPSG:32632"));
    // A default-constructed system makes the whole transformer invalid.
    const CoordinateSystemTransformer bad(CoordinateSystem(), CoordinateSystem(u"EPSG:32632"));
    EXPECT_FALSE(TransformImage(bad, img, shr::Box2d(10, 45, 11, 46), dst, 50, 0.125));
    // Both x edges are 10, so the box has no width.
    EXPECT_FALSE(TransformImage(good, img, shr::Box2d(10, 45, 10, 46), dst, 50, 0.125));
    EXPECT_FALSE(TransformImage(good, img, shr::Box2d(10, 45, HUGE_VAL, 46), dst, 50, 0.125));
}

TEST(TransformImage, ColourTableImagesComeBackAsColourAndGreyStaysGrey)
{
    const CoordinateSystemTransformer tr(CoordinateSystem(u"EPSG:4326"), CoordinateSystem(u"EPSG:32632"));
    shr::Box2d dst;
    vtd::GBitmapImage indexed(16, 16, vtd::PixelFormatFromColorFormat(pxm::CF_Indexed8));
    // Not every entry is opaque, which is what makes the result 32-bit; an opaque table would give
    // CF_RGB24.
    const pxm::ColorTableItem table[] = {{0, 0, 255, 255}, {0, 255, 0, 128}};
    indexed.GetWritableBitmap()->FillColorTable(table, 2);
    auto a = TransformImage(tr, indexed, shr::Box2d(10, 45, 11, 46), dst, 50, 0.125);
    ASSERT_TRUE(a);
    EXPECT_EQ(pxm::CF_BGRA32, a->GetBitmap()->GetColorFormat());
    // 16-bit grey also comes back as 8-bit, the one grey format the warp works on.
    vtd::GBitmapImage gray(16, 16, vtd::PixelFormatFromColorFormat(pxm::CF_Gray16));
    auto b = TransformImage(tr, gray, shr::Box2d(10, 45, 11, 46), dst, 50, 0.125);
    ASSERT_TRUE(b);
    EXPECT_EQ(pxm::CF_Gray8, b->GetBitmap()->GetColorFormat());
}

namespace {

// A scaling with a sub-pixel shift, as a GDAL transformer that the warper's
// threads copy.
struct ScaleShift {
    GDALTransformerInfo info{};
    double scale = 1.3, shift = 0.37;
};

// The two directions are exact inverses, with the shift of opposite sign in y. Destination (13,
// 13) goes to source (10.37, 9.63), and (10.37 - 0.37) * 1.3 leads back to 13.
int ScaleShiftTransform(void* arg, int dstToSrc, int count, double* x, double* y, double*, int* ok)
{
    const auto* t = static_cast<ScaleShift*>(arg);
    for (int i = 0; i < count; ++i) {
        if (dstToSrc) {
            x[i] = x[i] / t->scale + t->shift;
            y[i] = y[i] / t->scale - t->shift;
        } else {
            x[i] = (x[i] - t->shift) * t->scale;
            y[i] = (y[i] + t->shift) * t->scale;
        }
        ok[i] = TRUE;
    }
    return TRUE;
}

// Copies the info block too, so a copy can itself be copied and freed by GDAL.
void* ScaleShiftCopy(void* arg, double, double) { return new ScaleShift(*static_cast<ScaleShift*>(arg)); }
// Meant for the copies made by ScaleShiftCopy; the test's own transformer lives on the stack and
// must not come here.
void ScaleShiftFree(void* arg) { delete static_cast<ScaleShift*>(arg); }

}  // namespace

// The warper's threads change nothing in the pixels: one thread and every
// core give the same image.
TEST(TransformImage, ThreadsGiveTheSamePixels)
{
    vtd::GBitmapImage image(700, 600, vtd::PixelFormatFromColorFormat(pxm::CF_RGB24));
    pxm::GCachedBitmap& bm = *image.GetWritableBitmap();
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 700; ++x) {
            BYTE* p = bm.GetRow(y) + 3 * x;
            // The values wrap at 256, which gives sharp jumps, so a small shift in sampling would
            // show in the bytes.
            p[0] = static_cast<BYTE>(x * 7 + y);
            p[1] = static_cast<BYTE>(x ^ y);
            p[2] = static_cast<BYTE>((x * y) >> 5);
        }
    ScaleShift t;
    // Needed with the two callbacks below for GDAL to make copies for its threads.
    std::memcpy(t.info.abySignature, GDAL_GTI2_SIGNATURE, sizeof t.info.abySignature);
    t.info.pszClassName = "TestScaleShift";
    t.info.pfnTransform = ScaleShiftTransform;
    t.info.pfnCreateSimilar = ScaleShiftCopy;
    t.info.pfnCleanup = ScaleShiftFree;
    PositionLib::PixelWarp warp;
    warp.transform = ScaleShiftTransform;
    warp.arg = &t;
    warp.threads = 1;
    // 900 x 780 output pixels cover source x from 0.37 to about 692.7 and y from -0.37 to about
    // 599.6, so nearly the whole source takes part.
    const auto one = PositionLib::WarpImagePixels(image, 900, 780, warp);
    warp.threads = 8;
    const auto many = PositionLib::WarpImagePixels(image, 900, 780, warp);
    ASSERT_TRUE(one && many);
    const pxm::GCachedBitmap& a = *one->GetBitmap();
    const pxm::GCachedBitmap& b = *many->GetBitmap();
    ASSERT_EQ(a.GetColorFormat(), b.GetColorFormat());
    int differing = 0;
    // Counts rows with any difference, not pixels.
    for (int y = 0; y < 780; ++y) differing += std::memcmp(a.GetRow(y), b.GetRow(y), a.GetRowBytes()) != 0;
    EXPECT_EQ(0, differing);
    // Output pixel (450, 400) falls in source pixel (346, 307), where blue is (346 * 7 + 307) mod
    // 256 = 169. Two images left empty would otherwise compare as equal.
    EXPECT_NE(0, a.GetRow(400)[3 * 450]);  // inside the source: not the empty fill
}
