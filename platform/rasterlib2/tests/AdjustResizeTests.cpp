// The adjustments, the median filter and the resize methods of the bitmap
// library: the formulas on a table of pixels, the median against a plain
// sort of each window, and the resize methods against GDAL's resampling
// (gdal_translate -outsize W H -r near|bilinear|cubic|cubicspline).
#include "PixelRead.h"

#include <rasterlib2/Bitmap.h>

#include <commonlib/Exception.h>
#include <commonlib/IProgress.h>

#include <plotix_test/GdalOracle.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace pxm;

namespace {

using raster_test::Read;

// Checks the adjustments, the median filter and the resizing by working out each expected value a
// second way and comparing it with the bitmap's pixels. The second way is a formula in floating
// point, a sorted window, the gdal_translate tool or a kernel summed directly; computed values are
// rounded and clamped to a byte here. The inputs are synthetic and the same on every run. The GDAL
// comparison needs gdal_translate to be runnable and a temporary directory it can write to. Bitmap
// pixels are read as blue, green, red, alpha, while the GDAL reference holds red, green, blue.
BYTE Round255(double v) { return static_cast<BYTE>(std::clamp<long>(std::lround(v), 0, 255)); }

// A 4 x 1 bitmap of 32-bit pixels.
void FourPixels(GBitmap& bm, const BYTE (&px)[4][4])
{
    // ASSERT_TRUE returns from the function it stands in, so a helper that uses it has to return
    // void.
    ASSERT_TRUE(bm.Allocate(4, 1, CF_BGRA32));
    bm.WriteBGRA(0, 0, 4, &px[0][0]);
}

using Adjust = bool (GBitmap::*)(double, shr::IProgress*);

// The unrounded value of channel `c` after operation `which`: 0 is brightness, 1 contrast, and
// anything else saturation. The numbers must match the order of the `ops` array in the test below.
double Expected(int which, double f, const BYTE* p, int c)
{
    const double v = p[c];
    switch (which) {
    case 0: return v + 255.0 * f;
    // Contrast scales the distance from 128. With f = 1 a value of 200 gives 72 * 2 + 128 = 272,
    // which is clamped to 255; with f = -1 every value becomes 128.
    case 1: return (v - 128.0) * (1.0 + f) + 128.0;
    default: {
        // Saturation scales the distance from the pixel's grey, with red at index 2. Blue 10,
        // green 128, red 240 has a grey of 148.036, so f = 1 takes green to about 107.96, stored
        // as 108, while blue clamps to 0 and red to 255.
        const double g = 0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0];
        return g + (v - g) * (1.0 + f);
    }
    }
}

}  // namespace

TEST(BitmapAdjust, FormulasOnATableOfPixelsKeepAlphaAndClamp)
{
    // Black and white reach the clamps, the two coloured pixels tell the channels apart, and the
    // four different alphas show whether alpha is kept.
    const BYTE px[4][4] = {{0, 0, 0, 255}, {255, 255, 255, 10}, {10, 128, 240, 0}, {200, 50, 90, 128}};
    const Adjust ops[3] = {&GBitmap::ChangeBrightness, &GBitmap::ChangeContrast, &GBitmap::ChangeSaturation};
    for (int which = 0; which < 3; ++which)
        for (double f : {0.0, -1.0, 1.0, 0.1, -0.35, 0.01}) {
            SCOPED_TRACE(testing::Message() << "operation " << which << " f " << f);
            GBitmap bm;
            FourPixels(bm, px);
            ASSERT_TRUE((bm.*ops[which])(f, nullptr));
            for (int x = 0; x < 4; ++x) {
                const std::vector<BYTE> got = Read(bm, x, 0);
                for (int c = 0; c < 3; ++c) EXPECT_EQ(Round255(Expected(which, f, px[x], c)), got[c]) << x << c;
                EXPECT_EQ(px[x][3], got[3]);
                // At f = 0 the result is also held against the input itself, so this check does
                // not depend on Expected.
                if (f == 0.0) {
                    for (int c = 0; c < 3; ++c) EXPECT_EQ(px[x][c], got[c]);
                }
            }
        }
}

