// Image registration: the model's default corners, calibration-space
// points, recalculation and automatic extents, and the warp of an image
// through ApplyToImage against gdalwarp with the same control points and
// output grid (gdal_translate -gcp, gdalwarp -order n / -tps -te -ts -r
// bilinear), plain placement and the preview size.
#include "ImageDocFixture.h"
#include "RasterTestSupport.h"

#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "doc/ProjectLimits.h"
#include "objects/BitmapBackdrop.h"
#include "objects/CachedBitmap.h"
#include "raster/registration/ImageWarpDlg.h"
#include "raster/registration/ImageWarpModel.h"
#include "raster/warp/WarpImageDlg.h"
#include "view/PlotixView.h"
#include "view/ViewCommands.h"

#include <mfcwnd/DialogProc.h>

#include <rasterlib2/Bitmap.h>

#include <plotix_test/Calibration.h>
#include <plotix_test/GdalOracle.h>
#include <plotix_test/WindowOnStack.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>

namespace {

// The placement that the import area installs in the program.
struct TestPlacement : IBackdropPlacement {
    int count = 0;
    DRect last;
    void PlaceBackdropImage(CPlotixDoc&, const DRect& rect, CBitmapBackdrop& image) override
    {
        ++count;
        last = rect;
        const CSize size = image.GetPixelSize();
        image.m_rcImage = DRect(0, 0, size.cx, size.cy);
        image.SetWorldExtents(rect);
        image.RecalcBounds();
    }
};

using plotix_test::CalibPoint;

class RegistrationTest : public RasterDocTest {
protected:
    void SetUp() override
    {
        RasterDocTest::SetUp();
        image = new CBitmapBackdrop;
        doc->m_DispList.AddTail(image);
        SetBackdropPlacement(&placement);
        model.m_pDoc = doc.get();
        model.m_pBitmapObject = image;
    }
    void TearDown() override
    {
        SetBackdropPlacement(nullptr);
        RasterDocTest::TearDown();
    }
    pxm::GCachedBitmap& Bitmap() { return *image->GetWorkingImage().GetWritableBitmap(); }
    void SetPoints(const std::vector<CCalibPoint>& pts)
    {
        model.m_Calib.SetPoints(static_cast<int>(pts.size()), pts);
    }
    // The dialog over the image with three points in use.
    bool CreateWithThreePoints(CImageWarpDlg& dlg)
    {
        dlg.m_pDoc = doc.get();
        dlg.m_pBitmapObject = image;
        dlg.m_Calib.SetPoints(3, {CalibPoint(0, 0, 0, 80), CalibPoint(100, 0, 100, 80), CalibPoint(0, 80, 0, 0)});
        dlg.SetPreviewBitmap(&Bitmap());
        return dlg.Create(nullptr);
    }

    CBitmapBackdrop* image = nullptr;
    TestPlacement placement;
    CImageWarpModel model;
};

}  // namespace

// Fewer than two points give the four corners of the project limits;
// a preview without width or height is refused with the points kept.
TEST_F(RegistrationTest, DefaultCornersAndEmptyPreviews)
{
    ProjectLimits limits = GetProjectLimits(*doc);
    limits.m_Xmin = 100;
    limits.m_Xmax = 900;
    limits.m_Ymin = -50;
    limits.m_Ymax = 350;
    SetProjectLimits(*doc, limits);
    limits = GetProjectLimits(*doc);
    SetPoints({CalibPoint(1, 1, 5, 5)});
    model.m_PreviewSize = CSize(0, 40);
    EXPECT_ANY_THROW(model.SetDefaultPoints());
    model.m_PreviewSize = CSize(40, 0);
    EXPECT_ANY_THROW(model.SetDefaultPoints());
    EXPECT_EQ(1, model.m_Calib.GetNumPoints());

    model.m_PreviewSize = CSize(300, 200);
    model.SetDefaultPoints();
    ASSERT_EQ(4, model.m_Calib.GetNumPoints());
    const double expect[4][4] = {{0, 0, limits.m_Xmin, limits.m_Ymax},
                                 {300, 0, limits.m_Xmax, limits.m_Ymax},
                                 {0, 200, limits.m_Xmin, limits.m_Ymin},
                                 {300, 200, limits.m_Xmax, limits.m_Ymin}};
    for (int i = 0; i < 4; ++i) {
        const CCalibPoint p = model.m_Calib.GetPoint(i);
        EXPECT_TRUE(p.m_InUse);
        EXPECT_TRUE(p.m_Id.IsEmpty());
        EXPECT_EQ(expect[i][0], p.m_SrcX);
        EXPECT_EQ(expect[i][1], p.m_SrcY);
        EXPECT_EQ(expect[i][2], p.m_WorldX);
        EXPECT_EQ(expect[i][3], p.m_WorldY);
    }
    // two or more points are kept as they are
    SetPoints({CalibPoint(0, 0, 1, 1), CalibPoint(5, 5, 2, 2)});
    model.SetDefaultPoints();
    EXPECT_EQ(2, model.m_Calib.GetNumPoints());
}

