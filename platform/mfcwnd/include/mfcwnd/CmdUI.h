// Command update handlers: before a menu drops down and while the program
// is idle, every command shown in a menu or on a bar is routed with the
// notification CN_UPDATE_COMMAND_UI and a CCmdUI; the handler that takes it
// enables, checks or renames the item. A command without an update handler
// and without a command handler is disabled when the caller asks for that.
#pragma once

#include <mfcwnd/CCmdTarget.h>

class CMenu;
class CWnd;

constexpr int CN_COMMAND = 0;
constexpr int CN_UPDATE_COMMAND_UI = -1;

// Filled by OnCmdMsg when a caller only asks whether a handler exists.
struct AFX_CMDHANDLERINFO {
    CCmdTarget* pTarget = nullptr;
};

class CCmdUI {
public:
    CCmdUI() = default;
    virtual ~CCmdUI() = default;

    UINT m_nID = 0;
    UINT m_nIndex = 0;
    CMenu* m_pMenu = nullptr;
    CWnd* m_pOther = nullptr;  // the bar or control the item sits on
    BOOL m_bContinueRouting = FALSE;

    virtual void Enable(BOOL on = TRUE);
    virtual void SetCheck(int check = 1);  // 0 clear, 1 checked, 2 indeterminate
    virtual void SetRadio(BOOL on = TRUE) { SetCheck(on ? 1 : 0); }
    virtual void SetText(LPCTSTR text);
    // Lets the update continue to the next target of the route.
    void ContinueRouting() { m_bContinueRouting = TRUE; }

    // Routes the update through target; when no update handler takes it and
    // disableIfNoHandler is set, the item is enabled exactly when some
    // command handler exists for it. TRUE when a handler updated the item.
    BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);

    // What the handlers set (the item's state after DoUpdate).
    bool m_bEnabled = true;
    bool m_bEnableChanged = false;
    int m_nCheck = 0;
    bool m_bCheckChanged = false;
    CString m_strText;
    bool m_bTextChanged = false;
};

#define ON_UPDATE_COMMAND_UI(id, memberFxn)                                                                  \
    {WM_COMMAND, static_cast<UINT>(CN_UPDATE_COMMAND_UI), static_cast<UINT>(id), static_cast<UINT>(id),      \
     AfxSigCmdUI, nullptr, nullptr, static_cast<void (CCmdTarget::*)(CCmdUI*)>(&ThisClass::memberFxn), nullptr},
#define ON_UPDATE_COMMAND_UI_RANGE(id, idLast, memberFxn)                                                    \
    {WM_COMMAND, static_cast<UINT>(CN_UPDATE_COMMAND_UI), static_cast<UINT>(id), static_cast<UINT>(idLast),  \
     AfxSigCmdUI, nullptr, nullptr, static_cast<void (CCmdTarget::*)(CCmdUI*)>(&ThisClass::memberFxn), nullptr},
// A command handler that may pass the command on: it returns FALSE to let
// the route continue.
#define ON_COMMAND_EX(id, memberFxn)                                                                         \
    {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(id), AfxSigCmd_EX, nullptr, nullptr, nullptr,   \
     static_cast<BOOL (CCmdTarget::*)(UINT)>(&ThisClass::memberFxn)},
#define ON_COMMAND_EX_RANGE(id, idLast, memberFxn)                                                           \
    {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(idLast), AfxSigCmd_EX, nullptr, nullptr,        \
     nullptr, static_cast<BOOL (CCmdTarget::*)(UINT)>(&ThisClass::memberFxn)},
