/*
 * Lets the user choose a fill pattern from a grid that drops down from a button. Grid cells, the
 * button's value and the pattern manager share one numbering, so a cell number is used directly as
 * a pattern index. CPatternButton opens CPatternDlg modally and reads the outcome from its
 * members: OK carries a selection, while a cancel with m_bLoadRequested set makes the button
 * import a picture once the panel is gone. With a callback set, a click reports the cell through
 * it and the panel ends as cancelled.
 */
#include <plvc/PatternPicker.h>

#include <plvc/LibraryState.h>
#include <plvc/PatternManager.h>
#include <plvc/PictureImport.h>

#include "LocalUtil.h"

#include <mfc/Exceptions.h>
#include <mfcwnd/OwnerDraw.h>
#include <plotix_err/ErrorReporter.h>

#include <QPainter>
#include <QWidget>

#include <filesystem>

namespace plvc {

using shrgui::CTableCtl;

IMPLEMENT_DYNAMIC(CPatternTableCtl, CTableCtl)
IMPLEMENT_DYNAMIC(CPatternButton, CDropButton)
IMPLEMENT_DYNAMIC(CPatternDlg, CDropDownPanel)

namespace {

using D = CPatternDlg;

// Both panels share this layout and differ only in the button text. The rows stack without
// overlap: the grid ends at 120, and the button runs from 121 to 133 within a height of 134.
std::vector<DlgItem> PanelItems(const char16_t* loadText)
{
    return {{D::IDC_NAME, DlgItemKind::Text, u"", 0, 0, 100, 10, SS_SUNKEN},
            {D::IDC_TYPE, DlgItemKind::Text, u"", 0, 10, 100, 10, SS_SUNKEN},
            {D::IDC_GRID, DlgItemKind::Custom, nullptr, 0, 20, 100, 100, WS_BORDER | WS_TABSTOP, CTableCtl::kClassName},
            {D::IDC_LOAD, DlgItemKind::PushButton, loadText, 0, 121, 100, 12}};
}

const DlgTemplate kPatternPanel = {D::IDD, nullptr, 100, 134, u"MS Sans Serif", 8, PanelItems(u"&Custom...")};
const DlgTemplate kPatternLoadPanel = {D::IDD_LOAD, nullptr, 100, 134, u"MS Sans Serif", 8, PanelItems(u"&Load...")};

CPatternManager& Manager()
{
    CPatternManager* pPatternManager = GetPatternManager();
    Passert(pPatternManager);
    return *pPatternManager;
}

int ScreenWidth() { return GetSystemMetrics(SM_CXSCREEN); }

CPatternDlg::ScreenWidthSource& ScreenWidthSourceRef()
{
    // Created on first use, so the source is ready whenever the panel or SetScreenWidthSource asks
    // for it.
    static CPatternDlg::ScreenWidthSource source = ScreenWidth;
    return source;
}

void DrawSample(CDC* dc, int pattern, const CRect& r)
{
    QPainter* p = dc ? dc->GetPainter() : nullptr;
    if (!p || r.IsRectEmpty() || !Manager().GetPatternData(pattern)) return;
    Manager().DrawSamplePattern(p, pattern, Box2d(r.left, r.top, r.right, r.bottom));
}

}  // namespace

// ---- the grid

int CPatternTableCtl::CellCount(UINT flags)
{
    CPatternManager& m = Manager();
    const auto all = m.GetCount();
    // the limited grid always has its 16 picture cells; those without a pattern stay empty
    if (flags & PATTERN_NO_PICTURES) return m.GetStockCount() + kLimitedPictureCount;
    // The manager counts in 64 bits and the grid in int, so the count is capped before the cast.
    return static_cast<int>(std::min<std::int64_t>(all, INT32_MAX));
}

void CPatternTableCtl::Setup(int nRow, int nCol, UINT nameId, UINT typeId, UINT thirdId, UINT flags)
{
    Passert(nRow > 0 && nCol > 0);
    // The ids are stored before the grid is set up, because OnSelChange relies on them to find the
    // labels.
    m_nameId = nameId;
    m_typeId = typeId;
    m_thirdId = thirdId;
    CTableCtl::Initialize(nRow, nCol, CellCount(flags), nullptr, nullptr, flags);
}

void CPatternTableCtl::Initialize(int rows, int columns, UINT nameId, UINT typeId, UINT thirdId, int selected, UINT flags)
{
    Setup(rows, columns, nameId, typeId, thirdId, flags);
    SetCurSel(selected, true);
}

void CPatternTableCtl::Initialize(int rows, int columns, UINT nameId, UINT typeId, UINT thirdId, const CString& name,
                                  UINT flags)
{
    Setup(rows, columns, nameId, typeId, thirdId, flags);
    CPatternManager& m = Manager();
    // The search does not stop at the first match, so among equal names the last is selected, the
    // same one the manager's name map points to. With no match nothing is selected here.
    for (int i = 0; i < GetCount(); ++i) {
        const CPatternData* data = m.GetPatternData(i);
        if (data && data->GetName() == name) SetCurSel(i, true);
    }
}

CString CPatternTableCtl::GetPattern() const
{
    const CPatternData* data = Manager().GetPatternData(GetCurSel());
    // Having no selection, or an empty cell of the limited grid, is an error here rather than an
    // empty name.
    if (GetCurSel() < 0 || !data) AfxThrowInvalidArgException();
    return data->GetName();
}

void CPatternTableCtl::DrawItem(CDC* dc, int cell, const RECT& rect, UINT state)
{
    if (cell < 0) return;
    if (cell == 0) state |= ODS_DISABLED;
    // The base draws the cell first and the sample goes on top. The inset of 3 pixels keeps the
    // cell's edge visible: a cell 20 wide gets a sample 14 wide.
    CTableCtl::DrawItem(dc, cell, rect, state);
    CRect r(rect);
    r.DeflateRect(3, 3);
    DrawSample(dc, cell, r);
}

void CPatternTableCtl::OnSelChange(int cell)
{
    CWnd* parent = GetParent();
    CPatternManager& m = Manager();
    // An id of 0 means the grid has no such label. A nonzero id has to name an item of the parent;
    // for a cell without a pattern the name is cleared.
    if (m_nameId) {
        CWnd* pWnd = parent ? parent->GetDlgItem(static_cast<int>(m_nameId)) : nullptr;
        Passert(pWnd);
        const CPatternData* data = cell >= 0 ? m.GetPatternData(cell) : nullptr;
        pWnd->SetWindowText(data ? data->GetName() : CString());
    }
    if (m_typeId) {
        CWnd* pWnd = parent ? parent->GetDlgItem(static_cast<int>(m_typeId)) : nullptr;
        Passert(pWnd);
        // Stock patterns come first in the manager's list, so the index alone decides: with 55 of
        // them, cell 54 is stock and cell 55 a bitmap.
        pWnd->SetWindowText(cell < m.GetStockCount() ? u"Type: Stock" : u"Type: Bitmap");
    }
    CTableCtl::OnSelChange(cell);
}

void CPatternTableCtl::SetToolInfo(int cell, shrgui::TABLETOOLINFO& tool)
{
    const CPatternData* data = Manager().GetPatternData(cell);
    if (!data || data->GetName().IsEmpty()) return;
    tool.text.Format(u"%s", data->GetName());
    tool.module = nullptr;
}

// ---- the button

void CPatternButton::Initialize(int pattern, UINT ownerId)
{
    m_pattern = pattern;
    m_ownerId = ownerId;
    // Clears the callback, so one has to be set after this call. The owner is notified here too,
    // not only when the user picks something.
    m_callback = nullptr;
    m_callbackContext = nullptr;
    SendNotification(BN_VALUECHANGED);
}

void CPatternButton::SetPattern(int pattern, bool redraw)
{
    // Stored before the notification, so a handler that asks for the pattern gets the new one.
    m_pattern = pattern;
    if (redraw) Invalidate(TRUE);
    SendNotification(BN_VALUECHANGED);
}

void CPatternButton::DrawItem(LPDRAWITEMSTRUCT drawItem)
{
    CDropButton::DrawItem(drawItem);
    CDC* dc = drawItem ? mfcwnd::DCFromHandle(drawItem->hDC) : nullptr;
    if (!dc) return;
    CRect r(drawItem->rcItem);
    if (m_pattern != 0) {
        dc->SetBkMode(OPAQUE);
        DrawSample(dc, m_pattern, r);
        FrameRect(dc, &r, GetStockBrush(BLACK_BRUSH));
    } else {
        dc->DrawText(CString(u"None"), &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    }
}

CString CPatternButton::NewPatternName(const CString& path)
{
    CString title = CString::FromUtf8(std::filesystem::path(path.ToUtf8()).stem().string());
    if (title.IsEmpty()) title = u"Import";
    CPatternManager& m = Manager();
    CString name = title;
    // The name has to be unused, because AddPattern answers the existing pattern for a known name
    // and drops the new picture. A file brick.png gives "brick", then "brick 1" and "brick 2"
    // while those are taken.
    for (int i = 1; m.GetPatMap().count(name.str()); ++i) name.Format(u"%s %i", title, i);
    return name;
}

bool CPatternButton::LoadPicture()
{
    PlvComLib4::CImport import;
    if (!import.Import(this, 2) || import.m_Paths.empty() || import.m_Dib.IsEmpty()) return false;
    CPatternData* added = Manager().AddPattern(NewPatternName(import.m_Paths.front()), import.m_Dib, 1000, false);
    if (!added) return false;
    m_pattern = static_cast<int>(added->GetIndex());
    added->SetCoverMode(vtd::WM_Stretch);
    return true;
}

bool CPatternButton::DoDropDown()
{
    CPatternDlg panel;
    panel.m_pWndButton = this;
    panel.m_nSelected = m_pattern;
    panel.m_bNoPictures = m_noPictures;
    panel.m_callback = m_callback;
    panel.m_callbackContext = m_callbackContext;
    // True means m_pattern was replaced. A pick reported through the callback ends in cancel
    // without a load request, so it answers false. The import starts only after DoModal has
    // returned and the panel is no longer up.
    if (panel.DoModal() == IDOK) {
        m_pattern = panel.m_nSelected;
        return true;
    }
    if (!panel.m_bLoadRequested) return false;
    return LoadPicture();
}

// ---- the panel

BEGIN_MESSAGE_MAP(CPatternDlg, CDropDownPanel)
ON_COMMAND(CPatternDlg::IDC_LOAD, OnLoadPattern)
ON_NOTIFY(shrgui::TCN_CLICK, CPatternDlg::IDC_GRID, OnTableClick)
END_MESSAGE_MAP()

CPatternDlg::CPatternDlg(CWnd*)
    : CDropDownPanel(GetLibraryState().customPatternPicker ? kPatternPanel : kPatternLoadPanel, nullptr)
{
}

CPatternDlg::ScreenWidthSource CPatternDlg::SetScreenWidthSource(ScreenWidthSource source)
{
    ScreenWidthSource previous = std::move(ScreenWidthSourceRef());
    // An empty source brings back the system's screen width, so the stored function can be called
    // at any time. The previous one is returned for the caller to restore.
    ScreenWidthSourceRef() = source ? std::move(source) : ScreenWidthSource(ScreenWidth);
    return previous;
}

BOOL CPatternDlg::OnInitDialog()
{
    Passert(m_pWndButton);
    // The owner is set before the base runs. The base call also attaches m_grid through
    // DoDataExchange, so the grid can be initialized only after it.
    m_pOwnerButton = m_pWndButton;
    if (!CDropDownPanel::OnInitDialog()) return FALSE;
    UINT flags = 0;
    if (m_bNoPictures) {
        if (CWnd* load = GetDlgItem(IDC_LOAD)) load->ShowWindow(SW_HIDE);
        flags = PATTERN_NO_PICTURES;
    }
    // From a width of 1000 the grid has 5 rows of 4, showing 20 cells; otherwise 4 rows of 3,
    // showing 12. The larger grid also needs the customPatternPicker setting.
    const bool wide = GetLibraryState().customPatternPicker && ScreenWidthSourceRef()() >= 1000;
    m_grid.Initialize(wide ? 5 : 4, wide ? 4 : 3, IDC_NAME, IDC_TYPE, IDC_LOAD, m_nSelected, flags);
    ShowAsDropDown();
    // the button's top-level window stays usable while the panel is up
    if (QWidget* button = m_pWndButton->GetWidget()) button->window()->setEnabled(true);
    return TRUE;
}

void CPatternDlg::DoDataExchange(CDataExchange* dx)
{
    DDX_Control(dx, IDC_GRID, m_grid);
    // Copied only when saving: during setup the grid has no cells yet, and m_nSelected still
    // carries the button's pattern for OnInitDialog.
    if (dx->m_bSaveAndValidate) m_nSelected = m_grid.GetCurSel();
}

void CPatternDlg::OnLoadPattern()
{
    // DoDropDown reads this flag to tell a load request from a plain cancel.
    m_bLoadRequested = true;
    PostCommand(IDCANCEL);
}

void CPatternDlg::OnTableClick(NMHDR*, LRESULT* result)
{
    if (m_callback) {
        // The selection is copied here because cancelling does not save it through DoDataExchange.
        // Without a callback, the posted OK does the copying.
        m_nSelected = m_grid.GetCurSel();
        m_callback(m_callbackContext, m_nSelected);
        PostCommand(IDCANCEL);
    } else {
        PostCommand(IDOK);
    }
    if (result) *result = 0;
}

}  // namespace plvc
