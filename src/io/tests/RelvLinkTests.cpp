// The contouring link against the real server program started as a second
// process: the version and the probe, the temporary files, the driver's
// automation errors, the grid-data call's arguments as the server received
// them, and Create Base Map end to end.
#include "IoTestSupport.h"

#include "io/GridImport.h"
#include "io/IoExport.h"
#include "io/relievo/RelvBaseMap.h"
#include "io/relievo/RelvGridData.h"

#include "calib/CalibrationObject.h"
#include "calib/UnitConversions.h"
#include "doc/DocLayerList.h"
#include "doc/GlobalOptions.h"
#include "objects/DrawMarker.h"
#include "objects/DrawPolyline.h"
#include "objects/Layer.h"

#include <commonlib/Logger.h>
#include <crskernel/KnownSystems.h>
#include <plotix_test/ChildProcess.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace plotix_com;

namespace {

using io_test::kInch;

std::string Utf8(const std::u16string& s) { return CString(s).ToUtf8(); }

// The server's own account of itself.
std::string Diagnostics(const RelvObject& application)
{
    // Calls the server over its automation interface, so the text describes the server process's
    // own state and not what the client believes it sent.
    return Utf8(application.Invoke(relv::app::Diagnostics).s);
}

// Answers the export's option sheet with OK.
struct SheetOk : IExportPrompts {
    // Only the option sheet gets a yes. The file prompt and the LAS sheet decline, so an export
    // that strayed into either would not go on.
    bool ChooseExportFile(CWnd*, const CString&, const CString&, CString&, int&, bool&, bool&) override { return false; }
    INT_PTR RunLasSheet(CLASExport&) override { return IDCANCEL; }
    INT_PTR RunOptionSheet(CPropertySheet&) override { return IDOK; }
};

// Gives each test a fresh folder, a version 13 server and an option sheet that answers itself. The
// server program, the probe result, the prompts and TMPDIR are state of the whole process, so
// whatever SetUp changes there TearDown must put back, or the next test inherits it.
class RelvTest : public ImportTest {
protected:
    void SetUp() override
    {
        ImportTest::SetUp();
        // The process id keeps test programs that run at the same time out of each other's folder;
        // remove_all clears what an earlier process with the same id may have left.
        dir = fs::path(::testing::TempDir()) / ("relievo-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        // the commands' private folders go here and leave with it
        oldTemp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QByteArray::fromStdString(dir.string()));
        UseServer("13");
        // The probe's answer is cached, so it has to be dropped after the server program changes;
        // otherwise an answer for the previous program would stand.
        ResetRelievoProbe();
        SetExportPrompts(&sheet);
        doc->m_DataListMgr.ResetToDefaults();
        WatchShownServers();
    }
    void TearDown() override
    {
        // Servers are closed first, while their program setting and the folder with their files
        // still exist.
        CloseShownRelievoServers();
        SetExportPrompts(nullptr);
        SetRelievoServerProgram(CString());
        ResetRelievoProbe();
        qputenv("TMPDIR", oldTemp);
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing, so the base class's
        // TearDown still runs.
        fs::remove_all(dir, ec);
        ImportTest::TearDown();
    }
    static void UseServer(const char* version)
    {
        // The diagnostics switch goes with each version because the tests read their results out
        // of the Diagnostics text.
        SetRelievoServerProgram(CString(RELIEVO_SERVER), {"--diagnostics", "--version-text", version});
    }
    void UseUtm(int docUnits)
    {
        io_test::UseUtm33(doc->GetTabCalib());
        doc->GetTabCalib().GetProjCalib().SetDocUnits(docUnits);
    }
    CDrawPolyline* AddPolyline(std::vector<DPoint2> pts) { return io_test::AddPagePolyline(*doc, std::move(pts)); }
    CDrawMarker* AddSymbol(double x, double y, BYTE layer)
    {
        // Takes a page position in inches. The marker needs both page and world coordinates, and
        // LogicalToWorld converts in place, so it works on a copy.
        const DPoint2 p(x * kInch, y * kInch);
        DPoint2 real = p;
        doc->LogicalToWorld(&real, 1);
        auto* marker = new CDrawMarker(p, real, CMarkerAttr(), layer);
        // Gives the marker as many attributes as the document has fields, with no values.
        marker->SetAttributeCount(doc->GetFieldCount(), nullptr);
        doc->m_DispList.AddTail(marker);
        return marker;
    }
    // What the shown server held when the program reported its result (the
    // server ends with the command).
    std::string ShownDiagnostics()
    {
        EXPECT_TRUE(ShownRelievoServers().empty());
        // Handing the text out also resets it, so a later run that reports nothing can't pass on
        // the text of the run before.
        return std::exchange(shownDiagnostics, "no result was reported");
    }
    void WatchShownServers()
    {
        // The text has to be taken from inside the presenter's callback, because by the time the
        // export returns the shown server is gone. Anything but exactly one shown server is
        // recorded as a count, which then fails the searches in the tests.
        presenter.whileShown = [this] {
            const std::vector<RelvObject> shown = ShownRelievoServers();
            shownDiagnostics =
                shown.size() == 1 ? Diagnostics(shown[0]) : "shown servers: " + std::to_string(shown.size());
        };
    }
    std::string shownDiagnostics = "no result was reported";
    static std::string LogText() { return shr::g_Logger.GetBufferedMessages().ToUtf8(); }

