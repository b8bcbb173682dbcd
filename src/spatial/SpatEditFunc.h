// The spatial-editing engine: built around the current view for one
// command, it reads the selection, layers, default attributes and
// calibration of the view's document, runs one operation (or several in
// turn) and lets the view refresh its selection feedback when it goes.
#pragma once

#include <plotix_geom/DPoint2.h>
#include <shapemath/GpcPolygon.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CDrawMarker;
class CThinSmoothDlg;
class CString;
class CPlotixView;
class CPlotixDoc;
class CDrawObject;
class CDrawPolygon;
class CDrawPolyline;
class CProgressGauge;
class CUndo;
class CCoordConv;

namespace spatial {
constexpr int kGaugeFlags = 2;  // time remaining, no cancel (GAUGE_TIME_ESTIMATE)
constexpr int kGaugeDelayMs = 100;
// The most points one object takes (a resample count is checked against it).
constexpr int kMaxObjectPoints = 1000000;
// The checks of the resample values, in order: 0 when they pass, else the
// message that refuses them (MSG_START_END_EQUAL, MSG_INCREMENT_TOO_LARGE, MSG_LOG_AXIS_VALUE, MSG_ONE_POINT_POLYLINE;
// MSG_INCREMENT_TOO_LARGE also for an increment of 0), kResampleTooMany for more points than an object takes, or
// kResampleAsk when the operator is to confirm the count (above 10000).
constexpr int kResampleAsk = 1;
constexpr int kResampleTooMany = 2;
int CheckResampleValues(double start, double end, double increment, bool logAxis, double& count);
// True when the object's layer exists and is locked.
bool IsOnLockedLayer(CPlotixDoc& doc, const CDrawObject* obj);
// A chain of logical points of the shared-segment builder.
using CPolyChain = std::vector<DPoint2>;
using CPolyChainList = std::vector<CPolyChain>;
}  // namespace spatial

class CSpatEditFunc {
public:
    // The view must not be null ("Passert failed: pView").
    explicit CSpatEditFunc(CPlotixView* pView);
    // Refreshes the view's selection feedback, also after a failure.
    virtual ~CSpatEditFunc();
    CSpatEditFunc(const CSpatEditFunc&) = delete;
    CSpatEditFunc& operator=(const CSpatEditFunc&) = delete;

    // Polygon set operations and division (one undo step each).
    void UnionPolygons();
    void IntersectPolygons();
    void DifferenceOfPolygons();
    void DividePolygons();
    // One polygon per piece of the clipper polygon: its outer contour and
    // its holes as parts, with a creation record in the step (when given).
    void AddContoursAsPolygons(const geom::GpcPolygon& pieces, CUndo* undo);

    // Boundary conversions (undo step 7333, none when nothing changed).
    void PolylineToPolygon();
    void PolygonToPolyline();

    // Joins the selected polylines, nearest ends first (undo step 7334).
    void ConnectPolylines();

    // Every closed cell of the network of selected polylines, on a new
    // layer (not undoable).
    void CreatePolygonsFromSharedSegments();
    static void FindChainNodes(const spatial::CPolyChainList& chains, std::vector<DPoint2>& nodes);
    static void TraceSharedSegmentRings(const spatial::CPolyChainList& chains, spatial::CPolyChainList& rings,
                                        CProgressGauge* gauge);
    // The edge of the list (still present) that leaves `node` at the
    // smallest clockwise angle from `previous`, or null; its index in `index`.
    static const spatial::CPolyChain* NextChainAtNode(const std::vector<const spatial::CPolyChain*>& edges,
                                                      const DPoint2& node, const DPoint2& previous, int& index);
    static bool ContainsPoint(const std::vector<DPoint2>& points, const DPoint2& p);

    // The convex hull of the points of the selection (undo step 7312).
    void ConvexHull();
    static bool BuildConvexHull(std::vector<DPoint2>& points, std::vector<DPoint2>& ring);
    static void InsertFarthestPoint(std::vector<DPoint2>& points, std::vector<DPoint2>& ring);

