#include "SnapIndex.h"

#include "DisplayList.h"
#include "DrawObject.h"

#include <plotix_geom/PolyRoutines.h>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace plotix {

namespace {

using BPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
using BSegment = bg::model::segment<BPoint>;

// An entry: owner (its place from the bottom of the list) and vertex.
struct Ref {
    std::uint32_t owner;
    std::uint32_t vertex;
};
// The vertices of one object, each with its place in the object.
using VertexValue = std::pair<BPoint, std::uint32_t>;
using VertexTree = bgi::rtree<VertexValue, bgi::rstar<16>>;
using SegmentValue = std::pair<BSegment, Ref>;

struct Owner {
    double x0, y0, x1, y1;  // bounds grown by their own size
    bool Holds(const DPoint2& p) const { return x0 <= p.x && p.x <= x1 && y0 <= p.y && p.y <= y1; }
};

bool Before(const Ref& a, const Ref& b) { return a.owner != b.owner ? a.owner < b.owner : a.vertex < b.vertex; }

}  // namespace

struct SnapIndex::Impl {
    const CDisplayList* list = nullptr;
    BYTE layer = 0;
    int count = -1;
    const void* head = nullptr;
    const void* tail = nullptr;
    std::uint64_t changes = 0;
    std::uint64_t listChanges = 0;

    std::vector<Owner> owners;
    std::vector<std::vector<DPoint2>> points;
    // A tree of the vertices of each object: a nearest search among the
    // objects that hold a point asks only theirs, never passing by the
    // vertices of others.
    std::vector<VertexTree> vertices;
    bgi::rtree<SegmentValue, bgi::rstar<16>> segments;
    bgi::rtree<std::pair<BBox, std::uint32_t>, bgi::rstar<16>> ownerBoxes;

