/*
 * Checks that undo and redo bring a document back exactly: its objects, their drawing order,
 * selection, attributes and view. AddUndo puts a step at the head of the undo list; Perform takes
 * the head step, runs its records from last to first and leaves the inverse step they fill on the
 * opposite list. Steps that save old states are opened before the change, while creation and move
 * records describe a change already made. Records refer to objects by address, and a shared
 * tracking table says which addresses are still recorded, so a test that switches tracking off has
 * to switch it on again.
 */
#include <gtest/gtest.h>

#include "AppFixture.h"
#include "doc/DocLayerList.h"
#include "objects/DrawPolygon.h"
#include "doc/undo/UndoDocRecords.h"
#include "doc/undo/UndoRecords.h"
#include "doc/undo/UndoTracking.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>

namespace {

// A record that logs its run and answers as told.
struct ProbeRecord : CUndoRecord {
    // The base class gets no object to guard; the probe works with its log, id and answer alone.
    ProbeRecord(std::vector<int>* order, int id, bool answer) : CUndoRecord(nullptr), order(order), id(id), answer(answer) {}
    // Logs its id and hands redo an inverse whose id is 100 higher, so the log shows how often a
    // record has changed sides: 1, then 101, then 201. The inverse is added even when this record
    // answers false, and itself answers true.
    bool Undo(CPlotixView*, CUndo* redo) override
    {
        order->push_back(id);
        if (redo) redo->AddRecord(new ProbeRecord(order, id + 100, true));
        return answer;
    }
    // Belongs to the test, not to the record, and has to outlive each run of the record and of its
    // inverses.
    std::vector<int>* order;
    int id;
    bool answer;
};

}  // namespace

TEST(UndoNames, StepCodesNameTheirSteps)
{
    EXPECT_EQ(GetUndoName(7312), CString(u"Creation"));
    EXPECT_EQ(GetUndoName(7346), CString(u"Storage coordinate conversion."));
    EXPECT_EQ(GetUndoName(7331), GetUndoName(7365));  // both "Move Layer"
    // Codes 7321 and 7322 have an empty name; they are also among the codes that Build refuses in
    // the table below.
    EXPECT_TRUE(GetUndoName(7321).IsEmpty());
    EXPECT_TRUE(GetUndoName(7322).IsEmpty());
}

// The flags and record count that Build gives each code, with two selected
// objects in the list.
TEST_F(DocTest, BuildTableGivesFlagsAndRecordsPerCode)
{
    // Two of three lines are selected, so a count of 2 can be told from one taken over the whole
    // list, where n + 3 gives 6.
    AddLine(0, true);
    AddLine(20, false);
    AddLine(40, true);
    // Codes inside the range 7301 to 7375 that Build refuses all the same.
    const std::set<int> throwing = {7307, 7310, 7311, 7313, 7320, 7321, 7322, 7324, 7327, 7346, 7354};
    const int n = doc->m_DispList.GetCount();
    struct Expect {
        int flags;
        int records;
    };
    // Gives the expected flags and record count for a code. Codes without a case of their own fall
    // to the default, flag 0x2 and no records; for a move, for example, the records are added
    // later by AddMoveRecords.
    auto expected = [&](int code) -> Expect {
        switch (code) {
        case UNDO_ZOOM: return {0, 1};
        case UNDO_DELETION: return {0x3, 2};
        case UNDO_MOVE_TO_FRONT: case UNDO_MOVE_TO_BACK: case UNDO_MOVE_FORWARD: case UNDO_MOVE_BACKWARD: return {0x2, 2};
        case UNDO_CREATION: case UNDO_COMBINE_ISLANDS: case UNDO_IMAGE_MOSAIC: return {0x3, 1};
        case UNDO_PASTE: case UNDO_REPLICATE: return {0, 2};
        case UNDO_PROPERTIES: return {0x2, 1};  // both selected objects in one record
        case UNDO_IMAGE_REGISTRATION: case UNDO_TABLET_CALIBRATION: case UNDO_PROJECTION:
        case UNDO_COORD_CONVERSION: return {0, n + 3};
        case UNDO_PROJECT_LIMITS: return {0, 2};
        case UNDO_CALIBRATION: return {0x2, 1};
        case UNDO_MOVE_TO_LAYER: return {0x12, 2};
        case UNDO_IMAGE_MODIFICATION: case UNDO_NEW_IMAGE: case UNDO_COLOR_REPLACEMENT: return {0x2, 1};
        case UNDO_DATA_ATTRIBUTES: case UNDO_IMPORT: return {0x3, 0};
        case UNDO_MOVE_LAYER: return {0x12, 0};
        default: return {0x2, 0};
        }
    };
    // Runs one code past each end of the range, so that 7300 and 7376 show where Build starts to
    // refuse.
    for (int code = 7300; code <= 7376; ++code) {
        SCOPED_TRACE(code);
        // The step is destroyed at the end of its turn without having run. The lines must survive
        // that, because the next code is built from the same list and its counts rely on it.
        CUndo step(code, &doc->m_DispList);
        const bool unknown = code < 7301 || code > 7375 || throwing.count(code);
        // Codes 7344 to 7351 are handed the first object of the list; the others get null, and the
        // expected counts hold for that.
        CDrawObject* given = (code >= 7344 && code <= 7351) ? doc->m_DispList.GetFirstObject() : nullptr;
        if (unknown) {
            EXPECT_TRUE(ThrowsInternal([&] { step.Build(*doc, TestView(), given); }));
            continue;
        }
        step.Build(*doc, TestView(), given);
        EXPECT_EQ(step.GetFlags(), expected(code).flags);
        EXPECT_EQ(step.GetRecordCount(), expected(code).records);
    }
}

TEST_F(DocTest, BuildNeedsAViewForZoomAndCalibration)
{
    for (int code : {7305, 7329}) {
        CUndo step(code, &doc->m_DispList);
        EXPECT_TRUE(ThrowsInternal([&] { step.Build(*doc, nullptr, nullptr); }));
    }
    CUndo limits(7325, &doc->m_DispList);
    // Unlike the two codes above, 7325 accepts a missing view: it raises nothing and leaves the
    // step without records.
    limits.Build(*doc, nullptr, nullptr);
    EXPECT_TRUE(limits.IsEmpty());
}

