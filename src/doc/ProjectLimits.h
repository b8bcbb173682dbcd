// Project limits, page and coordinate transforms. The limits (the map
// rectangle that the page shows) and the map scale (map units per inch)
// give the page rectangle in logical units and the two affine matrices
// between logical and world coordinates. Operations that change limits or
// scale move every object through world coordinates, so that its world
// coordinates stay.
#pragma once

#include <plotix_geom/DMat.h>
#include <plotix_geom/DPoint2.h>

#include <mfc/CString.h>
#include <mfc/Geometry.h>

class CCalibrationObject;
class CPlotixDoc;
class CProjectionCalibObj;
class CUndo;

// The limits and scale of a project as one record of eight doubles.
struct ProjectLimits {
    double m_Xmin = 0;
    double m_Xmax = 0;
    double m_Ymin = 0;
    double m_Ymax = 0;
    double m_XUnits = 0;  // map units per inch along x
    double m_YUnits = 0;
    double widthInches_ = 0;  // page width and height in inches
    double heightInches_ = 0;

    // The limits of the rectangle on a page of that size.
    static ProjectLimits FromPageSize(const DRect& limits, double widthInches, double heightInches);
    // The limits of the rectangle at that scale (map units per inch).
    static ProjectLimits FromScale(const DRect& limits, double xScale, double yScale);
    // The limits widened on every side by the fraction of the smaller
    // extent, keeping the axis directions; scales and page size are copied.
    static ProjectLimits Grow(const ProjectLimits& p, double fraction);
    // Moves p's page, at its size and scale, to the centre of the target's
    // limits and applies the result to the document.
    static void CenterOn(CPlotixDoc& doc, ProjectLimits& p, const ProjectLimits& target);
    // Grow in place, with the page width following the new x limits.
    void GrowByFraction(double fraction);
};

// What limits, scale and logical units per inch give.
struct PageTransforms {
    CRect page;            // centred in a square three times the larger side
    int viewExtent = 0;    // the side of that square
    DMat2 logToWorld;
    DMat2 worldToLog;
};

// Whether limits, scale and logical units per inch give finite transforms:
// a positive density, finite non-zero scales, finite limits of some width
// and height, and a square page that integers can hold. With log axes the
// limits of that axis must also be positive. False with the reason.
bool AreLimitsUsable(double xmin, double xmax, double ymin, double ymax, double xunits, double yunits,
                     int logPerInch, bool xLog, bool yLog, CString* reason);

// The page rectangle and matrices (no checks: see AreLimitsUsable).
PageTransforms ComputePageTransforms(double xmin, double xmax, double ymin, double ymax, double xunits,
                                     double yunits, int logPerInch);

// ---- operations on the document

// The limits and scale; the page size is the page rectangle's in inches.
ProjectLimits GetProjectLimits(const CPlotixDoc& doc);
// Page rectangle, view extent, both matrices and the logical tolerances.
void RecalcTransforms(CPlotixDoc& doc);
// Tolerances larger than the limits' larger side are logged and reset to
// 0; the logical tolerances follow the scale.
void UpdateTolerances(CPlotixDoc& doc);
// Gives the views the extent and zooms them to it.
void SetViewExtent(CPlotixDoc& doc, int extent);
// New limits and scale (the record's page size is not used), objects kept
// at their world coordinates.
void ApplyProjectLimits(CPlotixDoc& doc, const ProjectLimits& limits, int limitsFromBasis, int preserveOnImport);
void SetProjectLimits(CPlotixDoc& doc, const ProjectLimits& limits);
// New-project limits: 0 to 100000 on both axes at 10000 map units per inch.
void ResetProject(CPlotixDoc& doc);
// Limits around the objects (10 inches on the longer side, a tenth more on
// every side); the undo step, when given, records zoom and limits first.
void FitLimitsToObjects(CPlotixDoc& doc, CUndo* undo);
// Limits set to the objects' real extents at the current page size, the
// same scale on both axes; too few objects only warn.
void SetLimitsFromObjects(CPlotixDoc& doc);
// Change Projection of an empty project: the current calibration becomes
// a copy of the calibration; with a coordinate system the limits become a
// 10-inch square page around the system's natural area (-40 to 40 degrees
// for latitude/longitude, the zone around a UTM origin, else -10000 to
// 10000).
void SetDefaultProjectionLimits(CPlotixDoc& doc, const CCalibrationObject& calib);
// Reprojects the objects from the current calibration's coordinate system
// into the target's and refits the limits (an undo step "Projection" is
// recorded first). Nothing changes unless both are earth systems (kind 1)
// and they differ or `force` is set; an impossible transformation only
// warns. Objects that cannot be reprojected are marked invalid and counted
// in a warning.
void SetNewProjection(CPlotixDoc& doc, const CProjectionCalibObj& target, int kind, bool force, bool skipBitmaps);
// The current calibration becomes a default one without warp, coordinate
// system or units.
void ResetCalibrationToCartesian(CPlotixDoc& doc);
// Whether every real point is a valid latitude/longitude when the current
// calibration has a projection in latitude/longitude units.
bool HasValidGeographicCoordinates(CPlotixDoc& doc);
// The display resolution per logical unit along x and y.
DPoint2 GetDisplayPixelsPerLogical(const CPlotixDoc& doc);
