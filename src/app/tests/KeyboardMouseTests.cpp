// The keyboard's stand-in for the mouse and the look-up of program files.
#include "app/KeyboardMouse.h"

#include "app/AppLogging.h"

#include <mfcwnd/CWnd.h>
#include <mfcwnd/WinDefs.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>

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
