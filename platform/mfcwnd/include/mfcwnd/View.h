// Views: a CView is the child window that shows a document inside a frame.
// It draws through OnDraw, hears of document changes through OnUpdate, and
// routes commands to itself first, then to its document.
//
// A view created with WS_HSCROLL or WS_VSCROLL gets real scroll bars beside
// its client area (they sit in a holder widget that takes the view's place
// in its parent); their ranges and positions are read and set with
// SetScrollInfo / GetScrollInfo, and a user's scrolling arrives as
// WM_HSCROLL / WM_VSCROLL through OnHScroll / OnVScroll.
#pragma once

#include <mfcwnd/CmdUI.h>
#include <mfcwnd/CWnd.h>

class CDocument;
class CDocTemplate;
class CFrameWnd;
class CView;
class CPrintInfo;
class QScrollBar;

// --- messages and codes the views and frames use
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_ENDSESSION = 0x0016;
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_INITMENUPOPUP = 0x0117;
constexpr UINT WM_MENUSELECT = 0x011F;
constexpr UINT WM_MOUSEHWHEEL = 0x020E;
constexpr UINT WM_QUERYNEWPALETTE = 0x030F;
constexpr UINT WM_PALETTECHANGED = 0x0311;
constexpr UINT WM_SETMESSAGESTRING = 0x0362;
constexpr UINT WM_IDLEUPDATECMDUI = 0x0363;
constexpr UINT WM_INITIALUPDATE = 0x0364;

constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;
constexpr UINT SB_LINEUP = 0;
constexpr UINT SB_LINELEFT = 0;
constexpr UINT SB_LINEDOWN = 1;
constexpr UINT SB_LINERIGHT = 1;
constexpr UINT SB_PAGEUP = 2;
constexpr UINT SB_PAGELEFT = 2;
constexpr UINT SB_PAGEDOWN = 3;
constexpr UINT SB_PAGERIGHT = 3;
constexpr UINT SB_THUMBPOSITION = 4;
constexpr UINT SB_THUMBTRACK = 5;
constexpr UINT SB_TOP = 6;
constexpr UINT SB_LEFT = 6;
constexpr UINT SB_BOTTOM = 7;
constexpr UINT SB_RIGHT = 7;
constexpr UINT SB_ENDSCROLL = 8;

constexpr UINT SIF_RANGE = 0x0001;
constexpr UINT SIF_PAGE = 0x0002;
constexpr UINT SIF_POS = 0x0004;
constexpr UINT SIF_DISABLENOSCROLL = 0x0008;
constexpr UINT SIF_TRACKPOS = 0x0010;
constexpr UINT SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

struct SCROLLINFO {
    UINT cbSize = sizeof(SCROLLINFO);
    UINT fMask = 0;
    int nMin = 0;
    int nMax = 0;
    UINT nPage = 0;
    int nPos = 0;
    int nTrackPos = 0;
};
using LPSCROLLINFO = SCROLLINFO*;

constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

constexpr int COLOR_BTNSHADOW = 16;

constexpr UINT AFX_IDW_PANE_FIRST = 0xE900;

// What a frame needs to create its view: the view's class and the document.
struct CCreateContext {
    CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr;
};

class CView : public CWnd {
    DECLARE_DYNAMIC(CView)
public:
    CView();
    ~CView() override;

    CDocument* GetDocument() const { return m_pDocument; }
    // The frame the view sits in (the nearest frame window above it), or null.
    CFrameWnd* GetParentFrame() const;

    // The first update after creation: OnUpdate(nullptr, 0, nullptr).
    virtual void OnInitialUpdate();
    // The document changed; the default repaints the whole view.
    virtual void OnUpdate(CView* sender, LPARAM hint, CObject* hintObject);
    virtual void OnDraw(CDC* dc);
    // Before painting (info null) and before each printed page; a view that
    // knows it has no more pages clears info->m_bContinuePrinting.
    virtual void OnPrepareDC(CDC* dc, CPrintInfo* info = nullptr);

    // --- printing (mfcwnd/Print.h)
    // The print command: ID_FILE_PRINT with the print dialog,
    // ID_FILE_PRINT_DIRECT without it.
    void OnFilePrint();
    void OnFilePrintDirect();
    // Runs one print job on the program's printer; FALSE when it was
    // cancelled or the printer could not be opened.
    BOOL PrintJob(BOOL direct);
    virtual void OnActivateView(BOOL activate, CView* activateView, CView* deactiveView);

    // The view's handlers first, then its document's.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;

    // --- scrolling
    // code: LOBYTE the horizontal, HIBYTE the vertical SB_ code (0xFF none).
    virtual BOOL OnScroll(UINT scrollCode, UINT pos, BOOL doScroll = TRUE);
    virtual BOOL OnScrollBy(CSize sizeScroll, BOOL doScroll = TRUE);
    // Whether the bar exists and is enabled.
    bool HasScrollBar(int bar) const;
    BOOL SetScrollInfo(int bar, LPSCROLLINFO info, BOOL redraw = TRUE);
    BOOL GetScrollInfo(int bar, LPSCROLLINFO info, UINT mask = SIF_ALL) const;
    int GetScrollPos(int bar) const;
    int SetScrollPos(int bar, int pos, BOOL redraw = TRUE);
    // The largest position: range maximum - page + 1 (at least the minimum).
    int GetScrollLimit(int bar) const;
    // Moves the client area's content by dx, dy pixels (a full repaint here).
    void ScrollWindow(int dx, int dy, LPCRECT rect = nullptr, LPCRECT clip = nullptr);

    // Attaches the view to a document (the document's view list too).
    void SetDocument(CDocument* doc);

    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

protected:
    // The job's page range and the print dialog; the default shows the
    // dialog through DoPreparePrinting.
    virtual BOOL OnPreparePrinting(CPrintInfo* info);
    // The print dialog unless the job is direct; FALSE when cancelled.
    BOOL DoPreparePrinting(CPrintInfo* info);
    virtual void OnBeginPrinting(CDC* dc, CPrintInfo* info);
    // One page; the default draws the view with OnDraw.
    virtual void OnPrint(CDC* dc, CPrintInfo* info);
    virtual void OnEndPrinting(CDC* dc, CPrintInfo* info);

    int OnCreate(LPCREATESTRUCT createStruct) override;
    void OnDestroy() override;
    // A view is made on the heap by its frame and deletes itself once its
    // window is destroyed.
    void PostNcDestroy() override;
    void OnPaint() override;
    virtual void OnHScroll(UINT code, UINT pos);
    virtual void OnVScroll(UINT code, UINT pos);
    virtual BOOL OnEraseBkgnd(CDC* dc);
    virtual BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    virtual BOOL OnMouseHWheel(UINT flags, short delta, CPoint point);
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;

    CDocument* m_pDocument = nullptr;

private:
    struct Bar {
        QScrollBar* widget = nullptr;
        SCROLLINFO info;
    };
    Bar m_bars[2];
    bool m_settingScroll = false;
};
