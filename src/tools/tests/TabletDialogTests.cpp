// The Digitizing Settings page, the Project Settings command around it, the
// Wintab Information dialog, and the view's road of a tablet packet to the
// current tool.
#include "ToolsFixture.h"

#include "tools/RectTool.h"
#include "tools/TabletPref.h"
#include "tools/ToolResources.h"
#include "tools/WintabInfoDlg.h"

#include <mfc/Exceptions.h>
#include <mfcwnd/DialogProc.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QTimer>

namespace {

class TabletDialogs : public ToolsFixture {};

TEST_F(TabletDialogs, ThePageShowsAndEditsItsCopyOfTheMap)
{
    CTabletPref page;
    page.m_cursorId = 1023;
    ASSERT_TRUE(page.CreatePage(frame.GetSafeHwnd()));
    const char16_t* functions[16] = {u"Digitize",  u"Finish",    u"Cancel",      u"Enable Tablet On/Off",
                                     u"Enable/Disable Stream Mode", u"New Point", u"New Polyline", u"New Polygon",
                                     u"Snap Nearest Line Segment",  u"Snap Nearest Vertex", u"Undo",
                                     u"New Wrapped Polyline", u"<Nothing>", u"<Nothing>", u"<Nothing>", u"<Nothing>"};
    ASSERT_EQ(page.m_ButtonList.GetItemCount(), 16);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(page.m_ButtonList.GetItemText(i, 0), CString(mfc::Format(u"Button %i", i + 1)));
        EXPECT_EQ(page.m_ButtonList.GetItemText(i, 1), CString(functions[i]));
    }
    EXPECT_EQ(page.m_ButtonList.GetColumnWidth(0), 80);
    EXPECT_EQ(page.m_ButtonList.GetColumnWidth(1), 150);
    EXPECT_EQ(page.m_FunctionList.GetCount(), 13);
    EXPECT_EQ(page.m_CursorList.GetCurSel(), 8);  // "Alternate Red Cursor"
    ASSERT_NE(page.GetDlgItem(IDC_STREAM_MODE), nullptr);
    EXPECT_EQ(IsDlgButtonChecked(page.GetSafeHwnd(), IDC_STREAM_MODE), static_cast<UINT>(BST_CHECKED));

    // no row selected: choosing a function changes nothing
    page.m_FunctionList.SetCurSel(11);
    page.SendMessage(WM_COMMAND, MAKELONG(IDC_BUTTON_FUNCTION, CBN_SELCHANGE), 0);
    EXPECT_EQ(page.m_TabButtons.GetFunctionAt(2), TB_CANCEL);

    // a selected row shows its function; a chosen one replaces it
    page.m_ButtonList.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(page.m_FunctionList.GetCurSel(), TB_CANCEL);
    page.m_FunctionList.SetCurSel(TB_UNDO);
    page.SendMessage(WM_COMMAND, MAKELONG(IDC_BUTTON_FUNCTION, CBN_SELCHANGE), 0);
    EXPECT_EQ(page.m_TabButtons.GetFunctionAt(2), TB_UNDO);
    EXPECT_EQ(page.m_ButtonList.GetItemText(2, 1), u"Undo");

    CheckDlgButton(page.GetSafeHwnd(), IDC_STREAM_MODE, BST_UNCHECKED);
    page.SendMessage(WM_COMMAND, MAKELONG(IDC_STREAM_MODE, BN_CLICKED), 0);
    EXPECT_EQ(page.m_TabButtons.GetStreamMode(), 0);

    page.m_CursorList.SetCurSel(1);
    page.SendMessage(WM_COMMAND, MAKELONG(IDC_DIGITIZE_CURSOR, CBN_SELCHANGE), 0);
    EXPECT_EQ(page.m_cursorId, 156u);
    page.DestroyWindow();

