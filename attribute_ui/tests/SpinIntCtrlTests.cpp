/*
 * Drives a spin control in a small real dialog and checks what a step writes into the buddy edit
 * and whether the parent hears of it. A StepCase goes to Run, which builds a new SpinDialog, types
 * the start text and makes one click or key press. Run returns the edit's text and leaves the
 * parent's notification count in lastParentSaw, so a test has to read that field before its next
 * Run. The position test calls the spin directly instead.
 */
#include "PlvcTestUtil.h"

#include <plvc/SpinIntCtrl.h>

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

namespace {

using plvc::CSpinIntCtrl;
using plvc::WRAP_TYPE;

constexpr int kEdit = 1001;
constexpr int kSpin = 1002;

// UDS_AUTOBUDDY takes the window created just before the spin as its buddy, so the edit has to
// stay ahead of the spin in this list. UDS_ARROWKEYS lets the key cases step from the edit.
const DlgTemplate kSpinDialog = {
    9101, u"Spin", 120, 40, u"Sans", 9,
    {{kEdit, DlgItemKind::Edit, u"", 10, 10, 60, 12},
     {kSpin, DlgItemKind::UpDown, nullptr, 70, 10, 10, 12, UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_ALIGNRIGHT}}};

// A dialog that wires the spin through its data exchange and counts the
// notifications that reach it after the spin's own handling.
class SpinDialog : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    SpinDialog() : CDialog(kSpinDialog) {}
    CSpinIntCtrl spin;
    // DoDataExchange hands these to the spin, so they are set before Create runs the first
    // exchange.
    int minimum = 0, maximum = 100, step = 1;
    WRAP_TYPE wrap = plvc::WRAP_STOP;
    int parentSaw = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override { plvc::DDX_Spin(dx, kSpin, spin, minimum, maximum, step, wrap); }
    void OnSpin(NMHDR*, LRESULT*) { ++parentSaw; }
};
BEGIN_MESSAGE_MAP(SpinDialog, CDialog)
ON_NOTIFY(UDN_DELTAPOS, kSpin, OnSpin)
END_MESSAGE_MAP()

enum class Action { ClickUp, ClickDown, KeyUp, KeyDown };

// Run reads neither up nor expected: the caller picks the action and compares the result itself.
struct StepCase {
    const char* name;
    int minimum, maximum, step;
    WRAP_TYPE wrap;
    int options;
    const char* start;
    bool up;
    const char* expected;
};

class SpinIntCtrlTest : public ::testing::Test {
protected:
    void SetUp() override { plvc_test::EnsureApp(); }

    // Opens the dialog with the case's range, types the start value and
    // steps once with the action; the edit's text afterwards.
    QString Run(const StepCase& c, Action action, const CString& format = u"%d")
    {
        SpinDialog dialog;
        dialog.minimum = c.minimum;
        dialog.maximum = c.maximum;
        dialog.step = c.step;
        dialog.wrap = c.wrap;
        EXPECT_TRUE(dialog.Create(nullptr));
        dialog.spin.SetOptions(c.options);
        dialog.spin.SetFormat(format);
        auto* edit = qobject_cast<QLineEdit*>(dialog.GetDlgItem(kEdit)->GetWidget());
        edit->setText(QString::fromUtf8(c.start));
        QWidget* spin = dialog.spin.GetWidget();
        switch (action) {
        case Action::ClickUp: QTest::mouseClick(spin->findChild<QToolButton*>("up"), Qt::LeftButton); break;
        case Action::ClickDown: QTest::mouseClick(spin->findChild<QToolButton*>("down"), Qt::LeftButton); break;
        case Action::KeyUp: QTest::keyClick(edit, Qt::Key_Up); break;
        case Action::KeyDown: QTest::keyClick(edit, Qt::Key_Down); break;
        }
        // Count and text are copied out here because the dialog and its edit do not outlive this
        // call.
        lastParentSaw = dialog.parentSaw;
        const QString text = edit->text();
        dialog.DestroyWindow();
        return text;
    }
    int lastParentSaw = 0;
};

