// Places a dialog over an owner window under X11, for the owner tests:
// prints the owner's window id, the dialog's WM_TRANSIENT_FOR and the
// dialog's position after RunModalForOwner showed it.
#include "OwnerWindow.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The WM_TRANSIENT_FOR of a window, read straight from the X server.
unsigned long TransientFor(unsigned long window)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) return 0;
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    unsigned long owner = 0;
    if (reply && xcb_get_property_value_length(reply) >= 4)
        owner = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
    std::free(reply);
    xcb_disconnect(connection);
    return owner;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget owner;
    owner.setGeometry(100, 100, 400, 300);
    owner.show();
    QApplication::processEvents();
    const auto ownerId = static_cast<std::int64_t>(owner.winId());

    QDialog dialog;
    dialog.resize(200, 100);
    QTimer::singleShot(300, &dialog, [&] {
        QApplication::processEvents();
        QApplication::sync();
        std::printf("owner=%lu\ntransient=%lu\n", static_cast<unsigned long>(ownerId),
                    TransientFor(static_cast<unsigned long>(dialog.winId())));
        std::printf("pos=%d,%d\n", dialog.frameGeometry().x(), dialog.frameGeometry().y());
        dialog.done(7);
    });
    const int result = corla::RunModalForOwner(&dialog, ownerId);
    std::printf("result=%d\n", result);
    return 0;
}
