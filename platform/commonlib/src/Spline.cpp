#include "commonlib/Spline.h"

#include <cmath>

namespace shr {

namespace {

// The control point of index i, wrapped round a closed curve and held at
// the ends of an open one.
const Vec2d& At(const Vec2d* in, std::int64_t n, bool closed, std::int64_t i)
{
    if (closed) return in[((i % n) + n) % n];
    if (i < 0) return in[0];
    if (i >= n) return in[n - 1];
    return in[i];
}

}  // namespace

bool Spline(const Vec2d* in, std::uint64_t nIn, bool closed, Vec2d* samples, std::uint64_t nSamples, double tension)
{
    if (!in || !samples || nSamples == 0) return false;
    if (nIn < (closed ? 3u : 2u)) return false;
    if (!(tension >= 0.0 && tension <= 1.0)) return false;
    const auto n = static_cast<std::int64_t>(nIn);
    const std::int64_t segments = closed ? n : n - 1;
    const double scale = (1.0 - tension) * 0.5;
    for (std::uint64_t k = 0; k < nSamples; ++k) {
        // evenly over the parameter, the last sample at the curve's end
        const double u = nSamples == 1 ? 0.0
                                        : static_cast<double>(segments) * static_cast<double>(k) /
                                              static_cast<double>(nSamples - 1);
        auto seg = static_cast<std::int64_t>(std::floor(u));
        if (seg >= segments) seg = segments - 1;
        const double t = u - static_cast<double>(seg);
        const Vec2d& p0 = At(in, n, closed, seg - 1);
        const Vec2d& p1 = At(in, n, closed, seg);
        const Vec2d& p2 = At(in, n, closed, seg + 1);
        const Vec2d& p3 = At(in, n, closed, seg + 2);
        // Hermite form with cardinal tangents
        const double m1x = scale * (p2.x - p0.x), m1y = scale * (p2.y - p0.y);
        const double m2x = scale * (p3.x - p1.x), m2y = scale * (p3.y - p1.y);
        const double t2 = t * t, t3 = t2 * t;
        const double h10 = t3 - 2 * t2 + t, h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
        // the start point plus offsets (h00 = 1 - h01), so that a coordinate
        // that all the points share comes out exactly
        samples[k].x = p1.x + h01 * (p2.x - p1.x) + h10 * m1x + h11 * m2x;
        samples[k].y = p1.y + h01 * (p2.y - p1.y) + h10 * m1y + h11 * m2y;
    }
    return true;
}

}  // namespace shr
