// Stored records of the line, fill, symbol and text attributes at the file
// versions that change them, and their equality rules.
#include "AttrTestSupport.h"

#include "objects/FillAttr.h"
#include "objects/LineAttr.h"
#include "objects/MarkerAttr.h"
#include "objects/TextAttr.h"

#include <commonlib/Exception.h>
#include <commonlib/Logger.h>
#include <vtrender/Font.h>

#include <cmath>
#include <string>

using namespace attr_test;

namespace {

template <typename T>
Bytes StoreAttr(T& attr)
{
    // Serialize both reads and writes, so it is not const, and the attribute has to be passed as a
    // modifiable reference.
    return Store([&](CArchive& ar) { attr.Serialize(ar); });
}

template <typename T>
int LoadAttr(const Bytes& b, T& attr, ULONGLONG* left = nullptr)
{
    // Answers -1 when the record loads, otherwise the cause of the archive exception. `left`
    // receives the number of bytes not consumed, which shows whether a version reads too little.
    return Load(b, [&](CArchive& ar) { attr.Serialize(ar); }, left);
}

double NextUp(double v, int steps)
{
    // Steps through neighbouring doubles. The target 2v + 1 lies above v for any v greater than
    // -1, which holds for the 1.0 and 0.5 used here.
    for (int i = 0; i < steps; ++i) v = std::nextafter(v, 2.0 * v + 1.0);
    return v;
}

}  // namespace

// ---- line

TEST(LineAttrRecord, CurrentRecordIsByteExactAndRoundTripsTenDashes)
{
    // Supplies the file version and the units per inch that reading depends on. Left at its
    // defaults, it gives the current record layout.
    TestServices svc;
    CLineAttr a;
    a.m_width = 1500;
    a.m_color = 0x00112233;
    a.m_style = 1000;
    a.m_startCap = 3;
    a.m_endCap = 1;
    a.m_capScale = 2.5;
    a.m_dashes.numDash = 10;
    for (int i = 0; i < 10; ++i) a.m_dashes.dash[i] = 10.0 * (i + 1);
    a.m_opacity = 128;

    Writer w;
    // Fixes the order on disk: width, colour, style, the two caps, cap scale, dash count, that
    // many dashes, then opacity. A change to this order or to a field's size would make stored
    // files unreadable.
    w << LONG{1500} << DWORD{0x00112233} << LONG{1000} << LONG{3} << LONG{1} << 2.5 << std::int32_t{10};
    for (int i = 0; i < 10; ++i) w << 10.0 * (i + 1);
    w << BYTE{128};
    EXPECT_EQ(StoreAttr(a), w.b);

    CLineAttr b;
    // Preset to a value that cannot be right, so the 0 checked below must have been written by the
    // load.
    ULONGLONG left = 99;
    EXPECT_EQ(LoadAttr(w.b, b, &left), -1);
    EXPECT_EQ(left, 0u);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(b.m_dashes.dash[9], 100.0);
}

TEST(LineAttrRecord, BadCountsAndTruncationFail)
{
    TestServices svc;
    Writer head;
    // The fields before the dash count, shared by the cases below so that they differ only from
    // the count onward.
    head << LONG{0} << DWORD{0} << LONG{1000} << LONG{0} << LONG{0} << 1.0;

    Writer eleven = head;
    // All eleven lengths and the opacity are present, so the failure can only come from the limit
    // of ten and not from missing data.
    eleven << std::int32_t{11};
    for (int i = 0; i < 11; ++i) eleven << 1.0;
    eleven << BYTE{255};
    CLineAttr a;
    EXPECT_EQ(LoadAttr(eleven.b, a), CArchiveException::badIndex);

    Writer huge = head;
    // No dash follows this count. Failing with badIndex and not endOfFile shows that the count is
    // checked before any length is read.
    huge << std::int32_t{0x7FFFFFFF};
    EXPECT_EQ(LoadAttr(huge.b, a), CArchiveException::badIndex);

    Writer shortDashes = head;
    shortDashes << std::int32_t{3} << 1.0;  // two lengths missing
    EXPECT_EQ(LoadAttr(shortDashes.b, a), CArchiveException::endOfFile);

    Writer noOpacity = head;
    // Zero dashes are valid; what is missing here is the opacity byte after them.
    noOpacity << std::int32_t{0};
    EXPECT_EQ(LoadAttr(noOpacity.b, a), CArchiveException::endOfFile);
}

