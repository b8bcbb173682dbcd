/*
 * Provides planar geometry on point arrays, in double and integer forms: nearest segments and
 * points, containment, shared borders, intersections, angles and small array helpers. The
 * point-to-point and point-to-segment distances are squared, which saves the root and keeps
 * comparisons valid; LineSegDist and IntHypot give true lengths. Segment distances rest on
 * SegmentParameter, containment on CrossingTest, and the intersection searches on SegmentsCross.
 * Polygons are walked edge by edge from one point to the next, so a ring must repeat its first
 * point at the end to be closed. Integer variants widen to 64 bits or double before they subtract
 * or multiply.
 */
#include <plotix_geom/PolyRoutines.h>

#include <commonlib/MathConst.h>
#include <positionlib/CoordinateSystem.h>
#include <shapemath/Segments.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

using i64 = std::int64_t;

double Sq(double v)
{
    return v * v;
}

// Parameter of the point of ab nearest to p, within [0, 1].
double SegmentParameter(double px, double py, double ax, double ay, double bx, double by)
{
    const double len2 = Sq(bx - ax) + Sq(by - ay);
    // A segment of no length is treated as its start point, which also avoids dividing zero by
    // zero.
    if (len2 == 0.0) return 0.0;
    const double t = ((px - ax) * (bx - ax) + (py - ay) * (by - ay)) / len2;
    return std::clamp(t, 0.0, 1.0);
}

double SegDist(double px, double py, double ax, double ay, double bx, double by)
{
    // The result is squared: p (5, 3) against (0, 0)-(10, 0) has t = 0.5 and gives 9, not 3.
    const double t = SegmentParameter(px, py, ax, ay, bx, by);
    return Sq(ax + t * (bx - ax) - px) + Sq(ay + t * (by - ay) - py);
}

// The crossing test with an upward ray from p over the differences of the
// ring's vertices to p.
template <typename Pt, typename Diff>
int CrossingTest(const Pt& p, const Pt* ring, int n, Diff diff)
{
    if (n < 2 || !ring) return -1;
    // The result is 1 inside, -1 outside and 0 on the border. It starts as outside and changes
    // sign at each edge that the ray crosses.
    int result = -1;
    for (int i = 0; i + 1 < n; ++i) {
        const auto [dx0, dy0] = diff(ring[i], p);
        const auto [dx1, dy1] = diff(ring[i + 1], p);
        // Only the start of each edge is compared with p; in a closed ring the last point is the
        // first one again, so no vertex is missed.
        if (dx0 == 0 && dy0 == 0) return 0;
        if (dx0 == dx1 && dy0 == dy1) continue;
        // A vertical edge on p's own x never straddles, so an edge passing through p has to be
        // caught here.
        if (dx0 == 0 && dx1 == 0 && (dy0 >= 0) != (dy1 >= 0)) return 0;
        // Zero counts as the right-hand side, so a vertex exactly on the ray is not counted twice:
        // of two edges that pass through it from left to right, only one straddles.
        const bool straddle = (dx0 >= 0) != (dx1 >= 0);
        if (dy0 == 0 && dy1 == 0 && straddle) return 0;
        if ((dy0 < 0 && dy1 < 0) || !straddle) continue;
        // Both ends are level with p or higher and lie on different sides, so the ray certainly
        // crosses and the division can be skipped.
        if (dy0 >= 0 && dy1 >= 0) {
            result = -result;
            continue;
        }
        // Height of the edge above p at p's x. From (-1, -1) to (1, 3) it is (1 * -1 - 3 * -1) / 2
        // = 1, a crossing. The straddle test guarantees a divisor other than zero, and the casts
        // keep products of 64-bit differences from overflowing.
        const double c = (static_cast<double>(dx1) * dy0 - static_cast<double>(dy1) * dx0) /
                         (static_cast<double>(dx1) - static_cast<double>(dx0));
        if (c > 0)
            result = -result;
        else if (c == 0)
            return 0;
    }
    return result;
}

bool BoxesOverlap(const DPoint2& a0, const DPoint2& a1, const DPoint2& b0, const DPoint2& b1)
{
    // Boxes that merely touch count as overlapping, so edges meeting at one end point pass on to
    // the finer tests.
    return std::min(a0.x, a1.x) <= std::max(b0.x, b1.x) && std::min(b0.x, b1.x) <= std::max(a0.x, a1.x) &&
           std::min(a0.y, a1.y) <= std::max(b0.y, b1.y) && std::min(b0.y, b1.y) <= std::max(a0.y, a1.y);
}

