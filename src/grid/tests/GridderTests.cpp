// The gridding data file and the gridder against gdal_grid on the same
// points and nodes.
#include "grid/GridData.h"
#include <gridding/Gridder.h>
#include <gridding/Surface.h>

#include <gdal.h>
#include <gtest/gtest.h>
#include <plotix_test/ChildProcess.h>
#include <plotix_test/GridRaster.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <unistd.h>

using namespace plotix;
namespace fs = std::filesystem;

namespace {

// A fresh folder for one test, removed with all its contents when the object goes out of scope.
// Declare it before anything that uses its files.
class TempDir {
public:
    TempDir()
    {
        // A writable array and not a literal pointer, because mkdtemp replaces the six X
        // characters in place.
        char tmpl[] = "/tmp/plotix-gridder-XXXXXX";
        m_path = ::mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(m_path); }
    // Returns a string so that paths can be joined straight into shell commands and messages. An
    // empty name gives the folder with a trailing slash, which the GMT command uses for its cd.
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
    fs::path m_path;
};

using plotix_test::ReadFile;

using plotix_test::RunShellCommand;

// Builds a point set from braces, in the order given, so tests can spell out their points in one
// expression.
grd::CData Points(std::initializer_list<grd::CDatum> list)
{
    grd::CData d;
    for (const auto& p : list) d.push_back(p);
    return d;
}

}  // namespace

// Pins the exact bytes of the data file: comma separated, shortest digits that read back to the
// same double, and two carriage returns before each line feed.
TEST(GridDataFile, LinesInShortestFormEndedCrCrLf)
{
    TempDir dir;
    const std::string path = dir / "a.grd.dat";
    std::string error;
    ASSERT_TRUE(WriteGridDataFile(Points({{1, 2, 10}, {3, 4, 20}, {5, 6, 30}}), path, error)) << error;
    EXPECT_EQ(ReadFile(path), "1,2,10\r\r\n3,4,20\r\r\n5,6,30\r\r\n");

    // Covers both exponent signs as well as plain decimals: -1e-7 comes out with a two-digit
    // exponent as -1e-07, and 0.1 stays 0.1 instead of gaining 17 digits. Writing to the same path
    // again must replace the three earlier lines.
    ASSERT_TRUE(WriteGridDataFile(Points({{512345.67, 0.5, 2}, {-1e-7, 1e21, 0.1}}), path, error)) << error;
    EXPECT_EQ(ReadFile(path), "512345.67,0.5,2\r\r\n-1e-07,1e+21,0.1\r\r\n");

    // Read back, every number is the one written.
    grd::CData back;
    ASSERT_TRUE(ReadGridDataFile(path, back, error));
    ASSERT_EQ(back.size(), 2u);
    // Compared exactly, without a tolerance: the shortest form is only acceptable if no bit is
    // lost on the way back.
    EXPECT_EQ(back[0].X(), 512345.67);
    EXPECT_EQ(back[1].Z(), 0.1);
}

TEST(GridDataFile, ReplacesALinkInsteadOfWritingThroughIt)
{
    TempDir dir;
    const std::string victim = dir / "victim.txt", path = dir / "plotix.grd.dat";
    { std::ofstream(victim) << "keep"; }
    // The output path is now a link to the victim file. A plain open for writing would follow it
    // and truncate the victim.
    fs::create_symlink(victim, path);
    std::string error;
    ASSERT_TRUE(WriteGridDataFile(Points({{1, 2, 3}}), path, error)) << error;
    EXPECT_EQ(ReadFile(victim), "keep");
    // The link itself must be gone and a regular file must stand in its place, which the content
    // check after this reads.
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(ReadFile(path), "1,2,3\r\r\n");
    // A folder that does not exist: the reason names the file, nothing is left.
    EXPECT_FALSE(WriteGridDataFile(Points({{1, 2, 3}}), dir / "no/such.dat", error));
    EXPECT_EQ(error, "File " + (dir / "no/such.dat") + " could not be created!");
}

