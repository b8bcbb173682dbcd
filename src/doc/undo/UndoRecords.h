// The undo records of drawable objects: creation and deletion, z-order and
// layer, moves, matrices, vertices and point arrays, visibility, data
// values, string lists and attribute snapshots (images: UndoImageRecords.h).
#pragma once

#include "Undo.h"

#include <plotix_geom/DMat.h>
#include <plotix_geom/DPoint2.h>

#include <mfc/CFile.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CDrawPolyline;

// Two serialized snapshots of an object (its state now and its
// replacement); undo reads the first back through the restore function.
class MementoUndo : public CUndoRecord {
public:
    using RestoreFn = std::function<void(CArchive&)>;
    MementoUndo(const CObject& current, const CObject& replacement, RestoreFn restore);
    ~MementoUndo() override;
    bool Undo(CPlotixView* view, CUndo* redo) override;
    const char* GetRecordName() const override { return "MementoUndo"; }

private:
    MementoUndo() : CUndoRecord(nullptr) {}
    std::unique_ptr<CMemFile> undoFile_;
    std::unique_ptr<CMemFile> redoFile_;
    RestoreFn restore_;
};

// The matrices, own visible flags and data-attribute values of many
// objects in one record. A run of objects in the same state (the common
// case: the identity matrix, shown, no values) keeps that state once, so a
// step over a large selection costs little more than its object list.
// Undo restores the objects last to first, each as the separate records
// did: values, visible flag, then matrix.
class CUndoObjectStates : public CUndoRecord {
public:
    CUndoObjectStates() : CUndoRecord(nullptr) {}
    ~CUndoObjectStates() override;
    void Add(CDrawObject& obj);
    // Every selected object of the list, head to tail.
    void AddSelected(CDisplayList& list);
    // Adds the object without registering its address: Finish registers
    // every object added since `from`, once the additions are done.
    void AddUnregistered(CDrawObject& obj);
    void Finish(std::size_t from);
    bool Undo(CPlotixView* view, CUndo* redo) override;
    const char* GetRecordName() const override { return "CUndoObjectStates"; }
    int GetCount() const { return static_cast<int>(m_Objects.size()); }
    // Room for the count; until Finish, the count that the record expects.
    void Reserve(int count);
    int GetExpectedCount() const { return std::max(GetCount(), m_Expected); }
    void FitRoom() override;

private:
    // The state of the objects from `first` up to the next state's first.
    struct State {
        std::size_t first;
        StructMat2 matrix;
        UINT visible;
        int valueCount;
        std::size_t firstValue;
    };
    // A new state for the object at the index when it differs from the
    // last state.
    void NoteState(std::size_t index);
    // Gives the object the state's values (empty past them).
    void RestoreValues(CDrawObject& obj, const State& state) const;

    std::vector<CDrawObject*> m_Objects;
    std::vector<State> m_States;
    std::vector<CString> m_Values;  // every state's values, one after another
    int m_Expected = 0;
};

// One kind of attribute (line, fill or symbol) of many objects before a
// change, in one record; undo puts each object's value back into the
// attribute it holds then, last to first. Equal line and symbol values are
// kept once: a large selection has few distinct styles.
template <class Attr>
class CUndoAttrValues : public CUndoRecord {
public:
    CUndoAttrValues();
    ~CUndoAttrValues() override;
    void Add(CDrawObject& obj, const Attr& value);
    bool Undo(CPlotixView* view, CUndo* redo) override;
    const char* GetRecordName() const override { return "CUndoAttrValues"; }
    int GetCount() const { return static_cast<int>(m_Objects.size()); }
    void Reserve(int count);
    void FitRoom() override;

private:
    class Values;  // the distinct values and their lookup (UndoRecords.cpp)
    std::vector<CDrawObject*> m_Objects;
    std::vector<std::uint32_t> m_ValueOf;  // each object's place in m_Values
    std::unique_ptr<Values> m_Values;
};
// Defined for CLineAttr, CFillAttr and CMarkerAttr (UndoRecords.cpp).

