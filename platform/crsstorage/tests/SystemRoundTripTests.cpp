// Registered systems written by GDAL (WKT and ESRI's flavour) are read into
// definitions that keep their datum, and written back as the same system
// under its own name and code.
#include <crsstorage/GCSFileReader.h>
#include <crsstorage/GCSFileWriter.h>

#include <crskernel/KnownSystems.h>

#include <cpl_conv.h>
#include <ogr_spatialref.h>

#include <gtest/gtest.h>

#include <string>

namespace {

std::string WktOf(int epsg, bool esri)
{
    OGRSpatialReference srs;
    EXPECT_EQ(srs.importFromEPSG(epsg), OGRERR_NONE);
    if (esri) srs.morphToESRI();
    char* wkt = nullptr;
    srs.exportToWkt(&wkt);
    std::string text(wkt ? wkt : "");
    CPLFree(wkt);
    return text;
}

}  // namespace

TEST(SystemRoundTrip, RegisteredSystemsKeepTheirDatumNameAndCode)
{
    const struct {
        int epsg;
        int method;
        const char* datumToken;  // of the known-datums list
    } cases[] = {
        {4267, gcs::PROJ_METHOD_LATLONG, "DATUM_NAD27"},
        {4326, gcs::PROJ_METHOD_LATLONG, "DATUM_WGS84"},
        {4258, gcs::PROJ_METHOD_LATLONG, "EPSG:6258"},   // ETRS89
        {4674, gcs::PROJ_METHOD_LATLONG, "EPSG:6674"},   // SIRGAS 2000, not SIRGAS 1995 of the same numbers
        {32618, gcs::PROJ_METHOD_UTM, "DATUM_WGS84"},    // not "JAD2001 / UTM zone 18N"
        {5070, gcs::PROJ_METHOD_ALBERS, "DATUM_NAD83"},  // NAD83 / Conus Albers
        {6933, gcs::PROJ_METHOD_CYLINDRICAL_EQUAL_AREA, "DATUM_WGS84"},
        {28992, gcs::PROJ_METHOD_OBLIQUE_STEREOGRAPHIC, "EPSG:6289"},  // Amersfoort / RD New
        {2239, gcs::PROJ_METHOD_TRANSVERSE_MERCATOR, "DATUM_NAD83"},   // Georgia East in US survey feet
        {2154, gcs::PROJ_METHOD_LAMBERT_CONFORMAL_CONIC, "EPSG:6171"}, // RGF93 v1 / Lambert-93
        {3031, gcs::PROJ_METHOD_POLAR_STEREOGRAPHIC, "DATUM_WGS84"},
        {3857, gcs::PROJ_METHOD_PSEUDO_MERCATOR, "DATUM_WGS84"},
        // NTF (Paris) / Lambert Corse and zone II: the Paris meridian, angles in grads
        {27564, gcs::PROJ_METHOD_LAMBERT_CONFORMAL_CONIC_1SP, "EPSG:6807"},
        {27572, gcs::PROJ_METHOD_LAMBERT_CONFORMAL_CONIC_1SP, "EPSG:6807"},
    };
    const gcs::GCSKnownDatumsList& datums = gcs::GCSKnownDatumsList::Instance();
    for (const auto& c : cases) {
        for (bool esri : {false, true}) {
            SCOPED_TRACE(std::to_string(c.epsg) + (esri ? " esri" : " wkt"));
            gcs::GCSDef def;
            shr::GString reason;
            ASSERT_TRUE(gcs::GCSDefFromWkt(WktOf(c.epsg, esri), def, reason)) << reason.ToUtf8();
            ASSERT_NE(def.GetProjection(), nullptr);
            EXPECT_EQ(def.GetProjection()->GetMethod(), c.method);
            EXPECT_EQ(def.GetDatum().GetToken(), c.datumToken);
            const gcs::DatumDef* known = datums.Get(datums.FindByToken(c.datumToken));
            ASSERT_NE(known, nullptr);
            EXPECT_TRUE(def.GetDatum().CompareParameters(*known)) << "the registered datum's shift is kept";

            // Written back: the registered system itself, by its code.
            const std::string wkt = gcs::SystemToWkt(&def, esri);
            ASSERT_FALSE(wkt.empty());
            OGRSpatialReference back, original;
            ASSERT_EQ(back.importFromWkt(wkt.c_str()), OGRERR_NONE);
            original.importFromEPSG(c.epsg);
            const char* options[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES",
                                     "CRITERION=EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS", nullptr};
            EXPECT_TRUE(back.IsSame(&original, options)) << wkt;
            if (!esri) {
                const char* code = back.GetAuthorityCode(nullptr);
                EXPECT_EQ(std::string(code ? code : "none"), std::to_string(c.epsg)) << wkt;
            }
        }
    }
}

TEST(SystemRoundTrip, AnUnregisteredProjectionKeepsItsDatumAndParameters)
{
    // An Albers cone of its own on NAD27, in feet.
    OGRSpatialReference srs;
    srs.importFromEPSG(4267);
    srs.SetACEA(30, 40, 35, -100, 1000, 2000);
    srs.SetProjCS("Own Albers");
    srs.SetLinearUnits(SRS_UL_FOOT, CPLAtof(SRS_UL_FOOT_CONV));
    char* text = nullptr;
    srs.exportToWkt(&text);
    const std::string wkt(text);
    CPLFree(text);

    gcs::GCSDef def;
    shr::GString reason;
    ASSERT_TRUE(gcs::GCSDefFromWkt(wkt, def, reason)) << reason.ToUtf8();
    EXPECT_EQ(def.GetDatum().GetToken(), "DATUM_NAD27");
    ASSERT_NE(def.GetProjection(), nullptr);
    EXPECT_EQ(def.GetProjection()->GetMethod(), gcs::PROJ_METHOD_ALBERS);
    def.SetName(u"Projected Systems|Own Albers");

    OGRSpatialReference back;
    ASSERT_EQ(back.importFromWkt(gcs::SystemToWkt(&def, false).c_str()), OGRERR_NONE);
    EXPECT_TRUE(back.IsSame(&srs)) << gcs::SystemToWkt(&def, false);
    EXPECT_STREQ(back.GetAuthorityCode("GEOGCS"), "4267");
    EXPECT_STREQ(back.GetName(), "Own Albers");
}

