/*
 * Runs the tablet calibration as a wizard of five pages that share their values through the sheet.
 * RunTabletCalibrationWizard copies the caller's values into the sheet, shows it modally and
 * copies them back only when the user finishes. The pages reach the sheet and its document through
 * CCalibWizardPage, which works only while they belong to a CCalibrationDialog.
 */
#include "CalibrationDialog.h"

#include "doc/PlotixDoc.h"

#include <mfcwnd/DialogProc.h>
#include <plotix_err/ErrorReporter.h>

BEGIN_MESSAGE_MAP(CCalibrationDialog, CPropertySheet)
END_MESSAGE_MAP()

CCalibrationDialog& CCalibWizardPage::Sheet() const
{
    // A page without a sheet, or in a sheet of another type, gives null here and fails the check.
    auto* parent = dynamic_cast<CCalibrationDialog*>(GetSheet());
    Passert(parent);
    return *parent;
}

CPlotixDoc& CCalibWizardPage::Doc() const { return Sheet().GetDocument(); }

void CCalibWizardPage::SetButtons(DWORD flags)
{
    // Posted, as the pages' button changes reach the sheet after the handler ends.
    if (CPropertySheet* sheet = GetSheet(); sheet && sheet->GetSafeHwnd())
        sheet->PostMessage(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(flags));
}

CCalibrationDialog::CCalibrationDialog(CPlotixDoc& doc, bool flag, CWnd* parent)
    : CPropertySheet(u"", parent, 0), m_Doc(doc)
{
    (void)flag;
    m_AutoSnapNodes = 0;
    m_Decimals = 3;
    // The order of these calls is the order in which the wizard walks through the pages.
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
    // The system uses the low four bits of a WM_SYSCOMMAND parameter itself, so they are masked
    // off before comparing. Returning TRUE keeps the base class from handling the help command as
    // well.
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CONTEXTHELP) {
        if (m_ShowHelp) m_ShowHelp();
        if (result) *result = 0;
        return TRUE;
    }
    return CPropertySheet::OnWndMsg(message, wParam, lParam, result);
}

// Called before DoModal, so that the pages find their values when they open. The calibration is
// marked as a tablet one whatever the caller's flag was, and starts without point markers.
void CCalibrationDialog::TakeValues(const TabletCalibValues& v)
{
    m_Calib = v.calib;
    m_Calib.m_TabletCalib = 1;
    m_Calib.ClearPointMarkers();
    m_Buttons = v.buttons;
    m_VertexTol = v.vertexTol;
    m_SnapTol = v.snapTol;
    m_AutoSnapNodes = v.autoSnapNodes;
    m_LengthUnits = v.calibUnits;
    m_AreaUnits = v.areaUnits;
    m_Decimals = v.decimals;
    m_Limits.m_Xmin = v.xmin;
    m_Limits.m_Xmax = v.xmax;
    m_Limits.m_Ymin = v.ymin;
    m_Limits.m_Ymax = v.ymax;
    m_Limits.m_XUnits = v.xunits;
    m_Limits.m_YUnits = v.yunits;
    m_Limits.m_LogPerInch = v.logPerInch;
    m_Limits.m_SetLimits = v.limitsFromBasis;
}

void CCalibrationDialog::GiveValues(TabletCalibValues& v) const
{
    v.calib = m_Calib;
    // Cleared on the caller's copy, since this method is const and the sheet's own calibration
    // keeps its markers.
    v.calib.ClearPointMarkers();
    v.buttons = m_Buttons;
    v.vertexTol = m_VertexTol;
    v.snapTol = m_SnapTol;
    v.autoSnapNodes = m_AutoSnapNodes;
    v.calibUnits = m_LengthUnits;
    v.areaUnits = m_AreaUnits;
    v.xmin = m_Limits.m_Xmin;
    v.xmax = m_Limits.m_Xmax;
    v.ymin = m_Limits.m_Ymin;
    v.ymax = m_Limits.m_Ymax;
    v.xunits = m_Limits.m_XUnits;
    v.yunits = m_Limits.m_YUnits;
    v.logPerInch = m_Limits.m_LogPerInch;
    v.limitsFromBasis = m_Limits.m_SetLimits;
}

int RunTabletCalibrationWizard(CPlotixDoc& doc, TabletCalibValues& values, CWnd* parent,
                               std::function<void()> showHelp)
{
    CCalibrationDialog sheet(doc, false, parent);
    sheet.TakeValues(values);
    sheet.m_ShowHelp = std::move(showHelp);
    const INT_PTR result = sheet.DoModal();
    // On any other ending the caller's values stay as they were and the sheet's result is passed
    // on.
    if (result != ID_WIZFINISH) return static_cast<int>(result);
    sheet.GiveValues(values);
    return CALIB_WIZARD_FINISHED;
}
