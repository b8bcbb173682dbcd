#include "SplineTool.h"

#include "CalcSpline.h"
#include "DigitizeSupport.h"
#include "ModalInput.h"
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

CPoint SnapDirection(const CPoint& last, const CPoint& point)
{
    long long dx = static_cast<long long>(point.x) - last.x;
    long long dy = static_cast<long long>(point.y) - last.y;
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

constexpr UINT kKeyShift = 0x10;
constexpr UINT kKeyControl = 0x11;
constexpr UINT kKeyUp = 0x26;
constexpr UINT kKeyDown = 0x28;
constexpr UINT kCtrlShiftCursor = 135;
constexpr int kCapacityStep = 500;
constexpr int kBandStep = 1000;
constexpr int kFinishGrow = 3000;
constexpr int kStartMarkerArm = 10000;

// One input runs at a time in the process.
bool g_inputRunning = false;

// The state of one input of control points.
class SplineInput {
public:
    SplineInput(CPlotixView* view, bool closed, double tension)
        : m_view(view), m_closed(closed), m_previewTension(tension)
    {
        m_max = static_cast<std::size_t>(GetGlobalOptions().GetMaxDigitizePoints());
    }
    ~SplineInput() { RemoveFeedback(); }

    // Adds (or only previews) a control point and draws the curve.
    void AddPoint(const CPoint& p, bool adding)
    {
        if (m_points.size() >= m_max) return;
        if (!m_points.empty() && m_points.back() == p) return;
        if (m_points.size() + 1 >= m_points.capacity()) {
            if (m_points.capacity() >= m_max) return;
            m_points.reserve(std::min(m_max, m_points.size() + kCapacityStep));
        }
        m_points.push_back(p);
        const bool wasFirst = m_points.size() == 1 && adding;
        ShowBand(std::nullopt);
        try {
            ShowBand(BandOf(m_previewTension));
        } catch (const std::bad_alloc&) {
            plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(5001), nullptr,
                                                            plotix_err::SourceName(__FILE__), __LINE__);
        }
        if (wasFirst) ShowStartMarker(true);
        if (!adding) m_points.pop_back();
    }

    // The client point in logical units, clamped into the page, with the
    // Alt rule from the last control point.
    CPoint Constrain(const CPoint& client) const
    {
        CPoint p = client;
        m_view->ClientToLogical(&p, 1);
        const CRect page = Doc().GetPageRect();
        p.x = std::clamp(p.x, std::min(page.left, page.right), std::max(page.left, page.right));
        p.y = std::clamp(p.y, std::min(page.top, page.bottom), std::max(page.top, page.bottom));
        if ((GetKeyState(VK_MENU) & 0x8000) && !m_points.empty()) p = SnapDirection(m_points.back(), p);
        return p;
    }

    // Takes the feedback away and repaints the control points' area; the
    // points are dropped unless kept.
    void Finish(bool keep, bool byEnter)
    {
        if (m_points.empty()) return;
        if (byEnter && m_moved && m_points.size() < m_max) AddPoint(m_last, true);
        RemoveFeedback();
        CRect bounds = Bounds();
        bounds.InflateRect(kFinishGrow, kFinishGrow);
        m_view->InvalidateLogicalRect(bounds, FALSE, bounds.Width() / 10);
        if (!keep) m_points.clear();
    }

    void RemoveLast()
    {
        if (m_points.empty()) return;
        m_points.pop_back();
        if (m_points.empty()) {
            ShowStartMarker(false);
            return;
        }
        // the cursor on the new last point
        CPoint c = m_points.back();
        m_view->LogicalToClient(&c, 1);
        if (QWidget* w = m_view->GetWidget()) QCursor::setPos(w->mapToGlobal(QPoint(c.x, c.y)));
        CRect bounds = Bounds();
        m_view->InvalidateLogicalRect(bounds, FALSE, bounds.Width() / 10);
    }

    void Preview() { AddPoint(m_last, false); }
    void SetLast(const CPoint& p)
    {
        m_last = p;
        m_moved = true;
    }
    // The marker and the band again after a scroll or a zoom.
    void Redraw()
    {
        m_view->GetToolOverlay().ClearFigures();
        m_shownBand.reset();
        m_shownMarker.clear();
        if (!m_points.empty()) ShowStartMarker(true);
        if (m_points.size() >= 2) ShowBand(BandOf(m_previewTension));
    }

    void RaiseTension() { m_previewTension = std::min(1.0, m_previewTension + 0.01); }
    void LowerTension()
    {
        m_previewTension -= m_previewTension > 0.01 ? 0.01 : 0.001;
        if (m_previewTension < 0) m_previewTension = 0;
    }
    double PreviewTension() const { return m_previewTension; }
    std::vector<CPoint>& Points() { return m_points; }

private:
    // The bounds of the control points (there is one at least).
    CRect Bounds() const
    {
        CRect bounds(m_points.front(), m_points.front());
        for (const CPoint& p : m_points) {
            bounds.left = std::min(bounds.left, p.x);
            bounds.right = std::max(bounds.right, p.x);
            bounds.top = std::min(bounds.top, p.y);
            bounds.bottom = std::max(bounds.bottom, p.y);
        }
        return bounds;
    }

    // 10 samples per control point from three points on, else the straight
    // segment of the points with the last repeated.
    std::vector<CPoint> BandOf(double tension) const
    {
        const int n = static_cast<int>(m_points.size());
        if (n >= 3) {
            const std::size_t count = static_cast<std::size_t>(kSamplesPerPoint) * m_points.size();
            if (m_band.size() < count)
                m_band.resize((count + kBandStep - 1) / kBandStep * kBandStep);
            std::vector<POINT> controls(m_points.begin(), m_points.end());
            if (!CalcSpline(controls.data(), n, m_closed, m_band.data(), static_cast<int>(count), tension)) return {};
            std::vector<CPoint> band;
            band.reserve(count);
            for (std::size_t i = 0; i < count; ++i) band.emplace_back(m_band[i].x, m_band[i].y);
            return band;
        }
        return {m_points.front(), m_points.back()};
    }

    // Replaces the band shown (none: only takes it away).
    void ShowBand(std::optional<std::vector<CPoint>> band)
    {
        CToolOverlay& overlay = m_view->GetToolOverlay();
        if (m_shownBand) {
            overlay.InvertFigure(std::move(*m_shownBand));
            m_shownBand.reset();
        }
        if (!band || band->empty()) return;
        CToolOverlay::Figure f;
        f.pts = std::move(*band);
        m_shownBand = f;
        overlay.InvertFigure(std::move(f));
    }

    // The plus sign on the first point, its arms 10000 logical units long
    // in pixels (and one more).
    void ShowStartMarker(bool show)
    {
        CToolOverlay& overlay = m_view->GetToolOverlay();
        for (CToolOverlay::Figure& f : m_shownMarker) overlay.InvertFigure(std::move(f));
        m_shownMarker.clear();
        if (!show || m_points.empty()) return;
        DPoint2 size(kStartMarkerArm, kStartMarkerArm);
        m_view->LogicalSizeToClient(&size, 1);
        const int arm = static_cast<int>(std::ceil(std::fabs(size.x))) + 1;
        CPoint c = m_points.front();
        m_view->LogicalToClient(&c, 1);
        CPoint ends[4] = {CPoint(c.x - arm, c.y), CPoint(c.x + arm, c.y), CPoint(c.x, c.y - arm), CPoint(c.x, c.y + arm)};
        m_view->ClientToLogical(ends, 4);
        for (int i = 0; i < 2; ++i) {
            CToolOverlay::Figure f;
            f.color = RGB(0, 255, 255);
            f.pts = {ends[2 * i], ends[2 * i + 1]};
            m_shownMarker.push_back(f);
            overlay.InvertFigure(std::move(f));
        }
    }

    void RemoveFeedback()
    {
        ShowBand(std::nullopt);
        ShowStartMarker(false);
    }

    CPlotixView* m_view;
    bool m_closed;
    double m_previewTension;
    std::size_t m_max = 0;
    std::vector<CPoint> m_points;
    mutable std::vector<POINT> m_band;
    std::optional<CToolOverlay::Figure> m_shownBand;
    std::vector<CToolOverlay::Figure> m_shownMarker;
    CPoint m_last;
    bool m_moved = false;
};

}  // namespace

