/*
 * Checks the colour and line style tables against a real attribute file, in memory and, for line
 * styles, as an archive record. Both fixtures get their starting file and global tables from
 * GlobalTables; a test may overwrite that file with its own text or import it as it stands, and
 * then compares names, numbers and counts. The round trips go through Export or Serialize into a
 * second table. Line style numbers tell the kind: stock styles lie below 1000, dashed ones from
 * 1000 to 4999, complex ones from 5000 up.
 */
#include "PlvcTestUtil.h"

#include <plvc/ColorTable.h>
#include <plvc/LibraryState.h>
#include <plvc/LineStyleTable.h>

#include <string>

using namespace plvc;
using namespace plvc_test;

namespace {

COLORITEM Item(const char16_t* name, COLORREF color)
{
    // The zeroed item supplies the terminator that copy leaves out. No length is checked, so name
    // has to leave room for it.
    COLORITEM item{};
    std::char_traits<char16_t>::copy(item.name, name, std::char_traits<char16_t>::length(name));
    item.color = color;
    return item;
}

std::u16string NameAt(const CColorTable& t, int i)
{
    char16_t buf[30];
    t.GetName(i, buf, 30);
    return buf;
}

std::u16string NameAt(const CLineStyleTable& t, int i)
{
    char16_t buf[120];
    t.GetName(i, buf, 120);
    return buf;
}

class ColorTableTest : public GlobalTables {};
class LineStyleTableTest : public GlobalTables {};

TEST_F(ColorTableTest, ImportKeepsValidLinesAndSkipsTheRest)
{
    // A name may have 29 characters, which with the terminator fill NameAt's buffer of 30; the
    // longer one is skipped. So are the lines with two numbers, without an equals sign and with
    // letters for numbers, which leaves four of the eight lines.
    std::string name29(29, 'n'), name30(30, 'm');
    WriteText(attrib, "[Colors]\r\nSky Blue=135 206 235\r\nWrapped=256 0 0\r\nTwoOnly=1 2\r\nNoEquals\r\n" + name30 +
                          "=1 1 1\r\n" + name29 + "=2 2 2\r\nBad=x y z\r\nSky Blue=135 206 235\r\n");
    CColorTable t;
    ASSERT_TRUE(t.Import(attrib));
    ASSERT_EQ(t.GetCount(), 4);
    EXPECT_EQ(NameAt(t, 0), u"Sky Blue");
    // A COLORREF has red in its lowest byte: 135, 206, 235 are 0x87, 0xCE, 0xEB, so they read from
    // right to left.
    EXPECT_EQ(t.GetColor(0), 0x00EBCE87u);
    EXPECT_EQ(t.GetColor(1), 0u);  // 256 keeps its low 8 bits
    EXPECT_EQ(NameAt(t, 2), std::u16string(29, u'n'));
    EXPECT_EQ(NameAt(t, 3), u"Sky Blue");  // duplicates stay
    // A second import replaces the entries; appending would give 8.
    ASSERT_TRUE(t.Import(attrib));
    EXPECT_EQ(t.GetCount(), 4);
    // A missing file or section is an empty table.
    EXPECT_TRUE(t.Import(dir.File("none.ini")));
    EXPECT_EQ(t.GetCount(), 0);
}

TEST_F(ColorTableTest, ExportAndImportRoundTrip)
{
    CColorTable t;
    t.Add(Item(u"Röd", RGB(200, 10, 20)), true);
    t.Add(Item(u"Sky Blue", RGB(135, 206, 235)), true);
    ASSERT_TRUE(t.Export(attrib));
    EXPECT_NE(ReadText(attrib).find("Sky Blue=135 206 235"), std::string::npos);
    // Colours and line styles share one file, so exporting colours has to leave the other section
    // in place.
    EXPECT_NE(ReadText(attrib).find("[Line Styles]"), std::string::npos);
    CColorTable back;
    ASSERT_TRUE(back.Import(attrib));
    ASSERT_EQ(back.GetCount(), 2);
    EXPECT_EQ(NameAt(back, 0), u"Röd");
    EXPECT_EQ(back.GetColor(0), RGB(200, 10, 20));
    // An export of no colours has to clear the old section, or the import would bring the two
    // entries back.
    CColorTable empty;
    empty.Export(attrib);
    EXPECT_TRUE(back.Import(attrib));
    EXPECT_EQ(back.GetCount(), 0);
}

TEST_F(ColorTableTest, TooBigSectionLeavesTheTableAndSaysSo)
{
    std::string text = "[Colors]\r\n";
    // The loop runs on the text's size, as the import refuses a section for its size.
    for (int i = 0; text.size() < 40000; ++i) text += "c" + std::to_string(i) + "=1 2 3\r\n";
    WriteText(attrib, text);
    CColorTable t;
    t.Add(Item(u"Keep", 1), true);
    RecordedBoxes boxes;
    EXPECT_FALSE(t.Import(attrib));
    EXPECT_EQ(t.GetCount(), 1);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, (u"Section too big in " + attrib).str());
}

