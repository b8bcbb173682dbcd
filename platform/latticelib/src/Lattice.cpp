/*
 * Finds the limits of scattered points, and allocates, measures and checks grids. A grid's size
 * and blank value must be set before AllocNodes, which fills the nodes with that blank; once nodes
 * are written, UpdateZLimits has to run before the Z limits reflect them.
 */
#include "latticelib/Lattice.h"

#include <algorithm>
#include <cmath>

namespace grd {

namespace {
template <class Get, class Pick>
double Extreme(const std::vector<CDatum>& data, Get get, Pick pick)
{
    if (data.empty()) return 0.0;
    double v = get(data.front());
    for (const CDatum& d : data) v = pick(v, get(d));
    return v;
}
// Plain functions, because the overloaded std::min and std::max cannot be deduced as Pick.
double Min(double a, double b) { return std::min(a, b); }
double Max(double a, double b) { return std::max(a, b); }
double GetX(const CDatum& d) { return d.x; }
double GetY(const CDatum& d) { return d.y; }
}  // namespace

double CData::XMin() const { return Extreme(m_data, GetX, Min); }
double CData::XMax() const { return Extreme(m_data, GetX, Max); }
double CData::YMin() const { return Extreme(m_data, GetY, Min); }
double CData::YMax() const { return Extreme(m_data, GetY, Max); }

bool CGrid::AllocNodes()
{
    if (m_rows < 1 || m_cols < 1) return false;
    // Widened before multiplying: 65536 x 65536 would overflow an int. On refusal the earlier
    // nodes stay as they were.
    const std::uint64_t n = std::uint64_t(m_rows) * std::uint64_t(m_cols);
    if (n > kMaxNodes) return false;
    m_nodes.assign(static_cast<std::size_t>(n), m_blank);
    return true;
}

void CGrid::UpdateZLimits()
{
    // Starts inverted, so a grid with only blank nodes ends with minimum above maximum, which
    // V_ZLIMITS rejects.
    double lo = std::numeric_limits<double>::max(), hi = -std::numeric_limits<double>::max();
    for (double v : m_nodes) {
        if (v == m_blank || std::isnan(v)) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    m_zMin = lo;
    m_zMax = hi;
}

bool CGrid::Validate(unsigned flags) const
{
    if ((flags & V_SIZE) && (m_rows < 2 || m_cols < 2)) return false;
    if (flags & V_XYLIMITS) {
        if (!std::isfinite(m_xMin) || !std::isfinite(m_xMax) || !std::isfinite(m_yMin) || !std::isfinite(m_yMax)) return false;
        if (!(m_xMin < m_xMax) || !(m_yMin < m_yMax)) return false;
    }
    // Catches a SetSize that no AllocNodes followed.
    if ((flags & V_NODES) && m_nodes.size() != std::size_t(m_rows) * std::size_t(m_cols)) return false;
    if ((flags & V_ZLIMITS) && !(std::isfinite(m_zMin) && std::isfinite(m_zMax) && m_zMin <= m_zMax &&
                                 m_zMin != std::numeric_limits<double>::max()))
        return false;
    return true;
}

}  // namespace grd
