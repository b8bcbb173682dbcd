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
#include <limits>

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
// compares all of them, and a child's place follows from its parent's. A
// leaf holds, beside the boxes of its entries, what each entry stands for,
// so that an entry found costs no read elsewhere in the tree.
template <typename Item>
class PackedBoxTree {
public:
    static constexpr int kFan = 16;

    void Build(const std::vector<FBox>& boxes, const std::vector<Item>& items)
    {
        m_levels.clear();
        m_nodes.clear();
        m_leaves.clear();
        const std::size_t n = boxes.size();
        if (n == 0) return;
        std::vector<std::uint32_t> order(n);
        for (std::uint32_t i = 0; i < n; ++i) order[i] = i;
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
        m_leaves.resize(count);
        for (std::size_t i = 0; i < n; ++i) {
            Leaf& leaf = m_leaves[i / kFan];
            leaf.boxes.Set(i % kFan, boxes[order[i]]);
            leaf.items[i % kFan] = items[order[i]];
        }
        m_levels.push_back(0);
        if (count == 1) return;
        m_nodes.resize((count + kFan - 1) / kFan);
        for (std::size_t i = 0; i < count; ++i) m_nodes[i / kFan].Set(i % kFan, m_leaves[i].boxes.Bounds());
        count = m_nodes.size();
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
    }

    // Calls visit(item, box) for each entry whose box meets q. The tree is
    // walked a level at a time, and each node to visit is fetched as soon as
    // it is known, so that all the nodes of one level load together.
    template <typename Visit>
    void Query(const FBox& query, Visit&& visit) const
    {
        if (m_levels.empty()) return;
        // Held within the floats' range, where every entry begins and ends
        // (Down and Up round no finite number past it), a query meets the
        // same entries and never the empty places.
        const auto held = [](float v) { return std::clamp(v, -FLT_MAX, FLT_MAX); };
        const FBox q(FPoint(held(query.min_corner().get<0>()), held(query.min_corner().get<1>())),
                     FPoint(held(query.max_corner().get<0>()), held(query.max_corner().get<1>())));
        std::vector<std::uint32_t>& at = m_at;
        std::vector<std::uint32_t>& below = m_below;
        at.assign(1, 0);
        for (std::size_t level = m_levels.size() - 1; level > 0; --level) {
            below.clear();
            for (std::uint32_t node : at) {
                for (std::uint32_t meets = m_nodes[m_levels[level] + node].Meets(q); meets; meets &= meets - 1) {
                    const std::uint32_t child = node * kFan + static_cast<std::uint32_t>(std::countr_zero(meets));
                    const char* data = level == 1
                                           ? reinterpret_cast<const char*>(&m_leaves[child])
                                           : reinterpret_cast<const char*>(&m_nodes[m_levels[level - 1] + child]);
                    const std::size_t size = level == 1 ? sizeof(Leaf) : sizeof(Boxes);
                    for (std::size_t b = 0; b < size; b += 64) __builtin_prefetch(data + b);
                    // The pages of the leaves below a node of level 1
                    // are looked up while that node loads: its leaves then
                    // load without waiting for the lookup.
                    if (level == 2) {
                        const std::size_t first = std::size_t(child) * kFan;
                        const std::size_t last = std::min(first + kFan, m_leaves.size());
                        if (first < last) FetchPages(&m_leaves[first], &m_leaves[last - 1] + 1);
                    }
                    below.push_back(child);
                }
            }
            std::swap(at, below);
        }
        for (std::uint32_t node : at) {
            const Leaf& leaf = m_leaves[node];
            for (std::uint32_t meets = leaf.boxes.Meets(q); meets; meets &= meets - 1) {
                const int j = std::countr_zero(meets);
                visit(leaf.items[j], leaf.boxes.Box(j));
            }
        }
    }

    // The box of all entries; nothing when the tree is empty.
    bool Bounds(FBox& out) const
    {
        if (m_leaves.empty()) return false;
        out = m_nodes.empty() ? m_leaves.front().boxes.Bounds() : m_nodes.back().Bounds();
        return true;
    }

private:
    // Fetches one line of each page that [from, to) spans, so that the
    // translations of its addresses are at hand when it is read.
    static void FetchPages(const void* from, const void* to)
    {
        const char* begin = static_cast<const char*>(from);
        const char* end = static_cast<const char*>(to);
        for (const char* at = begin; at < end; at += kPage) __builtin_prefetch(at);
        __builtin_prefetch(end - 1);
    }
    static constexpr std::size_t kPage = 4096;

