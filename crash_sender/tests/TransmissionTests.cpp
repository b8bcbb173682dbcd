// One send attempt against report servers on 127.0.0.1: the hello rule,
// the failover from URL to URL, the form that arrives, the server's
// verdicts and the error lines, with the dialogs answered as a user would.
#include "Transmission.h"

#include "Common/HttpUtil.h"
#include "Dialogs.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace vtcrash;
using vtcrash_test::DialogAnswerer;
using vtcrash_test::LoopbackServer;

namespace {

// Runs whole send attempts against local servers and checks what the user, the server and the
// sender's state each end up with. A test sets the server's routes, the URL in m_state and the
// queue of answers, then calls Send, which returns when the attempt is over, and last reads the
// dialogs seen, the stored requests and errorText. Routes and answers must stand before Send,
// since both are used while it runs. m_state and m_server live for the whole test, so urlSlot,
// errorText and the list of requests carry over from one Send to the next.
class TransmissionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, so no test goes on with a server that did
        // not start.
        ASSERT_TRUE(m_server.Started());
        m_state.SetText("PRODUCT", "Plotix");
        m_state.SetText("VERSION", "5.0.0");
        vtcrash_test::WriteAll(m_folder.filePath("plotix.dmp"), QByteArray("MDMP dump bytes ") + QByteArray(5000, 'd'));
        vtcrash_test::WriteAll(m_folder.filePath("plotix.log"), "log line\n");
        // The flag beside each path excludes the file when true; PackingResults uses that to leave
        // nothing to pack.
        m_state.reportFiles = {{m_folder.filePath("plotix.dmp"), false}, {m_folder.filePath("plotix.log"), false}};
        ASSERT_TRUE(m_ui.LoadResources());
    }

    // Sends once, answering the dialogs with `answerer`. Waits for a server
    // that holds its answer end after `waitMs`; a test that cancels such a
    // wait gives a long one, so that a busy machine never times out first.
    bool Send(DialogAnswerer& answerer, int waitMs = 1500)
    {
        // Each attempt has a client of its own, so no connection or timeout carries over from an
        // earlier Send in the same test.
        CHttpUtil http;
        CHttpUtil::Timeouts quick;
        quick.response = waitMs;
        quick.transfer = waitMs;
        http.SetTimeouts(quick);
        ReportTransmission transmission(m_state, m_ui, http);
        const bool sent = transmission.DoSendRerport();
        m_ui.CloseProgress();
        // An answer left over means that an expected dialog never came; the texts seen show how
        // far the attempt got. EXPECT is needed here because ASSERT returns without a value, which
        // a function returning bool cannot do.
        EXPECT_EQ(answerer.Pending(), 0) << answerer.Seen().join("\n---\n").toStdString();
        return sent;
    }

    // The text box's text of the window the answerer sees next.
    static DialogAnswerer::Answer ReadTextBoxThenOk(QString& text)
    {
        // The lambda holds `text` by reference, so the caller's string must live until Send has
        // returned.
        return [&text](QWidget* window) {
            auto* box = window ? window->findChild<QPlainTextEdit*>("id204") : nullptr;
            // False keeps this answer queued for the next tick, which covers a window that is not
            // up yet.
            if (!box) return false;
            // The text is read before the press, because the press can end the dialog and its
            // controls with it.
            text = box->toPlainText();
            return vtcrash_test::Press(window, IDOK);
        };
    }

    QTemporaryDir m_folder;
    LoopbackServer m_server;
    SenderState m_state;
    // Takes m_state, so it must stay declared after it: members are made in this order and
    // destroyed in reverse.
    SenderUi m_ui{m_state};
};

// Gives a port that was free a moment ago: the number is copied out first, then the server stops
// as `gone` leaves scope, so a connection to the port finds no listener.
int DeadPort()
{
    LoopbackServer gone;
    return gone.Port();
}

}  // namespace

