// The recovery of the export folders that a kill or crash left: what the
// program made is finished or undone, a folder whose record is damaged
// keeps the old files and says where they are, and whatever else arrives
// in a folder under an export folder's name (an unpacked archive, a cloned
// repository, a synced folder) is left as it is.
#include "../src/ExportFolder.h"

#include <plotix_test/TestFiles.h>
#include <vtexchange/ExportCommit.h>
#include <vtexchange/IoManager.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

std::string Read(const fs::path& file) { return plotix_test::ReadFile(file.string()); }

class ExportRecovery : public ::testing::Test {
public:
    void SetUp() override
    {
        dir = fs::path(::testing::TempDir()) / ("recovery-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        Write(dir / "project.pjt", "the user's project");
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // A folder of an export as a kill leaves it after the old files went
    // aside: "project.pjt" replaced by a new one, with its record (unless
    // `journal` says otherwise) and, when `committed`, the mark.
    fs::path LeftFolder(const std::string& nonce, bool committed,
                        const std::function<std::string(const std::string&)>& journal = nullptr)
    {
        const std::string name = vtio::detail::ExportFolderName(nonce);
        const fs::path left = dir / name;
        fs::create_directories(left / "new");
        fs::create_directories(left / ".replaced");
        fs::rename(dir / "project.pjt", left / ".replaced" / "project.pjt");
        Write(left / "new" / "project.pjt", "the new project");
        const std::string record = vtio::detail::JournalText(name, {"project.pjt"}, {"project.pjt"});
        Write(left / "journal", journal ? journal(record) : record);
        if (committed) Write(left / "commit", "");
        return left;
    }

    int Recover(std::vector<std::string>& problems) { return vtio::RecoverExports(dir, &problems); }

    fs::path dir;
};

TEST_F(ExportRecovery, ItsOwnFoldersAreFinishedOrUndone)
{
    for (const bool committed : {false, true}) {
        SCOPED_TRACE(committed ? "committed" : "not committed");
        const fs::path left = LeftFolder("00000000000000a1", committed);
        std::vector<std::string> problems;
        EXPECT_EQ(Recover(problems), 1);
        EXPECT_TRUE(problems.empty()) << problems.front();
        EXPECT_EQ(Read(dir / "project.pjt"), committed ? "the new project" : "the user's project");
        EXPECT_FALSE(fs::exists(left));
        Write(dir / "project.pjt", "the user's project");
    }
    // Killed before its record: nothing had moved, and the folder goes.
    const fs::path early = dir / vtio::detail::ExportFolderName("00000000000000b2");
    fs::create_directories(early / "new");
    Write(early / "new" / "project.pjt", "the new project, half written");
    std::vector<std::string> problems;
    EXPECT_EQ(Recover(problems), 1);
    EXPECT_FALSE(fs::exists(early));
    EXPECT_EQ(Read(dir / "project.pjt"), "the user's project");

    // The next export into the folder does the same first.
    const fs::path left = LeftFolder("00000000000000c3", false);
    vtio::IoManager io;
    vtio::CFilterInfo geojson;
    geojson.kind = vtio::FILTER_VECTOR;
    geojson.id = u"geojson";
    geojson.drivers = u"GeoJSON";
    ASSERT_EQ(io.BeginExportToFile(geojson, shr::GString::FromUtf8((dir / "other.geojson").string()), false),
              vtio::EXPORT_OK);
    io.AbandonExport();
    EXPECT_EQ(Read(dir / "project.pjt"), "the user's project");
    EXPECT_FALSE(fs::exists(left));
}

// Folders that this program did not make, or whose parts are not what it
// made, are left as they are: nothing of the user's is replaced, nothing
// moved out of another folder.
TEST_F(ExportRecovery, FoldersItDidNotMakeAreLeftAlone)
{
    const fs::path secret = dir / "private";
    const struct {
        const char* name;
        bool reported;  // a folder of its name: the problem is said; another is only logged
        std::function<fs::path(ExportRecovery&)> plant;
    } cases[] = {
        {"another maker's name with a record of its own", false,
         [](ExportRecovery& t) {
             const std::string name = ".plotix-export-00000000000000a1";
             fs::create_directories(t.dir / name / "new");
             Write(t.dir / name / "new" / "project.pjt", "planted");
             Write(t.dir / name / "journal", vtio::detail::JournalText(name, {}, {"project.pjt"}));
             Write(t.dir / name / "commit", "");
             return t.dir / name;
         }},
        {"a record without the program's seal", true,
         [](ExportRecovery& t) {
             return t.LeftFolder("00000000000000a2", true, [](const std::string& record) {
                 return record.substr(0, record.find("seal ")) + "new ../../.bashrc\nend\n";
             });
         }},
        {"the record of another folder", true,
         [](ExportRecovery& t) {
             return t.LeftFolder("00000000000000a3", true, [](const std::string&) {
                 return vtio::detail::JournalText(vtio::detail::ExportFolderName("00000000000000ff"), {"project.pjt"},
                                                  {"project.pjt"});
             });
         }},
        {"a link in place of new", true,
         [&](ExportRecovery& t) {
             const std::string name = vtio::detail::ExportFolderName("00000000000000a4");
             fs::create_directories(t.dir / name);
             fs::create_directory_symlink(secret, t.dir / name / "new");
             Write(t.dir / name / "journal", vtio::detail::JournalText(name, {}, {"id_rsa"}));
             Write(t.dir / name / "commit", "");
             return t.dir / name;
         }},
        {"a link in place of .replaced", true,
         [&](ExportRecovery& t) {
             const std::string name = vtio::detail::ExportFolderName("00000000000000a5");
             fs::create_directories(t.dir / name / "new");
             fs::create_directory_symlink(secret, t.dir / name / ".replaced");
             Write(t.dir / name / "journal", vtio::detail::JournalText(name, {"id_rsa"}, {}));
             return t.dir / name;
         }},
        {"a link in new in place of the project", true,
         [&](ExportRecovery& t) {
             const std::string name = vtio::detail::ExportFolderName("00000000000000a6");
             fs::create_directories(t.dir / name / "new");
             fs::create_symlink(secret / "id_rsa", t.dir / name / "new" / "project.pjt");
             Write(t.dir / name / "journal", vtio::detail::JournalText(name, {}, {"project.pjt"}));
             Write(t.dir / name / "commit", "");
             return t.dir / name;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(secret);
        Write(secret / "id_rsa", "the key");
        const fs::path planted = c.plant(*this);
        const std::vector<std::string> before = [&] {
            std::vector<std::string> names;
            for (const auto& e : fs::recursive_directory_iterator(planted)) names.push_back(e.path().string());
            return names;
        }();
        std::vector<std::string> problems;
        EXPECT_EQ(Recover(problems), 0);
        EXPECT_EQ(problems.size(), c.reported ? 1u : 0u);
        if (!problems.empty()) {
            EXPECT_EQ(problems.front().rfind(planted.string() + ": ", 0), 0u) << problems.front();
        }
        EXPECT_EQ(Read(secret / "id_rsa"), "the key");
        EXPECT_FALSE(fs::exists(dir / "id_rsa"));
        EXPECT_FALSE(fs::exists(dir / ".bashrc") || fs::exists(dir.parent_path() / ".bashrc"));
        EXPECT_FALSE(fs::is_symlink(dir / "project.pjt"));
        // What the folder holds is as it was.
        std::vector<std::string> after;
        for (const auto& e : fs::recursive_directory_iterator(planted)) after.push_back(e.path().string());
        EXPECT_EQ(after, before);
        fs::remove_all(planted);
        fs::remove_all(secret);
        if (!fs::exists(dir / "project.pjt")) Write(dir / "project.pjt", "the user's project");
        EXPECT_EQ(Read(dir / "project.pjt"), "the user's project");
    }
}

// A record cut short, or larger than a record may be, is no sign that
// nothing had moved: while old files lie aside the folder stays, and the
// problem says where they are. Without any aside it goes.
TEST_F(ExportRecovery, ADamagedRecordKeepsTheOldFilesAndSaysWhere)
{
    const struct {
        const char* name;
        std::function<void(const fs::path& journal)> damage;
        const char* why;
    } cases[] = {
        {"cut", [](const fs::path& j) { fs::resize_file(j, fs::file_size(j) / 2); }, "cut short"},
        {"huge", [](const fs::path& j) { fs::resize_file(j, std::uintmax_t{1} << 30); }, "larger than a record may be"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path left = LeftFolder("00000000000000d1", true);
        c.damage(left / "journal");
        std::vector<std::string> problems;
        EXPECT_EQ(Recover(problems), 0);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems.front(), left.string() + ": its record of the export is " + c.why +
                                        "; the old files are kept in " + (left / ".replaced").string() +
                                        ", the new ones in " + (left / "new").string());
        EXPECT_EQ(Read(left / ".replaced" / "project.pjt"), "the user's project");
        // Nothing aside and no mark: nothing had moved.
        fs::rename(left / ".replaced" / "project.pjt", dir / "project.pjt");
        fs::remove(left / "commit");
        EXPECT_EQ(Recover(problems), 1);
        EXPECT_FALSE(fs::exists(left));
        EXPECT_EQ(Read(dir / "project.pjt"), "the user's project");
    }
    // What a record may hold is what the commit writes.
    const std::vector<fs::path> many(vtio::detail::kJournalEntries + 1, fs::path("x"));
    EXPECT_EQ(vtio::detail::JournalText(vtio::detail::ExportFolderName("00000000000000d2"), {}, many), "");
}

}  // namespace
