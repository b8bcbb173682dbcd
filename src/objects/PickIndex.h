// An R-tree of the bounds of the objects of one display list, for picking,
// with the boxes of runs of a few segments of each line and polygon, so
// that a pick at a point measures only the segments that may be nearest.
// It answers only while it is current: built from the list as it stands,
// with no object added, removed or reordered since (the list's change
// count) and no bounds or vertices changed anywhere since (the geometry
// change count, which every change of an object's bounds and every change
// of, or writable access to, its points bumps). A stale index answers
// nothing and the caller scans the list; it is rebuilt when a second query
// finds the list unchanged since the first, so that a run of picks between
// edits pays for one build and a pick after each edit costs no more than a
// scan. Like the list, it belongs to the UI thread.
#pragma once

#include <mfc/Geometry.h>
#include <plotix_geom/DPoint2.h>

#include <cstdint>
#include <memory>
#include <vector>

class CDisplayList;
class CDrawObject;

namespace plotix {

// How far a pick at c finds obj, squared: the nearest segment of a line or
// polygon, the bounds centre of any other object.
double PickDistance(const CDrawObject& obj, const DPoint2& c);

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

    // The object a pick in r (touching) takes: of the objects whose bounds
    // meet r, the one PickDistance finds nearest the centre of r, the upper
    // one on ties; null when there is none. The pieces that meet r answer
    // most picks; when nothing among them lies nearer than the nearer side
    // of r (a line whose segments all lie outside r might be nearer), the
    // pieces of larger squares around the centre are measured. False when
    // the index is not current: the caller asks Candidates and measures them.
    bool PickNearest(const CDisplayList& list, const CRect& r, CDrawObject*& out);

    // Whether the index was built from the list in its present state.
    bool IsCurrent(const CDisplayList& list) const;
    void Build(const CDisplayList& list);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace plotix
