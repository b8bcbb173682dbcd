// Line intersections, intersection points, end snapping and resampling.
#include "SpatEditFunc.h"

#include "NetworkGeometry.h"
#include "NetworkIndex.h"

#include "calib/CalibrationObject.h"
#include "doc/PlotixDoc.h"
#include "doc/undo/Undo.h"
#include "objects/DrawMarker.h"
#include "objects/DrawPolyline.h"
#include "view/PlotixView.h"
#include "view/ProgressGauge.h"

#include <mfcwnd/WaitCursor.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>
#include <plotix_geom/PolyRoutines.h>

#include <algorithm>
#include <utility>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>

namespace {

// Reads the first and last point of both objects, so neither may be empty; the callers make sure
// of two points. CrossAndSplit snaps the crossing to a vertex first, so a near miss by rounding is
// recognised too.
bool IsEndVertex(const DPoint2& x, const CDrawObject* a, const CDrawObject* b)
{
    const DPoint2* pa = a->GetLogicalPoints();
    const DPoint2* pb = b->GetLogicalPoints();
    const int na = a->GetPointCount(), nb = b->GetPointCount();
    return x == pa[0] || x == pa[na - 1] || x == pb[0] || x == pb[nb - 1];
}

// The crossing of two segments that meet at a vertex is computed from
// their lines and can miss that vertex by a rounding error; splitting there
// would leave a sliver segment that meets the other line again a little
// farther on, and so on without end. Such a crossing is the vertex it
// nearly is (an end vertex is then passed over as any other).
DPoint2 SnapToNearVertex(const DPoint2& x, const CDrawObject* a, const CDrawObject* b)
{
    // The tolerance grows with the coordinates: about 5e-6 at 5000, and 1e-9 near the origin,
    // where the added 1 keeps it from vanishing.
    const double eps = 1e-9 * (1.0 + std::max(std::fabs(x.x), std::fabs(x.y)));
    for (const CDrawObject* o : {a, b}) {
        const DPoint2* p = o->GetLogicalPoints();
        // Takes the first vertex within the tolerance, not the nearest, and looks through a before
        // b.
        for (int i = 0, n = o->GetPointCount(); i < n; ++i)
            if (std::fabs(p[i].x - x.x) <= eps && std::fabs(p[i].y - x.y) <= eps) return p[i];
    }
    return x;
}

// The crossings of the two lines, segment pair by segment pair in order.
// Segments that lie on one line within rounding (overlapping copies, or
// pieces of copies cut at crossings computed a rounding apart) have no
// crossing to speak of: the point their lines give is anywhere along them,
// and cutting there would leave slivers that cross again without end.
std::vector<DPoint2> ProperCrossings(const CDrawObject* a, const CDrawObject* b)
{
    std::vector<DPoint2> crossings;
    const DPoint2* pa = a->GetLogicalPoints();
    const DPoint2* pb = b->GetLogicalPoints();
    for (int i = 0; i + 1 < a->GetPointCount(); ++i) {
        const double ax = pa[i + 1].x - pa[i].x, ay = pa[i + 1].y - pa[i].y;
        for (int j = 0; j + 1 < b->GetPointCount(); ++j) {
            // segments whose boxes lie apart cannot meet
            if (std::max(pa[i].x, pa[i + 1].x) < std::min(pb[j].x, pb[j + 1].x) ||
                std::max(pb[j].x, pb[j + 1].x) < std::min(pa[i].x, pa[i + 1].x) ||
                std::max(pa[i].y, pa[i + 1].y) < std::min(pb[j].y, pb[j + 1].y) ||
                std::max(pb[j].y, pb[j + 1].y) < std::min(pa[i].y, pa[i + 1].y))
                continue;
            const double bx = pb[j + 1].x - pb[j].x, by = pb[j + 1].y - pb[j].y;
            // The cross product is |a||b|sin, so the test below compares squares and needs no
            // root. For (10,0) and (10,1e-9) the square is 1e-16 against a limit of 1e-14, and the
            // pair is skipped; for (10,0) and (10,1) it is 100 and the pair counts. A segment of
            // zero length gives 0 on both sides and is skipped as well.
            const double cross = ax * by - ay * bx;
            // |sin| of the angle between them at most 1e-9
            if (cross * cross <= 1e-18 * (ax * ax + ay * ay) * (bx * bx + by * by)) continue;
            CalcAllPolyPolyIsect(pa + i, 2, pb + j, 2, crossings);
        }
    }
    return crossings;
}

using spatial::AllFinite;
using spatial::BoundsOf;
using Bounds = spatial::Box;

}  // namespace