TEST_F(DocTest, PerformRunsLastToFirstStopsAtFalseAndInverseGoesToRedo)
{
    std::vector<int> order;
    CUndo* step = doc->AddUndo(UNDO_MOVE, &doc->m_DispList, TestView(), nullptr);
    step->AddRecord(new ProbeRecord(&order, 1, true));
    step->AddRecord(new ProbeRecord(&order, 2, false));
    step->AddRecord(new ProbeRecord(&order, 3, true));
    // Record 3 runs first, then record 2, whose false ends the run before record 1 is reached;
    // Perform passes that false on.
    EXPECT_FALSE(Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO));
    EXPECT_EQ(order, (std::vector<int>{3, 2}));
    // A run that stops early still moves the step: it has left the undo list, and redo holds the
    // inverses of the two records that ran.
    ASSERT_EQ(doc->GetRedoList().GetCount(), 1);
    CUndo* inverse = doc->GetRedoList().GetHead();
    EXPECT_EQ(inverse->GetCode(), 7302);
    EXPECT_EQ(inverse->GetFlags(), 0x2);
    EXPECT_EQ(inverse->GetRecordCount(), 2);
    EXPECT_TRUE(doc->GetUndoList().IsEmpty());

    order.clear();
    EXPECT_TRUE(Perform(doc->GetRedoList(), CUndo::PERFORM_REDO));
    // The inverses were added as 103, then 102. Running from last to first therefore gives 102
    // before 103, which is the order in which the original records were added.
    EXPECT_EQ(order, (std::vector<int>{102, 103}));
    EXPECT_EQ(doc->GetUndoList().GetCount(), 1);
    EXPECT_TRUE(doc->GetRedoList().IsEmpty());
}

TEST_F(DocTest, LevelsTrimOneStepPerCall)
{
    doc->SetUndoLevels(3);
    // The fourth call exceeds the limit of 3 and drops the oldest step, so three remain.
    for (int i = 0; i < 4; ++i) doc->AddUndo(UNDO_MOVE, nullptr, nullptr, nullptr);
    EXPECT_EQ(doc->GetUndoList().GetCount(), 3);
    doc->SetUndoLevels(2);
    CUndo* newest = doc->AddUndo(UNDO_MOVE, nullptr, nullptr, nullptr);
    // Lowering the limit does not cut the history at once. This call adds one step and drops one,
    // 3 + 1 - 1, so three steps remain although the limit is now 2.
    EXPECT_EQ(doc->GetUndoList().GetCount(), 3);
    EXPECT_EQ(doc->GetUndoList().GetHead(), newest);
}

TEST_F(DocTest, NoLevelsKeepNoStepAndReturnNull)
{
    // Zero and negative limits act alike: AddUndo returns null and stores nothing, so a caller has
    // to check the step before adding records to it.
    for (int levels : {0, -5}) {
        doc->SetUndoLevels(levels);
        EXPECT_EQ(doc->AddUndo(UNDO_MOVE, nullptr, nullptr, nullptr), nullptr);
        EXPECT_TRUE(doc->GetUndoList().IsEmpty());
    }
}

TEST_F(DocTest, RecordingOffOpensNothing)
{
    doc->SetModifiedFlag(FALSE);
    doc->DisableUndo();
    // With recording off there is no step and the document stays unmodified; once it is on again,
    // opening a move step is enough to set the flag, before anything is changed.
    EXPECT_EQ(doc->AddUndo(UNDO_MOVE, nullptr, nullptr, nullptr), nullptr);
    EXPECT_FALSE(doc->IsModified());
    doc->EnableUndo();
    doc->AddUndo(UNDO_ZOOM, nullptr, TestView(), nullptr);
    EXPECT_FALSE(doc->IsModified());  // zoom steps never mark the document
    doc->AddUndo(UNDO_MOVE, nullptr, nullptr, nullptr);
    EXPECT_TRUE(doc->IsModified());
}

TEST_F(DocTest, NewStepEmptiesRedoAndDiscardBringsItBack)
{
    doc->AddUndo(UNDO_MOVE, nullptr, nullptr, nullptr);
    Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO);
    ASSERT_EQ(doc->GetRedoList().GetCount(), 1);
    CUndo* redo = doc->GetRedoList().GetHead();

    // Opening a step sets the redo steps aside instead of destroying them, so that a discarded
    // step can hand them back.
    doc->AddUndo(UNDO_IMPORT, nullptr, nullptr, nullptr);
    EXPECT_TRUE(doc->GetRedoList().IsEmpty());
    doc->DiscardLastUndo();
    EXPECT_TRUE(doc->GetUndoList().IsEmpty());
    ASSERT_EQ(doc->GetRedoList().GetCount(), 1);
    // The same step object has to come back, not a rebuilt one.
    EXPECT_EQ(doc->GetRedoList().GetHead(), redo);

    // A step that is kept ends the redo history for good.
    doc->AddUndo(UNDO_IMPORT, nullptr, nullptr, nullptr);
    // This second step makes the one before it final, and the redo step set aside for that one is
    // gone. Discarding the second step therefore has nothing to bring back.
    doc->AddUndo(UNDO_MOVE, nullptr, nullptr, nullptr);
    doc->DiscardLastUndo();
    EXPECT_TRUE(doc->GetRedoList().IsEmpty());
}

TEST_F(DocTest, RevertedStepLeavesDocumentAndHistoryAsBefore)
{
    // Two levels and two steps fill the history, so opening a third pushes out the oldest.
    doc->SetUndoLevels(2);
    CUndo* oldest = doc->AddUndo(UNDO_MOVE, nullptr, nullptr, nullptr);
    CUndo* newer = doc->AddUndo(UNDO_MOVE, nullptr, nullptr, nullptr);
    const double xmax = doc->m_Xmax;

    // A full history: the opening sets the oldest step aside, reverting brings it back.
    CUndo* step = doc->AddUndo(UNDO_IMPORT, nullptr, nullptr, nullptr);
    ASSERT_NE(step, nullptr);
    // The record takes the limits as they are now, so it has to be added before m_Xmax is doubled.
    step->AddProjLimitsRecord(*doc);
    doc->m_Xmax = xmax * 2;
    // Reverting runs the step's record, which halves m_Xmax again to its old value. It then drops
    // the step without leaving a redo step.
    doc->RevertLastUndo(nullptr);
    EXPECT_EQ(doc->m_Xmax, xmax);
    ASSERT_EQ(doc->GetUndoList().GetCount(), 2);
    EXPECT_EQ(doc->GetUndoList().GetHead(), newer);
    EXPECT_EQ(doc->GetUndoList().GetTail(), oldest);
    EXPECT_TRUE(doc->GetRedoList().IsEmpty());
}

