// Cleaning line networks: short and duplicate objects, breaking a polyline
// at a point, trimming overshoots and snapping undershoots.
#include "SpatEditFunc.h"

#include "NetworkGeometry.h"
#include "NetworkIndex.h"

#include "calib/CalibrationObject.h"
#include "doc/PlotixDoc.h"
#include "doc/ProjectLimits.h"
#include "doc/undo/Undo.h"
#include "objects/DrawPlineLabel.h"
#include "objects/DrawPolyline.h"
#include "view/PlotixView.h"
#include "view/ProgressGauge.h"

#include <mfcwnd/WaitCursor.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_geom/PolyRoutines.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {
constexpr double kSameVertex = 1e-11;

using spatial::AllFinite;
using spatial::BoundsOf;
using spatial::Box;
using spatial::Finite;

// A polyline that can take part in a repair: type 1, at least two finite vertices.
CDrawPolyline* Measurable(CDrawObject* obj)
{
    auto* line = dynamic_cast<CDrawPolyline*>(obj);
    if (!line || obj->Type() != VTOBJ_POLYLINE || obj->GetPointCount() < 2 || !AllFinite(obj)) return nullptr;
    return line;
}

DPoint2 ToWorld(const CPlotixDoc& doc, DPoint2 p)
{
    doc.LogicalToWorld(&p, 1);
    return p;
}

double WorldDistance(const DPoint2& a, const DPoint2& b) { return std::sqrt(DblPtDist(a, b)); }

// The logical length of a world distance (the largest the matrix can give).
double LogicalSpan(const CPlotixDoc& doc, double worldDistance)
{
    const DMat2 m = doc.GetWorldToLogicalMatrix();
    DPoint2 o(0, 0), ex(worldDistance, 0), ey(0, worldDistance);
    o = m.Transform(o);
    ex = m.Transform(ex);
    ey = m.Transform(ey);
    const double s = std::max(WorldDistance(o, ex), WorldDistance(o, ey));
    return std::isfinite(s) ? s * 1.5 + 1e-9 : 0.0;
}

// Copies of the input's polyline labels, placed later by the piece.
void CopyPolylineLabels(CPlotixDoc& doc, const CDrawPolyline& from, CDrawPolyline& piece)
{
    const CDisplayList& labels = from.GetLabels();
    for (CDrawObject* obj = labels.GetFirstObject(); obj; obj = labels.GetNextObject(obj)) {
        auto* label = dynamic_cast<plotix_ui::CDrawPlineLabel*>(obj);
        if (!label) break;
        const CTextAttr* attr = label->GetTextAttr();
        auto* copy = new plotix_ui::CDrawPlineLabel(DPoint2(0, 0), DPoint2(0, 0),
                                                    attr ? *attr : doc.GetDefaultTextAttr(), label->GetLabelField(),
                                                    label->GetText(), 0.0, label->GetLayer());
        copy->CopyPlacement(*label);
        copy->SetPosition(DPoint2(0, 0));
        if (!copy->GetAtVertex()) copy->SetAnchor(DPoint2(0, 0));
        piece.GetLabels().AddHead(copy);
    }
}

void CopyPieceProperties(CPlotixDoc& doc, CDrawPolyline& from, CDrawPolyline& piece)
{
    from.CopyAttributesTo(piece);
    CopyPolylineLabels(doc, from, piece);
    piece.Select(from.IsSelected());
    piece.UpdateLabels();
    piece.RecalcBounds();
    piece.UpdateRealEndPoints();
    piece.RecalcMeasures();
}

