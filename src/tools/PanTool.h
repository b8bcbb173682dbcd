// The pan tool: dragging with the left button moves the view with the
// mouse. It stays for any number of drags until Esc or a command ends it.
#pragma once

#include "doc/Tool.h"

class CPanTool : public CTool {
public:
    CPanTool();
    ~CPanTool() override;

    void OnMouseMove(CPlotixView* view, UINT flags, const CPoint& point) override;
    void OnLButtonDown(CPlotixView* view, UINT flags, const CPoint& point) override;
    void OnLButtonUp(CPlotixView* view, UINT flags, const CPoint& point) override;
    bool OnCommand(CPlotixView* view, UINT id) override;

    bool IsDragging() const { return m_bDragging; }
    HCURSOR GetGrabCursor() const { return m_hGrabCursor; }

private:
    bool m_bDragging = false;
    int m_OriginX = 0;
    int m_OriginY = 0;
    CPoint m_Press;
    double m_Zoom = 1.0;
    HCURSOR m_hGrabCursor = nullptr;
};
