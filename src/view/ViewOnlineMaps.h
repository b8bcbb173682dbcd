// Download Online Maps as the view's command needs it. The import area
// installs its implementation with SetViewOnlineMaps; until then the
// command does nothing.
#pragma once

#include <winapi/wintypes.h>

class CPlotixDoc;

constexpr UINT ID_DOWNLOAD_ONLINE_MAPS = 33052;

class IViewOnlineMaps {
public:
    virtual ~IViewOnlineMaps() = default;
    // Runs the download into the document and commits what arrived.
    virtual void DownloadOnlineMaps(CPlotixDoc& doc) = 0;
};

void SetViewOnlineMaps(IViewOnlineMaps* command);
IViewOnlineMaps* GetViewOnlineMaps();
