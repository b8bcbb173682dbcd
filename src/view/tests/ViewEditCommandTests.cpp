// The view's edit, arrange and view commands, sent through the command
// router as the menus send them: undo naming, delete with and without undo,
// copy and paste at a picked point, text paste, replicate, hostile
// clipboard data, layer moves, the enabling rules and the zooms.
#include "ViewTestSupport.h"

#include "doc/ClipboardObjects.h"
#include "doc/undo/Undo.h"
#include "objects/DrawMText.h"
#include "objects/Layer.h"
#include "view/ViewCommands.h"

#include <mfc/CArchive.h>
#include <mfc/CFile.h>
#include <mfcwnd/AfxRes.h>
#include <mfcwnd/CmdUI.h>
#include <plotix_test/ModalAnswer.h>
#include <plotix_test/RecordingPresenter.h>

#include "doc/AppRegistry.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>

#include <cstring>

namespace {

// The result of OnCmdMsg is dropped, so a command that nobody handles shows up only in the checks
// a test makes afterwards.
void Send(CPlotixView& view, UINT id) { view.OnCmdMsg(id, CN_COMMAND, nullptr, nullptr); }

// The values are copied out of the CCmdUI, so a test can still compare them after a later command
// has changed the state.
struct Item {
    bool enabled = false;
    int check = 0;
    CString text;
};

// Goes through DoUpdate, as a menu does when it opens. The TRUE makes it disable a command without
// a handler, so a false `enabled` can mean either a handler that said no or no handler.
Item Update(CPlotixView& view, UINT id)
{
    CCmdUI ui;
    ui.m_nID = id;
    ui.DoUpdate(&view, TRUE);
    return Item{ui.m_bEnabled, ui.m_nCheck, ui.m_strText};
}

// Clicks the view at the client point as soon as the paste pick waits.
void ClickSoon(CPlotixView& view, CPoint client)
{
    // The zero timer fires only once an event loop runs, and the paste command runs one while it
    // waits for the point. So this must be called before Send, which does not return until the
    // pick has ended. The lambda copies its values because it runs after this function has
    // returned.
    QWidget* w = view.GetWidget();
    QTimer::singleShot(0, w, [w, client] {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(client.x, client.y), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
    });
}

// The clipboard takes ownership of the data, so the caller must neither delete it nor hold it in a
// smart pointer.
void PutOnClipboard(QMimeData* data) { QGuiApplication::clipboard()->setMimeData(data); }

// Wraps the bytes in the program's own clipboard format. The result has no owner yet: the caller
// holds it in a unique_ptr or hands it to something that takes it over.
QMimeData* NativeData(const std::vector<std::uint8_t>& bytes)
{
    auto* data = new QMimeData;
    data->setData(kClipboardMimeType, QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())));
    return data;
}

}  // namespace

TEST(ViewEditCommands, DeleteNamesTheUndoStepAndUndoBringsTheObjectsBack)
{
    // Two of the three lines are selected, so a deletion leaves 1 object and its undo brings the
    // count back to 3.
    ViewWorld w;
    w.Line({{5000, 5000}, {8000, 8000}}, true);
    w.Line({{9000, 5000}, {12000, 8000}}, true);
    w.Line({{9000, 9000}, {12000, 12000}}, false);
    // Adding lines through the helper records no step. The only step that undo can name below is
    // therefore the deletion.
    EXPECT_FALSE(Update(*w.view, ID_EDIT_UNDO).enabled);
    EXPECT_TRUE(Update(*w.view, ID_EDIT_DELETE).enabled);

    Send(*w.view, ID_EDIT_DELETE);
    EXPECT_EQ(w.doc->m_DispList.GetCount(), 1);
    const Item undo = Update(*w.view, ID_EDIT_UNDO);
    EXPECT_TRUE(undo.enabled);
    EXPECT_EQ(undo.text, CString(u"&Undo Deletion\tCtrl+Z"));
    // The remaining line was never selected, so Delete has nothing to work on.
    EXPECT_FALSE(Update(*w.view, ID_EDIT_DELETE).enabled);

    Send(*w.view, ID_EDIT_UNDO);
    EXPECT_EQ(w.doc->m_DispList.GetCount(), 3);
    EXPECT_EQ(Update(*w.view, ID_EDIT_REDO).text, CString(u"&Redo Deletion\tCtrl+Y"));
    Send(*w.view, ID_EDIT_REDO);
    EXPECT_EQ(w.doc->m_DispList.GetCount(), 1);
}

