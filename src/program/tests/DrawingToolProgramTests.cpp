// The drawing tools as a user meets them in the running program: every
// click goes through the main window as the window system delivers it
// (the top-level window first, then the widget under the cursor or the one
// holding the mouse), menu items are chosen from the Draw menu and buttons
// are clicked on their toolbar.
//
// - Draw > Polygon (or Ctrl+G) chosen again while the polygon tool draws
//   leaves it drawing: the next clicks make the next polygon.
// - The Select button ends the polygon tool that holds the mouse, and its
//   click adds no vertex.
// - Spline Polyline and Spline Polygon draw their curves from clicks and a
//   double-click, in the tool's own input loop.
// - Two clicks with the Rectangle tool make a rectangle, as a drag does.
// - Esc right after an object is finished ends the tool.
#include "ProgramTestSupport.h"
#include "app/PlotixApp.h"
#include "doc/PlotixDoc.h"
#include "doc/Tool.h"
#include "objects/DrawMText.h"
#include "objects/LineAttr.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"
#include "view/PlotixView.h"

#include <mfcwnd/CWnd.h>
#include <mfcwnd/Frame.h>
#include <plvc/ColorPicker.h>
#include <plotix_err/Presenter.h>
#include <plotix_test/ModalAnswer.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QToolBar>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <memory>
#include <typeinfo>
#include <vector>

namespace {

using plotix_test::RecordingPresenter;
using program_test::PressAccelerator;

// The program started with a new project, its view showing the whole page.
class DrawingTools : public program_test::ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        if (HasFatalFailure()) return;
        main = qobject_cast<QMainWindow*>(AfxGetMainWnd()->GetWidget());
        ASSERT_NE(main, nullptr);
        ASSERT_NE(main->windowHandle(), nullptr);
        view->ZoomFullExtents();
        QCoreApplication::processEvents();
        watchdog = std::make_unique<program_test::StuckInputWatchdog>();
    }
    void TearDown() override
    {
        watchdog.reset();
        ProgramTest::TearDown();
    }

    // A point of the page in view pixels: fractions of its width and height
    // from its top-left corner.
    QPoint Page(double fx, double fy) const
    {
        CRect page = view->LogicalRectToClient(doc->GetPageRect());
        page.NormalizeRect();
        return QPoint(page.left + static_cast<int>(page.Width() * fx), page.top + static_cast<int>(page.Height() * fy));
    }
    // Where a point of a widget lies in the main window.
    QPoint InWindow(QWidget* w, const QPoint& at) const { return w->mapTo(main, at); }

    // A click, a double-click, of the left button on the view at the point,
    // through the main window.
    void Click(const QPoint& at)
    {
        QTest::mouseClick(main->windowHandle(), Qt::LeftButton, Qt::NoModifier, InWindow(view->GetWidget(), at));
    }
    void DoubleClick(const QPoint& at)
    {
        QTest::mouseDClick(main->windowHandle(), Qt::LeftButton, Qt::NoModifier, InWindow(view->GetWidget(), at));
    }

    // The Draw menu's item of the command, dropped down as a click does.
    QAction* DrawItem(UINT id) const
    {
        for (QAction* top : main->menuBar()->actions()) {
            if (!top->menu() || top->text().remove(QLatin1Char('&')) != QLatin1String("Draw")) continue;
            emit top->menu()->aboutToShow();
            for (QAction* item : top->menu()->actions())
                if (mfcwnd::ActionCommand(item) == id) return item;
        }
        return nullptr;
    }
    ::testing::AssertionResult ChooseDraw(UINT id)
    {
        QAction* item = DrawItem(id);
        if (!item || !item->isEnabled()) return ::testing::AssertionFailure() << "no enabled Draw item " << id;
        item->trigger();
        QCoreApplication::processEvents();
        return ::testing::AssertionSuccess();
    }

    // The toolbar button of the command, as the user sees it.
    QWidget* ToolbarButton(UINT id) const
    {
        for (QToolBar* bar : main->findChildren<QToolBar*>())
            for (QAction* action : bar->actions())
                if (mfcwnd::ActionCommand(action) == id)
                    if (QWidget* button = bar->widgetForAction(action); button && button->isVisible()) return button;
        return nullptr;
    }

    UINT ToolId() const { return doc->GetTool() ? doc->GetTool()->GetToolId() : 0; }

    template <class T>
    std::vector<T*> Objects() const
    {
        std::vector<T*> found;
        doc->m_DispList.ForEach([&](CDrawObject* obj) {
            if (auto* t = dynamic_cast<T*>(obj); t && typeid(*obj) == typeid(T)) found.push_back(t);
        });
        return found;
    }

    // Runs the steps from the event loop, one after another: a step that
    // enters a tool's input loop finds the next one waiting there.
    void Script(std::vector<std::function<void()>> steps)
    {
        auto queue = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
        auto next = std::make_shared<std::function<void()>>();
        // Only the timers hold the steps' runner: it goes with the last one.
        *next = [queue, self = std::weak_ptr<std::function<void()>>(next)] {
            if (queue->empty()) return;
            auto step = std::move(queue->front());
            queue->erase(queue->begin());
            if (!queue->empty())
                if (auto runner = self.lock()) QTimer::singleShot(0, [runner] { (*runner)(); });
            step();
        };
        QTimer::singleShot(0, [next] { (*next)(); });
    }

    std::unique_ptr<program_test::StuckInputWatchdog> watchdog;
    QMainWindow* main = nullptr;
};

