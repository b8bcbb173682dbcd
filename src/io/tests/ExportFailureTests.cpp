// The save and the exports on a failing disk: one save or export, in a
// child process of the program's own code, over an older set of files, with
// its first, second, ... file operation failing (EIO) or killing the child,
// until an operation count that the run never reaches. After each run the
// folder holds the old set as it was or the new set whole; after what the
// next start of the program does, likewise, and no export folder is left.
#include <gtest/gtest.h>

#include <plotix_test/FailingDisk.h>
#include <vtexchange/ExportCommit.h>

#include <gdal_alg.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The files of a folder by name, with their bytes; the export folders and
// a save's temporary files (which the next save removes) are listed apart.
struct Folder {
    std::map<std::string, std::string> files;
    std::vector<std::string> exportFolders, temporaries;
};

Folder Snapshot(const fs::path& dir)
{
    Folder f;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(vtio::kExportFolderPrefix, 0) == 0) f.exportFolders.push_back(name);
        else if (name[0] == '.' && name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0)
            f.temporaries.push_back(name);
        else f.files[name] = plotix_test::ReadFile(e.path().string());
    }
    return f;
}

void Restore(const fs::path& dir, const Folder& f)
{
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const auto& [name, bytes] : f.files) std::ofstream(dir / name, std::ios::binary) << bytes;
}

// What GDAL reads of a file: each layer's features with their geometry and
// values, or the image's size and the checksum of each band; empty when
// GDAL does not open it.
std::string Reading(const fs::path& file)
{
    GDALAllRegister();
    CPLPushErrorHandler(CPLQuietErrorHandler);
    GDALDataset* ds = static_cast<GDALDataset*>(
        GDALOpenEx(file.c_str(), GDAL_OF_VECTOR | GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    std::string out;
    if (ds) {
        for (OGRLayer* layer : ds->GetLayers()) {
            out += std::string("layer ") + layer->GetName() + "\n";
            for (const auto& feature : *layer) {
                char* text = nullptr;
                if (const OGRGeometry* g = feature->GetGeometryRef()) g->exportToWkt(&text);
                out += text ? text : "";
                CPLFree(text);
                for (int i = 0; i < feature->GetFieldCount(); ++i)
                    out += std::string("|") + feature->GetFieldAsString(i);
                out += "\n";
            }
        }
        out += "size " + std::to_string(ds->GetRasterXSize()) + "x" + std::to_string(ds->GetRasterYSize());
        for (int b = 1; b <= ds->GetRasterCount(); ++b) {
            GDALRasterBand* band = ds->GetRasterBand(b);
            out += " " + std::to_string(GDALChecksumImage(band, 0, 0, band->GetXSize(), band->GetYSize()));
        }
        GDALClose(ds);
    }
    CPLPopErrorHandler();
    return out;
}

// Whether the folder `dir`, whose files are `now`, holds the set: its
// names, each file with its bytes or with what GDAL reads of them as of
// the set's own (the set is written into `scratch` to be read).
bool Holds(const fs::path& dir, const Folder& now, const Folder& set, const fs::path& scratch)
{
    if (now.files.size() != set.files.size()) return false;
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    for (const auto& [name, bytes] : set.files) std::ofstream(scratch / name, std::ios::binary) << bytes;
    for (const auto& [name, bytes] : now.files) {
        const auto it = set.files.find(name);
        if (it == set.files.end()) return false;
        if (it->second != bytes && (Reading(dir / name).empty() || Reading(dir / name) != Reading(scratch / name)))
            return false;
    }
    return true;
}

// The names of the folder's files, for a message.
std::string Names(const Folder& f)
{
    std::string names;
    for (const auto& [name, bytes] : f.files) names += " " + name;
    return names;
}

struct Case {
    const char* name;
    const char* format;  // empty: a save
    const char* file;
    const char* sheet = "";  // the engine's format of a worksheet save, else a project save
};

// The case by its name in the test's listing.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FailingDisk : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        base = fs::path(::testing::TempDir()) / ("faults-" + std::to_string(::getpid()) + "-" + GetParam().name);
        dir = base / "data";
        fs::remove_all(base);
        fs::create_directories(dir);
        server =
            std::make_unique<plotix_test::FailingDiskServer>(PLOTIX_FAULTFS, IO_FAULT_CHILD, (base / "run").string());
    }
    void TearDown() override
    {
        server.reset();
        std::error_code ec;
        fs::remove_all(base, ec);
    }

    std::vector<std::string> Args(const char* drawing) const
    {
        const Case& c = GetParam();
        const std::string target = (dir / c.file).string();
        if (*c.sheet) return {"sheet", drawing, c.sheet, target};
        if (!*c.format) return {"save", drawing, target};
        return {"export", drawing, c.format, target};
    }
    plotix_test::FailingRun Run(const char* drawing, unsigned long at, const std::string& action)
    {
        return server->Run(Args(drawing), dir.string(), at, action);
    }
    // "old" or "new" when the folder holds that set, else what differs.
    std::string State() const
    {
        const Folder now = Snapshot(dir);
        if (now.files == oldSet.files) return "old";
        std::string differs;
        for (const auto& [name, bytes] : newSet.files) {
            const auto it = now.files.find(name);
            if (it == now.files.end()) differs += " no " + name + ";";
            else if (it->second != bytes &&
                     (newReadings.at(name).empty() || Reading(dir / name) != newReadings.at(name)))
                differs += " " + name + " differs;";
        }
        for (const auto& [name, bytes] : now.files)
            if (!newSet.files.count(name)) differs += " " + name + " is left;";
        return differs.empty() ? "new" : "neither:" + differs;
    }

    fs::path base, dir;
    std::unique_ptr<plotix_test::FailingDiskServer> server;
    Folder oldSet, newSet;
    std::map<std::string, std::string> newReadings;
};

