// The spatial-editing commands of the drawing view: their handlers and
// enable rules, bound into the view's command table at start-up.
#pragma once

#include "doc/CommandTable.h"
#include "view/ViewCommands.h"

#include <vector>

class CDrawObject;

namespace spatial {

// The commands as they are bound, one row each.
const std::vector<CommandRow>& GetSpatialCommands();

// Binds the commands, registers their status texts and the area's command
// table (once per process).
void InstallSpatialCommands();

// True for a selected CDrawPolygon (the rule of the polygon set operations).
bool IsSelectedPolygon(const CDrawObject* obj);

}  // namespace spatial
