#include <shapemath/Segments.h>

#include <algorithm>
#include <cmath>

namespace geom {

namespace {

// Sign of the turn a -> b -> c: 1 counter-clockwise, -1 clockwise, 0 collinear.
int Orientation(const shr::Vec2d& a, const shr::Vec2d& b, const shr::Vec2d& c)
{
    const double v = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

// For c collinear with a and b: whether c lies within their bounding box.
bool OnSegment(const shr::Vec2d& a, const shr::Vec2d& b, const shr::Vec2d& c)
{
    return std::min(a.x, b.x) <= c.x && c.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= c.y &&
           c.y <= std::max(a.y, b.y);
}

}  // namespace

bool SegmentsIntersect(const shr::Vec2d& a0, const shr::Vec2d& a1, const shr::Vec2d& b0, const shr::Vec2d& b1)
{
    const int o1 = Orientation(a0, a1, b0), o2 = Orientation(a0, a1, b1);
    const int o3 = Orientation(b0, b1, a0), o4 = Orientation(b0, b1, a1);
    // Each segment's ends lie on different sides of (or on) the other's line.
    if (o1 != o2 && o3 != o4) return true;
    // Collinear cases: an end within the other segment's extent.
    if (o1 == 0 && OnSegment(a0, a1, b0)) return true;
    if (o2 == 0 && OnSegment(a0, a1, b1)) return true;
    if (o3 == 0 && OnSegment(b0, b1, a0)) return true;
    if (o4 == 0 && OnSegment(b0, b1, a1)) return true;
    return false;
}

double PolylineLength(const shr::Vec2d* pts, int n)
{
    double sum = 0.0;
    for (int i = 1; i < n; ++i) sum += std::hypot(pts[i].x - pts[i - 1].x, pts[i].y - pts[i - 1].y);
    return sum;
}

}  // namespace geom
