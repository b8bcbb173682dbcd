// The measures of polygons of several rings: the signed sum that tells the
// direction, and the area the rings cover, checked against GEOS, which
// fills the rings by the even-odd rule (their polygons' symmetric
// difference).
#include <shapemath/PolygonMeasures.h>

#include <geos_c.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using V = shr::Vec2d;
using Ring = std::vector<V>;

Ring Square(double x, double y, double size, bool ccw)
{
    Ring r{{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
    // Keeps the starting corner and walks the other way round.
    if (!ccw) r = {r[0], r[3], r[2], r[1]};
    return r;
}

// The layout the measures take: all points in one run, with sizes[i] points for ring i.
struct Flat {
    std::vector<V> pts;
    std::vector<int> sizes;
};

Flat Flatten(const std::vector<Ring>& rings)
{
    Flat f;
    for (const Ring& r : rings) {
        f.pts.insert(f.pts.end(), r.begin(), r.end());
        f.sizes.push_back(static_cast<int>(r.size()));
    }
    return f;
}

// GEOS's area of the rings filled by the even-odd rule.
double GeosEvenOddArea(const std::vector<Ring>& rings)
{
    // Each call has its own GEOS context, released at the end, after the geometries made in it.
    GEOSContextHandle_t h = GEOS_init_r();
    GEOSGeometry* area = GEOSGeom_createEmptyPolygon_r(h);
    for (const Ring& r : rings) {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(r.size() + 1), 2);
        // GEOS wants a linear ring closed explicitly, so one extra round repeats the first point
        // by way of the modulo.
        for (std::size_t i = 0; i <= r.size(); ++i) {
            const V& p = r[i % r.size()];
            GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), p.x, p.y);
        }
        // The polygon takes over the ring, and the ring the sequence, so destroying the polygon
        // frees all three.
        GEOSGeometry* polygon = GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
        // Starting from an empty polygon, each ring toggles what it covers: a square of side 10
        // and then one of side 3 inside it leave 91.
        GEOSGeometry* next = GEOSSymDifference_r(h, area, polygon);
        GEOSGeom_destroy_r(h, area);
        GEOSGeom_destroy_r(h, polygon);
        area = next;
    }
    // Stays -1 if the last step gave no geometry, which fails the comparison, as the covered areas
    // here are not negative.
    double value = -1;
    if (area) GEOSArea_r(h, area, &value);
    GEOSGeom_destroy_r(h, area);
    GEOS_finish_r(h);
    return value;
}

}  // namespace

TEST(PolygonMeasures, TheAreaIsWhatTheRingsCoverWhateverTheirDirection)
{
    // Its first vertex lies on the outer ring's corner and decides nothing, so the depth has to
    // come from the next one, (5, 2).
    const Ring touching{{0, 0}, {5, 2}, {2, 5}};  // a lake with a corner on the outer ring's corner
    const struct Case {
        const char* name;
        std::vector<Ring> rings;
        std::vector<int> depths;
    } cases[] = {
        {"two squares apart, opposite directions", {Square(0, 0, 10, true), Square(20, 0, 5, false)}, {0, 0}},
        {"the same, the other ring reversed", {Square(0, 0, 10, false), Square(20, 0, 5, true)}, {0, 0}},
        {"a lake of the same direction", {Square(0, 0, 10, true), Square(2, 2, 3, true)}, {0, 1}},
        {"a lake of the other direction", {Square(0, 0, 10, true), Square(2, 2, 3, false)}, {0, 1}},
        {"the lake first", {Square(2, 2, 3, false), Square(0, 0, 10, false)}, {1, 0}},
        {"an island in a lake", {Square(0, 0, 10, true), Square(1, 1, 8, true), Square(3, 3, 2, true)}, {0, 1, 2}},
        {"a lake on the outer ring's edge", {Square(0, 0, 10, true), Square(0, 2, 3, true)}, {0, 1}},
        {"a lake touching a corner", {Square(0, 0, 10, false), touching}, {0, 1}},
        {"a ring closed by its first point again",
         {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, Square(4, 4, 2, true)},
         {0, 1}},
        {"the same ring twice", {Square(0, 0, 10, true), Square(0, 0, 10, false)}, {0, 1}},
        {"far from the origin",
         {Square(500000, 4000000, 1000, true), Square(500100, 4000100, 200, false), Square(503000, 4000000, 10, false)},
         {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Flat f = Flatten(c.rings);
        const int parts = static_cast<int>(f.sizes.size());
        // One depth for each ring, in the order the rings are listed.
        EXPECT_EQ(geom::RingDepths(f.pts.data(), f.sizes.data(), parts), c.depths);
        const double oracle = GeosEvenOddArea(c.rings);
        // The tolerance grows with the area: the case far from the origin covers 1000000 - 40000 +
        // 100 = 960100, which allows about 0.001.
        EXPECT_NEAR(geom::PolygonCoveredArea(f.pts.data(), f.sizes.data(), parts), oracle, 1e-9 * (1 + oracle));
        // the signed sum still tells the direction
        double signedSum = 0;
        for (const Ring& r : c.rings) signedSum += geom::PolygonArea(r.data(), static_cast<int>(r.size()));
        // Differs from the covered area on purpose: the two squares apart in opposite directions
        // sum to 100 - 25 = 75 but cover 125.
        EXPECT_DOUBLE_EQ(geom::PolygonArea(f.pts.data(), f.sizes.data(), parts), signedSum);
    }
}

// Areas measured elsewhere (on the ellipsoid) combine by the depths alone.
TEST(PolygonMeasures, RingAreasCombineByTheirDepths)
{
    // Signs are ignored and depth decides: 100 - 30 + 4 + 7 = 81.
    EXPECT_DOUBLE_EQ(geom::CoveredArea({0, 1, 2, 0}, std::vector<double>{-100, 30, -4, 7}.data()), 81);
    EXPECT_DOUBLE_EQ(geom::CoveredArea({}, nullptr), 0);
    // Without points the result is empty, even though three parts are announced.
    EXPECT_TRUE(geom::RingDepths(nullptr, nullptr, 3).empty());
    const std::vector<int> sizes{4, 0};  // a part of no points adds nothing
    // Clockwise, so its signed area is -100 while the covered area below is 100.
    const Ring square = Square(0, 0, 10, false);
    EXPECT_DOUBLE_EQ(geom::PolygonCoveredArea(square.data(), sizes.data(), 2), 100);
}
