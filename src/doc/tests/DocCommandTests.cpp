// The document's command map: the enabling rules, the digitizing tool
// commands, the simple project commands and the set-up commands, sent
// through the document's command route as a menu click sends them, with
// scripted dialogs installed in place of the real ones.
#include <gtest/gtest.h>

#include "AppFixture.h"

#include "doc/DigitizeTools.h"
#include "doc/DocDialogs.h"
#include "doc/DocImport.h"
#include "doc/GlobalOptions.h"
#include "doc/ProjectLimits.h"
#include "doc/Tablet.h"

#include "objects/DrawPolygon.h"

#include <mfcwnd/CmdUI.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Presenter.h>
#include <plotix_test/RecordingPresenter.h>

#include <functional>

namespace {

// A polyline kind of its own still counts as a polyline.
class SplineLine : public CDrawPolyline {};

// Hands out tools that do nothing but carry an id and count their own deletion. The tests learn
// from the count whether the document kept a tool or dropped it.
struct FakeTools : IDigitizeTools {
    float circleStep = 0;
    bool wrapAnswer = true;
    int wrapDialogs = 0;
    int deleted = 0;

    // The counter belongs to FakeTools and is written in the destructor, so the FakeTools object
    // must outlive each tool that the document still holds.
    struct CountedTool : CTool {
        CountedTool(UINT id, int* counter) : CTool(id), m_counter(counter) {}
        ~CountedTool() override { ++*m_counter; }
        int* m_counter;
    };

    CTool* CreateCircleTool(bool, float step) override
    {
        circleStep = step;
        return new CountedTool(ID_TOOL_CIRCLE, &deleted);
    }
    CTool* CreateRectangleTool() override { return new CountedTool(ID_TOOL_RECTANGLE, &deleted); }
    CTool* CreateWrappedPolylineTool(UINT id) override { return new CountedTool(id, &deleted); }
    bool RunWrapDialog(CTool& tool, double, double, double) override
    {
        ++wrapDialogs;
        (void)tool.GetToolId();  // the tool must be alive
        return wrapAnswer;
    }
    bool RunProjectSettings(CPlotixDoc&, ProjectSettingsValues& v) override
    {
        // Taken before edit runs, so it holds the values as the command offered them.
        seen = v;
        // The edit happens even when the answer is false. That way a test of Cancel proves that
        // changed values are thrown away, not just that nothing was changed.
        if (edit) edit(v);
        return settingsAnswer;
    }
    void ShowWintabInfo() override {}
    CTool* CreateDigitizeTool(UINT id) override
    {
        // the symbol and polygon-marker tools share the symbol tool's id
        const UINT toolId = id == ID_POLYGON_MARKER ? ID_TOOL_SYMBOL : id;
        return new CountedTool(toolId, &deleted);
    }
    // Claims a tool for each id, so the enabling of the digitizing commands depends on the
    // document's own rules and on whether the tools are installed.
    bool HasDigitizeTool(UINT) override { return true; }

    ProjectSettingsValues seen;
    std::function<void(ProjectSettingsValues&)> edit;
    bool settingsAnswer = true;
};

// One object stands in for five dialog interfaces, each registered separately by Install. A test
// scripts a dialog by filling in its function; limits, wizard and coordinateSystem count as
// cancelled while they are empty.
struct FakeDialogs : IDocOwnDialogs, ICalibDialogs, ITabletCalibWizard, IGridDataCommand, IColorPicker {
    bool fieldAnswer = true;
    int reports = 0;
    int applied = 0;
    std::function<void(CPlotixDoc&)> applyFields;
    bool RunDataFieldDialog(CPlotixDoc&) override { return fieldAnswer; }
    void ApplyDataFieldDialog(CPlotixDoc& doc) override
    {
        ++applied;
        if (applyFields) applyFields(doc);
    }
    void ShowProjectReport(CPlotixDoc&) override { ++reports; }

