/*
 * Digitizes a circle, from centre and radius or from three points on it, and stores it as a
 * polygon. Mouse and tablet input meet in OnLButtonDown, which collects and marks the points until
 * the circle is known; FinishCircle then builds the outline, creates the object and either
 * restarts the input or ends the tool. m_InputCount says which point comes next and is 0 between
 * circles. Ending deletes the tool, so nothing may touch a member after FinishCircle returns.
 */
#include "CircleTool.h"

#include "DigitizeSupport.h"
#include "objects/GraphicsPX.h"
#include "doc/PlotixDoc.h"
#include "doc/Tablet.h"
#include "view/PlotixView.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_geom/PolyRoutines.h>
#include <winapi/VirtualKeys.h>

#include <QPainter>

#include <cmath>
#include <numbers>

using namespace digitize;

namespace {

// Half the length given to the bisectors in CircleFromThreePoints, in logical units.
constexpr double kFar = 2147483647.0;
constexpr int kMarkSize = 300;  // logical units

}  // namespace

// Crosses the endless lines through p1, p2 and p3, p4, so the result may lie outside both
// segments. d is the cross product of the directions, 0 for parallel lines, and `out` is then left
// alone. For (0, 0)-(2, 2) and (0, 2)-(2, 0), d is -8 and t is -4 / -8 = 0.5, which gives (1, 1).
bool LineIntersection(const DPoint2& p1, const DPoint2& p2, const DPoint2& p3, const DPoint2& p4, DPoint2& out)
{
    const double d = (p2.x - p1.x) * (p4.y - p3.y) - (p2.y - p1.y) * (p4.x - p3.x);
    if (std::fabs(d) < 2.220446049250313e-16) return false;
    const double t = ((p3.x - p1.x) * (p4.y - p3.y) - (p3.y - p1.y) * (p4.x - p3.x)) / d;
    out = DPoint2(p1.x + t * (p2.x - p1.x), p1.y + t * (p2.y - p1.y));
    return true;
}

// A step of zero would keep the loop in BuildCircle from ever advancing, so zero, NaN and infinity
// become 1 degree. A negative step is kept, as BuildCircle takes its absolute value.
CCircleTool::CCircleTool(int mode, float angleStep)
    : CTool(ID_TOOL_CIRCLE), m_Mode(mode), m_AngleStep(angleStep == 0.0f || !std::isfinite(angleStep) ? 1.0f : angleStep)
{
    m_hCursor = LoadDigitizeCursor();
    CPlotixView* view = HookedView();
    ShowAutoIdStatus(view);
    ShowFirstPrompt(view);
}

CCircleTool::~CCircleTool()
{
    if (m_hCursor) DestroyIcon(m_hCursor);
    CPlotixView* view = HookedView();
    if (view) {
        ClearMarks(view);
        view->ResetStatusBar();
    }
}

void CCircleTool::ShowFirstPrompt(CPlotixView* view)
{
    if (view)
        view->SetToolStatusText(m_Mode == CENTER_RADIUS ? u"Digitize circle center" : u"Digitize first point on circle");
}

void CCircleTool::ClearMarks(CPlotixView* view)
{
    if (m_Marks.IsEmpty()) return;
    m_Marks.RemoveAll();
    if (view) view->Invalidate(FALSE);
}

void CCircleTool::OnKeyDown(CPlotixView* view, UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (HandleViewNavigationKey(view, nChar)) return;
    CTool::OnKeyDown(view, nChar, nRepCnt, nFlags);
}

void CCircleTool::OnLButtonDblClk(CPlotixView* view, UINT, const CPoint&) { OnKeyDown(view, VK_RETURN, 1, 0); }

void CCircleTool::OnRButtonDown(CPlotixView* view, UINT, const CPoint&) { OnKeyDown(view, VK_BACK, 1, 0); }

void CCircleTool::OnLButtonDown(CPlotixView* view, UINT, const CPoint& point)
{
    POINT p{point.x, point.y};
    // A click off the page is moved onto the page rectangle, so the mark and the stored point
    // agree.
    plotix_geom::ConstrainPointToRect(Doc().GetPageRect(), p);
    const CPoint pt(p.x, p.y);
    m_Marks.Add(pt);
    if (view) view->Invalidate(FALSE);

    if (m_Mode == CENTER_RADIUS) {
        if (m_InputCount == 0) {
            m_Center = DPoint2(pt.x, pt.y);
            if (view) view->SetToolStatusText(u"Digitize radius");
        } else {
            m_RadiusPoint = DPoint2(pt.x, pt.y);
            m_Radius = std::hypot(m_RadiusPoint.x - m_Center.x, m_RadiusPoint.y - m_Center.y);
            // Returns at once afterwards: FinishCircle has reset the count, or deleted this tool,
            // and the increment at the end would spoil the one or write into the other.
            FinishCircle(view);
            return;
        }
    } else {
        Passert(m_InputCount < 3);
        m_InputPts[static_cast<std::size_t>(m_InputCount)] = pt;
        if (m_InputCount == 0 && view) view->SetToolStatusText(u"Digitize second point on circle");
        if (m_InputCount == 1 && view) view->SetToolStatusText(u"Digitize third point on circle");
        if (m_InputCount == 2) {
            if (!CircleFromThreePoints()) {
                // points on one line: no circle, the input starts again
                m_InputCount = 0;
                ClearMarks(view);
                if (view) view->SetToolStatusText(u"The three points lie on one line: no circle. Digitize first point on circle");
                return;
            }
            FinishCircle(view);
            return;
        }
    }
    ++m_InputCount;
}