TEST(ViewEditCommands, DeleteWithoutUndoDeletesAtOnce)
{
    // Recording can be off in two ways, with zero levels or through DisableUndo. In both, Delete
    // must still remove the objects and leave no step behind.
    for (const bool levelsZero : {true, false}) {
        SCOPED_TRACE(levelsZero ? "undo levels 0" : "recording off");
        ViewWorld w;
        if (levelsZero)
            w.doc->SetUndoLevels(0);
        else
            w.doc->DisableUndo();
        w.Line({{5000, 5000}, {8000, 8000}}, true);
        w.Line({{9000, 9000}, {12000, 12000}}, true);
        Send(*w.view, ID_EDIT_DELETE);
        EXPECT_TRUE(w.doc->m_DispList.IsEmpty());
        EXPECT_TRUE(w.doc->GetUndoList().IsEmpty());
        const Item undo = Update(*w.view, ID_EDIT_UNDO);
        EXPECT_FALSE(undo.enabled);
        // Without a step to name, the text falls back to the bare "Undo" instead of keeping an old
        // name.
        EXPECT_EQ(undo.text, CString(u"&Undo\tCtrl+Z"));
        // the levels are the user's setting, kept when the project closes
        w.doc->SetUndoLevels(CPlotixDoc::kDefaultUndoLevels);
    }
}

TEST(ViewEditCommands, CutPutsTheSelectionOnTheClipboardAndRemovesIt)
{
    ViewWorld w;
    w.Line({{5000, 5000}, {8000, 8000}}, true);
    Send(*w.view, ID_EDIT_CUT);
    EXPECT_TRUE(w.doc->m_DispList.IsEmpty());
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat(kClipboardMimeType));
    // The tracker frames the selection. Left with its old rectangle, it would still mark the place
    // of an object that has gone.
    EXPECT_TRUE(w.view->GetTracker().m_rect.IsRectEmpty());
    // Cut shares the step name of Delete; there is no "Undo Cut".
    EXPECT_EQ(Update(*w.view, ID_EDIT_UNDO).text, CString(u"&Undo Deletion\tCtrl+Z"));
}

// Cut takes the selected objects out; undo puts each back at its own
// place among the others, and redo takes them out again.
TEST(ViewEditCommands, CutObjectsLyingApartComeBackInPlaceOnUndo)
{
    ViewWorld w;
    std::vector<CDrawObject*> all, kept;
    for (int i = 0; i < 7; ++i) {
        // Indices 0, 2, 3 and 6 go and 1, 4 and 5 stay. That covers the head, two neighbours, a
        // gap and the tail, so an undo that put the objects back as one block would give another
        // order.
        const bool cut = i == 0 || i == 2 || i == 3 || i == 6;
        const double at = 5000 + 500 * i;
        all.push_back(w.Line({{at, 5000}, {at + 400, 6000}}, cut));
        if (!cut) kept.push_back(all.back());
    }
    // Collects the pointers in list order. Comparing them checks both the order and that undo
    // returns the same objects, not copies of them.
    const auto objects = [&] {
        std::vector<CDrawObject*> out;
        for (POSITION pos = w.doc->m_DispList.GetHeadPosition(); pos;) out.push_back(w.doc->m_DispList.GetNext(pos));
        return out;
    };
    Send(*w.view, ID_EDIT_CUT);
    EXPECT_EQ(objects(), kept);
    Send(*w.view, ID_EDIT_UNDO);
    EXPECT_EQ(objects(), all);
    Send(*w.view, ID_EDIT_REDO);
    EXPECT_EQ(objects(), kept);
    // The second undo shows that redo remembered the places again and did not merely remove the
    // objects.
    Send(*w.view, ID_EDIT_UNDO);
    EXPECT_EQ(objects(), all);
}

