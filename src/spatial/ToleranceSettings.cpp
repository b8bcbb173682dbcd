/*
 * Edits a document's snap and vertex tolerances, circle colours and node flags on a property page.
 * Load copies the document's values into members before the page opens, and the page works on
 * those copies until Store writes them back. The tolerances are checked twice: LeaveEdit tests the
 * text when focus leaves an edit, and DoDataExchange tests it again on saving, with a separate
 * limit for each. Colours reach the members through OnNotify and the flags through OnCheck.
 */
#include "ToleranceSettings.h"

#include "calib/CalibrationObject.h"
#include "doc/PlotixDoc.h"
#include "doc/Units.h"
#include "objects/Services.h"

#include <mfcwnd/Dialog.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>
#include <plvc/Buttons.h>

#include <cmath>
#include <cstdlib>

namespace {

// The two unit texts are empty here because the unit depends on the document; OnInitDialog fills
// them from m_unit.
const DlgTemplate& ToleranceTemplate()
{
    static const DlgTemplate t{
        533,
        u"Tolerance Settings",
        260,
        150,
        u"Sans",
        9,
        {{-1, DlgItemKind::Text, u"&Snap Tolerance:", 8, 12, 90, 10},
         {IDC_TOL_SNAP, DlgItemKind::Edit, u"", 100, 10, 56, 12},
         {IDC_TOL_SNAP_UNIT, DlgItemKind::Text, u"", 160, 12, 34, 10},
         {IDC_TOL_SNAP_COLOR, DlgItemKind::OwnerDrawButton, u"", 196, 9, 50, 14},
         {-1, DlgItemKind::Text, u"&Vertex (Weed) Tolerance:", 8, 32, 90, 10},
         {IDC_TOL_VERTEX, DlgItemKind::Edit, u"", 100, 30, 56, 12},
         {IDC_TOL_VERTEX_UNIT, DlgItemKind::Text, u"", 160, 32, 34, 10},
         {IDC_TOL_VERTEX_COLOR, DlgItemKind::OwnerDrawButton, u"", 196, 29, 50, 14},
         {IDC_TOL_AUTO_SNAP, DlgItemKind::CheckBox, u"&Auto Snap Nodes", 8, 56, 160, 10},
         {IDC_TOL_SHOW_NODES, DlgItemKind::CheckBox, u"Show Line &Nodes", 8, 72, 160, 10},
         {IDC_TOL_SHOW_SNAP_CIRCLES, DlgItemKind::CheckBox, u"S&how Snap Tolerance Circles", 8, 88, 160, 10},
         {IDC_TOL_SHOW_VERTEX_CIRCLES, DlgItemKind::CheckBox, u"Show Vertex Tolerance &Circles", 8, 104, 160, 10}},
        "plotix_spatial"};
    return t;
}

// Six decimals: 0.5 becomes 0.500000, and digits beyond the sixth do not reach the edit.
CString FormatLf(double v)
{
    CString s;
    s.Format(u"%lf", v);
    return s;
}

}  // namespace

// Writes `value` only on success, so a caller's number survives a failure. With a maxExtent of
// 1000, " 12.5 " gives 0 and sets 12.5, "-1" gives MSG_VALUE_MIN and "1500" gives
// MSG_TOLERANCE_EXCEEDS_LIMITS. Both bounds, 0 and maxExtent, pass.
int spatial::CheckToleranceText(const CString& text, double maxExtent, double& value)
{
    CString t = text;
    t.Trim();
    if (!IsNumericString(t)) return plotix_err::MSG_ENTER_NUMERIC_VALUE;
    const double v = std::strtod(t.ToUtf8().c_str(), nullptr);
    // A number too large for a double comes back from strtod as infinity, for example one of 400
    // digits, and is reported as not numeric and not as beyond the limits.
    if (!std::isfinite(v)) return plotix_err::MSG_ENTER_NUMERIC_VALUE;
    if (v < 0) return plotix_err::MSG_VALUE_MIN;
    if (v > maxExtent) return plotix_err::MSG_TOLERANCE_EXCEEDS_LIMITS;
    value = v;
    return 0;
}

