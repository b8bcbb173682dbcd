// Answers the modal dialog (or works the popup) that a command under test
// opens: the answer is queued before the command runs and given once the
// dialog shows.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

namespace plotix_test {

// Runs fn on the next modal dialog once it shows (checked every few
// milliseconds for a while), then ends it with OK or Cancel.
inline void AnswerNextModal(bool ok, std::function<void(QDialog*)> fn = {}, int tries = 400)
{
    QTimer::singleShot(5, [ok, fn, tries] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (tries > 0) AnswerNextModal(ok, fn, tries - 1);
            return;
        }
        if (fn) fn(dialog);
        ok ? dialog->accept() : dialog->reject();
    });
}

// Answers every modal dialog that shows while it lives with OK, once the
// dialog has taken the activation from the window below it, as a user does
// (one that never takes it is answered after a second or two).
class AcceptModalsOnceActive {
public:
    AcceptModalsOnceActive()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            if (dialog != m_seen) {
                m_seen = dialog;
                m_ticks = 0;
            }
            if (dialog->isActiveWindow() || ++m_ticks > 300) dialog->accept();
        });
        m_timer.start(5);
    }
    AcceptModalsOnceActive(const AcceptModalsOnceActive&) = delete;
    AcceptModalsOnceActive& operator=(const AcceptModalsOnceActive&) = delete;

private:
    QTimer m_timer;
    QPointer<QDialog> m_seen;
    int m_ticks = 0;
};

// A real modal box over the active window, answered with OK: stands for
// the error reporter's box (as a recording presenter's whileShown) where a
// test needs the activation and the focus to move to a box and back.
inline void ShowAndAcceptBox()
{
    QMessageBox box(QApplication::activeWindow());
    box.setText(QStringLiteral("A box"));
    const AcceptModalsOnceActive answer;
    box.exec();
}

// Types the name into a file dialog as the user would. selectFile leaves
// the name field as it was while that field has the focus, and a window
// manager may give it the focus at any moment, so the field gets the name
// too.
inline void TypeFileName(QFileDialog* dialog, const QString& name)
{
    dialog->selectFile(name);
    if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) edit->setText(name);
}

// Runs `act` on the popup once it shows (checked every few milliseconds
// for a few seconds).
inline void WhenPopup(std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup && ++*tries < 600) return;
        timer->stop();
        timer->deleteLater();
        if (popup) act(popup);
    });
    timer->start();
}

}  // namespace plotix_test