// The corners of both objects' bounds, for the repair walk.
void NoteBounds(std::vector<DPoint2>& out, const CDrawObject* a, const CDrawObject* b)
{
    for (const CDrawObject* o : {a, b}) {
        const Box box = BoundsOf(o, 0);
        out.emplace_back(box.x0, box.y0);
        out.emplace_back(box.x1, box.y1);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The indexes of the repair walk

// Every object of the list but its images, with its place in the list's
// order (a key that grows from the bottom), its bounds (as they are, and
// grown by the walk's margin) in R-trees, the ends of the polylines counted
// by point, and the objects not yet examined since the last change near
// them. The cut and the snap report what they add, remove and move while an
// action runs.
struct CSpatEditFunc::WalkIndex {
    struct Item {
        double key = 0;
        Box raw, grown;
        bool polyline = false;  // the scans of the repairs look at these only
        DPoint2 start, end;     // a polyline's ends in map coordinates
    };
    struct PointKey {
        double x, y;
        bool operator==(const PointKey& o) const { return x == o.x && y == o.y; }
    };
    struct PointHash {
        std::size_t operator()(const PointKey& k) const
        {
            return std::hash<double>()(k.x) * 31 + std::hash<double>()(k.y);
        }
    };
    using Ordered = std::set<std::pair<double, CDrawObject*>>;

    // Every object of the list but its images waits to be examined.
    WalkIndex(CDisplayList& l, double m) : list(l), margin(m) { Renumber(true); }

    bool Has(const CDrawObject* o) const { return items.count(const_cast<CDrawObject*>(o)) > 0; }

    // Within this range distances to segments come out within a thousandth
    // of a unit; farther out their rounding grows with the coordinates.
    static bool Exact(const DPoint2& p)
    {
        constexpr double kRange = 1099511627776.0;  // 2^40
        return std::fabs(p.x) <= kRange && std::fabs(p.y) <= kRange;
    }

    // Keys from the list's order again, and every index rebuilt; the
    // objects waiting keep waiting (all of them with `allPending`).
    void Renumber(bool allPending)
    {
        std::unordered_set<CDrawObject*> waiting;
        for (const auto& e : pending) waiting.insert(e.second);
        items.clear();
        raw = {};
        grown = {};
        rawAside.clear();
        grownAside.clear();
        ends.clear();
        pending.clear();
        double key = 0;
        for (POSITION pos = list.GetHeadPosition(); pos;) {
            CDrawObject* o = list.GetNext(pos);
            // An image has no line to snap to or cut, and no points of its
            // own to measure: the walk leaves it out, shown or hidden.
            if (IsImageObject(o)) continue;
            Add(o, key);
            key += kGap;
            if (allPending || waiting.count(o)) pending.emplace(items[o].key, o);
        }
    }

    void Add(CDrawObject* o, double key)
    {
        Item& it = items[o];
        it.key = key;
        Measure(o, it);
        Store(o, it);
    }
    void Remove(CDrawObject* o)
    {
        auto found = items.find(o);
        if (found == items.end()) return;
        Unstore(o, found->second);
        pending.erase({found->second.key, o});
        items.erase(found);
    }
    // An object whose points changed in place.
    void Refresh(CDrawObject* o)
    {
        auto found = items.find(o);
        if (found == items.end()) return;
        Unstore(o, found->second);
        Measure(o, found->second);
        Store(o, found->second);
    }
    // A new object of the list: its key lies between those of its neighbours.
    void Insert(CDrawObject* o)
    {
        if (items.count(o)) {  // keyed by a renumbering already
            pending.emplace(items[o].key, o);
            return;
        }
        POSITION pos = list.GetTailPosition();
        while (pos) {
            POSITION at = pos;
            if (list.GetPrev(pos) == o) {
                pos = at;
                break;
            }
        }
        if (!pos) return;  // not in the list
        double below = -kGap, above = DBL_MAX;
        for (POSITION p = pos; p;) {
            CDrawObject* x = list.GetPrev(p);
            if (x != o && items.count(x)) {
                below = items[x].key;
                break;
            }
        }
        for (POSITION p = pos; p;) {
            CDrawObject* x = list.GetNext(p);
            if (x != o && items.count(x)) {
                above = items[x].key;
                break;
            }
        }
        const double key = above == DBL_MAX ? below + kGap : below + (above - below) / 2;
        if (!(below < key && key < above)) {
            // no room left between the neighbours
            pending.emplace(0, o);  // keeps it waiting through the renumbering
            Renumber(false);
            return;
        }
        Add(o, key);
        pending.emplace(key, o);
    }

    // The stored objects whose bounds meet the box, and those kept aside, in list order.
    void Near(const Box& b, bool grownBounds, std::vector<std::pair<double, CDrawObject*>>& out) const
    {
        (grownBounds ? grown : raw).Query(b, out);
        const Ordered& aside = grownBounds ? grownAside : rawAside;
        if (aside.empty()) return;
        out.insert(out.end(), aside.begin(), aside.end());
        std::sort(out.begin(), out.end());
    }

    // How many polylines other than `line` have an end at p.
    bool EndShared(const DPoint2& p, const CDrawPolyline* line) const
    {
        auto found = ends.find(Point(p));
        if (found == ends.end() || std::isnan(p.x) || std::isnan(p.y)) return false;
        int others = found->second;
        const Item& it = items.at(const_cast<CDrawPolyline*>(static_cast<const CDrawPolyline*>(line)));
        if (it.polyline && (it.start == p || it.end == p)) --others;
        return others > 0;
    }

    CDisplayList& list;
    const double margin;
    std::unordered_map<CDrawObject*, Item> items;
    spatial::BoxIndex<CDrawObject*> raw, grown;
    Ordered rawAside, grownAside;  // bounds that cannot be stored (not finite, or no points)
    std::unordered_map<PointKey, int, PointHash> ends;
    Ordered pending;
    std::vector<CDrawObject*> added, removed, moved;

private:
    static constexpr double kGap = 1024.0;

    static PointKey Point(const DPoint2& p) { return {p.x + 0.0, p.y + 0.0}; }  // -0 and +0 alike
    static bool Exact(const Box& b) { return Exact(DPoint2(b.x0, b.y0)) && Exact(DPoint2(b.x1, b.y1)); }

    void Measure(CDrawObject* o, Item& it) const
    {
        it.raw = BoundsOf(o, 0);
        it.grown = BoundsOf(o, margin);
        auto* line = dynamic_cast<CDrawPolyline*>(o);
        it.polyline = line != nullptr;
        if (line) {
            it.start = line->GetRealStartPoint();
            it.end = line->GetRealEndPoint();
        }
    }
    void CountEnds(const Item& it, int delta)
    {
        if (!it.polyline) return;
        const DPoint2 pts[2] = {it.start, it.end};
        const int n = it.end == it.start ? 1 : 2;  // a closed line counts once
        for (int i = 0; i < n; ++i) {
            if (std::isnan(pts[i].x) || std::isnan(pts[i].y)) continue;
            if ((ends[Point(pts[i])] += delta) == 0) ends.erase(Point(pts[i]));
        }
    }
    void Store(CDrawObject* o, const Item& it)
    {
        if (it.polyline && !(Exact(it.raw) && raw.Insert(it.raw, it.key, o))) rawAside.emplace(it.key, o);
        if (!grown.Insert(it.grown, it.key, o)) grownAside.emplace(it.key, o);
        CountEnds(it, +1);
    }
    void Unstore(CDrawObject* o, const Item& it)
    {
        if (it.polyline) {
            raw.Remove(it.raw, it.key, o);
            rawAside.erase({it.key, o});
        }
        grown.Remove(it.grown, it.key, o);
        grownAside.erase({it.key, o});
        CountEnds(it, -1);
    }
};

void spatial::RedrawRefreshModified(CPlotixView* view, CPlotixDoc& doc)
{
    view->Redraw();
    doc.UpdateAllViews(nullptr, 0, nullptr);
    doc.SetModifiedFlag(TRUE);
}

// ---------------------------------------------------------------------------
// Short polylines and duplicates

double CSpatEditFunc::GetPolylineLength(CDrawObject* obj) const
{
    if (!obj || obj->GetPointCount() <= 0) return 0.0;
    obj->RecalcMeasures();
    return obj->GetLength();
}

bool CSpatEditFunc::IsEndpointShared(const DPoint2& p, const CDrawPolyline* line) const
{
    if (m_pWalk && m_pWalk->Has(line)) return m_pWalk->EndShared(p, line);
    if (m_pLocator) return LocatorEndShared(p, line);
    const CDisplayList& list = Doc().m_DispList;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        auto* other = dynamic_cast<CDrawPolyline*>(list.GetNext(pos));
        if (!other || other == line) continue;
        if (other->GetRealStartPoint() == p || other->GetRealEndPoint() == p) return true;
    }
    return false;
}

bool CSpatEditFunc::SamePointArrays(const DPoint2* a, int na, const DPoint2* b, int nb)
{
    if (na != nb) return false;
    for (int i = 0; i < na; ++i)
        if (!(std::sqrt(DblPtDist(a[i], b[i])) <= kSameVertex)) return false;
    return true;
}

namespace {

// Deletes the selection (when the caller selected something) in one
// "Deletion" step, then repaints.
void DeleteSelectionAndRefresh(CPlotixView* view, CPlotixDoc& doc, bool anySelected)
{
    if (anySelected) {
        // The step records every selected object as it opens; the objects
        // then leave the list into it (or are deleted when undo is off).
        CUndo* undo = doc.AddUndo(UNDO_DELETION, &doc.m_DispList, view, nullptr);
        if (undo)
            doc.m_DispList.RemoveSelected();
        else
            doc.m_DispList.DeleteSelected();
    }
    spatial::RedrawRefreshModified(view, doc);
}

}  // namespace

void CSpatEditFunc::RemoveByLength(double limit, bool removeLinked)
{
    CWaitCursor wait;
    CPlotixDoc& doc = Doc();
    CDisplayList& list = doc.m_DispList;
    list.DeselectAll();
    CProgressGauge gauge(u"Removing Objects...", spatial::kGaugeFlags, spatial::kGaugeDelayMs);
    const int total = list.GetCount();
    int visited = 0;
    bool any = false;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        CDrawObject* obj = list.GetNext(pos);
        gauge.SetCount(visited++, total);
        auto* line = dynamic_cast<CDrawPolyline*>(obj);
        if (obj->Type() != VTOBJ_POLYLINE || !line) continue;
        const double length = GetPolylineLength(obj);
        if (!(length >= 0 && length <= limit)) continue;  // a length that cannot be measured never qualifies
        if (!removeLinked &&
            (IsEndpointShared(line->GetRealStartPoint(), line) || IsEndpointShared(line->GetRealEndPoint(), line)))
            continue;
        obj->Select(false);
        any = any || obj->IsSelected();
    }
    DeleteSelectionAndRefresh(m_pView, doc, any);
}

