#include "PickIndex.h"

#include "DisplayList.h"
#include "DrawObject.h"
#include "GeometryChanges.h"

#include <plotix_geom/PolyRoutines.h>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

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

    // The tree of the objects' bounds, for the objects in a rectangle.
    using ObjectEntry = std::pair<BBox, std::uint32_t>;
    bgi::rtree<ObjectEntry, bgi::rstar<16>> objectTree;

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
    using PieceEntry = std::pair<FBox, Piece>;
    bgi::rtree<PieceEntry, bgi::rstar<16>> pieceTree;

    // Reused by each query.
    std::vector<ObjectEntry> objectHits;
    std::vector<PieceEntry> hits;
    struct Near {
        double gap;  // the distance itself when measured
        std::uint32_t hit;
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
    std::vector<Impl::ObjectEntry> bounds;
    bounds.reserve(n);
    std::vector<Impl::PieceEntry> pieces;
    pieces.reserve(n);
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        const CDrawObject* obj = list.GetNext(pos);
        const auto at = static_cast<std::uint32_t>(fresh->objects.size());
        fresh->objects.push_back(const_cast<CDrawObject*>(obj));
        const BBox box = BoxOf(obj->m_rcBounds);
        bounds.emplace_back(box, at);
        if (!MeasuredBySegments(*obj)) {
            pieces.emplace_back(Outwards(box), Impl::Piece{nullptr, at, 0});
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
            pieces.emplace_back(Outwards(BBox(BPoint(x0, y0), BPoint(x1, y1))),
                                Impl::Piece{pts + first, at, static_cast<std::uint32_t>(last - first + 1)});
        }
        if (!finite) {
            pieces.resize(start);
            pieces.emplace_back(Outwards(box), Impl::Piece{pts, at, static_cast<std::uint32_t>(count)});
        }
    }
    // Bulk loading packs the trees.
    fresh->objectTree = decltype(fresh->objectTree)(bounds.begin(), bounds.end());
    fresh->pieceTree = decltype(fresh->pieceTree)(pieces.begin(), pieces.end());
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
    std::vector<Impl::ObjectEntry>& hits = m->objectHits;
    hits.clear();
    m->objectTree.query(bgi::intersects(BoxOf(r)), std::back_inserter(hits));
    std::sort(hits.begin(), hits.end(),
              [](const Impl::ObjectEntry& a, const Impl::ObjectEntry& b) { return a.second > b.second; });
    out.reserve(hits.size());
    for (const Impl::ObjectEntry& e : hits) out.push_back(m->objects[e.second]);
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
    // answer; otherwise the caller measures every object in r. The points
    // of each piece are fetched while the others are found.
    x.hits.clear();
    x.pieceTree.query(bgi::intersects(Outwards(rect)), std::back_inserter(x.hits));
    if (x.hits.empty()) return false;
    x.near.clear();
    for (std::uint32_t h = 0; h < x.hits.size(); ++h) {
        const auto& [box, piece] = x.hits[h];
        if (piece.points) {
            __builtin_prefetch(piece.points);
            __builtin_prefetch(piece.points + 4);
            __builtin_prefetch(piece.points + 8);
            x.near.push_back({GapSq(box, c), h, false});
        } else {
            x.near.push_back({DistSq(c, BoundsCentre(*x.objects[piece.object])), h, true});
        }
    }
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
            const Impl::Piece& piece = x.hits[n.hit].second;
            if (!x.passedBy.empty() && std::find(x.passedBy.begin(), x.passedBy.end(), piece.object) != x.passedBy.end())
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