TEST_F(DocTest, ZoomStepRoundTripsWithoutMarkingModified)
{
    // The hooks play the part of the view: the step reads zoom and origin from them, and undo
    // writes them back.
    hooks.zoom = 2.0;
    hooks.ox = 5;
    doc->SetModifiedFlag(FALSE);
    doc->AddUndo(UNDO_ZOOM, nullptr, TestView(), nullptr);
    hooks.zoom = 4.0;
    hooks.ox = 50;
    Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO);
    EXPECT_EQ(hooks.zoom, 2.0);
    // Redo can give back 4.0 and 50 because the undo saved the current zoom and origin before
    // restoring the older ones.
    Perform(doc->GetRedoList(), CUndo::PERFORM_REDO);
    EXPECT_EQ(hooks.zoom, 4.0);
    EXPECT_EQ(hooks.ox, 50);
    EXPECT_FALSE(doc->IsModified());
}

// Creation undone and redone brings back the same object; the deletion
// record holds it meanwhile and the list does not delete it.
TEST_F(DocTest, CreationUndoRedoKeepsTheSameObject)
{
    CDrawPolyline* line = AddLine(0);
    // The line is already in the list when the step is opened, because a creation record names an
    // object that exists.
    doc->AddUndo(UNDO_CREATION, &doc->m_DispList, TestView(), line);
    Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO);
    EXPECT_TRUE(doc->m_DispList.IsEmpty());
    EXPECT_TRUE(IsTracked(line));
    Perform(doc->GetRedoList(), CUndo::PERFORM_REDO);
    EXPECT_EQ(Objects(), (std::vector<CDrawObject*>{line}));
}

// A creation step dropped from the history leaves its object's address
// recorded; once the object is destroyed that address holds nothing, or an
// object made there later (a line's label, say) would count as held by a
// record and its list would never delete it.
TEST_F(DocTest, DestroyedObjectsAddressIsHeldNoLonger)
{
    CDrawPolyline* line = AddLine(0);
    // Kept for looking up the address alone; after RemoveAll no object is there and it must not be
    // dereferenced.
    const CDrawObject* at = line;
    doc->AddUndo(UNDO_CREATION, &doc->m_DispList, TestView(), line);
    ASSERT_TRUE(IsTracked(at));
    while (!doc->GetUndoList().IsEmpty()) delete doc->GetUndoList().RemoveHead();
    // The history is emptied first, so it is the destruction of the line, not of a record, that
    // has to clear the address.
    doc->m_DispList.RemoveAll();
    EXPECT_FALSE(IsTracked(at));
    // Asks again with the pointer as a plain address, so that both forms of the question must
    // answer no.
    EXPECT_FALSE(IsTracked(static_cast<const void*>(at)));
}

TEST_F(DocTest, DeletionUndoPutsObjectsBackInOrder)
{
    CDrawPolyline* a = AddLine(0, true);
    CDrawPolyline* b = AddLine(20, true);
    CDrawPolyline* c = AddLine(40, true);
    doc->AddUndo(UNDO_DELETION, &doc->m_DispList, TestView(), nullptr);
    // The step has to be opened before this, because its records are what keep the removed objects
    // alive.
    for (CDrawObject* o : {c, b, a}) doc->m_DispList.RemoveObject(o);
    Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO);
    EXPECT_EQ(Objects(), (std::vector<CDrawObject*>{a, b, c}));
    // The lines were selected when they were deleted, yet they come back unselected.
    EXPECT_EQ(doc->m_DispList.GetSelCount(), 0);
}

// Undo puts every deleted object back at its own place in the drawing
// order and redo takes the same ones out again, round after round, whether
// they lie apart, side by side, at the bottom or at the top.
TEST_F(DocTest, DeletionOfScatteredObjectsUndoesAndRedoesInPlace)
{
    std::vector<CDrawObject*> all, kept;
    // Object 0 is the bottom one, 2 and 3 lie side by side, 7 stands alone, and 10 and 11 are the
    // top. The objects kept are 1, 4, 5, 6, 8 and 9.
    const std::set<int> deleted = {0, 2, 3, 7, 10, 11};
    for (int i = 0; i < 12; ++i) {
        all.push_back(AddLine(20.0 * i, deleted.count(i) != 0));
        if (!deleted.count(i)) kept.push_back(all.back());
    }
    doc->AddUndo(UNDO_DELETION, &doc->m_DispList, TestView(), nullptr);
    doc->m_DispList.RemoveSelected();
    ASSERT_EQ(Objects(), kept);
    // The second round runs the records that the first round's undo and redo made, not those built
    // by AddUndo.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO);
        EXPECT_EQ(Objects(), all);
        EXPECT_EQ(doc->m_DispList.GetSelCount(), 0);
        Perform(doc->GetRedoList(), CUndo::PERFORM_REDO);
        EXPECT_EQ(Objects(), kept);
    }
}