void CSpatEditFunc::RemoveDuplicates(bool points, bool polylines, bool polygons)
{
    CWaitCursor wait;
    CPlotixDoc& doc = Doc();
    CDisplayList& list = doc.m_DispList;
    CProgressGauge gauge(u"Remove Dupes...", spatial::kGaugeFlags, spatial::kGaugeDelayMs);
    const int total = list.GetCount();

    // Every ordered pair of the literal walk selects A when a B other than
    // A repeats it and neither is selected yet. Grouping equal objects by
    // type, count and first point (in a sorted order) gives the same
    // outcome: of each group of repeats all but the top-most one.
    struct Entry {
        std::uint64_t typeCount;  // type in the high half, count in the low
        double x;                 // first x rounded
        int order;
        bool operator<(const Entry& o) const
        {
            if (typeCount != o.typeCount) return typeCount < o.typeCount;
            return x != o.x ? x < o.x : order < o.order;
        }
    };
    auto wanted = [&](short type) {
        return (type == VTOBJ_POLYLINE && polylines) || (type == VTOBJ_POLYGON && polygons) ||
               ((type == VTOBJ_MARKER || type == VTOBJ_POST) && points);
    };
    // One walk through the list: every object and its place, from the bottom.
    std::vector<CDrawObject*> objects;
    std::vector<POSITION> places;
    objects.reserve(static_cast<std::size_t>(total));
    places.reserve(static_cast<std::size_t>(total));
    std::vector<Entry> candidates;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        const int order = static_cast<int>(objects.size());
        places.push_back(pos);
        CDrawObject* obj = list.GetNext(pos);
        objects.push_back(obj);
        obj->Deselect();  // nothing stays selected but what goes
        const int n = obj->GetPointCount();
        if (!wanted(obj->Type()) || n <= 0) continue;
        const DPoint2 p = std::as_const(*obj).GetRealPoints()[0];
        candidates.push_back({(static_cast<std::uint64_t>(static_cast<std::uint16_t>(obj->Type())) << 32) |
                                  static_cast<std::uint32_t>(n),
                              std::isnan(p.x) ? 0.0 : std::round(p.x * 1e9), order});
    }
    std::sort(candidates.begin(), candidates.end());
    // Within a run of equal keys (neighbouring first x may straddle a
    // rounding step, so the run takes in both sides), compare exactly.
    std::vector<char> selected(objects.size(), 0);
    std::vector<Entry> run;
    std::size_t i = 0;
    int visited = 0;
    bool any = false;
    while (i < candidates.size()) {
        std::size_t j = i + 1;
        double x = candidates[i].x;
        while (j < candidates.size()) {
            if (candidates[j].typeCount != candidates[i].typeCount || candidates[j].x - x > 1.0) break;
            x = candidates[j].x;
            ++j;
        }
        // The gauge reads the clock: it hears of every 1024th object.
        const auto progress = [&] {
            if ((visited++ & 1023) == 0) gauge.SetCount(visited - 1, total);
        };
        if (j == i + 1) {  // alone: nothing repeats it
            progress();
            i = j;
            continue;
        }
        // The literal rule over this run, in list order.
        run.assign(candidates.begin() + static_cast<std::ptrdiff_t>(i), candidates.begin() + static_cast<std::ptrdiff_t>(j));
        std::sort(run.begin(), run.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
        for (std::size_t a = 0; a < run.size(); ++a) {
            progress();
            CDrawObject* A = objects[static_cast<std::size_t>(run[a].order)];
            for (std::size_t b = 0; b < run.size(); ++b) {
                if (a == b) continue;
                const CDrawObject& B = *objects[static_cast<std::size_t>(run[b].order)];
                if (!SamePointArrays(B.GetRealPoints(), B.GetPointCount(), std::as_const(*A).GetRealPoints(),
                                     A->GetPointCount()))
                    continue;
                if (selected[run[b].order] || selected[run[a].order]) continue;
                A->Select(false);
                if (A->IsSelected()) selected[run[a].order] = any = true;
            }
        }
        i = j;
    }
    // One "Deletion" step of the repeats, top-most first, each with the
    // object below it; then they leave the list from their places (deleted
    // when undo is off).
    if (any) {
        std::vector<std::pair<CDrawObject*, CDrawObject*>> going;
        std::vector<POSITION> at;
        for (std::size_t o = objects.size(); o-- > 0;)
            if (selected[o]) {
                going.emplace_back(objects[o], o > 0 ? objects[o - 1] : nullptr);
                at.push_back(places[o]);
            }
        CUndo* undo = doc.AddDeletionUndo(&list, going);
        list.TakeOut(at, undo == nullptr);
    }
    m_selectedAfter = 0;  // every object was deselected, and what was selected has gone
    spatial::RedrawRefreshModified(m_pView, doc);
}

