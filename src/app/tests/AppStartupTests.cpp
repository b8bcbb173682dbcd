// The application's start-up order and failure exits with recording steps,
// its registry settings, and the pure rules of the main-loop hooks, the
// child frame and the global options.
#include "app/AppLogging.h"
#include "app/MainLoop.h"
#include "app/PlotixApp.h"
#include "app/Settings.h"
#include "doc/GlobalOptions.h"
#include "view/ChildFrame.h"

#include "objects/FillAttr.h"
#include "objects/LineAttr.h"
#include "objects/TextAttr.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Presenter.h>
#include <plotix_test/RecordingPresenter.h>
#include <plotix_ui/MfcHelpers.h>

#include <commonlib/Color4b.h>
#include <commonlib/Logger.h>
#include <winapi/Registry.h>

#include <gtest/gtest.h>
#include <plotix_test/TestFiles.h>
#include <winapi/VirtualKeys.h>

#include <QApplication>
#include <QLockFile>
#include <QStandardPaths>

#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The process id keeps test programs that run at the same time apart, and removing the folder
// first clears what an earlier run with the same id may have left. The caller deletes the folder
// when done.
std::filesystem::path TempFolder(const std::string& name)
{
    auto p = std::filesystem::temp_directory_path() / ("plotix-app-" + std::to_string(getpid()) + "-" + name);
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p;
}

// Records each start-up step instead of running it.
class RecordingApp : public CPlotixApp {
public:
    std::vector<std::string> steps;
    // These switches make single steps fail; a test sets them before it starts the application.
    bool iniFound = true;
    bool knownSystems = true;
    bool mainFrameLoads = true;
    bool docViewOpens = true;

    // Only the search for Plotix.ini is recorded. Every other file counts as not found and leaves
    // no entry, so the expected step lists need not name it.
    bool LocateDataFile(const char16_t* name, CString& path) override
    {
        if (CString(name) == u"Plotix.ini") {
            steps.push_back("locate Plotix.ini");
            if (!iniFound) return false;
            // The file is reported as found although nothing exists at this path, so the recorded
            // start-up runs without a real INI.
            path = u"/nonexistent/Plotix.ini";
            return true;
        }
        return false;
    }
    bool HasKnownCoordinateSystems() override
    {
        steps.push_back("known systems");
        return knownSystems;
    }
// The step's own name becomes the recorded text. The result is an expression evaluated at each
// call, so mainFrameLoads and docViewOpens take effect even when changed after construction. The
// entry is made before the result is returned, so a failing step is still the last one in the
// list.
#define RECORD(step, result)                   \
    BOOL step() override                       \
    {                                          \
        steps.push_back(#step);                \
        return result;                         \
    }
    RECORD(InitFileDirectories, TRUE)
    RECORD(InitPxm, TRUE)
    RECORD(InitGcs, TRUE)
    RECORD(InitVtCrash, TRUE)
    RECORD(InitLogging, TRUE)
    RECORD(InitDocTemplates, TRUE)
    RECORD(InitMainFrame, mainFrameLoads)
    RECORD(InitWksSystem, TRUE)
    RECORD(InitMtx, TRUE)
    RECORD(InitGlobals, TRUE)
    RECORD(InitWinTab, TRUE)
    RECORD(InitDocView, docViewOpens)
    RECORD(InitInternetUpdate, TRUE)
#undef RECORD
};

// Gives each test an empty folder with a registry of its own and collects messages instead of
// showing them. What it replaces is shared by the whole process, so TearDown has to put it back.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = TempFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The registry must be redirected before a test creates its application, so that settings
        // are neither read from nor written to the user's own.
        winapi::SetRegistryFolder(folder / "config");
        old = plotix_err::SetMessagePresenter(&presenter);
        flags = plotix_err::CErrorReporter::Instance().GetFlags();
    }
    // The old presenter has to return before the fixture goes, as the recording one is a member of
    // it. The registry leaves the folder before the folder is deleted.
    void TearDown() override
    {
        plotix_err::CErrorReporter::Instance().SetFlags(flags);
        plotix_err::SetMessagePresenter(old);
        winapi::SetRegistryFolder({});
        std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
    plotix_test::RecordingPresenter presenter;
    // The presenter that was active before the test; it is only kept to be put back.
    plotix_err::IMessagePresenter* old = nullptr;
    unsigned flags = 0;
};

