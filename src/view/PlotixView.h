// The drawing view of the project document. It renders the page and every
// drawable object into a cached off-screen image, composes it with the
// selection handles and the selection rectangle in a back buffer, and
// copies the updated part to the window. Tool feedback is drawn by the
// current tool into the same image, over the objects.
#pragma once

#include "ToolOverlay.h"
#include "ZoomView.h"

#include <commonlib/Color4b.h>
#include <mfcwnd/Gdi.h>

#include <memory>

class CPlotixDoc;
class CMainFrame;
class CDrawObject;
class CPlotixStatusBar;
class CUndo;
class QMimeData;
namespace vtd {
class Image;
}

// Posted by the view to itself at its initial update (wParam -1).
constexpr UINT WM_VIEW_ZOOM_FULL = 0x7402;
// Posted by New Window to the main frame with the old view's zoom state.
constexpr UINT WM_VIEW_COPY_STATE = 0x7403;

// The selection rectangle in client pixels (hatched border).
class CRectTracker {
public:
    enum StyleFlags { solidLine = 1, dottedLine = 2, hatchedBorder = 4, resizeInside = 8, resizeOutside = 16,
                      hatchInside = 32 };
    CRectTracker() = default;
    CRectTracker(LPCRECT rect, UINT style) : m_rect(*rect), m_nStyle(style) {}
    void Draw(CDC* dc) const;
    // The hatched border's width in pixels, centred on the rectangle's edge.
    static constexpr int kBandWidth = 4;
    CRect m_rect;
    UINT m_nStyle = hatchedBorder;
};

class CPlotixView : public CZoomView {
    DECLARE_DYNCREATE(CPlotixView)
    DECLARE_MESSAGE_MAP()
public:
    CPlotixView();
    ~CPlotixView() override;

    // The application's current project document (never the framework's
    // own document pointer); a missing one is an internal error.
    CPlotixDoc* GetDocument() const;
    // The top-level frame of the window as the main frame, or null.
    static CMainFrame* GetMainFrame(CWnd* wnd);

    // Repaint request in logical units; rect is grown in place.
    void InvalidateLogicalRect(CRect& rect, BOOL erase, int margin);
    // The client pixels the selection's frame covered when last drawn
    // (empty when none was drawn).
    CRect SelectionFrameArea() const;
    void SetModifiedAndUpdate(const CRect* rect = nullptr, BOOL modified = TRUE);
    void RefreshAfterEdit();
    bool IsInPage(const CPoint& logical) const;