// ---------------------------------------------------------------------------
// Breaking

std::pair<CDrawPolyline*, CDrawPolyline*> CSpatEditFunc::SplitPolylineAt(CDrawPolyline* line, const DPoint2& p) const
{
    const int n = line->GetPointCount();
    if (n < 2 || !Finite(p)) return {nullptr, nullptr};
    const DPoint2* logical = line->GetLogicalPoints();
    const DPoint2* real = line->GetRealPoints();
    const int k = FindClosestSeg(logical, n, p);
    if (k + 1 >= n) return {nullptr, nullptr};
    CPlotixDoc& doc = Doc();
    DPoint2 pReal = p;
    doc.LogicalToMap(&pReal, 1);

    std::vector<DPoint2> l1(logical, logical + k + 1), r1(real, real + k + 1);
    l1.push_back(p);
    r1.push_back(pReal);
    std::vector<DPoint2> l2{p}, r2{pReal};
    l2.insert(l2.end(), logical + k + 1, logical + n);
    r2.insert(r2.end(), real + k + 1, real + n);

    const CLineAttr* attr = line->GetLineAttr();
    const CLineAttr lineAttr = attr ? *attr : doc.GetDefaultLineAttr();
    auto* first = CDrawPolyline::CDrawPolylineFromArrays(l1.data(), r1.data(), static_cast<int>(l1.size()), lineAttr,
                                                         line->GetLayer());
    auto* second = CDrawPolyline::CDrawPolylineFromArrays(l2.data(), r2.data(), static_cast<int>(l2.size()), lineAttr,
                                                          line->GetLayer());
    CopyPieceProperties(doc, *line, *first);
    CopyPieceProperties(doc, *line, *second);
    return {first, second};
}

