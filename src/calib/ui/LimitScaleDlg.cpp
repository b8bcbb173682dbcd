/*
 * Edits the project limits and the page scale, keeping limits, scale and axis length consistent:
 * the length is the range divided by the scale. OnInitDialog turns the caller's values from
 * calibration units into document units, undoes logarithms and expresses the scales per page unit;
 * OnOK checks the fields and converts back to calibration units and scales per inch. In between,
 * leaving a field, spinning a length or choosing a source updates the members and the dependent
 * fields. The calibration is held by reference, so the chosen limits source and the
 * latitude/longitude limits go straight into it.
 */
#include "LimitScaleDlg.h"

#include "EnterLLLimits.h"

#include "calib/LimitScale.h"
#include "calib/UnitConversions.h"

#include <mfcwnd/Dialog.h>
#include <mfcwnd/DialogProc.h>
#include <mfcwnd/UpDown.h>
#include <commonlib/Logger.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>

#include <QWidget>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <cmath>

namespace {

const DlgTemplate kLimitScaleTemplate = {
    CLimitScaleDlg::IDD,
    u"Project Limits and Scale",
    292,
    226,
    u"MS Shell Dlg",
    8,
    {
        {CLimitScaleDlg::IDC_LIMITS_GROUP, DlgItemKind::GroupBox, u"Specify Project Limits", 7, 7, 278, 80},
        {0xFFFF, DlgItemKind::Text, u"&X Axis Minimum:", 14, 21, 60, 8},
        {CLimitScaleDlg::IDC_XMIN, DlgItemKind::Edit, nullptr, 76, 19, 70, 13},
        {0xFFFF, DlgItemKind::Text, u"X Ax&is Maximum:", 150, 21, 60, 8},
        {CLimitScaleDlg::IDC_XMAX, DlgItemKind::Edit, nullptr, 210, 19, 70, 13},
        {0xFFFF, DlgItemKind::Text, u"&Y Axis Minimum:", 14, 39, 60, 8},
        {CLimitScaleDlg::IDC_YMIN, DlgItemKind::Edit, nullptr, 76, 37, 70, 13},
        {0xFFFF, DlgItemKind::Text, u"Y Axis &Maximum:", 150, 39, 60, 8},
        {CLimitScaleDlg::IDC_YMAX, DlgItemKind::Edit, nullptr, 210, 37, 70, 13},
        {CLimitScaleDlg::IDC_FROM_SOURCE, DlgItemKind::CheckBox, u"Set &limits based upon:", 14, 58, 90, 10},
        {CLimitScaleDlg::IDC_SOURCE, DlgItemKind::ComboBox, nullptr, 106, 56, 100, 60, CBS_DROPDOWNLIST},
        {CLimitScaleDlg::IDC_LATLONG, DlgItemKind::PushButton, u"Lat/Lon&g...", 212, 55, 68, 14},
        {CLimitScaleDlg::IDC_PROPORTIONAL, DlgItemKind::CheckBox, u"Set Prop&ortional XY Scaling", 14, 94, 140, 10},
        {CLimitScaleDlg::IDC_XSCALE_LABEL, DlgItemKind::Text, u"&1.0 in. =", 14, 111, 40, 8},
        {CLimitScaleDlg::IDC_XSCALE, DlgItemKind::Edit, nullptr, 56, 109, 70, 13},
        {CLimitScaleDlg::IDC_XSCALE_UNITS, DlgItemKind::Text, u"Map Units", 130, 111, 60, 8},
        {0xFFFF, DlgItemKind::Text, u"L&ength:", 194, 111, 26, 8},
        {CLimitScaleDlg::IDC_XLENGTH, DlgItemKind::Edit, nullptr, 222, 109, 40, 13},
        {CLimitScaleDlg::IDC_XSPIN, DlgItemKind::UpDown, nullptr, 262, 109, 10, 13, UDS_AUTOBUDDY | UDS_ARROWKEYS},
        {CLimitScaleDlg::IDC_XLENGTH_UNITS, DlgItemKind::Text, u"in", 274, 111, 12, 8},
        {CLimitScaleDlg::IDC_YSCALE_LABEL, DlgItemKind::Text, u"1.&0 in. =", 14, 129, 40, 8},
        {CLimitScaleDlg::IDC_YSCALE, DlgItemKind::Edit, nullptr, 56, 127, 70, 13},
        {CLimitScaleDlg::IDC_YSCALE_UNITS, DlgItemKind::Text, u"Map Units", 130, 129, 60, 8},
        {0xFFFF, DlgItemKind::Text, u"Lengt&h:", 194, 129, 26, 8},
        {CLimitScaleDlg::IDC_YLENGTH, DlgItemKind::Edit, nullptr, 222, 127, 40, 13},
        {CLimitScaleDlg::IDC_YSPIN, DlgItemKind::UpDown, nullptr, 262, 127, 10, 13, UDS_AUTOBUDDY | UDS_ARROWKEYS},
        {CLimitScaleDlg::IDC_YLENGTH_UNITS, DlgItemKind::Text, u"in", 274, 129, 12, 8},
        {CLimitScaleDlg::IDC_PRESERVE, DlgItemKind::CheckBox, u"Preserve Project Limits During Import", 14, 152, 200, 10},
        {CLimitScaleDlg::IDC_CLIP, DlgItemKind::CheckBox, u"&Clip Map Objects During Export", 14, 168, 200, 10},
        {IDOK, DlgItemKind::DefPushButton, u"OK", 176, 205, 50, 14},
        {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 235, 205, 50, 14},
    },
};

using limitscale::kCentimetresPerInch;
constexpr double kSpinStep = 0.05;
constexpr double kSpinMinimum = 1.0;  // inches
// The upper end for the spin arrows, in inches; a typed length may go up to 500.
constexpr double kSpinMaximum = 300.0;

// A trace line of a unit conversion: where, the step, and each pair
// converted (old -> new).
void TraceConversion(int line, const char16_t* step, std::initializer_list<std::pair<double, double>> pairs)
{
    CString text;
    text.Format(u"%s(%d): %s", plotix_err::SourceName(__FILE__), line, step);
    for (const auto& [before, after] : pairs) {
        CString pair;
        // Fifteen significant digits show changes that the formatting of the fields would round
        // away.
        pair.Format(u" %.15g -> %.15g", before, after);
        text += pair;
    }
    shr::g_Logger.Send(shr::LOG_DETAIL, text);
}

// A control that does not exist gives an empty text.
CString FieldText(CWnd* dialog, int id)
{
    CString text;
    if (CWnd* w = dialog->GetDlgItem(id)) w->GetWindowText(text);
    return text;
}

}  // namespace


