// The Warp Image dialog: output extents from the image outline and from the
// points, the size exchange and the axis reversals, the point pairs and the
// axis-aligned skip, resampling whole and in strips against GDAL's warper
// driven by the same pixel warp, the warp colour, the count rule of the
// edits, the checks of OK and limits mode.
#include "TestImages.h"
#include "RasterTestSupport.h"

#include "calib/CalibrationObject.h"
#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "doc/Units.h"
#include "objects/BitmapBackdrop.h"
#include "objects/CachedBitmap.h"
#include "raster/ImageCommands.h"
#include "raster/warp/WarpImageDlg.h"
#include "spatial/ImageWarpHook.h"

#include <mfcwnd/Dialog.h>
#include <mfcwnd/DialogProc.h>
#include <rasterlib2/Bitmap.h>

#include <cpl_conv.h>
#include <gdal.h>
#include <gdalwarper.h>

#include <cmath>
#include <functional>

namespace {

constexpr int kW = 80, kH = 60;

WPARAM Cmd(int id, int code) { return static_cast<WPARAM>(MAKELONG(static_cast<WORD>(id), static_cast<WORD>(code))); }

// A smooth picture: red climbs 3 per column, green 2 per row, so that a
// pixel taken one place off shows at once.
void PaintGradient(pxm::GCachedBitmap& bm)
{
    for (int y = 0; y < bm.GetHeight(); ++y)
        for (int x = 0; x < bm.GetWidth(); ++x) {
            BYTE* p = bm.GetRow(y) + 4 * x;
            p[0] = 40;
            p[1] = static_cast<BYTE>(2 * y);
            p[2] = static_cast<BYTE>(3 * x);
            p[3] = 255;
        }
}

class WarpImageTest : public RasterDocTest {
protected:
    void SetUp() override
    {
        RasterDocTest::SetUp();
        image = AddTestImage(*doc, kW, kH);
        PaintGradient(*image->GetWorkingImage().GetWritableBitmap());
    }
    void TearDown() override
    {
        SetAvailableMemoryProbe(nullptr);
        RasterDocTest::TearDown();
    }

    // Calibration points at the image's pixel positions (as logical
    // source positions) with world positions from the map.
    void Calibrate(const std::vector<DPoint2>& pixels, const std::function<DPoint2(DPoint2)>& map, int method = 3,
                   bool fits = true)
    {
        std::vector<CCalibPoint> points(pixels.size());
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            DPoint2 logical = pixels[i];
            image->PixelToLogical(&logical, 1);
            points[i].m_SrcX = logical.x;
            points[i].m_SrcY = logical.y;
            const DPoint2 w = map(pixels[i]);
            points[i].m_WorldX = w.x;
            points[i].m_WorldY = w.y;
            points[i].m_InUse = true;
        }
        calib.SetPoints(static_cast<int>(points.size()), points);
        ASSERT_EQ(calib.BuildGeoRef(method, false), fits);
    }
    void Prepare(CWarpImageDlg& dlg, int method = 3)
    {
        dlg.m_pBitmap = image;
        dlg.m_pCalObj = &calib;
        dlg.SetWarpMethod(method);
        dlg.PrepareOutput();
    }
    static std::vector<DPoint2> Corners() { return {{0, 0}, {kW, 0}, {kW, kH}, {0, kH}}; }

    CBitmapBackdrop* image = nullptr;
    CCalibrationObject calib;
};

// A map whose x follows the columns and whose y climbs up the rows.
DPoint2 Upright(DPoint2 p) { return DPoint2(1000 + 2 * p.x, 5000 + 2 * (kH - p.y)); }
// The same turned by 90 degrees: columns run up the map.
DPoint2 Turned(DPoint2 p) { return DPoint2(1000 + 2 * p.y, 5000 + 2 * p.x); }
// Columns run toward smaller x.
DPoint2 ReversedX(DPoint2 p) { return DPoint2(1000 - 2 * p.x, 5000 + 2 * (kH - p.y)); }
// Turned by 30 degrees and scaled.
DPoint2 Rotated(DPoint2 p)
{
    const double a = 30 * 3.14159265358979 / 180, c = std::cos(a), s = std::sin(a);
    const double x = p.x, y = kH - p.y;
    return DPoint2(100 + 1.5 * (c * x - s * y), 200 + 1.5 * (s * x + c * y));
}

}  // namespace

