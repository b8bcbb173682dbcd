// The main frame's window placement kept in the profile.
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

}  // namespace
