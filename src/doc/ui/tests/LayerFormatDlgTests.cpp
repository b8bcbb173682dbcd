// The "Layer Formatter" window driven by clicks: the toolbar, the item
// list, the keyword section of the option tree and "&Apply".
#include "doc/ui/LayerFormatDlg.h"

#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "objects/DrawPolyline.h"

#include "objects/ui/tests/UiTestSupport.h"
#include <plotix_test/RecordingPresenter.h>

#include <plotix_err/ErrorReporter.h>
#include <winapi/KeyState.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

using uitest::EnsureApp;

// Gives a test a document whose three lines hold B, A and B in their first field, and a created
// dialog working on that document. Widgets are reached by control id or by tooltip, so a test
// checks what the user sees; the dialog's own members are used where no widget shows the state.
class LayerFormatDialog : public ::testing::Test {
protected:
    // The dialog is built on the document, so it comes last here and goes first in TearDown. A
    // failed Create ends the set-up through ASSERT_TRUE, and gtest then skips the test body.
    void SetUp() override
    {
        EnsureApp();
        plotix_err::CErrorReporter::Instance();
        // SetMessagePresenter hands back the presenter it replaces, which TearDown must put back
        // because boxes dies with the fixture.
        previous = plotix_err::SetMessagePresenter(&boxes);
        SetDocSettings(&settings);
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        // The repeated B shows that equal values are merged, and B ahead of A tells the order of
        // first appearance from an alphabetical one.
        for (const char16_t* v : {u"B", u"A", u"B"}) {
            const DPoint2 pts[2] = {DPoint2(0, 0), DPoint2(10, 10)};
            CDrawPolyline* line = CDrawPolyline::CDrawPolylineFromArrays(pts, pts, 2, CLineAttr(), 1);
            // The attribute count follows the document's fields and is set before field 0 is
            // written.
            line->SetAttributeCount(doc->GetFieldCount(), nullptr);
            line->SetAttribute(0, v);
            doc->m_DispList.AddTail(line);
        }
        dlg = std::make_unique<CLayerFormatDlg>(*doc);
        ASSERT_TRUE(dlg->Create(nullptr));
    }
    // Undoes SetUp in reverse: the window, the dialog object, the document, and then the two
    // global pointers, which would otherwise still point at members of a destroyed fixture.
    void TearDown() override
    {
        dlg->DestroyWindow();
        dlg.reset();
        doc.reset();
        SetDocSettings(nullptr);
        plotix_err::SetMessagePresenter(previous);
    }
    // Gives null for an id without a control. Most tests cast and dereference the result at once,
    // so they count on the control being there.
    QWidget* Widget(int id) const { return dlg->GetDlgItem(id) ? dlg->GetDlgItem(id)->GetWidget() : nullptr; }
    // Finds a button by the text the user would see. An action carries its command id as data, the
    // toolbar turns that id into a tooltip, and the first match wins; null when no tooltip
    // matches.
    QToolButton* ToolButton(const QString& tip) const
    {
        auto* bar = qobject_cast<QToolBar*>(dlg->m_ToolBar.GetWidget());
        for (QAction* action : bar->actions())
            if (dlg->m_ToolBar.GetToolTipText(action->data().toUInt()) == CString(reinterpret_cast<const char16_t*>(tip.utf16()), tip.size()))
                return qobject_cast<QToolButton*>(bar->widgetForAction(action));
        return nullptr;
    }
    // Reads the texts from the list widget and not from the formatter, so a list that was not
    // refilled after a change makes the test fail.
    QStringList Items() const
    {
        QStringList out;
        auto* list = qobject_cast<QListWidget*>(Widget(IDC_FORMAT_ITEMS));
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }

    // Declared ahead of doc and dlg, so the recorder is still alive when those two are destroyed.
    plotix_test::RecordingPresenter boxes;
    plotix_err::IMessagePresenter* previous = nullptr;
    CMemoryDocSettings settings;
    std::unique_ptr<CPlotixDoc> doc;
    std::unique_ptr<CLayerFormatDlg> dlg;
};

