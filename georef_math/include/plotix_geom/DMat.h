// The 2-D affine matrix DMat2 and the 4x4 homogeneous matrix DMat3.
//
// DMat2 applies to row vectors: x' = x*m00 + y*m10 + dx, y' = x*m01 + y*m11 + dy.
// Post operations append a step after the current transform, Pre
// operations put it before. Angles are radians, counter-clockwise with y up.
#pragma once

#include <plotix_geom/DPoint2.h>

#include <commonlib/Vec2d.h>

// The plain record of a 2-D affine matrix.
struct StructMat2 {
    double m00, m01, m10, m11, dx, dy;
};

// The plain record of a 4x4 matrix, row-major.
struct StructMat3 {
    double m00, m01, m02, m03;
    double m10, m11, m12, m13;
    double m20, m21, m22, m23;
    double m30, m31, m32, m33;
};

class DMat2 : public StructMat2 {
public:
    DMat2() { SetIdentity(); }
    DMat2(double a00, double a01, double a10, double a11, double tx, double ty) { Set(a00, a01, a10, a11, tx, ty); }
    DMat2(const DMat2&) = default;
    DMat2& operator=(const DMat2&) = default;

    void Set(double a00, double a01, double a10, double a11, double tx, double ty);
    void SetIdentity() { Set(1, 0, 0, 1, 0, 0); }
    bool IsIdentity() const;
    bool operator==(const DMat2& m) const;
    bool operator!=(const DMat2& m) const { return !(*this == m); }

    // this applied first, then m.
    DMat2 operator*(const DMat2& m) const;
    void PostMultiply(const DMat2& m) { *this = *this * m; }
    DMat2& operator*=(const DMat2& m)
    {
        PostMultiply(m);
        return *this;
    }
    void PreMultiply(const DMat2& m) { *this = m * *this; }

    void PreTranslate(double tx, double ty);
    void PreTranslate(const DPoint2& t) { PreTranslate(t.x, t.y); }
    void PostTranslate(double tx, double ty);
    void PostTranslate(const DPoint2& t) { PostTranslate(t.x, t.y); }
    void PreScale(double sx, double sy);
    void PreScale(const DPoint2& s) { PreScale(s.x, s.y); }
    void PostScale(double sx, double sy);
    void PostScale(const DPoint2& s) { PostScale(s.x, s.y); }
    void PreRotate(double angle);
    void PostRotate(double angle);

    // in and out may be the same array.
    void Transform(const DPoint2* in, DPoint2* out, unsigned n) const;
    void Transform(const DPoint2* in, POINT* out, unsigned n) const;
    DPoint2 Transform(const DPoint2& p) const { return {p.x * m00 + p.y * m10 + dx, p.x * m01 + p.y * m11 + dy}; }

    // False, with out untouched, when the determinant is small against the
    // magnitudes of its products.
    bool Inverse(DMat2& out) const;
    // Every output is optional; false, writing nothing, for a singular matrix.
    bool Decompose(DPoint2* translation, DPoint2* scale, double* angle, double* shear) const;
    // Builds the matrix that Decompose takes apart: scale, shear, rotation, translation.
    void Compose(const DPoint2& translation, const DPoint2& scale, double angle, double shear);

    shr::Mat3d Mat3d() const { return shr::Mat3d(m00, m01, m10, m11, dx, dy); }
};

static_assert(sizeof(DMat2) == sizeof(StructMat2) && std::is_standard_layout_v<DMat2>);

DPoint2 operator*(const DPoint2& p, const DMat2& m);
DPoint2& operator*=(DPoint2& p, const DMat2& m);

// Stored form: m00, m01, m10, m11, dx, dy (48 bytes).
CArchive& operator<<(CArchive& ar, const DMat2& m);
CArchive& operator>>(CArchive& ar, DMat2& m);

// Row 3 holds the translation, column 3 the perspective terms (row vectors
// multiplied from the left).
class DMat3 : public StructMat3 {
public:
    DMat3() { SetIdentity(); }
    DMat3(double a00, double a01, double a02, double a03, double a10, double a11, double a12, double a13, double a20,
          double a21, double a22, double a23, double a30, double a31, double a32, double a33);
    explicit DMat3(const DMat2& m);
    DMat3(const DMat3&) = default;
    DMat3& operator=(const DMat3&) = default;

    void SetIdentity();
    bool IsIdentity() const;
    bool operator==(const DMat3& m) const;
    bool operator!=(const DMat3& m) const { return !(*this == m); }

    // Element access by row and column.
    double& At(int r, int c) { return (&m00)[r * 4 + c]; }
    double At(int r, int c) const { return (&m00)[r * 4 + c]; }

    DMat3 operator*(const DMat3& m) const;
    void PostMultiply(const DMat3& m) { *this = *this * m; }
    DMat3& operator*=(const DMat3& m)
    {
        PostMultiply(m);
        return *this;
    }
    void PreMultiply(const DMat3& m) { *this = m * *this; }

    void PreTranslate(double tx, double ty, double tz);
    void PostTranslate(double tx, double ty, double tz);
    void PreScale(double sx, double sy, double sz);
    void PostScale(double sx, double sy, double sz);
    void RotateX(double angle);
    void RotateY(double angle);
    void RotateZ(double angle);

    // Viewing transform of an eye at spherical position (theta, phi, rho).
    void SetView(double theta, double phi, double rho);
    void SetPerspective(double d);
    // For affine matrices (column 3 = 0, 0, 0, 1); false when singular.
    bool Inverse(DMat3& out) const;

    // Row vectors with a perspective divide (z = 0); n <= 0 does nothing.
    void Transform(const POINT* in, DPoint2* out, int n) const;
    void Transform(const DPoint2* in, POINT* out, int n) const;
    // Column-vector affine map without divide: x' = m00 x + m01 y + m03,
    // y' = m10 x + m11 y + m13; in and out may be the same array.
    void Transform(const DPoint2* in, DPoint2* out, int n) const;
};

static_assert(sizeof(DMat3) == sizeof(StructMat3) && std::is_standard_layout_v<DMat3>);

// Stored form: 16 doubles row-major (128 bytes).
CArchive& operator<<(CArchive& ar, const DMat3& m);
CArchive& operator>>(CArchive& ar, DMat3& m);
