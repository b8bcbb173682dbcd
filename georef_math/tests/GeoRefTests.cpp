/*
 * Checks the georeferencing side of the library: the stored record and transforms of CGeoEquation,
 * the UTM zone names and lookup of CProjInterface, the default area units, the warp fit of CGeoRef
 * and the projections of CProjection. Points are transformed in place, so a test that passes the
 * same array on works from the previous result. Tests that provoke internal errors call
 * QuietInternalErrors first, which changes process-wide state that they do not put back.
 */
#include "ArchiveHelpers.h"
#include "GeomTestSupport.h"

#include <plotix_geom/GeoRef.h>
#include <plotix_geom/Units.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace geomtest;

namespace {

// Appends the object representation of v in host byte order, so T must be trivially copyable.
// Callers that mean a 4-byte field name int32_t explicitly instead of leaving the width to
// deduction.
template <typename T>
void AppendRaw(Bytes& b, T v)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(&v);
    b.insert(b.end(), p, p + sizeof v);
}

}  // namespace

TEST(CGeoEquation, RecordIsByteExactAndRoundTrips)
{
    DMat3 m;
    // Walks the matrix as 16 consecutive doubles from m00, which relies on DMat3 holding nothing
    // between them. The values run from -3 to 19.5 and all differ, so a swapped element would
    // show.
    for (int i = 0; i < 16; ++i) (&m.m00)[i] = i * 1.5 - 3;
    CGeoEquation eq(m);
    eq.m_coeff[0] = 0.25;  // stored, though type 1 does not use it
    eq.m_coeff[5] = -7;

    const Bytes bytes = Store([&](CArchive& ar) { eq.Serialize(ar); });
    // Record layout: 16 doubles, the type, 6 coefficients, the set flag. That makes 128 + 4 + 48 +
    // 4 = 184 bytes, with no padding after the 4-byte type.
    Bytes want;
    for (int i = 0; i < 16; ++i) AppendRaw(want, (&m.m00)[i]);
    AppendRaw<int32_t>(want, 1);
    for (double c : {0.25, 0.0, 0.0, 0.0, 0.0, -7.0}) AppendRaw(want, c);
    AppendRaw<int32_t>(want, 1);
    ASSERT_EQ(bytes.size(), 184u);
    EXPECT_EQ(bytes, want);

    CGeoEquation loaded;
    Load(bytes, [&](CArchive& ar) { loaded.Serialize(ar); });
    EXPECT_EQ(loaded.m_mat, m);
    EXPECT_EQ(loaded.m_type, 1);
    EXPECT_EQ(loaded.m_set, 1);
    EXPECT_EQ(loaded.GetCoeff(5), -7.0);

    // The default equation stores type 0 and leaves points alone.
    CGeoEquation def;
    const Bytes defBytes = Store([&](CArchive& ar) { def.Serialize(ar); });
    // Starts as a type 1 equation, so the load has to overwrite the type and flag and cannot find
    // them at 0 already.
    CGeoEquation back(m);
    Load(defBytes, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_EQ(back.m_type, 0);
    EXPECT_EQ(back.m_set, 0);
    DPoint2 p[1] = {{3, 4}};
    EXPECT_TRUE(back.RefForward(p, 1));
    EXPECT_EQ(p[0], DPoint2(3, 4));

    // A short record raises an archive exception; the object keeps its state.
    CGeoEquation keep(m);
    // 180 of the 184 bytes leave out just the final int32, so the data runs out at the last field
    // of the record.
    EXPECT_EQ(ArchiveCause([&] { Load(Bytes(bytes.begin(), bytes.begin() + 180), [&](CArchive& ar) { keep.Serialize(ar); }); }),
              CArchiveException::endOfFile);
    EXPECT_EQ(keep.m_mat, m);

    // Dynamic creation by class name, schema 0.
    CObject* created = CRuntimeClass::CreateObject("CGeoEquation");
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->IsKindOf(RUNTIME_CLASS(CGeoEquation)));
    EXPECT_EQ(RUNTIME_CLASS(CGeoEquation)->m_wSchema, 0u);
    // CreateObject hands over a heap object that the caller has to delete.
    delete created;
}

