// Line thinning: shapes keep their topology and end one pixel wide; the
// deletion table, the pre-clean and template stages, caps and cancel.
#include "RasterTestSupport.h"

#include "raster/vectorize/ThinImageProcessing.h"

#include <commonlib/Exception.h>
#include <gdal_priv.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <unistd.h>

namespace {

using Painter = std::function<bool(int x, int y)>;

// A shape painted into a matrix of w x h with the frame around it.
std::unique_ptr<ByteMatrix> Paint(int w, int h, const Painter& ink)
{
    // The matrix takes rows before columns, so h comes first. The painter is not asked about the
    // two outermost rows and columns on each side; they stay 255 because the thinning stages check
    // for that background frame. Ink is 0.
    auto m = BlankMatrix(h, w);
    for (int y = 2; y < h - 2; ++y)
        for (int x = 2; x < w - 2; ++x)
            if (ink(x, y)) m->RowPtr(y)[x] = 0;
    return m;
}

// Both ranges are half open: Bar(x, y, 5, 5, 48, 3) covers columns 5 to 52 and rows 5 to 7.
bool Bar(int x, int y, int x0, int y0, int length, int thickness)
{
    return x >= x0 && x < x0 + length && y >= y0 && y < y0 + thickness;
}

// A row of the shape table. Where the methods differ by design the row says
// so: the standard thinning erases shapes that shrink to a 2 x 2 square, and
// both can leave a 2 x 2 block where strokes cross.
struct Shape {
    const char* name;
    int w, h;
    Painter ink;
    // The standard run must then end with no ink at all, while the enhanced run must still keep
    // the topology.
    bool erasedByStandard = false;
    // Expected result of HasTwoByTwoInk after either method, so a shape marked here must leave a
    // block and an unmarked one must not.
    bool crossingBlock = false;
};

// The tests repaint a shape for each run, since thinning changes its matrix in place. A new shape
// has to stay clear of the two-pixel frame, or Paint clips it, and thin enough to finish within
// the pass caps of both methods.
std::vector<Shape> Shapes()
{
    std::vector<Shape> shapes;
    // Thickness t fills rows 5 to t + 4 of t + 10, which leaves five blank rows above and below.
    // 12 is the thickest bar the enhanced method finishes, so the list must stop there.
    for (int t : {3, 4, 5, 6, 7, 8, 9, 10, 11, 12})
        shapes.push_back({"bar", 60, t + 10, [t](int x, int y) { return Bar(x, y, 5, 5, 48, t); }});
    // The centre 19.5 lies between pixels, which makes the ring symmetric in the 40 x 40 matrix.
    // The band of 4 pixels encloses one background region that thinning must neither fill nor
    // open.
    shapes.push_back({"ring", 40, 40, [](int x, int y) {
                          const double r = std::hypot(x - 19.5, y - 19.5);
                          return r >= 10 && r < 14;
                      }});
    // Strokes start at 5, 18, 31 and 44 in both directions. The first three are 3 pixels wide; the
    // last is cut to one pixel by the limit of 45. Four strokes each way enclose 3 x 3 = 9
    // background cells.
    shapes.push_back({"grid", 50, 50, [](int x, int y) {
                          return x >= 5 && x < 45 && y >= 5 && y < 45 && ((x - 5) % 13 < 3 || (y - 5) % 13 < 3);
                      }});
    // The stem starts at row 9, directly under the bar's rows 5 to 8, so the two bars form one
    // component.
    shapes.push_back({"T", 40, 40, [](int x, int y) { return Bar(x, y, 5, 5, 30, 4) || Bar(x, y, 18, 9, 4, 25); }});
    shapes.push_back({"X of 3-px strokes", 40, 40,
                      [](int x, int y) { return (std::abs(x - y) <= 1 || std::abs(x + y - 39) <= 1) && x > 4 && x < 35; },
                      false, true});
    // The strict limit of 2.5 around the curve gives a stroke about 5 pixels high in each column.
    // The curve swings 8 rows around row 20, so the ink stays within rows 10 to 30.
    shapes.push_back({"wave", 80, 40, [](int x, int y) {
                          return x >= 4 && x < 76 && std::abs(y - (20 + 8 * std::sin(x / 6.0))) < 2.5;
                      }});
    // Being symmetric about a point between pixels, the disc shrinks evenly towards a 2 x 2
    // square, the case in which the standard method leaves nothing.
    shapes.push_back({"disc", 40, 40, [](int x, int y) { return std::hypot(x - 19.5, y - 19.5) < 8; }, true});
    shapes.push_back({"2-px diagonal", 40, 40, [](int x, int y) { return x > 4 && x < 35 && (x - y == 0 || x - y == 1); }});
    shapes.push_back({"3-px diagonal", 40, 40, [](int x, int y) { return x > 4 && x < 35 && std::abs(x - y) <= 1; }});
    return shapes;
}

// The enhanced deletion table as written down for the thinning (rows of 16).
const char* const kExpectedTable[16] = {
    "0 0 0 1 0 0 1 3 0 0 3 1 1 0 1 3", "0 0 0 0 0 0 0 0 2 0 2 0 3 0 3 3", "0 0 0 0 0 0 0 0 3 0 0 0 0 0 0 0",
    "0 0 0 0 0 0 0 0 2 0 0 0 3 0 2 2", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0",
    "2 0 0 0 0 0 0 0 2 0 0 0 2 0 0 0", "3 0 0 0 0 0 0 0 3 0 0 0 3 0 2 0", "0 0 3 1 0 0 1 3 0 0 0 0 0 0 0 1",
    "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 1", "3 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0", "2 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0",
    "2 3 1 3 0 0 1 3 0 0 0 0 0 0 0 1", "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0", "2 3 0 1 0 0 0 1 0 0 0 0 0 0 0 0",
    "3 3 0 1 0 0 0 0 2 2 0 0 2 0 0 0",
};

// r.thin of each matrix in one GRASS session (a temporary XY location);
// empty when GRASS cannot run.
std::vector<std::unique_ptr<ByteMatrix>> GrassThin(const std::vector<const ByteMatrix*>& inputs)
{
    namespace fs = std::filesystem;
    // The drivers have to be registered before GTiff can be looked up by name below.
    GDALAllRegister();
    // The process id keeps test processes running at the same time out of each other's files; a
    // directory left over under the same id is cleared first.
    const fs::path dir = fs::temp_directory_path() / ("plotix-rthin-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream script(dir / "run.sh");
    // With set -e the first failing GRASS command ends the script with a non-zero status, which
    // the caller sees as a failed session. Streaming a path writes it in quotes, so the cd also
    // works with spaces in it.
    script << "set -e\ncd " << dir << "\n";
    GDALDriver* gtiff = GetGDALDriverManager()->GetDriverByName("GTiff");
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        const ByteMatrix& m = *inputs[k];
        const std::string name = "s" + std::to_string(k);
        // The dataset is closed at the end of each turn of the loop, which writes the file out
        // before GRASS reads it.
        std::unique_ptr<GDALDataset> ds(
            gtiff->Create((dir / (name + ".tif")).c_str(), m.GetXSize(), m.GetYSize(), 1, GDT_Byte, nullptr));
        // North-up with cells of 1 x 1: a matrix of 60 x 13 covers x from 0 to 60 and y from 13 at
        // the top down to 0.
        double gt[6] = {0, 1, 0, static_cast<double>(m.GetYSize()), 0, -1};
        ds->SetGeoTransform(gt);
        // Background is written as 0 and declared as no data, so GRASS imports it as null cells
        // and thins just the cells of value 1.
        ds->GetRasterBand(1)->SetNoDataValue(0);
        std::vector<unsigned char> ink(m.GetElementCount());
        for (std::size_t i = 0; i < ink.size(); ++i) ink[i] = m.Data()[i] == 0 ? 1 : 0;
        if (ds->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, m.GetXSize(), m.GetYSize(), ink.data(), m.GetXSize(),
                                           m.GetYSize(), GDT_Byte, 0, 0) != CE_None)
            return {};
        // The region is set anew for each raster because the shapes differ in size and r.thin
        // works on the current region. Matrix k goes in as s<k>.tif and comes back as s<k>t.tif.
        script << "r.in.gdal input=" << name << ".tif output=" << name << " -o --q --o\n"
               << "g.region raster=" << name << "\n"
               << "r.thin input=" << name << " output=" << name << "t --q --o\n"
               << "r.out.gdal input=" << name << "t output=" << name << "t.tif format=GTiff type=Byte nodata=0 -f --q --o\n";
    }
    // Closing flushes the script to disk before bash is started on it.
    script.close();
    const std::string log = " >>" + (dir / "grass.log").string() + " 2>&1";
    const std::string location = (dir / "loc").string();
    std::vector<std::unique_ptr<ByteMatrix>> out;
    // The first command creates the location and exits, the second runs the script in it. If
    // either fails, out stays empty and the calling test is skipped.
    if (std::system(("grass -e -c XY " + location + log).c_str()) == 0 &&
        std::system(("grass " + location + "/PERMANENT --exec bash " + (dir / "run.sh").string() + log).c_str()) == 0) {
        for (std::size_t k = 0; k < inputs.size(); ++k) {
            std::unique_ptr<GDALDataset> ds(GDALDataset::Open((dir / ("s" + std::to_string(k) + "t.tif")).c_str()));
            if (!ds) return {};
            auto m = BlankMatrix(inputs[k]->GetYSize(), inputs[k]->GetXSize());
            std::vector<unsigned char> v(m->GetElementCount());
            if (ds->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, m->GetXSize(), m->GetYSize(), v.data(), m->GetXSize(),
                                               m->GetYSize(), GDT_Byte, 0, 0) != CE_None)
                return {};
            // Back to the matrix convention: a thinned cell becomes ink 0, no data becomes 255.
            for (std::size_t i = 0; i < v.size(); ++i) m->Data()[i] = v[i] != 0 ? 0 : 255;
            out.push_back(std::move(m));
        }
    }
    fs::remove_all(dir);
    return out;
}

}  // namespace

