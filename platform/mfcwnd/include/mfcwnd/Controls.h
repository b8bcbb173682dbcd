// Standard controls over Qt widgets: static text and icons (QLabel),
// buttons (QPushButton, QCheckBox, QRadioButton), edits (QLineEdit,
// QPlainTextEdit for multi-line ones), combo boxes (QComboBox) and list
// boxes (QListWidget). Edits tell their parent EN_CHANGE and EN_KILLFOCUS.
#pragma once

#include <mfcwnd/CWnd.h>

namespace mfcwnd {
// The standard behaviour of a control's own messages (STM_SETICON,
// EM_SETSEL, ...); false when the widget does not know the message.
bool ControlDefProc(QWidget* widget, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
// Sizes a control whose window height means more than its widget's: a
// drop-down combo box keeps the height of its selection field and opens a
// list as tall as the rest. False for other widgets (they are resized as
// they are).
bool ResizeControl(QWidget* widget, int cx, int cy);
}  // namespace mfcwnd

class CStatic : public CWnd {
    DECLARE_DYNAMIC(CStatic)
public:
    BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id = 0xFFFF);
    HICON SetIcon(HICON icon);
    HICON GetIcon() const;

protected:
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;
};

// A button. An owner-drawn one (BS_OWNERDRAW) paints through DrawItem
// (mfcwnd/OwnerDraw.h); the default draws the standard push button.
class CButton : public CWnd {
    DECLARE_DYNAMIC(CButton)
public:
    BOOL Create(LPCTSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int GetCheck() const;
    void SetCheck(int check);
    virtual void DrawItem(LPDRAWITEMSTRUCT drawItem);

protected:
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;
};

class CEdit : public CWnd {
    DECLARE_DYNAMIC(CEdit)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetSel(int start, int end, BOOL noScroll = FALSE);
    void SetLimitText(UINT max);

protected:
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;
};

// A combo box. The height given at creation is that of the opened list
// (as with drop-down styles); CBS_SORT keeps the entries in case-blind
// alphabetical order. With CBS_OWNERDRAWFIXED every list item and the
// selection field are drawn by DrawItem (DRAWITEMSTRUCT, the selection
// field with ODS_COMBOBOXEDIT).
class CComboBox : public CWnd {
    DECLARE_DYNAMIC(CComboBox)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    int AddString(LPCTSTR text);
    int InsertString(int index, LPCTSTR text);
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    void GetLBText(int index, CString& text) const;
    int FindStringExact(int startAfter, LPCTSTR text) const;
    int SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;
    // Index -1: the height of the selection field; else that of a list item.
    int GetItemHeight(int index) const;
    int SetItemHeight(int index, UINT height);
    // Draws one item of an owner-drawn combo box; the default hands the
    // record to the parent as WM_DRAWITEM.
    virtual void DrawItem(LPDRAWITEMSTRUCT drawItem);
    // Opens the list.
    void ShowDropDown(BOOL show = TRUE);

protected:
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;
};

// A list box of rows with item data. LBS_SORT keeps the rows in case-blind
// alphabetical order; LBS_NOTIFY sends LBN_SELCHANGE and LBN_DBLCLK;
// LBS_EXTENDEDSEL lets several rows be selected (GetSel, SetSel).
class CListBox : public CWnd {
    DECLARE_DYNAMIC(CListBox)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    // The index where the row landed.
    int AddString(LPCTSTR text);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    void GetText(int index, CString& text) const;
    int SetItemData(int index, DWORD_PTR data);
    DWORD_PTR GetItemData(int index) const;
    // The row lands at index (-1: at the end), whatever the sorting.
    int InsertString(int index, LPCTSTR text);
    int DeleteString(int index);
    // Several selected rows: whether a row is selected, (de)selecting a row
    // or, with index -1, every row; the row with the focus frame.
    int GetSel(int index) const;
    int SetSel(int index, BOOL select = TRUE);
    int GetSelCount() const;
    int GetCaretIndex() const;

protected:
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;
};

// Sends WM_COMMAND with the control's id and notification code to its parent.
void AfxNotifyParent(QWidget* control, UINT code);
// Make the child widget that a control of this kind and style stands for,
// wired to send its notifications to the parent window; with an owner, the
// widget's events go to that window.
QWidget* AfxMakeButtonWidget(CWnd* owner, QWidget* parent, DWORD style);
QWidget* AfxMakeEditWidget(CWnd* owner, QWidget* parent, DWORD style);
QWidget* AfxMakeComboWidget(CWnd* owner, QWidget* parent, DWORD style);
QWidget* AfxMakeListBoxWidget(CWnd* owner, QWidget* parent, DWORD style);
