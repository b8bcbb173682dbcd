// The spatial-edit commands of the view as one table: each command's
// enable rule over a set of selections, each command reaching its
// operation, and the view's own edits (Points to Polyline, Polyline to
// Points, Reverse Direction, Rotate with its dialog) and the layer chooser.
#include "SpatialFixture.h"

#include "objects/DrawMarker.h"
#include "spatial/MovetoLayer.h"
#include "spatial/ObjectEditCommands.h"
#include "spatial/RotationDlg.h"
#include "spatial/ThinSmoothDlg.h"
#include "view/DockLayerManager.h"
#include "view/ViewResources.h"

#include <mfcwnd/AfxRes.h>
#include <mfcwnd/ResourceTables.h>
#include <mfcwnd/SliderCtrl.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Presenter.h>
#include <plotix_test/ModalAnswer.h>
#include <plotix_test/TypingAfterWarning.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include <QApplication>
#include <QIcon>
#include <QLineEdit>
#include <QTreeWidget>
#include <QTimer>
#include <set>

namespace {

}  // namespace

// Acts on the next modal dialog once it shows, then sends it the command
// that `act` returns (IDOK, IDCANCEL or a button).
void OnModalDialog(std::function<int(CDialog&)> act)
{
    // The timer fires inside the dialog's own modal loop, so this must be called before the
    // command that opens the dialog: that command returns only once the dialog has closed.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget* top = QApplication::activeModalWidget();
        // No modal widget is up yet, so the timer keeps running and looks again 5 ms later.
        if (!top) return;
        // Stopped before `act` runs, since `act` may open a box with an event loop of its own,
        // where a further tick would take that box for the dialog. The timer goes by deleteLater
        // because this lambda is still running on its signal.
        timer->stop();
        timer->deleteLater();
        auto* dlg = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(mfcwnd::HandleOf(top)));
        if (!dlg) return;
        const int command = act(*dlg);
        // The message a click on that button would send, so the dialog runs its own handler for
        // the command, checks included.
        dlg->SendMessage(WM_COMMAND, MAKELONG(command, BN_CLICKED), 0);
    });
    timer->start();
}

// The ground of the command tests. A test fills the object list through the Add helpers, asks for
// a command's state with Enabled or executes it with Run, and then looks at the objects and the
// newest undo step. Both go through the view's OnCmdMsg, so the routing is tested along with the
// handlers.
class SpatialCommandTest : public SpatialFixture {
protected:
    void SetUp() override
    {
        // The base part comes first, as the last line here already works on `doc`.
        SpatialFixture::SetUp();
        spatial::InstallSpatialCommands();
        doc->m_DataListMgr.ResetToDefaults();
    }
    bool Enabled(UINT id)
    {
        CCmdUI ui;
        ui.m_nID = id;
        view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return ui.m_bEnabled;
    }
    // A command with a dialog blocks here until the dialog closes, so OnModalDialog has to be
    // armed beforehand.
    void Run(UINT id) { view->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr); }
    // The one point serves as both constructor positions. The symbol goes to the tail of the list,
    // which is the top of the z-order.
    CDrawMarker* AddSymbol(const DPoint2& at, bool select = true)
    {
        auto* m = new CDrawMarker(at, at, doc->GetDefaultMarkerAttr(), 1);
        doc->m_DispList.AddTail(m);
        // The argument is no on/off switch: Select(false) selects the object too, and Deselect is
        // the way back.
        if (select) m->Select(false);
        return m;
    }
    // Sets only the status bit; the coordinates stay as they were, so an enable rule can tell such
    // an object by its status alone.
    static void Invalidate(CDrawObject* o) { o->m_wStatus |= STATUS_REAL_INVALID; }
};

