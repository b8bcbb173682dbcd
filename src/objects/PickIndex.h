// An R-tree of the bounds of the objects of one display list, for picking.
// It answers only while it is current: built from the list as it stands,
// with no object added, removed or reordered since (the list's change
// count) and no bounds changed anywhere since (the geometry change count,
// which every change of an object's bounds bumps). A stale index answers
// nothing and the caller scans the list; it is rebuilt when a second query
// finds the list unchanged since the first, so that a run of picks between
// edits pays for one build and a pick after each edit costs no more than a
// scan. Like the list, it belongs to the UI thread.
#pragma once

#include <mfc/Geometry.h>

#include <cstdint>
#include <memory>
#include <vector>

class CDisplayList;
class CDrawObject;

namespace plotix {

class PickIndex {
public:
    // Lists shorter than this are always scanned.
    static constexpr int kMinObjects = 256;

    PickIndex();
    ~PickIndex();
    PickIndex(const PickIndex&) = delete;
    PickIndex& operator=(const PickIndex&) = delete;

    // The objects of the list whose bounds may meet r (a superset of those
    // whose bounds intersect it), from the top of the list to the bottom.
    // False when the index is not current: the caller scans the list.
    bool Candidates(const CDisplayList& list, const CRect& r, std::vector<CDrawObject*>& out);

    // Whether the index was built from the list in its present state.
    bool IsCurrent(const CDisplayList& list) const;
    void Build(const CDisplayList& list);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace plotix
