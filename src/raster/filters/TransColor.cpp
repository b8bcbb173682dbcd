/*
 * Keeps a list of colour rules in a modeless dialog and applies them to the pixels of the selected
 * image. A click in the image reaches the tool, which samples a pixel and passes its colour to the
 * dialog for the rule of the current table row. The table stores nothing itself: it paints from
 * the dialog's m_rules, so a change there is followed by a new cell count or a redraw. Applying
 * adds an undo step, changes the pixels and, on success, stores the rules in the image. The tool
 * owns the dialog and may end while a dialog handler runs, so handlers count themselves as busy
 * and destruction can be put off.
 */
#include "TransColor.h"

#include "raster/ImageDialogs.h"
#include "raster/RasterModule.h"

#include "doc/PlotixDoc.h"
#include "doc/undo/Undo.h"
#include "objects/BitmapBackdrop.h"
#include "objects/CachedBitmap.h"
#include "objects/ColorRules.h"
#include "objects/PlxProgress.h"
#include "view/PlotixView.h"
#include "view/PlxDocDataView.h"
#include "view/ProgressGauge.h"
#include "view/ZoomTool.h"

#include <mfcwnd/DialogProc.h>
#include <mfcwnd/SliderCtrl.h>
#include <mfcwnd/AfxRes.h>
#include <mfcwnd/WaitCursor.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Messages.h>
#include <plvc/ColorPicker.h>
#include <rasterlib2/Bitmap.h>
#include <winapi/KeyState.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>

