// A path of closed polygon rings (the outline of an area), used for clips.
#pragma once

#include <commonlib/Vec2d.h>

#include <cstddef>
#include <vector>

class QPainterPath;

namespace vtd {

class Path {
public:
    using Ring = std::vector<shr::Vec2d>;

    Path() = default;
    Path(const shr::Vec2d* points, std::size_t count) { AddPolygon(points, count); }

    // Adds one closed ring; fewer than three points add nothing.
    void AddPolygon(const shr::Vec2d* points, std::size_t count);
    const std::vector<Ring>& GetRings() const { return m_rings; }
    bool IsEmpty() const { return m_rings.empty(); }
    void Clear() { m_rings.clear(); }
    // Every point mapped by the matrix.
    Path Transformed(const shr::Mat3d& m) const;
    // The rings as one Qt path with the even-odd rule.
    QPainterPath ToQPainterPath() const;

private:
    std::vector<Ring> m_rings;
};

}  // namespace vtd
