/*
 * A digitizing tool's candidate point passes through Constrain, Check and Append in that order,
 * and RemoveLast takes the newest vertex back. The logical and map arrays run in parallel, and
 * Append and RemoveLast keep the count, the length and the last world position in step with them.
 * Drag digitizing needs no timer: Dragging compares the clock with the press time whenever it is
 * asked.
 */
#include "DigitizeInput.h"

#include "DigitizeSupport.h"
#include "doc/GlobalOptions.h"
#include "doc/PlotixDoc.h"
#include "view/PlotixView.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_geom/PolyRoutines.h>

#include <QCursor>
#include <QWidget>

#include <cmath>
#include <new>

namespace digitize {

DPoint2 LogicalToWorld(CPlotixView* view, const CPoint& point)
{
    if (view) return view->LogPointToReal(point, false);
    DPoint2 world(point.x, point.y);
    Doc().LogicalToWorld(&world, 1);
    return world;
}

void PutCursorAt(CPlotixView* view, const CPoint& logical)
{
    if (!view) return;
    CPoint client = logical;
    view->LogicalToClient(&client, 1);
    if (QWidget* w = view->GetWidget(); w && w->isVisible())
        QCursor::setPos(w->mapToGlobal(QPoint(client.x, client.y)));
}

const CPoint& DigitizeInput::Last() const
{
    Passert(m_count > 0 && m_count - 1 < m_logical.GetSize());
    return m_logical[m_count - 1];
}

void DigitizeInput::Constrain(CPoint* point) const
{
    Passert(point != nullptr);
    CPlotixDoc& doc = Doc();
    POINT p{point->x, point->y};
    plotix_geom::ConstrainPointToRect(doc.GetPageRect(), p);
    *point = CPoint(p.x, p.y);
    // Snapping is relative to a previous vertex, so the first one is only clamped to the page.
    if (m_count > 0) doc.m_DispList.ApplyDigitizeSnap(Last(), *point);
}

DigitizeInput::AddResult DigitizeInput::Check(CPlotixView* view, const CPoint& point) const
{
    if (static_cast<DWORD>(m_count) >= GetGlobalOptions().GetMaxDigitizePoints()) return ADD_FULL;
    if (m_count == 0) return ADD_ACCEPTED;
    if (point == Last()) return ADD_PASSED_OVER;
    // Closeness is measured in world units, not logical ones. With a tolerance of 0.5, a point 0.4
    // away is passed over and one exactly 0.5 away is accepted.
    const DPoint2 world = LogicalToWorld(view, point);
    if (std::hypot(world.x - m_lastWorld.x, world.y - m_lastWorld.y) < Doc().GetVertexTolerance())
        return ADD_PASSED_OVER;
    return ADD_ACCEPTED;
}

bool DigitizeInput::Append(CPlotixView* view, const CPoint& point)
{
    try {
        m_logical.Add(point);
        try {
            m_map.Add(LogicalToMap(point));
        } catch (const std::bad_alloc&) {
            // The logical point is withdrawn when its map point cannot be stored, so both arrays
            // keep equal lengths. The outer handler then reports the failure.
            m_logical.RemoveAt(m_logical.GetSize() - 1);
            throw;
        }
    } catch (const std::bad_alloc&) {
        plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_OUT_OF_MEMORY), nullptr,
                                                        plotix_err::SourceName(__FILE__), __LINE__);
        return false;
    }
    m_lastWorld = LogicalToWorld(view, point);
    m_count = static_cast<int>(m_logical.GetSize());
    if (m_count >= 2 && view) m_length += view->SegmentLength(m_logical[m_count - 2], point);
    return true;
}

CPoint DigitizeInput::RemoveLast(CPlotixView* view)
{
    const CPoint removed = Last();
    --m_count;
    m_logical.RemoveAt(m_count);
    m_map.RemoveAt(m_count);
    if (m_count == 0) {
        m_length = 0;
        return removed;
    }
    const CPoint last = Last();
    // A single vertex has no segments, so the length is set to exactly 0 instead of keeping a
    // rounding remainder from the subtraction.
    if (m_count < 2) m_length = 0;
    else if (view) m_length -= view->SegmentLength(last, removed);
    m_lastWorld = LogicalToWorld(view, last);
    return removed;
}

void DigitizeInput::Clear()
{
    m_logical.RemoveAll();
    m_map.RemoveAll();
    m_count = 0;
    m_length = 0;
    m_dragging = false;
}

void DigitizeInput::Press()
{
    m_buttonDown = true;
    m_pressTime = ToolClockMs();
}

void DigitizeInput::Release()
{
    m_buttonDown = false;
    m_dragging = false;
}

bool DigitizeInput::Dragging()
{
    // Once set, the drag state holds until Release or Clear.
    if (m_buttonDown && !m_dragging && ToolClockMs() - m_pressTime > kDragDelayMs) m_dragging = true;
    return m_dragging;
}

}  // namespace digitize
