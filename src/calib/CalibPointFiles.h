// The calibration's point files: the ".dat" text of its points, loading
// points from any data sheet, and the questions both ask the user, which
// the dialogs above calibration answer.
#pragma once

#include <mfc/CString.h>

#include <memory>
#include <string>

class CCalibrationObject;
struct CCalibPoint;

// A data sheet read cell by cell (rows and columns 0-based).
class ICalibPointSheet {
public:
    static constexpr int kEmpty = 0, kNumber = 1, kText = 2;
    virtual ~ICalibPointSheet() = default;
    // kEmpty, kNumber, kText or any other code for cells the loader ignores.
    virtual int GetCellType(int row, int column) = 0;
    virtual double GetCellValue(int row, int column) = 0;
    virtual CString GetCellText(int row, int column) = 0;
    // The last used row and column; false for an empty sheet.
    virtual bool GetLastUsed(int& lastRow, int& lastColumn) = 0;
};

// The columns chosen for each field (-1: none) and the rows to skip.
struct CalibPointColumns {
    bool skipRows = false;
    int skipCount = 0;
    int id = -1, srcX = -1, srcY = -1, worldX = -1, worldY = -1;
};

// What the point files ask of the user; `parent` is the asking window.
class ICalibPointFileUi {
public:
    virtual ~ICalibPointFileUi() = default;
    // The ".dat" file to write; false when cancelled.
    virtual bool AskExportFile(void* parent, CString& path) = 0;
    // A data file or database opened into a sheet; null when nothing was opened.
    virtual std::unique_ptr<ICalibPointSheet> OpenDataSheet(void* parent) = 0;
    // The columns of the sheet's fields; false when cancelled.
    virtual bool AskColumns(void* parent, ICalibPointSheet& sheet, CalibPointColumns& columns) = 0;
};

namespace calibsvc {
// Installs the questions (the caller keeps them); without any, export and
// load do nothing.
void SetPointFileUi(ICalibPointFileUi* ui);
ICalibPointFileUi* GetPointFileUi();
}  // namespace calibsvc

// The ".dat" text of the first `count` points: the header line and one
// line per point, in use or not, numbers with six decimals and a '.', lines
// ending in CR LF. An ID with a comma, quote or line break is quoted.
std::string FormatCalibPointsText(const CCalibPoint* points, int count);

// Copies one cell into the point: a number to the first field whose column
// matches (source X, source Y, world X, world Y, then the ID as "%g"); a
// text only to the ID. Other cells, non-finite numbers and columns of no
// field are ignored.
void ReadCalibPointCell(ICalibPointSheet& sheet, int row, int column, const CalibPointColumns& columns,
                        CCalibPoint& point);

// A sheet whose first cell reads exactly "Point ID" is a point file of
// this program: its first five columns in file order, the header row
// skipped. Returns whether the header was found (columns unchanged if not).
bool DetectCalibPointHeader(ICalibPointSheet& sheet, CalibPointColumns& columns);
