/*
 * Checks how line attributes pass between three forms: the CLineData object, its archive record,
 * and the legacy bundle with its numbered LINEITEM styles. Stored bytes are compared or altered at
 * fixed offsets and loaded again, which pins the record layout. Dashed styles get their legacy
 * numbers through the global style table, and some calls add entries to it. The expected numbers
 * therefore rest on the table the fixture provides and on the order of calls within a test.
 */
#include "PlvcTestUtil.h"

#include <plvc/LineData.h>
#include <plvc/LineItem.h>
#include <plvc/LineStyleTable.h>

#include <vtexchange/TrPen.h>

#include <cstring>
#include <functional>

using namespace plvc;
using namespace plvc_test;

namespace {

class LineDataTest : public GlobalTables {};
class LineItemTest : public GlobalTables {};

// A copy of the system style with legacy id 1; the tests below expect 5000 + 1 as its style
// number.
vtd::CXLineStyle Railway() { return *vtd::SystemCXLineStyles::Instance().MapLegacyIdToStyle(1); }

TEST_F(LineDataTest, DefaultRecordIs45Bytes)
{
    CLineData line;
    Bytes bytes = Store([&](CArchive& ar) { line.Serialize(ar); });
    // The style sits at offset 1, the end cap at 21 and the dash count at 41, each four bytes, low
    // byte first; later tests patch these places. With no dashes the record ends after the count.
    Bytes expected = {2, 1, 0, 0, 0, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                      0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(bytes, expected);
    CLineData back;
    // Differs from the stored line, so the final comparison holds just when the load overwrites
    // it.
    back.SetWidth(3);
    EXPECT_EQ(Load(bytes, [&](CArchive& ar) { back.Serialize(ar); }), -1);
    EXPECT_EQ(back, line);
}

TEST_F(LineDataTest, DashListsAndCapsInTheRecord)
{
    CLineData line;
    line.SetStyle(vtd::PenStyleCustomDash);
    // An odd list is made even by repeating its last length. The record thus grows by four floats,
    // 16 bytes.
    line.SetDashLen({10, 20, 30});
    line.SetEndCap(static_cast<LineCapStyle>(200));
    EXPECT_EQ(*line.GetDashLen(), (std::vector<float>{10, 20, 30, 30}));
    Bytes bytes = Store([&](CArchive& ar) { line.Serialize(ar); });
    ASSERT_EQ(bytes.size(), 45u + 16u);
    // The cap is held in one byte and stored as a signed four-byte number: 200 becomes 200 - 256 =
    // -56, or C8 FF FF FF. Loading must give 200 again.
    EXPECT_EQ((Bytes{bytes[21], bytes[22], bytes[23], bytes[24]}), (Bytes{200, 0xFF, 0xFF, 0xFF}));  // sign-extended
    EXPECT_EQ((Bytes{bytes[41], bytes[42]}), (Bytes{4, 0}));
    CLineData back;
    Load(bytes, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_EQ(back, line);
    EXPECT_EQ(back.GetEndCap(), 200);

    // Three stored lengths become four; one stays one; zero is empty.
    struct Case {
        std::int32_t count;
        std::vector<float> stored, loaded;
    } cases[] = {{3, {10, 20, 30}, {10, 20, 30, 30}}, {1, {7}, {7}}, {0, {}, {}}};
    for (const auto& c : cases) {
        // Keeps the 41 bytes before the count and appends a count and lengths by hand, because
        // SetDashLen would have evened out the odd lists.
        Bytes rec(bytes.begin(), bytes.begin() + 41);
        rec.resize(45);
        std::memcpy(rec.data() + 41, &c.count, 4);
        for (float f : c.stored) {
            BYTE b[4];
            std::memcpy(b, &f, 4);
            rec.insert(rec.end(), b, b + 4);
        }
        EXPECT_EQ(Load(rec, [&](CArchive& ar) { back.Serialize(ar); }), -1);
        // The same object serves all three cases, so the empty list must also push out the {7}
        // loaded before it.
        EXPECT_EQ(*back.GetDashLen(), c.loaded) << c.count;
    }
}

TEST_F(LineDataTest, CorruptRecordsRaiseArchiveExceptions)
{
    Bytes bytes = Store([](CArchive& ar) { CLineData().Serialize(ar); });
    CLineData back;
    back.SetDashLen({5, 5});
    auto read = [&](CArchive& ar) { back.Serialize(ar); };
    Bytes negative = bytes;
    // Four FF bytes make the count -1.
    negative[41] = negative[42] = negative[43] = negative[44] = 0xFF;
    EXPECT_EQ(Load(negative, read), CArchiveException::genericException);
    EXPECT_EQ(*back.GetDashLen(), (std::vector<float>{5, 5}));  // the list stays
    Bytes huge = bytes;
    // The top byte of the count makes it 0x40000000, over a thousand million lengths, and the
    // record ends right there.
    huge[44] = 0x40;
    EXPECT_EQ(Load(huge, read), CArchiveException::endOfFile);
    EXPECT_EQ(Load(Bytes(bytes.begin(), bytes.begin() + 20), read), CArchiveException::endOfFile);
    Bytes complex = bytes;
    complex[1] = 4;  // complex style announced but missing
    EXPECT_EQ(Load(complex, read), CArchiveException::genericException);
}

TEST_F(LineDataTest, ComplexStyleTravelsWithStyleFour)
{
    CLineData line;
    line.SetStyle(vtd::PenStyleComplex);
    line.SetCXLineStyle(Railway());
    Bytes bytes = Store([&](CArchive& ar) { line.Serialize(ar); });
    CLineData back;
    Load(bytes, [&](CArchive& ar) { back.Serialize(ar); });
    ASSERT_NE(back.GetCXLineStyle(), nullptr);
    EXPECT_EQ(*back.GetCXLineStyle(), Railway());
    EXPECT_EQ(back, line);

    // A style-1 record keeps the complex style the object held.
    Bytes plain = Store([](CArchive& ar) { CLineData().Serialize(ar); });
    Load(plain, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_NE(back.GetCXLineStyle(), nullptr);
    // Comparison looks at the complex style even when the line style does not use it.
    EXPECT_NE(back, CLineData());  // the leftover style still compares

    // Assignment copies the complex style only from a style-4 line.
    CLineData target = line;
    // The source has style 1, so the target keeps the complex style it held. Code that needs a
    // clean line must start from a new object.
    target = CLineData();
    EXPECT_NE(target.GetCXLineStyle(), nullptr);
    CLineData fresh;
    fresh = line;
    ASSERT_NE(fresh.GetCXLineStyle(), nullptr);
    EXPECT_EQ(*fresh.GetCXLineStyle(), Railway());
    // A style-4 line without a style stores an empty one and loads back.
    CLineData bare;
    bare.SetStyle(vtd::PenStyleComplex);
    Bytes b = Store([&](CArchive& ar) { bare.Serialize(ar); });
    EXPECT_EQ(Load(b, [&](CArchive& ar) { back.Serialize(ar); }), -1);
    // Loading leaves an empty style object rather than a null pointer, and it replaces the one
    // kept from the earlier loads.
    EXPECT_TRUE(back.GetCXLineStyle()->IsEmpty());
}

TEST_F(LineDataTest, FromImportPens)
{
    vtio::TrPen pen;
    pen.kind = vtio::TrPen::Null;
    pen.width = 0.25;
    pen.startCap = 0;
    pen.endCap = 1;
    CLineData line(pen);
    EXPECT_EQ(line.GetStyle(), vtd::PenStyleNull);
    EXPECT_EQ(line.GetLegacyStyle(), 5);
    // Import widths come out negated; of the caps, 0 stays 0 and 1 becomes 5.
    EXPECT_DOUBLE_EQ(line.GetWidth(), -0.25);
    EXPECT_EQ(line.GetStartCap(), 0);
    EXPECT_EQ(line.GetEndCap(), 5);
    pen.kind = vtio::TrPen::Dashed;
    pen.dashes = {1, 2, 3};
    EXPECT_EQ(*CLineData(pen).GetDashLen(), (std::vector<float>{1, 2, 3, 3}));
    pen.kind = 9;
    try {
        CLineData bad(pen);
        FAIL();
    } catch (const shr::InternalErrorException& e) {
        // The exception carries a source name and a place number as data. Both are compared, so
        // the throwing code has to go on passing these values.
        EXPECT_EQ(e.file.str(), u"LineData");
        EXPECT_EQ(e.line, 93);
    }
}

TEST_F(LineDataTest, LegacyStyleNumbers)
{
    CLineStyleTable& table = *GetGlobalLineStyleTable();
    CLineData line;
    EXPECT_EQ(line.GetLegacyStyle(), 0);
    line.SetStyle(static_cast<vtd::PenStyle>(7));
    // A style without a legacy counterpart gives -1.
    EXPECT_EQ(line.GetLegacyStyle(), -1);
    line.SetStyle(vtd::PenStyleComplex);
    // Without a complex style the number is the bare base of the complex range; the Railway style
    // adds its id 1.
    EXPECT_EQ(line.GetLegacyStyle(), 5000);
    line.SetCXLineStyle(Railway());
    EXPECT_EQ(line.GetLegacyStyle(), 5001);
    EXPECT_EQ(LineStyleToAscii(line).str(), u"Railway");

    line.SetStyle(vtd::PenStyleCustomDash);
    line.SetDashLen({40, 40});
    // For dashed lines the number is 1000 plus the index of the matching table entry.
    EXPECT_EQ(line.GetLegacyStyle(), 1002);  // "Short" is entry 2
    line.SetDashLen({15.9f, 25});
    int before = table.GetCount(7);
    // Asking for the number changes the table: a dash list it does not know is added first.
    std::int16_t added = line.GetLegacyStyle();
    EXPECT_EQ(table.GetCount(7), before + 1);
    EXPECT_EQ(added, 1005);  // after the three dashed entries at 2 to 4
    // Two numberings meet here: the line's legacy number comes from the entry's index, 1000 + 5,
    // while the entry itself carries a number counted among the dashed entries.
    EXPECT_EQ(table.GetImaStyle(5), 1002);
    EXPECT_EQ(line.GetLegacyStyle(), added);
    // The second call must find the entry added by the first, so the table does not grow again.
    EXPECT_EQ(table.GetCount(7), before + 1);
    EXPECT_EQ(LineStyleToAscii(line).str(), u"Custom");
}

TEST_F(LineDataTest, LegacyDescriptionBothWays)
{
    CLineData line;
    line.SetColor(shr::Color4b(255, 0, 0, 128));
    // 50000 units are 0.05 inch, which the bundle holds as 50 thousandths.
    line.SetWidth(50000);
    line.SetStartCap(static_cast<LineCapStyle>(3));
    line.SetEndCap(static_cast<LineCapStyle>(7));
    line.SetStyle(vtd::PenStyleCustomDash);
    line.SetDashLen({0.25f, 0.125f});
    LINEBUNDLE b;
    LINEITEM item;
    LINEENDSTYLE es;
    line.GetLegacyData(b, item, es);
    // The legacy colour has no alpha, so the 128 is lost.
    EXPECT_EQ(b.color, RGB(255, 0, 0));
    EXPECT_EQ(b.width, 50);
    EXPECT_EQ(es.start, 3);
    // An end cap of 7 falls back to 0, while the start cap 3 passes through.
    EXPECT_EQ(es.end, 0);
    EXPECT_EQ(b.style, 1003);  // "Wide=250 125" at 1,000,000 units per inch
    line.SetStyle(vtd::PenStyleNull);
    line.GetLegacyData(b, item, es);
    EXPECT_EQ(b.style, 5);

    LINEBUNDLE bundle;
    InitLineBundle(bundle, RGB(1, 2, 3), 1, 12);
    LINEENDSTYLE ends{2, 0, 1.5};
    CLineData fromLegacy(bundle, ends, LINEITEM());
    // Alpha is filled in as 255, and the legacy style 1 below turns into a custom dash with
    // lengths of its own.
    EXPECT_EQ(fromLegacy.GetColor(), shr::Color4b(1, 2, 3, 255));
    EXPECT_DOUBLE_EQ(fromLegacy.GetWidth(), 12);
    EXPECT_EQ(fromLegacy.GetStartCap(), 2);
    EXPECT_EQ(fromLegacy.GetStyle(), vtd::PenStyleCustomDash);
    EXPECT_FALSE(fromLegacy.GetDashLen()->empty());

    LINEITEM dashed;
    GetGlobalLineStyleTable()->Get(3, dashed);
    fromLegacy.SetLineData(1003, dashed);
    // The item's lengths are taken as they stand, whereas GetLegacyData above turned 0.25 and
    // 0.125 into 250 and 125.
    EXPECT_EQ(*fromLegacy.GetDashLen(), (std::vector<float>{250, 125}));
    LINEITEM complex(u"Rail", Railway());
    fromLegacy.SetLineData(5001, complex);
    EXPECT_EQ(fromLegacy.GetStyle(), vtd::PenStyleComplex);
    EXPECT_EQ(*fromLegacy.GetCXLineStyle(), Railway());
}

TEST_F(LineItemTest, RecordStoresTheWholeName)
{
    LINEITEM item(u"Dash", 1);
    Bytes bytes = Store([&](CArchive& ar) { item.Serialize(ar); });
    Bytes expected = {8, 0, 'D', 0, 'a', 0, 's', 0, 'h', 0, 1, 0, 0, 0};
    // The fixed part after the name is number, dash count and ten dash words, 2 + 2 + 20 bytes.
    // With the 2 + 8 bytes of the name that makes 34.
    expected.resize(34, 0);
    EXPECT_EQ(bytes, expected);
    LINEITEM back;
    Load(bytes, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_EQ(std::u16string(back.GetNamePtr()), u"Dash");
    EXPECT_EQ(back.GetImaStyle(), 1);
    // Records of older writers: half names, and empty names.
    Bytes old = {4, 0, 'D', 0, 'a', 0, 3, 0, 0, 0};
    old.resize(30, 0);
    Load(old, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_EQ(std::u16string(back.GetNamePtr()), u"Da");
    EXPECT_EQ(back.GetImaStyle(), 3);
    Bytes unnamed = {0, 0, 3, 0, 0, 0};
    unnamed.resize(26, 0);
    Load(unnamed, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_EQ(std::u16string(back.GetNamePtr()), u"Unnamed");
}

TEST_F(LineItemTest, LoadedDashedItemsTakeTheirNumberFromTheTable)
{
    auto record = [](std::int16_t number, std::vector<std::int16_t> dashes) {
        return Store([&](CArchive& ar) {
            WriteShortString(ar, u"Mine");
            ar << number << static_cast<std::int16_t>(dashes.size());
            // The true count is written before the list is filled up to the ten words of the
            // record.
            dashes.resize(10, 0);
            for (auto d : dashes) ar << d;
        });
    };
    LINEITEM item;
    Load(record(1200, {250, 125}), [&](CArchive& ar) { item.Serialize(ar); });
    EXPECT_EQ(std::u16string(item.GetNamePtr()), u"Wide");
    // The dashes match a table entry, so its name and number replace the stored "Mine" and 1200.
    EXPECT_EQ(item.GetImaStyle(), 1001);
    Load(record(1200, {3, 4}), [&](CArchive& ar) { item.Serialize(ar); });
    EXPECT_EQ(std::u16string(item.GetNamePtr()), u"Mine");
    // Dashes the table does not know keep the stored name, but 1200 still gives way to the number
    // after the last dashed one.
    EXPECT_EQ(item.GetImaStyle(), 1003);
}

TEST_F(LineItemTest, RegisteringNumbersWithinTheDashedRange)
{
    const std::int16_t dashes[] = {11, 22};
    CLineStyleTable& table = *GetGlobalLineStyleTable();
    LINEITEM item(u"New", dashes, 2);
    // The constructor proposes a number without touching the table; RegisterStyle adds the entry
    // and may change the number.
    EXPECT_EQ(item.GetImaStyle(), 1003);  // after the last dashed number, not added
    int before = table.GetCount(7);
    item.RegisterStyle(true);
    EXPECT_EQ(item.GetImaStyle(), 1002);  // 1000 + dashed entries - 1
    EXPECT_EQ(table.GetCount(7), before + 1);
    EXPECT_EQ(table.GetImaStyle(5), 1002);  // after the third dashed entry

    table.RemoveAll();
    LINEITEM first(u"First", dashes, 2);
    first.RegisterStyle(true);
    // With no dashed entries left, numbering starts at 1000 again.
    EXPECT_EQ(first.GetImaStyle(), 1000);
    EXPECT_EQ(table.GetImaStyle(0), 1000);
    // The file has to be written before Import reads it. It puts a style at 4999, the last number
    // below the complex range.
    WriteText(attrib, "[Line Styles]\r\nTop=#4999\r\n");
    table.Import(nullptr);
    const std::int16_t other[] = {5, 6};
    // The next number would be 5000, where complex styles begin, so it stays at 4999.
    EXPECT_EQ(LINEITEM(u"Over", other, 2).GetImaStyle(), 4999);
}

TEST_F(LineItemTest, ConstructorChecksAndCopies)
{
    std::u16string n120(120, u'x');
    // Holds one element, so a count of 11 has to be refused before the array is read.
    const std::int16_t dashes[] = {1};
    struct Case {
        std::function<void()> make;
        int line;
    } cases[] = {
        {[&] { LINEITEM(n120.c_str(), 0); }, 49}, {[] { LINEITEM(u"a", 6); }, 50},
        {[&] { LINEITEM(n120.c_str(), dashes, 1); }, 63}, {[&] { LINEITEM(u"a", dashes, 11); }, 64},
        {[] { LINEITEM(u"a", nullptr, 1); }, 65}, {[&] { LINEITEM(n120.c_str(), Railway()); }, 86},
    };
    for (const auto& c : cases) {
        try {
            c.make();
            // Not fatal, so the remaining cases still run when one constructor fails to throw.
            ADD_FAILURE() << c.line;
        } catch (const shr::InternalErrorException& e) {
            EXPECT_EQ(e.line, c.line);
            EXPECT_EQ(e.file.str(), u"LineAttrib");
        }
    }
    LINEITEM complex(u"Rail", Railway());
    EXPECT_EQ(complex.GetImaStyle(), 5001);
    LINEITEM copy = complex;
    // The copy must own a style of its own; the two pointers may not be shared.
    ASSERT_NE(copy.GetCLSPtr(), complex.GetCLSPtr());
    EXPECT_EQ(*copy.GetCLSPtr(), Railway());
    // Number and content now contradict each other, and the assignment refuses to copy that.
    complex.m_imaStyle = 1000;  // a complex style under a dashed number
    EXPECT_THROW(copy = complex, shr::Exception);
    copy.EmptyObject();
    // Emptying gives 5, the legacy number of the null pen, and drops the style.
    EXPECT_EQ(copy.GetImaStyle(), 5);
    EXPECT_EQ(copy.GetCLSPtr(), nullptr);
}

TEST_F(LineItemTest, BundleTextForms)
{
    CLineStyleTable local;
    LINEBUNDLE b;
    const char16_t text[] = u"\"Red\" \"Solid\" 10 rest";
    // The answer is the number of characters used: 5 + 1 + 7 + 1 + 2 = 16, so a caller can go on
    // with the rest.
    EXPECT_EQ(AsciiToLineBundle(&local, text, b), 16);
    EXPECT_EQ(b.color, RGB(255, 0, 0));
    EXPECT_EQ(b.style, 0);
    EXPECT_EQ(b.width, 10);
    LINEBUNDLE untouched = b;
    // Each failing text answers 0: an unknown colour, an unknown style, a missing width and a
    // colour name of 30 characters.
    EXPECT_EQ(AsciiToLineBundle(&local, u"\"Mauve\" \"Solid\" 1", b), 0);
    EXPECT_EQ(AsciiToLineBundle(&local, u"\"Red\" \"Nothing\" 1", b), 0);
    EXPECT_EQ(AsciiToLineBundle(&local, u"\"Red\" \"Solid\"", b), 0);
    EXPECT_EQ(AsciiToLineBundle(&local, (u"\"" + std::u16string(30, u'r') + u"\" \"Solid\" 1").c_str(), b), 0);
    EXPECT_EQ(b.width, untouched.width);
    // A style only the global table knows is taken over into the local one.
    EXPECT_EQ(AsciiToLineBundle(&local, u" \"R4 G5 B6\" \"wide\" -4", b), 21);
    // The local table was empty, so the style taken over gets the first dashed number there. The
    // name matches regardless of case, and the output below uses the table's spelling.
    EXPECT_EQ(b.style, 1000);
    EXPECT_EQ(b.color, RGB(4, 5, 6));
    EXPECT_EQ(local.GetCount(7), 1);

    char16_t out[200];
    LineBundleToAscii(&local, b, out, 200);
    EXPECT_EQ(std::u16string(out), u"\"R4 G5 B6\" \"Wide\" -4");
    InitLineBundle(b, RGB(135, 206, 235), 5, 3);
    LineBundleToAscii(&local, b, out, 200);
    // A colour with a known name is written by that name; others take the R G B form, as above.
    EXPECT_EQ(std::u16string(out), u"\"Sky Blue\" \"Invisible\" 3");
    LINEBUNDLE source;
    InitLineBundle(source, 7, 1, 9);
    // These flags select colour and width, so the style stays 5 although the source has 1.
    ModifyLineBundle(b, 1 | 16, source);
    EXPECT_EQ(b.color, 7u);
    EXPECT_EQ(b.style, 5);
    EXPECT_EQ(b.width, 9);
}

}  // namespace
