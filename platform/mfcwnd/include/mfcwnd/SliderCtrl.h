// A trackbar control (class "msctls_trackbar32"; TBS_VERT for a vertical
// one) over a QSlider. A user's move is sent to the parent as WM_HSCROLL or
// WM_VSCROLL with the TB_ code in the low word, the position in the high
// word and the control's handle in lParam; every move ends with TB_ENDTRACK.
#pragma once

#include <mfcwnd/CWnd.h>
#include <mfcwnd/View.h>

constexpr DWORD TBS_HORZ = 0x0000;
constexpr DWORD TBS_VERT = 0x0002;

constexpr UINT TB_LINEUP = 0;
constexpr UINT TB_LINEDOWN = 1;
constexpr UINT TB_PAGEUP = 2;
constexpr UINT TB_PAGEDOWN = 3;
constexpr UINT TB_THUMBPOSITION = 4;
constexpr UINT TB_THUMBTRACK = 5;
constexpr UINT TB_TOP = 6;
constexpr UINT TB_BOTTOM = 7;
constexpr UINT TB_ENDTRACK = 8;

class CSliderCtrl : public CWnd {
    DECLARE_DYNAMIC(CSliderCtrl)
public:
    static constexpr const char16_t* kClassName = u"msctls_trackbar32";
    // Registers the class for dialog templates (done once at load).
    static bool RegisterWndClass();

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    bool IsVertical() const { return (m_dwStyle & TBS_VERT) != 0; }

    void SetRange(int minPos, int maxPos, BOOL redraw = FALSE);
    void GetRange(int& minPos, int& maxPos) const;
    int GetRangeMin() const { return m_min; }
    int GetRangeMax() const { return m_max; }
    // The position, limited to the range; the parent hears nothing.
    void SetPos(int pos);
    int GetPos() const { return m_pos; }
    int SetPageSize(int size);
    int GetPageSize() const { return m_page; }
    // The step of the arrow keys.
    int SetLineSize(int size);
    int GetLineSize() const { return m_line; }

    // What a user's move to `pos` sends (for tests and keyboard handling):
    // the code, then TB_ENDTRACK.
    void UserMove(UINT code, int pos);

protected:
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;

private:
    void Apply();
    void Send(UINT code);
    int m_min = 0, m_max = 100, m_pos = 0, m_page = 20, m_line = 1;
    bool m_applying = false;
};
