// Modify Image Colors' pixel pass (8 rules), a named 3 x 3 filter and the
// 8:8:8 median-cut colour reduction to 256 colours on 16 MP images, each
// beside its anchor, single-threaded: OpenCV inRange plus a masked setTo per
// rule, OpenCV filter2D, and GDAL's median cut with its dithering.
#include "objects/CachedBitmap.h"
#include "objects/ColorRules.h"

#include <rasterlib2/Bitmap.h>

#include <benchmark/benchmark.h>
#include <gdal.h>
#include <gdal_alg.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstring>
#include <random>

namespace {

constexpr int kSide = 4096;

// A scanned map: smooth colour fields with grain, some dark line work.
const cv::Mat& Scan()
{
    // Drawn once from a fixed seed, so all benchmarks work on the same pixels and runs can be
    // compared.
    static const cv::Mat scan = [] {
        cv::Mat m(kSide, kSide, CV_8UC3);
        std::mt19937 rng(5);
        // The sums stay below 256, so the casts cannot wrap. The first channel reaches at most 120
        // + 99 + 15 = 234, the second 150 + 63 + 15 = 228 and the third 90 + 127 + 15 = 232.
        for (int y = 0; y < kSide; ++y) {
            auto* row = m.ptr<cv::Vec3b>(y);
            for (int x = 0; x < kSide; ++x)
                row[x] = cv::Vec3b(static_cast<uchar>(120 + (x >> 5) % 100 + rng() % 16),
                                   static_cast<uchar>(150 + (y >> 6) % 90 + rng() % 16),
                                   static_cast<uchar>(90 + ((x + y) >> 6) % 140 + rng() % 16));
        }
        // Line work two pixels wide with all channels below 60, darker than any of the fields,
        // which start at 90.
        for (int i = 0; i < 400; ++i)
            cv::line(m, {int(rng() % kSide), int(rng() % kSide)}, {int(rng() % kSide), int(rng() % kSide)},
                     cv::Scalar(int(rng() % 60), int(rng() % 60), int(rng() % 60)), 2);
        return m;
    }();
    return scan;
}

void CopyInto(pxm::GCachedBitmap& bm, int cf)
{
    const cv::Mat& s = Scan();
    // The bitmap is created again only when its width or format differs, so later iterations reuse
    // its memory and just overwrite the pixels.
    if (bm.GetWidth() != kSide || bm.GetColorFormat() != cf) bm.Create(kSide, kSide, cf);
    std::vector<BYTE> line(static_cast<std::size_t>(kSide) * 4);
    for (int y = 0; y < kSide; ++y) {
        // The 24-bit format takes the three bytes of a pixel as they are. Rows are copied one at a
        // time because the two images need not have the same row stride.
        if (cf == pxm::CF_RGB24) {
            std::memcpy(bm.GetRow(y), s.ptr(y), static_cast<std::size_t>(kSide) * 3);
            continue;
        }
        const uchar* p = s.ptr(y);
        // Widens each pixel from three to four bytes and sets the fourth, alpha, to 255, so the
        // image starts out opaque.
        for (int x = 0; x < kSide; ++x) {
            std::memcpy(&line[4 * static_cast<std::size_t>(x)], p + 3 * x, 3);
            line[4 * static_cast<std::size_t>(x) + 3] = 255;
        }
        std::memcpy(bm.GetRow(y), line.data(), line.size());
    }
}

std::vector<ImageColorChange> EightRules()
{
    std::vector<ImageColorChange> rules;
    // The colours climb through the range of the scan with a growing tolerance: rule 0 is RGB(100,
    // 170, 140) with 10, rule 7 is RGB(205, 205, 210) with 17. Even rules replace with alpha 255,
    // odd ones carry alpha 0.
    for (int i = 0; i < 8; ++i) {
        ImageColorChange r;
        r.colour = RGB(100 + 15 * i, 170 + 5 * i, 140 + 10 * i);
        r.tolerance = 10 + i;
        r.replace = i % 2 == 0;
        r.alpha = r.replace ? 255 : 0;
        r.newColour = RGB(20 * i, 255 - 20 * i, 128);
        rules.push_back(r);
    }
    return rules;
}

void ApplyPixelRules(benchmark::State& state)
{
    pxm::GCachedBitmap bm;
    const auto rules = EightRules();
    for (auto _ : state) {
        state.PauseTiming();
        // The rules change the bitmap, so it is restored before each pass and outside the timing;
        // a second pass would otherwise meet colours that are already replaced.
        CopyInto(bm, pxm::CF_BGRA32);
        state.ResumeTiming();
        benchmark::DoNotOptimize(ApplyColorRulesToPixels(bm, rules, nullptr));
    }
}

void OpenCvInRangeSetTo(benchmark::State& state)
{
    // Keeps OpenCV to one thread, so that both sides of the comparison are single-threaded.
    cv::setNumThreads(1);
    cv::Mat m, mask;
    const auto rules = EightRules();
    for (auto _ : state) {
        state.PauseTiming();
        cv::cvtColor(Scan(), m, cv::COLOR_BGR2BGRA);
        state.ResumeTiming();
        // Each rule scans the whole image and sees what the rules before it have written. The
        // bounds are inclusive: rule 0 accepts green from 160 to 180. The alpha bounds 0 and 255
        // let any alpha through.
        for (const ImageColorChange& r : rules) {
            const int t = r.tolerance;
            const cv::Scalar lo(GetBValue(r.colour) - t, GetGValue(r.colour) - t, GetRValue(r.colour) - t, 0);
            const cv::Scalar hi(GetBValue(r.colour) + t, GetGValue(r.colour) + t, GetRValue(r.colour) + t, 255);
            cv::inRange(m, lo, hi, mask);
            m.setTo(cv::Scalar(GetBValue(r.newColour), GetGValue(r.newColour), GetRValue(r.newColour), 255), mask);
        }
        benchmark::DoNotOptimize(m.data);
    }
}

void Convolute3x3(benchmark::State& state)
{
    pxm::GCachedBitmap bm;
    for (auto _ : state) {
        state.PauseTiming();
        CopyInto(bm, pxm::CF_RGB24);
        state.ResumeTiming();
        benchmark::DoNotOptimize(bm.Convolute3x3(pxm::F3_SobelHorizontal, nullptr));
    }
}

void OpenCvFilter2D(benchmark::State& state)
{
    cv::setNumThreads(1);
    const int* k = pxm::GetFilter3x3Kernel(pxm::F3_SobelHorizontal);
    cv::Mat kernel(3, 3, CV_32F), out;
    // Turns the kernel by 180 degrees: k[0] goes to row 2, column 2, and k[5] to row 1, column 0.
    // filter2D computes a correlation, so the turned kernel gives the convolution with k.
    for (int i = 0; i < 9; ++i) kernel.at<float>(2 - i / 3, 2 - i % 3) = static_cast<float>(k[i]);
    for (auto _ : state) {
        // The -1 keeps the 8-bit depth of the source, and border pixels are repeated outwards. The
        // result goes to a separate image, so the scan needs no restoring between iterations.
        cv::filter2D(Scan(), out, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
    }
}

void QuantizeColors(benchmark::State& state)
{
    cv::setNumThreads(1);
    pxm::GCachedBitmap bm;
    std::vector<RGBQUAD> palette;
    for (auto _ : state) {
        state.PauseTiming();
        CopyInto(bm, pxm::CF_RGB24);
        state.ResumeTiming();
        benchmark::DoNotOptimize(bm.QuantizeColors(2, 256, palette, nullptr));
    }
}

void GdalMedianCutDither(benchmark::State& state)
{
    GDALAllRegister();
    const std::size_t plane = static_cast<std::size_t>(kSide) * kSide;
    // Three planes for red, green and blue and a fourth for the palette indices that the dithering
    // writes.
    std::vector<BYTE> planes(plane * 4);
    const cv::Mat& s = Scan();
    // Splits the interleaved pixels into planes. OpenCV stores blue first, so 2 - c puts red into
    // plane 0 and blue into plane 2.
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            for (int c = 0; c < 3; ++c)
                planes[static_cast<std::size_t>(c) * plane + static_cast<std::size_t>(y) * kSide + x] = s.ptr(y)[3 * x + 2 - c];
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("MEM"), "", kSide, kSide, 0, GDT_Byte, nullptr);
    for (int b = 0; b < 4; ++b) {
        char option[64];
        // Each band is laid directly over its plane by passing the address as text. The vector
        // must therefore keep its size and outlive the dataset, which is closed at the end of the
        // function.
        std::snprintf(option, sizeof option, "DATAPOINTER=%p", static_cast<void*>(planes.data() + b * plane));
        char* options[] = {option, nullptr};
        GDALAddBand(ds, GDT_Byte, options);
    }
    // Palette and dithering are timed together. The three input bands are only read, so nothing
    // has to be restored, but each iteration starts with an empty colour table.
    for (auto _ : state) {
        GDALColorTableH table = GDALCreateColorTable(GPI_RGB);
        GDALComputeMedianCutPCT(GDALGetRasterBand(ds, 1), GDALGetRasterBand(ds, 2), GDALGetRasterBand(ds, 3), nullptr,
                                256, table, nullptr, nullptr);
        GDALDitherRGB2PCT(GDALGetRasterBand(ds, 1), GDALGetRasterBand(ds, 2), GDALGetRasterBand(ds, 3),
                          GDALGetRasterBand(ds, 4), table, nullptr, nullptr);
        GDALDestroyColorTable(table);
    }
    GDALClose(ds);
}

}  // namespace

// Fixed iteration counts keep the run short, as each pass also has an untimed copy of 16 million
// pixels in some of these benchmarks.
BENCHMARK(ApplyPixelRules)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(OpenCvInRangeSetTo)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Convolute3x3)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(OpenCvFilter2D)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(QuantizeColors)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(GdalMedianCutDither)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_MAIN();
