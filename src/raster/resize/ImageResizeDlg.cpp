/*
 * Keeps three linked quantities (pixel size, document size and resolution) in member variables,
 * with the edit fields as their display. An edit counts when it loses the focus: OnCommand hands
 * its id to TakeEdit, which stores the value, adjusts the other side when proportions are
 * constrained, and calls UpdateFromPixels or UpdateFromDocSize to derive the rest. OK reads the
 * fields back with range checks. ApplyResize is a separate call that works from the members alone,
 * so it needs no window, but m_pBitmapObject has to be set before either part is used.
 */
#include "ImageResizeDlg.h"

#include "raster/ImageDialogs.h"
#include "raster/ImageProcessing.h"
#include "raster/RasterModule.h"

#include "doc/PlotixDoc.h"
#include "objects/AttrServices.h"
#include "objects/BitmapBackdrop.h"
#include "objects/CachedBitmap.h"
#include "objects/DrawBitmapBase.h"
#include "objects/PlxProgress.h"
#include "objects/Services.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>

#include <mfc/Format.h>
#include <mfcwnd/DialogProc.h>
#include <mfcwnd/WaitCursor.h>
#include <rasterlib2/Bitmap.h>
#include <vtrender/GBitmapImage.h>

#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// An object's bounds count millionths of an inch: a width of 4000000 is shown as 4 inches.
constexpr double kLogicalPerInch = 1000000.0;

const DlgTemplate& ResizeTemplate()
{
    static const DlgTemplate t{
        381,
        u"Resize Image",
        236,
        170,
        u"Sans",
        9,
        {{-1, DlgItemKind::GroupBox, u"Pixel Dimensions", 6, 4, 170, 46},
         {-1, DlgItemKind::Text, u"&Width:", 12, 18, 40, 10},
         {IDC_RESIZE_PIXEL_WIDTH, DlgItemKind::Edit, u"", 60, 16, 60, 12},
         {-1, DlgItemKind::Text, u"Pixels", 126, 18, 44, 10},
         {-1, DlgItemKind::Text, u"&Height:", 12, 34, 40, 10},
         {IDC_RESIZE_PIXEL_HEIGHT, DlgItemKind::Edit, u"", 60, 32, 60, 12},
         {-1, DlgItemKind::Text, u"Pixels", 126, 34, 44, 10},
         {-1, DlgItemKind::GroupBox, u"Document Size", 6, 54, 170, 62},
         {-1, DlgItemKind::Text, u"Wi&dth:", 12, 68, 46, 10},
         {IDC_RESIZE_DOC_WIDTH, DlgItemKind::Edit, u"", 60, 66, 60, 12},
         {IDC_RESIZE_WIDTH_UNIT, DlgItemKind::Text, u"Inches", 126, 68, 48, 10},
         {-1, DlgItemKind::Text, u"Hei&ght:", 12, 84, 46, 10},
         {IDC_RESIZE_DOC_HEIGHT, DlgItemKind::Edit, u"", 60, 82, 60, 12},
         {IDC_RESIZE_HEIGHT_UNIT, DlgItemKind::Text, u"Inches", 126, 84, 48, 10},
         {-1, DlgItemKind::Text, u"&Resolution:", 12, 100, 46, 10},
         {IDC_RESIZE_RESOLUTION, DlgItemKind::Edit, u"", 60, 98, 60, 12},
         {IDC_RESIZE_RESOLUTION_UNIT, DlgItemKind::Text, u"Pixels/Inch", 126, 100, 48, 10},
         {IDC_RESIZE_CONSTRAIN, DlgItemKind::CheckBox, u"&Constrain Proportions", 8, 122, 100, 10},
         {IDC_RESIZE_RETAIN, DlgItemKind::CheckBox, u"Retain &Document Size", 8, 136, 100, 10},
         {IDC_RESIZE_METHOD, DlgItemKind::ComboBox, u"", 8, 150, 110, 80, CBS_DROPDOWNLIST},
         {IDOK, DlgItemKind::DefPushButton, u"OK", 184, 6, 46, 14},
         {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 184, 24, 46, 14},
         {IDC_RESIZE_RESET, DlgItemKind::PushButton, u"&Reset", 184, 42, 46, 14}},
        kRasterModule};
    return t;
}

}  // namespace

