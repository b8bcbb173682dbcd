// Earth coordinate systems: a datum, an optional projection and an optional
// warp, with a name. The datum carries its ellipsoid and the shift to
// WGS 84; the known-datums list holds the datums the program offers.
#pragma once

#include <crskernel/Projection.h>
#include <crskernel/Warp.h>

#include <commonlib/GString.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace gcs {

class DatumDef {
public:
    // An empty datum: no ellipsoid and no conversion to WGS 84.
    DatumDef() = default;
    // The seven shift values to WGS 84: dx, dy, dz in metres, rx, ry, rz in
    // arc seconds and the scale in parts per million.
    DatumDef(const shr::GString& name, std::string ellipsoid, const std::array<double, 7>& toWgs84);

    const shr::GString& GetName() const { return m_name; }
    void SetName(const shr::GString& name) { m_name = name; }
    const std::string& GetEllipsoid() const { return m_ellipsoid; }
    const std::array<double, 7>& GetShift() const { return m_shift; }

    // True when the datum can be converted to WGS 84 (it has an ellipsoid).
    bool GetConversionTarget() const { return !m_ellipsoid.empty(); }
    // Same ellipsoid and shift values (names are not compared).
    bool CompareParameters(const DatumDef& o) const { return m_ellipsoid == o.m_ellipsoid && m_shift == o.m_shift; }
    // 0 when usable; otherwise non-zero with the reason.
    int CheckParameters(shr::GString& message) const;
    void Flush() { *this = DatumDef(); }

    // The PROJ terms of the datum ("+ellps=... +towgs84=..."); empty for an empty datum.
    std::string ProjTerms() const;

private:
    shr::GString m_name;
    std::string m_ellipsoid;
    std::array<double, 7> m_shift{};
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

private:
    GCSKnownDatumsList();
    std::vector<DatumDef> m_datums;
};

// Kinds of coordinate-system definitions (CSDef::Type).
enum CSType : int { CS_TYPE_GCS = 1 };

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

    double GetLinearScale() const override;
    bool IsProjectedSystem() const override;
    bool IsGeographicSystem() const override;
    int Type() const override { return CS_TYPE_GCS; }

    // The PROJ definition of the system (projection on the datum); empty
    // when there is no earth-referenced projection.
    std::string ProjString() const;

private:
    DatumDef m_datum;
    std::optional<ProjectionDef> m_projection;
    std::optional<WarpDef> m_warp;
};

}  // namespace gcs
