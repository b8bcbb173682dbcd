// The abstract base of the raster objects of a display list: placement of
// the image in object coordinates, its world rectangle, an optional
// clipping polygon, colour changes, opacity and the warp control points of
// an image registration, with the operations for pixel access and for
// mapping between pixel and logical coordinates.
#pragma once

#include "CachedBitmap.h"
#include "DrawObject.h"

#include <memory>
#include <vector>

// A colour of an image made transparent or replaced.
struct ImageColorChange {
    COLORREF colour = 0;
    int tolerance = 0;
    int alpha = 255;
    bool replace = false;
    COLORREF newColour = 0;
    bool operator==(const ImageColorChange& o) const
    {
        return colour == o.colour && tolerance == o.tolerance && alpha == o.alpha && replace == o.replace &&
               newColour == o.newColour;
    }
};

// What the raster objects need of the program beyond the document services.
class IImageServices {
public:
    virtual ~IImageServices() = default;
    // The background colour of pixels outside images ("Warp Color").
    virtual COLORREF GetWarpColor() const = 0;
    // The document's "Show Image on Screen" switch.
    virtual bool ShowImagesOnScreen() const = 0;
    // The document's page rectangle in logical units.
    virtual CRect GetPageRect() const = 0;
    // Latitude/longitude to the projected system of the current
    // calibration, in place; false when it has no projection or a point fails.
    virtual bool GeographicToProjected(DPoint2* pts, int count) = 0;
    virtual bool IsProgrammerEnvironment() const = 0;
};

namespace objsvc {
// Installs the image services (the caller keeps them); without any,
// pixels outside images are black, images are shown, the page is empty,
// nothing is projected and the program is not in a programmer environment.
void SetImageServices(IImageServices* services);
IImageServices* GetImageServices();
}  // namespace objsvc

class CDrawBitmapBase : public CDrawObject {
    DECLARE_SERIAL(CDrawBitmapBase)
public:
    CDrawBitmapBase();
    CDrawBitmapBase(const CDrawBitmapBase& other);
    CDrawBitmapBase& operator=(const CDrawBitmapBase& other);
    ~CDrawBitmapBase() override;

    // ---- operations of CDrawObject
    void Serialize(CArchive& ar) override;
    CDrawObject* Clone() const override;
    void Project(const PositionLib::CoordinateSystemTransformer& transformer) override;
    void RecalcBounds() override;
    void Draw(GraphicsPX& g) override;
    void DrawVertexHandles(GraphicsPX& g) override;
    using CDrawObject::GetLogicalPoints;
    using CDrawObject::GetRealPoints;
    const DPoint2* GetLogicalPoints() const override;
    const DPoint2* GetRealPoints() const override;

    // ---- raster operations
    virtual void LogicalToPixel(DPoint2* pts, int count);
    virtual void PixelToLogical(DPoint2* pts, int count);
    virtual CRect LogicalRectToPixelRect(CRect r);
    // Sampling modes: 0 nearest, 1 bilinear, 2 cubic convolution.
    virtual PixelBGRA GetPixelAt(double x, double y, int mode, CBitmapPixelAccess& access);
    virtual PixelBGRA GetPixelAt(double x, double y, int mode);
    virtual void ClipToPolygon(const DPoint2* pts, int count);
    virtual void RemoveClipping();
    virtual CPoint GetDefaultOffset(int unused);
    virtual PixelBGRA GetDefaultColor(int x, int y);
    virtual void SetPixel(int x, int y, PixelBGRA colour);
    virtual CSize GetPixelSize();
    virtual DRect GetDefaultExtent(int a, int b);
    virtual bool TestDefault(int a, int b, int c);
    virtual void ClipToSourceOutline(IObjectDocument* doc);
    virtual vtd::GBitmapImage* GetImage();
    virtual void Optimize();
    virtual void GetExtraColorList(std::vector<ImageColorChange>& list);

    // ---- world rectangle, opacity, warp points
    // Stores the rectangle (normalized unless bogus) and logs it.
    void SetWorldExtents(const DRect& r);
    const DRect* GetWorldExtentsPtr() const { return &m_rcWorld; }
    double GetOpacity() const { return m_dOpacity; }
    void SetOpacity(double opacity) { m_dOpacity = opacity; }
    double GetOpacityPercent() const { return m_dOpacity * 100.0; }
    void SetOpacityPercent(double p) { m_dOpacity = p / 100.0; }
    void SetWarpPoints(const std::vector<DPoint2>& points) { m_WarpPoints = points; }
    void ClearWarpPoints() { m_WarpPoints.clear(); }
    const std::vector<DPoint2>& GetWarpPoints() const { return m_WarpPoints; }
    void ClearTransparentColors() { m_ColorChanges.clear(); }

    // Replaces the clipping polygon by a copy of the points.
    void SetClipPoints(const DPoint2* pts, int count);

    DWORD m_nReserved = 0;
    DRect m_rcImage;
    DRect m_rcSourceExtents;
    bool m_bGeoReferenced = false;
    int m_nDrawPts = 0;
    DPoint2 m_Corners[4];
    std::unique_ptr<DPoint2[]> m_pDrawPts;
    int m_nWidth = 0;
    int m_nHeight = 0;
    bool m_bClipped = false;
    std::vector<ImageColorChange> m_ColorChanges;
    CString m_strFileName;
    CString m_strSourceName;
    double m_dOpacity = 1.0;

protected:
    DRect m_rcWorld;
    std::vector<DPoint2> m_WarpPoints;
};

// Stored forms shared by the raster records: a u32 count checked against
// the largest storable sequence, and one checked against what remains.
void WriteSequenceCount(CArchive& ar, std::size_t count);
DWORD ReadSequenceCount(CArchive& ar, std::size_t itemSize);