// ---------------------------------------------------------------------------
// Line intersections

std::vector<CDrawPolyline*> CSpatEditFunc::CrossAndSplit(CDrawPolyline* pFirst, CDrawPolyline* pSecond) const
{
    Passert(pFirst);
    Passert(pSecond);
    std::vector<CDrawPolyline*> pieces;
    if (pFirst->GetPointCount() < 2 || pSecond->GetPointCount() < 2) return pieces;
    // Cuts at no more than one crossing per call. An empty result means that neither line was cut;
    // otherwise the caller owns the new pieces and has to replace the source lines.
    for (const DPoint2& crossing : ProperCrossings(pFirst, pSecond)) {
        const DPoint2 x = SnapToNearVertex(crossing, pFirst, pSecond);
        // A line that merely ends on the middle of the other is not cut, nor is the other line at
        // that point.
        if (IsEndVertex(x, pFirst, pSecond)) continue;
        for (CDrawPolyline* line : {pFirst, pSecond}) {
            auto [a, b] = SplitPolylineAt(line, x);
            // A null first piece means this line was not split at x; the other line may still be.
            if (a) {
                pieces.push_back(a);
                pieces.push_back(b);
            }
        }
        // Further crossings are not lost: CreateLineIntersections queues the pieces, and they are
        // compared again.
        break;
    }
    return pieces;
}

