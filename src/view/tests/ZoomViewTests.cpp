// The zoom view's logical/pixel mapping, fit rule, zoom cap, clamping,
// wheel steps and scroll limits.
#include "TestApp.h"

#include "view/ZoomView.h"

#include <gtest/gtest.h>
#include <plotix_test/WindowOnStack.h>

#include <QWidget>

#include <cmath>
#include <memory>

namespace {

// A zoom view with a client area of w x h pixels; with scroll bars it sits
// in a shown holder whose size leaves exactly that client area.
std::unique_ptr<CZoomView> MakeView(int w, int h, double scaleX = 1.0, double scaleY = 1.0, bool scrollBars = false)
{
    // The application object has to exist before the first window or QWidget is made.
    EnsureApp();
    auto view = std::make_unique<plotix_test::OnStack<CZoomView>>();
    const DWORD style = scrollBars ? (WS_HSCROLL | WS_VSCROLL) : 0;
    EXPECT_TRUE(view->CreateEx(0, nullptr, nullptr, style, 0, 0, w, h, nullptr, nullptr));
    QWidget* client = view->GetWidget();
    if (scrollBars) {
        QWidget* holder = client->parentWidget();
        holder->show();
        // What the holder has beyond the client is the room its frame and the scroll bars take.
        // Adding that difference to w and h leaves the client at exactly the requested size.
        holder->resize(holder->width() + w - client->width(), holder->height() + h - client->height());
    }
    view->SetScales(scaleX, scaleY);
    // The page side in pixels is 1000 * scale * zoom, which is the figure the tests below reckon
    // with.
    view->SetLogicalExtent(1000);
    return view;
}

// At zoom 0.1 the page would be 100 px, smaller than the 500 x 400 window. The fit takes the
// larger side, 500 / 1000 = 0.5, so the page fills the width and overhangs the height by 100 px,
// centred at -50. The vertical scroll position is the negated origin, and a line step is a
// twentieth of the client.
TEST(ZoomView, FitRuleZoomsAndCentresAPageSmallerThanTheWindow)
{
    auto view = MakeView(500, 400);
    view->SetZoom(0, 0, 0.1);
    EXPECT_DOUBLE_EQ(view->GetZoom(), 0.5);
    EXPECT_EQ(view->GetOrigin(), CPoint(0, -50));
    EXPECT_TRUE(view->IsFitted());
    EXPECT_EQ(view->GetTotalScrollSize(), CSize(501, 501));
    EXPECT_EQ(view->GetPageScrollSize(), CSize(500, 400));
    EXPECT_EQ(view->GetLineScrollSize(), CSize(25, 20));
    EXPECT_EQ(view->GetScrollPos(SB_VERT), 50);
    EXPECT_EQ(view->GetScrollPos(SB_HORZ), 0);
    view->DestroyWindow();
}

// The cap applies to scale * zoom, not to zoom alone: 0.5 * 1.5 = 0.75 passes. A refused call
// drops its origin as well, so (10, 10) must not show up in the view.
TEST(ZoomView, ZoomAboveTheCapIsRefusedNotClamped)
{
    auto view = MakeView(200, 200, 0.5, 0.5);
    view->SetZoom(-100, -100, 1.5);  // page 750 px, allowed
    ASSERT_DOUBLE_EQ(view->GetZoom(), 1.5);
    ASSERT_FALSE(view->IsFitted());
    view->SetZoom(10, 10, 3.0);  // 0.5 * 3 > 1: refused
    EXPECT_DOUBLE_EQ(view->GetZoom(), 1.5);
    EXPECT_EQ(view->GetOrigin(), CPoint(-100, -100));
    view->DestroyWindow();
}

// Each axis is clamped by itself to the range from client - page to 0, here 200 - 1000 = -800 to
// 0. In the last case x = -300 lies inside and stays, while y = 20 goes back to 0.
TEST(ZoomView, OriginsThatLeaveGapsArePulledBack)
{
    auto view = MakeView(200, 200);
    struct Case {
        int ox, oy;
        CPoint expected;
    };
    // page 1000 x 1000 px at zoom 1
    const Case cases[] = {{50, 30, {0, 0}}, {-900, -850, {-800, -800}}, {-300, 20, {-300, 0}}};
    for (const Case& c : cases) {
        view->SetZoom(c.ox, c.oy, 1.0);
        EXPECT_EQ(view->GetOrigin(), c.expected) << c.ox << "," << c.oy;
    }
    view->DestroyWindow();
}

TEST(ZoomView, ConversionsRoundHalfAwayFromZero)
{
    auto view = MakeView(200, 200, 0.5, 0.5);
    view->SetZoom(-100, -100, 1.0);  // pixel scale 0.5, origin -100
    CPoint pts[3] = {CPoint(5, -5), CPoint(205, 195), CPoint(-3, 1)};
    view->LogicalToClient(pts, 3);
    // 5 * 0.5 - 100 = -97.5 -> -98; -5 * 0.5 - 100 = -102.5 -> -103
    EXPECT_EQ(pts[0], CPoint(-98, -103));
    EXPECT_EQ(pts[1], CPoint(3, -3));  // 2.5 -> 3, -2.5 -> -3
    EXPECT_EQ(pts[2], CPoint(-102, -100));  // -101.5 -> -102, -99.5 -> -100
    // The inverse is (pixel - origin) / pixel scale: (1 + 100) / 0.5 = 202 and (-1 + 100) / 0.5 =
    // 198.
    CPoint back[2] = {CPoint(0, 1), CPoint(-1, 0)};
    view->ClientToLogical(back, 2);
    EXPECT_EQ(back[0], CPoint(200, 202));
    EXPECT_EQ(back[1], CPoint(198, 200));
    // The matrix carries the same mapping without rounding: 10 * 0.5 - 100 = -95 and 20 * 0.5 -
    // 100 = -90.
    const shr::Mat3d m = view->GetLogicalToClientMatrix();
    const shr::Vec2d p = m.Transform(shr::Vec2d(10, 20));
    EXPECT_DOUBLE_EQ(p.x, -95.0);
    EXPECT_DOUBLE_EQ(p.y, -90.0);
    view->DestroyWindow();
}

TEST(ZoomView, MouseWheelZoomsByBoundedStepsAndScrollsWithModifiers)
{
    // The tiny scales leave room on both sides of zoom 200: a factor of 1.5 gives a pixel scale of
    // 0.3, well under the cap of 1, and a factor of 0.5 gives a 100 px page, which still covers
    // the client, so the fit rule does not disturb the result.
    auto view = MakeView(100, 100, 0.001, 0.001);
    view->SetZoom(0, 0, 200.0);  // page 200 px
    struct Case {
        short delta;
        double factor;
    };
    // The factors follow 1 ± 0.1 * sqrt(|delta| / 120): -240 is two notches, about 0.859, and
    // ±3000 is 25 notches, whose root 5 gives 1.5 and 0.5.
    const Case cases[] = {{120, 1.1}, {-240, 1.0 - 0.1 * std::sqrt(2.0)}, {3000, 1.5}, {-3000, 0.5}};
    for (const Case& c : cases) {
        // Start from the same zoom for each case, or the factors would multiply up.
        view->SetZoom(0, 0, 200.0);
        const double before = view->GetZoom();
        EXPECT_TRUE(view->OnMouseWheel(0, c.delta, CPoint(0, 0)));
        EXPECT_NEAR(view->GetZoom(), before * c.factor, 1e-9) << c.delta;
    }
    EXPECT_FALSE(view->OnMouseWheel(0, 0, CPoint(0, 0)));
    view->DestroyWindow();
}

TEST(ZoomView, ScrollingStaysWithinTheLimitsAndMovesTheOrigin)
{
    auto view = MakeView(200, 100, 1.0, 1.0, true);
    // The limits below depend on this width, so stop here if the holder did not yield it.
    ASSERT_EQ(view->GetWidget()->width(), 200);
    view->SetZoom(0, 0, 1.0);  // page 1000 x 1000
    // The limit is total less client: 1001 - 200 = 801 across and 1001 - 100 = 901 down.
    EXPECT_EQ(view->GetScrollLimit(SB_HORZ), 801);  // total = page + 1
    EXPECT_EQ(view->GetScrollLimit(SB_VERT), 901);

    view->OnVScroll(SB_PAGEDOWN, 0);
    EXPECT_EQ(view->GetScrollPos(SB_VERT), 100);
    EXPECT_EQ(view->GetOrigin().y, -100);
    view->OnVScroll(SB_BOTTOM, 0);
    EXPECT_EQ(view->GetScrollPos(SB_VERT), 901);
    EXPECT_EQ(view->GetOrigin().y, -901);
    EXPECT_FALSE(view->OnScrollBy(CSize(0, 10)));  // at the limit nothing moves
    // A line step is a twentieth of the client width, 200 / 20 = 10.
    view->OnHScroll(SB_LINERIGHT, 0);
    EXPECT_EQ(view->GetScrollPos(SB_HORZ), 10);
    view->OnHScroll(SB_TOP, 0);
    EXPECT_EQ(view->GetOrigin().x, 0);

    // the thumb: a track moves the view (positions above 16 bits too), the
    // final position does not
    view->SetLogicalExtent(100000);
    view->SetZoom(0, 0, 1.0);  // page 100000 px
    SCROLLINFO info;
    view->GetScrollInfo(SB_HORZ, &info);
    ASSERT_GT(info.nMax, 70000);
    // The low byte is the horizontal scroll code and the high byte the vertical one; 0xFF is no
    // scroll code, so that axis stays put. 70000 does not fit in 16 bits, which shows that the
    // full position gets through.
    view->OnScroll(MAKEWORD(SB_THUMBTRACK, 0xFF), 70000);
    EXPECT_EQ(view->GetScrollPos(SB_HORZ), 70000);
    EXPECT_EQ(view->GetOrigin().x, -70000);
    view->OnScroll(MAKEWORD(SB_THUMBPOSITION, 0xFF), 10);
    EXPECT_EQ(view->GetScrollPos(SB_HORZ), 70000);
    view->GetWidget()->parentWidget()->hide();
    view->DestroyWindow();
}

TEST(ZoomView, ResizeRefitsAFittedViewAndKeepsAManualZoom)
{
    auto view = MakeView(500, 400);
    view->SetZoom(0, 0, 0.1);
    ASSERT_TRUE(view->IsFitted());
    view->GetWidget()->resize(300, 600);
    view->OnSize(0, 300, 600);
    EXPECT_TRUE(view->IsFitted());
    EXPECT_DOUBLE_EQ(view->GetZoom(), 0.6);  // the page covers 600 px of height
    // The page is 600 px wide in a 300 px client, so centring puts x at (300 - 600) / 2 = -150.
    EXPECT_EQ(view->GetOrigin(), CPoint(150 - 300, 0));

    view->SetZoom(-200, -200, 1.0);
    ASSERT_FALSE(view->IsFitted());
    view->GetWidget()->resize(400, 400);
    view->OnSize(0, 400, 400);
    EXPECT_DOUBLE_EQ(view->GetZoom(), 1.0);
    // With a 1000 px page and a 400 px client the origin may run from -600 to 0, so -200 needs no
    // clamping.
    EXPECT_EQ(view->GetOrigin(), CPoint(-200, -200));
    view->DestroyWindow();
}

// With no client pixels there is nothing to fit or clamp against, so SetZoom is ignored and the
// view keeps its starting zoom of 1.
TEST(ZoomView, AnEmptyClientAreaChangesNothing)
{
    auto view = MakeView(0, 0);
    view->SetZoom(5, 5, 0.25);
    EXPECT_DOUBLE_EQ(view->GetZoom(), 1.0);
    view->DestroyWindow();
}

}  // namespace
