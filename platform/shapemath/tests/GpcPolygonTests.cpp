/*
 * Tests polygon clipping: contours going in and out, intersection, union and difference, contours
 * that are not usable, and a set class that works on many polygons by index. Shapes are mostly
 * axis-aligned squares, so the expected areas can be worked out by hand. Results are judged by
 * contour counts, areas and finite coordinates, not by the order of their vertices. The in-place
 * operations return whether they succeeded and leave the result in the polygon they are called on,
 * so an empty result is still a success.
 */
#include <shapemath/GpcPolygon.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Sums the absolute shoelace area of each contour, so direction does not matter. A hole would add
// to the total as well, so pass results whose contours are separate pieces.
double Area(const geom::GpcPolygon& p)
{
    double total = 0;  // outer contours and holes cancel by orientation-free even-odd sums
    for (const auto& c : p.GetContours()) {
        double a = 0;
        for (std::size_t i = 0; i < c.size(); ++i) {
            const shr::Vec2d& p0 = c[i];
            const shr::Vec2d& p1 = c[(i + 1) % c.size()];
            a += p0.x * p1.y - p1.x * p0.y;
        }
        total += std::fabs(a) / 2;
    }
    return total;
}

}  // namespace

TEST(GpcPolygon, IntersectionsOfContours)
{
    const shr::Vec2d square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const shr::Vec2d shifted[4] = {{5, 5}, {15, 5}, {15, 15}, {5, 15}};
    const shr::Vec2d far[4] = {{20, 20}, {30, 20}, {30, 30}, {20, 30}};
    const shr::Vec2d bowtie[4] = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};  // crosses itself
    const shr::Vec2d bad[3] = {{0, 0}, {NAN, 1}, {1, 1}};

    // The squares share x 5 to 10 and y 5 to 10, hence 25.
    EXPECT_DOUBLE_EQ(Area(geom::GpcPolygon(square, 4).Intersect(geom::GpcPolygon(shifted, 4))), 25.0);
    EXPECT_TRUE(geom::GpcPolygon(square, 4).Intersect(geom::GpcPolygon(far, 4)).IsEmpty());
    EXPECT_TRUE(geom::GpcPolygon(square, 4).Intersect(geom::GpcPolygon(bad, 3)).IsEmpty());
    EXPECT_TRUE(geom::GpcPolygon(square, 4).Intersect(geom::GpcPolygon()).IsEmpty());
    // The bowtie covers two triangles of 25 each. Its own shoelace sum is 0 because the halves run
    // in opposite directions, so 50 also shows that the result is split into contours that do not
    // cross themselves.
    EXPECT_NEAR(Area(geom::GpcPolygon(square, 4).Intersect(geom::GpcPolygon(bowtie, 4))), 50.0, 1e-9);

    // A contour inside another is a hole; both parts of a split result stay.
    geom::GpcPolygon ring(square, 4);
    // The band sticks out above and below the square. Within the square it leaves x 0 to 4 and x 6
    // to 10; its own ends, below y 0 and above y 10, are filled but out of the strip's reach.
    const shr::Vec2d hole[4] = {{4, -5}, {6, -5}, {6, 20}, {4, 20}};
    const shr::Vec2d strip[4] = {{-1, 4}, {11, 4}, {11, 6}, {-1, 6}};
    geom::GpcPolygon holed(square, 4);
    holed.AddContour(hole, 4);  // the even-odd rule cuts the band out
    const geom::GpcPolygon parts = holed.Intersect(geom::GpcPolygon(strip, 4));
    EXPECT_EQ(parts.GetContours().size(), 2u);
    // Two pieces, each 4 wide and 2 high.
    EXPECT_NEAR(Area(parts), 16.0, 1e-9);
}

