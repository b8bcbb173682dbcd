/*
 * Gives a definition without a datum conversion target the known WGS 84 datum, and leaves any
 * other unchanged.
 */
#include <plotix_util/DefaultDatum.h>

namespace plotix_util {

void InitDefaultDatum(gcs::GCSDef& def)
{
    if (def.GetDatum().GetConversionTarget()) return;
    const gcs::GCSKnownDatumsList& datums = gcs::GCSKnownDatumsList::Instance();
    if (const gcs::DatumDef* wgs84 = datums.Get(datums.FindSpecial(gcs::DATUM_SPECIAL_WGS84, 0))) def.SetDatum(*wgs84);
}

}  // namespace plotix_util