// Parallel edges of which one touches the other (the edges need not lie on one line).
bool EdgesShareBorder(const DPoint2& a0, const DPoint2& a1, const DPoint2& b0, const DPoint2& b1)
{
    if (!BoxesOverlap(a0, a1, b0, b1)) return false;
    const double cross = (b1.y - b0.y) * (a1.x - a0.x) - (a1.y - a0.y) * (b1.x - b0.x);
    // The tolerance is absolute and applies to a product of lengths, so it depends on the scale of
    // the coordinates. Written as a negated comparison, it also rejects NaN.
    if (!(std::fabs(cross) < 1e-6)) return false;
    return PointOnLineProper(a0, a1, b0) || PointOnLineProper(a0, a1, b1);
}

// Where the lines through two segments meet; false when they are parallel.
bool LinesMeet(const DPoint2& a0, const DPoint2& a1, const DPoint2& b0, const DPoint2& b1, DPoint2& out)
{
    const double den = (b1.y - b0.y) * (a1.x - a0.x) - (b1.x - b0.x) * (a1.y - a0.y);
    if (std::fabs(den) < DBL_EPSILON) return false;
    // s is the position along a and is not limited to [0, 1]. For (0, 0)-(4, 4) and (0, 4)-(4, 0),
    // den is -32 and s is -16 / -32 = 0.5, giving (2, 2).
    const double s = ((b0.x - a0.x) * (b1.y - b0.y) - (b0.y - a0.y) * (b1.x - b0.x)) / den;
    out = DPoint2(a0.x + s * (a1.x - a0.x), a0.y + s * (a1.y - a0.y));
    return true;
}

bool SegmentsCross(const DPoint2& a0, const DPoint2& a1, const DPoint2& b0, const DPoint2& b1, DPoint2& out)
{
    // The first test decides whether the segments meet, the second computes where. Collinear
    // segments that overlap have no single meeting point, so LinesMeet turns them down.
    return geom::SegmentsIntersect(PointToVec(a0), PointToVec(a1), PointToVec(b0), PointToVec(b1)) &&
           LinesMeet(a0, a1, b0, b1, out);
}

// Index of the first of count values with the strictly smallest value
// below best (which receives it); -1 when none is.
template <typename F>
int FirstMinimum(int count, double& best, F value)
{
    int result = -1;
    for (int k = 0; k < count; ++k) {
        const double h = value(k);
        // The strict comparison keeps the first of several equal values and passes over NaN.
        if (h < best) {
            best = h;
            result = k;
        }
    }
    return result;
}

// Wrapping 32-bit sum.
LONG Wrap(i64 v)
{
    // Going through unsigned types keeps the low 32 bits without signed overflow: 2147483648
    // becomes -2147483648.
    return static_cast<LONG>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

}  // namespace

// ------------------------------------------------------------ distances

double PtDist(POINT a, POINT b)
{
    // Coordinates at opposite ends of the 32-bit range differ by more than an int holds, so the
    // subtraction is done in 64 bits and the squares in double.
    const i64 dx = i64(a.x) - b.x, dy = i64(a.y) - b.y;
    return static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
}

double DblPtDist(const DPoint2& a, const DPoint2& b)
{
    return Sq(a.x - b.x) + Sq(a.y - b.y);
}

double PtLineSegDist(const DPoint2& p, const DPoint2& a, const DPoint2& b)
{
    return SegDist(p.x, p.y, a.x, a.y, b.x, b.y);
}

double PtLineSegDist(POINT p, POINT a, POINT b)
{
    return SegDist(p.x, p.y, a.x, a.y, b.x, b.y);
}

int FindClosestSeg(const DPoint2* pts, int n, const DPoint2& p, double* distance)
{
    double best = DBL_MAX;
    int result = 0;
    for (int i = 0; i + 1 < n; ++i) {
        const double h = PtLineSegDist(p, pts[i], pts[i + 1]);
        if (h < best) {
            best = h;
            result = i;
        }
        // A hit on a vertex returns that vertex's index rather than the segment's. For (0, 0),
        // (10, 0), (20, 0) and p = (20, 0) the result is 2, the last point, from which no segment
        // starts; callers that read result + 1 must allow for this.
        if (h == 0.0) {
            if (p == pts[i])
                result = i;
            else if (p == pts[i + 1])
                result = i + 1;
        }
    }
    // With fewer than two points the loop does not run, so the distance is DBL_MAX and the index
    // 0.
    if (distance) *distance = best;
    return result;
}

