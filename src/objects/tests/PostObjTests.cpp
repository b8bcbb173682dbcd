// Posted data: the stored record across its version gates, bounds, drawing
// every n-th point, and the values handed to gridding.
#include "ObjectFakes.h"
#include "OldRecordBytes.h"

#include "objects/DrawPostObj.h"
#include "objects/GraphicsPX.h"

#include <QImage>
#include <QPainter>
#include <QPicture>

#include <functional>
#include <iterator>
#include <random>

using namespace objtest;

namespace {

// Collects what gridding would receive.
struct XYZRows : IXYZData {
    void AppendObject(const CDrawObject&, int, int, bool) override { ++objects; }
    void AppendDatum(double x, double y, double z) override { rows.push_back({x, y, z}); }
    struct Row {
        double x, y, z;
    };
    std::vector<Row> rows;
    int objects = 0;
};

CDrawPostObj* MakePost(std::vector<DPoint2> pts, std::vector<CString> values = {})
{
    CArray<DPoint2> points;
    points.vec() = std::move(pts);
    CStringArray texts;
    texts.vec() = std::move(values);
    CMarkerAttr symbol;
    symbol.m_size = 6;
    return new CDrawPostObj(points, symbol, 1, texts);
}

class PostTest : public ObjectTest {
protected:
    // The common object record of a post as a file of the version holds it.
    Bytes BaseRecord(int version = 284)
    {
        return OldCommonRecord(version, VTOBJ_POST, ATTR_MARKER, OldMarkerAttrBytes(version));
    }
};

}  // namespace

TEST_F(PostTest, RecordsOfEachVersionReadTheirOwnFields)
{
    // Two points, values from 264 on, the frequency from 270 on, then a
    // marker that the next record begins with.
    struct Case {
        int version;
        bool values, frequency;
    } cases[] = {{263, false, false}, {269, true, false}, {284, true, true}};
    for (const Case& c : cases) {
        attr_test::Writer w;
        for (BYTE byte : BaseRecord(c.version)) w << byte;
        w << 2 << 10.0 << 20.0 << 100.0 << 200.0 << 30.0 << 40.0 << 300.0 << 400.0;
        if (c.values) w << WORD{2} << BYTE{3} << 'a' << 'b' << 'c' << BYTE{0};
        if (c.frequency) w << 5;
        w << 0x12345678;
        attr.version = c.version;
        CDrawPostObj post;
        ULONGLONG left = 0;
        ASSERT_EQ(attr_test::Load(w.b, [&](CArchive& ar) { post.Serialize(ar); }, &left), -1) << c.version;
        EXPECT_EQ(left, 4u) << c.version;
        ASSERT_EQ(post.GetPointCount(), 2);
        EXPECT_EQ(post.GetLogicalPoints()[1], DPoint2(30, 40));
        EXPECT_EQ(post.GetRealPoints()[1], DPoint2(300, 400));
        EXPECT_EQ(post.GetDataValues().GetCount(), c.values ? 2 : 0) << c.version;
        if (c.values) {
            EXPECT_EQ(post.GetDataValues()[0], u"abc");
        }
        EXPECT_EQ(post.GetPointFrequency(), c.frequency ? 5 : 1) << c.version;
    }
}

