// The select tool through the view's window: picking over overlapping
// objects (plain, Ctrl cycling, Shift), arming a drag inside the selection's
// frame, drags below and at the threshold with the offset taken after it,
// page clamping, backdrops that never move, the "Move" undo step, the
// rubber band and the block variant; and free rotate.
#include "SelectToolsFixture.h"

#include "objects/BitmapBackdrop.h"
#include "objects/DrawMText.h"
#include "objects/DrawText.h"
#include "objects/TextAttr.h"
#include "tools/RotateTool.h"

#include <set>
#include <winapi/VirtualKeys.h>


namespace {

class SelectTool : public SelectToolsFixture {
protected:
    CSelectTool* Tool() { return dynamic_cast<CSelectTool*>(doc->GetTool()); }
    std::vector<CDrawObject*> Selected()
    {
        std::vector<CDrawObject*> out;
        for (CDrawObject* o = List().GetFirstSelected(); o; o = List().GetNextSelected(o)) out.push_back(o);
        return out;
    }
    CPoint Origin(const CDrawObject* obj) { return CPoint(obj->GetBounds().left, obj->GetBounds().top); }
};

TEST_F(SelectTool, TheSelectToolIsAtTheBottomAndEscNeverEndsIt)
{
    ASSERT_NE(Tool(), nullptr);
    EXPECT_EQ(Tool()->GetToolId(), ID_TOOL_SELECT);
    KeyPress(Qt::Key_Escape);
    view->OnKeyDown(VK_ESCAPE, 1, 0);
    ASSERT_NE(Tool(), nullptr);
    EXPECT_EQ(doc->GetToolCount(), 1);
}

TEST_F(SelectTool, PickingOverThreeCandidates)
{
    // The press at P has all three within its pick box; A (bottom) is the
    // nearest, then C (top), then B.
    const CPoint P(15000, 15000);
    CDrawPolygon* a = AddSquare(15500, 14000, 17000, 16000);  // 500 away
    CDrawPolygon* b = AddSquare(18000, 14000, 19000, 16000);  // 3000 away
    CDrawPolygon* c = AddSquare(16500, 14000, 18000, 16000);  // 1500 away
    const CPoint at = C(P);
    // a plain click takes the nearest of all
    Click(at);
    EXPECT_EQ(Selected(), std::vector<CDrawObject*>{a});
    EXPECT_EQ(view->m_pLastPicked, a);
    // Ctrl: the pick goes on from the last one, and round to the nearest of
    // all when none is left after it
    std::set<CDrawObject*> seen{a};
    for (int i = 0; i < 4; ++i) {
        CDrawObject* last = view->m_pLastPicked;
        CDrawObject* expected = List().FindObjectAtPoint(last, P);
        if (!expected) expected = List().FindObjectAtPoint(nullptr, P);
        Click(at, Qt::ControlModifier);
        EXPECT_EQ(Selected(), std::vector<CDrawObject*>{expected});
        EXPECT_EQ(view->m_pLastPicked, expected);
        seen.insert(expected);
    }
    // Shift removes a selected object and adds an unselected one
    List().DeselectAll();
    a->Select(true);
    b->Select(true);
    view->m_pLastPicked = nullptr;
    Click(at, Qt::ShiftModifier);  // the nearest, a, is selected: it goes
    EXPECT_EQ(Selected(), std::vector<CDrawObject*>{b});
    view->m_pLastPicked = nullptr;
    Click(at, Qt::ShiftModifier);  // a again, now added
    EXPECT_EQ(Selected(), (std::vector<CDrawObject*>{a, b}));
    EXPECT_FALSE(c->IsSelected());
}

TEST_F(SelectTool, APressInsideTheSelectionsFrameArmsADragAndKeepsTheSelection)
{
    CDrawPolygon* big = AddSquare(5000, 5000, 14000, 14000);
    CDrawPolygon* small = AddSquare(9000, 9000, 10000, 10000);  // on top, inside the frame
    Click(C(CPoint(5000, 10000)));
    ASSERT_EQ(Selected(), std::vector<CDrawObject*>{big});
    Press(C(CPoint(9500, 9500)));
    EXPECT_EQ(Selected(), std::vector<CDrawObject*>{big});
    EXPECT_FALSE(small->IsSelected());
    EXPECT_EQ(Tool()->GetDragState(), CSelectTool::DRAG_ARMED);
    Release(C(CPoint(9500, 9500)));
    // a click on empty ground drops the selection
    ScopedErrorReporterFlags quiet(plotix_err::CErrorReporter::FLAG_SHOW_BOXES, 0);
    Script({[&] { Release(C(CPoint(26000, 26000))); }});
    Press(C(CPoint(26000, 26000)));
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(Tool()->GetDragState(), CSelectTool::DRAG_IDLE);
}

TEST_F(SelectTool, DragsMoveByTheWayAfterTheThreshold)
{
    struct Case {
        const char* what;
        int threshold;
        int travel;  // pixels beyond the threshold's point
        bool moves;
    };
    const Case cases[] = {
        {"polygon", 15, 0, false}, {"polygon", 15, 20, true}, {"text", 10, 0, false},
        {"text", 10, 20, true},    {"mtext", 10, 20, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // each case on its own: no steps, no objects left from the last
        while (!doc->GetUndoList().IsEmpty()) delete doc->GetUndoList().RemoveHead();
        while (CDrawObject* old = List().GetFirstObject()) List().DeleteObject(old);
        CDrawObject* obj = nullptr;
        const DPoint2 at(10000, 10000);
        if (std::string(c.what) == "polygon") {
            obj = AddSquare(9000, 9000, 11000, 11000);
        } else if (std::string(c.what) == "text") {
            obj = new CDrawText(at, at, CTextAttr(), 0, 1, u"abc", 1.0);
            obj->RecalcBounds();
            List().AddTail(obj);
        } else {
            const plotix::MtxArrayLegacy text(u"abc", u"DejaVu Sans", 12, shr::Color4b(0, 0, 0), 0, 4);
            obj = new CDrawMText(at, at, &text);
            obj->SetLayer(1);
            obj->RecalcBounds();
            List().AddTail(obj);
        }
        // a multi-line text reaches far beyond its anchor: press near the anchor
        const CPoint start = C(CPoint(obj->GetBounds().left + 10, obj->GetBounds().top + 10));
        const CPoint before = Origin(obj);
        Press(start);
        ASSERT_TRUE(obj->IsSelected());
        EXPECT_EQ(Tool()->GetDragThreshold(), c.threshold);
        // one pixel short of the threshold: nothing yet
        MoveTo(start + CPoint(c.threshold - 1, 0), true);
        EXPECT_EQ(Tool()->GetDragState(), CSelectTool::DRAG_ARMED);
        MoveTo(start + CPoint(c.threshold, 0), true);
        EXPECT_EQ(Tool()->GetDragState(), CSelectTool::DRAG_DRAGGING);
        const int undo = UndoCount();
        const CPoint end = start + CPoint(c.threshold + c.travel, 0);
        MoveTo(end, true);
        Release(end);
        EXPECT_EQ(Tool()->GetDragState(), CSelectTool::DRAG_IDLE);
        const CSize moved = L(end.x, end.y) - L(start.x + c.threshold, start.y);
        EXPECT_EQ(Origin(obj), before + moved);
        EXPECT_EQ(UndoCount(), undo + 1);
        EXPECT_EQ(NewestUndoCode(), 7302);
        if (!c.moves) {
            EXPECT_EQ(Origin(obj), before);
        }
    }
}

TEST_F(SelectTool, UndoMovesBackAndDragsStayOnThePage)
{
    CDrawPolygon* obj = AddSquare(9000, 9000, 11000, 11000);
    const CPoint before = Origin(obj);
    const CPoint start = C(CPoint(10000, 10000));
    Press(start);
    MoveTo(start + CPoint(30, 0), true);
    // far beyond the page's right edge, still inside the window
    const CPoint pageEdge = C(CPoint(doc->GetPageRect().right, 10000));
    MoveTo(CPoint(pageEdge.x + 15, start.y), true);
    Release(CPoint(pageEdge.x + 15, start.y));
    const CSize clamped = CPoint(doc->GetPageRect().right, 10000) - L(start.x + 30, start.y);
    EXPECT_EQ(Origin(obj), before + CPoint(clamped.cx, 0));
    view->OnEditUndo();
    EXPECT_EQ(Origin(obj), before);
}

TEST_F(SelectTool, ASelectionWithABackdropIsNeverDragged)
{
    AddSquare(9000, 9000, 11000, 11000);
    auto* image = new CBitmapBackdrop;
    image->GetWorkingImage().GetWritableBitmap()->Create(4, 4, pxm::CF_BGRA32);
    image->GetWorkingImage().CommitAll(nullptr);
    DPoint2 a(15000, 15000), b(17000, 17000);
    doc->LogicalToWorld(&a, 1);
    doc->LogicalToWorld(&b, 1);
    DRect world(a.x, a.y, b.x, b.y);
    world.Normalize();
    image->SetWorldExtents(world);
    image->RecalcBounds();
    List().AddTail(image);
    image->Select(true);
    const CPoint start = C(CPoint(10000, 10000));
    Press(start, Qt::ShiftModifier);
    ASSERT_EQ(List().GetSelCount(), 2);
    EXPECT_EQ(Tool()->GetDragState(), CSelectTool::DRAG_IDLE);
    MoveTo(start + CPoint(40, 0), true);
    Release(start + CPoint(40, 0));
    EXPECT_EQ(UndoCount(), 0);
}

TEST_F(SelectTool, RubberBandTakesWhatItTouches)
{
    CDrawPolygon* inside = AddSquare(14000, 14000, 16000, 16000);
    CDrawPolygon* across = AddSquare(17000, 14000, 27000, 16000);
    CDrawPolygon* away = AddSquare(22000, 22000, 24000, 24000);
    const CPoint from = C(CPoint(3000, 3000)), to = C(CPoint(18000, 18000));
    Script({[&] { MoveTo(to, true); }, [&] { Release(to); }});
    Press(from);
    EXPECT_TRUE(ScriptDone());
    EXPECT_TRUE(inside->IsSelected());
    EXPECT_TRUE(across->IsSelected());
    EXPECT_FALSE(away->IsSelected());
    EXPECT_EQ(Tool()->GetDragState(), CSelectTool::DRAG_ARMED);
    // the band leaves nothing in the overlay
    EXPECT_EQ(view->GetToolOverlay().FigureCount(), 0u);
}

TEST_F(SelectTool, BlockSelectTakesWhatLiesWhollyInsideAndEndsUnlessSticky)
{
    CDrawPolygon* inside = AddSquare(14000, 14000, 16000, 16000);
    CDrawPolygon* across = AddSquare(17000, 14000, 27000, 16000);
    CDrawPolygon* before = AddSquare(22000, 22000, 24000, 24000);
    before->Select(true);
    const CPoint from = C(CPoint(3000, 3000)), to = C(CPoint(18000, 18000));
    for (bool sticky : {false, true}) {
        SCOPED_TRACE(sticky);
        inside->Deselect();
        Command(ID_BLOCK_SELECT);
        ASSERT_EQ(doc->GetTool()->GetToolId(), ID_TOOL_BLOCK_SELECT);
        if (sticky) Command(ID_TOOL_MAKE_STICKY);
        Script({[&] { MoveTo(to, true); }, [&] { Release(to); }});
        Press(from);
        EXPECT_TRUE(inside->IsSelected());
        EXPECT_FALSE(across->IsSelected());
        EXPECT_TRUE(before->IsSelected());  // the band adds to the selection
        EXPECT_EQ(doc->GetTool()->GetToolId(), sticky ? ID_TOOL_BLOCK_SELECT : ID_TOOL_SELECT);
    }
    // any command ends the sticky block tool and passes
    Command(33999);
    EXPECT_EQ(doc->GetTool()->GetToolId(), ID_TOOL_SELECT);
}

TEST_F(SelectTool, InvalidObjectsAreNeverPicked)
{
    CDrawPolygon* obj = AddSquare(9000, 9000, 11000, 11000);
    obj->m_wStatus |= STATUS_COORDS_INVALID;
    Script({[&] { Release(C(CPoint(10000, 10000))); }});
    Press(C(CPoint(10000, 10000)));
    EXPECT_FALSE(obj->IsSelected());
}

// ---- free rotate

TEST(RotateMath, CentresAnglesAndOutlines)
{
    EXPECT_EQ(rotate::RectCenter(CRect(0, 0, 5, 3)), CPoint(3, 2));
    EXPECT_EQ(rotate::RectCenter(CRect(-5, -3, 0, 0)), CPoint(-2, -1));
    EXPECT_EQ(rotate::RectCenter(CRect(-6, -6, 0, 0)), CPoint(-2, -2));
    const CPoint c(100, 100);
    // a press on the centre counts as one unit to its right
    EXPECT_DOUBLE_EQ(rotate::AngleOf(c, c), 0.0);
    EXPECT_DOUBLE_EQ(rotate::AngleOf(c, CPoint(100, 200)), 90.0);
    EXPECT_DOUBLE_EQ(rotate::AngleOf(c, CPoint(100, 0)), 270.0);
    // start at 0 degrees, cursor at 90: 0 - 90 + 360
    const double shown = rotate::AngleOf(c, CPoint(200, 100)) - rotate::AngleOf(c, CPoint(100, 200)) + 360.0;
    EXPECT_DOUBLE_EQ(shown, 270.0);
    // the corner (c.x + 10, c.y) turned by 90 degrees
    const auto quarter = rotate::TurnedOutline(CRect(110, 100, 120, 110), c, 90);
    EXPECT_EQ(quarter[0], CPoint(100, 90));
    EXPECT_EQ(quarter[4], quarter[0]);
    // halves round away from zero on both sides
    const auto sixty = rotate::TurnedOutline(CRect(1, 0, -1, 0), CPoint(0, 0), 60);
    EXPECT_EQ(sixty[0].x, 1);
    EXPECT_EQ(sixty[1].x, -1);
}

TEST_F(SelectTool, FreeRotateRecordsOneRotateStepPerRelease)
{
    CDrawPolygon* obj = AddSquare(10000, 10000, 14000, 12000);
    obj->Select(true);
    doc->PushTool(new CRotateTool());
    ASSERT_EQ(doc->GetTool()->GetToolId(), ID_FREE_ROTATE);
    Command(ID_TOOL_MAKE_STICKY);
    const CRect bounds = obj->GetBounds();
    const CPoint centre = rotate::RectCenter(bounds);
    // a press outside the selection does nothing
    Press(C(CPoint(20000, 20000)));
    EXPECT_FALSE(dynamic_cast<CRotateTool*>(doc->GetTool())->IsRotating());
    Release(C(CPoint(20000, 20000)));
    // press and release without moving: a turn of 0, still one step
    Press(C(CPoint(bounds.right - 300, centre.y)));
    Release(C(CPoint(bounds.right - 300, centre.y)));
    EXPECT_EQ(UndoCount(), 1);
    EXPECT_EQ(NewestUndoCode(), 7301);
    // a quarter turn: the outline turns with the cursor while the button is held
    const CPoint from = C(CPoint(bounds.right - 300, centre.y)), to = C(CPoint(centre.x, bounds.bottom - 300));
    double expected = rotate::AngleOf(centre, L(from.x, from.y)) - rotate::AngleOf(centre, L(to.x, to.y));
    if (expected < 0) expected += 360;
    Press(from);
    auto* tool = dynamic_cast<CRotateTool*>(doc->GetTool());
    ASSERT_TRUE(tool && tool->IsRotating());
    MoveTo(to, true);
    EXPECT_EQ(view->GetToolOverlay().FigureCount(), 1u);
    EXPECT_DOUBLE_EQ(tool->GetAngle(), expected);
    EXPECT_NEAR(expected, 270.0, 5.0);
    Release(to);
    EXPECT_EQ(UndoCount(), 2);
    EXPECT_EQ(view->GetToolOverlay().FigureCount(), 0u);
    // turned by about a quarter: width and height trade places
    EXPECT_NEAR(obj->GetBounds().Width(), bounds.Height(), 400);
    EXPECT_NEAR(obj->GetBounds().Height(), bounds.Width(), 400);
    // Esc ends the tool
    KeyPress(Qt::Key_Escape);
    EXPECT_EQ(doc->GetTool()->GetToolId(), ID_TOOL_SELECT);
}

}  // namespace
