/*
 * Builds the command rows for image editing, clipping, registration and the shared-border polygon,
 * and computes the geographic extents of a download. Each row pairs a handler with an enable rule
 * through Row; the same rule greys the menu item and is tested again before the handler runs, so
 * handlers may rely on what their rule checked. Dialogs and pixel algorithms come from g_services,
 * and rows that need a service stay disabled until it is installed. Grayscale, edge detection,
 * thinning and clipping open an undo step before they change an image, then refresh the view.
 */
#include "ViewImageCommands.h"

#include "PlotixView.h"
#include "ProgressGauge.h"
#include "ViewCommands.h"
#include "ViewOnlineMaps.h"

#include "calib/CalibImagePoints.h"
#include "calib/CalibrationObject.h"
#include "doc/DocHooks.h"
#include "doc/PlotixDoc.h"
#include "doc/ProjectLimits.h"
#include "doc/undo/Undo.h"
#include "doc/undo/UndoImageRecords.h"
#include "doc/undo/UndoRecords.h"
#include "objects/BitmapBackdrop.h"
#include "objects/DrawBitmapBase.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"
#include "objects/PlxProgress.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_geom/PolyRoutines.h>

#include <commonlib/Exception.h>
#include <commonlib/Logger.h>
#include <mfcwnd/AfxRes.h>
#include <mfcwnd/CmdUI.h>
#include <positionlib/CoordinateSystem.h>
#include <rasterlib2/Bitmap.h>
#include <vtrender/GBitmapImage.h>

#include <algorithm>
#include <cmath>

