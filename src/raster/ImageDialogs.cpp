/*
 * Implements two families of modal image dialogs and the helpers they share for undo, redraw and
 * resampling. In the preview family, a change of the input view or of a setting leads to
 * UpdateSample, which resamples the visible part of the image into a scratch bitmap and hands that
 * to the derived ProcessSample. The adjust family works on the image itself: it saves a copy at
 * the start, Apply runs the derived RunOperation after opening an undo step, and Reset puts the
 * copy back. Both need the image pointer set before DoModal.
 */
#include "ImageDialogs.h"

#include "ImageProcessing.h"
#include "RasterModule.h"
#include "filters/ImageMorpProcessing.h"

#include "calib/CalibrationObject.h"
#include "doc/PlotixDoc.h"
#include "objects/CachedBitmap.h"
#include "objects/DrawBitmapBase.h"
#include "objects/PlxProgress.h"
#include "objects/Services.h"
#include "view/PlotixView.h"
#include "view/ProgressGauge.h"

#include <mfcwnd/Controls.h>
#include <mfcwnd/Dialog.h>
#include <mfcwnd/DialogProc.h>
#include <mfcwnd/ResourceTables.h>
#include <mfcwnd/SliderCtrl.h>
#include <mfcwnd/UpDown.h>
#include <mfcwnd/WaitCursor.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>
#include <rasterlib2/Bitmap.h>
#include <vtrender/GBitmapImage.h>

#include <QIcon>
#include <QWidget>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// The preview pair, the place of the zoom toolbar above the input and the
// dialog's own controls below them.
DlgTemplate PreviewTemplate(UINT id, const char16_t* caption, int cy, std::vector<DlgItem> own)
{
    // The width of 324 units is the two 150-unit previews with 8 units on either side and between
    // them: 8 + 150 + 8 + 150 + 8. The previews end at y = 30 + 130 = 160, so a dialog's own
    // controls start at about 166, and cy must leave room for the button row at cy - 20, which is
    // y = 250 for a height of 270.
    std::vector<DlgItem> items = {
        {IDC_PREVIEW_TOOLFRAME, DlgItemKind::Frame, u"", 8, 2, 100, 17},
        {-1, DlgItemKind::Text, u"&Original Image:", 8, 20, 120, 10},
        {IDC_PREVIEW_INPUT, DlgItemKind::OwnerDrawButton, u"", 8, 30, 150, 130},
        {-1, DlgItemKind::Text, u"Sample Output:", 166, 20, 120, 10},
        {IDC_PREVIEW_OUTPUT, DlgItemKind::OwnerDrawButton, u"", 166, 30, 150, 130},
    };
    items.insert(items.end(), own.begin(), own.end());
    items.push_back({IDOK, DlgItemKind::DefPushButton, u"OK", 206, cy - 20, 50, 14});
    items.push_back({IDCANCEL, DlgItemKind::PushButton, u"Cancel", 266, cy - 20, 50, 14});
    return DlgTemplate{id, caption, 324, cy, u"Sans", 9, std::move(items), kRasterModule};
}

const DlgTemplate& CannyTemplate()
{
    // The labels 0.1 and 3.0 describe the slider range that CCannyEdgeDlg::OnInitDialog sets in
    // tenths as 1 to 30, so a change of one needs the other.
    static const DlgTemplate t = PreviewTemplate(
        384, u"Edge Detection", 270,
        {{-1, DlgItemKind::GroupBox, u"&Gaussian Standard Deviation", 8, 166, 150, 34},
         {-1, DlgItemKind::Text, u"0.1", 12, 180, 12, 10},
         {IDC_CANNY_SIGMA_SLIDER, DlgItemKind::Custom, u"", 26, 178, 80, 14, 0, CSliderCtrl::kClassName},
         {-1, DlgItemKind::Text, u"3.0", 108, 180, 12, 10},
         {IDC_CANNY_SIGMA, DlgItemKind::Edit, u"", 124, 178, 28, 12},
         {-1, DlgItemKind::GroupBox, u"Hy&steresis Threshold Values", 166, 166, 150, 50},
         {-1, DlgItemKind::Text, u"&High:", 170, 180, 20, 10},
         {IDC_CANNY_HIGH_SLIDER, DlgItemKind::Custom, u"", 192, 178, 90, 14, 0, CSliderCtrl::kClassName},
         {IDC_CANNY_HIGH, DlgItemKind::Edit, u"", 284, 178, 28, 12},
         {-1, DlgItemKind::Text, u"&Low:", 170, 198, 20, 10},
         {IDC_CANNY_LOW_SLIDER, DlgItemKind::Custom, u"", 192, 196, 90, 14, 0, CSliderCtrl::kClassName},
         {IDC_CANNY_LOW, DlgItemKind::Edit, u"", 284, 196, 28, 12},
         {IDC_CANNY_THIN, DlgItemKind::CheckBox, u"&Post Process Line Thinning", 8, 206, 150, 10}});
    return t;
}

