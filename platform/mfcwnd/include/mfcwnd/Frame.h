// Frame windows: a CFrameWnd owns a QMainWindow with its menu bar (built
// from a menu resource), its accelerators, bars and the view in its middle.
// The multi-document frame holds an MDI area whose windows are
// CMDIChildWnd frames, each with its own view.
//
// Command routing: a frame hands a command first to its active view (the
// view, then its document), then to its own handlers, then to the
// application; the multi-document frame first to its active child frame.
// Menu items, bar buttons and accelerators send WM_COMMAND with their id
// to the frame; before a menu drops down, and while the program is idle,
// every item's update handler runs (CCmdUI) and enables or checks it.
#pragma once

#include <mfcwnd/View.h>

#include <vector>

class QMainWindow;
class QMdiArea;
class QMenu;
class QAction;
class QMenuBar;
class CMDIChildWnd;

// Frame styles: the caption shows the active document's title after the
// frame's own ("App - Doc"), or before it with FWS_PREFIXTITLE.
constexpr DWORD FWS_ADDTOTITLE = 0x00008000;
constexpr DWORD FWS_PREFIXTITLE = 0x00004000;

class CFrameWnd : public CWnd {
    DECLARE_DYNCREATE(CFrameWnd)
public:
    CFrameWnd();
    ~CFrameWnd() override;

    BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                const RECT& rect = RECT{0, 0, 640, 480}, CWnd* parent = nullptr, CCreateContext* context = nullptr);
    // Creates the frame with the menu, accelerators and title (string
    // resource) of the resource id; the context names the view to create.
    virtual BOOL LoadFrame(UINT resourceId, DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                           CWnd* parent = nullptr, CCreateContext* context = nullptr);

    // --- views
    CView* GetActiveView() const;
    void SetActiveView(CView* view, BOOL notify = TRUE);
    virtual CFrameWnd* GetActiveFrame() { return this; }
    virtual CDocument* GetActiveDocument();
    // Creates the context's view as this frame's client.
    CWnd* CreateView(CCreateContext* context, UINT id = AFX_IDW_PANE_FIRST);
    // Sends every view of the frame its initial update and shows the frame.
    virtual void InitialUpdateFrame(CDocument* doc, BOOL makeVisible);
    virtual void ActivateFrame(int showCommand = -1);
    virtual void OnUpdateFrameTitle(BOOL addToTitle);
    void SetTitle(LPCTSTR title) { m_strTitle = title ? title : u""; }
    const CString& GetTitle() const { return m_strTitle; }
    // The frame's top-level frame (itself for a top-level frame).
    CFrameWnd* GetTopLevelFrame();

    // --- commands
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // Runs the update handlers of every item of the menu bar's menus, the
    // bars and the accelerators.
    virtual void OnIdleUpdateCmdUI();
    // Updates the actions of a menu before it shows.
    void UpdateMenuActions(QMenu* menu);
    // The frame's menu (not owned; the frame's resource menu by default).
    HMENU GetMenu() const { return m_hMenu; }
    // Shows the menu in the frame's own menu bar; a frame whose bars show
    // the menu themselves passes nothing to Qt.
    void SetMenu(HMENU menu);
    HMENU m_hMenuDefault = nullptr;
    BOOL m_bAutoMenuEnable = TRUE;
    // The frame's number among the frames of its document: 0 while it is
    // the only one, otherwise 1, 2, ... in the order of the document's views.
    int m_nWindow = 0;

    // The status bar's prompt text (pane 0); empty while no status bar.
    virtual void SetMessageText(LPCTSTR text);
    CWnd* GetMessageBar();
    void SetMessageBar(CWnd* bar) { m_pMessageBar = bar; }

    virtual void RecalcLayout(BOOL notify = TRUE);
    QMainWindow* GetMainWindow() const;

    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // Windows whose update handlers run with the frame's idle update
    // (bars, panes); a window unregisters before it goes.
    void AddIdleUpdateWindow(CWnd* wnd);
    void RemoveIdleUpdateWindow(CWnd* wnd);

