/*
 * Turns a WMS coordinate system string, such as EPSG:4326 or AUTO2:42001,1,-100,45, into a
 * definition that the caller owns. ParseWmsCrs splits the text at the colon and the commas, checks
 * the numbers and passes them to the function for that authority. Two of these search the known
 * systems and return a clone; the third builds a projected system on the WGS 84 datum. A failure
 * is a null result with the reason in the error string, which ParseWmsCrs empties at the start and
 * the other three write only when they fail.
 */
#include <corlaipc/WmsCrs.h>

#include <commonlib/StringConvert.h>
#include <crskernel/KnownSystems.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace corla {

// Ends in spaces because Malformed puts its own sentence directly behind it.
const char16_t kMalformedWmsCrs[] = u"Malformed WMS coordinate system specification string.  ";

namespace {

// The text from pos up to the next delimiter (or the end); pos moves past it.
shr::GString ParseToken(const shr::GString& text, int& pos, char16_t delimiter)
{
    // A spent text gives empty tokens, so a caller can ask for a fixed number of fields without
    // counting them first.
    if (pos >= text.GetLength()) return shr::GString();
    const int end = text.Find(delimiter, pos);
    const int stop = end < 0 ? text.GetLength() : end;
    shr::GString token = text.Mid(pos, stop - pos);
    // Steps over the delimiter as well: in EPSG:4326 the first call returns EPSG and leaves pos at
    // 5, the start of the code.
    pos = end < 0 ? text.GetLength() : end + 1;
    return token;
}

// Parses in 64 bits so that the range test sees the number before it is narrowed: 4294967296 is
// refused, where a plain cast would make it 0. The output is written only on success.
bool ToUnsignedInt(const shr::GString& text, unsigned& value)
{
    std::int64_t v = 0;
    if (!shr::StringToInt64(text, v) || v < 0 || v > std::numeric_limits<unsigned>::max()) return false;
    value = static_cast<unsigned>(v);
    return true;
}

std::unique_ptr<gcs::CSDef> Fail(shr::GString& error, const shr::GString& message)
{
    error = message;
    return nullptr;
}

std::unique_ptr<gcs::CSDef> Malformed(shr::GString& error, const char16_t* expected, const shr::GString& found)
{
    shr::GString message;
    message.Format(u"%sExpected %s, found '%s'", kMalformedWmsCrs, expected, found);
    return Fail(error, message);
}

}  // namespace

std::unique_ptr<gcs::CSDef> ParseWmsCrs(const shr::GString& text, shr::GString& error)
{
    error.Empty();
    // Only this entry point makes the check; a direct caller of the functions below has to see to
    // the initialization itself.
    if (!gcs::GCSIsInitialized()) return Fail(error, u"GCS was not initialized.");
    int pos = 0;
    const shr::GString authority = ParseToken(text, pos, u':');
    shr::GString fields[4];
    // Without a colon the whole text becomes the authority and all four fields stay empty. Text
    // behind a fourth comma is not looked at.
    for (auto& field : fields) field = ParseToken(text, pos, u',');

    unsigned code = 0;
    // The code is checked before the authority, so a text with both wrong is reported for its
    // code.
    if (!ToUnsignedInt(fields[0], code))
        return Malformed(error, u"numeric token for code number parameter", fields[0]);
    if (authority == u"CRS") return CrsFromWmsCrsCode(code, error);
    if (authority == u"EPSG") return CrsFromEpsgCode(code, error);
    if (authority == u"AUTO2") {
        static constexpr const char16_t* kNames[] = {u"numeric token for scale factor parameter",
                                                     u"numeric token for lon0 parameter",
                                                     u"numeric token for lat0 parameter"};
        double numbers[3] = {};
        // Fields 1 to 3 are factor, lon0 and lat0 in that order, and only AUTO2 requires them; the
        // other two authorities ignore whatever stands there.
        for (int i = 0; i < 3; ++i)
            if (!shr::StringToDouble(fields[i + 1], numbers[i])) return Malformed(error, kNames[i], fields[i + 1]);
        return CrsFromAuto2Code(code, numbers[0], numbers[1], numbers[2], error);
    }
    return Malformed(error, u"CRS, EPSG, or AUTO2 for first parameter", authority);
}

std::unique_ptr<gcs::CSDef> CrsFromWmsCrsCode(unsigned code, shr::GString& error)
{
    const char* token = nullptr;
    switch (code) {
    case 1:
        return Fail(error, u"WMS CRS code 1 indicates an unreferenced local/engineering coordinate system.  "
                           u"No global coordinate system.");
    case 27: token = "GEOGCS_DATUM_NAD27_MOL"; break;
    case 83: token = "GEOGCS_DATUM_NAD83"; break;
    case 84: token = "GEOGCS_DATUM_WGS84"; break;
    case 88:
        return Fail(error, u"WMS CRS code 88 indicates a coordinate system with a vertical datum.  "
                           u"Vertical datums are not supported.");
    default: break;
    }
    const gcs::GCSKnownSystemsList& list = gcs::GCSKnownSystemsList::Instance();
    // The list keeps its entry and the caller gets a copy. A listed code whose system cannot be
    // found ends in the same message as an unknown code.
    if (token)
        if (const gcs::CSDef* known = list.Enum(list.FindByToken(token))) return known->Clone();
    shr::GString message;
    message.Format(u"WMS CRS coordinate system code %u is not recognized.", code);
    return Fail(error, message);
}

