// Download Online Maps as the view's command needs it. The import area
// installs its implementation with SetViewOnlineMaps; until then the
// command does nothing.
#pragma once

#include <commonlib/Vec2d.h>
#include <winapi/wintypes.h>

#include <optional>

class CPlotixDoc;

constexpr UINT ID_DOWNLOAD_ONLINE_MAPS = 33052;

class IViewOnlineMaps {
public:
    virtual ~IViewOnlineMaps() = default;
    // Runs the download into the document, over the extents (latitude and
    // longitude on WGS 84) when there are any, and commits what arrived.
    virtual void DownloadOnlineMaps(CPlotixDoc& doc, const std::optional<shr::Box2d>& extents) = 0;
};

void SetViewOnlineMaps(IViewOnlineMaps* command);
IViewOnlineMaps* GetViewOnlineMaps();
