// Extents of a display list, and moving, aligning and rotating its
// selection with the real coordinates kept in step.
#include "DisplayList.h"

#include "BitmapBackdrop.h"

#include "DrawObject.h"
#include "DrawPolyline.h"
#include "Layer.h"
#include "PlxProgress.h"
#include "SnapIndex.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_geom/PolyRoutines.h>

#include <commonlib/Logger.h>
#include <commonlib/MathConst.h>

#include <array>
#include <cfloat>
#include <cmath>

namespace {

// IsVisible for many objects in one pass: each layer's state is asked of
// the document once, when the first object on it comes.
class ShownLayers {
public:
    // An object shows only when its layer is visible and its own flag is set. A layer id the
    // document does not know counts as hidden; without a document the object's own flag decides
    // alone.
    bool Shows(const CDrawObject& obj)
    {
        if (m_doc) {
            const BYTE id = obj.GetLayer();
            if (m_state[id] < 0) {
                bool shown = false;
                if (m_doc->LayerExist(id)) {
                    const auto layer = m_doc->GetLayerById(id);
                    shown = layer && layer->m_Visible;
                }
                m_state[id] = shown ? 1 : 0;
            }
            if (m_state[id] == 0) return false;
        }
        return obj.m_bVisible != 0;
    }

private:
    IObjectDocument* m_doc = GetDoc(true);
    // Here -1 means not asked yet, 0 hidden and 1 shown. A byte-sized layer id cannot index past
    // the 256 entries. An answer once stored is not refreshed, so an instance must not outlive the
    // pass it was made for.
    std::array<signed char, 256> m_state = MakeUnknown();
    static std::array<signed char, 256> MakeUnknown()
    {
        std::array<signed char, 256> a;
        a.fill(-1);
        return a;
    }
};

// Union of the normalised, non-empty bounds of the shown objects with valid
// coordinates that are added.
class BoundsUnion {
public:
    void Add(const CDrawObject& obj)
    {
        if (!obj.HasValidCoordinates() || !m_Shown.Shows(obj)) return;
        CRect b = obj.GetBounds();
        // IsRectEmpty also reports reversed rectangles as empty, so the sides are put in order
        // first: left 50 and right 10 become 10 and 50 and the object still counts.
        b.NormalizeRect();
        if (b.IsRectEmpty()) return;
        // The first rectangle is copied, since m_Rect until then is just the 0,0,0,0 placeholder,
        // which is also what Get returns when nothing was added.
        if (!m_Any) m_Rect = b;
        else m_Rect.UnionRect(m_Rect, b);
        m_Any = true;
    }
    const CRect& Get() const { return m_Rect; }

private:
    CRect m_Rect{0, 0, 0, 0};
    bool m_Any = false;
    ShownLayers m_Shown;
};

// The union of the objects the filter keeps.
template <class Keep>
CRect UnionBounds(const CDisplayList& list, Keep keep)
{
    BoundsUnion bounds;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        if (const CDrawObject* obj = list.GetNext(pos); keep(obj)) bounds.Add(*obj);
    return bounds.Get();
}

DRect PointBounds(const DPoint2* pts, int n)
{
    DRect r = GetDPointsBounds(pts, n);
    r.Normalize();
    return r;
}

// The writable form of the points: an image's read-only form refuses (its
// corners are filled in on demand), and the lists hand out writable objects.
bool HasPoints(CDrawObject* obj) { return obj->GetPointCount() >= 1 && obj->GetLogicalPoints(); }

// Visibility and HasValidCoordinates are not asked here, so hidden objects count too. With no
// usable points the result stays bogus, and callers have to test for that before using it.
DRect RealPointExtents(const CDisplayList& list, bool skipImages, bool selectedOnly)
{
    DRect r;
    r.SetBogus();
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        const CDrawObject* obj = list.GetNext(pos);
        if (selectedOnly && !obj->IsSelected()) continue;
        if (skipImages && obj->Type() == VTOBJ_BACKDROP) continue;
        if (obj->GetPointCount() < 1 || !obj->GetRealPoints()) continue;
        r.Union(PointBounds(obj->GetRealPoints(), obj->GetPointCount()));
    }
    if (r.IsBogus()) return r;
    // A single point, or points along one exactly horizontal or vertical line, would give a
    // rectangle without area, so it is widened in both directions.
    if (r.Width() == 0.0 || r.Height() == 0.0) r.Inflate(2, 2);
    return r;
}

