// The point object of the drawing: one location shown as a symbol of a
// symbol font, in logical and real coordinates, with a polygon-marker flag.
#pragma once

#include "DrawObject.h"

class CDrawMarker : public CDrawObject {
    DECLARE_SERIAL(CDrawMarker)
public:
    CDrawMarker();
    CDrawMarker(const DPoint2& logical, const DPoint2& real, CMarkerAttr attr, BYTE layer);
    ~CDrawMarker() override;

    void Serialize(CArchive& ar) override;
    CDrawObject* Clone() const override;
    void FillPropertySections(IPropertyInspector& inspector, CDisplayList& list) override;
    int LogicalToReal(IObjectCalibration& calib) override;
    void Project(const PositionLib::CoordinateSystemTransformer& transformer) override;
    void RecordReshapeUndo(IUndoStep* undo) override;
    void RecalcBounds() override;
    DPoint2 GetAnchor(int alignment) override;
    void Draw(GraphicsPX& g) override;
    void DrawVertexHandles(GraphicsPX& g) override;
    void AppendXYZData(IXYZData& data, int field, int unit) const override;
    void DrawForExport(GraphicsPX& g, IExportContext& ctx) override;
    void Transform(const DMat2& m) override;
    void UpdateLabels() override;
    void SetLogicalPoint(CPoint p) override;
    void SetPoints(const DPoint2* logical, const DPoint2* real, int count, IUndoStep* undo) override;
    DPoint2* GetLogicalPoints() override { return &m_logical; }
    const DPoint2* GetLogicalPoints() const override { return &m_logical; }
    DPoint2* GetRealPoints() override { return &m_real; }
    const DPoint2* GetRealPoints() const override { return &m_real; }
    int GetPointCount() const override { return 1; }
    void GetCornerPoints(DPoint2& minX, DPoint2& maxX, DPoint2& minY, DPoint2& maxY) const override;
    bool HasEditableVertices() const override { return true; }

    int GetPolygonMarker() const { return m_nPolygonMarker; }
    void SetPolygonMarker(int flag) { m_nPolygonMarker = flag; }

private:
    LONG Size() const;

    DPoint2 m_logical;
    DPoint2 m_real;
    int m_nPolygonMarker = 0;
};

namespace plotix {

// Rebuilds a point object's matrix after a transform m whose point has
// moved to `anchor`: its own scale is kept, its rotation gains m's, and any
// shear or translation of the old matrix is dropped. Nothing happens for an
// identity m or when either matrix cannot be taken apart.
void TurnObjectMatrix(DMat2& matrix, const DMat2& m, const DPoint2& anchor);

}  // namespace plotix
