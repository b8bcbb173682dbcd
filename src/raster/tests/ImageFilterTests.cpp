// Image processing on pixels: binarizing, frame, colour to HSI, preview
// sample sizes, edge detection (steps and against OpenCV's Canny), erosion
// and dilation against OpenCV's morphology, black and white, and thinning
// of a bitmap with its cancel.
#include "RasterTestSupport.h"

#include "objects/CachedBitmap.h"
#include "raster/ImageProcessing.h"
#include "raster/filters/EdgeDetectProcessing.h"
#include "raster/filters/ImageMorpProcessing.h"

#include <rasterlib2/Bitmap.h>

#include <opencv2/imgproc.hpp>

#include <cstring>
#include <random>
#include <string>

namespace {

// A 32-bit bitmap of w x h with pixel (x, y) = f(x, y).
std::unique_ptr<pxm::GCachedBitmap> MakeBitmap(int w, int h, const std::function<PixelBGRA(int, int)>& f)
{
    auto bm = std::make_unique<pxm::GCachedBitmap>();
    EXPECT_TRUE(bm->Create(w, h, pxm::CF_BGRA32));
    // The accessor is opened for writing (true), and Commit runs after the last SetPixel and
    // before the bitmap is handed out. f is called row by row, left to right, so a generator that
    // draws random numbers yields the same picture for the same seed.
    CBitmapPixelAccess access(bm.get(), true);
    EXPECT_TRUE(access.SetCacheSize(100, 0));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) access.SetPixel(x, y, f(x, y));
    access.Commit();
    return bm;
}

// Reads row by row, so pixel (x, y) sits at index y * width + x. ToMat and the tests that index
// the result directly depend on that order.
std::vector<PixelBGRA> Pixels(pxm::GBitmap& bm)
{
    std::vector<PixelBGRA> out;
    CBitmapPixelAccess access(&bm, false);
    EXPECT_TRUE(access.SetCacheSize(100, 0));
    for (int y = 0; y < bm.GetHeight(); ++y)
        for (int x = 0; x < bm.GetWidth(); ++x) out.push_back(access.GetPixel(x, y));
    return out;
}

// Channels of a bitmap as an OpenCV image (blue, green, red, alpha).
cv::Mat ToMat(pxm::GBitmap& bm)
{
    // A Mat that allocates its own data has no gaps between rows, which is what lets one memcpy
    // fill it. The copy counts four bytes for each pixel, so it also needs PixelBGRA to be exactly
    // four bytes in the channel order of the Mat.
    cv::Mat m(bm.GetHeight(), bm.GetWidth(), CV_8UC4);
    const auto px = Pixels(bm);
    std::memcpy(m.data, px.data(), px.size() * 4);
    return m;
}

std::unique_ptr<pxm::GCachedBitmap> RandomColourBitmap(int w, int h, unsigned seed)
{
    // Alpha is random too, so a filter that touches it shows up in the comparisons. Braced
    // initialisers are evaluated left to right, which fixes the order of the draws as blue, green,
    // red, alpha and makes a seed reproducible.
    std::mt19937 rng(seed);
    return MakeBitmap(w, h, [&](int, int) {
        return PixelBGRA{static_cast<BYTE>(rng()), static_cast<BYTE>(rng()), static_cast<BYTE>(rng()),
                         static_cast<BYTE>(rng())};
    });
}

PixelBGRA Grey(BYTE v) { return PixelBGRA{v, v, v, 255}; }

}  // namespace

TEST(ImageMatrix, ZeroSizesAndOutsideAccessAreRefused)
{
    EXPECT_TRUE(FailsCheck([] { ByteMatrix m(0, 5); }, "nXSize > 0 && nYSize > 0"));
    EXPECT_TRUE(FailsCheck([] { ByteMatrix m(5, 0); }, "nXSize > 0 && nYSize > 0"));
    // The first constructor argument is the number of rows and the second the number of columns:
    // m(3, 4) refuses row 3 and, within row 0, column 4. A negative row is refused by the same
    // condition as one past the end.
    ByteMatrix m(3, 4);
    EXPECT_TRUE(FailsCheck([&] { (void)m[3]; }, "i >= 0 && i < m_nYSize"));
    EXPECT_TRUE(FailsCheck([&] { (void)m[0][4]; }, "j >= 0 && j < m_nXSize"));
    EXPECT_TRUE(FailsCheck([&] { (void)m[-1]; }, "i >= 0 && i < m_nYSize"));
}

