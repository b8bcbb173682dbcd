#include "UndoRecords.h"

#include "UndoTracking.h"
#include "doc/DocHooks.h"

#include "objects/BitmapBackdrop.h"
#include "objects/DisplayList.h"
#include "objects/DrawObject.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"
#include "objects/FillAttr.h"
#include "objects/LineAttr.h"
#include "objects/MarkerAttr.h"
#include "objects/TextAttr.h"

#include <commonlib/Logger.h>
#include <plotix_err/ErrorReporter.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace {

// A record's walk over its objects starts loading an object this many
// places ahead, and what it reads of the object (through `inside`) half as
// many: the objects lie all over the heap.
constexpr std::size_t kObjectsAhead = 32;

// `done` counts the objects walked so far, head to tail or (`backwards`)
// tail to head.
template <class Inside>
void LoadAhead(CDrawObject* const* objects, std::size_t count, std::size_t done, bool backwards, Inside inside)
{
    auto at = [&](std::size_t step) { return objects[backwards ? count - 1 - step : step]; };
    if (done + kObjectsAhead < count) __builtin_prefetch(at(done + kObjectsAhead));
    if (done + kObjectsAhead / 2 < count) inside(*at(done + kObjectsAhead / 2));
}

// Lists of records that are gone, kept for the next records of a large
// step: fresh memory costs a page fault for every 4 KB, each time. Small
// lists are not kept, nor more than a few of no more than 64 MB in all;
// the records live on the UI thread.
template <class T>
class SpareLists {
public:
    // An empty list with room for the count.
    static void Take(std::vector<T>& list, std::size_t count)
    {
        auto& spare = Kept();
        for (auto it = spare.begin(); it != spare.end(); ++it)
            if (it->capacity() >= count && it->capacity() <= 2 * count + kSmall) {
                list = std::move(*it);
                spare.erase(it);
                return;
            }
        list.reserve(count);
    }
    static void GiveBack(std::vector<T>& list)
    {
        if (list.capacity() < kSmall) return;
        auto& spare = Kept();
        std::size_t bytes = list.capacity() * sizeof(T);
        for (const auto& s : spare) bytes += s.capacity() * sizeof(T);
        if (spare.size() >= 4 || bytes > (std::size_t{64} << 20)) return;
        list.clear();
        spare.push_back(std::move(list));
    }

private:
    static constexpr std::size_t kSmall = 4096;
    // never destroyed: records may go after the statics at exit
    static std::vector<std::vector<T>>& Kept()
    {
        static auto* kept = new std::vector<std::vector<T>>();
        return *kept;
    }
};

// A list sized ahead for many more entries than it got is copied to one
// that fits, and the large one is kept for the next records.
template <class T>
void FitList(std::vector<T>& list)
{
    if (list.capacity() <= 2 * list.size() + 64) return;
    std::vector<T> fitting(list);
    SpareLists<T>::GiveBack(list);
    list = std::move(fitting);
}

// Starts loading what an object-states record reads of the object.
void LoadState(const CDrawObject& obj)
{
    __builtin_prefetch(&obj.m_Matrix);
    // the values' own records, up to three lines of them
    const auto& values = obj.m_DataAttributes.m_Strings.vec();
    const char* first = reinterpret_cast<const char*>(values.data());
    const std::size_t bytes = std::min<std::size_t>(values.size() * sizeof(CString), 192);
    for (std::size_t at = 0; at < bytes; at += 64) __builtin_prefetch(first + at);
}

// Takes the object out of the list and puts it above `below`, or at the
// bottom when there is none (or it has left the list).
void InsertAbove(CDisplayList* list, CDrawObject* obj, CDrawObject* below)
{
    if (below && list->Find(below))
        list->InsertAfter(obj, below);
    else
        list->AddHead(obj);
}

// The part sizes of a polygon with parts; false for any other object.
bool GetPolygonParts(CDrawObject* obj, std::vector<int>& sizes)
{
    sizes.clear();
    auto* polygon = DYNAMIC_DOWNCAST(CDrawPolygon, obj);
    if (!polygon || polygon->GetPartCounts().empty()) return false;
    sizes = polygon->GetPartCounts();
    return true;
}

// Gives a polygon the part sizes again.
void SetPolygonParts(CDrawObject* obj, const std::vector<int>& sizes)
{
    if (auto* polygon = DYNAMIC_DOWNCAST(CDrawPolygon, obj))
        polygon->SetPartSizes(sizes.data(), static_cast<int>(sizes.size()));
}

}  // namespace

// ---------------------------------------------------------------------------
// MementoUndo

MementoUndo::MementoUndo(const CObject& current, const CObject& replacement, RestoreFn restore)
    : CUndoRecord(nullptr), undoFile_(std::make_unique<CMemFile>(1024)),
      redoFile_(std::make_unique<CMemFile>(1024)), restore_(std::move(restore))
{
    shr::g_Logger.Send(shr::LOG_DETAIL,
                       CString(u"   Undo Saving ") + CString::FromUtf8(current.GetRuntimeClass()->m_lpszClassName));
    {
        CArchive ar(undoFile_.get(), CArchive::store, 4096);
        ar.WriteObject(&current);
        ar.Close();
    }
    {
        CArchive ar(redoFile_.get(), CArchive::store, 4096);
        ar.WriteObject(&replacement);
        ar.Close();
    }
}

