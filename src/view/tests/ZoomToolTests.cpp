// The zoom tools: clicks, real-time drags, their undo steps and their
// command filter.
#include "ViewTestSupport.h"

#include "view/ZoomTool.h"

#include <mfcwnd/CmdUI.h>

#include <gtest/gtest.h>

namespace {

CPoint Logical(const ViewWorld& world, int x, int y)
{
    CPoint p(x, y);
    world.view->ClientToLogical(&p, 1);
    return p;
}

int Steps(ViewWorld& world) { return static_cast<int>(world.doc->GetUndoList().GetCount()); }

}  // namespace

TEST(ZoomTools, RealTimeDragOfHalfTheHeightZoomsBy175AndBack)
{
    ViewWorld world(300, 300);
    auto* tool = new CZoomRealtimeTool();
    world.doc->PushTool(tool);
    EXPECT_TRUE(tool->m_bSticky);
    // room to zoom out before the fit rule takes over
    world.view->CenterAndZoom(CPoint(15000, 15000), world.view->GetZoom() * 4);
    const double z0 = world.view->GetZoom();
    const int steps = Steps(world);
    tool->OnLButtonDown(world.view.get(), 0, Logical(world, 150, 150));
    EXPECT_EQ(Steps(world), steps + 1);

    struct Case {
        int y;
        double factor;
    };
    for (Case c : {Case{0, 1.75}, Case{150, 1.0}, Case{300, 1 / 1.75}, Case{150, 1.0}}) {
        tool->OnMouseMove(world.view.get(), 0, Logical(world, 150, c.y));
        EXPECT_NEAR(world.view->GetZoom(), z0 * c.factor, 1e-9 * z0) << c.y;
    }
    tool->OnLButtonUp(world.view.get(), 0, Logical(world, 150, 150));
    EXPECT_EQ(world.doc->GetTool(), tool) << "sticky";
}

TEST(ZoomTools, ClicksZoomOnThePageAndARefusedZoomStillRecordsItsStep)
{
    ViewWorld world(300, 300);
    auto* tool = new CZoomInOutTool(ID_TOOL_ZOOM_IN);
    world.doc->PushTool(tool);
    const double z0 = world.view->GetZoom();
    int steps = Steps(world);

    tool->OnLButtonDown(world.view.get(), 0, CPoint(100, 100));  // outside the page
    EXPECT_EQ(Steps(world), steps);
    EXPECT_EQ(world.view->GetZoom(), z0);

    tool->OnLButtonDown(world.view.get(), 0, CPoint(2500, 2500));  // its corner
    EXPECT_DOUBLE_EQ(world.view->GetZoom(), 2 * z0);
    EXPECT_EQ(Steps(world), ++steps);

    // up to the cap, then once more: refused, and still one step
    double last = 0;
    for (int i = 0; i < 80 && world.view->GetZoom() != last; ++i) {
        last = world.view->GetZoom();
        tool->OnLButtonDown(world.view.get(), 0, CPoint(15000, 15000));
    }
    ASSERT_EQ(world.view->GetZoom(), last) << "the zoom cap";
    steps = Steps(world);
    tool->OnLButtonDown(world.view.get(), 0, CPoint(15000, 15000));
    EXPECT_EQ(world.view->GetZoom(), last);
    EXPECT_EQ(Steps(world), std::min(steps + 1, world.doc->GetUndoLevels()));
}

TEST(ZoomTools, CommandsEndTheToolAndTheStickyCommandKeepsIt)
{
    ViewWorld world;
    world.doc->PushStandardTool(CPlotixDoc::TOOL_SELECT);
    CTool* select = world.doc->GetTool();

    // the tool's own command switches it off and starts nothing
    world.view->OnCmdMsg(ID_TOOL_ZOOM_IN, CN_COMMAND, nullptr, nullptr);
    ASSERT_NE(world.doc->GetTool(), select);
    EXPECT_EQ(world.doc->GetTool()->GetToolId(), static_cast<UINT>(ID_TOOL_ZOOM_IN));
    world.view->OnCmdMsg(ID_TOOL_ZOOM_IN, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(world.doc->GetTool(), select);

    // another zoom command ends it and starts its own tool
    world.view->OnCmdMsg(ID_TOOL_ZOOM_IN, CN_COMMAND, nullptr, nullptr);
    world.view->OnCmdMsg(ID_TOOL_ZOOM_OUT, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(world.doc->GetTool()->GetToolId(), static_cast<UINT>(ID_TOOL_ZOOM_OUT));

    // the toolbar's double-click keeps it current
    CTool* zoomOut = world.doc->GetTool();
    zoomOut->m_bSticky = false;
    EXPECT_TRUE(zoomOut->OnCommand(world.view.get(), ID_TOOL_MAKE_STICKY));
    EXPECT_TRUE(zoomOut->m_bSticky);
    EXPECT_EQ(world.doc->GetTool(), zoomOut);

    // Esc ends the real-time tool
    world.doc->PushTool(new CZoomRealtimeTool());
    world.doc->GetTool()->OnKeyDown(world.view.get(), 27, 1, 0);
    EXPECT_EQ(world.doc->GetTool(), zoomOut);
}
