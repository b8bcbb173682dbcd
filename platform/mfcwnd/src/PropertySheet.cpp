/*
 * Runs a property sheet as a modal Qt dialog in which each tab holds one page dialog. Buttons,
 * Enter, Esc and the close box become WM_COMMAND messages to the sheet, and the message map routes
 * them to its handlers. DoModal creates the window, fills the tabs, follows page changes and takes
 * everything down again. A page is asked through OnKillActive before the user leaves it or OK goes
 * through, and pages without a window are passed over. EndDialog stores the result that DoModal
 * returns.
 */
#include <mfcwnd/PropertySheet.h>

#include <mfcwnd/AfxRes.h>
#include <mfcwnd/DialogProc.h>

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// The sheet's window: Enter, Esc and the close box become its OK and Cancel.
class SheetWidget : public mfcwnd::Bridge<QDialog> {
public:
    SheetWidget(CWnd* owner, QWidget* parent) : Bridge<QDialog>(owner, parent) {}
    // QDialog would close at once; the sheet closes through EndDialog instead, after its pages
    // have been asked.
    void reject() override { Command(IDCANCEL); }
    void accept() override { Command(IDOK); }

    void Command(int id)
    {
        if (CWnd* owner = Owner()) owner->SendMessage(WM_COMMAND, MAKELONG(static_cast<WORD>(id), BN_CLICKED), 0);
    }
};

}  // namespace

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

BEGIN_MESSAGE_MAP(CPropertySheet, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
ON_COMMAND(ID_APPLY_NOW, OnApplyNow)
ON_COMMAND(ID_HELP, OnHelp)
ON_COMMAND(ID_WIZBACK, PressBack)
ON_COMMAND(ID_WIZNEXT, PressNext)
ON_COMMAND(ID_WIZFINISH, PressFinish)
END_MESSAGE_MAP()

void CPropertyPage::SetModified(BOOL changed)
{
    m_modified = changed != FALSE;
    if (m_sheet) m_sheet->UpdateApplyButton();
}

CPropertySheet::CPropertySheet(LPCTSTR caption, CWnd* parent, UINT selectPage)
    : m_caption(caption), m_pParentWnd(parent), m_startPage(selectPage)
{
}

CPropertySheet::~CPropertySheet()
{
    if (m_hWnd) DestroyWindow();
}

void CPropertySheet::AddPage(CPropertyPage* page)
{
    // Nothing here deletes the page, so the caller keeps it alive as long as the sheet may use it.
    // DoModal makes the tabs when it starts, so a page added later gets none in that run.
    if (!page) return;
    page->m_sheet = this;
    m_pages.push_back(page);
}

CPropertyPage* CPropertySheet::GetPage(int index) const
{
    return index >= 0 && index < GetPageCount() ? m_pages[static_cast<std::size_t>(index)] : nullptr;
}

int CPropertySheet::GetActiveIndex() const { return m_tabs ? m_tabs->currentIndex() : static_cast<int>(m_startPage); }

BOOL CPropertySheet::SetActivePage(int index)
{
    if (!m_tabs || index < 0 || index >= m_tabs->count()) return FALSE;
    // Tells the page-change handler in DoModal not to ask the page being left. OnOK needs this to
    // bring a refusing page to the front whatever the current page would answer.
    m_pageByProgram = true;
    m_tabs->setCurrentIndex(index);
    m_pageByProgram = false;
    return TRUE;
}

QWidget* CPropertySheet::CreateWidget(QWidget* parent, DWORD, DWORD)
{
    auto* sheet = new SheetWidget(this, parent);
    sheet->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(sheet);
    m_tabs = new QTabWidget(sheet);
    layout->addWidget(m_tabs);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    if (m_wizard) {
        // Pages of a wizard are reached by Back and Next, not by tabs.
        m_tabs->tabBar()->hide();
        AddWizardButtons(sheet, buttons);
        layout->addLayout(buttons);
        return sheet;
    }
    auto* ok = new QPushButton(QStringLiteral("OK"), sheet);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), sheet);
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, sheet, [sheet] { sheet->Command(IDOK); });
    QObject::connect(cancel, &QPushButton::clicked, sheet, [sheet] { sheet->Command(IDCANCEL); });
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    if (m_bApplyButton) {
        auto* apply = new QPushButton(QStringLiteral("&Apply"), sheet);
        // UpdateApplyButton enables it once a page reports a change.
        apply->setEnabled(false);
        QObject::connect(apply, &QPushButton::clicked, sheet, [sheet] { sheet->Command(ID_APPLY_NOW); });
        buttons->addWidget(apply);
        m_apply = apply;
    }
    if (m_bHelpButton) {
        auto* help = new QPushButton(QStringLiteral("Help"), sheet);
        help->setAutoDefault(false);
        QObject::connect(help, &QPushButton::clicked, sheet, [sheet] { sheet->Command(ID_HELP); });
        buttons->addWidget(help);
    }
    layout->addLayout(buttons);
    return sheet;
}

