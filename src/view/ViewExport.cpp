/*
 * Holds the one exporter pointer, null until installed and not owned.
 */
#include "ViewExport.h"

namespace {
IViewExport* g_export = nullptr;
}

void SetViewExport(IViewExport* exporter) { g_export = exporter; }

IViewExport* GetViewExport() { return g_export; }
