// The worksheet window's command table: one row per command of the
// worksheet view, with its handler, its enable rule, its status text, the
// place of its item in the worksheet window's menu and its keys. The view
// routes its commands through the rows, and the worksheet window's menu
// and keys are built from them the way the program's own tables build the
// main window's (view/CommandResources.h). To add a command, add a row.
#pragma once

#include "doc/CommandTable.h"

#include <mfc/CString.h>
#include <winapi/wintypes.h>

#include <vector>

class CCmdUI;

namespace wkslib2 {

class CWksView;

// The resource id of the worksheet window's menu and keys.
enum : UINT { MENU_WORKSHEET = 19099 };

struct WksCommandRow {
    UINT id = 0;
    void (CWksView::*run)() = nullptr;
    // null: enabled while the command has a handler
    void (CWksView::*update)(CCmdUI* ui) = nullptr;
    const char16_t* status = nullptr;  // "prompt\nshort name"
    std::vector<MenuPlace> menus = {};
    std::vector<CommandKey> keys = {};
};

struct WksCommandTable {
    std::vector<WksCommandRow> rows;
    std::vector<MenuPopupPlace> popups;
};

// The table of the worksheet view's commands.
const WksCommandTable& GetWksCommandTable();
// The row of the command, or null.
const WksCommandRow* FindWksCommandRow(UINT id);

// Builds the worksheet window's menu and keys (MENU_WORKSHEET) and the
// commands' status texts into the module's resources; returns what was
// refused, one text each (a key taken by an earlier row, a second row of an
// id, an item whose pop-up the table does not declare).
std::vector<CString> BuildWksCommandResources(const WksCommandTable& table, HINSTANCE module);

// Builds the table into the program's resources and reports each refusal
// through the error reporter.
void InstallWksCommands();

}  // namespace wkslib2
