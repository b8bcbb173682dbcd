// The logger: levels and mask, memory collection, the log file under the
// user's application-data folder, scoped messages.
#include <commonlib/Exception.h>
#include <commonlib/Logger.h>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        shr::g_Logger.SetOutputFile(shr::GString(), false);
        shr::g_Logger.Enable(true);
        shr::g_Logger.SetTypeMask(shr::LOG_ALL);
        shr::g_Logger.SetPrefixes(false, false);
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
        EXPECT_EQ(shr::g_Logger.Wants(c.level), c.written);
    }
}

TEST_F(LoggerTest, FormatsAndScopesInOrder)
{
    {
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
    QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    shr::GString appData = shr::GetUserAppDataFolder();
    qputenv("XDG_DATA_HOME", saved);
    ASSERT_EQ(appData.ToUtf8(), home.path().toStdString());

    std::string folder = appData.ToUtf8() + "/Vantrel Software/Plotix 5";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    std::string path = folder + "/plotix.log";

    shr::g_Logger.Send(shr::LOG_INFO, u"early");
    ASSERT_EQ(Buffered(), "INFO: early\n");
    ASSERT_TRUE(shr::g_Logger.SetOutputFile(shr::GString::FromUtf8(path), false));
    EXPECT_EQ(shr::g_Logger.GetOutputFile().ToUtf8(), path);
    EXPECT_TRUE(Buffered().empty());  // taken aside by the caller before the switch
    shr::g_Logger.Send(shr::LOG_WARNING, u"first run ✓");
    EXPECT_EQ(ReadFile(path), "WARN: first run ✓\n");  // written through at once
    EXPECT_TRUE(Buffered().empty());

    // Appending keeps the earlier lines; starting anew drops them.
    ASSERT_TRUE(shr::g_Logger.SetOutputFile(shr::GString::FromUtf8(path), true));
    shr::g_Logger.SetPrefixes(true, true);
    shr::g_Logger.Send(shr::LOG_INFO, u"second");
    std::string text = ReadFile(path);
    EXPECT_EQ(text.rfind("WARN: first run ✓\n", 0), 0u);
    EXPECT_NE(text.find("] INFO: second\n"), std::string::npos) << text;
    ASSERT_TRUE(shr::g_Logger.SetOutputFile(shr::GString::FromUtf8(path), false));
    shr::g_Logger.SetPrefixes(false, false);
    shr::g_Logger.Send(shr::LOG_INFO, u"third");
    EXPECT_EQ(ReadFile(path), "INFO: third\n");

    // A file that cannot be opened changes nothing.
    EXPECT_FALSE(shr::g_Logger.SetOutputFile(shr::GString::FromUtf8(folder + "/missing/x.log"), false));
    EXPECT_EQ(shr::g_Logger.GetOutputFile().ToUtf8(), path);
}

TEST_F(LoggerTest, LinesFromSeveralThreadsStayWhole)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) shr::g_Logger.SendVA(shr::LOG_DETAIL, u"thread %d line %d end", t, i);
        });
    for (auto& th : threads) th.join();
    std::istringstream lines(Buffered());
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_EQ(line.rfind("DETAIL: thread ", 0), 0u) << line;
        EXPECT_EQ(line.substr(line.size() - 4), " end") << line;
    }
    EXPECT_EQ(count, 800);
}

TEST(InternalError, TheInstalledHandlerSeesTheErrorFirst)
{
    std::vector<std::string> seen;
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
    EXPECT_EQ(seen, std::vector<std::string>{"src/a:3"});
}

}  // namespace