TEST_F(AppTest, StartUpRunsItsStepsInOrder)
{
    // The first argument is the program's name, so this is a start without switches or files.
    AfxSetCommandLine({u"plotix"});
    RecordingApp app;
    ASSERT_TRUE(app.InitPlotix());
    // The list is compared whole, so a step that is added, dropped or moved fails the test. The
    // INI is searched first, and the coordinate systems are checked only after logging has
    // started.
    const std::vector<std::string> expected{
        "locate Plotix.ini", "InitFileDirectories", "InitPxm",       "InitGcs",         "InitVtCrash",
        "InitLogging",       "known systems",       "InitDocTemplates", "InitMainFrame", "InitWksSystem",
        "InitMtx",           "InitGlobals",         "InitWinTab",    "InitDocView",     "InitInternetUpdate"};
    EXPECT_EQ(app.steps, expected);
    // The start-up flag must be cleared once InitPlotix has succeeded.
    EXPECT_FALSE(g_bStartingUp);
    EXPECT_EQ(app.m_pszRegistryKey, CString(u"Vantrel Software"));
    EXPECT_EQ(app.m_pszProfileName, CString(u"Plotix\\5"));
    ASSERT_TRUE(app.m_pRecentFileList);
    EXPECT_EQ(app.m_pRecentFileList->GetSize(), 5);
    app.ExitInstance();
}

// An interrupted export in a folder of the recent exports that the start
// cannot finish (here one named as the program names its folders, but not
// with its secret) is told to the user once the main window is there, with
// where its old files are; the folder stays as it is.
TEST_F(AppTest, StartUpSaysWhereTheOldFilesOfAnExportItCannotFinishAre)
{
    // XDG_DATA_HOME must be set for this test program, as a path cannot be built from a null
    // pointer.
    const std::filesystem::path data = std::getenv("XDG_DATA_HOME");
    const std::filesystem::path list = data / "plotix" / "export-folders";
    std::filesystem::create_directories(list.parent_path());
    // The list names one folder per line; the start-up looks there for exports that were cut
    // short.
    std::ofstream(list) << folder.string() << "\n";
    // The name has the form of the program's own export folders, with 32 hexadecimal digits, but
    // nothing inside carries the program's seal.
    const std::filesystem::path left = folder / ".plotix-export-0123456789abcdef0123456789abcdef";
    std::filesystem::create_directories(left / ".replaced");
    std::ofstream(left / ".replaced" / "map.shp") << "the user's map";

    AfxSetCommandLine({u"plotix"});
    RecordingApp app;
    ASSERT_TRUE(app.InitPlotix());
    // Exactly one message is expected, so the start-up itself must not report anything else.
    ASSERT_EQ(presenter.texts.size(), 1u);
    EXPECT_EQ(presenter.texts[0].ToUtf8(),
              "An interrupted export could not be completed: " + left.string() +
                  ": it is not sealed with this program's secret (" + (data / "plotix" / "export-token").string() +
                  "), so it is left alone; if an export of yours was cut short there, the old files are kept in " +
                  (left / ".replaced").string());
    // The content is read back to show that the kept file was neither moved nor changed.
    EXPECT_EQ(plotix_test::ReadFile((left / ".replaced" / "map.shp").string()), "the user's map");
    app.ExitInstance();
    // The list lies outside the fixture's folder, so TearDown does not remove it and a later start
    // would read it again.
    std::filesystem::remove(list);
}

