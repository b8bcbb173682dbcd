/*
 * Runs a nested Qt event loop under an application-wide event filter and turns raw key and mouse
 * events into ModalInputEvent values for a handler. The constructor takes the focus and the mouse
 * grab, Run blocks until Quit or Cancel ends the loop, and the destructor gives the grab back.
 * Holding the grab is the condition for going on: it is tested before an event reaches the handler
 * and again on a timer, and its loss leads to Cancel.
 */
#include "ModalInput.h"

#include "view/PlotixView.h"

#include <mfcwnd/WinDefs.h>
#include <winapi/KeyState.h>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

// Returns 0 for a key without a mapping. Keypad 7 gives 96 + 7 = 103, while 7 in the main row
// gives the character code 55. Keypad keys other than digits, plus and minus fall through to the
// general mapping, so keypad Enter is VK_RETURN as well.
UINT ModalVirtualKey(int key, bool keypad)
{
    if (keypad) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9) return VK_NUMPAD0 + static_cast<UINT>(key - Qt::Key_0);
        if (key == Qt::Key_Plus) return VK_ADD;
        if (key == Qt::Key_Minus) return VK_SUBTRACT;
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<UINT>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<UINT>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return VK_F1 + static_cast<UINT>(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
    }
}

namespace {

// Reads the buttons held down, not the one that caused the event, so a release no longer counts
// its own button. A left press with Shift held gives 1 | 4 = 5.
UINT MouseFlags(const QMouseEvent* me)
{
    UINT k = 0;
    if (me->buttons() & Qt::LeftButton) k |= MK_LBUTTON;
    if (me->buttons() & Qt::RightButton) k |= MK_RBUTTON;
    if (me->buttons() & Qt::MiddleButton) k |= MK_MBUTTON;
    if (me->modifiers() & Qt::ShiftModifier) k |= MK_SHIFT;
    if (me->modifiers() & Qt::ControlModifier) k |= MK_CONTROL;
    return k;
}

}  // namespace

class ModalInputLoop::Filter : public QObject {
public:
    QWidget* widget = nullptr;
    QEventLoop loop;
    QTimer grabCheck;
    Handler handler;
    std::function<void()> onCancel;
    bool running = false;
    bool cancelled = false;

    // The flag is set before the callback, so a second loss of the grab, even one caused by
    // onCancel itself, returns at once. Outside a run this does nothing, which covers a deferred
    // call that fires after the loop has ended.
    void Cancel()
    {
        if (!running || cancelled) return;
        cancelled = true;
        if (onCancel) onCancel();
        loop.quit();
    }

    // True swallows the event, false lets it go on to its target.
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (!running) return false;
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* ke = static_cast<QKeyEvent*>(e);
            const bool down = e->type() == QEvent::KeyPress;
            const UINT vk = ModalVirtualKey(ke->key(), (ke->modifiers() & Qt::KeypadModifier) != 0);
            // Recorded before the dispatch, so a handler that polls the key state sees this
            // change.
            if (vk) winapi::SetKeyDown(static_cast<int>(vk), down);
            ModalInputEvent event;
            event.kind = down ? ModalInputEvent::KeyDown : ModalInputEvent::KeyUp;
            event.key = vk;
            // A key without a virtual-key code is swallowed but not reported.
            if (vk) Dispatch(event);
            return true;
        }
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            // the window system hands the mouse to a top-level window first,
            // which passes it on to the widget that holds the grab
            if (!watched->isWidgetType()) return false;
            if (watched != widget) return true;
            auto* me = static_cast<QMouseEvent*>(e);
            ModalInputEvent event;
            event.client = CPoint(me->pos().x(), me->pos().y());
            event.flags = MouseFlags(me);
            // Here button() is the one that changed, unlike the held set in the flags.
            // Combinations not listed below, such as a middle press or a right release, are
            // swallowed without a dispatch.
            const bool left = me->button() == Qt::LeftButton;
            if (e->type() == QEvent::MouseMove)
                event.kind = ModalInputEvent::MouseMove;
            else if (e->type() == QEvent::MouseButtonPress && left)
                event.kind = ModalInputEvent::LButtonDown;
            else if (e->type() == QEvent::MouseButtonPress && me->button() == Qt::RightButton)
                event.kind = ModalInputEvent::RButtonDown;
            else if (e->type() == QEvent::MouseButtonRelease && left)
                event.kind = ModalInputEvent::LButtonUp;
            else if (e->type() == QEvent::MouseButtonDblClick && left)
                event.kind = ModalInputEvent::LButtonDblClk;
            else
                return true;
            Dispatch(event);
            return true;
        }
        // Shortcuts are in this list so that an accelerator cannot start a command while the
        // tool's call is still on the stack.
        case QEvent::Wheel:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonDblClick: return true;
        case QEvent::WindowDeactivate:
            // Cancel is put off to the next pass of the event loop, so the deactivation is
            // delivered first and onCancel does not run in the middle of it.
            if (widget && watched == widget->window()) QTimer::singleShot(0, this, [this] { Cancel(); });
            return false;
        case QEvent::UngrabMouse:
            if (watched == widget) QTimer::singleShot(0, this, [this] { Cancel(); });
            return false;
        default: return false;
        }
    }

    // An event that arrives after the grab is lost cancels the loop instead of reaching the
    // handler.
    void Dispatch(const ModalInputEvent& event)
    {
        if (QWidget::mouseGrabber() != widget) {
            Cancel();
            return;
        }
        if (handler) handler(event);
    }
};

ModalInputLoop::ModalInputLoop(CPlotixView* view) : m_filter(std::make_unique<Filter>())
{
    m_filter->widget = view ? view->GetWidget() : nullptr;
    if (!m_filter->widget) return;
    m_filter->widget->setFocus(Qt::OtherFocusReason);
    m_filter->widget->grabMouse();
}

ModalInputLoop::~ModalInputLoop()
{
    // The widget is a plain pointer, so the view's window must outlive this object.
    m_filter->running = false;
    if (m_filter->widget && QWidget::mouseGrabber() == m_filter->widget) m_filter->widget->releaseMouse();
}

// Returns true after a cancel too, so the caller learns of one only through onCancel. A call while
// the loop is already running returns false.
bool ModalInputLoop::Run(Handler handler, std::function<void()> onCancel)
{
    Filter& f = *m_filter;
    if (!f.widget || f.running) return false;
    f.handler = std::move(handler);
    f.onCancel = std::move(onCancel);
    f.running = true;
    f.cancelled = false;
    // another window that took the mouse ends the loop
    f.grabCheck.setInterval(100);
    QObject::connect(&f.grabCheck, &QTimer::timeout, &f, [&f] {
        if (QWidget::mouseGrabber() != f.widget) f.Cancel();
    });
    f.grabCheck.start();
    qApp->installEventFilter(&f);
    f.loop.exec();
    qApp->removeEventFilter(&f);
    f.grabCheck.stop();
    f.running = false;
    return true;
}

// Ends the loop without calling onCancel; Run returns once the current handler call has finished.
void ModalInputLoop::Quit() { m_filter->loop.quit(); }

bool ModalInputLoop::IsRunning() const { return m_filter->running; }
