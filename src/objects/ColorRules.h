// The colour rules of an image (Modify Image Colors): each rule matches the
// pixels whose red, green and blue each lie within its tolerance of its
// colour, and makes them transparent or gives them its new colour. Rules
// run in list order and each one sees what the earlier ones did.
#pragma once

#include "DrawBitmapBase.h"

#include <vector>

namespace pxm {
class GBitmap;
}
namespace shr {
class IProgress;
}

// Whether the rule matches the colour.
inline bool ColorRuleMatches(const ImageColorChange& rule, BYTE r, BYTE g, BYTE b)
{
    const int t = rule.tolerance;
    return std::abs(r - GetRValue(rule.colour)) <= t && std::abs(g - GetGValue(rule.colour)) <= t &&
           std::abs(b - GetBValue(rule.colour)) <= t;
}

// Applies the rules in order to n pixels of blue, green, red and alpha;
// with transparencyOnly the replacement rules are skipped.
void ApplyColorRulesToRow(BYTE* bgra, int n, const ImageColorChange* rules, int count, bool transparencyOnly);

// The colour table of an indexed bitmap: each entry exactly equal to a
// replacement rule's colour takes its new colour with the rule's alpha; a
// transparency rule that meets an entry gets its own colour as new colour.
// The bitmap must have a table.
void ApplyColorRulesToTable(pxm::GBitmap& bitmap, std::vector<ImageColorChange>& rules);

// The rules over every pixel (only the transparency rules for an indexed
// bitmap) through a window of half the image's rows, reporting the rows
// done; false, nothing touched, when no window can be had.
bool ApplyColorRulesToPixels(pxm::GBitmap& bitmap, const std::vector<ImageColorChange>& rules,
                             shr::IProgress* progress);

// Every pixel gets full alpha and keeps its colour; false when no window can be had.
bool MakeAllPixelsOpaque(pxm::GBitmap& bitmap, shr::IProgress* progress);
