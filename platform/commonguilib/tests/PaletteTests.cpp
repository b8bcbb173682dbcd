/*
 * Tests a palette control as its parent dialog meets it: created from a template by class name,
 * driven by PM_ messages and simulated Qt keys and clicks, and judged by what it reports back. The
 * fixture registers the window class and opens a dialog, which lists the palette's selection and
 * choice notifications and counts its draw requests. The tests set a layout and an item count,
 * act, then compare the current cell, the scroll state or the recorded notifications. Items are
 * numbered row by row from 0, and -1 means no item.
 */
#include "TestApp.h"

#include <shrgui/TableCtl.h>

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr int kPaletteGrid = 1009;

DlgTemplate PaletteTemplate(const char16_t* className, int cy)
{
    return {9401, u"Palette", 200, 160, u"Sans", 9, {{kPaletteGrid, DlgItemKind::Custom, nullptr, 5, 5, 150, cy, 0, className}}};
}

// Hears the palette's messages (identifier = its id, wParam = code).
class PaletteDialog : public CDialog {
public:
    explicit PaletteDialog(const DlgTemplate& t) : CDialog(t) {}
    std::vector<std::pair<UINT, int>> heard;  // code, index
    int drawn = 0;

    CWnd* Grid() { return GetDlgItem(kPaletteGrid); }
    LRESULT Send(UINT message, WPARAM w = 0, LPARAM l = 0) { return Grid()->SendMessage(message, w, l); }
    QWidget* GridWidget() { return Grid()->GetWidget(); }

protected:
    // Draw requests are counted apart from heard, so a repaint cannot disturb checks on the size
    // or last entry of heard. Messages that are not the palette's go on to CDialog.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message != kPaletteGrid) return CDialog::WindowProc(message, wParam, lParam);
        if (wParam == shrgui::PN_DRAWITEM) ++drawn;
        else if (wParam == shrgui::PN_SELCHANGE || wParam == shrgui::PN_CHOOSE)
            heard.emplace_back(static_cast<UINT>(wParam), static_cast<int>(lParam));
        return 0;
    }
};

struct PaletteFixture : ::testing::Test {
    void SetUp() override
    {
        EnsureApp();
        ASSERT_TRUE(shrgui::CPaletteWnd::RegisterWndClass());
    }
    // The check is EXPECT_TRUE because gtest's ASSERT macros need a function that returns void; a
    // failed Create is therefore reported and the dialog is returned all the same.
    std::unique_ptr<PaletteDialog> Open(int cy = 100)
    {
        m_template = PaletteTemplate(shrgui::CPaletteWnd::kClassName, cy);
        auto dialog = std::make_unique<PaletteDialog>(m_template);
        EXPECT_TRUE(dialog->Create(nullptr));
        return dialog;
    }
    DlgTemplate m_template;
};

struct KeyCase {
    int count, rows, columns, start;
    Qt::Key key;
    int expected;
};

TEST_F(PaletteFixture, KeysMoveTheCurrentCellAsTheGridAllows)
{
    // An item's row is index / columns, so 12 items in 5 columns fill rows 0 to 2, the last one
    // with items 10 and 11 only. A page is the number of visible rows: with 2 rows of 5, Page Down
    // goes from 3 to 3 + 2 * 5 = 13. Where the column is missing in the last row, Page Down falls
    // back to the last item, but Down stays where it is.
    const KeyCase cases[] = {
        {12, 4, 5, 1, Qt::Key_PageDown, 11},  // the same column of the last row
        {12, 4, 5, 11, Qt::Key_PageUp, 1},    // and back to the first row
        {12, 4, 5, 3, Qt::Key_PageDown, 11},  // the last row has no cell in column 3: the last item
        {12, 4, 5, 11, Qt::Key_PageDown, 11}, // already there
        {12, 4, 5, 4, Qt::Key_Right, 5},
        {12, 4, 5, 11, Qt::Key_Right, 11},    // nothing past the end
        {12, 4, 5, 7, Qt::Key_Up, 2},
        {12, 4, 5, 8, Qt::Key_Down, 8},       // 13 is past the count
        {40, 2, 5, 3, Qt::Key_PageDown, 13},
        {40, 2, 5, 13, Qt::Key_PageUp, 3},
        {40, 2, 5, 36, Qt::Key_PageDown, 36},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " items, from " << c.start << " key " << c.key);
        auto dialog = Open();
        // The low word carries the visible rows and the high word the columns.
        dialog->Send(shrgui::PM_SETLAYOUT, 0, MAKELONG(c.rows, c.columns));
        dialog->Send(shrgui::PM_SETCOUNT, static_cast<WPARAM>(c.count));
        dialog->Send(shrgui::PM_SELECT, static_cast<WPARAM>(c.start));
        QTest::keyClick(dialog->GridWidget(), c.key);
        EXPECT_EQ(dialog->Send(shrgui::PM_GETCURRENT), c.expected);
        dialog->DestroyWindow();
    }
}