    // ---- cleaning line networks
    // Deletes every polyline (type 1) of length at most `limit`, a length
    // in the unit the Data Manager gives lengths in; without `removeLinked`
    // only those whose ends touch no other polyline's end. One "Deletion"
    // step when something goes.
    void RemoveByLength();  // asks in "Remove Polyline by Length"
    void RemoveByLength(double limit, bool removeLinked);
    // Deletes every object that repeats a later one of the same type code
    // vertex for vertex (map points within 1e-11): the top-most stays.
    void RemoveDuplicates();  // asks in "Remove Duplicate Objects"
    void RemoveDuplicates(bool points, bool polylines, bool polygons);
    // The object's length as the Data Manager shows it, measured afresh
    // (CDrawObject::RecalcMeasures): its map points in the document's
    // length unit. 0 without points, -1 when it cannot be measured.
    double GetPolylineLength(CDrawObject* obj) const;
    bool IsEndpointShared(const DPoint2& p, const CDrawPolyline* line) const;
    static bool SamePointArrays(const DPoint2* a, int na, const DPoint2* b, int nb);

    // The two pieces of the polyline on either side of the logical point
    // (both or neither); the caller owns them.
    std::pair<CDrawPolyline*, CDrawPolyline*> SplitPolylineAt(CDrawPolyline* line, const DPoint2& p) const;
    // Replaces the polyline by its pieces at the point, or by the longer
    // one only (the later one on equal lengths).
    void BreakPolylineAt(CDrawPolyline* line, const DPoint2& p, CUndo* undo, bool retainBoth);
    CDrawPolyline* FindCrossingPolyline(const CDrawPolyline* line) const;
    void TrimOvershoots();
    void SnapUndershoots();
    // The repairs' literal walk, restarted from the bottom of the list after
    // every change (the reference of the tests).
    void TrimOvershoots(bool literalRestart);
    void SnapUndershoots(bool literalRestart);

    // Splits the selected polylines at every crossing of two of one layer.
    void CreateLineIntersections();
    std::vector<CDrawPolyline*> CrossAndSplit(CDrawPolyline* first, CDrawPolyline* second) const;
    // A symbol at every crossing of two polylines or polygons.
    void CreateIntersectionPoints();
    bool AddIntersectionMarkers(CDrawObject* a, CDrawObject* b, CUndo* undo);
    void SnapAllSegments();

    // Points of a polyline at steps of X or Y: the first selected object,
    // when it is a polyline, with the values of "Resample Polyline".
    void ResamplePolylines();
    bool ResampleAlongX(CDrawPolyline* line, double start, double end, double increment, bool newLine);
    bool ResampleAlongY(CDrawPolyline* line, double start, double end, double increment, bool newLine);
    // The samples alone, in map coordinates; false when there are none to make.
    static bool ResampleSamples(const DPoint2* real, int n, double start, double end, double increment, bool alongX,
                                std::vector<DPoint2>& samples);

    // Coordinate Conversion: makes the conversion tool current (an existing
    // one is brought back with its dialog); on the dialog's OK every object
    // is converted as one undo step and the limits move onto the objects.
    void RunCoordinateConversion();
    void ConvertCoordinates(CCoordConv& dlg);
    void ConvertByMath(CCoordConv& dlg, bool projected, CUndo* undo);
    void ConvertByCalibration(CCoordConv& dlg, bool projected);

    // ---- thinning and smoothing (ThinSmooth.cpp)
    // Runs "Line Thinning and Smoothing" over the selection.
    void ThinAndSmooth();
    // The dialog's method and values (the deviation in logical units) in
    // one undo step 7342.
    void ApplyThinSmooth(const CThinSmoothDlg& dlg);
    // Thins or smooths every selected polyline and polygon with valid
    // coordinates: method 0 every n-th point ("remove"), 1 deviation
    // distance ("deviation"), 2 vertex averaging ("average"), 3 spline
    // smoothing ("tension" in percent, "point" the count).
    void ThinSelectedObjects(int method, const std::map<std::string, double>& params, CUndo* undo);

