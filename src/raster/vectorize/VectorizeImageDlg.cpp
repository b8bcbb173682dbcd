/*
 * Runs the vectorizing of a selected bitmap: a modeless dialog edits a list of colour rows and
 * schemes, and a companion tool on the document's tool stack picks row colours from image clicks.
 * Rows in m_VectColors are the shared state; handlers write the row selected in the table, and OK
 * hands the rows to CImageProcessing or to a replacement set by SetVectorizeRuns. The tool owns
 * the dialog, so closing the dialog also ends the tool. Because that can happen inside a handler
 * of either object, tools are queued and deleted later, once no BusyScope is open.
 */
#include "VectorizeImageDlg.h"

#include "raster/ImageProcessing.h"
#include "raster/RasterModule.h"

#include "doc/PlotixDoc.h"
#include "objects/BitmapBackdrop.h"
#include "objects/CachedBitmap.h"
#include "objects/DrawBitmapBase.h"
#include "objects/Services.h"
#include "view/PlotixView.h"
#include "view/PlxDocDataView.h"
#include "view/ProgressGauge.h"
#include "view/ZoomTool.h"

#include <mfcwnd/Resources.h>
#include <mfcwnd/DialogProc.h>
#include <mfcwnd/UpDown.h>
#include <mfcwnd/WaitCursor.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>
#include <rasterlib2/Bitmap.h>
#include <vtrender/GBitmapImage.h>
#include <winapi/KeyState.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

const char16_t* const kVectorizeSource = u"src\\VectorizeImageDlg";
constexpr UINT kCursorPick = 300;
constexpr UINT kCursorZoomIn = 135;
constexpr UINT kCursorZoomOut = 136;

// True only while OnVectorize is inside a run. It is shared by all dialogs of the process:
// RequestEnd puts off ending the tool while it is set, and SetSelectedColor ignores picks.
bool g_running = false;
// Not owned. The pointer is kept as given, so the object behind it must outlive its use here.
const VectorizeRuns* g_runs = nullptr;

// Built once and returned by reference. The scheme box has CBS_SORT, while the method and
// smoothing boxes must stay unsorted because their list index is stored in the row. Get Colors and
// Remove All share one rectangle, so OnInitDialog hides the first.
const DlgTemplate& VectorizeTemplate()
{
    static const DlgTemplate t{
        IDD_VECTORIZE_IMAGE,
        u"Vectorize Image",
        435,
        282,
        u"MS Shell Dlg",
        8,
        {{-1, DlgItemKind::Text, u"&Vectorization Scheme:", 8, 8, 80, 10},
         {IDC_VECT_SCHEME, DlgItemKind::ComboBox, u"", 90, 6, 150, 100, CBS_DROPDOWNLIST | CBS_SORT},
         {IDC_VECT_SAVE_SCHEME, DlgItemKind::PushButton, u"Sa&ve", 246, 6, 40, 14},
         {IDC_VECT_DELETE_SCHEME, DlgItemKind::PushButton, u"&Delete", 290, 6, 40, 14},
         {-1, DlgItemKind::GroupBox, u"Colors to Vectori&ze", 8, 24, 420, 134},
         {IDC_VECT_COMPLETE, DlgItemKind::RadioButton, u"Complete Image", 14, 36, 80, 10},
         {IDC_VECT_SELECTED, DlgItemKind::RadioButton, u"Selected Colors", 100, 36, 80, 10},
         {IDC_VECT_TABLE, DlgItemKind::Custom, u"", 14, 50, 270, 102, WS_BORDER | WS_TABSTOP,
          shrgui::CTableCtl::kClassName},
         {IDC_VECT_ADD, DlgItemKind::PushButton, u"&Add", 292, 50, 50, 14},
         {IDC_VECT_DELETE, DlgItemKind::PushButton, u"&Delete", 292, 68, 50, 14},
         {IDC_VECT_GET_COLORS, DlgItemKind::PushButton, u"&Get Colors", 292, 86, 50, 14},
         {IDC_VECT_REMOVE_ALL, DlgItemKind::PushButton, u"&Remove All", 292, 86, 50, 14},
         {-1, DlgItemKind::Text, u"Color Tolerance:", 348, 50, 74, 10},
         {-1, DlgItemKind::Text, u"0", 348, 64, 8, 10},
         {IDC_VECT_TOLERANCE, DlgItemKind::Custom, u"", 356, 62, 52, 14, 0, CSliderCtrl::kClassName},
         {-1, DlgItemKind::Text, u"255", 410, 64, 16, 10},
         {IDC_VECT_TOLERANCE_VALUE, DlgItemKind::Edit, u"", 356, 80, 30, 12, ES_READONLY},
         {IDC_VECT_RETAIN, DlgItemKind::CheckBox, u"Retain Processed &Image", 292, 124, 130, 10},
         {IDC_VECT_NEW_LAYERS, DlgItemKind::CheckBox, u"Crea&te results on new layer(s)", 292, 138, 130, 10},
         {-1, DlgItemKind::GroupBox, u"&Edge Detection Method", 8, 162, 140, 30},
         {IDC_VECT_METHOD, DlgItemKind::ComboBox, u"", 14, 174, 128, 60, CBS_DROPDOWNLIST},
         {-1, DlgItemKind::GroupBox, u"Canny Edge Options", 154, 162, 274, 64},
         {-1, DlgItemKind::Text, u"&Gaussian Standard Deviation:", 160, 174, 100, 10},
         {-1, DlgItemKind::Text, u"0.1", 262, 174, 12, 10},
         {IDC_VECT_SIGMA_SLIDER, DlgItemKind::Custom, u"", 276, 172, 96, 14, 0, CSliderCtrl::kClassName},
         {-1, DlgItemKind::Text, u"3.0", 374, 174, 12, 10},
         {IDC_VECT_SIGMA, DlgItemKind::Edit, u"", 390, 172, 32, 12},
         {-1, DlgItemKind::Text, u"Hysteresis &High Value:", 160, 190, 100, 10},
         {-1, DlgItemKind::Text, u"0", 262, 190, 12, 10},
         {IDC_VECT_HIGH_SLIDER, DlgItemKind::Custom, u"", 276, 188, 96, 14, 0, CSliderCtrl::kClassName},
         {-1, DlgItemKind::Text, u"255", 374, 190, 14, 10},
         {IDC_VECT_HIGH, DlgItemKind::Edit, u"", 390, 188, 32, 12},
         {-1, DlgItemKind::Text, u"Hysteresis &Low Value:", 160, 206, 100, 10},
         {-1, DlgItemKind::Text, u"0", 262, 206, 12, 10},
         {IDC_VECT_LOW_SLIDER, DlgItemKind::Custom, u"", 276, 204, 96, 14, 0, CSliderCtrl::kClassName},
         {-1, DlgItemKind::Text, u"255", 374, 206, 14, 10},
         {IDC_VECT_LOW, DlgItemKind::Edit, u"", 390, 204, 32, 12},
         {-1, DlgItemKind::GroupBox, u"Post Processing Options", 8, 196, 140, 78},
         {-1, DlgItemKind::Text, u"&Smooth Lines:", 14, 210, 56, 10},
         {IDC_VECT_SMOOTH, DlgItemKind::ComboBox, u"", 72, 208, 70, 60, CBS_DROPDOWNLIST},
         {-1, DlgItemKind::Text, u"Min Pi&xel Length:", 14, 228, 56, 10},
         {IDC_VECT_MIN_LENGTH, DlgItemKind::Edit, u"", 72, 226, 40, 12},
         {IDC_VECT_MIN_LENGTH_SPIN, DlgItemKind::UpDown, u"", 112, 226, 10, 12,
          UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_WRAP | UDS_ALIGNRIGHT},
         {IDC_VECT_POLYGONS, DlgItemKind::CheckBox, u"Auto Generate &Polygons", 14, 246, 120, 10},
         {IDOK, DlgItemKind::DefPushButton, u"&OK", 318, 258, 50, 14},
         {IDCANCEL, DlgItemKind::PushButton, u"&Cancel", 374, 258, 50, 14}},
        kRasterModule};
    return t;
}

