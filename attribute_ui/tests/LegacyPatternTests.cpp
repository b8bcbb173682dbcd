// Packed bitmaps, scaled-bitmap patterns, boxes, legacy dash records and
// legacy pattern items with their records.
#include "PlvcTestUtil.h"

#include <plvc/FillAttrib.h>
#include <plvc/FillData.h>
#include <plvc/LibraryState.h>

#include <cfloat>
#include <cstring>

using namespace plvc;
using plvc_test::Bytes;

namespace {

// A packed bitmap with a 40-byte header, the given colours and zero pixels.
Bytes PackedDib(LONG w, LONG h, WORD bits, DWORD used, std::vector<RGBQUAD> colors = {})
{
    BITMAPINFOHEADER hdr{40, w, h, 1, bits, BI_RGB, 0, 0, 0, used, 0};
    const std::size_t entries = shr::CDib::ColorTableEntries(hdr);
    // Cuts the given colours, or fills them up with black, to the number of entries the header
    // calls for. A 24-bit header gets none, so its pixels start at byte 40.
    colors.resize(entries, RGBQUAD{0, 0, 0, 0});
    Bytes out(sizeof hdr);
    std::memcpy(out.data(), &hdr, sizeof hdr);
    for (const RGBQUAD& c : colors) out.insert(out.end(), {c.rgbBlue, c.rgbGreen, c.rgbRed, c.rgbReserved});
    out.resize(out.size() + shr::CDib::PixelBytes(hdr), 0);
    return out;
}

// Points into the buffer and holds as long as b lives. A temporary lasts to the end of the full
// expression, which covers the constructor calls below.
const BITMAPINFOHEADER* Hdr(const Bytes& b) { return reinterpret_cast<const BITMAPINFOHEADER*>(b.data()); }

// GDib's protected block builder, for the size rules.
struct TestDib : GDib {
    using GDib::Create;
};

}  // namespace

TEST(GDib, BlockLayoutAndCopies)
{
    TestDib d;
    d.Create(3, 2, 1, 0);
    EXPECT_EQ(d.GetBlockSize(), 40u + 4 * 2 + 8);  // two colours, rows of four bytes
    EXPECT_EQ(d.GetConstBIPtr()->biSizeImage, 0u);

    // A 24-bit bitmap copies width x 3 bytes per row raised to a multiple of 4.
    Bytes rgb = PackedDib(5, 2, 24, 0);
    // Each byte from 40 on gets its own offset as value, so a shifted copy shows up. A row is 5 x
    // 3 = 15 bytes, raised to 16.
    for (std::size_t i = 40; i < rgb.size(); ++i) rgb[i] = static_cast<BYTE>(i);
    GDib copy(Hdr(rgb));
    EXPECT_EQ(copy.GetBlockSize(), 40u + 16 * 2);
    EXPECT_EQ(std::memcmp(copy.GetBits(), rgb.data() + 40, 32), 0);

    // A header larger than 40 bytes: the pixels follow the header's own size.
    Bytes big = PackedDib(8, 1, 8, 1, {{1, 2, 3, 0}});
    big.insert(big.begin() + 40, 16, 0);
    // The header now spans 40 + 16 = 56 bytes, with the one colour and eight pixels after it. A
    // copy that assumed 40 would take the inserted zeros for colour and pixels and miss the 0x7E
    // in the last pixel.
    reinterpret_cast<BITMAPINFOHEADER*>(big.data())->biSize = 56;
    big.back() = 0x7E;
    GDib fromBig(Hdr(big));
    EXPECT_EQ(fromBig.GetConstBIPtr()->biSize, 40u);
    EXPECT_EQ(fromBig.GetBits()[7], 0x7E);

    GDib empty, assigned;
    assigned = empty;
    EXPECT_TRUE(assigned.IsEmpty());
    EXPECT_TRUE(empty == assigned);
    EXPECT_FALSE(empty == copy);
}

