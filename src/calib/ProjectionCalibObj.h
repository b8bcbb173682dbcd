// The coordinate-system part of a calibration: an earth coordinate-system
// definition with the unit codes of the calibration's world coordinates and
// of the document's display, and the conversions between latitude/longitude
// and the projected system.
#pragma once

#include <plotix_geom/DPoint2.h>

#include <crskernel/GCSDef.h>
#include <positionlib/CoordinateSystem.h>

#include <mfc/CObject.h>
#include <mfc/CString.h>

class CProjectionCalibObj : public CObject {
    DECLARE_DYNAMIC(CProjectionCalibObj)
public:
    CProjectionCalibObj();
    CProjectionCalibObj(const CProjectionCalibObj& other);
    // Copies every field and the definition; a copied has-projection flag
    // is checked against the definition again.
    CProjectionCalibObj& operator=(const CProjectionCalibObj& other);
    bool operator==(const CProjectionCalibObj& other) const;
    bool operator!=(const CProjectionCalibObj& other) const { return !(*this == other); }

    // 1 when a coordinate system is assigned (the definition holds an
    // earth-referenced or local projection), else 0.
    int GetKind() const;
    // The definition holds a projection (latitude/longitude included).
    bool HasProjection() const { return m_GCSDef.GetProjection() != nullptr; }
    // The projection's method; 1 without a projection.
    int GetProjectionMethod() const;
    // Sets the has-projection flag when the definition has a projection;
    // otherwise logs that it has none and leaves the flag.
    void CheckProjection();

    gcs::GCSDef& GetGCSDef() { return m_GCSDef; }
    const gcs::GCSDef& GetGCSDef() const { return m_GCSDef; }
    // Takes a system: the units follow it (latitude/longitude for a
    // geographic one, the code of its linear scale for a projected one); a
    // system that is neither is the warning "Unknown projection system,
    // Plotix doesn't know what to do with it.". A definition without a
    // datum gets WGS 84.
    void SetGCSDef(const gcs::GCSDef& def);
    void SetWarpDef(const gcs::WarpDef& warp) { m_GCSDef.SetWarp(&warp); }
    // The name after its last "|"; an empty name is the warning
    // "Projection is missing a user friendly name.".
    CString GetDisplayName() const;

    int GetCalibUnits() const { return m_CalibUnits; }
    void SetCalibUnits(int units) { m_CalibUnits = units; }
    int GetDocUnits() const { return m_DocUnits; }
    void SetDocUnits(int units) { m_DocUnits = units; }
    const DRect& GetLatLonLimits() const { return m_LatLonLimits; }
    void SetLatLonLimits(const DRect& r) { m_LatLonLimits = r; }

    // In place; false when a point fails or there is no system.
    bool GeographicToProjected(DPoint2* pts, int count) const;
    bool ProjectedToGeographic(DPoint2* pts, int count) const;
    // World coordinates into calibration space by the calibration units:
    // 0, 8 and 13 leave them, 6 projects them, others convert to metres.
    void WorldToCalibSpace(DPoint2* pts, int count) const;
    // Unit code 6 turns projected points into latitude/longitude; other
    // codes leave them and answer true.
    bool ToGeographicIfDegrees(DPoint2* pts, int count, int unitCode) const;

    int m_ProjType = 1;       // projection type of the older format
    int m_HasProjection = 0;  // 1 once the definition is known to have a projection
    CString m_Description;

private:
    int m_CalibUnits = 0;
    int m_DocUnits = 6;
    gcs::GCSDef m_GCSDef;
    DRect m_LatLonLimits{-180, 90, 180, -90};
};

// Latitude/longitude on the datum (WGS 84 for a datum without a conversion).
PositionLib::CoordinateSystem MakeGeographicSystem(const gcs::DatumDef& datum);
// Latitude/longitude on WGS 84, built once.
const PositionLib::CoordinateSystem& GetWGS84GeographicSystem();
// The definition of latitude/longitude on the datum.
gcs::GCSDef MakeGeographicDef(const gcs::DatumDef& datum);