TEST(BitmapAdjust, EveryColourFormatIsAdjustedAndOutOfRangeIsRefused)
{
    // Walks the formats by number, so it relies on the values from CF_Gray1 to CF_BGRX32 being
    // consecutive.
    for (int cf = CF_Gray1; cf <= CF_BGRX32; ++cf) {
        SCOPED_TRACE(cf);
        GBitmap bm;
        ASSERT_TRUE(bm.Allocate(3, 2, cf));
        if (IsIndexedFormat(cf)) {
            const ColorTableItem table[2] = {{10, 20, 30, 255}, {200, 100, 50, 255}};
            bm.FillColorTable(table, 2);
            bm.GetRow(1)[1] = 1;
        } else {
            const BYTE white[4] = {255, 255, 255, 255};
            bm.WriteBGRA(1, 1, 1, white);
        }
        // Pixel (1, 1) is the one written above, and (0, 0) is left as allocated, so a bright and
        // a dark value are both followed.
        const std::vector<BYTE> before = Read(bm, 1, 1), dark = Read(bm, 0, 0);
        ASSERT_TRUE(bm.ChangeBrightness(-0.2, nullptr));
        const std::vector<BYTE> after = Read(bm, 1, 1), darkAfter = Read(bm, 0, 0);
        for (int c = 0; c < 3; ++c) {
            // -0.2 * 255 is -51. A channel of 255 goes to 204, while one of 10 would go to -41 and
            // is clamped to 0. Starting from `before` allows for formats that cannot hold the
            // written colour exactly.
            EXPECT_EQ(Round255(before[c] - 51.0), after[c]);
            EXPECT_EQ(Round255(dark[c] - 51.0), darkAfter[c]);
        }
        EXPECT_FALSE(bm.ChangeContrast(1.5, nullptr));
        // Comparisons with NaN are false, so a range check has to be written to reject it as well
        // as 1.5.
        EXPECT_FALSE(bm.ChangeSaturation(std::nan(""), nullptr));
        EXPECT_EQ(after, Read(bm, 1, 1));
    }
}

TEST(BitmapAdjust, ACancelLeavesThePixels)
{
    struct Cancel : shr::IProgress {
        void ProgressStart(const shr::GString&, int, int) override {}
        void ProgressStop() override {}
        void ProgressProportion(double f) override
        {
            // Lets the early reports through and throws once more than 0.3 is done, so that the
            // cancel arrives after the work has begun.
            if (f > 0.3) throw shr::AbortException(u"", u"", 0);
        }
        void ProgressIndeterminate() override {}
        void ProgressMessage(const shr::GString&) override {}
    } cancel;
    GBitmap bm;
    ASSERT_TRUE(bm.Allocate(8, 200, CF_RGB24));
    EXPECT_THROW(bm.ChangeBrightness(0.5, &cancel), shr::AbortException);
    // The finished change would have turned 0 into 127.5, rounded to 128, so a 0 here shows that
    // the cancelled work was not kept.
    EXPECT_EQ(0, Read(bm, 3, 150)[0]);
    EXPECT_EQ(CF_RGB24, bm.GetColorFormat());
}

TEST(BitmapMedian, EqualsASortOfEachWindowWithEdgesReplicated)
{
    const int w = 17, h = 13;
    GBitmap src;
    ASSERT_TRUE(src.Allocate(w, h, CF_BGRA32));
    unsigned seed = 7;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE p[4];
            // The generator starts from a fixed seed and wraps as unsigned arithmetic does, so a
            // failure can be repeated with the same picture.
            for (BYTE& v : p) v = static_cast<BYTE>((seed = seed * 1103515245 + 12345) >> 16);
            src.WriteBGRA(y, x, 1, p);
        }
    for (int n : {3, 5, 7, 9, 11}) {
        SCOPED_TRACE(n);
        GBitmap bm;
        ASSERT_TRUE(bm.Allocate(w, h, CF_BGRA32));
        // The filter changes its bitmap in place, so each window size starts from a fresh copy.
        // Copying row by row makes no assumption about the distance between rows.
        for (int y = 0; y < h; ++y) std::copy_n(src.GetRow(y), w * 4, bm.GetRow(y));
        ASSERT_TRUE(bm.MedianFilter(n, nullptr));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::vector<BYTE> got = Read(bm, x, y);
                for (int c = 0; c < 3; ++c) {
                    std::vector<BYTE> window;
                    // Division truncates towards zero, so n = 3 runs from -1 to 1 and n = 11 from
                    // -5 to 5. Coordinates outside the image are clamped, which repeats the edge
                    // pixels.
                    for (int dy = -n / 2; dy <= n / 2; ++dy)
                        for (int dx = -n / 2; dx <= n / 2; ++dx)
                            window.push_back(Read(src, std::clamp(x + dx, 0, w - 1), std::clamp(y + dy, 0, h - 1))[c]);
                    // The window has an odd number of values, so the median is a single element:
                    // index 4 of 9 when n is 3.
                    std::nth_element(window.begin(), window.begin() + window.size() / 2, window.end());
                    ASSERT_EQ(window[window.size() / 2], got[c]) << x << "," << y << " channel " << c;
                }
                ASSERT_EQ(Read(src, x, y)[3], got[3]);
            }
    }
    GBitmap bm;
    ASSERT_TRUE(bm.Allocate(4, 4, CF_Gray8));
    // Even sizes are refused, and so are the odd sizes just outside the range of 3 to 11.
    for (int n : {1, 2, 4, 13}) EXPECT_FALSE(bm.MedianFilter(n, nullptr)) << n;
}