namespace {

// The pick id is registered in this file with a drawn image; the two zoom ids are passed on to
// LoadZoomCursor.
constexpr UINT kPickCursorId = 300;
constexpr UINT kZoomInCursorId = 135;
constexpr UINT kZoomOutCursorId = 136;
// Cells are numbered row by row, so a cell is row * 4 + column: cell 9 is row 2, column 1, the
// tolerance of the third rule.
constexpr int kColumns = 4;

// Built once on the first call and shared afterwards. The alpha slider overlaps the "Make Pixel
// Transparent" button; OnInitDialog hides it together with its text field.
const DlgTemplate& TransparentTemplate()
{
    static const DlgTemplate t{
        606,
        u"Modify Image Colors",
        285,
        222,
        u"Sans",
        9,
        {{IDC_TRANS_TABLE, DlgItemKind::Custom, u"", 8, 8, 210, 100, 0, shrgui::CTableCtl::kClassName},
         {-1, DlgItemKind::GroupBox, u"Settings", 8, 112, 210, 70},
         {-1, DlgItemKind::Text, u"Tolerance:", 14, 124, 40, 10},
         {IDC_TRANS_TOLERANCE, DlgItemKind::Custom, u"", 56, 122, 120, 14, 0, CSliderCtrl::kClassName},
         {-1, DlgItemKind::Text, u"0", 56, 136, 10, 8},
         {-1, DlgItemKind::Text, u"255", 162, 136, 14, 8},
         {IDC_TRANS_TOLERANCE_TEXT, DlgItemKind::Edit, u"", 180, 122, 30, 12, ES_READONLY},
         {IDC_TRANS_ALPHA, DlgItemKind::Custom, u"", 56, 146, 120, 14, 0, CSliderCtrl::kClassName},
         {IDC_TRANS_ALPHA_TEXT, DlgItemKind::Edit, u"", 180, 146, 30, 12, ES_READONLY},
         {IDC_TRANS_MAKE_TRANSPARENT, DlgItemKind::RadioButton, u"Make Pixel &Transparent", 14, 150, 100, 10},
         {IDC_TRANS_REPLACE, DlgItemKind::RadioButton, u"Replace Pixel &Color:", 14, 164, 90, 10},
         {IDC_TRANS_NEW_COLOR, DlgItemKind::OwnerDrawButton, u"", 110, 162, 50, 14},
         {IDC_TRANS_ALL_OPAQUE, DlgItemKind::CheckBox, u"Set all transparent pixels to &opaque", 8, 186, 210, 10},
         {IDOK, DlgItemKind::DefPushButton, u"&OK", 228, 8, 50, 14},
         {IDCANCEL, DlgItemKind::PushButton, u"&Cancel", 228, 26, 50, 14},
         {IDC_TRANS_ADD, DlgItemKind::PushButton, u"&Add", 228, 50, 50, 14},
         {IDC_TRANS_DELETE, DlgItemKind::PushButton, u"&Delete", 228, 68, 50, 14},
         {IDC_TRANS_REMOVE_ALL, DlgItemKind::PushButton, u"&Remove All", 228, 86, 50, 14},
         {IDC_TRANS_APPLY, DlgItemKind::PushButton, u"&Apply", 228, 110, 50, 14},
         {-1, DlgItemKind::Text,
          u"Use the mouse pointer to interactively set the image color from the selected image.", 8, 198, 270, 18}},
        kRasterModule};
    return t;
}

// The pick cursor: a cross with an open centre.
HCURSOR LoadColorPickCursor()
{
    // The static initialiser registers the image once; later calls only load the icon from the
    // module.
    static HINSTANCE module = [] {
        HINSTANCE m = AfxRegisterModule("raster-pick");
        AfxRegisterImage(m, kPickCursorId, IMAGE_ICON, [](int, int) {
            QImage image(32, 32, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            QPainter p(&image);
            // The wide white strokes go first and the thin black ones over them, so the cross
            // keeps a white edge and shows on dark and light pixels alike. The strokes stop at 12
            // and resume at 20, which leaves the picked point at 16 uncovered.
            for (const auto& [color, width] : {std::pair{QColor(Qt::white), 3}, {QColor(Qt::black), 1}}) {
                p.setPen(QPen(color, width));
                p.drawLine(16, 2, 16, 12);
                p.drawLine(16, 20, 16, 30);
                p.drawLine(2, 16, 12, 16);
                p.drawLine(20, 16, 30, 16);
            }
            return image;
        });
        return m;
    }();
    return static_cast<HCURSOR>(LoadImageW(module, MAKEINTRESOURCE(kPickCursorId), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
}

HCURSOR CursorFor(UINT id) { return id == kPickCursorId ? LoadColorPickCursor() : LoadZoomCursor(id); }

// A new rule makes pure black transparent with no tolerance. Alpha 0 goes with replace being
// false, the same pairing that the radio buttons keep in OnCommand.
ImageColorChange NewRule()
{
    ImageColorChange rule;
    rule.colour = RGB(0, 0, 0);
    rule.tolerance = 0;
    rule.alpha = 0;
    rule.replace = false;
    rule.newColour = RGB(255, 255, 255);
    return rule;
}

}  // namespace

// ---------------------------------------------------------------------------

CClassColorCtl::CClassColorCtl(CTransparentDlg* parent) : m_pDlg(parent) { Passert(parent); }

// OnInitDialog calls this after the table is attached to its control and before the first
// SetCount. Both arrays need one entry for each of the kColumns columns.
void CClassColorCtl::Setup()
{
    static const int widths[kColumns] = {52, 50, 50, 52};
    static const CString headers[kColumns] = {u"Current Color", u"Tolerance", u"Transparent", u"New Color"};
    Initialize(8, kColumns, 0, widths, headers, 0);
}

// Integer division drops the column: cell 6 gives row 1. The result is not compared with the
// number of rules and is 0 for an empty table too, so callers test m_rules before they index it.
int CClassColorCtl::CurrentRow() const
{
    const int cell = GetCurSel();
    return cell < 0 ? 0 : cell / kColumns;
}

void CClassColorCtl::DrawItem(CDC* dc, int cell, const RECT& rect, UINT state)
{
    if (!dc) return;
    const int row = cell / kColumns, column = cell % kColumns;
    // A cell that has no rule behind it is left unpainted; the test also guards the index below.
    if (row < 0 || row >= static_cast<int>(m_pDlg->m_rules.size())) return;
    const ImageColorChange& rule = m_pDlg->m_rules[static_cast<std::size_t>(row)];
    const bool selected = (state & ODS_SELECTED) != 0;
    // The cell is filled twice, the second time one pixel further in. What remains of the first
    // fill is a frame, black for a selected cell and invisible white for the others.
    dc->FillSolidRect(rect, selected ? RGB(0, 0, 0) : RGB(255, 255, 255));
    CRect inner(rect);
    inner.DeflateRect(1, 1);
    dc->FillSolidRect(inner, RGB(255, 255, 255));
    inner.DeflateRect(1, 1);
    switch (column) {
    case 0:
        dc->FillSolidRect(inner, rule.colour);
        break;
    case 1:
    case 2: {
        dc->SetBkMode(TRANSPARENT);
        // The column is headed "Transparent" while the rule stores the opposite, so replace being
        // true is shown as "False".
        const CString text = column == 1 ? mfc::Format(u"%i", rule.tolerance) : CString(rule.replace ? u"False" : u"True");
        dc->DrawText(text, &inner, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        break;
    }
    case 3: {
        dc->FillSolidRect(inner, rule.newColour);
        // The new colour stays visible but is crossed out while the rule makes pixels transparent,
        // because it only matters to a replacing rule.
        if (!rule.replace) {
            CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
            CPen* old = dc->SelectObject(&pen);
            const POINT down[] = {{inner.left, inner.top}, {inner.right, inner.bottom}};
            const POINT up[] = {{inner.left, inner.bottom}, {inner.right, inner.top}};
            dc->Polyline(down, 2);
            dc->Polyline(up, 2);
            // The old pen goes back before the local one is destroyed; a pen must not be deleted
            // while it is selected into a device context.
            dc->SelectObject(old);
        }
        break;
    }
    default:
        Passert(column >= 0 && column < kColumns);
    }
    if (selected && (state & ODS_FOCUS)) DrawFocusRect(dc, &rect);
}

// ---------------------------------------------------------------------------

CTransparentDlg::CTransparentDlg(CPlotixDoc* doc, CPlotixView* view)
    : shrgui::CDialogEx(TransparentTemplate(), nullptr),
      m_colorTable(this),
      m_pDoc(doc),
      m_pView(view),
      m_newColor(std::make_unique<plvc::CColorButton>())
{
}

// The window is destroyed here, in the destructor's body, while the rules, the table and the
// colour button that its last messages may reach still exist.
CTransparentDlg::~CTransparentDlg()
{
    if (GetSafeHwnd()) DestroyWindow();
}

bool CTransparentDlg::CreateAndShow()
{
    if (!Create(nullptr)) return false;
    ShowWindow(SW_SHOW);
    return true;
}

void CTransparentDlg::Release(std::unique_ptr<CTransparentDlg> dlg)
{
    if (!dlg) return;
    if (dlg->m_nBusy == 0) return;  // destroyed here
    // A handler of the dialog is running: it goes once the event loop is back.
    CTransparentDlg* later = dlg.release();
    // The window disappears at once even though the object lives a little longer.
    if (later->GetSafeHwnd()) later->ShowWindow(SW_HIDE);
    // The Busy objects of the running handlers still write to m_nBusy when they end, so deleting
    // here would leave them a dangling pointer. The zero-delay timer fires from the event loop,
    // not from inside this call.
    QTimer::singleShot(0, [later] { delete later; });
}

// The image is looked up anew on each call, not remembered. Callers use the result without a test,
// so a bitmap object has to stay first in the selection for as long as the dialog works.
CDrawBitmapBase* CTransparentDlg::SelectedImage()
{
    CDrawBitmapBase* pBitmap = m_pDoc ? dynamic_cast<CDrawBitmapBase*>(m_pDoc->m_DispList.GetFirstSelected()) : nullptr;
    Passert(pBitmap);
    return pBitmap;
}

// Null when the control is absent or is not a slider; callers test for it.
CSliderCtrl* CTransparentDlg::Slider(int id) { return dynamic_cast<CSliderCtrl*>(GetDlgItem(id)); }

BOOL CTransparentDlg::OnInitDialog()
{
    Busy busy(this);
    // Table and colour button are tied to their controls before the base class initialises the
    // dialog, and the table's columns are set up before any cells are counted.
    m_colorTable.SubclassDlgItem(IDC_TRANS_TABLE, this);
    m_newColor->SubclassDlgItem(IDC_TRANS_NEW_COLOR, this);
    m_newColor->Initialize(shr::Color4b(RGB(255, 255, 255), 255), true, IDC_TRANS_NEW_COLOR);
    shrgui::CDialogEx::OnInitDialog();
    m_colorTable.Setup();
    for (int id : {IDC_TRANS_TOLERANCE, IDC_TRANS_ALPHA})
        if (CSliderCtrl* s = Slider(id)) {
            s->SetRange(0, 255);
            s->SetPageSize(1);
        }
    for (int id : {IDC_TRANS_ALPHA, IDC_TRANS_ALPHA_TEXT})
        if (CWnd* w = GetDlgItem(id)) w->ShowWindow(SW_HIDE);
    // The field only displays the tolerance; the slider is what changes it.
    if (CWnd* w = GetDlgItem(IDC_TRANS_TOLERANCE_TEXT)) w->EnableWindow(FALSE);
    // This is a copy: edits stay in the dialog until ApplyRules writes the list back to the image.
    m_rules = SelectedImage()->m_ColorChanges;
    if (m_rules.size() > static_cast<std::size_t>(kMaxColorRules)) m_rules.resize(kMaxColorRules);
    if (!m_rules.empty()) {
        // The cells must exist before one of them can be selected, so the count comes first.
        m_colorTable.SetCount(kColumns * static_cast<int>(m_rules.size()));
        SelectRowAfterAdd();
        EnableOK(true);
        RefreshControls();
    } else {
        // An image without rules starts with one default rule. AddRule enables OK, so switching it
        // off has to come afterwards.
        AddRule();
        EnableOK(false);
    }
    RefreshControls();
    return TRUE;
}

// The sliders are read whichever way the exchange runs; only the check box follows the direction
// in dx. The rules do not depend on this, since OnSlider writes them during the drag.
void CTransparentDlg::DoDataExchange(CDataExchange* dx)
{
    shrgui::CDialogEx::DoDataExchange(dx);
    if (CSliderCtrl* s = Slider(IDC_TRANS_TOLERANCE)) m_nTolerance = s->GetPos();
    if (CSliderCtrl* s = Slider(IDC_TRANS_ALPHA)) m_nAlpha = s->GetPos();
    DDX_Check(dx, IDC_TRANS_ALL_OPAQUE, m_bAllOpaque);
}

void CTransparentDlg::EnableOK(bool enable)
{
    if (CWnd* ok = GetDlgItem(IDOK)) ok->EnableWindow(enable);
}

// CurrentRow answers 0 for an empty table; the comparison with the size turns that into -1.
int CTransparentDlg::CurrentRule() const
{
    const int row = m_colorTable.CurrentRow();
    return row >= 0 && row < static_cast<int>(m_rules.size()) ? row : -1;
}

// The table cannot select past its last cell: the tolerance cell of the
// last rule (the one just added) becomes current.
void CTransparentDlg::SelectRowAfterAdd()
{
    // With three rules this is 4 * 2 + 1 = 9, in a table of 12 cells.
    if (!m_rules.empty()) m_colorTable.SetCurSel(kColumns * (static_cast<int>(m_rules.size()) - 1) + 1, false);
}

void CTransparentDlg::RedrawRowCells(int row, std::initializer_list<int> columns)
{
    for (int c : columns) m_colorTable.RedrawCell(row * kColumns + c);
}

// Reached from the Add button, from Shift with the right mouse button, and from OnInitDialog. At
// kMaxColorRules it warns and leaves list and selection as they were.
void CTransparentDlg::AddRule()
{
    if (static_cast<int>(m_rules.size()) >= kMaxColorRules) {
        plotix_err::CErrorReporter::Instance().WarnMsg(2, plotix_err::FmtMsg(plotix_err::MSG_TOO_MANY_TRANSPARENT_COLORS), nullptr,
                                                       plotix_err::SourceName(__FILE__), __LINE__);
        return;
    }
    m_rules.push_back(NewRule());
    m_colorTable.SetCount(kColumns * static_cast<int>(m_rules.size()));
    SelectRowAfterAdd();
    RefreshControls();
    EnableOK(true);
}

void CTransparentDlg::DeleteRule()
{
    // The last remaining rule cannot be deleted this way; only RemoveAllRules empties the list.
    if (m_rules.size() <= 1) return;
    const int row = CurrentRule();
    if (row < 0) return;
    m_rules.erase(m_rules.begin() + row);
    m_colorTable.SetCount(kColumns * static_cast<int>(m_rules.size()));
    // The old selection may lie past the new end: deleting the third of three rules from cell 9
    // leaves only cells 0 to 7.
    m_colorTable.SetCurSel(0, false);
    m_colorTable.Invalidate();
    EnableOK(true);
}

// Leaves no rule at all. The methods that edit or show a rule then return early until AddRule
// supplies one. The image itself is unchanged until the next application.
void CTransparentDlg::RemoveAllRules()
{
    m_rules.clear();
    m_colorTable.SetCount(0);
    m_colorTable.Invalidate();
}

void CTransparentDlg::NextRule()
{
    if (m_rules.empty()) return;
    const int row = m_colorTable.CurrentRow();
    // Wraps after the last rule: with three rules, row 2 is followed by row 0.
    const int next = row + 1 < static_cast<int>(m_rules.size()) ? row + 1 : 0;
    m_colorTable.SetCurSel(next * kColumns + 1, false);
}

// Called by the tool with the colour under the mouse. Only the current rule changes; the pixels
// wait for ApplyRules. The assertion's limit equals kMaxColorRules, and the size test after it
// keeps the index valid when the table and the list disagree.
void CTransparentDlg::SetCurrentColor(COLORREF color)
{
    if (m_rules.empty()) return;
    const int iCurSel = m_colorTable.CurrentRow();
    Passert(iCurSel >= 0 && iCurSel < 256);
    if (iCurSel >= static_cast<int>(m_rules.size())) return;
    m_rules[static_cast<std::size_t>(iCurSel)].colour = color;
    RedrawRowCells(iCurSel, {0, 1});
}

// Copies the current rule into the controls, never the other way. Moving the sliders from here
// does not change the rule, because OnSlider accepts nothing but a thumb drag.
void CTransparentDlg::RefreshControls()
{
    const int row = CurrentRule();
    if (m_rules.empty() || row < 0) return;
    const ImageColorChange& rule = m_rules[static_cast<std::size_t>(row)];
    if (CSliderCtrl* s = Slider(IDC_TRANS_TOLERANCE)) s->SetPos(rule.tolerance);
    if (CWnd* w = GetDlgItem(IDC_TRANS_TOLERANCE_TEXT)) w->SetWindowText(CString(mfc::Format(u"%i", rule.tolerance)));
    if (CSliderCtrl* s = Slider(IDC_TRANS_ALPHA)) s->SetPos(rule.alpha);
    if (CWnd* w = GetDlgItem(IDC_TRANS_ALPHA_TEXT)) w->SetWindowText(CString(mfc::Format(u"%i", rule.alpha)));
    m_newColor->SetColor(shr::Color4b(rule.newColour, 255));
    m_newColor->Invalidate();
    // The two radio buttons are set explicitly as opposites, so exactly one is checked after a
    // refresh.
    CheckDlgButton(GetSafeHwnd(), IDC_TRANS_REPLACE, rule.replace ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(GetSafeHwnd(), IDC_TRANS_MAKE_TRANSPARENT, rule.replace ? BST_UNCHECKED : BST_CHECKED);
}

void CTransparentDlg::OnSlider(CSliderCtrl* slider, UINT code)
{
    // Only the thumb's drag changes the rule.
    if (code != TB_THUMBTRACK || m_rules.empty()) return;
    const int row = CurrentRule();
    if (row < 0) return;
    ImageColorChange& rule = m_rules[static_cast<std::size_t>(row)];
    // The position lies in 0 to 255, the range set in OnInitDialog. Rule, member and text field
    // are all updated from it, so they agree during the drag.
    const int pos = slider->GetPos();
    if (slider->GetDlgCtrlID() == IDC_TRANS_TOLERANCE) {
        rule.tolerance = pos;
        m_nTolerance = pos;
        if (CWnd* w = GetDlgItem(IDC_TRANS_TOLERANCE_TEXT)) w->SetWindowText(CString(mfc::Format(u"%i", pos)));
        RedrawRowCells(row, {1});
    } else if (slider->GetDlgCtrlID() == IDC_TRANS_ALPHA) {
        rule.alpha = pos;
        m_nAlpha = pos;
        if (CWnd* w = GetDlgItem(IDC_TRANS_ALPHA_TEXT)) w->SetWindowText(CString(mfc::Format(u"%i", pos)));
        RedrawRowCells(row, {2});
    }
}

LRESULT CTransparentDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The count is raised for every message, which covers the command and notify handlers that the
    // base class calls from its own WindowProc. Nested messages add up, and the count is back at 0
    // only when the outermost one has returned.
    Busy busy(this);
    if (message == WM_HSCROLL) {
        // For a scroll message from a control lParam is the control's window handle. A handle
        // without a slider object behind it gives null, and the message goes on to the base class.
        if (auto* slider = dynamic_cast<CSliderCtrl*>(CWnd::FromHandlePermanent(reinterpret_cast<HWND>(lParam)))) {
            OnSlider(slider, LOWORD(wParam));
            return 0;
        }
    }
    return shrgui::CDialogEx::WindowProc(message, wParam, lParam);
}

BOOL CTransparentDlg::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header && header->idFrom == IDC_TRANS_NEW_COLOR && header->code == plvc::BN_VALUECHANGED) {
        if (!m_rules.empty()) {
            const int iCurSel = m_colorTable.CurrentRow();
            Passert(iCurSel >= 0 && iCurSel < 256);
            if (iCurSel < static_cast<int>(m_rules.size())) {
                // The colour is stored even while the rule makes pixels transparent; picking it
                // does not switch the rule to replacing.
                m_rules[static_cast<std::size_t>(iCurSel)].newColour = m_newColor->GetColor().GetCOLORREF();
                RedrawRowCells(iCurSel, {0, 3});
            }
        }
        return TRUE;
    }
    if (header && header->idFrom == IDC_TRANS_TABLE &&
        (header->code == shrgui::TCN_CLICK || header->code == shrgui::TCN_SELCHANGE)) {
        // Another cell may mean another rule, so the controls are loaded again from the row that
        // is now current.
        RefreshControls();
        return TRUE;
    }
    return shrgui::CDialogEx::OnNotify(wParam, lParam, result);
}

BOOL CTransparentDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        const int id = LOWORD(wParam);
        switch (id) {
        case IDC_TRANS_ADD: AddRule(); return TRUE;
        case IDC_TRANS_DELETE: DeleteRule(); return TRUE;
        case IDC_TRANS_REMOVE_ALL: RemoveAllRules(); return TRUE;
        case IDC_TRANS_APPLY:
            // The update that ends ApplyRules can reach the tool's OnDocumentUpdated, which would
            // end the tool and with it the dialog. The flag holds that off, so the dialog stays
            // open after Apply.
            m_bApplying = true;
            ApplyRules();
            m_bApplying = false;
            return TRUE;
        case IDC_TRANS_MAKE_TRANSPARENT:
        case IDC_TRANS_REPLACE: {
            const int row = CurrentRule();
            if (m_rules.empty() || row < 0) return TRUE;
            ImageColorChange& rule = m_rules[static_cast<std::size_t>(row)];
            rule.replace = id == IDC_TRANS_REPLACE;
            // Alpha follows the choice: 255 for a replacing rule, 0 for a transparent one.
            rule.alpha = rule.replace ? 255 : 0;
            // The flag shows in two columns, as the True or False text and as the cross over the
            // new colour.
            m_colorTable.Invalidate();
            RefreshControls();
            return TRUE;
        }
        default: break;
        }
    }
    return shrgui::CDialogEx::OnCommand(wParam, lParam);
}

