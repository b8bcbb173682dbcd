#include "ImageCommands.h"

#include "ImageDialogs.h"
#include "ImageProcessing.h"
#include "filters/FilterDialogs.h"
#include "filters/TransColor.h"

#include "doc/PlotixDoc.h"
#include "objects/BitmapColorFormat.h"
#include "objects/CachedBitmap.h"
#include "objects/DrawBitmapBase.h"
#include "view/PlotixView.h"
#include "view/ProgressGauge.h"

#include <mfcwnd/WaitCursor.h>

namespace {

void OnBlackWhite(CPlotixView& view, CDrawBitmapBase& image)
{
    CBlackWhiteImage dlg(&view);
    dlg.m_pBitmapObject = &image;
    dlg.m_pDoc = view.GetDocument();
    dlg.m_pView = &view;
    dlg.DoModal();
}

// Runs an image adjustment dialog on the image, its steps recorded in the view's document.
template <typename Dlg>
void RunAdjustDialog(CPlotixView& view, CDrawBitmapBase& image)
{
    Dlg dlg(&view);
    dlg.m_pBitmapObject = &image;
    dlg.m_pDoc = view.GetDocument();
    dlg.m_pView = &view;
    dlg.DoModal();
}

}  // namespace

bool RunEdgeDetection(CPlotixDoc& doc, CPlotixView* view, CDrawBitmapBase& image, float sigma, int low, int high,
                      bool thin)
{
    bool ok = false;
    {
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
    static ViewImageServices services;
    services.cannyDialog = [](CPlotixView& view, CDrawBitmapBase& image, CannyParams& params) {
        CCannyEdgeDlg dlg(&view);
        dlg.m_pBitmapObject = &image;
        if (dlg.DoModal() != IDOK) return false;
        params.sigma = dlg.m_Sigma;
        params.low = dlg.m_Low;
        params.high = dlg.m_High;
        params.option = dlg.m_bThin ? 1 : 0;
        return true;
    };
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
    services.rasterCommands[ID_IMAGE_BLACK_WHITE] = OnBlackWhite;
    services.rasterCommands[ID_IMAGE_EROSION] = RunAdjustDialog<CErosionFilterDlg>;
    services.rasterCommands[ID_IMAGE_COLOR_REDUCTION] = RunAdjustDialog<CQuantizationDlg>;
    services.rasterCommands[ID_IMAGE_SHARPEN] = RunAdjustDialog<CSharpenBitmap>;
    services.rasterCommands[ID_IMAGE_SPATIAL_FILTERS] = RunAdjustDialog<CSpatialBitmapFilter>;
    services.rasterCommands[ID_IMAGE_MODIFY_COLORS] = StartModifyImageColors;
    SetViewImageServices(&services);
}
