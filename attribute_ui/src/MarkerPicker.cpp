/*
 * Lets the user pick a plot symbol's set, number, colour and size, either in a dialog or on a
 * property page. Both windows forward their notifications to the shared CMarkerAttribEditor, which
 * works on m_data and collects change bits in m_changed. Symbol and colour go into m_data at once,
 * the size is stored by Exchange when the fields are saved, and the set is stored by CommitSet on
 * OK. The grid CMarkerTabCtl previews the symbols and reports the chosen cell. The controls must
 * be attached by the data exchange before InitControls uses them.
 */
#include <plvc/MarkerPicker.h>

#include <plvc/DrawSamples.h>
#include <plvc/FontBundles.h>
#include <plvc/LibraryState.h>

#include "DialogFields.h"
#include "LocalUtil.h"
#include "PageSupport.h"

#include <mfcwnd/DialogProc.h>

#include <QComboBox>
#include <QPainter>

#include <algorithm>

namespace plvc {

using shrgui::CDialogEx;
using shrgui::CTableCtl;

IMPLEMENT_DYNAMIC(CMarkerTabCtl, CTableCtl)
IMPLEMENT_DYNAMIC(CMarkerAttribDlg, CDialogEx)
IMPLEMENT_DYNCREATE(CMarkerPropPage, CPropertyPage)

namespace {

using E = CMarkerAttribEditor;

// One layout serves both windows. The page leaves out OK and Cancel, because a property sheet
// supplies its own buttons.
std::vector<DlgItem> SymbolItems(bool withButtons)
{
    std::vector<DlgItem> items = {
        {-1, DlgItemKind::Text, u"Symbol S&et:", 6, 3, 60, 8},
        {E::IDC_SET, DlgItemKind::ComboBox, nullptr, 7, 13, 122, 120, CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL},
        {E::IDC_NUMBER, DlgItemKind::Text, u"", 7, 30, 122, 10, SS_SUNKEN},
        {E::IDC_GRID, DlgItemKind::Custom, nullptr, 7, 40, 122, 112, WS_BORDER | WS_TABSTOP,
         shrgui::CTableCtl::kClassName},
        {E::IDC_COLOR_LABEL, DlgItemKind::Text, u"&Color:", 138, 16, 24, 8},
        {E::IDC_COLOR, DlgItemKind::OwnerDrawButton, u"", 164, 13, 52, 14},
        {E::IDC_SIZE_LABEL, DlgItemKind::Text, u"Si&ze:", 138, 35, 24, 8},
        {E::IDC_SIZE, DlgItemKind::Edit, u"", 163, 34, 53, 12},
        {E::IDC_SIZE_SPIN, DlgItemKind::UpDown, nullptr, 205, 34, 10, 12, UDS_AUTOBUDDY | UDS_ALIGNRIGHT | UDS_ARROWKEYS}};
    if (withButtons) {
        items.push_back({IDOK, DlgItemKind::DefPushButton, u"OK", 142, 120, 74, 14});
        items.push_back({IDCANCEL, DlgItemKind::PushButton, u"Cancel", 142, 138, 74, 14});
    }
    return items;
}

const DlgTemplate kSymbolDialog = {CMarkerAttribDlg::IDD, u"Symbol Properties", 223, 159, u"MS Sans Serif", 8,
                                   SymbolItems(true)};
const DlgTemplate kSymbolPage = {CMarkerPropPage::IDD, u"Symbol Properties", 223, 159, u"MS Sans Serif", 8,
                                 SymbolItems(false)};

QComboBox* SetList(CWnd* self) { return ComboOf(self, E::IDC_SET); }

// The item data of the selected set, -1 when none is selected.
int SelectedSet(CWnd* self)
{
    QComboBox* list = SetList(self);
    if (!list || list->currentIndex() < 0) return -1;
    return static_cast<int>(list->currentData().toLongLong());
}

}  // namespace

// ---- the grid

void CMarkerTabCtl::Initialize(int rows, int columns, UINT labelId, int setIndex, int symbol, const CString& face,
                               UINT flags)
{
    // InternalError does not return, so the code below can count on at least one row and column,
    // and on a set index of -1 or more.
    if (rows < 1 || columns < 1) InternalError(u"MarkerTabCtl", 49);
    if (setIndex < -1) InternalError(u"MarkerTabCtl", 50);
    // A symbol above 255 is reported and replaced by the first cell: 300 shows "Bad symbol index
    // passed in (index=300)." and the grid starts at 0. Negative values pass this test.
    if (symbol > 255) {
        WarningBox(0, 17872, symbol);
        symbol = 0;
    }
    m_labelId = labelId;
    CTableCtl::Initialize(rows, columns, kCells, nullptr, nullptr, flags & ~4u);
    SetFont(face);
    SetMarker(symbol);
}

// With -1, DrawItem switches to the negative symbol codes. The face is left as it was but is not
// used while the index stays -1.
void CMarkerTabCtl::SetFont(int setIndex)
{
    m_setIndex = setIndex;
    Invalidate();
}

void CMarkerTabCtl::SetFont(const CString& face)
{
    // Any index other than -1 makes DrawItem use the face, so choosing a face must also leave the
    // -1 state.
    m_setIndex = 0;
    m_face = face;
    Invalidate();
}

void CMarkerTabCtl::SetColor(COLORREF color)
{
    m_color = color;
    // White symbols would vanish on a white ground, so they get a grey one. The mask limits the
    // comparison to the 24 colour bits.
    SetBkColor((color & 0xFFFFFF) == 0xFFFFFF ? RGB(192, 192, 192) : RGB(255, 255, 255));
}

void CMarkerTabCtl::DrawItem(CDC* dc, int cell, const RECT& rect, UINT state)
{
    CMarkerData marker;
    if (m_setIndex == -1) {
        marker.SetFace(CString());
        // Without a set, cells map to codes counting down from -1, with an empty face: cell 0 is
        // -1 and cell 4 is -5. Zero and above stay reserved for characters of a face.
        marker.SetCode(-1 - cell);
    } else {
        marker.SetFace(m_face);
        marker.SetCode(cell);
    }
    const COLORREF color = (state & ODS_SELECTED) ? GetSysColor(COLOR_HIGHLIGHTTEXT) : m_color;
    // The base class draws the cell first and the symbol goes on top; in the reverse order the
    // cell could cover it. A selected cell uses the highlight text colour, to stand out from the
    // highlight.
    CTableCtl::DrawItem(dc, cell, rect, state);
    QPainter* p = dc ? dc->GetPainter() : nullptr;
    if (!p) return;
    MarkerGC symbol(marker);
    // The shorter side sets the size, so the symbol fits in both directions: a cell of 24 by 20
    // gives 20.
    symbol.SetSize(std::min(rect.right - rect.left, rect.bottom - rect.top));
    vtd::Graphics g(p);
    const shr::Color4b c(color, 255);
    g.SetPen(vtd::Pen(c, 0.0));
    g.SetBrush(vtd::Brush(c));
    const shr::Vec2d centre((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    g.DrawMarkers(symbol, &centre, 1);
}

void CMarkerTabCtl::OnSelChange(int cell)
{
    // A label id of 0 means there is no label to update. Otherwise the label is looked up in the
    // parent window, and selecting cell 65 makes it read "Number 65".
    if (m_labelId) {
        if (CWnd* parent = GetParent())
            if (CWnd* label = parent->GetDlgItem(static_cast<int>(m_labelId))) {
                CString text;
                text.Format(u"Number %d", cell);
                label->SetWindowText(text);
            }
    }
    CTableCtl::OnSelChange(cell);
}

// ---- the shared editing

void CMarkerAttribEditor::InitControls(CWnd* self, UINT ownerId, UINT gridFlags)
{
    QComboBox* list = SetList(self);
    // The list is filled before the grid is set up, because SelectedSet reads the list's current
    // entry for the grid's Initialize call.
    FillFaceList(list, m_data.GetFace().GetString());
    m_colorButton.Initialize(m_data.GetFillColor(), m_colorFlag, ownerId);
    m_grid.Initialize(4, 5, IDC_NUMBER, SelectedSet(self), m_data.GetCode(), m_data.GetFace(), gridFlags);
    m_grid.SetColor(m_data.GetFillColor().GetCOLORREF());
    if (!m_enableSize) EnableDlgItems(self, IDC_SIZE_LABEL, IDC_SIZE_SPIN, FALSE);
    if (!m_enableColor) EnableDlgItems(self, IDC_COLOR_LABEL, IDC_COLOR, FALSE);
    // Cleared last, so that change bits set while the controls were being filled do not count as
    // edits by the user.
    m_changed = 0;
}

void CMarkerAttribEditor::Exchange(CDataExchange* dx, bool page)
{
    DDX_Control(dx, IDC_COLOR, m_colorButton);
    DDX_Control(dx, IDC_GRID, m_grid);
    shrgui::DDX_SpinPageUnits(dx, IDC_SIZE_SPIN, m_sizeSpin, PageUnitsSpinCode(), 0.01, 4.0, 0.01, 2,
                              shrgui::WRAP_AROUND);
    // Returns after the controls are attached, since the grid and colour button are needed even
    // when the size is locked. With the size locked, m_data keeps its value and the field is
    // neither filled nor checked.
    if (!m_enableSize) return;
    std::int32_t mils = 0;
    if (!dx->m_bSaveAndValidate) {
        // On loading, the page converts from logical units and the dialog shows the size as
        // stored. A size of 600 at 1200 units per inch shows as 500 mils on the page. The clamp
        // keeps the cast below within the range of a 32-bit integer.
        const double shown = page ? m_data.GetSize() * 1000.0 / GetLibraryState().logPerInch : m_data.GetSize();
        mils = static_cast<std::int32_t>(std::clamp(shown, -2147483648.0, 2147483647.0));
    }
    DDX_Length(dx, IDC_SIZE, mils, 2);
    DDV_LengthRange(dx, mils, 4, 0, 4000);
    if (dx->m_bSaveAndValidate) m_data.SetSize(page ? mils * 1000.0 : mils);
}

// Changes the preview only; the face in m_data stays as it was until CommitSet, so cancelling
// leaves it alone.
void CMarkerAttribEditor::SetChanged(CWnd* self)
{
    m_changed |= CHANGED_SET;
    QComboBox* list = SetList(self);
    if (SelectedSet(self) != -1 && list) m_grid.SetFont(CString(list->currentText().toStdU16String().c_str()));
    else m_grid.SetFont(-1);
}

void CMarkerAttribEditor::GridChanged()
{
    m_data.SetCode(m_grid.GetMarker());
    m_changed |= CHANGED_SYMBOL;
}

void CMarkerAttribEditor::ColorChanged()
{
    // The one colour button drives both fill and outline, so any difference between the two is
    // lost once a colour is picked. The grid is recoloured to match.
    m_data.SetFillColor(m_colorButton.GetColor());
    m_data.SetLineColor(m_colorButton.GetColor());
    m_grid.SetColor(m_colorButton.GetColor().GetCOLORREF());
    m_changed |= CHANGED_COLOR;
}

// Style 0 goes with a named face. With no set selected the style becomes -1 and the old face stays
// in m_data; GetLegacyData then writes -1 as the style marker.
void CMarkerAttribEditor::CommitSet(CWnd* self)
{
    QComboBox* list = SetList(self);
    if (SelectedSet(self) >= 0 && list) {
        m_data.SetFace(CString(list->currentText().toStdU16String().c_str()));
        m_data.SetStyle(0);
    } else {
        m_data.SetStyle(-1);
    }
}

// ---- the dialog

BEGIN_MESSAGE_MAP(CMarkerAttribDlg, CDialogEx)
ON_CBN_SELCHANGE(CMarkerAttribEditor::IDC_SET, OnSetChange)
ON_EN_CHANGE(CMarkerAttribEditor::IDC_SIZE, OnSizeChange)
ON_NOTIFY(shrgui::TCN_SELCHANGE, CMarkerAttribEditor::IDC_GRID, OnGridSelect)
ON_NOTIFY(shrgui::TCN_DBLCLK, CMarkerAttribEditor::IDC_GRID, OnGridDblClk)
ON_NOTIFY(BN_VALUECHANGED, CMarkerAttribEditor::IDC_COLOR, OnColorChange)
END_MESSAGE_MAP()

CMarkerAttribDlg::CMarkerAttribDlg(int templateId, CWnd* parent) : CDialogEx(PageTemplate(templateId, kSymbolDialog), parent)
{
}

BOOL CMarkerAttribDlg::OnInitDialog()
{
    if (!CDialogEx::OnInitDialog()) return FALSE;
    AfxEnableContextHelpButton(this);
    // Must follow the base class call, whose initial data exchange attaches the grid and the
    // colour button that InitControls fills.
    InitControls(this, IDD, 0);
    return TRUE;
}

void CMarkerAttribDlg::DoDataExchange(CDataExchange* dx)
{
    CDialogEx::DoDataExchange(dx);
    Exchange(dx, false);
}

void CMarkerAttribDlg::OnOK()
{
    // The set is read from the list before the base class handles OK, while the dialog's controls
    // are sure to exist.
    CommitSet(this);
    CDialogEx::OnOK();
}

void CMarkerAttribDlg::OnSetChange() { SetChanged(this); }
// Records just that the size was touched; the number itself is read and checked by Exchange on
// saving.
void CMarkerAttribDlg::OnSizeChange() { m_changed |= CHANGED_SIZE; }

void CMarkerAttribDlg::OnGridSelect(NMHDR*, LRESULT* result)
{
    GridChanged();
    if (result) *result = 0;
}

void CMarkerAttribDlg::OnGridDblClk(NMHDR*, LRESULT* result)
{
    // Posted rather than sent, so the dialog closes after this notification has returned and the
    // grid is not destroyed inside its own handler.
    PostMessage(WM_COMMAND, IDOK);
    if (result) *result = 0;
}

void CMarkerAttribDlg::OnColorChange(NMHDR*, LRESULT* result)
{
    ColorChanged();
    if (result) *result = 0;
}

// ---- the page

BEGIN_MESSAGE_MAP(CMarkerPropPage, CPropertyPage)
ON_CBN_SELCHANGE(CMarkerAttribEditor::IDC_SET, OnSetChange)
ON_EN_CHANGE(CMarkerAttribEditor::IDC_SIZE, OnSizeChange)
ON_NOTIFY(shrgui::TCN_SELCHANGE, CMarkerAttribEditor::IDC_GRID, OnGridSelect)
ON_NOTIFY(shrgui::TCN_DBLCLK, CMarkerAttribEditor::IDC_GRID, OnGridDblClk)
ON_NOTIFY(BN_VALUECHANGED, CMarkerAttribEditor::IDC_COLOR, OnColorChange)
END_MESSAGE_MAP()

CMarkerPropPage::CMarkerPropPage(int templateId) : CPropertyPage(PageTemplate(templateId, kSymbolPage)) {}

BOOL CMarkerPropPage::OnInitDialog()
{
    if (!CPropertyPage::OnInitDialog()) return FALSE;
    InitControls(this, CMarkerAttribDlg::IDD, 16);
    return TRUE;
}

void CMarkerPropPage::DoDataExchange(CDataExchange* dx)
{
    CPropertyPage::DoDataExchange(dx);
    Exchange(dx, true);
}

void CMarkerPropPage::OnOK()
{
    // MFC's default OnApply calls OnOK, so the set is committed on Apply as well as on OK, and
    // this may run several times while the page is open.
    CommitSet(this);
    CPropertyPage::OnOK();
}

void CMarkerPropPage::OnSetChange()
{
    SetChanged(this);
    // Marks the page as changed so that the sheet enables Apply. The page's other edit handlers do
    // the same, which is how they differ from the dialog's.
    SetModified();
}

void CMarkerPropPage::OnSizeChange()
{
    m_changed |= CHANGED_SIZE;
    SetModified();
}

void CMarkerPropPage::OnGridSelect(NMHDR*, LRESULT* result)
{
    GridChanged();
    SetModified();
    if (result) *result = 0;
}

void CMarkerPropPage::OnGridDblClk(NMHDR*, LRESULT* result)
{
    PostMessage(WM_COMMAND, IDOK);
    if (result) *result = 0;
}

void CMarkerPropPage::OnColorChange(NMHDR*, LRESULT* result)
{
    ColorChanged();
    SetModified();
    if (result) *result = 0;
}

}  // namespace plvc
