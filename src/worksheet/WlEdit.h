// Structural editing of a worksheet: Insert, Delete and Clear, Load Data
// (merging data files into the worksheet), and loading a data file into a
// worksheet window for the worksheet document.
#pragma once

#include "worksheet/WlUtils.h"

#include <vector>

class CWnd;

namespace wkslib2 {

// Shift types.
enum : int {
    SHIFT_VERTICAL = 1,    // cells down (Insert) or up (Delete)
    SHIFT_HORIZONTAL = 2,  // cells right (Insert) or left (Delete)
    SHIFT_ROWS = 3,
    SHIFT_COLUMNS = 4,
};

// Record of notifications 10011 and 10012.
struct WlShiftRecord {
    CellRect rect;
    int shiftType;
};

// Record of notification 10002: the merged files start at this cell.
struct WlMergeRecord {
    int row, column;
    const std::vector<shr::GString>* files;
    void* reserved;
};

// The shift dialog (19153 "Insert", 19154 "Delete").
constexpr UINT IDD_INSERT = 19153;
constexpr UINT IDD_DELETE = 19154;
// The radio button checked when the dialog opens for a shift type, and the shift type of a radio.
int ShiftRadioForType(int shiftType);
int ShiftTypeForRadio(int radio);
// Runs the shift dialog with the preset type; true on OK with the chosen type.
bool RunShiftDialog(CWnd* owner, bool insert, int& shiftType);

bool wlInsertRange(HWKS window, const CellRect& rect, int shiftType);
bool wlDeleteRange(HWKS window, const CellRect& rect, int shiftType);
bool wlAskShiftType(HWKS window, CWnd* owner, bool insert, CellRect& rect, int& shiftType);
bool wlInsertCommand(HWKS window, CWnd* owner);
bool wlDeleteCommand(HWKS window, CWnd* owner);
bool wlClear(HWKS window);
bool wlClearRegion(HWKS window, const CellRegion* region);
bool wlClearRange(HWKS window, int firstRow, int firstColumn, int lastRow, int lastColumn);

bool wlMergeFile(HWKS window, int row, int column, const shr::GString& path, const char16_t* options, bool showOptions,
                 int format, int& rowCount, int& columnCount, shr::GString* sheetName);
// Merges the files one below the other from the active cell.
bool wlMergeFileList(HWKS window, const std::vector<shr::GString>& files, bool showOptions, int format);
// Load Data: the files the user chooses, in one undo step.
bool wlMergeData(HWKS window, CWnd* owner, bool databaseButton);

bool wlLoadDataFile(HWKS window, const shr::GString& path, const char16_t* options, unsigned flags, int& format,
                    shr::GString* sheetName);
HWKS wlLoadDataFileShared(HWKS window, const shr::GString& path, const char16_t* options, unsigned flags, int& format,
                          shr::GString* sheetName);
bool wlLoadWithDialog(HWKS window, CWnd* parent, unsigned& flags, const shr::GString& initialName, shr::GString* sheetName);

}  // namespace wkslib2