TEST_F(AppTest, StartUpFailuresEndAtTheirStep)
{
    AfxSetCommandLine({u"plotix"});
    {
        // no product INI: MSG_PROGRAM_FILE_MISSING, nothing after it (no log file either)
        RecordingApp app;
        app.iniFound = false;
        EXPECT_FALSE(app.InitPlotix());
        EXPECT_EQ(app.steps, std::vector<std::string>{"locate Plotix.ini"});
        // The presenter is shared by all blocks of this test, so the count of one holds only while
        // this block comes first.
        ASSERT_EQ(presenter.texts.size(), 1u);
        EXPECT_EQ(presenter.texts[0], CString(u"Plotix cannot find a required program file, Plotix.ini."));
    }
    {
        // no known coordinate system: an internal error ends InitInstance
        RecordingApp app;
        // The step itself reports false here; its name as the last entry shows that no document
        // templates were set up afterwards.
        app.knownSystems = false;
        EXPECT_FALSE(app.InitInstance());
        EXPECT_EQ(app.steps.back(), "known systems");
    }
    {
        RecordingApp app;
        // The main frame's step is recorded and then returns FALSE, so any later entry would mean
        // that the start-up went on without a window.
        app.mainFrameLoads = false;
        EXPECT_FALSE(app.InitPlotix());
        EXPECT_EQ(app.steps.back(), "InitMainFrame");
    }
    {
        RecordingApp app;
        app.docViewOpens = false;
        EXPECT_FALSE(app.InitPlotix());
        EXPECT_EQ(app.steps.back(), "InitDocView");
    }
    {
        // unregistering registers the file type, then ends without a window
        AfxSetCommandLine({u"plotix", u"--unregister"});
        // The new command line stays in force from here on, so a block that needs a plain start
        // has to go before this one or set its own.
        RecordingApp app;
        EXPECT_FALSE(app.InitPlotix());
        EXPECT_EQ(app.steps.back(), "InitDocTemplates");
    }
}

TEST_F(AppTest, QuietIsAWholeArgumentOnly)
{
    struct Case {
        std::vector<CString> args;
        // Whether bit 0x10 of the reporter's flags is still set after the start, which is what
        // --quiet takes away.
        bool boxes;
    };
    const Case cases[] = {
        {{u"plotix", u"--quiet"}, false},
        {{u"plotix", u"/maps/a--quiet.pjt"}, true},  // inside a file name: no switch
        {{u"plotix", u"--QUIET"}, true},
        {{u"plotix", u"--", u"--quiet"}, true},      // after the end of the switches: a file
    };
    for (const Case& c : cases) {
        // The flags are set anew for each case because a quiet case clears one. 0x90 contains
        // 0x10, so the tested bit starts out set and only the switch can remove it.
        plotix_err::CErrorReporter::Instance().SetFlags(0x90);
        AfxSetCommandLine(c.args);
        RecordingApp app;
        // The result does not matter here; only the flags left behind are compared.
        app.InitPlotix();
        EXPECT_EQ((plotix_err::CErrorReporter::Instance().GetFlags() & 0x10) != 0, c.boxes) << c.args.back().ToUtf8();
    }
}

TEST_F(AppTest, CommandLineNamesTheShellCommand)
{
    struct Case {
        std::vector<CString> args;
        int command;
        const char16_t* file;
    };
    // Switches and file names may be mixed, as with --quiet before a path. After "--" even
    // --unregister is a file name, so that case expects FileOpen and not AppUnregister.
    const Case cases[] = {
        {{u"plotix"}, CCommandLineInfo::FileNew, u""},
        {{u"plotix", u"/p/x.pjt"}, CCommandLineInfo::FileOpen, u"/p/x.pjt"},
        {{u"plotix", u"--quiet", u"/p/x.pjt"}, CCommandLineInfo::FileOpen, u"/p/x.pjt"},
        {{u"plotix", u"--unregister"}, CCommandLineInfo::AppUnregister, u""},
        {{u"plotix", u"-restart"}, CCommandLineInfo::RestartByRestartManager, u""},
        {{u"plotix", u"--dde", u"/p/y.pjt"}, CCommandLineInfo::FileDDE, u"/p/y.pjt"},
        {{u"plotix", u"--", u"--unregister"}, CCommandLineInfo::FileOpen, u"--unregister"},
    };
    for (const Case& c : cases) {
        // ParseCommandLine reads the arguments set here, and a fresh info object keeps one case's
        // command and file out of the next.
        AfxSetCommandLine(c.args);
        RecordingApp app;
        CCommandLineInfo info;
        app.ParseCommandLine(info);
        EXPECT_EQ(info.m_nShellCommand, c.command) << c.args.back().ToUtf8();
        EXPECT_EQ(info.m_strFileName, CString(c.file));
    }
}

