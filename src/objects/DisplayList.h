// The ordered container of drawable objects. The list owns its objects and
// keeps them in drawing order: the head is drawn first (the bottom of the
// z-order), the tail last (the top). The objects of one layer stay together,
// and the runs follow the document's layer list, whose first layer lies on
// top. Selection is a state of each object; the list that owns the objects
// keeps a record of its selection (the selected objects, their count and
// the count of each kind) as their states change, so that the rules of the
// menus and toolbars need not walk the list.
#pragma once

#include "Services.h"

#include <plotix_geom/DMat.h>

#include <mfc/Collections.h>
#include <mfc/Geometry.h>

#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class CDrawObject;
class CDrawPolyline;
class GraphicsPX;
namespace vtio {
class IoManager;
}

namespace PositionLib {
class CoordinateSystemTransformer;
}
namespace plotix {
class PickIndex;
}

class CDisplayList : public CObject {
    DECLARE_SERIAL(CDisplayList)
public:
    CDisplayList();
    ~CDisplayList() override;
    CDisplayList(const CDisplayList&) = delete;
    CDisplayList& operator=(const CDisplayList&) = delete;

    // The object-list form: a count, then each object with its class tag.
    void Serialize(CArchive& ar) override;

    // ---- insertion
    // The object must exist, have no owner and (with a document) a layer
    // that the document has.
    void CheckInsertable(CDrawObject* obj) const;
    CDrawObject* AddHead(CDrawObject* lpDrawObj);
    CDrawObject* AddTail(CDrawObject* lpDrawObj);
    // Adds at the top without taking ownership.
    void AppendUnowned(CDrawObject* pObj);
    void InsertBefore(CDrawObject* lpObj, CDrawObject* lpListObj);
    void InsertBefore(CDrawObject* lpObj, POSITION Pos);
    void InsertAfter(CDrawObject* lpObj, CDrawObject* lpListObj);
    void InsertAfter(CDrawObject* lpObj, POSITION Pos);
    // Into the run of the object's layer, keeping the layer order.
    void AddObjectToLayer(CDrawObject* obj);
    // Puts each object in just above the object given with it, in the
    // order given (at the bottom when that one is null or not in the list;
    // an earlier object of the run counts once it is in). One walk over the
    // list for the whole run, where one insertion at a time searches it.
    void InsertEachAbove(const std::vector<std::pair<CDrawObject*, CDrawObject*>>& objAndBelow);
    // Moves each object of the list just above the object given with it (to
    // the bottom when that one is null or not in the list), in the order
    // given and in one walk over the list; `before` learns, just before an
    // object moves, the object below it then (null at the bottom). An
    // object that is not in the list is left out, unnamed to `before`.
    void MoveEachAbove(const std::vector<std::pair<CDrawObject*, CDrawObject*>>& objAndBelow,
                       const std::function<void(CDrawObject* obj, CDrawObject* below)>& before);

    // ---- removal
    POSITION RemoveObject(CDrawObject* lpObj);
    void DeleteObject(CDrawObject* lpObj);
    void DeleteSelected();
    // Takes the selected objects out of the list without deleting them
    // (their owner is then whoever recorded them, as an undo step).
    void RemoveSelected();
    // The objects at these places leave the list, each at most once (deleted
    // with `deleteThem`), with no walk through the list.
    void TakeOut(const std::vector<POSITION>& places, bool deleteThem);
    void RemoveAll();
    CDrawObject* RemoveHead();
    void DeleteObjectUndoable(CDrawObject* obj, IUndoStep* undo);
    // Takes each object out of the list without deleting it, in the order
    // given, in one walk over the list; `before` learns, just before an
    // object leaves, the object below it then (null at the bottom). An
    // object that is not in the list is left out, unnamed to `before`.
    void RemoveEach(const std::vector<CDrawObject*>& objects,
                    const std::function<void(CDrawObject* obj, CDrawObject* below)>& before);
    void DeleteAllUndoable(IUndoStep* undo);

