/*
 * Works out which polygons are to be merged, subtracted or intersected and computes the resulting
 * shapes, without changing the drawing objects. The input is a list of shape copies; Linker turns
 * them into engine polygons and decides which pairs belong together, and the Plan functions build
 * groups of indices from those links. In a plan, groups[k] produced results[k], and sources lists
 * each shape used once. Engine errors collect in the polygon set, so the code asks Failed after a
 * round of link tests and returns early with the error in the plan.
 */
#include "PolygonPlans.h"

#include "objects/DrawPolygon.h"

#include <plotix_geom/PolyRoutines.h>

#include <algorithm>
#include <cmath>
#include <queue>
#include <unordered_map>

namespace spatial {

namespace {

// One side of a ring. The x range is stored with it so that the sweep in Linker can order and skip
// edges cheaply.
struct Edge {
    DPoint2 a, b;
    double minX, maxX;
};

// The edges of every ring closed on itself; edges with a point that is not
// finite are left out.
std::vector<Edge> RingEdges(const PolygonShape& s)
{
    std::vector<Edge> edges;
    const int total = static_cast<int>(s.points.size());
    std::vector<int> sizes = s.rings;
    // No ring sizes means that all points form a single ring.
    if (sizes.empty()) sizes.push_back(total);
    int first = 0;
    for (int size : sizes) {
        if (size <= 0 || first >= total) break;
        // A size that runs past the points is cut to what is left: sizes 4 and 6 over 8 points
        // give two rings of 4.
        const int n = std::min(size, total - first);
        const DPoint2* p = s.points.data() + first;
        for (int i = 0; i < n && n > 1; ++i) {
            const DPoint2& a = p[i];
            // The index wraps so that the last point joins the first. Four open points give four
            // edges; the same ring stored with its first point repeated gives four as well, as the
            // fifth has no length and is skipped.
            const DPoint2& b = p[(i + 1) % n];
            if (i + 1 == n && a.x == b.x && a.y == b.y) continue;  // already closed
            if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) || !std::isfinite(b.y)) continue;
            edges.push_back(Edge{a, b, std::min(a.x, b.x), std::max(a.x, b.x)});
        }
        first += size;
    }
    return edges;
}

bool EdgesShare(const Edge& a, const Edge& b)
{
    const DPoint2 ea[2] = {a.a, a.b};
    const DPoint2 eb[2] = {b.a, b.b};
    return AreasShareBorder(ea, 2, eb, 2);
}

// The link of candidate c to member m: same layer, grown bounds that
// overlap, then a shared border or an overlap of the areas.
class Linker {
public:
    // Only a reference to the shapes is kept, so the vector must outlive the Linker and stay
    // unchanged. Polygons, grown bounds and boxes are filled in the same order, which lets one
    // index serve for all of them.
    Linker(const std::vector<PolygonShape>& shapes) : m_shapes(shapes)
    {
        m_polygons.reserve(shapes.size());
        m_grown.reserve(shapes.size());
        std::vector<shr::Box2d> boxes;
        boxes.reserve(shapes.size());
        for (const PolygonShape& s : shapes) {
            m_polygons.push_back(FullPolygon(s));
            m_grown.push_back(GrownBounds(s.bounds));
            const CRect& g = m_grown.back();
            boxes.push_back(shr::Box2d{double(g.left), double(g.top), double(g.right), double(g.bottom)});
        }
        std::vector<const geom::GpcPolygon*> ptrs;
        ptrs.reserve(m_polygons.size());
        // The addresses are taken only after the last polygon is stored, since a growing vector
        // could move its elements; m_polygons must not change after this.
        for (const geom::GpcPolygon& p : m_polygons) ptrs.push_back(&p);
        m_set = std::make_unique<geom::GpcPolygonSet>(ptrs, boxes);
    }

    geom::GpcPolygonSet& Set() { return *m_set; }

