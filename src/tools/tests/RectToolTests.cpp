// The rectangle tool: a drag in either direction and two tablet corners in
// either order give the same five vertices; a press outside the page and a
// release that ends no drag make nothing.
#include "ToolsFixture.h"

#include <winapi/VirtualKeys.h>
#include "tools/RectTool.h"

namespace {

class RectTool : public ToolsFixture {
protected:
    CRectTool* Push()
    {
        Command(ID_TOOL_RECTANGLE);
        auto* tool = dynamic_cast<CRectTool*>(doc->GetTool());
        EXPECT_NE(tool, nullptr);
        return tool;
    }
    // A drag between two logical points through the view, as the mouse does it.
    void Drag(CPoint from, CPoint to)
    {
        view->LogicalToClient(&from, 1);
        view->LogicalToClient(&to, 1);
        view->OnLButtonDown(MK_LBUTTON, from);
        view->OnMouseMove(MK_LBUTTON, CPoint((from.x + to.x) / 2, (from.y + to.y) / 2));
        view->OnLButtonUp(0, to);
    }
};

TEST_F(RectTool, EitherDragDirectionGivesTheSameVertices)
{
    Push();
    Drag(CPoint(10000, 8000), CPoint(14000, 12000));
    Drag(CPoint(14000, 12000), CPoint(10000, 8000));
    const std::vector<CDrawObject*> objects = Objects();
    ASSERT_EQ(objects.size(), 2u);
    const std::vector<CPoint> first = Vertices(objects[0]);
    ASSERT_EQ(first.size(), 5u);
    EXPECT_EQ(first, Vertices(objects[1]));
    // left-bottom, left-top, right-top, right-bottom, left-bottom
    EXPECT_EQ(first[0], first[4]);
    EXPECT_EQ(first[0].x, first[1].x);
    EXPECT_LT(first[1].y, first[0].y);
    EXPECT_EQ(first[1].y, first[2].y);
    EXPECT_LT(first[1].x, first[2].x);
    EXPECT_EQ(first[2].x, first[3].x);
    EXPECT_NEAR(first[0].x, 10000, 150);
    EXPECT_NEAR(first[2].y, 8000, 150);
}

TEST_F(RectTool, TabletCornersInEitherOrderGiveTheSameRectangle)
{
    CRectTool* tool = Push();
    const std::vector<CPoint> expected = {{10000, 12000}, {10000, 8000}, {14000, 8000}, {14000, 12000}, {10000, 12000}};
    tool->OnTabletPoint(view.get(), DPoint2(10000, 12000), TB_DIGITIZE);
    EXPECT_FALSE(tool->IsWaitingForFirstCorner());
    // moves and other functions do nothing
    tool->OnTabletPoint(view.get(), DPoint2(12000, 9000), TB_NOTHING);
    tool->OnTabletPoint(view.get(), DPoint2(12000, 9000), TB_UNDO);
    tool->OnTabletPoint(view.get(), DPoint2(14000, 8000), TB_DIGITIZE);
    EXPECT_TRUE(tool->IsWaitingForFirstCorner());
    tool->OnTabletPoint(view.get(), DPoint2(14000, 8000), TB_DIGITIZE);
    tool->OnTabletPoint(view.get(), DPoint2(10000, 12000), TB_DIGITIZE);
    const std::vector<CDrawObject*> objects = Objects();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(Vertices(objects[0]), expected);
    EXPECT_EQ(Vertices(objects[1]), expected);
}

TEST_F(RectTool, NoRectangleWithoutADragThatStartedOnThePage)
{
    Push();
    Drag(CPoint(10000, 8000), CPoint(14000, 12000));
    ASSERT_EQ(Objects().size(), 1u);
    // outside the page (2500 .. 27500): no drag, and its release adds no copy
    Drag(CPoint(1000, 1000), CPoint(14000, 12000));
    CPoint release(12000, 12000);
    view->LogicalToClient(&release, 1);
    view->OnLButtonUp(0, release);
    EXPECT_EQ(Objects().size(), 1u);
    // a click without moving makes an empty rectangle: nothing
    Drag(CPoint(10000, 8000), CPoint(10000, 8000));
    EXPECT_EQ(Objects().size(), 1u);
}

TEST_F(RectTool, StreamModeIsOffWhileTheToolLives)
{
    doc->m_WintabButton.SetStreamMode(1);
    Push();
    EXPECT_EQ(doc->m_WintabButton.GetStreamMode(), 0);
    // any other command ends the tool and goes on
    Command(ID_TOOL_CIRCLE);
    EXPECT_EQ(doc->GetTool()->GetToolId(), ID_TOOL_CIRCLE);
    EXPECT_EQ(doc->m_WintabButton.GetStreamMode(), 0);
    view->OnKeyDown(VK_ESCAPE, 1, 0);
    EXPECT_EQ(doc->m_WintabButton.GetStreamMode(), 1);
    EXPECT_EQ(doc->GetTool()->GetToolId(), ID_TOOL_SELECT);
}

}  // namespace
