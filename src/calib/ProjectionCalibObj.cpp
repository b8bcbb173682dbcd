/*
 * Holds a coordinate system definition with its units and older projection fields, and moves
 * points between geographic, projected and calibration coordinates. SetGCSDef is the central
 * entry: both file loaders end there, and it names the system, derives the units and sets up the
 * default datum. The conversions build a transformer between that definition and a geographic
 * system made from its datum, and most go through TransformInPlace, which leaves the caller's
 * points alone on failure. Lengths and projected rectangles are built on top of these conversions.
 */
#include "ProjectionCalibObj.h"

#include "UnitConversions.h"

#include <plotix_geom/GeoRef.h>
#include <plotix_geom/PolyRoutines.h>

#include <crskernel/Ellipsoid.h>
#include <crskernel/KnownSystems.h>
#include <crsstorage/GCSFileReader.h>
#include <plotix_util/DefaultDatum.h>

#include <plotix_err/ErrorReporter.h>

#include <commonlib/Logger.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

IMPLEMENT_DYNAMIC(CProjectionCalibObj, CObject)

namespace {

// Logs the text unless it is the last one logged through this slot.
void LogOnce(CString& last, const CString& text)
{
    // Only the last text is remembered, so a failure repeated on every redraw is logged once,
    // while the sequence A, B, A is logged three times.
    if (text == last) return;
    last = text;
    shr::g_Logger.Send(shr::LOG_ERROR, text);
}

// Transforms into a buffer and copies it back only when every point went.
bool TransformInPlace(const PositionLib::CoordinateSystemTransformer& transformer, DPoint2* pts, int count)
{
    // An empty batch succeeds even with a null pointer; a null pointer with points to convert, or
    // a negative count, fails.
    if (!pts || count <= 0) return count == 0;
    std::vector<DPoint2> buffer(pts, pts + count);
    // The results go to the buffer, so a partly failed batch never reaches pts.
    if (!transformer.Transform(plotix_geom::DPoint2ToVec2dConst(pts), plotix_geom::DPoint2ToVec2d(buffer.data()), count))
        return false;
    std::copy(buffer.begin(), buffer.end(), pts);
    return true;
}

int ClarkIndex()
{
    return gcs::GCSKnownEllipsoidsList::FindOwnByName(u"Clark 1866");
}

}  // namespace

CProjectionCalibObj::CProjectionCalibObj() : m_LegacyEllipsoid(ClarkIndex()) {}

CProjectionCalibObj::CProjectionCalibObj(const CProjectionCalibObj& other) : CObject() { *this = other; }

CProjectionCalibObj& CProjectionCalibObj::operator=(const CProjectionCalibObj& other)
{
    if (this == &other) return *this;
    m_ProjType = other.m_ProjType;
    m_HasProjection = other.m_HasProjection;
    m_UTMFlag = other.m_UTMFlag;
    m_LegacyEllipsoid = other.m_LegacyEllipsoid;
    m_SemiMajor = other.m_SemiMajor;
    m_Flattening = other.m_Flattening;
    m_ProjValues = other.m_ProjValues;
    m_SouthernHemisphere = other.m_SouthernHemisphere;
    m_StatePlaneZone = other.m_StatePlaneZone;
    m_LegacyFlagA = other.m_LegacyFlagA;
    m_LegacyQ = other.m_LegacyQ;
    m_LegacyFlagB = other.m_LegacyFlagB;
    m_LegacyFlagC = other.m_LegacyFlagC;
    m_LegacyDatumType = other.m_LegacyDatumType;
    m_LegacyDatumMethod = other.m_LegacyDatumMethod;
    m_LegacyDatumFlag = other.m_LegacyDatumFlag;
    m_LegacyDatumValues = other.m_LegacyDatumValues;
    m_Description = other.m_Description;
    m_UTMZone = other.m_UTMZone;
    m_CalibUnits = other.m_CalibUnits;
    m_DocUnits = other.m_DocUnits;
    m_GCSDef = other.m_GCSDef;
    m_LatLonLimits = other.m_LatLonLimits;
    // CheckProjection only sets m_HasProjection and never clears it, so a copied nonzero flag
    // survives even if the definition has no projection; that case just logs a warning.
    if (m_HasProjection) CheckProjection();
    return *this;
}

