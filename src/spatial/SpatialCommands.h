// The spatial-editing commands of the drawing view: their handlers and
// enable rules, bound into the view's command table at start-up.
#pragma once

class CDrawObject;

namespace spatial {

// Binds the commands and registers their status texts (once per process).
void InstallSpatialCommands();

// True for a selected CDrawPolygon (the rule of the polygon set operations).
bool IsSelectedPolygon(const CDrawObject* obj);

}  // namespace spatial