TEST_F(ColorTableTest, Lookups)
{
    const CColorTable& g = *GetGlobalColorTable();
    // Names match without regard to case, and text in the R G B form is read as a colour, with 300
    // reduced to 300 - 256 = 44. The 40-character name, longer than a table name can be, counts as
    // unknown.
    EXPECT_EQ(g.LookupName(u"sky blue"), RGB(135, 206, 235));
    EXPECT_EQ(g.LookupName(u"R1 G2 B3"), RGB(1, 2, 3));
    EXPECT_EQ(g.LookupName(u"R300 G0 B0"), RGB(44, 0, 0));
    EXPECT_EQ(g.LookupName(u"Mauve"), 0xFFFFFFFFu);
    EXPECT_EQ(g.LookupName(std::u16string(40, u'a').c_str()), 0xFFFFFFFFu);
    char16_t buf[30];
    g.LookupRGB(0xFF0000FFu, buf, 30);  // the top byte is not compared
    EXPECT_EQ(std::u16string(buf), u"Red");
    g.LookupRGB(RGB(9, 8, 7), buf, 30);
    EXPECT_EQ(std::u16string(buf), u"R9 G8 B7");
    g.LookupRGB(RGB(135, 206, 235), buf, 4);
    EXPECT_EQ(std::u16string(buf), u"Sky");
}

TEST_F(ColorTableTest, InsertFindAndIndexErrors)
{
    CColorTable t;
    EXPECT_EQ(t.Find(Item(u"x", 0), 0), -1);
    t.Add(Item(u"Red", RGB(255, 0, 0)), true);
    t.Add(Item(u"Blue", RGB(0, 0, 255)), true);
    // With false, an entry equal in colour and, apart from case, in name is not added again, and
    // its index comes back. The next insert differs by one in blue, so it goes in, and position 99
    // becomes the end, 2.
    EXPECT_EQ(t.Insert(0, Item(u"BLUE", RGB(0, 0, 255)), false), 1);
    EXPECT_EQ(t.GetCount(), 2);
    EXPECT_EQ(t.Insert(99, Item(u"blue", RGB(0, 0, 254)), false), 2);
    // Here 2 compares the colour alone, and 1 in the next check the name alone.
    EXPECT_EQ(t.Find(Item(u"?", RGB(0, 0, 254)), 2), 2);
    EXPECT_EQ(t.Find(Item(u"red", 0), 1), 0);
    t.Remove(0);
    EXPECT_EQ(NameAt(t, 0), u"Blue");
    COLORITEM out;
    EXPECT_THROW(t.Get(5, out), shr::InternalErrorException);
    EXPECT_THROW(t.Remove(-1), shr::InternalErrorException);
    EXPECT_THROW(t.Insert(-1, out, true), shr::InternalErrorException);
}

TEST_F(LineStyleTableTest, ImportNumbersAndSkips)
{
    // Skipped has no positive dash and is dropped, yet it uses up 1002, so Next gets 1003.
    // Filtered keeps its one positive length, and Twelve is cut to ten. #5003 is refused in the
    // file; complex entries come from the system's styles and follow the six read here.
    std::string n119(119, 'k'), n120(120, 'l');
    WriteText(attrib, "[Line Styles]\r\nStock3=#3\r\nDashes=20 10 5\r\nFiltered=0 -5 10\r\nSkipped=0 0\r\nNext=7 7\r\n"
                      "Twelve=1 2 3 4 5 6 7 8 9 10 11 12\r\n" +
                          n120 + "=#1\r\n" + n119 + "=#2\r\nNotComplex=#5003\r\n");
    CLineStyleTable t;
    ASSERT_TRUE(t.Import(attrib));
    const auto& system = vtd::SystemCXLineStyles::Instance();
    ASSERT_EQ(t.GetCount(7), 6 + static_cast<int>(system.GetCount()));
    struct Expect {
        const char16_t* name;
        int number;
        int dashes;
    } expected[] = {{u"Stock3", 3, 0}, {u"Dashes", 1000, 3}, {u"Filtered", 1001, 1}, {u"Next", 1003, 2}, {u"Twelve", 1004, 10}};
    for (int i = 0; i < 5; ++i) {
        LINEITEM item;
        t.Get(i, item);
        EXPECT_EQ(std::u16string(item.GetNamePtr()), expected[i].name);
        EXPECT_EQ(item.GetImaStyle(), expected[i].number);
        EXPECT_EQ(item.GetNumDash(), expected[i].dashes);
    }
    LINEITEM filtered;
    t.Get(2, filtered);
    EXPECT_EQ(filtered.GetDashPtr()[0], 10);
    EXPECT_EQ(NameAt(t, 5), std::u16string(119, u'k'));
    LINEITEM complex;
    t.Get(6, complex);
    EXPECT_EQ(complex.GetType(), LINEITEM::LS_COMPLEX);
    ASSERT_NE(complex.GetCLSPtr(), nullptr);
    EXPECT_EQ(complex.GetImaStyle(), 5000 + system.MapNameToLegacyId(complex.GetCLSPtr()->GetName()));
}

