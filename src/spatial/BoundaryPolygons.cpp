// Polygons built from boundary polylines: by the polygon IDs the polylines
// carry on their sides, and around polygon markers by tracing the network
// of connected polylines.
#include "PolyByIdDlg.h"
#include "SpatEditFunc.h"

#include "doc/DigitObjSett.h"
#include "doc/PlotixDoc.h"
#include "doc/undo/Undo.h"
#include "objects/DrawMarker.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"
#include "view/PlotixView.h"
#include "view/ProgressGauge.h"

#include <mfcwnd/WaitCursor.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_geom/PolyRoutines.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace {
// A trace skips the line it stands on and known dead ends, but not lines already in its path. It
// could therefore circle a loop that misses the origin for ever, and this cap is what ends it.
constexpr std::size_t kMaxLocatorPath = 1000;
constexpr double kBoundarySearchFactor = 30.0;
constexpr int kNodeMargin = 10;

// One polyline of a chain and the end at which the chain leaves it.
struct ChainEntry {
    CDrawPolyline* line;
    // Point index of the leaving end, either 0 or the point count less one. The next line of the
    // chain has to touch this point, and JoinChain reads the direction from it.
    int index;
};

// NaN never compares equal and would spoil the joins at nodes as well as the minima and maxima of
// the grid, so lines with such points are kept out from the start.
bool FinitePoints(const DPoint2* pts, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(pts[i].x) || !std::isfinite(pts[i].y)) return false;
    return true;
}

// A boundary polyline: type code 1, with valid, finite coordinates.
CDrawPolyline* AsBoundary(CDrawObject* obj)
{
    auto* line = dynamic_cast<CDrawPolyline*>(obj);
    // Two points are the minimum because later code reads the neighbour of an end, p[1] or p[n -
    // 2], without checking again.
    if (!line || obj->Type() != VTOBJ_POLYLINE || !obj->IsGeometryValid() || obj->GetPointCount() < 2) return nullptr;
    // Both arrays are tested: joins and searches run on the logical points, but JoinChain also
    // copies the real ones into the polygon.
    if (!FinitePoints(line->GetLogicalPoints(), line->GetPointCount()) ||
        !FinitePoints(line->GetRealPoints(), line->GetPointCount()))
        return nullptr;
    return line;
}

DPoint2 FirstPoint(const CDrawPolyline* line) { return line->GetLogicalPoints()[0]; }
DPoint2 LastPoint(const CDrawPolyline* line) { return line->GetLogicalPoints()[line->GetPointCount() - 1]; }

// The points of the chain's polylines one after the other, each forward
// (left at its last point) or backward (left at its first).
void JoinChain(const std::vector<ChainEntry>& chain, std::vector<DPoint2>& logical, std::vector<DPoint2>& real)
{
    for (const ChainEntry& e : chain) {
        const int n = e.line->GetPointCount();
        const DPoint2* lp = e.line->GetLogicalPoints();
        const DPoint2* rp = e.line->GetRealPoints();
        // The joint between two lines is kept twice. A line (0,0)-(1,0) left at its last point,
        // followed by (1,1)-(1,0) left at index 0, gives (0,0), (1,0), (1,0), (1,1).
        if (e.index != 0) {
            logical.insert(logical.end(), lp, lp + n);
            real.insert(real.end(), rp, rp + n);
        } else {
            for (int k = n - 1; k >= 0; --k) {
                logical.push_back(lp[k]);
                real.push_back(rp[k]);
            }
        }
    }
}

// A polygon of the chain's joined points with the default attributes, one
// ring, inserted next to its layer.
CDrawPolygon* AddChainPolygon(CPlotixDoc& doc, const std::vector<ChainEntry>& chain, BYTE layer)
{
    // The two arrays must stay parallel, since a single count is passed for both; JoinChain
    // extends them in step.
    std::vector<DPoint2> logical, real;
    JoinChain(chain, logical, real);
    CDrawPolygon* polygon = CDrawPolygon::CDrawPolygonFromArrays(logical.data(), real.data(),
                                                                 static_cast<int>(logical.size()),
                                                                 doc.GetDefaultLineAttr(), doc.GetDefaultFillAttr(),
                                                                 layer, 1, nullptr);
    doc.m_DispList.AddObjectToLayer(polygon);
    return polygon;
}