// A change of the drawing order (and of the layer) of objects lying apart
// is undone to the order before it and redone to the order after it.
TEST_F(DocTest, ArrangementOfScatteredObjectsUndoesAndRedoesToEachOrder)
{
    CDisplayList& list = doc->m_DispList;
    // Layer 2 has to exist for the case that reassigns the selected objects to it.
    AddLayer(*doc, std::make_shared<CLayer>(BYTE{2}), true);
    struct Case {
        int code;
        std::function<void()> change;
    };
    const Case cases[] = {
        {UNDO_MOVE_TO_FRONT, [&] { list.MoveSelectedToFront(); }},
        {UNDO_MOVE_TO_BACK, [&] { list.MoveSelectedToBack(); }},
        {UNDO_MOVE_FORWARD, [&] { list.MoveSelectedForward(); }},
        {UNDO_MOVE_BACKWARD, [&] { list.MoveSelectedBackward(); }},
        {UNDO_MOVE_TO_LAYER, [&] { list.ReassignSelectedLayer(2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Destroys the lines of the case before. Its history was emptied at the end of that turn,
        // so no step is left that refers to them.
        list.RemoveAll();
        // Objects 3 and 4 are neighbours and 9 is already at the top, so the moves meet a block
        // and an end of the list as well as a lone object.
        const std::set<int> moved = {1, 3, 4, 9};
        for (int i = 0; i < 10; ++i) AddLine(20.0 * i, moved.count(i) != 0);
        const std::vector<CDrawObject*> before = Objects();
        doc->AddUndo(c.code, &list, TestView(), nullptr);
        c.change();
        const std::vector<CDrawObject*> after = Objects();
        // Without a real change the rounds below would pass trivially. This holds for the layer
        // case too: a change of layer must also alter the drawing order.
        ASSERT_NE(after, before);
        for (int round = 0; round < 2; ++round) {
            Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO);
            EXPECT_EQ(Objects(), before) << round;
            // The lines start on layer 1, so undoing the layer case has to give back the layer
            // number as well as the order.
            for (CDrawObject* o : Objects()) EXPECT_EQ(o->GetLayer(), 1);
            Perform(doc->GetRedoList(), CUndo::PERFORM_REDO);
            EXPECT_EQ(Objects(), after) << round;
        }
        while (!doc->GetUndoList().IsEmpty()) delete doc->GetUndoList().RemoveHead();
    }
}

// Undo of added objects (a paste, an import) takes exactly those out, and
// redo puts each back at its place; a record of another kind between them
// runs once, in its turn.
TEST_F(DocTest, AddedObjectsUndoAndRedoInPlaceAroundOtherRecords)
{
    std::vector<CDrawObject*> all, others;
    // The added objects are one near the bottom, one in the middle, and 7 and 8 together at the
    // top; 0, 2, 3, 5 and 6 are the ones that stay.
    const std::set<int> added = {1, 4, 7, 8};
    for (int i = 0; i < 9; ++i) {
        all.push_back(AddLine(20.0 * i));
        if (!added.count(i)) others.push_back(all.back());
    }
    std::vector<int> order;
    // Put together by hand instead of through AddUndo, to place the probe between creation
    // records. The step holds 8, 7, probe, 4, 1, so undo runs 1, 4, probe, 7, 8.
    auto* step = new CUndo(UNDO_PASTE, &doc->m_DispList);
    for (int i : {8, 7}) step->AddRecord(new CUndoCreate(all[static_cast<std::size_t>(i)], &doc->m_DispList));
    step->AddRecord(new ProbeRecord(&order, 1, true));
    for (int i : {4, 1}) step->AddRecord(new CUndoCreate(all[static_cast<std::size_t>(i)], &doc->m_DispList));
    doc->GetUndoList().AddHead(step);

    Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO);
    EXPECT_EQ(Objects(), others);
    Perform(doc->GetRedoList(), CUndo::PERFORM_REDO);
    EXPECT_EQ(Objects(), all);
    Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO);
    EXPECT_EQ(Objects(), others);
    // One entry per Perform: 1 for the undo, 101 for the redo, 201 for the second undo. A probe
    // skipped or run twice would show in this list.
    EXPECT_EQ(order, (std::vector<int>{1, 101, 201}));
}

// The list's record of its selection (count, kinds, the one selected
// object) answers as a walk over the objects does, through selecting,
// deselecting, a deletion, its undo and redo, and an undo that leaves the
// objects' states as they were stored.
TEST_F(DocTest, SelectionRecordFollowsSelectDeleteUndoAndRedo)
{
    CDisplayList& list = doc->m_DispList;
    // Counts by walking the objects and holds the list's own record against the result; the label
    // names the stage in a failure message.
    const auto expectRecordAsWalk = [&](const char* when) {
        SCOPED_TRACE(when);
        std::vector<CDrawObject*> selected;
        std::map<short, int> kinds, all;
        for (CDrawObject* o : Objects()) {
            ++all[o->Type()];
            if (!o->IsSelected()) continue;
            selected.push_back(o);
            ++kinds[o->Type()];
        }
        EXPECT_EQ(list.GetSelCount(), static_cast<int>(selected.size()));
        // A type without objects reads as 0 from the maps, since indexing a missing key creates a
        // zero entry. That covers markers, of which the test makes none.
        for (short type : {short(VTOBJ_POLYLINE), short(VTOBJ_POLYGON), short(VTOBJ_MARKER)}) {
            EXPECT_EQ(list.GetSelCountOfType(type), kinds[type]) << type;
            EXPECT_EQ(list.GetCountOfType(type), all[type]) << type;
        }
        EXPECT_EQ(list.GetFirstSelected(), selected.empty() ? nullptr : selected.front());
        EXPECT_EQ(list.GetLastSelected(), selected.empty() ? nullptr : selected.back());
        std::vector<CDrawObject*> unordered = list.GetSelectedUnordered();
        // GetSelectedUnordered promises no order, so both sides are sorted by address. This has to
        // follow the first and last checks, which need selected in drawing order.
        std::sort(unordered.begin(), unordered.end());
        std::sort(selected.begin(), selected.end());
        EXPECT_EQ(unordered, selected);
    };
    CDrawPolyline* a = AddLine(0);
    CDrawPolyline* b = AddLine(20);
    // The ring is closed: four points for a square cut to three corners, with the last point
    // repeating the first.
    const DPoint2 ring[4] = {DPoint2(0, 0), DPoint2(10, 0), DPoint2(10, 10), DPoint2(0, 0)};
    CDrawObject* square = list.AddTail(CDrawPolygon::CDrawPolygonFromArrays(ring, ring, 4, doc->GetDefaultLineAttr(),
                                                                            doc->GetDefaultFillAttr(), 1));
    expectRecordAsWalk("nothing selected");
    a->Select(false);
    square->Select(false);
    square->Select(false);  // twice counts once
    expectRecordAsWalk("a line and the polygon");
    a->Deselect();
    expectRecordAsWalk("the polygon alone");
    list.SelectAll(true);
    expectRecordAsWalk("all");
    list.InvertSelection();
    expectRecordAsWalk("inverted");
    b->Select(false);
    square->Select(false);

    // Deleted as the view's Delete does it, undone, redone and undone again.
    doc->AddUndo(UNDO_DELETION, &list, TestView(), nullptr);
    // The deletion step already holds both objects, so taking them from the list leaves them alive
    // while its selection record has to let them go.
    for (CDrawObject* o : std::vector<CDrawObject*>{square, b}) list.RemoveObject(o);
    list.DeselectAll();
    expectRecordAsWalk("deleted");
    EXPECT_EQ(list.GetSelCount(), 0);
    Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO);
    EXPECT_EQ(Objects().size(), 3u);
    expectRecordAsWalk("deletion undone");
    // Selected anew, so that the redo below removes objects that are selected at that moment.
    b->Select(false);
    square->Select(false);
    expectRecordAsWalk("selected again");
    Perform(doc->GetRedoList(), CUndo::PERFORM_REDO);
    EXPECT_EQ(Objects(), (std::vector<CDrawObject*>{a}));
    expectRecordAsWalk("deletion redone");
    Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO);
    // No fixed count is demanded: whatever selection state the objects bring back from the record,
    // the list's figures must match it.
    expectRecordAsWalk("undone once more");

    // A copy of a selected object belongs to no list until one takes it.
    std::unique_ptr<CDrawObject> copy(square->Clone());
    // Selecting the copy while it is in no list must leave this list's counts alone.
    copy->Select(false);
    expectRecordAsWalk("a copy made");
    // The list takes ownership, so the unique_ptr has to let go; from here on the selected copy
    // counts.
    list.AddTail(copy.release());
    expectRecordAsWalk("the copy added");
    list.DeleteSelected();
    expectRecordAsWalk("the selection deleted");
}