MementoUndo::~MementoUndo() = default;

bool MementoUndo::Undo(CPlotixView*, CUndo* redo)
{
    Passert(undoFile_ && undoFile_->GetLength());
    undoFile_->SeekToBegin();
    {
        CArchive ar(undoFile_.get(), CArchive::load, 4096);
        CRuntimeClass* readClass = ar.ReadClass();
        Passert(readClass);
        shr::g_Logger.Send(shr::LOG_DETAIL, CString(u"   Restoring ") + CString::FromUtf8(readClass->m_lpszClassName));
        if (restore_) restore_(ar);
        ar.Close();
    }
    Passert(undoFile_->GetPosition() == undoFile_->GetLength());
    if (redo) {
        auto* inverse = new MementoUndo();
        inverse->restore_ = std::move(restore_);
        inverse->undoFile_ = std::move(redoFile_);
        inverse->redoFile_ = std::move(undoFile_);
        redo->AddRecord(inverse);
        Passert(undoFile_ == nullptr);
        Passert(redoFile_ == nullptr);
        Passert(restore_ == nullptr);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Creation and deletion

CUndoCreate::CUndoCreate(CDrawObject* obj, CDisplayList* list) : CUndoRecord(obj), m_pList(list) {}

bool CUndoCreate::Undo(CPlotixView*, CUndo* redo)
{
    CheckLocation();
    CDrawObject* obj = LocatedObject();
    if (!obj || !m_pList || !m_pList->Find(obj)) return true;
    // The deletion record holds the object from here on.
    if (redo) redo->AddRecord(new CUndoDelete(obj, m_pList->GetPrevObject(obj), m_pList));
    m_pList->RemoveObject(obj);
    return true;
}

void CUndoCreate::UndoRun(const std::vector<CUndoCreate*>& run, CUndo* redo)
{
    if (run.empty()) return;
    CDisplayList* list = run.front()->m_pList;
    std::vector<CDrawObject*> objects;
    objects.reserve(run.size());
    for (CUndoCreate* rec : run) {
        Passert(rec->m_pList == list);
        rec->CheckLocation();
        if (CDrawObject* obj = rec->LocatedObject()) objects.push_back(obj);
    }
    if (!list) return;
    list->RemoveEach(objects, [&](CDrawObject* obj, CDrawObject* below) {
        // The deletion record holds the object from here on.
        if (redo) redo->AddRecord(new CUndoDelete(obj, below, list));
    });
}

CUndoDelete::CUndoDelete(CDrawObject* pObj, CDrawObject* pAfterObj, CDisplayList* pList)
    : CUndoRecord(pObj), m_pBelow(pAfterObj), m_pList(pList)
{
    Passert(pObj != nullptr);
    Passert(pList != nullptr);
    // an object the list owns is in it; only others need the search
    Passert(pAfterObj == nullptr || pAfterObj->m_pDisplayList == pList || pList->Find(pAfterObj) != 0);
}

CUndoDelete::~CUndoDelete()
{
    if (!m_pLoc) return;
    Passert(m_pLoc == nullptr || IsTrackedOk(m_pLoc));
    CDrawObject* obj = LocatedObject();
    // An object that a list still owns (its step was discarded before the
    // removal happened) belongs to that list.
    if (obj->m_pDisplayList) return;
    UntrackUndoAddress(m_pLoc);
    delete obj;
}

bool CUndoDelete::Undo(CPlotixView*, CUndo* redo)
{
    CheckLocation();
    CDrawObject* obj = LocatedObject();
    if (!obj) return true;
    if (redo) redo->AddRecord(new CUndoCreate(obj, m_pList));
    InsertAbove(m_pList, obj, m_pBelow);
    obj->Deselect();
    m_pLoc = nullptr;  // the list owns the object again
    return true;
}

void CUndoDelete::UndoRun(const std::vector<CUndoDelete*>& run, CUndo* redo)
{
    if (run.empty()) return;
    CDisplayList* list = run.front()->m_pList;
    std::vector<std::pair<CDrawObject*, CDrawObject*>> going;
    going.reserve(run.size());
    std::vector<CUndoDelete*> held;
    held.reserve(run.size());
    for (CUndoDelete* rec : run) {
        Passert(rec->m_pList == list);
        rec->CheckLocation();
        CDrawObject* obj = rec->LocatedObject();
        if (!obj) continue;
        if (redo) redo->AddRecord(new CUndoCreate(obj, list));
        going.emplace_back(obj, rec->m_pBelow);
        held.push_back(rec);
    }
    list->InsertEachAbove(going);
    for (CUndoDelete* rec : held) {
        rec->LocatedObject()->Deselect();
        rec->m_pLoc = nullptr;  // the list owns the object again
    }
}

// ---------------------------------------------------------------------------
// Z-order and layer

CUndoArrange::CUndoArrange(CDrawObject* obj, CDrawObject* below, CDisplayList* list)
    : CUndoRecord(obj), m_pBelow(below), m_pList(list)
{
}

void CUndoArrange::Restore(CDrawObject* obj)
{
    if (!m_pList || !m_pList->Find(obj)) return;
    m_pList->RemoveObject(obj);
    InsertAbove(m_pList, obj, m_pBelow);
}

bool CUndoArrange::Undo(CPlotixView*, CUndo* redo)
{
    CheckLocation();
    CDrawObject* obj = LocatedObject();
    if (!obj) return true;
    if (redo) redo->AddRecord(new CUndoArrange(obj, m_pList ? m_pList->GetPrevObject(obj) : nullptr, m_pList));
    Restore(obj);
    return true;
}

template <class Record>
void CUndoArrange::RestoreRun(const std::vector<Record*>& run,
                              const std::function<void(CDrawObject* obj, CDrawObject* below)>& record)
{
    if (run.empty()) return;
    CDisplayList* list = run.front()->m_pList;
    std::vector<std::pair<CDrawObject*, CDrawObject*>> moves;
    moves.reserve(run.size());
    for (Record* rec : run) {
        Passert(rec->m_pList == list);
        rec->CheckLocation();
        if (CDrawObject* obj = rec->LocatedObject()) moves.emplace_back(obj, rec->m_pBelow);
    }
    if (list)
        list->MoveEachAbove(moves, record);
    else
        for (const auto& move : moves) record(move.first, nullptr);
}

void CUndoArrange::UndoRun(const std::vector<CUndoArrange*>& run, CUndo* redo)
{
    RestoreRun(run, [&](CDrawObject* obj, CDrawObject* below) {
        if (redo) redo->AddRecord(new CUndoArrange(obj, below, run.front()->m_pList));
    });
}

CUndoLayerArrange::CUndoLayerArrange(CDrawObject* obj, CDrawObject* below, CDisplayList* list, BYTE layer)
    : CUndoArrange(obj, below, list), m_Layer(layer)
{
}

bool CUndoLayerArrange::Undo(CPlotixView*, CUndo* redo)
{
    Passert(m_pLoc);
    CheckLocation();
    CDrawObject* obj = LocatedObject();
    if (redo)
        redo->AddRecord(new CUndoLayerArrange(obj, m_pList ? m_pList->GetPrevObject(obj) : nullptr, m_pList,
                                              obj->GetLayer()));
    Restore(obj);
    obj->SetLayer(m_Layer);
    return true;
}

void CUndoLayerArrange::UndoRun(const std::vector<CUndoLayerArrange*>& run, CUndo* redo)
{
    for (CUndoLayerArrange* rec : run) Passert(rec->m_pLoc);
    RestoreRun(run, [&](CDrawObject* obj, CDrawObject* below) {
        if (redo) redo->AddRecord(new CUndoLayerArrange(obj, below, run.front()->m_pList, obj->GetLayer()));
    });
    for (CUndoLayerArrange* rec : run) rec->LocatedObject()->SetLayer(rec->m_Layer);
}

// ---------------------------------------------------------------------------
// Moves and matrices

CUndoMoveObj::CUndoMoveObj(CDrawObject* obj, int dx, int dy) : CUndoRecord(obj), m_dx(dx), m_dy(dy) {}

bool CUndoMoveObj::Undo(CPlotixView*, CUndo* redo)
{
    CheckLocation();
    CDrawObject* pObj = LocatedObject();
    Passert(pObj);
    if (redo) redo->AddRecord(new CUndoMoveObj(pObj, -m_dx, -m_dy));

    DMat2 m;
    m.PostTranslate(-static_cast<double>(m_dx), -static_cast<double>(m_dy));
    // A backdrop moves through its world rectangle (a georeferenced one stays).
    if (auto* backdrop = DYNAMIC_DOWNCAST(CBitmapBackdrop, pObj))
        backdrop->TransformWorldExtents(m);
    else
        pObj->Transform(m);

    DPoint2* dLogPoints = pObj->GetLogicalPoints();
    DPoint2* dWorldPoints = pObj->GetRealPoints();
    const int PtCount = pObj->GetPointCount();
    Passert(dLogPoints);
    Passert(dWorldPoints);
    Passert(PtCount >= 1);
    // World points from the logical ones, with a polyline's cached ends, the
    // labels and the measures following as after the move itself.
    RebuildRealPoints(*pObj);
    return true;
}

CUndoXform::CUndoXform(CDrawObject* obj)
    : CUndoRecord(&obj->m_Matrix, &obj->m_Matrix, static_cast<int>(sizeof(StructMat2))), m_pObj(obj)
{
}

bool CUndoXform::Undo(CPlotixView*, CUndo* redo)
{
    CheckLocation();
    if (redo) redo->AddRecord(new CUndoXform(m_pObj));
    std::memcpy(m_pLoc, m_pData, static_cast<std::size_t>(m_nBytes));
    return true;
}

// ---------------------------------------------------------------------------
// Vertices and point arrays

CUndoModCoord::CUndoModCoord(CDrawObject* obj, const DPoint2& logical, const DPoint2& world, int index)
    : CUndoRecord(obj), m_Logical(logical), m_World(world), ptPos_(index)
{
}

bool CUndoModCoord::Undo(CPlotixView*, CUndo* redo)
{
    Passert(m_pLoc != nullptr);
    CheckLocation();
    CDrawObject* pObj = LocatedObject();
    Passert(ptPos_ >= 0);
    Passert(ptPos_ < pObj->GetPointCount());
    DPoint2* logical = pObj->GetLogicalPoints();
    DPoint2* world = pObj->GetRealPoints();
    if (redo) redo->AddRecord(new CUndoModCoord(pObj, logical[ptPos_], world[ptPos_], ptPos_));
    logical[ptPos_] = m_Logical;
    world[ptPos_] = m_World;
    pObj->UpdateLabels();
    pObj->RecalcBounds();
    pObj->RecalcMeasures();
    return true;
}

CUndoSnapLine::CUndoSnapLine(CDrawPolyline* line, int atStart, const DPoint2& world, const DPoint2& logical)
    : CUndoRecord(line), m_AtStart(atStart), m_World(world), m_Logical(logical)
{
}

bool CUndoSnapLine::Undo(CPlotixView*, CUndo* redo)
{
    CheckLocation();
    auto* line = static_cast<CDrawPolyline*>(m_pLoc);
    const int n = line ? line->GetPointCount() : 0;
    if (n < 1) return true;
    const int at = m_AtStart ? 0 : n - 1;
    DPoint2* logical = line->GetLogicalPoints();
    DPoint2* world = line->GetRealPoints();
    if (redo) redo->AddRecord(new CUndoSnapLine(line, m_AtStart, world[at], logical[at]));
    world[at] = m_World;
    logical[at] = m_Logical;
    line->UpdateRealEndPoints();
    line->RecalcBounds();
    line->RecalcMeasures();
    return true;
}

CUndoReshape::CUndoReshape(CDrawObject* obj, std::vector<DPoint2> logical, std::vector<DPoint2> real,
                           std::vector<int> partSizes)
    : CUndoRecord(nullptr), m_pObj(obj), m_Logical(std::move(logical)), m_Real(std::move(real)),
      m_PartSizes(std::move(partSizes))
{
}

bool CUndoReshape::Undo(CPlotixView*, CUndo* redo)
{
    CDrawObject* obj = m_pObj;
    if (!obj) return true;
    if (redo) {
        const int n = obj->GetPointCount();
        const DPoint2* lp = obj->GetLogicalPoints();
        const DPoint2* rp = obj->GetRealPoints();
        std::vector<int> parts;
        GetPolygonParts(obj, parts);
        redo->AddRecord(new CUndoReshape(obj, lp ? std::vector<DPoint2>(lp, lp + n) : std::vector<DPoint2>(),
                                         rp ? std::vector<DPoint2>(rp, rp + n) : std::vector<DPoint2>(),
                                         std::move(parts)));
    }
    const int count = static_cast<int>(std::min(m_Logical.size(), m_Real.size()));
    obj->SetPoints(m_Logical.data(), m_Real.data(), count, nullptr);
    // The part sizes come back only when the polygon still has parts.
    std::vector<int> current;
    if (m_PartSizes.size() > 1 && GetPolygonParts(obj, current)) SetPolygonParts(obj, m_PartSizes);
    obj->RecalcMeasures();
    return true;
}

CUndoSplineReshape::CUndoSplineReshape(CDrawObject* obj, std::vector<DPoint2> parts)
    : CUndoRecord(nullptr), m_pObj(obj), m_Parts(std::move(parts))
{
}

bool CUndoSplineReshape::Undo(CPlotixView*, CUndo* redo)
{
    if (!m_pObj) return true;
    if (redo) {
        std::vector<DPoint2> current;
        m_pObj->AppendParts(current);
        redo->AddRecord(new CUndoSplineReshape(m_pObj, std::move(current)));
    }
    m_pObj->GetParts(m_Parts);
    return true;
}

CUndoCoordChange::CUndoCoordChange(CDrawObject* obj, const DPoint2* world, const DPoint2* logical, int ptCount)
    : CUndoRecord(obj), m_pObj(obj)
{
    if (ptCount > 0 && world && logical) {
        worldPts_.assign(world, world + ptCount);
        logPts_.assign(logical, logical + ptCount);
    }
    if (obj) {
        hasParts_ = GetPolygonParts(obj, partSizes_);
        if (hasParts_) {
            long long sum = 0;
            for (int s : partSizes_) sum += s;
            Passert(sum == static_cast<long long>(worldPts_.size()));
        }
        status_ = obj->GetStatus();
    }
}

bool CUndoCoordChange::Undo(CPlotixView*, CUndo* redo)
{
    Passert(m_pObj != nullptr);
    CDrawObject* obj = m_pObj;
    obj->SetPoints(logPts_.data(), worldPts_.data(), static_cast<int>(logPts_.size()), redo);
    if (hasParts_) SetPolygonParts(obj, partSizes_);
    obj->m_wStatus = status_;
    obj->ClearParts();
    obj->RecalcMeasures();
    obj->UpdateLabels();
    obj->RecalcBounds();
    // Performed once: the record lets go of the object and its copies.
    m_pObj = nullptr;
    worldPts_.clear();
    logPts_.clear();
    partSizes_.clear();
    return true;
}

CUndoReverseIsland::CUndoReverseIsland(CDrawObject* obj) : CUndoRecord(obj) {}

bool CUndoReverseIsland::Undo(CPlotixView*, CUndo* redo)
{
    CheckLocation();
    CDrawObject* obj = LocatedObject();
    if (!obj) return true;
    if (redo) redo->AddRecord(new CUndoReverseIsland(obj));
    const int n = obj->GetPointCount();
    if (DPoint2* p = obj->GetLogicalPoints()) std::reverse(p, p + n);
    if (DPoint2* p = obj->GetRealPoints()) std::reverse(p, p + n);
    obj->RecalcMeasures();
    return true;
}

// ---------------------------------------------------------------------------
// Visibility and data values

// The record keeps the object's own flag: the layer's visibility is the
// layer's state, which the object must not take over.
CUndoVisibility::CUndoVisibility(CDrawObject* obj) : CUndoRecord(nullptr), m_pObj(obj), m_Visible(obj->m_bVisible)
{
}

bool CUndoVisibility::Undo(CPlotixView* view, CUndo* redo)
{
    if (redo) redo->AddRecord(new CUndoVisibility(m_pObj));
    m_pObj->m_bVisible = m_Visible;
    if (IDocViewHooks* hooks = GetDocViewHooks()) hooks->RedrawNow(view);
    return true;
}

CUndoObjID::CUndoObjID(CDrawObject* obj, const CString& value, int index)
    : CUndoRecord(obj), m_Value(value), m_Index(index)
{
}

bool CUndoObjID::Undo(CPlotixView*, CUndo* redo)
{
    CheckLocation();
    CDrawObject* obj = LocatedObject();
    if (!obj || m_Index < 0) return true;
    if (redo) redo->AddRecord(new CUndoObjID(obj, obj->GetAttribute(m_Index), m_Index));
    obj->SetAttribute(m_Index, m_Value);
    if (IObjectDocument* doc = GetDoc(true)) doc->ApplyLayerScheme(obj->GetLayer(), *obj);
    return true;
}

CUndoDataAttrMods::CUndoDataAttrMods(CDrawObject* obj) : CUndoRecord(obj)
{
    if (obj) obj->GetAttributes(m_Values);
}

bool CUndoDataAttrMods::Undo(CPlotixView*, CUndo* redo)
{
    CheckLocation();
    CDrawObject* obj = LocatedObject();
    if (!obj) return true;
    if (redo) redo->AddRecord(new CUndoDataAttrMods(obj));
    // Values that the object gained after the record was made had no value then.
    const int n = obj->GetAttribCount();
    for (int i = 0; i < n; ++i) obj->SetAttribute(i, i < m_Values.GetSize() ? m_Values[i] : CString());
    return true;
}

CUndoObjectStates::~CUndoObjectStates() { SpareLists<CDrawObject*>::GiveBack(m_Objects); }

void CUndoObjectStates::Reserve(int count)
{
    if (!m_Objects.empty()) return;
    SpareLists<CDrawObject*>::Take(m_Objects, static_cast<std::size_t>(count));
    m_Expected = count;
}

void CUndoObjectStates::FitRoom()
{
    m_Expected = 0;
    FitList(m_Objects);
}

void CUndoObjectStates::Add(CDrawObject& obj)
{
    TrackUndoAddress(&obj);
    AddUnregistered(obj);
}

void CUndoObjectStates::AddSelected(CDisplayList& list)
{
    // The list has room for every object of the list, given back when the
    // selection is much smaller: growing by doubling would copy and touch
    // fresh memory again and again.
    const std::size_t start = m_Objects.size();
    if (start == 0) Reserve(list.GetCount());
    for (POSITION pos = list.GetHeadPosition(); pos;)
        if (CDrawObject* obj = list.GetNext(pos); obj->IsSelected()) AddUnregistered(*obj);
    Finish(start);
}

void CUndoObjectStates::AddUnregistered(CDrawObject& obj)
{
    m_Objects.push_back(&obj);
    NoteState(m_Objects.size() - 1);
}

void CUndoObjectStates::Finish(std::size_t from)
{
    FitRoom();
    if (from < m_Objects.size()) TrackUndoObjects(m_Objects.data() + from, m_Objects.size() - from);
}

void CUndoObjectStates::NoteState(std::size_t index)
{
    const CDrawObject& obj = *m_Objects[index];
    // Trailing empty values are not kept: undo empties every value past the
    // kept ones.
    const CStringArray& values = obj.m_DataAttributes.m_Strings;
    int count = static_cast<int>(values.GetSize());
    while (count > 0 && values[count - 1].IsEmpty()) --count;
    const StructMat2& matrix = obj.m_Matrix;
    bool same = !m_States.empty();
    if (same) {
        // the same bits: a state that only compares equal is not the same
        const State& last = m_States.back();
        same = last.visible == obj.m_bVisible && last.valueCount == count &&
               std::memcmp(&last.matrix, &matrix, sizeof matrix) == 0;
        for (int i = 0; same && i < count; ++i)
            same = m_Values[last.firstValue + static_cast<std::size_t>(i)].str() == values[i].str();
    }
    if (!same) {
        m_States.push_back({index, matrix, obj.m_bVisible, count, m_Values.size()});
        for (int i = 0; i < count; ++i) m_Values.push_back(values[i]);
    }
}

void CUndoObjectStates::RestoreValues(CDrawObject& obj, const State& state) const
{
    // Values that the object gained after the record was made had no value
    // then. An empty value that stays empty on an object without labels
    // needs no call.
    const CStringArray& now = obj.GetDataAttributes().m_Strings;
    const int n = obj.GetAttribCount();
    // (the labels are asked only of an object with values)
    const bool unlabelled = n == 0 || obj.GetLabels().IsEmpty();
    for (int i = 0; i < n; ++i) {
        if (i >= state.valueCount) {
            if (!unlabelled || !now[i].IsEmpty()) obj.SetAttribute(i, CString());
        } else {
            obj.SetAttribute(i, m_Values[state.firstValue + static_cast<std::size_t>(i)]);
        }
    }
}

bool CUndoObjectStates::Undo(CPlotixView*, CUndo* redo)
{
    auto inverse = redo ? std::make_unique<CUndoObjectStates>() : nullptr;
    if (inverse) inverse->Reserve(GetCount());
    Passert(AreTrackedOk(m_Objects.data(), m_Objects.size()));
    const std::size_t count = m_Objects.size();
    std::size_t state = m_States.size();
    for (std::size_t i = count; i-- > 0;) {
        LoadAhead(m_Objects.data(), count, count - 1 - i, true, LoadState);
        while (m_States[state - 1].first > i) --state;
        const State& s = m_States[state - 1];
        CDrawObject& obj = *m_Objects[i];
        if (inverse) inverse->AddUnregistered(obj);  // tracked already when tracking is on
        RestoreValues(obj, s);
        // Mostly the state is still the object's own: a field is written
        // only when it differs, so that its memory is not made dirty.
        if (obj.m_bVisible != s.visible) obj.m_bVisible = s.visible;
        if (std::memcmp(&static_cast<const StructMat2&>(obj.m_Matrix), &s.matrix, sizeof s.matrix) != 0)
            static_cast<StructMat2&>(obj.m_Matrix) = s.matrix;
    }
    if (inverse) redo->AddRecord(inverse.release());
    return true;
}

namespace {

CLineAttr* HeldAttr(CDrawObject& obj, const CLineAttr*) { return obj.GetLineAttr(); }
CFillAttr* HeldAttr(CDrawObject& obj, const CFillAttr*) { return obj.GetFillAttr(); }
CMarkerAttr* HeldAttr(CDrawObject& obj, const CMarkerAttr*) { return obj.GetMarkerAttr(); }

// A hash of bit patterns, word by word.
class BitsHash {
public:
    template <class T>
    BitsHash& Add(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= sizeof(std::uint64_t));
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof value);
        m_Hash = (m_Hash ^ bits) * 0x100000001B3ull;
        m_Hash ^= m_Hash >> 29;
        return *this;
    }
    std::size_t Get() const { return static_cast<std::size_t>(m_Hash); }

private:
    std::uint64_t m_Hash = 0xCBF29CE484222325ull;
};

template <class T>
bool SameBits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Which values one stored copy may stand for: the same bits in every field
// (values that only compare equal are kept apart, so that undo gives each
// object exactly its own back). Fill values are not shared.
struct LineKey {
    static constexpr bool kShared = true;
    static bool Same(const CLineAttr& a, const CLineAttr& b)
    {
        return a.m_width == b.m_width && a.m_color == b.m_color && a.m_style == b.m_style &&
               a.m_startCap == b.m_startCap && a.m_endCap == b.m_endCap && a.m_opacity == b.m_opacity &&
               SameBits(a.m_capScale, b.m_capScale) && a.m_dashes.numDash == b.m_dashes.numDash &&
               SameBits(a.m_dashes.dash, b.m_dashes.dash);
    }
    static std::size_t Hash(const CLineAttr& a)
    {
        BitsHash h;
        h.Add(a.m_width).Add(a.m_color).Add(a.m_style).Add(a.m_startCap).Add(a.m_endCap).Add(a.m_capScale);
        h.Add(a.m_opacity).Add(a.m_dashes.numDash);
        // Only the lengths in use: values that differ past them share a hash
        // and are told apart by Same.
        const int used = std::clamp(a.m_dashes.numDash, 0, plvc::IMALINESTYLE::kMaxDashes);
        for (int i = 0; i < used; ++i) h.Add(a.m_dashes.dash[i]);
        return h.Get();
    }
};

struct MarkerKey {
    static constexpr bool kShared = true;
    static bool Same(const CMarkerAttr& a, const CMarkerAttr& b)
    {
        return a.m_style == b.m_style && a.m_code == b.m_code && a.m_size == b.m_size &&
               a.m_fillColor == b.m_fillColor && a.m_extra == b.m_extra && a.m_flags == b.m_flags &&
               a.m_lineColor == b.m_lineColor && a.m_fillAlpha == b.m_fillAlpha && a.m_lineAlpha == b.m_lineAlpha &&
               a.m_face.str() == b.m_face.str();
    }
    static std::size_t Hash(const CMarkerAttr& a)
    {
        BitsHash h;
        h.Add(a.m_style).Add(a.m_code).Add(a.m_size).Add(a.m_fillColor).Add(a.m_extra).Add(a.m_flags);
        h.Add(a.m_lineColor).Add(a.m_fillAlpha).Add(a.m_lineAlpha);
        return h.Get() ^ std::hash<std::u16string>()(a.m_face.str());
    }
};

struct FillKey {
    static constexpr bool kShared = false;
    static bool Same(const CFillAttr&, const CFillAttr&) { return false; }
    static std::size_t Hash(const CFillAttr&) { return 0; }
};

template <class Attr> struct KeyOf;
template <> struct KeyOf<CLineAttr> { using Type = LineKey; };
template <> struct KeyOf<CMarkerAttr> { using Type = MarkerKey; };
template <> struct KeyOf<CFillAttr> { using Type = FillKey; };

}  // namespace

