// The endpoint index against plain scans: on seeded random chain sets,
// every endpoint operation and every clean-up pass gives what a scan of
// the slots in order gives, ties included.
#include "RasterTestSupport.h"

#include "raster/vectorize/RasterVectorProcessing.h"

#include <plotix_geom/PolyRoutines.h>

#include <cfloat>
#include <cmath>
#include <random>

namespace {

using RVP = CRasterVectorProcessing;
using Slots_ = CArray<CVectorResultItem*>;

// ---- the operations as scans of every slot

std::vector<CPoint> ScanJunctions(const Slots_& s)
{
    // Points are kept in the order they are first found, start before end within a chain, because
    // the test compares the lists element by element. The lambda drops a point already stored, so
    // a junction of three chains appears once and not three times.
    std::vector<CPoint> out;
    auto add = [&](CPoint p) {
        for (const CPoint& q : out)
            if (q == p) return;
        out.push_back(p);
    };
    for (INT_PTR i = 0; i < s.GetSize(); ++i) {
        const CVectorResultItem* c = s.GetAt(i);
        if (!c) continue;
        // Each count starts at 1 for the chain's own end. Another chain adds at most 1 per end,
        // even when both of its ends lie on the point, so two other chains are needed to reach 3.
        int first = 1, last = 1;
        for (INT_PTR k = 0; k < s.GetSize(); ++k) {
            const CVectorResultItem* d = s.GetAt(k);
            if (!d || d == c) continue;
            if (c->GetFirstPoint() == d->GetFirstPoint() || c->GetFirstPoint() == d->GetLastPoint()) ++first;
            if (c->GetLastPoint() == d->GetFirstPoint() || c->GetLastPoint() == d->GetLastPoint()) ++last;
        }
        if (first >= 3) add(c->GetFirstPoint());
        if (last >= 3) add(c->GetLastPoint());
    }
    return out;
}

// Finds the chain end nearest to one end of `chain`, within `tol`. `index` becomes 0 or the found
// chain's last position, and -1 if nothing qualifies; a null chain leaves it untouched. A negative
// `tol` finds nothing.
CVectorResultItem* ScanNearest(const Slots_& s, const CVectorResultItem* chain, bool atStart, int& index, int tol)
{
    if (!chain) return nullptr;
    index = -1;
    double best = tol;
    CVectorResultItem* found = nullptr;
    const CPoint e = atStart ? chain->GetFirstPoint() : chain->GetLastPoint();
    const CPoint o = atStart ? chain->GetLastPoint() : chain->GetFirstPoint();
    for (INT_PTR k = 0; k < s.GetSize(); ++k) {
        CVectorResultItem* c = s.GetAt(k);
        if (!c || c == chain) continue;
        // An end that already meets another chain needs no partner, so the scan stops here
        // whatever it found before. `index` may then still hold an earlier candidate's position,
        // and the test compares that value too.
        if (e == c->GetFirstPoint() || e == c->GetLastPoint()) return nullptr;
        const double dF = std::sqrt(PtDist(e, c->GetFirstPoint())), dL = std::sqrt(PtDist(e, c->GetLastPoint()));
        double oF = std::sqrt(PtDist(o, c->GetFirstPoint())), oL = std::sqrt(PtDist(o, c->GetLastPoint()));
        // The far-end check below matters only when one of the two chains has 3 points or fewer;
        // DBL_MAX switches it off for longer pairs.
        if (c->m_points.GetSize() > 3 && chain->m_points.GetSize() > 3) oF = oL = DBL_MAX;
        const double m = std::min(dF, dL);
        // Skips a candidate that lies nearer to the chain's other end. An equal distance passes `m
        // > best`, so of two candidates both at distance 2 the one in the later slot wins.
        if (m > best || std::min(oF, oL) < m) continue;
        index = dF <= dL ? 0 : static_cast<int>(c->m_points.GetUpperBound());
        best = dF <= dL ? dF : dL;
        found = c;
    }
    return index != -1 ? found : nullptr;
}

// Gives the one other chain ending at `p`, or null when there are none or several. A closed chain
// with both ends on `p` counts once.
CVectorResultItem* ScanSole(const Slots_& s, const CVectorResultItem* chain, CPoint p)
{
    std::vector<CVectorResultItem*> at;
    for (CVectorResultItem* c : s.vec())
        if (c && c != chain && (c->GetFirstPoint() == p || c->GetLastPoint() == p)) at.push_back(c);
    return at.size() == 1 ? at[0] : nullptr;
}

// Appends `other` to `chain` at their shared end `p`, then deletes `other` and nulls its slot, so
// the slot count stays the same. With `p` = (5,0), chain (0,0),(5,0) and other (9,0),(5,0) give
// (0,0),(5,0),(9,0). `p` is a copy because reversing changes which end is first.
void ScanJoin(CVectorResultList& list, CVectorResultItem* chain, CVectorResultItem* other, CPoint p)
{
    const bool reversed = chain->GetFirstPoint() == p;
    if (reversed) chain->Reverse();
    if (!(other->GetFirstPoint() == p)) other->Reverse();
    // Starts at 1 because point 0 of `other` is now `p`, which the chain already ends with.
    for (INT_PTR k = 1; k < other->m_points.GetSize(); ++k) chain->m_points.Add(other->m_points.GetAt(k));
    for (int k = 0; k < list.GetCount(); ++k)
        if (list.GetAt(k) == other) {
            delete other;
            list.SetAt(k, nullptr);
            break;
        }
    if (reversed) chain->Reverse();
}

// Picks, among chains starting at `p`, the one with the smallest angle from `previous`. Each chain
// needs at least two points. The strict comparison keeps the earlier slot on a tie, and `index` is
// left alone when nothing is found.
CVectorResultItem* ScanNextByTurn(const Slots_& s, CPoint p, CPoint previous, int& index)
{
    double best = DBL_MAX;
    CVectorResultItem* result = nullptr;
    for (INT_PTR k = 0; k < s.GetSize(); ++k) {
        CVectorResultItem* d = s.GetAt(k);
        if (!d || !(d->GetFirstPoint() == p) || d->m_points.GetAt(1) == previous) continue;
        const CPoint q = d->m_points.GetAt(1);
        const double a = GetAngleFull(previous.x, previous.y, p.x, p.y, q.x, q.y, true);
        if (a < best) {
            best = a;
            result = d;
            index = static_cast<int>(k);
        }
    }
    return result;
}

// Moves all starts first, then all ends. Each move takes effect at once, so later slots measure
// against points already moved; gathering the moves first would give another result.
void ScanSnap(CVectorResultList& list, int tol)
{
    for (int k = 0; k < list.GetCount(); ++k) {
        CVectorResultItem* c = list.GetAt(k);
        int index;
        if (!c) continue;
        if (CVectorResultItem* t = ScanNearest(list.m_chains, c, true, index, tol)) c->m_points.SetAt(0, t->m_points.GetAt(index));
    }
    for (int k = 0; k < list.GetCount(); ++k) {
        CVectorResultItem* c = list.GetAt(k);
        int index;
        if (!c) continue;
        if (CVectorResultItem* t = ScanNearest(list.m_chains, c, false, index, tol))
            c->m_points.SetAt(c->m_points.GetUpperBound(), t->m_points.GetAt(index));
    }
}

void ScanCombine(CVectorResultList& list)
{
    // Junctions are taken once, before any join. Each join removes a chain, so the inner loops
    // must end; they go on from the new end that the last join produced.
    const std::vector<CPoint> j = ScanJunctions(list.m_chains);
    const int n = list.GetCount();
    for (int k = 0; k < n; ++k) {
        CVectorResultItem* c = list.GetAt(k);
        if (!c) continue;
        if (!RVP::IsJunctionPoint(j, c->GetFirstPoint()))
            while (CVectorResultItem* d = ScanSole(list.m_chains, c, c->GetFirstPoint())) ScanJoin(list, c, d, c->GetFirstPoint());
        if (!RVP::IsJunctionPoint(j, c->GetLastPoint()))
            while (CVectorResultItem* d = ScanSole(list.m_chains, c, c->GetLastPoint())) ScanJoin(list, c, d, c->GetLastPoint());
    }
}

void ScanClean(CVectorResultList& list, int m)
{
    // The junctions are fixed before the first deletion, so removing one chain does not expose its
    // neighbours later in the pass. With `m` = 3, a 3-point chain with a free end goes, while one
    // between two junctions stays.
    const std::vector<CPoint> j = ScanJunctions(list.m_chains);
    for (int k = 0; k < list.GetCount(); ++k) {
        CVectorResultItem* c = list.GetAt(k);
        if (!c || c->m_points.GetSize() > m) continue;
        if (RVP::IsJunctionPoint(j, c->GetFirstPoint()) && RVP::IsJunctionPoint(j, c->GetLastPoint())) continue;
        delete c;
        list.SetAt(k, nullptr);
    }
}

// Chains on a small grid, so that ends meet, tie and lie near one another;
// some slots null.
std::vector<Chain> RandomChains(std::mt19937& rng, int count, int span)
{
    // Steps may be zero or lead off the grid, so repeated points and coordinates outside 0..span
    // occur.
    std::uniform_int_distribution<int> coord(0, span), len(2, 6), step(-2, 2), nullSlot(0, 9);
    std::vector<Chain> chains;
    for (int k = 0; k < count; ++k) {
        if (nullSlot(rng) == 0) {
            chains.push_back({});
            continue;
        }
        Chain c;
        int x = coord(rng), y = coord(rng);
        const int n = len(rng);
        for (int i = 0; i < n; ++i) {
            c.emplace_back(x, y);
            x += step(rng);
            y += step(rng);
        }
        chains.push_back(c);
    }
    return chains;
}

}  // namespace

