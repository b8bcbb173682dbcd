// Imported images: the transfer image as a backdrop, the raster route with
// rectification, registration or un-referenced placement, coordinate
// systems, layer, undo and limits, and the placement operations that other
// parts of the program share.
#include "Import.h"

#include "ImageRegistration.h"
#include "FgdcBounds.h"
#include "ImportImage.h"
#include "IoModule.h"

#include "calib/CalibImagePoints.h"
#include "doc/DocHooks.h"
#include "doc/DocLayerList.h"
#include "doc/PlotixDoc.h"
#include "doc/ProjectLimits.h"
#include "doc/undo/UndoDocRecords.h"

#include "objects/BitmapBackdrop.h"
#include "raster/registration/ImageWarpDlg.h"
#include "tools/ExtractBitTool.h"
#include "view/ViewImageCommands.h"

#include <commonlib/Exception.h>
#include <commonlib/Logger.h>
#include <crskernel/Warp.h>
#include <mfcwnd/WaitCursor.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <positionlib/TransformImage.h>

#include <cmath>

namespace {

// The page of an image's own limits: its longer side, and the least of the shorter.
constexpr double kImagePageInches = 10.0;
constexpr double kMinPageInches = 1.0;
// The share of the page that an un-referenced image takes on each side of the centre.
constexpr double kUnreferencedShare = 0.3;

// Not owned here: the setter just stores the pointer, so the dialog object must outlive its use.
// While it is null, PlaceBackdrop places an image that needs registration as un-referenced instead
// of asking.
IImageRegistrationDialog* g_registration = nullptr;

CString Source() { return plotix_err::SourceName(__FILE__); }

CSize PixelSizeOf(CBitmapBackdrop& image) { return image.GetPixelSize(); }

// The affine from pixel (column, row) to world through the warp, as a GDAL
// geotransform; false for a warp that cannot be fitted.
bool AffineOf(const gcs::WarpDef& warp, double gt[6])
{
    gcs::WarpTransformer t;
    if (!t.SetSystem(&warp)) return false;
    // Three pixels are enough to fix an affine: the origin gives the offset, and the steps to
    // (1,0) and (0,1) give the world movement per column and per row. If (0,0) maps to (100,200)
    // and (1,0) to (102,200), then gt[0] = 100, gt[1] = 2 and gt[4] = 0.
    shr::Vec2d p[3] = {{0, 0}, {1, 0}, {0, 1}};
    if (!t.TransformForward(p, 3)) return false;
    gt[0] = p[0].x;
    gt[1] = p[1].x - p[0].x;
    gt[2] = p[2].x - p[0].x;
    gt[3] = p[0].y;
    gt[4] = p[1].y - p[0].y;
    gt[5] = p[2].y - p[0].y;
    return true;
}

}  // namespace

IImageRegistrationDialog* GetImageRegistrationDialog() { return g_registration; }
void SetImageRegistrationDialog(IImageRegistrationDialog* dialog) { g_registration = dialog; }

// Builds a backdrop on the current layer from a decoded image and hands ownership to the caller
// through the raw return value. An empty, bogus or non-finite box throws, and the unique_ptr then
// frees the half-built backdrop.
CBitmapBackdrop* TrImageToBitmap(CPlotixDoc& doc, vtio::TrImage& image)
{
    auto bmp = std::make_unique<CBitmapBackdrop>();
    if (std::unique_ptr<pxm::GCachedBitmap> bits = image.TakeBitmap()) {
        bmp->GetWorkingImage().GetWritableBitmap()->ChangeFrom(*bits);
        bmp->GetWorkingImage().CommitAll(nullptr);
    }
    bmp->SetLayer(static_cast<BYTE>(doc.GetCurrentLayerId()));
    shr::Box2d box = image.GetBBox();
    // A default box means that the image brought no position, so its pixel size stands in: 640 by
    // 480 pixels become the box (0,0)-(640,480).
    if (box == shr::Box2d()) box = shr::Box2d(0, 0, bmp->GetWorkingImage().GetWidth(), bmp->GetWorkingImage().GetHeight());
    shr::g_Logger.SendVA(shr::LOG_DETAIL, u"Imported bitmap box: (%f, %f) - (%f, %f)", box.x0, box.y0, box.x1, box.y1);
    DRect rect(box.x0, box.y0, box.x1, box.y1);
    if (rect.IsEmpty())
        plotix_err::CErrorReporter::Instance().ThrowWarn(u"Imported bitmap is empty!", kIoModule, Source(), __LINE__);
    if (rect.IsBogus() || !std::isfinite(box.x0) || !std::isfinite(box.y0) || !std::isfinite(box.x1) || !std::isfinite(box.y1))
        plotix_err::CErrorReporter::Instance().ThrowWarn(u"Imported bitmap has an invalid bounding box!", kIoModule, Source(),
                                                         __LINE__);
    // Just the world extents are normalized. m_rcImage keeps the corners in the order in which
    // they arrived, and PlaceImportedBackdrop starts from those corners.
    DRect world = rect;
    world.Normalize();
    bmp->SetWorldExtents(world);
    bmp->m_rcImage = rect;
    return bmp.release();
}