TEST_F(AppTest, RawRegistryValuesAndDefaults)
{
    RecordingApp app;
    // missing values give the defaults
    EXPECT_EQ(app.GetSnapColor(), 255u);
    EXPECT_EQ(app.GetWeedColor(), 0xFF0000u);
    EXPECT_TRUE(app.GetAliasLines());
    EXPECT_EQ(app.GetInterpolation(), 1u);
    ASSERT_TRUE(app.SetAliasLines(false));
    EXPECT_FALSE(app.GetAliasLines());
    // a value of the wrong size is not taken
    const WORD two = 2;
    // Two bytes are stored where the getter expects four, so the read must fail and the getter
    // must give 1, not 2.
    ASSERT_TRUE(WriteRegistryValue(u"Defaults", u"Interpolation", &two, sizeof two));
    DWORD raw = 1;
    EXPECT_FALSE(ReadRegistryValue(u"Defaults", u"Interpolation", &raw, sizeof raw));
    EXPECT_EQ(app.GetInterpolation(), 1u);
    // "DefUnit" is written with 2 bytes and read into 4 holding 1: the low 16 bits give 2
    ASSERT_TRUE(WriteRegistryValue(u"Settings", u"DefUnit", &two, sizeof two));
    DWORD units = 1;
    // The result is ignored on purpose: the sizes differ, but the bytes that were stored still
    // reach the buffer. Only the low half is compared.
    ReadRegistryValue(u"Settings", u"DefUnit", &units, sizeof units);
    EXPECT_EQ(units & 0xFFFF, 2u);
    // the profile functions reach the same key
    EXPECT_EQ(app.GetSettingInt(u"Settings", u"Undo levels", 10), 10);
    // The value is read back with other upper and lower case, which shows that section and entry
    // names ignore case.
    ASSERT_TRUE(app.SetSettingInt(u"Settings", u"Undo levels", 25));
    EXPECT_EQ(app.GetSettingInt(u"settings", u"UNDO LEVELS", 10), 25);
    ASSERT_TRUE(app.SetSettingString(u"Settings", u"Project Path", u"/home/u/maps"));
    EXPECT_EQ(app.GetSettingString(u"Settings", u"Project Path", u""), CString(u"/home/u/maps"));
}

TEST_F(AppTest, StoredDefaultAttributesFallBackOnForeignOrDamagedBytes)
{
    RecordingApp app;
    CLineAttr line;
    // A width unlike the default is needed, or a load that fell back would look like a successful
    // one.
    line.m_width = 1234;
    ASSERT_TRUE(app.SaveDefaultLineAttr(line));
    CLineAttr back;
    app.LoadDefaultLineAttr(back);
    EXPECT_EQ(back.m_width, 1234);

    shr::g_Logger.Enable(true);
    // Without an output file the messages stay in the logger's buffer, where the check below finds
    // them. The buffer is emptied so that older messages cannot satisfy it.
    shr::g_Logger.SetOutputFile(shr::GString(), false);
    shr::g_Logger.ClearBufferedMessages();
    // a fill attribute stored under the line attribute's name
    const std::vector<BYTE> fill = plotix_ui::SerializeToBytes(CFillAttr());
    ASSERT_TRUE(WriteRegistryValue(u"Defaults", u"P5 Line Attr", fill.data(), static_cast<DWORD>(fill.size())));
    // The object still holds 1234 from the load before, so the default width proves that the
    // fallback overwrote it.
    app.LoadDefaultLineAttr(back);
    EXPECT_EQ(back.m_width, CLineAttr().m_width);
    EXPECT_NE(CString(shr::g_Logger.GetBufferedMessages()).Find(u"Couldn't load class CLineAttr from registry"), -1);
    // damaged bytes
    const std::vector<BYTE> cut(fill.begin(), fill.begin() + static_cast<long>(fill.size() / 2));
    ASSERT_TRUE(WriteRegistryValue(u"Defaults", u"P5 Text Attr", cut.data(), static_cast<DWORD>(cut.size())));
    CTextAttr text;
    app.LoadDefaultTextAttr(text);
    EXPECT_TRUE(text == CTextAttr());
    // The logger is shared by the process, so it is switched off again for the tests that follow.
    shr::g_Logger.Enable(false);
}

