/*
 * Pins down the conventions of the geometry value types: exact point comparison, rectangles held
 * as left, top, right, bottom with y up, rounding to integers, and the 2D and 3D matrices with
 * their archive form. Matrices mostly act on row vectors, so p * m applies m to p and a product
 * applies its left factor first; one DMat3 overload differs and has its own check. Operations that
 * can fail are tested for leaving their outputs as they were.
 */
#include "ArchiveHelpers.h"

#include <plotix_geom/DMat.h>
#include <plotix_geom/DPoint2.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

using namespace geomtest;

namespace {

// Reads the elements in storage order from m00, so the list goes m00, m01, m10, m11, then the
// translation. It must not hold more than six values. The message uses i - 1 because the
// comparison has already advanced i.
void ExpectMat(const DMat2& m, std::initializer_list<double> want, double tol = 1e-12)
{
    const double* got = &m.m00;
    int i = 0;
    for (double w : want) EXPECT_NEAR(got[i++], w, tol) << "element " << i - 1;
}

}  // namespace

TEST(DPoint2, ComparisonsAreExactAndNaNNeverEqual)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    DPoint2 p(nan, 1.0);
    EXPECT_FALSE(p == p);
    EXPECT_TRUE(p != p);
    EXPECT_TRUE(DPoint2(1, 2) == DPoint2(1, 2));
    // Doubles between 2 and 4 are about 4.4e-16 apart, so adding 1e-15 really gives another value
    // and no tolerance hides it.
    EXPECT_FALSE(DPoint2(1, 2) == DPoint2(1, 2 + 1e-15));

    DPoint2 q = CPoint(-3, 7);
    EXPECT_EQ(q, DPoint2(-3, 7));
    EXPECT_EQ(DPoint2(6, 8) / DPoint2(2, 4), DPoint2(3, 2));
    EXPECT_EQ(DPoint2(1, 2) + DPoint2(3, 4) - DPoint2(1, 1), DPoint2(3, 5));

    // The same memory can be handed out as commonlib vectors.
    DPoint2 arr[2] = {{1, 2}, {3, 4}};
    // Works because both types are laid out as two doubles, x then y; the result is a view of arr
    // and lives no longer than it.
    EXPECT_EQ(plotix_geom::DPoint2ToVec2d(arr)[1].y, 4.0);
}

TEST(DRect, EmptyUnsetAndAccumulation)
{
    // One extent of zero is not enough to be empty; the next rectangle has both at zero.
    EXPECT_FALSE(DRect(0, 5, 0, 0).IsEmpty());  // zero width, positive height
    EXPECT_TRUE(DRect(3, 2, 3, 2).IsEmpty());
    EXPECT_TRUE(DRect(0, 5, 10, 0).IsNormalized());
    EXPECT_FALSE(DRect(10, 5, 0, 0).IsNormalized());

    DRect r;
    // Bounding no points yields the unset state, not a rectangle at the origin.
    r.BoundPoints(nullptr, 0);
    EXPECT_TRUE(r.IsBogus());
    r.BoundPoints(std::vector<DPoint2>{{1, 2}, {-1, 7}, {4, 0}});
    EXPECT_EQ(r, DRect(-1, 7, 4, 0));
    EXPECT_FALSE(r.IsBogus());

    DRect u;
    // An unset rectangle is neutral in a union, so accumulation can start from it without a
    // special first step.
    u.SetBogus();
    u.Union(DRect(0, 10, 10, 0));
    EXPECT_EQ(u, DRect(0, 10, 10, 0));

    // Any single extreme value counts as unset.
    EXPECT_TRUE(DRect(0, 0, -DBL_MAX, 0).IsBogus());

    DRect a(0, 10, 10, 0);
    // Takes the larger left and bottom and the smaller top and right: left 20, top 10, right 10,
    // bottom 20. Callers have to check IsNormalized before using the result, since Normalize would
    // turn it into the gap between the two.
    a.Intersect(DRect(20, 30, 30, 20));  // disjoint: an inverted rectangle, no test
    EXPECT_EQ(a, DRect(20, 10, 10, 20));
    EXPECT_FALSE(a.IsNormalized());
    a.Normalize();
    EXPECT_EQ(a, DRect(10, 20, 20, 10));

    DRect b(0, 10, 10, 0);
    // Inflating moves the top up and the bottom down, 10 to 12 and 0 to -2, as y points up here.
    b.Inflate(1, 2);
    EXPECT_EQ(b, DRect(-1, 12, 11, -2));
    b.Offset(1, -2);
    EXPECT_EQ(b, DRect(0, 10, 12, -4));
    // The edges belong to the rectangle: (12, 10) is its top right corner.
    EXPECT_TRUE(b.ContainsPoint(DPoint2(12, 10)));
    EXPECT_FALSE(b.ContainsPoint(DPoint2(12.5, 10)));

    DPoint2 c[4];
    // Corners run top left, top right, bottom right, bottom left, whereas ToDPoint2 gives the
    // left-top and right-bottom pair.
    DRect(0, 10, 12, -4).GetCorners(c);
    EXPECT_EQ(c[1], DPoint2(12, 10));
    EXPECT_EQ(c[3], DPoint2(0, -4));
    EXPECT_EQ(b.ToDPoint2()[1], DPoint2(12, -4));
    EXPECT_EQ(b.Center(), DPoint2(6, 3));
    EXPECT_EQ(b.Height(), 14.0);

    RECT raw{5, 1, 2, 9};
    EXPECT_EQ(DRect(raw), DRect(5, 1, 2, 9));  // not flipped, not normalized
}