void CSpatEditFunc::BreakPolylineAt(CDrawPolyline* line, const DPoint2& p, CUndo* undo, bool retainBoth)
{
    CDrawPolyline* polyLine = line;
    Passert(polyLine != nullptr);
    auto [first, second] = SplitPolylineAt(line, p);
    if (!first) return;
    std::vector<CDrawPolyline*> keep{first, second};
    if (!retainBoth) {
        if (second->GetLength() < first->GetLength()) {
            keep = {first};
            delete second;
        } else {
            keep = {second};
            delete first;
        }
    }
    CDisplayList& list = Doc().m_DispList;
    for (CDrawPolyline* piece : keep) {
        if (piece->GetLength() > 0) {
            list.AddObjectToLayer(piece);
            if (undo) undo->AddCreate(*piece, list);
            if (m_pWalk) m_pWalk->added.push_back(piece);
        } else {
            delete piece;
        }
    }
    if (m_pWalk) m_pWalk->removed.push_back(line);
    list.DeleteObjectUndoable(line, undo);
    m_pView->RefreshAfterEdit();
}

CDrawPolyline* CSpatEditFunc::FindCrossingPolyline(const CDrawPolyline* line) const
{
    const CDisplayList& list = Doc().m_DispList;
    const Box box = BoundsOf(line, 0);
    auto crosses = [&](CDrawObject* obj) -> CDrawPolyline* {
        if (obj == line || obj->Type() != VTOBJ_POLYLINE || obj->GetLayer() != line->GetLayer()) return nullptr;
        auto* other = dynamic_cast<CDrawPolyline*>(obj);
        if (!other || !box.Meets(BoundsOf(other, 0))) return nullptr;
        if (CalcPolyPolyIsect(std::as_const(*line).GetLogicalPoints(), line->GetPointCount(), std::as_const(*other).GetLogicalPoints(),
                              other->GetPointCount(), nullptr))
            return other;
        return nullptr;
    };
    if (m_pWalk && spatial::BoxIndex<CDrawObject*>::Storable(box)) {
        // only objects whose bounds meet the line's can cross it
        std::vector<std::pair<double, CDrawObject*>> near;
        m_pWalk->Near(box, false, near);
        for (const auto& candidate : near)
            if (CDrawPolyline* other = crosses(candidate.second)) return other;
        return nullptr;
    }
    for (POSITION pos = list.GetHeadPosition(); pos;)
        if (CDrawPolyline* other = crosses(list.GetNext(pos))) return other;
    return nullptr;
}

