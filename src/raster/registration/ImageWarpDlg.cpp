/*
 * Runs the dialog that ties pixels of a source image to reference coordinates and chooses how the
 * image is warped. m_Calib holds the points, the grid shows point i in row i + 1 below a header
 * row, and the previews read m_Calib and m_CurPoint through pointers. OnCommand, OnNotify and
 * WindowProc route input to handlers that change m_Calib first and then bring results, table and
 * previews up to date, mostly through Recalculate, RefreshPointTable and RepaintPreviews.
 * OnInitDialog must create the controls and toolbars before the first LayoutPreviews, because the
 * layout needs their windows and m_BarWidth.
 */
#include "ImageWarpDlg.h"

#include "raster/ImageDialogs.h"
#include "raster/RasterModule.h"
#include "raster/warp/WarpImageDlg.h"

#include "calib/ui/CRSSelectDlg.h"
#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "doc/ui/ProjectReport.h"
#include "objects/BitmapBackdrop.h"
#include "objects/Services.h"
#include "view/ViewCommands.h"
#include "view/DlgMapCtrl.h"
#include "view/DlgWarpPreview.h"

#include <plotix_err/ErrorReporter.h>

#include <commonlib/Exception.h>
#include <commonlib/StringConvert.h>
#include <mfc/Format.h>
#include <mfcwnd/DialogProc.h>
#include <mfcwnd/ResourceTables.h>
#include <mfcwnd/WaitCursor.h>
#include <plotix_util/WarpMethods.h>
#include <rasterlib2/Bitmap.h>
#include <vtrender/GBitmapImage.h>

#include <QIcon>
#include <QTabBar>

#include <algorithm>
#include <initializer_list>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// OnMethodChange compares m_RmsText with this exact text, full stop included, to learn that a
// calculation gave no result. Changing the wording in one place only would silence that warning.
// The label text set in OnInitDialog has no full stop and does not go through m_RmsText.
const char16_t kNotCalculated[] = u"Calibration not calculated.";
constexpr int kTabsPlace = 1450;  // where the tab bar goes

// Several Frame items are only placeholders: the code reads their rectangles at run time and puts
// the tab bar, the grid and the toolbars there. The previews and their bar frames together span x
// 6 to 466 (254 + 212), the same as the tab frame (6 + 460), and LayoutPreviews later shares out
// that span.
const DlgTemplate& ImageWarpTemplate()
{
    static const DlgTemplate t{
        334,
        u"Image Registration and Warping",
        629,
        425,
        u"Sans",
        9,
        {{kTabsPlace, DlgItemKind::Frame, u"", 6, 4, 460, 14},
         {IDC_WARP_IMAGE_BAR_FRAME, DlgItemKind::Frame, u"", 6, 20, 16, 216},
         {IDC_WARP_IMAGE_PREVIEW, DlgItemKind::OwnerDrawButton, u"", 22, 20, 210, 216},
         {IDC_WARP_MAP_BAR_FRAME, DlgItemKind::Frame, u"", 238, 20, 16, 216},
         {IDC_WARP_MAP_PREVIEW, DlgItemKind::OwnerDrawButton, u"", 254, 20, 212, 216},
         {IDC_WARP_GRID_PLACE, DlgItemKind::Frame, u"", 6, 242, 460, 150},
         {IDC_WARP_IMAGE_EXTENTS, DlgItemKind::Text, u"Image Extents: 10000(w) x 10000(h)", 6, 396, 200, 10},
         {IDC_WARP_RMS, DlgItemKind::Text, u"Total RMS:", 250, 396, 216, 10, SS_RIGHT},
         {IDC_WARP_ADD_POINT, DlgItemKind::PushButton, u"&Add Point", 474, 6, 70, 14},
         {IDC_WARP_DELETE_POINT, DlgItemKind::PushButton, u"&Delete Point", 550, 6, 70, 14},
         {IDC_WARP_LOAD, DlgItemKind::PushButton, u"&Load...", 474, 24, 70, 14},
         {IDC_WARP_SAVE, DlgItemKind::PushButton, u"&Save...", 550, 24, 70, 14},
         {IDC_WARP_REPORT, DlgItemKind::PushButton, u"&Report...", 474, 42, 70, 14},
         {IDC_WARP_MARKER, DlgItemKind::PushButton, u"&Marker...", 550, 42, 70, 14},
         {IDC_WARP_AUTO_ADVANCE, DlgItemKind::CheckBox, u"Auto Ad&vance Row Position", 474, 62, 146, 10},
         {-1, DlgItemKind::Text, u"Warp Method:", 474, 78, 146, 10},
         {IDC_WARP_METHOD, DlgItemKind::ComboBox, u"", 474, 88, 146, 80, CBS_DROPDOWNLIST},
         {-1, DlgItemKind::Text, u"Resample Method:", 474, 106, 146, 10},
         {IDC_WARP_RESAMPLE, DlgItemKind::ComboBox, u"", 474, 116, 146, 60, CBS_DROPDOWNLIST},
         {-1, DlgItemKind::GroupBox, u"Specify Coordinate System", 474, 136, 146, 110},
         {IDC_WARP_USE_CURRENT, DlgItemKind::RadioButton, u"Use &Current", 480, 148, 70, 10},
         {IDC_WARP_SPECIFY, DlgItemKind::RadioButton, u"S&pecify:", 480, 160, 50, 10},
         {IDC_WARP_COORD_SYSTEM, DlgItemKind::PushButton, u"Coordinate &System", 534, 158, 80, 14},
         {IDC_WARP_CS_TEXT, DlgItemKind::Edit, u"", 480, 176, 134, 64, ES_MULTILINE | ES_READONLY},
         {-1, DlgItemKind::GroupBox, u"Specify Image Extents", 474, 250, 146, 40},
         {IDC_WARP_AUTO_EXTENTS, DlgItemKind::CheckBox, u"&Automatic Image Extents", 480, 262, 134, 10},
         {IDC_WARP_SET_EXTENTS, DlgItemKind::PushButton, u"Set E&xtents", 480, 274, 70, 14},
         {IDC_WARP_PREVIEW_BUTTON, DlgItemKind::PushButton, u"&Preview...", 474, 350, 70, 14},
         {IDC_WARP_UNREFERENCED, DlgItemKind::PushButton, u"&Un-referenced", 550, 350, 70, 14},
         {IDOK, DlgItemKind::DefPushButton, u"&OK", 474, 404, 70, 14},
         {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 550, 404, 70, 14}},
        kRasterModule};
    return t;
}