TEST_F(LineStyleTableTest, DashedNumbersEndAt4999)
{
    std::string text = "[Line Styles]\r\n";
    // Numbers 1000 to 4999 make 4000 entries, so the last ten of the 4010 lines are dropped.
    for (int i = 0; i < 4010; ++i) text += "d" + std::to_string(i) + "=1\r\n";
    WriteText(attrib, text);
    CLineStyleTable t;
    ASSERT_TRUE(t.Import(attrib));
    EXPECT_EQ(t.GetCount(2), 4000);
    EXPECT_EQ(t.GetImaStyle(3999), 4999);
}

TEST_F(LineStyleTableTest, ExportImportKeepsNamesNumbersAndDashes)
{
    CLineStyleTable t;
    ASSERT_TRUE(t.Import(attrib));
    ASSERT_TRUE(t.Export(dir.File("out.ini")));
    std::string text = ReadText(dir.File("out.ini"));
    EXPECT_NE(text.find("Dash=#1\r\n"), std::string::npos);
    EXPECT_NE(text.find("Wide=250 125 \r\n"), std::string::npos);
    EXPECT_EQ(text.find("Railway"), std::string::npos);  // complex styles come from the drawing library
    CLineStyleTable back;
    ASSERT_TRUE(back.Import(dir.File("out.ini")));
    // The counts agree although complex styles are not in the file, because each import adds them
    // from the system.
    ASSERT_EQ(back.GetCount(7), t.GetCount(7));
    for (int i = 0; i < t.GetCount(7); ++i) {
        LINEITEM a, b;
        t.Get(i, a);
        back.Get(i, b);
        EXPECT_EQ(std::u16string(a.GetNamePtr()), std::u16string(b.GetNamePtr()));
        EXPECT_EQ(a.GetImaStyle(), b.GetImaStyle());
        EXPECT_EQ(a.GetNumDash(), b.GetNumDash());
    }
}

TEST_F(LineStyleTableTest, NamesFindsAndFilteredPositions)
{
    const CLineStyleTable& t = *GetGlobalLineStyleTable();
    EXPECT_EQ(t.LTFromName(u"invisible"), 5);
    EXPECT_EQ(t.LTFromName(u"wide"), 1003);
    EXPECT_EQ(t.LTFromName(u"nothing"), -1);
    char16_t buf[120];
    t.NameFromLT(1002, buf, 120);
    EXPECT_EQ(std::u16string(buf), u"Short");
    t.NameFromLT(2, buf, 120);
    EXPECT_EQ(std::u16string(buf), u"Internal Dot");
    LINEITEM probe;
    t.Get(2, probe);
    EXPECT_EQ(t.Find(probe, 2, 0), 2);
    EXPECT_EQ(t.Find(probe, 2, 2), 2);
    EXPECT_EQ(t.Find(probe, 2, 1), -1);
    EXPECT_EQ(t.Find(probe, 1, 1), -1);  // a dashed entry is not of the stock kind
    // The filter has one bit for each kind: 1 stock, 2 dashed, 4 complex. A control index counts
    // the entries that pass the filter, a table index counts all of them, and going there and back
    // has to give the same i. Entries outside the filter are left out of the check.
    for (unsigned filter : {1u, 2u, 4u, 3u, 7u}) {
        for (int i = 0; i < t.GetCount(7); ++i) {
            LINEITEM item;
            t.Get(i, item);
            unsigned kindBit = item.GetType() <= 1 ? 1 : item.GetType() == 2 ? 2 : 4;
            if (filter & kindBit) {
                EXPECT_EQ(t.GetTableIndex(t.GetControlIndex(i, filter), filter), i) << filter;
            }
        }
    }
    EXPECT_EQ(t.GetTableIndex(999, 7), -1);
    EXPECT_THROW(t.LTtoLS(-1), shr::InternalErrorException);
    EXPECT_THROW(t.GetType(t.GetCount(7)), shr::InternalErrorException);
}

