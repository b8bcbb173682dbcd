/*
 * Checks the helpers that the controls share: conversion between page units and thousandths of an
 * inch, message texts and boxes, range checks, the stored form of short strings and the
 * library-wide state. Page units and drawing scale live in one shared record, so a test that
 * changes them has to put them back for the tests that follow. Message boxes are recorded and
 * compared, while misuse of a helper is expected to surface as an exception.
 */
#include "PlvcTestUtil.h"

#include <plvc/ColorTable.h>
#include <plvc/LibraryState.h>
#include <plvc/LineStyleTable.h>

#include <vtpi/PageUnits.h>

#include <climits>
#include <cmath>
#include <cstring>

using namespace plvc;
using namespace plvc_test;

namespace {

// Switches the page units for one scope. The destructor restores them even when a check leaves the
// test early or an exception passes through.
class PageUnits {
public:
    // The old value is taken in the initialiser list, which runs before the body overwrites it.
    explicit PageUnits(int units) : m_old(GetLibraryState().pageUnits) { plvc::SetPageUnits(units); }
    ~PageUnits() { plvc::SetPageUnits(m_old); }

private:
    int m_old;
};

}  // namespace

TEST(Units, PageUnitsToMilsRoundsHalvesAwayFromZeroAndClamps)
{
    // The units are 1 for inches and 2 for centimetres, so 2.54 with unit 2 is 1000. Halves go
    // away from zero: -0.0005 inch is -0.5 and becomes -1, 0.0025 is 2.5 and becomes 3. Values out
    // of range stop at the limits of 32 bits instead of wrapping round, and 2147483.647 lands
    // exactly on the upper one.
    struct Case {
        int units;
        double value;
        std::int32_t mils;
    } cases[] = {
        {1, 1.0, 1000},          {2, 2.54, 1000},         {1, -0.0005, -1},        {1, 0.0025, 3},
        {1, 0.0004, 0},          {1, 1e10, INT32_MAX},    {1, -1e10, INT32_MIN},   {2, 1e12, INT32_MAX},
        {1, 2147483.647, INT32_MAX},
    };
    for (const auto& c : cases) {
        PageUnits units(c.units);
        EXPECT_EQ(PageUnitsToMils(c.value), c.mils) << c.units << " " << c.value;
    }
}

TEST(Units, MilsToPageUnitsAndLengthText)
{
    {
        PageUnits units(1);
        EXPECT_DOUBLE_EQ(MilsToPageUnits(1000), 1.0);
        EXPECT_EQ(FormatLength(1000, 3).str(), u"1.000 in");
        // Twelve decimals are not honoured, and the text falls back to two. With none, 1.5 is
        // rounded to 2.
        EXPECT_EQ(FormatLength(1000, 12).str(), u"1.00 in");
        EXPECT_EQ(FormatLength(1500, 0).str(), u"2 in");
        // The spin code runs opposite to the unit number: inches are unit 1 with code 2,
        // centimetres unit 2 with code 1.
        EXPECT_EQ(PageUnitsSpinCode(), 2);
    }
    {
        PageUnits units(2);
        EXPECT_DOUBLE_EQ(MilsToPageUnits(1000), 2.54);
        EXPECT_EQ(FormatLength(1000, 3).str(), u"2.540 cm");
        EXPECT_EQ(PageUnitsSpinCode(), 1);
        EXPECT_EQ(vtpi::GetPageUnits(), 2);  // handed on to the option tree
    }
}

TEST(Units, UnknownPageUnitsAreAnInternalError)
{
    PlainInternalErrors plain;
    PageUnits units(3);
    // The spin code answers an unknown unit with 0, while the conversions and the formatting
    // throw, as they have no factor to work with.
    EXPECT_EQ(PageUnitsSpinCode(), 0);
    try {
        PageUnitsToMils(1.0);
        FAIL() << "no internal error";
    } catch (const shr::InternalErrorException& e) {
        EXPECT_EQ(e.module.str(), u"Plotix VtComLib4");
        EXPECT_EQ(e.file.str(), u"LocalUtil");
    }
    EXPECT_THROW(MilsToPageUnits(1), shr::InternalErrorException);
    EXPECT_THROW(FormatLength(1, 2), shr::InternalErrorException);
}

