/*
 * Checks the rows that a section adds to an option tree: their kinds, what comes back when a row
 * cannot be made, and how spinner rows step, wrap and convert units. The fixture builds a host
 * window, a tree in it and one section in the tree, and each case adds rows to that section.
 * Spinners are worked through their editor widgets, so arrow clicks and typed text take the same
 * path as a user's input.
 */
#include "PlvcTestUtil.h"

#include <vtpi/OptionTree.h>

#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

using namespace vtpi;

class OptionTreeAdders : public ::testing::Test {
protected:
    void SetUp() override
    {
        plvc_test::EnsureApp();
        ASSERT_TRUE(host.CreateEx(0, nullptr, u"host", WS_OVERLAPPED, 0, 0, 400, 400, nullptr, nullptr));
        ASSERT_TRUE(tree.Create(WS_VISIBLE, CRect(0, 0, 400, 400), &host, 0, 1));
        section = new CPISection(u"Line");
        ASSERT_TRUE(section->Create(&tree));
    }
    void TearDown() override
    {
        // The page spinner case switches to centimetres, a process-wide setting, so inches are
        // restored for whatever runs next.
        vtpi::SetPageUnits(1);
        // The tree is a child of the host and goes first, while its parent still exists.
        tree.DestroyWindow();
        host.DestroyWindow();
    }
    // Presses the arrow button with the given object name, "up" or "down", once per step.
    static void Click(COptionTreeItemSpinner* spin, const char* arrow, int times)
    {
        for (int i = 0; i < times; ++i) QTest::mouseClick(spin->GetEditor()->findChild<QToolButton*>(arrow), Qt::LeftButton);
    }
    static std::string Shown(COptionTreeItemSpinner* spin)
    {
        return spin->GetEditor()->findChild<QLineEdit*>("value")->text().toStdString();
    }

    CWnd host;
    COptionTree tree;
    CPISection* section = nullptr;
};

TEST_F(OptionTreeAdders, EachAdderMakesARowOfItsKind)
{
    const int zero = 0;
    EXPECT_EQ(section->AddStaticItem(1, u"a", u"", u"text")->GetItemType(), OT_ITEM_STATIC);
    EXPECT_EQ(section->AddCheckboxItem(2, u"b", u"", &zero)->GetItemType(), OT_ITEM_CHECKBOX);
    EXPECT_EQ(section->AddComboBoxItem(3, u"c", u"", &zero)->GetItemType(), OT_ITEM_COMBOBOX);
    EXPECT_EQ(section->AddEditItem(4, u"d", u"", u"")->GetItemType(), OT_ITEM_EDIT);
    EXPECT_EQ(section->AddButtonItem(5, u"e", u"", u"Go")->GetItemType(), OT_ITEM_BUTTON);
    EXPECT_EQ(section->AddMultiEditItem(6, u"f", u"", u"")->GetItemType(), OT_ITEM_MULTIEDIT);
    for (COptionTreeItemSpinner* spin :
         {section->AddSpinItem(7, u"g", u"", 1, 0, 5, 1), section->AddSpinItemNoWrap(8, u"h", u"", 1, 0, 5, 1),
          section->AddPageSpinItem(9, u"i", u"", 1000, 0, 500000, 0.01, true),
          section->AddPageSpinItemNoWrap(10, u"j", u"", 1000, 0, 500000, 0.01, true)}) {
        ASSERT_NE(spin, nullptr);
        EXPECT_EQ(spin->GetItemType(), OT_ITEM_SPINNER);
    }
    EXPECT_TRUE(section->AddSpinItem(11, u"k", u"", 0, 0, 1, 1)->Wraps());
    EXPECT_FALSE(section->AddSpinItemNoWrap(12, u"l", u"", 0, 0, 1, 1)->Wraps());
    // Six plain rows, four spinners in the loop and the two above make twelve, so each adder hung
    // exactly one row under the section.
    EXPECT_EQ(section->GetTreeItem()->childCount(), 12);
}

