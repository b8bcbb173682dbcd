#include "UnitConversions.h"

#include <plotix_err/ErrorReporter.h>

namespace {

constexpr double kUnitsPerMeter[15] = {
    1,                    // None
    100,                  // Centimeter
    0.04970909090909,     // Chain
    3.28084,              // Feet
    39.3696,              // Inch
    0.001,                // Kilometer
    1,                    // Latitude / Longitude
    4.970909090909,       // Link
    1,                    // Meter
    0.00062136363636364,  // Mile
    1000,                 // Millimeter
    0.0005399568034557,   // Nautical Mile
    0.1988363636364,      // Rods
    3.2808333333333333,   // US Feet
    1.0936,               // Yard
};

constexpr double kAreaFactor[9] = {1, 2.47e-4, 1e-6, 3.861e-7, 1.19599, 1, 10.7639, 10000, 1550.003};

bool Unchanged(int code) { return code == 0 || code == 6 || code == 8; }

}  // namespace

double GetUnitsPerMeter(int code) { return code >= 0 && code <= 14 ? kUnitsPerMeter[code] : 1.0; }

void ConvertPointsToMeters(int code, DPoint2* pts, int count)
{
    if (!pts || Unchanged(code) || code < 1 || code > 14) return;
    for (int i = 0; i < count; ++i) {
        switch (code) {
        case 1: pts[i].x /= 100; pts[i].y /= 100; break;
        case 5: pts[i].x *= 1000; pts[i].y *= 1000; break;
        case 10: pts[i].x /= 1000; pts[i].y /= 1000; break;
        default: pts[i].x /= kUnitsPerMeter[code]; pts[i].y /= kUnitsPerMeter[code]; break;
        }
    }
}

double ConvertFromMeters(int code, double value)
{
    if (Unchanged(code)) return value;
    switch (code) {
    case 1: return value * 100;
    case 5: return value / 1000;
    case 10: return value * 1000;
    default: break;
    }
    if (code < 1 || code > 14)
        plotix_err::CErrorReporter::Instance().Throw(u"Unknown unit type!", nullptr,
                                                     plotix_err::SourceName(__FILE__), __LINE__);
    return value * kUnitsPerMeter[code];
}

void ConvertPointsFromMeters(int code, DPoint2* pts, int count)
{
    for (int i = 0; pts && i < count; ++i) {
        pts[i].x = ConvertFromMeters(code, pts[i].x);
        pts[i].y = ConvertFromMeters(code, pts[i].y);
    }
}

double ConvertAreaFromSquareMeters(int code, double area)
{
    if (code == 0 || code == 5) return area;
    if (code < 0 || code > 8)
        plotix_err::CErrorReporter::Instance().Throw(u"Unknown areal unit!", nullptr,
                                                     plotix_err::SourceName(__FILE__), __LINE__);
    return area * kAreaFactor[code];
}
