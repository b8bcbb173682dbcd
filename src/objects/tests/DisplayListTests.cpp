// Display lists: layer order, z-order commands, ownership, selection, hit
// tests, drawing filters, export grouping and the queries over data fields.
#include "ObjectFakes.h"
#include "objects/GraphicsPX.h"

#include <vtrender/Image.h>

using namespace objtest;

namespace {

// A bare object with the flags, type and bounds the list looks at; counts
// its drawing.
class Probe : public CDrawObject {
public:
    explicit Probe(BYTE layer, CRect bounds = CRect(0, 0, 10, 10), short type = VTOBJ_MARKER, WORD flags = ATTR_LINE)
    {
        m_nLayer = layer;
        m_rcBounds = bounds;
        m_nType = type;
        m_wAttrFlags = flags;
    }
    CDrawObject* Clone() const override { return new Probe(*this); }
    void Project(const PositionLib::CoordinateSystemTransformer&) override {}
    void RecalcBounds() override {}
    void Draw(GraphicsPX&) override { ++draws; }
    void DrawForExport(GraphicsPX&, IExportContext& ctx) override { ctx.LayerMarker(false, u"object"); }
    const DPoint2* GetLogicalPoints() const override { return nullptr; }
    const DPoint2* GetRealPoints() const override { return nullptr; }
    int draws = 0;
};

class RecordingExport : public IExportContext {
public:
    bool KeepLabelsApart() const override { return false; }
    bool IsLabelPass() const override { return false; }
    void LayerMarker(bool end, const CString& name) override
    {
        events.push_back(name == u"object" ? "object" : (end ? "close" : "open " + name.ToUtf8()));
    }
    void Metadata(const CString&, const CString&) override {}
    std::vector<std::string> events;
};

std::vector<CDrawObject*> Order(const CDisplayList& list)
{
    return list.FindAll([](const CDrawObject*) { return true; });
}

class ListTest : public ObjectTest {
protected:
    CDisplayList& list = doc.list;
    Probe* Add(BYTE layer, CRect bounds = CRect(0, 0, 10, 10))
    {
        auto* p = new Probe(layer, bounds);
        list.AddTail(p);
        return p;
    }
};

}  // namespace

// Layers 1, 2, 3 in the document's order: 1 is the top layer.
TEST_F(ListTest, AddObjectToLayerKeepsLayerRunsInDocumentOrder)
{
    // Into an empty list anything goes to the top.
    auto* c1 = new Probe(3);
    list.AddObjectToLayer(c1);
    EXPECT_EQ(Order(list), (std::vector<CDrawObject*>{c1}));
    // No object of the first layer yet: it goes to the top.
    auto* a1 = new Probe(1);
    list.AddObjectToLayer(a1);
    // With objects of layers 1 and 3, layer 2 lands just above layer 3.
    auto* b1 = new Probe(2);
    list.AddObjectToLayer(b1);
    EXPECT_EQ(Order(list), (std::vector<CDrawObject*>{c1, b1, a1}));
    // An object of a present layer goes on top of its run.
    auto* c2 = new Probe(3);
    list.AddObjectToLayer(c2);
    auto* a2 = new Probe(1);
    list.AddObjectToLayer(a2);
    EXPECT_EQ(Order(list), (std::vector<CDrawObject*>{c1, c2, b1, a1, a2}));
    for (CDrawObject* o : Order(list)) EXPECT_EQ(o->m_pDisplayList, &list);

    // Only layer 1 present: layer 2 lands below its bottom-most object, and
    // the last layer goes to the bottom.
    CDisplayList other;
    auto* x1 = new Probe(1);
    other.AddObjectToLayer(x1);
    auto* y = new Probe(2);
    other.AddObjectToLayer(y);
    auto* z = new Probe(3);
    other.AddObjectToLayer(z);
    EXPECT_EQ(Order(other), (std::vector<CDrawObject*>{z, y, x1}));

    // An object of another list is taken out of it first.
    list.AddObjectToLayer(y);
    EXPECT_EQ(y->m_pDisplayList, &list);
    EXPECT_EQ(other.GetCount(), 2);
}

