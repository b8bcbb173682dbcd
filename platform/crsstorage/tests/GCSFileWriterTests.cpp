/*
 * Checks the writer by writing side files for a UTM system with affine terms and reading them
 * back, through our reader and, for the .prj, through GDAL's gdalsrsinfo tool. The fixture sets up
 * a fresh folder, a data file name and the system; a test hands the system to a writer, writes the
 * kinds it wants and compares the outcome. Counting the folder's entries shows that no other file
 * appeared, which works because the data file itself is not created.
 */
#include <crsstorage/GCSFileReader.h>
#include <crsstorage/GCSFileWriter.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

// gdalsrsinfo -o wkt1 EPSG:32633
const char* kUtm33Wkt =
    R"(PROJCS["WGS 84 / UTM zone 33N",GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]],)"
    R"(PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],)"
    R"(PARAMETER["latitude_of_origin",0],PARAMETER["central_meridian",15],PARAMETER["scale_factor",0.9996],)"
    R"(PARAMETER["false_easting",500000],PARAMETER["false_northing",0],UNIT["metre",1]])";

// 2 m pixels, the image's corner at (500000, 5000000), rows downward.
const double kTerms[6] = {2, 0, 500000, 0, -2, 5000000};

// Returns what the command prints to standard output, or an empty string if it cannot be started.
// The exit status is not looked at, so callers judge by the text.
std::string RunTool(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[512];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

class SideFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() /
              ("crsstorage-w-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Leftovers of an earlier run would upset the file counts below.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        data = (dir / "map.tif").string();
        shr::GString reason;
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a half-built
        // system.
        ASSERT_TRUE(gcs::GCSDefFromWkt(kUtm33Wkt, system, reason));
        gcs::WarpDef warp(gcs::WARP_COEFFICIENTS);
        warp.SetCoefficients(kTerms);
        system.SetWarp(&warp);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Uses a new reader, so the result comes from the files on disk and not from anything the
    // writer holds.
    std::unique_ptr<gcs::CSDef> ReadBack() const
    {
        gcs::GCSFileReader reader(shr::GString::FromUtf8(data));
        return reader.ReadPrioritizedReferenceFiles();
    }
    std::filesystem::path dir;
    std::string data;
    gcs::GCSDef system;
};

}  // namespace

TEST_F(SideFiles, WorldFileAndPrjAgreeWithGdal)
{
    gcs::GCSFileWriter writer(shr::GString::FromUtf8(data));
    writer.SetSystem(system);
    ASSERT_TRUE(writer.WriteReferenceFiles(gcs::REF_FILE_WORLD | gcs::REF_FILE_PRJ));
    // A three-letter extension gives its first and last letters plus "w": "tif" becomes "tfw".
    EXPECT_EQ(writer.PathOf(gcs::REF_FILE_WORLD), (dir / "map.tfw").string());
    // gdalsrsinfo -e names the EPSG system of the .prj.
    const std::string srsinfo = RunTool("gdalsrsinfo -e '" + (dir / "map.prj").string() + "' 2>&1");
    std::ifstream prj(dir / "map.prj");
    const std::string prjText((std::istreambuf_iterator<char>(prj)), std::istreambuf_iterator<char>());
    EXPECT_NE(srsinfo.find("EPSG:32633"), std::string::npos) << srsinfo << "\n" << prjText;
    // The world file holds the centre of the first pixel.
    std::ifstream tfw(dir / "map.tfw");
    double v[6];
    for (double& x : v) tfw >> x;
    EXPECT_EQ(v[0], 2);
    EXPECT_EQ(v[3], -2);
    // Half a pixel in from the corner: 500000 + 0.5 * 2 = 500001 and 5000000 + 0.5 * -2 = 4999999.
    EXPECT_EQ(v[4], 500001);
    EXPECT_EQ(v[5], 4999999);
    // Read back: the same terms on the same system.
    const auto def = ReadBack();
    ASSERT_TRUE(def);
    // The casts below are unchecked, so the type must be settled first.
    ASSERT_EQ(def->Type(), gcs::CS_TYPE_GCS);
    const gcs::WarpDef* warp = static_cast<const gcs::GCSDef&>(*def).GetWarp();
    ASSERT_TRUE(warp);
    double c[6];
    warp->GetCoefficients(c);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(c[i], kTerms[i], 1e-9) << i;
    shr::GString why;
    EXPECT_TRUE(static_cast<const gcs::GCSDef&>(*def).Compare(system, false, &why)) << why.ToUtf8();
}

TEST_F(SideFiles, OwnKindsAreReadBackAlone)
{
    for (gcs::ReferenceFileKind kind : {gcs::REF_FILE_VTR, gcs::REF_FILE_VTR2, gcs::REF_FILE_RSF}) {
        SCOPED_TRACE(kind);
        gcs::GCSFileWriter writer(shr::GString::FromUtf8(data));
        // Clears the previous round's file, which the reader might otherwise pick up instead of
        // the kind under test. On the first round there is nothing to remove, which is no error.
        writer.DeleteReferenceFiles(gcs::REF_FILE_ALL);
        writer.SetSystem(system);
        ASSERT_TRUE(writer.WriteReferenceFiles(kind));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
        const auto def = ReadBack();
        ASSERT_TRUE(def);
        shr::GString why;
        EXPECT_TRUE(static_cast<const gcs::GCSDef&>(*def).Compare(system, false, &why)) << why.ToUtf8();
    }
}

TEST_F(SideFiles, WithoutTermsOnlyThePrjIsWrittenAndDeletingTakesTheKindsAsked)
{
    gcs::GCSDef bare = system;
    bare.SetWarp(nullptr);
    gcs::GCSFileWriter writer(shr::GString::FromUtf8(data));
    writer.SetSystem(bare);
    // Without a warp the kinds that need terms are skipped, and skipping them does not count as a
    // failure.
    ASSERT_TRUE(writer.WriteReferenceFiles(gcs::REF_FILE_ALL));
    EXPECT_TRUE(std::filesystem::exists(dir / "map.prj"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);

    writer.SetSystem(system);
    ASSERT_TRUE(writer.WriteReferenceFiles(gcs::REF_FILE_ALL));
    // Three own files, the world file and the .prj, which replaces the one written before.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 5);
    writer.DeleteReferenceFiles(gcs::REF_FILE_WORLD | gcs::REF_FILE_VTR);
    EXPECT_FALSE(std::filesystem::exists(dir / "map.tfw"));
    EXPECT_FALSE(std::filesystem::exists(dir / "map.tif.vtr"));
    // What stays is map.tif.vtr2, map.tif.rsf and map.prj.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 3);
    // A folder that cannot be written: an error naming the file.
    gcs::GCSFileWriter lost(shr::GString::FromUtf8((dir / "missing" / "x.tif").string()));
    lost.SetSystem(system);
    EXPECT_FALSE(lost.WriteReferenceFiles(gcs::REF_FILE_PRJ));
    EXPECT_NE(lost.GetLastError().ToUtf8().find("x.prj"), std::string::npos);
}