    fs::path dir;
    QByteArray oldTemp;
    SheetOk sheet;
};

}  // namespace

// Only the leading whole number counts, so 12.5 gives 12. A text that doesn't start with a number,
// or no text, gives 0 and a log line, and 0 selects the older binding just as 12 does.
TEST_F(RelvTest, VersionTextsBindingsAndTheCachedProbe)
{
    shr::g_Logger.Enable(true);
    const struct {
        std::vector<std::string> switches;
        int major;
        const char* log;
    } cases[] = {
        {{"--version-text", "13"}, 13, nullptr},
        {{"--version-text", "12.5"}, 12, nullptr},
        {{"--version-text", "v13"}, 0, "Couldn't parse version string (v13)"},
        {{"--null-version-text"}, 0, "Couldn't get version string from Relievo!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.major);
        shr::g_Logger.ClearBufferedMessages();
        SetRelievoServerProgram(CString(RELIEVO_SERVER), c.switches);
        // Each case sees its own version without a probe reset, so the version is not covered by
        // the cached probe.
        EXPECT_EQ(GetRelievoMajorVersion(), c.major);
        if (c.log) {
            EXPECT_NE(LogText().find(c.log), std::string::npos) << LogText();
        } else {
            EXPECT_EQ(LogText().find("Relievo"), std::string::npos) << LogText();
        }
    }
    EXPECT_EQ(ChooseRelvBinding(0).number, 1);
    EXPECT_EQ(ChooseRelvBinding(12).number, 1);
    EXPECT_EQ(ChooseRelvBinding(13).number, 2);

    // a failed probe stays: the server program appearing later changes nothing
    shr::g_Logger.ClearBufferedMessages();
    // Names a file that doesn't exist yet, so the probe fails and logs the error. The copy made
    // below changes the answer only after ResetRelievoProbe.
    SetRelievoServerProgram(CString::FromUtf8((dir / "relievo-server").string()));
    EXPECT_FALSE(IsRelievoAvailable());
    EXPECT_NE(LogText().find("Couldn't get an application pointer to Relievo, error was 0x80040154 (Class not registered)"),
              std::string::npos)
        << LogText();
    // copy_file carries the permissions over too, so the copy can be run.
    fs::copy_file(RELIEVO_SERVER, dir / "relievo-server");
    EXPECT_FALSE(IsRelievoAvailable());
    ResetRelievoProbe();
    EXPECT_TRUE(IsRelievoAvailable());
    EXPECT_TRUE(presenter.texts.empty());

    // the probe looks at the program and never starts it: a program that
    // leaves a mark when it runs leaves none
    const fs::path marking = dir / "marking-server";
    {
        std::ofstream script(marking);
        script << "#!/bin/sh\ntouch \"$0.ran\"\n";
    }
    // A file made by ofstream has no execute permission, and without it the probe would reject the
    // script for the wrong reason.
    fs::permissions(marking, fs::perms::owner_all);
    SetRelievoServerProgram(CString::FromUtf8(marking.string()));
    ResetRelievoProbe();
    EXPECT_TRUE(IsRelievoAvailable());
    EXPECT_FALSE(fs::exists(dir / "marking-server.ran"));
    // a folder or a file that cannot run is no server
    for (const fs::path& notRunnable : {dir, dir / "relievo-server.txt"}) {
        std::ofstream(dir / "relievo-server.txt") << "text";
        SetRelievoServerProgram(CString::FromUtf8(notRunnable.string()));
        ResetRelievoProbe();
        EXPECT_FALSE(IsRelievoAvailable()) << notRunnable;
    }
}

TEST_F(RelvTest, TempImageFilesRemoveTheImageAndItsSideFiles)
{
    CRelvTempFolder folder;
    const CString path = folder.MakeRelvTempFile(u"tif");
    struct stat info {};
    ASSERT_EQ(::stat(folder.Path().ToUtf8().c_str(), &info), 0);
    // The mask drops the file type bits from st_mode. What remains must be 0700: access for the
    // owner and nobody else.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(path.ToUtf8().ends_with(".tif")) << path.ToUtf8();
    EXPECT_NE(folder.MakeRelvTempFile(u"tif"), path);
    const std::string other = folder.Path().ToUtf8() + "/kept.txt";
    std::ofstream(other) << "x";
    {
        // The removal happens when this object goes out of scope, so the side files are written
        // inside the block and checked after it.
        CTempImageFiles files(path);
        // These names are appended to the full image name, as in a.tif.tfw, while the world file
        // below replaces the extension, as in a.tfw. Both forms must go.
        for (const char* side : {".vtr", ".vtr2", ".tfw"}) std::ofstream(path.ToUtf8() + side) << "x";
        std::ofstream(fs::path(path.ToUtf8()).replace_extension(".tfw")) << "x";  // the export's world file
    }
    for (const char* side : {"", ".vtr", ".vtr2", ".tfw"}) EXPECT_FALSE(fs::exists(path.ToUtf8() + side)) << side;
    EXPECT_FALSE(fs::exists(fs::path(path.ToUtf8()).replace_extension(".tfw")));
    EXPECT_TRUE(fs::exists(other));
    // With no side files present, the clean-up must cope with names that don't exist.
    const CString alone = folder.MakeRelvTempFile(u"tif");
    { CTempImageFiles files(alone); }
    EXPECT_FALSE(fs::exists(alone.ToUtf8()));
}

// SetUp started version 13, so choosing kRelvBinding1 by hand forces a mismatch in the argument
// count. The last argument of ExportBaseMap decides whether the error is shown; the server is told
// to quit either way and exits with 0.
TEST_F(RelvTest, TheOlderBindingAgainstVersion13FailsWith5276AndTheServerQuits)
{
    UseUtm(8);
    AddPolyline({{1, 1}, {4, 3}});
    RelvBaseMapRun run(*doc);
    Allow();
    EXPECT_FALSE(ExportBaseMap(kRelvBinding1, run, nullptr, true, true));
    EXPECT_TRUE(presenter.Saw("A problem was encountered in the Relievo automation client."));
    EXPECT_TRUE(presenter.Saw("Invalid number of parameters."));
    EXPECT_EQ(LastRelievoServerExit(), 0);
    EXPECT_TRUE(ShownRelievoServers().empty());
    // the same error unreported shows nothing, and the server still quits
    presenter.Clear();
    Allow();
    EXPECT_FALSE(ExportBaseMap(kRelvBinding1, run, nullptr, true, false));
    EXPECT_TRUE(presenter.texts.empty());
    EXPECT_EQ(LastRelievoServerExit(), 0);
}

TEST_F(RelvTest, GridDataArgumentsAsTheServerReceivesThem)
{
    // Five x,y,z points: the corners of a 10 by 10 square, which match the limits set below, and
    // one point inside.
    std::ofstream(dir / "points.dat") << "0,0,1\r\r\n10,0,2\r\r\n0,10,3\r\r\n10,10,4\r\r\n4,6,7\r\r\n";
    RelvGridDataValues v;
    v.m_DataFile = CString::FromUtf8((dir / "points.dat").string());
    v.m_OutputGrid = CString::FromUtf8((dir / "out.grd").string());
    v.m_xMin = 0, v.m_xMax = 10, v.m_yMin = 0, v.m_yMax = 10, v.m_numCols = 12, v.m_numRows = 11;
    v.m_nnRange1 = v.m_nnRange2 = 20, v.m_rbBasis = 5, v.m_rbR2 = 0.5, v.m_mcMaxIterations = 500;
    const struct {
        int method;
        const char* code;
        std::vector<int> sent;  // the positions of the method's own rows
    } rows[] = {
        {0, "INT 1", {27, 28, 29, 30}},
        {1, "INT 3", {27, 28, 35, 36, 37, 38, 39}},
        {2, "INT 6", {19, 20, 21}},
        {3, "INT 8", {48, 49}},
        {4, "INT 9", {}},
    };
    // One server takes all five calls, so its diagnostics pile up and rfind is needed to reach the
    // newest call.
    const RelvObject application = CreateRelievoApplication();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.method);
        v.m_GridMethod = row.method;
        EXPECT_TRUE(CallGridData(application, v));
        const std::string diag = Diagnostics(application);
        const std::size_t at = diag.rfind("call 1.4 | ");
        ASSERT_NE(at, std::string::npos) << diag;
        std::vector<std::string> args;
        // The marker "call 1.4 | " is 11 characters long; the arguments run from there to the end
        // of the line.
        std::string line = diag.substr(at + 11, diag.find('\n', at) - at - 11);
        for (std::size_t from = 0;;) {
            const std::size_t bar = line.find(" | ", from);
            // At the last argument bar is npos, and the oversized length makes substr take the
            // rest of the line.
            args.push_back(line.substr(from, bar - from));
            if (bar == std::string::npos) break;
            from = bar + 3;
        }
        ASSERT_EQ(args.size(), 57u);
        // Positions count from 1, as in the sent lists, while the vector counts from 0.
        const auto arg = [&](int position) { return args[position - 1]; };
        EXPECT_EQ(arg(1), "BSTR \"" + (dir / "points.dat").string() + "\"");
        EXPECT_EQ(arg(2) + arg(3) + arg(4), "I4 1I4 2I4 3");
        EXPECT_EQ(arg(9) + " " + arg(10), "I4 12 I4 11");
        EXPECT_EQ(arg(12), "R8 10");
        EXPECT_EQ(arg(15), row.code);
        EXPECT_EQ(arg(16), "I4 0");
        EXPECT_EQ(arg(50), "BSTR \"" + (dir / "out.grd").string() + "\"");
        EXPECT_EQ(arg(51), "I4 2");
        for (int p = 1; p <= 57; ++p) {
            const bool common = p <= 4 || (p >= 9 && p <= 16) || p == 50 || p == 51;
            const bool own = std::find(row.sent.begin(), row.sent.end(), p) != row.sent.end();
            // 0x80020004 is automation's code for an omitted optional argument. The test compares
            // two truths, so it catches both an argument missing and one sent needlessly. Fourteen
            // positions are common: method 0 adds four and leaves 39 omitted, method 4 adds none
            // and leaves 43.
            EXPECT_EQ(arg(p) == "ERROR 0x80020004", !common && !own) << "position " << p << ": " << arg(p);
        }
        if (row.method == 1) {
            EXPECT_EQ(arg(36), "I4 500");
        }
        if (row.method == 3) {
            // m_rbBasis was set to 5 and arrives as 6, so the value is translated on the way and
            // not passed through.
            EXPECT_EQ(arg(48), "I4 6");  // thin plate spline
        }
    }
    application.Invoke(relv::app::Quit);

    // the grid reader of File Import takes the server's grid, and makes posted data of it
    plotix::CGrid grid;
    // All five calls name the same output file, so the grid read here is the one the last method
    // left.
    ASSERT_TRUE(ImportGrid(grid, v.m_OutputGrid, IMPORT_GRID_WHOLE, 0, false));
    EXPECT_NEAR(grid.GetXMin(), 0, 1e-9);
    EXPECT_NEAR(grid.GetXMax(), 10, 1e-9);
    EXPECT_NEAR(grid.GetYMax(), 10, 1e-9);
    std::unique_ptr<CDrawObject> post(grid.CreatePostObject(CMarkerAttr(), 1));
    ASSERT_NE(post, nullptr);
    EXPECT_EQ(post->Type(), VTOBJ_POST);
}

