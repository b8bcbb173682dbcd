// The spatial-editing commands of the drawing view: their handlers and
// enable rules, bound into the view's command table at start-up.
#pragma once

#include "view/ViewCommands.h"

#include <vector>

class CDrawObject;

namespace spatial {

// One command of the spatial-edit menus and toolbars.
struct SpatialCommand {
    UINT id;
    ViewCommandFn run;
    ViewUpdateFn update;
    const char16_t* status;  // the prompt and tooltip; null where another area registers it
};
// The commands as they are bound, one row each.
const std::vector<SpatialCommand>& GetSpatialCommands();

// Binds the commands and registers their status texts (once per process).
void InstallSpatialCommands();

// True for a selected CDrawPolygon (the rule of the polygon set operations).
bool IsSelectedPolygon(const CDrawObject* obj);

}  // namespace spatial
