// The view's image commands of this area: Edge Detection, Image Thinning,
// Convert to Black and White and Image Erosion and Dilation on the one
// selected image object, each change in an "Image modification" step.
#pragma once

#include <winapi/wintypes.h>

class CDrawBitmapBase;
class CPlotixDoc;
class CPlotixView;

enum ImageCommandId : UINT {
    ID_IMAGE_EDGE_DETECTION = 33080,
    ID_IMAGE_THINNING = 33081,
    ID_IMAGE_BLACK_WHITE = 33083,
    ID_IMAGE_EROSION = 33090,
};

// Binds the four commands to the view's command table (once per process).
void InstallImageCommands();

// The selected image object when it is the only selected object; else null.
CDrawBitmapBase* GetSelectedImage(CPlotixView& view);

// The command halves run after their dialog's OK: edge detection and
// thinning of the image under a cancellable gauge in their undo step;
// false when the run failed or was cancelled (the image is then unchanged).
// The view, redrawn afterwards, may be null.
bool RunEdgeDetection(CPlotixDoc& doc, CPlotixView* view, CDrawBitmapBase& image, float sigma, int low, int high,
                      bool thin);
bool RunImageThinning(CPlotixDoc& doc, CPlotixView* view, CDrawBitmapBase& image, int method);