// The three points span 4 by 4 units, so the diagonal is sqrt(32) = 5.657. Both search ranges are
// expected as 5.66, that is, rounded to two decimals.
TEST(GridDataOptions, FollowThePoints)
{
    GriddingOptions o;
    FitOptionsToPoints(Points({{1, 2, 10}, {3, 4, 20}, {5, 6, 30}}), o);
    EXPECT_EQ(o.xMin, 1);
    EXPECT_EQ(o.xMax, 5);
    EXPECT_EQ(o.yMin, 2);
    EXPECT_EQ(o.yMax, 6);
    EXPECT_DOUBLE_EQ(o.r2Factor, 0.43);
    EXPECT_DOUBLE_EQ(o.searchRange1, 5.66);
    EXPECT_DOUBLE_EQ(o.searchRange2, 5.66);
    // One point: no range, the smallest diagonal, n taken as 1.
    FitOptionsToPoints(Points({{7, 7, 1}}), o);
    EXPECT_EQ(o.xMin, 7);
    // With a single point the extent has no size, yet the search range has to stay above zero.
    EXPECT_GT(o.searchRange1, 0);
    GriddingOptions untouched;
    // An empty set has no extent to follow, so the options must keep the values they were
    // constructed with.
    FitOptionsToPoints(grd::CData(), untouched);
    EXPECT_EQ(untouched.searchRange1, 11.4);
}

// Puts a non-finite number in x, y and z in turn, between two good points. The bad ones are
// dropped without stopping the collection, so the fifth append ends up at index 1.
TEST(GridDataCollector, LeavesOutPointsThatAreNotFinite)
{
    grd::CData data;
    CGridDataCollector collector(data);
    IXYZData& in = collector;
    in.AppendDatum(1, 2, 3);
    in.AppendDatum(INFINITY, 2, 3);
    in.AppendDatum(1, NAN, 3);
    in.AppendDatum(1, 2, -INFINITY);
    in.AppendDatum(4, 5, 6);
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[1].X(), 4);
}

namespace {

// Pairs one of our methods with the gdal_grid algorithm that must give the same nodes.
struct MethodCase {
    int method;
    const char* gdalAlgorithm;  // gdal_grid's -a, without the nodata
};

// Reads band 1 with its geotransform.
using Raster = plotix_test::GridRaster;

}  // namespace

