/*
 * Runs window objects on top of Qt widgets. A Qt event reaches the bridge of a widget, which turns
 * it into a message for the owning CWnd; the message goes through DispatchMessage, WindowProc and
 * OnWndMsg to a handler, and Default leads from there back to Qt's own handling. A handle is the
 * widget's address, and three tables keyed by that address tell which handles are valid, which
 * CWnd owns a widget and which temporary objects stand in for unowned ones. Widgets are deleted
 * later, not at once, since most calls come from inside their events.
 */
#include <mfcwnd/CWnd.h>
#include <mfcwnd/OwnerDraw.h>
#include <mfcwnd/Controls.h>
#include <winapi/VirtualKeys.h>

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimerEvent>
#include <QWheelEvent>
#include <QWidget>

#include <xcb/xcb.h>

#include <climits>
#include <cstdlib>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// The control id is kept on the widget, not in the CWnd, so it survives when another object takes
// the widget over with Attach or SubclassDlgItem.
const char* const kCtrlIdProperty = "plxCtrlId";
// Marks a widget whose destroyed signal is already connected, so repeated HandleOf calls add no
// second connection.
const char* const kHookedProperty = "plxHooked";

// The widgets that count as windows. WidgetOf consults this set before it gives a pointer back, so
// a widget must leave it as soon as its window is destroyed, even though Qt deletes the widget
// later.
std::unordered_set<const QWidget*>& Known()
{
    static std::unordered_set<const QWidget*> known;
    return known;
}

// The CWnd bound to each widget. The pointers own nothing: Unbind takes the entry out before the
// CWnd goes away.
std::unordered_map<const QWidget*, CWnd*>& Owners()
{
    static std::unordered_map<const QWidget*, CWnd*> owners;
    return owners;
}

// The temporary objects that FromHandle made for widgets without an owner. This table owns them,
// so a caller must not delete such a pointer.
std::unordered_map<const QWidget*, std::unique_ptr<CWnd>>& Wrappers()
{
    static std::unordered_map<const QWidget*, std::unique_ptr<CWnd>> wrappers;
    return wrappers;
}

// Ends the temporary object of a widget; pointers that FromHandle gave out for it are invalid
// afterwards.
void DropWrapper(const QWidget* w)
{
    auto it = Wrappers().find(w);
    if (it == Wrappers().end()) return;
    // Moved out first, so the table no longer holds the entry by the time the object is destroyed
    // at the end of the function.
    std::unique_ptr<CWnd> wrapper = std::move(it->second);
    Wrappers().erase(it);
    wrapper->Detach();
}

void Forget(const QWidget* w)
{
    Known().erase(w);
    DropWrapper(w);
}

CWinThread* g_thread = nullptr;

// Each coordinate keeps just its low 16 bits, x in the low word: (-1, -1) becomes 0xFFFFFFFF.
// ParamPoint is the way back.
LPARAM PointParam(int x, int y)
{
    return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)));
}

// The cast to short restores the sign: a low word of 0xFFFB becomes -5, not 65531. Negative values
// are normal while dragging outside a window or on a screen left of the main one.
CPoint ParamPoint(LPARAM lParam)
{
    return CPoint(static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lParam))),
                  static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam))));
}

UINT KeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
{
    UINT k = 0;
    if (buttons & Qt::LeftButton) k |= MK_LBUTTON;
    if (buttons & Qt::RightButton) k |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) k |= MK_MBUTTON;
    if (mods & Qt::ShiftModifier) k |= MK_SHIFT;
    if (mods & Qt::ControlModifier) k |= MK_CONTROL;
    return k;
}

// Virtual-key code of a Qt key.
UINT VirtualKey(int key)
{
    // Letters and digits have their upper-case character code as key code: Key_C gives 'A' + 2 =
    // 0x43.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<UINT>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<UINT>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Pause: return VK_PAUSE;
    case Qt::Key_CapsLock: return VK_CAPITAL;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Print: return VK_SNAPSHOT;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_Plus: return VK_OEM_PLUS;
    case Qt::Key_Comma: return VK_OEM_COMMA;
    case Qt::Key_Minus: return VK_OEM_MINUS;
    case Qt::Key_Period: return VK_OEM_PERIOD;
    // The key message is still sent for a key without a code here, with wParam 0.
    default: return 0;
    }
}

UINT ButtonMessage(Qt::MouseButton button, UINT left, UINT right, UINT middle)
{
    switch (button) {
    case Qt::LeftButton: return left;
    case Qt::RightButton: return right;
    case Qt::MiddleButton: return middle;
    // Other mouse buttons have no message; TranslateEvent sees WM_NULL and leaves the event to Qt.
    default: return WM_NULL;
    }
}

// Whether the X server has the key down now (a key that a release event
// names but that is still held is repeating); false off X11.
bool KeyDownOnServer(quint32 keycode)
{
    // A connection of its own, opened at the first call and kept for the rest of the process. A
    // failed attempt or another platform is remembered as null too, so neither is tried again.
    static xcb_connection_t* const connection = [] {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) return static_cast<xcb_connection_t*>(nullptr);
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (!xcb_connection_has_error(c)) return c;
        xcb_disconnect(c);
        return static_cast<xcb_connection_t*>(nullptr);
    }();
    // The reply holds 256 bits, so a larger code would read past its 32 bytes.
    if (!connection || keycode == 0 || keycode > 255) return false;
    xcb_query_keymap_reply_t* keymap = xcb_query_keymap_reply(connection, xcb_query_keymap(connection), nullptr);
    // One bit for each key code: code 38 is bit 6 of byte 4. A failed query gives no reply and
    // counts as "not down".
    const bool pressed = keymap && (keymap->keys[keycode / 8] & (1u << (keycode % 8)));
    // xcb hands the reply over as malloc memory that the caller must free; free accepts the null
    // of a failed query.
    std::free(keymap);
    return pressed;
}