// Both bases on an upright map give the map rectangle of the outline (or
// of the points) and a pixel size of the map units per image pixel.
TEST_F(WarpImageTest, ExtentsFromOutlineAndFromPoints)
{
    Calibrate(Corners(), Upright);
    CWarpImageDlg dlg;
    Prepare(dlg);
    EXPECT_EQ(dlg.m_nWidth, kW);
    EXPECT_EQ(dlg.m_nHeight, kH);
    EXPECT_FALSE(dlg.m_bReverseX);
    EXPECT_FALSE(dlg.m_bReverseY);
    EXPECT_NEAR(dlg.m_xMin, 1000, 1e-6);
    EXPECT_NEAR(dlg.m_xMax, 1000 + 2 * kW, 1e-6);
    EXPECT_NEAR(dlg.m_yMin, 5000, 1e-6);
    EXPECT_NEAR(dlg.m_yMax, 5000 + 2 * kH, 1e-6);
    EXPECT_NEAR(dlg.m_xPixelSize, 2, 1e-9);
    EXPECT_NEAR(dlg.m_yPixelSize, 2, 1e-9);

    // Points inside the image: only they count for basis 1.
    Calibrate({{10, 10}, {50, 10}, {50, 40}, {10, 40}}, Upright);
    dlg.ComputeOutputExtents(1);
    EXPECT_NEAR(dlg.m_xMin, 1020, 1e-6);
    EXPECT_NEAR(dlg.m_xMax, 1100, 1e-6);
    EXPECT_NEAR(dlg.m_yMin, 5040, 1e-6);
    EXPECT_NEAR(dlg.m_yMax, 5100, 1e-6);
    EXPECT_TRUE(FailsCheck([&] { dlg.ComputeOutputExtents(2); }, "Passert failed: false"));
}

// Past 45 degrees the sizes exchange and neither axis is reversed; a map
// whose x falls along the columns keeps its extents reversed.
TEST_F(WarpImageTest, TurnedImagesExchangeSizesAndReversalsFollowThePivot)
{
    Calibrate(Corners(), Turned);
    CWarpImageDlg turned;
    Prepare(turned);
    EXPECT_EQ(turned.m_nWidth, kH);
    EXPECT_EQ(turned.m_nHeight, kW);
    EXPECT_EQ(turned.m_nBaseWidth, kW);
    turned.ComputeOutputExtents(1);  // another basis keeps the exchange
    EXPECT_EQ(turned.m_nWidth, kH);
    EXPECT_EQ(turned.m_nHeight, kW);
    EXPECT_FALSE(turned.m_bReverseX);
    EXPECT_FALSE(turned.m_bReverseY);
    EXPECT_LT(turned.m_xMin, turned.m_xMax);
    EXPECT_LT(turned.m_yMin, turned.m_yMax);

    Calibrate(Corners(), ReversedX);
    CWarpImageDlg reversed;
    Prepare(reversed);
    EXPECT_TRUE(reversed.m_bReverseX);
    EXPECT_FALSE(reversed.m_bReverseY);
    EXPECT_NEAR(reversed.m_xMin, 1000, 1e-6);  // X Minimum shows the larger value
    EXPECT_NEAR(reversed.m_xMax, 1000 - 2 * kW, 1e-6);
    EXPECT_GT(reversed.m_xPixelSize, 0);

    // Placing the reversed output normalises the world rectangle.
    ASSERT_TRUE(reversed.WarpBackdrop(false));
    const DRect* world = image->GetWorldExtentsPtr();
    EXPECT_NEAR(world->left, 1000 - 2 * kW, 1e-6);
    EXPECT_NEAR(world->right, 1000, 1e-6);
}

