// A user's keys around a refused entry in a shown dialog: what the field
// holds once the warning is answered, and what typing then makes of it.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QWidget>

namespace plotix_test {

struct AfterWarning {
    bool focusBack = false;  // the refused field had the focus again
    QString selected;        // its selected text then
    QString typed;           // its text after the next keys
};

// Activates the field's window, clicks into the field, types `refused` over
// its text and leaves it with `leave` (Tab, or Enter where the dialog checks
// on OK). The warning's box must be a real modal box that the test answers
// (ShowAndAcceptBox of ModalAnswer.h as the presenter's whileShown). Once the
// window is active again, `next` goes to the widget with the focus, as the
// user's keys do.
inline AfterWarning TypeAfterWarning(QLineEdit* field, const QString& refused, Qt::Key leave, const QString& next)
{
    AfterWarning after;
    QPointer<QWidget> window = field->window();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) return after;
    field->setFocus(Qt::MouseFocusReason);
    field->selectAll();
    QTest::keyClicks(field, refused);
    QTest::keyClick(field, leave);
    if (!window || !QTest::qWaitForWindowActive(window)) return after;
    after.focusBack = QApplication::focusWidget() == field;
    after.selected = field->selectedText();
    if (QWidget* focus = QApplication::focusWidget()) QTest::keyClicks(focus, next);
    after.typed = field->text();
    return after;
}

}  // namespace plotix_test
