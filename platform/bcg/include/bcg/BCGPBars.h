// The toolkit's bars and panes over Qt 5 Widgets: toolbars (QToolBar) whose
// buttons send their command ids to the bar's owner, a status bar
// (QStatusBar) of panes, docking panes (QDockWidget) with their client
// window, the visual manager's style choice, the toolbar customisation
// sheet, the context-menu manager and the workspace (registry base of the
// saved bar and pane layout).
#pragma once

#include <bcg/BCGPFrame.h>
#include <mfcwnd/Frame.h>
#include <mfcwnd/ResourceTables.h>

#include <map>
#include <memory>
#include <vector>

class QToolBar;
class QDockWidget;
class QLabel;
class QAction;

// --- bar styles
constexpr DWORD CBRS_FLOATING = 0x0001;
constexpr DWORD CBRS_SIZE_FIXED = 0x0002;
constexpr DWORD CBRS_SIZE_DYNAMIC = 0x0004;
constexpr DWORD CBRS_HIDE_INPLACE = 0x0008;
constexpr DWORD CBRS_TOOLTIPS = 0x0010;
constexpr DWORD CBRS_FLYBY = 0x0020;
constexpr DWORD CBRS_BORDER_LEFT = 0x0100;
constexpr DWORD CBRS_BORDER_TOP = 0x0200;
constexpr DWORD CBRS_BORDER_RIGHT = 0x0400;
constexpr DWORD CBRS_BORDER_BOTTOM = 0x0800;
constexpr DWORD CBRS_ALIGN_LEFT = 0x1000;
constexpr DWORD CBRS_ALIGN_TOP = 0x2000;
constexpr DWORD CBRS_ALIGN_RIGHT = 0x4000;
constexpr DWORD CBRS_ALIGN_BOTTOM = 0x8000;
constexpr DWORD CBRS_ALIGN_ANY = 0xF000;
constexpr DWORD CBRS_TOP = CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM;
constexpr DWORD CBRS_BOTTOM = CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP;
constexpr DWORD CBRS_LEFT = CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT;
constexpr DWORD CBRS_GRIPPER = 0x00400000;
constexpr DWORD TBSTYLE_FLAT = 0x0800;

// --- status bar pane styles
constexpr UINT SBPS_NORMAL = 0x0000;
constexpr UINT SBPS_NOBORDERS = 0x0100;
constexpr UINT SBPS_POPOUT = 0x0200;
constexpr UINT SBPS_DISABLED = 0x04000000;
constexpr UINT SBPS_STRETCH = 0x08000000;
constexpr UINT ID_SEPARATOR = 0;

// --- ids of the toolkit
constexpr UINT AFX_IDW_STATUS_BAR = 0xE801;
constexpr UINT AFX_IDW_MENUBAR = 0xE806;
constexpr UINT AFX_IDW_CONTROLBAR_FIRST = 0xE800;

// Docking pane options.
constexpr DWORD AFX_CBRS_FLOAT = 0x1;
constexpr DWORD AFX_CBRS_AUTOHIDE = 0x2;
constexpr DWORD AFX_CBRS_CLOSE = 0x4;
constexpr DWORD AFX_CBRS_RESIZE = 0x8;
constexpr DWORD AFX_DEFAULT_DOCKING_PANE_STYLE = AFX_CBRS_FLOAT | AFX_CBRS_AUTOHIDE | AFX_CBRS_CLOSE | AFX_CBRS_RESIZE;
enum BCGP_DOCK_METHOD { BCGP_DM_UNKNOWN, BCGP_DM_MOUSE, BCGP_DM_DBL_CLICK, BCGP_DM_SHOW, BCGP_DM_RECT, BCGP_DM_STANDARD };
enum BCGP_DOCK_TYPE { BCGP_DT_UNDEFINED = 0, BCGP_DT_IMMEDIATE = 1, BCGP_DT_STANDARD = 2, BCGP_DT_SMART = 0x80 };

// Shared by the bars: the Qt dock area of an alignment.
Qt::ToolBarArea BcgToolBarArea(DWORD align);
Qt::DockWidgetArea BcgDockArea(DWORD align);

