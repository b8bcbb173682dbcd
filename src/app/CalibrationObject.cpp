/*
 * Holds a calibration's control points, axis types and flags, and turns logical object coordinates
 * into real ones. The conversion goes through the document first and then through the logarithmic
 * axes; a calibration with an active coordinate system is refused, and its points come out as
 * DBL_MAX. The point array starts with 256 slots while the count starts at 0, so index checks go
 * by the array's size and not by the count.
 */
#include "CalibrationObject.h"

#include <plotix_err/ErrorReporter.h>

#include <cfloat>
#include <cmath>

IMPLEMENT_DYNAMIC(CCalibrationObject, CObject)

CCalibrationObject::CCalibrationObject() : m_Points(kDefaultPointCapacity) {}

// Works through the assignment operator, so a new field has to be added to the copying there and
// nowhere else.
CCalibrationObject::CCalibrationObject(const CCalibrationObject& other) : CObject(), IObjectCalibration()
{
    *this = other;
}

CCalibrationObject& CCalibrationObject::operator=(const CCalibrationObject& other)
{
    if (this == &other) return *this;
    m_UseCoordSys = other.m_UseCoordSys;
    m_CoordSysActive = other.m_CoordSysActive;
    m_CoordSysMode = other.m_CoordSysMode;
    m_XAxisType = other.m_XAxisType;
    m_YAxisType = other.m_YAxisType;
    m_WarpMethod = other.m_WarpMethod;
    m_HasProjection = other.m_HasProjection;
    m_WizardValid = other.m_WizardValid;
    m_Flags = other.m_Flags;
    m_Points = other.m_Points;
    m_NumPoints = other.m_NumPoints;
    m_Calibrated = other.m_Calibrated;
    m_CalibUnits = other.m_CalibUnits;
    m_DocUnits = other.m_DocUnits;
    return *this;
}

void CCalibrationObject::SetNumPoints(int count)
{
    // The count also becomes the new capacity: SetNumPoints(4) cuts the initial 256 slots to 0
    // through 3 and discards the points behind them.
    m_NumPoints = count < 0 ? 0 : count;
    m_Points.resize(static_cast<std::size_t>(m_NumPoints));
}

const CCalibPoint* CCalibrationObject::GetPoint(int index) const
{
    if (index < 0 || index >= GetPointCapacity()) return nullptr;
    return &m_Points[static_cast<std::size_t>(index)];
}

void CCalibrationObject::SetPoint(const CCalibPoint& point, int index)
{
    int inPos = index;
    Passert(inPos >= 0);
    if (inPos >= GetPointCapacity())
        plotix_err::CErrorReporter::Instance().ThrowWarn(u"Point exceeds calibration limit.", nullptr,
                                                         plotix_err::SourceName(__FILE__), __LINE__);
    m_Points[static_cast<std::size_t>(inPos)] = point;
}

void CCalibrationObject::AntiLogAxis(DPoint2* pts, int count, bool xAxis)
{
    for (int i = 0; pts && i < count; ++i) {
        double& v = xAxis ? pts[i].x : pts[i].y;
        // Undoes a base-10 logarithm in place, so 2 becomes 100; a second call would raise the
        // result again.
        v = std::pow(10.0, v);
    }
}

void CCalibrationObject::AntiLogPoints(DPoint2* pts, int count) const
{
    if (HasCoordSystem()) return;
    if (m_XAxisType == 1) AntiLogAxis(pts, count, true);
    if (m_YAxisType == 1) AntiLogAxis(pts, count, false);
}

// The result tells whether the points were converted; on false they are unchanged and the caller
// must not take them as real coordinates.
bool CCalibrationObject::ApplyAxesAndProjection(DPoint2* pts, int count, bool degrees) const
{
    (void)degrees;
    // The projection belongs to a calibration with a coordinate system;
    // without one only the logarithmic axes apply.
    if (HasCoordSystem()) return false;
    AntiLogPoints(pts, count);
    return true;
}

bool CCalibrationObject::ProjectedToGeographic(DPoint2*, int) const { return false; }

void CCalibrationObject::ConvertObjectPoints(const DPoint2* logical, DPoint2* real, int count) const
{
    if (!logical || !real || count <= 0) return;
    // The later steps work in place, so they get a copy and the logical points stay as they were.
    for (int i = 0; i < count; ++i) real[i] = logical[i];
    IObjectDocument* doc = GetDoc(true);
    if (doc) doc->LogicalToWorld(real, count);
    if (!ApplyAxesAndProjection(real, count, false))
        for (int i = 0; i < count; ++i) real[i] = DPoint2(DBL_MAX, DBL_MAX);
}
