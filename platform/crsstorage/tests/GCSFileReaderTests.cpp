/*
 * Checks what the reader makes of side files lying next to a data file. Each test writes its files
 * into a fresh temporary folder, asks for the system by the data file's name, and looks at the
 * definition or the error that comes back. The data file itself is not created, so the result
 * rests on the side files and the name alone. The WKT samples cover a UTM zone in metres, an
 * ESRI-flavoured system in feet and a projection that must be refused.
 */
#include <crsstorage/GCSFileReader.h>

#include <crskernel/Projection.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// gdalsrsinfo -o wkt1 EPSG:32633
const char* kUtm33 =
    R"(PROJCS["WGS 84 / UTM zone 33N",GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563,)"
    R"(AUTHORITY["EPSG","7030"]],AUTHORITY["EPSG","6326"]],PRIMEM["Greenwich",0,AUTHORITY["EPSG","8901"]],)"
    R"(UNIT["degree",0.0174532925199433,AUTHORITY["EPSG","9122"]],AUTHORITY["EPSG","4326"]],)"
    R"(PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",0],PARAMETER["central_meridian",15],)"
    R"(PARAMETER["scale_factor",0.9996],PARAMETER["false_easting",500000],PARAMETER["false_northing",0],)"
    R"(UNIT["metre",1,AUTHORITY["EPSG","9001"]],AXIS["Easting",EAST],AXIS["Northing",NORTH],AUTHORITY["EPSG","32633"]])";

// gdalsrsinfo -o wkt_esri EPSG:3435 (a transverse Mercator in US survey feet)
const char* kIllinoisEastFeet =
    R"(PROJCS["NAD_1983_StatePlane_Illinois_East_FIPS_1201_Feet",GEOGCS["GCS_North_American_1983",)"
    R"(DATUM["D_North_American_1983",SPHEROID["GRS_1980",6378137.0,298.257222101]],PRIMEM["Greenwich",0.0],)"
    R"(UNIT["Degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],PARAMETER["False_Easting",984250.0],)"
    R"(PARAMETER["False_Northing",0.0],PARAMETER["Central_Meridian",-88.3333333333333],)"
    R"(PARAMETER["Scale_Factor",0.999975],PARAMETER["Latitude_Of_Origin",36.6666666666667],)"
    R"(UNIT["US survey foot",0.304800609601219]])";

// gdalsrsinfo -o wkt1 EPSG:2056 (an oblique Mercator: not a projection Plotix has)
const char* kSwissLv95 =
    R"(PROJCS["CH1903+/LV95",GEOGCS["CH1903+",DATUM["CH1903+",SPHEROID["Bessel1841",6377397.155,299.1528128]],)"
    R"(PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],PROJECTION["Hotine_Oblique_Mercator_Azimuth_Center"],)"
    R"(PARAMETER["latitude_of_center",46.9524055555556],PARAMETER["longitude_of_center",7.43958333333333],)"
    R"(PARAMETER["azimuth",90],PARAMETER["rectified_grid_angle",90],PARAMETER["scale_factor",1],)"
    R"(PARAMETER["false_easting",2600000],PARAMETER["false_northing",1200000],UNIT["metre",1]])";

// Gives each test a folder named after it, so that side files of one test cannot answer for
// another's data file.
class ReferenceFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = std::filesystem::temp_directory_path() /
                ("crsstorage-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that broke off may have left files here, and the reader would find them, so the
        // folder is emptied first.
        std::filesystem::remove_all(m_dir);
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    void Write(const std::string& name, const std::string& text) const
    {
        // Binary mode keeps the bytes as given, which the size test counts on. The temporary
        // stream closes at the end of the statement, so the file is complete before a read.
        std::ofstream(m_dir / name, std::ios::binary) << text;
    }
    // Reads with a new reader each time. The error is taken before the reader goes out of scope,
    // and is wanted where a null result is expected.
    std::unique_ptr<gcs::CSDef> Read(const std::string& data, shr::GString* error = nullptr) const
    {
        gcs::GCSFileReader reader(shr::GString::FromUtf8((m_dir / data).string()));
        std::unique_ptr<gcs::CSDef> def = reader.ReadPrioritizedReferenceFiles();
        if (error) *error = reader.GetLastError();
        return def;
    }

    std::filesystem::path m_dir;
};

// The reference points into the caller's pointer, so the result of Read must be kept in a variable
// for as long as the reference is used.
const gcs::GCSDef& AsGcs(const std::unique_ptr<gcs::CSDef>& def)
{
    EXPECT_TRUE(def);
    EXPECT_EQ(def->Type(), gcs::CS_TYPE_GCS);
    return static_cast<const gcs::GCSDef&>(*def);
}

}  // namespace

