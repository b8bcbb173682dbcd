/*
 * Checks the window of rows through which bitmap pixels are read and written: its size under a
 * memory budget, its moves during a scan and its answers outside the image. Free memory comes from
 * a probe the tests replace, so window sizes do not depend on the machine. The fill pattern
 * derives each colour from its coordinates, so a misplaced row or pixel shows as a wrong value.
 * Further tests cover filling, saved copies, flipping and a backdrop's reductions.
 */
#include "BitmapTestSupport.h"
#include "objects/BitmapBackdrop.h"
#include "objects/CachedBitmap.h"

#include <gtest/gtest.h>

using namespace objtest;
using namespace bmptest;

namespace {

class CachedBitmapTest : public ObjectTest {
protected:
    void TearDown() override
    {
        // The probe is installed through a free function, not held by the fixture, so one left in
        // place could size the windows of later tests.
        SetAvailableMemoryProbe(nullptr);
        ObjectTest::TearDown();
    }
    static void AvailableMemory(std::uint64_t bytes)
    {
        // The figure is captured by value because the probe runs after this function has returned.
        SetAvailableMemoryProbe([bytes] { return bytes; });
    }
};

}  // namespace

TEST_F(CachedBitmapTest, BudgetIsAQuarterOfFreeMemoryUpToFiveHundredMillion)
{
    AvailableMemory(8000000000ull);
    EXPECT_EQ(500000000u, GetPixelWindowBudget());
    AvailableMemory(1000000000ull);
    EXPECT_EQ(250000000u, GetPixelWindowBudget());
}

TEST_F(CachedBitmapTest, WindowRowsFollowThePercentageAndTheBudget)
{
    // Sizes count 4 bytes a pixel although the images are created as RGB24. In the half-budget
    // case the budget is 4,000,000 / 4 = 1,000,000 bytes; 50 % is 500 rows of 4,000 bytes, too
    // many, so 500,000 / 4,000 = 125 rows are used. With 4,000 bytes free, half the budget is 500
    // bytes, less than one row, and the size is refused.
    struct Case {
        const char* name;
        int w, h;
        double percent;
        std::uint64_t available;
        bool ok;
        int rows;
        bool fullHeight;
    } cases[] = {
        {"0 % is 1 %", 10, 1000, 0, 8000000000ull, true, 10, false},
        {"1 % of 4 rows is none", 10, 4, 1, 8000000000ull, false, 0, false},
        {"2 rows become 5", 10, 100, 2, 8000000000ull, true, 5, false},
        {"whole image", 10, 100, 100, 8000000000ull, true, 100, true},
        {"over the budget: half of it", 1000, 1000, 50, 4000000, true, 125, false},
        {"one row over the budget", 1000, 10, 100, 4000, false, 0, false},
    };
    for (const Case& c : cases) {
        AvailableMemory(c.available);
        pxm::GCachedBitmap bm;
        ASSERT_TRUE(bm.Create(c.w, c.h, pxm::CF_RGB24));
        CBitmapPixelAccess access(&bm, false);
        EXPECT_EQ(c.ok, access.SetCacheSize(c.percent, 0)) << c.name;
        if (!c.ok) continue;
        EXPECT_EQ(c.rows, access.GetWindowRows()) << c.name;
        EXPECT_EQ(c.fullHeight, access.IsFullHeight()) << c.name;
        EXPECT_EQ(0, access.GetFirstRow()) << c.name;
        EXPECT_EQ(std::min(c.rows, c.h) - 1, access.GetLastRow()) << c.name;
    }
}

