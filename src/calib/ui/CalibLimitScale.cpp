// Step five of the tablet calibration wizard: the project limits and the
// scale of each axis (or the page length that gives it), typed or taken
// from the calibration's points, the project's objects or a
// latitude/longitude rectangle.
//
// The values stay stored as the document keeps them (log10 on logarithmic
// axes, scales per inch); each activation shows them converted, and Finish
// and Back read them back, so that visiting the page twice converts once.
#include "CalibrationDialog.h"
#include "calib/LimitScale.h"
#include "calib/ui/EnterLLLimits.h"


#include <mfcwnd/DialogProc.h>
#include <mfcwnd/UpDown.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>

#include <algorithm>
#include <cmath>

namespace {

// Lets the user set limits, scale and page length per axis, three values of which any two fix the
// third. The handlers work on m_Shown, which holds the values as displayed, while m_Xmin to
// m_YUnits keep the stored form. OnSetActive fills m_Shown through ToShown, and FromShown writes
// it back when the page is left. Editing a limit or a scale recomputes the length; editing a
// length recomputes the scale. Back accepts whatever can be read, whereas Finish demands that
// every field is valid before it stores anything.
const DlgTemplate kCalibLimitScaleTemplate = {
    CCalibLimitScale::IDD,
    u"Specify Project Limits and Scale",
    339,
    143,
    u"MS Shell Dlg",
    8,
    {
        {CCalibLimitScale::IDC_HEADING, DlgItemKind::Text, u"Step Five: Specify project limits and scaling values", 7,
         4, 325, 8},
        {0xFFFF, DlgItemKind::GroupBox, u"Specify Project Limits", 7, 16, 325, 56},
        {0xFFFF, DlgItemKind::Text, u"&X Axis Minimum:", 12, 28, 60, 8},
        {CCalibLimitScale::IDC_XMIN, DlgItemKind::Edit, nullptr, 75, 26, 80, 12},
        {0xFFFF, DlgItemKind::Text, u"X &Axis Maximum:", 170, 28, 60, 8},
        {CCalibLimitScale::IDC_XMAX, DlgItemKind::Edit, nullptr, 235, 26, 80, 12},
        {0xFFFF, DlgItemKind::Text, u"&Y Axis Minimum:", 12, 42, 60, 8},
        {CCalibLimitScale::IDC_YMIN, DlgItemKind::Edit, nullptr, 75, 40, 80, 12},
        {0xFFFF, DlgItemKind::Text, u"Y Axis &Maximum:", 170, 42, 60, 8},
        {CCalibLimitScale::IDC_YMAX, DlgItemKind::Edit, nullptr, 235, 40, 80, 12},
        {CCalibLimitScale::IDC_FROM_SOURCE, DlgItemKind::CheckBox, u"Set &Limits Based Upon:", 12, 57, 90, 10},
        {CCalibLimitScale::IDC_SOURCE, DlgItemKind::ComboBox, nullptr, 105, 55, 90, 60, CBS_DROPDOWNLIST},
        {CCalibLimitScale::IDC_LATLONG, DlgItemKind::PushButton, u"L&at/Long...", 235, 54, 60, 14},
        {0xFFFF, DlgItemKind::GroupBox, u"X Axis Scaling", 7, 74, 160, 46},
        {CCalibLimitScale::IDC_XSCALE_LABEL, DlgItemKind::Text, u"&1.0 in. =", 12, 86, 35, 8},
        {CCalibLimitScale::IDC_XSCALE, DlgItemKind::Edit, nullptr, 48, 84, 70, 12},
        {0xFFFF, DlgItemKind::Text, u"Map Units", 120, 86, 40, 8},
        {0xFFFF, DlgItemKind::Text, u"L&ength:", 12, 102, 30, 8},
        {CCalibLimitScale::IDC_XLENGTH, DlgItemKind::Edit, nullptr, 48, 100, 50, 12},
        {CCalibLimitScale::IDC_XSPIN, DlgItemKind::UpDown, nullptr, 98, 100, 10, 12, UDS_AUTOBUDDY | UDS_ARROWKEYS},
        {0xFFFF, DlgItemKind::GroupBox, u"Y Axis Scaling", 172, 74, 160, 46},
        {CCalibLimitScale::IDC_YSCALE_LABEL, DlgItemKind::Text, u"1.&0 in. =", 177, 86, 35, 8},
        {CCalibLimitScale::IDC_YSCALE, DlgItemKind::Edit, nullptr, 213, 84, 70, 12},
        {0xFFFF, DlgItemKind::Text, u"Map Units", 285, 86, 40, 8},
        {0xFFFF, DlgItemKind::Text, u"Le&ngth:", 177, 102, 30, 8},
        {CCalibLimitScale::IDC_YLENGTH, DlgItemKind::Edit, nullptr, 213, 100, 50, 12},
        {CCalibLimitScale::IDC_YSPIN, DlgItemKind::UpDown, nullptr, 263, 100, 10, 12, UDS_AUTOBUDDY | UDS_ARROWKEYS},
        {CCalibLimitScale::IDC_PROPORTIONAL, DlgItemKind::CheckBox, u"Set &Proportional XY Scaling", 7, 126, 140, 10},
    },
};

using limitscale::kCentimetresPerInch;
// The length bounds are in the page's own unit, inches or centimetres, and serve the spins,
// ApplyAxisLength and ReadPageValues alike.
constexpr double kMinLength = 1.0, kMaxLength = 300.0, kSpinStep = 0.05;
constexpr int kRangeOp = 4;  // minimum <= x <= maximum

}  // namespace