    // a stored code that no list offers shows no text; an unknown cursor selects nothing
    CTabletPref other;
    other.m_TabButtons.SetFunctionAt(0, static_cast<TAB_BUTTON>(40));
    other.m_cursorId = 4242;
    ASSERT_TRUE(other.CreatePage(frame.GetSafeHwnd()));
    EXPECT_EQ(other.m_ButtonList.GetItemText(0, 1), u"");
    other.m_ButtonList.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(other.m_FunctionList.GetCurSel(), -1);
    EXPECT_EQ(other.m_CursorList.GetCurSel(), -1);
    other.DestroyWindow();
}

// Unticks Stream Mode in the open sheet and leaves it with OK or Cancel.
void UntickStreamModeSoon(bool ok)
{
    AnswerNextModal(ok, [](QDialog* sheet) {
        for (QCheckBox* box : sheet->findChildren<QCheckBox*>())
            if (box->text() == QStringLiteral("&Stream Mode")) box->click();
    });
}

TEST_F(TabletDialogs, ProjectSettingsTakeThePageBackOnlyAfterOK)
{
    doc->m_WintabButton.SetStreamMode(1);
    UntickStreamModeSoon(false);
    Command(ID_PROJECT_SETTINGS);
    EXPECT_EQ(doc->m_WintabButton.GetStreamMode(), 1);
    EXPECT_EQ(settings.GetSettingInt(u"Tablet Settings", u"Stream Mode", -1), -1);

    UntickStreamModeSoon(true);
    Command(ID_PROJECT_SETTINGS);
    EXPECT_EQ(doc->m_WintabButton.GetStreamMode(), 0);
    // the document saved its settings: the map and the page's own values
    EXPECT_EQ(settings.GetSettingInt(u"Tablet Settings", u"Stream Mode", -1), 0);
    EXPECT_EQ(settings.GetSettingInt(u"Settings", u"ObjBeep", -1), 1);
    EXPECT_EQ(settings.GetSettingInt(u"Settings", u"DigIcon", -1), 1034);
}

TEST_F(TabletDialogs, InformationDialogShowsTheDeviceAndLivePackets)
{
    MockTablet mock;
    settings.tablet = &mock;
    {
        CWintabInfoDlg dlg;
        ASSERT_TRUE(dlg.Create(nullptr));
        const char16_t* values[7] = {u"Mock Tablet", u"12000", u"12000", u"4", u"", u"", u""};
        const char16_t* items[7] = {u"Wintab Device", u"X Extent",  u"Y Extent",     u"Button Count",
                                    u"Tablet X",      u"Tablet Y",  u"Tablet Button"};
        ASSERT_EQ(dlg.m_List.GetItemCount(), 7);
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(dlg.m_List.GetItemText(i, 0), CString(items[i]));
            EXPECT_EQ(dlg.m_List.GetItemText(i, 1), CString(values[i]));
        }
        dlg.DestroyWindow();
    }

    settings.tablet = &tablet;
    CWintabInfoDlg dlg;
    ASSERT_TRUE(dlg.Create(nullptr));
    // the dialog takes the packets while it is open
    EXPECT_TRUE(tablet.active);
    EXPECT_EQ(tablet.window, dlg.GetSafeHwnd());
    EXPECT_EQ(dlg.m_List.GetItemText(0, 1), u"Test Pen");
    EXPECT_EQ(dlg.m_List.GetItemText(3, 1), u"1");
    dlg.SendMessage(WT_PACKET, tablet.Put(TBN_DOWN, 3, 1500, -20), 0);
    EXPECT_EQ(dlg.m_List.GetItemText(dlg.m_xRow, 1), u"1500");
    EXPECT_EQ(dlg.m_List.GetItemText(dlg.m_yRow, 1), u"-20");
    EXPECT_EQ(dlg.m_List.GetItemText(dlg.m_buttonRow, 1), u"3");
    dlg.SendMessage(WT_PACKET, tablet.Put(TBN_NONE, 0, 1600, 10), 0);
    EXPECT_EQ(dlg.m_List.GetItemText(dlg.m_buttonRow, 1), u"3");
    dlg.SendMessage(WT_PACKET, tablet.Put(TBN_UP, 3, 1600, 10), 0);
    EXPECT_EQ(dlg.m_List.GetItemText(dlg.m_buttonRow, 1), u"None");
    // an unknown serial is dropped
    EXPECT_EQ(dlg.SendMessage(WT_PACKET, 999, 0), 1);
    EXPECT_EQ(dlg.m_List.GetItemText(dlg.m_xRow, 1), u"1600");
    dlg.DestroyWindow();
    // and leaves the tablet inactive
    EXPECT_FALSE(tablet.active);
}