bool CProjectionCalibObj::operator==(const CProjectionCalibObj& other) const
{
    // The older projection fields, such as the UTM zone and the datum values, take no part: two
    // objects that differ only there compare equal.
    return m_ProjType == other.m_ProjType && m_HasProjection == other.m_HasProjection &&
           m_CalibUnits == other.m_CalibUnits && m_DocUnits == other.m_DocUnits &&
           m_GCSDef.Compare(other.m_GCSDef, true, nullptr);
}

int CProjectionCalibObj::GetKind() const { return m_GCSDef.HasProjection(false, true) ? 1 : 0; }

int CProjectionCalibObj::GetProjectionMethod() const
{
    const gcs::ProjectionDef* projection = m_GCSDef.GetProjection();
    // A definition without a projection object is treated as latitude/longitude, which
    // GetPolylineLength relies on to choose its way of measuring.
    return projection ? projection->GetMethod() : gcs::PROJ_METHOD_LATLONG;
}

void CProjectionCalibObj::SetProjectionMethod(int method)
{
    // Starts from a copy of the present projection, so that changing the method does not begin
    // from a blank one when a projection exists.
    gcs::ProjectionDef projection = m_GCSDef.GetProjection() ? *m_GCSDef.GetProjection() : gcs::ProjectionDef();
    projection.SetMethod(method);
    m_GCSDef.SetProjection(&projection);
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
    // A name that came with the definition is kept; the lookup runs only for an unnamed one.
    if (m_GCSDef.GetName().IsEmpty()) AssignSystemName();
    // Without a projection both unit codes keep their former values. A geographic system sets only
    // the calibration units; a projected one sets the document units as well, from its linear
    // scale.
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
    plotix_util::InitDefaultDatum(m_GCSDef);
}

void CProjectionCalibObj::AssignSystemName()
{
    const gcs::GCSKnownSystemsList& known = gcs::GCSKnownSystemsList::Instance();
    const int index = known.FindSystem(m_GCSDef, true, true);
    // Index 0 means that no known system matches.
    if (index != 0) {
        m_GCSDef.SetName(known.EnumName(index));
        return;
    }
    shr::g_Logger.Send(shr::LOG_WARNING, u"Projection not found in predefined system list, assuming user defined.");
    // The fallback name is set first and replaced only if the older UTM fields lead to a name, so
    // the system never stays unnamed on this path.
    m_GCSDef.SetName(u"User Defined Projection");
    const CString utm = GetLegacyUTMName();
    if (!utm.IsEmpty()) {
        m_GCSDef.SetName(utm);
        shr::g_Logger.SendVA(shr::LOG_INFO, u"Found projection in legacy UTM definitions: %s", utm);
    }
    shr::g_Logger.SendVA(shr::LOG_WARNING, u"Projection name: %s.", CString(m_GCSDef.GetName()));
}

CString CProjectionCalibObj::GetDisplayName() const
{
    const CString name = m_GCSDef.GetName();
    if (name.IsEmpty())
        plotix_err::CErrorReporter::Instance().ThrowWarn(u"Projection is missing a user friendly name.", nullptr,
                                                         plotix_err::SourceName(__FILE__), __LINE__);
    // Only the part after the last bar is shown: "A|B|C" gives "C", and a name without a bar is
    // returned whole.
    const int bar = name.ReverseFind(u'|');
    return bar < 0 ? name : name.Mid(bar + 1);
}

CString CProjectionCalibObj::GetLegacyUTMName() const
{
    if (m_UTMFlag != 1) return CString();
    // The zone is an index from 0 to 119, checked before the cast to the enumeration.
    if (m_UTMZone < 0 || m_UTMZone > 119) {
        shr::g_Logger.SendVA(shr::LOG_WARNING, u"UTM Zone (%d) out of range", m_UTMZone);
        return CString();
    }
    const CString zoneName = CProjInterface::GetUTMZoneName(static_cast<pgcs::UTMZoneType>(m_UTMZone));
    const gcs::ProjectionDef* projection = m_GCSDef.GetProjection();
    // Without an ellipsoid to match, the zone's plain name has to do. With one, the name comes
    // from the known systems and is empty if none fits, in which case AssignSystemName keeps its
    // generic name.
    if (!projection || projection->GetEllipsoid().empty()) return zoneName;
    return FindUTMSystem(projection->GetEllipsoid(), m_SouthernHemisphere != 0, m_ProjValues[4]);
}

