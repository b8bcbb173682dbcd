// The keyboard's stand-in for the mouse and the look-up of program files.
#include "app/KeyboardMouse.h"

#include "app/AppLogging.h"

#include <mfcwnd/CWnd.h>
#include <mfcwnd/WinDefs.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QStyleHints>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using Message = std::tuple<UINT, WPARAM, int, int>;

struct MouseRecorder : CWnd {
    std::vector<Message> got;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if ((message >= WM_LBUTTONDOWN && message <= WM_LBUTTONDBLCLK) ||
            (message >= WM_NCLBUTTONDOWN && message <= WM_NCLBUTTONDBLCLK))
            got.emplace_back(message, wParam, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<Message> Take()
    {
        QCoreApplication::processEvents();
        return std::exchange(got, {});
    }
};

constexpr LPARAM kRepeat = LPARAM(1) << 30;

}  // namespace

TEST(KeyboardMouse, SpaceClicksAndArrowsAccelerateTheCursor)
{
    MouseRecorder wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, u"keys", 0, 100, 100, 200, 150, nullptr, nullptr));
    const HWND h = wnd.GetSafeHwnd();

    QCursor::setPos(150, 120);
    ASSERT_EQ(QCursor::pos(), QPoint(150, 120));
    // an earlier case's Space press is no longer near enough for a double click
    std::this_thread::sleep_for(
        std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 20));
    EmulateMouseFromKeyboard(h, WM_KEYDOWN, VK_SPACE, 1);
    EmulateMouseFromKeyboard(h, WM_KEYDOWN, VK_SPACE, 1 | kRepeat);  // held: no second press
    EmulateMouseFromKeyboard(h, WM_KEYUP, VK_SPACE, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // a later message time
    EmulateMouseFromKeyboard(h, WM_KEYDOWN, VK_SPACE, 1);        // quick second press
    EmulateMouseFromKeyboard(h, WM_KEYDOWN, 'A', 1);
    EmulateMouseFromKeyboard(h, WM_CHAR, VK_SPACE, 1);
    EXPECT_EQ(wnd.Take(), (std::vector<Message>{{WM_LBUTTONDOWN, 0, 50, 20},
                                                {WM_LBUTTONUP, 0, 50, 20},
                                                {WM_LBUTTONDBLCLK, 0, 50, 20}}));

    // Each repeated key-down moves one pixel further; key-up starts over.
    for (int i = 0; i < 3; ++i) EmulateMouseFromKeyboard(h, WM_KEYDOWN, VK_RIGHT, 1);
    EXPECT_EQ(QCursor::pos(), QPoint(156, 120));
    EmulateMouseFromKeyboard(h, WM_KEYDOWN, VK_DOWN, 1);
    EXPECT_EQ(QCursor::pos(), QPoint(156, 124));
    EmulateMouseFromKeyboard(h, WM_KEYUP, VK_DOWN, 1);
    EmulateMouseFromKeyboard(h, WM_KEYDOWN, VK_LEFT, 1);
    EmulateMouseFromKeyboard(h, WM_KEYDOWN, VK_UP, 1);
    EXPECT_EQ(QCursor::pos(), QPoint(155, 122));

    // Outside the window the non-client twin goes with the screen position.
    QCursor::setPos(10, 20);
    EmulateMouseFromKeyboard(h, WM_KEYUP, VK_SPACE, 1);
    EXPECT_EQ(wnd.Take(), (std::vector<Message>{{WM_NCLBUTTONUP, 0, 10, 20}}));
    EmulateMouseFromKeyboard(h, WM_KEYUP, VK_RIGHT, 1);

    wnd.DestroyWindow();
    EmulateMouseFromKeyboard(h, WM_KEYDOWN, VK_SPACE, 1);  // a stale handle finds nothing
}

// A window that hands its key messages to the keyboard mouse, as the plot
// view does after its tool has seen them.
struct KeyMouseWindow : MouseRecorder {
    std::vector<std::pair<UINT, bool>> keys;  // the message and its repeat bit
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_KEYDOWN || message == WM_KEYUP) {
            keys.emplace_back(message, (lParam & kRepeat) != 0);
            EmulateMouseFromKeyboard(GetSafeHwnd(), message, static_cast<UINT>(wParam), lParam);
        }
        return MouseRecorder::WindowProc(message, wParam, lParam);
    }
};

