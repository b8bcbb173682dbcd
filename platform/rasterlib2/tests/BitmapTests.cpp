/*
 * Checks how bitmaps are allocated, written, converted, halved and loaded. Each test builds a
 * small bitmap, fills it through GetRow, a pixel write or a packed block, and compares raw rows or
 * pixels read back as blue, green, red and alpha. The tests of reductions also depend on call
 * order: the levels appear once CommitAll has run or finished rows have been reported after
 * StartReductions, and committing a pixel rectangle takes them away again.
 */
#include "PixelRead.h"

#include <rasterlib2/Bitmap.h>
#include <rasterlib2/ImageLayout.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace pxm;

namespace {

// The byte order is that of Read, so the two vectors compare directly.
std::vector<BYTE> Pixel(BYTE b, BYTE g, BYTE r, BYTE a) { return {b, g, r, a}; }

using raster_test::Read;

// The limit is set by a free function, not on one bitmap, so it would carry over into later tests.
// The destructor sets it to 0 even when a failed assertion leaves the test early; it does not
// bring back an earlier value, so guards must not be nested.
struct MemoryLimitGuard {
    explicit MemoryLimitGuard(std::uint64_t v) { SetMemoryLimit(v); }
    ~MemoryLimitGuard() { SetMemoryLimit(0); }
};

}  // namespace

TEST(Bitmap, RejectsInvalidSizesFormatsAndImagesBeyondTheLimit)
{
    GBitmap bm;
    EXPECT_FALSE(bm.Allocate(0, 5, CF_RGB24));
    EXPECT_FALSE(bm.Allocate(5, -1, CF_RGB24));
    EXPECT_FALSE(bm.Allocate(5, 5, 12));
    // The limit comes after the bad sizes and the bad format, so those are refused for their own
    // sake.
    MemoryLimitGuard limit(1000);
    EXPECT_FALSE(bm.Allocate(20, 20, CF_BGRA32));  // 1600 bytes
    // One byte per pixel makes 400 bytes, which fits in the 1000.
    EXPECT_TRUE(bm.Allocate(20, 20, CF_Gray8));
    EXPECT_FALSE(bm.Allocate(100000, 100000, CF_BGRA32));  // 40 GB, in 64 bits
    // The refused call before this leaves the last good 20 x 20 allocation in place.
    EXPECT_EQ(20, bm.GetWidth());
}

TEST(Bitmap, WritesPromoteToAFormatThatHoldsThePixel)
{
    struct Case {
        int from;
        std::vector<BYTE> pixel;
        int to;
    } cases[] = {
        {CF_Gray1, Pixel(255, 255, 255, 255), CF_Gray1},
        {CF_Gray1, Pixel(100, 100, 100, 255), CF_Gray8},
        {CF_Gray8, Pixel(1, 2, 3, 255), CF_RGB24},
        {CF_RGB24, Pixel(1, 2, 3, 0), CF_BGRA32},
        {CF_BGRX32, Pixel(1, 2, 3, 128), CF_BGRA32},
        {CF_Indexed8, Pixel(0, 0, 255, 255), CF_Indexed8},  // in the table
        {CF_Indexed8, Pixel(9, 9, 9, 255), CF_RGB24},
    };
    for (const Case& c : cases) {
        GBitmap bm;
        ASSERT_TRUE(bm.Allocate(3, 2, c.from));
        // Entry 0 is opaque black because untouched pixels are expected to read as (0, 0, 0, 255);
        // entry 1 is the red that the first indexed case finds, so that case keeps its format.
        const ColorTableItem table[] = {{0, 0, 0, 255}, {0, 0, 255, 255}};
        if (IsIndexedFormat(c.from)) bm.FillColorTable(table, 2);
        // WriteBGRA takes the row first, while Read takes x first: both address x = 2, y = 1.
        bm.WriteBGRA(1, 2, 1, c.pixel.data());
        EXPECT_EQ(c.to, bm.GetColorFormat()) << c.from;
        EXPECT_EQ(c.pixel, Read(bm, 2, 1)) << c.from;
        EXPECT_EQ(Pixel(0, 0, 0, 255), Read(bm, 0, 0)) << "other pixels survive the conversion";
    }
}