void CTransparentDlg::ReportFailure(const CString& reason)
{
    plotix_err::CErrorReporter::Instance().ErrorMsg(plotix_err::FmtMsg(plotix_err::MSG_FILTER_FAILED, CString(u"Transparency"), reason),
                                                    nullptr, plotix_err::SourceName(__FILE__), __LINE__);
}

void CTransparentDlg::ApplyRules()
{
    CDrawBitmapBase* image = SelectedImage();
    CWaitCursor wait;
    // Fetches the check box into m_bAllOpaque, which is read further down.
    UpdateData(TRUE);
    m_savedRules = m_rules;
    // The count rises together with the undo step, even if the application fails later on, so that
    // OnCancel can post one Undo for each step requested here.
    ++m_nApplyCount;
    // The step is added before the first pixel changes, while the image still has the state to
    // return to.
    m_pDoc->AddUndo(UNDO_COLOR_REPLACEMENT, &m_pDoc->m_DispList, m_pView, image);
    {
        CProgressGauge gauge(u"Modifying Pixels...", GAUGE_TIME_ESTIMATE, 100);
        pxm::GCachedBitmap* bitmap = GetBackdropWritableBitmap(*image);
        // Nothing changes (table, pixels, stored rules) unless the pixels can be had.
        if (!bitmap || !bitmap->IsValid()) {
            ReportFailure(u"The image has no pixels to change.");
            return;
        }
        {
            // The probe only finds out whether the row cache can be set up; it is gone again
            // before the rules are applied.
            CBitmapPixelAccess probe(bitmap, false);
            if (!probe.SetCacheSize(AtLeastOneRow(50, *bitmap), 0)) {
                ReportFailure(u"There is not enough memory to hold the image's rows.");
                return;
            }
        }
        // An indexed image has its colours in the table, so the rules are applied there first. The
        // pixel pass below follows for either kind of image.
        if (pxm::IsIndexedFormat(bitmap->GetColorFormat())) {
            const int NUM_COLORS = bitmap->GetNumColorTableItems();
            Passert(NUM_COLORS > 0);
            ApplyColorRulesToTable(*bitmap, m_rules);
        }
        gauge.SetFraction(0.25);
        // The chain stops at the first failure. m_bLastAllOpaque is set only once the rules have
        // been applied; with the box unchecked the second half is then true without further work.
        // The opaque pass comes after the rules, so it also meets pixels they have just made
        // transparent.
        const bool ok = ApplyColorRulesToPixels(*bitmap, m_rules, nullptr) &&
                        (!(m_bLastAllOpaque = m_bAllOpaque != FALSE) || MakeAllPixelsOpaque(*bitmap, nullptr));
        if (!ok) {
            ReportFailure(u"There is not enough memory to hold the image's rows.");
            return;
        }
        GPlxProgress progress(u"Updating Image...", GAUGE_TIME_ESTIMATE, 100);
        image->GetImage()->CommitAll(&progress);
    }
    // Reached only on success; the next dialog opened on this image starts from this list.
    image->m_ColorChanges = m_rules;
    if (m_pView) m_pView->Redraw();
    m_pDoc->UpdateAllViews(m_pView, 0, nullptr);
}