const DlgTemplate& BlackWhiteTemplate()
{
    static const DlgTemplate t = PreviewTemplate(
        387, u"Convert to Black and White", 230,
        {{-1, DlgItemKind::Text, u"Method", 8, 168, 40, 10},
         {IDC_BW_METHOD, DlgItemKind::ComboBox, u"", 50, 166, 108, 60, CBS_DROPDOWNLIST},
         {-1, DlgItemKind::Text, u"1", 166, 184, 10, 10},
         {IDC_BW_SLIDER, DlgItemKind::Custom, u"", 178, 182, 100, 14, 0, CSliderCtrl::kClassName},
         {-1, DlgItemKind::Text, u"255", 280, 184, 14, 10},
         {IDC_BW_VALUE, DlgItemKind::Edit, u"", 166, 166, 40, 12, ES_READONLY}});
    return t;
}

const DlgTemplate& ThinningTemplate()
{
    static const DlgTemplate t = PreviewTemplate(
        386, u"Image Thinning", 240,
        {{-1, DlgItemKind::GroupBox, u"&Method", 8, 166, 200, 50},
         {IDC_THIN_STANDARD, DlgItemKind::RadioButton, u"&Standard Object Thinning", 14, 178, 180, 10},
         {IDC_THIN_ENHANCED, DlgItemKind::RadioButton, u"Image Thinning with angle enhancement", 14, 190, 180, 10},
         {IDC_THIN_BEST, DlgItemKind::RadioButton, u"Best Combination", 14, 202, 180, 10}});
    return t;
}

const DlgTemplate& ErosionTemplate()
{
    // The order of the items matters: UDS_AUTOBUDDY pairs the spin with the control just before
    // it, so the pass size edit has to stay directly ahead of it. UDS_SETBUDDYINT then writes the
    // spin position into that edit.
    static const DlgTemplate t{609,
                               u"Image Erosion & Dilation",
                               200,
                               80,
                               u"Sans",
                               9,
                               {{-1, DlgItemKind::Text, u"Method:", 8, 10, 40, 10},
                                {IDC_MORPH_METHOD, DlgItemKind::ComboBox, u"", 60, 8, 80, 60, CBS_DROPDOWNLIST},
                                {-1, DlgItemKind::Text, u"Pass Size:", 8, 28, 50, 10},
                                {IDC_MORPH_PASSES, DlgItemKind::Edit, u"", 60, 26, 40, 12},
                                {IDC_MORPH_SPIN, DlgItemKind::UpDown, u"", 100, 26, 10, 12,
                                 UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT},
                                {IDOK, DlgItemKind::DefPushButton, u"&OK", 148, 8, 46, 14},
                                {IDC_ADJUST_APPLY, DlgItemKind::PushButton, u"&Apply", 148, 26, 46, 14},
                                {IDC_ADJUST_RESET, DlgItemKind::PushButton, u"&Reset", 148, 44, 46, 14},
                                {IDCANCEL, DlgItemKind::PushButton, u"&Close", 148, 62, 46, 14}},
                               kRasterModule};
    return t;
}

void SetItemText(CWnd* dlg, int id, const CString& text)
{
    if (CWnd* item = dlg->GetDlgItem(id)) item->SetWindowText(text);
}

}  // namespace

// Call this before changing the image, as the callers here do, so that the step is recorded ahead
// of the new pixels.
void OpenImageStep(CPlotixDoc& doc, CPlotixView* view, CDrawBitmapBase& image)
{
    doc.AddUndo(UNDO_IMAGE_MODIFICATION, &doc.m_DispList, view, &image);
}

void RedrawAfterImageChange(CPlotixView* view)
{
    // Without a view there is no way to the document from here, so nothing is redrawn.
    if (!view) return;
    view->Redraw();
    // A null sender means that no view is left out of the update.
    if (CPlotixDoc* doc = view->GetDocument()) doc->UpdateAllViews(nullptr, 0, nullptr);
}

CRect ClientRectOf(CWnd& dlg, int id)
{
    CRect r;
    CWnd* item = dlg.GetDlgItem(id);
    // A missing control gives an empty rectangle, which callers receive without any other sign of
    // failure.
    if (!item) return r;
    item->GetWindowRect(&r);
    // GetWindowRect answers in screen coordinates. Both corners are converted so that the result
    // can place a child window of dlg.
    CPoint tl = r.TopLeft(), br = r.BottomRight();
    dlg.ScreenToClient(&tl);
    dlg.ScreenToClient(&br);
    return CRect(tl, br);
}

