/*
 * Keeps a calibration's control points and settings: copies and compares them, moves them to and
 * from the project archive, and places the markers that show them. The point array and m_NumPoints
 * are set apart from each other, so code that walks the points stops at GetNumPoints, the smaller
 * of the two. The georeference is derived data: assignment and loading put points and settings in
 * place first and then call BuildGeoRef, while the copy constructor takes the source's as it is.
 * Copies make their markers last, because CreatePointMarkers sends each source position through
 * ApplyWarp.
 */
#include "CalibrationObject.h"

#include "CalibRecordError.h"

#include "objects/AttrServices.h"
#include "objects/DrawMarker.h"
#include "objects/MarkerAttr.h"

#include <crsclassic/Legacy.h>

#include <plotix_err/ErrorReporter.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

IMPLEMENT_SERIAL(CCalibrationObject, CObject, 0)

// ---- CCalibPoint

void CCalibPoint::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        const short inUse = m_InUse ? 1 : 0;
        ar << m_Id << m_SrcX << m_SrcY << m_WorldX << m_WorldY << m_Extra1 << m_Extra2 << inUse << m_CalcX << m_CalcY;
        return;
    }
    short inUse = 0;
    ar >> m_Id >> m_SrcX >> m_SrcY >> m_WorldX >> m_WorldY >> m_Extra1 >> m_Extra2 >> inUse;
    m_InUse = inUse != 0;
    // Older records end at the in-use flag, so reading the pair from them would eat into the data
    // that follows. Their points keep the zeros of a new CCalibPoint until BuildGeoRef refreshes
    // the pair.
    if (::GetCurrentFileVersion() >= 258) ar >> m_CalcX >> m_CalcY;
}

bool CCalibPoint::IsDistinctFrom(const CCalibPoint& other) const
{
    if (!m_InUse || !other.m_InUse) return true;
    if (m_SrcX == other.m_SrcX && m_SrcY == other.m_SrcY) return false;
    if (m_WorldX == other.m_WorldX && m_WorldY == other.m_WorldY) return false;
    return true;
}

void CCalibPoint::SnapTinyWorldValues()
{
    constexpr double kTiny = 2.220446049250313e-16;
    // A value of -1e-17 becomes 0 and 1e-15 stays. On a logarithmic axis a snapped value then
    // fails IsValidOnLogAxes, which wants more than zero.
    if (std::fabs(m_WorldX) <= kTiny) m_WorldX = 0.0;
    if (std::fabs(m_WorldY) <= kTiny) m_WorldY = 0.0;
}

bool CCalibPoint::IsValidOnLogAxes(int xType, int yType) const
{
    const auto positive = [](double v) { return std::isfinite(v) && v > 0.0; };
    return (xType != AXIS_LOGARITHMIC || positive(m_WorldX)) && (yType != AXIS_LOGARITHMIC || positive(m_WorldY));
}

// ---- CCalibrationObject

CCalibrationObject::CCalibrationObject() : m_Points(kMaxPoints) {}

CCalibrationObject::CCalibrationObject(const CCalibrationObject& other) : CObject(), IObjectCalibration()
{
    CopySettings(other);
    m_Points = other.m_Points;
    m_ProjCalib = other.m_ProjCalib;
    m_GeoRef = other.m_GeoRef;
    m_ImageEquation = other.m_ImageEquation;
    m_UseImageEquation = other.m_UseImageEquation;
    CreateActivePointMarkers();
}

void CCalibrationObject::CopySettings(const CCalibrationObject& other)
{
    m_CoordSysActive = other.m_CoordSysActive;
    m_NumPoints = other.m_NumPoints;
    m_WarpMethod = other.m_WarpMethod;
    m_XAxisType = other.m_XAxisType;
    m_YAxisType = other.m_YAxisType;
    m_Limits = other.m_Limits;
    m_Units = other.m_Units;
    m_TabletCalib = other.m_TabletCalib;
    m_UseCoordSys = other.m_UseCoordSys;
    m_LimitsSource = other.m_LimitsSource;
}

CCalibrationObject& CCalibrationObject::operator=(const CCalibrationObject& other)
{
    if (this == &other) return *this;
    // Checking the source before the first member changes means a throw here leaves this object as
    // it was.
    other.ValidateOrThrow();
    m_Points = other.m_Points;
    m_ProjCalib = other.m_ProjCalib;
    // Has to come before the georeference step, which reads the count and warp method set here:
    // with an old count of 0, a source of 4 points would end up without a georeference.
    CopySettings(other);
    // A georeference of fewer than 3 points cannot exist: the source has
    // none, and the target keeps none either. Keeping the target's old one
    // would go on mapping digitized points through control points that the
    // calibration no longer holds, and a project saved from it would reopen
    // uncalibrated, since a load builds the georeference from the stored points.
    if (GetNumPoints() >= 3) BuildGeoRef(m_WarpMethod, true);
    else m_GeoRef.ResetGeoRef();
    m_ImageEquation = other.m_ImageEquation;
    m_UseImageEquation = other.m_UseImageEquation;
    ValidateOrThrow();
    CreateActivePointMarkers();
    return *this;
}