std::vector<CPoint> DigitizeSplinePoints(CPlotixView* view, UINT, const CPoint& start, UINT toolId, double tension)
{
    const bool lpEditPts = g_inputRunning;
    Passert(!lpEditPts);
    if (!view) return {};
    g_inputRunning = true;
    struct Running {
        ~Running() { g_inputRunning = false; }
    } running;

    CPlotixDoc& doc = Doc();
    SplineInput input(view, toolId == ID_SPLINE_AREA_TOOL, tension);
    ModalInputLoop loop(view);
    const HCURSOR remembered = doc.m_hCursor;
    bool cursorChanged = false;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setInterval(250);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        doc.SetCursor(LoadDigitizeCursor());
        cursorChanged = true;
    });
    timer.start();
    const auto restoreCursor = [&] {
        if (cursorChanged) doc.SetCursor(remembered);
        cursorChanged = false;
    };

    input.AddPoint(start, true);
    bool kept = false;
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
                if (!(e.flags & MK_SHIFT)) input.AddPoint(input.Constrain(e.client), true);
                break;
            case ModalInputEvent::LButtonUp:
                if (!(e.flags & MK_SHIFT)) {
                    timer.stop();
                    restoreCursor();
                }
                break;
            case ModalInputEvent::LButtonDblClk: leave(true, false); break;
            case ModalInputEvent::RButtonDown:
                if (input.Points().empty()) break;
                input.RemoveLast();
                if (input.Points().empty()) leave(false, false);
                break;
            case ModalInputEvent::MouseMove: {
                if (e.flags & MK_SHIFT) break;
                CRect area;
                view->GetClientRect(&area);
                if (e.client.x > area.left && e.client.x < area.right - 1 && e.client.y > area.top &&
                    e.client.y < area.bottom - 1) {
                    input.SetLast(input.Constrain(e.client));
                    input.Preview();
                } else {
                    POINT at{e.client.x, e.client.y};
                    view->AutoScroll(nullptr, &at, true);
                    view->UpdateWindow();
                    input.Redraw();
                }
                break;
            }
            case ModalInputEvent::KeyDown:
                switch (e.key) {
                case kKeyEnter:
                case kKeyEscape:
                    if (input.Points().empty())
                        leave(false, false);
                    else
                        leave(e.key == kKeyEnter, e.key == kKeyEnter);
                    break;
                case kKeyUp:
                    input.RaiseTension();
                    input.Preview();
                    break;
                case kKeyDown:
                    input.LowerTension();
                    input.Preview();
                    break;
                case kKeypad2:
                case kKeypad4:
                case kKeypad6:
                case kKeypad8:
                    // the shared navigation scrolls a line and repaints
                    HandleViewNavigationKey(view, e.key);
                    input.Redraw();
                    break;
                case kKeypadPlus:
                case kKeypadMinus: {
                    CRect area;
                    view->GetClientRect(&area);
                    CPoint centre = area.CenterPoint();
                    view->ClientToLogical(&centre, 1);
                    view->CenterAndZoom(centre, view->GetZoom() * (e.key == kKeypadPlus ? 1.75 : 0.75));
                    view->UpdateWindow();
                    input.Redraw();
                    break;
                }
                default:
                    if (const ViewAppHooks* hooks = GetViewAppHooks(); hooks && hooks->emulateMouse)
                        hooks->emulateMouse(view->GetSafeHwnd(), WM_KEYDOWN, e.key, 1);
                    break;
                }
                break;
            case ModalInputEvent::KeyUp:
                if (e.key == kKeyShift) {
                    restoreCursor();
                    timer.stop();
                } else if (e.key == kKeyControl && shift) {
                    doc.SetCursor(LoadToolCursor(kCtrlShiftCursor));
                    cursorChanged = true;
                } else if (const ViewAppHooks* hooks = GetViewAppHooks(); hooks && hooks->emulateMouse) {
                    hooks->emulateMouse(view->GetSafeHwnd(), WM_KEYUP, e.key, 1);
                }
                break;
            }
        },
        // another window took the mouse: the points so far are kept
        [&] { leave(true, false); });
    timer.stop();
    restoreCursor();
    if (!kept) return {};
    return input.Points();
}

