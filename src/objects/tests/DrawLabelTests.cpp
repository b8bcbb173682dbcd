// Symbols, labels and their placement, with text measured by a fixed rule.
#include "ObjectFakes.h"

#include "objects/DrawMarker.h"
#include "objects/DrawMarkLabel.h"
#include "objects/DrawPlineLabel.h"
#include "objects/MarkerAttr.h"

#include <commonlib/MathConst.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>

namespace {

// Text 10 units wide per character and as high as its font, top-left at
// the point.
class FixedMeasure : public ILabelTextMeasure {
public:
    shr::Box2d MeasureLabelText(const CString& text, const CTextAttr& attr, const DPoint2& at) override
    {
        // Counted on every call, since several tests are about how often text is measured and not
        // only about the result.
        ++calls;
        // A factor of zero means that the size is in points, 72 to 1000000 units: 12 points are
        // 166666.67 units. With any other factor the size is already the height, and the value of
        // the factor is not multiplied in.
        const double h = attr.m_sizeFactor == 0.0 ? attr.m_size * 1000000.0 / 72.0 : attr.m_size;
        return shr::Box2d(at.x, at.y, at.x + 10.0 * text.GetLength(), at.y + h);
    }
    int calls = 0;
};

}  // namespace

// The fake document with the post-load queue, the loaded version and the
// current layer.
class RestDocument : public objtest::FakeDocument {
public:
    int GetLoadedFileVersion() const override { return loadedVersion; }
    // The two queue calls are only counted, so a test can see that a load asked for later work
    // without that work being done.
    void QueueLabelRecalc() override { ++labelRecalcs; }
    void QueueMTextMatrixFix() override { ++matrixFixes; }
    int GetCurrentLayerId() const override { return currentLayer; }
    // This is the version the document reports, kept apart from attr.version, which the record
    // loaders are given. A test must set the one that the code under test consults.
    int loadedVersion = 284;
    int labelRecalcs = 0;
    int matrixFixes = 0;
    int currentLayer = 1;
};

// Installs the document above for each test.
class RestTest : public objtest::ObjectTest {
protected:
    void SetUp() override
    {
        objtest::ObjectTest::SetUp();
        // Done after the base SetUp, so that this document is the one in force when the test body
        // starts.
        objsvc::SetDocument(&rdoc);
    }
    // The framework builds a new fixture for each test, so the counters start at zero every time.
    RestDocument rdoc;
};