TEST(GDib, RefusesWhatItCannotBuild)
{
    Bytes argb = PackedDib(2, 2, 32, 0);
    // The braces keep this an expression; with round brackets the statement would declare a
    // variable called Hdr.
    EXPECT_THROW(GDib{Hdr(argb)}, shr::InternalErrorException);
    TestDib d;
    EXPECT_THROW(d.Create(0, 2, 8, 0), shr::InternalErrorException);
    EXPECT_THROW(d.Create(2, 2, 8, -1), shr::InternalErrorException);
}

TEST(GDib, ComparisonRules)
{
    // The members run blue, green, red, reserved, so red has its 255 in third place.
    const RGBQUAD black{0, 0, 0, 0}, white{255, 255, 255, 0}, red{0, 0, 255, 0};
    // Used-colour count 0: the colour tables are not compared.
    EXPECT_TRUE(GDib(Hdr(PackedDib(4, 2, 8, 0, {black}))) == GDib(Hdr(PackedDib(4, 2, 8, 0, {white}))));
    // Used count 2: the second entry counts, its fourth byte does not.
    EXPECT_FALSE(GDib(Hdr(PackedDib(4, 2, 8, 2, {black, white}))) == GDib(Hdr(PackedDib(4, 2, 8, 2, {black, red}))));
    EXPECT_TRUE(GDib(Hdr(PackedDib(4, 2, 8, 2, {black, white}))) ==
                GDib(Hdr(PackedDib(4, 2, 8, 2, {black, {255, 255, 255, 9}}))));
    // Pixels, padding included, and the sizes.
    Bytes a = PackedDib(4, 2, 24, 0), b = a;
    // Four pixels of 24 bits make 12 bytes, a row without padding, so the changed byte belongs to
    // the last pixel.
    b.back() = 1;
    EXPECT_FALSE(GDib(Hdr(a)) == GDib(Hdr(b)));
    EXPECT_FALSE(GDib(Hdr(a)) == GDib(Hdr(PackedDib(4, 3, 24, 0))));
    EXPECT_TRUE(GDib(Hdr(a)) == GDib(Hdr(a)));
}

TEST(CImaBmpScalePattern, ColourFlagFollowsTheGreyPalette)
{
    const RGBQUAD black{0, 0, 0, 0}, white{255, 255, 255, 0}, red{0, 0, 255, 0};
    EXPECT_TRUE(CImaBmpScalePattern(Hdr(PackedDib(8, 8, 1, 0, {black, white})), 300, 5).UsesFGAndBGColors());
    // A used count of 1 leaves a single red entry, which is no grey; the 24-bit bitmap below has
    // no colour table at all.
    EXPECT_FALSE(CImaBmpScalePattern(Hdr(PackedDib(8, 8, 8, 1, {red})), 300, 5).UsesFGAndBGColors());
    EXPECT_FALSE(CImaBmpScalePattern(Hdr(PackedDib(8, 8, 24, 0)), 300, 5).UsesFGAndBGColors());

    CImaBmpScalePattern p(Hdr(PackedDib(8, 8, 1, 0, {black, white})), 300, 5), q = p;
    EXPECT_TRUE(p == q);
    // The bitmaps still agree, so equality must cover the output DPI as well.
    q.SetOutputDPI(96);
    EXPECT_TRUE(p != q);
    GDib out;
    p.GetBitmap(out);
    EXPECT_TRUE(out == p.GetBitmapRef());
}

