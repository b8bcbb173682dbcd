/*
 * Records what a command is about to change and plays it back. Build chooses the records by
 * command code, and for many codes the caller adds its own through the Add methods. Perform runs
 * the records from last to first while each puts its opposite into a new step, which then goes to
 * the redo or the undo list. Records therefore have to be added in the reverse of the order in
 * which they must be undone, and mostly before the change they describe. A step owns its records,
 * and the addresses they write to are tracked so that a stale one can be noticed.
 */
#include "Undo.h"

#include "UndoDocRecords.h"
#include "UndoImageRecords.h"
#include "UndoRecords.h"
#include "UndoTracking.h"
#include "doc/DocHooks.h"
#include "doc/PlotixDoc.h"

#include "objects/DisplayList.h"
#include "objects/DrawObject.h"

#include <commonlib/Logger.h>
#include <plotix_err/ErrorReporter.h>

#include <cstring>
#include <memory>
#include <typeinfo>
#include <vector>

namespace {

// Pairs a command code with its text. The code doubles as the id in the string table, so two
// entries must not share one.
struct UndoName {
    int code;
    const char16_t* text;
};

// The string table of the step names (7321 and 7322 have none).
constexpr UndoName kUndoNames[] = {
    {UNDO_EDIT, u"Edit"},
    {UNDO_ROTATE, u"Rotate"},
    {UNDO_MOVE, u"Move"},
    {UNDO_RESHAPE, u"Reshape"},
    {UNDO_PROPERTIES, u"Properties"},
    {UNDO_ZOOM, u"Zoom"},
    {UNDO_DELETION, u"Deletion"},
    {UNDO_ALIGN, u"Align"},
    {UNDO_MOVE_TO_FRONT, u"Move to Front"},
    {UNDO_MOVE_TO_BACK, u"Move to Back"},
    {UNDO_COMBINE, u"Combine"},
    {UNDO_BREAK_APART, u"Break Apart"},
    {UNDO_CREATION, u"Creation"},
    {UNDO_RESIZE, u"Resize"},
    {UNDO_PASTE, u"Paste"},
    {UNDO_MOVE_FORWARD, u"Move Forward"},
    {UNDO_MOVE_BACKWARD, u"Move Backward"},
    {UNDO_DATA_ATTRIBUTES, u"Data Attributes"},
    {UNDO_IMAGE_REGISTRATION, u"Image Registration"},
    {UNDO_IMPORT, u"Import"},
    {UNDO_ID, u"ID"},
    {UNDO_OPTIONS, u"Options"},
    {UNDO_DETACH, u"Detach"},
    {UNDO_PROJECT_LIMITS, u"Project Limits"},
    {UNDO_TABLET_CALIBRATION, u"Tablet Calibration"},
    {UNDO_RASTER_CALIBRATION, u"Raster Calibration"},
    {UNDO_PROJECTION, u"Projection"},
    {UNDO_CALIBRATION, u"Calibration"},
    {UNDO_DELETE_LAYER, u"Delete Layer"},
    {UNDO_MOVE_TO_LAYER, u"Move Layer"},
    {UNDO_COORD_CONVERSION, u"Coordinate Conversion"},
    {UNDO_POLYLINE_POLYGON_CONVERSION, u"Polyline - Polygon Conversion"},
    {UNDO_COMBINE_POLYLINES, u"Combine Polylines"},
    {UNDO_POLYLINE_SNAPPING, u"Polyline Snapping"},
    {UNDO_TRIM_LINE, u"Trim Line"},
    {UNDO_BREAK_LINE, u"Break Line"},
    {UNDO_POLYLINE_INTERSECTIONS, u"Polyline Intersections"},
    {UNDO_UNDERSHOOT_POLYLINE, u"Undershoot Polyline"},
    {UNDO_OVERSHOOT_POLYLINES, u"Overshoot Polylines"},
    {UNDO_SPLIT_ISLANDS, u"Split Islands/Lakes"},
    {UNDO_SMOOTH_AND_THINNING, u"Smooth and Thinning"},
    {UNDO_POLYGON_CREATION, u"Polygon Creation"},
    {UNDO_IMAGE_MODIFICATION, u"Image modification"},
    {UNDO_NEW_IMAGE, u"New Image"},
    {UNDO_STORAGE_COORD_CONVERSION, u"Storage coordinate conversion."},
    {UNDO_RESAMPLE_POLYLINE, u"Resample Polyline"},
    {UNDO_LAYER_CHANGE, u"Layer Change"},
    {UNDO_OBJECT_ID, u"Object ID"},
    {UNDO_REPLICATE, u"Replicate"},
    {UNDO_COLOR_REPLACEMENT, u"Color Replacement"},
    {UNDO_GRATICULE_EDITS, u"Graticule Edits"},
    {UNDO_GRID_EDITS, u"Grid Edits"},
    {UNDO_IMAGE_CLIPPING, u"Image Clipping"},
    {UNDO_GEOREF_IMAGE_IMPORT, u"Georeference Image Import"},
    {UNDO_ADD_LAYER, u"Add Layer"},
    {UNDO_ADD_IMAGE_CLIPPING, u"Add Image Clipping"},
    {UNDO_REMOVE_IMAGE_CLIPPING, u"Remove Image Clipping"},
    {UNDO_UNION_POLYGONS, u"Union Polygons"},
    {UNDO_INTERSECT_POLYGONS, u"Intersect Polygons"},
    {UNDO_VERTEX_MODIFICATION, u"Vertex Modification"},
    {UNDO_PLOT_COLOR, u"Plot Color"},
    {UNDO_REVERSE_POINT_DIRECTION, u"Reverse Point Direction"},
    {UNDO_COMBINE_ISLANDS, u"Combine Islands/Lakes"},
    {UNDO_MOVE_LAYER, u"Move Layer"},
    {UNDO_CURVE_TO_POINTS, u"Curve to Points"},
    {UNDO_POINTS_TO_CURVE, u"Points to Curve"},
    {UNDO_DIFFERENCE_AREAS, u"Difference Areas"},
    {UNDO_VECTORIZE_IMAGE, u"Vectorize Image"},
    {UNDO_OBJECT_PROPERTY, u"Object Property"},
    {UNDO_DIVIDE_POLYGON, u"Divide Polygon"},
    {UNDO_IMAGE_MOSAIC, u"Image Mosaic"},
    {UNDO_PIXEL_REPLACEMENT, u"Pixel Replacement"},
    {UNDO_VISIBILITY, u"Visibility"},
    {UNDO_DATA_ELEVATION, u"Data Elevation"},
};

// Registers the names while static objects are built, ahead of main. The table is constexpr and so
// ready by then, but the string table behind AfxRegisterString must also work that early.
struct UndoNameRegistrar {
    UndoNameRegistrar()
    {
        for (const UndoName& n : kUndoNames) AfxRegisterString(static_cast<UINT>(n.code), n.text);
    }
};
const UndoNameRegistrar g_registerUndoNames;

// Every step takes the next number, including the inverse steps that Perform makes, so a later
// step has a higher serial.
unsigned long long g_nextSerial = 1;

}  // namespace

