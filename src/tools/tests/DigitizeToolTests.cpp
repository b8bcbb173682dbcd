// The tool stack and the digitizing tools: the command filter of each tool
// as a table, the stack's push and pop rules, keypad navigation, vertex
// input (tolerance, repeats, drag digitizing, Backspace; the same vertices
// in the wrapped-polyline tool), polygons of few vertices, automatic IDs
// and labels, symbols and polygon markers by mouse and tablet, the text
// tool, the pan tool, and the zoom and library services the rest of the
// program takes from here.
#include "ToolsFixture.h"

#include "calib/GcsLibraryGuard.h"
#include "doc/DocDialogs.h"
#include "objects/DrawMarker.h"
#include "objects/DrawPlineLabel.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"
#include "objects/TextAttr.h"
#include "tools/DigitizeInput.h"
#include "tools/DigitizeSupport.h"
#include "tools/EnterDataAttr.h"
#include "tools/MarkerTool.h"
#include "tools/PanTool.h"
#include "tools/PolyPtTool.h"
#include "tools/WrapPolyPtTool.h"
#include "view/ToolOverlay.h"
#include "view/ViewCommands.h"
#include "view/ZoomTool.h"

#include "doc/GlobalOptions.h"

#include <mfcwnd/AfxRes.h>
#include <winapi/VirtualKeys.h>

#include <QTableView>

#include <cmath>
#include <functional>

namespace {

// Time stands still until a test adds to now, which makes the delay of drag digitizing exact to
// the millisecond.
struct FakeClock : digitize::IToolClock {
    long long now = 100000;
    long long NowMs() override { return now; }
};

// A tool that counts what reaches it and may refuse to be popped.
class CountingTool : public CTool {
public:
    // The flag decides the answer to CanPop, so a test can place a refusing tool at any height of
    // the stack.
    explicit CountingTool(UINT id, bool canPop = true) : CTool(id), m_canPop(canPop) {}
    ~CountingTool() override { ++destroyed; }
    bool CanPop() override { return m_canPop; }
    // The key is recorded and then handed to the base class, so that Esc still has its usual
    // effect on the tool.
    void OnKeyDown(CPlotixView* view, UINT key, UINT repeat, UINT flags) override
    {
        keys.push_back(key);
        CTool::OnKeyDown(view, key, repeat, flags);
    }
    void OnKeyUp(CPlotixView*, UINT key, UINT, UINT) override { keysUp.push_back(key); }
    std::vector<UINT> keys, keysUp;
    // Shared by all instances because a deleted tool can no longer be asked. The test that uses it
    // sets it to zero first.
    static int destroyed;

private:
    bool m_canPop;
};
int CountingTool::destroyed = 0;

// Counts the commands that get past the active tool to the view. CountPassed stands in as their
// handler.
int g_passed = 0;
void CountPassed(CPlotixView&) { ++g_passed; }

// Two commands for the filter table: kHelp leaves every tool in the table on the stack, kOther
// pops each of them.
constexpr UINT kHelp = 57670;
constexpr UINT kOther = 33999;

// Adds a hand-driven clock and the tools' own services to the common fixture. Points from L are
// exact pixels and suit comparisons of vertices. Points given directly in logical units may be
// rounded on their way through the client area.
class Digitize : public ToolsFixture {
protected:
    void SetUp() override
    {
        ToolsFixture::SetUp();
        InstallToolsArea();
        digitize::SetToolClock(&clock);
    }
    void TearDown() override
    {
        // The clock is a member of the fixture, so the tools must let go of it before the fixture
        // is destroyed.
        digitize::SetToolClock(nullptr);
        ToolsFixture::TearDown();
    }
    // The logical point of a client pixel: clicks there arrive exactly.
    CPoint L(int px, int py) const
    {
        CPoint p(px, py);
        view->ClientToLogical(&p, 1);
        return p;
    }
    CPoint Client(int x, int y) const
    {
        CPoint p(x, y);
        view->LogicalToClient(&p, 1);
        return p;
    }
    // A click at a logical point (a press and a release a moment later).
    void Click(int x, int y)
    {
        // The clock moves before the press and stands still until the release, so a click cannot
        // turn into drag digitizing.
        clock.now += 20;
        view->OnLButtonDown(MK_LBUTTON, Client(x, y));
        view->OnLButtonUp(0, Client(x, y));
    }
    void Move(int x, int y, UINT flags = 0) { view->OnMouseMove(flags, Client(x, y)); }
    void Key(UINT key) { view->OnKeyDown(key, 1, 0); }
    template <typename T>
    T* Start(UINT command)
    {
        // Gives a null pointer when the command leaves a tool of another type on top, so callers
        // assert the result before using it.
        Command(command);
        return dynamic_cast<T*>(doc->GetTool());
    }
    CToolOverlay& Overlay() { return view->GetToolOverlay(); }
    DPoint2 World(const CPoint& p) const
    {
        // The vertex tolerance is measured in world units, so tests convert pixel points with this
        // to derive one.
        DPoint2 w(p.x, p.y);
        doc->LogicalToWorld(&w, 1);
        return w;
    }
    int UndoCount() { return static_cast<int>(doc->GetUndoList().GetCount()); }