TEST_F(PaletteFixture, CountScrollRangeAndSpaceTellTheParent)
{
    auto dialog = Open();
    dialog->Send(shrgui::PM_SETLAYOUT, 0, MAKELONG(4, 5));
    dialog->Send(shrgui::PM_SETCOUNT, 23);
    auto* palette = dynamic_cast<shrgui::CPaletteWnd*>(dialog->Grid());
    ASSERT_NE(palette, nullptr);
    // 23 items in 5 columns make rows 0 to 4, and the maximum is the index of the last row. Item
    // 22 is in row 4, so the 4 visible rows must become rows 1 to 4.
    EXPECT_EQ(palette->GetScrollMax(), 4);
    dialog->Send(shrgui::PM_SELECT, 22);
    EXPECT_EQ(palette->GetTopRow(), 1) << "row 4 scrolled into view";

    dialog->Send(shrgui::PM_SETCOUNT, 12);
    EXPECT_EQ(palette->GetScrollMax(), 0);
    EXPECT_EQ(palette->GetTopRow(), 0);
    dialog->Send(shrgui::PM_SELECT, 7);
    // Clearing leaves just what the shrink to 3 items sends: item 7 is gone, the current cell
    // moves to the last one, 2, and the parent hears of it exactly once.
    dialog->heard.clear();
    dialog->Send(shrgui::PM_SETCOUNT, 3);
    EXPECT_EQ(dialog->Send(shrgui::PM_GETCURRENT), 2);
    ASSERT_EQ(dialog->heard.size(), 1u);
    EXPECT_EQ(dialog->heard[0], std::make_pair(shrgui::PN_SELCHANGE, 2));

    QTest::keyClick(dialog->GridWidget(), Qt::Key_Space);
    EXPECT_EQ(dialog->heard.back(), std::make_pair(shrgui::PN_CHOOSE, 2));
    dialog->GridWidget()->grab();
    EXPECT_EQ(dialog->drawn, 3) << "each visible item drawn once";
    dialog->DestroyWindow();
}

TEST_F(PaletteFixture, ClicksFindTheCellUnderThePoint)
{
    auto dialog = Open();
    dialog->Send(shrgui::PM_SETLAYOUT, 0, MAKELONG(4, 5));
    dialog->Send(shrgui::PM_SETCOUNT, 12);
    auto* palette = dynamic_cast<shrgui::CPaletteWnd*>(dialog->Grid());
    RECT r{};
    ASSERT_TRUE(palette->GetItemRect(6, r));
    QTest::mouseClick(dialog->GridWidget(), Qt::LeftButton, {}, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    EXPECT_EQ(palette->GetCurrent(), 6);
    // below item 11 of the partial last row (row 2, column 3): nothing
    ASSERT_TRUE(palette->GetItemRect(8, r));
    // Item 8 is row 1, column 3. Just below it the index would be 2 * 5 + 3 = 13, past the 12
    // items, so the click must leave item 6 current.
    QTest::mouseClick(dialog->GridWidget(), Qt::LeftButton, {}, QPoint((r.left + r.right) / 2, r.bottom + 5));
    EXPECT_EQ(palette->GetCurrent(), 6);
    QTest::mouseClick(dialog->GridWidget(), Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseDClick(dialog->GridWidget(), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(dialog->heard.back(), std::make_pair(shrgui::PN_CHOOSE, 0));

    // column widths in dialog units follow the dialog's mapping
    const int widths[] = {20, 30, 40};
    dialog->Send(shrgui::PM_SETLAYOUT, 0, MAKELONG(4, 3));
    EXPECT_EQ(dialog->Send(shrgui::PM_SETCOLUMNWIDTHS, 0, reinterpret_cast<LPARAM>(widths)), 1);
    int pixels[3];
    for (int c = 0; c < 3; ++c) {
        CRect d(0, 0, widths[c], 8);
        dialog->MapDialogRect(&d);
        pixels[c] = d.Width();
    }
    RECT c0{}, c1{}, c2{};
    ASSERT_TRUE(palette->GetItemRect(0, c0));
    ASSERT_TRUE(palette->GetItemRect(1, c1));
    ASSERT_TRUE(palette->GetItemRect(2, c2));
    // Column edges are the running sum of the widths before them, and a cell starts one pixel
    // after its edge.
    EXPECT_EQ(c0.left, 1);
    EXPECT_EQ(c1.left, pixels[0] + 1);
    EXPECT_EQ(c2.left, pixels[0] + pixels[1] + 1);
    EXPECT_EQ(palette->ItemFromPoint(CPoint(pixels[0] + 2, 3)), 1);
    dialog->DestroyWindow();
}

TEST_F(PaletteFixture, NoCellsWithoutRoomOrLayout)
{
    auto dialog = Open(0);  // a control of height 0
    // With 12 items present, the -1 results below come from the missing height and not from an
    // empty palette.
    dialog->Send(shrgui::PM_SETCOUNT, 12);
    auto* palette = dynamic_cast<shrgui::CPaletteWnd*>(dialog->Grid());
    dialog->GridWidget()->resize(dialog->GridWidget()->width(), 0);
    QTest::mouseClick(dialog->GridWidget(), Qt::LeftButton, {}, QPoint(5, 0));
    EXPECT_EQ(palette->GetCurrent(), -1);
    EXPECT_EQ(palette->ItemFromPoint(CPoint(0, 0)), -1);

    dialog->GridWidget()->resize(200, 100);
    // Zero rows and zero columns are tried in turn, as dividing by either would fail. The 4 by 0
    // layout stays in force for the keys and the grab, which must draw no item.
    dialog->Send(shrgui::PM_SETLAYOUT, 0, MAKELONG(0, 5));
    EXPECT_EQ(palette->ItemFromPoint(CPoint(3, 3)), -1);
    dialog->Send(shrgui::PM_SETLAYOUT, 0, MAKELONG(4, 0));
    EXPECT_EQ(palette->ItemFromPoint(CPoint(3, 3)), -1);
    QTest::keyClick(dialog->GridWidget(), Qt::Key_PageDown);
    QTest::keyClick(dialog->GridWidget(), Qt::Key_PageUp);
    dialog->GridWidget()->grab();
    EXPECT_EQ(dialog->drawn, 0);
    dialog->DestroyWindow();
}

}  // namespace