TEST(EndpointIndex, OperationsAnswerAsScans)
{
    std::mt19937 rng(1234);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        CVectorResultList list;
        // Rounds grow from 10 slots on span 6 to 127 slots on span 15.
        Fill(list, RandomChains(rng, 10 + round * 3, 6 + round / 4));
        const Slots_& s = list.m_chains;

        std::vector<CPoint> junctions;
        RVP::FindJunctionPoints(list, junctions);
        const std::vector<CPoint> scanned = ScanJunctions(s);
        ASSERT_EQ(junctions.size(), scanned.size());
        for (std::size_t k = 0; k < junctions.size(); ++k) EXPECT_EQ(junctions[k], scanned[k]);

        for (int k = 0; k < list.GetCount(); ++k) {
            const CVectorResultItem* c = list.GetAt(k);
            if (!c) continue;
            for (bool atStart : {true, false})
                for (int tol : {-1, 0, 1, 2, 3, 5}) {
                    // 77 is a value neither search would produce here, so the comparison also
                    // shows whether an index was left unwritten.
                    int a = 77, b = 77;
                    EXPECT_EQ(RVP::FindNearestEnd(list, c, atStart, a, tol), ScanNearest(s, c, atStart, b, tol));
                    EXPECT_EQ(a, b);
                }
            for (CPoint p : {c->GetFirstPoint(), c->GetLastPoint()}) {
                EXPECT_EQ(RVP::FindSoleChainAt(list, c, p), ScanSole(s, c, p));
                // Every point of the chain serves as the previous point, so the rule that skips a
                // chain leading straight back is exercised as well.
                for (const CPoint& q : c->m_points.vec()) {
                    int a = 77, b = 77;
                    EXPECT_EQ(RVP::FindNextChainByTurn(s, p, q, a), ScanNextByTurn(s, p, q, b));
                    EXPECT_EQ(a, b);
                }
            }
        }
    }
}

TEST(EndpointIndex, PassesGiveTheScansLists)
{
    std::mt19937 rng(99);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        const std::vector<Chain> chains = RandomChains(rng, 20 + round * 5, 10 + round);
        for (int tol : {1, 3, 10}) {
            CVectorResultList ours, theirs;
            Fill(ours, chains);
            Fill(theirs, chains);
            CRasterVectorProcessing rvp;
            rvp.SnapLineEnds(ours, tol);
            ScanSnap(theirs, tol);
            // Each pass works on the result of the one before, so the test stops at the first
            // difference instead of blaming a later pass.
            ASSERT_EQ(Slots(ours), Slots(theirs));
            rvp.CombineLineSegments(ours);
            ScanCombine(theirs);
            ASSERT_EQ(Slots(ours), Slots(theirs));
            // Here `tol` is the largest number of points a removable chain may have, not a
            // distance.
            rvp.CleanLineSegments(ours, tol);
            ScanClean(theirs, tol);
            ASSERT_EQ(Slots(ours), Slots(theirs));
        }
    }
}
