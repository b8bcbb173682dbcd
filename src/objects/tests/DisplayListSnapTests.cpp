// Extents, alignment, rotation and snapping of display lists.
#include "ObjectFakes.h"

#include "objects/AttribExport.h"
#include "objects/DrawMarker.h"
#include "objects/GraphicsPX.h"
#include "objects/MarkerAttr.h"
#include "objects/SnapIndex.h"

#include <plotix_geom/PolyRoutines.h>
#include <vtexchange/IoManager.h>
#include <winapi/KeyState.h>

#include <random>

namespace {

// Supplies the lists, symbols and key states for the geometry tests below.
class ExtentsAndSnapTest : public objtest::ObjectTest {
protected:
    void TearDown() override
    {
        // The key states are set through free functions and would outlast the test, so a pressed
        // Ctrl or Shift could bend the snapping of a later one.
        for (int vk : {VK_CONTROL, VK_SHIFT, VK_MENU}) winapi::SetKeyDown(vk, false);
        objtest::ObjectTest::TearDown();
    }
    // Makes a symbol of size 2 on layer 1 with equal logical and real points. The caller owns it
    // until a list takes it.
    static CDrawMarker* Symbol(DPoint2 p)
    {
        CMarkerAttr attr;
        attr.m_size = 2;
        return new CDrawMarker(p, p, attr, 1);
    }
};

TEST_F(ExtentsAndSnapTest, ExtentsOfPointsAndOfOneSymbol)
{
    doc.list.AddTail(Line({{0, 5}, {10, 5}}));
    const DRect real = doc.list.GetRealPointExtents(false);
    EXPECT_EQ(real, DRect(-2, 7, 12, 3));  // no height: grown by 2

    objtest::FakeDocument other;
    // The second document is made current while its list is measured. It is a local object, so the
    // fixture's document has to be current again before this test returns; the checks in between
    // are EXPECTs, which do not leave early.
    objsvc::SetDocument(&other);
    other.list.AddTail(Symbol({3, 4}));
    DRect world;
    other.list.GetWorldExtents(world);
    EXPECT_NEAR(world.left, 2.9995, 1e-12);
    EXPECT_NEAR(world.right, 3.0005, 1e-12);
    // Top and bottom are compared through min and max, so the check holds whichever way the y axis
    // runs.
    EXPECT_NEAR(std::min(world.top, world.bottom), 3.9995, 1e-12);
    EXPECT_NEAR(std::max(world.top, world.bottom), 4.0005, 1e-12);
    objsvc::SetDocument(&doc);
}

TEST_F(ExtentsAndSnapTest, AlignUsesIntegerHalvesAndOneObjectStays)
{
    auto* wide = Line({{0, 0}, {5, 0}});
    auto* narrow = Line({{20, 0}, {22, 0}});
    doc.list.AddTail(wide);
    doc.list.AddTail(narrow);
    wide->Select(false);
    doc.list.TransformSelected(2, 0);  // one object: nothing moves
    EXPECT_EQ(wide->GetLogicalPoints()[0], DPoint2(0, 0));
    // An undo step is opened even though nothing moves, and it stays without records.
    ASSERT_EQ(doc.steps.size(), 1u);
    EXPECT_TRUE(doc.steps[0]->records.empty());

    narrow->Select(false);
    // Both rectangles are taken before the transform, because the move changes them.
    CRect S, B = narrow->GetBounds();
    doc.list.GetSelectedExtents(S);
    doc.list.TransformSelected(2, 0);
    // Each half width is cut to a whole number before the subtraction, so an odd width such as 5
    // counts as 2. Computing the centres in floating point could miss the real offset by one unit.
    const int dx = (S.left + S.Width() / 2) - (B.left + B.Width() / 2);
    EXPECT_EQ(narrow->GetLogicalPoints()[0].x, 20 + dx);
    EXPECT_EQ(narrow->GetRealPoints()[0].x, 20 + dx);  // real points follow
    // The step holds a move record of each object's offset, bottom first.
    ASSERT_EQ(doc.steps.size(), 2u);
    EXPECT_EQ(doc.steps[1]->Kinds(), (std::vector<std::string>{"move", "move"}));
    ASSERT_EQ(doc.steps[1]->moves.size(), 2u);
    // The wide line began at x = 0, so its new x is its offset.
    EXPECT_EQ(doc.steps[1]->moves[0], std::make_pair(static_cast<int>(wide->GetLogicalPoints()[0].x), 0));
    EXPECT_EQ(doc.steps[1]->moves[1], std::make_pair(dx, 0));
}

TEST_F(ExtentsAndSnapTest, RotateByAQuarterTurn)
{
    auto* line = Line({{1, 0}, {2, 0}});
    doc.list.AddTail(line);
    line->Select(false);
    doc.list.RotateSelected(CPoint(0, 0), 90, nullptr);
    // On axes with y upwards this is a clockwise turn: (1, 0) goes to (0, -1). The tolerance
    // absorbs the rounding of sine and cosine.
    EXPECT_NEAR(line->GetLogicalPoints()[0].x, 0, 1e-12);
    EXPECT_NEAR(line->GetLogicalPoints()[0].y, -1, 1e-12);
}

// One drag from the origin and the point it must be pulled to.
struct SlopeCase {
    CPoint to;
    CPoint snapped;
};

TEST_F(ExtentsAndSnapTest, CtrlShiftSnapsToHorizontalVerticalAndDiagonal)
{
    winapi::SetKeyDown(VK_CONTROL, true);
    winapi::SetKeyDown(VK_SHIFT, true);
    // The cases bracket the limits between directions, which fit the tangents of 22.5 and 67.5
    // degrees, 0.4142 and 2.4142. A slope of 0.41 becomes horizontal and 0.42 diagonal; 2.41 is
    // still diagonal and 3 vertical. A diagonal takes the shorter side for both coordinates and
    // keeps the signs, so (-90, 60) gives (-60, 60). The case with x = 0 has no finite slope and
    // must still come out vertical.
    const SlopeCase cases[] = {{{100, 41}, {100, 0}},  {{100, 42}, {42, 42}},   {{100, 300}, {0, 300}},
                               {{0, 50}, {0, 50}},     {{-100, 41}, {-100, 0}}, {{100, -241}, {100, -100}},
                               {{-90, 60}, {-60, 60}}, {{100, 241}, {100, 100}}};
    for (const SlopeCase& c : cases) {
        CPoint p = c.to;
        doc.list.ApplyDigitizeSnap(CPoint(0, 0), p);
        EXPECT_EQ(p, c.snapped) << c.to.x << "," << c.to.y;
    }
}

TEST_F(ExtentsAndSnapTest, EndSnapTestsInTheirOrder)
{
    doc.snapTolerance = 10;
    auto* a = Line({{100, 0}, {200, 0}});
    auto* b = Line({{0, 5}, {50, 5}});
    auto* o = Line({{0, 0}, {195, 3}});
    doc.list.AddTail(a);
    doc.list.AddTail(b);
    doc.list.AddTail(o);
    // The line being snapped is in the list too. Its own vertices lie at distance 0, so the
    // results also show that they are not taken as targets.
    doc.list.SnapPolylineEnds(o, nullptr);
    // The start is 5 from b's first vertex; the end 5.83 from a's last.
    EXPECT_EQ(o->GetLogicalPoints()[0], DPoint2(0, 5));
    EXPECT_EQ(o->GetLogicalPoints()[1], DPoint2(200, 0));

    doc.snapTolerance = 0;
    auto* c = Line({{0, 1}, {40, 1}});
    doc.list.AddTail(c);
    doc.list.SnapPolylineEnds(c, nullptr);
    EXPECT_EQ(c->GetLogicalPoints()[0], DPoint2(0, 1));
}

// The index gives what a scan of the list gives, ties included.
TEST_F(ExtentsAndSnapTest, IndexedSnapsMatchAScanOfTheList)
{
    // A fixed seed makes a failure repeatable with the same library.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0, 1000);
    for (int k = 0; k < 60; ++k) {
        std::vector<DPoint2> pts;
        const DPoint2 start(u(rng), u(rng));
        // Whole coordinates within 100 units of a start point give small objects scattered over
        // the area, so each probe meets a few of them and not all.
        for (int i = 0; i < 6; ++i) pts.push_back(DPoint2(std::round(start.x + u(rng) / 10), std::round(start.y + u(rng) / 10)));
        doc.list.AddTail(k % 7 == 0 ? static_cast<CDrawObject*>(Polygon(pts)) : Line(pts, k % 5 == 0 ? 2 : 1));
    }
    doc.list.AddTail(Line({{500, 500}, {510, 500}}));  // a tie with the next one
    doc.list.AddTail(Line({{500, 500}, {500, 510}}));
    // The plain reference search: it walks the list from the bottom and keeps the best distance.
    // The comparison is strict, so of two equal distances the lower object wins, and the index has
    // to give the same answer.
    const auto scan = [&](const DPoint2& p, bool vertex) {
        double best = DBL_MAX;
        DPoint2 result = p;
        for (POSITION pos = doc.list.GetHeadPosition(); pos;) {
            const CDrawObject* obj = doc.list.GetNext(pos);
            // The lines put on layer 2 above act as decoys that must not attract a snap.
            if (obj->GetLayer() != 1) continue;
            CRect b = obj->GetBounds();
            // An object takes part when the point lies in its bounds grown by their full width and
            // height on each side. Bounds from 500 to 510, for instance, reach from 490 to 520. A
            // point that no grown box holds comes back unchanged.
            b.InflateRect(b.Width(), b.Height());
            if (!CalcPtInRect(b, p)) continue;
            const DPoint2* v = obj->GetLogicalPoints();
            const int n = obj->GetPointCount();
            double d = 0;
            if (vertex) {
                const int i = FindClosestPoint(v, n, p, &d);
                if (d < best) best = d, result = v[i];
            } else {
                const int i = FindClosestSeg(v, n, p, &d);
                // At the last vertex there is no following one to form a segment with, so the
                // vertex itself is the answer.
                if (d < best) best = d, result = i + 1 < n ? CalcLinePtIntersect(p, v[i], v[i + 1]) : v[i];
            }
        }
        return result;
    };
    // The first probe sits on the vertex shared by the two tied lines, the second is 5 units from
    // each of them.
    std::vector<DPoint2> probes = {{500, 500}, {505, 505}, {-50, -50}};
    for (int i = 0; i < 300; ++i) probes.push_back(DPoint2(u(rng), u(rng)));
    for (const DPoint2& probe : probes) {
        // The snaps change their argument in place, so each gets its own copy of the probe.
        DPoint2 v = probe, s = probe;
        doc.list.SnapToNearestVertex(v);
        doc.list.SnapToNearestSegment(s);
        EXPECT_EQ(v, scan(probe, true)) << probe.x << "," << probe.y;
        const DPoint2 expected = scan(probe, false);
        // Points on a segment are computed and may differ in the last digits; vertices are copied
        // and compare exactly.
        EXPECT_NEAR(s.x, expected.x, 1e-9);
        EXPECT_NEAR(s.y, expected.y, 1e-9);
    }
    // A change of the list is seen by the next query.
    doc.list.AddTail(Line({{-50, -49}, {-40, -40}}));
    DPoint2 p(-50, -50);
    doc.list.SnapToNearestVertex(p);
    // The new vertex is 1 unit away; an index still built from the old list would miss it.
    EXPECT_EQ(p, DPoint2(-50, -49));
}

// Collects the worksheet cells of an export and can refuse one of them. Records of other kinds are
// accepted but not counted.
class Sink : public vtio::IExport {
public:
    int ReceiveObject(const vtio::TrBase& r) override
    {
        if (!r.IsKindOf<vtio::TrCell>()) return 0;
        const auto& c = static_cast<const vtio::TrCell&>(r);
        cells.push_back(c);
        // Counted from 1 and after the cell is stored, so the refused cell is in the collection
        // too. A negative failAt refuses nothing, and a result other than 0 means refusal.
        return failAt >= 0 && static_cast<int>(cells.size()) == failAt ? 7 : 0;
    }
    std::vector<vtio::TrCell> cells;
    int failAt = -1;
};

TEST_F(ExtentsAndSnapTest, WorksheetRowsAndAFailedCell)
{
    auto* line = Line({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    line->SetAttributeCount(2, nullptr);
    line->GetDataAttributes().SetAt(0, u"1.5");
    line->GetDataAttributes().SetAt(1, u"north");
    doc.list.AddTail(line);
    vtio::IoManager io;
    Sink sink;
    io.ConnectExport(&sink);
    EXPECT_TRUE(doc.list.ExportPointsToWorksheet(io, false));
    // Four vertices, each a row of x, y and two attributes, make 16 cells. Cell 14 is therefore
    // the first attribute of row 3, and cell 15 the second.
    ASSERT_EQ(sink.cells.size(), 16u);
    EXPECT_EQ(sink.cells[14].row, 3u);
    EXPECT_TRUE(sink.cells[14].isNumber);
    EXPECT_EQ(sink.cells[14].number, 1.5);
    EXPECT_FALSE(sink.cells[15].isNumber);
    EXPECT_EQ(sink.cells[15].text, CString(u"north"));

    // A refused cell ends the object's rows, and the answer says so.
    Sink failing;
    failing.failAt = 3;
    io.ConnectExport(&failing);
    EXPECT_FALSE(doc.list.ExportPointsToWorksheet(io, false));
    EXPECT_EQ(failing.cells.size(), 3u);

    int count = 0, most = 0;
    doc.list.GetCountAndMaxAttributes(count, most);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(most, 2);
}

// Keeps the name and value pairs of an export in the order they arrive.
class Names : public IExportContext {
public:
    bool KeepLabelsApart() const override { return false; }
    bool IsLabelPass() const override { return false; }
    void LayerMarker(bool, const CString&) override {}
    void Metadata(const CString& name, const CString& value) override { items.push_back({name, value}); }
    std::vector<std::pair<CString, CString>> items;
};

TEST_F(ExtentsAndSnapTest, ExportNamesUseUnderscoresAndZLevelOnlyForVertexObjects)
{
    doc.fields = {u"Land use", u"Height"};
    // An index into the fields: the height supplies the level.
    doc.zField = 1;
    // This line enters no list, so the test owns it.
    std::unique_ptr<CDrawPolyline> line(Line({{0, 0}, {1, 1}}));
    line->GetDataAttributes().SetAt(1, u"12");
    Names names;
    vtd::Image image(1, 1);
    GraphicsPX g(image, nullptr);
    line->WriteExportAttributes(g, names);
    // One item for each of the two fields, then the level, which repeats the height's value. The
    // first field is reported although it was given no value here.
    ASSERT_EQ(names.items.size(), 3u);
    EXPECT_EQ(names.items[0].first, CString(u"Land_use"));
    EXPECT_EQ(names.items[2].first, CString(u"ZLEVEL"));
    EXPECT_EQ(names.items[2].second, CString(u"12"));
}

}  // namespace

// The extents leave out hidden objects and the objects of hidden or missing
// layers, asking each layer once however many objects it holds.
TEST_F(ExtentsAndSnapTest, ExtentsTakeOnlyObjectsShownOnTheirLayers)
{
    struct Item {
        DPoint2 a, b;
        BYTE layer;
        bool visible;
    };
    const Item items[] = {
        {{0, 0}, {100, 50}, 1, true},      {{-500, 0}, {-400, 10}, 2, true},  // layer 2 hidden below
        {{0, 0}, {100, 9000}, 1, false},   {{900, 900}, {950, 990}, 3, true},
        {{7000, 7000}, {7100, 7100}, 9, true},                                // no layer 9
        {{200, -300}, {260, -250}, 3, true}, {{-50, 20}, {-40, 30}, 2, true},
    };
    for (const Item& it : items) {
        // Created on layer 1 because adding an object checks that its layer exists; the intended
        // number is set once the object is in the list.
        CDrawPolyline* line = Line({it.a, it.b}, 1);
        line->SetVisible(it.visible);
        doc.list.AddTail(line);
        line->m_nLayer = it.layer;  // a layer number that may have no layer
    }
    doc.Layer(2).m_Visible = 0;
    CRect expected(0, 0, 0, 0);
    bool any = false;
    for (POSITION pos = doc.list.GetHeadPosition(); pos;) {
        const CDrawObject* obj = doc.list.GetNext(pos);
        if (!obj->IsVisible()) continue;
        CRect b = obj->GetBounds();
        // Bounds may have swapped edges, which a union would not handle as a plain rectangle.
        b.NormalizeRect();
        // The first bounds are taken as they are, so the zero rectangle used as a start has no
        // part in the result.
        if (!any) expected = b;
        else expected.UnionRect(expected, b);
        any = true;
    }
    CRect r;
    // The items at indexes 0, 3 and 5 remain, spanning x from 0 to 950 and y from -300 to 990
    // before any allowance for the line itself.
    doc.list.GetExtents(r);
    EXPECT_EQ(r, expected);
    // Fixed limits back up the comparison above, which would still hold if the list and the loop
    // both let in the same wrong object.
    EXPECT_LT(r.right, 7000);  // the missing layer's object is out
    EXPECT_GT(r.left, -400);   // so are the hidden layer's
    EXPECT_LT(r.bottom, 9000); // and the hidden object
    EXPECT_EQ(doc.missingLayerWarnings, 0);
}