// Whether a key event belongs to a held key's repeats. X11 sends each
// repeat as a release and a press of the same time; Qt marks them as
// repeats only when it sees the press before it hands on the release, so
// a release of a key that the server still has down is a repeat too, and
// so is the press of the same time that follows it. One event goes
// through here once for each object that filters or receives it: the
// answer is kept for it.
bool HeldKeyRepeats(const QKeyEvent& e)
{
    // The address alone doesn't identify an event, because a later event can lie at the same
    // place; type, key, repeat flag and time are compared as well.
    struct Seen {
        const QKeyEvent* event = nullptr;
        QEvent::Type type = QEvent::None;
        int key = 0;
        bool autoRepeat = false;
        ulong time = 0;
        bool operator==(const Seen&) const = default;
    };
    static Seen last;
    static bool lastAnswer = false;
    static std::unordered_map<quint32, ulong> repeatTimes;  // a key's last release that was a repeat
    const Seen seen{&e, e.type(), e.key(), e.isAutoRepeat(), e.timestamp()};
    if (seen == last) return lastAnswer;
    last = seen;
    const quint32 code = e.nativeScanCode();
    const auto repeat = repeatTimes.find(code);
    if (e.type() == QEvent::KeyPress) {
        // With a key held, a release at time 5000 finds the key still down and stores 5000; the
        // press that follows at 5000 matches and is a repeat. A press with another time is a new
        // one unless Qt marked it.
        lastAnswer = e.isAutoRepeat() || (repeat != repeatTimes.end() && repeat->second == e.timestamp());
    } else {
        lastAnswer = e.isAutoRepeat() || KeyDownOnServer(code);
        // A true release drops the stored time, so it can't match a later press of that key.
        if (lastAnswer) repeatTimes[code] = e.timestamp();
        else if (repeat != repeatTimes.end()) repeatTimes.erase(repeat);
    }
    return lastAnswer;
}

// Sits on the application object and so sees events before their target does. Answering true
// swallows the event; events without a message form pass untouched.
class MessageFilter : public QObject {
public:
    explicit MessageFilter(CWinThread* thread) : m_thread(thread) {}
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (!target->isWidgetType()) return false;
        MSG msg{};
        if (!mfcwnd::TranslateEvent(target, event, msg)) return false;
        return m_thread->PreTranslateMessage(&msg) != FALSE;
    }

private:
    CWinThread* m_thread;
};

}  // namespace

namespace mfcwnd {

// Registers the widget as a window and returns its handle, null for null. Use it, and not a bare
// cast, for a handle that others will look up: without the registration WidgetOf answers null.
HWND HandleOf(QWidget* widget)
{
    if (!widget) return nullptr;
    Known().insert(widget);
    if (!widget->property(kHookedProperty).toBool()) {
        widget->setProperty(kHookedProperty, true);
        // The signal comes while the widget is being destroyed, so the lambda uses the address
        // merely as a key and never calls the widget.
        QObject::connect(widget, &QObject::destroyed, [widget] {
            Forget(widget);
            Owners().erase(widget);
        });
    }
    return reinterpret_cast<HWND>(widget);
}

// Looks the address up without reading through it, so a handle whose widget is gone yields null
// instead of a crash.
QWidget* WidgetOf(HWND hwnd)
{
    auto* w = reinterpret_cast<QWidget*>(hwnd);
    return hwnd && Known().count(w) ? w : nullptr;
}

namespace {

// Whether deleteLater() was called on an object (Qt keeps the flag in the
// object's data, which only QObject and its subclasses may name).
struct DeletionFlag : QObject {
    static bool Queued(const QObject* object) { return (object->*(&DeletionFlag::d_ptr))->deleteLaterCalled; }
};

bool Alive(const QWidget* window)
{
    return window && window->isVisible() && !DeletionFlag::Queued(window);
}

}  // namespace

// The window a new dialog can belong to: the active one, else the main window, else none. Hidden
// windows and those waiting for deletion are passed over, since a widget's children are destroyed
// along with it.
QWidget* LiveOwnerWindow()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    QWidget* active = QApplication::activeWindow();
    if (active) active = active->window();
    if (Alive(active)) return active;
    CWnd* main = AfxGetMainWnd();
    QWidget* mainWidget = main ? main->GetWidget() : nullptr;
    if (mainWidget) mainWidget = mainWidget->window();
    return Alive(mainWidget) ? mainWidget : nullptr;
}

// Shrinks first, then moves. Without the shrinking, the upper bound of std::clamp could fall below
// the lower one, which is undefined. On a 1920 x 1080 area, a 400 x 300 window at (1800, -20)
// lands at (1520, 0).
QRect FitToScreen(const QRect& window, const QRect& available)
{
    if (available.isEmpty()) return window;
    const int w = std::min(window.width(), available.width());
    const int h = std::min(window.height(), available.height());
    const int x = std::clamp(window.x(), available.x(), available.x() + available.width() - w);
    const int y = std::clamp(window.y(), available.y(), available.y() + available.height() - h);
    return QRect(x, y, w, h);
}

