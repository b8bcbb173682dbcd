// The select tool at the bottom of the tool stack, and its block variant.
// A click picks the nearest object under the mouse (Shift adds or removes
// it, Ctrl cycles up through the objects lying over one another), a press
// on empty ground drags a rubber band, and a press on the selection drags
// it once the mouse has travelled the threshold (one undo step "Move").
// The block variant selects the objects wholly inside one rectangle.
#pragma once

#include "doc/Tool.h"

#include "view/ToolOverlay.h"

#include <mfc/Geometry.h>

#include <optional>

class CPlotixView;

// Command "Bloc&k Select\t Ctrl+B".
constexpr UINT ID_BLOCK_SELECT = 33003;
// The block variant's tool id.
constexpr UINT ID_TOOL_BLOCK_SELECT = 32781;

class CSelectTool : public CTool {
public:
    enum DragState { DRAG_IDLE = 0, DRAG_ARMED = 1, DRAG_DRAGGING = 2 };

    explicit CSelectTool(bool block = false);
    ~CSelectTool() override;

    void OnKeyDown(CPlotixView* view, UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnMouseMove(CPlotixView* view, UINT flags, const CPoint& point) override;
    void OnLButtonDown(CPlotixView* view, UINT flags, const CPoint& point) override;
    void OnLButtonDblClk(CPlotixView* view, UINT flags, const CPoint& point) override;
    void OnLButtonUp(CPlotixView* view, UINT flags, const CPoint& point) override;
    void OnRButtonDown(CPlotixView*, UINT, const CPoint&) override {}
    bool OnCommand(CPlotixView* view, UINT id) override;

    // Clamps a logical point into the document's page.
    static void ClampToPage(CPoint& point);
    // The click selection; true when it changed the selection.
    bool ClickSelect(UINT flags, const CPoint& point);
    // The rubber band from the client point; always true.
    bool RubberBandSelect(const CPoint& client);

    int GetDragState() const { return m_DragState; }
    int GetDragThreshold() const { return m_DragThreshold; }
    bool IsBlock() const { return m_bBlock; }

private:
    // The selection's frame in client pixels as the view shows it (empty
    // without a selection).
    CRect TrackerRect() const;
    void DrawDragRect();
    void EraseDragRect();

    CPlotixView* m_pView = nullptr;
    int m_DragState = DRAG_IDLE;
    CPoint m_LastPoint;
    CRect m_DragRect;
    CPoint m_DragOrigin;
    bool m_bBlock = false;
    int m_DragThreshold = 15;
    HCURSOR m_hDragCursor = nullptr;
    // the drag rectangle as it shows in the view's overlay
    std::optional<CToolOverlay::Figure> m_ShownRect;
};
