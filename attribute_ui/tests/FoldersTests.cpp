/*
 * Checks where the library looks for its data files and how start-up loads the colour and
 * line-style tables from them. The data home is redirected to a temporary folder before the tests
 * run, and scoped objects create files and set environment variables for part of a test, so the
 * order in which they appear and vanish decides which file a search finds. The start-up tests work
 * on global tables and a global path, which their fixture clears or restores.
 */
#include "PlvcTestUtil.h"

#include <plvc/Folders.h>
#include <plvc/LibraryState.h>
#include <plvc/LineStyleTable.h>

#include <winapi/Files.h>

#include <cstdlib>
#include <unistd.h>

using namespace plvc;
using namespace plvc_test;

namespace {

// The user's data folder of this test program, set before first use.
const TempDir& DataHome()
{
    // A function-local static is built on first call, so the folder exists by the time the
    // initializer of g_home asks for it.
    static TempDir home;
    return home;
}
// Runs during static initialization, before main() and so before a test can ask for a data folder.
// The result is checked in the first test.
const bool g_home = setenv("XDG_DATA_HOME", DataHome().path.c_str(), 1) == 0;

class EnvVar {
public:
    EnvVar(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name)) m_old = old;
        setenv(name, value, 1);
    }
    ~EnvVar()
    {
        // A variable that was unset or empty before is removed; other values are put back. The
        // name is kept as a bare pointer, so it must outlive the object, as a string literal does.
        if (m_old.empty())
            unsetenv(m_name);
        else
            setenv(m_name, m_old.c_str(), 1);
    }

private:
    const char* m_name;
    std::string m_old;
};

// A file that exists while the object lives.
class ScopedFile {
public:
    ScopedFile(const CString& folder, const CString& name, const std::string& text = "x")
        : path(folder + (folder.Right(1) == u"/" ? u"" : u"/") + name)
    {
        // The folder may not exist yet. It is left in place afterwards; the destructor removes
        // just the file.
        CreatePath(folder);
        WriteText(path, text);
    }
    ~ScopedFile() { std::remove(path.ToUtf8().c_str()); }
    CString path;
};

// The process id keeps test programs running at the same time from using each other's files.
CString UniqueName(const char* stem) { return CString::FromUtf8(stem + std::to_string(::getpid()) + ".dat"); }

TEST(Folders, WhereTheyAre)
{
    ASSERT_TRUE(g_home);
    EXPECT_EQ(GetStartupFolder().Right(1).str(), u"/");
    EXPECT_NE(GetStartupFolder().Find(u"bin/"), -1);
    // Under the data home of the tests (whichever test set it first).
    EXPECT_EQ(GetLocalAppDataFolder().Right(26).str(), u"/Vantrel Software/Plotix 5");
    EXPECT_EQ(GetLocalAppDataFolder().Find(u"/tmp/plvc-tests/"), 0);
    EXPECT_EQ(GetCommonAppDataFolder().str(), GetLocalAppDataFolder().str());
    EXPECT_EQ(GetSpecialFolder(0x77).str(), u"");
}

TEST(Folders, SearchOrder)
{
    CString name = UniqueName("plvc-locate-");
    CString shippedDir = GetStartupFolder() + u"AppData";
    ScopedFile shipped(shippedDir, name);
    CString found;
    // Without the flag only the program's folder is searched.
    EXPECT_FALSE(LocateFile(name, found, false));
    EXPECT_TRUE(LocateFile(name, found, true));
    EXPECT_EQ(found.str(), shipped.path.str());
    {
        ScopedFile user(GetLocalAppDataFolder(), name);
        EXPECT_TRUE(LocateFile(name, found, true));
        // The user's copy wins over the shipped one while both exist.
        EXPECT_EQ(found.str(), user.path.str());
        char16_t small[8];
        // Eight characters cannot hold the path, so the buffer form must fail rather than cut it
        // short.
        EXPECT_FALSE(LocateFile(name, small, 8, true));
        char16_t big[MAX_PATH];
        EXPECT_TRUE(LocateFile(name, big, MAX_PATH, true));
        EXPECT_EQ(std::u16string(big), user.path.str());
        // In a programmer environment the program's folder comes first.
        ScopedFile beside(GetStartupFolder(), name);
        // The comma runs the search first and then compares. The file beside the program exists
        // already but does not win until the variable below is set.
        EXPECT_EQ((LocateFile(name, found, true), found.str()), user.path.str());
        EnvVar dev("PLOTIX_PROGRAMMER_ENVIRONMENT", "1");
        EXPECT_TRUE(LocateFile(name, found, true));
        EXPECT_EQ(found.str(), beside.path.str());
    }
}

TEST(Folders, TheCurrentFolderIsNeverSearched)
{
    TempDir here;
    CString name = UniqueName("plvc-planted-");
    ScopedFile planted(CString::FromUtf8(here.path.string()), name);
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(here.path.c_str()), 0);
    CString found = u"unchanged";
    bool located = LocateFile(name, found, true);
    // Goes back before the results are checked, so the changed working folder covers the search
    // alone.
    ASSERT_EQ(chdir(old), 0);
    EXPECT_FALSE(located);
    // A failed search leaves the caller's string as it was.
    EXPECT_EQ(found.str(), u"unchanged");
}