// The pick cursor: a cross with an open centre (one handle for the process).
HCURSOR LoadPickCursor()
{
    // The initializer runs once, on the first call. The image has to be registered before
    // LoadImageW asks for it under the same module and id.
    static const HCURSOR cursor = [] {
        HINSTANCE module = AfxRegisterModule("raster-vectorize");
        AfxRegisterImage(module, kCursorPick, IMAGE_ICON, [](int, int) {
            QImage image(32, 32, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            QPainter p(&image);
            // Each arm is drawn twice, 3 wide in white and then 1 wide in black on top, so the
            // cross keeps a light outline and shows on dark and light images alike. The arms stop
            // at 12 and start again at 20, which leaves the middle around 16 open.
            for (auto [color, width] : {std::pair{QColor(Qt::white), 3}, std::pair{QColor(Qt::black), 1}}) {
                p.setPen(QPen(color, width));
                p.drawLine(16, 2, 16, 12);
                p.drawLine(16, 20, 16, 30);
                p.drawLine(2, 16, 12, 16);
                p.drawLine(20, 16, 30, 16);
            }
            return image;
        });
        return static_cast<HCURSOR>(LoadImageW(module, MAKEINTRESOURCE(kCursorPick), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
    }();
    return cursor;
}

// The zoom cursors of the view, one handle each for the process.
HCURSOR ZoomCursor(UINT id)
{
    // Both cursors are loaded on the first call, whichever id is asked for; an id other than
    // kCursorZoomIn gives the zoom-out cursor.
    static const HCURSOR in = LoadZoomCursor(kCursorZoomIn), out = LoadZoomCursor(kCursorZoomOut);
    return id == kCursorZoomIn ? in : out;
}

// Indexed by m_Method, in the order in which OnInitDialog fills the method box. A change of order
// in one place must be made in the other, or the table shows a different method from the one
// selected. kSmoothNames pairs with the smoothing box in the same way.
const char16_t* const kMethodNames[] = {u"Edge Detection", u"Standard Thinning", u"Enhanced Thinning", u"Best"};
const char16_t* const kSmoothNames[] = {u"None", u"Minor", u"Moderate", u"Aggressive"};

// The caller passes its own __LINE__, so that the report points at the failed check and not at
// this helper. InternalError works the same way.
void ShowBadEntry(CWnd* dialog, int id, const CString& message, int line)
{
    plotix_err::CErrorReporter::Instance().DlgErrorMsg(dialog, id, message, kVectorizeSource, plotix_err::SourceName(__FILE__),
                                                       line);
}

void InternalError(const char16_t* text, int line)
{
    plotix_err::CErrorReporter::Instance().Throw(CString(text), kVectorizeSource, plotix_err::SourceName(__FILE__), line);
}

// Tools that have left the document's stack and wait for deletion. The static inside the function
// is created on first use, so it does not depend on the order in which globals are set up.
std::vector<CVectorizeColorTool*>& EndedTools()
{
    static std::vector<CVectorizeColorTool*> tools;
    return tools;
}

// A zero timer runs the deletion from the event loop, after the handler that ended the tool has
// returned. Without an application object nothing is posted, and the tools stay queued until
// DeleteEndedTools is called directly.
void PostDeleteEndedTools()
{
    if (QCoreApplication::instance())
        QTimer::singleShot(0, QCoreApplication::instance(), [] { CVectorizeColorTool::DeleteEndedTools(); });
}

}  // namespace

// Replaces the image run, the colour run or both; a member left empty falls back to
// CImageProcessing, and so does a null pointer for both.
void SetVectorizeRuns(const VectorizeRuns* runs) { g_runs = runs; }

// ---------------------------------------------------------------------------
// The colour list

CString CVectColorCtl::CellText(int cell) const
{
    if (!m_pDlg) return CString();
    // Cells are numbered row by row. With six columns, cell 13 is row 2, column 1, the tolerance
    // of the third entry. A cell past the last entry gives empty text.
    const int row = cell / kColumns, column = cell % kColumns;
    if (row < 0 || row >= static_cast<int>(m_pDlg->m_VectColors.size())) return CString();
    const VectColorItem& item = m_pDlg->m_VectColors[row];
    switch (column) {
    case 0: return m_pDlg->m_CompleteImage ? CString(u"All") : CString();
    case 1: return mfc::Format(u"%i", item.m_Tolerance);
    // The index can come from a stored scheme, so it is checked before it is used on the name
    // table; a value outside 0 to 3 leaves the cell blank.
    case 2: return item.m_Method >= 0 && item.m_Method <= 3 ? CString(kMethodNames[item.m_Method]) : CString();
    case 3: return item.m_AutoPolygons ? u"True" : u"False";
    case 4: return item.m_Smoothing >= 0 && item.m_Smoothing <= 3 ? CString(kSmoothNames[item.m_Smoothing]) : CString();
    default: return mfc::Format(u"%i", item.m_MinPixelLength);
    }
}

void CVectColorCtl::DrawItem(CDC* dc, int cell, const RECT& rect, UINT state)
{
    const bool selected = (state & ODS_SELECTED) != 0;
    auto frame = [dc](CRect r, COLORREF color) {
        dc->FillSolidRect(CRect(r.left, r.top, r.right, r.top + 1), color);
        dc->FillSolidRect(CRect(r.left, r.bottom - 1, r.right, r.bottom), color);
        dc->FillSolidRect(CRect(r.left, r.top, r.left + 1, r.bottom), color);
        dc->FillSolidRect(CRect(r.right - 1, r.top, r.right, r.bottom), color);
    };
    CRect r(rect);
    dc->FillSolidRect(r, RGB(255, 255, 255));
    // Three nested one-pixel frames are used: the outer one marks the selection, the middle one
    // stays white as a gap, and the innermost, drawn last over the content, marks the focus.
    // Unselected cells get a white outer frame, so their content keeps its place when the
    // selection moves.
    frame(r, selected ? RGB(0, 0, 0) : RGB(255, 255, 255));
    r.DeflateRect(1, 1);
    frame(r, RGB(255, 255, 255));
    r.DeflateRect(1, 1);
    const int row = cell / kColumns;
    // Only the first column in selected-colours mode shows a swatch. For a complete image the same
    // cell falls through to the text "All" from CellText.
    if (m_pDlg && cell % kColumns == 0 && !m_pDlg->m_CompleteImage && row < static_cast<int>(m_pDlg->m_VectColors.size())) {
        dc->FillSolidRect(r, m_pDlg->m_VectColors[row].m_Color);
    } else {
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(RGB(0, 0, 0));
        dc->DrawText(CellText(cell), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    if (selected && (state & ODS_FOCUS)) frame(r, RGB(128, 128, 128));
}

void CVectColorCtl::OnLButtonDown(UINT flags, CPoint point)
{
    // The base class goes first because it moves the selection; UpdateOptionControls then reads
    // the newly selected row.
    shrgui::CTableCtl::OnLButtonDown(flags, point);
    if (m_pDlg) m_pDlg->UpdateOptionControls();
}

// ---------------------------------------------------------------------------
// The dialog

BEGIN_MESSAGE_MAP(CVectorizeImageDlg, shrgui::CDialogEx)
ON_BN_CLICKED(IDC_VECT_COMPLETE, OnCompleteImage)
ON_BN_CLICKED(IDC_VECT_SELECTED, OnSelectedColors)
ON_BN_CLICKED(IDC_VECT_ADD, OnAddColor)
ON_BN_CLICKED(IDC_VECT_DELETE, OnDeleteColor)
ON_BN_CLICKED(IDC_VECT_REMOVE_ALL, OnRemoveAllColors)
ON_CBN_SELCHANGE(IDC_VECT_METHOD, OnMethodChange)
ON_CBN_SELCHANGE(IDC_VECT_SMOOTH, OnSmoothChange)
ON_EN_KILLFOCUS(IDC_VECT_MIN_LENGTH, OnKillFocusMinLength)
ON_NOTIFY(UDN_DELTAPOS, IDC_VECT_MIN_LENGTH_SPIN, OnDeltaPosMinLength)
ON_BN_CLICKED(IDC_VECT_RETAIN, OnRetainImage)
ON_BN_CLICKED(IDC_VECT_NEW_LAYERS, OnNewLayers)
ON_BN_CLICKED(IDC_VECT_POLYGONS, OnAutoPolygons)
ON_EN_KILLFOCUS(IDC_VECT_SIGMA, OnKillFocusSigma)
ON_EN_KILLFOCUS(IDC_VECT_HIGH, OnKillFocusHigh)
ON_EN_KILLFOCUS(IDC_VECT_LOW, OnKillFocusLow)
ON_BN_CLICKED(IDC_VECT_SAVE_SCHEME, OnSaveScheme)
ON_BN_CLICKED(IDC_VECT_DELETE_SCHEME, OnDeleteScheme)
ON_CBN_SELCHANGE(IDC_VECT_SCHEME, OnSchemeChange)
END_MESSAGE_MAP()

CVectorizeImageDlg::CVectorizeImageDlg(const CString& userFile, const CString& shippedFile)
    : shrgui::CDialogEx(VectorizeTemplate(), nullptr),
      m_SchemeReader(userFile.IsEmpty() && shippedFile.IsEmpty() ? CVectSchemeReader().GetUserFile() : userFile,
                     userFile.IsEmpty() && shippedFile.IsEmpty() ? CVectSchemeReader().GetShippedFile() : shippedFile)
{
    // The table keeps no cell data of its own and reads the rows through this pointer; while it is
    // null the cells draw empty.
    m_ColorTable.m_pDlg = this;
}

CVectorizeImageDlg::~CVectorizeImageDlg()
{
    // Schemes are saved here, so it happens whether the dialog ended by OK, by Cancel or with its
    // tool. The window is destroyed in this destructor, while the control members and this class's
    // WindowProc still exist to take its last messages.
    m_SchemeReader.Save();
    DestroyWindow();
}

bool CVectorizeImageDlg::IsRunning() { return g_running; }

void CVectorizeImageDlg::SetItemText(int id, const CString& text)
{
    if (CWnd* item = GetDlgItem(id)) item->SetWindowText(text);
}

// Gives empty text when the control does not exist, for example before the window is created.
CString CVectorizeImageDlg::ItemText(int id) const
{
    CString text;
    if (CWnd* item = GetDlgItem(id)) item->GetWindowText(text);
    return text;
}

// Null when the control is missing or is not a slider, which is why callers test the result before
// using it.
CSliderCtrl* CVectorizeImageDlg::Slider(int id) { return dynamic_cast<CSliderCtrl*>(GetDlgItem(id)); }

void CVectorizeImageDlg::DoDataExchange(CDataExchange* dx)
{
    shrgui::CDialogEx::DoDataExchange(dx);
    DDX_Control(dx, IDC_VECT_TABLE, m_ColorTable);
    DDX_Control(dx, IDC_VECT_SCHEME, m_SchemeBox);
    DDX_Control(dx, IDC_VECT_METHOD, m_MethodBox);
    DDX_Control(dx, IDC_VECT_SMOOTH, m_SmoothBox);
    plvc::DDX_Spin(dx, IDC_VECT_MIN_LENGTH_SPIN, m_MinLengthSpin, 1, 255, 1, plvc::WRAP_AROUND);
    DDX_Text(dx, IDC_VECT_MIN_LENGTH, m_MinLength);
    DDV_MinMaxInt(dx, m_MinLength, 1, 255);
}

void CVectorizeImageDlg::InitializeTable()
{
    static const int widths[CVectColorCtl::kColumns] = {40, 45, 65, 40, 35, 35};
    static const CString titles[CVectColorCtl::kColumns] = {u"Color",    u"Tolerance", u"Method",
                                                             u"Polygons", u"Smooth",    u"Length"};
    // Eight vertical dialog units are the height of one line of the dialog font. MapDialogRect
    // turns them into pixels, and the client height divided by that gives the visible rows: 200
    // pixels at 16 each make 12. The inner max prevents division by zero, and the outer one keeps
    // at least one row.
    CRect unit(0, 0, 1, 8);
    MapDialogRect(&unit);
    CRect client;
    m_ColorTable.GetClientRect(&client);
    const int rows = std::max(1, client.Height() / std::max(1, static_cast<int>(unit.bottom)));
    m_ColorTable.Initialize(rows, CVectColorCtl::kColumns, 0, widths, titles, 0);
    // The two arrays above are sized by kColumns, so a table with another column count would no
    // longer match its widths and titles.
    if (m_ColorTable.GetColumns() != CVectColorCtl::kColumns)
        InternalError(u"Passert failed: m_nCol == (sizeof(*__countof_helper(Titles)) + 0)", __LINE__);
    m_ColorTable.SetCount(0);
}

BOOL CVectorizeImageDlg::OnInitDialog()
{
    // The base call runs the data exchange that binds the table and combo box members to their
    // controls. InitializeTable and the AddString calls below depend on it.
    shrgui::CDialogEx::OnInitDialog();
    InitializeTable();
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    auto* pBitmap = doc ? dynamic_cast<CDrawBitmapBase*>(doc->m_DispList.GetFirstSelected()) : nullptr;
    Passert(pBitmap);

    m_VectColors.clear();
    // A scheme file that cannot be read is reported, but the dialog still opens.
    try {
        m_SchemeReader.Load();
    } catch (CException* e) {
        plotix_err::CErrorReporter::Instance().ExceptionMsg(e, true, kVectorizeSource, plotix_err::SourceName(__FILE__),
                                                            __LINE__);
    }
    VectSchemeItem scheme;
    m_SchemeReader.GetScheme(u"Default", scheme, m_VectColors);
    // Guarantees at least one row, which the call to front() further down relies on.
    if (m_VectColors.empty()) m_VectColors.emplace_back(VectOptionValues::StartEntry());

    // The position in this list is what OnMethodChange stores in m_Method, and the next box does
    // the same for m_Smoothing. Reordering the strings would change the meaning of rows already
    // saved in schemes.
    for (const char16_t* text : {u"Edge Detection", u"Standard Object Thinning", u"Enhanced Object Thinning"})
        m_MethodBox.AddString(text);
    for (const char16_t* text : {u"No Smoothing", u" Minor", u" Moderate", u" Aggressive"}) m_SmoothBox.AddString(text);
    // This button lies on the same spot as Remove All and has no handler in the message map.
    if (CWnd* hidden = GetDlgItem(IDC_VECT_GET_COLORS)) hidden->ShowWindow(SW_HIDE);

    RefreshTable();
    SetMode(true);

    m_MinLengthSpin.SetRange(1, 255, 1, plvc::WRAP_AROUND);
    if (CSliderCtrl* s = Slider(IDC_VECT_TOLERANCE)) s->SetRange(0, 255);
    // The slider counts tenths, because its positions are whole numbers: 1 to 30 stand for a
    // deviation of 0.1 to 3.0, so 1.5 sits at position 15.
    if (CSliderCtrl* s = Slider(IDC_VECT_SIGMA_SLIDER)) s->SetRange(1, 30);
    for (int id : {IDC_VECT_HIGH_SLIDER, IDC_VECT_LOW_SLIDER})
        if (CSliderCtrl* s = Slider(id)) s->SetRange(1, 255);
    for (int id : {IDC_VECT_SIGMA_SLIDER, IDC_VECT_HIGH_SLIDER, IDC_VECT_LOW_SLIDER})
        if (CSliderCtrl* s = Slider(id)) s->SetPageSize(1);

    const VectColorItem& first = m_VectColors.front();
    // RefreshTable has already placed the three Canny sliders, but before their ranges were set,
    // so they are placed again now that the ranges hold.
    if (CSliderCtrl* s = Slider(IDC_VECT_SIGMA_SLIDER)) s->SetPos(static_cast<int>(first.m_GaussSigma * 10));
    SetItemText(IDC_VECT_SIGMA, mfc::Format(u"%.1lf", first.m_GaussSigma));
    SetItemText(IDC_VECT_HIGH, mfc::Format(u"%i", first.m_HystHigh));
    if (CSliderCtrl* s = Slider(IDC_VECT_HIGH_SLIDER)) s->SetPos(first.m_HystHigh);
    SetItemText(IDC_VECT_LOW, mfc::Format(u"%i", first.m_HystLow));
    if (CSliderCtrl* s = Slider(IDC_VECT_LOW_SLIDER)) s->SetPos(first.m_HystLow);
    // Starts checked whatever the rows say. OnVectorize later copies the state of this box into
    // the rows.
    CheckDlgButton(GetSafeHwnd(), IDC_VECT_NEW_LAYERS, 1);

    FillSchemeBox(u"Default");
    return TRUE;
}

// Rebuilds the list from the reader and selects the first entry that begins with the given name,
// ignoring case. The entries are read back from the box because it sorts them, so their order can
// differ from m_Schemes. An empty name matches the first entry, and without a match nothing is
// selected.
void CVectorizeImageDlg::FillSchemeBox(const CString& select)
{
    m_SchemeBox.ResetContent();
    for (const VectSchemeItem& scheme : m_SchemeReader.m_Schemes) m_SchemeBox.AddString(scheme.m_Name);
    CString lowered = select;
    const std::u16string prefix = lowered.MakeLower().str();
    for (int i = 0; i < m_SchemeBox.GetCount(); ++i) {
        CString text;
        m_SchemeBox.GetLBText(i, text);
        if (text.MakeLower().str().compare(0, prefix.size(), prefix) == 0) {
            m_SchemeBox.SetCurSel(i);
            return;
        }
    }
}

// Keeps the radio buttons, the enabled controls and m_CompleteImage in step. The repaint is needed
// because the first column changes between "All" and a colour swatch. The rows themselves are not
// touched.
void CVectorizeImageDlg::SetMode(bool complete)
{
    CheckDlgButton(GetSafeHwnd(), IDC_VECT_COMPLETE, complete ? 1 : 0);
    CheckDlgButton(GetSafeHwnd(), IDC_VECT_SELECTED, complete ? 0 : 1);
    EnableColorControls(!complete);
    m_CompleteImage = complete;
    m_ColorTable.Invalidate();
}

// Turns the selected cell into a row, or gives -1 when nothing is selected or the table has no
// window yet. With six columns, cells 6 to 11 all give row 1.
int CVectorizeImageDlg::GetSelectedRow() const
{
    const int cell = m_ColorTable.GetSafeHwnd() ? m_ColorTable.GetCurSel() : -1;
    return cell < 0 ? -1 : cell / CVectColorCtl::kColumns;
}

void CVectorizeImageDlg::RedrawRow(int row, int firstColumn, int lastColumn)
{
    for (int c = firstColumn; c <= lastColumn; ++c) m_ColorTable.RedrawCell(row * CVectColorCtl::kColumns + c);
}

void CVectorizeImageDlg::RefreshTable()
{
    const int rows = static_cast<int>(m_VectColors.size());
    // The cell count is set before the selection, so that the selected cell exists. With three
    // rows and six columns the selection goes to cell 13, the tolerance cell of the last row.
    m_ColorTable.SetCount(rows * CVectColorCtl::kColumns);
    // The last row, the one just added, is selected.
    if (rows > 0) m_ColorTable.SetCurSel((rows - 1) * CVectColorCtl::kColumns + 1, false);
    m_ColorTable.Invalidate();
    UpdateOptionControls();
}

// Copies the selected row into the option controls; the change handlers below carry values the
// other way. Without a valid row it returns early, and the controls keep what they last showed.
void CVectorizeImageDlg::UpdateOptionControls()
{
    const int row = GetSelectedRow();
    if (m_VectColors.empty() || row < 0 || row >= static_cast<int>(m_VectColors.size())) return;
    const VectColorItem& item = m_VectColors[row];
    m_MethodBox.SetCurSel(item.m_Method);
    CheckDlgButton(GetSafeHwnd(), IDC_VECT_POLYGONS, item.m_AutoPolygons ? 1 : 0);
    m_SmoothBox.SetCurSel(item.m_Smoothing);
    SetItemText(IDC_VECT_MIN_LENGTH, mfc::Format(u"%i", item.m_MinPixelLength));
    if (CSliderCtrl* s = Slider(IDC_VECT_TOLERANCE)) s->SetPos(item.m_Tolerance);
    SetItemText(IDC_VECT_TOLERANCE_VALUE, mfc::Format(u"%i", item.m_Tolerance));
    if (CSliderCtrl* s = Slider(IDC_VECT_SIGMA_SLIDER)) s->SetPos(static_cast<int>(item.m_GaussSigma * 10));
    SetItemText(IDC_VECT_SIGMA, mfc::Format(u"%.1lf", item.m_GaussSigma));
    SetItemText(IDC_VECT_HIGH, mfc::Format(u"%i", item.m_HystHigh));
    if (CSliderCtrl* s = Slider(IDC_VECT_HIGH_SLIDER)) s->SetPos(item.m_HystHigh);
    SetItemText(IDC_VECT_LOW, mfc::Format(u"%i", item.m_HystLow));
    if (CSliderCtrl* s = Slider(IDC_VECT_LOW_SLIDER)) s->SetPos(item.m_HystLow);
    CheckDlgButton(GetSafeHwnd(), IDC_VECT_NEW_LAYERS, item.m_NewLayers ? 1 : 0);
    CheckDlgButton(GetSafeHwnd(), IDC_VECT_RETAIN, item.m_RetainImage ? 1 : 0);
    // Deviation and thresholds belong to the Canny edge detector, so they are open only for that
    // method. OnMethodChange calls this function to bring them up to date.
    const bool canny = item.m_Method == VECT_EDGE_DETECTION;
    for (int id : {IDC_VECT_SIGMA_SLIDER, IDC_VECT_SIGMA, IDC_VECT_HIGH_SLIDER, IDC_VECT_HIGH, IDC_VECT_LOW_SLIDER,
                   IDC_VECT_LOW})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(canny);
}

void CVectorizeImageDlg::EnableColorControls(bool enable)
{
    for (int id : {IDC_VECT_TABLE, IDC_VECT_ADD, IDC_VECT_DELETE, IDC_VECT_GET_COLORS, IDC_VECT_REMOVE_ALL,
                   IDC_VECT_TOLERANCE})
        if (CWnd* w = GetDlgItem(id)) w->EnableWindow(enable);
    // Retain works the opposite way to the colour controls, since OnVectorize reads the box only
    // when it processes the complete image.
    if (CWnd* w = GetDlgItem(IDC_VECT_RETAIN)) w->EnableWindow(!enable);
}

// Gives the row an edit applies to. No selection, or a row at or above TotalColors, is reported as
// an internal error with the caller's texts and line. A row within that limit but past the end of
// the list gives -1 quietly: with two entries, row 2 does so. Callers must test for a negative
// result before indexing.
int CVectorizeImageDlg::CheckedRow(const char16_t* lowCheck, const char16_t* highCheck, int line) const
{
    const int row = GetSelectedRow();
    if (row < 0) InternalError(lowCheck, line);
    if (row >= TotalColors) InternalError(highCheck, line);
    return row < static_cast<int>(m_VectColors.size()) ? row : -1;
}

// A macro rather than a function, so that __LINE__ is that of the handler using it.
#define CHECKED_ROW() CheckedRow(u"Passert failed: iCurSel >= 0", u"Passert failed: iCurSel < TotalColors", __LINE__)

// ---- modes and rows

void CVectorizeImageDlg::OnCompleteImage()
{
    // The picked colours are dropped for one fresh entry, and switching back to selected colours
    // does not restore them. m_CompleteImage is set before RefreshTable so that the table is
    // refreshed in the new mode.
    m_VectColors.clear();
    m_VectColors.emplace_back(VectOptionValues::AddedEntry());
    m_CompleteImage = true;
    RefreshTable();
    SetMode(true);
}

void CVectorizeImageDlg::OnSelectedColors()
{
    SetMode(false);
    RefreshTable();
}

void CVectorizeImageDlg::OnAddColor()
{
    // CheckedRow treats rows from TotalColors upwards as an internal error, so the list must not
    // grow past that limit. The tool's Shift and right click also arrives here.
    if (static_cast<int>(m_VectColors.size()) >= TotalColors) {
        plotix_err::CErrorReporter::Instance().WarnMsg(
            plotix_err::CErrorReporter::STYLE_OKCANCEL,
            mfc::Format(u"The colour list holds at most %i colours.", static_cast<int>(TotalColors)), kVectorizeSource,
            plotix_err::SourceName(__FILE__), __LINE__);
        return;
    }
    m_VectColors.emplace_back(VectOptionValues::AddedEntry());
    RefreshTable();
}

void CVectorizeImageDlg::OnDeleteColor()
{
    if (m_VectColors.empty()) return;
    // Without a selection the first row is deleted, and a selection past the end is pulled back to
    // the last row. Afterwards the selection returns to the first cell, and the controls are
    // reloaded from the row that is now first.
    int row = GetSelectedRow();
    if (row < 0) row = 0;
    row = std::min(row, static_cast<int>(m_VectColors.size()) - 1);
    m_VectColors.erase(m_VectColors.begin() + row);
    m_ColorTable.SetCount(static_cast<int>(m_VectColors.size()) * CVectColorCtl::kColumns);
    m_ColorTable.SetCurSel(0, false);
    RedrawRow(0);
    m_ColorTable.Invalidate();
    UpdateOptionControls();
}

void CVectorizeImageDlg::OnRemoveAllColors()
{
    // Leaves the list empty, which is allowed: in selected-colours mode OK then closes the dialog
    // without a run.
    m_VectColors.clear();
    m_ColorTable.SetCount(0);
    m_ColorTable.Invalidate();
}

void CVectorizeImageDlg::SelectNextRow()
{
    const int rows = static_cast<int>(m_VectColors.size());
    if (rows == 0) return;
    const int row = GetSelectedRow();
    // Steps down one row and wraps round: with three rows the order is 0, 1, 2, 0. No selection
    // also leads to row 0.
    const int next = row >= 0 && row < rows - 1 ? row + 1 : 0;
    m_ColorTable.SetCurSel(next * CVectColorCtl::kColumns + 1, false);
}

void CVectorizeImageDlg::SetSelectedColor(COLORREF color)
{
    // Called for clicks in the image, which can arrive during a run or with no row selected. Both
    // cases are ignored here, before the range check that would report an internal error.
    if (g_running || GetSelectedRow() < 0) return;
    const int row = GetSelectedRow();
    if (row >= TotalColors) InternalError(u"Passert failed: iCurSel < TotalColors", __LINE__);
    if (row >= static_cast<int>(m_VectColors.size())) return;
    m_VectColors[row].m_Color = color;
    RedrawRow(row, 0, 1);
}

// ---- row editing

void CVectorizeImageDlg::OnMethodChange()
{
    const int row = CheckedRow(u"Passert failed: iCurSel >= 0 && iCurSel < TotalColors",
                               u"Passert failed: iCurSel >= 0 && iCurSel < TotalColors", __LINE__);
    if (row < 0) return;
    m_VectColors[row].m_Method = m_MethodBox.GetCurSel();
    RedrawRow(row);
    // The new method may open or close the Canny controls.
    UpdateOptionControls();
}

void CVectorizeImageDlg::OnSmoothChange()
{
    const int row = CHECKED_ROW();
    if (row < 0) return;
    m_VectColors[row].m_Smoothing = m_SmoothBox.GetCurSel();
    RedrawRow(row);
}

void CVectorizeImageDlg::OnRetainImage()
{
    const int row = CHECKED_ROW();
    if (row < 0) return;
    m_VectColors[row].m_RetainImage = IsDlgButtonChecked(GetSafeHwnd(), IDC_VECT_RETAIN) != 0;
    RedrawRow(row);
}

void CVectorizeImageDlg::OnNewLayers()
{
    const int row = CHECKED_ROW();
    if (row < 0) return;
    m_VectColors[row].m_NewLayers = IsDlgButtonChecked(GetSafeHwnd(), IDC_VECT_NEW_LAYERS) != 0;
    RedrawRow(row);
}

void CVectorizeImageDlg::OnAutoPolygons()
{
    const int row = CHECKED_ROW();
    if (row < 0) return;
    m_VectColors[row].m_AutoPolygons = IsDlgButtonChecked(GetSafeHwnd(), IDC_VECT_POLYGONS) != 0;
    RedrawRow(row);
}

void CVectorizeImageDlg::OnKillFocusMinLength()
{
    const int row = CHECKED_ROW();
    if (row < 0) return;
    double value = 0.0;
    const bool numeric = ParseNumericString(ItemText(IDC_VECT_MIN_LENGTH), value);
    // The range of the spin and of OK's check, so that what is stored is what runs.
    if (numeric && std::trunc(value) >= 1 && std::trunc(value) <= 255)
        m_VectColors[row].m_MinPixelLength = static_cast<int>(value);
    else
        SetItemText(IDC_VECT_MIN_LENGTH, mfc::Format(u"%i", m_VectColors[row].m_MinPixelLength));
    RedrawRow(row, 5, 5);
}

void CVectorizeImageDlg::OnDeltaPosMinLength(NMHDR*, LRESULT* result)
{
    // For this notification, zero lets the step go ahead.
    if (result) *result = 0;
    // The spin has already stepped (wrapping within 1..255) and shows the
    // value; that value is the one stored.
    const int value = m_MinLengthSpin.GetPos();
    m_MinLength = value;
    const int row = CHECKED_ROW();
    if (row < 0) return;
    m_VectColors[row].m_MinPixelLength = value;
    RedrawRow(row, 5, 5);
}

void CVectorizeImageDlg::OnKillFocusSigma()
{
    const CString text = ItemText(IDC_VECT_SIGMA);
    double value = 0.0;
    // A bad entry is reported and the row keeps its old value. Both tests come before the row
    // lookup, so nothing is stored until the text is a number from 0.1 to 3.
    if (!ParseNumericString(text, value)) {
        ShowBadEntry(this, IDC_VECT_SIGMA, plotix_err::FmtMsg(plotix_err::MSG_ENTER_NUMERIC_VALUE), __LINE__);
        return;
    }
    if (value < 0.1 || value > 3) {
        ShowBadEntry(this, IDC_VECT_SIGMA, plotix_err::FmtMsg(plotix_err::MSG_VALUE_RANGE, 0.1, 3.0), __LINE__);
        return;
    }
    const int row = CHECKED_ROW();
    if (row < 0) return;
    m_VectColors[row].m_GaussSigma = static_cast<float>(value);
    // The slider shows whole tenths only: 1.25 is stored in full, while the slider goes to 12.
    if (CSliderCtrl* s = Slider(IDC_VECT_SIGMA_SLIDER)) s->SetPos(static_cast<int>(m_VectColors[row].m_GaussSigma * 10));
}

// Serves both threshold boxes; the id decides which field is written and which slider follows.
void CVectorizeImageDlg::TakeThreshold(int id)
{
    double value = 0.0;
    if (!ParseNumericString(ItemText(id), value)) {
        ShowBadEntry(this, id, plotix_err::FmtMsg(plotix_err::MSG_ENTER_NUMERIC_VALUE), __LINE__);
        return;
    }
    // The test is made on the uncut number, so 255.5 is refused here, whereas 120.9 passes and is
    // stored as 120.
    if (value < 1 || value > 255) {
        ShowBadEntry(this, id, plotix_err::FmtMsg(plotix_err::MSG_VALUE_RANGE, 1.0, 255.0), __LINE__);
        return;
    }
    const int row = CHECKED_ROW();
    if (row < 0) return;
    const int v = static_cast<int>(value);
    (id == IDC_VECT_HIGH ? m_VectColors[row].m_HystHigh : m_VectColors[row].m_HystLow) = v;
    if (CSliderCtrl* s = Slider(id == IDC_VECT_HIGH ? IDC_VECT_HIGH_SLIDER : IDC_VECT_LOW_SLIDER)) s->SetPos(v);
}

LRESULT CVectorizeImageDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A trackbar passes its window handle in lParam, so one place can serve all the sliders.
    // Messages from a known slider end here and do not reach the base class.
    if (message == WM_HSCROLL) {
        auto* slider = dynamic_cast<CSliderCtrl*>(CWnd::FromHandlePermanent(reinterpret_cast<HWND>(lParam)));
        if (slider) {
            CVectorizeColorTool::BusyScope busy(m_pTool);
            OnSlider(slider, LOWORD(wParam));
            return 0;
        }
    }
    // A handler called below may end the tool, and the tool owns this dialog. The open scope
    // delays the deletion until the handler has returned, so neither object disappears while its
    // code is running.
    CVectorizeColorTool::BusyScope busy(m_pTool);
    return shrgui::CDialogEx::WindowProc(message, wParam, lParam);
}

void CVectorizeImageDlg::OnSlider(CSliderCtrl* slider, UINT code)
{
    // Reacts when a drag or key press ends and ignores the positions in between, so a row is
    // written once for each move.
    if (code != TB_ENDTRACK) return;
    const int pos = slider->GetPos();
    const int id = slider->GetDlgCtrlID();
    if (id == IDC_VECT_TOLERANCE) {
        // With no rows there is nothing to select, and CheckedRow would report that as an internal
        // error.
        if (m_VectColors.empty()) return;
        const int row = CHECKED_ROW();
        if (row < 0) return;
        m_VectColors[row].m_Tolerance = pos;
        SetItemText(IDC_VECT_TOLERANCE_VALUE, mfc::Format(u"%i", pos));
        RedrawRow(row, 1, 1);
        return;
    }
    if (id != IDC_VECT_SIGMA_SLIDER && id != IDC_VECT_HIGH_SLIDER && id != IDC_VECT_LOW_SLIDER) return;
    const int row = CHECKED_ROW();
    if (row < 0) return;
    VectColorItem& item = m_VectColors[row];
    if (id == IDC_VECT_SIGMA_SLIDER) {
        // Turns tenths back into the deviation: position 15 gives 1.5.
        item.m_GaussSigma = static_cast<float>(pos) / 10.0f;
        SetItemText(IDC_VECT_SIGMA, mfc::Format(u"%.1lf", item.m_GaussSigma));
    } else if (id == IDC_VECT_HIGH_SLIDER) {
        item.m_HystHigh = pos;
        SetItemText(IDC_VECT_HIGH, mfc::Format(u"%i", pos));
    } else {
        item.m_HystLow = pos;
        SetItemText(IDC_VECT_LOW, mfc::Format(u"%i", pos));
    }
    slider->SetFocus();
}

// ---- schemes

void CVectorizeImageDlg::OnSchemeChange()
{
    const int sel = m_SchemeBox.GetCurSel();
    CString name;
    if (sel >= 0) m_SchemeBox.GetLBText(sel, name);
    m_VectColors.clear();
    VectSchemeItem scheme;
    m_SchemeReader.GetScheme(name, scheme, m_VectColors);
    // A scheme without rows, or an empty name because nothing is selected, falls back to one start
    // entry for the complete image, so the list is not left empty.
    if (m_VectColors.empty()) {
        m_VectColors.emplace_back(VectOptionValues::StartEntry());
        SetMode(true);
    } else if (m_VectColors.size() == 1 && m_VectColors.front().m_Color == 0) {
        SetMode(true);
    } else {
        SetMode(false);
    }
    RefreshTable();
}

void CVectorizeImageDlg::OnSaveScheme()
{
    CString name;
    m_SchemeBox.GetWindowText(name);
    auto& reporter = plotix_err::CErrorReporter::Instance();
    // Only an existing name raises the question; any answer but Yes leaves the stored scheme as it
    // was.
    if (m_SchemeReader.SchemeExists(name) &&
        reporter.WarnMsg(plotix_err::CErrorReporter::STYLE_YESNO,
                         u"The current vectorization scheme exists.  Do you wish to replace?", kVectorizeSource,
                         plotix_err::SourceName(__FILE__), __LINE__) != IDYES)
        return;
    m_SchemeReader.ReplaceScheme(name, VectSchemeItem{name, static_cast<int>(m_VectColors.size()), m_CompleteImage},
                                 m_VectColors);
    // The box is refilled from the reader, so that it shows the stored schemes with the saved one
    // selected.
    FillSchemeBox(name);
}

void CVectorizeImageDlg::OnDeleteScheme()
{
    CString name;
    m_SchemeBox.GetWindowText(name);
    // OnInitDialog loads the scheme of this name, and the box returns to it after a deletion, so
    // it has to stay.
    if (name == CString(u"Default")) {
        plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING,
                                                       u"Cannot delete the Default Vectorization Scheme", kVectorizeSource,
                                                       plotix_err::SourceName(__FILE__), __LINE__);
        return;
    }
    m_SchemeReader.RemoveScheme(name);
    FillSchemeBox(u"Default");
}

// ---- OK and Cancel

void CVectorizeImageDlg::OnVectorize()
{
    // Declared first and therefore destroyed last. When it closes, the run flag has been cleared
    // and the gauge is gone, so an end that was asked for during the run can be carried out then.
    CVectorizeColorTool::BusyScope busy(m_pTool);
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    // An empty colour list in selected-colours mode means there is nothing to do, and OK only
    // closes the dialog.
    const bool run = !(m_VectColors.empty() && !m_CompleteImage);
    std::unique_ptr<CWaitCursor> wait;
    std::unique_ptr<CProgressGauge> gauge;
    // Clears g_running when a run is left by an exception. Otherwise the flag would stay set for
    // the whole process, RequestEnd would keep putting off the end, and image picks would be
    // ignored.
    struct RunFlag {
        bool set = false;
        ~RunFlag()
        {
            if (set) g_running = false;
        }
    } flag;
    if (run) {
        const bool newLayers = IsDlgButtonChecked(GetSafeHwnd(), IDC_VECT_NEW_LAYERS) != 0;
        // The check box as it stands now overrides the flag of each row, so one run treats all its
        // colours alike.
        for (VectColorItem& item : m_VectColors) item.m_NewLayers = newLayers;
        g_running = flag.set = true;
        ShowWindow(SW_HIDE);
        wait = std::make_unique<CWaitCursor>();
        gauge = std::make_unique<CProgressGauge>(u"Image Vectorization...", GAUGE_CANCELLABLE | GAUGE_TIME_ESTIMATE,
                                                 100);
        auto* pBitmap = doc ? dynamic_cast<CDrawBitmapBase*>(doc->m_DispList.GetFirstSelected()) : nullptr;
        Passert(pBitmap);
        // Null when the object has no image; the run receives it as it is.
        pxm::GBitmap* bitmap = pBitmap->GetImage() ? pBitmap->GetImage()->GetWritableBitmap() : nullptr;
        if (m_CompleteImage) {
            Passert(!m_VectColors.empty());
            // A complete image uses the options of the first row only.
            const VectColorItem first = m_VectColors.front();
            const bool retain = IsDlgButtonChecked(GetSafeHwnd(), IDC_VECT_RETAIN) != 0;
            if (g_runs && g_runs->image)
                g_runs->image(*doc, *pBitmap, bitmap, first, retain, gauge.get());
            else
                CImageProcessing(gauge.get()).VectorizeImage(*doc, *pBitmap, bitmap, first, retain);
        } else {
            if (g_runs && g_runs->colors)
                g_runs->colors(*doc, *pBitmap, bitmap, m_VectColors, gauge.get());
            else
                CImageProcessing(gauge.get()).VectorizeColors(*doc, *pBitmap, bitmap, m_VectColors);
        }
        // The run is over: from here the tool may end.
        g_running = flag.set = false;
    }
    shrgui::CDialogEx::OnOK();
    // Works because g_running was cleared above; during a run this call would only note that the
    // tool is to end later.
    if (m_pTool) m_pTool->RequestEnd();
    if (doc) {
        doc->SetModifiedFlag(TRUE);
        doc->UpdateAllViews(nullptr, 0, nullptr);
    }
}

void CVectorizeImageDlg::OnCancelVectorize()
{
    CVectorizeColorTool::BusyScope busy(m_pTool);
    shrgui::CDialogEx::OnCancel();
    // Cancel takes the same way out as OK but leaves the document unmodified.
    if (m_pTool) m_pTool->RequestEnd();
}

// ---------------------------------------------------------------------------
// The tool

CVectorizeColorTool::BusyScope::BusyScope(CVectorizeColorTool* tool) : m_tool(tool)
{
    // Scopes nest, for example when WindowProc calls OnVectorize, so a count is kept instead of a
    // flag.
    if (m_tool) ++m_tool->m_nBusy;
}

CVectorizeColorTool::BusyScope::~BusyScope()
{
    // Only the outermost scope goes on: with two open, the count falls from 2 to 1 and nothing
    // happens, then to 0.
    if (!m_tool || --m_tool->m_nBusy > 0) return;
    // The delayed end comes first because it may queue the tool, and the next line then sees
    // m_bQueued. The deletion may be posted twice this way, which does no harm, since a deleted
    // tool has already left the queue.
    if (m_tool->m_bEndAfterRun && !m_tool->m_bEnding) m_tool->RequestEnd();
    if (m_tool->m_bQueued) PostDeleteEndedTools();
}

CVectorizeColorTool::CVectorizeColorTool(const CString& userFile, const CString& shippedFile)
    : CTool(ID_TOOL_VECTORIZE_COLOR), m_Dialog(userFile, shippedFile)
{
    m_hCursor = LoadPickCursor();
    // Set before Create, so that messages sent while the window is being created already count as
    // busy.
    m_Dialog.m_pTool = this;
    m_Dialog.Create(nullptr);
    m_Dialog.ShowWindow(SW_SHOW);
    // Until RunVectorizeImage sets the image, clicks pick no colour.
    m_pImage = nullptr;
    if (CPlxDocDataView* pane = CPlxDocDataView::GetInstance()) pane->DisableGrid();
}

CVectorizeColorTool::~CVectorizeColorTool()
{
    if (CPlxDocDataView* pane = CPlxDocDataView::GetInstance()) pane->EnableGrid();
    // The dialog is a member and is destroyed after this body. Its destructor destroys the window,
    // whose last messages would otherwise reach a half-destroyed tool through the BusyScope in
    // WindowProc.
    m_Dialog.m_pTool = nullptr;
    auto& ended = EndedTools();
    // A tool deleted by another route must leave the queue too, or DeleteEndedTools would delete
    // it a second time.
    ended.erase(std::remove(ended.begin(), ended.end(), this), ended.end());
}

void CVectorizeColorTool::LeaveStack()
{
    CPlotixDoc* doc = CPlotixDoc::GetCurrent();
    // Popping acts on the current tool, so nothing is done when that is not this one.
    if (!doc || doc->GetTool() != this) return;
    doc->PopTool();
    // Queued after the pop, when the document has let go of the tool. It is not deleted on the
    // spot because this call may come from the tool's own dialog.
    QueueDelete();
    doc->PushStandardTool(CPlotixDoc::TOOL_SELECT);
}

void CVectorizeColorTool::QueueDelete()
{
    m_bQueued = true;
    EndedTools().push_back(this);
    // While a scope is open the posting is left to the destructor of the outermost one.
    if (m_nBusy == 0) PostDeleteEndedTools();
}

// The common way out for OK, Cancel, document updates and delayed ends. It may be called
// repeatedly; after the first call that gets through, the others return at once.
void CVectorizeColorTool::RequestEnd()
{
    if (m_bEnding) return;
    if (CVectorizeImageDlg::IsRunning()) {
        // Never during a run: the tool ends after it.
        m_bEndAfterRun = true;
        return;
    }
    // Set before the window is hidden, because hiding sends messages through WindowProc, and the
    // BusyScope there would call this function again if a delayed end were still pending.
    m_bEnding = true;
    if (m_Dialog.GetSafeHwnd()) m_Dialog.ShowWindow(SW_HIDE);
    if (CPlxDocDataView* pane = CPlxDocDataView::GetInstance()) pane->EnableGrid();
    LeaveStack();
}

void CVectorizeColorTool::DeleteEndedTools()
{
    auto& ended = EndedTools();
    // The tools are collected first because each destructor erases its entry from the queue, which
    // would upset a loop running over it. Busy tools stay queued, and their last scope posts
    // another deletion.
    std::vector<CVectorizeColorTool*> ready;
    for (CVectorizeColorTool* tool : ended)
        if (tool->m_nBusy == 0) ready.push_back(tool);
    for (CVectorizeColorTool* tool : ready) delete tool;
}

int CVectorizeColorTool::GetEndedToolCount() { return static_cast<int>(EndedTools().size()); }

void CVectorizeColorTool::OnKeyDown(CPlotixView*, UINT nChar, UINT, UINT)
{
    BusyScope busy(this);
    // The cursor announces what a left click with that key does: Shift zooms in and Ctrl zooms
    // out. Other keys leave it null and the cursor unchanged.
    HCURSOR cursor = nullptr;
    if (nChar == VK_SHIFT) cursor = ZoomCursor(kCursorZoomIn);
    if (nChar == VK_CONTROL) cursor = ZoomCursor(kCursorZoomOut);
    if (nChar == VK_MENU) cursor = LoadPickCursor();
    if (cursor)
        if (CPlotixDoc* doc = CPlotixDoc::GetCurrent()) doc->SetCursor(cursor);
}

void CVectorizeColorTool::OnKeyUp(CPlotixView*, UINT nChar, UINT, UINT)
{
    BusyScope busy(this);
    // Releasing one of the three keys brings back the pick cursor, even if another is still held.
    if (nChar == VK_SHIFT || nChar == VK_CONTROL || nChar == VK_MENU)
        if (CPlotixDoc* doc = CPlotixDoc::GetCurrent()) doc->SetCursor(LoadPickCursor());
}

void CVectorizeColorTool::OnLButtonDown(CPlotixView* view, UINT flags, const CPoint& logical)
{
    BusyScope busy(this);
    if (!view || !view->IsInPage(logical)) return;
    // Shift is tested before Ctrl, so holding both zooms in. Without either key, the colour under
    // the click goes to the selected row.
    if (flags & MK_SHIFT) {
        ZoomActiveView(logical, 2.0);
        return;
    }
    if (flags & MK_CONTROL) {
        ZoomActiveView(logical, 0.5);
        return;
    }
    if (m_pImage) m_Dialog.SetSelectedColor(PickImageColor(*m_pImage, logical));
}

COLORREF CVectorizeColorTool::PickImageColor(CDrawBitmapBase& image, const CPoint& logical)
{
    DPoint2 p(logical.x, logical.y);
    // Converts the point in place from logical to pixel coordinates.
    image.LogicalToPixel(&p, 1);
    // Rounds down instead of towards zero: -0.3 becomes pixel -1, outside the image, where a plain
    // cast would give column 0.
    const double x = std::floor(p.x), y = std::floor(p.y);
    // Checked before the cast, since converting a double that does not fit an int is undefined.
    // NaN fails the comparisons too, and such points take the warp colour.
    const bool inside = x > -2147483648.0 && x < 2147483647.0 && y > -2147483648.0 && y < 2147483647.0;
    const PixelBGRA c = inside ? GetObjectPixelColor(image, static_cast<int>(x), static_cast<int>(y))
                               : PixelFromColorRef(GetWarpColor(), 255);
    return RGB(c.r, c.g, c.b);
}

void CVectorizeColorTool::OnRButtonDown(CPlotixView*, UINT flags, const CPoint&)
{
    BusyScope busy(this);
    // Together with the left click this fills the list without leaving the image: pick a colour,
    // then right click for the next row, or Shift and right click for a new one.
    if (flags & MK_SHIFT)
        m_Dialog.OnAddColor();
    else
        m_Dialog.SelectNextRow();
}

bool CVectorizeColorTool::OnCommand(CPlotixView*, UINT) { return false; }

// If the update comes from a run in progress, RequestEnd only notes it and the tool ends
// afterwards.
void CVectorizeColorTool::OnDocumentUpdated() { RequestEnd(); }

void RunVectorizeImage(CPlotixDoc& doc, CDrawBitmapBase& image)
{
    // Creating the tool also opens its dialog, which looks up the first selected object of the
    // current document and requires a bitmap there. The run uses that selection, while picks use
    // the image passed in, so callers need to select the image before calling.
    doc.PushTool(new CVectorizeColorTool());
    if (auto* tool = dynamic_cast<CVectorizeColorTool*>(doc.GetTool())) {
        auto* backdrop = dynamic_cast<CBitmapBackdrop*>(&image);
        if (!backdrop) InternalError(u"Passert failed: DowncastOrThrow<CBitmapBackdrop>", __LINE__);
        tool->SetImage(backdrop);
        tool->GetDialog().SetFocus();
    }
}
