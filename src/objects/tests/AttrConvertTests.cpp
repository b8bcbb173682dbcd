// The stored attributes turned into the common library's data and back.
#include "AttrTestSupport.h"

#include "objects/AttrConvert.h"
#include "objects/FillAttr.h"
#include "objects/LineAttr.h"
#include "objects/MarkerAttr.h"
#include "objects/TextAttr.h"

#include <vtrender/LineStyle.h>

using namespace attr_test;

// Custom dashes need both a code from 1000 up and a dash count above zero: 999 with three dashes
// and 1000 with none both fall back to solid. Code 5 gives the null pen.
TEST(LineConversion, StyleCodesGivePens)
{
    struct Case {
        LONG style;
        int dashes;
        vtd::PenStyle pen;
    };
    const Case cases[] = {
        {0, 0, vtd::PenStyleSolid},  {1, 0, vtd::PenStyleSolid},   {2, 0, vtd::PenStyleSolid},
        {4, 0, vtd::PenStyleSolid},  {5, 0, vtd::PenStyleNull},    {6, 0, vtd::PenStyleSolid},
        {999, 3, vtd::PenStyleSolid}, {1000, 0, vtd::PenStyleSolid}, {1000, 3, vtd::PenStyleCustomDash},
        {1007, 2, vtd::PenStyleCustomDash},
    };
    for (const Case& c : cases) {
        CLineAttr a;
        a.m_style = c.style;
        a.m_dashes.numDash = c.dashes;
        // Multiples of 100 are exact as float and as double, so the lengths can be compared with
        // EXPECT_EQ after the conversion.
        for (int i = 0; i < c.dashes; ++i) a.m_dashes.dash[i] = 100.0 * (i + 1);
        const CLineDataPX d(a);
        EXPECT_EQ(d.GetStyle(), c.pen) << c.style << "/" << c.dashes;
        if (c.pen == vtd::PenStyleCustomDash) {
            // Stops the test before the loop could index past the end. A longer list is accepted;
            // only the stored dashes are compared.
            ASSERT_GE(d.GetDashLen()->size(), static_cast<std::size_t>(c.dashes));
            for (int i = 0; i < c.dashes; ++i) EXPECT_EQ((*d.GetDashLen())[i], 100.0f * (i + 1));
        }
    }
}

TEST(LineConversion, ComplexStylesColoursWidthsAndCaps)
{
    // Legacy id 3 is the style that code 5003 must reach: complex styles are stored as 5000 plus
    // the id.
    const auto style = vtd::SystemCXLineStyles::Instance().MapLegacyIdToStyle(3);
    ASSERT_NE(style, nullptr);
    CLineAttr a;
    a.m_style = 5003;
    // Stored widths are thousandths of the library's unit, so 2500 has to come out as 2.5.
    a.m_width = 2500;
    a.m_color = RGB(10, 20, 30);
    a.m_opacity = 40;
    a.m_startCap = 2;
    a.m_endCap = 4;
    a.m_capScale = 1.5;
    const CLineDataPX d(a);
    EXPECT_EQ(d.GetStyle(), vtd::PenStyleComplex);
    ASSERT_NE(d.GetCXLineStyle(), nullptr);
    EXPECT_EQ(*d.GetCXLineStyle(), *style);
    EXPECT_EQ(d.GetWidth(), 2.5);
    EXPECT_EQ(d.GetColor(), shr::Color4b(10, 20, 30, 40));
    EXPECT_EQ(d.GetStartCap(), 2);
    EXPECT_EQ(d.GetEndCap(), 4);

    // And back: the same attribute again.
    CLineAttr back(d);
    // Covers what the checks above do not: the complex style has to be traced back to its id to
    // give 5003 again, and 2.5 has to return to 2500.
    EXPECT_TRUE(back == a);

    // A complex pen without a line style has no id to add, so the bare base code 5000 is stored.
    plvc::CLineData unnamed;
    unnamed.SetStyle(vtd::PenStyleComplex);
    EXPECT_EQ(CLineAttr(unnamed).m_style, 5000);
}

