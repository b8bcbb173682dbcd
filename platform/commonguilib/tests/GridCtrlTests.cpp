#include "TestApp.h"

#include <shrgui/GridCtrl.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

constexpr UINT kGrid = 5255;

// A top-level window that hears the grid's notifications and answers them
// as the test says.
class GridParent : public CWnd {
public:
    struct Heard {
        UINT code;
        int row;
        int column;
    };
    std::vector<Heard> heard;
    std::function<LRESULT(const shrgui::NM_GRIDVIEW&)> answer;

    GridParent() { CreateEx(0, nullptr, u"Grid", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr); }

protected:
    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override
    {
        const auto* nm = reinterpret_cast<const shrgui::NM_GRIDVIEW*>(lParam);
        if (nm->hdr.idFrom != kGrid || nm->hdr.code == shrgui::GVN_GETDISPINFO) return FALSE;
        heard.push_back({nm->hdr.code, nm->iRow, nm->iColumn});
        *result = answer ? answer(*nm) : 0;
        return TRUE;
    }
};

std::size_t Count(const GridParent& parent, UINT code)
{
    std::size_t n = 0;
    for (const auto& h : parent.heard) n += h.code == code;
    return n;
}

struct GridFixture : ::testing::Test {
    void SetUp() override
    {
        EnsureApp();
        parent = std::make_unique<GridParent>();
        grid = std::make_unique<shrgui::CGridCtrl>(4, 3, 1, 1);
        ASSERT_TRUE(grid->Create(CRect(0, 0, 300, 200), parent.get(), kGrid, WS_CHILD | WS_VISIBLE | WS_VSCROLL));
        view = grid->GetTableView();
        ASSERT_NE(view, nullptr);
        view->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        grid.reset();
        parent.reset();
    }
    // Types into the cell's editor and ends the edit.
    void Type(int row, int column, const QString& text)
    {
        ASSERT_TRUE(grid->EditCell(row, column));
        auto* editor = qobject_cast<QLineEdit*>(grid->GetEditorWidget());
        ASSERT_NE(editor, nullptr);
        editor->setText(text);
        grid->EndEditing(TRUE);
    }
    std::unique_ptr<GridParent> parent;
    std::unique_ptr<shrgui::CGridCtrl> grid;
    QTableView* view = nullptr;
};