TEST_F(CachedBitmapTest, ScanUnderASmallBudgetReadsAndWritesEveryPixelBandByBand)
{
    AvailableMemory(4 * 60000);  // budget 60,000 bytes: 37 rows of 800 bytes
    CDrawBitmap bmp;
    Fill(bmp, 200, 300);
    pxm::GCachedBitmap& bm = *bmp.GetWorkingImage().GetWritableBitmap();
    {
        CBitmapPixelAccess access(&bm, true);
        // All 300 rows need 240,000 bytes, over the budget, so half of it counts: 30,000 / 800 =
        // 37.5, cut to 37.
        ASSERT_TRUE(access.SetCacheSize(100, 0));
        EXPECT_FALSE(access.IsFullHeight());
        EXPECT_EQ(37, access.GetWindowRows());
        int loads = 0, lastFirst = -1;
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 200; ++x) {
                PixelBGRA p = access.GetPixel(x, y);
                ASSERT_EQ(Pattern(x, y), p) << x << "," << y;
                if (access.GetFirstRow() != lastFirst) {
                    ++loads;
                    lastFirst = access.GetFirstRow();
                }
                p.a = 7;
                access.SetPixel(x, y, p);
            }
        EXPECT_EQ(9, loads);  // ceil(300 / 37)
        // No further move of the window follows the last band, so its changes are committed before
        // the bitmap is read again.
        access.Commit();
    }
    CBitmapPixelAccess check(&bm, false);
    ASSERT_TRUE(check.SetCacheSize(10, 0));
    for (int y = 0; y < 300; y += 17) EXPECT_EQ(7, check.GetPixel(123, y).a) << y;
}

TEST_F(CachedBitmapTest, ReadsOutsideTheImageGiveTheBackgroundAndWritesAreDropped)
{
    CDrawBitmap bmp;
    Fill(bmp, 4, 4);
    CBitmapPixelAccess access(bmp.GetWorkingImage().GetWritableBitmap(), true);
    ASSERT_TRUE(access.SetCacheSize(100, 0));
    const PixelBGRA background = PixelFromColorRef(GetWarpColor(), kMinAlpha);
    EXPECT_EQ(background, access.GetPixel(1, 4));
    EXPECT_EQ(background, access.GetPixel(4, 1));
    EXPECT_EQ(background, access.GetPixel(-1, 1));
    // A write clamped to the edge would land on (3, 1), which is why that pixel is read next.
    access.SetPixel(9, 1, PixelBGRA{1, 2, 3, 4});
    EXPECT_EQ(Pattern(3, 1), access.GetPixel(3, 1));
    EXPECT_EQ(background, bmp.GetWorkingImage().GetPixel(0, 9));
}

TEST_F(CachedBitmapTest, FillSavedCopiesAndFlip)
{
    CBitmapBackdrop back;
    Fill(back, 3, 3);
    vtd::GBitmapImage saved;
    EXPECT_TRUE(CreateSavedCopy(&back, saved));
    ASSERT_TRUE(FillBitmap(back.GetWorkingImage().GetWritableBitmap(), RGB(9, 8, 7), nullptr));
    EXPECT_EQ((PixelBGRA{7, 8, 9, 255}), back.GetWorkingImage().GetPixel(2, 2));
    EXPECT_TRUE(RestoreSavedCopy(saved, &back));
    EXPECT_EQ(Pattern(2, 2), back.GetWorkingImage().GetPixel(2, 2));

    CDrawBitmap plain;
    // A plain bitmap is no backdrop: the copy is refused and the target keeps its own 5 x 5 image.
    vtd::GBitmapImage untouched(5, 5, vtd::PF_32BPP_BGRA);
    EXPECT_FALSE(CreateSavedCopy(&plain, untouched));
    EXPECT_EQ(5, untouched.GetWidth());
    EXPECT_TRUE(FailsCheck([&] { GetBackdropWritableBitmap(&plain); }, "Passert failed: backDrop != nullptr"));

    // Rows 0 and 2 change places and the middle row stays; the checks rely on the pattern restored
    // above.
    FlipVertical(*back.GetWorkingImage().GetWritableBitmap());
    EXPECT_EQ(Pattern(1, 2), back.GetWorkingImage().GetPixel(1, 0));
    EXPECT_EQ(Pattern(1, 1), back.GetWorkingImage().GetPixel(1, 1));
}

TEST_F(CachedBitmapTest, OptimizedOnceReductionsAreBuilt)
{
    CBitmapBackdrop back;
    Fill(back, 64, 32);
    EXPECT_FALSE(IsBitmapOptimized(back));
    back.Optimize();
    EXPECT_TRUE(IsBitmapOptimized(back));
    back.SetPixel(1, 1, PixelBGRA{0, 0, 0, 255});
    EXPECT_FALSE(IsBitmapOptimized(back)) << "changed pixels need new reductions";
}