    // The boxes of a node's children; empty places hold an endless box
    // turned inside out, which meets no query (see Query).
    struct alignas(64) Boxes {
        float x0[kFan], y0[kFan], x1[kFan], y1[kFan];
        Boxes()
        {
            constexpr float kEndless = std::numeric_limits<float>::infinity();
            std::fill(std::begin(x0), std::end(x0), kEndless);
            std::fill(std::begin(y0), std::end(y0), kEndless);
            std::fill(std::begin(x1), std::end(x1), -kEndless);
            std::fill(std::begin(y1), std::end(y1), -kEndless);
        }
        void Set(std::size_t j, const FBox& b)
        {
            x0[j] = b.min_corner().get<0>();
            y0[j] = b.min_corner().get<1>();
            x1[j] = b.max_corner().get<0>();
            y1[j] = b.max_corner().get<1>();
        }
        FBox Box(int j) const { return FBox(FPoint(x0[j], y0[j]), FPoint(x1[j], y1[j])); }
        FBox Bounds() const
        {
            return FBox(FPoint(*std::min_element(std::begin(x0), std::end(x0)),
                               *std::min_element(std::begin(y0), std::end(y0))),
                        FPoint(*std::max_element(std::begin(x1), std::end(x1)),
                               *std::max_element(std::begin(y1), std::end(y1))));
        }
        // A bit for each place whose box meets q.
        std::uint32_t Meets(const FBox& q) const
        {
            const float qx0 = q.min_corner().get<0>(), qy0 = q.min_corner().get<1>();
            const float qx1 = q.max_corner().get<0>(), qy1 = q.max_corner().get<1>();
            std::uint32_t meets = 0;
#if defined(__SSE2__)
            const __m128 vx0 = _mm_set1_ps(qx0), vy0 = _mm_set1_ps(qy0), vx1 = _mm_set1_ps(qx1), vy1 = _mm_set1_ps(qy1);
            for (int j = 0; j < kFan; j += 4) {
                const __m128 in = _mm_and_ps(
                    _mm_and_ps(_mm_cmple_ps(_mm_load_ps(x0 + j), vx1), _mm_cmpge_ps(_mm_load_ps(x1 + j), vx0)),
                    _mm_and_ps(_mm_cmple_ps(_mm_load_ps(y0 + j), vy1), _mm_cmpge_ps(_mm_load_ps(y1 + j), vy0)));
                meets |= static_cast<std::uint32_t>(_mm_movemask_ps(in)) << j;
            }
#else
            for (int j = 0; j < kFan; ++j)
                meets |= static_cast<std::uint32_t>((x0[j] <= qx1) & (x1[j] >= qx0) & (y0[j] <= qy1) & (y1[j] >= qy0))
                         << j;
#endif
            return meets;
        }
    };
    struct alignas(64) Leaf {
        Boxes boxes;
        Item items[kFan] = {};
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

