// The main frame's window placement kept in the profile.
#include "ViewTestSupport.h"

#include "view/MainFrm.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <climits>

namespace {

// Stored corners become a window that exists, whatever the profile holds.
TEST(MainFrame, StoredPlacementsAreHeldToWhatAWindowCanBe)
{
    struct Case {
        const char* name;
        int x1, y1, x2, y2;
        QRect expected;
    } cases[] = {
        {"as saved", 10, 20, 810, 620, QRect(10, 20, 800, 600)},
        {"corners swapped", 810, 620, 10, 20, QRect(810, 620, 1, 1)},
        {"the whole integer range", INT_MIN, INT_MIN, INT_MAX, INT_MAX,
         QRect(-QWIDGETSIZE_MAX, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)},
        {"far away", INT_MAX - 5, 0, INT_MAX, 100, QRect(QWIDGETSIZE_MAX, 0, 5, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StoredWindowRect(c.x1, c.y1, c.x2, c.y2), c.expected);
    }
}

// A placement saved by a window that had grown past the screen (17059 px
// wide at x = -104) comes back whole on the screen; one that fits stays.
TEST(MainFrame, RestoredPlacementsFitTheAvailableScreen)
{
    const QRect screen(0, 0, 1600, 970);
    struct Case {
        const char* name;
        QRect stored;
        QRect expected;
    } cases[] = {
        {"fits", QRect(100, 50, 800, 600), QRect(100, 50, 800, 600)},
        {"grown wide", QRect(-104, 20, 17059, 700), QRect(0, 20, 1600, 700)},
        {"off to the right", QRect(1500, 900, 400, 300), QRect(1200, 670, 400, 300)},
        {"larger every way", QRect(-50, -50, 5000, 5000), QRect(0, 0, 1600, 970)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mfcwnd::FitToScreen(c.stored, screen), c.expected);
    }
    EXPECT_EQ(mfcwnd::FitToScreen(QRect(1, 2, 3, 4), QRect()), QRect(1, 2, 3, 4));
}

// Neither a stretch pane's width (pane 0 asks for 16384 px while a menu is
// open) nor a long text in it makes the frame wider.
TEST(MainFrame, StatusPanesDoNotWidenTheFrame)
{
    ViewWorld world;
    QWidget* frame = world.frame->GetWidget();
    ASSERT_NE(frame, nullptr);
    world.bar->SetPaneInfo(0, ID_SEPARATOR, SBPS_STRETCH | SBPS_NOBORDERS, 16384);
    world.bar->SetPaneText(2, CString(u"X: ") + CString(std::u16string(400, u'9').c_str()), TRUE);
    EXPECT_LT(frame->minimumSizeHint().width(), 2000);
    EXPECT_LT(world.bar->GetWidget()->minimumSizeHint().width(), 2000);
}

}  // namespace
