// "Assign Attributes" and "Assign Elevations" on a project with the
// default fields, driven through the view as the mouse and the menu do.
#include "ToolsFixture.h"

#include "tools/DataAttrTools.h"

#include "doc/DocDialogs.h"
#include "doc/undo/Undo.h"
#include "objects/DrawMarkLabel.h"
#include "objects/DrawMarker.h"
#include "objects/DrawPlineLabel.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"
#include "objects/Layer.h"

#include "view/ViewResources.h"

#include <mfcwnd/Menu.h>
#include <mfcwnd/ResourceTables.h>
#include <winapi/VirtualKeys.h>

#include <QComboBox>
#include <QLineEdit>

namespace {

// Each test gets the default field list, four data values for new objects and ten undo levels. The
// helpers place objects straight into the document, while clicks and drags go through the view's
// mouse handlers, so coordinate conversion and tool dispatch are exercised as well.
class DataTools : public ToolsFixture {
protected:
    void SetUp() override
    {
        ToolsFixture::SetUp();
        doc->m_DataListMgr.ResetToDefaults();
        doc->GetDigitObjSett().SetDataCount(4);
        doc->SetUndoLevels(10);
        doc->EnableUndo();
    }
    // Sizes the attribute array to the project's field count before the object joins the layer, so
    // a test can read any field by index. Returns the object so that creation and placement fit in
    // one expression.
    template <typename T>
    T* Own(T* obj)
    {
        obj->SetAttributeCount(doc->m_DataListMgr.GetFieldCount(), nullptr);
        doc->m_DispList.AddObjectToLayer(obj);
        return obj;
    }
    CDrawPolyline* Line(std::vector<DPoint2> pts)
    {
        // The same array serves as both sets of points, so the logical and the map coordinates of
        // a test line coincide.
        return Own(CDrawPolyline::CDrawPolylineFromArrays(pts.data(), pts.data(), static_cast<int>(pts.size()),
                                                          CLineAttr(), static_cast<BYTE>(doc->GetCurrentLayerId())));
    }
    // A vertical polyline met by the drag line from S at distance d.
    CDrawPolyline* MetAt(double d)
    {
        // (0.8, 0.6) has length 1, so d is the true distance from S. For d = 1000 the point is
        // (10800, 10600), and the line through it runs from y 10100 to y 11100.
        const DPoint2 p(kStart.x + d * 0.8, kStart.y + d * 0.6);
        return Line({DPoint2(p.x, p.y - 500), DPoint2(p.x, p.y + 500)});
    }
    void Click(CPoint logical)
    {
        // The view's handlers take client pixels. The parameter is a copy, so converting it in
        // place leaves the caller's point alone.
        view->LogicalToClient(&logical, 1);
        view->OnLButtonDown(MK_LBUTTON, logical);
        view->OnLButtonUp(0, logical);
    }
    void Drag(CPoint from, CPoint to)
    {
        view->LogicalToClient(&from, 1);
        view->LogicalToClient(&to, 1);
        view->OnLButtonDown(MK_LBUTTON, from);
        // One move halfway and one to the end, so the tool sees a button-down drag in steps before
        // the release.
        view->OnMouseMove(MK_LBUTTON, CPoint((from.x + to.x) / 2, (from.y + to.y) / 2));
        view->OnMouseMove(MK_LBUTTON, to);
        view->OnLButtonUp(0, to);
    }
    // Drags from S to E with the tool and answers its dialog.
    void DragAndAnswer(const QString& start, const QString& increment, const QString& field, bool ok = true)
    {
        Command(ID_ASSIGN_ELEVATIONS);
        ASSERT_NE(dynamic_cast<CElevDataAttrTool*>(doc->GetTool()), nullptr);
        // The answer is set up before the drag because the modal dialog opens, and has to be
        // answered, while Drag is still running.
        AnswerNextModal(ok, [=](QDialog* dialog) {
            const auto edits = dialog->findChildren<QLineEdit*>();
            for (QLineEdit* edit : edits) {
                // The two edits are recognised by the values the dialog opens with, 1000 and 20. A
                // test that drags twice therefore also relies on the second dialog opening with
                // these values again. The else keeps an edit that was just given a start of "20"
                // from being taken for the increment.
                if (edit->text() == "1000") edit->setText(start);
                else if (edit->text() == "20") edit->setText(increment);
            }
            // An empty field name leaves the dialog's own preselection in place.
            if (auto* combo = dialog->findChild<QComboBox*>(); combo && !field.isEmpty())
                combo->setCurrentIndex(combo->findText(field));
        });
        Drag(CPoint(kStart.x, kStart.y), CPoint(kEnd.x, kEnd.y));
    }
    // The drag line: from (10000, 10000) along (0.8, 0.6) for 5000 units.
    static constexpr POINT kStart{10000, 10000};
    // The offsets 4000 and 3000 give a length of 5000, in the direction that MetAt uses.
    static constexpr POINT kEnd{14000, 13000};
};

TEST_F(DataTools, AClickStampsTheDefaultsAndTheNextId)
{
    // a pick takes what lies within 10000 units of the point
    CDrawPolyline* a = Line({DPoint2(4000, 4000), DPoint2(6000, 4000)});
    // The two lines lie 12000 units apart, so a click on one is out of picking range of the other.
    CDrawPolyline* b = Line({DPoint2(4000, 16000), DPoint2(6000, 16000)});
    CDigitObjSett& sett = doc->GetDigitObjSett();
    sett.SetDataValue(1, u"road");
    sett.m_bAutoIncrement = true;
    // The range holds two numbers, 1 and 2, so the second assignment uses it up.
    sett.m_StartValue = sett.m_CurrentValue = 1;
    sett.m_EndValue = 2;
    sett.m_Increment = 1;
    sett.NextAutoID(true);  // "A1Z"
    // a polyline gets the labels of polylines, not those of symbols
    const BYTE layer = static_cast<BYTE>(doc->GetCurrentLayerId());
    // The polyline prototype shows field 0, the ID, and the symbol prototype shows field 1. If the
    // wrong list were used, the label would have another type and the text "road".
    sett.m_PolylineLabels.AddTail(
        new plotix_ui::CDrawPlineLabel(DPoint2(0, 0), DPoint2(0, 0), CTextAttr(), 0, u"", layer, 1));
    sett.m_SymbolLabels.AddTail(new CDrawMarkLabel(DPoint2(0, 0), DPoint2(0, 0), CTextAttr(), 1, u"", layer, 1));
    Command(ID_ASSIGN_ATTRIBUTES);
    ASSERT_NE(dynamic_cast<CDataAttrTool*>(doc->GetTool()), nullptr);
    // The pane announces the ID that the next click will assign, not the last one given.
    EXPECT_EQ(Pane(0), CString(u"Editing- A1Z"));

    // beside every object: nothing changes, the tool stays
    Click(CPoint(27000, 27000));
    EXPECT_EQ(a->GetAttribute(1), CString());
    EXPECT_NE(dynamic_cast<CDataAttrTool*>(doc->GetTool()), nullptr);

    // The flag is cleared so that the check after the click proves the click itself set it.
    doc->SetModifiedFlag(FALSE);
    Click(CPoint(5000, 4000));
    EXPECT_EQ(a->GetAttribute(0), CString(u"A1Z"));
    EXPECT_TRUE(doc->IsModified());  // no undo step, but a change to save
    EXPECT_EQ(a->GetAttribute(1), CString(u"road"));
    // A count of one shows that the symbol prototype added nothing.
    ASSERT_EQ(a->GetLabels().GetCount(), 1);
    auto* label = dynamic_cast<plotix_ui::CDrawPlineLabel*>(a->GetLabels().GetFirstObject());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetText(), CString(u"A1Z"));
    EXPECT_EQ(Pane(0), CString(u"Editing- A2Z"));
    EXPECT_NE(dynamic_cast<CDataAttrTool*>(doc->GetTool()), nullptr);

