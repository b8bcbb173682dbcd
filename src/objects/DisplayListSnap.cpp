// Snapping of points being digitized to the objects of the current layer.
#include "DisplayList.h"

#include "DrawObject.h"
#include "DrawPolyline.h"
#include "SnapIndex.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_geom/PolyRoutines.h>

#include <winapi/KeyState.h>

#include <cfloat>
#include <cstdlib>

namespace {

// The high bit of GetKeyState tells that the key is down; the low bit is the toggle state and is
// masked out.
bool KeyHeld(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

BYTE CurrentLayer() { return static_cast<BYTE>(GetDoc()->GetCurrentLayerId()); }

}  // namespace

// Only objects on the current layer are candidates. When the index finds nothing, p keeps its
// value.
void CDisplayList::SnapToNearestSegment(DPoint2& p) const
{
    DPoint2 out;
    if (plotix::SnapIndex::For(*this, CurrentLayer()).NearestSegmentPoint(p, &out)) p = out;
}

void CDisplayList::SnapToNearestVertex(DPoint2& p) const
{
    DPoint2 out;
    if (plotix::SnapIndex::For(*this, CurrentLayer()).NearestVertex(p, &out)) p = out;
}

// Ctrl+Shift holds the direction from a to multiples of 45 degrees, Ctrl alone snaps to a vertex,
// and Alt then snaps the result to a segment, which may undo the angle.
void CDisplayList::ApplyDigitizeSnap(CPoint a, CPoint& p) const
{
    const bool ctrl = KeyHeld(VK_CONTROL), shift = KeyHeld(VK_SHIFT);
    if (ctrl && shift) {
        // 64-bit values keep dy * 1000 from overflowing.
        long long dx = static_cast<long long>(p.x) - a.x, dy = static_cast<long long>(p.y) - a.y;
        // The slope in thousandths. A zero dx gets a huge value instead of a division by zero and
        // so lands in the vertical branch.
        const long long s = dx == 0 ? 268435455 : dy * 1000 / dx;
        // For an offset of (100, 30) the slope is 300 and dy becomes 0; for (10, 100) it is 10000
        // and dx becomes 0.
        if (s >= -413 && s <= 414) {
            dy = 0;
        } else if (s > 2414 || s < -2413) {
            // What remains is diagonal: the longer side is cut to the shorter and keeps its sign,
            // so (100, 80) becomes (80, 80) and (60, -90) becomes (60, -60).
            dx = 0;
        } else if (std::llabs(dy) < std::llabs(dx)) {
            dx = dx < 0 ? -std::llabs(dy) : std::llabs(dy);
        } else {
            dy = dy < 0 ? -std::llabs(dx) : std::llabs(dx);
        }
        p = CPoint(static_cast<LONG>(a.x + dx), static_cast<LONG>(a.y + dy));
    } else if (ctrl) {
        DPoint2 d(p.x, p.y);
        SnapToNearestVertex(d);
        // The cast drops the fraction towards zero, so 12.9 becomes 12.
        p = CPoint(static_cast<LONG>(d.x), static_cast<LONG>(d.y));
    }
    if (KeyHeld(VK_MENU)) {
        DPoint2 d(p.x, p.y);
        SnapToNearestSegment(d);
        p = CPoint(static_cast<LONG>(d.x), static_cast<LONG>(d.y));
    }
}

namespace {

// The polyline of inPline's layer, other than it, with the segment nearest
// to p among the objects that `next` hands out (null at the end); p moves
// onto that segment. Ties go to the object handed out first.
template <class Next>
CDrawPolyline* NearestPolylinePoint(Next next, DPoint2& p, const CDrawPolyline* inPline)
{
    Passert(inPline);
    CDrawPolyline* found = nullptr;
    double best = DBL_MAX;
    int bestSeg = 0;
    while (CDrawObject* candidate = next()) {
        auto* line = dynamic_cast<CDrawPolyline*>(candidate);
        if (!line || line == inPline || line->GetLayer() != inPline->GetLayer()) continue;
        const CDrawObject* obj = line;
        double d = DBL_MAX;
        const int k = FindClosestSeg(obj->GetLogicalPoints(), obj->GetPointCount(), p, &d);
        // p stays unchanged during the search, so all candidates are measured from the same point.
        if (d < best) {
            best = d;
            bestSeg = k;
            found = line;
        }
    }
    if (!found) return nullptr;
    const CDrawObject* obj = found;
    const DPoint2* pts = obj->GetLogicalPoints();
    // If the index is that of the last vertex, as with a one-point line, no segment follows and
    // the vertex itself is taken.
    p = bestSeg + 1 < obj->GetPointCount() ? CalcLinePtIntersect(p, pts[bestSeg], pts[bestSeg + 1]) : pts[bestSeg];
    return found;
}

}  // namespace

CDrawPolyline* CDisplayList::FindNearestPolylinePoint(DPoint2& p, const CDrawPolyline* inPline) const
{
    POSITION pos = GetHeadPosition();
    return NearestPolylinePoint([&]() -> CDrawObject* { return pos ? GetNext(pos) : nullptr; }, p, inPline);
}

CDrawPolyline* CDisplayList::FindNearestPolylinePointAmong(const std::vector<CDrawObject*>& objects, DPoint2& p,
                                                          const CDrawPolyline* inPline)
{
    std::size_t i = 0;
    // A null entry in the vector ends the search early, because null is the end signal.
    return NearestPolylinePoint([&]() -> CDrawObject* { return i < objects.size() ? objects[i++] : nullptr; }, p,
                                inPline);
}
