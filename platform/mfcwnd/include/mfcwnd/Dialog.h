// Dialogs built from dialog templates of our own: each control has its id,
// kind, text and place in dialog units, so that control ids, data exchange
// (DDX/DDV) and validation work as the dialogs are written. Qt draws them.
#pragma once

#include <mfcwnd/Controls.h>

#include <vector>

enum class DlgItemKind {
    Text,             // static text; SS_CENTER / SS_RIGHT align it
    Icon,             // static icon; text "#<id>" names an icon of the template's module
    Frame,            // SS_BLACKRECT, SS_GRAYRECT or a sunken frame (SS_SUNKEN)
    PushButton,
    DefPushButton,
    OwnerDrawButton,  // a push button that a control class of its own takes over
    CheckBox,
    RadioButton,
    GroupBox,
    Edit,             // ES_MULTILINE, ES_READONLY, ES_PASSWORD
    ComboBox,         // CBS_DROPDOWN or CBS_DROPDOWNLIST, CBS_SORT
    ListView,         // report-mode list view (mfcwnd/ListCtrl.h)
    ListBox,          // LBS_NOTIFY, LBS_SORT
    UpDown,           // UDS_ styles (mfcwnd/UpDown.h); UDS_AUTOBUDDY takes the item before it as buddy
    Custom,           // a window of the registered class named by className (mfcwnd/WndClass.h)
};

struct DlgItem {
    int id;
    DlgItemKind kind;
    const char16_t* text;
    int x, y, cx, cy;  // dialog units
    DWORD style = 0;
    const char16_t* className = nullptr;  // for Custom items
};

struct DlgTemplate {
    UINT id;
    const char16_t* caption;
    int cx, cy;  // dialog units
    const char16_t* fontName;
    int pointSize;
    std::vector<DlgItem> items;
    const char* module = "";  // the module whose resources the template names
};

class CDataExchange {
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    int m_idLastControl = 0;
    // The control's window; fails the exchange when there is none.
    HWND PrepareCtrl(int id);
    HWND PrepareEditCtrl(int id) { return PrepareCtrl(id); }
    // Gives the focus back to the last control and ends the exchange.
    [[noreturn]] void Fail();
};

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
    DECLARE_MESSAGE_MAP()
public:
    explicit CDialog(const DlgTemplate& dialogTemplate, CWnd* parent = nullptr);
    ~CDialog() override;

    // Runs the dialog modally; IDOK, IDCANCEL or the EndDialog value, -1
    // when it cannot be created.
    virtual INT_PTR DoModal();
    // Creates the dialog without running it modally and shows it; without a parent the main window owns it.
    BOOL Create(CWnd* parent = nullptr);
    void EndDialog(int result);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual BOOL OnInitDialog();
    const DlgTemplate& GetTemplate() const { return *m_pTemplate; }
    // Dialog units to pixels for this dialog's font.
    void MapDialogRect(LPRECT rect) const;

protected:
    virtual void DoDataExchange(CDataExchange* dx);
    virtual void OnOK();
    virtual void OnCancel();
    void OnClose() override;
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;

    // Creates the dialog as a child window of parent (a property page).
    BOOL CreateAsChild(HWND parent);

    const DlgTemplate* m_pTemplate;
    CWnd* m_pParentWnd;
    int m_nModalResult = -1;

private:
    // The base units of the template's font and the dialog's size in pixels.
    CRect PrepareCreate();
    BOOL CreateDialogWindow(CWnd* parent);
    void BuildControls(QWidget* dialog);

    bool m_ended = false;
    int m_baseX = 6;
    int m_baseY = 13;
};

// The class library's extended dialog: the same, with its own name.
class CDialogEx : public CDialog {
    DECLARE_DYNAMIC(CDialogEx)
public:
    using CDialog::CDialog;
};

// --- data exchange
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);
void DDX_Text(CDataExchange* dx, int id, double& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
// The text of the selected entry (empty without one); loading selects the
// entry of exactly that text, or none.
void DDX_CBString(CDataExchange* dx, int id, CString& value);
void DDV_MinMaxInt(CDataExchange* dx, int value, int minVal, int maxVal);
void DDV_MinMaxUInt(CDataExchange* dx, UINT value, UINT minVal, UINT maxVal);
void DDV_MinMaxDouble(CDataExchange* dx, double value, double minVal, double maxVal);
void DDV_MaxChars(CDataExchange* dx, const CString& value, int maxChars);

namespace mfcwnd {
// After an entry was refused (its message box answered): the dialog's
// control `id` takes the focus back, an edit with its whole text selected,
// so that what the user types next replaces the refused entry. Holds also
// when the refusal came while the focus was on its way to another control.
void ReturnFocusToItem(CWnd* dialog, int id);
// The same where the dialog puts a value back in place of the refused entry
// (the value in force, or a default): the control shows `putBack`, and that
// is what gets selected, so that typing replaces it instead of adding to it.
void ReturnFocusToItem(CWnd* dialog, int id, const CString& putBack);
}  // namespace mfcwnd

// A message box owned by the active window; returns IDOK, IDCANCEL, IDYES or IDNO.
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);
// A message box with its own caption (the owner window is not used).
int MessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type);