TEST_F(DocTest, DeletionRecordDeletesOnlyWhileItHoldsTheObject)
{
    CDrawPolyline* line = AddLine(0);
    auto held = std::make_unique<CUndoDelete>(line, nullptr, &doc->m_DispList);
    // The record made above holds the line, so the list gives it up without deleting it.
    doc->m_DispList.RemoveObject(line);
    EXPECT_TRUE(IsTracked(line));
    held.reset();  // deletes the line and forgets its address
    EXPECT_FALSE(IsTracked(line));

    CDrawPolyline* kept = AddLine(0);
    CUndoDelete undone(kept, nullptr, &doc->m_DispList);
    doc->m_DispList.RemoveObject(kept);
    CUndo redo(7306, &doc->m_DispList);
    undone.Undo(TestView(), &redo);
    // The line is back in the list, which owns it again. Both the record and the redo step are
    // destroyed at the end of this test and must leave it alone, or the list would keep a pointer
    // to a deleted object.
    EXPECT_EQ(Objects(), (std::vector<CDrawObject*>{kept}));
}

TEST_F(DocTest, DeletionRecordChecksItsArguments)
{
    CDrawPolyline* line = AddLine(0);
    // Belongs to no list, so it cannot mark a place in this one and the record refuses it as the
    // second argument.
    CDrawPolyline* stranger = MakeLine(5);
    EXPECT_TRUE(ThrowsInternal([&] { CUndoDelete(nullptr, nullptr, &doc->m_DispList); }));
    EXPECT_TRUE(ThrowsInternal([&] { CUndoDelete(line, nullptr, nullptr); }));
    EXPECT_TRUE(ThrowsInternal([&] { CUndoDelete(line, stranger, &doc->m_DispList); }));
    // Neither a list nor a record has taken the stranger, so the test has to delete it.
    delete stranger;
}

TEST_F(DocTest, MoveUndoNegatesTheOffsetBothWays)
{
    CDrawPolyline* line = AddLine(100, true);
    CUndo* step = doc->AddUndo(UNDO_MOVE, &doc->m_DispList, TestView(), nullptr);
    // Records a move as already made; the line itself is not moved here. Undo takes (5, -3) off
    // the point (100, 0) and gives (95, 3).
    step->AddMoveRecords(&doc->m_DispList, 5, -3);
    Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO);
    EXPECT_EQ(line->GetLogicalPoints()[0].x, 95);
    EXPECT_EQ(line->GetLogicalPoints()[0].y, 3);
    EXPECT_EQ(line->GetRealPoints()[0].x, 95);  // rebuilt from the logical points
    auto* inverse = dynamic_cast<CUndoMoveObj*>(doc->GetRedoList().GetHead()->GetRecord(0));
    ASSERT_NE(inverse, nullptr);
    // The inverse holds the negated offset (-5, 3); undoing that adds (5, -3) and returns the line
    // to (100, 0).
    EXPECT_EQ(inverse->GetDx(), -5);
    EXPECT_EQ(inverse->GetDy(), 3);
    Perform(doc->GetRedoList(), CUndo::PERFORM_REDO);
    EXPECT_EQ(line->GetLogicalPoints()[0].x, 100);
    EXPECT_EQ(line->GetLogicalPoints()[0].y, 0);
}

// The record restores the object's own flag, whatever its layer shows.
TEST_F(DocTest, VisibilityUndoRestoresTheOwnFlag)
{
    CDrawPolyline* line = AddLine(0);
    doc->GetCurrentLayer()->m_Visible = 0;  // hidden by its layer
    CUndo* step = doc->AddUndo(UNDO_VISIBILITY, &doc->m_DispList, TestView(), nullptr);
    step->AddVisibility(*line);
    line->SetVisible(false);
    Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO);
    // Reads the member directly, because IsVisible also depends on the layer, which is still
    // hidden at this point.
    EXPECT_EQ(line->m_bVisible, 1u);
    doc->GetCurrentLayer()->m_Visible = 1;
    EXPECT_TRUE(line->IsVisible());
}