// Loads the coordinate system that belongs to the file, runs the import filter, then passes the
// first received object to ImportBackdropImage. The undo step must exist before the call. A result
// with zero width or height is reported and refused before an object is taken from the list.
bool CImport::ImportImageFile(CPlotixDoc* doc, const CString& path, const vtio::CFilterInfo& filter, bool mayAskOptions)
{
    Passert(m_pUndo);
    Passert(doc);
    shr::g_Logger.SendVA(shr::LOG_INFO, u"Attempting GCS external file load '%s'", path);
    // The user system file is tried only when the reference files gave nothing. m_ImportedSystem
    // has changed after either success, so the incoming system has to be rebuilt from it, as
    // PlaceBackdrop also does once it has dropped the warp.
    if (m_ImportedSystem.LoadFromReferenceFiles(path) || m_ImportedSystem.LoadUserSystemFile(path)) {
        m_bFoundCRS = true;
        RebuildIncomingSystem();
    }
    shr::g_Logger.SendVA(shr::LOG_INFO, u"Importing '%s'", path);
    if (!m_io->ImportFromFile(filter, path, mayAskOptions)) return false;
    if (m_ImportBounds.Width() == 0 || m_ImportBounds.Height() == 0) {
        plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_IMPORT_NO_DIMENSION), kIoModule, Source(), __LINE__);
        return false;
    }
    if (m_ReceivedObjects.IsEmpty()) return false;
    CDrawObject* image = m_ReceivedObjects.RemoveHead();
    // The object has left the received list and will join the document's display list, so the
    // pointer to its old list must not survive.
    image->m_pDisplayList = nullptr;
    return ImportBackdropImage(doc, image, path);
}

// Takes ownership of the image. The unique_ptr deletes it on each failing return and also when
// PlaceBackdrop throws; it lets go only after success, when the document's display list holds the
// image.
bool CImport::ImportBackdropImage(CPlotixDoc* doc, CDrawObject* image, const CString& path)
{
    auto* bmpBackdrop = dynamic_cast<CBitmapBackdrop*>(image);
    std::unique_ptr<CDrawObject> owned(image);
    Passert(bmpBackdrop);
    Passert(doc);
    if (!m_pUndo) m_pUndo = doc->AddUndo(UNDO_IMPORT, nullptr, nullptr, nullptr);
    // PlaceBackdrop compares this flag with 1 to decide whether the image's system has to be
    // reconciled with the project's.
    if (m_ImportedSystem.HasProjection()) m_IncomingFlag = 1;
    // Both values must be taken before placement starts. The copy serves as the undo state, and
    // inUse would be true for each project once the image is in the display list. A project
    // without objects still counts as in use if its calibration is not the default.
    const CCalibrationObject calibCopy = doc->GetTabCalib();
    const bool inUse = !(doc->m_DispList.IsEmpty() && calibCopy.IsDefault());

    // Common exit for a refused image: it drops the attribute entries and also empties the
    // received list, so images still waiting there are discarded too.
    auto fail = [this]() {
        DropAttributeEntries(false);
        m_ReceivedObjects.RemoveAll();
        return false;
    };
    const CSize size = PixelSizeOf(*bmpBackdrop);
    if (size.cx <= 0) {
        plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING,
                                                       u"Imported bitmap was 0 pixels wide!", kIoModule, Source(), __LINE__);
        return fail();
    }
    if (size.cy <= 0) {
        plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING,
                                                       u"Imported bitmap was 0 pixels tall!", kIoModule, Source(), __LINE__);
        return fail();
    }
    // The name has to be set first, because ApplyFGDCBounds takes the path from the image itself.
    bmpBackdrop->m_strFileName = path;
    ApplyFGDCBounds(*bmpBackdrop);

    ImageRegistration dlg;
    dlg.progress = static_cast<GPlxProgress*>(this);
    // The dialog starts from the project's calibration settings but without its points, since
    // those belong to what was calibrated before and not to this image.
    dlg.calibration = calibCopy;
    dlg.calibration.SetNumPoints(0);
    dlg.system = calibCopy.GetProjCalib();
    dlg.systemFlag = calibCopy.m_UseCoordSys;
    dlg.image = bmpBackdrop;
    if (!PlaceBackdrop(*doc, *bmpBackdrop, dlg, inUse, calibCopy)) return fail();
    owned.release();
    return true;
}

