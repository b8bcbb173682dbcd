// Picking through the bounds index of long lists: the index must give the
// picks of a scan while objects move, appear, go and change order behind
// its back.
#include "ObjectFakes.h"
#include "objects/PickIndex.h"

#include <plotix_geom/PolyRoutines.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <random>

using namespace objtest;

namespace {

// A bare object whose bounds the test sets; it measures to its bounds'
// centre like every object that is not a line.
class Box : public CDrawObject {
public:
    Box(BYTE layer, CRect bounds)
    {
        m_nLayer = layer;
        m_rcBounds = bounds;
        m_nType = VTOBJ_MARKER;
    }
    CDrawObject* Clone() const override { return new Box(*this); }
    void Project(const PositionLib::CoordinateSystemTransformer&) override {}
    void RecalcBounds() override {}
    void Draw(GraphicsPX&) override {}
    const DPoint2* GetLogicalPoints() const override { return nullptr; }
    const DPoint2* GetRealPoints() const override { return nullptr; }
};

// The pick by definition: among the objects whose bounds meet the pick box,
// the nearest segment of a line or polygon (every segment measured), the
// nearest bounds centre of anything else, the upper one on ties.
CDrawObject* ScanPick(const CDisplayList& list, CPoint p)
{
    const CRect r(p.x - 10000, p.y - 10000, p.x + 10000, p.y + 10000);
    const DPoint2 c(p.x, p.y);
    CDrawObject* best = nullptr;
    double bestDist = 0;
    for (POSITION pos = list.GetTailPosition(); pos;) {
        CDrawObject* obj = list.GetPrev(pos);
        if (!obj->IsInRect(r, true)) continue;
        double d = DBL_MAX;
        if (obj->Type() == VTOBJ_POLYLINE || obj->Type() == VTOBJ_POLYGON) {
            const CDrawObject* cobj = obj;
            const DPoint2* pts = cobj->GetLogicalPoints();
            for (int i = 0; i + 1 < obj->GetPointCount(); ++i) {
                const double s = PtLineSegDist(c, pts[i], pts[i + 1]);
                if (s < d) d = s;
            }
        } else {
            const CRect b = obj->GetBounds();
            const double dx = (b.left + double(b.right)) / 2 - p.x, dy = (b.top + double(b.bottom)) / 2 - p.y;
            d = dx * dx + dy * dy;
        }
        if (!best || d < bestDist) {
            best = obj;
            bestDist = d;
        }
    }
    return best;
}

class PickIndexTest : public ObjectTest {
protected:
    CDisplayList& list = doc.list;
    std::mt19937 rng{11};
    int Coord(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    CRect RandomBounds()
    {
        const int x = Coord(0, 1000000), y = Coord(0, 1000000);
        return CRect(x, y, x + Coord(0, 30000), y + Coord(0, 30000));
    }
    // A random walk of n vertices from a random start.
    CDrawPolyline* RandomLine(int n)
    {
        std::vector<DPoint2> pts;
        DPoint2 at(Coord(0, 1000000), Coord(0, 1000000));
        for (int i = 0; i < n; ++i) {
            pts.push_back(at);
            at += DPoint2(Coord(-15000, 15000), Coord(-15000, 15000));
        }
        return Line(pts);
    }
    CDrawObject* RandomObject()
    {
        POSITION pos = list.m_ObList.FindIndex(Coord(0, list.GetCount() - 1));
        return static_cast<CDrawObject*>(list.m_ObList.GetAt(pos));
    }
    // For each case, the layers hidden and locked as it says, then picks
    // where `where` says, each the pick of a scan.
    struct LayerCase {
        const char* what;
        BYTE hidden, locked;
    };
    void PicksAsAScan(std::initializer_list<LayerCase> cases, int picks, const std::function<CPoint(int)>& where)
    {
        for (const LayerCase& c : cases) {
            SCOPED_TRACE(c.what);
            for (BYTE id : {1, 2, 3}) {
                doc.Layer(id).m_Visible = id != c.hidden;
                doc.Layer(id).m_Locked = id == c.locked;
            }
            for (int pick = 0; pick < picks; ++pick) {
                const CPoint p = where(pick);
                ASSERT_EQ(list.FindObjectAtPoint(nullptr, p), ScanPick(list, p)) << "pick " << pick;
            }
        }
    }
};

TEST_F(PickIndexTest, AnswersOnlyWhileTheListAndTheBoundsStandAsBuilt)
{
    for (int i = 0; i < 300; ++i) list.AddTail(new Box(1, CRect(i * 100, 0, i * 100 + 50, 50)));
    plotix::PickIndex index;
    std::vector<CDrawObject*> found;
    // The first query of a state scans, the second builds.
    EXPECT_FALSE(index.Candidates(list, CRect(0, 0, 10, 10), found));
    EXPECT_TRUE(index.Candidates(list, CRect(0, 0, 10, 10), found));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], list.GetFirstObject());
    EXPECT_TRUE(index.Candidates(list, CRect(0, 0, 120, 10), found));
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], list.GetNextObject(list.GetFirstObject()));  // from the top

    // Bounds moved by an object itself: no list call, yet the index knows.
    list.GetLastObject()->m_rcBounds = CRect(0, 0, 5, 5);
    EXPECT_FALSE(index.IsCurrent(list));
    // The same bounds again are no change.
    index.Build(list);
    list.GetLastObject()->m_rcBounds = CRect(0, 0, 5, 5);
    EXPECT_TRUE(index.IsCurrent(list));

    // Membership and order count, even when the count and the ends stay.
    CDrawObject* second = list.GetNextObject(list.GetFirstObject());
    CDrawObject* third = list.GetNextObject(second);
    list.RemoveObject(second);
    EXPECT_FALSE(index.IsCurrent(list));
    list.InsertAfter(second, third);
    EXPECT_FALSE(index.IsCurrent(list));
}

