// corlau's whole run in a process of its own (the start-up child, which
// answers its boxes and presses what the test says): exit code 0 on every
// path, and the log's first lines.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct CorlaRun {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString boxes;  // the child's "box: <title> | <text>" lines
    QString log;    // corla.log
};

CorlaRun RunCorla(const QStringList& arguments, const QString& action)
{
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.insert(name, home.path() + "/" + name);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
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
    run.boxes = QString::fromUtf8(child.readAllStandardOutput());
    QFile log(home.path() + "/XDG_DATA_HOME/Vantrel Software/Shared/corla.log");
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

}  // namespace
