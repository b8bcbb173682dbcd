/*
 * Shows the current document in a zooming, scrolling window and routes its commands. Painting is
 * layered: the display list is rendered into m_pImage, that image goes into the memory bitmap
 * m_MemBitmap, tool feedback and the selection are drawn over it, and the updated area is copied
 * to the window. An edit only invalidates an enlarged logical rectangle and notifies the other
 * views; the next paint picks the change up. Resizing drops the image and refits the bitmap, while
 * scrolling shifts the bitmap's pixels. A command passes the active tool first, then
 * RouteViewCommand, then the message map.
 */
#include "PlotixView.h"
#include "ViewCommands.h"

#include "CopyPlotix.h"
#include "DisplayOptions.h"
#include "DocCoordManager.h"
#include "MainFrm.h"
#include "PlotixStatusBar.h"
#include "ScopedGuards.h"
#include "ViewExport.h"
#include "ViewImageCommands.h"
#include "ViewOnlineMaps.h"
#include "ZoomTool.h"
#include "doc/AppRegistry.h"
#include "doc/DocSettings.h"
#include "doc/GlobalOptions.h"
#include "doc/PlotixDoc.h"
#include "doc/ProjectLimits.h"
#include "doc/Tablet.h"
#include "objects/GraphicsPX.h"

#include <commonlib/Logger.h>
#include <plotix_ui/AboutDlg.h>
#include <plotix_ui/MfcHelpers.h>
#include <mfcwnd/WaitCursor.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_util/EditControl.h>
#include <plotix_util/Environment.h>

#include <QEvent>
#include <QPaintEvent>
#include <mfcwnd/AfxRes.h>
#include <mfcwnd/CmdUI.h>

#include <QPainter>
#include <QWidget>

#include <algorithm>

IMPLEMENT_DYNCREATE(CPlotixView, CZoomView)