namespace {

// Not owned: the installer keeps the object alive until it sets another pointer or null. While it
// is null, the rules that need a service return false.
ViewImageServices* g_services = nullptr;

// ---- the selection

CDrawObject* FirstSelected(CPlotixDoc& doc) { return doc.m_DispList.GetFirstSelected(); }

// The first selected object as the class, through the verifying downcast:
// none is "cobj != nullptr", another class "dobj != nullptr".
template <class T>
T* VerifiedFirstSelected(CPlotixDoc& doc)
{
    CDrawObject* cobj = FirstSelected(doc);
    Passert(cobj != nullptr);
    T* dobj = dynamic_cast<T*>(cobj);
    Passert(dobj != nullptr);
    return dobj;
}

bool OneSelectedRaster(CPlotixDoc& doc)
{
    return doc.m_DispList.GetSelCount() == 1 && dynamic_cast<CDrawBitmapBase*>(FirstSelected(doc)) != nullptr;
}

// Only the presence of a backdrop somewhere in the display list is required, not that it lies
// under the polygon; ClipImagesTo sorts that out by bounds. A polygon that reports no parts passes
// like one with a single part, while one with two or more is refused.
bool OnePolygonOverImages(CPlotixDoc& doc)
{
    if (doc.m_DispList.GetSelCount() != 1) return false;
    const auto* poly = dynamic_cast<CDrawPolygon*>(FirstSelected(doc));
    return poly && poly->GetPartCount() <= 1 && doc.m_DispList.GetCountOfType(VTOBJ_BACKDROP) > 0;
}

CBitmapBackdrop* BottomBackdrop(CPlotixDoc& doc)
{
    for (POSITION pos = doc.m_DispList.GetHeadPosition(); pos;)
        if (auto* image = dynamic_cast<CBitmapBackdrop*>(doc.m_DispList.GetNext(pos))) return image;
    return nullptr;
}

// An object whose layer id is not found counts as editable; only a layer that is found can refuse,
// by being hidden or locked.
bool LayerIsEditable(CPlotixDoc& doc, BYTE id)
{
    const std::shared_ptr<CLayer> layer = doc.GetLayerById(id);
    return !layer || (layer->m_Visible && !layer->m_Locked);
}

// ---- the rules and handlers

using Run = void (*)(CPlotixView&);
using Enabled = bool (*)(CPlotixView&);

bool HasRasterCommand(UINT id) { return g_services && g_services->rasterCommands.count(id) != 0; }

void RunRasterCommand(CPlotixView& view, UINT id)
{
    // Testing first matters, as indexing a map with a missing id would insert an empty handler.
    if (!HasRasterCommand(id)) return;
    CPlotixDoc& doc = *view.GetDocument();
    CDrawBitmapBase* raster = VerifiedFirstSelected<CDrawBitmapBase>(doc);
    g_services->rasterCommands[id](view, *raster);
}

void RefreshImage(CPlotixView& view)
{
    view.OnRedraw();
    view.RefreshAfterEdit();
}

void OnGrayscale(CPlotixView& view)
{
    CPlotixDoc& doc = *view.GetDocument();
    CDrawBitmapBase* raster = VerifiedFirstSelected<CDrawBitmapBase>(doc);
    vtd::GBitmapImage* image = raster->GetImage();
    if (!image) return;
    // The undo step is opened before GetWritableBitmap, so it is built from the image as it was
    // before any pixel changes.
    doc.AddUndo(UNDO_IMAGE_MODIFICATION, &doc.m_DispList, &view, raster);
    {
        GPlxProgress progress(u"Apply Gray Scale...", 0, 100);
        progress.ProgressStart(u"Apply Gray Scale...", 2, 100);
        pxm::GCachedBitmap* bitmap = image->GetWritableBitmap();
        // The format goes to 8-bit indexed only after the gray conversion has succeeded and when a
        // converter is installed; without one the bitmap stays in the format that ConvertToGray
        // left. CommitAll runs in either case.
        if (bitmap->ConvertToGray(&progress) && g_services && g_services->changeColorFormat)
            g_services->changeColorFormat(*bitmap, pxm::CF_Indexed8, &progress);
        bitmap->CommitAll(&progress);
        progress.ProgressStop();
    }
    RefreshImage(view);
}

// Runs an image operation under a cancellable gauge; a cancel leaves the
// pixels as they were.
void RunUnderGauge(CPlotixView& view, CDrawBitmapBase& raster, const CString& caption,
                   const std::function<bool(pxm::GCachedBitmap&, CProgressGauge*)>& op)
{
    CPlotixDoc& doc = *view.GetDocument();
    vtd::GBitmapImage* image = raster.GetImage();
    if (!image) return;
    doc.AddUndo(UNDO_IMAGE_MODIFICATION, &doc.m_DispList, &view, &raster);
    pxm::GCachedBitmap* bitmap = image->GetWritableBitmap();
    // The operation works on this copy, so one that is stopped halfway has touched nothing of the
    // image itself. The price is memory for a second bitmap while it runs, and a failed Create is
    // thrown as a memory exception before op is called.
    pxm::GCachedBitmap work;
    if (!work.Create(*bitmap, nullptr)) AfxThrowMemoryException();
    bool done = false;
    // Only AbortException is taken as a cancel; any other exception leaves the function before the
    // result is copied back, and without the redraw below.
    try {
        CProgressGauge gauge(caption, GAUGE_CANCELLABLE | GAUGE_TIME_ESTIMATE, 100);
        done = op(work, &gauge);
    } catch (const shr::AbortException&) {
        done = false;
    }
    if (done) {
        bitmap->ChangeFrom(work);
        bitmap->CommitAll(nullptr);
    }
    view.OnRedraw();
    view.RefreshAfterEdit();
}

void OnEdgeDetection(CPlotixView& view)
{
    CPlotixDoc& doc = *view.GetDocument();
    CDrawBitmapBase* raster = VerifiedFirstSelected<CDrawBitmapBase>(doc);
    CannyParams params;
    // Calls the services without testing them, since EdgeDetectionRule has already required both
    // the dialog and the algorithm. The lambda may capture params by reference because
    // RunUnderGauge calls it before it returns.
    if (!g_services->cannyDialog(view, *raster, params)) return;
    RunUnderGauge(view, *raster, u"Canny Edge Detection - Step One...",
                  [&](pxm::GCachedBitmap& bm, CProgressGauge* p) { return g_services->canny(bm, params, p); });
}

void OnThinning(CPlotixView& view)
{
    CPlotixDoc& doc = *view.GetDocument();
    CDrawBitmapBase* raster = VerifiedFirstSelected<CDrawBitmapBase>(doc);
    int parameter = 0;
    if (!g_services->thinningDialog(view, *raster, parameter)) return;
    RunUnderGauge(view, *raster, u"Image Thinning...",
                  [&](pxm::GCachedBitmap& bm, CProgressGauge* p) { return g_services->thinning(bm, parameter, p); });
}

void OnMosaic(CPlotixView& view)
{
    std::vector<CDrawBitmapBase*> rasters;
    CPlotixDoc& doc = *view.GetDocument();
    for (POSITION pos = doc.m_DispList.GetHeadPosition(); pos;)
        if (auto* raster = dynamic_cast<CDrawBitmapBase*>(doc.m_DispList.GetNext(pos))) rasters.push_back(raster);
    g_services->mosaic(view, rasters);
}

// Clips the image backdrops that the test accepts and whose bounds meet
// the polygon's to it, in one step "Add Image Clipping". Each image's
// earlier clip is recorded first, so that Undo brings it back.
void ClipImagesTo(CPlotixView& view, CDrawPolygon& poly, const std::function<bool(CBitmapBackdrop&)>& accept)
{
    CPlotixDoc& doc = *view.GetDocument();
    // The bounds are taken once, as the polygon stays the same through the loop. Overlapping
    // bounds are enough to clip: an L-shaped polygon also clips an image that lies wholly in its
    // notch.
    const CRect bounds = poly.GetBounds();
    CUndo* step = doc.AddUndo(UNDO_ADD_IMAGE_CLIPPING, &doc.m_DispList, &view, nullptr);
    for (POSITION pos = doc.m_DispList.GetHeadPosition(); pos;) {
        auto* image = dynamic_cast<CBitmapBackdrop*>(doc.m_DispList.GetNext(pos));
        if (!image || !accept(*image)) continue;
        CRect meet;
        if (!meet.IntersectRect(image->GetBounds(), bounds)) continue;
        if (step) step->AddRecord(new CUndoRemoveImageClip(image));
        image->ClipToPolygon(poly.GetLogicalPoints(), poly.GetPointCount());
        image->RecalcBounds();
        if (step) step->AddRecord(new CUndoAddImageClip(image));
    }
    view.RefreshAfterEdit();
}

void OnClipCurrentPolygon(CPlotixView& view)
{
    CPlotixDoc& doc = *view.GetDocument();
    auto* poly = dynamic_cast<CDrawPolygon*>(FirstSelected(doc));
    if (!poly) return;
    ClipImagesTo(view, *poly, [&doc](CBitmapBackdrop& image) { return LayerIsEditable(doc, image.GetLayer()); });
    // the polygon goes behind the images without a step of its own
    const bool wasOn = doc.IsUndoEnabled();
    // The earlier state is remembered so that undo which was already off is not turned on
    // afterwards. The catch block repeats the restoring, since an exception out of OnArrange would
    // otherwise leave undo disabled for the document.
    if (wasOn) doc.DisableUndo();
    try {
        view.OnArrange(ID_MOVE_TO_BACK);
    } catch (...) {
        if (wasOn) doc.EnableUndo();
        throw;
    }
    if (wasOn) doc.EnableUndo();
}

void OnClipPolygonLayer(CPlotixView& view)
{
    CPlotixDoc& doc = *view.GetDocument();
    CDrawPolygon* poly = VerifiedFirstSelected<CDrawPolygon>(doc);
    const BYTE layer = poly->GetLayer();
    ClipImagesTo(view, *poly, [layer](CBitmapBackdrop& image) { return image.GetLayer() == layer; });
}

void OnClipMapCollar(CPlotixView& view)
{
    CPlotixDoc& doc = *view.GetDocument();
    auto* image = dynamic_cast<CBitmapBackdrop*>(FirstSelected(doc));
    if (!image) return;
    CUndo* step = doc.AddUndo(UNDO_ADD_IMAGE_CLIPPING, &doc.m_DispList, &view, nullptr);
    if (step) step->AddRecord(new CUndoRemoveImageClip(image));
    if (step) step->AddRecord(new CUndoAddImageClip(image));
    image->ClipToSourceOutline(&doc);
    image->RecalcBounds();
    view.RefreshAfterEdit();
}

void OnRemoveClipping(CPlotixView& view)
{
    CPlotixDoc& doc = *view.GetDocument();
    auto* raster = dynamic_cast<CDrawBitmapBase*>(FirstSelected(doc));
    if (!raster) return;
    CUndo* step = doc.AddUndo(UNDO_REMOVE_IMAGE_CLIPPING, &doc.m_DispList, &view, nullptr);
    if (step) step->AddRecord(new CUndoRemoveImageClip(raster));
    raster->RemoveClipping();
    view.RefreshAfterEdit();
}

void OnRemoveAllClipping(CPlotixView& view)
{
    CPlotixDoc& doc = *view.GetDocument();
    for (POSITION pos = doc.m_DispList.GetHeadPosition(); pos;) {
        auto* raster = dynamic_cast<CDrawBitmapBase*>(doc.m_DispList.GetNext(pos));
        // Rasters without a clip are skipped, so they open no empty undo step. Each clipped one
        // opens a step of its own, unlike in ClipImagesTo: three clipped images add three steps.
        if (!raster || !raster->m_bClipped) continue;
        CUndo* step = doc.AddUndo(UNDO_REMOVE_IMAGE_CLIPPING, &doc.m_DispList, &view, nullptr);
        if (step) step->AddRecord(new CUndoRemoveImageClip(raster));
        raster->RemoveClipping();
    }
    view.RefreshAfterEdit();
}

// Clears the view's paint suspension however the command ends.
class SuspendPaint {
public:
    // The flag is set to false at the end rather than to its earlier value, so two of these guards
    // on one view must not overlap: the inner one would let painting resume while the outer still
    // runs.
    explicit SuspendPaint(CPlotixView& view) : m_view(view) { m_view.m_bSuspendPaint = true; }
    ~SuspendPaint() { m_view.m_bSuspendPaint = false; }
    SuspendPaint(const SuspendPaint&) = delete;
    SuspendPaint& operator=(const SuspendPaint&) = delete;

private:
    CPlotixView& m_view;
};

void OnRegistration(CPlotixView& view)
{
    CPlotixDoc* doc = view.GetDocument();
    Passert(doc != nullptr);
    auto* bmp = dynamic_cast<CDrawBitmapBase*>(FirstSelected(*doc));
    Passert(bmp != nullptr);
    // Declared before working and dlg, so it is destroyed after them: painting resumes only when
    // the dialog object is gone, on the early return as well.
    SuspendPaint suspended(view);

    // A copy of the document's calibration is edited, so cancelling the dialog leaves the
    // document's own one as it was. Its old points are dropped and replaced by points of the
    // image: the corners when it has no warp points, otherwise its grid.
    CCalibrationObject working(doc->GetTabCalib());
    std::unique_ptr<IImageRegistrationDlg> dlg;
    working.SetPoints(0, {});
    if (bmp->GetWarpPoints().empty())
        AddBitmapCornerCalibPoints(working, *bmp);
    else
        AddBitmapGridCalibPoints(*bmp, working);
    dlg = g_services->registration(view, *bmp, working);
    if (!dlg || !dlg->DoModal()) return;

    CUndo* step = doc->AddUndo(UNDO_IMAGE_REGISTRATION, &doc->m_DispList, &view, nullptr);
    dlg->ApplyToImage();
    // The calibration is stored before the limits are updated and the markers created, because
    // both steps work on the document rather than on working.
    doc->GetTabCalib() = working;
    if (g_services->updateLimitsForImage) g_services->updateLimitsForImage(step, *doc, *bmp, *dlg);
    // The limits are read back and grown after the optional service has had its chance to change
    // them, so the margin is added to its result.
    SetProjectLimits(*doc, ProjectLimits::Grow(GetProjectLimits(*doc), 0.1));
    doc->GetTabCalib().CreateAllPointMarkers(doc);
    if (auto* backdrop = dynamic_cast<CBitmapBackdrop*>(bmp))
        if (vtd::GBitmapImage* image = backdrop->GetImage()) {
            GPlxProgress progress(u"Create POT reductions...", 0, 100);
            progress.ProgressStart(u"Create POT reductions...", 2, 100);
            image->CommitAll(&progress);
            progress.ProgressStop();
        }
    doc->ResetViewPageSizes();
    doc->SetModifiedFlag(TRUE);
}

void OnSharedBorder(CPlotixView& view)
{
    CPlotixDoc* doc = view.GetDocument();
    Passert(doc);
    // SharedBorderRule allows exactly one of each, whichever was selected first, so the two are
    // fetched by type and not by order.
    auto* line = dynamic_cast<CDrawPolyline*>(doc->m_DispList.GetFirstSelectedOfType(VTOBJ_POLYLINE));
    auto* poly = dynamic_cast<CDrawPolygon*>(doc->m_DispList.GetFirstSelectedOfType(VTOBJ_POLYGON));
    if (!line || !poly) return;
    int n = poly->GetPointCount();
    // Only the first part of the polygon serves as the border. With part counts of 40 and 12, n
    // becomes 40, so the ring does not run on into the second part's points.
    if (poly->GetPartCount() > 1 && !poly->GetPartCounts().empty()) n = poly->GetPartCounts().front();
    std::vector<DPoint2> ring =
        SharedBorderRing(line->GetLogicalPoints(), line->GetPointCount(), poly->GetLogicalPoints(), n);
    if (ring.empty()) return;
    std::vector<DPoint2> map = ring;
    doc->LogicalToMap(map.data(), static_cast<int>(map.size()));

    CDrawPolygon* shape = CDrawPolygon::CDrawPolygonFromArrays(ring.data(), map.data(), static_cast<int>(ring.size()),
                                                               doc->GetDefaultLineAttr(), doc->GetDefaultFillAttr(),
                                                               line->GetLayer());
    doc->m_DispList.AddObjectToLayer(shape);
    line->CopyAttributesTo(*shape);
    shape->RecalcMeasures();
    doc->GetDigitObjSett().AddPolygonLabels(*shape);

    CUndo* step = doc->AddUndo(UNDO_POLYLINE_POLYGON_CONVERSION, &doc->m_DispList, &view, nullptr);
    // GetPrevObject has to be asked while the line is still in the list, so the records are made
    // before it is removed. With a step the line is only unlinked, because CUndoDelete still
    // refers to it; without one it is deleted outright.
    if (step) {
        step->AddRecord(new CUndoCreate(shape, &doc->m_DispList));
        step->AddRecord(new CUndoDelete(line, doc->m_DispList.GetPrevObject(line), &doc->m_DispList));
        doc->m_DispList.RemoveObject(line);
    } else {
        doc->m_DispList.DeleteObject(line);
    }
    CRect page = doc->GetPageRect();
    view.InvalidateLogicalRect(page, FALSE, 0);
    page = doc->GetPageRect();
    view.SetModifiedAndUpdate(&page, TRUE);
    view.RefreshAfterEdit();
    doc->SetModifiedFlag(TRUE);
}

// ---- the table

bool RasterRule(CPlotixView& v) { return OneSelectedRaster(*v.GetDocument()); }

template <UINT Id>
bool RasterWithCommand(CPlotixView& v)
{
    return HasRasterCommand(Id) && RasterRule(v);
}

template <UINT Id>
void RasterCommand(CPlotixView& v)
{
    RunRasterCommand(v, Id);
}

bool EdgeDetectionRule(CPlotixView& v)
{
    return g_services && g_services->cannyDialog && g_services->canny && RasterRule(v);
}

bool ThinningRule(CPlotixView& v)
{
    return g_services && g_services->thinningDialog && g_services->thinning && RasterRule(v);
}

bool MosaicRule(CPlotixView& v)
{
    CPlotixDoc& d = *v.GetDocument();
    return g_services && g_services->mosaic && d.m_DispList.GetSelCount() > 1 &&
           dynamic_cast<CDrawBitmapBase*>(FirstSelected(d)) != nullptr;
}

bool RegistrationRule(CPlotixView& v)
{
    CPlotixDoc& d = *v.GetDocument();
    CDrawObject* only = d.m_DispList.GetFirstObject();
    return g_services && g_services->registration && d.m_DispList.GetCount() == 1 && only && only->IsSelected() &&
           dynamic_cast<CDrawBitmapBase*>(only) != nullptr;
}

bool PolygonOverImagesRule(CPlotixView& v) { return OnePolygonOverImages(*v.GetDocument()); }

bool MapCollarRule(CPlotixView& v)
{
    CPlotixDoc& d = *v.GetDocument();
    const auto* image = dynamic_cast<CBitmapBackdrop*>(FirstSelected(d));
    return d.m_DispList.GetSelCount() == 1 && image && image->HasSourceExtents() && d.GetTabCalib().m_UseCoordSys != 0;
}

bool RemoveClippingRule(CPlotixView& v)
{
    CPlotixDoc& d = *v.GetDocument();
    const auto* raster = dynamic_cast<CDrawBitmapBase*>(FirstSelected(d));
    return d.m_DispList.GetSelCount() == 1 && raster && raster->m_bClipped;
}

bool RemoveAllClippingRule(CPlotixView& v)
{
    const CBitmapBackdrop* image = BottomBackdrop(*v.GetDocument());
    return image && image->m_bClipped;
}

bool SharedBorderRule(CPlotixView& v)
{
    const CDisplayList& list = v.GetDocument()->m_DispList;
    // Two selected objects with at least one of each type can only be one polyline and one
    // polygon, which is what OnSharedBorder fetches.
    return list.GetSelCount() == 2 && list.GetSelCountOfType(VTOBJ_POLYLINE) >= 1 &&
           list.GetSelCountOfType(VTOBJ_POLYGON) >= 1;
}

// The spare commands have no handler: they do nothing.
void NoHandler(CPlotixView&) {}

// A command that is not enabled does nothing (accelerators and tests reach
// the handler too).
template <Run R, Enabled E>
void RunWhenEnabled(CPlotixView& v)
{
    // The document is tested first, since the rules dereference it without a check of their own.
    if (v.GetDocument() && E(v)) R(v);
}

template <Enabled E>
void UpdateByRule(CPlotixView& v, CCmdUI& ui)
{
    ui.Enable(v.GetDocument() && E(v));
}

// The row with its handler and enable rule.
template <Run R, Enabled E>
CommandRow Row(CommandRow row)
{
    row.run = &RunWhenEnabled<R, E>;
    row.update = &UpdateByRule<E>;
    return row;
}

// A command that runs the raster area's dialog or tool of its id.
template <UINT Id>
CommandRow RasterRow(CommandRow row)
{
    // The id is given twice per row: as the template argument that selects the handler and in the
    // row's id field. The two must agree, or the menu item would run another command's dialog.
    return Row<RasterCommand<Id>, RasterWithCommand<Id>>(std::move(row));
}

}  // namespace