// Checks the limits the server was given against corners worked out anew from the document, for
// both bindings and both clip settings.
TEST_F(RelvTest, ASingleRasterBaseMapIsPlacedByItsImageLimits)
{
    UseUtm(3);  // feet
    AddPolyline({{1, 1}, {4, 3}});
    AddPolyline({{2, 2}, {5, 1}});
    GetDocSettings().SetSettingInt(u"Settings", u"BitDispUnits", 1);
    // the image limits name the box the raster export drew: the objects,
    // or the page with "ClipExport" on
    const struct {
        const char* version;
        int clip;
    } cases[] = {{"12", 0}, {"13", 0}, {"13", 1}};
    for (const auto& [version, clip] : cases) {
        SCOPED_TRACE(std::string(version) + " clip " + std::to_string(clip));
        UseServer(version);
        GetDocSettings().SetSettingInt(u"Settings", u"ClipExport", clip);
        RelvBaseMapRun run(*doc);
        Allow();
        ASSERT_TRUE(ExportBaseMap(ChooseRelvBinding(std::atoi(version)), run, nullptr, true, true))
            << (presenter.texts.empty() ? "" : presenter.texts.back().ToUtf8());
        const std::string diag = ShownDiagnostics();
        EXPECT_NE(diag.find("visible 1"), std::string::npos) << diag;
        CRect box = doc->GetPageRect();
        if (!clip) doc->m_DispList.GetExtents(box);
        // Bottom left goes first and top right second, so after the conversion c[0] holds the
        // smaller x and y. The limits are listed as x min, x max, y min, y max, which is why the
        // indices below cross over.
        DPoint2 c[2] = {{double(box.left), double(box.bottom)}, {double(box.right), double(box.top)}};
        doc->LogicalToWorld(c, 2);
        // World coordinates are in metres and the project is in feet, so a corner at 1000 m is
        // expected at about 3280.84.
        const double f = GetCalibUnitsPerMeter(3);
        EXPECT_NEAR(f, 3.28084, 1e-5);
        std::istringstream limits(diag.substr(diag.find(" limits ") + 8));
        double l[4];
        ASSERT_TRUE(limits >> l[0] >> l[1] >> l[2] >> l[3]) << diag;
        EXPECT_NEAR(l[0], c[0].x * f, 1e-6);
        EXPECT_NEAR(l[1], c[1].x * f, 1e-6);
        EXPECT_NEAR(l[2], c[0].y * f, 1e-6);
        EXPECT_NEAR(l[3], c[1].y * f, 1e-6);
        // the temporary raster and its side files are gone
        const std::string map = diag.substr(diag.find("map base ") + 9);
        // The image name ends at the first space after "map base ", so this relies on a temporary
        // path without spaces.
        const std::string image = map.substr(0, map.find(' '));
        for (const char* side : {"", ".vtr", ".vtr2", ".tfw"}) EXPECT_FALSE(fs::exists(image + side)) << image << side;
        // The export may change these settings while it works, but the values set before the run
        // must be back afterwards.
        EXPECT_EQ(GetDocSettings().GetSettingInt(u"Settings", u"BitDispUnits", -1), 1);
        EXPECT_EQ(GetDocSettings().GetSettingInt(u"Settings", u"ClipExport", -1), clip);
        EXPECT_TRUE(GetGlobalOptions().IsDrawingEnabled());
        EXPECT_EQ(doc->m_DispList.GetSelCount(), 0);
        CloseShownRelievoServers();
    }
}

