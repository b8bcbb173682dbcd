// The multi-line text object: bounds in logical units, its record and the
// version gates, transforms, the legacy flip repair, the whole-text
// properties, editing, creation and the anchor's real coordinates.
#include "ObjectFakes.h"
#include "objects/DrawMText.h"
#include "objects/GraphicsPX.h"

#include <commonlib/MathConst.h>
#include <positionlib/CoordinateSystem.h>
#include <vtrender/Image.h>

#include <cmath>

namespace {

using objtest::Bytes;
using objtest::Store;

// The post-load queue, the loaded version and the current layer.
class MTextDocument : public objtest::FakeDocument {
public:
    int GetLoadedFileVersion() const override { return loadedVersion; }
    // Only counts the request and leaves the matrix as it is, so a test sees that the repair was
    // queued but not what it would do.
    void QueueMTextMatrixFix() override { ++matrixFixes; }
    int GetCurrentLayerId() const override { return currentLayer; }
    // Lies above the repair gate, so a test that wants the fix queued must lower it before
    // loading.
    int loadedVersion = 284;
    int matrixFixes = 0;
    int currentLayer = 1;
};

// Remembers the repaints it was asked for.
class MTextView : public objtest::FakeView {
public:
    // Keeps the rectangle and its margin in call order and drops the flag between them.
    void InvalidateLogicalRect(const CRect& r, bool, int margin) override { invalidated.emplace_back(r, margin); }
    void SetModifiedAndUpdate(const CRect*) override { ++modified; }
    void UpdateWindow() override { ++windowUpdates; }
    std::vector<std::pair<CRect, int>> invalidated;
    int modified = 0;
    int windowUpdates = 0;
};

// The services of a program with a document open.
class MTextAttrServices : public objtest::FakeAttrServices {
public:
    bool HasDocument() const override { return true; }
};

// Puts its own services, document and view in place for one test at a time. All three are members,
// so counters and lists start fresh with each test, and the registered pointers stay valid until
// the fixture goes.
class MTextTest : public objtest::ObjectTest {
protected:
    void SetUp() override
    {
        // The base comes first so that the three registrations after it have the last word over
        // anything it registers itself.
        objtest::ObjectTest::SetUp();
        plotix::SetAttrServices(&mattr);
        objsvc::SetDocument(&mdoc);
        objsvc::SetView(&mview);
    }
    void TearDown() override
    {
        // An editor set by a test may capture that test's locals by reference, as the one in
        // EditingAndCreation does with its list of calls. Those locals are gone by now, so the
        // callback must not stay behind.
        tlx::SetEditor(nullptr);
        objtest::ObjectTest::TearDown();
    }
    // Left-top aligned text of one size.
    static plotix::MtxArrayLegacy Text(const CString& s, double size = 12.0)
    {
        // Opaque blue: WholeTextPropertiesAndTheirUndo reads this colour, the face and the default
        // size back.
        plotix::MtxArrayLegacy t(s, u"DejaVu Sans", size, shr::Color4b(0, 0, 255), 0, 4);
        return t;
    }
    // A record written field by field, with the flip flag and matrix given.
    static Bytes Record(const plotix::MtxArrayLegacy& text, const DMat2& matrix, DWORD flip)
    {
        // Serves only for the common part of the record. Its own Serialize is bypassed because the
        // fields after that part must take the flip flag given by the caller.
        CDrawMText obj(DPoint2(1000, 2000), DPoint2(1, 2), &text);
        obj.m_Matrix = matrix;
        return Store([&](CArchive& ar) {
            obj.CDrawObject::Serialize(ar);
            // The order is the record's: anchor, text rectangle, flip flag, real point, then the
            // text. The rectangle 1, 2, 3, 4 is made up and does not match the block the text
            // measures to.
            ar << 1000.0 << 2000.0 << DRect(1, 2, 3, 4) << flip << 1.0 << 2.0;
            plotix::MtxArrayLegacy(text).Serialize(ar);
        });
    }