TEST_F(ReferenceFiles, PrjAndWorldFileGiveASystemWithItsAffineTerms)
{
    Write("map.prj", kUtm33);
    // Line order is x per column, two rotation terms, y per row, then the x and y of a pixel
    // centre.
    Write("map.tfw", "2.5\n0\n0\n-2.5\n432000\n4512000\n");
    const std::unique_ptr<gcs::CSDef> def = Read("map.tif");
    const gcs::GCSDef& g = AsGcs(def);
    ASSERT_NE(g.GetProjection(), nullptr);
    EXPECT_EQ(g.GetProjection()->GetMethod(), gcs::PROJ_METHOD_UTM);
    EXPECT_EQ(g.GetProjection()->GetParameter(gcs::PROJ_PARAM_UTM_ZONE), 33);
    EXPECT_EQ(g.GetProjection()->GetParameter(gcs::PROJ_PARAM_SOUTH), 0);
    EXPECT_EQ(g.GetDatum().GetToken(), "DATUM_WGS84");
    ASSERT_NE(g.GetWarp(), nullptr);
    double c[6];
    g.GetWarp()->GetCoefficients(c);
    // The world file names the centre of the first pixel.
    EXPECT_EQ(c[0], 2.5);
    EXPECT_EQ(c[4], -2.5);
    // The terms start at the pixel's corner, half a pixel from the centre: 432000 - 0.5 * 2.5 =
    // 431998.75, and 4512000 - 0.5 * -2.5 = 4512001.25, further north because rows run downward.
    EXPECT_EQ(c[2], 432000 - 1.25);
    EXPECT_EQ(c[5], 4512000 + 1.25);
}

TEST_F(ReferenceFiles, EsriPrjInFeetKeepsItsUnitsAndFalseEasting)
{
    Write("plan.prj", kIllinoisEastFeet);
    const std::unique_ptr<gcs::CSDef> def = Read("plan.shp");
    const gcs::GCSDef& g = AsGcs(def);
    const gcs::ProjectionDef& p = *g.GetProjection();
    EXPECT_EQ(p.GetMethod(), gcs::PROJ_METHOD_TRANSVERSE_MERCATOR);
    // One metre in US survey feet is 1 / 0.304800609601219, about 3.2808333. The false easting
    // stays in the file's feet: 984250, not the 300000 metres it equals.
    EXPECT_NEAR(p.GetParameter(gcs::PROJ_PARAM_UNITS_PER_METER), 3.2808333333333333, 1e-12);
    EXPECT_NEAR(p.GetParameter(gcs::PROJ_PARAM_FALSE_EASTING), 984250.0, 1e-6);
    EXPECT_NEAR(p.GetParameter(gcs::PROJ_PARAM_CENTRAL_MERIDIAN), -88.3333333333333, 1e-12);
    EXPECT_EQ(g.GetDatum().GetToken(), "DATUM_NAD83");
    // The origin projects onto the false easting, in feet.
    gcs::Projector projector;
    ASSERT_TRUE(projector.SetSystem(&p)) << projector.GetLastError().ToUtf8();
    // Longitude goes in x and latitude in y, both in degrees. At the projection's origin the scale
    // factor has no effect, so only the false easting and northing remain.
    shr::Vec2d origin(-88.3333333333333, 36.6666666666667);
    projector.TransformForward(&origin, 1);
    EXPECT_NEAR(origin.x, 984250.0, 1e-4);
    EXPECT_NEAR(origin.y, 0.0, 1e-4);
}

TEST_F(ReferenceFiles, AuxXmlAndWorldFileAlone)
{
    // The .aux.xml suffix follows the full data file name, extension included, while .prj and
    // world files replace the extension.
    Write("scan.png.aux.xml", std::string("<PAMDataset><SRS>") + kUtm33 +
                                  "</SRS><GeoTransform>100, 1, 0, 200, 0, -1</GeoTransform></PAMDataset>");
    const std::unique_ptr<gcs::CSDef> def = Read("scan.png");
    const gcs::GCSDef& g = AsGcs(def);
    ASSERT_NE(g.GetWarp(), nullptr);
    EXPECT_EQ(g.GetProjection()->GetParameter(gcs::PROJ_PARAM_UTM_ZONE), 33);

    // The stem differs from the one above, so the first half's files cannot supply a system. A
    // world file alone has terms but no projection, hence the UCS type.
    Write("photo.jgw", "1\n0\n0\n-1\n10.5\n20.5\n");
    const std::unique_ptr<gcs::CSDef> user = Read("photo.jpg");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->Type(), gcs::CS_TYPE_UCS);
}

TEST_F(ReferenceFiles, DamagedOrForeignFilesAreNamedAndGiveNothing)
{
    // The first letter of each name also names the data file: "b.prj" is looked up through
    // "b.tif". Distinct letters keep the cases apart in their shared folder.
    struct Case {
        const char* name;
        const char* text;
        const char16_t* message;
    } cases[] = {
        {"a.prj", "PROJCS[\"broken\",GEOGCS[", u"does not hold a coordinate system"},
        {"b.prj", kSwissLv95, u"not one that Plotix knows"},
        {"c.tif.aux.xml", "<PAMDataset><SRS>", u"damaged"},
        {"d.tfw", "1\n0\n0\n0\nnan\n2\n", u"No coordinate-system reference file"},
        {"e.xyz", "", u"No coordinate-system reference file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.name, c.text);
        shr::GString error;
        const std::string data = std::string(1, c.name[0]) + ".tif";
        EXPECT_FALSE(Read(data, &error));
        // Find gives -1 when the text is absent. Each message is matched in part, so that its
        // other wording may change.
        EXPECT_NE(error.Find(c.message), -1) << error.ToUtf8();
    }
    // A file beyond the size limit is not read.
    Write("big.prj", std::string(gcs::GCSFileReader::kMaxReferenceFileBytes + 1, ' '));
    shr::GString error;
    EXPECT_FALSE(Read("big.tif", &error));
    EXPECT_NE(error.Find(u"too large"), -1) << error.ToUtf8();
}