// Finds the world rectangle first, from the warp or the registration dialog, then settles the
// coordinate system, and only then adds the image to the document. Each return of false comes
// before the image joins the display list, so the caller still owns it in that case.
bool CImport::PlaceBackdrop(CPlotixDoc& doc, CBitmapBackdrop& bmp, ImageRegistration& dlg, bool inUse,
                            const CCalibrationObject& calibCopy)
{
    const CSize size = PixelSizeOf(bmp);
    bool needDialog = !m_bFoundCRS;
    // Stays zero when the dialog or the un-referenced route positions the image. Those routes set
    // the extents on the image itself, and the later steps treat an empty placement as a sign to
    // keep them.
    DRect placement(0, 0, 0, 0);
    if (m_bFoundCRS) {
        const gcs::WarpDef* warp = m_ImportedSystem.GetGCSDef().GetWarp();
        // The system is known but not where the pixels lie in it, so the user must register the
        // image. A project in use offers its own calibration and system; an unused one offers the
        // imported system. The image corners are then added as calibration points.
        if (!warp) {
            needDialog = true;
            if (inUse) {
                dlg.calibration = calibCopy;
                dlg.system = calibCopy.GetProjCalib();
                dlg.systemFlag = calibCopy.m_UseCoordSys;
            } else {
                dlg.system = m_ImportedSystem;
                dlg.systemFlag = m_IncomingFlag;
            }
            AddBitmapCornerCalibPoints(dlg.calibration, bmp);
        } else {
            DRect rectified;
            if (!IsImageRectified(rectified, size.cx, size.cy)) {
                ProgressMessage(u"Rectifying image...");
                double gt[6];
                shr::Box2d box;
                std::unique_ptr<vtd::GBitmapImage> result;
                // A warp that cannot be fitted and a failed rectification both leave result null,
                // so one check below covers the two.
                if (AffineOf(*warp, gt)) result = PositionLib::RectifyImage(bmp.GetWorkingImage(), gt, box);
                if (!result) {
                    plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING,
                                                                   u"The image could not be rectified.", kIoModule,
                                                                   Source(), __LINE__);
                    return false;
                }
                bmp.GetWorkingImage().CopyFrom(*result);
                bmp.GetWorkingImage().CommitAll(nullptr);
                // The larger y goes in as the top, because world y grows upwards while DRect takes
                // left, top, right, bottom.
                bmp.SetWorldExtents(DRect(box.x0, box.y1, box.x1, box.y0));
                bmp.m_rcImage = DRect(0, 0, bmp.GetWorkingImage().GetWidth(), bmp.GetWorkingImage().GetHeight());
                // The warp described the pixels before they were straightened. Keeping it would
                // apply the rotation or skew a second time, so it is removed and the incoming
                // system is rebuilt without it.
                m_ImportedSystem.GetGCSDef().SetWarp(nullptr);
                RebuildIncomingSystem();
                placement = *bmp.GetWorldExtentsPtr();
            } else {
                placement = rectified;
            }
        }
    }

    if (needDialog) {
        IImageRegistrationDialog* dialog = GetImageRegistrationDialog();
        // With no dialog installed the answer stays IDOK and the image becomes un-referenced. The
        // branch that calls ApplyToImage is therefore reached only with a dialog that exists.
        int answer = IDOK;
        if (dialog)
            answer = dialog->DoModal(dlg);
        else
            dlg.unreferenced = true;
        if (answer != IDOK) return false;
        if (dlg.unreferenced) {
            if (!PlaceUnreferencedImage(&doc, bmp)) return false;
        } else {
            if (!dialog->ApplyToImage(doc, dlg)) return false;
            m_bFoundCRS = true;
            // Only a project without objects takes over the calibration from the dialog; existing
            // objects depend on the one they were placed with. System and flag are assigned after
            // the calibration because the registration carries them in separate fields.
            if (doc.m_DispList.IsEmpty()) {
                CCalibrationObject& calib = doc.GetTabCalib();
                calib = dlg.calibration;
                calib.GetProjCalib() = dlg.system;
                calib.m_UseCoordSys = dlg.systemFlag;
            }
        }
    }
    // Reached with a question only when a warp gave the position but no projection came with it.
    // Declining abandons the import.
    if (!m_ImportedSystem.HasProjection() && !needDialog && !AskImportedCRS()) return false;

    bool reproject = false, adopt = false;
    // An un-referenced image leaves the project's system alone. Otherwise a project in use with a
    // different system keeps it and the image is projected into it, while an unused project, or
    // one with the same system, adopts the imported one.
    if (!dlg.unreferenced && m_IncomingFlag == 1) {
        if (inUse && doc.GetTabCalib().GetProjCalib() != m_ImportedSystem)
            reproject = true;
        else
            adopt = true;
    }
    if (reproject && !TakesGeoreferencedImages(doc)) {
        plotix_err::CErrorReporter::Instance().WarnMsg(
            plotix_err::CErrorReporter::STYLE_WARNING,
            u"The georeferenced image could not be placed: the project has no coordinate system to bring it into.",
            kIoModule, Source(), __LINE__);
        return false;
    }
    if (reproject) {
        const CProjectionCalibObj& docSystem = doc.GetTabCalib().GetProjCalib();
        Passert(docSystem.HasProjection() && m_pIncoming && m_pIncoming->IsValid());
        // Project works from the image's current extents, so the position found from the warp must
        // be stored before the call.
        if (!placement.IsEmpty()) bmp.SetWorldExtents(placement);
        const PositionLib::CoordinateSystem target(docSystem.GetGCSDef());
        const std::unique_ptr<PositionLib::CoordinateSystemTransformer> t = MakeCoordinateTransformer(*m_pIncoming, target);
        if (!t) return false;
        bmp.Project(*t);
        if (bmp.GetStatus() & STATUS_COORDS_INVALID) {
            plotix_err::CErrorReporter::Instance().WarnMsg(
                plotix_err::CErrorReporter::STYLE_OKCANCEL,
                plotix_err::FmtMsg(u"Unable to project image CS (%s) into project defined CS (%s).",
                                   m_pIncoming->GetLeafName(), target.GetLeafName()),
                kIoModule, Source(), __LINE__);
            shr::ThrowAbortException(SHR_FILE, __LINE__, u"Plotix");
        }
        // Projection moved the image, so the rectangle found earlier is out of date and is read
        // again.
        placement = *bmp.GetWorldExtentsPtr();
    }

    placement.Normalize();
    std::shared_ptr<CLayer> layer = doc.GetCurrentLayer();
    Passert(layer != nullptr);
    bmp.SetLayer(layer->GetID());
    doc.m_DispList.AddObjectToLayer(&bmp);
    // The calibration record holds the copy made before the dialog or the adoption below could
    // change it, so undo returns to the state before the import.
    if (m_pUndo) {
        m_pUndo->AddRecord(new CUndoCalibration(calibCopy));
        m_pUndo->AddCreate(bmp, doc.m_DispList);
    }
    CCalibrationObject& calib = doc.GetTabCalib();
    if (adopt) {
        calib.GetProjCalib() = m_ImportedSystem;
        calib.m_UseCoordSys = m_IncomingFlag;
        calib.GetProjCalib().CheckProjection();
        calib.m_CoordSysActive = 1;
    }
    // The extents must be right before the limits are computed, because UpdateLimitsForImage reads
    // them from the image.
    if (!placement.IsEmpty()) bmp.SetWorldExtents(placement);
    const bool updated = UpdateLimitsForImage(m_pUndo, doc, inUse, bmp, dlg);
    PlaceBackdropImage(doc, placement, bmp);
    // The margin is added only if the limits were really recalculated. When the document asks for
    // its limits to be preserved, they are not touched here either.
    if (updated) {
        ProjectLimits limits = GetProjectLimits(doc);
        limits.GrowByFraction(0.1);
        SetProjectLimits(doc, limits);
    }
    calib.CreateAllPointMarkers(&doc);
    return true;
}