    std::function<bool(LimitScaleValues&)> limits;
    std::function<int(TabletCalibValues&)> wizard;
    bool RunLimitScale(CPlotixDoc&, LimitScaleValues& v) override { return limits && limits(v); }
    int RunTabletCalibration(CPlotixDoc&, TabletCalibValues& v) override { return wizard ? wizard(v) : IDCANCEL; }
    std::function<bool(CCalibrationObject&)> coordinateSystem;
    bool RunCoordinateSystem(const CCalibrationObject& current, CCalibrationObject& chosen) override
    {
        // The script starts from a copy of the current calibration and changes only what it wants.
        // Its changes stay in chosen even when it returns false, so the caller has to go by the
        // return value.
        chosen = current;
        return coordinateSystem && coordinateSystem(chosen);
    }

    bool automation = true;
    int gridRuns = 0;
    bool IsAutomationAvailable() override { return automation; }
    void Run(CPlotixDoc&) override { ++gridRuns; }

    COLORREF picked = 0x123456;
    bool PickColor(COLORREF& c) override
    {
        // Keeps the color that the command passed in, before the picked one replaces it in the
        // same variable.
        shownColor = c;
        c = picked;
        return true;
    }
    COLORREF shownColor = 0;
};

// In-memory settings with a tablet that a test can plug in; a null pointer means that there is
// none. StoredWarpColor reads the color from these settings, apart from the copy in the global
// options.
struct TabletSettingsMem : CMemoryDocSettings {
    Tablet* tablet = nullptr;
    Tablet* GetTablet() override { return tablet; }
    COLORREF StoredWarpColor() { return GetWarpColor(); }
};

// Sets up a document whose subsystems are still missing. Tests call Install themselves, which is
// how one of them can look at the commands before and after it.
class DocCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        hooks.view = TestView();
        SetDocViewHooks(&hooks);
        SetDocSettings(&settings);
        // The setter returns the presenter it replaces, which TearDown puts back, so that message
        // boxes are answered by the script only during the test.
        previousPresenter = plotix_err::SetMessagePresenter(&answer);
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        doc->m_XUnits = doc->m_YUnits = 100;
        // Must follow the change of the units, so that the document's transforms match them.
        RecalcTransforms(*doc);
    }
    void TearDown() override
    {
        // The document goes before anything is uninstalled: tools still on its stack are deleted
        // with it and count into the tools member.
        doc.reset();
        Uninstall();
        plotix_err::SetMessagePresenter(previousPresenter);
        SetDocViewHooks(nullptr);
        SetDocSettings(nullptr);
    }
    void Install()
    {
        SetDigitizeTools(&tools);
        SetDocOwnDialogs(&dialogs);
        SetCalibDialogs(&dialogs);
        SetTabletCalibWizard(&dialogs);
        SetGridDataCommand(&dialogs);
        SetColorPicker(&dialogs);
        SetDocImport(&import);
    }
    // Clears all seven registrations. It also runs after tests that never called Install, where
    // the pointers are null already.
    static void Uninstall()
    {
        SetDigitizeTools(nullptr);
        SetDocOwnDialogs(nullptr);
        SetCalibDialogs(nullptr);
        SetTabletCalibWizard(nullptr);
        SetGridDataCommand(nullptr);
        SetColorPicker(nullptr);
        SetDocImport(nullptr);
    }
    // Sends the command without asking Enabled first, so a test can also click a command that is
    // disabled and see whether its handler holds back.
    void Command(UINT id) { doc->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr); }
    bool Enabled(UINT id, CString* text = nullptr)
    {
        CCmdUI ui;
        ui.m_nID = id;
        // TRUE disables a command that has no handler, so an entry missing from the command map
        // shows up as disabled and does not pass as enabled by default.
        ui.DoUpdate(doc.get(), TRUE);
        if (text) *text = ui.m_strText;
        return ui.m_bEnabled;
    }
    CDrawPolyline* AddLine(double x)
    {
        CDrawPolyline* line = MakeLine(x);
        doc->m_DispList.AddTail(line);
        return line;
    }
    std::vector<CDrawObject*> Objects() const
    {
        std::vector<CDrawObject*> out;
        for (POSITION pos = doc->m_DispList.GetHeadPosition(); pos;) out.push_back(doc->m_DispList.GetNext(pos));
        return out;
    }

    // Its import does nothing; being registered is what enables the import command.
    struct NoImport : IDocImport {
        void RunImport(CPlotixDoc&) override {}
    } import;
    RecordingHooks hooks;
    TabletSettingsMem settings;
    plotix_test::RecordingPresenter answer;
    plotix_err::IMessagePresenter* previousPresenter = nullptr;
    FakeTools tools;
    FakeDialogs dialogs;
    std::unique_ptr<CPlotixDoc> doc;
};