// An exact point key (0 and -0 alike).
struct PointKey {
    double x, y;
    bool operator==(const PointKey& o) const { return x == o.x && y == o.y; }
};
struct PointKeyHash {
    std::size_t operator()(const PointKey& k) const
    {
        // Adding 0.0 turns -0 into +0. The two zeros compare equal but differ in their bits, and
        // equal keys must have equal hashes.
        const double x = k.x + 0.0, y = k.y + 0.0;
        std::uint64_t a, b;
        std::memcpy(&a, &x, sizeof a);
        std::memcpy(&b, &y, sizeof b);
        // Without the multiplier, each point with x equal to y would hash from 0, because the two
        // bit patterns would cancel out in the exclusive or.
        return std::hash<std::uint64_t>()(a ^ (b * 0x9E3779B97F4A7C15ull));
    }
};

}  // namespace

// The locator's searches answered from indexes: the boundary polylines in
// list order, their logical ends, the real ends of every polyline, and a
// grid of their segments for the nearest boundary.
struct CSpatEditFunc::LocatorIndex {
    struct Line {
        // The index only points at the display list's lines. None may be deleted, moved or added
        // to the list while the index is in use, or its ends, bounds and cells no longer fit.
        CDrawPolyline* line;
        DRect bounds;  // of the logical points
    };
    // A line's position here is the number k used throughout the index. A lower k means lower in
    // the display list, which is how ties are settled.
    std::vector<Line> lines;  // bottom to top
    std::unordered_map<const CDrawPolyline*, int> order;
    std::unordered_map<PointKey, std::vector<int>, PointKeyHash> logicalEnds;
    std::unordered_map<PointKey, std::vector<const CDrawPolyline*>, PointKeyHash> realEnds;
    // the grid
    double x0 = 0, y0 = 0, cell = 1;
    long long nx = 0, ny = 0;
    // Stored row by row, cell (x, y) at y * nx + x. Each holds the k of the lines passing through
    // it, so one line usually sits in several cells.
    std::vector<std::vector<int>> cells;
    // The round in which each line was last visited; it keeps a line found in several cells from
    // being visited twice in one search.
    mutable std::vector<unsigned> stamp;
    mutable unsigned round = 0;

    explicit LocatorIndex(const CDisplayList& list)
    {
        for (POSITION pos = list.GetHeadPosition(); pos;) {
            CDrawObject* obj = list.GetNext(pos);
            // Every polyline counts here, even one that AsBoundary refuses, which matches the
            // plain list scan in IsEndpointShared.
            if (auto* any = dynamic_cast<CDrawPolyline*>(obj)) {
                realEnds[{any->GetRealStartPoint().x, any->GetRealStartPoint().y}].push_back(any);
                realEnds[{any->GetRealEndPoint().x, any->GetRealEndPoint().y}].push_back(any);
            }
            CDrawPolyline* line = AsBoundary(obj);
            if (!line) continue;
            const int n = line->GetPointCount();
            const DPoint2* p = line->GetLogicalPoints();
            DRect r{p[0].x, p[0].y, p[0].x, p[0].y};
            for (int i = 1; i < n; ++i) {
                r.left = std::min(r.left, p[i].x);
                r.right = std::max(r.right, p[i].x);
                r.top = std::min(r.top, p[i].y);
                r.bottom = std::max(r.bottom, p[i].y);
            }
            const int k = static_cast<int>(lines.size());
            lines.push_back({line, r});
            order[line] = k;
            logicalEnds[{p[0].x, p[0].y}].push_back(k);
            // A closed line is entered once, so that a lookup at its joint does not return it
            // twice.
            if (!(p[n - 1] == p[0])) logicalEnds[{p[n - 1].x, p[n - 1].y}].push_back(k);
        }
        BuildGrid();
    }