CImageResizeDlg::CImageResizeDlg(CWnd* parent) : shrgui::CDialogEx(ResizeTemplate(), parent) {}

bool CImageResizeDlg::IsChecked(int id) { return IsDlgButtonChecked(GetSafeHwnd(), id) != 0; }

void CImageResizeDlg::Show(int id, const CString& text)
{
    if (CWnd* item = GetDlgItem(id)) item->SetWindowText(text);
}

BOOL CImageResizeDlg::OnInitDialog()
{
    m_MethodBox.SubclassDlgItem(IDC_RESIZE_METHOD, this);
    // The order matters: the list index plus one is the method number ApplyResize passes to the
    // bitmap.
    for (const char16_t* text : {u"Nearest Neighbor", u"Bilinear", u"Cardinal cubic spline", u"B-Spline", u"BC-Spline"})
        m_MethodBox.AddString(text);
    shrgui::CDialogEx::OnInitDialog();
    if (CWnd* method = GetDlgItem(IDC_RESIZE_METHOD)) method->SetFocus();
    m_bUpdate = false;
    Reset();
    CheckDlgButton(GetSafeHwnd(), IDC_RESIZE_CONSTRAIN, 1);
    CheckDlgButton(GetSafeHwnd(), IDC_RESIZE_RETAIN, 1);
    m_ResampleMethod = 0;
    m_MethodBox.SetCurSel(0);
    // Reads the check box, so it has to come after Retain Document Size is ticked above; the
    // document size edits therefore start disabled.
    OnRetainDocSize();
    m_bUpdate = true;
    // FALSE tells the framework that the focus was already set here, on the method box.
    return FALSE;
}

// Reloads all sizes from the image object itself, dropping what was typed. The check boxes and the
// method stay as the user left them.
void CImageResizeDlg::Reset()
{
    m_bUpdate = false;
    Passert(m_pBitmapObject != nullptr);
    const CRect bounds = m_pBitmapObject->GetBounds();
    const CSize size = m_pBitmapObject->GetPixelSize();
    m_nWidth = size.cx;
    m_nHeight = size.cy;
    Show(IDC_RESIZE_PIXEL_WIDTH, mfc::Format(u"%i", m_nWidth));
    Show(IDC_RESIZE_PIXEL_HEIGHT, mfc::Format(u"%i", m_nHeight));
    // The bounds can run in either direction, so the size is taken without its sign.
    m_DocWidth = std::abs(bounds.Width()) / kLogicalPerInch;
    m_DocHeight = std::abs(bounds.Height()) / kLogicalPerInch;
    m_bCentimetres = plotix::AttrServices().GetPageUnits() == 2;
    // The template's unit labels already read inches, so only centimetres need new texts. A 4 inch
    // width becomes 10.16002.
    if (m_bCentimetres) {
        m_DocWidth *= kCmPerInch;
        m_DocHeight *= kCmPerInch;
        Show(IDC_RESIZE_WIDTH_UNIT, u"Centimeters");
        Show(IDC_RESIZE_HEIGHT_UNIT, u"Centimeters");
        Show(IDC_RESIZE_RESOLUTION_UNIT, u"Pixels/CM.");
    }
    Show(IDC_RESIZE_DOC_WIDTH, mfc::Format(u"%lf", m_DocWidth));
    Show(IDC_RESIZE_DOC_HEIGHT, mfc::Format(u"%lf", m_DocHeight));
    // Taken from the width alone, for example 40 pixels over 4 inches gives 10. A zero width falls
    // back to 1 rather than dividing by zero.
    m_Resolution = m_DocWidth != 0 ? m_nWidth / m_DocWidth : 1.0;
    Show(IDC_RESIZE_RESOLUTION, mfc::Format(u"%lf", m_Resolution));
    m_bUpdate = true;
}

