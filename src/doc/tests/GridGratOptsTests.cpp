// The overlay option record: its bytes, the string forms it accepts, the
// angles forced on load, round trips inside a project and truncated input.
#include "ProjectTestSupport.h"

#include "doc/GridGratOpts.h"

#include <algorithm>
#include <memory>

namespace {

Bytes Store(CGridGratOpts& opts)
{
    CMemFile file;
    {
        // The inner scope ends the archive before Detach takes the bytes, so nothing is still
        // waiting in the archive's buffer at that point.
        CArchive ar(&file, CArchive::store);
        opts.Serialize(ar);
        ar.Close();
    }
    return file.Detach();
}

// An archive exception passes straight through to the caller, which the truncation test relies on.
// Bytes left over after the record go unnoticed here.
CGridGratOpts LoadOpts(const Bytes& bytes)
{
    CMemFile file(const_cast<BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    CGridGratOpts opts;
    opts.Serialize(ar);
    return opts;
}

// The attribute records at the end of the record, as they store themselves.
Bytes AttrTail(CGridGratOpts& o)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        // The order is part of the expected record: Y line, X line, Y font, X font. The attributes
        // write themselves, so a change in their own format moves both sides of the comparison and
        // does not show here.
        o.m_YLineStyle.Serialize(ar);
        o.m_XLineStyle.Serialize(ar);
        o.m_YLabelFont.Serialize(ar);
        o.m_XLabelFont.Serialize(ar);
        ar.Close();
    }
    return file.Detach();
}

// The scalar part of a record, up to the texts.
W Scalars(bool applied, int useDefault, double xAngle, double yAngle)
{
    W w;
    // Y comes before X for the line switches and the label ends, while the other pairs put X
    // first. With 4-byte ints and 8-byte doubles this part takes 149 bytes, and the X angle starts
    // at offset 129.
    w << BYTE{applied} << 1 << 0;
    w << -180.0 << 180.0 << 30.0 << -90.0 << 90.0 << 15.0;
    w << 1 << 0 << 0.01 << 0.02 << 10000.0 << 20000.0 << 3 << 0;
    w << 1 << 0 << 0 << 1 << 2 << 9;
    w << xAngle << yAngle << useDefault;
    return w;
}

// Must stay in step with Scalars(true, 0, 45.0, 30.0), value for value. Paired fields differ, such
// as 0.01 and 0.02, so a swap of X and Y shows in the bytes. Default angles are off, or a load
// would replace 45 and 30.
void SetScalars(CGridGratOpts& o)
{
    o.m_bApplied = true;
    o.m_YLinesOn = 1;
    o.m_XLinesOn = 0;
    o.m_XStart = -180, o.m_XEnd = 180, o.m_XIncr = 30;
    o.m_YStart = -90, o.m_YEnd = 90, o.m_YIncr = 15;
    o.m_ShowXTicks = 1, o.m_ShowYTicks = 0;
    o.m_XTickSize = 0.01, o.m_YTickSize = 0.02, o.m_XTickLength = 10000, o.m_YTickLength = 20000;
    o.m_XLabelFreq = 3, o.m_YLabelFreq = 0;
    o.m_YLabelStart = 1, o.m_YLabelEnd = 0, o.m_XLabelStart = 0, o.m_XLabelEnd = 1;
    o.m_XDecimals = 2, o.m_YDecimals = 9;
    o.m_XAngle = 45, o.m_YAngle = 30, o.m_UseDefaultAngles = 0;
}

}  // namespace

TEST_F(ProjectTest, OverlayOptionRecordIsByteExact)
{
    CGridGratOpts o;
    SetScalars(o);
    const std::u16string longSuffix(300, u'm');
    o.m_XPrefix = u"N ";
    o.m_XSuffix = CString(longSuffix);
    o.m_YPrefix = u"\u00B0";
    o.m_Units = 8;
    o.m_YLineStyle.m_width = 3000;
    o.m_XLabelFont.m_face = u"Courier";

    W w = Scalars(true, 0, 45.0, 30.0);
    w.Wide(u"N ");
    // The long text form: 0xFF and 0xFFFE announce 16-bit characters, the next 0xFF says the
    // length does not fit in a byte, and 300 follows as a word.
    w << BYTE{0xFF} << WORD{0xFFFE} << BYTE{0xFF} << WORD{300};
    for (char16_t c : longSuffix) w << static_cast<WORD>(c);
    w.Wide(u"\u00B0").Wide(u"") << 8;
    w.Add(AttrTail(o));
    EXPECT_EQ(Store(o), w.b);

    // Every field comes back, the empty text included.
    const CGridGratOpts back = LoadOpts(w.b);
    EXPECT_EQ(Store(const_cast<CGridGratOpts&>(back)), w.b);
    EXPECT_TRUE(back.m_bApplied);
    EXPECT_EQ(back.m_XSuffix, o.m_XSuffix);
    EXPECT_TRUE(back.m_YSuffix.IsEmpty());
    EXPECT_EQ(back.m_YLineStyle, o.m_YLineStyle);
    EXPECT_EQ(back.m_XLabelFont, o.m_XLabelFont);
    EXPECT_EQ(back.m_XAngle, 45.0);
}