TEST_F(ListTest, InsertionChecksAndReferenceForms)
{
    Probe* a = Add(1);
    auto* notInList = new Probe(1);
    auto* b = new Probe(1);
    list.InsertAfter(b, notInList);  // a missing reference appends at the top
    EXPECT_EQ(list.GetLastObject(), b);
    auto* c = new Probe(1);
    EXPECT_TRUE(FailsCheck([&] { list.InsertBefore(c, notInList); }, "Passert failed: Pos != nullptr"));
    EXPECT_TRUE(FailsCheck([&] { list.AddTail(a); }, "Passert failed: nullptr == obj->m_pDisplayList"));
    auto* stray = new Probe(9);
    EXPECT_TRUE(FailsCheck([&] { list.AddTail(stray); }, "Passert failed: doc->LayerExist(obj->GetLayer())"));
    list.InsertBefore(c, a);
    EXPECT_EQ(Order(list), (std::vector<CDrawObject*>{c, a, b}));
    EXPECT_EQ(list.GetPrevObject(a), c);
    EXPECT_EQ(list.GetNextObject(b), nullptr);
    delete notInList;
    delete stray;
}

TEST_F(ListTest, ZOrderCommands)
{
    Probe* a = Add(1);
    Probe* b = Add(1);
    Probe* c = Add(1);
    // Forward moves only the bottom-most selected object, and only within its layer.
    a->Select(false);
    list.MoveSelectedForward();
    EXPECT_EQ(Order(list), (std::vector<CDrawObject*>{b, a, c}));
    list.MoveSelectedBackward();
    EXPECT_EQ(Order(list), (std::vector<CDrawObject*>{a, b, c}));

    // To front: the selected ones keep their order above the rest of the layer.
    b->Select(false);
    list.MoveSelectedToFront();
    EXPECT_EQ(Order(list), (std::vector<CDrawObject*>{c, a, b}));
    list.MoveSelectedToBack();
    EXPECT_EQ(Order(list), (std::vector<CDrawObject*>{a, b, c}));

    // Every object of the layer selected: each goes back through the layer order.
    c->Select(false);
    list.MoveSelectedToFront();
    EXPECT_EQ(Order(list), (std::vector<CDrawObject*>{a, b, c}));

    // The object above belongs to another layer: nothing moves.
    list.DeselectAll();
    Probe* top = new Probe(2);
    list.AddHead(top);
    top->Select(false);
    list.MoveSelectedForward();
    EXPECT_EQ(list.GetFirstObject(), top);

    // Reassigning walks down from the top: the moved objects end reversed.
    list.DeselectAll();
    a->Select(false);
    b->Select(false);
    auto* undo = static_cast<FakeUndoStep*>(doc.AddUndo(1, nullptr, nullptr));
    list.MoveSelectedToLayer(2, undo);
    EXPECT_EQ(undo->Kinds().size(), 4u);  // every object, selected or not
    EXPECT_EQ(Order(list), (std::vector<CDrawObject*>{top, b, a, c}));
    EXPECT_EQ(a->GetLayer(), 2);
}

TEST_F(ListTest, MovingListsAndOwnership)
{
    Probe* ref = Add(1);
    CDisplayList source;
    list.MoveBefore(source, ref);  // an empty source changes nothing
    EXPECT_EQ(list.GetCount(), 1);
    auto* a = new Probe(1);
    auto* b = new Probe(1);
    source.AddTail(a);
    source.AddTail(b);
    list.MoveBefore(source, ref);
    EXPECT_EQ(Order(list), (std::vector<CDrawObject*>{a, b, ref}));
    EXPECT_TRUE(source.IsEmpty());
    EXPECT_EQ(a->m_pDisplayList, &list);

    // A list that only refers to objects deletes none of them.
    {
        CDisplayList refs;
        list.RemoveObject(a);
        refs.AppendUnowned(a);
        EXPECT_EQ(a->m_pDisplayList, nullptr);
        refs.RemoveAll();
        list.AddTail(a);
    }
    EXPECT_EQ(list.GetCount(), 3);

    // Removing the object in hand inside ForEach is allowed.
    list.ForEach([&](CDrawObject* o) {
        if (o == b) list.DeleteObject(o);
    });
    EXPECT_EQ(Order(list), (std::vector<CDrawObject*>{ref, a}));

    // Undoable deletion keeps the object for the step, which puts it back.
    auto* undo = static_cast<FakeUndoStep*>(doc.AddUndo(1, nullptr, nullptr));
    objsvc::SetUndoTracker(undo);
    list.DeleteObjectUndoable(a, undo);
    EXPECT_EQ(list.GetCount(), 1);
    undo->Undo();
    EXPECT_EQ(Order(list), (std::vector<CDrawObject*>{ref, a}));
}