// The previews, their toolbars and their scroll bars have no entry here because LayoutPreviews
// positions them from OnSize. Adding one of them would let two mechanisms move the same window.
const shrgui::CDialogResize::Anchor kAnchors[] = {
    {IDC_WARP_TABS, shrgui::CDialogResize::ANCHOR_STRETCH_X},
    {IDC_WARP_GRID, shrgui::CDialogResize::ANCHOR_STRETCH_X | shrgui::CDialogResize::ANCHOR_MOVE_Y},
    {IDC_WARP_IMAGE_EXTENTS, shrgui::CDialogResize::ANCHOR_MOVE_Y},
    {IDC_WARP_RMS, shrgui::CDialogResize::ANCHOR_MOVE_X | shrgui::CDialogResize::ANCHOR_MOVE_Y},
    {IDOK, shrgui::CDialogResize::ANCHOR_MOVE_X | shrgui::CDialogResize::ANCHOR_MOVE_Y},
    {IDCANCEL, shrgui::CDialogResize::ANCHOR_MOVE_X | shrgui::CDialogResize::ANCHOR_MOVE_Y},
    {IDC_WARP_UNREFERENCED, shrgui::CDialogResize::ANCHOR_MOVE_X | shrgui::CDialogResize::ANCHOR_MOVE_Y},
    {IDC_WARP_PREVIEW_BUTTON, shrgui::CDialogResize::ANCHOR_MOVE_X | shrgui::CDialogResize::ANCHOR_MOVE_Y},
    {-1, 0}};

constexpr int kRightButtons[] = {IDC_WARP_ADD_POINT,   IDC_WARP_DELETE_POINT, IDC_WARP_LOAD,     IDC_WARP_SAVE,
                                 IDC_WARP_REPORT,      IDC_WARP_MARKER,       IDC_WARP_AUTO_ADVANCE, IDC_WARP_METHOD,
                                 IDC_WARP_RESAMPLE,    IDC_WARP_USE_CURRENT,  IDC_WARP_SPECIFY,  IDC_WARP_COORD_SYSTEM,
                                 IDC_WARP_CS_TEXT,     IDC_WARP_AUTO_EXTENTS, IDC_WARP_SET_EXTENTS};

}  // namespace

CImageWarpDlg::CImageWarpDlg(CWnd* parent) : shrgui::CDialogResize(ImageWarpTemplate(), parent) {}

CImageWarpDlg::~CImageWarpDlg() = default;

// Keeps the pointer as well as passing it on, because OnInitDialog hands it to the preview again
// after subclassing the control. A null bitmap gives a size of 0 x 0. The extents label is written
// from m_PreviewSize in OnInitDialog, so call this before the dialog opens if the label is to show
// the right size.
void CImageWarpDlg::SetPreviewBitmap(pxm::GCachedBitmap* bitmap)
{
    m_pPreviewBitmap = bitmap;
    m_PreviewSize = bitmap ? CSize(bitmap->GetWidth(), bitmap->GetHeight()) : CSize(0, 0);
    m_ImagePreview.SetBitmap(bitmap);
}