TEST(KeyboardMouse, AHeldArrowKeySpeedsUpUnderX11Repeats)
{
    KeyMouseWindow wnd;
    ASSERT_TRUE(wnd.CreateEx(0, nullptr, u"held", 0, 100, 100, 200, 150, nullptr, nullptr));
    QWidget* widget = wnd.GetWidget();
    ASSERT_NE(widget, nullptr);
    const auto send = [&](QEvent::Type type, Qt::Key key, bool repeat) {
        QKeyEvent event(type, key, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(widget, &event);
    };

    // X11 sends a held key as its press, then a release and a press, both
    // marked as repeats, for each repeat, and the real release at the end.
    QCursor::setPos(300, 300);
    send(QEvent::KeyPress, Qt::Key_Right, false);
    for (int i = 0; i < 4; ++i) {
        send(QEvent::KeyRelease, Qt::Key_Right, true);
        send(QEvent::KeyPress, Qt::Key_Right, true);
    }
    EXPECT_EQ(QCursor::pos(), QPoint(300 + 1 + 2 + 3 + 4 + 5, 300)) << "each repeat moves a pixel further";
    send(QEvent::KeyRelease, Qt::Key_Right, false);
    const std::vector<std::pair<UINT, bool>> expected = {
        {WM_KEYDOWN, false}, {WM_KEYDOWN, true}, {WM_KEYDOWN, true}, {WM_KEYDOWN, true},
        {WM_KEYDOWN, true},  {WM_KEYUP, true}};
    EXPECT_EQ(wnd.keys, expected);

    // the real release started over: the next press moves one pixel
    send(QEvent::KeyPress, Qt::Key_Down, false);
    send(QEvent::KeyRelease, Qt::Key_Down, false);
    EXPECT_EQ(QCursor::pos(), QPoint(315, 301));

    // a held Space presses the button once and lets it go once
    QCursor::setPos(150, 120);
    wnd.Take();
    wnd.keys.clear();
    const auto sendSpace = [&](QEvent::Type type, bool repeat) {
        QKeyEvent event(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), repeat);
        QCoreApplication::sendEvent(widget, &event);
    };
    sendSpace(QEvent::KeyPress, false);
    for (int i = 0; i < 3; ++i) {
        sendSpace(QEvent::KeyRelease, true);
        sendSpace(QEvent::KeyPress, true);
    }
    sendSpace(QEvent::KeyRelease, false);
    EXPECT_EQ(wnd.keys.size(), 5u);
    EXPECT_EQ(wnd.keys.back(), std::make_pair(UINT(WM_KEYUP), true));
    const std::vector<Message> got = wnd.Take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(std::get<0>(got[0]), UINT(WM_LBUTTONUP)) << "a press (or a double click after an earlier one)";
    EXPECT_EQ(got[1], Message(WM_LBUTTONUP, 0, 50, 20));
    wnd.DestroyWindow();
}

TEST(KeyboardMouse, FileLookUpSkipsTheCurrentFolderAndFolderParts)
{
    CString found;
    const std::string self = GetStartupName(false).ToUtf8();
    ASSERT_TRUE(FindFileOnSearchPath(CString::FromUtf8(self), found));
    EXPECT_EQ(found, GetStartupName(true));

    const auto here = std::filesystem::current_path();
    const auto dir = std::filesystem::temp_directory_path() / ("plotix-search-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "only-here.txt") << "x";
    std::filesystem::current_path(dir);
    EXPECT_FALSE(FindFileOnSearchPath(u"only-here.txt", found));
    std::filesystem::current_path(here);
    std::filesystem::remove_all(dir);

    for (const char16_t* name : {u"", u".", u"..", u"../bin", u"/etc/passwd", u"sub\\file", u"c:file"})
        EXPECT_FALSE(FindFileOnSearchPath(name, found)) << CString(name).ToUtf8();
}