BEGIN_MESSAGE_MAP(CPlotixView, CZoomView)
ON_COMMAND(ID_EDIT_COPY, OnEditCopy)
ON_COMMAND(ID_GRATICULE_GRID, OnGraticuleGrid)
ON_COMMAND(ID_DOWNLOAD_ONLINE_MAPS, OnDownloadOnlineMaps)
ON_COMMAND(ID_ACTIVATE_TABLET, OnActivateTablet)
ON_UPDATE_COMMAND_UI(ID_ACTIVATE_TABLET, OnUpdateActivateTablet)
ON_COMMAND(ID_FILE_EXPORT, OnFileExport)
ON_UPDATE_COMMAND_UI(ID_FILE_EXPORT, OnUpdateFileExport)
ON_COMMAND(ID_TOOL_ZOOM_IN, OnZoomIn)
ON_COMMAND(ID_TOOL_ZOOM_OUT, OnZoomOut)
ON_COMMAND(ID_ZOOM_RECT, OnZoomRect)
ON_COMMAND(ID_ZOOM_REALTIME, OnZoomRealtime)
ON_UPDATE_COMMAND_UI(ID_TOOL_ZOOM_IN, OnUpdateToolCheck)
ON_UPDATE_COMMAND_UI(ID_TOOL_ZOOM_OUT, OnUpdateToolCheck)
ON_UPDATE_COMMAND_UI(ID_ZOOM_RECT, OnUpdateToolCheck)
ON_UPDATE_COMMAND_UI(ID_ZOOM_REALTIME, OnUpdateToolCheck)
ON_COMMAND(ID_FILE_PRINT, OnFilePrint)
ON_UPDATE_COMMAND_UI(ID_FILE_PRINT, OnUpdateFilePrint)
// edit, arrange and view commands (PlotixViewEdit.cpp)
ON_COMMAND(ID_TOOL_SELECT, OnSelectTool)
ON_UPDATE_COMMAND_UI(ID_TOOL_SELECT, OnUpdateToolCheck)
ON_COMMAND(ID_EDIT_UNDO, OnEditUndo)
ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, OnUpdateEditUndo)
ON_COMMAND(ID_EDIT_REDO, OnEditRedo)
ON_UPDATE_COMMAND_UI(ID_EDIT_REDO, OnUpdateEditRedo)
ON_COMMAND(ID_EDIT_CUT, OnEditCut)
ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, OnUpdateEditCut)
ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, OnUpdateEditCopy)
ON_COMMAND(ID_EDIT_PASTE, OnEditPaste)
ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, OnUpdateEditPaste)
ON_COMMAND(ID_EDIT_DELETE, OnEditDelete)
ON_UPDATE_COMMAND_UI(ID_EDIT_DELETE, OnUpdateEditDelete)
ON_COMMAND(ID_EDIT_SELECT_ALL_OBJECTS, OnEditSelectAll)
ON_UPDATE_COMMAND_UI(ID_EDIT_SELECT_ALL_OBJECTS, OnUpdateEditSelectAll)
ON_COMMAND(ID_EDIT_DESELECT_ALL, OnDeselectAll)
ON_UPDATE_COMMAND_UI(ID_EDIT_DESELECT_ALL, OnUpdateNeedSelection)
ON_COMMAND(ID_INVERT_SELECTION, OnInvertSelection)
ON_UPDATE_COMMAND_UI(ID_INVERT_SELECTION, OnUpdateNeedSelection)
ON_COMMAND(ID_EDIT_PROPERTIES, OnProperties)
ON_UPDATE_COMMAND_UI(ID_EDIT_PROPERTIES, OnUpdateNeedSelection)
ON_COMMAND_RANGE(ID_MOVE_TO_FRONT, ID_MOVE_BACKWARD, OnArrange)
ON_UPDATE_COMMAND_UI(ID_MOVE_TO_FRONT, OnUpdateNeedSelection)
ON_UPDATE_COMMAND_UI(ID_MOVE_TO_BACK, OnUpdateNeedSelection)
ON_UPDATE_COMMAND_UI(ID_MOVE_FORWARD, OnUpdateNeedOneSelected)
ON_UPDATE_COMMAND_UI(ID_MOVE_BACKWARD, OnUpdateNeedOneSelected)
ON_COMMAND(ID_MOVE_TO_LAYER, OnMoveToLayer)
ON_UPDATE_COMMAND_UI(ID_MOVE_TO_LAYER, OnUpdateNeedSelection)
ON_COMMAND(ID_REPLICATE, OnReplicate)
ON_UPDATE_COMMAND_UI(ID_REPLICATE, OnUpdateNeedSelection)
ON_COMMAND_RANGE(ID_ALIGN_LEFT, ID_ALIGN_BOTTOM, OnAlign)
ON_UPDATE_COMMAND_UI_RANGE(ID_ALIGN_LEFT, ID_ALIGN_BOTTOM, OnUpdateNeedSeveralSelected)
ON_COMMAND_RANGE(ID_ALIGN_TOP_OF_TWO, ID_ALIGN_TOP_OF_TWO, OnAlign)
ON_UPDATE_COMMAND_UI(ID_ALIGN_TOP_OF_TWO, OnUpdateNeedTwoSelected)
ON_COMMAND_RANGE(ID_ALIGN_SPARE_FIRST, ID_ALIGN_SPARE_LAST, OnAlignNothing)
ON_UPDATE_COMMAND_UI_RANGE(ID_ALIGN_SPARE_FIRST, ID_ALIGN_SPARE_LAST, OnUpdateNeedTwoSelected)
ON_COMMAND(ID_ZOOM_SELECTED, OnZoomSelected)
ON_UPDATE_COMMAND_UI(ID_ZOOM_SELECTED, OnUpdateNeedSelection)
ON_COMMAND(ID_ZOOM_FULL_EXTENTS, OnZoomFullExtents)
ON_UPDATE_COMMAND_UI(ID_ZOOM_FULL_EXTENTS, OnUpdateAlwaysEnabled)
ON_COMMAND(ID_ZOOM_TIMES_TWO, OnZoomTimesTwo)
ON_COMMAND(ID_ZOOM_HALF, OnZoomHalf)
ON_COMMAND(ID_VIEW_REDRAW, OnRedraw)
ON_UPDATE_COMMAND_UI(ID_VIEW_REDRAW, OnUpdateAlwaysEnabled)
ON_COMMAND(ID_VIEW_AUTO_REDRAW, OnAutoRedraw)
ON_UPDATE_COMMAND_UI(ID_VIEW_AUTO_REDRAW, OnUpdateAutoRedraw)
ON_COMMAND(ID_PLOT_COLOR, OnPlotColor)
ON_UPDATE_COMMAND_UI(ID_PLOT_COLOR, OnUpdateAlwaysEnabled)
ON_COMMAND(ID_CALIBRATION_MARKER, OnCalibrationMarker)
ON_UPDATE_COMMAND_UI(ID_CALIBRATION_MARKER, OnUpdateCalibrationMarker)
ON_COMMAND(ID_WINDOW_NEW, OnNewWindow)
ON_UPDATE_COMMAND_UI(ID_WINDOW_NEW, OnUpdateAlwaysEnabled)
ON_UPDATE_COMMAND_UI(ID_GRATICULE_GRID, OnUpdateNeedObjects)
END_MESSAGE_MAP()