// The array size counts too: a calibration cut to 4 points by SetNumPoints differs from one that
// has 4 points in the full array of 256.
bool CCalibrationObject::operator==(const CCalibrationObject& other) const
{
    return m_ProjCalib == other.m_ProjCalib && m_WarpMethod == other.m_WarpMethod && m_XAxisType == other.m_XAxisType &&
           m_YAxisType == other.m_YAxisType && m_UseCoordSys == other.m_UseCoordSys &&
           m_LimitsSource == other.m_LimitsSource && m_CoordSysActive == other.m_CoordSysActive &&
           m_Units == other.m_Units && m_UseImageEquation == other.m_UseImageEquation &&
           m_NumPoints == other.m_NumPoints && m_Limits == other.m_Limits && m_Points.size() == other.m_Points.size();
}

// SetNumPoints(0) on a new object makes this false, since it empties the array; ResetPoints
// restores the 256 entries.
bool CCalibrationObject::IsDefault() const
{
    return m_Points.size() == static_cast<std::size_t>(kMaxPoints) && m_WarpMethod == kDefaultWarpMethod &&
           m_NumPoints == 0 && m_XAxisType == AXIS_LINEAR && m_YAxisType == AXIS_LINEAR && m_Units == 0 && m_CoordSysActive == 0 &&
           m_TabletCalib == 0 && m_UseCoordSys == 0 && m_LimitsSource == 0 && m_UseImageEquation == 0 &&
           m_Limits == DRect(1, 1, 1, 1);
}

void CCalibrationObject::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // Taken from GetNumPoints rather than m_NumPoints, so the stored count equals the number
        // of point records written below.
        const int count = GetNumPoints();
        m_ProjCalib.Serialize(ar);
        m_PointMarkers.Serialize(ar);
        ar << count << m_WarpMethod << m_XAxisType << m_YAxisType << m_Units << m_UseCoordSys << m_LimitsSource
           << m_TabletCalib << m_CoordSysActive << m_Limits;
        for (int i = 0; i < count; ++i) m_Points[static_cast<std::size_t>(i)].Serialize(ar);
        ar << m_UseImageEquation;
        m_ImageEquation.Serialize(ar);
        return;
    }

    m_ProjCalib.Serialize(ar);
    m_PointMarkers.Serialize(ar);
    int count = 0;
    ar >> count;
    if (count < 0 || count > kMaxPoints) {
        CString what;
        what.Format(u"it holds %d calibration points, where a calibration holds 0 to %d.", count, kMaxPoints);
        throw CCalibRecordError(what);
    }
    ar >> m_WarpMethod >> m_XAxisType >> m_YAxisType >> m_Units >> m_UseCoordSys >> m_LimitsSource >> m_TabletCalib >>
        m_CoordSysActive >> m_Limits;
    if (::GetCurrentFileVersion() < 277) m_WarpMethod = LegacyTransformMethod_To_WarpMethod(m_WarpMethod);
    ResetPoints();
    for (int i = 0; i < count; ++i) {
        CCalibPoint point;
        point.Serialize(ar);
        m_Points[static_cast<std::size_t>(i)] = point;
    }
    m_NumPoints = count;
    // Points that do not validate, or that the warp cannot fit, leave the
    // calibration without a georeference: warp method 0, with the warnings.
    if (!ValidateCalibPoints(count, m_Points.data(), m_WarpMethod, m_XAxisType, m_YAxisType)) {
        m_WarpMethod = 0;
        m_GeoRef.ResetGeoRef();
    } else if (count >= 3 && !BuildGeoRef(m_WarpMethod, false) && !m_GeoRefError.IsEmpty()) {
        // A false answer with an empty m_GeoRefError is not a failed fit, so in that case the
        // method read from the record stays.
        m_WarpMethod = 0;
    }
    // Reached after failed points too: the rest of the record must be consumed, or the next read
    // from the archive would start in the wrong place.
    ar >> m_UseImageEquation;
    m_ImageEquation.Serialize(ar);
}

// ---- points

int CCalibrationObject::GetNumPoints() const
{
    // After SetPoints with a count of 10 and 4 entries, m_NumPoints is 10 and the answer is 4,
    // which keeps loops inside the array.
    return std::min(m_NumPoints, GetPointCapacity());
}

void CCalibrationObject::SetNumPoints(int count)
{
    m_NumPoints = std::clamp(count, 0, static_cast<int>(kMaxPoints));
    m_Points.resize(static_cast<std::size_t>(m_NumPoints));
}