// Maps the four pixel corners to world and checks that the left pair and the right pair each share
// an x, and the upper pair and the lower pair each share a y. The rectangle is meant for use only
// when the result is true, and its corners are not normalized.
bool CImport::IsImageRectified(DRect& rect, int width, int height)
{
    const gcs::WarpDef* warp = m_ImportedSystem.GetGCSDef().GetWarp();
    gcs::WarpTransformer t;
    if (!warp || !t.SetSystem(warp)) {
        shr::g_Logger.Send(shr::LOG_INFO, u"No Warp imported, image is assumed to be NOT rectified.");
        return false;
    }
    const double w = width, h = height;
    shr::Vec2d c[4] = {{0, 0}, {0, h}, {w, 0}, {w, h}};
    t.TransformForward(c, 4);
    rect = DRect(c[0].x, c[0].y, c[3].x, c[3].y);
    // Differences are cut to whole world units, so 0.9 counts as 0 and passes while 1.2 becomes 1
    // and fails. A non-finite or huge value turns into INT_MAX, which avoids an undefined cast and
    // makes the image count as not rectified.
    auto trunc = [](double v) { return std::isfinite(v) && std::fabs(v) < 2e9 ? static_cast<int>(v) : INT_MAX; };
    const int dx0 = trunc(c[0].x - c[1].x), dx1 = trunc(c[2].x - c[3].x);
    const int dy0 = trunc(c[0].y - c[2].y), dy1 = trunc(c[1].y - c[3].y);
    if (dx0 == 0 && dx1 == 0 && dy0 == 0 && dy1 == 0) return true;
    shr::g_Logger.SendVA(shr::LOG_INFO, u"Image is not rectified:  dx0: %d  dx1: %d  dy0: %d  dy1: %d", dx0, dx1, dy0, dy1);
    return false;
}

