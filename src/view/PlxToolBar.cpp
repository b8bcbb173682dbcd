#include "PlxToolBar.h"

#include "MainFrm.h"

#include <mfcwnd/AfxRes.h>
#include <mfcwnd/DialogProc.h>
#include <winapi/VirtualKeys.h>

#include <QAction>
#include <QMenuBar>

IMPLEMENT_DYNAMIC(CPlxToolBar, CBCGPToolBar)
IMPLEMENT_DYNAMIC(CManagerToolBar, CPlxToolBar)
IMPLEMENT_DYNCREATE(CPlotixToolBar, CBCGPToolBar)
IMPLEMENT_DYNAMIC(CPlxMenuBar, CBCGPMenuBar)
IMPLEMENT_DYNAMIC(CCustomizeToolbarDlg, CBCGPToolbarCustomize)

void CPlxToolBar::OnUpdateCmdUI(CFrameWnd*, BOOL disableIfNoHndler)
{
    // the owner's route, so that a bar inside a pane follows the pane's handlers
    CWnd* owner = GetOwner();
    auto* frame = dynamic_cast<CFrameWnd*>(owner);
    if (frame) {
        CBCGPToolBar::OnUpdateCmdUI(frame, disableIfNoHndler);
        return;
    }
    for (int i = 0; i < GetCount(); ++i) {
        const UINT id = GetItemID(i);
        if (!id || !owner) continue;
        CCmdUI ui;
        ui.m_nID = id;
        ui.m_pOther = this;
        ui.DoUpdate(owner, disableIfNoHndler);
        mfcwnd::ApplyCmdUI(GetAction(i), ui);
    }
}

CWnd* CPlxToolBar::StickyTarget() { return GetOwner(); }

void CPlxToolBar::OnLButtonDblClk(UINT flags, CPoint point)
{
    if (HitTest(point) != -1) {
        if (CWnd* target = StickyTarget()) target->SendMessage(WM_COMMAND, ID_STICKY_TOOL, 0);
        return;
    }
    CBCGPToolBar::OnLButtonDblClk(flags, point);
}

void CManagerToolBar::OnLButtonDblClk(UINT flags, CPoint point) { CBCGPToolBar::OnLButtonDblClk(flags, point); }

void CPlotixToolBar::OnLButtonDblClk(UINT flags, CPoint point)
{
    if (HitTest(point) != -1) {
        if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, ID_STICKY_TOOL, 0);
        return;
    }
    CBCGPToolBar::OnLButtonDblClk(flags, point);
}

void CPlxMenuBar::OnLButtonDblClk(UINT flags, CPoint point)
{
    // a menu bar has no buttons of its own to stick to a tool here; the
    // double-click on an item sends the sticky command as a toolbar does
    if (auto* bar = qobject_cast<QMenuBar*>(GetWidget())) {
        if (QAction* action = bar->actionAt(QPoint(point.x, point.y)); action && !action->isSeparator()) {
            CWnd* owner = GetParent();
            if (owner) owner->SendMessage(WM_COMMAND, ID_STICKY_TOOL, 0);
            return;
        }
    }
    CBCGPMenuBar::OnLButtonDblClk(flags, point);
}

BOOL CPlxMenuBar::PreTranslateMessage(MSG* msg)
{
    // the main frame's menu stands in for the system menu
    if (CWnd* main = AfxGetMainWnd())
        if (auto* frame = dynamic_cast<CFrameWnd*>(main); frame && IsMenu(frame->GetMenu()))
            m_hSysMenu = frame->GetMenu();
    return CBCGPMenuBar::PreTranslateMessage(msg);
}

BOOL CCustomizeToolbarDlg::PreTranslateMessage(MSG* msg)
{
    if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_F1) {
        OnHelp();
        return TRUE;
    }
    return CBCGPToolbarCustomize::PreTranslateMessage(msg);
}

// The sheet's own topic: that of the command that opens it.
void CCustomizeToolbarDlg::OnHelp()
{
    if (auto* frame = dynamic_cast<CMainFrame*>(GetFrame()))
        frame->HtmlHelp(HID_BASE_COMMAND + ID_TOOLBAR_CUSTOMIZE, HH_HELP_CONTEXT);
}