TEST(LineAttrRecord, OlderFilesRescaleDashesAndHaveNoOpacity)
{
    TestServices svc;
    // A version whose line record ends after the dashes, without an opacity byte.
    svc.version = 276;
    Writer w;
    w << LONG{0} << DWORD{0} << LONG{1000} << LONG{0} << LONG{0} << 1.0 << std::int32_t{2} << 2000.0 << 1000.0;

    struct Case {
        int logPerInch;
        double first, second;
    };
    // Old dash lengths are scaled by 1000 over the units per inch: at 1,000,000 a stored 2000
    // becomes 2, and at 1000 it stays 2000.
    for (const Case& c : {Case{1000000, 2.0, 1.0}, Case{1000, 2000.0, 1000.0}}) {
        svc.logPerInch = c.logPerInch;
        CLineAttr a;
        ULONGLONG left = 99;
        ASSERT_EQ(LoadAttr(w.b, a, &left), -1);
        EXPECT_EQ(left, 0u);  // no opacity byte read
        EXPECT_DOUBLE_EQ(a.m_dashes.dash[0], c.first) << c.logPerInch;
        EXPECT_DOUBLE_EQ(a.m_dashes.dash[1], c.second) << c.logPerInch;
        EXPECT_EQ(a.m_opacity, 255);
    }
}

// Widths and symbol sizes beyond what a device can draw are held to the
// range of the property sections, in the units of the file being read, and
// each held value leaves a line in the log.
TEST(AttrRecords, WidthsAndSymbolSizesAreHeldToTheirRange)
{
    TestServices svc;
    // The checks below read the logger's buffer, so it has to be recording.
    shr::g_Logger.Enable(true);
    // Covers a value in range, both ends of LONG and two coarser files. INT32_MIN is there because
    // it has no positive counterpart: a limit applied through its absolute value would overflow.
    struct Case {
        LONG stored;
        int logPerInch;
        LONG width, size;  // as read
    } cases[] = {
        {2000, 1000000, 2000, 2000},
        {INT32_MAX, 1000000, CLineAttr::kMaxWidth, CMarkerAttr::kMaxSize},
        {INT32_MIN, 1000000, -CLineAttr::kMaxWidth, -CMarkerAttr::kMaxSize},
        {INT32_MAX, 1000, 500, 4000},  // half an inch and four inches at 1000 units per inch
        {400, 1000, 400, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored << " at " << c.logPerInch);
        svc.logPerInch = c.logPerInch;
        // Emptied for each case, so a line logged by an earlier one cannot satisfy the search.
        shr::g_Logger.ClearBufferedMessages();
        Writer line;
        line << c.stored << DWORD{0} << LONG{0} << LONG{0} << LONG{0} << 1.0 << std::int32_t{0} << BYTE{255};
        CLineAttr a;
        ASSERT_EQ(LoadAttr(line.b, a), -1);
        EXPECT_EQ(a.m_width, c.width);
        Writer marker;
        // The same stored number now stands as the symbol size, whose limit differs from that of
        // the width.
        marker << LONG{0} << LONG{40} << c.stored << DWORD{0};
        marker.Wide(u"VTI Default Symbols");
        marker << WORD{4} << LONG{0} << DWORD{0} << BYTE{255} << BYTE{255};
        CMarkerAttr m;
        ASSERT_EQ(LoadAttr(marker.b, m), -1);
        EXPECT_EQ(m.m_size, c.size);
        const std::string log = shr::g_Logger.GetBufferedMessages().ToUtf8();
        // Builds the logged sentence word for word, so a change to its text has to be made here
        // too.
        const auto held = [&](LONG to) {
            return "A stored width or size of " + std::to_string(c.stored) +
                   " is beyond what can be drawn; it is held to " + std::to_string(to) + ".";
        };
        const std::string widthLine = held(c.width), sizeLine = held(c.size);
        // Compares two truths and so checks both directions: a held value must be logged and an
        // unheld one must not be. Width and size share the sentence and are told apart by the
        // limit it names.
        EXPECT_EQ(c.width != c.stored, log.find(widthLine) != std::string::npos) << log;
        EXPECT_EQ(c.size != c.stored, log.find(sizeLine) != std::string::npos) << log;
    }
}

