// Driving the running program as a user does: menu items chosen by the
// text the user reads, the modal dialogs they open answered from a timer,
// mouse clicks and keys sent to a widget, and a scratch folder.
#pragma once

#include <mfcwnd/CWnd.h>
#include <plotix_test/ModalAnswer.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

namespace program_test {

// An item's text as the user reads it: without the mnemonic and the keys.
inline QString Plain(QString text)
{
    text = text.section(QLatin1Char('\t'), 0, 0).trimmed();
    return text.remove(QLatin1Char('&'));
}

inline QMenuBar* MenuBar()
{
    auto* window = qobject_cast<QMainWindow*>(AfxGetMainWnd() ? AfxGetMainWnd()->GetWidget() : nullptr);
    return window ? window->menuBar() : nullptr;
}

inline QStringList PlainMenuTitles()
{
    QStringList titles;
    if (QMenuBar* bar = MenuBar())
        for (QAction* action : bar->actions()) titles << Plain(action->text());
    return titles;
}

// The item at the path of plain texts ("File", "Import..."), each menu on
// the way dropped down as a click would (its update rules run); null when
// some text is not there.
inline QAction* MenuItem(const QStringList& path)
{
    QList<QAction*> actions = MenuBar() ? MenuBar()->actions() : QList<QAction*>();
    QAction* found = nullptr;
    for (const QString& text : path) {
        found = nullptr;
        for (QAction* action : actions)
            if (!action->isSeparator() && Plain(action->text()) == text) found = action;
        if (!found) return nullptr;
        if (QMenu* menu = found->menu()) {
            emit menu->aboutToShow();
            actions = menu->actions();
        }
    }
    return found;
}

// Chooses the enabled item at the path; its command runs to its end.
inline ::testing::AssertionResult Choose(const QStringList& path)
{
    QAction* item = MenuItem(path);
    if (!item) return ::testing::AssertionFailure() << "no menu item " << path.join(" > ").toStdString();
    if (!item->isEnabled()) return ::testing::AssertionFailure() << "disabled: " << path.join(" > ").toStdString();
    item->trigger();
    QCoreApplication::processEvents();
    return ::testing::AssertionSuccess();
}

// Answers the dialog that `match` picks once it is the active modal
// window (checked every few milliseconds, for at most a minute, after
// which whatever dialog is open is cancelled): `fn` works it and ends it.
// A dialog that `fn` leaves open is cancelled after a minute too, and the
// test fails: either would otherwise hang it. The answer is queued before
// the command runs.
class Answer {
public:
    Answer(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> fn)
        : m_match(std::move(match)), m_fn(std::move(fn))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_clock.start();
        m_timer.start(5);
    }
    bool Seen() const { return m_seen; }

private:
    static constexpr qint64 kPatienceMs = 60000;

    void Tick()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (m_seen) {
            // still open after the answer?
            if (!m_answered || modal != m_answered || !modal->isVisible()) return m_timer.stop();
            if (m_clock.elapsed() < kPatienceMs) return;
            m_timer.stop();
            ADD_FAILURE() << "the dialog \"" << modal->windowTitle().toStdString() << "\" stayed open after its answer";
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
            return;
        }
        if (!modal || !modal->isVisible() || !m_match(modal)) {
            if (m_clock.elapsed() < kPatienceMs) return;
            // never came: a dialog left open would hang the test
            m_timer.stop();
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
            return;
        }
        m_seen = true;
        m_answered = modal;
        m_clock.restart();
        m_fn(modal);
    }

    std::function<bool(QWidget*)> m_match;
    std::function<void(QWidget*)> m_fn;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QPointer<QWidget> m_answered;
    bool m_seen = false;
};

inline std::function<bool(QWidget*)> Titled(const QString& title)
{
    return [title](QWidget* w) { return w->windowTitle() == title; };
}

inline bool IsFileDialog(QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; }

inline QAbstractButton* Button(QWidget* dialog, const QString& text)
{
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (Plain(button->text()) == text && button->isVisible()) return button;
    return nullptr;
}

// The file dialog gets the name typed and OK; a name filter containing
// `type` is chosen first when one is given.
inline std::function<void(QWidget*)> PickFile(const std::string& path, const QString& type = {})
{
    return [path, type](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!type.isEmpty())
            for (const QString& filter : dialog->nameFilters())
                if (filter.contains(type, Qt::CaseInsensitive)) {
                    dialog->selectNameFilter(filter);
                    emit dialog->filterSelected(filter);
                    break;
                }
        plotix_test::TypeFileName(dialog, QString::fromStdString(path));
        static_cast<QDialog*>(dialog)->accept();
    };
}

inline void Mouse(QWidget* w, QEvent::Type type, const QPoint& at, Qt::KeyboardModifiers keys = Qt::NoModifier,
           bool dragging = false)
{
    const bool held = type == QEvent::MouseButtonPress || dragging;
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  held ? Qt::LeftButton : Qt::NoButton, keys);
    QApplication::sendEvent(w, &e);
}

inline void Click(QWidget* w, const QPoint& at, Qt::KeyboardModifiers keys = Qt::NoModifier)
{
    Mouse(w, QEvent::MouseMove, at, keys);
    Mouse(w, QEvent::MouseButtonPress, at, keys);
    Mouse(w, QEvent::MouseButtonRelease, at, keys);
}

inline void Enter(QWidget* w)
{
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(w, &enter);
}

// A folder of its own for a test, removed with everything in it.
struct Folder {
    explicit Folder(const std::string& prefix)
    {
        path = std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid()));
        std::filesystem::create_directories(path);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    std::filesystem::path path;
};

}  // namespace program_test
