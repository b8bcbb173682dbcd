// Where the error reporter meets the windows: message boxes and the beep
// (through a replaceable presenter) and the post to the main window. The
// window layer installs the hook; tests install a presenter to see what
// would have been shown.
#pragma once

#include <mfc/CString.h>
#include <winapi/winuser.h>

#include <functional>

class QWidget;

namespace plotix_err {

class IMessagePresenter {
public:
    virtual ~IMessagePresenter() = default;
    // Shows a modal box with the text and caption; `style` holds the MB_
    // bits of its buttons and icon, `owner` is the owning window or null.
    // Returns the button pressed (IDOK, IDCANCEL, IDYES, IDNO) or 0 when
    // the box could not be shown.
    virtual int ShowMessageBox(const CString& text, const CString& caption, UINT style, QWidget* owner) = 0;
    // Sounds the beep of a box type (MB_ICONEXCLAMATION and the like).
    virtual void Beep(UINT type) = 0;
};

// Replaces the presenter and returns the previous one (null stands for the
// built-in one, which shows Qt message boxes). The caller keeps ownership.
IMessagePresenter* SetMessagePresenter(IMessagePresenter* presenter);

// Through the current presenter. The built-in one shows nothing without a
// display (see HasDisplay) and then answers IDOK.
int ShowMessageBox(const CString& text, const CString& caption, UINT style, QWidget* owner);
void MessageBeep(UINT type);

// True when windows can be shown: a Qt widget application runs on a real
// display platform (not "offscreen" or "minimal").
bool HasDisplay();

// The window that owns a box shown now: the active modal or active window
// of the application, when there is a display and the caller is the
// user-interface thread; null otherwise.
QWidget* GetSafeOwner();

// Posts a window message to the main window of the calling thread; the
// hook answers false when there is none. Without a hook nothing is posted.
using PostToMainWindowFn = std::function<bool(UINT message, WPARAM wParam, LPARAM lParam)>;
void SetPostToMainWindowHook(PostToMainWindowFn hook);
bool PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace plotix_err