// The distinct values of a record in the order they came, found by hash
// through an open-addressed table of their places.
template <class Attr>
class CUndoAttrValues<Attr>::Values {
    using Key = typename KeyOf<Attr>::Type;

public:
    const Attr& operator[](std::uint32_t place) const { return m_List[place]; }

    // The place of the value, added when it is new.
    std::uint32_t Intern(const Attr& value)
    {
        // most objects of a selection follow one with the same value
        if (!m_List.empty() && Key::Same(m_List[m_Last], value)) return m_Last;
        if constexpr (Key::kShared) {
            const std::size_t hash = Key::Hash(value);
            if (!m_Slots.empty())
                for (std::size_t i = hash & Mask(); m_Slots[i]; i = (i + 1) & Mask()) {
                    const std::uint32_t place = m_Slots[i] - 1;
                    if (m_Hashes[place] == hash && Key::Same(m_List[place], value)) return m_Last = place;
                }
            m_Hashes.push_back(hash);
            m_List.push_back(value);
            m_Last = static_cast<std::uint32_t>(m_List.size() - 1);
            if (m_List.size() * 2 > m_Slots.size())
                Rebuild();
            else
                Place(m_Last);
            return m_Last;
        }
        m_List.push_back(value);
        return m_Last = static_cast<std::uint32_t>(m_List.size() - 1);
    }

private:
    std::size_t Mask() const { return m_Slots.size() - 1; }
    void Place(std::uint32_t place)
    {
        std::size_t i = m_Hashes[place] & Mask();
        while (m_Slots[i]) i = (i + 1) & Mask();
        m_Slots[i] = place + 1;
    }
    // Four slots for each value (at least 16), all placed again.
    void Rebuild()
    {
        std::size_t size = 16;
        while (size < m_List.size() * 4) size *= 2;
        m_Slots.assign(size, 0);
        for (std::uint32_t p = 0; p < m_List.size(); ++p) Place(p);
    }

