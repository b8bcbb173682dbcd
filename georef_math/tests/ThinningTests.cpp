// Point reduction: kept points by the perpendicular and the radial rule.
#include "GeomTestSupport.h"

#include <plotix_geom/Thinning.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

std::vector<DPoint2> Reduce(const std::vector<DPoint2>& pts, double tolerance)
{
    std::vector<DPoint2> out;
    ReducePoints(pts.data(), pts.data() + pts.size(), out, tolerance);
    return out;
}

bool Same(const std::vector<DPoint2>& a, const std::vector<DPoint2>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

}  // namespace

TEST(ReducePoints, KeepsWhatTheToleranceNeeds)
{
    struct Case {
        const char* name;
        std::vector<DPoint2> in;
        double tolerance;
        std::vector<DPoint2> want;
    } cases[] = {
        {"empty", {}, 1, {}},
        {"one point", {{3, 4}}, 1, {{3, 4}}},
        {"collinear", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {10, 0}}, 0, {{0, 0}, {10, 0}}},
        {"a corner above the tolerance, a kink below it", {{0, 0}, {2, 0.2}, {5, 3}, {10, 0}}, 1, {{0, 0}, {5, 3}, {10, 0}}},
        {"a bump exactly at the tolerance stays out", {{0, 0}, {5, 2}, {10, 0}}, 2, {{0, 0}, {10, 0}}},
        {"the first of two equal bumps", {{0, 0}, {3, 3}, {7, 3}, {10, 0}}, 1, {{0, 0}, {3, 3}, {7, 3}, {10, 0}}},
        {"closed ring: radial rule keeps the farthest point",
         {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}},
         0.5,
         {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}},
        {"closed ring within a large tolerance", {{0, 0}, {1, 0}, {3, 1}, {1, 1}, {0, 0}}, 2.5, {{0, 0}, {3, 1}, {0, 0}}},
    };
    for (const Case& c : cases) EXPECT_TRUE(Same(c.want, Reduce(c.in, c.tolerance))) << c.name;

    // A zigzag within the tolerance reduces to its ends; one beyond it keeps every point.
    std::vector<DPoint2> zigzag;
    for (int i = 0; i < 3000; ++i) zigzag.push_back({static_cast<double>(i), i % 2 ? 0.25 : 0.0});
    EXPECT_EQ(2u, Reduce(zigzag, 0.5).size());
    EXPECT_EQ(zigzag.size(), Reduce(zigzag, 0.1).size());
}

TEST(ReducePoints, RefusesNegativeAndNanTolerances)
{
    geomtest::QuietInternalErrors();
    const std::vector<DPoint2> pts{{0, 0}, {1, 1}};
    EXPECT_THROW(Reduce(pts, -1), shr::InternalErrorException);
    EXPECT_THROW(Reduce(pts, std::numeric_limits<double>::quiet_NaN()), shr::InternalErrorException);
}
