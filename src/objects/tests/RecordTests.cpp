// The stored records of objects and display lists: exact bytes across the
// version gates, and damaged records.
#include "ObjectFakes.h"
#include "objects/GeometryChanges.h"

#include <cstring>

using namespace objtest;

namespace {

constexpr WORD kSentinel = 0xABCD;

// The common part of a polyline record at a version, written field by
// field with the archive's primitives.
struct RecordShape {
    // Chooses the layout that PolylineBytes writes. The record itself holds no version, so a test
    // that loads another one must set attr.version to match.
    int version = 284;
    std::vector<CString> data{u"north", u""};
    DWORD select = 1;
    BYTE layer = 2;
    WORD status = 3;
    // Zero differs from the 1 that a loaded object shows when its record has no flag, so a test
    // can tell a stored value from a default.
    DWORD visible = 0;
    std::vector<DPoint2> pts{{0, 0}, {1000, 0}, {1000, 500}};
    std::vector<DPoint2> ctrl{{5, 6}, {7, 8}};
    WORD sentinel1 = kSentinel, sentinel2 = kSentinel;
};

Bytes LineAttrBytes(int version)
{
    Bytes b = Store([](CArchive& ar) {
        CLineAttr line;
        line.m_width = 2000;
        line.Serialize(ar);
    });
    // The opacity is the last byte the line attribute stores, so cutting it off leaves the form
    // that belongs to versions below 277.
    if (version < 277) b.pop_back();  // no opacity byte
    return b;
}

void WriteStrings(CArchive& ar, const std::vector<CString>& strings)
{
    ar.WriteCount(strings.size());
    for (const CString& s : strings) ar << s;
}

// Builds the record without calling CDrawPolyline::Serialize, so a mistake made alike in storing
// and loading still shows up. The order of the writes is the format: moving one shifts the fields
// behind it and breaks the offsets that the damage tests count back from the end.
Bytes PolylineBytes(const RecordShape& s)
{
    return Store([&](CArchive& ar) {
        if (s.version < 267) WriteStrings(ar, s.data);
        ar.WriteCount(0);  // no labels
        // The casts fix the stored widths. From version 267 on, the bytes up to the end of the
        // bounds are 75: label count 2, sentinel 2, select 4, layer 1, type 2, matrix 48, bounds
        // 16.
        ar << s.sentinel1 << s.select << s.layer << static_cast<short>(1) << DMat2(2, 0, 0, 2, 10, 20);
        const int bounds[4] = {-1000, -1000, 2000, 1500};
        ar.Write(bounds, sizeof bounds);
        ar << static_cast<WORD>(ATTR_LINE) << s.status << static_cast<DWORD>(1);
        if (s.version >= 268) ar << s.visible;
        const Bytes line = LineAttrBytes(s.version);
        ar.Write(line.data(), static_cast<UINT>(line.size()));
        if (s.version >= 267) WriteStrings(ar, s.data);
        ar << s.sentinel2;
        // the polyline's own fields
        ar << static_cast<int>(s.pts.size()) << 1.0 << 2.0 << 3.0 << 4.0 << 1500.0;
        // Each point takes 32 bytes: the logical pair, then the real pair. The factor 2 is the
        // matrix's scale without its shift, so (1000, 500) is followed by (2000, 1000).
        for (const DPoint2& p : s.pts) ar << p.x << p.y << p.x * 2 << p.y * 2;
        // Six bytes that a loader has to step over. At version 276, where the control points
        // follow, a loader that missed them would take 77 for the control-point count.
        if (s.version >= 271 && s.version <= 281) {
            ar << 77;
            ar.WriteCount(0);
        }
        if (s.version >= 276) {
            ar << static_cast<int>(s.ctrl.size());
            for (const DPoint2& p : s.ctrl) ar << p.x << p.y;
        }
    });
}

std::unique_ptr<CDrawPolyline> LoadPolyline(const Bytes& bytes)
{
    auto line = std::make_unique<CDrawPolyline>();
    LoadWithoutError(bytes, [&](CArchive& ar) { line->Serialize(ar); });
    return line;
}

class RecordTest : public ObjectTest {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        // Two data fields, as the fixtures carry.
        doc.fields = {u"Name", u"Depth"};
    }
};

}  // namespace