    std::deque<Attr> m_List;  // a deque: no value is copied again as it grows
    std::vector<std::size_t> m_Hashes;
    std::vector<std::uint32_t> m_Slots;  // 1 + a place, 0 when free
    std::uint32_t m_Last = 0;
};

template <class Attr>
CUndoAttrValues<Attr>::CUndoAttrValues() : CUndoRecord(nullptr), m_Values(std::make_unique<Values>())
{
}

template <class Attr>
CUndoAttrValues<Attr>::~CUndoAttrValues()
{
    SpareLists<CDrawObject*>::GiveBack(m_Objects);
    SpareLists<std::uint32_t>::GiveBack(m_ValueOf);
}

template <class Attr>
void CUndoAttrValues<Attr>::Add(CDrawObject& obj, const Attr& value)
{
    m_Objects.push_back(&obj);
    m_ValueOf.push_back(m_Values->Intern(value));
}

template <class Attr>
void CUndoAttrValues<Attr>::Reserve(int count)
{
    if (!m_Objects.empty()) return;
    SpareLists<CDrawObject*>::Take(m_Objects, static_cast<std::size_t>(count));
    SpareLists<std::uint32_t>::Take(m_ValueOf, static_cast<std::size_t>(count));
}

template <class Attr>
void CUndoAttrValues<Attr>::FitRoom()
{
    FitList(m_Objects);
    FitList(m_ValueOf);
}