TEST_P(FailingDisk, EachStepLeavesTheOldSetOrTheNewOne)
{
    const Case& c = GetParam();
    fs::create_directories(base / "warm");
    std::vector<std::string> warm = Args("new");
    warm.back() = (base / "warm" / c.file).string();
    ASSERT_EQ(server->Warm(warm).output.rfind("done=1\n", 0), 0u);
    // The old set, and the new set as a run without a failure leaves it.
    plotix_test::FailingRun run = Run("old", 0, "EIO");
    ASSERT_EQ(run.output.rfind("done=1\n", 0), 0u) << run.output;
    oldSet = Snapshot(dir);
    run = Run("new", 0, "EIO");
    ASSERT_EQ(run.output.rfind("done=1\n", 0), 0u) << run.output;
    const unsigned long operations = run.count;
    ASSERT_GT(operations, 0u);
    newSet = Snapshot(dir);
    ASSERT_NE(newSet.files, oldSet.files);
    EXPECT_TRUE(newSet.exportFolders.empty());
    for (const auto& [name, bytes] : newSet.files) newReadings[name] = Reading(dir / name);
    ASSERT_FALSE(*c.format && newReadings.at(c.file).empty()) << "GDAL reads nothing of the new " << c.file;

    std::printf("%s: %lu file operations over the old set (%zu files, to %zu)\n", c.name, operations,
                oldSet.files.size(), newSet.files.size());
    // The sync of the folder itself, after the renames.
    const std::string folderSync = " " + fs::canonical(dir).string();
    bool sawFolderSync = false;
    for (const std::string action : {"EIO", "KILL"}) {
        std::map<std::string, int> seen;
        unsigned long at = 1;
        for (;; ++at) {
            ASSERT_LT(at, operations + 50) << "the operations never end";
            Restore(dir, oldSet);
            // The next start knows the folder only from what this run
            // records, before it makes anything there.
            std::error_code ec;
            fs::remove(fs::path(std::getenv("XDG_DATA_HOME")) / "plotix" / "export-folders", ec);
            run = Run("new", at, action);
            if (run.hit.empty()) {
                // The count passed the last operation: the run is whole.
                EXPECT_EQ(run.output.rfind("done=1\n", 0), 0u) << run.output;
                EXPECT_EQ(State(), "new");
                break;
            }
            SCOPED_TRACE(action + " at operation " + std::to_string(at) + ", " + run.hit);
            const std::string state = State();
            std::string after;
            if (action == "EIO") {
                // The program lives on, and says what it did.
                EXPECT_FALSE(run.end.hung);
                EXPECT_EQ(run.end.signal, 0) << run.output;
                const bool done = run.output.rfind("done=1\n", 0) == 0;
                const bool atFolderSync =
                    run.hit.rfind("fsync ", 0) == 0 && run.hit.size() > folderSync.size() &&
                    run.hit.compare(run.hit.size() - folderSync.size(), folderSync.size(), folderSync) == 0;
                sawFolderSync = sawFolderSync || atFolderSync;
                // An export undoes its renames when the folder's sync fails;
                // a save leaves its new file in place and says that it failed.
                EXPECT_EQ(state, done || (atFolderSync && !*c.format) ? "new" : "old") << run.output;
                // A write that the disk did not keep is no success.
                if (run.hit.rfind("fsync", 0) == 0) {
                    EXPECT_FALSE(done) << run.output;
                }
                // (The worksheet engine gives only its error.)
                if (atFolderSync && !*c.sheet) {
                    EXPECT_NE(run.output.find("could not be synced"), std::string::npos) << run.output;
                    EXPECT_NE(run.output.find(std::strerror(EIO)), std::string::npos) << run.output;
                }
                // A save that failed leaves the project to be saved again.
                const int lines = *c.format || *c.sheet ? 1 : 2;
                if (!*c.format && !*c.sheet) {
                    EXPECT_EQ(run.output.find(done ? "\nmodified=0\n" : "\nmodified=1\n"), 6u) << run.output;
                }
                if (!done) {
                    EXPECT_GT(std::count(run.output.begin(), run.output.end(), '\n'), lines) << "no message";
                }
            } else {
                EXPECT_EQ(run.end.signal, SIGKILL) << run.output;
            }
            // The next start finishes or undoes what was left.
            const plotix_test::FailingRun start = server->Run({"recover"}, "", 0, "EIO");
            EXPECT_EQ(start.output, "done=1\n");
            after = State();
            EXPECT_TRUE(after == "old" || after == "new") << after;
            if (action == "EIO") {
                EXPECT_EQ(after, state);
            }
            const Folder left = Snapshot(dir);
            EXPECT_TRUE(left.exportFolders.empty()) << left.exportFolders.front();
            std::printf("  %s at %lu (%s): %s; after the start: %s%s\n", action.c_str(), at, run.hit.c_str(),
                        state.c_str(), after.c_str(),
                        left.temporaries.empty() ? "" : " (a save's temporary file left for the next save)");
            ++seen[state == after ? after : state.substr(0, state.find(':')) + " then " + after];
            if (HasFailure()) return;
        }
        EXPECT_TRUE(sawFolderSync) << "no run failed the sync of the folder";
        std::printf("%s with %s at each of %lu operations:", c.name, action.c_str(), at - 1);
        for (const auto& [state, n] : seen) std::printf(" %d %s;", n, state.c_str());
        std::printf("\n");
    }
}

