#include "PickIndex.h"

#include "DisplayList.h"
#include "DrawObject.h"
#include "GeometryChanges.h"

#include <plotix_geom/PolyRoutines.h>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <boost/geometry.hpp>

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <functional>
#include <iterator>

namespace bg = boost::geometry;

namespace plotix {

namespace {

using BPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
using FPoint = bg::model::point<float, 2, bg::cs::cartesian>;
using FBox = bg::model::box<FPoint>;

// Floats rounded outwards: a box that holds its points, in half the memory.
float Down(double v)
{
    const float f = static_cast<float>(v);
    return static_cast<double>(f) > v ? std::nextafter(f, -FLT_MAX) : f;
}

float Up(double v)
{
    const float f = static_cast<float>(v);
    return static_cast<double>(f) < v ? std::nextafter(f, FLT_MAX) : f;
}

FBox Outwards(const BBox& b)
{
    return FBox(FPoint(Down(b.min_corner().get<0>()), Down(b.min_corner().get<1>())),
                FPoint(Up(b.max_corner().get<0>()), Up(b.max_corner().get<1>())));
}

// A tree of float boxes packed once from all its entries: the entries in
// the order of their centres along a Hilbert curve, runs of kFan of them
// under one node, runs of kFan nodes under the next, up to one root. Each
// node keeps the boxes of its children side by side, so that one pass
// compares all of them, and a child's place follows from its parent's.
class PackedBoxTree {
public:
    static constexpr int kFan = 16;

    // Packs the boxes; returns, for each place in the tree, the index of
    // the box it holds.
    std::vector<std::uint32_t> Build(const std::vector<FBox>& boxes)
    {
        m_levels.clear();
        m_nodes.clear();
        const std::size_t n = boxes.size();
        std::vector<std::uint32_t> order(n);
        for (std::uint32_t i = 0; i < n; ++i) order[i] = i;
        if (n == 0) return order;
        float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
        for (const FBox& b : boxes) {
            x0 = std::min(x0, b.min_corner().get<0>());
            y0 = std::min(y0, b.min_corner().get<1>());
            x1 = std::max(x1, b.max_corner().get<0>());
            y1 = std::max(y1, b.max_corner().get<1>());
        }
        const double sx = x1 > x0 ? 65535.0 / (double(x1) - x0) : 0.0;
        const double sy = y1 > y0 ? 65535.0 / (double(y1) - y0) : 0.0;
        std::vector<std::uint32_t> key(n);
        for (std::size_t i = 0; i < n; ++i) {
            const FBox& b = boxes[i];
            const double cx = (double(b.min_corner().get<0>()) + b.max_corner().get<0>()) / 2.0;
            const double cy = (double(b.min_corner().get<1>()) + b.max_corner().get<1>()) / 2.0;
            key[i] = HilbertKey(Cell((cx - x0) * sx), Cell((cy - y0) * sy));
        }
        std::sort(order.begin(), order.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return key[a] != key[b] ? key[a] < key[b] : a < b; });

        // The leaves, then each level above, until one node holds the rest.
        std::size_t count = (n + kFan - 1) / kFan;
        m_nodes.resize(count);
        for (std::size_t i = 0; i < n; ++i) m_nodes[i / kFan].Set(i % kFan, boxes[order[i]]);
        m_levels.push_back(0);
        for (std::size_t first = 0; count > 1;) {
            const std::size_t next = first + count;
            const std::size_t above = (count + kFan - 1) / kFan;
            m_nodes.resize(next + above);
            for (std::size_t i = 0; i < count; ++i) m_nodes[next + i / kFan].Set(i % kFan, m_nodes[first + i].Bounds());
            m_levels.push_back(next);
            first = next;
            count = above;
        }
        return order;
    }

