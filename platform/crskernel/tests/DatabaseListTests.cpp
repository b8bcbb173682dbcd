// The EPSG datums and systems that the known lists take from PROJ's
// database, checked against PROJ's own handling of the same EPSG codes
// (what projinfo and cs2cs print for them).
#include <crskernel/KnownSystems.h>
#include <crskernel/Projection.h>

#include <gtest/gtest.h>
#include <proj.h>
#include <proj_experimental.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const gcs::GCSDef* SystemByCode(unsigned code)
{
    const gcs::GCSKnownSystemsList& list = gcs::GCSKnownSystemsList::Instance();
    for (int i = list.First(); i <= list.Last(); ++i) {
        const gcs::CSDef* cs = list.Enum(i);
        if (cs->Type() == gcs::CS_TYPE_GCS && static_cast<const gcs::GCSDef*>(cs)->GetPOSC() == code)
            return static_cast<const gcs::GCSDef*>(cs);
    }
    return nullptr;
}

// The values of "+towgs84=" in PROJ terms, padded to seven.
std::vector<double> ToWgs84(const std::string& terms)
{
    std::vector<double> values;
    const std::size_t at = terms.find("+towgs84=");
    if (at != std::string::npos) {
        const char* p = terms.c_str() + at + 9;
        for (;;) {
            char* end = nullptr;
            values.push_back(std::strtod(p, &end));
            if (*end != ',') break;
            p = end + 1;
        }
    }
    values.resize(7, 0.0);
    return values;
}

class DatabaseLists : public ::testing::Test {
protected:
    void SetUp() override { ctx = proj_context_create(); }
    void TearDown() override { proj_context_destroy(ctx); }
    PJ_CONTEXT* ctx = nullptr;
};

}  // namespace

TEST_F(DatabaseLists, EpsgSystemsProjectAsProjDoes)
{
    // From each system's own geographic coordinates (no datum change), as
    // cs2cs EPSG:<base> EPSG:<code> gives them.
    const struct {
        unsigned code;
        double lon, lat;
    } cases[] = {
        {32633, 15, 48},      // the library's own UTM zone
        {27700, -1.5, 52.5},  // transverse Mercator
        {2154, 2.35, 48.85},  // Lambert conformal conic, two parallels
        {2263, -73.95, 40.7}, // in US survey feet
        {25833, 15, 52},      // a UTM zone of another datum
        {3035, 10, 52},       // Lambert azimuthal equal area
        {28992, 5.4, 52.1},   // oblique stereographic, origin in degrees, minutes and seconds
        {3395, 10, 50},       // Mercator (variant A) on the equator
        {3002, 120, -5},      // Mercator (variant A) with a scale factor
        {5041, 0, 85},        // polar stereographic (variant A)
        {3031, 45, -75},      // polar stereographic (variant B)
        {3577, 135, -25},     // Albers equal area
        {2062, -3.7, 40.4},   // Lambert conformal conic, one parallel
        {3338, -150, 60},     // Albers in Alaska
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const gcs::GCSDef* def = SystemByCode(c.code);
        ASSERT_NE(def, nullptr);
        const std::string code = "EPSG:" + std::to_string(c.code);
        PJ* target = proj_create(ctx, code.c_str());
        ASSERT_TRUE(target);
        PJ* base = proj_crs_get_geodetic_crs(ctx, target);
        PJ* raw = proj_create_crs_to_crs_from_pj(ctx, base, target, nullptr, nullptr);
        ASSERT_TRUE(raw);
        PJ* oracle = proj_normalize_for_visualization(ctx, raw);
        const PJ_COORD expected = proj_trans(oracle, PJ_FWD, proj_coord(c.lon, c.lat, 0, 0));
        for (PJ* pj : {oracle, raw, base, target}) proj_destroy(pj);

        gcs::Projector projector;
        ASSERT_TRUE(projector.SetSystem(def->GetProjection())) << projector.GetLastError().ToUtf8();
        shr::Vec2d p(c.lon, c.lat);
        projector.TransformForward(&p, 1);
        EXPECT_NEAR(p.x, expected.xy.x, 1e-3);
        EXPECT_NEAR(p.y, expected.xy.y, 1e-3);
        // Back again.
        projector.TransformInverse(&p, 1);
        EXPECT_NEAR(p.x, c.lon, 1e-9);
        EXPECT_NEAR(p.y, c.lat, 1e-9);
    }
}