namespace {

QColor ToQColor(const shr::Color4b& c) { return QColor(c.r, c.g, c.b, c.a); }

// The selection size at which DrawSelectionOverlay stops drawing handles; below it each paint
// draws them.
int ObjectDrawCount()
{
    return GetDocSettings().GetObjectDrawCount();
}

}  // namespace

// --- the selection rectangle

void CRectTracker::Draw(CDC* dc) const
{
    QPainter* p = dc ? dc->GetPainter() : nullptr;
    if (!p || m_rect.IsRectEmpty()) return;
    p->save();
    // The tracker rectangle is in client pixels, so a transform left on the painter would move and
    // scale it; restore() brings that transform back.
    p->setWorldTransform(QTransform());
    const QRect r(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height());
    if (m_nStyle & hatchedBorder) {
        // a band with diagonal hatching around the rectangle
        QPen pen(QColor(0, 0, 0), kBandWidth, Qt::SolidLine);
        // The hatching is the pen's own brush, so the band is as wide as the pen and is centred on
        // the outline.
        pen.setBrush(QBrush(QColor(0, 0, 0), Qt::BDiagPattern));
        p->setPen(pen);
    } else {
        p->setPen(QPen(QColor(0, 0, 0), 1, (m_nStyle & dottedLine) ? Qt::DotLine : Qt::SolidLine));
    }
    p->setBrush(Qt::NoBrush);
    // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and height. A
    // width of 10 is cut to 9 here and so paints exactly 10 pixels.
    p->drawRect(r.adjusted(0, 0, -1, -1));
    p->restore();
}

// --- construction

CPlotixView::CPlotixView() : m_WindowColor(255, 255, 255, 255)
{
    m_OriginX = 0;
    m_OriginY = 0;
    m_Zoom = 1.0;
    m_Tracker.m_nStyle = CRectTracker::hatchedBorder;
    // The overlay reports a changed area in logical units and this handler turns it into a repaint
    // request. It can keep a bare this because the overlay is a member of the view. Without a
    // window there is nothing to invalidate, hence the handle check.
    m_ToolOverlay.SetChangeHandler([this](const CRect& logical) {
        if (!GetSafeHwnd()) return;
        CRect client = LogicalRectToClient(logical);
        client.NormalizeRect();
        // room for the handles that the overlay centres on a point
        client.InflateRect(6, 6);
        InvalidateRect(&client, FALSE);
    });
    DWORD rgba = 0;
    // The stored value has red in the top byte and alpha in the lowest: 0xFF8000FF gives 255, 128,
    // 0, 255. When the value cannot be read, the white from the initialiser stays.
    if (ReadRegistryValue(u"Settings", u"Window ColorRGBA", &rgba, 4))
        m_WindowColor = shr::Color4b(static_cast<BYTE>(rgba >> 24), static_cast<BYTE>(rgba >> 16),
                                     static_cast<BYTE>(rgba >> 8), static_cast<BYTE>(rgba));
}

CPlotixView::~CPlotixView() = default;

// Takes the application's current document, not one remembered by the view, so one must be current
// whenever a caller uses the result.
CPlotixDoc* CPlotixView::GetDocument() const
{
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    Passert(doc != nullptr);
    return doc;
}

// Null when the window has no parent frame or its top-level frame is of another class, so callers
// have to check the result.
CMainFrame* CPlotixView::GetMainFrame(CWnd* wnd)
{
    CFrameWnd* frame = AfxGetParentFrame(wnd);
    if (frame) frame = frame->GetTopLevelFrame();
    return dynamic_cast<CMainFrame*>(frame);
}

// --- commands