// Gives an empty string for a code without a name. Negative codes are turned away before the cast,
// which would make them large positive ids.
CString GetUndoName(int code)
{
    CString name;
    if (code < 0 || !name.LoadString(static_cast<UINT>(code))) return CString();
    return name;
}

// ---------------------------------------------------------------------------
// CUndoRecord

CUndoRecord::CUndoRecord(void* location) : m_pLoc(location) { TrackUndoAddress(location); }

// Keeps a copy of count bytes. A count of 0 or less leaves the record without a buffer, so Undo
// writes nothing; a null source leaves the buffer zeroed, and Undo then writes zeros.
CUndoRecord::CUndoRecord(void* location, const void* source, int count) : CUndoRecord(location)
{
    if (count > 0) {
        m_nBytes = count;
        m_pData = new BYTE[static_cast<std::size_t>(count)]();
        if (source) std::memcpy(m_pData, source, static_cast<std::size_t>(count));
        // The buffer is tracked like the location, because it too is memory that a record may
        // write into.
        TrackUndoAddress(m_pData);
    }
}

// The buffer is untracked before it is freed, since the allocator may hand the same address out
// again. The location stays tracked: it belongs to the object and not to this record.
CUndoRecord::~CUndoRecord()
{
    UntrackUndoAddress(m_pData);
    delete[] m_pData;
}