namespace {

// NearestSegDist two segments at a time, each lane SegDist's steps in
// SegDist's order, so that every distance comes out as the scalar one does.
double NearestSegDistByPairs(const DPoint2* pts, int n, const DPoint2& p)
{
    double best = DBL_MAX;
    int i = 0;
#if defined(__SSE2__)
    const __m128d px = _mm_set1_pd(p.x), py = _mm_set1_pd(p.y);
    const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd(1.0);
    __m128d lanes = _mm_set1_pd(DBL_MAX);
    // Two segments need three points, hence i + 2 < n. The loads read x and y as one pair and so
    // rely on DPoint2 holding them as adjacent doubles.
    for (; i + 2 < n; i += 2) {
        const __m128d p0 = _mm_loadu_pd(&pts[i].x), p1 = _mm_loadu_pd(&pts[i + 1].x);
        const __m128d p2 = _mm_loadu_pd(&pts[i + 2].x);
        // Unpacking turns point pairs into one vector of x and one of y; lane 0 belongs to segment
        // i and lane 1 to segment i + 1.
        const __m128d ax = _mm_unpacklo_pd(p0, p1), ay = _mm_unpackhi_pd(p0, p1);
        const __m128d dx = _mm_sub_pd(_mm_unpacklo_pd(p1, p2), ax), dy = _mm_sub_pd(_mm_unpackhi_pd(p1, p2), ay);
        const __m128d len2 = _mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy));
        const __m128d along = _mm_add_pd(_mm_mul_pd(_mm_sub_pd(px, ax), dx), _mm_mul_pd(_mm_sub_pd(py, ay), dy));
        __m128d t = _mm_div_pd(along, len2);
        // std::clamp to [0, 1], which keeps NaN; 0 for a segment of no length.
        const __m128d above = _mm_cmplt_pd(one, t);
        t = _mm_or_pd(_mm_and_pd(above, one), _mm_andnot_pd(above, t));
        // Clearing t where len2 is zero also removes the NaN that 0 / 0 left there, matching the
        // early return in SegmentParameter.
        t = _mm_andnot_pd(_mm_or_pd(_mm_cmplt_pd(t, zero), _mm_cmpeq_pd(len2, zero)), t);
        const __m128d ex = _mm_sub_pd(_mm_add_pd(ax, _mm_mul_pd(t, dx)), px);
        const __m128d ey = _mm_sub_pd(_mm_add_pd(ay, _mm_mul_pd(t, dy)), py);
        // The new distance first: a NaN one leaves the lane as it was.
        lanes = _mm_min_pd(_mm_add_pd(_mm_mul_pd(ex, ex), _mm_mul_pd(ey, ey)), lanes);
    }
    best = std::min(_mm_cvtsd_f64(lanes), _mm_cvtsd_f64(_mm_unpackhi_pd(lanes, lanes)));
#endif
    // Takes the one segment the paired loop may leave over, or all of them when SSE2 is not
    // available.
    for (; i + 1 < n; ++i) {
        const double h = PtLineSegDist(p, pts[i], pts[i + 1]);
        if (h < best) best = h;
    }
    return best;
}

