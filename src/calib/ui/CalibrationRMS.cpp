// Step three of the tablet calibration wizard: the georeference method,
// each point's residual and the total RMS, and points taken out of use.
#include "CalibrationDialog.h"
#include "calib/ui/CalibGrids.h"

#include <mfc/Format.h>
#include <mfcwnd/DialogProc.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_util/WarpMethods.h>

#include <cmath>
#include <vector>

namespace {

const DlgTemplate kCalibrationRMSTemplate = {
    CCalibrationRMS::IDD,
    u"RMS Calibration Settings",
    339,
    143,
    u"MS Shell Dlg",
    8,
    {
        {0xFFFF, DlgItemKind::Text, u"Step Three: Validate Calibration", 7, 4, 325, 8},
        {CCalibrationRMS::IDC_LIST_FRAME, DlgItemKind::Frame, nullptr, 7, 16, 325, 96, SS_SUNKEN},
        {0xFFFF, DlgItemKind::Text, u"&Georeference Method:", 7, 120, 75, 8},
        {CCalibrationRMS::IDC_METHOD, DlgItemKind::ComboBox, nullptr, 84, 118, 110, 100, CBS_DROPDOWNLIST},
        {0xFFFF, DlgItemKind::Text, u"Total RMS:", 200, 120, 40, 8},
        {CCalibrationRMS::IDC_TOTAL_RMS, DlgItemKind::Text, nullptr, 242, 120, 90, 8},
        {CCalibrationRMS::IDC_RECALIBRATE, DlgItemKind::PushButton, u"&Recalibrate Points", 7, 130, 80, 12},
    },
};

// The row height, widths and headers are passed together to SetUpPointList. The two arrays run in
// parallel in column order, so a new column needs an entry at the same position in both; an entry
// left out at the end would become a zero width or a null header.
constexpr int kRmsRowHeight = 23;
constexpr int kRmsColumnWidths[CCalibrationRMS::COL_COUNT] = {25, 30, 85, 60, 60, 90, 90, 90, 90, 90, 90, 90};
const char16_t* const kRmsHeaders[CCalibrationRMS::COL_COUNT] = {
    u"",          u"Use",         u"Point ID",    u"Source X",     u"Source Y",     u"World X",
    u"World Y",   u"Computed X",  u"Computed Y",  u"Predicted X",  u"Predicated Y", u"Point Error"};

}  // namespace

BEGIN_MESSAGE_MAP(CCalibrationRMS, CPropertyPage)
ON_CBN_SELCHANGE(CCalibrationRMS::IDC_METHOD, OnMethodChange)
END_MESSAGE_MAP()

CCalibrationRMS::CCalibrationRMS() : CCalibWizardPage(kCalibrationRMSTemplate) {}

void CCalibrationRMS::DoDataExchange(CDataExchange* dx)
{
    CPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_METHOD, m_Method);
}

CString CCalibrationRMS::Fmt(double v) const { return Host().FormatFixed(Host().GetDecimals(), v); }

// The base call comes first because it runs DoDataExchange, which attaches m_Method to its combo
// box; the box could not be filled before that. The grid then takes the place of the
// IDC_LIST_FRAME placeholder.
BOOL CCalibrationRMS::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    m_Grid.Create(calibui::TakePlaceholderRect(*this, IDC_LIST_FRAME), this, IDC_GRID);
    calibui::SetUpPointList(m_Grid, kRmsColumnWidths, kRmsHeaders, COL_COUNT, kRmsRowHeight, false);
    GetDlgItem(IDC_RECALIBRATE)->ShowWindow(SW_HIDE);
    // The list is filled for the total number of points, while OnMethodChange tests the choice
    // against the active ones, so a listed method can still turn out to be unusable.
    plotix_util::SetWarpComboMethods(m_Method, Sheet().m_Calib.GetNumPoints());
    return TRUE;
}

