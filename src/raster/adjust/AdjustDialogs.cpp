/*
 * Runs one pixel operation of the bitmap library on an image object from a small dialog.
 * RunOperation is the shared path: it opens the progress window, has the virtual Run change the
 * writable bitmap and commits the image only when Run succeeded. The percentage dialogs differ
 * just in template, title, start value and the library method passed to their constructor; the
 * median dialog reads its window size from a combo box. OK goes through Apply only while
 * m_bApplied is unset.
 */
#include "AdjustDialogs.h"

#include "raster/ImageDialogs.h"
#include "raster/ImageProcessing.h"
#include "raster/RasterModule.h"

#include "objects/CachedBitmap.h"
#include "objects/DrawBitmapBase.h"
#include "objects/PlxProgress.h"

#include <plotix_err/ErrorReporter.h>

#include <commonlib/Exception.h>
#include <mfcwnd/DialogProc.h>
#include <mfcwnd/WaitCursor.h>
#include <rasterlib2/Bitmap.h>
#include <vtrender/GBitmapImage.h>

#include <cstdlib>
#include <map>

namespace {

// The dialogs keep their template: one lives for each resource.
const DlgTemplate& PercentTemplate(UINT id, const char16_t* caption)
{
    // Map nodes do not move on insertion, so references handed out earlier stay valid when another
    // dialog's template is added. The id alone is the key: a later call with the same id gets the
    // first caption.
    static std::map<UINT, DlgTemplate> made;
    if (auto it = made.find(id); it != made.end()) return it->second;
    return made.emplace(id, DlgTemplate{id,
                       caption,
                       186,
                       62,
                       u"Sans",
                       9,
                       {{-1, DlgItemKind::Text, u"&Percentage:", 8, 10, 50, 10},
                        {IDC_ADJUST_VALUE, DlgItemKind::Edit, u"", 60, 8, 40, 12},
                        {IDC_ADJUST_SPIN, DlgItemKind::UpDown, u"", 100, 8, 10, 12,
                         UDS_AUTOBUDDY | UDS_SETBUDDYINT | UDS_ALIGNRIGHT},
                        {IDOK, DlgItemKind::DefPushButton, u"&OK", 132, 6, 46, 14},
                        {IDC_ADJUST_APPLY, DlgItemKind::PushButton, u"&Apply", 132, 22, 46, 14},
                        {IDC_ADJUST_RESET, DlgItemKind::PushButton, u"&Reset", 8, 40, 46, 14},
                        {IDCANCEL, DlgItemKind::PushButton, u"&Close", 132, 40, 46, 14}},
                       kRasterModule})
        .first->second;
}

const DlgTemplate& MedianTemplate()
{
    static const DlgTemplate t{236,
                               u"Median Filter",
                               186,
                               62,
                               u"Sans",
                               9,
                               {{-1, DlgItemKind::Text, u"&Sample Size:", 8, 10, 50, 10},
                                {IDC_MEDIAN_SIZE, DlgItemKind::ComboBox, u"", 60, 8, 50, 80, CBS_DROPDOWNLIST},
                                {IDOK, DlgItemKind::DefPushButton, u"&OK", 132, 6, 46, 14},
                                {IDC_ADJUST_APPLY, DlgItemKind::PushButton, u"&Apply", 132, 22, 46, 14},
                                {IDC_ADJUST_RESET, DlgItemKind::PushButton, u"&Reset", 8, 40, 46, 14},
                                {IDCANCEL, DlgItemKind::PushButton, u"&Close", 132, 40, 46, 14}},
                               kRasterModule};
    return t;
}

}  // namespace

// ---------------------------------------------------------------------------

CBitmapAdjustDlg::CBitmapAdjustDlg(const DlgTemplate& t, const char16_t* progressTitle, CWnd* parent)
    : CImageAdjustDlg(t, parent), m_ProgressTitle(progressTitle)
{
}

void CBitmapAdjustDlg::RunOperation()
{
    GPlxProgress progress(m_ProgressTitle, 2, 100);
    vtd::GBitmapImage* image = m_pBitmapObject->GetImage();
    bool done = false;
    try {
        // The null test comes first, so no writable bitmap is requested without an image. That
        // case leaves done false and ends in the out-of-memory message, like a failed Run.
        done = image && Run(*GetBackdropWritableBitmap(*m_pBitmapObject), &progress);
        if (done) image->CommitAll(&progress);
    } catch (const shr::AbortException&) {
        // a cancel leaves the pixels as they were
        done = true;
    }
    // A cancel has set done to true, so stopping the run is not reported as a memory failure.
    if (!done) CImageProcessing::ReportNoMemory();
}