// Three symbols are drawn and one sits on a hidden layer, so the post map's data file must hold
// two rows. The lines are not posted; they reach the map through its base layer.
TEST_F(RelvTest, IndividualObjectsGiveAPostMapOfVisibleSymbolsAndAVectorBaseMap)
{
    UseUtm(8);
    AddPolyline({{1, 1}, {4, 3}});
    AddSymbol(2, 2, 1);
    AddSymbol(3, 1, 1);
    auto layer = std::make_shared<CLayer>(FindUnusedLayerId(doc->GetLayerList()));
    layer->SetName(u"Hidden");
    layer->m_Visible = 0;
    const BYTE hidden = layer->GetID();
    AddLayer(*doc, layer, false);
    AddSymbol(1, 3, hidden);
    RelvBaseMapRun run(*doc);
    Allow();
    ASSERT_TRUE(ExportBaseMap(kRelvBinding2, run, nullptr, false, false));
    const std::string diag = ShownDiagnostics();
    EXPECT_NE(diag.find("documents 1\ndocument 1 maps 1\nmap combined post "), std::string::npos) << diag;
    EXPECT_NE(diag.find("layer \"Plotix Post\" + base "), std::string::npos) << diag;
    const std::size_t from = diag.find("map combined post ") + 18;
    const std::string points = diag.substr(from, diag.find(' ', from) - from);
    std::ifstream in(points);
    int rows = 0;  // rows of numbers: the two visible symbols
    // Counts lines that start with a digit or a minus sign, so a heading line in the file doesn't
    // add to the count.
    for (std::string line; std::getline(in, line);) rows += !line.empty() && (std::isdigit(line[0]) || line[0] == '-');
    EXPECT_EQ(rows, 2) << points;
    EXPECT_EQ(GetDocSettings().GetSettingInt(u"Settings", u"ClipExport", -1), 0);
}