TEST_F(AppTest, MigrationTurnsTheWindowColourIntoRGBA)
{
    // This local hides the fixture's member of the same name; TearDown still uses the member.
    const COLORREF old = RGB(0x12, 0x34, 0x56);
    ASSERT_TRUE(WriteRegistryValue(u"Settings", u"Window Color", &old, sizeof old));
    // The content is irrelevant, since the migration deletes this value by name without reading
    // it.
    const BYTE junk = 1;
    ASSERT_TRUE(WriteRegistryValue(u"Defaults", u"Line Attr", &junk, 1));
    MigrateRegistrySettings();
    COLORREF gone = 0;
    EXPECT_FALSE(ReadRegistryValue(u"Settings", u"Window Color", &gone, sizeof gone));
    DWORD rgba = 0;
    ASSERT_TRUE(ReadRegistryValue(u"Settings", u"Window ColorRGBA", &rgba, sizeof rgba));
    // Red 0x12 is now the highest byte, followed by green 0x34, blue 0x56 and the alpha 0xFF.
    EXPECT_EQ(rgba, 0x123456FFu);
    EXPECT_TRUE(ReadRegistryBlob(u"Defaults", u"Line Attr").empty());
}

// A start while another instance runs (a hand-over start, a second project)
// adds its lines, with its process id, to the log that the running
// instance keeps; only the primary instance starts the log anew.
TEST_F(AppTest, OnlyThePrimaryInstanceStartsANewLog)
{
    AfxSetCommandLine({u"plotix"});
    const std::string path = GetLogFilePath().ToUtf8();
    const std::string pid = std::to_string(getpid());
    // The first pass expects the old log to be replaced, the second to be continued.
    for (bool primary : {true, false}) {
        SCOPED_TRACE(primary ? "primary" : "another instance runs");
        // Opening the file this way empties it, so both passes start from the same single line;
        // the stream closes at the end of the statement.
        std::ofstream(path) << "a line of the running instance\n";
        // The lock stands for another running instance. It is local to the pass, so it is released
        // before anything later tries to claim it.
        QLockFile running(QString::fromUtf16(CWinApp::GetUserRuntimeFolder().GetString()) + "/Plotix.lock");
        if (!primary) {
            ASSERT_TRUE(running.tryLock(0));
        }
        RecordingApp app;
        // The claim must come before InitLogging, whose choice between a new log and an added one
        // depends on it.
        EXPECT_EQ(app.ClaimPrimaryInstance(), primary);
        shr::g_Logger.Enable(true);  // as the start-up does before
        // The qualified call reaches the real step; a plain call would only record its name.
        app.CPlotixApp::InitLogging();
        // The log file is let go before it is read, and the prefixes are put back for later tests.
        shr::g_Logger.SetOutputFile(shr::GString(), false);
        shr::g_Logger.SetPrefixes(false, false, false);
        shr::g_Logger.Enable(false);
        const std::string log = plotix_test::ReadFile(path);
        // Position 0 matters: a continued log keeps the old line at its very start, while a new
        // one no longer has it.
        EXPECT_EQ(log.find("a line of the running instance\n") == 0, !primary) << log;
        EXPECT_NE(log.find("Plotix Version 5.11.1438 (64-bit Release) starting..."), std::string::npos) << log;
        EXPECT_EQ(log.find(" [" + pid + ":") != std::string::npos, !primary) << log;
    }
}

// Only the program registers the project file type: a test program that
// runs the start-up leaves the desktop's entries alone.
TEST_F(AppTest, OnlyTheProgramRegistersTheFileType)
{
    // The application object supplies the program name that this test program's file name is
    // compared with; the two differ, so registration must be refused.
    RecordingApp app;
    EXPECT_FALSE(RegisterProjectFileType());
    // The same Qt location that the registration writes to, so the checks look where the files
    // would appear.
    const std::filesystem::path data =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
    EXPECT_FALSE(std::filesystem::exists(data / "applications" / "Plotix.Project.desktop"));
    EXPECT_FALSE(std::filesystem::exists(data / "mime" / "packages" / "Plotix.Project.xml"));
}

TEST_F(AppTest, FirstStartSetsDefaultFoldersOnce)
{
    // The test's own home, given back afterwards: what runs later (down to
    // the settings written at exit) must not recreate this removed folder.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    // Being a destructor, this also runs when the test ends early. It refers to the string above,
    // which is declared first and so outlives it. An unset HOME comes back as an empty one.
    struct RestoreHome {
        const std::string& home;
        ~RestoreHome() { setenv("HOME", home.c_str(), 1); }
    } restore{home};
    setenv("HOME", folder.c_str(), 1);
    RecordingApp app;
    // The path must not be empty, or InitFileDirectories returns FALSE and leaves its flag unset;
    // the file itself need not exist.
    app.m_strIniFile = u"/x/Plotix.ini";
    EXPECT_TRUE(app.CPlotixApp::InitFileDirectories());
    EXPECT_EQ(app.GetSettingInt(u"Settings", u"DefDirectories", 0), 1);
    const CString first = app.GetSettingString(u"Settings", u"Project Path", u"");
    // This stands for a folder the user chose after the first start. The second call must find the
    // flag and keep it.
    app.SetSettingString(u"Settings", u"Project Path", u"/mine");
    app.CPlotixApp::InitFileDirectories();
    EXPECT_EQ(app.GetSettingString(u"Settings", u"Project Path", u""), CString(u"/mine"));
    (void)first;
}

