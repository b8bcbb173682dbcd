// What tests build calibrations from: control points, the points put into a
// calibration as a loaded one holds them, and the standard systems (WGS 84,
// UTM zone 33 north on it) with the calibration part of a system.
#pragma once

#include "calib/CalibrationObject.h"
#include "calib/ProjectionCalibObj.h"

#include <crskernel/GCSDef.h>

#include <algorithm>
#include <vector>

namespace plotix_test {

// A control point: source x and y, world x and y.
inline CCalibPoint CalibPoint(double sx, double sy, double wx, double wy, bool inUse = true)
{
    CCalibPoint p;
    p.m_SrcX = sx;
    p.m_SrcY = sy;
    p.m_WorldX = wx;
    p.m_WorldY = wy;
    p.m_InUse = inUse;
    return p;
}

// The points at the head of a full array of 256, as a loaded calibration holds them.
inline void PutPoints(CCalibrationObject& calib, const std::vector<CCalibPoint>& pts)
{
    std::vector<CCalibPoint> array(CCalibrationObject::kMaxPoints);
    std::copy(pts.begin(), pts.end(), array.begin());
    calib.SetPoints(static_cast<int>(pts.size()), array);
}

inline CCalibrationObject WithPoints(const std::vector<CCalibPoint>& pts, int method = gcs::WARP_AFFINE)
{
    CCalibrationObject calib;
    calib.m_WarpMethod = method;
    PutPoints(calib, pts);
    return calib;
}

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

}  // namespace plotix_test