    // ---- moving every object of another list here
    void MoveBefore(CDisplayList& SrcList, CDrawObject* lpRefObj);
    void MoveAfter(CDisplayList& SrcList, CDrawObject* lpRefObj);

    // ---- navigation (head = bottom)
    CDrawObject* GetFirstObject() const;
    CDrawObject* GetLastObject() const;
    CDrawObject* GetPrevObject(const CDrawObject* lpThisObject) const;
    CDrawObject* GetNextObject(const CDrawObject* lpThisObject) const;
    POSITION GetHeadPosition() const { return m_ObList.GetHeadPosition(); }
    POSITION GetTailPosition() const { return m_ObList.GetTailPosition(); }
    CDrawObject* GetNext(POSITION& pos) const;
    CDrawObject* GetPrev(POSITION& pos) const;
    POSITION Find(const CDrawObject* lpThisObject) const;
    int GetCount() const { return static_cast<int>(m_ObList.GetCount()); }
    bool IsEmpty() const { return m_ObList.IsEmpty(); }
    CDrawObject* GetFirstObjectOfLayer(BYTE layer) const;
    CDrawObject* GetLastObjectOfLayer(BYTE layer) const;

    // ---- whole list
    void SetOwnerOfAll();
    void SetLayerOfAll(BYTE layer);
    // Head to tail; the function may remove the object it is given.
    void ForEach(const std::function<void(CDrawObject*)>& fn);
    void ForEachConst(const std::function<void(const CDrawObject*)>& fn) const;
    std::vector<CDrawObject*> FindAll(const std::function<bool(const CDrawObject*)>& pred) const;
    CDrawObject* FindFirst(const std::function<bool(const CDrawObject*)>& pred) const;
    // Transform of every object, with the bounds, labels and measures
    // recalculated when asked, and a progress gauge when asked.
    void TransformAll(const DMat2& m, bool recalc, bool progress = false);
    // What TransformAll(toWorld, false) and then TransformAll(toLogical,
    // true) leave, in one walk over the objects: for new project limits.
    void RetransformAll(const DMat2& toWorld, const DMat2& toLogical, bool progress = false);
    // Reprojection of every object (images left out with `skipImages`).
    bool ProjectAll(const PositionLib::CoordinateSystemTransformer& t, bool skipImages);

    // ---- z-order and layers of the selection
    void MoveSelectedToFront();
    void MoveSelectedForward();
    void MoveSelectedToBack();
    void MoveSelectedBackward();
    void ReassignSelectedLayer(BYTE layer);
    void MoveSelectedToLayer(BYTE layer, IUndoStep* undo);

    // ---- drawing
    void Draw(GraphicsPX& g, const CRect* clip, bool selectedOnly, bool ignoreLayerVisibility);
    // A raster export band by band: each band gets the objects that reach
    // it, then goes to the export, until the graphics have no band left.
    void DrawForExportInBands(GraphicsPX& g, IExportContext& ctx, bool selectedOnly);
    // With a clip (logical units) objects whose bounds miss it are not drawn.
    void DrawForExport(GraphicsPX& g, IExportContext& ctx, bool selectedOnly, bool groupByLayer,
                       const CRect* clip = nullptr);
    void DrawSelectionHandles(GraphicsPX& g, const CRect* clip);

