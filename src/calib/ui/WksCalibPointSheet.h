// A data file read into a hidden worksheet, as the calibration's point
// loader reads it.
#pragma once

#include "calib/CalibPointFiles.h"

#include <sheetlib2/Wks.h>

class CWksCalibPointSheet : public ICalibPointSheet {
public:
    CWksCalibPointSheet();
    // Reads a worksheet window that another owner keeps (and destroys).
    explicit CWksCalibPointSheet(wks2::HWKS window) : m_Window(window), m_Owned(false) {}
    ~CWksCalibPointSheet() override;
    CWksCalibPointSheet(const CWksCalibPointSheet&) = delete;
    CWksCalibPointSheet& operator=(const CWksCalibPointSheet&) = delete;

    // Replaces the sheet with the file; `format` is the worksheet's format
    // code (4 delimited text). False, with an empty sheet, when it cannot be read.
    bool Load(const CString& path, int format);
    wks2::HWKS GetWindow() const { return m_Window; }

    int GetCellType(int row, int column) override;
    double GetCellValue(int row, int column) override;
    CString GetCellText(int row, int column) override;
    bool GetLastUsed(int& lastRow, int& lastColumn) override;

private:
    wks2::HWKSINST m_Instance = nullptr;
    wks2::HWKS m_Window = nullptr;
    bool m_Owned = true;
};