CRect CreatePreviewBar(CWnd& dlg, CToolBarCtrl& bar, UINT barId, int frameId, const std::vector<PreviewBarButton>& buttons,
                       bool vertical)
{
    const CRect r = ClientRectOf(dlg, frameId);
    // The frame control only marks the place in the template. It is hidden because the bar is
    // created over the same rectangle.
    if (CWnd* place = dlg.GetDlgItem(frameId)) place->ShowWindow(SW_HIDE);
    bar.Create(WS_CHILD | WS_VISIBLE | (vertical ? CCS_VERT : 0), r, &dlg, barId);
    const int across = vertical ? r.Width() : r.Height();
    // The first guess leaves 8 pixels for margins and never goes below 8: a place 28 pixels across
    // starts with 20-pixel buttons, one 12 pixels across with 8.
    int side = std::max(8, across - 8);
    bar.SetButtonSize(CSize(side, side));
    for (const PreviewBarButton& b : buttons) {
        const QIcon icon = AfxLoadIcon(b.icon);
        if (b.check)
            bar.AddCheckButton(b.id, icon, b.tip);
        else
            bar.AddButton(b.id, icon, b.tip);
    }
    // the buttons with their frames and the bar's margins fit across the place
    auto needed = [&bar, vertical] {
        const QWidget* w = bar.GetWidget();
        return w ? (vertical ? w->sizeHint().width() : w->sizeHint().height()) : 0;
    };
    // The size hint depends on the buttons, so this runs after they are added. Each round takes
    // one pixel off until the bar fits or the side reaches 8, in which case the bar may still be
    // larger than its place. Without a widget the needed size is 0 and the loop ends at once.
    while (side > 8 && needed() > across) {
        --side;
        bar.SetButtonSize(CSize(side, side));
    }
    return r;
}

CString ItemText(CWnd* dlg, int id)
{
    CString text;
    if (CWnd* item = dlg->GetDlgItem(id)) item->GetWindowText(text);
    return text;
}

