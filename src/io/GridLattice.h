// Turning a lattice (a header and rows of raw samples in the order,
// direction and sample type a file stores them) into a grid of doubles,
// row 0 at the lowest Y and column 0 at the lowest X.
#pragma once

#include <latticelib/Lattice.h>
#include <vtexchange/TrObjects.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace plotix {

// A lattice that cannot be laid out: the reason is the message.
class LatticeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum GridReadMode : std::int32_t { GRM_HEADER = 0, GRM_ZRANGE = 1, GRM_ALL = 2 };

// A subset of rows and columns in grid orientation.
struct SubGrid {
    std::int32_t rBeg = 0, rEnd = 0, rFreq = 1, cBeg = 0, cEnd = 0, cFreq = 1;
};

// A lattice's header and its sample types are the exchange library's.
using LatticeHeader = vtio::TrUniformLattice;
using vtio::LatticeSample;
using vtio::LatticeSampleSize;
using vtio::LS_INT8, vtio::LS_UINT8, vtio::LS_INT16, vtio::LS_UINT16, vtio::LS_INT32, vtio::LS_UINT32, vtio::LS_INT64,
    vtio::LS_FLOAT, vtio::LS_DOUBLE, vtio::LS_COUNT;

// Receives one lattice: the header, then its rows. The first lattice is the
// one taken; a second header answers false.
class LatticeReceiver {
public:
    LatticeReceiver(grd::CGrid& grid, GridReadMode mode, const SubGrid* subGrid)
        : m_grid(grid), m_mode(mode), m_pSubGrid(subGrid) {}

    // True to go on reading; false when the lattice is done (the header-only
    // or known-Z-range reads) or when a lattice was already taken.
    // LatticeError for a header that cannot be laid out.
    bool OnHeader(const LatticeHeader& header);
    // One row of `count` samples of the header's type. LatticeError for a
    // row too short for the wanted samples.
    bool OnRow(const void* samples, std::size_t count);

    // 0 waiting for the header, 1 reading rows, 2 complete.
    int State() const { return m_state; }
    const std::string& LatticeInfo() const { return m_latticeInfo; }

private:
    template <class T>
    void CopyRow(const void* samples);

    grd::CGrid& m_grid;
    GridReadMode m_mode;
    const SubGrid* m_pSubGrid;
    int m_state = 0;
    bool m_zKnown = false;
    std::string m_latticeInfo;

    bool m_hasBlank = false;
    double m_srcBlank = 0, m_dstBlank = 0;
    // Per source axis (0 fastest): the wanted source indexes and the axis
    // length, the running index of the outer axes, and which grid axis it
    // holds (0 X, 1 Y, 2 Z).
    std::int32_t m_begin[3] = {}, m_end[3] = {}, m_freq[3] = {1, 1, 1}, m_size[3] = {}, m_count[3] = {};
    int m_holds[3] = {};
    int m_dir[2] = {1, 1};        // xdir, ydir
    std::int32_t m_first[2] = {}; // cBeg, rBeg
    std::int32_t m_step[2] = {1, 1};
    std::int32_t m_full[2] = {};  // nx, ny
    std::int64_t m_srcOff = 0, m_srcInc = 0, m_nCopy = 0;
    std::int64_t m_rowNeed = 0;  // index of the last wanted sample of a row
    double* m_pDst = nullptr;
    std::int64_t m_dstOff = 0, m_dstInc = 0, m_dstSize = 0;
    std::int64_t m_outCols = 0;
    std::int32_t m_dataType = LS_UINT8;
    double m_zLo = 0, m_zHi = 0;  // the Z range of the nodes copied so far
};

}  // namespace plotix
