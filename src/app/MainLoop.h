// The application's hooks into the main loop: the window procedure in front
// of every window, the results of a failed handler, the cancel check of
// long operations, the shell's open command and the terminate handler.
#pragma once

#include <mfcwnd/afxwin.h>
#include <plotix_err/ErrorReporter.h>

// Every message of every window passes through here: exceptions of a
// handler are reported (no box during mouse moves) and the message gets the
// fallback result.
LRESULT AppWndProc(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam);
// The result of a message whose handler failed: -1 for WM_CREATE, 1 for
// WM_COMMAND, 0 otherwise; a failed paint is not repeated at once and a
// dialog whose initialisation failed ends with -1.
LRESULT WndProcFallbackResult(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam);
// Logs the window's title on WM_INITDIALOG.
void LogInitDialog(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam);

// What the cancel check does with a pending message of a long operation.
enum class PendingMessage { Pass, Drop, Interrupt };
// wParam is the virtual key for key messages and the hit-test code for
// non-client mouse messages.
PendingMessage ClassifyPendingMessage(UINT message, WPARAM wParam);

// True when the user chose to stop the running long operation.
BOOL CheckUserCancel();

// "The current operation was interrupted.  Do you wish to:" with
// "&Continue" and "&Abort".
class CCancelDlg : public CDialog {
    DECLARE_DYNAMIC(CCancelDlg)
    DECLARE_MESSAGE_MAP()
public:
    explicit CCancelDlg(CWnd* parent = nullptr);
    BYTE m_bAbort = 0;
    void OnAbort();
    static const DlgTemplate& Template();
};

// The path of a shell open command "[open("path")]": characters 7 up to the
// last three. False for commands shorter than 10 characters, other verbs,
// and (unsafe for a command line) paths holding a quote or starting with "--".
bool ParseDDEOpenPath(const CString& command, CString& path);

// Installed as the terminate handler: logs and ends the process with code 1.
[[noreturn]] void PlotixTerminate();
