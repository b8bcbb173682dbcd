// Point chains and the endpoint operations of the clean-up passes.
#include "RasterTestSupport.h"

#include "raster/vectorize/RasterVectorProcessing.h"

#include <plotix_geom/PolyRoutines.h>

using RVP = CRasterVectorProcessing;

// Each row fills a list with earlier chains, feeds in the pending points and commits. A commit
// either appends one chain with exactly those points or leaves the count alone, and the two
// outcomes treat the pending buffer differently.
TEST(PointChains, CommitRulesAndPendingBuffer)
{
    struct Case {
        const char* name;
        std::vector<Chain> before;
        Chain pending;
        bool makesChain;
    };
    // The refused rows are a lone point, a path ending where it began, and a two-point segment
    // already stored in either direction. The last three mark the limit of the duplicate test:
    // three points that begin with a stored segment, or a segment lying on a longer stored chain,
    // still make a new chain.
    const Case cases[] = {
        {"one point", {}, {{1, 1}}, false},
        {"returns to its start", {}, {{1, 1}, {2, 1}, {1, 1}}, false},
        {"same segment reversed", {{{1, 1}, {2, 1}}}, {{2, 1}, {1, 1}}, false},
        {"same segment again", {{{1, 1}, {2, 1}}}, {{1, 1}, {2, 1}}, false},
        {"three points after the segment", {{{1, 1}, {2, 1}}}, {{1, 1}, {2, 1}, {3, 1}}, true},
        {"segment after a longer chain", {{{1, 1}, {2, 1}, {3, 1}}}, {{2, 1}, {1, 1}}, true},
        {"first segment", {}, {{1, 1}, {2, 1}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVectorResultList list;
        Fill(list, c.before);
        for (auto [x, y] : c.pending) list.AddPending(CPoint(x, y));
        list.CommitPending();
        // An ASSERT, because the check below reads the last slot and needs the count to be right.
        ASSERT_EQ(list.GetCount(), static_cast<int>(c.before.size()) + (c.makesChain ? 1 : 0));
        if (c.makesChain) {
            EXPECT_EQ(Points(*list.GetAt(list.GetCount() - 1)), c.pending);
            EXPECT_EQ(list.m_pending.GetSize(), static_cast<INT_PTR>(c.pending.size()));  // kept after a commit
        } else {
            // A refused commit drops its points, while an accepted one leaves them in the buffer.
            EXPECT_TRUE(list.m_pending.IsEmpty());
        }
    }
}

TEST(PointChains, SlotsAndAppending)
{
    CVectorResultList list;
    // An index past the end gives null, here even on an empty list.
    EXPECT_EQ(list.GetAt(0), nullptr);
    Fill(list, {{{0, 0}, {1, 0}, {2, 0}}});
    EXPECT_EQ(list.GetAt(1), nullptr);
    list.SetAt(1, reinterpret_cast<CVectorResultItem*>(0x10));  // outside the slots: ignored
    EXPECT_EQ(list.GetCount(), 1);

    CArray<CPoint> out;
    // The flag asks for the points from last to first. They are copied out in that order and the
    // chain itself keeps its own.
    list.GetAt(0)->AppendPointsTo(out, true);
    Chain appended;
    for (const CPoint& p : out.vec()) appended.emplace_back(p.x, p.y);
    EXPECT_EQ(appended, (Chain{{2, 0}, {1, 0}, {0, 0}}));
    EXPECT_EQ(Points(*list.GetAt(0)), (Chain{{0, 0}, {1, 0}, {2, 0}}));

    // the double-precision pair for spatial editing
    CVectorResultListDouble doubles;
    auto* chain = new CVectorResultItemDouble;
    for (double x : {0.5, 1.5, 2.5}) chain->m_points.Add(DPoint2(x, -x));
    doubles.Add(chain);
    // The list holds this same object and not a copy, so a reversal made through the pointer shows
    // in GetAt(0).
    chain->Reverse();
    EXPECT_EQ(doubles.GetAt(0)->GetFirstPoint(), DPoint2(2.5, -2.5));
    EXPECT_EQ(doubles.GetAt(1), nullptr);
    CArray<DPoint2> backwards;
    // The stored order is now 2.5, 1.5, 0.5, so appending backwards starts at 0.5.
    chain->AppendPointsTo(backwards, true);
    EXPECT_EQ(backwards.GetAt(0), DPoint2(0.5, -0.5));
    EXPECT_EQ(chain->GetLastPoint(), DPoint2(0.5, -0.5));
}

TEST(EndpointOperations, JoinKeepsTheFarEndInPlace)
{
    // A-B-P with P-Q-R, and P-B-A with R-Q-P.
    struct Case {
        Chain chain, other, expected;
    };
    // The shared point (2,0) is kept once, so 3 + 3 points give 5. In the first row the other
    // chain goes on after it, in the second it goes in front, and (0,0) stays first or last as it
    // was.
    const Case cases[] = {
        {{{0, 0}, {1, 0}, {2, 0}}, {{2, 0}, {3, 0}, {4, 0}}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}}},
        {{{2, 0}, {1, 0}, {0, 0}}, {{4, 0}, {3, 0}, {2, 0}}, {{4, 0}, {3, 0}, {2, 0}, {1, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        CVectorResultList list;
        Fill(list, {c.chain, c.other});
        RVP::JoinChainsAt(list, list.GetAt(0), list.GetAt(1), CPoint(2, 0));
        EXPECT_EQ(Points(*list.GetAt(0)), c.expected);
        // The absorbed chain leaves a null slot and the count stays 2, so slot numbers held
        // elsewhere stay valid but loops over the slots must expect null.
        EXPECT_EQ(list.GetAt(1), nullptr);
        EXPECT_EQ(list.GetCount(), 2);
    }
}

TEST(EndpointOperations, JunctionsNeedThreeEnds)
{
    CVectorResultList list;
    // Chain ends per point: (5,0) has two, (9,0) has three, and (0,0), (9,5) and (12,3) have one
    // each.
    Fill(list, {{{0, 0}, {5, 0}}, {{5, 0}, {9, 0}}, {{9, 0}, {9, 5}}, {{9, 0}, {12, 3}}});
    std::vector<CPoint> junctions;
    RVP::FindJunctionPoints(list, junctions);
    ASSERT_EQ(junctions.size(), 1u);  // (5,0) joins two chains only
    EXPECT_EQ(junctions[0], CPoint(9, 0));
    EXPECT_TRUE(RVP::IsJunctionPoint(junctions, CPoint(9, 0)));
    EXPECT_FALSE(RVP::IsJunctionPoint(junctions, CPoint(5, 0)));

    // The sole chain at a point: one other chain, not two.
    EXPECT_EQ(RVP::FindSoleChainAt(list, list.GetAt(0), CPoint(5, 0)), list.GetAt(1));
    // Slots 2 and 3 both start at (9,0), so no single chain can be picked and the result is null.
    // At (0,0) it is null because only the asking chain ends there.
    EXPECT_EQ(RVP::FindSoleChainAt(list, list.GetAt(1), CPoint(9, 0)), nullptr);
    EXPECT_EQ(RVP::FindSoleChainAt(list, list.GetAt(0), CPoint(0, 0)), nullptr);
}

TEST(EndpointOperations, NearestEndTiesAndRefusals)
{
    struct Case {
        const char* name;
        std::vector<Chain> chains;  // slot 0 is the chain whose first point snaps
        int tolerance;
        int expectedSlot;  // -1: none
        // The index of the point within the found chain. It is -1 when no end was in reach, but
        // keeps the earlier candidate's 0 when a touching end cancels the search, so the returned
        // pointer is what tells success.
        int expectedIndex;
    };
    const Chain longChain = {{10, 10}, {11, 10}, {12, 10}, {13, 10}, {14, 10}};
    // Distances are taken from (10,10). In the first row (8,10) and (10,12) are both 2 away and
    // the later slot wins. In the first short row (13,10) is 3 from the snapping end but 1 from
    // the other end, so it is refused; in the second, (8,10) is 2 against 8 and is accepted.
    const Case cases[] = {
        {"later slot wins a tie",
         {longChain, {{8, 10}, {7, 10}, {6, 10}, {5, 10}}, {{10, 12}, {10, 13}, {10, 14}, {10, 15}}},
         3, 2, 0},
        {"nearer end wins",
         {longChain, {{7, 10}, {6, 10}, {5, 10}, {4, 10}}, {{9, 9}, {9, 7}, {9, 6}, {9, 5}}},
         3, 2, 0},
        {"beyond the tolerance", {longChain, {{6, 10}, {5, 10}, {4, 10}, {3, 10}}}, 3, -1, -1},
        {"first point wins a tie with the last",
         {longChain, {{10, 12}, {11, 12}, {12, 12}, {10, 8}}}, 3, 1, 0},
        {"the last point when nearer",
         {longChain, {{4, 4}, {5, 4}, {6, 4}, {9, 10}}}, 3, 1, 3},
        {"an end already touching: null even after a candidate",
         {longChain, {{8, 10}, {7, 10}, {6, 10}, {5, 10}}, {{10, 10}, {10, 20}}}, 3, -1, 0},
        {"short chain: the other end nearer refuses",
         {{{10, 10}, {12, 10}}, {{13, 10}, {13, 14}}}, 3, -1, -1},
        {"short chain: the snapping end nearer accepts",
         {{{10, 10}, {16, 10}}, {{8, 10}, {8, 14}}}, 3, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVectorResultList list;
        Fill(list, c.chains);
        // A value no row expects, so a match proves that the search wrote the index.
        int index = 99;
        CVectorResultItem* found = RVP::FindNearestEnd(list, list.GetAt(0), true, index, c.tolerance);
        EXPECT_EQ(found, c.expectedSlot < 0 ? nullptr : list.GetAt(c.expectedSlot));
        EXPECT_EQ(index, c.expectedIndex);
    }
}

TEST(EndpointOperations, NextChainBySmallestClockwiseTurn)
{
    // Arriving at (10,10) from (0,10), heading right.
    CArray<CVectorResultItem*> chainSlots;
    // The slot array holds bare pointers, so this vector keeps the chains alive until the test
    // ends.
    std::vector<std::unique_ptr<CVectorResultItem>> owned;
    const std::vector<Chain> chains = {
        {{10, 10}, {0, 10}},   // straight back: excluded
        {{10, 10}, {10, 20}},  // down (y grows downwards)
        {{10, 10}, {20, 10}},  // straight on
        {{10, 10}, {10, 0}},   // up
        {{10, 10}, {10, 30}},  // down again: a tie, the lower slot kept
        {{11, 10}, {10, 0}},   // does not start at the point
    };
    for (const Chain& c : chains) {
        owned.emplace_back(MakeChain(c));
        chainSlots.Add(owned.back().get());
    }
    int index = -7;
    CVectorResultItem* next = RVP::FindNextChainByTurn(chainSlots, CPoint(10, 10), CPoint(0, 10), index);
    // Turns measured clockwise from the way back, with y growing downwards:
    // down 90, straight on 180, up 270 degrees.
    EXPECT_EQ(GetAngleFull(0, 10, 10, 10, 10, 20, true), 90.0);
    // The arguments are the point come from, the corner and the point gone to, as x and y pairs.
    EXPECT_EQ(GetAngleFull(0, 10, 10, 10, 10, 0, true), 270.0);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(next, chainSlots.GetAt(1));

    // An emptied slot is passed over, and slot 4 with the same 90 degree turn takes its place.
    chainSlots.SetAt(1, nullptr);
    int again = -7;
    next = RVP::FindNextChainByTurn(chainSlots, CPoint(10, 10), CPoint(0, 10), again);
    EXPECT_EQ(again, 4);

    // With no chain starting at the point the index is left untouched, unlike FindNearestEnd,
    // which sets it to -1.
    int none = -7;
    EXPECT_EQ(RVP::FindNextChainByTurn(chainSlots, CPoint(50, 50), CPoint(0, 10), none), nullptr);
    EXPECT_EQ(none, -7);
}
