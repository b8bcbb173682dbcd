#include "RubberBand.h"

#include "PlotixView.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRubberBand>
#include <QWidget>

bool TrackViewRubberBand(CPlotixView* view, const CPoint& start, CRect& client)
{
    QWidget* w = view ? view->GetWidget() : nullptr;
    if (!w) return false;
    // a rubber band over the view until the left button goes up
    struct Tracker : QObject {
        QRubberBand band{QRubberBand::Rectangle};
        QPoint origin, end;
        QEventLoop loop;
        bool accepted = false;
        bool eventFilter(QObject*, QEvent* e) override
        {
            switch (e->type()) {
            case QEvent::MouseMove:
                end = static_cast<QMouseEvent*>(e)->pos();
                band.setGeometry(QRect(origin, end).normalized());
                return true;
            case QEvent::MouseButtonRelease:
                if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
                    end = static_cast<QMouseEvent*>(e)->pos();
                    accepted = end != origin;
                }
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
    tracker.band.setParent(w);
    tracker.origin = tracker.end = QPoint(start.x, start.y);
    tracker.band.setGeometry(QRect(tracker.origin, QSize()));
    tracker.band.show();
    w->installEventFilter(&tracker);
    w->grabMouse();
    tracker.loop.exec();
    w->releaseMouse();
    w->removeEventFilter(&tracker);
    if (!tracker.accepted) return false;
    const QRect r = QRect(tracker.origin, tracker.end).normalized();
    client = CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
    return true;
}

