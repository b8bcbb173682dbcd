// Fill, text and symbol attribute records, their legacy bundles and the
// bundles' text forms.
#include "PlvcTestUtil.h"

#include <plvc/ColorTable.h>
#include <plvc/FillData.h>
#include <plvc/FontData.h>
#include <plvc/MarkerData.h>
#include <plvc/PatternManager.h>

#include <vtexchange/TrBrush.h>

#include <cstring>

using namespace plvc;
using plvc_test::Bytes;

namespace {

// Takes ints so that byte values can be listed without casts; the low 8 bits of each are kept.
void Append(Bytes& b, std::initializer_list<int> v)
{
    for (int x : v) b.push_back(static_cast<BYTE>(x));
}
template <typename T>
void AppendValue(Bytes& b, T v)
{
    // The width written is that of T, in the machine's byte order, so callers name T wherever a
    // literal's own type would have another size.
    BYTE raw[sizeof v];
    std::memcpy(raw, &v, sizeof v);
    for (BYTE x : raw) b.push_back(x);
}
// The archive's wide string: the marker, the length, the UTF-16 units.
void AppendWide(Bytes& b, std::u16string_view s)
{
    // The length goes into one byte, so this form suits only texts shorter than 255 units.
    Append(b, {0xFF, 0xFE, 0xFF, static_cast<int>(s.size())});
    for (char16_t c : s) AppendValue<char16_t>(b, c);
}

// The record of the default pattern: style 0, "None", index 0, no bitmap,
// output DPI 100, tile, colours used, not converted.
Bytes DefaultPatternRecord()
{
    Bytes b;
    Append(b, {0, 0});
    AppendWide(b, u"None");
    AppendValue<std::int32_t>(b, 0);
    AppendValue<std::int32_t>(b, 0);
    AppendValue<DWORD>(b, 100);
    AppendValue<std::int32_t>(b, 0);
    Append(b, {1, 0});
    return b;
}

// Runs the object's own Serialize on a storing archive and returns the bytes, to be compared with
// a record built by hand or fed to LoadInto.
template <typename T>
Bytes StoreOf(T& object)
{
    return plvc_test::Store([&](CArchive& ar) { object.Serialize(ar); });
}

// Returns -1 when the load went through, otherwise the cause of the archive exception. Exceptions
// of other types pass through to the test.
template <typename T>
int LoadInto(T& object, const Bytes& bytes)
{
    return plvc_test::Load(bytes, [&](CArchive& ar) { object.Serialize(ar); });
}

}  // namespace

TEST(FillRecord, DefaultAndGradientBytes)
{
    CFillData fill;
    // The fixed part is 13 bytes long and ends with 1.0f (00 00 80 3F), which puts the gradient's
    // stop count at offset 13.
    Bytes expected{1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0x80, 0x3F, 0, 0};
    AppendValue<double>(expected, 0.0);
    Append(expected, {0});
    const Bytes pattern = DefaultPatternRecord();
    expected.insert(expected.end(), pattern.begin(), pattern.end());
    EXPECT_EQ(StoreOf(fill), expected);

    // A two-stop linear gradient: count, type 0, then position and ARGB per stop.
    auto* g = new vtd::LinearGradient({0, 0}, {1, 1});
    g->SetStops({{0.0f, shr::Color4b(255, 0, 0, 255)}, {1.0f, shr::Color4b(0, 0, 255, 128)}});
    fill.SetGradient(g);
    fill.SetStyle(vtd::BS_Gradient);
    const Bytes stored = StoreOf(fill);
    // The count takes two bytes and the type one; each stop adds a float and a DWORD, so two stops
    // make 3 + 2 * 8 = 19 bytes.
    Bytes block{2, 0, 0};
    AppendValue<float>(block, 0.0f);
    // Alpha sits in the top byte: opaque red is 0xFFFF0000, and blue with alpha 128 is 0x800000FF.
    AppendValue<DWORD>(block, 0xFFFF0000u);
    AppendValue<float>(block, 1.0f);
    AppendValue<DWORD>(block, 0x800000FFu);
    ASSERT_EQ(block.size(), 19u);
    // Only the gradient block is compared, from offset 13 on; the load below covers the rest of
    // the record.
    EXPECT_TRUE(std::equal(block.begin(), block.end(), stored.begin() + 13));

    CFillData back;
    ASSERT_EQ(LoadInto(back, stored), -1);
    ASSERT_NE(back.GetGradient(), nullptr);
    EXPECT_EQ(back.GetGradient()->GetType(), vtd::Gradient::Linear);
    EXPECT_EQ(back.GetGradient()->GetStops()[1].color, shr::Color4b(0, 0, 255, 128));
    // Equality ignores gradients, which is why type and stop colour are checked separately above.
    EXPECT_TRUE(back == fill);

    // A zero count removes the gradient it had; a gradient style without stops stores count 0.
    ASSERT_EQ(LoadInto(back, expected), -1);
    EXPECT_EQ(back.GetGradient(), nullptr);
    CFillData noStops;
    noStops.SetStyle(vtd::BS_Gradient);
    noStops.SetGradient(new vtd::RadialGradient({0, 0}, 1, {0, 0}));
    CFillData loaded;
    ASSERT_EQ(LoadInto(loaded, StoreOf(noStops)), -1);
    EXPECT_EQ(loaded.GetGradient(), nullptr);
    // The style survives although no gradient came back, so code that uses a loaded fill can meet
    // BS_Gradient with a null gradient.
    EXPECT_EQ(loaded.GetStyle(), vtd::BS_Gradient);
}

