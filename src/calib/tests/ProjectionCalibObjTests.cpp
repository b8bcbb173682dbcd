// The coordinate-system part of a calibration: copies, comparison and the
// name of its system.
#include <plotix_test/Calibration.h>
#include "calib/CalibrationObject.h"
#include "calib/ProjectionCalibObj.h"

#include <plotix_geom/Units.h>

#include <commonlib/Exception.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace plotix_test;

TEST(ProjectionCalibObj, ProjectionPartCopiesComparesAndNamesItsSystem)
{
    CProjectionCalibObj a = PartOf(Utm33());
    EXPECT_EQ(a.GetKind(), 1);
    EXPECT_EQ(a.GetProjectionMethod(), gcs::PROJ_METHOD_UTM);
    EXPECT_EQ(a.m_HasProjection, 1);
    EXPECT_EQ(a.GetDisplayName(), CString(u"WGS 84 / UTM zone 33N"));
    CProjectionCalibObj b;
    EXPECT_EQ(b.GetKind(), 0);
    EXPECT_EQ(b.GetProjectionMethod(), gcs::PROJ_METHOD_LATLONG);
    EXPECT_TRUE(a != b);
    b = a;
    EXPECT_TRUE(a == b);
    b.SetDocUnits(CALIB_FEET);
    EXPECT_TRUE(a != b);

    // A system without a datum gets WGS 84; one without a name is named.
    gcs::GCSDef bare;
    const gcs::ProjectionDef latLon(gcs::PROJ_METHOD_LATLONG);
    bare.SetProjection(&latLon);
    CProjectionCalibObj c = PartOf(bare);
    EXPECT_TRUE(c.GetGCSDef().GetDatum().CompareParameters(Wgs84()));
    EXPECT_EQ(c.GetDisplayName(), CString(u"User Defined Projection"));
    EXPECT_EQ(c.GetCalibUnits(), CALIB_LATLONG);

    // A missing name and a system that is neither projected nor geographic.
    CProjectionCalibObj unnamed;
    EXPECT_THROW(unnamed.GetDisplayName(), shr::Exception);
    gcs::GCSDef none;
    const gcs::ProjectionDef method0(gcs::PROJ_METHOD_NONE);
    none.SetProjection(&method0);
    const gcs::ProjectionDef local(gcs::PROJ_METHOD_LOCAL);
    gcs::GCSDef localDef;
    localDef.SetProjection(&local);
    localDef.SetName(u"Local");
    CProjectionCalibObj d;
    d.SetGCSDef(localDef);  // a local system has no earth projection: units stay
    EXPECT_EQ(d.GetCalibUnits(), CALIB_NONE);
    EXPECT_EQ(d.m_HasProjection, 0);
}

namespace {

// A transverse Mercator in US survey feet on NAD83: false easting 500000 m.
gcs::GCSDef FeetSystem()
{
    const auto& datums = gcs::GCSKnownDatumsList::Instance();
    gcs::GCSDef def;
    def.SetDatum(*datums.Get(datums.FindByToken("DATUM_NAD83")));
    gcs::ProjectionDef tm(gcs::PROJ_METHOD_TRANSVERSE_MERCATOR);
    tm.SetEllipsoid("GRS80");
    tm.SetParameter(gcs::PROJ_PARAM_UNITS_PER_METER, 3.2808333333333333);
    tm.SetParameter(gcs::PROJ_PARAM_CENTRAL_MERIDIAN, -87.5);
    tm.SetParameter(gcs::PROJ_PARAM_SCALE_FACTOR, 0.9996);
    tm.SetParameter(gcs::PROJ_PARAM_FALSE_EASTING, 500000 * 3.2808333333333333);
    def.SetProjection(&tm);
    return def;
}

}  // namespace

