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

    // The boxes of runs of a few segments of each line and polygon, with
    // where their points lie (the geometry change count keeps them valid);
    // those of object k are pieces[firstPiece[k] .. firstPiece[k + 1]). A
    // line with a vertex that is not finite leaves no sound run boxes and
    // is one piece of its bounds and all its points.
    struct Piece {
        FBox box;
        const DPoint2* points;
        std::uint32_t count;
    };
    std::vector<Piece> pieces;
    std::vector<std::uint32_t> firstPiece;

    // Reused by each query.
    std::vector<ObjectEntry> objectHits;

    // PickDistance of object k, its segments passed by run by run.
    double Distance(std::uint32_t k, const DPoint2& c, double limit) const;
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
    fresh->firstPiece.reserve(n + 1);
    std::vector<Impl::ObjectEntry> bounds;
    bounds.reserve(n);
    std::vector<Impl::Piece>& pieces = fresh->pieces;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        const CDrawObject* obj = list.GetNext(pos);
        const auto at = static_cast<std::uint32_t>(fresh->objects.size());
        fresh->objects.push_back(const_cast<CDrawObject*>(obj));
        fresh->firstPiece.push_back(static_cast<std::uint32_t>(pieces.size()));
        const BBox box = BoxOf(obj->m_rcBounds);
        bounds.emplace_back(box, at);
        if (!MeasuredBySegments(*obj)) continue;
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
            pieces.push_back({Outwards(BBox(BPoint(x0, y0), BPoint(x1, y1))), pts + first,
                              static_cast<std::uint32_t>(last - first + 1)});
        }
        if (!finite) {
            pieces.resize(start);
            pieces.push_back({Outwards(box), pts, static_cast<std::uint32_t>(count)});
        }
    }
    fresh->firstPiece.push_back(static_cast<std::uint32_t>(pieces.size()));
    // Bulk loading packs the tree.
    fresh->objectTree = decltype(fresh->objectTree)(bounds.begin(), bounds.end());
    fresh->built = true;
    m = std::move(fresh);
}

bool PickIndex::Ready(const CDisplayList& list)
{
    if (IsCurrent(list)) return true;
    const State now = StateOf(list);
    if (!(m->staleSeen && m->staleState == now)) {
        m->staleSeen = true;
        m->staleState = now;
        return false;
    }
    Build(list);
    return true;
}

double PickIndex::Impl::Distance(std::uint32_t k, const DPoint2& c, double limit) const
{
    const CDrawObject& obj = *objects[k];
    if (!MeasuredBySegments(obj)) return DistSq(c, BoundsCentre(obj));
    double best = DBL_MAX;
    for (std::uint32_t i = firstPiece[k]; i < firstPiece[k + 1]; ++i) {
        const Piece& piece = pieces[i];
        if (GapSq(piece.box, c) * kGapMargin > std::min(best, limit)) continue;
        best = std::min(best, NearestSegmentWithin(piece.points, static_cast<int>(piece.count), c, std::min(best, limit)));
    }
    return best;
}

bool PickIndex::Candidates(const CDisplayList& list, const CRect& r, std::vector<CDrawObject*>& out)
{
    out.clear();
    if (!Ready(list)) return false;
    std::vector<Impl::ObjectEntry>& hits = m->objectHits;
    hits.clear();
    m->objectTree.query(bgi::intersects(BoxOf(r)), std::back_inserter(hits));
    std::sort(hits.begin(), hits.end(),
              [](const Impl::ObjectEntry& a, const Impl::ObjectEntry& b) { return a.second > b.second; });
    out.reserve(hits.size());
    for (const Impl::ObjectEntry& e : hits) out.push_back(m->objects[e.second]);
    return true;
}

bool PickIndex::Pick(const CDisplayList& list, const CRect& r, CDrawObject*& out)
{
    out = nullptr;
    if (!Ready(list)) return false;
    Impl& x = *m;
    std::vector<Impl::ObjectEntry>& hits = x.objectHits;
    hits.clear();
    x.objectTree.query(bgi::intersects(BoxOf(r)), std::back_inserter(hits));
    std::erase_if(hits, [&](const Impl::ObjectEntry& e) { return !x.objects[e.second]->IsInRect(r, true); });
    if (hits.empty()) return true;
    // From the top, as a scan meets them: the first of the nearest stays.
    std::sort(hits.begin(), hits.end(),
              [](const Impl::ObjectEntry& a, const Impl::ObjectEntry& b) { return a.second > b.second; });
    if (hits.size() == 1) {
        out = x.objects[hits.front().second];
        return true;
    }
    const DPoint2 c((r.left + static_cast<double>(r.right)) / 2.0, (r.top + static_cast<double>(r.bottom)) / 2.0);
    double bestDist = DBL_MAX;
    for (const Impl::ObjectEntry& e : hits) {
        const double d = x.Distance(e.second, c, bestDist);
        if (!out || d < bestDist) {
            out = x.objects[e.second];
            bestDist = d;
        }
    }
    return true;
}

}  // namespace plotix