    // ---- selection
    CDrawObject* GetFirstSelected() const;
    CDrawObject* GetLastSelected() const;
    CDrawObject* GetNextSelected(const CDrawObject* lpThisObject) const;
    CDrawObject* GetPrevSelected(const CDrawObject* lpThisObject) const;
    int GetSelCount() const;
    // The selected objects in no particular order.
    std::vector<CDrawObject*> GetSelectedUnordered() const;
    // Whether a selected object answers the test.
    bool AnySelected(const std::function<bool(const CDrawObject*)>& pred) const;
    void SelectAll(bool includeLocked);
    void SelectAllOnLayer(BYTE layer);
    void DeselectAll();
    void InvertSelection();
    int SelectInRect(const CRect& r, bool touch);
    // Of the objects that IsInRect takes (all of them, or those above the
    // start object; none when the start is not in the list), the one
    // nearest the centre of r (PickDistance), the upper one on ties. An
    // image that another image drawn above it covers at the centre is
    // passed over.
    CDrawObject* FindObjectInRect(const CDrawObject* start, const CRect& r, bool touch) const;
    // FindObjectInRect of the point grown by 10000 logical units, touching.
    CDrawObject* FindObjectAtPoint(const CDrawObject* start, CPoint p) const;
    void BuildSelectionSections(IPropertyInspector& inspector);

    // ---- queries
    bool AllSelectedSameType() const;
    int GetSelCountOfType(short type) const;
    CDrawObject* GetFirstSelectedOfType(short type) const;
    int GetCountOfType(short type) const;
    CDrawObject* GetFirstWithAttr(WORD mask) const;
    CDrawObject* GetFirstSelectedWithAttr(WORD mask) const;
    // True as soon as a selected object has invalid real coordinates.
    bool AnySelectedHasValidGeometry() const;
    bool NoSelectedWithStatusBit4() const;
    // The symbols flagged as polygon markers.
    int CountMarkersWithFlag() const;
    void SetSelectedVisible(bool visible, IUndoStep* undo);
    void RecalcAllBounds();
    void RecalcSelectedBounds();

    // ---- data fields
    void CollectFieldValues(CStringArray& values, const CString& strField, BYTE layer) const;
    void GetFieldValueRange(double& minValue, double& maxValue, const CString& field, BYTE layer) const;

    // ---- snapping
    // Joins the polyline's ends to the nearest polyline ends of its layer
    // within the document's snap tolerance.
    void SnapPolylineEnds(CDrawPolyline* line, IUndoStep* undo);
    // The current layer's nearest segment point and vertex (DisplayListSnap.cpp).
    void SnapToNearestSegment(DPoint2& p) const;
    void SnapToNearestVertex(DPoint2& p) const;
    // Ctrl+Shift: horizontal, vertical or 45 degrees from the anchor; Ctrl:
    // nearest vertex; Alt: nearest segment.
    void ApplyDigitizeSnap(CPoint anchor, CPoint& p) const;
    CDrawPolyline* FindNearestPolylinePoint(DPoint2& p, const CDrawPolyline* inPline) const;
    // The same search over the given objects only, in their order (an
    // index's answers in list order give the list's result).
    static CDrawPolyline* FindNearestPolylinePointAmong(const std::vector<CDrawObject*>& objects, DPoint2& p,
                                                        const CDrawPolyline* inPline);

    // ---- extents and transforms of the selection (DisplayListExtents.cpp)
    void GetExtents(CRect& r) const;
    // Calls `change` for each selected object, head to tail, and gives the
    // extents that GetExtents gives after the changes, in that one walk. A
    // change may alter its own object only.
    CRect ChangeSelected(const std::function<void(CDrawObject&)>& change);
    void GetDrawingExtents(CRect& r) const;
    void GetSelectedExtents(CRect& r) const;
    void GetSelectedExtentsReal(DRect& r) const;
    void GetLogicalPointExtents(DRect& r) const;
    DRect GetRealPointExtents(bool skipImages) const;
    DRect GetSelectedRealPointExtents(bool skipImages) const;
    void GetWorldExtents(DRect& r) const;
    // The world extents in latitude and longitude through the calibration's
    // coordinate system; empty when there are none or they cannot be converted.
    DRect GetGeoBitmapExtents(const IObjectCalibration& calib) const;
    DRect GetExtentsForGraticule(bool ignore) const;
    void GetExtentsSkipGratGrid(DRect& r, bool ignore) const;
    void MoveSelected(CPoint offset);
    void TransformSelected(int h, int v);
    void RotateSelected(CPoint centre, double degrees, IUndoStep* undo);
    void RecalcAllMeasures();
    bool CopyRealToLogical(bool doX, bool doY, bool convert);
    // Every legacy single-line text, the objects' labels included, becomes
    // a multi-line text of the same text, place, z-order, layer and matrix,
    // sized to the page (DisplayListText.cpp). A legacy text without text is
    // removed. Every object ends deselected.
    void ConvertTextToMText();

