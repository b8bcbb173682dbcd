// The up-down control: two arrow buttons beside a buddy window (usually an
// edit box). A click on an arrow, holding it (accelerated by the control's
// acceleration table), or the Up/Down keys in the buddy with UDS_ARROWKEYS
// asks for one step: the control sends UDN_DELTAPOS (NMUPDOWN with the
// position and the change in steps) to its parent, which reflects it to the
// control first. A non-zero answer refuses the change; otherwise the
// control moves its position within its range, wrapping with UDS_WRAP, and
// with UDS_SETBUDDYINT writes the number into the buddy.
//
// The state lives in the widget, like a control's own data, so a control
// made from a dialog template and later subclassed keeps it.
//
// Growing the layer: other up-down messages become methods here.
#pragma once

#include <mfcwnd/CWnd.h>

class QWidget;

constexpr DWORD UDS_WRAP = 0x0001;
constexpr DWORD UDS_SETBUDDYINT = 0x0002;
constexpr DWORD UDS_ALIGNRIGHT = 0x0004;
constexpr DWORD UDS_ALIGNLEFT = 0x0008;
constexpr DWORD UDS_AUTOBUDDY = 0x0010;
constexpr DWORD UDS_ARROWKEYS = 0x0020;
constexpr DWORD UDS_HORZ = 0x0040;
constexpr DWORD UDS_NOTHOUSANDS = 0x0080;

constexpr int UD_MAXVAL = 0x7FFF;
constexpr int UD_MINVAL = -UD_MAXVAL;

constexpr UINT UDN_FIRST = static_cast<UINT>(-721);
constexpr UINT UDN_DELTAPOS = UDN_FIRST - 1;

struct NMUPDOWN {
    NMHDR hdr;
    int iPos;
    int iDelta;
};
using LPNMUPDOWN = NMUPDOWN*;

// After nSec seconds of holding an arrow, each step is nInc.
struct UDACCEL {
    UINT nSec;
    UINT nInc;
};

class CSpinButtonCtrl : public CWnd {
    DECLARE_DYNAMIC(CSpinButtonCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // Lower and upper may be given either way round; up moves towards upper.
    void SetRange(short lower, short upper) { SetRange32(lower, upper); }
    void SetRange32(int lower, int upper);
    void GetRange32(int& lower, int& upper) const;
    // With UDS_SETBUDDYINT the buddy's number is the position.
    int GetPos32() const;
    int SetPos32(int pos);
    int GetPos() const { return GetPos32(); }
    int SetPos(int pos) { return SetPos32(pos); }
    BOOL SetAccel(int count, const UDACCEL* accel);
    UINT GetAccel(int count, UDACCEL* accel) const;
    CWnd* SetBuddy(CWnd* buddy);
    CWnd* GetBuddy() const;
    // The buddy's widget, or null.
    QWidget* GetBuddyWidget() const;

protected:
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;
};

namespace mfcwnd {
// The widget of an up-down control of the given UDS_ style; a dialog
// template's control or a CSpinButtonCtrl's own.
QWidget* MakeUpDownWidget(QWidget* parent, DWORD style);
// Gives an up-down widget its buddy (null: none); UDS_ALIGNRIGHT and
// UDS_ALIGNLEFT place the arrows at the buddy's edge inside its old width.
void SetUpDownBuddy(QWidget* upDown, QWidget* buddy);
}  // namespace mfcwnd
