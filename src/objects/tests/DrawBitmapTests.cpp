/*
 * Exercises bitmap drawing objects from four sides: world extents and cloning, pixel sampling,
 * colour changes, and loading the stored record in its various versions. The fixture turns on the
 * buffered log and empties it, so a test can search the log for what the code under test reported.
 * Record tests build bytes in memory, either by serializing a filled object or by writing the
 * fields one by one, set attr.version to the file version to imitate, and then load into a fresh
 * object. That version must be set before the load, because it decides which fields are read.
 * Damaged input is made by cutting or patching those bytes, and the tests tell a block that is
 * passed over from one that ends the load.
 */
#include "BitmapTestSupport.h"
#include "objects/DrawBitmap.h"
#include "objects/GraphicsPX.h"

#include <positionlib/CoordinateSystem.h>
#include <vtrender/Image.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstring>

using namespace objtest;
using namespace bmptest;

namespace {

class DrawBitmapTest : public ObjectTest {
protected:
    // Returns the messages buffered since the last clear as one UTF-8 string, so that tests can
    // use find() and compare positions to check the order of messages.
    static std::string Log() { return shr::g_Logger.GetBufferedMessages().ToUtf8(); }
    void SetUp() override
    {
        ObjectTest::SetUp();
        shr::g_Logger.Enable(true);
        // The logger is global, so without this a search could match a message left by an earlier
        // test.
        shr::g_Logger.ClearBufferedMessages();
    }
};

// Computes the expected value of a linear blend, channel by channel. The cast to int drops the
// fraction rather than rounding: from 10 to 20 at 0.25 gives 12.5 and so 12. The tests compare for
// equality, so this must cut off in the same way as the sampling code.
PixelBGRA Lerp(const PixelBGRA& a, const PixelBGRA& b, double f)
{
    auto ch = [f](int x, int y) { return static_cast<BYTE>(static_cast<int>(x + f * (y - x))); };
    return PixelBGRA{ch(a.b, b.b), ch(a.g, b.g), ch(a.r, b.r), ch(a.a, b.a)};
}

}  // namespace

// ---- the base

TEST_F(DrawBitmapTest, WorldExtentsAreNormalizedAndLogged)
{
    CDrawBitmapBase base;
    base.SetWorldExtents(DRect(10, 0, 0, 5));  // left > right, bottom > top
    // Both pairs are swapped: left and right 10, 0 become 0, 10, and top and bottom 0, 5 become 5,
    // 0. A normalized world rectangle has its top above its bottom, so top is the larger number.
    EXPECT_EQ(DRect(0, 5, 10, 0), *base.GetWorldExtentsPtr());
    const std::string log = Log();
    const auto notNormalized = log.find("bitmap SetWorldExtents not normalized!");
    const auto extents = log.find("bitmap SetWorldExtents 0.00000000 5.00000000    10.00000000 0.00000000");
    ASSERT_NE(std::string::npos, notNormalized);
    ASSERT_NE(std::string::npos, extents);
    // The complaint comes first, and the extents logged after it are already the swapped ones.
    EXPECT_LT(notNormalized, extents);

    // The first half logged "not normalized", which would make the search for its absence below
    // fail.
    shr::g_Logger.ClearBufferedMessages();
    // The sides are in order here (left below right, top 3 above bottom 1), so only the size is
    // remarkable. Such extents are reported as bogus but still stored unchanged.
    const DRect huge(-DBL_MAX, 3, 4, 1);
    base.SetWorldExtents(huge);
    EXPECT_EQ(huge, *base.GetWorldExtentsPtr());
    EXPECT_NE(std::string::npos, Log().find("bitmap SetWorldExtents bogus"));
    EXPECT_EQ(std::string::npos, Log().find("not normalized"));

    base.SetOpacityPercent(37.5);
    // Percent and fraction are two views of one value: 37.5 percent reads back as 0.375.
    EXPECT_DOUBLE_EQ(0.375, base.GetOpacity());
    EXPECT_DOUBLE_EQ(37.5, base.GetOpacityPercent());
}