// Splits the selected polylines at their mutual crossings with a work queue. The front line is
// taken out and tried against the queued lines whose boxes it meets; on a split both lines are
// replaced by their pieces at the back of the queue, otherwise it is finished. Two lines crossing
// like an X, numbers 0 and 1, become pieces 2 to 5, which share only end vertices and drain from
// the queue. The drawing is changed only after the loop.
void CSpatEditFunc::CreateLineIntersections()
{
    CPlotixDoc& doc = Doc();
    CDisplayList& list = doc.m_DispList;
    const std::vector<CDrawObject*> found = list.FindAll([&doc](const CDrawObject* o) {
        return o->IsSelected() && !spatial::IsOnLockedLayer(doc, o) && dynamic_cast<const CDrawPolyline*>(o) != nullptr;
    });
    if (found.empty()) return;
    CWaitCursor wait;
    CProgressGauge gauge(u"Creating Segments...", spatial::kGaugeFlags, spatial::kGaugeDelayMs);

    // Tells the lines that are in the display list from the pieces made here, which have to be
    // disposed of differently.
    std::unordered_set<const CDrawObject*> collected(found.begin(), found.end());
    // The queue in its order: every line gets the next number when it
    // joins, so the first line of the queue that meets a box is the one of
    // the smallest number among the index's answers.
    std::map<double, CDrawPolyline*> queue;
    // Finds a line's number and box again; the index needs exactly the values it was given to
    // remove the entry.
    std::unordered_map<const CDrawPolyline*, std::pair<double, Bounds>> queued;
    spatial::BoxIndex<CDrawPolyline*> index;
    double next = 0;
    // Queue, lookup and index have to agree at all times, so lines enter and leave them only
    // through these two lambdas.
    auto enqueue = [&](CDrawPolyline* line) {
        const Bounds b = BoundsOf(line);
        queue.emplace(next, line);
        queued[line] = {next, b};
        index.Insert(b, next, line);
        ++next;
    };
    // The line must be queued, as the lookup is not checked. The lookup entry goes last because
    // its values are needed for the other two removals.
    auto dequeue = [&](CDrawPolyline* line) {
        auto it = queued.find(line);
        queue.erase(it->second.first);
        index.Remove(it->second.second, it->second.first, line);
        queued.erase(it);
    };
    queued.reserve(found.size() * 4);
    double segments = 0;
    for (CDrawObject* o : found) {
        auto* line = static_cast<CDrawPolyline*>(o);
        // Lines that cannot be measured take part in nothing.
        if (line->GetPointCount() >= 2 && AllFinite(line)) {
            enqueue(line);
            segments += line->GetPointCount();
        }
    }
    std::vector<CDrawPolyline*> replaced;
    // The pieces in the order they were made; those split again later drop out.
    std::vector<CDrawPolyline*> results;
    // Split lines are only noted here and deleted after the loop. If they were freed earlier, a
    // new piece could get the address of an old one and be taken for dropped.
    std::unordered_set<const CDrawPolyline*> dropped;
    CUndo* undo = doc.AddUndo(UNDO_POLYLINE_INTERSECTIONS, nullptr, m_pView, nullptr);

    // Every split consumes one crossing of two segments; the count of
    // segment pairs bounds them, so a bad network cannot keep the loop going.
    const double maxSplits = 4.0 * segments * segments + 64.0;
    double splits = 0;
    std::vector<std::pair<double, CDrawPolyline*>> near;
    while (queue.size() > 1 && splits < maxSplits) {
        CDrawPolyline* a = queue.begin()->second;
        // Copied, because dequeue erases the entry that holds the box.
        const Bounds ba = queued[a].second;
        // Has to precede the query, or the line would find itself among its neighbours.
        dequeue(a);
        index.Query(ba, near);
        for (const auto& [order, b] : near) {
            // Lines on different layers do not cut each other.
            if (b->GetLayer() != a->GetLayer()) continue;
            std::vector<CDrawPolyline*> pieces = CrossAndSplit(a, b);
            if (pieces.empty()) continue;
            ++splits;
            replaced.push_back(a);
            replaced.push_back(b);
            dropped.insert(a);
            dropped.insert(b);
            dequeue(b);
            for (CDrawPolyline* p : pieces) {
                enqueue(p);
                results.push_back(p);
            }
            // The line has been replaced and the answers in near are out of date, so the search
            // starts over from the front of the queue.
            break;
        }
    }
    results.erase(std::remove_if(results.begin(), results.end(), [&](CDrawPolyline* r) { return dropped.count(r) > 0; }),
                  results.end());
    for (CDrawPolyline* line : replaced) {
        // Lines from the drawing are deleted through the undo step. Pieces that were split again
        // never entered the list and are simply freed.
        if (collected.count(line))
            list.DeleteObjectUndoable(line, undo);
        else
            delete line;
    }
    for (CDrawPolyline* piece : results) {
        // A piece without length is discarded before it reaches the drawing or the undo step.
        if (piece->GetLength() > 0) {
            list.AddObjectToLayer(piece);
            if (undo) undo->AddCreate(*piece, list);
        } else {
            delete piece;
        }
    }
    spatial::RedrawRefreshModified(m_pView, doc);
}

// ---------------------------------------------------------------------------
// Intersection points

