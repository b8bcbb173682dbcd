// The object base, polylines and polygons: construction, attributes,
// bounds, measures, splines and reshape, islands and the clipper bridge.
#include "ObjectFakes.h"
#include "objects/DrawSupport.h"
#include "objects/DrawMarker.h"
#include "objects/GraphicsPX.h"

#include <plvc/LibraryState.h>
#include <plvc/LineStyleTable.h>
#include <shapemath/GpcPolygon.h>
#include <vtrender/Image.h>

#include <climits>

using namespace objtest;

namespace {

// An object without attributes that counts its bound recalculations.
class Bare : public CDrawObject {
public:
    CDrawObject* Clone() const override { return new Bare(*this); }
    void Project(const PositionLib::CoordinateSystemTransformer&) override {}
    // Counting instead of computing lets a test see that a call such as SetMatrix asked for new
    // bounds; the bounds themselves stay as they were.
    void RecalcBounds() override { ++recalcs; }
    void Draw(GraphicsPX&) override {}
    const DPoint2* GetLogicalPoints() const override { return nullptr; }
    const DPoint2* GetRealPoints() const override { return nullptr; }
    int recalcs = 0;
};

// A label showing one data field.
class FieldLabel : public Bare, public IAttachedLabel {
public:
    // The label carries a marker attribute so that rescaling a line's styles has a size to change
    // on its label too.
    explicit FieldLabel(int field) : field(field) { m_pMarkerAttr = std::make_unique<CMarkerAttr>(); }
    int GetLabelField() const override { return field; }
    void SetLabelText(const CString& t) override { text = t; }
    void PlaceAtOwner(CDrawObject&) override { ++placed; }
    int field;
    CString text;
    int placed = 0;
};

// Stands in for a context menu: ids and texts run in step, and the single Properties entry is the
// anchor that other items are put in front of.
class MenuRecorder : public IObjectMenu {
public:
    void InsertBefore(UINT before, UINT id, const char16_t* text) override
    {
        // An id that is not found gives end(), so the new item then goes last in both vectors.
        auto at = std::find(ids.begin(), ids.end(), before);
        // The text goes in first because the index is worked out from the iterator, and inserting
        // into ids would invalidate that iterator.
        texts.insert(texts.begin() + (at - ids.begin()), CString(text));
        ids.insert(at, id);
    }
    std::vector<UINT> ids{ID_OBJECT_PROPERTIES};
    std::vector<CString> texts{u"Properties"};
};

// Collects the exported name and value pairs in the order they arrive; a test sets the two flags
// to choose the pass being exported.
class MetadataRecorder : public IExportContext {
public:
    bool KeepLabelsApart() const override { return apart; }
    bool IsLabelPass() const override { return labelPass; }
    void LayerMarker(bool, const CString&) override {}
    void Metadata(const CString& name, const CString& value) override { items.emplace_back(name, value); }
    bool apart = false, labelPass = false;
    std::vector<std::pair<CString, CString>> items;
};

// Gives a closed ring of five points, the first corner repeated at the end, which is why callers
// pass part sizes of 5. Square(0, 0, 10, true) runs (0,0), (10,0), (10,10), (0,10), (0,0); the
// reversed ring still starts and ends at (x, y).
std::vector<DPoint2> Square(double x, double y, double side, bool ccw)
{
    std::vector<DPoint2> pts{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}};
    if (!ccw) std::reverse(pts.begin(), pts.end());
    return pts;
}

}  // namespace

TEST_F(ObjectTest, NewObjectDefaultsAndDataValuesPerField)
{
    Bare b;
    EXPECT_FALSE(b.IsSelected());
    EXPECT_EQ(b.m_bRectSelectable, 1u);
    EXPECT_EQ(b.m_bVisible, 1u);
    EXPECT_EQ(b.GetLayer(), 1);
    EXPECT_EQ(b.Type(), VTOBJ_NONE);
    EXPECT_TRUE(b.GetBounds().IsRectNull());
    EXPECT_TRUE(b.GetMatrix().IsIdentity());
    EXPECT_EQ(b.GetStatus(), 0);
    EXPECT_FALSE(b.GetLineAttr() || b.GetFillAttr() || b.GetTextAttr() || b.GetMarkerAttr());
    EXPECT_EQ(b.GetAttribCount(), 0);  // the document has no fields

    doc.fields = {u"A", u"B", u"C"};
    EXPECT_EQ(Bare().GetAttribCount(), 3);
    objsvc::SetDocument(nullptr);
    // Without a document the count expected is 5, not 0, so this case differs from a document that
    // has no fields.
    EXPECT_EQ(Bare().GetAttribCount(), 5);
}

// Values are kept as text by field index. Reading one as a number takes the leading number after
// blanks, and gives 0 where there is none or where the index is past the end.
TEST_F(ObjectTest, DataValues)
{
    CDrawDataAttributes values;
    values.SetAt(0, u"12abc");
    values.SetAt(1, u"  4.5");
    values.SetAt(2, u"x1");
    // Setting index 7 stretches the list to 8 entries; the indexes passed over, such as 5, read as
    // empty text.
    values.SetAt(7, u"seven");
    EXPECT_EQ(values.GetCount(), 8);
    EXPECT_EQ(values.GetAt(5), CString());
    EXPECT_EQ(values.GetAsDouble(0), 12);
    EXPECT_EQ(values.GetAsDouble(1), 4.5);
    EXPECT_EQ(values.GetAsDouble(2), 0);
    EXPECT_EQ(values.GetAsDouble(99), 0);
    values.SetAtDouble(3, 0.5);
    EXPECT_EQ(values.GetAt(3), CString(u"0.5"));
    FakeUndoStep undo;
    // The count is already 8, yet the call still empties the values, so it acts as a reset; the
    // undo step has to bring the old texts back.
    values.SetCount(8, &undo);
    EXPECT_EQ(values.GetAt(7), CString());
    undo.Undo();
    EXPECT_EQ(values.GetAt(7), CString(u"seven"));
}

