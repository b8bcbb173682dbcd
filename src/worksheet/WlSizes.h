// Column widths and row heights: the commands that set one size on the
// columns or rows of the selections (or the worksheet's default size), with
// their dialog showing the common size.
#pragma once

#include "worksheet/WlUtils.h"

class CWnd;

namespace wkslib2 {

constexpr UINT IDD_WIDTH = 19155;
constexpr UINT IDH_ROW_HEIGHT = 19250;

// The size dialog's value (-1: no common value, the field starts empty);
// flag bit 0 for row heights.
struct SizeDlgData {
    double value;
    unsigned flags;
};

// Record of notifications 10016 and 10017.
struct WlSizeRecord {
    const CellRegion* region;
    double size;  // characters, or points
};

// The common size of the region's columns (rows) in twips, -1 when they differ.
int CommonColumnWidth(HWKS window, const CellRegion* region);
int CommonRowHeight(HWKS window, const CellRegion* region);
// Runs the size dialog; true on OK with the value entered.
bool RunSizeDialog(CWnd* owner, SizeDlgData& data);

bool wlSetColumnWidths(HWKS window, CWnd* owner);
bool wlSetRowHeights(HWKS window, CWnd* owner);
bool wlColumnWidthCommand(HWKS window, CWnd* owner);
bool wlRowHeightCommand(HWKS window, CWnd* owner);

}  // namespace wkslib2
