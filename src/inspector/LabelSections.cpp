/*
 * Ties button rows of the property pane to modal editors for object labels, label prototypes and
 * formatted text. The callbacks take untyped pointers that each section passes when it adds its
 * row, so the argument types at both ends must agree. For a selection, the editor's result lands
 * in a section member (m_Labels or m_Text), and OnItemChanged then has ApplyWithUndo and Apply
 * carry it to the selected objects. Prototypes have no Apply here: the sheet's TakeLabels is their
 * last step. Both label callbacks go through g_labelEditor, which can be swapped.
 */
#include "LabelSections.h"

#include "doc/PlotixDoc.h"
#include "doc/undo/Undo.h"
#include "doc/ui/LabelPosDlg.h"
#include "doc/undo/UndoMTextRecord.h"
#include "objects/DrawMText.h"
#include "objects/DrawObject.h"
#include "objects/LabelRebuild.h"
#include "view/OptionTreeButtons.h"
#include "view/PropertyInspectorPane.h"

#include <plotix_err/ErrorReporter.h>

namespace {

constexpr const char16_t* kEditorCaption = u"Label Position Editor";

// The sheet of the label editor.
class SheetLabelEditor final : public IPILabelEditor {
public:
    bool EditObjectLabels(const CDisplayList& labels, int kind, CDisplayList& edited) override
    {
        // the sheet edits copies: the object keeps its labels until Apply
        CDisplayList shown;
        for (POSITION pos = labels.GetHeadPosition(); pos;) shown.AddTail(labels.GetNext(pos)->Clone());
        CLabelEditSheet sheet(kEditorCaption);
        sheet.m_page.m_sourceLabels = &shown;
        // Kind 0 means the object is no polygon, polyline or marker; the page then keeps its own
        // initial m_kind.
        if (kind != 0) sheet.m_page.m_kind = kind;
        if (sheet.DoModal() != IDOK) return false;
        sheet.m_page.TakeLabels();
        // Each label leaves `shown` before it enters `edited`, so no label is in two lists at
        // once. Taking the first one each time ends the loop when `shown` is empty.
        while (CDrawObject* label = shown.GetFirstObject()) {
            shown.RemoveObject(label);
            edited.AppendUnowned(label);
        }
        return true;
    }
    bool EditPrototypes(int kind) override
    {
        CLabelEditSheet sheet(kEditorCaption);
        sheet.m_page.m_sourceLabels = nullptr;
        sheet.m_page.m_kind = kind;
        if (sheet.DoModal() != IDOK) return false;
        // Called only for its assertions, which are reached before TakeLabels writes anything.
        CurrentPrototypes(kind);
        sheet.m_page.TakeLabels();
        return true;
    }
    // The settings' list of the kind; the assertions of a missing record
    // or an unknown kind.
    static void CurrentPrototypes(int kind)
    {
        CPlotixDoc* doc = CPlotixDoc::GetCurrent();
        const void* mCurRecord = doc ? &doc->GetDigitObjSett() : nullptr;
        Passert(mCurRecord);
        if (kind != 9022 && kind != 9023 && kind != 9024) Passert(!"Unknown record type!");
    }
};

SheetLabelEditor g_sheetEditor;
// The editor in use. The pointer does not own its target, so a replacement must live until another
// one is set.
IPILabelEditor* g_labelEditor = &g_sheetEditor;

// The pane that owns the tree; "Passert failed: pPIWnd" for another owner.
CPropertyInspectorPane* OwningPane(vtpi::COptionTree* tree)
{
    // A null tree and a parent of another class both give null here and meet the same assertion.
    auto* pPIWnd = dynamic_cast<CPropertyInspectorPane*>(tree ? tree->GetCtrlParent() : nullptr);
    Passert(pPIWnd);
    return pPIWnd;
}

// The result 0 has two uses: the editor keeps its default kind, and CPILabelPosition::Apply skips
// the object.
int RecordTypeOf(const CDrawObject& obj)
{
    switch (obj.Type()) {
    case VTOBJ_POLYLINE: return 9023;
    case VTOBJ_POLYGON: return 9022;
    case VTOBJ_MARKER: return 9024;
    default: return 0;
    }
}

// Receives the object's label list, the section's m_Labels and the object, in that order. The
// editor fills a local list first, so a cancelled edit leaves m_Labels as it was.
bool EditObjectLabels(void* objectLabels, void* edited, void* object)
{
    if (!objectLabels || !edited || !object) return false;
    auto* own = static_cast<CDisplayList*>(edited);
    CDisplayList result;
    if (!g_labelEditor->EditObjectLabels(*static_cast<CDisplayList*>(objectLabels),
                                         RecordTypeOf(*static_cast<CDrawObject*>(object)), result))
        return false;
    own->RemoveAll();
    while (CDrawObject* label = result.GetFirstObject()) {
        result.RemoveObject(label);
        own->AppendUnowned(label);
    }
    // The labels came in through AppendUnowned, so the owner is set once the last one is in the
    // list.
    own->SetOwnerOfAll();
    return true;
}

bool EditPrototypes(void* recordType, void*, void*)
{
    // Points at the section's m_RecordType, which is read when the callback runs.
    return recordType && g_labelEditor->EditPrototypes(*static_cast<int*>(recordType));
}

bool EditComplexText(void* text, void*, void*)
{
    return text && static_cast<plotix::MtxArrayLegacy*>(text)->Edit(u"Symbol", 3, true);
}

}  // namespace

