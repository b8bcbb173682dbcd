// A tablet or image calibration: up to 256 control points, the warp
// method and the georeference built from the points in use, an image
// equation, the axis types, the units, limits, the markers that show the
// points, and the coordinate-system part. The document keeps a stack of
// them and writes them into the project file.
//
// Files: CalibrationObject.cpp (data, copies, comparison, points, record),
// CalibrationValidate.cpp (point checks and the georeference),
// CalibrationTransforms.cpp (source to world to map, units, measures).
//
// Coordinate spaces: source (tablet counts or image pixels); world, also
// called calibration space (projected coordinates while the projection is
// active, log10 values on logarithmic axes); map (what the user reads:
// antilog values, latitude/longitude when the units are degrees).
#pragma once

#include "CalibPointFiles.h"
#include "ProjectionCalibObj.h"

#include "objects/DisplayList.h"
#include "objects/Services.h"

#include <plotix_geom/GeoRef.h>

#include <mfc/CArchive.h>
#include <mfc/CObject.h>
#include <mfc/CString.h>

#include <vector>

// Axis types of a Cartesian calibration, as stored in projects.
enum : int {
    AXIS_LINEAR = 0,
    AXIS_LOGARITHMIC = 1,
};

class GraphicsPX;

// One control point.
struct CCalibPoint {
    CString m_Id;
    double m_SrcX = 0, m_SrcY = 0;      // tablet or image coordinates
    double m_WorldX = 0, m_WorldY = 0;  // world coordinates as entered
    double m_CalcX = 0, m_CalcY = 0;    // calibration-space coordinates, refreshed by each BuildGeoRef
    double m_Extra1 = 0, m_Extra2 = 0;  // reserved, kept through copies and files
    bool m_InUse = false;

    // Record: counted string, six doubles (source, world, reserved), a
    // 16-bit in-use flag, then the calibration-space pair (read from
    // version 258, always written).
    void Serialize(CArchive& ar);

    // True when either point is out of use; false when both source or both
    // world positions are equal.
    bool IsDistinctFrom(const CCalibPoint& other) const;
    // World values within 2^-52 of zero become zero.
    void SnapTinyWorldValues();
    // On each logarithmic axis (type 1) the world value is finite and above zero.
    bool IsValidOnLogAxes(int xType, int yType) const;
};

// ---- point checks (CalibrationValidate.cpp)
// Points in use, in order, pass IsValidOnLogAxes after snapping tiny values.
bool CheckLogAxisValues(int n, const CCalibPoint* pts, int xType, int yType);
// False at the first pair i < j of points in use that are not distinct
// (0-based in i, j); true for none.
bool FindEqualCalibPoints(int n, const CCalibPoint* pts, int& i, int& j);
// The sources or the world positions of the points in use lie on one line.
bool AreCalibPointsCollinear(int n, const CCalibPoint* pts);
bool ArePointsCollinear(const std::vector<DPoint2>& pts, double tolerance);
// The full check with its warnings (MSG_LOG_AXIS_CALIB_NOT_POSITIVE, MSG_CALIB_POINTS_EQUAL,
// MSG_CALIB_POINTS_COLLINEAR, and the warp method's required count against the points in use); points in use with a
// coordinate that is not a finite number are refused first.
bool ValidateCalibPoints(int n, const CCalibPoint* pts, int warpMethod, int xType, int yType);
// The same checks without messages and without the required count.
bool IsValidCalibPointSet(int n, const CCalibPoint* pts, int xType, int yType);

class CCalibrationObject : public CObject, public IObjectCalibration {
    DECLARE_SERIAL(CCalibrationObject)
public:
    static constexpr int kMaxPoints = 256;
    static constexpr int kDefaultWarpMethod = 3;

    CCalibrationObject();
    // Copies everything but the markers, without checks, then recreates
    // the markers of the points in use.
    CCalibrationObject(const CCalibrationObject& other);
    // Checks the source (ValidateOrThrow; an invalid source raises its
    // internal error and nothing is copied), copies the points, the
    // coordinate-system part and the settings, rebuilds the georeference
    // (strict) with 3 or more points and drops it with fewer, copies the
    // image equation, checks the result and recreates the markers.
    CCalibrationObject& operator=(const CCalibrationObject& other);
    // The coordinate-system parts, the settings, the point count, the
    // limits and the size of the point array; not the points themselves.
    bool operator==(const CCalibrationObject& other) const;
    bool operator!=(const CCalibrationObject& other) const { return !(*this == other); }

