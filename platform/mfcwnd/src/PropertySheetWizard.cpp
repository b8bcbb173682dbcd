// The property sheet in wizard mode: the pages one after another, with
// Back, Next or Finish and Cancel, and the title bar's help button.
#include <mfcwnd/DialogProc.h>
#include <mfcwnd/OwnerDraw.h>
#include <mfcwnd/PropertySheet.h>

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>
#include <QTabWidget>


void CPropertySheet::AddWizardButtons(QWidget* sheet, QBoxLayout* buttons)
{
    auto add = [&](const char* text, UINT id) {
        auto* button = new QPushButton(QString::fromUtf8(text), sheet);
        button->setAutoDefault(false);
        QObject::connect(button, &QPushButton::clicked, sheet, [this, id] {
            SendMessage(WM_COMMAND, MAKELONG(static_cast<WORD>(id), BN_CLICKED), 0);
        });
        buttons->addWidget(button);
        return button;
    };
    m_back = add("< &Back", ID_WIZBACK);
    m_next = add("&Next >", ID_WIZNEXT);
    m_finish = add("Finish", ID_WIZFINISH);
    add("Cancel", IDCANCEL);
    SetWizardButtons(m_wizardButtons);
}

void CPropertySheet::SetWizardButtons(DWORD flags)
{
    m_wizardButtons = flags;
    if (!m_back) return;
    const bool finishing = (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
    m_back->setEnabled((flags & PSWIZB_BACK) != 0);
    // Finish takes the place of Next on the page that offers it.
    m_next->setVisible(!finishing);
    m_next->setEnabled((flags & PSWIZB_NEXT) != 0);
    m_finish->setVisible(finishing);
    m_finish->setEnabled((flags & PSWIZB_FINISH) != 0);
}

BOOL CPropertySheet::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == PSM_SETWIZBUTTONS) {
        SetWizardButtons(static_cast<DWORD>(lParam));
        if (result) *result = 0;
        return TRUE;
    }
    // F1 on the sheet's own buttons and the context-help command that the
    // sheet leaves to the default: the help on the active page
    if (message == WM_HELP || (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CONTEXTHELP)) {
        if (!CWnd::OnWndMsg(message, wParam, lParam, result)) AfxShowWindowHelp(this);
        if (result) *result = TRUE;
        return TRUE;
    }
    return CWnd::OnWndMsg(message, wParam, lParam, result);
}

void CPropertySheet::StepWizard(int step)
{
    CPropertyPage* page = GetPage(GetActiveIndex());
    if (!page) return;
    const LRESULT answer = step < 0 ? page->OnWizardBack() : page->OnWizardNext();
    if (answer == -1) return;
    const int target = GetActiveIndex() + step;
    if (target < 0 || target >= GetPageCount()) return;
    if (!page->OnKillActive()) return;
    SetActivePage(target);
}

void CPropertySheet::PressBack()
{
    if (m_wizard && (m_wizardButtons & PSWIZB_BACK)) StepWizard(-1);
}

void CPropertySheet::PressNext()
{
    if (m_wizard && (m_wizardButtons & PSWIZB_NEXT) && !(m_wizardButtons & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)))
        StepWizard(1);
}

void CPropertySheet::PressFinish()
{
    if (!m_wizard || !(m_wizardButtons & PSWIZB_FINISH)) return;
    CPropertyPage* page = GetPage(GetActiveIndex());
    if (page && !page->OnWizardFinish()) return;
    EndDialog(ID_WIZFINISH);
}

void CPropertySheet::EnableContextHelp()
{
    QWidget* sheet = GetWidget();
    if (!sheet) return;
    m_dwExStyle |= WS_EX_CONTEXTHELP;
    AfxEnableContextHelpButton(this);
}
