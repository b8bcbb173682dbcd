// The view's image commands of this area: Edge Detection, Image Thinning,
// Convert to Black and White and Image Erosion and Dilation on the one
// selected image object, each change in an "Image modification" step.
#pragma once

#include "view/ViewImageCommands.h"

#include <winapi/wintypes.h>

class CDrawBitmapBase;
class CPlotixDoc;
class CPlotixView;

// Installs this area's dialogs and runs as the view's image services, so
// that the view's Image menu rows run them, and the image warper as the
// coordinate conversion's warp hook (once per process).
void InstallImageCommands();

// The command halves run after their dialog's OK: edge detection and
// thinning of the image under a cancellable gauge in their undo step;
// false when the run failed or was cancelled (the image is then unchanged).
// The view, redrawn afterwards, may be null.
bool RunEdgeDetection(CPlotixDoc& doc, CPlotixView* view, CDrawBitmapBase& image, float sigma, int low, int high,
                      bool thin);
bool RunImageThinning(CPlotixDoc& doc, CPlotixView* view, CDrawBitmapBase& image, int method);
