// The image preview: its layout and mappings, zooming, panning, scroll
// bars, picks, the rendered picture with its control points, and images of
// odd shapes.
#include "TestApp.h"

#include "calib/CalibrationObject.h"
#include "doc/PlotixDoc.h"
#include "objects/MarkerAttr.h"
#include "objects/TextAttr.h"
#include "view/DlgBitmapCtrl.h"

#include <mfcwnd/ScrollBar.h>
#include <plotix_err/ErrorReporter.h>
#include <rasterlib2/Bitmap.h>

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// A window that keeps the messages its preview posts and forwards the
// scroll bars' messages as dialogs do.
class PreviewOwner : public CWnd {
public:
    // Makes a real top-level window, because the preview is created as a child and posts its
    // notifications to its parent.
    PreviewOwner(int width, int height)
    {
        CreateEx(0, nullptr, u"Preview", WS_OVERLAPPED | WS_VISIBLE, 0, 0, width, height, nullptr, nullptr);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Messages from WM_USER upwards are recorded before they are handled, so Count sees the
        // preview's own notifications and not ordinary window traffic.
        if (message >= WM_USER) posted.push_back(message);
        // A scroll message carries the bar's handle in lParam, the scroll code in the low word of
        // wParam and the position in the high word. While preview is null, as during creation, the
        // message goes to the base class.
        if ((message == WM_HSCROLL || message == WM_VSCROLL) && preview) {
            auto* bar = static_cast<CScrollBar*>(CWnd::FromHandlePermanent(reinterpret_cast<HWND>(lParam)));
            if (message == WM_HSCROLL)
                preview->OnHScroll(LOWORD(wParam), HIWORD(wParam), bar);
            else
                preview->OnVScroll(LOWORD(wParam), HIWORD(wParam), bar);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    int Count(UINT message) const
    {
        int n = 0;
        for (UINT m : posted) n += m == message;
        return n;
    }
    // Recorded messages pile up until a test clears them, so a test that wants an exact count
    // clears first.
    std::vector<UINT> posted;
    CDlgBitmapCtrl* preview = nullptr;

protected:
    // The owner is a local variable or a member of PreviewWorld, so nothing may delete it when its
    // window goes away.
    void PostNcDestroy() override {}
};

// A bitmap whose pixel (x, y) has red x % 256, green y % 256, blue 7.
std::unique_ptr<pxm::GCachedBitmap> Gradient(int width, int height)
{
    auto bm = std::make_unique<pxm::GCachedBitmap>();
    EXPECT_TRUE(bm->Create(width, height, pxm::CF_RGB24));
    for (int y = 0; y < height; ++y) {
        // A row stores blue, green, red for a pixel. Blue is the constant 7, which marks a pixel
        // as coming from the image, while red and green tell its column and row modulo 256: pixel
        // (500, 250) has red 244 and green 250.
        BYTE* row = bm->GetRow(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = 7;
            row[3 * x + 1] = static_cast<BYTE>(y % 256);
            row[3 * x + 2] = static_cast<BYTE>(x % 256);
        }
    }
    return bm;
}

struct PreviewWorld {
    // The owner's window is created in the initializer list, before the EnsureApp call in the body
    // runs. A test therefore has to call EnsureApp itself before it builds a world.
    PreviewWorld(int width, int height, int imageW, int imageH, bool plain = false)
        : owner(width + 40, height + 40), preview(plain), bitmap(Gradient(imageW, imageH))
    {
        EnsureApp();
        EXPECT_TRUE(preview.Create(u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, width, height), &owner, 1326));
        owner.preview = &preview;
        // The preview gets a raw pointer and the world keeps the ownership. ResetView comes after
        // SetBitmap because the fit depends on the size of the image.
        preview.SetBitmap(bitmap.get());
        preview.ResetView(false);
    }
    // Posted messages arrive when the event loop runs, so a test pumps before it counts them.
    void Pump() { QCoreApplication::processEvents(); }
    QWidget* Widget() { return preview.GetWidget(); }

    PreviewOwner owner;
    CDlgBitmapCtrl preview;
    std::unique_ptr<pxm::GCachedBitmap> bitmap;
};

QColor Workspace() { return mfcwnd::ToQColor(mfcwnd::SystemColor(COLOR_APPWORKSPACE)); }

}  // namespace

