/*
 * Edits the vertices of one or more parts in a private input loop. RunReshapeLoop builds the
 * tracker, draws its figures and feeds events to Dispatch until the tracker reports a stop, then
 * asks TakeResult whether there is something to return. The points of all parts lie back to back
 * in one array, and the part sizes alone tell where each begins. Figures are drawn by inversion,
 * so drawing the same one again removes it: every edit must toggle the old segments and handles
 * off before it changes points or indices, and the new ones on afterwards.
 */
#include "Reshape.h"

#include "CalcSpline.h"
#include "DigitizeSupport.h"
#include "ModalInput.h"
#include "ToolResources.h"
#include "doc/PlotixDoc.h"
#include "view/PlotixView.h"
#include "view/ToolOverlay.h"
#include "view/ViewAppHooks.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_geom/PolyRoutines.h>
#include <winapi/VirtualKeys.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

using namespace digitize;

namespace {

constexpr UINT kReshapeCursor = 210;
constexpr UINT kInsertCursor = 211;
// The curve shown has this many samples for each control point: 5 control points give 50 samples.
constexpr int kSplineSamplesPerPoint = 10;
constexpr double kSplineTension = 0.01;

// One reshape runs at a time in the process.
bool g_reshapeRunning = false;

// Each segment is a figure of its own, so that those next to a changed vertex can be toggled
// without redrawing the whole outline.
CToolOverlay::Figure SegmentFigure(const CPoint& a, const CPoint& b)
{
    CToolOverlay::Figure f;
    f.pts = {a, b};
    return f;
}

}  // namespace

CReshapeTracker::CReshapeTracker(CPlotixView* view, const DMat2& matrix, const DPoint2* pts, const int* partSizes,
                                 int partCount, bool closed, bool spline)
{
    m_pView = view;
    m_matrix = matrix;
    m_bClosed = closed;
    m_bSpline = spline;
    std::int64_t total = 0;
    for (int i = 0; i < partCount; ++i) total += partSizes[i];
    m_partSizes.assign(partSizes, partSizes + partCount);
    m_points.resize(static_cast<std::size_t>(total));
    // From here on the points are in logical units, and the result is handed back in these units
    // too; the matrix is not undone.
    for (std::size_t i = 0; i < m_points.size(); ++i) m_points[i] = m_matrix.Transform(pts[i]);
    m_hCursor = LoadToolCursor(kReshapeCursor);
    m_hInsertCursor = LoadToolCursor(kInsertCursor);
    // The cursor in force before the reshape is kept so that the destructor can put it back.
    if (CPlotixDoc* doc = CPlotixDoc::GetCurrent()) m_hPrevCursor = doc->SetCursor(m_hCursor);
}

CReshapeTracker::~CReshapeTracker()
{
    EraseAll();
    if (CPlotixDoc* doc = CPlotixDoc::GetCurrent()) doc->SetCursor(m_hPrevCursor);
}

// ---- coordinates

CPoint CReshapeTracker::LogicalOf(const DPoint2& p) const { return CPoint(static_cast<int>(p.x), static_cast<int>(p.y)); }

CPoint CReshapeTracker::ClientOf(const DPoint2& p) const
{
    CPoint c = LogicalOf(p);
    if (m_pView) m_pView->LogicalToClient(&c, 1);
    return c;
}

// ---- drawing in the view's overlay

bool CReshapeTracker::HasHandle(int index) const
{
    if (!m_bClosed) return true;
    // the closing point of every part shares the first point's handle
    int start = 0;
    // With closed parts of 4 and 5 points the indices 3 and 8 are closing points and have no
    // handle. A handle drawn there as well would invert the first point's handle a second time and
    // so remove it.
    for (int size : m_partSizes) {
        if (index == start + size - 1) return false;
        start += size;
    }
    return true;
}

// Toggles one handle, so to remove it the caller must pass the same filled state that it was drawn
// with. Indices out of range and closing points are passed over, which spares the callers these
// checks.
void CReshapeTracker::DrawHandle(int index, bool filled)
{
    if (!m_pView || index < 0 || index >= static_cast<int>(m_points.size()) || !HasHandle(index)) return;
    CToolOverlay::Figure f;
    f.pts = {LogicalOf(m_points[static_cast<std::size_t>(index)])};
    f.style = filled ? CToolOverlay::FigureStyle::FilledSquare : CToolOverlay::FigureStyle::HollowSquare;
    f.halfSize = m_cxHandle;
    m_pView->GetToolOverlay().InvertFigure(std::move(f));
}