TEST_F(LineStyleTableTest, InsertNumbersNewEntriesAndRefusesStylelessComplexOnes)
{
    CLineStyleTable t;
    LINEITEM item;
    // A number of -1 asks Insert to assign one.
    item.m_imaStyle = -1;
    item.m_numDash = 2;
    item.m_dash[0] = 33;
    item.m_dash[1] = 44;
    std::char_traits<char16_t>::copy(item.m_name, u"New", 4);
    EXPECT_EQ(t.Insert(0, item, true, 11, 0), 0);
    EXPECT_EQ(t.GetImaStyle(0), 1003);  // after the global table's last dashed number
    EXPECT_EQ(t.Insert(0, item, false, 11, 0), 0);
    EXPECT_EQ(t.GetCount(7), 1);
    // 5001 is a complex number, but the item has no style object to go with it.
    item.m_imaStyle = 5001;
    EXPECT_THROW(t.Insert(0, item, true, 0, 0), shr::InternalErrorException);
    EXPECT_THROW(t.Insert(-1, LINEITEM(), true, 0, 0), shr::InternalErrorException);
}

TEST_F(LineStyleTableTest, RecordHoldsEveryItemItCounts)
{
    CLineStyleTable t;
    ASSERT_TRUE(t.Import(attrib));
    Bytes bytes = Store([&](CArchive& ar) { t.Serialize(ar); });
    CLineStyleTable back;
    ASSERT_EQ(Load(bytes, [&](CArchive& ar) { back.Serialize(ar); }), -1);
    ASSERT_EQ(back.GetCount(7), t.GetCount(7));
    for (int i = 0; i < t.GetCount(7); ++i) {
        LINEITEM a, b;
        t.Get(i, a);
        back.Get(i, b);
        EXPECT_EQ(std::u16string(a.GetNamePtr()), std::u16string(b.GetNamePtr())) << i;
        EXPECT_EQ(a.GetImaStyle(), b.GetImaStyle()) << i;
        // Checked before the comparison below reads through both pointers. That one compares the
        // styles by value, not by address.
        ASSERT_EQ(a.GetCLSPtr() != nullptr, b.GetCLSPtr() != nullptr);
        if (a.GetCLSPtr()) {
            EXPECT_EQ(*a.GetCLSPtr(), *b.GetCLSPtr());
        }
    }
}

TEST_F(LineStyleTableTest, CorruptRecordsRaiseArchiveExceptions)
{
    CLineStyleTable t;
    auto read = [&](CArchive& ar) { t.Serialize(ar); };
    EXPECT_EQ(Load({5, 0, 0, 0, 0, 0}, read), CArchiveException::endOfFile);  // count beyond the data
    // The baseline record: a 4-byte count, 2 bytes, then 8 for the four characters of Dash. The
    // number thus starts at byte 14 and the dash count at byte 16. It has to load unchanged first,
    // so that a later failure comes from the altered bytes.
    Bytes item = Store([](CArchive& ar) {
        ar << std::int32_t(1);
        LINEITEM(u"Dash", 1).Serialize(ar);
    });
    EXPECT_EQ(Load(item, read), -1);
    Bytes badCount = item;
    badCount[4 + 2 + 8 + 2] = 11;  // dash count 11
    EXPECT_EQ(Load(badCount, read), CArchiveException::genericException);
    Bytes badNumber = item;
    // Low byte first: 0xFF9C is -100 as a signed 16-bit value.
    badNumber[4 + 2 + 8] = 0x9C;  // number -100: negative but not complex
    badNumber[4 + 2 + 8 + 1] = 0xFF;
    EXPECT_EQ(Load(badNumber, read), CArchiveException::genericException);
    Bytes badStyle = item;
    // 0xEC78 is 60536, and less 65536 that gives -5000; complex numbers are negative in the
    // record.
    badStyle[4 + 2 + 8] = 0x78;  // number -5000 with no style behind it
    badStyle[4 + 2 + 8 + 1] = 0xEC;
    badStyle.insert(badStyle.end(), {0, 0, 0, 0, 'J', 'U', 'N', 'K'});
    EXPECT_EQ(Load(badStyle, read), CArchiveException::genericException);
}

}  // namespace