template <class Attr>
bool CUndoAttrValues<Attr>::Undo(CPlotixView*, CUndo* redo)
{
    auto inverse = redo ? std::make_unique<CUndoAttrValues<Attr>>() : nullptr;
    if (inverse) inverse->Reserve(GetCount());
    const std::size_t count = m_Objects.size();
    for (std::size_t i = count; i-- > 0;) {
        LoadAhead(m_Objects.data(), count, count - 1 - i, true, [](CDrawObject& ahead) {
            if (const Attr* value = HeldAttr(ahead, static_cast<const Attr*>(nullptr))) {
                __builtin_prefetch(value);
                __builtin_prefetch(reinterpret_cast<const char*>(value) + 64);
            }
        });
        CDrawObject& obj = *m_Objects[i];
        Attr* held = HeldAttr(obj, static_cast<const Attr*>(nullptr));
        if (!held) continue;
        if (inverse) inverse->Add(obj, *held);
        *held = (*m_Values)[m_ValueOf[i]];
    }
    if (inverse) redo->AddRecord(inverse.release());
    return true;
}

template class CUndoAttrValues<CLineAttr>;
template class CUndoAttrValues<CFillAttr>;
template class CUndoAttrValues<CMarkerAttr>;

CUndoStringArray::CUndoStringArray(CStringArray* strings) : CUndoRecord(strings)
{
    if (strings) m_Strings = strings->vec();
}

