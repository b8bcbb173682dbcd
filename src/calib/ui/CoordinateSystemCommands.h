// What the document's Change Projection and Project Limits commands run:
// the dialogs with the values the commands hand over and take back.
#pragma once

#include "calib/ui/LimitScaleDlg.h"

// Runs "Assign Coordinate System" on a copy of the calibration. After OK
// (true) `result` holds the edited copy: the coordinate-system flag, the
// axis types and units and the system of its projection part.
bool RunAssignCoordinateSystem(const CCalibrationObject& calibration, CCalibrationObject& result, CWnd* parent);

// The values of "Project Limits and Scale" as the document keeps them:
// limits in calibration units (log10 on logarithmic axes), scales in map
// units per inch, the "ClipExport" setting and the document's flags.
struct ProjectLimitsValues {
    double xMin = 0, xMax = 1000, yMin = 0, yMax = 1000;
    double xScale = 100, yScale = 100;
    bool limitsFromSource = true;
    int clipOnExport = 0;
    int preserveOnImport = 0;
};

// Runs the dialog on the document's calibration (its limits source and
// latitude/longitude limits follow the user's choices); after OK (true)
// `values` holds the new limits and scales for one "Project Limits" undo step.
bool RunProjectLimitsDialog(CCalibrationObject& calibration, const LimitScaleDocument& document,
                            ProjectLimitsValues& values, CWnd* parent);