    // The candidates of m that pass the layer and bounds tests, ascending.
    std::vector<std::size_t> Candidates(std::size_t m) const
    {
        std::vector<std::size_t> out;
        for (std::size_t c : m_set->Near(m))
            if (m_shapes[c].layer == m_shapes[m].layer && RectsOverlap(m_grown[m], m_grown[c])) out.push_back(c);
        return out;
    }

    bool Linked(std::size_t m, std::size_t c)
    {
        // Polygons that merely lie side by side have no common area, so the border test links
        // pairs that the overlap test would miss. It also spares the engine call when it succeeds.
        if (SharesBorder(Edges(m), Edges(c))) return true;
        // The overlap is the same both ways round.
        const std::uint64_t key = (std::uint64_t(std::min(m, c)) << 32) | std::uint64_t(std::max(m, c));
        // The smaller index sits in the upper half of the key: (7, 3) and (3, 7) both give 3
        // shifted up by 32 bits plus 7, so the engine computes each pair once. Indices must fit in
        // 32 bits.
        if (auto it = m_overlaps.find(key); it != m_overlaps.end()) return it->second;
        const bool overlap = m_set->Overlap(m, c);
        m_overlaps.emplace(key, overlap);
        return overlap;
    }

private:
    // Edges are made on first use, so shapes that never reach a link test cost nothing. The outer
    // vector gets its full size on the first call; Linked holds two of these references at once,
    // and a later resize would break the first.
    const std::vector<Edge>& Edges(std::size_t i)
    {
        if (m_edges.size() != m_shapes.size()) m_edges.resize(m_shapes.size());
        if (!m_edgesMade.size()) m_edgesMade.assign(m_shapes.size(), false);
        if (!m_edgesMade[i]) {
            m_edges[i] = RingEdges(m_shapes[i]);
            std::sort(m_edges[i].begin(), m_edges[i].end(), [](const Edge& x, const Edge& y) { return x.minX < y.minX; });
            m_edgesMade[i] = true;
        }
        return m_edges[i];
    }

    // Edges sorted by their smallest x, swept together: an edge of b is
    // tested against an edge of a only when their x ranges meet.
    static bool SharesBorder(const std::vector<Edge>& a, const std::vector<Edge>& b)
    {
        // Edges of b that end left of the current edge of a can be passed for good, because the
        // later edges of a start no further left.
        std::size_t j0 = 0;
        for (const Edge& ea : a) {
            while (j0 < b.size() && b[j0].maxX < ea.minX) ++j0;
            for (std::size_t j = j0; j < b.size() && b[j].minX <= ea.maxX; ++j) {
                // j0 stops at the first edge that still reaches, so shorter ones may follow it.
                // With b ranges 0 to 9, 1 to 2 and 5 to 6 and an edge of a from 4 to 8, j0 stays
                // on the first and this line skips the second.
                if (b[j].maxX < ea.minX) continue;
                if (EdgesShare(ea, b[j])) return true;
            }
        }
        return false;
    }

    const std::vector<PolygonShape>& m_shapes;
    std::vector<geom::GpcPolygon> m_polygons;
    std::vector<CRect> m_grown;
    std::unique_ptr<geom::GpcPolygonSet> m_set;
    std::vector<std::vector<Edge>> m_edges;
    std::vector<bool> m_edgesMade;
    std::unordered_map<std::uint64_t, bool> m_overlaps;
};

// Keeps the sources in the order of first use; `listed` prevents a shape in several groups from
// appearing twice.
void AddSource(std::vector<std::size_t>& sources, std::vector<bool>& listed, std::size_t i)
{
    if (listed[i]) return;
    listed[i] = true;
    sources.push_back(i);
}

void Fail(PolygonPlan& plan, geom::GpcPolygonSet& set)
{
    plan.failed = true;
    // A failed plan always carries some text, even when the engine gives none.
    plan.error = set.GetError().empty() ? std::string("the geometry engine failed") : set.GetError();
}

}  // namespace

