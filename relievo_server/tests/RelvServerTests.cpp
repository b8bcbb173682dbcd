// The contouring link's messages and the server's model, in-process: what
// the decoders refuse, how the model answers bad calls, and the grids its
// grid-data call writes, against gdal_grid and gmt surface.
#include "RelvServer.h"

#include <plotix_test/ChildProcess.h>
#include <plotix_test/GridRaster.h>

#include <gtest/gtest.h>

#include <gdal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <stdlib.h>

using namespace relv;

namespace {

// Gives a test its own directory and deletes it with everything in it when the object goes out of
// scope. Keep one object per directory: a copy would hold the same path, and the first destructor
// to run would remove the files the other still uses.
struct TempDir {
    std::string path;
    TempDir()
    {
        char pattern[] = "/tmp/relv-server-XXXXXX";
        // mkdtemp replaces the six X in place, so the pattern has to be a writable array and not a
        // string literal.
        path = ::mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    // Because / binds tighter than +, an expression such as "gdalinfo " + dir / "ours.tif" joins
    // the path first and then prepends the command.
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// Takes the message by value, so one valid message can serve several cases, each damaged at a
// different byte. An offset outside the message throws instead of writing past its end.
Bytes WithByte(Bytes b, std::size_t at, std::uint8_t v)
{
    b.at(at) = v;
    return b;
}

// The 57 arguments with the rows every method sends.
std::vector<Variant> GridArgs(const std::string& data, const std::string& out, int code, int cols, int rows, double x0,
                              double x1, double y0, double y1)
{
    std::vector<Variant> a(app::kGridDataArguments, Variant::Missing());
    // Widening char by char is right only for ASCII paths, which the temporary directory and the
    // file names used here are.
    a[0] = Variant::Text(std::u16string(data.begin(), data.end()));
    a[1] = Variant::Long(1), a[2] = Variant::Long(2), a[3] = Variant::Long(3);
    // These count grid nodes, not cells, and the limits that follow are the coordinates of the
    // outermost nodes.
    a[8] = Variant::Long(cols), a[9] = Variant::Long(rows);
    a[10] = Variant::Double(x0), a[11] = Variant::Double(x1), a[12] = Variant::Double(y0), a[13] = Variant::Double(y1);
    a[14] = Variant::Int(code), a[15] = Variant::Long(0);
    // Indices here count from 0, while the option lists further down count positions from 1, so
    // this is position 50. Whatever is not set stays Missing, and a test overwrites the positions
    // it cares about.
    a[49] = Variant::Text(std::u16string(out.begin(), out.end()));
    a[50] = Variant::Long(2);
    return a;
}

using Raster = plotix_test::GridRaster;

}  // namespace

// Starts from valid messages, spoils one thing in each and expects the decoder to fail with the
// fitting reason, so that a refusal for some other cause does not pass. A round trip of a good
// call follows.
TEST(RelvWire, DecodersRefuseBadMessagesWithAReason)
{
    const Bytes call = EncodeCall({1, app::PutVisible, {Variant::Bool(true)}});
    const Bytes answer = EncodeAnswer({0, u"", Variant::Text(u"13")});
    Bytes manyArgs = EncodeCall({1, 0, {}});
    // Only the count changes and no arguments follow, so the decoder has to check the count before
    // it reads on; otherwise the reason would be that the message ends early.
    manyArgs[12] = 65;  // the argument count
    Bytes longText = answer;
    // The length becomes 65535, over the cap of 32768. The message holds far fewer characters, so
    // the cap must be tested before the text is read.
    longText[8] = 0xFF, longText[9] = 0xFF;  // the description's length
    // The offsets follow the layout of the encoded call: byte 16 starts the first argument's type
    // and byte 18 its value. Boolean true travels as -1, so putting 1 in one of its bytes gives a
    // value that is neither true nor false.
    struct Case {
        const char* name;
        Bytes bytes;
        bool isCall;
        const char* reason;
    } cases[] = {
        {"empty", {}, true, "ends early"},
        {"an answer read as a call", answer, true, "not a call"},
        {"more than 64 arguments", manyArgs, true, "more than 64 arguments"},
        {"unknown type", WithByte(call, 16, 99), true, "unknown argument type 99"},
        {"Boolean 1", WithByte(call, 18, 1), true, "neither -1 nor 0"},
        {"cut short", Bytes(call.begin(), call.end() - 1), true, "ends early"},
        {"bytes after the end", [&] { Bytes b = call; b.push_back(0); return b; }(), true, "after its end"},
        {"a call read as an answer", call, false, "not an answer"},
        {"a text beyond the cap", longText, false, "longer than 32768"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        Call decodedCall;
        Answer decodedAnswer;
        // The flag picks the decoder, not the kind of message, which is how a call gets fed to the
        // answer decoder and the reverse. For the empty case data() may be null, with size 0.
        const bool ok = c.isCall ? DecodeCall(c.bytes.data(), c.bytes.size(), decodedCall, error)
                                 : DecodeAnswer(c.bytes.data(), c.bytes.size(), decodedAnswer, error);
        EXPECT_FALSE(ok);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // what both ends send comes back whole
    Call back;
    std::string error;
    // Missing, null text and a default Variant carry no value of their own, so the comparison
    // shows that they stay distinct after the round trip. The accented text checks characters
    // outside ASCII.
    const Call sent{7, 3, {Variant::Missing(), Variant::Int(9), Variant::Double(-0.5), Variant::NullText(),
                           Variant::Text(u"\u00e9t\u00e9"), Variant::Object(4), Variant()}};
    const Bytes bytes = EncodeCall(sent);
    ASSERT_TRUE(DecodeCall(bytes.data(), bytes.size(), back, error)) << error;
    EXPECT_EQ(back.args, sent.args);
}

// Each bad call must come back as a status with a description and leave the server able to answer
// the next one, since one server takes them all in turn.
TEST(RelvServer, BadCallsGiveAutomationErrors)
{
    Server server({u"12", false, false});
    // An object result carries its handle in the integer field. Handle 1 is the application, where
    // every chain of calls starts.
    const std::uint32_t documents = static_cast<std::uint32_t>(server.Dispatch({1, app::GetDocuments, {}}).result.i);
    // The two grid-data cases fix the order of the checks: 56 Missing arguments fail on the count
    // although their types are wrong too, and with the right count of 57 the same values fail on
    // the type.
    struct Case {
        const char* name;
        Call call;
        std::int32_t status;
    } cases[] = {
        {"unknown handle", {99, 0, {}}, E_HANDLE_STATUS},
        {"null handle", {0, 0, {}}, E_HANDLE_STATUS},
        {"unknown entry", {1, 77, {}}, DISP_E_MEMBERNOTFOUND},
        {"diagnostics without the switch", {1, app::Diagnostics, {}}, DISP_E_MEMBERNOTFOUND},
        {"too many arguments", {1, app::GetVersion, {Variant::Long(1)}}, DISP_E_BADPARAMCOUNT},
        {"visibility as a long", {1, app::PutVisible, {Variant::Long(1)}}, DISP_E_TYPEMISMATCH},
        {"document type as a text", {documents, documents::Add, {Variant::Text(u"1")}}, DISP_E_TYPEMISMATCH},
        {"grid data with 56 arguments", {1, app::GridData, std::vector<Variant>(56, Variant::Missing())},
         DISP_E_BADPARAMCOUNT},
        {"grid data without its file", {1, app::GridData, std::vector<Variant>(57, Variant::Missing())},
         DISP_E_TYPEMISMATCH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer a = server.Dispatch(c.call);
        EXPECT_EQ(a.status, c.status);
        EXPECT_FALSE(a.description.empty());
    }
    // None of the refused calls may have ended the server; only the Quit call below does.
    EXPECT_FALSE(server.QuitAsked());
    EXPECT_EQ(server.Dispatch({1, app::Quit, {}}).status, S_OK_STATUS);
    EXPECT_TRUE(server.QuitAsked());
}

TEST(RelvServer, PointFilesAndGridSizesAreChecked)
{
    TempDir dir;
    std::ofstream(dir / "bad.dat") << "1,2,3\r\r\n4,5,6\r\r\n7,eight,9\r\r\n";
    std::ofstream(dir / "good.dat") << "0,0,1\n10,0,2\n0,10,3\n10,10,4\n";
    Server server({u"13", false, false});
    Answer a = server.Dispatch({1, app::GridData, GridArgs(dir / "bad.dat", dir / "a.tif", 1, 10, 10, 0, 10, 0, 10)});
    EXPECT_EQ(a.status, DISP_E_EXCEPTION);
    EXPECT_NE(std::string(a.description.begin(), a.description.end()).find("Line 3 of"), std::string::npos);

    // 10001 columns are too many. The size is refused as an exception status, unlike the unknown
    // method code below, which is an invalid argument.
    a = server.Dispatch({1, app::GridData, GridArgs(dir / "good.dat", dir / "a.tif", 1, 10001, 10, 0, 10, 0, 10)});
    EXPECT_EQ(a.status, DISP_E_EXCEPTION);
    a = server.Dispatch({1, app::GridData, GridArgs(dir / "good.dat", dir / "a.tif", 2, 10, 10, 0, 10, 0, 10)});
    EXPECT_EQ(a.status, E_INVALIDARG_STATUS);  // 2 names no method
    // a grid that cannot be written answers false
    a = server.Dispatch({1, app::GridData, GridArgs(dir / "good.dat", dir / "no/such/a.tif", 1, 10, 10, 0, 10, 0, 10)});
    // The call itself succeeds here and only its result is false, so a caller has to look at both
    // the status and the result.
    EXPECT_EQ(a.status, S_OK_STATUS);
    EXPECT_EQ(a.result, Variant::Bool(false));
    // every method the call names grids
    for (int code : {1, 3, 6, 8, 9}) {
        SCOPED_TRACE(code);
        // All five methods write to the same m.tif, so each one after the first also has to
        // replace an existing file. Four points must be enough for each of them.
        a = server.Dispatch({1, app::GridData, GridArgs(dir / "good.dat", dir / "m.tif", code, 12, 9, 0, 10, 0, 10)});
        EXPECT_EQ(a.result, Variant::Bool(true)) << std::string(a.description.begin(), a.description.end());
    }
}

// Grids the same 40 points with the server and with an outside tool, then compares node by node.
// Inverse distance, nearest and linear gridding must match gdal_grid closely; minimum curvature is
// compared with gmt surface by its median difference.
TEST(RelvServer, GridsAgreeWithGdalGridAndGmtSurface)
{
    TempDir dir;
    // The fixed seed gives the same points on every run, so a failure can be repeated.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    {
        // The same points go out in three forms: with CR CR LF for the server, with a header line
        // for gdal_grid and separated by spaces for gmt. The enclosing block closes the streams,
        // so the files are complete before anything reads them.
        std::ofstream data(dir / "points.dat"), csv(dir / "points.csv"), xyz(dir / "points.xyz");
        // 17 significant digits bring a double back exactly, so all programs start from identical
        // coordinates.
        data.precision(17), csv.precision(17), xyz.precision(17);
        csv << "x,y,z\n";
        for (int i = 0; i < 40; ++i) {
            const double x = 1000 * u(rng), y = 800 * u(rng), z = 40 * std::sin(x / 300) + 25 * std::cos(y / 250) + x / 50;
            data << x << ',' << y << ',' << z << "\r\r\n";
            csv << x << ',' << y << ',' << z << '\n';
            xyz << x << ' ' << y << ' ' << z << '\n';
        }
    }
    // Tells gdal_grid which CSV columns are coordinates; the layer name must match its -l option.
    // The temporary stream closes at the end of the statement.
    std::ofstream(dir / "points.vrt")
        << "<OGRVRTDataSource><OGRVRTLayer name=\"points\"><SrcDataSource>" << (dir / "points.csv")
        << "</SrcDataSource><SrcLayer>points</SrcLayer><GeometryType>wkbPoint25D</GeometryType>"
           "<GeometryField encoding=\"PointFromColumns\" x=\"x\" y=\"y\" z=\"z\"/></OGRVRTLayer></OGRVRTDataSource>";
    const int cols = 26, rows = 21;
    // The outermost nodes lie on the limits, so 26 columns span 25 steps: dx = 1000 / 25 = 40, and
    // dy = 800 / 20 = 40.
    const double x0 = 0, x1 = 1000, y0 = 0, y1 = 800, dx = (x1 - x0) / (cols - 1), dy = (y1 - y0) / (rows - 1);
    Server server({u"13", false, false});

    // Each case states the same settings twice, as call arguments and as gdal_grid's algorithm
    // text, and the two must be changed together. Positions 29 and 30, for instance, carry the 3
    // and 0.5 that the text calls power and smoothing.
    struct Case {
        int code;
        std::vector<std::pair<int, Variant>> options;  // 1-based positions
        const char* oracle;
    } cases[] = {
        {1, {{27, Variant::Double(1)}, {28, Variant::Double(0)}, {29, Variant::Double(3)}, {30, Variant::Double(0.5)}},
         "invdist:power=3:smoothing=0.5"},
        {6, {{19, Variant::Double(150)}, {20, Variant::Double(90)}, {21, Variant::Double(30)}},
         "nearest:radius1=150:radius2=90:angle=30"},
        {9, {}, "linear:radius=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oracle);
        std::vector<Variant> args = GridArgs(dir / "points.dat", dir / "ours.tif", c.code, cols, rows, x0, x1, y0, y1);
        // Turns a position counted from 1 into an index, so position 27 lands in args[26].
        for (const auto& [position, v] : c.options) args[position - 1] = v;
        const Answer a = server.Dispatch({1, app::GridData, args});
        ASSERT_EQ(a.result, Variant::Bool(true));

        // the size and limits as gdalinfo reports them
        const std::string info = plotix_test::RunShellCommand("gdalinfo " + dir / "ours.tif");
        EXPECT_NE(info.find("Driver: GTiff"), std::string::npos) << info;
        EXPECT_NE(info.find("Size is 26, 21"), std::string::npos) << info;
        EXPECT_NE(info.find("Type=Float32"), std::string::npos) << info;
        EXPECT_NE(info.find("NoData Value=1.70141"), std::string::npos) << info;

        char extent[256];
        // gdal_grid takes the outer edges of the raster and computes at cell centres, so the
        // extent grows by half a step on each side. In x that is -20 to 1020, and 1040 / 26
        // columns gives 40 again, with centres at 0, 40, 80 and so on.
        std::snprintf(extent, sizeof extent, " -txe %.17g %.17g -tye %.17g %.17g -outsize %d %d", x0 - dx / 2,
                      x1 + dx / 2, y0 - dy / 2, y1 + dy / 2, cols, rows);
        const std::string cmd = "gdal_grid -q -ot Float32 -of GTiff -a " + std::string(c.oracle) +
                                ":nodata=1.70141e38" + extent + " -l points " + dir / "points.vrt" + " " + dir / "oracle.tif";
        const std::string out = plotix_test::RunShellCommand(cmd);
        Raster ours, theirs;
        ASSERT_TRUE(ours.Load(dir / "ours.tif"));
        ASSERT_TRUE(theirs.Load(dir / "oracle.tif")) << cmd << "\n" << out;
        ASSERT_EQ(ours.cols, cols);
        ASSERT_EQ(ours.rows, rows);
        // A geotransform's origin is the outer corner of the top left cell, not its centre: here
        // -20 and 820.
        EXPECT_NEAR(ours.gt[0], x0 - dx / 2, 1e-9);
        EXPECT_NEAR(ours.gt[3], y1 + dy / 2, 1e-9);
        for (int r = 0; r < rows; ++r)
            for (int col = 0; col < cols; ++col) {
                const double x = x0 + col * dx, y = y0 + r * dy, a = ours.At(x, y), b = theirs.At(x, y);
                // A threshold and not equality, since the no-data value 1.70141e38 is rounded when
                // stored as Float32. Real values here stay near 100 at most. Where gdal_grid finds
                // no value, the server must have none either.
                if (b >= 1e38) {
                    EXPECT_EQ(a, ours.noData) << col << "," << r;
                } else {
                    // The tolerance is relative for values above 1 and a flat 1e-6 below: a value
                    // of 40 may differ by 0.00004, which leaves room for Float32 rounding.
                    EXPECT_NEAR(a, b, 1e-6 * std::max(1.0, std::fabs(b))) << col << "," << r;
                }
            }
    }

    // minimum curvature against gmt surface with tension 0
    double zMin = HUGE_VAL, zMax = -HUGE_VAL;
    {
        std::ifstream in(dir / "points.xyz");
        for (double x, y, z; in >> x >> y >> z;) zMin = std::min(zMin, z), zMax = std::max(zMax, z);
    }
    const double range = zMax - zMin;
    std::vector<Variant> args = GridArgs(dir / "points.dat", dir / "mc.tif", 3, cols, rows, x0, x1, y0, y1);
    // Positions 35 and 36 get the limit and the iteration count that gmt receives as -C and -N.
    // The limit scales with the data's range, so both solvers stop on comparable terms.
    args[35 - 1] = Variant::Double(1e-6 * range);
    args[36 - 1] = Variant::Long(20000);
    args[37 - 1] = Variant::Double(0), args[38 - 1] = Variant::Double(0), args[39 - 1] = Variant::Double(1.4);
    ASSERT_EQ(server.Dispatch({1, app::GridData, args}).result, Variant::Bool(true));
    Raster mc;
    ASSERT_TRUE(mc.Load(dir / "mc.tif"));
    char cmd[1024];
    // The region is written out as literals and has to follow x0 to y1 if those change. The &&
    // keeps grd2xyz from printing an old or missing grid when surface fails.
    std::snprintf(cmd, sizeof cmd, "gmt surface %s -R0/1000/0/800 -I%.17g/%.17g -T0 -N20000 -C%.17g -G%s && gmt grd2xyz %s",
                  (dir / "points.xyz").c_str(), dx, dy, 1e-6 * range, (dir / "gmt.nc").c_str(), (dir / "gmt.nc").c_str());
    std::istringstream in(plotix_test::RunShellCommand(cmd));
    std::vector<double> diffs;
    for (std::string line; std::getline(in, line);) {
        std::istringstream l(line);
        double x, y, z;
        // Lines that are not three numbers, such as a tool's messages, are passed over. The count
        // below then demands exactly 26 * 21 = 546 nodes, so a node lost this way still fails the
        // test.
        if (l >> x >> y >> z) diffs.push_back(std::fabs(mc.At(x, y) - z));
    }
    ASSERT_EQ(diffs.size(), static_cast<std::size_t>(cols * rows)) << cmd;
    // Only the middle element has to be in place, so a full sort is not needed. Judging by the
    // median lets a minority of nodes differ more than 1% of the range.
    std::nth_element(diffs.begin(), diffs.begin() + diffs.size() / 2, diffs.end());
    EXPECT_LT(diffs[diffs.size() / 2], 0.01 * range);
}

// Runs the whole chain from points to grid, maps and layer once for version 12 and once for 13,
// because the entry that sets image limits differs between them.
TEST(RelvServer, MapsOfAGridAndImageLimitsByVersion)
{
    TempDir dir;
    std::ofstream(dir / "good.dat") << "0,0,1\n10,0,2\n0,10,3\n10,10,4\n5,5,9\n";
    for (const char16_t* version : {u"12", u"13"}) {
        Server server({version, false, true});
        ASSERT_EQ(server.Dispatch({1, app::GridData, GridArgs(dir / "good.dat", dir / "g.tif", 1, 20, 20, 0, 10, 0, 10)})
                      .result,
                  Variant::Bool(true));
        const std::uint32_t documents = static_cast<std::uint32_t>(server.Dispatch({1, app::GetDocuments, {}}).result.i);
        // The local variable hides the namespace of the same name only where a plain name is
        // looked up; before :: the compiler considers just namespaces and types, so documents::Add
        // still finds the entry. The same holds for shapes, layers and layer below.
        const std::uint32_t doc = static_cast<std::uint32_t>(server.Dispatch({documents, documents::Add, {Variant::Long(1)}}).result.i);
        const std::uint32_t shapes = static_cast<std::uint32_t>(server.Dispatch({doc, plotdoc::GetShapes, {}}).result.i);
        const std::string grid = dir / "g.tif";
        const Variant path = Variant::Text(std::u16string(grid.begin(), grid.end()));
        for (std::uint32_t entry : {shapes::AddContourMap, shapes::AddImageMap, shapes::AddReliefMap})
            EXPECT_EQ(server.Dispatch({shapes, entry, {path}}).status, S_OK_STATUS);
        // The maps are written beside the grid, and their names are the grid's whole file name
        // plus a suffix.
        for (const char* made : {"g.tif-contour.gpkg", "g.tif-image.tif", "g.tif-relief.tif"})
            EXPECT_TRUE(std::filesystem::exists(dir / made)) << made;
        // a grid in local units: the contours are in the undefined Cartesian
        // system, not the undefined geographic one (srs_id 0)
        const std::string srs = plotix_test::RunShellCommand(
            "sqlite3 " + (dir / "g.tif-contour.gpkg") +
            " \"select srs_id from gpkg_geometry_columns where table_name='contour'\"");
        EXPECT_EQ(srs, "-1\n");
        // an unreadable base map is an automation error
        std::ofstream(dir / "junk.tif") << "not an image";
        const std::string junk = dir / "junk.tif";
        EXPECT_EQ(server.Dispatch({shapes, shapes::AddBaseMap, {Variant::Text(std::u16string(junk.begin(), junk.end())),
                                                                Variant::Text(u"")}})
                      .status,
                  DISP_E_EXCEPTION);
        // The grid file doubles as a readable image for the base map. Its result is the handle of
        // the new map, from which the calls below reach the layers and then the layer.
        const Answer base = server.Dispatch({shapes, shapes::AddBaseMap, {path, Variant::Text(u"")}});
        ASSERT_EQ(base.status, S_OK_STATUS);
        const auto layers = static_cast<std::uint32_t>(server.Dispatch({static_cast<std::uint32_t>(base.result.i), map::GetLayers, {}}).result.i);
        const auto layer = static_cast<std::uint32_t>(server.Dispatch({layers, layers::Item, {Variant::Long(1)}}).result.i);
        const std::vector<Variant> limits = {Variant::Double(1), Variant::Double(2), Variant::Double(3), Variant::Double(4)};
        const bool is13 = server.MajorVersion() >= 13;
        // Version 13 knows the older entry but not with four arguments, while version 12 lacks the
        // newer entry altogether. Exactly one of the two calls therefore succeeds in each pass,
        // and the other fails visibly.
        EXPECT_EQ(server.Dispatch({layer, layer::SetImageLimitsBefore13, limits}).status,
                  is13 ? DISP_E_BADPARAMCOUNT : S_OK_STATUS);
        EXPECT_EQ(server.Dispatch({layer, layer::SetImageLimits13, limits}).status,
                  is13 ? S_OK_STATUS : DISP_E_MEMBERNOTFOUND);
        // Whichever entry took the limits, they must be recorded in the order they were passed.
        EXPECT_NE(server.Diagnostics().find("limits 1 2 3 4"), std::string::npos) << server.Diagnostics();
    }
}
