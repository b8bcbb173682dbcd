/*
 * Lets the user match the columns of a data sheet to the five values of a calibration point and
 * shows the sheet's first rows as a preview. OnInitDialog asks the sheet for its last used cell,
 * which sizes both the grid and the column lists. Each list item carries its zero-based column as
 * item data, and TakeChoice copies that into the role's member as soon as a choice is made. The
 * skip settings reach their members only through the data exchange, so GetColumns gives the full
 * answer after OK. The sheet is held by reference and must outlive the dialog.
 */
#include "LoadCalibPoints.h"

#include "CalibGrids.h"

#include <commonlib/StringConvert.h>
#include <mfcwnd/DialogProc.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>

#include <algorithm>

namespace {

// The lists sort their items, so a position in a list is not a column number. The sunken frame
// only reserves the rectangle that the grid takes over in OnInitDialog.
const DlgTemplate kLoadCalibPointsTemplate = {
    CLoadCalibPoints::IDD,
    u"Load Calibration Points",
    340,
    226,
    u"MS Shell Dlg",
    8,
    {
        {CLoadCalibPoints::IDC_GRID_FRAME, DlgItemKind::Frame, nullptr, 7, 7, 326, 120, SS_SUNKEN},
        {0xFFFF, DlgItemKind::Text, u"Point ID:", 7, 136, 50, 8},
        {CLoadCalibPoints::IDC_ID_COLUMN, DlgItemKind::ComboBox, nullptr, 60, 134, 90, 100, CBS_DROPDOWNLIST | CBS_SORT},
        {0xFFFF, DlgItemKind::Text, u"Source X:", 7, 154, 50, 8},
        {CLoadCalibPoints::IDC_SRCX_COLUMN, DlgItemKind::ComboBox, nullptr, 60, 152, 90, 100,
         CBS_DROPDOWNLIST | CBS_SORT},
        {0xFFFF, DlgItemKind::Text, u"Source Y:", 7, 172, 50, 8},
        {CLoadCalibPoints::IDC_SRCY_COLUMN, DlgItemKind::ComboBox, nullptr, 60, 170, 90, 100,
         CBS_DROPDOWNLIST | CBS_SORT},
        {0xFFFF, DlgItemKind::Text, u"World X:", 170, 136, 50, 8},
        {CLoadCalibPoints::IDC_WORLDX_COLUMN, DlgItemKind::ComboBox, nullptr, 222, 134, 90, 100,
         CBS_DROPDOWNLIST | CBS_SORT},
        {0xFFFF, DlgItemKind::Text, u"World Y:", 170, 154, 50, 8},
        {CLoadCalibPoints::IDC_WORLDY_COLUMN, DlgItemKind::ComboBox, nullptr, 222, 152, 90, 100,
         CBS_DROPDOWNLIST | CBS_SORT},
        {CLoadCalibPoints::IDC_SKIP_ROWS, DlgItemKind::CheckBox, u"Skip Rows:", 170, 172, 50, 10},
        {CLoadCalibPoints::IDC_SKIP_COUNT, DlgItemKind::Edit, nullptr, 222, 170, 40, 13},
        {IDOK, DlgItemKind::DefPushButton, u"OK", 229, 205, 50, 14},
        {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 283, 205, 50, 14},
    },
};

// Largest skip count that the data exchange accepts; the smallest is 1.
constexpr int kRowsPerSkip = 300;

}  // namespace

BEGIN_MESSAGE_MAP(CLoadCalibPoints, shrgui::CDialogEx)
ON_BN_CLICKED(CLoadCalibPoints::IDC_SKIP_ROWS, OnSkipRows)
ON_CBN_SELCHANGE(CLoadCalibPoints::IDC_ID_COLUMN, OnIdColumn)
ON_CBN_SELCHANGE(CLoadCalibPoints::IDC_SRCX_COLUMN, OnSrcXColumn)
ON_CBN_SELCHANGE(CLoadCalibPoints::IDC_SRCY_COLUMN, OnSrcYColumn)
ON_CBN_SELCHANGE(CLoadCalibPoints::IDC_WORLDX_COLUMN, OnWorldXColumn)
ON_CBN_SELCHANGE(CLoadCalibPoints::IDC_WORLDY_COLUMN, OnWorldYColumn)
END_MESSAGE_MAP()