// Writes random points, reads them back and grids them with our code, while gdal_grid grids the
// original points from a CSV. Both results are then compared node by node. Since our side uses the
// points after the round trip through the data file, a loss of digits there would show up here
// too.
TEST(Gridder, AgreesWithGdalGridForInverseDistanceNearestNeighbourAndTriangulation)
{
    // Registers GDAL's drivers in this process; gdal_grid and gdalinfo run as separate processes
    // and do their own registration.
    GDALAllRegister();
    TempDir dir;
    // Points as the dialog writes them.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    grd::CData points;
    for (int i = 0; i < 40; ++i) {
        // The two declarators are evaluated in order, so x takes the first random number and y the
        // second. Coordinates of this size, with a range of about 1000 on top of 500000 or
        // 4000000, also test that precision survives large offsets.
        const double x = 500000 + 1000 * u(rng), y = 4000000 + 800 * u(rng);
        points.push_back({x, y, std::sin(x / 200) * 50 + y / 100});
    }
    const std::string dataFile = dir / "out.grd.dat";
    std::string error;
    ASSERT_TRUE(WriteGridDataFile(points, dataFile, error)) << error;
    grd::CData read;
    ASSERT_TRUE(ReadGridDataFile(dataFile, read, error));
    ASSERT_EQ(read.size(), points.size());
    {
        std::ofstream csv(dir / "points.csv");
        csv << "x,y,z\n";
        // 17 significant digits are enough to restore any double exactly. The enclosing block
        // closes the file, so it is complete on disk before gdal_grid opens it.
        csv.precision(17);
        for (const auto& p : points.vec()) csv << p.x << ',' << p.y << ',' << p.z << '\n';
    }
    // The virtual layer tells GDAL which CSV columns form the 3D points. Its layer name must match
    // the -l argument of the command. The temporary stream is flushed and closed at the end of
    // this statement.
    std::ofstream(dir / "points.vrt")
        << "<OGRVRTDataSource><OGRVRTLayer name=\"points\"><SrcDataSource>" << (dir / "points.csv")
        << "</SrcDataSource><SrcLayer>points</SrcLayer><GeometryType>wkbPoint25D</GeometryType>"
           "<GeometryField encoding=\"PointFromColumns\" x=\"x\" y=\"y\" z=\"z\"/></OGRVRTLayer></OGRVRTDataSource>";

    GriddingOptions o;
    o.xMin = read.XMin(), o.xMax = read.XMax(), o.yMin = read.YMin(), o.yMax = read.YMax();
    o.cols = 21, o.rows = 17;
    o.power = 3, o.smoothing = 0.5;
    // The ellipse is set for all three methods, but only the nearest neighbour string passes it to
    // gdal_grid. The inverse distance string has no radius, so agreement there means that our
    // method uses all points.
    o.searchRange1 = 150, o.searchRange2 = 90, o.searchAngle = 30;
    // The options in these strings repeat the values set in o and must be changed together with
    // them. A radius of 0 for linear makes GDAL leave nodes outside the triangulation empty
    // instead of taking the nearest point.
    const MethodCase cases[] = {
        {GM_INVERSE_DISTANCE, "invdist:power=3:smoothing=0.5"},
        {GM_NEAREST_NEIGHBOR, "nearest:radius1=150:radius2=90:angle=30"},
        {GM_TRIANGULATION, "linear:radius=0"},
    };
    // Nodes lie on both edges of the extent, so 21 columns have 20 steps between them.
    const double dx = (o.xMax - o.xMin) / (o.cols - 1), dy = (o.yMax - o.yMin) / (o.rows - 1);
    for (const MethodCase& c : cases) {
        SCOPED_TRACE(c.gdalAlgorithm);
        o.method = c.method;
        const std::string ours = dir / "out.grd", theirs = dir / "oracle.tif";
        ASSERT_TRUE(GridPoints(read, o, ours, error)) << error;
        char extent[512];
        // gdal_grid computes at the centres of its cells. Widening the extent by half a step on
        // each side puts those centres on our nodes: 21 cells of width dx start at xMin - dx / 2,
        // and the first centre is xMin.
        std::snprintf(extent, sizeof extent, " -txe %.17g %.17g -tye %.17g %.17g -outsize %d %d", o.xMin - dx / 2,
                      o.xMax + dx / 2, o.yMin - dy / 2, o.yMax + dy / 2, o.cols, o.rows);
        // Float64 output avoids rounding the reference values to float. The nodata value is added
        // here for all algorithms, and anything from 1e38 up counts as blank in the comparison.
        const std::string cmd = "gdal_grid -q -ot Float64 -of GTiff -a " + std::string(c.gdalAlgorithm) +
                                ":nodata=1.70141e38" + extent + " -l points " + (dir / "points.vrt") + " " + theirs;
        const std::string out = RunShellCommand(cmd);
        Raster a, b;
        ASSERT_TRUE(a.Load(ours));
        // A failed gdal_grid run shows up here as a missing or unreadable raster, so the command
        // and its output are printed.
        ASSERT_TRUE(b.Load(theirs)) << cmd << "\n" << out;
        ASSERT_EQ(a.cols, o.cols);
        ASSERT_EQ(a.rows, o.rows);
        int blanks = 0;
        for (int r = 0; r < o.rows; ++r)
            for (int col = 0; col < o.cols; ++col) {
                const double x = o.xMin + col * dx, y = o.yMin + r * dy;
                // Looked up by coordinates, so the comparison does not depend on the order in
                // which either file stores its rows.
                const double va = a.At(x, y), vb = b.At(x, y);
                // Blanks must coincide in both directions: a blank on GDAL's side needs one on
                // ours, and a blank of ours against a real value fails the tolerance below.
                if (vb >= 1e38) {
                    ++blanks;
                    EXPECT_GE(va, 1e38) << col << "," << r;
                } else {
                    // Relative tolerance with a floor: the values here are near 40000, which
                    // allows about 4e-5, and values below 1 would be held to 1e-9.
                    EXPECT_NEAR(va, vb, 1e-9 * std::max(1.0, std::fabs(vb))) << col << "," << r;
                }
            }
        if (c.method == GM_INVERSE_DISTANCE) {
            EXPECT_EQ(blanks, 0);
        }

        // gdalinfo reads the size and the extent of cells around the nodes.
        const std::string info = RunShellCommand("gdalinfo -json " + ours);
        EXPECT_NE(info.find("\"driverShortName\":\"GS7BG\""), std::string::npos) << info;
        // gdalinfo's JSON puts each number of the size on a line of its own, so the searched text
        // has to contain the same line breaks and indents.
        std::ostringstream size;
        size << "\"size\":[\n    " << o.cols << ",\n    " << o.rows;
        EXPECT_NE(info.find(size.str()), std::string::npos) << info;
        EXPECT_NEAR(a.gt[0], o.xMin - dx / 2, 1e-6);
        // The geotransform starts at the top edge and its row step is negative. Adding all rows
        // gives the bottom edge, half a step below the lowest node.
        EXPECT_NEAR(a.gt[3] + a.gt[5] * a.rows, o.yMin - dy / 2, 1e-6);
    }
}

