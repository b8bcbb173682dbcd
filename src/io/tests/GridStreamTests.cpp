// The grid importer's choice of filter (file test, format query, the
// "Select Format" route) on files written by GDAL's tools, and its handling
// of transfer-object streams that GDAL never sends (fault lines, second
// lattices, systems it cannot take), through a scripted manager.
#include "IoTestSupport.h"

#include "io/GridImport.h"

#include <commonlib/Exception.h>
#include <commonlib/Logger.h>
#include <crskernel/GCSDef.h>
#include <crsstorage/GCSFileReader.h>
#include <gtest/gtest.h>
#include <plotix_test/ChildProcess.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using plotix_test::RunShellCommand;

// Gives the filter's position in the list, the form in which the scripted prompt takes the
// operator's choice. An unknown id gives -1.
int FilterIndex(const char* id)
{
    const vtio::IoFilterList& filters = GetGridImportFilters();
    const vtio::CFilterInfo* f = filters.Find(shr::GString(id));
    return f ? static_cast<int>(f - filters.data()) : -1;
}

class GridStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous = plotix_err::SetMessagePresenter(&presenter);
        plotix_err::CErrorReporter::Instance().AllowRepeatedMessages();
        // The prompts are installed for the whole program and point at a member, so TearDown has
        // to take them out before the fixture goes away.
        SetImportPrompts(&prompts);
        char tmpl[] = "/tmp/plotix-gridstream-XXXXXX";
        dir = ::mkdtemp(tmpl);
        std::ofstream(dir / "source.asc") << "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 2\n"
                                             "NODATA_value -9999\n1 2 3\n4 5 6\n";
    }
    void TearDown() override
    {
        SetImportPrompts(nullptr);
        fs::remove_all(dir);
        plotix_err::SetMessagePresenter(previous);
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    CString File(const std::string& name) const { return CString::FromUtf8(Path(name)); }

    fs::path dir;
    plotix_test::RecordingPresenter presenter;
    ScriptedPrompts prompts;
    plotix_err::IMessagePresenter* previous = nullptr;
};

}  // namespace

TEST_F(GridStreamTest, FileTestFormatQueryAndSelectFormat)
{
    // A band file under an extension that no filter names: every filter of
    // the .hdr labelled family reads it, so the operator chooses.
    RunShellCommand("gdal_translate -q -of EHdr " + Path("source.asc") + " " + Path("g.bil"));
    // The copy keeps the base name, so g.hdr describes it as well; only the extension no longer
    // points to one filter.
    fs::copy_file(dir / "g.bil", dir / "g.foo");
    fs::copy_file(dir / "g.hdr", dir / "g.hdr.keep");
    std::ofstream(dir / "text.txt") << "hello";

    // 0 stands both for a missing file and for one that no filter reads, 1 for a file whose filter
    // is settled, and 2 for one that several filters could read.
    EXPECT_EQ(CheckGridFile(File("missing.asc")), 0);
    EXPECT_EQ(CheckGridFile(File("text.txt")), 0);
    EXPECT_EQ(CheckGridFile(File("source.asc")), 1);
    EXPECT_EQ(CheckGridFile(File("g.bil")), 1);
    EXPECT_EQ(CheckGridFile(File("g.foo")), 2);

    EXPECT_EQ(GetGridFileFormat(File("source.asc"), false), 25);
    EXPECT_EQ(GetGridFileFormat(File("g.bil"), false), 26);
    EXPECT_EQ(GetGridFileFormat(File("g.foo"), false), 0);
    // The file test and the format query must not open a dialog, even for the ambiguous file,
    // whose format is reported as 0.
    EXPECT_EQ(prompts.filterAsked, 0);

    // Without dialogs the file is of an unknown type; with them the
    // operator's choice reads it.
    plotix::CGrid grid;
    EXPECT_FALSE(ImportGrid(grid, File("g.foo"), IMPORT_GRID_WHOLE, 0, false));
    EXPECT_TRUE(presenter.Saw("Unknown file type for file"));
    EXPECT_EQ(prompts.filterAsked, 0);
    prompts.filterChoice = FilterIndex("bnd_bip");
    // The lookup gives -1 for an unknown id, so this keeps a missing filter from being passed on
    // as a choice.
    ASSERT_GE(prompts.filterChoice, 0);
    ASSERT_TRUE(ImportGrid(grid, File("g.foo"), IMPORT_GRID_WHOLE, 0, true));
    EXPECT_EQ(prompts.filterAsked, 1);
    // The chosen filter decides the reported format: the same bytes are 26 under .bil and 27 here.
    // With a single band both readings give the same nodes, and node (0, 0) is the 4 that starts
    // the bottom line of the source.
    EXPECT_EQ(grid.GetGrid().GetFileFormat(), 27);
    EXPECT_EQ(grid.GetNode(0, 0), 4);
    prompts.filterChoice = -2;  // cancelled
    EXPECT_FALSE(ImportGrid(grid, File("g.foo"), IMPORT_GRID_WHOLE, 0, true));
    // Still the format of the import before: cancelling leaves the grid alone.
    EXPECT_EQ(grid.GetGrid().GetFileFormat(), 27);
}

