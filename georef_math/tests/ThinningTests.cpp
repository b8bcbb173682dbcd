// The point-thinning routines: every n-th point, moving averages, and point
// reduction by the perpendicular and the radial rule.
#include "GeomTestSupport.h"

#include <plotix_geom/Thinning.h>

#include <gtest/gtest.h>

#include <iterator>
#include <limits>

namespace {

// Returns the reduced points in a fresh vector, so each call starts from empty output. A throw
// from ReducePoints passes straight through, which the precondition test relies on.
std::vector<DPoint2> Reduce(const std::vector<DPoint2>& pts, double tolerance)
{
    std::vector<DPoint2> out;
    out.reserve(pts.size());
    ReducePoints(pts.begin(), pts.end(), std::back_inserter(out), tolerance);
    return out;
}

// Points on the parabola y = x², such as (2, 4) and (3, 9). No two are equal, so Indexes can map
// each kept point back to one position; n = 0 gives an empty vector.
std::vector<DPoint2> Line(int n)
{
    std::vector<DPoint2> pts;
    for (int i = 0; i < n; ++i) pts.emplace_back(i, i * i);
    return pts;
}

// The indexes of `pts` that `out` holds, in order (-1 for a point not among them).
std::vector<int> Indexes(const std::vector<DPoint2>& pts, const std::vector<DPoint2>& out)
{
    std::vector<int> idx;
    for (const DPoint2& p : out) {
        int found = -1;
        // The search stops at the first match, so a repeated point would report its earliest
        // index.
        for (std::size_t i = 0; i < pts.size() && found < 0; ++i)
            if (pts[i] == p) found = static_cast<int>(i);
        idx.push_back(found);
    }
    return idx;
}

// Compares coordinates exactly, without a tolerance, so expected values must be ones that doubles
// reproduce exactly.
bool Same(const std::vector<DPoint2>& a, const std::vector<DPoint2>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

}  // namespace

// With 10 points and n = 3, index 9 is both a third point and the last, and must appear once. With
// 11 points, index 10 is off the step and is added after 9. An n beyond the count leaves just the
// two ends.
TEST(ThinEveryNth, KeepsEveryNthAndTheLastPointOnce)
{
    struct Case {
        int points;
        unsigned n;
        std::vector<int> kept;
    } cases[] = {
        {10, 3, {0, 3, 6, 9}}, {11, 3, {0, 3, 6, 9, 10}}, {5, 1, {0, 1, 2, 3, 4}},
        {2, 5, {0, 1}},        {1, 2, {0}},               {0, 3, {}},
        {4, 100, {0, 3}},
    };
    for (const Case& c : cases) {
        const std::vector<DPoint2> pts = Line(c.points);
        std::vector<DPoint2> out;
        ThinEveryNth(pts.begin(), pts.end(), std::back_inserter(out), c.n);
        EXPECT_EQ(Indexes(pts, out), c.kept) << c.points << " points, n " << c.n;
    }
}

TEST(ThinByAveraging, WritesWindowMeansBetweenTheEnds)
{
    std::vector<DPoint2> pts;
    // The y values alternate 0, 3, 0, 3, so points 1 to 3 average to x = 2 and y = (3 + 0 + 3) / 3
    // = 2. Neighbouring windows share an end point.
    for (int i = 0; i < 9; ++i) pts.emplace_back(i, i % 2 ? 3.0 : 0.0);
    std::vector<DPoint2> out;
    ThinByAveraging(pts.begin(), pts.end(), std::back_inserter(out), 3);
    // the first point, the means of 1-3, 3-5 and 5-7, the last point
    const std::vector<DPoint2> want{{0, 0}, {2, 2}, {4, 2}, {6, 2}, {8, 0}};
    EXPECT_TRUE(Same(out, want));

    out.clear();
    ThinByAveraging(pts.begin(), pts.end(), std::back_inserter(out), 2);
    // Must be an ASSERT: the lines below index into out and would read past its end if it were too
    // short.
    ASSERT_EQ(out.size(), pts.size());  // n = 2 keeps the count
    EXPECT_TRUE(out.front() == pts.front() && out.back() == pts.back());
    EXPECT_EQ(out[1], DPoint2(1, 1));  // mean of points 0, 1 and 2
    EXPECT_EQ(out[2], DPoint2(2, 2));

    out.clear();
    ThinByAveraging(pts.begin(), pts.end(), std::back_inserter(out), 1);
    EXPECT_TRUE(Same(out, pts));
    const std::vector<DPoint2> two{{0, 0}, {5, 5}};
    out.clear();
    ThinByAveraging(two.begin(), two.end(), std::back_inserter(out), 7);
    EXPECT_TRUE(Same(out, two));
}

// A point stays when its distance exceeds the tolerance; equality drops it. In the equal-distances
// case (2,2) and (6,2) both lie 2 from the base line. Splitting at (2,2) leaves (4,0) and (6,2)
// about 1.26 from the new line, under 1.5, so both go. A closed ring has no base line, so distance
// is measured from its shared end point: (3,1) lies about 3.16 away, above 2.5.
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
        {"equal distances: the first wins", {{0, 0}, {2, 2}, {4, 0}, {6, 2}, {8, 0}}, 1.5, {{0, 0}, {2, 2}, {8, 0}}},
        {"closed ring: radial rule keeps the farthest point",
         {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}},
         0.5,
         {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}}},
        {"closed ring within a large tolerance", {{0, 0}, {1, 0}, {3, 1}, {1, 1}, {0, 0}}, 2.5, {{0, 0}, {3, 1}, {0, 0}}},
        {"closed ring exactly at the tolerance", {{0, 0}, {3, 0}, {0, 0}}, 3, {{0, 0}, {0, 0}}},
    };
    for (const Case& c : cases) EXPECT_TRUE(Same(c.want, Reduce(c.in, c.tolerance))) << c.name;

    // A zigzag within the tolerance reduces to its ends; one beyond it keeps every point.
    std::vector<DPoint2> zigzag;
    // Splitting at the farthest point peels off about one point at a time here, so the 3000 points
    // also exercise very deep subdivision.
    for (int i = 0; i < 3000; ++i) zigzag.push_back({static_cast<double>(i), i % 2 ? 0.25 : 0.0});
    EXPECT_EQ(2u, Reduce(zigzag, 0.5).size());
    EXPECT_EQ(zigzag.size(), Reduce(zigzag, 0.1).size());
}

