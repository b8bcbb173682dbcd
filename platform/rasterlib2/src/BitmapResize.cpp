// GCachedBitmap::Create with a new size: the five resize methods.
#include <rasterlib2/Bitmap.h>

#include <commonlib/IProgress.h>

#include <gdal_priv.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace pxm {

namespace {

// The channels the interpolating methods work in: grey, blue-green-red or
// blue-green-red-alpha.
int WorkChannels(int cf)
{
    if (IsGrayFormat(cf)) return 1;
    if (cf == CF_RGB24) return 3;
    // Formats that are neither grey nor CF_RGB24 work in four channels. Blended values need not
    // exist in a colour table, so the interpolated result is stored as direct colour.
    return 4;
}

// Keeps pace with WorkChannels, so that the rows of the target bitmap have as many bytes a pixel
// as the working matrix copied into them.
int FormatOfChannels(int channels) { return channels == 1 ? CF_Gray8 : channels == 3 ? CF_RGB24 : CF_BGRA32; }

// The rectangle of src in `channels` channels of 8 bits.
cv::Mat ReadRect(const GBitmap& src, int x0, int y0, int w, int h, int channels)
{
    cv::Mat out(h, w, CV_8UC(channels));
    // ReadBGRA delivers four bytes a pixel whatever the channel count, so the line buffer is wider
    // than the output row for grey and RGB.
    std::vector<BYTE> line(static_cast<std::size_t>(w) * 4);
    for (int y = 0; y < h; ++y) {
        src.ReadBGRA(y0 + y, x0, w, line.data());
        BYTE* o = out.ptr<BYTE>(y);
        if (channels == 4) {
            std::copy(line.begin(), line.end(), o);
            continue;
        }
        // Drops the unused trailing bytes of each pixel. With one channel only the blue byte is
        // kept, which stands for the grey value because grey has equal blue, green and red.
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) o[x * channels + c] = line[4 * x + c];
    }
    return out;
}

// Copies stored pixels without converting them, so the target keeps the format and colour table of
// src, and indices stay valid.
bool Nearest(const GBitmap& src, int x0, int y0, int w, int h, GBitmap& dst, int width, int height,
             shr::IProgress* progress)
{
    if (!dst.Allocate(width, height, src.GetColorFormat())) return false;
    dst.FillColorTable(src.GetColorTable().data(), src.GetNumColorTableItems());
    const int bpp = BytesPerPixel(src.GetColorFormat());
    std::vector<int> column(static_cast<std::size_t>(width));
    // Takes the source pixel under the centre of each target pixel. With w = 10 and width = 4 the
    // offsets are 1, 3, 6 and 8. The table is built once since it is the same for each row.
    for (int i = 0; i < width; ++i)
        column[i] = x0 + std::min(w - 1, static_cast<int>((i + 0.5) * w / width));
    for (int j = 0; j < height; ++j) {
        const BYTE* in = src.GetRow(y0 + std::min(h - 1, static_cast<int>((j + 0.5) * h / height)));
        BYTE* out = dst.GetRow(j);
        for (int i = 0; i < width; ++i)
            std::copy_n(in + static_cast<std::size_t>(column[i]) * bpp, bpp, out + static_cast<std::size_t>(i) * bpp);
        if (progress && (j & 255) == 255) progress->ProgressProportion(static_cast<double>(j) / height);
    }
    return true;
}

// The weights of a separable kernel along one axis: for each target
// index, the first source index and the normalised weights. The kernel
// widens by the reduction factor when shrinking, so that every source
// pixel counts; source indices are held inside 0..n-1 (edges replicated).
struct Taps {
    // May be negative, and first + count - 1 may pass n - 1; whoever applies the weights must
    // clamp the index.
    std::vector<int> first;
    std::vector<int> count;
    std::vector<double> weights;  // count[i] entries per target, from offset[i]
    std::vector<std::size_t> offset;
};