TEST_F(DocCommands, EveryCommandIsDisabledWhileItsSubsystemIsMissing)
{
    // Three polylines and a tablet meet the other conditions, such as those of Assign Elevations
    // and Tablet Calibration, so that what disables these commands is the missing subsystem alone.
    AddLine(0);
    AddLine(20);
    AddLine(40);
    MockTablet tablet;
    settings.tablet = &tablet;
    const UINT ids[] = {ID_TOOL_SYMBOL,   ID_ASSIGN_ATTRIBUTES, ID_ASSIGN_ELEVATIONS,  ID_TOOL_POLYLINE,
                        ID_WRAPPED_POLYLINE, ID_TOOL_POLYGON,   ID_PROJECT_LIMITS,     ID_TABLET_CALIBRATION,
                        ID_CHANGE_PROJECTION, ID_TOOL_CIRCLE,   ID_PROJECT_SETTINGS,   ID_POLYGON_MARKER,
                        ID_TOOL_RECTANGLE, ID_SPLINE_POLYLINE,  ID_SPLINE_POLYGON,     ID_MAKE_REPORT,
                        ID_FILE_IMPORT,   ID_EDIT_ATTRIBUTE_FIELDS, ID_WARP_COLOR,     ID_GRID_DATA};
    for (UINT id : ids) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(Enabled(id));
        // and a click does nothing
        Command(id);
        EXPECT_EQ(doc->GetTool()->GetToolId(), ID_TOOL_SELECT);
    }
    Install();
    for (UINT id : ids) {
        SCOPED_TRACE(id);
        // Change Projection also wants a projection while there are objects
        EXPECT_EQ(Enabled(id), id != ID_CHANGE_PROJECTION);
    }
    // Show Image needs nothing
    EXPECT_TRUE(Enabled(ID_SHOW_IMAGE));
}

TEST_F(DocCommands, TheLimitsAndCoordinateSystemDialogsLeaveTabletCalibrationToItsWizard)
{
    MockTablet tablet;
    settings.tablet = &tablet;
    SetCalibDialogs(&dialogs);
    EXPECT_TRUE(Enabled(ID_PROJECT_LIMITS));
    EXPECT_TRUE(Enabled(ID_CHANGE_PROJECTION));  // an empty project
    EXPECT_FALSE(Enabled(ID_TABLET_CALIBRATION));
    int runs = 0;
    // The comma counts the call and then returns IDCANCEL, so the wizard run changes nothing in
    // the project.
    dialogs.wizard = [&](TabletCalibValues&) { return ++runs, IDCANCEL; };
    Command(ID_TABLET_CALIBRATION);
    // The same object could run the wizard, but it is registered only for the calibration dialogs
    // so far, and the command must not reach it that way.
    EXPECT_EQ(runs, 0);
    SetTabletCalibWizard(&dialogs);
    EXPECT_TRUE(Enabled(ID_TABLET_CALIBRATION));
    Command(ID_TABLET_CALIBRATION);
    EXPECT_EQ(runs, 1);
}

