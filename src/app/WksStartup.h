// The worksheet layer's start-up for the program: its start-up block with
// the program's error and progress bridges, and its registry keys.
#pragma once

#include <mfc/CString.h>

class CWnd;

namespace plotix_app {

// Starts the worksheet layer once; false when the engine could not start.
// A missing "wks.ini" raises the layer's file-not-found error.
bool StartWorksheetLayer(CWnd* mainWindow, const CString& applicationName);
void StopWorksheetLayer();

}  // namespace plotix_app