void CReshapeTracker::DrawHandles()
{
    for (int i = 0; i < static_cast<int>(m_points.size()); ++i) DrawHandle(i, i == m_iCurVertex && !m_bDragging);
}

// Toggles the curve through all points, taken as one run whatever the part sizes say. With too few
// points, or when CalcSpline fails, nothing is drawn; the result depends only on the current
// points, so a second call without a change removes the curve.
void CReshapeTracker::DrawSpline()
{
    if (!m_pView) return;
    const int n = static_cast<int>(m_points.size());
    if (n < (m_bClosed ? 3 : 2)) return;
    std::vector<POINT> controls(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) controls[static_cast<std::size_t>(i)] = LogicalOf(m_points[static_cast<std::size_t>(i)]);
    std::vector<POINT> samples(static_cast<std::size_t>(kSplineSamplesPerPoint * n));
    if (!CalcSpline(controls.data(), n, m_bClosed, samples.data(), static_cast<int>(samples.size()), kSplineTension))
        return;
    // The last sample is put onto the first so that a closed curve shows no gap.
    if (m_bClosed && (samples.back().x != samples.front().x || samples.back().y != samples.front().y))
        samples.back() = samples.front();
    CToolOverlay::Figure f;
    f.pts.reserve(samples.size());
    for (const POINT& s : samples) f.pts.emplace_back(s.x, s.y);
    m_pView->GetToolOverlay().InvertFigure(std::move(f));
}

void CReshapeTracker::DrawOutline()
{
    if (!m_pView) return;
    if (m_bSpline) {
        DrawSpline();
        return;
    }
    // Each part is walked by itself, so no line joins the last point of one part to the first of
    // the next.
    int start = 0;
    for (int size : m_partSizes) {
        for (int i = start; i + 1 < start + size; ++i)
            m_pView->GetToolOverlay().InvertFigure(SegmentFigure(LogicalOf(m_points[static_cast<std::size_t>(i)]),
                                                                 LogicalOf(m_points[static_cast<std::size_t>(i + 1)])));
        start += size;
    }
}

// Toggles the segments of the current part whose two ends both lie in from up to, but not
// including, to. For an inner vertex 2, the call (1, 4) takes the segments 1-2 and 2-3. The range
// is cut to the part, so callers may pass indices just beyond it, but SetPartOf or InsertVertex
// must have set the part's bounds before.
void CReshapeTracker::DrawSegments(int from, int to)
{
    if (!m_pView) return;
    if (m_bSpline) {
        // the whole curve follows every change
        DrawSpline();
        return;
    }
    if (m_iPartStart < 0) return;
    CToolOverlay& overlay = m_pView->GetToolOverlay();
    // The first vertex of a ring also ends its closing segment. In a closed part with indices 0 to
    // 4, the call (-1, 2) for vertex 0 takes segment 3-4 here and segment 0-1 below.
    if (m_bClosed && from < m_iPartStart && m_iPartEnd - m_iPartStart >= 2)
        overlay.InvertFigure(SegmentFigure(LogicalOf(m_points[static_cast<std::size_t>(m_iPartEnd - 2)]),
                                           LogicalOf(m_points[static_cast<std::size_t>(m_iPartEnd - 1)])));
    const int first = std::max(from, m_iPartStart);
    const int last = std::min(to, m_iPartEnd);  // one past the last point drawn
    for (int i = first; i + 1 < last; ++i)
        overlay.InvertFigure(SegmentFigure(LogicalOf(m_points[static_cast<std::size_t>(i)]),
                                           LogicalOf(m_points[static_cast<std::size_t>(i + 1)])));
}

void CReshapeTracker::DrawAll()
{
    DrawOutline();
    DrawHandles();
}

void CReshapeTracker::EraseAll()
{
    if (!m_pView) return;
    // the overlay holds the reshape's figures only while it runs
    m_pView->GetToolOverlay().ClearFigures();
}

// ---- the edit model