// The order matters throughout: controls are created or subclassed first, then the points are
// loaded and shown, then toolbars and modes are set, and only at the end are the layout and the
// resize baseline taken. Moving a step up can make it work on a window that does not exist yet.
BOOL CImageWarpDlg::OnInitDialog()
{
    shrgui::CDialogResize::OnInitDialog();
    // The tab bar takes the rectangle of the placeholder frame, which is then hidden so that it
    // does not show behind the bar.
    m_Tabs.Create(nullptr, u"", WS_CHILD | WS_VISIBLE, ClientRectOf(*this, kTabsPlace), this, IDC_WARP_TABS);
    if (CWnd* place = GetDlgItem(kTabsPlace)) place->ShowWindow(SW_HIDE);
    for (const char16_t* tab : {u"Source Image", u"Project Reference Coordinates", u"Dual View"})
        m_Tabs.InsertItem(m_Tabs.GetItemCount(), tab);
    // Dual View is selected before the signal is connected, so this first change cannot run
    // LayoutPreviews while the dialog is still half built.
    m_Tabs.SetCurSel(2);
    // The bar is also the context object of the connection, so Qt drops the lambda, and with it
    // the captured this, when the bar is destroyed.
    if (auto* bar = qobject_cast<QTabBar*>(m_Tabs.GetWidget()))
        QObject::connect(bar, &QTabBar::currentChanged, bar, [this](int) { LayoutPreviews(); });
    m_ImagePreview.SubclassDlgItem(IDC_WARP_IMAGE_PREVIEW, this);
    // The preview gets the addresses of the dialog's own members, not copies. A changed point or
    // selection therefore needs just a repaint to show up, and the members have to outlive the
    // preview's use of them.
    m_ImagePreview.m_pCalib = &m_Calib;
    m_ImagePreview.m_pSelPoint = &m_CurPoint;
    m_ImagePreview.SetBitmap(m_pPreviewBitmap);
    // A document set by the caller wins over the current one. m_bHasObjects records whether its
    // display list holds anything, and the reference side stays disabled when it does not.
    CPlotixDoc* current = m_pDoc ? m_pDoc : CPlotixDoc::GetCurrent();
    m_bHasObjects = current && current->m_DispList.GetCount() > 0;
    // The map preview needs a current document even when m_pDoc is set. Without one m_MapPreview
    // stays null, which is why each use of it elsewhere in the dialog is guarded by a test.
    if (current && CPlotixDoc::GetCurrent()) {
        m_MapPreview = std::make_unique<CDlgMapCtrl>();
        m_MapPreview->SubclassDlgItem(IDC_WARP_MAP_PREVIEW, this);
        m_MapPreview->m_pCalib = &m_Calib;
        m_MapPreview->m_pSelPoint = &m_CurPoint;
    }
    // the scroll bars, placed by LayoutPreviews
    const std::pair<CScrollBar*, int> bars[] = {{&m_ImageHScroll, IDC_WARP_IMAGE_HSCROLL},
                                                {&m_ImageVScroll, IDC_WARP_IMAGE_VSCROLL},
                                                {&m_MapHScroll, IDC_WARP_MAP_HSCROLL},
                                                {&m_MapVScroll, IDC_WARP_MAP_VSCROLL}};
    // Orientation comes from the parity of the control id: an odd id makes a vertical bar, an even
    // id a horizontal one. Renumbering these ids without keeping that pattern would turn the bars
    // the wrong way. The 16 x 16 rectangle is temporary.
    for (auto [bar, id] : bars)
        bar->Create(WS_CHILD | WS_VISIBLE | (id % 2 ? SBS_VERT : SBS_HORZ), CRect(0, 0, 16, 16), this, id);
    m_ImagePreview.m_pHScroll = &m_ImageHScroll;
    m_ImagePreview.m_pVScroll = &m_ImageVScroll;
    if (m_MapPreview) {
        m_MapPreview->m_pHScroll = &m_MapHScroll;
        m_MapPreview->m_pVScroll = &m_MapVScroll;
    }
    m_MethodBox.SubclassDlgItem(IDC_WARP_METHOD, this);
    m_ResampleBox.SubclassDlgItem(IDC_WARP_RESAMPLE, this);
    // The position in this list is the stored value: OnCommand saves the selected index as
    // m_ResampleMethod and SetCurSel restores it below, so 0 is nearest neighbor and 1 is
    // bilinear. Reordering the strings changes what a stored value means.
    for (const char16_t* text : {u"Nearest Neighbor", u"Bilinear Interpolation"}) m_ResampleBox.AddString(text);

    // the point table over its placeholder
    const CRect place = ClientRectOf(*this, IDC_WARP_GRID_PLACE);
    if (CWnd* holder = GetDlgItem(IDC_WARP_GRID_PLACE)) holder->ShowWindow(SW_HIDE);
    // The grid has one fixed header row and one fixed column for row numbers. Column indexes 1 to
    // 7 (use, id, image x and y, reference x and y, error) are written as plain numbers in
    // WriteRow, OnEndEdit, OnAddPoint and OnNotify, so inserting a column means changing all of
    // them.
    m_Grid = std::make_unique<plotix::PltGridCtrl>();
    m_Grid->Create(place, this, IDC_WARP_GRID);
    m_Grid->SetColumnCount(8);
    m_Grid->SetFixedRowCount(1);
    m_Grid->SetFixedColumnCount(1);
    m_Grid->SetEditable(TRUE);
    m_Grid->SetListMode(TRUE);
    m_Grid->SetSingleRowSelection(TRUE);
    m_Grid->SetSingleColSelection(TRUE);
    m_Grid->SetFixedRowSelection(TRUE);
    m_Grid->SetFixedColumnSelection(FALSE);
    const int widths[8] = {50, 50, 100, 100, 120, 155, 155, 80};
    const char16_t* headers[8] = {u"", u"Use", u"Point ID", u"Image X", u"Image Y", u"Reference X", u"Reference Y",
                                  u"Point Error"};
    m_Grid->SetRowCount(1);
    for (int c = 0; c < 8; ++c) {
        m_Grid->SetColumnWidth(c, widths[c]);
        m_Grid->SetItemText(0, c, headers[c]);
        m_Grid->SetItemFormat(0, c, DT_CENTER);
    }

    m_ImagePreview.ResetView(true);
    if (m_MapPreview) m_MapPreview->ResetView(true);
    if (CWnd* extents = GetDlgItem(IDC_WARP_IMAGE_EXTENTS))
        extents->SetWindowText(CString(mfc::Format(u"Image Extents: %i(w) x %i(h)", m_PreviewSize.cx, m_PreviewSize.cy)));

    // If the starting points cannot be made, the error is reported and the dialog closes as
    // cancelled. The rest of the setup is skipped, so m_SavedCalib and m_InitialArea stay unset,
    // and the code that uses them has to test for that.
    try {
        SetDefaultPoints();
    } catch (const shr::Exception& e) {
        plotix_err::CErrorReporter::Instance().ExceptionMsg(e);
        EndDialog(IDCANCEL);
        return TRUE;
    }
    FillPointTable();
    // Row 1 is point 0. Columns 1 to 6 are selected, which leaves out the row number and the
    // computed error, as OnNextRow does too.
    if (m_Calib.GetNumPoints() > 0) m_Grid->SetSelectedRange(1, 1, 1, 6);

    UpdateWarpMethods();
    m_ResampleBox.SetCurSel(m_ResampleMethod);
    CheckRadioButton(GetSafeHwnd(), IDC_WARP_USE_CURRENT, IDC_WARP_SPECIFY, IDC_WARP_USE_CURRENT);
    if (CWnd* cs = GetDlgItem(IDC_WARP_COORD_SYSTEM)) cs->EnableWindow(FALSE);
    // The same settings key is written when the check box is clicked, so the choice carries over
    // to the next time the dialog opens. Without a stored value auto advance is on.
    m_bAutoAdvance = GetDocSettings().GetSettingInt(u"Settings", u"Calibration Grid Move", 1) != 0;
    CheckDlgButton(GetSafeHwnd(), IDC_WARP_AUTO_ADVANCE, m_bAutoAdvance ? 1 : 0);

    // OK and Preview start disabled and are switched by ShowCalculation according to
    // m_bCalculated.
    for (int id : std::initializer_list<int>{IDOK, IDC_WARP_PREVIEW_BUTTON})
        if (CWnd* item = GetDlgItem(id)) item->EnableWindow(FALSE);
    if (CWnd* rms = GetDlgItem(IDC_WARP_RMS)) rms->SetWindowText(u"Calibration not calculated");
    CheckDlgButton(GetSafeHwnd(), IDC_WARP_AUTO_EXTENTS, 1);
    m_bAutoExtents = true;
    if (CWnd* set = GetDlgItem(IDC_WARP_SET_EXTENTS)) set->EnableWindow(FALSE);
    if (m_bUnreferencedDisabled)
        if (CWnd* unref = GetDlgItem(IDC_WARP_UNREFERENCED)) unref->EnableWindow(FALSE);
    // The toolbars have to exist before the two mode calls, which check a button on them, and
    // before LayoutPreviews, which needs m_BarWidth.
    CreateToolbars();
    SetImageMode(ID_WARP_IMAGE_ZOOM_IN);
    SetMapMode(ID_WARP_MAP_ZOOM_IN);
    EnableReferenceSide(m_bHasObjects && m_MapPreview);

    // Three points in use are the minimum for a first calculation. With two or fewer the "not
    // calculated" label and the disabled buttons set above stay as they are.
    if (m_Calib.GetNumActivePoints() > 2) {
        Recalculate();
        ComputeAutoExtents();
    }
    if (CWnd* text = GetDlgItem(IDC_WARP_CS_TEXT)) text->SetWindowText(m_Calib.GetReportText());
    // This first call also measures m_PreviewArea, which is saved below as the baseline for
    // resizing. Until m_InitialArea is filled, OnSize returns without touching the previews.
    LayoutPreviews();
    SetResizeTable(kAnchors);
    InitResizing(true, true, WS_THICKFRAME);
    // the previews, their toolbars and scroll bars take the extra size
    m_InitialArea = m_PreviewArea;
    GetClientRect(&m_InitialClient);
    // Use Current copies this snapshot back into m_Calib. It is taken last so that it includes the
    // starting points and the first calculation.
    m_SavedCalib = std::make_unique<CCalibrationObject>(m_Calib);
    return TRUE;
}

// Takes a grid row, so the point and its error are at index row - 1. The full flag affects just
// the error format: 0.123456789 appears as 0.12345679 when full and as 0.123457 otherwise. A point
// with no entry in m_PointErrors yet shows 0. Image coordinates are shown as whole numbers while
// the point keeps its double value.
void CImageWarpDlg::WriteRow(int row, bool full)
{
    const CCalibPoint p = m_Calib.GetPoint(row - 1);
    m_Grid->SetItemText(row, 0, CString(mfc::Format(u"%i", row)));
    m_Grid->SetItemFormat(row, 0, DT_CENTER);
    m_Grid->SetItemText(row, 1, p.m_InUse ? u"Yes" : u"No");
    m_Grid->SetItemText(row, 2, p.m_Id);
    m_Grid->SetItemText(row, 3, CString(mfc::Format(u"%i", TruncInt(p.m_SrcX))));
    m_Grid->SetItemText(row, 4, CString(mfc::Format(u"%i", TruncInt(p.m_SrcY))));
    ShowReference(row, 5, p.m_WorldX);
    ShowReference(row, 6, p.m_WorldY);
    const double error = row - 1 < static_cast<int>(m_PointErrors.size()) ? m_PointErrors[row - 1] : 0.0;
    m_Grid->SetItemText(row, 7, CString(mfc::Format(full ? u"%.8g" : u"%lf", error)));
}

