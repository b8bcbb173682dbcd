// The downloader run end to end: a scripted peer program in the
// downloader's place, the channel on a local socket, and a receiver that
// records what arrives.
#include "io/corla/Private.h"

#include <commonlib/Exception.h>
#include <crskernel/KnownSystems.h>
#include <vtexchange/TrObjects.h>

#include <QApplication>
#include <QWindow>
#include <QLocalSocket>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Turns what arrives into one string per event, so a test can compare a whole run with a plain
// list. Help requests go into the same list, which makes their order relative to the transferred
// objects visible. The base constructor receives this before events exists, so Help may store the
// pointer there but must not use it yet.
class EventRecorder : public corla::IoTransfer {
public:
    explicit EventRecorder(const shr::Box2d* extents = nullptr) : IoTransfer(extents, nullptr, std::make_shared<Help>(this)) {}
    // The concrete type is found by trying casts in turn. An object that is no layer, coordinate
    // system or image leaves no entry.
    void Transfer(vtio::TrBase& object) override
    {
        if (auto* layer = dynamic_cast<vtio::TrLayer*>(&object))
            events.push_back((layer->event == vtio::TrLayer::BEGIN ? "begin " : "end ") + layer->name.ToUtf8());
        else if (auto* crs = dynamic_cast<vtio::TrCRS*>(&object))
            events.push_back("crs " + std::to_string(static_cast<const gcs::GCSDef*>(crs->GetCSDef())->GetPOSC()));
        else if (auto* image = dynamic_cast<vtio::TrImage*>(&object)) {
            // The size comes from the image itself, not from the message that announced it. Title
            // and source are added only when a title is set, so an untitled image gives just
            // "image 64x48".
            std::string e = "image " + std::to_string(image->GetWidth()) + "x" + std::to_string(image->GetHeight());
            const shr::GString title = image->GetAttributes().Get(u"VT_LayerTitle");
            if (!title.IsEmpty()) e += " " + title.ToUtf8() + " " + image->GetAttributes().Get(u"VT_DataSource").ToUtf8();
            events.push_back(e);
        }
    }
    std::vector<std::string> events;

private:
    // Points back to its recorder without owning it, so it must not be called after the recorder
    // is gone. The second argument of ShowHelp is not recorded.
    struct Help : shr::IHelp {
        explicit Help(EventRecorder* r) : r(r) {}
        void ShowHelp(const shr::GString& topic, const shr::GString&) override { r->events.push_back("help " + topic.ToUtf8()); }
        EventRecorder* r;
    };
};