TEST(CGeoEquation, TypesOfTransform)
{
    // Type 2 works from the coefficients: x' = c0 x + c1 y + c2 and y' = c3 x + c4 y + c5. Point
    // (1, 1) gives 2 + 0 + 10 = 12 and 0 + 3 - 5 = -2.
    const double c[6] = {2, 0, 10, 0, 3, -5};
    CGeoEquation affine(c);
    EXPECT_EQ(affine.m_type, 2);
    EXPECT_TRUE(affine.m_mat.IsIdentity());
    DPoint2 p[2] = {{1, 1}, {0, 0}};
    affine.RefForward(p, 2);
    EXPECT_EQ(p[0], DPoint2(12, -2));
    EXPECT_EQ(p[1], DPoint2(10, -5));

    // Type 1: the column-vector map x' = m00 x + m01 y + m03.
    DMat3 m;
    m.m00 = 2, m.m01 = 1, m.m03 = 5, m.m10 = 0, m.m11 = 3, m.m13 = -1;
    CGeoEquation mat(m);
    // Expected: x' = 2*1 + 1*2 + 5 = 9 and y' = 0*1 + 3*2 - 1 = 5.
    DPoint2 q[1] = {{1, 2}};
    mat.RefForward(q, 1);
    EXPECT_EQ(q[0], DPoint2(9, 5));

    CGeoEquation other;
    // A type with no transform of its own is not a failure: the call succeeds and the point stays
    // put.
    other.m_type = 9;
    DPoint2 r[1] = {{1, 2}};
    EXPECT_TRUE(other.RefForward(r, 1));
    EXPECT_EQ(r[0], DPoint2(1, 2));

    CGeoEquation copy;
    copy = affine;
    EXPECT_EQ(copy.m_type, 2);
    EXPECT_EQ(copy.GetCoeff(2), 10.0);
}

TEST(CGeoEquation, CoefficientIndexOutsideTheSixIsAnInternalError)
{
    QuietInternalErrors();
    const CGeoEquation eq;
    EXPECT_THROW(eq.GetCoeff(6), shr::InternalErrorException);
    EXPECT_THROW(eq.GetCoeff(-1), shr::InternalErrorException);
}

