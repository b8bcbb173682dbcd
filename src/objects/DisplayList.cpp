/*
 * Keeps drawable objects in z-order, the head at the bottom and the tail on top, and inserts,
 * removes, draws, selects and picks them. Being in the list and being owned by it are separate:
 * m_ObList holds the places, while an object's m_pDisplayList names its one owner. Attach and
 * Disown change the owner and keep the counts per type and the record of selected objects in step.
 * Selection queries answer from that record while SelectionRecordHolds says so, and walk the list
 * otherwise. Undoable removals report an object to the undo step before it leaves its place.
 */
#include "DisplayList.h"

#include "DrawMarker.h"
#include "DrawObject.h"
#include "DrawPolygon.h"
#include "DrawPolyline.h"
#include "DrawSupport.h"
#include "GeometryChanges.h"
#include "GraphicsPX.h"
#include "LineAttr.h"
#include "PickIndex.h"
#include "PlxProgress.h"

#include <plotix_geom/PolyRoutines.h>

#include <commonlib/Logger.h>
#include <commonlib/Memory.h>
#include <mfc/Format.h>
#include <plotix_err/ErrorReporter.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

IMPLEMENT_SERIAL(CDisplayList, CObject, 0)

bool IsBeingLoaded(const CDrawObject* obj);

namespace {

// Null both when there is no document and when the document does not know the layer; the two
// helpers below give each case a default.
std::shared_ptr<CLayer> LayerOf(const CDrawObject* obj)
{
    IObjectDocument* doc = GetDoc(true);
    return doc ? doc->GetLayerById(obj->GetLayer()) : nullptr;
}

// An object whose layer cannot be found counts as visible, so a list without a document still
// draws.
bool LayerVisible(const CDrawObject* obj)
{
    auto layer = LayerOf(obj);
    return !layer || layer->m_Visible != 0;
}

// An object whose layer cannot be found counts as not locked.
bool LayerLocked(const CDrawObject* obj)
{
    auto layer = LayerOf(obj);
    return layer && layer->m_Locked != 0;
}

}  // namespace

// The larger of the two radii as a whole number, 2.5 giving 3. The negated comparison also catches
// a NaN, which gives 0, while a value too large for an int gives the largest int instead of an
// undefined conversion.
int MarkerMargin(double vertexRadius, double endRadius)
{
    const double m = std::fabs(std::max(vertexRadius, endRadius));
    if (!(m < 2147483647.0)) return m > 0 ? 2147483647 : 0;
    return static_cast<int>(std::round(m));
}

CDisplayList::CDisplayList() = default;

CDisplayList::~CDisplayList()
{
    while (!m_ObList.IsEmpty()) {
        auto* obj = static_cast<CDrawObject*>(m_ObList.RemoveHead());
        // Objects only referred to (owned by another list) and objects an
        // undo record still holds are left alone.
        if (obj && obj->m_pDisplayList == this) {
            // The owner is cleared directly and not through Disown, because the counts go away
            // with the list. An object that is still tracked lives on without an owner.
            obj->m_pDisplayList = nullptr;
            if (!IsTracked(obj)) delete obj;
        }
    }
}

namespace {

// Whether the object's matrix, its logical and real points and a
// polyline's cached ends are all finite (labels are objects of their own).
// Points that the record found finite as it read them are not looked at again.
bool HasFiniteCoordinates(CDrawObject& obj)
{
    const bool pointsChecked = obj.TakePointsFoundFinite();
    auto finite = [](const DPoint2& p) { return std::isfinite(p.x) && std::isfinite(p.y); };
    const DMat2 m = obj.GetMatrix();
    for (double v : {m.m00, m.m01, m.m10, m.m11, m.dx, m.dy})
        if (!std::isfinite(v)) return false;
    if (const auto* line = dynamic_cast<const CDrawPolyline*>(&obj))
        if (!finite(line->GetRealStartPoint()) || !finite(line->GetRealEndPoint())) return false;
    if (pointsChecked) return true;
    const int n = obj.GetPointCount();
    // Either array may be null; the test of pts in the loop condition then skips it.
    for (const DPoint2* pts : {obj.GetLogicalPoints(), obj.GetRealPoints()})
        for (int i = 0; pts && i < n; ++i)
            if (!finite(pts[i])) return false;
    return true;
}

}  // namespace

void CDisplayList::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<ULONGLONG>(m_ObList.GetCount()));
        for (POSITION pos = m_ObList.GetHeadPosition(); pos;) ar.WriteObject(CheckedCast(m_ObList.GetNext(pos)));
        // Storing also takes ownership: an object that was only referred to, or that another list
        // owned, belongs to this list afterwards.
        SetOwnerOfAll();
        return;
    }
    // The objects read note their geometry once, after the list (or when
    // the reading fails).
    const plotix::GeometryNotesHeld held;
    const ULONGLONG n = ar.ReadCount();
    // The count comes from the archive, so it is held against the archive at two bytes an object
    // before the loop relies on it.
    ar.EnsureAvailable(n, 2);
    for (ULONGLONG i = 0; i < n; ++i) {
        auto* obj = static_cast<CDrawObject*>(ar.ReadObject(RUNTIME_CLASS(CDrawObject)));
        // Every element is a drawable object of its own: a null element or a
        // reference to an object that another list (or this one) already
        // holds, or whose own record is being read, is a broken file.
        if (!obj || obj->m_pDisplayList || IsBeingLoaded(obj)) AfxThrowArchiveException(CArchiveException::badIndex);
        if (!HasFiniteCoordinates(*obj)) {
            // The class name is fetched before the delete, as the message still needs it
            // afterwards.
            const CString record = CString::FromUtf8(obj->GetRuntimeClass()->m_lpszClassName);
            // The object is in no list yet, so no list would free it once the warning is thrown.
            delete obj;
            plotix_err::CErrorReporter::Instance().ThrowWarn(
                mfc::Format(u"The project file is damaged: the %s record of object %d holds coordinates that are not "
                            u"numbers.",
                            record, static_cast<int>(i + 1)),
                nullptr, plotix_err::SourceName(__FILE__), __LINE__);
        }
        TextPassWatch::Note(*obj);
        m_ObList.AddTail(obj);
        Attach(obj);
    }
}

// ---- insertion

void CDisplayList::CheckInsertable(CDrawObject* obj) const
{
    // The rules for every checked insertion: the object has no owner, and its layer exists when
    // there is a document. An object that moves from one list to another must be released first.
    Passert(nullptr != obj);
    Passert(nullptr == obj->m_pDisplayList);
    if (IObjectDocument* doc = GetDoc(true)) Passert(doc->LayerExist(obj->GetLayer()));
}

// Makes this list the owner. A former owner gives the object up first, so its counts fall before
// the ones here rise. An object already owned here is left alone, which keeps a repeated call from
// counting it twice. The place in m_ObList is not touched; callers insert the object themselves.
void CDisplayList::Attach(CDrawObject* obj)
{
    if (obj->m_pDisplayList == this) return;
    shr::AdviseHeapGrowth();
    Release(obj);
    obj->m_pDisplayList = this;
    ++m_owned;
    if (const short type = obj->Type(); type >= 0 && type < kRecordedTypes) ++m_ownedOfType[static_cast<std::size_t>(type)];
    // An object that arrives selected enters the selection record at once, and Disown takes it out
    // again, so the record covers owned objects only.
    if (obj->GetSelectState() == 1) NoteSelection(*obj, true);
}

// The reverse of Attach. It does nothing for an object that another list owns, and it leaves the
// object's place in m_ObList alone, so callers must remove that too.
void CDisplayList::Disown(CDrawObject* obj)
{
    if (obj->m_pDisplayList != this) return;
    if (obj->GetSelectState() == 1) NoteSelection(*obj, false);
    obj->m_pDisplayList = nullptr;
    --m_owned;
    if (const short type = obj->Type(); type >= 0 && type < kRecordedTypes) --m_ownedOfType[static_cast<std::size_t>(type)];
}

