// CImageProcessing: the base of the image-processing runs. A command builds
// one around a run, gives it the run's progress gauge and calls one
// operation; the raster passes (vectorize/, filters/) derive from it for
// the gauge.
//
// Binary matrices hold 0 for ink and 255 for background; pixel (x, y) is
// row y, column x. Matrix-based operations put a two-pixel background frame
// around the image, so they refuse images narrower or lower than 2 pixels
// (edge detection: narrower or lower than its kernel) before changing
// anything. Work buffers are sized in 64 bits and checked against the
// raster memory limit; one that cannot be had gives MSG_OUT_OF_MEMORY.
#pragma once

#include "raster/Matrix.h"

#include <mfc/CString.h>
#include <mfc/Geometry.h>

#include <cstdint>
#include <memory>
#include <vector>

class CProgressGauge;
class CPlotixView;
class CBitmapPixelAccess;
class CDrawBitmapBase;
class CPlotixDoc;
class CUndo;
class CVectorResultList;
struct PixelBGRA;
struct VectColorItem;
namespace pxm {
class GBitmap;
}
namespace shr {
class IProgress;
}

// Hue in degrees, saturation and intensity of a colour.
struct HSI {
    double h = 0;
    double s = 0;
    double i = 0;
};
HSI RGBToHSI(const PixelBGRA& c);

// Width and height of a preview sample of a visible area of w x h pixels:
// the longer side becomes `cap` unless both sides are below it. Empty for
// an empty area.
struct SampleSize {
    int cx = 0;
    int cy = 0;
};
SampleSize PreviewSampleSize(int w, int h, int cap);

// Whether each of the pixel's red, green and blue lies within the item's
// tolerance of the item's colour, both ends included.
bool IsColorMatch(const PixelBGRA& c, const VectColorItem& item);

// The binarizing grey of a pixel: blue, then red when smaller, else green when smaller.
unsigned char BinarizingGrey(const PixelBGRA& c);

class CImageProcessing {
public:
    // The gauge may be null; owners may also set m_pProgress afterwards.
    explicit CImageProcessing(CProgressGauge* progress = nullptr) : m_pProgress(progress) {}
    ~CImageProcessing() = default;

    // Binarizes the image into the matrix (sized to it): grey above the
    // threshold 255, else 0. False when the gauge reported a cancel or a
    // pixel could not be had (MSG_OUT_OF_MEMORY).
    bool ImageToMatrix(CMatrix<unsigned char>& matrix, CBitmapPixelAccess* pMemRect, unsigned char threshold);
    // Writes every element as an opaque grey pixel; false when a pixel could not be had.
    bool MatrixToImage(const CMatrix<unsigned char>& matrix, CBitmapPixelAccess* pMemRect);

    // Thins the strokes by method: 0 standard, 1 with angle enhancement,
    // 2 best combination. The bitmap is rewritten only when every step
    // succeeded; false on a cancel or a refusal.
    bool ThinImage(pxm::GBitmap* bitmap, int method);
    bool ThinMatrix(CMatrix<unsigned char>& matrix, int method);

    // Edges of the binarized image drawn black on white (Gaussian of
    // deviation sigma, hysteresis between low and high; high below low
    // estimates both), optionally thinned to one-pixel lines.
    bool CannyEdgeDetect(pxm::GBitmap* bitmap, float sigma, int low, int high, bool thin);
    bool CannyEdgeDetectMatrix(CMatrix<unsigned char>& matrix, float sigma, int low, int high, bool thin);

    // Black and white by method 0 (intensity) or 1 (brightness): grey above
    // the threshold white, else black, alpha kept.
    bool ConvertToMonochrome(pxm::GBitmap* bitmap, int method, int threshold);
    bool IntensityThreshold(pxm::GBitmap* bitmap, int threshold);
    bool BrightnessThreshold(pxm::GBitmap* bitmap, int threshold);

