/*
 * Stores traced pixel chains: points collect in a pending buffer, and CommitPending either copies
 * them into a new chain owned by the list or drops them. The instantiations at the end supply the
 * template bodies that the header declares extern.
 */
#include "VectorResult.h"

#include <algorithm>

template <typename P>
void CVectorChain<P>::Reverse()
{
    std::reverse(m_points.vec().begin(), m_points.vec().end());
}

template <typename P>
void CVectorChain<P>::AppendPointsTo(CArray<P>& target, bool reversed)
{
    auto& to = target.vec();
    const auto& from = m_points.vec();
    if (reversed)
        to.insert(to.end(), from.rbegin(), from.rend());
    else
        to.insert(to.end(), from.begin(), from.end());
}

template <typename Item>
void CVectorChainList<Item>::RemoveAllChains()
{
    for (Item*& chain : m_chains.vec()) {
        // Deleting a null slot does nothing, so slots emptied by clean-up passes need no test.
        delete chain;
        chain = nullptr;
    }
    m_chains.RemoveAll();
}

void CVectorResultList::ReversePending() { std::reverse(m_pending.vec().begin(), m_pending.vec().end()); }

void CVectorResultList::CommitPending()
{
    const auto& pending = m_pending.vec();
    const std::size_t n = pending.size();
    if (n <= 1 || pending.front() == pending.back()) {
        ClearPending();
        return;
    }
    if (n == 2 && GetCount() > 0) {
        // The same segment as the last chain, in either direction.
        const CVectorResultItem* last = GetAt(GetCount() - 1);
        if (last && last->m_points.GetSize() == 2) {
            auto isEnd = [last](const CPoint& p) {
                return p == last->m_points.GetAt(0) || p == last->m_points.GetAt(1);
            };
            // The two pending points differ after the first check, so two matches mean the same
            // segment: after A-B, both A-B and B-A are dropped.
            if (isEnd(pending[0]) && isEnd(pending[1])) {
                ClearPending();
                return;
            }
        }
    }
    Add(new CVectorResultItem(m_pending));
}

template class CVectorChain<CPoint>;
template class CVectorChain<DPoint2>;
template class CVectorChainList<CVectorResultItem>;
template class CVectorChainList<CVectorResultItemDouble>;