TEST_F(TransmissionTest, FailoverToUrl3PostsTheFormThere)
{
    // The first URL is dead and the test sets no URL2, so the attempt has to get past both slots
    // to reach URL3.
    m_state.SetText("URL", QStringLiteral("http://127.0.0.1:%1/report").arg(DeadPort()));
    m_state.SetText("URL3", m_server.Url("/report"));
    m_state.urlSlot = 0;
    m_server.SetRoutes({{"GET /report?hello", "<html><!--vti-hello--></html>"},
                        {"POST /report", "<html><!--vti-success-start-->Thank you, report 17 stored.</html>"}});
    DialogAnswerer answerer;
    QString message;
    answerer.Then(ReadTextBoxThenOk(message));
    ASSERT_TRUE(Send(answerer));
    EXPECT_EQ(message, "Thank you, report 17 stored.");
    EXPECT_EQ(answerer.Seen().value(0), "The report was successfully transmitted to Vantrel Software.  The response "
                                        "message from the server is displayed in the space below.");
    EXPECT_EQ(m_state.urlSlot, 3);  // a later attempt starts at URL3
    EXPECT_TRUE(m_state.errorText.isEmpty());
    ASSERT_EQ(m_server.Requests(), (QStringList{"GET /report?hello", "POST /report"}));

    // Request 1 is the hello and request 2 the post. The stored head starts with the request line,
    // which a mail parser would not take as a header, so everything up to and including the first
    // line break is cut off.
    const auto parts = vtcrash_test::ParseForm(m_server.RequestHead(2).mid(m_server.RequestHead(2).indexOf("\r\n") + 2),
                                               m_server.RequestBody(2));
    ASSERT_EQ(parts.size(), 4u);
    // Parts are compared by position, so their order in the form is checked along with their
    // names.
    const char* names[] = {"TheFile", "Product", "Version", "Submit"};
    const char* encodings[] = {"base64", "7bit", "7bit", "7bit"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(parts[i].name, names[i]);
        EXPECT_EQ(parts[i].encoding, encodings[i]);
        EXPECT_EQ(parts[i].contentType, "application/octet-stream");
    }
    EXPECT_EQ(parts[0].filename, "crash.zip");
    EXPECT_EQ(parts[1].payload, "Plotix");
    EXPECT_EQ(parts[2].payload, "5.0.0");
    EXPECT_EQ(parts[3].payload, "Submit");
    // Compares the decoded upload with the archive on disk, which therefore has to exist still
    // after a successful attempt.
    EXPECT_EQ(vtcrash_test::ReferenceDecode(parts[0].payload), vtcrash_test::ReadAll(m_state.archivePath));
}

TEST_F(TransmissionTest, LargeReportArrivesWhole)
{
    // A dump that does not compress, so the form is a few megabytes and goes
    // out in many pieces while the progress window follows it.
    QByteArray dump(2 * 1024 * 1024, '\0');
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator generator(5);
    // fillRange counts 32-bit words, not bytes: 2097152 / 4 = 524288 words fill the dump exactly.
    generator.fillRange(reinterpret_cast<quint32*>(dump.data()), dump.size() / 4);
    dump.replace(0, 4, "MDMP");
    // Overwrites the small dump from SetUp under the same name, so reportFiles needs no change.
    vtcrash_test::WriteAll(m_folder.filePath("plotix.dmp"), dump);
    m_server.SetRoutes({{"GET /r?hello", "<!--vti-hello-->"}, {"POST /r", "<!--vti-success-start-->Stored."}});
    m_state.SetText("URL", m_server.Url("/r"));
    DialogAnswerer answerer;
    QString message;
    answerer.Then(ReadTextBoxThenOk(message));
    // The usual 1500 ms could run out on a form of this size, so the wait is 30 seconds.
    ASSERT_TRUE(Send(answerer, 30000)) << m_state.errorText.toStdString();
    EXPECT_EQ(message, "Stored.");

    // Base64 turns 3 bytes into 4, so 2 MiB of packed random data becomes about 2.8 million
    // characters in the body.
    EXPECT_GT(m_server.RequestBody(2).size(), 2 * 1024 * 1024);
    const QJsonObject listing = vtcrash_test::ReceivedArchive(m_server, 2);
    // Null means that no entry was found damaged. An empty listing fails here too, because a
    // missing key reads as undefined, which is not null.
    EXPECT_TRUE(listing["bad"].isNull());
    const QJsonArray entries = listing["entries"].toArray();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].toObject()["name"].toString(), "plotix.dmp");
    EXPECT_EQ(entries[0].toObject()["sha256"].toString(),
              QString::fromLatin1(QCryptographicHash::hash(dump, QCryptographicHash::Sha256).toHex()));
}