// Gives the object up from whichever list owns it, which need not be this one.
void CDisplayList::Release(CDrawObject* obj)
{
    if (obj->m_pDisplayList) obj->m_pDisplayList->Disown(obj);
}

void CDisplayList::NoteSelection(const CDrawObject& obj, bool selected)
{
    auto* key = const_cast<CDrawObject*>(&obj);
    // The kind counted is the one recorded with the object, whatever its
    // type says when it leaves.
    short type = obj.Type();
    if (selected) {
        // Reporting the same state twice ends here, or at the end() test below for a deselection,
        // so the count per type moves once for each real change.
        if (!m_selected.emplace(key, type).second) return;
    } else {
        const auto it = m_selected.find(key);
        if (it == m_selected.end()) return;
        type = it->second;
        m_selected.erase(it);
    }
    // A type outside the recorded range is still in m_selected but has no counter of its own;
    // GetSelCountOfType walks the list for such a type.
    if (type >= 0 && type < kRecordedTypes) m_selectedOfType[static_cast<std::size_t>(type)] += selected ? 1 : -1;
}

// Puts the object at the bottom of the z-order, so that everything else is drawn over it.
CDrawObject* CDisplayList::AddHead(CDrawObject* lpDrawObj)
{
    CheckInsertable(lpDrawObj);
    Passert(lpDrawObj);
    m_ObList.AddHead(lpDrawObj);
    Passert(lpDrawObj->m_pDisplayList == nullptr);
    Attach(lpDrawObj);
    return lpDrawObj;
}

// Puts the object on top of the z-order.
CDrawObject* CDisplayList::AddTail(CDrawObject* lpDrawObj)
{
    CheckInsertable(lpDrawObj);
    Passert(lpDrawObj);
    Passert(lpDrawObj->m_pDisplayList == nullptr);
    m_ObList.AddTail(lpDrawObj);
    Attach(lpDrawObj);
    return lpDrawObj;
}

// Adds the object without Attach: it is drawn and found like the others, but it is missing from
// the counts and the destructor does not delete it. It stays so until something attaches it, as
// storing the list does.
void CDisplayList::AppendUnowned(CDrawObject* pObj)
{
    Passert(nullptr != pObj);
    CheckInsertable(pObj);
    m_ObList.AddTail(pObj);
}

void CDisplayList::InsertBefore(CDrawObject* lpObj, CDrawObject* lpListObj)
{
    CheckInsertable(lpObj);
    Passert(lpObj);
    Passert(lpListObj);
    // The reference object must be in the list; InsertAfter, in contrast, falls back to the top.
    POSITION Pos = m_ObList.Find(lpListObj);
    Passert(Pos != nullptr);
    m_ObList.InsertBefore(Pos, lpObj);
    Passert(lpObj->m_pDisplayList == nullptr);
    Attach(lpObj);
}

void CDisplayList::InsertBefore(CDrawObject* lpObj, POSITION Pos)
{
    CheckInsertable(lpObj);
    Passert(Pos);
    m_ObList.InsertBefore(Pos, lpObj);
    Passert(lpObj->m_pDisplayList == nullptr);
    Attach(lpObj);
}

void CDisplayList::InsertAfter(CDrawObject* lpObj, CDrawObject* lpListObj)
{
    CheckInsertable(lpObj);
    Passert(lpObj);
    Passert(lpListObj);
    POSITION Pos = m_ObList.Find(lpListObj);
    // Without the reference object in the list, the new object goes on top of everything.
    if (!Pos) {
        AddTail(lpObj);
        return;
    }
    m_ObList.InsertAfter(Pos, lpObj);
    Passert(lpObj->m_pDisplayList == nullptr);
    Attach(lpObj);
}

void CDisplayList::InsertAfter(CDrawObject* lpObj, POSITION Pos)
{
    CheckInsertable(lpObj);
    Passert(Pos);
    m_ObList.InsertAfter(Pos, lpObj);
    Passert(lpObj->m_pDisplayList == nullptr);
    Attach(lpObj);
}

// Finds a place that keeps the objects of a layer together. The document's layer list runs from
// the top layer to the bottom one, opposite to the object list. With layers 3, 2, 1 and objects on
// layers 1, 1, 3, a new object of layer 2 looks at layer 1 first and goes above its top-most
// object, giving 1, 1, 2, 3.
void CDisplayList::AddObjectToLayer(CDrawObject* obj)
{
    if (obj && obj->m_pDisplayList) {
        shr::g_Logger.Send(shr::LOG_WARNING, u"AddObjectToLayer belonging to another list!");
        // CheckInsertable refuses an object that has an owner, so it leaves its old list first.
        obj->m_pDisplayList->RemoveObject(obj);
    }
    CheckInsertable(obj);
    if (m_ObList.IsEmpty()) {
        m_ObList.AddTail(obj);
        Attach(obj);
        return;
    }
    const BYTE L = obj->GetLayer();
    // Walking down from the top, the first object met on the layer is its top-most one, and the
    // new object goes directly above it.
    for (POSITION pos = m_ObList.GetTailPosition(); pos;) {
        POSITION at = pos;
        if (static_cast<CDrawObject*>(m_ObList.GetPrev(pos))->GetLayer() == L) {
            m_ObList.InsertAfter(at, obj);
            Attach(obj);
            return;
        }
    }

    IObjectDocument* doc = GetDoc();
    const CLayerList& layerList = doc->GetLayerList();
    Passert(!layerList.empty());
    std::vector<BYTE> ids;
    ids.reserve(layerList.size());
    for (const auto& layer : layerList) ids.push_back(layer ? layer->GetID() : 0);
    const int n = static_cast<int>(ids.size());
    // No object is on this layer yet. As the document's top layer it belongs above everything, and
    // as the bottom layer, tested next, below everything.
    if (ids.front() == L) {
        m_ObList.AddTail(obj);
        Attach(obj);
        return;
    }
    if (ids.back() == L) {
        m_ObList.AddHead(obj);
        Attach(obj);
        return;
    }
    // A layer that is not in the list gives k = n. The first loop then does not run, and the
    // second starts at the last entry, n - 1, treating every layer as above.
    const int k = static_cast<int>(std::find(ids.begin(), ids.end(), L) - ids.begin());
    // The layers below L, nearest first: above the top-most object of one.
    for (int j = k + 1; j < n; ++j) {
        for (POSITION pos = m_ObList.GetTailPosition(); pos;) {
            POSITION at = pos;
            if (static_cast<CDrawObject*>(m_ObList.GetPrev(pos))->GetLayer() == ids[j]) {
                m_ObList.InsertAfter(at, obj);
                Attach(obj);
                return;
            }
        }
    }
    // The layers above L, nearest first: below the bottom-most object of one.
    for (int j = std::min(k, n) - 1; j >= 0; --j) {
        for (POSITION pos = m_ObList.GetHeadPosition(); pos;) {
            POSITION at = pos;
            if (static_cast<CDrawObject*>(m_ObList.GetNext(pos))->GetLayer() == ids[j]) {
                m_ObList.InsertBefore(at, obj);
                Attach(obj);
                return;
            }
        }
    }
    // Reached when no object lies on another layer of the document's list. The literal is never
    // null, so its negation is false and the assertion fails each time.
    Passert(!L"What happened here?");
}

// Inserts a whole run with one walk of the list instead of a search for each object. The pairs are
// handled in order, so an object may name an earlier one of the run as the object below it. For
// (a, null) and (b, a), a goes to the bottom, its place is noted, and b then goes above it.
void CDisplayList::InsertEachAbove(const std::vector<std::pair<CDrawObject*, CDrawObject*>>& objAndBelow)
{
    std::unordered_map<const CDrawObject*, POSITION> places;
    places.reserve(objAndBelow.size());
    for (const auto& [obj, below] : objAndBelow)
        if (below) places.emplace(below, nullptr);
    FindPlaces(places);
    for (const auto& [obj, below] : objAndBelow) {
        const POSITION at = InsertAbovePlace(obj, below, places);
        // a later object of the run may go above this one
        if (const auto own = places.find(obj); own != places.end() && !own->second) own->second = at;
    }
}