TEST_F(GridStreamTest, TheRgrdFormatsShareOneFilterAndReportTheirVersion)
{
    struct Case {
        const char* driver;
        int asked;     // the format asked for
        int reported;  // the grid's format afterwards
    };
    // The last two cases ask for something other than what the file is. Format 6 still reads a
    // GSAG file, because both belong to the same filter, and the grid then reports the version
    // found, 2. Format 0 asks for none in particular.
    for (const Case c : {Case{"GSAG", 2, 2}, Case{"GSBG", 1, 1}, Case{"GS7BG", 6, 6}, Case{"GSAG", 6, 2}, Case{"GSBG", 0, 1}}) {
        SCOPED_TRACE(c.driver);
        const std::string file = Path(std::string(c.driver) + ".grd");
        RunShellCommand(std::string("gdal_translate -q -of ") + c.driver + " " + Path("source.asc") + " " + file);
        plotix::CGrid grid;
        ASSERT_TRUE(ImportGrid(grid, CString::FromUtf8(file), IMPORT_GRID_WHOLE, c.asked, false));
        EXPECT_EQ(grid.GetGrid().GetFileFormat(), c.reported);
        EXPECT_EQ(GridFormatId(c.asked), std::string(c.asked ? "rgrd" : ""));
    }
    // Options given to the import reach the filter and stay with the grid.
    plotix::CGrid grid;
    // Names and values alternate in one flat list.
    const std::vector<CString> options = {u"Precision", u"7"};
    ASSERT_TRUE(ImportGrid(grid, File("source.asc"), IMPORT_GRID_WHOLE, 0, false, &options));
    EXPECT_EQ(grid.GetGrid().Options(), (std::vector<std::string>{"Precision", "7"}));
    const CString text = u"A=1; B = two";
    // The text is split at semicolons and equals signs and the spaces around the parts are
    // dropped. The result replaces the options of the import before, so "Precision" is gone from
    // the grid.
    ASSERT_TRUE(ImportGridWithOptionString(grid, File("source.asc"), IMPORT_GRID_WHOLE, 25, &text));
    EXPECT_EQ(grid.GetGrid().Options(), (std::vector<std::string>{"A", "1", "B", "two"}));
}

namespace {

// Hands a script of transfer objects to the importer in place of a file.
class ScriptedManager : public vtio::IoManager {
public:
    // Shared pointers let the table of cases and the manager hold the same objects.
    std::vector<std::shared_ptr<vtio::TrBase>> script;
    std::size_t sent = 0;
    bool ImportFromFile(const vtio::CFilterInfo&, const shr::GString&, bool) override
    {
        try {
            // The count goes up before the object is handed over, so the object at which the
            // importer stops is included. A header-only read therefore ends with 1.
            for (sent = 0; sent < script.size();) GetImporter()->ReceiveObject(*script[sent++]);
        } catch (const shr::AbortException&) {
        }
        // True is returned even after an abort, so the importer has to judge from what it received
        // whether the import succeeded.
        return true;
    }
};

// A 2 x 2 lattice of floats, rows bottom first.
std::shared_ptr<vtio::TrUniformLattice> Header()
{
    auto h = std::make_shared<vtio::TrUniformLattice>();
    h->nx = 2, h->ny = 2, h->x0 = 10, h->y0 = 20, h->dx = 1, h->dy = 2;
    h->sampleType = vtio::LS_FLOAT;
    return h;
}
// A scan is given only a pointer to its samples, so they are kept at namespace scope, where they
// outlive every script.
const float kRows[2][2] = {{1, 2}, {3, 4}};
std::shared_ptr<vtio::TrLatticeScan> Row(int r)
{
    auto s = std::make_shared<vtio::TrLatticeScan>();
    s->samples = kRows[r], s->count = 2;
    return s;
}
std::shared_ptr<vtio::TrFaultInfo> Faults()
{
    auto f = std::make_shared<vtio::TrFaultInfo>();
    f->lines = {{{10, 20}, {11, 22}}, {{10.5, 20}, {10.5, 21}, {10.7, 22}}};
    return f;
}
std::shared_ptr<vtio::TrCRS> Utm()
{
    auto def = std::make_shared<gcs::GCSDef>();
    shr::GString why;
    // Static, so the tool runs once although several scripts ask for this system.
    static const std::string wkt = RunShellCommand("gdalsrsinfo -o wkt1 EPSG:32633");
    EXPECT_TRUE(gcs::GCSDefFromWkt(wkt, *def, why)) << why.ToUtf8();
    return std::make_shared<vtio::TrCRS>(def);
}

}  // namespace

