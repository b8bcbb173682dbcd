// Undo steps and the base undo record.
//
// A step (CUndo) is an ordered array of records. Each record saves one
// piece of state before a change; performing the step runs the records
// from the last to the first, and every record adds its own inverse to a
// new step of the same code before it restores its state. The document
// keeps the steps in its undo and redo lists (newest at the head).
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "objects/Services.h"

#include <mfc/Collections.h>
#include <mfc/Geometry.h>
#include <mfc/CObject.h>
#include <winapi/wintypes.h>

class CPlotixView;
class CPlotixDoc;
class CDisplayList;
class CDrawObject;
class CUndo;

// The name of a step's code from the string table; empty when it has none.
CString GetUndoName(int code);

// The base record: a byte snapshot of a location. Subclasses keep other
// state and override Undo.
class CUndoRecord {
public:
    // Copies `count` bytes of `source` (zeros without a source) to restore
    // them over `location` later.
    CUndoRecord(void* location, const void* source, int count);
    virtual ~CUndoRecord();
    CUndoRecord(const CUndoRecord&) = delete;
    CUndoRecord& operator=(const CUndoRecord&) = delete;

    // Adds the inverse record to `redo` (when given), then restores. False
    // stops the walk of the step.
    virtual bool Undo(CPlotixView* view, CUndo* redo);
    // Whether performing the record counts as a change of the document.
    virtual bool MarksModified() const { return true; }
    // The record's class name for the log.
    virtual const char* GetRecordName() const { return "CUndoRecord"; }
    // Gives back the room that a record sized ahead for more entries than
    // it got does not need.
    virtual void FitRoom() {}

    void* GetLocation() const { return m_pLoc; }

protected:
    // A record about `location` without saved bytes.
    explicit CUndoRecord(void* location);
    // "Passert failed: IsTrackedOk(m_pLoc)" when the location is gone.
    void CheckLocation() const;
    // The location as the object it is, for the records about an object.
    CDrawObject* LocatedObject() const { return static_cast<CDrawObject*>(m_pLoc); }

    void* m_pLoc = nullptr;
    BYTE* m_pData = nullptr;
    int m_nBytes = 0;
};

class CUndo : public CObject, public IUndoStep {
public:
    enum : int {
        FLAG_DESELECT = 0x1,          // deselect every object afterwards
        FLAG_REFRESH = 0x2,           // repaint the view and refresh the document
        FLAG_PROPERTY_SECTION = 0x8,  // a property section applied its changes
        FLAG_LAYERS = 0x10,           // refill the layer pane and regroup the current layer
    };
    enum : int { PERFORM_UNDO = 0, PERFORM_REDO = 1 };

    CUndo(int code, CDisplayList* list);
    ~CUndo() override;
    CUndo(const CUndo&) = delete;
    CUndo& operator=(const CUndo&) = delete;

    int GetCode() const { return m_Code; }
    int GetFlags() const { return m_Flags; }
    void SetFlags(int flags) { m_Flags = flags; }
    CDisplayList* GetList() const { return m_pList; }
    // A number that no other step of the process has.
    unsigned long long GetSerial() const { return m_Serial; }

    // Appends the record; the step owns it.
    void AddRecord(CUndoRecord* record);
    bool IsEmpty() const { return m_Records.IsEmpty(); }
    int GetRecordCount() const { return static_cast<int>(m_Records.GetSize()); }
    CUndoRecord* GetRecord(int index) const { return m_Records.GetAt(index); }

    // Adds the records and flags that the code calls for; an unknown code
    // is an internal error. `doc` is the document the step belongs to.
    void Build(CPlotixDoc& doc, CPlotixView* view, CDrawObject* obj);
    // The records and flags of a deletion (code 7306) of the given objects,
    // top-most first, each with the object below it in the list.
    void BuildDeletion(const std::vector<std::pair<CDrawObject*, CDrawObject*>>& topFirst);
    // The object states of a Properties step (code 7304) opened without a
    // list, taken in the walk that changes the objects: each selected
    // object of the list, head to tail, as it is just before `change`
    // alters it. Gives the list's extents after the changes, from the same
    // walk (CDisplayList::ChangeSelected).
    CRect ChangeSelected(CDisplayList& list, const std::function<void(CDrawObject&)>& change);

    // A move record for every selected object of the list, top-most first.
    void AddMoveRecords(CDisplayList* list, int dx, int dy);
    // The document's project limits and map units per inch.
    void AddProjLimitsRecord(CPlotixDoc& doc);
    // The object's world and logical points (any object but an image).
    void AddCoordRecord(CDrawObject* obj);
    // The object's place in its own list.
    void AddArrangeRecord(CDrawObject* obj);
    // The object's matrix, own visible flag and data-attribute values.
    void AddObjectStateRecords(CDrawObject* obj);

    // Runs the records last to first into a new inverse step, which goes to
    // the head of the redo list (mode 0) or the undo list (mode 1).
    bool Perform(CPlotixDoc& doc, CPlotixView* view, int mode);

    // IUndoStep: the records that the drawable objects add.
    void AddFieldCopy(CDrawObject& owner, void* field, std::size_t bytes) override;
    void AddVisibility(CDrawObject& obj) override;
    void AddXform(CDrawObject& obj) override;
    void AddDataAttrMods(CDrawObject& obj) override;
    void AddObjectState(CDrawObject& obj) override;
    void AddStringArray(CStringArray& strings) override;
    void AddAttributeMemento(CDrawObject& obj, AttrKind kind, const CObject& current, const CObject& next) override;
    void AddCreate(CDrawObject& obj, CDisplayList& list) override;
    void AddDelete(CDrawObject& obj, CDrawObject* below, CDisplayList& list) override;
    void AddLayerArrange(CDrawObject& obj, CDrawObject* below, CDisplayList& list, BYTE layer) override;
    void AddCoordChange(CDrawObject& obj, const DPoint2* real, const DPoint2* logical, int count) override;
    void AddReshape(CDrawObject& obj, std::vector<DPoint2> logical, std::vector<DPoint2> real,
                    std::vector<int> partSizes) override;
    void AddSplineReshape(CDrawObject& obj, std::vector<DPoint2> controlPoints) override;
    void AddSnapLine(CDrawPolyline& line, bool start, const DPoint2& real, const DPoint2& logical) override;
    void AddMTextEdit(CDrawMText& text) override;  // UndoMTextRecord.cpp
    void AddMove(CDrawObject& obj, int dx, int dy) override;
    void AddModBitmap(CDrawObject& obj) override;        // UndoImageRecords.cpp
    void AddImageClip(CDrawObject& obj) override;        // UndoImageRecords.cpp
    void AddRemoveImageClip(CDrawObject& obj) override;  // UndoImageRecords.cpp

private:
    int m_Code;
    int m_Flags = 0;
    CDisplayList* m_pList;
    CArray<CUndoRecord*, CUndoRecord*> m_Records;
    unsigned long long m_Serial;
};