// log10 applies to points in use only; method 0 is calculated as 3 and
// stored; the residuals sit on their own rows, 0 for points out of use;
// the RMS line takes the document's decimals.
TEST_F(RegistrationTest, CalibrationSpaceRecalculationAndResiduals)
{
    ASSERT_TRUE(Bitmap().Create(100, 100, pxm::CF_RGB24));
    model.m_Calib.m_XAxisType = AXIS_LOGARITHMIC;
    SetPoints({CalibPoint(0, 0, 10, 0), CalibPoint(100, 0, 1000, 0), CalibPoint(0, 100, 10, 100), CalibPoint(100, 100, 1000, 100.5),
               CalibPoint(50, 50, 77, 77, false)});
    ASSERT_TRUE(model.PrepareCalibSpacePoints());
    EXPECT_DOUBLE_EQ(1.0, model.m_Calib.GetPoint(0).m_CalcX);
    EXPECT_DOUBLE_EQ(3.0, model.m_Calib.GetPoint(1).m_CalcX);
    EXPECT_EQ(77, model.m_Calib.GetPoint(4).m_CalcX);  // out of use: as entered

    model.m_Calib.m_WarpMethod = 0;
    model.Recalculate();
    EXPECT_EQ(3, model.m_Calib.m_WarpMethod);
    ASSERT_TRUE(model.m_bCalculated);
    ASSERT_EQ(5u, model.m_PointErrors.size());
    EXPECT_EQ(0.0, model.m_PointErrors[4]);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(0.125, model.m_PointErrors[i], 1e-9) << i;  // the 0.5 misfit shared
    for (auto [decimals, text] : {std::pair{3, "Total RMS: 0.125"}, std::pair{0, "Total RMS: 0"},
                                  std::pair{12, "Total RMS: 0.13"}}) {
        doc->m_Decimal = decimals;
        model.Recalculate();
        EXPECT_EQ(text, model.m_RmsText.ToUtf8());
    }
    // collinear or non-finite points leave everything as it was
    const CString before = model.m_RmsText;
    SetPoints({CalibPoint(0, 0, 1, 1), CalibPoint(10, 10, 2, 2), CalibPoint(20, 20, 3, 3)});
    model.m_Calib.m_XAxisType = AXIS_LINEAR;
    EXPECT_FALSE(model.PrepareCalibSpacePoints());
    model.Recalculate();
    EXPECT_EQ(before, model.m_RmsText);
    SetPoints({CalibPoint(0, 0, 1, 1), CalibPoint(10, 0, -2, 2), CalibPoint(0, 10, 3, 9)});
    model.m_Calib.m_XAxisType = AXIS_LOGARITHMIC;
    EXPECT_FALSE(model.PrepareCalibSpacePoints());
    model.m_Calib.m_XAxisType = AXIS_LINEAR;
    SetPoints({CalibPoint(0, 0, 1, 1), CalibPoint(10, 0, std::nan(""), 2), CalibPoint(0, 10, 3, 9)});
    EXPECT_FALSE(model.PrepareCalibSpacePoints());
}

