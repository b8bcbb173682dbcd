// Earth coordinate systems: a datum, an optional projection and an optional
// warp, with a name. The datum carries its ellipsoid and the shift to
// WGS 84; the known-datums list holds the datums the program offers: its
// own four, then those of PROJ's EPSG geographic systems ("EPSG:<code>").
#pragma once

#include <crskernel/Ellipsoid.h>
#include <crskernel/Projection.h>
#include <crskernel/Warp.h>

#include <commonlib/GString.h>
#include <commonlib/ISerialize.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace gcs {

// How a datum's shift to WGS 84 is applied.
enum DatumMethod : int {
    DATUM_METHOD_NONE = 0,
    DATUM_METHOD_GEOCENTRIC_TRANSLATION = 1,  // dx, dy, dz
    DATUM_METHOD_SEVEN_PARAMETER = 2,         // dx, dy, dz, rx, ry, rz, scale (position vector)
    DATUM_METHOD_COORDINATE_FRAME = 3,        // the same seven, rotations of the coordinate frame
};

// Parameter ids of a datum (DatumDef::GetParameter). Method, target and
// type are whole numbers; the ellipsoid is set with SetEllipsoid.
enum DatumParameter : int {
    DATUM_PARAM_METHOD = 1,
    DATUM_PARAM_TARGET = 2,          // the datum the shift leads to, 1 to 5
    DATUM_PARAM_ELLIPSOID = 3,
    DATUM_PARAM_PRIME_MERIDIAN = 4,  // degrees east of Greenwich
    DATUM_PARAM_DX = 5,              // shift to WGS 84 in metres, then rotations in arc seconds and scale in ppm
    DATUM_PARAM_DY = 6,
    DATUM_PARAM_DZ = 7,
    DATUM_PARAM_RX = 8,
    DATUM_PARAM_RY = 9,
    DATUM_PARAM_RZ = 10,
    DATUM_PARAM_SCALE = 11,
    DATUM_PARAM_TYPE = 12,  // the kind of datum, 1 to 8
};
constexpr int kDatumTargetCount = 5;
constexpr int kDatumTypeCount = 8;

class DatumDef {
public:
    // An empty datum: no ellipsoid and no conversion to WGS 84.
    DatumDef() = default;
    // A datum on a known ellipsoid (by token; an unknown token leaves the
    // datum without an ellipsoid). The seven shift values to WGS 84: dx,
    // dy, dz in metres, rx, ry, rz in arc seconds and the scale in parts
    // per million; the method says how many of them apply.
    DatumDef(const shr::GString& name, const std::string& ellipsoidToken, const std::array<double, 7>& toWgs84,
             int method = DATUM_METHOD_GEOCENTRIC_TRANSLATION);

    const shr::GString& GetName() const { return m_name; }
    void SetName(const shr::GString& name) { m_name = name; }
    // The key of a known datum ("DATUM_WGS84"); empty for others.
    const std::string& GetToken() const { return m_token; }
    void SetToken(std::string token) { m_token = std::move(token); }
    const EllipsoidDef& GetEllipsoid() const { return m_ellipsoid; }
    void SetEllipsoid(const EllipsoidDef& e) { m_ellipsoid = e; }
    int GetMethod() const { return m_method; }
    void SetMethod(int method) { m_method = method; }
    const std::array<double, 7>& GetShift() const { return m_shift; }
    void SetShift(const std::array<double, 7>& shift) { m_shift = shift; }

    // Names of methods 0 to 3, targets 1 to 5 and types 1 to 8 (empty
    // outside), and back (-1 for a name that is none of them).
    static shr::GString MethodToName(int method);
    static int NameToMethod(const shr::GString& name);
    static shr::GString TargetToName(int target);
    static int NameToTarget(const shr::GString& name);
    static shr::GString MRETypeToName(int type);
    static int NameToMREType(const shr::GString& name);