// The base of bars docked in a toolkit frame.
class CBCGPBaseControlBar : public CWnd {
    DECLARE_DYNAMIC(CBCGPBaseControlBar)
public:
    // The bar's owner: the window its commands go to (the parent by default).
    void SetOwner(CWnd* owner) { m_pOwner = owner; }
    CWnd* GetOwner() const;
    DWORD GetCurrentAlignment() const { return m_dwAlignment; }
    void EnableDocking(DWORD align) { m_dwDockAlign = align; }
    DWORD GetEnabledAlignment() const { return m_dwDockAlign; }
    DWORD GetControlBarStyle() const { return m_dwBarStyle; }
    void SetControlBarStyle(DWORD style) { m_dwBarStyle = style; }
    DWORD GetBarStyle() const { return m_dwCBStyle; }
    void SetBarStyle(DWORD style) { m_dwCBStyle = style; }
    // Runs the update handlers of the bar's items with target as the
    // command route.
    virtual void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHndler);
    BOOL IsVisible() const;
    // Shows or hides the bar; a pane shown with activate comes to the front
    // of the tabs it shares its place with.
    void ShowControlBar(BOOL show, BOOL delay, BOOL activate);

protected:
    CWnd* m_pOwner = nullptr;
    DWORD m_dwAlignment = CBRS_ALIGN_TOP;
    DWORD m_dwDockAlign = 0;
    DWORD m_dwBarStyle = 0;
    DWORD m_dwCBStyle = 0;
};

class CBCGPToolBar : public CBCGPBaseControlBar {
    DECLARE_DYNCREATE(CBCGPToolBar)
public:
    CBCGPToolBar();
    ~CBCGPToolBar() override;

    BOOL CreateEx(CWnd* parent, DWORD ctrlStyle = TBSTYLE_FLAT,
                  DWORD style = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP, RECT borders = RECT{1, 1, 1, 1},
                  UINT id = 0xE803);
    // The buttons of the toolbar resource; FALSE when there is none.
    BOOL LoadToolBar(UINT resourceId);
    int GetCount() const;
    UINT GetItemID(int index) const;
    int CommandToIndex(UINT id) const;
    // The index of the button under the client point, -1 for none (a
    // separator or empty space).
    virtual int HitTest(CPoint point);
    // The command button at the end of the bar.
    void EnableCustomizeButton(BOOL enable, UINT customizeCmd, const CString& text);
    // Whether the bar is offered in the frame's toolbar lists.
    virtual BOOL AllowShowOnList() const { return TRUE; }
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHndler) override;
    QAction* GetAction(int index) const;

    // Images of user-defined buttons, shared by all toolbars.
    static BOOL SetUserImages(const std::vector<QImage>* images);
    static bool HasUserImages();
    // Every toolbar that exists.
    static const std::vector<CBCGPToolBar*>& GetAllToolbars();

    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

protected:
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;
    void AddButton(UINT id);
    void WatchButton(QAction* action);

    std::vector<QAction*> m_actions;  // separators included (id 0)
    QAction* m_pCustomize = nullptr;
    UINT m_nCustomizeCmd = 0;
};

class CBCGPStatusBar : public CBCGPBaseControlBar {
    DECLARE_DYNCREATE(CBCGPStatusBar)
public:
    CBCGPStatusBar();
    ~CBCGPStatusBar() override;
    BOOL Create(CWnd* parent, DWORD style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT id = AFX_IDW_STATUS_BAR);
    BOOL CreateEx(CWnd* parent, DWORD ctrlStyle, DWORD style, UINT id);
    BOOL SetIndicators(const UINT* ids, int count);
    int GetCount() const { return static_cast<int>(m_panes.size()); }
    int CommandToIndex(UINT id) const;
    void SetPaneInfo(int index, UINT id, UINT style, int width);
    void GetPaneInfo(int index, UINT& id, UINT& style, int& width) const;
    void SetPaneWidth(int index, int width);
    int GetPaneWidth(int index) const;
    void SetPaneStyle(int index, UINT style);
    UINT GetPaneStyle(int index) const;
    UINT GetItemID(int index) const;
    BOOL SetPaneText(int index, LPCTSTR text, BOOL update = TRUE);
    CString GetPaneText(int index) const;
    // The default width of a pane that was never given one.
    static constexpr int kDefaultPaneWidth = 100;
    // The width of the text in the bar's font.
    int MeasureText(const CString& text) const;
    // The pane's rectangle in the bar's client coordinates; FALSE without it.
    BOOL GetItemRect(int index, LPRECT rect) const;

    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

protected:
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;
    // WM_SETTEXT: the prompt goes into pane 0.
    virtual LRESULT OnSetText(WPARAM wParam, LPARAM lParam);
    void Relayout();