// Automatic extents: a plain image maps its outline; a reversed x axis
// swaps start and end; a turned image or an active projection never
// reverses; sizes truncate toward zero.
TEST_F(RegistrationTest, AutomaticExtents)
{
    ASSERT_TRUE(Bitmap().Create(200, 100, pxm::CF_RGB24));
    struct Case {
        const char* name;
        std::vector<CCalibPoint> points;
        bool xrev, yrev;
    };
    const std::vector<Case> cases = {
        {"north up", {CalibPoint(0, 0, 0, 100), CalibPoint(200, 0, 400, 100), CalibPoint(0, 100, 0, 0), CalibPoint(200, 100, 400, 0)},
         false, false},
        {"x reversed", {CalibPoint(0, 0, 400, 100), CalibPoint(200, 0, 0, 100), CalibPoint(0, 100, 400, 0), CalibPoint(200, 100, 0, 0)},
         true, false},
        {"y down", {CalibPoint(0, 0, 0, 0), CalibPoint(200, 0, 400, 0), CalibPoint(0, 100, 0, 100), CalibPoint(200, 100, 400, 100)},
         false, true},
        {"turned", {CalibPoint(0, 0, 0, 0), CalibPoint(200, 0, 0, 400), CalibPoint(0, 100, 200, 0), CalibPoint(200, 100, 200, 400)},
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPoints(c.points);
        model.Recalculate();
        ASSERT_TRUE(model.m_bCalculated);
        EXPECT_EQ(c.xrev, model.m_bXReversed);
        EXPECT_EQ(c.yrev, model.m_bYReversed);
        const WarpExtents& e = model.m_Extents;
        EXPECT_EQ(c.xrev, e.xStart > e.xEnd);
        EXPECT_EQ(c.yrev, e.yStart > e.yEnd);
        EXPECT_GE(e.width, 199);
        EXPECT_LE(e.width, 200);
        EXPECT_GE(e.height, 99);
        EXPECT_LE(e.height, 100);
    }
}

namespace {

std::filesystem::path TempDir(const char* name)
{
    auto dir = std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

// A smooth picture with detail.
void Picture(pxm::GBitmap& bm, int w, int h)
{
    ASSERT_TRUE(bm.Allocate(w, h, pxm::CF_RGB24));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* p = bm.GetRow(y) + 3 * x;
            p[0] = static_cast<BYTE>(128 + 100 * std::sin(x / 17.0) * std::cos(y / 23.0));
            p[1] = static_cast<BYTE>((x + 2 * y) * 255 / (w + 2 * h));
            p[2] = static_cast<BYTE>(128 + 90 * std::cos((x - y) / 29.0));
        }
}

}  // namespace

// A 512 x 512 image warped by orders 1 to 3 and the thin-plate spline
// through ApplyToImage agrees with gdalwarp on the same control points and
// output grid within 2 levels on average.
TEST_F(RegistrationTest, WarpAgreesWithGdalwarp)
{
    const auto dir = TempDir("plotix_reg_");
    pxm::GCachedBitmap original;
    Picture(original, 512, 512);
    const std::string in = (dir / "in.tif").string();
    ASSERT_TRUE(plotix_test::WriteGeoTiff(original, in));

    struct Case {
        int method;
        const char* gdal;
        int points;
    };
    const Case cases[] = {{gcs::WARP_AFFINE, "-order 1", 4},
                          {gcs::WARP_POLYNOMIAL2, "-order 2", 7},
                          {gcs::WARP_POLYNOMIAL3, "-order 3", 10},
                          {gcs::WARP_THIN_PLATE, "-tps", 6}};
    std::mt19937 rng(11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gdal);
        ASSERT_TRUE(Bitmap().Create(original, nullptr));
        image->SetWorldExtents(DRect(0, 512, 512, 0));
        // image pixels to world: a rotation and scale with a gentle bend
        std::vector<CCalibPoint> pts;
        std::uniform_real_distribution<double> pos(20, 492);
        for (int i = 0; i < c.points; ++i) {
            const double sx = i < 4 ? (i % 2 ? 480.0 : 30.0) : pos(rng);
            const double sy = i < 4 ? (i / 2 ? 470.0 : 40.0) : pos(rng);
            const double wx = 1000 + 0.9 * sx + 0.2 * sy + 0.0004 * sx * sy;
            const double wy = 5000 - 0.15 * sx + 0.95 * sy + 0.00002 * sy * sy;
            pts.push_back(CalibPoint(sx, sy, wx, wy));
        }
        SetPoints(pts);
        model.m_Calib.m_WarpMethod = c.method;
        model.m_WarpMethod = c.method;
        model.Recalculate();
        ASSERT_TRUE(model.m_bCalculated);
        const WarpExtents extents = model.m_Extents;
        ASSERT_GT(extents.width, 400);
        ASSERT_TRUE(model.ApplyToImage());
        ASSERT_EQ(extents.width, Bitmap().GetWidth());
        ASSERT_EQ(extents.height, Bitmap().GetHeight());
        EXPECT_EQ(1, placement.count);
        placement.count = 0;
        EXPECT_EQ(extents.xStart, placement.last.left);
        EXPECT_EQ(extents.yEnd, placement.last.bottom);
        EXPECT_EQ(pts.size(), image->GetWarpPoints().size());

        // the same control points and grid for gdalwarp: x = column, y = -row
        std::ostringstream gcps;
        gcps.precision(17);
        for (std::size_t i = 0; i < model.m_OutputPositions.size(); ++i)
            gcps << " -gcp " << model.m_ImagePositions[i].x << ' ' << model.m_ImagePositions[i].y << ' '
                 << model.m_OutputPositions[i].x << ' ' << -model.m_OutputPositions[i].y;
        const std::string withGcps = (dir / "gcp.tif").string(), out = (dir / "out.tif").string();
        std::filesystem::remove(out);
        const std::string translate = "gdal_translate -q" + gcps.str() + " " + in + " " + withGcps;
        ASSERT_TRUE(plotix_test::RunTool(translate));
        const std::string warp = std::string("gdalwarp -q ") + c.gdal + " -r bilinear -te 0 " +
                                 std::to_string(-extents.height) + " " + std::to_string(extents.width) + " 0 -ts " +
                                 std::to_string(extents.width) + " " + std::to_string(extents.height) + " " +
                                 withGcps + " " + out;
        ASSERT_TRUE(plotix_test::RunTool(warp));
        int gw = 0, gh = 0;
        const std::vector<BYTE> ref = plotix_test::ReadRgb(out, gw, gh);
        ASSERT_EQ(extents.width, gw);
        ASSERT_EQ(extents.height, gh);
        ASSERT_EQ(pxm::CF_RGB24, Bitmap().GetColorFormat());
        double sum = 0;
        for (int y = 0; y < gh; ++y)
            for (int x = 0; x < gw * 3; ++x)
                sum += std::abs(Bitmap().GetRow(y)[x / 3 * 3 + 2 - x % 3] - ref[static_cast<std::size_t>(y) * gw * 3 + x]);
        EXPECT_LE(sum / (3.0 * gw * gh), 2.0);
    }
    std::filesystem::remove_all(dir);
}

