// Brightness, contrast, saturation and the median filter of GBitmap. Each
// builds its result in a new bitmap and swaps it in at the end, so that a
// failure or a cancel in the progress leaves the pixels as they were.
#include <rasterlib2/Bitmap.h>

#include <commonlib/IProgress.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace pxm {

namespace {

BYTE Clamp255(double v) { return static_cast<BYTE>(std::clamp<long>(std::lround(v), 0, 255)); }

bool FractionInRange(double f) { return std::isfinite(f) && f >= -1.0 && f <= 1.0; }

// The rows' blue-green-red-alpha pixels through `op` (pointer, count),
// into a new bitmap of the same format (which grows to hold what op
// writes); a colour table has its entries passed instead.
template <class Op>
bool MapPixels(GBitmap& bitmap, shr::IProgress* progress, Op op)
{
    if (!bitmap.IsValid()) return false;
    const int w = bitmap.GetWidth(), h = bitmap.GetHeight();
    if (IsIndexedFormat(bitmap.GetColorFormat())) {
        std::vector<ColorTableItem> table = bitmap.GetColorTable();
        op(reinterpret_cast<BYTE*>(table.data()), static_cast<int>(table.size()));
        bitmap.FillColorTable(table.data(), static_cast<int>(table.size()));
        if (progress) progress->ProgressProportion(1.0);
        return true;
    }
    GBitmap result;
    if (!result.Allocate(w, h, bitmap.GetColorFormat())) return false;
    std::vector<BYTE> line(static_cast<std::size_t>(w) * 4);
    const int step = std::max(1, h / 100);
    for (int y = 0; y < h; ++y) {
        bitmap.ReadBGRA(y, 0, w, line.data());
        op(line.data(), w);
        result.WriteBGRA(y, 0, w, line.data());
        if (progress && y % step == 0) progress->ProgressProportion(static_cast<double>(y) / h);
    }
    if (progress) progress->ProgressProportion(1.0);
    bitmap.Swap(result);
    bitmap.PixelsChanged();
    return true;
}

// A per-value table for blue, green and red.
bool MapValues(GBitmap& bitmap, shr::IProgress* progress, const std::array<BYTE, 256>& lut)
{
    return MapPixels(bitmap, progress, [&lut](BYTE* p, int n) {
        for (int i = 0; i < n; ++i, p += 4) {
            p[0] = lut[p[0]];
            p[1] = lut[p[1]];
            p[2] = lut[p[2]];
        }
    });
}

}  // namespace

bool GBitmap::ChangeBrightness(double f, shr::IProgress* progress)
{
    if (!FractionInRange(f)) return false;
    std::array<BYTE, 256> lut;
    for (int v = 0; v < 256; ++v) lut[v] = Clamp255(v + 255.0 * f);
    return MapValues(*this, progress, lut);
}

bool GBitmap::ChangeContrast(double f, shr::IProgress* progress)
{
    if (!FractionInRange(f)) return false;
    std::array<BYTE, 256> lut;
    for (int v = 0; v < 256; ++v) lut[v] = Clamp255((v - 128.0) * (1.0 + f) + 128.0);
    return MapValues(*this, progress, lut);
}

bool GBitmap::ChangeSaturation(double f, shr::IProgress* progress)
{
    if (!FractionInRange(f)) return false;
    const double k = 1.0 + f;
    return MapPixels(*this, progress, [k](BYTE* p, int n) {
        for (int i = 0; i < n; ++i, p += 4) {
            const double g = 0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0];
            for (int c = 0; c < 3; ++c) p[c] = Clamp255(g + (p[c] - g) * k);
        }
    });
}

bool GBitmap::MedianFilter(int size, shr::IProgress* progress)
{
    if (size < 3 || size > 11 || size % 2 == 0 || !IsValid()) return false;
    const int w = m_width, h = m_height;
    // the working planes take about ten bytes a pixel
    if (static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * 10 > GetMemoryLimit()) return false;
    try {
        cv::Mat bgra(h, w, CV_8UC4);
        for (int y = 0; y < h; ++y) ReadBGRA(y, 0, w, bgra.ptr<BYTE>(y));
        if (progress) progress->ProgressProportion(0.1);
        std::vector<cv::Mat> planes;
        cv::split(bgra, planes);
        for (int c = 0; c < 3; ++c) {
            cv::Mat out;
            cv::medianBlur(planes[c], out, size);  // replicates the edges
            planes[c] = out;
            if (progress) progress->ProgressProportion(0.1 + 0.25 * (c + 1));
        }
        cv::merge(planes, bgra);
        GBitmap result;
        if (!result.Allocate(w, h, m_cf)) return false;
        result.FillColorTable(m_table.data(), static_cast<int>(m_table.size()));
        for (int y = 0; y < h; ++y) result.WriteBGRA(y, 0, w, bgra.ptr<BYTE>(y));
        if (progress) progress->ProgressProportion(1.0);
        Swap(result);
        PixelsChanged();
        return true;
    } catch (const cv::Exception&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace pxm
