/*
 * Collects spline control points in a modal loop and turns them into a polyline or a polygon. A
 * press on either tool calls DigitizeSplinePoints, which returns only when the input is finished
 * or given up; an empty vector means there is nothing to build. The points then go to the tool's
 * MakeObject, which samples the curve, puts the object into the display list and records the undo
 * step, and the press handler follows with object data, labels, repaint and the end of the tool.
 * The state of one input lives in locals of the loop function, apart from the process-wide flag
 * against nesting.
 */
#include "SplineTool.h"

#include "CalcSpline.h"
#include "DigitizeSupport.h"
#include "ModalInput.h"
#include "SplineInput.h"
#include "ToolResources.h"
#include "doc/DigitObjSett.h"
#include "doc/GlobalOptions.h"
#include "doc/PlotixDoc.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"
#include "view/PlotixView.h"
#include "view/ToolOverlay.h"
#include "view/ViewAppHooks.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>
#include <plotix_geom/PolyRoutines.h>
#include <shapemath/PolygonMeasures.h>
#include <winapi/KeyState.h>

#include <QCursor>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <new>
#include <optional>

using namespace digitize;

namespace spline {

// Snaps the direction from last to point to a multiple of 45 degrees by its slope in thousandths;
// 414 and 2414 are the tangents of 22.5 and 67.5 degrees times 1000. From (0, 0), the point (100,
// 30) has slope 300 and becomes (100, 0); (100, 70) has 700 and becomes (70, 70); (100, 250) has
// 2500 and becomes (0, 250).
CPoint SnapDirection(const CPoint& last, const CPoint& point)
{
    // Taken in 64 bits, so that neither the differences nor dy * 1000 can overflow.
    long long dx = static_cast<long long>(point.x) - last.x;
    long long dy = static_cast<long long>(point.y) - last.y;
    // A zero dx cannot be a divisor; the large value used instead falls into the vertical case.
    const long long s = dx == 0 ? 268435455LL : dy * 1000 / dx;
    if (-414 < s && s <= 414) {
        dy = 0;
    } else if (s > 2414 || s <= -2414) {
        dx = 0;
    } else {
        // the 45 degree diagonal at the smaller of the two distances
        const long long m = std::min(std::llabs(dx), std::llabs(dy));
        dx = dx < 0 ? -m : m;
        dy = dy < 0 ? -m : m;
    }
    return CPoint(static_cast<int>(last.x + dx), static_cast<int>(last.y + dy));
}

namespace {
constexpr UINT kCtrlShiftCursor = 135;

// One input runs at a time in the process.
bool g_inputRunning = false;

}  // namespace

std::vector<CPoint> DigitizeSplinePoints(CPlotixView* view, UINT, const CPoint& start, UINT toolId, double tension)
{
    // True when an input is started from within another one, which the assertion reports.
    const bool lpEditPts = g_inputRunning;
    Passert(!lpEditPts);
    if (!view) return {};
    g_inputRunning = true;
    // Clears the flag on every way out from here, exceptions included. Declared before input and
    // loop, it is destroyed after them, so the flag stays up until the feedback is gone.
    struct Running {
        ~Running() { g_inputRunning = false; }
    } running;

    CPlotixDoc& doc = Doc();
    SplineInput input(view, toolId == ID_SPLINE_AREA_TOOL, tension);
    ModalInputLoop loop(view);
    const HCURSOR remembered = doc.m_hCursor;
    bool cursorChanged = false;
    QTimer timer;
    // The digitizing cursor appears only when the button is held for 250 ms; a quick click stops
    // the timer first and leaves the cursor alone.
    timer.setSingleShot(true);
    timer.setInterval(250);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        doc.SetCursor(LoadDigitizeCursor());
        cursorChanged = true;
    });
    timer.start();
    // Does nothing unless the cursor was changed, so it may be called repeatedly.
    const auto restoreCursor = [&] {
        if (cursorChanged) doc.SetCursor(remembered);
        cursorChanged = false;
    };

    // The press that started the input gives the first point, already in logical units, so it
    // bypasses Constrain.
    input.AddPoint(start, true);
    bool kept = false;
    // Finish removes the feedback and drops the points unless they are kept; Quit then lets Run
    // return.
    const auto leave = [&](bool keep, bool byEnter) {
        input.Finish(keep, byEnter);
        kept = keep;
        loop.Quit();
    };
    loop.Run(
        [&](const ModalInputEvent& e) {
            const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0 || (e.flags & MK_SHIFT) != 0;
            switch (e.kind) {
            case ModalInputEvent::LButtonDown:
                timer.start();
                // With Shift held a press sets no point, and a move further down leaves the band
                // alone.
                if (!(e.flags & MK_SHIFT)) input.AddPoint(input.Constrain(e.client), true);
                break;
            case ModalInputEvent::LButtonUp:
                if (!(e.flags & MK_SHIFT)) {
                    timer.stop();
                    restoreCursor();
                }
                break;
            // The point itself came with the first press of the double-click; byEnter is false, so
            // the mouse position is not added.
            case ModalInputEvent::LButtonDblClk: leave(true, false); break;
            case ModalInputEvent::RButtonDown:
                if (input.Points().empty()) break;
                input.RemoveLast();
                // Taking back the only point left gives up the whole input.
                if (input.Points().empty()) leave(false, false);
                break;
            case ModalInputEvent::MouseMove: {
                if (e.flags & MK_SHIFT) break;
                CRect area;
                view->GetClientRect(&area);
                // The outermost pixels count as outside: in an area 800 wide, x from 1 to 798
                // previews and 0 or 799 scrolls. So scrolling works even where the mouse cannot
                // leave the window.
                if (e.client.x > area.left && e.client.x < area.right - 1 && e.client.y > area.top &&
                    e.client.y < area.bottom - 1) {
                    input.MouseMove(e.client);
                } else {
                    POINT at{e.client.x, e.client.y};
                    view->AutoScroll(nullptr, &at, true);
                    // The scrolled view is painted first and the figures are then drawn anew at
                    // their new place. Until the next move the band runs through the control
                    // points alone.
                    view->UpdateWindow();
                    input.Redraw();
                }
                break;
            }
            case ModalInputEvent::KeyDown:
                switch (e.key) {
                case VK_RETURN:
                case VK_ESCAPE:
                    // Enter keeps the points and, if the mouse has moved and there is room, adds
                    // its last position; Esc drops them all.
                    if (input.Points().empty())
                        leave(false, false);
                    else
                        leave(e.key == VK_RETURN, e.key == VK_RETURN);
                    break;
                case VK_UP:
                    // The keys change the tension of the preview in steps of 0.01 up to 1.0;
                    // downwards the steps shrink to 0.001 from 0.01 on and end at 0. Preview shows
                    // the result without waiting for a mouse move.
                    input.RaiseTension();
                    input.Preview();
                    break;
                case VK_DOWN:
                    input.LowerTension();
                    input.Preview();
                    break;
                case VK_NUMPAD2:
                case VK_NUMPAD4:
                case VK_NUMPAD6:
                case VK_NUMPAD8:
                    // the shared navigation scrolls a line and repaints
                    HandleViewNavigationKey(view, e.key);
                    input.Redraw();
                    break;
                case VK_ADD:
                case VK_SUBTRACT: {
                    CRect area;
                    view->GetClientRect(&area);
                    CPoint centre = area.CenterPoint();
                    // Converted before the zoom changes the mapping. The two factors below are not
                    // inverses: zooming in and out again leaves 1.75 * 0.75 = 1.3125 times the
                    // former zoom.
                    view->ClientToLogical(&centre, 1);
                    view->CenterAndZoom(centre, view->GetZoom() * (e.key == VK_ADD ? 1.75 : 0.75));
                    view->UpdateWindow();
                    input.Redraw();
                    break;
                }
                default:
                    // Keys without a use here go to the application's hook, if one is set.
                    if (const ViewAppHooks* hooks = GetViewAppHooks(); hooks && hooks->emulateMouse)
                        hooks->emulateMouse(view->GetSafeHwnd(), WM_KEYDOWN, e.key, 1);
                    break;
                }
                break;
            case ModalInputEvent::KeyUp:
                if (e.key == VK_SHIFT) {
                    restoreCursor();
                    timer.stop();
                } else if (e.key == VK_CONTROL && shift) {
                    doc.SetCursor(LoadToolCursor(kCtrlShiftCursor));
                    // Marked as changed, so that restoreCursor puts the remembered cursor back
                    // later.
                    cursorChanged = true;
                } else if (const ViewAppHooks* hooks = GetViewAppHooks(); hooks && hooks->emulateMouse) {
                    hooks->emulateMouse(view->GetSafeHwnd(), WM_KEYUP, e.key, 1);
                }
                break;
            }
        },
        // another window took the mouse: the points so far are kept
        [&] { leave(true, false); });
    // Stopped before the cursor is restored, so that a pending timeout cannot change it again.
    timer.stop();
    restoreCursor();
    if (!kept) return {};
    // Returned as a copy, since input and its points end with this function.
    return input.Points();
}