// An axis-aligned scaling whose size is within a pixel is only placed;
// five points, a method of 4 or more, a size two pixels off, or an image
// whose rows run up the world (mirrored by the warp) resample.
TEST_F(RegistrationTest, PlainPlacementOrResampling)
{
    Picture(Bitmap(), 100, 80);
    const auto scaled = [&](double sx) {
        return std::vector<CCalibPoint>{CalibPoint(0, 0, 0, 80 * sx), CalibPoint(100, 0, 100 * sx, 80 * sx),
                                        CalibPoint(0, 80, 0, 0), CalibPoint(100, 80, 100 * sx, 0)};
    };
    struct Case {
        const char* name;
        std::vector<CCalibPoint> points;
        int method;
        int widthDelta;
        bool placedOnly;
    };
    std::vector<CCalibPoint> five = scaled(2.0);
    five.push_back(CalibPoint(50, 40, 100, 80));
    const std::vector<CCalibPoint> yDown = {CalibPoint(0, 0, 0, 0), CalibPoint(100, 0, 200, 0), CalibPoint(0, 80, 0, 160),
                                            CalibPoint(100, 80, 200, 160)};
    const std::vector<Case> cases = {{"scaling", scaled(2.0), 3, 0, true},
                                     {"a pixel off", scaled(2.0), 3, 1, true},
                                     {"five points", five, 3, 0, false},
                                     {"projective", scaled(2.0), 4, 0, false},
                                     {"two pixels off", scaled(2.0), 3, 2, false},
                                     {"mirrored rows", yDown, 3, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture(Bitmap(), 100, 80);
        SetPoints(c.points);
        model.m_Calib.m_WarpMethod = c.method;
        model.m_WarpMethod = c.method;
        model.Recalculate();
        ASSERT_TRUE(model.m_bCalculated);
        model.m_Extents.width += c.widthDelta;
        const int width = model.m_Extents.width;
        ASSERT_TRUE(model.ApplyToImage());
        if (c.placedOnly) {
            EXPECT_EQ(100, Bitmap().GetWidth());
        } else {
            EXPECT_EQ(width, Bitmap().GetWidth());
        }
    }
    // Y reversed: rows count downwards from Y start
    SetPoints(scaled(1.0));
    model.m_Calib.m_WarpMethod = model.m_WarpMethod = 3;
    model.Recalculate();
    ASSERT_TRUE(model.m_bYReversed == false);
    model.m_Extents.yStart = 80;
    model.m_Extents.yEnd = 0;
    model.BuildWarpPointArrays();
    EXPECT_DOUBLE_EQ(0.0, model.m_OutputPositions[0].y);  // world y 80 at the top
    EXPECT_NEAR(model.m_Extents.height, model.m_OutputPositions[2].y, 1.5);
}

namespace {

bool IsMark(QRgb c) { return qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80; }

// The centre of the red pixels of the bitmap, in pixel units (0.5 the
// middle of the first pixel); (-1, -1) when there are none.
DPoint2 MarkInBitmap(const pxm::GBitmap& bm)
{
    double sx = 0, sy = 0, n = 0;
    std::vector<BYTE> row(static_cast<std::size_t>(bm.GetWidth()) * 4);
    for (int y = 0; y < bm.GetHeight(); ++y) {
        bm.ReadBGRA(y, 0, bm.GetWidth(), row.data());
        for (int x = 0; x < bm.GetWidth(); ++x)
            if (IsMark(qRgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]))) sx += x + 0.5, sy += y + 0.5, ++n;
    }
    return n ? DPoint2(sx / n, sy / n) : DPoint2(-1, -1);
}

// The world position of the red mark in the project's view, drawn at 400 x
// 400 pixels with the project limits around the image.
DPoint2 MarkInView(CPlotixDoc& doc, const DRect& world)
{
    ProjectLimits limits;
    const double margin = 0.1 * std::max(world.Width(), world.Height());
    limits = ProjectLimits::FromScale(
        DRect(world.left - margin, world.top + margin, world.right + margin, world.bottom - margin), 1000, 1000);
    SetProjectLimits(doc, limits);
    plotix_test::OnStack<CPlotixView> view;
    EXPECT_TRUE(view.CreateEx(0, nullptr, nullptr, 0, 0, 0, 400, 400, nullptr, nullptr));
    doc.AddView(&view);
    view.SetScales(0.001, 0.001);
    view.SetLogicalExtent(doc.m_ViewExtent);
    view.OnSize(0, 400, 400);
    view.ZoomFullExtents();
    QWidget* w = view.GetWidget();
    w->show();
    const QImage shot = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (IsMark(shot.pixel(x, y))) sx += x + 0.5, sy += y + 0.5, ++n;
    DPoint2 p(-1, -1);
    if (n > 0) {
        const DPoint2 client(sx / n, sy / n);
        view.ClientToLogicalDCopy(&client, &p, 1);
        doc.LogicalToWorld(&p, 1);
    }
    w->hide();
    doc.RemoveView(&view);
    view.DestroyWindow();
    return p;
}

}  // namespace