BEGIN_MESSAGE_MAP(CToleranceSettings, CPropertyPage)
ON_CONTROL(EN_KILLFOCUS, IDC_TOL_SNAP, OnKillFocusSnap)
ON_CONTROL(EN_KILLFOCUS, IDC_TOL_VERTEX, OnKillFocusVertex)
ON_BN_CLICKED(IDC_TOL_SNAP_COLOR, OnColorClicked)
ON_BN_CLICKED(IDC_TOL_VERTEX_COLOR, OnColorClicked)
ON_BN_CLICKED(IDC_TOL_AUTO_SNAP, OnCheck)
ON_BN_CLICKED(IDC_TOL_SHOW_NODES, OnCheck)
ON_BN_CLICKED(IDC_TOL_SHOW_SNAP_CIRCLES, OnCheck)
ON_BN_CLICKED(IDC_TOL_SHOW_VERTEX_CIRCLES, OnCheck)
END_MESSAGE_MAP()

CToleranceSettings::CToleranceSettings() : CPropertyPage(ToleranceTemplate()) {}

// Must run before the page opens, since OnInitDialog shows what the members hold. The limits are
// copied only as bounds for the checks; Store does not write them back.
void CToleranceSettings::Load(const CPlotixDoc& doc)
{
    m_snapTolerance = doc.m_SnapTol;
    m_vertexTolerance = doc.m_VertexTol;
    m_snapColor = doc.m_SnapColor;
    m_vertexColor = doc.m_WeedColor;
    m_autoSnapNodes = doc.m_AutoSnapNodes;
    m_showLineNodes = doc.m_ShowLineNodes;
    m_showSnapCircles = doc.m_ShowSnapCircles;
    m_showVertexCircles = doc.m_ShowVertexCircles;
    m_limitsWidth = doc.GetLimitsWidth();
    m_limitsHeight = doc.GetLimitsHeight();
    // the tolerances are distances of the map, in the unit of its coordinates
    const CCalibrationObject* calib = doc.FindTabCalib();
    m_unit.Empty();
    // No calibration, a default one or a unit without an abbreviation all end at "map units". With
    // a coordinate system the document units count, otherwise the calibration's own.
    if (calib && !calib->IsDefault())
        m_unit = GetCalibUnitAbbreviation(calib->HasCoordSystem() ? calib->GetDocUnits() : calib->GetCalibUnits());
    if (m_unit.IsEmpty()) m_unit = u"map units";
}

// The reverse of Load for the tolerances, colours and flags. It checks nothing itself, so it
// belongs after a successful OK.
void CToleranceSettings::Store(CPlotixDoc& doc) const
{
    doc.m_SnapTol = m_snapTolerance;
    doc.m_VertexTol = m_vertexTolerance;
    doc.m_SnapColor = m_snapColor;
    doc.m_WeedColor = m_vertexColor;
    doc.m_AutoSnapNodes = m_autoSnapNodes;
    doc.m_ShowLineNodes = m_showLineNodes;
    doc.m_ShowSnapCircles = m_showSnapCircles;
    doc.m_ShowVertexCircles = m_showVertexCircles;
}

BOOL CToleranceSettings::OnInitDialog()
{
    CPropertyPage::OnInitDialog();  // exchanges the controls (DoDataExchange)
    // The buttons can be set up only after the base call, whose exchange attaches them to their
    // controls through DDX_Control.
    m_snapButton.Initialize(shr::Color4b(m_snapColor, 255), true, IDC_TOL_SNAP_COLOR);
    m_vertexButton.Initialize(shr::Color4b(m_vertexColor, 255), true, IDC_TOL_VERTEX_COLOR);
    // DoDataExchange does not write the tolerance texts when loading, so they are filled here.
    GetDlgItem(IDC_TOL_SNAP)->SetWindowText(FormatLf(m_snapTolerance));
    GetDlgItem(IDC_TOL_VERTEX)->SetWindowText(FormatLf(m_vertexTolerance));
    GetDlgItem(IDC_TOL_SNAP_UNIT)->SetWindowText(m_unit);
    GetDlgItem(IDC_TOL_VERTEX_UNIT)->SetWindowText(m_unit);
    return TRUE;
}

