/*
 * Turns 32-bit images into black and white, edge or thinned versions, holding ink as 0 and
 * background as 255. Thinning and edge detection share one path: the bitmap is binarized at 128
 * into a byte matrix, the algorithm works on that matrix, and the result is written back as opaque
 * grey and committed. The bitmap thus stays untouched until the algorithm has succeeded.
 * Thresholding skips the matrix and rewrites pixels in place. An optional progress object is
 * shared with the helper algorithms, and false stands for failure or a cancelled step.
 */
#include "ImageProcessing.h"

#include "filters/EdgeDetectProcessing.h"
#include "objects/CachedBitmap.h"
#include "objects/PlxProgress.h"
#include "raster/vectorize/ThinImageProcessing.h"
#include "view/ProgressGauge.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>
#include <rasterlib2/Bitmap.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Row window of the conversions, in percent of the image.
constexpr double kConversionWindow = 25;

void CommitWholeBitmap(pxm::GBitmap* bitmap)
{
    // Only a cached bitmap has this further commit; for another bitmap type the function does
    // nothing.
    if (auto* cached = dynamic_cast<pxm::GCachedBitmap*>(bitmap)) {
        GPlxProgress commit(u"Updating Image...", GAUGE_TIME_ESTIMATE, 100);
        cached->CommitAll(&commit);
    }
}

}  // namespace

HSI RGBToHSI(const PixelBGRA& c)
{
    const int r = c.r, g = c.g, b = c.b;
    HSI out;
    out.i = static_cast<float>(r + g + b) / 3.0f;
    // Equal channels leave hue and saturation at their defaults. Leaving here also keeps both
    // divisions below valid, since the channel sum and den are zero only when the channels are
    // equal.
    if (r == g && g == b) return out;
    out.s = 1.0 - 3.0 / (r + g + b) * std::min({r, g, b});
    const double num = r - 0.5 * g - 0.5 * b;
    const double den = std::sqrt(static_cast<double>((r - g) * (r - g) + (r - b) * (g - b)));
    // Rounding can push the ratio just past 1 or -1, where acos would give NaN, hence the clamp.
    // The factor turns radians into degrees.
    out.h = std::acos(std::clamp(num / den, -1.0, 1.0)) * 57.29577951;
    // acos covers only 0 to 180, so colours with more blue than green are mirrored: pure blue
    // gives acos(-0.5) = 120, then 240.
    if (g < b) out.h = 360 - out.h;
    return out;
}

// Fits the image into a square of side cap without enlarging it: 800 x 600 with cap 200 gives 200
// x 150, while 100 x 50 keeps its size. The short side is truncated, so 1000 x 2 with cap 200
// gives a height of 0.
SampleSize PreviewSampleSize(int w, int h, int cap)
{
    if (w <= 0 || h <= 0) return {};
    // The 64-bit type keeps the products below from overflowing int.
    const std::int64_t l = (w < cap && h < cap) ? std::max(w, h) : cap;
    if (h < w) return {static_cast<int>(l), static_cast<int>(l * h / w)};
    return {static_cast<int>(l * w / h), static_cast<int>(l)};
}

// ImageToMatrix repeats this selection inline on raw bytes, so both must change together for a
// grey computed here to match the binarized image. Green is compared only when red is not below
// blue: b=200, r=150, g=100 gives 150.
unsigned char BinarizingGrey(const PixelBGRA& c)
{
    unsigned char g = c.b;
    if (c.r < g)
        g = c.r;
    else if (c.g < g)
        g = c.g;
    return g;
}

void CImageProcessing::ShowText(const CString& text)
{
    if (!m_pProgress) return;
    m_pProgress->SetText(text);
    m_pProgress->Restart();
}

// False asks the caller to stop; without a progress object the work always continues.
bool CImageProcessing::ProgressCheck(int done, int total) { return !m_pProgress || m_pProgress->SetCount(done, total); }

