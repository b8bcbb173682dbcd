#include "ImageCommands.h"

#include "ImageDialogs.h"
#include "ImageProcessing.h"

#include "doc/PlotixDoc.h"
#include "objects/CachedBitmap.h"
#include "objects/DrawBitmapBase.h"
#include "view/PlotixView.h"
#include "view/ProgressGauge.h"
#include "view/ViewCommands.h"

#include <mfcwnd/CmdUI.h>
#include <mfcwnd/WaitCursor.h>

namespace {

void UpdateImageCommand(CPlotixView& view, CCmdUI& ui) { ui.Enable(GetSelectedImage(view) != nullptr); }

void OnEdgeDetection(CPlotixView& view)
{
    CDrawBitmapBase* image = GetSelectedImage(view);
    if (!image) return;
    CCannyEdgeDlg dlg(&view);
    dlg.m_pBitmapObject = image;
    if (dlg.DoModal() != IDOK) return;
    RunEdgeDetection(*view.GetDocument(), &view, *image, dlg.m_Sigma, dlg.m_Low, dlg.m_High, dlg.m_bThin);
}

void OnImageThinning(CPlotixView& view)
{
    CDrawBitmapBase* image = GetSelectedImage(view);
    if (!image) return;
    CImageThinningDlg dlg(&view);
    dlg.m_pBitmapObject = image;
    if (dlg.DoModal() != IDOK) return;
    RunImageThinning(*view.GetDocument(), &view, *image, dlg.m_Method);
}

void OnBlackWhite(CPlotixView& view)
{
    CDrawBitmapBase* image = GetSelectedImage(view);
    if (!image) return;
    CBlackWhiteImage dlg(&view);
    dlg.m_pBitmapObject = image;
    dlg.m_pDoc = view.GetDocument();
    dlg.m_pView = &view;
    dlg.DoModal();
}

void OnErosion(CPlotixView& view)
{
    CDrawBitmapBase* image = GetSelectedImage(view);
    if (!image) return;
    CErosionFilterDlg dlg(&view);
    dlg.m_pBitmapObject = image;
    dlg.m_pDoc = view.GetDocument();
    dlg.m_pView = &view;
    dlg.DoModal();
}

}  // namespace

CDrawBitmapBase* GetSelectedImage(CPlotixView& view)
{
    CPlotixDoc* doc = view.GetDocument();
    if (!doc || doc->m_DispList.GetSelCount() != 1) return nullptr;
    return dynamic_cast<CDrawBitmapBase*>(doc->m_DispList.GetFirstSelected());
}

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
    SetViewCommand(ID_IMAGE_EDGE_DETECTION, OnEdgeDetection, UpdateImageCommand);
    SetViewCommand(ID_IMAGE_THINNING, OnImageThinning, UpdateImageCommand);
    SetViewCommand(ID_IMAGE_BLACK_WHITE, OnBlackWhite, UpdateImageCommand);
    SetViewCommand(ID_IMAGE_EROSION, OnErosion, UpdateImageCommand);
}