TEST_F(DocCommands, EnablingRules)
{
    Install();
    MockTablet tablet;
    settings.tablet = &tablet;
    // Assign Elevations wants three polylines; a polygon is none
    AddLine(0);
    AddLine(20);
    const DPoint2 sq[5] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    doc->m_DispList.AddTail(CDrawPolygon::CDrawPolygonFromArrays(sq, sq, 5, CLineAttr(), CFillAttr(), 1));
    // Two polylines and a polygon make three objects but only two polylines, one too few.
    EXPECT_FALSE(Enabled(ID_ASSIGN_ELEVATIONS));
    // The third polyline is of a derived class, so the count has to accept subclasses and not
    // compare the exact class.
    doc->m_DispList.AddTail(new SplineLine);
    EXPECT_TRUE(Enabled(ID_ASSIGN_ELEVATIONS));
    EXPECT_TRUE(Enabled(ID_ASSIGN_ATTRIBUTES));

    struct Case {
        const char* what;
        std::function<void()> change;
        std::function<void()> undo;
    };
    // Each entry breaks one condition and then repairs it. The command is checked after the repair
    // too, so a later case cannot pass because of an earlier one.
    const Case gridCases[] = {
        {"x max equals x min", [&] { doc->m_Xmax = doc->m_Xmin; }, [&] { doc->m_Xmax = 1000; }},
        {"y max below y min", [&] { doc->m_Ymax = -1; }, [&] { doc->m_Ymax = 1000; }},
        {"log x axis", [&] { doc->GetTabCalib().m_XAxisType = AXIS_LOGARITHMIC; }, [&] { doc->GetTabCalib().m_XAxisType = AXIS_LINEAR; }},
        {"log y axis", [&] { doc->GetTabCalib().m_YAxisType = AXIS_LOGARITHMIC; }, [&] { doc->GetTabCalib().m_YAxisType = AXIS_LINEAR; }},
        {"no automation server", [&] { dialogs.automation = false; }, [&] { dialogs.automation = true; }},
    };
    EXPECT_TRUE(Enabled(ID_GRID_DATA));
    for (const Case& c : gridCases) {
        SCOPED_TRACE(c.what);
        c.change();
        EXPECT_FALSE(Enabled(ID_GRID_DATA));
        c.undo();
        EXPECT_TRUE(Enabled(ID_GRID_DATA));
    }

    EXPECT_TRUE(Enabled(ID_PROJECT_LIMITS));
    EXPECT_TRUE(Enabled(ID_TABLET_CALIBRATION));
    // The tablet is still plugged in here, so the raster project alone disables both commands. It
    // is switched off again before the tablet's own conditions are tried.
    doc->m_RasterProject = 1;
    EXPECT_FALSE(Enabled(ID_PROJECT_LIMITS));
    EXPECT_FALSE(Enabled(ID_TABLET_CALIBRATION));
    doc->m_RasterProject = 0;
    settings.tablet = nullptr;
    EXPECT_FALSE(Enabled(ID_TABLET_CALIBRATION));
    // A tablet object alone is not enough: with this one the command stays disabled just as with a
    // null pointer.
    NullTablet none;
    settings.tablet = &none;
    EXPECT_FALSE(Enabled(ID_TABLET_CALIBRATION));

    // Change Projection: objects without a projection are refused; an
    // empty project offers the default projection
    CString text;
    EXPECT_FALSE(Enabled(ID_CHANGE_PROJECTION, &text));
    doc->m_DispList.DeleteAllUndoable(nullptr);
    EXPECT_TRUE(Enabled(ID_CHANGE_PROJECTION, &text));
    EXPECT_EQ(text, u"Set Default Projection");
    EXPECT_FALSE(Enabled(ID_ASSIGN_ATTRIBUTES));
}

TEST_F(DocCommands, ToolCommandsPushTheirTools)
{
    Install();
    Command(ID_TOOL_POLYGON);
    CTool* first = doc->GetTool();
    ASSERT_EQ(first->GetToolId(), ID_TOOL_POLYGON);
    Command(ID_TOOL_POLYGON);
    EXPECT_EQ(doc->GetTool(), first);
    // The second command creates a tool too, but the push finds one with the same id on top and
    // deletes the new one.
    EXPECT_EQ(tools.deleted, 1);  // the second one

    Command(ID_TOOL_SYMBOL);
    CTool* symbol = doc->GetTool();
    Command(ID_POLYGON_MARKER);
    // The marker tool reports the symbol tool's id, so the push takes it for the tool already on
    // top and drops it.
    EXPECT_EQ(doc->GetTool(), symbol);

    // The setting holds the step in thousandths as an integer: 2500 reaches the tool as 2.5.
    settings.SetSettingInt(u"Settings", u"Circle Offset", 2500);
    Command(ID_TOOL_CIRCLE);
    EXPECT_FLOAT_EQ(tools.circleStep, 2.5f);
    EXPECT_EQ(doc->GetTool()->GetToolId(), ID_TOOL_CIRCLE);
}