bool CSpatEditFunc::AddIntersectionMarkers(CDrawObject* a, CDrawObject* b, CUndo* undo)
{
    // Returns false when an object has fewer than two points or no crossing is reported. True does
    // not promise a marker, as each crossing may have been passed over below.
    if (a->GetPointCount() < 2 || b->GetPointCount() < 2) return false;
    std::vector<DPoint2> crossings;
    if (!CalcAllPolyPolyIsect(std::as_const(*a).GetLogicalPoints(), a->GetPointCount(), std::as_const(*b).GetLogicalPoints(), b->GetPointCount(),
                              crossings))
        return false;
    CPlotixDoc& doc = Doc();
    CDisplayList& list = doc.m_DispList;
    for (const DPoint2& x : crossings) {
        // A crossing at an end vertex gets no symbol; the later ones still do.
        if (IsEndVertex(x, a, b) || !std::isfinite(x.x) || !std::isfinite(x.y)) continue;
        DPoint2 real = x;
        doc.LogicalToMap(&real, 1);
        auto* marker = new CDrawMarker(x, real, doc.GetDefaultMarkerAttr(), static_cast<BYTE>(doc.GetCurrentLayerId()));
        if (undo) undo->AddCreate(*marker, list);
        list.AddObjectToLayer(marker);
        marker->Select(true);
    }
    return true;
}

// Works on the polylines and polygons outside locked layers, selected or not, and marks where two
// different objects cross. An object is not compared with itself.
void CSpatEditFunc::CreateIntersectionPoints()
{
    CWaitCursor wait;
    CPlotixDoc& doc = Doc();
    CDisplayList& list = doc.m_DispList;
    CUndo* undo = doc.AddUndo(UNDO_POLYLINE_INTERSECTIONS, nullptr, m_pView, nullptr);
    std::vector<CDrawObject*> objects = list.FindAll([&doc](const CDrawObject* o) {
        return (o->Type() == VTOBJ_POLYLINE || o->Type() == VTOBJ_POLYGON) && !spatial::IsOnLockedLayer(doc, o);
    });
    CProgressGauge gauge(u"Locating Point Intersects...", spatial::kGaugeFlags, spatial::kGaugeDelayMs);
    const int total = static_cast<int>(objects.size());
    // Bounds of the logical points; none for objects that cannot be measured.
    std::vector<Bounds> bounds;
    // objects, bounds and usable run in parallel by index, so they have to be filled and popped
    // together.
    std::vector<char> usable;
    for (CDrawObject* o : objects) {
        const bool ok = o->HasValidCoordinates() && o->GetPointCount() >= 2 && AllFinite(o);
        usable.push_back(ok);
        // The empty box only holds the place of an unusable object; the usable flag is tested
        // before the box is.
        bounds.push_back(ok ? BoundsOf(o) : Bounds{});
    }
    int taken = 0;
    while (!objects.empty()) {
        gauge.SetCount(taken++, total);
        // Taking the last object and comparing it with those left tests each pair once: for A, B,
        // C these are C-A, C-B and then B-A.
        CDrawObject* a = objects.back();
        const Bounds ba = bounds.back();
        const bool okA = usable.back();
        objects.pop_back();
        bounds.pop_back();
        usable.pop_back();
        if (objects.empty() || !okA) continue;
        for (std::size_t i = 0; i < objects.size(); ++i)
            if (usable[i] && ba.Meets(bounds[i])) AddIntersectionMarkers(a, objects[i], undo);
    }
    spatial::RedrawRefreshModified(m_pView, doc);
}

// Goes through the whole display list, not just the selection. Lines with fewer than two points or
// a coordinate that is not finite are passed over, but still advance the gauge.
void CSpatEditFunc::SnapAllSegments()
{
    CWaitCursor wait;
    CPlotixDoc& doc = Doc();
    CDisplayList& list = doc.m_DispList;
    CUndo* undo = doc.AddUndo(UNDO_POLYLINE_SNAPPING, nullptr, m_pView, nullptr);
    CProgressGauge gauge(u"Snapping Segments...", spatial::kGaugeFlags, spatial::kGaugeDelayMs);
    const int total = list.GetCount();
    int visited = 0;
    list.ForEach([&](CDrawObject* obj) {
        if (auto* line = dynamic_cast<CDrawPolyline*>(obj); line && line->GetPointCount() >= 2 && AllFinite(line)) {
            line->UpdateRealEndPoints();
            list.SnapPolylineEnds(line, undo);
        }
        gauge.SetCount(visited++, total);
    });
    spatial::RedrawRefreshModified(m_pView, doc);
}

