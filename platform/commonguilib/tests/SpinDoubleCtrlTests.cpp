/*
 * Tests a spin control that steps a decimal number held as text in a neighbouring edit field. A
 * small dialog binds the control through its data exchange, picking one of three binding calls
 * from a Setup record, and counts the step notifications that reach it. The first test runs a
 * table of cases through arrow clicks, the second uses arrow keys and repeats the exchange, and
 * the last works on a control with no edit field at all.
 */
#include "TestApp.h"

#include <shrgui/SpinDoubleCtrl.h>

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

constexpr int kEdit = 100;
constexpr int kSpin = 101;

// UDS_AUTOBUDDY takes the control just before the spin as its buddy, so the edit must stay ahead
// of it in this list. UDS_ARROWKEYS lets the Up and Down keys pressed in the edit step the value.
const DlgTemplate kTemplate = {
    9301, u"Spin", 100, 40, u"Sans", 9,
    {{kEdit, DlgItemKind::Edit, u"", 10, 10, 50, 12},
     {kSpin, DlgItemKind::UpDown, nullptr, 60, 10, 10, 12, UDS_AUTOBUDDY | UDS_ARROWKEYS}}};

// A negative units value selects the plain binding, and only there does a negative decimals value
// select the overload that takes no decimals. The cases fill this record by position, so the order
// of the fields matters.
struct Setup {
    int units;  // measure-system code, as the page-unit exchange takes it
    double minimum, maximum, step;
    int decimals;  // -1: from the step
    shrgui::WRAP_TYPE wrap;
};

// A dialog whose data exchange binds the spin once; it counts the
// notifications it still sees after the control has handled them.
class SpinDialog : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    explicit SpinDialog(Setup setup) : CDialog(kTemplate), m_setup(setup) {}
    shrgui::CSpinDoubleCtrl spin;
    int notified = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override
    {
        if (m_setup.units >= 0)
            shrgui::DDX_SpinPageUnits(dx, kSpin, spin, m_setup.units, m_setup.minimum, m_setup.maximum, m_setup.step,
                                      m_setup.decimals, m_setup.wrap);
        else if (m_setup.decimals >= 0)
            shrgui::DDX_Spin(dx, kSpin, spin, m_setup.minimum, m_setup.maximum, m_setup.step, m_setup.decimals,
                             m_setup.wrap);
        else
            shrgui::DDX_Spin(dx, kSpin, spin, m_setup.minimum, m_setup.maximum, m_setup.step, m_setup.wrap);
    }
    void OnDeltaPos(NMHDR*, LRESULT*) { ++notified; }

private:
    Setup m_setup;
};
BEGIN_MESSAGE_MAP(SpinDialog, CDialog)
ON_NOTIFY(UDN_DELTAPOS, kSpin, OnDeltaPos)
END_MESSAGE_MAP()

struct StepCase {
    const char* what;
    Setup setup;
    const char* start;
    int clicks;  // up arrow when positive, down arrow when negative
    const char* expected;
};