// A created object; undo takes it out of the list without deleting it.
class CUndoCreate : public CUndoRecord {
public:
    CUndoCreate(CDrawObject* obj, CDisplayList* list);
    bool Undo(CPlotixView* view, CUndo* redo) override;
    const char* GetRecordName() const override { return "CUndoCreate"; }
    CDisplayList* GetList() const { return m_pList; }
    // Undoes records of one list in the order given, as each would undo
    // itself, with one walk over the list for them all.
    static void UndoRun(const std::vector<CUndoCreate*>& run, CUndo* redo);

private:
    CDisplayList* m_pList;
};

// A removed object, owned by the record until undo puts it back above
// `below` (at the bottom without one).
class CUndoDelete : public CUndoRecord {
public:
    CUndoDelete(CDrawObject* obj, CDrawObject* below, CDisplayList* list);
    ~CUndoDelete() override;
    bool Undo(CPlotixView* view, CUndo* redo) override;
    const char* GetRecordName() const override { return "CUndoDelete"; }
    CDisplayList* GetList() const { return m_pList; }
    // Undoes records of one list in the order given, as each would undo
    // itself, with one walk over the list for them all.
    static void UndoRun(const std::vector<CUndoDelete*>& run, CUndo* redo);

private:
    CDrawObject* m_pBelow;
    CDisplayList* m_pList;
};

// The object's place in a list.
class CUndoArrange : public CUndoRecord {
public:
    CUndoArrange(CDrawObject* obj, CDrawObject* below, CDisplayList* list);
    bool Undo(CPlotixView* view, CUndo* redo) override;
    const char* GetRecordName() const override { return "CUndoArrange"; }
    CDisplayList* GetList() const { return m_pList; }
    // Undoes records of one list in the order given, as each would undo
    // itself, with one walk over the list for them all.
    static void UndoRun(const std::vector<CUndoArrange*>& run, CUndo* redo);

protected:
    // Takes the object out and inserts it again above the saved neighbour.
    void Restore(CDrawObject* obj);
    // Puts the objects of a run of one list back above their saved
    // neighbours with one walk over the list; record(object, neighbour now
    // below it) is called for each before it moves (with no neighbour
    // where the records have no list, and nothing moves).
    template <class Record>
    static void RestoreRun(const std::vector<Record*>& run,
                           const std::function<void(CDrawObject* obj, CDrawObject* below)>& record);
    CDrawObject* m_pBelow;
    CDisplayList* m_pList;
};

// The object's place in a list and its layer.
class CUndoLayerArrange : public CUndoArrange {
public:
    CUndoLayerArrange(CDrawObject* obj, CDrawObject* below, CDisplayList* list, BYTE layer);
    bool Undo(CPlotixView* view, CUndo* redo) override;
    const char* GetRecordName() const override { return "CUndoLayerArrange"; }
    static void UndoRun(const std::vector<CUndoLayerArrange*>& run, CUndo* redo);

private:
    BYTE m_Layer;
};

// An offset (logical units) that was applied to the object.
class CUndoMoveObj : public CUndoRecord {
public:
    CUndoMoveObj(CDrawObject* obj, int dx, int dy);
    bool Undo(CPlotixView* view, CUndo* redo) override;
    const char* GetRecordName() const override { return "CUndoMoveObj"; }
    int GetDx() const { return m_dx; }
    int GetDy() const { return m_dy; }

private:
    int m_dx, m_dy;
};

// The object's matrix (48 bytes).
class CUndoXform : public CUndoRecord {
public:
    explicit CUndoXform(CDrawObject* obj);
    bool Undo(CPlotixView* view, CUndo* redo) override;
    const char* GetRecordName() const override { return "CUndoXform"; }

private:
    CDrawObject* m_pObj;
};