    // Calls visit(place, box) for each entry whose box meets q. Each node
    // to visit is fetched as soon as it is known, with fetch(leaf) for the
    // caller's data of each leaf, so that the nodes of one level load
    // together.
    template <typename Fetch, typename Visit>
    void Query(const FBox& q, Fetch&& fetch, Visit&& visit) const
    {
        if (m_levels.empty()) return;
        const float qx0 = q.min_corner().get<0>(), qy0 = q.min_corner().get<1>();
        const float qx1 = q.max_corner().get<0>(), qy1 = q.max_corner().get<1>();
        // A node to visit: its level and its place in that level.
        struct Todo {
            std::uint32_t level;
            std::uint32_t node;
        };
        std::array<Todo, kFan * 8> todo;  // kFan per level: 8 levels hold 16^8 entries
        std::size_t top = 0;
        todo[top++] = {static_cast<std::uint32_t>(m_levels.size() - 1), 0};
        while (top > 0) {
            const Todo t = todo[--top];
            const Node& node = m_nodes[m_levels[t.level] + t.node];
            std::uint32_t meets = 0;
#if defined(__SSE2__)
            const __m128 vx0 = _mm_set1_ps(qx0), vy0 = _mm_set1_ps(qy0), vx1 = _mm_set1_ps(qx1), vy1 = _mm_set1_ps(qy1);
            for (int j = 0; j < kFan; j += 4) {
                const __m128 in = _mm_and_ps(_mm_and_ps(_mm_cmple_ps(_mm_load_ps(node.x0 + j), vx1),
                                                        _mm_cmpge_ps(_mm_load_ps(node.x1 + j), vx0)),
                                             _mm_and_ps(_mm_cmple_ps(_mm_load_ps(node.y0 + j), vy1),
                                                        _mm_cmpge_ps(_mm_load_ps(node.y1 + j), vy0)));
                meets |= static_cast<std::uint32_t>(_mm_movemask_ps(in)) << j;
            }
#else
            for (int j = 0; j < kFan; ++j)
                meets |= static_cast<std::uint32_t>((node.x0[j] <= qx1) & (node.x1[j] >= qx0) & (node.y0[j] <= qy1) &
                                                    (node.y1[j] >= qy0))
                         << j;
#endif
            for (; meets; meets &= meets - 1) {
                const int j = std::countr_zero(meets);
                const std::uint32_t child = t.node * kFan + static_cast<std::uint32_t>(j);
                if (t.level == 0) {
                    visit(child, FBox(FPoint(node.x0[j], node.y0[j]), FPoint(node.x1[j], node.y1[j])));
                    continue;
                }
                const char* at = reinterpret_cast<const char*>(&m_nodes[m_levels[t.level - 1] + child]);
                for (std::size_t b = 0; b < sizeof(Node); b += 64) __builtin_prefetch(at + b);
                if (t.level == 1) fetch(child);
                todo[top++] = {t.level - 1, child};
            }
        }
    }

private:
    // Empty places hold a box that meets nothing.
    struct alignas(64) Node {
        float x0[kFan], y0[kFan], x1[kFan], y1[kFan];
        Node()
        {
            std::fill(std::begin(x0), std::end(x0), FLT_MAX);
            std::fill(std::begin(y0), std::end(y0), FLT_MAX);
            std::fill(std::begin(x1), std::end(x1), -FLT_MAX);
            std::fill(std::begin(y1), std::end(y1), -FLT_MAX);
        }
        void Set(std::size_t j, const FBox& b)
        {
            x0[j] = b.min_corner().get<0>();
            y0[j] = b.min_corner().get<1>();
            x1[j] = b.max_corner().get<0>();
            y1[j] = b.max_corner().get<1>();
        }
        FBox Bounds() const
        {
            return FBox(FPoint(*std::min_element(std::begin(x0), std::end(x0)),
                               *std::min_element(std::begin(y0), std::end(y0))),
                        FPoint(*std::max_element(std::begin(x1), std::end(x1)),
                               *std::max_element(std::begin(y1), std::end(y1))));
        }
    };

    // A coordinate scaled to 0 .. 65535 as a cell of the curve's grid; one
    // that overflowed the floats falls in the first or the last.
    static std::uint32_t Cell(double t) { return t >= 0 ? static_cast<std::uint32_t>(std::min(t, 65535.0)) : 0; }