TEST(CProjInterface, ZoneNamesAndLookup)
{
    // Indices 0 to 59 are the northern zones and 60 to 119 the southern ones. The number is index
    // % 60 + 1 and the west edge is 6 * (index % 60) - 180: index 90 gives zone 31 south, starting
    // at 0.
    EXPECT_EQ(CProjInterface::GetUTMZoneName(pgcs::UTMZoneType(0)), CString(u"Zone 01N (180 W to 174 W)"));
    EXPECT_EQ(CProjInterface::GetUTMZoneName(pgcs::UTMZoneType(29)), CString(u"Zone 30N (6 W to 0 W)"));
    EXPECT_EQ(CProjInterface::GetUTMZoneName(pgcs::UTMZoneType(30)), CString(u"Zone 31N (0 E to 6 E)"));
    EXPECT_EQ(CProjInterface::GetUTMZoneName(pgcs::UTMZoneType(59)), CString(u"Zone 60N (174 E to 180 E)"));
    EXPECT_EQ(CProjInterface::GetUTMZoneName(pgcs::UTMZoneType(60)), CString(u"Zone 01S (180 W to 174 W)"));
    EXPECT_EQ(CProjInterface::GetUTMZoneName(pgcs::UTMZoneType(90)), CString(u"Zone 31S (0 E to 6 E)"));
    EXPECT_EQ(CProjInterface::GetUTMZoneName(pgcs::UTMZoneType(119)), CString(u"Zone 60S (174 E to 180 E)"));
    EXPECT_TRUE(CProjInterface::GetUTMZoneName(pgcs::UTMZoneType(120)).IsEmpty());
    EXPECT_TRUE(CProjInterface::GetUTMZoneName(pgcs::UTMZoneType(-1)).IsEmpty());
    // All 120 names are distinct and well formed.
    for (int i = 0; i < 120; ++i) {
        const std::string name = CProjInterface::GetUTMZoneName(pgcs::UTMZoneType(i)).ToUtf8();
        char buf[8];
        std::snprintf(buf, sizeof buf, "%02d%c", i % 60 + 1, i < 60 ? 'N' : 'S');
        EXPECT_EQ(name.substr(0, 8), std::string("Zone ") + buf) << i;
    }

    // Inside [-180, 180) the index is floor((lon + 180) / 6), plus 60 in the south: 3.0 south
    // gives 30 + 60 = 90. A longitude on a zone edge belongs to the zone east of it. Outside that
    // range, and for NaN, the result is 0 without the southern offset, so 180.0 south is 0 and not
    // 60.
    struct {
        double lon;
        bool south;
        int want;
    } cases[] = {{-177.0, false, 0}, {-174.0, false, 1}, {3.0, true, 90},  {0.0, false, 30},  {-0.001, false, 29},
                 {-180.0, false, 0}, {179.99, true, 119}, {180.0, true, 0}, {180.0, false, 0}, {-180.5, true, 0},
                 {std::numeric_limits<double>::quiet_NaN(), true, 0}};
    for (const auto& c : cases) EXPECT_EQ(CProjInterface::GetZoneFromLon(c.lon, c.south), c.want) << c.lon;
}

TEST(Units, DefaultAreaUnits)
{
    struct {
        CALIB_UNITS u;
        AREA_UNITS want;
    } cases[] = {{CALIB_NONE, AREA_NONE},          {CALIB_LATLONG, AREA_NONE},         {CALIB_MILLIMETER, AREA_SQUARE_CENTIMETERS},
                 {CALIB_CENTIMETER, AREA_SQUARE_CENTIMETERS}, {CALIB_METER, AREA_SQUARE_METERS}, {CALIB_KILOMETER, AREA_SQUARE_KILOMETERS},
                 {CALIB_INCH, AREA_SQUARE_INCHES}, {CALIB_LINK, AREA_SQUARE_FEET},     {CALIB_FEET, AREA_SQUARE_FEET},
                 {CALIB_US_FEET, AREA_SQUARE_FEET}, {CALIB_YARD, AREA_SQUARE_YARDS},   {CALIB_CHAIN, AREA_ACRES},
                 {CALIB_RODS, AREA_ACRES},          {CALIB_MILE, AREA_SQUARE_MILES},   {CALIB_NAUTICAL_MILE, AREA_SQUARE_MILES}};
    for (const auto& c : cases) EXPECT_EQ(GetDefaultAreaUnits(c.u), c.want) << c.u;
    // Yard has the value 14 but stands at index 10 of the lookup table, so the table cannot be
    // indexed by unit value.
    EXPECT_EQ(CALIB_YARD, 14);
    EXPECT_EQ(AREA_SQUARE_INCHES, 8);

    QuietInternalErrors();
    EXPECT_THROW(GetDefaultAreaUnits(static_cast<CALIB_UNITS>(15)), shr::InternalErrorException);
}

