// The affine map that takes one box onto another: each corner (x0, y0) and
// (x1, y1) of the source goes to the same corner of the target, so a box
// given with y1 < y0 flips the axis.
#pragma once

#include <commonlib/Vec2d.h>

namespace shr {

class CRectTransformer {
public:
    // A source side of zero width or height maps that axis by translation only.
    CRectTransformer(const Box2d& from, const Box2d& to)
    {
        const double sx = from.x1 != from.x0 ? (to.x1 - to.x0) / (from.x1 - from.x0) : 1.0;
        const double sy = from.y1 != from.y0 ? (to.y1 - to.y0) / (from.y1 - from.y0) : 1.0;
        m_matrix = Mat3d(sx, 0, 0, sy, to.x0 - from.x0 * sx, to.y0 - from.y0 * sy);
    }
    const Mat3d& GetMatrix() const { return m_matrix; }
    Vec2d Transform(const Vec2d& p) const { return m_matrix.Transform(p); }

private:
    Mat3d m_matrix;
};

}  // namespace shr