TEST(ProjectionCalibObj, ConversionsAgreeWithCs2cs)
{
    struct Case {
        const char* what;
        gcs::GCSDef def;
        int units;
        DPoint2 lonLat[2];
        DPoint2 projected[2];
    } cases[] = {
        // printf "15 52\n12.5 47.3\n" | cs2cs -f %.6f +proj=longlat +datum=WGS84 +to +proj=utm +zone=33 +datum=WGS84
        {"UTM 33N on WGS 84", Utm33(), CALIB_METER, {{15, 52}, {12.5, 47.3}},
         {{500000.0, 5761038.212590}, {311007.279764, 5241534.013646}}},
        // printf -- "-88 41.5\n-87.1 30.2\n" | cs2cs -f %.6f +proj=longlat +ellps=GRS80 +towgs84=0,0,0 +to
        //     +proj=tmerc +lon_0=-87.5 +k_0=0.9996 +x_0=500000 +ellps=GRS80 +towgs84=0,0,0 +units=us-ft
        {"transverse Mercator in US feet", FeetSystem(), CALIB_US_FEET, {{-88, 41.5}, {-87.1, 30.2}},
         {{1503502.731941, 15073411.056723}, {1766734.118835, 10961313.099537}}},
        {"geographic", MakeGeographicDef(Wgs84()), CALIB_LATLONG, {{-88, 41.5}, {170.25, -33.5}},
         {{-88, 41.5}, {170.25, -33.5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CProjectionCalibObj part = PartOf(c.def);
        EXPECT_EQ(part.GetCalibUnits(), c.units);
        DPoint2 pts[2] = {c.lonLat[0], c.lonLat[1]};
        ASSERT_TRUE(part.GeographicToProjected(pts, 2));
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(pts[i].x, c.projected[i].x, 1e-5);
            EXPECT_NEAR(pts[i].y, c.projected[i].y, 1e-5);
        }
        ASSERT_TRUE(part.ProjectedToGeographic(pts, 2));
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(pts[i].x, c.lonLat[i].x, 1e-9);
            EXPECT_NEAR(pts[i].y, c.lonLat[i].y, 1e-9);
        }
    }

    // Failing conversions leave the caller's points as they were.
    const CProjectionCalibObj utm = PartOf(Utm33());
    DPoint2 far[2] = {{500000, 5761038}, {1e300, -1e300}};
    const DPoint2 kept[2] = {far[0], far[1]};
    EXPECT_FALSE(utm.ProjectedToGeographic(far, 2));
    EXPECT_EQ(far[0], kept[0]);
    EXPECT_EQ(far[1], kept[1]);
    DPoint2 beyond[1] = {{15, 120}};
    EXPECT_FALSE(utm.GeographicToProjected(beyond, 1));
    EXPECT_EQ(beyond[0], DPoint2(15, 120));
}

TEST(ProjectionCalibObj, CalibrationSpaceAndDocumentUnits)
{
    // Calibration space: US feet and metres stay, feet become metres,
    // degrees are projected.
    CProjectionCalibObj part = PartOf(Utm33());
    const struct {
        int units;
        DPoint2 in, out;
    } spaces[] = {{CALIB_US_FEET, {3.28084, 1}, {3.28084, 1}},
                  {CALIB_FEET, {3.28084, 0}, {1, 0}},
                  {CALIB_KILOMETER, {1, 2}, {1000, 2000}},
                  {CALIB_LATLONG, {15, 52}, {500000.0, 5761038.212590}}};
    for (const auto& s : spaces) {
        part.SetCalibUnits(s.units);
        DPoint2 p = s.in;
        EXPECT_TRUE(part.WorldToCalibSpace(&p, 1));
        EXPECT_NEAR(p.x, s.out.x, 1e-5) << s.units;
        EXPECT_NEAR(p.y, s.out.y, 1e-5) << s.units;
    }

    // Document units: through metres without a projection; projected or
    // geographic pairs through the system with it.
    const struct {
        bool active;
        int calib, doc;
        DPoint2 in, out;
    } docs[] = {{false, CALIB_FEET, CALIB_METER, {3.28084, 6.56168}, {1, 2}},
                {false, CALIB_CENTIMETER, CALIB_KILOMETER, {100000, 50000}, {1, 0.5}},
                {false, CALIB_NONE, CALIB_INCH, {1, 1}, {39.3696, 39.3696}},
                {true, CALIB_LATLONG, CALIB_METER, {15, 52}, {500000.0, 5761038.212590}},
                {true, CALIB_METER, CALIB_LATLONG, {500000.0, 5761038.212590}, {15, 52}},
                {true, CALIB_METER, CALIB_FEET, {10, 10}, {10, 10}}};
    for (const auto& d : docs) {
        SCOPED_TRACE(d.calib * 100 + d.doc);
        CCalibrationObject calib;
        calib.GetProjCalib() = PartOf(Utm33());
        calib.m_UseCoordSys = 1;
        calib.m_CoordSysActive = d.active ? 1 : 0;
        calib.GetProjCalib().SetCalibUnits(d.calib);
        calib.GetProjCalib().SetDocUnits(d.doc);
        DPoint2 p = d.in;
        calib.ToDocUnits(p);
        EXPECT_NEAR(p.x, d.out.x, 1e-6);
        EXPECT_NEAR(p.y, d.out.y, 1e-6);
        // And back, where the way back exists (a projected system, other units).
        if (d.doc == CALIB_LATLONG || !d.active) {
            calib.DocToCalibUnits(p);
            EXPECT_NEAR(p.x, d.in.x, 1e-6);
            EXPECT_NEAR(p.y, d.in.y, 1e-6);
        }
    }
}

TEST(ProjectionCalibObj, LatLonRectanglesProjectTheirEdges)
{
    const CProjectionCalibObj utm = PartOf(Utm33());
    // The meridians converge northward: the west edge reaches farthest out at
    // its south end, the bottom edge lowest at the central meridian.
    DRect r(12, 54, 18, 46);
    ASSERT_TRUE(utm.ProjectLatLonRect(r));
    DPoint2 corners[3] = {{12, 46}, {18, 46}, {15, 46}};
    ASSERT_TRUE(utm.GeographicToProjected(corners, 3));
    EXPECT_NEAR(r.left, corners[0].x, 1e-6);
    EXPECT_NEAR(r.right, 1000000.0 - corners[0].x, 1e-6);
    EXPECT_NEAR(r.bottom, corners[2].y, 1e-6);
    EXPECT_GT(r.top, 5900000.0);

    // Samples that cannot be projected are left out; with none left the
    // rectangle stays and the call says so.
    DRect partly(14, 100, 16, 80);
    ASSERT_TRUE(utm.ProjectLatLonRect(partly));
    EXPECT_LT(partly.top, 1e7);
    EXPECT_GT(partly.bottom, 8e6);
    DRect none(14, 120, 16, 100);
    EXPECT_FALSE(utm.ProjectLatLonRect(none));
    EXPECT_EQ(none, DRect(14, 120, 16, 100));
}

TEST(ProjectionCalibObj, SystemsAreNamedAfterTheKnownList)
{
    gcs::GCSDef def = Utm33();
    def.SetName(CString());
    const CProjectionCalibObj part = PartOf(def);
    EXPECT_EQ(part.GetDisplayName(), CString(u"WGS 84 / UTM Zone 33N"));
    EXPECT_EQ(part.GetCalibUnits(), CALIB_METER);
    // In feet: the units follow the system's scale.
    gcs::GCSDef feet = FeetSystem();
    EXPECT_EQ(PartOf(feet).GetDocUnits(), CALIB_US_FEET);
    EXPECT_EQ(PartOf(feet).GetDisplayName(), CString(u"User Defined Projection"));
}

TEST(ProjectionCalibObj, ReferenceFilesGiveTheSystemOrTheUserWarp)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("calib-ref-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(dir);
    // gdalsrsinfo -o wkt1 EPSG:32633, shortened to what names the system
    std::ofstream(dir / "map.prj")
        << R"(PROJCS["WGS 84 / UTM zone 33N",GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563],)"
           R"(AUTHORITY["EPSG","6326"]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],)"
           R"(PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",0],PARAMETER["central_meridian",15],)"
           R"(PARAMETER["scale_factor",0.9996],PARAMETER["false_easting",500000],PARAMETER["false_northing",0],UNIT["metre",1]])";
    std::ofstream(dir / "scan.pgw") << "2\n0\n0\n-2\n101\n199\n";
    const CString map = CString::FromUtf8((dir / "map.tif").string());
    const CString scan = CString::FromUtf8((dir / "scan.png").string());

    CProjectionCalibObj part;
    ASSERT_TRUE(part.LoadFromReferenceFiles(map));
    EXPECT_EQ(part.GetDisplayName(), CString(u"WGS 84 / UTM Zone 33N"));
    EXPECT_EQ(part.GetCalibUnits(), CALIB_METER);
    // A world file alone is a user system: no earth system, but its warp.
    CProjectionCalibObj user;
    EXPECT_FALSE(user.LoadFromReferenceFiles(scan));
    ASSERT_TRUE(user.LoadUserSystemFile(scan));
    ASSERT_NE(user.GetGCSDef().GetWarp(), nullptr);
    EXPECT_EQ(user.GetGCSDef().GetWarp()->GetMethod(), gcs::WARP_COEFFICIENTS);
    EXPECT_FALSE(user.LoadUserSystemFile(map));
    EXPECT_FALSE(part.LoadFromReferenceFiles(CString::FromUtf8((dir / "none.tif").string())));
    std::filesystem::remove_all(dir);
}
