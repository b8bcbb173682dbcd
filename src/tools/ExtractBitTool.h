// The image crop tool (Crop Image): a band dragged over the selected image
// backdrop cuts the image down to the part under the band. The tool ends
// after its one press and leaves the select tool current.
#pragma once

#include "doc/Tool.h"

#include <mfc/Geometry.h>
#include <plotix_geom/DPoint2.h>

class CPlotixDoc;
class CPlotixView;
class CBitmapBackdrop;
class CCmdUI;

constexpr UINT ID_CROP_IMAGE = 32877;

#include "doc/CommandTable.h"

namespace tools {

// The cut itself belongs to the import area, which installs it: it replaces
// the image's bitmap by the pixel rectangle of it and gives it the world
// rectangle, inside the import's undo steps; false when nothing was cut.
class IImageCropper {
public:
    virtual ~IImageCropper() = default;
    virtual bool CropBackdropImage(CPlotixDoc& doc, CBitmapBackdrop& image, const CRect& pixels,
                                   const DRect& world) = 0;
};
void SetImageCropper(IImageCropper* cropper);
IImageCropper* GetImageCropper();

// Binds Crop Image to the view: enabled while exactly one object is
// selected and it is an image; it pushes a new crop tool.
void InstallCropImageCommand();
// Crop Image's row of the tools' command table.
CommandRow CropImageCommandRow();

}  // namespace tools

class CExtractBitTool : public CTool {
public:
    CExtractBitTool();
    ~CExtractBitTool() override;

    void OnLButtonDown(CPlotixView* view, UINT flags, const CPoint& point) override;
    bool OnCommand(CPlotixView* view, UINT id) override;
    void OnDocumentUpdated() override;

    // Tracks the band from the client point into the crop rectangle
    // (logical units); false when the operator gave up the band or it is empty.
    virtual bool TrackCropRect(const CPoint& client);
    // Crops the first selected image to the crop rectangle; a band that
    // misses the image crops nothing.
    void CropImage();

    CPlotixView* m_pView = nullptr;
    CBitmapBackdrop* m_pImage = nullptr;
    bool m_bBusy = false;
    CRect m_CropRect{0, 0, 0, 0};
};
