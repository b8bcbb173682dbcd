// The formatted-text table's background colour and older extra data.
#include "AttrTestSupport.h"

#include "objects/MtxArrayLegacy.h"

#include <vtrender/Graphics.h>

using namespace attr_test;

namespace {

// A stored table of one character with the given version and extra bytes.
Bytes Table(std::int32_t version, const Bytes& extra)
{
    // The version comes first because it decides what follows; the text is a character count and
    // 16-bit characters. The extra bytes go at the very end, where the versions differ.
    Writer w;
    w << version << WORD{1} << WORD{u'x'};
    w.Wide(u"Arial");
    w << 12.0 << DWORD{0} << DWORD{0xFF000000} << std::int32_t{4} << std::int32_t{0};
    w.b.insert(w.b.end(), extra.begin(), extra.end());
    return w.b;
}

Bytes OldExtra(SHORT style, bool oldBundle)
{
    // The colour 0x00FF00 is pure green with no alpha of its own; the style that follows decides
    // whether it counts as transparent.
    Writer e;
    e << DWORD{0x00FF00} << DWORD{7} << WORD{7} << style << 1.0f;
    // Twelve more bytes, which the caller asks for with table version 10004 alone.
    if (oldBundle)
        for (int i = 0; i < 12; ++i) e << BYTE{0};
    return e.b;
}

}  // namespace

TEST(MtxArrayLegacy, OlderExtraDataAndTheDocumentsVersion)
{
    TestServices svc;
    struct Case {
        std::int32_t table;
        SHORT style;
        int docVersion;
        bool packed;
        shr::Color4b expected;
    };
    // In the older data, style -1 makes the green transparent (alpha 0) and style 3 makes it
    // opaque (alpha 255). From document version 281 in these cases a packed colour follows. It
    // wins over the older one, as the 10003 row shows: its style -1 would give alpha 0, yet 1, 2,
    // 3, 4 is expected.
    const Case cases[] = {
        {10002, -1, 280, false, shr::Color4b(0, 255, 0, 0)},
        {10002, 3, 280, false, shr::Color4b(0, 255, 0, 255)},
        {10004, 3, 279, false, shr::Color4b(0, 255, 0, 255)},
        {10003, -1, 281, true, shr::Color4b(1, 2, 3, 4)},
        {10005, 0, 284, true, shr::Color4b(1, 2, 3, 4)},
    };
    for (const Case& c : cases) {
        svc.version = c.docVersion;
        // Tables up to 10004 carry the older block; 10005 has none.
        Bytes extra = c.table <= 10004 ? OldExtra(c.style, c.table == 10004) : Bytes();
        if (c.packed) {
            Writer p;
            // The highest byte is red and the lowest alpha, so 0x01020304 becomes the colour 1, 2,
            // 3, 4.
            p << DWORD{0x01020304};
            extra.insert(extra.end(), p.b.begin(), p.b.end());
        }
        plotix::MtxArrayLegacy t;
        ULONGLONG left = 99;
        ASSERT_EQ(Load(Table(c.table, extra), [&](CArchive& ar) { t.Serialize(ar); }, &left), -1) << c.table;
        // Nothing may be left over: a reader that misjudged the version would stop too early or
        // run past the end.
        EXPECT_EQ(left, 0u) << c.table;
        EXPECT_EQ(t.m_backColor, c.expected) << c.table;
        EXPECT_EQ(t.GetText(), u"x");
    }
}

TEST(MtxArrayLegacy, RoundTripAndDamagedTables)
{
    TestServices svc;
    plotix::MtxArrayLegacy a(u"Hi", u"Times", 10.0, shr::Color4b(1, 2, 3), 0, 5);
    // Four different channel values, so that swapped channels or a dropped alpha would be noticed.
    a.m_backColor = shr::Color4b(9, 8, 7, 6);
    const Bytes b = Store([&](CArchive& ar) { a.Serialize(ar); });
    plotix::MtxArrayLegacy c;
    ASSERT_EQ(Load(b, [&](CArchive& ar) { c.Serialize(ar); }), -1);
    EXPECT_EQ(c.GetText(), u"Hi");
    EXPECT_EQ(c.m_backColor, a.m_backColor);
    EXPECT_EQ(c.GetAlignment(), 5);

    Writer huge;
    // FFFF announces a 32-bit character count. The count is huge and no text follows, so loading
    // has to end with the end-of-file cause.
    huge << std::int32_t{10005} << WORD{0xFFFF} << DWORD{0x7FFFFFFF};
    EXPECT_EQ(Load(huge.b, [&](CArchive& ar) { c.Serialize(ar); }), CArchiveException::endOfFile);
    Writer wrong;
    // A table version the reader does not know is refused as a bad schema, before any text is
    // read.
    wrong << std::int32_t{99};
    EXPECT_EQ(Load(wrong.b, [&](CArchive& ar) { c.Serialize(ar); }), CArchiveException::badSchema);
    EXPECT_EQ(c.GetText(), u"Hi");  // a damaged table leaves the text as it was
}

TEST(MtxArrayLegacy, BackgroundAndColourDialogs)
{
    TestServices svc;
    plotix::MtxArrayLegacy t;
    EXPECT_EQ(t.m_backColor, shr::Color4b(0, 0, 0, 0));
    // No painter is needed, since the test just reads back the pen and brush that were set.
    vtd::Graphics g(static_cast<QPainter*>(nullptr));
    // With alpha 0 there is no background to draw, and the false result tells the caller so.
    EXPECT_FALSE(t.PrepareBackground(g));
    t.m_backColor = shr::Color4b(1, 2, 3, 50);
    EXPECT_TRUE(t.PrepareBackground(g));
    EXPECT_EQ(g.GetPen().GetStyle(), vtd::PenStyleNull);
    EXPECT_EQ(g.GetBrush().GetForegroundColor(), t.m_backColor);

    plotix::ColorDialogs d;
    // The palette hands over to the full editor, so the colour chosen below has to come from the
    // editor callback.
    d.palette = [](int, COLORREF&, const RECT&) { return plotix::ColorDialogs::EditorRequested; };
    d.editor = [](COLORREF, COLORREF& out) {
        out = RGB(7, 8, 9);
        return true;
    };
    // The colour arrives with alpha 0 and the opacity separately as a percentage: 50 percent of
    // 255 is 127.5, cut to 127.
    d.select = [](shr::Color4b& c, int& percent) {
        c = shr::Color4b(4, 5, 6, 0);
        percent = 50;
        return true;
    };
    plotix::SetColorDialogs(d);
    // Starts with alpha 10 to show that the editor's choice comes back opaque and does not keep
    // the old alpha.
    DWORD color = shr::Color4b(1, 1, 1, 10).GetARGB();
    EXPECT_TRUE(t.ChooseColor(0, color));
    EXPECT_EQ(color, shr::Color4b(7, 8, 9, 255).GetARGB());
    EXPECT_TRUE(t.ChooseBackgroundColor());
    EXPECT_EQ(t.m_backColor, shr::Color4b(4, 5, 6, 127));
    // The dialogs are shared state, so they are reset here; without any, choosing a colour reports
    // false.
    plotix::SetColorDialogs({});
    EXPECT_FALSE(t.ChooseColor(0, color));

    tlx::MTXDefaultFont f;
    // Set to 2 so that the default font must take its justification from the table.
    t.SetJustification(2);
    t.GetDefaultFont(f);
    EXPECT_EQ(f.face, u"Arial");
    EXPECT_EQ(f.height, 12.0);
    EXPECT_EQ(f.legacyAlignment, 4);  // left, top
    EXPECT_EQ(f.justification, 2);
}
