// Single-line texts of older projects: their record, bounds by alignment,
// transforms, and their conversion into multi-line texts.
#include "ObjectFakes.h"
#include "OldRecordBytes.h"

#include "objects/AttrConvert.h"
#include "objects/DrawLabel.h"
#include "objects/DrawMText.h"
#include "objects/DrawPolyline.h"
#include "objects/DrawText.h"
#include "objects/TextAttr.h"

#include <commonlib/MathConst.h>
#include <positionlib/CoordinateSystem.h>

#include <cmath>

using namespace objtest;

namespace {

// Every text measures as the same box, from -12 (above the baseline) to 3.
class BoxMeasure : public ILabelTextMeasure {
public:
    // Ignores the string and the font, so bounds in these tests depend only on anchor, alignment,
    // flip and matrix. The box is 40 wide and 15 high, with the anchor on its left edge 12 below
    // the top.
    shr::Box2d MeasureLabelText(const CString&, const CTextAttr& attr, const DPoint2& at) override
    {
        // A size factor of zero is what marks a size as given in points, and it is logged as -1
        // whatever the size is.
        sizes.push_back(attr.m_sizeFactor == 0.0 ? -1.0 : attr.m_size);
        return shr::Box2d(at.x, at.y - 12, at.x + 40, at.y + 3);
    }
    std::vector<double> sizes;  // -1 for a size taken as points
};

// In the alignments used here the hundreds digit (hex) is horizontal, 1 left, 2 centred, 3 right,
// and the last digit vertical, 1 top, 2 baseline, 3 bottom, 4 centre.
CTextAttr TextAttr(LONG align, float size = 10.0f)
{
    CTextAttr a;
    a.m_align = align;
    a.m_size = size;
    return a;
}

class TextTest : public ObjectTest {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        plotix::SetLabelTextMeasure(&measure);
    }
    void TearDown() override
    {
        // Taken out while measure still exists; it is a member and goes with the fixture.
        plotix::SetLabelTextMeasure(nullptr);
        ObjectTest::TearDown();
    }
    BoxMeasure measure;
};

}  // namespace

TEST_F(TextTest, RecordsBefore266HaveNoStretch)
{
    // 265 and 266 are the two sides of the gate for the stretch field, and 284 stands for later
    // records.
    for (int version : {265, 266, 284}) {
        attr_test::Writer w;
        for (BYTE b : OldCommonRecord(version, VTOBJ_TEXT, ATTR_TEXT, OldTextAttrBytes(version, 10.0f, 0x101)))
            w << b;
        // Anchor, real point, text box and an integer, in the order the record is read. The text
        // and its angle follow, and from 266 on the stretch.
        w << 100.0 << 200.0 << 1.5 << 2.5 << -1.0 << -12.0 << 40.0 << 3.0 << 0;
        w.Wide(u"Well 7") << 30.0;
        if (version >= 266) w << 2.0;
        // Four bytes that must stay unread. If the reader took a stretch from a 265 record, or
        // missed it in a 266 one, the count of bytes left would no longer be 4.
        w << 0x12345678;  // the next record
        // The reader learns the version from here, so it must agree with the one the bytes were
        // built for.
        attr.version = version;
        CDrawText text;
        ULONGLONG left = 0;
        ASSERT_EQ(attr_test::Load(w.b, [&](CArchive& ar) { text.Serialize(ar); }, &left), -1) << version;
        EXPECT_EQ(left, 4u) << version;
        EXPECT_EQ(text.GetText(), CString(u"Well 7"));
        EXPECT_EQ(*text.GetRealPoints(), DPoint2(1.5, 2.5));
        EXPECT_EQ(text.GetAngle(), 30.0);
        // Without the field the stretch falls back to 1, which leaves the text as wide as it is.
        EXPECT_EQ(text.GetXScale(), version >= 266 ? 2.0 : 1.0) << version;
        EXPECT_EQ(text.Type(), VTOBJ_TEXT);
    }

    // Stored in the current form, read back whole.
    CDrawText text(DPoint2(5, 6), DPoint2(7, 8), TextAttr(0x101), 10.0, 2, u"abc", 0.5);
    const Bytes bytes = Store([&](CArchive& ar) { text.Serialize(ar); });
    CDrawText back;
    LoadWithoutError(bytes, [&](CArchive& ar) { back.Serialize(ar); });
    EXPECT_EQ(back.GetText(), CString(u"abc"));
    EXPECT_EQ(*back.GetLogicalPoints(), DPoint2(5, 6));
    EXPECT_EQ(back.GetXScale(), 0.5);
    EXPECT_EQ(back.GetLayer(), 2);
}

