/*
 * Ties the library's start and stop to one process-wide flag, which all guard objects share, so a
 * second guard finds the library running and does not start it again. The calls go through two
 * replaceable function pointers, which must be set before the first guard is made to affect its
 * start. CDatum separately wraps a datum converter.
 */
#include "GcsLibraryGuard.h"

#include <crskernel/KnownSystems.h>

namespace {

bool g_initialized = false;
GcsLibraryGuard::InitFn g_init = &gcs::GCSInitialize;
GcsLibraryGuard::ShutdownFn g_shutdown = &gcs::GCSShutdown;

}  // namespace

GcsLibraryGuard::GcsLibraryGuard()
{
    if (!g_initialized) Initialize();
}

GcsLibraryGuard::~GcsLibraryGuard()
{
    if (g_initialized) Shutdown();
}

void GcsLibraryGuard::Initialize()
{
    if (g_initialized) return;
    g_init(nullptr, true);
    // Set after the call, so an exception from g_init leaves the flag clear.
    g_initialized = true;
}

void GcsLibraryGuard::Shutdown()
{
    g_shutdown();
    g_initialized = false;
}

bool GcsLibraryGuard::IsInitialized() { return g_initialized; }

void GcsLibraryGuard::SetLibraryCalls(InitFn init, ShutdownFn shutdown)
{
    g_init = init ? init : &gcs::GCSInitialize;
    g_shutdown = shutdown ? shutdown : &gcs::GCSShutdown;
}

GcsLibraryGuard& GetGcsLibraryGuard()
{
    static GcsLibraryGuard guard;
    return guard;
}

bool CDatum::SetDatums(const gcs::DatumDef& source, const gcs::DatumDef& destination)
{
    m_converter.Flush();
    m_converter.SetSourceDatum(source);
    m_converter.SetDestDatum(destination);
    m_converter.Initialize();
    m_flag = true;
    return true;
}

bool CDatum::Convert(DPoint2* pts, int count)
{
    m_converter.Convert(plotix_geom::DPoint2ToVec2d(pts), count);
    if (m_converter.CheckUnplottableResult()) m_flag = true;
    return true;
}
