// The palette control "VT_Palette2": its list-box messages, geometry and
// hit test, scroll range, keyboard (Page Up and Down, the owner's
// WM_VKEYTOITEM answers) and the cells its owner draws.
#include "worksheet/WlPalette.h"

#include "WorksheetTestSupport.h"

#include <mfcwnd/OwnerDraw.h>
#include <mfcwnd/WndClass.h>

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace wkslib2;

namespace {

// Drives a palette control mostly by window messages, the way its owner would, and checks what
// comes back. The Host window is the parent: it records the control's WM_COMMAND codes, its draw
// requests and its key questions, and gives the key answer that a test has chosen. The Palette
// fixture creates both windows, and its Layout helper sets the grid before the cell count and then
// empties the recorded codes, so a test sees just the notifications it causes afterwards. kId ties
// the two together as the control's id.
constexpr UINT kId = 101;

// The owner: records notifications, draws each cell in a colour of its index, answers WM_VKEYTOITEM.
class Host : public CWnd {
public:
    std::vector<UINT> codes;
    // Holds copies of the fields, because the draw structure is only lent for the duration of the
    // message.
    struct Drawn {
        UINT item, state, type;
        RECT rect;
    };
    std::vector<Drawn> drawn;
    std::vector<WPARAM> keyQueries;
    // The reply to WM_VKEYTOITEM: -1 lets the control act on the key, -2 makes it do nothing, and
    // the index of a cell is where the key then starts from.
    LRESULT keyAnswer = -1;

    // The blue part alone separates items below 256, so a cell drawn in the wrong place shows:
    // item 23 gives red 30, green 200, blue 23.
    static COLORREF ColorOf(UINT item) { return RGB(static_cast<BYTE>(10 * (item % 20)), 200, static_cast<BYTE>(item)); }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COMMAND && LOWORD(wParam) == kId) {
            codes.push_back(HIWORD(wParam));
            return 0;
        }
        if (message == WM_DRAWITEM) {
            auto* item = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam);
            drawn.push_back({item->itemID, item->itemState, item->CtlType, item->rcItem});
            if (CDC* dc = mfcwnd::DCFromHandle(item->hDC)) dc->FillSolidRect(item->rcItem, ColorOf(item->itemID));
            return TRUE;
        }
        if (message == WM_VKEYTOITEM) {
            keyQueries.push_back(wParam);
            return keyAnswer;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

struct Palette : ::testing::Test {
    void SetUp() override
    {
        wks_test::StartLayer();
        ASSERT_TRUE(host.CreateEx(0, nullptr, u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr));
        // LBS_WANTKEYBOARDINPUT makes the control send WM_VKEYTOITEM to its owner. For a child
        // window the menu argument carries the control id, which Host compares.
        ASSERT_TRUE(palette.CreateEx(0, kPaletteClass, nullptr, WS_CHILD | WS_VISIBLE | WS_TABSTOP | LBS_WANTKEYBOARDINPUT, 0, 0,
                                     200, 150, host.GetSafeHwnd(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(kId))));
    }
    void Layout(int rows, int columns, int count)
    {
        palette.SendMessage(PM_SETLAYOUT, 0, MAKELONG(static_cast<WORD>(rows), static_cast<WORD>(columns)));
        palette.SendMessage(PM_SETCOUNT, static_cast<WPARAM>(count));
        host.codes.clear();
    }
    LRESULT Send(UINT message, WPARAM w = 0, LPARAM l = 0) { return palette.SendMessage(message, w, l); }
    // Reads the caret, not the selection: LB_GETCURSEL can answer -1 while there is still a
    // current cell.
    int Current() { return static_cast<int>(Send(LB_GETCARETINDEX)); }
    void Key(UINT key) { Send(WM_KEYDOWN, key, 1); }

    // Declared before palette, so the child control is destroyed ahead of its parent window.
    Host host;
    CPaletteCtrl palette;
};

TEST_F(Palette, ANewControlHasNoCells)
{
    EXPECT_TRUE(mfcwnd::IsWndClassRegistered(kPaletteClass));
    EXPECT_EQ(Send(PM_GETCOUNT), 0);
    EXPECT_EQ(Send(LB_GETCURSEL), -1);
    EXPECT_EQ(palette.HitTest(5, 5), -1);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELONG(5, 5));
    EXPECT_EQ(Send(LB_GETCURSEL), -1);
    Send(LB_SETCURSEL, 0);
    EXPECT_EQ(Send(LB_GETCURSEL), -1);
    palette.GetWidget()->grab();
    EXPECT_TRUE(host.drawn.empty());
    EXPECT_EQ(Send(WM_GETDLGCODE), DLGC_WANTARROWS);
}