// One vertex in both coordinate sets.
class CUndoModCoord : public CUndoRecord {
public:
    CUndoModCoord(CDrawObject* obj, const DPoint2& logical, const DPoint2& world, int index);
    bool Undo(CPlotixView* view, CUndo* redo) override;
    const char* GetRecordName() const override { return "CUndoModCoord"; }

private:
    DPoint2 m_Logical, m_World;
    int ptPos_;
};

// One end vertex of a polyline: the first when `atStart` is non-zero.
class CUndoSnapLine : public CUndoRecord {
public:
    CUndoSnapLine(CDrawPolyline* line, int atStart, const DPoint2& world, const DPoint2& logical);
    bool Undo(CPlotixView* view, CUndo* redo) override;
    const char* GetRecordName() const override { return "CUndoSnapLine"; }

private:
    int m_AtStart;
    DPoint2 m_World, m_Logical;
};

// Both point arrays and the part sizes of an object before a reshape.
class CUndoReshape : public CUndoRecord {
public:
    CUndoReshape(CDrawObject* obj, std::vector<DPoint2> logical, std::vector<DPoint2> real,
                 std::vector<int> partSizes);
    bool Undo(CPlotixView* view, CUndo* redo) override;
    const char* GetRecordName() const override { return "CUndoReshape"; }

private:
    CDrawObject* m_pObj;
    std::vector<DPoint2> m_Logical, m_Real;
    std::vector<int> m_PartSizes;
};

// The spline control points (part list) of an object.
class CUndoSplineReshape : public CUndoRecord {
public:
    CUndoSplineReshape(CDrawObject* obj, std::vector<DPoint2> parts);
    bool Undo(CPlotixView* view, CUndo* redo) override;
    const char* GetRecordName() const override { return "CUndoSplineReshape"; }

private:
    CDrawObject* m_pObj;
    std::vector<DPoint2> m_Parts;
};

// Both point arrays, the polygon part sizes and the status word; performed once.
class CUndoCoordChange : public CUndoRecord {
public:
    CUndoCoordChange(CDrawObject* obj, const DPoint2* world, const DPoint2* logical, int count);
    bool Undo(CPlotixView* view, CUndo* redo) override;
    const char* GetRecordName() const override { return "CUndoCoordChange"; }

private:
    CDrawObject* m_pObj;
    std::vector<DPoint2> worldPts_, logPts_;
    std::vector<int> partSizes_;
    bool hasParts_ = false;
    WORD status_ = 0;
};

// Reverses the point order of both arrays.
class CUndoReverseIsland : public CUndoRecord {
public:
    explicit CUndoReverseIsland(CDrawObject* obj);
    bool Undo(CPlotixView* view, CUndo* redo) override;
    const char* GetRecordName() const override { return "CUndoReverseIsland"; }
};

// The object's own visible flag.
class CUndoVisibility : public CUndoRecord {
public:
    explicit CUndoVisibility(CDrawObject* obj);
    bool Undo(CPlotixView* view, CUndo* redo) override;
    const char* GetRecordName() const override { return "CUndoVisibility"; }

private:
    CDrawObject* m_pObj;
    UINT m_Visible;
};

// One data-attribute value.
class CUndoObjID : public CUndoRecord {
public:
    CUndoObjID(CDrawObject* obj, const CString& value, int index);
    bool Undo(CPlotixView* view, CUndo* redo) override;
    const char* GetRecordName() const override { return "CUndoObjID"; }

private:
    CString m_Value;
    int m_Index;
};

// All data-attribute values of an object.
class CUndoDataAttrMods : public CUndoRecord {
public:
    explicit CUndoDataAttrMods(CDrawObject* obj);
    bool Undo(CPlotixView* view, CUndo* redo) override;
    const char* GetRecordName() const override { return "CUndoDataAttrMods"; }

private:
    CStringArray m_Values;
};

// The strings of an array.
class CUndoStringArray : public CUndoRecord {
public:
    explicit CUndoStringArray(CStringArray* strings);
    bool Undo(CPlotixView* view, CUndo* redo) override;
    const char* GetRecordName() const override { return "CUndoStringArray"; }

private:
    std::vector<CString> m_Strings;
};