// ---------------------------------------------------------------------------
// Resampling

int spatial::CheckResampleValues(double start, double end, double increment, bool logAxis, double& count)
{
    // Returns 0 for usable values, otherwise a message id or one of the two resample codes. count
    // stays 0 when one of the first three tests fails.
    count = 0;
    if (start == end) return plotix_err::MSG_START_END_EQUAL;
    // Also refuses a reversed range with a positive step: from 10 to 0 by 1, the step 1 is greater
    // than -10.
    if (increment > end - start) return plotix_err::MSG_INCREMENT_TOO_LARGE;
    if (logAxis && start <= 0) return plotix_err::MSG_LOG_AXIS_VALUE;
    count = (end - start) / increment;
    // From 0 to 10 by 10 gives a count of 1 and is refused, as is a negative step over a rising
    // range. The negated comparisons here and below also refuse a count that is not a number.
    if (!(count > 1) && increment != 0) return plotix_err::MSG_ONE_POINT_POLYLINE;
    if (!(increment > 0)) return plotix_err::MSG_INCREMENT_TOO_LARGE;  // a step of 0 never reaches the end
    if (!(count < static_cast<double>(kMaxObjectPoints))) return kResampleTooMany;
    return count > 10000 ? kResampleAsk : 0;
}

bool CSpatEditFunc::ResampleSamples(const DPoint2* pts, int n, double start, double end, double increment,
                                    bool alongX, std::vector<DPoint2>& samples)
{
    // Samples the line at start, start + increment and so on up to end, with the in-between values
    // interpolated. samples is cleared first, so a refused call leaves it empty.
    samples.clear();
    if (n < 2 || !(increment > 0) || !std::isfinite(start) || !std::isfinite(end) || !(start <= end)) return false;
    // The added 1 counts the start itself: 0 to 10 by 2 gives 6 samples.
    const double count = (end - start) / increment + 1.0;
    if (!(count <= static_cast<double>(spatial::kMaxObjectPoints))) return false;
    // u is the sampled axis, v the other one.
    std::vector<DPoint2> r(pts, pts + n);
    if (!alongX)
        for (DPoint2& p : r) std::swap(p.x, p.y);
    // The walk below needs the sampled axis to rise from the first to the last point; only the two
    // ends are compared.
    if (r.front().x > r.back().x) std::reverse(r.begin(), r.end());
    auto interpolate = [&](int i, double u) {
        const double du = r[i].x - r[i - 1].x, dv = r[i].y - r[i - 1].y;
        const double m = dv / du;
        // From (0,0) to (10,20) at u = 4 the slope is 2 and the result 20 - 6 * 2 = 8. A level or
        // upright segment gives the value of its later vertex, which also covers the division by a
        // zero du above.
        if (du != 0 && m != 0 && std::isfinite(m)) return r[i].y - (r[i].x - u) * m;
        return r[i].y;
    };
    samples.reserve(static_cast<std::size_t>(count) + 1);
    double u = start;
    long long k = 0;
    // Each position is computed from its number instead of by repeated adding, so rounding errors
    // do not build up over a long range.
    auto next = [&] { u = start + static_cast<double>(++k) * increment; };
    // Each position goes to the first segment ending beyond it. Positions before the line's start
    // therefore lie on the extension of the first segment, and a later stretch that runs back adds
    // no samples.
    for (int i = 1; i < n; ++i)
        while (r[i].x > u && u <= end) {
            samples.emplace_back(u, interpolate(i, u));
            next();
        }
    // Positions at or past the last vertex continue along the last segment; a range ending exactly
    // on that vertex gets its final sample here.
    while (u <= end) {
        samples.emplace_back(u, interpolate(n - 1, u));
        next();
    }
    if (!alongX)
        for (DPoint2& p : samples) std::swap(p.x, p.y);
    return samples.size() > 1;
}

