// Point chains of raster vectorizing: CVectorResultItem, an open chain of
// pixel points, and CVectorResultList, the list that owns such chains and
// holds the trace being built. The clean-up passes leave null slots behind
// rather than compacting the list, so slot indices stay valid during a pass.
//
// CVectorResultItemDouble and CVectorResultListDouble are the same pair in
// double precision, for polygon building in spatial editing.
#pragma once

#include <mfc/Collections.h>
#include <mfc/Geometry.h>
#include <plotix_geom/DPoint2.h>

template <typename P>
class CVectorChain {
public:
    CVectorChain() = default;
    explicit CVectorChain(const CArray<P>& points) { m_points.Copy(points); }

    // Reverses the order of the points in place.
    void Reverse();
    // Appends every point to `target`, last to first when `reversed`.
    void AppendPointsTo(CArray<P>& target, bool reversed);
    // The chain must not be empty.
    P GetFirstPoint() const { return m_points.GetAt(0); }
    P GetLastPoint() const { return m_points.GetAt(m_points.GetSize() - 1); }

    CArray<P> m_points;
};

using CVectorResultItem = CVectorChain<CPoint>;
using CVectorResultItemDouble = CVectorChain<DPoint2>;

// The owning list of chains; slots may hold null.
template <typename Item>
class CVectorChainList {
public:
    CVectorChainList() = default;
    ~CVectorChainList() { RemoveAllChains(); }
    CVectorChainList(const CVectorChainList&) = delete;
    CVectorChainList& operator=(const CVectorChainList&) = delete;

    // Deletes every chain and empties the slots.
    void RemoveAllChains();
    // Slots, null ones included.
    int GetCount() const { return static_cast<int>(m_chains.GetSize()); }
    // Null for an index that is not a slot.
    Item* GetAt(int index) const { return index >= 0 && index < GetCount() ? m_chains.GetAt(index) : nullptr; }
    // Stores the pointer without deleting the old chain; ignored outside the slots.
    void SetAt(int index, Item* chain)
    {
        if (index >= 0 && index < GetCount()) m_chains.SetAt(index, chain);
    }
    // Appends a slot; the list takes ownership.
    void Add(Item* chain) { m_chains.Add(chain); }

    CArray<Item*> m_chains;
};

using CVectorResultListDouble = CVectorChainList<CVectorResultItemDouble>;

// The pixel chain list, which also builds the chains of tracing.
class CVectorResultList : public CVectorChainList<CVectorResultItem> {
public:
    void AddPending(CPoint p) { m_pending.Add(p); }
    void ReversePending();
    void ClearPending() { m_pending.RemoveAll(); }
    // Turns the pending trace into a new chain, unless it has at most one
    // point, returns to its start, or repeats the two-point chain of the
    // last slot in either direction; those empty the buffer instead. A
    // chain that is made leaves the buffer as it was.
    void CommitPending();

    CArray<CPoint> m_pending;
};

extern template class CVectorChain<CPoint>;
extern template class CVectorChain<DPoint2>;
extern template class CVectorChainList<CVectorResultItem>;
extern template class CVectorChainList<CVectorResultItemDouble>;