BEGIN_MESSAGE_MAP(CCalibLimitScale, CPropertyPage)
ON_CONTROL_RANGE(EN_KILLFOCUS, CCalibLimitScale::IDC_XMIN, CCalibLimitScale::IDC_YMIN, OnLimitKillFocus)
ON_CONTROL_RANGE(EN_KILLFOCUS, CCalibLimitScale::IDC_XSCALE, CCalibLimitScale::IDC_YSCALE, OnScaleKillFocus)
ON_CONTROL_RANGE(EN_KILLFOCUS, CCalibLimitScale::IDC_XLENGTH, CCalibLimitScale::IDC_YLENGTH, OnLengthKillFocus)
ON_NOTIFY(UDN_DELTAPOS, CCalibLimitScale::IDC_XSPIN, OnXSpin)
ON_NOTIFY(UDN_DELTAPOS, CCalibLimitScale::IDC_YSPIN, OnYSpin)
ON_BN_CLICKED(CCalibLimitScale::IDC_PROPORTIONAL, OnProportional)
ON_BN_CLICKED(CCalibLimitScale::IDC_FROM_SOURCE, OnSetLimitsBox)
ON_CBN_SELCHANGE(CCalibLimitScale::IDC_SOURCE, OnSourceChanged)
ON_BN_CLICKED(CCalibLimitScale::IDC_LATLONG, OnLatLong)
END_MESSAGE_MAP()

CCalibLimitScale::CCalibLimitScale() : CCalibWizardPage(kCalibLimitScaleTemplate) {}

void CCalibLimitScale::DoDataExchange(CDataExchange* dx)
{
    CPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_SOURCE, m_Source);
    // The spins take their unit from a separate host setting, not from IsCentimetrePage, which
    // decides the scale conversion.
    const int units = Host().GetSpinPageUnits();
    shrgui::DDX_SpinPageUnits(dx, IDC_XSPIN, m_XSpin, units, kMinLength, kMaxLength, kSpinStep, 2, shrgui::WRAP_AROUND);
    shrgui::DDX_SpinPageUnits(dx, IDC_YSPIN, m_YSpin, units, kMinLength, kMaxLength, kSpinStep, 2, shrgui::WRAP_AROUND);
}

BOOL CCalibLimitScale::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // The order gives the index kept in m_LimitsSource and tested in SetLimitsFromSource: 0 for
    // the calibration, 1 for the project extents.
    m_Source.AddString(u"Calibration");
    m_Source.AddString(u"Project Extents");
    return TRUE;
}

// Page unit 2 means centimetres here; every other value is treated as inches.
bool CCalibLimitScale::IsCentimetrePage() const { return Host().GetPageUnits() == 2; }

bool CCalibLimitScale::LogAxis(bool xAxis) const { return limitscale::IsLogAxis(Sheet().m_Calib, xAxis); }

CString CCalibLimitScale::Fmt(double v) const { return Host().FormatFixed(Host().GetDecimals(), v); }