BEGIN_MESSAGE_MAP(CLimitScaleDlg, shrgui::CDialogEx)
ON_CONTROL(EN_KILLFOCUS, CLimitScaleDlg::IDC_XMIN, OnXminKillFocus)
ON_CONTROL(EN_KILLFOCUS, CLimitScaleDlg::IDC_XMAX, OnXmaxKillFocus)
ON_CONTROL(EN_KILLFOCUS, CLimitScaleDlg::IDC_YMIN, OnYminKillFocus)
ON_CONTROL(EN_KILLFOCUS, CLimitScaleDlg::IDC_YMAX, OnYmaxKillFocus)
ON_CONTROL(EN_KILLFOCUS, CLimitScaleDlg::IDC_XSCALE, OnXScaleKillFocus)
ON_CONTROL(EN_KILLFOCUS, CLimitScaleDlg::IDC_YSCALE, OnYScaleKillFocus)
ON_CONTROL(EN_KILLFOCUS, CLimitScaleDlg::IDC_XLENGTH, OnXLengthKillFocus)
ON_CONTROL(EN_KILLFOCUS, CLimitScaleDlg::IDC_YLENGTH, OnYLengthKillFocus)
ON_NOTIFY(UDN_DELTAPOS, CLimitScaleDlg::IDC_XSPIN, OnXSpin)
ON_NOTIFY(UDN_DELTAPOS, CLimitScaleDlg::IDC_YSPIN, OnYSpin)
ON_BN_CLICKED(CLimitScaleDlg::IDC_PROPORTIONAL, OnProportional)
ON_BN_CLICKED(CLimitScaleDlg::IDC_FROM_SOURCE, OnFromSource)
ON_CBN_SELCHANGE(CLimitScaleDlg::IDC_SOURCE, OnSourceChanged)
ON_BN_CLICKED(CLimitScaleDlg::IDC_LATLONG, OnLatLong)
END_MESSAGE_MAP()