TEST(LineConversion, CommonLinesBack)
{
    plvc::CLineData dashed;
    dashed.SetStyle(vtd::PenStyleCustomDash);
    // Twelve lengths, 10 to 21, for a stored array that holds ten: the last two are dropped and
    // dash[9] is 19.
    std::vector<float> twelve;
    for (int i = 0; i < 12; ++i) twelve.push_back(10.0f + i);
    dashed.SetDashLen(twelve);
    dashed.SetWidth(1.0005);  // rounds half away from zero
    CLineAttr a(dashed);
    EXPECT_EQ(a.m_style, 1000);
    EXPECT_EQ(a.m_dashes.numDash, 10);
    EXPECT_EQ(a.m_dashes.dash[9], 19.0);
    EXPECT_EQ(a.m_width, 1001);

    plvc::CLineData none;
    none.SetStyle(vtd::PenStyleNull);
    // Reuses the attribute that still holds ten dashes, to show that a conversion clears the old
    // count and does not just leave it.
    a.FromLineData(none);
    EXPECT_EQ(a.m_style, 5);
    EXPECT_EQ(a.m_dashes.numDash, 0);
    // A line as constructed is solid and maps to code 0, though several other codes also give a
    // solid pen.
    plvc::CLineData solid;
    a.FromLineData(solid);
    EXPECT_EQ(a.m_style, 0);
}