// Walks one session through: an empty dialog, items made from the data, a rename, Apply, and the
// switch to the other scheme type. Later steps build on the state left by earlier ones, so their
// order matters.
TEST_F(LayerFormatDialog, OpensEmptyAndFormatsTheLayerByClicks)
{
    EXPECT_EQ(qobject_cast<QComboBox*>(Widget(IDC_FORMAT_TYPE))->currentText(), QStringLiteral("Keyword"));
    EXPECT_EQ(qobject_cast<QComboBox*>(Widget(IDC_FORMAT_FIELD))->currentText(), QStringLiteral("Primary"));
    EXPECT_TRUE(Items().isEmpty());
    // With an empty list there is nothing to apply, so Apply and OK are both off, as are Remove
    // and Save on the toolbar.
    EXPECT_FALSE(Widget(IDC_FORMAT_APPLY)->isEnabled());
    EXPECT_FALSE(Widget(IDOK)->isEnabled());
    EXPECT_FALSE(dlg->m_ToolBar.IsButtonEnabled(ID_FORMAT_REMOVE_ITEM));
    EXPECT_FALSE(dlg->m_ToolBar.IsButtonEnabled(ID_FORMAT_SAVE_LIST));
    EXPECT_EQ(dlg->m_ToolBar.GetButtonCount(), 6);

    QToolButton* autoCreate = ToolButton(QStringLiteral("Auto Create Items"));
    ASSERT_NE(autoCreate, nullptr);
    QTest::mouseClick(autoCreate, Qt::LeftButton);
    // Three lines give two items, because the second B adds nothing.
    EXPECT_EQ(Items(), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_TRUE(Widget(IDC_FORMAT_APPLY)->isEnabled());

    // selecting an item shows its keyword; editing it renames the entry
    auto* list = qobject_cast<QListWidget*>(Widget(IDC_FORMAT_ITEMS));
    // Row 1 is the item A. Selecting it is what brings up the keyword section that the next check
    // needs.
    list->setCurrentRow(1);
    ASSERT_NE(dlg->m_pKeywordSection, nullptr);
    EXPECT_TRUE(dlg->m_ToolBar.IsButtonEnabled(ID_FORMAT_REMOVE_ITEM));
    // GetPropItem returns a general row, so the cast also checks that the keyword row is an edit
    // row.
    auto* edit = dynamic_cast<vtpi::COptionTreeItemEdit*>(dlg->m_pKeywordSection->GetPropItem(CSchemeKeywordDlgSection::IDC_KEYWORD));
    ASSERT_NE(edit, nullptr);
    auto* line = qobject_cast<QLineEdit*>(edit->GetEditor());
    ASSERT_NE(line, nullptr);
    line->setText(QStringLiteral("Gravel"));
    // setText does not send editingFinished; Qt sends it on Enter or when the focus leaves. It is
    // emitted by hand to stand for the user finishing the edit.
    emit line->editingFinished();
    EXPECT_EQ(Items(), (QStringList{QStringLiteral("B"), QStringLiteral("Gravel")}));

    // The head item is still B, as only row 1 was renamed. The first line in the document holds B,
    // so this width must turn up on the first object after Apply.
    dlg->m_Formatter.m_KeywordScheme.m_Items.GetHead()->m_LineAttr.m_width = 4242;
    QTest::mouseClick(qobject_cast<QPushButton*>(Widget(IDC_FORMAT_APPLY)), Qt::LeftButton);
    EXPECT_FALSE(Widget(IDC_FORMAT_APPLY)->isEnabled());
    EXPECT_EQ(doc->m_DispList.GetFirstObject()->GetLineAttr()->m_width, 4242);
    // A single step covers the whole layer, so one undo takes the formatting back.
    ASSERT_EQ(doc->GetUndoList().GetCount(), 1);
    EXPECT_EQ(doc->GetUndoList().GetHead()->GetCode(), UNDO_PROPERTIES);

    // the other type starts empty
    auto* type = qobject_cast<QComboBox*>(Widget(IDC_FORMAT_TYPE));
    type->setCurrentIndex(1);
    // A combo box sends activated for a user's choice only, not for setCurrentIndex, so the signal
    // has to follow by hand.
    emit type->activated(1);
    EXPECT_TRUE(Items().isEmpty());
    QTest::mouseClick(ToolButton(QStringLiteral("Insert New Item")), Qt::LeftButton);
    // A new range item starts as 0 to 10 here, although the lines hold letters and offer no
    // numbers.
    EXPECT_EQ(Items(), QStringList{QStringLiteral("[0.000000 - 10.000000]")});
}

// Answers the file dialogs with one path.
struct Prompt : IFormatFilePrompt {
    CString path;
    // The comma expression first assigns the path and then yields true, so the dialogs see a user
    // who picks this file and never cancels.
    bool PromptOpen(CString& p) override { return p = path, true; }
    bool PromptSave(CString& p) override { return p = path, true; }
};

// Saves the created items, empties the list and loads them again, all through toolbar clicks with
// the file prompt replaced.
TEST_F(LayerFormatDialog, SaveListAndOpenListThroughTheToolbar)
{
    // The process id keeps test processes that run side by side from sharing one file.
    const std::string file = (std::filesystem::temp_directory_path() / ("dlg-" + std::to_string(::getpid()) + ".pfh")).string();
    Prompt prompt;
    prompt.path = CString(file.c_str());
    SetFormatFilePrompt(&prompt);
    QTest::mouseClick(ToolButton(QStringLiteral("Auto Create Items")), Qt::LeftButton);
    ASSERT_TRUE(dlg->m_ToolBar.IsButtonEnabled(ID_FORMAT_SAVE_LIST));
    QTest::mouseClick(ToolButton(QStringLiteral("Save List")), Qt::LeftButton);
    // The list is emptied before the file is opened, so the items checked afterwards can only have
    // come from the file.
    QTest::mouseClick(ToolButton(QStringLiteral("New List")), Qt::LeftButton);
    EXPECT_TRUE(Items().isEmpty());
    QTest::mouseClick(ToolButton(QStringLiteral("Open List")), Qt::LeftButton);
    EXPECT_EQ(Items(), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_TRUE(Widget(IDOK)->isEnabled());
    // The prompt is a local of this test, so the global pointer to it is cleared before it goes
    // out of scope.
    SetFormatFilePrompt(nullptr);
    std::filesystem::remove(file);
}

// Checks for the six commands that the string table has the text and that the toolbar answers with
// the same text. ToolButton depends on these texts in the other tests.
TEST_F(LayerFormatDialog, ToolTipsComeFromTheStringTable)
{
    const std::pair<UINT, const char16_t*> tips[] = {
        {ID_FORMAT_NEW_LIST, u"New List"},       {ID_FORMAT_AUTO_CREATE, u"Auto Create Items"},
        {ID_FORMAT_INSERT_ITEM, u"Insert New Item"}, {ID_FORMAT_REMOVE_ITEM, u"Remove Selected Item"},
        {ID_FORMAT_OPEN_LIST, u"Open List"},     {ID_FORMAT_SAVE_LIST, u"Save List"},
    };
    for (const auto& [id, text] : tips) {
        CString table;
        EXPECT_TRUE(table.LoadString(id));
        EXPECT_EQ(table, CString(text));
        EXPECT_EQ(dlg->m_ToolBar.GetToolTipText(id), CString(text));
    }
    // the answer is cut to the tooltip's 80 characters
    AfxRegisterString(ID_FORMAT_NEW_LIST, CString(std::u16string(100, u'x')).GetString());
    // 100 characters go in and 79 come out: a buffer of 80 keeps one place for the terminating
    // null.
    EXPECT_EQ(dlg->m_ToolBar.GetToolTipText(ID_FORMAT_NEW_LIST).GetLength(), 79);
    // The string table outlives this test, and other tests look for the button by the text "New
    // List", so the text is put back.
    AfxRegisterString(ID_FORMAT_NEW_LIST, u"New List");
}

// Sends Tab and Shift+Tab messages straight to PreTranslateMessage and checks both the answer and
// where the focus went.
TEST_F(LayerFormatDialog, TabMovesBetweenTheListTheOptionTreeAndOk)
{
    // hasFocus is true only in the active window, so the dialog has to be shown and activated
    // before the focus checks mean anything.
    dlg->ShowWindow(SW_SHOW);
    QApplication::setActiveWindow(dlg->GetWidget());
    QTest::mouseClick(ToolButton(QStringLiteral("Auto Create Items")), Qt::LeftButton);
    auto* list = qobject_cast<QListWidget*>(Widget(IDC_FORMAT_ITEMS));
    list->setCurrentRow(0);
    auto* tree = dlg->m_OptionTree.GetTreeList()->GetTreeWidget();
    ASSERT_GT(tree->topLevelItemCount(), 0);
    // Clearing the current row first makes sure that the row found current later was set by the
    // Tab key.
    tree->setCurrentItem(nullptr);

    // Returns what the dialog answers for one Tab press: TRUE when it moved the focus itself,
    // FALSE when the key is left to the usual handling. The message says only that Tab went down,
    // so Shift has to be put into the key state beforehand.
    const auto tab = [&](CWnd& from, bool shift) {
        winapi::SetKeyDown(VK_SHIFT, shift);
        MSG msg{};
        msg.hwnd = from.GetSafeHwnd();
        msg.message = WM_KEYDOWN;
        msg.wParam = VK_TAB;
        const BOOL handled = dlg->PreTranslateMessage(&msg);
        // Shift is released again at once, so it does not leak into the next call or the next
        // test.
        winapi::SetKeyDown(VK_SHIFT, false);
        return handled;
    };
    EXPECT_TRUE(tab(dlg->m_ItemList, false));
    EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
    EXPECT_TRUE(tree->hasFocus());
    EXPECT_TRUE(tab(dlg->m_OptionTree, false));
    EXPECT_TRUE(Widget(IDOK)->hasFocus());
    // OK has the focus at this point, yet the move starts from the option tree, because the
    // message names that window.
    EXPECT_TRUE(tab(dlg->m_OptionTree, true));
    EXPECT_TRUE(list->hasFocus());
    // Shift+Tab in the list and Tab elsewhere go the usual way
    EXPECT_FALSE(tab(dlg->m_ItemList, true));
    EXPECT_FALSE(tab(dlg->m_FormatTypeCombo, false));
}

// Commits a text in an edit row of the option tree as the user does.
void Commit(vtpi::CPISection* section, UINT id, const QString& text)
{
    // A failed ASSERT in this helper leaves only the helper; the calling test goes on and fails at
    // its own checks.
    auto* edit = dynamic_cast<vtpi::COptionTreeItemEdit*>(section->GetPropItem(id));
    ASSERT_NE(edit, nullptr);
    auto* line = qobject_cast<QLineEdit*>(edit->GetEditor());
    ASSERT_NE(line, nullptr);
    line->setText(text);
    emit line->editingFinished();
}

// Reads back what the row shows, which after a refused edit is the old value and not the text
// typed in. A row that is no edit row gives an empty string.
QString RowText(vtpi::CPISection* section, UINT id)
{
    auto* edit = dynamic_cast<vtpi::COptionTreeItemEdit*>(section->GetPropItem(id));
    return edit ? qobject_cast<QLineEdit*>(edit->GetEditor())->text() : QString();
}

// Types bad values into both kinds of section and checks the message, the row and the list after
// them.
TEST_F(LayerFormatDialog, KeywordAndRangeSectionsRefuseBadValues)
{
    QTest::mouseClick(ToolButton(QStringLiteral("Auto Create Items")), Qt::LeftButton);
    auto* list = qobject_cast<QListWidget*>(Widget(IDC_FORMAT_ITEMS));
    list->setCurrentRow(0);
    // Applying first turns the Apply button off. Only from that state can the test see that a
    // refused edit does not turn it on again.
    dlg->SendMessage(WM_COMMAND, IDC_FORMAT_APPLY);
    ASSERT_FALSE(Widget(IDC_FORMAT_APPLY)->isEnabled());

    // an empty keyword is refused; one blank is a keyword
    Commit(dlg->m_pKeywordSection, CSchemeKeywordDlgSection::IDC_KEYWORD, QString());
    EXPECT_EQ(boxes.texts, std::vector<CString>{u"String cannot be empty, "});
    EXPECT_EQ(RowText(dlg->m_pKeywordSection, CSchemeKeywordDlgSection::IDC_KEYWORD), QStringLiteral("B"));
    EXPECT_EQ(Items(), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_FALSE(Widget(IDC_FORMAT_APPLY)->isEnabled()) << "a refused edit changes nothing";
    Commit(dlg->m_pKeywordSection, CSchemeKeywordDlgSection::IDC_KEYWORD, QStringLiteral(" "));
    EXPECT_EQ(Items(), (QStringList{QStringLiteral(" "), QStringLiteral("A")}));

    // range bounds: equal bounds are refused either way, text is no number
    boxes.Clear();
    auto* type = qobject_cast<QComboBox*>(Widget(IDC_FORMAT_TYPE));
    type->setCurrentIndex(1);
    emit type->activated(1);
    QTest::mouseClick(ToolButton(QStringLiteral("Insert New Item")), Qt::LeftButton);
    list->setCurrentRow(0);
    ASSERT_NE(dlg->m_pRangeSection, nullptr);
    using R = CSchemeRangeDlgSection;
    // The new item runs from 0 to 10. A lower bound of 10 fails against the upper 10, an upper
    // bound of 0 fails against the lower 0, and "ten" is not a number. The item is unchanged after
    // each refusal, which is why the second message still names 0.
    Commit(dlg->m_pRangeSection, R::IDC_LOWER, QStringLiteral("10"));
    Commit(dlg->m_pRangeSection, R::IDC_UPPER, QStringLiteral("0"));
    Commit(dlg->m_pRangeSection, R::IDC_LOWER, QStringLiteral("ten"));
    EXPECT_EQ(boxes.texts, (std::vector<CString>{u"Value must be < 10", u"Value must be > 0", u"Invalid numeric value \n "}));
    EXPECT_EQ(RowText(dlg->m_pRangeSection, R::IDC_LOWER), QStringLiteral("0"));
    EXPECT_EQ(RowText(dlg->m_pRangeSection, R::IDC_UPPER), QStringLiteral("10"));
    // 20 is greater than the lower bound 0, so this edit is taken and the list text follows it.
    Commit(dlg->m_pRangeSection, R::IDC_UPPER, QStringLiteral("20"));
    EXPECT_EQ(Items(), QStringList{QStringLiteral("[0.000000 - 20.000000]")});
}

}  // namespace
