// The plot view's input: mouse, keys, commands and tablet packets reach the
// current tool in logical units, and the status bar shows what the view
// measures.
#include "ViewTestSupport.h"

#include <mfcwnd/AfxRes.h>
#include <mfcwnd/CmdUI.h>
#include <winapi/KeyState.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>

namespace {

// The whole string has to match, so "key 65" is not found in an entry such as "key 650".
bool Contains(const std::vector<std::string>& log, const std::string& entry)
{
    return std::find(log.begin(), log.end(), entry) != log.end();
}

// Stands in for a menu or toolbar item and records what a command update does to it. The flag
// starts as true, so a false can come only from a call of Enable with FALSE.
class CountingCmdUI : public CCmdUI {
public:
    void Enable(BOOL on) override
    {
        ++enables;
        enabled = on != 0;
    }
    int enables = 0;
    bool enabled = true;
};

// Counts the key presses that reach it from its children.
class KeyCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress) ++presses;
        if (e->type() == QEvent::ShortcutOverride) ++overrides;
        // False lets the event go on to the watched widget, so the counting changes nothing in its
        // handling.
        return false;
    }
    int presses = 0;
    int overrides = 0;  // what the menu bar would take Alt by
};

}  // namespace

TEST(ViewInput, MouseMovesShowMapCoordinatesOverThePageOnly)
{
    ViewWorld world;
    std::vector<std::string> log;
    world.doc->PushTool(new RecordingTool(ID_TOOL_POLYLINE, &log));
    // A marker text: as long as the pane still holds it, the view has written no coordinates.
    world.bar->SetPaneText(1, u"before", TRUE);

    // The page covers 2500 to 27500 in both directions, so (100, 100) lies outside it though still
    // within the extent of 30000.
    const CPoint outside = world.Client(100, 100);
    world.view->OnMouseMove(0, outside);
    EXPECT_EQ(world.bar->GetPaneText(1), CString(u"before"));
    EXPECT_FALSE(log.empty()) << "the tool sees every move";

    const CPoint inside = world.Client(15000, 15000);
    world.view->OnMouseMove(0, inside);
    const CString plain = world.bar->GetPaneText(1);
    EXPECT_EQ(plain.Left(5), CString(u"x: = "));
    EXPECT_NE(plain.Find(u" y: = "), -1);
    EXPECT_EQ(plain.Find(u"("), -1) << "a default calibration names no unit";

    world.doc->GetTabCalib().SetCalibUnits(3);  // feet
    world.view->OnMouseMove(0, inside);
    // Five characters are just the space and "(ft)", so the unit has to close the text.
    EXPECT_EQ(world.bar->GetPaneText(1).Right(5), CString(u" (ft)"));
}

TEST(ViewInput, CommandsPassTheToolFirstButHelpAndUpdatesDoNot)
{
    ViewWorld world;
    std::vector<std::string> log;
    // The third argument makes the tool answer false to each command, which keeps the command for
    // itself.
    world.doc->PushTool(new RecordingTool(ID_TOOL_POLYLINE, &log, true));

    // TRUE although the tool kept the command: what the tool consumes counts as handled.
    EXPECT_TRUE(world.view->OnCmdMsg(ID_ACTIVATE_TABLET, CN_COMMAND, nullptr, nullptr));
    EXPECT_TRUE(Contains(log, "cmd " + std::to_string(ID_ACTIVATE_TABLET)));
    log.clear();
    world.view->OnCmdMsg(ID_HELP, CN_COMMAND, nullptr, nullptr);
    EXPECT_TRUE(log.empty()) << "Help never reaches the tool";

    CountingCmdUI ui;
    ui.m_nID = ID_ACTIVATE_TABLET;
    // The same id that reached the tool as a command now comes as an update request. The view has
    // to answer it through the CCmdUI passed as the extra pointer, without asking the tool.
    EXPECT_TRUE(world.view->OnCmdMsg(ID_ACTIVATE_TABLET, CN_UPDATE_COMMAND_UI, &ui, nullptr));
    EXPECT_EQ(ui.enables, 1);
    EXPECT_FALSE(ui.enabled) << "no tablet";
    EXPECT_TRUE(log.empty());
}

