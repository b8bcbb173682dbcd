// The engine's frame (selection feedback, new and removed objects, the
// warning of a failed clip) and the polygon set operations and division.
#include "SpatEditFunc.h"

#include "PolygonPlans.h"

#include "doc/PlotixDoc.h"
#include "doc/undo/Undo.h"
#include "objects/DrawPolygon.h"
#include "objects/Layer.h"
#include "objects/DrawPolyline.h"
#include "view/PlotixView.h"
#include "view/ProgressGauge.h"

#include <commonlib/Logger.h>
#include <mfcwnd/WaitCursor.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_geom/PolyRoutines.h>
#include <shapemath/PolygonMeasures.h>

#include <algorithm>
#include <cmath>

namespace {
using spatial::kGaugeDelayMs;
using spatial::kGaugeFlags;
// The header spells the gauge flag as a plain number; this check stops the build if the gauge's
// own constant ever takes another value.
static_assert(kGaugeFlags == GAUGE_TIME_ESTIMATE);

bool IsPolygonObject(const CDrawObject* obj) { return dynamic_cast<const CDrawPolygon*>(obj) != nullptr; }

// The selected objects of the class test, bottom to top.
template <typename T>
std::vector<T*> SelectedOf(CDisplayList& list)
{
    // The selection is copied out before anything is changed, so callers can deselect or remove
    // the objects without disturbing the walk through the list. The cast also lets in classes
    // derived from T.
    std::vector<T*> out;
    for (CDrawObject* obj = list.GetFirstSelected(); obj; obj = list.GetNextSelected(obj))
        if (auto* t = dynamic_cast<T*>(obj)) out.push_back(t);
    return out;
}

// The vertices and contour counts of a clipper polygon.
void ReadContours(const geom::GpcPolygon& polygon, std::vector<DPoint2>& points, std::vector<int>& rings)
{
    const std::size_t n = polygon.GetTotalVertexCount();
    // The arrays are sized from the polygon's own counts first, because GetPolyPolygon writes
    // straight into the point and count buffers. The vertices of all contours lie one after
    // another, and rings tells how many belong to each.
    points.assign(n, DPoint2());
    std::vector<unsigned> counts(polygon.GetNumContours());
    const std::size_t read = polygon.GetPolyPolygon(plotix_geom::DPoint2ToVec2d(points.data()), counts.data(), true);
    Passert(read == n);
    rings.assign(counts.begin(), counts.end());
}

// Point-in-polygon of a point and every ring of the shape, by the even-odd
// rule: 0 on a ring, 1 inside, -1 outside.
int PointInShape(const DPoint2& p, const spatial::PolygonShape& shape)
{
    std::vector<int> sizes = shape.rings;
    // A shape without ring sizes is one ring of all its points. With no points either, the size is
    // 0, the loop stops at once and the answer is -1.
    if (sizes.empty()) sizes.push_back(static_cast<int>(shape.points.size()));
    int inside = 0;
    std::size_t first = 0;
    for (int size : sizes) {
        // A size that is not positive or runs past the points ends the walk; the rings counted up
        // to there decide. This also keeps front() and back() below from being called on an empty
        // ring.
        if (size <= 0 || first + static_cast<std::size_t>(size) > shape.points.size()) break;
        std::vector<DPoint2> ring(shape.points.begin() + first, shape.points.begin() + first + size);
        // The ring is closed on a copy, by exact comparison, so that PointInPoly gets a first and
        // last point that agree.
        if (ring.front().x != ring.back().x || ring.front().y != ring.back().y) ring.push_back(ring.front());
        const int where = PointInPoly(p, ring.data(), static_cast<int>(ring.size()));
        // A point on one ring counts as on the shape, whatever the other rings say, so the
        // remaining rings need no test.
        if (where == 0) return 0;
        if (where > 0) ++inside;
        first += static_cast<std::size_t>(size);
    }
    // A point in a hole lies inside both the outer ring and the hole, a count of 2, which is even
    // and gives -1. On an island within that hole the count is 3, which gives 1.
    return inside % 2 ? 1 : -1;
}

bool AllFinite(const DPoint2* pts, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(pts[i].x) || !std::isfinite(pts[i].y)) return false;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// The frame

bool spatial::IsOnLockedLayer(CPlotixDoc& doc, const CDrawObject* obj)
{
    // An object whose layer cannot be found counts as not locked.
    const auto layer = doc.GetLayerById(obj->GetLayer());
    return layer && layer->m_Locked != 0;
}

CSpatEditFunc::CSpatEditFunc(CPlotixView* pView) : m_pView(pView) { Passert(pView); }

CSpatEditFunc::~CSpatEditFunc()
{
    // The feedback waits for the end of the engine's life, so several operations in turn cause one
    // refresh. A count of 0 or more in m_selectedAfter is handed over as it is; -1 makes the hooks
    // work without it.
    if (IDocViewHooks* hooks = GetDocViewHooks()) {
        if (m_selectedAfter >= 0)
            hooks->UpdateSelectionStatusOf(m_pView, m_selectedAfter);
        else
            hooks->UpdateSelectionStatus(m_pView);
    }
}

CPlotixDoc& CSpatEditFunc::Doc() const
{
    CPlotixDoc* doc = m_pView->GetDocument();
    Passert(doc);
    return *doc;
}

// The map coordinates are derived from the logical ones here, so callers supply logical points
// only. The sizes in rings must add up to the number of points. The new polygon is not in the list
// yet; AddResultObject puts it there.
CDrawPolygon* CSpatEditFunc::MakeResultPolygon(const std::vector<DPoint2>& logical, const std::vector<int>& rings) const
{
    CPlotixDoc& doc = Doc();
    std::vector<DPoint2> real = logical;
    doc.LogicalToMap(real.data(), static_cast<int>(real.size()));
    const bool parts = rings.size() > 1;
    return CDrawPolygon::CDrawPolygonFromArrays(logical.data(), real.data(), static_cast<int>(logical.size()),
                                                doc.GetDefaultLineAttr(), doc.GetDefaultFillAttr(),
                                                static_cast<BYTE>(doc.GetCurrentLayerId()),
                                                parts ? static_cast<int>(rings.size()) : 1,
                                                parts ? rings.data() : nullptr);
}

// The object enters the list before its creation is recorded, since the record is made against the
// list. A null undo leaves the change without a record.
void CSpatEditFunc::AddResultObject(CDrawObject* obj, CUndo* undo) const
{
    CDisplayList& list = Doc().m_DispList;
    list.AddObjectToLayer(obj);
    obj->RecalcMeasures();
    if (undo) undo->AddCreate(*obj, list);
}

// With a step, the object is only unlinked from the list, because the step's record still refers
// to it; without one it is deleted and the caller's pointer is dead afterwards.
void CSpatEditFunc::RemoveSourceObject(CDrawObject* obj, CUndo* undo) const
{
    CDisplayList& list = Doc().m_DispList;
    if (undo) {
        // The predecessor marks the object's place in the drawing order, so it has to be read
        // while the object is still in the list.
        undo->AddDelete(*obj, list.GetPrevObject(obj), list);
        list.RemoveObject(obj);
    } else {
        list.DeleteObject(obj);
    }
}

void CSpatEditFunc::ReportGeometryFailure(const std::string& error) const
{
    // The message says that nothing was carried out, so callers must report before they touch the
    // document, as the operations below do. The engine's own text is added in brackets when there
    // is one.
    CString message = u"The polygon operation was not carried out: the geometry engine failed";
    if (!error.empty()) message += CString(u" (") + CString::FromUtf8(error.c_str()) + CString(u")");
    message += u".";
    plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING, message, nullptr,
                                                   plotix_err::SourceName(__FILE__), __LINE__);
}