PolygonShape ShapeOf(const CDrawPolygon& polygon)
{
    PolygonShape s;
    const int n = polygon.GetPointCount();
    const DPoint2* pts = polygon.GetLogicalPoints();
    if (pts && n > 0) s.points.assign(pts, pts + n);
    // The ring sizes are filled only for two or more parts; left empty, they mean one ring to
    // FullPolygon and RingEdges.
    if (polygon.GetPartCount() >= 2) s.rings = polygon.GetPartCounts();
    s.layer = polygon.GetLayer();
    s.bounds = polygon.GetBounds();
    return s;
}

geom::GpcPolygon FullPolygon(const PolygonShape& shape)
{
    geom::GpcPolygon out;
    const std::size_t total = shape.points.size();
    const shr::Vec2d* pts = plotix_geom::DPoint2ToVec2dConst(shape.points.data());
    if (shape.rings.empty()) {
        out.AddContour(pts, total);
        return out;
    }
    std::size_t first = 0;
    for (int size : shape.rings) {
        if (size <= 0 || first + static_cast<std::size_t>(size) > total) break;  // sizes past the points end here
        out.AddContour(pts + first, static_cast<std::size_t>(size));
        first += static_cast<std::size_t>(size);
    }
    return out;
}

PolygonShape ShapeOf(const geom::GpcPolygon& polygon)
{
    PolygonShape s;
    for (const geom::GpcPolygon::Contour& c : polygon.GetContours()) {
        for (const shr::Vec2d& v : c) s.points.emplace_back(v.x, v.y);
        // The first point is repeated to close the ring, so a contour of 3 points becomes a ring
        // of 4. Each contour must have a point, as front() is read. Layer and bounds are not set
        // here.
        s.points.emplace_back(c.front().x, c.front().y);
        s.rings.push_back(static_cast<int>(c.size() + 1));
    }
    return s;
}

CRect GrownBounds(const CRect& bounds)
{
    CRect r = bounds;
    r.NormalizeRect();
    // A tenth of the size is added on each side, cut to whole units: a width of 105 grows by 10 on
    // both sides to 125, and a width below 10 does not grow.
    const int dx = static_cast<int>(r.Width() / 10.0);
    const int dy = static_cast<int>(r.Height() / 10.0);
    r.InflateRect(dx, dy);
    r.NormalizeRect();
    return r;
}