// Moves objects within the list, looking up all old and new neighbours in one walk. Both members
// of each pair are in the map, so an object placed above one that moved earlier in the run finds
// its new place. The callback sees each object before it leaves its old place.
void CDisplayList::MoveEachAbove(const std::vector<std::pair<CDrawObject*, CDrawObject*>>& objAndBelow,
                                 const std::function<void(CDrawObject* obj, CDrawObject* below)>& before)
{
    std::unordered_map<const CDrawObject*, POSITION> places;
    places.reserve(2 * objAndBelow.size());
    for (const auto& [obj, below] : objAndBelow) {
        places.emplace(obj, nullptr);
        if (below) places.emplace(below, nullptr);
    }
    FindPlaces(places);
    for (const auto& [obj, below] : objAndBelow) {
        const auto own = places.find(obj);
        // An object that is not in this list is passed over, without a call of the callback.
        if (!own->second) continue;
        TakeOutAt(obj, own->second, before);
        own->second = nullptr;  // its old place is gone before the new one is looked up
        own->second = InsertAbovePlace(obj, below, places);
    }
}

// A null `below`, and one without a known place, both put the object at the bottom. The place is
// returned so that the caller can enter it in its map for later pairs.
POSITION CDisplayList::InsertAbovePlace(CDrawObject* obj, const CDrawObject* below,
                                        const std::unordered_map<const CDrawObject*, POSITION>& places)
{
    CheckInsertable(obj);
    const auto it = below ? places.find(below) : places.end();
    const POSITION above = it != places.end() ? it->second : nullptr;
    const POSITION at = above ? m_ObList.InsertAfter(above, obj) : m_ObList.AddHead(obj);
    Attach(obj);
    return at;
}

void CDisplayList::TakeOutAt(CDrawObject* obj, POSITION at,
                             const std::function<void(CDrawObject* obj, CDrawObject* below)>& before)
{
    POSITION below = at;
    m_ObList.GetPrev(below);
    // The callback runs while the object still has its place and owner, so it can record both.
    // `below` is null for the bottom-most object; it is a separate position, so `at` still points
    // to the object itself.
    if (before) before(obj, below ? CheckedCast(m_ObList.GetAt(below)) : nullptr);
    Release(obj);
    m_ObList.RemoveAt(at);
}

void CDisplayList::FindPlaces(std::unordered_map<const CDrawObject*, POSITION>& places) const
{
    // Counts the places still to find, so the walk ends as soon as the last one is known. Callers
    // pass null places, and those of objects that are not in the list stay null.
    std::size_t missing = places.size();
    for (POSITION pos = m_ObList.GetHeadPosition(); pos && missing;) {
        const POSITION at = pos;
        const auto it = places.find(static_cast<const CDrawObject*>(m_ObList.GetNext(pos)));
        if (it == places.end() || it->second) continue;
        it->second = at;
        --missing;
    }
}

// ---- removal

POSITION CDisplayList::RemoveObject(CDrawObject* lpObj)
{
    Passert(lpObj);
    // Ownership is given up before the search, so the object is without an owner even when it
    // turns out not to be in this list and null is returned.
    Release(lpObj);
    POSITION pos = m_ObList.Find(lpObj);
    if (!pos) return nullptr;
    m_ObList.RemoveAt(pos);
    // The former position: it only tells that the object was found.
    return pos;
}

// The object is deleted whether or not it was found in this list, so the pointer is dead after the
// call in either case.
void CDisplayList::DeleteObject(CDrawObject* lpObj)
{
    Passert(nullptr != lpObj);
    RemoveObject(lpObj);
    delete lpObj;
}

void CDisplayList::RemoveSelected() { TakeOutSelected(false); }

void CDisplayList::DeleteSelected() { TakeOutSelected(true); }

void CDisplayList::TakeOutSelected(bool deleteThem)
{
    std::vector<POSITION> places;
    // The places are gathered first and the objects taken out afterwards, so the walk is over
    // before the list changes.
    for (POSITION pos = m_ObList.GetHeadPosition(); pos;) {
        POSITION at = pos;
        if (GetNext(pos)->IsSelected()) places.push_back(at);
    }
    TakeOut(places, deleteThem);
}

void CDisplayList::TakeOut(const std::vector<POSITION>& places, bool deleteThem)
{
    for (POSITION at : places) {
        CDrawObject* obj = CheckedCast(m_ObList.GetAt(at));
        m_ObList.RemoveAt(at);
        // The object must leave its owner before a delete, or the owner's selection record would
        // keep a dead pointer. Without deleteThem the objects live on unowned, and the caller has
        // to hold them already.
        Release(obj);
        if (deleteThem) delete obj;
    }
}

void CDisplayList::RemoveAll()
{
    while (!m_ObList.IsEmpty()) {
        auto* obj = static_cast<CDrawObject*>(m_ObList.RemoveHead());
        // Objects that are only referred to drop out of the list but are not deleted. Owned ones
        // are disowned first, which takes them out of the counts and the selection record while
        // they still exist.
        if (obj && obj->m_pDisplayList == this) {
            Disown(obj);
            delete obj;
        }
    }
}

// Hands the object to the caller, who must give it a new owner or delete it. An object owned by
// another list keeps that owner. The list must not be empty.
CDrawObject* CDisplayList::RemoveHead()
{
    auto* obj = static_cast<CDrawObject*>(m_ObList.RemoveHead());
    if (obj) Disown(obj);
    return obj;
}

// Without an undo step the object is deleted at once. With one it stays alive, without an owner,
// after the step has been told about it.
void CDisplayList::DeleteObjectUndoable(CDrawObject* obj, IUndoStep* undo)
{
    if (!undo) {
        DeleteObject(obj);
        return;
    }
    Passert(nullptr != obj);
    // one search for both the object below and the removal
    const POSITION at = Find(obj);
    Passert(at != nullptr);
    POSITION below = at;
    m_ObList.GetPrev(below);
    // Recorded while the object is still in place, with its neighbour below, which is null at the
    // bottom.
    undo->AddDelete(*obj, below ? CheckedCast(m_ObList.GetAt(below)) : nullptr, *this);
    Release(obj);
    m_ObList.RemoveAt(at);
}

// Removes many objects with one walk of the list, then treats them in the caller's order. The
// objects are not deleted. The neighbour passed to the callback is the one at that moment, after
// the earlier removals.
void CDisplayList::RemoveEach(const std::vector<CDrawObject*>& objects,
                              const std::function<void(CDrawObject* obj, CDrawObject* below)>& before)
{
    std::unordered_map<const CDrawObject*, POSITION> places;
    places.reserve(objects.size());
    for (CDrawObject* obj : objects) places.emplace(obj, nullptr);
    FindPlaces(places);
    for (CDrawObject* obj : objects) {
        const auto it = places.find(obj);
        if (!it->second) continue;
        TakeOutAt(obj, it->second, before);
        // An object named twice finds no place the second time and is passed over, so its position
        // is not used again after the removal.
        it->second = nullptr;
    }
}

void CDisplayList::DeleteAllUndoable(IUndoStep* undo)
{
    // GetNext moves pos on before the object goes, so the walk survives the removal. Going up from
    // the head, each object is the bottom-most at its turn and is recorded with nothing below it.
    for (POSITION pos = m_ObList.GetHeadPosition(); pos;) DeleteObjectUndoable(GetNext(pos), undo);
}

// ---- moving between lists