// Centres the image on the page with its proportions kept, sized by its longer side. On a page of
// 1000 by 800, an image of 400 by 200 pixels gets halfW = 300 and halfH = 150, so it covers 600 by
// 300.
bool CImport::PlaceUnreferencedImage(CPlotixDoc* doc, CBitmapBackdrop& image)
{
    const CSize size = PixelSizeOf(image);
    // With at least one side above zero, the divisions below are by the larger side and so never
    // by zero.
    if (size.cx == 0 && size.cy == 0) return false;
    const CRect page = doc->GetPageRect();
    const double cx = (page.left + page.right) / 2.0, cy = (page.top + page.bottom) / 2.0;
    const double w = size.cx, h = size.cy;
    double halfW, halfH;
    if (w >= h) {
        // The absolute value is needed because a page rectangle can have a negative width or
        // height, depending on the direction of its axes.
        halfW = kUnreferencedShare * std::fabs(static_cast<double>(page.Width()));
        halfH = halfW * h / w;
    } else {
        halfH = kUnreferencedShare * std::fabs(static_cast<double>(page.Height()));
        halfW = halfH * w / h;
    }
    image.m_rcImage = DRect(0, 0, w, h);
    DPoint2 corners[2] = {DPoint2(cx - halfW, cy - halfH), DPoint2(cx + halfW, cy + halfH)};
    doc->LogicalToWorld(corners, 2);
    image.SetWorldExtents(DRect(corners[0].x, corners[0].y, corners[1].x, corners[1].y));
    image.ClearStatusBits(STATUS_BIT4);
    return true;
}

bool CImport::PlaceImportedBackdrop(CPlotixDoc* doc, CBitmapBackdrop& image)
{
    const DRect& world = *image.GetWorldExtentsPtr();
    // Both corner pairs are copied before anything is stored, since world refers to the image's
    // own extents, which are overwritten below. m_rcImage must still hold the imported box here;
    // it is reset to the pixel rectangle at the end, so a second call would start from different
    // corners.
    DPoint2 p[2] = {image.m_rcImage.TopLeft(), image.m_rcImage.BottomRight()};
    DPoint2 q[2] = {world.TopLeft(), world.BottomRight()};
    ConvertObjectPoints(p, q, 2);
    doc->LogicalToWorld(p, 2);
    DRect placed(p[0].x, p[0].y, p[1].x, p[1].y);
    placed.Normalize();
    image.SetWorldExtents(placed);
    const CSize size = PixelSizeOf(image);
    if (size.cx == 0 && size.cy == 0) return false;
    image.m_rcImage = DRect(0, 0, size.cx, size.cy);
    image.RecalcBounds();
    image.ClearStatusBits(STATUS_BIT4);
    return true;
}