// A free function, so it repeats the steps of MakeResultPolygon, AddResultObject and
// RemoveSourceObject; a change to one of those must be made here too. The sources vector is
// emptied as soon as one polygon has been added.
void AddPolygonResults(CPlotixView* view, const std::vector<geom::GpcPolygon>& results,
                       std::vector<CDrawObject*>& sources, int undoCode)
{
    CPlotixDoc* doc = view->GetDocument();
    Passert(doc);
    CUndo* undo = doc->AddUndo(undoCode, nullptr, view, nullptr);
    CDisplayList& list = doc->m_DispList;
    for (const geom::GpcPolygon& area : results) {
        const std::size_t n = area.GetTotalVertexCount();
        // Fewer than three vertices enclose no area. Skipping here, before the sources are
        // touched, means that they stay in the drawing when no result is usable.
        if (n <= 2) {
            shr::g_Logger.SendVA(2, u"Skipping union that would create a degenerate polygon with < 3 points.");
            continue;
        }
        std::vector<DPoint2> logical;
        std::vector<int> rings;
        ReadContours(area, logical, rings);
        std::vector<DPoint2> real = logical;
        doc->LogicalToMap(real.data(), static_cast<int>(real.size()));
        const bool parts = rings.size() > 1;
        CDrawPolygon* polygon = CDrawPolygon::CDrawPolygonFromArrays(
            logical.data(), real.data(), static_cast<int>(logical.size()), doc->GetDefaultLineAttr(),
            doc->GetDefaultFillAttr(), static_cast<BYTE>(doc->GetCurrentLayerId()),
            parts ? static_cast<int>(rings.size()) : 1, parts ? rings.data() : nullptr);
        list.AddObjectToLayer(polygon);
        polygon->RecalcMeasures();
        if (undo) undo->AddCreate(*polygon, list);
        // The sources go together with the first polygon that is added. With three results, the
        // first pass removes them all and the next two find an empty vector.
        for (CDrawObject* source : sources) {
            if (undo) {
                undo->AddDelete(*source, list.GetPrevObject(source), list);
                list.RemoveObject(source);
            } else {
                list.DeleteObject(source);
            }
        }
        // Without this, the next result would remove the same objects a second time, and without
        // an undo step they would already be deleted.
        sources.clear();
    }
}