TEST(Bitmap, ReductionsAverageTwoByTwoBlocksDownToOnePixel)
{
    GCachedBitmap bm;
    ASSERT_TRUE(bm.Create(5, 3, CF_Gray8));
    // The first block gives (0 + 100 + 100 + 200 + 2) >> 2 = 100. The odd width and height leave a
    // column and a row without a partner.
    const BYTE rows[3][5] = {{0, 100, 200, 200, 40}, {100, 200, 200, 200, 40}, {8, 8, 0, 0, 0}};
    for (int y = 0; y < 3; ++y) std::memcpy(bm.GetRow(y), rows[y], 5);
    EXPECT_EQ(nullptr, bm.GetPtrToPOTReduction(1));
    ASSERT_TRUE(bm.CommitAll(nullptr));
    const GBitmap* r1 = bm.GetPtrToPOTReduction(1);
    ASSERT_NE(nullptr, r1);
    EXPECT_EQ(3, r1->GetWidth());
    EXPECT_EQ(2, r1->GetHeight());
    EXPECT_EQ(100, r1->GetRow(0)[0]);
    EXPECT_EQ(200, r1->GetRow(0)[1]);
    EXPECT_EQ(40, r1->GetRow(0)[2]);  // last column repeated
    EXPECT_EQ(8, r1->GetRow(1)[0]);   // last row repeated
    // 5 x 3 halves, rounding up, to 3 x 2, 2 x 1 and 1 x 1, which makes three levels.
    ASSERT_EQ(3, bm.GetReductionCount());
    EXPECT_EQ(1, bm.GetPtrToPOTReduction(3)->GetWidth());
    EXPECT_EQ(1, bm.GetPtrToPOTReduction(3)->GetHeight());

    // Changing pixels drops the reductions.
    auto rect = GPixelRect::Create(bm, 0, 0);
    ASSERT_TRUE(rect);
    rect->CommitPixels();
    EXPECT_EQ(nullptr, bm.GetPtrToPOTReduction(1));
}

// Every level of a tall image (many bands of rows) and of odd sizes is the
// rounded mean of 2 x 2 blocks of the level above, whether the levels are
// built anew or rewritten in their own storage after pixels changed in
// place, and whether the rows are reduced all at once or as a pass
// finishes them.
TEST(Bitmap, ReductionsOfManyRowsEqualMeansBuiltAnewOrInPlace)
{
    using Level = std::vector<std::vector<BYTE>>;  // rows of 4-byte pixels
    // An independent reference for the halving. The width is passed separately because a row's
    // size counts bytes, four to a pixel; both sizes round up, so 37 x 261 becomes 19 x 131.
    auto reduce = [](const Level& src, int w) {
        const int h = static_cast<int>(src.size()), dw = (w + 1) / 2, dh = (h + 1) / 2;
        Level out(static_cast<std::size_t>(dh), std::vector<BYTE>(static_cast<std::size_t>(dw) * 4));
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x)
                for (int c = 0; c < 4; ++c) {
                    // Clamping repeats the last column or row of an odd size: with w = 37 and x =
                    // 18 both columns are 36.
                    const int x1 = std::min(2 * x + 1, w - 1), y1 = std::min(2 * y + 1, h - 1);
                    auto at = [&](int yy, int xx) {
                        return src[static_cast<std::size_t>(yy)][static_cast<std::size_t>(4 * xx + c)];
                    };
                    // Adding 2 before the shift rounds to nearest: 1, 2, 2, 2 sum to 7 and give 9
                    // >> 2 = 2, where plain truncation would give 1.
                    out[static_cast<std::size_t>(y)][static_cast<std::size_t>(4 * x + c)] =
                        static_cast<BYTE>((at(2 * y, 2 * x) + at(2 * y, x1) + at(y1, 2 * x) + at(y1, x1) + 2) >> 2);
                }
        return out;
    };
    // The height needs nine halvings to reach 1 (131, 66, 33, 17, 9, 5, 3, 2, 1) and the width
    // only six, so the last levels stay one pixel wide while the height still shrinks.
    const int w = 37, h = 261;
    GCachedBitmap bm;
    ASSERT_TRUE(bm.Create(w, h, CF_BGRA32));
    unsigned seed = 5;
    // The seed runs on from one fill to the next, so each fill brings new pixels and levels left
    // over from the previous one would not match.
    auto fill = [&] {
        for (int y = 0; y < h; ++y)
            for (int k = 0; k < 4 * w; ++k)
                bm.GetRow(y)[k] = static_cast<BYTE>((seed = seed * 1103515245u + 12345u) >> 16);
    };
    // Expected levels are derived from each other, starting at the bitmap's own rows, and never
    // from its reductions, so an error in one level cannot hide in the next. A fatal assertion
    // leaves only this lambda; the test goes on.
    auto check = [&](const char* what) {
        Level level(static_cast<std::size_t>(h));
        for (int y = 0; y < h; ++y) level[static_cast<std::size_t>(y)].assign(bm.GetRow(y), bm.GetRow(y) + 4 * w);
        int lw = w;
        ASSERT_EQ(9, bm.GetReductionCount()) << what;
        for (int n = 1; n <= bm.GetReductionCount(); ++n) {
            level = reduce(level, lw);
            lw = (lw + 1) / 2;
            const GBitmap* r = bm.GetPtrToPOTReduction(n);
            ASSERT_NE(nullptr, r) << what;
            ASSERT_EQ(lw, r->GetWidth()) << what;
            ASSERT_EQ(static_cast<int>(level.size()), r->GetHeight()) << what;
            for (int y = 0; y < r->GetHeight(); ++y)
                ASSERT_EQ(0, std::memcmp(level[static_cast<std::size_t>(y)].data(), r->GetRow(y),
                                         4 * static_cast<std::size_t>(lw)))
                    << what << " level " << n << " row " << y;
        }
    };
    fill();
    ASSERT_TRUE(bm.CommitAll(nullptr));
    check("built anew");
    const GBitmap* first = bm.GetPtrToPOTReduction(1);
    fill();  // in place: the old levels stay until rebuilt
    ASSERT_TRUE(bm.CommitAll(nullptr));
    EXPECT_EQ(first, bm.GetPtrToPOTReduction(1)) << "storage of the right size is kept";
    check("rewritten");
    fill();
    ASSERT_TRUE(bm.StartReductions());
    // The argument counts finished rows. Steps of 3 often stop in the middle of a two-row block,
    // which has to wait for its second row. As 261 is a multiple of 3, the loop already ends on h,
    // and the call after it repeats a complete count.
    for (int y = 0; y <= h; y += 3) bm.ReduceFinishedRows(y);
    bm.ReduceFinishedRows(h);
    check("row by row");
}

