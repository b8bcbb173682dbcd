/*
 * Shows the first selected object's properties as rows and writes edited rows back to the whole
 * selection. Create fills the rows and the matching members; OnItemChanged reads an edited row
 * into its member, marks the row's id as changed and calls ApplyWithUndo. Apply then writes only
 * the members whose ids are marked. Derived sections add rows in Create, read them in ReadOwnItem
 * and extend Apply, leaving layer and visibility to the base class.
 */
#include "MarkerItemSection.h"

#include "PIHelpers.h"

#include "doc/PlotixDoc.h"
#include "doc/undo/Undo.h"
#include "doc/Units.h"
#include "objects/BitmapBackdrop.h"
#include "objects/DrawObject.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPostObj.h"

#include <plotix_err/ErrorReporter.h>

namespace {

// Indexed directly by a flag, which must therefore be 0 or 1.
constexpr const char16_t* kTrueFalse[] = {u"False", u"True"};

// The two assertions tell an empty selection (null object) from a selected object of the wrong
// class.
template <class T>
T* CheckedDowncast(CDrawObject* cobj)
{
    Passert(cobj != nullptr);
    T* dobj = dynamic_cast<T*>(cobj);
    Passert(dobj != nullptr);
    return dobj;
}

}  // namespace

// A missing combo box and a missing selection both end as -1 and give 0, so the caller cannot tell
// them from an entry whose data is 0. Only the low eight bits of the data survive: 257 would come
// back as 1.
BYTE GetComboSelectionData(const vtpi::COptionTreeItemComboBox* combo)
{
    const int sel = combo ? combo->GetCurSel() : -1;
    return sel < 0 ? BYTE{0} : static_cast<BYTE>(combo->GetItemData(sel));
}

// Tests the full item data, not the byte: 256 counts as set here, while GetComboSelectionData
// would return 0 for it.
bool GetComboSelectionFlag(const vtpi::COptionTreeItemComboBox* combo)
{
    const int sel = combo ? combo->GetCurSel() : -1;
    return sel >= 0 && combo->GetItemData(sel) != 0;
}

// ---------------------------------------------------------------------------
// layer and visibility

CPILayerVisibilityOnlySection::CPILayerVisibilityOnlySection(vtpi::COptionTree* tree, CDisplayList* objects,
                                                             const CString& title)
    : CPISection(title)
{
    // During construction a virtual call reaches this class's Create, not a derived one. Derived
    // sections therefore use the protected constructor, which adds no rows, and call their own
    // Create; using this one would add the layer and visibility rows twice.
    Create(tree, objects);
}

void CPILayerVisibilityOnlySection::Create(vtpi::COptionTree* tree, CDisplayList* objects)
{
    AddLayerVisibleRows(tree, objects);
}

CDrawObject* CPILayerVisibilityOnlySection::AddLayerVisibleRows(vtpi::COptionTree* tree, CDisplayList* objects)
{
    CPISection::Create(tree, objects);
    CDrawObject* pObj = objects ? objects->GetFirstSelected() : nullptr;
    Passert(pObj);
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    Passert(doc);

    vtpi::COptionTreeItemComboBox* layers = AddComboBoxItem(IDC_PI_ITEM_LAYER, u"Layer", u"Item Layer", nullptr);
    m_LayerId = pObj->GetLayer();
    if (layers) {
        for (const auto& layer : doc->GetLayerList()) {
            // The id is attached at the index AddString returns, so name and id stay together
            // wherever the entry is placed. OnItemChanged reads the id back from there.
            const int at = layers->AddString(layer->GetName());
            layers->SetItemData(at, layer->GetID());
        }
        layers->SelectString(-1, doc->GetLayerById(m_LayerId)->GetName());
        layers->StoreOldValue();
    }

    m_ItemVisible = pObj->IsVisible();
    vtpi::COptionTreeItemComboBox* visible = AddComboBoxItem(IDC_PI_ITEM_VISIBLE, u"Visible", u"Item Visible", nullptr);
    if (visible) {
        // "True" is added first, and the SetCurSel below counts on it being entry 0. Reading back
        // uses the item data 1 or 0 instead of the position.
        visible->SetItemData(visible->AddString(kTrueFalse[1]), 1);
        visible->SetItemData(visible->AddString(kTrueFalse[0]), 0);
        visible->SetCurSel(m_ItemVisible ? 0 : 1);
    }
    return pObj;
}

void CPILayerVisibilityOnlySection::AddStatic(UINT id, const char16_t* label, const char16_t* info, const CString& text)
{
    if (vtpi::COptionTreeItemStatic* row = AddStaticItem(id, label, info, text.GetString())) {
        row->SetStaticText(text);
        row->ReadOnly(true);
    }
}

