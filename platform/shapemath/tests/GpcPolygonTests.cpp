#include <shapemath/GpcPolygon.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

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

    EXPECT_DOUBLE_EQ(Area(geom::GpcPolygon(square, 4).Intersect(geom::GpcPolygon(shifted, 4))), 25.0);
    EXPECT_TRUE(geom::GpcPolygon(square, 4).Intersect(geom::GpcPolygon(far, 4)).IsEmpty());
    EXPECT_TRUE(geom::GpcPolygon(square, 4).Intersect(geom::GpcPolygon(bad, 3)).IsEmpty());
    EXPECT_TRUE(geom::GpcPolygon(square, 4).Intersect(geom::GpcPolygon()).IsEmpty());
    EXPECT_NEAR(Area(geom::GpcPolygon(square, 4).Intersect(geom::GpcPolygon(bowtie, 4))), 50.0, 1e-9);

    // A contour inside another is a hole; both parts of a split result stay.
    geom::GpcPolygon ring(square, 4);
    const shr::Vec2d hole[4] = {{4, -5}, {6, -5}, {6, 20}, {4, 20}};
    const shr::Vec2d strip[4] = {{-1, 4}, {11, 4}, {11, 6}, {-1, 6}};
    geom::GpcPolygon holed(square, 4);
    holed.AddContour(hole, 4);  // the even-odd rule cuts the band out
    const geom::GpcPolygon parts = holed.Intersect(geom::GpcPolygon(strip, 4));
    EXPECT_EQ(parts.GetContours().size(), 2u);
    EXPECT_NEAR(Area(parts), 16.0, 1e-9);
}