constexpr UINT kSplinePolyline = 32784, kSplinePolygon = 32785;

TEST_F(DrawingTools, PolygonChosenAgainKeepsDrawingTheNextPolygon)
{
    ASSERT_TRUE(ChooseDraw(ID_TOOL_POLYGON));
    ASSERT_EQ(ToolId(), ID_TOOL_POLYGON);
    Click(Page(0.1, 0.1));
    Click(Page(0.3, 0.1));
    DoubleClick(Page(0.2, 0.3));
    ASSERT_EQ(Objects<CDrawPolygon>().size(), 1u);

    // the menu item again, then Ctrl+G again in the middle of a polygon:
    // the tool stays and keeps its vertices
    ASSERT_TRUE(ChooseDraw(ID_TOOL_POLYGON));
    EXPECT_EQ(ToolId(), ID_TOOL_POLYGON);
    Click(Page(0.5, 0.1));
    ASSERT_TRUE(PressAccelerator(QKeySequence(QStringLiteral("Ctrl+G"))));
    EXPECT_EQ(ToolId(), ID_TOOL_POLYGON);
    Click(Page(0.7, 0.1));
    DoubleClick(Page(0.6, 0.3));
    const std::vector<CDrawPolygon*> polygons = Objects<CDrawPolygon>();
    ASSERT_EQ(polygons.size(), 2u);
    // three vertices and the closing one
    EXPECT_EQ(polygons[1]->GetPointCount(), 4);
    EXPECT_EQ(ToolId(), ID_TOOL_POLYGON);
    EXPECT_TRUE(presenter.texts.empty());
}

TEST_F(DrawingTools, SelectButtonEndsTheToolThatHoldsTheMouse)
{
    QWidget* select = ToolbarButton(ID_TOOL_SELECT);
    ASSERT_NE(select, nullptr);
    for (UINT tool : {ID_TOOL_POLYGON, ID_TOOL_POLYLINE}) {
        SCOPED_TRACE(tool);
        ASSERT_TRUE(ChooseDraw(tool));
        ASSERT_EQ(ToolId(), tool);
        // two vertices: the tool holds the mouse between them
        Click(Page(0.2, 0.2));
        Click(Page(0.4, 0.2));
        ASSERT_EQ(QWidget::mouseGrabber(), view->GetWidget());
        QTest::mouseClick(main->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          InWindow(select, select->rect().center()));
        QCoreApplication::processEvents();
        EXPECT_EQ(ToolId(), ID_TOOL_SELECT);
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        // the button's click made no vertex and no object
        EXPECT_EQ(doc->m_DispList.GetCount(), 0);
    }
    // a digitizing command's button ends the tool and starts its own
    QWidget* polyline = ToolbarButton(ID_TOOL_POLYLINE);
    ASSERT_NE(polyline, nullptr);
    ASSERT_TRUE(ChooseDraw(ID_TOOL_POLYGON));
    Click(Page(0.2, 0.2));
    QTest::mouseClick(main->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      InWindow(polyline, polyline->rect().center()));
    QCoreApplication::processEvents();
    EXPECT_EQ(ToolId(), ID_TOOL_POLYLINE);
    EXPECT_EQ(doc->m_DispList.GetCount(), 0);
}