TEST(LineAttr, OpacityPercentAndEquality)
{
    struct Case {
        double percent;
        int opacity;
    };
    // Out-of-range percentages are held to 0 and 100, and 50 gives 127 because 127.5 is cut. NAN
    // fails every comparison, so a plain pair of limit checks would let it through; it has to end
    // as 0.
    for (const Case& c : {Case{150, 255}, Case{-3, 0}, Case{50, 127}, Case{100, 255}, Case{NAN, 0}}) {
        CLineAttr a;
        a.SetOpacityPercent(c.percent);
        EXPECT_EQ(a.m_opacity, c.opacity) << c.percent;
    }
    CLineAttr half;
    // 128 of 255 is 50.196 percent, reported as 50. Setting 50 gives 127, so reading a percentage
    // and setting it again can change the stored byte.
    half.m_opacity = 128;
    EXPECT_EQ(half.GetOpacityPercent(), 50.0);
    // The alpha goes to the opacity and the rest to the colour, which has no alpha of its own.
    half.SetColor4b(shr::Color4b(1, 2, 3, 4));
    EXPECT_EQ(half.m_color, RGB(1, 2, 3));
    EXPECT_EQ(half.GetColor4b(), shr::Color4b(1, 2, 3, 4));

    CLineAttr a, b;
    a.m_capScale = 1.0;
    // Four steps above 1.0 is the last distance that still counts as equal; the fifth, tried
    // below, does not.
    b.m_capScale = NextUp(1.0, 4);
    a.m_dashes.numDash = b.m_dashes.numDash = 1;
    a.m_dashes.dash[0] = b.m_dashes.dash[0] = 5.0;
    a.m_dashes.dash[5] = 7.0;  // beyond the count
    EXPECT_TRUE(a == b);
    b.m_capScale = NextUp(1.0, 5);
    EXPECT_FALSE(a == b);
    // Brings every field back into agreement, so the next inequality rests on the opacity alone.
    b = a;
    EXPECT_TRUE(a == b);
    b.m_opacity = 3;
    EXPECT_FALSE(a == b);
}

// ---- fill

TEST(FillAttrRecord, Version260IsTwentyFourBytes)
{
    TestServices svc;
    svc.version = 260;
    Writer w;
    // Two colours, pattern index and fill type make 16 bytes and the 8-byte pattern completes 24.
    // Scale, vectors and all later fields are absent and have to keep their defaults.
    w << DWORD{0x0000FF} << DWORD{0x00FF00} << std::int32_t{4} << std::int32_t{1};
    for (BYTE i = 1; i <= 8; ++i) w << i;
    ASSERT_EQ(w.b.size(), 24u);
    CFillAttr a;
    ULONGLONG left = 99;
    ASSERT_EQ(LoadAttr(w.b, a, &left), -1);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(a.m_scale, 1.0f);
    EXPECT_EQ(a.m_vectors.GetSize(), 0);
    EXPECT_EQ(a.m_patternIndex, 4);
    EXPECT_EQ(a.m_fillType, 1);
    EXPECT_EQ(a.m_pattern[7], 8);
    EXPECT_EQ(a.m_bgAlpha, 0);  // the default stays
}