CLimitScaleDlg::CLimitScaleDlg(CCalibrationObject& calibration, LimitScaleDocument document, CWnd* parent)
    : shrgui::CDialogEx(kLimitScaleTemplate, parent), m_calibration(calibration), m_doc(std::move(document))
{
}

// Uses the document's number format if it supplies one, otherwise two decimals.
CString CLimitScaleDlg::Format(double v) const
{
    if (m_doc.formatFixed) return m_doc.formatFixed(v);
    CString s;
    s.Format(u"%.2lf", v);
    return s;
}

// Parses the whole field strictly and leaves `value` alone on failure, so callers can keep a
// default. "12.5 in" is accepted in a length field, where the unit is skipped, but refused in a
// limit or scale field because text remains after the number.
bool CLimitScaleDlg::ReadField(int id, double& value) const
{
    CWnd* w = GetDlgItem(id);
    if (!w) return false;
    CString text;
    w->GetWindowText(text);
    const std::string s = text.ToUtf8();
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    // strtod consumed nothing: the field is empty or does not start with a number.
    if (end == s.c_str()) return false;
    while (*end == ' ' || *end == '\t') ++end;
    const bool length = id == IDC_XLENGTH || id == IDC_YLENGTH;
    if (length && (std::strcmp(end, "in") == 0 || std::strcmp(end, "cm") == 0)) end += 2;
    // The finite test is needed because strtod also accepts "inf" and "nan".
    if (*end || !std::isfinite(v)) return false;
    value = v;
    return true;
}

void CLimitScaleDlg::SetField(int id, double value)
{
    if (CWnd* w = GetDlgItem(id)) w->SetWindowText(Format(value));
}

bool CLimitScaleDlg::IsChecked(int id) const
{
    return IsDlgButtonChecked(GetSafeHwnd(), id) == BST_CHECKED;
}

void CLimitScaleDlg::SetChecked(int id, bool on)
{
    CheckDlgButton(GetSafeHwnd(), id, on ? BST_CHECKED : BST_UNCHECKED);
}

// The change handlers ask this first, so that notifications arriving while the dialog is being set
// up or is hidden do not alter the values.
bool CLimitScaleDlg::IsVisible() const
{
    return GetWidget() && GetWidget()->isVisible();
}

// Converts the two corners to document units and derives the scales anew from the page size: a
// range of 0 to 1000 on a page 10 inches wide gives 100 units per inch. The page width and height
// must not be zero.
void CLimitScaleDlg::ConvertVarsToDisplayUnits()
{
    DPoint2 low(m_Xmin, m_Ymin), high(m_Xmax, m_Ymax);
    m_calibration.ToDocUnits(low);
    m_calibration.ToDocUnits(high);
    // Traced before the members are overwritten, as the old values are still needed for the pairs.
    TraceConversion(__LINE__, u"ConvertVarsToDisplayUnits",
                    {{m_Xmin, low.x}, {m_Ymin, low.y}, {m_Xmax, high.x}, {m_Ymax, high.y}});
    m_Xmin = low.x, m_Ymin = low.y, m_Xmax = high.x, m_Ymax = high.y;
    // Compared before either scale is replaced. If they came in equal, Y takes the X scale
    // whatever the page height, so proportional scaling survives the conversion.
    const bool equal = m_XScale == m_YScale;
    m_XScale = std::fabs(m_Xmax - m_Xmin) / m_doc.pageWidthInches;
    m_YScale = equal ? m_XScale : std::fabs(m_Ymax - m_Ymin) / m_doc.pageHeightInches;
}

void CLimitScaleDlg::DoDataExchange(CDataExchange* dx)
{
    shrgui::CDialogEx::DoDataExchange(dx);
    DDX_Control(dx, IDC_SOURCE, m_source);
    shrgui::DDX_SpinPageUnits(dx, IDC_XSPIN, m_xSpin, m_doc.spinUnits, kSpinMinimum, kSpinMaximum, kSpinStep, 2,
                              shrgui::WRAP_AROUND);
    shrgui::DDX_SpinPageUnits(dx, IDC_YSPIN, m_ySpin, m_doc.spinUnits, kSpinMinimum, kSpinMaximum, kSpinStep, 2,
                              shrgui::WRAP_AROUND);
}