TEST_F(DrawingTools, EscAfterAFinishedObjectEndsTheTool)
{
    // the Property Manager's refresh for the new object leaves the keys
    // with the view, so Esc reaches the tool that is still drawing
    main->activateWindow();
    QCoreApplication::processEvents();
    for (UINT tool : {ID_TOOL_POLYLINE, ID_TOOL_POLYGON}) {
        SCOPED_TRACE(tool);
        ASSERT_TRUE(ChooseDraw(tool));
        Click(Page(0.2, 0.2));
        Click(Page(0.4, 0.2));
        DoubleClick(Page(0.3, 0.4));
        ASSERT_EQ(ToolId(), tool);
        EXPECT_EQ(QApplication::focusWidget(), view->GetWidget());
        QTest::keyClick(main->windowHandle(), Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_EQ(ToolId(), ID_TOOL_SELECT);
    }
    EXPECT_EQ(doc->m_DispList.GetCount(), 2);
}

TEST_F(DrawingTools, SplineToolsDrawFromClicksAndADoubleClick)
{
    struct Case {
        UINT command;
        bool closed;
    };
    for (const Case c : {Case{kSplinePolyline, false}, Case{kSplinePolygon, true}}) {
        SCOPED_TRACE(c.command);
        const int before = doc->m_DispList.GetCount();
        ASSERT_TRUE(ChooseDraw(c.command));
        ASSERT_EQ(ToolId(), c.command);
        const double y = c.closed ? 0.6 : 0.2;
        // the first press opens the tool's input loop; the rest reach it there
        Script({[&] { Click(Page(0.2, y)); }, [&] { Click(Page(0.5, y + 0.2)); },
                [&] { DoubleClick(Page(0.8, y)); }});
        QCoreApplication::processEvents();
        QTest::qWait(20);
        ASSERT_EQ(doc->m_DispList.GetCount(), before + 1);
        CDrawObject* made = nullptr;
        doc->m_DispList.ForEach([&](CDrawObject* obj) { made = obj; });
        if (c.closed) {
            auto* polygon = dynamic_cast<CDrawPolygon*>(made);
            ASSERT_NE(polygon, nullptr);
            // three control points and the closing one, ten samples each
            EXPECT_EQ(polygon->GetPointCount(), 40);
        } else {
            auto* line = dynamic_cast<CDrawPolyline*>(made);
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(typeid(*line), typeid(CDrawPolyline));
            EXPECT_EQ(line->GetPointCount(), 30);
            // the curve starts and ends at the first and last click
            CPoint first(Page(0.2, y).x(), Page(0.2, y).y()), last(Page(0.8, y).x(), Page(0.8, y).y());
            view->ClientToLogical(&first, 1);
            view->ClientToLogical(&last, 1);
            EXPECT_NEAR(line->GetLogicalPoints()[0].x, first.x, 1);
            EXPECT_NEAR(line->GetLogicalPoints()[0].y, first.y, 1);
            EXPECT_NEAR(line->GetLogicalPoints()[29].x, last.x, 1);
            EXPECT_NEAR(line->GetLogicalPoints()[29].y, last.y, 1);
        }
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        QTest::keyClick(main->windowHandle(), Qt::Key_Escape);
    }
    EXPECT_TRUE(presenter.texts.empty());
}

// The active drawing tool shows: its Draw menu item and its toolbar button
// are checked while it draws, and the Select button takes the check back.
TEST_F(DrawingTools, TheActiveToolsMenuItemAndButtonAreChecked)
{
    const auto buttonChecked = [&](UINT id) {
        auto* button = qobject_cast<QToolButton*>(ToolbarButton(id));
        return button && button->isChecked();
    };
    // the bars follow the commands' state on the idle pass that the running
    // program's event loop starts once the command's events are handled;
    // the test's waits never block the loop, so the test runs the pass
    const auto settle = [&] {
        QTest::qWait(50);
        app.OnIdle(0);
    };
    QWidget* select = ToolbarButton(ID_TOOL_SELECT);
    ASSERT_NE(select, nullptr);
    const UINT tools[] = {ID_TOOL_POLYLINE, ID_TOOL_POLYGON, ID_TOOL_SYMBOL,  ID_TOOL_RECTANGLE,
                          ID_TOOL_CIRCLE,   kSplinePolyline, kSplinePolygon};
    for (const UINT tool : tools) {
        SCOPED_TRACE(tool);
        ASSERT_TRUE(ChooseDraw(tool));
        ASSERT_EQ(ToolId(), tool);
        settle();
        EXPECT_TRUE(DrawItem(tool)->isChecked());
        if (ToolbarButton(tool)) {
            EXPECT_TRUE(buttonChecked(tool));
        }
        EXPECT_FALSE(buttonChecked(ID_TOOL_SELECT));
        for (const UINT other : tools) {
            if (other != tool) {
                EXPECT_FALSE(DrawItem(other)->isChecked()) << other;
            }
        }

        QTest::mouseClick(main->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          InWindow(select, select->rect().center()));
        QCoreApplication::processEvents();
        ASSERT_EQ(ToolId(), ID_TOOL_SELECT);
        settle();
        EXPECT_FALSE(DrawItem(tool)->isChecked());
        EXPECT_FALSE(buttonChecked(tool));
        EXPECT_TRUE(buttonChecked(ID_TOOL_SELECT));
    }
    EXPECT_TRUE(presenter.texts.empty());
}

TEST_F(DrawingTools, TwoClicksMakeARectangleAsADragDoes)
{
    ASSERT_TRUE(ChooseDraw(ID_TOOL_RECTANGLE));
    ASSERT_EQ(ToolId(), ID_TOOL_RECTANGLE);
    const QPoint a = Page(0.2, 0.2), b = Page(0.5, 0.4);
    Click(a);
    QTest::mouseMove(main->windowHandle(), InWindow(view->GetWidget(), Page(0.4, 0.3)));
    Click(b);
    std::vector<CDrawPolygon*> rectangles = Objects<CDrawPolygon>();
    ASSERT_EQ(rectangles.size(), 1u);
    ASSERT_EQ(rectangles[0]->GetPointCount(), 5);
    CPoint ca(a.x(), a.y()), cb(b.x(), b.y());
    view->ClientToLogical(&ca, 1);
    view->ClientToLogical(&cb, 1);
    const DPoint2* p = rectangles[0]->GetLogicalPoints();
    // (left, bottom), (left, top), (right, top), (right, bottom), (left, bottom)
    const int left = std::min(ca.x, cb.x), right = std::max(ca.x, cb.x);
    const int top = std::min(ca.y, cb.y), bottom = std::max(ca.y, cb.y);
    EXPECT_EQ(p[0], DPoint2(left, bottom));
    EXPECT_EQ(p[1], DPoint2(left, top));
    EXPECT_EQ(p[2], DPoint2(right, top));
    EXPECT_EQ(p[3], DPoint2(right, bottom));
    EXPECT_EQ(p[4], DPoint2(left, bottom));

    // a drag still makes one, and a click outside the page starts none
    const QPoint c = Page(0.6, 0.6), d = Page(0.8, 0.9);
    QTest::mousePress(main->windowHandle(), Qt::LeftButton, Qt::NoModifier, InWindow(view->GetWidget(), c));
    QTest::mouseMove(main->windowHandle(), InWindow(view->GetWidget(), d));
    QTest::mouseRelease(main->windowHandle(), Qt::LeftButton, Qt::NoModifier, InWindow(view->GetWidget(), d));
    EXPECT_EQ(Objects<CDrawPolygon>().size(), 2u);
    Click(Page(-0.1, 0.5));
    Click(Page(0.5, 0.5));
    EXPECT_EQ(Objects<CDrawPolygon>().size(), 2u);
    EXPECT_TRUE(presenter.texts.empty());
}

}  // namespace

