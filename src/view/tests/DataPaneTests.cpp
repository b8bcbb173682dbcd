// The Data Manager pane docked in a frame over a project with a few objects.
#include "ViewTestSupport.h"

#include "doc/DocSettings.h"
#include "doc/Units.h"
#include "doc/undo/Undo.h"
#include "objects/DrawText.h"
#include "objects/Layer.h"
#include "view/DocCoordManager.h"
#include "view/PlxDocDataView.h"

#include <mfc/Format.h>

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QPixmap>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

// A project with the default fields, shown in a docked pane. The columns depend on the fields:
// column 0 is the row number, 1 the object type, field i stands in column i + 2, and the remaining
// columns follow.
struct DataWorld : ViewWorld {
    DataWorld()
    {
        frame->ShowWindow(SW_SHOW);
        doc->m_DataListMgr.ResetToDefaults();
        doc->SetUndoLevels(10);
        doc->EnableUndo();
        pane = std::make_unique<plotix_test::OnStack<CPlxDocDataView>>();
        EXPECT_TRUE(pane->Create(u"Data Manager", frame.get(), RECT{0, 0, 300, 175}, TRUE, 602, 0x50001408));
        pane->ShowControlBar(TRUE, FALSE, TRUE);
    }
    // The window goes while the frame still exists. Where a test has already destroyed it to store
    // the column widths, this is a second call.
    ~DataWorld() { pane->DestroyWindow(); }
    // The attribute count is set from the document's fields before attribute 0 is written; that
    // attribute is what the Primary column shows. An object added later lies above the earlier
    // ones.
    CDrawPolyline* Add(const char16_t* id, double x)
    {
        CDrawPolyline* line = Line({{x, 1000}, {x + 1000, 2000}});
        line->SetAttributeCount(doc->m_DataListMgr.GetFieldCount(), nullptr);
        line->SetAttribute(0, id);
        return line;
    }
    void Refresh() { doc->UpdateAllViews(nullptr, 0, nullptr); }
    plotix::PltGridCtrl& Grid() { return pane->GetGrid(); }
    CString Cell(int row, int column) { return pane->GetCell(row, column).strText; }
    // Searches the header row, so a test does not depend on how many fields stand before the
    // column it wants. The first match wins; a title that is not found gives -1.
    int Column(const char16_t* title)
    {
        for (int c = 0; c < Grid().GetColumnCount(); ++c)
            if (Cell(0, c) == CString(title)) return c;
        return -1;
    }
    void Type(int row, int column, const QString& text) { TypeIntoCell(Grid(), row, column, text); }

    std::unique_ptr<plotix_test::OnStack<CPlxDocDataView>> pane;
};

// The object added last is on top and comes first: C in row 1, A in row 3. With the header that
// makes 4 rows, and 4 fields plus 7 fixed columns make 11.
TEST(DataPane, ListsObjectsTopMostFirstWithTheirMeasures)
{
    DataWorld w;
    w.Add(u"A", 0);
    w.Add(u"B", 3000);
    CDrawPolyline* c = w.Add(u"C", 6000);
    w.doc->UpdateAllViews(nullptr, 0, &w.doc->m_DataListMgr);
    ASSERT_EQ(w.Grid().GetRowCount(), 4);
    ASSERT_EQ(w.Grid().GetColumnCount(), 4 + 7);
    EXPECT_EQ(w.Cell(0, 1), CString(u"Object Type"));
    EXPECT_EQ(w.Cell(0, 2), CString(u"Primary"));
    EXPECT_EQ(w.pane->GetCell(0, 2).fontWeight, 700);
    EXPECT_EQ(w.Cell(1, 2), CString(u"C"));
    EXPECT_EQ(w.Cell(2, 2), CString(u"B"));
    EXPECT_EQ(w.Cell(3, 2), CString(u"A"));
    EXPECT_EQ(w.Cell(3, 0), CString(u"3"));
    EXPECT_EQ(w.Cell(1, w.Column(u"Layer")), w.doc->GetLayerById(1)->GetName());
    EXPECT_EQ(w.Cell(1, w.Column(u"Point Count")), CString(u"2"));
    EXPECT_EQ(w.Cell(1, w.Column(u"Area")), CString(u"NC"));  // a polyline has no area
    EXPECT_EQ(w.pane->GetCell(1, 1).iImage, 0);
    // No update follows, so GetCell must read the object's state at the moment of the call: image
    // 0 while visible, 1 once hidden.
    c->SetVisible(false);
    EXPECT_EQ(w.pane->GetCell(1, 1).iImage, 1);
    EXPECT_EQ(w.pane->GetRowObject(1), c);
}

