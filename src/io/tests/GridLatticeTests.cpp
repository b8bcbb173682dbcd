// Lattices in every storage order, direction and sub-grid land on the grid
// node by node; blanks by sample type; the checks on bad headers and rows.
#include "io/GridLattice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

using namespace plotix;

namespace {

// Value of the lattice node at column c, row r, layer k (lattice indexes,
// column 0 at x0, row 0 at y0).
double NodeValue(int c, int r, int k) { return c + 100.0 * r + 10000.0 * k; }

// Which grid axis each source axis holds (0 X, 1 Y, 2 Z), by order.
void Holds(int order, int h[3])
{
    // Entry a of a row names the grid axis that source axis a runs along, the fastest-varying
    // first. Order 4, for instance, stores X fastest, then Z, then Y. Row 3 only keeps the index
    // equal to the order: the receiver refuses order 3.
    static const int table[7][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {0, 0, 0}, {0, 2, 1}, {1, 2, 0}, {2, 1, 0}};
    // The size is taken from the table row because h is a pointer here, and its sizeof would be
    // that of a pointer.
    std::memcpy(h, table[order], sizeof table[order]);
}

// The rows are kept in the order they are sent, each as long as the fastest axis times the stride.
struct Lattice {
    LatticeHeader header;
    std::vector<std::vector<double>> rows;
};

// Stores a nx x ny x nz lattice in the order and directions; every node
// takes `stride` samples, the node's value first.
Lattice MakeLattice(int order, int xdir, int ydir, int nx = 7, int ny = 6, int nz = 2, int stride = 2)
{
    Lattice l;
    LatticeHeader& h = l.header;
    h.nx = nx, h.ny = ny, h.nz = nz, h.nodeStride = stride, h.order = order, h.sampleType = LS_DOUBLE;
    h.storage = (xdir < 0 ? unsigned(LatticeHeader::X_HIGH_TO_LOW) : 0u) | (ydir < 0 ? unsigned(LatticeHeader::Y_HIGH_TO_LOW) : 0u);
    // Columns lie at x = 10, 12 and so on, rows at y = 20, 23 and so on. The different spacings
    // make an exchange of the two axes visible in the limits.
    h.x0 = 10, h.y0 = 20, h.dx = 2, h.dy = 3;
    int hold[3];
    Holds(order, hold);
    const int len[3] = {nx, ny, nz};
    const int dir[3] = {xdir, ydir, 1};
    // The slowest source axis is the outermost loop. In order 0 with the default sizes this makes
    // 6 * 2 = 12 rows of 7 * 2 = 14 samples.
    for (int i2 = 0; i2 < len[hold[2]]; ++i2)
        for (int i1 = 0; i1 < len[hold[1]]; ++i1) {
            std::vector<double> row;
            for (int i0 = 0; i0 < len[hold[0]]; ++i0) {
                int idx[3] = {};
                const int src[3] = {i0, i1, i2};
                for (int a = 0; a < 3; ++a) {
                    const int g = hold[a];
                    // A reversed axis is counted from its far end. In order 1 with xdir -1 the
                    // second source axis holds X, so its position 2 is lattice column 7 - 1 - 2 =
                    // 4.
                    idx[g] = dir[g] > 0 ? src[a] : len[g] - 1 - src[a];
                }
                row.push_back(NodeValue(idx[0], idx[1], idx[2]));
                // The filler is negative, which no node value is, so a receiver that steps by the
                // wrong stride stores a value that cannot match.
                for (int s = 1; s < stride; ++s) row.push_back(-1.0);
            }
            l.rows.push_back(std::move(row));
        }
    return l;
}

// A failed ASSERT leaves only this helper and not the test that called it, so callers check the
// receiver's state afterwards. The rows of a second layer are sent too and have to be accepted,
// although only the first layer lands on the grid.
void Feed(LatticeReceiver& rx, const Lattice& l)
{
    ASSERT_TRUE(rx.OnHeader(l.header));
    for (const auto& row : l.rows) ASSERT_TRUE(rx.OnRow(row.data(), row.size()));
}

}  // namespace