TEST(MainLoopRules, PendingMessagesDuringLongOperations)
{
    struct Case {
        UINT message;
        WPARAM wParam;
        PendingMessage expected;
    };
    // The message number alone does not decide. With 0x0104 the key counts, so Tab passes and X
    // interrupts; with 0x00A1 the part of the frame counts, so 8 passes and 2 interrupts.
    const Case cases[] = {
        {0x0202, 0, PendingMessage::Drop},        // left button up
        {0x0203, 0, PendingMessage::Drop},        // left double-click
        {0x0200, 0, PendingMessage::Drop},        // mouse move
        {0x0201, 0, PendingMessage::Interrupt},   // left button down
        {0x0205, 0, PendingMessage::Pass},        // right button up
        {0x0104, VK_TAB, PendingMessage::Pass},   // Alt+Tab
        {0x0104, 'X', PendingMessage::Interrupt}, // Alt+X
        {0x0100, 'A', PendingMessage::Interrupt}, // a letter key
        {0x00A1, 8, PendingMessage::Pass},        // minimize button
        {0x00A1, 2, PendingMessage::Interrupt},   // caption
        {0x0010, 0, PendingMessage::Interrupt},   // closing a window under the operation
        {0x000F, 0, PendingMessage::Pass},        // paint
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyPendingMessage(c.message, c.wParam), c.expected) << std::hex << c.message;
}

TEST(MainLoopRules, ShellOpenCommandPath)
{
    struct Case {
        const char16_t* command;
        bool ok;
        const char16_t* path;
    };
    // The path stands between [open(" with 7 characters and ")] with 3, so the command with an
    // empty path is exactly 10 long. It is refused like a wrong verb or a missing bracket.
    const Case cases[] = {
        {u"[open(\"/m/a b.pjt\")]", true, u"/m/a b.pjt"},
        {u"[open(\"\")]", false, u""},
        {u"[print(\"/m/a.pjt\")]", false, u""},
        {u"open(\"/m/a.pjt\")]", false, u""},
        {u"[open(\"--quiet\")]", false, u""},       // would act as a switch
        {u"[open(\"/m/a\" --x.pjt\")]", false, u""}, // a quote inside the path
        {u"[open(\"a\")", false, u""},              // shorter than 10
    };
    for (const Case& c : cases) {
        CString path;
        EXPECT_EQ(ParseDDEOpenPath(c.command, path), c.ok) << CString(c.command).ToUtf8();
        // The path is compared for refused commands too: it must then stay empty, so that a caller
        // cannot pick up half a result.
        EXPECT_EQ(path, CString(c.path));
    }
}

TEST(MainLoopRules, FallbackResultsOfAFailedHandler)
{
    // -1 makes the creation of the window fail, while 0 would let a half-made window live on. The
    // null window shows that these results need no real one.
    EXPECT_EQ(WndProcFallbackResult(nullptr, WM_CREATE, 0, 0), -1);
    EXPECT_EQ(WndProcFallbackResult(nullptr, WM_COMMAND, 0, 0), 1);
    EXPECT_EQ(WndProcFallbackResult(nullptr, WM_PAINT, 0, 0), 0);
    EXPECT_EQ(WndProcFallbackResult(nullptr, WM_SIZE, 0, 0), 0);
}

TEST(MainLoopRules, ErrorReporterFlagsComeBack)
{
    auto& reporter = plotix_err::CErrorReporter::Instance();
    const unsigned before = reporter.GetFlags();
    {
        // The first mask is cleared and the second set, both only until the block ends.
        ScopedErrorReporterFlags guard(0x10, 0x100);
        EXPECT_EQ(reporter.GetFlags() & 0x10, 0u);
        EXPECT_NE(reporter.GetFlags() & 0x100, 0u);
    }
    // All flags are compared, not just the two masks, so the guard has to restore the whole
    // earlier value.
    EXPECT_EQ(reporter.GetFlags(), before);
}

