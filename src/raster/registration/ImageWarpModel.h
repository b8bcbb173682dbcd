// The state and computations behind "Image Registration and Warping": the
// control points of an image (pixel position to reference position), the
// calibration with its residuals, the output extents, and the warp that
// resamples the image into calibration space or only places it. The
// dialog (CImageWarpDlg) derives from this and shows what it computes;
// the image-registration command and image import use it without a window.
//
// Point positions stay doubles throughout; the warp's output positions are
// not truncated to whole pixels.
#pragma once

#include "calib/CalibrationObject.h"

#include <plotix_geom/DPoint2.h>
#include <plotix_geom/GeoRef.h>

#include <crskernel/Warp.h>
#include <mfc/CString.h>
#include <mfc/Geometry.h>

#include <memory>
#include <vector>

class CBitmapBackdrop;
class CDrawBitmapBase;
class CPlotixDoc;

// The output grid of the warp, in calibration-space units. Start is greater
// than end on a reversed axis.
struct WarpExtents {
    double xStart = 0, xEnd = 1000, yStart = 0, yEnd = 1000;
    double xPixel = 100, yPixel = 100;  // calibration-space units per output pixel
    int width = 0, height = 0;          // output pixels
    bool operator==(const WarpExtents&) const = default;
};

class CImageWarpModel {
public:
    static constexpr int kDefaultWarpMethod = 3;

    CImageWarpModel();
    virtual ~CImageWarpModel();
    CImageWarpModel(const CImageWarpModel&) = delete;
    CImageWarpModel& operator=(const CImageWarpModel&) = delete;

    // ---- the registration state
    CCalibrationObject m_Calib;       // working calibration, its points the control points
    std::unique_ptr<CCalibrationObject> m_SavedCalib;  // taken when the dialog has opened (Use Current)
    CDrawBitmapBase* m_pBitmapObject = nullptr;  // not owned
    CPlotixDoc* m_pDoc = nullptr;                // the project: limits, decimals, placement
    CSize m_PreviewSize{0, 0};                   // pixels of the bitmap the image preview shows
    int m_WarpMethod = kDefaultWarpMethod;
    int m_ResampleMethod = 1;  // 0 nearest neighbour, 1 bilinear, 2 cubic convolution
    WarpExtents m_Extents;
    bool m_bXReversed = false;
    bool m_bYReversed = false;
    bool m_bAutoExtents = true;  // Automatic Image Extents
    int m_CurPoint = 0;
    // The residual of each point (0 for points out of use), the RMS line
    // and whether the last recalculation gave a calibration.
    std::vector<double> m_PointErrors;
    CString m_RmsText;
    bool m_bCalculated = false;

    // ---- the warp
    std::vector<DPoint2> m_OutputPositions;  // output-raster pixel positions, one per point in use
    std::vector<DPoint2> m_ImagePositions;   // the matching image pixel positions
    CGeoRef m_WarpGeoRef;

    // Four corner points when the calibration has fewer than two: pixel
    // (0, 0) to (Xmin, Ymax), (w, 0) to (Xmax, Ymax), (0, h) to (Xmin,
    // Ymin), (w, h) to (Xmax, Ymin) of the project limits, w x h the preview
    // size. A preview without width or height is refused with a warning
    // (PlotixWarning), the points unchanged.
    void SetDefaultPoints();
    // Every point's calibration-space position: the reference position,
    // for points in use through the coordinate system when its projection
    // is active, else log10 on logarithmic axes. Stored only when the
    // points pass the quiet check; true then.
    bool PrepareCalibSpacePoints();
    // Calculates the calibration with the warp method (0 becomes 3), stores
    // the residuals and the RMS line, and the automatic extents when asked.
    void Recalculate();
    // The output extents and reversal flags from the calibration.
    void ComputeAutoExtents();

    // The output and image positions of the points in use; output rows
    // count down from the top of the extents, columns from their left.
    void BuildWarpPointArrays();
    // The output extents as the upright world rectangle the image is placed on.
    DRect OutputRect() const;
    gcs::WarpDef MakeWarpDef() const;
    // Installs the definition in the warp georeference; false (logged) when
    // it does not validate.
    bool CreateWarp();
    // The warp is an axis-aligned scaling of a w x h image: fewer than 5
    // points, a method below 4, the mapped corners within a unit, and the
    // image not mirrored.
    bool IsPlainPlacement(int w, int h);
    // Resamples the backdrop's bitmap through the warp, in place; false
    // when the image could not be warped (it is then unchanged).
    bool WarpImage(CBitmapBackdrop& backdrop);
    // Warps when needed, places the image at the output extents and stores
    // the points on it; false, the image unchanged, when the warp
    // definition is invalid.
    bool ApplyToImage();
    // The warped image at preview size (the longer side 250 pixels) on a
    // temporary backdrop; null when the warp fails. The output extents are
    // restored on every exit, undo recording is suspended meanwhile.
    std::unique_ptr<CBitmapBackdrop> MakeWarpPreview();

    // The longer side of the preview output.
    static CSize PreviewOutputSize(int width, int height);
    // Copies the calibration: whole when its points pass the checks that
    // the calibration's assignment makes, else its settings and points as
    // they are, so that points from an image or a file that do not fit a
    // warp yet still reach the table.
    static void CopyCalibration(CCalibrationObject& target, const CCalibrationObject& source);

protected:
    // The dialog shows the result of a recalculation (buttons, RMS line).
    virtual void ShowCalculation() {}
};

// The placement of a backdrop at a world rectangle, which the import area
// provides (the image covers the rectangle).
class IBackdropPlacement {
public:
    virtual ~IBackdropPlacement() = default;
    virtual void PlaceBackdropImage(CPlotixDoc& doc, const DRect& rect, CBitmapBackdrop& image) = 0;
};
void SetBackdropPlacement(IBackdropPlacement* placement);
IBackdropPlacement* GetBackdropPlacement();
