// Union, intersection and difference: groups, order and sources as the
// literal scan (restart from the bottom after every merge) gives them, and
// geometry equal to GEOS called directly.
#include "SpatialFixture.h"

#include <plotix_geom/PolyRoutines.h>

#include <algorithm>
#include <numeric>

namespace {

using spatial::PolygonShape;

// Joins the rings into one point list and keeps the size of each ring, so a square with a square
// hole gives 10 points and rings {5, 5}. There must be at least one point, since the bounds start
// from values that do not fit an int.
PolygonShape Shape(const std::vector<std::vector<DPoint2>>& rings, int layer = 1)
{
    PolygonShape s;
    for (const auto& r : rings) {
        s.points.insert(s.points.end(), r.begin(), r.end());
        s.rings.push_back(static_cast<int>(r.size()));
    }
    // A polygon with one ring is stored with an empty ring list.
    if (s.rings.size() == 1) s.rings.clear();
    // Starts with an inside-out box, so the first point sets all four sides.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (const DPoint2& p : s.points) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    // The cast drops fractions; the shapes in these tests have whole coordinates, so the bounds
    // are exact. The smaller y goes into top.
    s.bounds = CRect(int(x0), int(y0), int(x1), int(y1));
    s.layer = layer;
    return s;
}

// A closed rectangle of five points, counter-clockwise with y pointing up when x0 < x1 and y0 <
// y1.
std::vector<DPoint2> R(double x0, double y0, double x1, double y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

// The smallest rectangle that covers both, used to let the search area grow with each merged
// polygon.
CRect Join(const CRect& a, const CRect& b)
{
    return CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom));
}

// The scan as written: the accumulator against each candidate from the
// bottom, restarting after every merge (union), or once over the set
// (difference); border and overlap tests on the full forms.
spatial::PolygonPlan LiteralScan(const std::vector<PolygonShape>& shapes, bool difference)
{
    spatial::PolygonPlan plan;
    const std::size_t n = shapes.size();
    // deselected marks polygons that a union has used up or that had their turn; listed keeps each
    // index from entering the sources twice.
    std::vector<bool> deselected(n, false), listed(n, false);
    // Sources are in the order of first use. In the layout where the chain is found through a
    // later polygon, 0 first merges with 2 and then reaches 1, which gives 0, 2, 1.
    auto add = [&](std::size_t i) {
        if (!listed[i]) plan.sources.push_back(i), listed[i] = true;
    };
    for (std::size_t o = 0; o < n; ++o) {
        // A union uses each polygon once. In a difference each polygon gets its turn as the one to
        // subtract from, even if it was already subtracted from another.
        if (!difference && deselected[o]) continue;
        geom::GpcPolygon acc = spatial::FullPolygon(shapes[o]);
        CRect outer = shapes[o].bounds;
        // Begins with the polygon itself, so a size of 1 at the end means that nothing was merged.
        std::vector<std::size_t> group{o};
        bool again = true;
        while (again) {
            again = false;
            for (std::size_t c = 0; c < n; ++c) {
                if (c == o || shapes[c].layer != shapes[o].layer) continue;
                if (!difference && deselected[c]) continue;
                if (difference && std::find(group.begin(), group.end(), c) != group.end()) continue;
                // A cheap test on the boxes before any polygon is built; outer covers everything
                // merged so far.
                if (!spatial::RectsOverlap(spatial::GrownBounds(shapes[c].bounds), spatial::GrownBounds(outer)))
                    continue;
                const geom::GpcPolygon full = spatial::FullPolygon(shapes[c]);
                // A union tests the border of what has been accumulated, a difference that of the
                // starting polygon as it was before anything was subtracted.
                if (!spatial::SharesBorder(difference ? shapes[o] : spatial::ShapeOf(acc), shapes[c])) {
                    // Without a common border the two must overlap in area. A polygon lying inside
                    // another passes this way, while one lying in another's hole fails both tests
                    // and is skipped. For a difference, the overlap must still exist in what is
                    // left after the earlier subtractions.
                    geom::GpcPolygon copy = acc;
                    EXPECT_TRUE(copy.Intersection(difference ? spatial::FullPolygon(shapes[o]) : full));
                    if (difference) {
                        EXPECT_TRUE(copy.Intersection(full));
                    }
                    if (copy.IsEmpty()) continue;
                }
                EXPECT_TRUE(difference ? acc.Difference(full) : acc.Union(full));
                add(o), add(c);
                group.push_back(c);
                outer = Join(outer, shapes[c].bounds);
                if (!difference) {
                    deselected[c] = true;
                    // The larger shape may now reach a candidate that was passed over before, so
                    // the scan begins again at the bottom. Each merge takes one candidate out, so
                    // the restarts come to an end.
                    again = true;
                    break;
                }
            }
        }
        deselected[o] = true;
        // Polygons that met no partner give neither group nor result, which keeps groups and
        // results parallel by index.
        if (group.size() > 1) {
            plan.groups.push_back(group);
            plan.results.push_back(acc);
        }
    }
    return plan;
}