    // The objects whose grown bounds hold p, in list order.
    std::vector<std::uint32_t> Holding(const DPoint2& p) const
    {
        std::vector<std::pair<BBox, std::uint32_t>> hit;
        ownerBoxes.query(bgi::intersects(BPoint(p.x, p.y)), std::back_inserter(hit));
        std::vector<std::uint32_t> ids;
        ids.reserve(hit.size());
        for (const auto& h : hit)
            if (owners[h.second].Holds(p)) ids.push_back(h.second);
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

SnapIndex::SnapIndex() : m(std::make_unique<Impl>()) {}
SnapIndex::~SnapIndex() = default;

void SnapIndex::Build(const CDisplayList& list, BYTE layer)
{
    auto fresh = std::make_unique<Impl>();
    fresh->list = &list;
    fresh->layer = layer;
    fresh->count = list.GetCount();
    fresh->head = list.GetFirstObject();
    fresh->tail = list.GetLastObject();
    fresh->changes = GeometryChangeCount();
    fresh->listChanges = list.m_ObList.GetChangeCount();

    std::vector<VertexValue> vs;
    std::vector<SegmentValue> ss;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        const CDrawObject* obj = list.GetNext(pos);
        if (obj->GetLayer() != layer || !obj->HasValidCoordinates()) continue;
        if (obj->Type() != VTOBJ_POLYLINE && obj->Type() != VTOBJ_POLYGON) continue;
        const int n = obj->GetPointCount();
        const DPoint2* pts = obj->GetLogicalPoints();
        if (n < 1 || !pts) continue;
        const CRect b = obj->GetBounds();
        const double w = b.Width(), h = b.Height();
        const auto id = static_cast<std::uint32_t>(fresh->owners.size());
        fresh->owners.push_back({b.left - w, b.top - h, b.right + w, b.bottom + h});
        fresh->points.emplace_back(pts, pts + n);
        vs.clear();
        for (int i = 0; i < n; ++i) {
            vs.push_back({BPoint(pts[i].x, pts[i].y), static_cast<std::uint32_t>(i)});
            // A single vertex has no segment: the segment scan passes it by.
            if (i + 1 < n)
                ss.push_back({BSegment(BPoint(pts[i].x, pts[i].y), BPoint(pts[i + 1].x, pts[i + 1].y)),
                              {id, static_cast<std::uint32_t>(i)}});
        }
        // Bulk loading packs the trees.
        fresh->vertices.emplace_back(vs.begin(), vs.end());
    }
    std::vector<std::pair<BBox, std::uint32_t>> boxes;
    for (std::uint32_t i = 0; i < fresh->owners.size(); ++i) {
        const Owner& o = fresh->owners[i];
        boxes.push_back({BBox(BPoint(o.x0, o.y0), BPoint(o.x1, o.y1)), i});
    }
    fresh->ownerBoxes = decltype(fresh->ownerBoxes)(boxes.begin(), boxes.end());
    fresh->segments = decltype(fresh->segments)(ss.begin(), ss.end());
    m = std::move(fresh);
}

bool SnapIndex::IsCurrent(const CDisplayList& list, BYTE layer) const
{
    return m->list == &list && m->layer == layer && m->count == list.GetCount() && m->head == list.GetFirstObject() &&
           m->tail == list.GetLastObject() && m->changes == GeometryChangeCount() &&
           m->listChanges == list.m_ObList.GetChangeCount();
}

bool SnapIndex::NearestVertex(const DPoint2& p, DPoint2* out, double* d2) const
{
    const BPoint q(p.x, p.y);
    const std::vector<std::uint32_t> ids = m->Holding(p);
    // The objects that hold p, nearest box of vertices first: one whose box
    // lies farther than the nearest vertex found has none nearer.
    std::vector<std::pair<double, std::uint32_t>> order;
    order.reserve(ids.size());
    for (std::uint32_t id : ids)
        if (!m->vertices[id].empty()) order.emplace_back(bg::comparable_distance(q, m->vertices[id].bounds()), id);
    std::sort(order.begin(), order.end());
    // The nearest vertex of each, the lowest object of those at the least
    // distance, and its first vertex at that distance.
    double best = std::numeric_limits<double>::infinity();
    std::int64_t owner = -1;
    std::uint32_t vertex = 0;
    for (const auto& [gap, id] : order) {
        if (owner >= 0 && gap > best) break;
        VertexValue two[2];
        const std::size_t found = m->vertices[id].query(bgi::nearest(q, 2), two);
        const double d = bg::comparable_distance(q, two[0].first);
        const double next = found > 1 ? bg::comparable_distance(q, two[1].first) : d;
        const std::size_t first = next < d ? 1 : 0;
        const double nearest = std::min(d, next);
        if (!(owner < 0 || nearest < best || (nearest == best && id < owner))) continue;
        best = nearest;
        owner = id;
        vertex = two[first].second;
        if (found > 1 && d == next) {
            // Equal distances: the scan keeps the first vertex, so look for
            // every vertex of that object at that distance.
            const double r = std::sqrt(best) * (1 + 1e-12) + 1e-300;
            std::vector<VertexValue> ties;
            m->vertices[id].query(bgi::intersects(BBox(BPoint(p.x - r, p.y - r), BPoint(p.x + r, p.y + r))),
                                  std::back_inserter(ties));
            for (const VertexValue& v : ties)
                if (bg::comparable_distance(q, v.first) == best) vertex = std::min(vertex, v.second);
        }
    }
    if (owner < 0) return false;
    *out = m->points[static_cast<std::size_t>(owner)][vertex];
    if (d2) *d2 = best;
    return true;
}

bool SnapIndex::NearestSegmentPoint(const DPoint2& p, DPoint2* out, double* d2) const
{
    const BPoint q(p.x, p.y);
    const std::vector<std::uint32_t> ids = m->Holding(p);
    if (ids.empty()) return false;
    const auto holds = [&ids](const SegmentValue& v) { return std::binary_search(ids.begin(), ids.end(), v.second.owner); };
    std::vector<SegmentValue> hit;
    m->segments.query(bgi::nearest(q, 1) && bgi::satisfies(holds), std::back_inserter(hit));
    if (hit.empty()) return false;
    // Distances as the scan measures them, so that ties and the order of
    // the objects decide alike.
    const auto measure = [&](const Ref& ref) {
        const std::vector<DPoint2>& pts = m->points[ref.owner];
        return PtLineSegDist(p, pts[ref.vertex], pts[ref.vertex + 1]);
    };
    const double reach = std::sqrt(bg::comparable_distance(q, hit.front().first)) * (1 + 1e-9) + 1e-9;
    std::vector<SegmentValue> near;
    m->segments.query(bgi::intersects(BBox(BPoint(p.x - reach, p.y - reach), BPoint(p.x + reach, p.y + reach))) &&
                          bgi::satisfies(holds),
                      std::back_inserter(near));
    Ref chosen = hit.front().second;
    double best = measure(chosen);
    for (const SegmentValue& v : near) {
        const double d = measure(v.second);
        if (d < best || (d == best && Before(v.second, chosen))) {
            best = d;
            chosen = v.second;
        }
    }
    const std::vector<DPoint2>& pts = m->points[chosen.owner];
    *out = CalcLinePtIntersect(p, pts[chosen.vertex], pts[chosen.vertex + 1]);
    if (d2) *d2 = best;
    return true;
}

const SnapIndex& SnapIndex::For(const CDisplayList& list, BYTE layer)
{
    // One index per list and layer; an index of a list that has gone is
    // never read, since a list at the same address starts with another
    // state or a new change count.
    static std::map<std::pair<const CDisplayList*, BYTE>, std::unique_ptr<SnapIndex>> indexes;
    auto& slot = indexes[{&list, layer}];
    if (!slot) slot = std::make_unique<SnapIndex>();
    if (!slot->IsCurrent(list, layer)) slot->Build(list, layer);
    return *slot;
}

}  // namespace plotix