TEST_F(Palette, CellsAreLaidOutAndHitByTheirIntegerGeometry)
{
    Layout(5, 4, 46);
    const RECT area = palette.CellArea();
    // One pixel is kept for the closing grid line before dividing, and the remainder belongs to no
    // cell. With w = 45, cell 18 in column 2 would run from 91 to 135.
    const int w = (area.right - 1) / 4, h = (area.bottom - 1) / 5;
    for (int i : {0, 3, 4, 18, 19}) {
        SCOPED_TRACE(i);
        RECT r;
        ASSERT_TRUE(palette.CellRect(i, r));
        EXPECT_EQ(r.left, (i % 4) * w + 1);
        EXPECT_EQ(r.right, (i % 4 + 1) * w);
        EXPECT_EQ(r.top, (i / 4) * h + 1);
        EXPECT_EQ(r.bottom, (i / 4 + 1) * h);
        EXPECT_EQ(palette.HitTest((r.left + r.right) / 2, (r.top + r.bottom) / 2), i);
    }
    RECT r;
    EXPECT_FALSE(palette.CellRect(20, r));  // below the visible rows
    EXPECT_EQ(palette.HitTest(4 * w + 1, 1), -1);
    EXPECT_EQ(palette.HitTest(1, 5 * h + 1), -1);

    // column widths (no dialog parent: taken as pixels)
    const std::int32_t widths[4] = {10, 20, 30, 40};
    // The widths add up to edges at 10, 30, 60 and 100. Cell 2 thus runs from 31 to 60, x = 10
    // already hits cell 1 and x = 100 lies beyond the last column.
    EXPECT_EQ(Send(PM_SETCOLWIDTHS, 0, reinterpret_cast<LPARAM>(widths)), 1);
    ASSERT_TRUE(palette.CellRect(2, r));
    EXPECT_EQ(r.left, 31);
    EXPECT_EQ(r.right, 60);
    EXPECT_EQ(palette.HitTest(9, 1), 0);
    EXPECT_EQ(palette.HitTest(10, 1), 1);
    EXPECT_EQ(palette.HitTest(99, 1), 3);
    EXPECT_EQ(palette.HitTest(100, 1), -1);
}

