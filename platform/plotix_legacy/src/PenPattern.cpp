/*
 * Reduces a pen to legacy type 5, 1000 or 0.
 */
#include <plotix_legacy/PenPattern.h>

namespace plotix::legacy {

std::pair<plvc::LineType, std::vector<float>> ConvertPenPattern(const std::pair<vtd::PenStyle, std::vector<float>>& pen)
{
    switch (pen.first) {
    case vtd::PenStyleNull: return {5, {}};
    case vtd::PenStyleDash:
    case vtd::PenStyleCustomDash:
        // Stock numbers do not come back: the lengths 60 and 30 of type 1 return as type 1000.
        if (!pen.second.empty()) return {1000, pen.second};
        return {0, {}};
    default: return {0, {}};
    }
}

}  // namespace plotix::legacy
