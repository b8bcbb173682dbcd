/*
 * Wraps a QSlider as a trackbar that reports to its parent through WM_HSCROLL or WM_VSCROLL with
 * TB_ codes. The control's own fields hold the state, so values set before the widget exists are
 * picked up by CreateWidget and later ones are pushed by Apply. A move by the user, or one made
 * through UserMove, notifies the parent; SetPos and SetRange only change the state.
 */
#include <mfcwnd/SliderCtrl.h>

#include <mfcwnd/WndClass.h>

#include <QSlider>

#include <algorithm>

IMPLEMENT_DYNAMIC(CSliderCtrl, CWnd)

namespace {
// Runs during static initialization and registers kClassName with a factory for windows created by
// class name.
const bool g_registered = CSliderCtrl::RegisterWndClass();
}

bool CSliderCtrl::RegisterWndClass()
{
    return mfcwnd::RegisterWndClass(kClassName, []() -> CWnd* { return new CSliderCtrl; });
}

BOOL CSliderCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(kClassName, nullptr, style, rect, parent, id);
}

QWidget* CSliderCtrl::CreateWidget(QWidget* parent, DWORD style, DWORD)
{
    auto* slider = new QSlider((style & TBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
    slider->setRange(m_min, m_max);
    slider->setPageStep(m_page);
    slider->setSingleStep(std::max(1, m_line));
    slider->setValue(m_pos);
    QObject::connect(slider, &QAbstractSlider::actionTriggered, slider, [this, slider](int action) {
        if (m_applying) return;
        UINT code = TB_THUMBTRACK;
        switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: code = TB_LINEDOWN; break;
        case QAbstractSlider::SliderSingleStepSub: code = TB_LINEUP; break;
        case QAbstractSlider::SliderPageStepAdd: code = TB_PAGEDOWN; break;
        case QAbstractSlider::SliderPageStepSub: code = TB_PAGEUP; break;
        case QAbstractSlider::SliderToMinimum: code = TB_TOP; break;
        case QAbstractSlider::SliderToMaximum: code = TB_BOTTOM; break;
        case QAbstractSlider::SliderMove: code = TB_THUMBTRACK; break;
        default: return;
        }
        // Send packs m_pos into the message, so the new position has to be stored first.
        m_pos = slider->sliderPosition();
        Send(code);
        // a drag ends when the thumb is released
        if (code != TB_THUMBTRACK) Send(TB_ENDTRACK);
    });
    // Closes a drag: the moves went out as TB_THUMBTRACK, and the final position now follows as
    // TB_THUMBPOSITION and TB_ENDTRACK.
    QObject::connect(slider, &QAbstractSlider::sliderReleased, slider, [this, slider]() {
        if (m_applying) return;
        m_pos = slider->sliderPosition();
        Send(TB_THUMBPOSITION);
        Send(TB_ENDTRACK);
    });
    return slider;
}

void CSliderCtrl::Send(UINT code)
{
    CWnd* parent = GetParent();
    if (!parent) return;
    parent->SendMessage(IsVertical() ? WM_VSCROLL : WM_HSCROLL,
                        MAKELONG(static_cast<WORD>(code), static_cast<WORD>(m_pos)), reinterpret_cast<LPARAM>(m_hWnd));
}

// Moves the thumb as if the user had done it. The widget is updated under m_applying, so its
// handler stays quiet and the parent gets just `code` and TB_ENDTRACK from here.
void CSliderCtrl::UserMove(UINT code, int pos)
{
    m_pos = std::clamp(pos, m_min, m_max);
    Apply();
    Send(code);
    Send(TB_ENDTRACK);
}

void CSliderCtrl::Apply()
{
    auto* slider = qobject_cast<QSlider*>(GetWidget());
    if (!slider) return;
    m_applying = true;
    slider->setRange(m_min, m_max);
    slider->setPageStep(std::max(1, m_page));
    slider->setSingleStep(std::max(1, m_line));
    slider->setValue(m_pos);
    m_applying = false;
}

void CSliderCtrl::SetRange(int minPos, int maxPos, BOOL)
{
    m_min = minPos;
    // A reversed range shrinks to one value, as SetRange(10, 5) gives 10 to 10; std::clamp needs
    // the lower bound not to exceed the upper.
    m_max = std::max(minPos, maxPos);
    m_pos = std::clamp(m_pos, m_min, m_max);
    Apply();
}

void CSliderCtrl::GetRange(int& minPos, int& maxPos) const
{
    minPos = m_min;
    maxPos = m_max;
}

void CSliderCtrl::SetPos(int pos)
{
    m_pos = std::clamp(pos, m_min, m_max);
    Apply();
}

int CSliderCtrl::SetPageSize(int size)
{
    const int old = m_page;
    // Kept as given, so the next call returns it unchanged; Apply raises it to at least 1 for the
    // widget only.
    m_page = size;
    Apply();
    return old;
}

int CSliderCtrl::SetLineSize(int size)
{
    const int old = m_line;
    m_line = size;
    Apply();
    return old;
}