TEST_F(ObjectTest, CopiesCarryNoLabelsOrDataValues)
{
    doc.fields = {u"A"};
    std::unique_ptr<CDrawPolyline> line(Line({{0, 0}, {10, 0}}));
    line->SetAttribute(0, u"value");
    line->GetLabels().AddTail(Line({{1, 1}, {2, 2}}));
    line->GetLineAttr()->m_width = 40;
    CDrawPolyline copy;
    // The qualified call runs the base class assignment alone, so no vertices come across; that is
    // why the point count is checked further down on the clone only.
    copy.CDrawObject::operator=(*line);
    std::unique_ptr<CDrawObject> clone(line->Clone());
    for (const CDrawObject* c : std::vector<const CDrawObject*>{&copy, clone.get()}) {
        EXPECT_TRUE(c->GetLabels().IsEmpty());
        EXPECT_EQ(c->GetAttribute(0), CString());
        EXPECT_EQ(c->GetLineAttr()->m_width, 40);
        // The widths are equal but the attribute objects differ, so changing the style of a copy
        // cannot reach the line it came from.
        EXPECT_NE(c->GetLineAttr(), line->GetLineAttr());
        EXPECT_EQ(c->m_pDisplayList, nullptr);
    }
    EXPECT_EQ(clone->GetPointCount(), 2);
}

TEST_F(ObjectTest, SettersMatrixAndAttributesWithLabels)
{
    Bare b;
    FakeUndoStep undo;
    CLineAttr wide;
    wide.m_width = 99;
    b.SetLineAttr(wide, &undo);  // no line attribute: nothing, and no record
    EXPECT_EQ(b.GetLineAttr(), nullptr);
    EXPECT_TRUE(undo.records.empty());

    // The second argument chooses how the matrix is applied. With 3 the object ends up with the
    // identity, whatever matrix is passed, but its bounds are still recalculated once.
    b.SetMatrix(DMat2(2, 0, 0, 2, 0, 0), 3);
    EXPECT_TRUE(b.GetMatrix().IsIdentity());
    EXPECT_EQ(b.recalcs, 1);
    b.SetMatrix(DMat2(1, 0, 0, 1, 5, 0), 0);
    b.SetMatrix(DMat2(2, 0, 0, 2, 0, 0), 2);
    // The order of combination shows in the number: the shift comes first and the scale second, (1
    // + 5) x 2 = 12. The other way round would give 1 x 2 + 5 = 7.
    EXPECT_EQ(b.GetMatrix().Transform(DPoint2(1, 0)), DPoint2(12, 0));

    doc.fields = {u"A", u"B"};
    std::unique_ptr<CDrawPolyline> line(Line({{0, 0}, {10, 0}}));
    auto* shows1 = new FieldLabel(1);
    auto* shows0 = new FieldLabel(0);
    line->GetLabels().AddTail(shows1);
    line->GetLabels().AddTail(shows0);
    // The value is stored without its surrounding blanks and tab, and the trimmed text goes to the
    // label whose field is 1; the label of field 0 keeps its empty text.
    line->SetAttribute(1, u"  deep \t");
    EXPECT_EQ(line->GetAttribute(1), CString(u"deep"));
    EXPECT_EQ(shows1->text, CString(u"deep"));
    EXPECT_EQ(shows0->text, CString());
    EXPECT_EQ(shows1->placed + shows0->placed, 2);  // the line re-places its labels once

    RecordObjectStateUndo(*line, &undo);
    EXPECT_EQ(undo.Kinds(), (std::vector<std::string>{"xform", "field", "dataattrs"}));
    // This time the object has a line attribute, so the new values are taken over and a record is
    // added, unlike the same call on the bare object above.
    line->SetLineAttr(wide, &undo);
    EXPECT_EQ(line->GetLineAttr()->m_width, 99);
    EXPECT_EQ(undo.Kinds().back(), "memento0");
}

// Sizes scale as size x 1,000,000 / density, so a density of 1,000,000 changes nothing and half of
// it doubles the widths, the dashes and the marker sizes of the labels.
TEST_F(ObjectTest, RescaleStyleSizesUses64BitProducts)
{
    std::unique_ptr<CDrawPolyline> line(Line({{0, 0}, {10, 0}}, 1, 300));
    line->GetLineAttr()->m_dashes.numDash = 2;
    line->GetLineAttr()->m_dashes.dash[0] = 100;
    line->GetLineAttr()->m_dashes.dash[1] = 50;
    auto* label = new FieldLabel(0);
    label->GetMarkerAttr()->m_size = 1000;
    line->GetLabels().AddTail(label);

    line->RescaleStyleSizes(1000000);
    EXPECT_EQ(line->GetLineAttr()->m_width, 300);
    // 300 x 1,000,000 / 500,000 = 600; the dashes go from 100 and 50 to 200 and 100, and the
    // label's marker from 1000 to 2000.
    line->RescaleStyleSizes(500000);
    EXPECT_EQ(line->GetLineAttr()->m_width, 600);
    EXPECT_EQ(line->GetLineAttr()->m_dashes.dash[0], 200);
    EXPECT_EQ(line->GetLineAttr()->m_dashes.dash[1], 100);
    EXPECT_EQ(label->GetMarkerAttr()->m_size, 2000);

    // 5000 x 1,000,000 does not fit 32 bits.
    line->GetLineAttr()->m_width = 5000;
    // The product is 5,000,000,000, and divided by 1000 it is 5,000,000, which fits a LONG again;
    // it is the step between that needs the wider type.
    line->RescaleStyleSizes(1000);
    EXPECT_EQ(line->GetLineAttr()->m_width, 5000000);
    line->RescaleStyleSizes(0);  // no density: nothing
    EXPECT_EQ(line->GetLineAttr()->m_width, 5000000);
}

