// The program's shortcuts as a user types them: after a toolbar button and
// after Select All, Ctrl+I still reaches File Import without a click in the
// view first.
#include "ProgramTestSupport.h"

#include "app/PlotixApp.h"
#include "doc/PlotixDoc.h"
#include "objects/DrawPolygon.h"
#include "view/PlotixView.h"

#include <mfcwnd/WinApp.h>
#include <plotix_err/Presenter.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace {

using plotix_test::RecordingPresenter;

// Types a key where the keyboard's focus is, as the window system would
// deliver it, and answers the title of the dialog it opens (closing it), or
// nothing when none opens.
QString TypeAndSeeDialog(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QString title;
    QTimer poll;
    int tries = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            title = dialog->windowTitle();
            dialog->reject();
        }
        if (!title.isEmpty() || ++tries > 100) poll.stop();
    });
    poll.start(10);
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    QTest::keyClick(target, key, modifiers);
    while (poll.isActive()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // the window manager gives the main window back its activation once the
    // dialog is gone (the offscreen platform has none to do it)
    if (!title.isEmpty()) QApplication::setActiveWindow(window);
    QCoreApplication::processEvents();
    return title;
}

TEST(ProgramKeys, ShortcutsReachTheirCommandsAfterAToolbarButtonAndSelectAll)
{
    RecordingPresenter presenter;
    plotix_err::SetMessagePresenter(&presenter);
    AfxSetCommandLine({u"plotix", u"--quiet"});
    CPlotixApp app;
    ASSERT_TRUE(app.InitInstance());
    QCoreApplication::processEvents();
    CPlotixDoc* doc = app.GetDoc(true);
    ASSERT_NE(doc, nullptr);
    auto* window = qobject_cast<QMainWindow*>(AfxGetMainWnd()->GetWidget());
    ASSERT_NE(window, nullptr);
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QCoreApplication::processEvents();

    // a polygon to select
    program_test::AddCentredSquare(*doc);

    EXPECT_EQ(TypeAndSeeDialog(window, Qt::Key_I, Qt::ControlModifier), QStringLiteral("Import"));

    // Select All by its key: the selection fills the property pane
    EXPECT_TRUE(TypeAndSeeDialog(window, Qt::Key_A, Qt::ControlModifier).isEmpty());
    EXPECT_EQ(doc->m_DispList.GetSelCount(), 1);
    EXPECT_EQ(TypeAndSeeDialog(window, Qt::Key_I, Qt::ControlModifier), QStringLiteral("Import"));

    // a toolbar button clicked with the mouse
    QToolButton* button = nullptr;
    for (QToolBar* bar : window->findChildren<QToolBar*>())
        for (QToolButton* b : bar->findChildren<QToolButton*>())
            if (!button && b->isVisible() && b->isEnabled() && b->defaultAction() &&
                b->defaultAction()->text().contains(QStringLiteral("Zoom"), Qt::CaseInsensitive))
                button = b;
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(TypeAndSeeDialog(window, Qt::Key_I, Qt::ControlModifier), QStringLiteral("Import"));

    doc->SetModifiedFlag(FALSE);
    app.ExitInstance();
    plotix_err::SetMessagePresenter(nullptr);
}

}  // namespace