// The pairs put each point at its output pixel (truncated) and its source
// pixel; an upright affine warp of 4 pairs only re-places the image, a
// turned one resamples it.
TEST_F(WarpImageTest, AxisAlignedWarpsOnlyPlaceTheImage)
{
    Calibrate(Corners(), Upright);
    CWarpImageDlg dlg;
    Prepare(dlg);
    dlg.CollectPointPairs();
    ASSERT_EQ(dlg.m_outPixelPts.size(), 4u);
    EXPECT_NEAR(dlg.m_outPixelPts[1].x, kW, 1e-9);
    EXPECT_NEAR(dlg.m_outPixelPts[1].y, kH, 1e-9);  // the top-right corner: y counts up from the bottom
    EXPECT_NEAR(dlg.m_srcPixelPts[1].x, kW, 1e-6);
    EXPECT_NEAR(dlg.m_srcPixelPts[1].y, 0, 1e-6);
    dlg.BuildPixelWarp();
    EXPECT_TRUE(dlg.IsAxisAligned());

    const std::vector<BYTE> before(image->GetWorkingImage().GetWritableBitmap()->GetRow(0),
                                   image->GetWorkingImage().GetWritableBitmap()->GetRow(0) + 4 * kW);
    ASSERT_TRUE(dlg.WarpBackdrop(false));
    const BYTE* after = image->GetWorkingImage().GetWritableBitmap()->GetRow(0);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after));
    EXPECT_TRUE(image->m_bGeoReferenced);
    EXPECT_NEAR(image->GetWorldExtentsPtr()->left, 1000, 1e-6);

    Calibrate(Corners(), Rotated);
    CWarpImageDlg turned;
    Prepare(turned);
    turned.CollectPointPairs();
    turned.BuildPixelWarp();
    EXPECT_FALSE(turned.IsAxisAligned());
    // A second-order method never skips.
    turned.m_nWarpMethod = 5;
    EXPECT_FALSE(turned.IsAxisAligned());
}