std::unique_ptr<gcs::CSDef> CrsFromEpsgCode(unsigned code, shr::GString& error)
{
    const gcs::GCSKnownSystemsList& list = gcs::GCSKnownSystemsList::Instance();
    // 0 marks the systems without a code; it is no code of its own.
    for (int i = list.First(); code != 0 && i <= list.Last(); ++i) {
        const gcs::CSDef* cs = list.Enum(i);
        // The type test has to come before the cast, since a user system has no EPSG code to read.
        // The first match in list order wins.
        if (cs && cs->Type() == gcs::CS_TYPE_GCS && static_cast<const gcs::GCSDef*>(cs)->GetPOSC() == code)
            return cs->Clone();
    }
    shr::GString message;
    message.Format(u"EPSG coordinate system code %u is not recognized.", code);
    return Fail(error, message);
}

std::unique_ptr<gcs::CSDef> CrsFromAuto2Code(unsigned code, double factor, double lon0, double lat0,
                                             shr::GString& error)
{
    const gcs::GCSKnownDatumsList& datums = gcs::GCSKnownDatumsList::Instance();
    const gcs::DatumDef* datum = datums.Get(datums.FindByToken("DATUM_WGS84"));
    if (!datum) return Fail(error, u"Coordinate system database not initialized.");

    // The datum is copied into the system, so the result does not point into the known-datums
    // list.
    auto system = std::make_unique<gcs::GCSDef>();
    system->SetDatum(*datum);
    gcs::ProjectionDef projection;
    // The method first: setting it resets the parameters to its defaults.
    int method = gcs::PROJ_METHOD_NONE;
    switch (code) {
    case 42001:
    case 42002: method = gcs::PROJ_METHOD_TRANSVERSE_MERCATOR; break;
    case 42003: method = gcs::PROJ_METHOD_ORTHOGRAPHIC; break;
    case 42004: method = gcs::PROJ_METHOD_EQUIRECTANGULAR; break;
    case 42005: method = gcs::PROJ_METHOD_MOLLWEIDE; break;
    default: break;
    }
    projection.SetMethod(method);
    projection.SetEllipsoid(datum->GetEllipsoid().GetToken());
    projection.SetParameter(gcs::PROJ_PARAM_UNITS_PER_METER, factor);
    switch (code) {
    case 42001: {
        // Only the upper end is limited: 180 degrees would be zone 61.
        const double zone = std::min(std::floor((lon0 + 180.0) / 6.0) + 1.0, 60.0);
        // The given longitude is replaced by the centre of its six-degree zone: -100 gives
        // floor(80 / 6) + 1 = 14 and the meridian 14 * 6 - 183 = -99. At 180 the limit gives zone
        // 60 and meridian 177.
        lon0 = zone * 6.0 - 183.0;
        // From here both codes share the transverse Mercator settings; 42002 differs only in
        // keeping lon0 as it was given.
        [[fallthrough]];
    }
    case 42002:
        projection.SetParameter(gcs::PROJ_PARAM_LATITUDE_OF_ORIGIN, 0.0);
        projection.SetParameter(gcs::PROJ_PARAM_CENTRAL_MERIDIAN, lon0);
        projection.SetParameter(gcs::PROJ_PARAM_FALSE_EASTING, 500000);
        // Only the sign of lat0 counts here. The southern offset keeps northings south of the
        // equator positive; a latitude of 0 counts as north.
        projection.SetParameter(gcs::PROJ_PARAM_FALSE_NORTHING, lat0 >= 0.0 ? 0.0 : 10000000.0);
        projection.SetParameter(gcs::PROJ_PARAM_SCALE_FACTOR, 0.9996);
        break;
    case 42003:
        projection.SetParameter(gcs::PROJ_PARAM_LATITUDE_OF_ORIGIN, lat0);
        projection.SetParameter(gcs::PROJ_PARAM_CENTRAL_MERIDIAN, lon0);
        break;
    case 42004:
        // Here lat0 sets the standard parallel, whereas the orthographic case uses it as the
        // latitude of origin.
        projection.SetParameter(gcs::PROJ_PARAM_STANDARD_PARALLEL, lat0);
        projection.SetParameter(gcs::PROJ_PARAM_CENTRAL_MERIDIAN, lon0);
        break;
    // Mollweide has no use for lat0, although ParseWmsCrs still demands a number in that field.
    case 42005: projection.SetParameter(gcs::PROJ_PARAM_CENTRAL_MERIDIAN, lon0); break;
    default: break;
    }
    // An unknown code has left the method at none, so no projection is set, the test below fails
    // and the code is reported as not recognized.
    if (method != gcs::PROJ_METHOD_NONE) system->SetProjection(&projection);
    if (system->HasProjection(false, false)) return system->Clone();
    shr::GString message;
    message.Format(u"WMS AUTO2 coordinate system code %u is not recognized.", code);
    return Fail(error, message);
}

}  // namespace corla
