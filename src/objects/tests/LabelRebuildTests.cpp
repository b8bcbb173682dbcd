// Rebuilding an object's labels after template labels.
#include "ObjectFakes.h"
#include "objects/DrawMarker.h"
#include "objects/DrawMarkLabel.h"
#include "objects/DrawPgonLabel.h"
#include "objects/DrawPlineLabel.h"
#include "objects/LabelRebuild.h"
#include "objects/MarkerAttr.h"

namespace {

class LabelRebuildTest : public objtest::ObjectTest {
protected:
    static CTextAttr Attr()
    {
        CTextAttr a;
        a.m_face = u"Serif";
        a.m_size = 20;
        a.m_align = 0x201;
        return a;
    }
    // Empties the list while the base fixture still exists, since base classes are destroyed after
    // this body has run.
    ~LabelRebuildTest() override { templates.RemoveAll(); }
    CDisplayList templates;
};

TEST_F(LabelRebuildTest, SymbolLabelsShowTheCurrentValueWithTheTemplatesLook)
{
    CDrawMarker marker(DPoint2(1000, 2000), DPoint2(1000, 2000), CMarkerAttr(), 1);
    marker.SetAttribute(2, u"Well A");
    marker.GetLabels().AddTail(new CDrawMarkLabel(DPoint2(), DPoint2(), CTextAttr(), 2, u"old", 1, 0));
    // Kept to compare addresses. The undo step holds on to the removed label, so the pointer stays
    // good after the rebuild, and the new label cannot have been given the same address.
    CDrawObject* oldLabel = marker.GetLabels().GetFirstObject();

    // Field 2 is the attribute set above. The texts "old" and "template" both differ from "Well
    // A", so a match shows that the text came from the object's attribute.
    auto* tmpl = new CDrawMarkLabel(DPoint2(), DPoint2(), Attr(), 2, u"template", 1, 30);
    tmpl->SetOffset(5, 7);
    templates.AddTail(tmpl);

    objtest::FakeUndoStep step;
    RebuildObjectLabels(templates, marker, &step);
    EXPECT_EQ(step.Kinds(), (std::vector<std::string>{"delete", "create"}));
    ASSERT_EQ(marker.GetLabels().GetCount(), 1);
    auto* label = dynamic_cast<CDrawMarkLabel*>(marker.GetLabels().GetFirstObject());
    ASSERT_NE(label, nullptr);
    EXPECT_NE(static_cast<CDrawObject*>(label), oldLabel);
    EXPECT_EQ(label->GetText(), CString(u"Well A"));
    EXPECT_EQ(label->GetLabelField(), 2);
    EXPECT_TRUE(*label->GetTextAttr() == Attr());
    EXPECT_EQ(label->GetAngle(), 30);
    EXPECT_EQ(label->GetOffset(), DPoint2(5, 7));
    EXPECT_EQ(label->GetLayer(), marker.GetLayer());
    // Placed at the symbol's anchor for the alignment, moved by the offset.
    const DPoint2 anchor = marker.GetAnchor(0x201);
    // The offset's y counts against the y axis of the drawing: (5, 7) adds 5 to x and takes 7 from
    // y.
    EXPECT_EQ(label->GetPosition(), DPoint2(anchor.x + 5, anchor.y - 7));

    // The step puts the old label back (and keeps the new one).
    step.Undo();
    ASSERT_EQ(marker.GetLabels().GetCount(), 1);
    EXPECT_EQ(marker.GetLabels().GetFirstObject(), oldLabel);
}

TEST_F(LabelRebuildTest, PolylineAndPolygonLabelsKeepTheirPlacement)
{
    std::unique_ptr<CDrawPolyline> line(Line({{0, 0}, {1000, 0}}));
    line->SetAttribute(0, u"Road");
    auto* tmpl = new plotix_ui::CDrawPlineLabel(DPoint2(), DPoint2(), Attr(), 0, u"x", 15, 1);
    tmpl->SetLinePosition(plotix_ui::CDrawPlineLabel::End);
    tmpl->SetOffsetSide(plotix_ui::CDrawPlineLabel::SideBelow);
    templates.AddTail(tmpl);
    RebuildObjectLabels(templates, *line, nullptr);
    auto* label = dynamic_cast<plotix_ui::CDrawPlineLabel*>(line->GetLabels().GetFirstObject());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetText(), CString(u"Road"));
    EXPECT_EQ(label->GetLinePosition(), plotix_ui::CDrawPlineLabel::End);
    EXPECT_EQ(label->GetOffsetSide(), plotix_ui::CDrawPlineLabel::SideBelow);
    // Rebuilt again without a step: the label of the first round is gone.
    RebuildObjectLabels(templates, *line, nullptr);
    EXPECT_EQ(line->GetLabels().GetCount(), 1);