int CCalibrationObject::GetNumActivePoints() const
{
    const int n = GetNumPoints();
    return static_cast<int>(std::count_if(m_Points.begin(), m_Points.begin() + n, [](const CCalibPoint& p) { return p.m_InUse; }));
}

namespace {

void CheckPointIndex(int inPos, int size)
{
    Passert(inPos >= 0);
    // The limit is the array size, not the point count, so a new calibration accepts index 5 while
    // its count is 0. Both callers index the array right after this check, so it must not return
    // for a bad index.
    if (inPos >= size)
        plotix_err::CErrorReporter::Instance().ThrowWarn(u"Point exceeds calibration limit.", nullptr,
                                                         plotix_err::SourceName(__FILE__), __LINE__);
}

}  // namespace

CCalibPoint CCalibrationObject::GetPoint(int index) const
{
    CheckPointIndex(index, GetPointCapacity());
    return m_Points[static_cast<std::size_t>(index)];
}

void CCalibrationObject::SetPoint(int index, const CCalibPoint& point)
{
    CheckPointIndex(index, GetPointCapacity());
    m_Points[static_cast<std::size_t>(index)] = point;
}

void CCalibrationObject::SetPoints(int count, const std::vector<CCalibPoint>& points)
{
    // The argument has to be another vector than m_Points, which GetPointArray hands out, since
    // assign may not take iterators into its own vector.
    m_Points.assign(points.begin(), points.begin() + std::min<std::size_t>(points.size(), kMaxPoints));
    m_NumPoints = std::clamp(count, 0, static_cast<int>(kMaxPoints));
}

void CCalibrationObject::ResetPoints()
{
    m_Points.assign(static_cast<std::size_t>(kMaxPoints), CCalibPoint());
    m_NumPoints = 0;
}

// ---- settings

void CCalibrationObject::SetCalibUnits(int units)
{
    // Both copies are set so that GetCalibUnits gives the same answer whichever of them
    // m_UseCoordSys selects later.
    m_Units = units;
    m_ProjCalib.SetCalibUnits(units);
}

CALIB_UNITS CCalibrationObject::GetCalibUnits() const
{
    return static_cast<CALIB_UNITS>(m_UseCoordSys == 1 ? m_ProjCalib.GetCalibUnits() : m_Units);
}

CString CCalibrationObject::GetWarpMethodName() const
{
    return gcs::WarpDef::MethodName(static_cast<gcs::WarpMethod>(m_WarpMethod));
}

void CCalibrationObject::CreatePointMarkers(IObjectDocument* doc, bool activeOnly)
{
    ClearPointMarkers();
    if (!doc) doc = GetDoc(true);
    if (!doc || GetNumPoints() == 0) return;
    const BYTE layer = static_cast<BYTE>(doc->GetCurrentLayerId());
    const DMat2 worldToLog = doc->GetWorldToLogicalMatrix();
    for (int i = 0, n = GetNumPoints(); i < n; ++i) {
        const CCalibPoint& p = m_Points[static_cast<std::size_t>(i)];
        if (activeOnly && !p.m_InUse) continue;
        // The marker shows where the warp puts the source position, not the world position that
        // was entered. With warp method 0 ApplyWarp leaves the source coordinates unchanged and
        // the marker uses them.
        DPoint2 world(p.m_SrcX, p.m_SrcY);
        ApplyWarp(&world, 1);
        m_PointMarkers.AddTail(new CDrawMarker(worldToLog.Transform(world), world, doc->GetCalibMarkerAttr(), layer));
    }
}

void CCalibrationObject::DrawPointMarkers(GraphicsPX& g)
{
    m_PointMarkers.Draw(g, nullptr, false, true);
}

CString CCalibrationObject::GetReportText() const
{
    if (m_UseCoordSys) return m_ProjCalib.GetReportText();
    CString text = u"Cartesian Coordinate System\r\n";
    text += m_XAxisType ? u"X Axis Type: Logarithmic\r\n" : u"X Axis Type: Linear\r\n";
    text += m_YAxisType ? u"Y Axis Type: Logarithmic\r\n" : u"Y Axis Type: Linear\r\n";
    return text;
}

void CCalibrationObject::ConvertObjectPoints(const DPoint2* logical, DPoint2* real, int count) const
{
    if (!logical || !real || count <= 0) return;
    for (int i = 0; i < count; ++i) real[i] = logical[i];
    IObjectDocument* doc = GetDoc(true);
    if (doc) doc->LogicalToWorld(real, count);
    // A false answer does not say which point failed, so all of them are set to DBL_MAX.
    if (!ApplyAxesAndProjection(real, count, false))
        for (int i = 0; i < count; ++i) real[i] = DPoint2(DBL_MAX, DBL_MAX);
}
