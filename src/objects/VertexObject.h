// The vertices that polylines and polygons share: logical and real points
// of equal count, and the control points of a shape digitized as a spline,
// with what both objects do the same way with them (records, calibration
// and projection of the points, handles, extents, transforms, undo of a
// point change, the refit after a reshape). Each of the two objects holds
// one as a member; what differs between them (rings, cached ends,
// measures, bounds) stays in the object. Not an object of the drawing.
#pragma once

#include "DrawObject.h"

#include <mfc/Collections.h>

#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

class CVertexObject {
public:
    // Both point sets from `count` points each.
    void Assign(const DPoint2* logical, const DPoint2* real, int count);
    // Integer logical points and real points of equal size.
    void Assign(const CArray<CPoint>& logical, const CArray<DPoint2>& real);

    // The n (logical, real) pairs of a record, checked to be there first;
    // the count becomes n. Answers what the reading found: whether every
    // coordinate is finite, and then the extents of the logical points.
    struct PairsRead {
        bool finite = true;
        double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    };
    PairsRead ReadPointPairs(CArchive& ar, int n);
    void WritePointPairs(CArchive& ar) const;

    // Real points through the calibration; a point that could not be
    // converted marks the owner invalid and answers 3, else the count.
    int LogicalToReal(CDrawObject& owner, IObjectCalibration& calib);
    // The real points through the transform, and the logical points with
    // them; a failure marks the owner invalid.
    void ProjectToLogical(CDrawObject& owner, const PositionLib::CoordinateSystemTransformer& t);
    // New points, the old ones recorded in the undo step first; false for
    // missing arrays or a negative count (nothing changes).
    bool SetPoints(CDrawObject& owner, const DPoint2* logical, const DPoint2* real, int count, IUndoStep* undo);
    // The logical points through the matrix, and the owner's labels with them.
    void Transform(CDrawObject& owner, const DMat2& m);
    // The reshaped logical points replace the old ones (count included).
    void TakeReshaped(std::vector<DPoint2> logical);
    // The projected points become both the real and the logical points.
    void TakeProjected(std::vector<DPoint2> pts);
    // The real points become the map coordinates of the logical points.
    void RefitRealPoints(IObjectDocument& doc);

    void DrawVertexHandles(const CDrawObject& owner, GraphicsPX& g) const;
    void GetCornerPoints(DPoint2& minX, DPoint2& maxX, DPoint2& minY, DPoint2& maxY) const;
    // The bounding rectangle of the logical points; (0, 0, 0, 0) for none.
    DRect GetPointExtents() const;

    // Appends control points of a spline; fewer than 2 do nothing.
    void AppendSplinePoints(const POINT* pts, int count);

    // The points for writing: the geometry change count moves first, so
    // that indexes of the points are rebuilt.
    DPoint2* WritableLogical();
    DPoint2* WritableReal();

    std::vector<DPoint2> m_drawPts;
    std::vector<DPoint2> m_realPts;
    int m_ptCount = 0;
    std::vector<DPoint2> m_splinePts;

private:
    // Assigning a vertex object (an undo restoring a copy, say) changes its
    // points: the geometry change count moves.
    struct ChangeNote {
        ChangeNote() = default;
        ChangeNote(const ChangeNote&) = default;
        ChangeNote& operator=(const ChangeNote&);
    };
    ChangeNote m_changeNote;
};

// Helpers of the vertex objects that need no vertices.
namespace vertexobj {

// The legacy int32 and nested display list of versions 271 to 281, read and dropped.
void SkipLegacyBlock(CArchive& ar);
// The measures of real points in document units: the calibration's
// logarithmic axes undone, projected to geographic for latitude/longitude
// documents and converted from calibration units to document units.
struct MeasureInput {
    std::vector<DPoint2> pts;
    CALIB_UNITS calibUnits = CALIB_NONE;
    CALIB_UNITS docUnits = CALIB_NONE;
    bool toGeographic = false;
    // The points are longitudes and latitudes in degrees: lengths are
    // measured on the ellipsoid (GeographicLength).
    bool geographic = false;
};
// A line of geographic points (a ring when closed) measured along the
// ellipsoid of the calibration, in the document's GeographicLengthUnit.
double GeographicLength(const MeasureInput& in, const DPoint2* pts, int count, bool closed);
// Real points converted for measuring; `excludeNone` leaves calibration
// unit None out of the projection to geographic (the polygon's rule).
MeasureInput PrepareMeasure(const std::vector<DPoint2>& real, bool excludeNone);
// The same into `in`, whose point array is reused: for a caller that keeps
// one between measures.
void PrepareMeasure(const std::vector<DPoint2>& real, bool excludeNone, MeasureInput& in);
void AddContextItems(IObjectMenu& menu, std::initializer_list<std::pair<UINT, const char16_t*>> items);
// Bounds of logical points, inflated by half the line width and widened by
// 2 where they have no extent.
CRect InflatedBounds(DRect r, double halfWidth);
// Every attached label re-placed at its owner.
void PlaceLabels(CDrawObject& obj);

}  // namespace vertexobj
