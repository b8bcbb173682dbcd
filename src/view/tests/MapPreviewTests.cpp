// The map preview: fitting the page, the zoom-out rule, panning, the wheel,
// picks in what the calibration shows, its cached picture; and the warp
// preview dialog.
#include "TestApp.h"

#include "calib/CalibrationObject.h"
#include <plotix_test/Calibration.h>
#include "doc/PlotixDoc.h"
#include "doc/ProjectLimits.h"
#include "objects/DrawPolyline.h"
#include "view/DlgMapCtrl.h"
#include "view/DlgWarpPreview.h"

#include <rasterlib2/Bitmap.h>

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Shows a map control inside a plain owner window and checks its zoom, origin, rendered picture
// and picks by clicking at fixed pixels. The control reports to its owner with posted messages,
// which the owner records, so a click is followed by running the event loop before the record is
// read. MapWorld sets up the document, page and calibration before it resets the view, because the
// fit is worked out from them. The warp preview test runs a modal dialog instead and looks at its
// picture from a timer inside the dialog's own loop.
class MapOwner : public CWnd {
public:
    MapOwner() { CreateEx(0, nullptr, u"Map", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 600, 500, nullptr, nullptr); }
    // Messages from WM_USER up are noted and still passed on, so recording does not change how the
    // window behaves.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message >= WM_USER) posted.push_back(message);
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<UINT> posted;

protected:
    // The owner is a member of MapWorld, so nothing may delete it when its window goes.
    void PostNcDestroy() override {}
};

struct MapWorld {
    // EXPECT is used because a fatal assertion returns from the function, which a constructor does
    // not allow. The view is reset last, when page and calibration are in place.
    MapWorld(int w = 500, int h = 400)
    {
        doc.EnsureLayer();
        doc.m_PageRect = CRect(0, 0, 3000000, 3000000);
        EXPECT_TRUE(map.Create(u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, w, h), &owner, 1400));
        map.m_pCalib = &calib;
        map.ResetView(true);
    }
    QWidget* Widget() { return map.GetWidget(); }
    void Click(QPoint p)
    {
        QTest::mouseClick(Widget(), Qt::LeftButton, Qt::NoModifier, p);
        // The control posts its messages, so without this the owner would not have them yet.
        QCoreApplication::processEvents();
    }
    // First member, so the application exists before the windows and outlives them. The map comes
    // last and is destroyed while its owner, calibration and document still exist.
    AppFirst app;
    CPlotixDoc doc;
    MapOwner owner;
    CCalibrationObject calib;
    CDlgMapCtrl map;
};

}  // namespace

TEST(MapPreview, FitsASquarePageAsTheWorkedExampleSays)
{
    MapWorld w;
    EXPECT_NEAR(w.map.GetZoom(), 1 / (1.1 * 1.25), 1e-9);
    // The page is about 364 pixels square at this zoom: (500 - 364) / 2 = 68 and (400 - 364) / 2 =
    // 18.
    EXPECT_EQ(w.map.GetOrigin(), CPoint(68, 18));
    const DPoint2 corner = w.map.LogicalToDevice(DPoint2(3000000, 3000000));
    EXPECT_NEAR(corner.x - 68, 364, 1);
    EXPECT_TRUE(w.map.IsFitted());
    // the page in the page colour, the workspace around it
    const QImage& picture = w.map.GetPicture();
    // The centre of the control lies on the page. x = 10 is left of the page's edge at 68, so it
    // shows the workspace.
    EXPECT_EQ(picture.pixelColor(250, 200), QColor(255, 255, 255));
    EXPECT_NE(picture.pixelColor(10, 200), QColor(255, 255, 255));
}

