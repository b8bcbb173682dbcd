/*
 * Connects the Image menu to the dialogs and pixel operations behind it. InstallImageCommands
 * fills one static table of callbacks and hands it to the view, which finds the raster commands in
 * it by command id. Edge detection and thinning are split into a dialog half that only collects
 * parameters and a run half that works on a bitmap. RunEdgeDetection and RunImageThinning open the
 * undo step first, change the pixels under a gauge and redraw last.
 */
#include "ImageCommands.h"

#include "ImageDialogs.h"
#include "ImageProcessing.h"
#include "adjust/AdjustDialogs.h"
#include "colorfmt/ColorFmtDlg.h"
#include "filters/FilterDialogs.h"
#include "filters/TransColor.h"
#include "registration/ImageWarpDlg.h"
#include "resize/ImageResizeDlg.h"
#include "vectorize/VectorizeImageDlg.h"
#include "warp/WarpImageDlg.h"

#include "doc/PlotixDoc.h"
#include "objects/BitmapBackdrop.h"
#include "objects/BitmapColorFormat.h"
#include "objects/CachedBitmap.h"
#include "objects/DrawBitmapBase.h"
#include "view/PlotixView.h"
#include "spatial/ImageWarpHook.h"
#include "view/ProgressGauge.h"

#include <commonlib/Logger.h>
#include <mfcwnd/WaitCursor.h>
#include <vtrender/GBitmapImage.h>

namespace {

// Runs a modal image dialog on the image, its steps recorded in the view's document.
template <typename Dlg>
void RunAdjustDialog(CPlotixView& view, CDrawBitmapBase& image)
{
    // Image, document and view are set before DoModal because the dialog's initialisation already
    // reads them: CImageAdjustDlg, for one, asserts the image and makes its saved copy there.
    // Nothing is changed here after DoModal, so a dialog used with this template has to apply,
    // record and redraw its own work.
    Dlg dlg(&view);
    dlg.m_pBitmapObject = &image;
    dlg.m_pDoc = view.GetDocument();
    dlg.m_pView = &view;
    dlg.DoModal();
}

void OnResize(CPlotixView& view, CDrawBitmapBase& image)
{
    CImageResizeDlg dlg(&view);
    dlg.m_pBitmapObject = &image;
    dlg.m_pDoc = view.GetDocument();
    if (dlg.DoModal() != IDOK) return;
    // The window is closed by now, but dlg still holds its settings, so the resize runs from the
    // object. Any other result than IDOK has returned above without a redraw.
    dlg.ApplyResize();
    RedrawAfterImageChange(&view);
    view.RefreshAfterEdit();
}

// The registration dialog as the view's command runs it: the working
// calibration goes in and, once applied, comes back.
class RegistrationRun : public IImageRegistrationDlg {
public:
    RegistrationRun(CPlotixView& view, CDrawBitmapBase& image, CCalibrationObject& working)
        : m_Dlg(&view), m_Working(working)
    {
        m_Dlg.m_pDoc = view.GetDocument();
        m_Dlg.m_pBitmapObject = &image;
        // The dialog edits its own copy, so a run that ends without ApplyToImage leaves the
        // caller's calibration as it was.
        CImageWarpModel::CopyCalibration(m_Dlg.m_Calib, working);
        if (vtd::GBitmapImage* bitmap = image.GetImage()) m_Dlg.SetPreviewBitmap(bitmap->GetWritableBitmap());
    }
    bool DoModal() override { return m_Dlg.DoModal() == IDOK; }
    void ApplyToImage() override
    {
        // With this flag set, neither the image is warped nor the working calibration overwritten.
        if (m_Dlg.m_bUnreferenced) return;
        CWaitCursor wait;
        if (!m_Dlg.ApplyToImage())
            shr::g_Logger.SendVA(1, u"Invalid calibration specified, image cannot be warped.");
        CImageWarpModel::CopyCalibration(m_Working, m_Dlg.m_Calib);
    }
    bool XReversed() const override { return m_Dlg.m_bXReversed; }
    bool YReversed() const override { return m_Dlg.m_bYReversed; }

private:
    CImageWarpDlg m_Dlg;
    // Written by ApplyToImage, so the caller's object must outlive this one.
    CCalibrationObject& m_Working;
};

void OnColorFormat(CPlotixView& view, CDrawBitmapBase& image)
{
    CColorFmtDlg dlg(&image, &view);
    dlg.m_pDoc = view.GetDocument();
    dlg.DoModal();
    RedrawAfterImageChange(&view);
}

}  // namespace

bool RunEdgeDetection(CPlotixDoc& doc, CPlotixView* view, CDrawBitmapBase& image, float sigma, int low, int high,
                      bool thin)
{
    bool ok = false;
    {
        // The step is opened ahead of the first pixel change. The inner block destroys the gauge
        // and the wait cursor before the views are redrawn.
        OpenImageStep(doc, view, image);
        CWaitCursor wait;
        CProgressGauge gauge(u"Canny Edge Detection - Step One...", GAUGE_CANCELLABLE | GAUGE_TIME_ESTIMATE, 100);
        ok = CImageProcessing(&gauge).CannyEdgeDetect(GetBackdropWritableBitmap(image), sigma, low, high, thin);
    }
    RedrawAfterImageChange(view);
    return ok;
}

