// Writing a row of cells in one change, for loaders that fill sheets.
#include "Internal.h"

namespace wks2 {

// The arguments are checked before EngineChangeSheet is called, so a refused call changes no cell.
// The repaint is asked for once, after the whole row.
bool wksSetRowCells(HWKS window, int row, int column, const WKSCELLVALUE* cells, int count)
{
    if (!EngineValid(window)) return false;
    if (count < 0 || (count > 0 && !cells)) return EngineFail(window, WKS_ERR_ARGUMENT);
    // Compared with WKS_MAX_COLUMNS - column because column + count could overflow; column is
    // known not to be negative by then.
    if (row < 0 || column < 0 || row >= WKS_MAX_ROWS || count > WKS_MAX_COLUMNS - column) return EngineFail(window, WKS_ERR_LIMITS);
    if (count == 0) return true;
    Sheet& sheet = EngineChangeSheet(window);
    if (row >= static_cast<int>(sheet.rows.size())) sheet.rows.resize(static_cast<std::size_t>(row) + 1);
    Row& cellsOfRow = sheet.rows[static_cast<std::size_t>(row)];
    cellsOfRow.cells.reserve(cellsOfRow.cells.size() + static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const WKSCELLVALUE& v = cells[i];
        // A value that is neither number nor text matches no branch and leaves the cell at its
        // column as it was.
        if (v.type == WKS_CELL_NUMBER) {
            Cell& cell = cellsOfRow.At(column + i);
            cell.type = WKS_CELL_NUMBER;
            cell.number = v.number;
            cell.text.clear();
        } else if (v.type == WKS_CELL_TEXT) {
            // Empty text clears the cell instead of storing a text cell with nothing in it.
            if (v.text.IsEmpty()) {
                cellsOfRow.Clear(column + i);
                continue;
            }
            Cell& cell = cellsOfRow.At(column + i);
            cell.type = WKS_CELL_TEXT;
            cell.number = 0;
            cell.text = v.text.str();
        }
    }
    EngineRepaint(window);
    return true;
}

}  // namespace wks2