CString FindUTMSystem(const std::string& ellipsoidToken, bool south, double centralMeridian)
{
    const gcs::GCSKnownSystemsList& known = gcs::GCSKnownSystemsList::Instance();
    for (int i = known.First(); i <= known.Last(); ++i) {
        const gcs::CSDef* cs = known.Enum(i);
        // The type test must come before the cast below, since the list can hold other kinds of
        // system and null entries.
        if (!cs || cs->Type() != gcs::CS_TYPE_GCS) continue;
        const gcs::ProjectionDef* p = static_cast<const gcs::GCSDef*>(cs)->GetProjection();
        // The central meridian is compared exactly, so a value off by a rounding error finds
        // nothing. The first match in list order wins.
        if (p && p->GetMethod() == gcs::PROJ_METHOD_UTM && (p->GetParameter(gcs::PROJ_PARAM_SOUTH) != 0) == south &&
            p->GetParameter(gcs::PROJ_PARAM_CENTRAL_MERIDIAN) == centralMeridian && p->GetEllipsoid() == ellipsoidToken)
            return known.EnumName(i);
    }
    return CString();
}

bool CProjectionCalibObj::LoadFromReferenceFiles(const CString& dataFile)
{
    Passert(!dataFile.IsEmpty());
    gcs::GCSFileReader reader(dataFile);
    const std::unique_ptr<gcs::CSDef> def = reader.ReadPrioritizedReferenceFiles();
    if (!def) {
        shr::g_Logger.SendVA(shr::LOG_WARNING, u"Failed to load CSDef projection files for %s (GCSFileReader).", dataFile);
        return false;
    }
    // Guards the cast to GCSDef below. On either failure the object keeps the definition it had.
    if (def->Type() != gcs::CS_TYPE_GCS) {
        shr::g_Logger.Send(shr::LOG_WARNING, u"Failed to load GCS (cast).");
        return false;
    }
    shr::g_Logger.Send(shr::LOG_INFO, u"Loaded GCS successfully.");
    SetGCSDef(static_cast<const gcs::GCSDef&>(*def));
    return true;
}

bool CProjectionCalibObj::LoadUserSystemFile(const CString& file)
{
    gcs::GCSFileReader reader(file);
    const std::unique_ptr<gcs::CSDef> def = reader.ReadPrioritizedReferenceFiles();
    if (!def) {
        shr::g_Logger.SendVA(shr::LOG_WARNING, u"Failed to load CSDef projection files for %s (GCSFileReader).", file);
        return false;
    }
    if (def->Type() != gcs::CS_TYPE_UCS) {
        shr::g_Logger.Send(shr::LOG_WARNING, u"Failed to load UCS (cast).");
        return false;
    }
    shr::g_Logger.Send(shr::LOG_INFO, u"Loaded UCS successfully.");
    // Only the warp is taken from the user system. It is put into a fresh definition, so the
    // projection and datum held before are replaced as well.
    gcs::GCSDef empty;
    empty.SetWarp(static_cast<const gcs::UCSDef&>(*def).GetWarp());
    SetGCSDef(empty);
    return true;
}

// ---- conversions

bool CProjectionCalibObj::GeographicToProjected(DPoint2* pts, int count) const
{
    // The geographic side uses the definition's own datum, so no datum shift is mixed in, unless
    // MakeGeographicDef has to put WGS84 in its place.
    const PositionLib::CoordinateSystemTransformer transformer(MakeGeographicSystem(m_GCSDef.GetDatum()),
                                                               PositionLib::CoordinateSystem(m_GCSDef));
    return TransformInPlace(transformer, pts, count);
}

bool CProjectionCalibObj::ProjectedToGeographic(DPoint2* pts, int count) const
{
    // HasProjection is tested first because GetProjection is dereferenced right after it.
    if (!m_GCSDef.HasProjection(false, false) || m_GCSDef.GetProjection()->GetMethod() == gcs::PROJ_METHOD_NONE)
        return false;
    const PositionLib::CoordinateSystem source(m_GCSDef);
    const PositionLib::CoordinateSystem target = MakeGeographicSystem(m_GCSDef.GetDatum());
    // Static, so the slots are shared by all objects: the same failure from several calibrations
    // in a row is logged once. Each kind of failure has its own slot, so that one does not
    // displace the other.
    static CString lastFailure, lastInvalid;
    const PositionLib::CoordinateSystemTransformer transformer(source, target);
    if (!transformer.IsValid()) {
        LogOnce(lastInvalid, CString(u"Couldn't transform ") + source.GetLeafName() + u" -> " + target.GetLeafName() +
                                 u" reason: " + transformer.GetError());
        return false;
    }
    if (!TransformInPlace(transformer, pts, count)) {
        LogOnce(lastFailure,
                CString(u"Unplottables in the transform ") + source.GetLeafName() + u" -> " + target.GetLeafName());
        return false;
    }
    return true;
}