TEST(ViewEditCommands, PasteCentresTheCopiedObjectsOnThePickedPoint)
{
    {
        // The source world is gone before the paste starts, so the clipboard data must stand on
        // its own without the copied objects.
        ViewWorld from;
        // Together the points of the two lines span 5000 to 9000 in both directions, with the
        // centre at (7000, 7000). A pick near (15000, 16000) thus moves both by about (8000,
        // 9000), and their positions relative to each other stay.
        from.Line({{5000, 5000}, {7000, 6000}}, true);
        from.Line({{6000, 7000}, {9000, 9000}}, true);
        Send(*from.view, ID_EDIT_COPY);
    }
    ViewWorld w;
    EXPECT_TRUE(Update(*w.view, ID_EDIT_PASTE).enabled);
    const CPoint client = w.Client(15000, 16000);
    ClickSoon(*w.view, client);
    Send(*w.view, ID_EDIT_PASTE);
    ASSERT_EQ(w.doc->m_DispList.GetCount(), 2);
    EXPECT_EQ(w.doc->m_DispList.GetSelCount(), 2);
    CRect e;
    w.doc->m_DispList.GetSelectedExtents(e);
    // The expected centre is worked out from the client pixel, not from 15000 and 16000, because
    // rounding to a whole pixel can shift the point. The tolerance of 1 covers the integer halving
    // of the width and height.
    CPoint logical = client;
    w.view->ClientToLogical(&logical, 1);
    EXPECT_NEAR(e.left + e.Width() / 2, logical.x, 1);
    EXPECT_NEAR(e.top + e.Height() / 2, logical.y, 1);
    EXPECT_EQ(Update(*w.view, ID_EDIT_UNDO).text, CString(u"&Undo Paste\tCtrl+Z"));
    // One undo empties the list, so both pasted objects belong to a single step.
    Send(*w.view, ID_EDIT_UNDO);
    EXPECT_TRUE(w.doc->m_DispList.IsEmpty());
}

TEST(ViewEditCommands, PasteOutsideThePageOrEndedWithEscapePastesNothing)
{
    {
        ViewWorld from;
        from.Line({{5000, 5000}, {7000, 6000}}, true);
        Send(*from.view, ID_EDIT_COPY);
    }
    ViewWorld w;
    ClickSoon(*w.view, w.Client(1000, 1000));  // left of and above the page
    Send(*w.view, ID_EDIT_PASTE);
    EXPECT_TRUE(w.doc->m_DispList.IsEmpty());

    QWidget* widget = w.view->GetWidget();
    // Queued before the command for the same reason as in ClickSoon: the key must arrive while the
    // pick is waiting.
    QTimer::singleShot(0, widget, [widget] {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &esc);
    });
    Send(*w.view, ID_EDIT_PASTE);
    EXPECT_TRUE(w.doc->m_DispList.IsEmpty());
    // Escape has to end the pick as well: some tool must still be current, and it must not be the
    // one that waits for the paste point.
    ASSERT_NE(w.doc->GetTool(), nullptr);
    EXPECT_NE(w.doc->GetTool()->GetToolId(), ID_EDIT_PASTE);
}

TEST(ViewEditCommands, TextAloneOnTheClipboardBecomesOneMultiLineText)
{
    ViewWorld w;
    w.doc->GetDefaultTextAttr().m_face = u"Serif";
    // This data carries plain text and not the program's own format, which is what sends Paste
    // down its text route.
    auto* data = new QMimeData;
    data->setText(QStringLiteral("first line\nsecond line"));
    PutOnClipboard(data);
    ClickSoon(*w.view, w.Client(15000, 15000));
    Send(*w.view, ID_EDIT_PASTE);
    ASSERT_EQ(w.doc->m_DispList.GetCount(), 1);
    auto* text = dynamic_cast<CDrawMText*>(w.doc->m_DispList.GetFirstObject());
    ASSERT_NE(text, nullptr);
    // Pasted text is named as a creation, unlike pasted objects, whose step is called "Paste".
    EXPECT_EQ(Update(*w.view, ID_EDIT_UNDO).text, CString(u"&Undo Creation\tCtrl+Z"));
}

