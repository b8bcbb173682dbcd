// Corla's windows over the owner program's window: attaching a window to the
// foreign owner, centring over it, keeping windows inside the work area of
// their screen, and a modal run that keeps Corla's event loop going.
//
// Rectangles are screen rectangles in the system's form (left, top, right,
// bottom; right and bottom exclusive). Ownership is an X11 transient-for
// relation to the foreign window id; on other platforms SetWindowOwner logs
// that it is not available and the rest still places and runs the window.
#pragma once

#include <winapi/wintypes.h>

#include <cstdint>

class QDialog;
class QWidget;

namespace corla {

// Makes the foreign window `owner` the owner (transient parent) of the
// widget's window. False when ownership is not available here.
bool SetWindowOwner(QWidget* window, std::int64_t owner);

// Moves the window so that it is centred over the owner's rectangle (first
// clamped to its work area), then clamps the result to its work area.
void CenterOverWindow(QWidget* window, std::int64_t owner);

// Moves the window inside the work area of its screen. False without a window.
bool KeepWindowOnScreen(QWidget* window);

// Moves `rect` inside `workArea` keeping its size; a rectangle larger than
// the work area goes to its left or top edge.
void ClampToWorkArea(RECT& rect, const RECT& workArea);
// The same, with the work area of the screen nearest the rectangle.
void ClampToWorkArea(RECT& rect);

// The rectangle `window` moved so that it is centred over `owner` (halves
// truncated toward zero); the size is kept.
RECT CenterRect(const RECT& window, const RECT& owner);

// The available area of the screen nearest the rectangle.
RECT WorkAreaNearest(const RECT& rect);

// Shows the widget owned by `owner`, centred over it, and pumps events until
// it is hidden; returns the dialog's result (0 for a widget that is not a
// dialog). An owner of 0 is an internal error.
int RunModalForOwner(QWidget* widget, std::int64_t owner);

// Runs the dialog with RunModalForOwner when it has no parent and there is
// an owner window, else with exec.
int ExecDialog(QDialog* dialog, bool hasParent);

}  // namespace corla
