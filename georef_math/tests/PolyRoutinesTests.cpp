/*
 * Exercises the polygon and polyline routines: containment, nearest segment and point, shared
 * borders, intersections, and a range of small helpers. Many exist in a DPoint2 and a POINT form
 * that do not behave alike in all cases, above all on ties and overflow, so both are checked.
 * Nearest-element distances are squared. The expected results also fix edge behaviour that callers
 * can depend on: empty input, segments of no length, saturation at the int limits and coordinates
 * that are not finite.
 */
#include <plotix_geom/PolyRoutines.h>

#include <positionlib/CoordinateSystem.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {
// Rings are closed by repeating the first vertex, so four corners take five entries and n counts
// the repeat.
const DPoint2 kSquare[5] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
const POINT kSquareI[5] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
}  // namespace

TEST(PointInPoly, InsideOutsideBoundaryAndVertexOnRay)
{
    struct {
        DPoint2 p;
        int want;
    } cases[] = {
        {{5, 5}, 1},   {{10, 5}, 0},  {{15, 5}, -1}, {{0, 0}, 0},  {{5, 10}, 0}, {{5, 0}, 0},
        {{10, -5}, -1},  // the ray passes through two vertices: counted on the dx >= 0 side only
        {{0, -5}, -1},  {{5, -5}, -1}, {{-1, 5}, -1}, {{5, 11}, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PointInPoly(c.p, kSquare, 5), c.want) << c.p.x << "," << c.p.y;
        // The cases use whole numbers, so the cast loses nothing and both forms must agree.
        const POINT ip{static_cast<LONG>(c.p.x), static_cast<LONG>(c.p.y)};
        EXPECT_EQ(PointInPoly(ip, kSquareI, 5), c.want) << "POINT " << c.p.x << "," << c.p.y;
    }
    // One vertex makes no edge, so even a point equal to it is outside.
    EXPECT_EQ(PointInPoly(DPoint2(0, 0), kSquare, 1), -1);
    EXPECT_EQ(PointInPoly(POINT{0, 0}, kSquareI, 1), -1);

    // A sloped edge through p, and a concave ring.
    const DPoint2 tri[4] = {{0, 0}, {10, 0}, {0, 10}, {0, 0}};
    EXPECT_EQ(PointInPoly(DPoint2(5, 5), tri, 4), 0);
    EXPECT_EQ(PointInPoly(DPoint2(2, 2), tri, 4), 1);
    const DPoint2 notch[6] = {{0, 0}, {10, 0}, {10, 10}, {5, 2}, {0, 10}, {0, 0}};
    // At y = 8 the notch spans x from 1.25 to 8.75, which leaves (5, 8) outside. At y = 5 its
    // right side is at 6.875, so (8, 5) is inside.
    EXPECT_EQ(PointInPoly(DPoint2(5, 8), notch, 6), -1);
    EXPECT_EQ(PointInPoly(DPoint2(8, 5), notch, 6), 1);

    // The rectangle has its top above its bottom, y up, and its right edge counts as inside.
    EXPECT_TRUE(CalcPtInRect(CRect(0, 10, 10, 0), DPoint2(10, 5)));
    EXPECT_TRUE(CalcPtInRect(CRect(0, 10, 10, 0), DPoint2(3, 3)));
    EXPECT_FALSE(CalcPtInRect(CRect(0, 10, 10, 0), DPoint2(11, 3)));
}