    // The place of (x, y), each of 16 bits, along a Hilbert curve.
    static std::uint32_t HilbertKey(std::uint32_t x, std::uint32_t y)
    {
        std::uint32_t d = 0;
        for (std::uint32_t s = 1u << 15; s > 0; s >>= 1) {
            const std::uint32_t rx = (x & s) ? 1 : 0;
            const std::uint32_t ry = (y & s) ? 1 : 0;
            d += s * s * ((3 * rx) ^ ry);
            if (ry == 0) {
                if (rx == 1) {
                    x = s - 1 - (x & (s - 1));
                    y = s - 1 - (y & (s - 1));
                }
                std::swap(x, y);
            }
        }
        return d;
    }

    std::vector<std::size_t> m_levels;  // where each level begins, the leaves first
    std::vector<Node> m_nodes;
};

constexpr int kRun = 8;  // segments of a line in one piece
// Rounding may make a box's gap a little larger than the distance of the
// segment inside; a piece is passed by only when it lies farther than this
// margin allows, so that ties are always measured.
constexpr double kGapMargin = 1 - 1e-9;
// How many nearest objects a pick passes by (hidden, locked, not selectable
// by rectangle) before it leaves the choice to a measure of every candidate.
constexpr int kMostPassedBy = 8;

BBox BoxOf(const CRect& r)
{
    return BBox(BPoint(std::min<double>(r.left, r.right), std::min<double>(r.top, r.bottom)),
                BPoint(std::max<double>(r.left, r.right), std::max<double>(r.top, r.bottom)));
}

struct State {
    std::uint64_t listChanges = 0;
    std::uint64_t geometryChanges = 0;
    int count = -1;
    bool operator==(const State&) const = default;
};

State StateOf(const CDisplayList& list)
{
    return {list.m_ObList.GetChangeCount(), GeometryChangeCount(), list.GetCount()};
}

bool MeasuredBySegments(const CDrawObject& obj) { return obj.Type() == VTOBJ_POLYLINE || obj.Type() == VTOBJ_POLYGON; }

DPoint2 BoundsCentre(const CDrawObject& obj)
{
    const CRect b = obj.GetBounds();
    return DPoint2((b.left + static_cast<double>(b.right)) / 2.0, (b.top + static_cast<double>(b.bottom)) / 2.0);
}

double DistSq(const DPoint2& a, const DPoint2& b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

// The squared distance from p to the box, 0 inside.
double GapSq(const FBox& b, const DPoint2& p)
{
    const double gx = std::max({0.0, double(b.min_corner().get<0>()) - p.x, p.x - double(b.max_corner().get<0>())});
    const double gy = std::max({0.0, double(b.min_corner().get<1>()) - p.y, p.y - double(b.max_corner().get<1>())});
    return gx * gx + gy * gy;
}

// The squared distance from p to the nearest segment of the line, as
// FindClosestSeg measures it, when that is at most `limit`; otherwise a
// value above `limit`. A segment whose box lies farther than the nearest so
// far (or the limit) is passed by without measuring.
double NearestSegmentWithin(const DPoint2* pts, int n, const DPoint2& p, double limit)
{
    double best = DBL_MAX;
    for (int i = 0; i + 1 < n; ++i) {
        const DPoint2& a = pts[i];
        const DPoint2& b = pts[i + 1];
        const double gx = std::max({0.0, std::min(a.x, b.x) - p.x, p.x - std::max(a.x, b.x)});
        const double gy = std::max({0.0, std::min(a.y, b.y) - p.y, p.y - std::max(a.y, b.y)});
        if ((gx * gx + gy * gy) * kGapMargin > std::min(best, limit)) continue;
        best = std::min(best, PtLineSegDist(p, a, b));
    }
    return best;
}

}  // namespace

double PickDistance(const CDrawObject& obj, const DPoint2& c, double limit)
{
    if (MeasuredBySegments(obj)) return NearestSegmentWithin(obj.GetLogicalPoints(), obj.GetPointCount(), c, limit);
    return DistSq(c, BoundsCentre(obj));
}

struct PickIndex::Impl {
    bool built = false;
    State builtFrom;
    // The state a stale query last found; a second query finding it again
    // rebuilds.
    bool staleSeen = false;
    State staleState;
    std::vector<CDrawObject*> objects;  // from the bottom of the list

    // The tree of the objects' bounds, for the objects in a rectangle, and
    // the object at each of its places.
    PackedBoxTree objectTree;
    std::vector<std::uint32_t> objectAt;