TEST(FillConversion, PatternNamesOfIndicesEightToTen)
{
    struct Case {
        int index;
        const char16_t* name;
        const char16_t* lookedUp;
    };
    // The same name resolves differently by index: "Sand" becomes "Large Confetti" at 8 and "Sand
    // V" at 9, and stays as it is at 10. Names match by case, so "sand" passes through unchanged,
    // as does "Water" at 8.
    const Case cases[] = {
        {8, u"Sand", u"Large Confetti"},        {9, u"Sand", u"Sand V"},
        {10, u"Sand", u"Sand"},                 {8, u"25.0% Black", u"25 Percent"},
        {9, u"Limestone", u"Horizontal Brick"}, {9, u"Tilted Limestone", u"Diagonal Brick"},
        {8, u"Water", u"Water"},                {9, u"sand", u"sand"},
        {8, u"Dolomite", u"Dolomite 2"},        {9, u"Water", u"Water V"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plotix::FillPatternLookupName(c.index, c.name), c.lookedUp) << c.index << " " << CString(c.name).ToUtf8();
}

TEST(FillConversion, PicturesGradientsAndBack)
{
    CFillAttr pic;
    pic.m_patternIndex = CFillAttr::PATTERN_PICTURE;
    pic.m_patternDib = SmallDib();
    pic.m_fgColor = RGB(1, 2, 3);
    pic.m_fgAlpha = 200;
    pic.m_bgAlpha = 0;
    pic.m_coverMode = 1;
    pic.m_dpi = 300;
    const CFillData d(pic);
    EXPECT_EQ(d.GetStyle(), vtd::BS_Picture);
    ASSERT_NE(d.GetConstBitmap(), nullptr);
    // Compares the pictures by content, not by address.
    EXPECT_EQ(*d.GetConstBitmap(), pic.m_patternDib);
    EXPECT_EQ(d.GetCoverMode(), vtd::WM_Tile);
    EXPECT_EQ(d.GetForegroundColor(), shr::Color4b(1, 2, 3, 200));

    CFillAttr back(d);
    EXPECT_EQ(back.m_patternIndex, CFillAttr::PATTERN_PICTURE);
    // A fill that comes from library data has no legacy id, which -1 records. The flags are
    // compared as a whole, so no other bit may be set.
    EXPECT_EQ(back.m_legacyId, -1);
    EXPECT_EQ(back.m_patternDib, pic.m_patternDib);
    EXPECT_EQ(back.m_fillType, 1);
    EXPECT_EQ(back.m_coverMode, 1);
    EXPECT_EQ(back.m_flags, CFillAttr::FLAG_FROM_DATA);

    // A picture fill without a picture has nothing to paint with and falls back to solid.
    CFillAttr empty;
    empty.m_patternIndex = CFillAttr::PATTERN_PICTURE;
    EXPECT_EQ(CFillData(empty).GetStyle(), vtd::BS_Solid);

    CFillAttr grad;
    grad.m_patternIndex = 7;
    grad.m_flags = CFillAttr::FLAG_GRADIENT | CFillAttr::FLAG_HORIZONTAL;
    grad.SetGradient(new vtd::LinearGradient({0, 0}, {1, 0}));
    CFillData gd(grad);
    EXPECT_EQ(gd.GetStyle(), vtd::BS_Gradient);
    EXPECT_EQ(gd.GetGradientAngle(), 0.0);
    ASSERT_NE(gd.GetGradient(), nullptr);

    // The stored form keeps only whether a gradient is horizontal: 0 degrees sets the flag, while
    // 45 and 90 both leave it clear.
    for (double angle : {0.0, 45.0, 90.0}) {
        gd.SetGradientAngle(angle);
        CFillAttr g2;
        g2.m_patternIndex = 12;
        g2.FromFillData(gd);
        EXPECT_TRUE(g2.IsGradient());
        EXPECT_EQ(g2.IsHorizontalGradient(), angle == 0.0) << angle;
        EXPECT_EQ(g2.m_patternIndex, 12);  // a gradient keeps the index it had
        EXPECT_NE(g2.GetGradient(), nullptr);
    }
}

TEST(SymbolConversion, CodesSizesAndFlags)
{
    CMarkerAttr a;
    // Stored symbol codes lie 32 above the library's: 32 becomes 0 here, and 5 comes back as 37
    // below.
    a.m_code = 32;
    a.m_flags = CMarkerAttr::FLAG_NO_FILL;
    a.m_fillColor = RGB(9, 8, 7);
    a.m_fillAlpha = 6;
    const CMarkerData d(a);
    EXPECT_EQ(d.GetCode(), 0);
    EXPECT_TRUE(d.NoFill());
    EXPECT_FALSE(d.UseLineColor());
    EXPECT_EQ(d.GetFillColor(), shr::Color4b(9, 8, 7, 6));
    EXPECT_EQ(d.GetSize(), 100000.0);

    plvc::CMarkerData m;
    // The size is cut, not rounded, to a whole number: 99999.9 gives 99999.
    m.SetSize(99999.9);
    m.SetCode(5);
    m.SetFlags(plvc::CMarkerData::kUseLineColor);
    // An empty face must not reach the attribute; it has to end up with some face name.
    m.SetFace(u"");
    CMarkerAttr b;
    b.FromMarkerData(m);
    EXPECT_EQ(b.m_size, 99999);
    EXPECT_EQ(b.m_code, 37);
    EXPECT_EQ(b.m_flags, CMarkerAttr::FLAG_USE_LINE_COLOR);
    EXPECT_FALSE(b.m_face.IsEmpty());
    // Far beyond a LONG: the size is held to the largest value, because converting such a double
    // directly is undefined in C++.
    m.SetSize(1e300);
    b.FromMarkerData(m);
    EXPECT_EQ(b.m_size, 0x7FFFFFFF);
}

TEST(TextConversion, AlignmentAndStyle)
{
    CTextAttr a;
    // High byte 3 is right, low byte 4 is vertically centred. The style 0x17 is the three bold
    // bits (0x7) plus italic (0x10), which the library packs into 3.
    a.m_align = 0x304;
    a.m_style = 0x17;  // bold and italic
    a.m_size = 9.5f;
    const CFontData d(a);
    EXPECT_EQ(d.GetHAlign(), typo::HA_Right);
    EXPECT_EQ(d.GetVAlign(), typo::VA_Center);
    EXPECT_EQ(d.GetStyle(), 3u);
    EXPECT_EQ(d.GetHeight(), 9.5f);
    // Starts from left and top and not bold, so the values checked below must come from the
    // conversion.
    CTextAttr back;
    back.FromFontData(d);
    EXPECT_EQ(back.m_align, 0x304);
    EXPECT_TRUE(back.IsBold());
    EXPECT_TRUE(back.IsItalic());
    EXPECT_FALSE(back.IsUnderline());

    struct Case {
        LONG align;
        typo::HAlignment h;
        typo::VAlignment v;
        LONG back;
    };
    // Bytes that name no alignment turn into left or top and come back that way: 0x503 returns as
    // 0x103 and 0x009 as 0x101. ApplyToTextFormat differs, leaving the format's alignment as it
    // was.
    for (const Case& c : {Case{0x101, typo::HA_Left, typo::VA_Top, 0x101}, Case{0x202, typo::HA_Center, typo::VA_Baseline, 0x202},
                          Case{0x503, typo::HA_Left, typo::VA_Bottom, 0x103}, Case{0x009, typo::HA_Left, typo::VA_Top, 0x101}}) {
        CTextAttr t;
        t.m_align = c.align;
        const CFontData f(t);
        EXPECT_EQ(f.GetHAlign(), c.h) << std::hex << c.align;
        EXPECT_EQ(f.GetVAlign(), c.v) << std::hex << c.align;
        t.FromFontData(f);
        EXPECT_EQ(t.m_align, c.back) << std::hex << c.align;
    }
}