// ---------------------------------------------------------------------------

CBitmapPercentDlg::CBitmapPercentDlg(const DlgTemplate& t, const char16_t* progressTitle, Op op, int initial,
                                     CWnd* parent)
    : CBitmapAdjustDlg(t, progressTitle, parent), m_Value(initial), m_Op(op)
{
}

BOOL CBitmapPercentDlg::OnInitDialog()
{
    m_Spin.SubclassDlgItem(IDC_ADJUST_SPIN, this);
    CBitmapAdjustDlg::OnInitDialog();
    // An up-down control's default range has no negative values, so the arrows could not go below
    // zero without this.
    m_Spin.SetRange32(-100, 100);
    return TRUE;
}

void CBitmapPercentDlg::DoDataExchange(CDataExchange* dx)
{
    CBitmapAdjustDlg::DoDataExchange(dx);
    DDX_Text(dx, IDC_ADJUST_VALUE, m_Value);
    // An entry such as 150 fails this check; UpdateData then returns FALSE and OnOK leaves the
    // dialog open with nothing applied.
    DDV_MinMaxInt(dx, m_Value, -100, 100);
}

void CBitmapPercentDlg::OnOK()
{
    CWaitCursor wait;
    if (!UpdateData(TRUE)) return;
    // Zero is not applied, so OK in an untouched brightness or saturation dialog just closes it,
    // while contrast starts at 1 and is applied. After an earlier Apply, OK does not add the value
    // a second time.
    if (!m_bApplied && m_Value != 0) Apply();
    EndDialog(IDOK);
}

bool CBitmapPercentDlg::Run(pxm::GBitmap& bitmap, shr::IProgress* progress)
{
    // The divisor is a double to keep the fraction: 25 becomes 0.25 and -100 becomes -1.0, where
    // integer division would turn 25 into 0.
    return (bitmap.*m_Op)(m_Value / 100.0, progress);
}

CBitmapBrightness::CBitmapBrightness(CWnd* parent)
    : CBitmapPercentDlg(PercentTemplate(534, u"Change Brightness"), u"Change Brightness...",
                        &pxm::GBitmap::ChangeBrightness, 0, parent)
{
}

CBitmapContrast::CBitmapContrast(CWnd* parent)
    : CBitmapPercentDlg(PercentTemplate(535, u"Change Contrast"), u"Change Contrast...", &pxm::GBitmap::ChangeContrast,
                        1, parent)
{
}

CBitmapSaturation::CBitmapSaturation(CWnd* parent)
    : CBitmapPercentDlg(PercentTemplate(536, u"Change Saturation"), u"Change Saturation...",
                        &pxm::GBitmap::ChangeSaturation, 0, parent)
{
}

// ---------------------------------------------------------------------------

CBitmapMedianFilter::CBitmapMedianFilter(CWnd* parent)
    : CBitmapAdjustDlg(MedianTemplate(), u"Apply Median Filter...", parent)
{
}

BOOL CBitmapMedianFilter::OnInitDialog()
{
    m_SizeBox.SubclassDlgItem(IDC_MEDIAN_SIZE, this);
    CBitmapAdjustDlg::OnInitDialog();
    // GetSampleSize parses the selected text, so each entry must be a plain number. Without
    // CBS_SORT the list keeps this order, and index 0 is 3 rather than 11.
    for (const char16_t* text : {u"3", u"5", u"7", u"9", u"11"}) m_SizeBox.AddString(text);
    m_SizeBox.SetCurSel(0);
    return TRUE;
}

// Reads the live combo box, so the dialog's window must still exist. With no selection the text
// stays empty and atoi gives 0.
int CBitmapMedianFilter::GetSampleSize()
{
    CString text;
    const int sel = m_SizeBox.GetCurSel();
    if (sel >= 0) m_SizeBox.GetLBText(sel, text);
    return std::atoi(text.ToUtf8().c_str());
}

void CBitmapMedianFilter::OnOK()
{
    // There is no neutral value to skip as in the percentage dialogs: OK with the initial size 3
    // still filters.
    if (!m_bApplied) Apply();
    EndDialog(IDOK);
}

bool CBitmapMedianFilter::Run(pxm::GBitmap& bitmap, shr::IProgress* progress)
{
    return bitmap.MedianFilter(GetSampleSize(), progress);
}
