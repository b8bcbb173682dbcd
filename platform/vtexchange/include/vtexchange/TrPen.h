// The exchange library's pen record: how an imported line is drawn.
#pragma once

#include <vtexchange/TrBase.h>

#include <commonlib/Color4b.h>
#include <vtrender/LineStyle.h>

#include <cstdint>
#include <vector>

namespace vtio {

struct TrPen : TrBase {
    VTIO_DECLARE_TRANSFER_TYPE()
public:
    // 0 and 1 solid, 2 invisible, 3 the dash lengths below, 4 the complex style below.
    enum Kind : std::int32_t { Default = 0, Solid = 1, Null = 2, Dashed = 3, Complex = 4 };

    shr::Color4b color;
    double width = 0.0;
    // The width is the line's width on the page, in points (a style's
    // pixels, points or millimetres), not one in the map's units.
    bool widthOnPaper = false;
    // The width is one on the ground, in the map's units (a style's "g").
    bool widthOnGround = false;
    std::int32_t kind = Solid;
    // Cap codes at the first and last point: 0 none, else a cap of the drawing library.
    std::int32_t startCap = 0;
    std::int32_t endCap = 0;
    std::int32_t dashCap = 0;
    std::int32_t join = 0;
    std::vector<float> dashes;
    cxline::LineStyleDef complexStyle;
};

}  // namespace vtio