int TruncInt(double v)
{
    // NaN and the infinities become 0. Other values are cut toward zero, so 3.9 gives 3 and -3.9
    // gives -3, and are clamped before the cast because converting a double outside the range of
    // int is undefined: 1e12 gives INT_MAX.
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::clamp(std::trunc(v), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

// Scales the part of src inside rect to cx by cy pixels with bilinear interpolation. The right and
// bottom edges are exclusive, and rect is first clipped to the bitmap. An empty overlap or a
// target size below 1 returns false before dst is touched. src and dst must be different bitmaps,
// because dst is recreated before src is read.
bool ResampleRect(pxm::GCachedBitmap& src, const CRect& rect, int cx, int cy, pxm::GCachedBitmap& dst)
{
    const int x0 = std::max(0L, static_cast<long>(rect.left)), y0 = std::max(0L, static_cast<long>(rect.top));
    const int x1 = std::min<long>(src.GetWidth(), rect.right), y1 = std::min<long>(src.GetHeight(), rect.bottom);
    if (x1 <= x0 || y1 <= y0 || cx < 1 || cy < 1) return false;
    if (!dst.Create(cx, cy, pxm::CF_BGRA32)) return false;
    CBitmapPixelAccess in(&src, false);
    // Reading starts at row y0, the first one the clipped rectangle needs, and the loop below
    // moves only downward from there.
    if (!in.SetCacheSize(AtLeastOneRow(25, src), y0)) return false;
    const double sx = static_cast<double>(x1 - x0) / cx, sy = static_cast<double>(y1 - y0) / cy;
    for (int j = 0; j < cy; ++j) {
        // The half-pixel terms line up pixel centres. With y0 = 0, y1 = 4 and cy = 2, sy is 2 and
        // the rows sample at 0.5 and 2.5. When enlarging two rows to four, the outer positions
        // come out as -0.25 and 1.25, and the clamp brings them to 0 and 1, so that no row outside
        // the rectangle is mixed in.
        const double fy = std::clamp(y0 + (j + 0.5) * sy - 0.5, double(y0), double(y1 - 1));
        // The clamped position is not negative, so the cast rounds down. On the last row yb equals
        // ya, which repeats the edge instead of reading past it.
        const int ya = static_cast<int>(fy), yb = std::min(ya + 1, y1 - 1);
        const double ty = fy - ya;
        BYTE* out = dst.GetRow(j);
        for (int i = 0; i < cx; ++i) {
            const double fx = std::clamp(x0 + (i + 0.5) * sx - 0.5, double(x0), double(x1 - 1));
            const int xa = static_cast<int>(fx), xb = std::min(xa + 1, x1 - 1);
            const double tx = fx - xa;
            // The order is upper left, upper right, lower left, lower right; mix relies on it.
            const PixelBGRA p[4] = {in.GetPixel(xa, ya), in.GetPixel(xb, ya), in.GetPixel(xa, yb), in.GetPixel(xb, yb)};
            auto mix = [&](auto channel) {
                const double top = channel(p[0]) * (1 - tx) + channel(p[1]) * tx;
                const double bottom = channel(p[2]) * (1 - tx) + channel(p[3]) * tx;
                // The weights add up to 1, so the result stays between the four inputs and fits a
                // byte after rounding.
                return static_cast<BYTE>(std::lround(top * (1 - ty) + bottom * ty));
            };
            out[4 * i] = mix([](const PixelBGRA& c) { return c.b; });
            out[4 * i + 1] = mix([](const PixelBGRA& c) { return c.g; });
            out[4 * i + 2] = mix([](const PixelBGRA& c) { return c.r; });
            out[4 * i + 3] = mix([](const PixelBGRA& c) { return c.a; });
        }
    }
    return true;
}

// ---------------------------------------------------------------------------

CImagePreviewDlg::CImagePreviewDlg(const DlgTemplate& t, int sampleCap, CWnd* parent)
    : shrgui::CDialogEx(t, parent), m_nCap(sampleCap), m_Scratch(std::make_unique<CPlotixCachedBitmap>()),
      m_Calib(std::make_unique<CCalibrationObject>())
{
    // A small placeholder, so that the output control has a bitmap to show before the first sample
    // replaces it.
    m_Scratch->GetWritableBitmap()->Create(10, 10, pxm::CF_BGRA32);
}

// Defined here, where the types held by the unique_ptr members are complete, as their deletion
// requires.
CImagePreviewDlg::~CImagePreviewDlg() = default;

pxm::GCachedBitmap* CImagePreviewDlg::GetSample() { return m_Scratch->GetWritableBitmap(); }

// Null when the control is missing or is not a slider, hence the tests at the callers.
CSliderCtrl* CImagePreviewDlg::Slider(int id) { return dynamic_cast<CSliderCtrl*>(GetDlgItem(id)); }

BOOL CImagePreviewDlg::OnInitDialog()
{
    shrgui::CDialogEx::OnInitDialog();
    Passert(m_pBitmapObject != nullptr);
    m_Input.SubclassDlgItem(IDC_PREVIEW_INPUT, this);
    m_Output.SubclassDlgItem(IDC_PREVIEW_OUTPUT, this);
    // Both controls share one calibration object owned by the dialog.
    m_Input.m_pCalib = m_Calib.get();
    m_Output.m_pCalib = m_Calib.get();
    m_Output.SetBitmap(GetSample());
    m_Output.SetMouseMode(CDlgBitmapCtrl::MODE_NONE);
    m_Output.ResetView(true);
    // Switched on before the input gets its bitmap below. A sample may therefore be requested
    // before a derived OnInitDialog has filled its controls, which works because the ProcessSample
    // overrides here read member variables and not controls.
    m_Input.m_bNotifyView = true;
    CreatePreviewBar(*this, m_PreviewBar, IDC_PREVIEW_BAR, IDC_PREVIEW_TOOLFRAME,
                     {{ID_PREVIEW_ZOOM_IN, "zoom-in", u"Zoom In", true},
                      {ID_PREVIEW_ZOOM_OUT, "zoom-out", u"Zoom Out", true},
                      {ID_PREVIEW_ZOOM_EXTENTS, "zoom-fit-best", u"Zoom Extents", false},
                      {ID_PREVIEW_PAN, ":/commands/pan.svg", u"Pan", true}},
                     false);
    m_Input.SetMouseMode(CDlgBitmapCtrl::MODE_ZOOM_IN);
    m_PreviewBar.CheckButton(ID_PREVIEW_ZOOM_IN);
    m_Input.SetBitmap(m_pBitmapObject->GetImage()->GetWritableBitmap());
    m_Input.ResetView(true);
    return TRUE;
}

LRESULT CImagePreviewDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PREVIEW_VIEWCHANGED) {
        UpdateSample();
        return 0;
    }
    if (message == WM_HSCROLL || message == WM_VSCROLL) {
        // For a scroll message sent by a control, lParam is the control's handle and the low word
        // of wParam the scroll code. Messages from anything but a slider go on to the base class.
        auto* slider = dynamic_cast<CSliderCtrl*>(CWnd::FromHandlePermanent(reinterpret_cast<HWND>(lParam)));
        if (slider) {
            OnSlider(slider, LOWORD(wParam));
            return 0;
        }
    }
    return shrgui::CDialogEx::WindowProc(message, wParam, lParam);
}