TEST(ImageMatrix, GreyRuleAndThresholdWhenBinarizing)
{
    // Colours are written blue, green, red, alpha. The grey is red when red is below blue,
    // otherwise the smaller of blue and green. So {50, 10, 20} gives 20 although green is lower,
    // while {50, 60, 70} compares blue with green and gives 50.
    struct Case {
        PixelBGRA c;
        unsigned char grey;
    } cases[] = {
        {{200, 10, 100, 255}, 100},  // red below blue: green not compared
        {{200, 10, 250, 255}, 10},   // red above blue: green compared
        {{50, 10, 20, 255}, 20},
        {{50, 60, 70, 255}, 50},
        {{128, 128, 128, 255}, 128},
    };
    for (const Case& c : cases) EXPECT_EQ(c.grey, BinarizingGrey(c.c)) << int(c.c.b) << "," << int(c.c.g) << "," << int(c.c.r);

    // 128 is foreground, 129 background; pixel (x, y) is row y, column x.
    auto bm = MakeBitmap(3, 2, [](int x, int y) { return Grey(static_cast<BYTE>(127 + x + 3 * y)); });
    CBitmapPixelAccess access(bm.get(), false);
    ASSERT_TRUE(access.SetCacheSize(100, 0));
    // The matrix takes rows first, so a bitmap 3 wide and 2 high needs ByteMatrix(2, 3).
    ByteMatrix m(2, 3);
    CImageProcessing run;
    ASSERT_TRUE(run.ImageToMatrix(m, &access, 128));
    // The greys are 127, 128, 129 in the first row and 130, 131, 132 in the second. Against
    // threshold 128 only the first two become foreground, stored as 0; the rest become 255.
    const unsigned char want[2][3] = {{0, 0, 255}, {255, 255, 255}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(want[y][x], m(y, x)) << x << "," << y;
}

TEST(ImageMatrix, FrameCoversSmallImagesAndOneRowImagesAreRefused)
{
    // The frame is two cells wide on each side, so with up to 4 rows the top and bottom parts meet
    // and nothing of the zero-filled matrix remains. The 6x6 matrix below is large enough to keep
    // a 2x2 centre at 0.
    for (int rows = 2; rows <= 4; ++rows) {
        ByteMatrix m(rows, 6);
        CImageProcessing::SetBackgroundFrame(m);
        EXPECT_TRUE(std::all_of(m.Data(), m.Data() + m.GetElementCount(), [](unsigned char v) { return v == 255; }))
            << rows;
    }
    ByteMatrix big(6, 6);
    CImageProcessing::SetBackgroundFrame(big);
    EXPECT_EQ(0, big(2, 2));
    EXPECT_EQ(0, big(3, 3));
    EXPECT_TRUE(HasBackgroundFrame(big));

    // The presenter has to exist before the refused calls so that it can record the message they
    // raise. The pixels are compared as well, because a refusal must leave the bitmap as it was.
    plotix_test::InstalledPresenter boxes;
    auto line = MakeBitmap(7, 1, [](int, int) { return Grey(0); });
    const auto before = Pixels(*line);
    CImageProcessing run;
    EXPECT_FALSE(run.ThinImage(line.get(), 0));
    EXPECT_FALSE(run.CannyEdgeDetect(line.get(), 0.75f, 10, 50, false));
    EXPECT_EQ(before, Pixels(*line));
    EXPECT_TRUE(boxes.Saw("too small"));
}

TEST(ImageMatrix, HueSaturationIntensity)
{
    // Hue is in degrees with red at 0, green at 120 and blue at 240; saturation runs from 0 to 1,
    // and intensity is the mean of the channels, so one full channel gives 255 / 3 = 85. A grey
    // has no hue of its own and reports 0 for both hue and saturation.
    struct Case {
        PixelBGRA c;
        double h, s, i;
    } cases[] = {
        {{90, 90, 90, 255}, 0, 0, 90},
        {{0, 0, 255, 255}, 0, 1, 85},
        {{0, 255, 0, 255}, 120, 1, 85},
        {{255, 0, 0, 255}, 240, 1, 85},
    };
    for (const Case& c : cases) {
        const HSI hsi = RGBToHSI(c.c);
        EXPECT_NEAR(c.h, hsi.h, 1e-4);
        EXPECT_NEAR(c.s, hsi.s, 1e-9);
        EXPECT_NEAR(c.i, hsi.i, 1e-9);
    }
}

TEST(ImageMatrix, PreviewSampleSizes)
{
    // The longer side is brought down to the cap and the other follows in proportion: 1000x250
    // with cap 400 gives 400 and 250 * 400 / 1000 = 100. Images within the cap keep their size,
    // and an empty side makes both results 0. In the last case 3 * 400 / 2000000000 falls to 0
    // whole pixels, so callers can receive a zero height from an image that is not empty.
    struct Case {
        int w, h, cap, cx, cy;
    } cases[] = {
        {1000, 250, 400, 400, 100}, {100, 300, 400, 100, 300}, {250, 1000, 400, 100, 400},
        {1000, 1000, 500, 500, 500}, {399, 10, 400, 399, 10},   {0, 10, 400, 0, 0},
        {2000000000, 3, 400, 400, 0},
    };
    for (const Case& c : cases) {
        const SampleSize s = PreviewSampleSize(c.w, c.h, c.cap);
        EXPECT_EQ(c.cx, s.cx) << c.w << "x" << c.h;
        EXPECT_EQ(c.cy, s.cy) << c.w << "x" << c.h;
    }
}

TEST(EdgeDetection, KernelLengthsAndTheDarkenedBorder)
{
    for (auto [sigma, length] : {std::pair{0.1f, 3}, {0.75f, 5}, {3.0f, 15}}) {
        const auto k = CGrayScaleEdgeDetect::MakeGaussianKernel(sigma);
        EXPECT_EQ(length, static_cast<int>(k.size())) << sigma;
        EXPECT_EQ(length, CGrayScaleEdgeDetect::KernelLength(sigma));
        float sum = 0;
        for (float v : k) sum += v;
        EXPECT_NEAR(1.0, sum, 1e-6);
    }
    // Kernel weights that hang over the border count as zero and the rest are not rescaled, so
    // white darkens at the edge. For deviation 0.75 the five weights are about 0.015, 0.219,
    // 0.532, 0.219 and 0.015. Column 0 loses two of them, leaving 0.766 * 255 = 195; column 1
    // loses one, leaving 251; column 2 has the full sum. Row 4 of 9 is far enough from the top and
    // bottom to show the horizontal effect alone.
    const int cols = 12, rows = 9;
    std::vector<unsigned char> white(cols * rows, 255), out(cols * rows);
    CGrayScaleEdgeDetect detect;
    ASSERT_TRUE(detect.GaussianSmooth(white.data(), out.data(), cols, rows, 0.75f));
    const unsigned char* mid = out.data() + 4 * cols;
    EXPECT_EQ((std::vector<int>{195, 251, 255, 255}), (std::vector<int>{mid[0], mid[1], mid[2], mid[3]}));
    EXPECT_EQ((std::vector<int>{255, 251, 195}), (std::vector<int>{mid[cols - 3], mid[cols - 2], mid[cols - 1]}));
}

// The row-wise smoothing gives every pixel exactly the float sum of its
// truncated kernel taken pixel by pixel in kernel order, on grey noise of
// sizes around the kernel's, for the smallest, default and largest deviations.
TEST(EdgeDetection, SmoothingEqualsThePixelByPixelSum)
{
    std::mt19937 rng(11);
    for (float sigma : {0.1f, 0.75f, 3.0f})
        for (auto [cols, rows] : {std::pair{15, 15}, {16, 31}, {97, 40}}) {
            std::vector<unsigned char> in(cols * rows), out(cols * rows);
            for (auto& v : in) v = static_cast<unsigned char>(rng());
            ASSERT_TRUE(CGrayScaleEdgeDetect().GaussianSmooth(in.data(), out.data(), cols, rows, sigma));
            const auto w = CGrayScaleEdgeDetect::MakeGaussianKernel(sigma);
            const int h = static_cast<int>(w.size()) / 2;
            std::vector<float> tmp(cols * rows);
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < cols; ++x) {
                    float sum = 0;
                    // The bounds keep x - h + k between 0 and cols - 1. With h = 2 and x = 0, k
                    // runs from 2 to 4, so only the pixels at 0, 1 and 2 contribute. The order of
                    // k matters because float addition is not associative, and the test demands
                    // exact equality.
                    for (int k = std::max(0, h - x); k <= std::min(2 * h, cols - 1 - x + h); ++k)
                        sum += in[y * cols + x - h + k] * w[2 * h - k];
                    tmp[y * cols + x] = sum;
                }
            // The horizontal sums stay as unrounded floats in tmp, and rounding happens once,
            // after the vertical pass. Rounding between the passes would change some results.
            // Mismatches are counted so that a failure gives one message per size instead of one
            // per pixel.
            int differ = 0;
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < cols; ++x) {
                    float sum = 0;
                    for (int k = std::max(0, h - y); k <= std::min(2 * h, rows - 1 - y + h); ++k)
                        sum += tmp[(y - h + k) * cols + x] * w[2 * h - k];
                    // Adding 0.5 before the cast rounds to the nearest value, and the cap at 255
                    // keeps a sum slightly above white from leaving the range of a byte.
                    differ += out[y * cols + x] != static_cast<unsigned char>(std::min(255.f, std::fabs(sum) + 0.5f));
                }
            EXPECT_EQ(differ, 0) << sigma << " " << cols << "x" << rows;
        }
}

