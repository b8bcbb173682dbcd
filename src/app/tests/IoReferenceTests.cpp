/*
 * Runs IoReferenceTest over small folder trees in the temporary directory and checks which files
 * start an import and when the run gives up. Each test fills a root with Touch, opens a LogScope
 * and passes callbacks of its own in place of the application's project, document and message box
 * actions. The number of newProject calls and the buffered log are then compared with the tree.
 * The LogScope has to exist before the run, because the logger is shared by the whole process.
 */
#include "app/IoReferenceRun.h"

#include <commonlib/Logger.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Starts with an empty buffer, so Text returns only what was logged since, and disables the logger
// again at the end of the test.
struct LogScope {
    LogScope()
    {
        shr::g_Logger.Enable(true);
        shr::g_Logger.SetOutputFile(shr::GString(), false);
        shr::g_Logger.ClearBufferedMessages();
    }
    ~LogScope() { shr::g_Logger.Enable(false); }
    CString Text() const { return CString(shr::g_Logger.GetBufferedMessages()); }
};

// Makes the missing parent folders first, as ofstream does not create them. The one byte of
// content is no valid file of any format; the path is what matters.
void Touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

}  // namespace

TEST(IoReferenceTest, TakesImportableFilesAndSkipsTheRest)
{
    const fs::path root = fs::temp_directory_path() / ("plotix-ioref-" + std::to_string(::getpid()));
    // Process ids come round again, so a folder left by an earlier run could add files to the
    // count.
    fs::remove_all(root);
    // The extension is in upper case on purpose of the check below: it must be matched without
    // regard to case.
    Touch(root / "Shapes" / "Roads.SHP");
    Touch(root / "Shapes" / "scan.vtr");
    Touch(root / "Shapes" / "noext");
    Touch(root / "Shapes" / "Wildcat.PJT");
    Touch(root / "Shapes" / "deeper" / "more.dxf");

    LogScope log;
    int newProjects = 0;
    IoReferenceActions actions;
    actions.newProject = [&] { ++newProjects; };
    actions.hasDocument = [] { return true; };
    // Any message box is a failure here, because hasDocument always says yes.
    actions.messageBox = [](const CString&, const CString&) { FAIL() << "no box expected"; };
    IoReferenceTest(CString::FromUtf8(root.string()), actions);

    const CString text = log.Text();
    EXPECT_EQ(newProjects, 2);  // Roads.SHP and deeper/more.dxf
    const std::string lowerRoads = (root / "shapes" / "roads.shp").string();  // the whole path in lower case
    EXPECT_NE(text.Find(CString(u"Testing import of ") + CString::FromUtf8(lowerRoads)), -1) << text.ToUtf8();
    EXPECT_NE(text.Find(u"New directory Roads"), -1);
    EXPECT_NE(text.Find(u"Ignoring directory "), -1);
    EXPECT_NE(text.Find(u"Ignoring file (by extension) "), -1);
    EXPECT_NE(text.Find(u"Wildcat.PJT"), -1);
    EXPECT_NE(text.Find(u"Ignoring file (by filename) "), -1);
    fs::remove_all(root);
}

TEST(IoReferenceTest, StopsWhenNoDocumentComesUp)
{
    const fs::path root = fs::temp_directory_path() / ("plotix-ioref2-" + std::to_string(::getpid()));
    fs::remove_all(root);
    // Two importable files, so that a count of 1 shows the run stopped after the first instead of
    // trying the second.
    Touch(root / "a" / "one.shp");
    Touch(root / "a" / "two.shp");

    LogScope log;
    int newProjects = 0;
    CString box, caption;
    IoReferenceActions actions;
    actions.newProject = [&] { ++newProjects; };
    actions.hasDocument = [] { return false; };
    actions.messageBox = [&](const CString& t, const CString& c) {
        box = t;
        caption = c;
    };
    IoReferenceTest(CString::FromUtf8(root.string()), actions);
    EXPECT_EQ(newProjects, 1);
    EXPECT_EQ(box, CString(u"No active document"));
    EXPECT_EQ(caption, CString(u"IoReferenceTest()"));
    EXPECT_NE(log.Text().Find(u"Couldn't find a document, aborting test."), -1);

    // A folder that does not exist walks nothing.
    IoReferenceTest(CString::FromUtf8((root / "missing").string()), actions);
    // Still the count from the first run: the missing folder added no project.
    EXPECT_EQ(newProjects, 1);
    fs::remove_all(root);
}