TEST(LatticeLayout, EveryOrderDirectionAndSubGridLandsOnItsNodes)
{
    // The members run first row, last row, row step, then the columns. The second entry takes rows
    // 1 and 3 and columns 0, 2 and 4; the third takes all six rows and columns 2 and 5.
    const std::optional<SubGrid> subGrids[] = {
        std::nullopt,
        SubGrid{1, 4, 2, 0, 5, 2},  // ends not on the step: the reversed-axis corner
        SubGrid{0, 5, 1, 2, 6, 3},
    };
    // Order 3 is left out because the receiver refuses it.
    for (int order : {0, 1, 2, 4, 5, 6})
        for (int xdir : {1, -1})
            for (int ydir : {1, -1})
                for (const auto& sg : subGrids) {
                    SCOPED_TRACE(testing::Message() << "order " << order << " xdir " << xdir << " ydir " << ydir
                                                    << " subgrid " << sg.has_value());
                    const Lattice l = MakeLattice(order, xdir, ydir);
                    grd::CGrid grid;
                    LatticeReceiver rx(grid, GRM_ALL, sg ? &*sg : nullptr);
                    Feed(rx, l);
                    ASSERT_EQ(rx.State(), 2);
                    const SubGrid s = sg.value_or(SubGrid{0, 5, 1, 0, 6, 1});
                    // The division drops an end that is off the step: rows 1 to 4 by 2 give 3 / 2
                    // + 1 = 2. The limits below follow the last node taken and not the requested
                    // end, so that sub-grid's YMax is 23 + 3 * 1 * 2 = 29.
                    const int cols = (s.cEnd - s.cBeg) / s.cFreq + 1, rows = (s.rEnd - s.rBeg) / s.rFreq + 1;
                    ASSERT_EQ(grid.Cols(), cols);
                    ASSERT_EQ(grid.Rows(), rows);
                    EXPECT_DOUBLE_EQ(grid.XMin(), 10 + 2.0 * s.cBeg);
                    EXPECT_DOUBLE_EQ(grid.XMax(), grid.XMin() + 2.0 * (cols - 1) * s.cFreq);
                    EXPECT_DOUBLE_EQ(grid.YMin(), 20 + 3.0 * s.rBeg);
                    EXPECT_DOUBLE_EQ(grid.YMax(), grid.YMin() + 3.0 * (rows - 1) * s.rFreq);
                    // Each node value encodes its own column and row, so a misplaced node shows
                    // where it came from. For the second sub-grid, node (1, 1) is lattice column
                    // 2, row 3, and has to be 302. Layer 0 is the one expected.
                    for (int r = 0; r < rows; ++r)
                        for (int c = 0; c < cols; ++c)
                            ASSERT_EQ(grid.Node(c, r), NodeValue(s.cBeg + c * s.cFreq, s.rBeg + r * s.rFreq, 0))
                                << "node " << c << "," << r;
                }
}

