#include <shapemath/Segments.h>

#include <gtest/gtest.h>

TEST(SegmentsIntersect, ClosedSegments)
{
    using V = shr::Vec2d;
    struct {
        V a0, a1, b0, b1;
        bool want;
    } cases[] = {
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, true},    // proper crossing
        {{0, 0}, {10, 0}, {5, 0}, {5, 5}, true},       // an end on the other segment
        {{0, 0}, {10, 0}, {10, 0}, {20, 5}, true},     // shared end point
        {{0, 0}, {10, 0}, {5, 0}, {15, 0}, true},      // collinear overlap
        {{0, 0}, {10, 0}, {11, 0}, {15, 0}, false},    // collinear, apart
        {{0, 0}, {10, 0}, {5, 1}, {5, 5}, false},      // would meet beyond the end
        {{0, 0}, {10, 0}, {0, 1}, {10, 1}, false},     // parallel
        {{3, 0}, {3, 0}, {0, 0}, {10, 0}, true},       // a point on a segment
        {{3, 1}, {3, 1}, {0, 0}, {10, 0}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(geom::SegmentsIntersect(c.a0, c.a1, c.b0, c.b1), c.want);
        EXPECT_EQ(geom::SegmentsIntersect(c.b1, c.b0, c.a0, c.a1), c.want);
    }
}

TEST(PolylineLength, SumsSegments)
{
    const shr::Vec2d pts[3] = {{0, 0}, {3, 4}, {3, 10}};
    EXPECT_EQ(geom::PolylineLength(pts, 3), 11.0);
    EXPECT_EQ(geom::PolylineLength(pts, 1), 0.0);
    EXPECT_EQ(geom::PolylineLength(pts, 0), 0.0);
}