TEST_F(ListTest, SelectionRespectsLocksAndInvalidCoordinates)
{
    Probe* a = Add(1);
    Probe* locked = Add(2);
    Probe* invalid = Add(1);
    invalid->m_wStatus = STATUS_COORDS_INVALID;
    doc.Layer(2).m_Locked = 1;

    locked->SetSelectState(1);
    list.SelectAll(false);
    EXPECT_TRUE(a->IsSelected());
    EXPECT_FALSE(locked->IsSelected());
    EXPECT_FALSE(invalid->IsSelected());
    list.SelectAll(true);
    EXPECT_TRUE(locked->IsSelected());

    locked->Select(true);
    EXPECT_FALSE(locked->IsSelected());
    EXPECT_EQ(list.GetSelCount(), 1);

    doc.Layer(2).m_Locked = 0;
    invalid->m_wStatus = 0;
    list.DeselectAll();
    a->Select(false);
    list.InvertSelection();
    list.InvertSelection();
    EXPECT_TRUE(a->IsSelected());
    EXPECT_FALSE(locked->IsSelected());
    EXPECT_EQ(list.GetFirstSelected(), a);
    EXPECT_EQ(list.GetNextSelected(a), nullptr);

    list.DeselectAll();
    EXPECT_FALSE(list.AnySelectedHasValidGeometry());
    a->Select(false);
    a->m_wStatus = STATUS_REAL_INVALID;
    EXPECT_TRUE(list.AnySelectedHasValidGeometry());
}

TEST_F(ListTest, HitTestsPickTheNearestAndTheUpperOnTies)
{
    // Two probes at the same distance from the pick point: the upper wins.
    Probe* lower = Add(1, CRect(0, 0, 100, 100));
    Probe* upper = Add(1, CRect(0, 0, 100, 100));
    EXPECT_EQ(list.FindObjectAtPoint(nullptr, CPoint(50, 50)), upper);
    // With a start object only the ones above it take part.
    EXPECT_EQ(list.FindObjectAtPoint(lower, CPoint(50, 50)), upper);
    EXPECT_EQ(list.FindObjectAtPoint(upper, CPoint(50, 50)), nullptr);

    // A nearer centre wins over the upper object.
    Probe* near = Add(1, CRect(41, 41, 61, 61));
    list.RemoveObject(near);
    list.AddHead(near);
    EXPECT_EQ(list.FindObjectAtPoint(nullptr, CPoint(51, 51)), near);

    // The pick box reaches 10,000 units.
    CDisplayList far;
    doc.list.RemoveAll();
    auto* justIn = new Probe(1, CRect(10050, -5, 10200, 5));
    far.AddTail(justIn);
    EXPECT_EQ(far.FindObjectAtPoint(nullptr, CPoint(51, 0)), justIn);  // bounds begin 9,999 away
    EXPECT_EQ(far.FindObjectAtPoint(nullptr, CPoint(49, 0)), nullptr);  // 10,001 away

    // Polylines measure to their nearest segment, not to their bounds' centre.
    std::unique_ptr<CDrawPolyline> diagonal(Line({{0, 0}, {1000, 1000}}));
    CDisplayList lines;
    CDrawPolyline* flat = Line({{0, 500}, {1000, 500}});
    lines.AddTail(diagonal.release());
    lines.AddTail(flat);
    EXPECT_EQ(lines.FindObjectAtPoint(nullptr, CPoint(100, 120)), lines.GetFirstObject());
}

