// Grid files written by gdal_translate import with their size, node-centre
// limits, blanks, Z range and system; every node against gdal_translate's
// XYZ listing of the same file.
#include "IoTestSupport.h"

#include "io/GridImport.h"

#include <gtest/gtest.h>
#include <plotix_test/ChildProcess.h>

#include <proj.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using plotix_test::RunShellCommand;

// Each test works in a temporary directory of its own, with one small source grid that GDAL's
// tools turn into the other formats. The presenter keeps the messages, so a test can ask
// afterwards which ones were shown.
class GridImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = plotix_err::SetMessagePresenter(&presenter);
        plotix_err::CErrorReporter::Instance().AllowRepeatedMessages();
        // mkdtemp writes the generated name over the six X's, so the template has to be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/plotix-gridimport-XXXXXX";
        dir = ::mkdtemp(tmpl);
        // 5 columns x 4 rows of 10 m cells from (500000, 4000000), top row
        // first, one blank node; in UTM zone 33 north.
        std::ofstream(dir / "source.asc") << "ncols 5\nnrows 4\nxllcorner 500000\nyllcorner 4000000\ncellsize 10\n"
                                             "NODATA_value -9999\n"
                                             "1 2 3 4 5\n6 7 -9999 9 10.5\n11 12 13 14 15\n16 17 18 19 20.25\n";
        // The stream above is a temporary that is closed at the end of its statement, so the text
        // is complete on disk before gdal_translate opens it. The fractions 10.5 and 20.25 are
        // exact in Float32, which lets the tests compare nodes without a tolerance.
        RunShellCommand("gdal_translate -q -a_srs EPSG:32633 -ot Float32 " + Path("source.asc") + " " + Path("source.tif"));
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        // The presenter is a member and dies with the fixture, so the earlier one has to be back
        // in place before that.
        plotix_err::SetMessagePresenter(previous);
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    // The values of gdal_translate's XYZ listing: rows top first.
    std::vector<double> XyzValues(const std::string& file) const
    {
        // /vsistdout/ is GDAL's virtual file for standard output, so the listing comes back as the
        // command's text. The -q matters: progress output would mix with the numbers, and the loop
        // below ends at the first token that is not one.
        std::istringstream in(RunShellCommand("gdal_translate -q -of XYZ " + file + " /vsistdout/"));
        std::vector<double> values;
        double x, y, z;
        while (in >> x >> y >> z) values.push_back(z);
        return values;
    }
    fs::path dir;
    plotix_test::RecordingPresenter presenter;
    plotix_err::IMessagePresenter* previous = nullptr;
};

}  // namespace

