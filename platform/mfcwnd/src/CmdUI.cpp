/*
 * Runs a command's update handler, which stores the enabled state, check mark and text here, along
 * with flags saying which were set.
 */
#include <mfcwnd/CmdUI.h>

void CCmdUI::Enable(BOOL on)
{
    m_bEnabled = on != FALSE;
    m_bEnableChanged = true;
}

void CCmdUI::SetCheck(int check)
{
    m_nCheck = check;
    m_bCheckChanged = true;
}

void CCmdUI::SetText(LPCTSTR text)
{
    m_strText = text ? text : u"";
    m_bTextChanged = true;
}

BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler)
{
    if (!target) return FALSE;
    m_bEnableChanged = false;
    if (target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr)) return TRUE;
    // Without an update handler, whether the target handles the command decides its state.
    if (disableIfNoHandler && !m_bEnableChanged) {
        AFX_CMDHANDLERINFO info;
        Enable(target->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
    }
    return FALSE;
}
