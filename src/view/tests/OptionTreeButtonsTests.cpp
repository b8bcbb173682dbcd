#include "TestApp.h"

#include "view/OptionTreeButtons.h"

#include <mfcwnd/OwnerDraw.h>
#include <plvc/LibraryState.h>

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Hears the tree's change notifications.
class Pane : public CWnd {
public:
    std::vector<vtpi::COptionTreeItem*> changed;
    Pane() { CreateEx(0, nullptr, u"Pane", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr); }

protected:
    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT* result) override
    {
        const auto* nm = reinterpret_cast<const vtpi::NMOPTIONTREE*>(lParam);
        if (nm->hdr.code != vtpi::OT_NOTIFY_ITEMCHANGED) return FALSE;
        changed.push_back(nm->otiItem);
        *result = 0;
        return TRUE;
    }
};

struct TreeWorld : AppFirst {
    TreeWorld()
    {
        // the drawing library's scale as the program starts (other drawing may have changed it)
        plvc::SetDrawingScale(shr::Vec2d(1.0, 96.0), shr::Vec2d(), 0.001, false);
        EXPECT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 380, 280), &pane, 0, 1000));
        tree.SetNotify(TRUE, &pane);
        tree.SetColumn(120);
        section = new vtpi::CPISection(u"Line");
        section->Create(&tree);
    }
    template <class Row>
    Row* Add(Row* row, UINT id)
    {
        tree.InsertItem(row, section);
        row->SetCtrlID(id);
        // the heading stays the current row, so that the new one is not activated
        tree.GetTreeList()->GetTreeWidget()->setCurrentItem(section->GetTreeItem());
        return row;
    }
    Pane pane;
    vtpi::COptionTree tree;
    vtpi::CPISection* section = nullptr;
};

// Draws the row's value into a white image as the tree hands it a rectangle.
QImage Drawn(vtpi::COptionTreeItem& row, const RECT& rect)
{
    QImage image(320, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    CPainterDC dc(&painter);
    row.DrawAttribute(&dc, rect);
    painter.end();
    return image;
}

// The right-most column with a pixel that is not white, or -1.
int RightmostInk(const QImage& image)
{
    for (int x = image.width() - 1; x >= 0; --x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y) != QColor(Qt::white)) return x;
    return -1;
}

bool HasColour(const QImage& image, const QColor& colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour) return true;
    return false;
}

TEST(OptionTreeButtons, SamplesAreDrawnIntoTheAttributeRectangle)
{
    TreeWorld w;
    CLineAttr line;
    line.m_width = 40000;  // 2 pixels once divided by 20
    line.m_color = RGB(255, 0, 0);
    auto* lineRow = w.Add(new COptionTreeItemLineBtn, 11);
    lineRow->CreateDlgBtnWindow(u"", &line);
    const RECT wide{20, 0, 300, 30};

    ASSERT_FALSE(lineRow->IsActivated());
    // the line ends 100 pixels right of the rectangle's left edge
    const QImage sample = Drawn(*lineRow, wide);
    EXPECT_TRUE(HasColour(sample, QColor(255, 0, 0)));
    const int end = RightmostInk(sample);
    EXPECT_GE(end, wide.left + 100 - 2);
    EXPECT_LE(end, wide.left + 100 + 1);
    EXPECT_TRUE(lineRow->GetButtonWindow()->isHidden());
    // a narrow rectangle ends it 8 pixels short of the right edge
    EXPECT_LE(RightmostInk(Drawn(*lineRow, RECT{20, 0, 80, 30})), 80 - 8 + 1);

    // read-only rows draw grey
    lineRow->ReadOnly(true);
    const QImage grey = Drawn(*lineRow, wide);
    EXPECT_FALSE(HasColour(grey, QColor(255, 0, 0)));
    EXPECT_TRUE(HasColour(grey, mfcwnd::ToQColor(GetSysColor(COLOR_GRAYTEXT))));

    // style 5 shows the word instead of a visible sample
    CLineAttr invisible;
    invisible.m_style = CLineAttr::STYLE_INVISIBLE;
    auto* hiddenRow = w.Add(new COptionTreeItemLineBtn, 12);
    hiddenRow->CreateDlgBtnWindow(u"", &invisible);
    EXPECT_NE(RightmostInk(Drawn(*hiddenRow, wide)), -1);

    // the fill box is at most 100 pixels wide
    CFillAttr fill;
    fill.m_fgColor = RGB(0, 0, 255);
    auto* fillRow = w.Add(new COptionTreeItemFillBtn, 13);
    fillRow->CreateDlgBtnWindow(u"", &fill);
    EXPECT_EQ(OptionTreeSampleBox(wide).right - OptionTreeSampleBox(wide).left, 100);
    EXPECT_EQ(OptionTreeSampleBox(RECT{20, 0, 80, 30}).right, 72);
    const QImage box = Drawn(*fillRow, wide);
    EXPECT_LE(RightmostInk(box), wide.left + 1 + 100);
    EXPECT_GE(RightmostInk(box), wide.left + 1 + 98);

    // nothing while the row is activated, or without its button window
    w.tree.GetTreeList()->GetTreeWidget()->setCurrentItem(fillRow->GetTreeItem());
    EXPECT_TRUE(fillRow->IsActivated());
    EXPECT_FALSE(fillRow->GetButtonWindow()->isHidden());  // the button shows instead
    EXPECT_EQ(RightmostInk(Drawn(*fillRow, wide)), -1);
    COptionTreeItemFillBtn loose;
    EXPECT_EQ(RightmostInk(Drawn(loose, wide)), -1);
}