// Runs `step` for each selected object, in list order, behind the
// coordinate-transform progress gauge.
template <typename Step>
void ForEachSelectedWithGauge(CDisplayList& list, Step step)
{
    // The total is taken once before the loop, so `step` should leave the selection as it is. With
    // nothing selected the division by n is not reached.
    GPlxProgress gauge(u"Transforming Coordinates...", GAUGE_TIME_ESTIMATE, 100);
    const int n = list.GetSelCount();
    int i = 0;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        CDrawObject* obj = list.GetNext(pos);
        if (!obj->IsSelected()) continue;
        // Counted before the step runs, so an object that the step passes over still advances the
        // gauge: with four selected it goes 0.25, 0.5, 0.75, 1.
        gauge.ProgressProportion(static_cast<double>(++i) / n);
        step(obj);
    }
}

// Moves an object by a matrix: a backdrop through its world rectangle.
void MoveObject(CDrawObject& obj, const DMat2& m)
{
    if (auto* backdrop = dynamic_cast<CBitmapBackdrop*>(&obj))
        backdrop->TransformWorldExtents(m);
    else
        obj.Transform(m);
}

}  // namespace

// Call this after the logical points have changed: they are the source, and whatever the real
// points held is overwritten. An object without points skips the conversion but still has its
// labels, bounds and measures refreshed.
void RebuildRealPoints(CDrawObject& obj)
{
    DPoint2* logical = obj.GetLogicalPoints();
    DPoint2* real = obj.GetRealPoints();
    const int n = obj.GetPointCount();
    if (logical && real && n >= 1) {
        // The conversion works in place, so the logical points are copied into the real array
        // first and stay untouched themselves.
        std::copy(logical, logical + n, real);
        IObjectDocument* doc = GetDoc();
        doc->LogicalToWorld(real, n);
        // A polyline updates its real end points at this stage, when the array holds world
        // coordinates and the tablet calibration's axes and projection have not been applied yet.
        // Moving the call below the next line would change what it sees.
        if (auto* line = dynamic_cast<CDrawPolyline*>(&obj)) line->UpdateRealEndPoints();
        doc->GetTabCalib().ApplyAxesAndProjection(real, n, false);
    }
    obj.UpdateLabels();
    obj.RecalcBounds();
    // Lengths and areas are measured from the real points just rebuilt.
    obj.RecalcMeasures();
    plotix::NoteGeometryChanged();
}

void CDisplayList::GetExtents(CRect& r) const { r = UnionBounds(*this, [](const CDrawObject*) { return true; }); }

// Applies the change to the selected objects and returns the extents of all shown objects,
// selected or not, in a single walk, which saves a separate GetExtents afterwards.
CRect CDisplayList::ChangeSelected(const std::function<void(CDrawObject&)>& change)
{
    BoundsUnion bounds;
    for (POSITION pos = GetHeadPosition(); pos;) {
        CDrawObject* obj = GetNext(pos);
        if (obj->IsSelected()) change(*obj);
        // Added after the change, so the union holds the new bounds. Layer visibility is
        // remembered from the first object met on a layer, so `change` should not show or hide
        // layers.
        bounds.Add(*obj);
    }
    return bounds.Get();
}

void CDisplayList::GetDrawingExtents(CRect& r) const { GetExtents(r); }

