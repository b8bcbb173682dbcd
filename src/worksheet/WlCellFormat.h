// The Cell Format command: the number format, alignment and background of
// the selected cells are read (with the properties that differ among them
// marked "mixed"), edited in the Format Cells sheet (WlFormatDlg.h) and
// written back to cells, row formats, column formats or the worksheet's
// format, touching only the properties the user set.
//
// The engine keeps formats at four levels (worksheet, row, column, cell);
// whole rows and columns are judged and set by their row and column
// formats, never cell by cell beyond the used area.
#pragma once

#include "worksheet/WlUtils.h"

#include <sheetlib2/Wks.h>

#include <cstdint>
#include <functional>

class CWnd;

namespace wkslib2 {

// Bits of the mixed mask: the properties that differ among the examined formats.
enum FormatMixed : std::uint32_t {
    MIXED_TYPE = 0x01,
    MIXED_DIGITS = 0x02,
    MIXED_THOUSANDS = 0x04,  // flags bit 0
    MIXED_FLAG1 = 0x08,      // flags bit 1
    MIXED_ALIGNMENT = 0x10,
    MIXED_BACKGROUND = 0x20,
    MIXED_ATTRIBUTE = 0x40,
};

constexpr std::uint32_t kNoBackground = 0xFFFFFFFF;

// The mixed bits of the properties in which two formats differ (the format
// text and the 64-bit value are never compared).
std::uint32_t FormatDifference(const wks2::WKSFORMAT& a, const wks2::WKSFORMAT& b);
// The request merged into an existing format: mixed properties keep the
// existing value, the others take the requested one; the text is always the request's.
wks2::WKSFORMAT MergeFormat(const wks2::WKSFORMAT& request, std::uint32_t mixed, const wks2::WKSFORMAT& existing);

// The format of the region's reference cell, row, column or worksheet and
// the mixed mask over the region; false after an engine failure.
bool wlGetRegionFormat(HWKS window, const CellRegion* region, wks2::WKSFORMAT& format, std::uint32_t& mixed);
// Writes the format into the region (notification 10001); false when a
// rectangle failed or was cancelled (the others are still written).
bool wlSetRegionFormat(HWKS window, const CellRegion* region, const wks2::WKSFORMAT& format, std::uint32_t mixed);
bool wlGetRangeFormat(HWKS window, int firstRow, int firstColumn, int lastRow, int lastColumn, wks2::WKSFORMAT& format,
                      std::uint32_t& mixed);
bool wlSetRangeFormat(HWKS window, int firstRow, int firstColumn, int lastRow, int lastColumn,
                      const wks2::WKSFORMAT& format, std::uint32_t mixed);

// A hidden engine window whose cell (0, 0) holds the active cell's value and
// cells (0, 0) and (0, 1) its format, for the sheet's preview; null when it
// cannot be made.
HWKS CreateFormatSample(HWKS window);

// Record of notification 10018.
struct WlCellFormatRecord {
    const CellRegion* region;
    const wks2::WKSFORMAT* format;
    std::uint32_t mixed;
};

bool wlEditRegionFormat(HWKS window, CWnd* owner);
// The command: wlEditRegionFormat inside the undo step "Cell Format".
bool wlCellFormatCommand(HWKS window, CWnd* owner);

// The milliseconds clock of the mixed-format check (a test may set its own; empty: the system's).
std::function<unsigned long long()>& FormatCheckClock();

}  // namespace wkslib2