TEST_F(PostTest, StoredAndReadBackWhole)
{
    std::unique_ptr<CDrawPostObj> post(MakePost({{1, 2}, {3, 4}, {5, 6}}, {u"1.5", u"", u"x"}));
    post->GetRealPoints()[2] = DPoint2(50, 60);
    post->SetPointFrequency(2);
    const Bytes bytes = Store([&](CArchive& ar) { post->Serialize(ar); });
    CDrawPostObj back;
    LoadWithoutError(bytes, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_EQ(back.GetPointCount(), 3);
    EXPECT_EQ(back.GetRealPoints()[2], DPoint2(50, 60));
    EXPECT_EQ(back.GetDataValues().ToArray().vec(), post->GetDataValues().ToArray().vec());
    EXPECT_EQ(back.GetPointFrequency(), 2);
    EXPECT_EQ(back.Type(), VTOBJ_POST);
    EXPECT_EQ(back.GetAttrFlags(), ATTR_MARKER);

    // Read back under a matrix, the bounds are the ones the object had.
    for (const DMat2& m : {DMat2(-2, 0, 0, 3, 5, 7), DMat2(0, 1, -1, 0, 10, 0), DMat2(0, 0, 0, 0.5, 0, 0)}) {
        post->SetMatrix(m, 0);
        CDrawPostObj turned;
        LoadWithoutError(Store([&](CArchive& ar) { post->Serialize(ar); }), [&](CArchive& ar) { turned.Serialize(ar); });
        EXPECT_EQ(turned.GetBounds(), post->GetBounds()) << m.m00 << " " << m.m01;
    }
    post->SetMatrix(DMat2(), 0);

    std::unique_ptr<CDrawObject> copy(post->Clone());
    auto* clone = dynamic_cast<CDrawPostObj*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetDataValues().ToArray().vec(), post->GetDataValues().ToArray().vec());
    EXPECT_EQ(clone->GetRealPoints()[2], DPoint2(50, 60));
    EXPECT_EQ(clone->GetPointFrequency(), 2);
}

TEST_F(PostTest, ManyValuesOfEveryFormComeBackAsStored)
{
    // Enough values to fill many blocks and archive buffers, short ones with
    // long and narrow ones between them: read back, and stored again as the
    // same bytes (narrow ones as UTF-16). Cut short anywhere in the values,
    // the record is refused.
    constexpr int kCount = 70000;
    attr_test::Writer in, out;
    for (BYTE byte : BaseRecord()) in << byte;
    in << kCount;
    for (int i = 0; i < kCount; ++i) in << 1.0 << 2.0 << 3.0 << 4.0;
    const std::size_t valuesStart = in.b.size();
    in << WORD{0xFFFF} << DWORD{kCount};
    out = in;
    std::vector<std::u16string> values;
    for (int i = 0; i < kCount; ++i) {
        if (i % 997 == 5) {
            values.emplace_back(254 + i % 300, static_cast<char16_t>(u'a' + i % 26));
            for (attr_test::Writer* w : {&in, &out}) {
                *w << BYTE{0xFF} << WORD{0xFFFE} << BYTE{0xFF} << static_cast<WORD>(values.back().size());
                for (char16_t c : values.back()) *w << static_cast<WORD>(c);
            }
            continue;
        }
        if (i % 1009 == 7) {
            values.emplace_back(u"n" + std::u16string(i % 5, u'7'));
            in << static_cast<BYTE>(values.back().size());
            for (char16_t c : values.back()) in << static_cast<char>(c);
        } else {
            values.push_back(std::u16string(i % 13, u'0') + u"\u00e9" + static_cast<char16_t>(u'0' + i % 10));
            in.Wide(values.back());
        }
        out.Wide(values.back());
    }
    in << 3;
    out << 3;

    CDrawPostObj back;
    LoadWithoutError(in.b, [&](CArchive& ar) { back.Serialize(ar); });
    ASSERT_EQ(back.GetDataValues().GetCount(), kCount);
    // by place, and in turn as gridding takes them
    CPostValues::Reader reader(back.GetDataValues());
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(back.GetDataValues()[i], values[static_cast<std::size_t>(i)]) << i;
        ASSERT_EQ(reader.Next(), values[static_cast<std::size_t>(i)]) << i;
    }
    EXPECT_EQ(back.GetPointFrequency(), 3);
    // The common record keeps its own bytes elsewhere (bounds, for one).
    const Bytes again = Store([&](CArchive& ar) { back.Serialize(ar); });
    ASSERT_EQ(again.size(), out.b.size());
    EXPECT_TRUE(std::equal(again.begin() + static_cast<std::ptrdiff_t>(valuesStart), again.end(),
                           out.b.begin() + static_cast<std::ptrdiff_t>(valuesStart)));

    for (std::size_t cut : {valuesStart + 7, valuesStart + 4001, in.b.size() / 2 + 1, in.b.size() - 5}) {
        const Bytes part(in.b.begin(), in.b.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_EQ(LoadCause<CDrawPostObj>(part), CArchiveException::endOfFile) << cut;
    }
}