TEST(SystemRoundTrip, ADatumOfItsOwnKeepsItsNameAndShift)
{
    const char* wkt =
        R"(GEOGCS["Island",DATUM["Island_Datum",SPHEROID["International 1924",6378388,297],)"
        R"(TOWGS84[-104,167,-38,0,0,0,0]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]])";
    gcs::GCSDef def;
    shr::GString reason;
    ASSERT_TRUE(gcs::GCSDefFromWkt(wkt, def, reason)) << reason.ToUtf8();
    EXPECT_EQ(def.GetDatum().GetName(), u"Island_Datum");
    EXPECT_EQ(def.GetDatum().GetShift()[0], -104.0);
    EXPECT_EQ(def.GetDatum().GetShift()[1], 167.0);
    EXPECT_EQ(def.GetDatum().GetShift()[2], -38.0);
}

// Written back, a system on a datum of its own names its system, datum and
// ellipsoid as the file did, with the figure and the shift; the .prj keeps
// the shift too (plain WKT, which GDAL reads from a .prj as well), and a
// datum without a shift goes out in ESRI's flavour.
TEST(SystemRoundTrip, ADatumOfItsOwnIsWrittenUnderItsNames)
{
    const std::string geographic =
        R"(GEOGCS["My Survey Datum",DATUM["My_Survey_Datum",SPHEROID["My Spheroid",6378300,296.5],)"
        R"(TOWGS84[12,-34,56,0,0,0,0]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]])";
    const std::string unshifted =
        R"(GEOGCS["Plain",DATUM["Plain_Datum",SPHEROID["Plain Spheroid",6378300,296.5]],)"
        R"(PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]])";
    const std::string projected =
        R"(PROJCS["My Grid",)" + geographic +
        R"(,PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",0],PARAMETER["central_meridian",9],)"
        R"(PARAMETER["scale_factor",0.9996],PARAMETER["false_easting",500000],PARAMETER["false_northing",0],)"
        R"(UNIT["metre",1]])";
    const struct {
        const char* label;
        std::string wkt;
        const char* datum;
        const char* ellipsoid;
        bool shifted;
    } cases[] = {
        {"geographic", geographic, "My_Survey_Datum", "My Spheroid", true},
        {"projected", projected, "My_Survey_Datum", "My Spheroid", true},
        {"without a shift", unshifted, "Plain_Datum", "Plain Spheroid", false},
    };
    for (const auto& c : cases) {
        gcs::GCSDef def;
        shr::GString reason;
        ASSERT_TRUE(gcs::GCSDefFromWkt(c.wkt, def, reason)) << reason.ToUtf8();
        OGRSpatialReference source;
        ASSERT_EQ(source.importFromWkt(c.wkt.c_str()), OGRERR_NONE);
        def.SetName(shr::GString::FromUtf8(source.GetName()));
        for (bool esri : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (esri ? " esri" : " wkt"));
            const std::string text = gcs::SystemToWkt(&def, esri);
            OGRSpatialReference back;
            ASSERT_EQ(back.importFromWkt(text.c_str()), OGRERR_NONE) << text;
            // ESRI's flavour has names of its own.
            const bool morphed = esri && !c.shifted;
            if (c.shifted) {
                EXPECT_TRUE(back.IsSame(&source)) << text;
            }
            EXPECT_EQ(std::string(back.GetAttrValue("DATUM")), morphed ? "D_Plain_Datum" : c.datum) << text;
            EXPECT_EQ(std::string(back.GetAttrValue("SPHEROID")), morphed ? "Plain_Spheroid" : c.ellipsoid) << text;
            EXPECT_EQ(back.GetSemiMajor(), 6378300.0);
            EXPECT_EQ(back.GetInvFlattening(), 296.5);
            EXPECT_EQ(std::string(back.GetName()), morphed ? "GCS_Plain" : source.GetName()) << text;
            double shift[7] = {};
            if (c.shifted) {
                EXPECT_EQ(back.GetTOWGS84(shift, 7), OGRERR_NONE) << text;
                EXPECT_EQ(shift[0], 12.0);
                EXPECT_EQ(shift[1], -34.0);
                EXPECT_EQ(shift[2], 56.0);
            }
            EXPECT_EQ(text.find("nknown"), std::string::npos) << text;
        }
    }
    // A datum made here may have a prime meridian of its own (Paris).
    gcs::GCSDef def;
    shr::GString reason;
    ASSERT_TRUE(gcs::GCSDefFromWkt(geographic, def, reason)) << reason.ToUtf8();
    gcs::DatumDef datum = def.GetDatum();
    datum.SetParameter(gcs::DATUM_PARAM_PRIME_MERIDIAN, 2.33722917);
    def.SetDatum(datum);
    OGRSpatialReference back;
    ASSERT_EQ(back.importFromWkt(gcs::SystemToWkt(&def, false).c_str()), OGRERR_NONE);
    EXPECT_NEAR(back.GetPrimeMeridian(), 2.33722917, 1e-9);
    EXPECT_STREQ(back.GetAttrValue("DATUM"), "My_Survey_Datum");
}