void CToleranceSettings::DoDataExchange(CDataExchange* dx)
{
    CPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_TOL_SNAP_COLOR, m_snapButton);
    DDX_Control(dx, IDC_TOL_VERTEX_COLOR, m_vertexButton);
    DDX_Check(dx, IDC_TOL_AUTO_SNAP, m_autoSnapNodes);
    DDX_Check(dx, IDC_TOL_SHOW_NODES, m_showLineNodes);
    DDX_Check(dx, IDC_TOL_SHOW_SNAP_CIRCLES, m_showSnapCircles);
    DDX_Check(dx, IDC_TOL_SHOW_VERTEX_CIRCLES, m_showVertexCircles);
    // Loading ends here; the edits are read and checked only when saving.
    if (!dx->m_bSaveAndValidate) return;
    // OK and Apply: the snap tolerance within the width, the vertex tolerance within the height.
    DDX_Text(dx, IDC_TOL_SNAP, m_snapTolerance);
    // These limits are narrower than the one in LeaveEdit. With limits 200 wide and 100 high, a
    // vertex tolerance of 150 passes when the edit is left but is refused here.
    DDV_MinMaxDouble(dx, m_snapTolerance, 0.0, m_limitsWidth);
    DDX_Text(dx, IDC_TOL_VERTEX, m_vertexTolerance);
    DDV_MinMaxDouble(dx, m_vertexTolerance, 0.0, m_limitsHeight);
}

// Stores a good value in `member`. For a bad one it reports the error, puts `resetText` in the
// edit and returns the focus to it, while `member` keeps its former value.
void CToleranceSettings::LeaveEdit(int id, double& member, const char16_t* resetText)
{
    // An edit can also lose focus because its page is being hidden, and no error should pop up
    // then.
    if (!IsWindowVisible()) return;
    CWnd* edit = GetDlgItem(id);
    CString text;
    edit->GetWindowText(text);
    double value = 0;
    const int message = spatial::CheckToleranceText(text, std::max(m_limitsWidth, m_limitsHeight), value);
    if (message == 0) {
        member = value;
        return;
    }
    // The minimum message takes the bound as an argument; the other messages have none.
    const CString shown = message == plotix_err::MSG_VALUE_MIN ? plotix_err::FmtMsg(plotix_err::MSG_VALUE_MIN, 0.0)
                                                               : plotix_err::FmtMsg(message);
    plotix_err::CErrorReporter::Instance().DlgErrorMsg(this, id, shown, nullptr, plotix_err::SourceName(__FILE__),
                                                       __LINE__);
    mfcwnd::ReturnFocusToItem(this, id, resetText);
}

void CToleranceSettings::OnKillFocusSnap() { LeaveEdit(IDC_TOL_SNAP, m_snapTolerance, u"0"); }
void CToleranceSettings::OnKillFocusVertex() { LeaveEdit(IDC_TOL_VERTEX, m_vertexTolerance, u""); }

// Marks the page as changed, which enables the sheet's Apply button.
void CToleranceSettings::OnColorClicked() { SetModified(TRUE); }

void CToleranceSettings::OnCheck()
{
    // A private exchange reads just the check boxes. UpdateData would also validate the tolerance
    // edits and could raise an error about half-typed text.
    CDataExchange dx(this, TRUE);
    DDX_Check(&dx, IDC_TOL_AUTO_SNAP, m_autoSnapNodes);
    DDX_Check(&dx, IDC_TOL_SHOW_NODES, m_showLineNodes);
    DDX_Check(&dx, IDC_TOL_SHOW_SNAP_CIRCLES, m_showSnapCircles);
    DDX_Check(&dx, IDC_TOL_SHOW_VERTEX_CIRCLES, m_showVertexCircles);
}

BOOL CToleranceSettings::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header && header->code == plvc::BN_VALUECHANGED) {
        // The picker reports its new colour by notification, so the member is updated here and not
        // in DoDataExchange. The base class still gets the message afterwards.
        if (header->idFrom == IDC_TOL_SNAP_COLOR) m_snapColor = m_snapButton.GetColor().GetCOLORREF();
        if (header->idFrom == IDC_TOL_VERTEX_COLOR) m_vertexColor = m_vertexButton.GetColor().GetCOLORREF();
        SetModified(TRUE);
    }
    return CPropertyPage::OnNotify(wParam, lParam, result);
}
