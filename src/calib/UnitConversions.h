// Linear and area units: the unit table (units per metre and
// abbreviations by code), the conversions of points and areas between
// units, the unit of a scale, and great-circle lengths.
#pragma once

#include <plotix_geom/DPoint2.h>
#include <plotix_geom/Units.h>

#include <mfc/CString.h>

// US survey feet in a metre.
inline constexpr double kUSFootPerMeter = 3.2808333333333333;

// Units per metre of a linear unit; 1 for a code outside the table.
double GetCalibUnitsPerMeter(int code);
// The factor as files of that version meant it: 1 for versions 266 and
// older; feet (3) read as US survey feet; otherwise the table's factor.
double GetCalibUnitsPerMeterForVersion(int fileVersion, int code);
// "cm", "ft", ...; empty for 0 and unknown codes.
CString GetCalibUnitAbbreviation(int code);
// The code of a units-per-metre factor: exactly 1.0 gives metres (8);
// otherwise the first closest entry when it lies within 1e-6, else 8.
int GetUnitCodeFromScale(double unitsPerMeter);

// Codes 0, 6 (latitude/longitude) and 8 and unknown codes leave the points as they are.
void ConvertPointsToMeters(int code, DPoint2* pts, int count);
// An unknown code is the internal error "Unknown unit type!".
double ConvertFromMeters(int code, double value);
void ConvertPointsFromMeters(int code, DPoint2* pts, int count);
// An unknown code is the internal error "Unknown areal unit!".
double ConvertAreaFromSquareMeters(int code, double area);

// The length of a polyline of longitude/latitude points in degrees on the
// 6378206.4 m sphere, in the unit of the code (metres for 0, 6, 8 and
// unknown codes); 0 for fewer than two points.
double GreatCircleLength(int code, const DPoint2* pts, int count);
