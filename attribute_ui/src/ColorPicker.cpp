/*
 * Lets the user pick a colour from a button's drop-down grid, from the full colour editor or in a
 * small dialog around such a button. The button runs the panel modally: IDOK means a grid pick,
 * while a cancel with m_customRequested set makes the button open the full editor. Grid cells are
 * indexes into the global colour table, so dragging a cell or showing an unlisted colour changes
 * the table that other users of it see.
 */
#include <plvc/ColorPicker.h>

#include <mfcwnd/DialogProc.h>

#include <plvc/ColorTable.h>
#include <plvc/LibraryState.h>

#include "DialogFields.h"
#include "LocalUtil.h"

#include <commonlib/StringConvert.h>

#include <QPainter>

#include <cstdio>

namespace plvc {

using shrgui::CDialogEx;
using shrgui::CTableCtl;

IMPLEMENT_DYNAMIC(CColorButton, CDropButton)
IMPLEMENT_DYNAMIC(CColorTabCtl, CTableCtl)
IMPLEMENT_DYNAMIC(CColorDlg, CDropDownPanel)
IMPLEMENT_DYNAMIC(CColorEditDlg, CBCGPColorDialog)
IMPLEMENT_DYNAMIC(CColorSelectDlg, CDialogEx)

namespace {

const DlgTemplate kColorPanel = {
    CColorDlg::IDD, nullptr, 107, 113, u"MS Sans Serif", 8,
    {{CColorDlg::IDC_LABEL, DlgItemKind::Text, u"", 0, 0, 107, 10, SS_SUNKEN},
     {CColorDlg::IDC_GRID, DlgItemKind::Custom, nullptr, 0, 9, 107, 90, WS_BORDER | WS_TABSTOP,
      shrgui::CTableCtl::kClassName},
     {CColorDlg::IDC_CUSTOM, DlgItemKind::PushButton, u"&Custom...", 0, 100, 107, 12}}};

const DlgTemplate kSelectColor = {
    CColorSelectDlg::IDD, u"Select Color", 157, 44, u"MS Sans Serif", 8,
    {{-1, DlgItemKind::Text, u"Color:", 7, 9, 36, 8},
     {CColorSelectDlg::IDC_COLOR, DlgItemKind::OwnerDrawButton, u"", 46, 7, 44, 14},
     {CColorSelectDlg::IDC_OPACITY_LABEL, DlgItemKind::Text, u"Opacity: ", 7, 26, 36, 8},
     {CColorSelectDlg::IDC_OPACITY, DlgItemKind::Edit, u"", 46, 23, 44, 14},
     {IDOK, DlgItemKind::DefPushButton, u"OK", 100, 7, 50, 14},
     {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 100, 24, 50, 14}}};

// The rectangle (left, top) to (right - 1, bottom - 1) filled with the
// colour and outlined with the default black pen.
void DrawSwatch(CDC* dc, const RECT& r, COLORREF color)
{
    QPainter* p = dc ? dc->GetPainter() : nullptr;
    // The swatch leaves out the last column and row, so a 20 by 10 rectangle gives a 19 by 9 box,
    // and one a single pixel wide or high gives nothing.
    if (!p || r.right - 1 <= r.left || r.bottom - 1 <= r.top) return;
    const QRect box(r.left, r.top, r.right - 1 - r.left, r.bottom - 1 - r.top);
    p->fillRect(box, mfcwnd::ToQColor(color));
    p->save();
    p->setPen(QPen(Qt::black, 0));
    p->setBrush(Qt::NoBrush);
    // drawRect with a one-pixel pen reaches one pixel beyond the given width and height; shrinking
    // the box keeps the outline on the edge of the fill.
    p->drawRect(box.adjusted(0, 0, -1, -1));
    p->restore();
}

}  // namespace

// ---- colour button

void CColorButton::Initialize(shr::Color4b color, bool flag, UINT ownerId)
{
    m_color = color;
    m_color.a = 255;
    m_flag = flag;
    m_ownerId = ownerId;
}

void CColorButton::DrawItem(LPDRAWITEMSTRUCT drawItem)
{
    CDropButton::DrawItem(drawItem);
    if (drawItem) DrawSwatch(mfcwnd::DCFromHandle(drawItem->hDC), drawItem->rcItem, m_color.GetCOLORREF());
}

// Answers true only if m_color was set here, which Drop turns into a notification. When a callback
// is set, the panel hands the colour to it and cancels, so this answers false and leaves m_color
// alone.
bool CColorButton::DoDropDown()
{
    CColorDlg panel;
    panel.m_pOwner = this;
    panel.m_color = m_color;
    panel.m_callback = m_callback;
    panel.m_callbackContext = m_callbackContext;
    if (panel.DoModal() == IDOK) {
        m_color = panel.m_color;
        m_color.a = 255;
        return true;
    }
    // A cancelled panel is either a plain dismissal or the request for the full editor; only this
    // flag tells them apart.
    if (!panel.m_customRequested) return false;
    CColorEditDlg editor(m_color.GetCOLORREF(), 0, nullptr, nullptr);
    if (editor.DoModal() != IDOK) return false;
    m_color = shr::Color4b(editor.GetColor(), 255);
    return true;
}

// ---- colour grid

void CColorTabCtl::Initialize(int rows, int columns, UINT labelId, COLORREF color, UINT flags, BYTE)
{
    if (rows < 1 || columns < 1) InternalError(u"ColorTabCtl", 43);
    m_labelId = labelId;
    CTableCtl::Initialize(rows, columns, static_cast<int>(GetGlobalColorTable()->GetCount()), nullptr, nullptr, flags);
    SetColor(color);
}

// Selects the cell of this colour, matching by colour and not by name. An unlisted colour is first
// added at the end of the global table under a name such as "R10 G20 B30".
void CColorTabCtl::SetColor(COLORREF color)
{
    CColorTable* table = GetGlobalColorTable();
    COLORITEM item{};
    // Table searches compare the whole value, so the top byte is dropped to leave plain red, green
    // and blue.
    item.color = color & 0xFFFFFF;
    int index = table->Find(item, 2);
    if (index < 0) {
        char name[32];
        std::snprintf(name, sizeof name, "R%u G%u B%u", GetRValue(color), GetGValue(color), GetBValue(color));
        for (int i = 0; name[i] && i < 29; ++i) item.name[i] = static_cast<char16_t>(name[i]);
        index = table->Add(item, false);
    }
    if (index < 0) InternalError(u"ColorTabCtl", 96);
    // Add may have lengthened the table, so the grid has to learn the new count before a cell at
    // its end can be selected.
    SetCount(static_cast<int>(table->GetCount()));
    SetCurSel(index, true);
}

COLORREF CColorTabCtl::GetColor() const
{
    const int cell = GetCurSel();
    const CColorTable* table = GetGlobalColorTable();
    // Without a valid selection the answer is black, which a caller cannot tell from a black cell.
    return cell >= 0 && cell < table->GetCount() ? table->GetColor(cell) : 0;
}

void CColorTabCtl::DrawItem(CDC* dc, int cell, const RECT& rect, UINT state)
{
    // Selection and focus are kept from the base class and drawn below, after the swatch, which
    // would otherwise cover them.
    CTableCtl::DrawItem(dc, cell, rect, state & ~(ODS_SELECTED | ODS_FOCUS));
    const CColorTable* table = GetGlobalColorTable();
    if (cell < 0 || cell >= table->GetCount()) return;
    DrawSwatch(dc, rect, table->GetColor(cell));
    if (state & ODS_SELECTED) {
        if (state & ODS_FOCUS) DrawFocusRect(dc, &rect);
        CRect r(rect);
        // The two frames lie one and two pixels outside the cell, giving a thick border that hides
        // none of the swatch.
        r.InflateRect(1, 1);
        FrameRect(dc, &r, GetStockBrush(BLACK_BRUSH));
        r.InflateRect(1, 1);
        FrameRect(dc, &r, GetStockBrush(BLACK_BRUSH));
    }
}

void CColorTabCtl::OnSelChange(int cell)
{
    if (m_labelId) {
        CWnd* parent = GetParent();
        CWnd* label = parent ? parent->GetDlgItem(static_cast<int>(m_labelId)) : nullptr;
        if (!label) InternalError(u"ColorTabCtl", 119);
        char16_t name[31] = {};
        // A cell outside the table leaves the name empty, which clears the label.
        if (cell >= 0 && cell < GetGlobalColorTable()->GetCount()) GetGlobalColorTable()->GetName(cell, name, 31);
        label->SetWindowText(name);
    }
    CTableCtl::OnSelChange(cell);
}

void CColorTabCtl::OnDrag(int from, int to)
{
    CColorTable* table = GetGlobalColorTable();
    if (from >= 0 && from < table->GetCount() && to >= 0 && to < table->GetCount()) {
        COLORITEM item{};
        table->Get(from, item);
        // Removing first makes `to` the final index: moving 2 to 5 shifts entries 3 to 5 down by
        // one, and the entry lands at 5. Duplicates are allowed because Insert would otherwise
        // drop the entry when an equal one exists.
        table->Remove(from);
        table->Insert(to, item, true);
    }
    CTableCtl::OnDrag(from, to);
}

void CColorTabCtl::SetToolInfo(int cell, shrgui::TABLETOOLINFO& tool)
{
    const CColorTable* table = GetGlobalColorTable();
    if (cell < 0 || cell >= table->GetCount()) return;
    char16_t name[31] = {};
    table->GetName(cell, name, 31);
    if (!name[0]) return;
    tool.text = name;
    tool.module = nullptr;
}

// ---- colour panel

BEGIN_MESSAGE_MAP(CColorDlg, CDropDownPanel)
ON_COMMAND(CColorDlg::IDC_CUSTOM, OnCustomColor)
ON_NOTIFY(shrgui::TCN_CLICK, CColorDlg::IDC_GRID, OnTableClick)
END_MESSAGE_MAP()

CColorDlg::CColorDlg(CWnd*) : CDropDownPanel(kColorPanel, nullptr) {}

BOOL CColorDlg::OnInitDialog()
{
    // The owner is set by the button between construction and DoModal.
    if (!m_pOwner) InternalError(u"ColorButton", 164);
    m_pOwnerButton = m_pOwner;
    if (!CDropDownPanel::OnInitDialog()) return FALSE;
    // DoDataExchange attaches m_grid to its window, so the grid can be filled only after the base
    // class has initialised the dialog.
    m_grid.Initialize(8, 8, IDC_LABEL, m_color.GetCOLORREF(), 0, 0);
    ShowAsDropDown();
    return TRUE;
}

void CColorDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDC_GRID, m_grid);
    if (dx->m_bSaveAndValidate) m_color = shr::Color4b(m_grid.GetColor(), 255);
}

