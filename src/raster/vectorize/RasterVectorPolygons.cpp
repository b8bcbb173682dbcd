// Polygon assembly: the chains that run from one junction to another are
// the edges of a planar network. Each edge, in both directions, starts a
// walk that always takes the smallest clockwise turn; a walk that comes
// back to its start outlines a face (or the outside of a network) and
// becomes a closed chain of the polygon list. Walks that dead-end or run
// into themselves yield nothing and give their edges back.
#include "RasterVectorProcessing.h"

#include "ChainEndIndex.h"

#include <memory>
#include <unordered_set>
#include <utility>

namespace {

// Owns the edges: whatever is left in the array is deleted with it.
struct EdgeArray {
    CArray<CVectorResultItem*> chainSlots;
    ~EdgeArray()
    {
        for (CVectorResultItem* edge : chainSlots.vec()) delete edge;
    }
};

CPoint SecondToLast(const CVectorResultItem& chain) { return chain.m_points.GetAt(chain.m_points.GetSize() - 2); }

}  // namespace

void CRasterVectorProcessing::CreatePolygons(CVectorResultList& list, CVectorResultList& polygons)
{
    ShowText(u"Create Polygons ...");
    std::unordered_set<std::uint64_t> junctions;
    {
        std::vector<CPoint> found;
        FindJunctionPoints(list, found);
        for (CPoint p : found) junctions.insert(PointKey(p));
    }

    EdgeArray edges;
    const int n = list.GetCount();
    for (int slot = 0; slot < n; ++slot) {
        if (!ProgressCheck(slot, n)) return;
        const CVectorResultItem* chain = list.GetAt(slot);
        // An edge needs two points to leave and reach its junctions by.
        if (!chain || chain->m_points.GetSize() < 2) continue;
        if (!junctions.count(PointKey(chain->GetFirstPoint())) || !junctions.count(PointKey(chain->GetLastPoint())))
            continue;
        edges.chainSlots.Add(new CVectorResultItem(chain->m_points));
        auto reversed = std::make_unique<CVectorResultItem>(chain->m_points);
        reversed->Reverse();
        edges.chainSlots.Add(reversed.release());
    }

    auto& chainSlots = edges.chainSlots;
    const CChainEndIndex ends(chainSlots, false);
    CArray<CPoint> path;
    std::vector<std::pair<CVectorResultItem*, int>> used;
    std::unordered_set<std::uint64_t> visited;
    auto putBack = [&] {
        for (auto [edge, slot] : used) chainSlots.SetAt(slot, edge);
        used.clear();
    };
    for (INT_PTR k = 0; k < chainSlots.GetSize(); ++k) {
        CVectorResultItem* first = chainSlots.GetAt(k);
        if (!first) continue;
        path.RemoveAll();
        path.Copy(first->m_points);
        const CPoint start = first->GetFirstPoint();
        CPoint end = first->GetLastPoint();
        CPoint previous = SecondToLast(*first);
        visited.clear();
        visited.insert(PointKey(end));
        used.clear();
        delete first;
        chainSlots.SetAt(k, nullptr);

        int slot = -1;
        CVectorResultItem* next = FindNextChainByTurn(chainSlots, ends, end, previous, slot);
        while (next) {
            next->AppendPointsTo(path, false);
            end = next->GetLastPoint();
            previous = SecondToLast(*next);
            if (end == start) {
                polygons.Add(new CVectorResultItem(path));
                delete next;
                chainSlots.SetAt(slot, nullptr);
                for (auto [edge, at] : used) {
                    delete edge;
                    chainSlots.SetAt(at, nullptr);
                }
                used.clear();
                break;
            }
            used.emplace_back(next, slot);
            visited.insert(PointKey(end));
            chainSlots.SetAt(slot, nullptr);
            int nextSlot = -1;
            CVectorResultItem* after = FindNextChainByTurn(chainSlots, ends, end, previous, nextSlot);
            if (after && visited.count(PointKey(after->GetLastPoint())) && !(after->GetLastPoint() == start)) {
                // the walk would run into itself
                putBack();
                next = nullptr;
                break;
            }
            next = after;
            slot = nextSlot;
        }
        // a dead end gives its edges back; a closed or abandoned walk has none left
        putBack();
        path.RemoveAll();
        visited.clear();
    }
}
