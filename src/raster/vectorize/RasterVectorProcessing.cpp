/*
 * Turns a matrix of thin pixel strokes into chains of points and then tidies those chains.
 * TraceLines scans for ink and Walk follows each stroke from there, erasing or marking pixels as
 * it goes, so the matrix is used up; the points gather in the list's pending chain until they are
 * committed. The direction of the last step is kept in m_direction between steps. The clean-up
 * passes each build their own index of chain ends. Joining needs ends that are exactly equal, so
 * snapping has to come first. Removed chains leave a null slot behind, which keeps slot numbers
 * valid during a pass.
 */
#include "RasterVectorProcessing.h"

#include "ChainEndIndex.h"
#include "view/ProgressGauge.h"

#include <plotix_err/ErrorReporter.h>

#include <unordered_set>

namespace {

constexpr unsigned char kBackground = 255;
constexpr unsigned char kStopMarker = 128;

// The stop marker counts as ink too, so a later stroke can still reach a marked pixel and end on
// it.
bool IsInk(unsigned char v) { return v <= kStopMarker; }

// The row comes from y and the column from x. Nothing is checked here, so the point must lie
// inside the matrix.
unsigned char& Pixel(CMatrix<unsigned char>& m, CPoint p) { return m.RowPtr(p.y)[p.x]; }
unsigned char Pixel(const CMatrix<unsigned char>& m, CPoint p) { return m.RowPtr(p.y)[p.x]; }

// Steps by direction code: 0 up, 1 left, 2 down, 3 right.
constexpr int kStepX[4] = {0, -1, 0, 1};
constexpr int kStepY[4] = {-1, 0, 1, 0};
// The straight candidates after the previous direction: left, right, up, down.
constexpr int kStraightOrder[4] = {1, 3, 0, 2};
// Up-left, up-right, down-left, down-right.
constexpr int kDiagonalX[4] = {-1, 1, -1, 1};
constexpr int kDiagonalY[4] = {-1, -1, 1, 1};
// The 8-neighbour ring: up, up-right, right, down-right, down, down-left, left, up-left.
constexpr int kRingX[8] = {0, 1, 1, 1, 0, -1, -1, -1};
// The order runs round the circle, so that consecutive entries are pixels that touch.
// HasAdjacentInkNeighbours depends on this.
constexpr int kRingY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// The junction set of the list as a hash, for membership tests in the passes.
std::unordered_set<std::uint64_t> JunctionKeys(const CVectorResultList& list, const CChainEndIndex& ends)
{
    std::vector<CPoint> junctions;
    CRasterVectorProcessing::FindJunctionPoints(list.m_chains, ends, junctions);
    std::unordered_set<std::uint64_t> keys;
    keys.reserve(junctions.size() * 2);
    for (CPoint p : junctions) keys.insert(PointKey(p));
    return keys;
}

}  // namespace

int CRasterVectorProcessing::CountInkNeighbours(const CMatrix<unsigned char>& matrix, CPoint p)
{
    int n = 0;
    // Reads all eight neighbours without a bounds check, so p must not lie on the border of the
    // matrix.
    for (int k = 0; k < 8; ++k) n += IsInk(Pixel(matrix, CPoint(p.x + kRingX[k], p.y + kRingY[k])));
    return n;
}

bool CRasterVectorProcessing::HasAdjacentInkNeighbours(const CMatrix<unsigned char>& matrix, CPoint p)
{
    bool ink[8];
    for (int k = 0; k < 8; ++k) ink[k] = IsInk(Pixel(matrix, CPoint(p.x + kRingX[k], p.y + kRingY[k])));
    // The remainder closes the ring, pairing up-left (7) with up (0). Ink at up and up-right gives
    // true; ink at up and right (0 and 2) gives false.
    for (int k = 0; k < 8; ++k)
        if (ink[k] && ink[(k + 1) % 8]) return true;
    return false;
}