// One options object is carried through the whole test. Each value that caused a refusal is set
// back before the next check, so that the next refusal has a single cause.
TEST(Gridder, RefusesWhatMakesNoGrid)
{
    TempDir dir;
    std::string error;
    GriddingOptions o;
    const grd::CData pts = Points({{0, 0, 1}, {100, 100, 2}, {0, 100, 3}});
    o.method = GM_RADIAL_BASIS;
    o.basisFunction = 4;  // no such basis function
    EXPECT_FALSE(GridPoints(pts, o, dir / "a.grd", error));
    o.basisFunction = RBF_MULTIQUADRIC;
    EXPECT_FALSE(GridPoints(Points({{0, 0, 1}, {0, 0, 2}}), o, dir / "a.grd", error));  // coinciding points
    grd::CData many;
    // Runs up to and including the limit and so makes one point too many. The x values are
    // distinct and i % 7 keeps the points off a single line, which leaves the count as the reason
    // to refuse; the message is checked for that.
    for (std::size_t i = 0; i <= kMaxRadialBasisPoints; ++i) many.push_back({double(i), double(i % 7), 1.0});
    EXPECT_FALSE(GridPoints(many, o, dir / "a.grd", error));
    EXPECT_NE(error.find("at most"), std::string::npos) << error;
    o.method = GM_MINIMUM_CURVATURE;
    o.rows = 2;
    EXPECT_FALSE(GridPoints(pts, o, dir / "a.grd", error));
    o.rows = 100;
    // The ratio is a divisor in the anisotropy transform, so zero cannot be used.
    o.anisotropyRatio = 0;
    EXPECT_FALSE(GridPoints(pts, o, dir / "a.grd", error));
    o.anisotropyRatio = 1;
    o.method = GM_TRIANGULATION;
    // An extent without width; afterwards a single row, which would leave no step between rows.
    o.xMax = o.xMin;
    EXPECT_FALSE(GridPoints(pts, o, dir / "a.grd", error));
    o.xMax = 100, o.rows = 1;
    EXPECT_FALSE(GridPoints(pts, o, dir / "a.grd", error));
    o.rows = 10;
    EXPECT_FALSE(GridPoints(grd::CData(), o, dir / "a.grd", error));
    // The control: the same options with three points that form a triangle do make a grid, so the
    // refusals before it came from the changed input.
    EXPECT_TRUE(GridPoints(pts, o, dir / "a.grd", error)) << error;
}

namespace {

// Smooth test data: 60 points over 1000 x 800 units.
grd::CData SmoothPoints(unsigned seed, int count = 60)
{
    // Seeding a local generator gives each test its own repeatable set, whatever other tests have
    // drawn before.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    grd::CData points;
    for (int i = 0; i < count; ++i) {
        const double x = 1000 * u(rng), y = 800 * u(rng);
        // A wave in x, a wave in y and a slope in x, all long compared with the point spacing, so
        // different implementations have little room to diverge.
        points.push_back({x, y, 40 * std::sin(x / 300) + 25 * std::cos(y / 250) + x / 50});
    }
    return points;
}

// Writes one point per line at full precision. The file is closed on return, so a child process
// can read it right away.
void WritePoints(const grd::CData& points, const std::string& path, char sep)
{
    std::ofstream out(path);
    out.precision(17);
    for (const auto& p : points.vec()) out << p.x << sep << p.y << sep << p.z << '\n';
}

// Our node (c, r) of a grid file written by GridPoints.
double OurNode(const Raster& a, int c, int r) { return a.values[static_cast<std::size_t>(a.rows - 1 - r) * a.cols + c]; }

}  // namespace

