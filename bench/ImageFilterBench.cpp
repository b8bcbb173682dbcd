// Edge detection (smoothing to hysteresis) and one erosion pass on a
// 4096 x 4096 scan of line work and text, beside OpenCV's GaussianBlur with
// the same kernel plus Canny, and its 3x3 dilate, single-threaded.
#include "objects/CachedBitmap.h"
#include "raster/filters/EdgeDetectProcessing.h"
#include "raster/filters/ImageMorpProcessing.h"

#include <rasterlib2/Bitmap.h>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstring>
#include <random>

namespace {

// Runs the program's edge detection and erosion and their OpenCV counterparts on one synthetic
// scan, which Scan() draws once and keeps. The edge pair works on its single grey channel, the
// morphology pair on a four-channel copy. Kernel, sigma and thresholds come from the same
// constants, so a change here moves both sides together.
constexpr int kSide = 4096;
constexpr float kSigma = 1.0f;
constexpr int kLow = 10, kHigh = 50;

const cv::Mat& Scan()
{
    static const cv::Mat scan = [] {
        cv::Mat m(kSide, kSide, CV_8U, cv::Scalar(255));
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> pos(0, kSide - 1), thick(1, 4);
        for (int i = 0; i < 600; ++i)
            cv::line(m, {pos(rng), pos(rng)}, {pos(rng), pos(rng)}, cv::Scalar(0), thick(rng));
        // Baselines run from 40 to 4060 in steps of 60, which gives 68 rows of text over the
        // lines.
        for (int y = 40; y < kSide; y += 60)
            cv::putText(m, "Contour 1250 m  Well 42-B  Fault zone", {20, y}, cv::FONT_HERSHEY_SIMPLEX, 1.2,
                        cv::Scalar(0), 2);
        return m;
    }();
    return scan;
}

void EdgeDetection(benchmark::State& state)
{
    CMatrix<unsigned char> matrix(kSide, kSide), output(kSide, kSide);
    CGrayScaleEdgeDetect detect;
    for (auto _ : state) {
        state.PauseTiming();
        // DetectEdges works on this matrix and Hysteresis takes it afterwards, so each pass gets a
        // new copy of the scan, outside the timing. One byte per element makes the element count
        // the byte count.
        std::memcpy(matrix.Data(), Scan().data, matrix.GetElementCount());
        state.ResumeTiming();
        detect.DetectEdges(matrix, kSigma);
        detect.Hysteresis(kHigh, kLow, output, matrix);
        benchmark::DoNotOptimize(output.Data());
    }
}

void OpenCvBlurAndCanny(benchmark::State& state)
{
    cv::setNumThreads(1);
    const auto k = CGrayScaleEdgeDetect::MakeGaussianKernel(kSigma);
    cv::Mat blurred, edges;
    for (auto _ : state) {
        cv::GaussianBlur(Scan(), blurred, {static_cast<int>(k.size()), static_cast<int>(k.size())}, kSigma);
        // The 3x3 Sobel weights 1 + 2 + 1 add up to 4, so a step of 10 grey levels gives a
        // gradient of 40: the limits 10 and 50 become 40 and 200. The last argument selects |gx| +
        // |gy| as the magnitude.
        cv::Canny(blurred, edges, kLow * 4, kHigh * 4, 3, false);
        benchmark::DoNotOptimize(edges.data);
    }
}

std::unique_ptr<pxm::GCachedBitmap> ColourScan()
{
    auto bm = std::make_unique<pxm::GCachedBitmap>();
    bm->Create(kSide, kSide, pxm::CF_BGRA32);
    CBitmapPixelAccess access(bm.get(), true);
    access.SetCacheSize(100, 0);
    for (int y = 0; y < kSide; ++y) {
        BYTE* row = access.GetRowPixels(y);
        const unsigned char* src = Scan().ptr(y);
        for (int x = 0; x < kSide; ++x) {
            // Equal blue, green and red keep the pixel grey, and alpha 255 makes it opaque,
            // matching what COLOR_GRAY2BGRA yields for the OpenCV side.
            row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = src[x];
            row[4 * x + 3] = 255;
        }
    }
    access.Commit();
    return bm;
}

void ErosionPass(benchmark::State& state)
{
    auto bm = ColourScan();
    CImageMorpProcessing morph;
    for (auto _ : state) morph.Erode(bm.get(), 1);
}

void OpenCvDilate(benchmark::State& state)
{
    cv::setNumThreads(1);
    cv::Mat colour;
    cv::cvtColor(Scan(), colour, cv::COLOR_GRAY2BGRA);
    cv::Mat out;
    for (auto _ : state) {
        // Dilation takes the brightest value in each 3x3 neighbourhood, so on white paper it thins
        // the dark lines. The result goes to a separate image, so every pass reads the same input.
        cv::dilate(colour, out, cv::Mat::ones(3, 3, CV_8U));
        benchmark::DoNotOptimize(out.data);
    }
}

}  // namespace

BENCHMARK(EdgeDetection)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCvBlurAndCanny)->Unit(benchmark::kMillisecond);
BENCHMARK(ErosionPass)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenCvDilate)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
