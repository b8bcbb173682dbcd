// Division, conversions, connecting, islands, shared segments and the hull.
#include "SpatialFixture.h"

#include <algorithm>
#include <cmath>

namespace {

// Compares each axis on its own with a tolerance of 1e-9, so rounding in computed points does not
// fail a test. A NaN coordinate never matches, since comparisons with NaN are false.
bool PointsMatch(const DPoint2& a, const DPoint2& b) { return std::fabs(a.x - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9; }

// Runs OffsetPolyline at distance 1 on a vector that already holds a marker point. The returned
// count must cover just the appended points, so it is one less than the final size; the marker is
// then removed and the caller sees the new points alone.
std::vector<DPoint2> Offset(std::vector<DPoint2> p)
{
    std::vector<DPoint2> out{{-7, -7}};  // appended to, not replaced
    const int added = OffsetPolyline(p.data(), static_cast<int>(p.size()), 1.0, out);
    EXPECT_EQ(added, static_cast<int>(out.size()) - 1);
    out.erase(out.begin());
    return out;
}

}  // namespace

class EditOperationTest : public SpatialFixture {};

TEST(OffsetPolylineTest, LeftAndRightTurnsAndARepeatedVertex)
{
    // The expected points lie on the left of the line and are listed from its end back to its
    // start. The right turn at (10, 0) has the offset on its outer side and gets two points, (11,
    // 0) and (10, 1); the left turn gets the single inner corner (9, 1). In the last case neither
    // the repeated vertex nor the collinear one leaves a point, so four input points give two.
    struct Case {
        const char* name;
        std::vector<DPoint2> line, expected;
    } cases[] = {
        {"straight", {{0, 0}, {10, 0}}, {{10, 1}, {0, 1}}},
        {"right turn", {{0, 0}, {10, 0}, {10, -10}}, {{11, -10}, {11, 0}, {10, 1}, {0, 1}}},
        {"left turn", {{0, 0}, {10, 0}, {10, 10}}, {{9, 10}, {9, 1}, {0, 1}}},
        {"repeated vertex", {{0, 0}, {10, 0}, {10, 0}, {20, 0}}, {{20, 1}, {0, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<DPoint2> out = Offset(c.line);
        // Fatal on a mismatch, because the loop below indexes both vectors with the same i.
        ASSERT_EQ(out.size(), c.expected.size());
        for (std::size_t i = 0; i < out.size(); ++i) EXPECT_TRUE(PointsMatch(out[i], c.expected[i])) << i;
    }
}

// The cutter runs at y = 500 from x = -500 to x = 3500, so it crosses the whole width of the first
// polygon below its hole, which starts at y = 1000. That gives a strip from y = 0 to 500 and a
// larger piece from 500 to 3000 around the hole.
TEST_F(EditOperationTest, DivisionCutsCrossedPolygonsAndKeepsTheirHoles)
{
    AddPolygon({Rect(0, 0, 3000, 3000), Rect(1000, 1000, 2000, 2000)});
    CDrawPolygon* untouched = AddPolygon({Rect(5000, 0, 6000, 1000)});  // both line ends lie outside it
    untouched->SetAttribute(0, u"KEEP");
    AddPolyline({{-500, 500}, {3500, 500}});
    AddPolyline({{5500, 500}, {7000, 500}}, 1, false);  // not the cutter
    const auto before = Snapshot();
    CSpatEditFunc(view.get()).DividePolygons();
    EXPECT_EQ(HeadUndoCode(), 7371);
    std::vector<CDrawPolygon*> pieces;
    for (CDrawObject* o : Objects())
        if (auto* p = dynamic_cast<CDrawPolygon*>(o); p && p != untouched) pieces.push_back(p);
    ASSERT_EQ(pieces.size(), 2u);
    // The order of the pieces in the display list is not part of the check, so they are sorted by
    // part count: the strip without a hole comes first.
    std::sort(pieces.begin(), pieces.end(), [](auto* a, auto* b) { return a->GetPartCount() < b->GetPartCount(); });
    EXPECT_LE(pieces[0]->GetPartCount(), 1);  // the strip below the line
    // Two parts are the outer ring and the hole.
    EXPECT_EQ(pieces[1]->GetPartCount(), 2);  // the rest keeps its hole
    // A polygon that the line never reaches stays as it was; the line goes.
    EXPECT_NE(std::find(Objects().begin(), Objects().end(), untouched), Objects().end());
    EXPECT_EQ(untouched->GetAttribute(0), CString(u"KEEP"));
    // Two polylines were added; the one that cut is used up and the other must survive.
    EXPECT_EQ(doc->m_DispList.GetCountOfType(VTOBJ_POLYLINE), 1);
    CheckUndoRedo(before);
}

// The line starts in the middle of the square and leaves through the right edge. It crosses the
// boundary once, which cannot separate the polygon, so the square must come through with its
// points unchanged while the line is still used up.
TEST_F(EditOperationTest, DivisionByALineWithAnEndInsideOnlyRemovesTheLine)
{
    AddPolygon({Rect(0, 0, 1000, 1000)});
    AddPolyline({{500, 500}, {2000, 500}});
    CSpatEditFunc(view.get()).DividePolygons();
    ASSERT_EQ(Objects().size(), 1u);
    EXPECT_EQ(Objects()[0]->Type(), VTOBJ_POLYGON);
    EXPECT_EQ(LogicalPoints(Objects()[0]), Rect(0, 0, 1000, 1000));
}

// Converts in both directions. Closing a line appends its first point whether or not the line
// already ends there, layer and attributes go over to the new object, and each direction must be
// undone and redone as a whole.
TEST_F(EditOperationTest, ConversionsKeepLayerLineAndData)
{
    EnsureLayerId(3);
    CDrawPolyline* open = AddPolyline({{0, 0}, {100, 0}, {100, 100}}, 3);
    open->SetAttribute(0, u"L1");
    AddPolyline({{200, 0}, {300, 0}, {300, 100}, {200, 0}}, 3);  // already closed
    AddPolyline({{400, 0}, {500, 0}});                           // 2 points: not converted
    const auto before = Snapshot();
    CSpatEditFunc(view.get()).PolylineToPolygon();
    EXPECT_EQ(HeadUndoCode(), 7333);
    std::vector<CDrawPolygon*> polygons;
    for (CDrawObject* o : Objects())
        if (auto* p = dynamic_cast<CDrawPolygon*>(o)) polygons.push_back(p);
    ASSERT_EQ(polygons.size(), 2u);
    // The three points of the open line plus its first point again.
    const std::vector<DPoint2> expected{{0, 0}, {100, 0}, {100, 100}, {0, 0}};
    EXPECT_EQ(LogicalPoints(polygons[0]), expected);
    EXPECT_EQ(polygons[0]->GetLayer(), 3);
    EXPECT_EQ(polygons[0]->GetAttribute(0), CString(u"L1"));
    // The line had four points with the last equal to the first; the conversion adds the first
    // point once more, which makes five.
    EXPECT_EQ(polygons[1]->GetPointCount(), 5);  // the closing point twice
    CheckUndoRedo(before);

    // Back: a polygon with a hole gives one polyline per ring.
    doc->m_DispList.DeselectAll();
    // The undo list already holds steps from the first half, so the test compares counts instead
    // of asking for an empty list.
    const int steps = static_cast<int>(doc->GetUndoList().GetCount());
    CSpatEditFunc(view.get()).PolygonToPolyline();  // nothing convertible selected
    EXPECT_EQ(static_cast<int>(doc->GetUndoList().GetCount()), steps);
    CDrawPolygon* holed = AddPolygon({Rect(0, 1000, 300, 1300), Rect(100, 1100, 200, 1200)}, 3);
    holed->SetAttribute(0, u"G");
    const auto beforeBack = Snapshot();
    CSpatEditFunc(view.get()).PolygonToPolyline();
    // The y test picks out the lines made from the holed polygon, which lies at y = 1000 and
    // above; the two-point line left over from the first half lies at y = 0.
    std::vector<CDrawObject*> lines;
    for (CDrawObject* o : Objects())
        if (o->Type() == VTOBJ_POLYLINE && o->GetLogicalPoints()[0].y >= 1000) lines.push_back(o);
    ASSERT_EQ(lines.size(), 2u);
    // The rings come out in their order in the polygon, the outer one first and then the hole.
    EXPECT_EQ(LogicalPoints(lines[0]), Rect(0, 1000, 300, 1300));
    EXPECT_EQ(LogicalPoints(lines[1]), Rect(100, 1100, 200, 1200));
    for (CDrawObject* l : lines) {
        EXPECT_EQ(l->GetLayer(), 3);
        EXPECT_EQ(l->GetAttribute(0), CString(u"G"));
    }
    CheckUndoRedo(beforeBack);
}

// Joining adds no points and drops none: the result holds the vertices of all the lines, with
// lines turned round where their ends require it.
TEST_F(EditOperationTest, ConnectJoinsNearestEndsFirst)
{
    // With coinciding ends the shared point (10, 0) stays in twice. In "start to start" the
    // nearest ends are 0 and 1, so the first line is reversed to run from -10 to 0 before the
    // second follows. "Far apart" shows that no distance is too large to bridge.
    struct Case {
        const char* name;
        std::vector<std::vector<DPoint2>> lines;
        std::vector<DPoint2> expected;
    } cases[] = {
        {"coinciding ends", {{{0, 0}, {10, 0}}, {{10, 0}, {20, 0}}}, {{0, 0}, {10, 0}, {10, 0}, {20, 0}}},
        {"start to start", {{{0, 0}, {-10, 0}}, {{1, 0}, {11, 0}}}, {{-10, 0}, {0, 0}, {1, 0}, {11, 0}}},
        {"three in a row, any order",
         {{{40, 0}, {50, 0}}, {{0, 0}, {10, 0}}, {{20, 0}, {30, 0}}},
         {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}, {50, 0}}},
        {"far apart", {{{0, 0}, {1, 0}}, {{100000, 5}, {100001, 5}}}, {{0, 0}, {1, 0}, {100000, 5}, {100001, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the joined line of the previous case, which would otherwise count as an extra
        // object.
        doc->m_DispList.RemoveAll();
        for (const auto& l : c.lines) AddPolyline(l);
        CSpatEditFunc(view.get()).ConnectPolylines();
        ASSERT_EQ(Objects().size(), 1u);
        std::vector<DPoint2> got = LogicalPoints(Objects()[0]);
        // The direction of the joined line is left open, so the expected points are accepted
        // forwards or backwards.
        std::vector<DPoint2> reversed(c.expected.rbegin(), c.expected.rend());
        EXPECT_TRUE(got == c.expected || got == reversed);
        EXPECT_TRUE(Objects()[0]->IsSelected());
    }
}

// Adds the same three collinear lines in each of their six orders. The gaps are 10 wide, so
// joining nearest ends must always give a line that runs steadily from one side to the other.
TEST_F(EditOperationTest, ConnectRunsAlongTheLineWhateverTheOrder)
{
    std::vector<std::vector<DPoint2>> lines{{{0, 0}, {10, 0}}, {{20, 0}, {30, 0}}, {{40, 0}, {50, 0}}};
    // Has to start sorted, since next_permutation stops after the last order in ascending sequence
    // and would skip those before the starting one.
    std::vector<int> order{0, 1, 2};
    do {
        doc->m_DispList.RemoveAll();
        for (int i : order) AddPolyline(lines[static_cast<std::size_t>(i)]);
        CSpatEditFunc(view.get()).ConnectPolylines();
        ASSERT_EQ(Objects().size(), 1u);
        std::vector<DPoint2> got = LogicalPoints(Objects()[0]);
        // Turns the result to run towards larger x, so that one sort check serves both directions.
        if (got.front().x > got.back().x) std::reverse(got.begin(), got.end());
        // A wrong join shows up as a step back: 0 to 10, then 40 to 50, then 20 to 30 falls from
        // 50 to 20. The order in use is printed on failure.
        EXPECT_TRUE(std::is_sorted(got.begin(), got.end(), [](const DPoint2& a, const DPoint2& b) { return a.x < b.x; }))
            << order[0] << order[1] << order[2];
    } while (std::next_permutation(order.begin(), order.end()));
}

// Draw order, not position along the chain, decides which line gives layer and attributes: the
// line added last lies between the other two, with gaps of 5 on both sides.
TEST_F(EditOperationTest, ConnectTakesTheTopMostPropertiesAndKeepsOtherObjects)
{
    EnsureLayerId(2);
    CDrawPolygon* other = AddPolygon({Rect(500, 500, 600, 600)});
    AddPolyline({{0, 0}, {10, 0}});
    AddPolyline({{30, 0}, {40, 0}});
    CDrawPolyline* top = AddPolyline({{15, 0}, {25, 0}}, 2);  // top-most, in the middle of the chain
    top->SetAttribute(0, u"TOP");
    const auto before = Snapshot();
    CSpatEditFunc(view.get()).ConnectPolylines();
    EXPECT_EQ(HeadUndoCode(), 7334);
    ASSERT_EQ(Objects().size(), 2u);
    EXPECT_EQ(Objects()[0], other);  // a selected polygon is not deleted
    // The polygon stays in place but loses its selection.
    EXPECT_FALSE(other->IsSelected());
    CDrawObject* joined = Objects()[1];
    EXPECT_EQ(joined->GetLayer(), 2);
    EXPECT_EQ(joined->GetAttribute(0), CString(u"TOP"));
    // Three lines of two points each; the gaps are bridged without extra vertices.
    EXPECT_EQ(joined->GetPointCount(), 6);
    CheckUndoRedo(before);
}

// A vertex that is not a number has no usable distance to any other end, so the command must
// refuse the whole job: no object changes, no undo step appears and the reason goes to the log.
TEST_F(EditOperationTest, ConnectWithANaNVertexChangesNothing)
{
    AddPolyline({{0, 0}, {10, 0}});
    AddPolyline({{20, 0}, {NAN, 0}});
    const auto before = Snapshot();
    // The command is expected to report an error, and a message box would hold up an unattended
    // test run.
    plotix_err::CErrorReporter::Instance().ClearFlag(plotix_err::CErrorReporter::FLAG_SHOW_BOXES);
    // Must exist before the command runs, so that the message falls within the capture.
    LogCapture log;
    CSpatEditFunc(view.get()).ConnectPolylines();
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(doc->GetUndoList().IsEmpty());
    EXPECT_TRUE(log.Has("not a number"));
}

TEST_F(EditOperationTest, CombineAndSplitIslandsThroughTheCommands)
{
    // Registers the handlers that the Command calls below rely on.
    spatial::InstallSpatialCommands();
    CDrawPolygon* lower = AddPolygon({Rect(0, 0, 100, 100)});
    AddPolygon({Rect(200, 0, 300, 100)});
    lower->SetAttribute(0, u"LOW");
    const auto before = Snapshot();
    Command(32858);
    ASSERT_EQ(Objects().size(), 1u);
    auto* combined = dynamic_cast<CDrawPolygon*>(Objects()[0]);
    ASSERT_TRUE(combined);
    EXPECT_EQ(combined->GetPartCount(), 2);
    // Here the lower polygon provides the data, whereas connecting polylines takes it from the
    // top-most line.
    EXPECT_EQ(combined->GetAttribute(0), CString(u"LOW"));
    CheckUndoRedo(before);

    Objects()[0]->Select(false);
    // Splitting is checked against its own starting state, the combined polygon, and not against
    // the two original ones.
    const auto combinedState = Snapshot();
    Command(32860);
    ASSERT_EQ(Objects().size(), 2u);
    // Splitting gives back one polygon per part, in the order of the parts.
    EXPECT_EQ(LogicalPoints(Objects()[0]), Rect(0, 0, 100, 100));
    EXPECT_EQ(LogicalPoints(Objects()[1]), Rect(200, 0, 300, 100));
    CheckUndoRedo(combinedState);
}

// ---- shared segments

namespace {

// A rectangle split by a line: two U-shaped chains and the middle line
// meet at two nodes.
std::vector<std::vector<DPoint2>> SplitRectangle(double dx)
{
    // With dx = 0 each chain starts at (100, 0) and ends at (100, 100), so three line ends meet at
    // both nodes. The corners of the rectangle are inner vertices of the chains and do not count
    // as nodes. dx moves the whole figure sideways.
    return {{{dx + 100, 0}, {dx, 0}, {dx, 100}, {dx + 100, 100}},
            {{dx + 100, 0}, {dx + 200, 0}, {dx + 200, 100}, {dx + 100, 100}},
            {{dx + 100, 0}, {dx + 100, 100}}};
}

}  // namespace

TEST_F(EditOperationTest, SharedSegmentsMakeTheCellsAndTheOutlineOnANewLayer)
{
    // Four lines meeting in pairs have no node.
    AddPolyline({{0, 0}, {100, 0}});
    AddPolyline({{100, 0}, {100, 100}});
    AddPolyline({{100, 100}, {0, 100}});
    AddPolyline({{0, 100}, {0, 0}});
    CSpatEditFunc(view.get()).CreatePolygonsFromSharedSegments();
    // Each corner of this square joins just two line ends, so although the lines enclose an area,
    // no polygon is made.
    EXPECT_EQ(doc->m_DispList.GetCountOfType(VTOBJ_POLYGON), 0);

    doc->m_DispList.RemoveAll();
    const auto lines = SplitRectangle(0);
    for (const auto& l : lines) AddPolyline(l);
    const int steps = static_cast<int>(doc->GetUndoList().GetCount());
    CSpatEditFunc(view.get()).CreatePolygonsFromSharedSegments();
    // The command adds its layer and polygons without recording an undo step.
    EXPECT_EQ(static_cast<int>(doc->GetUndoList().GetCount()), steps);
    std::vector<CDrawObject*> cells;
    for (CDrawObject* o : Objects())
        if (o->Type() == VTOBJ_POLYGON) cells.push_back(o);
    ASSERT_EQ(cells.size(), 3u);  // the two congruent halves and the outline
    auto layer = doc->GetLayerById(cells[0]->GetLayer());
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->GetName(), CString(u"Polygon Results"));
    EXPECT_EQ(doc->m_DispList.GetSelCount(), 3);  // the polylines stay selected

    // GEOSPolygonize of the same lines gives the two cells; the third ring
    // is the outline.
    Geos geos;
    std::vector<GEOSGeometry*> geomLines;
    for (const auto& l : lines) {
        // The line string takes ownership of the sequence when it is created, so the sequence is
        // not destroyed separately.
        GEOSCoordSequence* s = GEOSCoordSeq_create_r(geos.h, static_cast<unsigned>(l.size()), 2);
        for (unsigned i = 0; i < l.size(); ++i) GEOSCoordSeq_setXY_r(geos.h, s, i, l[i].x, l[i].y);
        geomLines.push_back(GEOSGeom_createLineString_r(geos.h, s));
    }
    Geos::G faces = geos.Own(GEOSPolygonize_r(geos.h, geomLines.data(), static_cast<unsigned>(geomLines.size())));
    // GEOSPolygonize_r leaves its input lines with the caller, and the faces do not depend on
    // them, so they can be released here.
    for (GEOSGeometry* g : geomLines) GEOSGeom_destroy_r(geos.h, g);
    ASSERT_EQ(GEOSGetNumGeometries_r(geos.h, faces.get()), 2);
    std::vector<Geos::G> mine;
    for (CDrawObject* c : cells) {
        spatial::PolygonShape s;
        s.points = LogicalPoints(c);
        mine.push_back(geos.Polygon(s));
    }
    for (int f = 0; f < 2; ++f) {
        const GEOSGeometry* face = GEOSGetGeometryN_r(geos.h, faces.get(), f);
        int matches = 0;
        // The area of the symmetric difference is zero for equal shapes whatever their start
        // vertex or direction, which a comparison of point lists would not allow for.
        for (const auto& m : mine) matches += geos.SymDiffArea(m.get(), face) < 1e-9 ? 1 : 0;
        // Exactly one match per face, so a half can be neither missing nor made twice.
        EXPECT_EQ(matches, 1);
    }
    // Uniting both faces dissolves the middle line and leaves the full rectangle of 200 by 100.
    Geos::G outline = geos.UnaryUnion({GEOSGetGeometryN_r(geos.h, faces.get(), 0),
                                       GEOSGetGeometryN_r(geos.h, faces.get(), 1)});
    int outlines = 0;
    for (const auto& m : mine) outlines += geos.SymDiffArea(m.get(), outline.get()) < 1e-9 ? 1 : 0;
    EXPECT_EQ(outlines, 1);

    // Once more: the name is taken.
    CSpatEditFunc(view.get()).CreatePolygonsFromSharedSegments();
    // Accepts the new polygons at either end of the display list.
    EXPECT_EQ(doc->GetLayerById(Objects().back()->GetLayer())->GetName() == CString(u"Polygon Results-1") ||
                  doc->GetLayerById(Objects().front()->GetLayer())->GetName() == CString(u"Polygon Results-1"),
              true);
    // The polylines were still selected, so the second run made three more polygons beside the
    // first three.
    EXPECT_EQ(doc->m_DispList.GetCountOfType(VTOBJ_POLYGON), 6);
}

// ---- convex hull

TEST_F(EditOperationTest, ConvexHullHasTheVerticesOfGeos)
{
    // A fixed seed gives the same points on each run.
    std::uint32_t seed = 99;
    // Unsigned overflow wraps and is wanted here. The shift keeps the upper 20 bits, and dividing
    // by 1048576, which is 2 to the power 20, gives a value from 0 up to but not including 1, then
    // scaled to 1000.
    auto next = [&] { return double((seed = seed * 1664525u + 1013904223u) >> 12) / 1048576.0 * 1000.0; };
    std::vector<DPoint2> pts;
    for (int i = 0; i < 40; ++i) pts.push_back({next(), next()});
    // The points are spread over two polylines, so the hull has to gather the vertices of the
    // whole selection.
    AddPolyline(std::vector<DPoint2>(pts.begin(), pts.begin() + 20));
    AddPolyline(std::vector<DPoint2>(pts.begin() + 20, pts.end()));
    const auto before = Snapshot();
    CSpatEditFunc(view.get()).ConvexHull();
    EXPECT_EQ(HeadUndoCode(), 7312);
    ASSERT_EQ(Objects().size(), 3u);
    CDrawObject* hull = Objects().back();
    std::vector<DPoint2> ring = LogicalPoints(hull);
    ASSERT_TRUE(PointsMatch(ring.front(), ring.back()));
    // The closing point would count as one vertex too many in the sorted comparison below.
    ring.pop_back();

    Geos geos;
    GEOSCoordSequence* s = GEOSCoordSeq_create_r(geos.h, static_cast<unsigned>(pts.size()), 2);
    for (unsigned i = 0; i < pts.size(); ++i) GEOSCoordSeq_setXY_r(geos.h, s, i, pts[i].x, pts[i].y);
    // The line string merely carries the points; a convex hull depends on the vertices and not on
    // how they are connected.
    Geos::G multi = geos.Own(GEOSGeom_createLineString_r(geos.h, s));
    Geos::G gh = geos.Own(GEOSConvexHull_r(geos.h, multi.get()));
    // The ring and its sequence belong to gh and must not be freed; they are valid as long as gh
    // lives.
    const GEOSCoordSequence* hs = GEOSGeom_getCoordSeq_r(geos.h, GEOSGetExteriorRing_r(geos.h, gh.get()));
    unsigned n = 0;
    GEOSCoordSeq_getSize_r(geos.h, hs, &n);
    std::vector<DPoint2> oracle;
    // Stops one short of n to leave out the closing point, as was done for ring.
    for (unsigned i = 0; i + 1 < n; ++i) {
        double x, y;
        GEOSCoordSeq_getXY_r(geos.h, hs, i, &x, &y);
        oracle.push_back({x, y});
    }
    // The two hulls may start at different vertices or run in opposite directions, so both are
    // sorted by x and then y and compared as sets. Hull vertices are input points taken over
    // unchanged, so no tolerance is needed.
    auto less = [](const DPoint2& a, const DPoint2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); };
    std::sort(ring.begin(), ring.end(), less);
    std::sort(oracle.begin(), oracle.end(), less);
    EXPECT_EQ(ring, oracle);

    // Undo takes away only the hull; the selection stays.
    EXPECT_EQ(doc->m_DispList.GetSelCount(), 2);
    CheckUndoRedo(before);
}

// Points on one line enclose no area, yet the call succeeds: the ring goes from the first point to
// the farthest and back, and the points (1, 1) and (2, 2) in between are dropped.
TEST(ConvexHullTest, CollinearPointsGiveADegenerateRing)
{
    std::vector<DPoint2> pts{{0, 0}, {1, 1}, {2, 2}, {3, 3}};
    std::vector<DPoint2> ring;
    EXPECT_TRUE(CSpatEditFunc::BuildConvexHull(pts, ring));
    const std::vector<DPoint2> expected{{0, 0}, {3, 3}, {0, 0}};
    EXPECT_EQ(ring, expected);
}

TEST(ConvexHullTest, ManyPointsGiveTheSameRing)
{
    // Below and above the size where the insertion gives way to the chain.
    for (int count : {3000, 20000}) {
        SCOPED_TRACE(count);
        std::uint32_t seed = 5;
        auto next = [&] { return double((seed = seed * 1664525u + 1013904223u) >> 12) / 1048576.0 * 1000.0; };
        std::vector<DPoint2> pts;
        for (int i = 0; i < count; ++i) pts.push_back({next(), next()});
        // The generated points have x of 0 or more, so this one is the unique leftmost point and
        // the ring must start there.
        pts.push_back({-5, 500});  // the first point of smallest x
        // The hull gets a copy, so that the GEOS check below sees the original points whatever the
        // call does to its argument.
        std::vector<DPoint2> copy = pts, ring;
        CSpatEditFunc::BuildConvexHull(copy, ring);
        // The smallest hull with an area is a triangle, three vertices plus the closing point.
        ASSERT_GE(ring.size(), 4u);
        EXPECT_TRUE(PointsMatch(ring.front(), DPoint2(-5, 500)));
        EXPECT_TRUE(PointsMatch(ring.front(), ring.back()));
        double area2 = 0;  // counter-clockwise
        // Sums to twice the signed area, positive for counter-clockwise rings with y pointing up.
        // The triangle (0, 0), (1, 0), (0, 1) gives 0 + 1 + 0 = 1, twice its area of 0.5.
        for (std::size_t i = 0; i + 1 < ring.size(); ++i) area2 += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
        EXPECT_GT(area2, 0);

        Geos geos;
        GEOSCoordSequence* s = GEOSCoordSeq_create_r(geos.h, static_cast<unsigned>(pts.size()), 2);
        for (unsigned i = 0; i < pts.size(); ++i) GEOSCoordSeq_setXY_r(geos.h, s, i, pts[i].x, pts[i].y);
        Geos::G line = geos.Own(GEOSGeom_createLineString_r(geos.h, s));
        Geos::G gh = geos.Own(GEOSConvexHull_r(geos.h, line.get()));
        int n = 0;
        n = GEOSGeomGetNumPoints_r(geos.h, GEOSGetExteriorRing_r(geos.h, gh.get()));
        // Both counts include the closing point.
        EXPECT_EQ(static_cast<int>(ring.size()), n);
    }
}