TEST_F(ObjectTest, BoundsHelpers)
{
    const POINT pts[] = {{5, 1}, {-3, 7}};
    // The rectangle runs from the smallest to the largest coordinate on both axes, with no extra
    // unit added at the right or the bottom.
    EXPECT_EQ(GetPointsBounds(pts, 2), CRect(-3, 1, 5, 7));
    EXPECT_TRUE(GetPointsBounds(pts, 0).IsRectNull());
    const DPoint2 d[] = {{2.9, -2.9}};
    // Coordinates are cut toward zero: 2.9 gives 2 and -2.9 gives -2, where rounding would give 3
    // and -3 and rounding down would give -3 for the second.
    EXPECT_EQ(GetDPointsRect(d, 1), CRect(2, -2, 2, -2));
    EXPECT_TRUE(GetDPointsRect(d, 0).IsRectNull());
    const DPoint2 big[] = {{1e30, -1e30}, {0, 0}};
    // Values beyond the int range are held at its ends before conversion, because converting an
    // out-of-range double to int is undefined in C++.
    EXPECT_EQ(GetDPointsRect(big, 2), CRect(0, INT_MIN, INT_MAX, 0));
    EXPECT_EQ(GetDPointsBounds(d, 0), DRect());
}

// Bounds at the ends of the integer range are held there, not wrapped round.
TEST_F(ObjectTest, BoundsAtTheEndsOfTheIntegerRangeAreHeldThere)
{
    // Growing by 3 would pass both ends in x, so left and right stop at INT_MIN and INT_MAX. The
    // -2 shrinks in y, from -5..5 to -3..3.
    EXPECT_EQ(GrownRect(CRect(INT_MIN + 1, -5, INT_MAX - 1, 5), 3, -2), CRect(INT_MIN, -3, INT_MAX, 3));

    // This lies 647 below INT_MAX, so the padding for a wide line must overrun the range on the
    // right but not on the left.
    const double edge = 2147483000.0;
    const std::vector<DPoint2> pts{{edge, 0}, {2147483647.0, 10}, {edge, 10}, {edge, 0}};
    std::unique_ptr<CDrawPolygon> poly(Polygon(pts));
    poly->GetLineAttr()->m_width = CLineAttr::kMaxWidth;
    poly->RecalcBounds();
    // Half of the widest line, 250,000, is added on each side: the top is 0 - 250,000 and the
    // bottom 10 + 250,000, while the right side is held at INT_MAX.
    EXPECT_EQ(poly->GetBounds(), CRect(2147483000 - 250000, -250000, INT_MAX, 250010));
    std::unique_ptr<CDrawPolyline> line(Line(pts, 1, CLineAttr::kMaxWidth));
    EXPECT_EQ(line->RecalcLineBounds(), CRect(2147483000 - 250000, -250000, INT_MAX, 250010));

    // A symbol of no size is widened by half a percent of its place.
    CMarkerAttr attr;
    attr.m_size = 0;
    CDrawMarker marker(DPoint2(2147483647.0, -2147483648.0), DPoint2(0, 0), attr, 1);
    marker.RecalcBounds();
    // Half a percent of 2,147,483,647 is 10,737,418. The marker sits at the right and top ends of
    // the range, so those two sides are held and the padding shows on the left and at the bottom.
    EXPECT_EQ(marker.GetBounds(), CRect(INT_MAX - 10737418, INT_MIN, INT_MAX, INT_MIN + 10737418));
}

TEST_F(ObjectTest, ScaleForImport)
{
    doc.defaultLineWidth = 700;
    struct Case {
        LONG width;
        double factor;
        LONG expect;
    };
    // A negative width becomes its amount times 100: -2 gives 200, and -20000 would give 2,000,000
    // but is capped at 500,000. Positive widths are multiplied by the factor under the same cap,
    // so 400,000 x 2 also ends at 500,000. The document's default width of 700 and a width of 0
    // are left as they are.
    for (const Case& c : {Case{-2, 1.0, 200}, Case{-20000, 1.0, 500000}, Case{400, 2.0, 800}, Case{400000, 2.0, 500000},
                          Case{700, 3.0, 700}, Case{0, 5.0, 0}}) {
        std::unique_ptr<CDrawPolyline> line(Line({{0, 0}, {10, 0}}, 1, c.width));
        line->ScaleForImport(c.factor);
        EXPECT_EQ(line->GetLineAttr()->m_width, c.expect) << c.width << " x " << c.factor;
    }

    plvc::CLineStyleTable& table = *plvc::GetGlobalLineStyleTable();
    // The table is global and may already hold entries, so the checks below compare against this
    // size and not against a fixed number.
    const auto before = table.GetSize();
    // Builds a line with the given dash lengths and style 3, runs the import on it at factor 1,
    // and hands it over so that the style number it ended up with can be read.
    const auto dashed = [](std::initializer_list<double> dashes) {
        auto* line = Line({{0, 0}, {10, 0}});
        auto& d = line->GetLineAttr()->m_dashes;
        d.numDash = static_cast<int>(dashes.size());
        std::copy(dashes.begin(), dashes.end(), d.dash);
        line->GetLineAttr()->m_style = 3;
        line->ScaleForImport(1.0);
        return std::unique_ptr<CDrawPolyline>(line);
    };
    EXPECT_EQ(dashed({0.2, 0.0})->GetLineAttr()->m_style, 0);  // a zero dash: solid
    EXPECT_EQ(table.GetSize(), before);
    auto a = dashed({0.2, 0.1});
    auto b = dashed({0.4, 0.1});
    auto again = dashed({0.2, 0.1});
    // Each pattern keeps the number of its own table entry.
    EXPECT_GE(a->GetLineAttr()->m_style, 1000);
    EXPECT_NE(a->GetLineAttr()->m_style, b->GetLineAttr()->m_style);
    EXPECT_EQ(again->GetLineAttr()->m_style, a->GetLineAttr()->m_style);
    // Three dashed lines add two entries, because the third finds the pattern of the first. The
    // check needs both patterns to be new to the table when the test starts.
    EXPECT_EQ(table.GetSize(), before + 2);
}

