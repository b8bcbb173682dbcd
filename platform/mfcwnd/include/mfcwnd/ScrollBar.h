// A scroll bar control (class "SCROLLBAR"; SBS_VERT for a vertical one)
// over a QScrollBar. Its range, page and position are the window's: the
// largest position is the maximum - page + 1. A user's scrolling is sent
// to the parent as WM_HSCROLL or WM_VSCROLL (the SB_ code in the low word,
// the thumb position in the high word, the bar's handle in lParam); the bar
// does not move by itself: the parent sets the new position. The whole
// 32-bit thumb position is the SIF_TRACKPOS of GetScrollInfo.
#pragma once

#include <mfcwnd/CWnd.h>
#include <mfcwnd/View.h>

namespace mfcwnd {
// The SB_ code of a user's action on a QScrollBar (QAbstractSlider::SliderAction);
// SB_ENDSCROLL for an action that has none.
UINT ScrollCodeOfAction(int action);
}  // namespace mfcwnd

constexpr DWORD SBS_HORZ = 0x0000;
constexpr DWORD SBS_VERT = 0x0001;

class CScrollBar : public CWnd {
    DECLARE_DYNAMIC(CScrollBar)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    bool IsVertical() const { return (m_dwStyle & SBS_VERT) != 0; }

    void SetScrollRange(int minPos, int maxPos, BOOL redraw = TRUE);
    void GetScrollRange(int* minPos, int* maxPos) const;
    BOOL SetScrollInfo(LPSCROLLINFO info, BOOL redraw = TRUE);
    BOOL GetScrollInfo(LPSCROLLINFO info, UINT mask = SIF_ALL) const;
    int GetScrollPos() const { return m_info.nPos; }
    // The position, limited to the bar's range; the old position.
    int SetScrollPos(int pos, BOOL redraw = TRUE);
    // The largest position: maximum - page + 1 (at least the minimum).
    int GetScrollLimit() const;

    // What a user's action sends (for tests and keyboard handling).
    void SendScroll(UINT code, int pos = 0);

protected:
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;

private:
    void Apply();
    SCROLLINFO m_info;
    bool m_applying = false;
};
