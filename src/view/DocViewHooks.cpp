/*
 * Carries requests from document and object code to the live windows: plot views, data, coordinate
 * and layer panes, and the status bar. CDocViewHooks is mostly handed the view or document to act
 * on, while CObjectViewService uses the view that HookedView returns. Calls that act on a given
 * view do nothing when it is null. Work on all plot views of a document runs over a copied list,
 * in the document's order.
 */
#include "DocViewHooks.h"
#include "PlxDocDataView.h"

#include "FileDialogs.h"
#include "MainFrm.h"
#include "PlotixStatusBar.h"
#include "PlotixView.h"

#include "doc/PlotixDoc.h"

#include <mfcwnd/FileDialog.h>

#include <QCursor>
#include <QGuiApplication>
#include <QPixmap>
#include <QWidget>
#include <QScreen>

#include <cmath>

CPlotixView* CDocViewHooks::GetCurrentView()
{
    // The cast gives null when there is no main window or it is of another class, and the search
    // then moves on to the current document.
    if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()))
        if (CPlotixView* view = frame->GetActivePlotView()) return view;
    // no active view window: the current project's first plot view
    if (CPlotixDoc* doc = CPlotixDoc::GetCurrent())
        for (CView* v : doc->GetViews())
            if (auto* view = dynamic_cast<CPlotixView*>(v)) return view;
    return nullptr;
}

namespace {

// The document's plot views, copied: what is done to them may open or close views.
std::vector<CPlotixView*> PlotViews(CPlotixDoc& doc)
{
    std::vector<CPlotixView*> views;
    for (CView* v : doc.GetViews())
        if (auto* view = dynamic_cast<CPlotixView*>(v)) views.push_back(view);
    return views;
}

}  // namespace

// The function is a plain pointer that can't capture anything, so a caller's state travels through
// ctx, which is passed on untouched.
void CDocViewHooks::ForEachView(CPlotixDoc& doc, void (*fn)(CPlotixView*, void*), void* ctx)
{
    for (CPlotixView* view : PlotViews(doc)) fn(view, ctx);
}

void CDocViewHooks::SetFocus(CPlotixView* view)
{
    if (view && view->GetSafeHwnd()) view->SetFocus();
}

// The view keeps no selection texts of its own yet.
void CDocViewHooks::UpdateSelectionStatus(CPlotixView* view)
{
    if (view) view->UpdateSelectionStatus();
}

void CDocViewHooks::UpdateSelectionStatusOf(CPlotixView* view, int selectedCount)
{
    if (view) view->UpdateSelectionStatus(selectedCount);
}

void CDocViewHooks::InvalidateLogicalRect(CPlotixView* view, const CRect* rect, bool erase, int margin)
{
    if (!view) return;
    // No rectangle means the whole view, and the margin then plays no part.
    if (!rect) {
        view->Invalidate(erase ? TRUE : FALSE);
        return;
    }
    // The view works on a copy, so the caller's rectangle keeps its values.
    CRect copy = *rect;
    view->InvalidateLogicalRect(copy, erase ? TRUE : FALSE, margin);
}

void CDocViewHooks::RedrawNow(CPlotixView* view)
{
    if (!view || !view->GetSafeHwnd()) return;
    // Invalidate only marks the area; UpdateWindow then paints it before this call returns,
    // without waiting for the message queue.
    view->Invalidate(TRUE);
    view->UpdateWindow();
}

void CDocViewHooks::SetModifiedAndUpdate(CPlotixView* view)
{
    if (view) view->SetModifiedAndUpdate();
}

void CDocViewHooks::GetZoomState(CPlotixView* view, int& originX, int& originY, double& zoom)
{
    // With a null view the three outputs keep whatever the caller put in them, so they need
    // starting values.
    if (view) view->GetZoomState(&originX, &originY, &zoom);
}

void CDocViewHooks::SetZoom(CPlotixView* view, int originX, int originY, double zoom)
{
    if (view) view->SetZoom(originX, originY, zoom);
}

void CDocViewHooks::ResetViewPageSizes(CPlotixDoc& doc)
{
    for (CPlotixView* view : PlotViews(doc)) {
        // The new extent goes in before the zoom, which would otherwise fit the view to the old
        // page size.
        view->SetLogicalExtent(doc.m_ViewExtent);
        view->ZoomFullExtents();
    }
}

void CDocViewHooks::RefreshViewsToFullExtent(CPlotixDoc& doc)
{
    for (CPlotixView* view : PlotViews(doc)) {
        view->SetLogicalExtent(doc.m_ViewExtent);
        view->ZoomFullExtents();
        UpdateSelectionStatus(view);
        view->Redraw();
    }
}

void CDocViewHooks::UpdateViews(CPlotixDoc& doc, CPlotixView* sender, LPARAM hint, CObject* hintObject)
{
    static_cast<CDocument&>(doc).UpdateAllViews(sender, hint, hintObject);
}