    FakeClock clock;
};

// --- the command filter and the stack

TEST_F(Digitize, CommandFilterOfEachTool)
{
    // popped means that the tool has left the stack after the command. swallowed means that the
    // command did not travel on to the view.
    struct Case {
        UINT tool;
        UINT command;
        bool popped;
        bool swallowed;
    };
    std::vector<Case> cases;
    for (UINT tool : {ID_TOOL_POLYLINE, ID_TOOL_POLYGON, ID_TOOL_SYMBOL, ID_TOOL_TEXT, ID_TOOL_PAN}) {
        // The text and pan tools give way to Activate Tablet, while the tools that take tablet
        // points stay. The command reaches the view either way.
        const bool tabletPasses = tool != ID_TOOL_TEXT && tool != ID_TOOL_PAN;
        cases.push_back({tool, ID_TOOL_MAKE_STICKY, false, false});
        cases.push_back({tool, ID_ACTIVATE_TABLET, !tabletPasses, false});
        cases.push_back({tool, kHelp, false, false});
        cases.push_back({tool, kOther, true, false});
        // a drawing tool chosen again stays; the pan tool is switched off
        cases.push_back({tool, tool, tool == ID_TOOL_PAN, true});
    }
    // Counting handlers replace the real ones, so no command does anything here beyond showing
    // that it arrived.
    for (UINT id : {ID_TOOL_MAKE_STICKY, ID_ACTIVATE_TABLET, kHelp, kOther}) SetViewCommand(id, &CountPassed);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tool " << c.tool << ", command " << c.command);
        CTool* tool = nullptr;
        switch (c.tool) {
        case ID_TOOL_SYMBOL: tool = new CMarkerTool(CMarkerTool::SYMBOLS); break;
        case ID_TOOL_TEXT: tool = new CLabelTool(); break;
        case ID_TOOL_PAN: tool = new CPanTool(); break;
        default: tool = new CToolPolyPt(c.tool); break;
        }
        // The height before the push. Being back at this height afterwards is what the table calls
        // popped.
        const int below = doc->GetToolCount();
        ASSERT_TRUE(doc->PushTool(tool));
        g_passed = 0;
        Command(c.command);
        EXPECT_EQ(doc->GetToolCount() == below, c.popped);
        // Only the pan tool gets here. Its own command has no counting handler, so whether it was
        // swallowed is seen from the tool now on top.
        if (c.command == c.tool && c.popped)
            // passed on, the command would have started its tool again
            EXPECT_EQ(doc->GetTool()->GetToolId() != c.tool, c.swallowed);
        else if (c.command == c.tool)
            // the same tool stays on top
            EXPECT_EQ(doc->GetTool(), tool);
        else
            EXPECT_EQ(g_passed == 0, c.swallowed);
        // After a pop the pointer may no longer be valid, so the sticky flag is read only while
        // the tool is on the stack. Pan is sticky from the start, the others only after Make
        // Sticky.
        if (!c.popped) {
            EXPECT_EQ(tool->m_bSticky, c.command == ID_TOOL_MAKE_STICKY || c.tool == ID_TOOL_PAN);
        }
        while (doc->GetToolCount() > below) delete doc->PopTool();
    }
    // The handlers are taken out again so that they do not count commands of later tests.
    for (UINT id : {ID_TOOL_MAKE_STICKY, ID_ACTIVATE_TABLET, kHelp, kOther}) SetViewCommand(id, nullptr);
}

TEST_F(Digitize, PushOfAStackedIdPopsTheToolsAboveUntilOneRefuses)
{
    // The stack is built as 500, 501, 502, where 501 refuses to be popped. Pushing another 500
    // removes 502, stops at 501 and fails.
    CountingTool::destroyed = 0;
    auto* a = new CountingTool(500);
    auto* b = new CountingTool(501, false);
    ASSERT_TRUE(doc->PushTool(a));
    ASSERT_TRUE(doc->PushTool(b));
    ASSERT_TRUE(doc->PushTool(new CountingTool(502)));
    // The argument has no other owner, so a failed push must delete it. That is why two tools are
    // counted as destroyed: this one and 502.
    EXPECT_FALSE(doc->PushTool(new CountingTool(500)));
    // the new tool and the one above the refusal are gone
    EXPECT_EQ(CountingTool::destroyed, 2);
    EXPECT_EQ(doc->GetTool(), b);

    // Esc reaching a tool that is not on top is an internal error
    const std::string error = InternalError([&] { a->OnKeyDown(view.get(), VK_ESCAPE, 1, 0); });
    EXPECT_TRUE(Contains(error, "Passert failed: Plotix.GetPlotDoc()->GetTool() == this")) << error;

    // Delete never reaches the tool's key-down, its key-up does
    Key(VK_DELETE);
    view->OnKeyUp(VK_DELETE, 1, 0);
    EXPECT_TRUE(b->keys.empty());
    // The list holds exactly one key, so the release of Delete arrives once although its press was
    // kept back.
    EXPECT_EQ(b->keysUp, std::vector<UINT>{VK_DELETE});
    // Esc pops and deletes the top tool
    Key(VK_ESCAPE);
    EXPECT_EQ(doc->GetTool(), a);
    // The third one is the tool that refused before: CanPop holds against a push from below but
    // not against Esc.
    EXPECT_EQ(CountingTool::destroyed, 3);
    Key(VK_ESCAPE);
    EXPECT_EQ(CountingTool::destroyed, 4);
}

TEST_F(Digitize, KeypadZoomsAboutTheClientCentreInEveryNavigatingTool)
{
    for (UINT command : {ID_TOOL_POLYLINE, ID_TOOL_SYMBOL, ID_TOOL_TEXT}) {
        SCOPED_TRACE(command);
        Command(command);
        ASSERT_EQ(doc->GetTool()->GetToolId(), command);
        // The zoom is read anew for each key, because minus starts from the view that plus has
        // left: 1.5 and then 0.75 end at 1.125 times the first zoom.
        for (const auto& [key, factor] : {std::pair{VK_ADD, 1.5}, std::pair{VK_SUBTRACT, 0.75}}) {
            CRect client;
            view->GetClientRect(&client);
            CPoint centre = client.CenterPoint();
            // The logical point under the middle of the window is taken before the key and must be
            // there again afterwards, give or take one pixel of rounding.
            view->ClientToLogical(&centre, 1);
            const double before = view->GetZoom();
            Key(key);
            EXPECT_DOUBLE_EQ(view->GetZoom(), before * factor);
            const CPoint after = Client(centre.x, centre.y);
            EXPECT_NEAR(after.x, client.CenterPoint().x, 1);
            EXPECT_NEAR(after.y, client.CenterPoint().y, 1);
        }
        Key(VK_ESCAPE);
        EXPECT_NE(doc->GetTool()->GetToolId(), command);
    }
}

