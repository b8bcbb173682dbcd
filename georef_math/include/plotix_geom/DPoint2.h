// Double-precision point and rectangle, with their conversions to the
// integer, class-library and commonlib geometry types.
#pragma once

#include <commonlib/Vec2d.h>
#include <mfc/CArchive.h>
#include <mfc/Geometry.h>
#include <winapi/wintypes.h>

#include <cstddef>
#include <type_traits>
#include <vector>

// A point of two doubles; all comparisons are exact (a NaN equals nothing).
struct DPoint2 {
    double x = 0.0;
    double y = 0.0;

    DPoint2() = default;
    DPoint2(double X, double Y) : x(X), y(Y) {}
    DPoint2(const POINT& p) : x(p.x), y(p.y) {}
    DPoint2(const DPoint2&) = default;
    DPoint2& operator=(const DPoint2&) = default;
    DPoint2& operator=(const POINT& p)
    {
        x = p.x;
        y = p.y;
        return *this;
    }

    void Set(double X, double Y)
    {
        x = X;
        y = Y;
    }
    bool operator==(const DPoint2& p) const { return x == p.x && y == p.y; }
    bool operator!=(const DPoint2& p) const { return !(*this == p); }
    DPoint2 operator+(const DPoint2& p) const { return {x + p.x, y + p.y}; }
    DPoint2 operator-(const DPoint2& p) const { return {x - p.x, y - p.y}; }
    // Component-wise quotient; a zero divisor gives an infinity or a NaN.
    DPoint2 operator/(const DPoint2& p) const { return {x / p.x, y / p.y}; }
    DPoint2& operator+=(const DPoint2& p)
    {
        x += p.x;
        y += p.y;
        return *this;
    }
    DPoint2& operator-=(const DPoint2& p)
    {
        x -= p.x;
        y -= p.y;
        return *this;
    }
};

// Arrays of DPoint2 are handed to other libraries as shr::Vec2d arrays.
static_assert(sizeof(DPoint2) == sizeof(shr::Vec2d) && alignof(DPoint2) == alignof(shr::Vec2d));
static_assert(offsetof(DPoint2, x) == offsetof(shr::Vec2d, x) && offsetof(DPoint2, y) == offsetof(shr::Vec2d, y));
static_assert(std::is_standard_layout_v<DPoint2> && std::is_trivially_copyable_v<DPoint2>);

// A rectangle in y-up world units. Normalized: left <= right, bottom <= top.
// The operations never normalize by themselves.
struct DRect {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    DRect() = default;
    DRect(double l, double t, double r, double b) : left(l), top(t), right(r), bottom(b) {}
    // The four integers as they stand: not flipped, not normalized.
    DRect(const RECT& r) : left(r.left), top(r.top), right(r.right), bottom(r.bottom) {}
    DRect(const DRect&) = default;
    DRect& operator=(const DRect&) = default;

    void Set(double l, double t, double r, double b)
    {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    bool operator==(const DRect& r) const { return left == r.left && top == r.top && right == r.right && bottom == r.bottom; }
    bool operator!=(const DRect& r) const { return !(*this == r); }

    DPoint2 TopLeft() const { return {left, top}; }
    DPoint2 BottomRight() const { return {right, bottom}; }
    DPoint2 Center() const { return {(left + right) * 0.5, (top + bottom) * 0.5}; }
    double Width() const { return right - left; }
    double Height() const { return top - bottom; }

    // Empty needs both: no width and no height.
    bool IsEmpty() const { return left >= right && bottom >= top; }
    bool IsNormalized() const { return right >= left && top >= bottom; }

    // The unset state: inverted extreme extents, so that the first point or
    // rectangle accumulated replaces them.
    void SetBogus();
    bool IsBogus() const;
    void Normalize();

    void AccumulatePoint(const DPoint2& p);
    // Closed test; assumes a normalized rectangle.
    bool ContainsPoint(const DPoint2& p) const { return left <= p.x && p.x <= right && bottom <= p.y && p.y <= top; }
    void Union(const DRect& r);
    // No test for an empty result: disjoint rectangles leave an inverted one.
    void Intersect(const DRect& r);
    void Inflate(double dx, double dy);
    void Offset(double dx, double dy);
    // (left, top), (right, top), (right, bottom), (left, bottom).
    void GetCorners(DPoint2 out[4]) const;
    // Unset state, then every point accumulated.
    void BoundPoints(const DPoint2* points, int n);
    void BoundPoints(const std::vector<DPoint2>& points);

    // The rectangle viewed as two points: (left, top) and (right, bottom).
    DPoint2* ToDPoint2() { return reinterpret_cast<DPoint2*>(this); }
    const DPoint2* ToDPoint2() const { return reinterpret_cast<const DPoint2*>(this); }
};

static_assert(sizeof(DRect) == 2 * sizeof(DPoint2) && std::is_standard_layout_v<DRect>);

// Stored form: left, top, right, bottom as four doubles (32 bytes).
CArchive& operator<<(CArchive& ar, const DRect& r);
CArchive& operator>>(CArchive& ar, DRect& r);

shr::Vec2d PointToVec(const DPoint2& p);
// Each coordinate rounded half away from zero (see plotix_geom::RoundToInt).
CPoint PointToPoint(const DPoint2& p);

namespace plotix_geom {

// The rounding of a double to int wherever a transform writes integer
// points: below INT_MIN gives INT_MIN, above INT_MAX gives INT_MAX,
// otherwise half away from zero. A NaN gives INT_MIN.
int RoundToInt(double v);

// The same memory viewed as commonlib vectors (no copy).
inline shr::Vec2d* DPoint2ToVec2d(DPoint2* p) { return reinterpret_cast<shr::Vec2d*>(p); }
inline const shr::Vec2d* DPoint2ToVec2dConst(const DPoint2* p) { return reinterpret_cast<const shr::Vec2d*>(p); }
inline const DPoint2* Vec2dToDPoint2Const(const shr::Vec2d* p) { return reinterpret_cast<const DPoint2*>(p); }

// Box from (left, top, right, bottom), then normalized.
shr::Box2d RectToBox(const DRect& r);
// Normalized y-up rectangle from the box's four values.
DRect BoxToRect(const shr::Box2d& b);
// Rounded coordinates in device order (left <= right, top <= bottom).
CRect RectToCRect(const DRect& r);

}  // namespace plotix_geom