TEST_F(DrawBitmapTest, BaseDefaultsAndRefusals)
{
    CDrawBitmapBase base;
    // The extra parentheses keep the commas inside the braces from being taken as macro argument
    // separators.
    EXPECT_EQ((PixelBGRA{0, 0, 0, 255}), base.GetPixelAt(1, 1, 1));
    EXPECT_EQ((PixelBGRA{128, 128, 128, 255}), base.GetDefaultColor(0, 0));
    EXPECT_EQ(CSize(0, 0), base.GetPixelSize());
    EXPECT_EQ(nullptr, base.GetImage());
    EXPECT_EQ(-1, base.GetPointCount());
    // The cast makes the call go through the base class as a const object. The base bitmap has no
    // points to give, which fits the count of -1 above, so it throws instead of returning a
    // pointer.
    EXPECT_THROW(static_cast<const CDrawObject&>(base).GetLogicalPoints(), shr::InternalErrorException);
    EXPECT_THROW(base.Project(PositionLib::CoordinateSystemTransformer(PositionLib::CoordinateSystem(),
                                                                       PositionLib::CoordinateSystem())),
                 shr::InternalErrorException);
    vtd::Image image(8, 8);
    GraphicsPX g(image, nullptr);
    // The expected text includes the checked expression itself, so rewording that check in the
    // drawing code breaks this test.
    EXPECT_TRUE(FailsCheck([&] { base.Draw(g); },
                           "Passert failed: !\"Not implemented in this class.\""));
}

TEST_F(DrawBitmapTest, CloneOwnsItsClippingPointsAndImage)
{
    CDrawBitmap a;
    Fill(a, 3, 2);
    const DPoint2 pts[3] = {{0, 0}, {5, 0}, {5, 5}};
    a.SetClipPoints(pts, 3);
    a.m_bClipped = true;
    std::unique_ptr<CDrawObject> copy(a.Clone());
    auto* b = dynamic_cast<CDrawBitmap*>(copy.get());
    ASSERT_NE(nullptr, b);
    // Both changes are made to the source after cloning. If the clone shared the points or the
    // pixels, it would show 99 instead of 5, or the new pixel instead of the pattern.
    a.m_pDrawPts[1].x = 99;
    a.SetPixel(0, 0, PixelBGRA{1, 1, 1, 1});
    EXPECT_EQ(5, b->m_pDrawPts[1].x);
    EXPECT_EQ(3, b->m_nDrawPts);
    EXPECT_EQ(Pattern(0, 0), b->GetWorkingImage().GetPixel(0, 0));
    EXPECT_EQ(VTOBJ_BITMAP, b->Type());
}

TEST_F(DrawBitmapTest, WarpPointsAreReadFromVersion275)
{
    CDrawBitmapBase src;
    src.SetWarpPoints({{1, 2}, {3, 4}});
    // 274 is the last version without warp points and 275 the first with them; 284 checks that the
    // layout still holds later.
    for (int version : {274, 275, 284}) {
        ByteVec bytes = bmptest::Store([&](CArchive& ar) {
            StoreCommonRecord(ar, src, version);
            if (version >= 275) {
                // The layout is a 32-bit count followed by x and y of each point as doubles.
                ar << static_cast<DWORD>(2) << 1.0 << 2.0 << 3.0 << 4.0;
            }
        });
        attr.version = version;
        CDrawBitmapBase dst;
        // The point set beforehand tells "nothing read" from "an empty list read": at version 274
        // it must survive, while later versions must replace it.
        dst.SetWarpPoints({{9, 9}});
        LoadBytes(bytes, [&](CArchive& ar) { dst.Serialize(ar); });
        if (version < 275)
            EXPECT_EQ(1u, dst.GetWarpPoints().size()) << "nothing read";
        else
            EXPECT_EQ((std::vector<DPoint2>{{1, 2}, {3, 4}}), dst.GetWarpPoints()) << version;
    }
    // A count larger than the data is refused before anything is allocated.
    attr.version = 284;
    // The count promises 0x7FFFFFFF points but only one double follows, less than a single point.
    ByteVec bad = bmptest::Store([&](CArchive& ar) {
        StoreCommonRecord(ar, src, 284);
        ar << static_cast<DWORD>(0x7FFFFFFF) << 1.0;
    });
    CDrawBitmapBase dst;
    // attr_test::Load hands back the cause of the archive exception, so the kind of failure can be
    // compared and not just the fact of it.
    EXPECT_EQ(CArchiveException::endOfFile, attr_test::Load(bad, [&](CArchive& ar) { dst.Serialize(ar); }));
}

// ---- sampling

