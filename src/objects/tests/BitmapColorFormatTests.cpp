/*
 * Checks the conversion of a bitmap to another colour format, through both the image and the
 * bitmap overload. Each test fills a 24-bit image with a repeating list of colours, converts it in
 * place and reads the pixels back as four bytes each, so that images of different formats can be
 * compared directly.
 */
#include "ObjectFakes.h"

#include <array>
#include "objects/BitmapColorFormat.h"

#include <gtest/gtest.h>
#include <rasterlib2/Bitmap.h>
#include <vtrender/GBitmapImage.h>

#include <set>
#include <vector>

namespace {

class ChangeBitmapColorFormatTest : public objtest::ObjectTest {};

using Pixels = std::vector<std::array<BYTE, 4>>;

// A w x h image of 24-bit colour whose pixel i is colors[i % colors.size()].
void FillImage(vtd::GBitmapImage& image, int w, int h, const std::vector<COLORREF>& colors)
{
    pxm::GCachedBitmap& bm = *image.GetWritableBitmap();
    // A failing ASSERT leaves only this helper, not the calling test, and it compiles only in a
    // function returning void.
    ASSERT_TRUE(bm.Create(w, h, pxm::CF_RGB24));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const COLORREF c = colors[static_cast<std::size_t>(y * w + x) % colors.size()];
            // ReadBGRA and WriteBGRA take blue first, whereas RGB() names red first.
            const BYTE p[4] = {GetBValue(c), GetGValue(c), GetRValue(c), 255};
            bm.WriteBGRA(y, x, 1, p);
        }
}

// Copies row by row into an array without gaps, so any padding in the bitmap's rows stays out of
// the comparisons.
Pixels Read(const pxm::GBitmap& bm)
{
    Pixels out(static_cast<std::size_t>(bm.GetWidth()) * bm.GetHeight());
    for (int y = 0; y < bm.GetHeight(); ++y) bm.ReadBGRA(y, 0, bm.GetWidth(), out[static_cast<std::size_t>(y) * bm.GetWidth()].data());
    return out;
}

TEST_F(ChangeBitmapColorFormatTest, ConvertsToEachFormatOfTheColourFormatDialog)
{
    // Three colours are one too many for a two-entry table but fit 16 or 256 entries. That is why
    // Indexed1 is not exact while Indexed4 and Indexed8 are, with 3 entries in use.
    const std::vector<COLORREF> three = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(200, 30, 40)};
    struct Case {
        int cf;
        bool exact;  // every pixel keeps its colour
        int tableSize;
    } cases[] = {{pxm::CF_Gray1, false, 0},
                 {pxm::CF_Indexed1, false, 2},
                 {pxm::CF_Indexed4, true, 3},
                 {pxm::CF_Indexed8, true, 3},
                 {pxm::CF_RGB24, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cf);
        vtd::GBitmapImage image;
        FillImage(image, 7, 5, three);
        const Pixels before = Read(*image.GetBitmap());
        ChangeBitmapColorFormat(image, c.cf, nullptr);
        const pxm::GBitmap& bm = *image.GetBitmap();
        EXPECT_EQ(c.cf, bm.GetColorFormat());
        EXPECT_EQ(7, bm.GetWidth());
        EXPECT_EQ(5, bm.GetHeight());
        EXPECT_EQ(c.tableSize, bm.GetNumColorTableItems());
        // Holds for the 24-bit case as well, where the format does not change.
        EXPECT_GE(image.GetWritableBitmap()->GetReductionCount(), 1);
        const Pixels after = Read(bm);
        if (c.exact) {
            EXPECT_EQ(before, after);
        }
        if (c.cf == pxm::CF_Gray1) {
            for (const auto& p : after) EXPECT_TRUE(p[0] == 0 || p[0] == 255);
        }
        if (c.cf == pxm::CF_Indexed1) {
            std::set<std::array<BYTE, 4>> distinct(after.begin(), after.end());
            EXPECT_LE(distinct.size(), 2u);
        }
    }
}

TEST_F(ChangeBitmapColorFormatTest, ManyColoursToEightBitsKeepAtMostTheTable)
{
    std::vector<COLORREF> many;
    // All three channels repeat after 256 steps, so the 40 x 25 = 1000 pixels hold 256 different
    // colours, as many as the table has entries.
    for (int i = 0; i < 1000; ++i) many.push_back(RGB(i % 256, (i * 7) % 256, (i * 13) % 256));
    vtd::GBitmapImage image;
    FillImage(image, 40, 25, many);
    ChangeBitmapColorFormat(image, pxm::CF_Indexed8, nullptr);
    const pxm::GBitmap& bm = *image.GetBitmap();
    EXPECT_EQ(pxm::CF_Indexed8, bm.GetColorFormat());
    EXPECT_EQ(256, bm.GetNumColorTableItems());
    const Pixels after = Read(bm);
    const std::set<std::array<BYTE, 4>> distinct(after.begin(), after.end());
    EXPECT_LE(distinct.size(), 256u);
}

TEST_F(ChangeBitmapColorFormatTest, TheSameFormatRebuildsTheBitmapAndAnUnknownOneIsAnInternalError)
{
    vtd::GBitmapImage image;
    FillImage(image, 4, 3, {RGB(1, 2, 3), RGB(4, 5, 6)});
    const Pixels before = Read(*image.GetBitmap());
    // Calls the bitmap overload with the format the bitmap already has; the pixels must come
    // through unchanged.
    ChangeBitmapColorFormat(*image.GetWritableBitmap(), pxm::CF_RGB24, nullptr);
    EXPECT_EQ(before, Read(*image.GetBitmap()));
    EXPECT_TRUE(objtest::FailsCheck([&] { ChangeBitmapColorFormat(image, 99, nullptr); }, "Passert failed: success"));
    // The failed conversion must leave the image as it was.
    EXPECT_EQ(before, Read(*image.GetBitmap()));
}

}  // namespace