// Gives the message form of key, mouse, wheel and context menu events; false means the event has
// none and stays with Qt. The same event can come here from the message filter and again from the
// bridge, so the translation must give the same result each time.
bool TranslateEvent(QObject* target, QEvent* event, MSG& msg)
{
    auto* widget = qobject_cast<QWidget*>(target);
    if (!widget) return false;
    msg = MSG{};
    // A cast that doesn't register the widget: for a target that never got a handle,
    // PreTranslateMessage finds no window to ask.
    msg.hwnd = reinterpret_cast<HWND>(widget);
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* e = static_cast<QKeyEvent*>(event);
        const bool down = event->type() == QEvent::KeyPress;
        // A held key repeats as key-downs with the repeat bit alone; the
        // release that X11 sends before each repeated press is no key-up.
        const bool held = HeldKeyRepeats(*e);
        if (!down && held) return false;
        const bool sys = (e->modifiers() & Qt::AltModifier) || e->key() == Qt::Key_F10 || e->key() == Qt::Key_Alt;
        msg.message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
        msg.wParam = VirtualKey(e->key());
        // The low 16 bits count repeats, at least 1. Bit 29 tells an Alt combination, bit 30 that
        // the key was down before, bit 31 a release. So a repeated press is 0x40000001 and a plain
        // release 0xC0000001.
        DWORD lp = static_cast<DWORD>(e->count() > 0 ? e->count() : 1) & 0xFFFF;
        if (held) lp |= 1u << 30;
        if (!down) lp |= (1u << 30) | (1u << 31);
        if (sys) lp |= 1u << 29;
        msg.lParam = static_cast<LPARAM>(lp);
        break;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        switch (event->type()) {
        case QEvent::MouseButtonPress: msg.message = ButtonMessage(e->button(), WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN); break;
        case QEvent::MouseButtonRelease: msg.message = ButtonMessage(e->button(), WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP); break;
        case QEvent::MouseButtonDblClick:
            msg.message = ButtonMessage(e->button(), WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK);
            break;
        default: msg.message = WM_MOUSEMOVE; break;
        }
        if (msg.message == WM_NULL) return false;
        msg.wParam = KeyState(e->buttons(), e->modifiers());
        msg.lParam = PointParam(e->pos().x(), e->pos().y());
        msg.pt = POINT{e->globalPos().x(), e->globalPos().y()};
        break;
    }
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        switch (event->type()) {
        case QEvent::NonClientAreaMouseButtonPress:
            msg.message = ButtonMessage(e->button(), WM_NCLBUTTONDOWN, WM_NCRBUTTONDOWN, WM_NCMBUTTONDOWN);
            break;
        case QEvent::NonClientAreaMouseButtonRelease:
            msg.message = ButtonMessage(e->button(), WM_NCLBUTTONUP, WM_NCRBUTTONUP, WM_NCMBUTTONUP);
            break;
        case QEvent::NonClientAreaMouseButtonDblClick:
            msg.message = ButtonMessage(e->button(), WM_NCLBUTTONDBLCLK, WM_NCRBUTTONDBLCLK, WM_NCMBUTTONDBLCLK);
            break;
        default: msg.message = WM_NCMOUSEMOVE; break;
        }
        if (msg.message == WM_NULL) return false;
        // Screen coordinates, because a point in the title bar or frame lies outside the client
        // area.
        msg.lParam = PointParam(e->globalPos().x(), e->globalPos().y());
        msg.pt = POINT{e->globalPos().x(), e->globalPos().y()};
        break;
    }
    case QEvent::ContextMenu: {
        // the screen point of the request; (-1, -1) when it came from the keyboard
        auto* e = static_cast<QContextMenuEvent*>(event);
        msg.message = WM_CONTEXTMENU;
        // Registers the widget, so that a handler can turn wParam back into a window.
        msg.wParam = reinterpret_cast<WPARAM>(HandleOf(widget));
        if (e->reason() == QContextMenuEvent::Keyboard)
            msg.lParam = PointParam(-1, -1);
        else
            msg.lParam = PointParam(e->globalPos().x(), e->globalPos().y());
        msg.pt = POINT{e->globalPos().x(), e->globalPos().y()};
        break;
    }
    case QEvent::Wheel: {
        auto* e = static_cast<QWheelEvent*>(event);
        msg.message = WM_MOUSEWHEEL;
        // Has to fit a signed 16-bit word. One notch down is usually -120, stored as 0xFF88, and
        // OnWndMsg reads it back through short.
        const int delta = std::clamp(e->angleDelta().y(), SHRT_MIN, SHRT_MAX);
        msg.wParam = MAKELONG(static_cast<WORD>(KeyState(e->buttons(), e->modifiers())), static_cast<WORD>(delta));
        const QPoint g = e->globalPosition().toPoint();
        msg.lParam = PointParam(g.x(), g.y());
        msg.pt = POINT{g.x(), g.y()};
        break;
    }
    default: return false;
    }
    // Key events carry no position, so the cursor's place is filled in.
    if (msg.pt.x == 0 && msg.pt.y == 0) {
        const QPoint c = QCursor::pos();
        msg.pt = POINT{c.x(), c.y()};
    }
    return true;
}

BridgeBase::~BridgeBase() = default;

// Sends an event to the owner as a message and returns what Qt should see as the event's result.
// The owner must be set. A handler that calls Default gets Qt's normal handling through CallBase,
// and that result counts; one that doesn't has replaced it.
bool BridgeBase::Dispatch(QWidget* self, QEvent* event)
{
    CWnd* owner = m_owner;
    MSG msg{};
    switch (event->type()) {
    case QEvent::DeferredDelete:
        // Qt's handling ends in `delete this`, so nothing of the bridge may be
        // touched after it; the widget has no override of its own for it.
        return static_cast<QObject*>(self)->QObject::event(event);
    case QEvent::Paint: msg.message = WM_PAINT; break;
    case QEvent::Close: msg.message = WM_CLOSE; break;
    case QEvent::FocusIn:
    case QEvent::FocusOut: {
        // wParam: the window that loses (or gains) the focus, when known
        msg.message = event->type() == QEvent::FocusIn ? WM_SETFOCUS : WM_KILLFOCUS;
        QWidget* other = QApplication::focusWidget();
        msg.wParam = other && other != self ? reinterpret_cast<WPARAM>(HandleOf(other)) : 0;
        break;
    }
    case QEvent::Resize: {
        msg.message = WM_SIZE;
        msg.lParam = PointParam(self->width(), self->height());
        break;
    }
    case QEvent::Timer: {
        // Maps Qt's timer number back to the id given to SetTimer. A number that isn't in the
        // table belongs to the widget's own timers, such as a blinking cursor, and goes to Qt.
        auto it = owner->m_timers.find(static_cast<QTimerEvent*>(event)->timerId());
        if (it == owner->m_timers.end()) return CallBaseFor(event);
        msg.message = WM_TIMER;
        msg.wParam = it->second;
        break;
    }
    default:
        if (!TranslateEvent(self, event, msg)) return CallBaseFor(event);
        break;
    }

    // A handler can cause further events for this same widget before it returns, for example by a
    // repaint or a modal dialog. Each level keeps its own state and puts the outer one back.
    QEvent* savedEvent = m_event;
    const bool savedCalled = m_baseCalled;
    const bool savedResult = m_baseResult;
    const bool savedPainting = m_painting;
    m_event = event;
    m_baseCalled = false;
    m_baseResult = false;
    m_painting = msg.message == WM_PAINT;
    owner->DispatchMessage(msg.message, msg.wParam, msg.lParam, true);
    // If no handler asked for Qt's handling, the message was dealt with: accepting the event keeps
    // Qt from passing it on to the parent widget.
    bool result = m_baseCalled ? m_baseResult : (event->accept(), true);
    // a window whose WM_CLOSE handler kept it (the user cancelled) stays open
    if (msg.message == WM_CLOSE && !m_baseCalled && m_owner) event->ignore();
    // The bridge still exists here even if the handler destroyed the window, because DestroyWindow
    // deletes the widget by deleteLater.
    m_event = savedEvent;
    m_baseCalled = savedCalled;
    m_baseResult = savedResult;
    m_painting = savedPainting;
    return result;
}

// Gives an event without a message straight to Qt. The state is saved as in Dispatch, since such
// an event can arrive in the middle of a message, and CallBase would otherwise mark the outer one
// as handled.
bool BridgeBase::CallBaseFor(QEvent* event)
{
    QEvent* savedEvent = m_event;
    const bool savedCalled = m_baseCalled;
    const bool savedResult = m_baseResult;
    m_event = event;
    m_baseCalled = false;
    const bool result = CallBase();
    m_event = savedEvent;
    m_baseCalled = savedCalled;
    m_baseResult = savedResult;
    return result;
}

}  // namespace mfcwnd

// --- CWnd

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() = default;