    // The parameters of a method in their order; EnumParameter is 0 outside.
    static int NumParameters(int method);
    static int EnumParameter(int method, int index);
    int NumParameters() const { return NumParameters(m_method); }
    int EnumParameter(int index) const { return EnumParameter(m_method, index); }
    static shr::GString ParameterName(int id);
    static int ParameterDataType(int id);
    // Any id but the ellipsoid; unknown ids read 0 and are not stored.
    double GetParameter(int id) const;
    void SetParameter(int id, double value);
    const EllipsoidDef& GetEllipsoidParameter() const { return m_ellipsoid; }
    void SetEllipsoidParameter(const EllipsoidDef& e) { m_ellipsoid = e; }
    double GetPrimeMeridian() const { return m_primeMeridian; }
    int GetTarget() const { return m_target; }
    int GetType() const { return m_type; }

    // True when the datum can be converted to WGS 84 (it has an ellipsoid).
    bool GetConversionTarget() const { return !m_ellipsoid.IsEmpty(); }
    // Same ellipsoid figure, method and shift values (names are not compared).
    bool CompareParameters(const DatumDef& o) const
    {
        return m_ellipsoid.CompareParameters(o.m_ellipsoid) && m_method == o.m_method && m_shift == o.m_shift &&
               m_primeMeridian == o.m_primeMeridian && m_target == o.m_target && m_type == o.m_type;
    }
    // 0 when usable; otherwise the id of the offending parameter with the reason.
    int CheckParameters(shr::GString& message) const;
    void Flush() { *this = DatumDef(); }

    // Whether nothing is known of the datum's shift to WGS 84 (no method)
    // and its ellipsoid is neither WGS 84's nor GRS 1980: PROJ then takes
    // its coordinates as they stand in any other datum ("ballpark"). No
    // method on those two ellipsoids is no shift.
    bool ShiftUnknown() const;

    // The PROJ terms of the datum ("+a=... +rf=... +towgs84=...", without
    // the shift where it is unknown); empty for an empty or unusable datum.
    std::string ProjTerms() const;

private:
    shr::GString m_name;
    std::string m_token;
    EllipsoidDef m_ellipsoid;
    int m_method = DATUM_METHOD_NONE;
    std::array<double, 7> m_shift{};
    double m_primeMeridian = 0.0;
    int m_target = 1;
    int m_type = 1;
};

constexpr int GCS_DATUM_UNKNOWN = -1;
// Special entries of the known-datums list (FindSpecial).
enum DatumSpecial : int { DATUM_SPECIAL_WGS84 = 1 };

class GCSKnownDatumsList {
public:
    static const GCSKnownDatumsList& Instance();
    int GetCount() const { return static_cast<int>(m_datums.size()); }
    // Null outside the list.
    const DatumDef* Get(int index) const;
    // The index of a special datum (variant 0 is the datum itself), or GCS_DATUM_UNKNOWN.
    int FindSpecial(int special, int variant) const;
    int FindByName(const shr::GString& name) const;
    // By token, such as "DATUM_WGS84".
    int FindByToken(const std::string& token) const;
    // By the EPSG code of the datum (6326 is WGS 84), or GCS_DATUM_UNKNOWN.
    int FindByEpsgCode(long long code) const;
    // The datum that a shift by these grids starts from: the one datum whose
    // EPSG grid transformations use each of them. Grids are named by file
    // (a folder in front is ignored) as EPSG or PROJ name them, an optional
    // one with "@" in front ("@conus", "@ntv2_0.gsb"); an optional grid that
    // no transformation uses is passed over. GCS_DATUM_UNKNOWN when the grids
    // lead to no datum or to several.
    int FindByShiftGrids(const std::vector<std::string>& grids) const;
    shr::GString EnumName(int index) const;
    std::string EnumToken(int index) const;

private:
    GCSKnownDatumsList();
    std::vector<DatumDef> m_datums;
    std::map<std::string, std::set<long long>> m_gridDatums;  // grid name -> EPSG datum codes
};

