// The 3 x 3 filters and unsharp masking, over OpenCV.
#include "rasterlib2/Bitmap.h"

#include <commonlib/IProgress.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstring>
#include <functional>

namespace pxm {

namespace {

// The kernels, row by row, in the order of the Filter3x3 modes.
constexpr int kKernels[17][9] = {
    {0, -1, 0, -1, 4, -1, 0, -1, 0},     // Laplacian omnidirectional 1
    {-1, -1, -1, -1, 8, -1, -1, -1, -1}, // Laplacian omnidirectional 2
    {1, -2, 1, -2, 4, -2, 1, -2, 1},     // Laplacian omnidirectional 3
    {-1, 0, -1, 0, 4, 0, -1, 0, -1},     // Laplacian diagonal
    {0, -1, 0, 0, 2, 0, 0, -1, 0},       // Laplacian horizontal
    {0, 0, 0, -1, 2, -1, 0, 0, 0},       // Laplacian vertical
    {-1, -2, -1, 0, 0, 0, 1, 2, 1},      // Sobel horizontal
    {-1, 0, 1, -2, 0, 2, -1, 0, 1},      // Sobel vertical
    {-1, -1, -1, 0, 0, 0, 1, 1, 1},      // Prewitt horizontal
    {-1, 0, 1, -1, 0, 1, -1, 0, 1},      // Prewitt vertical
    {-1, 0, 0, 0, 1, 0, 0, 0, 0},        // shift-difference diagonal
    {0, 0, 0, -1, 1, 0, 0, 0, 0},        // shift-difference horizontal
    {0, -1, 0, 0, 1, 0, 0, 0, 0},        // shift-difference vertical
    {-1, -1, -1, 2, 2, 2, -1, -1, -1},   // line segment horizontal
    {-1, 2, -1, -1, 2, -1, -1, 2, -1},   // line segment vertical
    {2, -1, -1, -1, 2, -1, -1, -1, 2},   // line segment left to right
    {-1, -1, 2, -1, 2, -1, 2, -1, -1},   // line segment right to left
};

// The formats whose rows OpenCV reads as they are stored.
int NativeType(int cf)
{
    switch (cf) {
    case CF_Gray8: return CV_8UC1;
    case CF_RGB24: return CV_8UC3;
    case CF_BGRA32:
    case CF_BGRX32: return CV_8UC4;
    default: return -1;
    }
}

// The pixels as an OpenCV image: the stored rows themselves when they lie
// in one block in a format OpenCV reads, else a copy (blue, green, red,
// alpha for the formats it does not read).
cv::Mat FetchPixels(GBitmap& bm, bool& native)
{
    const int w = bm.GetWidth(), h = bm.GetHeight();
    const int type = NativeType(bm.GetColorFormat());
    native = type >= 0;
    if (native && bm.IsContiguous()) return cv::Mat(h, w, type, bm.GetRow(0), bm.GetRowBytes());
    cv::Mat m(h, w, native ? type : CV_8UC4);
    for (int y = 0; y < h; ++y) {
        if (native)
            std::memcpy(m.ptr(y), bm.GetRow(y), m.step[0] < bm.GetRowBytes() ? m.step[0] : bm.GetRowBytes());
        else
            bm.ReadBGRA(y, 0, w, m.ptr(y));
    }
    return m;
}

// Keeps the alpha of `src` in `dst` for pixels of four channels.
void KeepAlpha(const cv::Mat& src, cv::Mat& dst)
{
    if (dst.channels() != 4) return;
    const int fromTo[] = {3, 3};
    cv::mixChannels(&src, 1, &dst, 1, fromTo, 1);
}

// Stores the filtered pixels, keeping the alpha of `src` for pixels of four channels.
void StorePixels(GBitmap& bm, const cv::Mat& src, cv::Mat& dst, bool native)
{
    KeepAlpha(src, dst);
    const int w = bm.GetWidth(), h = bm.GetHeight();
    const std::size_t rowBytes = static_cast<std::size_t>(w) * dst.elemSize();
    for (int y = 0; y < h; ++y) {
        if (native)
            std::memcpy(bm.GetRow(y), dst.ptr(y), rowBytes);
        else
            bm.WriteBGRA(y, 0, w, dst.ptr(y));
    }
    bm.PixelsChanged();
}

// Filters rows stored in one block in place, a strip of rows at a time:
// each strip reads its neighbours' rows from the image itself and is
// written back once the next strip (the last one to read it) is done.
void FilterInPlace(cv::Mat& image, const std::function<void(const cv::Mat&, cv::Mat&)>& filter)
{
    constexpr int kStrip = 64;
    cv::Mat buffers[2];
    int pending = -1;  // first row of the strip waiting to be written
    auto writeBack = [&](int k) {
        const cv::Mat& done = buffers[k % 2];
        done.copyTo(image.rowRange(pending, pending + done.rows));
    };
    int k = 0;
    for (int y0 = 0; y0 < image.rows; y0 += kStrip, ++k) {
        const cv::Mat strip = image.rowRange(y0, std::min(image.rows, y0 + kStrip));
        filter(strip, buffers[k % 2]);
        KeepAlpha(strip, buffers[k % 2]);
        if (pending >= 0) writeBack(k - 1);
        pending = y0;
    }
    if (pending >= 0) writeBack(k - 1);
}

// Runs the filter over the pixels and stores its result; false when memory
// fails (the pixels are then unchanged).
bool FilterPixels(GBitmap& bm, shr::IProgress* progress, const std::function<void(const cv::Mat&, cv::Mat&)>& filter)
{
    try {
        bool native = false;
        cv::Mat src = FetchPixels(bm, native);
        if (progress) progress->ProgressProportion(0.1);
        if (native && bm.IsContiguous()) {
            FilterInPlace(src, filter);
            bm.PixelsChanged();
        } else {
            cv::Mat dst;
            filter(src, dst);
            if (progress) progress->ProgressProportion(0.8);
            StorePixels(bm, src, dst, native);
        }
    } catch (const cv::Exception&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (progress) progress->ProgressProportion(1.0);
    return true;
}

}  // namespace

const int* GetFilter3x3Kernel(int mode)
{
    if (mode < F3_LaplacianOmni1 || mode > F3_LineRightLeft) return nullptr;
    return kKernels[mode - F3_LaplacianOmni1];
}

bool GBitmap::Convolute3x3(int mode, shr::IProgress* progress)
{
    const int* k = GetFilter3x3Kernel(mode);
    if (!k || !IsValid()) return false;
    // filter2D correlates; the kernel turned half a turn makes it convolve.
    cv::Mat kernel(3, 3, CV_32F);
    for (int i = 0; i < 9; ++i) kernel.at<float>(2 - i / 3, 2 - i % 3) = static_cast<float>(k[i]);
    return FilterPixels(*this, progress, [&](const cv::Mat& src, cv::Mat& dst) {
        cv::filter2D(src, dst, -1, kernel, cv::Point(-1, -1), 0, cv::BORDER_REPLICATE);
    });
}

bool GBitmap::Sharpen(double strength, shr::IProgress* progress)
{
    if (!IsValid() || !(strength >= -1.0 && strength <= 1.0)) return false;
    if (strength == 0) return true;
    return FilterPixels(*this, progress, [&](const cv::Mat& src, cv::Mat& dst) {
        cv::Mat blurred;
        cv::GaussianBlur(src, blurred, cv::Size(0, 0), 1.0, 1.0, cv::BORDER_REPLICATE);
        // The image plus `strength` times its detail (the image less its blur).
        cv::addWeighted(src, 1.0 + strength, blurred, -strength, 0.0, dst);
    });
}

}  // namespace pxm