BOOL CImagePreviewDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    switch (id) {
    case ID_PREVIEW_ZOOM_IN:
    case ID_PREVIEW_ZOOM_OUT:
    case ID_PREVIEW_PAN:
        m_Input.SetMouseMode(id == ID_PREVIEW_ZOOM_IN    ? CDlgBitmapCtrl::MODE_ZOOM_IN
                             : id == ID_PREVIEW_ZOOM_OUT ? CDlgBitmapCtrl::MODE_ZOOM_OUT
                                                         : CDlgBitmapCtrl::MODE_PAN);
        m_PreviewBar.CheckButton(id);
        return TRUE;
    case ID_PREVIEW_ZOOM_EXTENTS:
        m_Input.ZoomToFit();
        // After fitting the whole image the mouse goes back to picking, so the three mode buttons
        // have to be released as well.
        m_Input.SetMouseMode(CDlgBitmapCtrl::MODE_PICK);
        // no zoom or pan mode is left pressed
        for (UINT mode : {ID_PREVIEW_ZOOM_IN, ID_PREVIEW_ZOOM_OUT, ID_PREVIEW_PAN}) m_PreviewBar.CheckButton(mode, FALSE);
        return TRUE;
    default: return shrgui::CDialogEx::OnCommand(wParam, lParam);
    }
}

// Rebuilds the sample from what the input currently shows and runs the dialog's operation on it.
// It is the common end of view changes and setting changes. With nothing visible yet, or no image,
// it returns and leaves the output as it is.
void CImagePreviewDlg::UpdateSample()
{
    const CRect visible = m_Input.m_rcVisible;
    if (visible.Width() <= 0 || visible.Height() <= 0 || !m_pBitmapObject) return;
    // Disabled while the sample is rebuilt. There must be no return between here and the matching
    // EnableWindow(TRUE), or the output would stay disabled.
    m_Output.EnableWindow(FALSE);
    const SampleSize size = PreviewSampleSize(visible.Width(), visible.Height(), m_nCap);
    pxm::GCachedBitmap* source = m_pBitmapObject->GetImage()->GetWritableBitmap();
    // The operation sees only this resampled copy, so the image keeps its pixels. If resampling
    // fails, the operation is skipped, but the output is still enabled and repainted.
    if (source && ResampleRect(*source, visible, size.cx, size.cy, *GetSample())) {
        ++m_nSamples;
        ProcessSample(GetSample());
    }
    m_Output.EnableWindow(TRUE);
    m_Output.ResetView(true);
    m_Output.Invalidate();
    // Focus leaves whatever control had it, so a handler that wants to keep it must set it again
    // after UpdateSample.
    m_Input.SetFocus();
    SetFocus();
}

// ---------------------------------------------------------------------------

CCannyEdgeDlg::CCannyEdgeDlg(CWnd* parent) : CImagePreviewDlg(CannyTemplate(), 400, parent) {}

BOOL CCannyEdgeDlg::OnInitDialog()
{
    CImagePreviewDlg::OnInitDialog();
    if (CSliderCtrl* s = Slider(IDC_CANNY_SIGMA_SLIDER)) {
        // The slider holds whole numbers, so sigma is kept in tenths: 1 to 30 stand for 0.1 to
        // 3.0, and a sigma of 1.5 sits at position 15.
        s->SetRange(1, 30);
        s->SetPageSize(1);
        s->SetPos(static_cast<int>(m_Sigma * 10));
    }
    for (auto [id, value] : {std::pair{IDC_CANNY_HIGH_SLIDER, m_High}, std::pair{IDC_CANNY_LOW_SLIDER, m_Low}})
        if (CSliderCtrl* s = Slider(id)) {
            s->SetRange(1, 255);
            s->SetPageSize(1);
            s->SetPos(value);
        }
    SetItemText(this, IDC_CANNY_SIGMA, mfc::Format(u"%.1lf", static_cast<double>(m_Sigma)));
    SetItemText(this, IDC_CANNY_HIGH, mfc::Format(u"%i", m_High));
    SetItemText(this, IDC_CANNY_LOW, mfc::Format(u"%i", m_Low));
    CheckDlgButton(GetSafeHwnd(), IDC_CANNY_THIN, m_bThin ? 1 : 0);
    return TRUE;
}

void CCannyEdgeDlg::OnSlider(CSliderCtrl* slider, UINT code)
{
    // Only the end of a slider movement counts, so edge detection runs once for a drag and not for
    // every position passed. Position 14 of the sigma slider then becomes 1.4.
    if (code != TB_ENDTRACK) return;
    const int pos = slider->GetPos();
    switch (slider->GetDlgCtrlID()) {
    case IDC_CANNY_SIGMA_SLIDER:
        m_Sigma = static_cast<float>(pos) / 10;
        SetItemText(this, IDC_CANNY_SIGMA, mfc::Format(u"%.1lf", static_cast<double>(m_Sigma)));
        break;
    case IDC_CANNY_HIGH_SLIDER:
        m_High = pos;
        SetItemText(this, IDC_CANNY_HIGH, mfc::Format(u"%i", pos));
        break;
    case IDC_CANNY_LOW_SLIDER:
        m_Low = pos;
        SetItemText(this, IDC_CANNY_LOW, mfc::Format(u"%i", pos));
        break;
    default: return;
    }
    UpdateSample();
}