bool CUndoStringArray::Undo(CPlotixView*, CUndo* redo)
{
    CheckLocation();
    auto* strings = static_cast<CStringArray*>(m_pLoc);
    if (!strings) return true;
    if (redo) redo->AddRecord(new CUndoStringArray(strings));
    strings->RemoveAll();
    for (const CString& s : m_Strings) strings->Add(s);
    return true;
}

// ---------------------------------------------------------------------------
// The records that the drawable objects add to a step

void CUndo::AddFieldCopy(CDrawObject&, void* field, std::size_t bytes)
{
    AddRecord(new CUndoRecord(field, field, static_cast<int>(bytes)));
}

void CUndo::AddVisibility(CDrawObject& obj) { AddRecord(new CUndoVisibility(&obj)); }

void CUndo::AddXform(CDrawObject& obj) { AddRecord(new CUndoXform(&obj)); }

void CUndo::AddDataAttrMods(CDrawObject& obj) { AddRecord(new CUndoDataAttrMods(&obj)); }

void CUndo::AddStringArray(CStringArray& strings) { AddRecord(new CUndoStringArray(&strings)); }

namespace {

// The step's last record when it is of the class, else a new one appended:
// consecutive changes of many objects share one record. A record that
// follows the step's object states is sized for as many objects: the
// changes are usually theirs.
template <class Record>
Record& TrailingRecord(CUndo& step)
{
    const int count = step.GetRecordCount();
    CUndoRecord* last = count > 0 ? step.GetRecord(count - 1) : nullptr;
    // asked once for each object of a step: the exact class, no cast search
    if (last && typeid(*last) == typeid(Record)) return *static_cast<Record*>(last);
    auto* added = new Record();
    if (last && typeid(*last) == typeid(CUndoObjectStates))
        added->Reserve(static_cast<CUndoObjectStates*>(last)->GetExpectedCount());
    step.AddRecord(added);
    return *added;
}

}  // namespace