// The base class's OnOK is not called: the dialog is modeless, so it is hidden here and destroyed
// later through the tool that owns it.
void CTransparentDlg::OnOK()
{
    Busy busy(this);
    ShowWindow(SW_HIDE);
    UpdateData(TRUE);
    // m_savedRules holds the list as last applied from this dialog and is empty before that. Apply
    // followed directly by OK therefore does not apply twice, whereas moving a tolerance from 10
    // to 11 in between does cause another application.
    if (m_bAllOpaque != m_bLastAllOpaque || m_rules != m_savedRules) {
        // The document update at its end may end the tool; the dialog lives on until this returns.
        ApplyRules();
    }
    if (m_pDoc) {
        // Changing the tool may end the one that owns this dialog. The Busy object above makes
        // Release wait, so the members can still be used on the next line.
        m_pDoc->PushStandardTool(CPlotixDoc::TOOL_SELECT);
        m_pDoc->UpdateAllViews(nullptr, 0, nullptr);
    }
}

void CTransparentDlg::OnCancel()
{
    Busy busy(this);
    // The Undo commands are posted, not sent, so they run after this handler has returned. Three
    // applications give three commands; with none the dialog is merely hidden.
    if (m_pView)
        for (int i = 0; i < m_nApplyCount; ++i) m_pView->PostMessage(WM_COMMAND, ID_EDIT_UNDO, 0);
    ShowWindow(SW_HIDE);
}