// The order matters: the base call attaches the controls, the values are then converted to units,
// freed of logarithms and scaled to the page unit, and only after that do the fields and lengths
// show them.
BOOL CLimitScaleDlg::OnInitDialog()
{
    shrgui::CDialogEx::OnInitDialog();
    ConvertVarsToDisplayUnits();
    if (m_calibration.m_UseCoordSys) {
        const CString units = GetCalibUnitAbbreviation(m_calibration.GetProjCalib().GetDocUnits());
        GetDlgItem(IDC_LIMITS_GROUP)->SetWindowText(CString(u"Specify Project Limits") + u" (" + units + u"):");
        for (int id : {IDC_XSCALE_UNITS, IDC_YSCALE_UNITS})
            GetDlgItem(id)->SetWindowText(CString(u"Map Units ") + u"(" + units + u")");
    }
    const bool active = m_calibration.m_CoordSysActive != 0;
    GetDlgItem(IDC_LATLONG)->EnableWindow(active);
    // Limits on logarithmic axes arrive as log10 but are edited as plain values, so 0 and 3 appear
    // as 1 and 1000. The scale is kept positive.
    auto unlog = [](double& lo, double& hi, double& scale) {
        limitscale::FromLog(lo, hi, scale);
        scale = std::fabs(scale);
    };
    if (limitscale::IsLogAxis(m_calibration, true)) unlog(m_Xmin, m_Xmax, m_XScale);
    if (limitscale::IsLogAxis(m_calibration, false)) unlog(m_Ymin, m_Ymax, m_YScale);
    SetChecked(IDC_CLIP, m_ClipOnExport != 0);
    SetChecked(IDC_PRESERVE, m_PreserveLimits != 0);
    // Logarithmic axes without an active coordinate system cannot be combined with clipping, so
    // the flag set just above is cleared again and the box disabled.
    if (!active && m_calibration.HasLogAxis()) {
        m_ClipOnExport = 0;
        SetChecked(IDC_CLIP, false);
        GetDlgItem(IDC_CLIP)->EnableWindow(FALSE);
    }
    const CString pageUnit = IsCentimetrePage() ? u"cm" : u"in";
    // The members hold units per inch up to here and units per page unit from here on: 100 per
    // inch becomes about 39.37 per centimetre on a centimetre page.
    m_XScale = limitscale::ScalePerPageUnit(m_XScale, IsCentimetrePage());
    m_YScale = limitscale::ScalePerPageUnit(m_YScale, IsCentimetrePage());
    if (IsCentimetrePage()) {
        GetDlgItem(IDC_XSCALE_LABEL)->SetWindowText(u"&1.0 cm. =");
        GetDlgItem(IDC_YSCALE_LABEL)->SetWindowText(u"1.&0 cm. =");
    }
    GetDlgItem(IDC_XLENGTH_UNITS)->SetWindowText(pageUnit);
    GetDlgItem(IDC_YLENGTH_UNITS)->SetWindowText(pageUnit);
    FillFields();
    // The setting is not passed in; it is inferred from exactly equal scales.
    SetChecked(IDC_PROPORTIONAL, m_XScale == m_YScale);
    SetChecked(IDC_FROM_SOURCE, m_LimitsFromSource);
    // The item data carries the source number, 0 for the calibration and 1 for the extents,
    // because positions shift: with fewer than three points the first entry is missing and the
    // extents stand at index 0.
    if (m_calibration.GetNumPoints() >= 3) m_source.SetItemData(m_source.AddString(u"Calibration"), 0);
    const int extents = m_source.AddString(u"Project Extents");
    m_source.SetItemData(extents, 1);
    // Project Extents is the fallback if the stored source is not in the list, as with source 0
    // and only two points.
    int selected = extents;
    for (int i = 0; i < m_source.GetCount(); ++i)
        if (m_source.GetItemData(i) == static_cast<DWORD_PTR>(m_calibration.m_LimitsSource)) selected = i;
    m_source.SetCurSel(selected);
    ShowLength(true);
    ShowLength(false);
    return TRUE;
}

void CLimitScaleDlg::FillFields()
{
    SetField(IDC_XMIN, m_Xmin);
    SetField(IDC_XMAX, m_Xmax);
    SetField(IDC_YMIN, m_Ymin);
    SetField(IDC_YMAX, m_Ymax);
    SetField(IDC_XSCALE, m_XScale);
    SetField(IDC_YSCALE, m_YScale);
}