TEST_F(GridStreamTest, ScriptedStreams)
{
    // The manager sends its script without opening the file, so an empty one will do.
    std::ofstream(dir / "scripted.asc") << "";
    auto userSystem = std::make_shared<vtio::TrCRS>(std::make_shared<gcs::UCSDef>());
    auto noSystem = std::make_shared<vtio::TrCRS>();
    auto secondHeader = Header();
    // Were this second header taken, XMax would become 10 + 4 * 1 = 14 instead of the 11 checked
    // below.
    secondHeader->nx = 5;
    using Script = std::vector<std::shared_ptr<vtio::TrBase>>;
    struct Case {
        const char* what;
        int mode;
        Script script;
        bool ok;
        std::size_t sent;   // objects handed over before the import ended
        // What the grid holds after a successful import. The failing cases leave the loop before
        // these are looked at.
        bool nodes, faults, system;
        const char* log;    // a line the import logs
    };
    // The sent counts show where each import stops. A header read ends at the first object, a
    // Z-range read at the faults, before the system, and a whole read at a second header, before
    // its row. Systems that cannot be taken are only logged and the import still succeeds. Faults
    // ahead of the rows fail at once, while missing rows show only when the script has run out.
    const Case cases[] = {
        {"lattice, faults, system", IMPORT_GRID_WHOLE, {Header(), Row(0), Row(1), Faults(), Utm()}, true, 5, true, true, true, nullptr},
        {"header only", IMPORT_GRID_HEADER, {Header(), Row(0), Row(1), Faults()}, true, 1, false, false, false, nullptr},
        {"faults end a Z-range read", IMPORT_GRID_ZRANGE, {Header(), Row(0), Row(1), Faults(), Utm()}, true, 4, false, false, false, nullptr},
        {"a second lattice is ignored", IMPORT_GRID_WHOLE, {Header(), Row(0), Row(1), secondHeader, Row(0)}, true, 4, true, false, false, nullptr},
        {"a user system is not taken", IMPORT_GRID_WHOLE, {Header(), Row(0), Row(1), userSystem}, true, 4, true, false, false, "TrCRS type is not a GCS (type:2)."},
        {"a missing system", IMPORT_GRID_WHOLE, {Header(), Row(0), Row(1), noSystem}, true, 4, true, false, false, "TrCRS member m_pCS == nullptr."},
        {"faults before the rows", IMPORT_GRID_WHOLE, {Header(), Faults(), Row(0), Row(1)}, false, 2, false, false, false, nullptr},
        {"rows short of the header", IMPORT_GRID_WHOLE, {Header(), Row(0)}, false, 2, false, false, false, "import filter found no grid data in"},
        {"no lattice", IMPORT_GRID_WHOLE, {Utm()}, false, 1, false, false, false, "import filter found no grid data in"},
    };
    shr::g_Logger.Enable(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, so a line logged by an earlier one cannot satisfy the search.
        shr::g_Logger.ClearBufferedMessages();
        auto manager = std::make_unique<ScriptedManager>();
        // The reference is taken before ownership moves to the importer. It stays usable because
        // the move hands over the pointer and not the object, and the importer lives until the end
        // of the pass.
        ScriptedManager& script = *manager;
        script.script = c.script;
        IoGridP importer(std::move(manager));
        plotix::CGrid grid;
        // No script delivers 7 rows, so finding 7 afterwards proves that the failed import wrote
        // nothing.
        grid.GetGrid().SetSize(7, 7);
        const bool ok = importer.Import(grid, File("scripted.asc"), c.mode, 25, false, nullptr, {});
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(script.sent, c.sent);
        if (c.log) {
            EXPECT_NE(shr::g_Logger.GetBufferedMessages().ToUtf8().find(c.log), std::string::npos);
        }
        if (!c.ok) {
            EXPECT_EQ(grid.GetRows(), 7);  // the grid is left as it was
            continue;
        }
        EXPECT_EQ(grid.GetRows(), 2);
        EXPECT_EQ(grid.GetXMax(), 11);
        EXPECT_EQ(grid.GetYMax(), 22);
        EXPECT_EQ(grid.GetGrid().GetFileFormat(), 25);
        EXPECT_EQ(grid.GetGrid().HasNodes(), c.nodes);
        if (c.nodes) {
            EXPECT_EQ(grid.GetNode(1, 1), 4);
        }
        EXPECT_EQ(grid.GetGrid().Faults().lines.size(), c.faults ? 2u : 0u);
        if (c.faults) {
            EXPECT_EQ(grid.GetGrid().Faults().lines[1][2].x, 10.7);
        }
        EXPECT_EQ(grid.GetSystem().HasProjection(), c.system);
    }
    shr::g_Logger.ClearBufferedMessages();
}