// Exports into the folder "data" of a scratch folder of the case's own,
// each in a program that serves runs on the failing disk and keeps its
// reports beside it.
class ExportsIntoOneFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        base = fs::path(::testing::TempDir()) / ("one-folder-" + std::to_string(::getpid()));
        dir = base / "data";
        fs::remove_all(base);
        fs::create_directories(dir);
    }
    void TearDown() override
    {
        std::error_code ec;
        fs::remove_all(base, ec);
    }
    // The serving program's scratch name in the case's folder.
    std::string Scratch(const char* name) const { return (base / name).string(); }

    fs::path base, dir;
};

// Two exports of different drawings into one target at once, each in a
// program of its own, leave one drawing's set whole: never one's map.shp
// with the other's map.prj. A drawing's set over another's takes the place
// of the layers it writes; a layer of the name that it has none of (the
// other's map_polygons.*) is another dataset and stays whole beside it.
TEST_F(ExportsIntoOneFolder, TwoAtOnceLeaveOneWholeSet)
{
    plotix_test::FailingDiskServer first(PLOTIX_FAULTFS, IO_FAULT_CHILD, Scratch("first"));
    plotix_test::FailingDiskServer second(PLOTIX_FAULTFS, IO_FAULT_CHILD, Scratch("second"));
    const auto args = [&](const char* drawing, const fs::path& folder) {
        return std::vector<std::string>{"export", drawing, "shp", (folder / "map.shp").string()};
    };
    for (plotix_test::FailingDiskServer* server : {&first, &second}) {
        fs::create_directories(base / "warm");
        ASSERT_EQ(server->Warm(args("new", base / "warm")).output.rfind("done=1\n", 0), 0u);
    }
    const auto exportAlone = [&](const char* drawing) {
        const plotix_test::FailingRun run = first.Run(args(drawing, dir), "", 0, "EIO");
        EXPECT_EQ(run.output.rfind("done=1\n", 0), 0u) << run.output;
        return Snapshot(dir);
    };
    const auto holds = [&](const Folder& now, const Folder& set) { return Holds(dir, now, set, base / "set"); };
    const Folder newSet = exportAlone("new");
    ASSERT_TRUE(newSet.files.count("map_polygons.shp"));
    EXPECT_FALSE(newSet.files.count("map.prj"));
    const Folder oldOverNew = exportAlone("old");
    fs::remove_all(dir);
    fs::create_directories(dir);
    const Folder oldSet = exportAlone("old");
    EXPECT_TRUE(oldSet.files.count("map.prj"));
    // The old drawing over the new one: its set, and the new one's areas.
    Folder oldBesideNew = oldSet;
    for (const auto& [name, bytes] : newSet.files)
        if (name.rfind("map_polygons.", 0) == 0) oldBesideNew.files[name] = bytes;
    EXPECT_TRUE(holds(oldOverNew, oldBesideNew)) << Names(oldOverNew);

    std::map<std::string, int> seen;
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove_all(dir);
        fs::create_directories(dir);
        plotix_test::FailingRun a, b;
        std::thread other([&] { a = first.Run(args("old", dir), "", 0, "EIO"); });
        b = second.Run(args("new", dir), "", 0, "EIO");
        other.join();
        EXPECT_EQ(a.output.rfind("done=1\n", 0), 0u) << a.output;
        EXPECT_EQ(b.output.rfind("done=1\n", 0), 0u) << b.output;
        const Folder now = Snapshot(dir);
        EXPECT_TRUE(now.exportFolders.empty());
        // The old drawing's .prj: it went in last.
        const bool isNew = now.files.count("map.prj") == 0;
        const bool whole = holds(now, isNew ? newSet : oldBesideNew);
        EXPECT_TRUE(whole) << "a mixed set:" << Names(now);
        ++seen[!whole ? "mixed" : isNew ? "the new drawing's" : "the old drawing's"];
        if (HasFailure()) break;
    }
    std::printf("two exports at once:");
    for (const auto& [state, n] : seen) std::printf(" %d %s;", n, state.c_str());
    std::printf("\n");
}