// --- vertices

TEST_F(Digitize, VertexToleranceAndExactRepeats)
{
    const CPoint a = L(100, 100);
    // The world distance between pixel 100 and pixel 110 becomes the tolerance. A second click at
    // 105 is therefore half of it away, one at 110 exactly on it and one at 115 beyond it.
    const DPoint2 wa = World(a), wb = World(L(110, 100));
    const double unit = std::hypot(wb.x - wa.x, wb.y - wa.y);
    // A vertex exactly at the tolerance is accepted, so the comparison is strictly "closer than".
    // With tolerance 0 just an exact repeat is dropped, and one pixel further is already a new
    // vertex.
    struct Case {
        const char* name;
        double tolerance;
        CPoint second;
        int vertices;
    } cases[] = {
        {"closer than the tolerance", unit, L(105, 100), 1},
        {"at the tolerance", unit, L(110, 100), 2},
        {"beyond it", unit, L(115, 100), 2},
        {"the same point without tolerance", 0, a, 1},
        {"another point without tolerance", 0, L(101, 100), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doc->m_VertexTol = c.tolerance;
        auto* tool = Start<CToolPolyPt>(ID_TOOL_POLYLINE);
        ASSERT_NE(tool, nullptr);
        Click(a.x, a.y);
        Click(c.second.x, c.second.y);
        EXPECT_EQ(tool->GetVertexCount(), c.vertices);
        // The map points run parallel to the logical ones, so a refused click must add to neither
        // array.
        EXPECT_EQ(tool->GetMapPoints().GetSize(), c.vertices);
        Key(VK_ESCAPE);
        // Esc drops the unfinished line together with everything it has drawn over the view.
        EXPECT_TRUE(Overlay().IsEmpty());
    }
}

TEST_F(Digitize, DragDigitizingStartsAfter250Milliseconds)
{
    // The press gives the first vertex. After more than 250 ms each of the two moves adds one,
    // which makes three. At exactly 250 ms dragging has not begun and the moves add nothing.
    struct Case {
        long long held;
        int vertices;
    } cases[] = {{100, 1}, {250, 1}, {251, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.held);
        auto* tool = Start<CToolPolyPt>(ID_TOOL_POLYLINE);
        ASSERT_NE(tool, nullptr);
        view->OnLButtonDown(MK_LBUTTON, Client(10000, 10000));
        // The time passes between the press and the first move, since that is when the tool
        // compares the clock with the press.
        clock.now += c.held;
        Move(10500, 10000, MK_LBUTTON);
        Move(11000, 10000, MK_LBUTTON);
        EXPECT_EQ(tool->GetVertexCount(), c.vertices);
        // without drag digitizing the band follows the mouse
        if (c.vertices == 1) {
            // The band is one inverted segment, redrawn on each move and not accumulated.
            EXPECT_EQ(Overlay().Inverted().size(), 1u);
        }
        view->OnLButtonUp(0, Client(11000, 10000));
        EXPECT_FALSE(tool->IsDragDigitizing());
        Key(VK_ESCAPE);
    }
}

TEST_F(Digitize, BackspaceStepsBackOneVertex)
{
    auto* tool = Start<CToolPolyPt>(ID_TOOL_POLYLINE);
    ASSERT_NE(tool, nullptr);
    // The two legs are 20 and 30 pixels long, so subtracting the wrong one from the running length
    // would show.
    const CPoint a = L(100, 100), b = L(120, 100), c = L(120, 130);
    Click(a.x, a.y);
    Click(b.x, b.y);
    Click(c.x, c.y);
    ASSERT_EQ(tool->GetVertexCount(), 3);
    EXPECT_DOUBLE_EQ(tool->GetRunningLength(), view->SegmentLength(a, b) + view->SegmentLength(b, c));
    // Finished segments are kept in a list apart from the band: three vertices give two of them.
    EXPECT_EQ(Overlay().Copied().size(), 2u);
    Key(VK_BACK);
    EXPECT_EQ(tool->GetVertexCount(), 2);
    EXPECT_EQ(tool->GetMapPoints().GetSize(), 2);
    EXPECT_DOUBLE_EQ(tool->GetRunningLength(), view->SegmentLength(a, b));
    // The band still ends where the mouse is, at the removed vertex, but now starts from b, the
    // new last vertex.
    EXPECT_EQ(tool->GetRubberBandEnd(), c);
    ASSERT_EQ(Overlay().Inverted().size(), 1u);
    EXPECT_EQ(Overlay().Inverted()[0].a, b);
    EXPECT_EQ(Overlay().Inverted()[0].b, c);
    EXPECT_EQ(Overlay().Copied().size(), 1u);
    // the right button steps back as well, down to no vertex
    view->OnRButtonDown(0, Client(c.x, c.y));
    // One vertex is left and the length is exactly 0, with no rounding residue from the additions
    // and subtractions.
    EXPECT_EQ(tool->GetRunningLength(), 0);
    view->OnRButtonDown(0, Client(c.x, c.y));
    EXPECT_EQ(tool->GetVertexCount(), 0);
    Key(VK_BACK);  // nothing left: nothing happens
    // Backspace on an empty tool must not act like Esc: the tool stays on the stack.
    EXPECT_EQ(doc->GetTool(), tool);
}

TEST_F(Digitize, PolygonsOfOneTwoAndManyVertices)
{
    // Four clicks make five points because the polygon repeats its first vertex to close. Two
    // clicks cannot enclose an area and become an open polyline of two points.
    struct Case {
        int clicks;
        const char* made;  // nothing, polyline or polygon
        int points;
    } cases[] = {{1, "nothing", 0}, {2, "polyline", 2}, {4, "polygon", 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clicks);
        // Each case starts with no objects, so the count below belongs to this case alone.
        doc->m_DispList.DeleteAllUndoable(nullptr);
        auto* tool = Start<CToolPolyPt>(ID_TOOL_POLYGON);
        ASSERT_NE(tool, nullptr);
        const CPoint pts[] = {L(100, 100), L(140, 100), L(140, 140), L(100, 140)};
        for (int i = 0; i < c.clicks; ++i) Click(pts[i].x, pts[i].y);
        Key(VK_RETURN);
        const std::vector<CDrawObject*> objects = Objects();
        if (c.points == 0) {
            EXPECT_TRUE(objects.empty());
            // Enter on a single vertex makes no object and does not discard the vertex either, so
            // digitizing can go on.
            EXPECT_EQ(tool->GetVertexCount(), c.clicks);  // kept
        } else {
            ASSERT_EQ(objects.size(), 1u);
            EXPECT_EQ(dynamic_cast<CDrawPolygon*>(objects[0]) != nullptr, std::string(c.made) == "polygon");
            EXPECT_EQ(objects[0]->GetPointCount(), c.points);
            const std::vector<CPoint> v = Vertices(objects[0]);
            EXPECT_EQ(v.front(), pts[0]);
            if (c.points == 5) {
                EXPECT_EQ(v.back(), v.front());
            }
            // the map points beside them
            DPoint2 map(pts[0].x, pts[0].y);
            doc->LogicalToMap(&map, 1);
            // An exact comparison is possible because the expected point goes through the
            // document's conversion from the same logical vertex.
            EXPECT_EQ(objects[0]->GetRealPoints()[0], map);
        }
        Key(VK_ESCAPE);
    }
}

TEST_F(Digitize, APolylineEntersUndoableWithItsDataAndTheToolStays)
{
    CDigitObjSett& sett = doc->GetDigitObjSett();
    // The default below goes into field 1, so the project needs at least two fields.
    ASSERT_GT(sett.GetDataCount(), 1);
    sett.SetDataValue(1, u"river");
    auto* tool = Start<CToolPolyPt>(ID_TOOL_POLYLINE);
    ASSERT_NE(tool, nullptr);
    const int beeps = digitize::BeepCount();
    Click(10000, 10000);
    Click(12000, 11000);
    // A double click arrives as press, release and double-click message. The press sets the third
    // vertex, and the double click at the same spot finishes the line without a fourth.
    view->OnLButtonDown(MK_LBUTTON, Client(13000, 10000));
    view->OnLButtonUp(0, Client(13000, 10000));
    view->OnLButtonDblClk(MK_LBUTTON, Client(13000, 10000));  // adds nothing more, finishes
    ASSERT_EQ(Objects().size(), 1u);
    CDrawObject* line = Objects()[0];
    EXPECT_EQ(line->GetPointCount(), 3);
    EXPECT_EQ(line->GetAttribute(1), u"river");
    EXPECT_EQ(doc->GetUndoList().GetHead()->GetCode(), UNDO_CREATION);
    // One beep in all: the finished object makes it, and the three vertices make none with these
    // settings.
    EXPECT_EQ(digitize::BeepCount(), beeps + 1);  // "ObjBeep" defaults to on
    EXPECT_TRUE(Overlay().IsEmpty());
    // "Create Several" keeps the tool, empty, for the next line
    EXPECT_EQ(doc->GetTool(), tool);
    // The same tool object goes on, so its vertices must have been cleared or the next line would
    // begin with the old ones.
    EXPECT_EQ(tool->GetVertexCount(), 0);
    // Undo ends the tool and takes the line away
    Command(ID_EDIT_UNDO);
    EXPECT_TRUE(Objects().empty());
    // Undo ends the tool even though it holds no vertices at this moment.
    EXPECT_NE(doc->GetTool()->GetToolId(), ID_TOOL_POLYLINE);
}

TEST_F(Digitize, ActivateTabletKeepsTheVertices)
{
    auto* tool = Start<CToolPolyPt>(ID_TOOL_POLYLINE);
    ASSERT_NE(tool, nullptr);
    Click(10000, 10000);
    Click(12000, 10000);
    // The tool must let this command through without ending, so that a line begun with the mouse
    // can be continued on the tablet.
    Command(ID_ACTIVATE_TABLET);
    EXPECT_EQ(doc->GetTool(), tool);
    EXPECT_EQ(tool->GetVertexCount(), 2);
    EXPECT_TRUE(tablet.active);
}

TEST_F(Digitize, TabletFunctionsOfThePolylineTool)
{
    auto* tool = Start<CToolPolyPt>(ID_TOOL_POLYLINE);
    ASSERT_NE(tool, nullptr);
    // Tablet points come in logical units with fractions. Rounding would give 10001 for 10000.9,
    // so this input tells truncation from rounding.
    tool->OnTabletPoint(view.get(), DPoint2(10000.9, 10000.2), TB_DIGITIZE);
    ASSERT_EQ(tool->GetVertexCount(), 1);
    EXPECT_EQ(tool->GetLogicalPoints()[0], CPoint(10000, 10000));  // truncated
    tool->OnTabletPoint(view.get(), DPoint2(11000, 10000), TB_DIGITIZE);
    // The position that comes with the undo function is not used. The last vertex goes, wherever
    // the pen is.
    tool->OnTabletPoint(view.get(), DPoint2(11000, 10000), TB_UNDO);
    EXPECT_EQ(tool->GetVertexCount(), 1);
    tool->OnTabletPoint(view.get(), DPoint2(12000, 12000), TB_FINISH);
    ASSERT_EQ(Objects().size(), 1u);
    // After the undo one vertex was left, so the second point is the one that came with TB_FINISH:
    // finishing adds its own position first.
    EXPECT_EQ(Objects()[0]->GetPointCount(), 2);
    tool->OnTabletPoint(view.get(), DPoint2(12000, 12000), TB_NEW_POLYGON);
    // The new-polygon function replaces the tool, so the old pointer is compared here but not used
    // any more.
    EXPECT_NE(doc->GetTool(), tool);
}

TEST_F(Digitize, BeyondTheMaximumCountAVertexIsRefusedSilently)
{
    // A limit of two lets the first click and the first AddPoint through and makes the second
    // AddPoint the refused one.
    GetGlobalOptions().SetMaxDigitizePoints(2);
    auto* tool = Start<CToolPolyPt>(ID_TOOL_POLYLINE);
    ASSERT_NE(tool, nullptr);
    Click(L(100, 100).x, L(100, 100).y);
    EXPECT_EQ(tool->AddPoint(view.get(), L(120, 100)), 1);
    // AddPoint answers 1 for a vertex taken and 0 for one refused. The vertices already there are
    // untouched.
    EXPECT_EQ(tool->AddPoint(view.get(), L(140, 100)), 0);
    EXPECT_EQ(tool->GetVertexCount(), 2);
    // The options are program-wide and outlive the fixture, so the limit is raised again or later
    // tests would run into it.
    GetGlobalOptions().SetMaxDigitizePoints(0xFFFFFFF);
}

// --- the vertex input that the polyline and wrapped-polyline tools share

TEST_F(Digitize, AStepBackMeasuresTheToleranceFromTheNewLastVertex)
{
    // The input class is used on its own, without a tool, so the results do not depend on mouse or
    // key handling.
    digitize::DigitizeInput input;
    const CPoint a = L(100, 100), b = L(120, 100), c = L(120, 130);
    for (const CPoint& p : {a, b, c}) ASSERT_TRUE(input.Append(view.get(), p));
    EXPECT_EQ(input.RemoveLast(view.get()), c);
    EXPECT_EQ(input.Last(), b);
    EXPECT_EQ(input.Map().GetSize(), 2);
    EXPECT_DOUBLE_EQ(input.Length(), view->SegmentLength(a, b));
    const DPoint2 wb = World(b), wt = World(L(125, 100));
    // The tolerance becomes 5 pixels, measured from b, which is the last vertex after the step
    // back.
    doc->m_VertexTol = std::hypot(wt.x - wb.x, wt.y - wb.y);
    // This point is 2 pixels from b and is passed over.
    EXPECT_EQ(input.Check(view.get(), L(122, 100)), digitize::DigitizeInput::ADD_PASSED_OVER);
    // This point is 2 pixels from the removed c but 28 from b. Being accepted shows that the
    // removed vertex no longer counts.
    EXPECT_EQ(input.Check(view.get(), L(120, 128)), digitize::DigitizeInput::ADD_ACCEPTED);
    // RemoveLast returns b, which also shows that Check only judges a point and does not add it.
    EXPECT_EQ(input.RemoveLast(view.get()), b);
    EXPECT_EQ(input.Length(), 0);
    EXPECT_EQ(input.RemoveLast(view.get()), a);
    EXPECT_TRUE(input.Logical().IsEmpty());
}

// The same mouse input gives both tools the same vertices and length: a
// click within the tolerance, a repeated click, a step back and a drag.
TEST_F(Digitize, ThePolylineAndWrappedToolsTakeTheSameVertices)
{
    // What a tool has recorded, in a form common to both. It is a copy, because the tool is closed
    // with Esc before the two are compared.
    struct Taken {
        std::vector<CPoint> points;
        double length = 0;
    };
    auto read = [](const CArray<CPoint>& points, int count, double length) {
        Taken t{{}, length};
        for (int i = 0; i < count; ++i) t.points.push_back(points[i]);
        return t;
    };
    // The two tools offer their vertices differently: one through its own getters, the other
    // through its input member. Each entry pairs a way to make the tool with a way to read it.
    struct Tool {
        const char* name;
        std::function<CTool*()> make;
        std::function<Taken(CTool*)> taken;
    } tools[] = {
        {"polyline", [] { return new CToolPolyPt(ID_TOOL_POLYLINE); },
         [&](CTool* t) {
             auto* tool = dynamic_cast<CToolPolyPt*>(t);
             return read(tool->GetLogicalPoints(), tool->GetVertexCount(), tool->GetRunningLength());
         }},
        {"wrapped", [] { return new CWrapPolyPtTool(ID_TOOL_POLYLINE); },
         [&](CTool* t) {
             const digitize::DigitizeInput& input = dynamic_cast<CWrapPolyPtTool*>(t)->m_Input;
             return read(input.Logical(), input.Count(), input.Length());
         }},
    };
    const DPoint2 w0 = World(L(100, 100)), w1 = World(L(110, 100));
    doc->m_VertexTol = std::hypot(w1.x - w0.x, w1.y - w0.y);
    std::vector<Taken> taken;
    for (const Tool& t : tools) {
        SCOPED_TRACE(t.name);
        CTool* tool = t.make();
        doc->PushTool(tool);
        // With a tolerance of 10 pixels the second click is too near and the fourth is a repeat,
        // so three vertices remain, and Backspace leaves two.
        for (const CPoint& p : {L(100, 100), L(105, 100), L(130, 100), L(130, 100), L(130, 140)}) Click(p.x, p.y);
        Key(VK_BACK);
        const CPoint press = L(140, 140), drag1 = L(160, 140), drag2 = L(180, 160);
        view->OnLButtonDown(MK_LBUTTON, Client(press.x, press.y));
        // One millisecond more than the delay, because exactly the delay does not yet start drag
        // digitizing.
        clock.now += digitize::kDragDelayMs + 1;
        Move(drag1.x, drag1.y, MK_LBUTTON);
        Move(drag2.x, drag2.y, MK_LBUTTON);
        view->OnLButtonUp(0, Client(drag2.x, drag2.y));
        taken.push_back(t.taken(tool));
        // Two vertices after the step back, one from the press and one from each of the two moves
        // make five.
        EXPECT_EQ(taken.back().points.size(), 5u);
        Key(VK_ESCAPE);
    }
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].points, taken[1].points);
    EXPECT_DOUBLE_EQ(taken[0].length, taken[1].length);
    // Guards against both tools agreeing merely because both report a length of 0.
    EXPECT_GT(taken[0].length, 0);
}

