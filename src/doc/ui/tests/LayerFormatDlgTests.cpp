// The "Layer Formatter" window driven by clicks: the toolbar, the item
// list, the keyword section of the option tree and "&Apply".
#include "doc/ui/LayerFormatDlg.h"

#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "objects/DrawPolyline.h"

#include "objects/ui/tests/UiTestSupport.h"

#include <plotix_err/ErrorReporter.h>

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

class LayerFormatDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        plotix_err::CErrorReporter::Instance();
        previous = plotix_err::SetMessagePresenter(&boxes);
        SetDocSettings(&settings);
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        for (const char16_t* v : {u"B", u"A", u"B"}) {
            const DPoint2 pts[2] = {DPoint2(0, 0), DPoint2(10, 10)};
            CDrawPolyline* line = CDrawPolyline::CDrawPolylineFromArrays(pts, pts, 2, CLineAttr(), 1);
            line->SetAttributeCount(doc->GetFieldCount(), nullptr);
            line->SetAttribute(0, v);
            doc->m_DispList.AddTail(line);
        }
        dlg = std::make_unique<CLayerFormatDlg>(*doc);
        ASSERT_TRUE(dlg->Create(nullptr));
    }
    void TearDown() override
    {
        dlg->DestroyWindow();
        dlg.reset();
        doc.reset();
        SetDocSettings(nullptr);
        plotix_err::SetMessagePresenter(previous);
    }
    QWidget* Widget(int id) const { return dlg->GetDlgItem(id) ? dlg->GetDlgItem(id)->GetWidget() : nullptr; }
    QToolButton* ToolButton(const QString& tip) const
    {
        auto* bar = qobject_cast<QToolBar*>(dlg->m_ToolBar.GetWidget());
        for (QAction* action : bar->actions())
            if (action->toolTip() == tip) return qobject_cast<QToolButton*>(bar->widgetForAction(action));
        return nullptr;
    }
    QStringList Items() const
    {
        QStringList out;
        auto* list = qobject_cast<QListWidget*>(Widget(IDC_FORMAT_ITEMS));
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }

    uitest::Boxes boxes;
    plotix_err::IMessagePresenter* previous = nullptr;
    CMemoryDocSettings settings;
    std::unique_ptr<CPlotixDoc> doc;
    std::unique_ptr<CLayerFormatDlg> dlg;
};

TEST_F(LayerFormatDialog, OpensEmptyAndFormatsTheLayerByClicks)
{
    EXPECT_EQ(qobject_cast<QComboBox*>(Widget(IDC_FORMAT_TYPE))->currentText(), QStringLiteral("Keyword"));
    EXPECT_EQ(qobject_cast<QComboBox*>(Widget(IDC_FORMAT_FIELD))->currentText(), QStringLiteral("Primary"));
    EXPECT_TRUE(Items().isEmpty());
    EXPECT_FALSE(Widget(IDC_FORMAT_APPLY)->isEnabled());
    EXPECT_FALSE(Widget(IDOK)->isEnabled());
    EXPECT_FALSE(dlg->m_ToolBar.IsButtonEnabled(ID_FORMAT_REMOVE_ITEM));
    EXPECT_FALSE(dlg->m_ToolBar.IsButtonEnabled(ID_FORMAT_SAVE_LIST));
    EXPECT_EQ(dlg->m_ToolBar.GetButtonCount(), 6);

    QToolButton* autoCreate = ToolButton(QStringLiteral("Auto Create Items"));
    ASSERT_NE(autoCreate, nullptr);
    QTest::mouseClick(autoCreate, Qt::LeftButton);
    EXPECT_EQ(Items(), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_TRUE(Widget(IDC_FORMAT_APPLY)->isEnabled());

    // selecting an item shows its keyword; editing it renames the entry
    auto* list = qobject_cast<QListWidget*>(Widget(IDC_FORMAT_ITEMS));
    list->setCurrentRow(1);
    ASSERT_NE(dlg->m_pKeywordSection, nullptr);
    EXPECT_TRUE(dlg->m_ToolBar.IsButtonEnabled(ID_FORMAT_REMOVE_ITEM));
    auto* edit = dynamic_cast<vtpi::COptionTreeItemEdit*>(dlg->m_pKeywordSection->GetPropItem(1));
    ASSERT_NE(edit, nullptr);
    auto* line = qobject_cast<QLineEdit*>(edit->GetEditor());
    ASSERT_NE(line, nullptr);
    line->setText(QStringLiteral("Gravel"));
    emit line->editingFinished();
    EXPECT_EQ(Items(), (QStringList{QStringLiteral("B"), QStringLiteral("Gravel")}));

    dlg->m_Formatter.m_KeywordScheme.m_Items.GetHead()->m_LineAttr.m_width = 4242;
    QTest::mouseClick(qobject_cast<QPushButton*>(Widget(IDC_FORMAT_APPLY)), Qt::LeftButton);
    EXPECT_FALSE(Widget(IDC_FORMAT_APPLY)->isEnabled());
    EXPECT_EQ(doc->m_DispList.GetFirstObject()->GetLineAttr()->m_width, 4242);
    ASSERT_EQ(doc->GetUndoList().GetCount(), 1);
    EXPECT_EQ(doc->GetUndoList().GetHead()->GetCode(), UNDO_PROPERTIES);

    // the other type starts empty
    auto* type = qobject_cast<QComboBox*>(Widget(IDC_FORMAT_TYPE));
    type->setCurrentIndex(1);
    emit type->activated(1);
    EXPECT_TRUE(Items().isEmpty());
    QTest::mouseClick(ToolButton(QStringLiteral("Insert New Item")), Qt::LeftButton);
    EXPECT_EQ(Items(), QStringList{QStringLiteral("[0.000000 - 10.000000]")});
}

// Answers the file dialogs with one path.
struct Prompt : IFormatFilePrompt {
    CString path;
    bool PromptOpen(CString& p) override { return p = path, true; }
    bool PromptSave(CString& p) override { return p = path, true; }
};

TEST_F(LayerFormatDialog, SaveListAndOpenListThroughTheToolbar)
{
    const std::string file = (std::filesystem::temp_directory_path() / ("dlg-" + std::to_string(::getpid()) + ".pfh")).string();
    Prompt prompt;
    prompt.path = CString(file.c_str());
    SetFormatFilePrompt(&prompt);
    QTest::mouseClick(ToolButton(QStringLiteral("Auto Create Items")), Qt::LeftButton);
    ASSERT_TRUE(dlg->m_ToolBar.IsButtonEnabled(ID_FORMAT_SAVE_LIST));
    QTest::mouseClick(ToolButton(QStringLiteral("Save List")), Qt::LeftButton);
    QTest::mouseClick(ToolButton(QStringLiteral("New List")), Qt::LeftButton);
    EXPECT_TRUE(Items().isEmpty());
    QTest::mouseClick(ToolButton(QStringLiteral("Open List")), Qt::LeftButton);
    EXPECT_EQ(Items(), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    EXPECT_TRUE(Widget(IDOK)->isEnabled());
    SetFormatFilePrompt(nullptr);
    std::filesystem::remove(file);
}

}  // namespace
