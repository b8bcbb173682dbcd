/*
 * Builds, combines, inverts and stores 2-D affine and 4x4 matrices, and runs point arrays through
 * them. In a product the left operand acts first and the translation sits in the last row, so Pre
 * operations act before what the matrix already does and Post operations after it. The rotations
 * take their cosine and sine from one per-thread cache, and both Inverse methods reject a singular
 * matrix through the same relative test. Results written as integer points go through
 * plotix_geom::RoundToInt.
 */
#include <plotix_geom/DMat.h>

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// The cosine and sine of an angle. Labels, texts and symbols turn again
// and again by one angle: the thread's last angle (the same bits) is
// answered without computing.
void CosSin(double angle, double& c, double& s)
{
    thread_local double lastAngle = 0.0, lastCos = 1.0, lastSin = 0.0;
    // Comparing bits keeps -0.0 apart from 0.0, whose sines differ in sign, and lets a repeated
    // NaN match, which == would not. The starting values are already right for angle 0.
    if (std::memcmp(&angle, &lastAngle, sizeof angle) != 0) {
        lastCos = std::cos(angle);
        lastSin = std::sin(angle);
        lastAngle = angle;
    }
    c = lastCos;
    s = lastSin;
}

// Splits products into their non-negative and negative sums; a determinant
// that is tiny against the sum of the magnitudes counts as singular.
template <std::size_t N>
bool DeterminantUsable(const double (&products)[N], double& det)
{
    double pos = 0.0, neg = 0.0;
    bool allZero = true;
    for (double p : products) {
        if (p != 0.0) allZero = false;
        if (p >= 0.0)
            pos += p;
        else
            neg += p;
    }
    det = pos + neg;
    // Without this exit 0/0 would give a NaN, which is not below 1e-5, and a zero matrix would
    // pass as usable.
    if (allZero) return false;
    // pos - neg is the sum of the magnitudes, so the test does not depend on scale. Products 1 and
    // -0.999999 give about 1e-6 / 2 and are refused; 1e-12 and 0 give 1 and pass.
    return !(std::fabs(det / (pos - neg)) < 1e-5);
}

}  // namespace

// ---------------------------------------------------------------- DMat2

void DMat2::Set(double a00, double a01, double a10, double a11, double tx, double ty)
{
    m00 = a00;
    m01 = a01;
    m10 = a10;
    m11 = a11;
    dx = tx;
    dy = ty;
}

// Exact comparison: a matrix turned by a full circle usually keeps a residue near 1e-16 and is
// then not an identity.
bool DMat2::IsIdentity() const
{
    return m00 == 1.0 && m01 == 0.0 && m10 == 0.0 && m11 == 1.0 && dx == 0.0 && dy == 0.0;
}

bool DMat2::operator==(const DMat2& m) const
{
    return m00 == m.m00 && m01 == m.m01 && m10 == m.m10 && m11 == m.m11 && dx == m.dx && dy == m.dy;
}

// Order matters: if A doubles and B moves by 5, A * B takes 1 to 7, while B * A takes it to 12.
DMat2 DMat2::operator*(const DMat2& m) const
{
    return DMat2(m00 * m.m00 + m01 * m.m10, m00 * m.m01 + m01 * m.m11, m10 * m.m00 + m11 * m.m10,
                 m10 * m.m01 + m11 * m.m11, dx * m.m00 + dy * m.m10 + m.dx, dx * m.m01 + dy * m.m11 + m.dy);
}

// The offset passes through the linear part first: on a matrix that doubles, tx = 3 adds 6 to dx,
// where PostTranslate adds 3.
void DMat2::PreTranslate(double tx, double ty)
{
    dx += tx * m00 + ty * m10;
    dy += tx * m01 + ty * m11;
}

void DMat2::PostTranslate(double tx, double ty)
{
    dx += tx;
    dy += ty;
}

void DMat2::PreScale(double sx, double sy)
{
    m00 *= sx;
    m01 *= sx;
    m10 *= sy;
    m11 *= sy;
}

