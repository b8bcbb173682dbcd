// Grids for the import: a grid of node values with its coordinate system,
// read from any grid file that the exchange library's grid filters know.
// The library hands the file over as transfer objects (the lattice header,
// its rows, fault lines, the coordinate system); the rows go through the
// lattice layout, so that every storage direction lands with row 0 at the
// lowest Y.
#pragma once

#include "calib/ProjectionCalibObj.h"
#include "io/GridLattice.h"
#include "io/IoManagerBase.h"
#include "objects/MarkerAttr.h"

#include <latticelib/Lattice.h>
#include <mfc/CString.h>

#include <functional>
#include <memory>
#include <optional>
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
    // Takes the transfer item's system when it is an earth system (type 1);
    // false, with a log entry for a missing or another kind of system.
    bool SetCRS(const vtio::TrCRS& crs);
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

// The grid import filters of the exchange library's filter list (grids and
// images), loaded on first use.
const vtio::IoFilterList& GetGridImportFilters();

// The grid importer of one operation: chooses the filter for a file, lets
// the exchange library read it and fills its grid from the transfer objects
// that the library hands over.
class IoGridP : public IoBase, public vtio::IImport {
public:
    // Sets the options of the run once the filter is chosen.
    using OptionSetter = std::function<void(vtio::IoManager&, const vtio::CFilterInfo&)>;

    // Another manager than the library's own (a scripted one in tests).
    explicit IoGridP(std::unique_ptr<vtio::IoManager> io = nullptr);
    ~IoGridP() override;

    // Reads the file into `target`; see ImportGrid. The warning "Unable to
    // find %s" is thrown for a missing file.
    bool Import(plotix::CGrid& target, const CString& path, int mode, int format, bool interactive,
                const plotix::SubGrid* subGrid, const OptionSetter& setOptions);
    // The filter of the format, or (format 0) the one that reads the file;
    // when several may, the "Select Format" dialog chooses if `interactive`.
    bool ChooseFilter(const CString& path, int format, bool interactive, vtio::CFilterInfo& filter);
    // The grid format of what was read: the "rgrd" filter's "GRD_Format"
    // option, else the filter's id.
    int GetFileFormat() const;
    const std::string& LatticeInfo() const { return m_latticeInfo; }

    void ReceiveObject(vtio::TrBase& object) override;
    bool WantsLattice() override { return true; }

private:
    bool HandleObject(vtio::TrBase& object);
    bool OnFaults(const vtio::TrFaultInfo& faults);
    int State() const { return m_rx ? m_rx->State() : 0; }

    int m_mode = plotix::GRM_ALL;
    plotix::CGrid m_grid;
    std::optional<plotix::LatticeReceiver> m_rx;
    vtio::CFilterInfo m_filter;
    std::string m_latticeInfo;
};

// Reads a grid file into the grid: `mode` IMPORT_GRID_WHOLE reads every
// node, IMPORT_GRID_ZRANGE the header and the Z range, IMPORT_GRID_HEADER
// the header. Format 0 chooses the filter from the file (with the "Select
// Format" dialog when `interactive` and several filters may read it);
// another format takes that format's filter. The options (keys and values
// alternating) go to the filter before reading. The grid changes only on
// success; false after a message naming the file. A sub-grid limits the
// read to those rows and columns.
bool ImportGrid(plotix::CGrid& grid, const CString& path, int mode, int format, bool interactive,
                const std::vector<CString>* options = nullptr, const plotix::SubGrid* subGrid = nullptr);
// The same without dialogs; the option string ("key=value;...") goes to
// the filter when not empty.
bool ImportGridWithOptionString(plotix::CGrid& grid, const CString& path, int mode, int format,
                                const CString* options = nullptr, const plotix::SubGrid* subGrid = nullptr);

// 0 when the file is missing or no grid filter may read it, 1 when a grid
// filter reads it, 2 when several may and one has to be chosen.
int CheckGridFile(const CString& path);
// The grid format of the filter chosen for the file, 0 when none.
int GetGridFileFormat(const CString& path, bool interactive);

// "Name/Format/Size/limits" of a grid file's header, "n/a" for a Z range
// that the header does not give; empty when the file holds no grid.
CString GetGridFileInfo(const CString& path, int format);