TEST(EdgeDetection, SuppressionFollowsTheGradientDirection)
{
    // For each direction class: a neighbour on the gradient line that
    // suppresses the centre, and one off the line that does not.
    struct Case {
        int dx, dy;
        int onR, onC, offR, offC;
    } cases[] = {
        {-1, -2, -1, -1, 0, -1}, {-2, -1, 0, -1, -1, 0}, {-2, 1, 1, -1, -1, -1}, {-1, 2, 1, 0, 0, -1},
        {1, -2, -1, 1, 1, 1},    {2, -1, 0, 1, -1, 0},   {1, 2, 1, 1, 1, -1},    {2, 1, -1, -1, -1, 1},
    };
    // The 3x3 magnitudes hold 10 in the centre and 30 in one neighbour. In each class the smaller
    // difference is half the larger, so a neighbour on the line is weighted 0.5 and contributes
    // 15, which still beats 10. For (-1, -2) that is the upper left neighbour, index 0, while the
    // left one, index 3, has no influence.
    for (const Case& c : cases) {
        for (bool on : {true, false}) {
            std::int16_t mag[9] = {}, dx[9] = {}, dy[9] = {};
            unsigned char out[3] = {7, 7, 7};
            mag[4] = 10;
            dx[4] = static_cast<std::int16_t>(c.dx);
            dy[4] = static_cast<std::int16_t>(c.dy);
            mag[on ? (1 + c.onR) * 3 + 1 + c.onC : (1 + c.offR) * 3 + 1 + c.offC] = 30;
            // The differences are passed for the middle row only, hence the offset of 3, while the
            // magnitudes need all three rows. The first and last columns lack neighbours on one
            // side and are not written, so they keep the 7 they started with.
            CGrayScaleEdgeDetect::NonMaxSuppress(mag, mag + 3, mag + 6, dx + 3, dy + 3, out, 3);
            EXPECT_EQ(on ? 0 : 10, out[1]) << c.dx << "," << c.dy << (on ? " on the line" : " off the line");
            EXPECT_EQ(7, out[0]);
            EXPECT_EQ(7, out[2]);
        }
    }
}