void PlaceBackdropImage(CPlotixDoc& doc, const DRect& rect, CBitmapBackdrop& image)
{
    // A bogus rectangle or one without area keeps the image where it is, with its present world
    // extents. This is how images placed by the dialog pass through unchanged.
    DRect r = rect;
    if (r.IsBogus() || r.Width() == 0 || r.Height() == 0) r = *image.GetWorldExtentsPtr();
    const CSize size = PixelSizeOf(image);
    image.m_rcImage = DRect(0, 0, size.cx, size.cy);
    image.SetWorldExtents(r);
    image.RecalcBounds();
    (void)doc;
}

// Fits the project limits to the image, and in a project in use to the other objects as well.
// Returns false without touching limits or undo when the document preserves its limits on import.
bool UpdateLimitsForImage(CUndo* undo, CPlotixDoc& doc, bool inUse, CBitmapBackdrop& image,
                          const ImageRegistration& registration)
{
    if (doc.m_PreserveLimitsOnImport) return false;
    IDocViewHooks* hooks = GetDocViewHooks();
    // Zoom and limits are recorded before the new limits are set; recorded later, undo would bring
    // back the new values.
    if (undo) {
        undo->AddRecord(new CUndoZoom(hooks ? hooks->GetCurrentView() : nullptr));
        undo->AddProjLimitsRecord(doc);
    }
    const ProjectLimits current = GetProjectLimits(doc);
    ProjectLimits limits;
    if (inUse) {
        DRect all = doc.m_DispList.GetRealPointExtents(true);
        // Bogus extents mean that there are no real points to measure, for instance when the
        // project holds just images. The union of the image extents is used instead, always
        // including the new image.
        if (all.IsBogus()) {
            DRect images;
            images.SetBogus();
            doc.m_DispList.GetWorldExtents(images);
            all = *image.GetWorldExtentsPtr();
            if (!images.IsBogus()) all.Union(images);
            Passert(!all.IsEmpty() && !all.IsBogus());
        } else {
            all.Union(*image.GetWorldExtentsPtr());
        }
        const double xmin = std::min(all.left, all.right), xmax = std::max(all.left, all.right);
        const double ymin = std::min(all.bottom, all.top), ymax = std::max(all.bottom, all.top);
        // Keeps the direction of each axis. If X now runs from 100 down to 0 and the contents span
        // 20 to 150, left becomes 150 and right 20. The units are passed on as they are, so the
        // scale stays and the range changes.
        const bool xUp = current.m_Xmax >= current.m_Xmin, yUp = current.m_Ymax >= current.m_Ymin;
        const DRect r(xUp ? xmin : xmax, yUp ? ymax : ymin, xUp ? xmax : xmin, yUp ? ymin : ymax);
        limits = ProjectLimits::FromScale(r, current.m_XUnits, current.m_YUnits);
    } else {
        limits = ImageProjectLimits(image, registration);
    }
    SetProjectLimits(doc, limits);
    return true;
}

// Derives a page from the pixel proportions: 2000 by 1000 pixels give 10 by 5 inches. For 4000 by
// 200 the short side would be 0.5, so it is raised to 1 and the long side becomes 4000 / 200 = 20,
// which keeps the proportions.
ProjectLimits ImageProjectLimits(CBitmapBackdrop& image, const ImageRegistration& registration)
{
    const CSize size = image.GetPixelSize();
    const double longer = std::max(size.cx, size.cy), shorter = std::min(size.cx, size.cy);
    double longSide = kImagePageInches, shortSide = shorter > 0 ? kImagePageInches * shorter / longer : kMinPageInches;
    if (shortSide < kMinPageInches) {
        shortSide = kMinPageInches;
        longSide = shorter > 0 ? longer / shorter : kImagePageInches;
    }
    const bool wide = size.cx >= size.cy;
    DRect world = *image.GetWorldExtentsPtr();
    ProjectLimits limits = ProjectLimits::FromPageSize(world, wide ? longSide : shortSide, wide ? shortSide : longSide);
    // Swapping the ends reverses the axis, and the unit must change sign with them so that range
    // and scale still agree.
    if (registration.xReversed) {
        std::swap(limits.m_Xmin, limits.m_Xmax);
        limits.m_XUnits = -limits.m_XUnits;
    }
    if (registration.yReversed) {
        std::swap(limits.m_Ymin, limits.m_Ymax);
        limits.m_YUnits = -limits.m_YUnits;
    }
    if (registration.calibration.GetCalibUnits() == CALIB_LATLONG)
        limits.m_XUnits = limits.m_YUnits = std::min(limits.m_XUnits, limits.m_YUnits);
    return limits;
}

