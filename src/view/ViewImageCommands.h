// The plot view's Image menu, the online-map download's extents and
// "Polyline to Polygon with Shared Border". The view does greyscale, edge
// detection and thinning runs, clipping, registration, mosaic and the shared
// border itself; the raster dialogs, tools and image operations belong to
// the areas above, which install them as entries of ViewImageServices at
// start-up. A command whose entry is missing stays disabled.
#pragma once

#include "doc/CommandTable.h"

#include <plotix_geom/DPoint2.h>
#include <winapi/wintypes.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class CCalibrationObject;
class CCmdUI;
class CProgressGauge;
class CDrawBitmapBase;
class CDrawObject;
class CPlotixDoc;
class CPlotixView;
class CUndo;
struct ProjectLimits;
namespace pxm {
class GCachedBitmap;
}
namespace shr {
class IProgress;
}

// The command ids.
enum ViewImageCommandId : UINT {
    ID_IMAGE_SHARPEN = 32871,
    ID_IMAGE_MEDIAN = 32872,
    ID_IMAGE_SPATIAL_FILTERS = 32873,
    ID_IMAGE_BRIGHTNESS = 32874,
    ID_IMAGE_CONTRAST = 32875,
    ID_IMAGE_SATURATION = 32876,
    ID_IMAGE_GRAYSCALE = 32870,
    ID_IMAGE_REGISTRATION = 32934,
    ID_IMAGE_MODIFY_COLORS = 32938,
    ID_CLIP_CURRENT_POLYGON = 32958,
    ID_CLIP_MAP_COLLAR = 32959,
    ID_CLIP_REMOVE = 32960,
    ID_CLIP_REMOVE_ALL = 32970,
    ID_CLIP_POLYGON_LAYER = 33042,
    ID_IMAGE_MOSAIC = 33073,
    ID_IMAGE_RESIZE = 33076,
    ID_IMAGE_SPARE_1 = 33079,
    ID_IMAGE_EDGE_DETECTION = 33080,
    ID_IMAGE_THINNING = 33081,
    ID_IMAGE_BLACK_WHITE = 33083,
    ID_IMAGE_VECTORIZE = 33087,
    ID_IMAGE_COLOR_REDUCTION = 33088,
    ID_IMAGE_EROSION = 33090,
    ID_IMAGE_SPARE_2 = 33091,
    ID_SHARED_BORDER_POLYGON = 33103,
    ID_IMAGE_COLOR_FORMAT = 33119,
};

// The settings of an edge detection run.
struct CannyParams {
    double low = 0, high = 0, sigma = 0;
    int option = 0;
};

// The registration and warping dialog as the view runs it.
class IImageRegistrationDlg {
public:
    virtual ~IImageRegistrationDlg() = default;
    // Runs the dialog; true on OK.
    virtual bool DoModal() = 0;
    // Applies the registration to the image.
    virtual void ApplyToImage() = 0;
    // Whether the registered image runs against each axis of the world.
    virtual bool XReversed() const { return false; }
    virtual bool YReversed() const { return false; }
};

struct ViewImageServices {
    // The dialogs and tools that only open on the selected raster (the
    // filters, black and white, colour reduction, erosion, colour format,
    // resize, vectorize, modify colours), by command id. Crop Image is the
    // tools area's command (ID_CROP_IMAGE).
    std::map<UINT, std::function<void(CPlotixView&, CDrawBitmapBase&)>> rasterCommands;
    // Converts the bitmap to the colour format; false when it failed or was cancelled.
    std::function<bool(pxm::GCachedBitmap&, int colorFormat, shr::IProgress*)> changeColorFormat;
    // The edge detection dialog over the raster's bitmap; true with its
    // settings on OK. The run on the bitmap under the view's gauge; false
    // when it was cancelled or failed.
    std::function<bool(CPlotixView&, CDrawBitmapBase&, CannyParams&)> cannyDialog;
    std::function<bool(pxm::GCachedBitmap&, const CannyParams&, CProgressGauge*)> canny;
    // The thinning dialog (its one parameter) and the run.
    std::function<bool(CPlotixView&, CDrawBitmapBase&, int&)> thinningDialog;
    std::function<bool(pxm::GCachedBitmap&, int, CProgressGauge*)> thinning;
    // The mosaic of the rasters, in list order, in the view's document.
    std::function<void(CPlotixView&, const std::vector<CDrawBitmapBase*>&)> mosaic;
    // The registration dialog over the view on the raster, editing the working calibration.
    std::function<std::unique_ptr<IImageRegistrationDlg>(CPlotixView&, CDrawBitmapBase&, CCalibrationObject&)>
        registration;
    // The project limits follow the registered image (recorded in the step).
    std::function<void(CUndo*, CPlotixDoc&, CDrawBitmapBase&, IImageRegistrationDlg&)> updateLimitsForImage;
};

// Installs the services (the caller keeps them); null removes them.
void SetViewImageServices(ViewImageServices* services);
ViewImageServices* GetViewImageServices();

// The view's command rows of the commands above, each with its handler and
// enable rule: a command that is not enabled does nothing.
std::vector<CommandRow> ViewImageCommandRows();

// The extents for the online-map program: the project limits in
// latitude/longitude on WGS 84, clamped to the geographic ranges; none
// (logged) without a coordinate system, with bogus or empty limits or when
// they cannot be transformed.
std::optional<shr::Box2d> GetDownloadExtents(const CCalibrationObject& calib, const ProjectLimits& limits);
// The clamp of the extents: a box wider than 360 is re-centred to 360, then
// x is held to -360..360 and y to -90..90.
shr::Box2d ClampGeographicBox(shr::Box2d box);

// The ring of the shared-border polygon: the polyline reversed, then the
// part of the polygon's first ring between the feet of the polyline's
// ends, the shorter part, closed. Empty for a polyline under 2 points or a
// ring under 3.
std::vector<DPoint2> SharedBorderRing(const DPoint2* line, int m, const DPoint2* ring, int n);
