/*
 * Checks windows, controls, drawing and menus of the library against the Qt objects beneath them:
 * a call goes in through the CWnd, CDC or handle functions, and the outcome is read from the
 * widget, the bitmap's pixels or the messages received. The window tests share a parent window
 * made anew for each test, and the drawing tests a memory DC with a white bitmap selected. A DC
 * has to be ended before its pixels are read, and set up again before more is drawn.
 */
#include "TestApp.h"

#include <mfcwnd/Controls.h>
#include <mfcwnd/Gdi.h>
#include <mfcwnd/Menu.h>
#include <mfcwnd/View.h>

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        ASSERT_TRUE(parent.CreateEx(0, nullptr, u"Parent", WS_OVERLAPPED, 0, 0, 300, 200, nullptr, nullptr));
    }
    CWnd parent;
};

TEST_F(WindowTest, DropDownComboTakesTheHeightAsItsOpenedList)
{
    CComboBox combo;
    ASSERT_TRUE(combo.Create(CBS_DROPDOWNLIST | WS_CHILD, CRect(0, 0, 120, 300), &parent, 7));
    auto* qcombo = qobject_cast<QComboBox*>(combo.GetWidget());
    ASSERT_NE(qcombo, nullptr);
    // Index -1 asks for the height of the selection field, 0 for that of a list item.
    const int box = combo.GetItemHeight(-1);
    const int item = combo.GetItemHeight(0);
    EXPECT_EQ(box, qcombo->sizeHint().height());
    EXPECT_GT(item, 0);

    // The height given covers the field and the opened list: taking off the field leaves 4 * item,
    // hence four visible items.
    ASSERT_TRUE(combo.SetWindowPos(nullptr, 0, 0, 150, box + 4 * item, SWP_NOMOVE | SWP_NOZORDER));
    EXPECT_EQ(qcombo->maxVisibleItems(), 4);
    CRect client;
    combo.GetClientRect(&client);
    EXPECT_EQ(client.Width(), 150);
    EXPECT_EQ(client.Height(), box);  // the selection field keeps its height

    CComboBox simple;
    ASSERT_TRUE(simple.Create(CBS_SIMPLE | WS_CHILD, CRect(0, 0, 120, 300), &parent, 8));
    simple.MoveWindow(0, 0, 100, 90);
    simple.GetClientRect(&client);
    EXPECT_EQ(client.Height(), 90);  // a simple combo shows its list inside
}

TEST_F(WindowTest, AWidgetDeletedLaterGoesWithoutItsBridgeBeingTouched)
{
    // Qt deletes the widget inside its own handling of the deferred delete;
    // a checked build reports any use of the bridge after that.
    CWnd child;
    ASSERT_TRUE(child.CreateEx(0, nullptr, u"child", WS_CHILD, 0, 0, 50, 50, parent.GetSafeHwnd(), nullptr));
    QPointer<QWidget> widget = child.GetWidget();
    ASSERT_FALSE(widget.isNull());
    widget->deleteLater();
    // deleteLater only queues the deletion, and no event loop runs here, so the deferred delete is
    // delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(widget.isNull());
    EXPECT_EQ(child.GetWidget(), nullptr);
}

