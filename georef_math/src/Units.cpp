/*
 * Gives the area unit that goes by default with a linear calibration unit, by a linear search
 * through a fixed table of pairs.
 */
#include <plotix_geom/Units.h>

#include "GeomErrors.h"

#include <algorithm>
#include <iterator>

const std::pair<CALIB_UNITS, AREA_UNITS> LINEAR_TO_AREA[15] = {
    {CALIB_NONE, AREA_NONE},
    {CALIB_LATLONG, AREA_NONE},
    {CALIB_MILLIMETER, AREA_SQUARE_CENTIMETERS},
    {CALIB_CENTIMETER, AREA_SQUARE_CENTIMETERS},
    {CALIB_METER, AREA_SQUARE_METERS},
    {CALIB_KILOMETER, AREA_SQUARE_KILOMETERS},
    {CALIB_INCH, AREA_SQUARE_INCHES},
    {CALIB_LINK, AREA_SQUARE_FEET},
    {CALIB_FEET, AREA_SQUARE_FEET},
    {CALIB_US_FEET, AREA_SQUARE_FEET},
    {CALIB_YARD, AREA_SQUARE_YARDS},
    {CALIB_CHAIN, AREA_ACRES},
    {CALIB_RODS, AREA_ACRES},
    {CALIB_MILE, AREA_SQUARE_MILES},
    {CALIB_NAUTICAL_MILE, AREA_SQUARE_MILES},
};

AREA_UNITS GetDefaultAreaUnits(CALIB_UNITS u)
{
    const auto found = std::find_if(std::begin(LINEAR_TO_AREA), std::end(LINEAR_TO_AREA),
                                    [u](const auto& pair) { return pair.first == u; });
    // A unit without a row leaves found at the end of the table, which must not be dereferenced,
    // so the check has to come before the return.
    GEOM_PASSERT(found != std::end(LINEAR_TO_AREA));
    return found->second;
}
