// Map projections: a method with numbered parameters, and the projector
// that applies it between geographic degrees and projected units (PROJ).
#pragma once

#include <crskernel/Ellipsoid.h>

#include <commonlib/GString.h>
#include <commonlib/Vec2d.h>

#include <map>
#include <memory>
#include <string>

struct PJconsts;

namespace gcs {

// Projection methods. Methods 0 to 2 install no projection system; the
// numbers up to kLastProjectionMethod without an entry have no name and are
// not offered.
enum ProjectionMethod : int {
    PROJ_METHOD_NONE = 0,
    PROJ_METHOD_LATLONG = 1,  // geographic latitude and longitude
    PROJ_METHOD_LOCAL = 2,    // local plane, not tied to the earth
    PROJ_METHOD_ALBERS = 3,
    PROJ_METHOD_AZIMUTHAL_EQUIDISTANT = 4,
    PROJ_METHOD_CASSINI = 5,
    PROJ_METHOD_CYLINDRICAL_EQUAL_AREA = 6,
    PROJ_METHOD_ECKERT_IV = 7,
    PROJ_METHOD_ECKERT_VI = 8,
    PROJ_METHOD_EQUIRECTANGULAR = 9,
    PROJ_METHOD_GNOMONIC = 10,
    PROJ_METHOD_LAMBERT_AZIMUTHAL = 11,
    PROJ_METHOD_LAMBERT_CONFORMAL_CONIC = 12,
    PROJ_METHOD_MERCATOR = 13,
    PROJ_METHOD_MOLLWEIDE = 14,
    PROJ_METHOD_MILLER = 15,
    PROJ_METHOD_OBLIQUE_STEREOGRAPHIC = 16,
    PROJ_METHOD_POLAR_STEREOGRAPHIC = 17,
    PROJ_METHOD_POLYCONIC = 18,
    PROJ_METHOD_ORTHOGRAPHIC = 19,
    PROJ_METHOD_ROBINSON = 20,
    PROJ_METHOD_SINUSOIDAL = 21,
    PROJ_METHOD_STEREOGRAPHIC = 22,
    PROJ_METHOD_EQUIDISTANT_CONIC = 23,
    PROJ_METHOD_VAN_DER_GRINTEN = 24,
    PROJ_METHOD_TRANSVERSE_MERCATOR = 25,
    PROJ_METHOD_UTM = 26,
    // Spherical Mercator formulas on the ellipsoid's semi-major axis, over
    // geographic coordinates of the datum (the web maps' system, EPSG:3857).
    PROJ_METHOD_PSEUDO_MERCATOR = 27,
    PROJ_METHOD_LAMBERT_CONFORMAL_CONIC_1SP = 28,
};
constexpr int kLastProjectionMethod = 29;

// Data types of method parameters (ParameterDataType).
enum ParameterDataType : int {
    PARAM_TYPE_DOUBLE = 1,
    PARAM_TYPE_INTEGER = 2,
    PARAM_TYPE_BOOLEAN = 3,
    PARAM_TYPE_LONG = 4,
    PARAM_TYPE_ELLIPSOID = 5,
};

// Parameter ids. Parameter 2 (the ellipsoid) is a name, set with SetEllipsoid.
enum ProjectionParameter : int {
    PROJ_PARAM_ELLIPSOID = 2,
    PROJ_PARAM_UNITS_PER_METER = 3,  // the linear unit's divider
    PROJ_PARAM_FALSE_EASTING = 4,    // false easting and northing in the system's units
    PROJ_PARAM_FALSE_NORTHING = 5,
    PROJ_PARAM_CENTRAL_MERIDIAN = 6,
    PROJ_PARAM_STANDARD_PARALLEL_1 = 7,
    PROJ_PARAM_STANDARD_PARALLEL_2 = 8,
    PROJ_PARAM_LATITUDE_OF_ORIGIN = 9,
    PROJ_PARAM_STANDARD_PARALLEL = 10,
    PROJ_PARAM_SCALE_FACTOR = 12,
    PROJ_PARAM_UTM_ZONE = 13,
    PROJ_PARAM_SOUTH = 14,
};

class ProjectionDef {
public:
    // Flag bit of Flags: the projection's output can be clipped to its valid area.
    static constexpr unsigned FLAG_SUPPORTS_CLIPPING = 8;

