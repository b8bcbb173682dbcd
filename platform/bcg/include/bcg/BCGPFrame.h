// The toolkit's multi-document frame and its menu bar.
#pragma once

#include <mfcwnd/afxwin.h>

#include <map>
#include <vector>

class CBCGPMenuBar;
class CBCGPBaseControlBar;

class CBCGPMDIFrameWnd : public CMDIFrameWnd {
    DECLARE_DYNCREATE(CBCGPMDIFrameWnd)
public:
    ~CBCGPMDIFrameWnd() override;
    // The menu bar follows the active child frame: the menu of its document
    // template while one is active, the frame's own menu while none is.
    // going is a child frame on its way out, no longer counted. The user
    // switching windows calls it; child frames call it when they show and
    // when they go.
    void UpdateFrameMenu(CMDIChildWnd* going = nullptr);

    // The frame's menu bar, or null when it has none.
    CBCGPMenuBar* GetMenuBar() const { return m_pMenuBar; }

    // Docking of bars and panes (BCGPDocking.cpp): the sides where bars
    // may dock, the sides of auto-hidden panes, and where a bar docks.
    BOOL EnableDocking(DWORD align);
    BOOL EnableAutoHideBars(DWORD align);
    void DockControlBar(CBCGPBaseControlBar* bar);
    // Puts bar to the left of leftOf, in leftOf's dock row.
    void DockControlBarLeftOf(CBCGPBaseControlBar* bar, CBCGPBaseControlBar* leftOf);
    // Toolbars that the user may create, with these control ids.
    BOOL EnableUserDefinedToolbars(UINT firstId, UINT lastId);
    // The toolbar list in the View menu item and context menus.
    void EnableToolbarMenu(UINT customizeCmd, const CString& customizeText, UINT placeholderCmd);
    void EnableDockingMode(int mode) { m_nDockingMode = mode; }
    int GetDockingMode() const { return m_nDockingMode; }
    BOOL ShowControlBar(CBCGPBaseControlBar* bar, BOOL show, BOOL delay, BOOL activate);
    // The toolbar-list placeholder command and the customise command.
    UINT GetToolbarMenuPlaceholder() const { return m_nToolbarPlaceholder; }
    UINT GetToolbarCustomizeCommand() const { return m_nToolbarCustomizeCmd; }
    // Bars of the frame, in creation order.
    const std::vector<CBCGPBaseControlBar*>& GetControlBars() const { return m_bars; }
    void AddControlBar(CBCGPBaseControlBar* bar);
    void RemoveControlBar(CBCGPBaseControlBar* bar);

protected:
    BOOL OnCreateClient(LPCREATESTRUCT createStruct, CCreateContext* context) override;

private:
    friend class CBCGPMenuBar;
    // The menus of the document templates by resource id, loaded once.
    std::map<UINT, HMENU> m_templateMenus;
    CBCGPMenuBar* m_pMenuBar = nullptr;
    std::vector<CBCGPBaseControlBar*> m_bars;
    DWORD m_dwDockAlign = 0;
    DWORD m_dwAutoHideAlign = 0;
    int m_nDockingMode = 0;
    UINT m_nUserToolbarFirst = 0;
    UINT m_nUserToolbarLast = 0;
    UINT m_nToolbarPlaceholder = 0;
    UINT m_nToolbarCustomizeCmd = 0;
    CString m_strToolbarCustomizeText;
};

// A menu bar over a menu; created in a toolkit frame, it becomes that
// frame's menu bar.
class CBCGPMenuBar : public CWnd {
    DECLARE_DYNCREATE(CBCGPMenuBar)
public:
    ~CBCGPMenuBar() override;
    BOOL Create(CWnd* parent, UINT id = 0xE801);
    // Shows the items of menu (not owned).
    void CreateFromMenu(HMENU menu);
    HMENU GetHMenu() const { return m_hMenu; }

protected:
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;

private:
    HMENU m_hMenu = nullptr;
    CBCGPMDIFrameWnd* m_pFrame = nullptr;
};