// Crosses every named selection with every rule. A rule's set lists the selections that enable the
// command, and a name missing from the set means the command must be disabled there. "nothing"
// still holds an unselected line, so a rule that counted objects instead of selected objects would
// fail.
TEST_F(SpatialCommandTest, EveryCommandIsEnabledByItsRule)
{
    // the selections, by name
    const std::map<std::string, std::function<void()>> selections = {
        {"nothing", [&] { AddPolyline({{0, 0}, {10, 10}}, 1, false); }},
        {"line", [&] { AddPolyline({{0, 0}, {10, 10}}); }},
        {"invalid line", [&] { Invalidate(AddPolyline({{0, 0}, {10, 10}})); }},
        {"two lines", [&] { AddPolyline({{0, 0}, {10, 10}}), AddPolyline({{0, 10}, {10, 0}}); }},
        {"three lines, one invalid",
         [&] {
             AddPolyline({{0, 0}, {10, 10}});
             AddPolyline({{0, 10}, {10, 0}});
             // Three are selected but two are valid. 32848 and 32853 accept two lines and must
             // still refuse this row, while 33104 accepts no other row.
             Invalidate(AddPolyline({{0, 5}, {10, 5}}));
         }},
        {"polygon", [&] { AddPolygon({Rect(0, 0, 10, 10)}); }},
        {"two polygons, one invalid",
         [&] {
             AddPolygon({Rect(0, 0, 10, 10)});
             // The squares overlap between 5 and 10 on both axes. 32972, 32973 and 33000 are
             // expected to stay enabled although one of the two is invalid.
             Invalidate(AddPolygon({Rect(5, 5, 15, 15)}));
         }},
        {"islands", [&] { AddPolygon({Rect(0, 0, 10, 10), Rect(20, 0, 30, 10)}); }},
        {"two symbols", [&] { AddSymbol({0, 0}), AddSymbol({5, 5}); }},
        {"line and polygon", [&] { AddPolyline({{0, 0}, {10, 10}}), AddPolygon({Rect(0, 0, 10, 10)}); }},
        {"line and symbol", [&] { AddPolyline({{0, 0}, {10, 10}}), AddSymbol({5, 5}); }},
    };
    // command -> the selections that enable it
    const std::vector<std::pair<UINT, std::set<std::string>>> rules = {
        {32850, {"line", "polygon", "islands"}},
        {32861, {"line", "two lines", "polygon", "line and polygon"}},
        {32886, {"line"}},
        {32845, {"polygon", "islands", "line and polygon"}},
        {32847, {"line", "two lines", "line and polygon", "line and symbol"}},
        {32996, {"two symbols"}},
        {32997, {"line", "two lines", "line and polygon", "line and symbol"}},
        {32848, {"two lines"}},
        {32851, {"line"}},
        {32852, {"line", "invalid line"}},
        {32853, {"two lines"}},
        {32972, {"two polygons, one invalid"}},
        {32973, {"two polygons, one invalid"}},
        {33000, {"two polygons, one invalid"}},
        {33001, {"line and polygon"}},
        {33002, {"line", "two lines", "polygon", "islands", "two symbols", "line and polygon", "line and symbol"}},
        {33023, {"line", "two lines", "polygon", "islands", "line and polygon", "line and symbol"}},
        {32858, {}},
        {32860, {"polygon", "islands"}},
        {32865, {"line", "two lines", "polygon", "islands", "line and polygon", "line and symbol"}},
        {33040, {"line", "two lines", "three lines, one invalid", "polygon", "two polygons, one invalid", "islands",
                 "two symbols", "line and polygon", "line and symbol"}},
        {33041, {"line", "two lines", "three lines, one invalid", "polygon", "two polygons, one invalid", "islands",
                 "two symbols", "line and polygon", "line and symbol"}},
        {33104, {"three lines, one invalid"}},
        {32836, {"nothing", "line", "two lines", "polygon", "islands", "two symbols", "line and polygon",
                 "line and symbol"}},
    };
    const std::set<std::string> all = [&] {
        std::set<std::string> s;
        for (const auto& [name, make] : selections) s.insert(name);
        return s;
    }();
    // Expected to be enabled in every row, even with nothing selected, so their handlers have to
    // cope with a selection that gives them no work.
    const UINT always[] = {32856, 32857, 32849, 32854, 32855, 32862, 32864};
    for (const auto& [name, make] : selections) {
        // Each row starts from an empty list. The map runs in name order, so without this "line"
        // would still contain the polygon left by "islands" and would act as "line and polygon".
        doc->m_DispList.DeleteAllUndoable(nullptr);
        make();
        // count gives 1 or 0, so this checks both directions: enabled where the row is listed,
        // disabled where it is not. The empty set of 32858 therefore demands disabled in every
        // row.
        for (const auto& [id, enabling] : rules) EXPECT_EQ(Enabled(id), enabling.count(name) == 1) << id << " with " << name;
        for (UINT id : always) EXPECT_TRUE(Enabled(id)) << id << " with " << name;
    }
    // two plain polygons combine
    doc->m_DispList.DeleteAllUndoable(nullptr);
    // The positive case of 32858, which no row of the table provides: two valid polygons of one
    // ring each. One polygon with two rings, or a pair with an invalid member, leaves it disabled
    // above.
    AddPolygon({Rect(0, 0, 10, 10)});
    AddPolygon({Rect(20, 0, 30, 10)});
    EXPECT_TRUE(Enabled(32858));
}

