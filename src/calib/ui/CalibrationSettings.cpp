// Step one of the tablet calibration wizard: the coordinate system of the
// working calibration, assigned in "Assign Coordinate System".
#include "CalibrationDialog.h"
#include "calib/ui/CoordinateSystemCommands.h"

#include <plotix_err/ErrorReporter.h>

namespace {

const DlgTemplate kCalibrationSettingsTemplate = {
    CCalibrationSettings::IDD,
    u"Initial Calibration Settings",
    339,
    169,
    u"MS Shell Dlg",
    8,
    {
        {0xFFFF, DlgItemKind::Text,
         u"Welcome to the Tablet Calibration Wizard. This wizard will guide you through calibrating your tablet to "
         u"digitize in Plotix with 5 steps. ",
         7, 7, 325, 20},
        {0xFFFF, DlgItemKind::Text, u"Step One: Set Coordinate System", 7, 32, 200, 8},
        {CCalibrationSettings::IDC_COORD_SYSTEM, DlgItemKind::PushButton, u"Coordinate &System", 7, 46, 90, 14},
        {0xFFFF, DlgItemKind::Text, u"Coordinate System Details:", 7, 66, 200, 8},
        {CCalibrationSettings::IDC_DETAILS, DlgItemKind::Edit, nullptr, 7, 78, 325, 84,
         ES_MULTILINE | ES_READONLY | WS_VSCROLL},
    },
};

}  // namespace

BEGIN_MESSAGE_MAP(CCalibrationSettings, CPropertyPage)
ON_BN_CLICKED(CCalibrationSettings::IDC_COORD_SYSTEM, OnCoordinateSystem)
END_MESSAGE_MAP()

CCalibrationSettings::CCalibrationSettings() : CCalibWizardPage(kCalibrationSettingsTemplate) {}

BOOL CCalibrationSettings::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    SetButtons(PSWIZB_NEXT);
    ShowDetails();
    return TRUE;
}

// The wizard buttons are shared between the pages, so this page sets its own again on each return
// to it. As the first step it offers no Back.
BOOL CCalibrationSettings::OnSetActive()
{
    SetButtons(PSWIZB_NEXT);
    return CPropertyPage::OnSetActive();
}

// Puts the calibration's report into the read-only box, with line ends reduced to a single line
// feed. It has to be called again after a change, as the box keeps no link to the calibration.
void CCalibrationSettings::ShowDetails()
{
    CString text = Sheet().m_Calib.GetReportText();
    text.Replace(u"\r\n", u"\n");
    GetDlgItem(IDC_DETAILS)->SetWindowText(text);
}

// The dialog's result arrives in a separate object, so cancelling leaves the sheet's calibration
// as it was.
void CCalibrationSettings::OnCoordinateSystem()
{
    CCalibrationObject& calib = Sheet().m_Calib;
    CCalibrationObject chosen;
    if (!RunAssignCoordinateSystem(calib, chosen, this)) return;
    try {
        calib = chosen;
        // CheckProjection runs before HasProjection is asked, as the active flag below depends on
        // the answer.
        if (calib.m_UseCoordSys == 1) calib.GetProjCalib().CheckProjection();
        // Cartesian, or a system without a projection: the points no longer
        // go through the old projection.
        calib.m_CoordSysActive = calib.m_UseCoordSys == 1 && calib.GetProjCalib().HasProjection() ? 1 : 0;
    } catch (...) {
        plotix_err::HandleException(plotix_err::SourceName(__FILE__), __LINE__, true);
    }
    // Also reached after an exception: the assignment may have gone through by then, and the box
    // should show what the sheet now holds.
    ShowDetails();
}

// Before step two the projection is checked once more, but only if points go through one; a
// Cartesian calibration passes straight on.
LRESULT CCalibrationSettings::OnWizardNext()
{
    CCalibrationObject& calib = Sheet().m_Calib;
    if (calib.m_CoordSysActive && calib.m_UseCoordSys == 1) {
        CProjectionCalibObj& part = calib.GetProjCalib();
        part.CheckProjection();
        Passert(part.HasProjection());
    }
    return CPropertyPage::OnWizardNext();
}