// The branch-free row gives every pixel the result of the direction table
// taken class by class, on random differences with zeros, ties and
// magnitudes that are and are not |dx| + |dy|.
TEST(EdgeDetection, SuppressionRowEqualsTheDirectionTable)
{
    // z1 and z2 are the magnitudes on opposite sides of the pixel along the gradient, interpolated
    // between a straight and a diagonal neighbour with c, the smaller difference over the larger.
    // Only a strictly larger side suppresses, so ties survive, and survivors are capped at 255.
    // With dx and dy both 0 the last branch divides 0 by 0; comparisons with the resulting NaN are
    // false, so a nonzero magnitude is kept. A replacement must reproduce that case too.
    auto table = [](const std::int16_t* a, const std::int16_t* m, const std::int16_t* b, int x, float dx, float dy) {
        float c, z1, z2;
        auto lerp = [&c](int p, int q) { return (1 - c) * p + c * q; };
        if (dx < 0 && dy < 0 && dy < dx) c = dx / dy, z1 = lerp(a[x], a[x - 1]), z2 = lerp(b[x], b[x + 1]);
        else if (dx < 0 && dy < 0) c = dy / dx, z1 = lerp(m[x - 1], a[x - 1]), z2 = lerp(m[x + 1], b[x + 1]);
        else if (dx < 0 && dx + dy < 0) c = dy / -dx, z1 = lerp(m[x - 1], b[x - 1]), z2 = lerp(m[x + 1], a[x + 1]);
        else if (dx < 0) c = -dx / dy, z1 = lerp(b[x], b[x - 1]), z2 = lerp(a[x], a[x + 1]);
        else if (dy < 0 && dx + dy < 0) c = dx / -dy, z1 = lerp(b[x], b[x - 1]), z2 = lerp(a[x], a[x + 1]);
        else if (dy < 0) c = -dy / dx, z1 = lerp(m[x + 1], a[x + 1]), z2 = lerp(m[x - 1], b[x - 1]);
        else if (dx < dy) c = dx / dy, z1 = lerp(b[x], b[x + 1]), z2 = lerp(a[x], a[x - 1]);
        else c = dy / dx, z1 = lerp(m[x + 1], b[x + 1]), z2 = lerp(m[x - 1], a[x - 1]);
        return m[x] == 0 || z1 > m[x] || z2 > m[x] ? 0 : std::min<int>(m[x], 255);
    };
    std::mt19937 rng(3);
    for (int round = 0; round < 40; ++round) {
        const int cols = 3 + static_cast<int>(rng() % 90);
        std::vector<std::int16_t> mag(3 * cols), dx(cols), dy(cols);
        for (int x = 0; x < cols; ++x) {
            // Zero, equal and opposite differences are drawn far more often than chance would
            // give, because they lie on the boundaries between direction classes, where a wrong
            // comparison would show.
            dx[x] = static_cast<std::int16_t>(rng() % 4 == 0 ? 0 : static_cast<int>(rng() % 511) - 255);
            const int pick = static_cast<int>(rng() % 5);
            const int other = static_cast<int>(rng() % 511) - 255;
            dy[x] = static_cast<std::int16_t>(pick == 0 ? 0 : pick == 1 ? dx[x] : pick == 2 ? -dx[x] : other);
        }
        // Magnitudes up to 599 exercise the cap at 255. On even rounds the middle row is then
        // replaced by |dx| + |dy|; on odd rounds it stays independent of the differences, which
        // also allows a nonzero magnitude where both are 0.
        for (int k = 0; k < 3 * cols; ++k) mag[k] = static_cast<std::int16_t>(rng() % 600);
        for (int x = 0; x < cols && round % 2 == 0; ++x)
            mag[cols + x] = static_cast<std::int16_t>(std::abs(dx[x]) + std::abs(dy[x]));
        std::vector<unsigned char> out(cols, 7);
        const std::int16_t *above = mag.data(), *row = above + cols, *below = row + cols;
        CGrayScaleEdgeDetect::NonMaxSuppress(above, row, below, dx.data(), dy.data(), out.data(), cols);
        for (int x = 1; x < cols - 1; ++x)
            ASSERT_EQ(table(above, row, below, x, dx[x], dy[x]), out[x])
                << "dx " << dx[x] << " dy " << dy[x] << " m " << mag[cols + x];
    }
}

