// Start-up's one place that installs every area's services and commands:
// the services each area declares for the areas above it, then each area's
// command table (bottom area first), then the menus, accelerators and
// toolbars built from those tables. Nothing else at start-up installs an
// area's services or commands.
#pragma once

class IDocSettings;
class CDocAttrServices;

namespace plotix_app {

// Installs the services with the application's settings and attribute
// defaults, and the command tables; once per process for the tables.
void InstallAreas(IDocSettings& settings, CDocAttrServices& attributes);
// Takes back the services that point into the application object, before
// it goes; the command tables stay for the process.
void UninstallAreaServices();

}  // namespace plotix_app