TEST(DataPane, TypedValuesAreTrimmedInOneStepAndLockedOrTextRowsRefuseEdits)
{
    DataWorld w;
    CDrawPolyline* a = w.Add(u"A", 0);
    w.Refresh();
    const auto steps = w.doc->GetUndoList().GetCount();
    w.Type(1, 2, " 12 ");
    EXPECT_EQ(a->GetAttribute(0), CString(u"12"));
    ASSERT_EQ(w.doc->GetUndoList().GetCount(), steps + 1);
    EXPECT_EQ(w.doc->GetUndoList().GetHead()->GetCode(), 7349);
    w.doc->RevertLastUndo(w.view.get());
    EXPECT_EQ(a->GetAttribute(0), CString(u"A"));

    EXPECT_FALSE(w.pane->CanEditCell(1, w.Column(u"Layer")));
    EXPECT_EQ(w.pane->StoreCellText(1, w.Column(u"Layer"), u"x"), -1);
    // Column 2 took a typed value a moment ago, so only the lock on the object's layer can be the
    // cause of the refusal. The grid's own EditCell has to agree with the pane's answer.
    w.doc->GetLayerById(1)->m_Locked = 1;
    EXPECT_FALSE(w.pane->CanEditCell(1, 2));
    EXPECT_FALSE(w.Grid().EditCell(1, 2));
}

TEST(DataPane, RowSelectionSelectsObjectsOnOpenLayersOnly)
{
    DataWorld w;
    CDrawPolyline* a = w.Add(u"A", 0);
    CDrawPolyline* b = w.Add(u"B", 3000);
    w.Refresh();
    w.Grid().SetSelectedRange(1, 0, 2, w.Grid().GetColumnCount() - 1);
    w.pane->OnRowsSelected();
    EXPECT_TRUE(a->IsSelected());
    EXPECT_TRUE(b->IsSelected());
    EXPECT_EQ(CPlxDocDataView::SelectionStatusText(2), CString(u"2 objects selected"));
    EXPECT_EQ(CPlxDocDataView::SelectionStatusText(0), CString(u"Nothing selected"));

    // Both objects are still selected from above, so with the layer hidden OnRowsSelected has to
    // deselect them, not just skip them.
    w.doc->GetLayerById(1)->m_Visible = 0;
    w.Grid().SetSelectedRange(1, 0, 2, w.Grid().GetColumnCount() - 1);
    w.pane->OnRowsSelected();
    EXPECT_FALSE(a->IsSelected());
    EXPECT_FALSE(b->IsSelected());
}

TEST(DataPane, TheTypeIconSwitchesVisibilityInOneStep)
{
    DataWorld w;
    CDrawPolyline* a = w.Add(u"A", 0);
    w.Refresh();
    CRect cell;
    ASSERT_TRUE(w.Grid().GetCellRect(1, 1, &cell));
    // Only the icon at the left of the cell reacts: 30 from the left edge misses it, 4 hits it.
    w.pane->OnTypeIconClick(1, CPoint(cell.left + 30, cell.top + 2));  // beside the icon
    EXPECT_TRUE(a->IsVisible());
    w.pane->OnTypeIconClick(1, CPoint(cell.left + 4, cell.top + 2));
    EXPECT_FALSE(a->IsVisible());
    EXPECT_EQ(w.doc->GetUndoList().GetHead()->GetCode(), 7374);
}