BOOL CPlotixView::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // A non-null pHandlerInfo means the framework only asks who would handle the command. Logging
    // and the tool's veto belong to real executions, so such queries skip both.
    if (nCode == CN_COMMAND && !pHandlerInfo) {
        const CString text = plotix_ui::GetMenuText(plotix_ui::GetMainMenu(), static_cast<int>(nID));
        if (text.IsEmpty())
            shr::g_Logger.SendVA(4, u"cmd,id=%u", nID);
        else
            shr::g_Logger.SendVA(4, u"cmd,id=%u,name=%s", nID, text);
        CPlotixDoc* doc = CPlotixDoc::GetCurrent();
        // A tool that returns false has consumed the command and nothing after it sees the
        // command. Help goes past the tool, so an active tool cannot swallow it.
        if (doc && nID != ID_HELP)
            if (CTool* tool = doc->GetTool(); tool && !tool->OnCommand(this, nID)) return TRUE;
    }
    if (RouteViewCommand(*this, nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    if (CZoomView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    // a command of the view's table whose area has not bound it yet
    if (nCode == CN_UPDATE_COMMAND_UI && pExtra && IsDeferredViewCommand(nID)) {
        OnUpdateDeferred(static_cast<CCmdUI*>(pExtra));
        return TRUE;
    }
    return FALSE;
}

void CPlotixView::OnFileExport()
{
    if (IViewExport* exporter = GetViewExport()) exporter->RunExport(*GetDocument());
}

void CPlotixView::OnUpdateFileExport(CCmdUI* ui)
{
    const CPlotixDoc* doc = GetDocument();
    // One object or one bitmap is enough to make an export possible.
    ui->Enable(!doc->m_DispList.IsEmpty() || !doc->m_BitmapList.IsEmpty());
}

void CPlotixView::OnEditCopy()
{
    // A focused text field takes precedence, so the copy command there copies its text and leaves
    // the selected objects out of the clipboard.
    if (QWidget* edit = plotix_util::FocusedEditControl()) {
        plotix_util::RunEditAction(edit, plotix_util::EditAction::Copy);
        return;
    }
    CDisplayList& list = GetDocument()->m_DispList;
    if (list.GetSelCount() == 0) return;
    CWaitCursor wait;
    auto source = std::make_unique<CCopyPlotix>(this, &list);
    source.release()->CopyToClipboard();  // the clipboard owns it now
    list.SetOwnerOfAll();
}

// --- repaint requests

void CPlotixView::InvalidateLogicalRect(CRect& rect, BOOL erase, int margin)
{
    // An empty rectangle stands for the whole window, not for nothing to repaint.
    if (rect.IsRectEmpty()) {
        Invalidate(erase);
        return;
    }
    CPlotixDoc* doc = GetDocument();
    const double snap = doc->m_SnapTolLog;
    const double vertex = doc->m_VertexTolLog;
    if (snap > 0 || vertex > 0) {
        // The larger of the two tolerances, doubled, is added on each side. The rectangle belongs
        // to the caller and is grown in place, so its old value is gone after the call.
        const int grow = static_cast<int>(2.0 * (snap > vertex ? snap : vertex));
        rect.InflateRect(grow, grow);
    }
    // The margin has a floor of 250000 logical units and is otherwise doubled: 100000 gives
    // 250000, while 300000 gives 600000.
    const int grow = margin < 250000 ? 250000 : 2 * margin;
    rect.InflateRect(grow, grow);
    const CRect client = LogicalRectToClient(rect);
    InvalidateRect(&client, erase);
}

CRect CPlotixView::SelectionFrameArea() const
{
    // The result is in client pixels. DrawSelectionOverlay empties the tracker when it shows no
    // selection, and then this area is empty too.
    if (m_Tracker.m_rect.IsRectEmpty()) return CRect();
    CRect frame = m_Tracker.m_rect;
    frame.InflateRect(CRectTracker::kBandWidth, CRectTracker::kBandWidth);
    return frame;
}

void CPlotixView::SetModifiedAndUpdate(const CRect* rect, BOOL modified)
{
    CPlotixDoc* doc = GetDocument();
    doc->SetModifiedFlag(modified);
    // Clearing the modified flag changes nothing on screen, so the views are left alone.
    if (!modified) return;
    if (rect) {
        CRect hint = *rect;
        // The hint is the address of a local, which is enough because the views are updated before
        // the call returns and OnUpdate takes its own copy. Passing this as the sender leaves this
        // view out, so it has to be invalidated separately.
        doc->UpdateAllViews(this, reinterpret_cast<LPARAM>(&hint), nullptr);
    } else {
        doc->UpdateAllViews(this, 0, nullptr);
    }
}

void CPlotixView::RefreshAfterEdit()
{
    CPlotixDoc* doc = GetDocument();
    CRect page = doc->GetPageRect();
    InvalidateLogicalRect(page, FALSE, 0);
    // The page is fetched again because InvalidateLogicalRect has enlarged the first copy.
    const CRect pageRect = doc->GetPageRect();
    SetModifiedAndUpdate(&pageRect, TRUE);
    // With no hint the other views invalidate their whole client area, beyond the page rectangle
    // sent just before.
    doc->UpdateAllViews(this, 0, nullptr);
    doc->SetModifiedFlag(TRUE);
}

bool CPlotixView::IsInPage(const CPoint& p) const
{
    const CRect page = GetDocument()->GetPageRect();
    // Points on all four edges count as inside, unlike CRect::PtInRect, which leaves out the right
    // and bottom edges. The test relies on left not exceeding right and top not exceeding bottom.
    return page.left <= p.x && p.x <= page.right && page.top <= p.y && p.y <= page.bottom;
}

void CPlotixView::OnUpdate(CView*, LPARAM hint, CObject*)
{
    if (hint) {
        // A non-zero hint has to be the address of a CRect in logical units, as
        // SetModifiedAndUpdate sends it. The copy is needed because the next call enlarges its
        // argument. A width of 5000000 gives a margin of 500000, which grows each side by 1000000.
        CRect rect = *reinterpret_cast<const CRect*>(hint);
        InvalidateLogicalRect(rect, TRUE, rect.Width() / 10);
    } else {
        Invalidate(FALSE);
    }
}

// --- initial update

void CPlotixView::OnInitialUpdate()
{
    CPlotixDoc* doc = GetDocument();
    if (IDocViewHooks* hooks = GetDocViewHooks()) hooks->FillLayerPane(doc);
    const CSize perInch = doc->GetDisplayLogPerInch();
    // A missing or zero resolution falls back to 1.0, so the scales below never divide by zero.
    const double logPerInch = doc->GetLogPerInch() > 0 ? doc->GetLogPerInch() : 1.0;
    SetScales(perInch.cx / logPerInch, perInch.cy / logPerInch);
    SetLogicalExtent(doc->m_ViewExtent);
    // Posted rather than called, so the zoom waits for the message loop and runs after this
    // initial update has finished. The -1 asks OnViewZoomFull for the quiet form.
    PostMessage(WM_VIEW_ZOOM_FULL, static_cast<WPARAM>(-1), 0);
    CZoomView::OnInitialUpdate();
}

LRESULT CPlotixView::OnViewZoomFull(WPARAM wParam, LPARAM)
{
    CPlotixDoc* doc = GetDocument();
    const bool quiet = wParam == static_cast<WPARAM>(-1);
    // The quiet zoom of a newly opened view runs with undo switched off; any other wParam leaves
    // undo as it is. The two calls form a pair, so a return added between them would leave undo
    // disabled.
    if (quiet) doc->DisableUndo();
    ZoomFullExtents();
    if (quiet) doc->EnableUndo();
    return 1;
}

BOOL CPlotixView::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_VIEW_ZOOM_FULL) {
        const LRESULT r = OnViewZoomFull(wParam, lParam);
        if (result) *result = r;
        return TRUE;
    }
    if (message == WT_PACKET) {
        const LRESULT r = OnWintabPacket(wParam, lParam);
        if (result) *result = r;
        return TRUE;
    }
    if (message == WM_CONTEXTMENU) {
        // The casts to short keep the sign of the screen position: monitors left of or above the
        // primary one have negative coordinates, and a menu opened from the keyboard sends -1, -1.
        OnContextMenu(CWnd::FromHandle(reinterpret_cast<HWND>(wParam)),
                      CPoint(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))));
        if (result) *result = 0;
        return TRUE;
    }
    if (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP) {
        const auto packed = static_cast<DWORD>(lParam);
        // The low word of lParam is the repeat count and the high word holds the key flags.
        OnSysKey(message == WM_SYSKEYDOWN, static_cast<UINT>(wParam), LOWORD(packed), HIWORD(packed));
        if (result) *result = 0;
        return TRUE;
    }
    return CZoomView::OnWndMsg(message, wParam, lParam, result);
}