// ---- the objects

CDrawObject* MakeSplinePolyline(CPlotixView* view, const std::vector<CPoint>& controls, double tension)
{
    const int n = static_cast<int>(controls.size());
    // Two controls or fewer make no object, and on null the press handler leaves the tool active.
    if (n < 3) return nullptr;
    const int m = kSamplesPerPoint * n;
    std::vector<POINT> in(controls.begin(), controls.end());
    std::vector<DPoint2> samples(static_cast<std::size_t>(m));
    if (!CalcSpline(in.data(), n, false, samples.data(), m, tension)) return nullptr;
    CPlotixDoc& doc = Doc();
    // LogicalToMap converts in place, so it gets a copy; the line is built from both arrays, point
    // for point.
    std::vector<DPoint2> real = samples;
    doc.LogicalToMap(real.data(), m);
    CDrawPolyline* line = CDrawPolyline::CDrawPolylineFromArrays(samples.data(), real.data(), m, doc.GetDefaultLineAttr(),
                                                                 static_cast<BYTE>(doc.GetCurrentLayerId()));
    // the ends through the document matrix only
    line->UpdateRealEndPoints();
    line->RecalcMeasures();
    line->AppendSplinePoints(in.data(), n);
    // The ends are snapped before the line joins the list and before the undo step is recorded.
    if (doc.GetSnapPolylineEnds()) doc.m_DispList.SnapPolylineEnds(line, nullptr);
    doc.m_DispList.AddObjectToLayer(line);
    doc.AddUndo(UNDO_CREATION, &doc.m_DispList, view, line);
    return line;
}