CPoint CRasterVectorProcessing::StepToNextPixel(const CMatrix<unsigned char>& matrix, CPoint p)
{
    // Returning p itself means that no step was possible, and callers compare the points to find
    // out. Border pixels are treated this way because their neighbours would lie outside.
    if (p.x < 1 || p.x > matrix.GetXSize() - 2 || p.y < 1 || p.y > matrix.GetYSize() - 2) return p;
    auto tryStraight = [&](int dir) {
        const CPoint q(p.x + kStepX[dir], p.y + kStepY[dir]);
        if (!IsInk(Pixel(matrix, q))) return false;
        m_direction = dir;
        return true;
    };
    // Going straight on is tried first, so a stroke keeps its direction where it has a choice.
    if (m_direction >= 0 && m_direction <= 3 && tryStraight(m_direction))
        return CPoint(p.x + kStepX[m_direction], p.y + kStepY[m_direction]);
    const int previous = m_direction;
    for (int dir : kStraightOrder) {
        if (dir == previous) continue;
        if (tryStraight(dir)) return CPoint(p.x + kStepX[dir], p.y + kStepY[dir]);
    }
    // Diagonals come last, so that a corner pixel joined by a straight step is not jumped over.
    // The direction becomes -1, and the next step then tries the straight candidates in their
    // fixed order.
    for (int k = 0; k < 4; ++k) {
        const CPoint q(p.x + kDiagonalX[k], p.y + kDiagonalY[k]);
        if (IsInk(Pixel(matrix, q))) {
            m_direction = -1;
            return q;
        }
    }
    return p;
}

void CRasterVectorProcessing::Walk(CMatrix<unsigned char>& matrix, CVectorResultList& list, CPoint c, CPoint n)
{
    for (;;) {
        if (n == c) return;
        list.AddPending(n);
        // By now c has been erased unless it is a stop marker. The count therefore covers what
        // lies ahead, plus c itself when the walk has just left a marker.
        const int inkCount = CountInkNeighbours(matrix, n);
        unsigned char& next = Pixel(matrix, n);
        const bool fromMarker = Pixel(matrix, c) == kStopMarker;
        if (inkCount >= 3) {
            // a junction: the stroke ends on it
            next = fromMarker ? 0 : kStopMarker;
            return;
        }
        if (inkCount == 2) {
            if (fromMarker) {
                next = kBackground;
                return;
            }
            // Two neighbours that touch belong to the same stroke, while two that are apart lead
            // in different directions.
            if (HasAdjacentInkNeighbours(matrix, n)) {
                next = kBackground;  // a thick corner: go on
            } else {
                next = kStopMarker;  // a fork
                return;
            }
        } else {
            // The marker has to be read before the pixel is erased. Whenever the walk goes on, the
            // pixel just passed has become background, so the loop cannot run in circles.
            const bool stop = next == kStopMarker;
            next = kBackground;
            if (stop) return;
        }
        c = n;
        n = StepToNextPixel(matrix, c);
    }
}

void CRasterVectorProcessing::TraceLines(CMatrix<unsigned char>& matrix, CVectorResultList& list)
{
    // The outermost rows and columns must be background. A step could otherwise land on the
    // border, and counting its neighbours would read outside the matrix.
    Passert(HasBackgroundFrame(matrix));
    const int h = matrix.GetYSize(), w = matrix.GetXSize();
    ShowText(u"Vectorizing Objects...");
    m_direction = 1;
    for (int y = 1; y <= h - 2; ++y) {
        if (!ProgressCheck(y, h)) return;
        for (int x = 1; x <= w - 2; ++x) {
            if (matrix(y, x) == kBackground) continue;
            const CPoint s(x, y);
            // The step and the count are both taken before the start pixel is changed below.
            const CPoint n = StepToNextPixel(matrix, s);
            int k = CountInkNeighbours(matrix, s);
            if (n == s) {
                list.CommitPending();
                list.ClearPending();
                continue;
            }
            list.ClearPending();
            list.AddPending(s);
            unsigned char& start = Pixel(matrix, s);
            bool wasMarker = false;
            if (k >= 3) {
                // A start on a junction stays in the matrix as a marker, so that its other
                // branches can still end on it.
                start = kStopMarker;
            } else if (k == 2) {
                wasMarker = start == kStopMarker;
                // Touching neighbours are a thick spot and not two directions, so the start is
                // handled like the end of a stroke and traced one way only.
                if (HasAdjacentInkNeighbours(matrix, s)) k = 1;
                start = kBackground;
            } else {
                start = kBackground;
            }
            Walk(matrix, list, s, n);
            if (k == 2 && !wasMarker) {
                // The start lies inside a stroke: trace the other way too.
                list.ReversePending();
                Walk(matrix, list, s, StepToNextPixel(matrix, s));
            }
            list.CommitPending();
            list.ClearPending();
        }
    }
}