// --- painting

COLORREF CPlotixView::BackgroundColor()
{
    constexpr COLORREF kProgrammerBackground = RGB(0, 255, 255);  // cyan
    return plotix_util::IsProgrammerEnvironment() ? kProgrammerBackground : GetSysColor(COLOR_BTNSHADOW);
}

void CPlotixView::OnDraw(CDC* dc)
{
    if (m_bSuspendPaint || !m_bDrawEnabled || !dc) return;
    CRect client = GetClientArea();
    if (client.IsRectEmpty()) return;

    // the update area: the paint event's rectangle, else the client area
    CRect update = client;
    if (auto* bridge = dynamic_cast<mfcwnd::BridgeBase*>(GetWidget())) {
        if (QEvent* e = bridge->CurrentEvent(); e && e->type() == QEvent::Paint) {
            const QRect r = static_cast<QPaintEvent*>(e)->rect();
            // QRect::right() is the last pixel inside, while a CRect's right edge lies one past
            // it. With left 10 and width 5 the edge must be 15, not the 14 that right() returns.
            update = CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
        }
    }

    // Only the first paint without a bitmap creates one; after that OnSize keeps it at the client
    // size.
    if (!m_MemBitmap.GetSafeHandle()) m_MemBitmap.CreateCompatibleBitmap(dc, client.Width(), client.Height());
    CDC memDC;
    if (!memDC.CreateCompatibleDC(dc)) return;
    CBitmap* oldBitmap = memDC.SelectObject(&m_MemBitmap);
    QPainter* p = memDC.GetPainter();

    CRect logical = ClientRectToLogical(update);
    logical.NormalizeRect();
    CPlotixDoc* doc = GetDocument();
    CRect page = doc->GetPageRect();
    page.NormalizeRect();

    const COLORREF background = BackgroundColor();
    const bool inside = page.left <= logical.left && logical.right <= page.right && page.top <= logical.top &&
                        logical.bottom <= page.bottom;
    // When the update area lies wholly on the page, the page fill further down covers it, so
    // painting the surroundings first would be wasted.
    if (!inside) memDC.FillSolidRect(update, background);

    CRect grown = page;
    grown.InflateRect(1, 1);
    CRect pageClient = LogicalRectToClient(grown);
    pageClient.NormalizeRect();
    CRect bitmapBox(0, 0, client.Width(), client.Height());
    CRect clip;
    // With the page scrolled out of view the clip is emptied, and the page fill below is skipped
    // because its intersection is empty as well.
    if (!clip.IntersectRect(pageClient, bitmapBox)) {
        clip.SetRectEmpty();
        shr::g_Logger.SendVA(1, u"Windows GDI returned an error while attempting to clip drawing rectangle.");
    }
    if (p) p->setClipRect(QRect(clip.left, clip.top, clip.Width(), clip.Height()));
    CRect onPage;
    if (onPage.IntersectRect(update, clip) && p) p->fillRect(QRect(onPage.left, onPage.top, onPage.Width(), onPage.Height()), ToQColor(m_WindowColor));

    // Each paint forces RenderScene to draw the objects anew, so a change needs only an
    // invalidation to show up.
    m_bImageDirty = true;
    RenderScene(&memDC, logical);

    if (p) p->setClipping(false);
    // A bitmap can be selected into only one device context at a time, so it has to leave memDC
    // before src can take it for the copy.
    memDC.SelectObject(oldBitmap);
    memDC.DeleteDC();
    CDC src;
    src.CreateCompatibleDC(dc);
    CBitmap* old2 = src.SelectObject(&m_MemBitmap);
    // Source and target use the same coordinates because the bitmap maps one to one onto the
    // client area.
    dc->BitBlt(update.left, update.top, update.Width(), update.Height(), &src, update.left, update.top, SRCCOPY);
    src.SelectObject(old2);
}

