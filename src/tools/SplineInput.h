// The state of one input of spline control points: the points, the rubber
// band of the curve through them (and through the cursor while previewing)
// and the start marker, all in the view's overlay.
#pragma once

#include "CalcSpline.h"
#include "DigitizeSupport.h"
#include "SplineTool.h"
#include "doc/GlobalOptions.h"
#include "doc/PlotixDoc.h"
#include "view/PlotixView.h"
#include "view/ToolOverlay.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>
#include <winapi/KeyState.h>

#include <QCursor>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <vector>

namespace spline {

namespace input {
constexpr int kCapacityStep = 500;
constexpr int kBandStep = 1000;
constexpr int kFinishGrow = 3000;
constexpr int kStartMarkerArm = 10000;
}  // namespace input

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
            m_points.reserve(std::min(m_max, m_points.size() + input::kCapacityStep));
        }
        m_points.push_back(p);
        const bool wasFirst = m_points.size() == 1 && adding;
        ShowBand(std::nullopt);
        try {
            ShowBand(BandOf(m_previewTension));
        } catch (const std::bad_alloc&) {
            plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_OUT_OF_MEMORY), nullptr,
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
        const CRect page = digitize::Doc().GetPageRect();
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
        bounds.InflateRect(input::kFinishGrow, input::kFinishGrow);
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
    // A mouse move inside the window: the constrained point becomes the
    // last mouse position and the curve runs through it.
    void MouseMove(const CPoint& client)
    {
        SetLast(Constrain(client));
        Preview();
    }
    void SetLast(const CPoint& p)
    {
        m_last = p;
        m_moved = true;
    }
    // The marker and the band again after a scroll or a zoom.
    void Redraw()
    {
        m_view->GetToolOverlay().ClearFigures();
        m_shownBand = nullptr;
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
            // the samples go straight into the band, in whole steps of 1000 points
            std::vector<CPoint> band;
            band.reserve((count + input::kBandStep - 1) / input::kBandStep * input::kBandStep);
            band.resize(count);
            static_assert(sizeof(CPoint) == sizeof(POINT), "a CPoint is a POINT");
            if (!CalcSpline(static_cast<const POINT*>(m_points.data()), n, m_closed, static_cast<POINT*>(band.data()),
                            static_cast<int>(count), tension))
                return {};
            return band;
        }
        return {m_points.front(), m_points.back()};
    }

    // Replaces the band shown (none: only takes it away).
    void ShowBand(std::optional<std::vector<CPoint>> band)
    {
        CToolOverlay& overlay = m_view->GetToolOverlay();
        overlay.RemoveFigure(m_shownBand);
        m_shownBand = nullptr;
        if (!band || band->empty()) return;
        CToolOverlay::Figure f;
        f.pts = std::move(*band);
        m_shownBand = overlay.InvertFigure(std::move(f));
    }

    // The plus sign on the first point, its arms 10000 logical units long
    // in pixels (and one more).
    void ShowStartMarker(bool show)
    {
        CToolOverlay& overlay = m_view->GetToolOverlay();
        for (CToolOverlay::Figure& f : m_shownMarker) overlay.InvertFigure(std::move(f));
        m_shownMarker.clear();
        if (!show || m_points.empty()) return;
        DPoint2 size(input::kStartMarkerArm, input::kStartMarkerArm);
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
    // the band as the overlay holds it
    const CToolOverlay::Figure* m_shownBand = nullptr;
    std::vector<CToolOverlay::Figure> m_shownMarker;
    CPoint m_last;
    bool m_moved = false;
};

}  // namespace spline