// Builds the displayed values from the stored ones without changing them. The logarithm is undone
// first and the scale is converted to the page unit last; FromShown takes the same two steps in
// the opposite order, and the pair must stay mirrored or a visit to the page would alter the
// values.
CCalibLimitScale::Shown CCalibLimitScale::ToShown() const
{
    Shown s{m_Xmin, m_Xmax, m_Ymin, m_Ymax, m_XUnits, m_YUnits};
    if (LogAxis(true)) limitscale::FromLog(s.xmin, s.xmax, s.xscale);
    if (LogAxis(false)) limitscale::FromLog(s.ymin, s.ymax, s.yscale);
    // Stored scales are per inch. On a centimetre page 25.4 map units per inch are shown as 10 per
    // centimetre.
    s.xscale = limitscale::ScalePerPageUnit(s.xscale, IsCentimetrePage());
    s.yscale = limitscale::ScalePerPageUnit(s.yscale, IsCentimetrePage());
    return s;
}

// Converts displayed values to the stored form and writes the members only if that succeeds. On
// false all six stored values are as before. The report flag lets Finish explain the refusal while
// Back stays silent.
bool CCalibLimitScale::FromShown(const Shown& shown, bool report)
{
    Shown s = shown;
    s.xscale = limitscale::ScalePerInch(s.xscale, IsCentimetrePage());
    s.yscale = limitscale::ScalePerInch(s.yscale, IsCentimetrePage());
    // Must come before ToLog: a logarithm exists for positive bounds only, so a limit of 0 on a
    // logarithmic axis has no stored form.
    if (!limitscale::LogBoundsValid(Sheet().m_Calib, s)) {
        if (report) plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_LOG_AXIS_VALUE), nullptr, plotix_err::SourceName(__FILE__), __LINE__);
        return false;
    }
    if (LogAxis(true)) limitscale::ToLog(s.xmin, s.xmax, s.xscale);
    if (LogAxis(false)) limitscale::ToLog(s.ymin, s.ymax, s.yscale);
    m_Xmin = s.xmin, m_Xmax = s.xmax, m_Ymin = s.ymin, m_Ymax = s.ymax, m_XUnits = s.xscale, m_YUnits = s.yscale;
    return true;
}

// Reads a field without showing a message and leaves the output alone on failure. OnWizardBack
// relies on that to keep the earlier value of an unreadable field.
bool CCalibLimitScale::ReadNumber(int id, double& value) const
{
    double v = 0;
    // The cast is there because the host takes a non-const window while this method is const.
    if (!Host().ReadDlgNumber(const_cast<CCalibLimitScale*>(this), id, &v, 0, 0, 0, false) || !std::isfinite(v)) return false;
    value = v;
    return true;
}

void CCalibLimitScale::ShowValues()
{
    const std::pair<int, double> fields[] = {{IDC_XMIN, m_Shown.xmin},  {IDC_XMAX, m_Shown.xmax},
                                             {IDC_YMIN, m_Shown.ymin},  {IDC_YMAX, m_Shown.ymax},
                                             {IDC_XSCALE, m_Shown.xscale}, {IDC_YSCALE, m_Shown.yscale}};
    for (const auto& [id, v] : fields) GetDlgItem(id)->SetWindowText(Fmt(v));
}

// Goes from limits and scale to the length box, the reverse of ApplyAxisLength. It changes text
// only; m_Shown has no length, so the box itself is where the length is kept.
void CCalibLimitScale::ShowAxisLength(bool xAxis)
{
    const double length = xAxis ? limitscale::AxisLength(m_Shown.xmin, m_Shown.xmax, m_Shown.xscale)
                                : limitscale::AxisLength(m_Shown.ymin, m_Shown.ymax, m_Shown.yscale);
    // Equal limits or a scale of 0 give no usable length, and the box then keeps its previous
    // text.
    if (length != 0 && std::isfinite(length)) GetDlgItem(xAxis ? IDC_XLENGTH : IDC_YLENGTH)->SetWindowText(Fmt(length));
}