    // Whether another polyline starts or ends at the real point.
    bool EndShared(const DPoint2& p, const CDrawPolyline* line) const
    {
        const auto it = realEnds.find({p.x, p.y});
        if (it == realEnds.end()) return false;
        for (const CDrawPolyline* other : it->second)
            if (other != line) return true;
        return false;
    }

    void BuildGrid()
    {
        // This leaves nx and ny at 0 with no cells at all, so Nearest has to return early on an
        // empty index too.
        if (lines.empty()) return;
        double minX = DBL_MAX, minY = DBL_MAX, maxX = -DBL_MAX, maxY = -DBL_MAX;
        std::size_t segments = 0;
        for (const Line& l : lines) {
            minX = std::min(minX, l.bounds.left);
            maxX = std::max(maxX, l.bounds.right);
            minY = std::min(minY, l.bounds.top);
            maxY = std::max(maxY, l.bounds.bottom);
            segments += static_cast<std::size_t>(l.line->GetPointCount() - 1);
        }
        const double w = maxX - minX, h = maxY - minY;
        const double side = std::max(w, h);
        // about one segment a cell, at most 2048 cells a side and about a
        // million in all; coordinates too far apart for a grid give one cell
        cell = std::sqrt(std::max(w * h, side * side / 4096.0) / static_cast<double>(std::max<std::size_t>(segments, 1)));
        // An extent of 100 by 100 with 400 segments gives sqrt(10000 / 400) = 5, well above the
        // two lower limits, and so 21 by 21 cells. The 1e-9 avoids a division by zero when all the
        // points coincide.
        cell = std::max({cell, side / 2048.0, std::sqrt(w * h / 1048576.0), 1e-9});
        if (!std::isfinite(cell)) cell = DBL_MAX;
        x0 = minX;
        y0 = minY;
        nx = ToIndex(w / cell, 0, 2048) + 1;
        ny = ToIndex(h / cell, 0, 2048) + 1;
        cells.assign(static_cast<std::size_t>(nx * ny), {});
        stamp.assign(lines.size(), 0);
        for (int k = 0; k < static_cast<int>(lines.size()); ++k) {
            const DPoint2* p = lines[k].line->GetLogicalPoints();
            const int n = lines[k].line->GetPointCount();
            for (int i = 0; i + 1 < n; ++i) {
                // in pieces no longer than a cell, each in the cells of its bounds
                const DPoint2 a = p[i], d = p[i + 1] - p[i];
                const double pieces = std::ceil(std::hypot(d.x, d.y) / cell);
                // A segment of zero length still counts as one piece, so it is entered in its
                // cell.
                const long long m = ToIndex(pieces, 1, 1 << 16);
                // Entering a long diagonal by its whole bounds would fill far too many cells. With
                // cells of 5, a segment from (0,0) to (100,100) is cut into 29 pieces about 3.4
                // wide and high, each touching at most 2 by 2 cells instead of all 441.
                for (long long j = 0; j < m; ++j) {
                    const double t0 = static_cast<double>(j) / m, t1 = static_cast<double>(j + 1) / m;
                    const DPoint2 u(a.x + d.x * t0, a.y + d.y * t0), v(a.x + d.x * t1, a.y + d.y * t1);
                    for (long long y = CellY(std::min(u.y, v.y)); y <= CellY(std::max(u.y, v.y)); ++y)
                        for (long long x = CellX(std::min(u.x, v.x)); x <= CellX(std::max(u.x, v.x)); ++x) {
                            std::vector<int>& c = cells[static_cast<std::size_t>(y * nx + x)];
                            // Lines are entered one after another, so if k is already in this cell
                            // it must be the last entry, and looking at the back is enough.
                            if (c.empty() || c.back() != k) c.push_back(k);
                        }
                }
            }
        }
    }
    // The number as an index from lo to hi (lo for what is not a number).
    static long long ToIndex(double v, double lo, double hi)
    {
        // The negated test also catches NaN. Limiting comes before the cast because converting a
        // double outside the integer's range is undefined.
        if (!(v >= lo)) return static_cast<long long>(lo);
        if (v > hi) return static_cast<long long>(hi);
        return static_cast<long long>(v);
    }
    long long CellX(double x) const { return ToIndex(std::floor((x - x0) / cell), 0, static_cast<double>(nx - 1)); }
    long long CellY(double y) const { return ToIndex(std::floor((y - y0) / cell), 0, static_cast<double>(ny - 1)); }

