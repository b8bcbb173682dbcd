// What the project document and its undo history need of the main window,
// the view and the panes. The window side installs its implementation with
// SetDocViewHooks; until then (and in tests without windows) the document
// runs with none, and every call below does nothing.
#pragma once

#include <mfc/CObject.h>
#include <mfc/CString.h>
#include <mfc/Geometry.h>
#include <mfcwnd/WinDefs.h>
#include <winapi/wintypes.h>

class CPlotixView;
class CPlotixDoc;
class CDrawObject;
class CDisplayList;
namespace shr {
class Color4b;
}

class IDocViewHooks {
public:
    virtual ~IDocViewHooks() = default;

    // The current view, or null when there is none.
    virtual CPlotixView* GetCurrentView() = 0;
    // Every view of the document, in the frame's order.
    virtual void ForEachView(CPlotixDoc& doc, void (*fn)(CPlotixView*, void*), void* ctx) = 0;
    virtual void SetFocus(CPlotixView* view) = 0;
    // The view's selection feedback (property manager and status texts).
    virtual void UpdateSelectionStatus(CPlotixView* view) = 0;
    // The same for a selection whose size the caller knows, which spares
    // counting it through a long list.
    virtual void UpdateSelectionStatusOf(CPlotixView* view, int selectedCount)
    {
        (void)selectedCount;
        UpdateSelectionStatus(view);
    }
    // Repaints the logical rectangle grown by the margin; null repaints
    // the whole client area.
    virtual void InvalidateLogicalRect(CPlotixView* view, const CRect* rect, bool erase, int margin) = 0;
    // Repaints the view's window at once (invalidate, erase, update now).
    virtual void RedrawNow(CPlotixView* view) = 0;
    // Sets the document's modified flag and runs the document-wide refresh.
    virtual void SetModifiedAndUpdate(CPlotixView* view) = 0;
    // The view's zoom factor and scroll origin (client pixels).
    virtual void GetZoomState(CPlotixView* view, int& originX, int& originY, double& zoom) = 0;
    virtual void SetZoom(CPlotixView* view, int originX, int originY, double zoom) = 0;
    // Every view takes the document's page size again (scroll and zoom extents).
    virtual void ResetViewPageSizes(CPlotixDoc& doc) = 0;
    // Every view zooms to the full extent, refreshes its selection status
    // and repaints.
    virtual void RefreshViewsToFullExtent(CPlotixDoc& doc) = 0;
    // The class library's update of every view of the document but the sender.
    virtual void UpdateViews(CPlotixDoc& doc, CPlotixView* sender, LPARAM hint, CObject* hintObject) = 0;
    // Makes the cursor the current one of the screen.
    virtual void ApplyCursor(HCURSOR cursor) = 0;

    // Panes of the main frame; each does nothing while its window is missing.
    // The data pane: rows (and columns when asked) from the document; no
    // document empties it to its header row.
    virtual void RefreshDataPane(CPlotixDoc* doc, bool columns) = 0;
    // The coordinate pane: the object's vertices, or empty.
    virtual bool IsCoordPaneOpen() = 0;
    virtual void ShowObjectVertices(CDrawObject* obj) = 0;
    // The layer pane lists the document's layers (none empties it).
    virtual void FillLayerPane(CPlotixDoc* doc) = 0;
    // Takes the layer's objects out of the main list and puts them back at
    // the layer's place in the z-order.
    virtual void RegroupLayer(CPlotixDoc& doc, BYTE layer) = 0;
    // The status bar's layer pane shows the current layer's name.
    virtual void ShowLayerName(const CString& name) = 0;
    // Lets the status bar repaint now.
    virtual void UpdateStatusBar() = 0;
    // Whether the hint object is one of the frame's docking panes.
    virtual bool IsDockingPane(const CObject* hint) = 0;
    // The screen's pixels per inch along x and y.
    virtual CSize GetScreenPixelsPerInch() = 0;
    // The view's background takes the colour.
    virtual void SetWindowColor(CPlotixView* view, const shr::Color4b& color) = 0;
    // Asks where to save the project ("Save As"), starting from `initial`;
    // false when the user cancels.
    virtual bool PromptSaveAsPath(const CString& initial, CString& path) = 0;
};

void SetDocViewHooks(IDocViewHooks* hooks);
IDocViewHooks* GetDocViewHooks();
// The current view of the installed hooks; null without hooks or view.
CPlotixView* HookedView();