// Undo lets a null location pass by an explicit test; here null is put to IsTrackedOk like any
// other address.
void CUndoRecord::CheckLocation() const { Passert(IsTrackedOk(m_pLoc)); }

// Swaps the saved bytes with the present ones: the redo record takes what stands at the location
// now, then the old bytes go back.
bool CUndoRecord::Undo(CPlotixView*, CUndo* redo)
{
    Passert(m_pLoc == nullptr || IsTrackedOk(m_pLoc));
    // Must come before the copy below. If the location holds 7 and the record holds 5, redo keeps
    // 7 and the location becomes 5; the other way round both would be 5 and the redo lost.
    if (redo) redo->AddRecord(new CUndoRecord(m_pLoc, m_pLoc, m_nBytes));
    if (m_pLoc && m_pData) std::memcpy(m_pLoc, m_pData, static_cast<std::size_t>(m_nBytes));
    return true;
}

// ---------------------------------------------------------------------------
// CUndo

CUndo::CUndo(int code, CDisplayList* list) : m_Code(code), m_pList(list), m_Serial(g_nextSerial++) {}

// The array holds plain pointers and does not delete them, so the step does.
CUndo::~CUndo()
{
    for (INT_PTR i = 0; i < m_Records.GetSize(); ++i) delete m_Records[i];
    m_Records.RemoveAll();
}

// Takes ownership of the record, which must come from new and belong to no other step. Null is
// ignored, so a caller may pass on a result without testing it.
void CUndo::AddRecord(CUndoRecord* record)
{
    if (record) m_Records.Add(record);
}

// Adds one record for each selected object, walking from the last selected down, so Perform meets
// the lowest object first. A null list adds nothing.
void CUndo::AddMoveRecords(CDisplayList* list, int dx, int dy)
{
    if (!list) return;
    for (CDrawObject* obj = list->GetLastSelected(); obj; obj = list->GetPrevSelected(obj))
        AddRecord(new CUndoMoveObj(obj, dx, dy));
}

void CUndo::AddMove(CDrawObject& obj, int dx, int dy) { AddRecord(new CUndoMoveObj(&obj, dx, dy)); }

// Call it before the points change, since the record takes them as they are now. Both point arrays
// go in together with one count, so real and logical coordinates come back in step.
void CUndo::AddCoordRecord(CDrawObject* obj)
{
    Passert(obj);
    if (obj->Type() == VTOBJ_BITMAP || obj->Type() == VTOBJ_BACKDROP) {
        // Images keep their pixels and world extents in records of their own.
        AddRecord(new CUndoModBitmap(obj));
        return;
    }
    AddRecord(new CUndoCoordChange(obj, obj->GetRealPoints(), obj->GetLogicalPoints(), obj->GetPointCount()));
}

// Remembers the place in the drawing order by the neighbour below and not by an index. The
// neighbour is null for the bottom object and for an object in no list. Call it before the object
// is moved.
void CUndo::AddArrangeRecord(CDrawObject* obj)
{
    Passert(obj);
    CDisplayList* list = obj->m_pDisplayList;
    CDrawObject* below = list ? list->GetPrevObject(obj) : nullptr;
    AddRecord(new CUndoArrange(obj, below, list));
}

void CUndo::AddObjectStateRecords(CDrawObject* obj)
{
    if (obj) AddObjectState(*obj);
}

// Expects the pairs top first, which makes Perform restore from the bottom up. With A, B, C in the
// list and B and C deleted, the pairs are (C, B) and (B, A): B returns above A first, and then C
// finds B in its place.
void CUndo::BuildDeletion(const std::vector<std::pair<CDrawObject*, CDrawObject*>>& topFirst)
{
    Passert(m_pList);
    for (const auto& [o, below] : topFirst) AddRecord(new CUndoDelete(o, below, m_pList));
    m_Flags |= FLAG_DESELECT | FLAG_REFRESH;
}

