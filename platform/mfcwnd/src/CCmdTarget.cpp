/*
 * Finds the handler of a command in the message maps and calls it. The search goes from the
 * object's own class to its base classes through pfnGetBaseMap, so a derived class's entry wins. A
 * FALSE answer tells the caller that nobody here took the command and it may ask another target.
 */
#include <mfcwnd/CCmdTarget.h>
#include <mfcwnd/CmdUI.h>

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr, nullptr, nullptr, nullptr}};
    static const AFX_MSGMAP map = {nullptr, &entries[0]};
    return &map;
}

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSig_end; ++e) {
            if (e->nMessage != WM_COMMAND || e->nCode != static_cast<UINT>(nCode)) continue;
            if (nID < e->nID || nID > e->nLastID) continue;
            if (pHandlerInfo) {
                // A caller that passes this record only asks who would handle the command, so the
                // handler isn't run.
                static_cast<AFX_CMDHANDLERINFO*>(pHandlerInfo)->pTarget = this;
                return TRUE;
            }
            if (e->nSig == AfxSigCmdUI) {
                auto* ui = static_cast<CCmdUI*>(pExtra);
                if (!ui) return FALSE;
                // Cleared before the call; a handler that sets it again hands the update on to the
                // next matching entry.
                ui->m_bContinueRouting = FALSE;
                (this->*(e->pfnUI))(ui);
                if (ui->m_bContinueRouting) continue;
                return TRUE;
            }
            if (e->nSig == AfxSigCmd_EX) {
                // A FALSE from this kind of handler continues the search.
                if ((this->*(e->pfnEx))(nID)) return TRUE;
                continue;
            }
            if (e->nSig == AfxSigCmd_RANGE) {
                (this->*(e->pfnRange))(nID);
            } else {
                (this->*(e->pfn))();
            }
            return TRUE;
        }
    }
    return FALSE;
}