TEST(Conversions, RoundingAndRectangles)
{
    // Halves round away from zero, values beyond the int range saturate, and NaN becomes INT_MIN.
    struct {
        double v;
        int want;
    } cases[] = {{2.5, 3},      {-2.5, -3},         {2.4999, 2},  {-0.4, 0},     {1e12, INT_MAX},
                 {-1e12, INT_MIN}, {2147483647.0, INT_MAX}, {-2147483648.0, INT_MIN}, {std::nan(""), INT_MIN}};
    for (const auto& c : cases) EXPECT_EQ(plotix_geom::RoundToInt(c.v), c.want) << c.v;

    EXPECT_EQ(PointToPoint(DPoint2(-2.5, 2.5)), CPoint(-3, 3));

    const DRect r = plotix_geom::BoxToRect(shr::Box2d(10, 0, 0, 10));
    EXPECT_EQ(r, DRect(0, 10, 10, 0));

    // The sides round to 1, 10, -1 and 3, then are ordered so that left <= right and top <=
    // bottom, giving (-1, 3, 1, 10).
    const CRect cr = plotix_geom::RectToCRect(DRect(0.5, 10.4, -0.5, 2.6));
    EXPECT_EQ(cr, CRect(-1, 3, 1, 10));

    const shr::Box2d box = plotix_geom::RectToBox(DRect(0, 10, 10, 0));
    EXPECT_EQ(box, shr::Box2d(0, 0, 10, 10));
    EXPECT_EQ(PointToVec(DPoint2(1, 2)), shr::Vec2d(1, 2));
}

TEST(DMat2, InverseUsesARelativeDeterminantTest)
{
    DMat2 out(9, 9, 9, 9, 9, 9);
    // The translation of the inverse is the negated original put through the inverted linear part:
    // -10 * 0.5 = -5 and -20 * 0.25 = -5.
    ASSERT_TRUE(DMat2(2, 0, 0, 4, 10, 20).Inverse(out));
    ExpectMat(out, {0.5, 0, 0, 0.25, -5, -5});

    const DMat2 untouched = out;
    // The determinant is about 1e-6, what is left after two products near 1 cancel, so it counts
    // as singular. The matrix with 1e-6 on its diagonal has the same determinant but no
    // cancellation, and is inverted.
    EXPECT_FALSE(DMat2(1, 1, 1, 1.000001, 0, 0).Inverse(out));
    EXPECT_EQ(out, untouched);
    EXPECT_FALSE(DMat2(0, 0, 0, 0, 0, 0).Inverse(out));
    EXPECT_EQ(out, untouched);
    EXPECT_TRUE(DMat2(1, 0, 0, 1e-6, 0, 0).Inverse(out));
    EXPECT_DOUBLE_EQ(out.m11, 1e6);

    // A general matrix composed with its inverse gives the identity.
    DMat2 m(1.5, -0.3, 0.7, 2.2, 100, -40), inv;
    ASSERT_TRUE(m.Inverse(inv));
    ExpectMat(m * inv, {1, 0, 0, 1, 0, 0}, 1e-12);
}

