/*
 * Sets up the wizard sheet, whose pages reach the shared working copy and the host through
 * Sheet(); the host is held by reference and so must outlive the sheet.
 */
#include "CalibrationDialog.h"

#include <mfcwnd/DialogProc.h>
#include <plotix_err/ErrorReporter.h>

BEGIN_MESSAGE_MAP(CCalibrationDialog, CPropertySheet)
END_MESSAGE_MAP()

CCalibrationDialog& CCalibWizardPage::Sheet() const
{
    auto* parent = dynamic_cast<CCalibrationDialog*>(GetSheet());
    Passert(parent);
    return *parent;
}

ITabletWizardHost& CCalibWizardPage::Host() const { return Sheet().GetHost(); }

void CCalibWizardPage::SetButtons(DWORD flags)
{
    // Posted, as the pages' button changes reach the sheet after the handler ends.
    if (CPropertySheet* sheet = GetSheet(); sheet && sheet->GetSafeHwnd())
        sheet->PostMessage(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(flags));
}

CCalibrationDialog::CCalibrationDialog(ITabletWizardHost& host, bool flag, CWnd* parent)
    : CPropertySheet(u"", parent, 0), m_Host(host)
{
    (void)flag;
    m_AutoSnapNodes = 0;
    m_Decimals = 3;
    // The order of these calls is the order of the steps. The pages are members, so they live as
    // long as the sheet.
    AddPage(&m_Settings);
    AddPage(&m_Entry);
    AddPage(&m_RMS);
    AddPage(&m_Final);
    AddPage(&m_Limits);
    SetWizardMode();
}

CCalibrationDialog::~CCalibrationDialog() = default;

INT_PTR CCalibrationDialog::DoModal() { return CPropertySheet::DoModal(); }

BOOL CCalibrationDialog::OnInitDialog()
{
    SetWindowText(u"Tablet Calibration Wizard");
    EnableContextHelp();
    return CPropertySheet::OnInitDialog();
}

BOOL CCalibrationDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    // Windows uses the low four bits of a system command's wParam itself, so they are masked off:
    // 0xF182 still matches SC_CONTEXTHELP, 0xF180.
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CONTEXTHELP) {
        if (m_ShowHelp) m_ShowHelp();
        if (result) *result = 0;
        return TRUE;
    }
    return CPropertySheet::OnWndMsg(message, wParam, lParam, result);
}