    // The record. Loading refuses a point count outside 0..256 with a
    // CCalibRecordError; points that do not validate or cannot be fitted
    // load with warnings and warp method 0.
    void Serialize(CArchive& ar) override;

    // Still in the constructed state.
    bool IsDefault() const;

    // ---- points
    // The smaller of the point count and the size of the array.
    int GetNumPoints() const;
    // Sets the count (0..256) and sizes the array to it.
    void SetNumPoints(int count);
    int GetPointCapacity() const { return static_cast<int>(m_Points.size()); }
    int GetNumActivePoints() const;
    // A negative index is an internal error; one past the array is the
    // warning "Point exceeds calibration limit.".
    CCalibPoint GetPoint(int index) const;
    void SetPoint(int index, const CCalibPoint& point);
    // The count and the whole array (at most 256 entries are taken).
    void SetPoints(int count, const std::vector<CCalibPoint>& points);
    std::vector<CCalibPoint>& GetPointArray() { return m_Points; }
    const std::vector<CCalibPoint>& GetPointArray() const { return m_Points; }
    // 256 default points again, count 0.
    void ResetPoints();

    // ---- settings
    // The units of the world coordinates: the coordinate-system part's with
    // a coordinate system, else the calibration's own. Setting them sets both.
    void SetCalibUnits(int units);
    CString GetWarpMethodName() const;
    void SetTabletCalibration() { m_TabletCalib = 1; }
    bool IsTabletCalibration() const { return m_TabletCalib != 0; }
    const DRect& GetLimits() const { return m_Limits; }
    void SetLimits(const DRect& r) { m_Limits = r; }
    CGeoEquation& GetImageEquation() { return m_ImageEquation; }
    const CGeoEquation& GetImageEquation() const { return m_ImageEquation; }

    CProjectionCalibObj& GetProjCalib() { return m_ProjCalib; }
    const CProjectionCalibObj& GetProjCalib() const { return m_ProjCalib; }

    // ---- validation and georeference (CalibrationValidate.cpp)
    // The checks of ValidateCalibPoints on the object's own points, raised
    // as internal errors; nothing with no points.
    void ValidateOrThrow() const;
    // Builds the georeference from the points in use: false, with the
    // georeference reset, for warp method 0, invalid points, 2 or fewer
    // points in use, or a warp the points cannot fit (its reason shown as
    // a warning unless strict; strict checks raise internal errors). The
    // calibration-space values of the points are refreshed.
    bool BuildGeoRef(int warpMethod, bool strict);
    // A warp is installed, or the image equation is active and used.
    bool IsCalibrated() const;
    // The RMS residual and one residual per point in use, in their order.
    void ComputeError(double* rms, double* errors, int n) const;
    // Why the last BuildGeoRef could not fit its warp; empty otherwise.
    const CString& GetGeoRefError() const { return m_GeoRefError; }

    // ---- transforms (CalibrationTransforms.cpp), in place
    // Source to world; false for warp method 0 or a point that failed.
    bool ApplyWarp(DPoint2* pts, int count) const;
    // ApplyWarp, then with toMap ApplyAxesAndProjection and its answer;
    // without toMap false, whatever the warp did.
    bool SourceToWorld(DPoint2* pts, int count, bool wantDegrees, bool toMap) const;
    // log10 of x (isX) or y; values of 0 or less become 1e-9, each with
    // warning MSG_LOG_AXIS_NORMALIZED. Returns count.
    int LogAxis(DPoint2* pts, int count, bool isX) const;
    // Replaces x (xAxis) or y of every point by 10 to the power of it.
    static void AntiLogAxis(DPoint2* pts, int count, bool xAxis);
    void AntiLogWorldPoint(CCalibPoint& point) const;

    // Calibration units to document units and back.
    void ToDocUnits(DPoint2* pts, int count) const;
    void ToDocUnits(DPoint2& pt) const { ToDocUnits(&pt, 1); }
    std::vector<DPoint2> GetDocUnitPoints(const std::vector<DPoint2>& pts) const;
    void DocToCalibUnits(DPoint2& pt) const;
    // The exact inverse of ToDocUnits: a point as ToDocUnits shows it back
    // in calibration units (DocToCalibUnits tests other flags and converts
    // other unit pairs, so it does not always undo ToDocUnits).
    void FromDocUnits(DPoint2& pt) const;

    // ---- measures (CalibrationTransforms.cpp)
    double GetPolylineLength(int unit, const DPoint2* pts, int count) const;
    // Source distance per world distance of points 0 and 1; 1.0 when not calibrated.
    double GetSourcePerWorldScale() const;
    // Bounds of every point's calibration-space position; untouched without points.
    void GetWorldExtents(DRect& out) const;
    // Limits around the world positions with a tenth added on each side.
    bool GetSuggestedLimits(DRect& out) const;