// The strips, read under a small window budget, give the picture of one
// whole pass; the output is GDAL's warp driven by the same pixel warp,
// nearest and bilinear, within one grey level away from the image's edge.
TEST_F(WarpImageTest, ResampleMatchesGdalWholeAndInStrips)
{
    Calibrate(Corners(), Rotated);
    for (int resample : {0, 1}) {
        SCOPED_TRACE(resample);
        CWarpImageDlg dlg;
        Prepare(dlg);
        dlg.m_nResample = resample;
        dlg.CollectPointPairs();
        dlg.BuildPixelWarp();
        CPlotixCachedBitmap whole, strips;
        ASSERT_TRUE(whole.GetWritableBitmap()->Create(dlg.m_nWidth, dlg.m_nHeight, pxm::CF_BGRA32));
        ASSERT_TRUE(strips.GetWritableBitmap()->Create(dlg.m_nWidth, dlg.m_nHeight, pxm::CF_BGRA32));
        ASSERT_TRUE(dlg.ResampleImage(whole));
        SetAvailableMemoryProbe([] { return std::uint64_t(4 * 2 * 12 * kW * 4); });  // windows of 12 rows
        ASSERT_TRUE(dlg.ResampleImage(strips));
        SetAvailableMemoryProbe(nullptr);
        const pxm::GCachedBitmap& a = *whole.GetWritableBitmap();
        const pxm::GCachedBitmap& b = *strips.GetWritableBitmap();
        for (int y = 0; y < a.GetHeight(); ++y)
            ASSERT_EQ(0, std::memcmp(a.GetRow(y), b.GetRow(y), 4 * a.GetWidth())) << "row " << y;

        // GDAL over the same source, its transformer calling the pixel warp.
        GDALAllRegister();
        GDALDriverH mem = GDALGetDriverByName("MEM");
        GDALDatasetH src = GDALCreate(mem, "", kW, kH, 3, GDT_Byte, nullptr);
        GDALDatasetH dst = GDALCreate(mem, "", dlg.m_nWidth, dlg.m_nHeight, 3, GDT_Byte, nullptr);
        const pxm::GCachedBitmap& in = *image->GetWorkingImage().GetWritableBitmap();
        std::vector<BYTE> band(kW * kH);
        for (int c = 0; c < 3; ++c) {
            for (int y = 0; y < kH; ++y)
                for (int x = 0; x < kW; ++x) band[y * kW + x] = in.GetRow(y)[4 * x + 2 - c];
            ASSERT_EQ(CE_None, GDALRasterIO(GDALGetRasterBand(src, c + 1), GF_Write, 0, 0, kW, kH, band.data(), kW, kH,
                                            GDT_Byte, 0, 0));
        }
        GDALWarpOptions* options = GDALCreateWarpOptions();
        options->hSrcDS = src;
        options->hDstDS = dst;
        options->nBandCount = 3;
        options->panSrcBands = static_cast<int*>(CPLMalloc(3 * sizeof(int)));
        options->panDstBands = static_cast<int*>(CPLMalloc(3 * sizeof(int)));
        for (int c = 0; c < 3; ++c) options->panSrcBands[c] = options->panDstBands[c] = c + 1;
        options->eResampleAlg = resample == 0 ? GRA_NearestNeighbour : GRA_Bilinear;
        options->pTransformerArg = &dlg;
        options->pfnTransformer = [](void* arg, int dstToSrc, int n, double* x, double* y, double*, int* ok) -> int {
            auto& d = *static_cast<CWarpImageDlg*>(arg);
            for (int i = 0; i < n; ++i) {
                ok[i] = dstToSrc;
                if (!dstToSrc) continue;
                DPoint2 p(x[i] - 0.5, d.m_nHeight - (y[i] - 0.5));
                d.m_geoRef.RefForward(&p, 1);
                x[i] = p.x + 0.5;
                y[i] = p.y + 0.5;
            }
            return dstToSrc;
        };
        GDALWarpOperation op;
        ASSERT_EQ(CE_None, op.Initialize(options));
        ASSERT_EQ(CE_None, op.ChunkAndWarpImage(0, 0, dlg.m_nWidth, dlg.m_nHeight));
        GDALDestroyWarpOptions(options);

        int compared = 0;
        std::vector<BYTE> out(dlg.m_nWidth * dlg.m_nHeight);
        for (int c = 0; c < 3; ++c) {
            ASSERT_EQ(CE_None, GDALRasterIO(GDALGetRasterBand(dst, c + 1), GF_Read, 0, 0, dlg.m_nWidth, dlg.m_nHeight,
                                            out.data(), dlg.m_nWidth, dlg.m_nHeight, GDT_Byte, 0, 0));
            for (int r = 0; r < dlg.m_nHeight; ++r)
                for (int j = 0; j < dlg.m_nWidth; ++j) {
                    DPoint2 s(j, dlg.m_nHeight - r);
                    dlg.m_geoRef.RefForward(&s, 1);
                    if (s.x < 1 || s.y < 1 || s.x > kW - 2 || s.y > kH - 2) continue;  // one pixel at the edges
                    const int ours = a.GetRow(r)[4 * j + 2 - c], theirs = out[r * dlg.m_nWidth + j];
                    ASSERT_LE(std::abs(ours - theirs), 1) << "band " << c << " at " << j << ", " << r;
                    ++compared;
                }
        }
        EXPECT_GT(compared, kW * kH);
        GDALClose(dst);
        GDALClose(src);
    }
}