TEST_F(WindowTest, RedrawSwitchRestackingControlIdsAndEightBitText)
{
    parent.SendMessage(WM_SETREDRAW, FALSE);
    EXPECT_FALSE(parent.GetWidget()->updatesEnabled());
    parent.SendMessage(WM_SETREDRAW, TRUE);
    EXPECT_TRUE(parent.GetWidget()->updatesEnabled());

    CWnd a, b;
    ASSERT_TRUE(a.Create(nullptr, u"a", WS_CHILD, CRect(0, 0, 10, 10), &parent, 11));
    ASSERT_TRUE(b.Create(nullptr, u"b", WS_CHILD, CRect(0, 0, 10, 10), &parent, 12));
    // Qt keeps child widgets in stacking order with the topmost last, so the last child shows the
    // effect of restacking.
    const auto topmost = [&] {
        const QObjectList& kids = parent.GetWidget()->children();
        return kids.isEmpty() ? nullptr : kids.back();
    };
    EXPECT_EQ(topmost(), b.GetWidget());
    // SWP_NOMOVE and SWP_NOSIZE make the four zeros count for nothing; the size check below would
    // fail if they were applied.
    EXPECT_TRUE(SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
    EXPECT_EQ(topmost(), a.GetWidget());
    EXPECT_TRUE(SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE));
    EXPECT_EQ(topmost(), b.GetWidget());
    EXPECT_EQ(a.GetWidget()->size(), QSize(10, 10));

    EXPECT_EQ(GetDlgCtrlID(b), 12);
    EXPECT_EQ(GetDlgCtrlID(nullptr), 0);

    // The bytes are read as Windows-1252, where 0xE9 is é and 0x80 is the euro sign. Latin-1 would
    // give a control character for the second.
    EXPECT_TRUE(SetWindowTextA(a, "caf\xe9 \x80"));
    CString text;
    a.GetWindowText(text);
    EXPECT_EQ(text, CString(u"caf\u00e9 \u20ac"));
    // The address of a CString is no window, so both functions have to recognise a foreign handle
    // and return FALSE.
    EXPECT_FALSE(SetWindowTextA(reinterpret_cast<HWND>(&text), "x"));
    EXPECT_FALSE(SetWindowPos(reinterpret_cast<HWND>(&text), HWND_TOP, 0, 0, 0, 0, 0));
}

class MemoryDCTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        ASSERT_TRUE(bitmap.CreateCompatibleBitmap(&dc, 40, 30));
        dc.SelectObject(&bitmap);
        dc.FillSolidRect(CRect(0, 0, 40, 30), RGB(255, 255, 255));
    }
    // Ends the DC, so any further drawing needs CreateCompatibleDC and a new selection of bitmap,
    // pen and mode. The bitmap keeps what was drawn.
    QImage Pixels()
    {
        dc.DeleteDC();  // ends the painter
        return *bitmap.GetImage();
    }
    CDC dc;
    CBitmap bitmap;
};

TEST_F(MemoryDCTest, NotXorLinesComeBackOutWhenDrawnTwice)
{
    CPen pen(PS_SOLID, 0, RGB(0, 0, 128));
    CPen* old = dc.SelectObject(&pen);
    EXPECT_EQ(old, nullptr);
    EXPECT_EQ(dc.SetROP2(R2_NOTXORPEN), R2_COPYPEN);
    const POINT line[] = {{5, 10}, {30, 10}};
    ASSERT_TRUE(dc.Polyline(line, 2));
    dc.SelectObject(old);
    // Read the pixels after one pass, then draw again and read once more.
    QImage afterOne = Pixels();
    // In the blue channel 0x80 ^ 0xFF is 0x7F, inverted 0x80; in red 0x00 ^ 0xFF is 0xFF, inverted
    // 0x00. On white the line therefore has the pen's own colour.
    EXPECT_EQ(QColor(afterOne.pixel(10, 10)), QColor(0, 0, 128));  // ~(blue ^ white)
    EXPECT_EQ(QColor(afterOne.pixel(10, 11)), QColor(Qt::white));

    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    dc.SelectObject(&bitmap);
    dc.SelectObject(&pen);
    dc.SetROP2(R2_NOTXORPEN);
    ASSERT_TRUE(dc.Polyline(line, 2));
    const QImage afterTwo = Pixels();
    // The second pass meets the pen's own colour: 0x80 ^ 0x80 is 0, inverted 0xFF, which is white
    // again. The whole row is checked, so a pass that covered different end pixels would show.
    for (int x = 0; x < 40; ++x) EXPECT_EQ(QColor(afterTwo.pixel(x, 10)), QColor(Qt::white)) << x;

    // An unknown mode is answered with 0 instead of the previous mode.
    EXPECT_EQ(dc.SetROP2(99), 0);
    CPen bad;
    EXPECT_FALSE(bad.CreatePen(42, 0, 0));
}