    // the click that passes the end of numbering still assigns, then the tool ends
    Click(CPoint(5000, 16000));
    EXPECT_EQ(b->GetAttribute(0), CString(u"A2Z"));
    // Running past the end value 2 switches the numbering off in the document's settings, not just
    // in the tool.
    EXPECT_FALSE(sett.m_bAutoIncrement);
    EXPECT_EQ(dynamic_cast<CDataAttrTool*>(doc->GetTool()), nullptr);
}

TEST_F(DataTools, TheCommandAgainEndsTheAttributeTool)
{
    Line({DPoint2(8000, 8000), DPoint2(12000, 8000)});
    Command(ID_ASSIGN_ATTRIBUTES);
    ASSERT_NE(dynamic_cast<CDataAttrTool*>(doc->GetTool()), nullptr);
    Command(ID_ASSIGN_ATTRIBUTES);
    // If the ending tool passed the command on, a fresh tool of the same type would be on top and
    // this cast would succeed.
    EXPECT_EQ(dynamic_cast<CDataAttrTool*>(doc->GetTool()), nullptr);
    // Esc ends it too
    Command(ID_ASSIGN_ATTRIBUTES);
    view->OnKeyDown(VK_ESCAPE, 1, 0);  // Esc
    EXPECT_EQ(dynamic_cast<CDataAttrTool*>(doc->GetTool()), nullptr);
}