// Kinds of coordinate-system definitions (CSDef::Type).
enum CSType : int {
    CS_TYPE_GCS = 1,  // earth system: datum, projection, warp
    CS_TYPE_UCS = 2,  // user system: plain Cartesian coordinates through a warp, not earth referenced
};

class CSDef {
public:
    virtual ~CSDef() = default;
    virtual shr::GString GetName() const { return m_name; }
    virtual void SetName(const shr::GString& name) { m_name = name; }
    // Units of the system per metre.
    virtual double GetLinearScale() const = 0;
    virtual bool IsProjectedSystem() const = 0;
    virtual bool IsGeographicSystem() const = 0;
    virtual int Type() const = 0;
    virtual std::unique_ptr<CSDef> Clone() const = 0;

protected:
    CSDef() = default;
    CSDef(const CSDef&) = default;
    CSDef& operator=(const CSDef&) = default;

private:
    shr::GString m_name;
};

class GCSDef : public CSDef {
public:
    GCSDef() = default;
    GCSDef(const GCSDef&) = default;
    GCSDef& operator=(const GCSDef&) = default;

    // Null without a projection.
    const ProjectionDef* GetProjection() const { return m_projection ? &*m_projection : nullptr; }
    // A copy of the projection; null removes it.
    void SetProjection(const ProjectionDef* projection);
    // A projection is present; method 0 counts only with allowNone, the local
    // method 2 only with allowLocal.
    bool HasProjection(bool allowNone, bool allowLocal) const;

    const DatumDef& GetDatum() const { return m_datum; }
    void SetDatum(const DatumDef& datum) { m_datum = datum; }

    const WarpDef* GetWarp() const { return m_warp ? &*m_warp : nullptr; }
    // A copy of the warp; null removes it.
    void SetWarp(const WarpDef* warp);

    // Same datum parameters, projection and warp, and the names when asked.
    // The message, when given, says what differs.
    bool Compare(const GCSDef& other, bool compareNames, shr::GString* message) const;

    // The key of a known system ("GEOGCS_DATUM_WGS84"); empty for others.
    const std::string& GetToken() const { return m_token; }
    void SetToken(std::string token) { m_token = std::move(token); }
    // The system's EPSG code; 0 when it has none.
    unsigned GetPOSC() const { return m_posc; }
    void SetPOSC(unsigned code) { m_posc = code; }

    double GetLinearScale() const override;
    bool IsProjectedSystem() const override;
    bool IsGeographicSystem() const override;
    int Type() const override { return CS_TYPE_GCS; }
    std::unique_ptr<CSDef> Clone() const override { return std::make_unique<GCSDef>(*this); }

    // Stores the definition (WriteCSDef), or loads one that must be an
    // earth system (ReadCSDef). Loading changes nothing and answers false,
    // with the reason, when the stored block is damaged or of another kind.
    bool Serialize(shr::ISerialize& stream, shr::GString* error = nullptr);

    // The PROJ definition of the system (projection on the datum); empty
    // when there is no earth-referenced projection.
    std::string ProjString() const;

private:
    DatumDef m_datum;
    std::optional<ProjectionDef> m_projection;
    std::optional<WarpDef> m_warp;
    std::string m_token;
    unsigned m_posc = 0;
};

// A user coordinate system: Cartesian coordinates reached through a warp
// (a world file's affine terms, for example), tied to no datum.
class UCSDef : public CSDef {
public:
    const WarpDef* GetWarp() const { return m_warp ? &*m_warp : nullptr; }
    void SetWarp(const WarpDef* warp);

    double GetLinearScale() const override { return 1.0; }
    bool IsProjectedSystem() const override { return false; }
    bool IsGeographicSystem() const override { return false; }
    int Type() const override { return CS_TYPE_UCS; }
    std::unique_ptr<CSDef> Clone() const override { return std::make_unique<UCSDef>(*this); }

private:
    std::optional<WarpDef> m_warp;
};

}  // namespace gcs
