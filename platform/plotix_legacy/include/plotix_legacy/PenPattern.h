// Today's pen styles and dash lists turned into legacy line types.
#pragma once

#include <plotix_legacy/LineType.h>

namespace plotix::legacy {

// The legacy line type and dash list of a pen: no line gives the invisible
// type 5; a dashed pen with lengths gives the dashed table type 1000 with
// those lengths; every other pen draws solid (type 0, no lengths).
// Complex pens are named by their style, not converted here.
std::pair<plvc::LineType, std::vector<float>> ConvertPenPattern(const std::pair<vtd::PenStyle, std::vector<float>>& pen);

}  // namespace plotix::legacy