// ---------------------------------------------------------------------------
// Union, intersection, difference

void CSpatEditFunc::UnionPolygons()
{
    CWaitCursor wait;
    CPlotixDoc& doc = Doc();
    CDisplayList& list = doc.m_DispList;
    CProgressGauge gauge(u"Union Areas...", kGaugeFlags, kGaugeDelayMs);
    const int total = list.GetSelCount();
    int counter = 1;

    const std::vector<CDrawPolygon*> polygons = SelectedOf<CDrawPolygon>(list);
    std::vector<spatial::PolygonShape> shapes;
    shapes.reserve(polygons.size());
    // Shapes and polygons keep the same order, because the plan names its sources by index into
    // this array.
    for (const CDrawPolygon* p : polygons) shapes.push_back(spatial::ShapeOf(*p));
    spatial::PolygonPlan plan = spatial::PlanUnion(shapes, [&] { gauge.SetCount(counter++, total); });
    // A failed plan returns before the deselection, so the selection and the drawing are as they
    // were.
    if (plan.failed) {
        ReportGeometryFailure(plan.error);
        return;
    }
    // Every selected polygon has been visited: merged or not, it is deselected.
    for (CDrawPolygon* p : polygons) p->Deselect();
    std::vector<CDrawObject*> sources;
    // The plan's indexes are turned back into objects; polygons that the plan does not name stay
    // in the drawing.
    for (std::size_t i : plan.sources) sources.push_back(polygons[i]);
    AddPolygonResults(m_pView, plan.results, sources, UNDO_UNION_POLYGONS);
    m_pView->RefreshAfterEdit();
}

void CSpatEditFunc::IntersectPolygons()
{
    CWaitCursor wait;
    CPlotixDoc& doc = Doc();
    CDisplayList& list = doc.m_DispList;
    std::vector<CDrawObject*> members;
    for (CDrawObject* obj = list.GetFirstSelected(); obj; obj = list.GetNextSelected(obj))
        if (obj->Type() == VTOBJ_POLYGON && IsPolygonObject(obj)) members.push_back(obj);
    if (members.empty()) return;
    std::vector<spatial::PolygonShape> shapes;
    // The cast needs no check: only objects that passed IsPolygonObject were collected.
    for (CDrawObject* obj : members) shapes.push_back(spatial::ShapeOf(*static_cast<CDrawPolygon*>(obj)));
    std::size_t emptyAt = 0;
    const spatial::PolygonPlan plan = spatial::PlanIntersection(shapes, emptyAt);
    if (plan.failed) {
        ReportGeometryFailure(plan.error);
        return;
    }
    // Both early returns come before AddUndo, so an operation without a result leaves no empty
    // undo step.
    if (plan.results.empty()) return;  // the common area is empty: nothing changes

    const geom::GpcPolygon& area = plan.results.front();
    const std::size_t n = area.GetTotalVertexCount();
    if (n < 3) return;  // the base held no area at all
    CUndo* undo = doc.AddUndo(UNDO_INTERSECT_POLYGONS, nullptr, m_pView, nullptr);
    std::vector<DPoint2> logical;
    std::vector<int> rings;
    ReadContours(area, logical, rings);
    AddResultObject(MakeResultPolygon(logical, rings), undo);
    // Unlike union and difference, which remove only the sources named by the plan, an
    // intersection replaces every collected polygon by the one common area.
    for (CDrawObject* obj : members) RemoveSourceObject(obj, undo);
    m_pView->RefreshAfterEdit();
}