bool CImport::CropBackdropImage(CDrawObject* image, const CRect& pixels, const DRect& world)
{
    auto* bmp = dynamic_cast<CBitmapBackdrop*>(image);
    Passert(bmp);
    // The undo step receives the image before its pixels and extents change, so it has to come
    // before the crop.
    m_pDoc->AddUndo(UNDO_NEW_IMAGE, nullptr, nullptr, image);
    {
        CWaitCursor wait;
        vtd::GBitmapImage copy;
        // The crop goes into a separate bitmap, and the working image is overwritten only after it
        // succeeded. The world rectangle is not derived from the pixels here; the caller must pass
        // the one that matches.
        if (!bmp->CropToPixelRect(copy, pixels)) return false;
        bmp->GetWorkingImage().CopyFrom(copy);
    }
    bmp->m_rcImage = DRect(0, 0, bmp->GetWorkingImage().GetWidth(), bmp->GetWorkingImage().GetHeight());
    bmp->SetWorldExtents(world);
    bmp->RecalcBounds();
    return true;
}

// Places the received objects one after another until the list is empty. A refused image empties
// the list inside ImportBackdropImage, which also ends this loop.
void CImport::InsertImportedObjects(bool newLayerPerImage)
{
    CPlotixDoc& doc = *m_pDoc;
    while (!m_ReceivedObjects.IsEmpty()) {
        CDrawObject* obj = m_ReceivedObjects.RemoveHead();
        obj->m_pDisplayList = nullptr;
        const BYTE current = static_cast<BYTE>(doc.GetCurrentLayerId());
        int onLayer = 0;
        // Counted again for each image, because the previous one may have landed on the current
        // layer. The first image on an empty layer therefore stays there, and the next one gets a
        // new layer.
        doc.m_DispList.ForEachConst([&](const CDrawObject* o) { onLayer += o->GetLayer() == current; });
        if (onLayer > 0 && newLayerPerImage) CreateNumberedLayer(doc);
        ImportBackdropImage(&doc, obj, CString());
    }
}

// An unused project can adopt whatever system the image brings; one in use needs a projection of
// its own as the target for reprojection.
bool CImport::TakesGeoreferencedImages(CPlotixDoc& doc)
{
    const CCalibrationObject& calib = doc.GetTabCalib();
    const bool inUse = !(doc.m_DispList.IsEmpty() && calib.IsDefault());
    return !inUse || calib.GetProjCalib().HasProjection();
}

// Adds a layer named after the current one with the first free number and makes it current.
// Starting from "Layer", the first call gives "Layer-1"; a second call then builds on that name
// and gives "Layer-1-1".
std::shared_ptr<CLayer> CreateNumberedLayer(CPlotixDoc& doc)
{
    const std::shared_ptr<CLayer> current = doc.GetCurrentLayer();
    const CString base = current ? current->GetName() : CString(u"Layer");
    CString name;
    for (int n = 1;; ++n) {
        name.Format(u"%s-%d", base, n);
        if (!FindLayerByName(doc.GetLayerList(), name)) break;
    }
    const BYTE id = FindUnusedLayerId(doc.GetLayerList());
    // An id of 0 means that none is free. Returning here leaves the layer list and the current
    // layer as they were, so a caller that ignores the result goes on with the old layer.
    if (id == 0) return nullptr;
    auto layer = std::make_shared<CLayer>(id);
    layer->SetName(name);
    AddLayer(doc, layer, true);
    SetCurrentLayer(doc, id);
    return layer;
}

void ApplyFGDCBounds(CBitmapBackdrop& image)
{
    if (image.m_strFileName.IsEmpty()) return;
    const int dot = image.m_strFileName.ReverseFind(u'.');
    const CString ext = dot < 0 ? CString() : image.m_strFileName.Mid(dot + 1);
    if (ext.CompareNoCase(u"TIF") != 0 && ext.CompareNoCase(u"TIFF") != 0) return;
    double west, east, north, south;
    // The four bounds are uninitialized until the read succeeds, so they may be used only inside
    // this condition.
    if (ReadFGDCBounds(image.m_strFileName, west, east, north, south))
        image.m_rcSourceExtents = DRect(west, north, east, south);
}