int CReshapeTracker::HitTest(const CPoint& logical) const
{
    if (!m_pView) return -1;
    CPoint c = logical;
    m_pView->LogicalToClient(&c, 1);
    // The box is laid out in client pixels and then carried into logical units, so the reach
    // around a vertex stays the same on the screen at any zoom. The minimum and maximum below are
    // needed because the conversion can reverse an axis.
    CPoint box[2] = {CPoint(c.x - m_cxHandle, c.y - m_cyHandle), CPoint(c.x + m_cxHandle, c.y + m_cyHandle)};
    m_pView->ClientToLogical(box, 2);
    const int left = std::min(box[0].x, box[1].x), right = std::max(box[0].x, box[1].x);
    const int top = std::min(box[0].y, box[1].y), bottom = std::max(box[0].y, box[1].y);
    int n = static_cast<int>(m_points.size());
    // the closing point of the last part is never tested
    if (m_bClosed) --n;
    // Where vertices overlap, the lowest index wins. In a closed ring of an earlier part this
    // finds the first point before its closing twin, as MoveCurrentVertex expects in order to keep
    // the ring closed.
    for (int i = 0; i < n; ++i) {
        const CPoint v = LogicalOf(m_points[static_cast<std::size_t>(i)]);
        if (v.x >= left && v.x <= right && v.y >= top && v.y <= bottom) return i;
    }
    return -1;
}

// Finds the part of a vertex by adding up the sizes; the part's end is one past its last point.
// With sizes 4 and 5, index 6 gives part 1, start 4 and end 9. A negative index clears all three
// values.
void CReshapeTracker::SetPartOf(int index)
{
    if (index < 0) {
        m_iCurPart = m_iPartStart = m_iPartEnd = -1;
        return;
    }
    int start = 0;
    for (int part = 0; part < static_cast<int>(m_partSizes.size()); ++part) {
        const int end = start + m_partSizes[static_cast<std::size_t>(part)];
        if (index < end) {
            m_iCurPart = part;
            m_iPartStart = start;
            m_iPartEnd = end;
            return;
        }
        start = end;
    }
    Passert(false);
}

// Swaps the old vertex's filled handle for a hollow one and the new vertex's hollow handle for a
// filled one, each by toggling one off and the other on. During a drag no handle is touched. The
// part's bounds are set along with the index, because drawing, moving and deleting rely on both
// agreeing.
void CReshapeTracker::SetCurrentVertex(int index)
{
    if (m_iCurVertex >= 0 && !m_bDragging) {
        DrawHandle(m_iCurVertex, true);
        DrawHandle(m_iCurVertex, false);
    }
    SetPartOf(index);
    m_iCurVertex = index;
    if (m_iCurVertex >= 0 && !m_bDragging) {
        DrawHandle(m_iCurVertex, false);
        DrawHandle(m_iCurVertex, true);
    }
}

// Changes only the points and draws nothing: the caller has to toggle the adjoining segments
// before and after.
void CReshapeTracker::MoveCurrentVertex(const CPoint& logical)
{
    if (m_iCurVertex < 0) return;
    CPoint p = logical;
    if (CPlotixDoc* doc = CPlotixDoc::GetCurrent()) {
        const CRect page = doc->GetPageRect();
        // The page's top may be greater than its bottom, and std::clamp needs its lower bound
        // first.
        p.x = std::clamp(p.x, std::min(page.left, page.right), std::max(page.left, page.right));
        p.y = std::clamp(p.y, std::min(page.top, page.bottom), std::max(page.top, page.bottom));
    }
    m_points[static_cast<std::size_t>(m_iCurVertex)] = DPoint2(p.x, p.y);
    // The closing point repeats the first one and has to move with it, or the ring would open.
    if (m_bClosed && m_iCurVertex == m_iPartStart)
        m_points[static_cast<std::size_t>(m_iPartEnd - 1)] = DPoint2(p.x, p.y);
    m_bModified = true;
}