// A small image above the lower right part of a large one, and a symbol
// beneath the small one: where the small image is drawn, the large one
// below it is not picked, though its centre lies nearer; what is not an
// image is picked as before. The same in a list long enough for the
// bounds index.
TEST_F(ListTest, AnImageThatAnImageAboveCoversAtThePointIsNotPicked)
{
    for (const int fillers : {0, 300}) {
        SCOPED_TRACE(fillers);
        list.RemoveAll();
        for (int i = 0; i < fillers; ++i) Add(1, CRect(100000 + 10 * i, 100000, 100005 + 10 * i, 100005));
        auto* large = new Probe(1, CRect(0, 0, 1000, 1000), VTOBJ_BACKDROP);
        list.AddTail(large);
        auto* symbol = new Probe(2, CRect(900, 560, 920, 580));
        list.AddTail(symbol);
        auto* small = new Probe(2, CRect(550, 550, 950, 950), VTOBJ_BITMAP);
        list.AddTail(small);
        // each pick twice: the first builds the index of the long list
        const auto pick = [&](CPoint p) {
            list.FindObjectAtPoint(nullptr, p);
            return list.FindObjectAtPoint(nullptr, p);
        };
        EXPECT_EQ(pick(CPoint(560, 600)), small);
        EXPECT_EQ(pick(CPoint(905, 575)), symbol);
        EXPECT_EQ(pick(CPoint(450, 450)), large);  // beside the small one
        // the small image's layer hidden: the large one is seen there
        doc.Layer(2).m_Visible = 0;
        EXPECT_EQ(pick(CPoint(560, 600)), large);
        // locked, the small image still hides the large one
        doc.Layer(2).m_Visible = 1;
        doc.Layer(2).m_Locked = 1;
        EXPECT_EQ(pick(CPoint(560, 600)), nullptr);
        doc.Layer(2).m_Locked = 0;
    }
}

TEST_F(ListTest, RectangleSelection)
{
    std::unique_ptr<Probe> p(new Probe(1, CRect(0, 0, 100, 100)));
    EXPECT_TRUE(p->IsInRect(CRect(0, 0, 100, 100), false));
    EXPECT_FALSE(p->IsInRect(CRect(0, 0, 99, 100), false));
    EXPECT_TRUE(p->IsInRect(CRect(99, 99, 200, 200), true));
    EXPECT_FALSE(p->IsInRect(CRect(100, 100, 200, 200), true));
    p->m_bRectSelectable = 0;
    EXPECT_FALSE(p->IsInRect(CRect(-1, -1, 200, 200), false));

    Add(1, CRect(0, 0, 10, 10));
    Add(3, CRect(50, 50, 60, 60));
    doc.Layer(3).m_Visible = 0;
    EXPECT_EQ(list.SelectInRect(CRect(-5, -5, 100, 100), false), 1);
}

TEST_F(ListTest, SectionsOfTheSelection)
{
    auto* line = new Probe(1, CRect(0, 0, 10, 10), VTOBJ_POLYLINE, ATTR_LINE);
    list.AddTail(line);
    Probe* symbol = new Probe(1, CRect(0, 0, 10, 10), VTOBJ_MARKER, ATTR_MARKER);
    list.AddTail(symbol);
    line->Select(false);
    symbol->Select(false);
    FakeInspector inspector;
    list.BuildSelectionSections(inspector);
    EXPECT_EQ(inspector.sections, (std::vector<PropertySection>{PropertySection::DataAttributes, PropertySection::Line,
                                                                 PropertySection::Symbol}));

    // One selected polyline builds its own sections.
    symbol->Deselect();
    line->Deselect();
    CDrawPolyline* pl = Line({{0, 0}, {10, 10}});
    list.AddTail(pl);
    pl->Select(false);
    inspector.sections.clear();
    list.BuildSelectionSections(inspector);
    EXPECT_EQ(inspector.sections,
              (std::vector<PropertySection>{PropertySection::PolylineItem, PropertySection::DataAttributes,
                                            PropertySection::LineWithEnds, PropertySection::LabelPosition}));
}