void CImageProcessing::ReportNoMemory()
{
    plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_OUT_OF_MEMORY), nullptr, plotix_err::SourceName(__FILE__),
                                                    __LINE__);
}

// Judges this one request against the limit and reports a refusal itself, so callers just return.
bool CImageProcessing::CheckWorkBudget(std::uint64_t bytes)
{
    if (bytes <= pxm::GetMemoryLimit()) return true;
    ReportNoMemory();
    return false;
}

std::unique_ptr<CMatrix<unsigned char>> CImageProcessing::NewMatrix(int rows, int cols)
{
    Passert(rows > 0 && cols > 0);
    // The factors are widened before multiplying, so large dimensions cannot wrap round and slip
    // under the limit.
    if (!CheckWorkBudget(static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(cols))) return nullptr;
    try {
        return std::make_unique<CMatrix<unsigned char>>(rows, cols);
    } catch (const std::bad_alloc&) {
        ReportNoMemory();
        return nullptr;
    }
}

bool CImageProcessing::CheckImageSize(int width, int height, int minSize)
{
    // Two is the floor because SetBackgroundFrame touches the second row and column from each
    // side.
    minSize = std::max(minSize, 2);
    if (width >= minSize && height >= minSize) return true;
    plotix_err::CErrorReporter::Instance().ErrorMsg(
        mfc::Format(u"The image is too small for this operation: it must be at least %i pixels wide and high.", minSize),
        nullptr, plotix_err::SourceName(__FILE__), __LINE__);
    return false;
}

// Overwrites a border two pixels wide with background, losing any ink there. A matrix at most 4
// pixels wide or high becomes entirely background.
void CImageProcessing::SetBackgroundFrame(CMatrix<unsigned char>& matrix)
{
    const int h = matrix.GetYSize(), w = matrix.GetXSize();
    Passert(h >= 2 && w >= 2);
    for (int i : {0, 1, h - 2, h - 1}) std::memset(matrix.RowPtr(i), 255, static_cast<std::size_t>(w));
    for (int i = 0; i < h; ++i) {
        unsigned char* row = matrix.RowPtr(i);
        row[0] = row[1] = row[w - 2] = row[w - 1] = 255;
    }
}

bool CImageProcessing::ImageToMatrix(CMatrix<unsigned char>& matrix, CBitmapPixelAccess* pMemRect,
                                     unsigned char threshold)
{
    Passert(pMemRect);
    const int h = matrix.GetYSize(), w = matrix.GetXSize();
    for (int y = 0; y < h; ++y) {
        const BYTE* p = pMemRect->GetRowPixels(y);
        if (!p) {
            ReportNoMemory();
            return false;
        }
        unsigned char* row = matrix.RowPtr(y);
        for (int x = 0; x < w; ++x, p += 4) {
            unsigned char g = p[0];
            if (p[2] < g)
                g = p[2];
            else if (p[1] < g)
                g = p[1];
            // The comparison is strict: with a threshold of 128, grey 128 becomes ink (0) and 129
            // becomes background (255).
            row[x] = g > threshold ? 255 : 0;
        }
        if (!ProgressCheck(y, h)) return false;
    }
    return true;
}

bool CImageProcessing::MatrixToImage(const CMatrix<unsigned char>& matrix, CBitmapPixelAccess* pMemRect)
{
    Passert(pMemRect);
    const int h = matrix.GetYSize(), w = matrix.GetXSize();
    for (int y = 0; y < h; ++y) {
        BYTE* p = pMemRect->GetRowPixels(y);
        if (!p) {
            ReportNoMemory();
            return false;
        }
        const unsigned char* row = matrix.RowPtr(y);
        for (int x = 0; x < w; ++x, p += 4) {
            p[0] = p[1] = p[2] = row[x];
            // Alpha is forced to opaque, whatever the pixel held before.
            p[3] = 255;
        }
    }
    return true;
}