TEST_F(ProjectTest, OverlayOptionRecordLoadsEightBitTextsAndForcesDefaultAngles)
{
    CGridGratOpts o;
    // The stored angles are 45 and 30 in each round. A flag of 1 or 7 turns them into 90 and 0 on
    // load, so nonzero is what counts, not the value 1; a flag of 0 keeps them.
    struct Case {
        int useDefault;
        double xAngle, yAngle;
    } cases[] = {{1, 90, 0}, {7, 90, 0}, {0, 45, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.useDefault);
        W w = Scalars(false, c.useDefault, 45.0, 30.0);
        w << BYTE{2} << 'E' << ' ';  // an 8-bit text
        w.Wide(u"").Wide(u"").Wide(u"m") << 3;
        w.Add(AttrTail(o));
        const CGridGratOpts back = LoadOpts(w.b);
        EXPECT_EQ(back.m_XPrefix, CString(u"E "));
        EXPECT_EQ(back.m_YSuffix, CString(u"m"));
        EXPECT_EQ(back.m_XAngle, c.xAngle);
        EXPECT_EQ(back.m_YAngle, c.yAngle);
        EXPECT_EQ(back.m_Units, 3);
    }
}

TEST_F(ProjectTest, TruncatedOverlayOptionRecordRaisesAnArchiveError)
{
    CGridGratOpts o;
    SetScalars(o);
    o.m_XPrefix = u"N ";
    const Bytes full = Store(o);
    // The cuts leave nothing, the applied flag alone, part of an int (bytes 57 to 60), part of the
    // X angle (bytes 129 to 136), and all but the last byte of the last font.
    for (std::size_t keep : {std::size_t{0}, std::size_t{1}, std::size_t{60}, std::size_t{133}, full.size() - 1}) {
        SCOPED_TRACE(keep);
        const Bytes cut(full.begin(), full.begin() + static_cast<long>(keep));
        bool threw = false;
        try {
            LoadOpts(cut);
        } catch (CArchiveException* e) {
            threw = true;
            e->Delete();
        }
        EXPECT_TRUE(threw);
    }
    // A text length beyond the input.
    W huge = Scalars(false, 1, 90, 0);
    // A word of 0xFFFF passes the length on to a DWORD, which claims 2,147,483,647 characters with
    // no text behind it. Only an archive exception is caught below, so a failed allocation would
    // not pass.
    huge << BYTE{0xFF} << WORD{0xFFFE} << BYTE{0xFF} << WORD{0xFFFF} << DWORD{0x7FFFFFFF};
    bool threw = false;
    try {
        LoadOpts(huge.b);
    } catch (CArchiveException* e) {
        threw = true;
        e->Delete();
    }
    EXPECT_TRUE(threw);
}

TEST_F(ProjectTest, ProjectKeepsBothOverlayOptionRecords)
{
    BuildSmallProject();
    SetScalars(doc->m_GridOpts);
    doc->m_GridOpts.m_XPrefix = u"E ";
    doc->m_GridOpts.m_Units = 3;
    doc->m_GratOpts.m_bApplied = true;
    doc->m_GratOpts.m_YSuffix = u"\u00B0N";
    doc->m_GratOpts.m_XLineStyle.m_width = 7000;
    // Both records are taken as bytes before Load replaces them. They hold different values, so a
    // project that swapped the two would fail.
    const Bytes grid = Store(doc->m_GridOpts);
    const Bytes grat = Store(doc->m_GratOpts);
    const Bytes bytes = projectfile::SaveToBytes(*doc);
    ASSERT_TRUE(Load(bytes));
    EXPECT_EQ(Store(doc->m_GridOpts), grid);
    EXPECT_EQ(Store(doc->m_GratOpts), grat);
    EXPECT_EQ(doc->m_DispList.GetCount(), 3);
}

// Projects of the same version saved while both overlay records were still
// empty: the scheme list follows the attribute defaults directly.
TEST_F(ProjectTest, ProjectWithEmptyOverlayRecordsOfTheSameVersionOpens)
{
    BuildSmallProject();
    for (bool withSchemes : {true, false}) {
        SCOPED_TRACE(withSchemes);
        // the second round saves what the first one loaded, less its schemes
        if (!withSchemes) doc->m_SchemeList.RemoveAll();
        const Bytes records = [&] {
            Bytes both = Store(doc->m_GridOpts);
            const Bytes grat = Store(doc->m_GratOpts);
            both.insert(both.end(), grat.begin(), grat.end());
            return both;
        }();
        Bytes bytes = projectfile::SaveToBytes(*doc);
        // The search succeeds only if the two records lie side by side in this order. The assert
        // after it keeps erase from running on end().
        const auto at = std::search(bytes.begin(), bytes.end(), records.begin(), records.end());
        ASSERT_NE(at, bytes.end());
        bytes.erase(at, at + static_cast<long>(records.size()));

        ASSERT_TRUE(Load(bytes)) << (presenter.texts.empty() ? "" : presenter.Text(0));
        EXPECT_EQ(doc->m_DispList.GetCount(), 3);
        EXPECT_EQ(doc->m_SchemeList.m_Schemes.GetCount(), withSchemes ? 2 : 0);
        // the options keep their defaults
        EXPECT_EQ(Store(doc->m_GridOpts), Store(*std::make_unique<CGridGratOpts>()));
    }
}
