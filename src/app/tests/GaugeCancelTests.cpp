// A long operation's gauge asks the application's cancel question when a
// key is pressed: "&Abort" stops it for good, "&Continue" lets it go on.
#include "app/MainLoop.h"

#include "objects/PlxProgress.h"
#include "view/PlotixStatusBar.h"
#include "view/ProgressGauge.h"
#include "view/ViewAppHooks.h"

#include <mfcwnd/Frame.h>
#include <plotix_test/WindowOnStack.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>

namespace {

// Clicks the button of the cancel dialog whenever one shows.
class DialogAnswerer {
public:
    // The timer looks for a modal dialog every 10 ms. It keeps firing while the dialog runs its
    // own event loop, which is how the test can answer a question that blocks the call it is
    // waiting in.
    explicit DialogAnswerer(const QString& button) : m_button(button)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            // A dialog that has been answered may still be the active one at the next tick;
            // remembering it prevents a second click and a second count.
            if (!modal || modal == m_last) return;
            for (QPushButton* b : modal->findChildren<QPushButton*>())
                if (b->text() == m_button) {
                    // Set only when the button was found, so a dialog without it is looked at
                    // again at the next tick. Both values are stored before the click, which can
                    // close the dialog.
                    m_last = modal;
                    ++shown;
                    b->click();
                }
        });
        m_timer.start(10);
    }
    int shown = 0;

private:
    QString m_button;
    QTimer m_timer;
    QWidget* m_last = nullptr;
};

// The surroundings a gauge needs: a frame with a status bar, the hook that asks the cancel
// question, and a widget to receive keys. The destructor clears the two global pointers first,
// because they point at members of this object.
struct StatusBarWorld {
    StatusBarWorld()
    {
        frame.Create(nullptr, u"frame");
        bar.CreateBar(&frame);
        SetPlotixStatusBar(&bar);
        InstallViewAppHooks(&hooks);
        target.show();
    }
    ~StatusBarWorld()
    {
        InstallViewAppHooks(nullptr);
        SetPlotixStatusBar(nullptr);
        frame.DestroyWindow();
    }
    // The event is only queued here and arrives when somebody processes events, which for a
    // cancellable gauge happens inside SetCount. The queue takes ownership of the event, so it
    // must come from new.
    void PressKey() { QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier)); }

    ViewAppHooks hooks{nullptr, &CheckUserCancel};
    plotix_test::OnStack<CFrameWnd> frame;
    CPlotixStatusBar bar;
    QWidget target;
};

}  // namespace

TEST(GaugeCancel, AKeyPressAsksAndAbortStopsForGood)
{
    StatusBarWorld world;
    CProgressGauge gauge(u"Long work", GAUGE_CANCELLABLE | GAUGE_TIME_ESTIMATE, 100);
    EXPECT_TRUE(gauge.SetCount(1, 10)) << "nothing pressed";

    DialogAnswerer abort(QStringLiteral("&Abort"));
    world.PressKey();
    // SetCount processes the waiting key, asks the question and returns only after the timer has
    // clicked "&Abort".
    EXPECT_FALSE(gauge.SetCount(2, 10));
    EXPECT_EQ(abort.shown, 1);
    world.PressKey();
    // Once aborted, the gauge keeps answering false, and the second key brings up no new dialog.
    EXPECT_FALSE(gauge.SetCount(3, 10));
    EXPECT_FALSE(gauge.ShouldContinue());
    EXPECT_EQ(abort.shown, 1) << "not asked again";
}

TEST(GaugeCancel, ContinueGoesOnAndAGaugeWithoutCancelPumpsNothing)
{
    StatusBarWorld world;
    {
        CProgressGauge gauge(u"Long work", GAUGE_CANCELLABLE, 100);
        DialogAnswerer goOn(QStringLiteral("&Continue"));
        world.PressKey();
        EXPECT_TRUE(gauge.SetCount(2, 10));
        EXPECT_EQ(goOn.shown, 1);
        // The answer "&Continue" leaves no trace: the gauge still reports that work may go on.
        EXPECT_TRUE(gauge.ShouldContinue());
    }
    // flags 2: the key stays queued until the operation ends
    int delivered = 0;
    struct Counter : QObject {
        int* n;
        explicit Counter(int* count) : n(count) {}
        // Returns false so that the key is counted but still goes on to the widget.
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress) ++*n;
            return false;
        }
    } counter(&delivered);
    // Installed after the first gauge has finished, so the key it consumed is not in the count.
    world.target.installEventFilter(&counter);
    {
        CProgressGauge gauge(u"Fixed", GAUGE_TIME_ESTIMATE, 100);
        world.PressKey();
        EXPECT_TRUE(gauge.SetCount(1, 2));
        EXPECT_TRUE(gauge.PumpMessages());
        EXPECT_EQ(delivered, 0);
    }
    // The key was held back, not lost: it arrives as soon as events are processed normally.
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, 1);
    world.target.removeEventFilter(&counter);
}