// Lets the list change its selected objects and saves each one's state just before its turn, in
// one pass. The states record joins the step with the first object, so an empty selection adds no
// record. Returns the extents reported by the list.
CRect CUndo::ChangeSelected(CDisplayList& list, const std::function<void(CDrawObject&)>& change)
{
    auto owned = std::make_unique<CUndoObjectStates>();
    // Room for every object in the list, since the number of selected ones is not known yet.
    owned->Reserve(static_cast<int>(list.GetCount()));
    // The plain pointer stays usable after the step has taken ownership from the unique_ptr.
    CUndoObjectStates* states = owned.get();
    // The index the states record will get; whatever the change callback adds comes after it.
    const int first = GetRecordCount();
    CRect extents;
    try {
        extents = list.ChangeSelected([&](CDrawObject& obj) {
            // the states go ahead of the records that the changes add
            if (owned) {
                // Ownership is given up only after the record is in the array. If growing the
                // array throws, the unique_ptr still frees the record.
                AddRecord(owned.get());
                owned.release();
            }
            // The state must be taken before the change, or undo would restore the changed object.
            states->AddUnregistered(obj);
            change(obj);
        });
    } catch (...) {
        // the objects changed so far can still be undone
        if (!owned) states->Finish(0);
        throw;
    }
    if (!owned) {
        // the records were sized for every object of the list
        states->Finish(0);
        // Starts one past the states record, so only the records made by the callback are cut to
        // size.
        for (int i = first + 1; i < GetRecordCount(); ++i) GetRecord(i)->FitRoom();
    }
    return extents;
}