    // The markers of the calibration points: all of them, or those in use,
    // on the document's current layer with its calibration-marker symbol
    // (the current document when none is given).
    void CreateAllPointMarkers(IObjectDocument* doc = nullptr) { CreatePointMarkers(doc, false); }
    void CreateActivePointMarkers(IObjectDocument* doc = nullptr) { CreatePointMarkers(doc, true); }
    void ClearPointMarkers() { m_PointMarkers.RemoveAll(); }
    const CDisplayList& GetPointMarkers() const { return m_PointMarkers; }
    CDisplayList& GetPointMarkers() { return m_PointMarkers; }
    // Draws every marker in list order.
    void DrawPointMarkers(GraphicsPX& g);

    // The calibration's lines of the project report: the coordinate
    // system's, or a Cartesian system with its axis types.
    CString GetReportText() const;

    // ---- point files (CalibPointFiles.cpp)
    // Writes the ".dat" text of all points through a temporary file renamed
    // over the target; false, with a message naming the file, when it
    // cannot be written (the old file is then kept).
    bool WritePointsFile(const CString& path) const;
    // Asks for a ".dat" file and writes it; false when cancelled or failed.
    bool ExportPoints(void* parent = nullptr) const;
    // Replaces the points with the sheet's rows from the first (the skip
    // count when rows are skipped) to the last used one, at most 256, then
    // validates them with warnings; the points stay whatever the result.
    void LoadPointsFromSheet(ICalibPointSheet& sheet, const CalibPointColumns& columns);
    // Lets the user open a data file and choose its columns, then loads it;
    // false, with the points unchanged, when either is cancelled.
    bool LoadPointsFromFile(void* parent = nullptr);

    // IObjectCalibration
    bool HasCoordSystem() const override { return m_UseCoordSys != 0 && m_CoordSysActive != 0; }
    bool HasLogAxis() const override { return m_XAxisType == AXIS_LOGARITHMIC || m_YAxisType == AXIS_LOGARITHMIC; }
    // Without the projection active, antilog on the logarithmic axes.
    void AntiLogPoints(DPoint2* pts, int count) const override;
    // World to map: with the projection active, latitude/longitude when
    // degrees are asked for or the units are 6 (else unchanged); without
    // it, the logarithmic axes.
    bool ApplyAxesAndProjection(DPoint2* pts, int count, bool degrees) const override;
    CALIB_UNITS GetCalibUnits() const override;
    CALIB_UNITS GetDocUnits() const override { return static_cast<CALIB_UNITS>(m_ProjCalib.GetDocUnits()); }
    // Through the coordinate-system part while the projection is active.
    bool ProjectedToGeographic(DPoint2* pts, int count) const override;
    void ConvertObjectPoints(const DPoint2* logical, DPoint2* real, int count) const override;
    bool IsGeographicSystem() const override { return m_ProjCalib.GetGCSDef().IsGeographicSystem(); }
    gcs::EllipsoidDef GetEllipsoid() const override { return m_ProjCalib.GetGCSDef().GetDatum().GetEllipsoid(); }

    // Settings that callers read and set directly.
    int m_UseCoordSys = 0;          // 1 when the world coordinates belong to an earth coordinate system
    int m_CoordSysActive = 0;       // the projection is active: points go through the coordinate-system part
    int m_XAxisType = AXIS_LINEAR;  // AXIS_LINEAR or AXIS_LOGARITHMIC
    int m_YAxisType = AXIS_LINEAR;
    int m_WarpMethod = kDefaultWarpMethod;  // 0: no georeference
    int m_LimitsSource = 0;                 // 0 "Calibration", 1 "Project Extents"
    int m_TabletCalib = 0;                  // the working copy of the tablet calibration command
    int m_UseImageEquation = 0;             // with the equation's own flag, the image equation replaces the warp

private:
    void CreatePointMarkers(IObjectDocument* doc, bool activeOnly);
    // Copies everything but the markers and the georeference.
    void CopySettings(const CCalibrationObject& other);

    CProjectionCalibObj m_ProjCalib;
    CDisplayList m_PointMarkers;
    int m_Units = 0;
    CGeoEquation m_ImageEquation;
    int m_NumPoints = 0;
    CGeoRef m_GeoRef;
    DRect m_Limits{1, 1, 1, 1};
    std::vector<CCalibPoint> m_Points;
    CString m_GeoRefError;
};
