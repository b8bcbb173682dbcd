#include "UnitConversions.h"

#include <plotix_err/ErrorReporter.h>

#include <cmath>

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

constexpr const char16_t* kAbbreviations[15] = {u"",   u"cm", u"ch", u"ft", u"in", u"km", u"deg",  u"lk",
                                                u"m",  u"mi", u"mm", u"nm", u"rd", u"US ft", u"yd"};

constexpr double kEarthRadius = 6378206.4;
constexpr double kPi = 3.14159265358979323846;

bool Unchanged(int code) { return code == 0 || code == 6 || code == 8; }

}  // namespace

double GetCalibUnitsPerMeter(int code) { return code >= 0 && code <= 14 ? kUnitsPerMeter[code] : 1.0; }

double GetCalibUnitsPerMeterForVersion(int fileVersion, int code)
{
    if (fileVersion <= 266) return 1.0;
    if (code == CALIB_FEET) return kUSFootPerMeter;
    return GetCalibUnitsPerMeter(code);
}

CString GetCalibUnitAbbreviation(int code) { return code >= 0 && code <= 14 ? CString(kAbbreviations[code]) : CString(); }

int GetUnitCodeFromScale(double unitsPerMeter)
{
    if (unitsPerMeter == 1.0) return CALIB_METER;
    int best = 0;
    double bestDiff = std::fabs(kUnitsPerMeter[0] - unitsPerMeter);
    for (int code = 1; code <= 14; ++code) {
        const double diff = std::fabs(kUnitsPerMeter[code] - unitsPerMeter);
        if (diff < bestDiff) {
            best = code;
            bestDiff = diff;
        }
    }
    return bestDiff < 1e-6 ? best : CALIB_METER;
}

double GreatCircleLength(int code, const DPoint2* pts, int count)
{
    if (!pts || count < 2) return 0;
    double metres = 0;
    for (int i = 1; i < count; ++i) {
        const double lat1 = pts[i - 1].y * kPi / 180, lat2 = pts[i].y * kPi / 180;
        const double dLat = lat2 - lat1, dLon = (pts[i].x - pts[i - 1].x) * kPi / 180;
        const double e = std::pow(std::sin(dLat / 2), 2) + std::cos(lat1) * std::cos(lat2) * std::pow(std::sin(dLon / 2), 2);
        metres += std::fabs(2 * std::atan2(std::sqrt(e), std::sqrt(1 - e)) * kEarthRadius);
    }
    switch (code) {
    case CALIB_CENTIMETER: return metres * 100;
    case CALIB_KILOMETER: return metres / 1000;
    case CALIB_MILLIMETER: return metres * 1000;
    case 2: case 3: case 4: case 7: case 9: case 11: case 12: case 13: case 14: return metres * GetCalibUnitsPerMeter(code);
    default: return metres;
    }
}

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

namespace {

// How a length in metres becomes one in the unit (not one left unchanged):
// times the factor, or over it for kilometres; an unknown unit throws.
struct FromMetersOp {
    double factor;
    bool divide;
    double operator()(double v) const { return divide ? v / factor : v * factor; }
};

FromMetersOp FromMeters(int code)
{
    switch (code) {
    case 1: return {100, false};
    case 5: return {1000, true};
    case 10: return {1000, false};
    default: break;
    }
    if (code < 1 || code > 14)
        plotix_err::CErrorReporter::Instance().Throw(u"Unknown unit type!", nullptr,
                                                     plotix_err::SourceName(__FILE__), __LINE__);
    return {kUnitsPerMeter[code], false};
}

}  // namespace

double ConvertFromMeters(int code, double value)
{
    if (Unchanged(code)) return value;
    return FromMeters(code)(value);
}

void ConvertPointsFromMeters(int code, DPoint2* pts, int count)
{
    if (!pts || count <= 0 || Unchanged(code)) return;
    // the unit is looked up (and checked) once for all the points
    const FromMetersOp op = FromMeters(code);
    for (int i = 0; i < count; ++i) {
        pts[i].x = op(pts[i].x);
        pts[i].y = op(pts[i].y);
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