    // ---- vectorizing (the run's gauge should be set; its caption prefix names the step)
    // Complete Image: binarizes the whole image, finds lines by the item's
    // method and traces them into objects of the document; with `retain`
    // the processed matrix replaces the raster (left as it was after a
    // cancel). False on a cancel or a failure; objects already made stay,
    // each in its undo step.
    bool VectorizeImage(CPlotixDoc& doc, CDrawBitmapBase& image, pxm::GBitmap* bitmap, const VectColorItem& item,
                        bool retain);
    // Selected Colors: each item traced from the pixels that match its
    // colour; the raster is not changed. False only when it cannot be read.
    bool VectorizeColors(CPlotixDoc& doc, CDrawBitmapBase& image, pxm::GBitmap* bitmap,
                         const std::vector<VectColorItem>& items);
    // Step 2: edge detection with thinning (method 0) or thinning by method 1 to 3.
    bool PreprocessForVectorizing(CMatrix<unsigned char>& matrix, const VectColorItem& item);
    // Steps 3 to 7: trace, clean, result layers, polygons, objects.
    bool VectorizeMatrix(CPlotixDoc& doc, CDrawBitmapBase& image, CMatrix<unsigned char>& matrix,
                         const VectColorItem& item);
    // A new layer named after `base` ("<base>-N" when taken) at the front
    // of the list, recorded in the step; its id goes to `layerId`, which
    // keeps its value when no layer number is free (after warning MSG_TOO_MANY_LAYERS).
    void CreateResultLayer(CPlotixDoc& doc, CUndo* undo, const CString& base, std::uint8_t& layerId);
    // Polylines and polygons from the chains, recorded in the step when one
    // is given; false on a cancel (objects made so far stay).
    bool CreateVectorObjects(CPlotixDoc& doc, const CVectorResultList& chains, const VectColorItem& item,
                             bool closedAsPolygons, CDrawBitmapBase& image, CUndo* undo, bool allPolygons);
    // Polygons from the rings, in an undo step of their own.
    bool CreatePolygonItems(CPlotixDoc& doc, const CVectorResultList& rings, const VectColorItem& item,
                            CDrawBitmapBase& image);

    // Chains at or above this count skip cleaning and polygon building.
    static constexpr int kChainLimit = 20000;
    // Sets rows 0, 1, H-2, H-1 and columns 0, 1, W-2, W-1 to 255.
    static void SetBackgroundFrame(CMatrix<unsigned char>& matrix);
    // A zeroed matrix, or null after MSG_OUT_OF_MEMORY when it exceeds the memory limit or cannot be allocated.
    static std::unique_ptr<CMatrix<unsigned char>> NewMatrix(int rows, int cols);
    // Whether `bytes` of work buffers fit the memory limit; MSG_OUT_OF_MEMORY when not.
    static bool CheckWorkBudget(std::uint64_t bytes);
    // Refuses (with a message) images too small for a matrix-based run: at
    // least `minSize` pixels wide and high, never less than 2.
    static bool CheckImageSize(int width, int height, int minSize);
    // Reports MSG_OUT_OF_MEMORY.
    static void ReportNoMemory();

    // ---- mosaic (mosaic/ImageMosaic.cpp)
    // Merges the backdrops into one new backdrop at the finest resolution
    // over the union of their bounds (white where none lies), the later
    // image winning in overlaps, placed after the first on its layer; the
    // sources and the layers they leave empty are removed, all in the step
    // "Image Mosaic". A non-backdrop among them, a size that cannot be
    // determined (MSG_MOSAIC_SIZE_FAILED) or a raster that cannot be made or filled is
    // refused with a message before anything changes. The view may be null.
    bool MosaicImages(CPlotixDoc& doc, CPlotixView* view, const std::vector<CDrawBitmapBase*>& images);
    // Pixels of the mosaic: the union's size over the smallest pixel size
    // (logical units per pixel, truncated); (0, 0) when it is below 1 or
    // cannot be determined.
    static CSize GetMosaicSize(const std::vector<CDrawBitmapBase*>& images);
    static CRect GetMosaicExtents(const std::vector<CDrawBitmapBase*>& images);
    // Samples the source bilinearly at each mosaic position its bounds cover
    // into the mosaic's 32-bit raster, whose columns (rows) run from the
    // right (bottom) logical edge when flipped; false when the rasters
    // cannot be had.
    bool PasteImageIntoMosaic(CDrawBitmapBase& source, pxm::GBitmap& mosaic, const CRect& extents, CSize size,
                              shr::IProgress* progress, bool flipX = false, bool flipY = false);
    // The pixel rectangle and the world extents of the logical extents.
    static void SetMosaicWorldExtents(CPlotixDoc& doc, const CRect& extents, CSize size, CDrawBitmapBase& image);

    // Layer ids that vectorized polylines and polygons receive; 255 until a run sets them.
    std::uint8_t m_LineLayer = 255;
    std::uint8_t m_PolygonLayer = 255;
    CProgressGauge* m_pProgress;

protected:
    // Shows the text on the gauge and restarts its timing.
    void ShowText(const CString& text);
    // The gauge's count update; false once the user has cancelled. True without a gauge.
    bool ProgressCheck(int done, int total);

private:
    // Reports 100 of 100; false once the operator has cancelled.
    bool CancelCheck() { return ProgressCheck(100, 100); }
    void SetStep(int step);
    bool ThresholdImage(pxm::GBitmap* bitmap, int method, int threshold);
};

// True when the two outermost rows and columns on every side are 255, the
// background frame on which the raster passes rely instead of bounds tests.
bool HasBackgroundFrame(const CMatrix<unsigned char>& matrix);
