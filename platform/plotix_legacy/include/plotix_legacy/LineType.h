// Legacy line types and the pens that draw them.
//
// Legacy line types: 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot,
// 5 invisible; 1000 to 4999 a dashed style whose lengths its line-style
// item holds; 5000 and above a complex style. The stock dashed types give
// their dash and gap lengths in thousandths of an inch.
#pragma once

#include <vtrender/LineStyle.h>

#include <utility>
#include <vector>

namespace plvc {
using LineType = int;
}

namespace plotix::legacy {

// The pen style of legacy type n and, for the stock dashed types, its
// lengths: solid and unknown types draw solid; 5 is invisible; 1000 to 4999
// are custom dashes (lengths from the item); 5000 and above complex.
std::pair<vtd::PenStyle, std::vector<float>> ConvertLineType(plvc::LineType n);

}  // namespace plotix::legacy