// Goes from the length box to the scale. An unreadable length, or one outside 1 to 300, leaves
// scale and fields untouched without a message.
void CCalibLimitScale::ApplyAxisLength(bool xAxis)
{
    double length = 0;
    if (!Host().ReadDlgNumber(this, xAxis ? IDC_XLENGTH : IDC_YLENGTH, &length, kRangeOp, kMinLength, kMaxLength, false))
        return;
    double& scale = xAxis ? m_Shown.xscale : m_Shown.yscale;
    // The length used is the text in the box, already rounded to the display decimals. With limits
    // 0 to 100 and a scale of 3, two decimals show a length of 33.33, and the scale becomes about
    // 3.0003 in m_Shown while its field still shows 3.00.
    scale = xAxis ? limitscale::ScaleForLength(m_Shown.xmin, m_Shown.xmax, length)
                  : limitscale::ScaleForLength(m_Shown.ymin, m_Shown.ymax, length);
    const CString text = Fmt(scale);
    GetDlgItem(xAxis ? IDC_XSCALE : IDC_YSCALE)->SetWindowText(text);
    // Proportional scaling gives the other axis the same scale. Its limits stay, so its length is
    // what has to follow.
    if (IsDlgButtonChecked(GetSafeHwnd(), IDC_PROPORTIONAL) == BST_CHECKED) {
        GetDlgItem(xAxis ? IDC_YSCALE : IDC_XSCALE)->SetWindowText(text);
        (xAxis ? m_Shown.yscale : m_Shown.xscale) = scale;
        ShowAxisLength(!xAxis);
    }
}

BOOL CCalibLimitScale::OnSetActive()
{
    CCalibrationObject& calib = Sheet().m_Calib;
    // The latitude/longitude rectangle has to be projected, which needs an active coordinate
    // system.
    GetDlgItem(IDC_LATLONG)->EnableWindow(calib.m_CoordSysActive != 0);
    m_Shown = ToShown();
    // The box is not stored anywhere; it is derived from the scales being exactly equal.
    CheckDlgButton(GetSafeHwnd(), IDC_PROPORTIONAL, m_Shown.xscale == m_Shown.yscale ? BST_CHECKED : BST_UNCHECKED);
    // Has to precede ApplySetLimitsBox, which reads the state of this box back into m_SetLimits.
    // If it is checked, the limits are taken from the source anew on each activation.
    CheckDlgButton(GetSafeHwnd(), IDC_FROM_SOURCE, m_SetLimits ? BST_CHECKED : BST_UNCHECKED);
    m_Source.SetCurSel(calib.m_LimitsSource);
    ApplySetLimitsBox();
    const bool cm = IsCentimetrePage();
    GetDlgItem(IDC_XSCALE_LABEL)->SetWindowText(cm ? u"&1.0 cm. =" : u"&1.0 in. =");
    GetDlgItem(IDC_YSCALE_LABEL)->SetWindowText(cm ? u"1.&0 cm. =" : u"1.&0 in. =");
    ShowValues();
    ShowAxisLength(true);
    ShowAxisLength(false);
    // Each scale follows from its length as shown.
    ApplyAxisLength(true);
    ApplyAxisLength(false);
    SetButtons(PSWIZB_BACK | PSWIZB_FINISH);
    return CPropertyPage::OnSetActive();
}

// Brings the limits in line with the "Set Limits" box and refreshes the fields. An unchecked box
// keeps the current limits, but the X scale is still derived again from the displayed length.
void CCalibLimitScale::ApplySetLimitsBox()
{
    m_SetLimits = IsDlgButtonChecked(GetSafeHwnd(), IDC_FROM_SOURCE) == BST_CHECKED ? 1 : 0;
    if (m_SetLimits) SetLimitsFromSource(Sheet().m_Calib.m_LimitsSource);
    ShowValues();
    ShowAxisLength(true);
    ApplyAxisLength(true);
    // Comes last because ApplyAxisLength may just have copied the X scale to Y, which changes the
    // Y length.
    ShowAxisLength(false);
}

