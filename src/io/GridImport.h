// Grids for the import: a grid of node values with its coordinate system,
// read through GDAL's raster drivers. The gridding area above takes this
// over with its own grid library; until then this reader serves the
// import's grid route.
#pragma once

#include "calib/ProjectionCalibObj.h"
#include "objects/MarkerAttr.h"

#include <mfc/CString.h>

#include <vector>

class CDrawObject;

// What ImportGrid reads: the header only, or the whole grid.
enum : int { IMPORT_GRID_HEADER = 1, IMPORT_GRID_WHOLE = 2 };

namespace plotix {

class CGrid {
public:
    CProjectionCalibObj& GetSystem() { return m_System; }
    const CProjectionCalibObj& GetSystem() const { return m_System; }
    // Node positions: the first and last node along each axis.
    double GetXMin() const { return m_XMin; }
    double GetXMax() const { return m_XMin + (m_Columns - 1) * m_XSpacing; }
    double GetYMin() const { return m_YMin; }
    double GetYMax() const { return m_YMin + (m_Rows - 1) * m_YSpacing; }
    double GetXSpacing() const { return m_XSpacing; }
    double GetYSpacing() const { return m_YSpacing; }
    int GetColumns() const { return m_Columns; }
    int GetRows() const { return m_Rows; }
    // Row 0 is at the minimum y.
    double GetNode(int column, int row) const;
    bool IsBlank(double value) const;

    // Reads the file; false with the reason.
    bool Read(const CString& path, bool wholeGrid, CString& error);

    // One post object of the nodes, row by row from the minimum corner,
    // each value as "%f" and blank nodes empty; every (nodes / 2000)-th
    // point shown from 2000 nodes on.
    CDrawObject* CreatePostObject(const CMarkerAttr& attr, BYTE layer) const;

private:
    CProjectionCalibObj m_System;
    double m_XMin = 0, m_YMin = 0, m_XSpacing = 1, m_YSpacing = 1;
    int m_Columns = 0, m_Rows = 0;
    bool m_HasBlank = false;
    double m_Blank = 0;
    std::vector<double> m_Nodes;
};

}  // namespace plotix

// Reads a grid file into the grid through the grid importer; `what`
// IMPORT_GRID_WHOLE reads the whole grid, anything else the header. The
// path must not be empty. False after an error naming the file.
bool ImportGrid(plotix::CGrid& grid, const CString& path, int what, int format, bool flag, CString* out1 = nullptr,
                CString* out2 = nullptr);
