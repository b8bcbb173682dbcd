// Small operations that the worksheet commands share: column names, used
// areas and selection shapes, cell reading, worksheet windows, redraw
// suspension, option strings, and cell regions with their union and
// difference and the regions of the selections.
#pragma once

#include "worksheet/WksLib.h"

#include <commonlib/Memory.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

class QString;

namespace wkslib2 {

// Text to and from Qt.
QString ToQString(const shr::GString& text);
shr::GString FromQString(const QString& text);

// ---- columns, used area, selection shape ----

// Puts the column's letters (A..Z, AA, ...) in front of the text.
void ColumnName(int column, shr::GString& text);
// At most the first 11 characters; letters only count; 1 to 6 letters and a column of the sheet.
bool ParseColumnName(const shr::GString& text, int& column);
void GetUsedExtent(HWKS window, int& firstRow, int& firstColumn, int& rowCount, int& columnCount);
struct CellRect {
    std::int32_t left, top, right, bottom;  // column as x, row as y; right and bottom exclusive
};
bool GetUsedRect(HWKS window, CellRect& rect);
// 1 whole sheet, 2 whole columns, 3 whole rows, 0 a block.
int GetSelectionKind(int firstRow, int firstColumn);
bool RowIsAllText(HWKS window, int row, int firstColumn, int lastColumn);
bool GetSelectionClipped(HWKS window, int& firstRow, int& firstColumn, int& lastRow, int& lastColumn);
// The cell's bytes as the engine gives them (a double or UTF-16 text); false after reporting the engine's error.
bool ReadCell(HWKS window, int row, int column, std::vector<unsigned char>& buffer, int& type);
// Writes a value read by ReadCell (an unknown type is an internal error).
bool WriteCell(HWKS window, int row, int column, const std::vector<unsigned char>& buffer, int type);
bool ScrollCellToTopLeft(HWKS window, int row, int column);

// ---- windows ----

std::vector<HWKS> GetCallerViews();
HWKS FindWorksheetWindow(const shr::GString& fileName, const shr::GString& sheetName);

// Switches redrawing off in every window linked to one worksheet, and back on when it ends.
class RedrawSuspender {
public:
    explicit RedrawSuspender(HWKS window);
    ~RedrawSuspender();
    RedrawSuspender(const RedrawSuspender&) = delete;
    RedrawSuspender& operator=(const RedrawSuspender&) = delete;
    int Count() const { return static_cast<int>(m_entries.size()); }

private:
    struct Entry {
        HWKS window;
        bool redraw;
    };
    std::vector<Entry> m_entries;
};

// ---- option strings "key=value;..." ----

bool GetOption(const char16_t* options, const shr::GString& key, shr::GString& value);
// A value as written in an option string: in double quotes, inner quotes doubled.
shr::GString QuoteOptionValue(const shr::GString& value);
// The value back from its quoted form (a value without quotes is returned as it is).
shr::GString UnquoteOptionValue(const shr::GString& value);
shr::GString FilterIdOf(int format);
bool IsNumberText(const shr::GString& text);

// ---- cell regions ----

// One block: a 32-byte header, then the rectangles.
struct CellRegion {
    std::uint32_t dwSize;    // 32
    std::uint32_t iType;     // 1: rectangles
    std::uint32_t nCount;    // rectangles
    std::uint32_t nRgnSize;  // nCount * 16
    CellRect rcBound;        // all zero when there are none

    CellRect* Rects() { return reinterpret_cast<CellRect*>(this + 1); }
    const CellRect* Rects() const { return reinterpret_cast<const CellRect*>(this + 1); }
    std::size_t Size() const { return sizeof(CellRegion) + nRgnSize; }
    // The block's size; with a destination of enough capacity, the block is copied there (else 0).
    std::size_t CopyTo(std::size_t capacity, void* destination) const;
};
static_assert(sizeof(CellRegion) == 32);

// A new region of the rectangles (null when out of memory); FreeRegion frees it.
CellRegion* MakeRegion(const std::vector<CellRect>& rects);
void FreeRegion(CellRegion* region);
// Frees a copy and clears the pointer.
void FreeRegionCopy(CellRegion*& region);
CellRegion* CreateCellRegion(int left, int top, int right, int bottom);
CellRegion* DuplicateCellRegion(std::size_t size, const CellRegion* source);
CellRegion* CopyRegionBlock(const CellRegion* region);
// 2 union, 4 difference (a minus b); any other mode is an internal error.
CellRegion* CombineRegions(const CellRegion* a, const CellRegion* b, int mode);

// ---- regions of the selections ----

// Flag 1: every rectangle as whole rows; flag 2: as whole columns.
CellRegion* GetSelectionRegion(HWKS window, int flags);
// Bit 0 adds the active cell; bit 1 whole rows, bit 2 whole columns.
bool GetSelectionRegionCopy(CellRegion*& out, HWKS window, int flags);
bool GetRectRegionCopy(CellRegion*& out, int firstRow, int firstColumn, int lastRow, int lastColumn);
bool GetSingleSelection(HWKS window, int& firstRow, int& firstColumn, int& lastRow, int& lastColumn);
bool GetSingleSelectionRect(HWKS window, CellRect& rect);
bool ResolveWholeExtents(HWKS window, int& firstRow, int& firstColumn, int& lastRow, int& lastColumn);
CellRegion* NormaliseFormatRegion(const CellRegion* region);

// Large arrays: commonlib's huge-page blocks.
using shr::AllocateLarge;
using shr::FreeLarge;
using shr::LargeAllocator;
using shr::LargeVector;

}  // namespace wkslib2