TEST_F(DrawBitmapTest, NearestAndBilinearAtTheEdges)
{
    CDrawBitmap bmp;
    Fill(bmp, 40, 40);
    CBitmapPixelAccess access(bmp.GetWorkingImage().GetWritableBitmap(), false);
    ASSERT_TRUE(access.SetCacheSize(100, 0));
    // Samples that fall outside the image are expected in this colour, fully opaque.
    const PixelBGRA opaqueBackground = PixelFromColorRef(GetWarpColor(), 255);

    // The last argument picks the method: 0 nearest, 1 bilinear, 2 cubic. Nearest rounds halves
    // up, so 2.6 becomes 3 and 4.5 becomes 5.
    EXPECT_EQ(Pattern(3, 5), bmp.GetPixelAt(2.6, 4.5, 0));
    // Just outside the image, -0.4 still rounds to column 0 and is a hit, whereas 39.6 rounds to
    // 40, one past the last column, and gives the background.
    EXPECT_EQ(Pattern(0, 0), bmp.GetPixelAt(-0.4, -0.4, 0));
    EXPECT_EQ(opaqueBackground, bmp.GetPixelAt(39.6, 3, 0));
    // A coordinate far beyond the range of int must be rejected as a floating-point value, since
    // converting it first has no defined result.
    EXPECT_EQ(opaqueBackground, bmp.GetPixelAt(1e300, 3, 0));

    // xi = 0 lies outside the interpolation window: P(0, 0) unchanged.
    EXPECT_EQ(Pattern(0, 0), bmp.GetPixelAt(0.5, 0.5, 1));
    // Interior: P(10, 20) + 0.25 (P(11, 20) - P(10, 20)).
    EXPECT_EQ(Lerp(Pattern(10, 20), Pattern(11, 20), 0.25), bmp.GetPixelAt(10.25, 20.0, 1));
    // In the interior both overloads must agree; they differ only near the borders, as the next
    // cases show.
    EXPECT_EQ(Lerp(Pattern(10, 20), Pattern(11, 20), 0.25), bmp.GetPixelAt(10.25, 20.0, 1, access));
    // Without an accessor the last column interpolates with the background.
    EXPECT_EQ(Lerp(Pattern(39, 20), opaqueBackground, 0.5), bmp.GetPixelAt(39.5, 20.0, 1));
    // With one the window stops a pixel earlier.
    EXPECT_EQ(Pattern(39, 20), bmp.GetPixelAt(39.5, 20.0, 1, access));
    // Even 38.5, which has a right neighbour in column 39, comes back unblended, so with an
    // accessor blending has already stopped at column 38.
    EXPECT_EQ(Pattern(38, 20), bmp.GetPixelAt(38.5, 20.0, 1, access));
    // A negative x becomes x + 1 first: (-0.5, 3.2) reads as (0.5, 3.2).
    EXPECT_EQ(Pattern(0, 3), bmp.GetPixelAt(-0.5, 3.2, 1, access));

    // Method numbers outside 0 to 2 give opaque black in both overloads, and not the background
    // colour.
    EXPECT_EQ((PixelBGRA{0, 0, 0, 255}), bmp.GetPixelAt(3, 3, 3));
    EXPECT_EQ((PixelBGRA{0, 0, 0, 255}), bmp.GetPixelAt(3, 3, -1, access));
}

TEST_F(DrawBitmapTest, CubicIsExactOnPixelsAndClampsOvershoot)
{
    CDrawBitmap bmp;
    // A bright band beside dark ones: the kernel's lobes overshoot.
    Fill(bmp, 8, 8, [](int x, int) {
        // The step lies between columns 3 and 4, and rows are all alike, so effects in x can be
        // seen apart from those in y.
        const BYTE v = x < 4 ? 0 : 250;
        return PixelBGRA{v, v, v, 255};
    });
    // At a whole coordinate the pixel itself has weight 1 and its neighbours 0, so the result must
    // be exact, also in the outer columns where neighbours are lacking.
    for (int x = 0; x < 8; ++x) EXPECT_EQ(bmp.GetWorkingImage().GetPixel(x, 3), bmp.GetPixelAt(x, 3, 2)) << x;
    // Near the step on the bright side the weighted sum exceeds 255.
    const PixelBGRA over = bmp.GetPixelAt(4.3, 3.0, 2);
    // Column 3 is dark and has a negative weight, so the weights of the bright columns 4 to 6 add
    // up to more than 1. Without the clamp the value would wrap round when stored in a byte.
    EXPECT_EQ(255, over.r);
    // And on the dark side goes below 0.
    const PixelBGRA under = bmp.GetPixelAt(2.7, 3.0, 2);
    // Here the only bright column in reach is 4, and its weight is negative, so the sum falls
    // below 0.
    EXPECT_EQ(0, under.r);
    // Cubic in y only, and in both.
    const PixelBGRA both = bmp.GetPixelAt(3.5, 3.5, 2);
    // Halfway across the step the weights are symmetric: the bright half holds 0.5 of the total,
    // and 0.5 * 250 = 125. The rows are equal, so the pass in y leaves this alone.
    EXPECT_EQ(125, both.g);
    const PixelBGRA yOnly = bmp.GetPixelAt(5.0, 3.5, 2);
    EXPECT_EQ(250, yOnly.b);
}

