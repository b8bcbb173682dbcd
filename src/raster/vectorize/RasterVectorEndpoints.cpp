// The endpoint operations of CRasterVectorProcessing. Each answers as a
// scan of the slots in order would, ties included; the index only narrows
// the slots that such a scan would have to look at.
#include "RasterVectorProcessing.h"

#include "ChainEndIndex.h"

#include <plotix_geom/PolyRoutines.h>

#include <cfloat>
#include <cmath>
#include <unordered_set>

namespace {

// Slots emptied by a join or a clean-up are null, so this test has to come before an end point is
// read.
bool HasEnds(const CVectorResultItem* chain) { return chain && !chain->m_points.IsEmpty(); }

double Distance(CPoint a, CPoint b) { return std::sqrt(PtDist(a, b)); }

}  // namespace

// ---- over an index kept by the caller

void CRasterVectorProcessing::FindJunctionPoints(const CArray<CVectorResultItem*>& chainSlots, const CChainEndIndex& ends,
                                                 std::vector<CPoint>& junctions)
{
    // Junctions come out in slot order, the first point of a chain before its last, and each point
    // once however many chains meet there.
    junctions.clear();
    std::unordered_set<std::uint64_t> seen;
    auto consider = [&](CPoint p) {
        // three or more chains end here (the chain itself among them)
        if (ends.CountChainsAt(p) < 3) return;
        // Packs x into the upper and y into the lower 32 bits: (3,5) gives 3 * 2^32 + 5. The casts
        // through uint32 keep a negative y from spreading its sign bits over x.
        const std::uint64_t key =
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.x)) << 32) | static_cast<std::uint32_t>(p.y);
        if (seen.insert(key).second) junctions.push_back(p);
    };
    for (INT_PTR slot = 0; slot < chainSlots.GetSize(); ++slot) {
        const CVectorResultItem* chain = chainSlots.GetAt(slot);
        if (!HasEnds(chain)) continue;
        consider(chain->GetFirstPoint());
        consider(chain->GetLastPoint());
    }
}

CVectorResultItem* CRasterVectorProcessing::FindNearestEnd(const CArray<CVectorResultItem*>& chainSlots,
                                                           const CChainEndIndex& ends, const CVectorResultItem* chain,
                                                           bool atStart, int& index, int tolerance)
{
    // For a null chain the caller's index is left as it was; in the other cases it starts at -1,
    // meaning nothing accepted yet.
    if (!chain) return nullptr;
    index = -1;
    if (chain->m_points.IsEmpty()) return nullptr;
    const CPoint e = atStart ? chain->GetFirstPoint() : chain->GetLastPoint();
    const CPoint o = atStart ? chain->GetLastPoint() : chain->GetFirstPoint();

    // The scan stops with null at the first other chain that already ends at e;
    // what it accepted before that slot still sets the index.
    std::vector<int> candidates;
    INT_PTR stopAt = chainSlots.GetSize();
    // Taking the first foreign slot as the stop relies on the index listing slots in ascending
    // order. The chain itself is passed over, since its own end lies at e.
    ends.ChainsAt(e, candidates);
    for (int slot : candidates) {
        if (chainSlots.GetAt(slot) != chain) {
            stopAt = slot;
            break;
        }
    }

    ends.ChainsNear(e, static_cast<double>(tolerance), candidates);
    // Starting from the tolerance makes it inclusive: an end exactly 3 pixels away is accepted at
    // a tolerance of 3.
    double best = tolerance;
    int bestSlot = -1;
    const bool longChain = chain->m_points.GetSize() > 3;
    for (int slot : candidates) {
        if (slot >= stopAt) break;
        const CVectorResultItem* c = chainSlots.GetAt(slot);
        if (!HasEnds(c) || c == chain) continue;
        const CPoint first = c->GetFirstPoint(), last = c->GetLastPoint();
        const double dF = Distance(e, first), dL = Distance(e, last);
        double oF = DBL_MAX, oL = DBL_MAX;
        // The far end o matters only if one of the two chains has 3 points or fewer. When both are
        // longer, oF and oL stay at DBL_MAX and the test on them below cannot reject the
        // candidate.
        if (!(longChain && c->m_points.GetSize() > 3)) {
            oF = Distance(o, first);
            oL = Distance(o, last);
        }
        const double m = std::min(dF, dL);
        // An equal distance is accepted, so the later slot wins a tie: with ends 2 pixels away in
        // slots 4 and 7, slot 7 is returned.
        if (m > best) continue;
        // Rejects a candidate that lies nearer to the chain's other end. If e is 2 pixels from it
        // and o only 1, snapping e would pull a short chain the wrong way.
        if (std::min(oF, oL) < m) continue;
        // When both ends of the candidate are equally near, its first point is taken. The index is
        // the position of the chosen end in the candidate, ready for the caller to read the point.
        if (dF <= dL) {
            index = 0;
            best = dF;
        } else {
            index = static_cast<int>(c->m_points.GetUpperBound());
            best = dL;
        }
        bestSlot = slot;
    }
    if (stopAt < chainSlots.GetSize() || index == -1) return nullptr;
    return chainSlots.GetAt(bestSlot);
}

