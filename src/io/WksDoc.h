// A data file loaded into an invisible worksheet, as the Import Data File
// dialog reads it. The worksheet area above this one installs its document
// (wkslib2::CWksDoc) with SetWksDocFactory at the program's start; without
// it (this area's own tests), and for the formats it does not read, a
// table read through OGR's CSV and XLS drivers serves, and a workbook's
// (".ods", ".xlsx", ".xlsm") first sheet read from its XML (the exchange
// library's SheetReader.h): every field or column a column, the header row
// kept as the first row.
#pragma once

#include <mfc/CString.h>

#include <functional>
#include <memory>

namespace wkslib2 {

// Cell types.
enum : int { CELL_EMPTY = 0, CELL_NUMBER = 1, CELL_TEXT = 2 };

class IDataWorksheet {
public:
    // Flag of OpenDataFile: the document may ask for the format of a file
    // that it does not recognise.
    static constexpr unsigned OPEN_ASK_FORMAT = 4;

    virtual ~IDataWorksheet() = default;
    // Loads the file; false when it cannot be read (after an error).
    virtual bool OpenDataFile(const CString& path, const CString& options, unsigned flags, CString* sheetName) = 0;
    // The used cells, rows and columns from 0; false when there are none.
    virtual bool GetUsedLimits(int& firstRow, int& firstColumn, int& lastRow, int& lastColumn) const = 0;
    // The next cell holding a value at (row, column) or after it, row by
    // row; false when none is left. It walks only the cells the table
    // holds, so a sheet with one far cell is read at once.
    virtual bool GetNextCell(int& row, int& column) const = 0;
    virtual int GetCellType(int row, int column) const = 0;
    virtual bool GetCellValue(int row, int column, double& value) const = 0;
    virtual bool GetCellText(int row, int column, CString& text) const = 0;
};

}  // namespace wkslib2

using WksDocFactory = std::function<std::unique_ptr<wkslib2::IDataWorksheet>()>;
// Installs the worksheet engine's document (an empty factory: the OGR table again).
void SetWksDocFactory(WksDocFactory factory);
std::unique_ptr<wkslib2::IDataWorksheet> CreateWksDoc();

// The table read through OGR.
std::unique_ptr<wkslib2::IDataWorksheet> CreateOgrTableDoc();
