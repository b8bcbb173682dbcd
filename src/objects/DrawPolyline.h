// The open line of the drawing: vertices in logical and real coordinates,
// stroked with a line attribute, with a cached length and cached real end
// points, and, for a line digitized as a spline, its control points.
#pragma once

#include "DrawObject.h"

#include <mfc/Collections.h>

class CDrawPolyline : public CDrawObject {
    DECLARE_SERIAL(CDrawPolyline)
public:
    // An empty polyline (for loading).
    CDrawPolyline();
    // Integer logical points and real points, of equal size and at least 2.
    CDrawPolyline(const CArray<CPoint>* drawPts, const CArray<DPoint2>* realPts, const CLineAttr& line, BYTE layer);
    // One array of at least 2 points for both coordinate sets.
    static CDrawPolyline* CDrawPolylineSameCoords(const CArray<DPoint2>* pts, const CLineAttr& line, BYTE layer);
    // Raw arrays of count >= 2 points.
    static CDrawPolyline* CDrawPolylineFromArrays(const DPoint2* logical, const DPoint2* real, int count,
                                                  const CLineAttr& line, BYTE layer);
    ~CDrawPolyline() override;

    void Serialize(CArchive& ar) override;
    CDrawObject* Clone() const override;
    void FillPropertySections(IPropertyInspector& inspector, CDisplayList& list) override;
    int LogicalToReal(IObjectCalibration& calib) override;
    void Project(const PositionLib::CoordinateSystemTransformer& transformer) override;
    void ProjectToLogical(const PositionLib::CoordinateSystemTransformer& transformer) override;
    void RecordReshapeUndo(IUndoStep* undo) override;
    void RecalcBounds() override;
    void Draw(GraphicsPX& g) override;
    void DrawVertexHandles(GraphicsPX& g) override;
    void AppendXYZData(IXYZData& data, int field, int unit) const override;
    void DrawForExport(GraphicsPX& g, IExportContext& ctx) override;
    void Transform(const DMat2& m) override;
    void UpdateLabels() override;
    int BakeMatrix(IObjectView* view, IUndoStep* undo) override;
    void SetPoints(const DPoint2* logical, const DPoint2* real, int count, IUndoStep* undo) override;
    double GetLength() const override { return m_length; }
    void RecalcMeasures() override;
    void GetParts(std::vector<DPoint2> parts) override;
    void AppendParts(std::vector<DPoint2>& parts) const override;
    void ClearParts() override;
    DPoint2* GetLogicalPoints() override { return m_drawPts.data(); }
    const DPoint2* GetLogicalPoints() const override { return m_drawPts.data(); }
    DPoint2* GetRealPoints() override { return m_realPts.data(); }
    const DPoint2* GetRealPoints() const override { return m_realPts.data(); }
    int GetPointCount() const override { return m_ptCount; }
    void AddContextMenuItems(IObjectMenu& menu) override;
    void GetCornerPoints(DPoint2& minX, DPoint2& maxX, DPoint2& minY, DPoint2& maxY) const override;
    bool HasEditableVertices() const override { return true; }

    // The first and last logical vertex through the document's
    // logical-to-world matrix; empties the control points.
    void UpdateRealEndPoints();
    DPoint2 GetRealStartPoint() const { return m_realStart; }
    DPoint2 GetRealEndPoint() const { return m_realEnd; }
    // Sets the cached start (`start`) or end point.
    void SetCachedEndPoint(bool start, const DPoint2& p) { (start ? m_realStart : m_realEnd) = p; }
    // Appends control points of a spline; fewer than 2 do nothing.
    void AppendSplinePoints(const POINT* pts, int count);
    const std::vector<DPoint2>& GetSplinePoints() const { return m_splinePts; }
    // The bounding rectangle of the logical points; (0, 0, 0, 0) for none.
    void GetPointExtents(DRect& r) const;
    // Bounds of the points under the object matrix, grown by half the line
    // width (at least 2 each way), without labels.
    CRect RecalcLineBounds() const;
    // Where a label of half width and height goes (DrawPlineLabel.cpp):
    // along the line at a line position, or at an extents position.
    void GetLabelPlacement(int fromExtents, int linePosition, int extentsPosition, double halfWidth,
                           double halfHeight, DPoint2& point, double& angle, bool angleFixed) const;

protected:
    void CommonSetup(const CLineAttr& line, BYTE layer);
    void Finish();
    void ReadLegacyBlock(CArchive& ar);

    std::vector<DPoint2> m_drawPts;
    std::vector<DPoint2> m_realPts;
    DPoint2 m_realStart;
    DPoint2 m_realEnd;
    int m_ptCount = 0;
    double m_length = 0.0;
    std::vector<DPoint2> m_splinePts;
};

// Shared by polylines and polygons.
namespace vertexobj {

// Reads n pairs (logical, real) after checking that they are there.
void ReadPointPairs(CArchive& ar, int n, std::vector<DPoint2>& logical, std::vector<DPoint2>& real);
void WritePointPairs(CArchive& ar, const std::vector<DPoint2>& logical, const std::vector<DPoint2>& real, int n);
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
};
// Real points converted for measuring; `excludeNone` leaves calibration
// unit None out of the projection to geographic (the polygon's rule).
MeasureInput PrepareMeasure(const std::vector<DPoint2>& real, bool excludeNone);
// Sets the status to 3 when a real vertex is DBL_MAX; the count otherwise.
int CheckRealPoints(CDrawObject& obj, const std::vector<DPoint2>& real, int count);
void ProjectToLogical(CDrawObject& obj, std::vector<DPoint2>& real, std::vector<DPoint2>& logical, int count,
                      const PositionLib::CoordinateSystemTransformer& t);
void DrawVertexHandles(const CDrawObject& obj, GraphicsPX& g, const std::vector<DPoint2>& pts, int count);
void AddContextItems(IObjectMenu& menu, std::initializer_list<std::pair<UINT, const char16_t*>> items);
void CornerPoints(const std::vector<DPoint2>& real, int count, DPoint2& minX, DPoint2& maxX, DPoint2& minY,
                  DPoint2& maxY);
// Bounds of logical points, inflated by half the line width and widened by
// 2 where they have no extent.
CRect InflatedBounds(DRect r, double halfWidth);
// The logical points through the matrix, and the labels with them.
void TransformLogical(CDrawObject& obj, std::vector<DPoint2>& logical, int count, const DMat2& m);
// Every attached label re-placed at its owner.
void PlaceLabels(CDrawObject& obj);
// Appends integer control points; fewer than 2 do nothing.
void AppendSplinePoints(std::vector<DPoint2>& ctrl, const POINT* pts, int count);

}  // namespace vertexobj
