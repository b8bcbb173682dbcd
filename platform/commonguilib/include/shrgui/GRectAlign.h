// Placing a text block at an anchor by its alignment.
#pragma once

#include <commonlib/Vec2d.h>

namespace shrgui {

// The box, given relative to its reference point at the origin (the start
// of the first baseline; y down), moved so that the point its alignment
// names lies at `at`. Alignment is the legacy word: 0 left, 1 centre,
// 2 right, plus 0 baseline, 4 top, 8 vertical centre, 12 bottom. With
// `flip` the result is mirrored vertically about `at`, for blocks drawn
// through a matrix that turns y upside down.
shr::Box2d AdjustGRectForAlignment(const shr::Box2d& box, const shr::Vec2d& at, int alignment, bool flip);

}  // namespace shrgui