TEST_F(TextTest, BoundsFollowTheAlignmentAndTheFlip)
{
    // The size is measured as stored, without the points conversion.
    CDrawText top(DPoint2(1000, 2000), DPoint2(0, 0), TextAttr(0x101), 0.0, 1, u"abc", 1.0);
    // The constructor has already measured the text, so the last entry logged belongs to this
    // object.
    EXPECT_EQ(measure.sizes.back(), 10.0);
    EXPECT_EQ(top.GetBounds(), CRect(1000, 2000, 1040, 2015));  // 15 below the anchor
    // The bounds are worked out again by an explicit call here, whereas after SetMatrix further
    // down they are read at once.
    top.SetFlipY(true);
    top.RecalcBounds();
    EXPECT_EQ(top.GetBounds(), CRect(1000, 1985, 1040, 2000));  // 15 above it

    // From the 40 x 15 box at 1000, 2000: the baseline case spans 2000 - 12 to 2000 + 3. The
    // vertical centre gives 1992.5 and 2007.5, rounded to 1993 and 2008. Centring shifts left by
    // 20, right alignment by 40.
    struct Case {
        LONG align;
        CRect bounds;
    } cases[] = {{0x102, CRect(1000, 1988, 1040, 2003)},  // baseline
                 {0x103, CRect(1000, 1985, 1040, 2000)},  // bottom
                 {0x104, CRect(1000, 1993, 1040, 2008)},  // vertical centre (halves rounded away from 0)
                 {0x201, CRect(980, 2000, 1020, 2015)},   // centred
                 {0x301, CRect(960, 2000, 1000, 2015)}};  // right
    for (const Case& c : cases) {
        CDrawText text(DPoint2(1000, 2000), DPoint2(0, 0), TextAttr(c.align), 0.0, 1, u"abc", 1.0);
        const CRect b = text.GetBounds();
        EXPECT_EQ(b, c.bounds) << std::hex << c.align << std::dec << " " << b.left << " " << b.top << " " << b.right
                               << " " << b.bottom;
    }

    // No size: the anchor through the matrix, of no size.
    CDrawText empty(DPoint2(1000, 2000), DPoint2(0, 0), TextAttr(0x101, 0.0f), 0.0, 1, u"abc", 1.0);
    empty.SetMatrix(DMat2(1, 0, 0, 1, 10, 20), 0);
    // The anchor plus the matrix's shift, 1000 + 10 and 2000 + 20, as a rectangle without width or
    // height.
    EXPECT_EQ(empty.GetBounds(), CRect(1010, 2020, 1010, 2020));
    EXPECT_EQ(empty.GetTextBox(), DRect(0, 0, 0, 0));
}