TEST_F(GridImportTest, FormatsWrittenByGdalTranslateImportNodeForNode)
{
    struct Case {
        const char* driver;
        const char* file;
        int format;  // what the import reports
    };
    // The files share one directory, so the three .grd drivers need different base names;
    // otherwise one output would replace another.
    const Case cases[] = {
        {"AAIGrid", "g.asc", 25}, {"XYZ", "g.xyz", 3},   {"EHdr", "g.bil", 26},
        {"GS7BG", "g.grd", 6},    {"GSAG", "g6a.grd", 2}, {"GSBG", "g6b.grd", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver);
        const std::string file = Path(c.file);
        const std::string out = RunShellCommand(std::string("gdal_translate -q -of ") + c.driver + " " + Path("source.tif") + " " + file);
        ASSERT_TRUE(fs::exists(file)) << out;
        plotix::CGrid grid;
        // Format 0 leaves the choice of filter to the import, and the false keeps dialogs out, so
        // the file has to be recognised without help.
        ASSERT_TRUE(ImportGrid(grid, CString::FromUtf8(file), IMPORT_GRID_WHOLE, 0, false));
        EXPECT_EQ(grid.GetGrid().GetFileFormat(), c.format);
        ASSERT_EQ(grid.GetColumns(), 5);
        ASSERT_EQ(grid.GetRows(), 4);
        // The source header gives the corner of the cells, while a grid's limits are node centres,
        // half a cell further in: 500000 + 5 = 500005, and four steps of 10 on, 500045. In Y,
        // 4000005 plus three steps gives 4000035.
        EXPECT_NEAR(grid.GetXMin(), 500005, 1e-6);
        EXPECT_NEAR(grid.GetXMax(), 500045, 1e-6);
        EXPECT_NEAR(grid.GetYMin(), 4000005, 1e-6);
        EXPECT_NEAR(grid.GetYMax(), 4000035, 1e-6);
        const std::vector<double> xyz = XyzValues(file);
        // A fatal check, because the index computed below would run past the end of a shorter
        // listing.
        ASSERT_EQ(xyz.size(), 20u);
        int blanks = 0;
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 5; ++col) {
                // Grid row 0 is the bottom row, but the listing starts at the top, hence 3 - r.
                // Column 4 of row 2 reads entry (3 - 2) * 5 + 4 = 9, which is 10.5.
                const double node = grid.GetNode(col, r), expected = xyz[static_cast<std::size_t>(3 - r) * 5 + col];
                if (grid.IsBlank(node)) {
                    ++blanks;
                    // The blank is the third value of the second line from the top, so it is
                    // column 2 and, counted from the bottom, row 2.
                    EXPECT_EQ(col, 2);
                    EXPECT_EQ(r, 2);
                } else {
                    EXPECT_EQ(node, expected) << col << "," << r;
                }
            }
        // The XYZ format has no blank value: its -9999 is a value there.
        EXPECT_EQ(blanks, std::string(c.driver) == "XYZ" ? 0 : 1);
        // The limits are worked out again from the nodes, so ZMax checks the stored values and not
        // a range copied from a header. The XYZ file's -9999 can only lower the minimum, so the
        // maximum is the same for every format.
        grid.GetGrid().UpdateZLimits();
        EXPECT_EQ(grid.GetGrid().ZMax(), 20.25);
        // The system that gdalsrsinfo finds for the file (in the file or
        // its side files), or none.
        std::string oracle = RunShellCommand("gdalsrsinfo -o proj4 " + file);
        while (!oracle.empty() && std::isspace(static_cast<unsigned char>(oracle.back()))) oracle.pop_back();
        const bool hasSystem = oracle.find("+proj=") != std::string::npos;
        ASSERT_EQ(grid.GetSystem().HasProjection(), hasSystem) << oracle;
        if (hasSystem) {
            // The definition is cut out from "+proj=" on, so text that the tool prints before it
            // does not reach proj_create.
            PJ* theirs = proj_create(nullptr, oracle.substr(oracle.find("+proj=")).c_str());
            PJ* ours = proj_create(nullptr, grid.GetSystem().GetGCSDef().ProjString().c_str());
            // proj_create returns null for a definition it cannot use, and the transformations
            // below need both objects.
            ASSERT_TRUE(theirs && ours);
            // The same projection: a point lands at the same place.
            PJ_COORD lonLat = proj_coord(proj_torad(15.7), proj_torad(45.3), 0, 0);
            // Comparing the projected point avoids comparing definition strings, which can differ
            // in wording for the same system. Longitude comes first, in radians, and the results
            // may differ by at most a millionth of a metre.
            const PJ_COORD a = proj_trans(ours, PJ_FWD, lonLat), b = proj_trans(theirs, PJ_FWD, lonLat);
            EXPECT_NEAR(a.xy.x, b.xy.x, 1e-6) << grid.GetSystem().GetGCSDef().ProjString() << " / " << oracle;
            EXPECT_NEAR(a.xy.y, b.xy.y, 1e-6);
            proj_destroy(theirs);
            proj_destroy(ours);
        }
    }
}

