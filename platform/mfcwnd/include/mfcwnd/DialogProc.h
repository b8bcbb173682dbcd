// Dialogs run by a plain dialog procedure: the dialog is built from a
// template registered under its id, and the procedure receives
// WM_INITDIALOG (with the caller's parameter), WM_COMMAND for buttons,
// WM_HELP for F1, WM_SYSCOMMAND with SC_CONTEXTHELP for Shift+F1, and
// WM_CLOSE, all from the dialog's real Qt events. A procedure that answers
// FALSE leaves the message to the dialog's own handling.
#pragma once

#include <mfcwnd/Dialog.h>

using DLGPROC = INT_PTR (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

constexpr UINT WM_HELP = 0x0053;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr WPARAM SC_CONTEXTHELP = 0xF180;
constexpr int DWLP_USER = 16;
// Help contexts of commands (and the tools they start) and of dialog
// templates: the base plus the command's or the template's id.
constexpr DWORD_PTR HID_BASE_COMMAND = 0x10000;
constexpr DWORD_PTR HID_BASE_RESOURCE = 0x20000;
constexpr UINT HH_HELP_CONTEXT = 0x000F;
// The topic that stands for a help context in the help's map: "0x" and the
// context in upper-case hexadecimal digits ("0x200C8"). CWinApp::HtmlHelp
// with HH_HELP_CONTEXT and a context other than 0 shows the page of that
// topic; CWinApp::ResolveHelpPage looks a topic that is no page of its own
// up in the map "topics.map" beside the pages (lines "<topic>
// <page>[#part]", "#" lines are remarks, topics compared without regard to
// case).
CString AfxHelpContextTopic(DWORD_PTR context);

// Templates by id, for the dialogs that procedures run.
void AfxRegisterDialogTemplate(const DlgTemplate* dialogTemplate);
const DlgTemplate* AfxFindDialogTemplate(UINT id);

// Runs the dialog modally: the value given to EndDialog, or -1 when there is no such template.
INT_PTR DialogBoxParamW(void* instance, UINT templateId, HWND owner, DLGPROC procedure, LPARAM parameter);
// Creates and shows the dialog without running it modally; null when there is no such template.
HWND CreateDialogParamW(void* instance, UINT templateId, HWND owner, DLGPROC procedure, LPARAM parameter);
BOOL EndDialog(HWND dialog, INT_PTR result);
// The dialog's slots (DWLP_USER holds the caller's record).
LONG_PTR GetWindowLongPtrW(HWND window, int index);
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId);

// Sends the help keys that reach the window's widget to the window: F1 as
// WM_HELP, Shift+F1 as WM_SYSCOMMAND with SC_CONTEXTHELP. Every dialog
// window and property sheet with its pages has it; either message that the
// dialog (or sheet) leaves to the default shows AfxShowWindowHelp.
void AfxRouteHelpKeys(CWnd* window);
// Shows the title bar's help button; pressing it sends the window
// WM_SYSCOMMAND with SC_CONTEXTHELP.
void AfxEnableContextHelpButton(CWnd* window);
// The window's help, as the context-help command opens it: the
// application's help on the window's dialog template (a property sheet's:
// its active page's), else the help's contents.
void AfxShowWindowHelp(CWnd* window);