    // Visits the lines nearest to p first, ring of cells by ring, until
    // `done(lowerBound)` says that no farther line can matter.
    template <typename Visit, typename Done>
    void Nearest(const DPoint2& p, Visit visit, Done done) const
    {
        if (lines.empty()) return;
        // After the counter wraps to 0, old stamps could equal a new round and hide lines, so all
        // are cleared and counting restarts at 1. A visit must not start another search on the
        // same index: that would change the round and make the outer search repeat lines.
        if (++round == 0) {
            std::fill(stamp.begin(), stamp.end(), 0);
            round = 1;
        }
        // A point very far away is pulled to within four grid widths, which keeps the ring numbers
        // small. This can only make the distance bound passed to done smaller, never too large.
        const double limit = static_cast<double>(std::max(nx, ny)) * 4;
        const long long cx = ToIndex(std::floor((p.x - x0) / cell), -limit, limit);
        const long long cy = ToIndex(std::floor((p.y - y0) / cell), -limit, limit);
        // The first ring that touches the grid. With 21 columns and the point in column 25 but
        // within the rows, it is 25 - 20 = 5; the rings before it hold no cells.
        const long long first = std::max({0LL, cx - (nx - 1), -cx, cy - (ny - 1), -cy});
        auto take = [&](long long x, long long y) {
            if (x < 0 || y < 0 || x >= nx || y >= ny) return;
            for (int k : cells[static_cast<std::size_t>(y * nx + x)])
                if (stamp[k] != round) {
                    stamp[k] = round;
                    visit(k);
                }
        };
        for (long long r = first;; ++r) {
            if (r == 0) {
                take(cx, cy);
            } else {
                // The top and bottom rows include the corners and the side columns below leave
                // them out, so no cell is taken twice. Clipping to the grid keeps large rings
                // cheap.
                for (long long x = std::max(cx - r, 0LL); x <= std::min(cx + r, nx - 1); ++x) {
                    take(x, cy - r);
                    take(x, cy + r);
                }
                for (long long y = std::max(cy - r + 1, 0LL); y <= std::min(cy + r - 1, ny - 1); ++y) {
                    take(cx - r, y);
                    take(cx + r, y);
                }
            }
            const bool covered = cx - r <= 0 && cx + r >= nx - 1 && cy - r <= 0 && cy + r >= ny - 1;
            if (covered || done(static_cast<double>(r) * cell)) return;
        }
    }
};

CSpatEditFunc::LocatorScope::LocatorScope(const CSpatEditFunc& func) : m_func(func)
{
    // Only the outermost scope builds an index; a nested one finds it in place and leaves m_own
    // empty. Helpers can thus open their own scope and still work when called alone.
    if (!func.m_pLocator) {
        m_own = std::make_unique<LocatorIndex>(func.Doc().m_DispList);
        func.m_pLocator = m_own.get();
    }
}

CSpatEditFunc::LocatorScope::~LocatorScope()
{
    // Only the scope that built the index clears the pointer, otherwise an inner scope would take
    // the index away from its caller.
    if (m_own) m_func.m_pLocator = nullptr;
}

bool CSpatEditFunc::LocatorEndShared(const DPoint2& p, const CDrawPolyline* line) const
{
    // Needs an open LocatorScope, as m_pLocator is used without a test; IsEndpointShared checks it
    // before coming here.
    return m_pLocator->EndShared(p, line);
}

// ---------------------------------------------------------------------------
// By ID

