// Linear and area units, as the main program shows them, and the area unit
// that goes with a linear unit.
#pragma once

#include <utility>

enum CALIB_UNITS : int {
    CALIB_NONE = 0,
    CALIB_CENTIMETER = 1,
    CALIB_CHAIN = 2,
    CALIB_FEET = 3,
    CALIB_INCH = 4,
    CALIB_KILOMETER = 5,
    CALIB_LATLONG = 6,  // Latitude / Longitude
    CALIB_LINK = 7,
    CALIB_METER = 8,
    CALIB_MILE = 9,
    CALIB_MILLIMETER = 10,
    CALIB_NAUTICAL_MILE = 11,
    CALIB_RODS = 12,
    CALIB_US_FEET = 13,
    CALIB_YARD = 14,
};

enum AREA_UNITS : int {
    AREA_NONE = 0,
    AREA_ACRES = 1,
    AREA_SQUARE_KILOMETERS = 2,
    AREA_SQUARE_MILES = 3,
    AREA_SQUARE_YARDS = 4,
    AREA_SQUARE_METERS = 5,
    AREA_SQUARE_FEET = 6,
    AREA_SQUARE_CENTIMETERS = 7,
    AREA_SQUARE_INCHES = 8,
};

// Pairs (linear unit, area unit), searched in this order.
extern const std::pair<CALIB_UNITS, AREA_UNITS> LINEAR_TO_AREA[15];

// The area unit of the first pair whose linear unit is u; a unit missing
// from the table is an internal error.
AREA_UNITS GetDefaultAreaUnits(CALIB_UNITS u);

// The unit that lengths of longitudes and latitudes (measured on the
// ellipsoid) are given in for a document of the linear unit u: u itself,
// or metres where the document counts in degrees or in no unit.
inline CALIB_UNITS GeographicLengthUnit(int u)
{
    return u == CALIB_NONE || u == CALIB_LATLONG ? CALIB_METER : static_cast<CALIB_UNITS>(u);
}
