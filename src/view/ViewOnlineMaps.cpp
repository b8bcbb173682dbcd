/*
 * Keeps one non-owning pointer to the installed downloader, null until set.
 */
#include "ViewOnlineMaps.h"

namespace {
IViewOnlineMaps* g_onlineMaps = nullptr;
}

void SetViewOnlineMaps(IViewOnlineMaps* command) { g_onlineMaps = command; }

IViewOnlineMaps* GetViewOnlineMaps() { return g_onlineMaps; }
