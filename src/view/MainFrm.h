// The program's single top-level window: the multi-document frame with the
// menu bar, six toolbars, the status bar and four docking panes around the
// area of the project's view windows. It owns the frame-level commands
// (help, web pages, feedback e-mail, pane focus, interface style, window
// layout reset), keeps the window placement and the look in the profile,
// shows menu prompts across the status bar, and hands a copied zoom state
// to a newly opened view window.
#pragma once

#include "DockLayerManager.h"
#include "DockPane.h"
#include "PlotixStatusBar.h"
#include "PlxToolBar.h"
#include "DocCoordManager.h"
#include "PlxDocDataView.h"
#include "PropertyInspectorPane.h"

#include "doc/CommandTable.h"

#include <bcg/BCGPFrame.h>

#include <array>
#include <memory>

#include <QRect>

class CPlotixView;

// The window rectangle of the corners kept in the profile, computed in 64
// bits and held to what a window can be: at least 1 x 1, at most Qt's
// largest widget size, placed where its far side still fits an int.
QRect StoredWindowRect(int x1, int y1, int x2, int y2);

// The frame's own commands (Help and View menus).
enum MainFrameCommandId : UINT {
    ID_WEB_KNOWLEDGE_BASE = 3750,    // "&Knowledge Base"
    ID_WEB_HOME_PAGE = 1109,         // "&Vantrel Software Home Page"
    ID_WEB_FAQ = 1111,               // "Frequently Asked &Questions"
    ID_TOOLBAR_CUSTOMIZE = 1444,     // "&Customize..."
    ID_WEB_PRODUCT_PAGE = 32924,     // "&Plotix Product Page"
    ID_HELP_TUTORIAL = 32925,        // "&Tutorial"
    ID_WINTAB_INFO = 32894,          // "&Wintab Info"
    ID_FEEDBACK_PROBLEM = 32967,     // "&Problem Report"
    ID_FEEDBACK_SUGGESTIONS = 32968,  // "&Suggestions"
    ID_FEEDBACK_INFORMATION = 32969,  // "&Information Request"
    ID_LOOK_BLACK = 32977,           // "Black"
    ID_LOOK_SILVER = 32978,          // "Silver"
    ID_LOOK_BLUE = 32979,            // "Blue"
    ID_FOCUS_DATA_PANE = 33062,      // "&Data Manager\tAlt+F11"
    ID_FOCUS_PROPERTY_PANE = 33063,  // "&Property Manager\tAlt+Enter"
    ID_FOCUS_LAYER_PANE = 33064,     // "&Layer Manager\tAlt+F7"
    ID_FOCUS_COORD_PANE = 33065,     // "&Coordinate Manager\tAlt+F9"
    ID_RESET_WINDOWS = 33101,        // "Reset &Windows"
    ID_VIEW_TOOLBARS = 33305,        // "&Toolbars": the place of the toolbar list
};

class CMainFrame : public CBCGPMDIFrameWnd {
    DECLARE_DYNCREATE(CMainFrame)
    DECLARE_MESSAGE_MAP()
public:
    CMainFrame();
    ~CMainFrame() override;

    bool RestoreWindowPlacement(bool noShowCommand);
    bool SaveWindowPlacement();
    void RemeasureStatusPanes();
    void SetVisualLook(int look);
    int GetVisualLook() const { return m_VisualLook; }
    void ResetWindowLayout();
    bool CheckForAnnouncement(bool launch);
    static CString GetFeedbackMailUrl(UINT commandId);
    static CString BuildFeedbackText();
    virtual void HtmlHelp(DWORD_PTR data, UINT command = 0);
    void OnUpdateFrameTitle(BOOL addToTitle) override;

    CPlotixStatusBar& GetStatusBar() { return m_wndStatusBar; }
    CDocLayerManager& GetLayerPane() { return m_wndLayerManager; }
    CDocCoordManager& GetCoordPane() { return m_wndCoordManager; }
    CPlxDocDataView& GetDataPane() { return m_wndDataManager; }
    CPropertyInspectorPane& GetPropertyPane() { return m_wndPropertyManager; }
    CPlxToolBar& GetToolBar(int index) { return m_ToolBars.at(static_cast<std::size_t>(index)); }
    // The active view window's plot view, or null.
    CPlotixView* GetActivePlotView() const;

    // Menu prompts: WM_INITMENUPOPUP and WM_MENUSELECT.
    void OnInitMenuPopup(HMENU popup, UINT index, BOOL sysMenu);
    void OnMenuSelect(UINT itemId, UINT flags, HMENU menu);
    bool IsPaneLayoutSaved() const { return m_SavedPaneWidth != -1; }
    // Applies a copied zoom state to the active plot view (the New Window
    // command's hand-over).
    void ApplyViewState(int originX, int originY, double zoom);

    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // The toolbar control ids, in creation order.
    static constexpr std::array<UINT, 6> kToolBarIds{BAR_STANDARD, BAR_DRAWING, BAR_IMAGE,
                                                     BAR_ARRANGE,  BAR_BOUNDARY, BAR_VIEW};

protected:
    int OnCreate(LPCREATESTRUCT createStruct) override;
    void OnClose() override;
    bool CreateToolBars();
    bool CreateDockingPanes();

    // Commands.
    void OnWintabInfo();
    void OnUpdateWintabInfo(CCmdUI* ui);
    void OnWebCommand(UINT id);
    void OnTutorial();
    void OnFeedback(UINT id);
    void OnUpdateAlwaysEnabled(CCmdUI* ui);
    void OnCustomize();
    void OnHelpFinder();
    void OnHelp();
    void OnContextHelp();
    void OnUpdateToolBarCheck(CCmdUI* ui);
    void OnFocusDataPane();
    void OnFocusPropertyPane();
    void OnFocusLayerPane();
    void OnFocusCoordPane();
    // Shows the pane in front of the tabs of its place and gives it the focus.
    static void BringPane(CBCGPDockingControlBar& pane);
    void OnLookBlue();
    void OnLookSilver();
    void OnLookBlack();
    void OnUpdateLookBlue(CCmdUI* ui);
    void OnUpdateLookSilver(CCmdUI* ui);
    void OnUpdateLookBlack(CCmdUI* ui);
    void OnResetWindows();

    CPlotixStatusBar m_wndStatusBar;
    CDocLayerManager m_wndLayerManager;
    CDocCoordManager m_wndCoordManager;
    CPlxDocDataView m_wndDataManager;
    CPropertyInspectorPane m_wndPropertyManager;
    std::unique_ptr<CBCGPMenuBar> m_pMenuBar;
    std::array<CPlxToolBar, 6> m_ToolBars;
    std::vector<QImage> m_UserImages;
    UINT m_SavedPaneId = 0;
    UINT m_SavedPaneStyle = 0;
    int m_SavedPaneWidth = -1;
    int m_MenuTracking = 0;
    int m_VisualLook = 1;
};
