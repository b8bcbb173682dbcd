// Coordinate systems and the transformer between two of them (PROJ).
// Geographic systems take longitude, latitude in degrees; projected ones
// easting, northing in their own units.
#pragma once

#include <commonlib/GString.h>
#include <commonlib/Vec2d.h>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

struct PJconsts;

namespace gcs {
class ProjectionDef;
class GCSDef;
}

namespace PositionLib {

// The box of the whole plane: what a box transform of which no point could
// be carried over answers.
inline constexpr shr::Box2d kUniverseBox{-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                                         std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};

class CoordinateSystem {
public:
    // An invalid system.
    CoordinateSystem() = default;
    // From any definition PROJ reads: an authority code ("EPSG:32633"), a
    // PROJ string or WKT. GetError says why when the result is not valid.
    explicit CoordinateSystem(const shr::GString& definition);
    // Latitude/longitude on the projection's ellipsoid for methods 0 to 2,
    // otherwise the projected system.
    explicit CoordinateSystem(const gcs::ProjectionDef& def);
    // The system of a definition: its projection on its datum, named after
    // the definition. A local (not earth-referenced) projection gives a
    // plain engineering system that no earth system transforms to; a
    // definition without a projection gives an invalid system.
    explicit CoordinateSystem(const gcs::GCSDef& def);

    bool IsValid() const { return m_crs != nullptr; }
    const shr::GString& GetError() const { return m_error; }
    // The name after its last "|" (the definition's name when it has one).
    shr::GString GetLeafName() const;
    bool IsGeographic() const;
    // Where the system is meant to be used: longitudes in x, latitudes in
    // y, in degrees (x1 < x0 across the antimeridian). A system read from a
    // PROJ string has the area of the EPSG system that PROJ identifies with
    // it. False when PROJ knows no such area.
    bool GetAreaOfUse(shr::Box2d& lonLat) const;

    PJconsts* Handle() const { return m_crs.get(); }

private:
    void Create(const std::string& text);

    std::shared_ptr<PJconsts> m_crs;
    shr::GString m_error;
    shr::GString m_name;
};

// Receives one run of transformed points: the points, their count, and the
// index in the input of the run's first point.
using PointRunSink = std::function<void(const shr::Vec2d*, int, unsigned)>;
// Receives the number of points delivered for one ring.
using RingSizeSink = std::function<void(unsigned)>;

class CoordinateSystemTransformer {
public:
    CoordinateSystemTransformer(const CoordinateSystem& source, const CoordinateSystem& target);

    static bool IsValid(const CoordinateSystem& source, const CoordinateSystem& target, shr::GString& reason);
    bool IsValid() const { return m_op != nullptr; }
    const shr::GString& GetError() const { return m_error; }

    // Transforms n points from in into out (they may be the same array).
    // Points that cannot be transformed become HUGE_VAL, HUGE_VAL and the
    // result is false; an invalid transformer leaves out untouched and
    // answers false. Arrays of kParallelPoints points or more are split
    // over the machine's cores, each with its own copy of the operation on
    // its own PROJ context; the results are those of one call.
    bool Transform(const shr::Vec2d* in, shr::Vec2d* out, int n) const;

    // Transforms a polyline and hands its points to the sink in runs:
    // points that cannot be transformed are left out and split the line.
    // True when every point was transformed.
    bool TransformPolyline(const shr::Vec2d* pts, int n, const PointRunSink& sink) const;

    // Transforms a multi-part area of n points in nParts rings of the given
    // sizes. Each ring's transformed points go to `vertices` (one run per
    // ring, closed again when the input ring was closed) followed by their
    // count to `sizes`; rings left with fewer than 3 points are dropped.
    // False, delivering nothing, when the sizes do not add up to n; else
    // true when every point was transformed.
    bool TransformPolygon(const shr::Vec2d* pts, int n, const int* partSizes, int nParts, const PointRunSink& vertices,
                          const RingSizeSink& sizes) const;

    // The bounding box (x0, y0, x1, y1) of the box's image: its edges are
    // densified with `densify` points each and their extremes taken (in a
    // geographic target, a box across the antimeridian gives x1 < x0).
    // False, with out untouched, for an invalid transformer, a box with a
    // value that is not finite or one that cannot be transformed.
    bool TransformBounds(const double in[4], double out[4], int densify = 21) const;

    // The box of the image of `in`, with the markers that box callers test:
    // `out` starts as (DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX) and gets the
    // extremes of the transformed box (TransformBounds). When PROJ cannot
    // bound the box, each edge is sampled at kBoxEdgePoints points instead;
    // a point that fails counts as (DBL_MAX, DBL_MAX), so a partial failure
    // leaves +DBL_MAX in the result, and a box of which no point transforms
    // (or an invalid transformer) gives kUniverseBox. True when every point
    // was transformed.
    bool Transform(const shr::Box2d& in, shr::Box2d& out) const;

    static constexpr int kBoxEdgePoints = 256;

    PJconsts* Handle() const { return m_op.get(); }

    static constexpr int kParallelPoints = 16384;

private:
    struct Workers;
    // The copies of the operation for the other threads, made on first need.
    std::shared_ptr<Workers> WorkersFor(int count) const;

    std::shared_ptr<PJconsts> m_op;
    mutable std::shared_ptr<Workers> m_workers;
    shr::GString m_error;
    // Working room of TransformPolyline, kept between calls; like the PROJ
    // operation itself, a transformer serves one thread.
    mutable std::vector<shr::Vec2d> m_scratch;
};

}  // namespace PositionLib