TEST_F(Digitize, OutsideSettingsOfCursorAndBeeps)
{
    struct Case {
        // Just the low 16 bits of the setting count: 0x10000 + 1034 gives the same cursor as 1034.
        // A value that names no cursor leaves the tool without one.
        int digIcon;
        bool cursor;
    } cases[] = {{1034, true}, {0x10000 + 1034, true}, {4711, false}, {-1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.digIcon);
        // Written before the tool is built, and the tool is a new one for each case, so no cursor
        // from an earlier case can be left over.
        settings.SetSettingInt(u"Settings", u"DigIcon", c.digIcon);
        CToolPolyPt tool(ID_TOOL_POLYLINE);
        EXPECT_EQ(tool.GetCursor() != nullptr, c.cursor);
    }
    // any integer switches a beep on
    settings.SetSettingInt(u"Settings", u"ObjBeep", -7);
    // A negative number is as good as any other. Of the values tried here, just 0 switches the
    // beep off.
    EXPECT_TRUE(digitize::GetObjectBeep());
    settings.SetSettingInt(u"Settings", u"ObjBeep", 0);
    EXPECT_FALSE(digitize::GetObjectBeep());
    settings.SetSettingInt(u"Settings", u"VertBeep", 12345);
    EXPECT_TRUE(digitize::GetVertexBeep());
}

