// The project record of a calibration's coordinate-system part and the
// conversion of the older projection fields (files before version 277).
#include "CalibRecordError.h"
#include "CalibServices.h"
#include "ProjectionCalibObj.h"
#include "UnitConversions.h"

#include "objects/AttrServices.h"

#include <plotix_geom/GeoRef.h>
#include <plvc/LineData.h>

#include <crsclassic/Legacy.h>
#include <crskernel/Ellipsoid.h>

#include <commonlib/Logger.h>

#include <cmath>
#include <cstring>

namespace {


// A stored unit code outside the table reads as metres.
int CheckedUnitCode(int code)
{
    return code < CALIB_NONE || code > CALIB_YARD ? CALIB_METER : code;
}

template <typename T>
void Put(std::vector<std::uint8_t>& record, std::size_t offset, T value)
{
    std::memcpy(record.data() + offset, &value, sizeof value);
}

}  // namespace

void CProjectionCalibObj::Serialize(CArchive& ar)
{
    const bool loading = ar.IsLoading();
    const int version = loading ? ::GetCurrentFileVersion() : plotix::kCurrentFileVersion;
    if (!loading) {
        ar << m_CalibUnits << m_DocUnits << m_UTMFlag << m_LegacyEllipsoid << m_SemiMajor << m_Flattening << m_ProjType;
        for (double v : m_ProjValues) ar << v;
        ar << m_SouthernHemisphere << m_StatePlaneZone << m_LegacyFlagA << m_LegacyQ << m_LegacyFlagB << m_LegacyFlagC
           << m_LegacyDatumType << m_LegacyDatumMethod << m_LegacyDatumFlag;
        for (double v : m_LegacyDatumValues) ar << v;
        ar << m_HasProjection << m_LatLonLimits << m_Description;
        plvc::IPlotixSerialize stream(&ar);
        m_GCSDef.Serialize(stream);
        CheckProjection();
        return;
    }

    ar >> m_CalibUnits >> m_DocUnits >> m_UTMFlag >> m_LegacyEllipsoid >> m_SemiMajor >> m_Flattening >> m_ProjType;
    for (double& v : m_ProjValues) ar >> v;
    ar >> m_SouthernHemisphere >> m_StatePlaneZone >> m_LegacyFlagA >> m_LegacyQ >> m_LegacyFlagB >> m_LegacyFlagC >>
        m_LegacyDatumType >> m_LegacyDatumMethod >> m_LegacyDatumFlag;
    for (double& v : m_LegacyDatumValues) ar >> v;
    ar >> m_HasProjection >> m_LatLonLimits;
    if (version >= 262) ar >> m_Description;
    m_CalibUnits = CheckedUnitCode(m_CalibUnits);
    m_DocUnits = CheckedUnitCode(m_DocUnits);

    if (m_ProjType == kLegacyProjTypeUTM) {
        m_UTMZone = CProjInterface::GetZoneFromLon(std::trunc(m_ProjValues[4]), m_SouthernHemisphere != 0);
        m_UTMFlag = 1;
    }
    if (version < 277) ConvertLegacy(version);
    if (m_HasProjection) CheckProjection();
    if (version >= 277) {
        plvc::IPlotixSerialize stream(&ar);
        CString error;
        if (!m_GCSDef.Serialize(stream, &error)) throw CCalibRecordError(error);
        CheckProjection();
    }
    if (version < 279) {
        ICalibDocument* doc = calibsvc::GetDocument();
        if (doc && doc->HasView()) {
            shr::g_Logger.Send(shr::LOG_INFO, u"Document has old style lat/lon coordinates.");
            doc->QueueLegacyLatLonConversion();
        }
        if (std::fabs(m_GCSDef.GetLinearScale() - kUSFootPerMeter) < 1e-6) m_CalibUnits = m_DocUnits = CALIB_US_FEET;
    }
}