// Halving 8 pixels to 4 gives scale 2 and support 4; target 0 has its centre at 0.5 and takes
// sources -3 to 4, eight taps. Doubling 4 to 8 leaves widen at 1, and target 0, centred at -0.25,
// takes the four taps -2 to 1.
Taps MakeTaps(int n, int target)
{
    Taps t;
    const double scale = static_cast<double>(n) / target;
    const double widen = std::max(1.0, scale);
    const double support = 2.0 * widen;
    for (int i = 0; i < target; ++i) {
        const double centre = (i + 0.5) * scale - 0.5;
        // The + 1 here and the - 1 below leave out indices exactly at the support's ends, where
        // the kernel is zero.
        const int lo = static_cast<int>(std::floor(centre - support)) + 1;
        const int hi = static_cast<int>(std::ceil(centre + support)) - 1;
        t.first.push_back(lo);
        t.count.push_back(hi - lo + 1);
        t.offset.push_back(t.weights.size());
        double sum = 0.0;
        for (int k = lo; k <= hi; ++k) {
            const double wgt = BCSplineKernel((k - centre) / widen);
            t.weights.push_back(wgt);
            sum += wgt;
        }
        // When shrinking, the raw weights add up to roughly widen instead of 1; dividing by the
        // sum keeps a flat area at its own value.
        if (sum != 0.0)
            for (std::size_t k = t.offset.back(); k < t.weights.size(); ++k) t.weights[k] /= sum;
    }
    return t;
}

// The intermediate stays in doubles, so that negative or overshooting values survive until the
// vertical pass and rounding happens once.
cv::Mat BCSpline(const cv::Mat& in, int width, int height, shr::IProgress* progress)
{
    const int channels = in.channels();
    const Taps tx = MakeTaps(in.cols, width), ty = MakeTaps(in.rows, height);
    // horizontal pass into doubles, then the vertical pass
    cv::Mat mid(in.rows, width, CV_64FC(channels));
    for (int y = 0; y < in.rows; ++y) {
        const BYTE* row = in.ptr<BYTE>(y);
        double* out = mid.ptr<double>(y);
        for (int i = 0; i < width; ++i)
            for (int c = 0; c < channels; ++c) {
                double acc = 0.0;
                for (int k = 0; k < tx.count[i]; ++k) {
                    const int x = std::clamp(tx.first[i] + k, 0, in.cols - 1);
                    acc += tx.weights[tx.offset[i] + k] * row[x * channels + c];
                }
                out[i * channels + c] = acc;
            }
        if (progress && (y & 255) == 255) progress->ProgressProportion(0.5 * y / in.rows);
    }
    cv::Mat result(height, width, CV_8UC(channels));
    for (int j = 0; j < height; ++j) {
        BYTE* out = result.ptr<BYTE>(j);
        // The vertical weights depend on the row alone, so channels need no separate loop: each
        // row is width * channels independent values.
        for (int i = 0; i < width * channels; ++i) {
            double acc = 0.0;
            for (int k = 0; k < ty.count[j]; ++k) {
                const int y = std::clamp(ty.first[j] + k, 0, in.rows - 1);
                acc += ty.weights[ty.offset[j] + k] * mid.ptr<double>(y)[i];
            }
            // The kernel has negative parts, so sums near sharp edges can leave 0..255 and would
            // wrap in the cast without the clamp.
            out[i] = static_cast<BYTE>(std::clamp<long>(std::lround(acc), 0, 255));
        }
        if (progress && (j & 255) == 255) progress->ProgressProportion(0.5 + 0.5 * j / height);
    }
    return result;
}

// GDAL's cubic B-spline through its raster I/O on an in-memory dataset.
cv::Mat CubicBSpline(const cv::Mat& in, int width, int height)
{
    // Registers the drivers once per process, even when several threads arrive together.
    static std::once_flag once;
    std::call_once(once, [] { GDALAllRegister(); });
    GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
    if (!mem) return {};
    const int channels = in.channels();
    std::unique_ptr<GDALDataset> ds(mem->Create("", in.cols, in.rows, channels, GDT_Byte, nullptr));
    if (!ds) return {};
    cv::Mat result(height, width, CV_8UC(channels));
    // The channels are interleaved: each band starts at byte c and steps by the channel count, so
    // band 2 of three reads bytes 1, 4, 7. Line spacing is the matrix step.
    const GSpacing inPixel = channels, inLine = static_cast<GSpacing>(in.step[0]);
    const GSpacing outPixel = channels, outLine = static_cast<GSpacing>(result.step[0]);
    for (int c = 0; c < channels; ++c) {
        GDALRasterBand* band = ds->GetRasterBand(c + 1);
        // The const_cast is needed for the signature only; GF_Write reads from this buffer.
        if (band->RasterIO(GF_Write, 0, 0, in.cols, in.rows, const_cast<BYTE*>(in.ptr<BYTE>(0)) + c, in.cols, in.rows,
                           GDT_Byte, inPixel, inLine, nullptr) != CE_None)
            return {};
        GDALRasterIOExtraArg extra;
        INIT_RASTERIO_EXTRA_ARG(extra);
        // Reading the full window into a buffer of another size is what makes GDAL resample;
        // without this setting it would use nearest neighbour.
        extra.eResampleAlg = GRIORA_CubicSpline;
        if (band->RasterIO(GF_Read, 0, 0, in.cols, in.rows, result.ptr<BYTE>(0) + c, width, height, GDT_Byte, outPixel,
                           outLine, &extra) != CE_None)
            return {};
    }
    return result;
}

}  // namespace

