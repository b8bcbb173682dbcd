// The application's crash callback in a crashing process (app_crash_child):
// it takes no lock, so the crash ends the process, and the crash reaches
// the settings at the next start.
#include "app/AppLogging.h"

#include <gtest/gtest.h>
#include <plotix_test/ChildProcess.h>

#include <csignal>
#include <string>

#include <sys/stat.h>

namespace {

TEST(CrashReport, ACrashWhileTheLoggerIsLockedEndsTheProcessAndReachesTheNextStart)
{
    const std::string folder = GetAppDataFolder().ToUtf8() + "/app_crash_child";
    const std::string program = plotix_test::ProgramFolder() + "/app_crash_child";
    const std::string out = folder + ".out";
    const std::string marker = folder + ".crashed";

    const pid_t crashing =
        plotix_test::StartProgram(program, {"crash"}, out, "/dev/null", plotix_test::CrashingChildEnvironment());
    const plotix_test::ProgramEnd end = plotix_test::WaitForProgram(crashing, 30);
    const std::string printed = plotix_test::ReadFile(out);
    EXPECT_FALSE(end.hung) << printed;
    EXPECT_EQ(end.signal, SIGSEGV) << printed;
    ASSERT_EQ(printed, "held\n");
    struct stat info {};
    ASSERT_EQ(stat((folder + ".dmp").c_str(), &info), 0);
    EXPECT_GT(info.st_size, 0);
    const std::string log = plotix_test::ReadFile(folder + ".log");
    EXPECT_NE(log.find("] INFO: Enter `anonymous-namespace'::CrashCallback\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] INFO: Leave `anonymous-namespace'::CrashCallback\n"), std::string::npos) << log;
    EXPECT_EQ(stat(marker.c_str(), &info), 0);

    // The next start writes the setting and removes the marker.
    const pid_t next = plotix_test::StartProgram(program, {"start"}, out, "/dev/null");
    EXPECT_EQ(plotix_test::WaitForProgram(next, 30).exitCode, 0);
    EXPECT_EQ(plotix_test::ReadFile(out), "ForceUpdateCheck=1\n");
    EXPECT_NE(stat(marker.c_str(), &info), 0);
}

}  // namespace