// Point i goes to row i + 1, since row 0 holds the headers. The computed columns start out with
// the plain world coordinates; ComputeResiduals then overwrites them, and fills in the predicted
// and error columns, for the points in use.
void CCalibrationRMS::FillResidualList()
{
    const CCalibrationObject& calib = Sheet().m_Calib;
    const int n = calib.GetNumPoints();
    m_Grid.SetRowCount(n + 1);
    for (int i = 0; i < n; ++i) {
        const CCalibPoint p = calib.GetPoint(i);
        const int row = i + 1;
        m_Grid.SetItemText(row, COL_NUMBER, CString(mfc::Format(u"%i", row).c_str()));
        m_Grid.SetItemText(row, COL_USE, p.m_InUse ? u"Yes" : u"No");
        m_Grid.SetItemText(row, COL_ID, p.m_Id);
        m_Grid.SetItemText(row, COL_SOURCE_X, Host().FormatFixed(0, p.m_SrcX));
        m_Grid.SetItemText(row, COL_SOURCE_Y, Host().FormatFixed(0, p.m_SrcY));
        m_Grid.SetItemText(row, COL_WORLD_X, Fmt(p.m_WorldX));
        m_Grid.SetItemText(row, COL_WORLD_Y, Fmt(p.m_WorldY));
        m_Grid.SetItemText(row, COL_COMPUTED_X, Fmt(p.m_WorldX));
        m_Grid.SetItemText(row, COL_COMPUTED_Y, Fmt(p.m_WorldY));
    }
    m_Grid.Refresh();
}

// The points are read again on each activation, so the grid follows the sheet's calibration as it
// stands now.
BOOL CCalibrationRMS::OnSetActive()
{
    FillResidualList();
    SetButtons(PSWIZB_BACK | PSWIZB_NEXT);
    const int method = Sheet().m_Calib.m_WarpMethod;
    // Index method - 1 is a first guess; the loop then looks for the item whose data is the
    // method. For method 4 in a list with data 1, 2, 4 the guess is index 3 and the loop selects
    // index 2.
    m_Method.SetCurSel(method - 1);
    for (int i = 0; i < m_Method.GetCount(); ++i)
        if (static_cast<int>(m_Method.GetItemData(i)) == method) m_Method.SetCurSel(i);
    // Selecting from code sends no CBN_SELCHANGE, so the handler is called directly to compute the
    // residuals and set the buttons.
    OnMethodChange();
    return CPropertyPage::OnSetActive();
}

// Lets SelectWarpMethod settle the method from the chosen item (0 without a selection) and the
// number of active points. Next is enabled only once a method has been found and ComputeResiduals
// has succeeded.
void CCalibrationRMS::OnMethodChange()
{
    CCalibrationObject& calib = Sheet().m_Calib;
    const int sel = m_Method.GetCurSel();
    const int requested = sel >= 0 ? static_cast<int>(m_Method.GetItemData(sel)) : 0;
    const int method = plotix_util::SelectWarpMethod(requested, calib.GetNumActivePoints());
    if (method == 0) {
        SetButtons(PSWIZB_BACK);
        GetDlgItem(IDC_TOTAL_RMS)->SetWindowText(u"Not Calibrated");
        return;
    }
    // Stored before ComputeResiduals, which takes the method from the calibration and not from the
    // list.
    calib.m_WarpMethod = method;
    if (!ComputeResiduals()) {
        SetButtons(PSWIZB_BACK);
        return;
    }
    // The method in effect may not be the one picked, so the list is moved to it.
    for (int i = 0; i < m_Method.GetCount(); ++i)
        if (static_cast<int>(m_Method.GetItemData(i)) == calib.m_WarpMethod) m_Method.SetCurSel(i);
    SetButtons(PSWIZB_BACK | PSWIZB_NEXT);
}