// Looks for the nearest segment over all parts and puts the point between its two ends. The caller
// must have cleared the current vertex before, since its filled handle is not turned back here.
void CReshapeTracker::InsertVertex(const CPoint& logical)
{
    const DPoint2 P(logical.x, logical.y);
    double best = DBL_MAX;
    int position = -1;
    int start = 0;
    for (int part = 0; part < static_cast<int>(m_partSizes.size()); ++part) {
        const int n = m_partSizes[static_cast<std::size_t>(part)];
        const DPoint2* pts = &m_points[static_cast<std::size_t>(start)];
        double d = DBL_MAX;
        int seg = FindClosestSeg(pts, n, P, &d);
        // a point on the last vertex belongs to the last segment
        seg = std::min(seg, n - 2);
        // The strict comparison leaves a tie with the earlier part. The part's bounds are taken
        // over with each better find, because DrawSegments below works on the current part.
        if (d < best) {
            best = d;
            m_iCurPart = part;
            m_iPartStart = start;
            m_iPartEnd = start + n;
            position = start + seg + 1;
            if (!m_bClosed) {
                // an open part grows at an end when the point lies beyond it
                if (seg == 0) {
                    // The distance to the end vertex can be as small as that to the segment only
                    // if that vertex is the segment's nearest point. For an open part (0,0),
                    // (10,0), (20,0) and the point (-3,0), both are 3, so the point goes in at the
                    // part's start and not between the first two vertices.
                    const double toFirst = DblPtDist(P, pts[0]);
                    if (toFirst <= d) {
                        position = start;
                        best = toFirst;
                    }
                } else if (seg == n - 2) {
                    const double toLast = DblPtDist(P, pts[n - 1]);
                    if (toLast <= d) {
                        position = start + n;
                        best = toLast;
                    }
                }
            }
        }
        start += n;
    }
    if (position < 0) return;
    // Before the insertion this removes the one segment that the new point splits; at an end of an
    // open part there is none to remove.
    DrawSegments(position - 1, position + 1);
    m_points.insert(m_points.begin() + position, P);
    // Only this part's size grows; the starts of later parts follow from the sizes. The end must
    // be raised before the next DrawSegments, which would otherwise cut off the new last segment.
    ++m_partSizes[static_cast<std::size_t>(m_iCurPart)];
    ++m_iPartEnd;
    m_bModified = true;
    DrawSegments(position - 1, position + 2);
    // the new point becomes current, its handle filled
    m_iCurVertex = position;
    if (!m_bDragging) DrawHandle(position, true);
}

void CReshapeTracker::DeleteCurrentVertex()
{
    Passert(m_iCurVertex >= 0 || m_iCurVertex == -1);
    if (m_iCurVertex < 0 || m_iCurPart < 0) return;
    const int size = m_iPartEnd - m_iPartStart;
    // The smallest ring left is a triangle: three vertices and the closing point make 4. An open
    // part keeps at least its two ends.
    if (m_bClosed ? size <= 4 : size <= 2) return;
    // a vertex being dragged is let go first
    if (m_bDragging) OnLButtonUp();
    const int removed = m_iCurVertex;
    const bool wasFirst = removed == m_iPartStart;
    // The vertex's handle and both its segments are removed while its index and the part's bounds
    // still fit the points.
    DrawHandle(removed, true);
    DrawSegments(removed - 1, removed + 2);
    m_points.erase(m_points.begin() + removed);
    --m_iPartEnd;
    --m_partSizes[static_cast<std::size_t>(m_iCurPart)];
    // Ring A B C D A without its first point is B C D A; the closing point then takes the value of
    // B, giving B C D B.
    if (m_bClosed && wasFirst) {
        // the ring stays closed on its new first point
        m_points[static_cast<std::size_t>(m_iPartEnd - 1)] = m_points[static_cast<std::size_t>(m_iPartStart)];
    }
    // One segment now bridges the gap. If a ring's first point was deleted, it is the closing
    // segment that is drawn.
    DrawSegments(removed - 1, removed + 1);
    m_bModified = true;
    int next = removed;
    // In a ring the last index is the closing point, which must not become current, so the last
    // vertex is one before it.
    const int lastVertex = m_bClosed ? m_iPartEnd - 2 : m_iPartEnd - 1;
    if (next > lastVertex) next = lastVertex;
    // the next vertex becomes current (its handle turns filled)
    m_iCurVertex = -1;
    SetCurrentVertex(next);
    Passert(m_iCurVertex >= 0 || m_iCurVertex == -1);
}

// ---- the dispatcher