TEST(Thinning, ShapesAgreeWithGrassRThin)
{
    // GRASS r.thin on the same shapes (grass-core): the same ink components and
    // enclosed background, but for the shapes the standard thinning erases.
    const std::vector<Shape> shapes = Shapes();
    std::vector<std::unique_ptr<ByteMatrix>> painted;
    // These pointers stay valid while painted grows, since that moves the unique_ptrs and not the
    // matrices they own.
    std::vector<const ByteMatrix*> inputs;
    for (const Shape& shape : shapes) {
        painted.push_back(Paint(shape.w, shape.h, shape.ink));
        inputs.push_back(painted.back().get());
    }
    const auto grass = GrassThin(inputs);
    // A machine without a working GRASS skips the comparison instead of failing it; the next test
    // checks the same shapes without GRASS.
    if (grass.empty()) GTEST_SKIP() << "GRASS r.thin could not run";
    for (std::size_t k = 0; k < shapes.size(); ++k) {
        const Topology theirs = CountTopology(*grass[k]);
        for (bool enhanced : {false, true}) {
            SCOPED_TRACE(std::string(shapes[k].name) + (enhanced ? " enhanced " : " standard ") + std::to_string(shapes[k].h));
            auto m = Paint(shapes[k].w, shapes[k].h, shapes[k].ink);
            CThinImageProcessing thin;
            ASSERT_TRUE(enhanced ? thin.EnhancedThin(*m) : thin.ZhangSuenThin(*m));
            // For the erased shape there is nothing of ours to compare, so this just confirms that
            // r.thin keeps it as one component without a hole.
            if (shapes[k].erasedByStandard && !enhanced)
                EXPECT_EQ(theirs, (Topology{1, 0}));
            else
                EXPECT_EQ(CountTopology(*m), theirs);
        }
    }
}

