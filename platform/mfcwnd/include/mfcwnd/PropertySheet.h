// Tabbed property sheets: a modal window with one tab per property page and
// the OK and Cancel buttons (no Help button; an Apply button when the sheet
// asks for one). Every page is created from its dialog template when the
// sheet opens; OK validates the pages in order (the first that refuses
// becomes the active tab and the sheet stays open), then lets each take its
// values, applies the pages that were shown and ends the sheet. Apply
// validates the active page and applies the pages that were shown. Enter is
// OK and Esc is Cancel. F1 and Shift+F1 go as WM_HELP and the context-help
// system command to the page that holds the focus, else to the sheet.
#pragma once

#include <mfcwnd/Dialog.h>

#include <vector>

class QTabWidget;
class CPropertySheet;

// The Apply button's command.
constexpr UINT ID_APPLY_NOW = 0x3021;

class CPropertyPage : public CDialog {
    DECLARE_DYNAMIC(CPropertyPage)
public:
    explicit CPropertyPage(const DlgTemplate& dialogTemplate) : CDialog(dialogTemplate) {}

    // The tab's text: the title given, else the template's caption.
    CString GetTitle() const { return m_title.IsEmpty() ? CString(m_pTemplate->caption) : m_title; }
    // A title of the tab's own in place of the caption (before the sheet opens).
    void SetTitle(LPCTSTR title) { m_title = title; }
    // Creates the page inside the sheet's page area.
    BOOL CreatePage(HWND area) { return CreateAsChild(area); }
    // Shown, left (validation: false keeps the page) and the sheet's end.
    virtual BOOL OnSetActive() { return TRUE; }
    virtual BOOL OnKillActive() { return UpdateData(TRUE); }
    // Apply or OK on a page that was shown; false keeps the sheet open.
    virtual BOOL OnApply() { return TRUE; }
    void OnOK() override {}
    void OnCancel() override {}
    // Changes waiting for Apply (the sheet's Apply button comes on).
    void SetModified(BOOL changed = TRUE);
    bool IsModified() const { return m_modified; }
    bool WasShown() const { return m_shown; }

private:
    friend class CPropertySheet;
    CPropertySheet* m_sheet = nullptr;
    CString m_title;
    bool m_modified = false;
    bool m_shown = false;
};

class CPropertySheet : public CWnd {
    DECLARE_DYNAMIC(CPropertySheet)
    DECLARE_MESSAGE_MAP()
public:
    explicit CPropertySheet(LPCTSTR caption, CWnd* parent = nullptr, UINT selectPage = 0);
    ~CPropertySheet() override;

    void AddPage(CPropertyPage* page);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CPropertyPage* GetPage(int index) const;
    int GetActiveIndex() const;
    BOOL SetActivePage(int index);
    // IDOK or IDCANCEL; -1 when the sheet cannot be created.
    INT_PTR DoModal();
    void EndDialog(int result);

    // Applies the shown pages after the active one accepted its values.
    BOOL ApplyShownPages();
    // The Apply button is on while a page has changes.
    void UpdateApplyButton();

protected:
    // Runs once the pages are made and the sheet sized and centred, before it shows.
    virtual BOOL OnInitDialog() { return TRUE; }
    virtual void OnOK();
    virtual void OnCancel();
    void OnApplyNow();
    // Set before DoModal for an Apply button.
    bool m_bApplyButton = false;
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;

private:
    CString m_caption;
    CWnd* m_pParentWnd;
    UINT m_startPage;
    std::vector<CPropertyPage*> m_pages;
    QTabWidget* m_tabs = nullptr;
    QWidget* m_apply = nullptr;
    int m_result = -1;
};