TEST_F(SpinIntCtrlTest, ArrowsAndKeysStepByRangeStepAndWrap)
{
    // WRAP_THROUGH_ZERO carries on from 0 after a limit: 180 up by 10 is expected to give 10, not
    // -180. In the two snapped rows 3 + 5 and 13 - 5 both make 8, whose nearest multiple of 5 is
    // 10; option bit 0 leaves the 8 as it is.
    const StepCase cases[] = {
        {"wrap 1 past the top", 0, 10, 1, plvc::WRAP_AROUND, 0, "10", true, "0"},
        {"wrap 1 past the bottom", 0, 10, 1, plvc::WRAP_AROUND, 0, "0", false, "10"},
        {"wrap 2 without negatives acts as 1 (top)", 0, 10, 1, plvc::WRAP_THROUGH_ZERO, 0, "10", true, "0"},
        {"wrap 2 without negatives acts as 1 (bottom)", 0, 10, 1, plvc::WRAP_THROUGH_ZERO, 0, "0", false, "10"},
        {"wrap 0 stops at the top", 0, 10, 1, plvc::WRAP_STOP, 0, "10", true, "10"},
        {"wrap 0 stops at the bottom", 0, 10, 1, plvc::WRAP_STOP, 0, "0", false, "0"},
        {"wrap 2 on through zero (top)", -180, 180, 10, plvc::WRAP_THROUGH_ZERO, 0, "180", true, "10"},
        {"wrap 2 on through zero (bottom)", -180, 180, 10, plvc::WRAP_THROUGH_ZERO, 0, "-180", false, "-10"},
        {"inside the range", -180, 180, 10, plvc::WRAP_THROUGH_ZERO, 0, "20", false, "10"},
        {"unsnapped with option bit 0", 0, 100, 5, plvc::WRAP_STOP, 1, "3", true, "8"},
        {"snapped to the step grid", 0, 100, 5, plvc::WRAP_STOP, 0, "3", true, "10"},
        {"snapped going down", 0, 100, 5, plvc::WRAP_STOP, 0, "13", false, "10"},
        {"the number before trailing text is read", 0, 100, 5, plvc::WRAP_STOP, 1, " 3 %", true, "8"},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c, c.up ? Action::ClickUp : Action::ClickDown).toStdString(), c.expected);
        // Holds for the rows that stop at a limit too, where the text stays the same. It has to
        // come before the key run, which overwrites the count.
        EXPECT_EQ(lastParentSaw, 1) << "the parent sees the notification after the spin";
        EXPECT_EQ(Run(c, c.up ? Action::KeyUp : Action::KeyDown).toStdString(), c.expected);
    }
}

TEST_F(SpinIntCtrlTest, EqualLimitsMakeTheArrowsDoNothing)
{
    // Even with wrapping on, a range of one value refuses the step, and the parent hears nothing,
    // unlike at a WRAP_STOP limit.
    const StepCase c{"5..5", 5, 5, 1, plvc::WRAP_AROUND, 0, "5", true, "5"};
    for (Action a : {Action::ClickUp, Action::ClickDown, Action::KeyUp}) {
        EXPECT_EQ(Run(c, a).toStdString(), "5");
        EXPECT_EQ(lastParentSaw, 0) << "a refused step is fully handled by the spin";
    }
}

TEST_F(SpinIntCtrlTest, DisplayFormatWritesTextAroundTheNumber)
{
    const StepCase c{"percent", 0, 100, 5, plvc::WRAP_STOP, 1, "3", true, ""};
    EXPECT_EQ(Run(c, Action::ClickUp, u"%d %%").toStdString(), "8 %");
}

TEST_F(SpinIntCtrlTest, PositionIsTheBuddysNumber)
{
    SpinDialog dialog;
    ASSERT_TRUE(dialog.Create(nullptr));
    CSpinIntCtrl& spin = dialog.spin;
    spin.SetFormat(u"%d deg");
    // SetPos returns the position before the call: 0 from the empty edit, then the 45 read back
    // out of the formatted text. The -3 lies under the minimum of 0 and is still written, so
    // SetPos does not clamp.
    EXPECT_EQ(spin.SetPos(45), 0);
    EXPECT_EQ(spin.GetPos(), 45);
    EXPECT_EQ(spin.SetPos(-3), 45);
    EXPECT_EQ(mfcwnd::GetWidgetText(dialog.GetDlgItem(kEdit)->GetWidget()).str(), u"-3 deg");

    CSpinIntCtrl loose;  // no window, so no buddy
    EXPECT_EQ(loose.GetPos(), 0);
    EXPECT_EQ(loose.SetPos(7), 0);
    dialog.DestroyWindow();
}

}  // namespace
