/*
 * Drives the option tree through real widgets: a fixture builds a parent window, a tree inside it
 * and one section, and the tests add rows, read back the Qt items and send keys and clicks to the
 * editors. A committed change travels as a notification to the parent window, which records the
 * row it carries, so a test can compare that record with the row it touched. The windows are made
 * anew for each test, while the application object is shared by the whole process.
 */
#include <vtpi/OptionTree.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using namespace vtpi;

// The tree is created with this id and the pane's message map listens for it; the two must agree
// or OnChanged is not called.
constexpr UINT kTreeId = 700;

// Widgets need a QApplication. The first test makes it and nothing here deletes it, so later tests
// find it through instance().
void EnsureApp()
{
    if (QCoreApplication::instance()) return;
    // A platform named in the environment wins; offscreen lets the tests run without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps referring to argc and argv after its constructor, so they must be static
    // rather than locals.
    static int argc = 1;
    static char name[] = "inspectorlib2_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// The window that hears of committed changes.
class Pane : public CWnd {
    DECLARE_MESSAGE_MAP()
public:
    // Rows in the order their notifications arrived, one entry per notification; the pointers are
    // not owned.
    std::vector<COptionTreeItem*> changed;

protected:
    void OnChanged(NMHDR* header, LRESULT*) { changed.push_back(reinterpret_cast<NMOPTIONTREE*>(header)->otiItem); }
};
BEGIN_MESSAGE_MAP(Pane, CWnd)
ON_NOTIFY(OT_NOTIFY_ITEMCHANGED, kTreeId, OnChanged)
END_MESSAGE_MAP()

class OptionTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        // The pane comes first because the tree is created as its child. A failed ASSERT here
        // makes gtest skip the test body.
        ASSERT_TRUE(pane.CreateEx(0, nullptr, u"pane", WS_OVERLAPPED, 0, 0, 400, 400, nullptr, nullptr));
        ASSERT_TRUE(tree.Create(WS_VISIBLE, CRect(0, 0, 400, 400), &pane, 0, kTreeId));
        tree.SetNotify(TRUE, &pane);
        pane.ShowWindow(SW_SHOW);
        section = new CPISection(u"General");
        ASSERT_TRUE(section->Create(&tree));
    }
    void TearDown() override
    {
        // Child before parent, the reverse of SetUp.
        tree.DestroyWindow();
        pane.DestroyWindow();
    }
    // The labels of a row's children in order.
    static std::vector<std::string> Children(COptionTreeItem* row)
    {
        std::vector<std::string> labels;
        QTreeWidgetItem* item = row->GetTreeItem();
        for (int i = 0; i < item->childCount(); ++i) labels.push_back(item->child(i)->text(0).toStdString());
        return labels;
    }

    Pane pane;
    COptionTree tree;
    CPISection* section = nullptr;
};

