// Linear and area units: factors per metre and the conversions of points
// and areas between them.
#pragma once

#include <plotix_geom/DPoint2.h>
#include <plotix_geom/Units.h>

// Units per metre of a linear unit; 1 for a code outside the table.
double GetUnitsPerMeter(int code);
// Codes 0, 6 (latitude/longitude) and 8 and unknown codes leave the points as they are.
void ConvertPointsToMeters(int code, DPoint2* pts, int count);
// An unknown code is the internal error "Unknown unit type!".
double ConvertFromMeters(int code, double value);
void ConvertPointsFromMeters(int code, DPoint2* pts, int count);
// An unknown code is the internal error "Unknown areal unit!".
double ConvertAreaFromSquareMeters(int code, double area);