TEST_F(DataTools, ElevationsNumberTheCrossedPolylinesByDistanceInOneStep)
{
    // Created in the order 30, 10, 20, so that numbering by creation order would give different
    // elevations from numbering by distance.
    CDrawPolyline* at30 = MetAt(3000);
    CDrawPolyline* at10 = MetAt(1000);
    CDrawPolyline* at20 = MetAt(2000);
    // crossed twice (at 3500 and 4000 along the line): listed once
    CDrawPolyline* twice = Line({DPoint2(12800, 11000), DPoint2(12800, 12500), DPoint2(13200, 12500),
                                 DPoint2(13200, 11000)});
    // a polygon and a symbol on the line are never numbered
    CArray<CPoint> ring;
    // The drag line really crosses this ring, at (10200, 10150) and (10600, 10450), which is 250
    // and 750 units from S. If polygons counted, it would be numbered first and shift all the
    // others.
    CArray<DPoint2> map;
    for (CPoint p : {CPoint(10200, 9900), CPoint(10200, 10500), CPoint(10600, 10500), CPoint(10600, 9900),
                     CPoint(10200, 9900)}) {
        ring.Add(p);
        map.Add(DPoint2(p.x, p.y));
    }
    CDrawPolygon* polygon = Own(new CDrawPolygon(&ring, &map, CLineAttr(), CFillAttr(), 1));
    // The symbol sits exactly on the drag line at distance 1500, between the first two polylines.
    CDrawMarker* symbol = Own(new CDrawMarker(DPoint2(11200, 10900), DPoint2(11200, 10900), CMarkerAttr(), 1));

    // The crossings are checked on their own first, so a failure here can be told apart from one
    // in the dialog or the numbering.
    const auto crossings =
        CElevDataAttrTool::CollectCrossings(*doc, CPoint(kStart.x, kStart.y), CPoint(kEnd.x, kEnd.y));
    ASSERT_EQ(crossings.size(), 4u);
    EXPECT_EQ(crossings[0].obj, at10);
    EXPECT_EQ(crossings[1].obj, at20);
    EXPECT_EQ(crossings[2].obj, at30);
    EXPECT_EQ(crossings[3].obj, twice);
    // Of the two crossings the nearer one is kept: x 12800 is 2800 / 0.8 = 3500 units along the
    // line.
    EXPECT_NEAR(crossings[3].dist, 3500, 1);

    const auto steps = doc->GetUndoList().GetCount();
    DragAndAnswer("1000", "20", "Secondary");
    EXPECT_EQ(at10->GetAttribute(1), CString(u"1000"));
    EXPECT_EQ(at20->GetAttribute(1), CString(u"1020"));
    EXPECT_EQ(at30->GetAttribute(1), CString(u"1040"));
    // The value is the start plus the position in the list times the increment: 1000 + 3 * 20 =
    // 1060.
    EXPECT_EQ(twice->GetAttribute(1), CString(u"1060"));
    EXPECT_EQ(polygon->GetAttribute(1), CString());
    EXPECT_EQ(symbol->GetAttribute(1), CString());
    // Four objects change but one step is recorded, so a single undo below clears the first and
    // the last of them alike.
    ASSERT_EQ(doc->GetUndoList().GetCount(), steps + 1);
    EXPECT_EQ(doc->GetUndoList().GetHead()->GetCode(), UNDO_DATA_ELEVATION);
    EXPECT_EQ(dynamic_cast<CElevDataAttrTool*>(doc->GetTool()), nullptr);  // one drag, then it ends

    doc->RevertLastUndo(view.get());
    EXPECT_EQ(at10->GetAttribute(1), CString());
    EXPECT_EQ(twice->GetAttribute(1), CString());
}