std::vector<CString> CSpatEditFunc::CollectPolygonIds() const
{
    const CPlotixDoc& doc = Doc();
    const int left = doc.m_DataListMgr.GetPolygonLeftField();
    const int right = doc.m_DataListMgr.GetPolygonRightField();
    std::vector<CString> ids;
    std::unordered_set<std::u16string> seen;
    const CDisplayList& list = doc.m_DispList;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        const CDrawObject* obj = list.GetNext(pos);
        // Validity and point count are not tested here, so an ID can be listed for which
        // CreatePolygonById finds no usable line.
        if (obj->Type() != VTOBJ_POLYLINE) continue;
        for (int field : {left, right}) {
            const CString value = field >= 0 ? obj->GetAttribute(field) : CString();
            // The set lets each ID in once, so the result keeps the order of first appearance from
            // the bottom of the list, left before right on the same line.
            if (!value.IsEmpty() && seen.insert(value.GetString()).second) ids.push_back(value);
        }
    }
    return ids;
}

void CSpatEditFunc::CreatePolygonsByIds()
{
    CPlotixDoc& doc = Doc();
    const std::vector<CString> ids = CollectPolygonIds();
    // One undo step is opened before the dialog and handed to it, so that all polygons made there
    // are undone together.
    CUndo* undo = doc.AddUndo(UNDO_POLYGON_CREATION, nullptr, m_pView, nullptr);
    {
        // The inner block destroys the dialog, which was given the step's pointer, before the step
        // may be discarded below.
        CPolyByIdDlg dlg(m_pView, &ids, undo, this);
        dlg.DoModal();
    }
    if (undo && undo->IsEmpty() && !doc.GetUndoList().IsEmpty() && doc.GetUndoList().GetHead() == undo)
        doc.DiscardLastUndo();
}

bool CSpatEditFunc::CreatePolygonById(const CString& id, const std::vector<CString>& values, CUndo* undo)
{
    CWaitCursor wait;
    CPlotixDoc& doc = Doc();
    CDisplayList& list = doc.m_DispList;
    CProgressGauge gauge(u"Creating Polygons...", spatial::kGaugeFlags, spatial::kGaugeDelayMs);
    const int total = static_cast<int>(list.GetCount());
    const int left = doc.m_DataListMgr.GetPolygonLeftField();
    const int right = doc.m_DataListMgr.GetPolygonRightField();
    auto carries = [&](const CDrawObject* obj) {
        // A negative field number means there is no such field, so it is tested before the
        // attribute is read.
        return (left >= 0 && obj->GetAttribute(left) == id) || (right >= 0 && obj->GetAttribute(right) == id);
    };
    // The boundaries of the ID, bottom to top.
    std::vector<CDrawPolyline*> lines;
    int visited = 0;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        CDrawObject* obj = list.GetNext(pos);
        gauge.SetCount(++visited, total);
        if (CDrawPolyline* line = AsBoundary(obj); line && carries(obj)) lines.push_back(line);
    }
    if (lines.empty()) return false;

    CDrawPolyline* start = lines.front();
    // The start line is left at its last point, so the ring is complete when a later line ends at
    // the start's first point.
    std::vector<ChainEntry> chain{{start, start->GetPointCount() - 1}};
    std::unordered_set<const CDrawPolyline*> inChain{start};
    bool closed = false;
    while (!closed) {
        const ChainEntry& tail = chain.back();
        const DPoint2 joint = tail.line->GetLogicalPoints()[tail.index];
        CDrawPolyline* next = nullptr;
        // The lowest unused line touching the joint wins, and the choice is never taken back:
        // where more than two lines of the ID meet, the list order decides the way.
        for (CDrawPolyline* l : lines)
            if (!inChain.count(l) && (FirstPoint(l) == joint || LastPoint(l) == joint)) {
                next = l;
                break;
            }
        if (!next) break;  // the chain does not close
        // A line entered at its first point is left at its last, and the other way round.
        const int index = FirstPoint(next) == joint ? next->GetPointCount() - 1 : 0;
        // The reference tail may dangle after this push, which is why the joint was copied out of
        // it beforehand.
        chain.push_back({next, index});
        inChain.insert(next);
        closed = next->GetLogicalPoints()[index] == FirstPoint(start);
    }
    // Nothing has been added to the document yet, so a failed chain leaves neither an object nor
    // an undo entry.
    if (!closed) return false;

    CDrawPolygon* polygon = AddChainPolygon(doc, chain, static_cast<BYTE>(doc.GetCurrentLayerId()));
    const int primary = doc.GetPrimaryIdField();
    if (primary >= 0 && !values.empty()) polygon->SetAttribute(primary, values[0]);
    const char16_t* const named[] = {u"Secondary ID", u"Third ID", u"Fourth ID"};
    // The values go in order: the first to the primary field, the next three to these named
    // fields. With two values only the primary and the first named field are set, and a field the
    // document lacks is skipped.
    for (std::size_t k = 0; k < 3 && k + 1 < values.size(); ++k) {
        const int field = doc.FindField(named[k]);
        if (field >= 0) polygon->SetAttribute(field, values[k + 1]);
    }
    doc.GetDigitObjSett().AddPolygonLabels(*polygon);
    if (undo) undo->AddCreate(*polygon, list);
    polygon->RecalcMeasures();
    return true;
}

