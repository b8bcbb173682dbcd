// The base of the interactive tools. The document keeps them on its tool
// stack; the top one is active and receives the view's mouse, keyboard and
// tablet input and filters its commands first.
#pragma once

#include "DocHooks.h"

#include <mfc/Geometry.h>
#include <plotix_geom/DPoint2.h>
#include <winapi/wintypes.h>

#include <memory>

class CPlotixView;
class GraphicsPX;

// Ids of the tools that the document pushes itself.
enum : UINT {
    ID_TOOL_SELECT = 9020,
    ID_TOOL_TEXT = 9021,
    ID_TOOL_POLYGON = 9022,
    ID_TOOL_POLYLINE = 9023,
    ID_TOOL_SYMBOL = 9024,
    ID_TOOL_RECTANGLE = 9025,
    ID_TOOL_CIRCLE = 9027,
    ID_TOOL_ZOOM_OUT = 32776,
    ID_TOOL_ZOOM_IN = 32777,
    ID_TOOL_PAN = 32782,
};

// The wrapped-polyline command; its tool has the polyline tool's id.
constexpr UINT ID_WRAPPED_POLYLINE = 33007;
// The Project Settings command.
constexpr UINT ID_PROJECT_SETTINGS = 32844;
// A double-click on a toolbar button: the top tool becomes sticky.
constexpr UINT ID_TOOL_MAKE_STICKY = 1121;

class CTool {
public:
    // Not sticky, no cursor.
    explicit CTool(UINT toolId) : m_ToolId(toolId) {}
    virtual ~CTool() = default;
    CTool(const CTool&) = delete;
    CTool& operator=(const CTool&) = delete;

    // True allows the tool to be popped.
    virtual bool CanPop() { return true; }
    // Esc ends the current tool: it is popped and deleted.
    virtual void OnKeyDown(CPlotixView* view, UINT nChar, UINT nRepCnt, UINT nFlags);
    virtual void OnKeyUp(CPlotixView*, UINT, UINT, UINT) {}
    virtual void OnMouseMove(CPlotixView*, UINT, const CPoint&) {}
    virtual void OnLButtonDown(CPlotixView*, UINT, const CPoint&) {}
    virtual void OnLButtonDblClk(CPlotixView*, UINT, const CPoint&) {}
    virtual void OnLButtonUp(CPlotixView*, UINT, const CPoint&) {}
    virtual void OnRButtonDown(CPlotixView*, UINT, const CPoint&) {}
    // Sees every command before the view: false swallows it.
    virtual bool OnCommand(CPlotixView*, UINT) { return true; }
    // A tablet point in logical units (double precision) with the puck's
    // button function.
    virtual void OnTabletPoint(CPlotixView*, const DPoint2&, int) {}
    // Draws the tool's feedback over the view's image; the graphics are set
    // to the view's mapping of logical units.
    virtual void DrawOverlay(GraphicsPX&) {}
    // The document changed (called by the document-wide refresh).
    virtual void OnDocumentUpdated() {}

    // The command filter of a tool that leaves the stack after its work:
    // the sticky command makes it sticky and passes, the `passed` command
    // (when not 0) passes, any other command pops and deletes the tool and
    // is swallowed when it is the tool's own. The caller returns the result
    // at once: the tool may be gone.
    bool EndingCommandFilter(UINT id, UINT passed = 0);
    // The command filter of a drawing tool: its own command, chosen again
    // from the menu, a key or a button, is swallowed and leaves the tool
    // active with what it holds, so that the clicks that follow still draw;
    // the sticky command makes it sticky and passes, the `passed` command
    // (when not 0) passes, any other command pops and deletes the tool and
    // passes (another command of the same tool id starts its own tool). The
    // caller returns the result at once: the tool may be gone.
    bool DrawingCommandFilter(UINT id, UINT ownCommand, UINT passed = 0);
    // Pops this tool, which must be on top, and deletes it; the caller
    // returns at once.
    void EndTool();

    UINT GetToolId() const { return m_ToolId; }
    void SetToolId(UINT id) { m_ToolId = id; }
    HCURSOR GetCursor() const { return m_hCursor; }

    UINT m_ToolId;
    HCURSOR m_hCursor = nullptr;
    bool m_bSticky = false;
};

// Holds a tool that has popped itself and deletes it when it goes out of
// scope, so that nothing touches the tool after its pop.
class PoppedToolGuard {
public:
    PoppedToolGuard() = default;
    PoppedToolGuard(const PoppedToolGuard&) = delete;
    PoppedToolGuard& operator=(const PoppedToolGuard&) = delete;
    // Takes the popped tool; the guard must be empty.
    void Hold(CTool* poppedTool);

private:
    std::unique_ptr<CTool> m_tool;
};

// A tablet point as the integer logical point of the mouse handlers
// (truncated toward zero).
inline CPoint TabletPointToLogical(const DPoint2& p) { return CPoint(static_cast<int>(p.x), static_cast<int>(p.y)); }
