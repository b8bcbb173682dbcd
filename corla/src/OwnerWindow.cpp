#include "OwnerWindow.h"

#include "Exceptions.h"
#include "Log.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>

namespace corla {
namespace {

RECT ToRect(const QRect& r) { return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

LONG Width(const RECT& r) { return r.right - r.left; }
LONG Height(const RECT& r) { return r.bottom - r.top; }

bool OwnershipAvailable() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

std::map<std::int64_t, QWindow*>& ForeignWindows()
{
    static std::map<std::int64_t, QWindow*> windows;
    return windows;
}

// Run as the application object goes, while its platform is still there.
void DeleteForeignWindows()
{
    for (auto& [owner, window] : ForeignWindows()) delete window;
    ForeignWindows().clear();
}

// The foreign windows of owner ids, made once each and kept for the life of
// the application (they are the transient parents of Corla's windows).
QWindow* ForeignWindow(std::int64_t owner)
{
    auto& windows = ForeignWindows();
    auto found = windows.find(owner);
    if (found != windows.end()) return found->second;
    if (windows.empty()) qAddPostRoutine(DeleteForeignWindows);
    QWindow* window = QWindow::fromWinId(static_cast<WId>(owner));
    windows.emplace(owner, window);
    return window;
}

// The foreign window's rectangle on the screen, asked of the X server (Qt
// does not know the geometry of a window it did not make). False when the
// window does not exist.
bool ForeignRect(std::int64_t owner, RECT& rect)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    bool found = false;
    if (!xcb_connection_has_error(connection)) {
        const auto window = static_cast<xcb_window_t>(owner);
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
        if (geometry) {
            xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
                connection, xcb_translate_coordinates(connection, window, geometry->root, 0, 0), nullptr);
            if (origin) {
                rect = RECT{origin->dst_x, origin->dst_y, origin->dst_x + geometry->width, origin->dst_y + geometry->height};
                found = true;
            }
            std::free(origin);
        }
        std::free(geometry);
    }
    xcb_disconnect(connection);
    return found;
}

RECT FrameRect(const QWidget* window) { return ToRect(window->frameGeometry()); }

void MoveFrameTo(QWidget* window, const RECT& rect) { window->move(rect.left, rect.top); }

}  // namespace

bool SetWindowOwner(QWidget* window, std::int64_t owner)
{
    if (!window) return false;
    if (!OwnershipAvailable()) {
        Log(shr::LOG_INFO, QStringLiteral("Window ownership is not available on the platform \"%1\".")
                               .arg(QGuiApplication::platformName()));
        return false;
    }
    QWindow* foreign = ForeignWindow(owner);
    if (!foreign) return false;
    window->winId();  // the native window must exist to take an owner
    QWindow* handle = window->windowHandle();
    if (!handle) return false;
    // X11 reads the owner when the window is mapped: a shown window is mapped again.
    const bool visible = window->isVisible();
    if (visible) window->hide();
    handle->setTransientParent(foreign);
    if (visible) window->show();
    return true;
}

void ClampToWorkArea(RECT& rect, const RECT& workArea)
{
    const LONG width = Width(rect);
    const LONG height = Height(rect);
    rect.left = std::max(workArea.left, std::min(rect.left, workArea.right - width));
    rect.top = std::max(workArea.top, std::min(rect.top, workArea.bottom - height));
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
}

RECT WorkAreaNearest(const RECT& rect)
{
    const QRect area(QPoint(rect.left, rect.top), QSize(Width(rect), Height(rect)));
    QScreen* nearest = nullptr;
    qint64 bestShared = 0;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect geometry = screen->geometry();
        const QRect overlap = geometry.intersected(area);
        const qint64 shared = overlap.isEmpty() ? 0 : qint64(overlap.width()) * overlap.height();
        const qint64 dx = std::max<qint64>({0, qint64(geometry.left()) - rect.right, qint64(rect.left) - geometry.right()});
        const qint64 dy = std::max<qint64>({0, qint64(geometry.top()) - rect.bottom, qint64(rect.top) - geometry.bottom()});
        const qint64 distance = dx * dx + dy * dy;
        if (shared > bestShared) {
            nearest = screen;
            bestShared = shared;
        } else if (bestShared == 0 && distance < bestDistance) {
            nearest = screen;
            bestDistance = distance;
        }
    }
    return nearest ? ToRect(nearest->availableGeometry()) : rect;
}

void ClampToWorkArea(RECT& rect) { ClampToWorkArea(rect, WorkAreaNearest(rect)); }

RECT CenterRect(const RECT& window, const RECT& owner)
{
    RECT moved = window;
    moved.left = owner.left + (Width(owner) - Width(window)) / 2;
    moved.top = owner.top + (Height(owner) - Height(window)) / 2;
    moved.right = moved.left + Width(window);
    moved.bottom = moved.top + Height(window);
    return moved;
}

void CenterOverWindow(QWidget* window, std::int64_t owner)
{
    if (!window) return;
    RECT ownerRect{};
    if (!OwnershipAvailable() || owner == 0 || !ForeignRect(owner, ownerRect)) {
        KeepWindowOnScreen(window);
        return;
    }
    ClampToWorkArea(ownerRect);
    RECT moved = CenterRect(FrameRect(window), ownerRect);
    ClampToWorkArea(moved);
    MoveFrameTo(window, moved);
}

bool KeepWindowOnScreen(QWidget* window)
{
    if (!window) return false;
    const RECT frame = FrameRect(window);
    RECT rect = frame;
    ClampToWorkArea(rect);
    // A window that is on the screen stays where it is: moved by a frame
    // that its window manager has not drawn yet, it would go one frame lower.
    if (rect.left != frame.left || rect.top != frame.top) MoveFrameTo(window, rect);
    return true;
}

int RunModalForOwner(QWidget* widget, std::int64_t owner)
{
    if (owner == 0) ThrowInternal(u"src/QtDialogHelpers.cpp", 22);
    SetWindowOwner(widget, owner);
    widget->show();
    CenterOverWindow(widget, owner);
    while (widget->isVisible()) QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    const auto* dialog = qobject_cast<const QDialog*>(widget);
    return dialog ? dialog->result() : 0;
}

int ExecDialog(QDialog* dialog, bool hasParent)
{
    const std::int64_t owner = GetOwnerWindow();
    if (!hasParent && owner != 0) return RunModalForOwner(dialog, owner);
    return dialog->exec();
}

}  // namespace corla