TEST_F(TabletDialogs, PacketsReachTheToolThroughTheButtonMap)
{
    // the view's command toggles the tablet for its window
    Command(ID_ACTIVATE_TABLET);
    EXPECT_TRUE(tablet.active);
    EXPECT_EQ(tablet.window, view->GetSafeHwnd());

    Command(ID_TOOL_RECTANGLE);
    ASSERT_NE(dynamic_cast<CRectTool*>(doc->GetTool()), nullptr);
    // button 0 is Digitize: two presses are the corners
    const DPoint2 worldA(200, 300), worldB(600, 700);
    EXPECT_EQ(view->SendMessage(WT_PACKET, tablet.Put(TBN_DOWN, 0, 200, 300), 0), 1);
    view->SendMessage(WT_PACKET, tablet.Put(TBN_UP, 0, 200, 300), 0);
    view->SendMessage(WT_PACKET, tablet.Put(TBN_DOWN, 0, 600, 700), 0);
    ASSERT_EQ(Objects().size(), 1u);
    POINT a, b;
    doc->GetWorldToLogicalMatrix().Transform(&worldA, &a, 1);
    doc->GetWorldToLogicalMatrix().Transform(&worldB, &b, 1);
    CRect expected(CPoint(a.x, a.y), CPoint(b.x, b.y));
    expected.NormalizeRect();
    EXPECT_EQ(Vertices(Objects()[0])[1], CPoint(expected.left, expected.top));
    EXPECT_EQ(Vertices(Objects()[0])[3], CPoint(expected.right, expected.bottom));
    // the coordinates of the puck show in pane 1
    EXPECT_NE(Pane(1).Find(u"x: = 600"), -1);

    // an unknown serial does nothing
    EXPECT_EQ(view->SendMessage(WT_PACKET, 4711, 0), 1);
    // a button beyond the map is refused and the function in force stays
    const TAB_BUTTON before = doc->m_WintabButton.GetCurrentMode();
    try {
        view->SendMessage(WT_PACKET, tablet.Put(TBN_DOWN, 16, 1, 1), 0);
        ADD_FAILURE() << "no exception";
    } catch (CInvalidArgException* e) {
        e->Delete();
    }
    EXPECT_EQ(doc->m_WintabButton.GetCurrentMode(), before);

    // button 3 (Enable Tablet On/Off) switches the tablet off
    view->SendMessage(WT_PACKET, tablet.Put(TBN_DOWN, 3, 1, 1), 0);
    EXPECT_FALSE(tablet.active);
}

TEST_F(TabletDialogs, NewObjectButtonsStartTheirCommandFromTheSelectTool)
{
    tablet.active = true;
    // button 11 (New Wrapped Polyline) with the select tool: its command and dialog
    AnswerNextModal(true);
    view->SendMessage(WT_PACKET, tablet.Put(TBN_DOWN, 11, 100, 100), 0);
    CTool* first = doc->GetTool();
    EXPECT_EQ(first->GetToolId(), ID_TOOL_POLYLINE);
    // with the tool current the same button cancels it, and with the select
    // tool current again a new one starts; its dialog is cancelled here
    int dialogs = 0;
    AnswerNextModal(false, [&dialogs](QDialog*) { ++dialogs; });
    view->SendMessage(WT_PACKET, tablet.Put(TBN_DOWN, 11, 100, 100), 0);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(doc->GetTool()->GetToolId(), ID_TOOL_SELECT);
    EXPECT_EQ(doc->GetToolCount(), 1);
    // New Polyline with the select tool starts the polyline tool
    view->SendMessage(WT_PACKET, tablet.Put(TBN_DOWN, 6, 100, 100), 0);
    EXPECT_EQ(doc->GetTool()->GetToolId(), ID_TOOL_POLYLINE);
}

}  // namespace