// A sampled colour equal to the warp colour turns fully transparent; in an
// indexed output it also becomes white. Pixels that no strip reaches keep
// the warp colour.
TEST_F(WarpImageTest, WarpColourTurnsTransparent)
{
    pxm::GCachedBitmap& bm = *image->GetWorkingImage().GetWritableBitmap();
    const COLORREF warp = GetWarpColor();
    for (int x = 0; x < kW; ++x) {
        BYTE* p = bm.GetRow(kH / 2) + 4 * x;
        p[0] = GetBValue(warp);
        p[1] = GetGValue(warp);
        p[2] = GetRValue(warp);
    }
    Calibrate(Corners(), Rotated);
    CWarpImageDlg dlg;
    Prepare(dlg);
    dlg.CollectPointPairs();
    dlg.BuildPixelWarp();
    CPlotixCachedBitmap out;
    ASSERT_TRUE(out.GetWritableBitmap()->Create(dlg.m_nWidth, dlg.m_nHeight, pxm::CF_BGRA32));
    ASSERT_TRUE(dlg.ResampleImage(out));
    int transparent = 0, opaque = 0;
    for (int r = 0; r < dlg.m_nHeight; ++r)
        for (int j = 0; j < dlg.m_nWidth; ++j) {
            const BYTE* p = out.GetWritableBitmap()->GetRow(r) + 4 * j;
            const bool warpColoured = RGB(p[2], p[1], p[0]) == warp;
            if (warpColoured) {
                EXPECT_EQ(p[3], 0);
            }
            (p[3] == 0 ? transparent : opaque)++;
        }
    EXPECT_GT(transparent, kW / 2);  // the painted row and the corners outside the image
    EXPECT_GT(opaque, kW * kH / 2);

    // An indexed output also turns them white.
    CPlotixCachedBitmap indexed;
    pxm::GCachedBitmap& bm8 = *indexed.GetWritableBitmap();
    ASSERT_TRUE(bm8.Create(dlg.m_nWidth, dlg.m_nHeight, pxm::CF_Indexed8));
    std::vector<pxm::ColorTableItem> table(256);
    for (int i = 0; i < 256; ++i) table[i] = {BYTE(i), BYTE(i), BYTE(i), 255};
    bm8.FillColorTable(table.data(), 256);
    ASSERT_TRUE(dlg.ResampleImage(indexed));
    BYTE corner[4];
    bm8.ReadBGRA(0, 0, 1, corner);
    EXPECT_EQ(RGB(corner[2], corner[1], corner[0]), RGB(255, 255, 255));
    EXPECT_EQ(corner[3], 0);
}

// A calibration whose points cannot fit the warp stops the preparation
// with the check's error; nothing is warped.
TEST_F(WarpImageTest, UnfitCalibrationStopsPreparation)
{
    Calibrate({{0, 0}, {kW, kH}}, Upright, 3, false);
    CWarpImageDlg dlg;
    dlg.m_pBitmap = image;
    dlg.m_pCalObj = &calib;
    EXPECT_TRUE(FailsCheck([&] { dlg.PrepareOutput(); }, "Warp method requires more control points."));
    CWarpImageDlg none;
    EXPECT_TRUE(FailsCheck([&] { none.PrepareOutput(); }, "Passert failed: m_pBitmap"));
}

// The coordinate conversion reaches the warper through the hook the area installs.
TEST_F(WarpImageTest, ConversionHookWarpsThroughTheCalibration)
{
    InstallImageCommands();
    const spatial::ImageWarpHook* hook = spatial::GetImageWarpHook();
    ASSERT_TRUE(hook && hook->warpBackdrop);
    Calibrate(Corners(), Rotated);
    ASSERT_TRUE(hook->warpBackdrop(*image, calib, 3));
    EXPECT_TRUE(image->m_bGeoReferenced);
    EXPECT_EQ(image->GetWorkingImage().GetWritableBitmap()->GetRow(0)[3], 0);  // a corner outside the turned picture
    EXPECT_NEAR(image->GetWorldExtentsPtr()->left, Rotated(DPoint2(0, 0)).x, 1e-6);
}

// A calibration of two points changes no pixels; the image is only placed.
TEST_F(WarpImageTest, TwoPointsOnlyPlaceTheImage)
{
    Calibrate({{0, 0}, {kW, kH}}, Upright, 2, false);
    CWarpImageDlg dlg;
    dlg.m_pBitmap = image;
    dlg.m_pCalObj = &calib;
    dlg.m_bComputeExtents = false;
    dlg.m_xMin = 10;
    dlg.m_xMax = 50;
    dlg.m_yMin = 20;
    dlg.m_yMax = 80;
    dlg.m_nWidth = kW;
    dlg.m_nHeight = kH;
    ASSERT_TRUE(dlg.WarpBackdrop(false));
    EXPECT_EQ(image->GetWorkingImage().GetWritableBitmap()->GetWidth(), kW);
    EXPECT_NEAR(image->GetWorldExtentsPtr()->left, 10, 1e-9);
    EXPECT_NEAR(image->GetWorldExtentsPtr()->right, 50, 1e-9);
}