TEST_F(Digitize, DataEnteredAfterCreationOrTheDefaultsOnCancel)
{
    CDigitObjSett& sett = doc->GetDigitObjSett();
    ASSERT_GT(sett.GetDataCount(), 1);
    sett.SetDataValue(1, u"default");
    sett.m_bEnterData = true;
    // The tablet is on beforehand, so the test can see it go off while the dialog is open and come
    // back on afterwards.
    tablet.active = true;
    // With OK the typed value is stored with its surrounding blanks removed. With Cancel the
    // object still exists and carries the default value.
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        doc->m_DispList.DeleteAllUndoable(nullptr);
        auto* tool = Start<CMarkerTool>(ID_TOOL_SYMBOL);
        ASSERT_NE(tool, nullptr);
        bool tabletWasOff = false;
        int rows = 0;
        // The locals are captured by reference, which works because the dialog opens and closes
        // within the Click below.
        AnswerNextModal(ok, [&](QDialog* dialog) {
            tabletWasOff = !tablet.active;
            // the field names head the rows, the values are the one column
            auto* grid = dialog->findChild<QTableView*>();
            ASSERT_NE(grid, nullptr);
            QAbstractItemModel* model = grid->model();
            rows = model->rowCount();
            EXPECT_EQ(model->headerData(0, Qt::Vertical).toString(), QStringLiteral("Primary"));
            // Editing starts at the first field, with no click into the grid needed.
            EXPECT_EQ(grid->currentIndex(), model->index(0, 0));
            EXPECT_EQ(model->index(1, 0).data().toString(), QStringLiteral("default"));
            model->setData(model->index(1, 0), QStringLiteral("  typed  "), Qt::EditRole);
        });
        Click(L(100, 100).x, L(100, 100).y);
        ASSERT_EQ(Objects().size(), 1u);
        // The grid has a row for every field of the project, including those without a default
        // value.
        EXPECT_EQ(rows, doc->GetFieldCount());
        EXPECT_TRUE(tabletWasOff);
        EXPECT_TRUE(tablet.active);  // on again afterwards
        EXPECT_EQ(Objects()[0]->GetAttribute(1), ok ? u"typed" : u"default");
        Key(VK_ESCAPE);
    }
}