// ---------------------------------------------------------------------------
// By locator

void CSpatEditFunc::CreatePolygonsByLocator()
{
    CWaitCursor wait;
    CPlotixDoc& doc = Doc();
    CDisplayList& list = doc.m_DispList;
    CUndo* undo = doc.AddUndo(UNDO_POLYGON_CREATION, nullptr, m_pView, nullptr);
    CProgressGauge gauge(u"Creating Polygons...", spatial::kGaugeFlags, spatial::kGaugeDelayMs);

    // The loop adds polygons to the list, so it runs over a copy of the pointers taken beforehand
    // and does not walk into its own results.
    std::vector<CDrawObject*> objects;
    for (POSITION pos = list.GetHeadPosition(); pos;) objects.push_back(list.GetNext(pos));
    const int total = static_cast<int>(objects.size());
    // Keeps one index for all markers instead of one per call. It stays valid because this loop
    // adds polygons and changes no polyline.
    const LocatorScope scope(*this);

    for (int i = 0; i < total; ++i) {
        gauge.SetCount(i, total);
        auto* marker = dynamic_cast<CDrawMarker*>(objects[static_cast<std::size_t>(i)]);
        if (!marker || !marker->GetPolygonMarker() || marker->GetPointCount() < 1) continue;
        const DPoint2 m = marker->GetLogicalPoints()[0];
        if (!std::isfinite(m.x) || !std::isfinite(m.y)) continue;
        DPoint2 nearest;
        CDrawPolyline* boundary = FindLocatorBoundary(m, nearest, marker->GetLayer());
        if (!boundary) continue;
        const int side = LocatorSide(boundary, m, nearest);
        // A failed trace adds nothing, so the same line can be tried again with the opposite
        // turns. If that fails as well, the marker gets no polygon.
        if (!TraceLocatorPolygon(boundary, side, marker, undo)) TraceLocatorPolygon(boundary, side == 1 ? 0 : 1, marker, undo);
    }
    // The step was opened before anything was known to be created. It is dropped only if it
    // recorded nothing and is still the newest one.
    if (undo && undo->IsEmpty() && !doc.GetUndoList().IsEmpty() && doc.GetUndoList().GetHead() == undo)
        doc.DiscardLastUndo();
    list.DeselectAll();
    m_pView->Redraw();
    doc.UpdateAllViews(m_pView, 0, nullptr);
    doc.SetModifiedFlag(TRUE);
}