TEST(DMat2, ComposeDecomposeRoundTrip)
{
    DMat2 m;
    m.Compose(DPoint2(3, 4), DPoint2(2, 5), 0.5, 0.25);
    DPoint2 t, s;
    double angle = 0, shear = 0;
    ASSERT_TRUE(m.Decompose(&t, &s, &angle, &shear));
    EXPECT_NEAR(t.x, 3, 1e-12);
    EXPECT_NEAR(t.y, 4, 1e-12);
    EXPECT_NEAR(s.x, 2, 1e-12);
    EXPECT_NEAR(s.y, 5, 1e-12);
    EXPECT_NEAR(angle, 0.5, 1e-12);
    EXPECT_NEAR(shear, 0.25, 1e-12);
    // Null is accepted for outputs the caller does not want.
    EXPECT_TRUE(m.Decompose(nullptr, nullptr, nullptr, nullptr));

    DPoint2 keepT(7, 7), keepS(8, 8);
    double keepA = 9, keepSh = 10;
    // The determinant is 1*4 - 2*2 = 0, so there is nothing to decompose and the four outputs keep
    // their values.
    EXPECT_FALSE(DMat2(1, 2, 2, 4, 5, 6).Decompose(&keepT, &keepS, &keepA, &keepSh));
    EXPECT_EQ(keepT, DPoint2(7, 7));
    EXPECT_EQ(keepS, DPoint2(8, 8));
    EXPECT_EQ(keepA, 9);
    EXPECT_EQ(keepSh, 10);
}

TEST(DMat2, PreAndPostStepsCompose)
{
    const DMat2 base(1.5, -0.3, 0.7, 2.2, 100, -40);
    const DPoint2 p(3, -7);
    // Compares two matrices by what they do to p, within a tolerance because the two sides may
    // round differently.
    auto check = [&](const DMat2& got, const DMat2& want) {
        const DPoint2 a = p * got, b = p * want;
        EXPECT_NEAR(a.x, b.x, 1e-9);
        EXPECT_NEAR(a.y, b.y, 1e-9);
    };
    const double a = 0.6;
    const DMat2 rot(std::cos(a), std::sin(a), -std::sin(a), std::cos(a), 0, 0);

    DMat2 m = base;
    // A Pre step acts on the point before base: (3, -7) first moves to (5, -4). A Post step acts
    // on the result of base, so its offset is not scaled or turned.
    m.PreTranslate(2, 3);
    check(m, DMat2(1, 0, 0, 1, 2, 3) * base);
    m = base;
    m.PostTranslate(DPoint2(2, 3));
    check(m, base * DMat2(1, 0, 0, 1, 2, 3));
    m = base;
    m.PreScale(2, 3);
    check(m, DMat2(2, 0, 0, 3, 0, 0) * base);
    m = base;
    m.PostScale(2, 3);
    check(m, base * DMat2(2, 0, 0, 3, 0, 0));
    m = base;
    m.PreRotate(a);
    check(m, rot * base);
    m = base;
    m.PostRotate(a);
    check(m, base * rot);
    m = base;
    m.PreMultiply(rot);
    check(m, rot * base);
    m = base;
    m *= rot;
    check(m, base * rot);

    // Counter-clockwise with y up: (1, 0) turned a quarter goes to (0, 1).
    DMat2 q;
    q.PostRotate(M_PI / 2);
    const DPoint2 turned = DPoint2(1, 0) * q;
    EXPECT_NEAR(turned.x, 0, 1e-15);
    EXPECT_NEAR(turned.y, 1, 1e-15);
    EXPECT_EQ(q.Mat3d().Transform(shr::Vec2d(1, 0)).y, turned.y);
}