TEST(Thinning, BrokenPreconditionsRaiseTheInternalError)
{
    geomtest::QuietInternalErrors();
    const std::vector<DPoint2> pts{{0, 0}, {1, 1}, {2, 0}};
    std::vector<DPoint2> out;
    auto sink = std::back_inserter(out);
    EXPECT_THROW(Reduce(pts, -1), shr::InternalErrorException);
    // Comparisons with NaN are false, so a plain "tolerance < 0" check would let it through.
    EXPECT_THROW(Reduce(pts, std::numeric_limits<double>::quiet_NaN()), shr::InternalErrorException);
    EXPECT_THROW(ReducePoints(pts.end(), pts.begin(), sink, 1.0), shr::InternalErrorException);
    EXPECT_THROW(ThinEveryNth(pts.begin(), pts.end(), sink, 0), shr::InternalErrorException);
    EXPECT_THROW(ThinEveryNth(pts.end(), pts.begin(), sink, 2), shr::InternalErrorException);
    EXPECT_THROW(ThinByAveraging(pts.begin(), pts.end(), sink, 0), shr::InternalErrorException);
    EXPECT_THROW(ThinByAveraging(pts.end(), pts.begin(), sink, 2), shr::InternalErrorException);
    // The direct calls share this sink, so it proves that they throw before writing any point. The
    // Reduce calls write to their own vector and are not covered.
    EXPECT_TRUE(out.empty());
}