TEST(NearestElements, SquaredDistancesAndTheVertexRule)
{
    const DPoint2 line[3] = {{0, 0}, {10, 0}, {10, 10}};
    double d = -1;
    // A point exactly on a vertex gets the segment that starts there. At the last vertex the
    // result is therefore n - 1, one past the last segment, which callers have to allow for before
    // reading the next vertex.
    EXPECT_EQ(FindClosestSeg(line, 3, DPoint2(10, 0), &d), 1);
    EXPECT_EQ(d, 0.0);
    EXPECT_EQ(FindClosestSeg(line, 3, DPoint2(5, 1), &d), 0);
    EXPECT_EQ(d, 1.0);
    EXPECT_EQ(FindClosestSeg(line, 3, DPoint2(10, 10), &d), 2);  // the last vertex: no segment
    // With fewer than two vertices the index is 0 and the distance DBL_MAX, so the distance is
    // what tells that nothing was found.
    EXPECT_EQ(FindClosestSeg(line, 1, DPoint2(1, 1), &d), 0);
    EXPECT_EQ(d, DBL_MAX);

    // Through p mid segment 0, and again at vertex 3.
    const DPoint2 loop[5] = {{0, 0}, {10, 0}, {10, 5}, {5, 0}, {5, -5}};
    // Segment 0 already has distance 0, but the exact hit on vertex 3 takes precedence over the
    // earlier segment.
    EXPECT_EQ(FindClosestSeg(loop, 5, DPoint2(5, 0), &d), 3);

    // POINT form: the first smallest, no vertex rule.
    const POINT iline[3] = {{0, 0}, {10, 0}, {10, 10}};
    EXPECT_EQ(FindClosestSeg(iline, 3, POINT{10, 0}, &d), 0);
    EXPECT_EQ(FindClosestSeg(iline, 3, POINT{12, 5}, &d), 1);
    EXPECT_EQ(d, 4.0);

    const DPoint2 pts[3] = {{0, 0}, {2, 0}, {1, 5}};
    EXPECT_EQ(FindClosestPoint(pts, 3, DPoint2(1, 0), &d), 0);  // tie: the first
    EXPECT_EQ(d, 1.0);
    // No points gives index -1 and a distance of 1e300, not the DBL_MAX of FindClosestSeg.
    EXPECT_EQ(FindClosestPoint(pts, 0, DPoint2(1, 0), &d), -1);
    EXPECT_EQ(d, 1e300);
    int id = 7;
    EXPECT_EQ(FindClosestPoint(iline, 3, POINT{10, 7}, &id), 2);
    EXPECT_EQ(id, 9);
    const POINT far[1] = {{INT_MIN, INT_MIN}};
    // The squared distance does not fit an int and saturates. PtDist returns a double, and its
    // coordinate difference of 4294967295 would overflow in int arithmetic.
    FindClosestPoint(far, 1, POINT{INT_MAX, INT_MAX}, &id);
    EXPECT_EQ(id, INT_MAX);
    EXPECT_EQ(PtDist(POINT{INT_MIN, 0}, POINT{INT_MAX, 0}), std::pow(4294967295.0, 2));

    // The foot of the perpendicular falls before the start, so the distance is taken to (0, 0): 9
    // + 16 = 25. A segment of no length is treated as a point.
    EXPECT_EQ(PtLineSegDist(DPoint2(-3, 4), DPoint2(0, 0), DPoint2(10, 0)), 25.0);
    EXPECT_EQ(PtLineSegDist(DPoint2(1, 1), DPoint2(0, 0), DPoint2(0, 0)), 2.0);
    EXPECT_EQ(PtLineSegDist(POINT{5, 3}, POINT{0, 0}, POINT{10, 0}), 9.0);

    DPoint2 foot;
    CalcNormalIsect(DPoint2(3, 7), DPoint2(0, 0), DPoint2(10, 0), foot);
    EXPECT_EQ(foot, DPoint2(3, 0));
    // The foot at x = 30 lies beyond the segment and is clamped to its end.
    EXPECT_EQ(CalcLinePtIntersect(DPoint2(30, 7), DPoint2(0, 0), DPoint2(10, 0)), DPoint2(10, 0));
    POINT ifoot;
    // On the diagonal both coordinates of the foot are (3 + 7) / 2 = 5.
    CalcNormalIsect(POINT{3, 7}, POINT{0, 0}, POINT{10, 10}, ifoot);
    EXPECT_EQ(ifoot.x, 5);
    EXPECT_EQ(ifoot.y, 5);
    CalcNormalIsect(POINT{3, 7}, POINT{4, 4}, POINT{4, 4}, ifoot);
    EXPECT_EQ(ifoot.x, 4);
}

