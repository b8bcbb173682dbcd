// An up-down control for a buddy edit box that holds a decimal number. Like
// the integer spin control it keeps no position of its own: each arrow step
// (or Up/Down key in the buddy) reads the buddy's number, moves it by the
// step (snapped to the step grid), keeps it inside the range by the wrap
// type and writes it back with the control's decimals. In page units the
// number carries the unit (" in" or " cm", as the program's length fields
// show it); in centimetres the range, given in inches, is converted, while
// the step stays a step of the unit shown.
// The parent still sees the UDN_DELTAPOS notification afterwards.
#pragma once

#include <bcg/BCGPSpinButtonCtrl.h>
#include <mfcwnd/Dialog.h>

namespace shrgui {

// What a step beyond the range does.
enum WRAP_TYPE {
    WRAP_STOP = 0,          // held at the limit
    WRAP_AROUND = 1,        // to the other end
    WRAP_THROUGH_ZERO = 2,  // on through zero; kept only for ranges from below 0 to above 0, else WRAP_AROUND
};

// The measure system of a page-unit spin control.
enum SPIN_UNITS {
    SPIN_UNITS_NONE = 0,         // a plain number
    SPIN_UNITS_CENTIMETRES = 1,  // shown as "2.54 cm"; the range is converted from inches
    SPIN_UNITS_INCHES = 2,       // shown as "1.00 in"
};

class CSpinDoubleCtrl : public CBCGPSpinButtonCtrl {
    DECLARE_DYNAMIC(CSpinDoubleCtrl)
    DECLARE_MESSAGE_MAP()
public:
    // Bit 0 of the options: steps are not snapped to the step grid.
    static constexpr int OPT_NO_SNAP = 0x1;
    // More decimals than this are shown as this many.
    static constexpr int kMaxDecimals = 9;

    CSpinDoubleCtrl() = default;

    // The step is in the unit shown; so is the range, except for a control
    // in centimetres, whose range is given in inches. Decimals below 0 are
    // taken from the step (0.05 gives 2); above kMaxDecimals they are
    // kMaxDecimals.
    void SetRange(double minimum, double maximum, double step, int decimals, WRAP_TYPE wrap);
    // The range, step and wrap type as given (before any unit conversion).
    void GetRange(double& minimum, double& maximum, double& step, WRAP_TYPE& wrap) const;
    int GetDecimals() const { return m_decimals; }
    void SetUnits(SPIN_UNITS units);
    SPIN_UNITS GetUnits() const { return m_units; }
    void SetOptions(int options) { m_options = options; }
    int GetOptions() const { return m_options; }
    bool IsActive() const { return m_minimum < m_maximum; }

    // The buddy's number in the unit shown (the C library's string-to-double
    // of its text; the unit after it is ignored); 0 without a buddy.
    double GetPos() const;
    // Writes the value (in the unit shown) with the decimals and the unit;
    // answers the number the buddy held before (0, and nothing written,
    // without a buddy).
    double SetPos(double value);
    // The text SetPos writes for a value.
    CString FormatValue(double value) const;
    // The value that `steps` arrow units take `value` to.
    double StepValue(double value, int steps) const;

protected:
    BOOL OnDeltapos(NMHDR* header, LRESULT* result);

private:
    // The range limits in the unit shown.
    double ShownMinimum() const;
    double ShownMaximum() const;

    int m_options = 0;
    double m_minimum = 0.0;
    double m_maximum = 100.0;
    double m_step = 1.0;
    int m_decimals = 0;
    WRAP_TYPE m_wrap = WRAP_STOP;
    SPIN_UNITS m_units = SPIN_UNITS_NONE;
};

// Subclasses the dialog's up-down item and sets its range the first time;
// afterwards nothing (the number itself goes through the buddy edit box).
// Without decimals they follow the step.
void DDX_Spin(CDataExchange* dx, int id, CSpinDoubleCtrl& control, double minimum, double maximum, double step,
              WRAP_TYPE wrap);
void DDX_Spin(CDataExchange* dx, int id, CSpinDoubleCtrl& control, double minimum, double maximum, double step,
              int decimals, WRAP_TYPE wrap);
// The same for a length in page units: `units` is the measure-system code
// (2 inches, 1 centimetres, anything else a plain number); the range is in
// inches (converted when shown in centimetres), the step in the unit shown.
void DDX_SpinPageUnits(CDataExchange* dx, int id, CSpinDoubleCtrl& control, int units, double minimum, double maximum,
                       double step, int decimals, WRAP_TYPE wrap);

}  // namespace shrgui
