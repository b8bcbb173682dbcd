// Selecting and editing in the running program: a click selects a polygon
// and a drag moves it (one "Move" step), Ctrl+R reshapes it in its own input
// loop (one "Reshape" step), Free Rotate turns it (one "Rotate" step), the
// spline polyline tool makes a curve from clicks and Enter, and Undo takes
// each back.
#include "ProgramTestSupport.h"
#include "app/PlotixApp.h"
#include "doc/PlotixDoc.h"
#include "doc/undo/Undo.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"
#include "view/PlotixView.h"

#include <mfcwnd/CWnd.h>
#include <plotix_err/Presenter.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QRegion>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>

namespace {

using plotix_test::RecordingPresenter;
using program_test::PressAccelerator;
using ProgramTestFixture = program_test::ProgramTest;

void Mouse(QWidget* w, QEvent::Type type, const QPoint& at, bool held)
{
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  held ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void Key(QWidget* w, int key)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : w, &down);
}

using StepQueue = std::shared_ptr<std::deque<std::function<void()>>>;

// Runs the first waiting step, after queueing the next one, so that a step
// that enters a nested loop finds its successor there.
void RunNextStep(QWidget* w, const StepQueue& queue)
{
    if (queue->empty()) return;
    auto step = std::move(queue->front());
    queue->pop_front();
    if (!queue->empty()) QTimer::singleShot(0, w, [w, queue] { RunNextStep(w, queue); });
    step();
}

// Steps run from the event loop one after another, into a nested loop.
void Script(QWidget* w, std::deque<std::function<void()>> steps)
{
    auto queue = std::make_shared<std::deque<std::function<void()>>>(std::move(steps));
    QTimer::singleShot(0, w, [w, queue] { RunNextStep(w, queue); });
}

TEST(ProgramSelecting, SelectMoveReshapeRotateAndSplineWithUndo)
{
    RecordingPresenter presenter;
    plotix_err::SetMessagePresenter(&presenter);
    AfxSetCommandLine({u"plotix", u"--quiet"});
    CPlotixApp app;
    ASSERT_TRUE(app.InitInstance());
    // what start-up posted (the view's first zoom) comes first, not while a
    // tool's input loop runs
    QCoreApplication::processEvents();
    CPlotixDoc* doc = app.GetDoc(true);
    CPlotixView* view = app.GetView(true);
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(view, nullptr);
    QWidget* w = view->GetWidget();
    view->ZoomFullExtents();
    ASSERT_EQ(doc->GetTool()->GetToolId(), 9020u);

    // a square in the middle of the page
    CRect page = doc->GetPageRect();
    const int cx = page.CenterPoint().x, cy = page.CenterPoint().y, half = page.Width() / 8;
    const DPoint2 ring[5] = {DPoint2(cx - half, cy - half), DPoint2(cx + half, cy - half), DPoint2(cx + half, cy + half),
                             DPoint2(cx - half, cy + half), DPoint2(cx - half, cy - half)};
    DPoint2 real[5];
    std::copy(ring, ring + 5, real);
    doc->LogicalToMap(real, 5);
    CDrawPolygon* square = CDrawPolygon::CDrawPolygonFromArrays(ring, real, 5, doc->GetDefaultLineAttr(),
                                                                doc->GetDefaultFillAttr(), BYTE(doc->GetCurrentLayerId()));
    doc->m_DispList.AddObjectToLayer(square);
    const auto client = [&](int x, int y) {
        CPoint p(x, y);
        view->LogicalToClient(&p, 1);
        return QPoint(p.x, p.y);
    };

    // a click inside it selects it; a drag moves it
    const QPoint edge = client(cx, cy);
    Mouse(w, QEvent::MouseButtonPress, edge, true);
    Mouse(w, QEvent::MouseButtonRelease, edge, false);
    ASSERT_TRUE(square->IsSelected());
    const CRect before = square->GetBounds();
    Mouse(w, QEvent::MouseButtonPress, edge, true);
    for (int dx : {5, 20, 40}) Mouse(w, QEvent::MouseMove, edge + QPoint(dx, 0), true);
    Mouse(w, QEvent::MouseButtonRelease, edge + QPoint(40, 0), false);
    EXPECT_GT(square->GetBounds().left, before.left);
    ASSERT_EQ(doc->GetUndoList().GetCount(), 1);
    EXPECT_EQ(doc->GetUndoList().GetHead()->GetCode(), 7302);
    ASSERT_TRUE(PressAccelerator(QKeySequence(QStringLiteral("Ctrl+Z"))));
    EXPECT_EQ(square->GetBounds(), before);

    // Ctrl+R: drag the top-right corner out, Enter
    const QPoint corner = client(cx + half, cy - half);
    Script(w, {[&] { Mouse(w, QEvent::MouseButtonPress, corner, true); },
               [&] { Mouse(w, QEvent::MouseMove, corner + QPoint(15, -15), true); },
               [&] { Mouse(w, QEvent::MouseButtonRelease, corner + QPoint(15, -15), false); },
               [&] { Key(w, Qt::Key_Return); }});
    ASSERT_TRUE(PressAccelerator(QKeySequence(QStringLiteral("Ctrl+R"))));
    EXPECT_NE(square->GetLogicalPoints()[1], ring[1]);
    EXPECT_EQ(doc->GetUndoList().GetHead()->GetCode(), 7303);
    EXPECT_EQ(doc->GetTool()->GetToolId(), 9020u);
    ASSERT_TRUE(PressAccelerator(QKeySequence(QStringLiteral("Ctrl+Z"))));
    EXPECT_EQ(square->GetLogicalPoints()[1], ring[1]);

    // Free Rotate: press at the right, release at the bottom
    view->OnCmdMsg(33041, CN_COMMAND, nullptr, nullptr);
    ASSERT_EQ(doc->GetTool()->GetToolId(), 33041u);
    Mouse(w, QEvent::MouseButtonPress, client(cx + half / 2, cy), true);
    Mouse(w, QEvent::MouseMove, client(cx, cy + half / 2), true);
    Mouse(w, QEvent::MouseButtonRelease, client(cx, cy + half / 2), false);
    EXPECT_EQ(doc->GetUndoList().GetHead()->GetCode(), 7301);
    EXPECT_EQ(doc->GetTool()->GetToolId(), 9020u);  // not sticky: gone after one turn

    // Spline Polyline: three clicks and Enter make 40 vertices
    doc->m_DispList.DeselectAll();
    view->OnCmdMsg(32784, CN_COMMAND, nullptr, nullptr);
    ASSERT_EQ(doc->GetTool()->GetToolId(), 32784u);
    const QPoint p0 = client(page.left + page.Width() / 5, page.top + page.Height() / 5);
    const QPoint p1 = p0 + QPoint(40, 10), p2 = p0 + QPoint(80, -10), p3 = p0 + QPoint(120, 20);
    Script(w, {[&] { Mouse(w, QEvent::MouseButtonRelease, p0, false); },
               [&] { Mouse(w, QEvent::MouseMove, p1, false); },
               [&] { Mouse(w, QEvent::MouseButtonPress, p1, true); },
               [&] { Mouse(w, QEvent::MouseButtonRelease, p1, false); },
               [&] { Mouse(w, QEvent::MouseMove, p2, false); },
               [&] { Mouse(w, QEvent::MouseButtonPress, p2, true); },
               [&] { Mouse(w, QEvent::MouseButtonRelease, p2, false); },
               [&] { Mouse(w, QEvent::MouseMove, p3, false); }, [&] { Key(w, Qt::Key_Return); }});
    Mouse(w, QEvent::MouseButtonPress, p0, true);
    ASSERT_EQ(doc->m_DispList.GetCount(), 2);
    auto* curve = dynamic_cast<CDrawPolyline*>(doc->m_DispList.GetLastObject());
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->GetPointCount(), 40);
    EXPECT_EQ(curve->GetSplinePoints().size(), 4u);
    ASSERT_TRUE(PressAccelerator(QKeySequence(QStringLiteral("Ctrl+Z"))));
    EXPECT_EQ(doc->m_DispList.GetCount(), 1);

    EXPECT_TRUE(presenter.texts.empty());
    doc->SetModifiedFlag(FALSE);
    app.ExitInstance();
    plotix_err::SetMessagePresenter(nullptr);
}