TEST(Folders, CopiesKeepTheUsersFile)
{
    CString name = UniqueName("plvc-copy-");
    ScopedFile shipped(GetStartupFolder() + u"AppData", name, "shipped");
    CString user = GetLocalAppDataFolder() + u"/" + name;
    CopyAppDataFile(name.ToUtf8().c_str());
    // No user copy existed, so the shipped file was copied; the second call below finds one and
    // must not overwrite it.
    EXPECT_EQ(ReadText(user), "shipped");
    WriteText(user, "mine");
    CopyAppDataFile(name.ToUtf8().c_str());
    EXPECT_EQ(ReadText(user), "mine");
    std::remove(user.ToUtf8().c_str());
    {
        EnvVar dev("PLOTIX_PROGRAMMER_ENVIRONMENT", "1");
        CopyAppDataFile(name.ToUtf8().c_str());
        // The user's copy was removed just above and the shipped file still exists, yet in a
        // programmer environment its text does not arrive.
        EXPECT_EQ(ReadText(user), "");
    }
    CopyAppDataFile("plvc-no-such-file.dat");
    EXPECT_EQ(GetFileAttributesW(GetLocalAppDataFolder() + u"/plvc-no-such-file.dat"), INVALID_FILE_ATTRIBUTES);
}

TEST(Folders, CreatePath)
{
    TempDir dir;
    CString nested = CString::FromUtf8((dir.path / "a" / "b" / "c").string()) + u"/";
    EXPECT_TRUE(CreatePath(nested));
    EXPECT_EQ(GetFileAttributesW(nested), FILE_ATTRIBUTE_DIRECTORY);
    // A folder that already exists counts as success, so the call can be repeated.
    EXPECT_TRUE(CreatePath(nested));
    CString file = dir.File("file");
    WriteText(file, "x");
    EXPECT_FALSE(CreatePath(file));
    // Read straight after the failed call, since later calls may replace the last error.
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_FALSE(CreatePath(file + u"/below"));
}

// The colour and line-style tables are global, so they are emptied after each test; otherwise one
// test's entries would spoil the counts of the next.
class StartUp : public ::testing::Test {
protected:
    void SetUp() override { m_old = GetLibraryState().attribFilePath; }
    void TearDown() override
    {
        GetLibraryState().attribFilePath = m_old;
        GetGlobalColorTable()->RemoveAll();
        GetGlobalLineStyleTable()->RemoveAll();
    }
    TempDir dir;

private:
    CString m_old;
};

TEST_F(StartUp, FillsTheTablesFromTheGivenFiles)
{
    CString attrib = dir.File("Attrib.ini");
    WriteText(attrib, "[Colors]\nRed=255 0 0\n[Line Styles]\nShort=40 40\n");
    EXPECT_TRUE(InitvtcomLib(u"", attrib, dir.File("template.lbt"), u"5\\", true));
    const CLibraryState& s = GetLibraryState();
    EXPECT_EQ(s.attribFilePath.str(), attrib.str());
    EXPECT_EQ(s.appDataPath.str(), u"5\\");
    EXPECT_EQ(s.pictureFillPage, 1);
    EXPECT_EQ(GetGlobalColorTable()->GetCount(), 1);
    // The one line style from the file is counted under 2, while the count under 4 matches the
    // built-in system styles and does not depend on the file.
    EXPECT_EQ(GetGlobalLineStyleTable()->GetCount(2), 1);
    EXPECT_EQ(GetGlobalLineStyleTable()->GetCount(4), static_cast<int>(vtd::SystemCXLineStyles::Instance().GetCount()));
}

TEST_F(StartUp, FindsTheShippedFilesWhenNoneAreGiven)
{
    RecordedBoxes boxes;
    EXPECT_TRUE(InitvtcomLib(u"", nullptr, nullptr, nullptr, true));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(GetLibraryState().attribFilePath.str(), (GetStartupFolder() + u"AppData/Attrib.ini").str());
    // The shipped colours and line styles.
    EXPECT_EQ(GetGlobalColorTable()->LookupName(u"Sky Blue"), RGB(135, 206, 235));
    EXPECT_GT(GetGlobalLineStyleTable()->GetCount(2), 4);
    EXPECT_EQ(GetGlobalLineStyleTable()->LTFromName(u"Dash"), 1001);
}

TEST_F(StartUp, MissingFileAndFailedLineStylesStopIt)
{
    {
        CString shipped = GetStartupFolder() + u"AppData/template.lbt";
        CString aside = shipped + u".aside";
        ASSERT_EQ(std::rename(shipped.ToUtf8().c_str(), aside.ToUtf8().c_str()), 0);
        RecordedBoxes boxes;
        bool ok = InitvtcomLib(u"", dir.File("Attrib.ini"), nullptr, nullptr, true);
        // The shipped file is put back before anything is checked, because the assertion on the
        // box count can leave the test early and later tests need the file.
        std::rename(aside.ToUtf8().c_str(), shipped.ToUtf8().c_str());
        EXPECT_FALSE(ok);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, u"Unable to find template.lbt");
    }
    // A colour section too big still lets start-up go on; a line-style one does not.
    std::string big;
    for (int i = 0; big.size() < 40000; ++i) big += "c" + std::to_string(i) + "=1 2 3\n";
    CString attrib = dir.File("Attrib.ini");
    WriteText(attrib, "[Colors]\n" + big + "[Line Styles]\nShort=40 40\n");
    RecordedBoxes boxes;
    // The attribute file also stands in as the template path, so the search for template.lbt
    // cannot affect this result.
    EXPECT_TRUE(InitvtcomLib(u"", attrib, attrib, nullptr, true));
    EXPECT_EQ(boxes.boxes.size(), 1u);
    WriteText(attrib, "[Colors]\nRed=255 0 0\n[Line Styles]\n" + big);
    EXPECT_FALSE(InitvtcomLib(u"", attrib, attrib, nullptr, true));
    // The colours are read before the line styles, so Red is in the table even though start-up
    // failed.
    EXPECT_EQ(GetGlobalColorTable()->GetCount(), 1);
}

}  // namespace