// Scales whole columns, the translation included; PreScale leaves dx and dy alone because it acts
// before them.
void DMat2::PostScale(double sx, double sy)
{
    m00 *= sx;
    m10 *= sx;
    dx *= sx;
    m01 *= sy;
    m11 *= sy;
    dy *= sy;
}

void DMat2::PreRotate(double angle)
{
    double c = 0.0, s = 0.0;
    CosSin(angle, c, s);
    // All four values are computed before any is stored, since each needs old elements of both
    // rows.
    const double a00 = c * m00 + s * m10, a01 = c * m01 + s * m11;
    const double a10 = -s * m00 + c * m10, a11 = -s * m01 + c * m11;
    m00 = a00;
    m01 = a01;
    m10 = a10;
    m11 = a11;
}

void DMat2::PostRotate(double angle)
{
    double c = 0.0, s = 0.0;
    CosSin(angle, c, s);
    // Turns one row as a vector, (1, 0) becoming (cos, sin). The translation row has to turn as
    // well, because the rotation acts after it.
    auto turn = [c, s](double& u, double& v) {
        const double nu = u * c - v * s, nv = u * s + v * c;
        u = nu;
        v = nv;
    };
    turn(m00, m01);
    turn(m10, m11);
    turn(dx, dy);
}

void DMat2::Transform(const DPoint2* in, DPoint2* out, unsigned n) const
{
    for (unsigned i = 0; i < n; ++i) out[i] = Transform(in[i]);
}

void DMat2::Transform(const DPoint2* in, POINT* out, unsigned n) const
{
    for (unsigned i = 0; i < n; ++i) {
        const DPoint2 p = Transform(in[i]);
        // Rounding also holds values outside the int range at its limits, where a plain cast would
        // be undefined.
        out[i].x = plotix_geom::RoundToInt(p.x);
        out[i].y = plotix_geom::RoundToInt(p.y);
    }
}

bool DMat2::Inverse(DMat2& out) const
{
    const double products[2] = {m00 * m11, -(m01 * m10)};
    double det = 0.0;
    if (!DeterminantUsable(products, det)) return false;
    // The last two values are the negated translation sent through the inverted linear part: scale
    // 2 with translation (6, 4) gives scale 0.5 with (-3, -2). On failure out keeps its old value.
    out = DMat2(m11 / det, -m01 / det, -m10 / det, m00 / det, (dy * m10 - dx * m11) / det, -(dy * m00 - dx * m01) / det);
    return true;
}

// Takes the matrix apart as scale, then shear, then rotation, then translation, the order Compose
// uses. Any output pointer may be null; a zero determinant returns false and writes nothing.
bool DMat2::Decompose(DPoint2* translation, DPoint2* scale, double* angle, double* shear) const
{
    const double det = m00 * m11 - m10 * m01;
    if (det == 0.0) return false;
    if (translation) *translation = DPoint2(dx, dy);
    const double sx = std::hypot(m00, m01);
    const double c = m00 / sx, s = m01 / sx;
    // f is the part of the second row that lies along the first row's direction; what remains at
    // right angles to it has length sy. Rows (2, 0) and (1.5, 3) give f = 1.5, sy = 3 and shear
    // 0.5.
    const double f = s * m11 + m10 * c;
    const double sy = std::hypot(m10 - f * c, m11 - s * f);
    if (scale) *scale = DPoint2(sx, sy);
    if (shear) *shear = f / sy;
    if (angle) *angle = std::atan2(s, c);
    return true;
}

// The order of steps must match Decompose. Translation comes last so that scale, shear and
// rotation do not alter it.
void DMat2::Compose(const DPoint2& translation, const DPoint2& scale, double angle, double shear)
{
    SetIdentity();
    PostScale(scale.x, scale.y);
    m00 += m01 * shear;
    m10 += m11 * shear;
    dx += dy * shear;
    PostRotate(angle);
    PostTranslate(translation);
}

DPoint2 operator*(const DPoint2& p, const DMat2& m)
{
    return m.Transform(p);
}

DPoint2& operator*=(DPoint2& p, const DMat2& m)
{
    p = m.Transform(p);
    return p;
}

