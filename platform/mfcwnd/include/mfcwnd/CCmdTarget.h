// Command targets and their message maps: tables of command handlers
// (WM_COMMAND by control or command id and notification code) that a class
// declares with DECLARE_MESSAGE_MAP and fills between BEGIN_MESSAGE_MAP and
// END_MESSAGE_MAP. A class's table is searched first, then its base's.
//
// Window messages other than commands reach the virtual handlers of CWnd
// (OnPaint, OnLButtonDown, ...) directly; a class overrides those.
#pragma once

#include <mfc/afx.h>
#include <mfcwnd/WinDefs.h>

class CCmdTarget;
using AFX_PMSG = void (CCmdTarget::*)();

enum AfxSig : UINT_PTR {
    AfxSig_end = 0,
    AfxSigCmd_v,      // void ()
    AfxSigCmd_RANGE,  // void (UINT id)
    AfxSigCmdUI,      // void (CCmdUI*)       ON_UPDATE_COMMAND_UI (mfcwnd/CmdUI.h)
    AfxSigCmd_EX,     // BOOL (UINT id)       ON_COMMAND_EX: FALSE routes on
    AfxSigNotify_v,   // void (NMHDR*, LRESULT*)  ON_NOTIFY, ON_NOTIFY_REFLECT (CWnd.h)
    AfxSigNotify_EX,  // BOOL (NMHDR*, LRESULT*)  ON_NOTIFY_REFLECT_EX: FALSE lets the parent see it too
};

class CCmdUI;

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;
    UINT nID;
    UINT nLastID;
    UINT_PTR nSig;
    AFX_PMSG pfn;                          // AfxSigCmd_v
    void (CCmdTarget::*pfnRange)(UINT);    // AfxSigCmd_RANGE
    void (CCmdTarget::*pfnUI)(CCmdUI*) = nullptr;  // AfxSigCmdUI
    BOOL (CCmdTarget::*pfnEx)(UINT) = nullptr;     // AfxSigCmd_EX
    void (CCmdTarget::*pfnNotify)(NMHDR*, LRESULT*) = nullptr;    // AfxSigNotify_v
    BOOL (CCmdTarget::*pfnNotifyEx)(NMHDR*, LRESULT*) = nullptr;  // AfxSigNotify_EX
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    // Runs the handler of command id with notification code nCode from the
    // message maps; false when none handles it. With nCode CN_UPDATE_COMMAND_UI
    // pExtra is the CCmdUI to update; with pHandlerInfo set, nothing runs and
    // the answer says whether a handler exists.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo);

    static const AFX_MSGMAP* GetThisMessageMap();

protected:
    virtual const AFX_MSGMAP* GetMessageMap() const;
};

#define DECLARE_MESSAGE_MAP()                     \
protected:                                        \
    const AFX_MSGMAP* GetMessageMap() const override; \
                                                  \
public:                                           \
    static const AFX_MSGMAP* GetThisMessageMap();

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                       \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                  \
    {                                                                                \
        using ThisClass [[maybe_unused]] = theClass;                                 \
        using TheBaseClass = baseClass;                                              \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {

#define END_MESSAGE_MAP()                                                                  \
    {0, 0, 0, 0, AfxSig_end, nullptr, nullptr, nullptr, nullptr}                           \
    }                                                                                      \
    ;                                                                                      \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
    return &messageMap;                                                                    \
    }

#define ON_CONTROL(code, id, memberFxn)                                             \
    {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(id), AfxSigCmd_v, \
     static_cast<AFX_PMSG>(&ThisClass::memberFxn), nullptr, nullptr, nullptr},
#define ON_COMMAND(id, memberFxn) ON_CONTROL(0, id, memberFxn)
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
// A control notification from any control with an id from id to idLast: void (UINT id).
#define ON_CONTROL_RANGE(code, id, idLast, memberFxn)                                                 \
    {WM_COMMAND, static_cast<UINT>(code), static_cast<UINT>(id), static_cast<UINT>(idLast), AfxSigCmd_RANGE, \
     nullptr, static_cast<void (CCmdTarget::*)(UINT)>(&ThisClass::memberFxn), nullptr, nullptr},
#define ON_COMMAND_RANGE(id, idLast, memberFxn)                                                   \
    {WM_COMMAND, 0, static_cast<UINT>(id), static_cast<UINT>(idLast), AfxSigCmd_RANGE,           \
     nullptr, static_cast<void (CCmdTarget::*)(UINT)>(&ThisClass::memberFxn), nullptr, nullptr},