TEST(Box2d, EmptyStateAndOrientation)
{
    Box2d box;
    box.SetBogus();
    EXPECT_TRUE(box.IsBogus());
    // The empty box has its edges at the opposite extremes, so that the first point lies beyond
    // each of them and (3, 5) becomes all four edges.
    EXPECT_EQ(box.left(), DBL_MAX);
    EXPECT_EQ(box.top(), -DBL_MAX);
    box.AccumulatePoint({3, 5});
    EXPECT_FALSE(box.IsBogus());
    EXPECT_EQ(box.left(), 3);
    EXPECT_EQ(box.right(), 3);
    EXPECT_EQ(box.top(), 5);
    EXPECT_EQ(box.bottom(), 5);

    // Fractions are cut towards zero: -0.7 gives 0 and -3.9 gives -3, where rounding down would
    // give -1 and -4.
    const CRect r = Box2d(-0.7, 1.2, 2.9, -3.9).GetCRect();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 2);
    EXPECT_EQ(r.bottom, -3);

    // Top above bottom in y-up terms: only the y-up test holds.
    const Box2d up(0, 10, 10, 0);
    EXPECT_TRUE(up.ContainsPoint({5, 5}));
    // This test expects top <= bottom; with top 10 and bottom 0 no y can satisfy it.
    EXPECT_FALSE(up.ContainsPointBMT({5, 5}));
    EXPECT_EQ(up.HeightTMB(), 10);
    // The arguments are left, top, right, bottom, so this box is reversed in x. The first call
    // below orders it with top as the larger y, the second with top as the smaller.
    Box2d n(10, 0, 0, 10);
    n.NormalizeBLT();
    EXPECT_EQ(n, shr::Box2d(0, 10, 10, 0));
    n.NormalizeTLB();
    EXPECT_EQ(n, shr::Box2d(0, 0, 10, 10));
    // Scaling comes before the shift: (0, 0, 10, 10) becomes (0, 0, 20, 20) and then (1, 1, 21,
    // 21).
    n *= 2;
    n.Offset(1, 1);
    EXPECT_EQ(n, shr::Box2d(1, 1, 21, 21));
    const POINT pts[] = {{4, 9}, {-2, 3}};
    // The points replace the old box instead of widening it, or the right edge would stay 21.
    n.BoundPoints(pts, 2);
    EXPECT_EQ(n, shr::Box2d(-2, 3, 4, 9));
}

TEST(IMALINESTYLE, NearEqualDashes)
{
    IMALINESTYLE a, b;
    a.numDash = b.numDash = 2;
    a.dash[0] = b.dash[0] = 10;
    a.dash[1] = 0.1;
    // Doubles near 0.1 lie about 1.4e-17 apart, so this sum rounds to the next one up. The values
    // differ in their last bit and must still count as equal, while a gap of 1e-7 must not.
    b.dash[1] = 0.1 + 1e-17;
    EXPECT_TRUE(a == b);
    b.dash[1] = 0.1000001;
    EXPECT_FALSE(a == b);
    IMALINESTYLE c, d;
    c.numDash = d.numDash = -3;
    EXPECT_TRUE(c == d);
    EXPECT_FALSE(a == c);
}