// Takes a typed value into its member, moves the matching slider and refreshes the sample. Text
// that is not a number, or a number out of range, is reported at the control and returns false
// without a new sample.
bool CCannyEdgeDlg::TakeEdit(int id)
{
    const CString text = ItemText(this, id);
    auto& reporter = plotix_err::CErrorReporter::Instance();
    if (!IsNumericString(text)) {
        reporter.DlgErrorMsg(this, id, plotix_err::FmtMsg(plotix_err::MSG_ENTER_NUMERIC_VALUE), u"src\\CannyEdgeDlg", plotix_err::SourceName(__FILE__),
                             __LINE__);
        return false;
    }
    const double value = std::strtod(text.ToUtf8().c_str(), nullptr);
    const bool sigma = id == IDC_CANNY_SIGMA;
    // Both ends are allowed: 0.1 to 3 for sigma and 1 to 255 for the two thresholds.
    const double lo = sigma ? 0.1 : 1, hi = sigma ? 3 : 255;
    if (value < lo || value > hi) {
        reporter.DlgErrorMsg(this, id, plotix_err::FmtMsg(plotix_err::MSG_VALUE_RANGE, lo, hi), u"src\\CannyEdgeDlg",
                             plotix_err::SourceName(__FILE__), __LINE__);
        if (sigma) {
            m_Sigma = 1;
            mfcwnd::ReturnFocusToItem(this, IDC_CANNY_SIGMA, u"1");
        }
        return false;
    }
    if (sigma) {
        m_Sigma = static_cast<float>(value);
        if (CSliderCtrl* s = Slider(IDC_CANNY_SIGMA_SLIDER)) s->SetPos(static_cast<int>(m_Sigma * 10));
    } else {
        // Thresholds are whole numbers, so a fraction is cut off and 127.9 is stored as 127.
        const int v = static_cast<int>(value);
        (id == IDC_CANNY_HIGH ? m_High : m_Low) = v;
        if (CSliderCtrl* s = Slider(id == IDC_CANNY_HIGH ? IDC_CANNY_HIGH_SLIDER : IDC_CANNY_LOW_SLIDER)) s->SetPos(v);
    }
    UpdateSample();
    return true;
}

BOOL CCannyEdgeDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    // Typed values are taken when the edit loses focus, not at each keystroke, so a half-typed
    // number is neither rejected nor processed.
    if (code == EN_KILLFOCUS && (id == IDC_CANNY_SIGMA || id == IDC_CANNY_HIGH || id == IDC_CANNY_LOW)) {
        TakeEdit(id);
        return TRUE;
    }
    if (id == IDC_CANNY_THIN && code == BN_CLICKED) {
        m_bThin = IsDlgButtonChecked(GetSafeHwnd(), IDC_CANNY_THIN) != 0;
        UpdateSample();
        return TRUE;
    }
    return CImagePreviewDlg::OnCommand(wParam, lParam);
}

// Only closes the dialog with its final settings; the caller reads the members and runs the
// detection on the image. Sigma is not read back from its slider, which holds tenths only: a typed
// 1.25 stays 1.25 in m_Sigma while the slider stands at 12.
void CCannyEdgeDlg::OnOK()
{
    if (CSliderCtrl* s = Slider(IDC_CANNY_HIGH_SLIDER)) m_High = s->GetPos();
    if (CSliderCtrl* s = Slider(IDC_CANNY_LOW_SLIDER)) m_Low = s->GetPos();
    m_bThin = IsDlgButtonChecked(GetSafeHwnd(), IDC_CANNY_THIN) != 0;
    EndDialog(IDOK);
}

void CCannyEdgeDlg::ProcessSample(pxm::GCachedBitmap* sample)
{
    // The low threshold goes before the high one here, and both are int, so the compiler would not
    // notice a swap.
    CImageProcessing(nullptr).CannyEdgeDetect(sample, m_Sigma, m_Low, m_High, m_bThin);
}

// ---------------------------------------------------------------------------

CBlackWhiteImage::CBlackWhiteImage(CWnd* parent) : CImagePreviewDlg(BlackWhiteTemplate(), 400, parent) {}

