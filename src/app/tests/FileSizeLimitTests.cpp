// A save under a file-size limit (ulimit -f, quotas): the program started
// under prlimit is not ended by SIGXFSZ; the save fails with the system's
// reason, and leaves the old file as it was.
#include <gtest/gtest.h>
#include <plotix_test/ChildProcess.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

TEST(FileSizeLimit, ASaveBeyondTheLimitSaysSoAndKeepsTheOldFile)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("plotix-fsize-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string project = (dir / "limited.pjt").string();
    std::ofstream(project) << "old";
    const std::string out = (dir / "child.out").string();

    // 2 KB: well below the hundred lines of the child's project.
    const pid_t child = plotix_test::StartProgram(
        "/usr/bin/prlimit", {"--fsize=2048", plotix_test::ProgramFolder() + "/app_save_child", project}, out,
        "/dev/null", {"QT_QPA_PLATFORM=offscreen"});
    ASSERT_GT(child, 0);
    const plotix_test::ProgramEnd end = plotix_test::WaitForProgram(child, 60);
    const std::string printed = plotix_test::ReadFile(out);
    EXPECT_FALSE(end.hung) << printed;
    EXPECT_EQ(end.signal, 0) << printed;
    EXPECT_EQ(end.exitCode, 0) << printed;
    EXPECT_EQ(printed.rfind("saved=0\n", 0), 0u) << printed;
    EXPECT_NE(printed.find(project + " could not be written: File too large."), std::string::npos) << printed;
    EXPECT_EQ(plotix_test::ReadFile(project), "old");
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 2);  // the project and the child's output: no temporary file is left
    std::filesystem::remove_all(dir);
}

}  // namespace