// Leaves the cell alone if its text already parses to exactly this value: a typed "12.50" survives
// while the point holds 12.5 and is replaced once the point holds 12.51. The numeric test must
// come first, since strtod returns 0 for text it cannot parse and such text would otherwise be
// kept for a value of 0.
void CImageWarpDlg::ShowReference(int row, int column, double value)
{
    // a number the user typed stays as typed while it is the point's value
    const CString shown = m_Grid->GetItemText(row, column);
    if (IsNumericString(shown) && std::strtod(shown.ToUtf8().c_str(), nullptr) == value) return;
    m_Grid->SetItemText(row, column, shr::DoubleToString(value));
}

// Resizes the table to the current number of points plus the header, which RefreshPointTable does
// not do. Use this one after the points have been replaced as a whole. It also moves the focus to
// Image X of the first point.
void CImageWarpDlg::FillPointTable()
{
    const int n = m_Calib.GetNumPoints();
    m_Grid->SetRowCount(n + 1);
    for (int r = 1; r <= n; ++r) WriteRow(r, true);
    if (n > 0) m_Grid->SetFocusCell(1, 3);
    m_Grid->Refresh();
}

// Rewrites existing rows without changing their number or the focus. The smaller of the two counts
// is used, so a moment when points and rows differ in number cannot lead to a row or point that is
// not there.
void CImageWarpDlg::RefreshPointTable()
{
    const int n = std::min(m_Calib.GetNumPoints(), m_Grid->GetRowCount() - 1);
    for (int r = 1; r <= n; ++r) WriteRow(r, false);
    m_Grid->Refresh();
}

// Returns -1 before the grid exists. Row 0 is the header, so callers treat a result below 1 as no
// point.
int CImageWarpDlg::GetFocusRow() const { return m_Grid ? m_Grid->GetFocusCell().row : -1; }

void CImageWarpDlg::RepaintPreviews()
{
    m_ImagePreview.Invalidate();
    if (m_MapPreview) m_MapPreview->Invalidate();
}

// Brings the buttons and the error label in line with m_bCalculated and m_RmsText. With no window
// it returns at once, so a calculation may finish before the dialog is on screen.
void CImageWarpDlg::ShowCalculation()
{
    if (!GetSafeHwnd()) return;
    for (int id : std::initializer_list<int>{IDOK, IDC_WARP_PREVIEW_BUTTON})
        if (CWnd* item = GetDlgItem(id)) item->EnableWindow(m_bCalculated);
    if (CWnd* rms = GetDlgItem(IDC_WARP_RMS)) {
        rms->SetWindowText(m_RmsText);
        rms->ShowWindow(SW_SHOW);
    }
}

// Returns false to make the grid reject the typed text, which OnNotify turns into -1. An accepted
// value is stored in the point first, and table and previews are then redrawn from m_Calib.
bool CImageWarpDlg::OnEndEdit(int row, int column, const CString& text)
{
    if (column == 1) return true;
    // The point id in column 2 is free text; the columns after it must hold a number. This test
    // runs before strtod, which would quietly turn bad input into 0.
    if (column != 2 && !IsNumericString(text)) return false;
    if (row <= 0 || column <= 0 || row - 1 >= m_Calib.GetNumPoints()) return true;
    CCalibPoint p = m_Calib.GetPoint(row - 1);
    const double v = std::strtod(text.ToUtf8().c_str(), nullptr);
    switch (column) {
    case 2: p.m_Id = text; break;
    case 3: p.m_SrcX = v; break;
    case 4: p.m_SrcY = v; break;
    case 5: p.m_WorldX = p.m_CalcX = v; break;
    case 6: p.m_WorldY = p.m_CalcY = v; break;
    default: return true;
    }
    m_Calib.SetPoint(row - 1, p);
    // With fewer than three points in use the edit is still stored and shown, but no new
    // calculation is started.
    if (m_Calib.GetNumActivePoints() >= 3) Recalculate();
    RefreshPointTable();
    RepaintPreviews();
    return true;
}

// Switches a point in or out of the calculation. Switching off is ignored at three points in use
// or fewer: with four in use one can go, and after that a further double-click on a used point
// does nothing. Switching on has no such limit.
void CImageWarpDlg::OnUseCell(int row)
{
    if (row < 1 || row - 1 >= m_Calib.GetNumPoints()) return;
    CCalibPoint p = m_Calib.GetPoint(row - 1);
    if (p.m_InUse && m_Calib.GetNumActivePoints() <= 3) return;
    p.m_InUse = !p.m_InUse;
    m_Grid->SetItemText(row, 1, p.m_InUse ? u"Yes" : u"No");
    m_Grid->RedrawRow(row);
    m_Calib.SetPoint(row - 1, p);
    Recalculate();
}

void CImageWarpDlg::OnAddPoint()
{
    // The row count includes the header, so it is also the index of the new row. With 4 points r
    // is 5: the new row is number 5 and its point has index 4. The limit test lets r equal
    // kMaxPoints, which gives exactly kMaxPoints points after the addition.
    const int r = m_Grid->GetRowCount();
    if (r > kMaxPoints) return;
    m_Grid->SetRowCount(r + 1);
    const char16_t* texts[7] = {u"Yes", u"0", u"0", u"0", u"0.00", u"0.00", u"0.00"};
    m_Grid->SetItemText(r, 0, CString(mfc::Format(u"%i", r)));
    for (int c = 1; c < 8; ++c) m_Grid->SetItemText(r, c, texts[c - 1]);
    m_Grid->SetSelectedRange(r, 0, r, 7);
    m_Grid->SetFocusCell(r, 0);
    m_Grid->EnsureVisible(r, 0);
    const int n = m_Calib.GetNumPoints();
    m_CurPoint = n;
    // Copies just the first n entries, the ones GetNumPoints counts, so the new point lands
    // directly after the last one in use.
    std::vector<CCalibPoint> points(m_Calib.GetPointArray().begin(), m_Calib.GetPointArray().begin() + n);
    CCalibPoint fresh;
    fresh.m_InUse = true;
    points.push_back(fresh);
    m_Calib.SetPoints(n + 1, points);
    Recalculate();
    RefreshPointTable();
    // The list of methods on offer depends on the number of points, so it is rebuilt after each
    // addition or deletion.
    UpdateWarpMethods();
}

void CImageWarpDlg::OnDeletePoint()
{
    const int rows = m_Grid->GetRowCount();
    const int f = GetFocusRow();
    // Fewer than three rows means the header and at most one point, so the last remaining point
    // cannot be deleted. The header row and a missing focus are refused as well.
    if (rows < 3 || f < 1 || f >= rows) return;
    const int n = m_Calib.GetNumPoints();
    std::vector<CCalibPoint> points(m_Calib.GetPointArray().begin(), m_Calib.GetPointArray().begin() + n);
    if (f - 1 < n) points.erase(points.begin() + (f - 1));
    m_Calib.SetPoints(static_cast<int>(points.size()), points);
    // The errors must shift together with the points, because the loop below writes rows before
    // Recalculate runs. Deleting row 2 from errors {a, b, c} leaves {a, c}, so the point that
    // moves up into row 2 still shows c.
    if (f - 1 < static_cast<int>(m_PointErrors.size())) m_PointErrors.erase(m_PointErrors.begin() + (f - 1));
    m_Grid->SetRowCount(rows - 1);
    for (int r = f; r < rows - 1; ++r) WriteRow(r, false);
    m_CurPoint = 0;
    m_Grid->SetFocusCell(1, 3);
    m_Grid->SetSelectedRange(1, 0, 1, 0);
    Recalculate();
    RefreshPointTable();
    UpdateWarpMethods();
    RepaintPreviews();
}

