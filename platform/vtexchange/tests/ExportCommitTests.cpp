// The recovery of the export folders that a kill or crash left: what the
// program made is finished or undone, a folder whose record is damaged
// keeps the old files and says where they are, and whatever else arrives
// in a folder under an export folder's name (an unpacked archive, a cloned
// repository, a synced folder) is left as it is.
#include "../src/ExportFolder.h"

#include <plotix_test/FailingSync.h>
#include <plotix_test/TestFiles.h>
#include <vtexchange/ExportCommit.h>
#include <vtexchange/IoManager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// The place of a target's folder, as an export records it.
vtio::detail::Place PlaceOf(const fs::path& folder)
{
    vtio::detail::Place place;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_TRUE(fd >= 0 && vtio::detail::PlaceOf(fd, place)) << folder;
    if (fd >= 0) ::close(fd);
    return place;
}

// A record of the step into the folder `dir`.
std::string Record(const fs::path& dir, const std::string& name, const std::vector<fs::path>& old,
                   const std::vector<fs::path>& made)
{
    return vtio::detail::JournalText(PlaceOf(dir), name, old, made);
}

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
        const std::string record = Record(dir, name, {"project.pjt"}, {"project.pjt"});
        Write(left / "journal", journal ? journal(record) : record);
        if (committed) Write(left / "commit", "");
        // As the program makes them: the user's alone.
        for (const fs::path& f : {left, left / "new", left / ".replaced"})
            fs::permissions(f, fs::perms::owner_all, fs::perm_options::replace);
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
             Write(t.dir / name / "journal", Record(t.dir, name, {}, {"project.pjt"}));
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
             return t.LeftFolder("00000000000000a3", true, [&t](const std::string&) {
                 return Record(t.dir, vtio::detail::ExportFolderName("00000000000000ff"), {"project.pjt"},
                               {"project.pjt"});
             });
         }},
        {"a link in place of new", true,
         [&](ExportRecovery& t) {
             const std::string name = vtio::detail::ExportFolderName("00000000000000a4");
             fs::create_directories(t.dir / name);
             fs::create_directory_symlink(secret, t.dir / name / "new");
             Write(t.dir / name / "journal", Record(t.dir, name, {}, {"id_rsa"}));
             Write(t.dir / name / "commit", "");
             return t.dir / name;
         }},
        {"a link in place of .replaced", true,
         [&](ExportRecovery& t) {
             const std::string name = vtio::detail::ExportFolderName("00000000000000a5");
             fs::create_directories(t.dir / name / "new");
             fs::create_directory_symlink(secret, t.dir / name / ".replaced");
             Write(t.dir / name / "journal", Record(t.dir, name, {"id_rsa"}, {}));
             return t.dir / name;
         }},
        {"a link in new in place of the project", true,
         [&](ExportRecovery& t) {
             const std::string name = vtio::detail::ExportFolderName("00000000000000a6");
             fs::create_directories(t.dir / name / "new");
             fs::create_symlink(secret / "id_rsa", t.dir / name / "new" / "project.pjt");
             Write(t.dir / name / "journal", Record(t.dir, name, {}, {"project.pjt"}));
             Write(t.dir / name / "commit", "");
             return t.dir / name;
         }},
        // Another user who may write in a folder of the step could swap a
        // link in between the check of a file and its move.
        {"new writable by the group", true,
         [](ExportRecovery& t) {
             const fs::path left = t.LeftFolder("00000000000000a7", true);
             fs::permissions(left / "new", fs::perms::group_write, fs::perm_options::add);
             return left;
         }},
        {".replaced writable by anyone", true,
         [](ExportRecovery& t) {
             const fs::path left = t.LeftFolder("00000000000000a8", false);
             fs::permissions(left / ".replaced", fs::perms::others_write, fs::perm_options::add);
             return left;
         }},
        {"the export's folder writable by anyone", true,
         [](ExportRecovery& t) {
             const fs::path left = t.LeftFolder("00000000000000a9", true);
             fs::permissions(left, fs::perms::others_write, fs::perm_options::add);
             return left;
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
        if (std::string(c.name).find("writable") != std::string::npos && !problems.empty()) {
            EXPECT_NE(problems.front().find(" can be written by other users, so it is left alone; the old files are "
                                            "kept in " +
                                            (planted / ".replaced").string()),
                      std::string::npos)
                << problems.front();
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
    EXPECT_EQ(Record(dir, vtio::detail::ExportFolderName("00000000000000d2"), {}, many), "");
}

// The record binds the step to the folder the export was made in: a copy
// of that folder elsewhere (its export's folder with it) is not replayed
// there, whatever was altered in the copy, and says where its files are;
// the folder itself, renamed, is still its own.
TEST_F(ExportRecovery, ACopyOfTheFolderIsNotReplayedWhereItWasCopiedTo)
{
    for (const bool committed : {false, true}) {
        SCOPED_TRACE(committed ? "committed" : "not committed");
        const fs::path left = LeftFolder("00000000000000e1", committed);
        const fs::path copy = dir.string() + "-copy";
        fs::remove_all(copy);
        fs::copy(dir, copy, fs::copy_options::recursive);
        const fs::path copied = copy / left.filename();
        Write(copied / "new" / "project.pjt", "altered in the copy");
        Write(copied / ".replaced" / "project.pjt", "altered in the copy");
        Write(copy / "project.pjt.bak", "the user's other file");

        std::vector<std::string> problems;
        EXPECT_EQ(vtio::RecoverExports(copy, &problems), 0);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems.front(), copied.string() +
                                        ": its record of the export is of an export into another folder; the old "
                                        "files are kept in " +
                                        (copied / ".replaced").string() + ", the new ones in " +
                                        (copied / "new").string());
        EXPECT_FALSE(fs::exists(copy / "project.pjt"));
        EXPECT_EQ(Read(copied / "new" / "project.pjt"), "altered in the copy");

        // The folder it was made in, renamed since, finishes or undoes it.
        const fs::path renamed = dir.string() + "-renamed";
        fs::remove_all(renamed);
        fs::rename(dir, renamed);
        problems.clear();
        EXPECT_EQ(vtio::RecoverExports(renamed, &problems), 1);
        EXPECT_TRUE(problems.empty()) << problems.front();
        EXPECT_EQ(Read(renamed / "project.pjt"), committed ? "the new project" : "the user's project");
        fs::rename(renamed, dir);
        Write(dir / "project.pjt", "the user's project");
        fs::remove_all(copy);
    }
}

// What a folder that is left alone says of its files is what is there:
// the old ones aside, the new ones, both or neither (an export into a
// folder without old files has no ".replaced").
TEST_F(ExportRecovery, ItSaysWhereTheFilesAreOnlyWhereThereAreSome)
{
    const struct {
        bool old, made;
        const char* where;  // after the folder's path
    } cases[] = {
        {true, true, "/.replaced, the new ones in %/new"},
        {false, true, "the new files are kept in %/new"},
        {true, false, "/.replaced"},
        {false, false, "it keeps no old or new files"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const std::string name = vtio::detail::ExportFolderName("00000000000000d" + std::to_string(++n));
        const fs::path left = dir / name;
        fs::create_directories(left / "new");
        if (c.made) Write(left / "new" / "project.pjt", "the new project");
        if (c.old) {
            fs::create_directories(left / ".replaced");
            Write(left / ".replaced" / "project.pjt", "the user's project");
        }
        Write(left / "journal", Record(dir, name, {}, {"project.pjt"}));
        Write(left / "commit", "");
        fs::permissions(left, fs::perms::owner_all | fs::perms::others_write, fs::perm_options::replace);
        std::string where = c.where;
        for (std::size_t at; (at = where.find('%')) != std::string::npos;) where.replace(at, 1, left.string());
        if (c.old) where = "the old files are kept in " + left.string() + where;
        std::vector<std::string> problems;
        EXPECT_EQ(Recover(problems), 0);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems.front(), left.string() + ": " + left.string() +
                                        " can be written by other users, so it is left alone; " + where);
        fs::remove_all(left);
    }
}

// A target's folder whose sync fails, and fails again as the step is
// undone: the failure says so once, the old file stays as it was, and the
// next recovery there ends what was left.
TEST_F(ExportRecovery, AFolderThatCannotBeSyncedIsSaidOnce)
{
    fs::path folder;
    int lock = -1;
    std::string why;
    ASSERT_TRUE(vtio::detail::MakeExportFolder(dir, folder, lock, why)) << why;
    Write(vtio::detail::MadeFolder(folder) / "project.pjt", "the new project");
    bool keep = false, committed = true;
    {
        vtio::detail::TargetFolder target;
        ASSERT_TRUE(target.Lock(dir, why)) << why;
        const plotix_test::FailingFolderSync failing(fs::canonical(dir).string());
        committed = vtio::detail::CommitExport(folder, lock, target, {"project.pjt"}, {}, why, keep);
    }
    vtio::detail::DropExportFolder(folder, lock, keep);
    EXPECT_FALSE(committed);
    EXPECT_TRUE(keep);
    EXPECT_EQ(why, dir.string() +
                       " could not be synced: Input/output error; the step was undone, but that could not be synced "
                       "either (the next export into the folder or the next start completes or undoes it)");
    EXPECT_EQ(Read(dir / "project.pjt"), "the user's project");
    std::vector<std::string> problems;
    EXPECT_EQ(Recover(problems), 1);
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(Read(dir / "project.pjt"), "the user's project");
    EXPECT_FALSE(fs::exists(folder));
}

// The folder of an export that was cut short, or a folder above it,
// renamed before the next start: the start says where the files are, once,
// and the next export into the folder under its new name ends the export.
TEST_F(ExportRecovery, AFolderRenamedSinceItsExportWasCutShortIsSaidWithWhereTheFilesAre)
{
    const fs::path list = fs::path(std::getenv("XDG_DATA_HOME")) / "plotix" / "export-folders";
    const fs::path root = dir;
    for (const bool above : {false, true}) {
        SCOPED_TRACE(above ? "a folder above it renamed" : "the folder renamed");
        fs::remove(list);
        dir = root / "above" / "data";
        fs::create_directories(dir);
        Write(dir / "project.pjt", "the user's project");
        const fs::path left = LeftFolder("00000000000000b" + std::to_string(above), true);
        vtio::RememberExportFolder(left);
        fs::rename(above ? root / "above" : dir, root / "moved");
        const fs::path now = above ? root / "moved" / "data" : root / "moved";

        std::vector<std::string> problems;
        EXPECT_EQ(vtio::RecoverRecentExports(&problems), 0);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems.front(), left.string() + ": " + dir.string() +
                                        " is no longer there; if it was renamed or moved, the export cut short there "
                                        "keeps the old files in " +
                                        (left.filename() / ".replaced").string() + " in it and the new ones in " +
                                        (left.filename() / "new").string() +
                                        ", and the next export into it completes or undoes that export");
        problems.clear();
        vtio::RecoverRecentExports(&problems);
        EXPECT_TRUE(problems.empty()) << problems.front();
        EXPECT_EQ(Read(now / left.filename() / ".replaced" / "project.pjt"), "the user's project");

        EXPECT_EQ(vtio::RecoverExports(now, &problems), 1);
        EXPECT_TRUE(problems.empty()) << problems.front();
        EXPECT_EQ(Read(now / "project.pjt"), "the new project");
        fs::remove_all(root / "above");
        fs::remove_all(root / "moved");
    }
    dir = root;
    fs::remove(list);
}

