// Polygons from the shared segments of a network of polylines, and the
// convex hull of the selection.
#include "SpatEditFunc.h"

#include "doc/DocLayerList.h"
#include "doc/PlotixDoc.h"
#include "doc/undo/Undo.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"
#include "view/PlotixView.h"
#include "view/ProgressGauge.h"

#include <mfcwnd/WaitCursor.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_geom/PolyRoutines.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

using spatial::CPolyChain;
using spatial::CPolyChainList;

namespace {

// Exact comparison without tolerance: chain ends join only when their coordinates are identical,
// and a point with a NaN coordinate equals nothing, not even itself.
bool Same(const DPoint2& a, const DPoint2& b) { return a.x == b.x && a.y == b.y; }

bool Less(const DPoint2& a, const DPoint2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

// The same vertices, whatever the start and direction of the rings.
bool SameVertices(std::vector<DPoint2> a, std::vector<DPoint2> b)
{
    // Repeated points count, so both rings must hold each point equally often. Traced rings repeat
    // the node at every joint (A B, B C, C A), and this stays the same from whichever edge or in
    // whichever direction the cell was traced.
    if (a.size() != b.size()) return false;
    std::sort(a.begin(), a.end(), Less);
    std::sort(b.begin(), b.end(), Less);
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!Same(a[i], b[i])) return false;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared segments

bool CSpatEditFunc::ContainsPoint(const std::vector<DPoint2>& points, const DPoint2& p)
{
    return std::any_of(points.begin(), points.end(), [&](const DPoint2& q) { return Same(p, q); });
}

// Collects the points where more than two chains end. Three chains meeting in a T make a node; two
// chains that merely continue each other do not.
void CSpatEditFunc::FindChainNodes(const CPolyChainList& chains, std::vector<DPoint2>& nodes)
{
    // Chains touching a point: itself and every other chain with an end
    // there, each counted once.
    std::map<std::pair<double, double>, std::vector<std::size_t>> ends;
    for (std::size_t i = 0; i < chains.size(); ++i) {
        if (chains[i].empty()) continue;
        for (const DPoint2& end : {chains[i].front(), chains[i].back()}) {
            if (std::isnan(end.x) || std::isnan(end.y)) continue;  // equal to nothing
            std::vector<std::size_t>& at = ends[{end.x, end.y}];
            // Chains are visited in rising order, so a repeated index can only be the last one.
            // This makes a closed chain, whose two ends coincide, count once.
            if (at.empty() || at.back() != i) at.push_back(i);
        }
    }
    // Seeded with the nodes the caller passed in, so that none of them is added again; the insert
    // below succeeds only the first time a point is seen.
    std::set<std::pair<double, double>> added;
    for (const DPoint2& n : nodes) added.insert({n.x, n.y});
    for (std::size_t i = 0; i < chains.size(); ++i) {
        if (chains[i].empty()) continue;
        for (const DPoint2& end : {chains[i].front(), chains[i].back()}) {
            const auto it = ends.find({end.x, end.y});
            if (it != ends.end() && it->second.size() > 2 && added.insert({end.x, end.y}).second) nodes.push_back(end);
        }
    }
}

namespace {

// Of the candidate edges (indexes in list order) still in the list, the one
// leaving `node` at the smallest clockwise angle from `previous`.
const CPolyChain* PickNextEdge(const std::vector<const CPolyChain*>& edges, const std::vector<int>& candidates,
                               const DPoint2& node, const DPoint2& previous, int& index)
{
    const CPolyChain* best = nullptr;
    double bestAngle = 0;
    index = -1;
    for (int i : candidates) {
        const CPolyChain* e = edges[static_cast<std::size_t>(i)];
        // Skips edges that are used up or held, that start elsewhere, or whose second point is the
        // one the walk came from, which would lead straight back along the same segment.
        if (!e || e->size() < 2 || !Same(e->front(), node) || Same((*e)[1], previous)) continue;
        const double angle = GetAngleFull(previous.x, previous.y, node.x, node.y, (*e)[1].x, (*e)[1].y, true);
        // The strict comparison keeps the earlier edge in the list when two angles are equal, so
        // results don't vary between runs.
        if (!best || angle < bestAngle) {
            best = e;
            bestAngle = angle;
            index = i;
        }
    }
    return best;
}

}  // namespace

const CPolyChain* CSpatEditFunc::NextChainAtNode(const std::vector<const CPolyChain*>& edges, const DPoint2& node,
                                                 const DPoint2& previous, int& index)
{
    // Offers every edge as a candidate. The ring trace makes the same choice from a list of the
    // edges at the node, which saves scanning all of them at each step.
    std::vector<int> all(edges.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int>(i);
    return PickNextEdge(edges, all, node, previous, index);
}

void CSpatEditFunc::TraceSharedSegmentRings(const CPolyChainList& chains, CPolyChainList& rings, CProgressGauge* gauge)
{
    // Walks from node to node, taking the smallest clockwise angle at each, until it is back at
    // its start. Three chains between nodes P and Q give directed edges 0 to 5: a walk along edge
    // 0 from P to Q passes over edge 1, the same chain backwards, and closes with 3 or 5.
    if (gauge) gauge->Restart();
    std::vector<DPoint2> nodes;
    FindChainNodes(chains, nodes);
    std::set<std::pair<double, double>> isNode;
    for (const DPoint2& n : nodes) isNode.insert({n.x, n.y});
    auto nodeAt = [&](const DPoint2& p) { return !std::isnan(p.x) && !std::isnan(p.y) && isNode.count({p.x, p.y}) > 0; };

    CPolyChainList store;
    for (std::size_t i = 0; i < chains.size(); ++i) {
        if (gauge) gauge->SetCount(static_cast<int>(i), static_cast<int>(chains.size()));
        const CPolyChain& c = chains[i];
        // A chain with a loose end can't be part of a ring made of node-to-node edges, so both
        // ends must be nodes.
        if (c.size() < 2 || !nodeAt(c.front()) || !nodeAt(c.back())) continue;
        store.push_back(c);
        // Each chain is stored in both directions because it can border a cell on either side, and
        // each direction is consumed separately.
        store.emplace_back(c.rbegin(), c.rend());
    }
    // The edge list: an edge is null once consumed or while a walk holds it.
    std::vector<const CPolyChain*> edges;
    edges.reserve(store.size());
    // The pointers refer to elements of the store, so they are taken only once it is complete;
    // adding chains later could move them.
    for (const CPolyChain& c : store) edges.push_back(&c);
    // The edges leaving each node, in list order.
    std::map<std::pair<double, double>, std::vector<int>> leaving;
    for (std::size_t i = 0; i < store.size(); ++i)
        leaving[{store[i].front().x, store[i].front().y}].push_back(static_cast<int>(i));
    auto next = [&](const DPoint2& node, const DPoint2& previous, int& index) -> const CPolyChain* {
        const auto it = leaving.find({node.x, node.y});
        if (it == leaving.end()) {
            index = -1;
            return nullptr;
        }
        return PickNextEdge(edges, it->second, node, previous, index);
    };

    for (std::size_t e = 0; e < edges.size(); ++e) {
        if (!edges[e]) continue;
        const CPolyChain& first = *edges[e];
        edges[e] = nullptr;  // consumed for good
        CPolyChain ring = first;
        const DPoint2 start = first.front();
        DPoint2 end = first.back();
        // The point before the end gives the direction of arrival, from which the next angle is
        // measured. It exists because stored chains have at least two points.
        DPoint2 previous = first[first.size() - 2];
        std::vector<DPoint2> visited{end};
        std::vector<std::pair<int, const CPolyChain*>> held;
        int index = -1;
        const CPolyChain* step = next(end, previous, index);
        bool closed = false;
        while (step) {
            // The whole edge is appended, including its first point, so the node at each joint
            // appears twice in the ring.
            ring.insert(ring.end(), step->begin(), step->end());
            end = step->back();
            previous = (*step)[step->size() - 2];
            if (Same(end, start)) {
                edges[index] = nullptr;
                for (auto& h : held) h.second = nullptr;  // consumed with the ring
                rings.push_back(ring);
                closed = true;
                break;
            }
            held.emplace_back(index, step);
            // Taken out while the walk lasts, so that the same walk can't choose it twice.
            edges[index] = nullptr;
            visited.push_back(end);
            step = next(end, previous, index);
            // The next edge would reach a node already passed that is not the start, a loop that
            // leaves the start out, so the walk ends without a ring.
            if (step && !Same(step->back(), start) && ContainsPoint(visited, step->back())) break;  // abandoned
        }
        // After a walk without a ring the held edges return to their places for later walks. Only
        // the starting edge stays consumed, so the outer loop never retries it.
        if (!closed)
            for (const auto& h : held) edges[h.first] = h.second;
    }
}

void CSpatEditFunc::CreatePolygonsFromSharedSegments()
{
    CPlotixDoc& doc = Doc();
    CDisplayList& list = doc.m_DispList;
    // A node needs more than two chain ends, so fewer than three polylines can't produce a ring.
    if (list.GetSelCountOfType(VTOBJ_POLYLINE) < 3) return;
    CProgressGauge gauge(u"Creating Polygons...", GAUGE_TIME_ESTIMATE, 100);
    CPolyChainList chains;
    for (CDrawObject* obj = list.GetFirstSelected(); obj; obj = list.GetNextSelected(obj))
        if (auto* line = dynamic_cast<CDrawPolyline*>(obj))
            chains.emplace_back(line->GetLogicalPoints(), line->GetLogicalPoints() + line->GetPointCount());
    CPolyChainList rings;
    TraceSharedSegmentRings(chains, rings, &gauge);
    // Returning before the layer is made avoids leaving an empty result layer behind.
    if (rings.empty()) return;

    std::shared_ptr<CLayer> pCurLayer = FindOrCreateLayer(doc, FreeLayerName(doc, u"Polygon Results"), true, false, nullptr);
    Passert(pCurLayer);
    if (IDocViewHooks* hooks = GetDocViewHooks()) hooks->FillLayerPane(&doc);
    gauge.SetText(u"Creating Polygon Items...");
    gauge.Restart();
    const std::vector<DPoint2>* previous = nullptr;
    for (std::size_t i = 0; i < rings.size(); ++i) {
        gauge.SetCount(static_cast<int>(i), static_cast<int>(rings.size()));
        const CPolyChain& ring = rings[i];
        // Compares only with the last ring that became a polygon; a skipped ring does not replace
        // it.
        if (previous && SameVertices(*previous, ring)) continue;  // the same cell once more
        std::vector<DPoint2> real = ring;
        doc.LogicalToMap(real.data(), static_cast<int>(real.size()));
        CDrawPolygon* polygon = CDrawPolygon::CDrawPolygonFromArrays(
            ring.data(), real.data(), static_cast<int>(ring.size()), doc.GetDefaultLineAttr(), doc.GetDefaultFillAttr(),
            pCurLayer->GetID());
        polygon->RecalcMeasures();
        list.AddObjectToLayer(polygon);
        previous = &ring;
    }
}

// ---------------------------------------------------------------------------
// Convex hull

void CSpatEditFunc::InsertFarthestPoint(std::vector<DPoint2>& points, std::vector<DPoint2>& ring)
{
    // Each round drops the points not outside the ring, then inserts the farthest one left into
    // its closest segment. Every round removes at least that point, so the loop ends with the list
    // empty.
    while (!points.empty()) {
        // Runs backwards so that erasing a point doesn't shift those still to be tested.
        for (std::size_t k = points.size(); k-- > 0;)
            if (PointInPoly(points[k], ring.data(), static_cast<int>(ring.size())) != -1)
                points.erase(points.begin() + static_cast<std::ptrdiff_t>(k));
        if (points.empty()) return;
        int chosen = -1, seg = 0;
        // Starts below zero so that a distance of 0 can still be chosen; a NaN distance never is.
        double farthest = -1;
        for (std::size_t k = points.size(); k-- > 0;) {
            double d = 0;
            const int i = FindClosestSeg(ring.data(), static_cast<int>(ring.size()), points[k], &d);
            if (d > farthest) {
                farthest = d;
                chosen = static_cast<int>(k);
                seg = i;
            }
        }
        if (chosen < 0) {  // no distance could be measured
            points.clear();
            return;
        }
        const int last = static_cast<int>(ring.size()) - 2;
        // Both seg and seg + 1 are used as indexes, so seg may be at most the ring's size minus 2.
        seg = std::clamp(seg, 0, std::max(last, 0));
        DPoint2 foot;
        CalcNormalIsect(points[chosen], ring[seg], ring[seg + 1], foot);
        // When the foot of the perpendicular misses the segment, the point goes into the following
        // one, wrapping at the end: in a closed ring of 5 points, segment 2 gives way to 3, and 3
        // to 0.
        if (!PointOnLineProper(ring[seg], ring[seg + 1], foot)) seg = seg + 2 < static_cast<int>(ring.size()) ? seg + 1 : 0;
        ring.insert(ring.begin() + seg + 1, points[chosen]);
        points.erase(points.begin() + chosen);
    }
}

namespace {

// Above this many points the insertion (which grows with the square of the
// hull's size) gives way to the monotone chain, which finds the same ring:
// the hull's corners and the four extreme points, counter-clockwise from
// the first point of smallest x.
constexpr std::size_t kInsertionLimit = 4096;

double Cross(const DPoint2& o, const DPoint2& a, const DPoint2& b)
{
    // Positive when o, a, b turn counter-clockwise: (0,0), (1,0), (1,1) gives 1. Zero means they
    // lie on one line.
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

void MonotoneChainHull(std::vector<DPoint2> pts, const DPoint2 extremes[4], std::vector<DPoint2>& ring)
{
    std::sort(pts.begin(), pts.end(), Less);
    // Sorting comes first because unique removes only neighbouring duplicates, and the passes
    // below need the points from left to right.
    pts.erase(std::unique(pts.begin(), pts.end(), Same), pts.end());
    std::vector<DPoint2> hull(2 * pts.size());
    std::size_t k = 0;
    for (const DPoint2& p : pts) {
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], p) <= 0) --k;
        hull[k++] = p;
    }
    // The way back builds the upper side; the limit keeps it from popping the finished lower side.
    // The corners of a unit square come out as (0,0), (1,0), (1,1), (0,1), then (0,0) again, which
    // the resize drops.
    for (std::size_t i = pts.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && Cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    hull.resize(k > 1 ? k - 1 : k);
    // The extreme points stay even where they lie on an edge.
    for (int e = 0; e < 4; ++e) {
        const DPoint2& p = extremes[e];
        // Both passes drop points in the middle of a straight edge. An extreme point can be one of
        // these: with (0,1) first in the input, then (0,0) and (0,2), it is the extreme for
        // smallest x.
        if (std::any_of(hull.begin(), hull.end(), [&](const DPoint2& q) { return Same(p, q); })) continue;
        for (std::size_t i = 0; i < hull.size(); ++i) {
            const DPoint2& a = hull[i];
            const DPoint2& b = hull[(i + 1) % hull.size()];
            if (Cross(a, b, p) == 0 && std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) &&
                std::min(a.y, b.y) <= p.y && p.y <= std::max(a.y, b.y)) {
                hull.insert(hull.begin() + static_cast<std::ptrdiff_t>(i + 1), p);
                // The insertion invalidates the references a and b, so the search must stop here.
                break;
            }
        }
    }
    const auto start = std::find_if(hull.begin(), hull.end(), [&](const DPoint2& q) { return Same(q, extremes[0]); });
    if (start != hull.end()) std::rotate(hull.begin(), start, hull.end());
    ring = hull;
    if (!ring.empty()) ring.push_back(ring.front());
}

}  // namespace

bool CSpatEditFunc::BuildConvexHull(std::vector<DPoint2>& points, std::vector<DPoint2>& ring)
{
    ring.clear();
    if (points.empty()) return true;
    DPoint2 minX = points[0], minY = points[0], maxX = points[0], maxY = points[0];
    // Strict comparisons keep the first of equal extremes in input order.
    for (const DPoint2& p : points) {
        if (p.x < minX.x) minX = p;
        if (p.y < minY.y) minY = p;
        if (p.x > maxX.x) maxX = p;
        if (p.y > maxY.y) maxY = p;
    }
    if (points.size() > kInsertionLimit) {
        const DPoint2 extremes[4] = {minX, minY, maxX, maxY};
        MonotoneChainHull(points, extremes, ring);
        // The other path also ends with the points used up, so callers find the list empty either
        // way.
        points.clear();
        return true;
    }
    ring.push_back(minX);
    // Neighbouring extremes may be the same point, which must not be repeated. For (0,0), (4,0),
    // (0,3) the first is both leftmost and lowest, so the starting ring is (0,0), (4,0), (0,3),
    // (0,0).
    if (!Same(minY, minX)) ring.push_back(minY);
    if (!Same(maxX, minY)) ring.push_back(maxX);
    if (!Same(maxY, maxX)) ring.push_back(maxY);
    if (!Same(ring.back(), ring.front())) ring.push_back(ring.front());
    InsertFarthestPoint(points, ring);
    if (!Same(ring.back(), ring.front())) ring.push_back(ring.front());
    return true;
}

void CSpatEditFunc::ConvexHull()
{
    CPlotixDoc& doc = Doc();
    CDisplayList& list = doc.m_DispList;
    std::vector<DPoint2> points;
    for (CDrawObject* obj = list.GetFirstSelected(); obj; obj = list.GetNextSelected(obj)) {
        const DPoint2* pts = obj->GetLogicalPoints();
        // Objects without logical points add nothing; the others give all their vertices, whatever
        // their type.
        const int n = pts ? obj->GetPointCount() : 0;
        for (int i = 0; i < n; ++i)
            if (std::isfinite(pts[i].x) && std::isfinite(pts[i].y)) points.push_back(pts[i]);
    }
    if (points.size() < 3) return;
    std::vector<DPoint2> ring;
    BuildConvexHull(points, ring);
    if (ring.size() < 3) return;
    std::vector<DPoint2> real = ring;
    doc.LogicalToMap(real.data(), static_cast<int>(real.size()));
    CDrawPolygon* hull = CDrawPolygon::CDrawPolygonFromArrays(ring.data(), real.data(), static_cast<int>(ring.size()),
                                                              doc.GetDefaultLineAttr(), doc.GetDefaultFillAttr(),
                                                              static_cast<BYTE>(doc.GetCurrentLayerId()));
    list.AddObjectToLayer(hull);
    hull->RecalcMeasures();
    doc.AddUndo(UNDO_CREATION, &list, nullptr, hull);
    m_pView->RefreshAfterEdit();
}