// The trace over pixel states gives the edges of a plain neighbour-by-
// neighbour trace, on random magnitudes with matrix borders and paths that meet.
TEST(EdgeDetection, HysteresisEqualsAPlainTrace)
{
    std::mt19937 rng(9);
    for (int round = 0; round < 30; ++round) {
        const int rows = 2 + static_cast<int>(rng() % 40), cols = 2 + static_cast<int>(rng() % 40);
        // The range of high starts at low, so equal thresholds occur. The matrices have at most 41
        // * 41 = 1681 cells, fewer than the 10000 steps a trace may take, so the plain trace needs
        // no limit of its own.
        const int low = 10 + static_cast<int>(rng() % 20), high = low + static_cast<int>(rng() % 40);
        ByteMatrix s(rows, cols), out(rows, cols), expected(rows, cols);
        for (std::size_t k = 0; k < s.GetElementCount(); ++k)
            s.Data()[k] = rng() % 3 == 0 ? 0 : static_cast<unsigned char>(rng());
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                // Seeds are taken in row order, and one already reached by an earlier trace is
                // skipped.
                if (s(r, c) < high || expected(r, c)) continue;
                int y = r, x = c;
                expected(y, x) = 1;
                // The trace moves to the first unvisited neighbour at or above low, scanning from
                // upper left to lower right, and never returns to try another branch. At a fork
                // the other arm therefore stays background unless another trace reaches it. A
                // flood fill would find more edges and would not match.
                for (bool moved = true; moved;) {
                    moved = false;
                    for (int dr = -1; dr <= 1 && !moved; ++dr)
                        for (int dc = -1; dc <= 1 && !moved; ++dc) {
                            const int ny = y + dr, nx = x + dc;
                            const bool inside = ny >= 0 && ny < rows && nx >= 0 && nx < cols;
                            if ((dr == 0 && dc == 0) || !inside || s(ny, nx) < low || expected(ny, nx)) continue;
                            expected(ny, nx) = 1;
                            y = ny, x = nx, moved = true;
                        }
                }
            }
        // Hysteresis takes high before low. It writes edges as 0 and background as 255, the
        // reverse of the 1 and 0 used in expected.
        ASSERT_TRUE(CGrayScaleEdgeDetect().Hysteresis(high, low, out, s));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c)
                ASSERT_EQ(expected(r, c) ? 0 : 255, out(r, c)) << rows << "x" << cols << " at " << r << "," << c;
    }
}

TEST(EdgeDetection, HysteresisSeedsTracesAndBudget)
{
    CGrayScaleEdgeDetect detect;
    {
        // A seed exactly at high, a neighbour exactly at low, one below low.
        ByteMatrix s(5, 7), out(5, 7);
        s(2, 2) = 50;
        s(2, 3) = 10;
        s(2, 4) = 9;
        ASSERT_TRUE(detect.Hysteresis(50, 10, out, s));
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 7; ++c)
                EXPECT_EQ((r == 2 && (c == 2 || c == 3)) ? 0 : 255, out(r, c)) << r << "," << c;
    }
    {
        // An upward path of 10100 pixels from a single seed: the seed and 10000 more calls.
        const int rows = 10100;
        // The seed is in the last row, 10099, and the trace climbs 10000 rows to row 99. That
        // makes 10001 edge pixels; rows 98 to 0 stay background although their value 20 is above
        // low.
        ByteMatrix s(rows, 3), out(rows, 3);
        for (int r = 0; r < rows; ++r) s(r, 1) = 20;
        s(rows - 1, 1) = 50;
        ASSERT_TRUE(detect.Hysteresis(50, 10, out, s));
        EXPECT_EQ(10001, std::count(out.Data(), out.Data() + out.GetElementCount(), 0));
        EXPECT_EQ(0, out(rows - 10001, 1));
        EXPECT_EQ(255, out(rows - 10002, 1));
    }
    {
        // Over 90% zeros: both thresholds 0.
        ByteMatrix s(10, 10);
        // One nonzero cell in a hundred leaves 99% zeros. The outputs start at -1 so that the
        // zeros checked below must have been written by the call.
        s(4, 4) = 80;
        int high = -1, low = -1;
        CGrayScaleEdgeDetect::EstimateThresholds(s, high, low);
        EXPECT_EQ(0, high);
        EXPECT_EQ(0, low);
    }
}