TEST_F(DocCommands, CancelledWrappedPolylineGoesAgain)
{
    Install();
    tools.wrapAnswer = false;
    const int before = doc->GetToolCount();
    Command(ID_WRAPPED_POLYLINE);
    EXPECT_EQ(tools.wrapDialogs, 1);
    // The tool is on the stack while the dialog runs; after Cancel it is taken off again and
    // deleted, which brings the stack back to its old height.
    EXPECT_EQ(doc->GetToolCount(), before);
    EXPECT_EQ(tools.deleted, 1);

    // with a polyline tool stacked the push drops the new tool, which is
    // not touched afterwards (AddressSanitizer watches this run)
    Command(ID_TOOL_POLYLINE);
    CTool* polyline = doc->GetTool();
    Command(ID_WRAPPED_POLYLINE);
    EXPECT_EQ(tools.wrapDialogs, 1);
    EXPECT_EQ(doc->GetTool(), polyline);
    EXPECT_EQ(tools.deleted, 2);
}

TEST_F(DocCommands, ShowImageTogglesAndReportsRun)
{
    Install();
    // The starting state is read and not assumed; two clicks must lead back to it.
    const int first = doc->m_ShowImages;
    Command(ID_SHOW_IMAGE);
    EXPECT_NE(doc->m_ShowImages, first);
    Command(ID_SHOW_IMAGE);
    EXPECT_EQ(doc->m_ShowImages, first);
    Command(ID_MAKE_REPORT);
    EXPECT_EQ(dialogs.reports, 1);
    Command(ID_GRID_DATA);
    EXPECT_EQ(dialogs.gridRuns, 1);
}

TEST_F(DocCommands, EditAttributeFieldsKeepsTheSelection)
{
    Install();
    CDrawPolyline* a = AddLine(0);
    AddLine(20);
    CDrawPolyline* c = AddLine(40);
    a->Select(false);
    c->Select(false);
    // Starts at -1, so that a callback that never ran cannot be mistaken for one that saw an empty
    // selection, which gives 0.
    int selectedWhileApplying = -1;
    dialogs.applyFields = [&](CPlotixDoc& d) { selectedWhileApplying = d.m_DispList.GetSelCount(); };
    Command(ID_EDIT_ATTRIBUTE_FIELDS);
    EXPECT_EQ(dialogs.applied, 1);
    EXPECT_EQ(selectedWhileApplying, 0);
    EXPECT_TRUE(a->IsSelected());
    EXPECT_TRUE(c->IsSelected());
    // The middle line was never selected. A count of 2 shows that the old selection came back and
    // not simply every object.
    EXPECT_EQ(doc->m_DispList.GetSelCount(), 2);

    dialogs.fieldAnswer = false;
    Command(ID_EDIT_ATTRIBUTE_FIELDS);
    EXPECT_EQ(dialogs.applied, 1);
}

TEST_F(DocCommands, WarpColorIsPickedAndStored)
{
    Install();
    GetGlobalOptions().SetWarpColor(0xABCDEF);
    Command(ID_WARP_COLOR);
    EXPECT_EQ(dialogs.shownColor, 0xABCDEFu);
    // The picked color has to arrive in both places: the global options in use now and the stored
    // settings.
    EXPECT_EQ(GetGlobalOptions().GetWarpColor(), 0x123456u);
    EXPECT_EQ(settings.StoredWarpColor(), 0x123456u);
}