// Shows the axis length that follows from the current limits and scale: 0 to 1000 at 100 units per
// inch is 10 inches.
void CLimitScaleDlg::ShowLength(bool xAxis)
{
    SetField(xAxis ? IDC_XLENGTH : IDC_YLENGTH, xAxis ? limitscale::AxisLength(m_Xmin, m_Xmax, m_XScale)
                                                      : limitscale::AxisLength(m_Ymin, m_Ymax, m_YScale));
}

// Takes over a changed limit with the scale held, so the length gives way: at scale 100, raising
// the maximum from 1000 to 2000 takes the length from 10 to 20. Unreadable or unchanged input does
// nothing. With clearsSource the source box is unticked too, since the limits are then the user's
// own.
void CLimitScaleDlg::OnLimitKillFocus(int id, double& stored, bool xAxis, bool clearsSource)
{
    if (!IsVisible()) return;
    double v = 0;
    if (!ReadField(id, v) || v == stored) return;
    stored = v;
    ShowLength(xAxis);
    if (clearsSource) {
        m_LimitsFromSource = false;
        SetChecked(IDC_FROM_SOURCE, false);
    }
}

void CLimitScaleDlg::OnXminKillFocus() { OnLimitKillFocus(IDC_XMIN, m_Xmin, true, false); }
void CLimitScaleDlg::OnXmaxKillFocus() { OnLimitKillFocus(IDC_XMAX, m_Xmax, true, true); }
void CLimitScaleDlg::OnYminKillFocus() { OnLimitKillFocus(IDC_YMIN, m_Ymin, false, true); }
void CLimitScaleDlg::OnYmaxKillFocus() { OnLimitKillFocus(IDC_YMAX, m_Ymax, false, true); }

// With proportional scaling on, gives the other axis the same scale and recomputes its length; its
// limits stay. A Y range of 500 that receives scale 100 becomes 5 long.
void CLimitScaleDlg::CarryScale(bool fromX)
{
    if (!IsChecked(IDC_PROPORTIONAL)) return;
    CString text;
    GetDlgItem(fromX ? IDC_XSCALE : IDC_YSCALE)->GetWindowText(text);
    // The text is copied as typed, so both fields read alike even if it has more digits than
    // Format would show.
    GetDlgItem(fromX ? IDC_YSCALE : IDC_XSCALE)->SetWindowText(text);
    (fromX ? m_YScale : m_XScale) = fromX ? m_XScale : m_YScale;
    ShowLength(!fromX);
}

// Zero is refused because the length is found by dividing by the scale. Refused text stays in the
// field while the member keeps its last good value; OnOK reads the field again and reports it.
void CLimitScaleDlg::OnScaleKillFocus(bool xAxis)
{
    if (!IsVisible()) return;
    double v = 0;
    if (!ReadField(xAxis ? IDC_XSCALE : IDC_YSCALE, v) || v == 0.0) return;
    (xAxis ? m_XScale : m_YScale) = v;
    ShowLength(xAxis);
    CarryScale(xAxis);
}

void CLimitScaleDlg::OnXScaleKillFocus() { OnScaleKillFocus(true); }
void CLimitScaleDlg::OnYScaleKillFocus() { OnScaleKillFocus(false); }

// The reverse of ShowLength: the limits stay and the scale gives way, so 0 to 1000 over a length
// of 20 gives a scale of 50.
void CLimitScaleDlg::ScaleFromLength(bool xAxis, bool rangeTest)
{
    double length = 0;
    if (!ReadField(xAxis ? IDC_XLENGTH : IDC_YLENGTH, length)) return;
    // Applied to typed lengths; the spin handler and RefreshFromRect pass false. A length outside
    // the range is ignored here without a message.
    if (rangeTest && !(length >= 1.0 && length <= 500.0)) return;
    // Still needed when the range test is off, as the length is the divisor.
    if (length == 0.0) return;
    double& scale = xAxis ? m_XScale : m_YScale;
    scale = xAxis ? limitscale::ScaleForLength(m_Xmin, m_Xmax, length)
                  : limitscale::ScaleForLength(m_Ymin, m_Ymax, length);
    SetField(xAxis ? IDC_XSCALE : IDC_YSCALE, scale);
    CarryScale(xAxis);
}