TEST_F(TextTest, TransformMovesTheAnchorAndTurnsAboutIt)
{
    // The angle is 0, which is the case where Transform moves only the anchor; the quarter turn
    // leaves no trace in the matrix.
    CDrawText plain(DPoint2(100, 100), DPoint2(0, 0), TextAttr(0x101), 0.0, 1, u"a", 1.0);
    DMat2 turnAndShift;
    turnAndShift.PostRotate(shr::PI / 2);
    turnAndShift.PostTranslate(50, 0);
    plain.Transform(turnAndShift);
    EXPECT_EQ(*plain.GetLogicalPoints(), turnAndShift.Transform(DPoint2(100, 100)));
    EXPECT_TRUE(plain.GetMatrix().IsIdentity());

    CDrawText turned(DPoint2(100, 100), DPoint2(0, 0), TextAttr(0x101), 30.0, 1, u"a", 1.0);
    // With an angle of its own the text gets a matrix, which must turn about the moved anchor and
    // leave that point in place.
    turned.Transform(turnAndShift);
    const DPoint2 p = *turned.GetLogicalPoints();
    const DMat2 m = turned.GetMatrix();
    const DPoint2 fixed = m.Transform(p);
    EXPECT_NEAR(fixed.x, p.x, 1e-9);
    EXPECT_NEAR(fixed.y, p.y, 1e-9);
    // A unit step along x turns by -30 degrees, whatever the given matrix turned.
    const DPoint2 step = m.Transform(DPoint2(p.x + 1, p.y)) - p;
    // The matrix turns against the sign of the text's angle, so 30 gives a step of about 0.866,
    // -0.5. The 90 degrees of turnAndShift would show up here if they were added.
    EXPECT_NEAR(step.x, std::cos(-30 * shr::DEG_TO_RAD), 1e-12);
    EXPECT_NEAR(step.y, std::sin(-30 * shr::DEG_TO_RAD), 1e-12);

    // Three points given: the first of each is taken.
    const DPoint2 logical[3] = {{1, 2}, {3, 4}, {5, 6}}, real[3] = {{7, 8}, {9, 10}, {11, 12}};
    turned.SetPoints(logical, real, 3, nullptr);
    EXPECT_EQ(*turned.GetLogicalPoints(), DPoint2(1, 2));
    EXPECT_EQ(*turned.GetRealPoints(), DPoint2(7, 8));
}

TEST_F(TextTest, ProjectingOrBuildingWithoutTextIsAnInternalError)
{
    CDrawText text(DPoint2(0, 0), DPoint2(0, 0), TextAttr(0x101), 0.0, 1, u"a", 1.0);
    const PositionLib::CoordinateSystemTransformer tr(PositionLib::CoordinateSystem(u"EPSG:4326"),
                                                      PositionLib::CoordinateSystem(u"EPSG:4326"));
    // Source and target are the same system, so the projection itself has nothing to fail on; the
    // failure is the check in Project.
    EXPECT_TRUE(FailsCheck([&] { text.Project(tr); },
                           "Passert failed: !\"All CDrawText should have already been converted to CDrawMText "
                           "objects!\""));
    // The check belongs to the constructor with arguments. The default one, used for loading and
    // for the blank text below, makes a text without content.
    EXPECT_TRUE(FailsCheck([] { CDrawText(DPoint2(0, 0), DPoint2(0, 0), CTextAttr(), 0.0, 1, u"", 1.0); },
                           "Passert failed: !inText.IsEmpty()"));
}

