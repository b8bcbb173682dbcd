// An up-down control for a buddy edit box that holds an integer. The
// control keeps no position of its own: each arrow step reads the number
// from the edit box, steps it by the increment (snapped to the step grid
// unless options bit 0 is set), keeps it inside the range by its wrap type
// and writes it back with the display format. The parent still sees the
// UDN_DELTAPOS notification afterwards.
#pragma once

#include <bcg/BCGPSpinButtonCtrl.h>
#include <mfcwnd/Dialog.h>

namespace plvc {

// What a step beyond the range does.
enum WRAP_TYPE {
    WRAP_STOP = 0,       // held at the limit
    WRAP_AROUND = 1,     // to the other end
    WRAP_THROUGH_ZERO = 2,  // on through zero; kept only for ranges from below 0 to 1 or more, else WRAP_AROUND
};

class CSpinIntCtrl : public CBCGPSpinButtonCtrl {
    DECLARE_DYNAMIC(CSpinIntCtrl)
    DECLARE_MESSAGE_MAP()
public:
    // Bit 0 of the options: steps are not snapped to the step grid.
    static constexpr int OPT_NO_SNAP = 0x1;

    CSpinIntCtrl() = default;

    void SetRange(int minimum, int maximum, int step, WRAP_TYPE wrap);
    void GetRange(int& minimum, int& maximum, int& step, WRAP_TYPE& wrap) const;
    void SetFormat(const CString& format) { m_format = format; }
    CString GetFormat() const { return m_format; }
    void SetOptions(int options) { m_options = options; }
    int GetOptions() const { return m_options; }
    // The buddy's number (read as the C library's atoi does); 0 without a buddy.
    int GetPos() const;
    // Writes the value with the display format; answers the number the
    // buddy held before (0, and nothing written, without a buddy).
    int SetPos(int value);
    bool IsActive() const { return m_active; }

protected:
    BOOL OnDeltapos(NMHDR* header, LRESULT* result);

private:
    // The value that `steps` arrow units take `value` to.
    int StepValue(int value, int steps) const;

    int m_options = 0;
    int m_minimum = 0;
    int m_maximum = 100;
    int m_step = 1;
    WRAP_TYPE m_wrap = WRAP_STOP;
    bool m_active = false;
    CString m_format = u"%d";
};

// Subclasses the dialog's up-down item and sets its range the first time;
// afterwards nothing (the number itself goes through the buddy edit box).
void DDX_Spin(CDataExchange* dx, int id, CSpinIntCtrl& control, int minimum, int maximum, int step, WRAP_TYPE wrap);

}  // namespace plvc
