// Point-in-polygon, nearest vertex and segment, intersections, angles and
// small point-list helpers. Distances are squared unless named otherwise;
// compare them with squared tolerances.
//
// A ring is an array of n points whose last point repeats the first; its
// edges, like a polyline's segments, are (p[i], p[i+1]) for i < n - 1. A
// multi-part area keeps its parts one after another with an array of part
// sizes; edges never join two parts.
#pragma once

#include <plotix_geom/DPoint2.h>

#include <mfc/Collections.h>
#include <winapi/wintypes.h>

#include <vector>

namespace PositionLib {
class CoordinateSystemTransformer;
}

// ---- distances and nearest elements (squared)
double PtDist(POINT a, POINT b);
double DblPtDist(const DPoint2& a, const DPoint2& b);
// Squared distance from p to the closed segment ab.
double PtLineSegDist(const DPoint2& p, const DPoint2& a, const DPoint2& b);
double PtLineSegDist(POINT p, POINT a, POINT b);
// Index of the nearest segment; a point on a vertex gives that vertex's
// index, so the result may be n - 1 (the last vertex, no segment). n < 2
// gives 0 and DBL_MAX.
int FindClosestSeg(const DPoint2* pts, int n, const DPoint2& p, double* distance = nullptr);
// The distance FindClosestSeg gives, without the index: the smallest
// PtLineSegDist of p to a segment of pts, to the last bit (a segment that
// measures as NaN is passed by); DBL_MAX when n < 2. Several segments are
// measured at once.
double NearestSegDist(const DPoint2* pts, int n, const DPoint2& p);
// The first segment with the smallest distance; no vertex rule.
int FindClosestSeg(const POINT* pts, int n, POINT p, double* distance = nullptr);
// The first nearest vertex; -1 (distance 1e300) when n <= 0.
int FindClosestPoint(const DPoint2* pts, int n, const DPoint2& p, double* distance = nullptr);
// As above; the distance truncated to int (held at INT_MAX); untouched when n <= 0.
int FindClosestPoint(const POINT* pts, int n, POINT p, int* distance = nullptr);
// The point of segment ab nearest to p.
void CalcNormalIsect(const DPoint2& p, const DPoint2& a, const DPoint2& b, DPoint2& out);
void CalcNormalIsect(POINT p, POINT a, POINT b, POINT& out);
DPoint2 CalcLinePtIntersect(const DPoint2& p, const DPoint2& a, const DPoint2& b);

// ---- containment and rectangles
// 1 inside, -1 outside, 0 on the boundary; n < 2 gives -1.
int PointInPoly(const DPoint2& p, const DPoint2* ring, int n);
int PointInPoly(POINT p, const POINT* ring, int n);
// Inside or on the border of r.
bool CalcPtInRect(const CRect& r, const DPoint2& p);
void RectAccumPoint(POINT p, RECT* r);
void RectToPoints(const RECT* r, POINT out[4]);
// Grows r by dx, dy on each side; values that overflow saturate.
void RectExpand(RECT* r, int dx, int dy);

// ---- shared borders and intersections
// False when X lies strictly between Y and Z, or Y strictly between X and
// Z, on either axis.
bool PointOnLineProper(const DPoint2& X, const DPoint2& Y, const DPoint2& Z);
bool AreasShareBorder(const DPoint2* A, int nA, const DPoint2* B, int nB);
bool AreasShareBorder(const DPoint2* A, int nA, const int* partsA, int nPartsA, const DPoint2* B, int nB,
                      const int* partsB, unsigned short nPartsB);
bool CalcPolyPolyIsect(const DPoint2* A, int nA, const DPoint2* B, int nB, DPoint2* out);
// Appends every meeting point; true when out is not empty afterwards.
bool CalcAllPolyPolyIsect(const DPoint2* A, int nA, const DPoint2* B, int nB, std::vector<DPoint2>& out);

// ---- angles, lengths and small routines (p0 = (x0, y0) is the common origin)
double DotProduct(double x1, double y1, double x0, double y0, double x2, double y2);
double CrossProductLength(double x1, double y1, double x0, double y0, double x2, double y2);
// Degrees from 0 to 360 from p1 - p0 to p2 - p0, counter-clockwise unless `clockwise`.
double GetAngleFull(double x1, double y1, double x0, double y0, double x2, double y2, bool clockwise);
// Radians between -pi/2 and pi/2; vertical gives pi/2, horizontal and zero length 0.
double CalcLineSlope(const DPoint2& a, const DPoint2& b);
DPoint2 LineMidPoint(const DPoint2& a, const DPoint2& b);
// The point at distance d from p2, square to p1 -> p2, turned 90 degrees
// counter-clockwise; p1 = p2 gives p2.
bool GetPointInRightTraiangle(const DPoint2& p1, const DPoint2& p2, double d, DPoint2& out);
int IntHypot(int a, int b);
double LineSegDist(const DPoint2* pts, int n);
double LineSegDist(const std::vector<DPoint2>& pts);
void ReversePoly(DPoint2* pts, int n);
// For a closed ring: reverses the inner points, keeping both ends; n < 2 does nothing.
void ReversePoly(POINT* pts, int n);

namespace plotix_geom {

void ConstrainPointToRect(const RECT& r, POINT& p);

// Over the non-empty range [first, last): the whole points with the
// smallest x, largest x, smallest y and largest y (the earliest wins ties).
template <typename It, typename P>
void GetPointExtents(It first, It last, P& minX, P& maxX, P& minY, P& maxY)
{
    minX = maxX = minY = maxY = *first;
    for (; first != last; ++first) {
        const auto& p = *first;
        if (p.x < minX.x) minX = p;
        if (p.x > maxX.x) maxX = p;
        if (p.y < minY.y) minY = p;
        if (p.y > maxY.y) maxY = p;
    }
}

// log10 of the selected axes; a value <= 0 gives 0 and the result false.
bool ConvertRealToLog(const DPoint2& in, DPoint2& out, bool doX, bool doY);
// Element i becomes (x0 + i, y0 + i).
void FillPts(std::vector<DPoint2>& v, double x0, double y0);
// A new array of n points (freed by the caller with delete[]); null for a null source.
void CopyPoints(DPoint2*& out, const DPoint2* src, int n);
std::vector<DPoint2> CopyPoints(const CArray<DPoint2>* arr);
// The polyline through the transformer: every run it delivers, in order.
std::vector<DPoint2> TransformPolyline(const PositionLib::CoordinateSystemTransformer& transformer, const DPoint2* pts,
                                       int n);

}  // namespace plotix_geom
