/*
 * Lets Space and the arrow keys act as the left button and the mouse, and finds files in the
 * program's own folders. Key presses become posted mouse messages at the cursor's position, or
 * cursor moves; the step width and the time of the last Space press are kept between calls and
 * shared by all windows.
 */
#include "KeyboardMouse.h"

#include "AppLogging.h"

#include <mfcwnd/CWnd.h>
#include <mfcwnd/WinDefs.h>
#include <winapi/Files.h>
#include <winapi/KeyState.h>

#include <QCursor>
#include <QGuiApplication>
#include <QStyleHints>
#include <QWidget>

#include <chrono>
#include <filesystem>

namespace {

// The client and non-client button messages lie the same distance apart, 0x0201 - 0x00A1 = 0x0160,
// so one subtraction turns down, up and double-click alike into their non-client twins.
constexpr UINT kNonClientOffset = WM_LBUTTONDOWN - WM_NCLBUTTONDOWN;
// The hit-test code outside the window (it has no frame of its own).
constexpr WPARAM kHitNowhere = 0;

// The two values kept between keys, for all windows.
int g_ArrowStep = 1;
DWORD g_SpaceTime = 0;

// The time of the message being handled, in milliseconds.
DWORD MessageTime()
{
    using namespace std::chrono;
    // Cut to 32 bits, the count wraps after about 49.7 days; only differences between two readings
    // mean anything.
    return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

LPARAM PackPoint(int x, int y)
{
    // The WORD casts keep a negative coordinate, as on a monitor left of the primary one, out of
    // the other half: (-5, 10) packs to 0x000AFFFB.
    return static_cast<LPARAM>(static_cast<DWORD>(static_cast<WORD>(x)) |
                               (static_cast<DWORD>(static_cast<WORD>(y)) << 16));
}

}  // namespace

void PostMouseMessageAtCursor(HWND hwnd, UINT message)
{
    CWnd* wnd = CWnd::FromHandle(hwnd);
    QWidget* widget = mfcwnd::WidgetOf(hwnd);
    if (!wnd || !widget) return;
    const QPoint screen = QCursor::pos();
    const QPoint client = widget->mapFromGlobal(screen);
    if (widget->rect().contains(client)) {
        WPARAM keys = 0;
        if (GetKeyState(VK_CONTROL) & 0x8000) keys |= MK_CONTROL;
        if (GetKeyState(VK_SHIFT) & 0x8000) keys |= MK_SHIFT;
        wnd->PostMessage(message, keys, PackPoint(client.x(), client.y()));
    } else {
        // Non-client messages carry screen coordinates, unlike the client ones above.
        wnd->PostMessage(message - kNonClientOffset, kHitNowhere, PackPoint(screen.x(), screen.y()));
    }
}

void EmulateMouseFromKeyboard(HWND hwnd, UINT message, UINT key, LPARAM flags)
{
    const bool arrow = key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN;
    if (message == WM_KEYDOWN && key == VK_SPACE) {
        if (flags & (LPARAM(1) << 30)) return;  // auto-repeat
        const DWORD t = MessageTime();
        const auto doubleClick = static_cast<DWORD>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
        // With an interval of 400 ms, presses at 1000 and 1300 give a button-down and then a
        // double-click. The first comparison keeps the unsigned subtraction from underflowing
        // after the clock has wrapped.
        PostMouseMessageAtCursor(hwnd,
                                 t > g_SpaceTime && t - g_SpaceTime < doubleClick ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN);
        g_SpaceTime = t;
    } else if (message == WM_KEYDOWN && arrow) {
        QPoint p = QCursor::pos();
        if (key == VK_LEFT) p.rx() -= g_ArrowStep;
        if (key == VK_UP) p.ry() -= g_ArrowStep;
        if (key == VK_RIGHT) p.rx() += g_ArrowStep;
        if (key == VK_DOWN) p.ry() += g_ArrowStep;
        QCursor::setPos(p);
        // A held arrow key moves the cursor by 1, 2, 3 pixels and so on, 6 after three messages;
        // releasing any arrow key starts again at 1.
        ++g_ArrowStep;
    } else if (message == WM_KEYUP && key == VK_SPACE) {
        PostMouseMessageAtCursor(hwnd, WM_LBUTTONUP);
    } else if (message == WM_KEYUP && arrow) {
        g_ArrowStep = 1;
    }
}

bool FindFileOnSearchPath(const CString& name, CString& path)
{
    const std::string plain = name.ToUtf8();
    if (plain.empty() || plain == "." || plain == ".." || plain.find_first_of("/\\:") != std::string::npos)
        return false;
    // The first folder holding a regular file of that name wins; path is written only on success.
    for (const CString& folder : {GetStartupFolder(), GetAppDataFolder()}) {
        if (folder.IsEmpty()) continue;
        const std::filesystem::path candidate = winapi::ToFsPath(folder.GetString()) / winapi::ToFsPath(name.GetString());
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec)) {
            path = winapi::FromFsPath(candidate).c_str();
            return true;
        }
    }
    return false;
}