// Deleting the object removes its window too, but sends no WM_DESTROY: at this point the derived
// parts are gone and their handlers could not run. Call DestroyWindow first where they matter.
CWnd::~CWnd()
{
    *m_alive = false;
    // A temporary object merely points at a window that belongs to someone else.
    if (m_wrapper) return;
    QWidget* w = GetWidget();
    if (!w) {
        m_hWnd = nullptr;
        return;
    }
    Known().erase(w);
    Unbind();
    w->hide();
    // Not a direct delete, as the object may be deleted inside a handler of this very widget.
    w->deleteLater();
}

// Gives just a CWnd that is really bound to the widget and never creates one, so null can also
// mean an existing window without an object.
CWnd* CWnd::FromHandlePermanent(HWND hwnd)
{
    QWidget* w = mfcwnd::WidgetOf(hwnd);
    if (!w) return nullptr;
    auto it = Owners().find(w);
    return it == Owners().end() ? nullptr : it->second;
}

// Looks for the owner, then for an existing temporary object, and makes one last. A temporary
// result is valid until the widget goes or a CWnd is bound to it, so don't store it.
CWnd* CWnd::FromHandle(HWND hwnd)
{
    QWidget* w = mfcwnd::WidgetOf(hwnd);
    if (!w) return nullptr;
    if (CWnd* owner = FromHandlePermanent(hwnd)) return owner;
    auto it = Wrappers().find(w);
    if (it != Wrappers().end()) return it->second.get();
    auto wrapper = std::make_unique<CWnd>();
    wrapper->m_wrapper = true;
    wrapper->m_hWnd = hwnd;
    CWnd* result = wrapper.get();
    Wrappers().emplace(w, std::move(wrapper));
    return result;
}

QWidget* CWnd::CreateWidget(QWidget* parent, DWORD style, DWORD)
{
    Qt::WindowFlags flags;
    // Tested before WS_POPUP: with both styles the result is a child widget.
    if (style & WS_CHILD) {
        flags = Qt::Widget;
    } else if (style & WS_POPUP) {
        flags = Qt::Window | Qt::FramelessWindowHint;
    } else {
        flags = Qt::Window;
    }
    return new mfcwnd::Bridge<QWidget>(this, parent, flags);
}

// Makes this object the owner of the widget. The steps depend on their order: the temporary object
// and any former owner let go before the new entry is written, and PreSubclassWindow comes last so
// that an override finds m_hWnd set.
void CWnd::BindWidget(QWidget* widget)
{
    HWND h = mfcwnd::HandleOf(widget);
    DropWrapper(widget);
    auto it = Owners().find(widget);
    // The former owner loses its handle and its timers but lives on, for example when a control
    // object takes over a dialog item.
    if (it != Owners().end() && it->second != this) it->second->Unbind();
    Owners()[widget] = this;
    if (auto* bridge = dynamic_cast<mfcwnd::BridgeBase*>(widget)) bridge->SetOwner(this);
    m_hWnd = h;
    PreSubclassWindow();
}

void CWnd::PreSubclassWindow() {}

// Separates object and widget without destroying either. Safe to repeat: it uses m_hWnd directly
// and not WidgetOf, because DestroyWindow has already taken the widget out of the known ones.
void CWnd::Unbind()
{
    if (m_wrapper) {
        m_hWnd = nullptr;
        return;
    }
    auto* w = reinterpret_cast<QWidget*>(m_hWnd);
    if (w) {
        auto it = Owners().find(w);
        // Without this entry the pointer may lead to a deleted widget, so it is not touched.
        if (it != Owners().end() && it->second == this) {
            // still bound, so the widget is alive (Qt's destruction unbinds first)
            Owners().erase(it);
            if (auto* bridge = dynamic_cast<mfcwnd::BridgeBase*>(w)) {
                if (bridge->Owner() == this) bridge->SetOwner(nullptr);
            }
            for (auto& [qtId, id] : m_timers) w->killTimer(qtId);
        }
    }
    m_timers.clear();
    m_hWnd = nullptr;
}

BOOL CWnd::Attach(HWND hwnd)
{
    QWidget* w = mfcwnd::WidgetOf(hwnd);
    if (!w || m_hWnd) return FALSE;
    BindWidget(w);
    return TRUE;
}

// Lets the object look at a window without owning it: the messages still go to the real owner, and
// the destructor leaves the widget alone.
BOOL CWnd::AttachTemporary(HWND hwnd)
{
    if (m_hWnd || !mfcwnd::WidgetOf(hwnd)) return FALSE;
    m_wrapper = true;
    m_hWnd = hwnd;
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND h = m_hWnd;
    Unbind();
    return h;
}

// Takes an item of a dialog over into this object. Calling it again for the same item succeeds; an
// object that already has another window fails in Attach.
BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent)
{
    if (!parent) return FALSE;
    CWnd* item = parent->GetDlgItem(static_cast<int>(id));
    if (!item) return FALSE;
    if (item == this) return TRUE;
    return Attach(item->m_hWnd);
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) { return TRUE; }

// Creates the widget, binds it, sets place, id and text, and then sends WM_CREATE while the widget
// is still hidden. Handlers of WM_CREATE can thus use the window and its children before anything
// appears.
BOOL CWnd::CreateEx(DWORD exStyle, LPCTSTR className, LPCTSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU idOrMenu, LPVOID param)
{
    if (m_hWnd) return FALSE;
    CREATESTRUCT cs{};
    cs.lpCreateParams = param;
    cs.hMenu = idOrMenu;
    cs.hwndParent = parent;
    cs.cx = width;
    cs.cy = height;
    cs.x = x;
    cs.y = y;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
    // The override may change the record or refuse the window by FALSE; that is why styles and
    // parent are read back from it below.
    if (!PreCreateWindow(cs)) return FALSE;
    style = static_cast<DWORD>(cs.style);
    exStyle = cs.dwExStyle;
    QWidget* parentWidget = mfcwnd::WidgetOf(cs.hwndParent);
    if ((style & WS_CHILD) && !parentWidget) return FALSE;
    m_dwStyle = style;
    m_dwExStyle = exStyle;
    QWidget* w = CreateWidget(parentWidget, style, exStyle);
    if (!w) return FALSE;
    BindWidget(w);
    // Negative sizes, as from a rectangle with swapped edges, become 0.
    w->setGeometry(cs.x, cs.y, std::max(cs.cx, 0), std::max(cs.cy, 0));
    if (style & WS_CHILD) SetDlgCtrlID(static_cast<int>(reinterpret_cast<INT_PTR>(idOrMenu)));
    if (cs.lpszName) SetWindowText(cs.lpszName);
    if (style & WS_DISABLED) w->setEnabled(false);

    if (SendMessage(WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        // Keeps OnNcDestroy from calling PostNcDestroy. An object that deletes itself there would
        // otherwise be gone while the caller, who sees FALSE, still holds it.
        m_failedCreation = true;
        DestroyWindow();
        m_failedCreation = false;
        return FALSE;
    }
    // A handler of WM_CREATE may have destroyed the window without answering -1, so the handle is
    // checked again.
    if (m_hWnd && (style & WS_VISIBLE)) w->show();
    return m_hWnd != nullptr;
}

// WS_CHILD is added in every case, so a parent is required. The corners become a size: left 10 and
// right 110 give a width of 100.
BOOL CWnd::Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id, void*)
{
    return CreateEx(0, className, windowName, style | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                    rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)));
}