// Another process that may write in "new" swaps a link in for a new file
// and back, over and over, while the recovery puts the new files in place:
// what goes in place is the file that was checked, or nothing (the folder
// stays with the reason); never the link.
TEST_F(ExportRecovery, ALinkSwappedInWhileTheFilesMoveNeverGoesInPlace)
{
    const fs::path secret = dir / "private";
    fs::create_directories(secret);
    Write(secret / "id_rsa", "the key");
    int placed = 0, refused = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int round = 0; round < 100 && std::chrono::steady_clock::now() < until; ++round) {
        const fs::path left = LeftFolder("00000000000000f1", true);
        const std::string fresh = (left / "new").string();
        const std::string link = (secret / "id_rsa").string();
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t swapper = ::fork();
        ASSERT_GE(swapper, 0);
        if (swapper == 0) {
            // Exchanges the link and the file, at most 200,000 times or
            // for 2 s, and says when it has begun.
            ::close(ready[0]);
            const int at = ::open(fresh.c_str(), O_RDONLY | O_DIRECTORY);
            ::symlinkat(link.c_str(), at, "swap");
            struct timespec start {}, now{};
            ::clock_gettime(CLOCK_MONOTONIC, &start);
            for (int i = 0; i < 200000 && at >= 0; ++i) {
                ::renameat2(at, "swap", at, "project.pjt", RENAME_EXCHANGE);
                if (i == 0) ::close(ready[1]);
                ::clock_gettime(CLOCK_MONOTONIC, &now);
                if (now.tv_sec - start.tv_sec >= 2) break;
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        (void)::read(ready[0], &byte, 1);
        ::close(ready[0]);
        std::vector<std::string> problems;
        Recover(problems);
        ::kill(swapper, SIGKILL);
        ::waitpid(swapper, nullptr, 0);
        ASSERT_FALSE(fs::is_symlink(dir / "project.pjt")) << "round " << round;
        EXPECT_EQ(Read(secret / "id_rsa"), "the key");
        if (fs::exists(dir / "project.pjt")) {
            EXPECT_EQ(Read(dir / "project.pjt"), "the new project");
            ++placed;
        } else {
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_EQ(problems.front().rfind(left.string() + ": ", 0), 0u) << problems.front();
            ++refused;
        }
        fs::remove_all(left);
        Write(dir / "project.pjt", "the user's project");
    }
    RecordProperty("placed", placed);
    RecordProperty("refused", refused);
    EXPECT_GT(placed + refused, 0);
}

// Without the program's secret (none there any more, or a file in its
// place that holds none it can use) its earlier folders cannot be told
// from others: they are left alone, and where one keeps old files the
// user is told where; a file in the secret's place is never replaced.
TEST_F(ExportRecovery, ALostSecretLeavesTheFoldersAndSaysWhereTheOldFilesAre)
{
    const std::string data = std::getenv("XDG_DATA_HOME");
    const struct {
        const char* name;
        std::function<void(const fs::path& token)> plant;
        const char* problem;  // what the export is told of the secret
    } cases[] = {
        {"missing", [](const fs::path&) {}, nullptr},
        {"a link", [&](const fs::path& token) { fs::create_symlink(fs::path(data) / "plotix" / "export-token", token); },
         "is a symbolic link"},
        {"another user's",
         [](const fs::path& token) {
             Write(token, "0123456789abcdef0123456789abcdef\n");
             ASSERT_EQ(::chown(token.c_str(), 65534, 65534), 0);
         },
         "is another user's"},
        {"a folder", [](const fs::path& token) { fs::create_directories(token / "x"); }, "is not a regular file"},
        {"not a secret", [](const fs::path& token) { Write(token, "not a secret\n"); },
         "does not hold a secret of this program"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        if (std::string(c.name) == "another user's" && ::geteuid() != 0) {
            std::printf("the case \"%s\" is skipped: it needs the superuser\n", c.name);
            continue;
        }
        const fs::path left = LeftFolder("00000000000000c" + std::to_string(n), true);
        ASSERT_TRUE(fs::exists(fs::path(data) / "plotix" / "export-token"));
        vtio::TakeExportSecretProblem();
        // Another data folder: the secret is not the one the folder was
        // made with.
        const fs::path other = dir.string() + "-data";
        fs::create_directories(other / "plotix");
        const fs::path token = other / "plotix" / "export-token";
        c.plant(token);
        const auto before = fs::symlink_status(token).type();
        ::setenv("XDG_DATA_HOME", other.c_str(), 1);
        std::vector<std::string> problems;
        const int removed = Recover(problems);
        const std::string problem = vtio::TakeExportSecretProblem();
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);

        EXPECT_EQ(removed, 0);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems.front(), left.string() + ": it is not sealed with this program's secret (" +
                                        token.string() +
                                        "), so it is left alone; if an export of yours was cut short there, the old "
                                        "files are kept in " +
                                        (left / ".replaced").string() + ", the new ones in " +
                                        (left / "new").string());
        EXPECT_EQ(Read(left / ".replaced" / "project.pjt"), "the user's project");
        if (c.problem) {
            EXPECT_EQ(problem, "The secret of the export folders, " + token.string() + ", " + c.problem +
                                   ": it is left as it is, and the export folders of this run are known to this run "
                                   "only, not after a crash. Remove the file to have a new one made.");
            EXPECT_EQ(fs::symlink_status(token).type(), before);
        } else {
            // None was there: one is made, and nothing is said.
            EXPECT_EQ(problem, "");
            EXPECT_EQ(Read(token).size(), 33u);
        }
        // With its own secret back, the folder is the program's again.
        problems.clear();
        EXPECT_EQ(Recover(problems), 1);
        EXPECT_EQ(Read(dir / "project.pjt"), "the new project");
        Write(dir / "project.pjt", "the user's project");
        fs::remove_all(other);
    }
}