bool CReshapeTracker::Dispatch(const ModalInputEvent& event)
{
    // Key events are reported as taken even when the key has no meaning here.
    switch (event.kind) {
    case ModalInputEvent::KeyDown:
        switch (event.key) {
        case VK_RETURN:
            // Enter without a change ends like Esc, with no result.
            if (!m_bModified) m_bFinishedWithoutResult = true;
            m_bStop = true;
            break;
        // This flag alone stops the loop as well, since IsStopped tests both, and it makes
        // TakeResult refuse the edits.
        case VK_ESCAPE: m_bFinishedWithoutResult = true; break;
        case VK_DELETE: DeleteCurrentVertex(); break;
        case VK_CONTROL:
            // During a drag the cursor stays as it is, because Ctrl matters only at the next
            // press.
            if (!m_bDragging)
                if (CPlotixDoc* doc = CPlotixDoc::GetCurrent()) doc->SetCursor(m_hInsertCursor);
            if (const ViewAppHooks* hooks = GetViewAppHooks(); hooks && hooks->emulateMouse && m_pView)
                hooks->emulateMouse(m_pView->GetSafeHwnd(), WM_KEYDOWN, event.key, 1);
            break;
        default: break;
        }
        return true;
    case ModalInputEvent::KeyUp:
        if (event.key == VK_CONTROL) {
            if (CPlotixDoc* doc = CPlotixDoc::GetCurrent()) doc->SetCursor(m_hCursor);
            if (const ViewAppHooks* hooks = GetViewAppHooks(); hooks && hooks->emulateMouse && m_pView)
                hooks->emulateMouse(m_pView->GetSafeHwnd(), WM_KEYUP, event.key, 1);
        }
        return true;
    case ModalInputEvent::MouseMove: OnMouseMove(event.client); return true;
    case ModalInputEvent::LButtonDown: OnLButtonDown(event.client, event.flags); return true;
    case ModalInputEvent::LButtonUp: OnLButtonUp(); return true;
    default: return false;
    }
}

void CReshapeTracker::OnLButtonDown(const CPoint& client, UINT flags)
{
    if (!m_pView) return;
    CRect area;
    m_pView->GetClientRect(&area);
    // a press outside the window ends the reshape, keeping the changes
    if (!area.PtInRect(client)) m_bStop = true;
    CPoint logical = client;
    m_pView->ClientToLogical(&logical, 1);
    if (flags & MK_CONTROL) {
        if (CPlotixDoc* doc = CPlotixDoc::GetCurrent()) doc->SetCursor(m_hCursor);
        // Clearing the current vertex first turns its handle hollow; InsertVertex then makes the
        // new point current.
        SetCurrentVertex(-1);
        InsertVertex(logical);
    }
    // After an insertion the new vertex is dragged at once, without a hit test that could pick
    // another vertex beneath the same point.
    const int hit = (flags & MK_CONTROL) && m_iCurVertex >= 0 ? m_iCurVertex : HitTest(logical);
    // A press that hits no vertex gives -1 and so clears the current one.
    if (!(flags & MK_CONTROL)) SetCurrentVertex(hit);
    if (m_iCurVertex < 0) return;
    m_PressPoint = logical;
    // the handle leaves while its vertex moves
    DrawHandle(m_iCurVertex, true);
    m_bDragging = true;
}

void CReshapeTracker::OnMouseMove(const CPoint& client)
{
    if (!m_pView) return;
    // The view gets every move, with or without a drag.
    m_pView->OnMouseMove(0, client);
    if (!m_bDragging || m_iCurVertex < 0) return;
    CRect area;
    m_pView->GetClientRect(&area);
    CPoint logical = client;
    // The outermost pixels count as the edge: in a client area 200 wide, x from 1 to 198 is
    // inside, while 0 and 199 scroll the view.
    if (client.x > area.left && client.x < area.right - 1 && client.y > area.top && client.y < area.bottom - 1) {
        m_pView->ClientToLogical(&logical, 1);
        const int cur = m_iCurVertex;
        // The same range is toggled at the old position and again at the new one; any change of
        // the points before the first call would leave stale lines behind.
        DrawSegments(cur - 1, cur + 2);
        MoveCurrentVertex(logical);
        DrawSegments(cur - 1, cur + 2);
        return;
    }
    // at the edge: scroll a line and carry the vertex along
    EraseAll();
    // Converted before the scroll, so the vertex goes to the place that was under the cursor until
    // then.
    m_pView->ClientToLogical(&logical, 1);
    POINT at{client.x, client.y};
    m_pView->AutoScroll(nullptr, &at, true);
    m_pView->UpdateWindow();
    MoveCurrentVertex(logical);
    DrawAll();
}

// Also called when a drag is cut short, by Delete or by the end of the loop; without a drag it
// does nothing, so a stray release toggles no handle.
void CReshapeTracker::OnLButtonUp()
{
    if (!m_bDragging) return;
    m_bDragging = false;
    DrawHandle(m_iCurVertex, true);
}