// Sends WM_DESTROY while window and children still work, lets the objects of the inner windows go,
// unbinds, and leaves the widget to deleteLater. FALSE without a window, or when called again from
// the WM_DESTROY handler.
BOOL CWnd::DestroyWindow()
{
    QWidget* w = GetWidget();
    if (!w || m_destroying) return FALSE;
    m_destroying = true;
    SendMessage(WM_DESTROY);
    // the windows inside go with it; those it owns leave the screen now, not
    // when Qt deletes them (an owner's going may delete some on the way)
    std::vector<QPointer<QWidget>> owned;
    // Held as QPointer because the calls in the next loop can delete some of these windows; the
    // pointer then turns null.
    for (QWidget* child : w->findChildren<QWidget*>())
        if (child->isWindow()) owned.emplace_back(child);
    for (QWidget* child : w->findChildren<QWidget*>()) {
        auto it = Owners().find(child);
        // Gives the child's object its own WM_DESTROY and OnNcDestroy while its widget still
        // exists.
        if (it != Owners().end() && it->second != this) it->second->OnWidgetGone();
        Forget(child);
    }
    // From here on IsWindow answers FALSE for the handle, though the widget lives until Qt deletes
    // it.
    Known().erase(w);
    Unbind();
    w->hide();
    for (const QPointer<QWidget>& window : owned)
        if (window) window->hide();
    w->deleteLater();
    // Must come before OnNcDestroy, which may delete this object through PostNcDestroy; no member
    // may be used after that call.
    m_destroying = false;
    OnNcDestroy();
    return TRUE;
}

// The part of DestroyWindow for an object whose widget is going away with its parent. It neither
// hides nor deletes the widget, as Qt does that with the parent.
void CWnd::OnWidgetGone()
{
    if (!m_hWnd || m_destroying) return;
    m_destroying = true;
    SendMessage(WM_DESTROY);
    Known().erase(reinterpret_cast<QWidget*>(m_hWnd));
    Unbind();
    m_destroying = false;
    OnNcDestroy();
}

// --- state

BOOL CWnd::ShowWindow(int cmd)
{
    QWidget* w = GetWidget();
    if (!w) return FALSE;
    // The result tells whether the window was visible before, not whether the call worked. Every
    // command except SW_HIDE simply shows the widget.
    const bool was = w->isVisible();
    if (cmd == SW_HIDE)
        w->hide();
    else
        w->show();
    return was ? TRUE : FALSE;
}

BOOL CWnd::IsWindowVisible() const
{
    QWidget* w = GetWidget();
    return w && w->isVisible() ? TRUE : FALSE;
}

BOOL CWnd::EnableWindow(BOOL enable)
{
    QWidget* w = GetWidget();
    if (!w) return FALSE;
    // As with ShowWindow, the result is the former state: TRUE if the window was disabled before.
    const bool wasDisabled = !w->isEnabled();
    w->setEnabled(enable != FALSE);
    return wasDisabled ? TRUE : FALSE;
}

BOOL CWnd::IsWindowEnabled() const
{
    QWidget* w = GetWidget();
    return w && w->isEnabled() ? TRUE : FALSE;
}

void CWnd::SetWindowText(LPCTSTR text)
{
    if (QWidget* w = GetWidget()) mfcwnd::SetWidgetText(w, text ? CString(text) : CString());
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text)
{
    QWidget* w = mfcwnd::WidgetOf(hwnd);
    if (!w) return FALSE;
    mfcwnd::SetWidgetText(w, CString(mfc::FromCp1252(text ? text : "")));
    return TRUE;
}

int GetSystemMetrics(int index)
{
    // The edge of a sunken 3-D border is two pixels.
    if (index == SM_CXEDGE || index == SM_CYEDGE) return 2;
    return mfcwnd::SystemMetric(index);
}

void CWnd::GetWindowText(CString& text) const
{
    QWidget* w = GetWidget();
    text = w ? mfcwnd::GetWidgetText(w) : CString();
}

int CWnd::GetWindowTextLength() const
{
    CString text;
    GetWindowText(text);
    return text.GetLength();
}

CWnd* CWnd::SetFocus()
{
    CWnd* old = GetFocus();
    if (QWidget* w = GetWidget()) w->setFocus(Qt::OtherFocusReason);
    return old;
}

// A focused widget that never got a handle is reported as null and isn't registered by asking.
CWnd* CWnd::GetFocus()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
    QWidget* f = QApplication::focusWidget();
    return f && Known().count(f) ? FromHandle(reinterpret_cast<HWND>(f)) : nullptr;
}

void CWnd::SetFont(const CString& faceName, int pointSize)
{
    if (QWidget* w = GetWidget()) {
        QFont font(QString::fromUtf16(faceName.GetString(), faceName.GetLength()));
        // A size of 0 or less keeps the default size of the font.
        if (pointSize > 0) font.setPointSize(pointSize);
        w->setFont(font);
    }
}

// --- geometry