void CUndo::AddObjectState(CDrawObject& obj) { TrailingRecord<CUndoObjectStates>(*this).Add(obj); }

void CUndo::AddAttributeMemento(CDrawObject& obj, AttrKind kind, const CObject& current, const CObject& next)
{
    // Line, fill and symbol attributes of their own class are kept by value;
    // any other goes through its stored form.
    const CRuntimeClass* held = current.GetRuntimeClass();
    if (kind == AttrKind::Line && held == RUNTIME_CLASS(CLineAttr)) {
        TrailingRecord<CUndoAttrValues<CLineAttr>>(*this).Add(obj, static_cast<const CLineAttr&>(current));
        return;
    }
    if (kind == AttrKind::Fill && held == RUNTIME_CLASS(CFillAttr)) {
        TrailingRecord<CUndoAttrValues<CFillAttr>>(*this).Add(obj, static_cast<const CFillAttr&>(current));
        return;
    }
    if (kind == AttrKind::Marker && held == RUNTIME_CLASS(CMarkerAttr)) {
        TrailingRecord<CUndoAttrValues<CMarkerAttr>>(*this).Add(obj, static_cast<const CMarkerAttr&>(current));
        return;
    }
    CDrawObject* pObj = &obj;
    // Reads the saved fields into whatever attribute the object holds then.
    auto restore = [pObj, kind](CArchive& ar) {
        CObject* attr = nullptr;
        switch (kind) {
        case AttrKind::Line: attr = pObj->GetLineAttr(); break;
        case AttrKind::Fill: attr = pObj->GetFillAttr(); break;
        case AttrKind::Text: attr = pObj->GetTextAttr(); break;
        case AttrKind::Marker: attr = pObj->GetMarkerAttr(); break;
        }
        if (attr) attr->Serialize(ar);
    };
    AddRecord(new MementoUndo(current, next, restore));
}