namespace {

// The dialog on the screen, with its handlers reachable.
struct OpenWarpDlg : CWarpImageDlg {
    using CWarpImageDlg::OnCommand;
    using CWarpImageDlg::OnOK;
    using CWarpImageDlg::OnWidthSpin;
    OpenWarpDlg(CDrawBitmapBase* bitmap, CCalibrationObject* calib)
    {
        m_pBitmap = bitmap;
        m_pCalObj = calib;
    }
    void Type(int id, const char16_t* text)
    {
        GetDlgItem(id)->SetWindowText(text);
        OnCommand(Cmd(id, EN_KILLFOCUS), 0);
    }
    CString Text(int id)
    {
        CString t;
        GetDlgItem(id)->GetWindowText(t);
        return t;
    }
};

}  // namespace

// OK's ten checks come in their order, each at its edit.
TEST_F(WarpImageTest, ValidateEntriesChecksInOrder)
{
    Calibrate(Corners(), Upright);
    OpenWarpDlg dlg(image, &calib);
    ASSERT_TRUE(dlg.Create(nullptr));
    struct Case {
        int id;
        const char16_t* text;
        const char* message;
    };
    const Case cases[] = {
        {IDC_WARPIMG_XMIN, u"x", "Please enter a numeric value!"},
        {IDC_WARPIMG_XMAX, u"nan", "Please enter a numeric value!"},
        {IDC_WARPIMG_XMAX, u"1000", "Map limits cannot be equal."},
        {IDC_WARPIMG_YMIN, u"inf", "Please enter a numeric value!"},
        {IDC_WARPIMG_YMAX, u"", "Please enter a numeric value!"},
        {IDC_WARPIMG_YMAX, u"5000", "Map limits cannot be equal."},
        {IDC_WARPIMG_YSIZE, u"a", "Please enter a numeric value!"},
        {IDC_WARPIMG_YSIZE, u"0", "Map unit value cannot be equal to zero."},
        {IDC_WARPIMG_XSIZE, u"-", "Please enter a numeric value!"},
        {IDC_WARPIMG_XSIZE, u"0.0", "Map unit value cannot be equal to zero."},
    };
    // From valid entries, the wrong entries of case k and of every later
    // case: the message is case k's, so the checks run in this order.
    const std::pair<int, const char16_t*> valid[] = {{IDC_WARPIMG_XMIN, u"1000"}, {IDC_WARPIMG_XMAX, u"1160"},
                                                     {IDC_WARPIMG_YMIN, u"5000"}, {IDC_WARPIMG_YMAX, u"5120"},
                                                     {IDC_WARPIMG_YSIZE, u"2"},   {IDC_WARPIMG_XSIZE, u"2"}};
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(k);
        for (auto [id, text] : valid) dlg.GetDlgItem(id)->SetWindowText(text);
        for (std::size_t m = std::size(cases); m-- > k;) dlg.GetDlgItem(cases[m].id)->SetWindowText(cases[m].text);
        plotix_test::InstalledPresenter boxes;
        EXPECT_FALSE(dlg.ValidateEntries());
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_TRUE(boxes.Saw(cases[k].message)) << boxes.Text(0);
    }
    for (auto [id, text] : valid) dlg.GetDlgItem(id)->SetWindowText(text);
    plotix_test::InstalledPresenter boxes;
    EXPECT_TRUE(dlg.ValidateEntries());
    EXPECT_TRUE(boxes.texts.empty());
    dlg.DestroyWindow();
}