// unionGroups holds indexes into shapes: first the polygon that started the group, then its
// partners in the order they were merged.
struct Layout {
    const char* name;
    std::vector<PolygonShape> shapes;
    std::vector<std::vector<std::size_t>> unionGroups;
};

// Shapes are listed from the bottom up. Contact in a single corner is enough for a group, but a
// different layer or a place inside a hole is not. In the last layout 0 takes 2, then 1 takes 3,
// and 4 stays alone, so it appears in no group.
std::vector<Layout> Layouts()
{
    return {
        {"shared edge", {Shape({R(0, 0, 100, 100)}), Shape({R(100, 0, 200, 100)})}, {{0, 1}}},
        {"chain A-B-C, A apart from C",
         {Shape({R(0, 0, 100, 100)}), Shape({R(80, 0, 180, 100)}), Shape({R(160, 0, 260, 100)})},
         {{0, 1, 2}}},
        {"chain found through a later polygon",
         {Shape({R(0, 0, 100, 100)}), Shape({R(160, 0, 260, 100)}), Shape({R(80, 0, 180, 100)})},
         {{0, 2, 1}}},
        {"two layers", {Shape({R(0, 0, 100, 100)}, 1), Shape({R(50, 50, 150, 150)}, 2)}, {}},
        {"corner contact", {Shape({R(0, 0, 100, 100)}), Shape({R(100, 100, 200, 200)})}, {{0, 1}}},
        {"B inside A", {Shape({R(0, 0, 300, 300)}), Shape({R(100, 100, 200, 200)})}, {{0, 1}}},
        {"apart", {Shape({R(0, 0, 100, 100)}), Shape({R(300, 300, 400, 400)})}, {}},
        {"polygon in another's hole",
         {Shape({R(0, 0, 300, 300), R(100, 100, 200, 200)}), Shape({R(120, 120, 180, 180)})},
         {}},
        {"two groups in z-order",
         {Shape({R(0, 0, 100, 100)}), Shape({R(500, 0, 600, 100)}), Shape({R(50, 50, 150, 150)}),
          Shape({R(550, 50, 650, 150)}), Shape({R(1000, 0, 1100, 100)})},
         {{0, 2}, {1, 3}}},
    };
}

// Intersects the shapes from first to last without looking at layers; needs at least one shape.
geom::GpcPolygon Fold(const std::vector<PolygonShape>& shapes)
{
    geom::GpcPolygon acc = spatial::FullPolygon(shapes[0]);
    for (std::size_t i = 1; i < shapes.size(); ++i) acc.Intersection(spatial::FullPolygon(shapes[i]));
    return acc;
}

}  // namespace

