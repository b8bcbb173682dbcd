// Polygons of one or more closed contours, filled by the even-odd rule,
// and their intersection.
#pragma once

#include <commonlib/Vec2d.h>

#include <cstddef>
#include <vector>

namespace geom {

class GpcPolygon {
public:
    using Contour = std::vector<shr::Vec2d>;

    GpcPolygon() = default;
    GpcPolygon(const shr::Vec2d* points, std::size_t count) { AddContour(points, count); }

    // Adds a closed contour; fewer than three points add nothing.
    void AddContour(const shr::Vec2d* points, std::size_t count);
    const std::vector<Contour>& GetContours() const { return m_contours; }
    bool IsEmpty() const { return m_contours.empty(); }

    // The area both polygons cover, as outer and hole contours (each hole
    // inside its outer contour, so the even-odd rule fills it right). Empty
    // when they do not overlap or either holds no area; contours with
    // points that are not finite count as no area.
    GpcPolygon Intersect(const GpcPolygon& other) const;

private:
    std::vector<Contour> m_contours;
};

}  // namespace geom