    // Where each level of nodes begins, from the leaves' parents (level 1)
    // up; level 0 stands for the leaves.
    std::vector<std::size_t> m_levels;
    std::vector<Boxes> m_nodes;
    std::vector<Leaf> m_leaves;
    // The nodes of the level a query is at and of the level below, reused.
    mutable std::vector<std::uint32_t> m_at, m_below;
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

// The nearest object measured so far: the first offered, then each nearer
// one, and on ties the upper one (the later in the list).
struct Nearest {
    std::int64_t object = -1;
    double dist = DBL_MAX;
    void Offer(std::uint32_t at, double d)
    {
        if (object < 0 || d < dist || (d == dist && at > object)) {
            object = at;
            dist = d;
        }
    }
};

// The squared distance from p to the box, 0 inside.
double GapSq(const FBox& b, const DPoint2& p)
{
    const double gx = std::max({0.0, double(b.min_corner().get<0>()) - p.x, p.x - double(b.max_corner().get<0>())});
    const double gy = std::max({0.0, double(b.min_corner().get<1>()) - p.y, p.y - double(b.max_corner().get<1>())});
    return gx * gx + gy * gy;
}

}  // namespace

double PickDistance(const CDrawObject& obj, const DPoint2& c)
{
    if (MeasuredBySegments(obj)) return NearestSegDist(obj.GetLogicalPoints(), obj.GetPointCount(), c);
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

    // The tree of the objects' bounds, for the objects in a rectangle,
    // with the place of each in objects.
    PackedBoxTree<std::uint32_t> objectTree;

    // The tree a pick at a point asks: a box for each run of a few segments
    // of a line or polygon, with where its points lie (the geometry change
    // count keeps them valid), and the bounds of every other object, whose
    // points are null: it is measured at their centre. A line with a vertex
    // that is not finite leaves no sound run boxes and is one entry of its
    // bounds and all its points.
    struct Piece {
        const DPoint2* points;
        std::uint32_t object;
        std::uint32_t count;
    };
    PackedBoxTree<Piece> pieceTree;

    // Reused by each query.
    std::vector<std::uint32_t> objectHits;
    struct Near {
        double gap;  // the distance itself when measured
        Piece piece;
        bool measured;
    };
    std::vector<Near> near;
    std::vector<std::uint32_t> passedBy;  // objects the pick may not take
    std::vector<std::pair<std::uint32_t, bool>> takenOrNot;  // whether a pick may take each object asked

    // The places of the objects whose bounds may meet the box, into
    // objectHits, in no order.
    void ObjectsMeeting(const BBox& box)
    {
        objectHits.clear();
        objectTree.Query(Outwards(box), [&](std::uint32_t at, const FBox&) { objectHits.push_back(at); });
    }
    CDrawObject* PickAmongAll(const CRect& r, const BBox& rect, const DPoint2& c);
};

// The pick when the pieces that meet r leave it open: among the objects
// whose bounds meet r and that a pick may take, the one nearest c, the
// upper one on ties, as a measure of each of them would find it. Only the
// pieces in a square around c are measured; while the nearest found lies
// farther than the square reaches, a piece outside it might be nearer, and
// the square grows, up to one that holds the whole tree. The first
// square asks only the objects of its pieces whether a pick may take them:
// whatever it finds within its reach is the answer.
CDrawObject* PickIndex::Impl::PickAmongAll(const CRect& r, const BBox& rect, const DPoint2& c)
{
    FBox all;
    if (!pieceTree.Bounds(all)) return nullptr;
    Nearest nearest;
    // The pieces in the square around c that reach gives, fetched, then
    // measured where they may be nearer than the nearest so far and their
    // object is taken. True when whatever the square left out lies farther
    // than the nearest found, or the square holds the whole tree.
    const auto measureSquare = [&](double reach, const auto& takes) {
        const FBox square = Outwards(BBox(BPoint(c.x - reach, c.y - reach), BPoint(c.x + reach, c.y + reach)));
        near.clear();
        pieceTree.Query(square, [&](const Piece& piece, const FBox& box) {
            __builtin_prefetch(&objects[piece.object]->m_rcBounds);
            __builtin_prefetch(&objects[piece.object]->m_wStatus);
            if (piece.points) __builtin_prefetch(piece.points);
            near.push_back({piece.points ? GapSq(box, c) : 0.0, piece, false});
        });
        for (const Near& n : near) {
            if (n.gap * kGapMargin > nearest.dist || !takes(n.piece.object)) continue;
            nearest.Offer(n.piece.object, n.piece.points
                                              ? NearestSegDist(n.piece.points, static_cast<int>(n.piece.count), c)
                                              : DistSq(c, BoundsCentre(*objects[n.piece.object])));
        }
        return nearest.dist < reach * reach * kGapMargin || bg::covered_by(all, square);
    };
    const double first = 2 * std::max(1.0, std::min(c.x - rect.min_corner().get<0>(), c.y - rect.min_corner().get<1>()));
    std::vector<std::pair<std::uint32_t, bool>>& asked = takenOrNot;
    asked.clear();
    const auto askObject = [&](std::uint32_t object) {
        for (const auto& [at, taken] : asked)
            if (at == object) return taken;
        asked.emplace_back(object, objects[object]->IsInRect(r, true));
        return asked.back().second;
    };
    if (measureSquare(first, askObject) && nearest.dist < DBL_MAX) return objects[static_cast<std::size_t>(nearest.object)];

    // Every object a pick may take, from the tree of the bounds.
    ObjectsMeeting(rect);
    std::vector<std::uint32_t>& takes = objectHits;
    for (std::uint32_t at : takes) {
        __builtin_prefetch(&objects[at]->m_rcBounds);
        __builtin_prefetch(&objects[at]->m_wStatus);
    }
    std::erase_if(takes, [&](std::uint32_t at) { return !objects[at]->IsInRect(r, true); });
    if (takes.empty()) return nullptr;
    std::sort(takes.begin(), takes.end());
    // A single one is taken unmeasured; one that measures nothing (no
    // segment) lies farthest, so that the upper-most wins when none does.
    if (takes.size() == 1) return objects[takes.front()];
    nearest = Nearest{takes.back(), DBL_MAX};
    const auto taken = [&](std::uint32_t object) { return std::binary_search(takes.begin(), takes.end(), object); };
    // The next square reaches past the nearest found, else twice as far;
    // past the floats' range it is the whole plane.
    for (double reach = first; !measureSquare(reach, taken);) {
        reach = nearest.dist < DBL_MAX ? std::max(2 * reach, std::sqrt(nearest.dist / kGapMargin) * (1 + 1e-9))
                                       : 2 * reach;
        if (reach > FLT_MAX) reach = HUGE_VAL;
    }
    return objects[static_cast<std::size_t>(nearest.object)];
}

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
            // The bounds and every finite point: the box holds each
            // segment that can be measured.
            BBox all = BoxOf(obj->m_rcBounds);
            for (int i = 0; i < count; ++i)
                if (std::isfinite(pts[i].x) && std::isfinite(pts[i].y))
                    bg::expand(all, BPoint(pts[i].x, pts[i].y));
            boxes.resize(start);
            pieces.resize(start);
            boxes.push_back(Outwards(all));
            pieces.push_back({pts, at, static_cast<std::uint32_t>(count)});
        }
    }
    std::vector<std::uint32_t> places(fresh->objects.size());
    for (std::uint32_t i = 0; i < places.size(); ++i) places[i] = i;
    fresh->objectTree.Build(bounds, places);
    fresh->pieceTree.Build(boxes, pieces);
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
    m->ObjectsMeeting(BoxOf(r));
    std::vector<std::uint32_t>& hits = m->objectHits;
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
    // answer; otherwise the caller measures every object in r. Every object
    // that is not a line is measured at its centre.
    x.near.clear();
    x.pieceTree.Query(Outwards(rect), [&](const Impl::Piece& piece, const FBox& box) {
        if (piece.points) x.near.push_back({GapSq(box, c), piece, false});
        else x.near.push_back({DistSq(c, BoundsCentre(*x.objects[piece.object])), piece, true});
    });
    // Then the points of every line's piece are fetched, with the fields of
    // the line that IsInRect reads, all at once: fetched while the tree is
    // still walked, they would hold up the walk.
    for (const Impl::Near& n : x.near) {
        if (n.measured) continue;
        __builtin_prefetch(n.piece.points);
        __builtin_prefetch(n.piece.points + 4);
        __builtin_prefetch(n.piece.points + 8);
        const CDrawObject* obj = x.objects[n.piece.object];
        __builtin_prefetch(&obj->m_rcBounds);
        __builtin_prefetch(&obj->m_wStatus);
    }
    const double side = std::min(c.x - rect.min_corner().get<0>(), c.y - rect.min_corner().get<1>());
    const double reach = side * side * kGapMargin;

    // The nearest of the objects the pieces belong to, the top-most on
    // ties as a scan from the top finds it: the piece nearest by its box
    // first, then, in the order found, every other whose box lies no
    // farther than the nearest found so far (in the order of their boxes
    // each measure would wait for the one before). Only then is the object
    // itself asked whether a pick may take it. One that may not is passed
    // by and the choice made again without it.
    x.passedBy.clear();
    const auto passedBy = [&](std::uint32_t object) {
        return !x.passedBy.empty() && std::find(x.passedBy.begin(), x.passedBy.end(), object) != x.passedBy.end();
    };
    for (int round = 0; round <= kMostPassedBy; ++round) {
        Impl::Near* first = nullptr;
        for (Impl::Near& n : x.near)
            if ((!first || n.gap < first->gap) && !passedBy(n.piece.object)) first = &n;
        // Nothing to measure: a line outside r may be nearer.
        if (!first) break;
        Nearest nearest;
        const auto measure = [&](Impl::Near& n) {
            if (!n.measured) {
                n.gap = NearestSegDist(n.piece.points, static_cast<int>(n.piece.count), c);
                n.measured = true;
            }
            nearest.Offer(n.piece.object, n.gap);
        };
        measure(*first);
        for (Impl::Near& n : x.near)
            if (&n != first && n.gap * kGapMargin <= nearest.dist && !passedBy(n.piece.object)) measure(n);
        // Nothing nearer than the nearer side: as above.
        if (!(nearest.dist < reach)) break;
        const auto best = static_cast<std::uint32_t>(nearest.object);
        CDrawObject* obj = x.objects[best];
        if (obj->IsInRect(r, true)) {
            out = obj;
            return true;
        }
        x.passedBy.push_back(best);
    }
    out = x.PickAmongAll(r, rect, c);
    return true;
}

}  // namespace plotix