TEST(Thinning, ShapesKeepTheirTopologyAndEndOnePixelWide)
{
    for (const Shape& shape : Shapes()) {
        for (bool enhanced : {false, true}) {
            SCOPED_TRACE(std::string(shape.name) + (enhanced ? " enhanced" : " standard") + " " +
                         std::to_string(shape.h));
            auto m = Paint(shape.w, shape.h, shape.ink);
            // Must be counted before thinning, which overwrites the matrix.
            const Topology before = CountTopology(*m);
            CThinImageProcessing thin;
            ASSERT_TRUE(enhanced ? thin.EnhancedThin(*m) : thin.ZhangSuenThin(*m));
            EXPECT_EQ(CountTopology(*m), (shape.erasedByStandard && !enhanced ? Topology{0, 0} : before));
            EXPECT_EQ(HasTwoByTwoInk(*m), shape.crossingBlock);
        }
    }
}

TEST(Thinning, WhereTheMethodsDifferByDesign)
{
    CThinImageProcessing thin;
    // the standard thinning erases a 2 x 2 square
    auto square = FromArt({"##", "##"});
    ASSERT_TRUE(thin.ZhangSuenThin(*square));
    EXPECT_EQ(CountTopology(*square), (Topology{0, 0}));

    // the enhanced thinning can leave a 2 x 2 block where 4-px strokes cross
    auto x = Paint(44, 44, [](int x, int y) {
        // Doubling keeps the arithmetic in integers. The first condition holds for x - y from -1
        // to 1; the second for x + y from 42 to 45, a stroke centred on 43.5 between pixels.
        return (std::abs(2 * x - 2 * y) <= 3 || std::abs(2 * x + 2 * y - 87) <= 3) && x > 4 && x < 39;
    });
    ASSERT_TRUE(thin.EnhancedThin(*x));
    EXPECT_EQ(CountTopology(*x).components, 1);
    EXPECT_TRUE(HasTwoByTwoInk(*x));

    // at the pass caps: the widest bar each method thins, and the next one, which stays thick
    struct Cap {
        bool enhanced;
        int thickness;
        // Whether a 2 x 2 block of ink is expected to remain once the cap has stopped the method.
        bool thick;
    };
    // The standard method stops after 10 passes, each taking a row from both sides: 21 - 20 = 1,
    // but 22 - 20 = 2. The enhanced method stops after 11 passes that take one side in turn: 12 -
    // 11 = 1, but 13 - 11 = 2. Changing a cap shifts these thicknesses and the pass texts in
    // PassCapsAndCancel.
    for (Cap cap : {Cap{false, 21, false}, Cap{false, 22, true}, Cap{true, 12, false}, Cap{true, 13, true}}) {
        SCOPED_TRACE(cap.thickness);
        auto bar = Paint(80, cap.thickness + 10, [&](int x, int y) { return Bar(x, y, 5, 5, 70, cap.thickness); });
        ASSERT_TRUE(cap.enhanced ? thin.EnhancedThin(*bar) : thin.ZhangSuenThin(*bar));
        EXPECT_EQ(HasTwoByTwoInk(*bar), cap.thick);
        EXPECT_EQ(CountTopology(*bar), (Topology{1, 0}));
    }
}