CArchive& operator<<(CArchive& ar, const DMat2& m)
{
    return ar << m.m00 << m.m01 << m.m10 << m.m11 << m.dx << m.dy;
}

CArchive& operator>>(CArchive& ar, DMat2& m)
{
    // Reading into a temporary leaves m unchanged if the archive throws partway.
    DMat2 t;
    ar >> t.m00 >> t.m01 >> t.m10 >> t.m11 >> t.dx >> t.dy;
    m = t;
    return ar;
}

// ---------------------------------------------------------------- DMat3

DMat3::DMat3(double a00, double a01, double a02, double a03, double a10, double a11, double a12, double a13,
             double a20, double a21, double a22, double a23, double a30, double a31, double a32, double a33)
    : StructMat3{a00, a01, a02, a03, a10, a11, a12, a13, a20, a21, a22, a23, a30, a31, a32, a33}
{
}

DMat3::DMat3(const DMat2& m) : StructMat3{m.m00, m.m01, 0, 0, m.m10, m.m11, 0, 0, 0, 0, 1, 0, m.dx, m.dy, 0, 1} {}

void DMat3::SetIdentity()
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) At(r, c) = r == c ? 1.0 : 0.0;
}

bool DMat3::IsIdentity() const
{
    // Relies on the default constructor giving the identity, as SetPerspective does too.
    return *this == DMat3();
}

bool DMat3::operator==(const DMat3& m) const
{
    // Walks the elements as one run from m00, so the fields must stay contiguous and in row order.
    // The archive operators walk them the same way, which ties that order to the stored form.
    for (int i = 0; i < 16; ++i)
        if ((&m00)[i] != (&m.m00)[i]) return false;
    return true;
}

DMat3 DMat3::operator*(const DMat3& m) const
{
    DMat3 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += At(i, k) * m.At(k, j);
            r.At(i, j) = sum;
        }
    return r;
}

void DMat3::PreTranslate(double tx, double ty, double tz)
{
    for (int c = 0; c < 4; ++c) At(3, c) += tx * At(0, c) + ty * At(1, c) + tz * At(2, c);
}

// Each row moves in proportion to its fourth element. When that column is 0, 0, 0, 1 only the
// translation row changes; after a perspective other rows do too.
void DMat3::PostTranslate(double tx, double ty, double tz)
{
    for (int r = 0; r < 4; ++r) {
        const double w = At(r, 3);
        At(r, 0) += w * tx;
        At(r, 1) += w * ty;
        At(r, 2) += w * tz;
    }
}

void DMat3::PreScale(double sx, double sy, double sz)
{
    const double s[3] = {sx, sy, sz};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) At(r, c) *= s[r];
}

void DMat3::PostScale(double sx, double sy, double sz)
{
    const double s[3] = {sx, sy, sz};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) At(r, c) *= s[c];
}

namespace {

// this = this * R for a rotation in the plane of columns i and j: in every
// row (ri, rj) becomes (ri cos a - rj sin a, ri sin a + rj cos a).
void RotateColumns(DMat3& m, int i, int j, double angle)
{
    double c = 0.0, s = 0.0;
    CosSin(angle, c, s);
    for (int r = 0; r < 4; ++r) {
        const double a = m.At(r, i), b = m.At(r, j);
        m.At(r, i) = a * c - b * s;
        m.At(r, j) = a * s + b * c;
    }
}

}  // namespace

void DMat3::RotateX(double angle)
{
    RotateColumns(*this, 1, 2, angle);
}

void DMat3::RotateY(double angle)
{
    // The columns are passed as z, x so that a positive angle turns z towards x, keeping the
    // cyclic order of the other two axes.
    RotateColumns(*this, 2, 0, angle);
}

void DMat3::RotateZ(double angle)
{
    RotateColumns(*this, 0, 1, angle);
}