TEST_F(PickIndexTest, PicksFollowObjectsMovedBehindTheIndex)
{
    // A long list of lines; the picks build the index.
    std::vector<CDrawPolyline*> lines;
    for (int i = 0; i < 400; ++i) {
        const double x = 100000.0 * (i % 20), y = 100000.0 * (i / 20);
        lines.push_back(Line({{x, y}, {x + 50000, y + 50000}}));
        list.AddTail(lines.back());
    }
    CDrawPolyline* moved = lines[0];
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list.FindObjectAtPoint(nullptr, CPoint(25000, 25000)), moved);

    // The line moves as a tool moves it: its points, then its bounds; the
    // list hears nothing of it.
    moved->Transform(DMat2(1, 0, 0, 1, 5000000, 5000000));
    moved->RecalcBounds();
    EXPECT_EQ(list.FindObjectAtPoint(nullptr, CPoint(5025000, 5025000)), moved);
    EXPECT_EQ(list.FindObjectAtPoint(nullptr, CPoint(5025000, 5025000)), moved);  // now from a fresh index
    EXPECT_EQ(list.FindObjectAtPoint(nullptr, CPoint(25000, 25000)), nullptr);

    // A line that is no longer selectable by rectangle is passed by at once.
    lines[1]->m_bRectSelectable = 0;
    EXPECT_EQ(list.FindObjectAtPoint(nullptr, CPoint(125000, 25000)), nullptr);
}

