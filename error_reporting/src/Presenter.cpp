/*
 * Shows message boxes and beeps through a replaceable presenter, and passes messages for the main
 * window to a hook. The free functions go to the installed presenter, or to a built-in one that
 * translates Win32-style flags and results to and from QMessageBox. A call from a worker thread is
 * carried over to the user-interface thread and waits there for the answer. The presenter pointer
 * is atomic and the hook has a mutex, so both can be exchanged while other threads use them.
 */
#include <plotix_err/Presenter.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <mutex>

namespace plotix_err {
namespace {

QString ToQString(const CString& s)
{
    // The length is passed along, so the text need not end at its first zero. The cast relies on
    // 16-bit characters.
    return QString::fromUtf16(reinterpret_cast<const ushort*>(s.GetString()), s.GetLength());
}

// Null when there is no application object or when it is not a widget application.
QApplication* WidgetApp() { return qobject_cast<QApplication*>(QCoreApplication::instance()); }

bool OnUiThread(const QApplication* app) { return app && QThread::currentThread() == app->thread(); }

int ButtonToId(QMessageBox::StandardButton b)
{
    switch (b) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Abort: return IDABORT;
    case QMessageBox::Retry: return IDRETRY;
    case QMessageBox::Ignore: return IDIGNORE;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return 0;
    }
}

int ShowQtBox(const CString& text, const CString& caption, UINT style, QWidget* owner)
{
    QMessageBox box(owner);
    box.setWindowTitle(ToQString(caption));
    box.setText(ToQString(text));
    switch (style & MB_ICONMASK) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    // Abort/Retry/Ignore and Yes/No have no cancelling choice, so no escape button is set for
    // them.
    QMessageBox::StandardButton escape = QMessageBox::NoButton;
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        escape = QMessageBox::Cancel;
        break;
    case MB_ABORTRETRYIGNORE:
        box.setStandardButtons(QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);
        break;
    case MB_YESNOCANCEL:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        escape = QMessageBox::Cancel;
        break;
    case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MB_RETRYCANCEL:
        box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        escape = QMessageBox::Cancel;
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        escape = QMessageBox::Ok;
        break;
    }
    if (escape != QMessageBox::NoButton) box.setEscapeButton(escape);
    // A zero-based index into the order list below. Yes/No/Cancel with MB_DEFBUTTON2 gives 1,
    // which is No.
    const int defaultButton = (style & MB_DEFMASK) == MB_DEFBUTTON3 ? 2 : (style & MB_DEFMASK) == MB_DEFBUTTON2 ? 1 : 0;
    // The buttons in the order the style names them (Qt lays them out its own way).
    QList<QMessageBox::StandardButton> order;
    for (QMessageBox::StandardButton b : {QMessageBox::Ok, QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Yes,
                                          QMessageBox::No, QMessageBox::Ignore, QMessageBox::Cancel})
        if (box.button(b)) order.push_back(b);
    // An index beyond the last button, such as MB_DEFBUTTON2 on a box with only OK, leaves the
    // default to Qt.
    if (defaultButton < order.size()) box.setDefaultButton(order[defaultButton]);
    box.setWindowModality(owner && !(style & (MB_TASKMODAL | MB_SYSTEMMODAL)) ? Qt::WindowModal : Qt::ApplicationModal);
    if (style & MB_SETFOREGROUND) {
        // The zero timer fires once exec runs its event loop, when the box is being shown. Using
        // the box as context cancels the call if the box is gone.
        QTimer::singleShot(0, &box, [&box] {
            box.raise();
            box.activateWindow();
        });
    }
    box.exec();
    auto* clicked = box.clickedButton();
    return clicked ? ButtonToId(box.standardButton(clicked)) : 0;
}

// Shows Qt message boxes on the user-interface thread; nothing without a display.
class QtPresenter : public IMessagePresenter {
public:
    int ShowMessageBox(const CString& text, const CString& caption, UINT style, QWidget* owner) override
    {
        QApplication* app = WidgetApp();
        // This also covers a null app, so app is valid below. Without a display even a Yes/No
        // question is answered with IDOK.
        if (!HasDisplay()) return IDOK;
        if (OnUiThread(app)) return ShowQtBox(text, caption, style, owner);
        // Widgets live on the user-interface thread only; that thread pumps
        // events while it waits for workers, so the box is shown there.
        int result = 0;
        // The blocking call keeps the captured references alive until the lambda has finished. The
        // owner is not passed on, which makes the box application-modal.
        QMetaObject::invokeMethod(
            app, [&] { result = ShowQtBox(text, caption, style, nullptr); }, Qt::BlockingQueuedConnection);
        return result;
    }

    void Beep(UINT) override
    {
        if (HasDisplay()) QApplication::beep();
    }
};

QtPresenter g_builtIn;
// Null stands for the built-in presenter. The pointer is not owned, so an installed presenter must
// outlive its use.
std::atomic<IMessagePresenter*> g_presenter{nullptr};

std::mutex g_hookMutex;
PostToMainWindowFn g_postHook;

IMessagePresenter& Current()
{
    IMessagePresenter* p = g_presenter.load();
    return p ? *p : static_cast<IMessagePresenter&>(g_builtIn);
}

}  // namespace

// Returns the previous presenter, or null if the built-in one was active. Passing null brings the
// built-in one back.
IMessagePresenter* SetMessagePresenter(IMessagePresenter* presenter) { return g_presenter.exchange(presenter); }

int ShowMessageBox(const CString& text, const CString& caption, UINT style, QWidget* owner)
{
    return Current().ShowMessageBox(text, caption, style, owner);
}

void MessageBeep(UINT type) { Current().Beep(type); }

bool HasDisplay()
{
    if (!WidgetApp()) return false;
    QString platform = QGuiApplication::platformName();
    // The prefix test covers each platform plugin whose name begins with "minimal".
    return platform != QLatin1String("offscreen") && !platform.startsWith(QLatin1String("minimal"));
}

QWidget* GetSafeOwner()
{
    QApplication* app = WidgetApp();
    if (!HasDisplay() || !OnUiThread(app)) return nullptr;
    // An active modal widget comes before the active window, so a new box is placed over the
    // dialog that blocks input.
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return QApplication::activeWindow();
}

void SetPostToMainWindowHook(PostToMainWindowFn hook)
{
    std::lock_guard lock(g_hookMutex);
    g_postHook = std::move(hook);
}

bool PostToMainWindow(UINT message, WPARAM wParam, LPARAM lParam)
{
    PostToMainWindowFn hook;
    {
        std::lock_guard lock(g_hookMutex);
        // The hook is copied under the lock and called without it, so it may itself install
        // another hook without a deadlock. A hook that was just replaced can therefore still run
        // once more.
        hook = g_postHook;
    }
    return hook ? hook(message, wParam, lParam) : false;
}

}  // namespace plotix_err
