// The tablet of a real device: the Tablet interface over the tablet driver
// library (wintab/Wintab.h). Initialisation finds and loads the library,
// checks its entry points and the device, builds one message context whose
// output counts are thousandths of the axes' resolution unit, and opens it
// once as a test. Any failed step is logged and unloads the library again:
// the tablet then answers as unavailable. Packets flow only after Activate,
// as WT_PACKET messages to the activating window.
#pragma once

#include "doc/Tablet.h"

#include <wintab/Wintab.h>

class CVTIWintab final : public Tablet {
public:
    // Drives the library that the loader finds (the process's by default).
    explicit CVTIWintab(wintab::IWintabLoader& loader = wintab::GetWintabLoader());
    ~CVTIWintab() override;
    CVTIWintab(const CVTIWintab&) = delete;
    CVTIWintab& operator=(const CVTIWintab&) = delete;

    // The context that Activate opens (tests read it).
    const wintab::LOGCONTEXTW& GetContext() const { return m_logContext; }
    bool IsLoaded() const { return m_hInstance != nullptr; }

private:
    CSize GetOutputExtentsImpl() override;
    bool DeactivateImpl() override;
    bool ActivateImpl(HWND window) override;
    void InitializeImpl() override;
    bool IsAvailableImpl() override { return m_isWinTabAvail; }
    bool IsActiveImpl() override { return m_isActive; }
    bool GetPacketImpl(LPARAM context, UINT serial, TabletPacket* packet) override;
    BYTE GetButtonCountImpl() override { return 1; }
    CSize GetInputExtentsImpl() override { return CSize(m_logContext.lcInExtX, m_logContext.lcInExtY); }
    CSize GetResolutionImpl() override;
    CString GetNameImpl() override;

    // The steps of initialisation; false stops it.
    bool LoadDriver();
    bool BindEntries();
    bool BuildContext();
    // Closes an open context, unloads the library and clears every member.
    void Reset();

    wintab::IWintabLoader& m_loader;
    wintab::LOGCONTEXTW m_logContext;
    HCTX m_hCtx = nullptr;
    bool m_isWinTabAvail = false;
    bool m_isActive = false;
    wintab::IWintabDriver* m_hInstance = nullptr;
    // The bound entry points: the loaded library while all four are bound.
    wintab::IWintabDriver* m_procs = nullptr;
};