    struct Pane {
        UINT id = 0;
        UINT style = 0;
        int width = kDefaultPaneWidth;
        QLabel* label = nullptr;
    };
    std::vector<Pane> m_panes;
};

// A docking pane: the pane's client window (this CWnd) sits in a dock
// widget with the pane's title.
class CBCGPDockingControlBar : public CBCGPBaseControlBar {
    DECLARE_DYNCREATE(CBCGPDockingControlBar)
public:
    CBCGPDockingControlBar();
    ~CBCGPDockingControlBar() override;
    virtual BOOL Create(LPCTSTR title, CWnd* parent, const RECT& rect, BOOL hasGripper, UINT id, DWORD style,
                        DWORD tabbedStyle = 32, DWORD controlBarStyle = AFX_DEFAULT_DOCKING_PANE_STYLE);
    void SetIcon(HICON icon, BOOL big = FALSE);
    // Docks this pane beside bar (CBRS_ALIGN_* side of bar).
    BOOL DockToWindow(CBCGPDockingControlBar* bar, DWORD align);
    // Joins bar's tab group; setActive shows this pane's tab.
    CBCGPDockingControlBar* AttachToTabWnd(CBCGPDockingControlBar* bar, BCGP_DOCK_METHOD method,
                                           BOOL setActive = TRUE);
    QDockWidget* GetDockWidget() const { return m_pDock; }
    CString GetTitle() const;

protected:
    QDockWidget* m_pDock = nullptr;
};

// The look of the toolkit's bars: a style index of the visual manager (0
// blue, 1 silver, 2 black; other values keep the blue colours).
class CBCGPVisualManager {
public:
    static void SetDefaultManagerStyle(int style);
    static int GetStyle();
    // Gives the menu bar, menus, toolbars, status bars and docking panes
    // with their captions the colours of the style, and redraws them.
    static void RedrawAll();
};
enum { BCGP_VISUAL_OFFICE2010 = 1 };

// The toolbar customisation sheet: lists the frame's toolbars (those that
// allow it) with a check each for their visibility.
class CBCGPToolbarCustomize : public CWnd {
    DECLARE_DYNAMIC(CBCGPToolbarCustomize)
public:
    CBCGPToolbarCustomize(CFrameWnd* frame, BOOL autoSetFromMenus = FALSE, UINT flags = 0,
                          std::vector<CRuntimeClass*>* customButtons = nullptr);
    ~CBCGPToolbarCustomize() override;
    BOOL Create();
    virtual void OnHelp() {}
    CFrameWnd* GetFrame() const { return m_pFrame; }

protected:
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;
    void PostNcDestroy() override;
    CFrameWnd* m_pFrame;
    UINT m_nFlags;
};

// Context menus registered by name.
class CBCGPContextMenuManager {
public:
    BOOL AddMenu(LPCTSTR name, UINT resourceId);
    UINT GetMenuByName(LPCTSTR name) const;

private:
    std::map<CString, UINT> m_menus;
};

// The toolkit's state of the application: the registry base of the saved
// layout and the context-menu manager.
class CBCGPWorkspace {
public:
    CBCGPWorkspace();
    virtual ~CBCGPWorkspace();
    void SetRegistryBase(LPCTSTR base) { m_strRegistryBase = base ? base : u""; }
    const CString& GetRegistryBase() const { return m_strRegistryBase; }
    BOOL InitContextMenuManager();
    CBCGPContextMenuManager* GetContextMenuManager() const { return m_pContextMenuManager.get(); }
    // The layout of the frame's bars and panes, saved under the application
    // key + "\" + the registry base, and restored from there.
    BOOL SaveState(CFrameWnd* frame, const CString& appKey);
    BOOL LoadState(CFrameWnd* frame, const CString& appKey);
    void CleanState();

    static CBCGPWorkspace* GetWorkspace();

protected:
    CString m_strRegistryBase;
    std::unique_ptr<CBCGPContextMenuManager> m_pContextMenuManager;
};
