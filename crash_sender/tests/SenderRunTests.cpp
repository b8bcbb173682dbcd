// Whole runs of the sender in this process, as the crash handler starts
// it: a child crashes after registering the handler, its dump and the
// handler's arguments go to RunSender, and the dialogs are answered as a
// user would.
#include "SenderRun.h"

#include "Dialogs.h"
#include "ReportContents.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <winapi/Registry.h>

using namespace vtcrash;
using vtcrash_test::DialogAnswerer;
using vtcrash_test::LoopbackServer;
using vtcrash_test::ReadAll;
using vtcrash_test::WriteAll;

namespace {

// Gives each test a folder of its own with the program folder, the temporary folder and the lock
// file, and hands those paths to RunSender through m_environment. A test writes its options, gets
// or makes a dump and queues the dialog answers before it calls RunSender.
class SenderRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry folder is set once for the whole test process, so a report sent by an
        // earlier test could still be on record here and bring up the recent-repeat message.
        RegDeleteTreeW(HKEY_CURRENT_USER, kLastReportKey);
        // Saved before the first assertion: TearDown runs even when SetUp fails, and it would
        // otherwise put back an empty TMPDIR.
        m_previousTemp = qgetenv("TMPDIR");
        ASSERT_TRUE(QDir().mkpath(m_folder.filePath("tmp")));
        qputenv("TMPDIR", m_folder.filePath("tmp").toLocal8Bit());
        m_environment.programFolder = m_folder.filePath("bin") + '/';
        m_environment.currentFolder = m_folder.path();
        m_environment.lockPath = m_folder.filePath("VTCrash.lock");
        ASSERT_TRUE(QDir().mkpath(m_environment.programFolder));
    }
    void TearDown() override { qputenv("TMPDIR", m_previousTemp); }

    void WriteOptions(const QByteArray& text) { WriteAll(m_environment.programFolder + "VTCrash.ini", text); }

    // The arguments the crash handler gave its sender for a crash of the child.
    QStringList CrashChildArguments()
    {
        // The arguments are read from a file next to the dump, with 0x1F between the fields; empty
        // fields and those starting with "inherited=" are dropped. If the child left no such file,
        // ReadAll gives nothing and the list is empty, so a caller must check its size before
        // indexing it.
        const QString dump = m_folder.filePath("plotix.dmp");
        vtcrash_test::Run(QStringLiteral(VTCRASH_HELPER_DIR "/vtcrash_crash_child"), {dump});
        QStringList arguments;
        for (const QByteArray& field : ReadAll(dump + ".argv").split('\x1f'))
            if (!field.isEmpty() && !field.startsWith("inherited=")) arguments << QString::fromLocal8Bit(field);
        return arguments;
    }

    // Only files are listed, so folders under tmp, such as those QTemporaryDir makes, do not count
    // as left behind.
    QStringList TempFiles() const { return QDir(m_folder.filePath("tmp")).entryList(QDir::Files | QDir::NoDotAndDotDot); }

    QTemporaryDir m_folder;
    QByteArray m_previousTemp;
    RunEnvironment m_environment;
};

}  // namespace