bool RectsOverlap(const CRect& a, const CRect& b)
{
    if (a.IsRectEmpty() || b.IsRectEmpty()) return false;
    // The comparison is strict, so rectangles that only touch do not overlap: 0 to 100 and 100 to
    // 200 fail. Their grown forms, -10 to 110 and 90 to 210, pass, which is how neighbours become
    // candidates.
    return std::max(a.left, b.left) < std::min(a.right, b.right) && std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

bool SharesBorder(const PolygonShape& a, const PolygonShape& b)
{
    const std::vector<Edge> ea = RingEdges(a);
    const std::vector<Edge> eb = RingEdges(b);
    // Tests each pair of edges without the sorting and sweep that Linker uses, and stops at the
    // first hit; a shape without usable edges shares nothing.
    for (const Edge& x : ea)
        for (const Edge& y : eb)
            if (EdgesShare(x, y)) return true;
    return false;
}

PolygonPlan PlanUnion(const std::vector<PolygonShape>& shapes, const PlanProgress& progress)
{
    PolygonPlan plan;
    const std::size_t n = shapes.size();
    Linker linker(shapes);
    geom::GpcPolygonSet& set = linker.Set();
    if (set.Failed()) {
        Fail(plan, set);
        return plan;
    }
    // A merged shape belongs to a group already, a queued one waits to join the current group, and
    // a listed one is in the plan's sources. Skipping the first two keeps a shape from entering
    // two groups.
    std::vector<bool> merged(n, false), queued(n, false), listed(n, false);
    for (std::size_t o = 0; o < n; ++o) {
        if (merged[o]) continue;
        merged[o] = true;
        std::vector<std::size_t> group{o};
        // The smallest waiting index comes out first: if 0 links to 2 and 5, 2 joins and adds its
        // own links before 5 is compared with them.
        std::priority_queue<std::size_t, std::vector<std::size_t>, std::greater<>> frontier;
        auto expand = [&](std::size_t m) {
            for (std::size_t c : linker.Candidates(m)) {
                if (merged[c] || queued[c]) continue;
                if (linker.Linked(m, c)) {
                    queued[c] = true;
                    frontier.push(c);
                }
            }
        };
        expand(o);
        while (!frontier.empty()) {
            const std::size_t c = frontier.top();
            frontier.pop();
            merged[c] = true;
            group.push_back(c);
            if (progress) progress();
            // Links carry on through the new member: if 0 touches 1 and 1 touches 2, all three
            // form one group even when 0 and 2 are apart.
            expand(c);
        }
        // Linked returns only a yes or no, so an engine failure during the tests shows up here,
        // before the group is used.
        if (set.Failed()) {
            Fail(plan, set);
            return plan;
        }
        // A polygon with no partner leaves no trace in the plan, neither as a source nor as a
        // result.
        if (group.size() < 2) continue;
        for (std::size_t i : group) AddSource(plan.sources, listed, i);
        geom::GpcPolygon result;
        if (!set.UnionOf(group, result)) {
            Fail(plan, set);
            return plan;
        }
        plan.groups.push_back(std::move(group));
        plan.results.push_back(std::move(result));
    }
    return plan;
}

PolygonPlan PlanDifference(const std::vector<PolygonShape>& shapes, const PlanProgress& progress)
{
    PolygonPlan plan;
    const std::size_t n = shapes.size();
    Linker linker(shapes);
    geom::GpcPolygonSet& set = linker.Set();
    if (set.Failed()) {
        Fail(plan, set);
        return plan;
    }
    std::vector<bool> listed(n, false);
    for (std::size_t o = 0; o < n; ++o) {
        if (progress) progress();
        std::vector<std::size_t> partners;
        // Only direct links count here, and nothing is marked as used, because each shape is cut
        // by the original forms of its partners. Two shapes linked both ways give two groups, {0,
        // 1} and {1, 0}.
        for (std::size_t c : linker.Candidates(o))
            if (linker.Linked(o, c)) partners.push_back(c);
        if (set.Failed()) {
            Fail(plan, set);
            return plan;
        }
        if (partners.empty()) continue;
        AddSource(plan.sources, listed, o);
        for (std::size_t c : partners) AddSource(plan.sources, listed, c);
        geom::GpcPolygon result;
        if (!set.DifferenceOf(o, partners, result)) {
            Fail(plan, set);
            return plan;
        }
        // The first entry is the shape that is cut; the partners taken away from it follow.
        std::vector<std::size_t> group{o};
        group.insert(group.end(), partners.begin(), partners.end());
        plan.groups.push_back(std::move(group));
        plan.results.push_back(std::move(result));
    }
    return plan;
}

PolygonPlan PlanIntersection(const std::vector<PolygonShape>& shapes, std::size_t& emptyAt)
{
    PolygonPlan plan;
    std::vector<geom::GpcPolygon> polygons;
    polygons.reserve(shapes.size());
    for (const PolygonShape& s : shapes) polygons.push_back(FullPolygon(s));
    std::vector<const geom::GpcPolygon*> ptrs;
    // The boxes keep their default values, since this plan intersects all members at once and
    // never asks the set for neighbours.
    std::vector<shr::Box2d> boxes(shapes.size());
    std::vector<std::size_t> members;
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        ptrs.push_back(&polygons[i]);
        members.push_back(i);
    }
    geom::GpcPolygonSet set(ptrs, boxes);
    geom::GpcPolygon result;
    if (set.Failed() || !set.IntersectionOf(members, result, emptyAt)) {
        Fail(plan, set);
        return plan;
    }
    // An empty intersection is no failure: the plan goes back with no groups, sources or results,
    // and the caller recognises the case by an emptyAt below the number of shapes.
    if (emptyAt < shapes.size()) return plan;
    plan.groups.push_back(members);
    plan.sources = members;
    plan.results.push_back(std::move(result));
    return plan;
}

}  // namespace spatial
