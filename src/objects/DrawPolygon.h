// The closed, filled area of the drawing: one ring or several (islands and
// lakes), stroked with a line attribute and filled with a fill attribute,
// with its perimeter, area and winding direction in document units.
#pragma once

#include "DrawObject.h"
#include "VertexObject.h"

#include <mfc/Collections.h>

#include <memory>

namespace geom {
class GpcPolygon;
}

class CDrawPolygon : public CDrawObject {
    DECLARE_SERIAL(CDrawPolygon)
public:
    // An empty polygon (for loading).
    CDrawPolygon();
    // Integer logical points and real points of equal size. The part sizes
    // are taken when the part count is above 1; they must add up to the
    // point count.
    CDrawPolygon(const CArray<CPoint>* drawPts, const CArray<DPoint2>* realPts, const CLineAttr& line,
                 const CFillAttr& fill, BYTE layer, int partCount = 1, const int* partSizes = nullptr);
    static CDrawPolygon* CDrawPolygonFromArrays(const DPoint2* logical, const DPoint2* real, int count,
                                                const CLineAttr& line, const CFillAttr& fill, BYTE layer,
                                                int partCount = 1, const int* partSizes = nullptr);
    static CDrawPolygon* CDrawPolygonSameCoords(const CArray<DPoint2>* pPts, const CLineAttr& line,
                                                const CFillAttr& fill, BYTE layer, int partCount = 1,
                                                const int* partSizes = nullptr);
    ~CDrawPolygon() override;

    void Serialize(CArchive& ar) override;
    CDrawObject* Clone() const override;
    void FillPropertySections(IPropertyInspector& inspector, CDisplayList& list) override;
    int LogicalToReal(IObjectCalibration& calib) override;
    void Project(const PositionLib::CoordinateSystemTransformer& transformer) override;
    void ProjectToLogical(const PositionLib::CoordinateSystemTransformer& transformer) override;
    void RecordReshapeUndo(IUndoStep* undo) override;
    void RecalcBounds() override;
    DPoint2 GetAnchor(int alignment) override;
    void Draw(GraphicsPX& g) override;
    void DrawVertexHandles(GraphicsPX& g) override;
    void AppendXYZData(IXYZData& data, int field, int unit) const override;
    void DrawForExport(GraphicsPX& g, IExportContext& ctx) override;
    void Transform(const DMat2& m) override;
    void UpdateLabels() override;
    int BakeMatrix(IObjectView* view, IUndoStep* undo) override;
    void SetPoints(const DPoint2* logical, const DPoint2* real, int count, IUndoStep* undo) override;
    double GetLength() const override { return m_perimeter; }
    double GetArea() const override { return m_area; }
    int GetDirection() const override { return m_direction; }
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

    int GetPartCount() const { return m_partCount; }
    // The sizes of the rings; empty for a one-part polygon.
    const std::vector<int>& GetPartCounts() const { return m_partSizes; }
    bool HasMultipleParts() const { return m_partCount > 1; }
    // The n sizes must add up to the point count.
    void SetPartSizes(const int* sizes, int n);
    void AppendSplinePoints(const POINT* pts, int count) { m_vtx.AppendSplinePoints(pts, count); }
    const std::vector<DPoint2>& GetSplinePoints() const { return m_vtx.m_splinePts; }
    void GetPointExtents(DRect& r) const { r = m_vtx.GetPointExtents(); }
    // The bounds under the object matrix, without labels.
    CRect RecalcLineBounds() const;

    // The logical rings as a clipper polygon, owned by the caller.
    geom::GpcPolygon* MakeGpcPolygon() const;
    // Adds the logical rings to the clipper polygon.
    void AddToGpcPolygon(geom::GpcPolygon& gpc) const;


    friend void CombineIslandsLakes(IObjectDocument& doc);
    friend void SplitIslandsLakes(IObjectDocument& doc);

protected:
    void CommonSetup(const CLineAttr& line, const CFillAttr& fill, BYTE layer, int partCount, const int* partSizes);
    void Finish();
    // The rings as (first index, size) pairs.
    std::vector<std::pair<int, int>> Rings() const;

    CVertexObject m_vtx;
    int m_partCount = 0;
    std::vector<int> m_partSizes;
    double m_perimeter = 0.0;
    double m_area = 0.0;
    int m_direction = -1;
};

// Joins the selected polygons of the document's list into one multi-part
// polygon (the rings in selection order, the attributes and layer of the
// first), with undo.
void CombineIslandsLakes(IObjectDocument& doc);
// Splits the one selected multi-part polygon into one polygon per ring, with
// undo; a single ring changes nothing.
void SplitIslandsLakes(IObjectDocument& doc);