TEST_F(DatabaseLists, SystemsAreNamedByRegionDatumAndProjectionType)
{
    const gcs::GCSKnownSystemsList& systems = gcs::GCSKnownSystemsList::Instance();
    const gcs::GCSKnownDatumsList& datums = gcs::GCSKnownDatumsList::Instance();
    // The library's own systems keep their positions at the front.
    EXPECT_EQ(systems.EnumName(4 * 121 + 1),
              shr::GString(u"Projected Systems|World|WGS 84|Pseudo-Mercator|WGS 84 / Pseudo-Mercator"));
    EXPECT_GT(systems.Count(), 5000);
    EXPECT_GT(datums.GetCount(), 400);

    const struct {
        unsigned code;
        const char16_t* name;
    } cases[] = {
        {27700, u"Projected Systems|UK|OSGB36|Transverse Mercator|OSGB36 / British National Grid"},
        {2154, u"Projected Systems|France|RGF93 v1|Lambert Conformal Conic|RGF93 v1 / Lambert-93"},
        {25833, u"Projected Systems|UTM|ETRS89|Universal Transverse Mercator|ETRS89 / UTM zone 33N"},
        {4277, u"Geographic Systems|UK|OSGB36|Latitude/Longitude|OSGB36"},
        {32633, u"Projected Systems|UTM|WGS 84|Universal Transverse Mercator|WGS 84 / UTM Zone 33N"},
    };
    for (const auto& c : cases) {
        const gcs::GCSDef* def = SystemByCode(c.code);
        ASSERT_NE(def, nullptr) << c.code;
        EXPECT_EQ(def->GetName(), shr::GString(c.name));
        EXPECT_EQ(systems.FindByName(c.name), systems.FindSystem(*def, false, false));
    }
    // A system in US survey feet carries the unit's divider.
    EXPECT_NEAR(SystemByCode(2263)->GetLinearScale(), 3.2808333333333333, 1e-12);
    // The geographic system of an EPSG datum is found by its key.
    const int osgb = systems.FindByToken("GEOGCS_EPSG:6277");
    ASSERT_GT(osgb, 0);
    EXPECT_EQ(static_cast<const gcs::GCSDef*>(systems.Enum(osgb))->GetPOSC(), 4277u);
    // Systems whose method the table lacks are left out (Krovak, Swiss oblique Mercator).
    EXPECT_EQ(SystemByCode(5514), nullptr);
    EXPECT_EQ(SystemByCode(2056), nullptr);
}

TEST_F(DatabaseLists, DatumsCarryTheirShiftToWgs84)
{
    const gcs::GCSKnownDatumsList& datums = gcs::GCSKnownDatumsList::Instance();
    const gcs::DatumDef* osgb = datums.Get(datums.FindByToken("EPSG:6277"));
    ASSERT_NE(osgb, nullptr);
    EXPECT_EQ(osgb->GetName(), shr::GString(u"OSGB36"));
    EXPECT_EQ(osgb->GetEllipsoid().GetToken(), "airy");  // the library's own entry of the figure
    // The library's own datums stay as they were.
    EXPECT_EQ(datums.FindByToken("DATUM_ED50"), 3);
    EXPECT_EQ(datums.Get(3)->GetShift()[0], -87.0);

    // Where PROJ settles on one shift to WGS 84 for a system
    // (projinfo --boundcrs-to-wgs84), the datum carries the same.
    for (unsigned code : {2154u, 31467u, 27572u, 2180u, 3067u, 28992u}) {
        SCOPED_TRACE(code);
        const gcs::GCSDef* def = SystemByCode(code);
        ASSERT_NE(def, nullptr);
        const std::string name = "EPSG:" + std::to_string(code);
        PJ* crs = proj_create(ctx, name.c_str());
        PJ* bound = proj_crs_create_bound_crs_to_WGS84(ctx, crs, nullptr);
        ASSERT_TRUE(bound);
        const std::string expected = proj_as_proj_string(ctx, bound, PJ_PROJ_5, nullptr);
        proj_destroy(bound);
        proj_destroy(crs);
        if (expected.find("+towgs84=") == std::string::npos) continue;  // PROJ chose none
        const std::vector<double> want = ToWgs84(expected), have = ToWgs84(def->GetDatum().ProjTerms());
        for (std::size_t i = 0; i < 7; ++i) EXPECT_NEAR(have[i], want[i], 1e-9) << expected;
    }
    // OSGB36, for which PROJ offers several, takes the one over all of
    // Great Britain (EPSG:1314, "OSGB36 to WGS 84 (6)").
    PJ* op = proj_create_from_database(ctx, "EPSG", "1314", PJ_CATEGORY_COORDINATE_OPERATION, 0, nullptr);
    ASSERT_TRUE(op);
    double values[7];
    ASSERT_TRUE(proj_coordoperation_get_towgs84_values(ctx, op, values, 7, 0));
    proj_destroy(op);
    const std::vector<double> have = ToWgs84(osgb->ProjTerms());
    for (std::size_t i = 0; i < 7; ++i) EXPECT_NEAR(have[i], values[i], 1e-9);
    // The Paris meridian of the French datum of 1887.
    EXPECT_NE(SystemByCode(27572)->GetDatum().ProjTerms().find("+pm=2.33722917"), std::string::npos);
}