TEST_F(GridFixture, FixedRowAndColumnAreTheHeadersAndCellsKeepTheirTexts)
{
    grid->SetItemText(0, 1, u"X");
    grid->SetItemFormat(0, 1, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    grid->SetItemFontWeight(0, 1, 700);
    grid->SetItemText(2, 0, u"2");
    grid->SetItemText(2, 1, u"12.5");
    EXPECT_EQ(view->model()->rowCount(), 3);
    EXPECT_EQ(view->model()->columnCount(), 2);
    EXPECT_EQ(view->model()->headerData(0, Qt::Horizontal).toString(), "X");
    EXPECT_TRUE(view->model()->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(view->model()->headerData(1, Qt::Vertical).toString(), "2");
    EXPECT_EQ(view->model()->index(1, 0).data().toString(), "12.5");
    EXPECT_FALSE(grid->SetItemText(4, 0, u"outside"));

    // growing and shrinking keep what stays
    grid->SetRowCount(100000);
    EXPECT_EQ(view->model()->rowCount(), 99999);
    grid->SetRowCount(3);
    EXPECT_EQ(grid->GetItemText(2, 1), CString(u"12.5"));
    grid->SetRowCount(1);
    EXPECT_EQ(view->model()->rowCount(), 0);
    EXPECT_EQ(grid->GetItemText(0, 1), CString(u"X"));

    grid->SetColumnWidth(0, 40);
    grid->SetColumnWidth(1, 85);
    EXPECT_EQ(grid->GetColumnWidth(0), 40);
    EXPECT_EQ(grid->GetColumnWidth(1), 85);
    grid->SetRowHeight(0, 24);
    EXPECT_EQ(view->horizontalHeader()->height(), 24);
}

// Virtual mode asks for the cells it draws; a grid without a window keeps
// its texts all the same.
TEST_F(GridFixture, VirtualModeAsksOnlyForTheCellsOnScreen)
{
    static int asked = 0;
    asked = 0;
    grid->SetVirtualMode(TRUE);
    grid->SetCallbackFunc(
        [](shrgui::GV_DISPINFO* info, LPARAM context) -> BOOL {
            ++asked;
            EXPECT_EQ(context, 77);
            if (info->item.mask & shrgui::GVIF_TEXT) info->item.strText.Format(u"%d/%d", info->item.row, info->item.col);
            return TRUE;
        },
        77);
    grid->SetRowCount(100001);
    view->viewport()->repaint();
    EXPECT_EQ(grid->GetItemText(50000, 2), CString(u"50000/2"));
    EXPECT_GT(asked, 0);
    EXPECT_LT(asked, 2000);  // a screenful, not 100,000 rows
    // the base grid stores nothing in virtual mode and answers TRUE
    EXPECT_TRUE(grid->SetItemText(5, 1, u"ignored"));
    EXPECT_EQ(grid->GetItemText(5, 1), CString(u"5/1"));

    shrgui::CGridCtrl windowless(2, 2, 1, 1);
    EXPECT_TRUE(windowless.SetItemText(1, 1, u"kept"));
    EXPECT_EQ(windowless.GetItemText(1, 1), CString(u"kept"));
}

// The parent may refuse an edit before it starts, and refuse the new text
// after it (a negative answer); the old text stays then.
TEST_F(GridFixture, EditsAreOfferedToTheParentWhichMayRefuseThem)
{
    grid->SetItemText(1, 1, u"1.0");
    parent->answer = [](const shrgui::NM_GRIDVIEW& nm) -> LRESULT {
        if (nm.hdr.code == shrgui::GVN_BEGINLABELEDIT && nm.iColumn == 2) return -1;
        return 0;
    };
    EXPECT_FALSE(grid->EditCell(1, 2));
    EXPECT_FALSE(grid->EditCell(0, 1));  // the header is not edited
    EXPECT_EQ(Count(*parent, shrgui::GVN_BEGINLABELEDIT), 1u);

    Type(1, 1, "2.5");
    EXPECT_EQ(grid->GetItemText(1, 1), CString(u"2.5"));
    ASSERT_EQ(Count(*parent, shrgui::GVN_ENDLABELEDIT), 1u);

    parent->answer = [this](const shrgui::NM_GRIDVIEW& nm) -> LRESULT {
        if (nm.hdr.code != shrgui::GVN_ENDLABELEDIT) return 0;
        // the new text is in the cell while the parent decides
        EXPECT_EQ(grid->GetItemText(nm.iRow, nm.iColumn), CString(u"abc"));
        return -1;
    };
    Type(1, 1, "abc");
    EXPECT_EQ(grid->GetItemText(1, 1), CString(u"2.5"));
    EXPECT_EQ(view->model()->index(0, 0).data().toString(), "2.5");

    // an unchanged text is no edit
    const std::size_t ends = Count(*parent, shrgui::GVN_ENDLABELEDIT);
    Type(1, 1, "2.5");
    EXPECT_EQ(Count(*parent, shrgui::GVN_ENDLABELEDIT), ends);

    grid->SetEditable(FALSE);
    EXPECT_FALSE(grid->EditCell(1, 1));
}

// Enter in an open editor puts the text in at once and stops there: the
// window around the grid (a dialog with its default button) never sees it.
TEST_F(GridFixture, EnterEndsTheEditAndGoesNoFurther)
{
    struct KeyCounter : QObject {
        int presses = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            presses += event->type() == QEvent::KeyPress;
            return false;
        }
    } counter;
    parent->GetWidget()->installEventFilter(&counter);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        ASSERT_TRUE(grid->EditCell(1, 1));
        auto* editor = qobject_cast<QLineEdit*>(grid->GetEditorWidget());
        ASSERT_NE(editor, nullptr);
        const QString text = key == Qt::Key_Return ? "7" : "8";
        editor->setText(text);
        QTest::keyClick(editor, key);
        EXPECT_EQ(grid->GetItemText(1, 1), CString(text.toStdU16String()));
        EXPECT_FALSE(grid->IsEditing());
    }
    EXPECT_EQ(Count(*parent, shrgui::GVN_ENDLABELEDIT), 2u);
    EXPECT_EQ(counter.presses, 0);
    parent->GetWidget()->removeEventFilter(&counter);
}

