// commonlib's double vector, box and 3x3 matrix.
#pragma once

#include <algorithm>
#include <cmath>

namespace shr {

struct Vec2d {
    double x = 0.0;
    double y = 0.0;

    constexpr Vec2d() = default;
    constexpr Vec2d(double X, double Y) : x(X), y(Y) {}
    constexpr Vec2d operator+(const Vec2d& o) const { return {x + o.x, y + o.y}; }
    constexpr Vec2d operator-(const Vec2d& o) const { return {x - o.x, y - o.y}; }
    constexpr Vec2d operator*(double s) const { return {x * s, y * s}; }
    constexpr bool operator==(const Vec2d& o) const { return x == o.x && y == o.y; }
    double Length() const { return std::hypot(x, y); }
    constexpr double Dot(const Vec2d& o) const { return x * o.x + y * o.y; }
};

// A box of four values in order (x0, y0, x1, y1); Normalize puts the
// smaller of each pair first.
struct Box2d {
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;

    constexpr Box2d() = default;
    constexpr Box2d(double X0, double Y0, double X1, double Y1) : x0(X0), y0(Y0), x1(X1), y1(Y1) {}
    constexpr Box2d(const Vec2d& a, const Vec2d& b) : x0(a.x), y0(a.y), x1(b.x), y1(b.y) {}

    double operator[](int i) const { return i == 0 ? x0 : i == 1 ? y0 : i == 2 ? x1 : y1; }
    void Normalize()
    {
        if (x0 > x1) std::swap(x0, x1);
        if (y0 > y1) std::swap(y0, y1);
    }
    constexpr double Width() const { return x1 - x0; }
    constexpr double Height() const { return y1 - y0; }
    constexpr Vec2d Min() const { return {x0, y0}; }
    constexpr Vec2d Max() const { return {x1, y1}; }
    constexpr bool operator==(const Box2d& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

// A 2-D affine transform as a 3x3 matrix applied to row vectors:
// (x, y, 1) * m.
struct Mat3d {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

    constexpr Mat3d() = default;
    constexpr Mat3d(double m00, double m01, double m10, double m11, double dx, double dy)
        : m{{m00, m01, 0}, {m10, m11, 0}, {dx, dy, 1}} {}
    constexpr Vec2d Transform(const Vec2d& p) const
    {
        return {p.x * m[0][0] + p.y * m[1][0] + m[2][0], p.x * m[0][1] + p.y * m[1][1] + m[2][1]};
    }
    constexpr bool IsIdentity() const { return *this == Mat3d(); }
    // The product a * b (a's step first, then b's).
    static constexpr Mat3d Multiply(const Mat3d& a, const Mat3d& b)
    {
        Mat3d r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
        return r;
    }
    // Scaling by s and translation by t; order 1 appends the step (it applies
    // after the present transform), order 0 prepends it.
    void Scale(const Vec2d& s, int order)
    {
        const Mat3d step(s.x, 0, 0, s.y, 0, 0);
        *this = order ? Multiply(*this, step) : Multiply(step, *this);
    }
    void Translate(const Vec2d& t, int order)
    {
        const Mat3d step(1, 0, 0, 1, t.x, t.y);
        *this = order ? Multiply(*this, step) : Multiply(step, *this);
    }
    constexpr bool operator==(const Mat3d& o) const
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                if (m[r][c] != o.m[r][c]) return false;
        return true;
    }
};

}  // namespace shr