// What the user sees: the messages of the export.
class Messages : public shr::IError {
public:
    int Warning(WarnStyle, const shr::GString&, const shr::GString& message) override
    {
        texts.push_back(message.ToUtf8());
        return 1;
    }
    int ErrorMsg(const shr::GString&, const shr::GString& message, const shr::GString&, const shr::GString&,
                 int) override
    {
        texts.push_back(message.ToUtf8());
        return 1;
    }
    int ErrorMsg(const shr::GString&, const shr::GString& message) override
    {
        texts.push_back(message.ToUtf8());
        return 1;
    }
    std::vector<std::string> texts;
};

// The next export into a folder where a copied export folder lies, or
// while the secret is one the program cannot use, tells the user: where
// the old files of the folder it leaves alone are, and what is wrong with
// the secret, which stays as it is.
TEST_F(ExportRecovery, TheNextExportTellsTheUserWhatItLeftAndWhere)
{
    vtio::CFilterInfo geojson;
    geojson.kind = vtio::FILTER_VECTOR;
    geojson.id = u"geojson";
    geojson.drivers = u"GeoJSON";
    const auto begin = [&](const fs::path& folder) {
        Messages messages;
        vtio::IoManager io;
        io.ConnectError(&messages);
        EXPECT_EQ(io.BeginExportToFile(geojson, shr::GString::FromUtf8((folder / "other.geojson").string()), false),
                  vtio::EXPORT_OK);
        io.AbandonExport();
        return messages.texts;
    };

    // A copy of the folder with an interrupted export in it.
    const fs::path left = LeftFolder("00000000000000e2", true);
    const fs::path copy = dir.string() + "-copy";
    fs::remove_all(copy);
    fs::copy(dir, copy, fs::copy_options::recursive);
    const fs::path copied = copy / left.filename();
    std::vector<std::string> texts = begin(copy);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "An interrupted export could not be completed: " + copied.string() +
                            ": its record of the export is of an export into another folder; the old files are kept "
                            "in " +
                            (copied / ".replaced").string() + ", the new ones in " + (copied / "new").string());
    EXPECT_EQ(Read(copied / ".replaced" / "project.pjt"), "the user's project");
    fs::remove_all(copy);

    // A link in the secret's place.
    const std::string data = std::getenv("XDG_DATA_HOME");
    const fs::path other = dir.string() + "-data";
    fs::create_directories(other / "plotix");
    const fs::path token = other / "plotix" / "export-token";
    fs::create_symlink(fs::path(data) / "plotix" / "export-token", token);
    vtio::TakeExportSecretProblem();
    ::setenv("XDG_DATA_HOME", other.c_str(), 1);
    texts = begin(dir);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "An interrupted export could not be completed: " + left.string() +
                            ": it is not sealed with this program's secret (" + token.string() +
                            "), so it is left alone; if an export of yours was cut short there, the old files are "
                            "kept in " +
                            (left / ".replaced").string() + ", the new ones in " + (left / "new").string());
    EXPECT_EQ(texts[1], "The secret of the export folders, " + token.string() +
                            ", is a symbolic link: it is left as it is, and the export folders of this run are known "
                            "to this run only, not after a crash. Remove the file to have a new one made.");
    EXPECT_TRUE(fs::is_symlink(token));
    fs::remove_all(other);
    // With the secret it was made with, the folder is finished.
    EXPECT_TRUE(begin(dir).empty());
    EXPECT_EQ(Read(dir / "project.pjt"), "the new project");
}