TEST(LatticeLayout, HeaderOnlyZRangeAndSecondLattice)
{
    Lattice l = MakeLattice(0, 1, 1, 4, 3, 1, 1);
    l.header.zMins = {-5};
    l.header.zMaxs = {50};
    l.header.info = "made by hand";
    {
        grd::CGrid grid;
        LatticeReceiver rx(grid, GRM_HEADER, nullptr);
        // In this mode false is no failure: it says that no rows are wanted, and the state is
        // already the final one. ZMax is the header's 50, although the largest stored node is 203,
        // which proves that no row was looked at.
        EXPECT_FALSE(rx.OnHeader(l.header));
        EXPECT_EQ(rx.State(), 2);
        EXPECT_EQ(grid.Rows(), 3);
        EXPECT_EQ(grid.Cols(), 4);
        EXPECT_EQ(grid.ZMax(), 50);
        EXPECT_FALSE(grid.HasNodes());
        EXPECT_EQ(rx.LatticeInfo(), "made by hand");
    }
    {
        // With a sub-grid the header's Z range is not the grid's: the rows
        // are scanned.
        grd::CGrid grid;
        // Rows 1 and 2 with columns 1 to 3 give a range of 101 to 203, far from the header's -5 to
        // 50.
        const SubGrid sg{1, 2, 1, 1, 3, 1};
        LatticeReceiver rx(grid, GRM_ZRANGE, &sg);
        Feed(rx, l);
        EXPECT_EQ(rx.State(), 2);
        EXPECT_EQ(grid.ZMin(), NodeValue(1, 1, 0));
        EXPECT_EQ(grid.ZMax(), NodeValue(3, 2, 0));
        EXPECT_FALSE(grid.HasNodes());
    }
    {
        grd::CGrid grid;
        LatticeReceiver rx(grid, GRM_ALL, nullptr);
        Feed(rx, l);
        // Once a lattice is complete, another header is turned down with false and no exception,
        // and the grid keeps the first one's size.
        EXPECT_FALSE(rx.OnHeader(MakeLattice(0, 1, 1, 9, 9, 1, 1).header));
        EXPECT_EQ(grid.Cols(), 4);
    }
}

namespace {
template <class T>
LatticeHeader OneRowHeader(std::int32_t type, double blank)
{
    LatticeHeader h;
    // Two rows are the least the receiver takes, so tests that care about one row still declare a
    // second.
    h.nx = 4, h.ny = 2, h.sampleType = type, h.flags = LatticeHeader::HAS_BLANK, h.blank = blank;
    return h;
}
template <class T>
std::vector<double> CopyRows(std::int32_t type, double blank, const std::vector<T>& row)
{
    grd::CGrid grid;
    LatticeReceiver rx(grid, GRM_ALL, nullptr);
    EXPECT_TRUE(rx.OnHeader(OneRowHeader<T>(type, blank)));
    rx.OnRow(row.data(), row.size());
    rx.OnRow(row.data(), row.size());
    // The same row was sent twice to complete the lattice, so the first four nodes are enough.
    // They are copied because the grid ends with this function.
    return std::vector<double>(grid.Nodes(), grid.Nodes() + 4);
}
}  // namespace

TEST(LatticeLayout, BlanksInTheSampleType)
{
    const double b = grd::CGrid::kDefaultBlank;
    {
        // Set by the header, the grid's blank is the lattice's.
        const auto nodes = CopyRows<std::uint16_t>(LS_UINT16, 65535.0, {1, 65535, 3, 65534});
        EXPECT_EQ(nodes, (std::vector<double>{1, 65535.0, 3, 65534}));
    }
    {
        grd::CGrid grid;
        LatticeReceiver rx(grid, GRM_ALL, nullptr);
        ASSERT_TRUE(rx.OnHeader(OneRowHeader<float>(LS_FLOAT, 0.1)));
        // 0.1f widened to double is about 0.1000000015 and not 0.1, so the blank has to be
        // compared in the sample's type. Matching nodes then take the header's double, which is
        // why the exact comparison with 0.1 holds. A NaN sample is not this lattice's blank and
        // stays NaN.
        const std::vector<float> row = {0.1f, 0.5f, std::nanf(""), 0.1f};
        rx.OnRow(row.data(), row.size());
        EXPECT_EQ(grid.Node(0, 0), 0.1);  // the float sample is blank and becomes the double blank
        EXPECT_EQ(grid.Node(1, 0), 0.5);
        EXPECT_TRUE(std::isnan(grid.Node(2, 0)));
        EXPECT_EQ(grid.Node(3, 0), 0.1);
    }
    {
        // An integer blank is truncated toward zero.
        const auto nodes = CopyRows<std::int8_t>(LS_INT8, -7.9, {-7, 8, -8, 0});
        // The blank -7.9 becomes -7 for the comparison, so sample -7 turns into -7.9 while -8
        // stays a value. Rounding to the nearest integer would have picked -8 instead.
        EXPECT_EQ(nodes, (std::vector<double>{-7.9, 8, -8, 0}));
    }
    (void)b;
    // Each blank lies outside its type: past 255, below 0, past 127, past about 3.4e38 and past
    // about 9.22e18. No sample could equal it, and converting it to that type would not be defined
    // or would change its value, so the header is refused.
    for (auto [type, blank] : {std::pair{LS_UINT8, 300.0}, {LS_UINT16, -1.0}, {LS_INT8, 128.0}, {LS_FLOAT, 1e39},
                               {LS_INT64, 9.3e18}}) {
        grd::CGrid grid;
        LatticeReceiver rx(grid, GRM_ALL, nullptr);
        LatticeHeader h = OneRowHeader<int>(type, blank);
        EXPECT_THROW(rx.OnHeader(h), LatticeError) << type << " " << blank;
    }
}