// The undo code tells which operation ran: each case selects its objects, runs the command and
// compares the code of the newest step.
TEST_F(SpatialCommandTest, CommandsReachTheirOperations)
{
    struct Case {
        UINT id;
        std::function<void()> select;
        // Code of the step the command must leave on the undo list; 0 means that no step may
        // remain, as HeadUndoCode returns 0 for an empty list.
        int undoCode;
    } cases[] = {
        {32865, [&] { AddPolyline({{0, 0}, {10, 10}}); }, 7363},
        {32996, [&] { AddSymbol({0, 0}), AddSymbol({5, 5}); }, 7367},
        {32997, [&] { AddPolyline({{0, 0}, {10, 10}}); }, 7366},
        {32862, [&] { AddPolyline({{0, 0}, {10, 10}}); }, 0},  // nothing to make: the step goes
        {32972, [&] { AddPolygon({Rect(0, 0, 10, 10)}), AddPolygon({Rect(5, 5, 15, 15)}); }, 7359},
        {32847, [&] { AddPolyline({{0, 0}, {10, 10}, {0, 10}}); }, 7333},
        {32848, [&] { AddPolyline({{0, 0}, {10, 10}}), AddPolyline({{20, 20}, {30, 30}}); }, 7334},
        {33002, [&] { AddPolygon({Rect(0, 0, 10, 10)}); }, 7312},
    };
    for (const Case& c : cases) {
        // Objects and steps of the case before must both go. The case 32862 expects 0 and would
        // otherwise read the 7366 left by 32997. RemoveHead hands the step over, hence the delete
        // in the loop below.
        doc->m_DispList.DeleteAllUndoable(nullptr);
        while (!doc->GetUndoList().IsEmpty()) delete doc->GetUndoList().RemoveHead();
        c.select();
        Run(c.id);
        EXPECT_EQ(HeadUndoCode(), c.undoCode) << c.id;
    }
}