// A text longer than a multi-line text may hold (16,385 lines of 64
// characters) would make a project that could not be opened again.
TEST(ViewEditCommands, ATextLongerThanAProjectCanHoldIsNotPasted)
{
    ViewWorld w;
    // Collects the texts of message boxes, so that the refusal can be read below.
    plotix_test::InstalledPresenter boxes;
    QStringList lines;
    // 16,385 lines of 64 characters make 1,048,640, and the 16,384 line ends between them bring
    // the total to the 1,065,024 of the message. One line fewer would hold exactly 1,048,576
    // characters before its line ends are counted.
    for (int i = 0; i < 16385; ++i) lines << QString(64, QLatin1Char('x'));
    auto* data = new QMimeData;
    data->setText(lines.join(QLatin1Char('\n')));
    PutOnClipboard(data);
    ClickSoon(*w.view, w.Client(15000, 15000));
    Send(*w.view, ID_EDIT_PASTE);
    EXPECT_TRUE(w.doc->m_DispList.IsEmpty());
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.Text(0), "A multi-line text holds 1065024 characters (line ends included), more than the "
                             "1,048,576 that one text may hold. It was not pasted.");
}

TEST(ViewEditCommands, ReplicateLeavesUnselectedCopiesOnTheOriginals)
{
    ViewWorld w;
    CDrawPolyline* a = w.Line({{5000, 5000}, {7000, 6000}}, true);
    w.Line({{6000, 7000}, {9000, 9000}}, true);
    Send(*w.view, ID_REPLICATE);
    ASSERT_EQ(w.doc->m_DispList.GetCount(), 4);
    // Neither the copies nor the originals stay selected.
    EXPECT_EQ(w.doc->m_DispList.GetSelCount(), 0);
    // Counts the objects whose bounds equal those of the first line: the line itself and its copy
    // make 2. A copy placed with an offset would leave 1.
    int onA = 0;
    for (POSITION pos = w.doc->m_DispList.GetHeadPosition(); pos;)
        if (w.doc->m_DispList.GetNext(pos)->GetBounds() == a->GetBounds()) ++onA;
    EXPECT_EQ(onA, 2);
    EXPECT_EQ(Update(*w.view, ID_EDIT_UNDO).text, CString(u"&Undo Paste\tCtrl+Z"));
}

TEST(ViewEditCommands, HostileClipboardDataPastesNothing)
{
    ViewWorld w;
    w.Line({{5000, 5000}, {7000, 6000}}, true);
    // The line is selected while the record is written and deselected afterwards. These intact
    // bytes are the base of most of the damaged variants below.
    std::vector<std::uint8_t> good = WriteClipboardObjects(w.doc->m_DispList);
    w.doc->m_DispList.DeselectAll();

    auto withCount = [&](int count) {
        std::vector<std::uint8_t> b = good;
        // The record starts with a four-byte object count. Only that is overwritten, so the count
        // disagrees with the objects that follow it.
        std::memcpy(b.data(), &count, 4);
        return b;
    };
    // Builds a well-formed record of one object whose class can be archived but is not a drawable
    // one, so the reader has to check the type and not just the format.
    auto otherClass = [] {
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            ar << 1;
            CDisplayList list;
            ar.WriteObject(&list);
            // Close flushes the archive's buffer into the memory file. Detaching the bytes before
            // that could lose the end of the record.
            ar.Close();
        }
        return file.Detach();
    };
    std::vector<std::uint8_t> truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    // The count says 2, but the second entry is only a reference. The archive numbers what it
    // stores from 1: the class is 1 and the object 2, so the word 0x0002 names the first object
    // again. Accepting it would put one pointer into the list twice.
    std::vector<std::uint8_t> twice = withCount(2);
    twice.push_back(0x02);  // a reference back to the first object (after its class)
    twice.push_back(0x00);
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"count beyond the data", withCount(1000000)},
        {"negative count", withCount(-1)},
        {"a class that is not drawable", otherClass()},
        {"a truncated record", truncated},
        {"the same object twice", twice},
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The data goes straight to the view and not through the clipboard, so the test keeps
        // ownership and frees it after each case.
        std::unique_ptr<QMimeData> data(NativeData(c.bytes));
        EXPECT_FALSE(w.view->PasteObjectsFromClipboard(data.get(), DPoint2(-1, -1), false));
        // A refused record must leave nothing half done: only the original line is in the list and
        // no undo step was made.
        EXPECT_EQ(w.doc->m_DispList.GetCount(), 1);
        EXPECT_EQ(w.doc->GetUndoList().GetCount(), 0);
    }
    // The unaltered bytes do paste through the same call, so the refusals above come from the
    // damage alone.
    std::unique_ptr<QMimeData> data(NativeData(good));
    EXPECT_TRUE(w.view->PasteObjectsFromClipboard(data.get(), DPoint2(-1, -1), false));
    EXPECT_EQ(w.doc->m_DispList.GetCount(), 2);
}