TEST(EdgeDetection, AllBlackGivesWhiteAndAutomaticThresholdsGiveBlack)
{
    CImageProcessing run;
    ByteMatrix black(20, 20);
    // Here low comes before high, unlike in Hysteresis: 10 is low and 50 is high. A uniform black
    // image has no gradient, so it comes back entirely as background.
    ASSERT_TRUE(run.CannyEdgeDetectMatrix(black, 0.75f, 10, 50, false));
    EXPECT_TRUE(std::all_of(black.Data(), black.Data() + black.GetElementCount(), [](unsigned char v) { return v == 255; }));

    // All pixels inside the two-pixel frame are expected as edges, flat areas included. That is
    // what thresholds of 0 lead to, since a magnitude of 0 then already counts as a seed.
    auto shape = BlankMatrix(20, 20);
    for (int r = 8; r < 12; ++r)
        for (int c = 8; c < 12; ++c) (*shape)(r, c) = 0;
    ASSERT_TRUE(run.CannyEdgeDetectMatrix(*shape, 0.75f, 10, 5, false));  // high below low: estimated
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 20; ++c) {
            const bool frame = r < 2 || c < 2 || r >= 18 || c >= 18;
            EXPECT_EQ(frame ? 255 : 0, (*shape)(r, c)) << r << "," << c;
        }
}

TEST(EdgeDetection, AgreesWithOpenCvCannyOnFilledShapes)
{
    const int w = 240, h = 200;
    cv::Mat img(h, w, CV_8U, cv::Scalar(255));
    cv::circle(img, {70, 70}, 40, cv::Scalar(0), cv::FILLED);
    cv::rectangle(img, cv::Rect(130, 30, 80, 50), cv::Scalar(0), cv::FILLED);
    const std::vector<cv::Point> tri = {{40, 180}, {120, 120}, {200, 175}};
    cv::fillConvexPoly(img, tri, cv::Scalar(0));

    for (float sigma : {0.75f, 1.5f}) {
        const int low = 10, high = 50;
        ByteMatrix m(h, w);
        // Both sides store their rows without gaps, so the image can be copied in one piece.
        std::memcpy(m.Data(), img.data, m.GetElementCount());
        CImageProcessing run;
        ASSERT_TRUE(run.CannyEdgeDetectMatrix(m, sigma, low, high, false));
        cv::Mat ours(h, w, CV_8U);
        // OpenCV marks edges with 255 and background with 0, so the matrix values are swapped
        // before the sets are compared and counted.
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) ours.at<unsigned char>(r, c) = m(r, c) == 0 ? 255 : 0;

        const auto k = CGrayScaleEdgeDetect::MakeGaussianKernel(sigma);
        // This Mat only wraps the vector's memory, so k has to stay alive and unchanged while the
        // kernel is in use.
        cv::Mat kernel(static_cast<int>(k.size()), 1, CV_32F, const_cast<float*>(k.data()));
        cv::Mat blurred, theirs;
        // The constant border is 0, which darkens the edge of the image in the same way as
        // GaussianSmooth does.
        cv::sepFilter2D(img, blurred, CV_8U, kernel, kernel, {-1, -1}, 0, cv::BORDER_CONSTANT);
        // The 3x3 Sobel operator weights its rows 1, 2, 1, so its answer to a step is four times a
        // plain difference; 10 and 50 become 40 and 200. The final false selects |dx| + |dy| as
        // the magnitude instead of the Euclidean length.
        cv::Canny(blurred, theirs, low * 4, high * 4, 3, false);

        // Away from the frame, each edge set lies within 1 pixel of the other.
        const cv::Rect inner(6, 6, w - 12, h - 12);
        // Gives the share of edge pixels in a that have an edge of b within one pixel. It is
        // checked both ways, since one direction alone would accept extra edges in the other set.
        // An empty a gives 0, so finding nothing fails the test. Growing b before cropping lets
        // edges just outside the inner rectangle count.
        auto within = [&](const cv::Mat& a, const cv::Mat& b) {
            cv::Mat grown;
            cv::dilate(b, grown, cv::Mat::ones(3, 3, CV_8U));
            const cv::Mat ai = a(inner), gi = grown(inner);
            const int total = cv::countNonZero(ai);
            cv::Mat hit;
            cv::bitwise_and(ai, gi, hit);
            return total == 0 ? 0.0 : static_cast<double>(cv::countNonZero(hit)) / total;
        };
        EXPECT_GT(cv::countNonZero(ours(inner)), 400) << sigma;
        EXPECT_GE(within(ours, theirs), 0.95) << sigma;
        EXPECT_GE(within(theirs, ours), 0.95) << sigma;
    }
}