// A scan registered by typed points shows its top-left mark where the
// points put it, in the placed bitmap and in the drawn view: north up with
// five points (resampled) or four (only placed), with the y axis running
// down the page, and with the x axis reversed.
TEST_F(RegistrationTest, RegisteredImageKeepsItsMarkWhereThePointsPutIt)
{
    struct Case {
        const char* name;
        DPoint2 (*toWorld)(double x, double y);
        int points;
    };
    const Case cases[] = {
        {"north up, five points", [](double x, double y) { return DPoint2(500000 + 10 * x, 5000000 - 10 * y); }, 5},
        {"north up, four points", [](double x, double y) { return DPoint2(500000 + 10 * x, 5000000 - 10 * y); }, 4},
        {"y down", [](double x, double y) { return DPoint2(10 * x, 10 * y); }, 4},
        {"x reversed", [](double x, double y) { return DPoint2(2000 - 10 * x, 1500 - 10 * y); }, 4},
    };
    const double picked[5][2] = {{20, 20}, {180, 20}, {20, 130}, {180, 130}, {90, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 200 x 150 white, a red block in the top-left corner around pixel (20, 20)
        pxm::GCachedBitmap& bm = Bitmap();
        ASSERT_TRUE(bm.Create(200, 150, pxm::CF_RGB24));
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < 200; ++x) {
                BYTE* p = bm.GetRow(y) + 3 * x;
                const bool mark = x >= 10 && x < 30 && y >= 10 && y < 30;
                p[0] = p[1] = mark ? 0 : 255;
                p[2] = 255;
            }
        image->SetWorldExtents(DRect(0, 150, 200, 0));
        std::vector<CCalibPoint> pts;
        for (int i = 0; i < c.points; ++i) {
            const DPoint2 w = c.toWorld(picked[i][0], picked[i][1]);
            pts.push_back(CalibPoint(picked[i][0], picked[i][1], w.x, w.y));
        }
        SetPoints(pts);
        model.m_Calib.m_WarpMethod = model.m_WarpMethod = 3;
        model.Recalculate();
        ASSERT_TRUE(model.m_bCalculated);
        ASSERT_TRUE(model.ApplyToImage());
        const DRect world = *image->GetWorldExtentsPtr();
        EXPECT_TRUE(world.IsNormalized());
        const DPoint2 expected = c.toWorld(20, 20);
        const DPoint2 px = MarkInBitmap(Bitmap());
        const DPoint2 inBitmap(world.left + px.x * world.Width() / Bitmap().GetWidth(),
                               world.top - px.y * world.Height() / Bitmap().GetHeight());
        EXPECT_NEAR(expected.x, inBitmap.x, 15);
        EXPECT_NEAR(expected.y, inBitmap.y, 15);
        const DPoint2 inView = MarkInView(*doc, world);
        EXPECT_NEAR(expected.x, inView.x, 30);
        EXPECT_NEAR(expected.y, inView.y, 30);
    }
}

// Output positions stay doubles; an invalid definition leaves the image.
TEST_F(RegistrationTest, SubPixelPositionsAndInvalidWarps)
{
    Picture(Bitmap(), 100, 80);
    SetPoints({CalibPoint(0.25, 0.5, -3.3, 1.1), CalibPoint(99.5, 0, 50.2, 1.1), CalibPoint(0, 79.75, -3.3, 60.7)});
    model.m_Extents = WarpExtents{-10, 90, 0, 80, 1, 1, 100, 80};
    ASSERT_TRUE(model.PrepareCalibSpacePoints());
    model.BuildWarpPointArrays();
    ASSERT_EQ(3u, model.m_OutputPositions.size());
    EXPECT_DOUBLE_EQ(6.7, model.m_OutputPositions[0].x);
    EXPECT_DOUBLE_EQ(78.9, model.m_OutputPositions[0].y);  // rows count down from y 80
    EXPECT_DOUBLE_EQ(60.2, model.m_OutputPositions[1].x);

    SetPoints({CalibPoint(0, 0, 1, 1), CalibPoint(0, 0, 1, 1), CalibPoint(5, 5, 2, 2)});
    model.m_WarpMethod = 3;
    EXPECT_FALSE(model.ApplyToImage());
    EXPECT_EQ(100, Bitmap().GetWidth());
    EXPECT_EQ(0, placement.count);
}

// The preview's output keeps the longer side at 250 and the extents are
// as before afterwards.
TEST_F(RegistrationTest, PreviewSizesAndRestoredExtents)
{
    EXPECT_EQ(CSize(250, 125), CImageWarpModel::PreviewOutputSize(1000, 500));
    EXPECT_EQ(CSize(83, 250), CImageWarpModel::PreviewOutputSize(300, 900));
    Picture(Bitmap(), 300, 200);
    SetPoints({CalibPoint(0, 0, 0, 200), CalibPoint(300, 0, 600, 200), CalibPoint(0, 200, 0, 0), CalibPoint(300, 200, 600, 10)});
    model.Recalculate();
    ASSERT_TRUE(model.m_bCalculated);
    const WarpExtents before = model.m_Extents;
    std::unique_ptr<CBitmapBackdrop> preview = model.MakeWarpPreview();
    ASSERT_NE(nullptr, preview);
    EXPECT_EQ(250, preview->GetPixelSize().cx);
    EXPECT_TRUE(before == model.m_Extents);
    EXPECT_EQ(300, Bitmap().GetWidth());
    EXPECT_TRUE(doc->IsUndoEnabled());
}

// ---- the dialog

