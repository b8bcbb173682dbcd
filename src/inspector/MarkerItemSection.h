// "Symbol Item Properties": the layer and the visibility of the selected
// symbols in the property pane. The items show the first selected object's
// values; a change is written to every selected object of the bound list,
// at once in its own undo step "Object Property" while the pane's "Auto
// Update" is on, else when the pane applies (layer first, then visibility).
#pragma once

#include "doc/PropertyInspector.h"

#include <winapi/wintypes.h>

namespace vtpi {
class COptionTreeItemComboBox;
}

// Control ids of the items.
enum : UINT { IDC_PI_ITEM_LAYER = 370, IDC_PI_ITEM_VISIBLE = 371 };

// The item data of a combo-box item's selected entry, as a byte, and
// whether it is non-zero (0 without a selection).
BYTE GetComboSelectionData(const vtpi::COptionTreeItemComboBox* combo);
bool GetComboSelectionFlag(const vtpi::COptionTreeItemComboBox* combo);

class CPIMarkerItemSection : public CPISection {
public:
    // Creates the section in the tree at once.
    CPIMarkerItemSection(vtpi::COptionTree* tree, CDisplayList* objects, const CString& title);

    void OnItemChanged(vtpi::COptionTreeItem* item) override;
    // The section does not read the objects again once it is made.
    void Update() override { Initialize(); }
    void UpdateSection(LONGLONG) override { Initialize(); }
    void Initialize() override {}
    void Create(vtpi::COptionTree* tree, CDisplayList* objects) override;
    void Apply(CUndo* step) override;

    BYTE m_LayerId = 0;
    bool m_ItemVisible = false;
};