TEST(Thinning, BlankMatrixAndSinglePixels)
{
    // Declared before the thinner, so the gauge outlives the plain pointer kept in m_pProgress.
    GaugeFixture g;
    CThinImageProcessing thin;
    thin.m_pProgress = g.gauge.get();
    auto blank = BlankMatrix(9, 9);
    ASSERT_TRUE(thin.ZhangSuenThin(*blank));
    EXPECT_TRUE(std::all_of(blank->Data(), blank->Data() + 81, [](unsigned char v) { return v == 255; }));
    EXPECT_TRUE(g.Showed("Thinning Pass #1"));
    // A pass that deletes nothing ends the thinning, so a blank matrix shows the first text and no
    // second one. The same holds for the enhanced method below.
    EXPECT_FALSE(g.Showed("Thinning Pass #2"));
    ASSERT_TRUE(thin.EnhancedThin(*blank));
    EXPECT_TRUE(g.Showed("Enhanced Zhang Processing Pass 1..."));
    EXPECT_FALSE(g.Showed("Enhanced Zhang Processing Pass 2..."));

    for (bool enhanced : {false, true}) {
        auto line = FromArt({"......", ".####.", "......", "...#.."});
        const auto art = ToArt(*line);
        ASSERT_TRUE(enhanced ? thin.EnhancedThin(*line) : thin.ZhangSuenThin(*line));
        EXPECT_EQ(ToArt(*line), art);  // a one-pixel line and an isolated pixel survive
    }
}