bool RunImageThinning(CPlotixDoc& doc, CPlotixView* view, CDrawBitmapBase& image, int method)
{
    bool ok = false;
    {
        OpenImageStep(doc, view, image);
        CWaitCursor wait;
        CProgressGauge gauge(u"Image Thinning...", GAUGE_CANCELLABLE | GAUGE_TIME_ESTIMATE, 100);
        ok = CImageProcessing(&gauge).ThinImage(GetBackdropWritableBitmap(image), method);
    }
    RedrawAfterImageChange(view);
    return ok;
}

void InstallImageCommands()
{
    // Static because the table is registered by address and has to outlive this call.
    static ViewImageServices services;
    services.cannyDialog = [](CPlotixView& view, CDrawBitmapBase& image, CannyParams& params) {
        CCannyEdgeDlg dlg(&view);
        dlg.m_pBitmapObject = &image;
        if (dlg.DoModal() != IDOK) return false;
        // params is written only after OK, so a cancelled dialog returns false with the caller's
        // values untouched. The thinning flag travels in option as 1 or 0, and the canny callback
        // turns it back with a test against 0.
        params.sigma = dlg.m_Sigma;
        params.low = dlg.m_Low;
        params.high = dlg.m_High;
        params.option = dlg.m_bThin ? 1 : 0;
        return true;
    };
    // Works on a bare bitmap: unlike RunEdgeDetection it opens no undo step and redraws nothing,
    // so both are left to the caller, as is the gauge.
    services.canny = [](pxm::GCachedBitmap& bitmap, const CannyParams& params, CProgressGauge* gauge) {
        CWaitCursor wait;
        return CImageProcessing(gauge).CannyEdgeDetect(&bitmap, static_cast<float>(params.sigma),
                                                       static_cast<int>(params.low), static_cast<int>(params.high),
                                                       params.option != 0);
    };
    services.thinningDialog = [](CPlotixView& view, CDrawBitmapBase& image, int& method) {
        CImageThinningDlg dlg(&view);
        dlg.m_pBitmapObject = &image;
        if (dlg.DoModal() != IDOK) return false;
        method = dlg.m_Method;
        return true;
    };
    services.thinning = [](pxm::GCachedBitmap& bitmap, int method, CProgressGauge* gauge) {
        CWaitCursor wait;
        return CImageProcessing(gauge).ThinImage(&bitmap, method);
    };
    services.changeColorFormat = [](pxm::GCachedBitmap& bitmap, int colorFormat, shr::IProgress* progress) {
        ChangeBitmapColorFormat(bitmap, colorFormat, progress);
        return true;
    };
    // A dialog can join the table through the template if it can be constructed from the view
    // pointer and has m_pBitmapObject, m_pDoc and m_pView.
    services.rasterCommands[ID_IMAGE_BLACK_WHITE] = RunAdjustDialog<CBlackWhiteImage>;
    services.rasterCommands[ID_IMAGE_EROSION] = RunAdjustDialog<CErosionFilterDlg>;
    services.rasterCommands[ID_IMAGE_COLOR_REDUCTION] = RunAdjustDialog<CQuantizationDlg>;
    services.rasterCommands[ID_IMAGE_SHARPEN] = RunAdjustDialog<CSharpenBitmap>;
    services.rasterCommands[ID_IMAGE_SPATIAL_FILTERS] = RunAdjustDialog<CSpatialBitmapFilter>;
    services.rasterCommands[ID_IMAGE_MODIFY_COLORS] = StartModifyImageColors;
    services.rasterCommands[ID_IMAGE_BRIGHTNESS] = RunAdjustDialog<CBitmapBrightness>;
    services.rasterCommands[ID_IMAGE_CONTRAST] = RunAdjustDialog<CBitmapContrast>;
    services.rasterCommands[ID_IMAGE_SATURATION] = RunAdjustDialog<CBitmapSaturation>;
    services.rasterCommands[ID_IMAGE_MEDIAN] = RunAdjustDialog<CBitmapMedianFilter>;
    services.rasterCommands[ID_IMAGE_RESIZE] = OnResize;
    services.rasterCommands[ID_IMAGE_COLOR_FORMAT] = OnColorFormat;
    services.registration = [](CPlotixView& view, CDrawBitmapBase& image,
                               CCalibrationObject& working) -> std::unique_ptr<IImageRegistrationDlg> {
        return std::make_unique<RegistrationRun>(view, image, working);
    };
    services.mosaic = [](CPlotixView& view, const std::vector<CDrawBitmapBase*>& images) {
        CPlotixDoc* doc = view.GetDocument();
        // The null test comes first because MosaicImages takes the document by reference. A mosaic
        // that fails skips the redraw.
        if (!doc || !CImageProcessing().MosaicImages(*doc, &view, images)) return;
        RedrawAfterImageChange(&view);
        view.RefreshAfterEdit();
    };
    services.rasterCommands[ID_IMAGE_VECTORIZE] = [](CPlotixView& view, CDrawBitmapBase& image) {
        RunVectorizeImage(*view.GetDocument(), image);
    };
    SetViewImageServices(&services);
    static const spatial::ImageWarpHook warpHook{[](CBitmapBackdrop& image, CCalibrationObject& calib, int method) {
        return WarpBackdropThroughCalibration(image, calib, method);
    }};
    spatial::SetImageWarpHook(&warpHook);
}
