// Commands that the document answers but whose work lives in an area above
// it (the import in src/io): that area installs its handler at start-up.
// Until one is installed, the command does nothing.
#pragma once

#include <winapi/wintypes.h>

#include <functional>

class CPlotixDoc;

// Command ids of the document's commands with installed handlers.
enum : UINT {
    ID_FILE_IMPORT = 33036,  // "&Import...\tCtrl+I"
};

using DocCommandHandler = std::function<void(CPlotixDoc&)>;

// Installs (or, with an empty handler, removes) the handler of a command.
void SetDocCommandHandler(UINT id, DocCommandHandler handler);
// Runs the command's handler; false when none is installed.
bool RunDocCommandHandler(UINT id, CPlotixDoc& doc);