void CImageResizeDlg::UpdateFromPixels()
{
    if (!m_bUpdate) return;
    // With the document size retained, the resolution absorbs the change: 21 pixels over 4 inches
    // gives 5.25. Otherwise the resolution is fixed and the document grows: 42 pixels at 5.25
    // gives 8 inches.
    if (IsChecked(IDC_RESIZE_RETAIN)) {
        if (m_DocWidth != 0) m_Resolution = m_nWidth / m_DocWidth;
        Show(IDC_RESIZE_RESOLUTION, mfc::Format(u"%lf", m_Resolution));
    } else if (m_Resolution != 0) {
        m_DocWidth = m_nWidth / m_Resolution;
        m_DocHeight = m_nHeight / m_Resolution;
        Show(IDC_RESIZE_DOC_WIDTH, mfc::Format(u"%lf", m_DocWidth));
        Show(IDC_RESIZE_DOC_HEIGHT, mfc::Format(u"%lf", m_DocHeight));
    }
}

// The resolution is held and the pixels follow, truncated: 8 inches at 2.123457 is 16.99, so 16
// pixels. Only the pixel fields are rewritten.
void CImageResizeDlg::UpdateFromDocSize()
{
    if (!m_bUpdate) return;
    m_nWidth = TruncInt(m_DocWidth * m_Resolution);
    m_nHeight = TruncInt(m_DocHeight * m_Resolution);
    Show(IDC_RESIZE_PIXEL_WIDTH, mfc::Format(u"%i", m_nWidth));
    Show(IDC_RESIZE_PIXEL_HEIGHT, mfc::Format(u"%i", m_nHeight));
}