TEST_F(TransmissionTest, HelloQueryRule)
{
    struct Case {
        QString path;
        const char* hello;
        const char* post;
    };
    // A URL without a query gets "?hello" added for the hello alone; one with a query of its own
    // is used unchanged for both requests.
    const Case cases[] = {
        {"/submit", "GET /submit?hello", "POST /submit"},
        {"/submit?own=1", "GET /submit?own=1", "POST /submit?own=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hello);
        // A new server for each case starts with an empty request list, so the exact comparison
        // below sees this case's two requests and no others.
        LoopbackServer server;
        ASSERT_TRUE(server.Started());
        server.SetRoutes({{c.hello, "<!--vti-hello-->"}, {c.post, "<!--vti-success-start-->ok"}});
        m_state.SetText("URL", server.Url(c.path));
        // A success leaves urlSlot at the slot that worked, so it is set back to start from the
        // first URL again.
        m_state.urlSlot = 0;
        DialogAnswerer answerer;
        answerer.ThenPress(IDOK);
        EXPECT_TRUE(Send(answerer));
        EXPECT_EQ(server.Requests(), (QStringList{c.hello, c.post}));
    }
}

TEST_F(TransmissionTest, VerdictsOfTheServer)
{
    struct Case {
        const char* reply;
        bool sent;
        const char* message;  // in the text box, or null for the error lines
    };
    // The message runs from the marker to the next tag, or to the end of the reply when no tag
    // follows. A success marker wins even when an error marker comes before it: the second case
    // counts as sent and shows "late", not "Product unknown."
    const Case cases[] = {
        {"<!--vti-success-start-->Stored.<br>", true, "Stored."},
        {"x<!--vti-error-start-->Product unknown.</p><!--vti-success-start-->late", true, "late"},
        {"<!--vti-success-start-->to the end", true, "to the end"},
        {"<!--vti-error-start-->Product unknown.<p>", false, "Product unknown."},
        {"<html>no verdict</html>", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        m_server.SetRoutes({{"GET /r?hello", "<!--vti-hello-->"}, {"POST /r", c.reply}});
        m_state.SetText("URL", m_server.Url("/r"));
        m_state.urlSlot = 0;
        DialogAnswerer answerer;
        QString message;
        // Without a verdict no dialog is expected, so nothing is queued and a dialog that did
        // appear would fail the case.
        if (c.message) answerer.Then(ReadTextBoxThenOk(message));
        EXPECT_EQ(Send(answerer), c.sent);
        if (c.message) {
            EXPECT_EQ(message, c.message);
            EXPECT_TRUE(m_state.errorText.isEmpty());
        } else {
            EXPECT_EQ(m_state.errorText,
                      "Failed receiving response from server.\nCommunication with server terminated unexpectedly.\n");
        }
        // The text outlives Send, so a line left here would break the isEmpty check of a case that
        // follows.
        m_state.errorText.clear();
    }
}

// With a single URL and no usable hello, the attempt shows its errors in a dialog itself and
// leaves errorText empty. A failed post works the other way round: it shows no dialog and leaves
// its lines in errorText.
TEST_F(TransmissionTest, UnreachableServersEndInOneErrorDialog)
{
    const QString url = m_server.Url("/r");
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> routes;
        // Just the start is compared, because a source position follows "CHttpUtil(" and changes
        // with the code.
        QString expected;  // start of the error dialog's text
    };
    const Case cases[] = {
        {"empty hello reply", {{"GET /r?hello", ""}},
         "ERROR:\n\nFailed receiving response from server '" + url +
             "'\nUnable to establish communication.\nCommon/CHttpUtil("},
        {"hello marker missing", {{"GET /r?hello", "<html>It works!</html>"}},
         "ERROR:\n\nUnexpected response from server '" + url +
             "'\nUnable to establish communication.\n(0) Error Code 0, Reason:  No error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_server.SetRoutes(c.routes);
        m_state.SetText("URL", url);
        m_state.urlSlot = 0;
        DialogAnswerer answerer;
        answerer.ThenPress(IDOK);
        EXPECT_FALSE(Send(answerer));
        ASSERT_EQ(answerer.Seen().size(), 1);
        EXPECT_TRUE(answerer.Seen()[0].startsWith(c.expected)) << answerer.Seen()[0].toStdString();
        EXPECT_TRUE(m_state.errorText.isEmpty());
    }
    // The empty body is a read failure of the client.
    m_server.SetRoutes({{"GET /r?hello", ""}});
    DialogAnswerer answerer;
    answerer.ThenPress(IDOK);
    Send(answerer);
    EXPECT_TRUE(answerer.Seen().value(0).contains(" Error Code -13, Reason:  InternetReadFile() system call failed\n"));

    // A bad URL in the only slot.
    m_state.SetText("URL", "http://127.0.0.1:0/r");
    DialogAnswerer bad;
    bad.ThenPress(IDOK);
    EXPECT_FALSE(Send(bad));
    EXPECT_EQ(bad.Seen().value(0), "ERROR:\n\nBad URL 'http://127.0.0.1:0/r'\n");
}

TEST_F(TransmissionTest, CancelDuringHelloAndDuringPost)
{
    m_server.SetRoutes({}, "\"GET /r?hello\": {\"hang\": true}");
    m_state.SetText("URL", m_server.Url("/r"));
    DialogAnswerer answerer;
    // The progress window is modeless, so Cancel is pressed by an action that runs while no modal
    // window is open. It waits until the server lists the request; an earlier press would cancel
    // before the hello was under way.
    answerer.ThenWithoutModal([this] {
        // The server holds the hello and does not answer.
        if (!m_ui.Progress() || m_server.Requests().filter(QStringLiteral("GET /r?hello")).isEmpty()) return false;
        return vtcrash_test::Press(m_ui.Progress(), IDCANCEL);
    });
    // Cancelling during the hello brings up an error dialog, which needs an answer of its own.
    answerer.ThenPress(IDOK);
    constexpr int kLongerThanAnyCancel = 120000;
    EXPECT_FALSE(Send(answerer, kLongerThanAnyCancel));
    EXPECT_EQ(answerer.Seen().value(0),
              "ERROR:\n\nThe error report was not successfully transmitted because the CANCEL button was clicked while "
              "attempting to establish communication with the server.");

    // The hello is answered this time, so the attempt gets as far as the post before it is held.
    m_server.SetRoutes({{"GET /r?hello", "<!--vti-hello-->"}}, "\"POST /r\": {\"hang\": true}");
    // No OK is queued after the cancel: once the post has begun, the result goes to errorText
    // without a dialog. The wait for "POST " cannot match an old request, since the first half of
    // the test never got beyond the hello.
    DialogAnswerer during;
    during.ThenWithoutModal([this] {
        // The server holds the whole post and does not answer.
        if (!m_ui.Progress() || m_server.Requests().filter(QStringLiteral("POST ")).isEmpty()) return false;
        return vtcrash_test::Press(m_ui.Progress(), IDCANCEL);
    });
    EXPECT_FALSE(Send(during, kLongerThanAnyCancel));
    EXPECT_TRUE(m_state.errorText.startsWith("The error report was not successfully transmitted because the CANCEL button "
                                             "was clicked before the transmission was completed.\nCommon/CHttpUtil("))
        << m_state.errorText.toStdString();
    EXPECT_TRUE(m_state.errorText.contains(") Error Code -1, Reason:  User abort\n"));
}

TEST_F(TransmissionTest, FailedPostGivesItsErrorLineOnALineOfItsOwn)
{
    // The server takes the post and closes the connection without a reply.
    m_server.SetRoutes({{"GET /r?hello", "<!--vti-hello-->"}}, "\"POST /r\": {\"close\": true}");
    m_state.SetText("URL", m_server.Url("/r"));
    DialogAnswerer answerer;
    EXPECT_FALSE(Send(answerer));
    EXPECT_TRUE(m_state.errorText.startsWith("Failed transmitting data to server\nCommon/CHttpUtil("))
        << m_state.errorText.toStdString();
    EXPECT_TRUE(m_state.errorText.contains(") Error Code -14, Reason:  HttpEndRequest() system call failed\n"))
        << m_state.errorText.toStdString();
    // The form went out whole on the connection kept from the hello: it is
    // not sent a second time on a new one.
    EXPECT_EQ(m_server.Requests(), (QStringList{"GET /r?hello", "POST /r"}));
}

TEST_F(TransmissionTest, PackingResults)
{
    m_server.SetRoutes({{"GET /r?hello", "<!--vti-hello-->"}, {"POST /r", "<!--vti-success-start-->ok"}});
    m_state.SetText("URL", m_server.Url("/r"));
    // Every file missing: the user hears of each and the empty archive goes out.
    m_state.reportFiles = {{m_folder.filePath("gone1.dmp"), false}, {m_folder.filePath("gone2.txt"), false}};
    // The first OK closes the warning about the missing files, the second the server's success
    // message.
    DialogAnswerer answerer;
    answerer.ThenPress(IDOK);
    answerer.ThenPress(IDOK);
    EXPECT_TRUE(Send(answerer));
    ASSERT_GE(answerer.Seen().size(), 1);
    EXPECT_TRUE(answerer.Seen()[0].startsWith("ATTENTION:  One or more additional errors occurred while preparing the "
                                              "error report for transmission."));
    // Both missing files are reported in one dialog, not in one each.
    EXPECT_EQ(answerer.Seen()[0].count("Error Detail:  requested file doesn't exist"), 2);

    // Every file excluded: nothing to pack, and no further attempt.
    m_state.reportFiles = {{m_folder.filePath("plotix.log"), true}};
    DialogAnswerer none;
    EXPECT_FALSE(Send(none));
    // The exact match also shows that the first attempt left nothing in errorText.
    EXPECT_EQ(m_state.errorText, "Internal error.\n");
    EXPECT_TRUE(m_state.stop);
}

TEST_F(TransmissionTest, NonAsciiProductGoesEscapedAs7bit)
{
    m_server.SetRoutes({{"GET /r?hello", "<!--vti-hello-->"}, {"POST /r", "<!--vti-success-start-->ok"}});
    m_state.SetText("URL", m_server.Url("/r"));
    m_state.SetText("PRODUCT", QString::fromUtf8("Plotix K\xC3\xB6ln"));
    DialogAnswerer answerer;
    answerer.ThenPress(IDOK);
    ASSERT_TRUE(Send(answerer));
    const auto parts = vtcrash_test::ParseForm(m_server.RequestHead(2).mid(m_server.RequestHead(2).indexOf("\r\n") + 2),
                                               m_server.RequestBody(2));
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts[1].payload, "Plotix K\\u00F6ln");
    EXPECT_EQ(parts[1].encoding, "7bit");
}