TEST(ChildFrameRules, TitleAndShowCommand)
{
    // Window number 0 adds nothing to the title, while 2 adds ":2"; the star for a changed
    // document comes last.
    EXPECT_EQ(CChildFrame::MakeTitle(u"Plot1", 0, false), CString(u"Plot1"));
    EXPECT_EQ(CChildFrame::MakeTitle(u"Plot1", 2, true), CString(u"Plot1:2*"));
    EXPECT_EQ(CChildFrame::MaskShowCommand(-1, true), 3);  // the default becomes maximized
    EXPECT_EQ(CChildFrame::MaskShowCommand(1, true), 1);   // show-normal stays
    // Without the second argument the default command -1 passes through unchanged.
    EXPECT_EQ(CChildFrame::MaskShowCommand(-1, false), -1);
}

TEST(GlobalOptionsRules, SpinUnitsAndStartValues)
{
    GlobalOptions& options = GetGlobalOptions();
    // The options object is shared by the process, so the page units are saved here and set back
    // after the loop.
    const WORD saved = options.GetPageUnits();
    // The spin control counts the other way round: its value is 3 minus the page unit, so unit 1
    // gives 2 and unit 3 gives 0.
    const std::pair<WORD, int> cases[] = {{1, 2}, {2, 1}, {3, 0}};
    for (auto [units, spin] : cases) {
        options.SetPageUnits(units);
        EXPECT_EQ(GetSpinPageUnits(), spin);
    }
    options.SetPageUnits(saved);
    EXPECT_EQ(options.GetMaxDigitizePoints(), 0xFFFFFFFu);
    EXPECT_TRUE(options.IsDrawingEnabled());
}

TEST(AppRules, PaletteOfEightBitDisplays)
{
    const std::vector<RGBQUAD> p = CPlotixApp::MakePaletteEntries();
    // 236 entries are a colour cube of 6 x 6 x 6 = 216 followed by 20 greys.
    ASSERT_EQ(p.size(), 236u);
    // Returning the channels as a vector lets a failed comparison print all three numbers.
    auto rgb = [&](int i) { return std::vector<int>{p[i].rgbRed, p[i].rgbGreen, p[i].rgbBlue}; };
    // In the cube blue changes fastest, then green, then red, in steps of 51. Entry 36r + 6g + b
    // thus has its first blue step at 1, green at 6 and red at 36.
    EXPECT_EQ(rgb(1), (std::vector<int>{0, 0, 51}));
    EXPECT_EQ(rgb(6), (std::vector<int>{0, 51, 0}));
    EXPECT_EQ(rgb(36), (std::vector<int>{51, 0, 0}));
    EXPECT_EQ(rgb(217), (std::vector<int>{13, 13, 13}));
    // Both ramps run between the same ends: the cube's first entry equals the first grey at 216,
    // and its last at 215 equals the last grey at 235.
    EXPECT_EQ(rgb(0), rgb(216));
    EXPECT_EQ(rgb(215), rgb(235));
}

TEST(AppRules, MakerIniDumpTypeAndCrashArguments)
{
    // This test has no fixture, so it makes its folder itself and removes it at the end.
    const auto dir = TempFolder("maker");
    const auto ini = dir / "vantrel.ini";
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // A missing entry and one that is not a number both have to be reported as a failure, not as a
    // value of 0.
    const Case cases[] = {{"[Dump]\nType=2\n", true, 2}, {"[Dump]\n", false, 0}, {"[Dump]\nType=abc\n", false, 0}};
    for (const Case& c : cases) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the INI is read.
        std::ofstream(ini) << c.text;
        int value = 0;
        EXPECT_EQ(MakerIniFile(CString::FromUtf8(ini.string())).GetInt(u"Dump", u"Type", value), c.ok) << c.text;
        // The value is compared only after success; what a failed read leaves in it is not part of
        // the rule.
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv)
{
    // The platform must be chosen before QApplication is constructed, which reads it. Offscreen
    // lets the tests run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The Qt application has to exist for the whole run, as the tested code asks it for the
    // program's path.
    QApplication qapp(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
