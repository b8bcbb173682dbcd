// Tracing of thinned matrices into chains, and the clean-up passes.
#include "RasterTestSupport.h"

#include "raster/vectorize/RasterVectorProcessing.h"

#include <commonlib/Exception.h>

namespace {

// Uses a fresh processor and list for each call, so no state passes between cases. Without a gauge
// the tracing runs with a null m_pProgress.
std::vector<Chain> Trace(ByteMatrix& m, CProgressGauge* gauge = nullptr)
{
    CRasterVectorProcessing rvp;
    rvp.m_pProgress = gauge;
    CVectorResultList list;
    rvp.TraceLines(m, list);
    return Slots(list);
}

// True for the eight neighbours of a pixel, diagonals included, and false for the pixel itself.
bool Touch(std::pair<int, int> a, std::pair<int, int> b)
{
    return std::abs(a.first - b.first) <= 1 && std::abs(a.second - b.second) <= 1 && a != b;
}

}  // namespace

TEST(Tracing, StrokesBecomeChains)
{
    struct Case {
        const char* name;
        std::vector<std::string> art;
        // Points are (x, y) in matrix coordinates. The frame shifts the drawing by two, so its top
        // left character is (2,2). The order of chains and of points within them is compared too.
        std::vector<Chain> expected;
    };
    // In the fourth case the topmost ink is (4,2), the middle of the stroke, yet one chain from
    // (2,4) to (6,4) is expected: the two halves are joined, with the start pixel in it once.
    const Case cases[] = {
        {"no ink", {".....", "....."}, {}},
        {"isolated pixel", {"..#..", "....."}, {}},
        {"straight stroke, from its left end", {"#####"}, {{{2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}}}},
        {"start pixel inside the stroke: traced both ways",
         {"..#..", ".#.#.", "#...#"},
         {{{2, 4}, {3, 3}, {4, 2}, {5, 3}, {6, 4}}}},
        // The bar stops at the junction (4,2) and at (5,2), which touches the
        // stem diagonally; the stem starts below the junction.
        {"T",
         {"#####", "..#..", "..#.."},
         {{{2, 2}, {3, 2}, {4, 2}}, {{4, 2}, {5, 2}}, {{5, 2}, {6, 2}}, {{4, 3}, {4, 4}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = FromArt(c.art);
        EXPECT_EQ(Trace(*m), c.expected);
    }
}

TEST(Tracing, IsolatedPixelKeepsItsValueAndNoInkShowsTheText)
{
    GaugeFixture g;
    auto m = FromArt({".....", "..#..", "....."});
    EXPECT_TRUE(Trace(*m, g.gauge.get()).empty());
    // Row 1, column 2 of the drawing is row 3, column 4 of the matrix. The pixel yields no chain
    // and must still be ink afterwards.
    EXPECT_EQ(m->RowPtr(3)[4], 0);
    EXPECT_TRUE(g.Showed("Vectorizing Objects..."));
}

TEST(Tracing, RingYieldsOneOpenChainWithNeighbouringEnds)
{
    auto m = FromArt({".###.", "#...#", "#...#", "#...#", ".###."});
    const auto chains = Trace(*m);
    ASSERT_EQ(chains.size(), 1u);
    // The ring has 3 + 2 + 2 + 2 + 3 = 12 ink pixels and each appears once. The first point is not
    // repeated at the end, so the chain is open although its ends touch.
    EXPECT_EQ(chains[0].size(), 12u);
    EXPECT_TRUE(Touch(chains[0].front(), chains[0].back()));
}

TEST(Tracing, TAndForkMeetAtTheirJunctionAfterSnapAndCombine)
{
    struct Case {
        const char* name;
        std::vector<std::string> art;
        std::pair<int, int> junction;
    };
    const Case cases[] = {
        {"T", {"#####", "..#..", "..#.."}, {4, 2}},
        {"fork", {"#...#", ".#.#.", "..#..", "..#..", "..#.."}, {4, 4}},
        {"X", {"#...#", ".#.#.", "..#..", ".#.#.", "#...#"}, {4, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = FromArt(c.art);
        CRasterVectorProcessing rvp;
        CVectorResultList list;
        rvp.TraceLines(*m, list);
        // The order matters. Tracing leaves the T's stem starting at (4,3) and part of its bar at
        // (5,2); snapping first brings such ends together at (4,2), so that combining and the
        // junction search find them on one point.
        rvp.SnapLineEnds(list, 3);
        rvp.CombineLineSegments(list);
        std::vector<CPoint> junctions;
        CRasterVectorProcessing::FindJunctionPoints(list, junctions);
        ASSERT_EQ(junctions.size(), 1u);
        EXPECT_EQ(std::make_pair(junctions[0].x, junctions[0].y), c.junction);
        // every chain runs from the junction to a free end
        int arms = 0;
        for (const Chain& chain : Slots(list)) {
            // A chain merged into another leaves an empty slot behind, which is not an arm.
            if (chain.empty()) continue;
            ++arms;
            EXPECT_TRUE(chain.front() == c.junction || chain.back() == c.junction);
        }
        // The comparison with a std::string is by content; two plain character pointers would be
        // compared by address.
        EXPECT_EQ(arms, c.name == std::string("X") ? 4 : 3);
    }
}

TEST(Tracing, MissingFrameIsAnInternalError)
{
    auto m = FromArt({"###"});
    // The drawing starts in row 2, so row 1 belongs to the frame.
    m->RowPtr(1)[3] = 0;  // ink in the frame
    CRasterVectorProcessing rvp;
    CVectorResultList list;
    EXPECT_TRUE(FailsCheck([&] { rvp.TraceLines(*m, list); }, "Passert failed: HasBackgroundFrame(matrix)"));
}

TEST(Tracing, AnyContentInsideTheFrameTracesWithoutHarm)
{
    // values 0 to 255 inside the frame, sizes from 5 x 5 up
    std::srand(7);
    for (int size = 5; size < 40; size += 3) {
        auto m = BlankMatrix(size, size + 2);
        // The matrix has size + 2 columns, so the interior runs to column size - 1 and the last
        // two columns stay background.
        for (int i = 2; i < size - 2; ++i)
            for (int j = 2; j < size; ++j) m->RowPtr(i)[j] = static_cast<unsigned char>(std::rand() % 256);
        CRasterVectorProcessing rvp;
        CVectorResultList list;
        // Each pass works on the list the one before it left, including its emptied slots.
        rvp.TraceLines(*m, list);
        rvp.SnapLineEnds(list, 3);
        rvp.CombineLineSegments(list);
        rvp.CleanLineSegments(list, 3);
        CVectorResultList polygons;
        rvp.CreatePolygons(list, polygons);
        // Whatever the random input gives, a polygon must be closed: its last point repeats its
        // first. A list without polygons passes as well.
        for (int k = 0; k < polygons.GetCount(); ++k)
            EXPECT_EQ(polygons.GetAt(k)->GetFirstPoint(), polygons.GetAt(k)->GetLastPoint());
    }
}

TEST(CleanUp, SnapThenCombineJoinsFacingEnds)
{
    CVectorResultList list;
    // The facing ends (3,0) and (5,0) are 2 apart, within the snap distance of 3. After snapping
    // they are one point, which the combined chain holds once: 4 + 4 - 1 = 7 points. The second
    // slot stays in the list, empty.
    Fill(list, {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{5, 0}, {6, 0}, {7, 0}, {8, 0}}});
    CRasterVectorProcessing rvp;
    rvp.SnapLineEnds(list, 3);
    rvp.CombineLineSegments(list);
    // the second chain's start moves onto the first one's end
    EXPECT_EQ(Slots(list), (std::vector<Chain>{{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {6, 0}, {7, 0}, {8, 0}}, {}}));
}

TEST(CleanUp, ShortChainsGoUnlessTheyBridgeJunctions)
{
    // A four-point stub at a junction, and the same chain between two junctions.
    const Chain stub = {{10, 0}, {11, 0}, {12, 0}, {13, 0}};
    // A vertical chain of eight points from (x, 0), upwards or downwards by the sign of dy. Two of
    // them on one end of the stub make that end a junction, and with 8 points they are too long
    // for the limit of 5 to remove.
    auto arm = [](int x, int dy) {
        Chain c;
        for (int k = 0; k < 8; ++k) c.emplace_back(x, k * dy);
        return c;
    };
    const std::vector<Chain> arms = {arm(10, -1), arm(10, 1)};
    const std::vector<Chain> farArms = {arm(13, -1), arm(13, 1)};
    {
        CVectorResultList list;
        Fill(list, {stub, arms[0], arms[1]});
        CRasterVectorProcessing().CleanLineSegments(list, 5);
        // Removal empties the slot without shifting the others, so the arms keep their indexes.
        EXPECT_EQ(list.GetAt(0), nullptr);
        EXPECT_NE(list.GetAt(1), nullptr);
    }
    {
        CVectorResultList list;
        Fill(list, {stub, arms[0], arms[1], farArms[0], farArms[1]});
        CRasterVectorProcessing().CleanLineSegments(list, 5);
        // Now (10,0) and (13,0) are both junctions, and dropping the stub would break the
        // connection between them.
        EXPECT_NE(list.GetAt(0), nullptr);
    }
}

TEST(CleanUp, CancelStopsEachPassWithWhatItChanged)
{
    // A chain of segments that combine one by one; cancel after the first slot.
    std::vector<Chain> pieces;
    // Neighbouring pieces share an end point, so the six combine into 6 x 3 - 5 = 13 points, from
    // (0,0) to (12,0). The far pair shares (102,0) and could combine too, so finding both still
    // there shows that the pass stopped early.
    for (int k = 0; k < 6; ++k) pieces.push_back({{k * 2, 0}, {k * 2 + 1, 0}, {k * 2 + 2, 0}});
    pieces.push_back({{100, 0}, {101, 0}, {102, 0}});
    pieces.push_back({{102, 0}, {103, 0}, {104, 0}});
    GaugeFixture g;
    g.log.cancelAt = 2;
    CVectorResultList list;
    Fill(list, pieces);
    CRasterVectorProcessing rvp;
    rvp.m_pProgress = g.gauge.get();
    rvp.CombineLineSegments(list);
    EXPECT_TRUE(g.Showed("Combine Line Segments ..."));
    // the first chain took in its neighbours; the far pair stayed apart
    EXPECT_EQ(list.GetAt(0)->m_points.GetSize(), 13);
    EXPECT_NE(list.GetAt(6), nullptr);
    EXPECT_NE(list.GetAt(7), nullptr);

    // a cancelled gauge stops tracing before its first row, snapping and cleaning before their first slot
    auto m = FromArt({"#####"});
    CVectorResultList traced;
    // The gauge is still cancelled from the pass above. Without that, this drawing would give one
    // chain of five points.
    rvp.TraceLines(*m, traced);
    EXPECT_EQ(traced.GetCount(), 0);
    CVectorResultList gap;
    Fill(gap, {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {{5, 0}, {6, 0}, {7, 0}, {8, 0}}});
    rvp.SnapLineEnds(gap, 3);
    EXPECT_EQ(gap.GetAt(0)->GetLastPoint(), CPoint(3, 0));
    // The limit of 10 is above the chain's four points, so it is the cancel that keeps it.
    rvp.CleanLineSegments(gap, 10);
    EXPECT_NE(gap.GetAt(0), nullptr);
}