void InstallImageCropper()
{
    // Static, because the registered pointer is used long after this function has returned. The
    // temporary CImport needs no undo step from outside, as the crop adds its own.
    static class : public tools::IImageCropper {
        bool CropBackdropImage(CPlotixDoc& doc, CBitmapBackdrop& image, const CRect& pixels,
                               const DRect& world) override
        {
            CImport import(&doc);
            return import.CropBackdropImage(&image, pixels, world);
        }
    } cropper;
    tools::SetImageCropper(&cropper);
}

void InstallBackdropPlacement()
{
    static class : public IBackdropPlacement {
        // The member hides the free function of the same name, so the call needs the leading :: or
        // it would call itself without end.
        void PlaceBackdropImage(CPlotixDoc& doc, const DRect& rect, CBitmapBackdrop& image) override
        {
            ::PlaceBackdropImage(doc, rect, image);
        }
    } placement;
    SetBackdropPlacement(&placement);
}

void InstallImageLimitsUpdate()
{
    ViewImageServices* services = GetViewImageServices();
    // Without the services nothing is installed, so they have to exist before this function is
    // called.
    if (!services) return;
    services->updateLimitsForImage = [](CUndo* step, CPlotixDoc& doc, CDrawBitmapBase& image,
                                        IImageRegistrationDlg& dlg) {
        auto* backdrop = dynamic_cast<CBitmapBackdrop*>(&image);
        if (!backdrop) return;
        ImageRegistration registration;
        registration.calibration = doc.GetTabCalib();
        registration.image = backdrop;
        registration.xReversed = dlg.XReversed();
        registration.yReversed = dlg.YReversed();
        // Passing false for inUse derives the limits from this image alone, even if the project
        // holds other objects.
        UpdateLimitsForImage(step, doc, false, *backdrop, registration);
    };
}

void InstallImageRegistrationDialog()
{
    // The dialog lives from DoModal until the registration was applied.
    static class : public IImageRegistrationDialog {
        int DoModal(ImageRegistration& registration) override
        {
            // Replaces a dialog left over from an earlier run that was cancelled or ended
            // un-referenced, since ApplyToImage, which frees it, is not called in those cases.
            m_Dlg = std::make_unique<CImageWarpDlg>(nullptr);
            m_Dlg->m_pDoc = CPlotixDoc::GetCurrent();
            m_Dlg->m_pBitmapObject = registration.image;
            CImageWarpModel::CopyCalibration(m_Dlg->m_Calib, registration.calibration);
            m_Dlg->m_Calib.GetProjCalib() = registration.system;
            m_Dlg->m_Calib.m_UseCoordSys = registration.systemFlag;
            if (registration.image) m_Dlg->SetPreviewBitmap(registration.image->GetWorkingImage().GetWritableBitmap());
            const int answer = static_cast<int>(m_Dlg->DoModal());
            // Copied back for each answer, including a cancel, so the caller must check the answer
            // before it relies on these values.
            registration.unreferenced = m_Dlg->m_bUnreferenced;
            registration.xReversed = m_Dlg->m_bXReversed;
            registration.yReversed = m_Dlg->m_bYReversed;
            return answer;
        }
        bool ApplyToImage(CPlotixDoc& doc, ImageRegistration& registration) override
        {
            // Needs a preceding DoModal, whose dialog still holds the points and settings the user
            // chose.
            if (!m_Dlg) return false;
            m_Dlg->m_pDoc = &doc;
            const bool applied = m_Dlg->ApplyToImage();
            // The results must be read before the reset destroys the dialog, and after its
            // ApplyToImage so that changes made there are included.
            CImageWarpModel::CopyCalibration(registration.calibration, m_Dlg->m_Calib);
            registration.system = m_Dlg->m_Calib.GetProjCalib();
            registration.systemFlag = m_Dlg->m_Calib.m_UseCoordSys;
            m_Dlg.reset();
            return applied;
        }
        std::unique_ptr<CImageWarpDlg> m_Dlg;
    } dialog;
    SetImageRegistrationDialog(&dialog);
}
