// The program's grid: the common grid with a notification for text set into
// a cell in virtual mode, a few of the grid's inner parts made public, and
// centring a row vertically.
#pragma once

#include <shrgui/GridCtrl.h>

#include <cstdint>

namespace plotix {

// The set-text notification: sent to the grid's parent as WM_NOTIFY (the
// control id as the first parameter) when text is set into a cell of a
// grid in virtual mode, which stores nothing itself.
constexpr UINT kGridSetTextCode = 1346;

struct NMGRIDSETTEXT {
    NMHDR hdr;
    int32_t row;
    int32_t column;
    CString text;
};

class PltGridCtrl : public shrgui::CGridCtrl {
    DECLARE_DYNCREATE(PltGridCtrl)
public:
    explicit PltGridCtrl(int rows = 0, int columns = 0, int fixedRows = 0, int fixedColumns = 0);

    // In virtual mode the text goes to the parent (kGridSetTextCode) and the
    // answer is TRUE; without a window, FALSE and nothing is sent.
    BOOL SetItemText(int row, int column, std::u16string_view text) override;
    using shrgui::CGridCtrl::SetItemText;

    shrgui::CCellRange GetVisibleRange(LPRECT rect = nullptr, BOOL forceRecalculation = FALSE) const
    {
        return GetVisibleNonFixedCellRange(rect, forceRecalculation);
    }
    // Sets the vertical scroll position (redrawn) and lays the bars out again.
    void SetVertScrollPos(int pos);
};

// The vertical scroll position that brings `row` of `rowCount` rows to the
// middle of a page, with the scroll range's maximum (rounded half away
// from zero); 0 for one row or none.
int CenteredScrollPos(int rowCount, int scrollMax, int page, int row);

// Scrolls the grid so that the row comes to the middle of its visible part.
// Rows of the grid must not be resizable (an internal error otherwise).
void ScrollGridRowToCenter(PltGridCtrl& grid, int row);

}  // namespace plotix
