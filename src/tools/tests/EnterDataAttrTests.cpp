// "Enter Object Data" on a project with the default fields.
#include "ToolsFixture.h"

#include "tools/EnterDataAttr.h"

#include "objects/DrawPolyline.h"

#include <QLineEdit>

namespace {

// Drives the dialog that asks for an object's attribute values, on a document with four fields
// where only the first and third get a default. Those defaults show up in column 1 of the grid,
// and OnOK copies the cells into m_Values. A caller then hands m_Values to an object one attribute
// at a time, as the second test does with a polyline.
class EnterData : public ToolsFixture {
protected:
    void SetUp() override
    {
        ToolsFixture::SetUp();
        doc->m_DataListMgr.ResetToDefaults();
        doc->GetDigitObjSett().SetDataCount(4);
        doc->GetDigitObjSett().SetDataValue(0, u"P-1");
        doc->GetDigitObjSett().SetDataValue(2, u"T");
    }
};

TEST_F(EnterData, ListsTheFieldsWithTheirDefaultsAndStartsInPrimary)
{
    CEnterDataAttr dlg(nullptr, doc.get());
    ASSERT_TRUE(dlg.Create(nullptr));
    shrgui::CGridCtrl& grid = dlg.GetGrid();
    ASSERT_EQ(grid.GetRowCount(), 4);
    const char16_t* names[] = {u"Primary", u"Secondary", u"Tertiary", u"Quaternary"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(grid.GetItemText(i, 0), CString(names[i]));
    EXPECT_EQ(grid.GetItemText(0, 1), CString(u"P-1"));
    EXPECT_EQ(grid.GetItemText(2, 1), CString(u"T"));
    EXPECT_EQ(grid.GetFocusCell(), shrgui::CCellID(0, 1));
    dlg.DestroyWindow();
}

TEST_F(EnterData, OkTakesTheTypedValuesAndTheObjectStoresThemTrimmed)
{
    CEnterDataAttr dlg(nullptr, doc.get());
    ASSERT_TRUE(dlg.Create(nullptr));
    shrgui::CGridCtrl& grid = dlg.GetGrid();
    // Row 1 gets no default in SetUp, so whatever it holds later was typed here.
    ASSERT_TRUE(grid.EditCell(1, 1));
    auto* editor = qobject_cast<QLineEdit*>(grid.GetEditorWidget());
    ASSERT_NE(editor, nullptr);
    editor->setText("  typed  ");
    // The open editor has to be ended before OnOK, which takes its values from the cells.
    grid.EndEditing(TRUE);
    dlg.OnOK();
    ASSERT_EQ(dlg.m_Values.GetSize(), 4);
    EXPECT_EQ(dlg.m_Values[0], CString(u"P-1"));
    // The dialog keeps the blanks; SetAttribute drops them, so "  typed  " ends as "typed" in the
    // polyline.
    EXPECT_EQ(dlg.m_Values[1], CString(u"  typed  "));
    const DPoint2 pts[2] = {DPoint2(0, 0), DPoint2(10, 10)};
    std::unique_ptr<CDrawPolyline> line(CDrawPolyline::CDrawPolylineFromArrays(pts, pts, 2, CLineAttr(), 1));
    line->SetAttributeCount(4, nullptr);
    for (int i = 0; i < 4; ++i) line->SetAttribute(i, dlg.m_Values[i]);
    EXPECT_EQ(line->GetAttribute(1), CString(u"typed"));
}

TEST_F(EnterData, CancelKeepsTheDefaults)
{
    CEnterDataAttr dlg(nullptr, doc.get());
    ASSERT_TRUE(dlg.Create(nullptr));
    dlg.GetGrid().SetItemText(0, 1, u"changed");
    dlg.SendMessage(WM_COMMAND, MAKELONG(IDCANCEL, BN_CLICKED), 0);
    // The cell already says "changed", yet m_Values still holds the default: cancelling copies
    // nothing out of the grid.
    EXPECT_EQ(dlg.m_Values[0], CString(u"P-1"));
}

}  // namespace
