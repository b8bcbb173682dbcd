// Point routines that thin point sequences: keep every n-th point, moving
// averages, and point reduction (Douglas-Peucker order). Each reads a
// random-access range [first, last) of DPoint2 and writes its points, in
// order, to an output iterator; callers reserve the output at the input's
// size. A broken precondition raises the geometry library's internal error.
#pragma once

#include <plotix_geom/DPoint2.h>
#include <shapemath/InternalError.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

namespace plotix_geom::detail {

// The length of the range, checked with the count n of the routine.
template <typename It>
std::uint64_t CheckedCount(It first, It last, std::uint64_t n)
{
    GEOM_CHECK(last - first >= 0);
    GEOM_CHECK(n != 0);
    return static_cast<std::uint64_t>(last - first);
}

}  // namespace plotix_geom::detail

// Writes the points at 0, n, 2n, ... and the last point (once). Fewer than
// three points are copied. n = 0 or a reversed range is an internal error.
template <typename It, typename Out>
Out ThinEveryNth(It first, It last, Out out, std::uint64_t n)
{
    const std::uint64_t count = plotix_geom::detail::CheckedCount(first, last, n);
    if (count < 3) return std::copy(first, last, out);
    for (std::uint64_t i = 0; i < count; i += n) *out++ = first[static_cast<std::ptrdiff_t>(i)];
    if ((count - 1) % n != 0) *out++ = first[static_cast<std::ptrdiff_t>(count - 1)];
    return out;
}

// Writes the first point, then the means of windows of 2*(n/2)+1 points
// centred every (n+1)/2 points from index (n+1)/2 while a window fits, then
// the last point (unless n is 1, which copies the points). Fewer than three
// points are copied. n = 0 or a reversed range is an internal error.
template <typename It, typename Out>
Out ThinByAveraging(It first, It last, Out out, std::uint64_t n)
{
    const std::uint64_t count = plotix_geom::detail::CheckedCount(first, last, n);
    if (count < 3) return std::copy(first, last, out);
    const std::uint64_t half = n / 2;
    const std::uint64_t step = (n + 1) / 2;
    const std::uint64_t width = n | 1u;
    *out++ = first[0];
    for (std::uint64_t c = step; c + half < count; c += step) {
        double sx = 0, sy = 0;
        for (std::uint64_t k = c - half; k <= c + half; ++k) {
            const DPoint2& p = first[static_cast<std::ptrdiff_t>(k)];
            sx += p.x;
            sy += p.y;
        }
        *out++ = DPoint2(sx / static_cast<double>(width), sy / static_cast<double>(width));
    }
    if (half != 0) *out++ = first[static_cast<std::ptrdiff_t>(count - 1)];
    return out;
}

namespace plotix_geom::detail {

// The point strictly between a and f farthest from the line a-f (from a
// when a and f lie within the distance of each other), farther than the
// distance; -1 when none. The first of equally far points wins.
template <typename It>
std::ptrdiff_t FarthestPoint(It pts, std::ptrdiff_t a, std::ptrdiff_t f, double distance)
{
    const DPoint2 A = pts[a];
    const double dx = pts[f].x - A.x, dy = pts[f].y - A.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    std::ptrdiff_t best = -1;
    if (length > distance) {
        const double ux = dx / length, uy = dy / length;
        double most = distance;
        for (std::ptrdiff_t k = a + 1; k < f; ++k) {
            const DPoint2 P = pts[k];
            const double d = std::fabs(ux * (P.y - A.y) - uy * (P.x - A.x));
            if (d > most) {
                most = d;
                best = k;
            }
        }
    } else {
        double most = distance * distance;
        for (std::ptrdiff_t k = a + 1; k < f; ++k) {
            const DPoint2 P = pts[k];
            const double ex = P.x - A.x, ey = P.y - A.y;
            const double d = ex * ex + ey * ey;
            if (d > most) {
                most = d;
                best = k;
            }
        }
    }
    return best;
}

}  // namespace plotix_geom::detail

// Writes the points that a line within `distance` of every point needs:
// the first and the last point, and between them, in Douglas-Peucker
// order, each point farther than the distance from the chord of the points
// kept around it (from the chord's start when the chord is not longer than
// the distance, as in a closed ring). A point exactly at the distance is
// dropped. Fewer than two points are copied. A negative distance, one that
// is not a number, or a reversed range is an internal error.
template <typename It, typename Out>
Out ReducePoints(It first, It last, Out out, double distance)
{
    GEOM_CHECK(last - first >= 0);
    GEOM_CHECK(distance >= 0);
    const std::ptrdiff_t n = last - first;
    if (n < 2) return std::copy(first, last, out);
    *out++ = first[0];
    // Floaters still to reach, the nearest on top: the same order as
    // reducing towards each kept point before going on from it.
    std::vector<std::ptrdiff_t> floaters{n - 1};
    std::ptrdiff_t anchor = 0;
    while (!floaters.empty()) {
        const std::ptrdiff_t f = floaters.back();
        const std::ptrdiff_t p = plotix_geom::detail::FarthestPoint(first, anchor, f, distance);
        if (p >= 0) {
            floaters.push_back(p);
            continue;
        }
        *out++ = first[f];
        floaters.pop_back();
        anchor = f;
    }
    return out;
}