TEST(FillAttrRecord, CurrentRecordIsByteExact)
{
    TestServices svc;
    CFillAttr a;
    a.m_patternIndex = 3;
    a.m_vectors.Add(VECTOR{1, 2, 3, 4, 5});
    a.m_name = u"Ab";
    a.m_flags = CFillAttr::FLAG_GRADIENT | CFillAttr::FLAG_RADIAL;
    auto* g = new vtd::RadialGradient({0, 0}, 100, {0, 0});
    g->SetStops({{0.25f, shr::Color4b(1, 2, 3, 4)}, {0.75f, shr::Color4b(5, 6, 7, 8)}});
    a.SetGradient(g);

    Writer w;
    w << DWORD{0} << DWORD{0xFFFFFF} << std::int32_t{3} << std::int32_t{2} << 1.0f;
    for (int i = 0; i < 8; ++i) w << BYTE{0};
    // The vectors are a 16-bit count followed by five 32-bit integers for each entry.
    w << WORD{1} << std::int32_t{1} << std::int32_t{2} << std::int32_t{3} << std::int32_t{4} << std::int32_t{5};
    // The first DWORD is the packed size of the picture. It is 0 here, so no picture bytes follow.
    w << DWORD{0} << DWORD{1000} << SHORT{2} << SHORT{0} << BYTE{255} << BYTE{0};
    w.Wide(u"Ab");
    // Flags, stop count, then position and colour of each stop. Stop colours put alpha in the top
    // byte: (1, 2, 3, 4) is 0x04010203, unlike the text colours, which put it in the lowest.
    w << DWORD{0x11} << std::int32_t{2} << 0.25f << DWORD{0x04010203} << 0.75f << DWORD{0x08050607};
    EXPECT_EQ(StoreAttr(a), w.b);

    CFillAttr b;
    ASSERT_EQ(LoadAttr(w.b, b), -1);
    // Equality does not look at the gradient, so its type and stops are checked separately below.
    EXPECT_TRUE(a == b);
    ASSERT_NE(b.GetGradient(), nullptr);
    EXPECT_EQ(b.GetGradient()->GetType(), vtd::Gradient::Radial);
    ASSERT_EQ(b.GetGradient()->GetStopCount(), 2u);
    EXPECT_EQ(b.GetGradient()->GetStops()[1].position, 0.75f);
    EXPECT_EQ(b.GetGradient()->GetStops()[1].color, shr::Color4b(5, 6, 7, 8));

    // Without the radial flag the stops make a linear gradient.
    Bytes linear = w.b;
    // Six four-byte fields from the end: two stops of two fields, the stop count and the flags.
    // The low byte of the flags comes first, and changing 0x11 to 0x01 clears the radial bit but
    // keeps the gradient bit.
    linear[linear.size() - 4 - 4 - 4 - 4 - 4 - 4] = 0x01;
    CFillAttr c;
    ASSERT_EQ(LoadAttr(linear, c), -1);
    ASSERT_NE(c.GetGradient(), nullptr);
    EXPECT_EQ(c.GetGradient()->GetType(), vtd::Gradient::Linear);
}

TEST(FillAttrRecord, PicturesAreKeptForIndexTenAndPictureFills)
{
    TestServices svc;
    // The two pattern indices whose records carry a picture; the solid fill below is the
    // counterexample.
    for (int index : {10, CFillAttr::PATTERN_PICTURE}) {
        CFillAttr a;
        a.m_patternIndex = index;
        a.m_patternDib = SmallDib();
        CFillAttr b;
        ASSERT_EQ(LoadAttr(StoreAttr(a), b), -1);
        EXPECT_EQ(b.m_patternDib, a.m_patternDib) << index;
    }
    // Other fills do not carry a picture they do not use.
    CFillAttr solid;
    solid.m_patternIndex = 1;
    solid.m_patternDib = SmallDib();
    CFillAttr back;
    ASSERT_EQ(LoadAttr(StoreAttr(solid), back), -1);
    EXPECT_TRUE(back.m_patternDib.IsEmpty());
}

