// sheetlib2 (namespace wks2): the worksheet engine.
//
// An instance owns worksheet windows. Each window shows one data set (the
// cells, their sizes and the undo steps); linked windows share a data set,
// and each window keeps its own selections and active cell. Cells are
// sparse: empty, a number (double) or a text. Rows and columns are
// zero-based; a range is first row, first column, last row, last column,
// inclusive, and a first row or column of -1 stands for whole columns or
// rows.
//
// A hidden window has no widget; a visible one (wksCreateWindow with a
// parent widget) is a Qt grid over its data set that paints the cells,
// edits them in place and selects with the mouse and the keyboard.
//
// Every operation that fails sets the window's last error (wksGetError);
// WKS_ERR_NONE (8) means none.
#pragma once

#include <commonlib/GString.h>

#include <cstdint>
#include <string>

class QWidget;

namespace shr {
class IProgress;
class IError;
class IHelp;
}  // namespace shr

namespace wks2 {

struct _HWKSINST;
using HWKSINST = _HWKSINST*;
struct _HWKS;
using HWKS = _HWKS*;  // a worksheet window

using WKS_FILE_FORMAT = int;
constexpr WKS_FILE_FORMAT WKS_FORMAT_UNKNOWN = -3;

// Cell types.
constexpr int WKS_CELL_EMPTY = 0;
constexpr int WKS_CELL_NUMBER = 1;
constexpr int WKS_CELL_TEXT = 2;

// Last-error codes.
enum WksError : int {
    WKS_ERR_ARGUMENT = 1,   // a bad argument (range, index, null)
    WKS_ERR_LIMITS = 2,     // beyond the sheet's rows or columns
    WKS_ERR_FILE = 3,       // the file cannot be opened or read
    WKS_ERR_FORMAT = 4,     // the file is not of its format or is damaged
    WKS_ERR_MEMORY = 5,     // out of memory, or a size beyond the budget
    WKS_ERR_CANCELLED = 6,  // the user or the progress bridge cancelled
    WKS_ERR_NOT_FOUND = 7,  // no such sheet, table or undo step
    WKS_ERR_NONE = 8,
    WKS_ERR_UNDO = 9,       // an undo step is open, or none is
};

// The sheet's size.
constexpr int WKS_MAX_ROWS = 1048576;
constexpr int WKS_MAX_COLUMNS = 16384;

// Engine notifications (the layer handles them).
constexpr int WKSN_BEGIN_COLUMN_WIDTH = 115;
constexpr int WKSN_BEGIN_ROW_HEIGHT = 116;
constexpr int WKSN_BEGIN_ENTRY = 117;
constexpr int WKSN_END_COLUMN_WIDTH = 120;
constexpr int WKSN_END_ROW_HEIGHT = 121;
constexpr int WKSN_END_ENTRY = 122;
constexpr int WKSN_UNDO_BUFFER = 125;
constexpr int WKSN_FORMAT_LOSS = 127;
constexpr int WKSN_QUERY = 128;
constexpr int WKSN_CREATED = 130;
constexpr int WKSN_DIRTY = 133;

// Data of WKSN_END_ENTRY: the commit flag is the byte after the first eight.
struct WKSENDENTRY {
    std::int32_t row;
    std::int32_t column;
    std::uint8_t commit;
};

using WksNotifyFn = int (*)(HWKS window, int code, void* data);

struct WKSINIT {
    void* instance = nullptr;
    shr::GString applicationName;
    shr::GString iniPath;
    WksNotifyFn notify = nullptr;
    shr::IProgress* progress = nullptr;
    shr::IError* error = nullptr;
    shr::IHelp* help = nullptr;
    int options = 0;
    shr::GString engineKey;
};

// Instance.
HWKSINST wksInitialize(const WKSINIT& init);
void wksTerminate(HWKSINST instance);
// All windows of the instance, or the windows that share this window's
// data set (the window itself included); a null array counts only.
int wksGetCallerViews(HWKSINST instance, HWKS* windows, int max);
int wksGetLinkedViews(HWKS window, HWKS* windows, int max);
// The instance's two fonts: variable pitch and fixed pitch (face, points).
void wksGetFonts(HWKSINST instance, shr::GString& variableFace, int& variableSize, shr::GString& fixedFace, int& fixedSize);
void wksSetFonts(HWKSINST instance, const shr::GString& variableFace, int variableSize, const shr::GString& fixedFace,
                 int fixedSize);

// Windows. A parent widget makes a visible window; without one it is hidden.
HWKS wksCreateWindow(HWKSINST instance, QWidget* parent = nullptr);
void wksDestroyWindow(HWKS window);
// True for a window of the instance that has not been destroyed.
bool wksIsWindow(HWKS window);
QWidget* wksGetWidget(HWKS window);
void wksSetUserData(HWKS window, void* data);
void* wksGetUserData(HWKS window);
unsigned wksGetDataId(HWKS window);
// Makes b show the data set of a; b's own data set is dropped when no
// other window shows it.
bool wksLinkData(HWKS a, HWKS b);
bool wksDeleteContents(HWKS window);
void wksSetDirtyFlag(HWKS window, bool dirty);
bool wksGetDirtyFlag(HWKS window);
bool wksGetRedrawFlag(HWKS window);
void wksSetRedrawFlag(HWKS window, bool redraw);
int wksGetError(HWKS window);
void wksSetError(HWKS window, int error);
// Area codes of wksHitTest.
enum WksArea : int {
    WKS_AREA_NONE = 0,
    WKS_AREA_CELL = 9,
    WKS_AREA_ROW_HEADER = 10,
    WKS_AREA_COLUMN_HEADER = 11,
    WKS_AREA_CORNER = 12,
};
int wksHitTest(HWKS window, int screenX, int screenY);

// Cells.
int wksGetCellType(HWKS window, int row, int column);
// Into a buffer: a number as an 8-byte double, a text as UTF-16 ending in
// NUL; size in bytes. Returns the cell type, or -1 when the buffer is too
// small or the cell is outside the sheet.
int wksGetCell(HWKS window, int row, int column, void* buffer, int size);
int wksGetCellSize(HWKS window, int row, int column);
// Into a string: a number in its shortest exact form.
int wksGetCell(HWKS window, int row, int column, shr::GString& text);
// The first cell holding a value at (row, column) or after it, row by row
// (the rest of the row, then the rows below): walks only the cells the data
// set stores, so a large sheet with few cells is walked at once. False when
// there is none.
bool wksGetNextCell(HWKS window, int& row, int& column);
bool wksSetCell(HWKS window, int row, int column, double value);
bool wksSetCell(HWKS window, int row, int column, const shr::GString& text);
bool wksClearCell(HWKS window, int row, int column);
// Exchanges the cells of two rows over columns c1..c2: values with the cells' own formats.
bool wksExchangeRows(HWKS window, int a, int b, int c1, int c2);
// The display text in the cell's format; a null buffer gives the length only.
int wksGetFormattedCell(HWKS window, int row, int column, char16_t* buffer, int length);
bool wksGetUsedLimits(HWKS window, int& firstRow, int& firstColumn, int& lastRow, int& lastColumn);

// Cell formats. The engine keeps them at four levels: the worksheet's
// format, row formats, column formats and cell formats; a cell shows the
// first of its own, its row's, its column's and the worksheet's format.
struct WKSFORMAT {
    std::uint8_t numberType = 0;  // 0 General, 1 Fixed, 2 Exponential, 3 Currency, 4 Date/Time, 5 Percent
    std::uint8_t decimals = 2;
    std::uint16_t flags = 0;      // bit 0 thousands separator
    std::uint16_t alignment = 0;  // 0 General, 1 Left, 2 Center, 3 Right
    std::uint32_t attribute = 0;
    std::uint32_t background = 0xFFFFFFFF;  // 0x00BBGGRR, or none
    std::uint64_t extra = 0;
    shr::GString text;  // the date/time pattern of type 4
    friend bool operator==(const WKSFORMAT& a, const WKSFORMAT& b) = default;
};
enum WksFormatSource : int {
    WKS_FORMAT_FROM_WORKSHEET = 0,
    WKS_FORMAT_FROM_COLUMN = 1,
    WKS_FORMAT_FROM_ROW = 2,
    WKS_FORMAT_FROM_CELL = 3,
};
bool wksGetWorksheetFormat(HWKS window, WKSFORMAT& format);
bool wksSetWorksheetFormat(HWKS window, const WKSFORMAT& format);
// A row's or column's own format; false when it has none.
bool wksGetRowFormat(HWKS window, int row, WKSFORMAT& format);
bool wksSetRowFormat(HWKS window, int row, const WKSFORMAT& format);
bool wksGetColumnFormat(HWKS window, int column, WKSFORMAT& format);
bool wksSetColumnFormat(HWKS window, int column, const WKSFORMAT& format);
// The format a cell shows, and the level it comes from.
bool wksGetCellFormat(HWKS window, int row, int column, WKSFORMAT& format);
int wksGetCellFormatSource(HWKS window, int row, int column);
bool wksSetCellFormat(HWKS window, int row, int column, const WKSFORMAT& format);

// Sizes, in twips.
int wksGetDefaultColumnWidth(HWKS window);
int wksGetDefaultRowHeight(HWKS window);
bool wksSetDefaultColumnWidth(HWKS window, int twips);
bool wksSetDefaultRowHeight(HWKS window, int twips);
int wksGetColumnWidth(HWKS window, int column);
int wksGetRowHeight(HWKS window, int row);
bool wksSetColumnWidth(HWKS window, int column, int twips);
bool wksSetRowHeight(HWKS window, int row, int twips);

// Structure. Cell modes: insert 1 down, 2 right; delete 3 clear, 4 up, 5 left.
bool wksInsertCells(HWKS window, int r1, int c1, int r2, int c2, int mode);
bool wksDeleteCells(HWKS window, int r1, int c1, int r2, int c2, int mode);
bool wksInsertRows(HWKS window, int r1, int r2);
bool wksDeleteRows(HWKS window, int r1, int r2);
bool wksInsertColumns(HWKS window, int c1, int c2);
bool wksDeleteColumns(HWKS window, int c1, int c2);

// Selections and the active cell (per window).
bool wksAddSelection(HWKS window, int r1, int c1, int r2, int c2);
bool wksGetSelection(HWKS window, int index, int& r1, int& c1, int& r2, int& c2);
int wksGetSelectionCount(HWKS window);
bool wksClearSelections(HWKS window);
bool wksGetActiveCell(HWKS window, int& row, int& column);
bool wksSetActiveCell(HWKS window, int row, int column);
bool wksShowActiveCell(HWKS window);
bool wksGetVisibleRange(HWKS window, int& firstRow, int& firstColumn, int& lastRow, int& lastColumn);

// Undo. Steps nest; only the outermost is recorded. Ending a step with
// commit false after cells changed still records it, so that one undo
// restores the state before it; a step that changed nothing leaves no trace.
bool wksBeginUndo(HWKS window, const shr::GString& name);
bool wksEndUndo(HWKS window, bool commit);
bool wksUndo(HWKS window);
bool wksRedo(HWKS window);
// Name into a buffer of at most size characters (80 is enough); false when none.
bool wksGetUndoName(HWKS window, char16_t* buffer, int size);
bool wksGetRedoName(HWKS window, char16_t* buffer, int size);
void wksSetUndoLevels(HWKS window, int levels);

// Files.
bool wksGetFileName(HWKS window, shr::GString& name);
bool wksSetFileName(HWKS window, const shr::GString& name);
WKS_FILE_FORMAT wksGetFileFormat(HWKS window);
bool wksSetFileFormat(HWKS window, WKS_FILE_FORMAT format);
// Nonzero when the window holds a named sheet (of a workbook or database).
int wksGetSheetName(HWKS window, shr::GString& name);
bool wksSetSheetName(HWKS window, const shr::GString& name);

// File formats.
struct WKS_FILEFORMAT_INFO {
    shr::GString description;    // at most 40 characters
    shr::GString extension;      // default extension, without the dot
    unsigned flags = 0;          // bit 0: left out of the read and write lists
    shr::GString readerName;     // non-empty when readable
    shr::GString clipboardNames; // clipboard names accepted on paste, comma-separated
    shr::GString writerName;     // non-empty when writable
    shr::GString clipboardName;  // the format's own clipboard name
    int maxRows = 0;             // the largest block the format holds (0: no limit)
    int maxColumns = 0;
};
int wksGetFileFormatCodes(WKS_FILE_FORMAT* codes, int max);
bool wksGetFileFormatInfo(WKS_FILE_FORMAT format, WKS_FILEFORMAT_INFO& info);
// Filter ids of the exchange library's import list and back; -3 and an
// empty id when there is none.
WKS_FILE_FORMAT FilterIDToWksFormat(const shr::GString& filterId);
shr::GString WksFormatToFilterID(WKS_FILE_FORMAT format);
// 0 not this format, 1 this format, 2 possibly this format, 3 the file cannot be read.
int wksVTIOCheckFile(const shr::GString& fileName, WKS_FILE_FORMAT format);

struct WKS_IMPORT_INFO {
    shr::GString fileName;
    WKS_FILE_FORMAT format = WKS_FORMAT_UNKNOWN;  // in, and out as read
    shr::GString options;                         // "key=value;..."
    bool showOptions = false;
    shr::GString sheetName;                       // out
};
// Reads the file into the window's data set (added to what it holds).
bool wksLoadFromFile(HWKS window, WKS_IMPORT_INFO& info);
// Reads data in a clipboard format (text, Unicode text, SYLK) into the
// window from its cell (0, 0), with the readers' limits; rows and columns
// receive the loaded block's size.
bool wksLoadFromMemory(HWKS window, const std::string& bytes, WKS_IMPORT_INFO& info, int& rows, int& columns);

// Exports: the block from (firstRow, firstColumn) to (endRow, endColumn),
// exclusive; an empty block is written as its first cell.
struct WKS_EXPORT_INFO {
    int firstRow = 0, firstColumn = 0;
    int endRow = 0, endColumn = 0;
    shr::GString fileName;
    WKS_FILE_FORMAT format = WKS_FORMAT_UNKNOWN;
    shr::GString options;
    bool showOptions = false;
    shr::GString sheetName;          // a workbook's sheet (empty: the window's, else "Sheet1")
    std::string* memory = nullptr;   // wksSaveToMemory: receives the bytes
};
// Writes a file: a temporary file in its folder, renamed over the old one when complete.
bool wksSaveToFile(HWKS window, WKS_EXPORT_INFO& info);
bool wksSaveToMemory(HWKS window, WKS_EXPORT_INFO& info);
// One sheet of a workbook of several sheets: a window's used area under a name.
struct WKSEXPSHEETINFO {
    HWKS window = nullptr;
    shr::GString sheetName;
};
bool wksMultiSaveToFile(const WKSEXPSHEETINFO* sheets, int count, const shr::GString& fileName, WKS_FILE_FORMAT format,
                        const shr::GString& options);

// Sheet data of a workbook without loading it: with "CountSheetsAndStop=1"
// in the options, several tells whether the file holds more than one
// sheet; with "PickSheetAndStop=1" the picker chooses one (the first
// sheet when no picker is set or questions are not allowed).
bool wksVTIOGetXlsSheetData(HWKSINST instance, const shr::GString& fileName, WKS_FILE_FORMAT format,
                            const shr::GString& options, shr::GString& sheetName, bool& several, bool interactive,
                            bool noQuestions);
// The sheet names of a workbook, in order.
bool wksGetSheetNames(const shr::GString& fileName, WKS_FILE_FORMAT format, shr::GString* names, int max, int& count);
// Chooses a sheet among names; returns its index, or -1 when cancelled.
using WksSheetPickerFn = int (*)(const shr::GString& fileName, const shr::GString* names, int count);
void wksSetSheetPicker(HWKSINST instance, WksSheetPickerFn picker);

}  // namespace wks2