TEST(ViewInput, AltStaysWithADigitizingToolAndDeleteIsTheCommands)
{
    struct Case {
        UINT tool;
        // Expected count for both the shortcut override and the key press: 0 when the view keeps
        // Alt, 1 when it lets Alt through to the parent.
        int parentPresses;
    };
    for (Case c : {Case{ID_TOOL_POLYLINE, 0}, Case{ID_TOOL_SELECT, 1}}) {
        SCOPED_TRACE(c.tool);
        // A new world for each case, so that neither the tool nor the counts carry over.
        ViewWorld world;  // its document starts with the select tool
        std::vector<std::string> log;
        if (c.tool != ID_TOOL_SELECT) world.doc->PushTool(new RecordingTool(c.tool, &log));
        KeyCounter counter;
        world.parent->installEventFilter(&counter);
        QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::NoModifier);
        // A Qt event starts out accepted. Without this the check below could not tell whether the
        // view had claimed the key.
        override.ignore();
        QApplication::sendEvent(world.view->GetWidget(), &override);
        EXPECT_EQ(override.isAccepted(), c.tool != ID_TOOL_SELECT);
        EXPECT_EQ(counter.overrides, c.parentPresses);
        QKeyEvent alt(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
        // Qt offers a key press that a widget leaves unaccepted to its parent, and that is where
        // the filter counts it.
        QApplication::sendEvent(world.view->GetWidget(), &alt);
        // With the select tool nothing was pushed that writes to the log, so only the parent's
        // count can be checked.
        if (c.tool != ID_TOOL_SELECT) {
            EXPECT_TRUE(Contains(log, "key " + std::to_string(VK_MENU)));
        }
        EXPECT_EQ(counter.presses, c.parentPresses);
        world.parent->removeEventFilter(&counter);
    }

    ViewWorld world;
    std::vector<std::string> log;
    world.doc->PushTool(new RecordingTool(ID_TOOL_POLYGON, &log));
    world.view->OnKeyDown(VK_DELETE, 1, 0);
    EXPECT_TRUE(log.empty());
    // The counterpart to Delete: an ordinary key does arrive, as 65 for 'A', so the empty log
    // above is not due to a tool that hears nothing.
    world.view->OnKeyDown('A', 1, 0);
    EXPECT_TRUE(Contains(log, "key 65"));
}

TEST(ViewInput, ATabletPacketGivesTheToolItsPointAndFunction)
{
    ViewWorld world;
    ScriptedTablet tablet;
    TabletSettings settings(&tablet);
    // The settings are installed for the whole program and live on this test's stack, so they have
    // to be taken out again before the test returns.
    SetDocSettings(&settings);
    std::vector<std::string> log;
    auto* tool = new RecordingTool(ID_TOOL_POLYLINE, &log);
    world.doc->PushTool(tool);
    // The button number selects the function: button 0 digitizes, button 1 switches the tablet on
    // or off.
    world.doc->m_WintabButton.SetFunctionAt(0, TB_DIGITIZE);
    world.doc->m_WintabButton.SetFunctionAt(1, TB_TABLET_ON_OFF);

    // The low word of the buttons is the button number, the high word what happened to it. The two
    // coordinates differ, so swapped axes would show.
    tablet.packet = TabletPacket{MAKELONG(0, TBN_DOWN), 15001, 14999};
    EXPECT_EQ(world.view->SendMessage(WT_PACKET, 1, 0), 1);
    DPoint2 world0(15001, 14999);
    // The expected point takes two steps: the calibration turns the tablet point into world units
    // in place, then the document's matrix turns those into logical units.
    world.doc->GetTabCalib().SourceToWorld(&world0, 1, false, false);
    const DPoint2 expected = world.doc->GetWorldToLogicalMatrix().Transform(world0);
    EXPECT_DOUBLE_EQ(tool->tabletPoint.x, expected.x);
    EXPECT_DOUBLE_EQ(tool->tabletPoint.y, expected.y);
    EXPECT_TRUE(Contains(log, "tablet " + std::to_string(TB_DIGITIZE)));
    EXPECT_EQ(world.bar->GetPaneText(1).Left(5), CString(u"x: = "));
    // Client takes whole logical units, so the fraction is cut off before the point is turned into
    // a pixel.
    const CPoint client = world.Client(static_cast<int>(expected.x), static_cast<int>(expected.y));
    EXPECT_EQ(QCursor::pos(), world.view->GetWidget()->mapToGlobal(QPoint(client.x, client.y)));

    // the move that the cursor placement causes is skipped once
    log.clear();
    world.view->OnMouseMove(0, client);
    EXPECT_TRUE(log.empty());
    world.view->OnMouseMove(0, client);
    EXPECT_EQ(log.size(), 1u);

    // function 1 switches the tablet; a packet that cannot be read is dropped
    tablet.packet.pkButtons = MAKELONG(1, TBN_DOWN);
    world.view->SendMessage(WT_PACKET, 2, 0);
    EXPECT_EQ(tablet.toggles, 1);
    EXPECT_TRUE(tablet.active);
    tablet.readable = false;
    log.clear();
    // The message is still answered with 1 when the packet cannot be read; only the tool hears
    // nothing.
    EXPECT_EQ(world.view->SendMessage(WT_PACKET, 3, 0), 1);
    EXPECT_TRUE(log.empty());
    // unknown buttons go through the map without harm
    tablet.readable = true;
    // Button 40000 is far beyond the four the tablet reports but still fits the low word, and the
    // coordinates are near the limits of a 32-bit int.
    tablet.packet = TabletPacket{MAKELONG(40000, 7), -2000000000, 2000000000};
    EXPECT_EQ(world.view->SendMessage(WT_PACKET, 4, 0), 1);
    // Has to come before the end of the scope: the settings are destroyed there ahead of the
    // world, whose teardown still follows.
    SetDocSettings(nullptr);
}