TEST_F(PickIndexTest, GivesThePicksOfAScanThroughEdits)
{
    for (int i = 0; i < 600; ++i) list.AddTail(new Box(1, RandomBounds()));
    // Rounds of picks between edits of every kind that reaches the index;
    // the picks look where the last edit was too.
    std::vector<CPoint> edited;
    const auto centre = [](const CRect& r) { return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); };
    for (int round = 0; round < 60; ++round) {
        std::vector<CPoint> picks = edited;
        for (int pick = 0; pick < 20; ++pick) picks.emplace_back(Coord(0, 1030000), Coord(0, 1030000));
        for (const CPoint& p : picks)
            ASSERT_EQ(list.FindObjectAtPoint(nullptr, p), ScanPick(list, p)) << "round " << round;
        edited.clear();
        switch (round % 5) {
        case 0: {  // moved in place
            CDrawObject* obj = RandomObject();
            edited.push_back(centre(obj->GetBounds()));
            obj->m_rcBounds = RandomBounds();
            edited.push_back(centre(obj->GetBounds()));
            break;
        }
        case 1: list.AddTail(new Box(1, RandomBounds())); break;
        case 2: list.DeleteObject(RandomObject()); break;
        case 3: {  // to the front: ties go to it now
            CDrawObject* obj = RandomObject();
            list.DeselectAll();
            obj->Select(false);
            list.MoveSelectedToFront();
            list.DeselectAll();
            break;
        }
        case 4: {  // a copy right on top of another object
            CDrawObject* obj = RandomObject();
            list.AddHead(new Box(1, obj->GetBounds()));
            break;
        }
        }
    }
}

TEST_F(PickIndexTest, PicksFollowVerticesMovedInsideUnchangedBounds)
{
    for (int i = 0; i < 300; ++i) {
        const double x = 200000.0 * (i % 20), y = 200000.0 * (i / 20);
        list.AddTail(Line({{x, y}, {x + 100000, y}, {x + 100000, y + 100000}, {x, y + 100000}}));
    }
    // Two lines with the same bounds: one along the top and right edges of
    // a square, one along the bottom edge in 16 segments and back across.
    const double y0 = 5000000;
    std::vector<DPoint2> bottom;
    for (int i = 0; i <= 16; ++i) bottom.emplace_back(6250.0 * i, y0);
    bottom.emplace_back(0, y0 + 100000);
    auto* edges = Line({{0, y0 + 100000}, {100000, y0 + 100000}, {100000, y0}});
    auto* across = Line(bottom);
    list.AddTail(edges);
    list.AddTail(across);
    const CRect edgesBounds = edges->GetBounds(), acrossBounds = across->GetBounds();
    // Near the top right corner, where the vertices below will go.
    const CPoint p(90000, static_cast<int>(y0) + 90000);
    const auto expectPicks = [&](CDrawObject* expected, const char* what) {
        EXPECT_EQ(edges->GetBounds(), edgesBounds) << what;
        EXPECT_EQ(across->GetBounds(), acrossBounds) << what;
        // A scan, a rebuild, then the index.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(list.FindObjectAtPoint(nullptr, p), expected) << what << ", pick " << i;
    };
    expectPicks(edges, "as drawn");

    // A vertex of the bottom run written through the points, right under the pick.
    across->GetLogicalPoints()[2] = DPoint2(p.x, p.y);
    expectPicks(across, "vertex written");
    across->SetPoints(bottom.data(), bottom.data(), static_cast<int>(bottom.size()), nullptr);
    expectPicks(edges, "points set back");
    // The bottom run moved up through the pick by a matrix.
    across->Transform(DMat2(1, 0, 0, 1, 0, 90000));
    expectPicks(across, "transformed");
}

TEST_F(PickIndexTest, GivesTheNearestLineOfAScanThroughEdits)
{
    // Random walks of 30 vertices (several pieces each), a few markers, and
    // a line the index cannot box (a vertex that is not finite), one of
    // no length; copies on top tie with the lines below them.
    for (int i = 0; i < 500; ++i) list.AddTail(RandomLine(30));
    for (int i = 0; i < 40; ++i) list.AddTail(new Box(1, RandomBounds()));
    CDrawPolyline* odd = RandomLine(30);
    odd->GetLogicalPoints()[7] = DPoint2(std::nan(""), 0);
    list.AddTail(odd);
    list.AddTail(Line({{500000, 500000}, {500000, 500000}}));
    for (int round = 0; round < 60; ++round) {
        for (int pick = 0; pick < 30; ++pick) {
            const CPoint p(Coord(0, 1030000), Coord(0, 1030000));
            ASSERT_EQ(list.FindObjectAtPoint(nullptr, p), ScanPick(list, p)) << "round " << round;
        }
        // Every third round a line changes, bounds kept, between picks.
        if (round % 3 == 0) {
            for (int k = 0; k < 20; ++k) {
                auto* line = dynamic_cast<CDrawPolyline*>(RandomObject());
                if (!line || line->GetPointCount() < 3) continue;
                const CRect b = line->GetBounds();
                line->GetLogicalPoints()[1] = DPoint2(Coord(b.left, b.right), Coord(b.top, b.bottom));
                break;
            }
        }
        if (round % 3 == 1) list.AddTail(RandomLine(30));
        if (round % 3 == 2) list.AddTail(RandomObject()->Clone());  // ties go to the copy on top
    }
}