CLoadCalibPoints::CLoadCalibPoints(ICalibPointSheet& sheet, CWnd* parent)
    : shrgui::CDialogEx(kLoadCalibPointsTemplate, parent), m_Sheet(sheet)
{
}

// The count is passed on even when skipping is off, so a reader has to test skipRows first. A role
// without a choice stays -1.
CalibPointColumns CLoadCalibPoints::GetColumns() const
{
    CalibPointColumns c;
    c.skipRows = m_SkipRows != 0;
    c.skipCount = m_SkipCount;
    c.id = m_IdColumn;
    c.srcX = m_SrcXColumn;
    c.srcY = m_SrcYColumn;
    c.worldX = m_WorldXColumn;
    c.worldY = m_WorldYColumn;
    return c;
}

void CLoadCalibPoints::DoDataExchange(CDataExchange* dx)
{
    shrgui::CDialogEx::DoDataExchange(dx);
    // The role is both the index into m_Lists and the offset from IDC_ID_COLUMN, so the five
    // control IDs must stay consecutive and in role order: role 3 gives 1340, the world X list.
    for (int role = 0; role < 5; ++role) DDX_Control(dx, IDC_ID_COLUMN + role, m_Lists[role]);
    DDX_Text(dx, IDC_SKIP_COUNT, m_SkipCount);
    DDV_MinMaxInt(dx, m_SkipCount, 1, kRowsPerSkip);
    DDX_Check(dx, IDC_SKIP_ROWS, m_SkipRows);
}