TEST(NearestElements, NearestSegDistGivesFindClosestSegsDistanceToTheLastBit)
{
    // Random walks of every length up to 12 vertices (pairs of segments and
    // an odd one left over), some steps of no length and some lines of no
    // length at all, far from the origin or near it; the point anywhere
    // near, on a vertex or on a segment.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> step(-1000.0, 1000.0), unit(0.0, 1.0);
    // Compares bit patterns, which is stricter than ==: it also tells 0.0 from -0.0.
    const auto sameBits = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    // Near 8.1e14 neighbouring doubles are 0.125 apart, so a different order of operations would
    // easily change the last bits there.
    for (const double origin : {0.0, 3.7e7, -8.1e14}) {
        for (int n = 0; n <= 12; ++n) {
            for (int trial = 0; trial < 200; ++trial) {
                std::vector<DPoint2> pts;
                DPoint2 at(origin + step(rng), origin - step(rng));
                for (int i = 0; i < n; ++i) {
                    // Stored before the step, so skipping a step repeats the vertex. Trials with
                    // trial % 4 == 1 skip at i = 0, 3, 6 and 9, which gives segments of no length;
                    // those with trial % 7 == 6 never move.
                    pts.push_back(at);
                    // Every vertex the same in some: a line of no length.
                    if (trial % 7 != 6 && (trial % 4 != 1 || i % 3 != 0)) at += DPoint2(step(rng), step(rng));
                }
                DPoint2 p(origin + 2 * step(rng), origin - 2 * step(rng));
                if (n > 0 && trial % 5 == 2) p = pts[trial % n];
                // n > 1 is needed for the modulo, since n - 1 would be 0 for a single vertex. The
                // point then lies on segment i up to rounding.
                if (n > 1 && trial % 5 == 3) {
                    const int i = trial % (n - 1);
                    const double t = unit(rng);
                    p = DPoint2(pts[i].x + t * (pts[i + 1].x - pts[i].x), pts[i].y + t * (pts[i + 1].y - pts[i].y));
                }
                double want = -1;
                FindClosestSeg(pts.data(), n, p, &want);
                const double got = NearestSegDist(pts.data(), n, p);
                ASSERT_TRUE(sameBits(got, want)) << "origin " << origin << ", " << n << " vertices, trial " << trial
                                                 << ": " << got << " for " << want;
            }
        }
    }

    // Vertices that are not finite: the segments they spoil are passed by
    // as FindClosestSeg passes them by, wherever they fall in the pairs.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = HUGE_VAL;
    for (const DPoint2 odd : {DPoint2(nan, 0), DPoint2(inf, 5), DPoint2(-inf, inf), DPoint2(3, nan)}) {
        // Moves the bad vertex through all seven positions. Inside the line it spoils the two
        // segments that meet there, at either end just one.
        for (int at = 0; at < 7; ++at) {
            std::vector<DPoint2> pts = {{0, 0}, {10, 0}, {10, 10}, {20, 10}, {20, 0}, {30, 5}, {31, 6}};
            pts[at] = odd;
            const DPoint2 p(12, 3);
            double want = -1;
            FindClosestSeg(pts.data(), 7, p, &want);
            EXPECT_TRUE(sameBits(NearestSegDist(pts.data(), 7, p), want)) << "vertex " << at;
        }
    }
}