TEST_F(ObjectTest, VisibilityToggleAndExtents)
{
    std::unique_ptr<CDrawPolyline> line(Line({{0, 0}, {100, 50}}));
    line->ToggleVisibility();
    EXPECT_EQ(line->m_bVisible, 0u);
    // The toggle opens an undo step of its own in the document, puts one visibility record in it,
    // and asks for a redraw of the line's bounds.
    EXPECT_EQ(doc.undoCodes, (std::vector<int>{7374}));
    EXPECT_EQ(doc.steps.back()->Kinds(), (std::vector<std::string>{"visibility"}));
    EXPECT_EQ(doc.updates.back(), line->GetBounds());
    doc.steps.back()->Undo();
    EXPECT_TRUE(line->IsVisible());
    // The object's own flag is on again after the undo, so it is the hidden layer alone that now
    // makes IsVisible false.
    doc.Layer(1).m_Visible = 0;
    EXPECT_FALSE(line->IsVisible());

    const DRect e = line->GetRealExtents();
    EXPECT_EQ(e, DRect(0, 0, 100, 50));
    doc.calib.mode = FakeCalibration::Projected;
    // In this mode the fake calibration puts 100,000 units to a degree, so 100 becomes 0.001 and
    // 50 becomes 0.0005.
    EXPECT_EQ(line->GetRealExtents(), DRect(0, 0, 0.001, 0.0005));
    Bare none;
    // An object without real points reports bogus extents, which a caller can tell from a real
    // place at the origin.
    EXPECT_TRUE(none.GetRealExtents().IsBogus());
}

// ---- polylines

TEST_F(ObjectTest, PolylineConstructionAndBounds)
{
    CArray<CPoint> one;
    one.Add(CPoint(1, 1));
    CArray<DPoint2> oneReal;
    oneReal.Add(DPoint2(1, 1));
    EXPECT_TRUE(FailsCheck([&] { CDrawPolyline bad(&one, &oneReal, CLineAttr(), 1); },
                           "Passert failed: drawPts->GetSize() >= 2"));
    // The second point goes into the drawn array only. That passes the minimum of two and lets the
    // comparison of the two array sizes be the check that fails.
    one.Add(CPoint(5, 1));
    EXPECT_TRUE(FailsCheck([&] { CDrawPolyline bad(&one, &oneReal, CLineAttr(), 1); },
                           "Passert failed: drawPts->GetSize() == realPts->GetSize()"));

    std::unique_ptr<CDrawPolyline> flat(Line({{0, 100}, {1000, 100}}));
    // A line without height is widened by 2 on its flat axis, 100 to 98..102, and left alone along
    // its length; the upright line below gets the same in x.
    EXPECT_EQ(flat->GetBounds(), CRect(0, 98, 1000, 102));
    EXPECT_EQ(doc.schemesApplied, 1);
    EXPECT_EQ(flat->GetRealStartPoint(), DPoint2(0, 100));
    std::unique_ptr<CDrawPolyline> wide(Line({{0, 100}, {1000, 100}}, 1, 100));
    // Here half the width of 100 pads every side by 50, so the box also reaches past the ends of
    // the line, from -50 to 1050.
    EXPECT_EQ(wide->GetBounds(), CRect(-50, 50, 1050, 150));
    std::unique_ptr<CDrawPolyline> upright(Line({{7, 0}, {7, 1000}}));
    EXPECT_EQ(upright->GetBounds(), CRect(5, 0, 9, 1000));

    MenuRecorder menu;
    flat->AddContextMenuItems(menu);
    EXPECT_EQ(menu.texts, (std::vector<CString>{u"Res&hape", u"Po&lyline to Polygon", u"&Break Polyline",
                                                  u"&Trim Polyline", u"Properties"}));
}