#if defined(__GNUC__) && defined(__x86_64__)
#define PLOTIX_NEAREST_SEG_AVX2 1
// The same four segments at a time, where the processor has AVX2 (for AVX
// alone the compiler splits each load in two, which costs more than it
// saves): segments i and i + 2 in one half, i + 1 and i + 3 in the other.
// No fused multiply-add: every step rounds as the scalar one does.
__attribute__((target("avx2"))) double NearestSegDistByFours(const DPoint2* pts, int n, const DPoint2& p)
{
    const __m256d px = _mm256_set1_pd(p.x), py = _mm256_set1_pd(p.y);
    const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
    __m256d lanes = _mm256_set1_pd(DBL_MAX);
    int i = 0;
    // Four segments need five points. The lanes come out in the order i, i + 2, i + 1, i + 3,
    // which does not matter because only the minimum is kept.
    for (; i + 4 < n; i += 4) {
        const __m256d a0 = _mm256_loadu_pd(&pts[i].x), a1 = _mm256_loadu_pd(&pts[i + 2].x);
        const __m256d b0 = _mm256_loadu_pd(&pts[i + 1].x), b1 = _mm256_loadu_pd(&pts[i + 3].x);
        const __m256d ax = _mm256_unpacklo_pd(a0, a1), ay = _mm256_unpackhi_pd(a0, a1);
        const __m256d dx = _mm256_sub_pd(_mm256_unpacklo_pd(b0, b1), ax);
        const __m256d dy = _mm256_sub_pd(_mm256_unpackhi_pd(b0, b1), ay);
        const __m256d len2 = _mm256_add_pd(_mm256_mul_pd(dx, dx), _mm256_mul_pd(dy, dy));
        const __m256d along =
            _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(px, ax), dx), _mm256_mul_pd(_mm256_sub_pd(py, ay), dy));
        __m256d t = _mm256_div_pd(along, len2);
        t = _mm256_blendv_pd(t, one, _mm256_cmp_pd(one, t, _CMP_LT_OQ));
        t = _mm256_andnot_pd(_mm256_or_pd(_mm256_cmp_pd(t, zero, _CMP_LT_OQ), _mm256_cmp_pd(len2, zero, _CMP_EQ_OQ)),
                             t);
        const __m256d ex = _mm256_sub_pd(_mm256_add_pd(ax, _mm256_mul_pd(t, dx)), px);
        const __m256d ey = _mm256_sub_pd(_mm256_add_pd(ay, _mm256_mul_pd(t, dy)), py);
        lanes = _mm256_min_pd(_mm256_add_pd(_mm256_mul_pd(ex, ex), _mm256_mul_pd(ey, ey)), lanes);
    }
    alignas(32) double lane[4];
    _mm256_store_pd(lane, lanes);
    const double best = std::min(std::min(lane[0], lane[1]), std::min(lane[2], lane[3]));
    // Up to three segments remain, starting at point i, which the last block already used as an
    // end. With 7 points the loop covers segments 0 to 3, and points 4 to 6 go on to the paired
    // version.
    return i + 1 < n ? std::min(best, NearestSegDistByPairs(pts + i, n - i, p)) : best;
}

bool HasAvx2()
{
    // The support query reads data that this call fills in, so it must come first in case the
    // function runs during static initialization.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

}  // namespace

double NearestSegDist(const DPoint2* pts, int n, const DPoint2& p)
{
#if defined(PLOTIX_NEAREST_SEG_AVX2)
    // The processor is asked once, on the first call. Both routes round alike, so the squared
    // distance does not depend on which one is taken.
    static const bool avx = HasAvx2();
    if (avx) return NearestSegDistByFours(pts, n, p);
#endif
    return NearestSegDistByPairs(pts, n, p);
}

int FindClosestSeg(const POINT* pts, int n, POINT p, double* distance)
{
    double best = DBL_MAX;
    // Unlike the double version, this one does not treat vertices specially: a point on the joint
    // of segments 0 and 1 yields 0, where the other yields 1.
    const int i = FirstMinimum(n - 1, best, [&](int k) { return PtLineSegDist(p, pts[k], pts[k + 1]); });
    if (distance) *distance = best;
    return i < 0 ? 0 : i;
}

int FindClosestPoint(const DPoint2* pts, int n, const DPoint2& p, double* distance)
{
    // The starting value is also a limit: points whose squared distance is 1e300 or more are not
    // found. With none found the index is -1 and the distance stays 1e300.
    double best = 1e300;
    const int i = FirstMinimum(n, best, [&](int k) { return DblPtDist(p, pts[k]); });
    if (distance) *distance = best;
    return i;
}

int FindClosestPoint(const POINT* pts, int n, POINT p, int* distance)
{
    double best = DBL_MAX;
    const int i = FirstMinimum(n, best, [&](int k) { return PtDist(p, pts[k]); });
    // The squared distance soon exceeds an int (46341 squared already does), so it is capped at
    // INT_MAX. When no point is found, *distance is left untouched.
    if (distance && i >= 0) *distance = best >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(best);
    return i;
}