// Call it before the change for most codes, but for creation, paste and replicate after it, when
// the new objects are in the list. The object argument matters for deletion, creation and image
// codes only; the others go by the selection or by the whole document.
void CUndo::Build(CPlotixDoc& doc, CPlotixView* view, CDrawObject* obj)
{
    // The tail of the list is the top of the drawing order, so walking back from it goes top
    // first. Without a list nothing happens.
    auto eachSelectedTopFirst = [this](auto fn) {
        if (!m_pList) return;
        for (POSITION pos = m_pList->GetTailPosition(); pos;)
            if (CDrawObject* o = m_pList->GetPrev(pos); o->IsSelected()) fn(o);
    };
    // The same with each object's owner and the object below it there,
    // found in the walk for the objects the list owns.
    auto eachSelectedTopFirstInPlace = [this](auto fn) {
        if (!m_pList) return;
        for (POSITION pos = m_pList->GetTailPosition(); pos;) {
            CDrawObject* o = m_pList->GetPrev(pos);
            if (!o->IsSelected()) continue;
            CDisplayList* own = o->m_pDisplayList;
            // GetPrev has already moved pos on to the object below. Reading through a copy finds
            // that neighbour without advancing the walk: with A, B, C and the walk at C, pos
            // stands at B. An object owned by another list has its neighbour looked up there.
            POSITION below = pos;
            if (own == m_pList)
                fn(o, own, below ? m_pList->GetPrev(below) : nullptr);
            else
                fn(o, own, own ? own->GetPrevObject(o) : nullptr);
        }
    };

    switch (m_Code) {
    case UNDO_ZOOM:
        Passert(view);
        AddRecord(new CUndoZoom(view));
        break;
    case UNDO_DELETION: {
        Passert(m_pList);
        // The given object (else the top-most selected one) and every
        // selected one below it, top first, each with the object below it;
        // one pass down the list.
        POSITION pos = obj ? m_pList->Find(obj) : m_pList->GetTailPosition();
        // Lets the given object through without being selected, once. With A, B, C, D in the list,
        // B and D selected and C given, the pairs are (C, B) and (B, A); D lies above the start
        // and stays.
        bool given = obj != nullptr;
        std::vector<std::pair<CDrawObject*, CDrawObject*>> going;
        while (pos) {
            CDrawObject* o = m_pList->GetPrev(pos);
            if (!given && !o->IsSelected()) continue;
            given = false;
            POSITION at = pos;
            going.emplace_back(o, at ? m_pList->GetPrev(at) : nullptr);
        }
        BuildDeletion(going);
        break;
    }
    case UNDO_MOVE_TO_FRONT:
    case UNDO_MOVE_TO_BACK:
    case UNDO_MOVE_FORWARD:
    case UNDO_MOVE_BACKWARD:
        // One record serves all four commands, because undo restores the former place whichever
        // way the object went.
        eachSelectedTopFirstInPlace([this](CDrawObject* o, CDisplayList* own, CDrawObject* below) {
            AddRecord(new CUndoArrange(o, below, own));
        });
        m_Flags |= FLAG_REFRESH;
        break;
    case UNDO_CREATION:
    case UNDO_COMBINE_ISLANDS:
    case UNDO_IMAGE_MOSAIC: {
        Passert(m_pList);
        // Without a given object the topmost one counts as the new one, so Build has to run right
        // after it was added. In an empty list no record is made, but the flags are still set.
        CDrawObject* o = obj ? obj : m_pList->GetLastObject();
        if (o) AddRecord(new CUndoCreate(o, m_pList));
        m_Flags |= FLAG_DESELECT | FLAG_REFRESH;
        break;
    }
    case UNDO_PASTE:
    case UNDO_REPLICATE:
        // Takes every selected object for a new one, so the selection must hold exactly the pasted
        // or replicated objects at this point.
        eachSelectedTopFirst([this](CDrawObject* o) { AddRecord(new CUndoCreate(o, m_pList)); });
        break;
    case UNDO_PROPERTIES:
        // one record in one pass down the list (looking each object up
        // again is quadratic)
        if (m_pList) {
            auto states = std::make_unique<CUndoObjectStates>();
            states->AddSelected(*m_pList);
            // With nothing selected the empty record is not added, and the unique_ptr frees it.
            if (states->GetCount() > 0) AddRecord(states.release());
        }
        m_Flags |= FLAG_REFRESH;
        break;
    case UNDO_IMAGE_REGISTRATION:
    case UNDO_TABLET_CALIBRATION:
    case UNDO_PROJECTION:
    case UNDO_COORD_CONVERSION:
        // The projection record stands at both ends of the coordinate records. Perform runs
        // backwards and builds the inverse in that order, so it meets one before and one after the
        // coordinates in undo and redo alike.
        AddRecord(new CUndoReProject(doc));
        // Covers all objects of the document, selected or not, since a new projection moves them
        // all.
        for (POSITION pos = doc.m_DispList.GetHeadPosition(); pos;) AddCoordRecord(doc.m_DispList.GetNext(pos));
        AddRecord(new CUndoReProject(doc));
        if (view) AddRecord(new CUndoZoom(view));
        break;
    case UNDO_PROJECT_LIMITS:
        if (view) {
            // The zoom goes in first and is therefore undone last, after the limits are back.
            // Without a view the step stays empty.
            AddRecord(new CUndoZoom(view));
            AddProjLimitsRecord(doc);
        }
        break;
    case UNDO_CALIBRATION:
        Passert(view);
        AddRecord(new CUndoCalibration(doc.GetTabCalib()));
        m_Flags |= FLAG_REFRESH;
        break;
    case UNDO_MOVE_TO_LAYER:
        eachSelectedTopFirstInPlace([this](CDrawObject* o, CDisplayList* own, CDrawObject* below) {
            // Stores the layer the object is on now, so the step must be built before the object
            // changes layers.
            AddRecord(new CUndoLayerArrange(o, below, own, o->GetLayer()));
        });
        m_Flags |= FLAG_REFRESH | FLAG_LAYERS;
        break;
    case UNDO_IMAGE_MODIFICATION:
    case UNDO_NEW_IMAGE:
    case UNDO_COLOR_REPLACEMENT:
        AddRecord(new CUndoModBitmap(obj));
        m_Flags |= FLAG_REFRESH;
        break;
    case UNDO_DATA_ATTRIBUTES:
    case UNDO_IMPORT:
        // Only the flags are set; any records come from the caller.
        m_Flags |= FLAG_DESELECT | FLAG_REFRESH;
        break;
    case UNDO_MOVE_LAYER:
        // FLAG_LAYERS makes Perform fill the layer pane again after the step.
        m_Flags |= FLAG_REFRESH | FLAG_LAYERS;
        break;
    case UNDO_ROTATE: case UNDO_MOVE: case UNDO_RESHAPE: case UNDO_OPTIONS: case UNDO_DELETE_LAYER:
    case UNDO_POLYLINE_POLYGON_CONVERSION: case UNDO_COMBINE_POLYLINES: case UNDO_POLYLINE_SNAPPING:
    case UNDO_TRIM_LINE: case UNDO_BREAK_LINE: case UNDO_POLYLINE_INTERSECTIONS:
    case UNDO_UNDERSHOOT_POLYLINE: case UNDO_OVERSHOOT_POLYLINES:
    case UNDO_SPLIT_ISLANDS: case UNDO_SMOOTH_AND_THINNING: case UNDO_POLYGON_CREATION:
    case UNDO_RESAMPLE_POLYLINE: case UNDO_LAYER_CHANGE: case UNDO_OBJECT_ID: case UNDO_GRATICULE_EDITS:
    case UNDO_GRID_EDITS:
    case UNDO_GEOREF_IMAGE_IMPORT: case UNDO_ADD_LAYER: case UNDO_ADD_IMAGE_CLIPPING:
    case UNDO_REMOVE_IMAGE_CLIPPING: case UNDO_UNION_POLYGONS: case UNDO_INTERSECT_POLYGONS:
    case UNDO_VERTEX_MODIFICATION: case UNDO_PLOT_COLOR: case UNDO_REVERSE_POINT_DIRECTION:
    case UNDO_CURVE_TO_POINTS: case UNDO_POINTS_TO_CURVE: case UNDO_DIFFERENCE_AREAS:
    case UNDO_VECTORIZE_IMAGE: case UNDO_OBJECT_PROPERTY: case UNDO_DIVIDE_POLYGON:
    case UNDO_PIXEL_REPLACEMENT: case UNDO_VISIBILITY: case UNDO_DATA_ELEVATION:
        // The caller adds its own records.
        m_Flags |= FLAG_REFRESH;
        break;
    default:
        // A name in the table above is not enough: UNDO_ALIGN has one but no case here and ends up
        // in this assertion. A new code that is passed to Build needs a case as well.
        Passert(!"Unknown undo command!");
    }
}