TEST_F(SpatialCommandTest, DialogCommandsApplyWhatTheirDialogsSay)
{
    // Rotate: 45 typed, then OK at once
    CDrawPolyline* line = AddPolyline({{0, 0}, {2000, 0}});
    OnModalDialog([](CDialog& dlg) {
        // Only the edit's text is set and the slider is left alone, so OK itself has to pick up
        // the typed angle.
        dlg.GetDlgItem(IDC_ROTATE_ANGLE)->SetWindowText(u"45");
        return IDOK;
    });
    Run(33040);
    EXPECT_EQ(HeadUndoCode(), 7301);
    const DPoint2* p = line->GetLogicalPoints();
    // counter-clockwise on the page, whose logical y grows downwards
    EXPECT_NEAR(p[0].y - p[1].y, p[1].x - p[0].x, 2);
    // Equal rise and run would also hold for a line collapsed to a point or turned by 225 degrees.
    // The run has to be near 2000 * cos 45 = 1414, so a bound of 1000 rules out both.
    EXPECT_GT(p[1].x - p[0].x, 1000);

    // Thin and Smooth: every second point, OK
    doc->m_DispList.DeleteAllUndoable(nullptr);
    std::vector<DPoint2> pts;
    // Nine points with x from 0 to 800 and y switching between 0 and 100. Keeping every second one
    // leaves the indices 0, 2, 4, 6 and 8, which are the five points expected below.
    for (int i = 0; i < 9; ++i) pts.emplace_back(i * 100.0, (i % 2) * 100.0);
    CDrawPolyline* zigzag = AddPolyline(pts);
    OnModalDialog([](CDialog& dlg) {
        dlg.GetDlgItem(IDC_THIN_REMOVAL)->SetWindowText(u"2");
        return IDOK;
    });
    Run(32861);
    EXPECT_EQ(HeadUndoCode(), 7342);
    EXPECT_EQ(zigzag->GetPointCount(), 5);

    // a cancelled Rotate changes nothing
    const std::vector<ObjectState> before = Snapshot();
    // The thinned line is still in the list, so the snapshot has coordinates in which an unwanted
    // turn would show.
    OnModalDialog([](CDialog&) { return IDCANCEL; });
    Run(33040);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(SpatialCommandTest, StatusTextsMenusToolbarAndCtrlRAreInPlace)
{
    for (const auto& c : spatial::GetSpatialCommands()) {
        // Entries without a status text have no string to look up and are passed over.
        if (!c.status) continue;
        CString text;
        // The string is looked up by the command's own id, so the status text has to be registered
        // under that number.
        EXPECT_TRUE(text.LoadString(c.id)) << c.id;
        EXPECT_EQ(text, CString(c.status)) << c.id;
    }
    // Must come before the accelerator and toolbar lookups below, which search what has been
    // registered.
    RegisterViewResources();
    for (UINT table : {104u, 106u}) {
        std::vector<ACCEL> keys;
        ASSERT_TRUE(AfxFindAccelerators(AfxGetInstanceHandle(), table, keys)) << table;
        bool ctrlR = false;
        // fVirt is a set of flags, so FCONTROL is tested as a bit and may stand beside others.
        for (const ACCEL& a : keys) ctrlR = ctrlR || (a.key == 'R' && a.cmd == 32850 && (a.fVirt & FCONTROL));
        EXPECT_TRUE(ctrlR) << table;
    }
    std::vector<UINT> buttons;
    ASSERT_TRUE(AfxFindToolBar(AfxGetInstanceHandle(), 29189, buttons));
    // the Relievo base map's button belongs to the io area's table, not built here
    const std::vector<UINT> boundaryTools{32850, 32851, 32852, 0,     32973, 32972, 33000, 33001,
                                          33023, 33002, 0,     32861, 0,     33038, 0,     32836};
    // Compares order as well as content; the zeros in the list are the separators between groups
    // of buttons.
    EXPECT_EQ(buttons, boundaryTools);
}

// Three symbols and a polygon are selected. The vertices must follow the list order, not the order
// of selection, and the attributes must come from the topmost selected object even though it is no
// symbol and gives no vertex.
TEST_F(SpatialCommandTest, PointsToPolylineJoinsTheSymbolsInZOrderWithTheTopObjectsData)
{
    CDrawMarker* a = AddSymbol({0, 0});
    CDrawPolygon* polygon = AddPolygon({Rect(0, 0, 10, 10)});
    CDrawMarker* b = AddSymbol({100, 0}, false);
    CDrawMarker* c = AddSymbol({100, 100});
    b->Select(true);  // selected last, but below c
    // Only the lowest symbol and the polygon carry data, so "top" on the new line can come from
    // nowhere but the polygon.
    a->SetAttribute(0, u"a");
    polygon->SetAttribute(0, u"top");
    doc->m_DispList.RemoveObject(polygon);
    doc->m_DispList.AddTail(polygon);  // the polygon on top
    // Selected once more after the move, so that it is part of the selection when the command
    // runs.
    polygon->Select(false);
    Run(32996);
    EXPECT_FALSE(polygon->IsSelected());
    // Collects what is left in the whole list: all three symbols must have given way to a single
    // line.
    std::vector<CDrawPolyline*> lines;
    int symbols = 0;
    for (CDrawObject* o : Objects()) {
        if (auto* l = dynamic_cast<CDrawPolyline*>(o)) lines.push_back(l);
        if (dynamic_cast<CDrawMarker*>(o)) ++symbols;
    }
    EXPECT_EQ(symbols, 0);
    ASSERT_EQ(lines.size(), 1u);
    // Both asserts guard the indexing that follows: one line must exist, and it must have the
    // vertices 0 to 2.
    ASSERT_EQ(lines[0]->GetPointCount(), 3);
    EXPECT_EQ(lines[0]->GetLogicalPoints()[0], DPoint2(0, 0));
    EXPECT_EQ(lines[0]->GetLogicalPoints()[1], DPoint2(100, 0));
    EXPECT_EQ(lines[0]->GetLogicalPoints()[2], DPoint2(100, 100));
    EXPECT_EQ(lines[0]->GetAttribute(0), CString(u"top"));
    (void)c;
}

// The two lines have 3 and 4 vertices and different data, so a symbol that took its attributes
// from the wrong line would shift the counts.
TEST_F(SpatialCommandTest, PolylineToPointsMakesASymbolPerVertexWithItsLinesData)
{
    CDrawPolyline* three = AddPolyline({{0, 0}, {10, 0}, {20, 0}});
    CDrawPolyline* four = AddPolyline({{0, 50}, {10, 50}, {20, 50}, {30, 50}});
    three->SetAttribute(0, u"three");
    four->SetAttribute(0, u"four");
    const std::vector<ObjectState> before = Snapshot();
    Run(32997);
    // Counts the symbols by their first attribute. Reading a missing key gives 0, so lost data
    // shows up as a wrong count.
    std::map<std::string, int> byData;
    int lines = 0;
    for (CDrawObject* o : Objects()) {
        if (dynamic_cast<CDrawMarker*>(o)) ++byData[o->GetAttribute(0).ToUtf8()];
        if (dynamic_cast<CDrawPolyline*>(o)) ++lines;
    }
    EXPECT_EQ(lines, 0);
    EXPECT_EQ(byData["three"], 3);
    EXPECT_EQ(byData["four"], 4);
    EXPECT_EQ(HeadUndoCode(), 7366);
    // Undoes the newest step, which the check before has just shown to be the one of this command.
    CheckUndoRedo(before);
}

TEST_F(SpatialCommandTest, ReverseDirectionReversesOnlyTheSelectedLinesAndSingleRingPolygons)
{
    CDrawPolyline* selected = AddPolyline({{0, 0}, {10, 0}, {20, 5}});
    CDrawPolyline* other = AddPolyline({{0, 0}, {10, 0}, {20, 5}}, 1, false);
    // Selected like the first line, but its two rings exclude it from the reversal.
    CDrawPolygon* islands = AddPolygon({Rect(0, 0, 10, 10), Rect(20, 0, 30, 10)});
    const std::vector<ObjectState> before = Snapshot();
    Run(32865);
    EXPECT_EQ(selected->GetLogicalPoints()[0], DPoint2(20, 5));
    // The real points must turn along with the logical ones: the old first point is now the last
    // of three.
    EXPECT_EQ(selected->GetRealPoints()[2], DPoint2(0, 0));
    EXPECT_EQ(other->GetLogicalPoints()[0], DPoint2(0, 0));
    // Index 1 is the telling one, as a closed ring starts at the same corner either way round.
    // Reversing the first ring would put (0, 10) here.
    EXPECT_EQ(islands->GetLogicalPoints()[1], DPoint2(10, 0));
    CheckUndoRedo(before);
}

TEST_F(SpatialCommandTest, RotationTurnsAboutTheTruncatedCentre)
{
    // Both results fit a half added to the midpoint and the sum truncated towards zero: 2.5 + 0.5
    // gives 3, and -3 + 0.5 = -2.5 gives -2, where rounding down would give -3.
    EXPECT_EQ(spatial::RotationCentre(CRect(0, 0, 5, 5)), CPoint(3, 3));
    EXPECT_EQ(spatial::RotationCentre(CRect(-6, -6, 0, 0)), CPoint(-2, -2));
    CDrawPolyline* line = AddPolyline({{1000, 0}, {2000, 0}});
    const std::vector<ObjectState> before = Snapshot();
    spatial::RotateSelection(*view, 90);
    EXPECT_EQ(HeadUndoCode(), 7301);
    const DPoint2* p = line->GetLogicalPoints();
    // The level line of length 1000 must end up upright. The absolute value leaves the sense of
    // the turn open, which the Rotate dialog tests check by sign; the 2 units allow for rounding.
    EXPECT_NEAR(std::fabs(p[1].y - p[0].y), 1000, 2);
    EXPECT_NEAR(p[1].x, p[0].x, 2);
    CheckUndoRedo(before);
}

TEST_F(SpatialCommandTest, RotateDialogRefusesAnglesOutsideAFullTurnAndFollowsItsSlider)
{
    plotix_test::InstalledPresenter boxes{plotix_test::kShowBoxes | plotix_test::kAllowRepeats};
    // The using declarations make these members public, so the test can call them without a modal
    // loop.
    struct Dlg : CRotationDlg {
        using CRotationDlg::OnOK;
        using CRotationDlg::Slider;
    };
    // Sets the decimals of the angle text: with 1 the slider's angles read "12.5" and "360.0".
    doc->m_Decimal = 1;
    {
        Dlg dlg;
        ASSERT_TRUE(dlg.Create(nullptr));
        // The slider counts thousandths of a degree, so 12500 is 12.5 degrees. OnSlider then
        // carries the position over to the text and makes it the angle in force.
        dlg.Slider()->SetPos(12500);
        dlg.OnSlider();
        dlg.GetDlgItem(IDC_ROTATE_ANGLE)->SetWindowText(u"400");
        // 400 is beyond a full turn, so the check fails, shows the allowed range and puts the last
        // accepted angle, 12.5, back into the edit.
        EXPECT_FALSE(dlg.CheckAngle());
        ASSERT_FALSE(boxes.texts.empty());
        EXPECT_NE(boxes.Last().find("-360"), std::string::npos) << boxes.Last();
        CString text;
        dlg.GetDlgItem(IDC_ROTATE_ANGLE)->GetWindowText(text);
        EXPECT_EQ(text, CString(u"12.5"));
        // the slider's right end is a full turn
        dlg.Slider()->SetPos(dlg.Slider()->GetRangeMax());
        dlg.OnSlider();
        dlg.GetDlgItem(IDC_ROTATE_ANGLE)->GetWindowText(text);
        EXPECT_EQ(text, CString(u"360.0"));
        // 45 typed and OK at once
        dlg.GetDlgItem(IDC_ROTATE_ANGLE)->SetWindowText(u"45");
        dlg.OnOK();
        // The angle is kept as typed, "45" and not "45.0", while the slider moves to 45 * 1000.
        EXPECT_EQ(dlg.m_strAngle, CString(u"45"));
        EXPECT_EQ(dlg.Slider()->GetPos(), 45000);
        dlg.DestroyWindow();
    }
}

// Arrange > Rotate as the user meets it: "abc" and Tab bring the warning,
// the angle in force comes back selected, so 15 typed then replaces it and
// OK turns the line by 15 degrees.
TEST_F(SpatialCommandTest, RotateTakesTheAngleTypedAfterAWarning)
{
    plotix_test::InstalledPresenter boxes{plotix_test::kShowBoxes | plotix_test::kAllowRepeats};
    boxes.whileShown = plotix_test::ShowAndAcceptBox;
    // Three decimals make the untouched angle read "0.000", the text expected to be selected after
    // the warning.
    doc->m_Decimal = 3;
    // The length keeps rounding small: one unit at an end turns the line by 1/20000 radian, about
    // 0.003 degrees, well inside the 0.01 allowed below.
    CDrawPolyline* line = AddPolyline({{0, 0}, {20000, 0}});
    // Filled by the lambda through its reference capture; it stays in scope because Run returns
    // only after the dialog is gone.
    plotix_test::AfterWarning after;
    OnModalDialog([&](CDialog& dlg) {
        auto* angle = qobject_cast<QLineEdit*>(dlg.GetDlgItem(IDC_ROTATE_ANGLE)->GetWidget());
        if (angle) after = plotix_test::TypeAfterWarning(angle, QStringLiteral("abc"), Qt::Key_Tab, QStringLiteral("15"));
        return IDOK;
    });
    Run(33040);
    // The whole list is compared, so a second warning for the same text would fail as well.
    EXPECT_EQ(boxes.Shown(), std::vector<std::string>{"Invalid numeric value \n abc"});
    EXPECT_TRUE(after.focusBack);
    EXPECT_EQ(after.selected, QStringLiteral("0.000"));
    EXPECT_EQ(after.typed, QStringLiteral("15"));
    ASSERT_EQ(HeadUndoCode(), 7301);
    const DPoint2* p = line->GetLogicalPoints();
    // counter-clockwise on the page, whose logical y grows downwards
    EXPECT_NEAR(std::atan2(p[0].y - p[1].y, p[1].x - p[0].x) * 180 / M_PI, 15, 0.01);
}

// Two squares apart, digitized in opposite directions and joined by Combine
// Islands/Lakes, measure the area both cover.
TEST_F(SpatialCommandTest, CombinedIslandsMeasureTheAreaTheyCover)
{
    // The ring stays closed when reversed, as its first and last points are equal.
    std::vector<DPoint2> reversed = Rect(50000, 0, 80000, 20000);
    std::reverse(reversed.begin(), reversed.end());
    CDrawPolygon* first = AddPolygon({Rect(0, 0, 40000, 40000)});
    CDrawPolygon* second = AddPolygon({reversed});
    // The measures are brought up to date before they are read. Areas and directions of the
    // sources are taken ahead of Run, so nothing later depends on whether the two objects survive
    // it.
    first->RecalcMeasures();
    second->RecalcMeasures();
    const double apart = first->GetArea() + second->GetArea();
    const int direction = first->GetDirection();  // the larger one's
    ASSERT_GT(apart, 0);
    // The premise of the test: with equal directions, a sum of signed areas would pass too. Here
    // the squares' 1.6e9 and 0.6e9 square units must add up to 2.2e9, not cancel to 1.0e9.
    ASSERT_NE(direction, second->GetDirection());
    Run(32858);
    ASSERT_EQ(HeadUndoCode(), 7364);
    // The combined polygon is expected at the tail of the list, on top of the others.
    auto* combined = dynamic_cast<CDrawPolygon*>(doc->m_DispList.GetLastObject());
    ASSERT_NE(combined, nullptr);
    ASSERT_EQ(combined->GetPartCount(), 2);
    EXPECT_NEAR(combined->GetArea(), apart, apart * 1e-12);
    EXPECT_EQ(combined->GetDirection(), direction);
}

TEST_F(SpatialCommandTest, LayerChooserOpensOnTheFirstLayer)
{
    EnsureLayerId(7);
    struct Dlg : CMovetoLayer {
        using CMovetoLayer::OnOK;
    } dlg;
    ASSERT_TRUE(dlg.Create(view.get()));
    // The search starts before the first row, so 0 means the first row is selected; -1 would mean
    // none is.
    EXPECT_EQ(dlg.m_List.GetNextItem(-1, LVNI_SELECTED), 0);
    // every row shows the layer picture beside its name
    auto* rows = qobject_cast<QTreeWidget*>(dlg.m_List.GetWidget());
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->topLevelItemCount(), static_cast<int>(doc->GetLayerList().size()));
    // Both pictures are brought to one pixel format, because QImage treats images of different
    // formats as unequal. Asking the icon for the picture's own size avoids scaling.
    const QImage picture = MakeLayerPaneImages().at(4).convertToFormat(QImage::Format_ARGB32);
    for (int row = 0; row < rows->topLevelItemCount(); ++row) {
        const QIcon icon = rows->topLevelItem(row)->icon(0);
        ASSERT_FALSE(icon.isNull()) << row;
        EXPECT_EQ(icon.pixmap(picture.size()).toImage().convertToFormat(QImage::Format_ARGB32), picture) << row;
    }
    dlg.OnOK();
    // With no row clicked, OK must deliver the id of the first layer, not its row number.
    EXPECT_EQ(dlg.m_nLayer, doc->GetLayerList().front()->GetID());
    dlg.DestroyWindow();
}
