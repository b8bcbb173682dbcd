/*
 * Lets the user choose a line style from a drop-down button, whose panel shows a list of samples
 * and can pass on to the custom line dialog. Grid cells, global table indexes and style numbers
 * are separate numberings: the list's mask relates cells to table indexes, and GetStyle and
 * SetStyle relate those to style numbers. The button keeps the current style, and DoDropDown
 * copies it into the panel and takes the result back on OK. Button, list and panel hold a pointer
 * to the caller's table, which must be set before the button is drawn or opened and must outlive
 * its use.
 */
#include <plvc/LineStylePicker.h>

#include <plvc/DrawSamples.h>
#include <plvc/LibraryState.h>
#include <plvc/LineStyleEditDlg.h>
#include <plvc/LineStyleTable.h>

#include "LocalUtil.h"

#include <vtrender/LineStyle.h>

#include <QPainter>

namespace plvc {

using shrgui::CTableCtl;

IMPLEMENT_DYNAMIC(CLineStyleTabCtl, CTableCtl)
IMPLEMENT_DYNAMIC(CLineStyleButton, CDropButton)
IMPLEMENT_DYNAMIC(CLineStyleDlg, CDropDownPanel)

namespace {

const DlgTemplate kLineStylePanel = {
    CLineStyleDlg::IDD, nullptr, 91, 100, u"MS Sans Serif", 8,
    {{CLineStyleDlg::IDC_LABEL, DlgItemKind::Text, u"", 0, 0, 91, 10, SS_SUNKEN},
     {CLineStyleDlg::IDC_GRID, DlgItemKind::Custom, nullptr, 0, 10, 91, 76, WS_BORDER | WS_TABSTOP,
      shrgui::CTableCtl::kClassName},
     {CLineStyleDlg::IDC_CUSTOM, DlgItemKind::PushButton, u"&Custom...", 0, 87, 91, 12}}};

// Whether a kind passes a mask (1: none and stock, 2 dashed, 4 complex).
bool InMask(LINEITEM::LS_TYPE type, unsigned mask)
{
    switch (type) {
    case LINEITEM::LS_NONE:
    case LINEITEM::LS_STOCK: return mask & LINE_SHOW_STOCK;
    case LINEITEM::LS_DASHED: return mask & LINE_SHOW_DASHED;
    case LINEITEM::LS_COMPLEX: return mask & LINE_SHOW_COMPLEX;
    }
    return false;
}

// The length scale of complex samples: the height in thousandths of an inch, times 0.75.
double ComplexScale(CDC* dc, int height)
{
    // Without a device context 96 dpi is assumed. A height of 24 pixels at 96 dpi is 250
    // thousandths, which gives a scale of 187.5.
    const int dpi = dc ? dc->GetDeviceCaps(LOGPIXELSY) : 96;
    return dpi > 0 ? static_cast<double>(height) / dpi * 1000.0 * 0.75 : 0.0;
}

}  // namespace

// ---- the list

void CLineStyleTabCtl::Initialize(int rows, int columns, UINT labelId, UINT customId, int style,
                                  CLineStyleTable& table, UINT flags, unsigned mask)
{
    if (rows < 1 || columns < 1) InternalError(u"LineStyleTabCtl", 54);
    // The members are set before the base is initialised and SetStyle runs, because cell mapping
    // and drawing depend on m_table and m_mask.
    m_labelId = labelId;
    m_customId = customId;
    m_table = &table;
    m_mask = mask;
    CTableCtl::Initialize(rows, columns, GetGlobalLineStyleTable()->GetCount(mask), nullptr, nullptr, flags);
    SetStyle(style);
}

// Looks for the number among the global entries the mask lets through. If it is absent, the entry
// is taken from m_table, where 1004 means entry 4, or built from a stock name for 0 to 5, and then
// added to the global table. The caller's own dashed styles thus show up in the list.
void CLineStyleTabCtl::SetStyle(int style)
{
    CLineStyleTable* global = GetGlobalLineStyleTable();
    const int number = m_table ? m_table->LTtoLS(style) : style;
    int index = -1;
    for (int i = 0; i < global->GetSize(); ++i) {
        if (global->GetImaStyle(i) == number && InMask(global->GetType(i), m_mask)) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        LINEITEM item;
        bool haveItem = false;
        if (style >= 6) {
            if (m_table && style - 1000 >= 0 && style - 1000 < m_table->GetSize()) {
                m_table->Get(style - 1000, item);
                haveItem = true;
            }
        } else if (style >= 0) {
            item = LINEITEM(LoadResString(static_cast<UINT>(17876 + style)), style);
            haveItem = true;
        }
        if (haveItem) {
            index = global->Add(item, false, 11, 0);
            if (index < 0) InternalError(u"LineStyleTabCtl", 125);
            // The grid must know the larger count before the new entry's cell can be selected.
            SetCount(global->GetCount(m_mask));
        } else {
            index = 0;  // a number that names nothing shows the first entry
        }
    }
    // An entry of a kind the mask hides has no cell of its own, so the selection falls back to the
    // start of the list.
    if (index >= global->GetSize() || !InMask(global->GetType(index), m_mask)) index = 0;
    if (global->GetCount(m_mask) > 0) CTableCtl::SetCurSel(global->GetControlIndex(index, m_mask), true);
}

// Reading the style can change m_table: a dashed entry is added there unless the same name and
// dashes exist, and the result is its position in that table. A global entry numbered 1012 that
// lands at index 2 returns 1002. No selection returns 0.
int CLineStyleTabCtl::GetStyle()
{
    CLineStyleTable* global = GetGlobalLineStyleTable();
    const int index = global->GetTableIndex(CTableCtl::GetCurSel(), m_mask);
    if (index < 0) return 0;
    LINEITEM entry;
    global->Get(index, entry);
    const int number = entry.GetImaStyle();
    if (number < 6) return number;
    if (number >= 1000 && number < 5000) {
        if (!m_table) return number;
        const int owned = m_table->Add(entry, false, 11, 0);
        return owned >= 0 ? 1000 + owned : number;
    }
    if (!entry.GetNamePtr()[0]) return 5000;
    return 5000 + vtd::SystemCXLineStyles::Instance().MapNameToLegacyId(entry.GetNamePtr());
}

// Takes a global table index, not a cell, and GetCurSel returns one too. With six stock entries in
// front and a mask for dashed ones, table index 6 is cell 0.
void CLineStyleTabCtl::SetCurSel(int tableIndex)
{
    CTableCtl::SetCurSel(GetGlobalLineStyleTable()->GetControlIndex(tableIndex, m_mask), true);
}

int CLineStyleTabCtl::GetCurSel() const
{
    return GetGlobalLineStyleTable()->GetTableIndex(CTableCtl::GetCurSel(), m_mask);
}

void CLineStyleTabCtl::DrawItem(CDC* dc, int cell, const RECT& rect, UINT state)
{
    CLineStyleTable* global = GetGlobalLineStyleTable();
    const int index = global->GetTableIndex(cell, m_mask);
    if (index < 0 || !dc) return;
    CRect r(rect);
    // BF_ADJUST shrinks r to the inside of the raised edge, so the fill that follows does not
    // paint over it.
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    const bool selected = state & ODS_SELECTED;
    dc->FillSolidRect(r, GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    const int number = global->GetImaStyle(index);
    const double scale = number >= 5000 ? ComplexScale(dc, rect.bottom - rect.top) : 0.0;
    if (QPainter* p = dc->GetPainter()) {
        vtd::Graphics g(p);
        DrawLineStyle(g, number, index, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT), r, scale);
    }
    if (selected && (state & ODS_FOCUS)) DrawFocusRect(dc, &rect);
}

void CLineStyleTabCtl::OnSelChange(int cell)
{
    if (cell < 0) return;
    CLineStyleTable* global = GetGlobalLineStyleTable();
    const int index = global->GetTableIndex(cell, m_mask);
    CWnd* parent = GetParent();
    if (m_labelId && index >= 0) {
        CWnd* label = parent ? parent->GetDlgItem(static_cast<int>(m_labelId)) : nullptr;
        if (!label) InternalError(u"LineStyleTabCtl", 189);
        char16_t name[LINEITEM::kNameCapacity] = {};
        global->GetName(index, name, LINEITEM::kNameCapacity);
        label->SetWindowText(name);
    }
    // The custom dialog works with dash and space lengths, which a complex style does not offer,
    // so its button is disabled for that kind.
    if (m_customId && index >= 0) {
        if (CWnd* button = parent ? parent->GetDlgItem(static_cast<int>(m_customId)) : nullptr)
            button->EnableWindow(global->GetType(index) != LINEITEM::LS_COMPLEX);
    }
    CTableCtl::OnSelChange(index);
}

void CLineStyleTabCtl::OnDrag(int from, int to)
{
    CLineStyleTable* global = GetGlobalLineStyleTable();
    // Both indexes are taken before anything moves, since Remove shifts the later entries.
    // Dragging 2 to 5 puts the entry right after the old 5, and dragging 5 to 2 puts it right
    // before the old 2.
    const int a = global->GetTableIndex(from, m_mask);
    const int b = global->GetTableIndex(to, m_mask);
    if (a >= 0 && b >= 0) {
        LINEITEM entry;
        global->Get(a, entry);
        global->Remove(a);
        // Duplicates must be allowed here: with flags 0 the search would match the first entry,
        // and the removed one would not be put back.
        global->Insert(b, entry, true, 0, 0);
    }
    CTableCtl::OnDrag(from, to);
}

void CLineStyleTabCtl::SetToolInfo(int cell, shrgui::TABLETOOLINFO& tool)
{
    CLineStyleTable* global = GetGlobalLineStyleTable();
    const int index = global->GetTableIndex(cell, m_mask);
    if (index < 0) return;
    char16_t name[LINEITEM::kNameCapacity] = {};
    global->GetName(index, name, LINEITEM::kNameCapacity);
    if (!name[0]) return;
    switch (global->GetType(index)) {
    case LINEITEM::LS_STOCK: tool.text.Format(u"Stock: %s", name); break;
    case LINEITEM::LS_DASHED: tool.text.Format(u"Dashed: %s", name); break;
    case LINEITEM::LS_COMPLEX: tool.text.Format(u"Complex: %s", name); break;
    default: tool.text = name; break;
    }
    tool.module = nullptr;
}

// ---- the button

int CLineStyleButton::PenStyleOf(int style)
{
    if (style >= 1000 && style <= 4999) return 3;
    if (style >= 5000) return 4;
    if (style == 5) return 0;
    return style + 1;
}

// Notifies even though no user acted, so the owner's handler runs during its own initialisation
// and must cope with that.
void CLineStyleButton::Initialize(int style, CLineStyleTable& table, UINT ownerId)
{
    m_style = style;
    m_table = &table;
    m_ownerId = ownerId;
    Invalidate();
    SendNotification(BN_VALUECHANGED);
}

// The notification goes out even if the style is unchanged or redraw is false.
void CLineStyleButton::SetStyle(int style, bool redraw)
{
    m_style = style;
    if (redraw) Invalidate();
    SendNotification(BN_VALUECHANGED);
}

void CLineStyleButton::DrawItem(LPDRAWITEMSTRUCT drawItem)
{
    if (!m_table) InternalError(u"LineStyleButton", 81);
    CDropButton::DrawItem(drawItem);
    CDC* dc = drawItem ? mfcwnd::DCFromHandle(drawItem->hDC) : nullptr;
    if (!dc) return;
    CRect r(drawItem->rcItem);
    // Style 5 is shown as text instead of a sample and needs no table entry.
    if (m_style == 5) {
        DrawInvisibleText(dc, r);
        return;
    }
    dc->FillSolidRect(r, GetSysColor(COLOR_WINDOW));
    FrameRect(dc, &r, GetStockBrush(BLACK_BRUSH));
    r.DeflateRect(1, 1);
    CLineStyleTable* global = GetGlobalLineStyleTable();
    const int number = m_table->LTtoLS(m_style);
    int index = m_style;
    double scale = 0.0;
    if (number >= 1000 && number < 5000) {
        index = m_style - 1000;
    } else if (number >= 5000) {
        // Treats the complex styles as the last entries, the order Import leaves. With 30 entries
        // and 10 library styles, 5002 gives 30 - 10 + 2 = 22.
        index = global->GetCount(7) - static_cast<int>(vtd::SystemCXLineStyles::Instance().GetCount()) + (number - 5000);
        scale = ComplexScale(dc, r.Height());
    }
    // a number that names no entry draws no sample
    if (index < 0 || index >= global->GetSize()) return;
    if (QPainter* p = dc->GetPainter()) {
        vtd::Graphics g(p);
        DrawLineStyle(g, number, index, GetSysColor(COLOR_WINDOWTEXT), r, scale);
    }
}

// Returns true when m_style was taken from the panel or the editor. A cancelled panel means either
// a plain dismissal or a request for the custom dialog, and m_customRequested tells them apart.
// The editor opens only after the panel's modal loop has ended.
bool CLineStyleButton::DoDropDown()
{
    if (!m_table) InternalError(u"LineStyleButton", 128);
    CLineStyleDlg panel;
    panel.m_pOwner = this;
    panel.m_pTable = m_table;
    panel.m_style = m_style;
    panel.m_callback = m_callback;
    panel.m_callbackContext = m_callbackContext;
    if (panel.DoModal() == IDOK) {
        m_style = panel.m_style;
        return true;
    }
    if (!panel.m_customRequested) return false;
    CLineStyleEditDlg editor(nullptr);
    editor.SetTable(m_table);
    editor.SetLineType(m_style);
    if (editor.DoModal() != IDOK) return false;
    m_style = editor.GetLineType();
    return true;
}

// ---- the panel

BEGIN_MESSAGE_MAP(CLineStyleDlg, CDropDownPanel)
ON_COMMAND(CLineStyleDlg::IDC_CUSTOM, OnLineStyleCustom)
ON_NOTIFY(shrgui::TCN_CLICK, CLineStyleDlg::IDC_GRID, OnTableClick)
END_MESSAGE_MAP()

CLineStyleDlg::CLineStyleDlg(CWnd*) : CDropDownPanel(kLineStylePanel, nullptr) {}

BOOL CLineStyleDlg::OnInitDialog()
{
    if (!m_pOwner || !m_pTable) InternalError(u"LineStyleButton", 200);
    m_pOwnerButton = m_pOwner;
    if (!CDropDownPanel::OnInitDialog()) return FALSE;
    // Must follow the base call, whose data exchange attaches m_grid to its window. The panel is
    // shown once the grid is filled.
    m_grid.Initialize(6, 1, IDC_LABEL, IDC_CUSTOM, m_style, *m_pTable, 16, LINE_SHOW_ALL);
    ShowAsDropDown();
    return TRUE;
}

void CLineStyleDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDC_GRID, m_grid);
    // The style is read only when saving, because GetStyle may add an entry to the table; a
    // dismissed panel leaves the table as it was.
    if (dx->m_bSaveAndValidate) m_style = m_grid.GetStyle();
}

void CLineStyleDlg::OnLineStyleCustom()
{
    // The flag must be set before the panel closes as cancelled, since it is all that
    // distinguishes this from a dismissal.
    m_customRequested = true;
    PostCommand(IDCANCEL);
}

void CLineStyleDlg::OnTableClick(NMHDR*, LRESULT* result)
{
    // With a callback the style is read and reported at once, then the panel closes as cancelled,
    // so DoDropDown returns false and leaves the button's style alone. Without one, IDOK leads
    // through DoDataExchange, which reads the grid.
    if (m_callback) {
        m_style = m_grid.GetStyle();
        m_callback(m_callbackContext, m_style);
        PostCommand(IDCANCEL);
    } else {
        PostCommand(IDOK);
    }
    if (result) *result = 0;
}

}  // namespace plvc