TEST_F(OptionTreeAdders, RefusedRowsComeBackNull)
{
    // This section is never given to a tree with Create, so the adders called here have nowhere to
    // put a row and must answer null.
    CPISection loose(u"not in a tree");
    const int zero = 0;
    EXPECT_EQ(loose.AddStaticItem(1, u"a", u"", nullptr), nullptr);
    EXPECT_EQ(loose.AddCheckboxItem(1, u"a", u"", &zero), nullptr);
    EXPECT_EQ(loose.AddComboBoxItem(1, u"a", u"", &zero), nullptr);
    EXPECT_EQ(loose.AddEditItem(1, u"a", u"", u""), nullptr);
    EXPECT_EQ(loose.AddButtonItem(1, u"a", u"", u""), nullptr);
    EXPECT_EQ(loose.AddMultiEditItem(1, u"a", u"", u""), nullptr);
    EXPECT_EQ(loose.AddSpinItem(1, u"a", u"", 0, 0, 1, 1), nullptr);
    EXPECT_EQ(loose.AddPageSpinItemNoWrap(1, u"a", u"", 0, 0, 1, 1, true), nullptr);
}

TEST_F(OptionTreeAdders, SpinnersWrapOrStopPastTheirLimits)
{
    COptionTreeItemSpinner* wrap = section->AddSpinItem(1, u"Angle", u"", 350, 0, 360, 10, u"%.0f deg");
    COptionTreeItemSpinner* stop = section->AddSpinItemNoWrap(2, u"Percent", u"", 90, 0, 100, 5);
    EXPECT_EQ(Shown(wrap), "350 deg");
    // The limit itself is a valid value: the first click goes from 350 to 360, and only the second
    // passes it and lands on 0. One step down from 0 then gives 360, not 350.
    Click(wrap, "up", 2);
    EXPECT_EQ(wrap->GetValue(), 0) << "past 360 it wraps to the minimum";
    Click(wrap, "down", 1);
    EXPECT_EQ(wrap->GetValue(), 360);
    // 90 goes to 95, then 100, and the third click has no effect.
    Click(stop, "up", 3);
    EXPECT_EQ(stop->GetValue(), 100) << "stops at the maximum";
    stop->SetValue(0);
    Click(stop, "down", 1);
    EXPECT_EQ(stop->GetValue(), 0);
}

TEST_F(OptionTreeAdders, PageSpinnersShowAndStepInThePageUnit)
{
    // Values are in millionths of an inch while the step is in page units, so 0.01 in moves the
    // value by 10000: 490000 becomes 500000, the maximum, and the next click wraps.
    COptionTreeItemSpinner* width = section->AddPageSpinItem(1, u"Width", u"", 490000, 0, 500000, 0.01, true);
    EXPECT_EQ(Shown(width), "0.49 in");
    Click(width, "up", 1);
    EXPECT_NEAR(width->GetValue(), 500000, 1e-6);
    Click(width, "up", 1);
    EXPECT_EQ(width->GetValue(), 0) << "a wrapping page spinner";
    vtpi::SetPageUnits(2);
    // 0.254 in * 2.54 = 0.64516 cm, shown as 0.65 with two decimals.
    width->SetValue(254000);
    EXPECT_EQ(Shown(width), "0.65 cm");
    QLineEdit* line = width->GetEditor()->findChild<QLineEdit*>("value");
    line->setFocus();
    line->selectAll();
    // The typed text replaces the selection. 1.27 / 2.54 = 0.5 in, which is 500000 units.
    QTest::keyClicks(line, "1.27 cm");
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_NEAR(width->GetValue(), 500000, 1e-6) << "typed in centimetres";
    line->selectAll();
    // 9 cm is about 3.54 in, far above the maximum. Typed values are held at the limit even though
    // the arrows of this row wrap.
    QTest::keyClicks(line, "9");
    QTest::keyClick(line, Qt::Key_Return);
    EXPECT_NEAR(width->GetValue(), 500000, 1e-6) << "held inside the limits";
}

}  // namespace
