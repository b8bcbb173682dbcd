/*
 * Maps legacy coordinate-system numbers to crskernel values. The small converters are table or
 * list lookups, where an unknown number gives a none value, zero or an empty name. A projection
 * record is read field by field at fixed byte offsets and becomes a UTM definition, built in a
 * local object and assigned to the caller's only when complete.
 */
#include <crsclassic/Legacy.h>

#include <crskernel/Ellipsoid.h>

#include <cmath>
#include <cstring>

namespace {

// Copies the bytes because fields of the packed record need not be aligned: the meridian, a
// double, starts at byte 36. The caller must have checked the size.
template <typename T>
T At(const std::uint8_t* record, std::size_t offset)
{
    T v;
    std::memcpy(&v, record + offset, sizeof v);
    return v;
}

// The token of the known ellipsoid with that number, or of the known
// ellipsoid with exactly that figure; empty when neither is known.
std::string EllipsoidToken(int legacyEllipsoid, double a, double f)
{
    const gcs::GCSKnownEllipsoidsList& list = gcs::GCSKnownEllipsoidsList::Instance();
    // A listed number wins; the stored axis and flattening are consulted only when the number is
    // outside the list.
    if (const gcs::EllipsoidDef* e = list.Get(legacyEllipsoid)) return e->GetToken();
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.Get(i)->GetMajorRadius() == a && list.Get(i)->GetFlattening() == f) return list.Get(i)->GetToken();
    return std::string();
}

}  // namespace

gcs::WarpMethod LegacyTransformMethod_To_WarpMethod(int legacyMethod)
{
    // The position in the table is the legacy number, so the order must not change.
    static const gcs::WarpMethod table[] = {
        gcs::WARP_NONE,   gcs::WARP_AFFINE,     gcs::WARP_POLYNOMIAL2, gcs::WARP_POLYNOMIAL3,
        gcs::WARP_THIN_PLATE, gcs::WARP_PROJECTIVE, gcs::WARP_SIMILARITY,  gcs::WARP_OFFSET,
    };
    if (legacyMethod < 0 || legacyMethod >= static_cast<int>(std::size(table))) return gcs::WARP_NONE;
    return table[legacyMethod];
}

bool LegacyPROJDATA_To_ProjectionParameters(const std::uint8_t* record, std::size_t size, gcs::ProjectionDef& out)
{
    // This one size test covers every field read below.
    if (!record || size < kLegacyProjDataSize) return false;
    if (At<std::int32_t>(record, LEGACY_PD_TYPE) != kLegacyProjTypeUTM) return false;
    // P5 is the central meridian; the zone is the one whose six degrees hold it.
    const double meridian = std::trunc(At<double>(record, LEGACY_PD_VALUES + 4 * sizeof(double)));
    // The negated form also refuses NaN, for which both comparisons are false. 180 is excluded
    // because it would give zone 61.
    if (!(meridian >= -180.0 && meridian < 180.0)) return false;
    // For example, -105 gives floor(75 / 6) + 1 = 13 and 179 gives floor(359 / 6) + 1 = 60.
    const int zone = static_cast<int>(std::floor((meridian + 180.0) / 6.0)) + 1;
    gcs::ProjectionDef p(gcs::PROJ_METHOD_UTM);
    p.SetParameter(gcs::PROJ_PARAM_UTM_ZONE, zone);
    p.SetParameter(gcs::PROJ_PARAM_SOUTH, record[LEGACY_PD_SOUTH] != 0 ? 1.0 : 0.0);
    p.SetEllipsoid(EllipsoidToken(At<std::int32_t>(record, LEGACY_PD_ELLIPSOID), At<double>(record, LEGACY_PD_SEMIMAJOR),
                                  At<double>(record, LEGACY_PD_FLATTENING)));
    out = p;
    return true;
}

bool LegacyDatumType_To_DatumDef(int /*legacyType*/, gcs::DatumDef& /*out*/)
{
    return false;
}

int LegacyDatumMethod_To_DatumMethod(int legacyMethod)
{
    switch (legacyMethod) {
    case 1: return gcs::DATUM_METHOD_GEOCENTRIC_TRANSLATION;
    case 2: return gcs::DATUM_METHOD_SEVEN_PARAMETER;
    default: return gcs::DATUM_METHOD_NONE;
    }
}

double LegacyEllipsoidRadius(int legacyEllipsoid)
{
    const gcs::EllipsoidDef* e = gcs::GCSKnownEllipsoidsList::Instance().Get(legacyEllipsoid);
    return e ? e->GetMajorRadius() : 0.0;
}

// A sphere has flattening 0 as well, so only a zero radius tells that the number is unknown.
double LegacyEllipsoidFlattening(int legacyEllipsoid)
{
    const gcs::EllipsoidDef* e = gcs::GCSKnownEllipsoidsList::Instance().Get(legacyEllipsoid);
    return e ? e->GetFlattening() : 0.0;
}

shr::GString LegacyProjType_To_Name(int legacyType)
{
    return legacyType == kLegacyProjTypeUTM ? gcs::ProjectionDef::MethodToName(gcs::PROJ_METHOD_UTM) : shr::GString();
}

bool LegacyStateZoneType_And_Scale_To_GCSDef(int /*zone*/, double /*unitsPerMeter*/, int /*type*/, gcs::GCSDef& /*out*/)
{
    return false;
}