// ---- the objects

CDrawObject* MakeSplinePolyline(CPlotixView* view, const std::vector<CPoint>& controls, double tension)
{
    const int n = static_cast<int>(controls.size());
    if (n < 3) return nullptr;
    const int m = kSamplesPerPoint * n;
    std::vector<POINT> in(controls.begin(), controls.end());
    std::vector<DPoint2> samples(static_cast<std::size_t>(m));
    if (!CalcSpline(in.data(), n, false, samples.data(), m, tension)) return nullptr;
    CPlotixDoc& doc = Doc();
    std::vector<DPoint2> real = samples;
    doc.LogicalToMap(real.data(), m);
    CDrawPolyline* line = CDrawPolyline::CDrawPolylineFromArrays(samples.data(), real.data(), m, doc.GetDefaultLineAttr(),
                                                                 static_cast<BYTE>(doc.GetCurrentLayerId()));
    // the ends through the document matrix only
    line->UpdateRealEndPoints();
    line->RecalcMeasures();
    line->AppendSplinePoints(in.data(), n);
    if (doc.GetSnapPolylineEnds()) doc.m_DispList.SnapPolylineEnds(line, nullptr);
    doc.m_DispList.AddObjectToLayer(line);
    doc.AddUndo(kUndoCreation, &doc.m_DispList, view, line);
    return line;
}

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
    if (samples.back() != samples.front()) samples.back() = samples.front();
    const double area = geom::PolygonArea(plotix_geom::DPoint2ToVec2dConst(samples.data()), m);
    if (area == 0) {
        plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(5329), nullptr,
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
    doc.AddUndo(kUndoCreation, &doc.m_DispList, view, polygon);
    return polygon;
}

}  // namespace spline

