// The calibration object: defaults, points, copies and comparison, the
// checks of its points with their warnings, the georeference and the
// transforms of source to world to map.
#include "CalibTestSupport.h"

#include "calib/CalibrationObject.h"
#include "calib/GcsLibraryGuard.h"
#include "calib/UnitConversions.h"

#include <commonlib/Exception.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

using namespace calibtest;
using namespace plotix_test;

TEST(CalibrationObject, DefaultsPointsAndComparison)
{
    CCalibrationObject calib;
    EXPECT_TRUE(calib.IsDefault());
    EXPECT_EQ(calib.GetNumPoints(), 0);
    EXPECT_FALSE(calib.IsCalibrated());
    EXPECT_EQ(calib.GetPoint(255).m_WorldX, 0.0);
    EXPECT_THROW(calib.GetPoint(256), plotix_err::PlotixWarning);

    // With three points only indices 0 to 2 exist.
    calib.SetNumPoints(3);
    EXPECT_FALSE(calib.IsDefault());
    EXPECT_THROW(calib.GetPoint(3), plotix_err::PlotixWarning);
    calib.ResetPoints();
    EXPECT_TRUE(calib.IsDefault());

    // Comparison leaves the points themselves out.
    CCalibrationObject a = WithPoints(Square()), b = WithPoints(Square());
    CCalibPoint p = b.GetPoint(2);
    p.m_WorldX += 1;
    b.SetPoint(2, p);
    EXPECT_TRUE(a == b);
    b.m_LimitsSource = 1;
    EXPECT_TRUE(a != b);
    EXPECT_EQ(a.GetNumActivePoints(), 4);
}

TEST(CalibrationObject, AssignmentChecksTheSourceAndRebuildsTheGeoreference)
{
    CCalibrationObject target = WithPoints(Square());
    ASSERT_TRUE(target.BuildGeoRef(gcs::WARP_AFFINE, true));
    ASSERT_TRUE(target.IsCalibrated());

    // A source whose points lie on one line is refused: the target stays.
    CCalibrationObject line = WithPoints({CalibPoint(0, 0, 0, 0), CalibPoint(1, 1, 5, 7), CalibPoint(2, 2, 3, 1)});
    EXPECT_ANY_THROW(target = line);
    EXPECT_EQ(target.GetNumPoints(), 4);
    EXPECT_TRUE(target.IsCalibrated());

    // A copy of enough points is calibrated like its source.
    CCalibrationObject copy;
    copy = target;
    ASSERT_TRUE(copy.IsCalibrated());
    DPoint2 pt(5, 5);
    ASSERT_TRUE(copy.ApplyWarp(&pt, 1));
    EXPECT_NEAR(pt.x, 110, 1e-9);
    EXPECT_NEAR(pt.y, -35, 1e-9);

    // Fewer than three points leave no georeference behind (the target
    // used to keep the one it had, mapping through a calibration it no
    // longer holds).
    CCalibrationObject empty;
    target = empty;
    EXPECT_EQ(target.GetNumPoints(), 0);
    EXPECT_FALSE(target.IsCalibrated());
}