namespace wks2 {

// ---- conversions of cell blocks (one undo step is the caller's) ----

// The longest text a conversion writes into a cell.
constexpr int WKS_MAX_CELL_TEXT = 32767;
// Text cells that spell a number become number cells; other cells stay.
bool wksTextToNumberCells(HWKS window, int r1, int c1, int r2, int c2);
// Number cells become text cells in their shortest exact form; with fixed
// digits, whole numbers get at least that many digits, padded in front
// with zeros (leadingZeros) or blanks. A digit count that would not fit a
// cell's text fails with WKS_ERR_ARGUMENT and changes nothing.
bool wksNumberToTextCells(HWKS window, int r1, int c1, int r2, int c2, bool fixedDigits, unsigned digits, bool leadingZeros);
// Exchanges the block's rows and columns, anchored at (r1, c1); the cells
// of the old shape outside the new one are cleared.
bool wksTransposeCells(HWKS window, int r1, int c1, int r2, int c2);

}  // namespace wks2

class QPainter;

namespace wks2 {

// ---- printing ----

// Options of a band.
constexpr unsigned WKS_PRINT_GRIDLINES = 0x1000;
constexpr unsigned WKS_PRINT_ROW_HEADERS = 0x2000;
constexpr unsigned WKS_PRINT_COLUMN_HEADERS = 0x4000;
constexpr unsigned WKS_PRINT_COLOR = 0x8000;
constexpr unsigned WKS_PRINT_TEXT_AS_GRAPHICS = 0x10000;
constexpr unsigned WKS_PRINT_MEASURE = 0x80000000u;  // measure the band without drawing

// One page's band of cells: from the first row and column, as many rows
// and columns as fit in the printable rectangle (device pixels) at the
// scale, at most the counts still to print.
struct WKS_PRINT_INFO {
    QPainter* painter = nullptr;  // the output (not needed to measure)
    int dpiX = 96, dpiY = 96;     // the device's pixels per inch
    int left = 0, top = 0, right = 0, bottom = 0;
    int scaleX = 100, scaleY = 100;  // percent
    unsigned options = 0xF00;
    int firstRow = 0, firstColumn = 0, lastRow = 0;
    int rowCount = 0, columnCount = 0;
    // Out: where the band lies, and the rows and columns that fit.
    int measuredLeft = 0, measuredTop = 0, measuredRight = 0, measuredBottom = 0;
    int rowsFit = 0, columnsFit = 0;
};
bool wksDisplayBand(HWKS window, WKS_PRINT_INFO& info);

}  // namespace wks2

namespace wks2 {

// ---- writing a row of cells at once ----

struct WKSCELLVALUE {
    int type = WKS_CELL_EMPTY;  // empty leaves the cell as it is
    double number = 0;
    shr::GString text;  // an empty text clears the cell
};
// The cells (row, column + i) for i from 0 to count - 1, in one change.
bool wksSetRowCells(HWKS window, int row, int column, const WKSCELLVALUE* cells, int count);

}  // namespace wks2