// The object gets the values of RecordShape one by one. The cached length is the one place where
// it differs from the fixture, which is patched before the comparison.
TEST_F(RecordTest, StoredPolylineMatchesTheCurrentLayoutByteForByte)
{
    RecordShape shape;
    std::vector<DPoint2> real;
    for (const DPoint2& p : shape.pts) real.push_back(p * DMat2(2, 0, 0, 2, 0, 0));
    CLineAttr attr;
    attr.m_width = 2000;
    std::unique_ptr<CDrawPolyline> line(
        CDrawPolyline::CDrawPolylineFromArrays(shape.pts.data(), real.data(), 3, attr, shape.layer));
    line->SetSelectState(1);
    line->m_wStatus = STATUS_COORDS_INVALID | STATUS_REAL_INVALID;
    line->m_bVisible = 0;
    line->m_Matrix = DMat2(2, 0, 0, 2, 10, 20);
    // The line really ends at (0, 0) and (2000, 1000). Other values here show that the record
    // carries the cached end points and that RecalcMeasures leaves them alone.
    line->SetCachedEndPoint(true, {1, 2});
    line->SetCachedEndPoint(false, {3, 4});
    // The blanks are trimmed on setting: the fixture and the value read back hold "north".
    line->SetAttribute(0, u"  north ");
    line->GetParts(shape.ctrl);
    line->m_rcBounds = CRect(-1000, -1000, 2000, 1500);
    // The length is cached, not measured on storing.
    line->m_wStatus = 0;
    line->RecalcMeasures();
    // The invalid bits go back on after measuring, because together they are the status of 3 in
    // the fixture. The length that was just cached is kept and gets stored.
    line->m_wStatus = STATUS_COORDS_INVALID | STATUS_REAL_INVALID;
    ASSERT_DOUBLE_EQ(line->GetLength(), 3000.0);
    Bytes stored = Store([&](CArchive& ar) { line->Serialize(ar); });

    RecordShape expected = shape;
    Bytes fixture = PolylineBytes(expected);
    // Length 3000 (2000 + 1000 in real units) in place of the fixture's 1500.
    const double length = 3000.0;
    const double fixtureLength = 1500.0;
    // The first match is the length: the 1500 in the bounds is an int with other bytes, and no
    // coordinate of the shape equals 1500.0.
    auto at = std::search(fixture.begin(), fixture.end(), reinterpret_cast<const BYTE*>(&fixtureLength),
                          reinterpret_cast<const BYTE*>(&fixtureLength) + 8);
    ASSERT_NE(at, fixture.end());
    std::memcpy(&*at, &length, 8);
    EXPECT_EQ(stored, fixture);

    // And it reads back whole.
    auto back = LoadPolyline(stored);
    EXPECT_EQ(back->GetSelectState(), 1u);
    EXPECT_EQ(back->GetLayer(), 2);
    EXPECT_EQ(back->Type(), VTOBJ_POLYLINE);
    EXPECT_EQ(back->m_Matrix, DMat2(2, 0, 0, 2, 10, 20));
    EXPECT_EQ(back->GetStatus(), 3);
    EXPECT_EQ(back->m_bVisible, 0u);
    EXPECT_EQ(back->GetAttribute(0), CString(u"north"));
    EXPECT_EQ(back->GetLineAttr()->m_width, 2000);
    EXPECT_EQ(back->GetRealStartPoint(), DPoint2(1, 2));
    EXPECT_EQ(back->GetSplinePoints(), shape.ctrl);
    EXPECT_EQ(back->GetRealPoints()[2], DPoint2(2000, 1000));
}