TEST_F(GridImportTest, HeaderZRangeSubGridAndInfo)
{
    const CString file = CString::FromUtf8(Path("source.tif"));
    plotix::CGrid header;
    ASSERT_TRUE(ImportGrid(header, file, IMPORT_GRID_HEADER, 0, false));
    EXPECT_EQ(header.GetRows(), 4);
    // A header read gives the size but leaves the grid without nodes.
    EXPECT_FALSE(header.GetGrid().HasNodes());

    plotix::CGrid range;
    ASSERT_TRUE(ImportGrid(range, file, IMPORT_GRID_ZRANGE, 0, false));
    EXPECT_EQ(range.GetGrid().ZMin(), 1);
    EXPECT_EQ(range.GetGrid().ZMax(), 20.25);

    // The members are first row, last row and row step, then the same for columns. Rows 0 to 3 in
    // steps of 2 give rows 0 and 2; columns 1 to 4 in steps of 3 give columns 1 and 4. The result
    // is 2 x 2, and its last column keeps the source's XMax.
    const plotix::SubGrid sg{0, 3, 2, 1, 4, 3};
    plotix::CGrid sub;
    ASSERT_TRUE(ImportGrid(sub, file, IMPORT_GRID_WHOLE, 0, false, nullptr, &sg));
    ASSERT_EQ(sub.GetRows(), 2);
    ASSERT_EQ(sub.GetColumns(), 2);
    EXPECT_EQ(sub.GetNode(0, 0), 17);  // column 1 of the bottom row
    EXPECT_EQ(sub.GetNode(1, 1), 10.5);  // column 4 of row 2
    EXPECT_NEAR(sub.GetXMax(), 500045, 1e-6);

    // The information text reads the header: the binary grid's header holds
    // its Z range, the GeoTIFF's does not.
    RunShellCommand("gdal_translate -q -of GS7BG " + Path("source.tif") + " " + Path("g7.grd"));
    const std::string info = GetGridFileInfo(CString::FromUtf8(Path("g7.grd")), 0).ToUtf8();
    EXPECT_NE(info.find("Size:\t4 rows x 5 columns\r\nxMin:\t500005\txMax:\t500045\r\n"), std::string::npos) << info;
    EXPECT_NE(info.find("zMin:\t1\tzMax:\t20.25\r\n"), std::string::npos) << info;
    // With a start position of 0, rfind can match only at the beginning, so this tests that the
    // text starts with the name line.
    EXPECT_EQ(info.rfind("Name:\t" + Path("g7.grd") + "\r\nFormat:\t", 0), 0u) << info;
    const std::string tif = GetGridFileInfo(file, 0).ToUtf8();
    EXPECT_NE(tif.find("zMin:\tn/a         \tzMax:\tn/a         \r\n"), std::string::npos) << tif;

    // Every node blank: no Z range.
    std::ofstream(dir / "blank.asc") << "ncols 2\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\nNODATA_value -1\n-1 -1\n-1 -1\n";
    const std::string blank = GetGridFileInfo(CString::FromUtf8(Path("blank.asc")), 0).ToUtf8();
    EXPECT_NE(blank.find("zMin:\tn/a         \tzMax:\tn/a         \r\n"), std::string::npos) << blank;
}

TEST_F(GridImportTest, NanNodataReadsAsBlank)
{
    const std::string out = RunShellCommand("gdal_translate -q -a_nodata nan -ot Float32 " + Path("source.asc") + " " +
                                            Path("nan.tif"));
    plotix::CGrid grid;
    ASSERT_TRUE(ImportGrid(grid, CString::FromUtf8(Path("nan.tif")), IMPORT_GRID_WHOLE, 0, false)) << out;
    EXPECT_EQ(grid.GetNode(0, 0), 16);
    // NaN is not equal even to itself, so a blank test made with == alone would answer false here.
    EXPECT_TRUE(grid.IsBlank(std::nan("")));
}

TEST_F(GridImportTest, FormatIds)
{
    // The conversions are not inverses: formats 1 and 2 both have the id "rgrd", but that id gives
    // back 6. An unknown id gives 0, the value that asks the import to choose for itself.
    EXPECT_EQ(GridFormatFromId("rgrd"), 6);
    EXPECT_EQ(GridFormatFromId("asc"), 25);
    EXPECT_EQ(GridFormatFromId("nope"), 0);
    EXPECT_STREQ(GridFormatId(1), "rgrd");
    EXPECT_STREQ(GridFormatId(2), "rgrd");
    EXPECT_STREQ(GridFormatId(3), "xyz");
}

TEST_F(GridImportTest, FilesThatAreNoGridFailAndLeaveTheGrid)
{
    // The header promises about 10^16 nodes and two values follow. The import has to refuse this
    // by returning false, without an exception reaching the caller.
    std::ofstream(dir / "junk.asc") << "ncols 99999999\nnrows 99999999\nxllcorner 0\nyllcorner 0\ncellsize 1\n1 2\n";
    std::ofstream(dir / "text.txt") << "hello";
    plotix::CGrid grid;
    // The grid is filled first and then reused for every failing import below, so the column count
    // at the end shows that none of them touched it.
    ASSERT_TRUE(ImportGrid(grid, CString::FromUtf8(Path("source.tif")), IMPORT_GRID_WHOLE, 0, false));
    for (const char* name : {"junk.asc", "text.txt"})
        EXPECT_FALSE(ImportGrid(grid, CString::FromUtf8(Path(name)), IMPORT_GRID_WHOLE, 0, false)) << name;
    EXPECT_TRUE(presenter.Saw("Unknown file type for file")) << presenter.texts.size();
    // A missing file is reported by an exception, unlike an unreadable one, which gives false;
    // callers have to handle both.
    EXPECT_THROW(ImportGrid(grid, CString::FromUtf8(Path("missing.asc")), IMPORT_GRID_WHOLE, 0, false),
                 plotix_err::PlotixWarning);
    // Asked for one format, a file of another is not read.
    EXPECT_FALSE(ImportGrid(grid, CString::FromUtf8(Path("source.tif")), IMPORT_GRID_WHOLE, 25, false));
    EXPECT_EQ(grid.GetColumns(), 5);
}
