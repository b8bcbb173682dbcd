// Cleaning line networks: break, trim and snap, line intersections and
// intersection points against GEOS, duplicates, short lines and resampling.
#include "SpatialFixture.h"

#include "objects/Layer.h"
#include "objects/DrawPlineLabel.h"
#include "tools/BreakTrimTool.h"

#include <plotix_err/MessageIds.h>
#include <plotix_geom/PolyRoutines.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <set>

namespace {

using Pts = std::vector<DPoint2>;

// Compares each axis by itself, so the tolerance is a square around the point. A NaN coordinate
// fails the comparison and is near nothing, itself included.
bool Near(const DPoint2& a, const DPoint2& b, double eps = 1e-7)
{
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps;
}

// A segment with its ends in a fixed order, rounded for set comparison.
using Seg = std::array<long long, 4>;
// Gives the same key for both directions of a segment: (100, 0) to (0, 0) and its reverse both
// become {0, 0, 1000000, 0}. Rounding to 1e-4 hides the last digits in which two ways of computing
// a crossing differ.
Seg Key(DPoint2 a, DPoint2 b)
{
    // The ends are ordered by x, then by y where x is equal, so vertical segments get a fixed
    // order too.
    if (std::tie(b.x, b.y) < std::tie(a.x, a.y)) std::swap(a, b);
    auto r = [](double v) { return static_cast<long long>(std::llround(v * 1e4)); };
    return {r(a.x), r(a.y), r(b.x), r(b.y)};
}

}  // namespace

// Shared base for the tests that need a document and a view. Tests build a network with Line, run
// one cleaning pass and compare Segments, which ignores how the lines are grouped, or Snapshot,
// which compares object states.
class CleaningTest : public SpatialFixture {
protected:
    void SetUp() override
    {
        SpatialFixture::SetUp();
        // With no tolerance by default, a test that trims or snaps has to state its own through
        // SetLogicalTolerance.
        doc->m_SnapTol = 0;
    }
    // The end points and measures are derived from the vertices, so both are brought up to date
    // before a cleaning pass can read them.
    CDrawPolyline* Line(const Pts& pts, BYTE layer = 1, bool select = false)
    {
        CDrawPolyline* l = AddPolyline(pts, layer, select);
        l->UpdateRealEndPoints();
        l->RecalcMeasures();
        return l;
    }
    // An empty document: the steps first (they may hold removed objects), then the objects.
    void Reset()
    {
        for (CUndoList* l : {&doc->GetUndoList(), &doc->GetRedoList()})
            while (!l->IsEmpty()) delete l->RemoveHead();
        doc->m_DispList.RemoveAll();
    }
    // The snap tolerance as the world length of a logical distance.
    void SetLogicalTolerance(double d)
    {
        // Both ends of a logical distance d go through the document's transform, so the tolerance
        // fits whatever scale it has. The root is taken because DblPtDist yields a squared
        // distance.
        DPoint2 a(0, 0), b(d, 0);
        doc->LogicalToWorld(&a, 1);
        doc->LogicalToWorld(&b, 1);
        doc->m_SnapTol = std::sqrt(DblPtDist(a, b));
    }
    // Keeps the order of Objects(), on which tests that index the result rely.
    std::vector<CDrawPolyline*> Lines() const
    {
        std::vector<CDrawPolyline*> out;
        for (CDrawObject* o : Objects())
            if (auto* l = dynamic_cast<CDrawPolyline*>(o)) out.push_back(l);
        return out;
    }
    // A multiset, so a segment that lies there twice counts twice and a leftover copy shows up as
    // a difference.
    std::multiset<Seg> Segments() const
    {
        std::multiset<Seg> out;
        for (CDrawPolyline* l : Lines()) {
            const Pts p = LogicalPoints(l);
            // Writing i + 1 < size keeps an empty line out of the loop, where size - 1 would wrap
            // around. Segments of no length are left out: {0, 0}, {100, 0}, {100, 0}, as a break
            // at a vertex gives it, counts as one segment.
            for (std::size_t i = 0; i + 1 < p.size(); ++i)
                if (!Near(p[i], p[i + 1], 1e-9)) out.insert(Key(p[i], p[i + 1]));
        }
        return out;
    }
    void Lock(BYTE layer)
    {
        // The layer must exist before the lookup, whose result is used without a check.
        EnsureLayerId(layer);
        doc->GetLayerById(layer)->m_Locked = 1;
    }
    // Trim or snap on the network that `build` makes, through the literal
    // walk and the fast one; the two snapshots must be equal.
    void ExpectFastWalkEqualsLiteral(bool snap, const std::function<void()>& build,
                                     std::vector<ObjectState>* literalResult = nullptr)
    {
        // Index 0 holds the literal walk and index 1 the fast one. A caller that asks for
        // literalResult gets the first, which equals the second if the check above it held.
        std::vector<ObjectState> results[2];
        for (const bool literal : {true, false}) {
            // Called once per walk, so build has to start from Reset and make the same network
            // both times; random input must be drawn before, outside of it.
            build();
            CSpatEditFunc f(view.get());
            if (snap)
                f.SnapUndershoots(literal);
            else
                f.TrimOvershoots(literal);
            results[literal ? 0 : 1] = Snapshot();
        }
        EXPECT_EQ(results[0], results[1]);
        if (literalResult) *literalResult = results[0];
    }
};

// ---------------------------------------------------------------------------
// Break and trim