TEST_F(ObjectTest, PolylineLengthInDocumentUnits)
{
    // The segments measure 5 (a 3-4-5 triangle) and 6, together 11.
    std::unique_ptr<CDrawPolyline> line(Line({{0, 0}, {3, 4}, {3, 10}}));
    line->RecalcMeasures();
    EXPECT_DOUBLE_EQ(line->GetLength(), 11);
    doc.calib.calibUnits = CALIB_FEET;
    line->RecalcMeasures();
    // The coordinates now count as feet while the result stays in metres: 11 / 3.2808 is about
    // 3.353.
    EXPECT_NEAR(line->GetLength(), 11 / 3.28083989501312, 1e-12);

    // Projected metres shown in degrees: the length is measured on the
    // ellipsoid between the longitudes and latitudes, in metres (PROJ's
    // geod: 554058.924 m from 0 E 0 N to 3 E 4 N on WGS 84).
    doc.calib.mode = FakeCalibration::Projected;
    doc.calib.calibUnits = CALIB_FEET;
    doc.calib.docUnits = CALIB_LATLONG;
    // At 100,000 units to a degree this is 3 E 4 N. A straight measure in the plane would give
    // 500,000, so the expected figure shows that the ellipsoid was used.
    std::unique_ptr<CDrawPolyline> far(Line({{0, 0}, {300000, 400000}}));
    far->RecalcMeasures();
    EXPECT_NEAR(far->GetLength(), 554058.924, 1e-3);

    doc.calib.failX = 3;
    EXPECT_EQ(line->LogicalToReal(doc.calib), 3);
    EXPECT_EQ(line->GetStatus(), 3);
    line->RecalcMeasures();
    // With the status set there is no valid measure, and -1 takes the place of the earlier length.
    EXPECT_EQ(line->GetLength(), -1);
}

TEST_F(ObjectTest, PolylineLengthStaysUntilMeasuredAgain)
{
    std::unique_ptr<CDrawPolyline> line(Line({{0, 0}, {3, 4}}));
    line->RecalcMeasures();
    const DPoint2 longer[2] = {{0, 0}, {0, 20}};
    // The same array serves as logical and real points. New points do not touch the stored length,
    // so it stays 5 until RecalcMeasures is called.
    line->SetPoints(longer, longer, 2, nullptr);
    EXPECT_DOUBLE_EQ(line->GetLength(), 5);
    line->RecalcMeasures();
    EXPECT_DOUBLE_EQ(line->GetLength(), 20);

    // In spite of its name this call takes points in: it sets the spline control points that
    // GetSplinePoints returns. ClearParts drops them and leaves the vertices alone.
    line->GetParts({{1, 1}, {2, 2}});
    line->ClearParts();
    EXPECT_TRUE(line->GetSplinePoints().empty());
    EXPECT_EQ(line->GetPointCount(), 2);
    EXPECT_EQ(line->GetLogicalPoints()[1], DPoint2(0, 20));
    EXPECT_DOUBLE_EQ(RadToDeg(shr::PI / 4), 45.0);
}

// The control points make the line a spline, so the reshape tool works on those, and its result is
// fitted to ten vertices for each control point: 5 give 50.
TEST_F(ObjectTest, SplineReshapeFitsTenVerticesPerControlPoint)
{
    std::unique_ptr<CDrawPolyline> line(Line({{0, 0}, {10, 0}, {20, 0}}));
    line->GetParts({{0, 0}, {10, 0}, {20, 0}});
    // The vertices are copied out because the reshape replaces the arrays these pointers lead
    // into, and the undo record is compared with them later.
    const std::vector<DPoint2> oldLogical(line->GetLogicalPoints(), line->GetLogicalPoints() + 3);
    tools.result = {{0, 0}, {10, 10}, {20, 0}, {30, 10}, {40, 0}};
    FakeUndoStep undo;
    // The document's world matrix scales by 2, yet the last real point below is expected at (40,
    // 0) and not at (80, 0).
    doc.toWorld = DMat2(2, 0, 0, 2, 0, 0);
    ASSERT_EQ(line->BakeMatrix(&view, &undo), 1);
    EXPECT_EQ(line->GetPointCount(), 50);
    ASSERT_EQ(tools.calls.size(), 1u);
    EXPECT_EQ(tools.calls[0].count, 5);
    EXPECT_FALSE(tools.calls[0].closed);
    EXPECT_EQ(tools.calls[0].outCount, 50);
    EXPECT_EQ(tools.calls[0].tension, 0.01);
    EXPECT_EQ(tools.splineModes, (std::vector<bool>{true}));
    EXPECT_EQ(line->GetSplinePoints(), tools.result);
    EXPECT_EQ(line->GetRealPoints()[49], DPoint2(40, 0));  // the map points of the new vertices

    // The record keeps both point arrays; undo brings back vertices and control points.
    EXPECT_EQ(undo.Kinds(), (std::vector<std::string>{"field", "reshape", "spline"}));
    EXPECT_EQ(undo.reshapeLogical, oldLogical);
    EXPECT_EQ(undo.reshapeReal, oldLogical);
    undo.Undo();
    EXPECT_EQ(line->GetPointCount(), 3);
    EXPECT_EQ(line->GetLogicalPoints()[2], DPoint2(20, 0));
    EXPECT_EQ(line->GetRealPoints()[2], DPoint2(20, 0));
    EXPECT_EQ(line->GetSplinePoints().size(), 3u);

    // Cancelled or failed: unchanged, nothing recorded.
    FakeUndoStep none;
    tools.cancel = true;
    // A return of 0 means nothing was changed. Cancelling the tool and failing the fit must both
    // get out before the undo step receives any record.
    EXPECT_EQ(line->BakeMatrix(&view, &none), 0);
    tools.cancel = false;
    tools.failSpline = true;
    EXPECT_EQ(line->BakeMatrix(&view, &none), 0);
    EXPECT_TRUE(none.records.empty());
    EXPECT_EQ(line->GetPointCount(), 3);
}