void CPlotixView::RenderScene(CDC* memDC, const CRect& logicalUpdate)
{
    CPlotixDoc* doc = GetDocument();
    // The image is missing on the first paint and after each resize. A client area without width
    // or height, as in a minimised window, gets no image and nothing is drawn.
    if (!m_pImage) {
        const CRect client = GetClientArea();
        if (client.Width() < 1 || client.Height() < 1) return;
        m_pImage = std::make_unique<vtd::Image>(client.Width(), client.Height());
        m_bImageDirty = true;
    }
    IDocSettings& settings = GetDocSettings();
    if (m_bImageDirty) {
        m_pImage->GetQImage().fill(ToQColor(m_WindowColor));
        GraphicsPX g(*m_pImage, memDC ? memDC->GetSafeHdc() : nullptr);
        {
            // The guards undo their settings in reverse order when this block ends, while g still
            // exists.
            ScopedPushTransform transform(g, GetLogicalToClientMatrix(), 1);
            ScopedSmoothMode smooth(g, settings.GetAliasLines() ? 1 : 0);
            ScopedTextRenderingHint text(g, settings.GetAliasText() ? 4 : 0);
            ScopedInterpolationMode interpolation(g, static_cast<int>(settings.GetInterpolation()));
            g.SetZoom(m_Zoom);
            SetupDisplayOptions(g, *doc);
            SetupGraphics(g);
            if (m_bDrawEnabled) doc->m_DispList.Draw(g, &logicalUpdate, false, false);
        }
        m_bImageDirty = false;
    }
    // Without a target device context the call ends with the refreshed image.
    if (m_pImage && memDC) {
        QPainter* p = memDC->GetPainter();
        // The image covers the whole client area; the clip that OnDraw set on this painter keeps
        // it to the page.
        if (p) p->drawImage(0, 0, m_pImage->GetQImage());
        // tool feedback over the objects
        if (m_bDrawEnabled) {
            if (CTool* tool = doc->GetTool()) {
                // Feedback is drawn on the memory bitmap and not into m_pImage, so the image holds
                // document objects only.
                GraphicsPX overlay(memDC);
                ScopedPushTransform transform(overlay, GetLogicalToClientMatrix(), 1);
                overlay.SetZoom(m_Zoom);
                SetupGraphics(overlay);
                tool->DrawOverlay(overlay);
            }
            // The transform used for the tool ended with its block, so the overlay gets this
            // function to map each logical point to client pixels.
            if (p) m_ToolOverlay.Paint(*p, [this](const CPoint& logical) {
                CPoint client = logical;
                LogicalToClient(&client, 1);
                return client;
            });
        }
        DrawSelectionOverlay(memDC);
    }
}