// A null cursor, or one without a picture, unsets the widget's cursor, and Qt then shows the one
// of the parent widget.
void CDocViewHooks::ApplyCursor(HCURSOR cursor)
{
    CPlotixView* view = GetCurrentView();
    QWidget* w = view ? view->GetWidget() : nullptr;
    if (!w) return;
    // the widget keeps its own copy of the picture
    if (QImage* image = cursor ? mfcwnd::BitmapImage(cursor) : nullptr)
        w->setCursor(QCursor(QPixmap::fromImage(*image)));
    else
        w->unsetCursor();
}

void CDocViewHooks::RefreshDataPane(CPlotixDoc* doc, bool rebuildColumns)
{
    CPlxDocDataView* pane = CPlxDocDataView::GetInstance();
    if (!pane || !pane->GetSafeHwnd()) return;
    // A null document empties the pane's rows, and rebuildColumns is then ignored.
    if (doc)
        pane->Refresh(rebuildColumns);
    else
        pane->ClearRows();
}
// Tests that the pane's window exists, not that it is visible: a hidden pane still counts as open.
bool CDocViewHooks::IsCoordPaneOpen()
{
    CDocCoordManager* pane = CDocCoordManager::GetInstance();
    return pane && pane->GetSafeHwnd();
}

void CDocViewHooks::ShowObjectVertices(CDrawObject* obj)
{
    if (CDocCoordManager* pane = CDocCoordManager::GetInstance(); pane && pane->GetSafeHwnd())
        pane->ShowObjectVertices(obj);
}

void CDocViewHooks::FillLayerPane(CPlotixDoc* doc)
{
    if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd())) frame->GetLayerPane().FillLayerList(doc);
}

void CDocViewHooks::RegroupLayer(CPlotixDoc& doc, BYTE layer) { CDocLayerManager::MoveLayerObjects(doc, layer); }

void CDocViewHooks::ShowLayerName(const CString& name)
{
    if (CPlotixStatusBar* bar = GetPlotixStatusBar()) bar->SetPaneTextIfCreated(2, name.GetString());
}

void CDocViewHooks::UpdateStatusBar()
{
    if (CPlotixStatusBar* bar = GetPlotixStatusBar())
        if (bar->GetSafeHwnd()) bar->UpdateWindow();
}

// Derived classes count too, so a CDocCoordManager passed as the hint gives true.
bool CDocViewHooks::IsDockingPane(const CObject* hint)
{
    return hint && hint->IsKindOf(RUNTIME_CLASS(CBCGPDockingControlBar));
}

CSize CDocViewHooks::GetScreenPixelsPerInch()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return CSize(96, 96);
    // Each axis is rounded to the nearest whole number, so 95.6 gives 96 where a plain cast would
    // give 95. Without a screen, 96 is used for both.
    return CSize(static_cast<int>(std::lround(screen->logicalDotsPerInchX())),
                 static_cast<int>(std::lround(screen->logicalDotsPerInchY())));
}

void CDocViewHooks::SetWindowColor(CPlotixView* view, const shr::Color4b& color)
{
    if (view) view->SetWindowColor(color);
}

bool CDocViewHooks::PromptSaveAsPath(const CString& initial, CString& path)
{
    CPlxFileDialog dlg(FALSE, u"pjt", initial.GetString(), OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST,
                       u"Plotix Files (*.pjt)|*.pjt|All Files (*.*)|*.*||");
    // Cancelling leaves path untouched; an accepted but empty name also returns false.
    if (dlg.DoModal() != IDOK) return false;
    path = dlg.GetPathName();
    return !path.IsEmpty();
}

void CObjectViewService::LogDPointToReal(DPoint2& out, const DPoint2& logical, bool calib) const
{
    // The conversion works in place, so the output starts as the logical point and stays that way
    // when there is no document.
    out = logical;
    CPlotixView* view = HookedView();
    // The hooked view's own document comes before the current one, which may be a different
    // project.
    CPlotixDoc* doc = view ? view->GetDocument() : CPlotixDoc::GetCurrent();
    if (!doc) return;
    if (calib)
        doc->LogicalToMap(&out, 1);
    else
        doc->LogicalToWorld(&out, 1);
}

void CObjectViewService::InvalidateLogicalRect(const CRect& rect, bool erase, int margin)
{
    CPlotixView* view = HookedView();
    if (!view || !view->GetSafeHwnd()) return;
    CRect copy = rect;
    view->InvalidateLogicalRect(copy, erase ? TRUE : FALSE, margin);
}

void CObjectViewService::SetModifiedAndUpdate(const CRect* rect)
{
    if (CPlotixView* view = HookedView()) view->SetModifiedAndUpdate(rect);
}

// Paints what is already marked as invalid and marks nothing itself, unlike RedrawNow.
void CObjectViewService::UpdateWindow()
{
    CPlotixView* view = HookedView();
    if (view && view->GetSafeHwnd()) view->UpdateWindow();
}
