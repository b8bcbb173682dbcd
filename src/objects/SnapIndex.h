// Nearest-vertex and nearest-segment searches for snapping while
// digitizing, over an R-tree of the vertices and segments of the polylines
// and polygons of one layer of a display list. The tree holds copies of the
// coordinates, never the objects, so a tree that has fallen behind its list
// can give an old point but never touch a deleted object.
//
// The results are those of a scan of the list from the bottom: among the
// lines and polygons of the layer with valid coordinates whose bounds,
// grown by their own width and height, hold the point, the nearest vertex
// (or segment point); ties go to the lower object and its first vertex.
#pragma once

#include "GeometryChanges.h"

#include <plotix_geom/DPoint2.h>
#include <winapi/wintypes.h>

#include <cstdint>
#include <memory>

class CDisplayList;

namespace plotix {

class SnapIndex {
public:
    SnapIndex();
    ~SnapIndex();
    SnapIndex(const SnapIndex&) = delete;
    SnapIndex& operator=(const SnapIndex&) = delete;

    // Indexes the polylines and polygons of the layer.
    void Build(const CDisplayList& list, BYTE layer);
    // Whether the tree was built from this list and layer in its present
    // state (object count, bottom and top object, the list's and the
    // geometry's change counts).
    bool IsCurrent(const CDisplayList& list, BYTE layer) const;

    // The nearest vertex (squared distance in *d2); false when no object's
    // grown bounds hold p.
    bool NearestVertex(const DPoint2& p, DPoint2* out, double* d2 = nullptr) const;
    // The nearest point of the nearest segment.
    bool NearestSegmentPoint(const DPoint2& p, DPoint2* out, double* d2 = nullptr) const;

    // The index of a list, rebuilt when it is not current.
    static const SnapIndex& For(const CDisplayList& list, BYTE layer);

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace plotix
