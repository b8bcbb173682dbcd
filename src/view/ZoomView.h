// The base of the drawing view: a square logical page [0, L] x [0, L]
// shown at a per-axis pixel scale times a zoom factor, with the client
// position of the logical origin (the scroll origin). It keeps the page
// covering the window (the fit rule), caps the zoom so that a logical unit
// never becomes larger than a pixel, drives the scroll bars, converts
// between client pixels and logical units, and zooms with the mouse wheel
// and pans with the middle button. It draws nothing itself.
#pragma once

#include <mfcwnd/Frame.h>
#include <mfcwnd/View.h>

#include <commonlib/Vec2d.h>
#include <plotix_geom/DPoint2.h>


namespace shr {
class Mat3d;
}
class GraphicsPX;

namespace zoomview {
// The zoom that WM_SIZE passes to refit a fitted view: small enough that the
// fit rule always refits and centres the page.
constexpr double kRefitZoom = 4.3308904473624e-07;
}  // namespace zoomview

class CZoomView : public CView {
    DECLARE_DYNCREATE(CZoomView)
public:
    CZoomView();
    ~CZoomView() override;

    // --- zoom and origin
    void SetZoom(int originX, int originY, double zoom);
    void CenterAndZoom(CPoint logical, double zoom);
    void ZoomAt(DPoint2 logical, double zoom);
    void ZoomAboutCenter(double zoom);
    void ZoomBy(double factor);
    void ZoomByAt(DPoint2 logical, double factor);
    void ZoomToRect(CRect* logical, bool margin);
    // Fits the current document's page rectangle, with margin.
    void ZoomFullExtents();
    void ScrollToPoint(CPoint logical);
    void GetZoomState(int* originX, int* originY, double* zoom) const;
    void SetLogicalExtent(int width);
    int GetLogicalExtent() const { return m_LogicalExtent; }

    double GetZoom() const { return m_Zoom; }
    CPoint GetOrigin() const { return CPoint(m_OriginX, m_OriginY); }
    double GetPixelScaleX() const { return m_ScaleX * m_Zoom; }
    double GetPixelScaleY() const { return m_ScaleY * m_Zoom; }
    double GetScaleX() const { return m_ScaleX; }
    double GetScaleY() const { return m_ScaleY; }
    void SetScales(double x, double y)
    {
        m_ScaleX = x;
        m_ScaleY = y;
    }
    bool IsFitted() const { return m_bFitted; }
    CSize GetTotalScrollSize() const { return m_TotalSize; }
    CSize GetPageScrollSize() const { return m_PageSize; }
    CSize GetLineScrollSize() const { return m_LineSize; }

    // --- mapping
    // The device context draws logical units: window extent L x L, viewport
    // at the scroll origin with extent R(L * pixel scale) per axis.
    void ApplyMapping(CDC* dc);
    void ApplyMappingHdc(HDC dc);
    // A context of the window with this view's mapping; the caller releases it.
    CDC* GetMappedDC(CWnd* wnd);
    HDC GetMappedHdc(HWND wnd);
    // Scale (pixel scales) and offset (scroll origin) of the context, and the
    // drawing scale of the attribute library.
    void SetupGraphics(GraphicsPX& graphics);
    shr::Mat3d GetLogicalToClientMatrix() const;

    // --- conversions (pixel scales and origin of the moment)
    int LogicalToClient(CPoint* points, int n) const;
    void ClientToLogical(CPoint* points, int n) const;
    void LogicalToClientD(DPoint2* points, int n) const;
    CRect LogicalRectToClient(CRect logical) const;
    CRect ClientRectToLogical(CRect client) const;
    void ClientToLogicalCopy(const CPoint* in, DPoint2* out, int n) const;
    void ClientToLogicalDCopy(const DPoint2* in, DPoint2* out, int n) const;
    void LogicalToClientDCopy(const DPoint2* in, DPoint2* out, int n) const;
    void ClientRectToLogicalBox(CRect client, DPoint2 box[2]) const;
    unsigned ClientSizeToLogical(CSize* sizes, unsigned n) const;
    void ClientSizeToLogicalD(DPoint2* sizes, unsigned n) const;
    unsigned LogicalSizeToClientPt(CSize* sizes, unsigned n) const;
    unsigned LogicalSizeToClient(DPoint2* sizes, unsigned n) const;

    // --- scrolling and repaint
    // Repaints the whole client area.
    void Redraw();
    void SetScrollSizes(CSize total, CSize page, CSize line);
    void UpdateScrollBars();
    BOOL OnScroll(UINT scrollCode, UINT pos, BOOL doScroll = TRUE) override;
    BOOL OnScrollBy(CSize sizeScroll, BOOL doScroll = TRUE) override;
    // Scrolls one line when the point touches an edge of the client area
    // and keeps the point on the same logical place.
    BOOL AutoScroll(HDC dc, POINT* point, bool moveCursor);

    // Called before (false) and after (true) every zoom change.
    virtual void OnZoomChanged(bool after, int reserved);

    void OnInitialUpdate() override;
    void OnDraw(CDC* dc) override;

    // Message handlers (public so that tests reach them as the messages do).
    void OnSize(UINT type, int cx, int cy) override;
    void OnHScroll(UINT code, UINT pos) override;
    void OnVScroll(UINT code, UINT pos) override;
    BOOL OnEraseBkgnd(CDC* dc) override;
    void OnMButtonDown(UINT flags, CPoint point) override;
    void OnMButtonUp(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    BOOL OnMouseWheel(UINT flags, short delta, CPoint point) override;
    BOOL OnMouseHWheel(UINT flags, short delta, CPoint point) override;

    bool IsPanning() const { return m_bPanning; }

protected:
    // The client rectangle (0, 0, W, H).
    CRect GetClientArea() const;
    double LargerScale() const { return m_ScaleX > m_ScaleY ? m_ScaleX : m_ScaleY; }

    CSize m_TotalSize{0, 0};
    CSize m_PageSize{0, 0};
    CSize m_LineSize{0, 0};
    int m_LogicalExtent = 1000;
    double m_Zoom = 1.0;
    int m_OriginX = 1;
    int m_OriginY = 1;
    double m_ScaleX = 1.0;
    double m_ScaleY = 1.0;
    bool m_bFitted = true;
    bool m_bPanning = false;
    CPoint m_PanPress{0, 0};
    CPoint m_PanStartOrigin{0, 0};
    bool m_bCursorSaved = false;
};
