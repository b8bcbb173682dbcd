/*
 * Tests the stored image form through a stream in memory. Store turns a bitmap into bytes, the
 * tests alter those bytes or build a block by hand, and Load or a direct read checks the result
 * code and the state of the target bitmap. Patched offsets follow the header layout of the writer,
 * so they have to move with it, and patched numbers are copied in host order, which must be
 * little-endian to match the format.
 */
#include <pixelformats/ImageBlock.h>

#include <rasterlib2/Bitmap.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace pxm;

namespace {

class MemStream : public shr::ISerialize {
public:
    explicit MemStream(bool storing) : m_storing(storing) {}
    bool IsStoring() const override { return m_storing; }
    std::size_t Read(void* buf, std::size_t n) override
    {
        // pos never passes the end, so the subtraction cannot wrap. Past the last byte the count
        // comes back short, which the reader takes as the end of the stream.
        n = std::min(n, data.size() - pos);
        std::memcpy(buf, data.data() + pos, n);
        pos += n;
        return n;
    }
    void Write(const void* buf, std::size_t n) override
    {
        const BYTE* p = static_cast<const BYTE*>(buf);
        data.insert(data.end(), p, p + n);
    }
    std::vector<BYTE> data;
    std::size_t pos = 0;
    bool m_storing;
};

std::vector<BYTE> Store(const GBitmap& bm)
{
    MemStream out(true);
    pfmt::WriteImageBlock(out, bm);
    return out.data;
}

pfmt::ImageBlockResult Load(const std::vector<BYTE>& bytes, GBitmap& bm)
{
    MemStream in(false);
    in.data = bytes;
    return pfmt::ReadImageBlock(in, bm);
}

}  // namespace

TEST(ImageBlock, RoundTripKeepsFormatTableAndPixelsAcrossBands)
{
    GBitmap bm;
    ASSERT_TRUE(bm.Allocate(3000, 700, CF_Indexed8));  // several 4 MB bands
    const ColorTableItem table[] = {{1, 2, 3, 255}, {4, 5, 6, 0}};
    bm.FillColorTable(table, 2);
    // Each odd row gets its 1 in a column of its own (row 429: 3003 wraps to column 3), so
    // exchanged rows would show. Values 0 and 1 stay inside the two-entry table.
    for (int y = 0; y < 700; ++y) bm.GetRow(y)[(y * 7) % 3000] = static_cast<BYTE>(y % 2);
    GBitmap back;
    ASSERT_EQ(pfmt::IB_OK, Load(Store(bm), back));
    ASSERT_EQ(3000, back.GetWidth());
    EXPECT_EQ(CF_Indexed8, back.GetColorFormat());
    EXPECT_EQ(bm.GetColorTable(), back.GetColorTable());
    for (int y = 0; y < 700; ++y) ASSERT_EQ(0, std::memcmp(bm.GetRow(y), back.GetRow(y), 3000)) << y;
}

TEST(ImageBlock, DamagedBlocksFailAndLeaveTheBitmapAlone)
{
    GBitmap bm;
    ASSERT_TRUE(bm.Allocate(16, 16, CF_RGB24));
    const std::vector<BYTE> good = Store(bm);
    // Without a colour table the rows per band are at offset 24, the band length at 28 and the
    // zlib stream at 32. Offset 34 is thus just behind the two-byte zlib header.
    auto with = [&](std::size_t at, std::uint32_t v) {
        std::vector<BYTE> b = good;
        std::memcpy(b.data() + at, &v, 4);
        return b;
    };
    // The true image has 16 x 16 x 3 = 768 bytes, and 768 / 1032 is 0, so a cut or a bad length
    // keeps its own result. With the huge height the walk runs out of data after the first band,
    // and the size is blamed instead.
    struct Case {
        const char* name;
        std::vector<BYTE> bytes;
        pfmt::ImageBlockResult expected;
    } cases[] = {
        {"truncated", std::vector<BYTE>(good.begin(), good.end() - 3), pfmt::IB_SHORT_READ},
        {"no header", std::vector<BYTE>(good.begin(), good.begin() + 10), pfmt::IB_SHORT_READ},
        {"magic", with(0, 0), pfmt::IB_BAD_HEADER},
        {"negative width", with(8, 0xFFFFFFFF), pfmt::IB_BAD_HEADER},
        {"colour format", with(16, 99), pfmt::IB_BAD_HEADER},
        {"table count", with(20, 100000), pfmt::IB_BAD_HEADER},
        {"huge image", with(12, 0x7FFFFFFF), pfmt::IB_OVERSTATED},
        {"band length", with(28, 0x7FFFFFFF), pfmt::IB_BAD_DATA},
        {"band bytes", with(34, 0x12345678), pfmt::IB_BAD_DATA},
    };
    for (const Case& c : cases) {
        GBitmap target;
        // The target starts out valid with a size of its own, so that a change by a failed read
        // would be noticed.
        ASSERT_TRUE(target.Allocate(2, 2, CF_Gray8));
        EXPECT_EQ(c.expected, Load(c.bytes, target)) << c.name;
        EXPECT_EQ(2, target.GetWidth()) << c.name;
    }
}