void CColorDlg::OnCustomColor()
{
    // Set before the cancel is posted, since the button reads it once DoModal returns.
    m_customRequested = true;
    PostCommand(IDCANCEL);
}

void CColorDlg::OnTableClick(NMHDR*, LRESULT* result)
{
    // A click ends the panel in one of three ways. A pending custom request still cancels; a
    // callback gets the colour at once and the panel cancels; otherwise IDOK lets the data
    // exchange fetch the grid's colour into m_color.
    if (m_customRequested) {
        PostCommand(IDCANCEL);
    } else if (m_callback) {
        // Cancelling saves no data, so the colour is read from the grid here.
        m_color = shr::Color4b(m_grid.GetColor(), 255);
        m_callback(m_callbackContext, m_color);
        PostCommand(IDCANCEL);
    } else {
        PostCommand(IDOK);
    }
    if (result) *result = 0;
}

// ---- full colour editor

CColorEditDlg::CColorEditDlg(COLORREF initial, DWORD flags, CWnd* parent, HPALETTE palette)
    : CBCGPColorDialog(initial, flags, parent, palette)
{
}

// OnOK and OnCancel clear the flag as well; clearing it here covers a dialog that ends without
// either, so the shared state does not stay set.
CColorEditDlg::~CColorEditDlg() { GetLibraryState().customCursor = false; }

