// Posted data: one object of many points, each with a value kept as text,
// drawn as one symbol at every point (or at every n-th point of a large
// set). Gridding reads the points with their values as (x, y, z) data.
#pragma once

#include "DrawObject.h"
#include "VertexObject.h"

#include <mfc/Collections.h>

#include <boost/noncopyable.hpp>

class CDrawPostObj : public CDrawObject, private boost::noncopyable {
    DECLARE_SERIAL(CDrawPostObj)
public:
    CDrawPostObj();
    // The points serve as logical and real points; the values are either
    // none or one per point (else an internal error, and nothing is built).
    CDrawPostObj(const CArray<DPoint2>& pts, CMarkerAttr attr, BYTE layer, const CStringArray& dataArray);
    ~CDrawPostObj() override;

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
    void SetPoints(const DPoint2* logical, const DPoint2* real, int count, IUndoStep* undo) override;
    DPoint2* GetLogicalPoints() override { return m_vtx.WritableLogical(); }
    const DPoint2* GetLogicalPoints() const override { return m_vtx.m_drawPts.data(); }
    DPoint2* GetRealPoints() override { return m_vtx.WritableReal(); }
    const DPoint2* GetRealPoints() const override { return m_vtx.m_realPts.data(); }
    int GetPointCount() const override { return m_vtx.m_ptCount; }
    bool HasEditableVertices() const override { return true; }

    // Every n-th point shows the symbol: 1 every point, 0 none (and no labels).
    int GetPointFrequency() const { return m_pointFrequency; }
    void SetPointFrequency(int n) { m_pointFrequency = n; }
    // The value itself, for an undo record of its bytes.
    int* GetPointFrequencyField() { return &m_pointFrequency; }
    const CStringArray& GetDataValues() const { return m_dataValues; }

private:
    // The indices of the points that show the symbol.
    std::vector<DPoint2> DrawnPoints() const;
    void DrawSymbols(GraphicsPX& g) const;

    CVertexObject m_vtx;
    CStringArray m_dataValues;
    int m_pointFrequency = 1;
};
