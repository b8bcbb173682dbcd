/*
 * Checks how a dialog is placed over its owner and run as its modal window. The arithmetic tests
 * call CenterRect and ClampToWorkArea on plain rectangles, with no window involved. The X11 test
 * runs a separate program on a private X server and judges it by the key=value lines it prints.
 * The two RECT operators let gtest compare rectangles and print them on failure.
 */
#include "CorlaTestSupport.h"
#include "OwnerWindow.h"
#include "PrivateXServer.h"

#include <commonlib/Exception.h>
#include <plotix_test/ChildProcess.h>
#include <plotix_test/TestFiles.h>

#include <QDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

bool operator==(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::ostream& operator<<(std::ostream& out, const RECT& r)
{
    return out << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

namespace {

TEST(Placement, CentringAndClampingArithmetic)
{
    const RECT work{0, 0, 1000, 800};
    struct Case {
        const char* name;
        RECT window;
        RECT owner;
        RECT expected;  // centred over the clamped owner, then clamped
    } cases[] = {
        // -99 / 2 truncates to -49
        {"wider than owner", {0, 0, 200, 100}, {300, 300, 401, 501}, {251, 350, 451, 450}},
        // the owner is moved into the work area before centring
        {"owner half off screen", {0, 0, 100, 100}, {-200, 100, 200, 300}, {150, 150, 250, 250}},
        {"owner right of screen", {0, 0, 100, 100}, {900, 0, 1300, 200}, {750, 50, 850, 150}},
        // an over-size window goes to the left and top edges
        {"over-size", {0, 0, 1200, 900}, {100, 100, 300, 300}, {0, 0, 1200, 900}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RECT owner = c.owner;
        // The owner is clamped first, then the centred window. For "owner half off screen" the
        // owner moves to 0..400 by 100..300, its centre is (200, 200), and a window of 100 by 100
        // lands on 150..250 both ways.
        corla::ClampToWorkArea(owner, work);
        RECT moved = corla::CenterRect(c.window, owner);
        corla::ClampToWorkArea(moved, work);
        EXPECT_EQ(moved, c.expected);
    }
    // The owner is 101 wide and the window 200, so the offset is (101 - 200) / 2 = -49, where
    // rounding down would give -50. Without clamping, the result is CenterRect's alone.
    const RECT unclamped = corla::CenterRect({0, 0, 200, 100}, {300, 300, 401, 501});
    EXPECT_EQ(unclamped.left, 300 - 49);
}

TEST(Placement, ClampKeepsTheSize)
{
    const RECT work{10, 20, 1010, 820};
    RECT partlyRight{900, 100, 1100, 200};
    // The right edge 1100 is 90 beyond 1010, so both sides move left by 90 and the width stays
    // 200.
    corla::ClampToWorkArea(partlyRight, work);
    EXPECT_EQ(partlyRight, (RECT{810, 100, 1010, 200}));
    RECT above{100, -50, 200, 50};
    corla::ClampToWorkArea(above, work);
    EXPECT_EQ(above, (RECT{100, 20, 200, 120}));
}

TEST(ModalRun, NeedsAnOwnerAndExecDialogWithoutOwnerUsesExec)
{
    corla_test::EnsureGui();
    QDialog dialog;
    EXPECT_THROW(corla::RunModalForOwner(&dialog, 0), shr::InternalErrorException);
    // Set up before ExecDialog, which blocks until something ends the dialog with a result.
    corla_test::BoxAnswerer answer([](QDialog* d) { d->done(5); });
    EXPECT_EQ(corla::ExecDialog(&dialog, false), 5);
}

// Under a private X server: the dialog's window names the owner as
// WM_TRANSIENT_FOR and sits centred over it.
TEST(ModalRun, DialogIsOwnedAndCentredUnderX11)
{
    const char* xvfb = "/usr/bin/Xvfb";
    if (!std::filesystem::exists(xvfb)) GTEST_SKIP() << "Xvfb is not installed";
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    pid_t server = 0;
    const std::string display = corla_test::StartPrivateXServer(folder, "1024x768x24", server);
    ASSERT_FALSE(display.empty()) << plotix_test::ReadFile(folder + "/x.err");
    // The child gets its own display and platform plugin, whatever platform this test program runs
    // on.
    const pid_t child = plotix_test::StartProgram(CORLA_OWNER_CHILD, {}, folder + "/out", folder + "/err",
                                                  {"DISPLAY=" + display, "QT_QPA_PLATFORM=xcb"});
    const plotix_test::ProgramEnd end = plotix_test::WaitForProgram(child, 60);
    // The server is stopped before the first assertion on the child, so a failure there does not
    // leave it running.
    kill(server, SIGTERM);
    plotix_test::WaitForProgram(server, 10);
    const std::string out = plotix_test::ReadFile(folder + "/out");
    ASSERT_EQ(end.exitCode, 0) << out << plotix_test::ReadFile(folder + "/err");
    // Returns the text between "key=" and the end of the line: "pos=200,200" gives "200,200". A
    // key that was not printed gives an empty string.
    const auto value = [&out](const std::string& key) {
        const std::size_t at = out.find(key + "=");
        return at == std::string::npos ? std::string() : out.substr(at + key.size() + 1, out.find('\n', at) - at - key.size() - 1);
    };
    EXPECT_NE(value("owner"), "0");
    EXPECT_EQ(value("transient"), value("owner"));
    EXPECT_EQ(value("pos"), "200,200");
    EXPECT_EQ(value("result"), "7");
}

}  // namespace
