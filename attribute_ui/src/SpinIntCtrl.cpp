/*
 * Turns clicks on a spin control's arrows into integer steps on the text of its buddy widget. That
 * text is the value itself; no copy is kept here. OnDeltapos reads it, StepValue applies step,
 * snapping and wrap mode, and SetPos writes the result back. Limits and step come from SetRange,
 * which DDX_Spin calls when it attaches the control.
 */
#include <plvc/SpinIntCtrl.h>

#include <commonlib/ToNearest.h>

#include <QWidget>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace plvc {

IMPLEMENT_DYNAMIC(CSpinIntCtrl, CBCGPSpinButtonCtrl)

BEGIN_MESSAGE_MAP(CSpinIntCtrl, CBCGPSpinButtonCtrl)
ON_NOTIFY_REFLECT_EX(UDN_DELTAPOS, OnDeltapos)
END_MESSAGE_MAP()

namespace {

// The arrows of the underlying control never stop on their own inside this range.
constexpr int kUnderlyingLimit = 16383;

int ClampToInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// The C library's string-to-integer reading: blanks, a sign, digits; the
// rest is ignored; a number beyond the int range is held at its end.
int ReadInteger(const CString& text) { return ClampToInt(std::strtoll(text.ToUtf8().c_str(), nullptr, 10)); }

}  // namespace

void CSpinIntCtrl::SetRange(int minimum, int maximum, int step, WRAP_TYPE wrap)
{
    SetRange32(-kUnderlyingLimit, kUnderlyingLimit);
    // Holding an arrow enlarges the steps: from 2 seconds on a notification carries 2, from 3
    // seconds 5, from 4 seconds 10.
    const UDACCEL accel[] = {{1, 1}, {2, 2}, {3, 5}, {4, 10}};
    SetAccel(static_cast<int>(std::size(accel)), accel);
    m_minimum = minimum;
    m_maximum = maximum;
    m_step = step;
    // An empty or reversed range, such as 5 to 5, makes OnDeltapos refuse the arrows.
    m_active = minimum < maximum;
    m_wrap = wrap;
    if (m_wrap == WRAP_THROUGH_ZERO && !(minimum < 0 && maximum >= 1)) m_wrap = WRAP_AROUND;
}

void CSpinIntCtrl::GetRange(int& minimum, int& maximum, int& step, WRAP_TYPE& wrap) const
{
    minimum = m_minimum;
    maximum = m_maximum;
    step = m_step;
    wrap = m_wrap;
}

int CSpinIntCtrl::GetPos() const
{
    QWidget* buddy = GetBuddyWidget();
    return buddy ? ReadInteger(mfcwnd::GetWidgetText(buddy)) : 0;
}

// Does not check the range; without a buddy it writes nothing and returns 0.
int CSpinIntCtrl::SetPos(int value)
{
    QWidget* buddy = GetBuddyWidget();
    if (!buddy) return 0;
    const int previous = ReadInteger(mfcwnd::GetWidgetText(buddy));
    CString text;
    text.Format(m_format.GetString(), value);
    mfcwnd::SetWidgetText(buddy, text);
    return previous;
}

int CSpinIntCtrl::StepValue(int value, int steps) const
{
    // Computed in 64 bits and then clamped, so a big step saturates at the int limits.
    const int d = ClampToInt(static_cast<long long>(m_step) * steps);
    const int moved = ClampToInt(static_cast<long long>(value) + d);
    long long v = (m_options & OPT_NO_SNAP) ? moved : shr::ToNearest(moved, d);
    // With limits -10 and 10, a v of 13 gives 10 when stopping, -10 when wrapping around and 3
    // when wrapping through zero.
    switch (m_wrap) {
    case WRAP_STOP: v = std::clamp<long long>(v, m_minimum, m_maximum); break;
    case WRAP_AROUND:
        if (v > m_maximum) v = m_minimum;
        else if (v < m_minimum) v = m_maximum;
        break;
    case WRAP_THROUGH_ZERO:
        // kept only for minimum < 0 < maximum, so neither divisor is 0
        if (v > m_maximum) v = (v - m_maximum) % m_maximum;
        else if (v < m_minimum) v = -((m_minimum - v) % std::llabs(m_minimum));
        break;
    }
    return ClampToInt(v);
}

// A result of 1 keeps the control from moving its own position. Returning FALSE after a step lets
// the parent see the notification too, with the buddy already updated.
BOOL CSpinIntCtrl::OnDeltapos(NMHDR* header, LRESULT* result)
{
    if (!m_active) {
        *result = 1;
        return TRUE;
    }
    QWidget* buddy = GetBuddyWidget();
    if (!buddy) return FALSE;
    const auto* nm = reinterpret_cast<NMUPDOWN*>(header);
    SetPos(StepValue(ReadInteger(mfcwnd::GetWidgetText(buddy)), nm->iDelta));
    *result = 1;
    return FALSE;
}

void DDX_Spin(CDataExchange* dx, int id, CSpinIntCtrl& control, int minimum, int maximum, int step, WRAP_TYPE wrap)
{
    // Later exchanges stop here, so a range set since then stays.
    if (control.GetSafeHwnd()) return;
    dx->PrepareCtrl(id);
    if (!control.SubclassDlgItem(static_cast<UINT>(id), dx->m_pDlgWnd)) dx->Fail();
    control.SetRange(minimum, maximum, step, wrap);
}

}  // namespace plvc
