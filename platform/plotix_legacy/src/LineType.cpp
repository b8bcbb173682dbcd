/*
 * Maps a legacy line type to a pen style, with a switch for the low dashed and invisible types and
 * range tests for the rest.
 */
#include <plotix_legacy/LineType.h>

namespace plotix::legacy {

std::pair<vtd::PenStyle, std::vector<float>> ConvertLineType(plvc::LineType n)
{
    switch (n) {
    case 1: return {vtd::PenStyleCustomDash, {60.f, 30.f}};
    case 2: return {vtd::PenStyleCustomDash, {10.f, 30.f}};
    case 3: return {vtd::PenStyleCustomDash, {60.f, 30.f, 10.f, 30.f}};
    case 4: return {vtd::PenStyleCustomDash, {60.f, 30.f, 10.f, 30.f, 10.f, 30.f}};
    case 5: return {vtd::PenStyleNull, {}};
    default: break;
    }
    if (n >= 1000 && n <= 4999) return {vtd::PenStyleCustomDash, {}};
    if (n >= 5000) return {vtd::PenStyleComplex, {}};
    // Left over are 0, 6 to 999 and negative numbers.
    return {vtd::PenStyleSolid, {}};
}

}  // namespace plotix::legacy