void CPlotixView::DrawSelectionOverlay(CDC* memDC)
{
    if (!GetGlobalOptions().IsDrawingEnabled()) return;
    CPlotixDoc* doc = GetDocument();
    QPainter* p = memDC->GetPainter();
    if (!p) return;
    GraphicsPX g(memDC);
    ScopedPushTransform transform(g, GetLogicalToClientMatrix(), 1);
    ScopedSmoothMode smooth(g, GetDocSettings().GetAliasLines() ? 1 : 0);
    g.SetZoom(m_Zoom);
    SetupGraphics(g);

    CRect page = doc->GetPageRect();
    page.right += 1;
    page.bottom += 1;
    CRect pageClient = LogicalRectToClient(page);
    pageClient.NormalizeRect();
    // Under OnDraw the painter already has a clip, which is narrowed here and not widened; a
    // painter without one gets the page as a new clip.
    p->setClipRect(QRect(pageClient.left, pageClient.top, pageClient.Width(), pageClient.Height()),
                   p->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);

    CDisplayList& list = doc->m_DispList;
    const int selected = list.GetSelCount();
    if (selected == 0 || !m_bShowSelection) {
        // Emptying the rectangle also tells SelectionFrameArea that no frame is on screen.
        m_Tracker.m_rect.SetRectEmpty();
        return;
    }
    CRect extents;
    list.GetSelectedExtents(extents);
    if (selected < ObjectDrawCount()) {
        // Two client pixels converted to logical units give the handle size, worked out at each
        // draw because it depends on the zoom. If one pixel spans 50 units, m_szHandle becomes 100
        // by 100.
        CPoint corners[2] = {CPoint(0, 0), CPoint(2, 2)};
        ClientToLogical(corners, 2);
        list.m_szHandle = CSize(corners[1].x - corners[0].x, corners[1].y - corners[0].y);
        list.DrawSelectionHandles(g, &extents);
    }
    if (CDocCoordManager* pane = CDocCoordManager::GetInstance(); pane && pane->GetSafeHwnd() && pane->IsVisible())
        pane->DrawFocusVertex(g);
    CRect tracker = LogicalRectToClient(extents);
    tracker.NormalizeRect();
    // The frame stands two pixels clear of the selected objects. It stays stored in client pixels
    // after drawing, for SelectionFrameArea to read.
    tracker.InflateRect(2, 2);
    m_Tracker.m_rect = tracker;
    m_Tracker.Draw(memDC);
    // An empty selection has returned above, so this is the case of a single selected object.
    if (selected <= 1)
        if (IDocViewHooks* hooks = GetDocViewHooks()) hooks->ShowObjectVertices(list.GetFirstSelected());
}

