/*
 * Serves the cells of a wks2 worksheet window through the sheet interface that point loading
 * reads. The constructor starts an instance and creates the window in it; Load replaces the
 * window's contents, and the getters query it cell by cell.
 */
#include "WksCalibPointSheet.h"

#include <cmath>

CWksCalibPointSheet::CWksCalibPointSheet()
    : m_Instance(wks2::wksInitialize(wks2::WKSINIT{})), m_Window(wks2::wksCreateWindow(m_Instance))
{
}

CWksCalibPointSheet::~CWksCalibPointSheet()
{
    if (!m_Owned) return;
    // The window belongs to the instance, so it goes first.
    if (m_Window) wks2::wksDestroyWindow(m_Window);
    wks2::wksTerminate(m_Instance);
}

bool CWksCalibPointSheet::Load(const CString& path, int format)
{
    if (!m_Window || !m_Owned) return false;
    wks2::wksDeleteContents(m_Window);
    wks2::WKS_IMPORT_INFO info;
    info.fileName = path;
    info.format = format;
    if (wks2::wksLoadFromFile(m_Window, info)) return true;
    // A failed import may leave some cells behind; clearing them makes a failed Load end with an
    // empty sheet.
    wks2::wksDeleteContents(m_Window);
    return false;
}

int CWksCalibPointSheet::GetCellType(int row, int column)
{
    switch (wks2::wksGetCellType(m_Window, row, column)) {
    case wks2::WKS_CELL_NUMBER: return kNumber;
    case wks2::WKS_CELL_TEXT: return kText;
    case wks2::WKS_CELL_EMPTY: return kEmpty;
    default: return -1;
    }
}

double CWksCalibPointSheet::GetCellValue(int row, int column)
{
    double v = NAN;
    // NAN marks a cell that holds no number, which keeps it distinct from a real 0.
    if (wks2::wksGetCell(m_Window, row, column, &v, sizeof v) != wks2::WKS_CELL_NUMBER) return NAN;
    return v;
}

CString CWksCalibPointSheet::GetCellText(int row, int column)
{
    shr::GString text;
    if (wks2::wksGetCell(m_Window, row, column, text) != wks2::WKS_CELL_TEXT) return CString();
    return text;
}

bool CWksCalibPointSheet::GetLastUsed(int& lastRow, int& lastColumn)
{
    int firstRow = 0, firstColumn = 0;
    return m_Window && wks2::wksGetUsedLimits(m_Window, firstRow, firstColumn, lastRow, lastColumn);
}