TEST_F(OptionTree, RowsOfEachKindInTheirPlaces)
{
    const int checked = 1, style = COptionTreeItemComboBox::kSorted;
    struct Kind {
        int kind;
        // What this points at depends on the kind: an int for the check box and the combo box,
        // UTF-16 text for the others.
        const void* value;
    };
    const Kind kinds[] = {{OT_ITEM_STATIC, u"shown"}, {OT_ITEM_CHECKBOX, &checked}, {OT_ITEM_COMBOBOX, &style},
                          {OT_ITEM_EDIT, u"text"},     {OT_ITEM_BUTTON, u"Go"},     {OT_ITEM_MULTIEDIT, u"a\r\nb"}};
    // Ids follow the table from 10 to 15, so the lookups below find the check box at 11, the combo
    // box at 12, the edit at 13 and the multi-line edit at 15.
    UINT id = 10;
    for (const Kind& k : kinds) {
        COptionTreeItem* row = section->AddItem(k.kind, id, CString::FromUtf8("row " + std::to_string(id)), u"help", k.value);
        ASSERT_NE(row, nullptr) << k.kind;
        EXPECT_EQ(row->GetItemType(), k.kind);
        EXPECT_EQ(row->GetOwner(), section);
        EXPECT_EQ(row->GetParent(), section);
        EXPECT_EQ(section->GetPropItem(id), row);
        ++id;
    }
    EXPECT_TRUE(dynamic_cast<COptionTreeItemCheckBox*>(section->GetPropItem(11))->GetCheck());
    EXPECT_EQ(dynamic_cast<COptionTreeItemEdit*>(section->GetPropItem(15))->GetWindowText().str(), u"a\r\nb");
    auto* combo = dynamic_cast<COptionTreeItemComboBox*>(section->GetPropItem(12));
    // Added out of order, so "apple" at index 0 can only come from sorting.
    combo->AddString(u"pear");
    combo->AddString(u"apple");
    CString first;
    combo->GetLBText(0, first);
    EXPECT_EQ(first.str(), u"apple") << "extra style 256 sorts the list";

    // The row passed to AddItem is a sibling when a position follows it (1 puts the new row before
    // it, 2 after it) and the parent when none does. With neither, the new row goes to the end of
    // the section, as row 22 does.
    COptionTreeItem* anchor = section->GetPropItem(13);
    section->AddItem(OT_ITEM_STATIC, 20, u"before", u"", nullptr, anchor, 1);
    section->AddItem(OT_ITEM_STATIC, 21, u"after", u"", nullptr, anchor, 2);
    section->AddItem(OT_ITEM_STATIC, 22, u"last", u"", nullptr);
    section->AddItem(OT_ITEM_STATIC, 23, u"child", u"", nullptr, anchor);
    EXPECT_EQ(Children(section), (std::vector<std::string>{"row 10", "row 11", "row 12", "before", "row 13", "after",
                                                            "row 14", "row 15", "last"}));
    EXPECT_EQ(Children(anchor), std::vector<std::string>{"child"});
}

TEST_F(OptionTree, RefusedRowsAreNull)
{
    EXPECT_EQ(section->AddItem(99, 1, u"unknown kind", u"", nullptr), nullptr);
    EXPECT_EQ(section->AddItem(OT_ITEM_STATIC, 1, u"no parent to go before", u"", nullptr, nullptr, 1), nullptr);
    CPISection loose(u"in no tree");
    EXPECT_EQ(loose.AddItem(OT_ITEM_EDIT, 1, u"x", u"", u""), nullptr);
    EXPECT_EQ(section->AddItem(OT_ITEM_EDIT, 1, u"parent elsewhere", u"", u"", &loose), nullptr);
    EXPECT_EQ(section->AddSpinItemImpl(1, u"spin", u"", 0, true, 0, 1, 1, nullptr, &loose, 0), nullptr);
    // A refused row must leave nothing half-inserted behind.
    EXPECT_EQ(section->GetTreeItem()->childCount(), 0);
}

TEST_F(OptionTree, SectionListAndItsDeletion)
{
    auto* second = new CPISection(u"Second");
    ASSERT_TRUE(second->Create(&tree));
    EXPECT_FALSE(second->Create(&tree)) << "a section is in one tree once";
    EXPECT_EQ(tree.GetSectionCount(), 2);
    EXPECT_EQ(tree.GetSection(1), second);
    // With two sections the valid indices are 0 and 1, so these are the nearest ones outside on
    // either side.
    for (INT_PTR bad : {INT_PTR(2), INT_PTR(-1)}) {
        try {
            tree.GetSection(bad);
            ADD_FAILURE() << "index " << bad;
        } catch (CInvalidArgException* e) {
            // The exception is thrown as a pointer, so the handler has to release it.
            e->Delete();
        }
    }
    // This empties only the list of sections; both stay usable as top-level rows until
    // DeleteAllItems removes them, which is why that call comes last.
    tree.DeleteAllSections();
    EXPECT_EQ(tree.GetSectionCount(), 0);
    EXPECT_EQ(second->GetLabelText().str(), u"Second") << "the sections live on as rows of the tree";
    EXPECT_EQ(tree.GetTreeList()->GetTreeWidget()->topLevelItemCount(), 2);
    section->AddItem(OT_ITEM_STATIC, 1, u"still usable", u"", nullptr);
    tree.DeleteAllItems();
    EXPECT_EQ(tree.GetTreeList()->GetTreeWidget()->topLevelItemCount(), 0);
}