// A step left in the folder while an export ran that the export cannot end
// before its own (here a folder in place of one of its new files): taken
// up later, it would go over the export's files, so the export puts
// nothing in place and says why.
TEST_F(ExportRecovery, AStepLeftThatCannotBeEndedFirstRefusesTheCommit)
{
    vtio::CFilterInfo geojson;
    geojson.kind = vtio::FILTER_VECTOR;
    geojson.id = u"geojson";
    geojson.drivers = u"GeoJSON";
    Messages messages;
    vtio::IoManager io;
    io.ConnectError(&messages);
    const fs::path target = dir / "other.geojson";
    Write(target, "the user's other file");
    ASSERT_EQ(io.BeginExportToFile(geojson, shr::GString::FromUtf8(target.string()), false), vtio::EXPORT_OK);
    const fs::path left = LeftFolder("00000000000000e3", true);
    fs::remove(left / "new" / "project.pjt");
    fs::create_directories(left / "new" / "project.pjt");
    EXPECT_EQ(io.EndExportToFile(), vtio::EXPORT_WRITE_FAILED);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_EQ(messages.texts[0], "Unable to export to " + target.string() + ": an earlier export into " +
                                     dir.string() +
                                     " was cut short and could not be completed first, so nothing was replaced: " +
                                     left.string() + ": " + (left / "new" / "project.pjt").string() +
                                     " is not a regular file: it is left alone");
    EXPECT_EQ(Read(target), "the user's other file");
    EXPECT_EQ(Read(left / ".replaced" / "project.pjt"), "the user's project");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{left.filename().string(), "other.geojson"}));
}

}  // namespace

// Programs whose exports start and end side by side each change the list
// of export folders in turn: none loses another's entry.
TEST_F(ExportRecovery, ProgramsSideBySideKeepEachOthersExportFoldersInTheList)
{
    const fs::path list = fs::path(std::getenv("XDG_DATA_HOME")) / "plotix" / "export-folders";
    fs::remove(list);
    constexpr int kPrograms = 8;
    std::vector<fs::path> folders;
    for (int i = 0; i < 2 * kPrograms; ++i) folders.push_back(dir / ("folder" + std::to_string(i)));
    std::vector<pid_t> programs;
    for (int p = 0; p < kPrograms; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int round = 0; round < 40; ++round) vtio::RememberExportFolder(folders[2 * p + round % 2]);
            ::_exit(0);
        }
        programs.push_back(pid);
    }
    for (const pid_t pid : programs) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::vector<fs::path> listed = vtio::RecentExportFolders();
    std::sort(listed.begin(), listed.end());
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(listed, folders);
    fs::remove(list);
}
