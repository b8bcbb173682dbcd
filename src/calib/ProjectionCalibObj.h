// The coordinate-system part of a calibration (or of the document): an
// earth coordinate-system definition with the unit codes of the
// calibration's world coordinates and of the document's display, the
// fields of the older projection format that files before version 277
// are converted from, and latitude/longitude limits and a description.
// It converts points between latitude/longitude and the projected system
// and names its system after the known-systems list. The project record
// and the conversion of older fields live in ProjectionCalibRecord.cpp.
//
// Points of a projected system are in the system's own units (its units
// per metre are part of the definition), so conversions hand them to the
// coordinate library as they are.
#pragma once

#include <plotix_geom/DMat.h>
#include <plotix_geom/DPoint2.h>

#include <crskernel/GCSDef.h>
#include <positionlib/CoordinateSystem.h>

#include <mfc/CArchive.h>
#include <mfc/CObject.h>
#include <mfc/CString.h>

#include <array>
#include <cstdint>
#include <vector>

class CProjectionCalibObj : public CObject {
    DECLARE_DYNAMIC(CProjectionCalibObj)
public:
    CProjectionCalibObj();
    CProjectionCalibObj(const CProjectionCalibObj& other);
    // Copies every field and the definition; a copied has-projection flag
    // is checked against the definition again.
    CProjectionCalibObj& operator=(const CProjectionCalibObj& other);
    // Equal older projection types, has-projection flags, both unit codes
    // and definitions (names included).
    bool operator==(const CProjectionCalibObj& other) const;
    bool operator!=(const CProjectionCalibObj& other) const { return !(*this == other); }

    // The record (ProjectionCalibRecord.cpp): the fields of the older
    // format, the limits, the description from version 262 and the system
    // definition from version 277. A damaged definition is an archive
    // exception; files before 277 are converted from the older fields, and
    // files before 279 queue the document's latitude/longitude conversion.
    void Serialize(CArchive& ar) override;

    // 1 when a coordinate system is assigned (the definition holds an
    // earth-referenced or local projection), else 0.
    int GetKind() const;
    // The definition holds a projection (latitude/longitude included).
    bool HasProjection() const { return m_GCSDef.GetProjection() != nullptr; }
    // The projection's method; 1 without a projection.
    int GetProjectionMethod() const;
    // Replaces the projection by a copy of the present one (or a default
    // one) with the method set.
    void SetProjectionMethod(int method);
    // Sets the has-projection flag when the definition has a projection;
    // otherwise logs that it has none and leaves the flag.
    void CheckProjection();

    gcs::GCSDef& GetGCSDef() { return m_GCSDef; }
    const gcs::GCSDef& GetGCSDef() const { return m_GCSDef; }
    // Takes a system: a copy without a name is named (AssignSystemName);
    // the units follow it (latitude/longitude for a geographic one, the
    // code of its linear scale for a projected one); a system that is
    // neither is the warning "Unknown projection system, Plotix doesn't
    // know what to do with it.". A definition without a datum gets the
    // default datum.
    void SetGCSDef(const gcs::GCSDef& def);
    void SetWarpDef(const gcs::WarpDef& warp) { m_GCSDef.SetWarp(&warp); }
    // Names the definition after its entry of the known-systems list, or
    // "User Defined Projection" (a UTM zone name for an older UTM record).
    void AssignSystemName();
    // The lines that describe the system's projection and datum with their
    // parameters (CSReportText.h); a system of another kind is an internal error.
    CString GetReportText() const;
    // The name after its last "|"; an empty name is the warning
    // "Projection is missing a user friendly name.".
    CString GetDisplayName() const;

    // The system of the reference files of a data file (.prj, world file,
    // .aux.xml); false, logged, when they give none or not an earth system.
    bool LoadFromReferenceFiles(const CString& dataFile);
    // The same reading, for a user system whose warp is taken.
    bool LoadUserSystemFile(const CString& file);

