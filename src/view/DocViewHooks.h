// The window side of the project document: what the document asks of its
// views, the status bar and the panes (IDocViewHooks). The application base
// installs it for as long as it lives.
#pragma once

#include "doc/DocHooks.h"

#include "objects/Services.h"

class CPlotixView;

class CDocViewHooks : public IDocViewHooks {
public:
    CPlotixView* GetCurrentView() override;
    void ForEachView(CPlotixDoc& doc, void (*fn)(CPlotixView*, void*), void* ctx) override;
    void SetFocus(CPlotixView* view) override;
    void UpdateSelectionStatus(CPlotixView* view) override;
    void UpdateSelectionStatusOf(CPlotixView* view, int selectedCount) override;
    void InvalidateLogicalRect(CPlotixView* view, const CRect* rect, bool erase, int margin) override;
    void RedrawNow(CPlotixView* view) override;
    void SetModifiedAndUpdate(CPlotixView* view) override;
    void GetZoomState(CPlotixView* view, int& originX, int& originY, double& zoom) override;
    void SetZoom(CPlotixView* view, int originX, int originY, double zoom) override;
    // Every view takes the document's view extent and fits the page.
    void ResetViewPageSizes(CPlotixDoc& doc) override;
    void RefreshViewsToFullExtent(CPlotixDoc& doc) override;
    void UpdateViews(CPlotixDoc& doc, CPlotixView* sender, LPARAM hint, CObject* hintObject) override;
    void ApplyCursor(HCURSOR cursor) override;

    // The panes are created empty by the main frame; their content is
    // filled by their own classes, so these leave them as they are.
    void RefreshDataPane(CPlotixDoc* doc, bool columns) override;
    bool IsCoordPaneOpen() override;
    void ShowObjectVertices(CDrawObject* obj) override;
    void FillLayerPane(CPlotixDoc* doc) override;
    void RegroupLayer(CPlotixDoc& doc, BYTE layer) override;
    void ShowLayerName(const CString& name) override;

    void UpdateStatusBar() override;
    bool IsDockingPane(const CObject* hint) override;
    CSize GetScreenPixelsPerInch() override;
    void SetWindowColor(CPlotixView* view, const shr::Color4b& color) override;
    // The project file dialog.
    bool PromptSaveAsPath(const CString& initial, CString& path) override;
};

// The current plot view as the drawable objects see it (IObjectView): a new
// object repaints its place, and end points go through the document's
// matrix. Installed with the document hooks.
class CObjectViewService : public IObjectView {
public:
    void LogDPointToReal(DPoint2& out, const DPoint2& logical, bool calib) const override;
    void InvalidateLogicalRect(const CRect& rect, bool erase, int margin) override;
    void SetModifiedAndUpdate(const CRect* rect) override;
    void UpdateWindow() override;
};