// Tests the settings guard alone, without a server: while it lives, display units are off and
// drawing is stopped, and its destructor brings both back.
TEST_F(RelvTest, ALatitudeLongitudeProjectExportsWithoutDisplayUnits)
{
    UseUtm(6);
    AddPolyline({{1, 1}, {4, 3}});
    GetDocSettings().SetSettingInt(u"Settings", u"BitDispUnits", 1);
    {
        CRelvExportSettings guard(*doc, nullptr);
        guard.AdjustBitDispUnits();
        EXPECT_EQ(GetDocSettings().GetSettingInt(u"Settings", u"BitDispUnits", -1), 0);
        EXPECT_FALSE(GetGlobalOptions().IsDrawingEnabled());
    }
    EXPECT_EQ(GetDocSettings().GetSettingInt(u"Settings", u"BitDispUnits", -1), 1);
    EXPECT_TRUE(GetGlobalOptions().IsDrawingEnabled());
}

// The limit is checked on both sides: 100 lines pass silently, 101 bring up the question.
TEST_F(RelvTest, TheDialogAsksAboutManyLinesAndKeepsTheChoice)
{
    for (int i = 0; i < 100; ++i) AddPolyline({{1, 1}, {2, 2}});
    const auto run = [&](bool individual, UINT button) {
        CRelvBaseMapDlg dlg(*doc);
        // DoModal blocks until the dialog closes, so the clicks are queued beforehand and run once
        // its event loop starts. The radio button comes first, because the second click closes the
        // dialog.
        QTimer::singleShot(0, [&dlg, individual, button] {
            if (CWnd* radio = dlg.GetDlgItem(individual ? IDC_RELV_INDIVIDUAL : IDC_RELV_SINGLE_RASTER))
                qobject_cast<QAbstractButton*>(radio->GetWidget())->click();
            qobject_cast<QAbstractButton*>(dlg.GetDlgItem(static_cast<int>(button))->GetWidget())->click();
        });
        const INT_PTR result = dlg.DoModal();
        return std::make_pair(result, dlg.m_bSingleRaster);
    };
    presenter.Clear();
    EXPECT_EQ(run(true, IDOK), std::make_pair(INT_PTR(IDOK), false));
    EXPECT_TRUE(presenter.texts.empty());  // 100 lines: no question
    AddPolyline({{1, 1}, {2, 2}});
    Allow();
    EXPECT_EQ(run(true, IDOK).second, false);  // 101: asked; an answer other than Yes keeps the objects
    EXPECT_TRUE(presenter.Saw("contains a large number of objects to export"));
    // Cancel still keeps the choice
    run(true, IDCANCEL);
    // In this setting 0 stands for individual objects, the counterpart of m_bSingleRaster being
    // false.
    EXPECT_EQ(GetDocSettings().GetSettingInt(u"Settings", u"Relievo Basemap", -1), 0);
}

