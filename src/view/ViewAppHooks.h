// What the view takes from the application above it: the keyboard's mouse
// emulation and the question whether to stop a long operation. The
// application installs them once with InstallViewAppHooks, which also makes
// the status-bar gauge the one that every progress report shows (see
// objects/PlxProgress.h); until then keys only reach the tool and gauges
// show nothing.
#pragma once

#include <mfcwnd/WinDefs.h>
#include <winapi/wintypes.h>

struct ViewAppHooks {
    // The keyboard's stand-in for the mouse, given the view's key messages.
    void (*emulateMouse)(HWND window, UINT message, UINT key, LPARAM flags) = nullptr;
    // Pumps the pending input; a key press or click asks "The current
    // operation was interrupted.  Do you wish to:"; true when the user
    // chose to abort.
    BOOL (*checkUserCancel)() = nullptr;
};

// Installs the hooks and the status-bar gauges; null takes them away.
void InstallViewAppHooks(const ViewAppHooks* hooks);
const ViewAppHooks* GetViewAppHooks();