// Use cannot be turned off at three points in use, can at four; Add Point
// stops at 256 points; Delete Point does nothing with one point; picking
// with auto-advance wraps from the last row to row 1; the reference side
// is off for an empty project; Auto Advance is kept under "Calibration
// Grid Move".
TEST_F(RegistrationTest, DialogTableAndButtons)
{
    Picture(Bitmap(), 100, 80);
    plotix_test::InstalledPresenter boxes;
    imgtest::Open<CImageWarpDlg> dlg;
    ASSERT_TRUE(CreateWithThreePoints(dlg));
    plotix::PltGridCtrl& grid = *dlg.GetGrid();
    ASSERT_EQ(4, grid.GetRowCount());
    EXPECT_EQ("Yes", grid.GetItemText(1, 1).ToUtf8());
    EXPECT_TRUE(dlg.m_bCalculated);
    EXPECT_TRUE(dlg.GetDlgItem(IDC_WARP_MAP_PREVIEW)->IsWindowEnabled());  // the image is in the project

    dlg.OnUseCell(2);
    EXPECT_TRUE(dlg.m_Calib.GetPoint(1).m_InUse);
    dlg.OnAddPoint();
    ASSERT_EQ(5, grid.GetRowCount());
    EXPECT_TRUE(dlg.OnEndEdit(4, 3, u"100"));
    EXPECT_TRUE(dlg.OnEndEdit(4, 4, u"80"));
    EXPECT_TRUE(dlg.OnEndEdit(4, 5, u"100"));
    EXPECT_FALSE(dlg.OnEndEdit(4, 6, u"abc"));  // refused; any text in Point ID
    EXPECT_TRUE(dlg.OnEndEdit(4, 2, u"corner"));
    EXPECT_EQ("corner", dlg.m_Calib.GetPoint(3).m_Id.ToUtf8());
    EXPECT_TRUE(dlg.OnEndEdit(4, 6, u"0.5"));
    ASSERT_TRUE(dlg.m_bCalculated);
    dlg.OnUseCell(2);
    EXPECT_FALSE(dlg.m_Calib.GetPoint(1).m_InUse);
    EXPECT_EQ("No", grid.GetItemText(2, 1).ToUtf8());
    EXPECT_EQ(0.0, dlg.m_PointErrors[1]);  // out of use: no residual of its own
    dlg.OnUseCell(2);

    // auto-advance: a pick on the last row moves back to row 1
    grid.SetFocusCell(4, 3);
    dlg.m_bAutoAdvance = true;
    dlg.OnImagePick(CPoint(99, 79));
    EXPECT_EQ(1, dlg.GetFocusRow());
    EXPECT_EQ(0, dlg.m_CurPoint);
    EXPECT_EQ(99, dlg.m_Calib.GetPoint(3).m_SrcX);
    dlg.OnNextRow();
    EXPECT_EQ(2, dlg.GetFocusRow());
    EXPECT_EQ(1, dlg.m_CurPoint);

    // at most 256 points
    for (int i = dlg.m_Calib.GetNumPoints(); i < 260; ++i) dlg.OnAddPoint();
    EXPECT_EQ(256, dlg.m_Calib.GetNumPoints());
    EXPECT_EQ(257, grid.GetRowCount());

    // the Auto Advance box writes its setting
    CheckDlgButton(dlg.GetSafeHwnd(), IDC_WARP_AUTO_ADVANCE, 0);
    dlg.SendMessage(WM_COMMAND, MAKELONG(IDC_WARP_AUTO_ADVANCE, BN_CLICKED), 0);
    EXPECT_EQ(0, settings.GetSettingInt(u"Settings", u"Calibration Grid Move", 1));
    dlg.DestroyWindow();

    imgtest::Open<CImageWarpDlg> one;
    one.m_pDoc = doc.get();
    one.m_pBitmapObject = image;
    one.SetPreviewBitmap(&Bitmap());
    one.m_Calib.SetPoints(2, {CalibPoint(0, 0, 0, 80), CalibPoint(100, 80, 100, 0)});
    doc->m_DispList.RemoveObject(image);  // an empty project
    std::unique_ptr<CBitmapBackdrop> owned(image);
    ASSERT_TRUE(one.Create(nullptr));
    EXPECT_FALSE(one.GetDlgItem(IDC_WARP_MAP_PREVIEW)->IsWindowEnabled());
    EXPECT_FALSE(one.GetMapBar().IsButtonEnabled(ID_WARP_MAP_PICK));
    EXPECT_FALSE(one.GetMapScroll(true).IsWindowEnabled());
    EXPECT_FALSE(one.m_bAutoAdvance);  // the setting written above
    one.m_Calib.SetPoints(1, {CalibPoint(0, 0, 0, 80)});
    one.FillPointTable();
    one.GetGrid()->SetFocusCell(1, 3);
    one.OnDeletePoint();
    EXPECT_EQ(1, one.m_Calib.GetNumPoints());
    one.DestroyWindow();
    doc->m_DispList.AddTail(owned.release());
}

// A reference coordinate typed into the table stays as typed, its value
// the number typed; one that comes from elsewhere shows the shortest text
// that reads back as the stored value.
TEST_F(RegistrationTest, ReferenceCellsShowTheNumberAsTyped)
{
    Picture(Bitmap(), 100, 80);
    imgtest::Open<CImageWarpDlg> dlg;
    ASSERT_TRUE(CreateWithThreePoints(dlg));
    dlg.ShowWindow(SW_SHOW);
    plotix::PltGridCtrl& grid = *dlg.GetGrid();
    QTableView* table = grid.GetTableView();
    const auto type = [&](int row, int column, const QString& text) {
        RECT r{};
        ASSERT_TRUE(grid.GetCellRect(row, column, &r));
        const QPoint at = QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2) - table->viewport()->pos();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, at);
        auto* editor = qobject_cast<QLineEdit*>(grid.GetEditorWidget());
        ASSERT_NE(editor, nullptr);
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
    };
    struct Case {
        int row, column;
        const char* typed;
        double stored;
    };
    const Case cases[] = {{1, 5, "9.1", 9.1},
                          {2, 5, "9.10", 9.1},
                          {2, 6, "4000000.0000000005", 4000000.0000000005},
                          {3, 6, "-0.30000000000000004", -0.30000000000000004}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type(c.row, c.column, c.typed);
        const CCalibPoint p = dlg.m_Calib.GetPoint(c.row - 1);
        EXPECT_EQ(c.column == 5 ? p.m_WorldX : p.m_WorldY, c.stored);
    }
    // after every recalculation each cell still shows what was typed
    for (const Case& c : cases) EXPECT_EQ(grid.GetItemText(c.row, c.column).ToUtf8(), c.typed);

    // a position from elsewhere: the shortest text of its value
    dlg.m_Calib.SetPoint(0, CalibPoint(0, 0, 0.1 + 0.2, 1e21));
    dlg.RefreshPointTable();
    EXPECT_EQ(grid.GetItemText(1, 5).ToUtf8(), "0.30000000000000004");
    EXPECT_EQ(grid.GetItemText(1, 6).ToUtf8(), "1e+21");
    dlg.m_Calib.SetPoint(0, CalibPoint(0, 0, 9.1, 80));
    dlg.RefreshPointTable();
    EXPECT_EQ(grid.GetItemText(1, 5).ToUtf8(), "9.1");
    dlg.DestroyWindow();
}

