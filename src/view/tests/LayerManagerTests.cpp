// The Layer Manager pane: clicks on the bulb, padlock and name columns,
// the toolbar's commands (add, delete, replicate, select), renaming, the
// drag of a row to another place in the drawing order, and the remembered
// name width, driven through the pane's widgets and its command table.
#include "ViewTestSupport.h"

#include "doc/DocLayerList.h"
#include "doc/undo/Undo.h"
#include "objects/Layer.h"
#include "view/DockLayerManager.h"

#include <mfcwnd/AfxRes.h>
#include <mfcwnd/CmdUI.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTreeWidget>

namespace {

// Drives the Layer Manager pane as a user would: mouse events go to the tree's viewport, toolbar
// commands go through the pane's command routing, and the results are read back from the document,
// the list's rows and the undo list. Each test starts with a fresh document holding one layer,
// shown in a pane inside its own frame. The layer list runs from the top layer down, matching the
// rows, while the display list runs the other way, with the bottom layer's objects at its head.
// Message boxes are recorded instead of shown. Code that changes a layer behind the pane's back
// calls FillLayerList again, so the rows match the document before the next action.
class LayerPane : public ::testing::Test {
protected:
    // The presenter comes first, so that nothing later can open a real box. The tree is given a
    // fixed size and shown before it is filled, because the mouse helpers take their points from
    // the laid-out rows.
    void SetUp() override
    {
        previous = plotix_err::SetMessagePresenter(&boxes);
        world = std::make_unique<ViewWorld>();
        frame.Create(nullptr, u"panes");
        ASSERT_TRUE(pane.Create(u"Layer Manager", &frame, RECT{0, 0, 300, 400}, TRUE, 600, 0x50008208));
        pane.MoveWindow(0, 0, 300, 400);
        Tree()->window()->resize(300, 400);
        Tree()->window()->show();
        Tree()->resize(296, 366);
        pane.FillLayerList(Doc());
    }
    // Runs in the reverse order of SetUp: the pane goes before the frame that is its parent, both
    // go before the document whose layers they list, and the presenter is put back last.
    void TearDown() override
    {
        pane.DestroyWindow();
        frame.DestroyWindow();
        world.reset();
        plotix_err::SetMessagePresenter(previous);
    }
    CPlotixDoc* Doc() { return world->doc.get(); }
    QTreeWidget* Tree() { return qobject_cast<QTreeWidget*>(pane.GetList().GetWidget()); }
    // Sends the command the way a toolbar button would, through the pane's command table, so a
    // missing table entry fails the test as well as a broken handler.
    void Command(UINT id) { pane.OnCmdMsg(id, CN_COMMAND, nullptr, nullptr); }
    // A layer added at the top, as Add Layer makes it.
    BYTE AddLayer()
    {
        Command(ID_ADD_LAYER);
        // Adding makes the new layer current, which is how its id is found.
        return Doc()->GetCurrentLayer()->GetID();
    }
    // The result is in viewport coordinates. Callers that need screen positions map it themselves.
    QPoint CellCentre(int row, int column)
    {
        const QRect r = Tree()->visualRect(Tree()->model()->index(row, column));
        return r.center();
    }
    void Click(int row, int column)
    {
        QWidget* port = Tree()->viewport();
        const QPoint at = CellCentre(row, column);
        QMouseEvent press(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &press);
        // The release names the left button as its cause but reports no button still held, which
        // is the state after the event.
        QMouseEvent release(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(port, &release);
    }
    // Starts on the name column of the row and ends at a point in viewport coordinates, which may
    // lie outside the list.
    void Drag(int row, QPoint to)
    {
        QWidget* port = Tree()->viewport();
        const QPoint from = CellCentre(row, 0);
        QMouseEvent press(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(port, &press);
        // A short move of 6 pixels comes before the jump to the target, so the pane sees the drag
        // start inside the list and then travel.
        for (const QPoint& p : {from + QPoint(0, 6), to}) {
            QMouseEvent move(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(port, &move);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(port, &release);
    }
    // Top layer first, the same order as the rows.
    std::vector<BYTE> LayerOrder()
    {
        std::vector<BYTE> ids;
        for (const auto& layer : Doc()->GetLayerList()) ids.push_back(layer->GetID());
        return ids;
    }
    // The layer id of each object from the head of the display list on, so the bottom layer's
    // objects come first.
    std::vector<BYTE> ObjectLayers()
    {
        std::vector<BYTE> ids;
        for (POSITION pos = Doc()->m_DispList.GetHeadPosition(); pos;)
            ids.push_back(Doc()->m_DispList.GetNext(pos)->GetLayer());
        return ids;
    }
    // The object is filed by its layer and not simply appended: a line for a lower layer added
    // late still comes before those of the layers above. The pointer lets tests check identity and
    // selection later.
    CDrawPolyline* LineOn(BYTE layer, double x)
    {
        const DPoint2 pts[2] = {{x, 5000}, {x + 1000, 6000}};
        auto* line = CDrawPolyline::CDrawPolylineFromArrays(pts, pts, 2, CLineAttr(), layer);
        Doc()->m_DispList.AddObjectToLayer(line);
        return line;
    }
    // The head of the undo list is the latest step. The list must not be empty.
    CString UndoName() { return GetUndoName(Doc()->GetUndoList().GetHead()->GetCode()); }

    plotix_test::RecordingPresenter boxes;
    plotix_err::IMessagePresenter* previous = nullptr;
    std::unique_ptr<ViewWorld> world;
    plotix_test::OnStack<CFrameWnd> frame;
    CDocLayerManager pane;
};

TEST_F(LayerPane, RowsShowTheLayersWithTheirMarks)
{
    const BYTE second = AddLayer();
    ASSERT_EQ(pane.GetList().GetItemCount(), 2);
    EXPECT_EQ(pane.GetList().GetItemData(0), second);
    EXPECT_EQ(pane.GetList().GetItemText(0, 0), CString(u"Layer - 2"));
    // The name column's image marks the current layer, and the other row has none.
    EXPECT_EQ(pane.GetList().GetItemImage(0, 0), CDocLayerManager::IMAGE_CURRENT);
    EXPECT_EQ(pane.GetList().GetItemImage(1, 0), CDocLayerManager::IMAGE_NONE);
    EXPECT_EQ(pane.GetList().GetItemImage(1, 1), CDocLayerManager::IMAGE_LIT);
    EXPECT_EQ(pane.GetList().GetItemImage(1, 2), CDocLayerManager::IMAGE_UNLOCKED);
    EXPECT_EQ(UndoName(), CString(u"Add Layer"));
    // A null document is allowed and empties the list.
    pane.FillLayerList(nullptr);
    EXPECT_EQ(pane.GetList().GetItemCount(), 0);
}

TEST_F(LayerPane, BulbPadlockAndNameClicks)
{
    AddLayer();
    const auto top = Doc()->GetLayerList().front();
    CDrawPolyline* line = LineOn(top->GetID(), 5000);
    // The argument is not the selected state: the line is selected after this call, as the check
    // after hiding relies on.
    line->Select(false);

    Click(0, 1);  // the bulb of the current layer hides it
    EXPECT_EQ(top->m_Visible, 0);
    EXPECT_EQ(pane.GetList().GetItemImage(0, 1), CDocLayerManager::IMAGE_DARK);
    EXPECT_TRUE(line->IsSelected());  // hiding keeps the selection

    Click(0, 2);  // locking deselects the layer's objects
    EXPECT_EQ(top->m_Locked, 1);
    EXPECT_FALSE(line->IsSelected());
    // Unlocking does not give back the selection that locking took away.
    Click(0, 2);
    EXPECT_EQ(top->m_Locked, 0);
    EXPECT_FALSE(line->IsSelected());

    Click(1, 0);  // the name makes the layer current
    EXPECT_EQ(Doc()->GetCurrentLayer(), Doc()->GetLayerList().back());
    // The bulb click above left this layer hidden, so making it current has to turn m_Visible back
    // to 1.
    Click(0, 0);  // and shows it again
    EXPECT_EQ(Doc()->GetCurrentLayer(), top);
    EXPECT_EQ(top->m_Visible, 1);
    EXPECT_TRUE(boxes.texts.empty());
}

TEST_F(LayerPane, RightClickMakesTheRowCurrentAndAnEmptyPartChangesNothing)
{
    AddLayer();
    const auto bottom = Doc()->GetLayerList().back();
    QWidget* port = Tree()->viewport();
    // The handler takes screen coordinates, as a context menu message carries them.
    const QPoint onBottom = port->mapToGlobal(CellCentre(1, 1));
    pane.OnLayerContextMenu(CPoint(onBottom.x(), onBottom.y()), false);
    EXPECT_EQ(Doc()->GetCurrentLayer(), bottom);
    // Three pixels above the lower edge, well below the two rows. The bottom layer is current by
    // now, so falling back to the first row would show as a change.
    const QPoint empty = port->mapToGlobal(QPoint(20, port->height() - 3));
    pane.OnLayerContextMenu(CPoint(empty.x(), empty.y()), false);
    EXPECT_EQ(Doc()->GetCurrentLayer(), bottom);
}

TEST_F(LayerPane, AddStopsAtTheLastFreeIdAndTheLastLayerStays)
{
    // The document starts with one layer, so this is already the last one and the command is
    // refused with a message.
    Command(ID_DELETE_LAYER);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].Find(u"Cannot delete the last layer in a project."), -1);
    // Starts at 1 for the layer that already exists: 253 additions make 254.
    for (int i = 1; i < 254; ++i) AddLayer();
    EXPECT_EQ(Doc()->GetLayerList().size(), 254u);
    // Still just the message from the refused delete, so none of the additions complained.
    EXPECT_EQ(boxes.texts.size(), 1u);
    Command(ID_ADD_LAYER);
    Command(ID_REPLICATE_LAYER);
    // Add and replicate are both refused at the limit, with one message each.
    ASSERT_EQ(boxes.texts.size(), 3u);
    EXPECT_NE(boxes.texts[1].Find(u"The total number of layers has been exceeded."), -1);
    EXPECT_EQ(Doc()->GetLayerList().size(), 254u);
}

TEST_F(LayerPane, DeletingTheCurrentLayerMakesTheTopOneCurrentAndVisible)
{
    const BYTE bottom = Doc()->GetLayerList().front()->GetID();
    const BYTE middle = AddLayer();
    AddLayer();
    // Hidden on purpose, to show that becoming current after the deletion also makes the layer
    // visible.
    Doc()->GetLayerList().front()->m_Visible = 0;
    pane.FillLayerList(Doc());
    pane.OnListClick(1, 0);  // the middle layer current and selected
    // Calling OnListClick directly bypasses the widget, so the row's selection has to be set
    // separately for the delete command.
    pane.GetList().SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    Command(ID_DELETE_LAYER);
    // Ids are handed out in sequence, so the top layer has middle + 1. The cast is needed because
    // the sum is an int, which may not narrow inside braces.
    EXPECT_EQ(LayerOrder(), (std::vector<BYTE>{static_cast<BYTE>(middle + 1), bottom}));
    EXPECT_EQ(Doc()->GetCurrentLayer(), Doc()->GetLayerList().front());
    EXPECT_EQ(Doc()->GetLayerList().front()->m_Visible, 1);
    EXPECT_EQ(pane.GetList().GetItemImage(0, 0), CDocLayerManager::IMAGE_CURRENT);
}

TEST_F(LayerPane, DeletingAHiddenLockedLayerTakesItsObjectsAndUndoBringsThemBack)
{
    const BYTE first = Doc()->GetLayerList().front()->GetID();
    const BYTE second = AddLayer();
    LineOn(first, 1000);
    LineOn(second, 2000);
    LineOn(second, 3000);
    LineOn(second, 4000);
    // The raw pointers are kept to compare identity and order after the undo, not just the number
    // of objects.
    std::vector<CDrawObject*> before;
    for (POSITION pos = Doc()->m_DispList.GetHeadPosition(); pos;) before.push_back(Doc()->m_DispList.GetNext(pos));
    auto layer = Doc()->GetLayerList().front();
    // Neither flag may protect the layer's three objects from going with it.
    layer->m_Visible = 0;
    layer->m_Locked = 1;
    pane.FillLayerList(Doc());
    pane.GetList().SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
    Command(ID_DELETE_LAYER);
    EXPECT_EQ(Doc()->m_DispList.GetCount(), 1);
    EXPECT_EQ(LayerOrder(), std::vector<BYTE>{first});
    EXPECT_EQ(UndoName(), CString(u"Delete Layer"));
    // Undo is a command of the view, not of the pane.
    world->view->OnCmdMsg(ID_EDIT_UNDO, CN_COMMAND, nullptr, nullptr);
    std::vector<CDrawObject*> after;
    for (POSITION pos = Doc()->m_DispList.GetHeadPosition(); pos;) after.push_back(Doc()->m_DispList.GetNext(pos));
    EXPECT_EQ(after, before);  // each in its own place
    EXPECT_EQ(Doc()->GetLayerList().size(), 2u);
    EXPECT_TRUE(Doc()->LayerExist(second));
}

TEST_F(LayerPane, ReplicateAddsACopyLayerWithCopiesOfTheObjects)
{
    const auto original = Doc()->GetCurrentLayer();
    original->SetName(u"Roads");
    Command(ID_REPLICATE_LAYER);  // no objects: only the empty layer
    ASSERT_EQ(Doc()->GetLayerList().size(), 2u);
    EXPECT_EQ(Doc()->GetLayerList().front()->GetName(), CString(u"Copy of Roads"));
    EXPECT_EQ(Doc()->m_DispList.GetCount(), 0);

    LineOn(original->GetID(), 1000);
    LineOn(original->GetID(), 3000);
    // The first replicate left the original current, so this copies the original again and not its
    // empty copy.
    Command(ID_REPLICATE_LAYER);
    ASSERT_EQ(Doc()->GetLayerList().size(), 3u);
    const BYTE copy = Doc()->GetLayerList().front()->GetID();
    EXPECT_EQ(Doc()->m_DispList.GetCount(), 4);
    int onCopy = 0;
    // The comparison adds 1 for each object on the new layer. Of the four objects, two are the
    // copies and two stay on the original.
    for (BYTE id : ObjectLayers()) onCopy += id == copy;
    EXPECT_EQ(onCopy, 2);
    EXPECT_EQ(Doc()->GetCurrentLayer(), original);
    // two steps: the paste on top of the layer's addition
    CUndoList& undo = Doc()->GetUndoList();
    ASSERT_GE(undo.GetCount(), 2);
    POSITION pos = undo.GetHeadPosition();
    EXPECT_EQ(GetUndoName(undo.GetNext(pos)->GetCode()), CString(u"Paste"));
    EXPECT_EQ(GetUndoName(undo.GetNext(pos)->GetCode()), CString(u"Add Layer"));
}

TEST_F(LayerPane, SelectAllItemsOnLayerSelectsTheVisibleObjectsOfTheCurrentLayer)
{
    const BYTE first = Doc()->GetLayerList().front()->GetID();
    const BYTE second = AddLayer();
    // Selected beforehand on the other layer. The expected count of 2 means the command drops this
    // selection instead of adding to it.
    LineOn(first, 1000)->Select(false);
    CDrawPolyline* a = LineOn(second, 2000);
    LineOn(second, 3000);
    Command(ID_SELECT_LAYER_OBJECTS);
    EXPECT_EQ(Doc()->m_DispList.GetSelCount(), 2);
    EXPECT_TRUE(a->IsSelected());
}

TEST_F(LayerPane, DropBelowTheLastRowMovesTheLayerToTheBottomWithItsObjects)
{
    const BYTE first = Doc()->GetLayerList().front()->GetID();
    const BYTE second = AddLayer();
    const BYTE third = AddLayer();
    LineOn(first, 1000);
    CDrawPolyline* a = LineOn(third, 2000);
    LineOn(second, 3000);
    CDrawPolyline* b = LineOn(third, 4000);
    // The lines were added for first, third, second and third, yet they stand in layer order from
    // the bottom up.
    ASSERT_EQ(ObjectLayers(), (std::vector<BYTE>{first, second, third, third}));

    Drag(0, QPoint(20, Tree()->viewport()->height() - 5));  // below the last row
    EXPECT_EQ(LayerOrder(), (std::vector<BYTE>{second, first, third}));
    // The dropped layer is now at the bottom, so its two lines lead the display list, and a still
    // comes before b.
    EXPECT_EQ(ObjectLayers(), (std::vector<BYTE>{third, third, first, second}));
    EXPECT_EQ(Doc()->m_DispList.GetFirstObject(), a);
    EXPECT_EQ(Doc()->m_DispList.GetNextObject(a), b);
    EXPECT_EQ(Doc()->GetCurrentLayer()->GetID(), third);
    EXPECT_EQ(UndoName(), CString(u"Move Layer"));

    const std::vector<BYTE> before = LayerOrder();
    Drag(1, CellCentre(1, 0) + QPoint(0, -8));  // onto itself
    EXPECT_EQ(LayerOrder(), before);
    Drag(2, QPoint(20, Tree()->viewport()->height() + 40));  // outside the list
    EXPECT_EQ(LayerOrder(), before);
}

TEST_F(LayerPane, RenameTakesAnyTextAndTheNameWidthComesFromTheSettings)
{
    // The notification a list control sends when label editing ends, built by hand and passed to
    // the pane as its parent window would receive it.
    NMLVDISPINFO nm{};
    nm.hdr.idFrom = CDocLayerManager::kListId;
    nm.hdr.code = LVN_ENDLABELEDIT;
    nm.item.iItem = 0;
    nm.item.pszText = u"";
    // The handler's answer to the control: TRUE keeps the typed text, FALSE drops it. A null text
    // pointer means the edit was cancelled.
    LRESULT keep = 0;
    pane.OnNotify(0, reinterpret_cast<LPARAM>(&nm), &keep);
    EXPECT_EQ(keep, TRUE);
    EXPECT_EQ(Doc()->GetLayerList().front()->GetName(), CString(u""));
    nm.item.pszText = nullptr;  // cancelled
    pane.OnNotify(0, reinterpret_cast<LPARAM>(&nm), &keep);
    EXPECT_EQ(keep, FALSE);

    // The width is read when a pane is created, so the setting is written first and a second pane
    // is made to see it. The stored 10 is not taken as it stands; the column comes out 105 wide.
    GetDocSettings().SetSettingInt(u"Settings", u"LayerColWidth", 10);
    plotix_test::OnStack<CFrameWnd> other;
    other.Create(nullptr, u"other");
    CDocLayerManager second;
    ASSERT_TRUE(second.Create(u"Layer Manager", &other, RECT{0, 0, 300, 400}, TRUE, 600, 0x50008208));
    EXPECT_EQ(second.GetList().GetColumnWidth(0), 105);
    second.DestroyWindow();
    other.DestroyWindow();
}

}  // namespace