namespace {

using plotix_test::WhenPopup;

// Clicks a cell of the colour palette that dropped down, through its
// window; the colour the palette took.
COLORREF ClickPaletteCell(QWidget* panel, int cell)
{
    QWidget* grid = nullptr;
    for (QWidget* w : panel->findChildren<QWidget*>())
        if (w->property("plxCtrlId").toInt() == plvc::CColorDlg::IDC_GRID) grid = w;
    auto* table = grid ? dynamic_cast<plvc::CColorTabCtl*>(CWnd::FromHandlePermanent(mfcwnd::HandleOf(grid))) : nullptr;
    RECT r{};
    if (!table || !table->GetItemRect(cell, r)) {
        ADD_FAILURE() << "no palette cell " << cell;
        return 0;
    }
    QTest::mouseClick(panel->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      grid->mapTo(panel, QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2)));
    return table->GetColor();
}

// The row of the Property Manager under its section, by their labels.
QTreeWidgetItem* PaneRow(QMainWindow* main, const QString& section, const QString& label, QTreeWidget** tree)
{
    for (QTreeWidget* t : main->findChildren<QTreeWidget*>())
        for (int i = 0; i < t->topLevelItemCount(); ++i) {
            QTreeWidgetItem* top = t->topLevelItem(i);
            if (top->text(0) != section || !t->isVisible()) continue;
            for (int j = 0; j < top->childCount(); ++j)
                if (top->child(j)->text(0) == label) {
                    *tree = t;
                    return top->child(j);
                }
        }
    return nullptr;
}