TEST(SpinDoubleCtrl, ArrowsStepTheBuddysNumberByRangeStepDecimalsWrapAndUnits)
{
    EnsureApp();
    const shrgui::WRAP_TYPE stop = shrgui::WRAP_STOP, around = shrgui::WRAP_AROUND,
                            zero = shrgui::WRAP_THROUGH_ZERO;
    // A step lands on the step grid: 1.2 with step 0.5 gives 1.5, not 1.7. Past the maximum,
    // stopping holds the limit, wrapping around goes to the minimum, and wrapping through zero
    // goes one step beyond zero, so 360 becomes 10. For centimetres the range is given in inches
    // and converted, 4.0 * 2.54 = 10.16, while the step stays 0.01 in the shown unit, so 10.15 cm
    // becomes 10.16 cm.
    const StepCase cases[] = {
        {"decimals follow the step", {-1, 0.1, 100.0, 0.1, -1, around}, "1.0", 2, "1.2"},
        {"explicit decimals", {-1, 0.0, 1.0, 0.01, 3, around}, "0.5", 1, "0.510"},
        {"snapped to the step grid", {-1, 0.0, 10.0, 0.5, 1, stop}, "1.2", 1, "1.5"},
        {"wrap 1 above the maximum", {-1, 0.1, 10.0, 0.1, 1, around}, "10.0", 1, "0.1"},
        {"wrap 1 below the minimum", {-1, 0.1, 10.0, 0.1, 1, around}, "0.1", -1, "10.0"},
        {"wrap 0 stops at the maximum", {-1, 0.0, 1.0, 0.25, 2, stop}, "1.00", 3, "1.00"},
        {"wrap 0 stops at the minimum", {-1, 0.0, 1.0, 0.25, 2, stop}, "0.25", -3, "0.00"},
        {"wrap 2 through zero", {-1, -360.0, 360.0, 10.0, 0, zero}, "360", 1, "10"},
        {"wrap 2 through zero below", {-1, -360.0, 360.0, 10.0, 0, zero}, "-360", -1, "-10"},
        {"wrap 2 without negatives is wrap 1", {-1, 0.0, 10.0, 1.0, 0, zero}, "10", 1, "0"},
        {"no negative zero", {-1, -1.0, 1.0, 0.1, 1, stop}, "0.1", -1, "0.0"},
        {"a typed text that is no number counts as 0", {-1, 0.0, 5.0, 1.0, 0, stop}, "abc", 1, "1"},
        {"inches carry their unit", {2, 0.01, 4.0, 0.01, 2, around}, "1.00 in", 1, "1.01 in"},
        {"inches wrap at 4 in", {2, 0.01, 4.0, 0.01, 2, around}, "4.00 in", 1, "0.01 in"},
        {"centimetres: the range is converted", {1, 0.01, 4.0, 0.01, 2, around}, "10.15 cm", 1, "10.16 cm"},
        {"centimetres wrap above 10.16 cm", {1, 0.0, 4.0, 0.01, 2, around}, "10.16 cm", 1, "0.00 cm"},
        {"another code is a plain number", {0, 0.0, 1.0, 0.01, 2, around}, "0.5", 1, "0.51"},
        {"an empty range does nothing", {-1, 1.0, 1.0, 0.1, 1, around}, "1.0", 1, "1.0"},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.what);
        SpinDialog dialog(c.setup);
        ASSERT_TRUE(dialog.Create(nullptr));
        auto* edit = qobject_cast<QLineEdit*>(dialog.GetDlgItem(kEdit)->GetWidget());
        ASSERT_NE(edit, nullptr);
        ASSERT_EQ(dialog.spin.GetBuddyWidget(), edit);
        // The start text is set after the dialog is created, so it replaces whatever the binding
        // may have written to the field.
        edit->setText(QString::fromUtf8(c.start));
        auto* arrow = dialog.spin.GetWidget()->findChild<QToolButton*>(c.clicks > 0 ? "up" : "down");
        ASSERT_NE(arrow, nullptr);
        for (int i = 0; i < std::abs(c.clicks); ++i) QTest::mouseClick(arrow, Qt::LeftButton);
        EXPECT_EQ(edit->text().toStdString(), c.expected);
        // Clicks count even when the value is held at a limit: three clicks at 1.00 with stopping
        // still give three notifications. The empty range, where minimum equals maximum, leaves
        // the text alone.
        EXPECT_EQ(dialog.notified, dialog.spin.IsActive() ? std::abs(c.clicks) : 0)
            << "the parent sees each step the control took";
        dialog.DestroyWindow();
    }
}

TEST(SpinDoubleCtrl, KeysStepTooAndTheExchangeBindsOnlyOnce)
{
    EnsureApp();
    SpinDialog dialog({2, 0.0, 0.5, 0.01, 3, shrgui::WRAP_AROUND});
    ASSERT_TRUE(dialog.Create(nullptr));
    auto* edit = qobject_cast<QLineEdit*>(dialog.GetDlgItem(kEdit)->GetWidget());
    EXPECT_EQ(dialog.spin.GetUnits(), shrgui::SPIN_UNITS_INCHES);
    EXPECT_EQ(dialog.spin.GetDecimals(), 3);
    EXPECT_EQ(dialog.spin.SetPos(0.25), 0.0);
    EXPECT_EQ(edit->text(), "0.250 in");
    // The keys go to the edit and not to the spin. One step up and two down from 0.250 end at
    // 0.240, one step below the start.
    QTest::keyClick(edit, Qt::Key_Up);
    EXPECT_EQ(edit->text(), "0.260 in");
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(edit->text(), "0.240 in");
    EXPECT_DOUBLE_EQ(dialog.spin.GetPos(), 0.24);

    // Exchanging again (both ways) keeps the control as it was set up.
    EXPECT_TRUE(dialog.UpdateData(TRUE));
    EXPECT_TRUE(dialog.UpdateData(FALSE));
    // The starting values differ from the expected ones, so 0.5 and WRAP_AROUND can only come from
    // GetRange.
    double minimum = 0, maximum = 0, step = 0;
    shrgui::WRAP_TYPE wrap = shrgui::WRAP_STOP;
    dialog.spin.GetRange(minimum, maximum, step, wrap);
    EXPECT_EQ(maximum, 0.5);
    EXPECT_EQ(wrap, shrgui::WRAP_AROUND);
    EXPECT_EQ(edit->text(), "0.240 in");
    dialog.DestroyWindow();
}

TEST(SpinDoubleCtrl, WithoutABuddyPositionsAreZero)
{
    EnsureApp();
    shrgui::CSpinDoubleCtrl spin;
    // Decimals of -1 are worked out from the step, so 0.1 gives one decimal and 0.55 is then
    // formatted as 0.6. An explicit count that is too large, such as 40, is cut to kMaxDecimals.
    spin.SetRange(0.0, 1.0, 0.1, -1, shrgui::WRAP_STOP);
    EXPECT_EQ(spin.GetDecimals(), 1);
    EXPECT_EQ(spin.GetPos(), 0.0);
    EXPECT_EQ(spin.SetPos(0.5), 0.0);
    EXPECT_EQ(spin.FormatValue(0.55), "0.6");
    spin.SetRange(0.0, 1.0, 0.1, 40, shrgui::WRAP_STOP);
    EXPECT_EQ(spin.GetDecimals(), shrgui::CSpinDoubleCtrl::kMaxDecimals);
}

}  // namespace