void CDisplayList::MoveBefore(CDisplayList& SrcList, CDrawObject* lpRefObj)
{
    Passert(lpRefObj);
    POSITION Pos = m_ObList.Find(lpRefObj);
    Passert(Pos != nullptr);
    while (!SrcList.IsEmpty()) {
        // Taken from the tail, with each object going before the one placed last, the source order
        // is kept: a, b, c moved before r gives a, b, c, r.
        auto* lpDrawObj = static_cast<CDrawObject*>(SrcList.m_ObList.RemoveTail());
        Passert(lpDrawObj->m_pDisplayList == &SrcList);
        // Disowned from the source before the insertion, since the assertion below requires an
        // object without an owner.
        SrcList.Disown(lpDrawObj);
        Pos = m_ObList.InsertBefore(Pos, lpDrawObj);
        Passert(lpDrawObj->m_pDisplayList == nullptr);
        Attach(lpDrawObj);
    }
}

void CDisplayList::MoveAfter(CDisplayList& SrcList, CDrawObject* lpRefObj)
{
    Passert(lpRefObj);
    POSITION Pos = m_ObList.Find(lpRefObj);
    Passert(Pos != nullptr);
    while (!SrcList.IsEmpty()) {
        // Taken from the head, with each object going after the one placed last, the order is kept
        // here too: a, b, c moved after r gives r, a, b, c.
        auto* lpDrawObj = static_cast<CDrawObject*>(SrcList.m_ObList.RemoveHead());
        Passert(lpDrawObj->m_pDisplayList == &SrcList);
        SrcList.Disown(lpDrawObj);
        Pos = m_ObList.InsertAfter(Pos, lpDrawObj);
        Passert(lpDrawObj->m_pDisplayList == nullptr);
        Attach(lpDrawObj);
    }
}

// ---- navigation

CDrawObject* CDisplayList::GetFirstObject() const
{
    return m_ObList.IsEmpty() ? nullptr : CheckedCast(m_ObList.GetHead());
}

CDrawObject* CDisplayList::GetLastObject() const
{
    return m_ObList.IsEmpty() ? nullptr : CheckedCast(m_ObList.GetTail());
}

// The next object down, or null at the bottom. Each call searches the whole list for its starting
// point, so a loop over many objects should step through positions instead.
CDrawObject* CDisplayList::GetPrevObject(const CDrawObject* lpThisObject) const
{
    Passert(lpThisObject);
    POSITION Pos = Find(lpThisObject);
    Passert(Pos != nullptr);
    m_ObList.GetPrev(Pos);
    return Pos ? CheckedCast(m_ObList.GetAt(Pos)) : nullptr;
}

// The next object up, or null on top, with the same search for each call.
CDrawObject* CDisplayList::GetNextObject(const CDrawObject* lpThisObject) const
{
    Passert(lpThisObject);
    POSITION Pos = Find(lpThisObject);
    Passert(Pos != nullptr);
    m_ObList.GetNext(Pos);
    return Pos ? CheckedCast(m_ObList.GetAt(Pos)) : nullptr;
}

CDrawObject* CDisplayList::GetNext(POSITION& pos) const { return CheckedCast(m_ObList.GetNext(pos)); }

CDrawObject* CDisplayList::GetPrev(POSITION& pos) const { return CheckedCast(m_ObList.GetPrev(pos)); }

// The cast only fits the pointer to the list's interface; the object is not changed.
POSITION CDisplayList::Find(const CDrawObject* lpThisObject) const
{
    Passert(lpThisObject);
    return m_ObList.Find(const_cast<CDrawObject*>(lpThisObject));
}

// The bottom-most object of the layer, as the walk goes up from the head.
CDrawObject* CDisplayList::GetFirstObjectOfLayer(BYTE layer) const
{
    for (POSITION pos = GetHeadPosition(); pos;) {
        CDrawObject* obj = GetNext(pos);
        if (obj->GetLayer() == layer) return obj;
    }
    return nullptr;
}

// The top-most object of the layer, as the walk comes down from the tail.
CDrawObject* CDisplayList::GetLastObjectOfLayer(BYTE layer) const
{
    for (POSITION pos = GetTailPosition(); pos;) {
        CDrawObject* obj = GetPrev(pos);
        if (obj->GetLayer() == layer) return obj;
    }
    return nullptr;
}

// ---- whole list

void CDisplayList::SetOwnerOfAll()
{
    // Takes over objects from other lists as well, since Attach releases them from their former
    // owner first.
    for (POSITION pos = GetHeadPosition(); pos;) Attach(GetNext(pos));
}

void CDisplayList::SetLayerOfAll(BYTE layer)
{
    // Only the layer number changes: the objects keep their places, and none is sorted into the
    // order of the document's layers.
    for (POSITION pos = GetHeadPosition(); pos;) GetNext(pos)->SetLayer(layer);
}

void CDisplayList::ForEach(const std::function<void(CDrawObject*)>& fn)
{
    // The position moves on before the function is called, so the function may remove the object
    // it is given, but not the one after it.
    for (POSITION pos = GetHeadPosition(); pos;) fn(GetNext(pos));
}

void CDisplayList::ForEachConst(const std::function<void(const CDrawObject*)>& fn) const
{
    for (POSITION pos = GetHeadPosition(); pos;) fn(GetNext(pos));
}

// The matches come in z-order, from the bottom up.
std::vector<CDrawObject*> CDisplayList::FindAll(const std::function<bool(const CDrawObject*)>& pred) const
{
    std::vector<CDrawObject*> out;
    for (POSITION pos = GetHeadPosition(); pos;) {
        CDrawObject* obj = GetNext(pos);
        if (pred(obj)) out.push_back(obj);
    }
    return out;
}

// Gives the bottom-most match and stops there.
CDrawObject* CDisplayList::FindFirst(const std::function<bool(const CDrawObject*)>& pred) const
{
    for (POSITION pos = GetHeadPosition(); pos;) {
        CDrawObject* obj = GetNext(pos);
        if (pred(obj)) return obj;
    }
    return nullptr;
}

namespace {

// Labels are placed again from the object's points alone, and can widen
// its bounds: the bounds are taken after them.
void RecalcAfterTransform(CDrawObject& obj)
{
    if (!obj.GetLabels().IsEmpty()) obj.UpdateLabels();
    obj.RecalcBounds();
    obj.RecalcMeasures();
}

// Every object in turn, with a progress gauge when asked.
template <class Step>
void WalkWithGauge(CDisplayList& list, bool progress, Step step)
{
    if (list.IsEmpty()) return;
    std::unique_ptr<GPlxProgress> gauge;
    if (progress) gauge = std::make_unique<GPlxProgress>(u"Modifying Coordinates...", GAUGE_TIME_ESTIMATE, 100);
    const int n = list.GetCount();
    int i = 0;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        CDrawObject* obj = list.GetNext(pos);
        // The gauge moves before the work on an object: with 4 objects it shows 0.25 as the first
        // one starts and 1 as the last one does.
        if (gauge) gauge->ProgressProportion(static_cast<double>(++i) / n);
        step(*obj);
    }
}

}  // namespace

// Without recalc, the labels, bounds and measures are not taken again here, and that step is left
// to the caller.
void CDisplayList::TransformAll(const DMat2& m, bool recalc, bool progress)
{
    WalkWithGauge(*this, progress, [&](CDrawObject& obj) {
        obj.Transform(m);
        if (recalc) RecalcAfterTransform(obj);
    });
}

void CDisplayList::RetransformAll(const DMat2& toWorld, const DMat2& toLogical, bool progress)
{
    // An object's transforms and recalculation touch that object alone.
    WalkWithGauge(*this, progress, [&](CDrawObject& obj) {
        // The order of the two transforms matters, as matrices do not commute. The recalculation
        // follows the second one, so it is done once for each object and not for the coordinates
        // in between.
        obj.Transform(toWorld);
        obj.Transform(toLogical);
        RecalcAfterTransform(obj);
    });
}