// Each preview has a vertical toolbar of mouse modes (one check group,
// Zoom In pressed at the start, Zoom Extents going back to Zoom In) and
// scroll bars that scroll it through the dialog; the tabs show one side or
// both, toolbar before preview.
TEST_F(RegistrationTest, DialogToolbarsAndScrollBars)
{
    Picture(Bitmap(), 100, 80);
    imgtest::Open<CImageWarpDlg> dlg;
    ASSERT_TRUE(CreateWithThreePoints(dlg));
    dlg.ShowWindow(SW_SHOW);
    CToolBarCtrl& imageBar = dlg.GetImageBar();
    CToolBarCtrl& mapBar = dlg.GetMapBar();
    EXPECT_EQ(5, imageBar.GetButtonCount());
    EXPECT_EQ(5, mapBar.GetButtonCount());
    EXPECT_TRUE(imageBar.IsButtonChecked(ID_WARP_IMAGE_ZOOM_IN));
    EXPECT_TRUE(mapBar.IsButtonChecked(ID_WARP_MAP_ZOOM_IN));
    EXPECT_EQ("Select a calibration point", imageBar.GetToolTipText(ID_WARP_IMAGE_PICK).ToUtf8());
    EXPECT_EQ("Calibrate Reference", mapBar.GetToolTipText(ID_WARP_MAP_PICK).ToUtf8());

    const struct {
        int command;
        int imageMode;
        int pressed;
    } clicks[] = {{ID_WARP_IMAGE_PICK, CDlgBitmapCtrl::MODE_PICK, ID_WARP_IMAGE_PICK},
                  {ID_WARP_IMAGE_PAN, CDlgBitmapCtrl::MODE_PAN, ID_WARP_IMAGE_PAN},
                  {ID_WARP_IMAGE_ZOOM_OUT, CDlgBitmapCtrl::MODE_ZOOM_OUT, ID_WARP_IMAGE_ZOOM_OUT},
                  {ID_WARP_IMAGE_EXTENTS, CDlgBitmapCtrl::MODE_ZOOM_IN, ID_WARP_IMAGE_ZOOM_IN}};
    for (const auto& c : clicks) {
        dlg.SendMessage(WM_COMMAND, MAKELONG(c.command, BN_CLICKED), reinterpret_cast<LPARAM>(imageBar.GetSafeHwnd()));
        EXPECT_EQ(c.imageMode, dlg.m_ImagePreview.GetMouseMode()) << c.command;
        for (int id : {ID_WARP_IMAGE_PICK, ID_WARP_IMAGE_ZOOM_IN, ID_WARP_IMAGE_ZOOM_OUT, ID_WARP_IMAGE_PAN})
            EXPECT_EQ(id == c.pressed, imageBar.IsButtonChecked(id)) << c.command << " " << id;
    }
    dlg.SendMessage(WM_COMMAND, MAKELONG(ID_WARP_MAP_PICK, BN_CLICKED), reinterpret_cast<LPARAM>(mapBar.GetSafeHwnd()));
    EXPECT_TRUE(mapBar.IsButtonChecked(ID_WARP_MAP_PICK));
    EXPECT_FALSE(mapBar.IsButtonChecked(ID_WARP_MAP_ZOOM_IN));
    EXPECT_TRUE(imageBar.IsButtonChecked(ID_WARP_IMAGE_ZOOM_IN)) << "each toolbar is a group of its own";

    // zoomed in, the image's vertical bar scrolls the preview
    CDlgBitmapCtrl& preview = dlg.m_ImagePreview;
    const CSize logical = preview.GetLogicalSize();
    preview.ZoomAt(CPoint(logical.cx / 2, logical.cy / 2), preview.GetZoom() * 8);
    CScrollBar& v = dlg.GetImageScroll(true);
    int lo = 0, hi = 0;
    v.GetScrollRange(&lo, &hi);
    EXPECT_EQ(preview.GetTotalSize().cy - 1, hi);
    const int before = preview.GetOrigin().y;
    v.SendScroll(SB_LINEDOWN);
    EXPECT_LT(preview.GetOrigin().y, before);
    EXPECT_EQ(v.GetScrollPos(), -preview.GetOrigin().y);
    CScrollBar& h = dlg.GetImageScroll(false);
    h.SendScroll(SB_LINERIGHT);
    EXPECT_EQ(h.GetScrollPos(), -preview.GetOrigin().x);

    // the layout: Dual View left to right, then one side at a time
    auto rectOf = [&](CWnd& w) {
        CRect r;
        w.GetWindowRect(&r);
        return r;
    };
    CWnd& imageView = *dlg.GetDlgItem(IDC_WARP_IMAGE_PREVIEW);
    CWnd& mapView = *dlg.GetDlgItem(IDC_WARP_MAP_PREVIEW);
    EXPECT_LE(rectOf(imageBar).right, rectOf(imageView).left);
    EXPECT_LE(rectOf(imageView).right, rectOf(mapBar).left);
    EXPECT_LE(rectOf(mapBar).right, rectOf(mapView).left);
    EXPECT_LE(rectOf(imageView).bottom, rectOf(h).top);
    EXPECT_LE(rectOf(imageView).right, rectOf(v).left);
    const int dualWidth = rectOf(imageView).Width();
    const struct {
        int tab;
        bool image, map;
    } tabs[] = {{0, true, false}, {1, false, true}, {2, true, true}};
    for (const auto& t : tabs) {
        dlg.GetTabs().SetCurSel(t.tab);
        dlg.LayoutPreviews();
        EXPECT_EQ(t.image, imageBar.IsWindowVisible() != FALSE) << t.tab;
        EXPECT_EQ(t.image, v.IsWindowVisible() != FALSE) << t.tab;
        EXPECT_EQ(t.map, mapBar.IsWindowVisible() != FALSE) << t.tab;
        EXPECT_EQ(t.map, dlg.GetMapScroll(false).IsWindowVisible() != FALSE) << t.tab;
        if (t.tab == 0) {
            EXPECT_GT(rectOf(imageView).Width(), dualWidth * 3 / 2);
        }
    }
    dlg.DestroyWindow();
}