// ---- colour changes

TEST_F(DrawBitmapTest, ColourChangesReplaceOrClearMatchingPixels)
{
    CDrawBitmap bmp;
    Fill(bmp, 4, 1, [](int x, int) {
        // Pixels are listed blue first, while RGB() takes red first, so {10, 20, 30} is the colour
        // RGB(30, 20, 10).
        static const PixelBGRA px[4] = {{10, 20, 30, 255}, {12, 18, 33, 255}, {15, 20, 30, 255}, {200, 200, 200, 255}};
        return px[x];
    });
    // A change holds the colour to find, the tolerance, the alpha, whether to replace, and the new
    // colour. The first replaces; the second does not, and so makes its matches transparent.
    bmp.m_ColorChanges = {{RGB(30, 20, 10), 3, 255, true, RGB(1, 2, 3)}, {RGB(200, 200, 200), 0, 255, false, 0}};
    bmp.ApplyColorChanges();
    auto& img = bmp.GetWorkingImage();
    EXPECT_EQ((PixelBGRA{3, 2, 1, 255}), img.GetPixel(0, 0));
    // The tolerance applies to each channel by itself: the differences are 2, 2 and 3, all within
    // 3.
    EXPECT_EQ((PixelBGRA{3, 2, 1, 255}), img.GetPixel(1, 0)) << "within the tolerance";
    EXPECT_EQ((PixelBGRA{15, 20, 30, 255}), img.GetPixel(2, 0)) << "blue differs by 5";
    EXPECT_EQ(kMinAlpha, img.GetPixel(3, 0).a);
    EXPECT_TRUE(IsBitmapOptimized(bmp));
}

TEST_F(DrawBitmapTest, ColourChangesOfColourTableImagesEditTheTable)
{
    CDrawBitmap bmp;
    pxm::GCachedBitmap& bm = *bmp.GetWorkingImage().GetWritableBitmap();
    ASSERT_TRUE(bm.Create(2, 1, pxm::CF_Indexed8));
    const pxm::ColorTableItem table[] = {{10, 20, 30, 255}, {0, 0, 0, 255}};
    bm.FillColorTable(table, 2);
    bm.GetRow(0)[1] = 1;
    // The first change also sets alpha to 128, which can be seen in the pixel below. The second
    // clears black, and its new colour RGB(5, 5, 5) is not meant to appear in the image.
    bmp.m_ColorChanges = {{RGB(30, 20, 10), 0, 128, true, RGB(7, 8, 9)}, {RGB(0, 0, 0), 0, 255, false, RGB(5, 5, 5)}};
    bmp.ApplyColorChanges();
    EXPECT_EQ((PixelBGRA{9, 8, 7, 128}), bmp.GetWorkingImage().GetPixel(0, 0)) << "through the table";
    // Applying the changes writes to the list itself: the new colour of the clearing change went
    // in as RGB(5, 5, 5) and is now the colour it searched for.
    EXPECT_EQ(RGB(0, 0, 0), bmp.m_ColorChanges[1].newColour);
    // The table holds no transparent entry: the image takes 32-bit pixels.
    EXPECT_EQ(kMinAlpha, bmp.GetWorkingImage().GetPixel(1, 0).a);
    // The conversion comes on top of the edited table, so pixel 0 keeps its replaced colour while
    // pixel 1 can carry an alpha of its own.
    EXPECT_EQ(pxm::CF_BGRA32, bm.GetColorFormat());

    CDrawBitmap empty;
    ASSERT_TRUE(empty.GetWorkingImage().GetWritableBitmap()->Create(2, 1, pxm::CF_Indexed8));
    // Changes on an indexed image need a table with at least one entry; an empty one is stopped by
    // a check instead of being skipped.
    empty.m_ColorChanges = bmp.m_ColorChanges;
    EXPECT_TRUE(FailsCheck([&] { empty.ApplyColorChanges(); },
                           "Passert failed: pBitPtr->GetBitmap()->GetNumColorTableItems() > 0"));
}

