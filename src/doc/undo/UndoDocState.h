// Undo records of the document's layer list and of its data-field
// definitions. The layer records share their layers with the document, so
// a removed layer lives on while a record holds it.
#pragma once

#include "Undo.h"
#include "doc/DataListManager.h"

#include "objects/Layer.h"

#include <memory>

// A layer that the change added: undo takes it out of the list again.
class CUndoLayerAdd : public CUndoRecord {
public:
    explicit CUndoLayerAdd(std::shared_ptr<CLayer> layer);
    // False (nothing recorded) when the layer is no longer in the list.
    bool Undo(CPlotixView* view, CUndo* redo) override;
    const char* GetRecordName() const override { return "CUndoLayerAdd"; }

    std::shared_ptr<CLayer> m_Layer;
};

// A layer that the change removed: undo puts it back behind the last layer
// (from the back) whose id is greater, or at the front.
class CUndoLayerDelete : public CUndoRecord {
public:
    explicit CUndoLayerDelete(std::shared_ptr<CLayer> layer);
    bool Undo(CPlotixView* view, CUndo* redo) override;
    const char* GetRecordName() const override { return "CUndoLayerDelete"; }

    std::shared_ptr<CLayer> m_Layer;
};

// The whole layer list (the layers shared, not copied).
class CUndoLayerManager : public CUndoRecord {
public:
    explicit CUndoLayerManager(const CLayerList& layers);
    bool Undo(CPlotixView* view, CUndo* redo) override;
    const char* GetRecordName() const override { return "CUndoLayerManager"; }

    CLayerList m_Layers;
};

// A copy of the document's field definitions.
class CUndoDataListManager : public CUndoRecord {
public:
    explicit CUndoDataListManager(CDataListManager& fields);
    bool Undo(CPlotixView* view, CUndo* redo) override;
    const char* GetRecordName() const override { return "CUndoDataListManager"; }

    CDataListManager m_Copy;
};