void CWnd::GetWindowRect(LPRECT rect) const
{
    if (!rect) return;
    QWidget* w = GetWidget();
    if (!w) {
        *rect = RECT{0, 0, 0, 0};
        return;
    }
    // A top-level window includes its title bar and frame, a child just its own area. Right and
    // bottom are computed from the size because QRect::right() is one less: left 10 and width 100
    // give 109 there, but 110 in a RECT.
    QRect r = w->isWindow() ? w->frameGeometry() : QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void CWnd::GetClientRect(LPRECT rect) const
{
    if (!rect) return;
    QWidget* w = GetWidget();
    *rect = w ? RECT{0, 0, w->width(), w->height()} : RECT{0, 0, 0, 0};
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    // Null stands for HWND_TOP, so the window is raised unless SWP_NOZORDER is given.
    return ::SetWindowPos(m_hWnd, insertAfter ? insertAfter->m_hWnd : HWND_TOP, x, y, cx, cy, flags);
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    QWidget* w = mfcwnd::WidgetOf(hwnd);
    if (!w) return FALSE;
    if (!(flags & SWP_NOMOVE)) w->move(x, y);
    // ResizeControl gets the first say for controls that treat a size in their own way; the plain
    // resize follows only when it declines.
    if (!(flags & SWP_NOSIZE) && !mfcwnd::ResizeControl(w, std::max(cx, 0), std::max(cy, 0)))
        w->resize(std::max(cx, 0), std::max(cy, 0));
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOP)
            w->raise();
        else if (insertAfter == HWND_BOTTOM)
            w->lower();
        else if (QWidget* above = mfcwnd::WidgetOf(insertAfter); above && above != w)
            w->stackUnder(above);
    }
    if (flags & SWP_SHOWWINDOW) w->show();
    if (flags & SWP_HIDEWINDOW) w->hide();
    return TRUE;
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL)
{
    SetWindowPos(nullptr, x, y, width, height, SWP_NOZORDER);
}

void CWnd::MoveWindow(const RECT& rect, BOOL repaint)
{
    MoveWindow(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, repaint);
}

// Centres over the window of the given object, else over that of the parent, else on the main
// screen. With none of them the window stays where it is.
void CWnd::CenterWindow(CWnd* alternateOwner)
{
    QWidget* w = GetWidget();
    if (!w) return;
    QRect area;
    QWidget* over = alternateOwner ? alternateOwner->GetWidget() : w->parentWidget();
    if (over) {
        over = over->window();
        area = over->frameGeometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    if (!area.isValid()) return;
    CRect mine;
    GetWindowRect(&mine);
    const QPoint centre = area.center();
    // For an area of 1000 x 800 at the origin, QRect's centre is (499, 399), so a 400 x 300 window
    // goes to (299, 249).
    int x = centre.x() - mine.Width() / 2;
    int y = centre.y() - mine.Height() / 2;
    // The point is on the screen, but move() takes a child's place relative to its parent.
    if (!w->isWindow()) {
        const QPoint local = w->parentWidget()->mapFromGlobal(QPoint(x, y));
        x = local.x();
        y = local.y();
    }
    w->move(x, y);
}

void CWnd::ClientToScreen(LPPOINT point) const
{
    QWidget* w = GetWidget();
    if (!w || !point) return;
    QPoint p = w->mapToGlobal(QPoint(point->x, point->y));
    *point = POINT{p.x(), p.y()};
}

void CWnd::ScreenToClient(LPPOINT point) const
{
    QWidget* w = GetWidget();
    if (!w || !point) return;
    QPoint p = w->mapFromGlobal(QPoint(point->x, point->y));
    *point = POINT{p.x(), p.y()};
}

// --- painting

void CWnd::UpdateWindow()
{
    if (QWidget* w = GetWidget()) {
        // repaint() paints before it returns, whereas update() in Invalidate queues a paint that
        // Qt merges with others. Invalidate, then UpdateWindow, shows a change at once.
        if (w->isVisible()) w->repaint();
    }
}

void CWnd::Invalidate(BOOL)
{
    if (QWidget* w = GetWidget()) w->update();
}

void CWnd::InvalidateRect(LPCRECT rect, BOOL erase)
{
    QWidget* w = GetWidget();
    if (!w) return;
    if (!rect)
        Invalidate(erase);
    else
        w->update(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top));
}

// True while the bridge is dispatching a WM_PAINT. Qt allows painting on a widget only during its
// paint event.
bool CWnd::IsPainting() const
{
    auto* bridge = dynamic_cast<mfcwnd::BridgeBase*>(GetWidget());
    return bridge && bridge->Painting();
}

// --- family

CWnd* CWnd::GetParent() const
{
    QWidget* w = GetWidget();
    QWidget* p = w ? w->parentWidget() : nullptr;
    return p ? FromHandle(mfcwnd::HandleOf(p)) : nullptr;
}

// Searches children at every depth and returns the first match, so an id should be used once in a
// window. The result is a temporary object when no CWnd is bound to the item.
CWnd* CWnd::GetDlgItem(int id) const
{
    QWidget* w = GetWidget();
    if (!w) return nullptr;
    for (QWidget* child : w->findChildren<QWidget*>()) {
        QVariant v = child->property(kCtrlIdProperty);
        // Widgets without an id are left out; otherwise their empty value would read as 0 and
        // match a search for 0.
        if (v.isValid() && v.toInt() == id) return FromHandle(mfcwnd::HandleOf(child));
    }
    return nullptr;
}

int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }

int GetDlgCtrlID(HWND hwnd)
{
    QWidget* w = mfcwnd::WidgetOf(hwnd);
    return w ? w->property(kCtrlIdProperty).toInt() : 0;
}

void CWnd::SetDlgCtrlID(int id)
{
    if (QWidget* w = GetWidget()) w->setProperty(kCtrlIdProperty, id);
}

// --- messages

LRESULT CWnd::DispatchMessage(UINT message, WPARAM wParam, LPARAM lParam, bool fromQt)
{
    // Default reads the current message from m_current. A handler that sends another message to
    // this window would lose its own without this copy.
    const CurrentMsg saved = m_current;
    m_current = CurrentMsg{message, wParam, lParam, fromQt};
    // the handler may delete this window object (PostNcDestroy)
    std::shared_ptr<bool> alive = m_alive;
    LRESULT result = 0;
    try {
        AfxWndProcWrapper wrapper = AfxGetWndProcWrapper();
        // An installed wrapper must call WindowProc itself, or the handlers don't run.
        result = wrapper ? wrapper(this, message, wParam, lParam) : WindowProc(message, wParam, lParam);
    } catch (...) {
        // An exception travels on after the state is restored, unless the handler had already
        // deleted the object.
        if (*alive) m_current = saved;
        throw;
    }
    if (*alive) m_current = saved;
    return result;
}

// Runs the handler before it returns. The message is marked as not coming from Qt, so Default
// leads to DefWindowProc and not to an event. Without a window the answer is 0.
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_hWnd) return 0;
    return DispatchMessage(message, wParam, lParam, false);
}

// Delivers from the event loop, to whichever CWnd owns the widget by then. Pointers in wParam or
// lParam must still be valid at that time. If the window has gone or has no owner, the message is
// dropped.
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    QWidget* w = GetWidget();
    if (!w) return FALSE;
    QPointer<QWidget> target(w);
    QMetaObject::invokeMethod(
        w,
        [target, message, wParam, lParam] {
            if (!target) return;
            if (CWnd* wnd = CWnd::FromHandlePermanent(reinterpret_cast<HWND>(target.data())))
                wnd->SendMessage(message, wParam, lParam);
        },
        Qt::QueuedConnection);
    return TRUE;
}

LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWnd* item = GetDlgItem(id);
    return item ? item->SendMessage(message, wParam, lParam) : 0;
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, void*)
{
    QWidget* w = GetWidget();
    if (!w) return 0;
    // Setting an id again replaces its timer; otherwise both would fire under the same id.
    KillTimer(id);
    const int ms = elapse > static_cast<UINT>(INT_MAX) ? INT_MAX : static_cast<int>(elapse);
    const int qtId = w->startTimer(ms);
    if (qtId == 0) return 0;
    // Keyed by Qt's number, since that is what the timer event brings. SetTimer(7, 100) with Qt
    // number 3 stores 3 -> 7, and Dispatch sends WM_TIMER with wParam 7.
    m_timers[qtId] = id;
    return id;
}

BOOL CWnd::KillTimer(UINT_PTR id)
{
    QWidget* w = GetWidget();
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->second == id) {
            if (w) w->killTimer(it->first);
            m_timers.erase(it);
            return TRUE;
        }
    }
    return FALSE;
}

// Handlers come first, and DefWindowProc gets what OnWndMsg left over. An override sees all
// messages of the window and should pass on those it doesn't treat.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;
}

// Unpacks the parameters and calls the virtual handler. FALSE means nobody took the message, and
// WindowProc goes on to the default handling.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    LRESULT r = 0;
    const UINT flags = static_cast<UINT>(wParam);
    switch (message) {
    case WM_CREATE: r = OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam)); break;
    case WM_DESTROY: OnDestroy(); break;
    case WM_NCDESTROY: OnNcDestroy(); break;
    case WM_PAINT: OnPaint(); break;
    case WM_TIMER: OnTimer(static_cast<UINT_PTR>(wParam)); break;
    case WM_SIZE: OnSize(flags, LOWORD(static_cast<DWORD_PTR>(lParam)), HIWORD(static_cast<DWORD_PTR>(lParam))); break;
    case WM_CLOSE: OnClose(); break;
    case WM_LBUTTONDOWN: OnLButtonDown(flags, ParamPoint(lParam)); break;
    case WM_LBUTTONUP: OnLButtonUp(flags, ParamPoint(lParam)); break;
    case WM_LBUTTONDBLCLK: OnLButtonDblClk(flags, ParamPoint(lParam)); break;
    case WM_RBUTTONDOWN: OnRButtonDown(flags, ParamPoint(lParam)); break;
    case WM_RBUTTONUP: OnRButtonUp(flags, ParamPoint(lParam)); break;
    case WM_MBUTTONDOWN: OnMButtonDown(flags, ParamPoint(lParam)); break;
    case WM_MBUTTONUP: OnMButtonUp(flags, ParamPoint(lParam)); break;
    case WM_MOUSEMOVE: OnMouseMove(flags, ParamPoint(lParam)); break;
    case WM_MOUSEWHEEL:
        // The high word must go through short to keep the sign, otherwise scrolling down by 120
        // would arrive as 65416. The point is in screen coordinates.
        r = OnMouseWheel(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), ParamPoint(lParam));
        break;
    case WM_KEYDOWN: OnKeyDown(flags, LOWORD(static_cast<DWORD_PTR>(lParam)), HIWORD(static_cast<DWORD_PTR>(lParam))); break;
    case WM_KEYUP: OnKeyUp(flags, LOWORD(static_cast<DWORD_PTR>(lParam)), HIWORD(static_cast<DWORD_PTR>(lParam))); break;
    case WM_CHAR: OnChar(flags, LOWORD(static_cast<DWORD_PTR>(lParam)), HIWORD(static_cast<DWORD_PTR>(lParam))); break;
    case WM_SETFOCUS: OnSetFocus(FromHandle(reinterpret_cast<HWND>(wParam))); break;
    case WM_KILLFOCUS: OnKillFocus(FromHandle(reinterpret_cast<HWND>(wParam))); break;
    case WM_DRAWITEM: OnDrawItem(static_cast<int>(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam)); break;
    case WM_COMMAND:
        if (!OnCommand(wParam, lParam)) return FALSE;
        break;
    case WM_NOTIFY:
        if (!OnNotify(wParam, lParam, &r)) return FALSE;
        break;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
        CDC* dc = mfcwnd::DCFromHandle(reinterpret_cast<HDC>(wParam));
        CWnd* control = FromHandle(reinterpret_cast<HWND>(lParam));
        // The difference is the CTLCOLOR kind: WM_CTLCOLOREDIT gives 1, CTLCOLOR_EDIT. A null
        // brush leaves the colours to the control.
        r = reinterpret_cast<LRESULT>(OnCtlColor(dc, control, message - WM_CTLCOLORMSGBOX));
        break;
    }
    default: return FALSE;
    }
    if (result) *result = r;
    return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    // Control messages such as those of combo boxes are answered here according to the kind of
    // widget; the rest below applies to every window.
    if (mfcwnd::ControlDefProc(GetWidget(), message, wParam, lParam, result)) return result;
    if (message == WM_SETREDRAW) {
        if (QWidget* w = GetWidget()) w->setUpdatesEnabled(wParam != 0);
        return 0;
    }
    if (message == WM_CLOSE) DestroyWindow();
    // a context menu request nobody took: the widget's own menu, or its parent's
    if (message == WM_CONTEXTMENU && m_current.fromQt && m_current.message == WM_CONTEXTMENU)
        if (auto* bridge = dynamic_cast<mfcwnd::BridgeBase*>(GetWidget())) bridge->CallBase();
    return 0;
}

