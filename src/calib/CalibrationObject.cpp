#include "CalibrationObject.h"

#include "objects/DrawMarker.h"
#include "objects/MarkerAttr.h"

#include <plotix_err/ErrorReporter.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

IMPLEMENT_DYNAMIC(CCalibrationObject, CObject)

CCalibrationObject::CCalibrationObject() : m_Points(kDefaultPointCapacity) {}

CCalibrationObject::CCalibrationObject(const CCalibrationObject& other) : CObject(), IObjectCalibration()
{
    *this = other;
}

CCalibrationObject& CCalibrationObject::operator=(const CCalibrationObject& other)
{
    if (this == &other) return *this;
    m_Points = other.m_Points;
    m_ProjCalib = other.m_ProjCalib;
    m_UseCoordSys = other.m_UseCoordSys;
    m_CoordSysActive = other.m_CoordSysActive;
    m_XAxisType = other.m_XAxisType;
    m_YAxisType = other.m_YAxisType;
    m_WarpMethod = other.m_WarpMethod;
    m_WizardValid = other.m_WizardValid;
    m_Flags = other.m_Flags;
    m_NumPoints = other.m_NumPoints;
    m_Calibrated = other.m_Calibrated;
    m_Units = other.m_Units;
    m_GeoRef = other.m_GeoRef;
    CreateActivePointMarkers();
    return *this;
}

void CCalibrationObject::SetNumPoints(int count)
{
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

void CCalibrationObject::SetCalibUnits(int units)
{
    m_Units = units;
    m_ProjCalib.SetCalibUnits(units);
}

CALIB_UNITS CCalibrationObject::GetCalibUnits() const
{
    return static_cast<CALIB_UNITS>(m_UseCoordSys == 1 ? m_ProjCalib.GetCalibUnits() : m_Units);
}

bool CCalibrationObject::ApplyWarp(DPoint2* pts, int count) const
{
    if (m_WarpMethod == 0) return false;
    m_GeoRef.RefForward(pts, count);
    return true;
}

void CCalibrationObject::CreatePointMarkers(IObjectDocument* doc, bool activeOnly)
{
    ClearPointMarkers();
    if (!doc) doc = GetDoc(true);
    if (!doc || GetNumPoints() == 0) return;
    const BYTE layer = static_cast<BYTE>(doc->GetCurrentLayerId());
    const DMat2 worldToLog = doc->GetWorldToLogicalMatrix();
    for (int i = 0, n = std::min(GetNumPoints(), GetPointCapacity()); i < n; ++i) {
        const CCalibPoint& p = m_Points[static_cast<std::size_t>(i)];
        if (activeOnly && !p.m_InUse) continue;
        DPoint2 world(p.m_SrcX, p.m_SrcY);
        ApplyWarp(&world, 1);
        m_PointMarkers.AddTail(new CDrawMarker(worldToLog.Transform(world), world, doc->GetCalibMarkerAttr(), layer));
    }
}

void CCalibrationObject::AntiLogAxis(DPoint2* pts, int count, bool xAxis)
{
    for (int i = 0; pts && i < count; ++i) {
        double& v = xAxis ? pts[i].x : pts[i].y;
        v = std::pow(10.0, v);
    }
}

void CCalibrationObject::AntiLogPoints(DPoint2* pts, int count) const
{
    if (m_CoordSysActive) return;
    if (m_XAxisType == 1) AntiLogAxis(pts, count, true);
    if (m_YAxisType == 1) AntiLogAxis(pts, count, false);
}

bool CCalibrationObject::ApplyAxesAndProjection(DPoint2* pts, int count, bool degrees) const
{
    if (m_CoordSysActive)
        return m_ProjCalib.ToGeographicIfDegrees(pts, count, degrees ? CALIB_LATLONG : m_ProjCalib.GetCalibUnits());
    AntiLogPoints(pts, count);
    return true;
}

bool CCalibrationObject::ProjectedToGeographic(DPoint2* pts, int count) const
{
    return m_CoordSysActive && m_ProjCalib.ProjectedToGeographic(pts, count);
}

void CCalibrationObject::ConvertObjectPoints(const DPoint2* logical, DPoint2* real, int count) const
{
    if (!logical || !real || count <= 0) return;
    for (int i = 0; i < count; ++i) real[i] = logical[i];
    IObjectDocument* doc = GetDoc(true);
    if (doc) doc->LogicalToWorld(real, count);
    if (!ApplyAxesAndProjection(real, count, false))
        for (int i = 0; i < count; ++i) real[i] = DPoint2(DBL_MAX, DBL_MAX);
}
