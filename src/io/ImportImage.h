// The placement operations of imported images that other parts of the
// program share (the registration dialog, the image trim tool, a view
// command and the receiver of downloaded images), and the bounds side file
// of TIFF images.
#pragma once

#include "FgdcBounds.h"

#include <plotix_geom/DPoint2.h>

#include <mfc/CString.h>
#include <vtexchange/TrObjects.h>

#include <memory>

class CBitmapBackdrop;
class CLayer;
class CPlotixDoc;
class CUndo;
struct ImageRegistration;
struct ProjectLimits;

// A new backdrop of the transfer image on the document's current layer, its
// world rectangle the image's box (its pixel box when it has none). A box
// without width and height raises the warning "Imported bitmap is empty!",
// a box of no numbers "Imported bitmap has an invalid bounding box!".
CBitmapBackdrop* TrImageToBitmap(CPlotixDoc& doc, vtio::TrImage& image);

// The image covers the rectangle (its own world rectangle when the given one
// is unset or has no width or height).
void PlaceBackdropImage(CPlotixDoc& doc, const DRect& rect, CBitmapBackdrop& image);

// New limits for an image: around the document's objects and the image when
// the document is in use, else the image alone on its own page. Zoom and
// limits are recorded in the step. False, changing nothing, when the user
// has locked the limits.
bool UpdateLimitsForImage(CUndo* undo, CPlotixDoc& doc, bool inUse, CBitmapBackdrop& image,
                          const ImageRegistration& registration);
// The image's world rectangle on a page of 10 inches along its longer side
// (at least 1 inch along the other), with the registration's reversed axes
// and latitude/longitude scale.
ProjectLimits ImageProjectLimits(CBitmapBackdrop& image, const ImageRegistration& registration);

// A layer "<current>-<n>" with the first free number from 1, made current.
std::shared_ptr<CLayer> CreateNumberedLayer(CPlotixDoc& doc);

// A TIF or TIFF image takes the geographic bounds of its side file.
void ApplyFGDCBounds(CBitmapBackdrop& image);

// Installs the cut of the image crop tool: an import service on the
// document (step "Import") whose CropBackdropImage cuts the image (step
// "New Image").
void InstallImageCropper();

// Installs PlaceBackdropImage as the raster area's placement of registered
// images.
void InstallBackdropPlacement();
// Installs UpdateLimitsForImage as the limits that follow an image the
// view's registration command registered; after the raster area's image
// commands.
void InstallImageLimitsUpdate();
// Installs the raster area's "Image Registration and Warping" dialog as the
// import's registration of images without a coordinate system.
void InstallImageRegistrationDialog();
