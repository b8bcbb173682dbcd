/*
 * Hands text set into a virtual-mode grid to the parent window as a notification, and works out
 * the scroll position that brings a row to mid-page.
 */
#include "view/PltGridCtrl.h"

#include <plotix_err/ErrorReporter.h>

#include <cmath>

namespace plotix {

using shrgui::CGridCtrl;
IMPLEMENT_DYNCREATE(PltGridCtrl, CGridCtrl)

PltGridCtrl::PltGridCtrl(int rows, int columns, int fixedRows, int fixedColumns)
    : shrgui::CGridCtrl(rows, columns, fixedRows, fixedColumns)
{
}

BOOL PltGridCtrl::SetItemText(int row, int column, std::u16string_view text)
{
    if (!GetVirtualMode()) return shrgui::CGridCtrl::SetItemText(row, column, text);
    if (!m_hWnd) return FALSE;
    NMGRIDSETTEXT record{};
    record.hdr.hwndFrom = m_hWnd;
    record.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    record.hdr.code = kGridSetTextCode;
    record.row = row;
    record.column = column;
    record.text = CString(text);
    // SendMessage returns after the parent has handled the notification, so the record can live on
    // the stack.
    if (CWnd* owner = GetParent()) owner->SendMessage(WM_NOTIFY, record.hdr.idFrom, reinterpret_cast<LPARAM>(&record.hdr));
    return TRUE;
}

void PltGridCtrl::SetVertScrollPos(int pos)
{
    SetScrollPos32(SB_VERT, pos, TRUE);
    ResetScrollBars();
}

int CenteredScrollPos(int rowCount, int scrollMax, int page, int row)
{
    if (rowCount <= 1) return 0;
    const double unitsPerRow = static_cast<double>(scrollMax) / (rowCount - 1);
    // With 101 rows, a maximum of 1000 and a page of 200, row 50 gives 10 * 50 - 100 = 400.
    return static_cast<int>(std::round(unitsPerRow * row - page / 2));
}

void ScrollGridRowToCenter(PltGridCtrl& grid, int row)
{
    // CenteredScrollPos gives each row an equal share of the range, which holds while rows cannot
    // be resized.
    Passert(!grid.GetRowResize());
    if (grid.GetRowCount() <= 1) return;
    SCROLLINFO info{};
    if (!grid.GetScrollInfo(SB_VERT, &info, SIF_ALL)) return;
    grid.SetVertScrollPos(CenteredScrollPos(grid.GetRowCount(), info.nMax, static_cast<int>(info.nPage), row));
}

}  // namespace plotix