TEST(Thinning, PreCleanAndTemplateSweeps)
{
    CThinImageProcessing thin;
    // a one-pixel line goes whole, a two-pixel line stays, an isolated pixel goes
    auto m = FromArt({"......", ".####.", "......", ".####.", ".####.", "......", "...#.."});
    // Removed pixels are marked 1 rather than set to 255; ToArt prints them as "1". The template
    // stage relies on that mark to tell removed ink from background.
    ASSERT_TRUE(thin.RemoveEndPixels(*m));
    EXPECT_EQ(ToArt(*m), (std::vector<std::string>{"......", ".1111.", "......", ".####.", ".####.", "......",
                                                   "...1.."}));
    // after the pre-clean of a 0/255 matrix no template matches
    for (const Shape& shape : Shapes()) {
        auto s = Paint(shape.w, shape.h, shape.ink);
        ASSERT_TRUE(thin.RemoveEndPixels(*s));
        // A snapshot of the bytes, because the sweeps work in place and must leave each one as it
        // was.
        std::vector<unsigned char> cleaned(s->Data(), s->Data() + s->GetElementCount());
        ASSERT_TRUE(thin.ApplyTemplateSweeps(*s));
        EXPECT_TRUE(std::equal(cleaned.begin(), cleaned.end(), s->Data())) << shape.name;
    }
    // a template matches where removed ink (1) lies beside the pixel: the
    // centre of a 5 x 5 window with a 1 two rows above (template 1)
    auto t = FromArt({".....", "..1..", "..1..", ".....", ".....", "....."});
    for (int i = 2; i <= 7; ++i)
        for (int j = 2; j <= 6; ++j)
            if (t->RowPtr(i)[j] == 255) t->RowPtr(i)[j] = 0;
    ASSERT_TRUE(thin.ApplyTemplateSweeps(*t));
    EXPECT_EQ(t->RowPtr(4)[4], 1);
}