// Continues with the normal handling of the message now being processed, with its original
// parameters whatever the handler was given. For a Qt event that is the widget's own event code,
// otherwise DefWindowProc.
LRESULT CWnd::Default()
{
    if (m_current.fromQt) {
        if (auto* bridge = dynamic_cast<mfcwnd::BridgeBase*>(GetWidget())) return bridge->CallBase() ? 1 : 0;
        return 0;
    }
    return DefWindowProc(m_current.message, m_current.wParam, m_current.lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM)
{
    // The low word is the command or control id, the high word the notification code, which is 0
    // for menu commands and button clicks.
    return OnCmdMsg(LOWORD(wParam), HIWORD(wParam), nullptr, nullptr);
}

// Searches the message maps for a notification, derived class first. The code must match; an entry
// of the EX kind ends the search even when it returns FALSE, and that answer goes to the caller.
BOOL CWnd::DispatchNotify(UINT message, NMHDR* header, LRESULT* result)
{
    CWnd* target = this;
    for (const AFX_MSGMAP* map = GetMessageMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSig_end; ++e) {
            if (e->nMessage != message || e->nCode != header->code) continue;
            // Reflected notifications skip the id test, because the control is looking in its own
            // map and its id is of no interest there.
            if (message == WM_NOTIFY && (header->idFrom < e->nID || header->idFrom > e->nLastID)) continue;
            if (e->nSig == AfxSigNotify_v) {
                (target->*(e->pfnNotify))(header, result);
                return TRUE;
            }
            if (e->nSig == AfxSigNotify_EX) return (target->*(e->pfnNotifyEx))(header, result);
        }
    }
    return FALSE;
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result)
{
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header) return FALSE;
    LRESULT local = 0;
    if (!result) result = &local;
    CWnd* control = FromHandlePermanent(header->hwndFrom);
    // The control that sent the notification gets it first, and its TRUE keeps the parent's map
    // from being asked.
    if (control && control != this) {
        std::shared_ptr<bool> alive = m_alive;
        if (control->OnChildNotify(WM_NOTIFY, static_cast<WPARAM>(header->idFrom), lParam, result)) return TRUE;
        // The control's handler deleted this window, so no member may be touched any more.
        if (!*alive) return TRUE;
    }
    return DispatchNotify(WM_NOTIFY, header, result);
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result)
{
    if (message != WM_NOTIFY || !lParam) return FALSE;
    LRESULT local = 0;
    // The added base keeps reflected entries apart from WM_NOTIFY entries in the same map, which
    // are for the window's children.
    return DispatchNotify(WM_REFLECT_BASE + WM_NOTIFY, reinterpret_cast<NMHDR*>(lParam), result ? result : &local);
}

LRESULT AfxSendNotify(CWnd* control, NMHDR* header)
{
    if (!control || !header) return 0;
    // The parent's OnNotify reflects it to the control. A control without a parent gets it
    // directly below.
    if (CWnd* parent = control->GetParent()) return parent->SendMessage(WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
    LRESULT result = 0;
    control->OnChildNotify(WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header), &result);
    return result;
}

int CWnd::OnCreate(LPCREATESTRUCT) { return static_cast<int>(Default()) == -1 ? -1 : 0; }
void CWnd::OnDestroy() { Default(); }
// The last step of a window's life. PostNcDestroy is called at the very end because an override
// may delete the object there.
void CWnd::OnNcDestroy()
{
    m_hWnd = nullptr;
    // the main window gone, the application has none
    if (CWinThread* thread = AfxGetThread(); thread && thread->m_pMainWnd == this) thread->m_pMainWnd = nullptr;
    if (!m_failedCreation) PostNcDestroy();
}
void CWnd::PostNcDestroy() {}
void CWnd::OnPaint() { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
// An override that returns without calling this keeps the window open: the owner is then still
// bound, and the bridge tells Qt to ignore the close event.
void CWnd::OnClose() { DestroyWindow(); }
void CWnd::OnLButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnLButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnLButtonDblClk(UINT, CPoint) { Default(); }
void CWnd::OnRButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnRButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMButtonDown(UINT, CPoint) { Default(); }
void CWnd::OnMButtonUp(UINT, CPoint) { Default(); }
void CWnd::OnMouseMove(UINT, CPoint) { Default(); }
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) { return Default() ? TRUE : FALSE; }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
HBRUSH CWnd::OnCtlColor(CDC*, CWnd*, UINT) { return nullptr; }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT) { Default(); }

BOOL IsWindow(HWND hwnd) { return mfcwnd::WidgetOf(hwnd) ? TRUE : FALSE; }

LPCTSTR AfxRegisterWndClass(UINT classStyle, HCURSOR, HBRUSH, HICON)
{
    static std::set<CString> names;
    CString name;
    name.Format(u"PlxWnd:%x", classStyle);
    // The set keeps each name for the rest of the process, so the pointer stays valid, and equal
    // styles get the same one. Style 3 gives "PlxWnd:3".
    return names.insert(name).first->GetString();
}

// --- application and thread

IMPLEMENT_DYNAMIC(CWinThread, CCmdTarget)

CWinThread::CWinThread() = default;

CWinThread::~CWinThread()
{
    // The filter holds a plain pointer to this object and would use it at the next event.
    RemoveMessageFilter();
    if (g_thread == this) g_thread = nullptr;
}

namespace {
// The message that a PreTranslateMessage handler dispatched at once.
const MSG* g_dispatchedNow = nullptr;
}  // namespace

BOOL TranslateMessage(const MSG*) { return TRUE; }

// Delivers nothing itself. It notes the message, and CWinThread::PreTranslateMessage then lets Qt
// deliver the event, which avoids delivering it twice.
LRESULT DispatchMessage(const MSG* msg)
{
    g_dispatchedNow = msg;
    return 0;
}

BOOL CWinThread::PreTranslateMessage(MSG* msg)
{
    // the windows from the target up to the top (owners included) see it in turn
    for (QWidget* w = mfcwnd::WidgetOf(msg->hwnd); w; w = w->parentWidget()) {
        if (CWnd* wnd = CWnd::FromHandlePermanent(reinterpret_cast<HWND>(w))) {
            // Cleared before each window is asked, so a note left by an earlier call isn't taken
            // for this one.
            g_dispatchedNow = nullptr;
            const BOOL handled = wnd->PreTranslateMessage(msg);
            const bool deliver = g_dispatchedNow == msg;
            g_dispatchedNow = nullptr;
            // dispatched at once: Qt delivers it now, and no one above sees it
            if (handled) return deliver ? FALSE : TRUE;
        }
    }
    return FALSE;
}

// Does nothing when a filter exists or before the Qt application is made, so call it after that.
void CWinThread::InstallMessageFilter()
{
    if (m_filter || !QCoreApplication::instance()) return;
    m_filter = std::make_unique<MessageFilter>(this);
    QCoreApplication::instance()->installEventFilter(m_filter.get());
}

void CWinThread::RemoveMessageFilter()
{
    if (m_filter && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(m_filter.get());
    m_filter.reset();
}

namespace mfcwnd {
void SetCurrentThread(CWinThread* thread) { g_thread = thread; }
}  // namespace mfcwnd

CWinThread* AfxGetThread() { return g_thread; }
// Null when no thread is set, and also when the current one is a plain CWinThread.
CWinApp* AfxGetApp() { return dynamic_cast<CWinApp*>(g_thread); }
CWnd* AfxGetMainWnd() { return g_thread ? g_thread->GetMainWnd() : nullptr; }