// Without a result both output vectors are left as they were.
bool CReshapeTracker::TakeResult(std::vector<DPoint2>& points, std::vector<int>& partSizes)
{
    if (m_bFinishedWithoutResult || !m_bModified) return false;
    points = m_points;
    partSizes = m_partSizes;
    return true;
}

// ---- the loop and its entry points

bool RunReshapeLoop(CPlotixView* view, const DMat2& matrix, const DPoint2* pInPts, const int* pInCounts, int nInCounts,
                    std::vector<DPoint2>& outPts, std::vector<int>& outCounts, bool closed, bool spline)
{
    Passert(pInPts && pInCounts);
    Passert(nInCounts >= 1);
    const int EXPECTED_PTS = closed ? 3 : 2;
    for (int i = 0; i < nInCounts; ++i) {
        const int inCount = pInCounts[i];
        Passert(inCount >= EXPECTED_PTS);
    }
    // A call made while a reshape is running returns at once without a result.
    if (g_reshapeRunning || !view) return false;
    g_reshapeRunning = true;
    // Clears the flag on every way out. It is declared before the tracker and so destroyed after
    // it: the overlay is emptied and the cursor put back before another reshape can start.
    struct Running {
        ~Running() { g_reshapeRunning = false; }
    } running;

    CReshapeTracker tracker(view, matrix, pInPts, pInCounts, nInCounts, closed, spline);
    tracker.DrawAll();
    view->UpdateWindow();
    ModalInputLoop loop(view);
    loop.Run(
        [&](const ModalInputEvent& event) {
            // The stop is checked after each event, so Quit follows in the same call that handled
            // the Enter, the Esc or the press outside.
            tracker.Dispatch(event);
            if (tracker.IsStopped()) loop.Quit();
        },
        [&] { tracker.Cancel(); });
    // The loop can end in the middle of a drag, for instance on Enter or when the mouse is lost;
    // the drag is then ended as by a release, and the vertex keeps its last position.
    if (tracker.IsDragging()) tracker.Dispatch(ModalInputEvent{ModalInputEvent::LButtonUp, 0, 0, CPoint()});
    return tracker.TakeResult(outPts, outCounts);
}

namespace {

// The point count must be what the part sizes add up to.
void CheckPartSizes(const std::vector<int>& sizes, int count)
{
    // A 64-bit sum cannot overflow from adding up int sizes here and so cannot match the count by
    // wrapping round.
    std::int64_t sum = 0;
    for (int s : sizes) sum += s;
    const bool sizesMatchCount = sum == count;
    Passert(sizesMatchCount);
}

// Passes the count as a list of one part size. The caller's vector is replaced only on success,
// and the edited size is simply the length of that vector.
bool ReshapeOnePart(CPlotixView* view, const DMat2& matrix, const DPoint2* pts, int count, std::vector<DPoint2>& out,
                    bool closed, bool spline)
{
    std::vector<DPoint2> points;
    std::vector<int> sizes;
    if (!RunReshapeLoop(view, matrix, pts, &count, 1, points, sizes, closed, spline)) return false;
    // Inserting and deleting change a part's size but never the number of parts.
    const int nOutCounts = static_cast<int>(sizes.size());
    Passert(nOutCounts == 1);
    out = std::move(points);
    return true;
}

}  // namespace

bool ReshapePolyline(CPlotixView* view, const DMat2& matrix, const DPoint2* pts, int count, std::vector<DPoint2>& out,
                     bool spline)
{
    return ReshapeOnePart(view, matrix, pts, count, out, false, spline);
}

bool ReshapePolygon(CPlotixView* view, const DMat2& matrix, const DPoint2* pts, int count, std::vector<DPoint2>& out,
                    bool spline)
{
    return ReshapeOnePart(view, matrix, pts, count, out, true, spline);
}

bool ReshapePolygonParts(CPlotixView* view, const DMat2& matrix, const DPoint2* pts, const std::vector<int>& partSizes,
                         int count, std::vector<DPoint2>& out, std::vector<int>& outSizes)
{
    CheckPartSizes(partSizes, count);
    // Several parts are always edited with straight segments, since DrawSpline would run one curve
    // through all of them.
    return RunReshapeLoop(view, matrix, pts, partSizes.data(), static_cast<int>(partSizes.size()), out, outSizes, true,
                          false);
}
