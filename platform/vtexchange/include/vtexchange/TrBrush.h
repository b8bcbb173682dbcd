// The exchange library's brush record: how an imported area is filled.
#pragma once

#include <vtexchange/TrBase.h>

#include <commonlib/Color4b.h>
#include <commonlib/Dib.h>
#include <vtrender/DrawTypes.h>
#include <vtrender/Gradient.h>

#include <cstdint>
#include <vector>

namespace vtio {

struct TrBrush : TrBase {
    VTIO_DECLARE_TRANSFER_TYPE()
public:
    // 0 and 2 solid, 1 none, 3 the picture below, 4 the gradient below,
    // 5 to 10 the first six hatches.
    enum Kind : std::int32_t { Solid = 0, Null = 1, SolidAlt = 2, Picture = 3, Gradient = 4, FirstHatch = 5, LastHatch = 10 };

    std::int32_t kind = Solid;
    shr::Color4b foreground;
    shr::Color4b background{255, 255, 255, 255};
    shr::CDib bitmap;
    vtd::WrapMode coverMode = vtd::WM_Tile;
    // 1 radial, anything else linear.
    std::int32_t gradientKind = 0;
    vtd::WrapMode gradientWrap = vtd::WM_Clamp;
    std::vector<vtd::GradientStop> gradientStops;
};

}  // namespace vtio