TEST(ViewStatus, LengthsWrapStateAndSelectionTexts)
{
    ViewWorld world;
    world.doc->m_Decimal = 2;
    // The total is the first length plus the running segment, 10 + 2.5 = 12.50, while the segment
    // alone goes to pane 2.
    world.view->ShowLengths(10, 2.5);
    EXPECT_EQ(world.bar->GetPaneText(0), CString(u"Total Length:= 12.50"));
    EXPECT_EQ(world.bar->GetPaneText(2), CString(u"Segment:= 2.50"));
    world.view->ShowLengthsCombined(10, 2.5);
    EXPECT_EQ(world.bar->GetPaneText(0), CString(u"Total Length:= 12.50  Segment:= 2.50"));

    struct Wrap {
        int level;
        const char16_t* text;
    };
    // The sign picks the wording and the text shows the magnitude: -3 reads "Under Scale 3 X". The
    // text replaces the segment length in pane 2.
    for (Wrap w : {Wrap{0, u"Wrap Mode - Within Scale"}, Wrap{-3, u"Wrap Mode - Under Scale 3 X"},
                   Wrap{2, u"Wrap Mode - Over Scale 2 X"}}) {
        world.view->ShowWrapStatus(w.level);
        EXPECT_EQ(world.bar->GetPaneText(2), CString(w.text));
    }

    // The coordinates do not follow this setting here: 1.23456 is still shown with two decimals.
    world.doc->m_Decimal = 12;
    world.view->ShowCoordinates(DPoint2(1.23456, 2));
    EXPECT_EQ(world.bar->GetPaneText(1), CString(u"x: = 1.23 y: = 2.00"));

    // Degrees resolve a metre on the ground (1e-5 degrees is 1.1 m), or the
    // pixel where it is finer; the document's own decimals where more.
    struct Degrees {
        int decimals;
        double pixel;
        int shown;
    };
    // A pixel of 2e-6 needs six decimals and one of 5e-7 needs seven. A pixel of 1e-12 would need
    // twelve but stops at nine, and a pixel of zero falls back to six.
    for (Degrees d : {Degrees{3, 0.0, 6}, Degrees{3, 0.01, 6}, Degrees{3, 2e-6, 6}, Degrees{3, 5e-7, 7},
                      Degrees{3, 1e-12, 9}, Degrees{8, 0.01, 8}})
        EXPECT_EQ(CPlotixView::DegreeDecimals(d.decimals, d.pixel), d.shown) << d.decimals << " " << d.pixel;
}

TEST(ViewStatus, SelectionCountBecomesTheIdleText)
{
    ViewWorld world;
    struct Case {
        int selected;
        const char16_t* text;
    };
    for (Case c : {Case{0, u"Nothing selected"}, Case{1, u"1 object selected"}, Case{2, u"2 objects selected"}}) {
        // Lines from earlier rounds stay in the list. Without this the last round would count
        // three selected objects instead of two.
        world.doc->m_DispList.DeselectAll();
        for (int i = 0; i < c.selected; ++i) world.Line({{3000.0 + i, 3000}, {4000, 4000}}, true);
        world.view->UpdateSelectionStatus();
        EXPECT_EQ(world.bar->GetPaneText(0), CString(c.text));
        // The idle text has to match as well, not just what the pane shows at the moment.
        EXPECT_EQ(world.bar->GetIdleText(), CString(c.text));
    }
}
