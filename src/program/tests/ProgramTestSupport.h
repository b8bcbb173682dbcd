// Helpers shared by the whole-program tests: a message presenter that
// records instead of showing, the main window's accelerators, its menus,
// mouse events sent to a widget and the windows a command left open.
#pragma once

#include "app/PlotixApp.h"
#include "doc/PlotixDoc.h"
#include "objects/DrawPolygon.h"

#include <mfcwnd/CWnd.h>
#include <mfcwnd/Frame.h>
#include <plotix_err/Presenter.h>
#include <plotix_test/RecordingPresenter.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace program_test {

// Ends the downloaders (corlau) that this process started, as at logout;
// whether there was one.
inline bool EndDownloaderChildren()
{
    bool found = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t name = line.find(" (corlau) ");
        if (name == std::string::npos) continue;
        std::istringstream rest(line.substr(name + 10));
        char state = 0;
        pid_t parent = 0;
        if (rest >> state >> parent && parent == getpid()) {
            found = true;
            kill(std::stoi(entry.path().filename()), SIGTERM);
        }
    }
    return found;
}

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

// The menu of the title in a menu bar, or null.
inline QMenu* TopMenu(QMenuBar* bar, const QString& title)
{
    if (bar)
        for (QAction* action : bar->actions())
            if (action->text() == title) return action->menu();
    return nullptr;
}

// Drops the menu down as a click on it would: its update handlers run.
inline QMenu* OpenMenu(QMenuBar* bar, const QString& title)
{
    QMenu* menu = TopMenu(bar, title);
    if (menu) emit menu->aboutToShow();
    return menu;
}

// The item of the command in the menu or one of its submenus.
inline QAction* MenuItem(QMenu* menu, UINT id)
{
    if (!menu) return nullptr;
    for (QAction* action : menu->actions()) {
        if (action->menu()) {
            if (QAction* found = MenuItem(action->menu(), id)) return found;
        } else if (mfcwnd::ActionCommand(action) == id) {
            return action;
        }
    }
    return nullptr;
}

// Ends what a command left open: dialogs and windows beside the main window.
inline void DismissWindowsBesideMain()
{
    QWidget* main = AfxGetMainWnd() ? AfxGetMainWnd()->GetWidget() : nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == main || !w->isVisible()) continue;
        if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->reject();
        else if (!qobject_cast<QMenu*>(w)) w->close();
    }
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

// Fails the test and ends an input that never ends instead of hanging it:
// a click that misses starts a band that waits for the button, a dialog
// may wait for an answer that never comes. A mouse grab or a modal dialog
// that stays the same for a minute, far longer than any step of a test on
// a busy machine, is ended (Escape to the grabber, which lets the mouse go;
// the dialog rejected); a shorter one, the user's own step, is left alone.
class StuckInputWatchdog {
public:
    StuckInputWatchdog()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_timer.start(10000);
    }

private:
    void Tick()
    {
        QWidget* grabber = QWidget::mouseGrabber();
        m_grabTicks = grabber && grabber == m_grabber.data() ? m_grabTicks + 1 : 0;
        m_grabber = grabber;
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        m_dialogTicks = dialog && dialog == m_dialog.data() ? m_dialogTicks + 1 : 0;
        m_dialog = dialog;
        if (m_grabTicks >= kTicks) {
            ADD_FAILURE() << "the mouse stayed grabbed for a minute";
            m_grabTicks = 0;
            QTest::keyClick(grabber, Qt::Key_Escape);
            if (QWidget::mouseGrabber() == grabber) grabber->releaseMouse();
        }
        if (m_dialogTicks >= kTicks) {
            ADD_FAILURE() << "the dialog \"" << dialog->windowTitle().toStdString() << "\" stayed open for a minute";
            m_dialogTicks = 0;
            dialog->reject();
        }
    }

    static constexpr int kTicks = 6;  // of 10 s
    QTimer m_timer;
    QPointer<QWidget> m_grabber;
    QPointer<QDialog> m_dialog;
    int m_grabTicks = 0, m_dialogTicks = 0;
};

// The program started as the user starts it, with its first project and
// messages going to the recording presenter; the project is left unsaved
// and the program ended after each case.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plotix_err::SetMessagePresenter(&presenter);
        AfxSetCommandLine({u"plotix", u"--quiet"});
        ASSERT_TRUE(app.InitInstance());
        QCoreApplication::processEvents();
        doc = app.GetDoc(true);
        view = app.GetView(true);
        ASSERT_NE(doc, nullptr);
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override
    {
        if (CPlotixDoc* open = app.GetDoc(true)) open->SetModifiedFlag(FALSE);
        app.ExitInstance();
        plotix_err::SetMessagePresenter(nullptr);
    }

    plotix_test::RecordingPresenter presenter;
    CPlotixApp app;
    CPlotixDoc* doc = nullptr;
    CPlotixView* view = nullptr;
};

}  // namespace program_test
