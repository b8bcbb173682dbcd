// Conversions of cell blocks: text to number, number to text, transpose.
#include "Internal.h"

#include <algorithm>
#include <cmath>

namespace wks2 {

namespace {

// The block bounded by the used area; false when they do not meet.
bool Bound(HWKS window, int& r1, int& c1, int& r2, int& c2)
{
    int ur1 = 0, uc1 = 0, ur2 = 0, uc2 = 0;
    if (!wksGetUsedLimits(window, ur1, uc1, ur2, uc2)) return false;
    if (r1 < 0) r1 = 0;
    if (c1 < 0) c1 = 0;
    // A negative end, or one past the used area, becomes the last used row or column; with rows
    // used up to 40, r2 = -1 and r2 = 100 both give 40.
    if (r2 < 0 || r2 > ur2) r2 = ur2;
    if (c2 < 0 || c2 > uc2) c2 = uc2;
    r1 = std::max(r1, ur1);
    c1 = std::max(c1, uc1);
    // A start beyond the last used cell leaves an inverted range; the callers take that as nothing
    // to do and report success.
    return r1 <= r2 && c1 <= c2;
}

// A negative end passes because Bound later stretches it to the used area: r1 = 5 with r2 = 3
// fails, r1 = 5 with r2 = -1 does not.
bool BadBlock(HWKS window, int r1, int c1, int r2, int c2)
{
    if (!EngineValid(window)) return true;
    if (r2 < r1 && r2 >= 0) return EngineFail(window, WKS_ERR_ARGUMENT), true;
    if (c2 < c1 && c2 >= 0) return EngineFail(window, WKS_ERR_ARGUMENT), true;
    return false;
}

}  // namespace

// Text that ParseNumber refuses stays as it is. No undo step is opened here, so a caller that
// wants the conversion undoable has to wrap it in wksBeginUndo and wksEndUndo.
bool wksTextToNumberCells(HWKS window, int r1, int c1, int r2, int c2)
{
    if (BadBlock(window, r1, c1, r2, c2)) return false;
    if (!Bound(window, r1, c1, r2, c2)) return true;
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c) {
            if (wksGetCellType(window, r, c) != WKS_CELL_TEXT) continue;
            shr::GString text;
            wksGetCell(window, r, c, text);
            double value = 0;
            if (ParseNumber(text.str(), value) && !wksSetCell(window, r, c, value)) return false;
        }
    return true;
}

bool wksNumberToTextCells(HWKS window, int r1, int c1, int r2, int c2, bool fixedDigits, unsigned digits, bool leadingZeros)
{
    if (BadBlock(window, r1, c1, r2, c2)) return false;
    if (fixedDigits && digits > static_cast<unsigned>(WKS_MAX_CELL_TEXT)) return EngineFail(window, WKS_ERR_ARGUMENT);
    if (!Bound(window, r1, c1, r2, c2)) return true;
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c) {
            if (wksGetCellType(window, r, c) != WKS_CELL_NUMBER) continue;
            double value = 0;
            wksGetCell(window, r, c, &value, sizeof value);
            std::u16string text = FormatNumber(value);
            // Padding applies to whole finite numbers; 2.5 keeps its plain text.
            if (fixedDigits && std::isfinite(value) && value == std::trunc(value)) {
                // The sign is set aside so that zeros go between it and the digits: with digits 3
                // and leadingZeros, "-7" becomes "-007".
                const bool negative = !text.empty() && text.front() == u'-';
                std::u16string number = negative ? text.substr(1) : text;
                if (number.size() < digits) number.insert(0, digits - number.size(), leadingZeros ? u'0' : u' ');
                text = negative ? u"-" + number : number;
            }
            if (!wksSetCell(window, r, c, shr::GString(text))) return false;
        }
    return true;
}

bool wksTransposeCells(HWKS window, int r1, int c1, int r2, int c2)
{
    if (!EngineValid(window)) return false;
    // Unlike the conversions above, negative ends are refused, as the block is not bounded by the
    // used area.
    if (r1 < 0 || c1 < 0 || r2 < r1 || c2 < c1) return EngineFail(window, WKS_ERR_ARGUMENT);
    const int rows = r2 - r1 + 1, columns = c2 - c1 + 1;
    // The turned block keeps its top left corner: 2 rows by 5 columns at row 10 end at row 14,
    // which must lie in the sheet.
    if (r1 + columns - 1 >= WKS_MAX_ROWS || c1 + rows - 1 >= WKS_MAX_COLUMNS) return EngineFail(window, WKS_ERR_LIMITS);
    struct Moved {
        int row, column, type;
        double number;
        shr::GString text;
    };
    std::vector<Moved> cells;
    for (int r = r1; r <= r2; ++r)
        for (int c = c1; c <= c2; ++c) {
            const int type = wksGetCellType(window, r, c);
            if (type == WKS_CELL_EMPTY) continue;
            // For a block starting at (2, 3), the cell at (2, 5) goes to (4, 3).
            Moved m{r1 + (c - c1), c1 + (r - r1), type, 0, {}};
            if (type == WKS_CELL_NUMBER)
                wksGetCell(window, r, c, &m.number, sizeof m.number);
            else
                wksGetCell(window, r, c, m.text);
            cells.push_back(std::move(m));
            // The whole block is read and cleared before the first write, since the turned block
            // overlaps its source and writing at once would destroy cells not yet read. Clearing
            // leaves a cell's own format in place.
            wksClearCell(window, r, c);
        }
    for (const Moved& m : cells) {
        const bool ok = m.type == WKS_CELL_NUMBER ? wksSetCell(window, m.row, m.column, m.number)
                                                  : wksSetCell(window, m.row, m.column, m.text);
        if (!ok) return false;
    }
    return true;
}

}  // namespace wks2