CDrawPolyline* CSpatEditFunc::FindNearestPolyline(DPoint2& p, const CDrawPolyline* line, const DPoint2& end) const
{
    CPlotixDoc& doc = Doc();
    const CDisplayList& list = doc.m_DispList;
    if (!m_pWalk || !WalkIndex::Exact(p)) return list.FindNearestPolylinePoint(p, line);
    // A point the end can snap to lies within the tolerance of the end in
    // map coordinates, so within the tolerance and the end's own distance
    // from its logical point in world coordinates, so within that world
    // distance over the smallest stretch of the logical-to-world transform
    // (at least its determinant over its Frobenius norm) in logical units.
    // Only lines that come that close (and a unit more, for the rounding of
    // the segment distances) can give a nearer point than one the snap
    // would take; lines of coordinates too large to measure that exactly
    // are always asked.
    const double offset = WorldDistance(end, ToWorld(doc, p));
    const DMat2& m = doc.GetLogicalToWorldMatrix();
    const double det = std::fabs(m.m00 * m.m11 - m.m01 * m.m10);
    const double norm = std::sqrt(m.m00 * m.m00 + m.m01 * m.m01 + m.m10 * m.m10 + m.m11 * m.m11);
    const double reach = (std::max(0.0, doc.GetSnapTolerance()) + offset) * norm / det * 1.1 + 1.0;
    if (!std::isfinite(reach) || !(det > 0)) return list.FindNearestPolylinePoint(p, line);
    std::vector<std::pair<double, CDrawObject*>> near;
    m_pWalk->Near(Box{p.x - reach, p.y - reach, p.x + reach, p.y + reach}, false, near);
    // The list's scan over those lines, bottom first: ties go to the lower one.
    std::vector<CDrawObject*> objects;
    objects.reserve(near.size());
    for (const auto& candidate : near) objects.push_back(candidate.second);
    return CDisplayList::FindNearestPolylinePointAmong(objects, p, line);
}