bool CImageProcessing::ThinMatrix(CMatrix<unsigned char>& matrix, int method)
{
    if (!CheckImageSize(matrix.GetXSize(), matrix.GetYSize(), 2)) return false;
    // The frame goes on before any method runs, so even an unknown method, which succeeds without
    // thinning, returns a framed matrix.
    SetBackgroundFrame(matrix);
    CThinImageProcessing thin;
    thin.m_pProgress = m_pProgress;
    switch (method) {
    case 0: return thin.ZhangSuenThin(matrix);
    case 1: return thin.EnhancedThin(matrix);
    // The three passes run in this order, and the first to fail or be cancelled skips the rest.
    case 2: return thin.RemoveEndPixels(matrix) && thin.ApplyTemplateSweeps(matrix) && thin.ZhangSuenThin(matrix);
    default: return true;
    }
}

namespace {

// Binarizes the bitmap at 128 into a new matrix; null on a refusal, a cancel or a lack of memory.
std::unique_ptr<CMatrix<unsigned char>> BinarizeBitmap(CImageProcessing& run, pxm::GBitmap* bitmap, int minSize)
{
    Passert(bitmap);
    if (!CImageProcessing::CheckImageSize(bitmap->GetWidth(), bitmap->GetHeight(), minSize)) return nullptr;
    CBitmapPixelAccess access(bitmap, false);
    if (!access.SetCacheSize(AtLeastOneRow(kConversionWindow, *bitmap), 0)) {
        CImageProcessing::ReportNoMemory();
        return nullptr;
    }
    // Rows come first in NewMatrix, so height precedes width.
    auto matrix = CImageProcessing::NewMatrix(bitmap->GetHeight(), bitmap->GetWidth());
    if (!matrix || !run.ImageToMatrix(*matrix, &access, 128)) return nullptr;
    return matrix;
}

// Writes the matrix into the bitmap and commits it. A failure part-way
// leaves rows written; the command's undo step restores them.
bool WriteBack(CImageProcessing& run, const CMatrix<unsigned char>& matrix, pxm::GBitmap* bitmap)
{
    CBitmapPixelAccess access(bitmap, true);
    if (!access.SetCacheSize(AtLeastOneRow(kConversionWindow, *bitmap), 0)) {
        CImageProcessing::ReportNoMemory();
        return false;
    }
    if (!run.MatrixToImage(matrix, &access)) return false;
    {
        // The inner scope closes this gauge before CommitWholeBitmap opens its own.
        GPlxProgress commit(u"Updating Image...", GAUGE_TIME_ESTIMATE, 100);
        access.Commit();
    }
    CommitWholeBitmap(bitmap);
    return true;
}

}  // namespace

bool CImageProcessing::ThinImage(pxm::GBitmap* bitmap, int method)
{
    ShowText(u"Image pre-processing...");
    auto matrix = BinarizeBitmap(*this, bitmap, 2);
    if (!matrix || !ThinMatrix(*matrix, method)) return false;
    ShowText(u"Update Image...");
    return WriteBack(*this, *matrix, bitmap);
}

// The matrix is both input and result, and it is overwritten with the edges only at the end.
bool CImageProcessing::CannyEdgeDetectMatrix(CMatrix<unsigned char>& matrix, float sigma, int low, int high, bool thin)
{
    CGrayScaleEdgeDetect detect;
    detect.m_pProgress = m_pProgress;
    if (!detect.DetectEdges(matrix, sigma)) return false;
    auto output = NewMatrix(matrix.GetYSize(), matrix.GetXSize());
    // Hysteresis takes high before low, the reverse of this function's parameters; both are int,
    // so a swap would compile unnoticed.
    if (!output || !detect.Hysteresis(high, low, *output, matrix)) return false;
    // Framing precedes thinning, as in ThinMatrix, and also applies when thin is false.
    SetBackgroundFrame(*output);
    if (thin) {
        CThinImageProcessing thinning;
        thinning.m_pProgress = m_pProgress;
        if (!thinning.EnhancedThin(*output)) return false;
    }
    const int rows = matrix.GetYSize();
    for (int y = 0; y < rows; ++y) {
        std::memcpy(matrix.RowPtr(y), output->RowPtr(y), static_cast<std::size_t>(matrix.GetXSize()));
        // The answer is ignored, so a cancel cannot leave the matrix half copied.
        ProgressCheck(y, rows);
    }
    return true;
}

