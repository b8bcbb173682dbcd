// The wrapped-polyline tool: the un-wrapping of finished pieces by level,
// direction and scale, F4 and Shift+F4, Enter with too few points, a whole
// line through the view and what the screen keeps of its pieces, the
// dialog's ranges and the command's dialog.
#include "ToolsFixture.h"

#include "tools/ToolResources.h"
#include "tools/WrapPolyPtTool.h"

#include <winapi/KeyState.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

void CloseModalSoon(bool ok) { AnswerNextModal(ok); }

class WrapTool : public ToolsFixture {
protected:
    // A piece of world points at a level, with logical points beside them.
    static void AddPiece(CWrapPolyPtTool& tool, int level, std::initializer_list<DPoint2> pts)
    {
        for (const DPoint2& p : pts) {
            tool.m_allRealpts.Add(p);
            tool.m_allPts.Add(CPoint(static_cast<int>(p.x), static_cast<int>(p.y)));
        }
        tool.m_PolyPtCount.Add(static_cast<int>(pts.size()));
        tool.m_PtScaling.Add(level);
    }
    CWrapPolyPtTool* Push(double min = 0, double max = 1000, double scale = 1)
    {
        auto* tool = new CWrapPolyPtTool(ID_TOOL_POLYLINE);
        doc->PushTool(tool);
        tool->m_Dlg.m_minValue = min;
        tool->m_Dlg.m_maxValue = max;
        tool->m_Dlg.m_wrapScale = scale;
        return tool;
    }
    void Click(int x, int y)
    {
        CPoint p(x, y);
        view->LogicalToClient(&p, 1);
        view->OnLButtonDown(MK_LBUTTON, p);
        view->OnLButtonUp(0, p);
    }
};

