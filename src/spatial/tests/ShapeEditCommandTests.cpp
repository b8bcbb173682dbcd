// Reshape, Free Rotate and Criteria Select as commands of the view: the
// reshape's undo step, the object back in its place and the select tool's
// id back on every path (an exception included), the enable rules.
#include "tools/tests/SelectToolsFixture.h"

#include "doc/undo/Undo.h"
#include "objects/BitmapBackdrop.h"
#include "objects/DrawPolyline.h"
#include "objects/Services.h"
#include "spatial/ShapeEditCommands.h"
#include "spatial/SpatialCommands.h"
#include "tools/RotateTool.h"

#include <mfcwnd/CmdUI.h>

#include <stdexcept>

namespace {

// Reshapes that fail the way an outside error would.
class ThrowingTools final : public IObjectTools {
public:
    bool CalcSpline(const DPoint2*, int, bool, DPoint2*, int, double) const override { return false; }
    bool ReshapePolyline(IObjectView*, const DMat2&, const DPoint2*, int, std::vector<DPoint2>&, bool) override
    {
        throw std::runtime_error("reshape failed");
    }
    bool ReshapePolygon(IObjectView*, const DMat2&, const DPoint2*, int, std::vector<DPoint2>&, bool) override
    {
        throw std::runtime_error("reshape failed");
    }
    bool ReshapePolygonParts(IObjectView*, const DMat2&, const DPoint2*, const std::vector<int>&, int,
                             std::vector<DPoint2>&, std::vector<int>&) override
    {
        throw std::runtime_error("reshape failed");
    }
};

class ShapeEditCommands : public SelectToolsFixture {
protected:
    void SetUp() override
    {
        SelectToolsFixture::SetUp();
        spatial::InstallSpatialCommands();
    }
    bool Enabled(UINT id)
    {
        CCmdUI ui;
        ui.m_nID = id;
        view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return ui.m_bEnabled;
    }
    std::vector<CDrawObject*> InOrder() const { return Objects(); }
};

TEST_F(ShapeEditCommands, ReshapeIsOneStepAndPutsTheObjectBackInItsPlace)
{
    CDrawPolygon* below = AddSquare(3000, 3000, 5000, 5000);
    CDrawPolygon* shape = AddSquare(8000, 8000, 14000, 14000);
    CDrawPolygon* above = AddSquare(20000, 20000, 22000, 22000);
    shape->Select(true);
    ASSERT_TRUE(Enabled(spatial::ID_RESHAPE));
    const CPoint corner = C(CPoint(14000, 8000)), to = C(CPoint(16000, 6000));
    UINT idDuring = 0;
    Script({[&] { idDuring = doc->GetTool()->GetToolId(); }, [&] { Press(corner); }, [&] { MoveTo(to, true); },
            [&] { Release(to); }, [&] { KeyPress(Qt::Key_Return); }});
    Command(spatial::ID_RESHAPE);
    EXPECT_TRUE(ScriptDone());
    EXPECT_EQ(idDuring, spatial::ID_RESHAPE);
    EXPECT_EQ(doc->GetTool()->GetToolId(), ID_TOOL_SELECT);
    EXPECT_EQ(InOrder(), (std::vector<CDrawObject*>{below, shape, above}));
    EXPECT_EQ(NewestUndoCode(), 7303);
    EXPECT_EQ(UndoCount(), 1);
    const CPoint moved = L(to.x, to.y);
    EXPECT_EQ(shape->GetLogicalPoints()[1], DPoint2(moved.x, moved.y));
    // undo puts the corner back
    view->OnEditUndo();
    EXPECT_EQ(shape->GetLogicalPoints()[1], DPoint2(14000, 8000));
}

TEST_F(ShapeEditCommands, AReshapeThatChangesNothingLeavesNoStep)
{
    CDrawPolyline* line = nullptr;
    {
        const DPoint2 pts[3] = {DPoint2(6000, 6000), DPoint2(9000, 9000), DPoint2(12000, 6000)};
        line = CDrawPolyline::CDrawPolylineFromArrays(pts, pts, 3, doc->GetDefaultLineAttr(), 1);
        List().AddTail(line);
        line->Select(true);
    }
    // a step undone first leaves a redo step; the reshape's step empties the
    // redo list, and dropping it keeps it empty
    doc->AddUndo(UNDO_MOVE, nullptr, view.get(), nullptr);
    view->OnEditUndo();
    ASSERT_EQ(doc->GetRedoList().GetCount(), 1);
    Script({[&] { KeyPress(Qt::Key_Escape); }});
    Command(spatial::ID_RESHAPE);
    EXPECT_EQ(UndoCount(), 0);
    EXPECT_TRUE(doc->GetRedoList().IsEmpty());
    EXPECT_EQ(List().GetHeadPosition() ? List().GetFirstObject() : nullptr, line);
    EXPECT_EQ(doc->GetTool()->GetToolId(), ID_TOOL_SELECT);
}

TEST_F(ShapeEditCommands, AnExceptionInTheReshapeStillPutsEverythingBack)
{
    CDrawPolygon* below = AddSquare(3000, 3000, 5000, 5000);
    CDrawPolygon* shape = AddSquare(8000, 8000, 14000, 14000);
    shape->Select(true);
    ThrowingTools throwing;
    IObjectTools* installed = objsvc::GetTools();
    objsvc::SetTools(&throwing);
    EXPECT_THROW(spatial::OnReshape(*view), std::runtime_error);
    objsvc::SetTools(installed);
    EXPECT_EQ(InOrder(), (std::vector<CDrawObject*>{below, shape}));
    EXPECT_EQ(doc->GetTool()->GetToolId(), ID_TOOL_SELECT);
}

TEST_F(ShapeEditCommands, EnableRulesOfReshapeAndFreeRotate)
{
    CDrawPolygon* shape = AddSquare(8000, 8000, 14000, 14000);
    CDrawPolygon* other = AddSquare(16000, 16000, 18000, 18000);
    EXPECT_FALSE(Enabled(spatial::ID_RESHAPE));
    EXPECT_FALSE(Enabled(spatial::ID_FREE_ROTATE_COMMAND));
    shape->Select(true);
    EXPECT_TRUE(Enabled(spatial::ID_RESHAPE));
    EXPECT_TRUE(Enabled(spatial::ID_FREE_ROTATE_COMMAND));
    other->Select(true);
    EXPECT_FALSE(Enabled(spatial::ID_RESHAPE));  // exactly one
    shape->m_wStatus |= STATUS_REAL_INVALID;
    EXPECT_FALSE(Enabled(spatial::ID_FREE_ROTATE_COMMAND));  // the first selected is invalid
    shape->m_wStatus &= static_cast<WORD>(~STATUS_REAL_INVALID);
    // a selected image is never rotated by hand, even beside an invalid object
    auto* image = new CBitmapBackdrop;
    image->GetWorkingImage().GetWritableBitmap()->Create(4, 4, pxm::CF_BGRA32);
    image->GetWorkingImage().CommitAll(nullptr);
    List().AddTail(image);
    image->Select(true);
    other->m_wStatus |= STATUS_REAL_INVALID;
    EXPECT_FALSE(Enabled(spatial::ID_FREE_ROTATE_COMMAND));
    // Criteria Select is always there
    EXPECT_TRUE(Enabled(spatial::ID_CRITERIA_SELECT));
    // Free Rotate pushes its tool and shows a check mark
    image->Deselect();
    other->m_wStatus &= static_cast<WORD>(~STATUS_REAL_INVALID);
    Command(spatial::ID_FREE_ROTATE_COMMAND);
    EXPECT_EQ(doc->GetTool()->GetToolId(), ID_FREE_ROTATE);
    CCmdUI ui;
    ui.m_nID = spatial::ID_FREE_ROTATE_COMMAND;
    view->OnCmdMsg(ui.m_nID, CN_UPDATE_COMMAND_UI, &ui, nullptr);
    EXPECT_EQ(ui.m_nCheck, 1);
    // the command again ends the tool and is swallowed
    Command(spatial::ID_FREE_ROTATE_COMMAND);
    EXPECT_EQ(doc->GetTool()->GetToolId(), ID_TOOL_SELECT);
}

}  // namespace