TEST(BitmapPreview, FitsA1000By500ImageInto400By300AsTheWorkedExampleSays)
{
    EnsureApp();
    PreviewWorld w(400, 300, 1000, 500);
    // The logical page takes the 4:3 shape of the window: 10000000 wide and 10000000 * 300 / 400 =
    // 7500000 high.
    EXPECT_EQ(w.preview.GetLogicalSize(), CSize(10000000, 7500000));
    const DRect r = w.preview.GetImageRect();
    // The image takes 90% of the page width, 9000000, and its 2:1 shape makes it 4500000 high.
    // Centring leaves (10000000 - 9000000) / 2 = 500000 at the sides and (7500000 - 4500000) / 2 =
    // 1500000 above and below.
    EXPECT_EQ(r, DRect(500000, 1500000, 9500000, 6000000));
    // 400 / 960 is a zoom of about 0.4167, which makes 0.00004 pixels per logical unit. The left
    // edge at 500000 thus falls on pixel 20 and the right edge at 9500000 on pixel 380.
    EXPECT_NEAR(w.preview.GetZoom(), 400 / (10000000 * 0.000096), 1e-12);
    EXPECT_EQ(w.preview.GetOrigin(), CPoint(0, 0));
    EXPECT_TRUE(w.preview.IsFitted());

    const QImage image = w.preview.Render();
    ASSERT_EQ(image.size(), QSize(400, 300));
    // the image covers 20..380 x 60..240; the workspace colour lies around it
    for (QPoint p : {QPoint(19, 150), QPoint(380, 150), QPoint(200, 59), QPoint(200, 240), QPoint(0, 0)})
        EXPECT_EQ(image.pixelColor(p), Workspace()) << p.x() << "," << p.y();
    // The right and bottom edges are exclusive: 379 and 239 still show the image, while 380 and
    // 240 above show the workspace.
    for (QPoint p : {QPoint(20, 60), QPoint(379, 239), QPoint(200, 150)}) {
        const QColor c = image.pixelColor(p);
        EXPECT_EQ(c.blue(), 7) << p.x() << "," << p.y();
        // nearest pixel of the image: column (x - 20 + 0.5) * 1000 / 360
        const int column = static_cast<int>((p.x() - 20 + 0.5) * 1000 / 360.0);
        // Pixel 20 samples column 1 (0.5 * 2.78 = 1.39), and pixel 379 samples column 998, whose
        // red is 998 - 768 = 230.
        EXPECT_EQ(c.red(), column % 256) << p.x();
    }
}

