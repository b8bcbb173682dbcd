// The tablet calibration as the document keeps it on its calibration
// stack: control points, warp method, axis types, units, its
// coordinate-system part and the markers that show its points.
#pragma once

#include "ProjectionCalibObj.h"

#include "objects/DisplayList.h"
#include "objects/Services.h"

#include <plotix_geom/GeoRef.h>

#include <mfc/CObject.h>
#include <mfc/CString.h>

#include <vector>

// One control point.
struct CCalibPoint {
    CString m_Id;
    double m_SrcX = 0, m_SrcY = 0;      // tablet or image coordinates
    double m_WorldX = 0, m_WorldY = 0;  // world coordinates
    double m_CalcX = 0, m_CalcY = 0;    // calculated map coordinates
    double m_Extra1 = 0, m_Extra2 = 0;
    bool m_InUse = false;
};


class CCalibrationObject : public CObject, public IObjectCalibration {
    DECLARE_DYNAMIC(CCalibrationObject)
public:
    static constexpr int kDefaultPointCapacity = 256;
    static constexpr int kDefaultWarpMethod = 3;

    CCalibrationObject();
    CCalibrationObject(const CCalibrationObject& other);
    // Copies everything but the markers, then recreates the markers of
    // the points in use.
    CCalibrationObject& operator=(const CCalibrationObject& other);

    int GetNumPoints() const { return m_NumPoints; }
    // Sets the count and resizes the point array to it (a negative count is 0).
    void SetNumPoints(int count);
    int GetPointCapacity() const { return static_cast<int>(m_Points.size()); }
    // Null for an index outside the point array.
    const CCalibPoint* GetPoint(int index) const;
    // A negative index is an internal error; one past the array is the
    // warning "Point exceeds calibration limit.".
    void SetPoint(const CCalibPoint& point, int index);
    bool IsCalibrated() const { return m_Calibrated; }

    // Replaces x (xAxis) or y of every point by 10 to the power of it.
    static void AntiLogAxis(DPoint2* pts, int count, bool xAxis);

    // The units of the world coordinates: the coordinate-system part's with
    // a coordinate system, else the calibration's own. Setting them sets both.
    void SetCalibUnits(int units);

    CProjectionCalibObj& GetProjCalib() { return m_ProjCalib; }
    const CProjectionCalibObj& GetProjCalib() const { return m_ProjCalib; }

    // Source to world through the georeference; false for warp method 0.
    bool ApplyWarp(DPoint2* pts, int count) const;

    // The markers of the calibration points: all of them, or those in use,
    // on the document's current layer with its calibration-marker symbol
    // (the current document when none is given).
    void CreateAllPointMarkers(IObjectDocument* doc = nullptr) { CreatePointMarkers(doc, false); }
    void CreateActivePointMarkers(IObjectDocument* doc = nullptr) { CreatePointMarkers(doc, true); }
    void ClearPointMarkers() { m_PointMarkers.RemoveAll(); }
    const CDisplayList& GetPointMarkers() const { return m_PointMarkers; }

    // IObjectCalibration
    bool HasCoordSystem() const override { return m_UseCoordSys != 0 && m_CoordSysActive != 0; }
    bool HasLogAxis() const override { return m_XAxisType == 1 || m_YAxisType == 1; }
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

    // Fields that callers read and set directly.
    int m_UseCoordSys = 0;     // coordinate-system mode: 1 when the world coordinates belong to an earth system
    int m_CoordSysActive = 0;  // the projection is active: points go through the coordinate-system part
    int m_XAxisType = 0;       // 1 logarithmic, 0 linear
    int m_YAxisType = 0;
    int m_WarpMethod = kDefaultWarpMethod;
    int m_WizardValid = 0;
    int m_Flags = 0;

private:
    void CreatePointMarkers(IObjectDocument* doc, bool activeOnly);

    CProjectionCalibObj m_ProjCalib;
    CDisplayList m_PointMarkers;
    CGeoRef m_GeoRef;
    std::vector<CCalibPoint> m_Points;
    int m_NumPoints = 0;
    bool m_Calibrated = false;
    int m_Units = 0;
};