TEST_F(SenderRunTest, CrashReachesTheServerAfterSendAndIsNotSentTwice)
{
    LoopbackServer server;
    ASSERT_TRUE(server.Started());
    server.SetRoutes({{"GET /report?hello", "<!--vti-hello-->"},
                      {"POST /report", "<!--vti-success-start-->Report 52 received.</body>"}});
    // Only the URL comes from the options file. The product and version checked in the form below
    // come from the handler's arguments.
    WriteOptions("[VTCrash]\nURL=" + server.Url("/report").toLatin1() + "\n");
    const QStringList arguments = CrashChildArguments();
    ASSERT_GE(arguments.size(), 3) << "the crash handler did not start its sender";
    const QString dump = arguments[1];
    EXPECT_EQ(dump, m_folder.filePath("plotix.dmp"));

    DialogAnswerer answerer;
    // Starts at -1, so the later comparison with 0 also fails if this answer never ran. Together
    // they show that no request goes out before the user agrees to send.
    int requestsBeforeSend = -1;
    answerer.Then([&](QWidget* window) {
        requestsBeforeSend = server.Requests().size();
        return vtcrash_test::Press(window, IDOK);  // "&Send Error Report"
    });
    answerer.ThenType({{IDC_COMMENTS, QString::fromUtf8("It crashed while I saved (caf\xC3\xA9).")},
                       {IDC_EMAIL, "user@example.org"}},
                      IDOK);
    answerer.ThenPress(IDOK);  // the server's message
    // ClippedTexts gives an empty string when it finds nothing clipped, so with this start value
    // the check below passes only if the closing window was really examined.
    QString clipped = "not seen";
    answerer.Then([&](QWidget* window) {  // the closing message
        if (!window) return false;
        clipped = vtcrash_test::ClippedTexts(window);
        return vtcrash_test::Press(window, IDOK);
    });
    EXPECT_EQ(RunSender(arguments, m_environment), 0);
    EXPECT_EQ(clipped, "");
    EXPECT_EQ(answerer.Pending(), 0) << answerer.Seen().join("\n---\n").toStdString();
    EXPECT_EQ(requestsBeforeSend, 0);
    const QStringList seen = answerer.Seen();
    ASSERT_EQ(seen.size(), 4);
    EXPECT_TRUE(seen[0].startsWith("ATTENTION:\n\nPlotix has encountered an 'unhandled exception' error"));
    EXPECT_TRUE(seen[1].startsWith("(Optional) In the space below"));
    EXPECT_TRUE(seen[2].startsWith("The report was successfully transmitted"));
    EXPECT_TRUE(seen[3].startsWith("At Vantrel Software, we are constantly working to improve our software."));
    EXPECT_TRUE(seen[3].contains(" use the 'Check For Update' item ")) << seen[3].toStdString();

    ASSERT_EQ(server.Requests(), (QStringList{"GET /report?hello", "POST /report"}));
    const QByteArray head = server.RequestHead(2);
    // The form parser wants the headers without the request line. With "POST /report HTTP/1.1" the
    // line end is found at 21, and mid(23) starts at the first header.
    const auto parts = vtcrash_test::ParseForm(head.mid(head.indexOf("\r\n") + 2), server.RequestBody(2));
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[1].payload, "Plotix");
    EXPECT_EQ(parts[2].payload, "5.0.0");
    const QString archive = m_folder.filePath("crash.zip");
    WriteAll(archive, vtcrash_test::ReferenceDecode(parts[0].payload));
    if (!QStandardPaths::findExecutable("unzip").isEmpty()) {
        // Run leaves the code alone when the program does not start, so -1 makes that a failure
        // too.
        int code = -1;
        vtcrash_test::Run("unzip", {"-t", archive}, &code);
        EXPECT_EQ(code, 0);
    }
    const QJsonArray entries =
        QJsonDocument::fromJson(vtcrash_test::Run(vtcrash_test::Python(), {VTCRASH_TEST_DATA_DIR "/zip_entries.py", archive}))
            .object()["entries"]
            .toArray();
    ASSERT_EQ(entries.size(), 2);  // the dump and the comments (no screen without X11)
    EXPECT_EQ(entries[0].toObject()["name"].toString(), "plotix.dmp");
    EXPECT_EQ(entries[0].toObject()["sha256"].toString().toLatin1(),
              QCryptographicHash::hash(ReadAll(dump), QCryptographicHash::Sha256).toHex());
    EXPECT_TRUE(entries[1].toObject()["name"].toString().startsWith("UserComments"));
    EXPECT_TRUE(TempFiles().isEmpty()) << TempFiles().join(' ').toStdString();
    EXPECT_TRUE(QFile::exists(dump));  // the report files stay

    // The same crash again: the recent-repeat message, nothing sent, nothing made.
    DialogAnswerer again;
    again.ThenPress(IDOK);
    EXPECT_EQ(RunSender(arguments, m_environment), 0);
    EXPECT_EQ(again.Pending(), 0);
    ASSERT_EQ(again.Seen().size(), 1);
    EXPECT_TRUE(again.Seen()[0].contains("It appears that you recently sent an error report")) << again.Seen()[0].toStdString();
    EXPECT_TRUE(again.Seen()[0].startsWith("ATTENTION:\n\nPlotix has encountered"));
    EXPECT_EQ(server.Requests().size(), 2);
    EXPECT_TRUE(TempFiles().isEmpty());
}