// ---------------------------------------------------------------------------
// Trim and snap

bool CSpatEditFunc::TrimOne(CDrawPolyline* a, CUndo* undo, std::vector<DPoint2>* changed)
{
    CDrawPolyline* b = FindCrossingPolyline(a);
    if (!b) return false;
    DPoint2 x;
    if (!CalcPolyPolyIsect(std::as_const(*a).GetLogicalPoints(), a->GetPointCount(), std::as_const(*b).GetLogicalPoints(), b->GetPointCount(), &x))
        return false;
    const DPoint2* pa = a->GetLogicalPoints();
    const DPoint2* pb = b->GetLogicalPoints();
    if (x == pa[0] || x == pa[a->GetPointCount() - 1] || x == pb[0] || x == pb[b->GetPointCount() - 1]) return false;
    CPlotixDoc& doc = Doc();
    const DPoint2 w = ToWorld(doc, x);
    const double tol = doc.GetSnapTolerance();
    if (!(tol >= WorldDistance(w, a->GetRealStartPoint()) || tol >= WorldDistance(w, a->GetRealEndPoint())))
        return false;
    if (changed) NoteBounds(*changed, a, b);
    BreakPolylineAt(a, x, undo, false);
    BreakPolylineAt(b, x, undo, true);
    return true;
}

bool CSpatEditFunc::SnapOne(CDrawPolyline* a, CUndo* undo, std::vector<DPoint2>* changed)
{
    CPlotixDoc& doc = Doc();
    const double tol = doc.GetSnapTolerance();
    for (const bool start : {true, false}) {
        const DPoint2 end = start ? a->GetRealStartPoint() : a->GetRealEndPoint();
        if (IsEndpointShared(end, a)) continue;
        const int index = start ? 0 : a->GetPointCount() - 1;
        DPoint2 p = a->GetLogicalPoints()[index];
        CDrawPolyline* b = FindNearestPolyline(p, a, end);
        if (!b || !Finite(p)) continue;
        const DPoint2 w = ToWorld(doc, p);
        if (!(tol >= WorldDistance(end, w)) || FindCrossingPolyline(a)) continue;
        if (changed) NoteBounds(*changed, a, b);
        if (undo) undo->AddSnapLine(*a, start, a->GetRealPoints()[index], a->GetLogicalPoints()[index]);
        if (m_pWalk) m_pWalk->moved.push_back(a);
        a->SetCachedEndPoint(start, w);
        a->GetLogicalPoints()[index] = p;
        DPoint2 real = p;
        doc.LogicalToMap(&real, 1);
        a->GetRealPoints()[index] = real;
        // The moved end changes the line's extent and length: picking and
        // the next tests read them.
        a->RecalcBounds();
        a->RecalcMeasures();
        BreakPolylineAt(b, p, undo, true);
        return true;
    }
    return false;
}

namespace {

// No walk can change more than this; a network that keeps changing ends there.
long long ChangeLimit(int objects) { return 4LL * (objects + 16) * (objects + 16); }

// The boxes of the lines' bounds before a change (corner pairs in
// `changed`), grown by the margin: any object that comes this close may
// answer differently now.
std::vector<Box> ChangedBoxes(const std::vector<DPoint2>& changed, double margin)
{
    std::vector<Box> boxes;
    for (std::size_t k = 0; k + 1 < changed.size(); k += 2)
        boxes.push_back(
            {changed[k].x - margin, changed[k].y - margin, changed[k + 1].x + margin, changed[k + 1].y + margin});
    return boxes;
}

}  // namespace