TEST_F(DocCommands, ProjectLimitsAreUndoable)
{
    Install();
    AddLine(100);
    dialogs.limits = [](LimitScaleValues& v) {
        // The dialog must be offered the document's current limits, here the default maximum of
        // 1000.
        EXPECT_EQ(v.xmax, 1000);
        v.xmin = -500;
        v.xmax = 2000;
        v.clipExport = 1;
        return true;
    };
    Command(ID_PROJECT_LIMITS);
    EXPECT_EQ(doc->m_Xmin, -500);
    EXPECT_EQ(doc->m_Xmax, 2000);
    // The clipping flag goes into the settings, not into the document, so undoing the limits is
    // not expected to touch it.
    EXPECT_EQ(settings.GetSettingInt(u"Settings", u"ClipExport", 0), 1);
    ASSERT_FALSE(doc->GetUndoList().IsEmpty());
    CUndo* step = doc->GetUndoList().GetHead();
    EXPECT_EQ(step->GetCode(), UNDO_PROJECT_LIMITS);
    doc->DisableUndo();
    step->Perform(*doc, TestView(), CUndo::PERFORM_UNDO);
    doc->EnableUndo();
    EXPECT_EQ(doc->m_Xmin, 0);
    EXPECT_EQ(doc->m_Xmax, 1000);

    // Cancel changes nothing
    dialogs.limits = [](LimitScaleValues& v) {
        v.xmin = 7;
        return false;
    };
    Command(ID_PROJECT_LIMITS);
    EXPECT_EQ(doc->m_Xmin, 0);
}

// Prepares a project in which a logarithmic X axis cannot keep everything: one line lies wholly
// below zero, the other runs from 5 to 15. The scripted wizard finishes with such an axis, and the
// tests differ in how the warning or the wizard is answered.
class TabletCalibration : public DocCommands {
protected:
    void SetUp() override
    {
        DocCommands::SetUp();
        Install();
        settings.tablet = &tablet;
        negative = AddLine(-20);  // x from -20 to -10
        positive = AddLine(5);
        dialogs.wizard = [](TabletCalibValues& v) {
            EXPECT_EQ(v.calib.m_TabletCalib, 1);
            v.calib.m_XAxisType = AXIS_LOGARITHMIC;
            // The lower limit moves from 0 to 1 along with the axis type, because a logarithmic
            // axis needs a limit above zero.
            v.xmin = 1;
            v.xmax = 1000;
            return CALIB_WIZARD_FINISHED;
        };
    }
    // A member and not a local, so the pointer in the settings stays valid until the document has
    // been torn down.
    MockTablet tablet;
    CDrawPolyline* negative = nullptr;
    CDrawPolyline* positive = nullptr;
};

TEST_F(TabletCalibration, LogAxisRemovesObjectsAtOrBelowZeroAfterOK)
{
    answer.answer = IDOK;
    Command(ID_TABLET_CALIBRATION);
    ASSERT_EQ(answer.texts.size(), 1u);
    EXPECT_EQ(answer.texts[0], plotix_err::FmtMsg(plotix_err::MSG_LOG_AXIS_OBJECTS_REMOVED));
    // Only the line from 5 to 15 remains; the one from -20 to -10 has no logarithm and is taken
    // out.
    EXPECT_EQ(Objects(), std::vector<CDrawObject*>{positive});
    EXPECT_EQ(doc->GetTabCalib().m_XAxisType, AXIS_LOGARITHMIC);
    EXPECT_EQ(doc->m_Xmin, 1);
    EXPECT_EQ(doc->m_CalibChanged, 1);
    EXPECT_EQ(doc->GetUndoList().GetHead()->GetCode(), UNDO_TABLET_CALIBRATION);
}

TEST_F(TabletCalibration, CancelInTheWarningPutsTheProjectBack)
{
    answer.answer = IDCANCEL;
    // Remembered to show that Cancel restores the coordinates as well as the list: the same object
    // with converted points would not do.
    const double pointBefore = negative->GetLogicalPoints()[0].x;
    Command(ID_TABLET_CALIBRATION);
    ASSERT_EQ(answer.texts.size(), 1u);
    EXPECT_EQ(Objects(), (std::vector<CDrawObject*>{negative, positive}));
    EXPECT_EQ(negative->GetLogicalPoints()[0].x, pointBefore);
    EXPECT_EQ(doc->GetTabCalib().m_XAxisType, AXIS_LINEAR);
    EXPECT_EQ(doc->m_Xmin, 0);
    EXPECT_EQ(doc->m_Xmax, 1000);
    EXPECT_EQ(doc->m_CalibChanged, 0);
    EXPECT_TRUE(doc->GetUndoList().IsEmpty());
    // Neither line was selected before the command, so nothing may be left selected by the way the
    // objects were picked out.
    EXPECT_EQ(doc->m_DispList.GetSelCount(), 0);
}