void SetViewImageServices(ViewImageServices* services) { g_services = services; }
ViewImageServices* GetViewImageServices() { return g_services; }

// The rows are built anew on each call and hold only functions, which look up g_services when they
// run. They can therefore be built before the services are installed, and a later change of
// services takes effect without new rows.
std::vector<CommandRow> ViewImageCommandRows()
{
    // the Image menu (the view runs its commands with the raster area's
    // dialogs and tools) and the image commands of other menus
    return {
        RasterRow<ID_IMAGE_BRIGHTNESS>({.id = ID_IMAGE_BRIGHTNESS, .status = u"Adjust the brightness of the image\nBrightness",
             .menus = {{MENU_PROJECT, u"&Image", 100, u"Adjust &Brightness..."}}}),
        RasterRow<ID_IMAGE_CONTRAST>({.id = ID_IMAGE_CONTRAST, .status = u"Adjust the contrast of the image\nContrast",
             .menus = {{MENU_PROJECT, u"&Image", 110, u"Adjust Co&ntrast..."}}}),
        RasterRow<ID_IMAGE_SATURATION>({.id = ID_IMAGE_SATURATION, .status = u"Adjust the colour saturation of the image\nSaturation",
             .menus = {{MENU_PROJECT, u"&Image", 120, u"Adjust Sa&turation..."}}}),
        RasterRow<ID_IMAGE_MEDIAN>({.id = ID_IMAGE_MEDIAN, .status = u"Apply a median filter to the image\nMedian Filter",
             .menus = {{MENU_PROJECT, u"&Image", 200, u"&Median Filter..."}}}),
        RasterRow<ID_IMAGE_SHARPEN>({.id = ID_IMAGE_SHARPEN, .status = u"Sharpen Image\nSharpen", .menus = {{MENU_PROJECT, u"&Image", 210, u"&Sharpen..."}}}),
        RasterRow<ID_IMAGE_SPATIAL_FILTERS>({.id = ID_IMAGE_SPATIAL_FILTERS, .status = u"Apply a spatial filter to the image\nSpatial Filter",
             .menus = {{MENU_PROJECT, u"&Image", 220, u"Spatial &Filters..."}}}),
        RasterRow<ID_IMAGE_EROSION>({.id = ID_IMAGE_EROSION, .status = u"Erode or dilate the image\nErosion and Dilation",
             .menus = {{MENU_PROJECT, u"&Image", 230, u"Image &Erosion and Dilation..."}}}),
        Row<OnEdgeDetection, EdgeDetectionRule>({.id = ID_IMAGE_EDGE_DETECTION, .status = u"Detect the edges in the image\nEdge Detection",
             .menus = {{MENU_PROJECT, u"&Image", 240, u"E&dge Detection..."}}}),
        Row<OnThinning, ThinningRule>({.id = ID_IMAGE_THINNING, .status = u"Thin the lines of a black and white image\nImage Thinning",
             .menus = {{MENU_PROJECT, u"&Image", 250, u"&Image Thinning..."}}}),
        Row<OnGrayscale, RasterRule>({.id = ID_IMAGE_GRAYSCALE, .status = u"Convert the image to shades of grey\nGrayscale",
             .menus = {{MENU_PROJECT, u"&Image", 300, u"Convert to &Grayscale"}}}),
        RasterRow<ID_IMAGE_BLACK_WHITE>({.id = ID_IMAGE_BLACK_WHITE, .status = u"Convert the image to black and white\nBlack and White",
             .menus = {{MENU_PROJECT, u"&Image", 310, u"Convert to &Black and White..."}}}),
        RasterRow<ID_IMAGE_COLOR_REDUCTION>({.id = ID_IMAGE_COLOR_REDUCTION, .status = u"Adjust Image Color Classes\nColor Quantization",
             .menus = {{MENU_PROJECT, u"&Image", 320, u"Color Red&uction..."}}}),
        RasterRow<ID_IMAGE_COLOR_FORMAT>({.id = ID_IMAGE_COLOR_FORMAT, .status = u"Change the colour format of the image\nColor Format",
             .menus = {{MENU_PROJECT, u"&Image", 330, u"C&hange Color Format..."}}}),
        RasterRow<ID_IMAGE_MODIFY_COLORS>({.id = ID_IMAGE_MODIFY_COLORS, .status = u"Replace colours of the image\nModify Colors",
             .menus = {{MENU_PROJECT, u"&Image", 340, u"Modif&y Image Colors..."}}}),
        RasterRow<ID_IMAGE_RESIZE>({.id = ID_IMAGE_RESIZE, .status = u"Resample the image to another size\nResize Image",
             .menus = {{MENU_PROJECT, u"&Image", 400, u"Resi&ze Image..."}}}),
        Row<OnClipCurrentPolygon, PolygonOverImagesRule>({.id = ID_CLIP_CURRENT_POLYGON, .status = u"Clip the image to the selected polygon\nClip to Polygon",
             .menus = {{MENU_PROJECT, u"&Image/C&lip Image", 100, u"&Current Polygon"}}}),
        Row<OnClipMapCollar, MapCollarRule>({.id = ID_CLIP_MAP_COLLAR, .status = u"Clip the image to the map collar\nClip to Collar",
             .menus = {{MENU_PROJECT, u"&Image/C&lip Image", 110, u"&Map Collar"}}}),
        Row<OnRemoveClipping, RemoveClippingRule>({.id = ID_CLIP_REMOVE, .status = u"Remove the clipping of the image\nRemove Clipping",
             .menus = {{MENU_PROJECT, u"&Image/C&lip Image", 120, u"&Remove Clipping"}}}),
        Row<OnRemoveAllClipping, RemoveAllClippingRule>({.id = ID_CLIP_REMOVE_ALL, .status = u"Remove the clipping of every image\nRemove All Clipping",
             .menus = {{MENU_PROJECT, u"&Image/C&lip Image", 130, u"Remove &All Clipping"}}}),
        Row<OnMosaic, MosaicRule>({.id = ID_IMAGE_MOSAIC, .status = u"Merge the images into one\nMosaic", .menus = {{MENU_PROJECT, u"&Image", 520, u"&Mosaic"}}}),
        Row<OnRegistration, RegistrationRule>({.id = ID_IMAGE_REGISTRATION, .status = u"Register and warp the image by control points\nImage Registration",
             .menus = {{MENU_PROJECT, u"&Image", 600, u"&Image Registration and Warping..."}}}),
        RasterRow<ID_IMAGE_VECTORIZE>({.id = ID_IMAGE_VECTORIZE, .status = u"Perform Raster to Vector Processing\nVectorize Image",
             .menus = {{MENU_PROJECT, u"&Image", 610, u"&Vectorize Image..."}}}),
        Row<OnSharedBorder, SharedBorderRule>({.id = ID_SHARED_BORDER_POLYGON,
             .status = u"Close the polyline with the border of the selected polygon\nShared Border Polygon",
             .menus = {{MENU_PROJECT, u"&Draw/E&dit Boundaries", 195, u"Polyline to Pol&ygon with Shared Border"}}}),
        // without a menu item of their own
        Row<OnClipPolygonLayer, PolygonOverImagesRule>({.id = ID_CLIP_POLYGON_LAYER}),
        Row<NoHandler, RasterRule>({.id = ID_IMAGE_SPARE_1}),
        Row<NoHandler, RasterRule>({.id = ID_IMAGE_SPARE_2}),
    };
}