bool CImageProcessing::CannyEdgeDetect(pxm::GBitmap* bitmap, float sigma, int low, int high, bool thin)
{
    ProgressCheck(10, 100);
    // The image must be at least as wide and high as the smoothing kernel for this sigma. Edges
    // are sought in the binarized image, not in its original greys.
    auto matrix = BinarizeBitmap(*this, bitmap, CGrayScaleEdgeDetect::KernelLength(sigma));
    if (!matrix) return false;
    ProgressCheck(99, 100);
    if (!CannyEdgeDetectMatrix(*matrix, sigma, low, high, thin)) return false;
    ShowText(u"Updating new image data");
    return WriteBack(*this, *matrix, bitmap);
}

bool CImageProcessing::ConvertToMonochrome(pxm::GBitmap* bitmap, int method, int threshold)
{
    return ThresholdImage(bitmap, method, threshold);
}

bool CImageProcessing::IntensityThreshold(pxm::GBitmap* bitmap, int threshold) { return ThresholdImage(bitmap, 0, threshold); }

bool CImageProcessing::BrightnessThreshold(pxm::GBitmap* bitmap, int threshold) { return ThresholdImage(bitmap, 1, threshold); }

// Any method other than 0 means brightness. Channels 10, 20 and 100 with threshold 50 give black
// by intensity (mean 43) but white by brightness (100).
bool CImageProcessing::ThresholdImage(pxm::GBitmap* bitmap, int method, int threshold)
{
    Passert(bitmap);
    const int h = bitmap->GetHeight(), w = bitmap->GetWidth();
    CBitmapPixelAccess access(bitmap, true);
    if (!access.SetCacheSize(AtLeastOneRow(kConversionWindow, *bitmap), 0)) {
        ReportNoMemory();
        return false;
    }
    for (int y = 0; y < h; ++y) {
        BYTE* p = access.GetRowPixels(y);
        if (!p) {
            ReportNoMemory();
            return false;
        }
        for (int x = 0; x < w; ++x, p += 4) {
            // Intensity is the truncated mean, brightness the largest channel.
            const int g = method == 0 ? (p[0] + p[1] + p[2]) / 3 : std::max({p[0], p[1], p[2]});
            // Alpha is left as it was, unlike in MatrixToImage.
            p[0] = p[1] = p[2] = g > threshold ? 255 : 0;
        }
        // Progress is only reported here; a cancel does not stop the loop, so the image is not
        // left partly converted by it.
        ProgressCheck(y, h);
    }
    access.Commit();
    CommitWholeBitmap(bitmap);
    return true;
}

// Checks for the border that SetBackgroundFrame draws, but also accepts matrices too small for
// that function.
bool HasBackgroundFrame(const CMatrix<unsigned char>& matrix)
{
    const int h = matrix.GetYSize(), w = matrix.GetXSize();
    auto all255 = [](const unsigned char* from, const unsigned char* to) {
        return std::all_of(from, to, [](unsigned char v) { return v == 255; });
    };
    for (int i = 0; i < h; ++i) {
        const unsigned char* row = matrix.RowPtr(i);
        if (i < 2 || i >= h - 2) {
            if (!all255(row, row + w)) return false;
        } else {
            // The bounds are clamped so that a row narrower than two pixels is not read outside
            // its ends.
            const int edge = std::min(2, w);
            if (!all255(row, row + edge) || !all255(row + std::max(w - 2, 0), row + w)) return false;
        }
    }
    return true;
}