TEST(CalibrationValidation, WarningsNameTheProblem)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<CCalibPoint> points;
        int method;
        int yType;
        const char* message;  // part of the warning; null when the points pass
    } cases[] = {
        {"points 1 and 3 share a source",
         {CalibPoint(0, 0, 0, 0), CalibPoint(10, 0, 10, 0), CalibPoint(0, 0, 5, 9), CalibPoint(3, 8, 2, 2)}, 3, 0,
         "Calibration point 1 is equal to calibration point 3."},
        {"collinear sources only",
         {CalibPoint(0, 0, 0, 0), CalibPoint(1, 1, 10, 0), CalibPoint(2, 2, 3, 9)}, 3, 0, "The calibration points are collinear."},
        {"log value 0", {CalibPoint(0, 0, 1, 0), CalibPoint(10, 0, 2, 10), CalibPoint(0, 10, 3, 100)}, 3, 1,
         "Logarithmic axis calibration contains a value less than or equal to zero."},
        {"log value 1e-17", {CalibPoint(0, 0, 1, 1e-17), CalibPoint(10, 0, 2, 10), CalibPoint(0, 10, 3, 100)}, 3, 1,
         "Logarithmic axis calibration contains a value"},
        {"a coordinate that is not a number", {CalibPoint(0, 0, 1, 1), CalibPoint(10, 0, nan, 10), CalibPoint(0, 10, 3, 1)}, 3, 0,
         "Calibration point 2 has a coordinate that is not a finite number."},
        {"points out of use are ignored",
         {CalibPoint(0, 0, 0, 0), CalibPoint(0, 0, 0, 0, false), CalibPoint(10, 0, 10, 0), CalibPoint(5, 0, 7, 0, false), CalibPoint(0, 10, 0, 10)},
         3, 0, nullptr},
        {"one point in use short of what the method needs",
         {CalibPoint(0, 0, 0, 0), CalibPoint(9, 1, 9, 1), CalibPoint(1, 9, 1, 9), CalibPoint(8, 8, 8, 8), CalibPoint(4, 2, 4, 2),
          CalibPoint(2, 5, 2, 5, false)},
         gcs::WARP_POLYNOMIAL2, 0,
         "Calibration warp method 'Polynomial, 2nd order' requires 6 control points and this document only has 5."},
        {"exactly what the method needs",
         {CalibPoint(0, 0, 0, 0), CalibPoint(9, 1, 9, 1), CalibPoint(1, 9, 1, 9), CalibPoint(8, 8, 8, 8), CalibPoint(4, 2, 4, 2),
          CalibPoint(2, 5, 2, 5)},
         gcs::WARP_POLYNOMIAL2, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plotix_test::InstalledPresenter messages{plotix_test::kAllowRepeats};
        const int n = static_cast<int>(c.points.size());
        const bool valid = ValidateCalibPoints(n, c.points.data(), c.method, 0, c.yType);
        EXPECT_EQ(valid, c.message == nullptr);
        if (c.message) {
            ASSERT_EQ(messages.texts.size(), 1u);
            EXPECT_NE(messages.Text(0).find(c.message), std::string::npos) << messages.Text(0);
        } else {
            EXPECT_TRUE(messages.texts.empty());
        }
        // The silent check agrees, leaving the required count aside.
        const bool countOnly = c.message && std::string(c.message).find("requires") != std::string::npos;
        EXPECT_EQ(IsValidCalibPointSet(n, c.points.data(), 0, c.yType), valid || countOnly);
        EXPECT_TRUE(messages.texts.size() <= 1u);
    }
    plotix_test::InstalledPresenter none{plotix_test::kAllowRepeats};
    EXPECT_FALSE(ValidateCalibPoints(0, nullptr, 3, 0, 0));
    EXPECT_TRUE(none.texts.empty());
}

TEST(CalibrationGeoRef, BuiltFromThePointsInUseOnly)
{
    plotix_test::InstalledPresenter messages{plotix_test::kAllowRepeats};
    // Three points of which one is out of use: no georeference.
    CCalibrationObject three = WithPoints({CalibPoint(0, 0, 0, 0), CalibPoint(10, 0, 10, 0), CalibPoint(0, 10, 0, 10, false)},
                                          gcs::WARP_OFFSET);
    EXPECT_FALSE(three.BuildGeoRef(gcs::WARP_OFFSET, false));
    EXPECT_FALSE(three.IsCalibrated());

    // A method the warp library does not know is refused with its reason,
    // not installed as an empty georeference.
    CCalibrationObject unknown = WithPoints(Square(), 42);
    EXPECT_FALSE(unknown.BuildGeoRef(42, false));
    EXPECT_FALSE(unknown.IsCalibrated());
    EXPECT_TRUE(messages.Saw("Unknown warp method 42."));
    messages.Clear();
    EXPECT_FALSE(unknown.BuildGeoRef(42, true));
    EXPECT_TRUE(messages.texts.empty());
    EXPECT_FALSE(unknown.GetGeoRefError().IsEmpty());

    // Warp method 0 is no georeference, and SourceToWorld without the map
    // step answers false although the point was warped.
    CCalibrationObject calib = WithPoints(Square());
    calib.m_WarpMethod = 0;
    EXPECT_FALSE(calib.BuildGeoRef(gcs::WARP_AFFINE, false));
    calib.m_WarpMethod = gcs::WARP_AFFINE;
    ASSERT_TRUE(calib.BuildGeoRef(gcs::WARP_AFFINE, false));
    DPoint2 pt(10, 10);
    EXPECT_FALSE(calib.SourceToWorld(&pt, 1, false, false));
    EXPECT_NEAR(pt.x, 120, 1e-9);
    double rms = -1, errors[4];
    calib.ComputeError(&rms, errors, 4);
    EXPECT_NEAR(rms, 0, 1e-9);
}