TEST_F(CleaningTest, BreakAtVerticesAndOffTheLine)
{
    // A break adds the given point to both pieces and does not move it onto the line. At the
    // vertex (100, 0) the first piece therefore ends in that point twice, and (150, 50) bends the
    // segment from 100 to 200 instead of cutting it at (150, 0).
    const Pts line{{0, 0}, {100, 0}, {200, 0}, {300, 0}};
    struct Case {
        const char* name;
        DPoint2 at;
        bool changes;
        std::vector<Pts> pieces;
    } cases[] = {
        {"first vertex: an equal copy", {0, 0}, true, {line}},
        {"last vertex: nothing", {300, 0}, false, {line}},
        {"interior vertex 1", {100, 0}, true, {{{0, 0}, {100, 0}, {100, 0}}, {{100, 0}, {200, 0}, {300, 0}}}},
        {"off the line: a kink", {150, 50}, true, {{{0, 0}, {100, 0}, {150, 50}}, {{150, 50}, {200, 0}, {300, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        CDrawPolyline* l = Line(line);
        l->SetAttribute(0, u"ID7");
        // Counted after the line is set up, so the difference below comes from the break alone.
        const std::size_t steps = doc->GetUndoList().GetCount();
        {
            CSpatEditFunc f(view.get());
            // The step is opened by the caller and handed in. The count must grow by exactly this
            // one, or not at all at the last vertex, which shows that BreakPolylineAt opens none
            // itself.
            CUndo* undo = c.changes ? doc->AddUndo(UNDO_BREAK_LINE, nullptr, view.get(), nullptr) : nullptr;
            f.BreakPolylineAt(l, c.at, undo, true);
        }
        EXPECT_EQ(doc->GetUndoList().GetCount(), steps + (c.changes ? 1 : 0));
        const auto lines = Lines();
        ASSERT_EQ(lines.size(), c.pieces.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(LogicalPoints(lines[i]), c.pieces[i]);
            EXPECT_EQ(lines[i]->GetAttribute(0), CString(u"ID7"));
            if (c.changes) {
                // Even the break at the first vertex, whose result has equal points, puts a new
                // object in the place of the old one.
                EXPECT_NE(lines[i], l);
            }
        }
    }
}

TEST_F(CleaningTest, EachPieceGetsItsOwnCopyOfTheLabels)
{
    CDrawPolyline* l = Line({{0, 0}, {1000, 0}});
    // The label sits at 500, beyond the break at 300, yet both pieces must carry it.
    l->GetLabels().AddTail(new plotix_ui::CDrawPlineLabel(DPoint2(500, 0), DPoint2(500, 0), doc->GetDefaultTextAttr(), 0,
                                                          u"Road 7", 0.0, l->GetLayer()));
    // Without an undo step, null is passed and the break still takes place.
    CSpatEditFunc(view.get()).BreakPolylineAt(l, DPoint2(300, 0), nullptr, true);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    // Equal text is not enough: if both lists held the same label object, a change made through
    // one piece would reach the other.
    EXPECT_NE(lines[0]->GetLabels().GetFirstObject(), lines[1]->GetLabels().GetFirstObject());
    for (CDrawPolyline* piece : lines) {
        ASSERT_EQ(piece->GetLabels().GetCount(), 1);
        auto* label = dynamic_cast<plotix_ui::CDrawPlineLabel*>(piece->GetLabels().GetFirstObject());
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->GetText(), CString(u"Road 7"));
    }
}

TEST_F(CleaningTest, TrimKeepsTheLongerPieceAndTheLaterOnATie)
{
    // With false as the last argument one piece stays. A cut at 30 leaves lengths 30 and 70, so
    // the second is kept; at 70 the first is; at 50 both measure 50 and the second wins.
    struct Case {
        DPoint2 at;
        Pts kept;
    } cases[] = {
        {{30, 0}, {{30, 0}, {100, 0}}},
        {{70, 0}, {{0, 0}, {70, 0}}},
        {{50, 0}, {{50, 0}, {100, 0}}},
    };
    for (const Case& c : cases) {
        Reset();
        CDrawPolyline* l = Line({{0, 0}, {100, 0}});
        CSpatEditFunc(view.get()).BreakPolylineAt(l, c.at, nullptr, false);
        ASSERT_EQ(Lines().size(), 1u);
        EXPECT_EQ(LogicalPoints(Lines()[0]), c.kept);
    }
}

TEST_F(CleaningTest, SplitOfBadLinesMakesNoPieces)
{
    const double nan = std::nan("");
    CDrawPolyline* l = Line({{0, 0}, {100, 0}});
    // A NaN coordinate gives no distance to compare, so no nearest segment can be found and both
    // results must be null.
    auto [a, b] = CSpatEditFunc(view.get()).SplitPolylineAt(l, DPoint2(nan, 5));
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
}

// ---------------------------------------------------------------------------
// Trim overshoots and snap undershoots

TEST_F(CleaningTest, TrimOvershootCutsTheShortEndAndBreaksTheOtherLine)
{
    // The overshoot is 10 long, half the tolerance, so it counts as an end to cut.
    SetLogicalTolerance(20);
    Line({{0, 0}, {200, 0}});
    Line({{100, -10}, {100, 200}});  // crosses 10 units from its start
    const auto before = Snapshot();
    CSpatEditFunc(view.get()).TrimOvershoots();
    EXPECT_EQ(HeadUndoCode(), 7340);
    // The piece from (100, -10) to (100, 0) is gone, and the horizontal line has gained a vertex
    // where the other now ends, which makes three segments out of two lines.
    std::multiset<Seg> expected{Key({0, 0}, {100, 0}), Key({100, 0}, {200, 0}), Key({100, 0}, {100, 200})};
    EXPECT_EQ(Segments(), expected);
    CheckUndoRedo(before);
}

TEST_F(CleaningTest, TrimLeavesEndVertexCrossingsLockedLayersAndFarCrossings)
{
    // The crossing at (150, 0) is 100 away from both ends of its line, five times the tolerance.
    // The pair on layer 2 would be cut like the one in the test above if the layer were not
    // locked.
    SetLogicalTolerance(20);
    Line({{0, 0}, {200, 0}});
    Line({{50, 0}, {50, 100}});         // its first vertex is the crossing
    Line({{150, -100}, {150, 100}});    // crossing far from both ends
    Lock(2);
    Line({{0, 500}, {200, 500}}, 2);
    Line({{100, 490}, {100, 700}}, 2);  // an overshoot on a locked layer
    const auto before = Snapshot();
    CSpatEditFunc(view.get()).TrimOvershoots();
    EXPECT_EQ(Snapshot(), before);
    // A run that finds nothing to trim still leaves its step, unlike CreateLineIntersections
    // without a selection.
    EXPECT_EQ(HeadUndoCode(), 7340);
}

TEST_F(CleaningTest, SnapUndershootMovesAFreeEndAndUndoRestoresIt)
{
    SetLogicalTolerance(20);
    Line({{0, 0}, {200, 0}});
    Line({{100, 10}, {100, 200}});  // 10 short of the line
    const auto before = Snapshot();
    CSpatEditFunc(view.get()).SnapUndershoots();
    EXPECT_EQ(HeadUndoCode(), 7339);
    // The end at (100, 10) has moved to (100, 0), so its line now measures 200, and the horizontal
    // line is split at that point.
    std::multiset<Seg> expected{Key({0, 0}, {100, 0}), Key({100, 0}, {200, 0}), Key({100, 0}, {100, 200})};
    EXPECT_EQ(Segments(), expected);
    for (CDrawPolyline* l : Lines()) {  // bounds follow the moved end
        const CRect b = l->GetBounds();
        EXPECT_LE(b.top, b.bottom);
    }
    CheckUndoRedo(before);
}

TEST_F(CleaningTest, UndershootStaysWhenTheLineCrossesOrItsEndIsShared)
{
    SetLogicalTolerance(20);
    Line({{0, 0}, {200, 0}});
    // On its own this is the undershoot that the test above snaps; the crossing at (100, 150) is
    // what holds it back.
    Line({{100, 10}, {100, 200}});
    Line({{50, 150}, {150, 150}});  // crosses the undershooting line
    Line({{300, 10}, {300, 200}});
    Line({{300, 10}, {400, 10}});  // shares the end at (300, 10)
    Line({{400, 10}, {400, 100}});
    const auto before = Snapshot();
    CSpatEditFunc(view.get()).SnapUndershoots();
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(CleaningTest, FastWalkEqualsTheLiteralRestartOnRandomNetworks)
{
    // Counts the networks whose number of objects differs from that of their input; a repair that
    // leaves the number the same is not counted.
    int changed = 0;
    for (const bool snap : {false, true}) {
        for (unsigned seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE(::testing::Message() << (snap ? "snap " : "trim ") << seed);
            // The seed repeats a network on one platform, but the standard leaves the
            // distribution's algorithm and the order of the two draws in emplace_back open. Other
            // compilers may get other networks, so the test compares the two walks with each other
            // and not with stored results.
            std::mt19937 rng(seed);
            std::uniform_real_distribution<double> pos(0, 1000);
            std::vector<Pts> net;
            // Lines of three vertices, where each next vertex lies at most 125 away along x and y.
            // Whole coordinates make shared and touching points likelier than free ones would.
            for (int i = 0; i < 14; ++i) {
                Pts p{{std::round(pos(rng)), std::round(pos(rng))}};
                for (int k = 0; k < 2; ++k)
                    p.emplace_back(std::round(p.back().x + pos(rng) / 4 - 125), std::round(p.back().y + pos(rng) / 4 - 125));
                net.push_back(p);
            }
            // The networks are drawn before the walks start, since the lambda below runs twice and
            // must not draw new numbers.
            std::vector<ObjectState> result;
            ExpectFastWalkEqualsLiteral(snap, [&] {
                Reset();
                SetLogicalTolerance(60);
                for (const Pts& p : net) Line(p);
            }, &result);
            changed += result.size() != net.size();
        }
    }
    // Of 24 runs, six must change their number of lines; without this the test would pass on
    // networks where neither walk has anything to do.
    EXPECT_GE(changed, 6);  // the networks do get repaired
}

TEST_F(CleaningTest, FastWalkEqualsTheLiteralRestartWhenPiecesGoBetweenLayers)
{
    // A comb of 80 overshoots on layer 1 below lines of layer 2: every piece
    // goes into the middle of the list, between the two layers' runs.
    auto build = [&] {
        Reset();
        SetLogicalTolerance(20);
        Line({{0, 0}, {10000, 0}});
        // The teeth stand at x = 50, 150 and so on up to 7950 and reach 10 below the line at y =
        // 0, within the tolerance of 20.
        for (int i = 0; i < 80; ++i) Line({{100.0 * i + 50, -10}, {100.0 * i + 50, 500}});
        Line({{0, 1000}, {10000, 1000}}, 2);
        // Two overshoots on layer 2, 10 and 5 units long, give the upper layer work of its own.
        Line({{500, 990}, {500, 1500}}, 2);
        Line({{700, 995}, {700, 1500}}, 2);
    };
    for (const bool snap : {false, true}) {
        std::vector<ObjectState> result;
        ExpectFastWalkEqualsLiteral(snap, [&] {
            build();
            // The teeth are the two-point lines that start at exactly -10, a value stored as
            // written, so equality finds them. The lines on layer 2 are not touched and stay
            // overshoots.
            if (snap)  // turn the overshoots into undershoots 10 short of the line
                for (CDrawPolyline* l : Lines())
                    if (l->GetPointCount() == 2 && l->GetLogicalPoints()[0].y == -10) {
                        // Logical and real points are separate arrays and must both be moved. The
                        // end points and bounds derived from them are then renewed, or the walks
                        // would work with the old position.
                        l->GetLogicalPoints()[0].y = 10;
                        l->GetRealPoints()[0].y = 10;
                        l->UpdateRealEndPoints();
                        l->RecalcBounds();
                    }
        }, &result);
        // 80 cuts make 81 pieces of the horizontal line; with the 80 teeth that is 161 before
        // layer 2 is counted.
        EXPECT_GT(result.size(), 160u);  // the horizontal line was cut at every tooth
    }
}

// ---------------------------------------------------------------------------
// Line intersections and intersection points

TEST_F(CleaningTest, ThreeCrossingsGiveEightPieces)
{
    Line({{0, 0}, {300, 0}}, 1, true);
    // Goes up at x = 50, down at 150 and up at 250, and so meets the horizontal line three times.
    // Three cuts make four pieces of each line, eight together.
    Line({{50, -50}, {50, 50}, {150, 50}, {150, -50}, {250, -50}, {250, 50}}, 1, true);
    const auto before = Snapshot();
    CSpatEditFunc(view.get()).CreateLineIntersections();
    EXPECT_EQ(HeadUndoCode(), 7338);
    EXPECT_EQ(Lines().size(), 8u);
    // The pieces take over the selection of the lines they come from, so a further command works
    // on the same set.
    for (CDrawPolyline* l : Lines()) EXPECT_TRUE(l->IsSelected());
    CheckUndoRedo(before);
}

TEST_F(CleaningTest, TouchesSelfCrossingsOtherLayersAndLockedLayersAreNotSplit)
{
    // Each line has a reason to stay whole: the first two share an end, the third meets itself at
    // (250, 50), and the crossing at (50, 50) joins layers 2 and 3. The crossing at (50, 500)
    // would count if layer 4 were not locked.
    Line({{0, 0}, {100, 0}}, 1, true);
    Line({{100, 0}, {100, 100}}, 1, true);  // touches at an end
    Line({{200, 0}, {300, 100}, {300, 0}, {200, 100}}, 1, true);  // crosses itself
    Line({{0, 50}, {100, 50}}, 2, true);
    Line({{50, 0}, {50, 100}}, 3, true);  // crosses the line of layer 2 only
    Lock(4);
    Line({{0, 500}, {100, 500}}, 4, true);
    Line({{50, 450}, {50, 550}}, 4, true);
    const auto before = Snapshot();
    CSpatEditFunc(view.get()).CreateLineIntersections();
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(CleaningTest, NoSelectedLineLeavesNoStep)
{
    // The line is there but not selected, so the command has nothing to work on and must not leave
    // an empty step.
    Line({{0, 0}, {100, 0}});
    const std::size_t steps = doc->GetUndoList().GetCount();
    CSpatEditFunc(view.get()).CreateLineIntersections();
    EXPECT_EQ(doc->GetUndoList().GetCount(), steps);
}

// Takes GEOS noding as the reference: the same random lines go into the document and into a
// collection, and the segments of both results are compared as sets.
TEST_F(CleaningTest, PiecesEqualTheNodedSegmentsOfGeos)
{
    Geos geos;
    int compared = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        Reset();
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> pos(0, 1000);
        std::vector<GEOSGeometry*> lines;
        for (int i = 0; i < 8; ++i) {
            Pts p;
            for (int k = 0; k < 4; ++k) p.emplace_back(pos(rng), pos(rng));
            Line(p, 1, true);
            // The sequence passes to the line string made from it and the line strings pass to the
            // collection below, so geos.Own on the collection is enough to free them all.
            GEOSCoordSequence* s = GEOSCoordSeq_create_r(geos.h, 4, 2);
            for (unsigned k = 0; k < 4; ++k) GEOSCoordSeq_setXY_r(geos.h, s, k, p[k].x, p[k].y);
            lines.push_back(GEOSGeom_createLineString_r(geos.h, s));
        }
        // Self-crossings are not split here; keep lines that do not cross themselves.
        auto all = geos.Own(GEOSGeom_createCollection_r(geos.h, GEOS_MULTILINESTRING, lines.data(), 8));
        bool simple = true;
        // The lines are tested one by one, because the collection as a whole stops being simple as
        // soon as two of its lines cross, which is what the test wants.
        for (int i = 0; i < 8; ++i) simple = simple && GEOSisSimple_r(geos.h, GEOSGetGeometryN_r(geos.h, all.get(), i));
        if (!simple) continue;
        ++compared;
        CSpatEditFunc(view.get()).CreateLineIntersections();
        auto noded = geos.Own(GEOSNode_r(geos.h, all.get()));
        // A noded line may have several segments, so each is entered by itself, as Segments does
        // for the document. Key's rounding takes up the difference between the two computed
        // crossings.
        std::multiset<Seg> expected;
        for (int i = 0, n = GEOSGetNumGeometries_r(geos.h, noded.get()); i < n; ++i) {
            const GEOSCoordSequence* s = GEOSGeom_getCoordSeq_r(geos.h, GEOSGetGeometryN_r(geos.h, noded.get(), i));
            unsigned size = 0;
            GEOSCoordSeq_getSize_r(geos.h, s, &size);
            for (unsigned k = 0; k + 1 < size; ++k) {
                double x0, y0, x1, y1;
                GEOSCoordSeq_getXY_r(geos.h, s, k, &x0, &y0);
                GEOSCoordSeq_getXY_r(geos.h, s, k + 1, &x1, &y1);
                expected.insert(Key({x0, y0}, {x1, y1}));
            }
        }
        EXPECT_EQ(Segments(), expected);
        // Eight lines of three segments make 24 before noding, and a proper crossing of two
        // segments adds two.
        EXPECT_GT(expected.size(), 8u * 3u);  // there were crossings
    }
    // Seeds with a line that crosses itself are skipped, so this makes sure that enough of the 40
    // are left to mean something.
    EXPECT_GE(compared, 5);
}

TEST_F(CleaningTest, IntersectionPointsEqualGeosIntersectionsExceptEndVertices)
{
    Geos geos;
    // One fixed seed gives six lines within 0 to 1000; the two added by hand lie at x = 1900 and
    // beyond, where they cannot meet the random ones.
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> pos(0, 1000);
    std::vector<Pts> net;
    for (int i = 0; i < 6; ++i) {
        Pts p;
        for (int k = 0; k < 3; ++k) p.emplace_back(pos(rng), pos(rng));
        net.push_back(p);
        Line(p);
    }
    // A crossing at an end vertex listed first, then a proper one.
    net.push_back({{2000, 0}, {2000, 100}});
    // Passes (2000, 0), the end of the line before it, and then crosses it properly at (2000, 50).
    // A search that gave up on the pair after the first, refused point would miss the second.
    net.push_back({{1900, 0}, {2100, 0}, {2100, 50}, {1900, 50}});
    Line(net[6]);
    Line(net[7]);
    // None of the lines is selected, so this command must find them without a selection.
    CSpatEditFunc(view.get()).CreateIntersectionPoints();
    EXPECT_EQ(HeadUndoCode(), 7338);
    std::vector<DPoint2> markers;
    for (CDrawObject* o : Objects())
        if (o->Type() == VTOBJ_MARKER) markers.push_back(o->GetLogicalPoints()[0]);
    std::vector<DPoint2> expected;
    // Returns an owning handle. In the call below both handles are temporaries that live until the
    // whole expression ends, so the raw pointers stay valid while GEOS uses them.
    auto geom = [&](const Pts& p) {
        GEOSCoordSequence* s = GEOSCoordSeq_create_r(geos.h, static_cast<unsigned>(p.size()), 2);
        for (unsigned k = 0; k < p.size(); ++k) GEOSCoordSeq_setXY_r(geos.h, s, k, p[k].x, p[k].y);
        return geos.Own(GEOSGeom_createLineString_r(geos.h, s));
    };
    for (std::size_t i = 0; i < net.size(); ++i)
        for (std::size_t j = i + 1; j < net.size(); ++j) {
            auto x = geos.Own(GEOSIntersection_r(geos.h, geom(net[i]).get(), geom(net[j]).get()));
            // The result may be empty, one point or a collection. Empty gives no turns, and parts
            // that are not points, such as a shared stretch, are passed over.
            for (int k = 0, n = GEOSGetNumGeometries_r(geos.h, x.get()); k < n; ++k) {
                const GEOSGeometry* g = GEOSGetGeometryN_r(geos.h, x.get(), k);
                if (GEOSGeomTypeId_r(geos.h, g) != GEOS_POINT) continue;
                double px, py;
                GEOSGeomGetX_r(geos.h, g, &px);
                GEOSGeomGetY_r(geos.h, g, &py);
                const DPoint2 p(px, py);
                // A point at the end of either line is a touch, not a crossing, and gets no
                // marker.
                auto isEnd = [&](const Pts& l) { return Near(p, l.front()) || Near(p, l.back()); };
                if (!isEnd(net[i]) && !isEnd(net[j])) expected.push_back(p);
            }
        }
    EXPECT_GE(expected.size(), 3u);
    // Equal counts come first: the search below shows that no expected point is missing, and the
    // count that no extra marker was made.
    ASSERT_EQ(markers.size(), expected.size());
    for (const DPoint2& e : expected)
        EXPECT_TRUE(std::any_of(markers.begin(), markers.end(), [&](const DPoint2& m) { return Near(m, e, 1e-6); }));
}

// ---------------------------------------------------------------------------
// Duplicates and short lines

TEST_F(CleaningTest, DuplicatesLeaveTheTopMost)
{
    // Of nine objects three go: this line, the unnamed copy after it and top. The polygon and the
    // triangle have the same points but differ in kind, and the reversed line differs in the order
    // of its points, so these stay.
    CDrawPolyline* a = Line({{0, 0}, {100, 0}});
    Line({{0, 0}, {100, 0}});
    CDrawPolyline* top = Line({{0, 0}, {100, 0}});
    CDrawPolyline* reversed = Line({{100, 0}, {0, 0}});
    CDrawPolyline* triangle = Line({{0, 0}, {100, 0}, {100, 100}, {0, 0}});
    CDrawPolygon* polygon = AddPolygon({{{0, 0}, {100, 0}, {100, 100}, {0, 0}}}, 1, false);
    CDrawPolyline* close = Line({{0, 1e-12}, {100, 0}});      // the same within 1e-11
    CDrawPolyline* apart = Line({{500, 1e-10}, {600, 0}});
    CDrawPolyline* apart2 = Line({{500, 0}, {600, 0}});        // 1e-10 apart: not the same
    CSpatEditFunc(view.get()).RemoveDuplicates(true, true, true);
    const auto objs = Objects();
    // Compares addresses without reading through them, so it can also ask for an object that has
    // left the list.
    auto has = [&](CDrawObject* o) { return std::find(objs.begin(), objs.end(), o) != objs.end(); };
    EXPECT_FALSE(has(a));
    EXPECT_FALSE(has(top));  // 1e-12 from the last copy, which stays
    EXPECT_TRUE(has(close));
    EXPECT_TRUE(has(reversed));
    EXPECT_TRUE(has(polygon));
    EXPECT_TRUE(has(triangle));
    EXPECT_TRUE(has(apart));
    EXPECT_TRUE(has(apart2));
    EXPECT_EQ(objs.size(), 6u);
    EXPECT_EQ(HeadUndoCode(), 7306);
    EXPECT_EQ(doc->m_DispList.GetSelCount(), 0);
}

TEST_F(CleaningTest, DuplicatesGoInOneStepThatPutsThemBackInPlace)
{
    // Repeats at the bottom, in the middle, next to each other and on top,
    // with a selection beforehand that the removal clears.
    Line({{0, 0}, {100, 0}});
    CDrawPolyline* other = Line({{0, 50}, {100, 50}});
    Line({{0, 0}, {100, 0}});
    Line({{0, 0}, {100, 0}});
    Line({{7, 7}, {9, 9}});
    Line({{0, 50}, {100, 50}});
    other->Select(false);
    // Holds the objects themselves, not their states, because undo has to put the same objects
    // back at their old positions.
    const auto before = Objects();
    CSpatEditFunc(view.get()).RemoveDuplicates(true, true, true);
    // The list reads A, B, A, A, C, B. The last A is at 3, C at 4 and the last B at 5; the objects
    // at 0, 1 and 2 go, which gives the three records of the single step.
    EXPECT_EQ(Objects(), (std::vector<CDrawObject*>{before[3], before[4], before[5]}));
    EXPECT_EQ(doc->m_DispList.GetSelCount(), 0);
    ASSERT_EQ(doc->GetUndoList().GetCount(), 1);
    EXPECT_EQ(doc->GetUndoList().GetHead()->GetRecordCount(), 3);
    Undo();
    EXPECT_EQ(Objects(), before);
    Redo();
    EXPECT_EQ(Objects(), (std::vector<CDrawObject*>{before[3], before[4], before[5]}));

    // With undo off the repeats are deleted at once.
    Reset();
    Line({{0, 0}, {100, 0}});
    CDrawPolyline* kept = Line({{0, 0}, {100, 0}});
    // Turned off after the lines are made and just before the removal, so an empty undo list shows
    // that the removal kept nothing.
    doc->DisableUndo();
    CSpatEditFunc(view.get()).RemoveDuplicates(true, true, true);
    EXPECT_EQ(Objects(), (std::vector<CDrawObject*>{kept}));
    EXPECT_TRUE(doc->GetUndoList().IsEmpty());
}

TEST_F(CleaningTest, RemoveByLengthWithAndWithoutLinkedLines)
{
    for (const bool linked : {false, true}) {
        Reset();
        CDrawPolyline* isolated = Line({{0, 0}, {10, 0}});
        // As long as the isolated line, but it shares the point (110, 0) with the long one; the
        // flag decides about this line alone.
        CDrawPolyline* shortLinked = Line({{100, 0}, {110, 0}});
        CDrawPolyline* longLine = Line({{110, 0}, {500, 0}});
        CDrawPolyline* zero = Line({{700, 0}, {700, 0}});
        // Measured by the class itself, so that the limit is in the unit RemoveByLength compares
        // in and exactly equal to the line's length. This tests that the limit is inclusive.
        const double limit = CSpatEditFunc(view.get()).GetPolylineLength(isolated);
        CSpatEditFunc(view.get()).RemoveByLength(limit, linked);
        const auto objs = Objects();
        auto has = [&](CDrawObject* o) { return std::find(objs.begin(), objs.end(), o) != objs.end(); };
        EXPECT_FALSE(has(isolated));  // its length equals the limit
        EXPECT_FALSE(has(zero));
        EXPECT_EQ(has(shortLinked), !linked);
        EXPECT_TRUE(has(longLine));
    }
}

// ---------------------------------------------------------------------------
// Resampling

TEST(ResampleTest, SamplesAlongEitherAxisAndDirection)
{
    // Samples run from start to end whatever the direction of the line, and both ends are
    // included: 0 to 10 by 2 gives six. Outside the line its end segments are carried on. Where a
    // segment stands across the axis, as at x = 5, the sample takes its far end, (5, 10), and not
    // (5, 0).
    struct Case {
        const char* name;
        Pts line;
        bool alongX;
        double start, end, step;
        Pts expected;
    } cases[] = {
        {"x 0..10 by 2", {{0, 0}, {10, 10}}, true, 0, 10, 2, {{0, 0}, {2, 2}, {4, 4}, {6, 6}, {8, 8}, {10, 10}}},
        {"right to left", {{10, 10}, {0, 0}}, true, 0, 10, 2, {{0, 0}, {2, 2}, {4, 4}, {6, 6}, {8, 8}, {10, 10}}},
        {"extrapolated", {{2, 2}, {4, 4}}, true, 0, 6, 2, {{0, 0}, {2, 2}, {4, 4}, {6, 6}}},
        {"vertical segment", {{0, 0}, {5, 0}, {5, 10}, {10, 10}}, true, 4, 6, 1, {{4, 0}, {5, 10}, {6, 10}}},
        {"along y, horizontal", {{0, 0}, {0, 5}, {10, 5}, {10, 10}}, false, 4, 6, 1, {{0, 4}, {10, 5}, {10, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pts out;
        ASSERT_TRUE(CSpatEditFunc::ResampleSamples(c.line.data(), static_cast<int>(c.line.size()), c.start, c.end,
                                                   c.step, c.alongX, out));
        ASSERT_EQ(out.size(), c.expected.size());
        for (std::size_t i = 0; i < out.size(); ++i) EXPECT_TRUE(Near(out[i], c.expected[i])) << i;
    }
    Pts out;
    const Pts l{{0, 0}, {1, 1}};
    EXPECT_FALSE(CSpatEditFunc::ResampleSamples(l.data(), 2, 0, 10, 0, true, out));      // no step
    // 1e12 / 1e-3 would be 1e15 samples, more than can be held, so the call has to refuse by the
    // count and not by trying.
    EXPECT_FALSE(CSpatEditFunc::ResampleSamples(l.data(), 2, 0, 1e12, 1e-3, true, out)); // too many points
}

TEST(ResampleTest, DialogChecksInOrder)
{
    // The step is compared with its sign: from 10 to 0 the range is -10, so -1 is greater and too
    // large, while -20 is less and goes on to the check for a single point. A step of 0 also
    // counts as too large. The logarithmic case fails on its start of 0, and 10000 steps pass
    // where 10000.5 leads to the question.
    struct Case {
        double start, end, step;
        bool log;
        int expected;
    } cases[] = {
        {5, 5, 1, false, plotix_err::MSG_START_END_EQUAL},   {0, 10, 20, false, plotix_err::MSG_INCREMENT_TOO_LARGE},  {0, 10, 0, false, plotix_err::MSG_INCREMENT_TOO_LARGE},
        {0, 10, -1, false, plotix_err::MSG_ONE_POINT_POLYLINE}, {0, 10, 1, true, plotix_err::MSG_LOG_AXIS_VALUE},    {0, 10, 10, false, plotix_err::MSG_ONE_POINT_POLYLINE},
        {10, 0, -1, false, plotix_err::MSG_INCREMENT_TOO_LARGE}, {10, 0, -20, false, plotix_err::MSG_ONE_POINT_POLYLINE}, {0, 10000, 1, false, 0},   {0, 10000.5, 1, false, spatial::kResampleAsk},
        {0, 1e12, 1, false, spatial::kResampleTooMany},
    };
    for (const Case& c : cases) {
        double count = 0;
        EXPECT_EQ(spatial::CheckResampleValues(c.start, c.end, c.step, c.log, count), c.expected)
            << c.start << " " << c.end << " " << c.step;
    }
}

TEST_F(CleaningTest, ResampleInPlaceUndoesInOneStep)
{
    CDrawPolyline* l = Line({{0, 0}, {1000, 1000}});
    const auto before = Snapshot();
    // False changes the line itself, so l stays valid and can be asked for its points: 1000 / 100
    // steps and the start make 11.
    ASSERT_TRUE(CSpatEditFunc(view.get()).ResampleAlongX(l, 0, 1000, 100, false));
    EXPECT_EQ(HeadUndoCode(), 7347);
    EXPECT_EQ(l->GetPointCount(), 11);
    Undo();
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(CleaningTest, ResampleIntoANewLineKeepsTheInput)
{
    CDrawPolyline* l = Line({{0, 0}, {1000, 1000}});
    l->SetAttribute(0, u"A");
    // True leaves the input alone and adds a line: 1000 / 250 steps and the start make 5 points,
    // with the attributes of the input.
    ASSERT_TRUE(CSpatEditFunc(view.get()).ResampleAlongY(l, 0, 1000, 250, true));
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(l->GetPointCount(), 2);
    // Accepts the new line on either side of the input in the list.
    CDrawPolyline* made = lines[0] == l ? lines[1] : lines[0];
    EXPECT_EQ(made->GetPointCount(), 5);
    EXPECT_EQ(made->GetAttribute(0), CString(u"A"));
}

// ---------------------------------------------------------------------------
// The break and trim tool

TEST_F(CleaningTest, TrimToolCutsTheSelectedLineAtTheSnappedPointAndEnds)
{
    spatial::InstallSpatialCommands();
    const BYTE layer = static_cast<BYTE>(doc->GetCurrentLayerId());
    CDrawPolyline* selected = Line({{5000, 5000}, {15000, 5000}}, layer, true);
    Line({{5000, 6000}, {15000, 6000}}, layer);  // the click lands nearer to this one
    doc->PushTool(new CBreakTrimTool(ID_TRIM_POLYLINE));
    CTool* tool = doc->GetTool();
    ASSERT_EQ(tool->GetToolId(), ID_TRIM_POLYLINE);
    // The click at y = 5999 is 1 away from the unselected line and snaps to (8000, 6000), but the
    // cut is made in the selected one. Its pieces measure about 3162 and 7071, so the one towards
    // (15000, 5000) stays, with its first vertex on the snapped point.
    tool->OnLButtonDown(view.get(), MK_LBUTTON, CPoint(8000, 5999));
    EXPECT_EQ(HeadUndoCode(), 7336);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), selected), 0);
    const std::multiset<Seg> expected{Key({8000, 6000}, {15000, 5000}), Key({5000, 6000}, {15000, 6000})};
    EXPECT_EQ(Segments(), expected);  // the longer piece, from the snapped point on
    // The cut happens on the press, but the tool stays current until the release, so that the
    // release still goes to it and not to the tool below.
    ASSERT_EQ(doc->GetTool(), tool);
    tool->OnLButtonUp(view.get(), 0, CPoint(8000, 5999));
    // Asks the document for its current tool, because the pointer taken above belongs to a tool
    // that has just ended.
    EXPECT_NE(doc->GetTool()->GetToolId(), ID_TRIM_POLYLINE);
}

TEST_F(CleaningTest, BreakToolEndsOnARefreshAndOnItsOwnCommand)
{
    spatial::InstallSpatialCommands();
    doc->PushTool(new CBreakTrimTool(ID_BREAK_POLYLINE));
    ASSERT_EQ(doc->GetTool()->GetToolId(), ID_BREAK_POLYLINE);
    // An update of all views takes the tool off, even though nothing was clicked.
    doc->UpdateAllViews(nullptr);
    EXPECT_NE(doc->GetTool()->GetToolId(), ID_BREAK_POLYLINE);

    doc->PushTool(new CBreakTrimTool(ID_BREAK_POLYLINE));
    // Another command reports true and leaves the tool in place; its own command reports false and
    // ends it, so choosing the command again switches the tool off.
    EXPECT_TRUE(doc->GetTool()->OnCommand(view.get(), 1121));
    EXPECT_EQ(doc->GetTool()->GetToolId(), ID_BREAK_POLYLINE);
    EXPECT_FALSE(doc->GetTool()->OnCommand(view.get(), ID_BREAK_POLYLINE));
    EXPECT_NE(doc->GetTool()->GetToolId(), ID_BREAK_POLYLINE);
}

// ---------------------------------------------------------------------------
// Bad networks

TEST_F(CleaningTest, BadLinesTakePartInNothingTheyCannotBeMeasuredFor)
{
    const double nan = std::nan(""), inf = HUGE_VAL;
    SetLogicalTolerance(50);
    Line({{0, 0}, {200, 0}}, 1, true);
    Line({{100, -10}, {100, 200}}, 1, true);
    Line({{nan, 5}, {100, 5}, {150, nan}}, 1, true);
    Line({{50, -100}, {50, inf}}, 1, true);
    Line({{60, 60}, {60, 60}}, 1, true);                 // zero length
    Line({{10, 10}, {10, 10}, {90, 90}, {90, 90}}, 1, true);  // repeated vertices
    Line({{0, 300}, {200, 300}}, 1, true);
    Line({{0, 300}, {200, 300}}, 1, true);               // overlapping collinear lines
    // One object runs all the passes in turn, so each later pass meets what the earlier ones left,
    // bad lines included. Most of the test is that every call returns.
    CSpatEditFunc f(view.get());
    f.CreateLineIntersections();
    f.CreateIntersectionPoints();
    f.TrimOvershoots();
    f.SnapUndershoots();
    f.SnapAllSegments();
    f.RemoveDuplicates(true, true, true);
    f.RemoveByLength(1.0, true);
    for (CDrawPolyline* l : Lines()) {
        // The result is not looked at: a line with NaN or infinite points may be refused or
        // sampled, as long as the call comes back.
        std::vector<DPoint2> out;
        CSpatEditFunc::ResampleSamples(l->GetRealPoints(), l->GetPointCount(), 0, 100, 10, true, out);
    }
    bool nanKept = false;
    for (CDrawPolyline* l : Lines())
        for (const DPoint2& p : LogicalPoints(l)) nanKept = nanKept || std::isnan(p.x) || std::isnan(p.y);
    // NaN differs from itself, so the line cannot be found by comparing points; isnan on each
    // coordinate is used instead.
    EXPECT_TRUE(nanKept);  // the bad line is left as it was, not cut
}
TEST_F(CleaningTest, HugeAndNanLinesSnapAsInTheLiteralWalk)
{
    // Found by fuzzing: the segment from 1e34 rounds the nearest point of
    // (50, 700) to (0, 700), 50 away, though its bounds lie 650 away.
    const double nan = std::nan("");
    const std::vector<Pts> net{{{700, 700}, {700, 700}}, {{700, 700}, {700, 700}}, {{700, 0}, {50, 700}},
                               {{nan, nan}, {nan, nan}}, {{nan, nan}, {nan, nan}}, {{1.0384593717069654e+34, 700}, {700, 700}}};
    for (const bool snap : {false, true})
        ExpectFastWalkEqualsLiteral(snap, [&] {
            Reset();
            // 196 lies between the two distances named above: at 50 the literal walk takes the end
            // as near enough, while a fast walk that trusted the bounds at 650 would pass over it
            // and give another result.
            SetLogicalTolerance(196);
            for (const Pts& p : net) Line(p);
        });
}
TEST_F(CleaningTest, OverlappingCopiesAreNotCutIntoSlivers)
{
    // Found by fuzzing: two lines share a segment that a third crosses; the
    // copies were cut a rounding apart and their pieces, nearly on one line,
    // crossed again and again (1099 pieces; 6864 with two more lines).
    const std::vector<Pts> net{{{1110, 1010}, {530, 780}, {1110, 1030}},
                               {{520, 1140}, {1110, 1010}, {530, 780}},
                               {{1150, 1010}, {520, 1160}, {1060, 1110}, {1010, 970}, {1050, 1100}},
                               {{670, 1110}, {1060, 1110}, {1010, 970}, {1050, 450}, {450, 490}, {670, 1110}},
                               {{420, 90}, {470, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}};
    // The first two lines share the stretch from (1110, 1010) to (530, 780), and the next two the
    // one from (1060, 1110) to (1010, 970). All are selected, so all take part.
    for (const Pts& p : net) Line(p, 1, true);
    CSpatEditFunc(view.get()).CreateLineIntersections();
    const auto lines = Lines();
    // A loose limit, far above the five lines put in and far below the 1099 pieces named above, so
    // small changes in where cuts fall do not upset it. The length check then catches single
    // slivers that the count would let through.
    EXPECT_LT(lines.size(), 60u);
    for (CDrawPolyline* l : lines) EXPECT_GT(l->GetLength(), 1e-6);
}