// Both programs iterate towards the same smooth surface but need not stop at the same values. The
// test therefore limits the median difference to 1 % of the z range, and single nodes may differ
// by more.
TEST(Gridder, MinimumCurvatureAgreesWithGmtSurface)
{
    TempDir dir;
    const grd::CData points = SmoothPoints(11);
    WritePoints(points, dir / "points.xyz", ' ');
    double zMin = HUGE_VAL, zMax = -HUGE_VAL;
    for (const auto& p : points.vec()) zMin = std::min(zMin, p.z), zMax = std::max(zMax, p.z);
    const double range = zMax - zMin;

    struct Case {
        int cols, rows;  // nodes over 0..1000 and 0..800
    };
    // The first case has square cells of 25 by 25, the second has cells of 20 by 40, so an error
    // in handling unequal steps would show.
    for (const Case c : {Case{41, 33}, Case{51, 21}}) {
        SCOPED_TRACE(c.cols);
        GriddingOptions o;
        o.method = GM_MINIMUM_CURVATURE;
        o.xMin = 0, o.xMax = 1000, o.yMin = 0, o.yMax = 800, o.cols = c.cols, o.rows = c.rows;
        // The residual and the iteration limit match the -C and -N arguments of the GMT command.
        // Its -T0 means no tension, which is the pure minimum curvature surface.
        o.maxResidual = 1e-6 * range, o.maxIteration = 20000, o.relaxation = 1.4;
        std::string error;
        ASSERT_TRUE(GridPoints(points, o, dir / "mc.grd", error)) << error;
        Raster ours;
        ASSERT_TRUE(ours.Load(dir / "mc.grd"));
        const double dx = 1000.0 / (c.cols - 1), dy = 800.0 / (c.rows - 1);
        char cmd[512];
        // Run in the test's folder, where GMT leaves its session history.
        std::snprintf(cmd, sizeof cmd,
                      "cd '%s' && gmt surface points.xyz -R0/1000/0/800 -I%.17g/%.17g -T0 -N20000 -C%.17g -Ggmt.nc 2>&1 && "
                      "gmt grd2xyz gmt.nc",
                      (dir / "").c_str(), dx, dy, 1e-6 * range);
        std::istringstream in(RunShellCommand(cmd));
        std::vector<double> diffs;
        double x, y, z;
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream l(line);
            // Messages from surface are merged into this output, so lines that do not begin with
            // three numbers are skipped.
            if (!(l >> x >> y >> z)) continue;
            // Rounded and not truncated: the printed coordinates may fall slightly short of the
            // node, and truncation would then pick its neighbour.
            const int col = static_cast<int>(std::lround(x / dx)), row = static_cast<int>(std::lround(y / dy));
            ASSERT_TRUE(col >= 0 && col < c.cols && row >= 0 && row < c.rows) << line;
            diffs.push_back(std::fabs(OurNode(ours, col, row) - z));
        }
        // Each node must have been reported, for instance 41 * 33 = 1353 in the first case. This
        // also keeps the median from being taken of an empty list.
        ASSERT_EQ(diffs.size(), static_cast<std::size_t>(c.cols * c.rows)) << cmd;
        // Moves the median to the middle position without sorting the rest.
        std::nth_element(diffs.begin(), diffs.begin() + diffs.size() / 2, diffs.end());
        EXPECT_LT(diffs[diffs.size() / 2], 0.01 * range);
    }
}