bool CSpatEditFunc::ResampleAlongX(CDrawPolyline* pObj, double start, double end, double increment, bool newLine)
{
    return ResampleAlong(pObj, start, end, increment, newLine, true);
}

bool CSpatEditFunc::ResampleAlongY(CDrawPolyline* pObj, double start, double end, double increment, bool newLine)
{
    return ResampleAlong(pObj, start, end, increment, newLine, false);
}

// Resamples the real points, then either adds a new polyline or replaces the points of the given
// one. Logical coordinates are always derived from the samples. False means that nothing was
// changed.
bool CSpatEditFunc::ResampleAlong(CDrawPolyline* pObj, double start, double end, double increment, bool newLine,
                                  bool alongX)
{
    Passert(pObj);
    CWaitCursor wait;
    std::vector<DPoint2> samples;
    try {
        if (!ResampleSamples(pObj->GetRealPoints(), pObj->GetPointCount(), start, end, increment, alongX, samples))
            return false;
    } catch (const std::bad_alloc&) {
        plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_OUT_OF_MEMORY), nullptr, plotix_err::SourceName(__FILE__), __LINE__);
        return false;
    }
    CPlotixDoc& doc = Doc();
    CDisplayList& list = doc.m_DispList;
    // Opened only once the samples exist, so a refused resampling leaves no undo step.
    CUndo* undo = doc.AddUndo(UNDO_RESAMPLE_POLYLINE, nullptr, m_pView, nullptr);
    const int n = static_cast<int>(samples.size());
    // Writes n points into the line's own logical array, so the line must already have that many.
    // Logarithmic axes are converted before the world matrix is applied.
    auto deriveLogical = [&](CDrawPolyline& line) {
        std::vector<DPoint2> logical = samples;
        CCalibrationObject& calib = doc.GetTabCalib();
        if (calib.m_XAxisType == AXIS_LOGARITHMIC) calib.LogAxis(logical.data(), n, true);
        if (calib.m_YAxisType == AXIS_LOGARITHMIC) calib.LogAxis(logical.data(), n, false);
        const DMat2 m = doc.GetWorldToLogicalMatrix();
        for (DPoint2& p : logical) p = m.Transform(p);
        std::copy(logical.begin(), logical.end(), line.GetLogicalPoints());
    };
    if (newLine) {
        const CLineAttr* attr = pObj->GetLineAttr();
        // The samples stand in for the logical points as well; deriveLogical overwrites those
        // below.
        auto* line = CDrawPolyline::CDrawPolylineFromArrays(samples.data(), samples.data(), n,
                                                            attr ? *attr : doc.GetDefaultLineAttr(), pObj->GetLayer());
        line->ClearParts();
        list.AddObjectToLayer(line);
        pObj->ClearParts();
        pObj->CopyAttributesTo(*line);
        pObj->RecalcMeasures();
        if (undo) undo->AddCreate(*line, list);
        deriveLogical(*line);
        line->UpdateRealEndPoints();
        // Bounds and measures are renewed after the logical points have received their final
        // values.
        line->RecalcBounds();
        line->RecalcMeasures();
    } else {
        // Gives the line its new point count before deriveLogical writes to it, again with the
        // samples as temporary logical points.
        pObj->SetPoints(samples.data(), samples.data(), n, undo);
        deriveLogical(*pObj);
        pObj->UpdateRealEndPoints();
        pObj->RecalcBounds();
        pObj->ClearParts();
        pObj->RecalcMeasures();
        pObj->UpdateLabels();
    }
    spatial::RedrawRefreshModified(m_pView, doc);
    return true;
}