void CLimitScaleDlg::OnXLengthKillFocus()
{
    if (IsVisible()) ScaleFromLength(true, true);
}

void CLimitScaleDlg::OnYLengthKillFocus()
{
    if (IsVisible()) ScaleFromLength(false, true);
}

void CLimitScaleDlg::OnLengthSpin(bool xAxis)
{
    // The spin control has stepped the length in its field already.
    if (!IsVisible()) return;
    const int id = xAxis ? IDC_XLENGTH : IDC_YLENGTH;
    double length = 0;
    if (!ReadField(id, length)) {
        // Leaving the field with bad text is silent, but a click on the arrows expects a step, so
        // here the user is told.
        plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_INVALID_NUMBER, FieldText(this, id)), nullptr,
                                                        plotix_err::SourceName(__FILE__), __LINE__);
        return;
    }
    ScaleFromLength(xAxis, false);
}

void CLimitScaleDlg::OnXSpin(NMHDR*, LRESULT* result)
{
    // A zero result lets the up-down control carry out the step; anything else would cancel it.
    if (result) *result = 0;
    OnLengthSpin(true);
}

void CLimitScaleDlg::OnYSpin(NMHDR*, LRESULT* result)
{
    if (result) *result = 0;
    OnLengthSpin(false);
}

void CLimitScaleDlg::OnProportional()
{
    if (!IsVisible()) return;
    // Picks up an X scale that was typed but not yet taken over, and with the box ticked also
    // carries it to Y.
    OnScaleKillFocus(true);
    if (IsChecked(IDC_PROPORTIONAL)) {
        // This repeats the carry for the case where the call above returned early on an unreadable
        // or zero X scale: Y then takes the last good one.
        m_YScale = m_XScale;
        SetField(IDC_YSCALE, m_YScale);
        ShowLength(false);
    }
}

// Without a selection the source counts as 1, the project extents.
int CLimitScaleDlg::SelectedSource() const
{
    const int sel = m_source.GetCurSel();
    return sel < 0 ? 1 : static_cast<int>(m_source.GetItemData(sel));
}

// Works out the limits for a source without changing the dialog. It starts from the current
// limits, which remain the basis if the document reports no object extents.
DRect CLimitScaleDlg::CalcProjLimits(int source) const
{
    // DRect takes left, top, right, bottom, so the Y maximum comes before the minimum.
    DRect r(m_Xmin, m_Ymax, m_Xmax, m_Ymin);
    const bool active = m_calibration.m_CoordSysActive != 0;
    if (source == 0) {
        limitscale::CalibrationLimits(m_calibration, r);
    } else if (source == 1) {
        DRect extents;
        // The callback is optional and may also report that there are no extents.
        if (m_doc.objectExtents && m_doc.objectExtents(extents)) {
            DPoint2 a(extents.left, extents.top), b(extents.right, extents.bottom);
            m_calibration.ToDocUnits(a);
            m_calibration.ToDocUnits(b);
            TraceConversion(__LINE__, u"Project Extents",
                            {{extents.left, a.x}, {extents.top, a.y}, {extents.right, b.x}, {extents.bottom, b.y}});
            // Without an active coordinate system the extents are log10 values on logarithmic
            // axes, while the fields show plain ones: 2 becomes 100.
            if (!active && m_calibration.m_XAxisType == AXIS_LOGARITHMIC) a.x = std::pow(10.0, a.x), b.x = std::pow(10.0, b.x);
            if (!active && m_calibration.m_YAxisType == AXIS_LOGARITHMIC) a.y = std::pow(10.0, a.y), b.y = std::pow(10.0, b.y);
            r = DRect(a.x, a.y, b.x, b.y);
        }
    }
    limitscale::FloorLogBounds(m_calibration, r);
    return r;
}

// Takes over new limits and keeps the axis lengths, so the scales give way. This is the opposite
// of typing a limit, which keeps the scale.
void CLimitScaleDlg::ApplyRect(const DRect& r)
{
    const double perInch = IsCentimetrePage() ? kCentimetresPerInch : 1.0;
    double xLength = 0, yLength = 0;
    // On a centimetre page a range of 1000 over 25.4 cm is 10 inches, hence 100 per inch and about
    // 39.37 per centimetre. An unreadable or zero length leaves the old scale in place.
    if (ReadField(IDC_XLENGTH, xLength) && xLength != 0.0)
        m_XScale = std::fabs(r.right - r.left) / (xLength / perInch) / perInch;
    if (ReadField(IDC_YLENGTH, yLength) && yLength != 0.0)
        m_YScale = std::fabs(r.top - r.bottom) / (yLength / perInch) / perInch;
    // The rectangle may come with its edges in either order; after this the minimum is not above
    // the maximum.
    m_Xmin = std::min(r.left, r.right);
    m_Xmax = std::max(r.left, r.right);
    m_Ymin = std::min(r.top, r.bottom);
    m_Ymax = std::max(r.top, r.bottom);
    FillFields();
}