BOOL CBlackWhiteImage::OnInitDialog()
{
    CImagePreviewDlg::OnInitDialog();
    if (CSliderCtrl* s = Slider(IDC_BW_SLIDER)) {
        s->SetRange(0, 255);
        s->SetPageSize(1);
        s->SetPos(m_Threshold);
    }
    SetItemText(this, IDC_BW_VALUE, mfc::Format(u"%i", m_Threshold));
    m_MethodBox.SubclassDlgItem(IDC_BW_METHOD, this);
    // The row index is the method number handed to ConvertToMonochrome, so the order of these two
    // strings is part of the meaning of m_Method.
    m_MethodBox.AddString(u"Intensity Threshold");
    m_MethodBox.AddString(u" Brightness Threshold");
    m_MethodBox.SetCurSel(m_Method);
    return TRUE;
}

void CBlackWhiteImage::OnSlider(CSliderCtrl* slider, UINT code)
{
    if (code != TB_ENDTRACK || slider->GetDlgCtrlID() != IDC_BW_SLIDER) return;
    m_Threshold = slider->GetPos();
    SetItemText(this, IDC_BW_VALUE, mfc::Format(u"%i", m_Threshold));
    UpdateSample();
    // UpdateSample has moved the focus away. Giving it back lets the user go on with the keyboard.
    slider->SetFocus();
}

BOOL CBlackWhiteImage::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_BW_METHOD && HIWORD(wParam) == CBN_SELCHANGE) {
        // GetCurSel gives -1 when no row is selected, which is taken as method 0.
        m_Method = std::max(0, m_MethodBox.GetCurSel());
        UpdateSample();
        return TRUE;
    }
    return CImagePreviewDlg::OnCommand(wParam, lParam);
}

void CBlackWhiteImage::ProcessSample(pxm::GCachedBitmap* sample)
{
    CImageProcessing(nullptr).ConvertToMonochrome(sample, m_Method, m_Threshold);
}

// Unlike the edge detection and thinning dialogs, this one changes the image itself: it runs the
// chosen method on the full bitmap and not on the sample. The undo step is skipped when no
// document was given. The inner block takes down the gauge and the wait cursor before the redraw.
void CBlackWhiteImage::OnOK()
{
    Passert(m_pBitmapObject);
    {
        if (m_pDoc) OpenImageStep(*m_pDoc, m_pView, *m_pBitmapObject);
        CWaitCursor wait;
        CProgressGauge gauge(u"Convert to Monochrome Image...", 2, 100);
        CImageProcessing(&gauge).ConvertToMonochrome(GetBackdropWritableBitmap(*m_pBitmapObject), m_Method,
                                                     m_Threshold);
    }
    RedrawAfterImageChange(m_pView);
    EndDialog(IDOK);
}

// ---------------------------------------------------------------------------

CImageThinningDlg::CImageThinningDlg(CWnd* parent) : CImagePreviewDlg(ThinningTemplate(), 500, parent) {}

BOOL CImageThinningDlg::OnInitDialog()
{
    CImagePreviewDlg::OnInitDialog();
    if (CWnd* best = GetDlgItem(IDC_THIN_BEST)) best->ShowWindow(SW_HIDE);
    // The method number is an offset from the first radio button, so the ids from
    // IDC_THIN_STANDARD to IDC_THIN_BEST must stay consecutive and in method order. The last
    // button is hidden but remains part of the group.
    CheckRadioButton(GetSafeHwnd(), IDC_THIN_STANDARD, IDC_THIN_BEST, IDC_THIN_STANDARD + m_Method);
    return TRUE;
}

BOOL CImageThinningDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED && id >= IDC_THIN_STANDARD && id <= IDC_THIN_BEST) {
        // The reverse of the offset used in OnInitDialog: the first button gives 0 and the one
        // with the next id gives 1.
        m_Method = id - IDC_THIN_STANDARD;
        CheckRadioButton(GetSafeHwnd(), IDC_THIN_STANDARD, IDC_THIN_BEST, id);
        UpdateSample();
        return TRUE;
    }
    return CImagePreviewDlg::OnCommand(wParam, lParam);
}

void CImageThinningDlg::ProcessSample(pxm::GCachedBitmap* sample)
{
    CWaitCursor wait;
    CProgressGauge gauge(u"Thin Image...", 2, 100);
    CImageProcessing(&gauge).ThinImage(sample, m_Method);
}

// ---------------------------------------------------------------------------

CImageAdjustDlg::CImageAdjustDlg(const DlgTemplate& t, CWnd* parent)
    : shrgui::CDialogEx(t, parent), m_Saved(std::make_unique<CPlotixCachedBitmap>())
{
}

CImageAdjustDlg::~CImageAdjustDlg() = default;

BOOL CImageAdjustDlg::OnInitDialog()
{
    Passert(m_pBitmapObject != nullptr);
    shrgui::CDialogEx::OnInitDialog();
    {
        GPlxProgress progress(u"Creating saved copy...", GAUGE_TIME_ESTIMATE, 100);
        // The copy is made before any operation can run, so Reset goes back to the image as it was
        // when the dialog opened. If it cannot be made, the Reset button is disabled and Reset
        // itself does nothing.
        m_bHasSaved = CreateSavedCopy(m_pBitmapObject, *m_Saved);
    }
    if (CWnd* reset = GetDlgItem(IDC_ADJUST_RESET)) reset->EnableWindow(m_bHasSaved);
    return TRUE;
}