TEST(CGeoRef, WarpsFromControlPointsAndReportsResiduals)
{
    gcs::WarpDef def;
    // Rows are source x, y, then destination x, y. The first three points fix a plane that puts
    // the fourth at y 2300; its 2301 makes an exact affine fit impossible.
    const double pts[4][4] = {{0, 0, 1000, 2000}, {100, 0, 1200, 2000}, {0, 100, 1000, 2300}, {100, 100, 1200, 2301}};
    def.SetNumControlPoints(4);
    for (int i = 0; i < 4; ++i) {
        def.ReplaceSourcePoint(i, pts[i][0], pts[i][1]);
        def.ReplaceDestinationPoint(i, pts[i][2], pts[i][3]);
    }
    def.SetMethod(gcs::WARP_AFFINE);

    CGeoRef ref;
    EXPECT_TRUE(ref.ActiveGeoRef());
    DPoint2 p[1] = {{50, 50}};
    ref.RefForward(p, 1);  // nothing installed yet
    EXPECT_EQ(p[0], DPoint2(50, 50));

    ref.RefCreateSystem(def);
    ref.RefForward(p, 1);
    // At the centre the least-squares fit gives the mean of the four destinations: x = 1100 and y
    // = (2000 + 2000 + 2300 + 2301) / 4 = 2150.25.
    EXPECT_NEAR(p[0].x, 1100, 1e-9);
    EXPECT_NEAR(p[0].y, 2150.25, 1e-9);
    gcs::WarpDef back;
    ref.RefGetHandleInfo(back);
    EXPECT_EQ(back, def);

    double total = -1, per[4] = {-1, -1, -1, -1};
    ref.RefComputeError(&total, per, 4);
    EXPECT_NEAR(total, 0.25, 1e-9);  // each point misses by a quarter
    for (double e : per) EXPECT_NEAR(e, 0.25, 1e-9);
    double untouched = -1;
    // With a count of 0 the total is not written either, so callers must initialise it.
    ref.RefComputeError(&untouched, per, 0);
    EXPECT_EQ(untouched, -1);

    // A point that cannot be transformed makes the call return false and is marked with HUGE_VAL.
    DPoint2 bad[1] = {{std::numeric_limits<double>::quiet_NaN(), 1}};
    EXPECT_FALSE(ref.RefForward(bad, 1));
    EXPECT_EQ(bad[0].x, HUGE_VAL);

    ref.ResetGeoRef();
    DPoint2 q[1] = {{50, 50}};
    ref.RefForward(q, 1);
    EXPECT_EQ(q[0], DPoint2(50, 50));

    // A definition that cannot be fitted is an error, and nothing is installed.
    QuietInternalErrors();
    // The source points (0, 0), (1, 2) and (2, 4) lie on one line, which leaves an affine fit
    // without a unique solution.
    gcs::WarpDef line(gcs::WARP_AFFINE);
    line.SetNumControlPoints(3);
    for (int i = 0; i < 3; ++i) {
        line.ReplaceSourcePoint(i, i, 2 * i);
        line.ReplaceDestinationPoint(i, i, i);
    }
    // A working system goes in first, so the check below also shows that a failed creation drops
    // the earlier one: (50, 50) stays as it is instead of becoming (1100, 2150.25).
    ref.RefCreateSystem(def);
    EXPECT_THROW(ref.RefCreateSystem(line), shr::InternalErrorException);
    DPoint2 r[1] = {{50, 50}};
    ref.RefForward(r, 1);
    EXPECT_EQ(r[0], DPoint2(50, 50));
}