// Moves to the next point and wraps to the first after the last. Row r + 1 belongs to point r,
// hence m_CurPoint = r. With 4 points the row count is 5: from row 3 the focus goes to row 4 and
// m_CurPoint becomes 3, and from row 4 it returns to row 1 and point 0.
void CImageWarpDlg::OnNextRow()
{
    if (m_Calib.GetNumPoints() < 1) return;
    const int r = GetFocusRow();
    if (r >= 1 && r < m_Grid->GetRowCount() - 1) {
        m_Grid->SetFocusCell(r + 1, 1);
        m_Grid->SetSelectedRange(r + 1, 1, r + 1, 6);
        m_CurPoint = r;
    } else {
        m_Grid->SetFocusCell(1, 1);
        m_Grid->SetSelectedRange(1, 1, 1, 6);
        m_CurPoint = 0;
    }
    RepaintPreviews();
}

// Gives the picked pixel to the point in the focus row. The point must be stored before OnNextRow
// runs, because that call moves the focus the row number came from. With no valid focus row
// nothing is stored, but the steps after it still run.
void CImageWarpDlg::OnImagePick(CPoint pixel)
{
    const int r = GetFocusRow();
    if (r >= 1 && r - 1 < m_Calib.GetNumPoints()) {
        m_Grid->SetItemText(r, 3, CString(mfc::Format(u"%i", pixel.x)));
        m_Grid->SetItemText(r, 4, CString(mfc::Format(u"%i", pixel.y)));
        m_Grid->EnsureVisible(r, 3);
        m_Grid->RedrawRow(r);
        CCalibPoint p = m_Calib.GetPoint(r - 1);
        p.m_SrcX = pixel.x;
        p.m_SrcY = pixel.y;
        m_Calib.SetPoint(r - 1, p);
    }
    if (m_bAutoAdvance && m_Calib.GetNumPoints() >= 1) OnNextRow();
    Recalculate();
    RefreshPointTable();
    RepaintPreviews();
}

// Counterpart of OnImagePick for the map side, changing the reference coordinates of the focused
// point. The cells go through ShowReference, so text that already stands for the picked value is
// not rewritten.
void CImageWarpDlg::OnReferencePick(DPoint2 position)
{
    const int r = GetFocusRow();
    if (r >= 1 && r - 1 < m_Calib.GetNumPoints()) {
        ShowReference(r, 5, position.x);
        ShowReference(r, 6, position.y);
        m_Grid->EnsureVisible(r, 5);
        m_Grid->RedrawRow(r);
        CCalibPoint p = m_Calib.GetPoint(r - 1);
        p.m_WorldX = position.x;
        p.m_WorldY = position.y;
        m_Calib.SetPoint(r - 1, p);
    }
    Recalculate();
    RefreshPointTable();
    if (m_bAutoAdvance && m_Calib.GetNumPoints() >= 1) OnNextRow();
    RepaintPreviews();
}

// Refills the method list for the current number of points and selects m_WarpMethod again by item
// data, since its position can differ from one list to the next. An empty list disables the
// choices that depend on a method and forces current coordinates and automatic extents.
// m_bAutoExtents is set along with its check box so that the two agree.
void CImageWarpDlg::UpdateWarpMethods()
{
    plotix_util::SetWarpComboMethods(m_MethodBox, m_Calib.GetNumPoints());
    for (int i = 0; i < m_MethodBox.GetCount(); ++i)
        if (static_cast<int>(m_MethodBox.GetItemData(i)) == m_WarpMethod) m_MethodBox.SetCurSel(i);
    const bool enabled = m_MethodBox.GetCount() > 0;
    m_MethodBox.EnableWindow(enabled);
    if (CWnd* specify = GetDlgItem(IDC_WARP_SPECIFY)) specify->EnableWindow(enabled);
    if (CWnd* set = GetDlgItem(IDC_WARP_SET_EXTENTS)) set->EnableWindow(enabled && !m_bAutoExtents);
    if (!enabled) {
        CheckDlgButton(GetSafeHwnd(), IDC_WARP_SPECIFY, 0);
        CheckDlgButton(GetSafeHwnd(), IDC_WARP_USE_CURRENT, 1);
        CheckDlgButton(GetSafeHwnd(), IDC_WARP_AUTO_EXTENTS, 1);
        m_bAutoExtents = true;
    }
}

void CImageWarpDlg::OnMethodChange(int index)
{
    // An index of -1, which a combo box reports when nothing is selected, is ignored here.
    if (index < 0 || index >= m_MethodBox.GetCount()) return;
    m_WarpMethod = static_cast<int>(m_MethodBox.GetItemData(index));
    // The method is held twice, in the dialog and in the calibration. OnOK validates with the copy
    // in m_Calib, so both must change together.
    m_Calib.m_WarpMethod = m_WarpMethod;
    Recalculate();
    if (m_RmsText == kNotCalculated)
        plotix_err::CErrorReporter::Instance().WarnMsg(
            plotix_err::CErrorReporter::STYLE_YESNO, u"Calibration not calculated.  Please select another method.",
            nullptr, plotix_err::SourceName(__FILE__), __LINE__);
    RefreshPointTable();
}

void CImageWarpDlg::OnAutoExtents()
{
    // A disabled method box means no method is available, so the box is ticked again and automatic
    // extents stay on, matching the state UpdateWarpMethods sets.
    if (!m_MethodBox.IsWindowEnabled()) {
        CheckDlgButton(GetSafeHwnd(), IDC_WARP_AUTO_EXTENTS, 1);
        m_bAutoExtents = true;
        if (CWnd* set = GetDlgItem(IDC_WARP_SET_EXTENTS)) set->EnableWindow(FALSE);
        return;
    }
    m_bAutoExtents = IsDlgButtonChecked(GetSafeHwnd(), IDC_WARP_AUTO_EXTENTS) != 0;
    if (CWnd* set = GetDlgItem(IDC_WARP_SET_EXTENTS))
        set->EnableWindow(!m_bAutoExtents && m_Calib.IsCalibrated());
    // Switching automatic extents off keeps the last values in m_Extents, and OnSetExtents then
    // offers them as the starting point. Switching them on computes them afresh.
    if (m_bAutoExtents) ComputeAutoExtents();
}

void CImageWarpDlg::OnMarker()
{
    MarkerAttrEditor edit = GetMarkerAttrEditor();
    if (!edit || !m_pDoc) return;
    // The editor works on a copy, so cancelling leaves the document's attributes untouched. After
    // acceptance the new attributes are also applied to the point markers that already exist.
    CMarkerAttr attr = m_pDoc->GetCalibMarkerAttr();
    if (!edit(attr, CString(u"Calibration Marker"))) return;
    m_pDoc->GetCalibMarkerAttr() = attr;
    const CDisplayList& markers = m_pDoc->GetTabCalib().GetPointMarkers();
    for (POSITION pos = markers.GetHeadPosition(); pos;) markers.GetNext(pos)->SetMarkerAttr(attr, nullptr);
    Invalidate();
}