TEST(MapPreview, ZoomingOutSnapsBackToTheFittedSizeAndPanningComesBackWithFit)
{
    MapWorld w;
    const double fitted = w.map.GetZoom();
    w.map.SetMouseMode(CDlgMapCtrl::MODE_ZOOM_IN);
    w.Click(QPoint(250, 200));
    EXPECT_NEAR(w.map.GetZoom(), fitted * 1.25, 1e-9);
    EXPECT_FALSE(w.map.IsFitted());
    w.map.SetMouseMode(CDlgMapCtrl::MODE_ZOOM_OUT);
    double smallest = 1e9;
    int snaps = 0;
    for (int i = 0; i < 20; ++i) {
        const double before = w.map.GetZoom();
        w.Click(QPoint(250, 200));
        smallest = std::min(smallest, w.map.GetZoom());
        // A click in zoom-out mode that makes the zoom larger can only be the snap back, and it
        // must land on the fitted size.
        if (w.map.GetZoom() > before) {
            ++snaps;
            EXPECT_NEAR(w.map.GetZoom(), fitted, 1e-9) << "snaps to the fitted size";
        }
    }
    EXPECT_GT(snaps, 0);
    EXPECT_GT(smallest, fitted * 0.5);

    // a pan may take the page out of view; fit brings it back
    w.map.SetMouseMode(CDlgMapCtrl::MODE_PAN);
    QTest::mousePress(w.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    // Built by hand so that it carries the held left button. The drag runs 1000 pixels to the
    // left, enough to push the page's right edge past the control's left side.
    QMouseEvent move(QEvent::MouseMove, QPointF(-900, 100), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.Widget(), &move);
    QTest::mouseRelease(w.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(-900, 100));
    EXPECT_LT(w.map.LogicalToDevice(DPoint2(3000000, 0)).x, 0);
    w.map.ZoomToFit();
    EXPECT_EQ(w.map.GetOrigin(), CPoint(68, 18));

    // Ctrl with the wheel scrolls only with a vertical bar: none here
    const CPoint origin = w.map.GetOrigin();
    const double zoom = w.map.GetZoom();
    // One wheel notch (120) with Ctrl held. Neither origin nor zoom may change.
    QWheelEvent wheel(QPointF(200, 150), w.Widget()->mapToGlobal(QPoint(200, 150)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w.Widget(), &wheel);
    EXPECT_EQ(w.map.GetOrigin(), origin);
    EXPECT_EQ(w.map.GetZoom(), zoom);
}

TEST(MapPreview, PicksInDegreesMatchCs2csAndLogAxesGiveRealValues)
{
    MapWorld w;
    // world = logical here; UTM zone 33 north with degree units, projection active
    w.calib.m_UseCoordSys = 1;
    w.calib.m_CoordSysActive = 1;
    w.calib.GetProjCalib().SetGCSDef(plotix_test::Utm33());
    w.calib.SetCalibUnits(6);
    w.map.SetMouseMode(CDlgMapCtrl::MODE_PICK);
    w.Click(QPoint(250, 200));
    ASSERT_FALSE(w.owner.posted.empty());
    EXPECT_EQ(w.owner.posted.back(), WM_MAPPREVIEW_PICK);
    // The clicked pixel is taken back to world coordinates here, so cs2cs can convert the same
    // point independently of the control.
    DPoint2 world = w.map.DeviceToLogical(DPoint2(250, 200));
    w.doc.LogicalToWorld(&world, 1);
    char command[256];
    // The doubled percent sign survives snprintf, so that cs2cs receives its own format of nine
    // decimals. The program has to be installed, or the read below finds no numbers.
    std::snprintf(command, sizeof command,
                  "echo %.6f %.6f | cs2cs -f %%.9f +proj=utm +zone=33 +datum=WGS84 +to +proj=longlat +datum=WGS84",
                  world.x, world.y);
    FILE* pipe = popen(command, "r");
    ASSERT_TRUE(pipe);
    double lon = 0, lat = 0;
    ASSERT_EQ(std::fscanf(pipe, "%lf %lf", &lon, &lat), 2);
    pclose(pipe);
    // The pick holds longitude in x and latitude in y; 1e-7 degrees is about a centimetre on the
    // ground.
    EXPECT_NEAR(w.map.m_ptPick.x, lon, 1e-7);
    EXPECT_NEAR(w.map.m_ptPick.y, lat, 1e-7);

    // a Cartesian calibration with a logarithmic y axis: the real value
    CCalibrationObject logCalib;
    logCalib.m_YAxisType = AXIS_LOGARITHMIC;
    w.map.m_pCalib = &logCalib;
    w.doc.SetLimits(0, 10, 0, 3);
    // The limits define the mapping to world coordinates, so the transforms are worked out again
    // before the view is reset and clicked.
    RecalcTransforms(w.doc);
    w.map.ResetView(true);
    w.Click(QPoint(250, 200));
    world = w.map.DeviceToLogical(DPoint2(250, 200));
    w.doc.LogicalToWorld(&world, 1);
    // Keeps the power below within a sensible range before it is used as the expected value.
    ASSERT_LT(std::fabs(world.y), 10);
    EXPECT_NEAR(w.map.m_ptPick.x, world.x, 1e-6);
    // World y is the exponent on a logarithmic axis: 1.5 would be picked as about 31.6. The
    // tolerance grows with the value.
    EXPECT_NEAR(w.map.m_ptPick.y, std::pow(10.0, world.y), 1e-6 * std::pow(10.0, world.y));
}

TEST(MapPreview, ThePictureIsKeptUntilTheViewChanges)
{
    MapWorld w;
    w.doc.m_DispList.AddTail(CDrawPolyline::CDrawPolylineFromArrays(
        std::vector<DPoint2>{{0, 0}, {3000000, 3000000}}.data(), std::vector<DPoint2>{{0, 0}, {1, 1}}.data(), 2,
        CLineAttr(), 1));
    const QImage& first = w.map.GetPicture();
    // Qt gives a new image a new key, so an equal key means the picture was not drawn again. It is
    // copied out because the reference may show a later picture.
    const qint64 key = first.cacheKey();
    EXPECT_EQ(w.map.GetPicture().cacheKey(), key);
    w.map.ZoomBy(1.25);
    // Zooming drops the picture at once; the next GetPicture draws a new one.
    EXPECT_FALSE(w.map.HasCachedPicture());
    EXPECT_NE(w.map.GetPicture().cacheKey(), key);
    QTest::mouseClick(w.Widget(), Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    QCoreApplication::processEvents();
    EXPECT_EQ(w.owner.posted.back(), WM_MAPPREVIEW_RBUTTON);
}

TEST(WarpPreview, ShowsTheWholePictureCentredAndCloses)
{
    EnsureApp();
    pxm::GCachedBitmap bitmap;
    ASSERT_TRUE(bitmap.Create(250, 100, pxm::CF_RGB24));
    // 250 pixels of three bytes make 750 bytes a row, all 200, so the image is one even grey.
    for (int y = 0; y < 100; ++y) std::memset(bitmap.GetRow(y), 200, 750);
    CDlgWarpPreview dlg;
    dlg.m_Preview.SetBitmap(&bitmap);
    QImage picture;
    CPoint origin(-1, -1);
    // DoModal blocks, so the timer fires inside its loop while the dialog's window exists.
    // Capturing locals by reference works because they outlive that call.
    QTimer::singleShot(0, [&] {
        picture = dlg.m_Preview.Render();
        origin = dlg.m_Preview.GetOrigin();
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // Still null if the timer never ran, in which case the pixel checks would mean nothing.
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(dlg.m_Preview.GetMouseMode(), CDlgBitmapCtrl::MODE_ZOOM_IN);
    // the picture's centre shows the image, its corner the workspace
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() / 2), QColor(200, 200, 200));
    EXPECT_EQ(picture.pixelColor(0, 0), mfcwnd::ToQColor(mfcwnd::SystemColor(COLOR_APPWORKSPACE)));
    EXPECT_TRUE(dlg.m_Preview.IsFitted());
}