TEST_F(GridFixture, ListModeSelectsWholeRowsAndTellsTheFocusCell)
{
    grid->SetListMode(TRUE);
    grid->SetSingleRowSelection(TRUE);
    grid->SetFocusCell(2, 1);
    EXPECT_EQ(grid->GetFocusCell(), shrgui::CCellID(2, 1));
    EXPECT_TRUE(grid->IsCellSelected(2, 2));
    EXPECT_EQ(grid->GetSelectedRows(), std::vector<int>{2});
    ASSERT_FALSE(parent->heard.empty());
    EXPECT_EQ(parent->heard.back().code, shrgui::GVN_SELCHANGED);
    EXPECT_EQ(parent->heard.back().row, 2);

    grid->ClearSelection();
    EXPECT_TRUE(grid->GetSelectedRows().empty());
    grid->SetFocusCell(-1, -1);
    EXPECT_FALSE(grid->GetFocusCell().IsValid());

    RECT r{};
    ASSERT_TRUE(grid->GetCellRect(3, 1, &r));
    EXPECT_EQ(grid->GetCellFromPt(CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2)), shrgui::CCellID(3, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(r.left + 3, r.top + 3) - view->viewport()->pos());
    EXPECT_EQ(grid->GetFocusCell(), shrgui::CCellID(3, 1));
    EXPECT_EQ(Count(*parent, shrgui::NM_CLICK), 1u);
}

// A click, a Ctrl or Shift click and a key tell the parent once the
// selection is the one the user sees; the program's SelectRows tells nothing.
TEST_F(GridFixture, TheSelectionNoticeComesWithTheSelectionTheUserMade)
{
    grid->SetListMode(TRUE);
    grid->SetRowCount(5);
    std::vector<std::vector<int>> seen;
    parent->answer = [&](const shrgui::NM_GRIDVIEW& nm) -> LRESULT {
        if (nm.hdr.code == shrgui::GVN_SELCHANGED) seen.push_back(grid->GetSelectedRows());
        return 0;
    };
    const auto click = [&](int row, Qt::KeyboardModifiers modifiers = {}) {
        RECT r{};
        ASSERT_TRUE(grid->GetCellRect(row, 1, &r));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers,
                          QPoint(r.left + 3, r.top + 3) - view->viewport()->pos());
    };
    using Rows = std::vector<int>;
    click(1);
    click(2);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), Rows{2});
    click(4, Qt::ControlModifier);
    EXPECT_EQ(seen.back(), (Rows{2, 4}));
    click(1);
    click(3, Qt::ShiftModifier);
    EXPECT_EQ(seen.back(), (Rows{1, 2, 3}));
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(seen.back(), Rows{4});
    for (const Rows& rows : seen) EXPECT_FALSE(rows.empty());

    const std::size_t heard = seen.size();
    grid->SelectRows({1, 3}, 3);
    EXPECT_EQ(grid->GetSelectedRows(), (Rows{1, 3}));
    EXPECT_EQ(grid->GetFocusCell().row, 3);
    EXPECT_EQ(seen.size(), heard);
    click(3);  // a click on a highlighted row keeps it alone
    EXPECT_EQ(seen.back(), Rows{3});
    // a Shift click after the program's selection goes on from its focus row
    grid->SelectRows({1}, 1);
    click(3, Qt::ShiftModifier);
    EXPECT_EQ(seen.back(), (Rows{1, 2, 3}));
}