TEST(FillAttrRecord, DamagedPicturesAndStopCountsFail)
{
    TestServices svc;
    CFillAttr a;
    a.m_patternIndex = 10;
    a.m_patternDib = SmallDib();
    // A good record that each case copies and damages in one place, so that one cause explains
    // each failure.
    const Bytes good = StoreAttr(a);
    // Two colours, index, type, scale, the 8-byte pattern and a zero vector count come to 30
    // bytes, where the picture's size begins.
    const std::size_t sizeAt = 4 + 4 + 4 + 4 + 4 + 8 + 2;  // after the empty vector array
    const DWORD size = static_cast<DWORD>(a.m_patternDib.GetPackedSize());

    Bytes tooLong = good;
    // More than the archive holds. The load must report the end of the file and not try to
    // allocate nearly 4 GiB.
    const DWORD huge = 0xFFFFFFF0u;
    std::memcpy(&tooLong[sizeAt], &huge, 4);
    CFillAttr b;
    EXPECT_EQ(LoadAttr(tooLong, b), CArchiveException::endOfFile);

    Bytes badHeader = good;
    const DWORD biSize = 0x7FFFFFFF;
    // The picture starts right after its 4-byte size, and its first field is the header's own
    // length.
    std::memcpy(&badHeader[sizeAt + 4], &biSize, 4);
    EXPECT_EQ(LoadAttr(badHeader, b), CArchiveException::genericException);

    Bytes manyColours = good;
    const DWORD clrUsed = 100000;
    // Byte 32 of a BITMAPINFOHEADER is the number of colours used. A table of 100,000 colours
    // would reach far beyond this small picture.
    std::memcpy(&manyColours[sizeAt + 4 + 32], &clrUsed, 4);
    EXPECT_EQ(LoadAttr(manyColours, b), CArchiveException::genericException);

    Bytes manyStops = good;
    const std::int32_t stops = 0x7FFFFFFF;
    // Without a gradient the record ends with its stop count, so the last four bytes are that
    // count.
    std::memcpy(&manyStops[manyStops.size() - 4], &stops, 4);
    EXPECT_EQ(LoadAttr(manyStops, b), CArchiveException::endOfFile);

    // The stored size is intact but only half the picture follows it.
    Bytes truncated(good.begin(), good.begin() + sizeAt + 4 + size / 2);
    EXPECT_EQ(LoadAttr(truncated, b), CArchiveException::endOfFile);

    // A gradient flag without stops leaves no gradient.
    CFillAttr flagged;
    // Set without giving the attribute a gradient, so the record has the flag and a stop count of
    // 0.
    flagged.m_flags = CFillAttr::FLAG_GRADIENT;
    CFillAttr read;
    ASSERT_EQ(LoadAttr(StoreAttr(flagged), read), -1);
    EXPECT_TRUE(read.IsGradient());
    EXPECT_EQ(read.GetGradient(), nullptr);
}

TEST(FillAttr, CopiesCloneTheGradientAndEqualityIgnoresIt)
{
    CFillAttr a;
    auto* g = new vtd::LinearGradient({0, 0}, {1, 1});
    g->SetStops({{0.0f, shr::Color4b(1, 1, 1)}});
    a.SetGradient(g);
    CFillAttr b(a);
    ASSERT_NE(b.GetGradient(), nullptr);
    // Different addresses prove a clone. A shared gradient would let the change of stops below
    // reach into a.
    EXPECT_NE(b.GetGradient(), a.GetGradient());
    b.GetGradient()->SetStops({{0.5f, shr::Color4b(9, 9, 9)}});
    EXPECT_TRUE(a == b);  // stops are not compared
    // Flags, resolution and picture are left out of the comparison along with the gradient, so two
    // equal attributes can still draw differently.
    b.m_flags = 0x40;
    b.m_dpi = 3;
    b.m_patternDib = SmallDib();
    EXPECT_TRUE(a == b);
    b.m_scale = 1.5f;
    EXPECT_FALSE(a == b);
    b = a;
    b.m_vectors.Add(VECTOR{0, 0, 0, 0, 1});
    EXPECT_FALSE(a == b);
    // Assigning from an attribute without a gradient has to drop the one b held.
    b = CFillAttr();
    EXPECT_EQ(b.GetGradient(), nullptr);
    // Self-assignment: releasing the old gradient before cloning the source would destroy the very
    // one to be copied.
    a = a;
    EXPECT_NE(a.GetGradient(), nullptr);
}

// ---- symbol

