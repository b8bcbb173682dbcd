#include "ProjectionCalibObj.h"

#include "UnitConversions.h"

#include <plotix_err/ErrorReporter.h>

#include <commonlib/Logger.h>

#include <cmath>
#include <vector>

IMPLEMENT_DYNAMIC(CProjectionCalibObj, CObject)

namespace {

// The code of the unit with that many units per metre: exactly 1 is metres;
// otherwise the closest entry within 1e-6, or metres.
int GetUnitCodeFromScale(double unitsPerMeter)
{
    if (unitsPerMeter == 1.0) return CALIB_METER;
    int best = -1;
    double bestDiff = 0;
    for (int code = 0; code <= 14; ++code) {
        const double diff = std::fabs(GetUnitsPerMeter(code) - unitsPerMeter);
        if (best < 0 || diff < bestDiff) {
            best = code;
            bestDiff = diff;
        }
    }
    return bestDiff < 1e-6 ? best : CALIB_METER;
}

// Logs the text unless it is the last one logged through this slot.
void LogOnce(CString& last, const CString& text)
{
    if (text == last) return;
    last = text;
    shr::g_Logger.Send(shr::LOG_ERROR, text);
}

bool TransformInPlace(const PositionLib::CoordinateSystem& source, const PositionLib::CoordinateSystem& target,
                      DPoint2* pts, int count)
{
    if (!pts || count <= 0) return count == 0;
    const PositionLib::CoordinateSystemTransformer transformer(source, target);
    std::vector<DPoint2> buffer(pts, pts + count);
    if (!transformer.Transform(plotix_geom::DPoint2ToVec2dConst(pts), plotix_geom::DPoint2ToVec2d(buffer.data()), count)) return false;
    std::copy(buffer.begin(), buffer.end(), pts);
    return true;
}

}  // namespace

CProjectionCalibObj::CProjectionCalibObj() = default;

CProjectionCalibObj::CProjectionCalibObj(const CProjectionCalibObj& other) : CObject() { *this = other; }

CProjectionCalibObj& CProjectionCalibObj::operator=(const CProjectionCalibObj& other)
{
    if (this == &other) return *this;
    m_ProjType = other.m_ProjType;
    m_HasProjection = other.m_HasProjection;
    m_Description = other.m_Description;
    m_CalibUnits = other.m_CalibUnits;
    m_DocUnits = other.m_DocUnits;
    m_GCSDef = other.m_GCSDef;
    m_LatLonLimits = other.m_LatLonLimits;
    if (m_HasProjection) CheckProjection();
    return *this;
}

bool CProjectionCalibObj::operator==(const CProjectionCalibObj& other) const
{
    return m_ProjType == other.m_ProjType && m_HasProjection == other.m_HasProjection &&
           m_CalibUnits == other.m_CalibUnits && m_DocUnits == other.m_DocUnits &&
           m_GCSDef.Compare(other.m_GCSDef, true, nullptr);
}

int CProjectionCalibObj::GetKind() const { return m_GCSDef.HasProjection(false, true) ? 1 : 0; }

int CProjectionCalibObj::GetProjectionMethod() const
{
    const gcs::ProjectionDef* projection = m_GCSDef.GetProjection();
    return projection ? projection->GetMethod() : gcs::PROJ_METHOD_LATLONG;
}

void CProjectionCalibObj::CheckProjection()
{
    if (m_GCSDef.HasProjection(false, false))
        m_HasProjection = 1;
    else
        shr::g_Logger.Send(shr::LOG_WARNING, u"GCSDef reports it doesn't have a projection.");
}

void CProjectionCalibObj::SetGCSDef(const gcs::GCSDef& def)
{
    m_GCSDef = def;
    CheckProjection();
    if (m_GCSDef.GetName().IsEmpty()) {
        shr::g_Logger.Send(shr::LOG_WARNING, u"Projection not found in predefined system list, assuming user defined.");
        m_GCSDef.SetName(u"User Defined Projection");
        shr::g_Logger.SendVA(shr::LOG_WARNING, u"Projection name: %s.", CString(m_GCSDef.GetName()));
    }
    if (def.HasProjection(false, false)) {
        if (def.IsGeographicSystem()) {
            m_CalibUnits = CALIB_LATLONG;
        } else if (def.IsProjectedSystem()) {
            shr::g_Logger.SendVA(shr::LOG_INFO, u"Incoming GCS linear scale of %f", def.GetLinearScale());
            m_CalibUnits = m_DocUnits = GetUnitCodeFromScale(def.GetLinearScale());
            shr::g_Logger.SendVA(shr::LOG_INFO, u"Incoming calibration units %d", m_CalibUnits);
        } else {
            plotix_err::CErrorReporter::Instance().ThrowWarn(
                u"Unknown projection system, Plotix doesn't know what to do with it.", nullptr,
                plotix_err::SourceName(__FILE__), __LINE__);
        }
    }
    if (!m_GCSDef.GetDatum().GetConversionTarget()) {
        const gcs::GCSKnownDatumsList& datums = gcs::GCSKnownDatumsList::Instance();
        if (const gcs::DatumDef* wgs84 = datums.Get(datums.FindSpecial(gcs::DATUM_SPECIAL_WGS84, 0)))
            m_GCSDef.SetDatum(*wgs84);
    }
}