// ---- resize

namespace {

// A smooth colour picture.
void Smooth(GBitmap& bm, int w, int h, int cf)
{
    ASSERT_TRUE(bm.Allocate(w, h, cf));
    std::vector<BYTE> line(static_cast<std::size_t>(w) * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The three formulas stay within 28 to 228, 40 to 210 and 38 to 218, so no channel is
            // flattened by clamping.
            line[4 * x] = Round255(128 + 100 * std::sin(x / 9.0) * std::cos(y / 13.0));
            line[4 * x + 1] = Round255(40 + 170.0 * (x + y) / (w + h));
            line[4 * x + 2] = Round255(128 + 90 * std::cos((x - y) / 11.0));
            line[4 * x + 3] = 255;
        }
        bm.WriteBGRA(y, 0, w, line.data());
    }
}

std::filesystem::path TempDir()
{
    // The process id keeps test processes that run at the same time out of each other's files.
    auto dir = std::filesystem::temp_directory_path() / ("rasterlib2_resize_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace

TEST(BitmapResize, EachMethodAgreesWithGdalsResampling)
{
    const auto dir = TempDir();
    GBitmap src;
    Smooth(src, 120, 90, CF_RGB24);
    const std::string in = (dir / "in.tif").string();
    ASSERT_TRUE(plotix_test::WriteGeoTiff(src, in));
    struct Case {
        int method;
        const char* gdal;
        int w, h;
    };
    // Nearest, bilinear and B-spline are tried both larger and smaller than the 120 x 90 source.
    // The output file is named after the filter and width, so two cases with the same filter need
    // different widths.
    const Case cases[] = {{RM_Nearest, "near", 240, 180},      {RM_Nearest, "near", 60, 45},
                          {RM_Bilinear, "bilinear", 251, 173}, {RM_Bilinear, "bilinear", 100, 80},
                          {RM_CardinalCubic, "cubic", 240, 200}, {RM_CubicBSpline, "cubicspline", 200, 150},
                          {RM_CubicBSpline, "cubicspline", 70, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gdal << " " << c.w << "x" << c.h);
        const std::string out = (dir / (std::string(c.gdal) + std::to_string(c.w) + ".tif")).string();
        const std::string cmd = "gdal_translate -q -outsize " + std::to_string(c.w) + " " + std::to_string(c.h) +
                                " -r " + c.gdal + " " + in + " " + out;
        ASSERT_TRUE(plotix_test::RunTool(cmd));
        int gw = 0, gh = 0;
        const std::vector<BYTE> ref = plotix_test::ReadRgb(out, gw, gh);
        ASSERT_EQ(c.w, gw);
        ASSERT_EQ(c.h, gh);
        GCachedBitmap bm;
        ASSERT_TRUE(bm.Create(src, RECT{0, 0, 120, 90}, c.w, c.h, c.method, nullptr));
        ASSERT_EQ(c.w, bm.GetWidth());
        ASSERT_EQ(c.h, bm.GetHeight());
        EXPECT_EQ(CF_RGB24, bm.GetColorFormat());
        double sum = 0;
        int worst = 0;
        std::vector<BYTE> line(static_cast<std::size_t>(c.w) * 4);
        for (int y = 0; y < c.h; ++y) {
            bm.ReadBGRA(y, 0, c.w, line.data());
            for (int x = 0; x < c.w; ++x)
                for (int k = 0; k < 3; ++k) {
                    // Index 2 - k turns the bitmap's blue, green, red order into the reference's
                    // red, green, blue.
                    const int d = std::abs(line[4 * x + 2 - k] - ref[(static_cast<std::size_t>(y) * c.w + x) * 3 + k]);
                    sum += d;
                    worst = std::max(worst, d);
                }
        }
        const double mean = sum / (3.0 * c.w * c.h);
        EXPECT_LE(mean, 2.0);
        // Nearest copies source pixels without arithmetic, so it has to match exactly. The other
        // methods may round differently and are held only to a mean difference of 2 levels.
        if (c.method == RM_Nearest) {
            EXPECT_EQ(0, worst);
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(BitmapResize, BCSplineIsItsKernelEvaluatedDirectly)
{
    // At a whole-pixel position the weights are 16/18 for the pixel itself and 1/18 for each
    // neighbour, which add up to 1.
    EXPECT_NEAR(16.0 / 18.0, BCSplineKernel(0.0), 1e-12);
    EXPECT_NEAR(1.0 / 18.0, BCSplineKernel(1.0), 1e-12);
    EXPECT_EQ(0.0, BCSplineKernel(2.0));
    GBitmap src;
    Smooth(src, 40, 30, CF_RGB24);
    ASSERT_TRUE(src.ConvertToGray(nullptr));
    for (auto [w, h] : {std::pair{97, 71}, std::pair{17, 12}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        GCachedBitmap bm;
        ASSERT_TRUE(bm.Create(src, RECT{0, 0, 40, 30}, w, h, RM_BCSpline, nullptr));
        EXPECT_EQ(CF_Gray8, bm.GetColorFormat());
        // the kernel widened by the reduction, normalised, edges replicated
        auto weights = [](int n, int target, int i) {
            // For 40 pixels reduced to 17 the scale is about 2.353 and the kernel is widened as
            // much; for 97 the scale is below 1 and the width stays 1. Pixel centres lie at half
            // steps, so target 0 of 17 is centred on source position 0.676.
            const double scale = double(n) / target, widen = std::max(1.0, scale);
            const double centre = (i + 0.5) * scale - 0.5;
            std::vector<double> wt(n, 0.0);
            double sum = 0;
            // The kernel is zero from 2 on, so it reaches at most 5 source pixels at the strongest
            // reduction here, 30 to 12; 100 extra positions on each side are more than enough.
            for (int k = -100; k < n + 100; ++k) {
                const double v = BCSplineKernel((k - centre) / widen);
                // Weight that falls outside the image is added to the edge pixel, which has the
                // same effect as repeating that pixel.
                wt[std::clamp(k, 0, n - 1)] += v;
                sum += v;
            }
            for (double& v : wt) v /= sum;
            return wt;
        };
        int worst = 0;
        for (int j = 0; j < h; ++j) {
            const std::vector<double> wy = weights(30, h, j);
            for (int i = 0; i < w; ++i) {
                const std::vector<double> wx = weights(40, w, i);
                double acc = 0;
                // The two-dimensional weight is the product of the row and column weights, so the
                // whole source can be summed in one pass without an intermediate image.
                for (int y = 0; y < 30; ++y)
                    for (int x = 0; x < 40; ++x) acc += wy[y] * wx[x] * src.GetRow(y)[x];
                worst = std::max(worst, std::abs(Round255(acc) - bm.GetRow(j)[i]));
            }
        }
        EXPECT_LE(worst, 1);
    }
}

TEST(BitmapResize, ARectangleIsCutAndBadArgumentsAreRefused)
{
    GBitmap src;
    ASSERT_TRUE(src.Allocate(10, 10, CF_Indexed8));
    const ColorTableItem table[3] = {{0, 0, 0, 255}, {9, 9, 9, 255}, {50, 60, 70, 255}};
    src.FillColorTable(table, 3);
    src.GetRow(4)[6] = 2;
    GCachedBitmap bm;
    ASSERT_TRUE(bm.Create(src, RECT{5, 3, 9, 7}, 8, 8, RM_Nearest, nullptr));
    EXPECT_EQ(CF_Indexed8, bm.GetColorFormat());
    // The rectangle is 4 x 4 and doubles to 8 x 8. Source pixel (6, 4) lies at (1, 1) inside it,
    // so it fills columns and rows 2 to 3 of the result.
    EXPECT_EQ(2, bm.GetRow(2)[2]);
    EXPECT_EQ(2, bm.GetRow(3)[3]);
    EXPECT_EQ(0, bm.GetRow(0)[0]);
    ASSERT_TRUE(bm.Create(src, RECT{0, 0, 10, 10}, 5, 5, RM_Bilinear, nullptr));
    // Blended colours need not be in the source's table, so bilinear gives 32-bit pixels where
    // nearest kept the indexed format.
    EXPECT_EQ(CF_BGRA32, bm.GetColorFormat());
    // Three refusals: a width of zero, a method number that does not exist, and a rectangle that
    // starts to the right of the 10-pixel image.
    EXPECT_FALSE(bm.Create(src, RECT{0, 0, 10, 10}, 0, 5, RM_Bilinear, nullptr));
    EXPECT_FALSE(bm.Create(src, RECT{0, 0, 10, 10}, 5, 5, 6, nullptr));
    EXPECT_FALSE(bm.Create(src, RECT{12, 0, 20, 10}, 5, 5, RM_Nearest, nullptr));
    SetMemoryLimit(100000);
    EXPECT_FALSE(bm.Create(src, RECT{0, 0, 10, 10}, 30000, 30000, RM_BCSpline, nullptr));
    // The limit is not tied to one bitmap, so it is set back before anything else allocates.
    SetMemoryLimit(0);
    // The width is still that of the last successful call, so the refused calls left the bitmap
    // alone.
    EXPECT_EQ(5, bm.GetWidth());
}
