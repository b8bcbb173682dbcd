// The plot view's context menu: only with the select tool, menu 198 without
// a selection and 245 with one, a single selected object's own items before
// "&Properties", and the chosen command on the normal command route.
#include "ViewTestSupport.h"

#include "view/ViewResources.h"

#include <mfcwnd/AfxRes.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTimer>

#include <functional>

namespace {

// Runs `request` while a timer reads the pop-up that opens: its item texts,
// and then chooses the item with `choose` (or closes it).
std::vector<std::string> MenuShownBy(const std::function<void()>& request, const QString& choose = QString())
{
    std::vector<std::string> texts;
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        seen = true;
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions()) {
            texts.push_back(a->isSeparator() ? "-" : a->text().toStdString());
            if (!choose.isEmpty() && a->text() == choose) chosen = a;
        }
        if (chosen)
            chosen->trigger();
        menu->close();
    });
    request();
    QApplication::processEvents();
    if (!seen) texts.clear();
    return texts;
}

}  // namespace

TEST(ViewContextMenu, ShowsTheMenuOfTheSelectionWithTheSelectTool)
{
    RegisterViewResources();
    ViewWorld world;
    std::vector<std::string> log;
    // a select tool that records the commands in place of the standard one
    while (world.doc->GetToolCount() > 0) delete world.doc->PopTool();
    world.doc->PushTool(new RecordingTool(ID_TOOL_SELECT, &log));
    CPoint screen(10, 10);
    world.view->ClientToScreen(&screen);
    auto rightClick = [&] {
        world.view->SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(world.view->GetSafeHwnd()),
                                static_cast<LPARAM>(MAKELONG(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y))));
    };

    // nothing selected: 198; the chosen command reaches the tool and the view
    std::vector<std::string> texts = MenuShownBy(rightClick, "Full E&xtents");
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "&Paste\tCtrl+V");
    EXPECT_NE(std::find(log.begin(), log.end(), "cmd 32814"), log.end());

    // one polyline selected: 245 with the line's items before Properties
    world.Line({{1000, 1000}, {9000, 9000}}, true);
    texts = MenuShownBy(rightClick);
    ASSERT_GE(texts.size(), 5u);
    EXPECT_EQ(texts.front(), "Cu&t\tCtrl+X");
    const std::vector<std::string> tail(texts.end() - 5, texts.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Res&hape", "Po&lyline to Polygon", "&Break Polyline",
                                               "&Trim Polyline", "&Properties"}));

    // two selected: no object items
    world.Line({{2000, 1000}, {9000, 2000}}, true);
    texts = MenuShownBy(rightClick);
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2], "D&eselect All\tCtrl+Shift+A");

    // a right click of the mouse on the window asks for the menu too
    texts = MenuShownBy([&] {
        QWidget* w = world.view->GetWidget();
        QContextMenuEvent e(QContextMenuEvent::Mouse, QPoint(10, 10), w->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(w, &e);
    });
    EXPECT_FALSE(texts.empty());

    // any other tool: no menu
    world.doc->PushTool(new RecordingTool(ID_TOOL_POLYLINE, &log));
    EXPECT_TRUE(MenuShownBy(rightClick).empty());
}
