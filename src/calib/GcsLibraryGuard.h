// The coordinate-system library's life in the process: initialised once
// before anything uses it, shut down once at the end (by the application's
// exit step, or else by the guard's destructor at process exit). And
// CDatum, a datum converter that the data import embeds.
#pragma once

#include <crskernel/DatumConverter.h>

#include <plotix_geom/DPoint2.h>

class GcsLibraryGuard {
public:
    // Initialises the library unless it already is.
    GcsLibraryGuard();
    // Shuts it down when it is still initialised.
    ~GcsLibraryGuard();
    GcsLibraryGuard(const GcsLibraryGuard&) = delete;
    GcsLibraryGuard& operator=(const GcsLibraryGuard&) = delete;

    // Initialises the library when the process-wide flag is clear.
    void Initialize();
    // Shuts the library down and clears the flag (also when it was clear).
    void Shutdown();
    static bool IsInitialized();

    // The library calls the guard makes; tests install counting fakes
    // (null restores the library's own).
    using InitFn = void (*)(const char16_t* folder, bool loadAll);
    using ShutdownFn = void (*)();
    static void SetLibraryCalls(InitFn init, ShutdownFn shutdown);
};

// The application's one guard, created on first call; its destructor runs
// at process exit.
GcsLibraryGuard& GetGcsLibraryGuard();
// The same guard under the name the tools and start-up use.
inline GcsLibraryGuard& GetCrsLibraryGuard() { return GetGcsLibraryGuard(); }

class CDatum {
public:
    CDatum() = default;
    virtual ~CDatum() = default;

    // Prepares the conversion from one datum to the other; true.
    bool SetDatums(const gcs::DatumDef& source, const gcs::DatumDef& destination);
    // Converts longitude/latitude points in place; true. Points that cannot
    // be converted set the unplottable flag.
    bool Convert(DPoint2* pts, int count);
    // Set by SetDatums, and by a conversion with unplottable points.
    bool GetFlag() const { return m_flag; }

private:
    gcs::DatumConverter m_converter;
    bool m_flag = false;
};