CDrawPolyline* CSpatEditFunc::FindLocatorBoundary(const DPoint2& marker, DPoint2& nearest, BYTE layer) const
{
    const LocatorScope scope(*this);
    const LocatorIndex* index = m_pLocator;
    double best = DBL_MAX;
    int bestOrder = -1;
    int bestSeg = 0;
    // Candidates come ring by ring from the marker, and the cheap tests on layer and bounds run
    // before the distance. The best distance is a squared one, so the search stops when it falls
    // below the square of the bound.
    index->Nearest(
        marker,
        [&](int k) {
            const LocatorIndex::Line& l = index->lines[static_cast<std::size_t>(k)];
            if (l.line->GetLayer() != layer) return;
            // Far from a line, measured by its size, the marker is not its.
            const double reach = std::trunc(kBoundarySearchFactor * std::max(l.bounds.right - l.bounds.left,
                                                                             l.bounds.bottom - l.bounds.top));
            if (marker.x < l.bounds.left - reach || marker.x > l.bounds.right + reach ||
                marker.y < l.bounds.top - reach || marker.y > l.bounds.bottom + reach)
                return;
            double d = DBL_MAX;
            const int seg = FindClosestSeg(l.line->GetLogicalPoints(), l.line->GetPointCount(), marker, &d);
            // Lines arrive in the order of the cells, not of the list, so equal distances are
            // settled by k in favour of the lower line. This test also spares the end checks for
            // lines that cannot win.
            if (!(d < best || (d == best && k < bestOrder))) return;
            // a dangling line is never a boundary
            if (!IsEndpointShared(l.line->GetRealStartPoint(), l.line) ||
                !IsEndpointShared(l.line->GetRealEndPoint(), l.line))
                return;
            // The best values are set only after every test has passed; a rejected line must not
            // shrink the distance, or the search could stop before reaching a valid one.
            best = d;
            bestOrder = k;
            bestSeg = seg;
        },
        [&](double lowerBound) { return best < lowerBound * lowerBound; });
    if (bestOrder < 0) return nullptr;
    CDrawPolyline* line = index->lines[static_cast<std::size_t>(bestOrder)].line;
    const DPoint2* p = line->GetLogicalPoints();
    // The closest segment may be reported as the last vertex, which has no following point; that
    // vertex is then itself the nearest point.
    nearest = bestSeg + 1 < line->GetPointCount() ? CalcLinePtIntersect(marker, p[bestSeg], p[bestSeg + 1]) : p[bestSeg];
    return line;
}

int CSpatEditFunc::LocatorSide(const CDrawPolyline* line, const DPoint2& marker, const DPoint2& nearest)
{
    const DPoint2* p = line->GetLogicalPoints();
    const int n = line->GetPointCount();
    int i = FindClosestSeg(p, n, nearest);
    // The last vertex starts no segment, so the one ending there is used and p[i + 1] stays in
    // range.
    if (i == n - 1) i = n - 2;
    if (i < 0) return 0;
    const double theta = GetAngleFull(p[i].x, p[i].y, marker.x, marker.y, p[i + 1].x, p[i + 1].y, true);
    // The angle from the segment's start to its end, seen from the marker, tells on which side the
    // marker lies. The result is the turn rule for NextBoundaryAtNode, 1 or 0.
    return theta <= 180.0 ? 1 : 0;
}

