// The view's command table (the main frame's, the application base's and
// the plot view's commands, with the pop-ups of every menu) and the strings
// of the frame.
#pragma once

#include "doc/CommandTable.h"

#include <winapi/wintypes.h>

// Registers the view's command table; start-up calls it with the other
// areas' installs.
void InstallViewCommandTable();

// Registers the frame's strings (once per process); a frame made without
// the program's start-up also builds the menus and bars from the view's own
// table. The main frame calls it before it loads its resources.
void RegisterViewResources();

// The string that names the section of the child frames' settings.
constexpr UINT IDS_WINDOW_SETTINGS = 130;

// The plot view's context menus: nothing selected, and objects selected.
constexpr UINT IDR_VIEW_CONTEXT = MENU_VIEW_CONTEXT;
constexpr UINT IDR_VIEW_CONTEXT_SELECTION = MENU_SELECTION_CONTEXT;