TEST(Messages, TextsFromTheStringTableAndTheirPlaceholders)
{
    EXPECT_EQ(LoadMessageText(17834, u"Attrib.ini").str(), u"Unable to find Attrib.ini");
    // An unknown number still gives a readable text that names it, so a caller needs no check for
    // an empty message.
    EXPECT_EQ(LoadMessageText(99999).str(), u"Unable to load error message 99999");
    EXPECT_EQ(LoadMessageText(2024).str(), u"Missing 0% or 100% anchor");
    // Outside text travels as an argument, so its % signs stay as they are.
    EXPECT_EQ(LoadMessageText(0, "%s", u"50%d done %s").str(), u"50%d done %s");
    EXPECT_EQ(CString(LoadResString(17881)).str(), u"Invisible");
    EXPECT_EQ(CString(LoadResString(4)).str(), u"");
}

TEST(Messages, BoxesAreLoggedAndCaptioned)
{
    RecordedBoxes boxes;
    EXPECT_FALSE(ErrorBox(17831, u"x.ini"));
    EXPECT_FALSE(WarningBox(2, 17870, u"y"));
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].text, u"Unable to open x.ini");
    EXPECT_EQ(boxes.boxes[0].caption, (AppName() + u" Error").str());
    EXPECT_EQ(boxes.boxes[0].type, MB_TASKMODAL | MB_ICONEXCLAMATION | MB_OK);
    EXPECT_EQ(boxes.boxes[1].caption, (AppName() + u" Warning").str());
    EXPECT_EQ(boxes.boxes[1].type, MB_TASKMODAL | MB_YESNO | MB_ICONEXCLAMATION);
    // Kind 2 above asks Yes or No, kind 0 just informs, and a kind outside the known ones such as
    // 7 gets a plain OK box without an icon.
    EXPECT_EQ(WarningBoxType(0), MB_OK | MB_ICONINFORMATION);
    EXPECT_EQ(WarningBoxType(7), MB_OK);
}

TEST(Messages, ThrowMessageRaisesCommonlibException)
{
    try {
        ThrowMessage(17836);
        FAIL();
    } catch (const shr::Exception& e) {
        EXPECT_EQ(e.message.str(), u"Internal error");
        EXPECT_EQ(e.file.str(), u"LocalUtil");
        EXPECT_FALSE(e.flag);
    }
}

TEST(Messages, ErrorSinkAddsTheSourcePlace)
{
    RecordedBoxes boxes;
    // The sink hands back the answer of the box, so a No set here must come out of Warning. That
    // box is recorded first, which makes the error below the second entry.
    boxes.answer = IDNO;
    ErrorGC sink;
    EXPECT_EQ(sink.Warning(shr::IError::WarnYesNo, u"Cap", u"Sure?"), IDNO);
    sink.ErrorMsg(u"Cap", u"Broken", u"mod", u"file.cpp", 12);
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].text, u"Broken [Module: mod, File: file.cpp, Line: 12]");
    EXPECT_EQ(boxes.boxes[1].caption, u"Cap");
}

