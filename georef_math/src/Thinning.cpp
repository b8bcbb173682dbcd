#include <plotix_geom/Thinning.h>

#include "GeomErrors.h"

#include <cmath>

namespace {

// The point strictly between a and f farthest from the line a-f (from a when
// a and f lie within the tolerance), farther than the tolerance; -1 when none.
std::ptrdiff_t FarthestPoint(const DPoint2* pts, std::ptrdiff_t a, std::ptrdiff_t f, double tolerance)
{
    const double dx = pts[f].x - pts[a].x, dy = pts[f].y - pts[a].y;
    const double length = std::sqrt(dx * dx + dy * dy);
    std::ptrdiff_t best = -1;
    if (length > tolerance) {
        const double ux = dx / length, uy = dy / length;
        double most = tolerance;
        for (std::ptrdiff_t k = a + 1; k < f; ++k) {
            const double d = std::fabs(ux * (pts[k].y - pts[a].y) - uy * (pts[k].x - pts[a].x));
            if (d > most) {
                most = d;
                best = k;
            }
        }
    } else {
        double most = tolerance * tolerance;
        for (std::ptrdiff_t k = a + 1; k < f; ++k) {
            const double ex = pts[k].x - pts[a].x, ey = pts[k].y - pts[a].y;
            const double d = ex * ex + ey * ey;
            if (d > most) {
                most = d;
                best = k;
            }
        }
    }
    return best;
}

}  // namespace

void ReducePoints(const DPoint2* begin, const DPoint2* end, std::vector<DPoint2>& out, double tolerance)
{
    GEOM_PASSERT(tolerance >= 0);
    const std::ptrdiff_t n = end - begin;
    if (n < 2) {
        out.insert(out.end(), begin, end);
        return;
    }
    out.push_back(begin[0]);
    // Floaters still to reach, the nearest on top: the same order as
    // reducing towards each kept point before going on from it.
    std::vector<std::ptrdiff_t> floaters{n - 1};
    std::ptrdiff_t anchor = 0;
    while (!floaters.empty()) {
        const std::ptrdiff_t f = floaters.back();
        const std::ptrdiff_t p = FarthestPoint(begin, anchor, f, tolerance);
        if (p >= 0) {
            floaters.push_back(p);
            continue;
        }
        out.push_back(begin[f]);
        floaters.pop_back();
        anchor = f;
    }
}