    // The tree a pick at a point asks: a box for each run of a few segments
    // of a line or polygon, with where its points lie (the geometry change
    // count keeps them valid), and the bounds of every other object, whose
    // points are null: it is measured at their centre. A line with a vertex
    // that is not finite leaves no sound run boxes and is one entry of its
    // bounds and all its points. The pieces stand in the tree's order.
    struct Piece {
        const DPoint2* points;
        std::uint32_t object;
        std::uint32_t count;
    };
    PackedBoxTree pieceTree;
    std::vector<Piece> pieces;

    // Reused by each query.
    std::vector<std::uint32_t> objectHits;
    struct Near {
        double gap;  // the distance itself when measured
        std::uint32_t piece;
        bool measured;
        bool operator<(const Near& o) const { return gap < o.gap; }
    };
    std::vector<Near> near;
    std::vector<std::uint32_t> passedBy;  // objects the pick may not take
};

PickIndex::PickIndex() : m(std::make_unique<Impl>()) {}
PickIndex::~PickIndex() = default;

bool PickIndex::IsCurrent(const CDisplayList& list) const { return m->built && m->builtFrom == StateOf(list); }

void PickIndex::Build(const CDisplayList& list)
{
    auto fresh = std::make_unique<Impl>();
    fresh->builtFrom = StateOf(list);
    const auto n = static_cast<std::size_t>(list.GetCount());
    fresh->objects.reserve(n);
    std::vector<FBox> bounds;
    bounds.reserve(n);
    std::vector<FBox> boxes;
    boxes.reserve(n);
    std::vector<Impl::Piece> pieces;
    pieces.reserve(n);
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        const CDrawObject* obj = list.GetNext(pos);
        const auto at = static_cast<std::uint32_t>(fresh->objects.size());
        fresh->objects.push_back(const_cast<CDrawObject*>(obj));
        const FBox box = Outwards(BoxOf(obj->m_rcBounds));
        bounds.push_back(box);
        if (!MeasuredBySegments(*obj)) {
            boxes.push_back(box);
            pieces.push_back({nullptr, at, 0});
            continue;
        }
        const DPoint2* pts = obj->GetLogicalPoints();
        const int count = obj->GetPointCount();
        if (!pts || count < 2) continue;  // measures nothing
        const std::size_t start = pieces.size();
        bool finite = true;
        for (int first = 0; first + 1 < count && finite; first += kRun) {
            const int last = std::min(first + kRun, count - 1);
            double x0 = DBL_MAX, y0 = DBL_MAX, x1 = -DBL_MAX, y1 = -DBL_MAX;
            for (int i = first; i <= last; ++i) {
                const DPoint2& v = pts[i];
                finite = finite && std::isfinite(v.x) && std::isfinite(v.y);
                x0 = std::min(x0, v.x);
                y0 = std::min(y0, v.y);
                x1 = std::max(x1, v.x);
                y1 = std::max(y1, v.y);
            }
            boxes.push_back(Outwards(BBox(BPoint(x0, y0), BPoint(x1, y1))));
            pieces.push_back({pts + first, at, static_cast<std::uint32_t>(last - first + 1)});
        }
        if (!finite) {
            boxes.resize(start);
            pieces.resize(start);
            boxes.push_back(box);
            pieces.push_back({pts, at, static_cast<std::uint32_t>(count)});
        }
    }
    fresh->objectAt = fresh->objectTree.Build(bounds);
    const std::vector<std::uint32_t> order = fresh->pieceTree.Build(boxes);
    fresh->pieces.reserve(order.size());
    for (std::uint32_t i : order) fresh->pieces.push_back(pieces[i]);
    fresh->built = true;
    m = std::move(fresh);
}

