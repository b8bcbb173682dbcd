/*
 * Checks a document's tool stack, calibrations, settings, work items and teardown. Probe tools,
 * undo records, hooks and settings write to one shared string log, so an order of events that
 * spans several objects can be compared as a single list. Fixture tests work on a ready document,
 * while the lifecycle tests build their own to watch construction and destruction. Where those
 * install settings or hooks, they do so before the document is made and take them out after it is
 * gone, because the installed pointers refer to local objects.
 */
#include <gtest/gtest.h>

#include "AppFixture.h"
#include "doc/undo/UndoTracking.h"

#include <plotix_err/ErrorReporter.h>
#include <winapi/VirtualKeys.h>

#include <algorithm>

namespace {

// A tool that logs its deletion and may refuse to be popped.
struct ProbeTool : CTool {
    // The log is only borrowed and must outlive the tool, since the destructor still writes to it.
    ProbeTool(UINT id, std::vector<std::string>* log, bool canPop = true) : CTool(id), log(log), canPop(canPop) {}
    ~ProbeTool() override { log->push_back("delete " + std::to_string(m_ToolId)); }
    // Logs that the question was asked, then gives the preset answer, so a test can see both the
    // order of the checks and the effect of a refusal.
    bool CanPop() override
    {
        log->push_back("ask " + std::to_string(m_ToolId));
        return canPop;
    }
    std::vector<std::string>* log;
    bool canPop;
};

// Walks from the head, which is the top of the stack, so the active tool comes first. GetNext
// returns the current entry and moves pos on, until it is null after the last one.
std::vector<UINT> ToolIds(const CPlotixDoc& doc)
{
    std::vector<UINT> ids;
    for (POSITION pos = doc.m_ToolStack.GetHeadPosition(); pos;) ids.push_back(doc.m_ToolStack.GetNext(pos)->GetToolId());
    return ids;
}

// Settings that start from an operator's own choices and log the writes.
struct RecordingSettings : CMemoryDocSettings {
    // Chosen so that a document which put its own values over the operator's would be noticed.
    RecordingSettings()
    {
        m_aliasLines = m_aliasText = false;
        m_interpolation = 0;
    }
    // Each write still goes on to the base class, so values can be read back. Tablet values other
    // than the stream mode are stored without a log entry, which keeps the whole map to one line.
    bool SetSettingInt(const char16_t* section, const char16_t* key, int v) override
    {
        // the tablet button map is written value by value, ending with its stream mode
        if (CString(section) != u"Tablet Settings")
            log->push_back("save settings");
        else if (CString(key) == u"Stream Mode")
            log->push_back("save tablet map");
        return CMemoryDocSettings::SetSettingInt(section, key, v);
    }
    // Must be set before the first write that is logged, as SetSettingInt uses it without a check.
    std::vector<std::string>* log = nullptr;
};

}  // namespace

TEST_F(DocTest, StartsWithTheSelectToolAndItsDefaults)
{
    EXPECT_EQ(ToolIds(*doc), (std::vector<UINT>{ID_TOOL_SELECT}));
    EXPECT_EQ(CPlotixDoc::GetCurrent(), doc.get());
    EXPECT_EQ(doc->GetFileVersion(), 284);
    EXPECT_EQ(doc->GetPageRect(), CRect(2500, 2500, 27500, 27500));
    EXPECT_EQ(doc->GetUndoLevels(), 10);
    EXPECT_EQ(doc->GetFieldCount(), 4);
    EXPECT_EQ(doc->GetFieldName(3), CString(u"Quaternary"));
    // Windows returns 0 when a clipboard format can't be registered.
    EXPECT_NE(CPlotixDoc::GetClipboardFormat(), 0u);
}

TEST_F(DocTest, SameToolIdReactivatesTheStackedTool)
{
    doc->PushTool(new ProbeTool(ID_TOOL_POLYLINE, &log));
    doc->PushTool(new ProbeTool(ID_TOOL_ZOOM_IN, &log));
    log.clear();
    // A second polyline tool: the new one goes, the zoom tool above the old one is popped.
    EXPECT_TRUE(doc->PushTool(new ProbeTool(ID_TOOL_POLYLINE, &log)));
    EXPECT_EQ(ToolIds(*doc), (std::vector<UINT>{ID_TOOL_POLYLINE, ID_TOOL_SELECT}));
    // The first deletion is that of the tool just passed in. PushTool takes ownership and may
    // delete its argument at once, so a caller must not use the pointer afterwards.
    EXPECT_EQ(log, (std::vector<std::string>{"delete 9023", "ask 32777", "delete 32777", "focus"}));
    // The same id on top: only the new tool goes.
    log.clear();
    EXPECT_TRUE(doc->PushTool(new ProbeTool(ID_TOOL_POLYLINE, &log)));
    EXPECT_EQ(ToolIds(*doc), (std::vector<UINT>{ID_TOOL_POLYLINE, ID_TOOL_SELECT}));
    EXPECT_EQ(log.front(), "delete 9023");
}