TEST_F(DocTest, ByteSnapshotAndStringRecordsRoundTrip)
{
    CDrawPolyline* line = AddLine(0);
    CStringArray strings;
    strings.Add(u"a");
    CUndo* step = doc->AddUndo(UNDO_DATA_ATTRIBUTES, &doc->m_DispList, TestView(), nullptr);
    RecordObjectStateUndo(*line, step);
    // The array is restored in place by the record, so it has to outlive the undo and redo below.
    step->AddStringArray(strings);
    DMat2 before = line->m_Matrix;
    line->m_Matrix.PostTranslate(7, 7);
    line->SetAttribute(0, u"changed");
    strings.Add(u"b");
    Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO);
    EXPECT_EQ(line->m_Matrix, before);
    EXPECT_TRUE(line->GetAttribute(0).IsEmpty());
    // Undo gives back the array as it was when recorded, with "a" alone; redo brings back both
    // strings.
    EXPECT_EQ(strings.GetSize(), 1);
    Perform(doc->GetRedoList(), CUndo::PERFORM_REDO);
    EXPECT_EQ(line->GetAttribute(0), CString(u"changed"));
    EXPECT_EQ(strings.GetSize(), 2);
}

TEST_F(DocTest, AttributeMementoRestoresTheObjectsAttribute)
{
    CDrawPolyline* line = AddLine(0);
    CLineAttr wide = *line->GetLineAttr();
    wide.m_width = 4000;
    const LONG oldWidth = line->GetLineAttr()->m_width;
    // Opened without a list, the step takes no object states; the record that undo needs comes
    // from SetLineAttr, which is given the step.
    CUndo* step = doc->AddUndo(UNDO_PROPERTIES, nullptr, TestView(), nullptr);
    line->SetLineAttr(wide, step);
    EXPECT_EQ(line->GetLineAttr()->m_width, 4000);
    Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO);
    EXPECT_EQ(line->GetLineAttr()->m_width, oldWidth);
    Perform(doc->GetRedoList(), CUndo::PERFORM_REDO);
    EXPECT_EQ(line->GetLineAttr()->m_width, 4000);
}

TEST_F(DocTest, PropertiesStepOverSeveralObjectsUndoesAndRedoesEachOne)
{
    // three selected lines with their own widths, matrices and data values,
    // and one unselected line that the step leaves alone
    std::vector<CDrawPolyline*> lines;
    // The lines differ in width (1000 to 1002), dash count (0 to 2) and in which attribute is
    // filled, so one restored with another's values would show.
    for (int i = 0; i < 3; ++i) {
        CDrawPolyline* line = AddLine(100.0 * i, true);
        CLineAttr own = *line->GetLineAttr();
        own.m_width = 1000 + i;
        own.m_dashes.numDash = i;
        // The null step means that this preparation is not recorded.
        line->SetLineAttr(own, nullptr);
        line->SetAttribute(i, u"v" + CString(static_cast<char16_t>(u'0' + i)));
        lines.push_back(line);
    }
    CDrawPolyline* other = AddLine(500);
    const CLineAttr otherBefore = *other->GetLineAttr();
    std::vector<CLineAttr> before;
    std::vector<DMat2> matrices;
    std::vector<std::vector<CString>> values;
    for (CDrawPolyline* line : lines) {
        before.push_back(*line->GetLineAttr());
        matrices.push_back(line->m_Matrix);
        std::vector<CString> v;
        for (int i = 0; i < line->GetAttribCount(); ++i) v.push_back(line->GetAttribute(i));
        values.push_back(v);
    }

    // Opening the step with the list saves the states of the selected objects. The matrix,
    // visibility and data value can therefore change below without further recording, while
    // SetLineAttr records the line style itself.
    CUndo* step = doc->AddUndo(UNDO_PROPERTIES, &doc->m_DispList, TestView(), nullptr);
    ASSERT_NE(step, nullptr);
    for (CDrawPolyline* line : lines) {
        CLineAttr red = *line->GetLineAttr();
        red.m_color = RGB(255, 0, 0);
        line->SetLineAttr(red, step);
        line->m_Matrix.PostTranslate(5, 5);
        line->SetVisible(false);
        line->SetAttribute(0, u"changed");
    }
    std::vector<CLineAttr> after;
    for (CDrawPolyline* line : lines) after.push_back(*line->GetLineAttr());

    // The second round restores from records made by the first, so a loss while building an
    // inverse would show there.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(*lines[i]->GetLineAttr(), before[i]);
            EXPECT_EQ(lines[i]->GetLineAttr()->m_dashes.numDash, static_cast<int>(i));
            EXPECT_EQ(lines[i]->m_Matrix, matrices[i]);
            EXPECT_EQ(lines[i]->m_bVisible, 1u);
            for (int k = 0; k < lines[i]->GetAttribCount(); ++k)
                EXPECT_EQ(lines[i]->GetAttribute(k), values[i][static_cast<std::size_t>(k)]);
        }
        Perform(doc->GetRedoList(), CUndo::PERFORM_REDO);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(*lines[i]->GetLineAttr(), after[i]);
            // Red was applied on top of each line's own width, so redo cannot give all three lines
            // one common style.
            EXPECT_EQ(lines[i]->GetLineAttr()->m_width, 1000 + static_cast<LONG>(i));
            EXPECT_EQ(lines[i]->m_bVisible, 0u);
            EXPECT_EQ(lines[i]->GetAttribute(0), CString(u"changed"));
        }
    }
    EXPECT_EQ(*other->GetLineAttr(), otherBefore);
}