TEST_F(SenderRunTest, StartUpErrorsInOneDialog)
{
    DialogAnswerer answerer;
    answerer.ThenPress(IDOK);
    // With no options file written, none of the three required options has a value, and all are
    // reported in one text in the order URL, PRODUCT, VERSION.
    EXPECT_EQ(RunSender({"VTCrashu", "crash.dmp"}, m_environment), 0);
    ASSERT_EQ(answerer.Seen().size(), 1);
    EXPECT_EQ(answerer.Seen()[0], "ERROR:\n\nRequired URL option not specified.\nRequired PRODUCT option not specified.\n"
                                  "Required VERSION option not specified.\nInitialization file '" +
                                      m_environment.programFolder +
                                      "VTCrash.ini' may be missing or corrupt, or application software may need to be "
                                      "reinstalled.\n");

    DialogAnswerer unknown;
    unknown.ThenPress(IDOK);
    // URL, PRODUCT and VERSION are missing here as well, but the expected text names only the
    // unknown option, so that error has to be reported alone.
    EXPECT_EQ(RunSender({"VTCrashu", "/URL10=x", "crash.dmp"}, m_environment), 0);
    // value(0) gives an empty string if no dialog came, so the check fails instead of reading past
    // the list.
    EXPECT_EQ(unknown.Seen().value(0), "ERROR:\n\nUnrecognized command line option:  /URL10=x\n");
    EXPECT_TRUE(TempFiles().isEmpty());
}

TEST_F(SenderRunTest, DontSendRetryAndSecondInstance)
{
    WriteOptions("[VTCrash]\nURL=http://127.0.0.1:1/report\nPRODUCT=Plotix\nVERSION=5\n");
    WriteAll(m_folder.filePath("a.dmp"), "not a dump");
    const QStringList arguments{"VTCrashu", m_folder.filePath("a.dmp"), "/NONFATAL=1", "/DISPLAYPRODUCT=generic"};

    // The details and back to the same question; "Don't Send", first
    // answered No, then Yes: the closing message follows.
    DialogAnswerer refuse;
    // Seven windows in order: question, details, question, confirmation (No), question,
    // confirmation (Yes), closing message. So Seen()[2] is the first question shown again.
    refuse.ThenPress(IDC_DETAILS);
    refuse.ThenPress(IDOK);
    refuse.ThenPress(IDCANCEL);
    refuse.ThenNo();
    refuse.ThenPress(IDCANCEL);
    refuse.ThenYes();
    refuse.ThenPress(IDOK);
    RunSender(arguments, m_environment);
    EXPECT_EQ(refuse.Pending(), 0) << refuse.Seen().join("\n---\n").toStdString();
    ASSERT_EQ(refuse.Seen().size(), 7);
    EXPECT_TRUE(refuse.Seen()[0].startsWith("ATTENTION:\n\nYour Vantrel Software program has encountered a serious error."));
    EXPECT_TRUE(refuse.Seen()[0].contains("open in the program. \n"));
    EXPECT_TRUE(refuse.Seen()[1].startsWith("The error report contains the following information."));
    EXPECT_EQ(refuse.Seen()[2], refuse.Seen()[0]);
    EXPECT_EQ(refuse.Seen()[3], "Are you sure you want to quit without sending the error report?");
    EXPECT_TRUE(refuse.Seen()[6].contains("newer version of the program"));

    // Send to a server that is not there, retry once, then give up.
    DialogAnswerer retry;
    // The dump is the one from the refused run. It must get the normal question and not the
    // recent-repeat message, so a refusal may not be recorded as a sent report.
    retry.ThenPress(IDOK);
    retry.ThenPress(IDOK);  // comments
    retry.ThenPress(IDOK);  // error
    retry.ThenYes();        // try again: no comments asked a second time
    retry.ThenPress(IDOK);  // error
    retry.ThenNo();
    retry.ThenPress(IDOK);  // closing message
    RunSender(arguments, m_environment);
    EXPECT_EQ(retry.Pending(), 0) << retry.Seen().join("\n---\n").toStdString();
    // Question, comments, error, retry question, error, retry question, closing message. Asking
    // for comments a second time would make it eight.
    ASSERT_EQ(retry.Seen().size(), 7);
    EXPECT_TRUE(retry.Seen()[2].startsWith("ERROR:\n\nFailed receiving response from server 'http://127.0.0.1:1/report'"))
        << retry.Seen()[2].toStdString();
    EXPECT_TRUE(retry.Seen()[3].startsWith("Repeated failures to transmit"));
    EXPECT_TRUE(TempFiles().isEmpty()) << TempFiles().join(' ').toStdString();

    // A second instance only beeps.
    QLockFile first(m_environment.lockPath);
    // QLockFile refuses a second lock on the same path even within one process, so this plays the
    // part of another running sender.
    ASSERT_TRUE(first.tryLock(0));
    DialogAnswerer none;
    EXPECT_EQ(RunSender(arguments, m_environment), 0);
    EXPECT_TRUE(none.Seen().isEmpty());
}