// The weight is 8/9 at 0, 1/18 at 1 and 0 from 2 on, slightly negative between (about -0.035 at
// 1.5). The two pieces meet at 1. Since a neighbour weighs 1/18, BCSpline softens the picture
// slightly even at unchanged size.
double BCSplineKernel(double x)
{
    constexpr double B = 1.0 / 3.0, C = 1.0 / 3.0;
    x = std::fabs(x);
    if (x < 1.0)
        return ((12 - 9 * B - 6 * C) * x * x * x + (-18 + 12 * B + 6 * C) * x * x + (6 - 2 * B)) / 6.0;
    if (x < 2.0)
        return ((-B - 6 * C) * x * x * x + (6 * B + 30 * C) * x * x + (-12 * B - 48 * C) * x + (8 * B + 24 * C)) / 6.0;
    return 0.0;
}

// Works in tmp and touches this object only through ChangeFrom at the end, so a false return
// leaves it as it was.
bool GCachedBitmap::Create(const GBitmap& src, const RECT& rect, int width, int height, int method,
                           shr::IProgress* progress)
{
    if (!src.IsValid() || width < 1 || height < 1 || method < RM_Nearest || method > RM_BCSpline) return false;
    // The rectangle is clipped to src, and the clipped part is stretched over the full width and
    // height: columns -10 to 90 become 90 source columns.
    const int x0 = std::max<LONG>(rect.left, 0), y0 = std::max<LONG>(rect.top, 0);
    const int x1 = std::min<LONG>(rect.right, src.GetWidth()), y1 = std::min<LONG>(rect.bottom, src.GetHeight());
    if (x1 <= x0 || y1 <= y0) return false;
    const int w = x1 - x0, h = y1 - y0;
    GCachedBitmap tmp;
    if (method == RM_Nearest) {
        if (!Nearest(src, x0, y0, w, h, tmp, width, height, progress)) return false;
    } else {
        const int channels = WorkChannels(src.GetColorFormat());
        const int cf = FormatOfChannels(channels);
        // the source rectangle, the result and the working rows of the filters
        const std::uint64_t need = (static_cast<std::uint64_t>(w) * h + static_cast<std::uint64_t>(width) * height) *
                                   static_cast<std::uint64_t>(channels) * 9;
        if (need > GetMemoryLimit() || !tmp.Allocate(width, height, cf)) return false;
        cv::Mat out;
        try {
            const cv::Mat in = ReadRect(src, x0, y0, w, h, channels);
            if (progress) progress->ProgressProportion(0.1);
            switch (method) {
            case RM_Bilinear: cv::resize(in, out, cv::Size(width, height), 0, 0, cv::INTER_LINEAR); break;
            case RM_CardinalCubic: cv::resize(in, out, cv::Size(width, height), 0, 0, cv::INTER_CUBIC); break;
            case RM_CubicBSpline: out = CubicBSpline(in, width, height); break;
            // Only RM_BCSpline should arrive here, given the range check above; a new method
            // inside that range needs its own case.
            default: out = BCSpline(in, width, height, progress); break;
            }
        } catch (const cv::Exception&) {
            return false;
        } catch (const std::bad_alloc&) {
            return false;
        }
        // CubicBSpline reports a GDAL failure as an empty matrix.
        if (out.empty()) return false;
        const std::size_t bytes = static_cast<std::size_t>(width) * channels;
        // Goes row by row because matrix and bitmap may pad their rows differently.
        for (int y = 0; y < height; ++y) std::copy_n(out.ptr<BYTE>(y), bytes, tmp.GetRow(y));
    }
    if (progress) progress->ProgressProportion(1.0);
    ChangeFrom(tmp);
    return true;
}

}  // namespace pxm