// Checks each plan twice: groups and sources against LiteralScan, and the resulting geometry
// against GEOS, which knows nothing of groups. The union groups are also compared with the list
// written out in the layout.
TEST(PolygonPlans, UnionAndDifferenceFollowTheScanAndAgreeWithGeos)
{
    Geos geos;
    for (const Layout& layout : Layouts()) {
        SCOPED_TRACE(layout.name);
        // Has the same indexes as layout.shapes, so the indexes in a plan can be used for both.
        std::vector<Geos::G> polys;
        for (const PolygonShape& s : layout.shapes) polys.push_back(geos.Polygon(s));

        const spatial::PolygonPlan u = spatial::PlanUnion(layout.shapes);
        const spatial::PolygonPlan scanU = LiteralScan(layout.shapes, false);
        ASSERT_FALSE(u.failed);
        EXPECT_EQ(u.groups, layout.unionGroups);
        EXPECT_EQ(u.groups, scanU.groups);
        EXPECT_EQ(u.sources, scanU.sources);
        ASSERT_EQ(u.results.size(), u.groups.size());
        for (std::size_t g = 0; g < u.groups.size(); ++g) {
            std::vector<const GEOSGeometry*> members;
            for (std::size_t i : u.groups[g]) members.push_back(polys[i].get());
            Geos::G oracle = geos.UnaryUnion(members);
            Geos::G mine = geos.FromGpc(u.results[g]);
            // The tolerance follows the size of the result: for the two squares with a shared edge
            // the area is 20000 and the limit 0.00002.
            EXPECT_LT(geos.SymDiffArea(mine.get(), oracle.get()), 1e-9 * geos.Area(oracle.get()));
            // The scan is measured against GEOS as well, so agreement between plan and scan cannot
            // hide an error common to both.
            Geos::G scan = geos.FromGpc(scanU.results[g]);
            EXPECT_LT(geos.SymDiffArea(scan.get(), oracle.get()), 1e-9 * geos.Area(oracle.get()));
        }

        const spatial::PolygonPlan d = spatial::PlanDifference(layout.shapes);
        const spatial::PolygonPlan scanD = LiteralScan(layout.shapes, true);
        ASSERT_FALSE(d.failed);
        EXPECT_EQ(d.groups, scanD.groups);
        EXPECT_EQ(d.sources, scanD.sources);
        for (std::size_t g = 0; g < d.groups.size(); ++g) {
            std::vector<const GEOSGeometry*> partners;
            // Starts at 1, since entry 0 is the polygon that the others are subtracted from.
            // Subtracting them one by one equals subtracting their union.
            for (std::size_t k = 1; k < d.groups[g].size(); ++k) partners.push_back(polys[d.groups[g][k]].get());
            Geos::G others = geos.UnaryUnion(partners);
            Geos::G oracle = geos.Own(GEOSDifference_r(geos.h, polys[d.groups[g][0]].get(), others.get()));
            Geos::G mine = geos.FromGpc(d.results[g]);
            // The scale is the area of the starting polygon and not of the result, which can be
            // empty: for a polygon inside another, inner minus outer leaves nothing, and a limit
            // of 0 could never be met by a strict comparison.
            const double scale = geos.Area(polys[d.groups[g][0]].get());
            EXPECT_LT(geos.SymDiffArea(mine.get(), oracle.get()), 1e-9 * scale);
        }

        std::size_t emptyAt = 0;
        const spatial::PolygonPlan in = spatial::PlanIntersection(layout.shapes, emptyAt);
        ASSERT_FALSE(in.failed);
        const geom::GpcPolygon fold = Fold(layout.shapes);
        Geos::G oracle = geos.Own(GEOSIntersection_r(geos.h, polys[0].get(), polys[1].get()));
        for (std::size_t i = 2; i < polys.size(); ++i)
            oracle = geos.Own(GEOSIntersection_r(geos.h, oracle.get(), polys[i].get()));
        // Shapes that share just an edge or a corner intersect in a line or point, which has no
        // area, and the plan must treat that as empty.
        if (geos.Area(oracle.get()) == 0) {
            EXPECT_TRUE(in.results.empty());
            EXPECT_LT(emptyAt, layout.shapes.size());
        } else {
            // Layers play no part here: the two squares on different layers overlap from 50 to
            // 100, and that one result is expected.
            ASSERT_EQ(in.results.size(), 1u);
            Geos::G mine = geos.FromGpc(in.results[0]);
            EXPECT_LT(geos.SymDiffArea(mine.get(), oracle.get()), 1e-9 * geos.Area(oracle.get()));
            // Equal area does not rule out extra contours, so their number is compared with the
            // plain fold.
            EXPECT_EQ(fold.GetNumContours(), in.results[0].GetNumContours());
        }
    }
}