// Each of the 256 neighbourhoods is built around one ink pixel and run through a single pass of
// either kind. The table value says when the pixel goes: 0 in neither, 1 in pass 0, 2 in pass 1, 3
// in both.
TEST(Thinning, EnhancedDeletionTableForEveryCode)
{
    // neighbour offsets (row, column) by code bit: NW, N, NE, E, SE, S, SW, W
    const int di[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
    const int dj[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
    int expected[256];
    for (int r = 0; r < 16; ++r) {
        std::istringstream row(kExpectedTable[r]);
        // The code's high four bits pick the row and its low four bits the column.
        for (int c = 0; c < 16; ++c) row >> expected[r * 16 + c];
    }
    CThinImageProcessing thin;
    for (int code = 0; code < 256; ++code) {
        for (int pass : {0, 1}) {
            // 7 x 7 puts the centre at (3,3) and its neighbours in rows and columns 2 to 4, just
            // inside the two-pixel frame.
            auto src = BlankMatrix(7, 7);
            src->RowPtr(3)[3] = 0;
            for (int b = 0; b < 8; ++b)
                if (code & (1 << b)) src->RowPtr(3 + di[b])[3 + dj[b]] = 0;
            // The destination starts blank, so a kept pixel reads 0 here only if the pass wrote
            // it.
            auto dst = BlankMatrix(7, 7);
            thin.EnhancedPass(pass, *dst, *src);
            const int e = expected[code];
            // The top edge of a thick bar has ink at E, SE, S, SW and W: 8 + 16 + 32 + 64 + 128 =
            // 248, row 15, column 8, value 2, deleted in pass 1. The bottom edge has code 143,
            // value 1, and goes in pass 0.
            const bool deleted = e == 3 || (e == 1 && pass == 0) || (e == 2 && pass == 1);
            EXPECT_EQ(dst->RowPtr(3)[3], deleted ? 255 : 0) << "code " << code << " pass " << pass;
        }
    }
}

TEST(Thinning, PassCapsAndCancel)
{
    // A bar too thick to finish: the texts show the last pass of each cap.
    for (bool enhanced : {false, true}) {
        GaugeFixture g;
        CThinImageProcessing thin;
        thin.m_pProgress = g.gauge.get();
        auto bar = Paint(80, 40, [](int x, int y) { return Bar(x, y, 5, 5, 70, 30); });
        // Reaching the cap still counts as success; false is the answer to a cancel, as below.
        ASSERT_TRUE(enhanced ? thin.EnhancedThin(*bar) : thin.ZhangSuenThin(*bar));
        EXPECT_TRUE(g.Showed(enhanced ? "Enhanced Zhang Processing Pass 11..." : "Thinning Pass #10"));
        EXPECT_FALSE(g.Showed(enhanced ? "Enhanced Zhang Processing Pass 12..." : "Thinning Pass #11"));
    }
    // A gauge cancelling during a pass stops the stage at its next row.
    for (bool enhanced : {false, true}) {
        GaugeFixture g;
        g.log.cancelAt = 30;
        CThinImageProcessing thin;
        thin.m_pProgress = g.gauge.get();
        auto bar = Paint(60, 20, [](int x, int y) { return Bar(x, y, 5, 5, 50, 8); });
        EXPECT_FALSE(enhanced ? thin.EnhancedThin(*bar) : thin.ZhangSuenThin(*bar));
        // The report that cancels is the last one logged: a stage must not report again
        // afterwards.
        EXPECT_EQ(g.log.fractions.size(), 30u);
    }
}

TEST(Thinning, EveryStageChecksTheFrame)
{
    CThinImageProcessing thin;
    using Stage = bool (CThinImageProcessing::*)(ByteMatrix&);
    // The four stages share one signature, so one loop can call each through a member pointer. In
    // an 8 x 8 matrix the frame takes rows 0, 1, 6 and 7, so ink in row 6 violates it.
    for (Stage stage : {&CThinImageProcessing::ZhangSuenThin, &CThinImageProcessing::EnhancedThin,
                        &CThinImageProcessing::RemoveEndPixels, &CThinImageProcessing::ApplyTemplateSweeps}) {
        auto m = BlankMatrix(8, 8);
        m->RowPtr(6)[3] = 0;
        EXPECT_TRUE(FailsCheck([&] { (thin.*stage)(*m); }, "Passert failed: HasBackgroundFrame(matrix)"));
    }
}

TEST(Thinning, AnyContentInsideTheFrame)
{
    // A fixed seed repeats the same contents on each run, so a failure can be reproduced.
    std::srand(11);
    CThinImageProcessing thin;
    // 5 is the smallest size with an interior: 5 rows by 6 columns leave row 2 and columns 2 and
    // 3.
    for (int size = 5; size < 30; size += 4) {
        auto m = BlankMatrix(size, size + 1);
        for (int i = 2; i < size - 2; ++i)
            for (int j = 2; j < size - 1; ++j) m->RowPtr(i)[j] = static_cast<unsigned char>(std::rand() % 256);
        // Copied before thinning, so that the separate stages start from the same random bytes as
        // the enhanced method. No result is compared: the test asks that values other than 0, 1
        // and 255 are worked through to the end.
        auto copy = BlankMatrix(size, size + 1);
        std::copy(m->Data(), m->Data() + m->GetElementCount(), copy->Data());
        EXPECT_TRUE(thin.EnhancedThin(*m));
        EXPECT_TRUE(thin.RemoveEndPixels(*copy) && thin.ApplyTemplateSweeps(*copy) && thin.ZhangSuenThin(*copy));
    }
}