BOOL CLoadCalibPoints::OnInitDialog()
{
    shrgui::CDialogEx::OnInitDialog();
    m_Grid.Create(calibui::TakePlaceholderRect(*this, IDC_GRID_FRAME), this, IDC_GRID, WS_CHILD | WS_VISIBLE | WS_TABSTOP);
    m_Grid.SetFixedRowCount(1);
    m_Grid.SetColumnCount(1);
    m_Grid.SetRowCount(10);
    m_Grid.SetDefCellHeight(m_Grid.GetDefCellHeight() * 12 / 10);
    m_Grid.SetEditable(FALSE);
    m_Grid.SetListMode(TRUE);
    m_Grid.SetSingleRowSelection(TRUE);
    m_Grid.SetSingleColSelection(TRUE);
    m_Grid.SetFixedRowSelection(FALSE);
    m_Grid.SetFixedColumnSelection(FALSE);

    // With -1 in both, the loops over rows and columns below run zero times and the lists stay
    // empty.
    if (!m_Sheet.GetLastUsed(m_LastRow, m_LastColumn)) m_LastRow = m_LastColumn = -1;
    FillGrid();
    GetDlgItem(IDC_SKIP_COUNT)->EnableWindow(FALSE);

    for (int k = 0; k <= m_LastColumn; ++k) {
        // FillGrid has already set the column count and leaves row 0 free for these headings.
        CString name;
        name.Format(u"Column %d", k + 1);
        m_Grid.SetItemText(0, k, name);
        m_Grid.SetItemFormat(0, k, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        for (CComboBox& list : m_Lists) list.SetItemData(list.AddString(name), static_cast<DWORD_PTR>(k));
    }
    for (CComboBox& list : m_Lists) list.SetCurSel(-1);
    // Grid row 1 is sheet row 0. The roles then take columns 1 to 5 in order; in a sheet of three
    // columns the search for "Column 4" finds nothing, the list stays unselected and TakeChoice
    // keeps -1.
    if (m_Grid.GetRowCount() > 1 && m_Grid.GetItemText(1, 0) == CString(u"Point ID")) {
        for (int role = 0; role < 5; ++role) {
            CString name;
            name.Format(u"Column %d", role + 1);
            // by its full text: "Column 10" sorts before "Column 2"
            List(role).SetCurSel(List(role).FindStringExact(-1, name));
            // Selecting from code sends no change notification, so the choice has to be stored
            // here.
            TakeChoice(role);
        }
        CheckDlgButton(GetSafeHwnd(), IDC_SKIP_ROWS, BST_CHECKED);
        GetDlgItem(IDC_SKIP_COUNT)->EnableWindow(TRUE);
    }
    return TRUE;
}

void CLoadCalibPoints::FillGrid()
{
    // A last row of 299 gives min(300, 256) = 256 shown rows, and 257 grid rows with the heading;
    // an empty sheet gives 0 and leaves the heading alone.
    const int shownRows = std::min(m_LastRow + 1, kPreviewRows);
    m_Grid.SetColumnCount(std::max(m_LastColumn + 1, 1));
    m_Grid.SetRowCount(shownRows + 1);
    for (int row = 0; row < shownRows; ++row) {
        for (int column = 0; column <= m_LastColumn; ++column) {
            CString text;
            switch (m_Sheet.GetCellType(row, column)) {
            // as many digits as the file gives: "%g" would show 4000000.5 as 4e+06
            case ICalibPointSheet::kNumber: text = shr::DoubleToString(m_Sheet.GetCellValue(row, column)); break;
            case ICalibPointSheet::kText: text = m_Sheet.GetCellText(row, column); break;
            default: break;
            }
            // Empty cells and unknown cell types write an empty text.
            m_Grid.SetItemText(row + 1, column, text);
        }
    }
    const int width = m_LastColumn > 0 ? 95 : 400;
    for (int column = 0; column < m_Grid.GetColumnCount(); ++column) m_Grid.SetColumnWidth(column, width);
}

void CLoadCalibPoints::TakeChoice(int role)
{
    const int sel = List(role).GetCurSel();
    if (sel < 0) return;
    const int column = static_cast<int>(List(role).GetItemData(sel));
    // Same order as m_Lists; changing one without the other would store a choice under the wrong
    // role.
    int* choices[5] = {&m_IdColumn, &m_SrcXColumn, &m_SrcYColumn, &m_WorldXColumn, &m_WorldYColumn};
    *choices[role] = column;
}

void CLoadCalibPoints::OnSkipRows()
{
    GetDlgItem(IDC_SKIP_COUNT)->EnableWindow(IsDlgButtonChecked(GetSafeHwnd(), IDC_SKIP_ROWS) == BST_CHECKED);
}

void CLoadCalibPoints::OnIdColumn() { TakeChoice(0); }
void CLoadCalibPoints::OnSrcXColumn() { TakeChoice(1); }
void CLoadCalibPoints::OnSrcYColumn() { TakeChoice(2); }
void CLoadCalibPoints::OnWorldXColumn() { TakeChoice(3); }
void CLoadCalibPoints::OnWorldYColumn() { TakeChoice(4); }

void CLoadCalibPoints::OnOK()
{
    bool any = false;
    // One chosen list is enough. Without any, the early return skips the base class's OnOK and the
    // dialog stays open.
    for (CComboBox& list : m_Lists) any = any || list.GetCurSel() >= 0;
    if (!any) {
        plotix_err::CErrorReporter::Instance().WarnMsg(plotix_err::CErrorReporter::STYLE_WARNING,
                                                       plotix_err::FmtMsg(plotix_err::MSG_SELECT_MATCHING_COLUMN), nullptr,
                                                       plotix_err::SourceName(__FILE__), __LINE__);
        return;
    }
    shrgui::CDialogEx::OnOK();
}