void CUndo::AddProjLimitsRecord(CPlotixDoc& doc) { AddRecord(new CUndoProjLimits(doc)); }

namespace {

// The first index of the run of records of exactly this kind and of one
// list that ends at `last` (`last` itself when the record there is of
// another kind).
template <class Record>
INT_PTR RunStart(const CArray<CUndoRecord*, CUndoRecord*>& records, INT_PTR last)
{
    // Compares the exact type, so a class derived from Record does not count as one; it may need
    // an Undo of its own.
    if (typeid(*records[last]) != typeid(Record)) return last;
    const auto* end = static_cast<const Record*>(records[last]);
    INT_PTR first = last;
    while (first > 0) {
        const CUndoRecord* rec = records[first - 1];
        // A run is undone in one walk over a single list, so a change of list ends it just as a
        // change of kind does. With two deletions, a move and three deletions of one list, a run
        // ending at index 5 starts at 3.
        if (typeid(*rec) != typeid(Record) || static_cast<const Record*>(rec)->GetList() != end->GetList()) break;
        --first;
    }
    return first;
}

// The records from `last` down to `first`, in the order they are undone.
template <class Record>
std::vector<Record*> RunOf(const CArray<CUndoRecord*, CUndoRecord*>& records, INT_PTR first, INT_PTR last)
{
    std::vector<Record*> run;
    run.reserve(static_cast<std::size_t>(last - first + 1));
    // The cast holds because RunStart has checked the type of the records in this span.
    for (INT_PTR i = last; i >= first; --i) run.push_back(static_cast<Record*>(records[i]));
    return run;
}

// Undoes the run of records of this kind that ends at `i` and moves `i`
// past it; false (and nothing done) when there is no run of two or more.
template <class Record>
bool UndoRunEndingAt(const CArray<CUndoRecord*, CUndoRecord*>& records, INT_PTR& i, CUndo* redo)
{
    // With first 3 and i 5 three records are undone and i becomes 2, the next one to look at. A
    // single record gives first equal to i and is left to its own Undo.
    const INT_PTR first = RunStart<Record>(records, i);
    if (first == i) return false;
    Record::UndoRun(RunOf<Record>(records, first, i), redo);
    i = first - 1;
    return true;
}

}  // namespace