bool CDisplayList::ProjectAll(const PositionLib::CoordinateSystemTransformer& t, bool skipImages)
{
    for (POSITION pos = GetHeadPosition(); pos;) {
        CDrawObject* obj = GetNext(pos);
        // Skipped images and backdrops keep their old coordinates and bounds.
        if (skipImages && (obj->Type() == VTOBJ_BITMAP || obj->Type() == VTOBJ_BACKDROP)) continue;
        obj->Project(t);
        obj->RecalcBounds();
    }
    return true;
}

// ---- z-order

void CDisplayList::MoveSelectedToEnd(bool front)
{
    // From the bottom-most selected object upward (to the front) or from the
    // top-most downward (to the back), the selected objects leave the list
    // in their order and return next to the run of the first one's layer.
    CDrawObject* pObj = front ? GetFirstSelected() : GetLastSelected();
    // At least one object must be selected.
    Passert(nullptr != pObj);
    const BYTE L = pObj->GetLayer();
    // A temporary list that owns the objects while they are out of this one. With a, b*, c, d* on
    // one layer, where * marks the selected ones, moving to the front gives a, c, b*, d* and
    // moving to the back gives b*, d*, a, c.
    CDisplayList moved;
    for (POSITION pos = Find(pObj); pos;) {
        POSITION at = pos;
        CDrawObject* obj = front ? GetNext(pos) : GetPrev(pos);
        if (!obj->IsSelected()) continue;
        m_ObList.RemoveAt(at);
        // The walk goes up for the front and down for the back, so adding at the opposite ends
        // keeps the z-order in both cases.
        if (front)
            moved.m_ObList.AddTail(obj);
        else
            moved.m_ObList.AddHead(obj);
        // Attach also takes the object from this list's counts. MoveAfter and MoveBefore assert
        // that the source list owns what they take.
        moved.Attach(obj);
    }
    // The selected objects are out by now, so this finds an unselected object of the layer. All of
    // them go next to it, those of other layers too.
    if (CDrawObject* t = front ? GetLastObjectOfLayer(L) : GetFirstObjectOfLayer(L)) {
        if (front)
            MoveAfter(moved, t);
        else
            MoveBefore(moved, t);
        return;
    }
    // No unselected object of that layer is left to stand beside, so each object is placed by its
    // own layer. RemoveHead clears the owner, as an insertion requires.
    while (!moved.IsEmpty()) {
        AddObjectToLayer(moved.RemoveHead());
    }
}

void CDisplayList::StepSelected(bool forward)
{
    // Only the bottom-most selected object moves, and only past an object of its own layer.
    CDrawObject* pObj = GetFirstSelected();
    Passert(nullptr != pObj);
    POSITION pos = Find(pObj);
    POSITION other = pos;
    if (forward)
        m_ObList.GetNext(other);
    else
        m_ObList.GetPrev(other);
    // Nothing happens at the end of the list, or when the neighbour is on another layer.
    if (!other || CheckedCast(m_ObList.GetAt(other))->GetLayer() != pObj->GetLayer()) return;
    // Only the place changes. The object stays owned by this list, so the counts and the selection
    // record need no update.
    m_ObList.RemoveAt(pos);
    if (forward)
        m_ObList.InsertAfter(other, pObj);
    else
        m_ObList.InsertBefore(other, pObj);
}

void CDisplayList::MoveSelectedToFront() { MoveSelectedToEnd(true); }
void CDisplayList::MoveSelectedToBack() { MoveSelectedToEnd(false); }
void CDisplayList::MoveSelectedForward() { StepSelected(true); }
void CDisplayList::MoveSelectedBackward() { StepSelected(false); }

void CDisplayList::ReassignSelectedLayer(BYTE layer)
{
    CDrawObject* pObj = GetLastSelected();
    Passert(nullptr != pObj);
    // The selection is taken first, top to bottom, so that an object that
    // lands below the walk is not met again.
    std::vector<CDrawObject*> selected;
    for (POSITION pos = Find(pObj); pos;) {
        CDrawObject* obj = GetPrev(pos);
        if (obj->IsSelected()) selected.push_back(obj);
    }
    // Each object goes above the top-most one of the new layer. Because the run starts with the
    // top object, the last one handled ends on top: a below b comes out as b below a.
    for (CDrawObject* obj : selected) {
        RemoveObject(obj);
        // The layer is set before the insertion, because AddObjectToLayer chooses the place by it.
        obj->SetLayer(layer);
        AddObjectToLayer(obj);
    }
}

void CDisplayList::MoveSelectedToLayer(BYTE layer, IUndoStep* undo)
{
    if (undo) {
        CDrawObject* below = nullptr;
        // Every object is recorded, not just the selected ones, with its neighbour below and its
        // present layer. This has to come before the move, which changes both.
        for (POSITION pos = GetHeadPosition(); pos;) {
            CDrawObject* obj = GetNext(pos);
            undo->AddLayerArrange(*obj, below, *this, obj->GetLayer());
            below = obj;
        }
    }
    ReassignSelectedLayer(layer);
}

// ---- drawing

void CDisplayList::Draw(GraphicsPX& g, const CRect* clip, bool selectedOnly, bool ignoreLayerVisibility)
{
    // Vertex and end marks reach beyond an object's bounds, so the bounds are widened by this much
    // before the clip test.
    const int m = MarkerMargin(g.GetVertexMarkSize(), g.GetEndPointMarkSize());
    for (POSITION pos = GetHeadPosition(); pos;) {
        CDrawObject* obj = GetNext(pos);
        CRect test;
        if (obj->HasValidCoordinates()) {
            test = obj->GetBounds();
            test.InflateRect(m, m);
        }
        CRect both;
        // Bounds matter only against a clip: with a null clip, objects without valid coordinates
        // reach their Draw as well.
        if (clip && !both.IntersectRect(test, *clip)) continue;
        if (selectedOnly && !obj->IsSelected()) continue;
        if (!ignoreLayerVisibility && !LayerVisible(obj)) continue;
        obj->Draw(g);
    }
}

namespace {

// The logical rectangle that device rows 0 .. rows - 1 (width pixels
// wide, widened by the margin in pixels) show through the transform.
CRect DeviceRowsToLogical(const shr::Mat3d& t, double width, double rows, double margin)
{
    // The transform scales and moves (no turn): invert each axis.
    const double sx = t.m[0][0], sy = t.m[1][1], dx = t.m[2][0], dy = t.m[2][1];
    // A zero scale cannot be inverted, so a rectangle of half the int range stands for no limit.
    if (sx == 0 || sy == 0) return CRect(INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2);
    // With a scale of 2, an offset of 10, a width of 100 and a margin of 2, x0 is (-2 - 10) / 2 =
    // -6 and x1 is (100 + 2 - 10) / 2 = 46.
    const double x0 = (-margin - dx) / sx, x1 = (width + margin - dx) / sx;
    const double y0 = (-margin - dy) / sy, y1 = (rows + margin - dy) / sy;
    const auto clampInt = [](double v) {
        // Clamped to half the int range, so that adding 1 below cannot overflow.
        return static_cast<int>(std::clamp(std::floor(v), static_cast<double>(INT_MIN / 2), static_cast<double>(INT_MAX / 2)));
    };
    // A negative scale swaps the two ends, hence the min and max. The values are rounded down, so
    // the far sides get 1 more to take in the last partial unit: 46 becomes 47.
    CRect r(clampInt(std::min(x0, x1)), clampInt(std::min(y0, y1)), clampInt(std::max(x0, x1)) + 1,
            clampInt(std::max(y0, y1)) + 1);
    return r;
}

}  // namespace