// The centre is where the perpendicular bisectors of p0-p1 and p1-p2 cross. For (0, 0), (2, 0) and
// (2, 2) the midpoints are (1, 0) and (2, 1), the bisectors are x = 1 and y = 1, and the centre is
// (1, 1) with a radius of about 1.41. When no crossing is found, the members keep their values.
bool CCircleTool::CircleFromThreePoints()
{
    const DPoint2 p0(m_InputPts[0].x, m_InputPts[0].y);
    const DPoint2 p1(m_InputPts[1].x, m_InputPts[1].y);
    const DPoint2 p2(m_InputPts[2].x, m_InputPts[2].y);
    const DPoint2 m1 = LineMidPoint(p0, p1);
    const DPoint2 m2 = LineMidPoint(p1, p2);
    const double a1 = CalcLineSlope(p0, p1) - std::numbers::pi / 2;
    const double a2 = CalcLineSlope(p1, p2) - std::numbers::pi / 2;
    const DPoint2 d1(std::cos(a1) * kFar, std::sin(a1) * kFar);
    const DPoint2 d2(std::cos(a2) * kFar, std::sin(a2) * kFar);
    DPoint2 center;
    if (!LineIntersection(DPoint2(m1.x + d1.x, m1.y + d1.y), DPoint2(m1.x - d1.x, m1.y - d1.y),
                          DPoint2(m2.x + d2.x, m2.y + d2.y), DPoint2(m2.x - d2.x, m2.y - d2.y), center))
        return false;
    m_Center = center;
    m_RadiusPoint = p0;
    m_Radius = std::hypot(p0.x - center.x, p0.y - center.y);
    return true;
}

void CCircleTool::BuildCircle()
{
    Passert(m_Radius > 0.0);
    m_pts.RemoveAll();
    m_MapPts.RemoveAll();
    const double step = std::fabs(static_cast<double>(m_AngleStep)) * std::numbers::pi / 180.0;
    bool first = true;
    CPoint last;
    for (double angle = 0; angle <= 2 * std::numbers::pi; angle += step) {
        // The casts cut off the fraction, so 11.5 becomes 11.
        const CPoint v(static_cast<int>(m_Center.x + std::cos(angle) * m_Radius),
                       static_cast<int>(m_Center.y + std::sin(angle) * m_Radius));
        // On small circles neighbouring angles fall on the same integer point, and only the first
        // is kept. With radius 10 around (0, 0), 1 and 2 degrees both give (9, 0).
        if (!first && v == last) continue;
        first = false;
        last = v;
        m_pts.Add(v);
        // Added in step with m_pts, so that an index means the same corner in both arrays.
        m_MapPts.Add(LogicalToMap(v));
    }
}

void CCircleTool::FinishCircle(CPlotixView* view)
{
    BuildCircle();
    Passert(m_pts.GetSize() >= 3);
    CreateDigitizedPolygon(view, m_pts, m_MapPts);
    // Count and marks are reset before the tool's fate is decided, so a tool that stays is ready
    // for the next circle.
    m_InputCount = 0;
    ClearMarks(view);
    const bool stays = ToolStaysAfterObject(view);
    if (!stays) {
        EndTool();  // deletes this tool
        return;
    }
    if (!Doc().GetDigitObjSett().m_bAutoIncrement) ShowFirstPrompt(view);
}

bool CCircleTool::OnCommand(CPlotixView*, UINT id) { return DrawingCommandFilter(id, ID_TOOL_CIRCLE, ID_ACTIVATE_TABLET); }

// Sends each tablet function through the matching mouse or key handler, so both kinds of input
// follow the same rules. The functions that start another kind of object act like Escape here, and
// unknown ones are ignored.
void CCircleTool::OnTabletPoint(CPlotixView* view, const DPoint2& tabletPoint, int function)
{
    const CPoint point = TabletPointToLogical(tabletPoint);
    switch (function) {
    case TB_NOTHING: OnMouseMove(view, 0, point); break;
    case TB_DIGITIZE: OnLButtonDown(view, MK_LBUTTON, point); break;
    case TB_FINISH: OnKeyDown(view, VK_RETURN, 1, 0); break;
    case TB_UNDO: OnKeyDown(view, VK_BACK, 1, 0); break;
    case TB_CANCEL:
    case TB_NEW_POINT:
    case TB_NEW_POLYLINE:
    case TB_NEW_POLYGON: OnKeyDown(view, VK_ESCAPE, 1, 0); break;
    default: break;
    }
}

void CCircleTool::DrawOverlay(GraphicsPX& g)
{
    CPlotixView* view = HookedView();
    QPainter* p = g.GetPainter();
    if (!p || !view || m_Marks.IsEmpty()) return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing, true);
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(255, 0, 0));
    for (int i = 0; i < m_Marks.GetSize(); ++i) {
        // Marks are kept in logical units and converted at each drawing, so they follow zoom and
        // scrolling; each reaches 150 units to either side of its point.
        CPoint corners[2] = {CPoint(m_Marks[i].x - kMarkSize / 2, m_Marks[i].y - kMarkSize / 2),
                             CPoint(m_Marks[i].x + kMarkSize / 2, m_Marks[i].y + kMarkSize / 2)};
        view->LogicalToClient(corners, 2);
        // The conversion may swap the corners, for instance when the y axes run in opposite
        // directions, and normalized puts them back in order.
        const QRect r = QRect(QPoint(corners[0].x, corners[0].y), QPoint(corners[1].x, corners[1].y)).normalized();
        p->drawEllipse(r.adjusted(0, 0, 1, 1));
    }
    p->restore();
}