// Loads the same shape at each listed version. The points are checked as well, because they come
// out right only if the gated fields before them took exactly their own bytes.
TEST_F(RecordTest, VersionGatesDecideWhichFieldsAreRead)
{
    struct Case {
        int version;
        WORD expectStatus;
        UINT expectVisible;
        std::size_t expectCtrl;
    };
    // Below 267 the values come first as strings; from 267 after the
    // attributes; the visible flag from 268; the legacy block from 271 to
    // 281; control points from 276; status forced to 0 up to 258.
    for (const Case& c : {Case{258, 0, 1, 0}, Case{266, 3, 1, 0}, Case{267, 3, 1, 0}, Case{268, 3, 0, 0},
                          Case{271, 3, 0, 0}, Case{275, 3, 0, 0}, Case{276, 3, 0, 2}, Case{282, 3, 0, 2},
                          Case{284, 3, 0, 2}}) {
        SCOPED_TRACE(c.version);
        // The loader takes the version from here, so it must equal shape.version, or writer and
        // reader would disagree about the layout.
        attr.version = c.version;
        RecordShape shape;
        shape.version = c.version;
        auto line = LoadPolyline(PolylineBytes(shape));
        EXPECT_EQ(line->GetStatus(), c.expectStatus);
        EXPECT_EQ(line->m_bVisible, c.expectVisible);
        EXPECT_EQ(line->GetSplinePoints().size(), c.expectCtrl);
        EXPECT_EQ(line->GetAttribute(0), CString(u"north"));
        EXPECT_EQ(line->GetPointCount(), 3);
        EXPECT_EQ(line->GetLogicalPoints()[1], DPoint2(1000, 0));
    }
}

TEST_F(RecordTest, ObjectWithoutAttributesWritesVisibleFlagThenDataValues)
{
    struct Bare : CDrawPolyline {
        Bare() { m_pLineAttr.reset(); }
        void RecalcBounds() override {}
    } bare;
    bare.m_nType = VTOBJ_NONE;
    // The qualified call bypasses virtual dispatch and stores the common part alone, without the
    // polyline's own fields.
    Bytes b = Store([&](CArchive& ar) { bare.CDrawObject::Serialize(ar); });
    // labels(2) sentinel(2) select(4) layer(1) type(2) matrix(48) bounds(16)
    // flags(2) status(2) rect(4) visible(4), then the data values at once.
    const Bytes values = Store([&](CArchive& ar) { bare.m_DataAttributes.Serialize(ar); });
    // 87 is the sum of the sizes listed above, and the 2 added to it is the closing sentinel. No
    // attribute bytes stand between the visible flag and the values.
    ASSERT_EQ(b.size(), 87 + values.size() + 2);
    EXPECT_TRUE(std::equal(values.begin(), values.end(), b.begin() + 87));
}

TEST_F(RecordTest, ListRestoresOwnersOrderAndLabels)
{
    CDisplayList list;
    CDrawPolyline* a = Line({{0, 0}, {10, 0}});
    CDrawPolygon* b = Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 0}, {20, 20}, {30, 20}, {30, 30}, {20, 20}}, 2, {4, 4});
    a->GetLabels().AddTail(Line({{1, 1}, {2, 2}}));
    list.AddTail(a);
    list.AddTail(b);
    Bytes bytes = Store([&](CArchive& ar) { list.Serialize(ar); });

    CDisplayList back;
    LoadWithoutError(bytes, [&](CArchive& ar) { back.Serialize(ar); });
    ASSERT_EQ(back.GetCount(), 2);
    auto* first = dynamic_cast<CDrawPolyline*>(back.GetFirstObject());
    auto* second = dynamic_cast<CDrawPolygon*>(back.GetLastObject());
    ASSERT_TRUE(first && second);
    // The owner pointer is no part of the stored data; loading has to set it to the list being
    // filled. For a label that is the label list of its parent, not the outer list.
    EXPECT_EQ(first->m_pDisplayList, &back);
    EXPECT_EQ(second->m_pDisplayList, &back);
    ASSERT_EQ(first->GetLabels().GetCount(), 1);
    EXPECT_EQ(first->GetLabels().GetFirstObject()->m_pDisplayList, &first->GetLabels());
    EXPECT_EQ(second->GetPartCounts(), (std::vector<int>{4, 4}));
    EXPECT_EQ(second->GetPartCount(), 2);
}