// Angles are in radians: theta turns about z and phi is measured from the z axis. The view matrix
// sends the origin to depth rho, and the point at distance rho in direction (sin phi cos theta,
// sin phi sin theta, cos phi) to the origin.
void DMat3::SetView(double theta, double phi, double rho)
{
    const double st = std::sin(theta), ct = std::cos(theta), sp = std::sin(phi), cp = std::cos(phi);
    const DMat3 v(-st, -cp * ct, -sp * ct, 0,  //
                  ct, -cp * st, -sp * st, 0,   //
                  0, sp, -cp, 0,               //
                  0, 0, rho, 1);
    PreMultiply(v);
}

// Makes w equal to z / d, so after the division a point at depth 2d appears at half size and one
// at depth d keeps its size. d must not be zero.
void DMat3::SetPerspective(double d)
{
    DMat3 p;
    p.m23 = 1.0 / d;
    p.m33 = 0.0;
    PreMultiply(p);
}

// Requires a fourth column of 0, 0, 0, 1: it is not read, and the result gets the same column.
bool DMat3::Inverse(DMat3& out) const
{
    const double products[6] = {m00 * m11 * m22,  m01 * m12 * m20,  m02 * m10 * m21,
                                -m02 * m11 * m20, -m10 * m01 * m22, -m12 * m00 * m21};
    double det = 0.0;
    if (!DeterminantUsable(products, det)) return false;
    DMat3 r;
    r.m00 = (m11 * m22 - m12 * m21) / det;
    r.m01 = (m02 * m21 - m01 * m22) / det;
    r.m02 = (m01 * m12 - m02 * m11) / det;
    r.m10 = (m12 * m20 - m10 * m22) / det;
    r.m11 = (m00 * m22 - m02 * m20) / det;
    r.m12 = (m02 * m10 - m00 * m12) / det;
    r.m20 = (m10 * m21 - m11 * m20) / det;
    r.m21 = (m01 * m20 - m00 * m21) / det;
    r.m22 = (m00 * m11 - m01 * m10) / det;
    // Needs the finished 3x3 part of r, because the new translation is the old one sent through it
    // and negated.
    for (int c = 0; c < 3; ++c) r.At(3, c) = -(m30 * r.At(0, c) + m31 * r.At(1, c) + m32 * r.At(2, c));
    r.m03 = r.m13 = r.m23 = 0.0;
    r.m33 = 1.0;
    out = r;
    return true;
}

namespace {

// Treats the point as lying at z = 0 and divides by w.
DPoint2 PerspectivePoint(const DMat3& m, double x, double y)
{
    double w = x * m.m03 + y * m.m13 + m.m33;
    // Avoids dividing by zero: a zero numerator then gives 0 instead of a NaN, and others become
    // huge or infinite, which RoundToInt holds at the int limits.
    if (std::fabs(w) < DBL_MIN) w = DBL_MIN;
    return {(x * m.m00 + y * m.m10 + m.m30) / w, (x * m.m01 + y * m.m11 + m.m31) / w};
}

}  // namespace

void DMat3::Transform(const POINT* in, DPoint2* out, int n) const
{
    for (int i = 0; i < n; ++i) out[i] = PerspectivePoint(*this, in[i].x, in[i].y);
}

void DMat3::Transform(const DPoint2* in, POINT* out, int n) const
{
    for (int i = 0; i < n; ++i) {
        const DPoint2 p = PerspectivePoint(*this, in[i].x, in[i].y);
        out[i].x = plotix_geom::RoundToInt(p.x);
        out[i].y = plotix_geom::RoundToInt(p.y);
    }
}

void DMat3::Transform(const DPoint2* in, DPoint2* out, int n) const
{
    for (int i = 0; i < n; ++i) {
        const double x = in[i].x, y = in[i].y;
        out[i] = DPoint2(m00 * x + m01 * y + m03, m10 * x + m11 * y + m13);
    }
}

CArchive& operator<<(CArchive& ar, const DMat3& m)
{
    for (int i = 0; i < 16; ++i) ar << (&m.m00)[i];
    return ar;
}

CArchive& operator>>(CArchive& ar, DMat3& m)
{
    DMat3 t;
    for (int i = 0; i < 16; ++i) ar >> (&t.m00)[i];
    m = t;
    return ar;
}