TEST_F(Palette, TheScrollRangeFollowsTheCellCount)
{
    // The range stays 0 while the cells fit in 5 rows of 4. Beyond that its end is the last row,
    // (count - 1) / 4: 24 cells give 5 and 25 give 6.
    struct Case {
        int count, last;
        bool enabled;
    } cases[] = {{20, 0, false}, {21, 5, true}, {24, 5, true}, {25, 6, true}, {0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Layout(5, 4, c.count);
        const SCROLLINFO info = palette.ScrollInfo();
        EXPECT_EQ(info.nMin, 0);
        EXPECT_EQ(info.nMax, c.last);
        EXPECT_EQ(info.nPage, 5u);
        EXPECT_EQ(palette.ScrollBarEnabled(), c.enabled);
    }
    Layout(5, 4, 21);
    Send(WM_VSCROLL, SB_BOTTOM);
    // The last row may stand at the very top, so 5 is reached with only 6 rows in all; the cell in
    // the corner is then 5 * 4 = 20.
    EXPECT_EQ(palette.State()->topRow, 5);
    EXPECT_EQ(palette.HitTest(2, 2), 20);
    Send(WM_VSCROLL, SB_PAGEUP);
    EXPECT_EQ(palette.State()->topRow, 0);
    Send(WM_VSCROLL, SB_LINEDOWN);
    EXPECT_EQ(palette.State()->topRow, 1);
    Send(WM_VSCROLL, MAKELONG(SB_THUMBTRACK, 9));
    EXPECT_EQ(palette.State()->topRow, 5);
    Send(WM_VSCROLL, SB_ENDSCROLL);
    EXPECT_EQ(palette.State()->topRow, 5);
    // a smaller count lowers the top row to the new last row
    Layout(5, 4, 20);
    EXPECT_EQ(palette.State()->topRow, 0);
}

TEST_F(Palette, SelectionSpeaksLikeAListBox)
{
    Layout(5, 4, 46);
    Send(LB_SETCURSEL, 30);
    EXPECT_EQ(Send(LB_GETCURSEL), 30);
    EXPECT_EQ(Send(PM_GETCURSEL), 30);
    // Unlike the standard list box, this control sends LBN_SELCHANGE for a selection set by
    // message too.
    EXPECT_EQ(host.codes, std::vector<UINT>{LBN_SELCHANGE});
    EXPECT_EQ(palette.State()->topRow, 3);  // scrolled so that row 7 is the last visible one

    // -1 keeps the caret but reports no selection until the next click, Space or index
    Send(LB_SETCURSEL, static_cast<WPARAM>(-1));
    EXPECT_EQ(Send(LB_GETCURSEL), -1);
    EXPECT_EQ(Send(LB_GETCARETINDEX), 30);
    Send(LB_SETCARETINDEX, 31);
    EXPECT_EQ(Send(LB_GETCURSEL), -1);
    EXPECT_EQ(Current(), 31);
    Send(LB_SETCURSEL, 99);  // outside the cells: ignored
    EXPECT_EQ(Current(), 31);
    EXPECT_EQ(Send(LB_GETCURSEL), -1);

    // a smaller count moves the current cell to the new last one and notifies
    host.codes.clear();
    Send(PM_SETCOUNT, 10);
    EXPECT_EQ(Current(), 9);
    EXPECT_EQ(host.codes, std::vector<UINT>{LBN_SELCHANGE});
}

TEST_F(Palette, PageUpAndPageDownKeepTheColumn)
{
    // One visible row makes a page one row, or 4 cells. A move that would leave cells 0 to 9 is
    // dropped, not shortened: Page Down from 7 would reach 11, so the caret stays at 7 instead of
    // going to 9.
    Layout(1, 4, 10);
    host.keyAnswer = -1;
    struct Case {
        int from;
        UINT key;
        int to;
    } cases[] = {{0, VK_NEXT, 4}, {4, VK_NEXT, 8}, {8, VK_NEXT, 8},   {3, VK_NEXT, 7},  {7, VK_NEXT, 7},
                 {6, VK_NEXT, 6}, {9, VK_PRIOR, 5}, {5, VK_PRIOR, 1}, {1, VK_PRIOR, 1}, {6, VK_PRIOR, 2},
                 {5, VK_LEFT, 4}, {0, VK_LEFT, 0},  {9, VK_RIGHT, 9}, {2, VK_DOWN, 6},  {6, VK_DOWN, 6},
                 {6, VK_UP, 2},   {2, VK_UP, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " key " << c.key);
        Send(LB_SETCARETINDEX, static_cast<WPARAM>(c.from));
        Key(c.key);
        EXPECT_EQ(Current(), c.to);
    }
    // arrow keys move the caret without the pressed look
    EXPECT_EQ(Send(LB_GETCURSEL), -1);
}

TEST_F(Palette, TheOwnerAnswersEachKey)
{
    Layout(5, 4, 46);
    Send(LB_SETCARETINDEX, 2);
    // The cases run as a chain, each starting where the last one left the caret. Answer 10 moves
    // the caret to 10 and the key then takes it to 11; 99 is no cell, so that key has no effect,
    // and neither has the one answered with -7.
    struct Case {
        LRESULT answer;
        UINT key;
        int expected;
    } cases[] = {{-2, VK_UP, 2}, {-2, VK_RIGHT, 2}, {-1, VK_RIGHT, 3}, {10, VK_RIGHT, 11}, {99, VK_RIGHT, 11}, {-7, VK_LEFT, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        host.keyAnswer = c.answer;
        host.keyQueries.clear();
        const int before = Current();
        Key(c.key);
        ASSERT_EQ(host.keyQueries.size(), 1u);
        EXPECT_EQ(LOWORD(host.keyQueries[0]), c.key);
        EXPECT_EQ(HIWORD(host.keyQueries[0]), before);
        EXPECT_EQ(Current(), c.expected);
    }
    // Space presses the current cell and acts as a double click
    host.keyAnswer = -1;
    host.codes.clear();
    Key(VK_SPACE);
    EXPECT_EQ(Send(LB_GETCURSEL), 11);
    EXPECT_EQ(host.codes, (std::vector<UINT>{LBN_SELCHANGE, LBN_DBLCLK}));
}

TEST_F(Palette, ClicksSelectAndDoubleClicksNotify)
{
    Layout(5, 4, 46);
    RECT r;
    ASSERT_TRUE(palette.CellRect(6, r));
    const LPARAM at = MAKELONG(static_cast<WORD>(r.left + 2), static_cast<WORD>(r.top + 2));
    Send(WM_LBUTTONDOWN, MK_LBUTTON, at);
    EXPECT_EQ(Send(LB_GETCURSEL), 6);
    // The double click on the same cell adds LBN_DBLCLK but no further LBN_SELCHANGE.
    Send(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    EXPECT_EQ(host.codes, (std::vector<UINT>{LBN_SELCHANGE, LBN_DBLCLK}));
}

TEST_F(Palette, TheOwnerDrawsEachVisibleCellInsideItsFrame)
{
    Layout(5, 4, 46);
    Send(LB_SETCURSEL, 5);
    host.drawn.clear();
    const QImage image = palette.GetWidget()->grab().toImage();
    ASSERT_EQ(host.drawn.size(), 20u);  // the visible rows only
    for (const auto& d : host.drawn) {
        SCOPED_TRACE(d.item);
        RECT cell;
        ASSERT_TRUE(palette.CellRect(static_cast<int>(d.item), cell));
        EXPECT_EQ(d.type, ODT_LISTBOX);
        EXPECT_EQ(d.state, d.item == 5 ? ODS_SELECTED : 0u);
        // The owner's rectangle is drawn in by 3 pixels, which keeps its fill off the frame
        // checked below.
        EXPECT_EQ(d.rect.left, cell.left + 3);
        EXPECT_EQ(d.rect.bottom, cell.bottom - 3);
        const QColor inside = image.pixelColor((d.rect.left + d.rect.right) / 2, (d.rect.top + d.rect.bottom) / 2);
        EXPECT_EQ(mfcwnd::FromQColor(inside), Host::ColorOf(d.item));
        // raised: highlight at the top left, black at the bottom right; pressed: the other way round
        const QColor topLeft = image.pixelColor(cell.left, cell.top), bottomRight = image.pixelColor(cell.right, cell.bottom);
        const COLORREF highlight = mfcwnd::SystemColor(COLOR_BTNHIGHLIGHT);
        EXPECT_EQ(mfcwnd::FromQColor(d.item == 5 ? bottomRight : topLeft), highlight);
        EXPECT_EQ(mfcwnd::FromQColor(d.item == 5 ? topLeft : bottomRight), RGB(0, 0, 0));
    }
}

}  // namespace