namespace {

// Makes a text attribute whose height is given directly in drawing units: the factor of 1.0 keeps
// FixedMeasure from treating the size as points.
CTextAttr Units(double height)
{
    CTextAttr a;
    a.m_size = static_cast<float>(height);
    a.m_sizeFactor = 1.0;
    return a;
}

class LabelTest : public RestTest {
protected:
    void SetUp() override
    {
        RestTest::SetUp();
        plotix::SetLabelTextMeasure(&measure);
    }
    void TearDown() override
    {
        // The measure is a member of the fixture and dies with it, so the global pointer must be
        // cleared first or later labels would call a destroyed object.
        plotix::SetLabelTextMeasure(nullptr);
        RestTest::TearDown();
    }
    template <class T>
    static std::vector<BYTE> Store(T& obj)
    {
        CMemFile f;
        {
            // The inner scope ends the archive before Detach. An archive buffers its output, and
            // without this the last bytes would not have reached the file.
            CArchive ar(&f, CArchive::store);
            obj.Serialize(ar);
        }
        return f.Detach();
    }
    template <class T>
    static void Load(T& obj, const std::vector<BYTE>& bytes)
    {
        CMemFile f(bytes.data(), static_cast<UINT>(bytes.size()));
        CArchive ar(&f, CArchive::load);
        // Archive exceptions are thrown as pointers, so they are caught as such and released with
        // Delete. The failure is recorded and the test runs on, with the object only partly
        // loaded.
        try {
            obj.Serialize(ar);
        } catch (CArchiveException* e) {
            ADD_FAILURE() << "archive exception " << e->m_cause;
            e->Delete();
        }
    }
    // The bytes with the text attribute in its form before version 280: a
    // word in place of the background colour, and from 277 an alpha byte.
    static std::vector<BYTE> OlderTextRecord(std::vector<BYTE> bytes, int version)
    {
        const std::u16string face = u"Arial";
        const auto* f = reinterpret_cast<const BYTE*>(face.data());
        // The face name serves as a landmark, looked up as its UTF-16 bytes (10 for "Arial"). This
        // works only for labels whose text attribute uses that face.
        const auto at = std::search(bytes.begin(), bytes.end(), f, f + 2 * face.size());
        EXPECT_NE(at, bytes.end());
        const auto back = at + 2 * face.size() + 2;  // past the style word
        // Four bytes of colour give way to two, or to three from version 277, so the record
        // becomes two bytes or one byte shorter.
        std::vector<BYTE> form = {0, 0};
        if (version >= 277) form.push_back(255);
        bytes.erase(back, back + 4);
        bytes.insert(bytes.begin() + (back - bytes.begin()), form.begin(), form.end());
        return bytes;
    }
    FixedMeasure measure;
};

TEST_F(LabelTest, SymbolBoundsAnchorsAndRecord)
{
    CMarkerAttr attr;
    attr.m_size = 0;
    // With a size of zero the bounds grow with the coordinates: nothing at the origin, but 50 each
    // way at x = 10000 and 1 each way at y = 300.
    CDrawMarker at0({0, 0}, {0, 0}, attr, 1);
    EXPECT_EQ(at0.GetBounds(), CRect(0, 0, 0, 0));
    CDrawMarker far({10000, 300}, {0, 0}, attr, 1);
    EXPECT_EQ(far.GetBounds(), CRect(9950, 299, 10050, 301));

    attr.m_size = 200;
    CDrawMarker m({1000, 1000}, {5, 6}, attr, 1);
    // A real size is centred on the point: 200 gives 100 on every side.
    EXPECT_EQ(m.GetBounds(), CRect(900, 900, 1100, 1100));
    // The high digit picks the x side (1 the larger x, 2 the middle, 3 the smaller) and the low
    // digit the y side (1 the larger y, 2 the middle, 3 the smaller). So 0x100 | 2 is x = 1100 at
    // the middle height.
    EXPECT_EQ(m.GetAnchor(0x100 | 2), DPoint2(1100, 1000));
    EXPECT_EQ(m.GetAnchor(0x300 | 1), DPoint2(900, 1100));
    EXPECT_EQ(m.GetAnchor(0x200 | 3), DPoint2(1000, 900));

    m.SetPolygonMarker(1);
    const std::vector<BYTE> full = Store(m);
    CDrawMarker bare;
    const std::vector<BYTE> common = [&] {
        CMemFile f;
        CArchive ar(&f, CArchive::store);
        // The qualified call writes only the part common to all drawing objects, bypassing the
        // override in the symbol class. The difference in length is then the symbol's own part.
        m.CDrawObject::Serialize(ar);
        // The archive is still in scope when the bytes are taken, so it has to be closed by hand
        // to flush its buffer.
        ar.Close();
        return f.Detach();
    }();
    // Pins the size of the symbol's own fields, so that adding or widening one is noticed here
    // before files written earlier stop loading.
    EXPECT_EQ(full.size() - common.size(), 36u);
    CDrawMarker back;
    Load(back, full);
    EXPECT_EQ(*back.GetLogicalPoints(), DPoint2(1000, 1000));
    EXPECT_EQ(*back.GetRealPoints(), DPoint2(5, 6));
    EXPECT_EQ(back.GetPolygonMarker(), 1);
    EXPECT_EQ(back.GetBounds(), m.GetBounds());
}

TEST_F(LabelTest, SymbolTurnsWithTransformAndKeepsItsScale)
{
    CDrawMarker m({100, 0}, {0, 0}, CMarkerAttr(), 1);
    // The scale is set before the turn, so the test can tell whether Transform adds to the
    // symbol's matrix or replaces it.
    m.m_Matrix.PostScale(2, 2);
    DMat2 turn;
    turn.PostRotate(30 * shr::DEG_TO_RAD);
    m.Transform(turn);
    DPoint2 scale;
    double angle = 0;
    ASSERT_TRUE(m.m_Matrix.Decompose(nullptr, &scale, &angle, nullptr));
    EXPECT_NEAR(scale.x, 2, 1e-9);
    EXPECT_NEAR(angle, 30 * shr::DEG_TO_RAD, 1e-9);
    // It turns about its new position, which stays where it is.
    const DPoint2 p = *m.GetLogicalPoints();
    // A point that the matrix maps onto itself is the centre of its turn. If the matrix still
    // turned about the old position (100, 0), the moved point would be carried away.
    const DPoint2 q = m.m_Matrix.Transform(p);
    EXPECT_NEAR(q.x, p.x, 1e-6);
    EXPECT_NEAR(q.y, p.y, 1e-6);
    // The real-world point is separate data and must not follow a change made to the drawing.
    EXPECT_EQ(*m.GetRealPoints(), DPoint2(0, 0));
}

TEST_F(LabelTest, LabelRecordVersionGates)
{
    CDrawLabel label({10, 20}, {1, 2}, Units(50), 3, u"north", 15, 1);
    label.SetAngleFixed(true);
    label.SetTextOffset({7, 8});
    // Written once in the current form; the older records below are made from these bytes by
    // editing them.
    const std::vector<BYTE> bytes = Store(label);

    CDrawLabel now;
    Load(now, bytes);
    EXPECT_TRUE(now.IsAngleFixed());
    EXPECT_EQ(now.GetTextOffset(), DPoint2(7, 8));
    EXPECT_EQ(now.GetText(), CString(u"north"));
    EXPECT_EQ(now.GetLabelField(), 3);
    EXPECT_EQ(now.GetAngle(), 15);

    // Before 269 the flag and the offset are not there.
    std::vector<BYTE> old = OlderTextRecord(bytes, 268);
    // The last 17 bytes are the flag (1) and the offset (two doubles, 16).
    old.resize(old.size() - 17);
    attr.version = 268;
    CDrawLabel v268;
    Load(v268, old);
    // The fields are absent, so the label must fall back to an angle that is not fixed and an
    // offset of zero, while the text before them is still read.
    EXPECT_FALSE(v268.IsAngleFixed());
    EXPECT_EQ(v268.GetTextOffset(), DPoint2(0, 0));
    EXPECT_EQ(v268.GetText(), CString(u"north"));
    EXPECT_EQ(rdoc.labelRecalcs, 0);
    const std::vector<BYTE> mid = OlderTextRecord(bytes, 270);
    attr.version = 270;
    CDrawLabel v270;
    Load(v270, mid);
    EXPECT_TRUE(v270.IsAngleFixed());
    // Of the three versions tried, only 270 asks for the labels to be computed again after
    // loading; 268 left the counter at 0, and 277 below leaves it at 1.
    EXPECT_EQ(rdoc.labelRecalcs, 1);
    const std::vector<BYTE> late = OlderTextRecord(bytes, 277);
    attr.version = 277;
    Load(v270, late);
    EXPECT_EQ(rdoc.labelRecalcs, 1);
}

TEST_F(LabelTest, MeasuringUsesPointsAndFixedAngles)
{
    CTextAttr pts;
    pts.m_size = 12;
    pts.m_sizeFactor = 0;
    CDrawLabel label({0, 0}, {0, 0}, pts, 0, u"ab", 0, 1);
    // The sign of the height depends on which of top and bottom is larger, so only its size is
    // compared.
    EXPECT_NEAR(std::fabs(label.GetTextRect().Height()), 12 * 1000000.0 / 72, 1e-6);
    label.SetAngleFixed(true);
    label.SetAngle(45);
    // SetAngle has no effect once the angle is fixed: the label keeps the 0 it was made with. Code
    // that wants another fixed angle has to set it first, as the line label tests below do.
    EXPECT_EQ(label.GetAngle(), 0);
    CDrawLabel empty({5, 5}, {0, 0}, pts, 0, u"", 0, 1);
    // Empty text gives an empty box at the origin, not one at the label's position (5, 5).
    EXPECT_EQ(empty.GetTextRect(), DRect(0, 0, 0, 0));
}

// The box is measured again only when something it is measured from changes;
// an attribute edited in place counts as a change.
TEST_F(LabelTest, TextBoxIsMeasuredAgainOnlyWhenItsInputsChange)
{
    CDrawLabel label({1000, 1000}, {0, 0}, Units(100), 0, u"abc", 0, 1);
    const DRect first = label.GetTextRect();
    // Taken after the first GetTextRect, so a measurement made for it is not charged to the
    // recalculation that follows.
    const int before = measure.calls;
    label.RecalcBounds();
    EXPECT_EQ(label.GetTextRect(), first);
    EXPECT_EQ(measure.calls, before);

    // The changes build on one another, as nothing is undone between them. The later ones write
    // straight through the attribute pointer, so no setter runs and the label has to notice by
    // comparing.
    const std::function<void()> changes[] = {
        [&] { label.SetLabelText(u"abcd"); },
        [&] { label.SetTextOffset({5, 0}); },
        [&] { label.SetPosition({1000, 1200}); },
        [&] { label.GetTextAttr()->m_size = 200; },
        [&] { label.GetTextAttr()->m_sizeFactor = 2.0; },
        [&] { label.GetTextAttr()->m_face = u"Courier"; },
        [&] { label.GetTextAttr()->m_style ^= CTextAttr::STYLE_ITALIC; },
        [&] { label.GetTextAttr()->m_align = CTextAttr::ALIGN_RIGHT | CTextAttr::ALIGN_BOTTOM; },
        [&] { label.GetTextAttr()->m_backColor = shr::Color4b(1, 2, 3, 255); },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        const int calls = measure.calls;
        changes[i]();
        label.GetTextRect();
        // Exactly one more call: none would mean a stale box, and two would mean that the setter
        // and the getter both measured.
        EXPECT_EQ(measure.calls, calls + 1) << "change " << i;
    }
    // The box follows the last change of text and size.
    const DRect r = label.GetTextRect();
    // Four characters at 10 units make 40, and the last size set was 200. The factor of 2.0 does
    // not double the height, as FixedMeasure uses it only to detect points.
    EXPECT_DOUBLE_EQ(r.Width(), 40.0);
    EXPECT_DOUBLE_EQ(std::fabs(r.Height()), 200.0);

    // Another measure installed measures afresh.
    FixedMeasure other;
    plotix::SetLabelTextMeasure(&other);
    label.GetTextRect();
    EXPECT_EQ(other.calls, 1);
    // The second measure is a local that is destroyed at the end of the body, before TearDown
    // runs, so the global pointer is moved off it here.
    plotix::SetLabelTextMeasure(&measure);
}

// A plain label is measured as made; a polyline label once, with the
// centred alignment it sets, its bounds those of that box.
TEST_F(LabelTest, LabelsAreMeasuredOnceAsMade)
{
    int calls = measure.calls;
    CDrawLabel plain({1000, 1000}, {0, 0}, Units(100), 0, u"abc", 0, 1);
    EXPECT_EQ(measure.calls, calls + 1);
    calls = measure.calls;
    plotix_ui::CDrawPlineLabel onLine({1000, 1000}, {0, 0}, Units(100), 0, u"abc", 0, 1);
    // The constructor changes the alignment, which would make a box measured earlier stale, so it
    // may measure only after that change.
    EXPECT_EQ(measure.calls, calls + 1);
    EXPECT_EQ(onLine.GetTextAttr()->m_align, CTextAttr::ALIGN_CENTER | CTextAttr::ALIGN_VCENTER);
    const DRect box = onLine.GetTextRect();
    EXPECT_EQ(measure.calls, calls + 1);
    // Cuts towards zero, in the way the box is turned into the whole-number bounds. Top and bottom
    // are sorted because either may be the larger.
    const auto whole = [](double v) { return static_cast<LONG>(v); };
    EXPECT_EQ(onLine.GetBounds(), CRect(whole(box.left), whole(std::min(box.top, box.bottom)), whole(box.right),
                                        whole(std::max(box.top, box.bottom))));
}

// A label made for a line's end leaves, once placed and given its text,
// the very state (every stored byte and the bounds) that setting up a new
// label one setter at a time does, with a tick of no length as well (the
// offset's zero keeps its sign).
TEST_F(LabelTest, LineEndLabelIsTheLabelSetUpOneSetterAtATime)
{
    using Label = plotix_ui::CDrawPlineLabel;
    for (bool atStart : {true, false})
        for (bool yLine : {true, false})
            for (double tick : {0.0, 250.0}) {
                SCOPED_TRACE(testing::Message() << atStart << yLine << tick);
                // The sign turns the tick offset round for the far end, so both ends are checked
                // with one formula.
                const double angle = yLine ? 0.0 : 30.0, sign = atStart ? 1.0 : -1.0;
                std::unique_ptr<CDrawPolyline> line(Line({{100, 50}, {600, 450}, {1000, 400}}));
                auto* slow = new Label({0, 0}, {0, 0}, Units(50), 0, CString(), 0.0, 1);
                slow->SetLinePosition(atStart ? Label::BeforeStart : Label::AtTheEnd);
                if (atStart)
                    slow->SetTextAlignRight();
                else
                    slow->SetTextAlignLeft();
                // The setter sequence is the reference: alignment, vertex, angle, fixed flag, then
                // offset. The angle is set before it is fixed.
                slow->SetAtVertex(0);
                slow->SetAngle(angle);
                slow->SetAngleFixed(true);
                DPoint2 offset = slow->GetTextOffset();
                if (yLine)
                    offset.x -= sign * tick;
                else
                    offset.y += sign * tick;
                slow->SetTextOffset(offset);
                // Built by the same steps from 0.0 as the offset above. With a tick of 0 the
                // subtraction gives 0.0, while a plain negation would give -0.0, which compares
                // equal but is stored as different bytes.
                DPoint2 given(0.0, 0.0);
                if (yLine)
                    given.x -= sign * tick;
                else
                    given.y += sign * tick;
                auto* fast = Label::ForLineEnd(Units(50), 1, atStart, angle, given);
                for (Label* label : {slow, fast}) {
                    label->PlaceOnPolyline(*line);
                    // The text is set after placing, as a caller would do, so the label has to
                    // bring its box up to date by itself. The blanks round the number check that
                    // both labels treat them alike.
                    label->SetLabelText(u"  12  ");
                }
                EXPECT_EQ(Store(*fast), Store(*slow));
                // Bounds and side vector are compared on their own, in addition to the stored
                // bytes.
                EXPECT_EQ(fast->GetBounds(), slow->GetBounds());
                EXPECT_EQ(fast->GetSideVector(), slow->GetSideVector());
                // Neither label was added to a line, so the test has to free both.
                delete slow;
                delete fast;
            }
}

// Placed again after its alignment changed and its line's end moved, a
// fixed-angle label at the end vertex is measured once, where it lands; one
// placed by its half width also measures its box where it was.
TEST_F(LabelTest, EndVertexLabelsAreMeasuredOnlyWhereTheyLand)
{
    for (bool fixed : {true, false}) {
        std::unique_ptr<CDrawPolyline> line(Line({{0, 0}, {1000, 0}}));
        auto* label = new plotix_ui::CDrawPlineLabel({0, 0}, {0, 0}, Units(50), 0, u"abc", 0, 1);
        label->SetLinePosition(plotix_ui::CDrawPlineLabel::AtTheEnd);
        label->SetAngle(fixed ? 30 : 0);
        label->SetAngleFixed(fixed);
        line->GetLabels().AddTail(label);
        line->UpdateLabels();
        // Changing the alignment makes the kept box stale, and moving the end vertex makes the
        // label move as well. Each alone would need a new measurement; the test counts how many
        // the two cost together.
        label->SetTextAlignLeft();
        line->GetLogicalPoints()[1] = DPoint2(2000, 0);
        const int calls = measure.calls;
        line->UpdateLabels();
        EXPECT_EQ(measure.calls, calls + (fixed ? 1 : 2)) << fixed;
        if (fixed) {
            EXPECT_EQ(label->GetPosition(), DPoint2(2000, 0));
            EXPECT_EQ(label->GetAngle(), 30);
        } else {
            // Three characters are 30 units wide, so the centre goes 15 past the end, which keeps
            // the text clear of the line.
            EXPECT_NEAR(label->GetPosition().x, 2000 + 15, 1e-9);  // half of 30 units of text beyond the end
        }
    }
}

TEST_F(LabelTest, RotatedBoundsHoldTheDrawnTextAlsoWithAnOffset)
{
    CDrawLabel label({1000, 1000}, {0, 0}, Units(100), 0, u"abcdefghij", 90, 1);  // 100 x 100
    // The offset shifts the centre of the turn. Bounds that turned the text about the bare
    // position would miss the drawn text by hundreds of units.
    label.SetTextOffset({300, 0});
    label.RecalcBounds();
    // The drawn box: the text rectangle turned about anchor + offset.
    DPoint2 corners[4];
    label.GetTextRect().GetCorners(corners);
    label.GetTextMatrix().Transform(corners, corners, 4);
    const CRect b = label.GetBounds();
    for (const DPoint2& c : corners) {
        // The bounds are whole numbers and the corners are not, so one unit of slack is allowed on
        // every side.
        EXPECT_GE(c.x, b.left - 1);
        EXPECT_LE(c.x, b.right + 1);
        EXPECT_GE(c.y, b.top - 1);
        EXPECT_LE(c.y, b.bottom + 1);
    }
    // The turn is about (1300, 1000): the box keeps that corner.
    EXPECT_TRUE(b.PtInRect(CPoint(1300, 1000)) || b.left == 1300 || b.right == 1300);
}

TEST_F(LabelTest, SymbolLabelOffsetsAndRescale)
{
    CMarkerAttr attr;
    attr.m_size = 0;
    auto* symbol = new CDrawMarker({100, 100}, {0, 0}, attr, 1);
    rdoc.list.AddTail(symbol);
    auto* label = new CDrawMarkLabel({100, 100}, {0, 0}, Units(10), 0, u"x", 1, 0);
    label->SetOffset(10, 20);
    symbol->GetLabels().AddTail(label);
    symbol->UpdateLabels();
    // The y part of the offset is subtracted: (100 + 10, 100 - 20) = (110, 80).
    EXPECT_EQ(label->GetPosition(), DPoint2(110, 80));
    label->SetBasePoint({0, 0});
    // Setting the base point places the label at once, with no call to UpdateLabels.
    EXPECT_EQ(label->GetPosition(), DPoint2(10, -20));  // the same direction as the offset above

    CDrawMarkLabel r({0, 0}, {0, 0}, Units(10), 0, u"x", 1, 0);
    r.SetOffset(1000, 0);
    r.RescaleStyleSizes(1000);
    // The offset counts as a style size and is multiplied: 1000 * 1000 = 1000000, with the zero
    // left at zero.
    EXPECT_EQ(r.GetOffset(), DPoint2(1000000, 0));
}

// One line with a label position from 0 to 4, and the point and angle in degrees expected for it.
struct PlaceCase {
    std::vector<DPoint2> line;
    int position;
    DPoint2 point;
    double angle;
};

TEST_F(LabelTest, PolylinePlacementRules)
{
    // On the level line the five positions are, in order, 100 before the start, 100 after it, the
    // middle, 100 before the end and 100 past it. The middle is found by length along the line:
    // the bent one is 100 + 300 = 400 long, so 200 falls 100 up its second part, at (100, 100)
    // with an angle of 90.
    const std::vector<PlaceCase> cases = {
        {{{0, 0}, {1000, 0}}, 2, {500, 0}, 0},
        {{{0, 0}, {1000, 0}}, 3, {900, 0}, 0},
        {{{0, 0}, {1000, 0}}, 4, {1100, 0}, 0},
        {{{0, 0}, {1000, 0}}, 1, {100, 0}, 0},
        {{{0, 0}, {1000, 0}}, 0, {-100, 0}, 0},
        {{{0, 0}, {300, 400}}, 0, {-60, 80}, -53.130102354},
        {{{0, 0}, {300, 400}}, 1, {60, 80}, -53.130102354},
        {{{0, 0}, {-300, 400}}, 1, {60, -80}, 53.130102354},
        {{{0, 0}, {0, 500}}, 2, {0, 250}, 90},
        {{{0, 0}, {100, 0}, {100, 300}}, 2, {100, 100}, 90},
    };
    for (const PlaceCase& c : cases) {
        std::unique_ptr<CDrawPolyline> line(Line(c.line));
        DPoint2 p;
        double angle = 0;
        line->GetLabelPlacement(0, c.position, 0, 100, 10, p, angle, false);
        EXPECT_NEAR(p.x, c.point.x, 1e-6) << c.position;
        EXPECT_NEAR(p.y, c.point.y, 1e-6) << c.position;
        EXPECT_NEAR(angle, c.angle, 1e-6) << c.position;
    }
    // A fixed angle at the ends: the vertex itself, the angle as given.
    std::unique_ptr<CDrawPolyline> line(Line({{0, 0}, {1000, 0}}));
    DPoint2 p;
    // The angle goes in as well as out: with the last argument true it must come back untouched,
    // and the usual distance of 100 past the end is dropped.
    double angle = 30;
    line->GetLabelPlacement(0, 4, 0, 100, 10, p, angle, true);
    EXPECT_EQ(p, DPoint2(1000, 0));
    EXPECT_EQ(angle, 30);
}

TEST_F(LabelTest, PolylineLabelSidesAndExtents)
{
    auto* line = Line({{0, 0}, {1000, 0}});
    rdoc.list.AddTail(line);
    auto* label = new plotix_ui::CDrawPlineLabel({0, 0}, {0, 0}, Units(50), 0, u"abcdefghijklmnopqrst", 0, 1);
    EXPECT_EQ(label->GetTextAttr()->m_align, 0x204);
    // The defaults are side 1 and position 2, the middle of the line, which is why the first
    // update lands on (500, 0).
    EXPECT_EQ(label->GetOffsetSide(), 1);
    EXPECT_EQ(label->GetLinePosition(), 2);
    line->GetLabels().AddTail(label);
    line->UpdateLabels();
    EXPECT_EQ(label->GetPosition(), DPoint2(500, 0));

    label->SetOffsetSide(plotix_ui::CDrawPlineLabel::SideAbove);
    // Choosing a side places the label again at once, 50 units across the line. Above means the
    // smaller y, and the place along the line stays the same.
    EXPECT_NEAR(label->GetPosition().y, -50, 1e-9);
    EXPECT_NEAR(label->GetPosition().x, 500, 1e-9);
    label->SetOffsetSide(plotix_ui::CDrawPlineLabel::SideBelow);
    EXPECT_NEAR(label->GetPosition().y, 50, 1e-9);

    label->PlaceFromExtents(plotix_ui::CDrawPlineLabel::ExtRight);
    // The angle given here must be lost: a label placed from the extents is set level again by the
    // update.
    label->SetAngle(20);
    line->UpdateLabels();
    const CRect b = line->RecalcLineBounds();
    // The text is 20 characters or 200 units wide and centred, so its middle stands 100 to the
    // right of the bounds, with its left edge touching them.
    EXPECT_EQ(label->GetPosition(), DPoint2(b.right + 100, (b.top + b.bottom) / 2));
    EXPECT_EQ(label->GetAngle(), 0);

    // Loaded from an older file: reset and placed again after loading.
    const std::vector<BYTE> bytes = Store(*label);
    // The version is set on the document, not on attr, so the bytes are still read in their
    // current form and only the reset for older files is triggered.
    rdoc.loadedVersion = 276;
    plotix_ui::CDrawPlineLabel back;
    Load(back, bytes);
    EXPECT_EQ(back.GetPosition(), DPoint2(0, 0));
    EXPECT_EQ(back.GetLineAnchor(), DPoint2(0, 0));
    EXPECT_EQ(rdoc.labelRecalcs, 1);
}

}  // namespace