// ---------------------------------------------------------------------------

CTransColorTool::CTransColorTool(CPlotixDoc* doc, CPlotixView* view)
    : CTool(ID_TOOL_TRANS_COLOR), m_pDoc(doc), m_pDlg(std::make_unique<CTransparentDlg>(doc, view))
{
    m_hCursor = CursorFor(kPickCursorId);
    m_pDlg->CreateAndShow();
    // The grid stays off for the life of the tool; the destructor switches it on again.
    if (CPlxDocDataView* data = CPlxDocDataView::GetInstance()) data->DisableGrid();
}

CTransColorTool::~CTransColorTool()
{
    // The selection tool is pushed only when the document already has some other tool current. If
    // this tool is still the current one, or there is none, the document's tool is left alone.
    if (m_pDoc && m_pDoc->GetTool() && m_pDoc->GetTool() != this) m_pDoc->PushStandardTool(CPlotixDoc::TOOL_SELECT);
    if (CPlxDocDataView* data = CPlxDocDataView::GetInstance()) data->EnableGrid();
    // The destructor may be running inside one of the dialog's own handlers, for instance through
    // the document update in OnOK, so the dialog is handed to Release instead of being deleted
    // directly.
    CTransparentDlg::Release(std::move(m_pDlg));
}

// Only the cursor changes here. Whether a click zooms or picks is decided by the flags that come
// with the click.
void CTransColorTool::OnKeyDown(CPlotixView*, UINT nChar, UINT, UINT)
{
    UINT cursor = 0;
    if (nChar == VK_SHIFT) cursor = kZoomInCursorId;
    if (nChar == VK_CONTROL) cursor = kZoomOutCursorId;
    if (nChar == VK_MENU) cursor = kPickCursorId;
    if (cursor && m_pDoc) m_pDoc->SetCursor(CursorFor(cursor));
}

