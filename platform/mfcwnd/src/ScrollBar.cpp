/*
 * Wraps a QScrollBar so that it behaves like a Win32 scroll bar control: a user action becomes
 * WM_HSCROLL or WM_VSCROLL to the parent, and the bar stays where it was until a new position is
 * set. m_info holds range, page and position; the setters change it, clamp the position and push
 * the result to the Qt widget through Apply. While Apply runs, m_applying makes the action handler
 * ignore what happens on the widget.
 */
#include <mfcwnd/ScrollBar.h>

#include <QScrollBar>

#include <algorithm>

IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

UINT mfcwnd::ScrollCodeOfAction(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return SB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub: return SB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd: return SB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub: return SB_PAGEUP;
    case QAbstractSlider::SliderToMinimum: return SB_TOP;
    case QAbstractSlider::SliderToMaximum: return SB_BOTTOM;
    case QAbstractSlider::SliderMove: return SB_THUMBTRACK;
    // The action handlers take SB_ENDSCROLL as "nothing to send", so an action without a scroll
    // code ends there.
    default: return SB_ENDSCROLL;
    }
}

BOOL CScrollBar::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(u"SCROLLBAR", nullptr, style, rect, parent, id);
}

QWidget* CScrollBar::CreateWidget(QWidget* parent, DWORD style, DWORD)
{
    auto* bar = new QScrollBar((style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent);
    QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [this, bar](int action) {
        if (m_applying) return;
        const UINT code = mfcwnd::ScrollCodeOfAction(action);
        if (code == SB_ENDSCROLL) return;
        // Qt emits actionTriggered after moving the slider position but before changing the value,
        // so this reads the wanted position, and putting the old one back cancels the move.
        const int pos = bar->sliderPosition();
        // the parent decides where the bar goes
        bar->setSliderPosition(m_info.nPos);
        m_info.nTrackPos = pos;
        SendScroll(code, pos);
    });
    return bar;
}

void CScrollBar::SendScroll(UINT code, int pos)
{
    // The message has room for only the low 16 bits of the position; past 65535 a handler has to
    // read nTrackPos through GetScrollInfo.
    m_info.nTrackPos = pos;
    CWnd* parent = GetParent();
    if (!parent) return;
    parent->SendMessage(IsVertical() ? WM_VSCROLL : WM_HSCROLL,
                        MAKELONG(static_cast<WORD>(code), static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(m_hWnd));
}

// The last position at which a full page still fits: range 0 to 99 with page 10 gives 99 - 9 = 90.
// Page 0 gives nMax, and a page larger than the range gives nMin, so the result is a valid upper
// bound for std::clamp.
int CScrollBar::GetScrollLimit() const
{
    const int page = static_cast<int>(m_info.nPage);
    return std::max(m_info.nMin, m_info.nMax - (page > 0 ? page - 1 : 0));
}

void CScrollBar::Apply()
{
    auto* bar = qobject_cast<QScrollBar*>(GetWidget());
    if (!bar) return;
    m_applying = true;
    bar->setRange(m_info.nMin, GetScrollLimit());
    bar->setPageStep(std::max(1, static_cast<int>(m_info.nPage)));
    bar->setValue(m_info.nPos);
    m_applying = false;
}

void CScrollBar::SetScrollRange(int minPos, int maxPos, BOOL)
{
    m_info.nMin = minPos;
    m_info.nMax = std::max(minPos, maxPos);
    m_info.nPos = std::clamp(m_info.nPos, m_info.nMin, GetScrollLimit());
    Apply();
}

void CScrollBar::GetScrollRange(int* minPos, int* maxPos) const
{
    if (minPos) *minPos = m_info.nMin;
    if (maxPos) *maxPos = m_info.nMax;
}

BOOL CScrollBar::SetScrollInfo(LPSCROLLINFO info, BOOL)
{
    if (!info) return FALSE;
    if (info->fMask & SIF_RANGE) {
        m_info.nMin = info->nMin;
        m_info.nMax = std::max(info->nMin, info->nMax);
    }
    if (info->fMask & SIF_PAGE) m_info.nPage = info->nPage;
    if (info->fMask & SIF_POS) m_info.nPos = info->nPos;
    // The clamp has to follow the mask handling, because a new range or page can lower the limit
    // below the current position.
    m_info.nPos = std::clamp(m_info.nPos, m_info.nMin, GetScrollLimit());
    Apply();
    return TRUE;
}

BOOL CScrollBar::GetScrollInfo(LPSCROLLINFO info, UINT mask) const
{
    if (!info) return FALSE;
    if (mask & SIF_RANGE) {
        info->nMin = m_info.nMin;
        info->nMax = m_info.nMax;
    }
    if (mask & SIF_PAGE) info->nPage = m_info.nPage;
    if (mask & SIF_POS) info->nPos = m_info.nPos;
    if (mask & SIF_TRACKPOS) info->nTrackPos = m_info.nTrackPos;
    return TRUE;
}

int CScrollBar::SetScrollPos(int pos, BOOL)
{
    const int old = m_info.nPos;
    m_info.nPos = std::clamp(pos, m_info.nMin, GetScrollLimit());
    Apply();
    return old;
}