// --- automatic IDs and labels

TEST_F(Digitize, NextAutoIdRunsToTheEndingValue)
{
    // Each case lists the IDs in order. "down by 2" gives 5, 3 and 1, and the next value, -1, has
    // passed the end. The end value itself is still given out. An increment of 0 is treated as
    // counting down: an end below the start is never passed, and an end above it counts as passed
    // at once.
    struct Case {
        const char* name;
        double start, end, increment;
        std::vector<const char16_t*> ids;  // then the numbering stops, unless `endless`
        bool endless;
    } cases[] = {
        {"down by 2", 5, 1, -2, {u"A5Z", u"A3Z", u"A1Z"}, false},
        {"halves", 0, 1, 0.5, {u"A0Z", u"A0.5Z", u"A1Z"}, false},
        {"the end value itself", 0, 2, 1, {u"A0Z", u"A1Z", u"A2Z"}, false},
        {"increment 0, end below", 5, 1, 0, {u"A5Z", u"A5Z", u"A5Z", u"A5Z"}, true},
        {"increment 0, end above", 5, 10, 0, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDigitObjSett& sett = doc->GetDigitObjSett();
        sett.m_StartValue = sett.m_CurrentValue = c.start;
        sett.m_EndValue = c.end;
        sett.m_Increment = c.increment;
        sett.m_bAutoIncrement = true;
        // With true the call forms the ID of the start value itself. The calls with false further
        // down step on by the increment first.
        bool more = sett.NextAutoID(true);
        for (const char16_t* id : c.ids) {
            ASSERT_TRUE(more);
            EXPECT_EQ(sett.GetPrimaryValue(), CString(id));
            // The answer tells whether there is another ID, so it turns false on the call after
            // the last one in the list.
            more = sett.NextAutoID(false);
        }
        EXPECT_EQ(more, c.endless);
        if (!c.endless) {
            EXPECT_FALSE(sett.m_bAutoIncrement);
            // The last ID is wiped when the numbering ends, so it cannot be given to a further
            // object by mistake.
            EXPECT_TRUE(sett.GetPrimaryValue().IsEmpty());
        }
    }
}

TEST_F(Digitize, ANewProjectsSettingsForNewObjects)
{
    const CDigitObjSett sett;
    EXPECT_FALSE(sett.m_bEnterData);
    EXPECT_FALSE(sett.m_bAutoIncrement);
    EXPECT_TRUE(sett.m_bCreateSeveral);
    EXPECT_EQ(sett.m_StartValue, 0.0);
    EXPECT_EQ(sett.m_EndValue, 10.0);
    EXPECT_EQ(sett.m_Increment, 1.0);
    EXPECT_EQ(sett.m_Prefix, u"A");
    EXPECT_EQ(sett.m_Suffix, u"Z");
    // A bare settings object knows no fields. The project's own settings hold one data value for
    // each of its fields.
    EXPECT_EQ(doc->GetDigitObjSett().GetDataCount(), doc->GetFieldCount());
}

TEST_F(Digitize, AutomaticIdsAndLabelsOfNewLines)
{
    CDigitObjSett& sett = doc->GetDigitObjSett();
    // A negative index means that no ID field is chosen, and the test then expects the IDs in
    // field 0.
    const int primary = doc->GetPrimaryIdField() < 0 ? 0 : doc->GetPrimaryIdField();
    const int other = primary == 0 ? 1 : 0;
    // one prototype on the ID field, one on a field left empty
    for (int field : {primary, other})
        sett.m_PolylineLabels.AddTail(
            new plotix_ui::CDrawPlineLabel(DPoint2(0, 0), DPoint2(0, 0), CTextAttr(), field, u"", 0, 1));
    sett.m_StartValue = sett.m_CurrentValue = 0;
    // The range 0 to 1 holds two IDs, one for each round of the loop below.
    sett.m_EndValue = 1;
    sett.m_Increment = 1;
    sett.m_bAutoIncrement = true;
    ASSERT_TRUE(sett.NextAutoID(true));

    auto* tool = Start<CToolPolyPt>(ID_TOOL_POLYLINE);
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(Pane(0), u"Digitizing- A0Z");
    for (int round = 0; round < 2; ++round) {
        Click(10000, 10000 + round * 3000);
        Click(14000, 10000 + round * 3000);
        Key(VK_RETURN);
    }
    const std::vector<CDrawObject*> lines = Objects();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->GetAttribute(primary), u"A0Z");
    EXPECT_EQ(lines[1]->GetAttribute(primary), u"A1Z");
    for (CDrawObject* line : lines) {
        // There are two prototypes but one label: the field of the other one is empty, and an
        // empty text gets no label.
        ASSERT_EQ(line->GetLabels().GetCount(), 1);
        auto* label = dynamic_cast<CDrawLabel*>(line->GetLabels().GetFirstObject());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->GetText(), line->GetAttribute(primary));
    }
    // the range is used up: the tool has ended
    EXPECT_NE(doc->GetTool()->GetToolId(), ID_TOOL_POLYLINE);
}