TEST(LatticeLayout, BadHeadersAndRowsGiveClearErrors)
{
    struct Case {
        const char* what;
        void (*edit)(LatticeHeader&);
    };
    // Each edit breaks one property of a header that is otherwise accepted. In the last case both
    // sizes fit an int, but their product, 4e18, does not.
    const Case cases[] = {
        {"no columns", [](LatticeHeader& h) { h.nx = 0; }},
        {"no layers", [](LatticeHeader& h) { h.nz = 0; }},
        {"one row", [](LatticeHeader& h) { h.ny = 1; }},
        {"zero stride", [](LatticeHeader& h) { h.nodeStride = 0; }},
        {"zero spacing", [](LatticeHeader& h) { h.dx = 0; }},
        {"negative spacing", [](LatticeHeader& h) { h.dy = -1; }},
        {"spacing not finite", [](LatticeHeader& h) { h.dx = std::numeric_limits<double>::infinity(); }},
        {"order 3", [](LatticeHeader& h) { h.order = 3; }},
        {"order 7", [](LatticeHeader& h) { h.order = 7; }},
        {"sample type 9", [](LatticeHeader& h) { h.sampleType = 9; }},
        {"too many nodes", [](LatticeHeader& h) { h.nx = h.ny = 2000000000; }},
    };
    for (const Case& c : cases) {
        LatticeHeader h = MakeLattice(0, 1, 1).header;
        c.edit(h);
        grd::CGrid grid;
        LatticeReceiver rx(grid, GRM_ALL, nullptr);
        EXPECT_THROW(rx.OnHeader(h), LatticeError) << c.what;
    }
    // The lattice has rows 0 to 5 and columns 0 to 6. In turn, these end one column too far, have
    // a row step of 0, hold a single row, and start before row 0.
    for (SubGrid sg : {SubGrid{0, 5, 1, 0, 7, 1}, SubGrid{0, 5, 0, 0, 6, 1}, SubGrid{3, 3, 1, 0, 6, 1},
                       SubGrid{-1, 5, 1, 0, 6, 1}}) {
        grd::CGrid grid;
        LatticeReceiver rx(grid, GRM_ALL, &sg);
        EXPECT_THROW(rx.OnHeader(MakeLattice(0, 1, 1).header), LatticeError);
    }
    // A row shorter than the wanted samples is refused before anything is written.
    const Lattice l = MakeLattice(0, 1, 1);
    grd::CGrid grid;
    LatticeReceiver rx(grid, GRM_ALL, nullptr);
    ASSERT_TRUE(rx.OnHeader(l.header));
    // Only the last node's first sample is needed and not the filler after it: 1 + 6 * 2 = 13 of
    // the row's 14 samples.
    const std::size_t need = 1 + (l.header.nx - 1) * l.header.nodeStride;
    EXPECT_THROW(rx.OnRow(l.rows[0].data(), need - 1), LatticeError);
    EXPECT_EQ(grid.Node(0, 0), grid.Blank());
    // The refused row did not advance the receiver: the same row sent again at sufficient length
    // still lands on row 0.
    EXPECT_TRUE(rx.OnRow(l.rows[0].data(), need));
    EXPECT_EQ(grid.Node(6, 0), NodeValue(6, 0, 0));
}
