/*
 * Reads window properties through Xlib and turns them into TopWindow records, and sends the
 * request that activates one window. Each public call that needs the server opens a connection of
 * its own through DisplayPtr and closes it on return, so only window ids and copied values outlive
 * the call. Property does the raw reading, Title, HasWmState and Describe interpret it, and
 * ListTopWindows decides which windows are described.
 */
#include "TopWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <QByteArray>


namespace vtcrash {

namespace {

// The length is counted in 32-bit units, so one read returns at most 65536 * 4 = 262144 bytes and
// a longer property is cut there.
constexpr long kMaxPropertyLongs = 1 << 16;

// Windows vanish while they are read: their errors are ignored.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// Our own connection, with errors ignored while it is open.
class DisplayPtr {
public:
    DisplayPtr()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) return;
        // Xlib's error handler belongs to the whole process, and the default one ends the program
        // on a protocol error. It is replaced before the connection is opened and put back by the
        // destructor.
        m_previous = XSetErrorHandler(IgnoreErrors);
        m_handlerSet = true;
        m_display = XOpenDisplay(nullptr);
    }
    ~DisplayPtr()
    {
        // Closing the connection still synchronises with the server and can deliver late errors,
        // so the old handler comes back only afterwards.
        if (m_display) XCloseDisplay(m_display);
        if (m_handlerSet) XSetErrorHandler(m_previous);
    }
    DisplayPtr(const DisplayPtr&) = delete;
    DisplayPtr& operator=(const DisplayPtr&) = delete;
    explicit operator bool() const { return m_display != nullptr; }
    Display* get() const { return m_display; }

private:
    Display* m_display = nullptr;
    XErrorHandler m_previous = nullptr;
    // Kept apart from m_display because the handler is already replaced when opening the display
    // fails, and has to be restored then too.
    bool m_handlerSet = false;
};

// A property's items (8, 16 or 32 bits each; 32-bit items come as longs).
template <typename T>
std::vector<T> Property(Display* display, Window window, Atom property, Atom type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<T> items;
    if (XGetWindowProperty(display, window, property, 0, kMaxPropertyLongs, False, type, &actualType, &format, &count,
                           &after, &data) != Success)
        return items;
    // If the property is missing or has another type than the one asked for, Xlib reports no
    // items, and the caller gets an empty vector.
    if (data && actualType != None && count > 0) {
        if (format == 32) {
            // Xlib hands out 32-bit items as an array of C longs, which are 8 bytes wide on 64-bit
            // Linux, so stepping through them as 32-bit integers would read the wrong values.
            const long* values = reinterpret_cast<const long*>(data);
            for (unsigned long i = 0; i < count; ++i) items.push_back(static_cast<T>(values[i]));
        } else if (format == 8) {
            for (unsigned long i = 0; i < count; ++i) items.push_back(static_cast<T>(data[i]));
        }
    }
    if (data) XFree(data);
    return items;
}

Atom Intern(Display* display, const char* name) { return XInternAtom(display, name, False); }

QString Title(Display* display, Window window)
{
    // The UTF-8 title is preferred; the older WM_NAME, which may be in another encoding, is
    // converted only when that one is absent or empty.
    const auto utf8 = Property<char>(display, window, Intern(display, "_NET_WM_NAME"), Intern(display, "UTF8_STRING"));
    if (!utf8.empty()) return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size()));
    XTextProperty text{};
    QString title;
    if (XGetWMName(display, window, &text) && text.value) {
        char** list = nullptr;
        int count = 0;
        // Negative results are errors. A positive one counts characters that could not be
        // converted, and the list is still usable then.
        if (Xutf8TextPropertyToTextList(display, &text, &list, &count) >= Success && list && count > 0)
            title = QString::fromUtf8(list[0]);
        if (list) XFreeStringList(list);
        XFree(text.value);
    }
    return title;
}

bool HasWmState(Display* display, Window window)
{
    // A window manager puts WM_STATE on the client windows it manages, so its presence tells a
    // client from a frame. The type does not matter here.
    return !Property<long>(display, window, Intern(display, "WM_STATE"), AnyPropertyType).empty();
}