bool CProjectionCalibObj::WorldToCalibSpace(DPoint2* pts, int count) const
{
    // The first three codes leave the points untouched, longitudes and latitudes are projected,
    // and other units are scaled to metres. Only the projection can fail; BuildGeoRef then reports
    // that a point cannot be converted.
    switch (m_CalibUnits) {
    case CALIB_NONE:
    case CALIB_METER:
    case CALIB_US_FEET: return true;
    case CALIB_LATLONG: return GeographicToProjected(pts, count);
    default: ConvertPointsToMeters(m_CalibUnits, pts, count); return true;
    }
}

bool CProjectionCalibObj::ToGeographicIfDegrees(DPoint2* pts, int count, int unitCode) const
{
    // Points in any other unit are left as they are and count as success.
    return unitCode == CALIB_LATLONG ? ProjectedToGeographic(pts, count) : true;
}

bool CProjectionCalibObj::ProjectLatLonRect(DRect& rect) const
{
    DRect r = rect;
    // Puts the edges in order, since the step counts below need extents that are not negative.
    if (r.left >= r.right) std::swap(r.left, r.right);
    if (r.bottom >= r.top) std::swap(r.bottom, r.top);
    // The width alone picks the step for both directions. A width of 5 degrees gives 0.001 and
    // 5001 longitudes; a width of 20 gives 0.5 and 41.
    const double step = r.Width() < 10.0 ? 0.001 : 0.5;
    // Every sample in one array, projected in one call: left and right
    // edge pairs along the latitudes, then bottom and top pairs along the
    // longitudes. The loops count steps, so that a long edge ends where
    // repeated additions would.
    std::vector<DPoint2> samples;
    // The small addend keeps a quotient such as 999.9999999999999 from being floored one step
    // short. The final 1 counts the starting edge.
    const double latSteps = std::floor((r.top - r.bottom) / step + 1e-9) + 1;
    const double lonSteps = std::floor((r.right - r.left) / step + 1e-9) + 1;
    // Written as a negation so that NaN from a bad rectangle is rejected too. The upper limit
    // bounds the memory used and keeps the sample count, at most twice the sum, within an int.
    if (!(latSteps > 0 && lonSteps > 0 && latSteps + lonSteps < 1e8)) return false;
    samples.reserve(static_cast<std::size_t>(2 * (latSteps + lonSteps)));
    for (double i = 0; i < latSteps; ++i) {
        const double phi = r.bottom + i * step;
        samples.emplace_back(r.left, phi);
        samples.emplace_back(r.right, phi);
    }
    // Marks where the latitude pairs end. In both parts even indices hold the left or bottom edge
    // and odd ones the right or top, which the loop over the results depends on.
    const std::size_t firstLon = samples.size();
    for (double i = 0; i < lonSteps; ++i) {
        const double lambda = r.left + i * step;
        samples.emplace_back(lambda, r.bottom);
        samples.emplace_back(lambda, r.top);
    }
    const PositionLib::CoordinateSystemTransformer transformer(MakeGeographicSystem(m_GCSDef.GetDatum()),
                                                               PositionLib::CoordinateSystem(m_GCSDef));
    if (!transformer.IsValid()) return false;
    // The result is not tested, because some samples may be unplottable; these are recognised by
    // HUGE_VAL below and skipped.
    transformer.Transform(plotix_geom::DPoint2ToVec2dConst(samples.data()), plotix_geom::DPoint2ToVec2d(samples.data()),
                          static_cast<int>(samples.size()));
    double left = DBL_MAX, top = -DBL_MAX, right = -DBL_MAX, bottom = DBL_MAX;
    bool any = false;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const DPoint2& p = samples[i];
        if (p.x == HUGE_VAL || p.y == HUGE_VAL) continue;
        any = true;
        const bool first = i % 2 == 0;
        // Each side is taken from the samples of its own edge only: the least x along the left
        // edge, the greatest x along the right, and likewise y for bottom and top. Edges that
        // curve in the projection are thus covered at their outermost sample.
        if (i < firstLon) {
            if (first) left = std::min(left, p.x);
            else right = std::max(right, p.x);
        } else {
            if (first) bottom = std::min(bottom, p.y);
            else top = std::max(top, p.y);
        }
    }
    if (!any) return false;
    rect.Set(left, top, right, bottom);
    return true;
}

