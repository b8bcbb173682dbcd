// Answers the modal dialog that a command under test opens: the answer is
// queued before the command runs and given once the dialog shows.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>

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

}  // namespace plotix_test