// Validates the points, builds the georeference and then derives the total RMS, the tolerances and
// the grid columns from it. A false return comes before any cell, tolerance or stored point is
// changed here.
bool CCalibrationRMS::ComputeResiduals()
{
    CCalibrationDialog& sheet = Sheet();
    CCalibrationObject& calib = sheet.m_Calib;
    const int n = calib.GetNumPoints();
    if (!ValidateCalibPoints(n, calib.GetPointArray().data(), calib.m_WarpMethod, 0, 0)) return false;
    try {
        if (!calib.BuildGeoRef(calib.m_WarpMethod, true)) return false;
    } catch (...) {
        plotix_err::HandleException(plotix_err::SourceName(__FILE__), __LINE__, true);
        return false;
    }
    double rms = 0;
    // At least one element, so that data() has storage behind it even with no points.
    std::vector<double> errors(static_cast<std::size_t>(std::max(n, 1)), 0.0);
    calib.ComputeError(&rms, errors.data(), n);
    GetDlgItem(IDC_TOTAL_RMS)->SetWindowText(Fmt(rms));
    // Both tolerances follow the fit: an RMS of 0.4 gives a snap tolerance of 0.4 and a vertex
    // tolerance of 0.2.
    sheet.m_SnapTol = rms;
    sheet.m_VertexTol = rms / 2;

    // The errors are packed, one for each point in use, so they need an index of their own. With
    // the third of four points out of use, the fourth point reads errors[2], not errors[3].
    std::size_t next = 0;
    for (int j = 0; j < n; ++j) {
        CCalibPoint p = calib.GetPoint(j);
        DPoint2 c(p.m_WorldX, p.m_WorldY);
        const int row = j + 1;
        if (p.m_InUse) {
            if (calib.HasCoordSystem()) {
                calib.GetProjCalib().WorldToCalibSpace(&c, 1);
            } else {
                // Without a coordinate system the warp works in log10 on logarithmic axes, so a
                // world value of 1000 is shown as 3 and can be compared with the predicted value.
                if (calib.m_XAxisType == AXIS_LOGARITHMIC) c.x = std::log10(c.x);
                if (calib.m_YAxisType == AXIS_LOGARITHMIC) c.y = std::log10(c.y);
            }
            m_Grid.SetItemText(row, COL_COMPUTED_X, Fmt(c.x));
            m_Grid.SetItemText(row, COL_COMPUTED_Y, Fmt(c.y));
            // The source position sent through the warp just built; its distance from the computed
            // position is what the fit leaves over.
            DPoint2 predicted(p.m_SrcX, p.m_SrcY);
            calib.ApplyWarp(&predicted, 1);
            m_Grid.SetItemText(row, COL_PREDICTED_X, Fmt(predicted.x));
            m_Grid.SetItemText(row, COL_PREDICTED_Y, Fmt(predicted.y));
            m_Grid.SetItemText(row, COL_ERROR, Fmt(next < errors.size() ? errors[next] : 0.0));
            ++next;
        }
        p.m_CalcX = c.x;
        p.m_CalcY = c.y;
        // GetPoint gave a copy, so the computed position has to be written back. A point out of
        // use stores its world coordinates unchanged.
        calib.SetPoint(j, p);
    }
    m_Grid.Refresh();
    return true;
}

// Takes a grid row, so row 1 is point 0; the header row and rows past the last point are ignored.
void CCalibrationRMS::ToggleUse(int row)
{
    CCalibrationObject& calib = Sheet().m_Calib;
    if (row < 1 || row > calib.GetNumPoints()) return;
    CCalibPoint p = calib.GetPoint(row - 1);
    // Applies to switching off alone: with three active points the fourth can be switched on, but
    // none of the three can be switched off.
    if (p.m_InUse && calib.GetNumActivePoints() <= 3) {
        plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING,
                                                       u"Plotix requires a minimum of 3 active calibration points.",
                                                       nullptr, plotix_err::SourceName(__FILE__), __LINE__);
        return;
    }
    p.m_InUse = !p.m_InUse;
    m_Grid.SetItemText(row, COL_USE, p.m_InUse ? u"Yes" : u"No");
    m_Grid.RedrawRow(row);
    // The point must be stored before OnMethodChange, which counts the active points and fits them
    // anew.
    calib.SetPoint(row - 1, p);
    OnMethodChange();
}

BOOL CCalibrationRMS::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_NOTIFY) {
        const auto* nm = reinterpret_cast<const shrgui::NM_GRIDVIEW*>(lParam);
        // The sender and code are tested through the common header first; iRow and iColumn are
        // meaningful only for the grid's own notification. A double-click outside the Use column
        // is consumed without effect.
        if (nm && nm->hdr.idFrom == static_cast<UINT_PTR>(IDC_GRID) && nm->hdr.code == NM_DBLCLK) {
            if (nm->iColumn == COL_USE && nm->iRow >= 1) ToggleUse(nm->iRow);
            if (result) *result = 0;
            return TRUE;
        }
    }
    return CPropertyPage::OnWndMsg(message, wParam, lParam, result);
}