bool PickIndex::Candidates(const CDisplayList& list, const CRect& r, std::vector<CDrawObject*>& out)
{
    out.clear();
    if (!IsCurrent(list)) {
        const State now = StateOf(list);
        if (!(m->staleSeen && m->staleState == now)) {
            m->staleSeen = true;
            m->staleState = now;
            return false;
        }
        Build(list);
    }
    std::vector<std::uint32_t>& hits = m->objectHits;
    hits.clear();
    m->objectTree.Query(
        Outwards(BoxOf(r)), [](std::uint32_t) {},
        [&](std::uint32_t place, const FBox&) { hits.push_back(m->objectAt[place]); });
    std::sort(hits.begin(), hits.end(), std::greater<>());
    out.reserve(hits.size());
    for (std::uint32_t at : hits) out.push_back(m->objects[at]);
    return true;
}

bool PickIndex::PickNearest(const CDisplayList& list, const CRect& r, CDrawObject*& out)
{
    out = nullptr;
    if (!IsCurrent(list)) return false;
    const BBox rect = BoxOf(r);
    const DPoint2 c((rect.min_corner().get<0>() + rect.max_corner().get<0>()) / 2.0,
                    (rect.min_corner().get<1>() + rect.max_corner().get<1>()) / 2.0);
    Impl& x = *m;
    // Only the pieces that meet r: a piece outside it lies farther from its
    // centre than the nearer side, so whatever is nearer than that is the
    // answer; otherwise the caller measures every object in r. The pieces
    // of each leaf, and the points of each piece, are fetched while the
    // others are found.
    x.near.clear();
    x.pieceTree.Query(
        Outwards(rect),
        [&](std::uint32_t leaf) {
            const char* at = reinterpret_cast<const char*>(x.pieces.data() + std::size_t(leaf) * PackedBoxTree::kFan);
            for (std::size_t b = 0; b < PackedBoxTree::kFan * sizeof(Impl::Piece); b += 64) __builtin_prefetch(at + b);
        },
        [&](std::uint32_t place, const FBox& box) {
            x.near.push_back({GapSq(box, c), place, false});
        });
    // Then, as the pieces have come in, the points of each line's piece
    // are fetched, with the fields of the line that IsInRect reads, and
    // every other object is measured at its centre.
    for (Impl::Near& n : x.near) {
        const Impl::Piece& piece = x.pieces[n.piece];
        if (piece.points) {
            __builtin_prefetch(piece.points);
            __builtin_prefetch(piece.points + 4);
            __builtin_prefetch(piece.points + 8);
            const CDrawObject* obj = x.objects[piece.object];
            __builtin_prefetch(&obj->m_rcBounds);
            __builtin_prefetch(&obj->m_wStatus);
        } else {
            n.gap = DistSq(c, BoundsCentre(*x.objects[piece.object]));
            n.measured = true;
        }
    }
    if (x.near.empty()) return false;
    std::sort(x.near.begin(), x.near.end());
    const double side = std::min(c.x - rect.min_corner().get<0>(), c.y - rect.min_corner().get<1>());
    const double reach = side * side * kGapMargin;

    // The nearest of the objects the pieces belong to, the top-most on
    // ties as a scan from the top finds it; only then is the object itself
    // asked whether a pick may take it. One that may not is passed by and
    // the choice made again without it.
    x.passedBy.clear();
    for (int round = 0; round <= kMostPassedBy; ++round) {
        std::int64_t best = -1;
        double bestDist = DBL_MAX;
        for (const Impl::Near& n : x.near) {
            if (n.gap * kGapMargin > bestDist) break;
            const Impl::Piece& piece = x.pieces[n.piece];
            if (!x.passedBy.empty() &&
                std::find(x.passedBy.begin(), x.passedBy.end(), piece.object) != x.passedBy.end())
                continue;
            const double d =
                n.measured ? n.gap : NearestSegmentWithin(piece.points, static_cast<int>(piece.count), c, bestDist);
            if (best < 0 || d < bestDist || (d == bestDist && piece.object > best)) {
                best = piece.object;
                bestDist = d;
            }
        }
        // Nothing measured, or nothing nearer than the nearer side: a line
        // outside r may be nearer, and the caller measures every object.
        if (best < 0 || !(bestDist < reach)) return false;
        CDrawObject* obj = x.objects[static_cast<std::size_t>(best)];
        if (obj->IsInRect(r, true)) {
            out = obj;
            return true;
        }
        x.passedBy.push_back(static_cast<std::uint32_t>(best));
    }
    return false;
}

}  // namespace plotix