TEST(ViewEditCommands, MoveToAnotherLayerRecordsUndoBelowTheObjectCount)
{
    // Stands in for the layer dialog: it picks layer 2 and returns true for OK.
    SetLayerChooser([](CPlotixView&, BYTE& layer) {
        layer = 2;
        return true;
    });
    // The two counts sit on either side of the limit. 9,999 objects are moved with one undo step
    // and 10,000 without a step, yet the move itself happens in both cases.
    for (const int selected : {9999, 10000}) {
        SCOPED_TRACE(selected);
        ViewWorld w;
        w.doc->m_LayerList.push_back(std::make_shared<CLayer>(2));
        for (int i = 0; i < selected; ++i) w.Line({{5000.0 + i, 5000}, {6000.0 + i, 6000}}, true);
        Send(*w.view, ID_MOVE_TO_LAYER);
        EXPECT_EQ(w.doc->GetUndoList().GetCount(), selected < 10000 ? 1 : 0);
        EXPECT_EQ(w.doc->m_DispList.GetFirstObject()->GetLayer(), 2);
    }
    // The chooser is not tied to a view, so it is taken out again here; otherwise later tests
    // would get layer 2 without being asked.
    SetLayerChooser(nullptr);
}

TEST(ViewEditCommands, EnablingFollowsTheSelectedCount)
{
    ViewWorld w;
    EXPECT_FALSE(Update(*w.view, ID_EDIT_SELECT_ALL_OBJECTS).enabled);
    w.Line({{5000, 5000}, {7000, 6000}}, true);
    w.Line({{6000, 7000}, {9000, 9000}}, true);
    // Two objects are selected here. Moving to the front or back takes several objects, while one
    // step forward or backward is off for more than one.
    const struct {
        UINT id;
        bool enabled;
    } two[] = {
        {ID_MOVE_TO_FRONT, true},  {ID_MOVE_TO_BACK, true}, {ID_MOVE_FORWARD, false}, {ID_MOVE_BACKWARD, false},
        {ID_ALIGN_TOP_OF_TWO, true}, {33016, true},          {33018, true},           {ID_ALIGN_LEFT, true},
        {ID_EDIT_SELECT_ALL_OBJECTS, true}, {32851, false}, {32884, false},      {32836, false},
    };
    for (const auto& c : two) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Update(*w.view, c.id).enabled, c.enabled);
    }
    // With a third object selected, the commands made for exactly two go off, while the general
    // alignment stays on.
    w.Line({{9000, 9000}, {9500, 9500}}, true);
    EXPECT_FALSE(Update(*w.view, ID_ALIGN_TOP_OF_TWO).enabled);
    EXPECT_FALSE(Update(*w.view, 33017).enabled);
    EXPECT_TRUE(Update(*w.view, ID_ALIGN_LEFT + 2).enabled);
}