void CSpatEditFunc::RepairWalk(int undoCode, const CString& caption, bool literalRestart, bool snap)
{
    CWaitCursor wait;
    CPlotixDoc& doc = Doc();
    CDisplayList& list = doc.m_DispList;
    CUndo* undo = doc.AddUndo(undoCode, nullptr, m_pView, nullptr);
    CProgressGauge gauge(caption, spatial::kGaugeFlags, spatial::kGaugeDelayMs);
    if (!literalRestart) {
        IndexedRepairWalk(undo, gauge, snap);
        spatial::RedrawRefreshModified(m_pView, doc);
        return;
    }
    // The walk as it reads: from the bottom of the list again after every change.
    const int total = list.GetCount();
    int visited = 0;
    const long long limit = ChangeLimit(total);
    long long changes = 0;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        CDrawObject* obj = list.GetNext(pos);
        gauge.SetCount(++visited, total);
        CDrawPolyline* a = spatial::IsOnLockedLayer(doc, obj) ? nullptr : Measurable(obj);
        if (!a || !(snap ? SnapOne(a, undo, nullptr) : TrimOne(a, undo, nullptr))) continue;
        if (++changes >= limit) break;
        pos = list.GetHeadPosition();
    }
    spatial::RedrawRefreshModified(m_pView, doc);
}

void CSpatEditFunc::IndexedRepairWalk(CUndo* undo, CProgressGauge& gauge, bool snap)
{
    CPlotixDoc& doc = Doc();
    CDisplayList& list = doc.m_DispList;
    const int total = list.GetCount();
    int visited = 0;
    const double margin = LogicalSpan(doc, std::max(0.0, doc.GetSnapTolerance()));
    const long long limit = ChangeLimit(total);
    long long changes = 0;
    // Objects leave `pending` once examined without a change, and come back
    // when a change happens near them (nothing else can have changed its
    // answer); the walk takes the lowest pending one, as a walk restarted
    // from the bottom that passes over the settled ones would.
    WalkIndex walk(list, margin);
    m_pWalk = &walk;
    struct Detach {
        WalkIndex*& walk;
        ~Detach() { walk = nullptr; }
    } detach{m_pWalk};
    std::vector<std::pair<double, CDrawObject*>> near;
    while (!walk.pending.empty()) {
        CDrawObject* obj = walk.pending.begin()->second;
        gauge.SetCount(++visited, total);
        CDrawPolyline* a = spatial::IsOnLockedLayer(doc, obj) ? nullptr : Measurable(obj);
        std::vector<DPoint2> changed;
        walk.added.clear();
        walk.removed.clear();
        walk.moved.clear();
        if (!a || !(snap ? SnapOne(a, undo, &changed) : TrimOne(a, undo, &changed))) {
            walk.pending.erase(walk.pending.begin());
            continue;
        }
        if (++changes >= limit) break;
        for (CDrawObject* o : walk.removed) walk.Remove(o);
        for (CDrawObject* o : walk.moved) walk.Refresh(o);
        for (CDrawObject* o : walk.added) walk.Insert(o);
        for (const Box& box : ChangedBoxes(changed, margin)) {
            walk.Near(box, true, near);
            for (const auto& [key, o] : near) {
                // the index's answers include objects kept aside, whose bounds are tested here
                if (!walk.items.at(o).grown.Meets(box)) continue;
                walk.pending.emplace(key, o);
            }
        }
    }
}

void CSpatEditFunc::TrimOvershoots() { TrimOvershoots(false); }
void CSpatEditFunc::SnapUndershoots() { SnapUndershoots(false); }
void CSpatEditFunc::TrimOvershoots(bool literalRestart)
{
    RepairWalk(UNDO_OVERSHOOT_POLYLINES, u"Trimming Overshoots...", literalRestart, false);
}
void CSpatEditFunc::SnapUndershoots(bool literalRestart)
{
    RepairWalk(UNDO_UNDERSHOOT_POLYLINE, u"Removing Undershoots...", literalRestart, true);
}