TEST(FillRecord, DamagedGradientBlocks)
{
    CFillData fill;
    // The 13 bytes before the gradient block, shared by the three damaged records so that each
    // fails inside the block.
    Bytes head{1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0x80, 0x3F};
    Bytes negative = head;
    // The count is read as signed 16 bits: FF FF is -1, which is refused as a generic archive
    // error rather than taken as 65535 stops.
    Append(negative, {0xFF, 0xFF, 0});
    EXPECT_EQ(LoadInto(fill, negative), CArchiveException::genericException);
    Bytes tooMany = head;
    // The count is 32767, but only two bytes follow the type, so the first stop already runs past
    // the end.
    Append(tooMany, {0xFF, 0x7F, 0, 0, 0});
    EXPECT_EQ(LoadInto(fill, tooMany), CArchiveException::endOfFile);
    Bytes badType = head;
    // The count and the one stop are complete here, so only the type value 7 can be at fault. It
    // raises a library exception instead of an archive one.
    Append(badType, {1, 0, 7});
    AppendValue<float>(badType, 0.5f);
    AppendValue<DWORD>(badType, 0);
    EXPECT_THROW(LoadInto(fill, badType), shr::InternalErrorException);
    // None of the three failed loads left a half-built gradient in the object.
    EXPECT_EQ(fill.GetGradient(), nullptr);
}

