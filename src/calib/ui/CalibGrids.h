// The grids of the calibration dialogs: where they stand, and the point
// lists of the wizard.
#pragma once

#include <shrgui/GridCtrl.h>

namespace calibui {

// The placeholder's rectangle in the dialog's client coordinates; the
// placeholder is hidden. An empty rectangle without one.
inline CRect TakePlaceholderRect(CWnd& dialog, int id)
{
    CRect place;
    if (CWnd* placeholder = dialog.GetDlgItem(id)) {
        placeholder->GetWindowRect(&place);
        CPoint topLeft = place.TopLeft(), bottomRight = place.BottomRight();
        dialog.ScreenToClient(&topLeft);
        dialog.ScreenToClient(&bottomRight);
        place = CRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
        placeholder->ShowWindow(SW_HIDE);
    }
    return place;
}

// A point list: one fixed header row with the headers (all but the row
// numbers' centred) and one fixed column of row numbers, rows of the
// height, selection of single cells in list mode, none through the fixed
// cells.
inline void SetUpPointList(shrgui::CGridCtrl& grid, const int* widths, const char16_t* const* headers, int columns,
                           int rowHeight, bool editable)
{
    grid.SetRowCount(1);
    grid.SetColumnCount(columns);
    grid.SetFixedRowCount(1);
    grid.SetFixedColumnCount(1);
    grid.SetDefCellHeight(rowHeight);
    for (int c = 0; c < columns; ++c) {
        grid.SetColumnWidth(c, widths[c]);
        grid.SetItemText(0, c, headers[c]);
        if (c > 0) grid.SetItemFormat(0, c, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    grid.SetSingleRowSelection(TRUE);
    grid.SetSingleColSelection(TRUE);
    grid.SetFixedRowSelection(FALSE);
    grid.SetFixedColumnSelection(FALSE);
    grid.SetListMode(TRUE);
    grid.SetEditable(editable ? TRUE : FALSE);
}

}  // namespace calibui