TEST(MarkerAttrRecord, CurrentAndOlderRecords)
{
    TestServices svc;
    CMarkerAttr a;
    a.m_code = 40;
    a.m_flags = 3;
    a.m_lineColor = 0x0000FF;
    a.m_fillAlpha = 10;
    a.m_lineAlpha = 20;
    Writer w;
    // Order on disk: style, code, size, fill colour, face, a 16-bit extra word, flags, line
    // colour, then fill and line alpha.
    w << LONG{0} << LONG{40} << LONG{100000} << DWORD{0};
    w.Wide(u"VTI Default Symbols");
    w << WORD{4} << LONG{3} << DWORD{0x0000FF} << BYTE{10} << BYTE{20};
    EXPECT_EQ(StoreAttr(a), w.b);
    CMarkerAttr b;
    ASSERT_EQ(LoadAttr(w.b, b), -1);
    EXPECT_TRUE(a == b);

    svc.version = 276;
    Writer old;
    old << LONG{7} << LONG{33} << LONG{5000} << DWORD{0xFF};
    old.Wide(u"Wingdings");
    // The older record ends with the extra word and one more word, whose value must be read past
    // and ignored.
    old << WORD{9} << WORD{0xBEEF};
    CMarkerAttr c;
    ULONGLONG left = 99;
    ASSERT_EQ(LoadAttr(old.b, c, &left), -1);
    EXPECT_EQ(left, 0u);
    // Flags and style are set to 0 by the load: a new attribute starts with flags 1, and the
    // record stored style 7.
    EXPECT_EQ(c.m_flags, 0);
    EXPECT_EQ(c.m_style, 0);
    EXPECT_EQ(c.m_lineColor, 0u);
    EXPECT_EQ(c.m_fillAlpha, 255);
    EXPECT_EQ(c.m_lineAlpha, 255);
    EXPECT_EQ(c.m_face, u"Wingdings");
    EXPECT_EQ(c.m_extra, 9);
}

TEST(MarkerAttrRecord, EmptyFacesAndEarlierStyles)
{
    TestServices svc;
    auto record = [](LONG style, LONG code, const std::u16string& face) {
        Writer w;
        w << style << code << LONG{100} << DWORD{0};
        w.Wide(face);
        w << WORD{4} << LONG{1} << DWORD{0} << BYTE{255} << BYTE{255};
        return w.b;
    };
    CMarkerAttr a;
    // Put in before loading, to show that an empty face in a record leaves the current one alone.
    a.SetFace(u"Before");
    ASSERT_EQ(LoadAttr(record(0, 40, u""), a), -1);
    EXPECT_EQ(a.m_face, u"Before");

    CMarkerAttr earlier;
    // Style -1 marks an earlier kind of symbol. With this face the code 5 becomes 26 and the
    // default face replaces the stored one; with "Default Symbols", tried next, style and code
    // stay as stored.
    ASSERT_EQ(LoadAttr(record(-1, 5, u"Some Face"), earlier), -1);
    EXPECT_EQ(earlier.m_style, 0);
    EXPECT_EQ(earlier.m_code, 26);
    EXPECT_EQ(earlier.m_face, u"VTI Default Symbols");

    CMarkerAttr kept;
    ASSERT_EQ(LoadAttr(record(-1, 5, u"Default Symbols"), kept), -1);
    EXPECT_EQ(kept.m_style, -1);
    EXPECT_EQ(kept.m_code, 5);

    // An object whose face is empty cannot take a record without one.
    CMarkerAttr broken;
    // Written to the field directly to get an empty face, since a new attribute starts with a
    // usable one.
    broken.m_face = CString();
    // The process-wide handler is taken out so that the internal error arrives as a plain
    // exception, and put back below for the tests that follow.
    shr::InternalErrorHandlerFn previous = shr::CSystemInfo::Instance().InternalErrorHandler(nullptr);
    EXPECT_THROW(LoadAttr(record(0, 40, u""), broken), shr::Exception);
    shr::CSystemInfo::Instance().InternalErrorHandler(std::move(previous));
}

TEST(MarkerAttr, DefaultFaceFallsBackWhenTheSymbolFontIsMissing)
{
    TestServices svc;
    EXPECT_EQ(CMarkerAttr().m_face, u"VTI Default Symbols");
    // Set between two constructions, which shows that the face is looked up anew for each
    // attribute.
    svc.missingFaces = true;
    CMarkerAttr a;
    EXPECT_EQ(a.m_face, u"Symbol");
    EXPECT_EQ(a.m_code, 32);
    EXPECT_EQ(a.m_size, 100000);
    EXPECT_EQ(a.m_flags, 1);
    EXPECT_EQ(a.m_extra, 4);
}

// ---- text