TEST(FillData, AssignmentComparisonAndConversions)
{
    CFillData withGradient, plain;
    withGradient.SetGradient(new vtd::LinearGradient({0, 0}, {1, 1}));
    EXPECT_TRUE(withGradient == plain);  // gradients do not take part
    // Assignment, unlike comparison, does carry the gradient state over: the source has none, so
    // the target loses its own.
    withGradient = plain;
    EXPECT_EQ(withGradient.GetGradient(), nullptr);

    // Import brush kinds without a pattern manager's entries: solid style, name "None".
    vtio::TrBrush unknown;
    unknown.kind = 11;
    CFillData other(unknown);
    EXPECT_EQ(other.GetStyle(), vtd::BS_Solid);
    EXPECT_EQ(other.GetName(), CString(u"None"));
    // An imported picture is not in the pattern list, and still stores and loads.
    vtio::TrBrush picture;
    picture.kind = vtio::TrBrush::Picture;
    // One row of 8 pixels at 8 bits, with one palette entry used, so a single RGBQUAD and 8 pixel
    // bytes are enough; the row already ends on a four-byte boundary.
    BITMAPINFOHEADER h{40, 8, 1, 1, 8, BI_RGB, 0, 0, 0, 1, 0};
    const RGBQUAD grey{9, 9, 9, 0};
    const BYTE px[8] = {};
    picture.bitmap = shr::CDib(&h, &grey, px);
    CFillData imported(picture);
    EXPECT_EQ(imported.GetStyle(), vtd::BS_Picture);
    // -1 is the index of a pattern outside the list, so the bitmap itself has to travel in the
    // record, as the reload below shows.
    EXPECT_EQ(imported.GetPatternIndex(), -1);
    CFillData reloaded;
    ASSERT_EQ(LoadInto(reloaded, StoreOf(imported)), -1);
    ASSERT_NE(reloaded.GetConstBitmap(), nullptr);
    EXPECT_EQ(*reloaded.GetConstBitmap(), picture.bitmap);

    vtio::TrBrush gradient;
    gradient.kind = vtio::TrBrush::Gradient;
    // Import kind 1 becomes a radial gradient, and a single stop is enough to have one built.
    gradient.gradientKind = 1;
    gradient.gradientStops = {{0.0f, shr::Color4b(1, 2, 3, 4)}};
    CFillData radial(gradient);
    ASSERT_NE(radial.GetGradient(), nullptr);
    EXPECT_EQ(radial.GetGradient()->GetType(), vtd::Gradient::Radial);
    EXPECT_EQ(radial.GetGradient()->GetStopCount(), 1u);

    // Legacy stock code -3: hatch 105; transparency 1 clears the background's alpha only.
    FILLBUNDLE b;
    b.pattern = -3;
    b.transparency = 1;
    b.background = RGB(10, 20, 30);
    b.cover = 1;
    CFillData legacy;
    legacy.SetFillData(b);
    EXPECT_EQ(legacy.GetStyle(), 105);
    EXPECT_EQ(legacy.GetBackgroundColor(), shr::Color4b(10, 20, 30, 0));
    EXPECT_EQ(legacy.GetCoverMode(), vtd::WM_Tile);
    // Codes -3 and -8 give 105 and 100, both equal to the code plus 108. -9 lies past the hatches
    // and yields the null style.
    EXPECT_EQ(StockPatternStyle(-8), 100);
    EXPECT_EQ(StockPatternStyle(-9), vtd::BS_Null);
    // This is the alpha byte itself, unlike the bundle's transparency field above, where 1 led to
    // alpha 0.
    EXPECT_EQ(GetTransparency(shr::Color4b(1, 2, 3, 77)), 77);
}

TEST(TextRecord, VersionsAndFaceForms)
{
    CFontData font;
    // The leading 2 is the record version that is written; the colours, with alpha in the top
    // byte, follow the face.
    Bytes expected{2};
    AppendWide(expected, u"Arial");
    AppendValue<DWORD>(expected, 0xFF000000u);
    AppendValue<DWORD>(expected, 0x00FFFFFFu);
    AppendValue<float>(expected, 12.0f);
    // Naming std::int32_t fixes four bytes for each value, whatever the type of the literals.
    for (std::int32_t v : {3, 0, 0, 0, 0}) AppendValue(expected, v);
    Append(expected, {0});
    EXPECT_EQ(StoreOf(font), expected);

    // Version 1 has no background colour; the face may be a narrow string.
    Bytes v1{1, 5, 'C', 'o', 'u', 'r', 'i'};
    AppendValue<DWORD>(v1, 0xFF00FF00u);
    AppendValue<float>(v1, 9.5f);
    for (std::int32_t v : {3, 1, 2, 1, 0}) AppendValue(v1, v);
    Append(v1, {2});
    CFontData back;
    // Set before the load to show that a version 1 record leaves the background colour as it was.
    back.SetBackColor(shr::Color4b(1, 2, 3, 4));
    ASSERT_EQ(LoadInto(back, v1), -1);
    EXPECT_EQ(back.GetFace(), CString(u"Couri"));
    EXPECT_EQ(back.GetBackColor(), shr::Color4b(1, 2, 3, 4));
    EXPECT_EQ(back.GetHeight(), 9.5f);
    EXPECT_TRUE(back.IsBold());
    EXPECT_TRUE(back.IsSubScript());
    // Storing writes version 2 even for an object read from version 1, so the background colour
    // kept above now becomes part of the record.
    const Bytes again = StoreOf(back);
    EXPECT_EQ(again[0], 2);
    CFontData reread;
    ASSERT_EQ(LoadInto(reread, again), -1);
    EXPECT_EQ(reread.GetBackColor(), shr::Color4b(1, 2, 3, 4));
    EXPECT_TRUE(reread == back);

    // Cutting three bytes removes the closing byte and half of the last 32-bit value, so the load
    // has to report an error.
    EXPECT_NE(LoadInto(reread, Bytes(again.begin(), again.end() - 3)), -1);
}