TEST_F(DataTools, ElevationsAreStoredExactlyAndLockedLayersAreSkipped)
{
    CDrawPolyline* near = MetAt(1000);
    CDrawPolyline* far = MetAt(2000);
    // Seven digits and a half: a format of six significant digits would turn these into
    // 1.23457e+06 and lose the difference between the two lines.
    DragAndAnswer("1234567", "0.5", "Primary");
    EXPECT_EQ(near->GetAttribute(0), CString(u"1234567"));
    EXPECT_EQ(far->GetAttribute(0), CString(u"1234567.5"));

    DragAndAnswer("1000.5", "20", "Primary");
    EXPECT_EQ(near->GetAttribute(0), CString(u"1000.5"));

    // without undo the change still marks the project
    doc->DisableUndo();
    // With undo off there is no recorded step, so the modified flag is what shows that there is
    // something to save.
    doc->SetModifiedFlag(FALSE);
    DragAndAnswer("7", "1", "Primary");
    EXPECT_EQ(near->GetAttribute(0), CString(u"7"));
    EXPECT_TRUE(doc->IsModified());
    doc->EnableUndo();

    // Cancel assigns nothing; a locked layer's polylines are never crossed
    DragAndAnswer("5", "5", "Primary", false);
    EXPECT_EQ(near->GetAttribute(0), CString(u"7"));
    // The polylines were placed on the current layer, which here is the layer with ID 1. Locking
    // it must empty the list although both lines still lie across the drag.
    doc->GetLayerById(1)->m_Locked = 1;
    EXPECT_TRUE(CElevDataAttrTool::CollectCrossings(*doc, CPoint(kStart.x, kStart.y), CPoint(kEnd.x, kEnd.y))
                    .empty());
}

TEST_F(DataTools, AStraightDragEndsTheToolWithoutADialog)
{
    // Neither drag meets a line. The horizontal one runs at y 10000 while the line at x 10800
    // begins at y 10100, and the vertical one at x 10000 passes between the lines at x 9000 and x
    // 10800.
    MetAt(1000);
    Line({DPoint2(9000, 10000), DPoint2(9000, 14000)});
    for (const auto& [to, name] : {std::pair{CPoint(16000, 10000), "horizontal"}, {CPoint(10000, 16000), "vertical"}}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(CElevDataAttrTool::CollectCrossings(*doc, CPoint(kStart.x, kStart.y), to).empty());
        Command(ID_ASSIGN_ELEVATIONS);
        ASSERT_NE(dynamic_cast<CElevDataAttrTool*>(doc->GetTool()), nullptr);
        Drag(CPoint(kStart.x, kStart.y), to);  // a dialog would block here
        EXPECT_EQ(dynamic_cast<CElevDataAttrTool*>(doc->GetTool()), nullptr);
    }
}

