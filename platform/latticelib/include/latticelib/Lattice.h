// Scattered points with a value and regular grids of nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace grd {

// One scattered point with its value.
struct CDatum {
    double x = 0.0, y = 0.0, z = 0.0;
    double X() const { return x; }
    double Y() const { return y; }
    double Z() const { return z; }
};

// Scattered points in the order they were added.
class CData {
public:
    void clear() { m_data.clear(); }
    void push_back(const CDatum& d) { m_data.push_back(d); }
    void reserve(std::size_t n) { m_data.reserve(n); }
    std::size_t size() const { return m_data.size(); }
    bool empty() const { return m_data.empty(); }
    const CDatum& operator[](std::size_t i) const { return m_data[i]; }
    const std::vector<CDatum>& vec() const { return m_data; }

    // Limits of the points; all zero when empty.
    double XMin() const;
    double XMax() const;
    double YMin() const;
    double YMax() const;
    double XRange() const { return XMax() - XMin(); }
    double YRange() const { return YMax() - YMin(); }

private:
    std::vector<CDatum> m_data;
};

// Fault lines: polylines across which a surface is not continuous.
struct CFaults {
    std::vector<std::vector<CDatum>> lines;
    bool empty() const { return lines.empty(); }
    void clear() { lines.clear(); }
};

// A regular grid of nodes: row 0 at the lowest Y, column 0 at the lowest X,
// nodes row by row. X and Y limits are node positions.
class CGrid {
public:
    // Validity tests: the flags combine.
    enum : unsigned {
        V_SIZE = 0x08,    // at least two rows and two columns
        V_XYLIMITS = 0x10,  // finite limits, minimum below maximum
        V_NODES = 0x40,   // nodes allocated for the size
        V_ZLIMITS = 0x20, // finite Z limits, minimum not above maximum
    };
    // What a grid may hold, in nodes (8 bytes each).
    static constexpr std::uint64_t kMaxNodes = std::uint64_t(1) << 28;

    static constexpr double kDefaultBlank = 1.70141e38;

    void SetFileName(const std::string& name) { m_fileName = name; }
    const std::string& GetFileName() const { return m_fileName; }
    void SetFileFormat(int format) { m_format = format; }
    int GetFileFormat() const { return m_format; }
    std::vector<std::string>& Options() { return m_options; }
    const std::vector<std::string>& Options() const { return m_options; }

    void SetSize(int rows, int cols) { m_rows = rows; m_cols = cols; }
    int Rows() const { return m_rows; }
    int Cols() const { return m_cols; }
    void SetXLimits(double lo, double hi) { m_xMin = lo; m_xMax = hi; }
    void SetYLimits(double lo, double hi) { m_yMin = lo; m_yMax = hi; }
    void SetZLimits(double lo, double hi) { m_zMin = lo; m_zMax = hi; }
    double XMin() const { return m_xMin; }
    double XMax() const { return m_xMax; }
    double YMin() const { return m_yMin; }
    double YMax() const { return m_yMax; }
    double ZMin() const { return m_zMin; }
    double ZMax() const { return m_zMax; }
    double XSpacing() const { return m_cols > 1 ? (m_xMax - m_xMin) / (m_cols - 1) : 0.0; }
    double YSpacing() const { return m_rows > 1 ? (m_yMax - m_yMin) / (m_rows - 1) : 0.0; }

    void SetBlank(double blank) { m_blank = blank; }
    double Blank() const { return m_blank; }
    bool IsBlank(double v) const { return v == m_blank; }

    // Allocates rows x columns nodes, all blank; false when the size is not
    // valid or beyond kMaxNodes.
    bool AllocNodes();
    bool HasNodes() const { return !m_nodes.empty(); }
    double* Nodes() { return m_nodes.data(); }
    const double* Nodes() const { return m_nodes.data(); }
    double Node(int col, int row) const { return m_nodes[static_cast<std::size_t>(row) * m_cols + col]; }
    std::size_t NodeCount() const { return m_nodes.size(); }
    // Recomputes the Z limits from the nodes that are not blank.
    void UpdateZLimits();

    CFaults& Faults() { return m_faults; }
    const CFaults& Faults() const { return m_faults; }

    void SetModified(bool modified = true) { m_modified = modified; }
    bool IsModified() const { return m_modified; }

    bool Validate(unsigned flags) const;

private:
    std::string m_fileName;
    int m_format = 0;
    std::vector<std::string> m_options;
    int m_rows = 0, m_cols = 0;
    double m_xMin = 0, m_xMax = 0, m_yMin = 0, m_yMax = 0;
    double m_zMin = std::numeric_limits<double>::max();
    double m_zMax = -std::numeric_limits<double>::max();
    double m_blank = kDefaultBlank;
    std::vector<double> m_nodes;
    CFaults m_faults;
    bool m_modified = false;
};

}  // namespace grd
