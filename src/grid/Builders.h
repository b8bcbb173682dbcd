// The graticule (latitude and longitude lines projected into the active
// calibration's system) and the grid (straight lines in grid units), each
// built on its own layer in one undo step, and their default ranges.
#pragma once

#include "Overlay.h"

class CPlotixDoc;
class CCalibrationObject;

namespace plotix_grid {

// Builds the graticule from the options. Nothing is touched when neither
// axis is on; false when the calibration's system cannot be reached from
// latitude/longitude or no layer can be made.
bool BuildGraticule(CPlotixDoc& doc, const CGridGratOpts& opts);
// Builds the grid; its vertices are in the options' units, converted to
// the calibration's units.
bool BuildGrid(CPlotixDoc& doc, const CGridGratOpts& opts);

// Ranges from the objects outside the overlay layers, in degrees where the
// calibration has a coordinate system; latitudes held to -90..90. Without
// objects, -180..180 and -90..90, both by 30.
void SetGraticuleDefaultRanges(CPlotixDoc& doc, CGridGratOpts& opts);
// Ranges from the real points of all objects, 2.5 % wider on each side,
// in the grid units where the calibration has a coordinate system. Without
// objects the ranges stay.
void SetGridDefaultRanges(CPlotixDoc& doc, CGridGratOpts& opts);

// The designer's pages for the calibration's system.
struct DesignerPages {
    bool graticule = false;
    bool grid = false;
};
DesignerPages ChooseDesignerPages(const CCalibrationObject& calib);

}  // namespace plotix_grid
