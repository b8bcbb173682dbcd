/*
 * Changes the colours or alpha of an image by a list of rules, either in its colour table or pixel
 * by pixel. The pixel functions share ForEachRow, which hands each row of a writable window to an
 * operation and commits the window at the end. The table function compares exact colours, while
 * the row function works with tolerances.
 */
#include "ColorRules.h"

#include "CachedBitmap.h"

#include <commonlib/IProgress.h>
#include <rasterlib2/Bitmap.h>

#include <cstdlib>

void ApplyColorRulesToRow(BYTE* bgra, int n, const ImageColorChange* rules, int count, bool transparencyOnly)
{
    // Rule by rule over the row: a pixel meets the rules in list order all
    // the same, and the inner loop has no branches.
    for (int k = 0; k < count; ++k) {
        const ImageColorChange& rule = rules[k];
        if (transparencyOnly && rule.replace) continue;
        const int t = rule.tolerance, r = GetRValue(rule.colour), g = GetGValue(rule.colour), b = GetBValue(rule.colour);
        // A negative tolerance switches the rule off; 0 still matches the exact colour.
        if (t < 0) continue;
        if (rule.replace) {
            const BYTE nr = GetRValue(rule.newColour), ng = GetGValue(rule.newColour), nb = GetBValue(rule.newColour);
            for (int i = 0; i < n; ++i) {
                BYTE* p = bgra + 4 * i;
                // The match is settled before a channel is written, so all three channels are
                // tested at their old values. Tolerance 10 around a red of 100 accepts 90 to 110.
                const bool m = std::abs(p[2] - r) <= t && std::abs(p[1] - g) <= t && std::abs(p[0] - b) <= t;
                p[0] = m ? nb : p[0];
                p[1] = m ? ng : p[1];
                p[2] = m ? nr : p[2];
            }
        } else {
            for (int i = 0; i < n; ++i) {
                BYTE* p = bgra + 4 * i;
                const bool m = std::abs(p[2] - r) <= t && std::abs(p[1] - g) <= t && std::abs(p[0] - b) <= t;
                p[3] = m ? kMinAlpha : p[3];
            }
        }
    }
}

void ApplyColorRulesToTable(pxm::GBitmap& bitmap, std::vector<ImageColorChange>& rules)
{
    std::vector<pxm::ColorTableItem> table = bitmap.GetColorTable();
    for (ImageColorChange& rule : rules)
        for (pxm::ColorTableItem& entry : table) {
            // Tolerance plays no part here. An entry that one rule has recoloured is compared in
            // its new colour by the rules after it.
            if (RGB(entry.red, entry.green, entry.blue) != rule.colour) continue;
            if (rule.replace)
                entry = {GetBValue(rule.newColour), GetGValue(rule.newColour), GetRValue(rule.newColour),
                         static_cast<BYTE>(rule.alpha & 0xFF)};
            else
                rule.newColour = rule.colour;
        }
    bitmap.FillColorTable(table.data(), static_cast<int>(table.size()));
}

namespace {

// Runs `op` over every row of the bitmap through a writable window of half its rows.
template <typename Op>
bool ForEachRow(pxm::GBitmap& bitmap, shr::IProgress* progress, Op op)
{
    CBitmapPixelAccess access(&bitmap, true);
    // Half of a one-row image would be less than a row, so the percentage is raised where needed.
    if (!access.SetCacheSize(AtLeastOneRow(50, bitmap), 0)) return false;
    const int w = bitmap.GetWidth(), h = bitmap.GetHeight();
    for (int y = 0; y < h; ++y) {
        BYTE* row = access.GetRowPixels(y);
        if (!row) return false;
        op(row, w);
        if (progress && (y & 63) == 63) progress->ProgressProportion(static_cast<double>(y) / h);
    }
    // The rows changed last are still in the window; without this they would not be written back.
    access.Commit();
    return true;
}

}  // namespace

bool ApplyColorRulesToPixels(pxm::GBitmap& bitmap, const std::vector<ImageColorChange>& rules,
                             shr::IProgress* progress)
{
    // Pixels of an indexed image take only the transparency rules; replacement there belongs to
    // the colour table.
    const bool indexed = pxm::IsIndexedFormat(bitmap.GetColorFormat());
    return ForEachRow(bitmap, progress, [&](BYTE* row, int w) {
        ApplyColorRulesToRow(row, w, rules.data(), static_cast<int>(rules.size()), indexed);
    });
}

bool MakeAllPixelsOpaque(pxm::GBitmap& bitmap, shr::IProgress* progress)
{
    return ForEachRow(bitmap, progress, [](BYTE* row, int w) {
        for (int x = 0; x < w; ++x) row[4 * x + 3] = 255;
    });
}