// A step that records the same objects twice, with changes between: undo
// gives back the first states, redo the last ones, over several rounds and
// with mixed colours, widths and values.
TEST_F(DocTest, PropertiesStepRecordingObjectsTwiceUndoesToFirstAndRedoesToLast)
{
    std::vector<CDrawPolyline*> lines;
    for (int i = 0; i < 3; ++i) {
        CDrawPolyline* line = AddLine(100.0 * i, true);
        CLineAttr own = *line->GetLineAttr();
        own.m_color = RGB(10 * i, 20 * i, 30 * i);
        own.m_width = 2000 + i;
        line->SetLineAttr(own, nullptr);
        line->SetAttribute(0, u"first" + CString(static_cast<char16_t>(u'0' + i)));
        lines.push_back(line);
    }
    // Copies the style, matrix, visibility and first attribute of each line, so that whole states
    // can be compared with one check.
    auto snapshot = [&] {
        std::vector<std::tuple<CLineAttr, DMat2, UINT, CString>> s;
        for (CDrawPolyline* line : lines)
            s.emplace_back(*line->GetLineAttr(), line->m_Matrix, line->m_bVisible, line->GetAttribute(0));
        return s;
    };
    const auto first = snapshot();

    CUndo* step = doc->AddUndo(UNDO_PROPERTIES, &doc->m_DispList, TestView(), nullptr);
    ASSERT_NE(step, nullptr);
    // each pass records every line's attribute twice into one record and
    // its state twice into another, with changes after each
    auto change = [&](int pass) {
        for (int twice = 0; twice < 2; ++twice)
            for (std::size_t i = 0; i < lines.size(); ++i) {
                // Starts from the current style, so the changes add up: the width grows by 100
                // four times over both passes, from 2000 to 2400 for the first line.
                CLineAttr next = *lines[i]->GetLineAttr();
                next.m_color = RGB(200 + pass, static_cast<int>(i), twice);
                next.m_width += 100;
                lines[i]->SetLineAttr(next, step);
            }
        for (int twice = 0; twice < 2; ++twice)
            for (CDrawPolyline* line : lines) {
                // Saves the state before the changes that follow. Undo has to apply such repeated
                // records from last to first, so that the earliest state is the one that remains.
                RecordObjectStateUndo(*line, step);
                line->m_Matrix.PostTranslate(3 + twice, 4);
                // The flag goes off, on in pass 0 and on, off in pass 1, so the lines end hidden
                // while they began visible.
                line->SetVisible((pass + twice) % 2 != 0);
                line->SetAttribute(0, u"pass" + CString(static_cast<char16_t>(u'0' + pass * 2 + twice)));
            }
    };
    change(0);
    change(1);
    const auto last = snapshot();
    ASSERT_NE(first, last);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO);
        EXPECT_EQ(snapshot(), first);
        Perform(doc->GetRedoList(), CUndo::PERFORM_REDO);
        EXPECT_EQ(snapshot(), last);
    }
}

// Line styles that compare equal within their tolerance but differ in
// their bits, and styles repeated between others, each come back exactly.
TEST_F(DocTest, PropertiesStepGivesBackNearlyEqualAndRepeatedStylesExactly)
{
    // The two nextafter values are the closest doubles above and below 1.0. They stand between
    // exact 1.0 entries, so a style treated as equal to its neighbour would come back with the
    // wrong bits.
    const double scales[] = {1.0, std::nextafter(1.0, 2.0), 1.0, std::nextafter(1.0, 0.0), 1.0, 1.0};
    std::vector<CDrawPolyline*> lines;
    std::vector<CLineAttr> before;
    for (std::size_t i = 0; i < std::size(scales); ++i) {
        CDrawPolyline* line = AddLine(50.0 * static_cast<double>(i), true);
        CLineAttr own = *line->GetLineAttr();
        own.m_capScale = scales[i];
        own.m_width = i == 4 ? 7000 : 1000;
        own.m_dashes.numDash = 1;
        // Negative zero compares equal to zero as a number but has a different sign bit.
        own.m_dashes.dash[0] = i == 5 ? -0.0 : 0.0;
        line->SetLineAttr(own, nullptr);
        lines.push_back(line);
        before.push_back(own);
    }
    ASSERT_EQ(before[0], before[1]);  // within the tolerance
    // Adds a byte comparison of the cap scale and the dash array to ==, which alone would accept
    // 1.0 and its neighbour as the same.
    auto sameBits = [](const CLineAttr& a, const CLineAttr& b) {
        return a == b && std::memcmp(&a.m_capScale, &b.m_capScale, sizeof(double)) == 0 &&
               std::memcmp(a.m_dashes.dash, b.m_dashes.dash, sizeof a.m_dashes.dash) == 0;
    };

    CUndo* step = doc->AddUndo(UNDO_PROPERTIES, &doc->m_DispList, TestView(), nullptr);
    ASSERT_NE(step, nullptr);
    CLineAttr red = before[0];
    red.m_color = RGB(255, 0, 0);
    // The lines all get one identical style, so after redo each must match red to the bit,
    // whatever small difference it had before.
    for (CDrawPolyline* line : lines) line->SetLineAttr(red, step);
    for (int round = 0; round < 2; ++round) {
        Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO);
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(sameBits(*lines[i]->GetLineAttr(), before[i])) << round << " " << i;
        Perform(doc->GetRedoList(), CUndo::PERFORM_REDO);
        for (CDrawPolyline* line : lines) EXPECT_TRUE(sameBits(*line->GetLineAttr(), red)) << round;
    }
}

// A Properties step checks that every object it holds is still registered
// before it restores any of them.
TEST_F(DocTest, PropertiesStepRefusesAnObjectNoLongerRegistered)
{
    std::vector<CDrawPolyline*> lines;
    for (int i = 0; i < 40; ++i) lines.push_back(AddLine(10.0 * i, true));
    CUndo* step = doc->AddUndo(UNDO_PROPERTIES, &doc->m_DispList, TestView(), nullptr);
    ASSERT_NE(step, nullptr);
    for (CDrawPolyline* line : lines) {
        EXPECT_TRUE(IsTracked(line));
        line->m_Matrix.PostTranslate(1, 1);
    }
    // Takes one address out of the table while the line itself lives on, near the end of the 40 so
    // that many others pass the check.
    UntrackUndoAddress(lines[37]);
    // The record is run directly instead of through Perform, so the step stays in the undo list
    // and the same record can be tried again.
    EXPECT_TRUE(ThrowsInternal([&] { step->GetRecord(0)->Undo(TestView(), nullptr); }));
    EXPECT_NE(lines[39]->m_Matrix, DMat2());  // nothing was restored
    TrackUndoAddress(lines[37]);
    // The refusal must leave the record usable: once the address is registered again, the same
    // record restores all the lines.
    EXPECT_TRUE(step->GetRecord(0)->Undo(TestView(), nullptr));
    for (CDrawPolyline* line : lines) EXPECT_EQ(line->m_Matrix, DMat2());
}

