// The logger: levels and mask, memory collection, the log file under the
// user's application-data folder, scoped messages.
#include <commonlib/Exception.h>
#include <commonlib/Logger.h>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads in binary so that line ends are compared as written; a file that cannot be opened gives an
// empty string.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// All tests share the one global logger, so its state is reset both before and after each of them.
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        // Without an output file the messages collect in memory, where Buffered reads them. The
        // buffer is cleared last, so that a test starts with none.
        shr::g_Logger.SetOutputFile(shr::GString(), false);
        shr::g_Logger.Enable(true);
        shr::g_Logger.SetTypeMask(shr::LOG_ALL);
        shr::g_Logger.SetPrefixes(false, false, false);
        shr::g_Logger.ClearBufferedMessages();
    }
    static std::string Buffered() { return shr::g_Logger.GetBufferedMessages().ToUtf8(); }
};

TEST_F(LoggerTest, LevelsAndMaskDecideWhatIsWritten)
{
    struct Case {
        bool enabled;
        unsigned mask;
        unsigned level;
        bool written;
    };
    // The enabled rows follow one rule: a message is written when its level and the mask share a
    // bit. 20 & 7 is 4, so it passes although bit 16 is masked out; 8 & 7 is 0, and level 0
    // matches no mask.
    const Case cases[] = {
        {true, 31, 1, true},  {true, 31, 8, true},  {true, 7, 8, false}, {true, 7, 20, true},
        {true, 7, 17, true},  {true, 16, 4, false}, {true, 31, 0, false}, {false, 31, 1, false},
    };
    for (const Case& c : cases) {
        Reset();
        shr::g_Logger.Enable(c.enabled);
        shr::g_Logger.SetTypeMask(c.mask);
        shr::g_Logger.Send(c.level, u"text");
        EXPECT_EQ(!Buffered().empty(), c.written) << c.mask << " " << c.level;
        // Wants has to give the same answer as Send, or callers that ask first would lose messages
        // or prepare them in vain.
        EXPECT_EQ(shr::g_Logger.Wants(c.level), c.written);
    }
}

TEST_F(LoggerTest, FormatsAndScopesInOrder)
{
    {
        // The inner block ends the scope object's life before the next Send, which puts the Leave
        // line ahead of the emphasised one.
        shr::ScopedLogMessage scope(u"CPlotixApp::InitLogging");
        shr::g_Logger.SendVA(shr::LOG_INFO, u"Main UI thread Id = %u, %s", 12u, shr::GString(u"Grüße"));
    }
    shr::g_Logger.Send(shr::LOG_ERROR | shr::LOG_EMPHASIS, u"emphasised");
    EXPECT_EQ(Buffered(), "INFO: Enter CPlotixApp::InitLogging\n"
                          "INFO: Main UI thread Id = 12, Grüße\n"
                          "INFO: Leave CPlotixApp::InitLogging\n"
                          "ERROR*: emphasised\n");
}

TEST_F(LoggerTest, WritesTheLogFileInTheProductFolderOfTheUserDataFolder)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // The variable is put back before the first check of the result, so that a failed assertion
    // cannot leave later tests with a folder that is already deleted.
    QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    shr::GString appData = shr::GetUserAppDataFolder();
    qputenv("XDG_DATA_HOME", saved);
    ASSERT_EQ(appData.ToUtf8(), home.path().toStdString());

    std::string folder = appData.ToUtf8() + "/Vantrel Software/Plotix 5";
    // The folder must exist first: the last check of this test shows that a log file in a missing
    // folder is refused.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    std::string path = folder + "/plotix.log";

    shr::g_Logger.Send(shr::LOG_INFO, u"early");
    ASSERT_EQ(Buffered(), "INFO: early\n");
    ASSERT_TRUE(shr::g_Logger.SetOutputFile(shr::GString::FromUtf8(path), false));
    EXPECT_EQ(shr::g_Logger.GetOutputFile().ToUtf8(), path);
    EXPECT_TRUE(Buffered().empty());  // taken aside by the caller before the switch
    shr::g_Logger.Send(shr::LOG_WARNING, u"first run ✓");
    // The early message is not carried over into the file. Reading while the logger still has the
    // file open shows that no line waits in a buffer.
    EXPECT_EQ(ReadFile(path), "WARN: first run ✓\n");  // written through at once
    EXPECT_TRUE(Buffered().empty());

    // Appending keeps the earlier lines; starting anew drops them.
    ASSERT_TRUE(shr::g_Logger.SetOutputFile(shr::GString::FromUtf8(path), true));
    shr::g_Logger.SetPrefixes(true, true);
    shr::g_Logger.Send(shr::LOG_INFO, u"second");
    std::string text = ReadFile(path);
    // rfind with position 0 tests for a prefix. The new line has a time and thread id that vary,
    // so only its end is compared.
    EXPECT_EQ(text.rfind("WARN: first run ✓\n", 0), 0u);
    EXPECT_NE(text.find("] INFO: second\n"), std::string::npos) << text;
    ASSERT_TRUE(shr::g_Logger.SetOutputFile(shr::GString::FromUtf8(path), false));
    shr::g_Logger.SetPrefixes(false, false);
    shr::g_Logger.Send(shr::LOG_INFO, u"third");
    EXPECT_EQ(ReadFile(path), "INFO: third\n");

    // A file that cannot be opened changes nothing.
    EXPECT_FALSE(shr::g_Logger.SetOutputFile(shr::GString::FromUtf8(folder + "/missing/x.log"), false));
    // After the failed switch the logger still names the former file.
    EXPECT_EQ(shr::g_Logger.GetOutputFile().ToUtf8(), path);
}

