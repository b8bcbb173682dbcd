/*
 * Moves a box so that the edge or middle chosen by the alignment bits lies on a point, if asked
 * mirrored vertically about that point.
 */
#include <shrgui/GRectAlign.h>

namespace shrgui {

shr::Box2d AdjustGRectForAlignment(const shr::Box2d& box, const shr::Vec2d& at, int alignment, bool flip)
{
    double dx = at.x;
    switch (alignment & 3) {
    case 1: dx = at.x - (box.x0 + box.x1) / 2; break;
    case 2: dx = at.x - box.x1; break;
    default: dx = at.x - box.x0; break;
    }
    // Kept for vertical code 0: the box's own y = 0 then lands on the point.
    double dy = at.y;
    switch ((alignment >> 2) & 3) {
    case 1: dy = at.y - box.y0; break;
    case 2: dy = at.y - (box.y0 + box.y1) / 2; break;
    case 3: dy = at.y - box.y1; break;
    default: break;
    }
    shr::Box2d r(box.x0 + dx, box.y0 + dy, box.x1 + dx, box.y1 + dy);
    // Mirroring turns the upper edge into the lower, so the two are swapped to keep their order.
    if (flip) r = shr::Box2d(r.x0, 2 * at.y - r.y1, r.x1, 2 * at.y - r.y0);
    return r;
}

}  // namespace shrgui
