// The desktop's top-level windows, read from the X server named by DISPLAY
// (the window manager's client list, or the root window's children when no
// window manager runs). Without an X server there are none: no window is
// found and nothing is raised.
#pragma once

#include <QRect>
#include <QString>

#include <cstdint>
#include <vector>

namespace vtcrash {

struct TopWindow {
    unsigned long id = 0;
    QString title;
    std::uint32_t processId = 0;  // 0 when the window does not say
    QRect frame;                  // in root-window coordinates
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
};

// In stacking order when the window manager gives one, else in the X
// server's order.
std::vector<TopWindow> ListTopWindows();

// The first window whose title contains `text`, or null.
const TopWindow* FindWindowWithTitle(const std::vector<TopWindow>& windows, const QString& text);

// Raises the window and asks the window manager to activate it.
void RaiseTopWindow(unsigned long id);

}  // namespace vtcrash
