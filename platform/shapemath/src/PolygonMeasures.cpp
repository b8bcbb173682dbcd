#include <shapemath/PolygonMeasures.h>

#include <cmath>

namespace geom {

double PolygonPerimeter(const shr::Vec2d* pts, int n)
{
    if (!pts || n < 2) return 0.0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const shr::Vec2d& a = pts[i];
        const shr::Vec2d& b = pts[(i + 1) % n];
        sum += std::hypot(b.x - a.x, b.y - a.y);
    }
    return sum;
}

double PolygonArea(const shr::Vec2d* pts, int n)
{
    if (!pts || n < 3) return 0.0;
    // Shoelace sum about the first point, which keeps large coordinates exact.
    const shr::Vec2d o = pts[0];
    double twice = 0.0;
    for (int i = 1; i + 1 < n; ++i) {
        const double ax = pts[i].x - o.x, ay = pts[i].y - o.y;
        const double bx = pts[i + 1].x - o.x, by = pts[i + 1].y - o.y;
        twice += ax * by - bx * ay;
    }
    return twice / 2.0;
}

namespace {

template <typename F>
double SumParts(const shr::Vec2d* pts, const int* partSizes, int nParts, F ring)
{
    if (!pts || !partSizes) return 0.0;
    double sum = 0.0;
    const shr::Vec2d* p = pts;
    for (int i = 0; i < nParts; ++i) {
        if (partSizes[i] <= 0) continue;
        sum += ring(p, partSizes[i]);
        p += partSizes[i];
    }
    return sum;
}

}  // namespace

double PolygonPerimeter(const shr::Vec2d* pts, const int* partSizes, int nParts)
{
    return SumParts(pts, partSizes, nParts, [](const shr::Vec2d* p, int n) { return PolygonPerimeter(p, n); });
}

double PolygonArea(const shr::Vec2d* pts, const int* partSizes, int nParts)
{
    return SumParts(pts, partSizes, nParts, [](const shr::Vec2d* p, int n) { return PolygonArea(p, n); });
}

}  // namespace geom
