/*
 * Runs three image adjustment dialogs, each made of a template built in code and a callback that
 * performs one bitmap operation. The templates are created on first use and share one helper for
 * their button column. Colour reduction and sharpening move their values between controls and
 * members through DoDataExchange, while the spatial filter dialog reads its list directly, with
 * the mode stored as item data. RunOperation wraps the settings in a callback for RunOnImage; the
 * callback takes the bitmap and a progress object and returns the result of the bitmap call.
 */
#include "FilterDialogs.h"

#include "raster/RasterModule.h"

#include "objects/DrawBitmapBase.h"

#include <mfcwnd/DialogProc.h>
#include <rasterlib2/Bitmap.h>

namespace {

// A filter dialog's own items beside its four protocol buttons in a column at the right.
DlgTemplate AdjustTemplate(UINT id, const char16_t* caption, int cx, int cy, std::vector<DlgItem> items,
                           const int (&buttons)[4])
{
    // `names`, `ids` and `buttons` share one index, so their order must stay in step. The value in
    // `buttons` is a row, not a position: Reset with row 1 gets y = 6 + 16 * 1 = 22.
    const char16_t* names[] = {u"&OK", u"&Close", u"&Reset", u"&Apply"};
    const int ids[] = {IDOK, IDCANCEL, IDC_ADJUST_RESET, IDC_ADJUST_APPLY};
    for (int i = 0; i < 4; ++i)
        items.push_back({ids[i], ids[i] == IDOK ? DlgItemKind::DefPushButton : DlgItemKind::PushButton, names[i],
                         cx - 54, 6 + 16 * buttons[i], 48, 14});
    return DlgTemplate{id, caption, cx, cy, u"Sans", 9, std::move(items), kRasterModule};
}

const DlgTemplate& QuantizationTemplate()
{
    // UDS_AUTOBUDDY pairs the spin with the control created just before it, so the edit must stay
    // directly ahead of the spin in this list.
    static const DlgTemplate t = AdjustTemplate(
        607, u"Color Reduction", 269, 62,
        {{-1, DlgItemKind::Text, u"&New Color Count:", 8, 10, 70, 10},
         {IDC_FILTER_VALUE, DlgItemKind::Edit, u"", 80, 8, 40, 12},
         {IDC_FILTER_SPIN, DlgItemKind::UpDown, u"", 120, 8, 10, 12, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT},
         {-1, DlgItemKind::Text, u"&Method:", 8, 30, 70, 10},
         {IDC_QUANT_METHOD, DlgItemKind::ComboBox, u"", 80, 28, 120, 60, CBS_DROPDOWNLIST}},
        {0, 3, 1, 2});
    return t;
}

const DlgTemplate& SharpenTemplate()
{
    static const DlgTemplate t = AdjustTemplate(
        237, u"Sharpen Image", 190, 66,
        {{-1, DlgItemKind::Text, u"&Percentage:", 8, 10, 50, 10},
         {IDC_FILTER_VALUE, DlgItemKind::Edit, u"", 60, 8, 40, 12},
         {IDC_FILTER_SPIN, DlgItemKind::UpDown, u"", 100, 8, 10, 12, UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT}},
        {0, 3, 1, 2});
    return t;
}

const DlgTemplate& SpatialTemplate()
{
    static const DlgTemplate t = AdjustTemplate(
        234, u"Spatial Filter", 208, 62,
        {{-1, DlgItemKind::Text, u"&Spatial Filter Type:", 8, 8, 120, 10},
         {IDC_SPATIAL_FILTER, DlgItemKind::ComboBox, u"", 8, 20, 140, 120, CBS_DROPDOWNLIST}},
        {0, 3, 1, 2});
    return t;
}

}  // namespace

// ---------------------------------------------------------------------------

CQuantizationDlg::CQuantizationDlg(CWnd* parent) : CImageAdjustDlg(QuantizationTemplate(), parent) {}

BOOL CQuantizationDlg::OnInitDialog()
{
    m_MethodBox.SubclassDlgItem(IDC_QUANT_METHOD, this);
    for (const char16_t* text : {u"5:5:5 Median cut", u"8:8:8 Median cut", u"Popularity"}) m_MethodBox.AddString(text);
    m_Spin.SubclassDlgItem(IDC_FILTER_SPIN, this);
    // Overwrites any method set before the dialog opened; the list is already filled, so index 0
    // has an entry to select.
    m_nMethod = 0;
    CImageAdjustDlg::OnInitDialog();
    m_Spin.SetRange32(1, 256);
    return TRUE;
}

void CQuantizationDlg::DoDataExchange(CDataExchange* dx)
{
    // Goes straight to CDialogEx, so an exchange added to CImageAdjustDlg would not run here.
    shrgui::CDialogEx::DoDataExchange(dx);
    DDX_Text(dx, IDC_FILTER_VALUE, m_nColors);
    // Must directly follow the DDX_Text of the same value, because a failed check returns the
    // focus to the control exchanged last.
    DDV_MinMaxInt(dx, m_nColors, 2, 256);
    DDX_CBIndex(dx, IDC_QUANT_METHOD, m_nMethod);
}

void CQuantizationDlg::OnOK()
{
    // A count that fails validation leaves the dialog open with nothing applied.
    if (!UpdateData(TRUE)) return;
    // Settings already applied are not run a second time on closing.
    if (!m_bApplied && m_nColors != 0) Apply();
    EndDialog(IDOK);
}