void CTransColorTool::OnKeyUp(CPlotixView*, UINT nChar, UINT, UINT)
{
    if ((nChar == VK_SHIFT || nChar == VK_CONTROL || nChar == VK_MENU) && m_pDoc)
        m_pDoc->SetCursor(CursorFor(kPickCursorId));
}

void CTransColorTool::OnLButtonDown(CPlotixView* view, UINT flags, const CPoint& point)
{
    // Clicks off the page are ignored, zooming ones included.
    if (view && !view->IsInPage(point)) return;
    // Shift is tested first, so with both keys held the view zooms in.
    if (flags & MK_SHIFT) {
        ZoomActiveView(point, 2.0);
        return;
    }
    if (flags & MK_CONTROL) {
        ZoomActiveView(point, 0.5);
        return;
    }
    // m_pBitmap is filled in by StartModifyImageColors after the tool has been pushed; until then
    // a click picks nothing.
    if (!m_pBitmap || !m_pDlg) return;
    DPoint2 p(point.x, point.y);
    m_pBitmap->LogicalToPixel(&p, 1);
    // Floor finds the pixel that contains the point: 12.9 gives 12, and -0.3 gives -1, where a
    // plain cast would give 0 and take a point outside the image for its first column.
    const PixelBGRA c = GetObjectPixelColor(*m_pBitmap, static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)));
    m_pDlg->SetCurrentColor(RGB(c.r, c.g, c.b));
}