// Compares groups and sources alone; the geometry is covered by the fixed layouts above.
TEST(PolygonPlans, RandomLayoutsFollowTheScan)
{
    // Overlapping, touching and separate squares on a coarse grid, on two layers.
    std::uint32_t seed = 12345;
    // Drops the lowest 8 bits, which repeat after short cycles in this kind of generator and would
    // spoil the small remainders taken below.
    auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (int round = 0; round < 30; ++round) {
        std::vector<PolygonShape> shapes;
        // Gives 3 to 10 polygons.
        const int n = 3 + static_cast<int>(next() % 8);
        for (int i = 0; i < n; ++i) {
            // Corners lie on multiples of 50 from 0 to 450 and sides measure 50 to 200, so common
            // edges and corners turn up often and not just plain overlaps.
            const double x = 50.0 * (next() % 10), y = 50.0 * (next() % 10), w = 50.0 * (1 + next() % 4);
            shapes.push_back(Shape({R(x, y, x + w, y + w)}, 1 + static_cast<int>(next() % 2)));
        }
        SCOPED_TRACE(round);
        const spatial::PolygonPlan u = spatial::PlanUnion(shapes);
        const spatial::PolygonPlan scan = LiteralScan(shapes, false);
        EXPECT_EQ(u.groups, scan.groups);
        EXPECT_EQ(u.sources, scan.sources);
    }
}

// ---- the operations on the document

class PolygonSetTest : public SpatialFixture {};

TEST_F(PolygonSetTest, UnionReplacesLinkedPolygonsInOneStep)
{
    CDrawPolygon* a = AddPolygon({Rect(1000, 1000, 2000, 2000)});
    AddPolygon({Rect(1500, 1500, 2500, 2500)});
    CDrawPolygon* apart = AddPolygon({Rect(5000, 5000, 6000, 6000)});
    a->SetAttribute(0, u"A7");
    const auto before = Snapshot();
    CSpatEditFunc(view.get()).UnionPolygons();
    EXPECT_EQ(HeadUndoCode(), 7359);
    const auto objs = Objects();
    ASSERT_EQ(objs.size(), 2u);
    // The polygon without a partner keeps its object, and the merged one is added after it.
    EXPECT_EQ(objs[0], apart);
    EXPECT_FALSE(apart->IsSelected());  // visited, so deselected
    auto* merged = dynamic_cast<CDrawPolygon*>(objs[1]);
    ASSERT_TRUE(merged);
    // Two squares of 1000000 less the common 500 by 500, counted once: 2000000 - 250000 = 1750000.
    EXPECT_NEAR(std::fabs(merged->GetArea()), 1750000.0, 1.0);  // measured
    EXPECT_TRUE(merged->GetAttribCount() == 0 || merged->GetAttribute(0) != CString(u"A7"));  // data not carried over
    // The outline of two squares overlapping at a corner has eight corners, so the closing point
    // is not stored.
    EXPECT_EQ(merged->GetPointCount(), 8);
    CheckUndoRedo(before);
}

// No polygon changes, yet the command still records its step, marks the document as modified and
// clears the selection.
TEST_F(PolygonSetTest, UnionWithNothingToMergeLeavesAnEmptyStep)
{
    AddPolygon({Rect(0, 0, 100, 100)});
    AddPolygon({Rect(500, 500, 600, 600)});
    const auto before = Snapshot();
    CSpatEditFunc(view.get()).UnionPolygons();
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(HeadUndoCode(), 7359);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->m_DispList.GetSelCount(), 0);
}

// The first two squares overlap, but the third is far away, and the area common to all three is
// empty. Unlike a union without a merge, this leaves no undo step.
TEST_F(PolygonSetTest, IntersectionReplacesAllOrChangesNothing)
{
    AddPolygon({Rect(0, 0, 1000, 1000)});
    AddPolygon({Rect(500, 500, 1500, 1500)});
    CDrawPolygon* far = AddPolygon({Rect(3000, 3000, 4000, 4000)});
    const auto withFar = Snapshot();
    CSpatEditFunc(view.get()).IntersectPolygons();
    EXPECT_EQ(Snapshot(), withFar);  // the common area is empty
    EXPECT_TRUE(doc->GetUndoList().IsEmpty());

    doc->m_DispList.DeleteObject(far);
    // Taken again because the document now lacks the far polygon; undo has to return to this
    // state.
    const auto before = Snapshot();
    CSpatEditFunc(view.get()).IntersectPolygons();
    ASSERT_EQ(Objects().size(), 1u);
    EXPECT_EQ(HeadUndoCode(), 7360);
    // Takes just the first four points, so it does not matter whether the result repeats its first
    // point at the end.
    std::vector<DPoint2> pts(Objects()[0]->GetLogicalPoints(), Objects()[0]->GetLogicalPoints() + 4);
    for (const DPoint2& p : pts) EXPECT_TRUE((p.x == 500 || p.x == 1000) && (p.y == 500 || p.y == 1000));
    CheckUndoRedo(before);
}