void CProjectionCalibObj::ConvertLegacy(int fileVersion)
{
    if (!ConvertLegacyStatePlane(fileVersion)) {
        const std::vector<std::uint8_t> record = MakeLegacyProjectionRecord();
        gcs::ProjectionDef projection;
        if (!LegacyPROJDATA_To_ProjectionParameters(record.data(), record.size(), projection)) {
            shr::g_Logger.Send(shr::LOG_ERROR, u"Problem converting legacy projection parameters.");
            return;
        }
        CString problem;
        if (projection.CheckParameters(problem) != 0) {
            shr::g_Logger.Send(shr::LOG_ERROR, CString(u"Problem converting legacy projection parameters, error was: ") + problem);
            return;
        }
        m_GCSDef.SetProjection(&projection);
        gcs::DatumDef datum;
        if (!ConvertLegacyDatum(datum))
            shr::g_Logger.Send(shr::LOG_ERROR, u"Problem converting legacy datum parameters.");
        else if (datum.CheckParameters(problem) != 0)
            shr::g_Logger.Send(shr::LOG_ERROR, CString(u"Problem converting legacy datum parameters, error was: ") + problem);
        else
            m_GCSDef.SetDatum(datum);
    }
    AssignSystemName();
}

bool CProjectionCalibObj::ConvertLegacyStatePlane(int fileVersion)
{
    shr::g_Logger.SendVA(shr::LOG_INFO, u"Legacy project type %d, state zone %d.", m_ProjType, m_StatePlaneZone);
    if (m_ProjType != 9 && m_ProjType != 10) return false;
    if (LegacyStateZoneType_And_Scale_To_GCSDef(m_StatePlaneZone, GetCalibUnitsPerMeterForVersion(fileVersion, m_CalibUnits),
                                                m_ProjType == 10, m_GCSDef))
        return true;
    shr::g_Logger.SendVA(shr::LOG_WARNING, u"Legacy state plane zone %d NOT found.", m_StatePlaneZone);
    return false;
}

std::vector<std::uint8_t> CProjectionCalibObj::MakeLegacyProjectionRecord() const
{
    std::vector<std::uint8_t> record(kLegacyProjDataSize, 0);
    Put<std::int32_t>(record, LEGACY_PD_TYPE, m_ProjType);
    for (std::size_t i = 0; i < m_ProjValues.size(); ++i) Put<double>(record, LEGACY_PD_VALUES + 8 * i, m_ProjValues[i]);
    record[LEGACY_PD_SOUTH] = m_SouthernHemisphere ? 1 : 0;
    Put<std::int32_t>(record, LEGACY_PD_STATE_ZONE, m_StatePlaneZone);
    record[LEGACY_PD_FLAG_A] = m_LegacyFlagA ? 1 : 0;
    Put<double>(record, LEGACY_PD_Q, m_LegacyQ);
    record[LEGACY_PD_FLAG_B] = m_LegacyFlagB ? 1 : 0;
    record[LEGACY_PD_FLAG_C] = m_LegacyFlagC ? 1 : 0;
    Put<std::int32_t>(record, LEGACY_PD_ELLIPSOID, m_LegacyEllipsoid);
    Put<double>(record, LEGACY_PD_SEMIMAJOR, m_SemiMajor);
    Put<double>(record, LEGACY_PD_FLATTENING, m_Flattening);
    return record;
}

bool CProjectionCalibObj::ConvertLegacyDatum(gcs::DatumDef& datum) const
{
    if (LegacyDatumType_To_DatumDef(m_LegacyDatumType, datum)) return true;
    if (m_LegacyDatumType != 0) {
        shr::g_Logger.SendVA(shr::LOG_ERROR, u"Couldn't convert legacy data def from: %d", m_LegacyDatumType);
        datum.Flush();
        return false;
    }
    // A user-defined datum: its method, its ellipsoid (the stored figure,
    // else the older ellipsoid number's) and the first seven shift values.
    double a = m_SemiMajor, f = m_Flattening;
    if (!(a > 0.0 && f >= 0.0)) {
        a = LegacyEllipsoidRadius(m_LegacyEllipsoid);
        f = LegacyEllipsoidFlattening(m_LegacyEllipsoid);
    }
    gcs::EllipsoidDef ellipsoid(u"User defined", std::string(), a, f);
    const gcs::GCSKnownEllipsoidsList& known = gcs::GCSKnownEllipsoidsList::Instance();
    for (int i = 0; i < known.GetCount(); ++i)
        if (known.Get(i)->CompareParameters(ellipsoid)) ellipsoid = *known.Get(i);
    datum = gcs::DatumDef();
    datum.SetName(u"User defined");
    datum.SetMethod(LegacyDatumMethod_To_DatumMethod(m_LegacyDatumMethod));
    datum.SetEllipsoid(ellipsoid);
    std::array<double, 7> shift{};
    std::copy(m_LegacyDatumValues.begin(), m_LegacyDatumValues.begin() + 7, shift.begin());
    datum.SetShift(shift);
    return true;
}
