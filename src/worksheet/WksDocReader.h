// The worksheet document as the file import reads data files: installed
// into the import's data-file interface at the program's start.
#pragma once

#include "io/WksDoc.h"
#include "worksheet/WksDoc.h"

namespace wkslib2 {

#include <memory>

// A workbook (".ods", ".xlsx", ".xlsm") and a table file of the import's
// filters that no worksheet format reads go to the import's own table
// reader, which streams a workbook's sheet; every other file is read by a
// worksheet document.
class CWksDocReader : public IDataWorksheet {
public:
    bool OpenDataFile(const CString& path, const CString& options, unsigned flags, CString* sheetName) override;
    bool GetUsedLimits(int& firstRow, int& firstColumn, int& lastRow, int& lastColumn) const override
    {
        return m_other ? m_other->GetUsedLimits(firstRow, firstColumn, lastRow, lastColumn)
                       : m_doc.GetUsedLimits(firstRow, firstColumn, lastRow, lastColumn);
    }
    bool GetNextCell(int& row, int& column) const override
    {
        return m_other ? m_other->GetNextCell(row, column) : m_doc.GetNextCell(row, column);
    }
    int GetCellType(int row, int column) const override
    {
        return m_other ? m_other->GetCellType(row, column) : m_doc.GetCellType(row, column);
    }
    bool GetCellValue(int row, int column, double& value) const override
    {
        return m_other ? m_other->GetCellValue(row, column, value) : m_doc.GetCellValue(row, column, value);
    }
    bool GetCellText(int row, int column, CString& text) const override
    {
        if (m_other) return m_other->GetCellText(row, column, text);
        return m_doc.GetCellText(row, column, text) > wks2::WKS_CELL_EMPTY;
    }

private:
    CWksDoc m_doc;
    std::unique_ptr<IDataWorksheet> m_other;
};

// Makes the file import read data files through worksheet documents.
void InstallDataFileReader();

}  // namespace wkslib2