TEST_F(ObjectTest, ReshapeWithEndSnappingLeavesOtherSplinesAlone)
{
    // All three lines go into the document's list. The checks cover the snapped end in both point
    // arrays and the control points of the neighbours, which a snap must not clear.
    doc.snapEnds = true;
    doc.snapTolerance = 5;
    CDrawPolyline* other = Line({{100, 0}, {200, 0}});
    other->GetParts({{100, 0}, {150, 0}, {200, 0}});
    CDrawPolyline* far = Line({{500, 500}, {600, 500}});
    far->GetParts({{500, 500}, {600, 500}});
    CDrawPolyline* line = Line({{0, 0}, {50, 0}});
    doc.list.AddTail(other);
    doc.list.AddTail(far);
    doc.list.AddTail(line);

    // The new end lands 3 units from the other line's start: it snaps there.
    tools.result = {{0, 0}, {40, 10}, {97, 0}};
    ASSERT_EQ(line->BakeMatrix(&view, nullptr), 1);
    EXPECT_EQ(line->GetLogicalPoints()[2], DPoint2(100, 0));
    EXPECT_EQ(line->GetRealEndPoint(), DPoint2(100, 0));
    EXPECT_EQ(other->GetSplinePoints().size(), 3u);
    EXPECT_EQ(far->GetSplinePoints().size(), 2u);
    EXPECT_EQ(other->GetLogicalPoints()[0], DPoint2(100, 0));

    // A spline line whose ends stay put keeps its own control points.
    tools.result = {{500, 500}, {550, 520}, {600, 500}};
    // The result starts and ends where the line already did, so no end has to move and the new
    // control points are kept exactly as the tool gave them.
    ASSERT_EQ(far->BakeMatrix(&view, nullptr), 1);
    EXPECT_EQ(far->GetSplinePoints(), tools.result);
}

TEST_F(ObjectTest, PolylineTransformAndExport)
{
    doc.fields = {u"Rock type", u"Depth"};
    doc.zField = 1;
    std::unique_ptr<CDrawPolyline> line(Line({{0, 0}, {10, 0}}));
    line->SetAttribute(0, u"granite");
    line->SetAttribute(1, u"12");
    line->Transform(DMat2(1, 0, 0, 1, 5, 5));
    EXPECT_EQ(line->GetLogicalPoints()[1], DPoint2(15, 5));
    // Transform moves the logical points alone; the real point stays at (10, 0), so the two arrays
    // no longer agree afterwards.
    EXPECT_EQ(line->GetRealPoints()[1], DPoint2(10, 0));

    vtd::Image image(16, 16);
    GraphicsPX g(image, nullptr);
    MetadataRecorder ctx;
    line->DrawForExport(g, ctx);
    // The blank in a field name becomes an underscore, and the value of the field chosen as zField
    // is exported a second time under ZLEVEL.
    EXPECT_EQ(ctx.items, (std::vector<std::pair<CString, CString>>{
                             {u"Rock_type", u"granite"}, {u"Depth", u"12"}, {u"ZLEVEL", u"12"}}));
    ctx.items.clear();
    ctx.apart = ctx.labelPass = true;
    line->DrawForExport(g, ctx);  // the label pass exports only labels
    EXPECT_TRUE(ctx.items.empty());
}

// ---- polygons

TEST_F(ObjectTest, PolygonAreaAndDirection)
{
    std::unique_ptr<CDrawPolygon> ccw(Polygon(Square(0, 0, 10, true)));
    std::unique_ptr<CDrawPolygon> cw(Polygon(Square(0, 0, 10, false)));
    ccw->RecalcMeasures();
    cw->RecalcMeasures();
    EXPECT_DOUBLE_EQ(ccw->GetArea(), 100);
    EXPECT_DOUBLE_EQ(cw->GetArea(), 100);
    // The area has no sign, so the sense of the ring is told by the direction alone: 1 for
    // counter-clockwise and -1 for clockwise.
    EXPECT_EQ(ccw->GetDirection(), 1);
    EXPECT_EQ(cw->GetDirection(), -1);
    EXPECT_DOUBLE_EQ(ccw->GetLength(), 40);

    // Two rings: the perimeters add, and so do the areas the rings cover:
    // a ring apart from the other adds, one inside it takes away, whichever
    // way each runs. The direction is that of the rings' signed sum.
    const struct {
        // The value x serves as both coordinates of the second ring's corner. In the last row that
        // ring spans -10 to 20 and covers 900: the area is 900 - 100 = 800, while the signed sum
        // 100 - 900 is negative, hence direction -1.
        double x, side;
        bool ccw;
        double area;
        int direction;
    } rings[] = {
        {20, 2, true, 104, 1},     // apart
        {20, 2, false, 104, 1},    // apart, the other way
        {2, 2, true, 96, 1},       // a lake
        {2, 2, false, 96, 1},      // a lake, the other way
        {-10, 30, false, 800, -1}, // the first square a lake in the second
    };
    for (const auto& c : rings) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.side << " " << c.ccw);
        std::vector<DPoint2> pts = Square(0, 0, 10, true);
        for (const DPoint2& p : Square(c.x, c.x, c.side, c.ccw)) pts.push_back(p);
        std::unique_ptr<CDrawPolygon> two(Polygon(pts, 1, {5, 5}));
        two->RecalcMeasures();
        EXPECT_DOUBLE_EQ(two->GetArea(), c.area);
        EXPECT_EQ(two->GetDirection(), c.direction);
        // A lake's edge counts toward the perimeter just as an outer ring's does, although its
        // area is taken away.
        EXPECT_DOUBLE_EQ(two->GetLength(), 40 + 4 * c.side);
    }

    // Feet to square feet.
    doc.calib.calibUnits = doc.calib.docUnits = CALIB_FEET;
    doc.areaUnits = AREA_SQUARE_FEET;
    ccw->RecalcMeasures();
    EXPECT_NEAR(ccw->GetArea(), 100, 1e-9);
    // Setting the status by hand is enough to make the next measuring give -1, even though the
    // points are still good.
    ccw->m_wStatus = STATUS_COORDS_INVALID | STATUS_REAL_INVALID;
    ccw->RecalcMeasures();
    EXPECT_EQ(ccw->GetArea(), -1);
}

