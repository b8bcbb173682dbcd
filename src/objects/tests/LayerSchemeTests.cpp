// The layer record, free layer ids, and the keyword and range schemes with
// their records and the rule that formats a layer's objects.
#include "ObjectFakes.h"

#include "objects/Layer.h"
#include "objects/Schemes.h"

#include <cmath>
#include <limits>

using namespace objtest;

namespace {

// Adds nothing to ObjectTest, so each test starts with a fresh fake document, view, tools and file
// version.
class LayerSchemeTest : public ObjectTest {};

// The cast is needed because Serialize is one non-const method for both loading and storing.
Bytes StoreLayer(const CLayer& layer)
{
    return Store([&](CArchive& ar) { const_cast<CLayer&>(layer).Serialize(ar); });
}

// The item comes back as a bare pointer that nothing here frees; the tests pass it on to a
// scheme's m_Items.
CSchemeRangeItems* RangeItem(double lo, double hi)
{
    auto* item = new CSchemeRangeItems(lo, hi);
    return item;
}

}  // namespace

TEST_F(LayerSchemeTest, LayerRecordIsByteExactAndRoundTrips)
{
    CLayer layer(12);
    EXPECT_EQ(layer.GetName(), CString(u"Layer - 12"));
    EXPECT_EQ(layer.m_Visible, 1);
    EXPECT_EQ(layer.m_Locked, 0);
    EXPECT_EQ(layer.m_Active, 0);
    layer.SetName(u"Ab");
    layer.SetFormatField(u"F");
    layer.m_Reserved1 = 7;
    layer.m_Reserved2 = 9;
    layer.m_Active = 1;

    // The expected record is the id byte, the name, five 32-bit numbers (visible, locked, the two
    // reserved fields, active) and the format field. Each string opens with the archive's marker
    // for 16-bit text, FF then FFFE, and a one-byte character count. The distinct values 7 and 9
    // would expose swapped reserved fields.
    attr_test::Writer w;
    w << BYTE{12} << BYTE{0xFF} << WORD{0xFFFE} << BYTE{2} << char16_t{u'A'} << char16_t{u'b'} << 1 << 0 << 7 << 9 << 1
      << BYTE{0xFF} << WORD{0xFFFE} << BYTE{1} << char16_t{u'F'};
    EXPECT_EQ(StoreLayer(layer), w.b);

    CLayer back;
    LoadWithoutError(w.b, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_EQ(back.GetID(), 12);
    EXPECT_EQ(back.GetName(), CString(u"Ab"));
    EXPECT_EQ(back.GetFormatField(), CString(u"F"));
    EXPECT_EQ(back.m_Reserved1, 7);
    EXPECT_EQ(back.m_Reserved2, 9);
    EXPECT_EQ(back.m_Active, 1);

    // Before version 274 the record ends before the format field.
    attr.version = 273;
    // The format field takes the last 6 bytes: 1 for FF, 2 for FFFE, 1 for the length and 2 for
    // the single character.
    const Bytes old(w.b.begin(), w.b.end() - 6);
    CLayer early;
    // The old text must be gone after the load: a record without a format field clears it instead
    // of leaving the previous value in place.
    early.SetFormatField(u"stale");
    // Starts at 1 so that the zero expected below has to come from Load, which shows that the
    // whole record was consumed.
    ULONGLONG left = 1;
    EXPECT_EQ(attr_test::Load(old, [&](CArchive& ar) { early.Serialize(ar); }, &left), -1);
    EXPECT_EQ(left, 0u);
    EXPECT_TRUE(early.GetFormatField().IsEmpty());
    // A record cut short is the end-of-file archive exception.
    attr.version = 284;
    // The same bytes now count as a version 284 record, so the reader goes on to the format field
    // and finds nothing there.
    EXPECT_EQ(LoadCause<CLayer>(old), CArchiveException::endOfFile);
}

TEST_F(LayerSchemeTest, UnusedLayerIdIsTheLowestFreeOneBetween1And254)
{
    // With 1, 2 and 4 in use the answer is the gap at 3, not the next id after the highest. Ids 0
    // and 255 lie outside the range handed out, so having them in use does not change the answer
    // 1.
    struct Case {
        std::vector<int> used;
        int expected;
    } cases[] = {{{}, 1}, {{1, 2, 4}, 3}, {{0, 255}, 1}, {{2, 3}, 1}};
    for (const Case& c : cases) {
        CLayerList layers;
        for (int id : c.used) layers.push_back(std::make_shared<CLayer>(static_cast<BYTE>(id)));
        EXPECT_EQ(FindUnusedLayerId(layers), c.expected);
    }
    CLayerList full;
    // With 1 to 254 all taken, the result 0 means that no id is free; a caller has to test for it
    // before using the value as a layer id.
    for (int id = 1; id <= 254; ++id) full.push_back(std::make_shared<CLayer>(static_cast<BYTE>(id)));
    EXPECT_EQ(FindUnusedLayerId(full), 0);
    // The current document's layers: 1, 2 and 3 in the fake.
    EXPECT_EQ(FindUnusedLayerId(), 4);
}

TEST_F(LayerSchemeTest, RangeRuleIsHalfOpenButTheLastItemTakesItsUpperBound)
{
    // Comparisons with NaN are false, so it must fall into no range, not even the last one.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The value 10 on a shared bound goes to the second item, because the first excludes its upper
    // bound, while 20 still belongs to the last item. With a gap, {0,10} and {20,30}, 10 finds
    // nothing since the first item is not the last. Where ranges overlap, {0,50} and {25,75}, 30
    // goes to the earlier one.
    struct Case {
        std::vector<std::pair<double, double>> items;
        double value;
        int expected;  // index of the item, -1 for none
    } cases[] = {
        {{{0, 10}, {10, 20}}, 10, 1},  {{{0, 10}, {10, 20}}, 20, 1},   {{{0, 10}, {10, 20}}, 20.5, -1},
        {{{0, 10}, {10, 20}}, -0.1, -1}, {{{0, 10}, {10, 20}}, 5, 0},  {{{0, 10}, {10, 20}}, nan, -1},
        {{{0, 10}, {20, 30}}, 10, -1}, {{{0, 10}, {20, 30}}, 30, 1},   {{{0, 50}, {25, 75}}, 30, 0},
        {{}, 0, -1},
    };
    for (const Case& c : cases) {
        CSchemeRange range;
        // Keeps the pointers in list order, so that an expected index can be turned into the very
        // item FindItem should return.
        std::vector<CSchemeRangeItems*> items;
        for (auto [lo, hi] : c.items) {
            items.push_back(RangeItem(lo, hi));
            // Order matters here: the item at the tail is the one whose upper bound is included.
            range.m_Items.AddTail(items.back());
        }
        CSchemeRangeItems* found = range.FindItem(c.value);
        EXPECT_EQ(found, c.expected < 0 ? nullptr : items[static_cast<std::size_t>(c.expected)]) << c.value;
    }
}

TEST_F(LayerSchemeTest, KeywordRuleMatchesWholeTextsExactly)
{
    CSchemeKeyWord scheme;
    auto* oak = new CSchemeKeyWordItems(u"Oak");
    auto* empty = new CSchemeKeyWordItems(u"");
    scheme.m_Items.AddTail(oak);
    scheme.m_Items.AddTail(empty);
    // Comparing addresses proves which item was found. The lookup respects case and does not trim,
    // so "oak" and "Oak " both miss.
    EXPECT_EQ(scheme.FindItem(u"Oak"), oak);
    EXPECT_EQ(scheme.FindItem(u"oak"), nullptr);
    EXPECT_EQ(scheme.FindItem(u"Oak "), nullptr);
    EXPECT_EQ(scheme.FindItem(u""), empty);

    // Copies are deep.
    CSchemeKeyWord copy(scheme);
    EXPECT_NE(copy.FindItem(u"Oak"), oak);
    // The count shows that both items were copied, which the differing address alone would not.
    EXPECT_EQ(copy.m_Items.GetCount(), 2);
}

TEST_F(LayerSchemeTest, SchemeListRoundTripsAndDropsRangeTextAttributes)
{
    CSchemeList list;
    auto* keyword = new CSchemeKeyWord;
    keyword->m_Name = u"Trees";
    auto* item = new CSchemeKeyWordItems(u"Oak");
    // The sizes and widths set in this test are unusual numbers, so a value that was lost and
    // replaced by a default would show up after loading.
    item->m_LineAttr.m_width = 3000;
    item->m_TextAttr.m_size = 33.0f;
    keyword->m_Items.AddTail(item);
    keyword->m_Items.AddTail(new CSchemeKeyWordItems(u"Elm"));
    auto* range = new CSchemeRange;
    range->m_Name = u"Depth";
    auto* bin = RangeItem(1, 2);
    bin->m_MarkerAttr.m_size = 4242;
    bin->m_FillAttr.m_patternIndex = 3;
    bin->m_LineAttr.m_width = 5000;
    // Set on purpose although it is not stored: after the round trip the item must hold the
    // default text attribute and not 77.
    bin->m_TextAttr.m_size = 77.0f;
    range->m_Items.AddTail(bin);
    list.AddScheme(keyword);
    list.AddScheme(range);

    const Bytes bytes = Store([&](CArchive& ar) { list.Serialize(ar); });
    // Two schemes, the first with a new-class tag naming its class.
    attr_test::Writer head;
    // The words are the scheme count 2, the tag FFFF for a class seen for the first time, its
    // schema 0 and the length 14 of its name. These 8 bytes put the name at offsets 8 to 21.
    head << WORD{2} << WORD{0xFFFF} << WORD{0} << WORD{14};
    ASSERT_GT(bytes.size(), head.b.size() + 14);
    EXPECT_TRUE(std::equal(head.b.begin(), head.b.end(), bytes.begin()));
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 22), "CSchemeKeyWord");

    CSchemeList back;
    LoadWithoutError(bytes, [&](CArchive& ar) { back.Serialize(ar); });
    ASSERT_EQ(back.m_Schemes.GetCount(), 2);
    // The concrete class is recreated from the class tags in the stream, so the casts check both
    // the type and the order of the schemes.
    auto* k = dynamic_cast<CSchemeKeyWord*>(back.m_Schemes.GetHead());
    auto* r = dynamic_cast<CSchemeRange*>(back.m_Schemes.GetTail());
    // An assertion that stops the test, because the lines below dereference both pointers.
    ASSERT_TRUE(k && r);
    EXPECT_EQ(k->m_Name, CString(u"Trees"));
    EXPECT_EQ(k->m_Type, SCHEME_KEYWORD);
    ASSERT_EQ(k->m_Items.GetCount(), 2);
    EXPECT_EQ(k->FindItem(u"Oak")->m_LineAttr.m_width, 3000);
    EXPECT_FLOAT_EQ(k->FindItem(u"Oak")->m_TextAttr.m_size, 33.0f);
    ASSERT_EQ(r->m_Items.GetCount(), 1);
    const CSchemeRangeItems* b = r->m_Items.GetHead();
    EXPECT_EQ(b->m_Min, 1);
    EXPECT_EQ(b->m_Max, 2);
    EXPECT_EQ(b->m_MarkerAttr.m_size, 4242);
    EXPECT_EQ(b->m_FillAttr.m_patternIndex, 3);
    EXPECT_EQ(b->m_LineAttr.m_width, 5000);
    // The range item's text attribute is not part of its record.
    EXPECT_EQ(b->m_TextAttr, plotix::AttrServices().GetDefaultTextAttr());
}

