// Builds the program's menus, accelerators, toolbars, command strings and
// pictures from the registered command tables (doc/CommandTable.h), and
// binds the plot view's handlers of the rows that have one. Start-up calls
// it once every area has registered its table, before the main frame is
// created; building again replaces what the last build registered.
#pragma once

#include "doc/CommandTable.h"

#include <mfc/CString.h>

#include <vector>

// Builds from the given tables into the module's resources; returns what
// was refused, one text each: a key that an earlier row already has, a
// second row of a command id, an item whose pop-up no table declares.
std::vector<CString> BuildCommandResources(const std::vector<CommandTable>& tables, HINSTANCE module);

// Builds from the registered tables and reports each refusal through the
// error reporter.
void BuildRegisteredCommandResources();