// Both polygons have their turn: the outer minus the inner gives a ring with a hole, and the inner
// minus the outer gives nothing. The empty result causes the logged message and adds no object, so
// one polygon remains.
TEST_F(PolygonSetTest, DifferenceOfNestedPolygonsMakesAHoleAndDropsTheInner)
{
    AddPolygon({Rect(0, 0, 3000, 3000)});
    AddPolygon({Rect(1000, 1000, 2000, 2000)});
    const auto before = Snapshot();
    LogCapture log;
    CSpatEditFunc(view.get()).DifferenceOfPolygons();
    EXPECT_EQ(HeadUndoCode(), 7368);
    ASSERT_EQ(Objects().size(), 1u);
    auto* holed = dynamic_cast<CDrawPolygon*>(Objects()[0]);
    ASSERT_TRUE(holed);
    EXPECT_EQ(holed->GetPartCount(), 2);
    EXPECT_TRUE(log.Has("Skipping union that would create a degenerate polygon with < 3 points."));
    CheckUndoRedo(before);
}

// The two polygons on layer 1 overlap between x = 2500 and 3000 and merge. The one on layer 2
// covers part of the first but stays separate, which leaves two objects. Undo must restore the
// hole and the layers too.
TEST_F(PolygonSetTest, UndoBringsBackPolygonsWithHolesAndLayers)
{
    EnsureLayerId(2);
    AddPolygon({Rect(0, 0, 3000, 3000), Rect(1000, 1000, 2000, 2000)}, 1);
    AddPolygon({Rect(2500, 0, 4000, 3000)}, 1);
    AddPolygon({Rect(0, 0, 500, 500)}, 2);
    const auto before = Snapshot();
    CSpatEditFunc(view.get()).UnionPolygons();
    ASSERT_EQ(Objects().size(), 2u);
    CheckUndoRedo(before);
}

TEST_F(PolygonSetTest, NullViewIsAnInternalError)
{
    EXPECT_NE(InternalError([] { CSpatEditFunc engine(nullptr); }).find("Passert failed: pView"), std::string::npos);
}

TEST_F(PolygonSetTest, CommandsAreEnabledByTheirRules)
{
    spatial::InstallSpatialCommands();
    // Asks the view for the state of a command as the framework does when it updates a menu. The
    // flag starts as false, so a true result has to come from the handler, and the return value
    // shows that the command has a handler at all.
    auto enabled = [&](UINT id) {
        CCmdUI ui;
        ui.m_nID = id;
        ui.m_bEnabled = false;
        EXPECT_TRUE(view->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr));
        return ui.m_bEnabled;
    };
    CDrawPolygon* a = AddPolygon({Rect(0, 0, 1000, 1000)});
    // One polygon is not enough for a union.
    EXPECT_FALSE(enabled(32972));
    AddPolygon({Rect(500, 500, 1500, 1500)});
    EXPECT_TRUE(enabled(32972));
    EXPECT_TRUE(enabled(32858));   // combine: polygons only
    EXPECT_FALSE(enabled(32860));  // split: one polygon
    EXPECT_FALSE(enabled(33001));  // divide: needs a polyline
    AddPolyline({{-100, 500}, {2000, 500}});
    EXPECT_TRUE(enabled(33001));
    // The polyline in the selection is enough to disable combining.
    EXPECT_FALSE(enabled(32858));
    EXPECT_TRUE(enabled(33002));
    (void)a;

    // The polyline is still there along with the two polygons, and the union runs all the same,
    // with the same undo code as a direct call.
    Command(32972);  // union through the view
    EXPECT_EQ(HeadUndoCode(), 7359);
}
