/*
 * Edits dashed line styles as alternating dash and space lengths and adds, replaces, removes or
 * reorders entries of the global style table shown in a grid. GetItem builds an entry from the
 * fields for the buttons, the sample and the commands, and SetItem loads the selected entry back
 * into the fields. The caller must set m_pTable before the dialog opens. On OK the pattern goes
 * into m_pTable and m_lineType becomes 1000 plus its index, or the grid's selection supplies the
 * style when the fields hold no valid pattern. Changes to the global table set m_modified, which
 * makes OK offer to export them.
 */
#include <plvc/LineStyleEditDlg.h>

#include <mfcwnd/Dialog.h>
#include <mfcwnd/DialogProc.h>

#include <plvc/LibraryState.h>
#include <plvc/LineStyleTable.h>

#include "DialogFields.h"
#include "LocalUtil.h"

#include <plotix_err/ErrorReporter.h>

#include <QLineEdit>

#include <algorithm>
#include <vector>

namespace plvc {

using shrgui::CDialogEx;

IMPLEMENT_DYNAMIC(CLineStyleEditDlg, CDialogEx)

namespace {

using D = CLineStyleEditDlg;
// With UDS_AUTOBUDDY a spin attaches to the window created just before it, so each UpDown item
// must directly follow its Edit item in the list.
constexpr DWORD kSpinStyle = UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_ARROWKEYS;

// Five rows of a dash field and a space field, each with its spin.
std::vector<DlgItem> Items()
{
    std::vector<DlgItem> items = {{-1, DlgItemKind::Text, u"Dashes", 10, 8, 40, 8},
                                  {-1, DlgItemKind::Text, u"Spaces", 66, 8, 40, 8}};
    // A row takes four ids: dash edit, its spin, space edit, its spin. Row 2 starts at
    // IDC_FIRST_FIELD + 8 and y = 52.
    for (int row = 0; row < 5; ++row) {
        const int y = 20 + row * 16;
        const int id = D::IDC_FIRST_FIELD + row * 4;
        items.push_back({id, DlgItemKind::Edit, u"", 10, y, 50, 12});
        items.push_back({id + 1, DlgItemKind::UpDown, nullptr, 50, y, 10, 12, kSpinStyle});
        items.push_back({id + 2, DlgItemKind::Edit, u"", 66, y, 50, 12});
        items.push_back({id + 3, DlgItemKind::UpDown, nullptr, 106, y, 10, 12, kSpinStyle});
    }
    std::vector<DlgItem> rest = {
        {-1, DlgItemKind::Text, u"&Name:", 10, 104, 28, 8},
        {D::IDC_NAME, DlgItemKind::Edit, u"", 40, 102, 76, 12},
        {D::IDC_ADD, DlgItemKind::PushButton, u"&Add to List  >>", 10, 120, 106, 14},
        {D::IDC_REPLACE, DlgItemKind::PushButton, u"&Replace  >>", 10, 136, 106, 14},
        {D::IDC_REMOVE, DlgItemKind::PushButton, u"Remove &From List", 10, 152, 106, 14},
        {D::IDC_GRID, DlgItemKind::Custom, nullptr, 124, 8, 90, 120, WS_BORDER | WS_TABSTOP,
         shrgui::CPaletteWnd::kClassName},
        {-1, DlgItemKind::Text, u"(Drag items to rearrange)", 124, 130, 90, 8},
        {-1, DlgItemKind::GroupBox, u"Sample", 124, 140, 90, 28},
        {D::IDC_SAMPLE, DlgItemKind::OwnerDrawButton, u"", 130, 151, 78, 12},
        {IDOK, DlgItemKind::DefPushButton, u"OK", 222, 8, 50, 14},
        {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 222, 26, 50, 14}};
    items.insert(items.end(), rest.begin(), rest.end());
    return items;
}

const DlgTemplate kCustomLine = {D::IDD, u"Custom Line", 280, 174, u"MS Sans Serif", 8, Items()};

// Counts edits only, so even k is a dash and odd k a space, and the matching spin is one id
// higher. k = 3 gives IDC_FIRST_FIELD + 6, the space field of the second row.
int FieldId(int k) { return D::IDC_FIRST_FIELD + 2 * k; }

// The length a field holds in thousandths of an inch; false when it holds no number.
bool ReadField(CWnd* dialog, int id, std::int32_t& mils)
{
    double value = 0;
    if (!ReadDlgItemDouble(dialog, id, value)) return false;
    mils = PageUnitsToMils(value);
    return true;
}

}  // namespace

BEGIN_MESSAGE_MAP(CLineStyleEditDlg, CDialogEx)
ON_BN_CLICKED(CLineStyleEditDlg::IDC_ADD, OnAdd)
ON_BN_CLICKED(CLineStyleEditDlg::IDC_REMOVE, OnRemove)
ON_BN_CLICKED(CLineStyleEditDlg::IDC_REPLACE, OnReplace)
ON_CONTROL_RANGE(EN_KILLFOCUS, CLineStyleEditDlg::IDC_FIRST_FIELD, CLineStyleEditDlg::IDC_LAST_FIELD, OnKillFocus)
ON_NOTIFY(shrgui::TCN_CLICK, CLineStyleEditDlg::IDC_GRID, OnTableClick)
ON_NOTIFY(shrgui::TCN_SELCHANGE, CLineStyleEditDlg::IDC_GRID, OnTableSelChange)
ON_NOTIFY(shrgui::TCN_DRAG, CLineStyleEditDlg::IDC_GRID, OnTableDrag)
END_MESSAGE_MAP()

CLineStyleEditDlg::CLineStyleEditDlg(CWnd* parent) : CDialogEx(kCustomLine, parent) {}

BOOL CLineStyleEditDlg::OnInitDialog()
{
    if (!m_pTable) InternalError(u"LineStyleEditDlg", __LINE__);
    if (CWnd* name = GetDlgItem(IDC_NAME))
        if (auto* edit = qobject_cast<QLineEdit*>(name->GetWidget())) edit->setMaxLength(kMaxName);
    if (!CDialogEx::OnInitDialog()) return FALSE;
    AfxEnableContextHelpButton(this);
    // IDC_NAME is passed as the grid's label, so selecting an entry also writes its name into the
    // name field. The 0 means there is no custom button to enable or disable. SetItem comes after
    // this because it reads the grid's selection.
    m_grid.Initialize(8, 1, IDC_NAME, 0, m_lineType, *m_pTable, shrgui::TCF_DRAG | 16, LINE_SHOW_DASHED);
    SetItem();
    return TRUE;
}

void CLineStyleEditDlg::DoDataExchange(CDataExchange* dx)
{
    CDialogEx::DoDataExchange(dx);
    DDX_Control(dx, IDC_GRID, m_grid);
    for (int k = 0; k < kFields; ++k)
        shrgui::DDX_SpinPageUnits(dx, FieldId(k) + 1, m_spins[k], PageUnitsSpinCode(), 0.0, 1.0, 0.01, 3,
                                  shrgui::WRAP_STOP);
}

// Reads the fields up to the first zero, which ends the pattern. An unreadable or negative field
// ends it too and makes the result false, as does an empty pattern. The item is filled in either
// way, so EnableButtons can look at the count even after a failure.
bool CLineStyleEditDlg::GetItem(LINEITEM& item, bool normalise)
{
    std::vector<std::int32_t> lengths;
    bool ok = true;
    for (int k = 0; k < kFields; ++k) {
        std::int32_t mils = 0;
        if (!ReadField(this, FieldId(k), mils) || mils < 0) {
            ok = false;
            break;
        }
        if (mils == 0) break;
        lengths.push_back(std::min<std::int32_t>(mils, 32767));  // a dash length is 16 bits
    }
    if (lengths.empty()) ok = false;
    if (normalise) {
        // Lengths alternate dash and space when the pattern repeats, so an odd count would swap
        // their roles on every pass. Repeating the last length evens it: 50, 20, 30 becomes 50,
        // 20, 30, 30. A single 50 becomes 50, 50 and the next step shortens it to 50 again, which
        // draws the same line.
        if (lengths.size() % 2 == 1) lengths.push_back(lengths.back());
        if (lengths.size() == 2 && lengths[0] == lengths[1]) lengths.pop_back();
        if (lengths.size() > static_cast<size_t>(LINEITEM::kMaxDashes)) lengths.resize(LINEITEM::kMaxDashes);
    }
    item.EmptyObject();
    item.m_imaStyle = -1;  // numbered when it goes into a table
    item.m_numDash = static_cast<std::int16_t>(lengths.size());
    for (size_t i = 0; i < lengths.size(); ++i) item.m_dash[i] = static_cast<std::int16_t>(lengths[i]);
    CString name;
    if (CWnd* field = GetDlgItem(IDC_NAME)) field->GetWindowText(name);
    const int n = std::min(name.GetLength(), kMaxName);
    std::copy_n(name.GetString(), n, item.m_name);
    item.m_name[n] = 0;
    return ok;
}

// Fields past the entry's last length are set to 0, the value GetItem takes as the end of the
// pattern. EnableButtons must follow, since it reads the fields just written.
void CLineStyleEditDlg::SetItem()
{
    CLineStyleTable* global = GetGlobalLineStyleTable();
    LINEITEM entry;
    const int index = m_grid.GetCurSel();
    if (index >= 0 && index < global->GetSize()) global->Get(index, entry);  // else the empty entry
    for (int k = 0; k < kFields; ++k)
        SetDlgItemLength(this, FieldId(k), static_cast<std::int32_t>(k < entry.m_numDash ? entry.m_dash[k] : 0), 3);
    if (CWnd* name = GetDlgItem(IDC_NAME)) name->SetWindowText(entry.m_name);
    EnableButtons();
    if (CWnd* sample = GetDlgItem(IDC_SAMPLE)) sample->Invalidate();
}

void CLineStyleEditDlg::EnableButtons()
{
    LINEITEM item;
    // The result is ignored on purpose of the count below: a bad later field still leaves the
    // lengths before it, and one length is enough to enable Add.
    GetItem(item, false);
    const bool hasValue = item.m_numDash > 0;
    const int index = m_grid.GetCurSel();
    CLineStyleTable* global = GetGlobalLineStyleTable();
    // No selection counts as stock, so Replace and Remove are enabled only for an existing entry
    // numbered 1000 or higher.
    const bool stock = index < 0 || index >= global->GetSize() || global->GetImaStyle(index) < 1000;
    EnableDlgItems(this, IDC_ADD, IDC_ADD, hasValue);
    EnableDlgItems(this, IDC_REPLACE, IDC_REPLACE, hasValue && !stock);
    EnableDlgItems(this, IDC_REMOVE, IDC_REMOVE, !stock);
    // Fields open one after another. With lengths 50 and 0 the first two fields are enabled and
    // the third is not, because the second holds less than 1.
    bool before = true;  // every field before holds at least 1
    for (int k = 0; k < kFields; ++k) {
        EnableDlgItems(this, FieldId(k), FieldId(k) + 1, before || k == 0);
        std::int32_t mils = 0;
        if (!ReadField(this, FieldId(k), mils) || mils < 1) before = false;
    }
}

void CLineStyleEditDlg::OnKillFocus(UINT id)
{
    static bool checking = false;  // the message box of a refusal takes the focus too
    // The message map's id range also covers the spins, which sit at odd offsets and are passed
    // over here.
    if (checking || (id - IDC_FIRST_FIELD) % 2 != 0) return;
    checking = true;
    std::int32_t mils = 0;
    const int mode = id == IDC_FIRST_FIELD ? 3 : 2;
    if (GetDlgItemLengthChecked(this, static_cast<int>(id), mils, mode, 0, 5000)) {
        if (CWnd* sample = GetDlgItem(IDC_SAMPLE)) sample->Invalidate();
        EnableButtons();
        // EnableButtons may have disabled the control that was to receive the focus. If no window
        // holds it, the name field takes it.
        if (!CWnd::GetFocus())
            if (CWnd* name = GetDlgItem(IDC_NAME)) name->SetFocus();
    } else {
        mfcwnd::ReturnFocusToItem(this, static_cast<int>(id), u"0.01");
    }
    checking = false;
}

void CLineStyleEditDlg::OnAdd()
{
    LINEITEM item;
    if (!GetItem(item, true)) return;
    CLineStyleTable* global = GetGlobalLineStyleTable();
    // The number follows from the count of dashed entries: with 12 of them the new one gets 1012.
    // The cap at 4999 keeps it below the complex range, which starts at 5000.
    item.m_imaStyle = static_cast<std::int16_t>(std::min(1000 + global->GetCount(LINE_SHOW_DASHED), 4999));
    // Flags 11 make Add look for an entry with the same name, ignoring case, and the same dashes.
    // If there is one, its index comes back and the grid selects it instead of gaining a second
    // copy.
    const int index = global->Add(item, false, 11, 0);
    if (index < 0) return;
    m_grid.SetCount(global->GetCount(LINE_SHOW_DASHED));
    m_grid.SetCurSel(index);
    m_modified = true;
}

void CLineStyleEditDlg::OnReplace()
{
    const int index = m_grid.GetCurSel();
    LINEITEM item;
    if (index < 0 || !GetItem(item, true)) return;
    CLineStyleTable* global = GetGlobalLineStyleTable();
    // GetItem leaves the number at -1, which would make Replace register the style anew. Copying
    // the old number keeps the entry's identity.
    item.m_imaStyle = static_cast<std::int16_t>(global->GetImaStyle(index));
    global->Replace(index, item);
    m_grid.Invalidate();
    m_modified = true;
}

void CLineStyleEditDlg::OnRemove()
{
    const int index = m_grid.GetCurSel();
    if (index < 0) return;
    CLineStyleTable* global = GetGlobalLineStyleTable();
    global->Remove(index);
    m_grid.SetCount(global->GetCount(LINE_SHOW_DASHED));
    m_grid.Invalidate();
    // Once the grid has its new count, the fields are reloaded from whatever is selected now, so
    // they don't keep showing the removed entry.
    SetItem();
    m_modified = true;
}

void CLineStyleEditDlg::OnTableClick(NMHDR*, LRESULT* result)
{
    SetItem();
    if (result) *result = 0;
}

// A selection change updates the buttons but does not load the lengths into the fields; a click
// does that through OnTableClick.
void CLineStyleEditDlg::OnTableSelChange(NMHDR*, LRESULT* result)
{
    EnableButtons();
    if (result) *result = 0;
}

// The grid moves the entry in the global table itself, so all that remains here is to note the
// change for DoSaveChanges.
void CLineStyleEditDlg::OnTableDrag(NMHDR*, LRESULT* result)
{
    m_modified = true;
    if (result) *result = 0;
}

// Add stores the pattern in m_pTable or finds the same name and dashes there; index 3 gives line
// type 1003. Without a valid pattern GetStyle decides, and that call may itself copy the selected
// entry into m_pTable.
void CLineStyleEditDlg::OnOK()
{
    LINEITEM item;
    if (GetItem(item, true)) {
        const int index = m_pTable->Add(item, false, 11, 0);
        if (index == -1) return;
        m_lineType = 1000 + index;
    } else {
        m_lineType = m_grid.GetStyle();
    }
    DoSaveChanges();
    CDialogEx::OnOK();
}

void CLineStyleEditDlg::DoSaveChanges()
{
    if (!m_modified) return;
    const int answer = plotix_err::CErrorReporter::Instance().WarnMsg(
        plotix_err::CErrorReporter::STYLE_YESNO, CString(u"Make line table changes permanent?"), nullptr,
        u"LineStyleEditDlg", __LINE__);
    if (answer == IDYES) GetGlobalLineStyleTable()->Export(nullptr);
}

void CLineStyleEditDlg::OnDrawItem(int controlId, LPDRAWITEMSTRUCT drawItem)
{
    if (controlId != IDC_SAMPLE || !drawItem || !(drawItem->itemAction & ODA_DRAWENTIRE)) {
        CDialogEx::OnDrawItem(controlId, drawItem);
        return;
    }
    CDC* dc = mfcwnd::DCFromHandle(drawItem->hDC);
    if (!dc) return;
    const RECT& r = drawItem->rcItem;
    dc->FillSolidRect(r, GetSysColor(COLOR_WINDOW));
    const int y = r.top + (r.bottom - r.top) / 2;
    LINEITEM item;
    if (GetItem(item, true)) {
        const int dpi = dc->GetDeviceCaps(LOGPIXELSX);
        std::vector<int> px;
        // Thousandths of an inch become pixels, rounded: 50 at 96 dpi is 4.8, so 5. The minimum of
        // 1 matters, because a zero width would keep the loop below from moving forward. GetItem
        // returned true, so there is at least one length and the modulo has a divisor.
        for (int i = 0; i < std::min<int>(item.m_numDash, LINEITEM::kMaxDashes); ++i)
            px.push_back(std::max(1, MulDiv(item.m_dash[i], dpi, 1000)));
        int x = r.left;
        bool draw = true;
        for (size_t i = 0; x < r.right; ++i) {
            const int end = x + px[i % px.size()];
            // The last segment is cut at the right edge, so a long dash does not run out of the
            // sample.
            const POINT line[2] = {{x, y}, {std::min(end, static_cast<int>(r.right)), y}};
            if (draw) dc->Polyline(line, 2);
            if (end >= r.right) break;
            x = end;
            draw = !draw;
        }
    } else {
        const int index = m_grid.GetCurSel();
        CLineStyleTable* global = GetGlobalLineStyleTable();
        // Without a valid pattern a full line is drawn if the selected entry has number 0;
        // otherwise the sample stays blank.
        if (index >= 0 && index < global->GetSize() && global->GetImaStyle(index) == 0) {
            const POINT line[2] = {{r.left, y}, {r.right, y}};
            dc->Polyline(line, 2);
        }
    }
    CDialogEx::OnDrawItem(controlId, drawItem);
}

}  // namespace plvc