// --- resize and scroll

void CPlotixView::OnSize(UINT type, int cx, int cy)
{
    // The base class goes first so that the client area read next already reflects the new size.
    CZoomView::OnSize(type, cx, cy);
    const CRect client = GetClientArea();
    CClientDC dc(this);
    if (m_MemBitmap.GetSafeHandle()) {
        CBitmap fresh;
        // The new bitmap is made before the old one is given up; if that fails, the old one stays
        // in use.
        if (fresh.CreateCompatibleBitmap(&dc, client.Width(), client.Height())) {
            QImage* from = m_MemBitmap.GetImage();
            QImage* to = fresh.GetImage();
            if (from && to) {
                QPainter p(to);
                // The old picture is carried over at the top left, so the bitmap has content until
                // the next paint.
                p.drawImage(0, 0, *from);
            }
            m_MemBitmap.DeleteObject();
            // Detach and Attach hand the bitmap over, so fresh has nothing left to delete when it
            // goes out of scope.
            m_MemBitmap.Attach(fresh.Detach());
        }
    } else {
        m_MemBitmap.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
    }
    // The image still has the old size; RenderScene makes a new one at the next paint.
    m_pImage.reset();
}

BOOL CPlotixView::OnScrollBy(CSize sizeScroll, BOOL doScroll)
{
    // The positions are read before and after the base call because a scroll near the end of the
    // range can move less than was asked.
    const int xOld = GetScrollPos(SB_HORZ);
    const int yOld = GetScrollPos(SB_VERT);
    const BOOL scrolled = CZoomView::OnScrollBy(sizeScroll, doScroll);
    const int x = GetScrollPos(SB_HORZ);
    const int y = GetScrollPos(SB_VERT);
    if (scrolled && (x != xOld || y != yOld) && m_MemBitmap.GetSafeHandle()) {
        QImage* from = m_MemBitmap.GetImage();
        if (from) {
            // The shift goes through a second image because source and target overlap. The strip
            // that scrolls into view stays transparent until it is painted.
            QImage shifted(from->size(), from->format());
            shifted.fill(Qt::transparent);
            QPainter p(&shifted);
            // Going from position 100 to 130 makes the source start at x 30, so the pixel at 30
            // lands at 0 and the picture moves left.
            p.drawImage(QPoint(0, 0), *from, QRect(x - xOld, y - yOld, from->width(), from->height()));
            // The painter has to finish with shifted before the assignment shares its pixels.
            p.end();
            *from = shifted;
        }
    }
    return scrolled;
}

void CPlotixView::OnDestroy()
{
    CZoomView::OnDestroy();
    // Clears the three panes this view's feedback uses; the fourth is left to the bar's idle
    // update. While a gauge holds the panes, the empty texts wait like any others.
    if (CPlotixStatusBar* bar = GetPlotixStatusBar())
        for (int pane = 0; pane < 3; ++pane) bar->SetPaneTextIfCreated(pane, u"");
}

void CPlotixView::OnDownloadOnlineMaps()
{
    // Without a registered handler the command does nothing. The area to download is worked out on
    // each call, from the current calibration and project limits.
    if (IViewOnlineMaps* command = GetViewOnlineMaps())
        if (CPlotixDoc* doc = GetDocument())
            command->DownloadOnlineMaps(*doc, GetDownloadExtents(doc->GetTabCalib(), GetProjectLimits(*doc)));
}
