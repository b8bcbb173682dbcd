// The item sections of one selected object: what belongs to the object
// itself rather than to its styles. Every one shows the first selected
// object's "Layer" and "Visible"; the polyline and polygon sections add
// their measures, the post section its point count and "Display nth
// Point", the image section its opacity and facts about the image. A
// change is written to every selected object of the bound list, at once
// in its own undo step "Object Property" while the pane's "Auto Update" is
// on (image opacity first, then the layer, the visibility and the point
// frequency, each only when it was changed).
#pragma once

#include "doc/PropertyInspector.h"

#include <winapi/wintypes.h>

class CDrawObject;

namespace vtpi {
class COptionTreeItemComboBox;
}

// Control ids of the items.
enum : UINT {
    IDC_PI_ITEM_LAYER = 370,
    IDC_PI_ITEM_VISIBLE = 371,
    IDC_PI_ITEM_IMAGE_WIDTH = 390,
    IDC_PI_ITEM_IMAGE_HEIGHT = 391,
    IDC_PI_ITEM_IMAGE_FORMAT = 392,  // also "Geo-Referenced"
    IDC_PI_ITEM_IMAGE_CLIPPED = 393,
    IDC_PI_ITEM_IMAGE_FILE = 396,
    IDC_PI_ITEM_LENGTH = 410,
    IDC_PI_ITEM_POINT_COUNT = 411,
    IDC_PI_ITEM_AREA = 420,
    IDC_PI_ITEM_DIRECTION = 421,
    IDC_PI_ITEM_NTH_POINT = 440,
    IDC_PI_ITEM_OPACITY = 1000,
};

// The item data of a combo-box item's selected entry, as a byte, and
// whether it is non-zero (0 without a selection).
BYTE GetComboSelectionData(const vtpi::COptionTreeItemComboBox* combo);
bool GetComboSelectionFlag(const vtpi::COptionTreeItemComboBox* combo);

// "Text Item Properties" (and "Symbol Item Properties"): the layer and the
// visibility alone; the base of the other item sections.
class CPILayerVisibilityOnlySection : public CPISection {
public:
    // Creates the section in the tree at once.
    CPILayerVisibilityOnlySection(vtpi::COptionTree* tree, CDisplayList* objects, const CString& title);

    void OnItemChanged(vtpi::COptionTreeItem* item) override;
    // The section does not read the objects again once it is made.
    void Update() override {}
    void UpdateSection(LONGLONG) override {}
    void Initialize() override {}
    void Create(vtpi::COptionTree* tree, CDisplayList* objects) override;
    void Apply(CUndo* step) override;

    BYTE m_LayerId = 0;
    bool m_ItemVisible = false;

protected:
    explicit CPILayerVisibilityOnlySection(const CString& title) : CPISection(title) {}
    // The base's Create and the rows 370 and 371 of the first selected
    // object, which it returns.
    CDrawObject* AddLayerVisibleRows(vtpi::COptionTree* tree, CDisplayList* objects);
    // A row of the class's own; the value is checked and kept.
    virtual void ReadOwnItem(vtpi::COptionTreeItem* item) { (void)item; }
    // A read-only text row.
    void AddStatic(UINT id, const char16_t* label, const char16_t* info, const CString& text);
};

using CPIMarkerItemSection = CPILayerVisibilityOnlySection;

class CPIPolylineItemSection : public CPILayerVisibilityOnlySection {
public:
    CPIPolylineItemSection(vtpi::COptionTree* tree, CDisplayList* objects, const CString& title);
    void Create(vtpi::COptionTree* tree, CDisplayList* objects) override;
};

class CPIPolygonItemSection : public CPILayerVisibilityOnlySection {
public:
    CPIPolygonItemSection(vtpi::COptionTree* tree, CDisplayList* objects, const CString& title);
    void Create(vtpi::COptionTree* tree, CDisplayList* objects) override;
};

class CPIPostItemSection : public CPILayerVisibilityOnlySection {
public:
    CPIPostItemSection(vtpi::COptionTree* tree, CDisplayList* objects, const CString& title);
    void Create(vtpi::COptionTree* tree, CDisplayList* objects) override;
    void Apply(CUndo* step) override;

    double m_PointCount = 0;
    double m_NthPoint = 0;

protected:
    void ReadOwnItem(vtpi::COptionTreeItem* item) override;
};

class CPIBitmapItemSection : public CPILayerVisibilityOnlySection {
public:
    CPIBitmapItemSection(vtpi::COptionTree* tree, CDisplayList* objects, const CString& title);
    void Create(vtpi::COptionTree* tree, CDisplayList* objects) override;
    void Apply(CUndo* step) override;

    double m_Opacity = 100;

protected:
    void ReadOwnItem(vtpi::COptionTreeItem* item) override;
};