TEST_F(WrapTool, PiecesMoveByTheirLevelTimesTheBand)
{
    struct Case {
        const char* name;
        double min, max, scale;
        int alongY;
        int level;
        DPoint2 in, out;
    } cases[] = {
        {"level 1", 0, 100, 1, 0, 1, {20, 30}, {120, 30}},
        {"level -1", 0, 100, 1, 0, -1, {20, 30}, {-80, 30}},
        {"level 0 unchanged", 0, 100, 2, 0, 0, {20, 30}, {20, 30}},
        {"reversed limits", 100, 0, 1, 0, 1, {80, 30}, {-20, 30}},
        {"scale 2", 0, 100, 2, 0, 1, {20, 30}, {240, 30}},
        {"along Y", 0, 100, 1, 1, 1, {20, 30}, {20, 130}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWrapPolyPtTool tool(ID_TOOL_POLYLINE);
        tool.m_Dlg.m_minValue = c.min;
        tool.m_Dlg.m_maxValue = c.max;
        tool.m_Dlg.m_wrapScale = c.scale;
        tool.m_Dlg.m_unwrapAlongY = c.alongY;
        AddPiece(tool, 0, {{5, 5}});
        AddPiece(tool, c.level, {c.in});
        tool.Unwrap();
        ASSERT_EQ(tool.m_Input.Map().GetSize(), 2);
        EXPECT_EQ(tool.m_Input.Count(), 2);
        EXPECT_EQ(tool.m_Input.Map()[0], DPoint2(5, 5));
        EXPECT_EQ(tool.m_Input.Map()[1], c.out);
        // a moved point's logical point follows its world point
        POINT logical;
        doc->GetWorldToLogicalMatrix().Transform(&c.out, &logical, 1);
        if (c.level != 0) {
            EXPECT_EQ(tool.m_Input.Logical()[1], CPoint(logical.x, logical.y));
        }
    }
}

TEST_F(WrapTool, F4ChangesTheLevelAndEnterNeedsTwoPoints)
{
    CWrapPolyPtTool* tool = Push();
    // F4 on an empty piece only changes the level
    view->OnKeyDown(VK_F4, 1, 0);
    EXPECT_EQ(tool->m_wrapLevel, 1);
    EXPECT_TRUE(tool->m_PolyPtCount.IsEmpty());
    EXPECT_EQ(Pane(2), u"Wrap Mode - Over Scale 1 X");
    winapi::SetKeyDown(VK_SHIFT, true);
    for (int i = 0; i < 4; ++i) view->OnKeyDown(VK_F4, 1, 0);
    winapi::SetKeyDown(VK_SHIFT, false);
    EXPECT_EQ(tool->m_wrapLevel, -3);
    EXPECT_EQ(Pane(2), u"Wrap Mode - Under Scale 3 X");

    Click(10000, 10000);
    Click(11000, 10500);
    view->OnKeyDown(VK_F4, 1, 0);
    ASSERT_EQ(tool->m_PolyPtCount.GetSize(), 1);
    EXPECT_EQ(tool->m_PolyPtCount[0], 2);
    EXPECT_EQ(tool->m_PtScaling[0], -3);
    EXPECT_EQ(tool->m_wrapLevel, -2);
    // Enter right after F4: nothing is made and the pieces stay
    view->OnKeyDown(VK_RETURN, 1, 0);
    EXPECT_TRUE(Objects().empty());
    EXPECT_EQ(tool->m_allPts.GetSize(), 2);
    // so does Enter with one point
    Click(12000, 11000);
    view->OnKeyDown(VK_RETURN, 1, 0);
    EXPECT_TRUE(Objects().empty());
    // Backspace takes the point back, and finished pieces stay
    view->OnKeyDown(0x08, 1, 0);
    view->OnKeyDown(0x08, 1, 0);
    EXPECT_EQ(tool->m_Input.Count(), 0);
    EXPECT_EQ(tool->m_allPts.GetSize(), 2);
}

TEST_F(WrapTool, ALineOfPiecesIsOnePolylineAndTheNextStartsAfresh)
{
    // the band is the project's x range, 0 to 1000
    CWrapPolyPtTool* tool = Push(0, 1000, 1);
    Click(10000, 10000);
    Click(20000, 12000);
    view->OnKeyDown(VK_F4, 1, 0);
    Click(5000, 12000);
    Click(9000, 14000);
    const DPoint2 first = tool->m_Input.Map()[0];
    view->OnKeyDown(VK_RETURN, 1, 0);
    ASSERT_EQ(Objects().size(), 1u);
    CDrawObject* line = Objects()[0];
    ASSERT_EQ(line->GetPointCount(), 4);
    const DPoint2* real = line->GetRealPoints();
    // the second piece lies one band further along X
    EXPECT_NEAR(real[2].x, first.x + 1000, 1e-9);
    EXPECT_NEAR(real[2].y, first.y, 1e-9);
    EXPECT_EQ(doc->GetUndoList().GetHead()->GetCode(), 7312);

    // finishing cleared the pieces and the level
    EXPECT_TRUE(tool->m_allPts.IsEmpty());
    EXPECT_TRUE(tool->m_PolyPtCount.IsEmpty());
    EXPECT_EQ(tool->m_wrapLevel, 0);
    ASSERT_EQ(doc->GetTool(), tool);
    Click(10000, 10000);
    Click(11000, 10000);
    view->OnKeyDown(VK_RETURN, 1, 0);
    ASSERT_EQ(Objects().size(), 2u);
    EXPECT_EQ(Objects()[1]->GetPointCount(), 2);
}

// What the screen shows of a widget: the window system's copy, which keeps
// what earlier paints left where nothing was drawn again.
QImage OnScreen(QWidget* w)
{
    QCoreApplication::processEvents();
    const QPoint origin = w->mapTo(w->window(), QPoint(0, 0));
    return w->window()
        ->windowHandle()
        ->screen()
        ->grabWindow(w->window()->winId(), origin.x(), origin.y(), w->width(), w->height())
        .toImage();
}

// Whether a pixel around the point is darker than the paper.
bool InkNear(const QImage& image, QPoint at)
{
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -2; dy <= 2; ++dy)
            if (qGray(image.pixel(at + QPoint(dx, dy))) < 128) return true;
    return false;
}