// Compares four kernels with SciPy on 99 nodes, then checks multilog by two properties that need
// no reference program.
TEST(Gridder, RadialBasisAgreesWithScipy)
{
    TempDir dir;
    const grd::CData points = SmoothPoints(5, 30);
    WritePoints(points, dir / "points.txt", ' ');
    GriddingOptions o;
    o.method = GM_RADIAL_BASIS;
    o.xMin = 0, o.xMax = 1000, o.yMin = 0, o.yMax = 800, o.cols = 11, o.rows = 9;
    struct Case {
        int basis;
        double r2;
        const char* scipy;  // kernel and shape
    };
    // SciPy scales the distance by epsilon, so epsilon is 1 / sqrt(r2): 2500 gives 1/50 and 400
    // gives 1/20. The two spline kernels have no shape parameter there, so ours gets an r2 of
    // practically zero.
    const Case cases[] = {
        {RBF_INVERSE_MULTIQUADRIC, 2500, "kernel='inverse_multiquadric', epsilon=1/50"},
        {RBF_MULTIQUADRIC, 400, "kernel='multiquadric', epsilon=1/20"},
        {RBF_THIN_PLATE_SPLINE, 1e-20, "kernel='thin_plate_spline'"},
        {RBF_NATURAL_CUBIC_SPLINE, 1e-20, "kernel='cubic'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scipy);
        o.basisFunction = c.basis, o.r2Factor = c.r2;
        std::string error;
        ASSERT_TRUE(GridPoints(points, o, dir / "rbf.grd", error)) << error;
        Raster ours;
        ASSERT_TRUE(ours.Load(dir / "rbf.grd"));
        // degree=1 adds a linear trend for all kernels instead of SciPy's default for each. The
        // flattened mesh runs along x first, starting at y = 0, which is the order the comparison
        // loop indexes.
        const std::string script =
            "import numpy as np\nfrom scipy.interpolate import RBFInterpolator\n"
            "d = np.loadtxt('" + (dir / "points.txt") + "')\n"
            "f = RBFInterpolator(d[:, :2], d[:, 2], degree=1, " + c.scipy + ")\n"
            "gx, gy = np.meshgrid(np.linspace(0, 1000, 11), np.linspace(0, 800, 9))\n"
            "for v in f(np.column_stack([gx.ravel(), gy.ravel()])): print(repr(v))\n";
        std::ofstream(dir / "rbf.py") << script;
        std::istringstream in(RunShellCommand("/usr/bin/python3 " + (dir / "rbf.py") + " 2>&1"));
        std::vector<double> theirs;
        double v;
        while (in >> v) theirs.push_back(v);
        // Error text from Python would end the number parsing early, so this count catches a
        // failed script and guards the indexing below.
        ASSERT_EQ(theirs.size(), 99u);
        double scale = 0;
        for (double t : theirs) scale = std::max(scale, std::fabs(t));
        for (int r = 0; r < 9; ++r)
            for (int col = 0; col < 11; ++col)
                EXPECT_NEAR(OurNode(ours, col, r), theirs[static_cast<std::size_t>(r) * 11 + col], 1e-6 * scale)
                    << col << "," << r;
    }

    // Multilog: through every point, and a plane is reproduced exactly.
    grd::CData plane;
    for (const auto& p : points.vec()) plane.push_back({p.x, p.y, 3 + p.x / 100 - p.y / 50});
    // Flat list of x, y pairs: the 30 data points first, then one extra place at (500, 400).
    std::vector<double> where, values;
    for (const auto& p : points.vec()) where.push_back(p.x), where.push_back(p.y);
    where.push_back(500), where.push_back(400);
    std::string error;
    ASSERT_TRUE(RadialBasis(points, RBF_MULTILOG, 100, where, values, error)) << error;
    for (std::size_t i = 0; i < points.size(); ++i) EXPECT_NEAR(values[i], points[i].z, 1e-6);
    ASSERT_TRUE(RadialBasis(plane, RBF_MULTILOG, 100, where, values, error)) << error;
    // The last value belongs to the extra place, where the plane is 3 + 500/100 - 400/50 = 0.
    EXPECT_NEAR(values.back(), 3 + 5 - 8, 1e-6);
}

// Checks that gridding with anisotropy equals plain gridding after the points are turned and
// squeezed about the centre of the extent. The test transforms the points itself, lets gdal_grid
// work in that space and looks up each of our nodes at its transformed position.
TEST(Gridder, AnisotropyIsGdalGriddingOnTransformedPoints)
{
    TempDir dir;
    const grd::CData points = SmoothPoints(3, 40);
    GriddingOptions o;
    o.xMin = 0, o.xMax = 1000, o.yMin = 0, o.yMax = 800, o.cols = 21, o.rows = 17;
    // Steps of 1000 / 20 and 800 / 16, and the centre of the extent. They are derived by hand from
    // the options above and must follow them.
    const double dx = 50, dy = 50, cx = 500, cy = 400;
    struct Case {
        int method;
        double ratio, angle;
        const char* gdalAlgorithm;
    };
    const Case cases[] = {
        {GM_INVERSE_DISTANCE, 2.5, 0, "invdist:power=2:smoothing=0"},
        {GM_INVERSE_DISTANCE, 0.5, 90, "invdist:power=2:smoothing=0"},
        {GM_TRIANGULATION, 3, 90, "linear:radius=0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ratio) + " " + std::to_string(c.angle));
        o.method = c.method, o.anisotropyRatio = c.ratio, o.anisotropyAngle = c.angle;
        std::string error;
        ASSERT_TRUE(GridPoints(points, o, dir / "an.grd", error)) << error;
        Raster ours;
        ASSERT_TRUE(ours.Load(dir / "an.grd"));
        // The points turned and stretched as documented; the nodes then lie
        // on a lattice of GDAL's kind (for angles 0 and 90).
        const bool turned = c.angle == 90;
        // Shifts to the centre, turns by 90 degrees if asked, then divides the first axis by the
        // ratio. With ratio 3 and angle 90, the corner (1000, 800) has u = 500, v = 400 and moves
        // to (133.3, -500).
        auto moved = [&](double x, double y, double& tx, double& ty) {
            const double u = x - cx, v = y - cy;
            tx = (turned ? v : u) / c.ratio;
            ty = turned ? -u : v;
        };
        {
            std::ofstream csv(dir / "points.csv");
            csv << "x,y,z\n";
            csv.precision(17);
            for (const auto& p : points.vec()) {
                double tx, ty;
                moved(p.x, p.y, tx, ty);
                csv << tx << ',' << ty << ',' << p.z << '\n';
            }
        }
        std::ofstream(dir / "points.vrt")
            << "<OGRVRTDataSource><OGRVRTLayer name=\"points\"><SrcDataSource>" << (dir / "points.csv")
            << "</SrcDataSource><SrcLayer>points</SrcLayer><GeometryType>wkbPoint25D</GeometryType>"
               "<GeometryField encoding=\"PointFromColumns\" x=\"x\" y=\"y\" z=\"z\"/></OGRVRTLayer></OGRVRTDataSource>";
        double ax, ay, bx, by;
        // Two opposite corners are enough for the moved extent. A turn reverses the order on the
        // second axis, hence the min and max below.
        moved(0, 0, ax, ay);
        moved(1000, 800, bx, by);
        // After a turn the rows become columns: with ratio 3 the steps are 50/3 and 50, and the
        // lattice is 17 by 21 instead of 21 by 17.
        const double sx = (turned ? dy : dx) / c.ratio, sy = turned ? dx : dy;
        const int nx = turned ? o.rows : o.cols, ny = turned ? o.cols : o.rows;
        char extent[512];
        std::snprintf(extent, sizeof extent, " -txe %.17g %.17g -tye %.17g %.17g -outsize %d %d",
                      std::min(ax, bx) - sx / 2, std::max(ax, bx) + sx / 2, std::min(ay, by) - sy / 2,
                      std::max(ay, by) + sy / 2, nx, ny);
        const std::string oracle = dir / "oracle.tif";
        const std::string cmd = "gdal_grid -q -ot Float64 -of GTiff -a " + std::string(c.gdalAlgorithm) +
                                ":nodata=1.70141e38" + extent + " -l points " + (dir / "points.vrt") + " " + oracle;
        const std::string out = RunShellCommand(cmd);
        Raster theirs;
        ASSERT_TRUE(theirs.Load(oracle)) << cmd << "\n" << out;
        int compared = 0;
        for (int r = 0; r < o.rows; ++r)
            for (int col = 0; col < o.cols; ++col) {
                double tx, ty;
                moved(col * dx, r * dy, tx, ty);
                // GDAL's value is taken at the moved position, ours by node index counted from the
                // bottom row.
                const double vb = theirs.At(tx, ty), va = OurNode(ours, col, r);
                if (vb >= 1e38) {
                    EXPECT_GE(va, 1e38) << col << "," << r;
                } else {
                    ++compared;
                    EXPECT_NEAR(va, vb, 1e-9 * std::max(1.0, std::fabs(vb))) << col << "," << r;
                }
            }
        // Of the 357 nodes more than 100 must hold real values, so two grids that are nearly all
        // blank cannot pass.
        EXPECT_GT(compared, 100);
    }
}