TEST_F(PickIndexTest, GivesThePicksOfAScanOverLayersHiddenAndLocked)
{
    // Thousands of lines of 2 to 120 vertices and polygons, on three
    // layers, far beyond where floats hold whole numbers; a stack of copies
    // on the upper layer over one on the lower, and some lines that are not
    // selectable by rectangle. The picks land anywhere, on vertices (ties at
    // no distance) and on the stack.
    const auto walk = [&](int n, double x, double y) {
        std::vector<DPoint2> pts;
        for (int i = 0; i < n; ++i) {
            pts.emplace_back(x, y);
            x += Coord(-15000, 15000);
            y += Coord(-15000, 15000);
        }
        return pts;
    };
    constexpr int kFar = 40000000;
    const auto spot = [&] { return static_cast<double>(Coord(kFar, kFar + 1000000)); };
    for (int i = 0; i < 3000; ++i) {
        const BYTE layer = static_cast<BYTE>(1 + i % 3);
        std::vector<DPoint2> pts = walk(Coord(2, 120), spot(), spot());
        if (i % 10 == 9) {
            pts.push_back(pts.front());
            list.AddTail(Polygon(pts, layer));
        } else {
            list.AddTail(Line(pts, layer));
        }
        if (i % 50 == 7) list.GetLastObject()->m_bRectSelectable = 0;
    }
    const std::vector<DPoint2> stacked = walk(40, kFar + 500000, kFar + 500000);
    list.AddTail(Line(stacked, 1));
    for (int i = 0; i < 12; ++i) list.AddTail(Line(stacked, 3));

    const auto vertex = [&] {
        const CDrawObject* obj = RandomObject();
        const DPoint2& v = obj->GetLogicalPoints()[Coord(0, obj->GetPointCount() - 1)];
        return CPoint(static_cast<LONG>(v.x), static_cast<LONG>(v.y));
    };
    PicksAsAScan({{"all shown", 0, 0}, {"upper layer hidden", 3, 0}, {"middle locked", 0, 2},
                  {"upper locked, lower hidden", 1, 3}},
                 150, [&](int pick) {
                     if (pick % 10 == 1)
                         return CPoint(static_cast<LONG>(stacked[5].x) + 300, static_cast<LONG>(stacked[5].y));
                     return pick % 3 == 0 ? vertex() : CPoint(static_cast<LONG>(spot()), static_cast<LONG>(spot()));
                 });
}