TEST(ImageBlock, ImagesBeyondTheMemoryLimitAreRefusedBeforeAllocating)
{
    GBitmap bm;
    ASSERT_TRUE(bm.Allocate(64, 64, CF_BGRA32));
    const std::vector<BYTE> bytes = Store(bm);
    SetMemoryLimit(1024);
    GBitmap target;
    // The image needs 64 x 64 x 4 = 16384 bytes against a limit of 1024. EXPECT rather than ASSERT
    // lets the limit be reset below even when this fails.
    EXPECT_EQ(pfmt::IB_TOO_LARGE, Load(bytes, target));
    SetMemoryLimit(0);
    EXPECT_EQ(pfmt::IB_OK, Load(bytes, target));
}

TEST(ImageBlock, DeclaredSizesAreWeighedAgainstTheStoredBandsAndTheStreamGoesOn)
{
    // A header of 1000 x 1000 32-bit pixels in one band, then the band.
    auto block = [](const std::vector<BYTE>& band) {
        MemStream out(true);
        // The second word covers two 16-bit fields, version 1 and the zero after it. The last two
        // words are the rows per band and the length of the only band.
        const std::uint32_t head[] = {0x42495850u, 1u, 1000u, 1000u, static_cast<std::uint32_t>(CF_BGRA32), 0u, 1000u,
                                      static_cast<std::uint32_t>(band.size())};
        out.Write(head, sizeof head);
        out.Write(band.data(), band.size());
        const BYTE after[] = {'n', 'e', 'x', 't'};
        out.Write(after, sizeof after);
        return out.data;
    };
    // The limit between the cases is 4000000 / 1032 = 3875 bytes: 10 fall short of it, while 5000
    // pass and reach inflate, which rejects 0x5A bytes as a zlib header.
    struct Case {
        const char* name;
        std::size_t bandBytes;
        pfmt::ImageBlockResult expected;
    } cases[] = {
        {"ten bytes cannot hold four million", 10, pfmt::IB_OVERSTATED},
        {"enough bytes, but not a zlib stream", 5000, pfmt::IB_BAD_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemStream in(false);
        in.data = block(std::vector<BYTE>(c.bandBytes, 0x5A));
        GBitmap target;
        pfmt::ImageBlockInfo info;
        EXPECT_EQ(c.expected, pfmt::ReadImageBlock(in, target, nullptr, &info));
        EXPECT_FALSE(target.IsValid());
        EXPECT_EQ(1000, info.width);
        EXPECT_EQ(1000, info.height);
        // Only the band's own bytes count, not the four of its length.
        EXPECT_EQ(c.bandBytes, info.storedBytes);
        EXPECT_TRUE(info.whole);
        EXPECT_EQ(in.data.size() - 4, in.pos) << "what follows the block is next";
    }

    // Cut short inside the bands: still named as too large for its bytes.
    GBitmap small;
    ASSERT_TRUE(small.Allocate(8, 8, CF_Gray8));
    std::vector<BYTE> bytes = Store(small);
    // 8 x 1048575 bytes need at least 8128 stored bytes. The one band of 8 rows holds far fewer,
    // and the next length is missing.
    std::memcpy(bytes.data() + 12, "\xff\xff\x0f\x00", 4);  // 8 x 1048575 rows
    MemStream in(false);
    in.data = bytes;
    pfmt::ImageBlockInfo info;
    // The source bitmap serves as the target, so its height of 8 below shows that it was left
    // alone.
    EXPECT_EQ(pfmt::IB_OVERSTATED, pfmt::ReadImageBlock(in, small, nullptr, &info));
    EXPECT_FALSE(info.whole);
    EXPECT_EQ(8, small.GetHeight());
}