// A PlotixWarning leaves ExportBaseMap as an exception even with reporting on, so the clean-up has
// to hold while the stack unwinds.
TEST_F(RelvTest, AWarningWhilePreparingRestoresTheSettingsAndDrawing)
{
    UseUtm(8);
    AddPolyline({{1, 1}, {4, 3}});
    GetDocSettings().SetSettingInt(u"Settings", u"ClipExport", 1);
    // no private folder can be made for the files
    qputenv("TMPDIR", QByteArray::fromStdString((dir / "missing").string()));
    RelvBaseMapRun run(*doc);
    Allow();
    EXPECT_THROW(ExportBaseMap(kRelvBinding2, run, nullptr, false, true), plotix_err::PlotixWarning);
    EXPECT_TRUE(GetGlobalOptions().IsDrawingEnabled());
    EXPECT_EQ(GetDocSettings().GetSettingInt(u"Settings", u"ClipExport", -1), 1);
    EXPECT_TRUE(presenter.texts.empty());  // not an automation error: no MSG_RELIEVO_CLIENT_PROBLEM
    // Exit code 3, in contrast to the 0 that follows a Quit, shows that the server ended because
    // its client let go of it.
    EXPECT_EQ(LastRelievoServerExit(), 3);  // neither shown nor told to quit
    EXPECT_TRUE(ShownRelievoServers().empty());
}