void CDisplayList::GetSelectedExtents(CRect& r) const
{
    r = UnionBounds(*this, [](const CDrawObject* o) { return o->IsSelected(); });
}

// The result is the integer bounds rectangle held in doubles, not an extent of the real
// coordinates; GetSelectedRealPointExtents measures those.
void CDisplayList::GetSelectedExtentsReal(DRect& r) const
{
    CRect c;
    GetSelectedExtents(c);
    r = DRect(c);
}

// Measured from the points themselves rather than from GetBounds. The result is 0,0,0,0 when no
// visible object has valid points.
void CDisplayList::GetLogicalPointExtents(DRect& r) const
{
    r = DRect(0, 0, 0, 0);
    for (POSITION pos = GetHeadPosition(); pos;) {
        CDrawObject* obj = GetNext(pos);
        if (!obj->HasValidCoordinates() || !obj->IsVisible() || !HasPoints(obj)) continue;
        const DRect b = PointBounds(obj->GetLogicalPoints(), obj->GetPointCount());
        if (r.IsEmpty()) r = b;
        else r.Union(b);
    }
}

DRect CDisplayList::GetRealPointExtents(bool skipImages) const { return RealPointExtents(*this, skipImages, false); }

DRect CDisplayList::GetSelectedRealPointExtents(bool skipImages) const
{
    return RealPointExtents(*this, skipImages, true);
}

// A backdrop contributes its own world rectangle, everything else its logical points. Visibility
// is not asked, so hidden objects count as well.
void CDisplayList::GetWorldExtents(DRect& r) const
{
    r = DRect(0, 0, 0, 0);
    for (POSITION pos = GetHeadPosition(); pos;) {
        CDrawObject* obj = GetNext(pos);
        DRect b;
        if (const auto* backdrop = dynamic_cast<const CBitmapBackdrop*>(obj)) {
            b = *backdrop->GetWorldExtentsPtr();
            if (b.IsBogus()) continue;
        } else {
            if (!obj->HasValidCoordinates() || !HasPoints(obj)) continue;
            const int n = obj->GetPointCount();
            const DPoint2* pts = obj->GetLogicalPoints();
            // A lone point gets a box 0.001 wide and high, so that the empty test below does not
            // drop it: x = 10 spans 9.9995 to 10.0005.
            b = n == 1 ? DRect(pts[0].x - 0.0005, pts[0].y - 0.0005, pts[0].x + 0.0005, pts[0].y + 0.0005)
                       : GetDPointsBounds(pts, n);
        }
        b.Normalize();
        if (b.IsEmpty()) continue;
        if (r.IsEmpty()) r = b;
        else r.Union(b);
    }
}

