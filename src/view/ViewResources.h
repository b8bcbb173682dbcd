// Registers the menus, toolbars, accelerators, strings and command icons
// of the main window and the project windows (once per process; start-up
// calls it before the main frame is created).
#pragma once

void RegisterViewResources();