void CDisplayList::DrawForExportInBands(GraphicsPX& g, IExportContext& ctx, bool selectedOnly)
{
    // Each band runs through the whole list again, clipped to its own rows. A band without height
    // ends the loop, as does a non-zero answer from ProcessBand.
    for (shr::Box2d band = g.GetBandBBox(); band.Height() > 0; band = g.GetBandBBox()) {
        // Only the objects that reach the band's rows (and a pixel or two
        // beside them) are drawn into it.
        const CRect clip = DeviceRowsToLogical(g.GetTransform(), band.Width(), band.Height(), 2.0);
        DrawForExport(g, ctx, selectedOnly, true, &clip);
        if (g.ProcessBand() != 0) break;
    }
}

namespace {

// Whether what the object draws may reach the clip: its bounds hold half
// its line's width, and the mitred corners of a wide line reach out to
// twice the width beyond them.
bool ReachesClip(const CDrawObject& obj, const CRect& clip)
{
    const CRect b = obj.GetBounds();
    const CLineAttr* line = obj.GetLineAttr();
    // A line of width 10 gives a margin of 20 on each side. The sums are done in 64 bits, as
    // bounds near the end of the range would overflow otherwise.
    const long long m = line && line->m_width > 0 ? 2LL * line->m_width : 0;
    const auto lo = [](long long v) { return std::max<long long>(v, LONG_MIN); };
    const auto hi = [](long long v) { return std::min<long long>(v, LONG_MAX); };
    // Compared side by side and not by an intersection, which is empty for a rectangle without
    // width or height: a vertical line at x = 5 still reaches a clip from 0 to 10. Objects that
    // only touch the clip's edge do not count.
    return lo(static_cast<long long>(std::min(b.left, b.right)) - m) < std::max(clip.left, clip.right) &&
           hi(static_cast<long long>(std::max(b.left, b.right)) + m) > std::min(clip.left, clip.right) &&
           lo(static_cast<long long>(std::min(b.top, b.bottom)) - m) < std::max(clip.top, clip.bottom) &&
           hi(static_cast<long long>(std::max(b.top, b.bottom)) + m) > std::min(clip.top, clip.bottom);
}

}  // namespace

void CDisplayList::DrawForExport(GraphicsPX& g, IExportContext& ctx, bool selectedOnly, bool groupByLayer,
                                 const CRect* clip)
{
    // 255 stands for no layer opened yet.
    int open = 255;
    IObjectDocument* doc = GetDoc();
    for (POSITION pos = GetHeadPosition(); pos;) {
        CDrawObject* obj = GetNext(pos);
        std::shared_ptr<CLayer> layer = doc->GetLayerById(obj->GetLayer());
        // A layer the document does not know is an internal error here, whereas Draw treats it as
        // visible.
        Passert(layer);
        if (!layer->m_Visible) continue;
        // A group ends whenever the layer changes in z-order, so one layer can open more than
        // once: objects on layers 1, 1, 2, 1 give three groups.
        if (groupByLayer && obj->GetLayer() != open) {
            if (open != 255) ctx.LayerMarker(true, CString());
            ctx.LayerMarker(false, layer->GetName());
            open = obj->GetLayer();
        }
        // The clip and selection tests come after the markers, so each band gets the same sequence
        // of layers even when no object of a layer reaches it.
        if (clip && !(obj->HasValidCoordinates() && ReachesClip(*obj, *clip))) continue;
        if (!selectedOnly || obj->IsSelected()) {
            ctx.BeginObject();
            obj->DrawForExport(g, ctx);
        }
    }
    // Closes the last group; it is also sent when no visible object has opened one.
    if (groupByLayer) ctx.LayerMarker(true, CString());
}

void CDisplayList::DrawSelectionHandles(GraphicsPX& g, const CRect* clip)
{
    if (IsEmpty()) return;
    UseSelectionStyle(g);
    for (POSITION pos = GetHeadPosition(); pos;) {
        CDrawObject* obj = GetNext(pos);
        if (!obj->HasValidCoordinates()) continue;
        CRect r = obj->GetBounds();
        // One unit more on each far side gives flat bounds, such as those of a horizontal line, an
        // area, without which the intersection would be empty.
        ++r.right;
        ++r.bottom;
        CRect both;
        if (clip && !both.IntersectRect(r, *clip)) continue;
        if (obj->IsSelected()) obj->DrawVertexHandles(g);
    }
}

// ---- selection

CDrawObject* CDisplayList::GetFirstSelected() const
{
    // The record keeps no z-order, so it can answer only when none or one is selected. With two or
    // more the list is walked from the bottom.
    if (SelectionRecordHolds() && m_selected.size() <= 1)
        return m_selected.empty() ? nullptr : m_selected.begin()->first;
    return FindFirst([](const CDrawObject* o) { return o->IsSelected(); });
}

CDrawObject* CDisplayList::GetLastSelected() const
{
    // The same shortcut as in GetFirstSelected; otherwise the walk comes down from the top.
    if (SelectionRecordHolds() && m_selected.size() <= 1)
        return m_selected.empty() ? nullptr : m_selected.begin()->first;
    for (POSITION pos = GetTailPosition(); pos;) {
        CDrawObject* obj = GetPrev(pos);
        if (obj->IsSelected()) return obj;
    }
    return nullptr;
}

CDrawObject* CDisplayList::NearestSelected(const CDrawObject* lpThisObject, bool above) const
{
    Passert(lpThisObject);
    // none other selected: no walk
    if (SelectionRecordHolds() && m_selected.size() - (lpThisObject->IsSelected() ? 1 : 0) == 0) return nullptr;
    POSITION Pos = Find(lpThisObject);
    Passert(Pos != nullptr);
    // The first step leaves the object itself, so it is never its own answer. The loop has no step
    // of its own, as GetNext and GetPrev move the position.
    for (above ? m_ObList.GetNext(Pos) : m_ObList.GetPrev(Pos); Pos;) {
        CDrawObject* obj = above ? GetNext(Pos) : GetPrev(Pos);
        if (obj->IsSelected()) return obj;
    }
    return nullptr;
}

CDrawObject* CDisplayList::GetNextSelected(const CDrawObject* lpThisObject) const
{
    return NearestSelected(lpThisObject, true);
}

CDrawObject* CDisplayList::GetPrevSelected(const CDrawObject* lpThisObject) const
{
    return NearestSelected(lpThisObject, false);
}

int CDisplayList::GetSelCount() const
{
    if (SelectionRecordHolds()) return static_cast<int>(m_selected.size());
    int n = 0;
    for (POSITION pos = GetHeadPosition(); pos;)
        if (GetNext(pos)->IsSelected()) ++n;
    return n;
}

std::vector<CDrawObject*> CDisplayList::GetSelectedUnordered() const
{
    // The walk gives z-order and the record does not, so callers must not rely on either order.
    if (!SelectionRecordHolds()) return FindAll([](const CDrawObject* o) { return o->IsSelected(); });
    std::vector<CDrawObject*> out;
    out.reserve(m_selected.size());
    for (const auto& entry : m_selected) out.push_back(entry.first);
    return out;
}

bool CDisplayList::AnySelected(const std::function<bool(const CDrawObject*)>& pred) const
{
    if (!SelectionRecordHolds()) return FindFirst([&](const CDrawObject* o) { return o->IsSelected() && pred(o); });
    // The predicate must not change the selection, since that would alter the record while it is
    // being walked. An empty selection answers false.
    return std::any_of(m_selected.begin(), m_selected.end(), [&](const auto& entry) { return pred(entry.first); });
}

void CDisplayList::SelectAll(bool includeLocked)
{
    for (POSITION pos = GetHeadPosition(); pos;) {
        CDrawObject* obj = GetNext(pos);
        // Objects on locked layers are actively deselected, not just passed over, so an earlier
        // selection of them does not survive.
        if (!includeLocked && LayerLocked(obj))
            obj->Deselect();
        else
            obj->Select(false);
    }
}