TEST(CProjection, GeographicUtmRoundTripsAgreeWithPROJ)
{
    // Reference values from PROJ's cs2cs (WGS 84 longitude/latitude to UTM).
    struct {
        int zone;
        bool south;
        double lon, lat, e, n;
    } cases[] = {
        {33, false, 15, 52, 500000.000000, 5761038.212590},      {33, false, 12.5, 47.3, 311007.279764, 5241534.013646},
        {33, false, 17.9, 60.1, 661232.233993, 6666086.421173},  {19, true, -69, -33.4, 500000.000000, 6304367.592165},
        {19, true, -70.5, -20.25, 343327.658193, 7760143.356700}, {31, false, 3, 0.5, 500000.000000, 55265.037143},
    };
    for (const auto& c : cases) {
        gcs::ProjectionDef def(gcs::PROJ_METHOD_UTM);
        def.SetParameter(gcs::PROJ_PARAM_UTM_ZONE, c.zone);
        def.SetParameter(gcs::PROJ_PARAM_SOUTH, c.south ? 1 : 0);
        CProjection proj;
        proj.ProjCreateProjection(def);
        EXPECT_TRUE(proj.ProjSupportClipping());
        DPoint2 p[1] = {{c.lon, c.lat}};
        EXPECT_TRUE(proj.PtsInProjection(p, 1));
        ASSERT_TRUE(proj.ProjForward(p, 1));
        EXPECT_NEAR(p[0].x, c.e, 1e-5);
        EXPECT_NEAR(p[0].y, c.n, 1e-5);
        // The points now hold eastings and northings. Inverting them through a copy shows that
        // copying carries the installed projection along.
        CProjection copy(proj);
        ASSERT_TRUE(copy.ProjInverse(p, 1));
        // 1e-9 degrees is about a tenth of a millimetre on the ground.
        EXPECT_NEAR(p[0].x, c.lon, 1e-9);
        EXPECT_NEAR(p[0].y, c.lat, 1e-9);
    }
}

TEST(CProjection, MethodsWithoutASystemBadPointsAndRefusals)
{
    CProjection proj;
    proj.ProjCreateProjection(gcs::ProjectionDef(gcs::PROJ_METHOD_LOCAL));
    EXPECT_FALSE(proj.ProjSupportClipping());  // flushed: no system installed
    DPoint2 p[2] = {{123, 45}, {-7, 8}};
    EXPECT_TRUE(proj.ProjForward(p, 2));
    EXPECT_EQ(p[0], DPoint2(123, 45));
    EXPECT_TRUE(proj.PtsInProjection(p, 0));
    // Latitude 95 lies beyond the pole. It is refused even with no system installed, and one bad
    // point fails the whole array.
    const DPoint2 offEarth[2] = {{0, 0}, {0, 95}};
    EXPECT_FALSE(proj.PtsInProjection(offEarth, 2));

    gcs::ProjectionDef ortho(gcs::PROJ_METHOD_ORTHOGRAPHIC);
    ortho.SetParameter(gcs::PROJ_PARAM_CENTRAL_MERIDIAN, 10);
    ortho.SetParameter(gcs::PROJ_PARAM_LATITUDE_OF_ORIGIN, 50);
    proj.ProjCreateProjection(ortho);
    // The second point is the antipode of the projection centre and the third is not finite. The
    // call returns false, yet the good first point is still converted, to the origin of the plane.
    DPoint2 q[3] = {{10, 50}, {-170, -50}, {std::numeric_limits<double>::infinity(), 0}};
    EXPECT_FALSE(proj.PtsInProjection(q + 1, 1));  // the far side of the globe
    EXPECT_FALSE(proj.ProjForward(q, 3));
    EXPECT_NEAR(q[0].x, 0, 1e-6);
    EXPECT_EQ(q[1].x, HUGE_VAL);
    EXPECT_EQ(q[2].x, HUGE_VAL);

    shr::GString message;
    gcs::ProjectionDef tm(gcs::PROJ_METHOD_TRANSVERSE_MERCATOR);
    tm.SetParameter(gcs::PROJ_PARAM_SCALE_FACTOR, 0);
    EXPECT_FALSE(proj.ProjCheckParams(tm, message));
    EXPECT_EQ(message, CString(u"Scale Factor must be greater than 0."));
    tm.SetParameter(gcs::PROJ_PARAM_SCALE_FACTOR, 0.9996);
    EXPECT_TRUE(proj.ProjCheckParams(tm, message));

    QuietInternalErrors();
    // The scale factor is valid by now, so the unknown ellipsoid is what makes the creation fail.
    tm.SetEllipsoid("NoSuchEllipsoid");
    EXPECT_THROW(proj.ProjCreateProjection(tm), shr::InternalErrorException);
    EXPECT_FALSE(proj.ProjSupportClipping());  // left flushed
}
