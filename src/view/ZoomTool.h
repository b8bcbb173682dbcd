// The zoom tools: click to zoom in or out by two, drag a rectangle to zoom
// to it, and drag up or down to zoom continuously about the window's
// centre. They live on the document's tool stack like the digitizing
// tools, are sticky from the start, record every zoom as one undo step
// "Zoom", and end when any command comes (their own command is swallowed,
// so choosing it again switches the tool off).
#pragma once

#include "doc/Tool.h"

class CPlotixView;

// The zoom commands (Zoom submenu and View toolbar).
constexpr UINT ID_ZOOM_RECT = 32778;
constexpr UINT ID_ZOOM_REALTIME = 32783;

// The zoom cursors by resource id: 135 zoom in, 136 zoom out, 137 the
// rectangle, 298 real time; a new handle, null for another id.
HCURSOR LoadZoomCursor(UINT id);

// Zooms the active view by the factor about the logical point, which comes
// to the centre of the client area (the view's zoom cap applies).
void ZoomActiveView(const CPoint& logical, double factor);

// The zoom tools' shared command filter.
class CZoomToolBase : public CTool {
public:
    explicit CZoomToolBase(UINT id);
    ~CZoomToolBase() override;
    bool OnCommand(CPlotixView* view, UINT id) override;

protected:
    // Opens the undo step "Zoom" for the current view.
    static void RecordZoomStep();
};

class CZoomInOutTool : public CZoomToolBase {
public:
    // ID_TOOL_ZOOM_IN or ID_TOOL_ZOOM_OUT.
    explicit CZoomInOutTool(UINT id);
    void OnLButtonDown(CPlotixView* view, UINT flags, const CPoint& logical) override;
};

class CZoomRectTool : public CZoomToolBase {
public:
    CZoomRectTool();
    void OnLButtonDown(CPlotixView* view, UINT flags, const CPoint& logical) override;

protected:
    // Rubber-band tracking from the client point until the button goes up;
    // false (no rectangle) without movement, on Esc or the right button.
    virtual bool TrackRubberBand(CPlotixView* view, const CPoint& start, CRect& client);
};

class CZoomRealtimeTool : public CZoomToolBase {
public:
    CZoomRealtimeTool();
    void OnKeyDown(CPlotixView* view, UINT key, UINT repeat, UINT flags) override;
    void OnMouseMove(CPlotixView* view, UINT flags, const CPoint& logical) override;
    void OnLButtonDown(CPlotixView* view, UINT flags, const CPoint& logical) override;
    void OnLButtonUp(CPlotixView* view, UINT flags, const CPoint& logical) override;

private:
    bool m_bDragging = false;
    CPoint m_PressPoint;   // client pixels
    CPoint m_ZoomCenter;   // logical
    double m_PressZoom = 0.0;
};

// Zoom tools for the document's standard tool types (zoom in 8, zoom out 9).
CTool* MakeViewStandardTool(int type);