// Starts from GetWorldExtents, so objects other than bitmaps widen the result too. A default DRect
// is returned both when there is nothing to measure and when the inverse projection fails.
DRect CDisplayList::GetGeoBitmapExtents(const IObjectCalibration& calib) const
{
    DRect e;
    GetWorldExtents(e);
    if (e.IsEmpty() || e.IsBogus()) return DRect();
    shr::g_Logger.SendVA(shr::LOG_INFO, u"GetGeoBitmapExtents: bitmap extents (%3.2f %3.2f %3.2f %3.2f).", e.left,
                         e.top, e.right, e.bottom);
    if (calib.IsGeographicSystem()) return e;
    shr::g_Logger.Send(shr::LOG_INFO, u"GetGeoBitmapExtents: Inverse projecting back to lat/lon");
    // Only these two opposite corners are converted, and the result is the rectangle spanned
    // between them. ProjectedToGeographic overwrites its input, hence the copies.
    DPoint2 topLeft = e.TopLeft(), bottomRight = e.BottomRight();
    if (!calib.ProjectedToGeographic(&topLeft, 1) || !calib.ProjectedToGeographic(&bottomRight, 1)) {
        shr::g_Logger.Send(shr::LOG_INFO, u"GetGeoBitmapExtents: FAILED to inversely project extents.");
        return DRect();
    }
    const DRect r(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    shr::g_Logger.SendVA(shr::LOG_INFO, u"GetGeoBitmapExtents: Inversely projected extents (%3.2f %3.2f %3.2f %3.2f).",
                         r.left, r.top, r.right, r.bottom);
    return r;
}

// Unites the objects' real extents without asking for visibility, while GetExtentsSkipGratGrid
// unites the logical points of visible objects. The result stays bogus when no object contributes.
// The two layers are left out only if `ignore` is set.
DRect CDisplayList::GetExtentsForGraticule(bool ignore) const
{
    IObjectDocument* doc = GetDoc(true);
    const auto idOf = [doc](const char16_t* name) -> int {
        if (!doc) return 255;
        auto layer = FindLayerByName(doc->GetLayerList(), name);
        return layer ? layer->GetID() : 255;
    };
    const int grat = idOf(u"Graticule"), grid = idOf(u"Grid");
    DRect r;
    r.SetBogus();
    for (POSITION pos = GetHeadPosition(); pos;) {
        CDrawObject* obj = GetNext(pos);
        if (ignore && (obj->GetLayer() == grat || obj->GetLayer() == grid)) continue;
        DRect e = obj->GetRealExtents();
        e.Normalize();
        if (e.IsBogus() || e.IsEmpty()) continue;
        r.Union(e);
    }
    return r;
}

// Hidden objects and those without valid coordinates or points are passed over, whatever `ignore`
// says.
void CDisplayList::GetExtentsSkipGratGrid(DRect& r, bool ignore) const
{
    IObjectDocument* doc = GetDoc(true);
    const auto idOf = [doc](const char16_t* name) -> int {
        if (!doc) return 255;
        auto layer = FindLayerByName(doc->GetLayerList(), name);
        return layer ? layer->GetID() : 255;
    };
    const int grat = idOf(u"Graticule"), grid = idOf(u"Grid");
    r.SetBogus();
    for (POSITION pos = GetHeadPosition(); pos;) {
        CDrawObject* obj = GetNext(pos);
        if (ignore && (obj->GetLayer() == grat || obj->GetLayer() == grid)) continue;
        if (!obj->HasValidCoordinates() || !obj->IsVisible() || !HasPoints(obj)) continue;
        r.Union(GetDPointsBounds(obj->GetLogicalPoints(), obj->GetPointCount()));
    }
    r.Normalize();
}

// Records no undo step, unlike TransformSelected, so a caller that needs one has to see to it
// before the points change.
void CDisplayList::MoveSelected(CPoint offset)
{
    if (IsEmpty()) return;
    DMat2 m;
    m.PostTranslate(offset.x, offset.y);
    ForEachSelectedWithGauge(*this, [&](CDrawObject* obj) {
        // A georeferenced image stays where its coordinates put it.
        if (auto* backdrop = dynamic_cast<CBitmapBackdrop*>(obj); backdrop && backdrop->m_bGeoReferenced) return;
        MoveObject(*obj, m);
        Passert(obj->GetLogicalPoints());
        Passert(obj->GetRealPoints());
        RebuildRealPoints(*obj);
    });
}

// Aligns each selected object to the box around the selection: h 1, 2, 3 means left, centre, right
// and v 1, 2, 3 means top, centre, bottom; other values leave that axis alone.
void CDisplayList::TransformSelected(int h, int v)
{
    CRect S;
    // Taken once before anything moves, so all objects align to the same box. It covers shown
    // objects only, though the loop below also moves selected hidden ones.
    GetSelectedExtents(S);
    IObjectDocument* doc = GetDoc();
    IUndoStep* undo = doc->AddUndo(UNDO_MOVE, this);
    ForEachSelectedWithGauge(*this, [&](CDrawObject* obj) {
        const CRect B = obj->GetBounds();
        int dx = 0, dy = 0;
        switch (h) {
        case 1: dx = S.left - B.left; break;
        // With the selection spanning 0 to 100 and the object 10 to 30, the centres are 50 and 20,
        // so dx is 30.
        case 2: dx = (S.left + S.Width() / 2) - (B.left + B.Width() / 2); break;
        case 3: dx = S.right - B.right; break;
        default: break;
        }
        switch (v) {
        case 1: dy = S.top - B.top; break;
        case 2: dy = (S.top + S.Height() / 2) - (B.top + B.Height() / 2); break;
        case 3: dy = S.bottom - B.bottom; break;
        default: break;
        }
        // An object already in place gets no undo entry and no rebuild.
        if (dx == 0 && dy == 0) return;
        const DPoint2* pLog = obj->GetLogicalPoints();
        const DPoint2* pReal = obj->GetRealPoints();
        const int PtCount = obj->GetPointCount();
        Passert(pLog);
        Passert(pReal);
        Passert(PtCount >= 1);
        if (undo) undo->AddMove(*obj, dx, dy);
        DMat2 m;
        m.PostTranslate(dx, dy);
        MoveObject(*obj, m);
        RebuildRealPoints(*obj);
    });
}

// All objects turn about the same centre, so the selection keeps its arrangement.
void CDisplayList::RotateSelected(CPoint centre, double degrees, IUndoStep* undo)
{
    DMat2 m;
    // Order matters: the centre is brought to the origin, the rotation is applied there, and the
    // last translation puts the centre back. The angle is negated and turned into radians, so 90
    // degrees becomes -PI/2.
    m.PostTranslate(-centre.x, -centre.y);
    m.PostRotate(-(degrees * shr::PI / 180.0));
    m.PostTranslate(centre.x, centre.y);
    ForEachSelectedWithGauge(*this, [&](CDrawObject* obj) {
        if (undo) {
            // Both point sets and the transform are handed over before Transform changes them;
            // afterwards the old values would be gone. `undo` may be null, and then nothing is
            // recorded.
            undo->AddCoordChange(*obj, obj->GetRealPoints(), obj->GetLogicalPoints(), obj->GetPointCount());
            undo->AddXform(*obj);
        }
        obj->Transform(m);
        const int PtCount = obj->GetPointCount();
        Passert(obj->GetLogicalPoints());
        Passert(obj->GetRealPoints());
        Passert(PtCount >= 1);
        RebuildRealPoints(*obj);
    });
}

void CDisplayList::RecalcAllMeasures()
{
    for (POSITION pos = GetHeadPosition(); pos;) GetNext(pos)->RecalcMeasures();
}

// Overwrites the logical points from the real ones, the opposite direction to RebuildRealPoints.
// The result is false if any point failed to convert, but the remaining points and objects are
// still processed. Without `convert` it is a plain copy of the chosen axes and cannot fail.
bool CDisplayList::CopyRealToLogical(bool doX, bool doY, bool convert)
{
    DeselectAll();
    bool ok = true;
    for (POSITION pos = GetHeadPosition(); pos;) {
        CDrawObject* obj = GetNext(pos);
        // Backdrops keep their logical points.
        if (obj->Type() == VTOBJ_BACKDROP) continue;
        DPoint2* pLog = obj->GetLogicalPoints();
        const DPoint2* pReal = obj->GetRealPoints();
        Passert(pLog);
        Passert(pReal);
        for (int i = 0; i < obj->GetPointCount(); ++i) {
            if (convert) {
                if (!plotix_geom::ConvertRealToLog(pReal[i], pLog[i], doX, doY)) {
                    ok = false;
                    obj->Select(false);
                }
            } else {
                if (doX) pLog[i].x = pReal[i].x;
                if (doY) pLog[i].y = pReal[i].y;
            }
        }
        // The bounds follow from the logical points just written, so they are recalculated even
        // when some of the points failed.
        obj->RecalcBounds();
    }
    plotix::NoteGeometryChanged();
    return ok;
}