TEST(Ranges, ModesAndTheirMessages)
{
    // Mode 1 accepts anything, 2 and 3 compare with zero, 4 to 7 check both limits with each mix
    // of open and closed ends, and 8 and 9 check the upper limit. So 10 in the range 0 to 10
    // passes mode 4 but fails mode 5. The message states the rule that was broken.
    struct Case {
        int mode;
        double value, min, max;
        bool ok;
        const char16_t* message;
    } cases[] = {
        {1, -5, 0, 0, true, nullptr},
        {2, 0, 0, 0, true, nullptr},
        {2, -1, 0, 0, false, u"Value must be >= 0"},
        {3, 0, 0, 0, false, u"Value must be > 0"},
        {4, 10, 0, 10, true, nullptr},
        {4, 10.5, 0, 10, false, u"Value must be >= 0 and <= 10"},
        {5, 10, 0, 10, false, u"Value must be >= 0 and < 10"},
        {6, 0, 0, 10, false, u"Value must be > 0 and <= 10"},
        {7, 0.5, 0, 1, true, nullptr},
        {7, 1, 0, 1, false, u"Value must be > 0 and < 1"},
        {8, 2.5, 0, 2, false, u"Value must be <= 2"},
        {9, 2, 0, 2, false, u"Value must be < 2"},
    };
    for (const auto& c : cases) {
        // A new recorder for each case keeps the count at one box per refusal.
        RecordedBoxes boxes;
        EXPECT_EQ(CheckRange(c.value, c.mode, c.min, c.max), c.ok) << c.mode;
        if (c.ok) {
            EXPECT_TRUE(boxes.boxes.empty());
        } else {
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].text, c.message);
        }
    }
    PlainInternalErrors plain;
    // A mode past the last is a caller's mistake and not bad input, so it throws and shows no
    // range message.
    EXPECT_THROW(CheckRange(1, 10, 0, 0), shr::InternalErrorException);
}

TEST(Ranges, DialogNumberText)
{
    double v = -1;
    EXPECT_TRUE(ParseDialogNumber(u" 12.5", v));
    EXPECT_DOUBLE_EQ(v, 12.5);
    EXPECT_FALSE(ParseDialogNumber(u"", v));
    EXPECT_FALSE(ParseDialogNumber(u"abc", v));
    // Both texts are nothing but digits, so length alone decides: 78 characters are accepted and
    // 79 are not.
    EXPECT_TRUE(ParseDialogNumber(CString(u'7', 78), v));
    EXPECT_FALSE(ParseDialogNumber(CString(u'7', 79), v));
}

TEST(ShortString, StoresEveryByteOfTheName)
{
    Bytes bytes = Store([](CArchive& ar) { WriteShortString(ar, u"Dash"); });
    // The count in front takes two bytes, low byte first, and counts bytes rather than characters:
    // four characters give 8.
    Bytes expected = {8, 0, 'D', 0, 'a', 0, 's', 0, 'h', 0};
    EXPECT_EQ(bytes, expected);
    char16_t name[120];
    EXPECT_EQ(Load(bytes, [&](CArchive& ar) { ReadShortString(ar, name, 120); }), -1);
    EXPECT_EQ(std::u16string(name), u"Dash");
    // Nothing is written for a null string.
    EXPECT_TRUE(Store([](CArchive& ar) { WriteShortString(ar, nullptr); }).empty());
}

TEST(ShortString, ReadsHalfNamesOfOlderRecords)
{
    char16_t name[120];
    // Count 4 holds two characters; an odd count ends with a low byte.
    Load({4, 0, 'D', 0, 'a', 0}, [&](CArchive& ar) { ReadShortString(ar, name, 120); });
    EXPECT_EQ(std::u16string(name), u"Da");
    // Five bytes are two whole characters and the low byte of a third, whose missing high byte is
    // taken as zero.
    Load({5, 0, 'A', 0, 'b', 0, 'c'}, [&](CArchive& ar) { ReadShortString(ar, name, 120); });
    EXPECT_EQ(std::u16string(name), u"Abc");
}