CDrawPolyline* CSpatEditFunc::NextBoundaryAtNode(const CDrawPolyline* pCurLine, int iCurNode, int side, int& nextIndex,
                                                 const std::vector<const CDrawPolyline*>& deadEnds) const
{
    Passert(iCurNode < pCurLine->GetPointCount());
    const LocatorScope scope(*this);
    const LocatorIndex* index = m_pLocator;
    const DPoint2* cur = pCurLine->GetLogicalPoints();
    const int n = pCurLine->GetPointCount();
    const DPoint2 node = cur[iCurNode];
    // The point before the node on the way in. This holds only for an end of the line: any index
    // other than 0 is taken to be the last one.
    const DPoint2 from = iCurNode != 0 ? cur[n - 2] : cur[1];
    const auto it = index->logicalEnds.find({node.x, node.y});
    if (it == index->logicalEnds.end()) return nullptr;
    std::vector<int> candidates = it->second;
    std::sort(candidates.begin(), candidates.end());
    double best = DBL_MAX;
    CDrawPolyline* result = nullptr;
    for (int k : candidates) {
        const LocatorIndex::Line& l = index->lines[static_cast<std::size_t>(k)];
        CDrawPolyline* x = l.line;
        // Boundaries never continue across layers, and a line cannot follow itself.
        if (x == pCurLine || x->GetLayer() != pCurLine->GetLayer()) continue;
        if (std::find(deadEnds.begin(), deadEnds.end(), x) != deadEnds.end()) continue;
        // the node within the line's bounds grown by the margin
        if (node.x < l.bounds.left - kNodeMargin || node.x > l.bounds.right + kNodeMargin ||
            node.y < l.bounds.top - kNodeMargin || node.y > l.bounds.bottom + kNodeMargin)
            continue;
        const DPoint2* p = x->GetLogicalPoints();
        const int m = x->GetPointCount();
        DPoint2 to;
        int far;
        if (p[0] == node) {
            to = p[1];
            far = m - 1;
        } else if (p[m - 1] == node) {
            to = p[m - 2];
            far = 0;
        } else {
            continue;
        }
        double angle = GetAngleFull(from.x, from.y, node.x, node.y, to.x, to.y, true);
        // Side 1 measures the turn the other way round. For candidates at 90 and 250 degrees, side
        // 0 takes the one at 90; side 1 sees 270 and 110 and takes the other.
        if (side == 1) angle = std::fabs(360.0 - angle);
        // The smallest turn wins and the lower line keeps a tie. nextIndex is written only with a
        // new best, so it belongs to the returned line and stays untouched when there is none.
        if (angle < best) {
            best = angle;
            result = x;
            nextIndex = far;
        }
    }
    return result;
}

bool CSpatEditFunc::TraceLocatorPolygon(CDrawPolyline* start, int side, CDrawMarker* marker, CUndo* undo)
{
    if (!start || !marker) return false;
    const LocatorScope scope(*this);

    const DPoint2 origin = FirstPoint(start);
    std::vector<ChainEntry> path{{start, start->GetPointCount() - 1}};
    // Kept for this trace only: a line that leads nowhere with one turn rule may still be part of
    // the ring with the other.
    std::vector<const CDrawPolyline*> deadEnds;
    ChainEntry current = path.back();
    for (;;) {
        int nextIndex = 0;
        CDrawPolyline* next = NextBoundaryAtNode(current.line, current.index, side, nextIndex, deadEnds);
        if (next) {
            path.push_back({next, nextIndex});
            current = path.back();
            // Tested before the length cap, so a ring that closes with the very line that exceeds
            // the cap is still accepted.
            if (next->GetLogicalPoints()[nextIndex] == origin) break;
            if (path.size() > kMaxLocatorPath) return false;
        } else {
            // Steps back from a dead end: the line is barred and the one before it is asked again
            // at the same node, which now yields the next best turn. Once the start line itself is
            // removed, no ring exists.
            deadEnds.push_back(path.back().line);
            path.pop_back();
            if (path.empty()) return false;
            current = path.back();
        }
    }

    std::vector<DPoint2> logical, real;
    JoinChain(path, logical, real);
    // A closed ring may still run round a neighbouring area, so it counts only if it holds the
    // marker; otherwise the caller tries the other side.
    const DPoint2 m = marker->GetLogicalPoints()[0];
    // a marker on the ring counts as inside
    if (PointInPoly(m, logical.data(), static_cast<int>(logical.size())) < 0) return false;

    CPlotixDoc& doc = Doc();
    CDisplayList& list = doc.m_DispList;
    // The polygon goes to the layer of the boundary, which FindLocatorBoundary has matched to the
    // marker's, and takes its attributes from the marker.
    CDrawPolygon* polygon = AddChainPolygon(doc, path, start->GetLayer());
    marker->CopyAttributesTo(*polygon);
    polygon->RecalcMeasures();
    doc.GetDigitObjSett().AddPolygonLabels(*polygon);
    if (undo) undo->AddCreate(*polygon, list);
    return true;
}
