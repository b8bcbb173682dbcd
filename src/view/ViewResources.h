// Registers the menus, toolbars, accelerators, strings and command icons
// of the main window and the project windows (once per process; start-up
// calls it before the main frame is created).
#pragma once

#include <winapi/wintypes.h>

void RegisterViewResources();

// The plot view's context menus: nothing selected, and objects selected.
constexpr UINT IDR_VIEW_CONTEXT = 198;
constexpr UINT IDR_VIEW_CONTEXT_SELECTION = 245;
