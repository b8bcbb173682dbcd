// The project limits and the scale of each axis as the limits dialog and
// the tablet calibration wizard's limits page compute them: the stored
// values (calibration units, log10 bounds on logarithmic axes, scales per
// inch) and the shown ones (real values, scales per page unit), the page
// length that a scale gives an axis and back, and the limits that the
// calibration itself suggests. No window: the dialogs read and write their
// fields and call these.
#pragma once

#include <plotix_geom/DPoint2.h>

class CCalibrationObject;

namespace limitscale {

constexpr double kCentimetresPerInch = 2.54;
// What a bound of a logarithmic axis at or below zero becomes.
constexpr double kLogAxisFloor = 0.1;

// The limits and the scale of both axes.
struct Values {
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    double xscale = 0, yscale = 0;
};

// The axis is logarithmic: its type says so and no coordinate system is active.
bool IsLogAxis(const CCalibrationObject& calib, bool xAxis);

// Stored log10 bounds as real values; the scale follows the extent, and
// equal bounds keep it. A bound that comes out at or below zero becomes
// kLogAxisFloor.
void FromLog(double& lo, double& hi, double& scale);
// Real bounds (both above zero) as log10 values; the scale follows the
// extent, and equal bounds keep it.
void ToLog(double& lo, double& hi, double& scale);
// Log axes' bounds above zero, as ToLog needs them.
bool LogBoundsValid(const CCalibrationObject& calib, const Values& v);

// The scale per page unit of a scale per inch, and back.
double ScalePerPageUnit(double perInch, bool centimetrePage);
double ScalePerInch(double perPageUnit, bool centimetrePage);

// The page length of an axis from lo to hi at a scale (always positive),
// and the scale (positive) that gives the axis a page length.
double AxisLength(double lo, double hi, double scale);
double ScaleForLength(double lo, double hi, double length);

// The limits the calibration suggests: its world extents with an active
// coordinate system, else the extents of its points. r is left, top,
// right, bottom.
void CalibrationLimits(const CCalibrationObject& calib, DRect& r);
// On the logarithmic axes, bounds at or below zero become kLogAxisFloor.
void FloorLogBounds(const CCalibrationObject& calib, DRect& r);

}  // namespace limitscale
