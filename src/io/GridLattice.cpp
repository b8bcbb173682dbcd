/*
 * Raw lattice rows become doubles in a grid whose row 0 has the lowest Y, whatever order,
 * direction and sample type the file uses. The header call comes first: it checks the lattice,
 * sets the grid's size and limits and works out, for each source axis, which samples are wanted.
 * Rows arrive without an index, so the row call counts them, skips the unwanted ones and finds
 * where a wanted one starts in the grid before its samples are copied. The state runs from 0
 * through 1 to 2, and a lattice that cannot be laid out ends in a LatticeError.
 */
#include "io/GridLattice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace plotix {

namespace {

// For floating types numeric_limits::min() is the smallest positive value, so the lowest one is
// the negated maximum.
template <class T>
constexpr double TypeMin()
{
    return std::is_floating_point_v<T> ? -double(std::numeric_limits<T>::max()) : double(std::numeric_limits<T>::min());
}
template <class T>
constexpr double TypeMax()
{
    return double(std::numeric_limits<T>::max());
}

// Turns the run-time sample type into a compile-time one: f gets a zero of that type and takes the
// type from it with decltype. All branches must return the same type.
template <class F>
auto BySample(std::int32_t type, F&& f)
{
    switch (type) {
    case LS_INT8: return f(std::int8_t{});
    case LS_UINT8: return f(std::uint8_t{});
    case LS_INT16: return f(std::int16_t{});
    case LS_UINT16: return f(std::uint16_t{});
    case LS_INT32: return f(std::int32_t{});
    case LS_UINT32: return f(std::uint32_t{});
    case LS_INT64: return f(std::int64_t{});
    case LS_FLOAT: return f(float{});
    case LS_DOUBLE: return f(double{});
    default: throw LatticeError("The lattice's sample type " + std::to_string(type) + " is not known.");
    }
}

// NaN and infinity fail isfinite, so neither can reach the limits.
bool ValidSpacing(double d) { return std::isfinite(d) && d > 0.0; }

}  // namespace