class CorlaServerTest : public ::testing::Test {
protected:
    // QApplication keeps references to argc and argv for its whole life, hence the statics. It is
    // made once, if no instance exists yet, and is left alive until the process ends.
    static void SetUpTestSuite()
    {
        static int argc = 1;
        static char name[] = "corla_ipc_tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance()) new QApplication(argc, argv);
        gcs::GCSInitialize(nullptr, true);
    }
    // The process id in the folder name keeps test processes running side by side apart. Removing
    // the old record stops Record from reading an earlier test's file. The script stays, so a test
    // that calls Run has to write its own first. The two variables reach the peer through the
    // inherited environment.
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() / ("corla-server-" + std::to_string(getpid()));
        fs::create_directories(m_folder);
        m_record = m_folder / "record.txt";
        m_script = m_folder / "script.txt";
        fs::remove(m_record);
        setenv("CORLA_TEST_RECORD", m_record.c_str(), 1);
        setenv("CORLA_TEST_SCRIPT", m_script.c_str(), 1);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // peer is started.
    void Script(const std::string& text) { std::ofstream(m_script) << text; }
    // Gives the peer's arguments, then the line "--environment--", then its environment entries.
    // If no peer wrote a record, the result is empty.
    std::vector<std::string> Record() const
    {
        std::ifstream in(m_record);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // 77 is just an owner number to recognise: it comes back in the record as "--owner=77".
    void Run(corla::IoTransfer& receiver) { corla::RunCorla(77, receiver, CORLA_TEST_PEER); }

    fs::path m_folder, m_record, m_script;
};

TEST_F(CorlaServerTest, MessagesArriveInOrder)
{
    // A doubled backslash reaches the script as the two characters \n, which the peer turns into a
    // newline inside one message. A real newline ends the step. The odd height makes the peer
    // write two unequal pieces, 128 rows and then 129, which must arrive as one image.
    Script("send target=import\\ntype=layer\\nbegin=OSM\n"
           "send target=import\\ntype=crs\\nwmsProjCode=EPSG:4326\\nbitmapWidth=1\\nbitmapHeight=1\\n"
           "boundsleft=0\\nboundstop=1\\nboundsright=1\\nboundsbottom=0\n"
           "bitmap 300 257\n"
           "send target=import\\ntype=layer\\nend=OSM\n"
           "help online_maps.htm\n");
    EventRecorder r;
    Run(r);
    EXPECT_EQ(r.events, (std::vector<std::string>{"begin OSM", "crs 4326", "image 300x257", "end OSM", "help online_maps.htm"}));
}

TEST_F(CorlaServerTest, OddBytesAndNulsAreDecodedAsText)
{
    // The first message carries one stray byte after its UTF-16 text, which must not show up in
    // the topic. In the second the topic has to stop at the NUL, and the text behind it must not
    // change the target.
    Script("odd target=help\\ntopic=odd\n"
           "send target=help\\ntopic=nul\\0target=import\n");
    EventRecorder r;
    Run(r);
    EXPECT_EQ(r.events, (std::vector<std::string>{"help odd", "help nul"}));
}

TEST_F(CorlaServerTest, LimitsDropOnlyTheConnection)
{
    // An enormous count, too few bytes before a close, too few bytes before a long wait, and an
    // empty request: none may leave an event or end the run, as the last message still has to
    // arrive. The raw and stall steps hold the peer until its connection is closed or their wait
    // runs out.
    Script("raw ffffffff41004100\n"
           "short\n"
           "stall\n"
           "send \n"
           "send target=import\\ntype=layer\\nbegin=After\n");
    EventRecorder r;
    Run(r);
    EXPECT_EQ(r.events, (std::vector<std::string>{"begin After"}));
}

TEST_F(CorlaServerTest, ContentErrorsEndTheTransferWithWhatArrived)
{
    // The second message has carriage returns before its newlines and is the one that fails. The
    // exception leaves Run, "begin A" stays in the recorder, and C is not delivered although the
    // peer's script goes on to it.
    Script("send target=import\\ntype=layer\\nbegin=A\n"
           "send target=import\\r\\ntype=layer\\r\\nbegin=B\\r\\n\n"
           "send target=import\\ntype=layer\\nbegin=C\n");
    EventRecorder r;
    EXPECT_THROW(Run(r), shr::InternalErrorException);
    EXPECT_EQ(r.events, (std::vector<std::string>{"begin A"}));
}

TEST_F(CorlaServerTest, APeerThatEndsEarlyEndsTheTransferQuietly)
{
    // An empty script ends the peer at once; the other aborts it after one message. Neither counts
    // as an error, and the message sent before the abort is still delivered.
    for (const char* script : {"", "send target=import\\ntype=layer\\nbegin=A\ncrash\n"}) {
        Script(script);
        EventRecorder r;
        EXPECT_NO_THROW(Run(r));
        EXPECT_EQ(r.events.size(), std::string(script).empty() ? 0u : 1u);
    }
}

TEST_F(CorlaServerTest, OtherProcessesAreRefusedAndTheChannelIsOwnerOnly)
{
    // The peer sleeps until 1500 ms so that the timer at 500 ms finds the channel open and idle.
    // The rogue connection comes from the test process itself, which is not the started peer, and
    // its frame is well formed, so the sender is the reason for refusing it.
    Script("sleep 1500\nsend target=import\\ntype=layer\\nbegin=Peer\n");
    EventRecorder r;
    const std::string path = corla::PipePath(static_cast<unsigned>(getpid())).ToUtf8();
    bool rogueClosed = false;
    struct stat socketInfo {}, folderInfo {};
    QLocalSocket rogue;
    // Fires from the event loop that runs inside Run. The file modes are read here because the
    // channel is open at this point.
    QTimer::singleShot(500, [&] {
        stat(path.c_str(), &socketInfo);
        stat(fs::path(path).parent_path().c_str(), &folderInfo);
        rogue.connectToServer(QString::fromStdString(path));
        rogue.waitForConnected(1000);
        const corla::Bytes frame = corla::FrameRequest(u"target=import\ntype=layer\nbegin=Rogue");
        rogue.write(reinterpret_cast<const char*>(frame.data()), static_cast<qint64>(frame.size()));
        rogue.flush();
    });
    QObject::connect(&rogue, &QLocalSocket::disconnected, [&] { rogueClosed = true; });
    Run(r);
    EXPECT_TRUE(rogueClosed);
    EXPECT_EQ(r.events, (std::vector<std::string>{"begin Peer"}));
    // A failed stat would leave the mode at 0 and satisfy the permission test below, so this check
    // has to hold as well.
    EXPECT_TRUE(S_ISSOCK(socketInfo.st_mode));
    // 077 covers the group and other bits: 0700 & 077 is 0, while 0755 & 077 would be 055.
    EXPECT_EQ(socketInfo.st_mode & 077, 0u);
    EXPECT_EQ(folderInfo.st_mode & 077, 0u);
}

TEST_F(CorlaServerTest, CommandLineAndEnvironment)
{
    Script("");
    const shr::Box2d extents(-10.5, 40, 20, 60.25);
    EXPECT_EQ(corla::CorlaCommandLine(77, 412, nullptr), shr::GString(u"--owner=77 --parent=412 "));
    EXPECT_EQ(corla::CorlaCommandLine(77, 412, &extents),
              shr::GString(u"--owner=77 --parent=412 --extents=-10.5,40,20,60.25 "));

    // Without options the environment is inherited unchanged.
    setenv("CORLA_TEST_MARKER", "inherited", 1);
    EventRecorder plain(&extents);
    Run(plain);
    std::vector<std::string> record = Record();
    std::ostringstream parent;
    parent << "--parent=" << getpid();
    // Guards the range of four taken next. The command line ends in a blank, yet the marker must
    // follow directly as the fourth entry, so that blank may not become an empty argument.
    ASSERT_GE(record.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(record.begin(), record.begin() + 4),
              (std::vector<std::string>{"--owner=77", parent.str(), "--extents=-10.5,40,20,60.25", "--environment--"}));
    EXPECT_NE(std::find(record.begin(), record.end(), "CORLA_TEST_MARKER=inherited"), record.end());

    // Options arrive as CORLA- entries beside ours; a repeated key keeps its first value.
    const fs::path log = m_folder / "app.log";
    std::ofstream(log) << "log";
    EventRecorder withOptions;
    withOptions.SetOption(u"appLog", shr::GString::FromUtf8(log.string()));
    withOptions.SetOption(u"appLog", shr::GString::FromUtf8(m_script.string()));
    Run(withOptions);
    record = Record();
    // This recorder has no extents, so only owner and parent come before the marker, which moves
    // from index 3 to 2. The peer overwrites its record on each run, so nothing of the first run
    // is left.
    EXPECT_EQ(record[2], "--environment--");
    EXPECT_NE(std::find(record.begin(), record.end(), "CORLA-appLog=" + log.string()), record.end());
    EXPECT_NE(std::find(record.begin(), record.end(), "CORLA_TEST_MARKER=inherited"), record.end());
}

TEST_F(CorlaServerTest, RunTransferRunsInAnInvisibleModalDialogAndReportsErrors)
{
    // The error reporter installs its internal-error handler when first used; the other tests expect none.
    const shr::InternalErrorHandlerFn before = shr::CSystemInfo::Instance().GetInternalErrorHandler();
    // Puts the handler back when the test ends, also when an ASSERT returns early.
    struct Restore {
        shr::InternalErrorHandlerFn handler;
        ~Restore() { shr::CSystemInfo::Instance().InternalErrorHandler(handler); }
    } restore{before};
    QWidget owner;
    auto r = std::make_shared<EventRecorder>();
    Script("send target=import\\ntype=layer\\nbegin=A\nsend target=import\\ntype=nothing\n");
    // Unlike RunCorla, which lets a content error through to its caller, RunTransfer has to deal
    // with it itself. The unknown type in the second message is that error.
    EXPECT_NO_THROW(corla::RunTransfer(&owner, r, CORLA_TEST_PEER));
    EXPECT_EQ(r->events, (std::vector<std::string>{"begin A"}));
    EXPECT_FALSE(QApplication::activeModalWidget());
    // While the downloader runs, the modal proxy holds the owner, but no
    // window of it is on the screen; the downloader's owner is the owner's
    // own window.
    Script("sleep 400\n");
    bool checked = false;
    // 150 ms falls inside the peer's 400 ms sleep. A failing ASSERT leaves just this lambda, so
    // checked also shows that the timer fired and got to the end.
    QTimer::singleShot(150, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        EXPECT_EQ(modal->windowTitle(), QStringLiteral("One moment please..."));
        EXPECT_TRUE(modal->testAttribute(Qt::WA_DontShowOnScreen));
        ASSERT_NE(modal->windowHandle(), nullptr);
        EXPECT_FALSE(modal->windowHandle()->isVisible());
        checked = true;
    });
    EXPECT_NO_THROW(corla::RunTransfer(&owner, r, CORLA_TEST_PEER));
    EXPECT_TRUE(checked);
    const std::vector<std::string> record = Record();
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(record[0], "--owner=" + std::to_string(owner.winId()));
    EXPECT_NO_THROW(corla::RunTransfer(&owner, nullptr, CORLA_TEST_PEER));  // a NullTransfer drops it all
    // An internal error; once the error reporter runs it reports it and raises an abort.
    EXPECT_THROW(corla::RunTransfer(nullptr, r, CORLA_TEST_PEER), shr::Exception);
}

