/*
 * Runs a child program that crashes or raises internal errors inside a temporary folder, then
 * checks what it left behind. CrashRun does the whole run in its constructor, so a test just reads
 * the results: how the child ended, its output, its log and the arguments recorded by the sender.
 * The sender is a separate process, so tests that parse its record wait for it first. The last
 * test stays in this process and calls the debug slots directly.
 */
#include "CorlaTestSupport.h"
#include "CrashHandler.h"

#include <commonlib/Exception.h>
#include <plotix_test/ChildProcess.h>
#include <plotix_test/TestFiles.h>

#include <QShortcut>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// A program folder with the crash child and a recording sender named
// VTCrashu, and user folders of its own.
struct CrashRun {
    // The order of these fields matters: root is built from dir, and the paths below from root.
    // The folder is deleted with this object, so its files must be read while the run is still in
    // scope.
    QTemporaryDir dir;
    std::string root = dir.path().toStdString();
    std::string program = root + "/bin/corlau_child";
    std::string shared = root + "/data/Vantrel Software/Shared";
    std::string out = root + "/out";
    std::string err = root + "/err";
    plotix_test::ProgramEnd end;

    explicit CrashRun(const std::string& mode, const std::string& appLog = {})
    {
        fs::create_directories(root + "/bin");
        fs::create_directories(root + "/data");
        // copy_file does not create missing folders, so bin has to exist by now.
        fs::copy_file(CORLA_CRASH_CHILD, program);
        fs::copy_file(RECORDING_SENDER, root + "/bin/VTCrashu");
        std::vector<std::string> environment = plotix_test::CrashingChildEnvironment();
        // XDG_DATA_HOME leads the child to the folder that shared lies in, away from the user's
        // own data. With no appLog the variable is still passed, but empty.
        environment.insert(environment.end(), {"XDG_DATA_HOME=" + root + "/data", "QT_QPA_PLATFORM=offscreen",
                                               "CORLA-appLog=" + appLog});
        const pid_t pid = plotix_test::StartProgram(program, {mode}, out, err, environment);
        end = plotix_test::WaitForProgram(pid, 60);
    }
    std::string Output() const { return plotix_test::ReadFile(out); }
    std::string Log() const { return plotix_test::ReadFile(shared + "/corla.log"); }
    // The sender's arguments, one call a line, fields split.
    std::vector<std::vector<std::string>> SenderCalls() const
    {
        // A line "a", "b", "3" joined by the separator becomes {a, b}, as the last field is
        // dropped. An empty line still adds a call without fields, so the size is the number of
        // lines.
        std::vector<std::vector<std::string>> calls;
        std::istringstream lines(plotix_test::ReadFile(shared + "/corla.dmp.argv"));
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields;
            std::istringstream parts(line);
            for (std::string field; std::getline(parts, field, '\x1f');) fields.push_back(field);
            if (!fields.empty()) fields.pop_back();  // the descriptor count
            calls.push_back(fields);
        }
        return calls;
    }
};

// Whole vectors are compared, so the order counts: the application log comes third after the
// program name, and /NONFATAL=1 last.
std::vector<std::string> Expected(const CrashRun& run, pid_t pid, bool withAppLog, bool nonFatal)
{
    std::vector<std::string> args{run.root + "/bin/VTCrashu", run.shared + "/corla.dmp", run.shared + "/corla.log"};
    if (withAppLog) args.push_back("/tmp/main-program.log");
    args.insert(args.end(), {"/PRODUCT=Corla", "/VERSION=1.0.199-64-bit", "/PROCESSID=" + std::to_string(pid),
                             "/SCREENSHOT=1", "/DISPLAYPRODUCT=generic"});
    if (nonFatal) args.push_back("/NONFATAL=1");
    return args;
}

pid_t PidOf(const std::vector<std::string>& call)
{
    // The prefix has 11 characters, so "/PROCESSID=4711" gives 4711. Without such an argument the
    // result is 0, and the comparison with Expected then fails on the extra "/PROCESSID=0".
    for (const std::string& arg : call)
        if (arg.rfind("/PROCESSID=", 0) == 0) return std::stoi(arg.substr(11));
    return 0;
}