CVectorResultItem* CRasterVectorProcessing::FindSoleChainAt(const CArray<CVectorResultItem*>& chainSlots,
                                                            const CChainEndIndex& ends,
                                                            const CVectorResultItem* chain, CPoint p)
{
    // Null stands for two cases, no other chain at p or more than one. In the second the
    // continuation would be ambiguous, so callers do not join there.
    std::vector<int> at;
    ends.ChainsAt(p, at);
    CVectorResultItem* sole = nullptr;
    int found = 0;
    for (int slot : at) {
        CVectorResultItem* c = chainSlots.GetAt(slot);
        if (c == chain) continue;
        sole = c;
        if (++found > 1) return nullptr;
    }
    return found == 1 ? sole : nullptr;
}

void CRasterVectorProcessing::JoinChainsAt(CVectorResultList& list, CChainEndIndex& ends, CVectorResultItem* chain,
                                           CVectorResultItem* other, CPoint p)
{
    if (!HasEnds(chain) || !HasEnds(other) || chain == other) return;
    // Both chains must have an end at p, which is not checked. The chain is turned so that it ends
    // at p and the other so that it starts there.
    const bool reversed = chain->GetFirstPoint() == p;
    if (reversed) chain->Reverse();
    if (!(other->GetFirstPoint() == p)) other->Reverse();
    auto& to = chain->m_points.vec();
    const auto& from = other->m_points.vec();
    // The shared point is left out of the copy: 3 points ending at (3,1) and 3 starting there make
    // 5, not 6.
    to.insert(to.end(), from.begin() + 1, from.end());
    // The slot is looked up while the other chain still exists. A chain that the index does not
    // know is not deleted and remains with the caller.
    const int otherSlot = ends.SlotOf(other);
    if (otherSlot >= 0) {
        delete other;
        list.SetAt(otherSlot, nullptr);
        ends.Update(otherSlot);
    }
    // Restores the chain's own direction. After a join at its first point, that first point is the
    // far end of the other chain and the last point is unchanged, which the loops in
    // CombineLineSegments depend on.
    if (reversed) chain->Reverse();
    // Has to follow the second reversal, so that the index records the final first and last
    // points.
    ends.Update(ends.SlotOf(chain));
}

CVectorResultItem* CRasterVectorProcessing::FindNextChainByTurn(const CArray<CVectorResultItem*>& chainSlots,
                                                                const CChainEndIndex& ends, CPoint p,
                                                                CPoint previous, int& index)
{
    std::vector<int> starting;
    // Only chains that start at p are considered, so a caller that wants to walk a chain both ways
    // must supply it in both directions.
    ends.ChainsStartingAt(p, starting);
    double bestAngle = DBL_MAX;
    CVectorResultItem* result = nullptr;
    for (int slot : starting) {
        CVectorResultItem* d = chainSlots.GetAt(slot);
        // The index was built once; slots emptied or refilled since are read as they are now.
        if (!d || d->m_points.GetSize() < 2 || !(d->GetFirstPoint() == p)) continue;
        const CPoint second = d->m_points.GetAt(1);
        // Skips the way straight back, such as the reversed copy of the edge just walked.
        if (second == previous) continue;
        const double angle = GetAngleFull(previous.x, previous.y, p.x, p.y, second.x, second.y, true);
        // The strict comparison lets the lowest slot win among equal angles. The index is written
        // only when a chain is found.
        if (angle < bestAngle) {
            bestAngle = angle;
            result = d;
            index = slot;
        }
    }
    return result;
}

// ---- one answer each, over an index built for it

void CRasterVectorProcessing::FindJunctionPoints(const CVectorResultList& list, std::vector<CPoint>& junctions)
{
    // The index is built for this one answer and then discarded. A pass that asks for many chains
    // should keep an index and use the overloads above.
    const CChainEndIndex ends(list.m_chains, false);
    FindJunctionPoints(list.m_chains, ends, junctions);
}

bool CRasterVectorProcessing::IsJunctionPoint(const std::vector<CPoint>& junctions, CPoint p)
{
    for (const CPoint& j : junctions)
        if (j == p) return true;
    return false;
}

CVectorResultItem* CRasterVectorProcessing::FindNearestEnd(const CVectorResultList& list,
                                                           const CVectorResultItem* chain, bool atStart, int& index,
                                                           int tolerance)
{
    // The nearest-end search is the one that calls ChainsNear, and its index is built without the
    // false that the other wrappers pass.
    const CChainEndIndex ends(list.m_chains);
    return FindNearestEnd(list.m_chains, ends, chain, atStart, index, tolerance);
}

CVectorResultItem* CRasterVectorProcessing::FindSoleChainAt(const CVectorResultList& list,
                                                            const CVectorResultItem* chain, CPoint p)
{
    const CChainEndIndex ends(list.m_chains, false);
    return FindSoleChainAt(list.m_chains, ends, chain, p);
}

void CRasterVectorProcessing::JoinChainsAt(CVectorResultList& list, CVectorResultItem* chain,
                                           CVectorResultItem* other, CPoint p)
{
    CChainEndIndex ends(list.m_chains, false);
    JoinChainsAt(list, ends, chain, other, p);
}

CVectorResultItem* CRasterVectorProcessing::FindNextChainByTurn(const CArray<CVectorResultItem*>& chainSlots, CPoint p,
                                                                CPoint previous, int& index)
{
    const CChainEndIndex ends(chainSlots, false);
    return FindNextChainByTurn(chainSlots, ends, p, previous, index);
}