    MTextAttrServices mattr;
    MTextDocument mdoc;
    MTextView mview;
};

TEST_F(MTextTest, BoundsAreThePointBlockInLogicalUnitsThroughTheMatrix)
{
    // An inch is 1,000,000 logical units and 72 points, which gives about 13888.89 units for a
    // point.
    const double k = 1000000.0 / 72.0;
    EXPECT_DOUBLE_EQ(kMTextLogicalPerPoint, 13888.888888888889);

    plotix::MtxArrayLegacy text = Text(u"Ab\nC");
    CDrawMText obj(DPoint2(1000, 2000), DPoint2(), &text);
    const shr::Box2d block = text.GetBounds();
    const DRect& r = obj.GetTextRect();
    EXPECT_NEAR(r.Width(), block.Width() * k, 1e-6);
    // Only the size is compared, because the rectangle may hold its top and bottom in either
    // order. The check of the top edge takes the smaller of the two for the same reason.
    EXPECT_NEAR(std::fabs(r.Height()), block.Height() * k, 1e-6);
    EXPECT_DOUBLE_EQ(r.left, 1000);
    EXPECT_DOUBLE_EQ(std::min(r.top, r.bottom), 2000);  // top-aligned at the anchor
    // The integer bounds come from rounding the far edges to the nearest unit, not from cutting
    // them off.
    EXPECT_EQ(obj.GetBounds(), CRect(1000, 2000, static_cast<int>(std::lround(1000 + r.Width())),
                                     static_cast<int>(std::lround(2000 + std::fabs(r.Height())))));

    // A block 36 points high is half an inch high.
    plotix::MtxArrayLegacy tall = Text(u"X", 10.0);
    // Block height per point of text size, measured at size 10. Dividing 36 by it gives the size
    // whose block is 36 points high, provided height grows in proportion to size; the assertion
    // below confirms that before anything relies on it.
    const double unit = tall.GetBounds().Height() / 10.0;
    tall = Text(u"X", 36.0 / unit);
    ASSERT_NEAR(tall.GetBounds().Height(), 36.0, 1e-9);
    CDrawMText half(DPoint2(0, 0), DPoint2(), &tall);
    // 36 points x 1,000,000 / 72 = 500,000 units.
    EXPECT_NEAR(std::fabs(half.GetTextRect().Height()), 500000.0, 1e-6);

    // An empty text is the anchor grown to 2 x 2.
    CDrawMText empty(DPoint2(1000, 2000), DPoint2(), nullptr);
    // A null text is accepted and leaves no block to measure, so the anchor 1000, 2000 grows by
    // one unit on each side.
    EXPECT_EQ(empty.GetBounds(), CRect(999, 1999, 1001, 2001));

    // A quarter turn about the anchor swaps width and height.
    DMat2 turn;
    // The steps apply in the order written: anchor to the origin, turn, and back. Without the two
    // shifts the text would swing about the logical origin.
    turn.PostTranslate(-1000, -2000);
    turn.PostRotate(shr::PI / 2);
    turn.PostTranslate(1000, 2000);
    const CRect before = obj.GetBounds();
    // The bounds read next already follow the new matrix, with no separate recalculation by the
    // caller.
    obj.SetMatrix(turn, 0);
    // One unit of slack, because the edges are rounded to whole units before and after the turn.
    EXPECT_NEAR(obj.GetBounds().Width(), before.Height(), 1);
    EXPECT_NEAR(obj.GetBounds().Height(), before.Width(), 1);
}

TEST_F(MTextTest, RecordRoundTripAndTheMatrixRepairGate)
{
    plotix::MtxArrayLegacy text = Text(u"Hello\nWorld", 20);
    text.m_backColor = shr::Color4b(1, 2, 3, 4);
    CDrawMText obj(DPoint2(1000, 2000), DPoint2(5, 6), &text);
    obj.SetLayer(2);
    // Stored once and loaded under several versions, so the differences below come from the
    // document's loaded version and not from the bytes.
    const Bytes bytes = Store([&](CArchive& ar) { obj.Serialize(ar); });

    struct Case {
        int loaded;
        int fixes;
    };
    // Versions below 277 ask for one matrix repair, later ones for none. 276 and 277 are the two
    // sides of the gate, and 240 shows that it has no lower edge nearby.
    for (const Case c : {Case{276, 1}, Case{277, 0}, Case{240, 1}}) {
        mdoc.loadedVersion = c.loaded;
        mdoc.matrixFixes = 0;
        CDrawMText back;
        objtest::LoadWithoutError(bytes, [&](CArchive& ar) { back.Serialize(ar); });
        EXPECT_EQ(mdoc.matrixFixes, c.fixes) << c.loaded;
        EXPECT_EQ(back.GetAnchorPoint(), DPoint2(1000, 2000));
        EXPECT_EQ(*back.GetRealPoints(), DPoint2(5, 6));
        EXPECT_EQ(back.GetTextArray().GetText(), CString(u"Hello\nWorld"));
        EXPECT_EQ(back.GetTextArray().m_backColor, text.m_backColor);
        EXPECT_EQ(back.GetLayer(), 2);
        EXPECT_EQ(back.Type(), VTOBJ_MTTEXT);
        EXPECT_EQ(back.GetAttrFlags(), ATTR_MTTEXT);
        EXPECT_EQ(back.GetHelpId(), 69338u);
        EXPECT_EQ(back.GetBounds(), obj.GetBounds()) << "bounds computed again after loading";
    }

    // A record cut anywhere in its fields or text fails as an archive error.
    for (std::size_t cut : {bytes.size() - 1, bytes.size() - 30, bytes.size() / 2}) {
        const Bytes part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        // A cause of -1 means that no archive error was raised, so any other value will do here.
        EXPECT_NE(objtest::LoadCause<CDrawMText>(part), -1) << cut;
    }

    // Clones copy the text, both anchors, the block and the flip flag.
    std::unique_ptr<CDrawObject> copy(obj.Clone());
    auto* mt = dynamic_cast<CDrawMText*>(copy.get());
    // Has to stop the test, since the pointer is dereferenced from here on.
    ASSERT_NE(mt, nullptr);
    EXPECT_EQ(mt->GetTextArray().GetText(), obj.GetTextArray().GetText());
    EXPECT_EQ(mt->GetTextArray().m_backColor, text.m_backColor);
    EXPECT_EQ(mt->GetTextRect(), obj.GetTextRect());
    EXPECT_EQ(*mt->GetRealPoints(), DPoint2(5, 6));
}

TEST_F(MTextTest, DrawingRepairsAFlippedLegacyMatrixOnce)
{
    // Maps y to 4000 - y, so the anchor's y of 2000 stays where it is although the text is
    // mirrored.
    DMat2 flipped(1, 0, 0, -1, 0, 4000);
    mdoc.loadedVersion = 270;
    CDrawMText obj;
    // The flag comes from the record. Loading keeps it and the matrix as stored; the repair waits
    // for the first real draw.
    objtest::LoadWithoutError(Record(Text(u"Old"), flipped, 1), [&](CArchive& ar) { obj.Serialize(ar); });
    EXPECT_TRUE(obj.HasLegacyFlip());

    vtd::Image image(64, 64);
    GraphicsPX g(image, nullptr);
    // Hidden objects are not drawn, so not repaired either.
    obj.SetVisible(false);
    obj.Draw(g);
    EXPECT_TRUE(obj.HasLegacyFlip());
    obj.SetVisible(true);
    const shr::Mat3d before = g.GetTransform();
    obj.Draw(g);
    EXPECT_FALSE(obj.HasLegacyFlip());
    // The old matrix followed by a mirror in y: -(4000 - y) = y - 4000. The scale turns from -1 to
    // 1 and the shift from 4000 to -4000.
    EXPECT_EQ(obj.m_Matrix, DMat2(1, 0, 0, 1, 0, -4000));
    EXPECT_EQ(std::memcmp(&before, &g.GetTransform(), sizeof before), 0) << "the transform is restored";
    // Drawing again must change nothing. Without the cleared flag as a guard, a second mirror
    // would bring back -1 and 4000.
    obj.Draw(g);
    EXPECT_EQ(obj.m_Matrix, DMat2(1, 0, 0, 1, 0, -4000));

    // A flag without a flipping matrix stays until such a matrix appears.
    CDrawMText plain;
    objtest::LoadWithoutError(Record(Text(u"Old"), DMat2(), 1), [&](CArchive& ar) { plain.Serialize(ar); });
    // The identity has a y scale of 1, so there is nothing to mirror and the flag is not used up.
    plain.Draw(g);
    EXPECT_TRUE(plain.HasLegacyFlip());
    EXPECT_EQ(plain.m_Matrix, DMat2());
}

TEST_F(MTextTest, TransformsMoveTheAnchorAndTurnTheText)
{
    plotix::MtxArrayLegacy text = Text(u"Turn");
    CDrawMText obj(DPoint2(1000, 2000), DPoint2(), &text);
    DMat2 move;
    move.PostTranslate(300, -50);
    // A pure shift goes into the anchor alone, 1000 + 300 and 2000 - 50, and the matrix stays the
    // identity.
    obj.Transform(move);
    EXPECT_EQ(obj.GetAnchorPoint(), DPoint2(1300, 1950));
    EXPECT_EQ(obj.m_Matrix, DMat2());
    // Gives the text a scale of 2 about its anchor, so that the next transform has an existing
    // matrix to combine with instead of an identity.
    obj.m_Matrix.PostTranslate(-1300, -1950);
    obj.m_Matrix.PostScale(2, 2);
    obj.m_Matrix.PostTranslate(1300, 1950);

    // 30 degrees about another point: the anchor turns with it, the text
    // keeps its size and turns by 30 degrees about the new anchor.
    DMat2 turn;
    turn.PostTranslate(-500, -500);
    turn.PostRotate(shr::PI / 6);
    turn.PostTranslate(500, 500);
    obj.Transform(turn);
    const DPoint2 a = turn.Transform(DPoint2(1300, 1950));
    EXPECT_NEAR(obj.GetAnchorPoint().x, a.x, 1e-9);
    EXPECT_NEAR(obj.GetAnchorPoint().y, a.y, 1e-9);
    DPoint2 scale;
    double angle = 0;
    // Scale and angle keep their initial values if this fails, so the checks after it would mean
    // nothing. The null arguments are parts that are not asked for.
    ASSERT_TRUE(obj.m_Matrix.Decompose(nullptr, &scale, &angle, nullptr));
    EXPECT_NEAR(scale.x, 2, 1e-9);
    EXPECT_NEAR(scale.y, 2, 1e-9);
    EXPECT_NEAR(angle, shr::PI / 6, 1e-9);
    // The matrix must hold the new anchor still. The anchor has already been moved by the turn, so
    // a matrix that moved it too would apply the shift twice.
    const DPoint2 fixed = obj.m_Matrix.Transform(obj.GetAnchorPoint());
    EXPECT_NEAR(fixed.x, a.x, 1e-6);
    EXPECT_NEAR(fixed.y, a.y, 1e-6);
}

TEST_F(MTextTest, WholeTextPropertiesAndTheirUndo)
{
    plotix::MtxArrayLegacy text = Text(u"abc");
    // Styling the first character is enough for GetTextStyle to answer italic; the other two are
    // left alone.
    text[0].m_style = tlx::CMTXElement::STYLE_ITALIC;
    CDrawMText obj(DPoint2(0, 0), DPoint2(), &text);
    EXPECT_EQ(obj.GetTextColor(), RGB(0, 0, 255));
    EXPECT_EQ(obj.GetTextStyle(), DWORD(tlx::CMTXElement::STYLE_ITALIC));
    EXPECT_EQ(obj.GetTextSize(), 12.0);
    EXPECT_EQ(obj.GetTextFace(), CString(u"DejaVu Sans"));
    EXPECT_EQ(obj.GetTextOpacity(), 1.0);

    obj.SetTextOpacity(0.5);
    // 0.5 x 255 = 127.5, rounded up to 128. Reading the opacity back therefore gives 128 / 255,
    // about 0.502, and not 0.5.
    for (INT_PTR i = 0; i < 3; ++i) EXPECT_EQ(obj.GetTextArray()[i].m_color.a, 128);
    EXPECT_NEAR(obj.GetTextOpacity(), 128 / 255.0, 1e-12);
    // Values outside 0 to 1 are clamped: 7 ends as 255, and the -1 further down as 0.
    obj.SetTextOpacity(7.0);
    EXPECT_EQ(obj.GetTextArray()[2].m_color.a, 255);
    // The alpha is already 255 here, so this shows that NaN does not make the text transparent,
    // not whether it is ignored or taken as full opacity.
    obj.SetTextOpacity(NAN);
    EXPECT_EQ(obj.GetTextArray()[2].m_color.a, 255);
    obj.SetTextOpacity(-1);
    EXPECT_EQ(obj.GetTextArray()[2].m_color.a, 0);
    // The alpha was 0 just before and is 255 afterwards: a COLORREF carries no alpha, so setting
    // the colour makes the text opaque again. A caller wanting both must set the opacity last.
    obj.SetTextColor(RGB(10, 20, 30));
    EXPECT_EQ(obj.GetTextArray()[2].m_color, shr::Color4b(10, 20, 30, 255));

    const CRect small = obj.GetBounds();
    obj.SetTextSize(24);
    EXPECT_GT(obj.GetBounds().Height(), small.Height()) << "laid out again";
    obj.SetTextStyle(tlx::CMTXElement::STYLE_BOLD);
    obj.SetTextFace(u"Serif");
    for (INT_PTR i = 0; i < 3; ++i) {
        EXPECT_EQ(obj.GetTextArray()[i].m_size, 24);
        EXPECT_EQ(obj.GetTextArray()[i].m_style, DWORD(tlx::CMTXElement::STYLE_BOLD));
        EXPECT_EQ(obj.GetTextArray()[i].m_face, CString(u"Serif"));
    }

    // An empty text answers the defaults of a character.
    CDrawMText empty;
    EXPECT_EQ(empty.GetTextSize(), tlx::CMTXElement().m_size);
    EXPECT_EQ(empty.GetTextOpacity(), 1.0);
    // There is no character to change, so the call only has to return.
    empty.SetTextOpacity(0.5);

    objtest::FakeUndoStep step;
    obj.RecordTextEditUndo(&step);
    // The order counts in this comparison. EditContent is expected to record the same four
    // entries.
    EXPECT_EQ(step.Kinds(), (std::vector<std::string>{"xform", "field", "dataattrs", "mtext"}));
    // A null step is allowed and means that nothing is recorded.
    obj.RecordTextEditUndo(nullptr);

    objtest::FakeInspector inspector;
    obj.FillPropertySections(inspector, mdoc.list);
    EXPECT_EQ(inspector.sections, (std::vector<PropertySection>{PropertySection::TextItem,
                                                                 PropertySection::MultiLineText}));
}

TEST_F(MTextTest, EditingAndCreation)
{
    plotix::MtxArrayLegacy text = Text(u"ab");
    // The pointer is not freed here, because the document's display list holds the object.
    CDrawMText* obj = CreateMTextObject(DPoint2(1000, 2000), DPoint2(1, 2), text);
    EXPECT_EQ(obj->GetLayer(), 1);
    EXPECT_EQ(mdoc.list.Find(obj) != nullptr, true);
    // One creation opens exactly one undo step; an edit uses a different code.
    EXPECT_EQ(mdoc.undoCodes, std::vector<int>{7312});
    ASSERT_EQ(mview.invalidated.size(), 1u);
    EXPECT_EQ(mview.invalidated[0].first, obj->GetBounds());
    // The repaint margin is a tenth of the bounds' width, in integer division.
    EXPECT_EQ(mview.invalidated[0].second, obj->GetBounds().Width() / 10);
    EXPECT_EQ(mview.modified, 1);
    EXPECT_EQ(mview.windowUpdates, 1);

    // The layer is read from the document at the moment of creation, so the first object stays on
    // layer 1.
    mdoc.currentLayer = 3;
    CDrawMText* other = CreateMTextObject(DPoint2(0, 0), DPoint2(), text);
    EXPECT_EQ(other->GetLayer(), 3);

    // A cancelled edit changes nothing but its step; an accepted one takes
    // the edited copy and repaints old and new bounds.
    tlx::SetEditor([](tlx::CMTXArray&, const CString&, int, bool) { return false; });
    obj->EditContent(0);
    EXPECT_EQ(obj->GetTextArray().GetText(), CString(u"ab"));
    // The step is opened before the editor answers, so it is there even after a cancel.
    EXPECT_EQ(mdoc.undoCodes.back(), 7304);
    EXPECT_TRUE(mdoc.updates.empty());

    const CRect before = obj->GetBounds();
    std::vector<std::pair<CString, int>> calls;
    tlx::SetEditor([&calls](tlx::CMTXArray& t, const CString& face, int options, bool) {
        calls.emplace_back(face, options);
        tlx::MTXDefaultFont f;
        f.height = 40;
        // Keeps the alignment of the edited text, so that only its content and size change.
        f.legacyAlignment = t.GetAlignment();
        t.SetText(u"a much longer text", f);
        return true;
    });
    obj->EditContent(0);
    // One call in all: the cancelled edit went to the earlier editor, which does not write to this
    // list.
    EXPECT_EQ(calls, (std::vector<std::pair<CString, int>>{{u"Symbol", 3}}));
    EXPECT_EQ(obj->GetTextArray().GetText(), CString(u"a much longer text"));
    EXPECT_EQ(mdoc.steps.back()->Kinds(), (std::vector<std::string>{"xform", "field", "dataattrs", "mtext"}));
    ASSERT_EQ(mdoc.updates.size(), 1u);
    CRect both;
    both.UnionRect(before, obj->GetBounds());
    // A single repaint covers both rectangles, so no part of the old text is left on screen where
    // the new one does not reach.
    EXPECT_EQ(mdoc.updates[0], both);
    EXPECT_GT(obj->GetBounds().Width(), before.Width());
}

TEST_F(MTextTest, TheAnchorsRealCoordinates)
{
    plotix::MtxArrayLegacy text = Text(u"ab");
    CDrawMText obj(DPoint2(1000, 2000), DPoint2(), &text);
    // Halves both coordinates, so 1000, 2000 becomes 500, 1000. The result of 1 is the number of
    // points converted.
    mdoc.calib.toWorld.PostScale(0.5, 0.5);
    EXPECT_EQ(obj.LogicalToReal(mdoc.calib), 1);
    EXPECT_EQ(*obj.GetRealPoints(), DPoint2(500, 1000));
    // Makes the fake refuse the anchor's x of 1000. The call then reports no point converted and
    // marks the object.
    mdoc.calib.failX = 1000;
    EXPECT_EQ(obj.LogicalToReal(mdoc.calib), 0);
    EXPECT_EQ(obj.GetStatus(), 3);

    // Points set with a step record the old anchor first.
    objtest::FakeUndoStep step;
    const DPoint2 logical(10, 20), real(30, 40);
    obj.SetPoints(&logical, &real, 1, &step);
    EXPECT_EQ(step.Kinds(), std::vector<std::string>{"coords"});
    EXPECT_EQ(obj.GetAnchorPoint(), logical);
    EXPECT_EQ(*obj.GetRealPoints(), real);
    EXPECT_EQ(obj.GetBounds().left, 10);

    // Corners: the bounds' left-top and right-bottom in world coordinates.
    mdoc.toWorld.PostScale(2, 2);
    DPoint2 minX, maxX, minY, maxY;
    obj.GetCornerPoints(minX, maxX, minY, maxY);
    const CRect b = obj.GetBounds();
    // minX and minY are both the left-top corner and maxX is the right-top one, so the left-bottom
    // corner is not among the answers.
    EXPECT_EQ(minX, DPoint2(2.0 * b.left, 2.0 * b.top));
    EXPECT_EQ(maxX, DPoint2(2.0 * b.right, 2.0 * b.top));
    EXPECT_EQ(minY, DPoint2(2.0 * b.left, 2.0 * b.top));
    EXPECT_EQ(maxY, DPoint2(2.0 * b.right, 2.0 * b.bottom));

    // Projection moves both anchors; a point it cannot take marks the object.
    const PositionLib::CoordinateSystemTransformer tr(PositionLib::CoordinateSystem(u"EPSG:4326"),
                                                      PositionLib::CoordinateSystem(u"EPSG:32632"));
    // 10 degrees east lies just east of zone 32's central meridian of 9 degrees, so the easting
    // comes out somewhat above 500,000. The limit of 400,000 is there to tell it from an
    // unprojected 10.
    const DPoint2 lonLat(10, 45);
    obj.SetPoints(&lonLat, &lonLat, 1, nullptr);
    obj.Project(tr);
    // The 3 left by the failed conversion above must be gone by now.
    EXPECT_EQ(obj.GetStatus(), 0);
    EXPECT_GT(obj.GetRealPoints()->x, 400000);
    EXPECT_EQ(obj.GetAnchorPoint(), *obj.GetRealPoints());
    // A latitude of 1000 degrees is far outside the range of 90, so the projection has no result
    // for it.
    const DPoint2 bad(10, 1000);
    obj.SetPoints(&bad, &bad, 1, nullptr);
    obj.Project(tr);
    EXPECT_EQ(obj.GetStatus(), 3);
}

}  // namespace