    // ---- polygons from boundary polylines (BoundaryPolygons.cpp)
    // Collects the polygon IDs of the polylines and runs "Create Polygons
    // by ID's" inside one undo step 7343.
    void CreatePolygonsByIds();
    // The polygon of the ring of polylines that carry the ID on a side;
    // values: primary, secondary, third and fourth ID. False when the
    // polylines of the ID close no ring.
    bool CreatePolygonById(const CString& id, const std::vector<CString>& values, CUndo* undo);
    // The IDs on the left and right of the polylines, bottom to top, once each.
    std::vector<CString> CollectPolygonIds() const;
    // A polygon around every polygon marker (one undo step 7343).
    void CreatePolygonsByLocator();
    // The polyline of the layer nearest to the marker point whose both ends
    // are shared, with the nearest point on it; null when there is none.
    CDrawPolyline* FindLocatorBoundary(const DPoint2& marker, DPoint2& nearest, BYTE layer) const;
    // 1 when the marker lies clockwise within 180 degrees of the boundary's
    // nearest segment, else 0.
    static int LocatorSide(const CDrawPolyline* line, const DPoint2& marker, const DPoint2& nearest);
    // Traces the ring around the marker from the boundary; true when it
    // made a polygon.
    bool TraceLocatorPolygon(CDrawPolyline* start, int side, CDrawMarker* marker, CUndo* undo);
    // The polyline that leaves the current one's end `node` at the smallest
    // turn to the side, with the index of its far end; null when none.
    CDrawPolyline* NextBoundaryAtNode(const CDrawPolyline* current, int node, int side, int& nextIndex,
                                      const std::vector<const CDrawPolyline*>& deadEnds) const;

protected:
    bool ResampleAlong(CDrawPolyline* line, double start, double end, double increment, bool newLine, bool alongX);
    // One pass of the repair walk; see TrimOvershoots.
    bool TrimOne(CDrawPolyline* a, CUndo* undo, std::vector<DPoint2>* changedBounds);
    bool SnapOne(CDrawPolyline* a, CUndo* undo, std::vector<DPoint2>* changedBounds);
    void RepairWalk(int undoCode, const CString& caption, bool literalRestart, bool snap);
    // The walk that re-examines only the objects near a change, with the
    // list scans of the repairs answered from indexes.
    void IndexedRepairWalk(CUndo* undo, CProgressGauge& gauge, bool snap);
    // The polyline of the current layer nearest to the logical point p
    // (other than `line`), with p moved onto it, as the list's scan finds
    // it; `end` is the line's end in map coordinates.
    CDrawPolyline* FindNearestPolyline(DPoint2& p, const CDrawPolyline* line, const DPoint2& end) const;
    CPlotixDoc& Doc() const;
    // A new polygon of the computed logical points with the default
    // attributes on the current layer; parts only with more than one ring.
    CDrawPolygon* MakeResultPolygon(const std::vector<DPoint2>& logical, const std::vector<int>& rings) const;
    // Inserts the object next to its layer, computes its measures and
    // records its creation.
    void AddResultObject(CDrawObject* obj, CUndo* undo) const;
    // Takes the object out into the step, or deletes it without one.
    void RemoveSourceObject(CDrawObject* obj, CUndo* undo) const;
    // One warning, logged and shown, for a failure of the geometry engine.
    void ReportGeometryFailure(const std::string& error) const;

    CPlotixView* m_pView;
    // The indexes of the repair walk while it runs (CleanNetwork.cpp), else null.
    struct WalkIndex;
    WalkIndex* m_pWalk = nullptr;
    // The indexes of the locator's searches while it runs (BoundaryPolygons.cpp), else null.
    struct LocatorIndex;
    mutable LocatorIndex* m_pLocator = nullptr;
    bool LocatorEndShared(const DPoint2& p, const CDrawPolyline* line) const;
    // Builds the locator's indexes for its life when none are there.
    class LocatorScope {
    public:
        explicit LocatorScope(const CSpatEditFunc& func);
        ~LocatorScope();
        LocatorScope(const LocatorScope&) = delete;
        LocatorScope& operator=(const LocatorScope&) = delete;

    private:
        const CSpatEditFunc& m_func;
        std::unique_ptr<LocatorIndex> m_own;
    };
    // How many objects the operation left selected, when it knows (else
    // -1): the selection feedback at the end need not count them.
    int m_selectedAfter = -1;
};

// Turns the results of union and difference into polygons and removes the
// source objects, all in one undo step of the given code.
void AddPolygonResults(CPlotixView* view, const std::vector<geom::GpcPolygon>& results,
                       std::vector<CDrawObject*>& sources, int undoCode);

// Appends the points of the line at distance d on the left of the
// polyline, from its end back to its start; the number of points appended.
int OffsetPolyline(const DPoint2* pts, int n, double d, std::vector<DPoint2>& out);

// A polyline of ring `part` of the polygon from the running offset, which
// then moves past the ring; null for a ring of fewer than 2 points.
CDrawPolyline* MakePartPolyline(CDrawPolygon* polygon, int part, int& ptOffset);

// The chain ends of the merge of connected polylines.
struct CLinkPolylines {
    virtual ~CLinkPolylines() = default;
    std::vector<DPoint2> points;
    int used = 0;
    int count() const { return static_cast<int>(points.size()); }
};

// The two chains with the closest ends below `best` (squared distance),
// and which ends; outputs untouched when no pair is closer.
void FindClosestLinkPair(const std::vector<CLinkPolylines*>& chains, double& best, int& first, int& second,
                         int& firstEnd, int& secondEnd);
