// Ellipsoids: a name, a token (the short key that definitions store) and the
// two numbers that define the figure, and the list of the ellipsoids the
// program knows by name: its own, then the other EPSG ellipsoids of PROJ's
// database. Only the numbers reach PROJ: a token is looked up
// here and never pasted into a PROJ definition.
#pragma once

#include <commonlib/GString.h>
#include <commonlib/Vec2d.h>

#include <string>
#include <vector>

namespace gcs {

class EllipsoidDef {
public:
    // An empty ellipsoid (no figure).
    EllipsoidDef() = default;
    EllipsoidDef(const shr::GString& name, std::string token, double majorRadius, double flattening);

    const shr::GString& GetName() const { return m_name; }
    void SetName(const shr::GString& name) { m_name = name; }
    // Empty for an ellipsoid given by its numbers only.
    const std::string& GetToken() const { return m_token; }
    double GetMajorRadius() const { return m_a; }
    double GetMinorRadius() const { return m_a * (1.0 - m_f); }
    double GetFlattening() const { return m_f; }

    bool IsEmpty() const { return !(m_a > 0.0); }
    // 0 when usable: a finite major radius above 0 and 0 <= flattening < 1;
    // otherwise non-zero with the reason.
    int CheckParameters(shr::GString& message) const;
    // Same figure (names and tokens are not compared).
    bool CompareParameters(const EllipsoidDef& o) const { return m_a == o.m_a && m_f == o.m_f; }

    // The PROJ terms of the figure ("+a=... +rf=..." or "+R=..." for a
    // sphere); empty when the ellipsoid is not usable.
    std::string ProjTerms() const;

private:
    shr::GString m_name;
    std::string m_token;
    double m_a = 0.0;
    double m_f = 0.0;
};

// Measures on the figure of an ellipsoid (an empty one: WGS 84) of points
// given as longitude x and latitude y in degrees, along the shortest lines
// between them: the length of a line in metres, and the signed area of a
// ring in square metres, positive when it runs anticlockwise.
double GeodesicLength(const EllipsoidDef& ellipsoid, const shr::Vec2d* pts, int count);
double GeodesicRingArea(const EllipsoidDef& ellipsoid, const shr::Vec2d* pts, int count);

class GCSKnownEllipsoidsList {
public:
    static const GCSKnownEllipsoidsList& Instance();
    int GetCount() const { return static_cast<int>(m_ellipsoids.size()); }
    // Null outside the list.
    const EllipsoidDef* Get(int index) const;
    shr::GString EnumName(int index) const;
    // -1 when absent. Names compare exactly, tokens too.
    int FindByName(const shr::GString& name) const;
    int FindByToken(const std::string& token) const;
    // The index of one of the program's own ellipsoids, which lead the
    // list: what FindByName answers for it, without reading PROJ's
    // database; -1 for any other name.
    static int FindOwnByName(const shr::GString& name);

private:
    GCSKnownEllipsoidsList();
    void AddDatabaseEllipsoids();
    std::vector<EllipsoidDef> m_ellipsoids;
};

}  // namespace gcs
