// The digitizing tools and the tablet dialogs as the commands of the
// document and the main frame need them.
// The tools area installs its implementation with SetDigitizeTools; until
// then the commands that need it do nothing.
#pragma once

#include <winapi/wintypes.h>

class CTool;
class CPlotixDoc;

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
    // The Project Settings sheet on the document; true after OK.
    virtual bool RunProjectSettings(CPlotixDoc& doc) = 0;
    // The modal "Wintab Information" dialog.
    virtual void ShowWintabInfo() = 0;
};

void SetDigitizeTools(IDigitizeTools* tools);
IDigitizeTools* GetDigitizeTools();