// A pixel size, extent or width that would put a count outside 1..32767
// is refused with the range message, and nothing changes; zero changes no
// member; a size that fits updates the count and, proportionally, the other axis.
TEST_F(WarpImageTest, CountsStayInRange)
{
    Calibrate(Corners(), Upright);
    OpenWarpDlg dlg(image, &calib);
    ASSERT_TRUE(dlg.Create(nullptr));
    CheckDlgButton(dlg.GetSafeHwnd(), IDC_WARPIMG_PROPORTIONAL, 1);
    const double size = dlg.m_xPixelSize;
    {
        plotix_test::InstalledPresenter boxes;
        dlg.Type(IDC_WARPIMG_XSIZE, u"0.000001");  // 160 / 1e-6 columns
        EXPECT_TRUE(boxes.Saw("Value must be >= 1 and <= 32767"));
        EXPECT_EQ(dlg.m_xPixelSize, size);
        EXPECT_EQ(dlg.m_nWidth, kW);
        dlg.Type(IDC_WARPIMG_XSIZE, u"1000");  // less than one column
        dlg.Type(IDC_WARPIMG_XMIN, u"-1e300");
        dlg.Type(IDC_WARPIMG_WIDTH, u"32768");
        dlg.Type(IDC_WARPIMG_WIDTH, u"12.5");
        EXPECT_EQ(boxes.texts.size(), 5u);
        EXPECT_TRUE(boxes.Saw("Invalid numeric value"));
        EXPECT_EQ(dlg.m_xPixelSize, size);
        EXPECT_EQ(dlg.m_nWidth, kW);
        EXPECT_NEAR(dlg.m_xMin, 1000, 1e-9);
    }
    {
        plotix_test::InstalledPresenter boxes;
        dlg.Type(IDC_WARPIMG_XSIZE, u"0");
        EXPECT_TRUE(boxes.texts.empty());
        EXPECT_EQ(dlg.m_xPixelSize, size);
        dlg.Type(IDC_WARPIMG_XSIZE, u"4");
        EXPECT_TRUE(boxes.texts.empty());
        EXPECT_EQ(dlg.m_nWidth, kW / 2);
        EXPECT_EQ(dlg.m_yPixelSize, 4);
        EXPECT_EQ(dlg.m_nHeight, kH / 2);
        EXPECT_EQ(dlg.Text(IDC_WARPIMG_HEIGHT), CString(u"30"));
        dlg.Type(IDC_WARPIMG_WIDTH, u"160");
        EXPECT_NEAR(dlg.m_xPixelSize, 1, 1e-12);
        EXPECT_EQ(dlg.m_nWidth, 160);
        EXPECT_EQ(dlg.m_nHeight, 120);
        // The width spin keeps the base proportion and sets the pixel sizes.
        dlg.GetDlgItem(IDC_WARPIMG_WIDTH)->SetWindowText(u"40");
        dlg.OnWidthSpin(nullptr, nullptr);
        EXPECT_EQ(dlg.m_nWidth, 40);
        EXPECT_NEAR(dlg.m_xPixelSize, 4, 1e-12);
        EXPECT_NEAR(dlg.m_yPixelSize, 4, 1e-12);
        EXPECT_EQ(dlg.m_nHeight, 30);
        EXPECT_TRUE(boxes.texts.empty());
    }
    dlg.DestroyWindow();
}

// Limits mode shows the caller's values with the document's decimals but
// never loses them: a pixel size finer than the decimals keeps its value.
TEST_F(WarpImageTest, LimitsModeKeepsTheCallersValues)
{
    Calibrate(Corners(), Upright);
    OpenWarpDlg dlg(image, &calib);
    dlg.m_bLimitsMode = true;
    dlg.m_bComputeExtents = false;
    dlg.m_xMin = 10;
    dlg.m_xMax = 10.5;
    dlg.m_yMin = 45.25;
    dlg.m_yMax = 45.75;
    dlg.m_xPixelSize = 0.00012;
    dlg.m_yPixelSize = 0.00012;
    dlg.m_nWidth = 4166;
    dlg.m_nHeight = 4166;
    ASSERT_TRUE(dlg.Create(nullptr));
    EXPECT_EQ(dlg.m_xPixelSize, 0.00012);
    EXPECT_EQ(dlg.m_xMin, 10);
    EXPECT_EQ(dlg.Text(IDC_WARPIMG_XMIN), FormatFixed(doc->GetDecimals(), 10));
    EXPECT_EQ(dlg.Text(IDC_WARPIMG_XSIZE), CString(u"0.00012"));
    EXPECT_FALSE(dlg.GetDlgItem(IDC_WARPIMG_METHOD)->IsWindowVisible());
    CString caption;
    dlg.GetWindowText(caption);
    EXPECT_EQ(caption, CString(u"Change Output Limits"));
    plotix_test::InstalledPresenter boxes;
    EXPECT_TRUE(dlg.ValidateEntries());
    dlg.DestroyWindow();
}
