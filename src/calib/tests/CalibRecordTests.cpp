// The project records of a calibration and of its coordinate-system part,
// written by hand for each version gate: 258 (calibration-space pair of a
// point), 262 (description), 277 (stored system; older files convert their
// projection fields and warp numbers), 279 (US survey feet).
#include "CalibTestSupport.h"
#include <plotix_test/Calibration.h>

#include "calib/CalibRecordError.h"
#include "calib/CalibrationObject.h"
#include "calib/ProjectionCalibObj.h"

#include <crskernel/CSStorage.h>
#include <crskernel/Ellipsoid.h>

#include <mfc/CFile.h>

#include <gtest/gtest.h>

#include <plotix_test/ByteWriter.h>

#include <cstring>
#include <functional>
#include <optional>

using namespace calibtest;
using namespace plotix_test;

namespace {

// The fields of a coordinate-system record that the cases change.
struct ProjFields {
    int calibUnits = CALIB_METER;
    int docUnits = CALIB_METER;
    int projType = 1;
    double p5 = -100.0;
    std::u16string description;
    std::optional<gcs::GCSDef> system;  // field 18
};

// Lays the fields out in the order the reader takes them, so a changed order or width here shifts
// what is read after it. Version gates add fields at the end, in rising order of version.
Bytes ProjRecord(int version, const ProjFields& f)
{
    W w;
    // The ellipsoid goes into the record as the index the library's list gives it, so it is looked
    // up by name instead of being fixed here.
    const int clark = gcs::GCSKnownEllipsoidsList::Instance().FindByName(u"Clark 1866");
    w << f.calibUnits << f.docUnits << 0 << clark << 6378206.4 << 0.0033900753040885176 << f.projType;
    // The twelve doubles stay the same for each case except the fifth, p5, which the conversion
    // cases use as the central meridian.
    const double p[12] = {1.0, 0, 0, 40.0, f.p5, 20.0, 60.0, 40.0, -105.0, -110.0, -90.0, 1.0};
    for (double v : p) w << v;
    w << 0 << 0 << 0 << 1.0 << 0 << 0 << 0 << 2 << 1;  // hemisphere .. datum flag
    for (int i = 0; i < 8; ++i) w << 0.0;
    w << (f.system ? 1 : 0) << -180.0 << 90.0 << 180.0 << -90.0;
    if (version >= 262) w.Wide(f.description);
    // From 277 on a system is written even when the case has none: the flag above is then 0 and an
    // encoded default GCSDef fills the place.
    if (version >= 277) w.Add(gcs::EncodeCSDef(f.system ? *f.system : gcs::GCSDef()));
    return w.b;
}

// Builds one point as stored at the given version. The flag for use is 16 bits wide, not an int.
Bytes PointRecord(int version, const CCalibPoint& p)
{
    W w;
    w.Wide(u"P") << p.m_SrcX << p.m_SrcY << p.m_WorldX << p.m_WorldY << 0.0 << 0.0 << std::int16_t(p.m_InUse ? 1 : 0);
    if (version >= 258) w << p.m_CalcX << p.m_CalcY;
    return w.b;
}

// A calibration body: no markers, the settings, the points, no image equation.
Bytes CalibRecord(int version, int warp, const std::vector<CCalibPoint>& pts, const ProjFields& proj = {})
{
    W w;
    // The 16-bit zero stands for no markers. The count test below relies on its two bytes to find
    // the point count, the first int after it.
    w.Add(ProjRecord(version, proj)) << std::uint16_t{0};
    w << static_cast<int>(pts.size()) << warp << 0 << 0 << CALIB_METER << 0 << 0 << 0 << 0 << 1.0 << 1.0 << 1.0 << 1.0;
    for (const CCalibPoint& p : pts) w.Add(PointRecord(version, p));
    w << 0;
    // Indices 0, 5, 10 and 15 get 1.0, which makes the sixteen values a 4 x 4 identity matrix.
    for (int i = 0; i < 16; ++i) w << (i % 5 == 0 ? 1.0 : 0.0);
    w << 0;
    for (int i = 0; i < 6; ++i) w << 0.0;
    w << 0;
    return w.b;
}

// Reads a record at a version; answers how many bytes were left over.
std::size_t Read(int version, const Bytes& bytes, const std::function<void(CArchive&)>& read)
{
    // Must exist before the read starts, because the version gates ask the installed services. Its
    // destructor takes the services away again, also when the read throws.
    FileVersion v(version);
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    read(ar);
    return static_cast<std::size_t>(ar.GetRemaining());
}

// Expecting no bytes left over catches a gate that skips a field, even where the values read look
// right.
CProjectionCalibObj ReadProj(int version, const ProjFields& f)
{
    CProjectionCalibObj part;
    EXPECT_EQ(Read(version, ProjRecord(version, f), [&](CArchive& ar) { part.Serialize(ar); }), 0u);
    return part;
}

}  // namespace

