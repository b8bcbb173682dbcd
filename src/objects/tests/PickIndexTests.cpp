// Picking through the bounds index of long lists: the index must give the
// picks of a scan while objects move, appear, go and change order behind
// its back.
#include "ObjectFakes.h"
#include "objects/PickIndex.h"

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
// the nearest bounds centre, the upper one on ties.
CDrawObject* ScanPick(const CDisplayList& list, CPoint p)
{
    const CRect r(p.x - 10000, p.y - 10000, p.x + 10000, p.y + 10000);
    CDrawObject* best = nullptr;
    double bestDist = 0;
    for (POSITION pos = list.GetTailPosition(); pos;) {
        CDrawObject* obj = list.GetPrev(pos);
        if (!obj->IsInRect(r, true)) continue;
        const CRect b = obj->GetBounds();
        const double dx = (b.left + double(b.right)) / 2 - p.x, dy = (b.top + double(b.bottom)) / 2 - p.y;
        if (!best || dx * dx + dy * dy < bestDist) {
            best = obj;
            bestDist = dx * dx + dy * dy;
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
    CDrawObject* RandomObject()
    {
        POSITION pos = list.m_ObList.FindIndex(Coord(0, list.GetCount() - 1));
        return static_cast<CDrawObject*>(list.m_ObList.GetAt(pos));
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

}  // namespace
