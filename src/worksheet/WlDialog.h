// The worksheet layer's dialog helpers: the message box with F1 help, the
// owner of the layer's boxes, reading and checking numbers typed into
// controls, a few control and text utilities, and the progress adapter.
#pragma once

#include "worksheet/WksLib.h"
#include "worksheet/WlReport.h"

#include <mfcwnd/CWnd.h>
#include <mfcwnd/WinDefs.h>

#include <initializer_list>

class CWnd;

namespace wkslib2 {

constexpr UINT MB_DEFBUTTON2 = 0x00000100;

// Dialogs of the layer run from templates with plain dialog procedures.
// The procedure's parameter record lives in the dialog's DWLP_USER slot.
INT_PTR wlRunDialog(CWnd* owner, UINT dialogId, INT_PTR (*procedure)(HWND, UINT, WPARAM, LPARAM), LPARAM parameter);
HWND wlCreateDialog(CWnd* owner, UINT dialogId, INT_PTR (*procedure)(HWND, UINT, WPARAM, LPARAM), LPARAM parameter);

// The handler of one message of a dialog: each dialog has its subclass with its help table and help id.
class wlDlgHandler {
public:
    struct HelpPair {
        int control;
        UINT helpId;
    };
    wlDlgHandler(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
        : m_dialog(dialog), m_message(message), m_wParam(wParam), m_lParam(lParam)
    {
    }
    virtual ~wlDlgHandler() = default;
    virtual const HelpPair* HelpTable() const = 0;
    virtual UINT HelpId() const = 0;
    virtual HWND Window() const { return m_dialog; }
    // WM_HELP and WM_CONTEXTMENU: the dialog's help page unless Shift is down.
    INT_PTR OnHelp();
    // WM_HELP, WM_CONTEXTMENU and the context-help system command; FALSE for any other message.
    INT_PTR OnHelpMessages();
    // A WM_COMMAND other than the handler's own: Cancel ends the dialog with 2.
    INT_PTR OnOtherCommand();

protected:
    HWND m_dialog;
    UINT m_message;
    WPARAM m_wParam;
    LPARAM m_lParam;
};

// The dialog procedure of a handler class (one handler object per message):
// an exception that escapes is reported with the source unit and the
// message answers false.
template <typename Handler>
INT_PTR HandleDialogMessage(const char16_t* source, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        Handler handler(dialog, message, wParam, lParam);
        return handler.Handle();
    } catch (...) {
        ReportCurrentException(source, __LINE__);
        return FALSE;
    }
}

// A control of a dialog run by a procedure, as its control class, for the
// time of one message (the dialog keeps owning the control).
template <typename T>
class DlgItemAs {
public:
    DlgItemAs(HWND dialog, int id)
    {
        if (CWnd* item = CWnd::FromHandle(dialog)->GetDlgItem(id)) m_control.AttachTemporary(item->GetSafeHwnd());
    }
    T* operator->() { return &m_control; }
    T* get() { return &m_control; }

private:
    T m_control;
};

int wlMessageBox(CWnd* owner, const shr::GString& text, const shr::GString& caption, UINT style, UINT helpId);
CWnd* wlGetOwnerWindow();
// The help id that F1 shows while a box of the layer is open (0: none).
UINT wlCurrentHelpId();
// A dialog's help messages: WM_HELP and WM_CONTEXTMENU show the help page
// unless Shift is down, the context-help system command shows it always
// (TRUE); FALSE for any other message.
INT_PTR wlHelpMessage(UINT message, WPARAM wParam, UINT helpId);

// A control's text, set and enabled by id (a missing control: nothing).
shr::GString ControlText(CWnd* dialog, int control);
void SetControlText(CWnd* dialog, int control, const shr::GString& text);
void EnableControl(CWnd* dialog, int control, bool enable);
bool ReadDlgDouble(CWnd* dialog, int control, double& value);
// A number as typed, with the user's decimal sign; false when the text does not start with one.
bool ParseDlgDouble(shr::GString text, double& value);
// Range kinds 0 (any number) to 8, as in RangeMessage; a refused entry is a field warning.
bool GetDlgDouble(CWnd* dialog, int control, double& value, int kind, double low, double high);
bool GetDlgInt(CWnd* dialog, int control, int& value, int kind, int low, int high);
void SetDlgDouble(CWnd* dialog, int control, const char16_t* format, double value);
int GetCheckedRadio(CWnd* dialog, int firstId, int lastId);
// Makes the radio buttons a group of their own; the others of the dialog no longer exclude them.
void GroupRadioButtons(CWnd* dialog, std::initializer_list<int> ids);
// Inserts text into buffer at position; 0 and no change when the result
// would not fit in capacity characters (with its NUL).
int InsertText(std::u16string& buffer, const shr::GString& text, int position, int capacity);
int InsertIntoEdit(CWnd* edit, const shr::GString& text, int position, int capacity);
bool LoadText(UINT id, shr::GString& text);
void CopyText(char16_t* destination, const char16_t* source, int capacity);

// Long operations: a step callback that answers false to cancel.
class wlProgressHook {
public:
    virtual ~wlProgressHook() = default;
    virtual bool Step(int n) = 0;
};

// Reports progress to the host's progress bridge, at most once per
// hundredth of the way.
class CSafeWksLibProgress {
public:
    CSafeWksLibProgress(const shr::GString& title, int a, int b);
    virtual ~CSafeWksLibProgress();
    CSafeWksLibProgress(const CSafeWksLibProgress&) = delete;
    CSafeWksLibProgress& operator=(const CSafeWksLibProgress&) = delete;
    bool SetFraction(double fraction);
    bool SetStep(int n);
    int total = 0;
    // The last reported fraction, shared by every adapter of the process.
    static double& LastReported();
};

}  // namespace wkslib2