    ProjectionDef() = default;
    explicit ProjectionDef(int method) { SetMethod(method); }

    static shr::GString MethodToName(int method);
    static unsigned Flags(int method);

    // The parameters of a method in their order (the ellipsoid 2 and the
    // unit 3 first for a projected method); EnumParameter is 0 outside.
    static int NumParameters(int method);
    static int EnumParameter(int method, int index);
    int NumParameters() const { return NumParameters(m_method); }
    int EnumParameter(int index) const { return EnumParameter(m_method, index); }
    // Name, data type (ParameterDataType; 0 for an unknown id) and default of a parameter.
    static shr::GString ParameterName(int id);
    static int ParameterDataType(int id);
    static double ParameterDefault(int id);
    // Every parameter back to the method's default.
    void SetDefaultParameters() { SetMethod(m_method); }
    // The known ellipsoid of parameter 2 (empty when its token is unknown).
    EllipsoidDef GetEllipsoidParameter() const;

    int GetMethod() const { return m_method; }
    // Sets the method and resets every parameter to that method's default.
    void SetMethod(int method);

    // Unknown ids read as 0 and are stored as given. A UTM zone reads its
    // fixed false easting and northing (in the system's units) and its
    // central meridian unless they were stored.
    double GetParameter(int id) const;
    void SetParameter(int id, double value) { m_params[id] = value; }
    // Every stored parameter by id.
    const std::map<int, double>& Parameters() const { return m_params; }
    // True for a method of the table (MethodToName is not empty).
    static bool IsKnownMethod(int method);
    // The ellipsoid by its token in the known-ellipsoids list ("WGS84",
    // "GRS80", "clrk66", ...).
    const std::string& GetEllipsoid() const { return m_ellipsoid; }
    void SetEllipsoid(std::string name) { m_ellipsoid = std::move(name); }

    // 0 when the parameters are usable; otherwise the id of the first
    // offending parameter (-1 for the method itself), and the message says why.
    int CheckParameters(shr::GString& message) const;

    // The PROJ definition of the projection (no CRS type): latitude/longitude
    // on the ellipsoid for methods 0 to 2; empty for an unknown method.
    std::string ProjString() const;
    // The operation and its parameters without the ellipsoid, and the
    // ellipsoid's terms alone.
    std::string ProjOperation() const;
    std::string EllipsoidTerms() const;

    bool operator==(const ProjectionDef& o) const
    {
        return m_method == o.m_method && m_params == o.m_params && m_ellipsoid == o.m_ellipsoid;
    }
    bool operator!=(const ProjectionDef& o) const { return !(*this == o); }

private:
    // 0 when PROJ takes the definition; otherwise the parameter its refusal names.
    int CheckWithProj(shr::GString& message) const;

    int m_method = PROJ_METHOD_NONE;
    std::map<int, double> m_params{{PROJ_PARAM_UNITS_PER_METER, 1.0}};
    std::string m_ellipsoid = "WGS84";
};

// Applies a projection: forward from longitude, latitude in degrees to
// projected units, inverse back. Without a system points pass unchanged.
class Projector {
public:
    Projector();
    ~Projector();
    Projector(const Projector& o);
    Projector& operator=(const Projector& o);

    // Discards the installed system.
    void Flush();
    // Installs the definition. Methods 0 to 2 install no system. False when
    // PROJ refuses it (GetLastError says why); the projector is then flushed.
    bool SetSystem(const ProjectionDef* def);
    void GetSystem(ProjectionDef& def) const { def = m_def; }
    bool HasSystem() const { return m_pj != nullptr; }
    const shr::GString& GetLastError() const { return m_lastError; }

    // In place. Points that cannot be projected become HUGE_VAL, HUGE_VAL
    // and are reported by CheckUnplottableResult until the next transform.
    void TransformForward(shr::Vec2d* pts, int n);
    void TransformInverse(shr::Vec2d* pts, int n);
    bool CheckUnplottableResult() const { return m_unplottable; }

    // True when the longitude, latitude point lies in the valid area of the projection.
    bool LatLonInProjection(const shr::Vec2d& lonLat) const;

private:
    void Transform(shr::Vec2d* pts, int n, bool forward);

    ProjectionDef m_def;
    PJconsts* m_pj = nullptr;
    bool m_unplottable = false;
    shr::GString m_lastError;
};

}  // namespace gcs