// Translates m_Extents into the structure the limits editor uses and back again, and the way back
// runs just when the editor is accepted. A field added to one copy block needs its partner in the
// other, or an edit to it would be lost.
void CImageWarpDlg::OnSetExtents()
{
    if (!m_pBitmapObject) return;
    WarpOutputLimits limits;
    limits.xMin = m_Extents.xStart;
    limits.xMax = m_Extents.xEnd;
    limits.yMin = m_Extents.yStart;
    limits.yMax = m_Extents.yEnd;
    limits.xPixelSize = m_Extents.xPixel;
    limits.yPixelSize = m_Extents.yPixel;
    limits.width = m_Extents.width;
    limits.height = m_Extents.height;
    if (!EditOutputLimits(*m_pBitmapObject, m_Calib, m_WarpMethod, limits, this)) return;
    m_Extents.xStart = limits.xMin;
    m_Extents.xEnd = limits.xMax;
    m_Extents.yStart = limits.yMin;
    m_Extents.yEnd = limits.yMax;
    m_Extents.xPixel = limits.xPixelSize;
    m_Extents.yPixel = limits.yPixelSize;
    m_Extents.width = limits.width;
    m_Extents.height = limits.height;
    Invalidate();
    Recalculate();
    RefreshPointTable();
}

// Closes with IDOK but bypasses the point validation in OnOK. The caller has to look at
// m_bUnreferenced to tell this result from a normal OK.
void CImageWarpDlg::OnUnreferenced()
{
    m_bUnreferenced = true;
    EndDialog(IDOK);
}

void CImageWarpDlg::OnPreview()
{
    CWaitCursor wait;
    // The bitmap belongs to this local object and is lent to the preview dialog. It is declared
    // before dlg, so it is destroyed after it and stays valid for as long as the dialog can draw.
    std::unique_ptr<CBitmapBackdrop> preview = MakeWarpPreview();
    if (!preview) return;
    CDlgWarpPreview dlg(this);
    dlg.m_Preview.SetBitmap(preview->GetImage()->GetWritableBitmap());
    dlg.m_Preview.m_pCalib = &m_Calib;
    dlg.m_Preview.m_pSelPoint = &m_CurPoint;
    dlg.DoModal();
}

// A failed validation returns without closing, so the user can correct the points.
void CImageWarpDlg::OnOK()
{
    const int n = m_Calib.GetNumPoints();
    if (!ValidateCalibPoints(n, m_Calib.GetPointArray().data(), m_Calib.m_WarpMethod, m_Calib.m_XAxisType,
                             m_Calib.m_YAxisType))
        return;
    EndDialog(IDOK);
}

// Keeps the checked toolbar button and the mouse mode in step, so modes should be changed through
// here. An id missing from the table changes nothing.
void CImageWarpDlg::SetImageMode(int id)
{
    static const std::pair<int, int> modes[] = {{ID_WARP_IMAGE_PICK, CDlgBitmapCtrl::MODE_PICK},
                                                {ID_WARP_IMAGE_ZOOM_IN, CDlgBitmapCtrl::MODE_ZOOM_IN},
                                                {ID_WARP_IMAGE_ZOOM_OUT, CDlgBitmapCtrl::MODE_ZOOM_OUT},
                                                {ID_WARP_IMAGE_PAN, CDlgBitmapCtrl::MODE_PAN}};
    for (auto [button, mode] : modes)
        if (button == id) {
            m_ImageBar.CheckButton(button);
            m_ImagePreview.SetMouseMode(mode);
        }
}

void CImageWarpDlg::SetMapMode(int id)
{
    if (!m_MapPreview) return;
    static const std::pair<int, int> modes[] = {{ID_WARP_MAP_PICK, CDlgMapCtrl::MODE_PICK},
                                                {ID_WARP_MAP_ZOOM_IN, CDlgMapCtrl::MODE_ZOOM_IN},
                                                {ID_WARP_MAP_ZOOM_OUT, CDlgMapCtrl::MODE_ZOOM_OUT},
                                                {ID_WARP_MAP_PAN, CDlgMapCtrl::MODE_PAN}};
    for (auto [button, mode] : modes)
        if (button == id) {
            m_MapBar.CheckButton(button);
            m_MapPreview->SetMouseMode(mode);
        }
}

// Enables or disables the whole map side, both the windows and the single toolbar buttons. Items
// that are null or have no window yet are skipped.
void CImageWarpDlg::EnableReferenceSide(bool enable)
{
    for (CWnd* item : {GetDlgItem(IDC_WARP_MAP_PREVIEW), static_cast<CWnd*>(&m_MapBar),
                       static_cast<CWnd*>(&m_MapHScroll), static_cast<CWnd*>(&m_MapVScroll)})
        if (item && item->GetSafeHwnd()) item->EnableWindow(enable);
    for (int id : {ID_WARP_MAP_PICK, ID_WARP_MAP_ZOOM_IN, ID_WARP_MAP_ZOOM_OUT, ID_WARP_MAP_EXTENTS, ID_WARP_MAP_PAN})
        m_MapBar.EnableButton(id, enable);
}

void CImageWarpDlg::CreateToolbars()
{
    // Zoom Extents is the one button with false, and OnCommand treats it as a single action that
    // fits the view and then returns to Zoom In, not as a mode that stays on.
    static const std::vector<PreviewBarButton> imageButtons = {
        {ID_WARP_IMAGE_PICK, "mark-location", u"Select a calibration point", true},
        {ID_WARP_IMAGE_ZOOM_IN, "zoom-in", u"Zoom In", true},
        {ID_WARP_IMAGE_ZOOM_OUT, "zoom-out", u"Zoom Out", true},
        {ID_WARP_IMAGE_EXTENTS, "zoom-fit-best", u"Zoom Extents", false},
        {ID_WARP_IMAGE_PAN, ":/commands/pan.svg", u"Pan", true}};
    static const std::vector<PreviewBarButton> mapButtons = {
        {ID_WARP_MAP_PICK, "mark-location", u"Calibrate Reference", true},
        {ID_WARP_MAP_ZOOM_IN, "zoom-in", u"Zoom In", true},
        {ID_WARP_MAP_ZOOM_OUT, "zoom-out", u"Zoom Out", true},
        {ID_WARP_MAP_EXTENTS, "zoom-fit-best", u"Zoom Extents", false},
        {ID_WARP_MAP_PAN, ":/commands/pan.svg", u"Pan", true}};
    auto make = [this](CToolBarCtrl& bar, int id, int frame, const auto& buttons) {
        // Both calls write m_BarWidth, so the width of the bar made last is the one LayoutPreviews
        // uses for both sides.
        m_BarWidth = CreatePreviewBar(*this, bar, id, frame, buttons, true).Width();
    };
    make(m_ImageBar, IDC_WARP_IMAGE_BAR, IDC_WARP_IMAGE_BAR_FRAME, imageButtons);
    make(m_MapBar, IDC_WARP_MAP_BAR, IDC_WARP_MAP_BAR_FRAME, mapButtons);
}