// A list that is read notes the change of geometry once, after its objects
// (nested label lists included), so indexes built before are rebuilt; a
// count asked for while the note is held already shows the change.
TEST_F(RecordTest, ListLoadNotesGeometryOnceAfterTheList)
{
    CDisplayList list;
    CDrawPolyline* a = Line({{0, 0}, {10, 0}});
    a->GetLabels().AddTail(Line({{1, 1}, {2, 2}}));
    list.AddTail(a);
    list.AddTail(Line({{5, 5}, {6, 9}}));
    const Bytes bytes = Store([&](CArchive& ar) { list.Serialize(ar); });

    const std::uint64_t before = plotix::GeometryChangeCount();
    CDisplayList back;
    LoadWithoutError(bytes, [&](CArchive& ar) { back.Serialize(ar); });
    ASSERT_EQ(back.GetCount(), 2);
    EXPECT_EQ(plotix::GeometryChangeCount(), before + 1);

    {
        const plotix::GeometryNotesHeld held;
        const std::uint64_t start = plotix::GeometryChangeCount();
        back.GetFirstObject()->Transform(DMat2());
        EXPECT_EQ(plotix::GeometryChangeCount(), start + 1);
        EXPECT_EQ(plotix::GeometryChangeCount(), start + 1);
    }
    // One for the load and one for the Transform; the end of the hold adds nothing on top.
    EXPECT_EQ(plotix::GeometryChangeCount(), before + 2);
}

TEST_F(RecordTest, PolygonRecordPartsAndDirectionGate)
{
    std::unique_ptr<CDrawPolygon> one(Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 0}}));
    Bytes oneBytes = Store([&](CArchive& ar) { one->Serialize(ar); });
    // The tail: part count 1, no sizes, direction.
    const int tail[2] = {1, -1};
    // The direction is still -1 because this polygon has not been measured; the next one goes
    // through RecalcMeasures and stores 1.
    EXPECT_EQ(0, std::memcmp(oneBytes.data() + oneBytes.size() - 8, tail, 8));

    std::unique_ptr<CDrawPolygon> two(Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 0}, {20, 20}, {30, 20}, {20, 20}}, 1, {4, 3}));
    two->RecalcMeasures();
    Bytes twoBytes = Store([&](CArchive& ar) { two->Serialize(ar); });
    const int twoTail[4] = {2, 4, 3, 1};
    EXPECT_EQ(0, std::memcmp(twoBytes.data() + twoBytes.size() - 16, twoTail, 16));

    // Version 259 has no direction field: the record ends with the sizes;
    // 260 has it.
    for (int version : {259, 260}) {
        SCOPED_TRACE(version);
        attr.version = version;
        const Bytes old = Store([&](CArchive& ar) {
            ar.WriteCount(0);  // legacy data values
            ar.WriteCount(0);  // labels
            ar << kSentinel << static_cast<DWORD>(0) << static_cast<BYTE>(1) << static_cast<short>(2) << DMat2();
            const int bounds[4] = {0, 0, 10, 10};
            ar.Write(bounds, sizeof bounds);
            ar << static_cast<WORD>(3) << static_cast<WORD>(0) << static_cast<DWORD>(1);
            Bytes line = LineAttrBytes(version);
            ar.Write(line.data(), static_cast<UINT>(line.size()));
            const Bytes fill(24, 0);  // colours, pattern index and type, 8 pattern rows
            ar.Write(fill.data(), static_cast<UINT>(fill.size()));
            ar << kSentinel;
            // The 100.0 is what GetArea returns after loading. The triangle below covers 50, so
            // the check shows that the area is read and not measured again.
            ar << 4 << 40.0 << 100.0;
            for (const DPoint2& p : {DPoint2(0, 0), DPoint2(10, 0), DPoint2(10, 10), DPoint2(0, 0)})
                ar << p.x << p.y << p.x << p.y;
            ar << 2 << 3 << 1;
            if (version >= 260) ar << 1;
        });
        CDrawPolygon loaded;
        LoadWithoutError(old, [&](CArchive& ar) { loaded.Serialize(ar); });
        EXPECT_EQ(loaded.GetDirection(), version >= 260 ? 1 : -1);
        EXPECT_EQ(loaded.GetPartCounts(), (std::vector<int>{3, 1}));
        EXPECT_EQ(loaded.GetArea(), 100.0);
    }
}