// A geographic calibration's longitudes and latitudes are measured on the
// ellipsoid of its datum. The figures are PROJ's (geod, and the geodesic
// polygon of its library as pyproj reads it) and the eighth of WGS 84's
// surface that the equator and two meridians 90 degrees apart bound.
TEST_F(ObjectTest, GeographicMeasuresOnTheEllipsoid)
{
    doc.calib.calibUnits = doc.calib.docUnits = CALIB_LATLONG;
    doc.areaUnits = AREA_SQUARE_METERS;
    std::unique_ptr<CDrawPolyline> line(Line({{0, 0}, {3, 4}}));
    line->RecalcMeasures();
    EXPECT_NEAR(line->GetLength(), 554058.924, 1e-3) << "metres where the document counts in degrees";
    doc.calib.docUnits = CALIB_FEET;
    line->RecalcMeasures();
    EXPECT_NEAR(line->GetLength(), 554058.924 * 3.28083989501312, 1e-2) << "in the document's length unit";
    // Back to degrees, so that the perimeters below come out in metres.
    doc.calib.docUnits = CALIB_LATLONG;

    struct Case {
        std::vector<DPoint2> ring;
        // The second case has a quarter of the equator and two quarter meridians as its sides.
        double area, perimeter;  // square metres, metres
    };
    const Case cases[] = {
        {Square(0, 0, 10, true), 1227877191609.6267, 4421256.128970},
        {{{0, 0}, {90, 0}, {0, 90}, {0, 0}}, 510065621724088.4 / 8, 30022685.630020},
    };
    for (const Case& c : cases) {
        for (bool reversed : {false, true}) {
            std::vector<DPoint2> ring = c.ring;
            if (reversed) std::reverse(ring.begin(), ring.end());
            std::unique_ptr<CDrawPolygon> polygon(Polygon(ring));
            polygon->RecalcMeasures();
            // The tolerance grows with the area: one part in 1e9 is about 1,200 square metres for
            // the ten-degree square.
            EXPECT_NEAR(polygon->GetArea(), c.area, c.area * 1e-9);
            EXPECT_NEAR(polygon->GetLength(), c.perimeter, 1e-3);
            EXPECT_EQ(polygon->GetDirection(), reversed ? -1 : 1);
        }
    }

    // Two rings apart add, whichever way each runs; the area goes to the
    // document's area unit.
    std::vector<DPoint2> pts = Square(0, 0, 10, true);
    for (const DPoint2& p : Square(20, 0, 10, false)) pts.push_back(p);
    std::unique_ptr<CDrawPolygon> two(Polygon(pts, 1, {5, 5}));
    doc.areaUnits = AREA_SQUARE_FEET;
    two->RecalcMeasures();
    // On an ellipsoid a shift in longitude does not change an area, so the second square counts
    // the same as the first. The factor from metres to feet enters twice, while the length below
    // stays in metres.
    EXPECT_NEAR(two->GetArea(), 2 * 1227877191609.6267 * 3.28083989501312 * 3.28083989501312, 1e4);
    EXPECT_NEAR(two->GetLength(), 2 * 4421256.128970, 1e-3);

    // Another datum's ellipsoid (Clarke 1866): 1105785.414 m along 10 degrees of a meridian.
    doc.calib.ellipsoid = gcs::EllipsoidDef(u"Clarke 1866", "clrk66", 6378206.4, 1 / 294.9786982);
    std::unique_ptr<CDrawPolyline> meridian(Line({{0, 0}, {0, 10}}));
    meridian->RecalcMeasures();
    EXPECT_NEAR(meridian->GetLength(), 1105785.414, 1e-2);
}

TEST_F(ObjectTest, PolygonBoundsAnchorAndParts)
{
    std::unique_ptr<CDrawPolygon> poly(Polygon({{0, 0}, {100, 0}, {100, 50}, {0, 0}}));
    EXPECT_EQ(poly->GetBounds(), CRect(0, 0, 100, 50));
    EXPECT_EQ(poly->GetLineAttr()->m_startCap, 0);
    // The codes pick points of the bounds: 0x101 gives the right end with the larger y, 0x303 the
    // left end with the smaller y, and 0x202 the middle.
    EXPECT_EQ(poly->GetAnchor(0x101), DPoint2(100, 50));
    EXPECT_EQ(poly->GetAnchor(0x303), DPoint2(0, 0));
    EXPECT_EQ(poly->GetAnchor(0x202), DPoint2(50, 25));
    EXPECT_EQ(poly->GetAnchor(0x500), DPoint2(0, 0));

    // The sizes must add up to the vertex count: 2 + 3 = 5 is refused for these four vertices,
    // while 1 + 3 below is accepted.
    const int bad[] = {2, 3};
    EXPECT_TRUE(FailsCheck([&] { poly->SetPartSizes(bad, 2); }, "Passert failed: count == m_vtx.m_ptCount"));
    const int good[] = {1, 3};
    poly->SetPartSizes(good, 2);
    EXPECT_TRUE(poly->HasMultipleParts());

    std::unique_ptr<geom::GpcPolygon> gpc(poly->MakeGpcPolygon());
    EXPECT_EQ(gpc->GetContours().size(), 1u);  // the one-point ring holds no area
    // The square covers x from 50 to 150 and so overlaps the right half of the triangle; the
    // intersection must not be empty.
    std::unique_ptr<CDrawPolygon> square(Polygon(Square(50, 0, 100, true)));
    geom::GpcPolygon other;
    square->AddToGpcPolygon(other);
    EXPECT_FALSE(gpc->Intersect(other).IsEmpty());

    MenuRecorder menu;
    poly->AddContextMenuItems(menu);
    EXPECT_EQ(menu.texts, (std::vector<CString>{u"Res&hape", u"Poly&gon to Polyline", u"Properties"}));
}