// Stops at the first record that fails and returns false, but what was undone until then still
// gets its inverse step and the screen is still updated. The step does not take itself off the
// list it came from; that is left to the caller.
bool CUndo::Perform(CPlotixDoc& doc, CPlotixView* view, int mode)
{
    IDocViewHooks* hooks = GetDocViewHooks();
    auto inverse = std::make_unique<CUndo>(m_Code, m_pList);
    // The inverse shares code, list and flags, so performing it later refreshes and deselects in
    // the same way.
    inverse->m_Flags = m_Flags;

    bool ok = true;
    bool marksModified = false;
    for (INT_PTR i = m_Records.GetSize() - 1; i >= 0 && ok;) {
        CUndoRecord* rec = m_Records[i];
        // Only the ten lowest records are logged, which keeps a step with thousands of objects
        // from flooding the log.
        if (i < 10)
            shr::g_Logger.SendVA(shr::LOG_INFO, u"undo,rec:=%d,typeid=%s", static_cast<int>(i),
                                 CString::FromUtf8(rec->GetRecordName()));
        // Asked before the record is undone, and one yes is enough for the whole step.
        if (!marksModified) marksModified = rec->MarksModified();
        // A run of creations, deletions or moves in the drawing order of
        // one list (a large delete, paste, import or arrangement) is undone
        // in one walk over the list.
        CUndo* into = inverse.get();
        // The order of the four tests does not matter, as the exact type at i fits at most one.
        // The chain stops at the first that succeeds, so i is moved only once per round; the body
        // runs for single records and all other kinds and moves i itself.
        if (!UndoRunEndingAt<CUndoDelete>(m_Records, i, into) && !UndoRunEndingAt<CUndoCreate>(m_Records, i, into) &&
            !UndoRunEndingAt<CUndoArrange>(m_Records, i, into) &&
            !UndoRunEndingAt<CUndoLayerArrange>(m_Records, i, into)) {
            ok = rec->Undo(view, into);
            --i;
        }
    }

    if (hooks) hooks->InvalidateLogicalRect(view, nullptr, false, 0);
    // A step whose records all say no leaves the document's modified state as it was.
    if (marksModified) {
        doc.SetModifiedFlag(TRUE);
        doc.UpdateAllViews(nullptr, 0, nullptr);
    }

    if (mode == PERFORM_UNDO)
        doc.GetRedoList().AddHead(inverse.release());
    else
        doc.GetUndoList().AddHead(inverse.release());

    // Deselecting comes before the pane and status updates below, so they show the selection as it
    // is after the step.
    if (m_Flags & FLAG_DESELECT) doc.m_DispList.DeselectAll();
    if ((m_Flags & FLAG_LAYERS) && hooks) {
        hooks->FillLayerPane(&doc);
        if (std::shared_ptr<CLayer> layer = doc.GetCurrentLayer()) hooks->RegroupLayer(doc, layer->GetID());
    }
    if (m_Flags & FLAG_REFRESH) {
        if (hooks) hooks->InvalidateLogicalRect(view, nullptr, true, 0);
        // MFC leaves out the view passed as sender, which the hook has just invalidated; the call
        // with a null sender further up reaches all views.
        doc.UpdateAllViews(view, 0, &doc.m_DataListMgr);
    }
    if (hooks && hooks->IsCoordPaneOpen()) {
        // The pane is cleared first, so it drops the old vertices even if the same object is shown
        // again with changed points.
        hooks->ShowObjectVertices(nullptr);
        hooks->ShowObjectVertices(doc.m_DispList.GetFirstSelected());
    }
    if (hooks) hooks->UpdateSelectionStatus(view);
    return ok;
}
