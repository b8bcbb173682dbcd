/*
 * Checks the bitmap class on packed buffers built in memory, and also the floating-point
 * comparison and the matrix. Packed makes a zero-filled bitmap with a 40-byte header, and the
 * tests patch it through Header before handing it to CDib.
 */
#include <commonlib/AlmostEqual.h>
#include <commonlib/Dib.h>
#include <commonlib/Exception.h>
#include <commonlib/Vec2d.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace {

std::vector<BYTE> Packed(LONG w, LONG h, WORD bits, DWORD used = 0, std::size_t extra = 0)
{
    BITMAPINFOHEADER hdr{};
    hdr.biSize = 40;
    hdr.biWidth = w;
    hdr.biHeight = h;
    hdr.biPlanes = 1;
    hdr.biBitCount = bits;
    hdr.biClrUsed = used;
    // The size comes from CDib's own helpers, so the layout test compares it with literal numbers
    // as well.
    std::vector<BYTE> out(40 + 4 * shr::CDib::ColorTableEntries(hdr) + shr::CDib::PixelBytes(hdr) + extra, 0);
    std::memcpy(out.data(), &hdr, 40);
    return out;
}

// The reference points into the vector's storage, so take it anew after a resize or insert.
BITMAPINFOHEADER& Header(std::vector<BYTE>& b) { return *reinterpret_cast<BITMAPINFOHEADER*>(b.data()); }

}  // namespace

TEST(Dib, LayoutOfPackedBitmaps)
{
    auto b = Packed(3, 2, 1);
    EXPECT_EQ(b.size(), 40u + 8u + 8u);  // two colours, rows of 4 bytes
    shr::CDib dib(b.data(), b.size());
    EXPECT_EQ(dib.GetColorCount(), 2u);
    EXPECT_EQ(dib.GetStride(), 4u);
    EXPECT_EQ(dib.GetPackedSize(), b.size());
    EXPECT_EQ(dib.GetBits() - dib.GetPackedData(), 48);
    // 5 pixels of 24 bits are 15 bytes, padded to a multiple of 4.
    EXPECT_EQ(shr::CDib::RowStride(5, 24), 16u);
    auto rgb = Packed(1, 1, 24);
    EXPECT_EQ(shr::CDib::ColorTableEntries(Header(rgb)), 0u);
}

TEST(Dib, LargerHeaderIsCopiedAsAFortyByteOne)
{
    auto b = Packed(2, 2, 8, 2);
    // The extra bytes go between header and colour table, so the first colour moves from offset 40
    // to 124.
    b.insert(b.begin() + 40, 84, 0);  // a 124-byte header
    Header(b).biSize = 124;
    b[124] = 0x11;  // first colour, blue
    shr::CDib dib(b.data(), b.size());
    EXPECT_EQ(dib.GetHeader()->biSize, 40u);
    EXPECT_EQ(dib.GetColors()[0].rgbBlue, 0x11);
}

TEST(Dib, RefusesImpossibleBitmaps)
{
    // Each entry breaks one property; three colours, for instance, are more than one bit per pixel
    // can address.
    struct Case {
        const char* what;
        void (*spoil)(std::vector<BYTE>&);
    } cases[] = {
        {"short", [](std::vector<BYTE>& b) { b.resize(b.size() - 1); }},
        {"header size", [](std::vector<BYTE>& b) { Header(b).biSize = 39; }},
        {"header past end", [](std::vector<BYTE>& b) { Header(b).biSize = 100000; }},
        {"width", [](std::vector<BYTE>& b) { Header(b).biWidth = 0; }},
        {"height", [](std::vector<BYTE>& b) { Header(b).biHeight = -2; }},
        {"planes", [](std::vector<BYTE>& b) { Header(b).biPlanes = 2; }},
        {"bits", [](std::vector<BYTE>& b) { Header(b).biBitCount = 7; }},
        {"compressed", [](std::vector<BYTE>& b) { Header(b).biCompression = BI_RLE8; }},
        {"colours", [](std::vector<BYTE>& b) { Header(b).biClrUsed = 3; }},
        {"huge", [](std::vector<BYTE>& b) { Header(b).biWidth = std::numeric_limits<LONG>::max(); }},
    };
    for (const Case& c : cases) {
        // A fresh bitmap, proved valid first, ties each refusal to the one thing spoiled.
        auto b = Packed(4, 4, 1);
        ASSERT_TRUE(shr::CDib::IsValidPacked(b.data(), b.size()));
        c.spoil(b);
        std::string why;
        EXPECT_FALSE(shr::CDib::IsValidPacked(b.data(), b.size(), &why)) << c.what;
        EXPECT_FALSE(why.empty());
        EXPECT_THROW(shr::CDib(b.data(), b.size()), shr::InternalErrorException) << c.what;
    }
}

TEST(AlmostEqual, CountsRepresentableSteps)
{
    const double one = 1.0;
    const double next4 = std::nextafter(std::nextafter(std::nextafter(std::nextafter(one, 2.0), 2.0), 2.0), 2.0);
    EXPECT_TRUE(shr::AlmostEqual(one, next4, 4));
    EXPECT_FALSE(shr::AlmostEqual(one, std::nextafter(next4, 2.0), 4));
    // The two zeros have very different bit patterns, yet must match even with no steps allowed.
    EXPECT_TRUE(shr::AlmostEqual(0.0, -0.0, 0));
    EXPECT_FALSE(shr::AlmostEqual(std::nan(""), std::nan(""), 4));
}

TEST(Mat3d, ScaleThenTranslateAppendsSteps)
{
    shr::Mat3d m;
    m.Scale({2, 3}, 1);
    m.Translate({10, 20}, 1);
    const shr::Vec2d p = m.Transform({1, 1});
    // 1 * 2 + 10 = 12 and 1 * 3 + 20 = 23; translating first would give (22, 63).
    EXPECT_EQ(p, shr::Vec2d(12, 23));
    EXPECT_FALSE(m.IsIdentity());
}