double CProjectionCalibObj::GetPolylineLength(int unitCode, const DPoint2* pts, int count) const
{
    const int method = GetProjectionMethod();
    if (!pts || count <= 0) return 0.0;
    // The conversions below work in place, so they are given a copy.
    std::vector<DPoint2> copy(pts, pts + count);
    if (method == gcs::PROJ_METHOD_LATLONG || unitCode == CALIB_LATLONG) {
        // Longitudes and latitudes, given or projected back, are measured
        // along the ellipsoid, as the objects measure their lengths.
        if (method != gcs::PROJ_METHOD_LATLONG) {
            // The points are in calibration units, while the way back to degrees starts from
            // metres, so this has to come first.
            ConvertPointsToMeters(m_CalibUnits, copy.data(), count);
            if (!ProjectedToGeographic(copy.data(), count)) return 0.0;
        }
        // The geodesic length is put into the x of a point because the unit conversion works on
        // points; y stays 0 and is ignored.
        DPoint2 length(gcs::GeodesicLength(m_GCSDef.GetDatum().GetEllipsoid(),
                                           plotix_geom::DPoint2ToVec2dConst(copy.data()), count),
                       0.0);
        ConvertPointsFromMeters(GeographicLengthUnit(unitCode), &length, 1);
        return length.x;
    }
    ConvertPointsToMeters(m_CalibUnits, copy.data(), count);
    // With no unit or metres asked for, the length stays in metres.
    if (unitCode != CALIB_NONE && unitCode != CALIB_METER) ConvertPointsFromMeters(unitCode, copy.data(), count);
    return LineSegDist(copy.data(), count);
}

// ---- geographic systems

gcs::GCSDef MakeGeographicDef(const gcs::DatumDef& datum)
{
    gcs::DatumDef use = datum;
    // A datum that has no conversion target is replaced by WGS84, so the resulting system may rest
    // on another datum than the one passed in.
    if (!use.GetConversionTarget()) {
        const gcs::GCSKnownDatumsList& datums = gcs::GCSKnownDatumsList::Instance();
        const int wgs84idx = datums.FindSpecial(gcs::DATUM_SPECIAL_WGS84, 0);
        Passert(wgs84idx != gcs::GCS_DATUM_UNKNOWN);
        use = *datums.Get(wgs84idx);
    }
    gcs::GCSDef def;
    def.SetDatum(use);
    gcs::ProjectionDef latLon(gcs::PROJ_METHOD_LATLONG);
    if (!use.GetEllipsoid().GetToken().empty()) latLon.SetEllipsoid(use.GetEllipsoid().GetToken());
    def.SetProjection(&latLon);
    def.SetName(CString(u"Latitude / Longitude (") + use.GetName() + u")");
    return def;
}

PositionLib::CoordinateSystem MakeGeographicSystem(const gcs::DatumDef& datum)
{
    // The system of the last datum asked for is kept, and built again when
    // another datum is asked for.
    static gcs::DatumDef lastDatum;
    static PositionLib::CoordinateSystem lastSystem;
    const gcs::GCSDef def = MakeGeographicDef(datum);
    // Compares the datum after any replacement by WGS84, so two datums that both fall back share
    // the kept system. The result is returned by value, and a later rebuild does not change what
    // earlier callers hold.
    if (!lastSystem.IsValid() || !lastDatum.CompareParameters(def.GetDatum())) {
        lastDatum = def.GetDatum();
        lastSystem = PositionLib::CoordinateSystem(def);
    }
    return lastSystem;
}

const PositionLib::CoordinateSystem& GetWGS84GeographicSystem()
{
    // Built on the first call and then kept for the life of the process. It relies on
    // MakeGeographicDef turning a default datum into WGS84.
    static const PositionLib::CoordinateSystem wgs84 = PositionLib::CoordinateSystem(MakeGeographicDef(gcs::DatumDef()));
    return wgs84;
}