void SetPILabelEditor(IPILabelEditor* editor) { g_labelEditor = editor ? editor : &g_sheetEditor; }

// ---------------------------------------------------------------------------
// labels of the selection

CPILabelPosition::CPILabelPosition(vtpi::COptionTree* tree, CDisplayList* objects) : CPISection(u"Label Properties")
{
    Create(tree, objects);
}

void CPILabelPosition::Create(vtpi::COptionTree* tree, CDisplayList* objects)
{
    CPISection::Create(tree, objects);
    m_pView = OwningPane(tree)->GetBoundView();
    CDrawObject* pObj = objects ? objects->GetFirstSelected() : nullptr;
    Passert(pObj);
    // This list and pObj belong to the selected object and are handed to the row as raw pointers,
    // so the row must not be used after that object is gone.
    m_pObjectLabels = &pObj->GetLabels();
    AddFuncButtonItem(IDC_PI_LABELS, u"Modify Labels", u"Click to modify the label positions",
                      u"<Click here to modify the labels>", &EditObjectLabels, m_pObjectLabels, &m_Labels, pObj);
}

void CPILabelPosition::OnItemChanged(vtpi::COptionTreeItem* item)
{
    if (!item) return;
    SetDirty();
    ApplyWithUndo(UNDO_PROPERTIES);
    Initialize();
}

void CPILabelPosition::Apply(CUndo* step)
{
    if (!m_pObjects) return;
    ForEachSelected([&](CDrawObject& selected) {
        CDrawObject* obj = &selected;
        if (RecordTypeOf(*obj) == 0) return;  // only these kinds carry labels
        // The state has to be recorded before the labels are rebuilt, or undo would restore the
        // new layout. Without a step the change is made unrecorded. The bounds come last because
        // they are computed from the object as rebuilt.
        if (step) RecordObjectStateUndo(*obj, step);
        RebuildObjectLabels(m_Labels, *obj, step);
        obj->RecalcBounds();
    });
}

// ---------------------------------------------------------------------------
// prototypes of new objects

CPINewLabelPosition::CPINewLabelPosition(vtpi::COptionTree* tree, int recordType)
    : CPISection(u"Label Properties"), m_RecordType(recordType)
{
    Create(tree, nullptr);
}

void CPINewLabelPosition::Create(vtpi::COptionTree* tree, CDisplayList* objects)
{
    CPISection::Create(tree, objects);
    // Only the assertion on the owner matters here; the returned pane is not needed.
    OwningPane(tree);
    // The row gets the address of m_RecordType, so the constructor must set it before Create, and
    // the section must outlive the row.
    AddFuncButtonItem(IDC_PI_LABELS, u"Modify Labels", u"Click to modify the label positions",
                      u"<Click here to modify the labels>", &EditPrototypes, &m_RecordType, nullptr, nullptr);
}

// No ApplyWithUndo here: the editor has already replaced the prototypes itself.
void CPINewLabelPosition::OnItemChanged(vtpi::COptionTreeItem*)
{
    SetDirty();
    Initialize();
}

// ---------------------------------------------------------------------------
// formatted text

CPIComplexTextSection::CPIComplexTextSection(vtpi::COptionTree* tree, CDisplayList* objects)
    : CPISection(u"Text Properties")
{
    Create(tree, objects);
}

void CPIComplexTextSection::Create(vtpi::COptionTree* tree, CDisplayList* objects)
{
    CPISection::Create(tree, objects);
    m_pView = OwningPane(tree)->GetBoundView();
    auto* pObj = dynamic_cast<CDrawMText*>(objects ? objects->GetFirstSelected() : nullptr);
    Passert(pObj);
    // The editor works on this member, so the object's own text stays unchanged until Apply.
    m_Text = pObj->GetTextArray();
    AddFuncButtonItem(IDC_PI_COMPLEX_TEXT, u"Modify Text", u"Click to modify the math text",
                      u"<Click here to modify the text>", &EditComplexText, &m_Text, nullptr, nullptr);
}

void CPIComplexTextSection::OnItemChanged(vtpi::COptionTreeItem* item)
{
    if (!item) return;
    SetDirty();
    ApplyWithUndo(UNDO_PROPERTIES);
    Initialize();
}

void CPIComplexTextSection::UpdateSection(LONGLONG)
{
    auto* pObj = dynamic_cast<CDrawMText*>(m_pObjects ? m_pObjects->GetFirstSelected() : nullptr);
    Passert(pObj);
    Initialize();
}

void CPIComplexTextSection::Apply(CUndo* step)
{
    if (!m_pObjects) return;
    ForEachSelected([&](CDrawObject& selected) {
        CDrawObject* obj = &selected;
        auto* text = dynamic_cast<CDrawMText*>(obj);
        // Other kinds in a mixed selection are passed over. For the rest, the edit is recorded
        // while the object still holds its old text.
        if (!text) return;
        if (step) step->AddMTextEdit(*text);
        text->SetTextArray(m_Text);
        text->RecalcBounds();
    });
}