TEST(CorlaCrash, CrashWritesTheDumpAndStartsTheSenderWithCorlasArguments)
{
    for (const bool withAppLog : {false, true}) {
        SCOPED_TRACE(withAppLog ? "CORLA-appLog set" : "CORLA-appLog empty");
        CrashRun run("crash", withAppLog ? "/tmp/main-program.log" : "");
        EXPECT_EQ(run.end.signal, SIGSEGV) << run.Output() << plotix_test::ReadFile(run.err);
        EXPECT_TRUE(fs::exists(run.shared + "/corla.dmp"));
        EXPECT_GT(fs::file_size(run.shared + "/corla.dmp"), 0u);
        // The child may be gone before the sender has finished writing, so reading the record
        // without this wait could find it missing or incomplete.
        ASSERT_TRUE(plotix_test::WaitForText(run.shared + "/corla.dmp.argv", "inherited=", 10));
        const auto calls = run.SenderCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0], Expected(run, PidOf(calls[0]), withAppLog, false));
        // Expected was given the process id from the call itself, so the comparison above cannot
        // show that an id was found.
        EXPECT_NE(PidOf(calls[0]), 0);
        EXPECT_NE(run.Log().find("Entering `anonymous-namespace'::CrashCallback"), std::string::npos);
    }
}

TEST(CorlaCrash, InternalErrorShowsItsBoxSendsANonFatalReportAndAborts)
{
    CrashRun run("internal");
    // Here the child ends by itself with code 0, whereas the crash test expects it to die from
    // SIGSEGV.
    EXPECT_EQ(run.end.exitCode, 0) << plotix_test::ReadFile(run.err);
    const std::string out = run.Output();
    EXPECT_NE(out.find("box=An internal error occurred.|first|src/QtDebugCrasher.cpp: 55"), std::string::npos) << out;
    EXPECT_NE(out.find("icon=" + std::to_string(static_cast<int>(2))), std::string::npos) << out;  // warning
    EXPECT_NE(out.find("abort_line=99"), std::string::npos) << out;
    ASSERT_TRUE(plotix_test::WaitForText(run.shared + "/corla.dmp.argv", "inherited=", 10));
    const auto calls = run.SenderCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], Expected(run, PidOf(calls[0]), false, true));
    const std::string log = run.Log();
    EXPECT_NE(log.find("Calling CrashSimulate()"), std::string::npos);
    EXPECT_NE(log.find("throwing abort exception."), std::string::npos);
}

TEST(CorlaCrash, InternalErrorDuringTheReportIsOnlyLogged)
{
    CrashRun run("nested");
    EXPECT_EQ(run.end.exitCode, 0) << plotix_test::ReadFile(run.err);
    const std::string out = run.Output();
    EXPECT_NE(out.find("nested_abort_line=78"), std::string::npos) << out;
    EXPECT_NE(out.find("abort_line=99"), std::string::npos) << out;
    EXPECT_NE(run.Log().find("caption: Error while processing earlier error., msg: second, module: Corla, "
                             "file: src/Nested.cpp, line: 7"),
              std::string::npos)
        << run.Log();
}

}  // namespace

namespace {

TEST(CorlaCrash, DebugShortcutsRaiseTheirInternalErrors)
{
    corla_test::EnsureGui();
    QWidget dialog;
    // Declared after dialog, so it is destroyed first, while the widget it was given still exists.
    corla::QtDebugCrasher crasher(&dialog);
    QStringList keys;
    for (const QShortcut* shortcut : dialog.findChildren<QShortcut*>()) {
        EXPECT_EQ(shortcut->context(), Qt::WindowShortcut);
        keys << shortcut->key().toString();
    }
    // Sorted so that the order in which the shortcuts were created does not matter.
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"Ctrl+Alt+Shift+F10", "Ctrl+Alt+Shift+F11", "Ctrl+Alt+Shift+F12"}));
    struct Case {
        void (corla::QtDebugCrasher::*slot)();
        int line;
        const char* logLine;
    } cases[] = {{&corla::QtDebugCrasher::OnInternalError, 55, "Debug: Throwing internal error."},
                 {&corla::QtDebugCrasher::OnAssert, 61, "Debug: Asserting false."}};
    for (const Case& c : cases) {
        // A new capture for each case empties the log buffer, so the second case cannot pass on a
        // line written by the first.
        corla_test::LogCapture log;
        try {
            (crasher.*c.slot)();
            // Reached when the slot returns normally; without it a slot that throws nothing would
            // pass the exception checks unnoticed.
            ADD_FAILURE() << "no internal error";
        } catch (const shr::InternalErrorException& e) {
            EXPECT_EQ(e.line, c.line);
            EXPECT_EQ(e.module, shr::GString(u"Corla"));
            EXPECT_EQ(e.file, shr::GString(u"src/QtDebugCrasher.cpp"));
        }
        EXPECT_TRUE(log.Has(c.logLine));
    }
}

}  // namespace
