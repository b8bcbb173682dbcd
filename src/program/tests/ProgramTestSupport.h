// Helpers shared by the whole-program tests: a message presenter that
// records instead of showing, the main window's accelerators, mouse events
// sent to a widget, the menu items found by their texts and the dialogs
// answered as the user answers them.
#pragma once

#include "doc/PlotixDoc.h"
#include "objects/DrawPolygon.h"

#include <mfcwnd/CWnd.h>
#include <plotix_err/Presenter.h>
#include <plotix_test/RecordingPresenter.h>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QShortcut>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace program_test {

// Presses the main window's accelerator of the key sequence.
inline bool PressAccelerator(const QKeySequence& keys)
{
    QWidget* main = AfxGetMainWnd() ? AfxGetMainWnd()->GetWidget() : nullptr;
    if (!main) return false;
    for (QShortcut* shortcut : main->findChildren<QShortcut*>())
        if (shortcut->key() == keys) {
            emit shortcut->activated();
            return true;
        }
    return false;
}

// Sends a left-button mouse event (a move with no button) to the widget.
inline void SendMouse(QWidget* w, QEvent::Type type, const QPoint& at)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), button,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Adds a square polygon a quarter of the page wide at the page's centre, on
// the current layer.
inline void AddCentredSquare(CPlotixDoc& doc)
{
    CRect page = doc.GetPageRect();
    const int cx = page.CenterPoint().x, cy = page.CenterPoint().y, half = page.Width() / 8;
    DPoint2 ring[5] = {DPoint2(cx - half, cy - half), DPoint2(cx + half, cy - half), DPoint2(cx + half, cy + half),
                       DPoint2(cx - half, cy + half), DPoint2(cx - half, cy - half)};
    DPoint2 real[5];
    for (int i = 0; i < 5; ++i) real[i] = ring[i];
    doc.LogicalToMap(real, 5);
    doc.m_DispList.AddObjectToLayer(CDrawPolygon::CDrawPolygonFromArrays(
        ring, real, 5, doc.GetDefaultLineAttr(), doc.GetDefaultFillAttr(), BYTE(doc.GetCurrentLayerId())));
}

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
// window (checked every few milliseconds, for at most ten seconds, after
// which whatever dialog is open is cancelled): `fn` works it and ends it.
// The answer is queued before the command runs.
class Answer {
public:
    Answer(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> fn)
        : m_match(std::move(match)), m_fn(std::move(fn))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible() || !m_match(modal)) {
                if (++m_tries < 2000) return;
                // never came: a dialog left open would hang the test
                m_timer.stop();
                if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
                return;
            }
            m_timer.stop();
            m_seen = true;
            m_fn(modal);
        });
        m_timer.start(5);
    }
    bool Seen() const { return m_seen; }

private:
    std::function<bool(QWidget*)> m_match;
    std::function<void(QWidget*)> m_fn;
    QTimer m_timer;
    int m_tries = 0;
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
        dialog->selectFile(QString::fromStdString(path));
        static_cast<QDialog*>(dialog)->accept();
    };
}

}  // namespace program_test