    // ---- worksheet export (AttribExport.cpp)
    void GetCountAndMaxAttributes(int& count, int& maximum) const;
    // Rows of every visible object; false when an object's rows failed.
    bool ExportPointsToWorksheet(vtio::IoManager& io, bool selectedOnly) const;

    CObList m_ObList;
    CSize m_szHandle;  // half size of vertex handles (logical units)
    int m_nLimit = 1000;

private:
    friend class CDrawObject;
    // The object becomes this list's own (from its former owner, if any).
    void Attach(CDrawObject* obj);
    // The object is no longer this list's own (nothing when it is not).
    void Disown(CDrawObject* obj);
    // The object is no longer its owner's own, whichever list that is.
    static void Release(CDrawObject* obj);
    // An owned object's selection state changed.
    void NoteSelection(const CDrawObject& obj, bool selected);
    // The record of the selection and of the kinds holds for the whole
    // list: every object in it is this list's own.
    bool SelectionRecordHolds() const { return m_owned == m_ObList.GetCount(); }
    static constexpr int kRecordedTypes = 16;
    int m_owned = 0;
    // The objects this list owns of each kind.
    std::array<int, kRecordedTypes> m_ownedOfType{};
    // The selected objects this list owns, each with the kind it was counted as.
    std::unordered_map<CDrawObject*, short> m_selected;
    std::array<int, kRecordedTypes> m_selectedOfType{};
    // The pick index of a long list, made at its first pick.
    mutable std::unique_ptr<plotix::PickIndex> m_pickIndex;
    void MoveSelectedToEnd(bool front);
    void StepSelected(bool forward);
    CDrawObject* NearestSelected(const CDrawObject* lpThisObject, bool above) const;
    // The selected objects out of the list in one pass, deleted or not.
    void TakeOutSelected(bool deleteThem);
    // The place of each key that is in the list (its first), found in one
    // walk that ends once every key has its place; the others stay null.
    void FindPlaces(std::unordered_map<const CDrawObject*, POSITION>& places) const;
    // Inserts the object above `below`'s place among `places` (at the head
    // where it has none) and attaches it; answers its place.
    POSITION InsertAbovePlace(CDrawObject* obj, const CDrawObject* below,
                              const std::unordered_map<const CDrawObject*, POSITION>& places);
    // Takes the object at `at` out of the list, after before(object, the
    // object below it) where given.
    void TakeOutAt(CDrawObject* obj, POSITION at,
                   const std::function<void(CDrawObject* obj, CDrawObject* below)>& before);
};

// While one lives, the lists this thread reads (the objects' label lists
// included) note whether they read anything that ConvertTextToMText would
// change: a legacy single-line text, or an object stored selected. A loader
// that finds nothing noted leaves that pass (a walk over every object) out.
class TextPassWatch {
public:
    TextPassWatch();
    ~TextPassWatch();
    TextPassWatch(const TextPassWatch&) = delete;
    TextPassWatch& operator=(const TextPassWatch&) = delete;
    bool Needed() const { return m_needed; }
    // An object just read by a list, noted by the innermost watch.
    static void Note(const CDrawObject& obj);

private:
    TextPassWatch* m_outer;
    bool m_needed = false;
};

// The margin by which drawing grows object bounds for the vertex and end
// markers: the larger radius, absolute, rounded half away from zero.
int MarkerMargin(double vertexRadius, double endRadius);