// ---- download extents

shr::Box2d ClampGeographicBox(shr::Box2d box)
{
    // Wider than a full turn, the box is cut to 360 degrees about its middle: -200 to 250 has its
    // centre at 25 and becomes -155 to 205.
    if (box.x1 - box.x0 > 360.0) {
        const double centre = (box.x0 + box.x1) / 2.0;
        box.x0 = centre - 180.0;
        box.x1 = centre + 180.0;
    }
    // Longitudes beyond 180 are kept, so a box across the date line stays in one piece; the limit
    // here is 360 on either side. An extent from -500 to 100 is first cut to -380 to -20 and then
    // to -360 to -20.
    box.x0 = std::max(box.x0, -360.0);
    box.x1 = std::min(box.x1, 360.0);
    box.y0 = std::max(box.y0, -90.0);
    box.y1 = std::min(box.y1, 90.0);
    return box;
}

std::optional<shr::Box2d> GetDownloadExtents(const CCalibrationObject& calib, const ProjectLimits& limits)
{
    if (!calib.m_UseCoordSys) {
        shr::g_Logger.SendVA(4, u"OnImageDownloadOnline: Cartesian coordinates means no georeferenced coordinates.");
        return std::nullopt;
    }
    DRect rect(limits.m_Xmin, limits.m_Ymin, limits.m_Xmax, limits.m_Ymax);
    const bool finite = std::isfinite(rect.left) && std::isfinite(rect.top) && std::isfinite(rect.right) &&
                        std::isfinite(rect.bottom);
    if (!finite || rect.IsBogus() || rect.IsEmpty() || rect.left == rect.right || rect.top == rect.bottom) {
        shr::g_Logger.SendVA(4, u"No appropriate bitmap or vector extents.");
        return std::nullopt;
    }
    shr::Box2d box = plotix_geom::RectToBox(rect);
    const CProjectionCalibObj& part = calib.GetProjCalib();
    // Without a projection the limits pass on unchanged and ClampGeographicBox treats them as
    // degrees. With one they are transformed first; a transformer that is not valid is not asked
    // to transform, and either failure gives no value.
    if (part.HasProjection()) {
        const PositionLib::CoordinateSystem source(part.GetGCSDef());
        const PositionLib::CoordinateSystemTransformer transformer(source, GetWGS84GeographicSystem());
        const double in[4] = {box.x0, box.y0, box.x1, box.y1};
        double out[4];
        if (!transformer.IsValid() || !transformer.TransformBounds(in, out)) {
            shr::g_Logger.SendVA(4, u"OnImageDownloadOnline: Unable to transform project limits into WGS84.");
            return std::nullopt;
        }
        box = shr::Box2d(out[0], out[1], out[2], out[3]);
    }
    return ClampGeographicBox(box);
}