// Set Extents opens while the extents are set by hand on a calibration; the
// Warp Image dialog's values come back on its OK. Marker... edits the
// calibration marker.
TEST_F(RegistrationTest, SetExtentsAndMarkerButtons)
{
    Picture(Bitmap(), 100, 80);
    plotix_test::InstalledPresenter boxes;
    imgtest::Open<CImageWarpDlg> dlg;
    ASSERT_TRUE(CreateWithThreePoints(dlg));
    ASSERT_TRUE(dlg.m_bCalculated);
    CWnd* set = dlg.GetDlgItem(IDC_WARP_SET_EXTENTS);
    EXPECT_FALSE(set->IsWindowEnabled());  // automatic extents
    CheckDlgButton(dlg.GetSafeHwnd(), IDC_WARP_AUTO_EXTENTS, 0);
    dlg.SendMessage(WM_COMMAND, MAKELONG(IDC_WARP_AUTO_EXTENTS, BN_CLICKED), 0);
    EXPECT_TRUE(set->IsWindowEnabled());

    const WarpExtents before = dlg.m_Extents;
    bool opened = false;
    QTimer::singleShot(0, [&opened] {
        if (QWidget* warp = QApplication::activeModalWidget()) {
            CWnd* window = CWnd::FromHandlePermanent(mfcwnd::HandleOf(warp));
            opened = dynamic_cast<CWarpImageDlg*>(window) != nullptr;
            if (window) window->SendMessage(WM_COMMAND, MAKELONG(IDOK, BN_CLICKED), 0);
            else warp->close();
        }
    });
    dlg.SendMessage(WM_COMMAND, MAKELONG(IDC_WARP_SET_EXTENTS, BN_CLICKED), 0);
    EXPECT_TRUE(opened);
    EXPECT_EQ(before.width, dlg.m_Extents.width);
    EXPECT_DOUBLE_EQ(before.xStart, dlg.m_Extents.xStart);
    EXPECT_DOUBLE_EQ(before.yEnd, dlg.m_Extents.yEnd);

    CheckDlgButton(dlg.GetSafeHwnd(), IDC_WARP_AUTO_EXTENTS, 1);
    dlg.SendMessage(WM_COMMAND, MAKELONG(IDC_WARP_AUTO_EXTENTS, BN_CLICKED), 0);
    EXPECT_FALSE(set->IsWindowEnabled());

    // Marker... edits the document's calibration marker on the attribute sheet.
    SetMarkerAttrEditor([](CMarkerAttr& attr, const CString& caption) {
        attr.m_size = caption == CString(u"Calibration Marker") ? 250000 : 1;
        return true;
    });
    dlg.SendMessage(WM_COMMAND, MAKELONG(IDC_WARP_MARKER, BN_CLICKED), 0);
    SetMarkerAttrEditor(nullptr);
    EXPECT_EQ(250000, doc->GetCalibMarkerAttr().m_size);
    dlg.DestroyWindow();
}

// Un-referenced closes with OK even when the points are invalid; OK checks
// them and stays open.
TEST_F(RegistrationTest, DialogUnreferencedAndOk)
{
    Picture(Bitmap(), 100, 80);
    plotix_test::InstalledPresenter boxes;
    imgtest::Open<CImageWarpDlg> dlg;
    dlg.m_pDoc = doc.get();
    dlg.m_pBitmapObject = image;
    dlg.SetPreviewBitmap(&Bitmap());
    dlg.m_Calib.SetPoints(3, {CalibPoint(0, 0, 5, 5), CalibPoint(0, 0, 5, 5), CalibPoint(10, 10, 6, 6)});
    ASSERT_TRUE(dlg.Create(nullptr));
    EXPECT_FALSE(dlg.m_bCalculated);
    dlg.OnOK();
    EXPECT_FALSE(dlg.Ended());
    dlg.OnUnreferenced();
    EXPECT_TRUE(dlg.Ended());
    EXPECT_TRUE(dlg.m_bUnreferenced);
    dlg.DestroyWindow();
}
