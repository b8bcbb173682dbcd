/*
 * Lets the user enter a latitude/longitude rectangle and turns it into limits in the calibration's
 * projection. AskLatLonLimits loads the dialog from the calibration, runs it, stores the accepted
 * rectangle and projects it. The dialog itself checks the ranges during data exchange and the
 * order of minimum and maximum in OnOK, so the rectangle that comes back has a positive width and
 * height.
 */
#include "EnterLLLimits.h"

#include "calib/CalibrationObject.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>

namespace {

const DlgTemplate kEnterLLLimitsTemplate = {
    CEnterLLLimits::IDD,
    u"Specify Lat/Long Limits",
    186,
    92,
    u"MS Shell Dlg",
    8,
    {
        {0xFFFF, DlgItemKind::Text, u"&Longitude Minimum:", 7, 9, 80, 8},
        {CEnterLLLimits::IDC_LON_MIN, DlgItemKind::Edit, nullptr, 90, 7, 89, 13},
        {0xFFFF, DlgItemKind::Text, u"L&ongitude Maximum:", 7, 26, 80, 8},
        {CEnterLLLimits::IDC_LON_MAX, DlgItemKind::Edit, nullptr, 90, 24, 89, 13},
        {0xFFFF, DlgItemKind::Text, u"Latitude &Maximum:", 7, 43, 80, 8},
        {CEnterLLLimits::IDC_LAT_MAX, DlgItemKind::Edit, nullptr, 90, 41, 89, 13},
        {0xFFFF, DlgItemKind::Text, u"L&atitude Minimum:", 7, 60, 80, 8},
        {CEnterLLLimits::IDC_LAT_MIN, DlgItemKind::Edit, nullptr, 90, 58, 89, 13},
        {IDOK, DlgItemKind::DefPushButton, u"&OK", 75, 75, 50, 14},
        {IDCANCEL, DlgItemKind::PushButton, u"&Cancel", 129, 75, 50, 14},
    },
};

}  // namespace


CEnterLLLimits::CEnterLLLimits(CWnd* parent) : shrgui::CDialogEx(kEnterLLLimitsTemplate, parent) {}

void CEnterLLLimits::DoDataExchange(CDataExchange* dx)
{
    shrgui::CDialogEx::DoDataExchange(dx);
    // The exchange refuses texts that are not finite numbers.
    DDX_Text(dx, IDC_LON_MIN, m_LonMin);
    // Each range check must directly follow the DDX_Text of its own field, because a failure is
    // reported against the edit exchanged last.
    DDV_MinMaxDouble(dx, m_LonMin, -360.0, 360.0);
    DDX_Text(dx, IDC_LON_MAX, m_LonMax);
    DDV_MinMaxDouble(dx, m_LonMax, -360.0, 360.0);
    DDX_Text(dx, IDC_LAT_MAX, m_LatMax);
    DDV_MinMaxDouble(dx, m_LatMax, -180.0, 180.0);
    DDX_Text(dx, IDC_LAT_MIN, m_LatMin);
    DDV_MinMaxDouble(dx, m_LatMin, -180.0, 180.0);
}

// Each failed check returns without EndDialog, which keeps the dialog open for correction. Equal
// bounds are refused as well: 10 to 10 would enclose no area.
void CEnterLLLimits::OnOK()
{
    if (!UpdateData(TRUE)) return;
    plotix_err::CErrorReporter& reporter = plotix_err::CErrorReporter::Instance();
    if (m_LonMin >= m_LonMax) {
        reporter.DlgErrorMsg(this, IDC_LON_MIN, plotix_err::FmtMsg(plotix_err::MSG_LONG_MIN_NOT_BELOW_MAX), nullptr, plotix_err::SourceName(__FILE__),
                             __LINE__);
        return;
    }
    if (m_LatMin >= m_LatMax) {
        reporter.DlgErrorMsg(this, IDC_LAT_MIN, plotix_err::FmtMsg(plotix_err::MSG_LAT_MIN_NOT_BELOW_MAX), nullptr, plotix_err::SourceName(__FILE__),
                             __LINE__);
        return;
    }
    // The fields were already exchanged by UpdateData above, so the dialog is closed directly.
    EndDialog(IDOK);
}

// The caller may use `projected` only after a true return; on failure it can already have been
// overwritten.
bool AskLatLonLimits(CCalibrationObject& calibration, CWnd* parent, DRect& projected)
{
    CProjectionCalibObj& part = calibration.GetProjCalib();
    const DRect& ll = part.GetLatLonLimits();
    CEnterLLLimits dlg(parent);
    dlg.m_LonMin = ll.left;
    dlg.m_LonMax = ll.right;
    dlg.m_LatMax = ll.top;
    dlg.m_LatMin = ll.bottom;
    if (dlg.DoModal() != IDOK) return false;
    // DRect takes left, top, right, bottom, which here means minimum longitude, maximum latitude,
    // maximum longitude, minimum latitude.
    const DRect chosen(dlg.m_LonMin, dlg.m_LatMax, dlg.m_LonMax, dlg.m_LatMin);
    // Stored before the projection is tried, so the calibration keeps the entered degrees even if
    // they cannot be projected.
    part.SetLatLonLimits(chosen);
    projected = chosen;
    if (part.ProjectLatLonRect(projected)) return true;
    // Nothing of the rectangle lies in the projection: the limits stay.
    plotix_err::CErrorReporter::Instance().WarnMsg(
        plotix_err::CErrorReporter::STYLE_WARNING,
        u"The latitude/longitude limits cannot be projected into the coordinate system. The project limits are unchanged.",
        nullptr, plotix_err::SourceName(__FILE__), __LINE__);
    return false;
}