TEST_F(DataTools, TheElevationDialogPreselectsTheZLevelFieldByItsWholeName)
{
    // Both names begin with "Ele", and the longer one comes first, so a search by prefix would
    // stop at the wrong field.
    doc->m_DataListMgr.SetField(0, {u"Elevation", 2});
    doc->m_DataListMgr.SetField(1, {u"Elev", 2});
    // "elev" finds "Elev" whatever the case of its letters. An empty Z level name falls back to
    // the primary ID field. "Ele" matches no whole name and gives an empty choice, without that
    // fallback.
    struct Case {
        const char16_t* zLevel;
        const char16_t* primary;
        CString expected;
    } cases[] = {{u"elev", u"Tertiary", u"Elev"}, {u"", u"Tertiary", u"Tertiary"}, {u"Ele", u"Tertiary", u""}};
    for (const Case& c : cases) {
        doc->m_DataListMgr.SetZLevelName(c.zLevel);
        doc->m_DataListMgr.SetPrimaryIdName(c.primary);
        CAssignElevDlg dlg(nullptr, doc.get());
        // Created without running modally, so the test can read the preselection with no user
        // input.
        ASSERT_TRUE(dlg.Create(nullptr));
        EXPECT_EQ(dlg.m_FieldList.GetCount(), 4);
        EXPECT_EQ(dlg.m_FieldName, c.expected) << CString(c.zLevel).ToUtf8();
        dlg.DestroyWindow();
    }
    // a name that no field carries assigns nothing
    CDrawPolyline* line = MetAt(1000);
    const auto crossings =
        CElevDataAttrTool::CollectCrossings(*doc, CPoint(kStart.x, kStart.y), CPoint(kEnd.x, kEnd.y));
    // The list holds one crossed polyline, so the refusal comes from the unknown field name and
    // not from a lack of objects.
    EXPECT_FALSE(CElevDataAttrTool::AssignElevations(*doc, view.get(), crossings, 1, 1, u"Nowhere"));
    EXPECT_EQ(line->GetAttribute(0), CString());
}

TEST_F(DataTools, TheCommandsSitInTheMapMenusDataSubmenu)
{
    RegisterViewResources();
    HMENU menu = LoadMenuW(AfxGetInstanceHandle(), MAKEINTRESOURCE(106));
    ASSERT_NE(menu, nullptr);
    const auto text = [](HMENU m, int position) {
        char16_t buffer[80] = {};
        GetMenuStringW(m, position, buffer, 80, MF_BYPOSITION);
        return CString(buffer);
    };
    // Gives a null menu both when no item has the name and when the item opens no submenu. Names
    // are compared with their ampersands, so the access keys are checked too.
    const auto find = [&](HMENU m, const char16_t* name) -> HMENU {
        for (int i = 0; i < GetMenuItemCount(m); ++i)
            if (text(m, i) == CString(name)) return GetSubMenu(m, i);
        return nullptr;
    };
    HMENU data = find(find(menu, u"&Map"), u"D&ata");
    ASSERT_NE(data, nullptr);
    std::vector<UINT> ids;
    for (int k = 0; k < GetMenuItemCount(data); ++k) ids.push_back(GetMenuItemID(data, k));
    // The whole list is compared, so an extra item, a separator or another order fails as well.
    EXPECT_EQ(ids, (std::vector<UINT>{ID_EDIT_ATTRIBUTE_FIELDS, ID_ASSIGN_ATTRIBUTES, ID_ASSIGN_ELEVATIONS}));
    DestroyMenu(menu);
}

}  // namespace