// Together with the left button this fills a list without leaving the image: pick a colour, add a
// rule with Shift and the right button, pick the next colour. Without Shift the existing rules are
// visited in turn.
void CTransColorTool::OnRButtonDown(CPlotixView*, UINT flags, const CPoint&)
{
    if (!m_pDlg) return;
    if (flags & MK_SHIFT)
        m_pDlg->AddRule();
    else
        m_pDlg->NextRule();
}

// Any command that reaches the tool ends it, whatever its id.
bool CTransColorTool::OnCommand(CPlotixView*, UINT)
{
    EndTool();
    return true;
}

// Document updates end the tool, except those caused by the Apply button.
void CTransColorTool::OnDocumentUpdated()
{
    if (m_pDlg && m_pDlg->m_bApplying) return;
    EndTool();
}

// ---------------------------------------------------------------------------

void StartModifyImageColors(CPlotixView& view, CDrawBitmapBase& image)
{
    CPlotixDoc* doc = view.GetDocument();
    auto* tool = new CTransColorTool(doc, &view);
    if (!doc->PushTool(tool)) return;
    // The tool samples this image, while the dialog finds its own through the document's
    // selection. The image passed in must therefore be the first selected object, or colours would
    // be picked from one image and applied to another.
    tool->m_pBitmap = dynamic_cast<CBitmapBackdrop*>(&image);
    Passert(tool->m_pBitmap);
    if (CTransparentDlg* dlg = tool->GetDialog()) {
        // OnInitDialog switches OK off for an image without stored rules; here it is enabled in
        // either case.
        dlg->EnableOK(true);
        dlg->SetFocus();
    }
}