TEST(TextData, StyleAndLegacyCodes)
{
    CFontData f;
    f.SetStyle(vtd::FS_Bold);
    // SetStyle adds bits to those already set: bold and italic together make 3. Only 0 clears
    // them, as the next call shows.
    f.SetStyle(vtd::FS_Italic);
    EXPECT_EQ(f.GetStyle(), 3u);
    f.SetStyle(0);
    EXPECT_EQ(f.GetStyle(), 0u);
    f.SetStyleFromLegacy(0x3010);
    EXPECT_TRUE(f.IsBold());
    EXPECT_EQ(f.GetScriptFlag(), 2);
    // The legacy setter replaces instead of adding: bold and script flag 2 from the code before
    // are gone.
    f.SetStyleFromLegacy(5);
    EXPECT_EQ(f.GetStyle(), 5u);
    EXPECT_EQ(f.GetScriptFlag(), 0);

    FONTBUNDLE b;
    // 12 is 3 shifted left by two bits: the vertical alignment reads back as 3 and returns to 12
    // in legacy form.
    b.flags = 12;
    FONTITEM item;
    item.SetFace(u"Arial");
    CFontData fromLegacy(b, item);
    EXPECT_EQ(fromLegacy.GetVAlign(), 3);
    EXPECT_EQ(fromLegacy.GetLegacyAlignment(), 12);

    CFontData bold;
    bold.SetStyle(vtd::FS_Bold | vtd::FS_Underline);
    // Both outputs are reused from above. The flags come out as exactly 144, so the earlier 12 is
    // overwritten and not merged. The same style is written twice in different codes, once to the
    // flags and once to the item.
    bold.GetLegacyData(b, item);
    EXPECT_EQ(b.flags, 16 + 128);
    EXPECT_EQ(item.style, 7 | 32);

    CFontData x, y;
    // The background colour takes no part in equality, so a test that cares about it must compare
    // it separately.
    y.SetBackColor(shr::Color4b(9, 9, 9, 9));
    EXPECT_TRUE(x == y);
}

TEST(SymbolRecord, DefaultBytesAndWideCodes)
{
    CMarkerData m;
    Bytes expected{1, 0};
    AppendWide(expected, u"VTI Default Symbols");
    AppendValue<DWORD>(expected, 0xFF000000u);
    AppendValue<DWORD>(expected, 0xFF000000u);
    AppendValue<double>(expected, 200.0);
    for (std::int32_t v : {0, 0, 0, 1}) AppendValue(expected, v);
    EXPECT_EQ(StoreOf(m), expected);

    // 70000 does not fit in 16 bits, so it would come back changed if the record narrowed the
    // code.
    m.SetCode(70000);
    m.SetFlags(3);
    CMarkerData back;
    ASSERT_EQ(LoadInto(back, StoreOf(m)), -1);
    EXPECT_EQ(back.GetCode(), 70000);
    EXPECT_TRUE(back.NoFill());
    EXPECT_TRUE(back.UseLineColor());
    // With 3 both flags were on; 2 turns the line colour off, so that flag depends on the lowest
    // bit.
    back.SetFlags(2);
    EXPECT_FALSE(back.UseLineColor());
    EXPECT_TRUE(back == back);
    EXPECT_FALSE(back == m);
}

TEST(SymbolData, LegacyBundleRoundTripKeepsTheStyle)
{
    MARKERBUNDLE b;
    b.styleMarker = -1;
    b.code = 65;
    // A COLORREF leaves its top byte free, and the no-fill flag travels there. The line colour
    // must come back as plain opaque red, without the flag.
    b.line = RGB(255, 0, 0) | kMarkerNoFill;
    FONTITEM item;
    item.SetFace(u"Symbols");
    CMarkerData m(b, item);
    EXPECT_EQ(m.GetStyle(), 65);
    EXPECT_EQ(m.GetCode(), 65);
    EXPECT_TRUE(m.NoFill());
    EXPECT_EQ(m.GetLineColor(), shr::Color4b(255, 0, 0, 255));
    // The code is still 65, but a marker of 0 means it is not taken as the style.
    b.styleMarker = 0;
    EXPECT_EQ(CMarkerData(b, item).GetStyle(), 0);

    // The marker says "style from the code" exactly when there is a style.
    for (int style : {0, 65}) {
        CMarkerData s;
        s.SetCode(65);
        s.SetStyle(style);
        MARKERBUNDLE out;
        FONTITEM outItem;
        s.GetLegacyData(out, outItem);
        EXPECT_EQ(out.styleMarker, style ? -1 : 0);
        EXPECT_EQ(outItem.style, 260);
        // The bundle has no field of its own for the style, so both cases, 0 and 65, must survive
        // through marker and code.
        EXPECT_EQ(CMarkerData(out, outItem).GetStyle(), style);
    }
}

