// The georeferenced background image of a project: placed by its world
// rectangle, drawn with page clipping and opacity, clipped to a polygon or
// to its source outline, and reprojected into another coordinate system.
#pragma once

#include "DrawBitmap.h"

class CBitmapBackdrop : public CDrawBitmap {
    DECLARE_SERIAL(CBitmapBackdrop)
public:
    CBitmapBackdrop();
    CBitmapBackdrop(const CBitmapBackdrop& other);
    ~CBitmapBackdrop() override;

    void Serialize(CArchive& ar) override;
    CDrawObject* Clone() const override;
    void FillPropertySections(IPropertyInspector& inspector, CDisplayList& list) override;
    void Project(const PositionLib::CoordinateSystemTransformer& transformer) override;
    CRect GetBounds() const override;
    void RecalcBounds() override;
    void Draw(GraphicsPX& g) override;
    void DrawForExport(GraphicsPX& g, IExportContext& ctx) override;
    void Transform(const DMat2& m) override;
    shr::Mat3d GetMatrix3d() const override;
    DPoint2* GetLogicalPoints() override;
    DPoint2* GetRealPoints() override;
    const DPoint2* GetRealPoints() const override;
    int GetPointCount() const override { return 4; }
    void GetCornerPoints(DPoint2& minX, DPoint2& maxX, DPoint2& minY, DPoint2& maxY) const override;

    void LogicalToPixel(DPoint2* pts, int count) override;
    void PixelToLogical(DPoint2* pts, int count) override;
    CRect LogicalRectToPixelRect(CRect r) override;
    void ClipToPolygon(const DPoint2* pts, int count) override;
    void RemoveClipping() override;
    void ClipToSourceOutline(IObjectDocument* doc) override;
    void GetExtraColorList(std::vector<ImageColorChange>& list) override;

    CPoint LogicalToPixelPoint(CPoint p);
    void TransformWorldExtents(const DMat2& m);
    void ResetClipToExtents(bool reset);
    bool HasSourceExtents() const { return !m_rcSourceExtents.IsBogus(); }
    bool CropToPixelRect(vtd::GBitmapImage& target, const CRect& rect);
    CString GetColorFormatName();

private:
    void DrawClipped(GraphicsPX& g, bool forExport);
    CString DescribeImage() const override;
};

// The property inspector's side for image backdrops: inspectors that
// offer the "Image Item Properties" section implement it beside
// IPropertyInspector.
class IImagePropertyInspector {
public:
    virtual ~IImagePropertyInspector() = default;
    virtual void AddBitmapItemSection(CDisplayList& list, const char16_t* title) = 0;
};
