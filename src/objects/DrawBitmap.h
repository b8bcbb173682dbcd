// The raster object that owns pixels: one working image drawn into a box
// of object coordinates, single-pixel reads with three sampling modes,
// colour changes, and the image stored in the project file.
#pragma once

#include "DrawBitmapBase.h"

class CDrawBitmap : public CDrawBitmapBase {
    DECLARE_SERIAL(CDrawBitmap)
public:
    CDrawBitmap();
    CDrawBitmap(const CDrawBitmap& other);
    ~CDrawBitmap() override;

    void Serialize(CArchive& ar) override;
    CDrawObject* Clone() const override;
    void RecalcBounds() override;
    void Draw(GraphicsPX& g) override;
    void DrawVertexHandles(GraphicsPX& g) override;

    PixelBGRA GetPixelAt(double x, double y, int mode, CBitmapPixelAccess& access) override;
    PixelBGRA GetPixelAt(double x, double y, int mode) override;
    void SetPixel(int x, int y, PixelBGRA colour) override;
    CSize GetPixelSize() override;
    vtd::GBitmapImage* GetImage() override { return &m_image; }
    void Optimize() override;
    void GetExtraColorList(std::vector<ImageColorChange>& list) override;
    virtual bool HasImage() const { return true; }

    // The pixel at integer coordinates; outside the image (by the cached
    // size) the background colour, opaque.
    PixelBGRA GetPixel(int x, int y, CBitmapPixelAccess* access = nullptr);
    // Applies the colour-change list to the pixels.
    void ApplyColorChanges();

    CPlotixCachedBitmap& GetWorkingImage() { return m_image; }
    // The name of an image whose stored form could not be read during the
    // last load; empty when it was read.
    const CString& GetUnreadableImage() const { return m_strUnreadable; }

protected:
    // Draws the image into the box through the matrix.
    void DrawImage(GraphicsPX& g, const shr::Mat3d& matrix);
    // Copies the base members and the image of another bitmap object.
    void CopyBitmapFrom(const CDrawBitmap& other);
    // A name for messages about this image.
    virtual CString DescribeImage() const;

    CPlotixCachedBitmap m_image;
    CString m_strUnreadable;
    // Why the stored image of the load under way could not be read (the
    // words after the image's name); empty when it was read.
    CString m_strPendingUnreadable;

    friend void ReportUnreadableImage(CDrawBitmap& bmp);
};

// Reports an image whose stored form could not be read during the load
// just done: logs it and tells the user through the error reporter's
// warning box, naming the image and saying why.
void ReportUnreadableImage(CDrawBitmap& bmp);
