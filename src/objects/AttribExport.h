// Data attributes of objects written as worksheet rows: one row per vertex
// with its x and y in document units and the object's values.
#pragma once

#include <mfc/CString.h>

namespace vtio {
class IoManager;
struct TrCellFmt;
}  // namespace vtio

// The defaults of worksheet cells: member mask 0x1FFC, the small fields 1,
// 3, 2, 0, 0, the numbers 8 and 280, white colours, number format
// "General", font Arial of height 195, normal weight, outline precision and
// the Swiss family.
void SetDefaultCellFormat(vtio::TrCellFmt& format);
// The format at the row and column, then the cell; 0 or the first error code.
int ExportNumberCell(vtio::IoManager& io, vtio::TrCellFmt& format, unsigned row, unsigned column, double number);
int ExportStringCell(vtio::IoManager& io, vtio::TrCellFmt& format, unsigned row, unsigned column,
                     const CString& text);