// --- symbols and texts

TEST_F(Digitize, SymbolsByMouseAndByTablet)
{
    // Both commands start a tool with the same ID. What differs is the polygon marker flag on the
    // objects it makes.
    for (UINT command : {static_cast<UINT>(ID_TOOL_SYMBOL), static_cast<UINT>(ID_POLYGON_MARKER)}) {
        SCOPED_TRACE(command);
        doc->m_DispList.DeleteAllUndoable(nullptr);
        auto* tool = Start<CMarkerTool>(command);
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(tool->GetToolId(), ID_TOOL_SYMBOL);
        const int undo = UndoCount();
        // outside the page nothing happens; its edge counts as inside
        const CRect page = doc->GetPageRect();
        // The tool is called directly with logical points, because a trip through client pixels
        // could round away the single unit that separates inside from outside.
        tool->OnLButtonDown(view.get(), MK_LBUTTON, CPoint(page.left - 1, page.top + 100));
        EXPECT_TRUE(Objects().empty());
        tool->OnLButtonDown(view.get(), MK_LBUTTON, CPoint(page.left, page.top + 100));
        ASSERT_EQ(Objects().size(), 1u);
        EXPECT_EQ(UndoCount(), undo + 1);
        EXPECT_EQ(doc->GetUndoList().GetHead()->GetCode(), UNDO_CREATION);
        // the tablet's press places one without an undo step
        tool->OnTabletPoint(view.get(), DPoint2(page.left + 500.7, page.top + 500.2), TB_DIGITIZE);
        ASSERT_EQ(Objects().size(), 2u);
        // The symbol is there but the number of undo steps has not changed, unlike after the mouse
        // click.
        EXPECT_EQ(UndoCount(), undo + 1);
        // The fractions .7 and .2 are both cut off, as they are for the vertices of the polyline
        // tool.
        EXPECT_EQ(Vertices(Objects()[1])[0], CPoint(page.left + 500, page.top + 500));
        for (CDrawObject* obj : Objects()) {
            auto* marker = dynamic_cast<CDrawMarker*>(obj);
            ASSERT_NE(marker, nullptr);
            EXPECT_EQ(marker->GetPolygonMarker(), command == ID_POLYGON_MARKER ? 1 : 0);
        }
        Key(VK_ESCAPE);
    }
}

TEST_F(Digitize, SymbolToolEndsAfterOneWithoutCreateSeveral)
{
    doc->GetDigitObjSett().m_bCreateSeveral = false;
    auto* tool = Start<CMarkerTool>(ID_TOOL_SYMBOL);
    ASSERT_NE(tool, nullptr);
    Click(10000, 10000);
    EXPECT_EQ(Objects().size(), 1u);
    EXPECT_NE(doc->GetTool()->GetToolId(), ID_TOOL_SYMBOL);
    // Polygon Marker while the symbol tool is on ends it and starts the marker tool
    tool = Start<CMarkerTool>(ID_TOOL_SYMBOL);
    ASSERT_NE(tool, nullptr);
    // The running tool has the same ID as the one asked for, so the tool must be replaced by the
    // command's mode and not kept because the IDs match.
    Command(ID_POLYGON_MARKER);
    auto* marker = dynamic_cast<CMarkerTool*>(doc->GetTool());
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->GetMode(), CMarkerTool::POLYGON_MARKERS);
}

