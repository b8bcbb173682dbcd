// CChainEndIndex: where the ends of the chains in a slot array lie, so that
// the endpoint operations of CRasterVectorProcessing ask an index instead
// of scanning every slot: a hash of end points for exact look-ups and an
// R-tree for look-ups within a tolerance. Answers come as slot numbers in
// ascending order, so callers apply the scan's tie rules unchanged.
//
// The index reads the slots it was built over; whoever changes a chain's
// ends or a slot calls Update for that slot. Null slots and empty chains
// have no ends.
#pragma once

#include "VectorResult.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

// A point as one hash key: x in the high 32 bits, y in the low.
inline std::uint64_t PointKey(CPoint p)
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(p.x)) << 32) | static_cast<std::uint32_t>(p.y);
}

class CChainEndIndex {
public:
    explicit CChainEndIndex(const CArray<CVectorResultItem*>& chainSlots, bool withTree = true);
    ~CChainEndIndex();
    CChainEndIndex(const CChainEndIndex&) = delete;
    CChainEndIndex& operator=(const CChainEndIndex&) = delete;

    // Re-reads the slot after its chain moved an end, grew, was deleted or replaced.
    void Update(int slot);

    // Slots of the chains with an end at p (each once), ascending.
    void ChainsAt(CPoint p, std::vector<int>& out) const;
    // How many chains have an end at p.
    int CountChainsAt(CPoint p) const;
    // Slots of the chains whose first point is p, ascending.
    void ChainsStartingAt(CPoint p, std::vector<int>& out) const;
    // Slots of the chains with an end inside the square p ± tolerance, ascending.
    void ChainsNear(CPoint p, double tolerance, std::vector<int>& out) const;
    // The first slot that holds the chain, or -1.
    int SlotOf(const CVectorResultItem* chain) const;

private:
    struct Tree;  // the R-tree of end points, each with slot * 2 + (0 first, 1 last)
    struct Value {
        CPoint p;
        std::uint32_t code;
    };

    struct Ends {
        CPoint first, last;
        bool present = false;
    };

    // Indexes the slot's ends; with `bulk` the tree entries are collected there instead.
    void Insert(int slot, std::vector<Value>* bulk = nullptr);
    void Remove(int slot);
    static void EraseOne(std::vector<std::uint32_t>& codes, std::uint32_t code);

    const CArray<CVectorResultItem*>& m_slots;
    bool m_withTree;
    std::vector<Ends> m_ends;
    // end point -> codes (slot * 2 + end) of the ends there
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> m_at;
    // the chain each slot held when it was last read, and its inverse
    std::vector<const CVectorResultItem*> m_chainAt;
    std::unordered_map<const CVectorResultItem*, std::vector<int>> m_slotsOf;
    std::unique_ptr<Tree> m_tree;
};
