// Legacy coordinate-system numbers of project files older than version
// 277, turned into crskernel definitions.
//
// What is known: projection type 4 (UTM, its zone from the central
// meridian P5 and the hemisphere flag), the legacy ellipsoid numbers (the
// positions of crskernel's known-ellipsoids list, "Clark 1866" among them),
// the legacy datum methods 1 and 2 and the legacy warp numbers of the table
// below. Other projection types, every nonzero legacy datum type and every
// state-plane zone are not known: their calls answer false (or an empty
// name) and the caller keeps its definition.
//
// Legacy warp numbers: 0 none, 1 affine, 2 second-order polynomial, 3
// third-order polynomial, 4 rubber sheet (thin-plate spline), 5 projective,
// 6 similarity, 7 offset.
#pragma once

#include <crskernel/GCSDef.h>
#include <crskernel/Projection.h>
#include <crskernel/Warp.h>

#include <commonlib/GString.h>

#include <cstddef>
#include <cstdint>

// The packed legacy projection record (little-endian, zero-filled).
constexpr std::size_t kLegacyProjDataSize = 396;
enum LegacyProjDataOffset : std::size_t {
    LEGACY_PD_TYPE = 0,             // int
    LEGACY_PD_VALUES = 4,           // P1..P12, 12 doubles
    LEGACY_PD_SOUTH = 100,          // byte
    LEGACY_PD_STATE_ZONE = 101,     // int
    LEGACY_PD_FLAG_A = 105,         // byte
    LEGACY_PD_Q = 106,              // double
    LEGACY_PD_FLAG_B = 114,         // byte
    LEGACY_PD_FLAG_C = 115,         // byte
    LEGACY_PD_ELLIPSOID = 116,      // int
    LEGACY_PD_SEMIMAJOR = 120,      // double
    LEGACY_PD_FLATTENING = 128,     // double
};
constexpr int kLegacyProjTypeUTM = 4;

// A warp method for a legacy warp number; WARP_NONE for numbers the table lacks.
gcs::WarpMethod LegacyTransformMethod_To_WarpMethod(int legacyMethod);

// The projection of a legacy record of `size` bytes (at least
// kLegacyProjDataSize). False, leaving `out`, for a short record, an
// unknown type or a central meridian outside -180..180.
bool LegacyPROJDATA_To_ProjectionParameters(const std::uint8_t* record, std::size_t size, gcs::ProjectionDef& out);

// The datum of a legacy datum type; no types are known, so always false.
bool LegacyDatumType_To_DatumDef(int legacyType, gcs::DatumDef& out);
// A crskernel datum method; DATUM_METHOD_NONE for an unknown number.
int LegacyDatumMethod_To_DatumMethod(int legacyMethod);
// Semimajor axis (metres) and flattening of a legacy ellipsoid number; 0
// for an unknown number.
double LegacyEllipsoidRadius(int legacyEllipsoid);
double LegacyEllipsoidFlattening(int legacyEllipsoid);
// The name of a legacy projection type; empty for an unknown type.
shr::GString LegacyProjType_To_Name(int legacyType);
// The state-plane system of a zone; no zones are known, so always false.
bool LegacyStateZoneType_And_Scale_To_GCSDef(int zone, double unitsPerMeter, int type, gcs::GCSDef& out);
