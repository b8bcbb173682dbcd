/*
 * Implements a rectangle of doubles whose y axis points up, so top is the larger y, and its
 * conversions to integer and box types. Bounds are built by SetBogus followed by AccumulatePoint
 * or Union, which is how BoundPoints works. Other edits do not check the order of the edges;
 * Normalize restores it on request. Conversions to integer go through RoundToInt, so they saturate
 * instead of overflowing.
 */
#include <plotix_geom/DPoint2.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

void DRect::SetBogus()
{
    // The edges start inside out at the extremes, so the first finite point accumulated replaces
    // all four: (3, 4) gives left = right = 3 and top = bottom = 4.
    left = DBL_MAX;
    top = -DBL_MAX;
    right = -DBL_MAX;
    bottom = DBL_MAX;
}

bool DRect::IsBogus() const
{
    auto extreme = [](double v) { return v == DBL_MAX || v == -DBL_MAX; };
    return extreme(left) || extreme(top) || extreme(right) || extreme(bottom);
}

void DRect::Normalize()
{
    if (left > right) std::swap(left, right);
    if (bottom > top) std::swap(bottom, top);
}

void DRect::AccumulatePoint(const DPoint2& p)
{
    left = std::min(left, p.x);
    right = std::max(right, p.x);
    bottom = std::min(bottom, p.y);
    top = std::max(top, p.y);
}

void DRect::Union(const DRect& r)
{
    left = std::min(left, r.left);
    bottom = std::min(bottom, r.bottom);
    right = std::max(right, r.right);
    top = std::max(top, r.top);
}

void DRect::Intersect(const DRect& r)
{
    // Disjoint rectangles leave the edges crossed: x ranges 0..2 and 5..7 give left 5 and right 2.
    // Normalize would turn that gap into a real rectangle.
    left = std::max(left, r.left);
    bottom = std::max(bottom, r.bottom);
    right = std::min(right, r.right);
    top = std::min(top, r.top);
}

void DRect::Inflate(double dx, double dy)
{
    left -= dx;
    right += dx;
    top += dy;
    bottom -= dy;
}

void DRect::Offset(double dx, double dy)
{
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
}

void DRect::GetCorners(DPoint2 out[4]) const
{
    out[0] = DPoint2(left, top);
    out[1] = DPoint2(right, top);
    out[2] = DPoint2(right, bottom);
    out[3] = DPoint2(left, bottom);
}

void DRect::BoundPoints(const DPoint2* points, int n)
{
    SetBogus();
    for (int i = 0; i < n; ++i) AccumulatePoint(points[i]);
}

void DRect::BoundPoints(const std::vector<DPoint2>& points)
{
    SetBogus();
    for (const DPoint2& p : points) AccumulatePoint(p);
}

CArchive& operator<<(CArchive& ar, const DRect& r)
{
    return ar << r.left << r.top << r.right << r.bottom;
}

CArchive& operator>>(CArchive& ar, DRect& r)
{
    // Reading into a temporary keeps r unchanged if the archive throws part way.
    DRect t;
    ar >> t.left >> t.top >> t.right >> t.bottom;
    r = t;
    return ar;
}

shr::Vec2d PointToVec(const DPoint2& p)
{
    return shr::Vec2d(p.x, p.y);
}

CPoint PointToPoint(const DPoint2& p)
{
    return CPoint(plotix_geom::RoundToInt(p.x), plotix_geom::RoundToInt(p.y));
}

namespace plotix_geom {

int RoundToInt(double v)
{
    if (std::isnan(v) || v < -2147483648.0) return INT_MIN;
    if (v > 2147483647.0) return INT_MAX;
    // Within range the shifted value still fits: truncation toward zero of
    // v -/+ 0.5 rounds half away from zero.
    return v < 0 ? static_cast<int>(v - 0.5) : static_cast<int>(v + 0.5);
}

shr::Box2d RectToBox(const DRect& r)
{
    shr::Box2d b(r.left, r.top, r.right, r.bottom);
    b.Normalize();
    return b;
}

DRect BoxToRect(const shr::Box2d& b)
{
    return DRect(std::min(b.x0, b.x1), std::max(b.y0, b.y1), std::max(b.x0, b.x1), std::min(b.y0, b.y1));
}

CRect RectToCRect(const DRect& r)
{
    CRect c(RoundToInt(r.left), RoundToInt(r.top), RoundToInt(r.right), RoundToInt(r.bottom));
    // A y-up rectangle has top above bottom, while a normalized CRect needs top <= bottom, so top
    // 10 and bottom 0 come out as 0 and 10.
    c.NormalizeRect();
    return c;
}

}  // namespace plotix_geom