TEST(PATITEM, RecordsOfEachType)
{
    // Empty: its name, the type 0x8001 and a zero size.
    PATITEM empty;
    EXPECT_EQ(plvc_test::Store([&](CArchive& ar) { empty.Serialize(ar); }), (Bytes{0, 0, 0x01, 0x80, 0, 0, 0, 0}));

    const WORD rows[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    PATITEM bits(u"Ab", rows);
    Bytes stored = plvc_test::Store([&](CArchive& ar) { bits.Serialize(ar); });
    // The name length counts bytes, 4 for two UTF-16 units. The type word and a four-byte data
    // size follow, low byte first.
    Bytes expected{4, 0, 'A', 0, 'b', 0, 0x48, 0xF4, 16, 0, 0, 0};
    for (WORD r : rows) expected.insert(expected.end(), {static_cast<BYTE>(r), 0});
    EXPECT_EQ(stored, expected);
    PATITEM back;
    ASSERT_EQ(plvc_test::Load(stored, [&](CArchive& ar) { back.Serialize(ar); }), -1);
    EXPECT_EQ(std::u16string(back.GetNamePtr()), u"Ab");
    EXPECT_EQ(std::memcmp(back.data, rows, 16), 0);

    // The scale word holds the designer cover mode above the output DPI.
    const Bytes dib = PackedDib(8, 8, 1, 0, {{0, 0, 0, 0}, {255, 255, 255, 0}});
    PATITEM scaled(u"Pic", CImaBmpScalePattern(Hdr(dib), 300, 5));
    stored = plvc_test::Store([&](CArchive& ar) { scaled.Serialize(ar); });
    // Name length 2, name 6, type 2, data size 4, the bitmap, and the scale word 4.
    ASSERT_EQ(stored.size(), 2 + 6 + 2 + 4 + dib.size() + 4);
    DWORD word;
    // Copied out because the word is not aligned: it starts at 14 + 80 = 94, the bitmap being 40 +
    // 8 + 32 bytes.
    std::memcpy(&word, stored.data() + stored.size() - 4, 4);
    EXPECT_EQ(word, 5u * 65536 + 300);
    // The item still holds the bit pattern loaded above, so this load also has to replace an older
    // type and its data.
    ASSERT_EQ(plvc_test::Load(stored, [&](CArchive& ar) { back.Serialize(ar); }), -1);
    EXPECT_EQ(back.GetType(), PATITEM::kBmpScale);
    EXPECT_TRUE(*back.GetBmpScaleDataPtr() == *scaled.GetBmpScaleDataPtr());

    // A vector block is carried as its own size says.
    BYTE block[12] = {12, 0, 0, 0, 9, 8, 7, 6, 5, 4, 3, 2};
    // No length is passed; the block's first four bytes give it, here 12.
    PATITEM vec(u"V", reinterpret_cast<const IMAVECTORPATTERN*>(block));
    PATITEM vecCopy = vec;
    EXPECT_EQ(std::memcmp(vecCopy.GetVectorDataPtr(), block, 12), 0);
    stored = plvc_test::Store([&](CArchive& ar) { vecCopy.Serialize(ar); });
    ASSERT_EQ(plvc_test::Load(stored, [&](CArchive& ar) { back.Serialize(ar); }), -1);
    EXPECT_EQ(std::memcmp(back.data, block, 12), 0);
}

TEST(PATITEM, OlderBitPatternRecords)
{
    // With a size word, 16 more bytes follow; without, the four bytes read are the first four.
    Bytes sized{0, 0, 0x18, 0xFC, 16, 0, 0, 0};
    // The pattern starts with 1. Had the size word been taken for pattern data, the first byte
    // would be 16.
    for (int i = 0; i < 16; ++i) sized.push_back(static_cast<BYTE>(i + 1));
    PATITEM item;
    ASSERT_EQ(plvc_test::Load(sized, [&](CArchive& ar) { item.Serialize(ar); }), -1);
    EXPECT_EQ(item.GetType(), PATITEM::kBits);
    EXPECT_EQ(static_cast<BYTE*>(item.data)[0], 1);
    EXPECT_EQ(std::u16string(item.GetNamePtr()), u"Unnamed");

    Bytes bare{0, 0, 0x18, 0xFC};
    for (int i = 0; i < 16; ++i) bare.push_back(static_cast<BYTE>(0x40 + i));
    // Both records carry the same type word, so what follows must tell them apart: 16 there, the
    // bytes 40 41 42 43 hex here. The last check shows that byte 15 arrives too.
    ASSERT_EQ(plvc_test::Load(bare, [&](CArchive& ar) { item.Serialize(ar); }), -1);
    EXPECT_EQ(static_cast<BYTE*>(item.data)[0], 0x40);
    EXPECT_EQ(static_cast<BYTE*>(item.data)[15], 0x4F);
}

TEST(PATITEM, ArgumentAndTypeErrors)
{
    EXPECT_THROW(PATITEM(u"Stock", static_cast<SHORT>(-9)), shr::InternalErrorException);
    // The name is the argument under test here; negative stock types as such are accepted, as the
    // -3 below shows.
    EXPECT_THROW(PATITEM(u"A name far longer than the twenty-nine characters", static_cast<SHORT>(-1)),
                 shr::InternalErrorException);
    PATITEM stock(u"Hatch", static_cast<SHORT>(-3));
    EXPECT_TRUE(stock.IsStdType());
    EXPECT_EQ(stock.GetTypeCategory(), PAT_STOCK);
    // A stock item can be built and asked for its category, but it has no record form, so storing
    // it raises.
    EXPECT_THROW(plvc_test::Store([&](CArchive& ar) { stock.Serialize(ar); }), shr::Exception);
    EXPECT_THROW(stock.GetVectorDataPtr(), shr::InternalErrorException);

    BYTE block[4] = {4, 0, 0, 0};
    PATITEM vec(u"V", reinterpret_cast<const IMAVECTORPATTERN*>(block));
    // The block consists of nothing but its own length, and the expected scale is 0.25.
    EXPECT_DOUBLE_EQ(GetFillScale(vec, 0), 0.25);
    const CLibraryState& s = GetLibraryState();
    // Computed from the library state because the display resolution differs between machines.
    EXPECT_DOUBLE_EQ(GetFillScale(stock, 0), static_cast<double>(s.displayLogPerInchX) / s.logPerInch);
}

TEST(PATITEM, DamagedRecordsAreRefused)
{
    const Bytes dib = PackedDib(8, 8, 1, 0);
    // Builds a record with an empty name. The size is passed apart from the data so that the two
    // can disagree.
    auto withType = [](SHORT type, DWORD size, const Bytes& data) {
        Bytes b{0, 0, static_cast<BYTE>(type & 0xFF), static_cast<BYTE>((type >> 8) & 0xFF)};
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<BYTE>(size >> (8 * i)));
        b.insert(b.end(), data.begin(), data.end());
        return b;
    };
    Bytes badDib = dib;
    reinterpret_cast<BITMAPINFOHEADER*>(badDib.data())->biBitCount = 3;
    Bytes tallDib = dib;
    // 100000 rows of four bytes would need 400000 bytes; the record has 32.
    reinterpret_cast<BITMAPINFOHEADER*>(tallDib.data())->biHeight = 100000;
    const Bytes cases[] = {
        withType(PATITEM::kBmpScale, 0x7FFFFFF0, dib),                          // size beyond the data
        withType(PATITEM::kBmpScale, static_cast<DWORD>(badDib.size()), badDib),  // impossible bit count
        withType(PATITEM::kBmpScale, static_cast<DWORD>(tallDib.size()), tallDib),  // more rows than bytes
        withType(PATITEM::kBits, 8, Bytes(8, 0)),                               // not 16 bytes
        withType(PATITEM::kVector, 8, Bytes{200, 0, 0, 0, 0, 0, 0, 0}),         // block claims more than it has
        Bytes{0x7F, 0x7F, 0, 0},                                                // name longer than the item holds
    };
    for (const Bytes& bytes : cases) {
        PATITEM item;
        // Any exception will do here; -1 is the answer of a load that raised none.
        EXPECT_NE(plvc_test::Load(bytes, [&](CArchive& ar) { item.Serialize(ar); }), -1);
    }
    // The last one read nothing that it kept.
    PATITEM item;
    // Index 4 is the vector block that claims 200 bytes and has 8. The item must end without data,
    // not with a partly read block.
    plvc_test::Load(cases[4], [&](CArchive& ar) { item.Serialize(ar); });
    EXPECT_EQ(item.data, nullptr);
}

TEST(FILLBUNDLE, DefaultsBecomeAPlainFill)
{
    CFillData fill;
    // A colour unlike the default, alpha included, so the check below proves that the bundle
    // overwrites it.
    fill.SetBackgroundColor(shr::Color4b(1, 2, 3, 4));
    fill.SetFillData(FILLBUNDLE{});
    EXPECT_EQ(fill.GetForegroundColor(), shr::Color4b(0, 0, 0, 255));
    EXPECT_EQ(fill.GetBackgroundColor(), shr::Color4b(255, 255, 255, 255));
    EXPECT_EQ(fill.GetStyle(), vtd::BS_Null);
    EXPECT_EQ(fill.GetScale(), 1.0f);
    EXPECT_EQ(fill.GetCoverMode(), vtd::WM_Stretch);
}
