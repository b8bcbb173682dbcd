// Cleaning line networks: short and duplicate objects, breaking a polyline
// at a point, trimming overshoots and snapping undershoots.
#include "SpatEditFunc.h"

#include "NetworkGeometry.h"

#include "calib/CalibrationObject.h"
#include "doc/PlotixDoc.h"
#include "doc/undo/Undo.h"
#include "objects/DrawPlineLabel.h"
#include "objects/DrawPolyline.h"
#include "view/PlotixView.h"
#include "view/ProgressGauge.h"

#include <mfcwnd/WaitCursor.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_geom/PolyRoutines.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace {

constexpr int kUndoTrim = 7336;
constexpr int kUndoUndershoot = 7339;
constexpr int kUndoOvershoot = 7340;
constexpr int kUndoDeletion = 7306;
constexpr double kSameVertex = 1e-11;

using spatial::AllFinite;
using spatial::BoundsOf;
using spatial::Box;
using spatial::Finite;

// A polyline that can take part in a repair: type 1, at least two finite vertices.
CDrawPolyline* Measurable(CDrawObject* obj)
{
    auto* line = dynamic_cast<CDrawPolyline*>(obj);
    if (!line || obj->Type() != 1 || obj->GetPointCount() < 2 || !AllFinite(obj)) return nullptr;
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

void spatial::RedrawRefreshModified(CPlotixView* view, CPlotixDoc& doc)
{
    view->Redraw();
    doc.UpdateAllViews(nullptr, 0, nullptr);
    doc.SetModifiedFlag(TRUE);
}

// ---------------------------------------------------------------------------
// Short polylines and duplicates

double CSpatEditFunc::GetPolylineLength(const CDrawObject* obj) const
{
    const int n = obj ? obj->GetPointCount() : 0;
    if (n <= 0) return 0.0;
    std::vector<DPoint2> pts(obj->GetLogicalPoints(), obj->GetLogicalPoints() + n);
    CPlotixDoc& doc = Doc();
    return doc.GetTabCalib().GetPolylineLength(doc.m_CalibUnits, pts.data(), n);
}

bool CSpatEditFunc::IsEndpointShared(const DPoint2& p, const CDrawPolyline* line) const
{
    const CDisplayList& list = Doc().m_DispList;
    for (CDrawObject* obj = list.GetFirstObject(); obj; obj = list.GetNextObject(obj)) {
        auto* other = dynamic_cast<CDrawPolyline*>(obj);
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

// Deletes the selection in one "Deletion" step, then repaints.
void DeleteSelectionAndRefresh(CPlotixView* view, CPlotixDoc& doc)
{
    if (doc.m_DispList.GetSelCount() > 0) {
        // The step records every selected object as it opens; the objects
        // then leave the list into it (or are deleted when undo is off).
        CUndo* undo = doc.AddUndo(kUndoDeletion, &doc.m_DispList, view, nullptr);
        CDisplayList& list = doc.m_DispList;
        for (CDrawObject* obj = list.GetLastSelected(); obj;) {
            CDrawObject* next = list.GetPrevSelected(obj);
            if (undo)
                list.RemoveObject(obj);
            else
                list.DeleteObject(obj);
            obj = next;
        }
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
    for (CDrawObject* obj = list.GetFirstObject(); obj; obj = list.GetNextObject(obj)) {
        gauge.SetCount(visited++, total);
        auto* line = dynamic_cast<CDrawPolyline*>(obj);
        if (obj->Type() != 1 || !line) continue;
        const double length = GetPolylineLength(obj);
        if (!(length <= limit)) continue;  // a length that cannot be measured never qualifies
        if (!removeLinked &&
            (IsEndpointShared(line->GetRealStartPoint(), line) || IsEndpointShared(line->GetRealEndPoint(), line)))
            continue;
        obj->Select(false);
    }
    DeleteSelectionAndRefresh(m_pView, doc);
}

void CSpatEditFunc::RemoveDuplicates(bool points, bool polylines, bool polygons)
{
    CWaitCursor wait;
    CPlotixDoc& doc = Doc();
    CDisplayList& list = doc.m_DispList;
    list.DeselectAll();
    CProgressGauge gauge(u"Remove Dupes...", spatial::kGaugeFlags, spatial::kGaugeDelayMs);
    const int total = list.GetCount();

    // Every ordered pair of the literal walk selects A when a B other than
    // A repeats it and neither is selected yet. Grouping equal objects by
    // type, count and first point (in a sorted order) gives the same
    // outcome: of each group of repeats all but the top-most one.
    struct Entry {
        CDrawObject* obj;
        int order;
    };
    std::vector<Entry> entries;
    int order = 0;
    for (CDrawObject* obj = list.GetFirstObject(); obj; obj = list.GetNextObject(obj)) entries.push_back({obj, order++});
    auto wanted = [&](short type) {
        return (type == 1 && polylines) || (type == 2 && polygons) || ((type == 6 || type == 9) && points);
    };
    std::vector<Entry> candidates;
    for (const Entry& e : entries)
        if (wanted(e.obj->Type()) && e.obj->GetPointCount() > 0) candidates.push_back(e);
    auto key = [](const Entry& e) {
        const DPoint2 p = e.obj->GetRealPoints()[0];
        return std::make_tuple(e.obj->Type(), e.obj->GetPointCount(), std::isnan(p.x) ? 0.0 : std::round(p.x * 1e9));
    };
    std::sort(candidates.begin(), candidates.end(), [&](const Entry& a, const Entry& b) {
        const auto ka = key(a), kb = key(b);
        return ka != kb ? ka < kb : a.order < b.order;
    });
    // Within a run of equal keys (neighbouring first x may straddle a
    // rounding step, so the run takes in both sides), compare exactly.
    std::vector<char> selected(entries.size(), 0);
    std::size_t i = 0;
    int visited = 0;
    while (i < candidates.size()) {
        std::size_t j = i + 1;
        auto [type, count, x] = key(candidates[i]);
        while (j < candidates.size()) {
            auto [t2, c2, x2] = key(candidates[j]);
            if (t2 != type || c2 != count || x2 - x > 1.0) break;
            x = x2;
            ++j;
        }
        // The literal rule over this run, in list order.
        std::vector<Entry> run(candidates.begin() + static_cast<std::ptrdiff_t>(i),
                               candidates.begin() + static_cast<std::ptrdiff_t>(j));
        std::sort(run.begin(), run.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
        for (std::size_t a = 0; a < run.size(); ++a) {
            gauge.SetCount(visited++, total);
            for (std::size_t b = 0; b < run.size(); ++b) {
                if (a == b) continue;
                if (!SamePointArrays(run[b].obj->GetRealPoints(), run[b].obj->GetPointCount(),
                                     run[a].obj->GetRealPoints(), run[a].obj->GetPointCount()))
                    continue;
                if (selected[run[b].order] || selected[run[a].order]) continue;
                run[a].obj->Select(false);
                if (run[a].obj->IsSelected()) selected[run[a].order] = 1;
            }
        }
        i = j;
    }
    DeleteSelectionAndRefresh(m_pView, doc);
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
        } else {
            delete piece;
        }
    }
    list.DeleteObjectUndoable(line, undo);
    m_pView->RefreshAfterEdit();
}

CDrawPolyline* CSpatEditFunc::FindCrossingPolyline(const CDrawPolyline* line) const
{
    const CDisplayList& list = Doc().m_DispList;
    const Box box = BoundsOf(line, 0);
    for (CDrawObject* obj = list.GetFirstObject(); obj; obj = list.GetNextObject(obj)) {
        if (obj == line || obj->Type() != 1 || obj->GetLayer() != line->GetLayer()) continue;
        auto* other = dynamic_cast<CDrawPolyline*>(obj);
        if (!other || !box.Meets(BoundsOf(other, 0))) continue;
        if (CalcPolyPolyIsect(line->GetLogicalPoints(), line->GetPointCount(), other->GetLogicalPoints(),
                              other->GetPointCount(), nullptr))
            return other;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Trim and snap

bool CSpatEditFunc::TrimOne(CDrawPolyline* a, CUndo* undo, std::vector<DPoint2>* changed)
{
    CDrawPolyline* b = FindCrossingPolyline(a);
    if (!b) return false;
    DPoint2 x;
    if (!CalcPolyPolyIsect(a->GetLogicalPoints(), a->GetPointCount(), b->GetLogicalPoints(), b->GetPointCount(), &x))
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
    CDisplayList& list = doc.m_DispList;
    const double tol = doc.GetSnapTolerance();
    for (const bool start : {true, false}) {
        const DPoint2 end = start ? a->GetRealStartPoint() : a->GetRealEndPoint();
        if (IsEndpointShared(end, a)) continue;
        const int index = start ? 0 : a->GetPointCount() - 1;
        DPoint2 p = a->GetLogicalPoints()[index];
        CDrawPolyline* b = list.FindNearestPolylinePoint(p, a);
        if (!b || !Finite(p)) continue;
        const DPoint2 w = ToWorld(doc, p);
        if (!(tol >= WorldDistance(end, w)) || FindCrossingPolyline(a)) continue;
        if (changed) NoteBounds(*changed, a, b);
        if (undo) undo->AddSnapLine(*a, start, a->GetRealPoints()[index], a->GetLogicalPoints()[index]);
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

void CSpatEditFunc::RepairWalk(int undoCode, const CString& caption, bool literalRestart, bool snap)
{
    CWaitCursor wait;
    CPlotixDoc& doc = Doc();
    CDisplayList& list = doc.m_DispList;
    CUndo* undo = doc.AddUndo(undoCode, nullptr, m_pView, nullptr);
    CProgressGauge gauge(caption, spatial::kGaugeFlags, spatial::kGaugeDelayMs);
    const int total = list.GetCount();
    int visited = 0;
    // Objects examined since the last change near them, which therefore
    // give the same answer again: the restarted walk passes over them.
    std::unordered_set<const CDrawObject*> settled;
    const double margin = LogicalSpan(doc, std::max(0.0, doc.GetSnapTolerance()));
    const long long limit = 4LL * (total + 16) * (total + 16);  // no walk can change more than this
    long long changes = 0;
    for (CDrawObject* obj = list.GetFirstObject(); obj;) {
        if (settled.count(obj)) {
            obj = list.GetNextObject(obj);
            continue;
        }
        gauge.SetCount(++visited, total);
        CDrawPolyline* a = spatial::IsOnLockedLayer(Doc(), obj) ? nullptr : Measurable(obj);
        std::vector<DPoint2> changed;
        std::vector<Box> boxes;
        if (a) {
            const bool acted = snap ? SnapOne(a, undo, &changed) : TrimOne(a, undo, &changed);
            if (acted && ++changes >= limit) break;  // a network that keeps changing ends here
            if (acted) {
                // `changed` holds the corners of the changed lines' bounds before the change.
                for (std::size_t k = 0; k + 1 < changed.size(); k += 2)
                    boxes.push_back({changed[k].x - margin, changed[k].y - margin, changed[k + 1].x + margin,
                                     changed[k + 1].y + margin});
                if (literalRestart) {
                    settled.clear();
                } else {
                    // Pieces are new objects; any settled object whose bounds meet a changed line is examined again.
                    for (CDrawObject* c = list.GetFirstObject(); c; c = list.GetNextObject(c)) {
                        if (!settled.count(c)) continue;
                        const Box cb = BoundsOf(c, margin);
                        bool near = false;
                        for (const Box& bx : boxes) near = near || cb.Meets(bx);
                        if (near) settled.erase(c);
                    }
                }
                obj = list.GetFirstObject();
                continue;
            }
        }
        settled.insert(obj);
        obj = list.GetNextObject(obj);
    }
    spatial::RedrawRefreshModified(m_pView, doc);
}

void CSpatEditFunc::TrimOvershoots() { TrimOvershoots(false); }
void CSpatEditFunc::SnapUndershoots() { SnapUndershoots(false); }
void CSpatEditFunc::TrimOvershoots(bool literalRestart)
{
    RepairWalk(kUndoOvershoot, u"Trimming Overshoots...", literalRestart, false);
}
void CSpatEditFunc::SnapUndershoots(bool literalRestart)
{
    RepairWalk(kUndoUndershoot, u"Removing Undershoots...", literalRestart, true);
}
