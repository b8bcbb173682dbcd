// The spatial-editing engine: built around the current view for one
// command, it reads the selection, layers, default attributes and
// calibration of the view's document, runs one operation (or several in
// turn) and lets the view refresh its selection feedback when it goes.
#pragma once

#include <plotix_geom/DPoint2.h>
#include <shapemath/GpcPolygon.h>

#include <vector>

class CPlotixView;
class CPlotixDoc;
class CDrawObject;
class CDrawPolygon;
class CDrawPolyline;
class CProgressGauge;
class CUndo;

namespace spatial {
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

protected:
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
