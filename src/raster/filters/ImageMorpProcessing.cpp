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

// One interior row of a pass, rewritten in place from the row below it and
// `pair`, the extremes of the row above and this row as they were before
// the pass. The extremes of each column of three first (`pair` moving on
// to this row and the one below), then across the neighbouring pixels; the
// first and last pixels and the bytes set in `keep` (every alpha byte) stay.
template <bool Max>
inline void ExtremeRow(BYTE* row, const BYTE* below, BYTE* __restrict pair, BYTE* __restrict col,
                       const BYTE* __restrict keep, std::size_t rowBytes)
{
    for (std::size_t k = 0; k < rowBytes; ++k) {
        const BYTE b = below[k];
        col[k] = Pick<Max>(pair[k], b);
        pair[k] = Pick<Max>(row[k], b);
    }
    const std::size_t end = rowBytes - 4;
    for (std::size_t k = 4; k < end; ++k) {
        const BYTE m = Pick<Max>(Pick<Max>(col[k - 4], col[k]), col[k + 4]);
        row[k] = static_cast<BYTE>((row[k] & keep[k]) | (m & ~keep[k]));
    }
}

// The two kinds of row, each also built for AVX2 processors and chosen at load.
PLOTIX_AVX2_CLONES void MaxRow(BYTE* row, const BYTE* below, BYTE* pair, BYTE* col, const BYTE* keep,
                               std::size_t rowBytes)
{
    ExtremeRow<true>(row, below, pair, col, keep, rowBytes);
}

PLOTIX_AVX2_CLONES void MinRow(BYTE* row, const BYTE* below, BYTE* pair, BYTE* col, const BYTE* keep,
                               std::size_t rowBytes)
{
    ExtremeRow<false>(row, below, pair, col, keep, rowBytes);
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
    // The extremes of two rows, those across the columns, the alpha bytes'
    // mask and (through a window) the centre row as it was.
    std::vector<BYTE> pair, column, alpha, centre;
    try {
        pair.resize(rowBytes);
        column.resize(rowBytes);
        alpha.resize(rowBytes);
        if (bitmap->GetColorFormat() != pxm::CF_BGRA32) centre.resize(rowBytes);
    } catch (const std::bad_alloc&) {
        ReportNoMemory();
        return false;
    }
    for (std::size_t k = 3; k < rowBytes; k += 4) alpha[k] = 0xFF;
    auto startPair = [&](const BYTE* r0, const BYTE* r1) {
        for (std::size_t k = 0; k < rowBytes; ++k) pair[k] = erode ? Pick<true>(r0[k], r1[k]) : Pick<false>(r0[k], r1[k]);
    };
    auto rowPass = [&](BYTE* row, const BYTE* below) {
        if (erode)
            MaxRow(row, below, pair.data(), column.data(), alpha.data(), rowBytes);
        else
            MinRow(row, below, pair.data(), column.data(), alpha.data(), rowBytes);
    };
    auto* cached = dynamic_cast<pxm::GCachedBitmap*>(bitmap);
    bool reduced = false;
    // Rows stored as blue, green, red, alpha are rewritten in place, and the
    // last pass brings the image's reductions up to date row by row as it goes.
    const bool direct = bitmap->GetColorFormat() == pxm::CF_BGRA32;
    for (int pass = 1; pass <= passes; ++pass) {
        ShowText(mfc::Format(erode ? u"Image Erosion Pass - %i" : u"Image Dilation Pass - %i", pass));
        ProgressCheck(0, 100);
        if (direct) {
            const bool reduce = pass == passes && cached && cached->StartReductions();
            startPair(bitmap->GetRow(0), bitmap->GetRow(1));
            for (int y = 1; y <= h - 2; ++y) {
                rowPass(bitmap->GetRow(y), bitmap->GetRow(y + 1));
                if (reduce) cached->ReduceFinishedRows(y + 1);
                ProgressCheck(y, h);
            }
            if (reduce) cached->ReduceFinishedRows(h);
            reduced = reduce;
            continue;
        }
        CBitmapPixelAccess reader(bitmap, false);
        CBitmapPixelAccess writer(bitmap, true);
        if (!reader.SetCacheSize(AtLeastOneRow(15, *bitmap), 0) || !writer.SetCacheSize(AtLeastOneRow(50, *bitmap), 0)) {
            ReportNoMemory();
            return false;
        }
        const BYTE* top = reader.GetRowPixels(0);
        if (!top) {
            ReportNoMemory();
            return false;
        }
        std::memcpy(centre.data(), top, rowBytes);
        const BYTE* second = reader.GetRowPixels(1);
        if (!second) {
            ReportNoMemory();
            return false;
        }
        startPair(centre.data(), second);
        std::memcpy(centre.data(), second, rowBytes);
        for (int y = 1; y <= h - 2; ++y) {
            const BYTE* below = reader.GetRowPixels(y + 1);
            BYTE* out = writer.GetRowPixels(y);
            if (!below || !out) {
                ReportNoMemory();
                return false;
            }
            std::memcpy(out, centre.data(), rowBytes);
            rowPass(out, below);
            std::memcpy(centre.data(), below, rowBytes);
            ProgressCheck(y, h);
        }
        writer.Commit();
    }
    if (cached && !reduced) {
        GPlxProgress commit(u"Updating Image...", GAUGE_TIME_ESTIMATE, 100);
        cached->CommitAll(&commit);
    }
    return true;
}
