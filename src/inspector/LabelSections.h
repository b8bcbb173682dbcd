// "Label Properties": a function-button row "Modify Labels" that opens the
// "Label Position Editor". CPILabelPosition edits the labels of the first
// selected object and gives that layout to every selected object (one
// "Properties" undo step; each label shows its own object's value).
// CPINewLabelPosition edits the label prototypes that new polygons (9022),
// polylines (9023) or symbols (9024) get.
//
// "Text Properties" (CPIComplexTextSection): a function-button row "Modify
// Text" that opens the text editor on a copy of the first selected
// multi-line text; the edited text replaces the text of every selected
// multi-line text, as one "Properties" undo step.
#pragma once

#include "doc/PropertyInspector.h"
#include "objects/DisplayList.h"
#include "objects/MtxArrayLegacy.h"

class CDrawObject;
class CPlotixView;

enum : UINT { IDC_PI_LABELS = 200, IDC_PI_COMPLEX_TEXT = 155 };

// The label editor: runs the "Label Position Editor" sheet. The program's
// own runs the sheet; tests put theirs in place.
class IPILabelEditor {
public:
    virtual ~IPILabelEditor() = default;
    // The labels of a kind (9022, 9023, 9024; 0 for none) shown for
    // editing; true after OK, with the edited labels moved into `edited`
    // (which owns them).
    virtual bool EditObjectLabels(const CDisplayList& labels, int kind, CDisplayList& edited) = 0;
    // The prototypes of new objects of the kind, replaced after OK.
    virtual bool EditPrototypes(int kind) = 0;
};
// Null puts the sheet back.
void SetPILabelEditor(IPILabelEditor* editor);

class CPILabelPosition : public CPISection {
public:
    CPILabelPosition(vtpi::COptionTree* tree, CDisplayList* objects);

    void Create(vtpi::COptionTree* tree, CDisplayList* objects) override;
    void OnItemChanged(vtpi::COptionTreeItem* item) override;
    void Apply(CUndo* step) override;

    CPlotixView* m_pView = nullptr;
    CDisplayList* m_pObjectLabels = nullptr;
    CDisplayList m_Labels;
};

class CPINewLabelPosition : public CPISection {
public:
    CPINewLabelPosition(vtpi::COptionTree* tree, int recordType);

    void Create(vtpi::COptionTree* tree, CDisplayList* objects) override;
    void OnItemChanged(vtpi::COptionTreeItem* item) override;

    int m_RecordType;
};

class CPIComplexTextSection : public CPISection {
public:
    CPIComplexTextSection(vtpi::COptionTree* tree, CDisplayList* objects);

    void Create(vtpi::COptionTree* tree, CDisplayList* objects) override;
    void OnItemChanged(vtpi::COptionTreeItem* item) override;
    void UpdateSection(LONGLONG hint) override;
    void Apply(CUndo* step) override;

    CPlotixView* m_pView = nullptr;
    plotix::MtxArrayLegacy m_Text;
};
