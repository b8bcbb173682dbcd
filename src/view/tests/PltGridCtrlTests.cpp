/*
 * Tests a grid control's cell-text notifications and its scrolling of a row to the middle. In
 * virtual mode, text set on the grid travels as a notification to the owner window, which records
 * it for the test to compare; otherwise the grid keeps the text itself. Centring is checked first
 * as plain arithmetic, then on live grids, the larger one sized to the same numbers.
 */
#include "TestApp.h"

#include "view/PltGridCtrl.h"

#include <QApplication>
#include <QTableView>

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr UINT kGrid = 5258;

struct SetText {
    UINT code;
    UINT_PTR id;
    WPARAM wParam;
    int row;
    int column;
    CString text;
};

// Hears the set-text notification of its grid.
class GridOwner : public CWnd {
public:
    std::vector<SetText> heard;
    GridOwner() { CreateEx(0, nullptr, u"Owner", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 400, 400, nullptr, nullptr); }

protected:
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        // Only the common header is read until the code matches, since other notifications need
        // not carry the larger record.
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        if (hdr->code != plotix::kGridSetTextCode) return FALSE;
        const auto* record = reinterpret_cast<const plotix::NMGRIDSETTEXT*>(lParam);
        heard.push_back({hdr->code, hdr->idFrom, wParam, record->row, record->column, record->text});
        *result = 0;
        return TRUE;
    }
};

TEST(PltGridCtrl, VirtualSetTextGoesToTheOwnerAndNeedsAWindow)
{
    EnsureApp();
    plotix::PltGridCtrl grid(5, 3, 1, 1);
    grid.SetVirtualMode(TRUE);
    EXPECT_FALSE(grid.SetItemText(2, 1, u"12.5"));  // no window yet, nothing sent

    GridOwner owner;
    ASSERT_TRUE(grid.Create(CRect(0, 0, 200, 200), &owner, kGrid, WS_CHILD | WS_VISIBLE));
    EXPECT_TRUE(grid.SetItemText(2, 1, u"12.5"));
    ASSERT_EQ(owner.heard.size(), 1u);
    EXPECT_EQ(owner.heard[0].id, kGrid);
    EXPECT_EQ(owner.heard[0].wParam, kGrid);
    EXPECT_EQ(owner.heard[0].row, 2);
    EXPECT_EQ(owner.heard[0].column, 1);
    EXPECT_EQ(owner.heard[0].text, CString(u"12.5"));

    // a grid that stores its cells keeps the text and tells nobody
    grid.SetVirtualMode(FALSE);
    EXPECT_TRUE(grid.SetItemText(2, 1, u"7"));
    EXPECT_EQ(grid.GetItemText(2, 1), CString(u"7"));
    // Still the one notification from the virtual call above.
    EXPECT_EQ(owner.heard.size(), 1u);
}

TEST(PltGridCtrl, CentredScrollPositions)
{
    struct Case {
        int rows, max, page, row, expected;
    };
    // The values follow row * max / (rows - 1) - page / 2: row 50 of 101 gives 1000 - 100 = 900.
    // Nothing is clamped, so row 0 gives -100. With one row or none the divisor would not be
    // positive, and 0 is expected.
    const Case cases[] = {
        {101, 2000, 200, 50, 900}, {101, 2000, 200, 0, -100}, {101, 2000, 200, 100, 1900},
        {3, 99, 10, 1, 45},  // 49.5 - 5 = 44.5 rounds away from zero
        {1, 2000, 200, 0, 0},      {0, 2000, 200, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plotix::CenteredScrollPos(c.rows, c.max, c.page, c.row), c.expected)
            << c.rows << " rows, row " << c.row;
}

TEST(PltGridCtrl, ScrollRowToCentre)
{
    EnsureApp();
    GridOwner owner;
    plotix::PltGridCtrl grid(101, 2, 0, 0);
    ASSERT_TRUE(grid.Create(CRect(0, 0, 100, 200), &owner, kGrid, WS_CHILD | WS_VISIBLE | WS_VSCROLL));
    // Centring needs row resizing off; the last check turns it on and expects a throw.
    grid.SetRowResize(FALSE);
    grid.SetColumnWidth(0, 30);
    grid.SetColumnWidth(1, 30);
    // 100 rows of 20 pixels and one of 1: a scroll maximum of 2000 and a page of 200
    grid.SetDefCellHeight(20);
    grid.SetRowHeight(100, 1);
    grid.GetTableView()->resize(100, 200);
    SCROLLINFO info{};
    ASSERT_TRUE(grid.GetScrollInfo(SB_VERT, &info));
    ASSERT_EQ(info.nMax, 2000);
    ASSERT_EQ(info.nPage, 200u);
    plotix::ScrollGridRowToCenter(grid, 50);
    EXPECT_EQ(grid.GetScrollPos32(SB_VERT), 900);
    // 900 pixels at 20 to the row put row 45 at the top, and row 50 starts at 1000, halfway down
    // the page.
    EXPECT_EQ(grid.GetVisibleRange().GetMinRow(), 45);

    plotix::PltGridCtrl single(1, 2, 0, 0);
    ASSERT_TRUE(single.Create(CRect(0, 0, 100, 200), &owner, kGrid + 1, WS_CHILD | WS_VISIBLE | WS_VSCROLL));
    single.SetRowResize(FALSE);
    plotix::ScrollGridRowToCenter(single, 0);
    EXPECT_EQ(single.GetScrollPos32(SB_VERT), 0);

    grid.SetRowResize(TRUE);
    EXPECT_ANY_THROW(plotix::ScrollGridRowToCenter(grid, 50));
}

}  // namespace
