// The circle tool: its vertices by angle step, the circle through three
// points, points on one line, the settings of the Circle command and the
// stream mode it switches off.
#include "ToolsFixture.h"

#include "tools/CircleTool.h"

#include <cmath>
#include <winapi/VirtualKeys.h>

namespace {

// The tests use the tool in two ways: pushed on the document, where prompts, objects and the undo
// list can be watched, or built on the stack when the geometry alone is wanted.
class CircleTool : public ToolsFixture {
protected:
    CCircleTool* Push(int mode, float step)
    {
        // No test deletes a pushed tool, so the returned pointer is good for use just until a
        // command, Esc or FreeContents ends the tool.
        auto* tool = new CCircleTool(mode, step);
        doc->PushTool(tool);
        return tool;
    }
    // Goes straight to the tool and not through the view, so no pixel rounding creeps in: a centre
    // at (15000, 15000) and a click at (15000, 17000) give a radius of exactly 2000.
    void Click(CCircleTool* tool, int x, int y) { tool->OnLButtonDown(view.get(), MK_LBUTTON, CPoint(x, y)); }
};

// The vertex count does not follow from 360 / step + 1: a step of 1 gives 361 with the closing
// vertex, but 0.5 gives 720 where that formula says 721.
TEST_F(CircleTool, VerticesFollowTheAngleStepFromZeroThroughAFullTurn)
{
    CCircleTool* tool = Push(CCircleTool::THREE_POINTS, 1.0f);
    tool->SetCircle(DPoint2(15000, 15000), 5000);
    tool->BuildCircle();
    const CArray<CPoint>& v = tool->GetVertices();
    // 0, 1, ... 360 degrees: the last lands next to the first
    ASSERT_EQ(v.GetSize(), 361);
    EXPECT_EQ(v[0], CPoint(20000, 15000));
    // The computed sine of a full turn is a hair below zero, so y lies just under 15000 and the
    // cut to an integer makes it 14999.
    EXPECT_EQ(v[360], CPoint(20000, 14999));

    CCircleTool half(CCircleTool::THREE_POINTS, 0.5f);
    half.SetCircle(DPoint2(15000, 15000), 5000);
    half.BuildCircle();
    // 0 to 359.5 degrees only
    ASSERT_EQ(half.GetVertices().GetSize(), 720);
    const double last = 359.5 * 3.14159265358979323846 / 180;
    // The expected point is cut to integers with the same cast as the vertices; rounding to
    // nearest could differ by one.
    EXPECT_EQ(half.GetVertices()[719], CPoint(static_cast<int>(15000 + std::cos(last) * 5000),
                                             static_cast<int>(15000 + std::sin(last) * 5000)));

    // a small circle keeps no vertex twice in a row
    CCircleTool small(CCircleTool::THREE_POINTS, 1.0f);
    // The circumference is about 63 units, so many of the 361 angles fall on the same whole point
    // as their neighbour and must be dropped.
    small.SetCircle(DPoint2(1000, 1000), 10);
    small.BuildCircle();
    const CArray<CPoint>& s = small.GetVertices();
    EXPECT_LT(s.GetSize(), 361);
    for (int i = 1; i < s.GetSize(); ++i) EXPECT_NE(s[i], s[i - 1]);
}

TEST_F(CircleTool, ThreePointsGiveTheirCircleWhateverTheChords)
{
    // The points all lie on the circle of radius 5000 around (12000, 12000), at offsets such as
    // (3000, 4000) and (-5000, 0). The vertical and horizontal chords are those for which a slope,
    // or the slope of the perpendicular, does not exist.
    struct Case {
        const char* name;
        CPoint p0, p1, p2;
    } cases[] = {
        {"vertical chord", {15000, 16000}, {15000, 8000}, {7000, 12000}},
        {"horizontal chord", {15000, 16000}, {9000, 16000}, {17000, 12000}},
        {"oblique chords", {17000, 12000}, {12000, 17000}, {9000, 8000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCircleTool tool(CCircleTool::THREE_POINTS, 1.0f);
        tool.SetInputPoints(c.p0, c.p1, c.p2);
        ASSERT_TRUE(tool.CircleFromThreePoints());
        EXPECT_NEAR(tool.GetCenter().x, 12000, 1e-6);
        EXPECT_NEAR(tool.GetCenter().y, 12000, 1e-6);
        EXPECT_NEAR(tool.GetRadius(), 5000, 1e-6);
    }
    DPoint2 out;
    // Both lines run in direction (1, 1), so they are parallel and there is no point to return.
    EXPECT_FALSE(LineIntersection(DPoint2(0, 0), DPoint2(1, 1), DPoint2(0, 1), DPoint2(1, 2), out));
    ASSERT_TRUE(LineIntersection(DPoint2(0, 0), DPoint2(2, 2), DPoint2(0, 2), DPoint2(2, 0), out));
    EXPECT_EQ(out, DPoint2(1, 1));
}

TEST_F(CircleTool, PointsOnOneLineMakeNoCircleAndInputStartsAgain)
{
    CCircleTool* tool = Push(CCircleTool::THREE_POINTS, 1.0f);
    EXPECT_EQ(Pane(2), u"Digitize first point on circle");
    Click(tool, 10000, 10000);
    EXPECT_EQ(Pane(2), u"Digitize second point on circle");
    Click(tool, 11000, 11000);
    EXPECT_EQ(Pane(2), u"Digitize third point on circle");
    // The third point also has x equal to y, so no circle passes through the three. The tool drops
    // all its input instead of waiting for a better third point.
    Click(tool, 12000, 12000);
    EXPECT_TRUE(Objects().empty());
    EXPECT_EQ(tool->GetInputCount(), 0);
    EXPECT_NE(Pane(2).Find(u"one line"), -1);

    // The same tool must accept a full new set of points after the refusal, without being pushed
    // again.
    Click(tool, 17000, 12000);
    Click(tool, 12000, 17000);
    Click(tool, 9000, 8000);
    ASSERT_EQ(Objects().size(), 1u);
    EXPECT_EQ(doc->GetUndoList().GetHead()->GetCode(), 7312);
    // "Create Several" keeps the tool for the next circle
    EXPECT_EQ(doc->GetTool(), tool);
    EXPECT_EQ(Pane(2), u"Digitize first point on circle");
}

TEST_F(CircleTool, CentreAndRadiusWithAZeroRadiusRefused)
{
    CCircleTool* tool = Push(CCircleTool::CENTER_RADIUS, 1.0f);
    EXPECT_EQ(Pane(2), u"Digitize circle center");
    Click(tool, 15000, 15000);
    EXPECT_EQ(Pane(2), u"Digitize radius");
    // a click on the centre: an internal error, the centre is kept
    EXPECT_TRUE(Contains(InternalError([&] { Click(tool, 15000, 15000); }), "Passert failed: m_Radius > 0.0"));
    EXPECT_EQ(tool->GetInputCount(), 1);
    Click(tool, 15000, 17000);
    ASSERT_EQ(Objects().size(), 1u);
    // The first vertex lies at angle 0, to the right of the centre, and not where the radius was
    // clicked.
    EXPECT_EQ(Vertices(Objects()[0]).front(), CPoint(17000, 15000));
}

TEST_F(CircleTool, TheCommandReadsTheSettingsAndStreamModeIsOffWhileTheToolLives)
{
    // The offset is the angle step in thousandths of a degree: 2500 gives 2.5. These steps are
    // exact in a float, so they can be compared for equality.
    struct Case {
        int offset, threePoint;
        float step;
        int mode;
    } cases[] = {{1000, 1, 1.0f, CCircleTool::THREE_POINTS},
                 {2500, 0, 2.5f, CCircleTool::CENTER_RADIUS},
                 {0, 1, 1.0f, CCircleTool::THREE_POINTS}};  // no step of 0: the vertices would never end
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        settings.SetSettingInt(u"Settings", u"Circle Offset", c.offset);
        settings.SetSettingInt(u"Settings", u"Circle ThreePt", c.threePoint);
        // Set again for each case, so that the 0 seen while the tool is current and the 1 seen
        // after it has ended both come from the tool.
        doc->m_WintabButton.SetStreamMode(1);
        Command(ID_TOOL_CIRCLE);
        auto* tool = dynamic_cast<CCircleTool*>(doc->GetTool());
        ASSERT_NE(tool, nullptr);
        EXPECT_EQ(tool->GetAngleStep(), c.step);
        EXPECT_EQ(tool->GetMode(), c.mode);
        EXPECT_EQ(doc->m_WintabButton.GetStreamMode(), 0);
        // the tool's own command leaves it drawing and is swallowed; another
        // command ends it; Esc ends the next
        Command(ID_TOOL_CIRCLE);
        EXPECT_EQ(doc->GetTool(), tool);
        Command(ID_TOOL_SELECT);
        EXPECT_EQ(doc->GetTool()->GetToolId(), ID_TOOL_SELECT);
        EXPECT_EQ(doc->m_WintabButton.GetStreamMode(), 1);
    }
    Command(ID_TOOL_CIRCLE);
    view->OnKeyDown(VK_ESCAPE, 1, 0);
    EXPECT_EQ(doc->GetTool()->GetToolId(), ID_TOOL_SELECT);
    EXPECT_EQ(doc->m_WintabButton.GetStreamMode(), 1);
}

TEST_F(CircleTool, EmptyingTheProjectWithTheToolCurrentLeavesNoTrace)
{
    // The stream mode must also come back when the document drops the tool itself, with no command
    // or Esc to end it first.
    doc->m_WintabButton.SetStreamMode(1);
    Command(ID_TOOL_CIRCLE);
    doc->FreeContents();
    EXPECT_EQ(doc->GetToolCount(), 0);
    EXPECT_TRUE(doc->GetLayerList().empty());
    EXPECT_EQ(doc->m_WintabButton.GetStreamMode(), 1);
}

}  // namespace