// An export killed in its commit, between two of the renames that put its
// files in place, while another export into the folder had begun: the
// other one finishes the killed one's step once it holds the folder's
// lock, before its own files go in place, so that its set is whole and
// stays whole over the next start (which finds nothing left to finish).
TEST_F(ExportsIntoOneFolder, AnExportKilledInItsCommitIsNeverFinishedOverANewerOne)
{
    plotix_test::FailingDiskServer first(PLOTIX_FAULTFS, IO_FAULT_CHILD, Scratch("first"));
    plotix_test::FailingDiskServer second(PLOTIX_FAULTFS, IO_FAULT_CHILD, Scratch("second"));
    const auto args = [&](const char* drawing) {
        return std::vector<std::string>{"export", drawing, "shp", (dir / "map.shp").string()};
    };
    for (plotix_test::FailingDiskServer* server : {&first, &second}) {
        ASSERT_EQ(server->Warm(args("new")).output.rfind("done=1\n", 0), 0u);
        Restore(dir, Folder{});
    }
    plotix_test::FailingRun run = first.Run(args("old"), dir.string(), 0, "EIO");
    ASSERT_EQ(run.output.rfind("done=1\n", 0), 0u) << run.output;
    const Folder oldSet = Snapshot(dir);
    Restore(dir, Folder{});
    run = first.Run(args("new"), dir.string(), 0, "EIO");
    ASSERT_EQ(run.output.rfind("done=1\n", 0), 0u) << run.output;
    const Folder newSet = Snapshot(dir);
    // The old drawing's set over the new one's, whose areas stay.
    Folder expected = oldSet;
    for (const auto& [name, bytes] : newSet.files)
        if (name.rfind("map_polygons.", 0) == 0) expected.files[name] = bytes;

    // The operations that move the new drawing's files in place, found from
    // the last one back to the commit's mark.
    std::vector<unsigned long> renames;
    for (unsigned long at = run.count; at > 0; --at) {
        Restore(dir, Folder{});
        const plotix_test::FailingRun killed = first.Run(args("new"), dir.string(), at, "KILL");
        const std::size_t arrow = killed.hit.find(" -> ");
        if (killed.hit.rfind("renameat ", 0) == 0 && arrow != std::string::npos &&
            killed.hit.rfind("/new/", arrow) != std::string::npos &&
            killed.hit.find(vtio::kExportFolderPrefix, arrow) == std::string::npos)
            renames.push_back(at);
        // The mark is made: the renames are all after it.
        const std::string mark = "/commit";
        if (killed.hit.rfind("open", 0) == 0 && killed.hit.size() > mark.size() &&
            killed.hit.compare(killed.hit.size() - mark.size(), mark.size(), mark) == 0)
            break;
    }
    ASSERT_GE(renames.size(), 2u) << "the commit moves fewer than two files";

    // Killed after the first of them, the step left to a recovery.
    Restore(dir, Folder{});
    run = first.Run(args("new"), dir.string(), renames[renames.size() - 2], "KILL");
    ASSERT_EQ(run.end.signal, SIGKILL) << run.output;
    ASSERT_EQ(Snapshot(dir).exportFolders.size(), 1u);
    ASSERT_TRUE(fs::exists(dir / Snapshot(dir).exportFolders.front() / "commit"));

    // The other export begins as while the killed one held the folder's
    // lock (its start leaves the folder alone then), and waits for the lock
    // to put its files in place.
    const int held = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    plotix_test::FailingRun other;
    std::thread waiting([&] { other = second.Run(args("old"), "", 0, "EIO"); });
    bool begun = false;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         !begun && std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(std::chrono::milliseconds(5)))
        begun = Snapshot(dir).exportFolders.size() == 2;
    ::close(held);
    waiting.join();
    ASSERT_TRUE(begun) << "the other export made no folder of its own: " << other.output;
    EXPECT_EQ(other.output.rfind("done=1\n", 0), 0u) << other.output;
    EXPECT_NE(other.output.find("not part of the new set: map_polygons.shp."), std::string::npos) << other.output;
    Folder now = Snapshot(dir);
    EXPECT_TRUE(now.exportFolders.empty()) << now.exportFolders.front();
    EXPECT_TRUE(Holds(dir, now, expected, base / "set")) << "a mixed set:" << Names(now);

    // The next start.
    const plotix_test::FailingRun start = first.Run({"recover"}, "", 0, "EIO");
    EXPECT_EQ(start.output, "done=1\n");
    now = Snapshot(dir);
    EXPECT_TRUE(now.exportFolders.empty());
    EXPECT_TRUE(Holds(dir, now, expected, base / "set")) << "a mixed set:" << Names(now);
}

