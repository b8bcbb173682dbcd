// Polygons of one or more closed contours, filled by the even-odd rule, and
// their set operations (union, intersection, difference) over GEOS.
//
// Contours pass in and out one after the other with an array of contour
// vertex counts; a contour does not repeat its first vertex. A result holds,
// for each of its pieces, the outer contour followed by its holes (IsHole
// tells them apart). Contours of fewer than three points, or with a point
// that is not finite, hold no area and never reach GEOS. A failure of the
// geometry engine leaves the left operand as it was and answers false, with
// the engine's message in GetLastError.
#pragma once

#include <commonlib/Vec2d.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace geom {

class GpcPolygon {
public:
    using Contour = std::vector<shr::Vec2d>;

    GpcPolygon() = default;
    GpcPolygon(const GpcPolygon&) = default;
    GpcPolygon& operator=(const GpcPolygon&) = default;
    GpcPolygon(GpcPolygon&&) noexcept = default;
    GpcPolygon& operator=(GpcPolygon&&) noexcept = default;
    // One contour of count points.
    GpcPolygon(const shr::Vec2d* points, std::size_t count) { AddContour(points, count); }
    // numContours contours stored one after the other, counts[i] points each.
    GpcPolygon(const shr::Vec2d* points, const unsigned* counts, std::size_t numContours)
    {
        AddContours(points, counts, numContours);
    }

    // Adds a closed contour; fewer than three points add nothing.
    void AddContour(const shr::Vec2d* points, std::size_t count, bool hole = false);
    // Adds contours as the constructor of several contours takes them.
    void AddContours(const shr::Vec2d* points, const unsigned* counts, std::size_t numContours);

    // In place: this becomes its union, intersection or difference with
    // other. False (and this unchanged) when the geometry engine failed.
    bool Union(const GpcPolygon& other);
    bool Intersection(const GpcPolygon& other);
    bool Difference(const GpcPolygon& other);

    std::size_t GetNumContours() const { return m_contours.size(); }
    std::size_t GetTotalVertexCount() const;
    // Writes every contour's vertices one after the other and each
    // contour's vertex count, and answers the total vertex count; with
    // null outputs it only counts. The flag is accepted for callers that
    // pass it and changes nothing.
    std::size_t GetPolyPolygon(shr::Vec2d* points, unsigned* counts, bool flag = true) const;

    const std::vector<Contour>& GetContours() const { return m_contours; }
    // Whether contour i is a hole of the piece whose outer contour came
    // before it (results of the set operations).
    bool IsHole(std::size_t i) const { return i < m_holes.size() && m_holes[i]; }
    bool IsEmpty() const { return m_contours.empty(); }

    // The area both polygons cover; empty when they do not overlap, either
    // holds no area or the geometry engine failed.
    GpcPolygon Intersect(const GpcPolygon& other) const;

    // The message of the last failure of the geometry engine on this thread.
    static const std::string& GetLastError();

private:
    friend struct GpcPolygonAccess;
    std::vector<Contour> m_contours;
    std::vector<bool> m_holes;
    // Set on results of the engine: the pieces are valid as they stand.
    bool m_pieces = false;
};

// Many polygons at once, made ready for repeated tests and operations: the
// areas are built once, their boxes go into an STRtree, and a polygon that
// is tested against others is prepared once.
class GpcPolygonSet {
public:
    // The polygons (which must outlive the set) and, for each, the box
    // that the neighbour search uses.
    GpcPolygonSet(const std::vector<const GpcPolygon*>& polygons, const std::vector<shr::Box2d>& boxes);
    ~GpcPolygonSet();
    GpcPolygonSet(const GpcPolygonSet&) = delete;
    GpcPolygonSet& operator=(const GpcPolygonSet&) = delete;

    std::size_t Size() const;
    // The polygons other than i whose boxes meet i's box, ascending.
    std::vector<std::size_t> Near(std::size_t i) const;
    // True when the areas of i and j overlap in more than a boundary.
    bool Overlap(std::size_t i, std::size_t j);
    // The union of the members' areas. False when the engine failed.
    bool UnionOf(const std::vector<std::size_t>& members, GpcPolygon& out);
    // Polygon i without the union of the others. False when the engine failed.
    bool DifferenceOf(std::size_t i, const std::vector<std::size_t>& others, GpcPolygon& out);
    // The intersection of the members, folded from the first; stops at the
    // first member that leaves nothing (its position in `emptyAt`, else
    // members.size()). False when the engine failed.
    bool IntersectionOf(const std::vector<std::size_t>& members, GpcPolygon& out, std::size_t& emptyAt);
    // A failure of the engine while the set was built or tested.
    bool Failed() const;
    const std::string& GetError() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace geom