#ifdef CORLA_EXPORT_CHILD
TEST_F(CorlaServerTest, CorlasHandOverArrivesAsFourMessages)
{
    // The child inherits CORLA_EXPORT_CASE and picks its case by it. Without a source the image
    // event has no title, and the layer gets the name "Downloaded Layer".
    const struct {
        const char* which;
        std::vector<std::string> events;
    } cases[] = {
        {"full",
         {"begin WMS-Streets", "crs 3857", "image 64x48 Streets https://maps.example/wms", "end WMS-Streets"}},
        {"no-source", {"begin Downloaded Layer", "crs 4326", "image 64x48", "end Downloaded Layer"}},
        // The hand-over fails after "begin"; nothing follows.
        {"no-projection", {"begin Downloaded Layer"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.which);
        setenv("CORLA_EXPORT_CASE", c.which, 1);
        EventRecorder r;
        corla::RunCorla(77, r, CORLA_EXPORT_CHILD);
        EXPECT_EQ(r.events, c.events);
    }
    unsetenv("CORLA_EXPORT_CASE");
}

TEST_F(CorlaServerTest, CorlauStartsWithTheCommandLineAndEndsQuietly)
{
    // Corla writes its log under the data home it inherits.
    const char* before = std::getenv("XDG_DATA_HOME");
    // Copied because setenv may invalidate the pointer getenv gave. From here on before only tells
    // whether the variable was set.
    const std::string saved = before ? before : "";
    setenv("XDG_DATA_HOME", (m_folder / "data").c_str(), 1);
    // corlau's run, whose window the helper cancels once it is ready.
    setenv("CORLA_TEST_ACTION", "cancel", 1);
    EventRecorder r;
    corla::RunCorla(77, r, CORLA_STARTUP_CHILD);
    unsetenv("CORLA_TEST_ACTION");
    if (before) setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    EXPECT_TRUE(r.events.empty());
    std::ifstream in(m_folder / "data" / "Vantrel Software" / "Shared" / "corla.log");
    std::stringstream log;
    log << in.rdbuf();
    // A log that was not written reads as empty and fails here, so the check for an absent text
    // below cannot pass by accident.
    EXPECT_NE(log.str().find("Main UI thread Id = "), std::string::npos) << log.str();
    EXPECT_EQ(log.str().find("without an owner window"), std::string::npos) << log.str();
}
#endif

TEST_F(CorlaServerTest, AMissingProgramIsAnError)
{
    // A program that cannot be started throws, in contrast to a peer that starts and then ends
    // early.
    EventRecorder r;
    EXPECT_THROW(corla::RunCorla(1, r, shr::GString::FromUtf8((m_folder / "missing").string())), shr::Exception);
}

}  // namespace