protected:
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;
    int OnCreate(LPCREATESTRUCT createStruct) override;
    void OnDestroy() override;
    // A frame is made on the heap and deletes itself once its window is
    // destroyed (closed, or its document closed).
    void PostNcDestroy() override;
    // A top-level frame other than the main window that is the only frame
    // of its document closes the document (after asking to save changes).
    void OnClose() override;
    virtual BOOL OnCreateClient(LPCREATESTRUCT createStruct, CCreateContext* context);
    // Places a new view's window in the frame.
    virtual void AttachViewWidget(QWidget* widget);
    // The menu bar of the frame's own window (the MDI frame's).
    void BuildMenuBar();
    void InstallAccelerators(UINT resourceId);

    CString m_strTitle;
    UINT m_nIDHelp = 0;
    CView* m_pViewActive = nullptr;
    HMENU m_hMenu = nullptr;
    CWnd* m_pMessageBar = nullptr;
    CCreateContext* m_pCreateContext = nullptr;
    std::vector<CWnd*> m_idleWindows;
};

class CMDIFrameWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIFrameWnd)
public:
    // The active child frame, or null; maximized tells whether it is.
    CMDIChildWnd* MDIGetActive(BOOL* maximized = nullptr) const;
    void MDIActivate(CWnd* child);
    void MDICascade();
    void MDITile();
    QMdiArea* GetMdiArea() const { return m_pMdiArea; }
    std::vector<CMDIChildWnd*> GetChildFrames() const;

    CFrameWnd* GetActiveFrame() override;
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;

    // The window list at the end of the Window menu (the pop-up that holds
    // the Window commands): "&1 title" for each of the first nine child
    // frames in the order they were made, the active one checked, then
    // "&More Windows..." when there are more. Made again each time the
    // menu drops down.
    void UpdateWindowList(QMenu* menu);
    static constexpr UINT kWindowListShown = 9;

protected:
    BOOL OnCreateClient(LPCREATESTRUCT createStruct, CCreateContext* context) override;
    // "More Windows...": every child frame to choose from.
    void OnMoreWindows();
    // A window chosen from the list comes to the front, restored when it was minimized.
    void ActivateListed(CMDIChildWnd* child);
    QMdiArea* m_pMdiArea = nullptr;
};

class CMDIChildWnd : public CFrameWnd {
    DECLARE_DYNCREATE(CMDIChildWnd)
public:
    // Creates the child frame inside the MDI frame (the application's main
    // window when parent is null), with its view from the context.
    BOOL LoadFrame(UINT resourceId, DWORD style = WS_CHILD | WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                   CWnd* parent = nullptr, CCreateContext* context = nullptr) override;
    CMDIFrameWnd* GetMDIFrame() const { return m_pMDIFrame; }
    void MDIActivate();
    void MDIMaximize();
    void MDIRestore();
    void MDIDestroy();
    BOOL IsZoomed() const;
    BOOL IsIconic() const;
    void ActivateFrame(int showCommand = -1) override;
    void OnUpdateFrameTitle(BOOL addToTitle) override;

protected:
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;
    void AttachViewWidget(QWidget* widget) override;
    void OnDestroy() override;
    CMDIFrameWnd* m_pMDIFrame = nullptr;
};

// The frame of a window (itself, or the nearest frame window above it).
CFrameWnd* AfxGetParentFrame(const CWnd* wnd);

namespace mfcwnd {
// Fills a menu bar (or a pop-up menu) with the items of menu; choosing an
// item sends WM_COMMAND with its id to target, and before a pop-up shows,
// target's frame runs the update handlers of its items (WM_INITMENUPOPUP,
// WM_MENUSELECT and the prompts go to the frame too).
void FillMenu(QMenuBar* bar, QMenu* popup, HMENU menu, CWnd* target);
// The command id of an action made by FillMenu or a toolbar (0 for none).
UINT ActionCommand(const QAction* action);
void SetActionCommand(QAction* action, UINT id);
// Applies an update to an action: enabled, checked, text.
void ApplyCmdUI(QAction* action, const CCmdUI& ui);
// The prompt of a command: its string resource up to the first line feed.
CString CommandPrompt(UINT id);
}  // namespace mfcwnd
