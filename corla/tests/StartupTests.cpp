// corlau's whole run in a process of its own (the start-up child, which
// answers its boxes and presses what the test says): exit code 0 on every
// path, the log's first lines, and the window's place launch after launch.
#include "PrivateXServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QRect>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

namespace {

struct CorlaRun {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString output;  // all the child printed
    QString boxes;   // its "box: <title> | <text>" lines
    QString log;    // corla.log
};

// A run in a home of its own, offscreen, or in `home` on the X display
// `display` with the further variables `extra`.
CorlaRun RunCorla(const QStringList& arguments, const QString& action, const QString& home = QString(),
                  const QString& display = QString(), const QStringList& extra = {})
{
    QTemporaryDir own;
    const QString folder = home.isEmpty() ? own.path() : home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.insert(name, folder + "/" + name);
    if (display.isEmpty()) {
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    } else {
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("DISPLAY", display);
    }
    for (const QString& variable : extra) environment.insert(variable.section('=', 0, 0), variable.section('=', 1));
    environment.insert("CORLA_TEST_ACTION", action);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(CORLA_STARTUP_CHILD, arguments);
    CorlaRun run;
    if (!child.waitForFinished(120000)) {
        child.kill();
        child.waitForFinished();
        return run;
    }
    run.exitCode = child.exitCode();
    run.status = child.exitStatus();
    run.output = QString::fromUtf8(child.readAllStandardOutput());
    for (const QString& line : run.output.split('\n'))
        if (line.startsWith("box: ")) run.boxes += line + '\n';
    QFile log(folder + "/XDG_DATA_HOME/Vantrel Software/Shared/corla.log");
    if (log.open(QIODevice::ReadOnly)) run.log = QString::fromUtf8(log.readAll());
    return run;
}

TEST(CorlaStartup, EveryRunEndsWithExitCodeZero)
{
    struct Case {
        const char* name;
        QStringList arguments;
        const char* action;
        const char* box;  // a box the run showed ("" for none)
        const char* logLine;
    };
    const Case cases[] = {
        {"cancel", {"--owner=abc", "--extents=-10,-5,10,5"}, "cancel", "", "Corla running without an owner window."},
        {"bad extents", {"--extents=1,2,3"}, "cancel", "box: An internal error occurred.", ""},
        {"failed page callback", {}, "fail", "box: An internal error occurred. | Unknown progress message",
         "Caught a C++ exception inside a JS called callback."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CorlaRun run = RunCorla(c.arguments, c.action);
        ASSERT_EQ(run.status, QProcess::NormalExit) << run.log.right(3000).toStdString();
        EXPECT_EQ(run.exitCode, 0);
        if (*c.box) {
            EXPECT_TRUE(run.boxes.contains(c.box)) << run.boxes.toStdString();
        } else {
            EXPECT_TRUE(run.boxes.isEmpty()) << run.boxes.toStdString();
        }
        if (*c.logLine) {
            EXPECT_TRUE(run.log.contains(c.logLine)) << run.log.right(3000).toStdString();
        }
    }
}

TEST(CorlaStartup, EarlyMessagesFollowTheThreadLine)
{
    const CorlaRun run = RunCorla({"--extents=-10,-5,10,5.5"}, "cancel");
    ASSERT_EQ(run.exitCode, 0);
    const int thread = run.log.indexOf("Main UI thread Id = ");
    const int early = run.log.indexOf(QRegularExpression("Early message: [^\n]*Corla extents: -10, -5, 10, 5.5\n"));
    ASSERT_GE(thread, 0) << run.log.left(2000).toStdString();
    EXPECT_GT(early, thread) << run.log.left(2000).toStdString();
    EXPECT_TRUE(run.log.contains("C++ corla startup javascript."));
}

// Under a private X server with a window manager that frames the windows:
// launch after launch, the window comes back where it was, and one left
// off the screen comes back onto it.
TEST(CorlaStartup, TheWindowKeepsItsPlaceUnderAWindowManager)
{
    const char* xvfb = "/usr/bin/Xvfb";
    const char* openbox = "/usr/bin/openbox";
    if (!std::filesystem::exists(xvfb) || !std::filesystem::exists(openbox))
        GTEST_SKIP() << "Xvfb or openbox is not installed";
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    // Both end with the test, however it ends.
    struct Stopped {
        pid_t pid = 0;
        ~Stopped()
        {
            if (pid <= 0) return;
            kill(pid, SIGTERM);
            plotix_test::WaitForProgram(pid, 10);
        }
    } server, manager;
    const QString display = QString::fromStdString(corla_test::StartPrivateXServer(folder, "1280x1024x24", server.pid));
    ASSERT_FALSE(display.isEmpty()) << plotix_test::ReadFile(folder + "/x.err");
    manager.pid = plotix_test::StartProgram(openbox, {}, folder + "/wm.out", folder + "/wm.err",
                                            {"DISPLAY=" + display.toStdString()});
    ASSERT_GT(manager.pid, 0);
    std::this_thread::sleep_for(std::chrono::seconds(1));  // its start

    const QRegularExpression placed("geometry: (-?\\d+),(-?\\d+),(\\d+),(\\d+) frame: (-?\\d+),(-?\\d+),(\\d+),(\\d+)");
    const auto launch = [&](const QStringList& extra, QRect& window, QRect& frame) {
        const CorlaRun run = RunCorla({}, "cancel", dir.path(), display, extra);
        ASSERT_EQ(run.exitCode, 0) << run.log.right(2000).toStdString();
        const QRegularExpressionMatch m = placed.match(run.output);
        ASSERT_TRUE(m.hasMatch()) << run.output.toStdString();
        window = QRect(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
        frame = QRect(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(7).toInt(), m.captured(8).toInt());
    };
    QRect first, firstFrame;
    launch({}, first, firstFrame);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        QRect window, frame;
        launch({}, window, frame);
        EXPECT_EQ(window, first);
        EXPECT_EQ(frame, firstFrame);
    }
    // Moved below the bottom of the 1024-pixel screen as it closed.
    QRect window, frame;
    launch({"CORLA_TEST_MOVE=200,900"}, window, frame);
    launch({}, window, frame);
    EXPECT_TRUE(QRect(0, 0, 1280, 1024).contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                                         << frame.height();
    EXPECT_EQ(window.size(), first.size());
}

}  // namespace