TEST(SharedBordersAndIntersections, EdgePairsInOrder)
{
    const DPoint2 a[5] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    const DPoint2 side[5] = {{10, 2}, {20, 2}, {20, 8}, {10, 8}, {10, 2}};
    const DPoint2 corner[5] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}};
    const DPoint2 gap[5] = {{11, 0}, {20, 0}, {20, 10}, {11, 10}, {11, 0}};
    EXPECT_TRUE(AreasShareBorder(a, 5, side, 5));
    // The two squares have just the point (10, 10) in common, and that is enough to count as a
    // shared border.
    EXPECT_TRUE(AreasShareBorder(a, 5, corner, 5));
    EXPECT_FALSE(AreasShareBorder(a, 5, gap, 5));

    // Multi-part: edges never join two parts; sizes past the arrays stop the walk.
    DPoint2 twoParts[10];
    std::copy(gap, gap + 5, twoParts);
    std::copy(side, side + 5, twoParts + 5);
    const int partsA[1] = {5}, partsB[2] = {5, 5};
    EXPECT_TRUE(AreasShareBorder(a, 5, partsA, 1, twoParts, 10, partsB, 2));
    // With a part count of 1 the second ring, the one that touches, is not considered even though
    // its vertices are in the array.
    EXPECT_FALSE(AreasShareBorder(a, 5, partsA, 1, twoParts, 10, partsB, 1));
    const int bogus[2] = {5, 1000000};
    // The first ring does not touch a, so the true result has to come from the vertices after it:
    // an oversized count does not discard them.
    EXPECT_TRUE(AreasShareBorder(a, 5, partsA, 1, twoParts, 10, bogus, 2));

    EXPECT_TRUE(PointOnLineProper(DPoint2(0, 0), DPoint2(10, 0), DPoint2(5, 0)));
    EXPECT_FALSE(PointOnLineProper(DPoint2(0, 0), DPoint2(10, 0), DPoint2(15, 0)));
    // When both ends coincide the test is true for a point far away, so the result means nothing
    // for a line of no length.
    EXPECT_TRUE(PointOnLineProper(DPoint2(3, 3), DPoint2(3, 3), DPoint2(100, -7)));

    const DPoint2 h[2] = {{0, 5}, {10, 5}};
    const DPoint2 zig[4] = {{2, 0}, {2, 10}, {8, 10}, {8, 0}};
    DPoint2 m;
    // The line y = 5 crosses zig at x = 2 and x = 8; the crossing on the earlier edge is the one
    // returned.
    ASSERT_TRUE(CalcPolyPolyIsect(h, 2, zig, 4, &m));
    EXPECT_EQ(m, DPoint2(2, 5));
    std::vector<DPoint2> all{{99, 99}};
    // Crossings are appended and (99, 99) stays in front, so the size goes from 1 to 3.
    EXPECT_TRUE(CalcAllPolyPolyIsect(h, 2, zig, 4, all));
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2], DPoint2(8, 5));

    const DPoint2 apart[2] = {{0, 50}, {10, 50}};
    EXPECT_FALSE(CalcPolyPolyIsect(apart, 2, zig, 4, &m));
    // The result says whether the list holds points afterwards, not whether this call added some.
    // A caller that reuses a list has to compare its size.
    std::vector<DPoint2> kept{{1, 1}};
    EXPECT_TRUE(CalcAllPolyPolyIsect(apart, 2, zig, 4, kept));  // already held a point
    std::vector<DPoint2> none;
    EXPECT_FALSE(CalcAllPolyPolyIsect(apart, 2, zig, 4, none));
    // Parallel overlapping segments intersect but their lines never meet.
    const DPoint2 along[2] = {{2, 2}, {2, 4}};
    EXPECT_FALSE(CalcPolyPolyIsect(along, 2, zig, 2, &m));
}