TEST_F(DocTest, RefusalToPopStopsThePushHalfWay)
{
    doc->PushTool(new ProbeTool(ID_TOOL_POLYLINE, &log, false));
    doc->PushTool(new ProbeTool(ID_TOOL_ZOOM_IN, &log));
    // A select tool already lies at the bottom, so the push tries to uncover it. Zoom agrees and
    // is popped, then polyline refuses and the push returns false. Nothing is rolled back: the
    // zoom tool stays gone.
    EXPECT_FALSE(doc->PushTool(new ProbeTool(ID_TOOL_SELECT, &log)));
    EXPECT_EQ(ToolIds(*doc), (std::vector<UINT>{ID_TOOL_POLYLINE, ID_TOOL_SELECT}));
    static_cast<ProbeTool*>(doc->GetTool())->canPop = true;  // lets the teardown go on quietly
}

TEST_F(DocTest, StandardToolsAndPopChecks)
{
    doc->PushStandardTool(CPlotixDoc::TOOL_ZOOM_OUT);
    EXPECT_EQ(doc->GetTool()->GetToolId(), static_cast<UINT>(ID_TOOL_ZOOM_OUT));
    EXPECT_TRUE(ThrowsInternal([&] { doc->PushStandardTool(5); }));
    // PopTool hands the tool over to the caller, who has to delete it. After the zoom and select
    // tools the stack is empty: GetTool gives null, and another pop throws.
    delete doc->PopTool();
    delete doc->PopTool();
    EXPECT_EQ(doc->GetTool(), nullptr);
    EXPECT_TRUE(ThrowsInternal([&] { doc->PopTool(); }));
}

TEST_F(DocTest, EscapeEndsTheActiveTool)
{
    doc->PushTool(new ProbeTool(ID_TOOL_POLYLINE, &log));
    // ProbeTool does not override OnKeyDown, so this is the handling of the base class. The tool
    // leaves the stack during its own call.
    doc->GetTool()->OnKeyDown(TestView(), VK_ESCAPE, 1, 0);
    EXPECT_EQ(ToolIds(*doc), (std::vector<UINT>{ID_TOOL_SELECT}));
}

TEST_F(DocTest, DefaultCalibrationIsCreatedOnFirstUse)
{
    EXPECT_EQ(doc->GetTabCalibCount(), 0);
    // The first call creates the calibration and raises the count from 0 to 1; the second returns
    // the same object.
    CCalibrationObject& first = doc->GetTabCalib();
    EXPECT_EQ(&doc->GetTabCalib(), &first);
    EXPECT_EQ(doc->GetTabCalibCount(), 1);
    EXPECT_EQ(first.GetPointCapacity(), 256);
    EXPECT_EQ(first.m_WarpMethod, 3);
    EXPECT_EQ(first.GetNumPoints(), 0);
    EXPECT_FALSE(first.HasLogAxis());
    auto* pushed = new CCalibrationObject;
    // A pushed calibration becomes the one that GetTabCalib returns, ahead of the default.
    doc->PushTabCalib(pushed);
    EXPECT_EQ(&doc->GetTabCalib(), pushed);
}

TEST(CalibrationObject, PointIndexChecks)
{
    CCalibrationObject calib;
    CCalibPoint p;
    p.m_WorldX = 7;
    // 255 is the last valid index of the 256 points. A negative index counts as an internal error,
    // while one past the end raises a warning, so callers have two exception types to tell apart.
    calib.SetPoint(255, p);
    EXPECT_EQ(calib.GetPoint(255).m_WorldX, 7);
    EXPECT_TRUE(ThrowsInternal([&] { calib.SetPoint(-1, p); }));
    EXPECT_TRUE(ThrowsInternal([&] { calib.GetPoint(-1); }));
    EXPECT_THROW(calib.SetPoint(256, p), plotix_err::PlotixWarning);
    EXPECT_THROW(calib.GetPoint(256), plotix_err::PlotixWarning);
}