TEST(ViewEditCommands, SelectionCommandsSelectDeselectAndInvert)
{
    ViewWorld w;
    w.Line({{5000, 5000}, {7000, 6000}}, true);
    w.Line({{6000, 7000}, {9000, 9000}}, false);
    Send(*w.view, ID_INVERT_SELECTION);
    EXPECT_EQ(w.doc->m_DispList.GetSelCount(), 1);
    // One of two is selected both before and after the inversion, so the count alone would not
    // show a change. The first line losing its selection does.
    EXPECT_FALSE(w.doc->m_DispList.GetFirstObject()->IsSelected());
    Send(*w.view, ID_EDIT_SELECT_ALL_OBJECTS);
    EXPECT_EQ(w.doc->m_DispList.GetSelCount(), 2);
    Send(*w.view, ID_EDIT_DESELECT_ALL);
    EXPECT_EQ(w.doc->m_DispList.GetSelCount(), 0);
    EXPECT_FALSE(Update(*w.view, ID_EDIT_DESELECT_ALL).enabled);
}

TEST(ViewEditCommands, ZoomSelectedGrowsTheSelectionByATwentiethEachSide)
{
    ViewWorld expected;
    // The line spans 1000 by 400 units. A twentieth of that is 50 on the left and right and 20 at
    // the top and bottom.
    CRect grown(10000 - 50, 10000 - 20, 11000 + 50, 10400 + 20);
    expected.view->ZoomToRect(&grown, false);
    ViewWorld w;  // the current project from here on
    w.Line({{10000, 10000}, {11000, 10400}}, true);
    Send(*w.view, ID_ZOOM_SELECTED);
    EXPECT_DOUBLE_EQ(w.view->GetZoom(), expected.view->GetZoom());
    EXPECT_EQ(Update(*w.view, ID_EDIT_UNDO).text, CString(u"&Undo Zoom\tCtrl+Z"));

    const double before = w.view->GetZoom();
    Send(*w.view, ID_ZOOM_HALF);
    EXPECT_DOUBLE_EQ(w.view->GetZoom(), before / 2);
}

TEST(ViewEditCommands, AutoRedrawIsAlwaysChecked)
{
    ViewWorld w;
    // Starting from off and sending the command twice shows that it sets the flag and does not
    // toggle it.
    w.view->m_bAutoRedraw = false;
    Send(*w.view, ID_VIEW_AUTO_REDRAW);
    EXPECT_EQ(Update(*w.view, ID_VIEW_AUTO_REDRAW).check, 1);
    Send(*w.view, ID_VIEW_AUTO_REDRAW);
    EXPECT_EQ(Update(*w.view, ID_VIEW_AUTO_REDRAW).check, 1);
}

TEST(ViewEditCommands, PlotColourStoresFourBytesOfTheChosenColour)
{
    ViewWorld w;
    // A value that differs from the view's colour, so that the checks can tell a fresh write from
    // an old entry.
    const DWORD before = 0x11223344;
    WriteRegistryValue(u"Settings", u"Window ColorRGBA", &before, 4);
    w.view->SetWindowColor(shr::Color4b(10, 20, 30, 255));
    // Queued before the command because the colour dialog is modal. It is accepted without a new
    // choice, so the view's present colour is what comes back.
    plotix_test::AnswerNextModal(true);
    Send(*w.view, ID_PLOT_COLOR);
    // Read as a blob so that its length can be checked: the entry must hold exactly four bytes.
    const std::vector<BYTE> stored = ReadRegistryBlob(u"Settings", u"Window ColorRGBA");
    ASSERT_EQ(stored.size(), 4u);
    DWORD rgba = 0;
    std::memcpy(&rgba, stored.data(), 4);
    EXPECT_EQ(rgba, shr::Color4b(10, 20, 30, 255).GetRGBA());
    EXPECT_EQ(Update(*w.view, ID_EDIT_UNDO).text, CString(u"&Undo Plot Color\tCtrl+Z"));
    // Undo must leave the view's earlier colour in the registry, not the 0x11223344 that stood
    // there before the command.
    Send(*w.view, ID_EDIT_UNDO);
    DWORD restored = 0;
    ReadRegistryValue(u"Settings", u"Window ColorRGBA", &restored, 4);
    EXPECT_EQ(restored, shr::Color4b(10, 20, 30, 255).GetRGBA());  // the colour the view had before
}