void CalcNormalIsect(const DPoint2& p, const DPoint2& a, const DPoint2& b, DPoint2& out)
{
    // The parameter is clamped, so a foot of the perpendicular beyond an end becomes that end.
    const double t = SegmentParameter(p.x, p.y, a.x, a.y, b.x, b.y);
    out = DPoint2(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
}

void CalcNormalIsect(POINT p, POINT a, POINT b, POINT& out)
{
    const i64 ex = i64(b.x) - a.x, ey = i64(b.y) - a.y;
    const i64 len2 = ex * ex + ey * ey;
    if (len2 == 0) {
        out = a;
        return;
    }
    const i64 dot = (i64(p.x) - a.x) * ex + (i64(p.y) - a.y) * ey;
    const double t = std::clamp(static_cast<double>(dot) / static_cast<double>(len2), 0.0, 1.0);
    // The offset from a is truncated toward zero, so the result leans toward a: for p (3, 0) and
    // the segment (0, 0)-(3, 3), t = 0.5 and 1.5 becomes 1, giving (1, 1).
    out.x = Wrap(a.x + static_cast<i64>(static_cast<double>(ex) * t));
    out.y = Wrap(a.y + static_cast<i64>(static_cast<double>(ey) * t));
}

DPoint2 CalcLinePtIntersect(const DPoint2& p, const DPoint2& a, const DPoint2& b)
{
    DPoint2 out;
    CalcNormalIsect(p, a, b, out);
    return out;
}

// ------------------------------------------------------------ containment

int PointInPoly(const DPoint2& p, const DPoint2* ring, int n)
{
    return CrossingTest(p, ring, n, [](const DPoint2& v, const DPoint2& q) {
        return std::pair<double, double>(v.x - q.x, v.y - q.y);
    });
}

int PointInPoly(POINT p, const POINT* ring, int n)
{
    return CrossingTest(p, ring, n, [](const POINT& v, const POINT& q) {
        return std::pair<i64, i64>(i64(v.x) - q.x, i64(v.y) - q.y);
    });
}

bool CalcPtInRect(const CRect& r, const DPoint2& p)
{
    // The first corner is repeated to close the ring that CrossingTest expects. Points on the
    // border count as inside, since only -1 is refused.
    const DPoint2 ring[5] = {DPoint2(r.left, r.bottom), DPoint2(r.left, r.top), DPoint2(r.right, r.top),
                             DPoint2(r.right, r.bottom), DPoint2(r.left, r.bottom)};
    return PointInPoly(p, ring, 5) != -1;
}

void RectAccumPoint(POINT p, RECT* r)
{
    // Here top is the smaller y, the reverse of DRect. The rectangle must hold a valid start, such
    // as the first point, before points are added.
    r->left = std::min(r->left, p.x);
    r->right = std::max(r->right, p.x);
    r->top = std::min(r->top, p.y);
    r->bottom = std::max(r->bottom, p.y);
}

void RectToPoints(const RECT* r, POINT out[4])
{
    out[0] = POINT{r->left, r->top};
    out[1] = POINT{r->right, r->top};
    out[2] = POINT{r->right, r->bottom};
    out[3] = POINT{r->left, r->bottom};
}

void RectExpand(RECT* r, int dx, int dy)
{
    // A result on the wrong side of v shows that the subtraction wrapped: -2147483640 less 10
    // wraps to 2147483646 and is pinned to INT_MIN. This reading holds only for d >= 0, so dx and
    // dy must not be negative.
    auto down = [](LONG& v, int d) {
        const LONG n = Wrap(i64(v) - d);
        v = n > v ? INT_MIN : n;
    };
    auto up = [](LONG& v, int d) {
        const LONG n = Wrap(i64(v) + d);
        v = n < v ? INT_MAX : n;
    };
    down(r->left, dx);
    up(r->right, dx);
    down(r->top, dy);
    up(r->bottom, dy);
}

// ------------------------------------------------------------ borders and intersections

bool PointOnLineProper(const DPoint2& X, const DPoint2& Y, const DPoint2& Z)
{
    // Tests only that Z does not lie beyond either end on each axis; the caller must know that it
    // is on the line. For X (0, 0) and Y (10, 10), the point (5, 2) passes and (12, 12) fails. Z
    // equal to an end passes.
    auto strictlyBetween = [](double v, double a, double b) { return (a < v && v < b) || (b < v && v < a); };
    if (strictlyBetween(X.x, Y.x, Z.x) || strictlyBetween(X.y, Y.y, Z.y)) return false;
    if (strictlyBetween(Y.x, X.x, Z.x) || strictlyBetween(Y.y, X.y, Z.y)) return false;
    return true;
}

bool AreasShareBorder(const DPoint2* A, int nA, const DPoint2* B, int nB)
{
    for (int i = 1; i < nA; ++i)
        for (int j = 1; j < nB; ++j)
            if (EdgesShareBorder(A[i - 1], A[i], B[j - 1], B[j])) return true;
    return false;
}

bool AreasShareBorder(const DPoint2* A, int nA, const int* partsA, int nPartsA, const DPoint2* B, int nB,
                      const int* partsB, unsigned short nPartsB)
{
    // Part sizes that run past the point arrays end the walk there.
    for (int pa = 0, startA = 0; pa < nPartsA && startA < nA; startA += std::max(partsA[pa], 0), ++pa) {
        const int endA = static_cast<int>(std::min<i64>(i64(startA) + std::max(partsA[pa], 0), nA));
        // Starting one past the part's first point keeps the end of one part from being joined to
        // the start of the next: sizes {4, 5} give edges ending at points 1 to 3 and 5 to 8.
        for (int i = startA + 1; i < endA; ++i)
            for (int pb = 0, startB = 0; pb < nPartsB && startB < nB; startB += std::max(partsB[pb], 0), ++pb) {
                const int endB = static_cast<int>(std::min<i64>(i64(startB) + std::max(partsB[pb], 0), nB));
                for (int j = startB + 1; j < endB; ++j)
                    if (EdgesShareBorder(A[i - 1], A[i], B[j - 1], B[j])) return true;
            }
    }
    return false;
}

bool CalcPolyPolyIsect(const DPoint2* A, int nA, const DPoint2* B, int nB, DPoint2* out)
{
    for (int i = 0; i + 1 < nA; ++i)
        for (int j = 0; j + 1 < nB; ++j) {
            DPoint2 m;
            // The hit returned is the first in the order of A's segments, then B's, not the one
            // nearest to the start of A.
            if (SegmentsCross(A[i], A[i + 1], B[j], B[j + 1], m)) {
                if (out) *out = m;
                return true;
            }
        }
    return false;
}

bool CalcAllPolyPolyIsect(const DPoint2* A, int nA, const DPoint2* B, int nB, std::vector<DPoint2>& out)
{
    for (int i = 0; i + 1 < nA; ++i)
        for (int j = 0; j + 1 < nB; ++j) {
            DPoint2 m;
            if (SegmentsCross(A[i], A[i + 1], B[j], B[j + 1], m)) out.push_back(m);
        }
    // Hits are appended and the result looks at the whole vector, so out should be empty on entry.
    return !out.empty();
}

// ------------------------------------------------------------ angles and lengths

double DotProduct(double x1, double y1, double x0, double y0, double x2, double y2)
{
    // The middle pair (x0, y0) is the apex, from which both vectors start.
    return (x1 - x0) * (x2 - x0) + (y1 - y0) * (y2 - y0);
}

double CrossProductLength(double x1, double y1, double x0, double y0, double x2, double y2)
{
    return (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
}

double GetAngleFull(double x1, double y1, double x0, double y0, double x2, double y2, bool clockwise)
{
    // The angle runs counterclockwise, with y up, from the ray through point 1 to the ray through
    // point 2. For (1, 0), apex (0, 0) and (0, 1) it is 90; clockwise it is -90, which becomes
    // 270.
    double a = std::atan2(CrossProductLength(x1, y1, x0, y0, x2, y2), DotProduct(x1, y1, x0, y0, x2, y2)) * shr::RAD_TO_DEG;
    if (clockwise) a = -a;
    if (a < 0) a += 360.0;
    return a;
}

double CalcLineSlope(const DPoint2& a, const DPoint2& b)
{
    const double dy = b.y - a.y, dx = b.x - a.x;
    // The result is an angle in radians, not a ratio. Testing dy first makes coinciding points
    // give 0, and swapping a and b does not change the result.
    if (dy == 0.0) return 0.0;
    if (dx == 0.0) return shr::PI / 2;
    return std::atan(dy / dx);
}

DPoint2 LineMidPoint(const DPoint2& a, const DPoint2& b)
{
    return DPoint2((a.x + b.x) * 0.5, (a.y + b.y) * 0.5);
}

bool GetPointInRightTraiangle(const DPoint2& p1, const DPoint2& p2, double d, DPoint2& out)
{
    const double len = std::hypot(p2.x - p1.x, p2.y - p1.y);
    if (len == 0.0) {
        out = p2;
        return true;
    }
    // Steps from p2 by d at a right angle to p1-p2, to the left for positive d with y up: (0, 0),
    // (10, 0) and d = 2 give (10, 2).
    out = DPoint2(p2.x + d * (p1.y - p2.y) / len, p2.y + d * (p2.x - p1.x) / len);
    return true;
}

int IntHypot(int a, int b)
{
    // Adding 0.5 before the truncation rounds to the nearest integer, so (1, 1) gives 1; lengths
    // beyond an int are capped.
    const double h = std::sqrt(static_cast<double>(i64(a) * a + i64(b) * b)) + 0.5;
    return h >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(h);
}

double LineSegDist(const DPoint2* pts, int n)
{
    return pts ? geom::PolylineLength(plotix_geom::DPoint2ToVec2dConst(pts), n) : 0.0;
}

double LineSegDist(const std::vector<DPoint2>& pts)
{
    return LineSegDist(pts.data(), static_cast<int>(pts.size()));
}

void ReversePoly(DPoint2* pts, int n)
{
    for (int i = 0; i < n / 2; ++i) std::swap(pts[i], pts[n - 1 - i]);
}

void ReversePoly(POINT* pts, int n)
{
    if (n < 2) return;
    // Both end points stay in place, so A B C D becomes A C B D. For a closed ring, whose ends are
    // equal, this is a full reversal.
    std::reverse(pts + 1, pts + n - 1);
}

// ------------------------------------------------------------ plotix_geom helpers

namespace plotix_geom {

void ConstrainPointToRect(const RECT& r, POINT& p)
{
    p.x = std::min(std::max(p.x, r.left), r.right);
    p.y = std::min(std::max(p.y, r.top), r.bottom);
}

bool ConvertRealToLog(const DPoint2& in, DPoint2& out, bool doX, bool doY)
{
    bool ok = true;
    auto convert = [&ok](double v, double& o) {
        // A value without a logarithm becomes 0 and clears ok, but the other axis is still
        // converted: (100, -1) gives (2, 0) and false. An axis not asked for is left untouched in
        // out.
        if (v <= 0.0) {
            o = 0.0;
            ok = false;
        } else {
            o = std::log10(v);
        }
    };
    const DPoint2 src = in;
    if (doX) convert(src.x, out.x);
    if (doY) convert(src.y, out.y);
    return ok;
}

void FillPts(std::vector<DPoint2>& v, double x0, double y0)
{
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = DPoint2(x0 + static_cast<double>(i), y0 + static_cast<double>(i));
}

void CopyPoints(DPoint2*& out, const DPoint2* src, int n)
{
    if (!src) {
        out = nullptr;
        return;
    }
    const int count = std::max(n, 0);
    // The caller owns the array and must release it with delete[], even when count is 0. What out
    // pointed to before is not freed.
    out = new DPoint2[count];
    std::copy(src, src + count, out);
}

std::vector<DPoint2> CopyPoints(const CArray<DPoint2>* arr)
{
    if (!arr) return {};
    return std::vector<DPoint2>(arr->GetData(), arr->GetData() + arr->GetSize());
}

std::vector<DPoint2> TransformPolyline(const PositionLib::CoordinateSystemTransformer& transformer, const DPoint2* pts,
                                       int n)
{
    std::vector<DPoint2> work;
    work.reserve(static_cast<std::size_t>(std::max(n, 0)));
    transformer.TransformPolyline(DPoint2ToVec2dConst(pts), n, [&work](const shr::Vec2d* run, int count, unsigned) {
        // The callback may run several times, and its runs are joined without marking the breaks.
        // The cast relies on Vec2d and DPoint2 having the same layout.
        const DPoint2* first = reinterpret_cast<const DPoint2*>(run);
        work.insert(work.end(), first, first + count);
    });
    return work;
}

}  // namespace plotix_geom
