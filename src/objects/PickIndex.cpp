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

constexpr int kRun = 8;  // segments of a line in one piece
constexpr std::uint32_t kCentre = UINT32_MAX;

// Rounding may make a box's gap a little larger than the distance of the
// segment inside; a piece is passed by only when it lies farther than this
// margin allows, so that ties are always measured.
constexpr double kGapMargin = 1 - 1e-9;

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
double GapSq(const BBox& b, const DPoint2& p)
{
    const double gx = std::max({0.0, b.min_corner().get<0>() - p.x, p.x - b.max_corner().get<0>()});
    const double gy = std::max({0.0, b.min_corner().get<1>() - p.y, p.y - b.max_corner().get<1>()});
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

    // The tree of the objects' bounds. Each entry carries what the pick at
    // a point needs of its object, so that it is read with the bounds: how
    // it is measured, its logical points as built (the geometry change
    // count keeps them valid), and where the boxes of its runs of segments
    // lie in `pieces`.
    enum Kind : std::uint8_t { kAtCentre, kByPieces, kWhole, kNothing };
    struct Facts {
        const DPoint2* points;
        int count;
        std::uint32_t object;
        std::uint32_t pieceStart;
        std::uint32_t pieceEnd;
        Kind kind;
    };
    using FactEntry = std::pair<BBox, Facts>;
    bgi::rtree<FactEntry, bgi::rstar<16>> tree;
    std::vector<BBox> pieces;

    // Reused by each pick.
    std::vector<FactEntry> hits;
    struct Near {
        double gap;
        std::uint32_t hit;
        std::uint32_t first;  // the first segment of the run; kCentre: the gap is the distance
        bool operator<(const Near& o) const { return gap < o.gap; }
    };
    std::vector<Near> near;
    std::vector<std::pair<std::uint32_t, bool>> inRect;  // object, meets the pick rectangle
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
    std::vector<Impl::FactEntry> facts;
    facts.reserve(n);
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        const CDrawObject* obj = list.GetNext(pos);
        const auto at = static_cast<std::uint32_t>(fresh->objects.size());
        fresh->objects.push_back(const_cast<CDrawObject*>(obj));
        const DPoint2* pts = obj->GetLogicalPoints();
        const int count = obj->GetPointCount();
        const auto start = static_cast<std::uint32_t>(fresh->pieces.size());
        Impl::Kind kind = Impl::kByPieces;
        if (!MeasuredBySegments(*obj)) {
            kind = Impl::kAtCentre;
        } else if (!pts || count < 2) {
            kind = Impl::kNothing;  // measures nothing
        } else {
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
                fresh->pieces.emplace_back(BPoint(x0, y0), BPoint(x1, y1));
            }
            // A vertex that is not finite leaves no sound box: measured whole.
            if (!finite) {
                fresh->pieces.resize(start);
                kind = Impl::kWhole;
            }
        }
        facts.emplace_back(BoxOf(obj->m_rcBounds),
                           Impl::Facts{pts, count, at, start, static_cast<std::uint32_t>(fresh->pieces.size()), kind});
    }
    // Bulk loading packs the tree.
    fresh->tree = decltype(fresh->tree)(facts.begin(), facts.end());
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
    std::vector<Impl::FactEntry>& hits = m->hits;
    hits.clear();
    m->tree.query(bgi::intersects(BoxOf(r)), std::back_inserter(hits));
    std::sort(hits.begin(), hits.end(),
              [](const Impl::FactEntry& a, const Impl::FactEntry& b) { return a.second.object > b.second.object; });
    out.reserve(hits.size());
    for (const Impl::FactEntry& e : hits) out.push_back(m->objects[e.second.object]);
    return true;
}

bool PickIndex::PickNearest(const CDisplayList& list, const CRect& r, CDrawObject*& out)
{
    out = nullptr;
    if (!IsCurrent(list)) return false;
    const DPoint2 c((r.left + static_cast<double>(r.right)) / 2.0, (r.top + static_cast<double>(r.bottom)) / 2.0);
    Impl& x = *m;
    x.hits.clear();
    x.tree.query(bgi::intersects(BoxOf(r)), std::back_inserter(x.hits));
    for (const Impl::FactEntry& e : x.hits) __builtin_prefetch(x.pieces.data() + e.second.pieceStart);

    // Every run of segments of the candidates by its box's distance, the
    // objects measured at their bounds centre by that distance itself.
    x.near.clear();
    for (std::uint32_t h = 0; h < x.hits.size(); ++h) {
        const Impl::Facts& f = x.hits[h].second;
        switch (f.kind) {
        case Impl::kAtCentre: {
            const BBox& b = x.hits[h].first;  // the bounds: its centre is theirs
            const DPoint2 centre((b.min_corner().get<0>() + b.max_corner().get<0>()) / 2.0,
                                 (b.min_corner().get<1>() + b.max_corner().get<1>()) / 2.0);
            x.near.push_back({DistSq(c, centre), h, kCentre});
            break;
        }
        case Impl::kByPieces:
            for (std::uint32_t i = f.pieceStart; i < f.pieceEnd; ++i)
                x.near.push_back({GapSq(x.pieces[i], c), h, (i - f.pieceStart) * kRun});
            break;
        case Impl::kWhole: x.near.push_back({0.0, h, 0}); break;
        case Impl::kNothing: break;  // never nearer than anything measured
        }
    }
    x.inRect.clear();
    const auto meetsRect = [&](std::uint32_t object) {
        for (const auto& [o, meets] : x.inRect)
            if (o == object) return meets;
        const bool meets = x.objects[object]->IsInRect(r, true);
        x.inRect.emplace_back(object, meets);
        return meets;
    };
    // Of the objects in r, the nearest; the top-most on ties, as a scan from
    // the top finds it.
    std::int64_t best = -1;
    double bestDist = DBL_MAX;
    const auto measure = [&](const Impl::Near& n) {
        const Impl::Facts& f = x.hits[n.hit].second;
        double d = n.gap;
        if (n.first != kCentre) {
            const int count = f.kind == Impl::kWhole ? f.count : std::min(kRun + 1, f.count - static_cast<int>(n.first));
            d = NearestSegmentWithin(f.points + n.first, count, c, bestDist);
        }
        const bool better = best < 0 ? d <= bestDist : (d < bestDist || (d == bestDist && f.object > best));
        if (better && meetsRect(f.object)) {
            best = f.object;
            bestDist = d;
        }
    };
    // The nearest box first: what it measures passes most others by
    // unsorted.
    if (!x.near.empty()) {
        auto first = std::min_element(x.near.begin(), x.near.end());
        measure(*first);
        *first = x.near.back();
        x.near.pop_back();
        std::erase_if(x.near, [&](const Impl::Near& n) { return n.gap * kGapMargin > bestDist; });
    }
    std::sort(x.near.begin(), x.near.end());
    for (const Impl::Near& n : x.near) {
        if (n.gap * kGapMargin > bestDist) break;
        measure(n);
    }
    // Nothing measurable in r: the scan's rule for what is left.
    if (best < 0 || !(bestDist < DBL_MAX)) return false;
    out = x.objects[static_cast<std::size_t>(best)];
    return true;
}

}  // namespace plotix