TEST_F(WrapTool, EnterLeavesNoPieceDrawnWhereItWasDigitized)
{
    // the view in the window of the status bar, as in the program: a pane's
    // repaint there paints what waits in the view at once
    QWidget* w = view->GetWidget();
    QWidget* window = frame.GetWidget();
    w->setParent(window);
    window->resize(320, 360);
    window->show();
    w->show();
    CWrapPolyPtTool* tool = Push(0, 20000, 1);
    Click(10000, 10000);
    Click(12000, 10000);
    view->OnKeyDown(VK_F4, 1, 0);
    // the last piece, at level 1, goes one band along X, out of the view
    Click(12000, 20000);
    Click(16000, 20000);
    CPoint middle(14000, 20000);
    view->LogicalToClient(&middle, 1);
    const QPoint at(middle.x, middle.y);
    ASSERT_TRUE(InkNear(OnScreen(w), at)) << "the piece is drawn while it is digitized";
    view->OnKeyDown(VK_RETURN, 1, 0);
    ASSERT_EQ(Objects().size(), 1u);
    EXPECT_TRUE(tool->m_allPts.IsEmpty());
    EXPECT_FALSE(InkNear(OnScreen(w), at)) << "a copy of the last piece stays on the screen";
    window->hide();
}

TEST_F(WrapTool, TabletFunctionsAddFinishAndCancel)
{
    CWrapPolyPtTool* tool = Push();
    // Finish does nothing while the piece holds no point
    tool->OnTabletPoint(view.get(), DPoint2(10000, 10000), TB_FINISH);
    EXPECT_EQ(tool->m_Input.Count(), 0);
    tool->OnTabletPoint(view.get(), DPoint2(10000, 10000), TB_DIGITIZE);
    tool->OnTabletPoint(view.get(), DPoint2(10000, 10000), TB_DIGITIZE);  // the same point once
    EXPECT_EQ(tool->m_Input.Count(), 1);
    tool->OnTabletPoint(view.get(), DPoint2(12000, 10000), TB_FINISH);
    ASSERT_EQ(Objects().size(), 1u);
    EXPECT_EQ(Objects()[0]->GetPointCount(), 2);
    tool->OnTabletPoint(view.get(), DPoint2(12000, 10000), TB_NEW_WRAPPED);
    EXPECT_EQ(doc->GetTool()->GetToolId(), ID_TOOL_SELECT);
}

TEST_F(WrapTool, TheDialogRefusesValuesOutsideItsRangesAndAnEmptyBand)
{
    struct Case {
        const char16_t* min;
        const char16_t* max;
        const char16_t* scale;
        bool accepted;
    } cases[] = {
        {u"-1000000000", u"100", u"1", true},
        {u"0", u"-1000000000", u"1", false},
        {u"0", u"-999999999", u"1", true},
        {u"0", u"1000000000000", u"1", false},
        {u"0", u"100", u"100001", false},
        {u"0", u"100", u"-1000000", true},
        {u"50", u"50", u"1", false},  // no band to un-wrap by
    };
    CWrapDlg dlg;
    ASSERT_TRUE(dlg.Create(nullptr));
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.max).ToUtf8() + " " + CString(c.scale).ToUtf8());
        dlg.GetDlgItem(IDC_WRAP_MIN)->SetWindowText(c.min);
        dlg.GetDlgItem(IDC_WRAP_MAX)->SetWindowText(c.max);
        dlg.GetDlgItem(IDC_WRAP_SCALE)->SetWindowText(c.scale);
        if (!c.accepted) CloseModalSoon(false);
        EXPECT_EQ(dlg.UpdateData(TRUE) != FALSE, c.accepted);
    }
    dlg.DestroyWindow();
}

TEST_F(WrapTool, TheCommandShowsTheDialogAndCancelRemovesTheTool)
{
    doc->m_Xmin = -50;
    doc->m_Xmax = 250;
    tablet.active = true;
    CloseModalSoon(false);
    Command(ID_WRAPPED_POLYLINE);
    EXPECT_EQ(doc->GetTool()->GetToolId(), ID_TOOL_SELECT);
    // the tablet was off for the dialog and is on again for the view
    EXPECT_TRUE(tablet.active);
    EXPECT_EQ(tablet.window, view->GetSafeHwnd());

    CloseModalSoon(true);
    Command(ID_WRAPPED_POLYLINE);
    auto* tool = dynamic_cast<CWrapPolyPtTool*>(doc->GetTool());
    ASSERT_NE(tool, nullptr);
    EXPECT_EQ(tool->GetToolId(), ID_TOOL_POLYLINE);
    EXPECT_EQ(tool->m_Dlg.m_minValue, -50);
    EXPECT_EQ(tool->m_Dlg.m_maxValue, 250);
    EXPECT_EQ(tool->m_Dlg.m_wrapScale, 1);
}

}  // namespace