namespace {

// The sender's visible windows on the test's X server.
QStringList SenderWindows()
{
    // xdotool prints one window number per line, and nothing when there is no match. It finds the
    // display through DISPLAY, which VirtualDisplay sets. The anchored pattern leaves out longer
    // titles that contain these words.
    const QByteArray found =
        vtcrash_test::Run("xdotool", {"search", "--onlyvisible", "--name", "^Vantrel Software Error Report$"});
    return QString::fromLatin1(found).split(u'\n', Qt::SkipEmptyParts);
}

// Waits for a window of the sender that was not answered yet and answers
// it from the keyboard, as a user would.
bool AnswerNextWindow(QStringList& answered, const QStringList& keys)
{
    for (int wait = 0; wait < 300; ++wait) {
        for (const QString& window : SenderWindows()) {
            if (answered.contains(window)) continue;
            // A window just answered may still be on the screen at the next call. Without this
            // note, the keys meant for the next window would go to it.
            answered << window;
            QThread::msleep(300);
            // No window manager is started on the virtual display, so the focus is given by hand.
            // The keys go to whichever window has it.
            vtcrash_test::Run("xdotool", {"windowfocus", "--sync", window});
            vtcrash_test::Run("xdotool", QStringList{"key", "--clearmodifiers"} + keys);
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}

// Polls ten times a second, so 60 seconds make 600 pauses, and tests once more after the last one.
// It sleeps without running Qt events, so the condition must depend on something outside this
// thread, such as files another process writes.
template <typename Condition>
bool WaitUntil(Condition condition, int seconds)
{
    for (int wait = 0; wait < seconds * 10; ++wait) {
        if (condition()) return true;
        QThread::msleep(100);
    }
    return condition();
}

}  // namespace

TEST_F(SenderRunTest, ProgramSendsALargeReportWholeAndLeavesNoFilesWhenKilled)
{
    // Made before the sender's QProcess and so destroyed after it: if an assertion ends the test
    // early, the sender is killed while its display still exists.
    vtcrash_test::VirtualDisplay display;
    if (!display.Ok()) GTEST_SKIP() << "no Xvfb";
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "no xdotool";
    LoopbackServer server;
    ASSERT_TRUE(server.Started());
    server.SetRoutes({{"GET /report?hello", "<!--vti-hello-->"}, {"POST /report", "<!--vti-success-start-->Stored."}});

    // A dump that does not compress, so the form is a few megabytes.
    QByteArray dump(2 * 1024 * 1024, '\0');
    QRandomGenerator generator(11);
    // fillRange counts 32-bit numbers: 2097152 / 4 = 524288. The fixed seed gives the same dump in
    // every run.
    generator.fillRange(reinterpret_cast<quint32*>(dump.data()), dump.size() / 4);
    dump.replace(0, 4, "MDMP");
    const QString dumpPath = m_folder.filePath("plotix.dmp");
    WriteAll(dumpPath, dump);
    // Left by a killed run: its archive goes; a picture that some other
    // program made (open to others) stays.
    const QString tmp = m_folder.filePath("tmp") + '/';
    WriteAll(tmp + "~vtcrash42.zip", "stale");
    QFile::setPermissions(tmp + "~vtcrash42.zip", QFile::ReadOwner | QFile::WriteOwner);
    WriteAll(tmp + "image7.jpg", "not ours");
    QFile::setPermissions(tmp + "image7.jpg", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);

    QProcess sender;
    // Carries the TMPDIR of SetUp, but also the offscreen platform set in main, which has to be
    // replaced for windows to appear on the virtual display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("DISPLAY", display.Name());
    environment.insert("XDG_CONFIG_HOME", m_folder.filePath("config"));
    ASSERT_TRUE(QDir().mkpath(m_folder.filePath("runtime")));
    QFile::setPermissions(m_folder.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert("XDG_RUNTIME_DIR", m_folder.filePath("runtime"));
    sender.setProcessEnvironment(environment);
    sender.start(VTCRASH_PROGRAM,
                 {dumpPath, "/PRODUCT=Plotix", "/VERSION=5.0.0", "/SCREENSHOT=1", "/URL=" + server.Url("/report")});
    ASSERT_TRUE(sender.waitForStarted(10000));

    QStringList answered;
    EXPECT_TRUE(AnswerNextWindow(answered, {"Return"}));  // "&Send Error Report"
    // Checked without waiting: the stale archive must be gone by the time the first question is
    // answered, not only when a new report is packed.
    EXPECT_FALSE(QFile::exists(tmp + "~vtcrash42.zip"));
    EXPECT_TRUE(AnswerNextWindow(answered, {"alt+o"}));   // no comments, OK
    const bool posted = WaitUntil([&] { return server.Requests().size() >= 2; }, 60);
    EXPECT_TRUE(posted) << server.Requests().join(' ').toStdString() << sender.readAllStandardError().toStdString();
    if (posted) {
        EXPECT_EQ(server.Requests(), (QStringList{"GET /report?hello", "POST /report"}));
        // Gives no entries when the body's size differs from its Content-Length, so a report cut
        // short fails the count below.
        const QJsonArray entries = vtcrash_test::ReceivedArchive(server, 2)["entries"].toArray();
        ASSERT_EQ(entries.size(), 3);  // the dump, the screen picture and the comments
        EXPECT_EQ(entries[0].toObject()["name"].toString(), "plotix.dmp");
        EXPECT_EQ(entries[0].toObject()["sha256"].toString().toLatin1(),
                  QCryptographicHash::hash(dump, QCryptographicHash::Sha256).toHex());
    }

    // The server's answer is on the screen; the run's picture, comments and
    // archive are still there. Ended by a signal, the sender takes them along.
    const auto ownFiles = [&] {
        QStringList files = TempFiles();
        files.removeAll("image7.jpg");
        return files;
    };
    EXPECT_TRUE(WaitUntil([&] { return ownFiles().size() == 3; }, 10)) << ownFiles().join(' ').toStdString();
    EXPECT_EQ(ownFiles().filter(QRegularExpression("^(image[0-9]+\\.jpg|UserComments[0-9]+\\.txt|~vtcrash[0-9]+\\.zip)$")).size(),
              3)
        << ownFiles().join(' ').toStdString();
    sender.terminate();
    EXPECT_TRUE(sender.waitForFinished(10000));
    // QProcess reports CrashExit when a signal ended the process. So the sender must clean up and
    // then still die of the signal, not exit normally.
    EXPECT_EQ(sender.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(TempFiles().join(u' '), "image7.jpg");
    if (sender.state() != QProcess::NotRunning) sender.kill(), sender.waitForFinished(5000);
}

TEST(SenderProgram, EndsAtOnceWhereNoWindowCanShow)
{
    // As the crash handlers of test programs start it: nobody could answer.
    QProcess sender;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    sender.setProcessEnvironment(environment);
    sender.start(VTCRASH_PROGRAM, {"/tmp/none.dmp", "/PRODUCT=Plotix", "/VERSION=5"});
    ASSERT_TRUE(sender.waitForStarted(10000));
    // Nothing answers dialogs here, so a sender that opened one would still be running when this
    // wait ends after 30 seconds.
    EXPECT_TRUE(sender.waitForFinished(30000));
    EXPECT_EQ(sender.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sender.exitCode(), 0);
    if (sender.state() != QProcess::NotRunning) sender.kill(), sender.waitForFinished(5000);
}
