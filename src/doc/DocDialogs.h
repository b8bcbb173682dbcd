// The dialogs and subsystems that the document's commands open, as the
// document sees them. Each sits above the document, so each is reached
// through one of the narrow interfaces below, installed by the area that
// builds it:
//   IDocOwnDialogs   the data-field dialog and the project report (doc/ui);
//   ICalibDialogs    Project Limits and Scale, the tablet calibration
//                    wizard and Assign Coordinate System (calib/ui);
//   IGridDataCommand the grid-data dialog and its automation server (grid);
//   IColorPicker     the colour picker of the attribute library.
// While an interface is not installed, the update handlers of the commands
// that need it disable them, so no menu item silently does nothing.
//
// Growing it: a new dialog of an existing provider is a new method on its
// interface; a new provider gets its own small interface and setter here.
#pragma once

#include "WintabButton.h"
#include "calib/CalibrationObject.h"

#include "objects/FillAttr.h"
#include "objects/LineAttr.h"
#include "objects/MarkerAttr.h"
#include "objects/TextAttr.h"

#include <mfc/CString.h>
#include <winapi/wintypes.h>

class CPlotixDoc;

// ---- command ids of the document's map
enum : UINT {
    ID_ASSIGN_ATTRIBUTES = 33107,   // "Assign &Attributes"
    ID_ASSIGN_ELEVATIONS = 33108,   // "Assign &Elevations..."
    ID_PROJECT_LIMITS = 32805,      // "Pro&ject Limits..."
    ID_TABLET_CALIBRATION = 32804,  // "&Tablet Calibration..."
    ID_CHANGE_PROJECTION = 32818,   // "Change &Projection..."
    ID_POLYGON_MARKER = 32863,      // "Polygon &Marker"
    ID_SPLINE_POLYLINE = 32784,     // "Spline Pol&yline"
    ID_SPLINE_POLYGON = 32785,      // "Spline Poly&gon"
    ID_MAKE_REPORT = 32887,         // "&Make Report..."
    ID_SHOW_IMAGE = 32895,          // "Show Image on Screen\nShow Image"
    ID_EDIT_ATTRIBUTE_FIELDS = 33005,  // "Edi&t Attribute Fields..."
    ID_WARP_COLOR = 33035,          // "Change the default warping background color\nWarp Color"
    ID_GRID_DATA = 33038,           // "&Grid Data"
};

// The value that the tablet calibration wizard answers when finished.
constexpr int CALIB_WIZARD_FINISHED = 12325;

// ---- Project Limits and Scale
struct LimitScaleValues {
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    double xunits = 0, yunits = 0;
    int clipExport = 0;             // "ClipExport"
    bool preserveOnImport = false;  // "Preserve Project Limits During Import"
    bool limitsFromBasis = false;   // "Set &limits based upon:"
};

// ---- the tablet calibration wizard's exchange with the document
struct TabletCalibValues {
    CCalibrationObject calib;  // the working copy, flagged valid for the wizard
    double vertexTol = 0, snapTol = 0;
    int autoSnapNodes = 0;
    int calibUnits = 0, areaUnits = 0;
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    int limitsFromBasis = 0;
    double logPerInch = 0;
    double xunits = 0, yunits = 0;
    int decimals = 0;  // shown, not taken back
    CWintabButton buttons;
};

// ---- the Project Settings sheet's values
struct ProjectSettingsValues {
    CString projectPath;  // "Project Path"
    CString importPath;   // "Import Path"
    CString bitmapPath;   // "Bitmap Path": shown, never written back
    double circleOffset = 1.0;
    int circleThreePt = 1;
    WORD pageUnits = 1;
    int undoLevels = 10;
    int decimals = 3;
    int lengthUnits = 0;
    int areaUnits = 0;
    int bitDispUnits = 1;
    int allowUpdateCheck = 1;
    int allowAnnouncement = 1;
    CWintabButton buttons;
    int objBeep = 1, vertBeep = 0, digIcon = 1034;
    // the Tolerance Settings page
    int autoSnapNodes = 0, showLineNodes = 0;
    COLORREF snapColor = 0, weedColor = 0;
    double snapTol = 0, vertexTol = 0;
    int showSnapCircles = 0, showVertexCircles = 0;
    // the default-attribute pages; a page sets its flag when the user changed it
    CLineAttr line;
    CFillAttr fill;
    CTextAttr text;
    CMarkerAttr marker;
    bool lineChanged = false, fillChanged = false, textChanged = false, markerChanged = false;
};

class IDocOwnDialogs {
public:
    virtual ~IDocOwnDialogs() = default;
    // The data-attribute field dialog on the document's fields; true after OK.
    virtual bool RunDataFieldDialog(CPlotixDoc& doc) = 0;
    // Applies the last confirmed field dialog (with its own undo step 7317).
    virtual void ApplyDataFieldDialog(CPlotixDoc& doc) = 0;
    // Builds and shows the project report.
    virtual void ShowProjectReport(CPlotixDoc& doc) = 0;
};

class ICalibDialogs {
public:
    virtual ~ICalibDialogs() = default;
    // Project Limits and Scale on the values; true after OK.
    virtual bool RunLimitScale(CPlotixDoc& doc, LimitScaleValues& values) = 0;
    // The tablet calibration wizard; answers its end code
    // (CALIB_WIZARD_FINISHED when finished).
    virtual int RunTabletCalibration(CPlotixDoc& doc, TabletCalibValues& values) = 0;
    // Assign Coordinate System on a copy of the calibration; true after OK
    // with the edited copy in `chosen`.
    virtual bool RunCoordinateSystem(const CCalibrationObject& current, CCalibrationObject& chosen) = 0;
};

class IGridDataCommand {
public:
    virtual ~IGridDataCommand() = default;
    // Whether the contouring program's automation server can be created.
    virtual bool IsAutomationAvailable() = 0;
    virtual void Run(CPlotixDoc& doc) = 0;
};

class IColorPicker {
public:
    virtual ~IColorPicker() = default;
    // The colour picker preset with the colour at full opacity; true after
    // OK with the chosen colour.
    virtual bool PickColor(COLORREF& color) = 0;
};

void SetDocOwnDialogs(IDocOwnDialogs* dialogs);
IDocOwnDialogs* GetDocOwnDialogs();
void SetCalibDialogs(ICalibDialogs* dialogs);
ICalibDialogs* GetCalibDialogs();
void SetGridDataCommand(IGridDataCommand* command);
IGridDataCommand* GetGridDataCommand();
void SetColorPicker(IColorPicker* picker);
IColorPicker* GetColorPicker();
