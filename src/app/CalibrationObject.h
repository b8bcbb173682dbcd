// The tablet calibration as the document keeps it on its calibration
// stack: control points, warp method, axis types, units and the flags of
// its coordinate system. This is the calibration in its default state with
// the operations that the document and the undo records use; the
// calibration dialogs, the georeference and the projection part build on it.
#pragma once

#include <Services.h>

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

    CALIB_UNITS GetCalibUnitsCode() const { return m_CalibUnits; }
    void SetCalibUnits(CALIB_UNITS units) { m_CalibUnits = units; }

    // IObjectCalibration
    bool HasCoordSystem() const override { return m_UseCoordSys != 0 && m_CoordSysActive != 0; }
    bool HasLogAxis() const override { return m_XAxisType == 1 || m_YAxisType == 1; }
    void AntiLogPoints(DPoint2* pts, int count) const override;
    bool ApplyAxesAndProjection(DPoint2* pts, int count, bool degrees) const override;
    CALIB_UNITS GetCalibUnits() const override { return m_CalibUnits; }
    CALIB_UNITS GetDocUnits() const override { return m_DocUnits; }
    bool ProjectedToGeographic(DPoint2* pts, int count) const override;
    void ConvertObjectPoints(const DPoint2* logical, DPoint2* real, int count) const override;

    // Fields that callers read and set directly.
    int m_UseCoordSys = 0;     // 1 when the calibration works in a coordinate system
    int m_CoordSysActive = 0;  // its coordinate system is active
    int m_CoordSysMode = 0;
    int m_XAxisType = 0;  // 1 logarithmic, 0 linear
    int m_YAxisType = 0;
    int m_WarpMethod = kDefaultWarpMethod;
    int m_HasProjection = 0;
    int m_WizardValid = 0;
    int m_Flags = 0;

private:
    std::vector<CCalibPoint> m_Points;
    int m_NumPoints = 0;
    bool m_Calibrated = false;
    CALIB_UNITS m_CalibUnits = static_cast<CALIB_UNITS>(0);
    CALIB_UNITS m_DocUnits = static_cast<CALIB_UNITS>(0);
};