TEST_F(TextTest, ListsTurnLegacyTextsIntoMultiLineTexts)
{
    // Page of 10 inches over limits of 1000 units: 85 % of it, so a size of
    // 12 units becomes 12 x 72 x 0.0085 points.
    CDisplayList& list = doc.list;
    std::vector<DPoint2> pts{{0, 0}, {10, 10}};
    CDrawPolyline* below = ObjectTest::Line(pts, 2);
    list.AddTail(below);
    CTextAttr look = TextAttr(0x201, 12.0f);
    look.m_face = u"Courier";
    look.m_color = shr::Color4b(10, 20, 30, 200);
    look.m_backColor = shr::Color4b(1, 2, 3, 4);
    look.SetItalic(true);
    auto* legacy = new CDrawText(DPoint2(100, 200), DPoint2(1, 2), look, 0.0, 2, u"Well 7", 1.0);
    // A shift the new text must take over as it stands, separate from its anchor.
    legacy->SetMatrix(DMat2(1, 0, 0, 1, 5, 6), 0);
    legacy->Select(false);
    list.AddTail(legacy);
    CDrawPolyline* above = ObjectTest::Line(pts, 2);
    // This line stays in the list as it is, so the selection count of 0 further down covers it as
    // well as the replaced text.
    above->Select(false);
    list.AddTail(above);
    // A text without text, as an import's failed conversion can leave.
    auto* blank = new CDrawText;
    blank->m_wStatus = STATUS_COORDS_INVALID | STATUS_REAL_INVALID;
    list.AddTail(blank);
    // A label of an object is converted too.
    above->GetLabels().AddTail(new CDrawText(DPoint2(3, 4), DPoint2(3, 4), look, 0.0, 2, u"tag", 1.0));

    // Enabled and emptied first, so that the message looked for at the end can only come from this
    // conversion.
    shr::g_Logger.Enable(true);
    shr::g_Logger.ClearBufferedMessages();
    list.ConvertTextToMText();

    // Four objects went in: the legacy text is replaced one for one and the blank one is dropped.
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetFirstObject(), below);
    // Found through its neighbour, because the new text must take the old one's place in the
    // order. The legacy pointer is not used after the conversion.
    auto* mtext = dynamic_cast<CDrawMText*>(list.GetNextObject(below));
    ASSERT_NE(mtext, nullptr);
    EXPECT_EQ(list.GetNextObject(mtext), above);
    EXPECT_EQ(list.GetSelCount(), 0);
    EXPECT_EQ(*mtext->GetLogicalPoints(), DPoint2(100, 200));
    EXPECT_EQ(*mtext->GetRealPoints(), DPoint2(1, 2));
    EXPECT_EQ(mtext->GetMatrix(), DMat2(1, 0, 0, 1, 5, 6));
    EXPECT_EQ(mtext->GetLayer(), 2);
    EXPECT_EQ(mtext->GetTextFace(), CString(u"Courier"));
    // 85 % of 10 inches over 1000 units is 0.0085 inch a unit, so 12 units come to 12 x 72 x
    // 0.0085 = 7.344 points.
    EXPECT_NEAR(mtext->GetTextSize(), 12 * 72 * 0.0085, 1e-4);
    // A COLORREF has no alpha, so the 200 given above is not compared here.
    EXPECT_EQ(mtext->GetTextColor(), shr::Color4b(10, 20, 30).GetCOLORREF());
    EXPECT_EQ(mtext->GetTextArray().m_backColor, shr::Color4b(1, 2, 3, 4));
    // The expected alignment and style are derived from the same attributes through CFontData, so
    // the two conversions have to agree.
    EXPECT_EQ(mtext->GetTextArray().GetAlignment(), CFontData(look).GetLegacyAlignment());
    EXPECT_EQ(mtext->GetTextStyle(), CFontData(look).GetStyle());
    EXPECT_EQ(mtext->GetTextArray().GetText(), CString(u"Well 7"));
    ASSERT_EQ(above->GetLabels().GetCount(), 1);
    EXPECT_NE(dynamic_cast<CDrawMText*>(above->GetLabels().GetFirstObject()), nullptr);
    EXPECT_NE(shr::g_Logger.GetBufferedMessages().ToUtf8().find("without text was removed"), std::string::npos);
}

TEST_F(TextTest, ATextOnALayerTheDocumentLacksFailsTheConversionWhole)
{
    // As a damaged project can hold: the new text cannot join the list, and
    // nothing is left half made (found by fuzzing as a leak).
    auto* stray = new CDrawText(DPoint2(1, 2), DPoint2(1, 2), TextAttr(0x101), 0.0, 1, u"x", 1.0);
    doc.list.AddTail(stray);
    // Set on the member after joining the list, because adding an object checks that its layer
    // exists. The same check then stops the converted text.
    stray->m_nLayer = 9;
    EXPECT_TRUE(FailsCheck([&] { doc.list.ConvertTextToMText(); }, "Passert failed: doc->LayerExist(obj->GetLayer())"));
    ASSERT_EQ(doc.list.GetCount(), 1);
    // The old text must still be in the list, so the conversion may not remove it before its
    // replacement has been accepted.
    EXPECT_EQ(doc.list.GetFirstObject(), stray);
}