TEST_F(OptionTree, CommittedChangesReachTheParentWithTheirRow)
{
    auto* edit = dynamic_cast<COptionTreeItemEdit*>(section->AddItem(OT_ITEM_EDIT, 1, u"Name", u"", u"old"));
    auto* line = qobject_cast<QLineEdit*>(edit->GetEditor());
    ASSERT_NE(line, nullptr);
    line->setFocus();
    // With the old text selected, typing replaces "old" instead of adding to it.
    line->selectAll();
    QTest::keyClicks(line, "12.5 mm");
    EXPECT_TRUE(pane.changed.empty()) << "nothing is committed while typing";
    QTest::keyClick(line, Qt::Key_Return);
    ASSERT_EQ(pane.changed.size(), 1u);
    EXPECT_EQ(pane.changed[0], edit);
    EXPECT_EQ(edit->GetWindowText().str(), u"12.5 mm");
    double value = 0;
    // The number is read from the front of the text: "12.5 mm" gives 12.5.
    EXPECT_TRUE(edit->GetEditDouble(value));
    EXPECT_EQ(value, 12.5);

    const int off = 0;
    auto* check = dynamic_cast<COptionTreeItemCheckBox*>(section->AddItem(OT_ITEM_CHECKBOX, 2, u"On", u"", &off));
    qobject_cast<QCheckBox*>(check->GetEditor())->click();
    ASSERT_EQ(pane.changed.size(), 2u);
    EXPECT_EQ(pane.changed[1], check);
    EXPECT_TRUE(check->GetCheck());

    // Static, so that the lambda can count without a capture and still convert to a plain function
    // pointer.
    static int calls = 0;
    auto* button = dynamic_cast<COptionTreeItemButton*>(section->AddItem(OT_ITEM_BUTTON, 3, u"Act", u"", u"Run"));
    int a = 1, b = 2, c = 3;
    // The first click makes calls 1, which is nonzero, so the comparison runs: 1 + 2 == 3 gives
    // the true that ReturnValue reports.
    button->SetFunction([](void* x, void* y, void* z) { return ++calls && *static_cast<int*>(x) + *static_cast<int*>(y) == *static_cast<int*>(z); },
                        &a, &b, &c);
    EXPECT_EQ(button->GetButtonText().str(), u"Run");
    QTest::mouseClick(qobject_cast<QPushButton*>(button->GetButtonWindow()), Qt::LeftButton);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(button->ReturnValue());
    EXPECT_EQ(pane.changed.back(), button);
    button->ReadOnly(true);
    EXPECT_FALSE(button->GetButtonWindow()->isEnabled());

    struct Chooser : COptionTreeItemVTDlgBtn {
        int clicked = 0;
        void BtnClicked() override { ++clicked; }
    };
    auto* chooser = static_cast<Chooser*>(tree.InsertItem(new Chooser, section));
    chooser->CreateDlgBtnWindow(u"...", nullptr);
    QTest::mouseClick(qobject_cast<QPushButton*>(chooser->GetEditor()), Qt::LeftButton);
    EXPECT_EQ(chooser->clicked, 1);
    EXPECT_EQ(pane.changed.back(), chooser);
    EXPECT_EQ(chooser->GetData(), nullptr);

    tree.SetNotify(FALSE, &pane);
    const std::size_t before = pane.changed.size();
    // This row did notify when clicked earlier, so an unchanged count is due to the switch and not
    // to the row.
    check->CommitChanges();
    EXPECT_EQ(pane.changed.size(), before) << "notification switched off";
}

}  // namespace