TEST(Bundles, TextForms)
{
    FONTBUNDLE fb;
    InitFontBundle(fb, 0, 17, 12.0, RGB(0, 0, 0));
    FONTITEM item;
    item.SetFace(u"Arial");
    // Looks colour names up in the global table, so the expected texts follow its entries instead
    // of repeating them.
    auto name = [](COLORREF c) {
        char16_t buf[31] = {};
        GetGlobalColorTable()->LookupRGB(c, buf, 31);
        return CString(buf);
    };
    auto fontText = [](const FONTBUNDLE& bundle, const FONTITEM& face) {
        char16_t out[260];
        FontBundleToAscii(bundle, face, out, 260);
        return CString(out);
    };
    auto markerText = [](const MARKERBUNDLE& bundle, const FONTITEM& face) {
        char16_t out[260];
        MarkerBundleToAscii(bundle, face, out, 260);
        return CString(out);
    };
    const CString text = fontText(fb, item);
    // The order is face, colour name, flags, height; a whole height prints without decimals, 12.0
    // as 12.
    EXPECT_EQ(text, CString(u"\"Arial\" \"") + name(RGB(0, 0, 0)) + u"\" 17 12");
    FONTBUNDLE back;
    FONTITEM backItem;
    ASSERT_TRUE(AsciiToFontBundle(text, back, backItem));
    EXPECT_EQ(back.flags, 17);
    EXPECT_EQ(double{back.height}, 12.0);  // a field of a packed record: read by value
    EXPECT_EQ(back.color, RGB(0, 0, 0));
    EXPECT_EQ(std::u16string(backItem.face), u"Arial");
    back.flags = 99;
    // Reading fails on a colour that is neither in the table nor an RGB triple, and, in the next
    // line, on a missing height.
    EXPECT_FALSE(AsciiToFontBundle(u"\"Arial\" \"No Such Colour\" 17 12", back, backItem));
    EXPECT_FALSE(AsciiToFontBundle(u"\"Arial\" \"R0 G0 B0\" 17", back, backItem));
    // A leading blank and a colour given as an RGB triple are both accepted.
    EXPECT_TRUE(AsciiToFontBundle(u" \"Arial\" \"R0 G0 B255\" 1 2.5", back, backItem));
    EXPECT_EQ(back.color, RGB(0, 0, 255));
    back.flags = 99;
    EXPECT_EQ(back.flags, 99);

    MARKERBUNDLE mb;
    // With no second colour and no flags the text takes its short form. The next bundle sets both
    // and gains a second colour name and the number 2 before the code.
    InitMarkerBundle(mb, -1, 5, 150.0, RGB(0, 0, 255), 0, 0);
    EXPECT_EQ(markerText(mb, item), CString(u"\"Arial\" \"") + name(RGB(0, 0, 255)) + u"\" 5 150");
    InitMarkerBundle(mb, -1, 5, 150.0, RGB(0, 0, 255), RGB(255, 0, 0), kMarkerNoFill);
    EXPECT_EQ(markerText(mb, item),
              CString(u"\"Arial\" \"") + name(RGB(0, 0, 255)) + u"\" \"" + name(RGB(255, 0, 0)) + u"\" 2 5 150");

    FONTBUNDLE target, source;
    source.flags = 0xFF;
    source.height = 3;
    // The mask picks what is copied: 4 takes only the bit worth 16 out of 0xFF, and the height of
    // 3 stays behind.
    ModifyFontBundle(target, 4, source);
    EXPECT_EQ(target.flags, 16);
    EXPECT_EQ(double{target.height}, 0.0);
    MARKERBUNDLE mt, ms;
    ms.code = 9;
    ms.line = 5;
    // The code is copied under this mask, while the line colour of 5 is not and stays 0.
    ModifyMarkerBundle(mt, 2 | 8, ms);
    EXPECT_EQ(mt.code, 9);
    EXPECT_EQ(mt.line, 0u);
}