TEST_F(TabletCalibration, AnotherEndOfTheWizardChangesNothing)
{
    dialogs.wizard = [](TabletCalibValues& v) {
        // A changed limit together with IDCANCEL: only CALIB_WIZARD_FINISHED may carry the values
        // into the project.
        v.xmin = 5;
        return IDCANCEL;
    };
    Command(ID_TABLET_CALIBRATION);
    EXPECT_EQ(Objects().size(), 2u);
    EXPECT_EQ(doc->m_Xmin, 0);
    EXPECT_TRUE(doc->GetUndoList().IsEmpty());
}

TEST_F(DocCommands, ChangeProjectionOfAnEmptyProjectTakesTheCalibration)
{
    Install();
    dialogs.coordinateSystem = [](CCalibrationObject& c) {
        c.m_LimitsSource = 1;
        return true;
    };
    Command(ID_CHANGE_PROJECTION);
    EXPECT_EQ(doc->GetTabCalib().m_LimitsSource, 1);

    // Cancel changes nothing
    dialogs.coordinateSystem = [](CCalibrationObject& c) {
        // The script alters its copy and then cancels; the 1 taken over by the first run must
        // survive.
        c.m_LimitsSource = 0;
        return false;
    };
    Command(ID_CHANGE_PROJECTION);
    EXPECT_EQ(doc->GetTabCalib().m_LimitsSource, 1);
}

TEST_F(DocCommands, ProjectSettingsApplyTheSheet)
{
    Install();
    settings.SetSettingString(u"Settings", u"Bitmap Path", u"/data/bitmaps");
    doc->m_DefLineAttr.m_width = 7;
    doc->m_SnapTol = 3;
    tools.edit = [](ProjectSettingsValues& v) {
        EXPECT_EQ(v.bitmapPath, u"/data/bitmaps");
        // The sheet shows the bitmap path, but a change to it is not written back: the check below
        // still finds the old path, while the project path is stored.
        v.bitmapPath = u"/elsewhere";
        v.projectPath = u"/projects";
        v.circleOffset = 2.5;
        v.snapTol = 12;
        v.vertexTol = 4;
        v.line.m_width = 99;  // the page was not changed: its data is not taken
        v.decimals = 5;
        v.objBeep = 0;
    };
    Command(ID_PROJECT_SETTINGS);
    // The width was edited to 99 while lineChanged stayed false, so the document keeps its 7.
    EXPECT_EQ(doc->m_DefLineAttr.m_width, 7);
    EXPECT_EQ(doc->m_SnapTol, 12);
    EXPECT_EQ(doc->m_VertexTol, 4);
    EXPECT_EQ(doc->m_Decimal, 5);
    EXPECT_EQ(settings.GetSettingString(u"Settings", u"Bitmap Path", u""), u"/data/bitmaps");
    EXPECT_EQ(settings.GetSettingString(u"Settings", u"Project Path", u""), u"/projects");
    // Stored in thousandths, the form the circle command reads: 2.5 becomes 2500.
    EXPECT_EQ(settings.GetSettingInt(u"Settings", u"Circle Offset", 0), 2500);
    // The default of -1 tells a stored 0 from a setting that was never written.
    EXPECT_EQ(settings.GetSettingInt(u"Settings", u"ObjBeep", -1), 0);
    EXPECT_EQ(settings.GetSettingString(u"Settings", u"Decimal", u""), u"5");
    EXPECT_TRUE(doc->IsModified());

    // a changed page is taken; Cancel takes nothing
    tools.edit = [](ProjectSettingsValues& v) {
        v.line.m_width = 42;
        v.lineChanged = true;
    };
    Command(ID_PROJECT_SETTINGS);
    EXPECT_EQ(doc->m_DefLineAttr.m_width, 42);
    tools.settingsAnswer = false;
    // The edit sets 1 and the sheet is then cancelled, so the 12 from the first run has to stay.
    tools.edit = [](ProjectSettingsValues& v) { v.snapTol = 1; };
    Command(ID_PROJECT_SETTINGS);
    EXPECT_EQ(doc->m_SnapTol, 12);
}

}  // namespace
