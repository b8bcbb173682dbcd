// A toolbar control inside a dialog: a row of flat buttons, each with a
// command id, an image and a tooltip, over a QToolBar. A click sends the
// parent WM_COMMAND with the button's id, as a menu command does; a
// disabled button sends nothing.
//
// Growing it: separators, check buttons and image lists of their own are
// new button kinds here; the dialog keeps sending its commands the same way.
#pragma once

#include <mfcwnd/CWnd.h>

#include <QIcon>

class CToolBarCtrl : public CWnd {
    DECLARE_DYNAMIC(CToolBarCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // Appends a button; the tooltip is its text too.
    void AddButton(UINT commandId, const QIcon& icon, const CString& tooltip);
    BOOL EnableButton(UINT commandId, BOOL enable = TRUE);
    BOOL IsButtonEnabled(UINT commandId) const;
    int GetButtonCount() const;
    void SetButtonSize(CSize size);
    // The window that receives the buttons' commands (the parent when null).
    void SetCommandTarget(CWnd* target) { m_pCommandTarget = target; }

protected:
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;

private:
    CWnd* m_pCommandTarget = nullptr;
};
