// File Export as the view's command needs it. The import and export area
// installs its implementation with SetViewExport; until then the command
// does nothing.
#pragma once

#include <winapi/wintypes.h>

class CPlotixDoc;

// "&Export...\tCtrl+E"
constexpr UINT ID_FILE_EXPORT = 32773;

class IViewExport {
public:
    virtual ~IViewExport() = default;
    // Runs File Export on the document.
    virtual void RunExport(CPlotixDoc& doc) = 0;
};

void SetViewExport(IViewExport* exporter);
IViewExport* GetViewExport();