// For example, choosing "False" in the Visible row gives item data 0, so m_ItemVisible becomes
// false and id 371 is marked; Apply then calls SetSelectedVisible(false).
void CPILayerVisibilityOnlySection::OnItemChanged(vtpi::COptionTreeItem* item)
{
    if (!item) return;
    const UINT id = item->GetCtrlID();
    auto* combo = dynamic_cast<vtpi::COptionTreeItemComboBox*>(item);
    if (id == IDC_PI_ITEM_LAYER)
        m_LayerId = GetComboSelectionData(combo);
    else if (id == IDC_PI_ITEM_VISIBLE)
        m_ItemVisible = GetComboSelectionFlag(combo);
    else
        ReadOwnItem(item);  // a refused value leaves here: nothing is recorded
    // Must come before ApplyWithUndo, because Apply skips every row whose id is not marked.
    SetChanged(id);
    ApplyWithUndo(UNDO_OBJECT_PROPERTY);
}

void CPILayerVisibilityOnlySection::Apply(CUndo* step)
{
    if (!m_pObjects) return;
    // The marks protect mixed selections: the members hold the first object's values, and writing
    // them unasked would move objects from other layers onto its layer.
    if (HasChanged(IDC_PI_ITEM_LAYER)) m_pObjects->MoveSelectedToLayer(m_LayerId, step);
    if (HasChanged(IDC_PI_ITEM_VISIBLE)) m_pObjects->SetSelectedVisible(m_ItemVisible, step);
}

// ---------------------------------------------------------------------------
// polyline and polygon

namespace {
CString Measure(double value, int decimals) { return FormatFixed(decimals, value); }
int Decimals()
{
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    // Two decimals when no document is open.
    return doc ? doc->GetDecimals() : 2;
}
}  // namespace

CPIPolylineItemSection::CPIPolylineItemSection(vtpi::COptionTree* tree, CDisplayList* objects, const CString& title)
    : CPILayerVisibilityOnlySection(title)
{
    Create(tree, objects);
}

void CPIPolylineItemSection::Create(vtpi::COptionTree* tree, CDisplayList* objects)
{
    // The helper has asserted that an object is selected. Length and point count are available on
    // CDrawObject, so no cast to a polyline class is needed.
    CDrawObject* obj = AddLayerVisibleRows(tree, objects);
    AddStatic(IDC_PI_ITEM_LENGTH, u"Length", u"Length", Measure(obj->GetLength(), Decimals()));
    AddStatic(IDC_PI_ITEM_POINT_COUNT, u"Point Count", u"Point Count", Measure(obj->GetPointCount(), 0));
}

CPIPolygonItemSection::CPIPolygonItemSection(vtpi::COptionTree* tree, CDisplayList* objects, const CString& title)
    : CPILayerVisibilityOnlySection(title)
{
    Create(tree, objects);
}

void CPIPolygonItemSection::Create(vtpi::COptionTree* tree, CDisplayList* objects)
{
    // The class is checked before any row is added.
    auto* polygon = CheckedDowncast<CDrawPolygon>(objects ? objects->GetFirstSelected() : nullptr);
    AddLayerVisibleRows(tree, objects);
    AddStatic(IDC_PI_ITEM_LENGTH, u"Length", u"Length", Measure(polygon->GetLength(), Decimals()));
    AddStatic(IDC_PI_ITEM_AREA, u"Area", u"Area", Measure(polygon->GetArea(), Decimals()));
    AddStatic(IDC_PI_ITEM_POINT_COUNT, u"Point Count", u"Point Count", Measure(polygon->GetPointCount(), 0));
    // Values other than 1 and 0 show as "NC".
    const int direction = polygon->GetDirection();
    AddStatic(IDC_PI_ITEM_DIRECTION, u"Direction", u"Polygon Direction",
              direction == 1 ? u"Reverse" : direction == 0 ? u"Forward" : u"NC");
}

// ---------------------------------------------------------------------------
// posted data

CPIPostItemSection::CPIPostItemSection(vtpi::COptionTree* tree, CDisplayList* objects, const CString& title)
    : CPILayerVisibilityOnlySection(title)
{
    Create(tree, objects);
}

void CPIPostItemSection::Create(vtpi::COptionTree* tree, CDisplayList* objects)
{
    CDrawObject* obj = AddLayerVisibleRows(tree, objects);
    auto* postObj = dynamic_cast<CDrawPostObj*>(obj);
    Passert(postObj);
    // The first object's point count is the upper limit for the spinner here and for the range
    // check in ReadOwnItem. It is read once, since the section's Update does nothing.
    m_PointCount = postObj->GetPointCount();
    m_NthPoint = postObj->GetPointFrequency();
    CString count;
    count.Format(u"%d", postObj->GetPointCount());
    AddStatic(IDC_PI_ITEM_POINT_COUNT, u"Point Count", u"Point Count", count);
    AddSpinItem(IDC_PI_ITEM_NTH_POINT, u"Display nth Point", u"Specify the point frequency", m_NthPoint, 0, m_PointCount,
                10);
}

