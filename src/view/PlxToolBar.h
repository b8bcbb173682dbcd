// The program's toolbars and menu bar: a double-click on a button sends the
// sticky command (1121) that makes the current tool stay; the layer pane's
// toolbar keeps the toolkit's behaviour and is never listed; the
// customisation sheet opens its help with F1.
#pragma once

#include <bcg/BCGPBars.h>

// The command that makes the current tool sticky (never on a menu).
constexpr UINT ID_STICKY_TOOL = 1121;

class CPlxToolBar : public CBCGPToolBar {
    DECLARE_DYNAMIC(CPlxToolBar)
public:
    // Updates the buttons with the bar's owner as command target, so that a
    // toolbar inside a pane is enabled by that pane's update handlers.
    void OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHndler) override;
    void OnLButtonDblClk(UINT flags, CPoint point) override;

protected:
    // Where the sticky command goes: the owner (else the parent).
    virtual CWnd* StickyTarget();
};

class CManagerToolBar : public CPlxToolBar {
    DECLARE_DYNAMIC(CManagerToolBar)
public:
    BOOL AllowShowOnList() const override { return FALSE; }
    void OnLButtonDblClk(UINT flags, CPoint point) override;
};

class CPlotixToolBar : public CBCGPToolBar {
    DECLARE_DYNCREATE(CPlotixToolBar)
public:
    void OnLButtonDblClk(UINT flags, CPoint point) override;
};

class CPlxMenuBar : public CBCGPMenuBar {
    DECLARE_DYNAMIC(CPlxMenuBar)
public:
    void OnLButtonDblClk(UINT flags, CPoint point) override;
    BOOL PreTranslateMessage(MSG* msg) override;
    // The system menu the bar took from the main frame (null when none).
    HMENU GetSystemMenu() const { return m_hSysMenu; }

private:
    HMENU m_hSysMenu = nullptr;
};

class CCustomizeToolbarDlg : public CBCGPToolbarCustomize {
    DECLARE_DYNAMIC(CCustomizeToolbarDlg)
public:
    using CBCGPToolbarCustomize::CBCGPToolbarCustomize;
    // F1 opens the help.
    BOOL PreTranslateMessage(MSG* msg) override;
    void OnHelp() override;
};
