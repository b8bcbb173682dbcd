// "Symbol Item Properties": the layer and visibility of the selected
// symbols, chosen in the option tree's combo boxes as a user does.
#include "inspector/MarkerItemSection.h"

#include "doc/DocHooks.h"
#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "objects/DrawMarker.h"
#include "objects/ui/tests/UiTestSupport.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Presenter.h>

#include <QApplication>
#include <QComboBox>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Used both when the tree is created and in the pane's message map; with two different ids the
// notifications would not reach OnChanged.
constexpr UINT kItemTreeId = 1355;

// The pane: a committed change goes to the section that owns the row.
class ItemTreePane : public CWnd {
    DECLARE_MESSAGE_MAP()
protected:
    void OnChanged(NMHDR* header, LRESULT*)
    {
        vtpi::COptionTreeItem* item = reinterpret_cast<vtpi::NMOPTIONTREE*>(header)->otiItem;
        // Stands in for the real pane's dispatch: without this call a choice in a combo box would
        // never reach the section under test.
        if (item && item->GetOwner()) item->GetOwner()->OnItemChanged(item);
    }
};
BEGIN_MESSAGE_MAP(ItemTreePane, CWnd)
ON_NOTIFY(vtpi::OT_NOTIFY_ITEMCHANGED, kItemTreeId, OnChanged)
END_MESSAGE_MAP()

class MarkerSection : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        // Registered before the document is built and withdrawn after it is destroyed, so the
        // document has settings for its whole life.
        SetDocSettings(&settings);
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();  // layer 1
        // Layer 2 serves two purposes: it is the target for moving markers, and its cleared
        // m_Visible hides whatever lies on it.
        hidden = std::make_shared<CLayer>(BYTE{2});
        hidden->SetName(u"Hidden");
        hidden->m_Visible = 0;
        doc->m_LayerList.push_back(hidden);
        ASSERT_TRUE(pane.CreateEx(0, nullptr, u"pane", WS_OVERLAPPED, 0, 0, 400, 400, nullptr, nullptr));
        ASSERT_TRUE(tree.Create(WS_VISIBLE, CRect(0, 0, 400, 400), &pane, 0, kItemTreeId));
        tree.SetNotify(TRUE, &pane);
        pane.ShowWindow(SW_SHOW);
        SetInspectorAutoUpdate(true);
    }
    void TearDown() override
    {
        // The switch is global and one test turns it off, so it is restored here for the tests
        // that follow.
        SetInspectorAutoUpdate(true);
        // The tree goes before its parent window, and both go before the document whose display
        // list the sections were given.
        tree.DestroyWindow();
        pane.DestroyWindow();
        doc.reset();
        SetDocSettings(nullptr);
    }
    CDrawMarker* AddMarker(BYTE layer, bool selected)
    {
        auto* m = new CDrawMarker(DPoint2(10, 10), DPoint2(10, 10), CMarkerAttr(), layer);
        doc->m_DispList.AddTail(m);
        if (selected) m->Select(false);
        return m;
    }
    // Select the markers before calling this, since the section takes its shown values from the
    // first selected one when it is built.
    CPIMarkerItemSection* MakeSection()
    {
        return new CPIMarkerItemSection(&tree, &doc->m_DispList, u"Symbol Item Properties");
    }
    static vtpi::COptionTreeItemComboBox* Combo(CPIMarkerItemSection* s, UINT id)
    {
        return dynamic_cast<vtpi::COptionTreeItemComboBox*>(s->GetPropItem(id));
    }
    static CString Shown(vtpi::COptionTreeItemComboBox* combo)
    {
        CString text;
        combo->GetLBText(combo->GetCurSel(), text);
        return text;
    }
    // Picks an entry in the combo box's editor as the user does.
    static void Choose(vtpi::COptionTreeItemComboBox* combo, const QString& text)
    {
        auto* box = qobject_cast<QComboBox*>(combo->GetEditor());
        ASSERT_NE(box, nullptr);
        const int index = box->findText(text);
        // findText gives -1 for a missing entry, so a wrong name stops here instead of clearing
        // the selection.
        ASSERT_GE(index, 0);
        box->setCurrentIndex(index);
        // Qt sends activated only for a user's choice, not for setCurrentIndex, so the signal is
        // emitted by hand.
        emit box->activated(index);
    }

    CMemoryDocSettings settings;
    std::unique_ptr<CPlotixDoc> doc;
    std::shared_ptr<CLayer> hidden;
    ItemTreePane pane;
    vtpi::COptionTree tree;
};