// Places the previews, toolbars and scroll bars inside m_PreviewArea for the selected tab: 0 shows
// the image, 1 the reference map and 2 both side by side. Runs on each tab change and resize, and
// also resets the views.
void CImageWarpDlg::LayoutPreviews()
{
    CWnd* image = GetDlgItem(IDC_WARP_IMAGE_PREVIEW);
    CWnd* map = GetDlgItem(IDC_WARP_MAP_PREVIEW);
    if (!image || !map) return;
    // Measured once, as the rectangle around both previews and both toolbar frames. It cannot be
    // measured again later, because the code below moves and resizes the previews it is taken
    // from.
    if (m_PreviewArea.IsRectEmpty()) {
        CRect area = ClientRectOf(*this, IDC_WARP_IMAGE_PREVIEW);
        for (int id : {IDC_WARP_MAP_PREVIEW, IDC_WARP_IMAGE_BAR_FRAME, IDC_WARP_MAP_BAR_FRAME}) {
            const CRect r = ClientRectOf(*this, id);
            if (r.IsRectEmpty()) continue;
            area = CRect(std::min(area.left, r.left), std::min(area.top, r.top), std::max(area.right, r.right),
                         std::max(area.bottom, r.bottom));
        }
        m_PreviewArea = area;
    }
    const CRect area = m_PreviewArea;
    const int tab = m_Tabs.GetSafeHwnd() ? m_Tabs.GetCurSel() : 2;
    const bool showImage = tab != 1, showMap = tab != 0;
    const int bar = m_BarWidth, thick = 16;
    // One side: its toolbar, then its preview with the vertical bar on the
    // right and the horizontal one below.
    auto place = [&](CWnd& toolbar, CWnd& preview, CScrollBar& h, CScrollBar& v, int left, int width) {
        // For a side 300 wide with a toolbar of 24 the preview gets 300 - 24 - 16 = 260. The lower
        // limit of 1 keeps the size positive when the dialog is very small.
        const int previewWidth = std::max(1, width - bar - thick);
        const int previewHeight = std::max(1, area.Height() - thick);
        if (toolbar.GetSafeHwnd()) toolbar.MoveWindow(left, area.top, bar, area.Height());
        preview.MoveWindow(left + bar, area.top, previewWidth, previewHeight);
        if (v.GetSafeHwnd()) v.MoveWindow(left + bar + previewWidth, area.top, thick, previewHeight);
        if (h.GetSafeHwnd()) h.MoveWindow(left + bar, area.top + previewHeight, previewWidth, thick);
    };
    if (tab == 2) {
        // The right side gets what is left after the halving, so an odd width loses no pixel: 401
        // is split into 200 and 201.
        const int half = area.Width() / 2;
        place(m_ImageBar, *image, m_ImageHScroll, m_ImageVScroll, area.left, half);
        place(m_MapBar, *map, m_MapHScroll, m_MapVScroll, area.left + half, area.Width() - half);
    } else if (showImage) {
        place(m_ImageBar, *image, m_ImageHScroll, m_ImageVScroll, area.left, area.Width());
    } else {
        place(m_MapBar, *map, m_MapHScroll, m_MapVScroll, area.left, area.Width());
    }
    // The side that is not shown was not moved above, so it keeps its old place and must be hidden
    // to avoid covering the other.
    for (CWnd* w : {image, static_cast<CWnd*>(&m_ImageBar), static_cast<CWnd*>(&m_ImageHScroll),
                    static_cast<CWnd*>(&m_ImageVScroll)})
        if (w->GetSafeHwnd()) w->ShowWindow(showImage ? SW_SHOW : SW_HIDE);
    for (CWnd* w : {map, static_cast<CWnd*>(&m_MapBar), static_cast<CWnd*>(&m_MapHScroll),
                    static_cast<CWnd*>(&m_MapVScroll)})
        if (w->GetSafeHwnd()) w->ShowWindow(showMap ? SW_SHOW : SW_HIDE);
    m_ImagePreview.ResetView(tab == 2);
    if (m_MapPreview) m_MapPreview->ResetView(tab == 2);
    Invalidate();
}

// Works out the preview area from the sizes saved at start and not from the previous size, so
// repeated resizing adds up no error. If the client was 900 wide at start and is now 1000, the
// right edge sits 100 beyond its initial place. Calls before setup has finished and sizes of zero
// are ignored.
void CImageWarpDlg::OnSize(UINT type, int cx, int cy)
{
    shrgui::CDialogResize::OnSize(type, cx, cy);
    if (!m_Tabs.GetSafeHwnd() || m_InitialArea.IsRectEmpty() || cx <= 0 || cy <= 0) return;
    m_PreviewArea = m_InitialArea;
    // Keeping at least one pixel in each direction also keeps the area from being empty, which
    // would make LayoutPreviews measure it again from controls that have already been moved.
    m_PreviewArea.right = std::max(m_PreviewArea.left + 1, m_PreviewArea.right + cx - m_InitialClient.Width());
    m_PreviewArea.bottom = std::max(m_PreviewArea.top + 1, m_PreviewArea.bottom + cy - m_InitialClient.Height());
    LayoutPreviews();
}