TEST(CalibrationRecord, PointsBeforeAndAfterVersion258)
{
    CCalibPoint p = CalibPoint(1, 2, 3, 4);
    p.m_CalcX = 30;
    p.m_CalcY = 40;
    // The two calculated coordinates are doubles of 8 bytes, hence 16 more from version 258.
    EXPECT_EQ(PointRecord(257, p).size() + 16, PointRecord(258, p).size());
    for (int version : {257, 258}) {
        CCalibPoint back;
        EXPECT_EQ(Read(version, PointRecord(version, p), [&](CArchive& ar) { back.Serialize(ar); }), 0u);
        EXPECT_EQ(back.m_Id, CString(u"P"));
        EXPECT_EQ(back.m_WorldY, 4);
        EXPECT_TRUE(back.m_InUse);
        // The 257 record lacks the value 30 set above, so the field keeps the 0 of a new point.
        EXPECT_EQ(back.m_CalcX, version >= 258 ? 30 : 0);
    }
}

TEST(CalibrationRecord, DescriptionFromVersion262)
{
    ProjFields f;
    f.description = u"Survey 1998";
    // The 261 record leaves the text out although f has one. A reader that expected it there would
    // run past the end of the record.
    EXPECT_TRUE(ReadProj(261, f).m_Description.IsEmpty());
    EXPECT_EQ(ReadProj(262, f).m_Description, CString(u"Survey 1998"));
}