void CSpatEditFunc::DifferenceOfPolygons()
{
    CWaitCursor wait;
    CPlotixDoc& doc = Doc();
    CDisplayList& list = doc.m_DispList;
    // The set is in the order FindAll returns, and shapes follows it index by index, so that
    // plan.sources can be used on set below.
    const std::vector<CDrawObject*> set =
        list.FindAll([](const CDrawObject* o) { return o->IsSelected() && IsPolygonObject(o); });
    CProgressGauge gauge(u"Difference Areas...", kGaugeFlags, kGaugeDelayMs);
    const int total = static_cast<int>(set.size());
    int i = 0;
    std::vector<spatial::PolygonShape> shapes;
    shapes.reserve(set.size());
    for (CDrawObject* obj : set) shapes.push_back(spatial::ShapeOf(*static_cast<CDrawPolygon*>(obj)));
    spatial::PolygonPlan plan = spatial::PlanDifference(shapes, [&] { gauge.SetCount(i++, total); });
    if (plan.failed) {
        ReportGeometryFailure(plan.error);
        return;
    }
    std::vector<CDrawObject*> sources;
    for (std::size_t k : plan.sources) sources.push_back(set[k]);
    AddPolygonResults(m_pView, plan.results, sources, UNDO_DIFFERENCE_AREAS);
    m_pView->RefreshAfterEdit();
}

// ---------------------------------------------------------------------------
// Division

void CSpatEditFunc::DividePolygons()
{
    CPlotixDoc& doc = Doc();
    CDisplayList& list = doc.m_DispList;
    CDrawPolyline* cutter = nullptr;
    // The first polyline found in the selection is the cutter; further selected polylines are
    // neither used nor removed.
    for (CDrawObject* obj = list.GetFirstSelected(); obj && !cutter; obj = list.GetNextSelected(obj))
        cutter = dynamic_cast<CDrawPolyline*>(obj);
    if (!cutter) return;
    const int n = cutter->GetPointCount();
    // The pointer leads into the cutter's own points, so the cutter must not be removed before the
    // last use of p and ring is complete.
    const DPoint2* p = cutter->GetLogicalPoints();
    // A cutter that is not all numbers cuts nothing, and nothing changes.
    if (!p || n < 2 || !AllFinite(p, n)) return;

    std::vector<DPoint2> ring(p, p + n);
    // The line becomes a closed strip one logical unit wide: its points forward, then the offset
    // points back from its end. A line of 2 points gives 2 + 2, and the closing point makes 5.
    OffsetPolyline(p, n, 1.0, ring);
    if (ring.size() > 1) ring.push_back(ring.front());
    if (ring.size() <= 1) return;

    // The pieces are computed first, so that a failure changes nothing.
    const geom::GpcPolygon knife(plotix_geom::DPoint2ToVec2dConst(ring.data()), ring.size());
    std::vector<CDrawPolygon*> divided;
    std::vector<geom::GpcPolygon> pieces;
    for (CDrawPolygon* g : SelectedOf<CDrawPolygon>(list)) {
        const spatial::PolygonShape shape = spatial::ShapeOf(*g);
        // A line that starts or ends strictly inside a polygon does not cut through it, so that
        // polygon is passed over. An end exactly on a ring gives 0 and still cuts.
        if (PointInShape(p[0], shape) >= 1 || PointInShape(p[n - 1], shape) >= 1) continue;
        geom::GpcPolygon rest = spatial::FullPolygon(shape);
        // A polygon that the line does not reach is left as it is, with
        // its attributes, data and layer.
        geom::GpcPolygon met = rest;
        // Intersection works in place, so it runs on the copy and rest keeps the full polygon for
        // the cut.
        if (!met.Intersection(knife)) {
            ReportGeometryFailure(geom::GpcPolygon::GetLastError());
            return;
        }
        if (met.IsEmpty()) continue;
        // The pieces come from taking the strip away, so they lie about one logical unit apart
        // along the line.
        if (!rest.Difference(knife)) {
            ReportGeometryFailure(geom::GpcPolygon::GetLastError());
            return;
        }
        // A polygon that the strip covers completely is recorded here too: its rest is empty and
        // adds nothing below, but the polygon itself is removed.
        divided.push_back(g);
        pieces.push_back(std::move(rest));
    }

    // From here on the document changes; each failure exit lies above this line.
    CUndo* undo = doc.AddUndo(UNDO_DIVIDE_POLYGON, nullptr, m_pView, nullptr);
    for (const geom::GpcPolygon& rest : pieces)
        if (rest.GetNumContours() >= 1 && rest.GetTotalVertexCount() > 0) AddContoursAsPolygons(rest, undo);
    RemoveSourceObject(cutter, undo);
    for (CDrawPolygon* g : divided) RemoveSourceObject(g, undo);
    m_pView->RefreshAfterEdit();
}