TEST(DataPane, TypeIconsAreDrawnAndSelectedObjectsRowsShowSelected)
{
    DataWorld w;
    CDrawPolyline* a = w.Add(u"A", 0);
    w.Add(u"B", 3000);
    w.Refresh();
    ASSERT_EQ(w.pane->GetTypeImages().GetImageCount(), 15);
    ASSERT_EQ(w.Grid().GetImageList(), &w.pane->GetTypeImages());
    QAbstractItemModel* model = w.Grid().GetTableView()->model();
    // grid cell (row, column) is the model's (row - 1, column - 1)
    const auto picture = [&](int row) { return model->index(row - 1, 0).data(Qt::DecorationRole).value<QPixmap>(); };
    // QImage compares the pixel format too, so both pictures are brought to one format before they
    // are compared.
    const auto argb = [](const QImage& i) { return i.convertToFormat(QImage::Format_ARGB32); };
    ASSERT_FALSE(picture(2).isNull());
    // A was added first and is in row 2, below B. Its picture is taken before the change, and the
    // model is asked again without a refresh.
    const QImage shown = picture(2).toImage();
    a->SetVisible(false);
    EXPECT_NE(picture(2).toImage(), shown);  // the hidden picture of its pair
    EXPECT_EQ(argb(picture(2).toImage()), argb(w.pane->GetTypeImages().GetImage(1)));

    // rows of objects selected in the drawing show selected once the view
    // tells the pane, and no longer once they are deselected
    a->Select(false);
    // Despite its name this call also marks rows: it makes the grid's selection match the drawing,
    // here A's row 2 but not B's row 1.
    w.pane->ClearGridSelection();
    EXPECT_EQ(w.Grid().GetItemState(2, 1) & shrgui::GVIS_SELECTED, shrgui::GVIS_SELECTED);
    EXPECT_EQ(w.Grid().GetItemState(2, 2) & shrgui::GVIS_SELECTED, shrgui::GVIS_SELECTED);
    EXPECT_EQ(w.Grid().GetItemState(1, 2) & shrgui::GVIS_SELECTED, 0u);
    w.doc->m_DispList.DeselectAll();
    w.pane->ClearGridSelection();
    EXPECT_EQ(w.Grid().GetItemState(2, 2) & shrgui::GVIS_SELECTED, 0u);
    EXPECT_TRUE(w.Grid().GetSelectedRows().empty());
}

TEST(DataPane, FortyFieldsGiveFortySevenColumnsWithWidthsByPosition)
{
    DataWorld w;
    w.doc->m_DataListMgr.SetFieldCount(40);
    for (int i = 0; i < 40; ++i) w.doc->m_DataListMgr.SetField(i, {CString(mfc::Format(u"F%i", i)), 0});
    w.Add(u"A", 0);
    // The key ends in the column's position, not the field's name. It has to be written before
    // RebuildColumns, which applies the stored widths.
    GetDocSettings().SetSettingInt(u"Settings", u"DV-CW-5", 77);
    w.pane->RebuildColumns();
    EXPECT_EQ(w.Grid().GetColumnCount(), 47);
    EXPECT_EQ(w.Grid().GetColumnWidth(5), 77);
    w.Grid().SetColumnWidth(6, 66);
    w.pane->DestroyWindow();  // stores the widths
    EXPECT_EQ(GetDocSettings().GetSettingInt(u"Settings", u"DV-CW-6", -1), 66);
}

TEST(DataPane, ShowsNoRowsWithoutAProjectAndOnlyTheHeaderAfterItGoes)
{
    DataWorld w;
    w.Add(u"A", 0);
    w.Refresh();
    EXPECT_EQ(w.Grid().GetRowCount(), 2);
    w.pane->ClearRows();
    EXPECT_EQ(w.Grid().GetRowCount(), 1);
    EXPECT_EQ(w.pane->GetRowObject(1), nullptr);
}

TEST(DataPane, TheCoordinateManagerRebuildsItsColumnsWhenItListsVertices)
{
    DataWorld w;
    plotix_test::OnStack<CDocCoordManager> coords;
    ASSERT_TRUE(coords.Create(u"Coordinate Manager", w.frame.get(), RECT{0, 0, 300, 175}, TRUE, 601, 0x50001408));
    w.Refresh();
    EXPECT_EQ(w.Grid().GetColumnCount(), 4 + 7);
    w.doc->m_DataListMgr.AddField({u"Extra", 0});
    // A null object is enough: showing it still makes the data pane rebuild. The fifth field has
    // index 4 and so lands in column 4 + 2 = 6, and the columns grow from 11 to 12.
    coords.ShowObjectVertices(nullptr);
    EXPECT_EQ(w.Grid().GetColumnCount(), 5 + 7);
    EXPECT_EQ(w.Cell(0, 6), CString(u"Extra"));
    coords.DestroyWindow();
}

}  // namespace