    // The polyline template has to leave first, because a template of another kind makes the
    // rebuild of a polygon fail its check.
    templates.DeleteObject(tmpl);
    std::unique_ptr<CDrawPolygon> poly(Polygon({{0, 0}, {100, 0}, {100, 100}}));
    auto* ptmpl = new CDrawPgonLabel(DPoint2(), DPoint2(), Attr(), 1, u"x", 1, 0);
    ptmpl->SetOffset(-3, 4);
    templates.AddTail(ptmpl);
    // A template without a text attribute is passed over.
    auto* bare = new CDrawPgonLabel(DPoint2(), DPoint2(), Attr(), 1, u"x", 1, 0);
    // The list ends up with two templates for the polygon, yet one label is expected, since this
    // one has no look to copy.
    bare->m_pTextAttr.reset();
    templates.AddTail(bare);
    RebuildObjectLabels(templates, *poly, nullptr);
    ASSERT_EQ(poly->GetLabels().GetCount(), 1);
    auto* plabel = dynamic_cast<CDrawPgonLabel*>(poly->GetLabels().GetFirstObject());
    ASSERT_NE(plabel, nullptr);
    EXPECT_EQ(plabel->GetOffset(), DPoint2(-3, 4));
    // Attribute 1 of the polygon was not set here, so the label is made with an empty text; it is
    // neither left out nor given the template's "x".
    EXPECT_TRUE(plabel->GetText().IsEmpty());
}

TEST_F(LabelRebuildTest, WrongKindsAreInternalErrors)
{
    CDrawMarker marker(DPoint2(10, 10), DPoint2(10, 10), CMarkerAttr(), 1);
    templates.AddTail(new CDrawPgonLabel(DPoint2(), DPoint2(), Attr(), 0, u"x", 1, 0));
    // The expected message contains the checked expression, so renaming that variable in the
    // rebuild code breaks this test. FailsCheck returns after the failure, which lets the next
    // cases run in the same test.
    EXPECT_TRUE(objtest::FailsCheck([&] { RebuildObjectLabels(templates, marker, nullptr); },
                                    "Passert failed: oldMarkLabel != nullptr"));
    std::unique_ptr<CDrawPolyline> line(Line({{0, 0}, {10, 0}}));
    EXPECT_TRUE(objtest::FailsCheck([&] { RebuildObjectLabels(templates, *line, nullptr); },
                                    "Passert failed: oldLineLabel != nullptr"));
    std::unique_ptr<CDrawPolygon> poly(Polygon({{0, 0}, {10, 0}, {10, 10}}));
    // A polygon label would be a correct template for a polygon, so it is swapped for a symbol
    // label to provoke the failure.
    templates.DeleteObject(templates.GetFirstObject());
    templates.AddTail(new CDrawMarkLabel(DPoint2(), DPoint2(), Attr(), 0, u"x", 1, 0));
    EXPECT_TRUE(objtest::FailsCheck([&] { RebuildObjectLabels(templates, *poly, nullptr); },
                                    "Passert failed: oldPolyLabel != nullptr"));
    // A label is a drawing object but no symbol, polyline or polygon, so the rebuild stops at the
    // resId check and not at one of the label checks.
    CDrawMarkLabel notAnOwner;
    EXPECT_TRUE(
        objtest::FailsCheck([&] { RebuildObjectLabels(templates, notAnOwner, nullptr); }, "Passert failed: resId != -1"));
}

}  // namespace