INT_PTR CPropertySheet::DoModal()
{
    // A negative result means that EndDialog has not run yet.
    m_result = -1;
    CWnd* owner = m_pParentWnd;
    if (!CreateEx(0, nullptr, m_caption, WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 100, 100,
                  owner ? owner->GetSafeHwnd() : nullptr, nullptr))
        return -1;
    for (CPropertyPage* page : m_pages) {
        auto* area = new QWidget(m_tabs);
        auto* box = new QVBoxLayout(area);
        box->setContentsMargins(0, 0, 0, 0);
        m_tabs->addTab(area, QString::fromUtf16(page->GetTitle().GetString()));
        // A wizard makes each page when it is first shown.
        if (!m_wizard) CreatePageIn(m_tabs->count() - 1);
    }
    AfxRouteHelpKeys(this);
    // The page-change handler is not connected yet, so the first page gets its OnSetActive further
    // down. An index out of range is refused and leaves the first tab in front.
    SetActivePage(static_cast<int>(m_startPage));
    if (m_wizard) CreatePageIn(GetActiveIndex());
    auto* dialog = static_cast<QDialog*>(GetWidget());
    dialog->adjustSize();
    CenterWindow(owner);
    OnInitDialog();
    if (CPropertyPage* page = GetPage(GetActiveIndex())) {
        // Marks the page for ApplyShownPages, which passes over pages that were never in front.
        page->m_shown = true;
        page->OnSetActive();
    }
    // Qt reports just the new index after the switch is made, so the handler remembers in active
    // which page is being left.
    QObject::connect(m_tabs, &QTabWidget::currentChanged, m_tabs, [this, active = GetActiveIndex()](int index) mutable {
        // the user leaves a page as OK does: its values are taken and
        // checked, and a page that refuses them stays in front
        CPropertyPage* left = GetPage(active);
        if (!m_pageByProgram && index != active && left && left->GetSafeHwnd() && !left->OnKillActive()) {
            // Without the block, going back would run this handler again.
            const QSignalBlocker block(m_tabs);
            m_tabs->setCurrentIndex(active);
            return;
        }
        active = index;
        CreatePageIn(index);
        if (CPropertyPage* page = GetPage(index)) {
            page->m_shown = true;
            page->OnSetActive();
        }
    });
    UpdateApplyButton();
    // A page or OnInitDialog may have called EndDialog during the set-up; the dialog is then not
    // run at all.
    if (m_result < 0) {
        dialog->setModal(true);
        dialog->exec();
    }
    // A dialog that closed without EndDialog counts as cancelled.
    const int result = m_result < 0 ? IDCANCEL : m_result;
    for (CPropertyPage* page : m_pages)
        if (page->GetSafeHwnd()) page->DestroyWindow();
    DestroyWindow();
    // These widgets went with the window; clearing the pointers lets the other methods see that
    // and the sheet be run again.
    m_tabs = nullptr;
    m_apply = nullptr;
    m_back = m_next = m_finish = nullptr;
    for (CPropertyPage* page : m_pages) page->m_shown = page->m_modified = false;
    return result;
}

void CPropertySheet::CreatePageIn(int index)
{
    CPropertyPage* page = GetPage(index);
    QWidget* area = m_tabs ? m_tabs->widget(index) : nullptr;
    // A page that already has its window is left alone, so repeated calls for one tab do no harm.
    if (!page || !area || page->GetSafeHwnd()) return;
    if (!page->CreatePage(mfcwnd::HandleOf(area))) return;
    area->layout()->addWidget(page->GetWidget());
    AfxRouteHelpKeys(page);
}

void CPropertySheet::EndDialog(int result)
{
    m_result = result;
    // Goes to done directly, as accept and reject would only send the command again.
    if (auto* dialog = qobject_cast<QDialog*>(GetWidget())) dialog->QDialog::done(result);
}

void CPropertySheet::OnOK()
{
    if (m_wizard) {
        // Enter: Next, or Finish where it stands in its place
        if (m_wizardButtons & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) PressFinish();
        else PressNext();
        return;
    }
    // All pages are checked before the first OnOK: if the second of three refuses, none has taken
    // its OnOK.
    for (int i = 0; i < GetPageCount(); ++i) {
        CPropertyPage* page = m_pages[static_cast<std::size_t>(i)];
        if (page->GetSafeHwnd() && !page->OnKillActive()) {
            SetActivePage(i);
            return;
        }
    }
    for (CPropertyPage* page : m_pages)
        if (page->GetSafeHwnd()) page->OnOK();
    if (!ApplyShownPages()) return;
    EndDialog(IDOK);
}

BOOL CPropertySheet::ApplyShownPages()
{
    for (int i = 0; i < GetPageCount(); ++i) {
        CPropertyPage* page = m_pages[static_cast<std::size_t>(i)];
        if (!page->m_shown || !page->GetSafeHwnd()) continue;
        // Pages before the refusing one have already been applied and stay so.
        if (!page->OnApply()) {
            SetActivePage(i);
            return FALSE;
        }
    }
    UpdateApplyButton();
    return TRUE;
}

void CPropertySheet::OnApplyNow()
{
    CPropertyPage* active = GetPage(GetActiveIndex());
    // Asking the active page is enough for tabs the user has left, as these were checked on
    // leaving.
    if (active && active->GetSafeHwnd() && !active->OnKillActive()) return;
    ApplyShownPages();
}

void CPropertySheet::OnHelp()
{
    CPropertyPage* page = GetPage(GetActiveIndex());
    // A help handler of the active page comes before the sheet's own help.
    if (page && page->GetSafeHwnd() && page->OnCmdMsg(ID_HELP, CN_COMMAND, nullptr, nullptr)) return;
    AfxShowWindowHelp(this);
}

void CPropertySheet::UpdateApplyButton()
{
    if (!m_apply) return;
    bool any = false;
    for (CPropertyPage* page : m_pages) any = any || page->m_modified;
    m_apply->setEnabled(any);
}

void CPropertySheet::OnCancel()
{
    for (CPropertyPage* page : m_pages)
        if (page->GetSafeHwnd()) page->OnCancel();
    EndDialog(IDCANCEL);
}
