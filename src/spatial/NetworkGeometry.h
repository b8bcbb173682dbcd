// Small helpers of the line-network operations: finite points and the
// bounds of an object's logical points.
#pragma once

#include "objects/DrawObject.h"

#include <algorithm>
#include <cmath>

class CPlotixView;
class CPlotixDoc;

namespace spatial {

inline bool Finite(const DPoint2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

inline bool AllFinite(const CDrawObject* obj)
{
    const DPoint2* pts = obj->GetLogicalPoints();
    for (int i = 0, n = obj->GetPointCount(); i < n; ++i)
        if (!Finite(pts[i])) return false;
    return true;
}

// An axis-parallel box; empty when x0 > x1.
struct Box {
    double x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool Meets(const Box& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
};

// The bounds of the logical points grown by `grow` on each side.
inline Box BoundsOf(const CDrawObject* obj, double grow = 0)
{
    Box b;
    const DPoint2* p = obj->GetLogicalPoints();
    const int n = obj->GetPointCount();
    if (n <= 0) return b;
    b = {p[0].x, p[0].y, p[0].x, p[0].y};
    for (int i = 1; i < n; ++i) {
        b.x0 = std::min(b.x0, p[i].x);
        b.x1 = std::max(b.x1, p[i].x);
        b.y0 = std::min(b.y0, p[i].y);
        b.y1 = std::max(b.y1, p[i].y);
    }
    b.x0 -= grow;
    b.y0 -= grow;
    b.x1 += grow;
    b.y1 += grow;
    return b;
}

// Repaints the whole view, refreshes the document's views and marks it modified.
void RedrawRefreshModified(CPlotixView* view, CPlotixDoc& doc);

}  // namespace spatial
