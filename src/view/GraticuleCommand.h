// The view's "&Graticule and Grid..." command. The grid area installs the
// designer with SetGraticuleDesigner; until then the command does nothing.
#pragma once

#include <winapi/wintypes.h>

class CPlotixDoc;

// "&Graticule and Grid..."
constexpr UINT ID_MAP_GRATICULE_GRID = 32954;

class IGraticuleDesigner {
public:
    virtual ~IGraticuleDesigner() = default;
    // Runs the designer sheet modally on the document.
    virtual void RunDesigner(CPlotixDoc& doc) = 0;
};

void SetGraticuleDesigner(IGraticuleDesigner* designer);
IGraticuleDesigner* GetGraticuleDesigner();