TEST_F(DrawingTools, PropertyManagerColourOpensItsPaletteAndApplies)
{
    program_test::AddCentredSquare(*doc);
    CDrawObject* square = doc->m_DispList.GetFirstObject();
    view->Invalidate(FALSE);
    Click(Page(0.5, 0.5));
    ASSERT_TRUE(square->IsSelected());
    QCoreApplication::processEvents();
    ASSERT_EQ(square->GetLineAttr()->m_color, COLORREF(0));
    const int undoBefore = static_cast<int>(doc->GetUndoList().GetCount());

    // a click on the value of the Color row, through the main window,
    // opens the palette; a click on one of its colours applies it
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        QTreeWidget* tree = nullptr;
        QTreeWidgetItem* color = PaneRow(main, "Line Properties", "Color", &tree);
        ASSERT_NE(color, nullptr);
        tree->scrollToItem(color);
        QCoreApplication::processEvents();
        const QPoint value(tree->columnWidth(0) + 12, tree->visualItemRect(color).center().y());
        bool opened = false;
        COLORREF picked = 0;
        // the palette drops down under the row's value
        const QRect cell = tree->visualItemRect(color);
        const QPoint foot = tree->viewport()->mapToGlobal(QPoint(tree->columnWidth(0), cell.bottom() + 1));
        WhenPopup([&](QWidget* panel) {
            opened = true;
            EXPECT_NEAR(panel->geometry().top(), foot.y(), 2);
            EXPECT_NEAR(panel->geometry().left(), foot.x(), 2);
            picked = ClickPaletteCell(panel, 3 + attempt);
        });
        QTest::mouseClick(main->windowHandle(), Qt::LeftButton, Qt::NoModifier, tree->viewport()->mapTo(main, value));
        QTest::qWait(20);
        ASSERT_TRUE(opened);
        EXPECT_NE(picked, COLORREF(0));
        EXPECT_EQ(square->GetLineAttr()->m_color, picked);
        EXPECT_EQ(static_cast<int>(doc->GetUndoList().GetCount()), undoBefore + attempt + 1);
    }
    EXPECT_TRUE(presenter.texts.empty());
}