void CSpatEditFunc::AddContoursAsPolygons(const geom::GpcPolygon& pieces, CUndo* undo)
{
    const std::size_t n = pieces.GetTotalVertexCount();
    Passert(n >= 3);
    const auto& contours = pieces.GetContours();
    for (std::size_t first = 0; first < contours.size();) {
        // A group is one contour and the holes directly after it, so holes must follow their outer
        // contour. For outer, hole, outer the first group is 0 to 2 with two rings, the second 2
        // to 3 with one.
        std::size_t end = first + 1;
        while (end < contours.size() && pieces.IsHole(end)) ++end;
        std::vector<DPoint2> logical;
        std::vector<int> rings;
        for (std::size_t c = first; c < end; ++c) {
            for (const shr::Vec2d& v : contours[c]) logical.emplace_back(v.x, v.y);
            rings.push_back(static_cast<int>(contours[c].size()));
        }
        AddResultObject(MakeResultPolygon(logical, rings), undo);
        first = end;
    }
}

int OffsetPolyline(const DPoint2* P, int n, double d, std::vector<DPoint2>& out)
{
    // P must not point into out, since the appends below can move that vector's storage.
    if (!P || n < 2) return 0;
    const std::size_t before = out.size();
    auto perp = [](const DPoint2& a, const DPoint2& b, double t) {
        DPoint2 r;
        GetPointInRightTraiangle(a, b, t, r);
        return r;
    };
    // The offset line starts at the polyline's end and runs back, so that appending it to the
    // forward points gives a ring that does not cross over between its two sides.
    out.push_back(perp(P[n - 2], P[n - 1], d));
    for (int k = n - 2; k >= 1; --k) {
        const double a = std::sqrt(DblPtDist(P[k], P[k + 1]));
        const double b = std::sqrt(DblPtDist(P[k], P[k - 1]));
        const double c = std::sqrt(DblPtDist(P[k + 1], P[k - 1]));
        // A repeated vertex has no angle: it is passed like a straight one.
        if (!(a > 0) || !(b > 0)) continue;
        // Law of cosines for the angle at P[k]. Sides 3 and 4 with 5 opposite give (9 + 16 - 25) /
        // 24 = 0, so 90 degrees. Rounding can push the quotient just past 1 or -1, where acos
        // would return NaN; the clamp prevents that.
        const double cosine = std::clamp((a * a + b * b - c * c) / (2 * a * b), -1.0, 1.0);
        const double theta = std::acos(cosine) * 180.0 / M_PI;
        // At a vertex this close to straight, the offset line passes on without a joint, so no
        // point is needed.
        if (std::fabs(theta - 180.0) < 0.01) continue;
        // The sign of the distance follows the direction: the segment is taken backwards here and
        // forwards for cp, so -d and d land on the same side of the polyline.
        const DPoint2 bp = perp(P[k + 1], P[k], -d);
        const DPoint2 cp = perp(P[k - 1], P[k], d);
        const shr::Vec2d tri[4] = {{P[k + 1].x, P[k + 1].y}, {P[k].x, P[k].y}, {P[k - 1].x, P[k - 1].y},
                                   {P[k + 1].x, P[k + 1].y}};
        const double s = geom::PolygonArea(tri, 4);
        // The sign of the triangle's area tells which way the line turns. On one turn the two
        // offset segments share a single corner point; on the other they part, and both bp and cp
        // are kept as a cut-off corner.
        if (s < 0) {
            // The distance from bp along the offset segment to that shared corner. At 90 degrees,
            // tan(45) = 1 and t is -d; towards 180 degrees it shrinks to 0.
            const double t = -d * std::tan((90.0 - theta / 2.0) * M_PI / 180.0);
            const DPoint2 e = perp(P[k], bp, t);
            if (out.empty() || !(out.back().x == e.x && out.back().y == e.y)) out.push_back(e);
        } else {
            out.push_back(bp);
            out.push_back(cp);
        }
    }
    // The first segment is taken backwards, hence -d, which keeps this last point on the same side
    // as the rest.
    out.push_back(perp(P[1], P[0], -d));
    // Only the points added by this call are counted, since out may already hold others, as it
    // does in DividePolygons.
    return static_cast<int>(out.size() - before);
}