void CPIPostItemSection::ReadOwnItem(vtpi::COptionTreeItem* item)
{
    if (item->GetCtrlID() != IDC_PI_ITEM_NTH_POINT) return;
    // Starts from the current number, so a row that is no spinner leaves it unchanged. The member
    // takes the new value only after CheckRange: with 50 points, 0 to 50 is the range, and 51
    // falls outside it.
    double value = m_NthPoint;
    PIGetSpinValue(item, value);
    CheckRange(item, value, 0, m_PointCount);
    m_NthPoint = value;
}

void CPIPostItemSection::Apply(CUndo* step)
{
    CPILayerVisibilityOnlySection::Apply(step);
    if (!m_pObjects || !HasChanged(IDC_PI_ITEM_NTH_POINT)) return;
    ForEachSelected([&](CDrawObject& selected) {
        CDrawObject* obj = &selected;
        // Other kinds in the selection have no point frequency and are skipped.
        auto* post = dynamic_cast<CDrawPostObj*>(obj);
        if (!post) return;
        if (step) {
            // Both records must be made before SetPointFrequency, while the field still holds the
            // old number.
            RecordObjectStateUndo(*obj, step);
            // the state record does not hold the frequency: its own record does
            step->AddFieldCopy(*obj, post->GetPointFrequencyField(), sizeof(int));
        }
        // The cast drops a fraction: 2.9 is written as 2.
        post->SetPointFrequency(static_cast<int>(m_NthPoint));
    });
}

// ---------------------------------------------------------------------------
// images

CPIBitmapItemSection::CPIBitmapItemSection(vtpi::COptionTree* tree, CDisplayList* objects, const CString& title)
    : CPILayerVisibilityOnlySection(title)
{
    Create(tree, objects);
}

void CPIBitmapItemSection::Create(vtpi::COptionTree* tree, CDisplayList* objects)
{
    auto* image = CheckedDowncast<CBitmapBackdrop>(objects ? objects->GetFirstSelected() : nullptr);
    AddLayerVisibleRows(tree, objects);
    // The object keeps opacity as a fraction and the row shows percent, so 0.35 appears as 35.
    // Apply divides by 100 again.
    m_Opacity = image->GetOpacity() * 100.0;
    AddSpinItemNoWrap(IDC_PI_ITEM_OPACITY, u"Bitmap Opacity", u"Set level of opacity (0=transparent)", m_Opacity, 0, 100,
                      1, u"%.3g %%");
    CString text;
    text.Format(u"%i", image->m_nWidth);
    AddStatic(IDC_PI_ITEM_IMAGE_WIDTH, u"Image Width", u"Image Width in Pixels", text);
    text.Format(u"%i", image->m_nHeight);
    AddStatic(IDC_PI_ITEM_IMAGE_HEIGHT, u"Image Height", u"Image Height in Pixels", text);
    AddStatic(IDC_PI_ITEM_IMAGE_FORMAT, u"Color Format", u"Image Color Format", image->GetColorFormatName());
    AddStatic(IDC_PI_ITEM_IMAGE_FORMAT, u"Geo-Referenced", u"Image Geo-Referenced", kTrueFalse[image->m_bGeoReferenced]);
    AddStatic(IDC_PI_ITEM_IMAGE_CLIPPED, u"Clipped Image", u"Image Clipping", kTrueFalse[image->m_bClipped]);
    text.Format(u"%s", image->m_strFileName.GetString());
    AddStatic(IDC_PI_ITEM_IMAGE_FILE, u"File Name", u"Original Filename", text);
}

void CPIBitmapItemSection::ReadOwnItem(vtpi::COptionTreeItem* item)
{
    // m_Opacity stays in percent, as the row shows it.
    if (item->GetCtrlID() == IDC_PI_ITEM_OPACITY) m_Opacity = PIGetPercent(item);
}

void CPIBitmapItemSection::Apply(CUndo* step)
{
    if (m_pObjects && HasChanged(IDC_PI_ITEM_OPACITY))
        ForEachSelected([&](CDrawObject& obj) {
            // The class tested here is CDrawBitmapBase, not the CBitmapBackdrop that Create asks
            // of the first object, so every selected object of that base gets the opacity.
            auto* image = dynamic_cast<CDrawBitmapBase*>(&obj);
            if (!image) return;
            // The record is built from m_dOpacity before SetOpacity changes it; the other order
            // would record the new value as the old one.
            if (step) step->AddRecord(new CUndoRecord(&image->m_dOpacity, &image->m_dOpacity, sizeof(double)));
            image->SetOpacity(m_Opacity / 100.0);
        });
    CPILayerVisibilityOnlySection::Apply(step);
}
