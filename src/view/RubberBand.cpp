/*
 * Runs a nested event loop that takes over the view widget's mouse and key input until the drag
 * ends. An event filter moves the end point, and Show toggles a dotted outline in the view's
 * overlay. The tracker lives on the stack, so the filter and the mouse grab are undone before the
 * function returns.
 */
#include "RubberBand.h"

#include "PlotixView.h"

#include "ToolOverlay.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <optional>

bool TrackViewRubberBand(CPlotixView* view, const CPoint& start, CRect& client)
{
    QWidget* w = view ? view->GetWidget() : nullptr;
    if (!w) return false;
    // a rubber band in the view's overlay until the left button goes up
    struct Tracker : QObject {
        CPlotixView* view = nullptr;
        QPoint origin, end;
        QEventLoop loop;
        bool accepted = false;
        std::optional<CToolOverlay::Figure> shown;
        void Show()
        {
            // Inverting an equal figure a second time removes it, so the outline is kept in
            // `shown` exactly as it was drawn, in logical coordinates.
            if (shown) view->GetToolOverlay().InvertFigure(*shown);
            shown.reset();
            if (end == origin) return;
            CPoint corners[4] = {CPoint(origin.x(), origin.y()), CPoint(end.x(), origin.y()), CPoint(end.x(), end.y()),
                                 CPoint(origin.x(), end.y())};
            view->ClientToLogical(corners, 4);
            CToolOverlay::Figure band;
            band.style = CToolOverlay::FigureStyle::DottedPolyline;
            band.pts = {corners[0], corners[1], corners[2], corners[3], corners[0]};
            view->GetToolOverlay().InvertFigure(band);
            shown = std::move(band);
        }
        bool eventFilter(QObject*, QEvent* e) override
        {
            switch (e->type()) {
            case QEvent::MouseMove:
                end = static_cast<QMouseEvent*>(e)->pos();
                Show();
                return true;
            case QEvent::MouseButtonRelease:
                if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
                    end = static_cast<QMouseEvent*>(e)->pos();
                    accepted = end != origin;
                }
                // Releasing another button also ends the loop, but leaves `accepted` false.
                loop.quit();
                return true;
            case QEvent::MouseButtonPress:
                if (static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) loop.quit();
                return true;
            case QEvent::KeyPress:
                if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) loop.quit();
                return true;
            default: return false;
            }
        }
    } tracker;
    tracker.view = view;
    tracker.origin = tracker.end = QPoint(start.x, start.y);
    w->installEventFilter(&tracker);
    w->grabMouse();
    tracker.loop.exec();
    w->releaseMouse();
    w->removeEventFilter(&tracker);
    const QPoint end = tracker.end;
    // With the end on the origin, Show erases the old outline and draws no new one; the real end
    // is put back for the result.
    tracker.end = tracker.origin;
    tracker.Show();  // takes the band away
    tracker.end = end;
    if (!tracker.accepted) return false;
    const QRect r = QRect(tracker.origin, tracker.end).normalized();
    // QRect counts both edge pixels: a drag from (10,10) to (30,20) has width 21 and height 11,
    // giving right 31 and bottom 21.
    client = CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
    return true;
}