void CQuantizationDlg::RunOperation()
{
    RunOnImage(u"Change Quantization...", [this](pxm::GCachedBitmap& bitmap, shr::IProgress* progress) {
        // Filled for the call only; the palette is dropped when the callback returns.
        std::vector<RGBQUAD> palette;
        // The list counts from 0 and the library from 1, so "Popularity" at index 2 is passed as
        // 3.
        return bitmap.QuantizeColors(m_nMethod + 1, m_nColors, palette, progress);
    });
}

// ---------------------------------------------------------------------------

CSharpenBitmap::CSharpenBitmap(CWnd* parent) : CImageAdjustDlg(SharpenTemplate(), parent) {}

BOOL CSharpenBitmap::OnInitDialog()
{
    m_Spin.SubclassDlgItem(IDC_FILTER_SPIN, this);
    CImageAdjustDlg::OnInitDialog();
    m_Spin.SetRange32(-100, 100);
    return TRUE;
}

void CSharpenBitmap::DoDataExchange(CDataExchange* dx)
{
    shrgui::CDialogEx::DoDataExchange(dx);
    DDX_Text(dx, IDC_FILTER_VALUE, m_nPercent);
    // Typed text bypasses the spin's range, so the limits are checked here as well.
    DDV_MinMaxInt(dx, m_nPercent, -100, 100);
}

void CSharpenBitmap::RunOperation()
{
    // The divisor is a double to keep the fraction: 50 gives 0.5 and -25 gives -0.25, where
    // integer division would give 0.
    const double strength = m_nPercent / 100.0;
    RunOnImage(u"Apply Sharpen...", [strength](pxm::GCachedBitmap& bitmap, shr::IProgress* progress) {
        return bitmap.Sharpen(strength, progress);
    });
}

// ---------------------------------------------------------------------------

const std::vector<SpatialFilterEntry>& SpatialFilterEntries()
{
    // The order matters: it is the order in the list, and the first entry is both the initial
    // selection and the fallback of SelectedMode.
    static const std::vector<SpatialFilterEntry> entries = {
        {u"Laplacian Omnidirectional Filter 1", pxm::F3_LaplacianOmni1},
        {u"Laplacian Omnidirectional Filter 2", pxm::F3_LaplacianOmni2},
        {u"Laplacian Omnidirectional Filter 3", pxm::F3_LaplacianOmni3},
        {u"Laplacian diagonal", pxm::F3_LaplacianDiagonal},
        {u"Laplacian horizontal", pxm::F3_LaplacianHorizontal},
        {u"Laplacian vertical", pxm::F3_LaplacianVertical},
        {u"Sobel horizontal", pxm::F3_SobelHorizontal},
        {u"Sobel vertical", pxm::F3_SobelVertical},
        {u"Prewitt horizontal", pxm::F3_PrewittHorizontal},
        {u"Prewitt vertical", pxm::F3_PrewittVertical},
        {u"Shift-difference diagonal", pxm::F3_ShiftDiagonal},
        {u"Shift-difference horizontal", pxm::F3_ShiftHorizontal},
        {u"Shift-difference vertical", pxm::F3_ShiftVertical},
        {u"Line Segment horizontal", pxm::F3_LineHorizontal},
        {u"Line Segment vertical", pxm::F3_LineVertical},
        {u"Line Segment L-R", pxm::F3_LineLeftRight},
        {u"Line Segment R-L", pxm::F3_LineRightLeft},
    };
    return entries;
}

CSpatialBitmapFilter::CSpatialBitmapFilter(CWnd* parent) : CImageAdjustDlg(SpatialTemplate(), parent) {}

BOOL CSpatialBitmapFilter::OnInitDialog()
{
    m_FilterBox.SubclassDlgItem(IDC_SPATIAL_FILTER, this);
    m_FilterBox.ResetContent();
    for (const SpatialFilterEntry& e : SpatialFilterEntries())
        m_FilterBox.SetItemData(m_FilterBox.AddString(e.name), static_cast<DWORD_PTR>(e.mode));
    CImageAdjustDlg::OnInitDialog();
    // Selecting from code sends no CBN_SELCHANGE, so this does not pass through the branch in
    // OnCommand that clears `m_bApplied`.
    m_FilterBox.SetCurSel(0);
    return TRUE;
}

int CSpatialBitmapFilter::SelectedMode() const
{
    const int sel = m_FilterBox.GetCurSel();
    // GetCurSel returns a negative value when nothing is selected, which has no item data to read.
    return sel < 0 ? SpatialFilterEntries().front().mode : static_cast<int>(m_FilterBox.GetItemData(sel));
}

BOOL CSpatialBitmapFilter::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_SPATIAL_FILTER && HIWORD(wParam) == CBN_SELCHANGE) {
        // Another filter makes OK apply again.
        m_bApplied = false;
        return TRUE;
    }
    return CImageAdjustDlg::OnCommand(wParam, lParam);
}

void CSpatialBitmapFilter::RunOperation()
{
    // Read before the callback is made, which then holds its own copy and needs no access to the
    // list.
    const int mode = SelectedMode();
    RunOnImage(u"Spatial Filters...", [mode](pxm::GCachedBitmap& bitmap, shr::IProgress* progress) {
        return bitmap.Convolute3x3(mode, progress);
    });
}