bool LatticeReceiver::OnHeader(const LatticeHeader& h)
{
    if (m_state != 0) return false;
    m_latticeInfo = h.info;

    if (h.nx < 1 || h.ny < 1 || h.nz < 1) throw LatticeError("The lattice has no nodes along one of its axes.");
    if (h.nodeStride < 1) throw LatticeError("The lattice's node stride is not positive.");
    if (!ValidSpacing(h.dx) || !ValidSpacing(h.dy)) throw LatticeError("The lattice's node spacing is not positive.");
    if (!std::isfinite(h.x0) || !std::isfinite(h.y0)) throw LatticeError("The lattice's origin is not a number.");
    if (LatticeSampleSize(h.sampleType) == 0)
        throw LatticeError("The lattice's sample type " + std::to_string(h.sampleType) + " is not known.");

    // The whole lattice's size and limits go in first, since a header-only read ends with them.
    // Limits are node positions: 11 nodes from 0 at spacing 10 end at 100.
    m_grid.SetSize(h.ny, h.nx);
    m_grid.SetXLimits(h.x0, h.x0 + (h.nx - 1) * h.dx);
    m_grid.SetYLimits(h.y0, h.y0 + (h.ny - 1) * h.dy);
    m_hasBlank = (h.flags & LatticeHeader::HAS_BLANK) != 0;
    if (m_hasBlank) m_grid.SetBlank(h.blank);
    m_zKnown = false;
    // The header's Z range describes the whole lattice, so it does not count as known for a
    // sub-grid.
    if (!m_pSubGrid && !h.zMins.empty() && !h.zMaxs.empty()) {
        m_grid.SetZLimits(h.zMins.front(), h.zMaxs.front());
        m_zKnown = true;
    }
    if (m_mode == GRM_HEADER || (m_mode == GRM_ZRANGE && m_zKnown)) {
        m_state = 2;
        return false;
    }

    SubGrid sg{0, h.ny - 1, 1, 0, h.nx - 1, 1};
    if (m_pSubGrid) {
        sg = *m_pSubGrid;
        // A sub-grid must span at least two columns, and two rows below; a whole lattice with a
        // single column does not pass through this test.
        if (!(sg.cBeg >= 0 && sg.cEnd > sg.cBeg && sg.cEnd < h.nx && sg.cFreq >= 1))
            throw LatticeError("The columns asked for lie outside the lattice.");
        if (!(sg.rBeg >= 0 && sg.rEnd > sg.rBeg && sg.rEnd < h.ny && sg.rFreq >= 1))
            throw LatticeError("The rows asked for lie outside the lattice.");
    }
    // The division drops a remainder: columns 2 to 9 at every third give 7 / 3 + 1 = 3 columns, 2,
    // 5 and 8. The limits below therefore end at column 8, not 9.
    const std::int32_t nxOut = (sg.cEnd - sg.cBeg) / sg.cFreq + 1;
    const std::int32_t nyOut = (sg.rEnd - sg.rBeg) / sg.rFreq + 1;
    const double xMin = h.x0 + sg.cBeg * h.dx, yMin = h.y0 + sg.rBeg * h.dy;
    m_grid.SetSize(nyOut, nxOut);
    m_grid.SetXLimits(xMin, xMin + double(nxOut - 1) * sg.cFreq * h.dx);
    m_grid.SetYLimits(yMin, yMin + double(nyOut - 1) * sg.rFreq * h.dy);
    if (!m_grid.Validate(grd::CGrid::V_SIZE | grd::CGrid::V_XYLIMITS))
        throw LatticeError("The lattice's size or limits do not make a grid.");
    if (m_mode == GRM_ALL && !m_grid.AllocNodes()) throw LatticeError("The grid is too large to read.");

    m_srcBlank = h.blank;
    m_dstBlank = m_grid.Blank();
    if (m_hasBlank) {
        // Converting a double outside an integer type's range is undefined, so the blank is tested
        // before CopyRow casts it. For 8-bit signed samples 127.9 passes and becomes 127, while
        // 128 is refused; a NaN blank fails the comparisons too.
        const bool inRange = BySample(h.sampleType, [&](auto v) {
            using T = decltype(v);
            if constexpr (std::is_floating_point_v<T>) return m_srcBlank >= TypeMin<T>() && m_srcBlank <= TypeMax<T>();
            // Truncated toward zero, the blank must fit the integer type.
            return m_srcBlank >= TypeMin<T>() && m_srcBlank < TypeMax<T>() + 1.0;
        });
        if (!inRange) throw LatticeError("The lattice's blank value lies outside its sample type.");
    }

    // Which grid axis each source axis holds (0 X, 1 Y, 2 Z).
    switch (h.order) {
    case 0: m_holds[0] = 0, m_holds[1] = 1, m_holds[2] = 2; break;
    case 1: m_holds[0] = 1, m_holds[1] = 0, m_holds[2] = 2; break;
    case 2: m_holds[0] = 2, m_holds[1] = 0, m_holds[2] = 1; break;
    case 4: m_holds[0] = 0, m_holds[1] = 2, m_holds[2] = 1; break;
    case 5: m_holds[0] = 1, m_holds[1] = 2, m_holds[2] = 0; break;
    case 6: m_holds[0] = 2, m_holds[1] = 1, m_holds[2] = 0; break;
    default: throw LatticeError("The lattice's storage order " + std::to_string(h.order) + " is not supported.");
    }
    m_dir[0] = (h.storage & LatticeHeader::X_HIGH_TO_LOW) ? -1 : 1;
    m_dir[1] = (h.storage & LatticeHeader::Y_HIGH_TO_LOW) ? -1 : 1;
    m_first[0] = sg.cBeg, m_first[1] = sg.rBeg;
    m_step[0] = sg.cFreq, m_step[1] = sg.rFreq;
    m_full[0] = h.nx, m_full[1] = h.ny;
    const std::int32_t outCount[2] = {nxOut, nyOut};
    for (int a = 0; a < 3; ++a) {
        const int g = m_holds[a];
        if (g == 2) {
            // Only the first layer is wanted, but the size keeps the full layer count so that
            // OnRow can count past the others.
            m_begin[a] = 0, m_end[a] = 0, m_freq[a] = 1, m_size[a] = h.nz;
        } else {
            // The last wanted node, so that a reversed axis steps from the
            // same nodes as the grid's limits.
            const std::int32_t last = m_first[g] + (outCount[g] - 1) * m_step[g];
            if (m_dir[g] > 0) {
                m_begin[a] = m_first[g], m_end[a] = last;
            } else {
                // Mirrors the wanted nodes into source indexes. With 10 columns and nodes 2, 5 and
                // 8 wanted, begin is 10 - 8 - 1 = 1 and end is 10 - 2 - 1 = 7, so sources 1, 4 and
                // 7 hold nodes 8, 5 and 2.
                m_begin[a] = m_full[g] - last - 1, m_end[a] = m_full[g] - m_first[g] - 1;
            }
            m_freq[a] = m_step[g];
            m_size[a] = m_full[g];
        }
        m_count[a] = 0;
    }
    // Offsets and steps count samples, not nodes, so the node stride multiplies both.
    m_srcOff = std::int64_t(m_begin[0]) * h.nodeStride;
    m_srcInc = std::int64_t(h.nodeStride) * m_freq[0];
    m_nCopy = (m_end[0] - m_begin[0]) / m_freq[0] + 1;
    std::int64_t span = 0;
    if (__builtin_mul_overflow(m_nCopy - 1, m_srcInc, &span) || __builtin_add_overflow(span, m_srcOff, &m_rowNeed))
        throw LatticeError("The lattice's rows are too long to read.");
    m_dataType = h.sampleType;
    m_pDst = m_mode == GRM_ALL ? m_grid.Nodes() : nullptr;
    // The range starts inverted, so the first value that counts replaces both ends.
    m_zLo = std::numeric_limits<double>::max(), m_zHi = -std::numeric_limits<double>::max();
    m_outCols = nxOut;
    m_dstSize = std::int64_t(nxOut) * nyOut;
    // Along a row the node steps by a column, a row or not at all; a
    // reversed axis walks back.
    switch (m_holds[0]) {
    case 0: m_dstInc = m_dir[0]; break;
    case 1: m_dstInc = m_dir[1] * m_outCols; break;
    default: m_dstInc = 0; break;
    }
    // Set last, so that a header that throws leaves the state at 0 and no row is taken.
    m_state = 1;
    return true;
}