// The reductions the bitmap holds are those built afresh from its pixels.
void ExpectFreshReductions(const pxm::GCachedBitmap& bm, const std::string& what)
{
    // The copy takes the pixels of bm and builds its own reductions with CommitAll. Levels count
    // from 1. A failed ASSERT leaves only this helper, not the calling test, and the count check
    // stops the loop from asking bm for levels it does not have.
    pxm::GCachedBitmap fresh;
    ASSERT_TRUE(fresh.Create(bm, nullptr));
    ASSERT_TRUE(fresh.CommitAll(nullptr));
    ASSERT_EQ(fresh.GetReductionCount(), bm.GetReductionCount()) << what;
    for (int level = 1; level <= fresh.GetReductionCount(); ++level) {
        const pxm::GBitmap* got = bm.GetPtrToPOTReduction(level);
        const pxm::GBitmap* want = fresh.GetPtrToPOTReduction(level);
        ASSERT_EQ(want->GetHeight(), got->GetHeight()) << what;
        for (int y = 0; y < want->GetHeight(); ++y)
            EXPECT_EQ(0, std::memcmp(want->GetRow(y), got->GetRow(y), static_cast<std::size_t>(want->GetRowBytes())))
                << what << " level " << level << " row " << y;
    }
}

TEST(Morphology, PassesMatchOpenCvInsideTheBorder)
{
    // One erosion pass is a 3x3 maximum (OpenCV's dilate), one dilation pass
    // a minimum (its erode), on blue, green and red; border and alpha stay.
    // The image's reductions follow the pixels, whether they existed before
    // the pass or not; 24-bit pixels go through a window of rows.
    enum Op { E, D };
    // Methods 2 and 3 repeat their pair for each pass: method 2 with 2 passes is erode, dilate,
    // erode, dilate, not two erosions followed by two dilations.
    struct Case {
        int method, passes;
        std::vector<Op> sequence;
    } cases[] = {
        {0, 1, {E}}, {0, 3, {E, E, E}}, {1, 1, {D}}, {1, 2, {D, D}}, {2, 2, {E, D, E, D}}, {3, 1, {D, E}}, {3, 2, {D, E, D, E}},
    };
    enum Start { Plain, Reduced, Rgb };
    unsigned seed = 1;
    for (const Case& c : cases) {
        for (Start start : {Plain, Reduced, Rgb}) {
            auto bm = RandomColourBitmap(13, 9, seed++);
            if (start == Reduced) {
                ASSERT_TRUE(bm->CommitAll(nullptr));
            }
            if (start == Rgb) {
                ASSERT_TRUE(bm->ConvertTo(pxm::CF_RGB24));
            }
            // Taken after the conversion to 24 bits, so that the expected alpha is the one the
            // converted bitmap reads back.
            const cv::Mat original = ToMat(*bm);
            cv::Mat want = original.clone();
            for (Op op : c.sequence) {
                cv::Mat next;
                if (op == E)
                    cv::dilate(want, next, cv::Mat::ones(3, 3, CV_8U));
                else
                    cv::erode(want, next, cv::Mat::ones(3, 3, CV_8U));
                // Only pixels with a complete 3x3 neighbourhood are replaced, here 11x7 of 13x9.
                // The border keeps its original values and feeds into the next operation, so this
                // copy has to happen after each step and not once at the end.
                const cv::Rect inner(1, 1, want.cols - 2, want.rows - 2);
                next(inner).copyTo(want(inner));
            }
            // OpenCV filters all four channels, so the original alpha is put back before the
            // comparison.
            std::vector<cv::Mat> ch;
            cv::split(want, ch);
            cv::extractChannel(original, ch[3], 3);
            cv::merge(ch, want);

            const std::string what = "method " + std::to_string(c.method) + " passes " + std::to_string(c.passes) +
                                     " start " + std::to_string(start);
            CImageMorpProcessing morph;
            ASSERT_TRUE(morph.ApplyMethod(bm.get(), c.method, c.passes));
            const cv::Mat got = ToMat(*bm);
            EXPECT_EQ(0, cv::norm(got, want, cv::NORM_INF)) << what;
            ExpectFreshReductions(*bm, what);
        }
    }
}

TEST(Morphology, SmallImagesAndSinglePixels)
{
    // Nothing inside: unchanged.
    auto thin = RandomColourBitmap(2, 7, 9);
    const auto before = Pixels(*thin);
    CImageMorpProcessing morph;
    ASSERT_TRUE(morph.Erode(thin.get(), 2));
    EXPECT_EQ(before, Pixels(*thin));

    // A black pixel dilates to a 3x3 square and a one-pixel line erodes away.
    auto dot = MakeBitmap(7, 7, [](int x, int y) { return Grey(x == 3 && y == 3 ? 0 : 255); });
    ASSERT_TRUE(morph.Dilate(dot.get(), 1));
    const auto px = Pixels(*dot);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(std::abs(x - 3) <= 1 && std::abs(y - 3) <= 1 ? 0 : 255, px[y * 7 + x].b);
    auto line = MakeBitmap(7, 7, [](int, int y) { return Grey(y == 3 ? 0 : 255); });
    ASSERT_TRUE(morph.Erode(line.get(), 1));
    const auto lp = Pixels(*line);
    // Columns 0 and 6 belong to the border, which a pass leaves alone, so the line stays black
    // there and only columns 1 to 5 are checked.
    for (int x = 1; x < 6; ++x) EXPECT_EQ(255, lp[3 * 7 + x].b) << x;
}