TEST_F(DocTest, TrackingChecksFailOnlyWhileTrackingIsOn)
{
    int field = 1;
    // Saves the bytes of field as they are now, 1, and registers its address.
    CUndoRecord rec(&field, &field, sizeof field);
    field = 2;
    SetUndoTracking(true);  // forgets every address
    EXPECT_TRUE(ThrowsInternal([&] { rec.Undo(nullptr, nullptr); }));
    // With tracking off the record restores without asking the table, although the address is
    // still missing from it.
    SetUndoTracking(false);
    EXPECT_TRUE(rec.Undo(nullptr, nullptr));
    EXPECT_EQ(field, 1);
    // Tracking is shared beyond this test, so it has to be on again for the tests that follow.
    SetUndoTracking(true);
}

// Many addresses tracked and untracked in turn: each answers as a plain set
// of them would, through growth, removal and reuse of the removed places.
TEST_F(DocTest, TrackingHoldsExactlyTheAddressesStillRecorded)
{
    SetUndoTracking(true);
    std::vector<int> cells(20000);
    std::set<const void*> expected;
    for (int round = 0; round < 3; ++round) {
        // Rounds 0 and 2 add even cells, round 1 odd ones. Cell 6, for example, is added and
        // removed in round 0 and added again in round 2, which exercises the reuse of a freed
        // place.
        for (std::size_t i = round; i < cells.size(); i += 2) {
            TrackUndoAddress(&cells[i]);
            expected.insert(&cells[i]);
        }
        for (std::size_t i = round; i < cells.size(); i += 3) {
            // Some of these addresses are not tracked, such as cell 3 in round 0; removing them
            // must have no effect.
            UntrackUndoAddress(&cells[i]);
            expected.erase(&cells[i]);
        }
        TrackUndoAddress(&cells[7]);  // twice: still one address
        TrackUndoAddress(&cells[7]);
        expected.insert(&cells[7]);
        for (const int& c : cells)
            ASSERT_EQ(expected.count(&c) != 0, IsTracked(&c)) << round << " " << (&c - cells.data());
    }
    // One removal is enough although the address was tracked several times, because the table
    // keeps no count.
    UntrackUndoAddress(&cells[7]);
    EXPECT_FALSE(IsTracked(&cells[7]));
    EXPECT_FALSE(IsTracked(static_cast<const void*>(nullptr)));
    SetUndoTracking(true);  // forgets every address
    EXPECT_FALSE(IsTracked(&cells[2]));
}

// A Properties step opened without a list takes each selected object's
// state in the walk that changes it, gives the list's extents after the
// changes, and stays undoable when a change fails part way.
TEST_F(DocTest, PropertiesStepTakesTheStatesInTheWalkThatChangesTheObjects)
{
    CDrawPolyline* a = AddLine(0, true);
    CDrawPolyline* b = AddLine(100, false);
    CDrawPolyline* c = AddLine(200, true);
    for (CDrawPolyline* line : {a, b, c}) line->SetAttribute(0, u"own");
    const CLineAttr before(*a->GetLineAttr());
    std::vector<CDrawObject*> changed;
    // Null at first, so the first step runs through; the callbacks hold this variable by reference
    // and see it when it is set to c later.
    CDrawObject* failing = nullptr;
    // Makes the callback for one step. The step pointer is captured by value, since it is a
    // parameter that ends with this call; the rest is shared with the test.
    auto change = [&](CUndo* step) {
        return [&, step](CDrawObject& obj) {
            // Throws before the object is touched, so the failing one keeps its own state.
            if (&obj == failing) throw std::runtime_error("refused");
            changed.push_back(&obj);
            CLineAttr red(*obj.GetLineAttr());
            red.m_color = RGB(255, 0, 0);
            obj.SetLineAttr(red, step);
            obj.SetVisible(false);
            obj.SetAttribute(0, u"changed");
        };
    };
    auto expectOwn = [&](CDrawPolyline* line) {
        EXPECT_EQ(*line->GetLineAttr(), before);
        EXPECT_EQ(line->m_bVisible, 1u);
        EXPECT_EQ(line->GetAttribute(0), CString(u"own"));
    };

    CUndo* step = doc->AddUndo(UNDO_PROPERTIES, nullptr, TestView(), nullptr);
    ASSERT_NE(step, nullptr);
    // Without a list the opening saves nothing; the states are taken later by ChangeSelected.
    EXPECT_EQ(step->GetRecordCount(), 0);
    const CRect extents = step->ChangeSelected(doc->m_DispList, change(step));
    EXPECT_EQ(changed, (std::vector<CDrawObject*>{a, c}));
    CRect shown;
    doc->m_DispList.GetExtents(shown);
    EXPECT_EQ(extents, shown) << "the hidden lines are left out";
    // Lines a and c were hidden by the change, so the extents shrink to those of b.
    EXPECT_EQ(extents, b->GetBounds());
    ASSERT_EQ(step->GetRecordCount(), 2);
    auto* states = dynamic_cast<CUndoObjectStates*>(step->GetRecord(0));
    ASSERT_NE(states, nullptr);
    // One record holds the states of both changed lines, and a second one holds their line styles.
    EXPECT_EQ(states->GetCount(), 2);
    EXPECT_STREQ(step->GetRecord(1)->GetRecordName(), "CUndoAttrValues");
    Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO);
    for (CDrawPolyline* line : {a, b, c}) expectOwn(line);

    changed.clear();
    // Line c is the second selected object, so the walk has already changed a when it fails.
    failing = c;
    SetUndoTracking(true);  // forgets every address: the broken step registers its own
    CUndo* broken = doc->AddUndo(UNDO_PROPERTIES, nullptr, TestView(), nullptr);
    ASSERT_NE(broken, nullptr);
    // The exception reaches the caller, but the step stays in the undo list with what it had
    // recorded for a.
    EXPECT_THROW(broken->ChangeSelected(doc->m_DispList, change(broken)), std::runtime_error);
    EXPECT_EQ(changed, std::vector<CDrawObject*>{a});
    // Undoing the broken step restores a and must leave b and c, which were not changed, as they
    // are.
    Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO);
    for (CDrawPolyline* line : {a, b, c}) expectOwn(line);
}