TEST_F(PostTest, ValuesLikeTheirOwnMarksComeBackAsStored)
{
    // Values are found by the marks before them: texts that hold the mark's
    // characters, lengths at the ends of the one-byte form, and runs of empty
    // values read back as they were and store the same bytes as the archive
    // writes the strings one by one.
    const std::u16string mark = u"\uFEFF", bytesOfMark = u"\u00FF\uFFFE\uFF00";
    std::mt19937 random(7);
    const auto mixed = [&](int i) {
        static const char16_t pieces[] = {u'1', u'.', u'\uFEFF', u'\u00FF', u'\uFFFE', u'\uFFFF', u'\uFF01'};
        std::u16string text(random() % (i % 50 == 0 ? 300 : 12), u'0');
        for (char16_t& c : text) c = pieces[random() % std::size(pieces)];
        return text;
    };
    const std::function<std::u16string(int)> cases[] = {
        [](int) { return std::u16string(); },
        [&](int i) { return i % 3 == 0   ? mark
                            : i % 3 == 1 ? u"2" + mark + u"5"
                                         : u"-1.5" + mark; },
        [&](int i) { return i % 2 == 0 ? bytesOfMark : u"7" + bytesOfMark + mark; },
        [](int i) { return std::u16string(253 + i % 3, static_cast<char16_t>(i % 2 == 0 ? 0xFEFF : u'4')); },
        [&](int i) { return i % 5 == 0 ? std::u16string(254, u'9') : u"3.25"; },
        mixed,
    };
    constexpr int kCount = 5000;
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        std::vector<std::u16string> values;
        std::vector<CString> texts;
        for (int i = 0; i < kCount; ++i) {
            values.push_back(cases[c](i));
            texts.emplace_back(values.back());
        }
        std::unique_ptr<CDrawPostObj> post(MakePost(std::vector<DPoint2>(kCount, DPoint2(1, 2)), texts));
        const Bytes stored = Store([&](CArchive& ar) { post->Serialize(ar); });
        Bytes expected = Store([&](CArchive& ar) {
            ar.WriteCount(kCount);
            for (const std::u16string& v : values) ar.WriteString16(v);
            ar << 1;
        });
        ASSERT_GT(stored.size(), expected.size()) << c;
        EXPECT_TRUE(
            std::equal(expected.begin(), expected.end(), stored.end() - static_cast<std::ptrdiff_t>(expected.size())))
            << c;

        CDrawPostObj back;
        LoadWithoutError(stored, [&](CArchive& ar) { back.Serialize(ar); });
        ASSERT_EQ(back.GetDataValues().GetCount(), kCount) << c;
        CPostValues::Reader reader(back.GetDataValues());
        for (int i = 0; i < kCount; ++i) {
            ASSERT_EQ(back.GetDataValues()[i], values[static_cast<std::size_t>(i)]) << c << " " << i;
            ASSERT_EQ(reader.Next(), values[static_cast<std::size_t>(i)]) << c << " " << i;
        }
        EXPECT_EQ(Store([&](CArchive& ar) { back.Serialize(ar); }), stored) << c;
    }

    // A first value longer than a block of values, read after the room made
    // for a few short ones.
    const std::u16string longest(40000, u'8');
    std::unique_ptr<CDrawPostObj> post(MakePost({{1, 2}, {3, 4}}, {CString(longest), u"1"}));
    const Bytes stored = Store([&](CArchive& ar) { post->Serialize(ar); });
    CDrawPostObj back;
    LoadWithoutError(stored, [&](CArchive& ar) { back.Serialize(ar); });
    CPostValues::Reader reader(back.GetDataValues());
    EXPECT_EQ(reader.Next(), longest);
    EXPECT_EQ(reader.Next(), u"1");
    EXPECT_EQ(back.GetDataValues()[0], longest);
    EXPECT_EQ(Store([&](CArchive& ar) { back.Serialize(ar); }), stored);
}

