#include "ImageMorpProcessing.h"

#include "objects/CachedBitmap.h"
#include "objects/PlxProgress.h"

#include <rasterlib2/Bitmap.h>

#include <algorithm>
#include <cstring>
#include <vector>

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
    std::vector<BYTE> ring;
    try {
        ring.resize(rowBytes * 3);
    } catch (const std::bad_alloc&) {
        ReportNoMemory();
        return false;
    }
    for (int pass = 1; pass <= passes; ++pass) {
        ShowText(mfc::Format(erode ? u"Image Erosion Pass - %i" : u"Image Dilation Pass - %i", pass));
        ProgressCheck(0, 100);
        CBitmapPixelAccess reader(bitmap, false);
        CBitmapPixelAccess writer(bitmap, true);
        if (!reader.SetCacheSize(AtLeastOneRow(15, *bitmap), 0) || !writer.SetCacheSize(AtLeastOneRow(50, *bitmap), 0)) {
            ReportNoMemory();
            return false;
        }
        auto slot = [&](int y) { return ring.data() + static_cast<std::size_t>((y + 3) % 3) * rowBytes; };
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
            const BYTE* r0 = slot(y - 1);
            const BYTE* r1 = slot(y);
            const BYTE* r2 = slot(y + 1);
            for (int x = 1; x <= w - 2; ++x) {
                const std::size_t o = static_cast<std::size_t>(x) * 4;
                for (int ch = 0; ch < 3; ++ch) {
                    const std::size_t a = o - 4 + ch, b = o + ch, c = o + 4 + ch;
                    BYTE v = r1[b];
                    if (erode) {
                        v = std::max({v, r0[a], r0[b], r0[c], r1[a], r1[c], r2[a], r2[b], r2[c]});
                    } else {
                        v = std::min({v, r0[a], r0[b], r0[c], r1[a], r1[c], r2[a], r2[b], r2[c]});
                    }
                    out[b] = v;
                }
                out[o + 3] = r1[o + 3];
            }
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