// A transformation with recalculation takes the bounds once, after placing
// the labels again: the same points, label places and bounds as taking the
// bounds, placing the labels and taking the bounds again.
TEST_F(LabelTest, TransformAllPlacesLabelsThenBoundsAsBeforeAndAfterPlacing)
{
    // Called once for each list, so both start from equal but separate objects and neither run can
    // affect the other.
    auto build = [&](CDisplayList& list) {
        const std::vector<std::vector<DPoint2>> shapes = {
            {{0, 0}, {1000, 0}}, {{-300, 200}, {400, 900}, {1200, -50}}, {{5, 5}, {5, 800}}};
        int k = 0;
        for (const auto& pts : shapes) {
            CDrawPolyline* line = Line(pts, 1, 40 * k);
            for (int position : {0, 2, 4}) {
                auto* label =
                    new plotix_ui::CDrawPlineLabel({0, 0}, {0, 0}, Units(30 + 10 * k), 0, u"label text", 0, 1);
                label->SetLinePosition(position);
                if (position == 2) label->SetOffsetSide(plotix_ui::CDrawPlineLabel::SideAbove);
                // One label is placed from the extents, so its place depends on the bounds of the
                // line and would show it if they were out of date at that moment.
                if (k == 2 && position == 4) label->PlaceFromExtents(plotix_ui::CDrawPlineLabel::ExtTop);
                label->SetTextOffset(DPoint2(7.5 * k, -3.25));
                line->GetLabels().AddTail(label);
            }
            line->UpdateLabels();
            line->RecalcBounds();
            list.AddTail(line);
            ++k;
        }
        // A line without labels takes the path that skips the second round of placing and bounds.
        list.AddTail(Line({{10, 10}, {20, 30}}));  // no labels
    };
    CDisplayList ours, theirs;
    build(ours);
    build(theirs);
    DMat2 m;
    m.PostRotate(0.3);
    // The scale differs in x and y, so lengths and angles both change and the labels cannot simply
    // be moved along with their lines.
    m.PostScale(1.75, 0.6);
    m.PostTranslate(1234.5, -987.25);
    ours.TransformAll(m, true, false);
    for (POSITION pos = theirs.GetHeadPosition(); pos;) {
        CDrawObject* obj = theirs.GetNext(pos);
        obj->Transform(m);
        obj->RecalcBounds();
        // The long way round serves as the reference: bounds, then labels, then bounds again,
        // because the labels have moved since the first pass.
        if (!obj->GetLabels().IsEmpty()) {
            obj->UpdateLabels();
            obj->RecalcBounds();
        }
        obj->RecalcMeasures();
    }
    for (POSITION a = ours.GetHeadPosition(), b = theirs.GetHeadPosition(); a && b;) {
        CDrawObject* x = ours.GetNext(a);
        CDrawObject* y = theirs.GetNext(b);
        EXPECT_EQ(x->GetBounds(), y->GetBounds());
        ASSERT_EQ(x->GetPointCount(), y->GetPointCount());
        // Compared without a tolerance: both ways apply the same matrix to the same numbers, so
        // any difference means that a step was added, left out or reordered.
        for (int i = 0; i < x->GetPointCount(); ++i) EXPECT_EQ(x->GetLogicalPoints()[i], y->GetLogicalPoints()[i]);
        ASSERT_EQ(x->GetLabels().GetCount(), y->GetLabels().GetCount());
        for (POSITION la = x->GetLabels().GetHeadPosition(), lb = y->GetLabels().GetHeadPosition(); la && lb;) {
            auto* p = static_cast<CDrawLabel*>(x->GetLabels().GetNext(la));
            auto* q = static_cast<CDrawLabel*>(y->GetLabels().GetNext(lb));
            EXPECT_EQ(p->GetPosition(), q->GetPosition());
            EXPECT_EQ(p->GetAngle(), q->GetAngle());
            EXPECT_EQ(p->GetBounds(), q->GetBounds());
            // The text box is compared besides the bounds, as a box left over from before the move
            // could be hidden by the rounding to whole numbers.
            EXPECT_EQ(p->GetTextRect(), q->GetTextRect());
        }
    }
}