// An export into a folder where another export starts keeps its set
// whole, whichever of its file operations that start comes at: what the
// start recovers there takes no folder of a running export for a left one,
// not even one that the export has only just made.
TEST_F(ExportsIntoOneFolder, AnotherExportStartingAtAnyStepLeavesTheExportWhole)
{
    fs::create_directories(base / "warm");
    plotix_test::FailingDiskServer exporting(PLOTIX_FAULTFS, IO_FAULT_CHILD, Scratch("export"));
    plotix_test::FailingDiskServer starting(PLOTIX_FAULTFS, IO_FAULT_CHILD, Scratch("start"));
    const auto args = [](const fs::path& folder) {
        return std::vector<std::string>{"export", "new", "geojson", (folder / "map.geojson").string()};
    };
    ASSERT_EQ(exporting.Warm(args(base / "warm")).output.rfind("done=1\n", 0), 0u);
    ASSERT_EQ(starting.Warm({"recover"}).output.rfind("done=1\n", 0), 0u);
    // Alone, which also puts the folder in the list of recent exports that
    // a start recovers.
    plotix_test::FailingRun run = exporting.Run(args(dir), "", 0, "EIO");
    ASSERT_EQ(run.output.rfind("done=1\n", 0), 0u) << run.output;
    const Folder whole = Snapshot(dir);
    const std::string reading = Reading(dir / "map.geojson");
    ASSERT_FALSE(reading.empty());

    unsigned long at = 1;
    for (;; ++at) {
        ASSERT_LT(at, 1000u) << "the operations never end";
        SCOPED_TRACE("the other start at operation " + std::to_string(at));
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::atomic<bool> ended{false};
        std::thread exportRun([&] {
            run = exporting.Run(args(dir), dir.string(), at, "HOLD");
            ended = true;
        });
        while (!ended && !exporting.Holding()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (!ended) {
            EXPECT_EQ(starting.Run({"recover"}, "", 0, "EIO").output, "done=1\n");
            exporting.LetGo();
        }
        exportRun.join();
        // The count passed the last operation.
        if (run.hit.empty()) break;
        EXPECT_FALSE(run.end.hung);
        EXPECT_EQ(run.output.rfind("done=1\n", 0), 0u) << run.hit << "\n" << run.output;
        const Folder now = Snapshot(dir);
        EXPECT_EQ(now.files.size(), whole.files.size()) << Names(now);
        EXPECT_EQ(Reading(dir / "map.geojson"), reading);
        EXPECT_TRUE(now.exportFolders.empty()) << now.exportFolders.front();
        if (HasFailure()) break;
    }
    std::printf("another export's start at each of %lu operations of an export\n", at - 1);
}

INSTANTIATE_TEST_SUITE_P(SaveAndExports, FailingDisk,
                         ::testing::Values(Case{"Save", "", "map.pjt"}, Case{"GeoJson", "geojson", "map.geojson"},
                                           Case{"Shapefile", "shp", "map.shp"}, Case{"Workbook", "xlsx", "map.xlsx"},
                                           Case{"ImageWithWorldFile", "png", "map.png"},
                                           Case{"WorksheetXlsx", "", "map.xlsx", "18"},
                                           Case{"WorksheetCsv", "", "map.csv", "4"}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