// Another process may add lines to the same log: a log started anew keeps
// them, as every line goes to the end of the file.
TEST_F(LoggerTest, LinesThatOthersAddStay)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = folder.path().toStdString() + "/plotix.log";
    // The temporary stream closes at the end of the statement, so its line is on disk before the
    // logger opens the file.
    std::ofstream(path) << "an earlier run\n";
    ASSERT_TRUE(shr::g_Logger.SetOutputFile(shr::GString::FromUtf8(path), false));
    shr::g_Logger.Send(shr::LOG_INFO, u"first");
    std::ofstream(path, std::ios::app) << "another process\n";
    shr::g_Logger.Send(shr::LOG_INFO, u"second");
    EXPECT_TRUE(shr::g_Logger.SendFromSignal(shr::LOG_INFO, "third"));
    // The earlier run's line is gone, because the file was started anew, while the line added
    // between two messages keeps its place.
    EXPECT_EQ(ReadFile(path), "INFO: first\nanother process\nINFO: second\nINFO: third\n");
}

// The prefixes of Send and SendFromSignal: the same forms, the same local time.
TEST_F(LoggerTest, SignalLinesLookLikeOtherLines)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = folder.path().toStdString() + "/plotix.log";
    const std::string pid = std::to_string(getpid());
    const std::string tid = std::to_string(gettid());

    // Nothing goes to memory from a signal handler.
    EXPECT_FALSE(shr::g_Logger.SendFromSignal(shr::LOG_INFO, "lost"));
    EXPECT_TRUE(Buffered().empty());

    ASSERT_TRUE(shr::g_Logger.SetOutputFile(shr::GString::FromUtf8(path), false));
    // The ids share one bracket, process first and joined by a colon; with both off there is no
    // bracket at all.
    const struct {
        bool thread, process;
        std::string bracket;
    } forms[] = {{false, false, ""}, {true, false, "[" + tid + "] "}, {false, true, "[" + pid + "] "},
                 {true, true, "[" + pid + ":" + tid + "] "}};
    for (const auto& form : forms) {
        // Starting the file anew in each round leaves just the two lines of this form to compare.
        // The time prefix stays off, as it would make the text unpredictable.
        ASSERT_TRUE(shr::g_Logger.SetOutputFile(shr::GString::FromUtf8(path), false));
        shr::g_Logger.SetPrefixes(form.thread, false, form.process);
        shr::g_Logger.Send(shr::LOG_ERROR | shr::LOG_EMPHASIS, u"sent");
        EXPECT_TRUE(shr::g_Logger.SendFromSignal(shr::LOG_WARNING, "from a handler"));
        EXPECT_EQ(ReadFile(path), form.bracket + "ERROR*: sent\n" + form.bracket + "WARN: from a handler\n");
    }

    // The time without the C library's time-zone code: a zone east of UTC by a
    // part of an hour shows a wrong offset or date at once.
    const char* savedZone = std::getenv("TZ");
    // Copied because setenv may invalidate what getenv returned; afterwards savedZone only tells
    // whether the variable was set.
    const std::string saved = savedZone ? savedZone : "";
    // POSIX counts offsets westwards, so -5:30 means five and a half hours east of UTC. tzset
    // makes the C library take up the change.
    setenv("TZ", "XYZ-5:30", 1);
    tzset();
    ASSERT_TRUE(shr::g_Logger.SetOutputFile(shr::GString::FromUtf8(path), false));
    shr::g_Logger.SetPrefixes(false, true, false);
    shr::g_Logger.Send(shr::LOG_INFO, u"sent");
    ASSERT_TRUE(shr::g_Logger.SendFromSignal(shr::LOG_INFO, "from a handler"));
    std::istringstream lines(ReadFile(path));
    std::time_t times[2] = {};
    for (std::time_t& t : times) {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        std::tm tm{};
        int ms = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "%d-%d-%d %d:%d:%d.%d ", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                              &tm.tm_min, &tm.tm_sec, &ms),
                  7)
            << line;
        // Date, blank, time with milliseconds and blank take 10 + 1 + 12 + 1 = 24 characters, so
        // the level starts at index 24.
        EXPECT_EQ(line.substr(24, 6), "INFO: ") << line;
        // std::tm counts years from 1900 and months from 0, while the log prints them as people
        // write them.
        tm.tm_year -= 1900;
        tm.tm_mon -= 1;
        // mktime reads the fields as local time, so the test zone has to stay in force until both
        // lines are converted.
        t = std::mktime(&tm);
    }
    // The two lines may fall on either side of a full second. An offset wrong by even half an hour
    // would miss the clock by 1800 seconds in the next check.
    EXPECT_LE(std::abs(static_cast<long>(times[1] - times[0])), 1L);
    EXPECT_LE(std::abs(static_cast<long>(times[0] - std::time(nullptr))), 2L);
    if (savedZone) setenv("TZ", saved.c_str(), 1);
    else unsetenv("TZ");
    tzset();

    // Disabled or masked out: nothing; long text ends on a whole character.
    ASSERT_TRUE(shr::g_Logger.SetOutputFile(shr::GString::FromUtf8(path), false));
    shr::g_Logger.SetPrefixes(false, false, false);
    shr::g_Logger.SetTypeMask(shr::LOG_ERROR);
    EXPECT_FALSE(shr::g_Logger.SendFromSignal(shr::LOG_INFO, "masked"));
    // The mask is opened again before the logger is disabled, so that each refusal has a single
    // cause.
    shr::g_Logger.SetTypeMask(shr::LOG_ALL);
    shr::g_Logger.Enable(false);
    EXPECT_FALSE(shr::g_Logger.SendFromSignal(shr::LOG_INFO, "disabled"));
    shr::g_Logger.Enable(true);
    // The two-byte character takes bytes 400 and 401. A cut between them would leave half a
    // character, so the expected line stops after the 399 letters.
    const std::string text = std::string(399, 'a') + "\xC3\xA9 and more";
    EXPECT_TRUE(shr::g_Logger.SendFromSignal(shr::LOG_INFO, text.c_str()));
    // The whole file is compared, which also proves that the masked and the disabled message left
    // nothing behind.
    EXPECT_EQ(ReadFile(path), "INFO: " + std::string(399, 'a') + "\n");
}