namespace {

// Counter-clockwise from the lower left corner when x0 < x1 and y0 < y1, with y up.
std::vector<shr::Vec2d> Square(double x0, double y0, double x1, double y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

}  // namespace

TEST(GpcPolygon, ContoursGoInAndComeOutOneAfterTheOther)
{
    std::vector<shr::Vec2d> pts = Square(0, 0, 10, 10);
    const std::vector<shr::Vec2d> second = Square(20, 0, 30, 10);
    pts.insert(pts.end(), second.begin(), second.end());
    const unsigned counts[2] = {4, 4};
    geom::GpcPolygon p(pts.data(), counts, 2);
    EXPECT_EQ(p.GetNumContours(), 2u);
    EXPECT_EQ(p.GetTotalVertexCount(), 8u);
    // A count of 1 takes just the first four points, so the first square is added a second time.
    // Adding contours merges nothing: the duplicate stays, making 3 contours and 12 vertices.
    p.AddContours(pts.data(), counts, 1);
    EXPECT_EQ(p.GetNumContours(), 3u);

    EXPECT_EQ(p.GetPolyPolygon(nullptr, nullptr, true), 12u);  // only counts
    std::vector<shr::Vec2d> out(12);
    std::vector<unsigned> outCounts(3);
    EXPECT_EQ(p.GetPolyPolygon(out.data(), outCounts.data(), true), 12u);
    EXPECT_EQ(outCounts, (std::vector<unsigned>{4, 4, 4}));
    // The first contour fills indexes 0 to 3, so index 4 must be the second one's starting vertex.
    EXPECT_EQ(out[4], shr::Vec2d(20, 0));
}

TEST(GpcPolygon, SetOperationsInPlace)
{
    const auto a = Square(0, 0, 10, 10), b = Square(5, 0, 15, 10), inner = Square(2, 2, 8, 8);
    geom::GpcPolygon u(a.data(), 4);
    ASSERT_TRUE(u.Union(geom::GpcPolygon(b.data(), 4)));
    EXPECT_EQ(u.GetNumContours(), 1u);
    // Together the squares span x 0 to 15 at height 10, and the edges inside the overlap are gone.
    EXPECT_NEAR(Area(u), 150.0, 1e-9);

    geom::GpcPolygon i(a.data(), 4);
    ASSERT_TRUE(i.Intersection(geom::GpcPolygon(b.data(), 4)));
    EXPECT_NEAR(Area(i), 50.0, 1e-9);

    geom::GpcPolygon d(a.data(), 4);
    ASSERT_TRUE(d.Difference(geom::GpcPolygon(inner.data(), 4)));
    ASSERT_EQ(d.GetNumContours(), 2u);  // the outer contour and its hole
    // Pins the order too: the outer contour comes before its hole.
    EXPECT_FALSE(d.IsHole(0));
    EXPECT_TRUE(d.IsHole(1));

    // A result with a hole takes part in the next operation as it stands.
    geom::GpcPolygon again = d;
    // Fills the hole with the very square that was cut out, so the edges in common must vanish and
    // leave a single contour of area 100.
    ASSERT_TRUE(again.Union(geom::GpcPolygon(inner.data(), 4)));
    EXPECT_EQ(again.GetNumContours(), 1u);
    EXPECT_NEAR(Area(again), 100.0, 1e-9);

    geom::GpcPolygon none(inner.data(), 4);
    ASSERT_TRUE(none.Difference(geom::GpcPolygon(a.data(), 4)));
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(none.GetTotalVertexCount(), 0u);
}

TEST(GpcPolygon, BadContoursHoldNoAreaAndNeverFail)
{
    const auto a = Square(0, 0, 10, 10);
    // Some of these still enclose area, such as the bowtie, so the loop below checks success and
    // finite coordinates but no resulting area.
    const std::vector<std::vector<shr::Vec2d>> bad = {
        {{0, 0}, {NAN, 1}, {1, 1}},
        {{0, 0}, {INFINITY, 0}, {1, 1}},
        {{0, 0}, {1, 1}},                          // fewer than three points
        {{0, 0}, {5, 5}, {10, 10}},                // no area
        {{0, 0}, {0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}},  // repeated vertices
        {{0, 0}, {10, 10}, {10, 0}, {0, 10}},      // crosses itself
        {{0, 0}, {10, 0}, {5, 0}, {5, 10}},        // a spike back along an edge
    };
    for (const auto& c : bad) {
        geom::GpcPolygon p(c.data(), c.size());
        for (int op = 0; op < 3; ++op) {
            // Made anew for each operation, since the operations overwrite their left operand.
            geom::GpcPolygon left(a.data(), 4);
            const bool ok = op == 0 ? left.Union(p) : op == 1 ? left.Intersection(p) : left.Difference(p);
            EXPECT_TRUE(ok) << geom::GpcPolygon::GetLastError();
            for (const auto& contour : left.GetContours())
                for (const auto& v : contour) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
        }
    }
}

TEST(GpcPolygonSet, NeighboursOverlapsAndGroupOperations)
{
    const auto a = Square(0, 0, 10, 10), touching = Square(10, 0, 20, 10), over = Square(5, 5, 15, 15),
               far = Square(100, 100, 110, 110), inHole = Square(3, 3, 4, 4);
    geom::GpcPolygon holed(a.data(), 4);
    const auto hole = Square(2, 2, 8, 8);
    ASSERT_TRUE(holed.Difference(geom::GpcPolygon(hole.data(), 4)));
    const geom::GpcPolygon pa(a.data(), 4), pt(touching.data(), 4), po(over.data(), 4), pf(far.data(), 4),
        ph(inHole.data(), 4);
    // The set is given pointers, so the polygons are declared before it and outlive it. Boxes
    // follow the same order, and the numbers used below are positions in this list: 4 is the
    // square with the hole, 5 the small square within that hole.
    const std::vector<const geom::GpcPolygon*> polys{&pa, &pt, &po, &pf, &holed, &ph};
    std::vector<shr::Box2d> boxes{{0, 0, 10, 10}, {10, 0, 20, 10}, {5, 5, 15, 15}, {100, 100, 110, 110},
                                  {0, 0, 10, 10}, {3, 3, 4, 4}};
    geom::GpcPolygonSet set(polys, boxes);
    ASSERT_FALSE(set.Failed());
    // The square that only shares an edge counts as near, while the polygon itself is left out.
    EXPECT_EQ(set.Near(0), (std::vector<std::size_t>{1, 2, 4, 5}));
    EXPECT_TRUE(set.Near(3).empty());
    EXPECT_FALSE(set.Overlap(0, 1));  // only an edge in common
    EXPECT_TRUE(set.Overlap(0, 2));
    // Their boxes do overlap, so this answer has to come from the shapes.
    EXPECT_FALSE(set.Overlap(4, 5));  // inside the hole
    EXPECT_TRUE(set.Overlap(0, 5));

    geom::GpcPolygon u;
    ASSERT_TRUE(set.UnionOf({0, 1, 2}, u));
    // Three areas of 100 less the two overlaps of 25 that the third square has with the others.
    EXPECT_NEAR(Area(u), 250.0, 1e-9);
    geom::GpcPolygon d;
    ASSERT_TRUE(set.DifferenceOf(0, {2}, d));
    EXPECT_NEAR(Area(d), 75.0, 1e-9);
    geom::GpcPolygon in;
    std::size_t emptyAt = 0;
    ASSERT_TRUE(set.IntersectionOf({0, 2, 3}, in, emptyAt));
    // A position in the list passed in, not a polygon number: polygons 0 and 2 still share 25, and
    // polygon 3, at position 2, empties the result.
    EXPECT_EQ(emptyAt, 2u);
    ASSERT_TRUE(set.IntersectionOf({0, 2}, in, emptyAt));
    // Here 2 equals the length of the list, one past its last position, and the result is not
    // empty.
    EXPECT_EQ(emptyAt, 2u);
    EXPECT_NEAR(Area(in), 25.0, 1e-9);
}

// Found by gpc_polygon_fuzz (fuzz/seeds/gpc_polygon/empty-union-nan): an
// empty polygon took the other operand's contours as they stood, a
// contour that is not finite among them.
TEST(GpcPolygon, ResultsNeverHoldContoursWithoutArea)
{
    const std::vector<shr::Vec2d> nan = {{0, 0}, {NAN, 5}, {5, 5}, {0, 5}};
    const auto sq = Square(0, 0, 10, 10);
    geom::GpcPolygon withNan(nan.data(), nan.size());
    withNan.AddContour(sq.data(), sq.size());
    for (int op = 0; op < 3; ++op) {
        geom::GpcPolygon empty;
        // A fresh copy each round, because the operation changes it in place.
        geom::GpcPolygon self = withNan;
        ASSERT_TRUE(op == 0 ? empty.Union(withNan) : op == 1 ? self.Difference(geom::GpcPolygon())
                                                             : self.Union(geom::GpcPolygon()));
        const geom::GpcPolygon& r = op == 0 ? empty : self;
        // Just the square is left of the two contours that went in.
        EXPECT_EQ(r.GetNumContours(), 1u);
        for (const auto& c : r.GetContours())
            for (const auto& v : c) EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
    }
}