TEST(CalibrationGeoRef, LogarithmicAxes)
{
    plotix_test::InstalledPresenter messages{plotix_test::kAllowRepeats};
    // On a logarithmic Y axis a map Y of 1000 is world Y 3.
    CCalibrationObject calib = WithPoints({CalibPoint(0, 0, 0, 1), CalibPoint(10, 0, 10, 1), CalibPoint(0, 30, 0, 1000)});
    calib.m_YAxisType = AXIS_LOGARITHMIC;
    ASSERT_TRUE(calib.BuildGeoRef(gcs::WARP_AFFINE, true));
    EXPECT_EQ(calib.GetPoint(2).m_CalcY, 3.0);
    DPoint2 pt(5, 20);
    ASSERT_TRUE(calib.SourceToWorld(&pt, 1, false, true));
    EXPECT_NEAR(pt.y, 100.0, 1e-9);

    // LogAxis: one warning MSG_LOG_AXIS_NORMALIZED for each value of 0 or less.
    DPoint2 values[3] = {{0, 100}, {0, 0}, {0, -5}};
    EXPECT_EQ(calib.LogAxis(values, 3, false), 3);
    EXPECT_EQ(values[0].y, 2.0);
    EXPECT_EQ(values[1].y, -9.0);
    EXPECT_EQ(values[2].y, -9.0);
    EXPECT_EQ(messages.texts.size(), 2u);
    EXPECT_TRUE(messages.Saw("Log axis requires positive non-zero values."));
}

TEST(CalibrationMeasures, SuggestedLimitsFollowTheSourceOrder)
{
    CCalibrationObject calib = WithPoints({CalibPoint(0, 0, 0, 0), CalibPoint(100, 0, 100, 0), CalibPoint(0, 100, 0, 50)});
    DRect r;
    ASSERT_TRUE(calib.GetSuggestedLimits(r));
    EXPECT_EQ(r, DRect(-10, 55, 110, -5));
    calib = WithPoints({CalibPoint(100, 0, 0, 0), CalibPoint(0, 0, 100, 0), CalibPoint(100, 100, 0, 50)});
    ASSERT_TRUE(calib.GetSuggestedLimits(r));
    EXPECT_EQ(r.left, 110);
    EXPECT_EQ(r.right, -10);

    // Lengths in another unit: a calibration in feet measured in metres.
    CCalibrationObject feet = WithPoints(Square());
    feet.SetCalibUnits(CALIB_FEET);
    const DPoint2 line[2] = {{0, 0}, {3.28084, 0}};
    EXPECT_NEAR(feet.GetPolylineLength(CALIB_METER, line, 2), 1.0, 1e-12);
}

TEST(UnitTable, FactorsAbbreviationsAndScales)
{
    EXPECT_EQ(GetCalibUnitAbbreviation(CALIB_US_FEET), CString(u"US ft"));
    EXPECT_EQ(GetCalibUnitAbbreviation(CALIB_NONE), CString());
    EXPECT_EQ(GetCalibUnitAbbreviation(15), CString());
    EXPECT_EQ(GetCalibUnitsPerMeter(CALIB_INCH), 39.3696);
    EXPECT_EQ(GetCalibUnitsPerMeter(-1), 1.0);
    const struct {
        double scale;
        int code;
    } scales[] = {{1.0, CALIB_METER}, {3.28084, CALIB_FEET}, {3.2808333333333333, CALIB_US_FEET},
                  {2.5, CALIB_METER},  {100.0000005, CALIB_CENTIMETER}, {0.001, CALIB_KILOMETER}};
    for (const auto& s : scales) EXPECT_EQ(GetUnitCodeFromScale(s.scale), s.code) << s.scale;
    EXPECT_EQ(GetCalibUnitsPerMeterForVersion(266, CALIB_FEET), 1.0);
    EXPECT_EQ(GetCalibUnitsPerMeterForVersion(267, CALIB_FEET), 3.2808333333333333);
    EXPECT_EQ(GetCalibUnitsPerMeterForVersion(267, CALIB_US_FEET), 3.2808333333333333);
    EXPECT_EQ(GetCalibUnitsPerMeterForVersion(284, CALIB_YARD), 1.0936);
}