// ---- the record

TEST_F(DrawBitmapTest, RecordRoundTrip)
{
    CDrawBitmap src;
    Fill(src, 5, 3);
    src.m_rcImage = DRect(0, 0, 50, 30);
    src.m_nReserved = 77;
    src.m_ColorChanges = {{RGB(1, 2, 3), 4, 5, true, RGB(6, 7, 8)}};
    src.SetWarpPoints({{1, 1}});
    src.RecalcBounds();
    const ByteVec bytes = bmptest::Store([&](CArchive& ar) { src.Serialize(ar); });
    CDrawBitmap dst;
    LoadBytes(bytes, [&](CArchive& ar) { dst.Serialize(ar); });
    EXPECT_EQ(src.m_rcImage, dst.m_rcImage);
    EXPECT_EQ(77u, dst.m_nReserved);
    EXPECT_EQ(src.m_ColorChanges, dst.m_ColorChanges);
    EXPECT_EQ(src.GetWarpPoints(), dst.GetWarpPoints());
    EXPECT_EQ(5, dst.m_nWidth);
    EXPECT_EQ(3, dst.m_nHeight);
    EXPECT_EQ(Pattern(4, 2), dst.GetWorkingImage().GetPixel(4, 2));
    EXPECT_TRUE(IsBitmapOptimized(dst));
    // An empty text here means that the image was decoded; a failed one leaves the place of the
    // bitmap, as in the next test.
    EXPECT_TRUE(dst.GetUnreadableImage().IsEmpty());

    // Every truncation and a damaged image stream fail as archive errors.
    for (std::size_t cut : {bytes.size() - 1, bytes.size() - 40, bytes.size() / 2}) {
        CDrawBitmap part;
        // Load gives -1 when nothing was thrown, so each cut must end in some archive exception.
        // The cuts take one byte, forty bytes and half the record.
        EXPECT_NE(-1, attr_test::Load(ByteVec(bytes.begin(), bytes.begin() + cut), [&](CArchive& ar) { part.Serialize(ar); }))
            << cut;
    }
}