// Replaces the limits in m_Shown by those of the source and sets both scales to match; the callers
// refresh the fields afterwards. When the project extents are missing or cannot be converted it
// returns early, with limits, scales and the Proportional box untouched.
void CCalibLimitScale::SetLimitsFromSource(int source)
{
    CCalibrationObject& calib = Sheet().m_Calib;
    const bool active = calib.m_CoordSysActive != 0;
    // The rectangle runs left, top, right, bottom with the Y maximum as top. It starts from the
    // current limits, so a source that is neither 0 nor 1 keeps them.
    DRect r(m_Shown.xmin, m_Shown.ymax, m_Shown.xmax, m_Shown.ymin);
    // Without an active coordinate system the project extents cannot be converted, so the choice
    // falls back to the calibration and is stored that way.
    if (!active) {
        source = 0;
        calib.m_LimitsSource = 0;
    }
    if (source == 0) {
        limitscale::CalibrationLimits(calib, r);
    } else if (source == 1) {
        const ITabletWizardHost& host = Host();
        DRect extents;
        if (!host.GetObjectExtents(extents)) return;
        DPoint2 corners[2] = {DPoint2(extents.left, extents.top), DPoint2(extents.right, extents.bottom)};
        const CCalibrationObject& current = host.GetCurrentCalibration();
        // From the document's system through latitude/longitude into the working one.
        const bool converted = current.HasCoordSystem() && current.GetProjCalib().ProjectedToGeographic(corners, 2) &&
                               calib.GetProjCalib().GeographicToProjected(corners, 2) &&
                               std::isfinite(corners[0].x) && std::isfinite(corners[0].y) &&
                               std::isfinite(corners[1].x) && std::isfinite(corners[1].y);
        if (!converted) {
            plotix_err::CErrorReporter::Instance().WarnMsg(
                plotix_err::CErrorReporter::STYLE_WARNING,
                u"The project extents cannot be converted into the coordinate system. The project limits are unchanged.",
                nullptr, plotix_err::SourceName(__FILE__), __LINE__);
            return;
        }
        r = DRect(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    }
    // Applied to the result of either source before the scales are computed, so that limits and
    // scales rest on the same bounds.
    limitscale::FloorLogBounds(calib, r);
    m_Shown.xmin = r.left;
    m_Shown.xmax = r.right;
    m_Shown.ymin = r.bottom;
    m_Shown.ymax = r.top;
    // The scales below are worked out per axis and usually differ. If the box stayed checked, the
    // ApplyAxisLength call that follows in the callers would copy the X scale over the Y scale.
    CheckDlgButton(GetSafeHwnd(), IDC_PROPORTIONAL, BST_UNCHECKED);
    // Makes each axis ten page units long: limits 0 to 200 give a scale of 20. A descending axis,
    // 200 to 0, gives -20, which matches the sign rule in ReadPageValues.
    m_Shown.xscale = (m_Shown.xmax - m_Shown.xmin) / 10;
    m_Shown.yscale = (m_Shown.ymax - m_Shown.ymin) / 10;
}

void CCalibLimitScale::OnSetLimitsBox() { ApplySetLimitsBox(); }

void CCalibLimitScale::OnSourceChanged()
{
    const int sel = m_Source.GetCurSel();
    if (sel < 0) return;
    // The choice is remembered even while the "Set Limits" box is off; it takes effect when the
    // box is checked.
    Sheet().m_Calib.m_LimitsSource = sel;
    if (!m_SetLimits) return;
    SetLimitsFromSource(sel);
    ShowValues();
    ShowAxisLength(true);
    ApplyAxisLength(true);
    ShowAxisLength(false);
}

// A changed limit keeps the scale and alters the length: at a scale of 10, moving the maximum of
// an axis from 100 to 200 with its minimum at 0 doubles the length from 10 to 20. Unreadable text
// leaves m_Shown as it was.
void CCalibLimitScale::OnLimitKillFocus(UINT id)
{
    double v = 0;
    if (!ReadNumber(static_cast<int>(id), v)) return;
    const bool xAxis = id == IDC_XMIN || id == IDC_XMAX;
    switch (id) {
    case IDC_XMIN: m_Shown.xmin = v; break;
    case IDC_XMAX: m_Shown.xmax = v; break;
    case IDC_YMIN: m_Shown.ymin = v; break;
    case IDC_YMAX: m_Shown.ymax = v; break;
    // The message map passes a whole range of control ids, so ids other than the four limits end
    // here.
    default: return;
    }
    // Equal limits have no length, which is normal while the user has changed just one of the two;
    // Finish rejects them if they remain.
    if (xAxis ? m_Shown.xmin != m_Shown.xmax : m_Shown.ymin != m_Shown.ymax) ShowAxisLength(xAxis);
}

// A changed scale keeps the limits and alters the length. Zero or unreadable input is ignored here
// without a message, since ReadPageValues reports it on Finish.
void CCalibLimitScale::OnScaleKillFocus(UINT id)
{
    double v = 0;
    if (!ReadNumber(static_cast<int>(id), v) || v == 0) return;
    const bool xAxis = id == IDC_XSCALE;
    const double lo = xAxis ? m_Shown.xmin : m_Shown.ymin, hi = xAxis ? m_Shown.xmax : m_Shown.ymax;
    // The scale must have the sign of maximum minus minimum. For limits 100 to 0 a scale of 5 is
    // left out of m_Shown and -5 is taken.
    if ((v > 0 && hi < lo) || (v < 0 && hi > lo)) return;
    (xAxis ? m_Shown.xscale : m_Shown.yscale) = v;
    ShowAxisLength(xAxis);
    if (IsDlgButtonChecked(GetSafeHwnd(), IDC_PROPORTIONAL) == BST_CHECKED) {
        (xAxis ? m_Shown.yscale : m_Shown.xscale) = v;
        GetDlgItem(xAxis ? IDC_YSCALE : IDC_XSCALE)->SetWindowText(Fmt(v));
        ShowAxisLength(!xAxis);
    }
}

void CCalibLimitScale::OnLengthKillFocus(UINT id) { ApplyAxisLength(id == IDC_XLENGTH); }

void CCalibLimitScale::OnXSpin(NMHDR*, LRESULT* result)
{
    // A result of 0 allows the spin's step. ApplyAxisLength then reads the length box, so it
    // depends on the spin having written its new number there.
    if (result) *result = 0;
    ApplyAxisLength(true);
}

void CCalibLimitScale::OnYSpin(NMHDR*, LRESULT* result)
{
    if (result) *result = 0;
    ApplyAxisLength(false);
}

// Reuses the X scale handler: with the box now checked it copies the X scale to Y, and with the
// box cleared it merely reads X again.
void CCalibLimitScale::OnProportional() { OnScaleKillFocus(IDC_XSCALE); }

void CCalibLimitScale::OnLatLong()
{
    DRect projected;
    // False means there is no rectangle to use, and the page stays as it is.
    if (!AskLatLonLimits(Sheet().m_Calib, this, projected)) return;
    m_Shown.xmin = projected.left;
    m_Shown.xmax = projected.right;
    m_Shown.ymin = projected.bottom;
    m_Shown.ymax = projected.top;
    // Ten page units per axis, as in SetLimitsFromSource. The Proportional box is left alone here,
    // so if it is checked, ApplyAxisLength below gives Y the scale of X.
    m_Shown.xscale = (m_Shown.xmax - m_Shown.xmin) / 10;
    m_Shown.yscale = (m_Shown.ymax - m_Shown.ymin) / 10;
    ShowValues();
    ShowAxisLength(true);
    ApplyAxisLength(true);
    ShowAxisLength(false);
}

// The strict reading for Finish: it stops at the first bad field, reports it and returns false.
// The values gather in a copy, and m_Shown changes only when all of them have passed.
bool CCalibLimitScale::ReadPageValues()
{
    plotix_err::CErrorReporter& reporter = plotix_err::CErrorReporter::Instance();
    auto refuse = [&](int id, const CString& message) {
        reporter.DlgErrorMsg(this, id, message, nullptr, plotix_err::SourceName(__FILE__), __LINE__);
        return false;
    };
    auto number = [&](int id, double& v) { return ReadNumber(id, v) || refuse(id, plotix_err::FmtMsg(plotix_err::MSG_ENTER_NUMERIC_VALUE)); };
    double xLength = 0, yLength = 0;
    // The lengths are read for the range check alone; limits and scales are what gets stored.
    if (!Host().ReadDlgNumber(this, IDC_XLENGTH, &xLength, kRangeOp, kMinLength, kMaxLength, true)) return false;
    if (!Host().ReadDlgNumber(this, IDC_YLENGTH, &yLength, kRangeOp, kMinLength, kMaxLength, true)) return false;
    Shown s = m_Shown;
    if (!number(IDC_XMAX, s.xmax) || !number(IDC_XMIN, s.xmin)) return false;
    // Equal limits would make the axis length zero, and the sign test for the scale below would
    // have no direction to compare with.
    if (s.xmax == s.xmin) return refuse(IDC_XMAX, plotix_err::FmtMsg(plotix_err::MSG_MAP_LIMITS_EQUAL));
    if (!number(IDC_YMAX, s.ymax) || !number(IDC_YMIN, s.ymin)) return false;
    if (s.ymax == s.ymin) return refuse(IDC_YMAX, plotix_err::FmtMsg(plotix_err::MSG_MAP_LIMITS_EQUAL));
    // Shares the sign rule of OnScaleKillFocus but names the problem. With limits 100 to 0 a scale
    // of 5 is told to be negative; with 0 to 100 a scale of -5 is told to be positive.
    auto scale = [&](int id, double& v, double lo, double hi) {
        if (!number(id, v)) return false;
        if (v == 0) return refuse(id, plotix_err::FmtMsg(plotix_err::MSG_MAP_UNIT_ZERO));
        if (v > 0 && lo > hi) return refuse(id, plotix_err::FmtMsg(plotix_err::MSG_MAP_UNIT_MUST_BE_NEGATIVE));
        if (v < 0 && lo < hi) return refuse(id, plotix_err::FmtMsg(plotix_err::MSG_MAP_UNIT_MUST_BE_POSITIVE));
        return true;
    };
    if (!scale(IDC_XSCALE, s.xscale, s.xmin, s.xmax) || !scale(IDC_YSCALE, s.yscale, s.ymin, s.ymax)) return false;
    m_Shown = s;
    return true;
}

LRESULT CCalibLimitScale::OnWizardBack()
{
    // What the fields show goes back to the stored form; unreadable fields keep theirs.
    Shown s = m_Shown;
    ReadNumber(IDC_XMIN, s.xmin);
    ReadNumber(IDC_XMAX, s.xmax);
    ReadNumber(IDC_YMIN, s.ymin);
    ReadNumber(IDC_YMAX, s.ymax);
    double v = 0;
    // A zero scale cannot be turned into a length, so the previous one is kept instead.
    if (ReadNumber(IDC_XSCALE, v) && v != 0) s.xscale = v;
    if (ReadNumber(IDC_YSCALE, v) && v != 0) s.yscale = v;
    // The result is ignored on purpose of going back: if a logarithmic axis has an unusable bound,
    // the stored values stay as they were and the page is left anyway.
    FromShown(s, false);
    m_SetLimits = IsDlgButtonChecked(GetSafeHwnd(), IDC_FROM_SOURCE) == BST_CHECKED ? 1 : 0;
    return CPropertyPage::OnWizardBack();
}

BOOL CCalibLimitScale::OnWizardFinish()
{
    if (!ReadPageValues()) return FALSE;
    double xLength = 0, yLength = 0;
    // Read again because ReadPageValues does not hand the lengths out; they are needed for the
    // minimum test below.
    Host().ReadDlgNumber(this, IDC_XLENGTH, &xLength, 0, 0, 0, false);
    Host().ReadDlgNumber(this, IDC_YLENGTH, &yLength, 0, 0, 0, false);
    const Shown shown = m_Shown;
    // FromShown overwrites all six members, so they are copied first in case the length test below
    // refuses the page.
    const double saved[6] = {m_Xmin, m_Xmax, m_Ymin, m_Ymax, m_XUnits, m_YUnits};
    if (!FromShown(shown, true)) return FALSE;
    m_SetLimits = IsDlgButtonChecked(GetSafeHwnd(), IDC_FROM_SOURCE) == BST_CHECKED ? 1 : 0;
    // One inch in the page's unit. On a centimetre page a length of 2 passes the general minimum
    // of 1 in ReadPageValues but is stopped here, because it is below 2.54.
    const double minimum = IsCentimetrePage() ? kCentimetresPerInch : 1.0;
    if (xLength < minimum || yLength < minimum) {
        plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING,
                                                       plotix_err::FmtMsg(plotix_err::MSG_LENGTH_TOO_SHORT, minimum), nullptr, plotix_err::SourceName(__FILE__), __LINE__);
        // The stored values stay as they were; a retry reads the fields again.
        m_Xmin = saved[0], m_Xmax = saved[1], m_Ymin = saved[2], m_Ymax = saved[3];
        m_XUnits = saved[4], m_YUnits = saved[5];
        return FALSE;
    }
    return CPropertyPage::OnWizardFinish();
}