void CRasterVectorProcessing::SnapLineEnds(CVectorResultList& list, int tolerance)
{
    ShowText(u"Snap Line Segments ...");
    CChainEndIndex ends(list.m_chains);
    const int n = list.GetCount();
    for (int slot = 0; slot < n; ++slot) {
        if (!ProgressCheck(slot, n)) return;
        CVectorResultItem* chain = list.GetAt(slot);
        if (!chain) continue;
        int index = -1;
        // All first points are handled before any last point. An end that already meets another
        // chain yields null and stays where it is.
        if (CVectorResultItem* target = FindNearestEnd(list.m_chains, ends, chain, true, index, tolerance)) {
            // The end point is replaced, not added to: at a tolerance of 3, a start at (10,10)
            // near a target end at (12,10) becomes (12,10). Updating the index lets later searches
            // see the moved end.
            chain->m_points.SetAt(0, target->m_points.GetAt(index));
            ends.Update(slot);
        }
    }
    for (int slot = 0; slot < list.GetCount(); ++slot) {
        CVectorResultItem* chain = list.GetAt(slot);
        if (!chain) continue;
        int index = -1;
        if (CVectorResultItem* target = FindNearestEnd(list.m_chains, ends, chain, false, index, tolerance)) {
            chain->m_points.SetAt(chain->m_points.GetUpperBound(), target->m_points.GetAt(index));
            ends.Update(slot);
        }
    }
}

void CRasterVectorProcessing::CombineLineSegments(CVectorResultList& list)
{
    ShowText(u"Combine Line Segments ...");
    CChainEndIndex ends(list.m_chains, false);
    // Taken once before any join and not refreshed, so the starting ends of each chain are tested
    // against the junctions as they were before the pass.
    const std::unordered_set<std::uint64_t> junctions = JunctionKeys(list, ends);
    const int n = list.GetCount();
    for (int slot = 0; slot < n; ++slot) {
        if (!ProgressCheck(slot, n)) return;
        CVectorResultItem* chain = list.GetAt(slot);
        if (!chain || chain->m_points.IsEmpty()) continue;
        if (!junctions.count(PointKey(chain->GetFirstPoint()))) {
            // Each join moves the chain's first point to the far end of the piece added, so the
            // loop runs on through a row of pieces: A-B, B-C and C-D become A-D. It stops where no
            // other chain ends or more than one does.
            while (CVectorResultItem* other = FindSoleChainAt(list.m_chains, ends, chain, chain->GetFirstPoint()))
                JoinChainsAt(list, ends, chain, other, chain->GetFirstPoint());
        }
        if (!junctions.count(PointKey(chain->GetLastPoint()))) {
            while (CVectorResultItem* other = FindSoleChainAt(list.m_chains, ends, chain, chain->GetLastPoint()))
                JoinChainsAt(list, ends, chain, other, chain->GetLastPoint());
        }
    }
}

void CRasterVectorProcessing::CleanLineSegments(CVectorResultList& list, int maxPoints)
{
    ShowText(u"Clean Line Segments ...");
    std::unordered_set<std::uint64_t> junctions;
    {
        // The index lives only in this block because the deletions below do not update it. The
        // junctions likewise date from before them, so the outcome does not depend on slot order.
        CChainEndIndex ends(list.m_chains, false);
        junctions = JunctionKeys(list, ends);
    }
    const int n = list.GetCount();
    for (int slot = 0; slot < n; ++slot) {
        if (!ProgressCheck(slot, n)) return;
        CVectorResultItem* chain = list.GetAt(slot);
        // The limit is inclusive: at 10, a chain of 10 points may go and one of 11 stays.
        if (!chain || chain->m_points.GetSize() > maxPoints) continue;
        // A short chain between two junctions is kept, since removing it would break the network
        // apart. An empty chain is never a bridge and is deleted.
        const bool bridge = !chain->m_points.IsEmpty() && junctions.count(PointKey(chain->GetFirstPoint())) &&
                            junctions.count(PointKey(chain->GetLastPoint()));
        if (bridge) continue;
        delete chain;
        list.SetAt(slot, nullptr);
    }
}