TEST_F(Digitize, TextToolEndsWhenTheEditorIsCancelledUnlessSticky)
{
    for (bool sticky : {false, true}) {
        SCOPED_TRACE(sticky);
        Command(ID_TOOL_TEXT);
        ASSERT_EQ(doc->GetTool()->GetToolId(), ID_TOOL_TEXT);
        if (sticky) Command(ID_TOOL_MAKE_STICKY);
        const CRect page = doc->GetPageRect();
        // outside: no editor, the tool stays
        doc->GetTool()->OnLButtonDown(view.get(), MK_LBUTTON, CPoint(page.left - 1, page.top));
        EXPECT_EQ(doc->GetTool()->GetToolId(), ID_TOOL_TEXT);
        // The answer is Cancel, and it is set up before the click that opens the modal editor.
        AnswerNextModal(false);
        Click(page.left + 1000, page.top + 1000);
        EXPECT_TRUE(Objects().empty());
        // A cancelled editor ends an ordinary text tool, while a sticky one is still there for the
        // next click.
        EXPECT_EQ(doc->GetTool()->GetToolId() == ID_TOOL_TEXT, sticky);
        // Esc ends even a sticky tool, which leaves the stack as it was found.
        if (sticky) Key(VK_ESCAPE);
    }
}

// --- panning and zooming

TEST_F(Digitize, PanDragsTheViewAndStaysUntilPanAgain)
{
    // zoomed in, so that the page reaches past the window on every side
    ZoomActiveView(L(150, 150), 8);
    Command(ID_TOOL_PAN);
    auto* pan = dynamic_cast<CPanTool*>(doc->GetTool());
    ASSERT_NE(pan, nullptr);
    // The second drag shows that the tool survives the first one and starts again from the
    // position that drag has left.
    for (int drag = 0; drag < 2; ++drag) {
        int x0 = 0, y0 = 0;
        double zoom = 0;
        view->GetZoomState(&x0, &y0, &zoom);
        view->OnLButtonDown(MK_LBUTTON, CPoint(100, 100));
        EXPECT_TRUE(pan->IsDragging());
        // The cursor changes to the grabbing one for as long as the button is down and changes
        // back on release.
        EXPECT_EQ(doc->m_hCursor, pan->GetGrabCursor());
        view->OnMouseMove(MK_LBUTTON, CPoint(130, 90));
        view->OnLButtonUp(0, CPoint(130, 90));
        int x1 = 0, y1 = 0;
        double zoom1 = 0;
        view->GetZoomState(&x1, &y1, &zoom1);
        // The view's offset moves by the mouse's own way in pixels: 130 - 100 = 30 across and 90 -
        // 100 = -10 down.
        EXPECT_EQ(x1 - x0, 30);
        EXPECT_EQ(y1 - y0, -10);
        EXPECT_EQ(zoom1, zoom);
        EXPECT_EQ(doc->GetTool(), pan);
        EXPECT_EQ(doc->m_hCursor, pan->GetCursor());
    }
    Command(ID_TOOL_PAN);
    EXPECT_NE(doc->GetTool()->GetToolId(), ID_TOOL_PAN);
    // Pan, then Polyline: the pan tool goes and the polyline tool comes
    Command(ID_TOOL_PAN);
    // Counted with the pan tool on the stack. An equal count after the next command means that one
    // tool went and one came, so nothing was stacked on top of pan.
    const int count = doc->GetToolCount();
    Command(ID_TOOL_POLYLINE);
    EXPECT_EQ(doc->GetToolCount(), count);
    EXPECT_EQ(doc->GetTool()->GetToolId(), ID_TOOL_POLYLINE);
}

TEST_F(Digitize, ZoomActiveViewDoublesAboutThePointUpToTheCap)
{
    const CPoint p(12000, 11000);
    const double before = view->GetZoom();
    ZoomActiveView(p, 2);
    EXPECT_DOUBLE_EQ(view->GetZoom(), before * 2);
    CRect client;
    view->GetClientRect(&client);
    const CPoint at = Client(p.x, p.y);
    // The point asked for ends up in the middle of the window, up to one pixel of rounding.
    EXPECT_NEAR(at.x, client.CenterPoint().x, 1);
    EXPECT_NEAR(at.y, client.CenterPoint().y, 1);
    // a zoom past the view's cap is refused
    ZoomActiveView(p, 1e12);
    // The request is dropped as a whole and not cut down to the cap, so the zoom keeps the value
    // of the first call.
    EXPECT_DOUBLE_EQ(view->GetZoom(), before * 2);
}

int g_inits = 0;
void CountInit(const char16_t*, bool) { ++g_inits; }
void NoShutdown() {}

TEST(CrsLibraryGuard, IsTheOneGuardAndInitialisesOnce)
{
    EXPECT_EQ(&GetCrsLibraryGuard(), &GetGcsLibraryGuard());
    // The guard is shared by the whole program, so its state is remembered here and put back at
    // the end for the tests that follow.
    const bool wasInitialized = GcsLibraryGuard::IsInitialized();
    GcsLibraryGuard::SetLibraryCalls(&CountInit, &NoShutdown);
    GetCrsLibraryGuard().Shutdown();
    g_inits = 0;
    GetCrsLibraryGuard().Initialize();
    GetCrsLibraryGuard().Initialize();
    // Of the two calls just the first reaches the library; the second finds the guard already
    // initialised.
    EXPECT_EQ(g_inits, 1);
    EXPECT_TRUE(GcsLibraryGuard::IsInitialized());
    GetCrsLibraryGuard().Shutdown();
    GcsLibraryGuard::SetLibraryCalls(nullptr, nullptr);
    if (wasInitialized) GetCrsLibraryGuard().Initialize();
}

}  // namespace