TEST_F(MemoryDCTest, LinesFollowTheMappingModeUntilItIsReset)
{
    // SetMapMode returns the mode that was in force before. The extents set next scale by 20 / 10
    // = 2.
    EXPECT_EQ(dc.SetMapMode(MM_ANISOTROPIC), MM_TEXT);
    dc.SetWindowExt(10, 10);
    dc.SetViewportExt(20, 20);
    dc.SetWindowOrg(5, 5);
    dc.SetViewportOrg(2, 3);
    POINT p{10, 6};
    dc.LPtoDP(&p);
    EXPECT_EQ(p.x, 12);  // (10 - 5) * 2 + 2
    EXPECT_EQ(p.y, 5);   // (6 - 5) * 2 + 3

    // Back to one to one: the extents return to 1 and stay there.
    EXPECT_EQ(dc.SetMapMode(MM_TEXT), MM_ANISOTROPIC);
    EXPECT_EQ(dc.GetWindowExt(), CSize(1, 1));
    // In MM_TEXT the extents are fixed, so this call changes nothing.
    dc.SetViewportExt(7, 7);
    EXPECT_EQ(dc.GetViewportExt(), CSize(1, 1));
    EXPECT_EQ(dc.SetMapMode(MM_TEXT + 100), 0);

    // The origins outlast the change of mode: x is 6 - 5 + 2 = 3, and y runs from 5 - 5 + 3 = 3 to
    // 20 - 5 + 3 = 18, so row 10 crosses the line.
    const POINT line[] = {{6, 5}, {6, 20}};  // through the origins
    ASSERT_TRUE(dc.Polyline(line, 2));
    const QImage img = Pixels();
    EXPECT_EQ(QColor(img.pixel(3, 10)), QColor(Qt::black));  // 6 - 5 + 2
    EXPECT_EQ(QColor(img.pixel(6, 10)), QColor(Qt::white));
}

// A tracked pop-up menu tells its owner when it opens and when it closed
// (WM_MENUSELECT with the flags 0xFFFF and no menu), as after any menu;
// the main frame restores its status bar on the second.
TEST(PopupMenu, TheOwnerHearsWhenTheMenuCloses)
{
    EnsureApp();
    struct Owner : CWnd {
        std::vector<std::pair<UINT, WPARAM>> seen;
        BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
        {
            if (message == WM_INITMENUPOPUP || message == WM_MENUSELECT) seen.emplace_back(message, wParam);
            return CWnd::OnWndMsg(message, wParam, lParam, result);
        }
    } owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, u"owner", 0, 0, 0, 100, 100, nullptr, nullptr));
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 7, u"&Seven");
    // TrackPopupMenu returns only once the menu has closed, so the closing is scheduled
    // beforehand.
    QTimer::singleShot(50, [] {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    });
    // FALSE because the menu closed without a choice.
    EXPECT_FALSE(TrackPopupMenu(menu, TPM_LEFTALIGN, 10, 10, 0, owner.GetSafeHwnd(), nullptr));
    ASSERT_EQ(owner.seen.size(), 2u);
    EXPECT_EQ(owner.seen[0].first, WM_INITMENUPOPUP);
    EXPECT_EQ(owner.seen[1], std::make_pair(WM_MENUSELECT, static_cast<WPARAM>(MAKELONG(0, 0xFFFF))));
    DestroyMenu(menu);
    owner.DestroyWindow();
}

// A destroyed window's owned pop-up leaves the screen with it, though the
// widgets themselves go only when Qt next deletes what is due.
TEST(Windows, AnOwnedPopupLeavesTheScreenWithItsOwner)
{
    EnsureApp();
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, nullptr, u"owner", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr));
    // Made with new and deleted at the end of the test: the CWnd object outlives its window, which
    // goes with the owner.
    auto* popup = new CWnd;
    ASSERT_TRUE(
        popup->CreateEx(0, nullptr, u"popup", WS_POPUP | WS_VISIBLE, 20, 20, 50, 50, owner.GetSafeHwnd(), nullptr));
    const QPointer<QWidget> shown = popup->GetWidget();
    ASSERT_TRUE(shown && shown->isWindow() && shown->isVisible());
    owner.DestroyWindow();
    // The widget may be deleted already or only hidden and waiting for deletion; the QPointer
    // turns null in the first case, and both count as gone from the screen.
    EXPECT_TRUE(!shown || !shown->isVisible());
    delete popup;
}

}  // namespace