template <class T>
void LatticeReceiver::CopyRow(const void* samples)
{
    const auto* src = static_cast<const unsigned char*>(samples);
    // The comparison is made in the sample type: a blank of 0.1 held as a double would not equal
    // the same 0.1 stored as a float.
    const T blank = m_hasBlank ? static_cast<T>(m_srcBlank) : T{};
    auto read = [&](std::int64_t i) {
        T v;
        // Copied bytewise because the row buffer need not be aligned for T.
        std::memcpy(&v, src + i * std::int64_t(sizeof(T)), sizeof(T));
        return v;
    };
    std::int64_t s = m_srcOff;
    if (m_mode == GRM_ZRANGE) {
        // In this mode the running range lives in the grid itself, and each wanted row widens it.
        double lo = m_grid.ZMin(), hi = m_grid.ZMax();
        for (std::int64_t i = 0; i < m_nCopy; ++i, s += m_srcInc) {
            const T v = read(s);
            if (m_hasBlank && v == blank) continue;
            if constexpr (std::is_floating_point_v<T>) {
                if (std::isnan(v)) continue;
            }
            lo = std::min(lo, double(v));
            hi = std::max(hi, double(v));
        }
        m_grid.SetZLimits(lo, hi);
        return;
    }
    // The Z range of the nodes is gathered on the way.
    double* dst = m_pDst + m_dstOff;
    double lo = m_zLo, hi = m_zHi;
    for (std::int64_t i = 0; i < m_nCopy; ++i, s += m_srcInc, dst += m_dstInc) {
        const T v = read(s);
        const double d = (m_hasBlank && v == blank) ? m_dstBlank : double(v);
        *dst = d;
        // NaN fails d == d: it is stored as a node but kept out of the range, as blanks are.
        if (d != m_dstBlank && d == d) lo = d < lo ? d : lo, hi = d > hi ? d : hi;
    }
    m_zLo = lo, m_zHi = hi;
}

bool LatticeReceiver::OnRow(const void* samples, std::size_t count)
{
    // Rows before the header or after the last counted one are accepted and ignored.
    if (m_state != 1) return true;
    if (m_mode == GRM_HEADER) return false;

    bool wanted = true;
    for (int a = 1; a < 3; ++a) {
        const std::int32_t i = m_count[a];
        if (i < m_begin[a] || i > m_end[a] || (i - m_begin[a]) % m_freq[a] != 0) wanted = false;
    }
    if (wanted) {
        // m_rowNeed is an index, so the row must hold at least one sample more than its value.
        if (!samples || std::uint64_t(m_rowNeed) >= count)
            throw LatticeError("A lattice row is shorter than the lattice's header says.");
        // The grid node of the row's first wanted sample.
        std::int64_t cr[3] = {0, 0, 0};  // column, row, layer of the output
        for (int a = 0; a < 3; ++a) {
            const int g = m_holds[a];
            if (g == 2) continue;
            const std::int32_t src = a == 0 ? m_begin[0] : m_count[a];
            // A reversed axis is turned back into grid orientation: source 1 of 10 is node 8,
            // which is output column (8 - 2) / 3 = 2 in the example of OnHeader.
            const std::int32_t node = m_dir[g] > 0 ? src : m_full[g] - 1 - src;
            cr[g] = (node - m_first[g]) / m_step[g];
        }
        m_dstOff = cr[1] * m_outCols + cr[0];
        // The step along a row is constant, so testing its first and last node covers those
        // between.
        const std::int64_t lastNode = m_dstOff + (m_nCopy - 1) * m_dstInc;
        if (m_dstOff < 0 || m_dstOff >= m_dstSize || lastNode < 0 || lastNode >= m_dstSize)
            throw LatticeError("A lattice row would leave the grid.");
        BySample(m_dataType, [&](auto v) { CopyRow<decltype(v)>(samples); });
    }
    // Counts unwanted rows as well, otherwise every later row would land in the wrong place. The
    // outer axis moves on when the inner one wraps.
    if (++m_count[1] >= m_size[1]) {
        m_count[1] = 0;
        if (++m_count[2] >= m_size[2]) {
            // A whole grid read without a known Z range takes it from its nodes.
            if (m_mode == GRM_ALL && !m_zKnown) m_grid.SetZLimits(m_zLo, m_zHi);
            m_grid.SetModified();
            m_state = 2;
        }
    }
    return true;
}

}  // namespace plotix