// Handles the combo box changes first, then clicks. Whatever has no case here, OK and Cancel
// included, goes on to the base class.
BOOL CImageWarpDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (code == CBN_SELCHANGE && id == IDC_WARP_METHOD) {
        OnMethodChange(m_MethodBox.GetCurSel());
        return TRUE;
    }
    if (code == CBN_SELCHANGE && id == IDC_WARP_RESAMPLE) {
        const int curSel = m_ResampleBox.GetCurSel();
        Passert(curSel >= 0 && curSel <= 2);
        m_ResampleMethod = curSel;
        return TRUE;
    }
    // BN_CLICKED is 0, the same code a toolbar command carries, so the toolbar buttons pass this
    // test and reach the switch too.
    if (code != BN_CLICKED) return shrgui::CDialogResize::OnCommand(wParam, lParam);
    switch (id) {
    case IDC_WARP_ADD_POINT: OnAddPoint(); return TRUE;
    case IDC_WARP_DELETE_POINT: OnDeletePoint(); return TRUE;
    case IDC_WARP_LOAD:
        if (m_Calib.LoadPointsFromFile(this)) {
            // The table has to be resized for the loaded points before the later refresh, which
            // fills just the rows that exist. The extents and the method list come after, as both
            // depend on the new points.
            FillPointTable();
            Recalculate();
            RefreshPointTable();
            ComputeAutoExtents();
            UpdateWarpMethods();
            RepaintPreviews();
        }
        return TRUE;
    case IDC_WARP_SAVE: m_Calib.ExportPoints(this); return TRUE;
    case IDC_WARP_REPORT: CPlotixCalibrationReport(&m_Calib).Show(); return TRUE;
    case IDC_WARP_PREVIEW_BUTTON: OnPreview(); return TRUE;
    case IDC_WARP_AUTO_EXTENTS: OnAutoExtents(); return TRUE;
    case IDC_WARP_SET_EXTENTS: OnSetExtents(); return TRUE;
    case IDC_WARP_MARKER: OnMarker(); return TRUE;
    case IDC_WARP_UNREFERENCED: OnUnreferenced(); return TRUE;
    case IDC_WARP_AUTO_ADVANCE:
        m_bAutoAdvance = IsDlgButtonChecked(GetSafeHwnd(), IDC_WARP_AUTO_ADVANCE) != 0;
        // Saved at once, so the choice is kept even if the dialog is then cancelled.
        GetDocSettings().SetSettingInt(u"Settings", u"Calibration Grid Move", m_bAutoAdvance ? 1 : 0);
        return TRUE;
    case IDC_WARP_USE_CURRENT:
        if (CWnd* cs = GetDlgItem(IDC_WARP_COORD_SYSTEM)) cs->EnableWindow(FALSE);
        EnableReferenceSide(m_bHasObjects && m_MapPreview);
        // Goes back to the snapshot taken at the end of OnInitDialog. The test covers a setup that
        // ended early, before the snapshot existed.
        if (m_SavedCalib) CopyCalibration(m_Calib, *m_SavedCalib);
        if (CWnd* text = GetDlgItem(IDC_WARP_CS_TEXT)) text->SetWindowText(m_Calib.GetReportText());
        RepaintPreviews();
        Recalculate();
        RefreshPointTable();
        return TRUE;
    case IDC_WARP_SPECIFY:
        if (CWnd* cs = GetDlgItem(IDC_WARP_COORD_SYSTEM)) cs->EnableWindow(TRUE);
        // The map side is turned off regardless of m_bHasObjects. The calibration itself does not
        // change until a system has been chosen through the Coordinate System button.
        EnableReferenceSide(false);
        return TRUE;
    case IDC_WARP_COORD_SYSTEM: {
        const int n = m_Calib.GetNumPoints();
        // The points are checked before the selection dialog opens, with fixed arguments instead
        // of the calibration's own method and axis types. The edited result is checked a second
        // time below with its own settings.
        if (!ValidateCalibPoints(n, m_Calib.GetPointArray().data(), 3, 0, 0)) return TRUE;
        CCRSSelectDlg dlg(&m_Calib, this);
        if (dlg.DoModal() != IDOK) return TRUE;
        CWaitCursor wait;
        CCalibrationObject& edited = dlg.GetCalibration();
        if (!ValidateCalibPoints(edited.GetNumPoints(), edited.GetPointArray().data(), edited.m_WarpMethod,
                                 edited.m_XAxisType, edited.m_YAxisType))
            return TRUE;
        // The copy happens just after the dialog was accepted and its result passed validation;
        // each earlier exit skips it. The projection check follows the copy because it has to work
        // on the projection now held in m_Calib.
        CopyCalibration(m_Calib, edited);
        if (m_Calib.m_UseCoordSys == 1) {
            m_Calib.GetProjCalib().CheckProjection();
            m_Calib.m_CoordSysActive = 1;
        }
        if (CWnd* text = GetDlgItem(IDC_WARP_CS_TEXT)) text->SetWindowText(m_Calib.GetReportText());
        RepaintPreviews();
        Recalculate();
        RefreshPointTable();
        return TRUE;
    }
    case ID_WARP_IMAGE_PICK:
    case ID_WARP_IMAGE_ZOOM_IN:
    case ID_WARP_IMAGE_ZOOM_OUT:
    case ID_WARP_IMAGE_PAN: SetImageMode(id); return TRUE;
    case ID_WARP_IMAGE_EXTENTS:
        m_ImagePreview.ZoomToFit();
        SetImageMode(ID_WARP_IMAGE_ZOOM_IN);
        return TRUE;
    case ID_WARP_MAP_PICK:
    case ID_WARP_MAP_ZOOM_IN:
    case ID_WARP_MAP_ZOOM_OUT:
    case ID_WARP_MAP_PAN: SetMapMode(id); return TRUE;
    case ID_WARP_MAP_EXTENTS:
        if (m_MapPreview) m_MapPreview->ZoomToFit();
        SetMapMode(ID_WARP_MAP_ZOOM_IN);
        return TRUE;
    default: return shrgui::CDialogResize::OnCommand(wParam, lParam);
    }
}

BOOL CImageWarpDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (!hdr || hdr->idFrom != IDC_WARP_GRID) return shrgui::CDialogResize::OnNotify(wParam, lParam, result);
    const auto* grid = reinterpret_cast<const shrgui::NM_GRIDVIEW*>(lParam);
    switch (hdr->code) {
    case shrgui::GVN_BEGINLABELEDIT:
        // A result of -1 refuses the edit. This covers the row number in column 0 and the use flag
        // in column 1, which is changed by double-click instead.
        if (result) *result = grid->iColumn <= 1 ? -1 : 0;
        return TRUE;
    case shrgui::GVN_ENDLABELEDIT: {
        // The grid already holds the new text at this point, so it is read back from the cell. A
        // result of -1 tells the grid that the text was rejected.
        const bool ok = OnEndEdit(grid->iRow, grid->iColumn, m_Grid->GetItemText(grid->iRow, grid->iColumn));
        if (result) *result = ok ? 0 : -1;
        return TRUE;
    }
    case NM_DBLCLK:
        if (grid->iColumn == 1 && grid->iRow >= 1) OnUseCell(grid->iRow);
        return TRUE;
    case shrgui::GVN_SELCHANGED: {
        // The event may carry the header row or no row, in which case the focus row is used. The
        // previews are repainted because they read m_CurPoint to know the selected point.
        const int row = grid->iRow >= 1 ? grid->iRow : GetFocusRow();
        if (row >= 1) m_CurPoint = row - 1;
        RepaintPreviews();
        return TRUE;
    }
    default: return shrgui::CDialogResize::OnNotify(wParam, lParam, result);
    }
}

// The previews report a pick by message and leave the position in a member, which is read here
// before the handler runs. A right click in either preview moves on to the next point.
LRESULT CImageWarpDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PREVIEW_PICK: OnImagePick(m_ImagePreview.m_ptPicked); return 0;
    case WM_MAPPREVIEW_PICK:
        if (m_MapPreview) OnReferencePick(m_MapPreview->m_ptPick);
        return 0;
    case WM_PREVIEW_RBUTTON:
    case WM_MAPPREVIEW_RBUTTON: OnNextRow(); return 0;
    case WM_HSCROLL:
    case WM_VSCROLL: {
        // the previews' own bars; the base dialog takes every other one
        auto* bar = dynamic_cast<CScrollBar*>(CWnd::FromHandlePermanent(reinterpret_cast<HWND>(lParam)));
        const bool horizontal = message == WM_HSCROLL;
        // bar is null for a scroll bar that has no permanent window object, and such messages go
        // to the base class.
        if (bar && (bar == &m_ImageHScroll || bar == &m_ImageVScroll)) {
            if (horizontal)
                m_ImagePreview.OnHScroll(LOWORD(wParam), HIWORD(wParam), bar);
            else
                m_ImagePreview.OnVScroll(LOWORD(wParam), HIWORD(wParam), bar);
            return 0;
        }
        // Without a map preview, messages from the map scroll bars go to the base class as well.
        if (bar && m_MapPreview && (bar == &m_MapHScroll || bar == &m_MapVScroll)) {
            if (horizontal)
                m_MapPreview->OnHScroll(LOWORD(wParam), HIWORD(wParam), bar);
            else
                m_MapPreview->OnVScroll(LOWORD(wParam), HIWORD(wParam), bar);
            return 0;
        }
        return shrgui::CDialogResize::WindowProc(message, wParam, lParam);
    }
    default: return shrgui::CDialogResize::WindowProc(message, wParam, lParam);
    }
}