CString CProjectionCalibObj::GetDisplayName() const
{
    const CString name = m_GCSDef.GetName();
    if (name.IsEmpty())
        plotix_err::CErrorReporter::Instance().ThrowWarn(u"Projection is missing a user friendly name.", nullptr,
                                                         plotix_err::SourceName(__FILE__), __LINE__);
    const int bar = name.ReverseFind(u'|');
    return bar < 0 ? name : name.Mid(bar + 1);
}

bool CProjectionCalibObj::GeographicToProjected(DPoint2* pts, int count) const
{
    return TransformInPlace(MakeGeographicSystem(m_GCSDef.GetDatum()), PositionLib::CoordinateSystem(m_GCSDef), pts,
                            count);
}

bool CProjectionCalibObj::ProjectedToGeographic(DPoint2* pts, int count) const
{
    // The definition's system takes points in its own units (its units per
    // metre are part of it), so they are handed over as they are.
    if (!m_GCSDef.HasProjection(false, false) || m_GCSDef.GetProjection()->GetMethod() == gcs::PROJ_METHOD_NONE)
        return false;
    const PositionLib::CoordinateSystem source(m_GCSDef);
    const PositionLib::CoordinateSystem target = MakeGeographicSystem(m_GCSDef.GetDatum());
    static CString lastFailure, lastInvalid;
    CString reason;
    if (!PositionLib::CoordinateSystemTransformer::IsValid(source, target, reason)) {
        LogOnce(lastInvalid, CString(u"Couldn't transform ") + source.GetLeafName() + u" -> " + target.GetLeafName() +
                                 u" reason: " + reason);
        return false;
    }
    if (!TransformInPlace(source, target, pts, count)) {
        LogOnce(lastFailure,
                CString(u"Unplottables in the transform ") + source.GetLeafName() + u" -> " + target.GetLeafName());
        return false;
    }
    return true;
}

void CProjectionCalibObj::WorldToCalibSpace(DPoint2* pts, int count) const
{
    switch (m_CalibUnits) {
    case CALIB_NONE:
    case CALIB_METER:
    case CALIB_US_FEET: return;
    case CALIB_LATLONG: GeographicToProjected(pts, count); return;
    default: ConvertPointsToMeters(m_CalibUnits, pts, count); return;
    }
}

bool CProjectionCalibObj::ToGeographicIfDegrees(DPoint2* pts, int count, int unitCode) const
{
    return unitCode == CALIB_LATLONG ? ProjectedToGeographic(pts, count) : true;
}

gcs::GCSDef MakeGeographicDef(const gcs::DatumDef& datum)
{
    gcs::DatumDef use = datum;
    if (!use.GetConversionTarget()) {
        const gcs::GCSKnownDatumsList& datums = gcs::GCSKnownDatumsList::Instance();
        const int wgs84 = datums.FindSpecial(gcs::DATUM_SPECIAL_WGS84, 0);
        Passert(wgs84 != gcs::GCS_DATUM_UNKNOWN);
        use = *datums.Get(wgs84);
    }
    gcs::GCSDef def;
    def.SetDatum(use);
    const gcs::ProjectionDef latLon(gcs::PROJ_METHOD_LATLONG);
    def.SetProjection(&latLon);
    def.SetName(CString(u"Latitude / Longitude (") + use.GetName() + u")");
    return def;
}

PositionLib::CoordinateSystem MakeGeographicSystem(const gcs::DatumDef& datum)
{
    // The system of the last datum asked for is kept.
    static gcs::DatumDef lastDatum;
    static PositionLib::CoordinateSystem lastSystem;
    const gcs::GCSDef def = MakeGeographicDef(datum);
    if (!lastSystem.IsValid() || !lastDatum.CompareParameters(def.GetDatum())) {
        lastDatum = def.GetDatum();
        lastSystem = PositionLib::CoordinateSystem(def);
    }
    return lastSystem;
}

const PositionLib::CoordinateSystem& GetWGS84GeographicSystem()
{
    static const PositionLib::CoordinateSystem wgs84 = PositionLib::CoordinateSystem(MakeGeographicDef(gcs::DatumDef()));
    return wgs84;
}
