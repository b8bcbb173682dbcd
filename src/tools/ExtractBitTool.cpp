/*
 * Runs a whole image crop from one mouse press. OnLButtonDown tracks a band into m_CropRect,
 * CropImage turns it into a pixel and a world rectangle for the installed cropper, and pushing the
 * select tool then deletes this tool. While m_bBusy is set, commands and document updates can't
 * end the tool under the running crop. A cropper must be installed before a band meets the image,
 * or CropImage asserts.
 */
#include "ExtractBitTool.h"

#include "DigitizeSupport.h"
#include "ToolResources.h"

#include "doc/PlotixDoc.h"
#include "objects/BitmapBackdrop.h"
#include "view/PlotixView.h"
#include "view/RubberBand.h"
#include "view/ViewCommands.h"

#include <mfcwnd/CmdUI.h>
#include <mfcwnd/WaitCursor.h>
#include <plotix_err/ErrorReporter.h>

namespace {

constexpr UINT kCropCursor = 238;

// Not owned: the setter only stores the pointer, so the installer must keep the cropper alive
// until it is replaced.
tools::IImageCropper* g_cropper = nullptr;

void OnCropImage(CPlotixView& view) { view.GetDocument()->PushTool(new CExtractBitTool); }

void OnUpdateCropImage(CPlotixView& view, CCmdUI& ui)
{
    const CDisplayList& list = view.GetDocument()->m_DispList;
    ui.Enable(list.GetSelCount() == 1 && dynamic_cast<CDrawBitmapBase*>(list.GetFirstSelected()) != nullptr);
}

}  // namespace

void tools::SetImageCropper(IImageCropper* cropper) { g_cropper = cropper; }
tools::IImageCropper* tools::GetImageCropper() { return g_cropper; }

CommandRow tools::CropImageCommandRow()
{
    // By MFC convention the text before the newline is the status bar prompt and the text after it
    // the tooltip.
    return {.id = ID_CROP_IMAGE,
            .run = &OnCropImage,
            .update = &OnUpdateCropImage,
            .status = u"Extract a subset of the current image \nExtract Region",
            .menus = {{MENU_PROJECT, u"&Image", 500, u"&Crop Image"}},
            .picture = "edit-cut"};
}

void tools::InstallCropImageCommand()
{
    const CommandRow row = CropImageCommandRow();
    SetViewCommand(row.id, row.run, row.update);
    AfxRegisterString(row.id, row.status);
}

CExtractBitTool::CExtractBitTool() : CTool(ID_CROP_IMAGE) { m_hCursor = LoadToolCursor(kCropCursor); }

CExtractBitTool::~CExtractBitTool()
{
    if (m_hCursor) DestroyIcon(m_hCursor);
}

void CExtractBitTool::OnLButtonDown(CPlotixView* view, UINT, const CPoint& point)
{
    m_pView = view;
    CPoint client = point;
    if (view) view->LogicalToClient(&client, 1);
    // The select tool lies lower on the stack: its push pops and deletes
    // this tool (and the new select tool), also when the crop fails.
    auto endTool = [] { digitize::Doc().PushStandardTool(CPlotixDoc::TOOL_SELECT); };
    try {
        if (TrackCropRect(client)) {
            m_bBusy = true;
            CropImage();
        }
    } catch (...) {
        // The flag is cleared before endTool, since no member may be touched once the push has
        // deleted this tool.
        m_bBusy = false;
        endTool();
        throw;
    }
    endTool();
}

bool CExtractBitTool::TrackCropRect(const CPoint& client)
{
    CRect band;
    if (!TrackViewRubberBand(m_pView, client, band)) return false;
    // A drag up or to the left gives reversed edges; the second NormalizeRect does the same for
    // the logical rectangle, in case the mapping turns an axis.
    band.NormalizeRect();
    m_CropRect = m_pView->ClientRectToLogical(band);
    m_CropRect.NormalizeRect();
    return !m_CropRect.IsRectEmpty();
}

void CExtractBitTool::CropImage()
{
    CWaitCursor wait;
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    Passert(doc);
    auto* m_pObj = dynamic_cast<CBitmapBackdrop*>(doc->m_DispList.GetFirstSelected());
    Passert(m_pObj);
    m_pImage = m_pObj;

    // The band as far as it lies on the image; a band beside the image
    // crops nothing and leaves no undo step.
    CRect band = m_CropRect;
    band.NormalizeRect();
    CRect bounds = m_pImage->GetBounds();
    bounds.NormalizeRect();
    CRect onImage;
    if (!onImage.IntersectRect(band, bounds)) return;

    CRect pixels = m_pImage->LogicalRectToPixelRect(onImage);
    const DRect exact(pixels);
    const CSize size = m_pImage->GetPixelSize();
    // Rows may come out negative and are then moved up by the image height: with 1000 rows, -300
    // to -100 become 700 to 900. The copy in exact keeps the unshifted values, which
    // PixelToLogical gets below.
    if (pixels.top < 0 || pixels.bottom < 0) {
        pixels.top += size.cy;
        pixels.bottom += size.cy;
    }
    pixels.NormalizeRect();
    CRect cut;
    // Limits the cut to existing pixels: columns -2 to 50 become 0 to 50.
    if (!cut.IntersectRect(pixels, CRect(0, 0, size.cx, size.cy))) return;

    // The new world rectangle from the pixel rectangle, corners at the pixels' centres.
    DPoint2 corners[2] = {DPoint2(exact.left - 0.5, exact.top - 0.5), DPoint2(exact.right - 0.5, exact.bottom - 0.5)};
    m_pImage->PixelToLogical(corners, 2);
    doc->LogicalToWorld(corners, 2);
    DRect world(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    world.Normalize();

    tools::IImageCropper* cropper = tools::GetImageCropper();
    Passert(cropper);
    if (cropper->CropBackdropImage(*doc, *m_pImage, cut, world)) {
        // The old clip and bounds belong to the uncut image, so both are renewed before the views
        // repaint.
        m_pImage->ResetClipToExtents(true);
        m_pImage->RecalcBounds();
        doc->UpdateAllViews(nullptr, 0, nullptr);
        doc->SetModifiedFlag(TRUE);
    }
}

bool CExtractBitTool::OnCommand(CPlotixView*, UINT id)
{
    // EndingCommandFilter is skipped during a crop, because it could delete the tool while
    // CropImage still uses its members.
    if (m_bBusy) return true;
    return EndingCommandFilter(id);  // may delete this tool
}

void CExtractBitTool::OnDocumentUpdated()
{
    if (!m_bBusy) EndTool();  // deletes this tool
}
