/*
 * Steps a decimal number that lives as text in a buddy widget, using an up-down control only for
 * its arrows. An arrow press reaches OnDeltapos, which reads the buddy's text, has StepValue apply
 * step, snapping and limits, and writes the result through SetPos. The value is stored nowhere
 * else, so the next step starts from whatever the user typed. The DDX functions attach and set up
 * the control on the first data exchange.
 */
#include <shrgui/SpinDoubleCtrl.h>

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace shrgui {

IMPLEMENT_DYNAMIC(CSpinDoubleCtrl, CBCGPSpinButtonCtrl)

BEGIN_MESSAGE_MAP(CSpinDoubleCtrl, CBCGPSpinButtonCtrl)
ON_NOTIFY_REFLECT_EX(UDN_DELTAPOS, OnDeltapos)
END_MESSAGE_MAP()

namespace {

// The arrows of the underlying control never stop on their own inside this range.
constexpr int kUnderlyingLimit = 16383;
constexpr double kCentimetresPerInch = 2.54;

// The C library's string-to-double reading: blanks, a number, the rest
// ignored; no number gives 0, and neither infinity nor NaN is taken.
double ReadNumber(const CString& text)
{
    const double v = std::strtod(text.ToUtf8().c_str(), nullptr);
    return std::isfinite(v) ? v : 0.0;
}

// The decimals a step needs to show: 0.05 gives 2, 1 gives 0.
int DecimalsOfStep(double step)
{
    // Scales by 1, 10, 100 until the step is whole: 0.05 gives 0.05, 0.5, then 5 at d = 2. The
    // tolerance absorbs binary rounding in the product.
    step = std::fabs(step);
    for (int d = 0; d < CSpinDoubleCtrl::kMaxDecimals; ++d) {
        const double scaled = step * std::pow(10.0, d);
        if (std::fabs(scaled - std::round(scaled)) < 1e-9 * std::max(1.0, scaled)) return d;
    }
    return CSpinDoubleCtrl::kMaxDecimals;
}

}  // namespace

void CSpinDoubleCtrl::SetRange(double minimum, double maximum, double step, int decimals, WRAP_TYPE wrap)
{
    SetRange32(-kUnderlyingLimit, kUnderlyingLimit);
    // Holding an arrow speeds it up: after 2 seconds a notification carries 2 steps, after 3
    // seconds 5, after 4 seconds 10.
    const UDACCEL accel[] = {{1, 1}, {2, 2}, {3, 5}, {4, 10}};
    SetAccel(static_cast<int>(std::size(accel)), accel);
    const auto finite = [](double v, double otherwise) { return std::isfinite(v) ? v : otherwise; };
    m_minimum = finite(minimum, 0.0);
    m_maximum = finite(maximum, 0.0);
    m_step = finite(step, 0.0);
    // A negative count means the decimals are worked out from the step, so m_step must be set
    // first.
    m_decimals = decimals < 0 ? DecimalsOfStep(m_step) : std::min(decimals, kMaxDecimals);
    m_wrap = wrap;
    // With limits such as 0 to 10, the fmod in StepValue would divide by 0, so this mode becomes
    // WRAP_AROUND.
    if (m_wrap == WRAP_THROUGH_ZERO && !(m_minimum < 0 && m_maximum > 0)) m_wrap = WRAP_AROUND;
}

void CSpinDoubleCtrl::GetRange(double& minimum, double& maximum, double& step, WRAP_TYPE& wrap) const
{
    minimum = m_minimum;
    maximum = m_maximum;
    step = m_step;
    wrap = m_wrap;
}

void CSpinDoubleCtrl::SetUnits(SPIN_UNITS units)
{
    m_units = (units == SPIN_UNITS_CENTIMETRES || units == SPIN_UNITS_INCHES) ? units : SPIN_UNITS_NONE;
}

// Limits are stored in inches and converted when read, so a minimum of 2 is 5.08 in centimetres
// and changing units loses nothing.
double CSpinDoubleCtrl::ShownMinimum() const
{
    return m_units == SPIN_UNITS_CENTIMETRES ? m_minimum * kCentimetresPerInch : m_minimum;
}

double CSpinDoubleCtrl::ShownMaximum() const
{
    return m_units == SPIN_UNITS_CENTIMETRES ? m_maximum * kCentimetresPerInch : m_maximum;
}

double CSpinDoubleCtrl::GetPos() const
{
    QWidget* buddy = GetBuddyWidget();
    return buddy ? ReadNumber(mfcwnd::GetWidgetText(buddy)) : 0.0;
}

CString CSpinDoubleCtrl::FormatValue(double value) const
{
    CString text;
    if (std::round(value * std::pow(10.0, m_decimals)) == 0.0) value = 0.0;  // no "-0.00"
    text.Format(u"%.*f", m_decimals, value);
    if (m_units == SPIN_UNITS_INCHES) text += u" in";
    else if (m_units == SPIN_UNITS_CENTIMETRES) text += u" cm";
    return text;
}

double CSpinDoubleCtrl::SetPos(double value)
{
    QWidget* buddy = GetBuddyWidget();
    if (!buddy) return 0.0;
    const double previous = ReadNumber(mfcwnd::GetWidgetText(buddy));
    mfcwnd::SetWidgetText(buddy, FormatValue(value));
    return previous;
}

double CSpinDoubleCtrl::StepValue(double value, int steps) const
{
    const double lo = ShownMinimum();
    const double hi = ShownMaximum();
    double v = value + m_step * steps;
    // Snaps to multiples of the step counted from 0, not from the minimum: 1.1 + 0.25 = 1.35
    // becomes 1.25.
    if (!(m_options & OPT_NO_SNAP) && m_step != 0.0) v = std::round(v / std::fabs(m_step)) * std::fabs(m_step);
    // A value within rounding of a limit is at the limit.
    const double eps = 1e-9 * std::max({1.0, std::fabs(lo), std::fabs(hi)});
    switch (m_wrap) {
    case WRAP_STOP: v = std::clamp(v, lo, hi); break;
    // With 0 to 10, 10.5 goes to 0 and -0.5 goes to 10. Reaching 10 exactly stays there; the step
    // after it wraps.
    case WRAP_AROUND:
        if (v > hi + eps) v = lo;
        else if (v < lo - eps) v = hi;
        else v = std::clamp(v, lo, hi);
        break;
    // With -10 to 10, 10.5 becomes 0.5 and -10.5 becomes -0.5: the overshoot is counted on from 0.
    case WRAP_THROUGH_ZERO:
        // kept only for lo < 0 < hi, so neither divisor is 0
        if (v > hi + eps) v = std::fmod(v - hi, hi);
        else if (v < lo - eps) v = -std::fmod(lo - v, std::fabs(lo));
        else v = std::clamp(v, lo, hi);
        break;
    }
    return v;
}

BOOL CSpinDoubleCtrl::OnDeltapos(NMHDR* header, LRESULT* result)
{
    // A result of 1 refuses the change of the control's own position, which therefore never runs
    // into its limit. Returning TRUE keeps the notification from the parent; FALSE below lets the
    // parent see it after the text has changed.
    if (!IsActive()) {
        *result = 1;
        return TRUE;
    }
    QWidget* buddy = GetBuddyWidget();
    if (!buddy) return FALSE;
    const auto* nm = reinterpret_cast<NMUPDOWN*>(header);
    SetPos(StepValue(ReadNumber(mfcwnd::GetWidgetText(buddy)), nm->iDelta));
    *result = 1;
    return FALSE;
}

void DDX_Spin(CDataExchange* dx, int id, CSpinDoubleCtrl& control, double minimum, double maximum, double step,
              WRAP_TYPE wrap)
{
    DDX_Spin(dx, id, control, minimum, maximum, step, -1, wrap);
}

void DDX_Spin(CDataExchange* dx, int id, CSpinDoubleCtrl& control, double minimum, double maximum, double step,
              int decimals, WRAP_TYPE wrap)
{
    if (control.GetSafeHwnd()) return;
    dx->PrepareCtrl(id);
    if (!control.SubclassDlgItem(static_cast<UINT>(id), dx->m_pDlgWnd)) dx->Fail();
    control.SetRange(minimum, maximum, step, decimals, wrap);
}

void DDX_SpinPageUnits(CDataExchange* dx, int id, CSpinDoubleCtrl& control, int units, double minimum, double maximum,
                       double step, int decimals, WRAP_TYPE wrap)
{
    // Tested here too, because DDX_Spin returns silently for an attached control and SetUnits
    // would then run on every exchange.
    if (control.GetSafeHwnd()) return;
    DDX_Spin(dx, id, control, minimum, maximum, step, decimals, wrap);
    control.SetUnits(units == SPIN_UNITS_INCHES        ? SPIN_UNITS_INCHES
                     : units == SPIN_UNITS_CENTIMETRES ? SPIN_UNITS_CENTIMETRES
                                                       : SPIN_UNITS_NONE);
}

}  // namespace shrgui