TEST_F(ListTest, DrawingFiltersAndMargin)
{
    EXPECT_EQ(MarkerMargin(0, 0), 0);
    EXPECT_EQ(MarkerMargin(3.5, 2), 4);
    EXPECT_EQ(MarkerMargin(-2.5, -3), 3);

    Probe* visible = Add(1, CRect(0, 0, 10, 10));
    Probe* invalid = Add(1, CRect(0, 0, 10, 10));
    invalid->m_wStatus = STATUS_COORDS_INVALID;
    Probe* hidden = Add(3, CRect(0, 0, 10, 10));
    doc.Layer(3).m_Visible = 0;
    Probe* outside = Add(1, CRect(500, 500, 510, 510));

    vtd::Image image(64, 64);
    GraphicsPX g(image, nullptr);
    const CRect clip(0, 0, 100, 100);
    list.Draw(g, &clip, false, false);
    EXPECT_EQ(visible->draws, 1);
    EXPECT_EQ(invalid->draws, 0);  // no bounds to meet a clip
    EXPECT_EQ(hidden->draws, 0);
    EXPECT_EQ(outside->draws, 0);
    list.Draw(g, nullptr, false, true);
    EXPECT_EQ(invalid->draws, 1);
    EXPECT_EQ(hidden->draws, 1);
    EXPECT_EQ(outside->draws, 1);

    // The export walks by layer, leaving out invisible layers.
    doc.Layer(3).m_Visible = 1;
    RecordingExport ctx;
    list.DrawForExport(g, ctx, false, true);
    EXPECT_EQ(ctx.events, (std::vector<std::string>{"open Layer - 1", "object", "object", "close", "open Layer - 3",
                                                    "object", "close", "open Layer - 1", "object", "close"}));
}

TEST_F(ListTest, PolylinesPaintIntoAnImage)
{
    CLineAttr red;
    red.m_color = 0x0000FF;
    DPoint2 pts[] = {{2, 32.5}, {62, 32.5}};
    list.AddTail(CDrawPolyline::CDrawPolylineFromArrays(pts, pts, 2, red, 1));
    DPoint2 hidden[] = {{32.5, 2}, {32.5, 62}};
    list.AddTail(CDrawPolyline::CDrawPolylineFromArrays(hidden, hidden, 2, red, 3));
    doc.Layer(3).m_Visible = 0;
    vtd::Image image(64, 64);
    {
        GraphicsPX g(image, nullptr);
        list.Draw(g, nullptr, false, false);
    }
    const QImage& q = image.GetQImage();
    EXPECT_GT(qRed(q.pixel(32, 32)), 128);
    EXPECT_GT(qAlpha(q.pixel(32, 32)), 0);
    EXPECT_EQ(qAlpha(q.pixel(32, 10)), 0);  // the line of the hidden layer
}

TEST_F(ListTest, FieldValuesOfALayer)
{
    doc.fields = {u"Name", u"Depth"};
    for (const char16_t* v : {u"A", u"B", u"A", u""}) Add(1)->SetAttribute(0, v);
    Add(2)->SetAttribute(0, u"C");
    CStringArray values;
    values.Add(u"B");
    list.CollectFieldValues(values, u"Name", 1);
    EXPECT_EQ(values.vec(), (std::vector<CString>{u"B", u"A"}));

    int i = 0;
    for (const char16_t* v : {u"3", u"x", u"-2", u"12abc"}) list.FindAll([](const CDrawObject*) { return true; })[i++]->SetAttribute(1, v);
    double lo = 0, hi = 0;
    list.GetFieldValueRange(lo, hi, u"Depth", 1);
    EXPECT_EQ(lo, -2);
    EXPECT_EQ(hi, 3);
    list.GetFieldValueRange(lo, hi, u"Missing", 1);
    EXPECT_EQ(lo, DBL_MAX);
    EXPECT_EQ(hi, -DBL_MAX);
}
