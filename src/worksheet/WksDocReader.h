// The worksheet document as the file import reads data files: installed
// into the import's data-file interface at the program's start.
#pragma once

#include "io/WksDoc.h"
#include "worksheet/WksDoc.h"

namespace wkslib2 {

class CWksDocReader : public IDataWorksheet {
public:
    bool OpenDataFile(const CString& path, const CString& options, unsigned flags, CString* sheetName) override
    {
        return m_doc.OpenDataFile(path, options, flags, sheetName);
    }
    bool GetUsedLimits(int& firstRow, int& firstColumn, int& lastRow, int& lastColumn) const override
    {
        return m_doc.GetUsedLimits(firstRow, firstColumn, lastRow, lastColumn);
    }
    int GetCellType(int row, int column) const override { return m_doc.GetCellType(row, column); }
    bool GetCellValue(int row, int column, double& value) const override { return m_doc.GetCellValue(row, column, value); }
    bool GetCellText(int row, int column, CString& text) const override
    {
        return m_doc.GetCellText(row, column, text) > wks2::WKS_CELL_EMPTY;
    }
    CWksDoc& Document() { return m_doc; }

private:
    CWksDoc m_doc;
};

// Makes the file import read data files through worksheet documents.
void InstallDataFileReader();

}  // namespace wkslib2
