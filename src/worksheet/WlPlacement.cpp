// Placement of the worksheet layer's dialogs.
#include "worksheet/WlPlacement.h"

#include <mfcwnd/CWnd.h>
#include <mfcwnd/OwnerDraw.h>

namespace wkslib2 {

namespace {
constexpr const char16_t* kSettings = u"Settings";
constexpr const char16_t* kLeft = u"DlgPosLeft";
constexpr const char16_t* kTop = u"DlgPosTop";
}  // namespace

void DefaultDialogPosition(int clientLeft, int clientTop, int clientRight, int clientBottom, int width, int height,
                           int& x, int& y)
{
    // With a client area from 0 to 1000 and a width of 301 this gives 500 - 150 = 350.
    x = (clientLeft + clientRight) / 2 - width / 2;
    y = (clientTop + clientBottom) / 2 - height / 2;
}

void ClampDialogPosition(int& x, int& y, int width, int height, int screenWidth, int screenHeight)
{
    // For a dialog 400 wide on a screen of 1920, 1800 becomes 1520. One 2000 wide at 0 goes to
    // -80, where its right edge meets the screen's.
    if (x < 0) x = 0;
    else if (x > screenWidth - width) x = screenWidth - width;
    if (y < 0) y = 0;
    else if (y > screenHeight - height) y = screenHeight - height;
}

void PlaceDialog(CWnd* parent, CWnd* dialog)
{
    if (!dialog) return;
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
    RECT client{0, 0, screenWidth, screenHeight};
    if (parent) {
        parent->GetClientRect(&client);
        POINT topLeft{client.left, client.top}, bottomRight{client.right, client.bottom};
        // Stored and default positions are both in screen coordinates, so the client corners are
        // converted first.
        parent->ClientToScreen(&topLeft);
        parent->ClientToScreen(&bottomRight);
        client = RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    }
    RECT window{};
    dialog->GetWindowRect(&window);
    const int width = window.right - window.left, height = window.bottom - window.top;
    int x = 0, y = 0;
    DefaultDialogPosition(client.left, client.top, client.right, client.bottom, width, height, x, y);
    // The centre serves as the default for a value that is not stored; left and top are looked up
    // one by one.
    x = wlRegGetInt(kSettings, kLeft, x);
    y = wlRegGetInt(kSettings, kTop, y);
    // Clamped after the lookup, since the stored corner may come from a smaller dialog or a larger
    // screen.
    ClampDialogPosition(x, y, width, height, screenWidth, screenHeight);
    dialog->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void StoreDialogPosition(CWnd* window)
{
    if (!window) return;
    RECT r{};
    window->GetWindowRect(&r);
    wlRegSetInt(kSettings, kLeft, r.left);
    wlRegSetInt(kSettings, kTop, r.top);
}

}  // namespace wkslib2
