// Grids for the import: a grid of node values with its coordinate system,
// read from any grid file that GDAL's raster drivers know. The file's rows
// go through the lattice layout of the grid area, so that every storage
// direction lands with row 0 at the lowest Y.
#pragma once

#include "calib/ProjectionCalibObj.h"
#include "io/GridLattice.h"
#include "objects/MarkerAttr.h"

#include <latticelib/Lattice.h>
#include <mfc/CString.h>

#include <vector>

class CDrawObject;

// What ImportGrid reads: the header only, the header and the Z range, or
// the whole grid (the values of plotix::GridReadMode).
enum : int { IMPORT_GRID_HEADER = 0, IMPORT_GRID_ZRANGE = 1, IMPORT_GRID_WHOLE = 2 };

// Grid file formats; 0 is none (the format is chosen from the file).
enum GridFormat : int { GF_NONE = 0, GF_COUNT = 28 };

namespace plotix {

class CGrid {
public:
    grd::CGrid& GetGrid() { return m_Grid; }
    const grd::CGrid& GetGrid() const { return m_Grid; }
    CProjectionCalibObj& GetSystem() { return m_System; }
    const CProjectionCalibObj& GetSystem() const { return m_System; }
    CProjectionCalibObj& GetProjection() { return m_System; }
    // Node positions: the first and last node along each axis.
    double GetXMin() const { return m_Grid.XMin(); }
    double GetXMax() const { return m_Grid.XMax(); }
    double GetYMin() const { return m_Grid.YMin(); }
    double GetYMax() const { return m_Grid.YMax(); }
    double GetXSpacing() const { return m_Grid.XSpacing(); }
    double GetYSpacing() const { return m_Grid.YSpacing(); }
    int GetColumns() const { return m_Grid.Cols(); }
    int GetRows() const { return m_Grid.Rows(); }
    // Row 0 is at the minimum y; the blank value outside the grid.
    double GetNode(int column, int row) const;
    bool IsBlank(double value) const;

    // One post object of the nodes, row by row from the minimum corner,
    // each value as "%f" and blank nodes empty; every (nodes / 2000)-th
    // point shown from 2000 nodes on.
    CDrawObject* CreatePostObject(const CMarkerAttr& attr, BYTE layer) const;

private:
    grd::CGrid m_Grid;
    CProjectionCalibObj m_System;
};

}  // namespace plotix

// The format id of a grid format ("rgrd" for the three formats of that
// family), and the format of an id ("rgrd" gives 6, an unknown id 0).
const char* GridFormatId(int format);
int GridFormatFromId(const char* id);

// Reads a grid file into the grid: `mode` IMPORT_GRID_WHOLE reads every
// node, IMPORT_GRID_ZRANGE the header and the Z range, IMPORT_GRID_HEADER
// the header. Format 0 takes any grid the file holds; another format only
// that one. The grid changes only on success; false after an error naming
// the file. A sub-grid limits the read to those rows and columns.
bool ImportGrid(plotix::CGrid& grid, const CString& path, int mode, int format, bool interactive,
                const plotix::SubGrid* subGrid = nullptr);

// "Name/Format/Size/limits" of a grid file, "n/a" for an unknown Z range;
// empty when the file holds no grid.
CString GetGridFileInfo(const CString& path, int format);