TEST(ShortString, CorruptCountsRaiseArchiveExceptions)
{
    char16_t name[120];
    // The count is signed, so FF FF is -1. It is checked against the capacity before any text is
    // read, which is why 240 gives a format error although no data follows: 120 characters leave
    // no room for the closing zero. A count of 238 is 119 characters and fits, so it fails only at
    // the end of the data.
    auto read = [&](CArchive& ar) { ReadShortString(ar, name, 120); };
    EXPECT_EQ(Load({0xFF, 0xFF, 'a', 0}, read), CArchiveException::genericException);   // negative
    EXPECT_EQ(Load({0xF0, 0x00}, read), CArchiveException::genericException);           // 240 bytes > capacity
    EXPECT_EQ(Load({0x10, 0x00, 'a', 0}, read), CArchiveException::endOfFile);         // past the end
    EXPECT_EQ(Load({0xEE, 0x00}, read), CArchiveException::endOfFile);                 // 238 fits, but is missing
}

TEST(LibraryState, GettersBeforeStartUp)
{
    EXPECT_NE(GetGlobalColorTable(), nullptr);
    EXPECT_NE(GetGlobalLineStyleTable(), nullptr);
    const CLibraryState& s = GetLibraryState();
    EXPECT_NE(s.moduleHandle, nullptr);
    EXPECT_EQ(s.logPerInch, 1000000);
    EXPECT_EQ(s.customPatternPicker, 1);
    // A new record draws at the screen's resolution (the shared one takes
    // the resolution of whatever drew last).
    const CLibraryState fresh;
    EXPECT_DOUBLE_EQ(fresh.outputResolution, fresh.displayLogPerInchX);
}

TEST(LibraryState, LineWidthFactors)
{
    // The factor is 0.001 times pixels per inch over the resolution: 600e-6 times 1e6 is 600, over
    // 300 is 2, giving 0.002. A resolution of zero or below, or an infinite scale, gives 0 instead
    // of a division that runs wild.
    const struct {
        double pixelsPerLogical, logPerInch, dpi, factor;
    } cases[] = {
        {96e-6, 1e6, 96, 0.001},      // the page at its size on a screen
        {600e-6, 1e6, 300, 0.002},    // magnified twice at 300 dpi
        {100e-6, 1e6, 96, 0.001 * 100 / 96},
        {1.0, 1000, 0, 0},            // no resolution: the thinnest lines
        {1.0, 1e6, -96, 0},
        {HUGE_VAL, 1e6, 96, 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(LineWidthFactorFor(c.pixelsPerLogical, c.logPerInch, c.dpi), c.factor) << c.dpi;
}

TEST(LibraryState, SettersAndSwitches)
{
    EXPECT_TRUE(ErrorOutputEnabled());
    DisableErrorOutput();
    EXPECT_FALSE(ErrorOutputEnabled());
    EnableErrorOutput();
    // This is a reference to the live record, so each setter below shows through it at once. The
    // screen's resolution is therefore copied out before it is changed.
    const CLibraryState& s = GetLibraryState();
    // the screen's resolution as the cases after this one find it
    const CSize screen(static_cast<int>(s.displayLogPerInchX), static_cast<int>(s.displayLogPerInchY));
    SetDrawingScale({2.0, 300.0}, {5.0, 6.0}, 1.5, true);
    EXPECT_DOUBLE_EQ(s.drawingScale, 2.0);
    EXPECT_DOUBLE_EQ(s.outputResolution, 300.0);
    EXPECT_EQ(s.patternOrigin, shr::Vec2d(5.0, 6.0));
    EXPECT_DOUBLE_EQ(s.lineWidthFactor, 1.5);
    EXPECT_TRUE(s.offsetBeforeScaling);
    // The scale is put back while the record still holds the real screen resolution. After the
    // next call it would pick up 120 instead.
    SetDrawingScale({1.0, double(s.displayLogPerInchX)}, {}, 0.001, false);
    // Two different values are used so that mixing up the axes would show in the check.
    SetDisplayLogPerInch(CSize(120, 144));
    EXPECT_EQ(s.displayLogPerInchY, 144);
    SetDisplayLogPerInch(screen);
}
