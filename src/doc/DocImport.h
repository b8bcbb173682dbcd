// File Import as the document's command needs it. The import area installs
// its implementation with SetDocImport; until then the command does nothing.
#pragma once

#include <winapi/wintypes.h>

class CPlotixDoc;

// "&Import...\tCtrl+I"
constexpr UINT ID_FILE_IMPORT = 33036;

class IDocImport {
public:
    virtual ~IDocImport() = default;
    // Runs File Import on the document.
    virtual void RunImport(CPlotixDoc& doc) = 0;
};

void SetDocImport(IDocImport* import);
IDocImport* GetDocImport();