bool CImageResizeDlg::TakeEdit(int id)
{
    const CString text = ItemText(this, id);
    // Text that is not a number leaves every member and the other fields as they were.
    if (!IsNumericString(text)) {
        plotix_err::CErrorReporter::Instance().DlgErrorMsg(this, id, plotix_err::FmtMsg(plotix_err::MSG_ENTER_NUMERIC_VALUE), u"src\\ImageResizeDlg",
                                                           plotix_err::SourceName(__FILE__), __LINE__);
        return false;
    }
    const std::string utf8 = text.ToUtf8();
    // Pixel fields use the integer reading, which stops at a decimal point, so "21.7" counts as
    // 21; the other fields use the double.
    const int ivalue = std::atoi(utf8.c_str());
    const double dvalue = std::strtod(utf8.c_str(), nullptr);
    const bool constrain = IsChecked(IDC_RESIZE_CONSTRAIN);
    // Pixel proportions come from the image, not from the fields, so truncation does not build up:
    // after 21 x 15 on a 40 x 30 image, a width of 42 gives 31 (31.5 truncated), not 30.
    const CSize size = m_pBitmapObject ? m_pBitmapObject->GetPixelSize() : CSize(0, 0);
    switch (id) {
    case IDC_RESIZE_PIXEL_WIDTH:
        // Leaving the field with the same number recalculates nothing.
        if (ivalue == m_nWidth) break;
        m_nWidth = ivalue;
        if (constrain && size.cx != 0) {
            // Multiplying as double avoids integer overflow and leaves one truncation at the end.
            m_nHeight = TruncInt(static_cast<double>(ivalue) * size.cy / size.cx);
            Show(IDC_RESIZE_PIXEL_HEIGHT, mfc::Format(u"%i", m_nHeight));
        }
        UpdateFromPixels();
        break;
    case IDC_RESIZE_PIXEL_HEIGHT:
        if (ivalue == m_nHeight) break;
        m_nHeight = ivalue;
        if (constrain && size.cy != 0) {
            m_nWidth = TruncInt(static_cast<double>(ivalue) * size.cx / size.cy);
            Show(IDC_RESIZE_PIXEL_WIDTH, mfc::Format(u"%i", m_nWidth));
        }
        UpdateFromPixels();
        break;
    case IDC_RESIZE_DOC_WIDTH: {
        if (dvalue == m_DocWidth) break;
        // Has to be computed before m_DocWidth is overwritten. Unlike the pixel case it uses the
        // current document size: 4 x 3 widened to 6 gives a height of 4.5.
        const double ratio = m_DocWidth != 0 ? m_DocHeight / m_DocWidth : 1.0;
        m_DocWidth = dvalue;
        if (constrain) {
            m_DocHeight = dvalue * ratio;
            Show(IDC_RESIZE_DOC_HEIGHT, mfc::Format(u"%lf", m_DocHeight));
        }
        UpdateFromDocSize();
        break;
    }
    case IDC_RESIZE_DOC_HEIGHT: {
        if (dvalue == m_DocHeight) break;
        const double ratio = m_DocHeight != 0 ? m_DocWidth / m_DocHeight : 1.0;
        m_DocHeight = dvalue;
        if (constrain) {
            m_DocWidth = dvalue * ratio;
            Show(IDC_RESIZE_DOC_WIDTH, mfc::Format(u"%lf", m_DocWidth));
        }
        UpdateFromDocSize();
        break;
    }
    case IDC_RESIZE_RESOLUTION: {
        if (dvalue == m_Resolution) break;
        // The value goes through its displayed text so that the member equals what the field
        // shows: 2.12345678 is stored as 2.123457. The pixels then follow, even while the document
        // size is retained.
        const CString shown = mfc::Format(u"%lf", dvalue);
        Show(IDC_RESIZE_RESOLUTION, shown);
        m_Resolution = std::strtod(shown.ToUtf8().c_str(), nullptr);
        UpdateFromDocSize();
        break;
    }
    default: break;
    }
    return true;
}

void CImageResizeDlg::OnRetainDocSize()
{
    const bool retain = IsChecked(IDC_RESIZE_RETAIN);
    for (int id : {IDC_RESIZE_DOC_WIDTH, IDC_RESIZE_DOC_HEIGHT})
        if (CWnd* item = GetDlgItem(id)) item->EnableWindow(!retain);
}

BOOL CImageResizeDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    // The range test relies on the five edit ids being consecutive, 1014 to 1018; an id placed
    // among them would be treated as an edit too.
    if (HIWORD(wParam) == EN_KILLFOCUS && id >= IDC_RESIZE_PIXEL_WIDTH && id <= IDC_RESIZE_RESOLUTION) {
        TakeEdit(id);
        return TRUE;
    }
    if (HIWORD(wParam) == BN_CLICKED && id == IDC_RESIZE_RETAIN) {
        OnRetainDocSize();
        return TRUE;
    }
    if (HIWORD(wParam) == BN_CLICKED && id == IDC_RESIZE_RESET) {
        Reset();
        return TRUE;
    }
    return shrgui::CDialogEx::OnCommand(wParam, lParam);
}