// Takes the controls by value because it closes the ring by repeating the first: A, B, C becomes
// A, B, C, A, so n is 4. A single point is not repeated and fails the count.
CDrawObject* MakeSplinePolygon(CPlotixView* view, std::vector<CPoint> controls, double tension)
{
    if (controls.empty()) return nullptr;
    if (controls.front() != controls.back()) controls.push_back(controls.front());
    const int n = static_cast<int>(controls.size());
    if (n < 3) return nullptr;
    const int m = kSamplesPerPoint * n;
    std::vector<POINT> in(controls.begin(), controls.end());
    std::vector<DPoint2> samples(static_cast<std::size_t>(m));
    if (!CalcSpline(in.data(), n, true, samples.data(), m, tension)) return nullptr;
    // The last sample is set to the first, so the ring closes exactly whatever rounding the
    // calculation left.
    if (samples.back() != samples.front()) samples.back() = samples.front();
    const double area = geom::PolygonArea(plotix_geom::DPoint2ToVec2dConst(samples.data()), m);
    // Without an area the user is told and null returned; nothing has entered the list yet.
    if (area == 0) {
        plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_NO_POLYGON_AREA), nullptr,
                                                        plotix_err::SourceName(__FILE__), __LINE__);
        return nullptr;
    }
    // every spline polygon runs with positive signed area
    if (area < 0) ReversePoly(samples.data(), m);
    CPlotixDoc& doc = Doc();
    std::vector<DPoint2> real = samples;
    doc.LogicalToMap(real.data(), m);
    CDrawPolygon* polygon =
        CDrawPolygon::CDrawPolygonFromArrays(samples.data(), real.data(), m, doc.GetDefaultLineAttr(),
                                             doc.GetDefaultFillAttr(), static_cast<BYTE>(doc.GetCurrentLayerId()));
    polygon->RecalcMeasures();
    polygon->AppendSplinePoints(in.data(), n);
    doc.m_DispList.AddObjectToLayer(polygon);
    doc.AddUndo(UNDO_CREATION, &doc.m_DispList, view, polygon);
    return polygon;
}

}  // namespace spline

// ---- the tools

CSplineToolBase::CSplineToolBase(UINT toolId) : CTool(toolId) { m_hCursor = LoadDigitizeCursor(); }

void CSplineToolBase::OnLButtonDown(CPlotixView* view, UINT flags, const CPoint& point)
{
    if (!view) return;
    // Blocks until the input is over. No controls means it was given up, and the tool stays ready
    // for another press.
    const std::vector<CPoint> controls = spline::DigitizeSplinePoints(view, flags, point, GetToolId(), m_tension);
    if (controls.empty()) return;
    CDrawObject* obj = MakeObject(view, controls);
    if (!obj) return;
    ApplyNewObjectData(view, *obj);
    // Labels are added for areas only, before the repaint.
    if (GetToolId() == ID_SPLINE_AREA_TOOL) Doc().GetDigitObjSett().AddPolygonLabels(*obj);
    RepaintNewObject(view, *obj, 0.1, true);
    ObjectBeep();
    if (!ToolStaysAfterObject(view)) EndTool();  // deletes this tool
}

bool CSplineToolBase::OnCommand(CPlotixView*, UINT id)
{
    // the sticky command passes; "Create Several" decides whether the tool stays
    if (id == ID_TOOL_MAKE_STICKY) return true;
    return DrawingCommandFilter(id, GetToolId());
}

CDrawObject* CSplineCurveTool::MakeObject(CPlotixView* view, const std::vector<CPoint>& controls)
{
    return spline::MakeSplinePolyline(view, controls, m_tension);
}

CDrawObject* CSplineAreaTool::MakeObject(CPlotixView* view, const std::vector<CPoint>& controls)
{
    // The controls come as they were entered; MakeSplinePolygon closes them on its own copy.
    return spline::MakeSplinePolygon(view, controls, m_tension);
}