TEST(SmallRoutines, AnglesLengthsRectanglesAndReverse)
{
    // The result is an angle in radians, not a ratio. A vertical line gives pi/2 whether it runs
    // up or down, and coincident points give 0.
    EXPECT_DOUBLE_EQ(CalcLineSlope(DPoint2(0, 0), DPoint2(0, 5)), M_PI / 2);
    EXPECT_EQ(CalcLineSlope(DPoint2(0, 0), DPoint2(5, 0)), 0.0);
    EXPECT_DOUBLE_EQ(CalcLineSlope(DPoint2(0, 0), DPoint2(1, 1)), std::atan(1.0));
    EXPECT_DOUBLE_EQ(CalcLineSlope(DPoint2(0, 0), DPoint2(0, -5)), M_PI / 2);
    EXPECT_EQ(CalcLineSlope(DPoint2(3, 3), DPoint2(3, 3)), 0.0);

    // The middle pair is the vertex. The angle runs counter-clockwise from the first arm to the
    // last, and the final flag gives the other way round, 360 - 90 = 270.
    EXPECT_DOUBLE_EQ(GetAngleFull(1, 0, 0, 0, 0, 1, false), 90.0);
    EXPECT_DOUBLE_EQ(GetAngleFull(1, 0, 0, 0, 0, 1, true), 270.0);
    EXPECT_DOUBLE_EQ(GetAngleFull(1, 0, 0, 0, 0, -1, false), 270.0);
    // The arms from the middle point (1, 1) are (1, -1) and (0, 2), so the dot product is 0 - 2 =
    // -2. For the cross product they are (1, 0) and (0, 2), giving 2.
    EXPECT_EQ(DotProduct(2, 0, 1, 1, 1, 3), -2.0);
    EXPECT_EQ(CrossProductLength(2, 1, 1, 1, 1, 3), 2.0);

    DPoint2 out;
    // The right angle is at the second point, from where the result lies 2 units off at the side.
    // Coincident points have no direction; the point itself comes back, still with true.
    EXPECT_TRUE(GetPointInRightTraiangle(DPoint2(0, 0), DPoint2(10, 0), 2, out));
    EXPECT_NEAR(out.x, 10, 1e-12);
    EXPECT_NEAR(out.y, 2, 1e-12);
    EXPECT_TRUE(GetPointInRightTraiangle(DPoint2(1, 1), DPoint2(1, 1), 2, out));
    EXPECT_EQ(out, DPoint2(1, 1));
    EXPECT_EQ(LineMidPoint(DPoint2(0, 2), DPoint2(4, 6)), DPoint2(2, 4));
    EXPECT_EQ(IntHypot(3, 4), 5);
    EXPECT_EQ(IntHypot(1, 1), 1);
    EXPECT_EQ(IntHypot(INT_MAX, INT_MAX), INT_MAX);
    // Plain lengths are summed here, not squares: 5 + 6 = 11.
    EXPECT_EQ(LineSegDist(std::vector<DPoint2>{{0, 0}, {3, 4}, {3, 10}}), 11.0);
    EXPECT_EQ(LineSegDist(nullptr, 0), 0.0);

    DPoint2 d[4] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}};
    ReversePoly(d, 4);
    EXPECT_EQ(d[0], DPoint2(4, 4));
    EXPECT_EQ(d[3], DPoint2(1, 1));
    POINT ring[5] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {1, 0}};  // A B C D A
    // Reversing a closed ring keeps it closed and keeps its start vertex, so just B, C and D
    // change order.
    ReversePoly(ring, 5);
    const int want[5] = {1, 4, 3, 2, 1};  // A D C B A
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ring[i].x, want[i]);

    RECT r{INT_MIN + 1, 0, INT_MAX - 2, 10};
    // The left side would pass INT_MIN and the right side INT_MAX, so both stop at the limit
    // instead of wrapping round.
    RectExpand(&r, 5, 3);
    EXPECT_EQ(r.left, INT_MIN);
    EXPECT_EQ(r.right, INT_MAX);
    EXPECT_EQ(r.top, -3);
    EXPECT_EQ(r.bottom, 13);
    RECT neg{0, 0, 10, 10};
    RectExpand(&neg, -1, 0);  // a negative amount moves the wrong way and saturates
    EXPECT_EQ(neg.left, INT_MIN);
    EXPECT_EQ(neg.right, INT_MAX);

    RECT acc{5, 5, 5, 5};
    // Grows the rectangle just enough to take in (2, 9): left drops to 2 and bottom rises to 9,
    // since y points down in a RECT.
    RectAccumPoint(POINT{2, 9}, &acc);
    EXPECT_EQ(acc.left, 2);
    EXPECT_EQ(acc.bottom, 9);
    POINT corners[4];
    RectToPoints(&acc, corners);
    EXPECT_EQ(corners[2].x, 5);
    EXPECT_EQ(corners[2].y, 9);
    POINT c{-4, 40};
    plotix_geom::ConstrainPointToRect(acc, c);
    EXPECT_EQ(c.x, 2);
    EXPECT_EQ(c.y, 9);

    DPoint2 lg(7, 7);
    // The logarithm is base 10. A value without one makes the call return false and becomes 0,
    // while the other coordinate is still converted.
    EXPECT_FALSE(plotix_geom::ConvertRealToLog(DPoint2(100, -1), lg, true, true));
    EXPECT_EQ(lg, DPoint2(2, 0));
    DPoint2 onlyY(7, 7);
    // An axis that is not logarithmic is neither checked nor written, so the caller has to fill in
    // that coordinate.
    EXPECT_TRUE(plotix_geom::ConvertRealToLog(DPoint2(-5, 1000), onlyY, false, true));
    EXPECT_EQ(onlyY, DPoint2(7, 3));

    const std::vector<DPoint2> ext{{1, 5}, {0, 2}, {0, 9}, {4, 2}};
    DPoint2 minX, maxX, minY, maxY;
    // Ties go to the first point found: (0, 2) comes before (0, 9) for the smallest x and before
    // (4, 2) for the smallest y.
    plotix_geom::GetPointExtents(ext.begin(), ext.end(), minX, maxX, minY, maxY);
    EXPECT_EQ(minX, DPoint2(0, 2));
    EXPECT_EQ(maxX, DPoint2(4, 2));
    EXPECT_EQ(minY, DPoint2(0, 2));
    EXPECT_EQ(maxY, DPoint2(0, 9));

    std::vector<DPoint2> filled(3);
    // Both coordinates go up by one per element from the start values, so index 2 holds (12, 22).
    plotix_geom::FillPts(filled, 10, 20);
    EXPECT_EQ(filled[2], DPoint2(12, 22));

    // A bogus pointer on purpose: CopyPoints has to overwrite it without reading or freeing it. A
    // caller that already owns an array must release it first.
    DPoint2* copy = reinterpret_cast<DPoint2*>(1);
    plotix_geom::CopyPoints(copy, nullptr, 3);
    EXPECT_EQ(copy, nullptr);
    plotix_geom::CopyPoints(copy, d, 4);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy[3], d[3]);
    // The copy belongs to the caller and is released with delete[].
    delete[] copy;
    CArray<DPoint2> arr;
    arr.Add(DPoint2(1, 2));
    arr.Add(DPoint2(3, 4));
    EXPECT_EQ(plotix_geom::CopyPoints(&arr), (std::vector<DPoint2>{{1, 2}, {3, 4}}));
    EXPECT_TRUE(plotix_geom::CopyPoints(nullptr).empty());
}

TEST(TransformPolyline, ConcatenatesTheRunsAroundUnplottablePoints)
{
    using namespace PositionLib;
    const CoordinateSystemTransformer t(CoordinateSystem(u"EPSG:4326"), CoordinateSystem(u"EPSG:32633"));
    ASSERT_TRUE(t.IsValid());
    const DPoint2 line[4] = {{15, 52}, {15, 95}, {12.5, 47.3}, {17.9, 60.1}};  // latitude 95 cannot be projected
    // The point at latitude 95 is dropped and the runs on both sides of it are joined without a
    // mark. Output indices therefore shift: out[1] comes from line[2] and out[2] from line[3].
    const std::vector<DPoint2> out = plotix_geom::TransformPolyline(t, line, 4);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_NEAR(out[0].x, 500000.0, 1e-3);
    EXPECT_NEAR(out[0].y, 5761038.212590, 1e-3);
    EXPECT_NEAR(out[1].x, 311007.279764, 1e-3);
    EXPECT_NEAR(out[2].y, 6666086.421173, 1e-3);
    EXPECT_TRUE(plotix_geom::TransformPolyline(t, line, 0).empty());
}