TEST(PlotixDocLifecycle, SettingsAreReadAndTheOperatorsChoicesKept)
{
    std::vector<std::string> log;
    RecordingSettings settings;
    settings.log = &log;
    // With a negative level count AddUndo returns null, so its result can't be used unchecked. The
    // stored -5 is left as it is.
    settings.SetSettingInt(u"Settings", u"Undo levels", -5);
    // Text that is not a number reads as 0 decimals, and "0" has replaced it in the settings by
    // the end.
    settings.SetSettingString(u"Settings", u"Decimal", u"abc");
    SetDocSettings(&settings);
    {
        CPlotixDoc doc;
        EXPECT_EQ(doc.GetDecimals(), 0);
        EXPECT_EQ(doc.AddUndo(UNDO_MOVE, nullptr, nullptr, nullptr), nullptr);
    }
    EXPECT_FALSE(settings.GetAliasLines());
    EXPECT_FALSE(settings.GetAliasText());
    EXPECT_EQ(settings.GetInterpolation(), 0u);
    EXPECT_EQ(settings.GetSettingInt(u"Settings", u"Undo levels", 0), -5);
    EXPECT_EQ(settings.GetSettingString(u"Settings", u"Decimal", u""), CString(u"0"));
    SetDocSettings(nullptr);
}

// Undo steps go while tracking is on, redo steps after it is off; then the
// settings are saved and the panes emptied.
TEST(PlotixDocLifecycle, DestructionOrder)
{
    std::vector<std::string> log;
    RecordingHooks hooks;
    hooks.log = &log;
    RecordingSettings settings;
    settings.log = &log;
    SetDocViewHooks(&hooks);
    SetDocSettings(&settings);
    // Other code in the process may hold locks too, so the test compares against this count
    // instead of zero.
    const long locks = AfxOleGetLockCount();

    // Notes in its destructor whether undo tracking was on at that moment, which tells the two
    // phases of the teardown apart.
    struct StepProbe : CUndoRecord {
        StepProbe(std::vector<std::string>* log, const char* name) : CUndoRecord(nullptr), log(log), name(name) {}
        ~StepProbe() override { log->push_back(std::string(name) + (IsUndoTrackingOn() ? " tracked" : " untracked")); }
        std::vector<std::string>* log;
        const char* name;
    };
    {
        auto* doc = new CPlotixDoc;
        EXPECT_EQ(AfxOleGetLockCount(), locks + 1);
        // This tool refuses to be popped, yet teardown has to delete it all the same: it is asked
        // once and then destroyed.
        doc->PushTool(new ProbeTool(ID_TOOL_POLYLINE, &log, false));
        doc->AddUndo(UNDO_MOVE, nullptr, nullptr, nullptr)->AddRecord(new StepProbe(&log, "undo step"));
        CUndo* redo = new CUndo(7302, nullptr);
        redo->AddRecord(new StepProbe(&log, "redo step"));
        doc->GetRedoList().AddHead(redo);
        // Drops the entries from the setup, so the list below holds the teardown alone.
        log.clear();
        delete doc;
    }
    const std::vector<std::string> expected = {
        "ask 9023",           "delete 9023",   "undo step tracked", "redo step untracked",
        "save tablet map",    "save settings", "status bar",        "layer pane emptied",
        "coord pane emptied", "data pane emptied",
    };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(AfxOleGetLockCount(), locks);
    EXPECT_EQ(CPlotixDoc::GetCurrent(), nullptr);
    SetDocViewHooks(nullptr);
    SetDocSettings(nullptr);
}

TEST(PlotixDocLifecycle, ClipboardFormatIsRegisteredOncePerProcess)
{
    UINT first;
    {
        CPlotixDoc doc;
        first = CPlotixDoc::GetClipboardFormat();
    }
    // The first document is already destroyed here, so an equal number shows that the format
    // belongs to the process and not to a document.
    CPlotixDoc second;
    EXPECT_EQ(CPlotixDoc::GetClipboardFormat(), first);
}

TEST_F(DocTest, DuplicateWorkItemsAreDropped)
{
    std::vector<int> runs;
    doc->AddWorkItem({u"fix", [&] { runs.push_back(1); }});
    // Only the name is compared. The second action differs but is dropped, and the first one
    // queued is the one that runs.
    doc->AddWorkItem({u"fix", [&] { runs.push_back(2); }});
    EXPECT_EQ(doc->GetWorkItemCount(), 1u);
    doc->RunWorkItems();
    EXPECT_EQ(runs, (std::vector<int>{1}));
}
