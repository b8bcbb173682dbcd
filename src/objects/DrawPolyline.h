// The open line of the drawing: vertices in logical and real coordinates,
// stroked with a line attribute, with a cached length and cached real end
// points, and, for a line digitized as a spline, its control points.
#pragma once

#include "DrawObject.h"
#include "VertexObject.h"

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
    DPoint2* GetLogicalPoints() override { return m_vtx.WritableLogical(); }
    const DPoint2* GetLogicalPoints() const override { return m_vtx.m_drawPts.data(); }
    DPoint2* GetRealPoints() override { return m_vtx.WritableReal(); }
    const DPoint2* GetRealPoints() const override { return m_vtx.m_realPts.data(); }
    int GetPointCount() const override { return m_vtx.m_ptCount; }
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
    void AppendSplinePoints(const POINT* pts, int count) { m_vtx.AppendSplinePoints(pts, count); }
    const std::vector<DPoint2>& GetSplinePoints() const { return m_vtx.m_splinePts; }
    // The bounding rectangle of the logical points; (0, 0, 0, 0) for none.
    void GetPointExtents(DRect& r) const { r = m_vtx.GetPointExtents(); }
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
    // The bounds from the extents of the logical points.
    void SetBoundsFromExtents(const DRect& r);

    CVertexObject m_vtx;
    DPoint2 m_realStart;
    DPoint2 m_realEnd;
    double m_length = 0.0;
};