void CDisplayList::SelectAllOnLayer(BYTE layer)
{
    DeselectAll();
    for (POSITION pos = GetHeadPosition(); pos;) {
        CDrawObject* obj = GetNext(pos);
        // Whether the layer is locked plays no part here, unlike in SelectAll.
        if (obj->GetLayer() == layer) obj->Select(false);
    }
}

void CDisplayList::DeselectAll()
{
    for (POSITION pos = GetHeadPosition(); pos;) GetNext(pos)->Deselect();
}

void CDisplayList::InvertSelection()
{
    for (POSITION pos = GetHeadPosition(); pos;) {
        CDrawObject* obj = GetNext(pos);
        // Objects on locked layers end up deselected whatever their state was.
        if (obj->IsSelected() || LayerLocked(obj))
            obj->Deselect();
        else
            obj->Select(false);
    }
}

int CDisplayList::SelectInRect(const CRect& r, bool touch)
{
    int n = 0;
    for (POSITION pos = GetTailPosition(); pos;) {
        CDrawObject* obj = GetPrev(pos);
        // Adds to the present selection and deselects nothing. The count includes objects that
        // were selected before.
        if (obj->IsInRect(r, touch)) {
            obj->Select(false);
            ++n;
        }
    }
    return n;
}

namespace {

// Points on the edge count as covered, and the sides may come in either order.
bool Covers(const CRect& b, const DPoint2& c)
{
    return c.x >= std::min(b.left, b.right) && c.x <= std::max(b.left, b.right) && c.y >= std::min(b.top, b.bottom) &&
           c.y <= std::max(b.top, b.bottom);
}

}  // namespace

CDrawObject* CDisplayList::FindObjectInRect(const CDrawObject* start, const CRect& r, bool touch) const
{
    // Converted to double before adding, so large coordinates do not overflow.
    const DPoint2 c((r.left + static_cast<double>(r.right)) / 2.0, (r.top + static_cast<double>(r.bottom)) / 2.0);
    std::vector<CDrawObject*> found;
    // Taken from the top down. An image fills its bounds: where one is
    // drawn, the images below it are hidden, and a pick there cannot mean
    // them, however near their centres lie.
    bool imageDrawnAbove = false;
    const auto consider = [&](CDrawObject* obj) {
        const bool imageAtCentre = IsImageObject(obj) && Covers(obj->GetBounds(), c);
        // An image hidden at the centre is dropped even if it meets the rectangle. Objects that
        // are not images are still taken, whatever lies above them.
        if (imageAtCentre && imageDrawnAbove) return;
        if (obj->IsInRect(r, touch)) found.push_back(obj);
        // Set after the image itself was considered, so the top-most one stays a candidate. An
        // invisible image hides nothing.
        if (imageAtCentre && obj->HasValidCoordinates() && obj->IsVisible()) imageDrawnAbove = true;
    };
    // The index of a long list when it is current, else a scan.
    bool indexed = false;
    // The index is asked only without a start object, as the limit to the objects above it is
    // applied in the scan.
    if (!start && GetCount() >= plotix::PickIndex::kMinObjects) {
        if (!m_pickIndex) m_pickIndex = std::make_unique<plotix::PickIndex>();
        // The index's nearest object stands unless it is an image, which
        // one above it may hide.
        CDrawObject* picked = nullptr;
        if (touch && m_pickIndex->PickNearest(*this, r, picked) && !(picked && IsImageObject(picked))) return picked;
        std::vector<CDrawObject*> meeting;  // from the top
        indexed = m_pickIndex->Candidates(*this, r, meeting);
        if (indexed)
            for (CDrawObject* obj : meeting) consider(obj);
    }
    if (!indexed) {
        // With a start object, only the objects above it: a pick with the
        // last one as start takes the next one up.
        POSITION stop = nullptr;
        if (start) {
            stop = Find(start);
            // A start object that is not in the list gives no pick at all, instead of a scan of
            // everything.
            if (!stop) return nullptr;
        }
        for (POSITION pos = GetTailPosition(); pos && pos != stop;) consider(GetPrev(pos));
    }
    if (found.empty()) return nullptr;
    if (found.size() == 1) return found.front();
    CDrawObject* best = nullptr;
    double bestDist = DBL_MAX;
    for (CDrawObject* obj : found) {
        const double d = plotix::PickDistance(*obj, c);
        // Candidates come from the top down and the comparison is strict, so a tie goes to the
        // upper one: distances 5, 3, 3 pick the second. The first is always taken, so there is an
        // answer even if no distance compares as smaller.
        if (!best || d < bestDist) {
            best = obj;
            bestDist = d;
        }
    }
    return best;
}

CDrawObject* CDisplayList::FindObjectAtPoint(const CDrawObject* start, CPoint p) const
{
    // Searches a square of 20000 logical units a side around the point; objects that only touch it
    // count as well.
    const CRect r(p.x - 10000, p.y - 10000, p.x + 10000, p.y + 10000);
    return FindObjectInRect(start, r, true);
}

void CDisplayList::BuildSelectionSections(IPropertyInspector& inspector)
{
    // A single selected object fills in its own sections; for more than one, the sections below
    // are given the list itself.
    if (GetSelCount() == 1) {
        GetFirstSelected()->FillPropertySections(inspector, *this);
        return;
    }
    WORD F = 0;
    bool oneType = true;
    const CDrawObject* first = GetFirstSelected();
    for (POSITION pos = GetHeadPosition(); pos;) {
        const CDrawObject* obj = GetNext(pos);
        if (!obj->IsSelected()) continue;
        // The flags are joined, so a section appears as soon as one selected object has the
        // attribute, even if the others lack it.
        F |= obj->GetAttrFlags();
        if (first && obj->Type() != first->Type()) oneType = false;
    }
    const bool text = (F & (ATTR_TEXT | ATTR_MTTEXT)) != 0;
    const short type = first ? first->Type() : static_cast<short>(VTOBJ_NONE);
    // One text object in the selection is enough to leave out the data attributes, and the label
    // position further down.
    if (!text && type != VTOBJ_BACKDROP) inspector.AddSection(PropertySection::DataAttributes, *this, u"Data Attributes");
    if (F & ATTR_LINE) inspector.AddSection(PropertySection::Line, *this, u"Line Properties");
    if (F & ATTR_FILL) inspector.AddSection(PropertySection::Fill, *this, nullptr);
    if (F & ATTR_MARKER) inspector.AddSection(PropertySection::Symbol, *this, nullptr);
    if (F & ATTR_MTTEXT) inspector.AddSection(PropertySection::MultiLineText, *this, nullptr);
    if (F & ATTR_TEXT) inspector.AddSection(PropertySection::RegularText, *this, nullptr);
    if (oneType && !text && type != VTOBJ_BACKDROP) inspector.AddSection(PropertySection::LabelPosition, *this, nullptr);
}

// ---- queries

bool CDisplayList::AllSelectedSameType() const
{
    const CDrawObject* pObj = GetFirstSelected();
    Passert(pObj);
    const short type = pObj->Type();
    // Asks for a counterexample, so the search can stop at the first object of another type.
    return !AnySelected([type](const CDrawObject* o) { return o->Type() != type; });
}

int CDisplayList::GetSelCountOfType(short type) const
{
    // The recorded kind is the one noted when the object was selected. Types without a counter are
    // counted by a walk.
    if (SelectionRecordHolds() && type >= 0 && type < kRecordedTypes)
        return m_selectedOfType[static_cast<std::size_t>(type)];
    return static_cast<int>(FindAll([type](const CDrawObject* o) { return o->IsSelected() && o->Type() == type; }).size());
}

CDrawObject* CDisplayList::GetFirstSelectedOfType(short type) const
{
    // The count usually comes from the record, which spares a walk when there is nothing to find.
    if (GetSelCountOfType(type) == 0) return nullptr;
    return FindFirst([type](const CDrawObject* o) { return o->IsSelected() && o->Type() == type; });
}