TEST_F(PostTest, DamagedRecordsAreRefused)
{
    // A value list that matches no point count, a negative count and a count
    // beyond the bytes: refused before anything is allocated.
    attr_test::Writer mismatch;
    for (BYTE byte : BaseRecord()) mismatch << byte;
    mismatch << 2 << 1.0 << 1.0 << 1.0 << 1.0 << 2.0 << 2.0 << 2.0 << 2.0 << WORD{1} << BYTE{1} << 'a' << 1;
    CDrawPostObj post;
    try {
        attr_test::Load(mismatch.b, [&](CArchive& ar) { post.Serialize(ar); });
        ADD_FAILURE() << "a value count of 1 for 2 points was read";
    } catch (const shr::Exception& e) {
        EXPECT_NE(e.GetMessage().ToUtf8().find("1 values for 2 points"), std::string::npos);
    }

    for (int count : {-1, 0x7FFFFFFF}) {
        attr_test::Writer w;
        for (BYTE byte : BaseRecord()) w << byte;
        w << count << 1.0;
        EXPECT_NE(LoadCause<CDrawPostObj>(w.b), -1) << count;
    }
    attr_test::Writer manyValues;
    for (BYTE byte : BaseRecord()) manyValues << byte;
    manyValues << 0 << WORD{0xFFFF} << DWORD{0x7FFFFFFF};
    EXPECT_THROW(attr_test::Load(manyValues.b, [](CArchive& ar) { CDrawPostObj().Serialize(ar); }),
                 shr::Exception);

    // Built in code, a mismatch is an internal error and nothing is made.
    EXPECT_TRUE(FailsCheck([] { delete MakePost({{0, 0}, {1, 1}}, {u"1"}); },
                           "Passert failed: dataArray.IsEmpty() || dataArray.GetCount() == pts.GetCount()"));
}

TEST_F(PostTest, BoundsOfPointsInAColumnOrRow)
{
    struct Case {
        std::vector<DPoint2> pts;
        CRect bounds;
    } cases[] = {
        {{{10000, 20000}}, CRect(9950, 19900, 10050, 20100)},
        {{{-10000, -20000}}, CRect(-10050, -20100, -9950, -19900)},
        {{{0, 0}}, CRect(-2, -2, 2, 2)},
        {{}, CRect(-2, -2, 2, 2)},
        {{{0, 0}, {100, 0}}, CRect(-2, -2, 102, 2)},
        {{{0, 0}, {100, 50}}, CRect(0, 0, 100, 50)},
        // Coordinates at the ends of 32 bits, or none at all, stay in range.
        {{{3e12, 3e12}}, CRect(2136746229, 2136746229, 2147483647, 2147483647)},
        {{{NAN, NAN}}, CRect(-2147483647 - 1, -2147483647 - 1, -2136746230, -2136746230)},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CDrawPostObj> post(MakePost(c.pts));
        const CRect b = post->GetBounds();
        EXPECT_EQ(b, c.bounds) << b.left << " " << b.top << " " << b.right << " " << b.bottom;
    }
    // The frequency leaves the bounds alone.
    std::unique_ptr<CDrawPostObj> post(MakePost({{10000, 20000}}));
    post->SetPointFrequency(0);
    EXPECT_EQ(post->GetBounds(), CRect(9950, 19900, 10050, 20100));
}