// Each case damages a copy of a good record and names the cause that loading has to report. A
// negative count gives badIndex; a positive one that asks for more than the data holds gives
// endOfFile.
TEST_F(RecordTest, DamagedRecordsFailWithArchiveExceptions)
{
    const Bytes good = PolylineBytes(RecordShape{});
    const std::size_t sentinel1 = 2;  // after the empty label list
    // Counted back from the end: point count 4, five doubles 40, three points of 32, control count
    // 4 and two control points of 16 make 176 bytes. This holds for version 284, which has no
    // legacy block.
    const std::size_t afterCommon = good.size() - (4 + 40 + 3 * 32 + 4 + 2 * 16);
    const std::size_t countAt = afterCommon;                       // point count
    const std::size_t ctrlAt = good.size() - (4 + 2 * 16);          // control-point count
    auto patched = [&](std::size_t at, std::initializer_list<BYTE> bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    // Checks the offset before the cases use it: the second sentinel, low byte first, must stand
    // right before the point count.
    ASSERT_EQ(good[afterCommon - 2], 0xCD);
    ASSERT_EQ(good[afterCommon - 1], 0xAB);
    struct Case {
        const char* what;
        Bytes bytes;
        int cause;
    };
    // FF FF FF 7F is 2147483647, which is not negative and so has to fail on the size of the data;
    // FF FF FF FF is -1. FE FF is a label count of 65534. The bounds take bytes 59 to 74, so a cut
    // at 70 falls inside them.
    const Case cases[] = {
        {"first sentinel", patched(sentinel1, {0xCD, 0xAC}), CArchiveException::badIndex},
        {"second sentinel", patched(afterCommon - 2, {0, 0}), CArchiveException::badIndex},
        {"negative point count", patched(countAt, {0xFF, 0xFF, 0xFF, 0xFF}), CArchiveException::badIndex},
        {"point count beyond the data", patched(countAt, {0xFF, 0xFF, 0xFF, 0x7F}), CArchiveException::endOfFile},
        {"control points beyond the data", patched(ctrlAt, {0, 0, 0, 0x10}), CArchiveException::endOfFile},
        {"negative control count", patched(ctrlAt, {0xFF, 0xFF, 0xFF, 0xFF}), CArchiveException::badIndex},
        {"label count beyond the data", patched(0, {0xFE, 0xFF}), CArchiveException::endOfFile},
        {"cut in the bounds", Bytes(good.begin(), good.begin() + 70), CArchiveException::endOfFile},
        {"cut at the end", Bytes(good.begin(), good.end() - 1), CArchiveException::endOfFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoadCause<CDrawPolyline>(c.bytes), c.cause);
    }

    // Polygons: the part sizes must cover exactly the points.
    std::unique_ptr<CDrawPolygon> poly(Polygon({{0, 0}, {10, 0}, {10, 10}, {0, 0}, {20, 20}, {30, 20}, {20, 20}}, 1, {4, 3}));
    const Bytes pgood = Store([&](CArchive& ar) { poly->Serialize(ar); });
    const std::size_t partsAt = pgood.size() - 16;
    auto ppatched = [&](std::size_t at, std::initializer_list<BYTE> bytes) {
        Bytes b = pgood;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    // For seven points, 5 + 3 gives 8 and is refused. 2147483647 + 3 would wrap in a 32-bit sum. A
    // part count of 0x40000000 with 4 bytes a size makes 2^32 bytes, which is 0 in 32-bit
    // arithmetic.
    const Case polyCases[] = {
        {"sizes add up to more", ppatched(partsAt + 4, {5, 0, 0, 0}), CArchiveException::badIndex},
        {"negative size", ppatched(partsAt + 8, {0xFF, 0xFF, 0xFF, 0xFF}), CArchiveException::badIndex},
        {"sizes that wrap around", ppatched(partsAt + 4, {0xFF, 0xFF, 0xFF, 0x7F}), CArchiveException::badIndex},
        {"part count beyond the data", ppatched(partsAt, {0, 0, 0, 0x40}), CArchiveException::endOfFile},
        {"negative part count", ppatched(partsAt, {0xFE, 0xFF, 0xFF, 0xFF}), CArchiveException::badIndex},
    };
    for (const Case& c : polyCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoadCause<CDrawPolygon>(c.bytes), c.cause);
    }
}

// These cases work on the archive's object tags. The class takes index 1 and the first object
// index 2; the label's class refers back to 1, while a tag of 2 stands for the first object again.
TEST_F(RecordTest, DamagedListsFailWithArchiveExceptions)
{
    CDisplayList list;
    CDrawPolyline* parent = Line({{0, 0}, {10, 0}});
    parent->GetLabels().AddTail(Line({{1, 1}, {2, 2}}));
    list.AddTail(parent);
    const Bytes good = Store([&](CArchive& ar) { list.Serialize(ar); });
    // count(2) new-class tag(2) schema(2) name length(2) "CDrawPolyline"(13)
    const std::size_t body = 2 + 2 + 2 + 2 + 13;
    ASSERT_EQ(std::string(good.begin() + 8, good.begin() + 21), "CDrawPolyline");

    auto with = [&](std::size_t at, std::size_t erase, std::initializer_list<BYTE> bytes) {
        Bytes b = good;
        b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + erase));
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), bytes);
        return b;
    };
    // The label list's object: a back reference (class 1, object 2).
    const std::size_t labelTag = body + 2;
    struct Case {
        const char* what;
        Bytes bytes;
        int cause;
    };
    Bytes labelSentinel = good;
    // The label's first sentinel follows its class back reference (2) and its own empty label list (2).
    labelSentinel[labelTag + 2 + 2] ^= 0xFF;
    // The null element and the foreign class replace all that follows the element count. The tag
    // 02 00 names the parent, which is still being read when its own label list asks for it. FF FF
    // starts a new class: schema 0, name length 12, then the name CStringArray.
    const Case cases[] = {
        {"null element", with(2, good.size() - 2, {0, 0}), CArchiveException::badIndex},
        {"object refers to itself as its label", with(labelTag, 2, {0x02, 0x00}), CArchiveException::badIndex},
        {"element count beyond the data", with(0, 2, {0xFE, 0xFF}), CArchiveException::endOfFile},
        {"damaged label sentinel", labelSentinel, CArchiveException::badIndex},
        {"class that is no drawable object", with(2, good.size() - 2, {0xFF, 0xFF, 0, 0, 12, 0, 'C', 'S', 't', 'r', 'i', 'n', 'g', 'A', 'r', 'r', 'a', 'y'}),
         CArchiveException::badClass},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LoadCause<CDisplayList>(c.bytes), c.cause);
    }

    // The same object twice in one list.
    CDisplayList twice;
    twice.AddTail(Line({{0, 0}, {1, 1}}));
    Bytes one = Store([&](CArchive& ar) { twice.Serialize(ar); });
    // Raises the low byte of the count from 1 to 2, and the tag appended below supplies the second
    // element. It leads to an object the list already holds, so loading has to refuse it.
    one[0] = 2;
    one.push_back(0x02);  // back reference to the first object
    one.push_back(0x00);
    EXPECT_EQ(LoadCause<CDisplayList>(one), CArchiveException::badIndex);
}
