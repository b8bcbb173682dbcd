// A toolbar control inside a dialog: a row of flat buttons, each with a
// command id, an image and a tooltip, over a QToolBar. A click sends the
// parent WM_COMMAND with the button's id, as a menu command does; a
// disabled button sends nothing. Before a tooltip shows, the parent is
// asked for its text (WM_NOTIFY TTN_NEEDTEXTW, idFrom the command id); a
// parent that does not answer leaves the button's own text.
//
// Check buttons form one check group per bar: pressing one releases the
// others. CCS_VERT stacks the buttons one per row.
//
// Growing it: separators and image lists of their own are new button kinds
// here; the dialog keeps sending its commands the same way.
#pragma once

#include <mfcwnd/CWnd.h>

#include <QIcon>

constexpr DWORD CCS_VERT = 0x0080;

class CToolBarCtrl : public CWnd {
    DECLARE_DYNAMIC(CToolBarCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Appends a button; the tooltip is its text too.
    void AddButton(UINT commandId, const QIcon& icon, const CString& tooltip);
    // Appends a button of the bar's check group.
    void AddCheckButton(UINT commandId, const QIcon& icon, const CString& tooltip);
    // Presses (or releases) a check button; FALSE for an unknown id.
    BOOL CheckButton(UINT commandId, BOOL check = TRUE);
    BOOL IsButtonChecked(UINT commandId) const;
    BOOL EnableButton(UINT commandId, BOOL enable = TRUE);
    BOOL IsButtonEnabled(UINT commandId) const;
    int GetButtonCount() const;
    // The tooltip of a button: the parent's answer, else the button's text.
    CString GetToolTipText(UINT commandId);
    void SetButtonSize(CSize size);
    // The window that receives the buttons' commands (the parent when null).
    void SetCommandTarget(CWnd* target) { m_pCommandTarget = target; }

protected:
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;

private:
    CWnd* m_pCommandTarget = nullptr;
};
