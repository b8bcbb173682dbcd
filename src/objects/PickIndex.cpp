#include "PickIndex.h"

#include "DisplayList.h"
#include "DrawObject.h"
#include "GeometryChanges.h"

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <algorithm>
#include <iterator>

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace plotix {

namespace {

using BPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
using Entry = std::pair<BBox, std::uint32_t>;  // bounds, place from the bottom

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

}  // namespace

struct PickIndex::Impl {
    bool built = false;
    State builtFrom;
    // The state a stale query last found; a second query finding it again
    // rebuilds.
    bool staleSeen = false;
    State staleState;
    std::vector<CDrawObject*> objects;  // from the bottom of the list
    bgi::rtree<Entry, bgi::rstar<16>> tree;
};

PickIndex::PickIndex() : m(std::make_unique<Impl>()) {}
PickIndex::~PickIndex() = default;

bool PickIndex::IsCurrent(const CDisplayList& list) const { return m->built && m->builtFrom == StateOf(list); }

void PickIndex::Build(const CDisplayList& list)
{
    auto fresh = std::make_unique<Impl>();
    fresh->builtFrom = StateOf(list);
    fresh->objects.reserve(static_cast<std::size_t>(list.GetCount()));
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(list.GetCount()));
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        CDrawObject* obj = list.GetNext(pos);
        entries.emplace_back(BoxOf(obj->m_rcBounds), static_cast<std::uint32_t>(fresh->objects.size()));
        fresh->objects.push_back(obj);
    }
    // Bulk loading packs the tree.
    fresh->tree = decltype(fresh->tree)(entries.begin(), entries.end());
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
    std::vector<Entry> hits;
    m->tree.query(bgi::intersects(BoxOf(r)), std::back_inserter(hits));
    std::sort(hits.begin(), hits.end(), [](const Entry& a, const Entry& b) { return a.second > b.second; });
    out.reserve(hits.size());
    for (const Entry& e : hits) out.push_back(m->objects[e.second]);
    return true;
}

}  // namespace plotix