// A stored image that cannot be decoded is named and passed over when its
// block is whole; cut short, it ends the load with its name.
TEST_F(DrawBitmapTest, UnreadableImageBlocksAreNamed)
{
    CDrawBitmap src;
    Fill(src, 2, 2);
    const ByteVec bytes = bmptest::Store([&](CArchive& ar) { src.Serialize(ar); });
    const std::string magic = "PXIB";
    // The image block is found by its magic word, so the test does not depend on the length of the
    // fields before it. If the word were missing, head would equal the size and the next line
    // would stop the test before any patching.
    const auto head = static_cast<std::size_t>(std::search(bytes.begin(), bytes.end(), magic.begin(), magic.end()) - bytes.begin());
    ASSERT_LT(head, bytes.size());
    auto put = [](ByteVec& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    // The length takes four bytes, so the compressed data start at band + 4, and the damage at
    // band + 6 hits the data without touching the length.
    const std::size_t band = head + 28;  // the band's length, then its bytes

    struct Case {
        const char* name;
        std::function<void(ByteVec&)> damage;
        const char* words;
        // True where the length of the block is still to be trusted, so that the loader can step
        // over it and read on.
        bool goesOn;
    } cases[] = {
        {"a band that does not decompress", [&](ByteVec& b) { b[band + 6] ^= 0xFF; },
         "holds pixel data that cannot be decompressed", true},
        {"more rows than one small band can hold",
         [&](ByteVec& b) {
             // Both the height and the field at offset 24 are raised, so that a single band claims
             // all the rows. The block itself stays whole, and the load can go on.
             put(b, head + 12, 500000);
             put(b, head + 24, 500000);
         },
         "declares 2 x 500000 pixels, more than its", true},
        {"more bands than the record holds", [&](ByteVec& b) { put(b, head + 12, 1000000); },
         "declares 2 x 1000000 pixels, more than its", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shr::g_Logger.ClearBufferedMessages();
        ByteVec damaged = bytes;
        c.damage(damaged);
        CDrawBitmap dst;
        if (c.goesOn) {
            LoadBytes(damaged, [&](CArchive& ar) {
                dst.Serialize(ar);
                // Nothing left over shows that the loader stepped over exactly the image block and
                // read the fields behind it; otherwise whatever follows in a file would be read
                // from the wrong place.
                EXPECT_EQ(0u, ar.GetRemaining()) << "the rest of the record was read";
            });
            EXPECT_EQ(CString(u"on layer 1"), dst.GetUnreadableImage());
            // The object is left with a 1 x 1 image, so it stays usable after the load.
            EXPECT_EQ(CSize(1, 1), dst.GetPixelSize());
            EXPECT_NE(std::string::npos, Log().find(std::string("The image on layer 1 ") + c.words)) << Log();
        } else {
            try {
                LoadBytes(damaged, [&](CArchive& ar) { dst.Serialize(ar); });
                // Reached only when Serialize returned normally, which would let a broken stream
                // pass unnoticed.
                ADD_FAILURE() << "a block cut short must fail";
            } catch (const plotix_err::PlotixWarning& w) {
                EXPECT_NE(std::string::npos, w.message.ToUtf8().find(std::string("The image on layer 1 ") + c.words))
                    << w.message.ToUtf8();
            }
        }
    }
}

namespace {

// A bitmap record of versions below 272 (after the common record).
ByteVec OldBitmapRecord(CDrawBitmap& obj, int version, const ByteVec& imageBlock, bool compressed)
{
    return bmptest::Store([&](CArchive& ar) {
        StoreCommonRecord(ar, obj, version);
        ar << DRect(0, 0, 10, 10);
        // The byte count before the block is what lets a loader step over an image it cannot
        // decode.
        ar << static_cast<DWORD>(imageBlock.size());
        ar.Write(imageBlock.data(), static_cast<UINT>(imageBlock.size()));
        (void)compressed;
        // The tests look for this 5 after loading, as proof that reading was still in step behind
        // the image block.
        ar << static_cast<DWORD>(5);                    // reserved
        // Version 261 has no count of colour changes, so writing one would leave four bytes
        // unread.
        if (version >= 262) ar << static_cast<DWORD>(0);  // colour changes
    });
}

// A packed 2 x 1 bitmap of one bit whose two table entries are both white.
ByteVec OneBitWhiteDib()
{
    // Header of 40 bytes, two table entries of 4, and one row of 4: two pixels need only two bits,
    // but rows are padded to 32 bits.
    ByteVec dib(40 + 8 + 4, 0);
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biWidth = 2;
    h.biHeight = 1;
    h.biPlanes = 1;
    h.biBitCount = 1;
    std::memcpy(dib.data(), &h, 40);
    for (int i = 0; i < 2; ++i) dib[40 + 4 * i] = dib[41 + 4 * i] = dib[42 + 4 * i] = 255;
    // The highest bit is the leftmost pixel, so 0x40 (binary 01000000) gives pixel 0 index 0 and
    // pixel 1 index 1.
    dib[48] = 0x40;
    return dib;
}

}  // namespace

TEST_F(DrawBitmapTest, OldPlainBlocksLoadAndOneBitTablesAreRepaired)
{
    CDrawBitmap proto;
    attr.version = 261;
    const ByteVec bytes = OldBitmapRecord(proto, 261, OneBitWhiteDib(), false);
    CDrawBitmap dst;
    LoadBytes(bytes, [&](CArchive& ar) { dst.Serialize(ar); });
    const auto& table = dst.GetWorkingImage().GetBitmap()->GetColorTable();
    ASSERT_EQ(2u, table.size());
    // With two white entries the two pixels could not be told apart. The repair makes entry 0
    // black and leaves entry 1 white.
    EXPECT_EQ((pxm::ColorTableItem{0, 0, 0, 255}), table[0]);
    EXPECT_EQ((pxm::ColorTableItem{255, 255, 255, 255}), table[1]);
    EXPECT_NE(std::string::npos, Log().find("Bitmap has all the same color in its table.  Fixing..."));
    EXPECT_EQ(5u, dst.m_nReserved);
    EXPECT_EQ(2, dst.m_nWidth);

    // A block that is no bitmap is a damaged file.
    const ByteVec junk = OldBitmapRecord(proto, 261, ByteVec(60, 1), false);
    CDrawBitmap bad;
    // Sixty bytes of 1 give a header size of 0x01010101, which no bitmap header has. Unlike an
    // image that is merely unreadable, this ends the load with an archive exception.
    EXPECT_EQ(CArchiveException::genericException, attr_test::Load(junk, [&](CArchive& ar) { bad.Serialize(ar); }));
}

TEST_F(DrawBitmapTest, CompressedBlocksOfOlderVersionsArePassedOverAndNamed)
{
    CDrawBitmap proto;
    attr.version = 270;
    // A block of length zero has not even a header, so it is refused with a message instead of
    // being passed over like the filled block below.
    const ByteVec empty = OldBitmapRecord(proto, 270, ByteVec(), true);
    CDrawBitmap a;
    try {
        LoadBytes(empty, [&](CArchive& ar) { a.Serialize(ar); });
        ADD_FAILURE() << "an empty block must fail";
    } catch (const plotix_err::PlotixWarning& w) {
        EXPECT_EQ(CString(u"File is corrupted, bitmap header is invalid."), w.message);
    }

    const ByteVec block = OldBitmapRecord(proto, 270, ByteVec(300, 0x5A), true);
    CDrawBitmap b;
    LoadBytes(block, [&](CArchive& ar) {
        b.Serialize(ar);
        EXPECT_EQ(0u, ar.GetRemaining()) << "the rest of the record was read";
    });
    EXPECT_EQ(5u, b.m_nReserved);
    EXPECT_EQ(CString(u"on layer 1"), b.GetUnreadableImage());
    EXPECT_NE(std::string::npos, Log().find("cannot be read here"));
}

TEST_F(DrawBitmapTest, BitmapLibraryStreamsOfOlderVersionsStopTheLoadWithAMessage)
{
    CDrawBitmap proto;
    attr.version = 275;
    const ByteVec bytes = bmptest::Store([&](CArchive& ar) {
        StoreCommonRecord(ar, proto, 275);
        ar << static_cast<DWORD>(0);  // warp points
        ar << DRect(0, 0, 1, 1) << static_cast<DWORD>(0) << static_cast<DWORD>(0) << static_cast<LONG>(1)
           << static_cast<LONG>(1);
        // These four bytes stand where the image stream begins. The loader cannot step over it, so
        // the load must end in a warning that tells the user which layer and which file version
        // are concerned.
        ar << static_cast<DWORD>(0x12345678);
    });
    CDrawBitmap dst;
    try {
        LoadBytes(bytes, [&](CArchive& ar) { dst.Serialize(ar); });
        ADD_FAILURE() << "expected a warning";
    } catch (const plotix_err::PlotixWarning& w) {
        EXPECT_NE(std::string::npos, w.message.ToUtf8().find("on layer 1"));
        EXPECT_NE(std::string::npos, w.message.ToUtf8().find("project version 275"));
    }
}

TEST_F(DrawBitmapTest, MirroredBitmapsOfVersions277To283AreFlippedOnLoad)
{
    CDrawBitmap src;
    Fill(src, 2, 3);
    // The -1 mirrors y. The record is stored once and read under two versions, so the result can
    // differ only through the version.
    src.m_Matrix = DMat2(1, 0, 0, -1, 0, 0);
    const ByteVec bytes = bmptest::Store([&](CArchive& ar) { src.Serialize(ar); });
    for (int version : {280, 284}) {
        attr.version = version;
        shr::g_Logger.ClearBufferedMessages();
        CDrawBitmap dst;
        LoadBytes(bytes, [&](CArchive& ar) { dst.Serialize(ar); });
        const bool flipped = version == 280;
        // With three rows the flip swaps rows 0 and 2, so row 0 shows Pattern(1, 2). At 284 the
        // same matrix is taken as it is and the rows stay put.
        EXPECT_EQ(flipped ? Pattern(1, 2) : Pattern(1, 0), dst.GetWorkingImage().GetPixel(1, 0)) << version;
        EXPECT_EQ(flipped, Log().find("Plotix 5 drawbitmap m_matrix y flip, fixing bitmap.") != std::string::npos);
    }
}