TEST_F(ObjectTest, PolygonReshapeOfParts)
{
    std::vector<DPoint2> pts = Square(0, 0, 10, true);
    for (const DPoint2& p : Square(20, 0, 2, true)) pts.push_back(p);
    std::unique_ptr<CDrawPolygon> poly(Polygon(pts, 1, {5, 5}));
    tools.result = Square(0, 0, 20, true);
    // This sixth point forms a second ring of its own, matching the sizes 5 and 1 set next.
    tools.result.push_back({1, 1});
    tools.resultSizes = {5, 1};
    FakeUndoStep undo;
    ASSERT_EQ(poly->BakeMatrix(&view, &undo), 1);
    EXPECT_EQ(poly->GetPointCount(), 6);
    EXPECT_EQ(poly->GetPartCounts(), (std::vector<int>{5, 1}));
    // The reshape measures the polygon itself, with no call to RecalcMeasures here: 20 x 20 = 400,
    // and the one-point ring adds nothing.
    EXPECT_DOUBLE_EQ(poly->GetArea(), 400);
    EXPECT_EQ(undo.Kinds(), (std::vector<std::string>{"field", "field", "reshape"}));
    undo.Undo();
    EXPECT_EQ(poly->GetPointCount(), 10);
    EXPECT_EQ(poly->GetPartCounts(), (std::vector<int>{5, 5}));

    // The tool still returns six points, while these sizes add up to 10.
    tools.resultSizes = {5, 5};  // sizes that do not match the points
    EXPECT_TRUE(FailsCheck([&] { poly->BakeMatrix(&view, nullptr); },
                           "Passert failed: sum == static_cast<std::int64_t>(result.size())"));

    // A spline polygon is fitted closed.
    std::unique_ptr<CDrawPolygon> spline(Polygon(Square(0, 0, 10, true)));
    spline->GetParts({{0, 0}, {10, 0}, {5, 10}});
    tools.result = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    ASSERT_EQ(spline->BakeMatrix(&view, nullptr), 1);
    EXPECT_TRUE(tools.calls.back().closed);
    // Four control points at ten vertices each, the same rate as for a line.
    EXPECT_EQ(spline->GetPointCount(), 40);
}

TEST_F(ObjectTest, SplitAndCombineIslands)
{
    doc.fields = {u"Name"};
    std::vector<DPoint2> pts;
    for (double x : {0.0, 20.0, 40.0})
        for (const DPoint2& p : Square(x, 0, 10, true)) pts.push_back(p);
    CDrawPolygon* source = Polygon(pts, 2, {5, 5, 5});
    source->GetFillAttr()->m_fgColor = 0x123456;
    source->SetAttribute(0, u"lake");
    doc.list.AddTail(Line({{0, 0}, {1, 1}}, 2));
    doc.list.AddTail(source);
    // This selects the object; the argument is not the state being set.
    source->Select(false);

    SplitIslandsLakes(doc);
    // The line stays, and the three-ring polygon gives way to three polygons of one ring, so 2
    // becomes 1 + 3 = 4.
    ASSERT_EQ(doc.list.GetCount(), 4);
    EXPECT_EQ(doc.undoCodes.back(), 7341);
    for (CDrawObject* o : doc.list.FindAll([](const CDrawObject* o) { return o->Type() == VTOBJ_POLYGON; })) {
        EXPECT_EQ(o->GetPointCount(), 5);
        EXPECT_EQ(o->GetLayer(), 2);
        EXPECT_EQ(o->GetAttribute(0), CString(u"lake"));
        EXPECT_EQ(o->GetFillAttr()->m_fgColor, 0x123456u);
        EXPECT_DOUBLE_EQ(o->GetArea(), 100);
    }
    FakeUndoStep& step = *doc.steps.back();
    objsvc::SetUndoTracker(&step);
    step.Undo();
    ASSERT_EQ(doc.list.GetCount(), 2);
    // Undo puts back the very same object and not a copy, so the pointer taken before the split
    // can still be used below.
    EXPECT_EQ(doc.list.GetLastObject(), source);
    EXPECT_EQ(source->GetPartCount(), 3);

    // Combining: the selection becomes one polygon of all rings.
    doc.list.DeselectAll();
    CDrawPolygon* square = Polygon(Square(100, 100, 5, true), 2);
    doc.list.AddObjectToLayer(square);
    source->Select(false);
    square->Select(false);
    CombineIslandsLakes(doc);
    ASSERT_EQ(doc.list.GetCount(), 2);
    auto* combined = dynamic_cast<CDrawPolygon*>(doc.list.GetLastObject());
    ASSERT_TRUE(combined);
    // The three rings of the source come first and the ring of the added square follows; the value
    // "lake" also comes from the source.
    EXPECT_EQ(combined->GetPartCounts(), (std::vector<int>{5, 5, 5, 5}));
    EXPECT_EQ(combined->GetAttribute(0), CString(u"lake"));
    EXPECT_EQ(doc.undoCodes.back(), 7364);

    // Only polygons combine.
    doc.list.GetFirstObject()->Select(false);
    combined->Select(false);
    EXPECT_TRUE(FailsCheck([&] { CombineIslandsLakes(doc); },
                           "Passert failed: !\"Type() dynamic_cast mismatch!\""));
}