TEST(CalibrationRecord, OlderFilesConvertTheirProjectionFieldsAndWarpNumbers)
{
    // A method of -1 means that no projection and no name may result. Zone 13 follows from the
    // meridian: 13 * 6 - 183 = -105. At -105.7 the zone is still 13, but the standard name no
    // longer applies.
    struct Case {
        const char* what;
        int version;
        int projType;
        double p5;
        int method;         // expected projection method
        int zone;           // expected UTM zone parameter
        const char16_t* name;  // expected display name, null for no name
    } cases[] = {
        {"UTM on a known meridian", 276, 4, -105.0, gcs::PROJ_METHOD_UTM, 13, u"NAD27 / UTM Zone 13N"},
        {"UTM off the meridian", 276, 4, -105.7, gcs::PROJ_METHOD_UTM, 13, u"User Defined Projection"},
        {"an older type that is not known", 276, 7, -100, -1, 0, nullptr},
        {"a stored system is not converted", 277, 4, -105.0, gcs::PROJ_METHOD_UTM, 33, u"UTM|WGS 84 / UTM zone 33N"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProjFields f;
        f.projType = c.projType;
        f.p5 = c.p5;
        // The older fields still describe zone 13 here, so reading back zone 33 shows that the
        // stored system wins over them.
        if (c.version >= 277) f.system = Utm33();
        const CProjectionCalibObj part = ReadProj(c.version, f);
        const gcs::ProjectionDef* p = part.GetGCSDef().GetProjection();
        if (c.method < 0) {
            EXPECT_EQ(p, nullptr);
            EXPECT_TRUE(part.GetGCSDef().GetName().IsEmpty());
            continue;
        }
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetMethod(), c.method);
        EXPECT_EQ(p->GetParameter(gcs::PROJ_PARAM_UTM_ZONE), c.zone);
        const CString name = part.GetGCSDef().GetName();
        // Compares what follows the last bar, so "UTM|WGS 84 / UTM zone 33N" counts as "WGS 84 /
        // UTM zone 33N". Without a bar ReverseFind gives -1, and Mid(0) keeps the whole name.
        EXPECT_EQ(name.Mid(name.ReverseFind(u'|') + 1), CString(c.name).Mid(CString(c.name).ReverseFind(u'|') + 1));
        if (c.projType == 4) {
            // This member is one less than the converted zone 13, and it stays 12 in the 277 row
            // too, whose stored system says 33.
            EXPECT_EQ(part.m_UTMZone, 12);
        }
    }

    // Warp number 1 is the affine warp before version 277, offset from then on.
    const std::vector<CCalibPoint> pts = {CalibPoint(0, 0, 0, 0), CalibPoint(10, 0, 20, 0), CalibPoint(0, 10, 0, 30)};
    // Same points and same warp number in both rounds, so the version alone decides the method.
    // The three points are not in line and give a georeference either way.
    for (int version : {276, 277}) {
        CCalibrationObject calib;
        EXPECT_EQ(Read(version, CalibRecord(version, 1, pts), [&](CArchive& ar) { calib.Serialize(ar); }), 0u);
        EXPECT_EQ(calib.m_WarpMethod, version == 276 ? gcs::WARP_AFFINE : gcs::WARP_OFFSET);
        EXPECT_TRUE(calib.IsCalibrated());
        EXPECT_EQ(calib.GetNumPoints(), 3);
    }
}

TEST(CalibrationRecord, UnitCodesAndTheUsFootBefore279)
{
    // A system scaled to US survey feet: files before 279 take code 13.
    gcs::GCSDef usFeet = Utm33();
    // A copy of the projection is changed and then set back into the system.
    gcs::ProjectionDef p = *usFeet.GetProjection();
    p.SetParameter(gcs::PROJ_PARAM_UNITS_PER_METER, 3.2808333333333333);
    usFeet.SetProjection(&p);
    ProjFields f;
    f.calibUnits = CALIB_FEET;
    f.docUnits = CALIB_METER;
    f.system = usFeet;
    // At 278 the scale of the system overrides both written codes, feet and metres alike. At 279
    // the same fields come back as written.
    const CProjectionCalibObj old = ReadProj(278, f);
    EXPECT_EQ(old.GetCalibUnits(), CALIB_US_FEET);
    EXPECT_EQ(old.GetDocUnits(), CALIB_US_FEET);
    const CProjectionCalibObj current = ReadProj(279, f);
    EXPECT_EQ(current.GetCalibUnits(), CALIB_FEET);
    EXPECT_EQ(current.GetDocUnits(), CALIB_METER);

    // Codes outside the table read as metres.
    for (int code : {15, -1}) {
        // The system in f is still scaled to US feet, so metres here come from the fallback for
        // the code, not from the system.
        f.calibUnits = code;
        f.docUnits = code;
        EXPECT_EQ(ReadProj(284, f).GetCalibUnits(), CALIB_METER) << code;
        EXPECT_EQ(ReadProj(284, f).GetDocUnits(), CALIB_METER) << code;
    }
}