TEST_F(LoggerTest, LinesFromSeveralThreadsStayWhole)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) shr::g_Logger.SendVA(shr::LOG_DETAIL, u"thread %d line %d end", t, i);
        });
    // All threads must have finished before the buffer is read, or the count could fall short.
    for (auto& th : threads) th.join();
    std::istringstream lines(Buffered());
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        // A line broken into by another thread would lose its start or its end; the count of 4 *
        // 200 finds lines that were lost or run together.
        EXPECT_EQ(line.rfind("DETAIL: thread ", 0), 0u) << line;
        EXPECT_EQ(line.substr(line.size() - 4), " end") << line;
    }
    EXPECT_EQ(count, 800);
}

// Every test program runs in a temporary home of its own: the user's data
// folder, settings and runtime folder of a test are never the real ones.
TEST(TestEnvironment, UserFoldersAreTemporary)
{
    // The password database names the real home folder whatever HOME says, which gives the test
    // something to compare with.
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    const std::string home = std::getenv("HOME");
    EXPECT_NE(home, user->pw_dir);
    EXPECT_NE(home.find("/plotix-test-home-"), std::string::npos) << home;
    EXPECT_EQ(shr::GetUserAppDataFolder().ToUtf8(), home + "/data");
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"})
        EXPECT_EQ(std::string(std::getenv(variable)).rfind(home + "/", 0), 0u) << variable;
    struct stat info {};
    ASSERT_EQ(stat(std::getenv("XDG_RUNTIME_DIR"), &info), 0);
    // The mask drops the file type bits. The XDG rules want the runtime folder open to its owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(InternalError, TheInstalledHandlerSeesTheErrorFirst)
{
    std::vector<std::string> seen;
    // Installing a handler returns the one before it. The lambda refers to the local vector, so
    // the former handler must be back before this function ends.
    auto previous = shr::CSystemInfo::Instance().InternalErrorHandler(
        [&](const shr::InternalErrorException& e) { seen.push_back(e.file.ToUtf8() + ":" + std::to_string(e.line)); });
    try {
        shr::ThrowInternalError(u"Plotix", u"src/a", 3);
        FAIL() << "no exception";
    } catch (const shr::InternalErrorException& e) {
        // The handler returned: the error itself goes on.
        EXPECT_EQ(e.module.ToUtf8(), "Plotix");
        EXPECT_EQ(e.line, 3);
    }
    shr::CSystemInfo::Instance().InternalErrorHandler(previous);
    // Exactly one entry: the handler ran once for the one error.
    EXPECT_EQ(seen, std::vector<std::string>{"src/a:3"});
}

}  // namespace