// The order counts: ScaleFromLength reads the X length back from the field that ShowLength has
// just written, and may carry the X scale to Y. The Y length is therefore shown last, from the
// final Y scale.
void CLimitScaleDlg::RefreshFromRect()
{
    ShowLength(true);
    ScaleFromLength(true, false);
    ShowLength(false);
}

void CLimitScaleDlg::OnFromSource()
{
    if (!IsVisible()) return;
    m_LimitsFromSource = IsChecked(IDC_FROM_SOURCE);
    // Unticking keeps the present limits; they just stop following the source.
    if (!m_LimitsFromSource) return;
    ApplyRect(CalcProjLimits(SelectedSource()));
    RefreshFromRect();
}

void CLimitScaleDlg::OnSourceChanged()
{
    // With the box unticked a new choice changes no limits, but OnOK still stores it in the
    // calibration.
    if (!IsVisible() || !m_LimitsFromSource) return;
    ApplyRect(CalcProjLimits(SelectedSource()));
    RefreshFromRect();
}

void CLimitScaleDlg::OnLatLong()
{
    if (!IsVisible()) return;
    DRect projected;
    if (!AskLatLonLimits(m_calibration, this, projected)) return;
    // The projected rectangle goes the same way as limits from a source: lengths are kept and
    // scales recomputed.
    ApplyRect(projected);
    RefreshFromRect();
}

// Converts the limits to calibration units and recomputes the scales from them, replacing those
// read from the fields. The lengths are in inches, whatever the page unit, and must not be zero: 0
// to 1000 over 10 inches gives 100 per inch. Proportional scaling uses the X scale for both axes.
bool CLimitScaleDlg::ConvertVarsToCalibUnits(double xLengthInches, double yLengthInches)
{
    DPoint2 low(m_Xmin, m_Ymin), high(m_Xmax, m_Ymax);
    m_calibration.DocToCalibUnits(low);
    m_calibration.DocToCalibUnits(high);
    TraceConversion(__LINE__, u"ConvertVarsToCalibUnits",
                    {{m_Xmin, low.x}, {m_Ymin, low.y}, {m_Xmax, high.x}, {m_Ymax, high.y}});
    m_Xmin = low.x, m_Ymin = low.y, m_Xmax = high.x, m_Ymax = high.y;
    m_XScale = std::fabs(m_Xmax - m_Xmin) / xLengthInches;
    m_YScale = IsChecked(IDC_PROPORTIONAL) ? m_XScale : std::fabs(m_Ymax - m_Ymin) / yLengthInches;
    return true;
}