TEST(UnitTable, LengthsFromMetresOneByOneAndAsPoints)
{
    // centimetres, kilometres and millimetres exactly; the other units by
    // their factor; metres, pixels and degrees as they are
    const struct {
        int code;
        double metres, want;
    } cases[] = {{CALIB_CENTIMETER, 0.07, 0.07 * 100},  {CALIB_KILOMETER, 1234.5, 1234.5 / 1000},
                 {CALIB_MILLIMETER, 0.3, 0.3 * 1000},   {CALIB_INCH, 2.0, 2.0 * 39.3696},
                 {CALIB_US_FEET, 10.0, 10.0 * GetCalibUnitsPerMeter(CALIB_US_FEET)},
                 {CALIB_METER, 5.5, 5.5},               {0, 5.5, 5.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(ConvertFromMeters(c.code, c.metres), c.want);
        DPoint2 pts[2] = {{c.metres, -c.metres}, {0, c.metres}};
        ConvertPointsFromMeters(c.code, pts, 2);
        EXPECT_EQ(pts[0].x, c.want);
        EXPECT_EQ(pts[0].y, -c.want);
        EXPECT_EQ(pts[1].y, c.want);
    }
    DPoint2 pt{1, 1};
    EXPECT_ANY_THROW(ConvertFromMeters(15, 1.0));
    EXPECT_ANY_THROW(ConvertPointsFromMeters(15, &pt, 1));
    EXPECT_NO_THROW(ConvertPointsFromMeters(15, &pt, 0));  // no points, nothing to convert
}

namespace {
int g_inits = 0, g_shutdowns = 0;
void CountInit(const char16_t*, bool) { ++g_inits; }
void CountShutdown() { ++g_shutdowns; }
}  // namespace

TEST(GcsLibraryGuard, InitialisesOnceAndShutsDownOnce)
{
    if (GcsLibraryGuard::IsInitialized()) GcsLibraryGuard().Shutdown();
    GcsLibraryGuard::SetLibraryCalls(&CountInit, &CountShutdown);
    g_inits = g_shutdowns = 0;
    {
        GcsLibraryGuard first;
        EXPECT_EQ(g_inits, 1);
        {
            GcsLibraryGuard second;  // the library is up: no second start
            EXPECT_EQ(g_inits, 1);
            second.Shutdown();  // the exit step
        }
        EXPECT_EQ(g_shutdowns, 1);
    }
    // The first guard's destructor found the library down.
    EXPECT_EQ(g_shutdowns, 1);
    {
        GcsLibraryGuard guard;  // no exit step: the destructor shuts down
    }
    EXPECT_EQ(g_shutdowns, 2);
    // A shutdown without a start still reaches the library.
    GcsLibraryGuard::SetLibraryCalls(&CountInit, &CountShutdown);
    {
        GcsLibraryGuard guard;
        guard.Shutdown();
        guard.Shutdown();
    }
    EXPECT_EQ(g_shutdowns, 4);
    GcsLibraryGuard::SetLibraryCalls(nullptr, nullptr);
}

namespace {

// Longitude and latitude through cs2cs, as "lon lat" with nine decimals.
bool Cs2cs(const std::string& from, const std::string& to, double lon, double lat, double& outLon, double& outLat)
{
    char command[512];
    std::snprintf(command, sizeof command, "echo '%.9f %.9f' | cs2cs -f %%.9f %s +to %s", lon, lat, from.c_str(), to.c_str());
    FILE* pipe = popen(command, "r");
    if (!pipe) return false;
    const int read = std::fscanf(pipe, "%lf %lf", &outLon, &outLat);
    return pclose(pipe) == 0 && read == 2;
}

}  // namespace

TEST(Datum, ConvertsLikeCs2csAndFlagsWhatItCannotPlace)
{
    GetGcsLibraryGuard();
    const gcs::DatumDef ed50(u"Own ED50", "intl", {-87, -98, -121, 0, 0, 0, 0});
    const gcs::DatumDef tokyoLike(u"Own Bessel", "bessel", {-146.414, 507.337, 680.507, 0, 0, 0, 0});
    const gcs::DatumDef wgs84(u"WGS 84", "WGS84", {0, 0, 0, 0, 0, 0, 0});
    struct Case {
        const gcs::DatumDef* from;
        const gcs::DatumDef* to;
        const char* projFrom;
        const char* projTo;
        DPoint2 point;
    } cases[] = {
        {&ed50, &wgs84, "+proj=longlat +ellps=intl +towgs84=-87,-98,-121", "+proj=longlat +datum=WGS84", {2.35, 48.85}},
        {&wgs84, &ed50, "+proj=longlat +datum=WGS84", "+proj=longlat +ellps=intl +towgs84=-87,-98,-121", {-3.7, 40.4}},
        {&tokyoLike, &ed50, "+proj=longlat +ellps=bessel +towgs84=-146.414,507.337,680.507",
         "+proj=longlat +ellps=intl +towgs84=-87,-98,-121", {139.7, 35.7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.projFrom);
        double lon = 0, lat = 0;
        ASSERT_TRUE(Cs2cs(c.projFrom, c.projTo, c.point.x, c.point.y, lon, lat));
        CDatum datum;
        EXPECT_FALSE(datum.GetFlag());
        ASSERT_TRUE(datum.SetDatums(*c.from, *c.to));
        DPoint2 p = c.point;
        ASSERT_TRUE(datum.Convert(&p, 1));
        EXPECT_NEAR(p.x, lon, 1e-8);
        EXPECT_NEAR(p.y, lat, 1e-8);
    }

    // The flag is set by SetDatums and stays; a datum without an ellipsoid
    // converts nothing and reports the points as unplottable.
    CDatum broken;
    ASSERT_TRUE(broken.SetDatums(gcs::DatumDef(), wgs84));
    EXPECT_TRUE(broken.GetFlag());
    DPoint2 p(1, 2);
    EXPECT_TRUE(broken.Convert(&p, 1));
    EXPECT_TRUE(broken.GetFlag());
}