void CImageResizeDlg::DoDataExchange(CDataExchange* dx)
{
    shrgui::CDialogEx::DoDataExchange(dx);
    if (!dx->m_bSaveAndValidate) return;  // the edits show what Reset and the updates write
    DDX_CBIndex(dx, IDC_RESIZE_METHOD, m_ResampleMethod);
    DDX_Text(dx, IDC_RESIZE_PIXEL_WIDTH, m_nWidth);
    DDV_MinMaxInt(dx, m_nWidth, 10, 32767);
    DDX_Text(dx, IDC_RESIZE_PIXEL_HEIGHT, m_nHeight);
    DDV_MinMaxInt(dx, m_nHeight, 10, 32767);
    DDX_Text(dx, IDC_RESIZE_DOC_WIDTH, m_DocWidth);
    // MaxDocSize follows the page unit, 60 or 152.4003, while the lower bound is the same number
    // in both.
    DDV_MinMaxDouble(dx, m_DocWidth, kMinDocSize, MaxDocSize());
    DDX_Text(dx, IDC_RESIZE_DOC_HEIGHT, m_DocHeight);
    DDV_MinMaxDouble(dx, m_DocHeight, kMinDocSize, MaxDocSize());
    DDX_Text(dx, IDC_RESIZE_RESOLUTION, m_Resolution);
    DDV_MinMaxDouble(dx, m_Resolution, 1, 1000);
}

void CImageResizeDlg::OnOK()
{
    // Stored in a member because ApplyResize runs after the dialog, when the check box can no
    // longer be asked.
    m_bScaleWorld = !IsChecked(IDC_RESIZE_RETAIN);
    shrgui::CDialogEx::OnOK();
}

bool CImageResizeDlg::ApplyResize()
{
    Passert(m_pBitmapObject);
    // Opened before any pixel changes, so that undo can return to the old image. It is opened even
    // when the size turns out to be the same; without a document no step is made.
    if (m_pDoc) OpenImageStep(*m_pDoc, nullptr, *m_pBitmapObject);
    CWaitCursor wait;
    GPlxProgress progress(u"Change Image Size...", 2, 100);
    const CSize size = m_pBitmapObject->GetPixelSize();
    // These stay 1 when the pixel size is unchanged, so the world scaling below then leaves the
    // extents as they are.
    double fx = 1.0, fy = 1.0;
    if (m_nWidth != size.cx || m_nHeight != size.cy) {
        fx = size.cx != 0 ? static_cast<double>(m_nWidth) / size.cx : 1.0;
        fy = size.cy != 0 ? static_cast<double>(m_nHeight) / size.cy : 1.0;
        auto* backdrop = dynamic_cast<CBitmapBackdrop*>(m_pBitmapObject);
        Passert(backdrop != nullptr);
        vtd::GBitmapImage* image = backdrop->GetImage();
        // The bitmap serves as both source and target of the resampling, and the method index is
        // shifted by one to the library's numbering.
        pxm::GCachedBitmap* bitmap = image->GetWritableBitmap();
        // the bitmap is only replaced once the resampled copy is complete
        if (!bitmap->Create(*bitmap, RECT{0, 0, size.cx, size.cy}, m_nWidth, m_nHeight, m_ResampleMethod + 1,
                            &progress)) {
            CImageProcessing::ReportNoMemory();
            return false;
        }
        image->CommitAll(&progress);
    }
    const CSize now = m_pBitmapObject->GetPixelSize();
    if (now.cx == 0 || now.cy == 0) return true;
    // The image rectangle is in pixels and has to match the resampled bitmap, whatever happens to
    // the world extents.
    m_pBitmapObject->m_rcImage = DRect(0, 0, now.cx, now.cy);
    if (m_bScaleWorld) {
        const DRect world = *m_pBitmapObject->GetWorldExtentsPtr();
        // Each edge moves by its signed distance from the centre, which keeps the orientation when
        // top is greater than bottom. Doubling an image from 0 to 4000000 across, centre 2000000,
        // gives -2000000 to 6000000.
        const double cx = (world.left + world.right) / 2, cy = (world.top + world.bottom) / 2;
        m_pBitmapObject->SetWorldExtents(DRect(cx + (world.left - cx) * fx, cy + (world.top - cy) * fy,
                                               cx + (world.right - cx) * fx, cy + (world.bottom - cy) * fy));
    }
    // Reset reads the document size from the bounds, so they have to follow the new extents.
    m_pBitmapObject->RecalcBounds();
    return true;
}
