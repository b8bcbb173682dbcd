#include "MarkerItemSection.h"

#include "doc/PlotixDoc.h"
#include "objects/DrawObject.h"

#include <plotix_err/ErrorReporter.h>

BYTE GetComboSelectionData(const vtpi::COptionTreeItemComboBox* combo)
{
    const int sel = combo ? combo->GetCurSel() : -1;
    return sel < 0 ? BYTE{0} : static_cast<BYTE>(combo->GetItemData(sel));
}

bool GetComboSelectionFlag(const vtpi::COptionTreeItemComboBox* combo)
{
    const int sel = combo ? combo->GetCurSel() : -1;
    return sel >= 0 && combo->GetItemData(sel) != 0;
}

CPIMarkerItemSection::CPIMarkerItemSection(vtpi::COptionTree* tree, CDisplayList* objects, const CString& title)
    : CPISection(title)
{
    Create(tree, objects);
}

void CPIMarkerItemSection::Create(vtpi::COptionTree* tree, CDisplayList* objects)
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
            const int at = layers->AddString(layer->GetName());
            layers->SetItemData(at, layer->GetID());
        }
        layers->SelectString(-1, doc->GetLayerById(m_LayerId)->GetName());
    }

    m_ItemVisible = pObj->IsVisible();
    vtpi::COptionTreeItemComboBox* visible = AddComboBoxItem(IDC_PI_ITEM_VISIBLE, u"Visible", u"Item Visible", nullptr);
    if (visible) {
        visible->SetItemData(visible->AddString(u"True"), 1);
        visible->SetItemData(visible->AddString(u"False"), 0);
        visible->SetCurSel(m_ItemVisible ? 0 : 1);
    }
}

void CPIMarkerItemSection::OnItemChanged(vtpi::COptionTreeItem* item)
{
    if (!item) return;
    const UINT id = item->GetCtrlID();
    SetChanged(id);
    auto* combo = dynamic_cast<vtpi::COptionTreeItemComboBox*>(item);
    if (id == IDC_PI_ITEM_LAYER)
        m_LayerId = GetComboSelectionData(combo);
    else if (id == IDC_PI_ITEM_VISIBLE)
        m_ItemVisible = GetComboSelectionFlag(combo);
    if (!GetInspectorAutoUpdate()) return;

    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    if (!doc) return;
    IDocViewHooks* hooks = GetDocViewHooks();
    CUndo* step = doc->AddUndo(UNDO_OBJECT_PROPERTY, m_pObjects, hooks ? hooks->GetCurrentView() : nullptr, nullptr);
    ApplyChanges(step);
    CRect extents;
    if (m_pObjects) m_pObjects->GetExtents(extents);
    doc->UpdateAllViews(nullptr, reinterpret_cast<LPARAM>(&extents), m_pTree);
}

void CPIMarkerItemSection::Apply(CUndo* step)
{
    if (!m_pObjects) return;
    if (HasChanged(IDC_PI_ITEM_LAYER)) m_pObjects->MoveSelectedToLayer(m_LayerId, step);
    if (HasChanged(IDC_PI_ITEM_VISIBLE)) m_pObjects->SetSelectedVisible(m_ItemVisible, step);
}