int CDisplayList::GetCountOfType(short type) const
{
    if (SelectionRecordHolds() && type >= 0 && type < kRecordedTypes) return m_ownedOfType[static_cast<std::size_t>(type)];
    return static_cast<int>(FindAll([type](const CDrawObject* o) { return o->Type() == type; }).size());
}

CDrawObject* CDisplayList::GetFirstWithAttr(WORD mask) const
{
    return FindFirst([mask](const CDrawObject* o) { return (o->GetAttrFlags() & mask) != 0; });
}

CDrawObject* CDisplayList::GetFirstSelectedWithAttr(WORD mask) const
{
    if (GetSelCount() == 0) return nullptr;
    return FindFirst([mask](const CDrawObject* o) { return o->IsSelected() && (o->GetAttrFlags() & mask) != 0; });
}

bool CDisplayList::AnySelectedHasValidGeometry() const
{
    // True when at least one selected object's IsGeometryValid answers false; an empty selection
    // gives false.
    return AnySelected([](const CDrawObject* o) { return !o->IsGeometryValid(); });
}

bool CDisplayList::NoSelectedWithStatusBit4() const
{
    // An empty selection gives true.
    return !AnySelected([](const CDrawObject* o) { return (o->GetStatus() & STATUS_BIT4) != 0; });
}

int CDisplayList::CountMarkersWithFlag() const
{
    return static_cast<int>(FindAll([](const CDrawObject* o) {
                                auto* marker = dynamic_cast<const CDrawMarker*>(o);
                                // The cast drops everything that is not a marker. The whole list
                                // is counted, selected or not.
                                return marker && marker->GetPolygonMarker() != 0;
                            }).size());
}

void CDisplayList::SetSelectedVisible(bool visible, IUndoStep* undo)
{
    for (POSITION pos = GetHeadPosition(); pos;) {
        CDrawObject* obj = GetNext(pos);
        if (!obj->IsSelected()) continue;
        // The state is recorded before it changes, so the step holds the old visibility.
        RecordObjectStateUndo(*obj, undo);
        obj->SetVisible(visible);
    }
}

void CDisplayList::RecalcAllBounds()
{
    for (POSITION pos = GetHeadPosition(); pos;) GetNext(pos)->RecalcBounds();
}

void CDisplayList::RecalcSelectedBounds()
{
    for (POSITION pos = GetHeadPosition(); pos;) {
        CDrawObject* obj = GetNext(pos);
        if (obj->IsSelected()) obj->RecalcBounds();
    }
}

// ---- data fields

void CDisplayList::CollectFieldValues(CStringArray& values, const CString& strField, BYTE layer) const
{
    Passert(!strField.IsEmpty());
    IObjectDocument* doc = GetDoc();
    const int iFieldPos = doc->FindField(strField);
    Passert(iFieldPos >= 0);
    Passert(iFieldPos < doc->GetFieldCount());
    for (POSITION pos = GetHeadPosition(); pos;) {
        const CDrawObject* obj = GetNext(pos);
        if (obj->GetLayer() != layer) continue;
        const CString value = obj->GetAttribute(iFieldPos);
        if (value.IsEmpty()) continue;
        const auto& v = values.vec();
        // Values already in the array count as seen, so calls for several layers build up one set
        // without duplicates. New values follow in z-order, and each is compared with all earlier
        // ones, which is slow for many different values.
        if (std::find(v.begin(), v.end(), value) == v.end()) values.Add(value);
    }
}

void CDisplayList::GetFieldValueRange(double& minValue, double& maxValue, const CString& field, BYTE layer) const
{
    // Starts as an inverted range. If no object of the layer has a numeric value, the caller gets
    // a minimum of DBL_MAX and a maximum of -DBL_MAX, so min > max means none was found.
    double lo = DBL_MAX, hi = -DBL_MAX;
    const int index = GetDoc()->FindField(field);
    for (POSITION pos = GetHeadPosition(); pos;) {
        const CDrawObject* obj = GetNext(pos);
        if (obj->GetLayer() != layer) continue;
        const CString value = obj->GetAttribute(index);
        if (!IsNumericString(value)) continue;
        const double v = ParseNumber(value);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    minValue = lo;
    maxValue = hi;
}

// ---- snapping

void CDisplayList::SnapPolylineEnds(CDrawPolyline* o, IUndoStep* undo)
{
    // Moves each end of the line onto the nearest end of another line on the same layer, if one
    // lies within the snap tolerance. Only this line changes, and not at all on a locked layer.
    if (!o || IsEmpty() || LayerLocked(o)) return;
    IObjectDocument* doc = GetDoc();
    const double t = doc->GetSnapTolerance();
    if (!(t > 0.0) || o->GetPointCount() < 1) return;
    // Both ends are copied before anything moves, so the searches measure from the original
    // positions.
    const DPoint2 S = o->GetRealStartPoint(), E = o->GetRealEndPoint();
    double bestStart = 2147483647.0, bestEnd = 2147483647.0;
    const CDrawPolyline* startTo = nullptr;
    const CDrawPolyline* endTo = nullptr;
    bool startToFirst = false, endToFirst = false;
    for (POSITION pos = GetHeadPosition(); pos;) {
        const auto* p = dynamic_cast<const CDrawPolyline*>(GetNext(pos));
        // The line itself is left out, so its start never snaps to its own end.
        if (!p || p == o || p->GetLayer() != o->GetLayer() || p->GetPointCount() < 1) continue;
        const DPoint2 s = p->GetRealStartPoint(), e = p->GetRealEndPoint();
        const auto dist = [](const DPoint2& a, const DPoint2& b) { return std::hypot(a.x - b.x, a.y - b.y); };
        double d = dist(s, S);
        // Nearer wins: with a tolerance of 5, an end 3 away beats one 4 away. Equal distances keep
        // the one found first, which is the line lower in the list.
        if (d <= t && d < bestStart) bestStart = d, startTo = p, startToFirst = true;
        d = dist(e, S);
        if (d <= t && d < bestStart) bestStart = d, startTo = p, startToFirst = false;
        d = dist(e, E);
        if (d <= t && d < bestEnd) bestEnd = d, endTo = p, endToFirst = false;
        d = dist(s, E);
        if (d <= t && d < bestEnd) bestEnd = d, endTo = p, endToFirst = true;
    }
    IObjectView* view = GetView(true);
    const auto snap = [&](const CDrawPolyline* to, bool toFirst, bool start) {
        const int n = o->GetPointCount();
        const int i = start ? 0 : n - 1;
        const int j = toFirst ? 0 : to->GetPointCount() - 1;
        DPoint2* real = o->GetRealPoints();
        DPoint2* logical = o->GetLogicalPoints();
        // Recorded before the two assignments below overwrite the old point.
        if (undo) undo->AddSnapLine(*o, start, real[i], logical[i]);
        const CDrawObject* toObj = to;
        // Both forms of the point are copied and not computed from each other, so the two lines
        // share exactly the same coordinates.
        real[i] = toObj->GetRealPoints()[j];
        logical[i] = toObj->GetLogicalPoints()[j];
        DPoint2 cached = logical[i];
        // Without a view the cached end keeps the logical coordinates it was given above.
        if (view) view->LogDPointToReal(cached, logical[i], false);
        o->SetCachedEndPoint(start, cached);
    };
    if (startTo) snap(startTo, startToFirst, true);
    if (endTo) snap(endTo, endToFirst, false);
    o->RecalcBounds();
    // A moved end changes the line's length.
    if (startTo || endTo) o->RecalcMeasures();
}

// The drawable classes that a list reads by name from its class tags; the
// references keep them in every program that links the list.
extern const CRuntimeClass* const g_drawableListClasses[];
const CRuntimeClass* const g_drawableListClasses[] = {RUNTIME_CLASS(CDrawPolyline), RUNTIME_CLASS(CDrawPolygon)};