// The selected markers lie on layers 1 and 2. The rows show the first one's layer, and one choice
// puts both on layer 2 within a single undo step. IsChanged is false afterwards because
// auto-update has already applied the change.
TEST_F(MarkerSection, ShowsTheFirstSelectedAndChangesAll)
{
    CDrawMarker* a = AddMarker(1, true);
    AddMarker(1, false);
    CDrawMarker* c = AddMarker(2, true);
    CPIMarkerItemSection* s = MakeSection();
    EXPECT_EQ(s->m_LayerId, 1);
    EXPECT_TRUE(s->m_ItemVisible);
    EXPECT_EQ(Shown(Combo(s, IDC_PI_ITEM_LAYER)), doc->GetLayerById(1)->GetName());
    EXPECT_EQ(Shown(Combo(s, IDC_PI_ITEM_VISIBLE)), u"True");

    Choose(Combo(s, IDC_PI_ITEM_LAYER), QStringLiteral("Hidden"));
    EXPECT_EQ(a->GetLayer(), 2);
    EXPECT_EQ(c->GetLayer(), 2);
    ASSERT_EQ(doc->GetUndoList().GetCount(), 1);
    EXPECT_EQ(doc->GetUndoList().GetHead()->GetCode(), UNDO_OBJECT_PROPERTY);
    EXPECT_FALSE(s->IsChanged());
}

TEST_F(MarkerSection, HiddenLayerShowsFalseAndTrueSetsTheOwnFlags)
{
    CDrawMarker* m = AddMarker(2, true);
    // The marker's own flag is on, so the False shown below can come only from its hidden layer.
    m->SetVisible(true);
    CPIMarkerItemSection* s = MakeSection();
    EXPECT_EQ(Shown(Combo(s, IDC_PI_ITEM_VISIBLE)), u"False");
    // Cleared after the section was built, so that choosing True has a flag to set and the check
    // on m_bVisible proves something.
    m->SetVisible(false);
    Choose(Combo(s, IDC_PI_ITEM_VISIBLE), QStringLiteral("True"));
    EXPECT_EQ(m->m_bVisible, 1u);
    EXPECT_FALSE(m->IsVisible());  // its layer is still hidden
}

TEST_F(MarkerSection, WithoutAutoUpdateThePaneAppliesLayerThenVisibility)
{
    SetInspectorAutoUpdate(false);
    CDrawMarker* m = AddMarker(1, true);
    CPIMarkerItemSection* s = MakeSection();
    // Visibility is chosen first and the layer second, the opposite of the record order expected
    // below, so that order cannot come from the order of the edits.
    Choose(Combo(s, IDC_PI_ITEM_VISIBLE), QStringLiteral("False"));
    Choose(Combo(s, IDC_PI_ITEM_LAYER), QStringLiteral("Hidden"));
    EXPECT_EQ(m->GetLayer(), 1);
    EXPECT_TRUE(doc->GetUndoList().IsEmpty());
    ASSERT_TRUE(s->IsChanged());

    // With auto-update off nothing has been written yet, so the test opens the undo step itself
    // and passes it to ApplyChanges.
    CUndo* step = doc->AddUndo(UNDO_OBJECT_PROPERTY, &doc->m_DispList, nullptr, nullptr);
    ASSERT_NE(step, nullptr);
    s->ApplyChanges(step);
    EXPECT_EQ(m->GetLayer(), 2);
    EXPECT_EQ(m->m_bVisible, 0u);
    EXPECT_TRUE(step->GetFlags() & CUndo::FLAG_PROPERTY_SECTION);
    // the layer's record comes before the object state that the
    // visibility change records
    ASSERT_GE(step->GetRecordCount(), 2);
    EXPECT_STREQ(step->GetRecord(0)->GetRecordName(), "CUndoLayerArrange");
    // Looks at the last record rather than at index 1, because the step may hold more than two.
    EXPECT_STREQ(step->GetRecord(step->GetRecordCount() - 1)->GetRecordName(), "CUndoObjectStates");
}

}  // namespace
