/*
 * Tests a table control of cells in rows and columns, bound to a member of a dialog so that a
 * derived class can record drawing and supply tip texts. The dialog lists the notifications it
 * receives as code, cell and target cell. One test covers drawing, clicks, keys, dragging and
 * tips; the other checks that the caption header stays aligned with the cells as the scroll bar
 * comes and goes.
 */
#include "TestApp.h"

#include <shrgui/TableCtl.h>

#include <QHeaderView>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kTable = 1044;

// A table whose cells remember how they were drawn and which has tips.
class NamedTable : public shrgui::CTableCtl {
public:
    std::vector<std::pair<int, UINT>> drawn;  // cell, state
    void DrawItem(CDC* dc, int cell, const RECT& rect, UINT state) override
    {
        drawn.emplace_back(cell, state);
        CTableCtl::DrawItem(dc, cell, rect, state);
    }
    // Cell 2 leaves the text untouched, which lets the test see that a cell without a tip gives an
    // empty string.
    void SetToolInfo(int cell, shrgui::TABLETOOLINFO& tool) override
    {
        if (cell != 2) tool.text.Format(u"Cell %d", cell);
    }
};

const DlgTemplate kTableTemplate = {
    9402, u"Table", 200, 160, u"Sans", 9,
    {{kTable, DlgItemKind::Custom, nullptr, 5, 5, 150, 100, WS_BORDER, shrgui::CTableCtl::kClassName}}};

class TableDialog : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    TableDialog() : CDialog(kTableTemplate) {}
    NamedTable table;
    std::vector<std::tuple<UINT, int, int>> heard;  // code, cell, to

protected:
    void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, kTable, table); }
    // One handler serves all four codes. The cast relies on the usual notification layout, with
    // the NMHDR at the start of the larger structure.
    void OnTable(NMHDR* header, LRESULT*)
    {
        auto* nm = reinterpret_cast<shrgui::NMTABLECTL*>(header);
        heard.emplace_back(nm->hdr.code, nm->cell, nm->to);
    }
};
BEGIN_MESSAGE_MAP(TableDialog, CDialog)
ON_NOTIFY(shrgui::TCN_SELCHANGE, kTable, OnTable)
ON_NOTIFY(shrgui::TCN_DBLCLK, kTable, OnTable)
ON_NOTIFY(shrgui::TCN_CLICK, kTable, OnTable)
ON_NOTIFY(shrgui::TCN_DRAG, kTable, OnTable)
END_MESSAGE_MAP()

QPoint Centre(shrgui::CTableCtl& table, int cell)
{
    RECT r{};
    EXPECT_TRUE(table.GetItemRect(cell, r));
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

TEST(TableCtl, CellsAreDrawnAndClicksDoubleClicksAndDragsAreTold)
{
    EnsureApp();
    TableDialog dialog;
    ASSERT_TRUE(dialog.Create(nullptr));
    // Two visible rows, three columns and 10 items make rows 0 to 3, hence the scroll maximum of 3
    // below. The refused call with zero rows must leave this setup as it was.
    ASSERT_TRUE(dialog.table.Initialize(2, 3, 10, nullptr, nullptr, shrgui::TCF_DRAG));
    EXPECT_FALSE(dialog.table.Initialize(0, 3, 10, nullptr, nullptr, 0));
    QWidget* w = dialog.table.GetWidget();
    EXPECT_EQ(dialog.table.GetScrollMax(), 3);

    dialog.table.SetCurSel(4, false);
    EXPECT_TRUE(dialog.heard.empty()) << "a quiet selection tells nobody";
    w->grab();
    ASSERT_EQ(dialog.table.drawn.size(), 6u) << "two rows of three";
    EXPECT_EQ(dialog.table.drawn[4], std::make_pair(4, ODS_SELECTED));

    // The selection was on cell 4, so this click changes it, and the parent hears of the change
    // before the click itself. The target is -1 for everything but a drag.
    QTest::mouseClick(w, Qt::LeftButton, {}, Centre(dialog.table, 1));
    ASSERT_EQ(dialog.heard.size(), 2u);
    EXPECT_EQ(dialog.heard[0], std::make_tuple(shrgui::TCN_SELCHANGE, 1, -1));
    EXPECT_EQ(dialog.heard[1], std::make_tuple(shrgui::TCN_CLICK, 1, -1));
    QTest::keyClick(w, Qt::Key_Space);
    EXPECT_EQ(dialog.heard.back(), std::make_tuple(shrgui::TCN_DBLCLK, 1, -1));

    // press on cell 0, move, release on cell 5: a drag
    dialog.heard.clear();
    QTest::mousePress(w, Qt::LeftButton, {}, Centre(dialog.table, 0));
    QTest::mouseMove(w, Centre(dialog.table, 5));
    QTest::mouseRelease(w, Qt::LeftButton, {}, Centre(dialog.table, 5));
    ASSERT_FALSE(dialog.heard.empty());
    // Only the last entry is checked, since the press may bring notifications of its own. The drag
    // names the source 0 and the target 5, and the selection ends on the target.
    EXPECT_EQ(dialog.heard.back(), std::make_tuple(shrgui::TCN_DRAG, 0, 5));
    EXPECT_EQ(dialog.table.GetCurSel(), 5);

    EXPECT_EQ(dialog.table.GetToolText(3), "Cell 3");
    EXPECT_EQ(dialog.table.GetToolText(2), "");
    // SetToolInfo would write "Cell 99" here, so the empty result shows that a cell past the 10
    // items does not get its text from it.
    EXPECT_EQ(dialog.table.GetToolText(99), "");
    dialog.DestroyWindow();
}

// The captions stand over their columns whether the scroll bar shows or
// not: a count that brings it, or takes it away, lays the header out anew.
TEST(TableCtl, TheCaptionsFollowTheColumnsWhenTheScrollBarComesAndGoes)
{
    EnsureApp();
    TableDialog dialog;
    ASSERT_TRUE(dialog.Create(nullptr));
    const CString captions[] = {u"Red", u"Green", u"Blue"};
    QWidget* w = dialog.table.GetWidget();
    // Two rows of three hold 6 cells, so 30 and 60 need the scroll bar and 3 does not. The order
    // makes it go away and come back on the same table.
    for (const int count : {30, 3, 60}) {
        SCOPED_TRACE(count);
        if (count == 30) ASSERT_TRUE(dialog.table.Initialize(2, 3, count, nullptr, captions, 0));
        else dialog.table.SetCount(count);
        EXPECT_EQ(dialog.table.GetScrollMax() > 0, count > 6);
        auto* header = w->findChild<QHeaderView*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->width(), dialog.table.GetCellArea().Width() - 1);
        for (int c = 0; c < 3; ++c) {
            RECT cell{};
            ASSERT_TRUE(dialog.table.GetItemRect(c, cell));
            // A header section covers its cell plus one pixel at the left. A section at 0 that is
            // 50 wide goes with a cell from 1 to 50: 50 - 1 + 1 = 50.
            EXPECT_EQ(header->sectionSize(c), cell.right - cell.left + 1) << c;
            EXPECT_EQ(header->sectionPosition(c) + 1, cell.left) << c;
        }
    }
    dialog.DestroyWindow();
}

}  // namespace