// ---- the tools

CSplineToolBase::CSplineToolBase(UINT toolId) : CTool(toolId) { m_hCursor = LoadDigitizeCursor(); }

void CSplineToolBase::OnLButtonDown(CPlotixView* view, UINT flags, const CPoint& point)
{
    if (!view) return;
    const std::vector<CPoint> controls = spline::DigitizeSplinePoints(view, flags, point, GetToolId(), m_tension);
    if (controls.empty()) return;
    CDrawObject* obj = MakeObject(view, controls);
    if (!obj) return;
    ApplyNewObjectData(view, *obj);
    if (GetToolId() == ID_SPLINE_AREA_TOOL) Doc().GetDigitObjSett().AddPolygonLabels(*obj);
    RepaintNewObject(view, *obj, 0.1, true);
    ObjectBeep();
    if (!ToolStaysAfterObject(view)) EndTool();  // deletes this tool
}

bool CSplineToolBase::OnCommand(CPlotixView*, UINT id)
{
    // the sticky command passes; "Create Several" decides whether the tool stays
    if (id == ID_TOOL_MAKE_STICKY) return true;
    const bool own = id == GetToolId();
    EndTool();  // deletes this tool
    return !own;
}

CDrawObject* CSplineCurveTool::MakeObject(CPlotixView* view, const std::vector<CPoint>& controls)
{
    return spline::MakeSplinePolyline(view, controls, m_tension);
}

CDrawObject* CSplineAreaTool::MakeObject(CPlotixView* view, const std::vector<CPoint>& controls)
{
    return spline::MakeSplinePolygon(view, controls, m_tension);
}