TEST(Bitmap, ReductionOfAOnePixelImageExists)
{
    GCachedBitmap bm;
    ASSERT_TRUE(bm.Create(1, 1, CF_RGB24));
    ASSERT_TRUE(bm.CommitAll(nullptr));
    // A single pixel cannot shrink, yet it still gets one level of its own size and no second.
    EXPECT_NE(nullptr, bm.GetPtrToPOTReduction(1));
    EXPECT_EQ(nullptr, bm.GetPtrToPOTReduction(2));
}

// Every pixel's grey is 0.299 red + 0.587 green + 0.114 blue in 14-bit
// fixed point, rounded, whatever the row's width (rows taken 16 pixels at a
// time and the rest one by one).
TEST(Bitmap, GreyOfEachPixelIsItsWeightedSum)
{
    // The widths cover a row shorter than 16, rows one, two or three pixels past a multiple of 16,
    // and a long row.
    for (auto [w, h] : {std::pair{1, 3}, std::pair{17, 2}, std::pair{18, 2}, std::pair{35, 4}, std::pair{257, 3}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        GBitmap bm;
        ASSERT_TRUE(bm.Allocate(w, h, CF_RGB24));
        unsigned seed = 12345;
        for (int y = 0; y < h; ++y)
            for (int i = 0; i < 3 * w; ++i)
                bm.GetRow(y)[i] = static_cast<BYTE>((seed = seed * 1103515245u + 12345u) >> 23);
        // The three weights add up to 16384, or 1 << 14, so white must stay exactly 255 and not
        // overflow the byte.
        bm.GetRow(0)[0] = bm.GetRow(0)[1] = bm.GetRow(0)[2] = 255;
        GBitmap original;
        // The conversion works in place, so the colours are kept aside for the expected sums.
        ASSERT_TRUE(original.CopyFrom(bm));
        ASSERT_TRUE(bm.ConvertToGray(nullptr));
        ASSERT_EQ(CF_Gray8, bm.GetColorFormat());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const BYTE* p = original.GetRow(y) + 3 * x;
                EXPECT_EQ((p[2] * 4899 + p[1] * 9617 + p[0] * 1868 + 8192) >> 14, bm.GetRow(y)[x]) << x << "," << y;
            }
    }
}