void CLimitScaleDlg::OnOK()
{
    plotix_err::CErrorReporter& reporter = plotix_err::CErrorReporter::Instance();
    // Returns false so that it can stand after || in the chain below: a failed test shows its
    // message and ends the chain, so the user gets one message at a time.
    auto refuse = [&](int id, int message) {
        reporter.DlgErrorMsg(this, id, plotix_err::FmtMsg(message), nullptr, plotix_err::SourceName(__FILE__), __LINE__);
        return false;
    };
    // The fields are read into locals, so a refused entry leaves the members as they were.
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0, xscale = 0, yscale = 0;
    const bool checked = (ReadField(IDC_XMIN, xmin) || refuse(IDC_XMIN, plotix_err::MSG_ENTER_NUMERIC_VALUE)) &&
                         (ReadField(IDC_XMAX, xmax) || refuse(IDC_XMAX, plotix_err::MSG_ENTER_NUMERIC_VALUE)) &&
                         (xmax != xmin || refuse(IDC_XMAX, plotix_err::MSG_MAP_LIMITS_EQUAL)) &&
                         (ReadField(IDC_YMIN, ymin) || refuse(IDC_YMIN, plotix_err::MSG_ENTER_NUMERIC_VALUE)) &&
                         (ReadField(IDC_YMAX, ymax) || refuse(IDC_YMAX, plotix_err::MSG_ENTER_NUMERIC_VALUE)) &&
                         (ymax != ymin || refuse(IDC_YMAX, plotix_err::MSG_MAP_LIMITS_EQUAL)) &&
                         (ReadField(IDC_YSCALE, yscale) || refuse(IDC_YSCALE, plotix_err::MSG_ENTER_NUMERIC_VALUE)) &&
                         (yscale != 0.0 || refuse(IDC_YSCALE, plotix_err::MSG_MAP_UNIT_ZERO)) &&
                         (ReadField(IDC_XSCALE, xscale) || refuse(IDC_XSCALE, plotix_err::MSG_ENTER_NUMERIC_VALUE)) &&
                         (xscale != 0.0 || refuse(IDC_XSCALE, plotix_err::MSG_MAP_UNIT_ZERO));
    if (!checked) return;
    double xLength = 0, yLength = 0;
    // The results are not tested: an unreadable length stays 0 and, for the page units checked
    // below, fails the minimum.
    ReadField(IDC_XLENGTH, xLength);
    ReadField(IDC_YLENGTH, yLength);
    if (m_doc.pageUnits == 1 || m_doc.pageUnits == 2) {
        // The bounds are 1 and 500 inches expressed in the page unit, so 2.54 to 1270 on a
        // centimetre page.
        const double minimum = IsCentimetrePage() ? kCentimetresPerInch : 1.0;
        auto warn = [&](int id, int message, double bound) {
            reporter.WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING, plotix_err::FmtMsg(message, bound), nullptr,
                             plotix_err::SourceName(__FILE__), __LINE__);
            mfcwnd::ReturnFocusToItem(this, id);
            return false;
        };
        const bool lengths = (xLength >= minimum || warn(IDC_XLENGTH, plotix_err::MSG_LENGTH_TOO_SHORT, minimum)) &&
                             (yLength >= minimum || warn(IDC_YLENGTH, plotix_err::MSG_LENGTH_TOO_SHORT, minimum)) &&
                             (xLength <= 500 * minimum || warn(IDC_XLENGTH, plotix_err::MSG_LENGTH_TOO_LONG, 500 * minimum)) &&
                             (yLength <= 500 * minimum || warn(IDC_YLENGTH, plotix_err::MSG_LENGTH_TOO_LONG, 500 * minimum));
        if (!lengths) return;
    }
    m_Xmin = xmin, m_Xmax = xmax, m_Ymin = ymin, m_Ymax = ymax, m_XScale = xscale, m_YScale = yscale;
    const double perInch = IsCentimetrePage() ? kCentimetresPerInch : 1.0;
    // The lengths go in as inches: 25.4 cm becomes 10.
    ConvertVarsToCalibUnits(xLength / perInch, yLength / perInch);
    m_LimitsFromSource = IsChecked(IDC_FROM_SOURCE);
    m_calibration.m_LimitsSource = SelectedSource();
    // Tested before toLog, because zero and negative bounds have no logarithm.
    if (!limitscale::LogBoundsValid(m_calibration, {m_Xmin, m_Xmax, m_Ymin, m_Ymax, m_XScale, m_YScale})) {
        reporter.ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_LOG_AXIS_VALUE), nullptr, plotix_err::SourceName(__FILE__), __LINE__);
        return;
    }
    // Brings logarithmic axes back to the form the caller keeps, so 1 and 1000 become 0 and 3,
    // again with a positive scale.
    auto toLog = [](double& lo, double& hi, double& scale) {
        limitscale::ToLog(lo, hi, scale);
        scale = std::fabs(scale);
    };
    if (limitscale::IsLogAxis(m_calibration, true)) toLog(m_Xmin, m_Xmax, m_XScale);
    if (limitscale::IsLogAxis(m_calibration, false)) toLog(m_Ymin, m_Ymax, m_YScale);
    m_ClipOnExport = IsChecked(IDC_CLIP) ? 1 : 0;
    m_PreserveLimits = IsChecked(IDC_PRESERVE) ? 1 : 0;
    // Reached only with the members fully converted, because RunProjectLimitsDialog copies them
    // out after IDOK.
    EndDialog(IDOK);
}