TEST(BlackAndWhite, EqualsOpenCvThresholdOfIntensityAndBrightness)
{
    for (int method : {0, 1})
        for (int threshold : {0, 77, 128, 255}) {
            // The seed depends on the threshold alone, so both methods are tried on the same
            // picture.
            auto bm = RandomColourBitmap(17, 11, 100 + threshold);
            const cv::Mat original = ToMat(*bm);
            cv::Mat grey(original.rows, original.cols, CV_8U);
            for (int r = 0; r < original.rows; ++r)
                for (int c = 0; c < original.cols; ++c) {
                    const cv::Vec4b p = original.at<cv::Vec4b>(r, c);
                    // Method 0 uses the channel mean in whole numbers, method 1 the largest
                    // channel. The sum is computed as int and so may exceed 255 before the
                    // division.
                    grey.at<unsigned char>(r, c) =
                        method == 0 ? static_cast<unsigned char>((p[0] + p[1] + p[2]) / 3) : std::max({p[0], p[1], p[2]});
                }
            cv::Mat bw;
            // THRESH_BINARY gives 255 only above the threshold, so a grey equal to it turns black.
            // Threshold 255 therefore blackens the whole image, and threshold 0 blackens only
            // greys of 0.
            cv::threshold(grey, bw, threshold, 255, cv::THRESH_BINARY);
            CImageProcessing run;
            ASSERT_TRUE(run.ConvertToMonochrome(bm.get(), method, threshold));
            const cv::Mat got = ToMat(*bm);
            for (int r = 0; r < got.rows; ++r)
                for (int c = 0; c < got.cols; ++c) {
                    const cv::Vec4b p = got.at<cv::Vec4b>(r, c);
                    const unsigned char v = bw.at<unsigned char>(r, c);
                    ASSERT_TRUE(p[0] == v && p[1] == v && p[2] == v) << method << " " << threshold << " at " << c << "," << r;
                    ASSERT_EQ(original.at<cv::Vec4b>(r, c)[3], p[3]);
                }
        }

    // Pure blue: intensity 85 (black at 128), brightness 255 (white).
    for (auto [method, want] : {std::pair{0, 0}, {1, 255}}) {
        auto blue = MakeBitmap(2, 2, [](int, int) { return PixelBGRA{255, 0, 0, 128}; });
        CImageProcessing run;
        ASSERT_TRUE(run.ConvertToMonochrome(blue.get(), method, 128));
        const PixelBGRA p = Pixels(*blue)[0];
        EXPECT_EQ(want, p.r);
        EXPECT_EQ(want, p.b);
        EXPECT_EQ(128, p.a);
    }
}

TEST(ImageThinning, ThinsTheBitmapAndACancelLeavesIt)
{
    auto bar = [] {
        return MakeBitmap(30, 20, [](int x, int y) { return Grey(x >= 5 && x < 25 && y >= 7 && y < 13 ? 20 : 230); });
    };
    for (int method : {0, 1, 2}) {
        auto bm = bar();
        CImageProcessing run;
        ASSERT_TRUE(run.ThinImage(bm.get(), method)) << method;
        const auto px = Pixels(*bm);
        // The bar starts as 20 x 6 = 120 pixels of grey 20, and only pixels of exactly 0 are
        // counted, so an image left unprocessed would give no ink. The bounds accept a thin line
        // of 6 to 39 pixels, as the three methods need not agree on its exact shape.
        const auto ink = std::count_if(px.begin(), px.end(), [](const PixelBGRA& p) { return p.b == 0; });
        EXPECT_GT(ink, 5) << method;
        EXPECT_LT(ink, 40) << method;
        EXPECT_TRUE(std::all_of(px.begin(), px.end(), [](const PixelBGRA& p) {
            return (p.b == 0 || p.b == 255) && p.b == p.g && p.b == p.r && p.a == 255;
        }));
    }

    GaugeFixture gauges;
    // The gauge reports a cancel partway through the thinning. ThinImage must then return false
    // with the bitmap untouched, not even binarized, so results may be written back only once the
    // work is complete.
    gauges.log.cancelAt = 25;
    auto bm = bar();
    const auto before = Pixels(*bm);
    CImageProcessing run(gauges.gauge.get());
    EXPECT_FALSE(run.ThinImage(bm.get(), 0));
    EXPECT_EQ(before, Pixels(*bm));
}

TEST(ImageProcessingMemory, WorkBuffersBeyondTheLimitGiveTheMessage)
{
    plotix_test::InstalledPresenter boxes;
    // The limit is not tied to an object in this test, so it would carry over into later tests.
    // The checks that follow are EXPECTs, which continue after a failure; an ASSERT there could
    // leave before the limit is set back to 0.
    pxm::SetMemoryLimit(1000);
    ByteMatrix m(40, 40);
    CImageProcessing run;
    EXPECT_FALSE(run.CannyEdgeDetectMatrix(m, 0.75f, 10, 50, false));
    EXPECT_EQ(nullptr, CImageProcessing::NewMatrix(100000, 100000));
    pxm::SetMemoryLimit(0);
    EXPECT_TRUE(boxes.Saw("Insufficient memory to perform operation"));
}