TEST(TextAttrRecord, ColoursByVersion)
{
    TestServices svc;
    CTextAttr a;
    a.m_color = shr::Color4b(0x11, 0x22, 0x33, 0x44);
    a.m_backColor = shr::Color4b(0x55, 0x66, 0x77, 0x88);
    Writer w;
    // Size, colour, alignment, size factor, face, style and background colour, in that order.
    // Colours here have red in the top byte and alpha in the lowest, as in 0x11223344.
    w << 12.0f << DWORD{0x11223344} << LONG{0x101} << 0.0;
    w.Wide(u"Arial");
    w << WORD{4} << DWORD{0x55667788};
    EXPECT_EQ(StoreAttr(a), w.b);
    CTextAttr b;
    ASSERT_EQ(LoadAttr(w.b, b), -1);
    EXPECT_TRUE(a == b);

    // Older records keep the colour with red in the lowest byte, so 0x0000FF is pure red. The word
    // after the style is dropped, and the alpha byte follows in some versions only.
    auto old = [](bool withAlpha) {
        Writer o;
        o << 10.0f << DWORD{0x0000FF} << LONG{0x304} << 1.0;
        o.Wide(u"Times");
        o << WORD{0x17} << WORD{0xFFFF};
        if (withAlpha) o << BYTE{128};
        return o.b;
    };
    // Reads the alpha byte but has no background colour yet, which therefore stays transparent
    // white.
    svc.version = 279;
    CTextAttr c;
    ULONGLONG left = 99;
    ASSERT_EQ(LoadAttr(old(true), c, &left), -1);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(c.m_color, shr::Color4b(255, 0, 0, 128));
    EXPECT_EQ(c.m_backColor, shr::Color4b::TransparentWhite());
    EXPECT_EQ(c.m_align, 0x304);
    EXPECT_TRUE(c.IsBold());

    // Older still, without an alpha byte: the text has to come out opaque.
    svc.version = 276;
    CTextAttr d;
    ASSERT_EQ(LoadAttr(old(false), d, &left), -1);
    EXPECT_EQ(left, 0u);
    EXPECT_EQ(d.m_color, shr::Color4b(255, 0, 0, 255));
}

TEST(TextAttr, StyleBitsAlignmentAndEquality)
{
    CTextAttr a;
    EXPECT_FALSE(a.IsBold());
    // A new attribute has style 4, one of the three bold bits, which does not count as bold.
    // Clearing bold removes that bit too and leaves 0.
    a.SetBold(false);
    EXPECT_EQ(a.m_style, 0);
    a.SetBold(true);
    EXPECT_EQ(a.m_style, 7);
    EXPECT_TRUE(a.IsBold());
    a.SetItalic(true);
    a.SetUnderline(true);
    a.SetStrikeout(true);
    // Bold 0x7, italic 0x10, underline 0x20 and strikeout 0x40 add up to 0x77.
    EXPECT_EQ(a.m_style, 0x77);
    a.SetUnderline(false);
    EXPECT_FALSE(a.IsUnderline());

    // Starts out right-aligned, so the check after the first call can tell a kept alignment from
    // one reset to left.
    vtd::TextFormat f(typo::HA_Right, typo::VA_Top, 0);
    a.m_align = 0x402;  // no horizontal alignment of that value
    a.ApplyToTextFormat(f);
    EXPECT_EQ(f.GetHorizontalAlignment(), typo::HA_Right);
    EXPECT_EQ(f.GetVerticalAlignment(), typo::VA_Baseline);
    a.m_align = 0x204;
    a.ApplyToTextFormat(f);
    EXPECT_EQ(f.GetHorizontalAlignment(), typo::HA_Center);
    EXPECT_EQ(f.GetVerticalAlignment(), typo::VA_Center);

    CTextAttr b = a;
    // Within the four steps allowed for the size factor, so the attributes still compare equal.
    b.m_sizeFactor = NextUp(0.5, 4);
    a.m_sizeFactor = 0.5;
    EXPECT_TRUE(a == b);
    b.m_size = std::nextafter(a.m_size, 100.0f);  // a float's step is far more than 4 steps of a double
    EXPECT_FALSE(a == b);
    // Restored so that the face is the only difference left: names that differ just in case are
    // unequal.
    b.m_size = a.m_size;
    b.m_face = u"arial";
    EXPECT_FALSE(a == b);
}
