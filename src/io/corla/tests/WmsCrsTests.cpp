// Map-service coordinate-system codes: the messages of every refusal, and
// the systems made for the codes checked against PROJ's own tools.
#include <corlaipc/WmsCrs.h>

#include <crskernel/KnownSystems.h>

#include <gtest/gtest.h>
#include <proj.h>

#include <string>

namespace {

// Initialises the library before each test, not once for the suite, because one of the tests shuts
// it down.
class WmsCrsTest : public ::testing::Test {
protected:
    void SetUp() override { gcs::GCSInitialize(nullptr, true); }
};

// An unchecked cast: the pointer must be set and hold a GCSDef. The reference is good only as long
// as the caller keeps the unique_ptr.
const gcs::GCSDef& AsGcs(const std::unique_ptr<gcs::CSDef>& cs) { return static_cast<const gcs::GCSDef&>(*cs); }

// The projected point of a longitude/latitude in the system made for a code.
shr::Vec2d Project(const shr::GString& code, shr::Vec2d lonLat)
{
    shr::GString error;
    const auto cs = corla::ParseWmsCrs(code, error);
    // ASSERT_TRUE returns without a value and so cannot be used in a function that returns a
    // point. The check is therefore EXPECT_TRUE with an explicit return, and a refused code yields
    // a default point.
    EXPECT_TRUE(cs) << error.ToUtf8();
    if (!cs) return {};
    gcs::Projector projector;
    EXPECT_TRUE(projector.SetSystem(AsGcs(cs).GetProjection())) << projector.GetLastError().ToUtf8();
    // Transforms in place: lonLat goes in as degrees and comes out as projected coordinates.
    projector.TransformForward(&lonLat, 1);
    return lonLat;
}

TEST_F(WmsCrsTest, RefusedCodesGiveTheirMessages)
{
    const char16_t* const malformed = u"Malformed WMS coordinate system specification string.  ";
    // The authority is case-sensitive, so "crs" is refused. A missing field counts as an empty
    // one, which is why "AUTO2:42001,1,-100" complains of '' for lat0. A sign makes a code number
    // non-numeric, although lon0 may be negative, and "nan" is no number either. 0 does pass as a
    // number and fails later, as an unknown code.
    const struct {
        const char16_t* code;
        shr::GString message;
    } cases[] = {
        {u"crs:84", shr::GString(malformed) + u"Expected CRS, EPSG, or AUTO2 for first parameter, found 'crs'"},
        {u"FOO:12", shr::GString(malformed) + u"Expected CRS, EPSG, or AUTO2 for first parameter, found 'FOO'"},
        {u"AUTO:42001,9001,-100,45",
         shr::GString(malformed) + u"Expected CRS, EPSG, or AUTO2 for first parameter, found 'AUTO'"},
        // The code is tested before the authority.
        {u"FOO:x", shr::GString(malformed) + u"Expected numeric token for code number parameter, found 'x'"},
        {u"EPSG:", shr::GString(malformed) + u"Expected numeric token for code number parameter, found ''"},
        {u"", shr::GString(malformed) + u"Expected numeric token for code number parameter, found ''"},
        {u"EPSG:-5", shr::GString(malformed) + u"Expected numeric token for code number parameter, found '-5'"},
        {u"AUTO2:42001,x,0,0", shr::GString(malformed) + u"Expected numeric token for scale factor parameter, found 'x'"},
        {u"AUTO2:42001,1,,0", shr::GString(malformed) + u"Expected numeric token for lon0 parameter, found ''"},
        {u"AUTO2:42001,1,-100", shr::GString(malformed) + u"Expected numeric token for lat0 parameter, found ''"},
        {u"AUTO2:42001,1,nan,0", shr::GString(malformed) + u"Expected numeric token for lon0 parameter, found 'nan'"},
        {u"AUTO2:42006,1,0,0", u"WMS AUTO2 coordinate system code 42006 is not recognized."},
        {u"CRS:1", u"WMS CRS code 1 indicates an unreferenced local/engineering coordinate system.  "
                   u"No global coordinate system."},
        {u"CRS:88", u"WMS CRS code 88 indicates a coordinate system with a vertical datum.  "
                    u"Vertical datums are not supported."},
        {u"CRS:85", u"WMS CRS coordinate system code 85 is not recognized."},
        {u"EPSG:3", u"EPSG coordinate system code 3 is not recognized."},
        {u"EPSG:0", u"EPSG coordinate system code 0 is not recognized."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(shr::GString(c.code).ToUtf8());
        // Starts with other text to show that a refusal replaces the message and does not append
        // to it.
        shr::GString error = u"left over";
        EXPECT_FALSE(corla::ParseWmsCrs(c.code, error));
        EXPECT_EQ(error.ToUtf8(), c.message.ToUtf8());
    }
}

TEST_F(WmsCrsTest, EveryCodeIsRefusedBeforeTheLibraryIsReady)
{
    // Even "junk" must give the initialisation message, so readiness has to be tested before the
    // code is parsed. The next test's SetUp starts the library again.
    gcs::GCSShutdown();
    for (const char16_t* code : {u"CRS:84", u"EPSG:4326", u"AUTO2:42001,1,0,0", u"junk"}) {
        shr::GString error;
        EXPECT_FALSE(corla::ParseWmsCrs(code, error));
        EXPECT_EQ(error, shr::GString(u"GCS was not initialized."));
    }
}

TEST_F(WmsCrsTest, CrsAndEpsgCodesGiveKnownSystems)
{
    // The CRS codes map to EPSG numbers, for example CRS:83 to 4269. The last three systems are
    // expected to have an empty token, so their EPSG number is what identifies them.
    const struct {
        const char16_t* code;
        const char* token;
        unsigned epsg;
    } cases[] = {
        {u"CRS:84", "GEOGCS_DATUM_WGS84", 4326},
        {u"CRS:83", "GEOGCS_DATUM_NAD83", 4269},
        {u"CRS:27", "GEOGCS_DATUM_NAD27_MOL", 4267},
        {u"EPSG:4326", "GEOGCS_DATUM_WGS84", 4326},
        {u"EPSG:4326,9", "GEOGCS_DATUM_WGS84", 4326},  // fields after the code do not count
        {u"EPSG:32633", "", 32633},
        {u"EPSG:32760", "", 32760},
        {u"EPSG:3857", "", 3857},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(shr::GString(c.code).ToUtf8());
        shr::GString error;
        const auto cs = corla::ParseWmsCrs(c.code, error);
        ASSERT_TRUE(cs) << error.ToUtf8();
        // On success the error text must stay empty, so a caller can rely on it as well as on the
        // pointer.
        EXPECT_TRUE(error.IsEmpty());
        EXPECT_EQ(AsGcs(cs).GetToken(), c.token);
        EXPECT_EQ(AsGcs(cs).GetPOSC(), c.epsg);
    }
}

TEST_F(WmsCrsTest, EpsgSystemsTransformAsProjDoes)
{
    // PROJ's database is the oracle: each code's system, from WGS 84
    // degrees, as cs2cs EPSG:4326 EPSG:<code> transforms them.
    PJ_CONTEXT* ctx = proj_context_create();
    // Longitude first, then latitude, in degrees. Most lie far from zone 33, whose central
    // meridian is 15 degrees east, so the comparison also covers points outside the zone's normal
    // use.
    const shr::Vec2d points[] = {{16, 48}, {-100, 45}, {10, 50}, {179.5, -60}, {-3, -84}, {0, 0}};
    for (const char* code : {"EPSG:4326", "EPSG:3857", "EPSG:32633"}) {
        SCOPED_TRACE(code);
        PJ* raw = proj_create_crs_to_crs(ctx, "EPSG:4326", code, nullptr);
        ASSERT_TRUE(raw);
        // EPSG:4326 defines latitude before longitude. Normalising gives a new transformation that
        // takes longitude first, as the points do, and the raw one can be destroyed straight away.
        PJ* oracle = proj_normalize_for_visualization(ctx, raw);
        proj_destroy(raw);
        ASSERT_TRUE(oracle);
        shr::GString error;
        const auto cs = corla::ParseWmsCrs(shr::GString::FromUtf8(code), error);
        ASSERT_TRUE(cs) << error.ToUtf8();
        // Dropping the five characters of "EPSG:" leaves the number, so "EPSG:3857" must report
        // 3857.
        EXPECT_EQ(AsGcs(cs).GetPOSC(), std::stoul(std::string(code).substr(5)));
        gcs::Projector projector;
        const gcs::ProjectionDef* projection = AsGcs(cs).GetProjection();
        // EPSG:4326 is in the list too, so a geographic system is also expected to supply a
        // projection.
        ASSERT_TRUE(projection);
        projector.SetSystem(projection);
        // Each point is a copy because TransformForward overwrites it. PROJ's answer has to be
        // computed first, while p still holds degrees.
        for (shr::Vec2d p : points) {
            const PJ_COORD expected = proj_trans(oracle, PJ_FWD, proj_coord(p.x, p.y, 0, 0));
            projector.TransformForward(&p, 1);
            // The tolerance is in the units of the target system: a millimetre for the two
            // projected systems, a thousandth of a degree for EPSG:4326.
            EXPECT_NEAR(p.x, expected.xy.x, 1e-3);
            EXPECT_NEAR(p.y, expected.xy.y, 1e-3);
        }
        proj_destroy(oracle);
    }
    // The context goes last, after the transformations made in it.
    proj_context_destroy(ctx);
}

TEST_F(WmsCrsTest, AutomaticProjectionsAgreeWithProj)
{
    // Each command reproduces its expected numbers. The cs2cs line takes latitude first, the proj
    // lines longitude first. The zone follows from lon0: (-100 + 180) / 6 is 13.3, so the zone is
    // 14 and the system EPSG:32614. In the 42004 case lat0 serves as the latitude of true scale,
    // lat_ts=30.
    const struct {
        const char16_t* code;
        shr::Vec2d lonLat;
        shr::Vec2d expected;
        const char* command;
    } cases[] = {
        {u"AUTO2:42001,1,-100,45", {-100, 45}, {421184.697083, 4983436.768349},
         "echo 45 -100 | cs2cs EPSG:4326 EPSG:32614"},
        {u"AUTO2:42001,1,180,-10", {179, -10}, {719233.138834, 8893922.870294},
         "echo 179 -10 | proj +proj=utm +zone=60 +south +ellps=WGS84"},
        {u"AUTO2:42003,1,-100,45", {-90, 40}, {849609.758610, -502150.703744},
         "echo -90 40 | proj +proj=ortho +lat_0=45 +lon_0=-100 +ellps=WGS84"},
        {u"AUTO2:42004,1,5,30", {10, 20}, {482027.534817, 2226389.815865},
         "echo 10 20 | proj +proj=eqc +lat_ts=30 +lon_0=5 +ellps=WGS84"},
        {u"AUTO2:42005,1,5,0", {10, 20}, {482218.316354, 2453585.882399},
         "echo 10 20 | proj +proj=moll +lon_0=5 +ellps=WGS84"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // A refused code gives a default point here, so the comparisons below report it as well.
        const shr::Vec2d p = Project(c.code, c.lonLat);
        EXPECT_NEAR(p.x, c.expected.x, 1e-3);
        EXPECT_NEAR(p.y, c.expected.y, 1e-3);
    }
}

TEST_F(WmsCrsTest, UtmZoneCentralMeridianAndFalseNorthing)
{
    // A zone's central meridian is 6 * zone - 183: zone 14 gives -99 and zone 60 gives 177. Code
    // 42002 uses lon0 itself, so 10 stays 10 and is not moved to a zone's meridian. A latitude
    // below 0 adds the false northing of 10000000.
    const struct {
        const char16_t* code;
        double centralMeridian;
        double falseNorthing;
    } cases[] = {
        {u"AUTO2:42001,1,-100,45", -99, 0},
        {u"AUTO2:42001,1,180,-10", 177, 10000000},  // zone 61 is capped at 60
        {u"AUTO2:42002,1,10,0", 10, 0},              // the equator counts as north
        {u"AUTO2:42002,1,10,-0.5", 10, 10000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(shr::GString(c.code).ToUtf8());
        shr::GString error;
        const auto cs = corla::ParseWmsCrs(c.code, error);
        ASSERT_TRUE(cs) << error.ToUtf8();
        const gcs::ProjectionDef* p = AsGcs(cs).GetProjection();
        ASSERT_TRUE(p);
        EXPECT_EQ(p->GetMethod(), gcs::PROJ_METHOD_TRANSVERSE_MERCATOR);
        // Compared without a tolerance: the parameters must be exactly these values, not results
        // with rounding in them.
        EXPECT_EQ(p->GetParameter(gcs::PROJ_PARAM_CENTRAL_MERIDIAN), c.centralMeridian);
        EXPECT_EQ(p->GetParameter(gcs::PROJ_PARAM_FALSE_NORTHING), c.falseNorthing);
        EXPECT_EQ(p->GetParameter(gcs::PROJ_PARAM_FALSE_EASTING), 500000);
        EXPECT_EQ(p->GetParameter(gcs::PROJ_PARAM_SCALE_FACTOR), 0.9996);
    }
}

}  // namespace