TEST_F(DrawingTools, EditTextTakesTheTypingAndDropsItsPaletteUnderColor)
{
    bool seen = false, typedIntoText = false, underButton = false;
    COLORREF picked = 0;
    // the dialog: the keys typed go where the focus is; Color... opens the
    // palette under itself, where a colour is clicked; then OK
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || dialog->windowTitle() != "Edit Text" || !dialog->isVisible() || seen) return;
        seen = true;
        poll.stop();
        // the dialog opens with its text box holding the keyboard
        QWidget* focus = dialog->focusWidget();
        auto* edit = dialog->findChild<QTextEdit*>();
        ASSERT_NE(edit, nullptr);
        typedIntoText = focus && (focus == edit || edit->isAncestorOf(focus));
        QToolButton* color = nullptr;
        for (QToolButton* b : dialog->findChildren<QToolButton*>())
            if (b->text() == "Color...") color = b;
        ASSERT_NE(color, nullptr);
        WhenPopup([&](QWidget* panel) {
            const QPoint below = color->mapToGlobal(QPoint(0, color->height()));
            underButton = std::abs(panel->geometry().left() - below.x()) <= 2 &&
                          std::abs(panel->geometry().top() - below.y()) <= 2;
            if (!underButton)
                ADD_FAILURE() << "palette at " << panel->geometry().left() << "," << panel->geometry().top()
                              << ", button's foot at " << below.x() << "," << below.y();
            picked = ClickPaletteCell(panel, 5);
        });
        // the colour first, then the text typed in it, through the window
        QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          color->mapTo(dialog, color->rect().center()));
        for (const char ch : std::string("Road")) QTest::keyClick(dialog->windowHandle(), ch);
        dialog->accept();
    });
    poll.start(5);
    ASSERT_TRUE(ChooseDraw(ID_TOOL_TEXT));
    Click(Page(0.5, 0.5));
    poll.stop();
    ASSERT_TRUE(seen);
    EXPECT_TRUE(typedIntoText);
    EXPECT_TRUE(underButton);
    ASSERT_EQ(doc->m_DispList.GetCount(), 1);
    auto* text = dynamic_cast<CDrawMText*>(doc->m_DispList.GetFirstObject());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetTextArray().GetText(), u"Road");
    EXPECT_NE(picked, COLORREF(0));
    EXPECT_EQ(text->GetTextColor(), picked);
}

TEST_F(DrawingTools, LinesThinnerThanAPixelShowOnePixelWide)
{
    // squares whose lines are 0 (one pixel), a thousandth of an inch (a
    // small part of a pixel at the page's zoom) and a tenth of an inch wide
    const CRect page = doc->GetPageRect();
    const int cy = page.CenterPoint().y, half = page.Width() / 10;
    const LONG widths[] = {0, 1, 100};
    for (int i = 0; i < 3; ++i) {
        CLineAttr line = doc->GetDefaultLineAttr();
        line.m_width = widths[i];
        const int cx = page.left + page.Width() * (2 * i + 1) / 6;
        DPoint2 ring[5] = {DPoint2(cx - half, cy - half), DPoint2(cx + half, cy - half), DPoint2(cx + half, cy + half),
                           DPoint2(cx - half, cy + half), DPoint2(cx - half, cy - half)};
        DPoint2 real[5];
        std::copy(ring, ring + 5, real);
        doc->LogicalToMap(real, 5);
        doc->m_DispList.AddObjectToLayer(CDrawPolygon::CDrawPolygonFromArrays(
            ring, real, 5, line, doc->GetDefaultFillAttr(), BYTE(doc->GetCurrentLayerId())));
    }
    view->Invalidate(FALSE);
    QCoreApplication::processEvents();
    // the window as the user sees it: the darkest pixel across each
    // square's left side, half-way down
    const QImage shown = view->GetWidget()->grab().toImage();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(widths[i]);
        CPoint side(page.left + page.Width() * (2 * i + 1) / 6 - half, cy);
        view->LogicalToClient(&side, 1);
        int darkest = 255;
        for (int x = side.x - 3; x <= side.x + 3; ++x) darkest = std::min(darkest, qGray(shown.pixel(x, side.y)));
        EXPECT_LT(darkest, 140) << "at " << side.x << "," << side.y;
    }
}

}  // namespace
