// The digitizing tools and the tablet dialogs as the commands of the
// document and the main frame need them.
// The tools area installs its implementation with SetDigitizeTools; until
// then the commands that need it do nothing.
#pragma once

#include <winapi/wintypes.h>

class CTool;
class CPlotixDoc;
struct ProjectSettingsValues;

class IDigitizeTools {
public:
    virtual ~IDigitizeTools() = default;
    // The circle tool: three points on the circle or centre and radius,
    // with vertices every `step` degrees.
    virtual CTool* CreateCircleTool(bool threePoint, float step) = 0;
    virtual CTool* CreateRectangleTool() = 0;
    // The wrapped-polyline tool with the tool id.
    virtual CTool* CreateWrappedPolylineTool(UINT toolId) = 0;
    // Runs the wrapped-polyline tool's dialog preset with the limits and
    // the scale; false when the operator cancels.
    virtual bool RunWrapDialog(CTool& tool, double minValue, double maxValue, double scale) = 0;
    // The Project Settings sheet on the values; true after OK, with the
    // sheet's values written back into them.
    virtual bool RunProjectSettings(CPlotixDoc& doc, ProjectSettingsValues& values) = 0;
    // The modal "Wintab Information" dialog.
    virtual void ShowWintabInfo() = 0;
    // The tool of a digitizing command without settings of its own (symbol
    // 9024, polygon marker 32863, polyline 9023, polygon 9022, the spline
    // tools 32784 and 32785, the data-attribute tools 33107 and 33108), or
    // null while that tool is not built; HasDigitizeTool tells which are.
    virtual CTool* CreateDigitizeTool(UINT commandId)
    {
        (void)commandId;
        return nullptr;
    }
    virtual bool HasDigitizeTool(UINT commandId)
    {
        (void)commandId;
        return false;
    }
};

void SetDigitizeTools(IDigitizeTools* tools);
IDigitizeTools* GetDigitizeTools();