// ---- shared border

std::vector<DPoint2> SharedBorderRing(const DPoint2* line, int m, const DPoint2* ring, int n)
{
    // Joins the line to the shorter way round the ring between the feet of its two ends. Example:
    // ring (0,0), (10,0), (10,10), (0,10), (0,0) and a line from (12,4) to (4,13). The start's
    // foot is (10,4) on segment 1, the end's (4,10) on segment 2. The way through (10,10) is 12
    // long, the other 28, so the result is (4,13), (12,4), (10,4), (10,10), (4,10), (4,13).
    std::vector<DPoint2> result;
    if (!line || !ring || m < 2 || n < 3) return result;
    const DPoint2& start = line[0];
    const DPoint2& end = line[m - 1];
    const int c = FindClosestSeg(ring, n, start);
    const int d = FindClosestSeg(ring, n, end);
    if (c < 0 || d < 0) return result;
    // A closest index on the last point has no following vertex to form a segment with, so the
    // vertex itself serves as the foot.
    const DPoint2 P = c + 1 < n ? CalcLinePtIntersect(start, ring[c], ring[c + 1]) : ring[c];
    const DPoint2 Q = d + 1 < n ? CalcLinePtIntersect(end, ring[d], ring[d + 1]) : ring[d];
    const int lo = std::min(c, d), hi = std::max(c, d);
    // footLo belongs to the lower segment number. swapped remembers that this is the end's foot
    // and not the start's, so the arc can be turned round later. With c = 5 and d = 2, footLo is Q
    // on segment 2 and footHi is P on segment 5.
    bool swapped = d < c;
    DPoint2 footLo = swapped ? Q : P, footHi = swapped ? P : Q;
    if (lo == hi) {
        // both feet on one segment: ordered along it
        const DPoint2& a = ring[lo];
        // Segment numbers cannot order two feet on one segment, so the distance from its first
        // vertex does: with P 8 units along and Q 3, swapped becomes true and inner is the stretch
        // from 3 to 8.
        auto along = [&](const DPoint2& p) { return std::hypot(p.x - a.x, p.y - a.y); };
        swapped = along(Q) < along(P);
        footLo = swapped ? Q : P;
        footHi = swapped ? P : Q;
    }

    std::vector<DPoint2> inner;  // F_lo, R[lo+1..hi], F_hi
    inner.push_back(footLo);
    for (int i = lo + 1; i <= hi; ++i) inner.push_back(ring[i]);
    inner.push_back(footHi);

    std::vector<DPoint2> outer;  // from F_lo back along the ring to F_hi
    outer.push_back(footLo);
    // Runs down from lo to vertex 0, then on from vertex n - 1 down to hi + 1, so together with
    // inner it covers each index of the ring once.
    for (int i = lo; i >= 0; --i) outer.push_back(ring[i]);
    for (int i = n - 1; i > hi; --i) outer.push_back(ring[i]);
    outer.push_back(footHi);

    std::vector<DPoint2>& used = LineSegDist(outer) > LineSegDist(inner) ? inner : outer;
    if (swapped) std::reverse(used.begin(), used.end());
    // a closed ring repeats its first vertex: the arc keeps each vertex once
    used.erase(std::unique(used.begin(), used.end(),
                           [](const DPoint2& a, const DPoint2& b) { return a.x == b.x && a.y == b.y; }),
               used.end());

    // The line goes in backwards, from its end to its start, because the arc begins at the start's
    // foot and finishes at the end's; repeating the first point then closes the outline from the
    // arc to the line's end.
    for (int i = m - 1; i >= 0; --i) result.push_back(line[i]);
    result.insert(result.end(), used.begin(), used.end());
    result.push_back(result.front());
    return result;
}
