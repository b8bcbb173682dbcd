// The first sheet of a workbook, an OpenDocument spreadsheet (".ods") or an
// Office Open XML workbook (".xlsx", ".xlsm"), read from its archive's XML
// as it comes: the memory of a row (and of a workbook's shared texts, each
// held once however many cells use it) whatever the sheet's size. Rows and
// cells repeated as one element (as LibreOffice writes equal neighbours
// and empty stretches) come once with their count; empty ones are only
// counted. A value past the sheet's grid (kSheetRows by kSheetColumns) is
// refused at once.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vtio {

enum class WorkbookKind { Ods, Xlsx };

// The grid of a sheet: rows and columns.
constexpr std::size_t kSheetRows = 1048576;
constexpr std::size_t kSheetColumns = 16384;

// The kind of workbook that the file's extension names; false for others.
bool WorkbookKindOf(const std::string& path, WorkbookKind& kind);

// Whether the file is a workbook of the kind that its extension names: an
// archive that holds that kind's content, "content.xml" of a spreadsheet or
// "xl/workbook.xml" of a workbook. Only the archive's directory is read, so
// that a workbook is recognised in the time and memory of its size on disk,
// whatever its sheets unpack to. `why`, if given, says what a file that its
// extension names a workbook lacks; it is emptied for other files.
bool IsWorkbookFile(const std::string& path, WorkbookKind& kind, std::string* why = nullptr);

// A cell that holds a value.
struct SheetCell {
    unsigned column = 0;    // from 0
    unsigned repeat = 1;    // the same cell in so many columns from there
    bool isNumber = false;  // a number; its text is the number as the file writes it
    double number = 0;
    std::string text;  // a text, a date or time as the file writes it
    // Or a text of the workbook's shared texts, which the cell refers to:
    // the same text for every cell that uses it, while the sheet is read.
    const std::string* shared = nullptr;

    const std::string& Text() const { return shared ? *shared : text; }
};

// Takes a row that holds a value: its index from 0, how many rows from
// there it stands for, its cells by column. False stops the reading.
using SheetRowTaker = std::function<bool(std::size_t row, std::size_t repeat, const std::vector<SheetCell>& cells)>;

// Reads the first sheet to the end of its part, giving its name when asked.
// False with the reason when it cannot be read whole (its archive or XML is
// damaged or cut short, its bytes are not those its check sum says, a value
// lies past the sheet's grid, a text past 16 MiB, not enough memory) or
// when the taker stopped it (the reason then empty). Cells that name shared
// texts the workbook does not hold are left out: the sheet is read to its
// end, and false says how many there were.
bool ReadWorkbookSheet(const std::string& path, WorkbookKind kind, const SheetRowTaker& take, std::string& why,
                       std::string* sheetName = nullptr);

}  // namespace vtio