TEST_F(LayerSchemeTest, DamagedSchemeListsFailWithoutKeepingAnything)
{
    CSchemeList list;
    auto* keyword = new CSchemeKeyWord;
    keyword->m_Items.AddTail(new CSchemeKeyWordItems(u"A"));
    list.AddScheme(keyword);
    const Bytes good = Store([&](CArchive& ar) { list.Serialize(ar); });

    // The second item of the list refers back to the first one (object
    // index 4): one item owned twice.
    Bytes twice = good;
    // Adds up to 22 bytes for the list count and class tag, 4 for the header of a name without
    // characters and 4 for the type, so the item count starts at offset 30. Classes and objects
    // share one numbering from 1: scheme class 1, scheme 2, item class 3, item 4, which is where
    // index 4 comes from.
    const std::size_t countAt = 2 + 2 + 2 + 2 + 14 + (1 + 2 + 1) + 4;  // list count, class tag, name, type
    // Guards the computed offset: if the record layout changes, the test stops here instead of
    // altering some other byte.
    ASSERT_EQ(twice[countAt], 1);
    twice[countAt] = 2;
    // The item's record ends the stream, so a word added here is read as the second item. Without
    // its top bit set, a tag means an object already read, here number 4, low byte first.
    twice.push_back(0x04);
    twice.push_back(0x00);
    CSchemeList back;
    EXPECT_EQ(attr_test::Load(twice, [&](CArchive& ar) { back.Serialize(ar); }), CArchiveException::badIndex);
    EXPECT_TRUE(back.m_Schemes.IsEmpty());

    // Unknown class name, truncation, and a huge count.
    Bytes unknown = good;
    // Offset 8 is the first letter of the class name, after the count, tag, schema and name
    // length.
    unknown[8] = 'X';
    EXPECT_EQ(attr_test::Load(unknown, [&](CArchive& ar) { back.Serialize(ar); }), CArchiveException::badClass);
    const Bytes cut(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    EXPECT_EQ(attr_test::Load(cut, [&](CArchive& ar) { back.Serialize(ar); }), CArchiveException::endOfFile);
    attr_test::Writer huge;
    // A count word of FFFF announces a 32-bit count, here about two billion with no data behind
    // it.
    huge << WORD{0xFFFF} << DWORD{0x7FFFFFFF};
    // Any archive exception will do here; the test does not depend on which cause is reported.
    EXPECT_NE(attr_test::Load(huge.b, [&](CArchive& ar) { back.Serialize(ar); }), -1);
    EXPECT_TRUE(back.m_Schemes.IsEmpty());
}

TEST_F(LayerSchemeTest, LayerSchemeFormatsObjectsByTheirFieldValue)
{
    doc.fields = {u"Kind", u"Depth"};
    CLayerList layers{std::make_shared<CLayer>(1), std::make_shared<CLayer>(2)};
    layers[0]->SetName(u"Trees");
    layers[0]->SetFormatField(u"Depth");
    // The rule receives the field lookup as a function; "Depth" gives index 1 and an unknown name
    // gives -1.
    auto findField = [this](const CString& name) { return doc.FindField(name); };

    CSchemeList schemes;
    auto* keyword = new CSchemeKeyWord;
    keyword->m_Name = u"Trees";
    // The keyword "5" would match the same value as the range 0 to 10, so the resulting width,
    // 1111 or 2222, tells which scheme was applied.
    auto* k = new CSchemeKeyWordItems(u"5");
    k->m_LineAttr.m_width = 1111;
    keyword->m_Items.AddTail(k);
    auto* range = new CSchemeRange;
    range->m_Name = u"Trees";
    auto* r = RangeItem(0, 10);
    r->m_LineAttr.m_width = 2222;
    range->m_Items.AddTail(r);
    schemes.AddScheme(keyword);
    schemes.AddScheme(range);

    std::unique_ptr<CDrawPolyline> line(Line({{0, 0}, {1, 1}}, 1, 7));
    // Two attributes to match the document's two fields; the value set at index 1 is therefore the
    // one for "Depth".
    line->SetAttributeCount(2, nullptr);
    auto apply = [&](BYTE layer, const char16_t* value) {
        // The width goes back to 7 before each call, so a result of 7 means that no scheme touched
        // the object.
        line->GetLineAttr()->m_width = 7;
        line->SetAttribute(1, value);
        ApplySchemeToObject(schemes, layers, findField, layer, *line);
        return line->GetLineAttr()->m_width;
    };
    // The later of two schemes named like the layer is used.
    EXPECT_EQ(apply(1, u"5"), 2222);
    // Text that is no number, another layer, a layer without a format field.
    EXPECT_EQ(apply(1, u"abc"), 7);
    EXPECT_EQ(apply(2, u"5"), 7);
    // The layer now names a field the document does not have, so there is no value to look up and
    // the object stays as it is.
    layers[0]->SetFormatField(u"Gone");
    EXPECT_EQ(apply(1, u"5"), 7);
}