    // The current tool sees every executed command first (Help excepted)
    // and may swallow it; then the view's handlers, the document's, the
    // frame's and the application's.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
    void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) override;
    void OnInitialUpdate() override;
    void OnDraw(CDC* dc) override;
    BOOL OnScrollBy(CSize sizeScroll, BOOL doScroll = TRUE) override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // Renders the scene into the cached image (when dirty) and composes it
    // on the memory context; logicalUpdate is the logical update area.
    void RenderScene(CDC* memDC, const CRect& logicalUpdate);
    // The zoom-to-full message's handler.
    LRESULT OnViewZoomFull(WPARAM wParam, LPARAM lParam);
    // Edit Copy: the selection of the main list onto the clipboard; nothing
    // without a selection.
    void OnEditCopy();
    // "&Graticule and Grid...": the designer that the grid area installs.
    void OnGraticuleGrid();
    // File Export through the installed export; enabled while the document holds objects.
    void OnFileExport();
    void OnUpdateFileExport(CCmdUI* ui);
    void OnDownloadOnlineMaps();
    // The zoom tools: each command pushes its tool.
    void OnZoomIn();
    void OnZoomOut();
    void OnZoomRect();
    void OnZoomRealtime();
    // Checked while the current tool is the command's.
    void OnUpdateToolCheck(CCmdUI* ui);
    // File Print: the print dialog, then the drawing onto the chosen printer.
    void OnFilePrint();
    // Enabled while the main list holds objects.
    void OnUpdateFilePrint(CCmdUI* ui);

    // --- input: every event goes to the current tool in logical units
    void OnLButtonDown(UINT flags, CPoint point) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    void OnLButtonUp(UINT flags, CPoint point) override;
    void OnRButtonDown(UINT flags, CPoint point) override;
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnKeyDown(UINT ch, UINT repeat, UINT flags) override;
    void OnKeyUp(UINT ch, UINT repeat, UINT flags) override;
    // System keys (Alt held, F10) go to the tool as key presses; Alt stays
    // the tool's while a tool other than the select tool is current.
    void OnSysKey(bool down, UINT ch, UINT repeat, UINT flags);
    // Whether Alt is the current tool's rather than the menu bar's: a tool
    // other than the select tool is current.
    static bool ToolKeepsAlt();
    // Keeps Alt from the menu bar while the tool keeps it (ToolKeepsAlt).
    int OnCreate(LPCREATESTRUCT createStruct) override;
    // WM_CONTEXTMENU with the select tool: menu 198, or 245 with a
    // selection (and the items of a single selected object), at the screen
    // point ((-1, -1) from the keyboard: at the cursor).
    void OnContextMenu(CWnd* wnd, CPoint screen);
    // The tablet's packet message (serial, context): the packet's point
    // through the tablet calibration and its button function through the
    // document's button map go to the current tool; then the view acts on
    // the function itself. Always 1.
    LRESULT OnWintabPacket(WPARAM serial, LPARAM context);
    // Toggles the application's tablet for this window; enabled while a
    // tablet is available, checked while it is active.
    void OnActivateTablet();
    void OnUpdateActivateTablet(CCmdUI* ui);

    // --- conversions for the tools
    // Logical to world; with `calib` also through the current tablet
    // calibration's axes and projection.
    DPoint2 LogPointToReal(const CPoint& logical, bool calib) const;
    // The length between two logical points in the document's length unit.
    double SegmentLength(const CPoint& a, const CPoint& b) const;

    // --- status-bar feedback
    // "x: = ... y: = ..." in pane 1 with the unit of a calibration that was
    // set up. Degrees get the decimals that resolve a metre on the ground,
    // or the span of one pixel (in the coordinates' unit) where finer.
    void ShowCoordinates(const DPoint2& map, double pixel = 0.0);
    // The decimals that show degrees: the document's, or more where a
    // metre, or a pixel of that span, needs them (at most 9).
    static int DegreeDecimals(int decimals, double pixel);
    // "Total Length:= " with the sum in pane 0, "Segment:= " with the segment in pane 2.
    void ShowLengths(double length, double segment);
    // "Total Length:= " with the sum, two spaces, "Segment:= " with the segment (pane 0).
    void ShowLengthsCombined(double length, double segment);
    // The wrap level of the wrapped-polyline tool (pane 2).
    void ShowWrapStatus(int level);
    void SetToolStatusText(const CString& text);
    void ShowActiveLayerName();
    // Empties the tool's pane and shows the selection and the active layer again.
    void ResetStatusBar();
    // The selection count in pane 0 as the idle text; the property pane
    // follows the selection while the select tool is current.
    void UpdateSelectionStatus();
    // The same for `count` selected objects, counted by the caller.
    void UpdateSelectionStatus(int count);
    // Pane 0 and the status bar's idle text.
    void SetIdleStatusText(const CString& text);

    // The back buffer and the cached image (tests look at them).
    CBitmap& GetBackBuffer() { return m_MemBitmap; }
    vtd::Image* GetCachedImage() const { return m_pImage.get(); }
    bool IsImageDirty() const { return m_bImageDirty; }
    const shr::Color4b& GetWindowColor() const { return m_WindowColor; }
    void SetWindowColor(const shr::Color4b& c) { m_WindowColor = c; }
    const CRectTracker& GetTracker() const { return m_Tracker; }
    // The tools' feedback over the image (rubber bands, digitized segments).
    CToolOverlay& GetToolOverlay() { return m_ToolOverlay; }

    // --- the edit, arrange and view commands (PlotixViewEdit.cpp)
    // Removes the selection of the main list into the step (a Deletion step
    // of its own without one; deleted at once when no step can be had);
    // answers the number of objects removed.
    int DeleteSelected(CUndo* step = nullptr);
    // Pastes the program's own objects of the clipboard data at the logical
    // point ((-1, -1) keeps their place); false without such data or when
    // it is damaged.
    bool PasteObjectsFromClipboard(const QMimeData* data, const DPoint2& logical, bool replicate);
    // Pastes the clipboard's text as one multi-line text at the logical point.
    bool PasteText(const QMimeData* data, const DPoint2& logical);
    // Waits for the paste point: a left click (client pixels) or Escape ((-1, -1)).
    CPoint PickPastePoint();
    void OnEditUndo();
    // Takes back the document's newest undo step (Undo without an edit box
    // in the way: the dialogs' previews take theirs back so).
    void UndoLastStep();
    void OnUpdateEditUndo(CCmdUI* ui);
    void OnEditRedo();
    void OnUpdateEditRedo(CCmdUI* ui);
    void OnEditCut();
    void OnUpdateEditCut(CCmdUI* ui);
    void OnUpdateEditCopy(CCmdUI* ui);
    void OnEditPaste();
    void OnUpdateEditPaste(CCmdUI* ui);
    void OnEditDelete();
    void OnUpdateEditDelete(CCmdUI* ui);
    void OnEditSelectAll();
    void OnUpdateEditSelectAll(CCmdUI* ui);
    void OnDeselectAll();
    void OnInvertSelection();
    void OnUpdateNeedSelection(CCmdUI* ui);
    void OnUpdateNeedOneSelected(CCmdUI* ui);
    void OnUpdateNeedTwoSelected(CCmdUI* ui);
    void OnUpdateNeedSeveralSelected(CCmdUI* ui);
    void OnUpdateNeedObjects(CCmdUI* ui);
    void OnUpdateAlwaysEnabled(CCmdUI* ui);
    void OnProperties();
    void OnArrange(UINT id);
    void OnMoveToLayer();
    void OnReplicate();
    void OnAlign(UINT id);
    void OnAlignNothing(UINT id);
    void OnZoomSelected();
    void OnZoomFullExtents();
    void OnZoomTimesTwo();
    void OnZoomHalf();
    // Zoom times the factor about the centre of the window, as one Zoom step.
    void ZoomAboutCentre(double factor);
    void OnRedraw();
    void OnAutoRedraw();
    void OnUpdateAutoRedraw(CCmdUI* ui);
    void OnPlotColor();
    void OnCalibrationMarker();
    void OnUpdateCalibrationMarker(CCmdUI* ui);
    void OnNewWindow();
    void OnSelectTool();
    void OnBlockSelect();
    void OnUpdateDeferred(CCmdUI* ui);

    bool m_bDrawEnabled = true;
    bool m_bShowSelection = true;
    CDrawObject* m_pLastPicked = nullptr;
    bool m_bAutoRedraw = true;
    bool m_bSkipMouseMove = false;
    bool m_bSuspendPaint = false;

protected:
    void OnDestroy() override;
    // The application's keyboard mouse emulation after the tool saw the key.
    void EmulateMouse(UINT message, UINT ch, UINT repeat, UINT flags);
    void DrawSelectionOverlay(CDC* memDC);
    // The background outside the page: the button-shadow colour (cyan in a
    // programmer environment).
    static COLORREF BackgroundColor();

    CBitmap m_MemBitmap;
    std::unique_ptr<vtd::Image> m_pImage;
    bool m_bImageDirty = true;
    shr::Color4b m_WindowColor;
    CRectTracker m_Tracker;
    CToolOverlay m_ToolOverlay;
};
