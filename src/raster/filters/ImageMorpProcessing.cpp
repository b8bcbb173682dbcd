#include "ImageMorpProcessing.h"
#include "VectorClones.h"

#include "objects/CachedBitmap.h"
#include "objects/PlxProgress.h"

#include <rasterlib2/Bitmap.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

template <bool Max>
inline BYTE Pick(BYTE a, BYTE b)
{
    if constexpr (Max)
        return a > b ? a : b;
    else
        return a < b ? a : b;
}

// One interior row of a pass over BGRA rows r0, r1, r2 into `out`: the
// extremes of each column of three first, then across the neighbouring
// pixels; the first and last pixels and every alpha byte keep r1's values.
template <bool Max>
inline void ExtremeRow(const BYTE* r0, const BYTE* r1, const BYTE* r2, BYTE* col, BYTE* out, std::size_t rowBytes)
{
    for (std::size_t k = 0; k < rowBytes; ++k) col[k] = Pick<Max>(Pick<Max>(r0[k], r1[k]), r2[k]);
    const std::size_t end = rowBytes - 4;
    for (std::size_t k = 4; k < end; ++k) out[k] = Pick<Max>(Pick<Max>(col[k - 4], col[k]), col[k + 4]);
    for (std::size_t k = 7; k < end; k += 4) out[k] = r1[k];
}

// The two kinds of row, each also built for AVX2 processors and chosen at load.
PLOTIX_AVX2_CLONES void MaxRow(const BYTE* r0, const BYTE* r1, const BYTE* r2,
                                                             BYTE* col, BYTE* out, std::size_t rowBytes)
{
    ExtremeRow<true>(r0, r1, r2, col, out, rowBytes);
}

PLOTIX_AVX2_CLONES void MinRow(const BYTE* r0, const BYTE* r1, const BYTE* r2,
                                                             BYTE* col, BYTE* out, std::size_t rowBytes)
{
    ExtremeRow<false>(r0, r1, r2, col, out, rowBytes);
}

}  // namespace

bool CImageMorpProcessing::Erode(pxm::GBitmap* bitmap, int passes) { return Run(bitmap, passes, true); }
bool CImageMorpProcessing::Dilate(pxm::GBitmap* bitmap, int passes) { return Run(bitmap, passes, false); }

bool CImageMorpProcessing::ApplyMethod(pxm::GBitmap* bitmap, int method, int passes)
{
    switch (method) {
    case 0: return Erode(bitmap, passes);
    case 1: return Dilate(bitmap, passes);
    case 2:
    case 3:
        for (int k = 0; k < passes; ++k) {
            const bool erodeFirst = method == 2;
            if (!Run(bitmap, 1, erodeFirst) || !Run(bitmap, 1, !erodeFirst)) return false;
        }
        return true;
    default: return true;
    }
}

bool CImageMorpProcessing::Run(pxm::GBitmap* bitmap, int passes, bool erode)
{
    Passert(bitmap);
    ProgressCheck(erode ? 10 : 30, 100);
    const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
    ProgressCheck(erode ? 80 : 20, 100);
    if (w < 3 || h < 3) return true;  // no interior pixels
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
    // Three source rows are kept in a ring, read before the writer touches them.
    std::vector<BYTE> ring, column;
    try {
        ring.resize(rowBytes * 3);
        column.resize(rowBytes);
    } catch (const std::bad_alloc&) {
        ReportNoMemory();
        return false;
    }
    auto slot = [&](int y) { return ring.data() + static_cast<std::size_t>((y + 3) % 3) * rowBytes; };
    auto rowPass = [&](const BYTE* r0, const BYTE* r1, const BYTE* r2, BYTE* out) {
        if (erode)
            MaxRow(r0, r1, r2, column.data(), out, rowBytes);
        else
            MinRow(r0, r1, r2, column.data(), out, rowBytes);
    };
    // Rows stored as blue, green, red, alpha are read and written in place:
    // each row is copied into the ring before the pass overwrites it.
    const bool direct = bitmap->GetColorFormat() == pxm::CF_BGRA32;
    for (int pass = 1; pass <= passes; ++pass) {
        ShowText(mfc::Format(erode ? u"Image Erosion Pass - %i" : u"Image Dilation Pass - %i", pass));
        ProgressCheck(0, 100);
        if (direct) {
            std::memcpy(slot(0), bitmap->GetRow(0), rowBytes);
            std::memcpy(slot(1), bitmap->GetRow(1), rowBytes);
            for (int y = 1; y <= h - 2; ++y) {
                std::memcpy(slot(y + 1), bitmap->GetRow(y + 1), rowBytes);
                rowPass(slot(y - 1), slot(y), slot(y + 1), bitmap->GetRow(y));
                ProgressCheck(y, h);
            }
            continue;
        }
        CBitmapPixelAccess reader(bitmap, false);
        CBitmapPixelAccess writer(bitmap, true);
        if (!reader.SetCacheSize(AtLeastOneRow(15, *bitmap), 0) || !writer.SetCacheSize(AtLeastOneRow(50, *bitmap), 0)) {
            ReportNoMemory();
            return false;
        }
        for (int y = 0; y < 2; ++y) {
            const BYTE* src = reader.GetRowPixels(y);
            if (!src) {
                ReportNoMemory();
                return false;
            }
            std::memcpy(slot(y), src, rowBytes);
        }
        for (int y = 1; y <= h - 2; ++y) {
            const BYTE* src = reader.GetRowPixels(y + 1);
            BYTE* out = writer.GetRowPixels(y);
            if (!src || !out) {
                ReportNoMemory();
                return false;
            }
            std::memcpy(slot(y + 1), src, rowBytes);
            rowPass(slot(y - 1), slot(y), slot(y + 1), out);
            ProgressCheck(y, h);
        }
        writer.Commit();
    }
    if (auto* cached = dynamic_cast<pxm::GCachedBitmap*>(bitmap)) {
        GPlxProgress commit(u"Updating Image...", GAUGE_TIME_ESTIMATE, 100);
        cached->CommitAll(&commit);
    }
    return true;
}
