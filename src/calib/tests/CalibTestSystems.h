// Coordinate systems that the calibration tests and the document's
// projection tests share: WGS 84, UTM zone 33 north on it, and the
// calibration part of a system.
#pragma once

#include "calib/ProjectionCalibObj.h"

#include <crskernel/GCSDef.h>

namespace calibtest {

inline const gcs::DatumDef& Wgs84()
{
    const auto& list = gcs::GCSKnownDatumsList::Instance();
    return *list.Get(list.FindSpecial(gcs::DATUM_SPECIAL_WGS84, 0));
}

inline gcs::GCSDef Utm33()
{
    gcs::GCSDef def;
    def.SetDatum(Wgs84());
    gcs::ProjectionDef utm(gcs::PROJ_METHOD_UTM);
    utm.SetParameter(gcs::PROJ_PARAM_UTM_ZONE, 33);
    def.SetProjection(&utm);
    def.SetName(u"UTM|WGS 84 / UTM zone 33N");
    return def;
}

inline CProjectionCalibObj PartOf(const gcs::GCSDef& def)
{
    CProjectionCalibObj part;
    part.SetGCSDef(def);
    return part;
}

}  // namespace calibtest