TEST(BitmapPreview, MappingsPicksAndTheEdgeColumn)
{
    EnsureApp();
    PreviewWorld w(400, 300, 1000, 500);
    w.preview.SetMouseMode(CDlgBitmapCtrl::MODE_PICK);
    struct Case {
        QPoint device;
        CPoint pixel;
    };
    // Inside the image a click scales directly: (200 - 20) * 1000 / 360 = 500. Clicks outside are
    // clamped to the image's edges, so the far corner gives (1000, 500), one past the last pixel,
    // and not (999, 499).
    for (Case c : {Case{{20, 60}, {0, 0}}, Case{{200, 150}, {500, 250}}, Case{{395, 290}, {1000, 500}},
                   Case{{1, 1}, {0, 0}}}) {
        // Cleared for each case, so that the count of 1 below belongs to this click alone.
        w.owner.posted.clear();
        QTest::mouseClick(w.Widget(), Qt::LeftButton, Qt::NoModifier, c.device);
        w.Pump();
        EXPECT_EQ(w.preview.m_ptPicked, c.pixel) << c.device.x() << "," << c.device.y();
        EXPECT_EQ(w.owner.Count(WM_PREVIEW_PICK), 1);
    }
    // image to logical and back
    const CPoint l = w.preview.ImageToLogical(CPoint(250, 100));
    // The round trip must give back the exact integer pixel, without drifting by one through
    // rounding.
    EXPECT_EQ(w.preview.LogicalToImage(l), CPoint(250, 100));
    // The point lies outside the image, and the right button is still reported to the owner.
    QTest::mouseClick(w.Widget(), Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
    w.Pump();
    EXPECT_EQ(w.owner.Count(WM_PREVIEW_RBUTTON), 1);
}

TEST(BitmapPreview, ZoomClicksCapSnapAndTheWheel)
{
    EnsureApp();
    PreviewWorld w(400, 300, 1000, 500);
    const double fit = w.preview.GetZoom();
    // zoom in at the centre
    QTest::mouseClick(w.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    // A left click in the starting mode doubles the zoom and ends the fitted state.
    EXPECT_NEAR(w.preview.GetZoom(), fit * 2, 1e-9);
    EXPECT_FALSE(w.preview.IsFitted());

    // above the cap (max scale x zoom > 1) a zoom-in is refused
    const double cap = 1 / 0.000096;
    // Here scale times zoom is 0.75, so doubling would give 1.5, above the limit of 1. The click
    // must leave both zoom and origin exactly as they were, not move part of the way to the cap.
    w.preview.SetView(0, 0, cap * 0.75);
    const double z = w.preview.GetZoom();
    const CPoint origin = w.preview.GetOrigin();
    QTest::mouseClick(w.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_EQ(w.preview.GetZoom(), z);
    EXPECT_EQ(w.preview.GetOrigin(), origin);

    // zooming out below the fit snaps to it, centred
    w.preview.SetMouseMode(CDlgBitmapCtrl::MODE_ZOOM_OUT);
    // Thirty clicks are ample: even by halving, the zoom of 7812.5 would drop below the fit of
    // about 0.4167 after 15. The remaining clicks check that the view stays at the fit.
    for (int i = 0; i < 30; ++i) QTest::mouseClick(w.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
    EXPECT_NEAR(w.preview.GetZoom(), fit, 1e-12);
    EXPECT_EQ(w.preview.GetOrigin(), CPoint(0, 0));

    // the wheel zooms by 1.5 at the cursor
    QWheelEvent up(QPointF(200, 150), w.Widget()->mapToGlobal(QPoint(200, 150)), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    // An angle delta of 120 is one wheel notch. The zoom starts from the fit reached above, so one
    // notch gives 1.5 times that value.
    QCoreApplication::sendEvent(w.Widget(), &up);
    EXPECT_NEAR(w.preview.GetZoom(), fit * 1.5, 1e-9);
}

TEST(BitmapPreview, MiddleButtonPansAndRestoresTheMode)
{
    EnsureApp();
    PreviewWorld w(400, 300, 1000, 500);
    // Four times the fit makes the page larger than the window, which gives the pan room to move.
    w.preview.SetView(0, 0, w.preview.GetZoom() * 4);
    const CPoint origin = w.preview.GetOrigin();
    QTest::mousePress(w.Widget(), Qt::MiddleButton, Qt::NoModifier, QPoint(200, 150));
    EXPECT_EQ(w.preview.GetMouseMode(), CDlgBitmapCtrl::MODE_PAN);
    EXPECT_TRUE(w.preview.IsDragging());
    // A move event names no button as its cause but lists the middle one as held down, which is
    // how a drag arrives.
    QMouseEvent move(QEvent::MouseMove, QPointF(180, 140), Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w.Widget(), &move);
    // The origin follows the cursor pixel for pixel: from (200, 150) to (180, 140) is (-20, -10).
    EXPECT_EQ(w.preview.GetOrigin(), CPoint(origin.x - 20, origin.y - 10));
    QTest::mouseRelease(w.Widget(), Qt::MiddleButton, Qt::NoModifier, QPoint(180, 140));
    // The release brings back the mode that was active before the press, here the starting zoom-in
    // mode.
    EXPECT_EQ(w.preview.GetMouseMode(), CDlgBitmapCtrl::MODE_ZOOM_IN);
    EXPECT_FALSE(w.preview.IsDragging());
}

TEST(BitmapPreview, ScrollBarsFollowTheViewAndStopAtTheBottom)
{
    EnsureApp();
    PreviewWorld w(400, 300, 1000, 500);
    CScrollBar h, v;
    ASSERT_TRUE(h.Create(WS_CHILD | WS_VISIBLE | SBS_HORZ, CRect(0, 300, 400, 316), &w.owner, 1));
    ASSERT_TRUE(v.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(400, 0, 416, 300), &w.owner, 2));
    // The preview drives the bars through these pointers, and the bars' messages come back to it
    // through the owner's WindowProc.
    w.preview.m_pHScroll = &h;
    w.preview.m_pVScroll = &v;
    // Turns on the WM_PREVIEW_VIEWCHANGED messages counted below.
    w.preview.m_bNotifyView = true;
    w.preview.ZoomAt(CPoint(5000000, 3750000), w.preview.GetZoom() * 4);
    const CSize total = w.preview.GetTotalSize();
    // At four times the fit there are 0.00016 pixels per unit, so the page is 1600 pixels wide,
    // and one more is added.
    EXPECT_EQ(total.cx, 1601);
    int lo = 0, hi = 0;
    v.GetScrollRange(&lo, &hi);
    EXPECT_EQ(hi, total.cy - 1);
    // A bar's position is the negated origin: scrolling down moves the page up, to a negative
    // origin.
    EXPECT_EQ(v.GetScrollPos(), -w.preview.GetOrigin().y);

    v.SendScroll(SB_BOTTOM);
    // The last position is the total height less the 300 visible pixels, although the range itself
    // runs to total.cy - 1.
    EXPECT_EQ(v.GetScrollPos(), total.cy - 300);
    EXPECT_EQ(w.preview.GetOrigin().y, -(total.cy - 300));
    v.SendScroll(SB_LINEDOWN);
    EXPECT_EQ(v.GetScrollPos(), total.cy - 300) << "no further";
    w.Pump();
    EXPECT_GE(w.owner.Count(WM_PREVIEW_VIEWCHANGED), 1);
    // the visible part reaches the bottom row of the image
    EXPECT_EQ(w.preview.m_rcVisible.bottom, 500);
    h.SendScroll(SB_LINEUP);
    EXPECT_EQ(h.GetScrollPos(), -w.preview.GetOrigin().x);
}

TEST(BitmapPreview, MarkersSitOnPixelCentresAndTheSelectedOneIsGreen)
{
    EnsureApp();
    CPlotixDoc doc;
    doc.EnsureLayer();
    PreviewWorld w(400, 300, 100, 50);
    CCalibrationObject calib;
    std::vector<CCalibPoint> points(4);
    const double unset = 2.2250738585072014e-308;
    // The third and fourth points are in use but have an unset or NaN coordinate. No expectation
    // names them; Render has to get through them.
    const double sources[4][2] = {{10, 10}, {60, 30}, {unset, 5}, {NAN, 3}};
    for (int i = 0; i < 4; ++i) {
        points[i].m_SrcX = sources[i][0];
        points[i].m_SrcY = sources[i][1];
        points[i].m_InUse = true;
    }
    calib.SetPoints(4, points);
    // The index counts from 0, so 1 selects the point at (60, 30). The preview holds a pointer to
    // this variable, which must outlive the Render call.
    int selected = 1;
    w.preview.m_pCalib = &calib;
    w.preview.m_pSelPoint = &selected;
    const QImage image = w.preview.Render();
    if (qEnvironmentVariableIsSet("PREVIEW_DUMP")) image.save("/tmp/preview-markers.png");
    // pixel (10, 10) of the image: its centre in device pixels
    auto centre = [&](double px, double py) {
        // The image again covers 20..380 by 60..240, now at 3.6 device pixels per image pixel.
        // Pixel (10, 10) has its centre at 20 + 10.5 * 3.6 = 57.8 and 60 + 10.5 * 3.6 = 97.8,
        // truncated to (57, 97).
        const DRect r = w.preview.GetImageRect();
        const double x = (r.left + (px + 0.5) * r.Width() / 100) * w.preview.GetPixelScaleX() + w.preview.GetOrigin().x;
        const double y = (r.top + (py + 0.5) * (r.bottom - r.top) / 50) * w.preview.GetPixelScaleY() + w.preview.GetOrigin().y;
        return QPoint(static_cast<int>(x), static_cast<int>(y));
    };
    const QColor first = image.pixelColor(centre(10, 10));
    const QColor second = image.pixelColor(centre(60, 30));
    EXPECT_GT(first.red(), 200);
    EXPECT_LT(first.green(), 60);
    EXPECT_GT(second.green(), 200);
    EXPECT_LT(second.red(), 60);

    // a plain preview draws no points
    PreviewWorld plain(400, 300, 100, 50, true);
    plain.preview.m_pCalib = &calib;
    const QImage bare = plain.preview.Render();
    // The gradient's blue is 7 where a pure red marker would have 0, so 7 shows the bare image.
    // The layout of w serves here because both worlds have the same sizes.
    EXPECT_EQ(bare.pixelColor(centre(10, 10)).blue(), 7);
}

TEST(BitmapPreview, OddImagesAndEmptyWindows)
{
    EnsureApp();
    // a 1 x 100000 image draws and picks
    PreviewWorld tall(300, 200, 1, 100000);
    QImage image = tall.preview.Render();
    EXPECT_EQ(image.size(), QSize(300, 200));
    tall.preview.SetMouseMode(CDlgBitmapCtrl::MODE_PICK);
    QTest::mouseClick(tall.Widget(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 199));
    // Row 199 lies below the fitted image, so y is clamped to the image height.
    EXPECT_EQ(tall.preview.m_ptPicked.y, 100000);
    // The fitted image is far narrower than a device pixel, so the click may fall on either side
    // of it and give 0 or 1.
    EXPECT_LE(tall.preview.m_ptPicked.x, 1);
    // and a 100000 x 1 one shows its row across the preview
    PreviewWorld wide(300, 200, 100000, 1);
    image = wide.preview.Render();
    // At this shape the fitted height is a small fraction of a pixel, yet the row must still be
    // painted.
    EXPECT_EQ(image.pixelColor(150, 100).blue(), 7);

    // an empty bitmap draws nothing but the workspace and picks pixel 0
    EnsureApp();
    PreviewOwner owner(200, 200);
    CDlgBitmapCtrl preview;
    ASSERT_TRUE(preview.Create(u"", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(0, 0, 100, 100), &owner, 1326));
    pxm::GCachedBitmap empty;
    preview.SetBitmap(&empty);
    preview.ResetView(true);
    image = preview.Render();
    EXPECT_EQ(image.pixelColor(50, 50), Workspace());
    preview.SetMouseMode(CDlgBitmapCtrl::MODE_PICK);
    QTest::mouseClick(preview.GetWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
    EXPECT_EQ(preview.m_ptPicked, CPoint(0, 0));

    // a window shrunk to nothing keeps the view
    preview.SetBitmap(Gradient(10, 10).release());
    // The preview does not own its bitmap. This takes back the pointer released above, so that it
    // is freed at the end of the test.
    std::unique_ptr<pxm::GCachedBitmap> own(preview.GetWritableBitmap());
    preview.ResetView(true);
    const double zoom = preview.GetZoom();
    preview.MoveWindow(0, 0, 0, 0);
    preview.ResetView(true);
    // An exact comparison: with no client area ResetView must leave the zoom alone, not compute
    // one from a size of zero.
    EXPECT_EQ(preview.GetZoom(), zoom);

    // no image is an internal error
    CDlgBitmapCtrl none;
    EXPECT_ANY_THROW(none.GetWritableBitmap());
}

TEST(BitmapPreview, ControlPointStyles)
{
    CMarkerAttr normal, selected;
    CTextAttr text;
    InitControlPointStyles(normal, selected, text, 4.0);
    // Both markers have the same size and differ in colour: red for the normal one, green for the
    // selected one.
    EXPECT_EQ(normal.m_size, 30000);
    EXPECT_EQ(selected.m_size, 30000);
    EXPECT_EQ(normal.m_fillColor, RGB(255, 0, 0));
    EXPECT_EQ(selected.m_lineColor, RGB(0, 255, 0));
    EXPECT_FLOAT_EQ(text.m_size, 2.5f);
    EXPECT_EQ(text.m_align, 2);
}