TEST(CalibrationRecord, CurrentRecordsRoundTrip)
{
    // The Y axis becomes logarithmic below, so the world Y values must be above zero. The three
    // points in use are just enough for the affine warp; the fourth checks that the flag for use
    // survives.
    CCalibrationObject calib = WithPoints({CalibPoint(0, 0, 1, 10), CalibPoint(100, 0, 50, 10), CalibPoint(0, 80, 1, 1e4),
                                           CalibPoint(60, 50, 9, 500, false)});
    calib.m_YAxisType = AXIS_LOGARITHMIC;
    calib.m_LimitsSource = 1;
    calib.SetLimits(DRect(0, 1e4, 50, 1));
    calib.GetProjCalib().m_Description = u"Log plot";
    // Comes after the axis type is set, because building takes the logarithm of the world Y
    // values. The true keeps warnings quiet.
    ASSERT_TRUE(calib.BuildGeoRef(gcs::WARP_AFFINE, true));
    CMemFile out;
    {
        CArchive ar(&out, CArchive::store);
        calib.Serialize(ar);
        // Closing flushes the archive's buffer into the file, so it has to happen before Detach
        // takes the bytes.
        ar.Close();
    }
    const Bytes bytes = out.Detach();
    CCalibrationObject back;
    EXPECT_EQ(Read(284, bytes, [&](CArchive& ar) { back.Serialize(ar); }), 0u);
    // Equality leaves the points out, so the checks below look at a point and at the mapping
    // themselves.
    EXPECT_TRUE(back == calib);
    EXPECT_TRUE(back.IsCalibrated());
    EXPECT_EQ(back.GetProjCalib().m_Description, CString(u"Log plot"));
    EXPECT_FALSE(back.GetPoint(3).m_InUse);
    // By the points, X is 1 + 49 * 0.5 = 25.5. Y runs from log 1 to log 4 over 80 rows, so row 40
    // gives 2.5, about 316.2 on the map.
    DPoint2 a(50, 40), b = a;
    calib.SourceToWorld(&a, 1, false, true);
    back.SourceToWorld(&b, 1, false, true);
    EXPECT_EQ(a, b);
}

TEST(CalibrationRecord, InvalidPointsLoadWithoutAGeoreference)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        int warp;
        std::vector<CCalibPoint> points;
        const char* warning;
    } cases[] = {
        {"collinear", 3, {CalibPoint(0, 0, 0, 0), CalibPoint(1, 1, 5, 7), CalibPoint(2, 2, 3, 1)}, "collinear"},
        {"not a number", 3, {CalibPoint(0, 0, 0, 0), CalibPoint(10, 0, nan, 0), CalibPoint(0, 10, 0, 10)}, "not a finite number"},
        {"a warp the points cannot fit", 99, {CalibPoint(0, 0, 0, 0), CalibPoint(10, 0, 10, 0), CalibPoint(0, 10, 0, 10)},
         "Unknown warp method 99."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        plotix_test::InstalledPresenter messages{plotix_test::kAllowRepeats};
        CCalibrationObject calib;
        // Bad points do not stop the load: the record is read to its end, and the fault shows up
        // as one warning and a warp method reset to 0, which stands for no georeference.
        EXPECT_EQ(Read(284, CalibRecord(284, c.warp, c.points), [&](CArchive& ar) { calib.Serialize(ar); }), 0u);
        EXPECT_EQ(calib.m_WarpMethod, 0);
        EXPECT_FALSE(calib.IsCalibrated());
        ASSERT_EQ(messages.texts.size(), 1u);
        EXPECT_NE(messages.Text(0).find(c.warning), std::string::npos) << messages.Text(0);
    }
    // Counts outside 0..256 end the load before any point is read.
    for (int count : {257, -1}) {
        Bytes bytes = CalibRecord(284, 3, {});
        // Offset of the point count: the coordinate-system part, then the two bytes for the
        // markers. The count is overwritten in a record that holds no points.
        const std::size_t at = ProjRecord(284, {}).size() + 2;
        std::memcpy(bytes.data() + at, &count, 4);
        CCalibrationObject calib;
        try {
            Read(284, bytes, [&](CArchive& ar) { calib.Serialize(ar); });
            // Reached when the load did not throw, which fails the test for this count.
            ADD_FAILURE() << count;
        } catch (const CCalibRecordError& e) {
            EXPECT_NE(e.GetMessage().Find(count < 0 ? u"holds -1 calibration points" : u"holds 257"), -1)
                << e.GetMessage().ToUtf8();
        }
    }
}
