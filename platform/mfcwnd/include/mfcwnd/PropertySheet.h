// Tabbed property sheets: a modal window with one tab per property page and
// the OK and Cancel buttons (an Apply button and a Help button when the
// sheet asks for them; Help sends the active page ID_HELP, and a page that
// does not take it shows the help on its template). Every page is created from its dialog template when the
// sheet opens; OK validates the pages in order (the first that refuses
// becomes the active tab and the sheet stays open), then lets each take its
// values, applies the pages that were shown and ends the sheet. Apply
// validates the active page and applies the pages that were shown. Enter is
// OK and Esc is Cancel. F1 and Shift+F1 go as WM_HELP and the context-help
// system command to the page that holds the focus, else to the sheet.
#pragma once

#include <mfcwnd/Dialog.h>

#include <vector>

class QBoxLayout;
class QTabWidget;
class CPropertySheet;

// The Apply button's command.
constexpr UINT ID_APPLY_NOW = 0x3021;
// The wizard's buttons, and what DoModal answers after Finish.
constexpr UINT ID_WIZBACK = 0x3023;
constexpr UINT ID_WIZNEXT = 0x3024;
constexpr UINT ID_WIZFINISH = 0x3025;
// The wizard buttons that are on: wParam 0, lParam PSWIZB_ bits.
constexpr UINT PSM_SETWIZBUTTONS = WM_USER + 112;
constexpr DWORD PSWIZB_BACK = 0x1;
constexpr DWORD PSWIZB_NEXT = 0x2;
constexpr DWORD PSWIZB_FINISH = 0x4;
constexpr DWORD PSWIZB_DISABLEDFINISH = 0x8;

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
    // Wizard mode: Back or Next pressed on this page; 0 goes on, -1 stays.
    virtual LRESULT OnWizardBack() { return 0; }
    virtual LRESULT OnWizardNext() { return 0; }
    // Finish pressed on this page; FALSE stays.
    virtual BOOL OnWizardFinish() { return TRUE; }
    // The sheet that holds the page (null before it is added).
    CPropertySheet* GetSheet() const { return m_sheet; }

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

    // Wizard mode, set before DoModal.
    void SetWizardMode() { m_wizard = true; }
    bool IsWizardMode() const { return m_wizard; }
    // Which wizard buttons are on (PSWIZB_ bits).
    void SetWizardButtons(DWORD flags);
    DWORD GetWizardButtons() const { return m_wizardButtons; }
    // Back, Next and Finish as the buttons press them (a button that is
    // off does nothing).
    void PressBack();
    void PressNext();
    void PressFinish();
    // The title bar's help button; pressing it sends the sheet
    // WM_SYSCOMMAND with SC_CONTEXTHELP.
    void EnableContextHelp();
    // A Help button beside OK and Cancel (set before DoModal).
    void SetHelpButton(bool on) { m_bHelpButton = on; }
    bool HasHelpButton() const { return m_bHelpButton; }
    // The Help button pressed: the active page's help.
    void OnHelp();

protected:
    // Runs once the pages are made and the sheet sized and centred, before it shows.
    virtual BOOL OnInitDialog() { return TRUE; }
    virtual void OnOK();
    virtual void OnCancel();
    void OnApplyNow();
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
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
    bool m_bHelpButton = false;
    int m_result = -1;
    // Set while the program changes the page; the user's change of tab asks
    // the page left first.
    bool m_pageByProgram = false;

    // Creates the page of the tab when it has no window yet.
    void CreatePageIn(int index);
    // Wizard mode (PropertySheetWizard.cpp).
    void AddWizardButtons(QWidget* sheet, QBoxLayout* buttons);
    // Moves from the active page by step; the page is asked first.
    void StepWizard(int step);
    bool m_wizard = false;
    DWORD m_wizardButtons = PSWIZB_NEXT;
    QWidget* m_back = nullptr;
    QWidget* m_next = nullptr;
    QWidget* m_finish = nullptr;
};