// What the view's window paints once `counts` says so, as one region.
struct PaintedRegion : QObject {
    std::function<bool()> counts;
    QRegion region;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && counts()) region += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

// After a drag the view paints anew where the selection and its hatched
// frame were, once the selection has left that place, so that no part of
// the old frame stays on the screen.
TEST_F(ProgramTestFixture, ADragRepaintsWhereTheSelectionsFrameWas)
{
    QWidget* w = view->GetWidget();
    view->ZoomFullExtents();
    program_test::AddCentredSquare(*doc);
    CDrawObject* square = doc->m_DispList.GetFirstObject();
    CRect bounds = view->LogicalRectToClient(square->GetBounds());
    bounds.NormalizeRect();
    // a click inside it selects it, and the frame is drawn
    const QPoint inside(bounds.CenterPoint().x, bounds.CenterPoint().y);
    Mouse(w, QEvent::MouseButtonPress, inside, true);
    Mouse(w, QEvent::MouseButtonRelease, inside, false);
    ASSERT_TRUE(square->IsSelected());
    w->repaint();
    const CRect frame = view->GetTracker().m_rect;
    ASSERT_FALSE(frame.IsRectEmpty());

    const CRect before = square->GetBounds();
    Mouse(w, QEvent::MouseButtonPress, inside, true);
    for (int d : {5, 20, 60}) Mouse(w, QEvent::MouseMove, inside + QPoint(d, d), true);
    QCoreApplication::processEvents();
    PaintedRegion painted;
    painted.counts = [&] { return square->GetBounds() != before; };
    w->installEventFilter(&painted);
    Mouse(w, QEvent::MouseButtonRelease, inside + QPoint(60, 60), false);
    QCoreApplication::processEvents();
    w->removeEventFilter(&painted);
    ASSERT_EQ(doc->GetUndoList().GetHead()->GetCode(), 7302);
    ASSERT_NE(square->GetBounds(), before);
    // the frame's hatched band reaches two pixels past its rectangle
    const QRect band(frame.left - 2, frame.top - 2, frame.Width() + 4, frame.Height() + 4);
    EXPECT_TRUE((QRegion(band) - painted.region).isEmpty())
        << "painted after the move within " << painted.region.boundingRect().x() << ","
        << painted.region.boundingRect().y() << " " << painted.region.boundingRect().width() << "x"
        << painted.region.boundingRect().height() << "; the old frame at " << band.x() << "," << band.y() << " "
        << band.width() << "x" << band.height();
}

}  // namespace