// What a reader weighs before decoding is what the image and its
// reductions take once built.
TEST(Bitmap, DecodedImageBytesCountTheRowsAndTheirReductions)
{
    struct Case {
        int w, h, cf;
    };
    for (const Case c :
         {Case{1, 1, CF_BGRA32}, Case{5, 3, CF_RGB24}, Case{64, 1, CF_Indexed8}, Case{300, 7, CF_BGRA32}}) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        GCachedBitmap bm;
        ASSERT_TRUE(bm.Create(c.w, c.h, c.cf));
        ASSERT_TRUE(bm.CommitAll(nullptr));
        std::uint64_t built = bm.GetByteSize();
        // The level count is not assumed: the sum runs until the first null level.
        for (int level = 1; const GBitmap* r = bm.GetPtrToPOTReduction(level); ++level) built += r->GetByteSize();
        EXPECT_EQ(DecodedImageBytes(c.w, c.h, c.cf), built);
    }
    EXPECT_EQ(DecodedImageBytes(0, 5, CF_BGRA32), 0u);
    EXPECT_EQ(DecodedImageBytes(5, 5, 99), 0u);
    // 30000 x 30000 in 32 bits: 3.6 GB of rows and a third more
    EXPECT_GT(DecodedImageBytes(30000, 30000, CF_BGRA32), 30000ull * 30000ull * 4 * 4 / 3);
}

TEST(Bitmap, PackedBitmapsLoadTopDown)
{
    // 3 x 2, 1 bit, bottom-up rows: bottom row 1,0,1 and top row 0,1,0.
    std::vector<BYTE> dib(40 + 8 + 8, 0);
    // The block is a 40-byte header, two 4-byte colours and two rows, each of 3 bits padded to 4
    // bytes. The positive height means that the bottom row is stored first.
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = 3;
    h.biHeight = 2;
    h.biPlanes = 1;
    h.biBitCount = 1;
    std::memcpy(dib.data(), &h, 40);
    // The fourth byte of each entry is 0, yet the pixels below must read as opaque.
    const BYTE table[8] = {0, 0, 0, 0, 255, 255, 255, 0};
    std::memcpy(dib.data() + 40, table, 8);
    dib[48] = 0xA0;  // 101 (file row 0 = bottom)
    dib[52] = 0x40;  // 010
    GCachedBitmap bm;
    ASSERT_TRUE(bm.Create(reinterpret_cast<const BITMAPINFO*>(dib.data()), dib.size(), nullptr));
    EXPECT_EQ(CF_Indexed1, bm.GetColorFormat());
    EXPECT_EQ(Pixel(0, 0, 0, 255), Read(bm, 0, 0));
    EXPECT_EQ(Pixel(255, 255, 255, 255), Read(bm, 1, 0));
    EXPECT_EQ(Pixel(255, 255, 255, 255), Read(bm, 0, 1));

    // A block shorter than its rows is refused and leaves the bitmap alone.
    EXPECT_FALSE(bm.Create(reinterpret_cast<const BITMAPINFO*>(dib.data()), dib.size() - 1, nullptr));
    EXPECT_EQ(3, bm.GetWidth());
}

TEST(Bitmap, PixelRectRefusesRowsOutsideAndClipsTheLast)
{
    GCachedBitmap bm;
    ASSERT_TRUE(bm.Create(4, 10, CF_RGB24));
    EXPECT_EQ(nullptr, GPixelRect::Create(bm, 10, 12));
    EXPECT_EQ(nullptr, GPixelRect::Create(bm, -1, 2));
    // Rows 8 to 20 start inside the image, so the range is cut to row 9 and not refused.
    auto r = GPixelRect::Create(bm, 8, 20);
    ASSERT_TRUE(r);
    EXPECT_EQ(9, r->GetLastRow());
    const BYTE red[4] = {0, 0, 255, 255};
    // The rectangle's rows hold 4 bytes per pixel although the bitmap has 3, so offset 12 is x =
    // 3. CommitPixels carries the change into the bitmap.
    std::memcpy(r->GetRow(9) + 12, red, 4);
    r->CommitPixels();
    EXPECT_EQ(Pixel(0, 0, 255, 255), Read(bm, 3, 9));
}