TEST(DMat2, TransformInPlaceAndToIntegerPoints)
{
    DMat2 m(1, 0, 0, 1, 0, 0);
    DPoint2 pts[3] = {{1e12, 0}, {-2.5, 2.5}, {0.49, -0.5}};
    POINT out[3];
    m.Transform(pts, out, 3);
    EXPECT_EQ(out[0].x, INT_MAX);
    EXPECT_EQ(out[1].x, -3);
    EXPECT_EQ(out[1].y, 3);
    EXPECT_EQ(out[2].x, 0);
    EXPECT_EQ(out[2].y, -1);

    // x' = y + 10 and y' = x. With source and destination the same, both inputs have to be read
    // before either is written: (-2.5, 2.5) must give y' = -2.5, not the new x of 12.5.
    DMat2 s(0, 1, 1, 0, 10, 0);  // swaps the axes
    s.Transform(pts + 1, pts + 1, 2);
    EXPECT_EQ(pts[1], DPoint2(12.5, -2.5));
    EXPECT_EQ(pts[2], DPoint2(9.5, 0.49));
}

TEST(DMat3, StepsAndTheTwoTransformConventions)
{
    // Perspective divide guarded: W = 0 becomes +DBL_MIN.
    DMat3 m(1, 0, 0, 1, 0, 1, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0);
    POINT in[1] = {{2, 2}};  // x*m03 + y*m13 + m33 = 0
    DPoint2 out[1];
    m.Transform(in, out, 1);
    // 2 / DBL_MIN is 2 to the power 1023, still a finite double.
    EXPECT_EQ(out[0].x, 2.0 / DBL_MIN);

    // The DPoint2 overload reads only m00, m01, m03, m10, m11, m13.
    DMat3 a(2, 3, 99, 5, 7, 11, 99, 13, 99, 99, 99, 99, 99, 99, 99, 0);
    // The 99s would show up in the result if they were read: x = 2*1 + 3*2 + 5 = 13 and y = 7*1 +
    // 11*2 + 13 = 42.
    DPoint2 p[1] = {{1, 2}};
    a.Transform(p, p, 1);
    EXPECT_EQ(p[0], DPoint2(2 + 6 + 5, 7 + 22 + 13));
    a.Transform(p, p, 0);
    EXPECT_EQ(p[0], DPoint2(13, 42));

    // Row vectors with translation in row 3, as a DMat2 built into it.
    const DMat3 fromMat2(DMat2(2, 0, 0, 3, 10, 20));
    DPoint2 d[1] = {{1.25, 1}};
    POINT ip[1];
    fromMat2.Transform(d, ip, 1);
    EXPECT_EQ(ip[0].x, 13);  // 12.5 rounds away from zero
    EXPECT_EQ(ip[0].y, 23);

    // Pre and Post steps against explicit products.
    DMat3 t;
    t.PreTranslate(1, 2, 3);
    const DMat3 T(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1);
    EXPECT_EQ(t, T);
    // Small integers multiply and add exactly in doubles, so the products can be compared with
    // EXPECT_EQ; the rotations below need a tolerance.
    const DMat3 base(1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 1, 0, 5, 6, 0, 1);
    DMat3 q = base;
    q.PostTranslate(1, 2, 3);
    EXPECT_EQ(q, base * T);
    q = base;
    q.PreTranslate(1, 2, 3);
    EXPECT_EQ(q, T * base);
    const DMat3 S(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1);
    q = base;
    q.PreScale(2, 3, 4);
    EXPECT_EQ(q, S * base);
    q = base;
    q.PostScale(2, 3, 4);
    EXPECT_EQ(q, base * S);

    const double c = std::cos(0.3), s = std::sin(0.3);
    const DMat3 Rz(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    q = base;
    q.RotateZ(0.3);
    const DMat3 want = base * Rz;
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(q.At(r, k), want.At(r, k), 1e-15);

    DMat3 rx, ry;
    rx.RotateX(M_PI / 2);  // y axis to z
    EXPECT_NEAR(rx.m12, 1, 1e-15);
    ry.RotateY(M_PI / 2);  // z axis to x
    EXPECT_NEAR(ry.m20, 1, 1e-15);
}

TEST(DMat3, InverseViewAndPerspective)
{
    DMat3 m;
    m.RotateZ(0.4);
    m.PostScale(2, 3, 4);
    m.PostTranslate(5, -6, 7);
    DMat3 inv;
    ASSERT_TRUE(m.Inverse(inv));
    const DMat3 id = m * inv;
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(id.At(r, k), r == k ? 1.0 : 0.0, 1e-12);
    const DMat3 sentinel = inv;
    // The zero third row makes this matrix singular; inv must still hold the earlier inverse
    // afterwards.
    EXPECT_FALSE(DMat3(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1).Inverse(inv));
    EXPECT_EQ(inv, sentinel);

    // The view takes the eye to the origin and the origin to (0, 0, rho).
    const double theta = 0.7, phi = 1.1, rho = 10;
    DMat3 v;
    v.SetView(theta, phi, rho);
    // The eye in spherical coordinates, phi measured from the z axis and theta around it. It is
    // multiplied as a row vector, so the sum runs over the rows of v.
    const double eye[4] = {rho * std::sin(phi) * std::cos(theta), rho * std::sin(phi) * std::sin(theta),
                           rho * std::cos(phi), 1};
    for (int k = 0; k < 3; ++k) {
        double sum = 0;
        for (int r = 0; r < 4; ++r) sum += eye[r] * v.At(r, k);
        EXPECT_NEAR(sum, 0, 1e-12);
    }
    EXPECT_EQ(v.m32, rho);

    DMat3 p;
    p.SetPerspective(4);
    EXPECT_EQ(p.m23, 0.25);
    EXPECT_EQ(p.m33, 0.0);
}

TEST(GeomArchive, StoredFormsAndDirectionErrors)
{
    const DMat2 m2(1, 2, 3, 4, 5, 6);
    DMat3 m3;
    for (int i = 0; i < 16; ++i) (&m3.m00)[i] = i + 0.5;
    const DRect r(1, 2, 3, 4);
    const Bytes bytes = Store([&](CArchive& ar) { ar << m2 << m3 << r; });
    // Six, sixteen and four doubles with no header or count between them: 48 + 128 + 32 = 208
    // bytes.
    ASSERT_EQ(bytes.size(), 48u + 128u + 32u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 48), DoubleBytes({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Bytes(bytes.end() - 32, bytes.end()), DoubleBytes({1, 2, 3, 4}));

    DMat2 l2;
    DMat3 l3;
    DRect lr;
    Load(bytes, [&](CArchive& ar) { ar >> l2 >> l3 >> lr; });
    EXPECT_EQ(l2, m2);
    EXPECT_EQ(l3, m3);
    EXPECT_EQ(lr, r);

    // A truncated record leaves the target as it was.
    DRect keep(9, 9, 9, 9);
    // 20 bytes hold two doubles and half of a third, so the read fails midway and must not have
    // assigned the sides already read.
    EXPECT_EQ(ArchiveCause([&] { Load(Bytes(bytes.end() - 20, bytes.end()), [&](CArchive& ar) { ar >> keep; }); }),
              CArchiveException::endOfFile);
    EXPECT_EQ(keep, DRect(9, 9, 9, 9));

    // Storing into a loading archive raises readOnly, and loading from a storing one raises
    // writeOnly.
    EXPECT_EQ(ArchiveCause([&] { Load(bytes, [&](CArchive& ar) { ar << m2; }); }), CArchiveException::readOnly);
    EXPECT_EQ(ArchiveCause([&] { Store([&](CArchive& ar) { ar >> l3; }); }), CArchiveException::writeOnly);
}