// The client window inside a frame of the window manager, or the window.
Window ClientOf(Display* display, Window window, int depth = 0)
{
    // The search starts at depth 0 and stops at depth 3, which bounds the number of requests made
    // for one deep window tree.
    if (HasWmState(display, window) || depth > 2) return window;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i) {
            const Window inner = ClientOf(display, children[i], depth + 1);
            // ClientOf also returns a window in which it found nothing, so the result is tested
            // again before it counts as a client.
            if (HasWmState(display, inner)) found = inner;
        }
        if (children) XFree(children);
    }
    return found ? found : window;
}

TopWindow Describe(Display* display, Window window)
{
    TopWindow top;
    top.id = window;
    top.title = Title(display, window);
    const auto pid = Property<long>(display, window, Intern(display, "_NET_WM_PID"), XA_CARDINAL);
    if (!pid.empty()) top.processId = static_cast<std::uint32_t>(pid[0]);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes)) {
        int x = 0, y = 0;
        Window child = 0;
        // The position in the attributes is relative to the parent, which may be a frame, so the
        // window's own corner (0, 0) is translated to root coordinates instead.
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
        top.frame = QRect(x, y, attributes.width, attributes.height);
        top.visible = attributes.map_state == IsViewable;
    }
    const auto wmState = Property<long>(display, window, Intern(display, "WM_STATE"), AnyPropertyType);
    if (!wmState.empty() && wmState[0] == IconicState) top.minimized = true;
    const auto states = Property<Atom>(display, window, Intern(display, "_NET_WM_STATE"), XA_ATOM);
    bool vertical = false, horizontal = false;
    for (const Atom state : states) {
        if (state == Intern(display, "_NET_WM_STATE_HIDDEN")) top.minimized = true;
        if (state == Intern(display, "_NET_WM_STATE_MAXIMIZED_VERT")) vertical = true;
        if (state == Intern(display, "_NET_WM_STATE_MAXIMIZED_HORZ")) horizontal = true;
    }
    // A window stretched in one direction only does not count as maximized.
    top.maximized = vertical && horizontal;
    return top;
}

}  // namespace

std::vector<TopWindow> ListTopWindows()
{
    std::vector<TopWindow> windows;
    const DisplayPtr display;
    if (!display) return windows;
    Display* d = display.get();
    const Window root = DefaultRootWindow(d);
    auto clients = Property<Window>(d, root, Intern(d, "_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
    if (clients.empty()) clients = Property<Window>(d, root, Intern(d, "_NET_CLIENT_LIST"), XA_WINDOW);
    // With no client list from a window manager, the root's children are taken, each replaced by
    // the client found inside it.
    if (clients.empty()) {
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(d, root, &rootReturn, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count; ++i) clients.push_back(ClientOf(d, children[i]));
            if (children) XFree(children);
        }
    }
    // A window that vanished meanwhile still gets an entry, with the defaults for whatever could
    // not be read.
    for (const Window window : clients) windows.push_back(Describe(d, window));
    return windows;
}

const TopWindow* FindWindowWithTitle(const std::vector<TopWindow>& windows, const QString& text)
{
    // The match is case-sensitive. The result points into the caller's vector and is valid only as
    // long as that vector is unchanged.
    for (const TopWindow& window : windows)
        if (!window.title.isEmpty() && window.title.contains(text)) return &window;
    return nullptr;
}

void RaiseTopWindow(unsigned long id)
{
    const DisplayPtr display;
    if (!display) return;
    Display* d = display.get();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = Intern(d, "_NET_ACTIVE_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // from a pager: honoured without a user time
    event.xclient.data.l[1] = CurrentTime;
    // Window managers listen for this message on the root window with these two masks, so it is
    // sent there and not to the window itself.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // The direct raise also works when no window manager is there to act on the message.
    XRaiseWindow(d, id);
    XFlush(d);
}

}  // namespace vtcrash