TEST_F(PostTest, EveryNthPointShowsTheSymbol)
{
    // Seven points 20 pixels apart; a recording played back onto white.
    std::vector<DPoint2> pts;
    for (int i = 0; i < 7; ++i) pts.emplace_back(10 + 20 * i, 10);
    auto drawn = [&](int frequency) {
        std::unique_ptr<CDrawPostObj> post(MakePost(pts));
        post->SetPointFrequency(frequency);
        const shr::Box2d frame(0, 0, 150, 20);
        GraphicsPX g(static_cast<HDC>(nullptr), vtd::EmfType::EmfPlusDual, &frame, nullptr);
        post->Draw(g);
        QPicture picture;
        EXPECT_TRUE(g.EndRecording(&picture));
        QImage image(150, 20, QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            p.drawPicture(0, 0, picture);
        }
        std::vector<int> marked;
        for (int i = 0; i < 7; ++i) {
            bool ink = false;
            for (int dx = -3; dx <= 3; ++dx)
                for (int dy = -3; dy <= 3; ++dy)
                    ink = ink || image.pixel(10 + 20 * i + dx, 10 + dy) != qRgb(255, 255, 255);
            if (ink) marked.push_back(i);
        }
        return marked;
    };
    EXPECT_EQ(drawn(1), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(drawn(3), (std::vector<int>{0, 3, 6}));
    EXPECT_EQ(drawn(10), (std::vector<int>{0}));
    EXPECT_EQ(drawn(0), (std::vector<int>{}));
}

TEST_F(PostTest, GriddingTakesTheNumericValuesInTheAskedUnit)
{
    // One world unit per logical unit; a projected calibration gives
    // latitude/longitude from the real points.
    doc.calib.mode = FakeCalibration::Projected;
    std::unique_ptr<CDrawPostObj> post(MakePost({{10, 20}, {30, 40}, {50, 60}}, {u"1.5", u"", u"abc"}));
    post->GetRealPoints()[0] = DPoint2(7, 8);
    struct Case {
        int unit;
        DPoint2 at;
    } cases[] = {{CALIB_LATLONG, {7, 8}}, {CALIB_METER, {10, 20}}, {CALIB_FEET, {10 * 3.28083989501312, 20 * 3.28083989501312}}};
    for (const Case& c : cases) {
        XYZRows rows;
        post->AppendXYZData(rows, 5, c.unit);
        ASSERT_EQ(rows.rows.size(), 1u) << c.unit;
        EXPECT_DOUBLE_EQ(rows.rows[0].x, c.at.x) << c.unit;
        EXPECT_DOUBLE_EQ(rows.rows[0].y, c.at.y) << c.unit;
        EXPECT_EQ(rows.rows[0].z, 1.5);
    }
    // Without a coordinate system the calibration's units convert and its
    // logarithmic axes are undone.
    doc.calib.mode = FakeCalibration::LogAxes;
    XYZRows rows;
    post->AppendXYZData(rows, 0, CALIB_METER);
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows.rows[0].x, 1e10);
    // No values: nothing, and no error.
    std::unique_ptr<CDrawPostObj> bare(MakePost({{1, 1}}));
    XYZRows none;
    bare->AppendXYZData(none, 0, CALIB_METER);
    EXPECT_TRUE(none.rows.empty());
}

TEST(NumericText, SimpleAndUnusualNumbers)
{
    struct Case {
        const char16_t* text;
        bool numeric;
        double value;
    } cases[] = {{u"1.5", true, 1.5},   {u" -2e3 ", true, -2000},  {u"+7", true, 7},   {u"0x10", true, 16},
                 {u"", false, 0},       {u"abc", false, 0},        {u"1.5x", false, 0}, {u"inf", false, 0},
                 {u"1e999", false, 0},  {u"\u0661", false, 0},     {u"  ", false, 0}, {u"++1", false, 0}};
    for (const Case& c : cases) {
        double v = 0;
        EXPECT_EQ(ParseNumericString(CString(c.text), v), c.numeric) << CString(c.text).ToUtf8();
        EXPECT_EQ(IsNumericString(c.text), c.numeric);
        if (c.numeric) {
            EXPECT_EQ(v, c.value);
        }
    }
}