BOOL CColorEditDlg::OnInitDialog()
{
    if (!CBCGPColorDialog::OnInitDialog()) return FALSE;
    GetLibraryState().customCursor = true;
    AfxEnableContextHelpButton(this);
    return TRUE;
}

void CColorEditDlg::OnOK()
{
    GetLibraryState().customCursor = false;
    CBCGPColorDialog::OnOK();
}

void CColorEditDlg::OnCancel()
{
    GetLibraryState().customCursor = false;
    CBCGPColorDialog::OnCancel();
}

// ---- "Select Color"

BEGIN_MESSAGE_MAP(CColorSelectDlg, CDialogEx)
ON_NOTIFY(BN_VALUECHANGED, CColorSelectDlg::IDC_COLOR, OnColorChange)
END_MESSAGE_MAP()

CColorSelectDlg::CColorSelectDlg(shr::Color4b& color, CWnd* parent, bool hideOpacity)
    : shrgui::CDialogEx(kSelectColor, parent),
      m_target(color),
      m_picked(color),
      m_opacityPercent(color.a * 100.0 / 255.0),
      m_hideOpacity(hideOpacity)
{
}

BOOL CColorSelectDlg::OnInitDialog()
{
    if (!shrgui::CDialogEx::OnInitDialog()) return FALSE;
    if (m_hideOpacity) ShowDlgItems(this, IDC_OPACITY_LABEL, IDC_OPACITY, FALSE);
    AfxEnableContextHelpButton(this);
    // The button is attached to its control during the data exchange, so it gets its colour after
    // the base class call.
    m_button.Initialize(m_target, false, IDD);
    return TRUE;
}

void CColorSelectDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDC_COLOR, m_button);
    if (m_hideOpacity) return;
    CWnd* field = GetDlgItem(IDC_OPACITY);
    if (!field) return;
    dx->PrepareEditCtrl(IDC_OPACITY);
    if (!dx->m_bSaveAndValidate) {
        CString text;
        // The percentage keeps its fraction while the field shows whole numbers: an alpha of 128
        // is held as about 50.2 and shown as "50%".
        text.Format(u"%.0f%%", m_opacityPercent);
        field->SetWindowText(text);
        return;
    }
    CString text;
    field->GetWindowText(text);
    // The field is filled with a percent sign, which must not reach the number parser.
    text.Replace(u"%", u" ");
    double value = 0;
    if (!shr::StringToDouble(text, value)) {
        DlgItemError(this, IDC_OPACITY, 17837);
        dx->Fail();
    }
    if (value < 0 || value > 100) {
        // The nearest limit replaces the typed number, so 150 becomes 100, but this exchange still
        // fails and the user has to confirm again.
        field->SetWindowText(value < 0 ? u"0" : u"100");
        DlgItemError(this, IDC_OPACITY, 17845, 0.0, 100.0);
        dx->Fail();
    }
    m_opacityPercent = value;
}

void CColorSelectDlg::OnColorChange(NMHDR*, LRESULT* result)
{
    // kept until OK: a cancelled dialog leaves the caller's colour alone
    m_picked = m_button.GetColor();
    m_hasPick = true;
    if (result) *result = 0;
}

void CColorSelectDlg::OnOK()
{
    // A failed exchange has already shown its message, and the dialog stays open. The caller's
    // colour is written only if the user picked one.
    if (!UpdateData(TRUE)) return;
    if (m_hasPick) m_target = m_picked;
    EndDialog(IDOK);
}

}  // namespace plvc