TEST(OptionTreeButtons, FunctionButtonTellsTheTreeOnlyWhenTheCallbackAccepts)
{
    TreeWorld w;
    static bool answer = false;
    static void* seen = nullptr;
    int argument = 7;
    auto* row = w.Add(new COptionTreeItemFuncBtn, 155);
    row->CreateDlgBtnWindow(u"<Click here to modify the text>", nullptr);
    row->SetCallback([](void* a, void*, void*) {
        seen = a;
        return answer;
    });
    row->SetArguments(&argument, nullptr, nullptr);
    auto* button = qobject_cast<QPushButton*>(row->GetButtonWindow());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "<Click here to modify the text>");
    EXPECT_EQ(row->GetItemType(), 1006);

    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(seen, &argument);
    EXPECT_FALSE(row->GetLastResult());
    EXPECT_TRUE(w.pane.changed.empty());  // dropped: the property stays

    answer = true;
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(row->GetLastResult());
    ASSERT_EQ(w.pane.changed.size(), 1u);
    EXPECT_EQ(w.pane.changed[0], row);
}

TEST(OptionTreeButtons, ActionButtonKeepsTheEditOpenAndRunsItsAction)
{
    TreeWorld w;
    QApplication::setActiveWindow(w.pane.GetWidget());
    static int actions = 0;
    actions = 0;
    auto* row = w.Add(new COptionTreeItemEditBtn, 40);
    ASSERT_TRUE(row->CreateEditItem(0, 0));
    row->SetWindowTextW(u"12");
    row->GetActionButton().SetCallback([](void*, void*, void*) { return ++actions > 0; });
    CActionBtn& button = row->GetActionButton();
    ASSERT_TRUE(button.GetSafeHwnd());
    EXPECT_EQ(button.GetDlgCtrlID(), 10040);
    EXPECT_FALSE(button.IsWindowVisible());

    // activating the row shows the button at the right end of its value
    w.tree.GetTreeList()->GetTreeWidget()->setCurrentItem(row->GetTreeItem());
    ASSERT_TRUE(row->IsActivated());
    EXPECT_TRUE(button.IsWindowVisible());
    const RECT a = row->GetAttributeRect();
    CRect place;
    button.GetWindowRect(&place);
    EXPECT_EQ(place.Width(), 24);
    EXPECT_EQ(place.Height(), a.bottom - a.top);
    CPoint topLeft(place.left, place.top);
    w.tree.ScreenToClient(&topLeft);
    EXPECT_EQ(topLeft.x, a.right - 26);
    EXPECT_EQ(topLeft.y, a.top);

    auto* line = qobject_cast<QLineEdit*>(row->GetEditor());
    ASSERT_NE(line, nullptr);
    line->setFocus();
    ASSERT_TRUE(line->hasFocus());
    line->setText("34");
    QWidget* buttonWidget = button.GetWidget();
    const QPoint centre(buttonWidget->width() / 2, buttonWidget->height() / 2);
    QCursor::setPos(buttonWidget->mapToGlobal(centre));
    QTest::mousePress(buttonWidget, Qt::LeftButton, {}, centre);
    ASSERT_TRUE(buttonWidget->hasFocus());
    // the edit lost the focus over the button: nothing committed
    EXPECT_TRUE(w.pane.changed.empty());
    QTest::mouseRelease(buttonWidget, Qt::LeftButton, {}, centre);
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(w.pane.changed.empty());
    EXPECT_EQ(line->text(), "34");
    EXPECT_EQ(row->GetWindowText(), CString(u"12"));
    EXPECT_TRUE(line->hasFocus());  // back to the edit

    // leaving the row elsewhere commits the edit and hides the button
    QCursor::setPos(w.tree.GetWidget()->mapToGlobal(QPoint(5, 5)));
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_EQ(row->GetWindowText(), CString(u"34"));
    ASSERT_EQ(w.pane.changed.size(), 1u);
    w.tree.GetTreeList()->GetTreeWidget()->setCurrentItem(w.section->GetTreeItem());
    EXPECT_FALSE(button.IsWindowVisible());
}

}  // namespace
