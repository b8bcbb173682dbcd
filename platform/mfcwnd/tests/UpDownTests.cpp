/*
 * Drives an up-down control and the edit field beside it through real mouse and key events, then
 * compares the field's text with what the parent dialog was told. Each step first reaches the
 * dialog as UDN_DELTAPOS, where it is recorded and may be refused; an accepted step changes the
 * position and the number in the field.
 */
#include "TestApp.h"

#include <mfcwnd/Dialog.h>
#include <mfcwnd/UpDown.h>

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

constexpr int kEdit = 100;
constexpr int kUpDown = 101;

// UDS_AUTOBUDDY takes the control before it as the buddy, so the edit has to stay ahead of the
// up-down in this list.
const DlgTemplate kUpDownTemplate = {
    9201, u"UpDown", 100, 40, u"Sans", 9,
    {{kEdit, DlgItemKind::Edit, u"", 10, 10, 50, 12},
     {kUpDown, DlgItemKind::UpDown, nullptr, 60, 10, 10, 12, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_WRAP | UDS_ARROWKEYS}}};

// The parent may refuse a step; it records what it was told.
class UpDownDialog : public CDialog {
    DECLARE_MESSAGE_MAP()
public:
    UpDownDialog() : CDialog(kUpDownTemplate) {}
    bool refuse = false;
    std::vector<std::pair<int, int>> seen;  // position and change

protected:
    // A nonzero result refuses the step.
    void OnDeltaPos(NMHDR* header, LRESULT* result)
    {
        auto* nm = reinterpret_cast<NMUPDOWN*>(header);
        seen.emplace_back(nm->iPos, nm->iDelta);
        *result = refuse ? 1 : 0;
    }
};
BEGIN_MESSAGE_MAP(UpDownDialog, CDialog)
ON_NOTIFY(UDN_DELTAPOS, kUpDown, OnDeltaPos)
END_MESSAGE_MAP()

TEST(UpDown, StepsWrapAndRefusalsWithTheBuddysNumber)
{
    EnsureApp();
    UpDownDialog dialog;
    ASSERT_TRUE(dialog.Create(nullptr));
    CSpinButtonCtrl spin;
    ASSERT_TRUE(spin.SubclassDlgItem(kUpDown, &dialog));
    auto* edit = qobject_cast<QLineEdit*>(dialog.GetDlgItem(kEdit)->GetWidget());
    ASSERT_EQ(spin.GetBuddyWidget(), edit);
    spin.SetRange32(0, 3);
    spin.SetPos32(2);
    EXPECT_EQ(edit->text(), "2");

    auto* up = spin.GetWidget()->findChild<QToolButton*>("up");
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(spin.GetPos32(), 3);
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(edit->text(), "0") << "UDS_WRAP goes round to the other end";
    QTest::keyClick(edit, Qt::Key_Down);
    EXPECT_EQ(edit->text(), "3");
    // The position recorded is the one before the step, and the change is not adjusted for
    // wrapping: going from 3 round to 0 is reported as (3, 1).
    ASSERT_EQ(dialog.seen.size(), 3u);
    EXPECT_EQ(dialog.seen[1], std::make_pair(3, 1));
    EXPECT_EQ(dialog.seen[2], std::make_pair(0, -1));

    edit->setText("1");  // the typed number is where the next step starts
    dialog.refuse = true;
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(edit->text(), "1");
    EXPECT_EQ(dialog.seen.back(), std::make_pair(1, 1));
    // The dialog made this control, so spin lets go of it before the dialog is destroyed.
    spin.Detach();
    dialog.DestroyWindow();
}

}  // namespace