void CUndo::AddCreate(CDrawObject& obj, CDisplayList& list) { AddRecord(new CUndoCreate(&obj, &list)); }

void CUndo::AddDelete(CDrawObject& obj, CDrawObject* below, CDisplayList& list)
{
    AddRecord(new CUndoDelete(&obj, below, &list));
}

void CUndo::AddLayerArrange(CDrawObject& obj, CDrawObject* below, CDisplayList& list, BYTE layer)
{
    AddRecord(new CUndoLayerArrange(&obj, below, &list, layer));
}

void CUndo::AddCoordChange(CDrawObject& obj, const DPoint2* real, const DPoint2* logical, int count)
{
    AddRecord(new CUndoCoordChange(&obj, real, logical, count));
}

void CUndo::AddReshape(CDrawObject& obj, std::vector<DPoint2> logical, std::vector<DPoint2> real,
                       std::vector<int> partSizes)
{
    AddRecord(new CUndoReshape(&obj, std::move(logical), std::move(real), std::move(partSizes)));
}

void CUndo::AddSplineReshape(CDrawObject& obj, std::vector<DPoint2> controlPoints)
{
    AddRecord(new CUndoSplineReshape(&obj, std::move(controlPoints)));
}

void CUndo::AddSnapLine(CDrawPolyline& line, bool start, const DPoint2& real, const DPoint2& logical)
{
    AddRecord(new CUndoSnapLine(&line, start ? 1 : 0, real, logical));
}