TEST_F(PickIndexTest, GivesThePicksOfAScanWhereNoSegmentMeetsThePickBox)
{
    // Square rings around the picks, three to a centre (16,000 to 250,000
    // units out, one per layer), so that the pick box meets their bounds
    // but none of their segments and the nearest lies outside it. Copies on
    // top tie with the rings below; some rings are not selectable by
    // rectangle; markers and a line of no length lie among them.
    const auto ring = [&](double x, double y, double half, int cuts) {
        std::vector<DPoint2> pts;
        const DPoint2 corners[] = {{x - half, y - half}, {x + half, y - half}, {x + half, y + half}, {x - half, y + half}};
        for (int side = 0; side < 4; ++side)
            for (int k = 0; k < cuts; ++k) {
                const DPoint2 &from = corners[side], &to = corners[(side + 1) % 4];
                const double t = double(k) / cuts;
                pts.emplace_back(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t);
            }
        pts.push_back(corners[0]);
        return pts;
    };
    std::vector<CPoint> centres;
    for (int i = 0; i < 150; ++i) {
        const CPoint c(Coord(0, 3000000), Coord(0, 3000000));
        centres.push_back(c);
        const int half = Coord(16000, 60000);
        for (BYTE layer : {1, 2, 3}) {
            // 1 to 40 segments a side: a line of 4 to 160 segments
            list.AddTail(Line(ring(c.x, c.y, half * (1 << (layer - 1)), Coord(1, 40)), layer));
            if (i % 9 == 4) list.GetLastObject()->m_bRectSelectable = 0;
        }
        if (i % 5 == 0) list.AddTail(RandomObject()->Clone());
        if (i % 7 == 0) list.AddTail(new Box(2, CRect(c.x - 20000, c.y + 30000, c.x - 19000, c.y + 90000)));
    }
    const DPoint2 dot(centres[3].x, centres[3].y + 12000);
    list.AddTail(Line({dot, dot}));
    PicksAsAScan({{"all shown", 0, 0}, {"inner hidden", 1, 0}, {"inner locked, middle hidden", 2, 1},
                  {"outer hidden", 3, 0}},
                 200, [&](int) {
                     const CPoint& at = centres[static_cast<std::size_t>(Coord(0, static_cast<int>(centres.size()) - 1))];
                     return CPoint(at.x + Coord(-5000, 5000), at.y + Coord(-5000, 5000));
                 });
}

}  // namespace

TEST_F(PickIndexTest, ALineOutsideThePickBoxYetNearerThanACornerWins)
{
    // Filler far away makes the list long enough for the index.
    for (int i = 0; i < 300; ++i) list.AddTail(new Box(1, CRect(5000000 + i * 100, 0, 5000000 + i * 100 + 50, 50)));
    const CPoint p(100000, 100000);
    // A line reaching into the corner of the pick box, about 12,700 units
    // from the point, and a long bent line whose bounds cover the point but
    // none of whose segments meets the box: its nearest lies 10,500 units
    // away, so it is the nearer one.
    CDrawPolyline* corner = Line({DPoint2(109000, 109000), DPoint2(140000, 140000)});
    std::vector<DPoint2> along;
    for (int i = 0; i <= 10; ++i) along.emplace_back(i * 30000, 89500);
    along.emplace_back(300000, 300000);
    CDrawPolyline* bent = Line(along);
    list.AddTail(bent);
    list.AddTail(corner);
    for (int i = 0; i < 3; ++i) {  // a scan, then the index built and asked
        EXPECT_EQ(list.FindObjectAtPoint(nullptr, p), bent) << "pick " << i;
        EXPECT_EQ(ScanPick(list, p), bent);
    }
}

TEST_F(PickIndexTest, LinesThatMeasureNothingGiveTheUpperOneAsAScanDoes)
{
    // Filler far away makes the list long enough for the index, and a line
    // beyond the floats' range makes the tree's box endless.
    for (int i = 0; i < 300; ++i) list.AddTail(new Box(1, CRect(5000000 + i * 100, 0, 5000000 + i * 100 + 50, 50)));
    list.AddTail(Line({DPoint2(1e39, 1e39), DPoint2(2e39, 1e39)}));
    // Two lines over the pick whose every vertex turned out not a number:
    // no segment measures, yet their bounds meet the pick box.
    const CPoint p(100000, 100000);
    CDrawPolyline* lower = Line({DPoint2(50000, 50000), DPoint2(150000, 150000)});
    CDrawPolyline* upper = Line({DPoint2(60000, 140000), DPoint2(140000, 60000)});
    for (CDrawPolyline* line : {lower, upper}) {
        list.AddTail(line);
        for (int i = 0; i < line->GetPointCount(); ++i) line->GetLogicalPoints()[i] = DPoint2(std::nan(""), std::nan(""));
    }
    for (int i = 0; i < 3; ++i) {  // a scan, then the index built and asked
        EXPECT_EQ(list.FindObjectAtPoint(nullptr, p), ScanPick(list, p)) << "pick " << i;
        EXPECT_EQ(ScanPick(list, p), upper);
    }
}
