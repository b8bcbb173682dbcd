/*
 * Checks the helpers that move numbers and lengths between dialog edit fields and variables, using
 * a real dialog built from a small template in memory. A test types text into a field, calls a
 * helper, then looks at the return value, the variable and the recorded message boxes. Lengths are
 * held in thousandths of an inch while the fields show the current page unit, so that library-wide
 * setting steers the results.
 */
#include "../src/DialogFields.h"
#include "PlvcTestUtil.h"

#include <plvc/LibraryState.h>

#include <QApplication>
#include <QLineEdit>

namespace {

using plvc_test::EnsureApp;
using plvc_test::RecordedBoxes;

constexpr int kNumber = 1001;
constexpr int kLength = 1002;
constexpr int kOther = 1003;

const DlgTemplate kFields = {
    9001, u"Fields", 200, 80, u"Sans", 9,
    {{kNumber, DlgItemKind::Edit, u"", 10, 10, 80, 12},
     {kLength, DlgItemKind::Edit, u"", 10, 30, 80, 12},
     {kOther, DlgItemKind::CheckBox, u"Other", 10, 50, 80, 12}}};

class DialogFields : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        // The page unit belongs to the whole library, so it is saved before the dialog is made.
        // TearDown puts it back even when the assertion below fails.
        m_units = plvc::GetLibraryState().pageUnits;
        plvc::SetPageUnits(1);
        ASSERT_TRUE(dialog.Create(nullptr));
    }
    void TearDown() override
    {
        dialog.DestroyWindow();
        plvc::SetPageUnits(m_units);
    }
    void Type(int id, const char16_t* text) { dialog.GetDlgItem(id)->SetWindowText(text); }
    CString Text(int id)
    {
        CString t;
        dialog.GetDlgItem(id)->GetWindowText(t);
        return t;
    }

    CDialog dialog{kFields};
    RecordedBoxes boxes;

private:
    int m_units = 1;
};

TEST_F(DialogFields, NumbersAreReadAndChecked)
{
    double v = -1;
    Type(kNumber, u"2.5");
    EXPECT_TRUE(plvc::GetDlgItemDouble(&dialog, kNumber, v, 3, 0, 0));
    EXPECT_EQ(v, 2.5);

    Type(kNumber, u"0");
    EXPECT_FALSE(plvc::GetDlgItemDouble(&dialog, kNumber, v, 3, 0, 0));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, u"Value must be > 0");
    EXPECT_EQ(v, 2.5);

    // 79 characters is not a number, whatever it holds
    Type(kNumber, std::u16string(79, u'1').c_str());
    EXPECT_FALSE(plvc::ReadDlgItemDouble(&dialog, kNumber, v));
    Type(kNumber, u"abc");
    EXPECT_FALSE(plvc::GetDlgItemDouble(&dialog, kNumber, v, 1, 0, 0));
    EXPECT_EQ(boxes.boxes.back().text, u"Invalid numeric value");
    // the focus goes to the field, with its text selected
    auto* edit = qobject_cast<QLineEdit*>(mfcwnd::WidgetOf(dialog.GetDlgItem(kNumber)->GetSafeHwnd()));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->selectedText(), QString("abc"));
}

TEST_F(DialogFields, LengthsInPageUnits)
{
    plvc::SetDlgItemLength(&dialog, kLength, std::int32_t{1000}, 3);
    EXPECT_EQ(Text(kLength), CString(u"1.000 in"));
    std::int32_t mils = 0;
    EXPECT_TRUE(plvc::GetDlgItemLength(&dialog, kLength, mils));
    EXPECT_EQ(mils, 1000);
    Type(kLength, u"");
    EXPECT_FALSE(plvc::GetDlgItemLength(&dialog, kLength, mils));
    // An empty field gives false but still sets the length to 0, unlike the refused number above,
    // which left v at 2.5.
    EXPECT_EQ(mils, 0);

    plvc::SetPageUnits(2);
    plvc::SetDlgItemLength(&dialog, kLength, std::int32_t{1000}, 12);
    // 1000 thousandths are 1 inch, which reads 2.54 cm once the page unit is 2.
    EXPECT_EQ(Text(kLength), CString(u"2.54 cm"));
    Type(kLength, u"5.08");
    EXPECT_TRUE(plvc::GetDlgItemLengthChecked(&dialog, kLength, mils, 4, 0, 3000));
    // 5.08 / 2.54 = 2 inches, stored as 2000, which lies within 0 to 3000.
    EXPECT_EQ(mils, 2000);
    EXPECT_FALSE(plvc::GetDlgItemLengthChecked(&dialog, kLength, mils, 4, 0, 1000));
    // The limit of 1000 is 1 inch, so the message gives it in the page unit as 2.54.
    EXPECT_EQ(boxes.boxes.back().text, u"Value must be >= 0 and <= 2.54");
}

TEST_F(DialogFields, DataExchange)
{
    double d = 1.5;
    std::int32_t n = -7;
    std::int32_t mils = 2500;
    CDataExchange put(&dialog, FALSE);
    plvc::DDX_Double(&put, kNumber, d);
    EXPECT_EQ(Text(kNumber), CString(u"1.5"));
    plvc::DDX_Length(&put, kLength, mils, 1);
    EXPECT_EQ(Text(kLength), CString(u"2.5 in"));

    Type(kNumber, u"42");
    CDataExchange get(&dialog, TRUE);
    plvc::DDX_Int(&get, kNumber, n);
    EXPECT_EQ(n, 42);
    // The field still shows 2.5 in from the first exchange, so reading it back must give 2500
    // again.
    plvc::DDX_Length(&get, kLength, mils, 1);
    EXPECT_EQ(mils, 2500);

    Type(kNumber, u"x");
    bool failed = false;
    try {
        // A failed read shows a message and throws a CUserException by pointer, which the catcher
        // must release with Delete().
        plvc::DDX_Double(&get, kNumber, d);
    } catch (CUserException* e) {
        failed = true;
        e->Delete();
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(boxes.boxes.back().text, u"Invalid numeric value");

    failed = false;
    try {
        plvc::DDV_LengthRange(&get, 2500, 9, 0, 2000);
    } catch (CUserException* e) {
        failed = true;
        e->Delete();
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(boxes.boxes.back().text, u"Value must be < 2");
}

TEST_F(DialogFields, EnableAndShowRanges)
{
    plvc::EnableDlgItems(&dialog, kNumber, kLength, FALSE);
    EXPECT_FALSE(dialog.GetDlgItem(kNumber)->IsWindowEnabled());
    EXPECT_FALSE(dialog.GetDlgItem(kLength)->IsWindowEnabled());
    // The id range includes both its ends, 1001 and 1002; 1003 lies outside it.
    EXPECT_TRUE(dialog.GetDlgItem(kOther)->IsWindowEnabled());
    // The template has no ids 1004 to 1008, so gaps in a range must be passed over.
    plvc::ShowDlgItems(&dialog, kOther, kOther + 5, FALSE);
    EXPECT_FALSE(dialog.GetDlgItem(kOther)->IsWindowVisible());
}

}  // namespace