void CImageAdjustDlg::Apply()
{
    // Tells OnOK that the work is done, so that Apply followed by OK does not run the operation
    // twice.
    m_bApplied = true;
    Passert(m_pBitmapObject);
    {
        if (m_pDoc) OpenImageStep(*m_pDoc, m_pView, *m_pBitmapObject);
        CWaitCursor wait;
        // The derived dialog's operation, run after the undo step is opened; overrides therefore
        // need not open one of their own.
        RunOperation();
    }
    RedrawAfterImageChange(m_pView);
}

// Helper for operations that work on the image's writable bitmap and report progress. It does
// nothing when the object has no image or no bitmap. Otherwise op changes the pixels and CommitAll
// follows under the same progress display.
void CImageAdjustDlg::RunOnImage(const char16_t* text,
                                 const std::function<bool(pxm::GCachedBitmap&, shr::IProgress*)>& op)
{
    vtd::GBitmapImage* image = m_pBitmapObject->GetImage();
    if (!image || !image->GetWritableBitmap()) return;
    GPlxProgress progress(text, GAUGE_TIME_ESTIMATE, 100);
    op(*image->GetWritableBitmap(), &progress);
    image->CommitAll(&progress);
}

void CImageAdjustDlg::Reset()
{
    if (!m_bHasSaved) return;
    {
        GPlxProgress progress(u"Restoring saved copy...", GAUGE_TIME_ESTIMATE, 100);
        RestoreSavedCopy(*m_Saved, m_pBitmapObject);
    }
    // The image is back in its first state, so a later OK has to run the operation again.
    m_bApplied = false;
    RedrawAfterImageChange(m_pView);
}

BOOL CImageAdjustDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        if (LOWORD(wParam) == IDC_ADJUST_APPLY) {
            // UpdateData moves the controls into the members and returns false when validation
            // fails, in which case the image is left alone. Reset below uses no settings and needs
            // no such transfer.
            if (UpdateData(TRUE)) Apply();
            return TRUE;
        }
        if (LOWORD(wParam) == IDC_ADJUST_RESET) {
            Reset();
            return TRUE;
        }
    }
    return shrgui::CDialogEx::OnCommand(wParam, lParam);
}

void CImageAdjustDlg::OnOK()
{
    // Invalid input keeps the dialog open with the image unchanged by this click.
    if (!UpdateData(TRUE)) return;
    if (!m_bApplied) Apply();
    EndDialog(IDOK);
}

// ---------------------------------------------------------------------------

CErosionFilterDlg::CErosionFilterDlg(CWnd* parent) : CImageAdjustDlg(ErosionTemplate(), parent) {}

BOOL CErosionFilterDlg::OnInitDialog()
{
    // The list is filled before the base OnInitDialog, because that is where MFC loads the
    // controls through DoDataExchange, and DDX_CBIndex can select only a row that already exists.
    // The row index is also the method number given to ApplyMethod, from 0 for Erosion to 3 for
    // Closing.
    m_MethodBox.SubclassDlgItem(IDC_MORPH_METHOD, this);
    for (const char16_t* text : {u"Erosion", u"Dilation", u"Opening", u"Closing"}) m_MethodBox.AddString(text);
    m_Spin.SubclassDlgItem(IDC_MORPH_SPIN, this);
    CImageAdjustDlg::OnInitDialog();
    m_Spin.SetRange32(1, 10);
    return TRUE;
}

void CErosionFilterDlg::DoDataExchange(CDataExchange* dx)
{
    shrgui::CDialogEx::DoDataExchange(dx);
    DDX_CBIndex(dx, IDC_MORPH_METHOD, m_Method);
    DDX_Text(dx, IDC_MORPH_PASSES, m_PassSize);
    // MFC expects a validation call right after the exchange of the same control, so that a
    // failure puts the focus back into the pass size edit. A pass size of 26 fails here, and
    // neither Apply nor OK goes on.
    DDV_MinMaxInt(dx, m_PassSize, 1, 25);
}

void CErosionFilterDlg::RunOperation()
{
    CProgressGauge gauge(u"Apply Morphology Filter...", 2, 100);
    // Works on the image as it is now and not on the saved copy, so pressing Apply twice with
    // Erosion erodes the eroded result again until Reset is used.
    CImageMorpProcessing(&gauge).ApplyMethod(GetBackdropWritableBitmap(*m_pBitmapObject), m_Method, m_PassSize);
}