    int GetCalibUnits() const { return m_CalibUnits; }
    void SetCalibUnits(int units) { m_CalibUnits = units; }
    int GetDocUnits() const { return m_DocUnits; }
    void SetDocUnits(int units) { m_DocUnits = units; }
    const DRect& GetLatLonLimits() const { return m_LatLonLimits; }
    void SetLatLonLimits(const DRect& r) { m_LatLonLimits = r; }

    // In place; false, leaving the points, when a point fails or there is
    // no system.
    bool GeographicToProjected(DPoint2* pts, int count) const;
    bool ProjectedToGeographic(DPoint2* pts, int count) const;
    // World coordinates into calibration space by the calibration units:
    // 0, 8 and 13 leave them, 6 projects them, others convert to metres.
    // False when the projection failed (the points are then left).
    bool WorldToCalibSpace(DPoint2* pts, int count) const;
    // Unit code 6 turns projected points into latitude/longitude; other
    // codes leave them and answer true.
    bool ToGeographicIfDegrees(DPoint2* pts, int count, int unitCode) const;
    // Replaces a latitude/longitude rectangle by the bounds of its
    // projected edges, sampled every 0.001 degrees (0.5 for rectangles 10
    // degrees wide or more). Samples that cannot be projected are left
    // out; when none can, the rectangle stays and the answer is false.
    bool ProjectLatLonRect(DRect& rect) const;
    // The length of a polyline of world points in the unit code.
    double GetPolylineLength(int unitCode, const DPoint2* pts, int count) const;

    // ---- the older projection format (files before version 277)
    // Converts the older fields into the definition and names it.
    void ConvertLegacy(int fileVersion);
    bool ConvertLegacyStatePlane(int fileVersion);
    // The 396-byte record that the older-format converter reads.
    std::vector<std::uint8_t> MakeLegacyProjectionRecord() const;
    bool ConvertLegacyDatum(gcs::DatumDef& datum) const;
    // The known UTM system of the older UTM zone, or the zone's name; empty
    // unless the UTM flag is set.
    CString GetLegacyUTMName() const;

    int m_ProjType = 1;       // projection type of the older format (4 UTM, 9 and 10 state plane)
    int m_HasProjection = 0;  // 1 once the definition is known to have a projection
    int m_UTMFlag = 0;        // the older projection is UTM and its zone index was derived
    int m_LegacyEllipsoid;    // number of the older ellipsoid: its position in the known-ellipsoids list
    double m_SemiMajor = 6378206.4;
    double m_Flattening = 0.0033900753040885176;
    std::array<double, 12> m_ProjValues{1.0, 0, 0, 40.0, -100.0, 20.0, 60.0, 40.0, -105.0, -110.0, -90.0, 1.0};
    int m_SouthernHemisphere = 0;
    int m_StatePlaneZone = 0;
    int m_LegacyFlagA = 0;
    double m_LegacyQ = 1.0;
    int m_LegacyFlagB = 0;
    int m_LegacyFlagC = 0;
    int m_LegacyDatumType = 0;  // 0 for a user-defined datum
    int m_LegacyDatumMethod = 2;
    int m_LegacyDatumFlag = 1;
    std::array<double, 8> m_LegacyDatumValues{};
    CString m_Description;
    int m_UTMZone = 0;  // the older UTM zone, 0..119 (0 to 59 north, 60 to 119 south)

private:
    int m_CalibUnits = 0;
    int m_DocUnits = 6;
    gcs::GCSDef m_GCSDef;
    DRect m_LatLonLimits{-180, 90, 180, -90};
};

// Latitude/longitude on the datum (WGS 84 for a datum without a
// conversion). The system is kept and built again when the datum changes.
PositionLib::CoordinateSystem MakeGeographicSystem(const gcs::DatumDef& datum);
// Latitude/longitude on WGS 84, built once.
const PositionLib::CoordinateSystem& GetWGS84GeographicSystem();
// The definition of latitude/longitude on the datum.
gcs::GCSDef MakeGeographicDef(const gcs::DatumDef& datum);
// The known UTM system with the projection's method 26, hemisphere,
// central meridian and ellipsoid token; empty when none matches.
CString FindUTMSystem(const std::string& ellipsoidToken, bool south, double centralMeridian);