// The vertical bar counts pixels of the scrolling rows.
TEST_F(GridFixture, ScrollInfoCountsPixelsOfTheScrollingRows)
{
    grid->SetDefCellHeight(20);
    grid->SetRowHeight(0, 20);
    grid->SetRowCount(101);  // 100 scrolling rows of 20 pixels
    grid->GetTableView()->resize(300, 220);
    SCROLLINFO info{};
    ASSERT_TRUE(grid->GetScrollInfo(SB_VERT, &info));
    EXPECT_EQ(info.nMax, 1999);
    EXPECT_EQ(static_cast<int>(info.nPage), grid->GetTableView()->viewport()->height());
    grid->SetScrollPos32(SB_VERT, 400);
    EXPECT_EQ(grid->GetScrollPos32(SB_VERT), 400);
    const shrgui::CCellRange visible = grid->GetVisibleNonFixedCellRange();
    EXPECT_EQ(visible.GetMinRow(), 21);
    EXPECT_GE(visible.GetMaxRow(), 29);

    shrgui::CGridCtrl windowless;
    EXPECT_FALSE(windowless.GetScrollInfo(SB_VERT, &info));
}

}  // namespace

namespace {

// A cell shows the picture its image index names in the grid's image list,
// and a cell whose state says selected is drawn in the selection's colours
// (stored cells and virtual ones alike).
TEST_F(GridFixture, CellsShowImagesOfTheListAndTheirSelectedState)
{
    CImageList images;
    ASSERT_TRUE(images.Create(8, 4, ILC_COLOR32, 2, 1));
    QImage strip(16, 4, QImage::Format_ARGB32);
    strip.fill(Qt::red);
    for (int y = 0; y < 4; ++y)
        for (int x = 8; x < 16; ++x) strip.setPixel(x, y, qRgb(0, 0, 255));
    CBitmap bitmap;
    bitmap.Attach(mfcwnd::NewBitmap(strip));
    EXPECT_EQ(images.Add(&bitmap), 0);
    EXPECT_EQ(images.GetImageCount(), 2);
    EXPECT_EQ(images.GetImage(1).pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_TRUE(images.GetImage(2).isNull());

    const QModelIndex cell = view->model()->index(1, 0);  // grid cell (2, 1)
    grid->SetItemImage(2, 1, 1);
    EXPECT_FALSE(cell.data(Qt::DecorationRole).isValid());  // no list yet
    grid->SetImageList(&images);
    const QPixmap shown = cell.data(Qt::DecorationRole).value<QPixmap>();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.toImage().pixel(0, 0), qRgb(0, 0, 255));
    grid->SetItemImage(2, 1, 7);  // outside the list: nothing
    EXPECT_FALSE(cell.data(Qt::DecorationRole).isValid());

    EXPECT_FALSE(cell.data(Qt::BackgroundRole).isValid());
    grid->SetItemState(2, 1, shrgui::GVIS_SELECTED);
    EXPECT_EQ(cell.data(Qt::BackgroundRole).value<QColor>(), QApplication::palette().color(QPalette::Highlight));
    EXPECT_EQ(grid->GetItemState(2, 1), shrgui::GVIS_SELECTED);
    // the user's selection counts too
    grid->SetSelectedRange(3, 1, 3, 1);
    EXPECT_EQ(grid->GetItemState(3, 1), shrgui::GVIS_SELECTED);
    EXPECT_EQ(grid->GetItemState(3, 2), 0u);

    grid->SetVirtualMode(TRUE);
    grid->SetCallbackFunc(
        [](shrgui::GV_DISPINFO* info, LPARAM) -> BOOL {
            info->item.iImage = 0;
            if (info->item.row == 1) info->item.nState |= shrgui::GVIS_SELECTED;
            return TRUE;
        },
        0);
    EXPECT_EQ(view->model()->index(0, 0).data(Qt::DecorationRole).value<QPixmap>().toImage().pixel(0, 0),
              qRgb(255, 0, 0));
    EXPECT_EQ(grid->GetItemState(1, 1), shrgui::GVIS_SELECTED);
    EXPECT_EQ(grid->GetItemState(2, 1), 0u);
    grid->SetImageList(nullptr);
}

}  // namespace
