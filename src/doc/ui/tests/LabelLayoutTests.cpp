// The label layout page's work: copies of an object's labels or of the
// label prototypes, offsets in page units applied as (x, -y), the checked
// offset and angle entries, the position buttons, polyline placement, and
// what OK and Cancel leave behind.
#include "doc/ui/LabelLayout.h"

#include "doc/DocSettings.h"
#include "doc/GlobalOptions.h"
#include "doc/PlotixDoc.h"
#include "objects/DrawMarkLabel.h"
#include "objects/DrawMarker.h"
#include "objects/DrawPlineLabel.h"
#include "objects/GraphicsPX.h"
#include "objects/Layer.h"

#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Presenter.h>

#include "objects/ui/tests/UiTestSupport.h"
#include <plotix_test/RecordingPresenter.h>

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <memory>

namespace {

using plotix_test::RecordingPresenter;

// Holds one prototype list per label kind and hands out pointers to its own members, so it must
// stay alive as long as it is registered.
struct Prototypes : ILabelPrototypes {
    CDisplayList symbols, polylines, polygons;
    CDisplayList* GetPrototypes(int kind) override
    {
        switch (kind) {
        case 9024: return &symbols;
        case 9023: return &polylines;
        case 9022: return &polygons;
        // A kind without prototypes gives null.
        default: return nullptr;
        }
    }
};

// Sets up a document with one symbol and replaces the program-wide presenter, settings and
// prototypes by members of the fixture. TearDown has to unregister them all, since they die with
// the fixture.
class LabelLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        plotix_err::CErrorReporter::Instance();
        previous = plotix_err::SetMessagePresenter(&boxes);
        // Registered before the document is made, so the document finds the settings from its
        // construction on.
        SetDocSettings(&settings);
        doc = std::make_unique<CPlotixDoc>();
        // The document needs a current layer; the preview test switches that layer's visibility.
        doc->EnsureLayer();
        // A global option that outlives a test, so it is set for each one. The offset texts and
        // limits below are in inches because of it.
        GetGlobalOptions().SetPageUnits(1);  // inches
        SetLabelPrototypes(&prototypes);
        symbol = new CDrawMarker(DPoint2(5000, 5000), DPoint2(5000, 5000), CMarkerAttr(), 1);
        doc->m_DispList.AddTail(symbol);
    }
    void TearDown() override
    {
        SetLabelPrototypes(nullptr);
        // The document goes while settings and presenter are still registered, so anything its
        // destruction asks of them still works.
        doc.reset();
        SetDocSettings(nullptr);
        plotix_err::SetMessagePresenter(previous);
    }
    // Offsets are in millionths of an inch, positive to the right and upward: dx 250000 is shown
    // as 0.25.
    CDrawMarkLabel* AttachLabel(int field, double dx, double dy)
    {
        auto* label = new CDrawMarkLabel(DPoint2(0, 0), DPoint2(0, 0), CTextAttr(), field, u"x", 1, 0.0);
        label->SetOffset(dx, dy);
        symbol->GetLabels().AddTail(label);
        return label;
    }

    RecordingPresenter boxes;
    plotix_err::IMessagePresenter* previous = nullptr;
    CMemoryDocSettings settings;
    Prototypes prototypes;
    std::unique_ptr<CPlotixDoc> doc;
    CDrawMarker* symbol = nullptr;
};

TEST_F(LabelLayout, OffsetsAreTypedInPageUnitsAndChecked)
{
    AttachLabel(1, 250000, 100000);  // 0.25 in right, 0.1 in up
    CLabelLayout page(*doc, CLabelLayout::KIND_SYMBOL, &symbol->GetLabels());
    ASSERT_EQ(page.GetRows().size(), 1u);
    EXPECT_EQ(page.GetRows()[0].field, u"Secondary");
    EXPECT_EQ(page.GetSelected(), 0);
    EXPECT_EQ(page.OffsetText(true), u"0.25");
    EXPECT_EQ(page.OffsetText(false), u"0.10");

    // Editing one direction must leave the other alone, which is why y is checked along with x
    // below.
    ASSERT_TRUE(page.OffsetEdited(true, u"0"));
    auto* label = dynamic_cast<CDrawMarkLabel*>(page.GetSelectedLabel());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetOffset().x, 0);
    EXPECT_EQ(label->GetOffset().y, 100000);
    // placed at the anchor plus (x, -y): above the symbol, y grows downward
    EXPECT_EQ(label->GetPosition().x, page.GetSymbolPos().x);
    EXPECT_EQ(label->GetPosition().y, page.GetSymbolPos().y - 100000);

    // The limits belong to the range: -2 and 2 are taken, 2.5 is not. The cases run in order on
    // the same label.
    struct Case {
        const char16_t* text;
        bool accepted;
        CString message;
    } cases[] = {
        {u"2.5", false, u"Value must be >= -2 and <= 2"},
        {u"-2", true, u""},
        {u"2", true, u""},
        {u"abc", false, plotix_err::FmtMsg(plotix_err::MSG_INVALID_NUMBER, CString(u"abc"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(CString(c.text).ToUtf8());
        // Cleared for each case, so that the comparison sees just the box of this entry.
        boxes.Clear();
        EXPECT_EQ(page.OffsetEdited(false, c.text), c.accepted);
        if (c.accepted)
            EXPECT_TRUE(boxes.texts.empty());
        else
            EXPECT_EQ(boxes.texts, std::vector<CString>{c.message});
    }
    // The accepted "2" is 2000000 units, and the refused "abc" after it has not changed that.
    EXPECT_EQ(label->GetOffset().y, 2000000);

    // angles above -360 are taken, however large
    boxes.Clear();
    // Here the limit itself is refused, unlike the offset limits. An angle of 400 is stored as
    // typed and not reduced to 40.
    EXPECT_FALSE(page.AngleEdited(u"-360"));
    EXPECT_EQ(boxes.texts, std::vector<CString>{u"Value must be > -360"});
    EXPECT_TRUE(page.AngleEdited(u"400"));
    EXPECT_EQ(label->GetAngle(), 400);
}

TEST_F(LabelLayout, AddedLabelsAreCentredAndSelected)
{
    CLabelLayout page(*doc, CLabelLayout::KIND_SYMBOL, &symbol->GetLabels());
    // With no labels there is no selection, which is reported as -1.
    EXPECT_EQ(page.GetSelected(), -1);
    // The argument is the index of the data field. Each added label becomes the selected one, so
    // after the second call row 1 is selected.
    page.Add(0);
    page.Add(2);
    ASSERT_EQ(page.GetRows().size(), 2u);
    EXPECT_EQ(page.GetSelected(), 1);
    CDrawLabel* label = page.GetSelectedLabel();
    EXPECT_EQ(label->GetTextAttr()->m_align, 0x204);
    EXPECT_EQ(label->GetText(), u"Tertiary");
    EXPECT_EQ(label->GetLabelField(), 2);
    EXPECT_EQ(label->GetAngle(), 0);

    // the top-left button: right- and bottom-aligned, up and left of the symbol
    page.SetPosition(CLabelLayout::IDC_POS_TOP_LEFT);
    EXPECT_EQ(label->GetTextAttr()->m_align, 0x303);
    auto* anchored = dynamic_cast<CObjectAnchoredLabel*>(label);
    const int half = page.GetSymbolSize() / 2;
    // The base point lies half a symbol size from the symbol's centre in both directions. Smaller
    // y is higher on the page, so both are subtracted.
    EXPECT_EQ(anchored->GetBasePoint().x, page.GetSymbolPos().x - half);
    EXPECT_EQ(anchored->GetBasePoint().y, page.GetSymbolPos().y - half);

    page.Remove();
    EXPECT_EQ(page.GetRows().size(), 1u);
    // Removing the selected label does not select the remaining one; the caller has to select a
    // row again.
    EXPECT_EQ(page.GetSelected(), -1);
}

TEST_F(LabelLayout, PolylinePlacement)
{
    // The kind decides the class of an added label, not the object that owns the list. A symbol's
    // empty list serves here, and Add still makes a polyline label.
    CLabelLayout page(*doc, CLabelLayout::KIND_POLYLINE, &symbol->GetLabels());
    page.Add(0);
    auto* label = dynamic_cast<plotix_ui::CDrawPlineLabel*>(page.GetSelectedLabel());
    ASSERT_NE(label, nullptr);
    // Choosing a place on the line also sets the label's angle, so both are checked.
    page.SetLinePosition(2);  // "Middle"
    EXPECT_DOUBLE_EQ(label->GetAngle(), -74.744);
    EXPECT_EQ(label->GetLinePosition(), 2);
    // Placing by the extents switches the label to vertex placement and puts the angle set by
    // "Middle" back to 0.
    page.SetFromExtents(true);
    EXPECT_EQ(label->GetAtVertex(), 1);
    EXPECT_EQ(label->GetAngle(), 0);
    page.SetSide(0);
    EXPECT_EQ(label->GetOffsetSide(), 0);
}

TEST_F(LabelLayout, OkTakesTheCopiesAndCancelLeavesTheOriginals)
{
    CDrawMarkLabel* original = AttachLabel(0, 0, 0);
    {
        CLabelLayout page(*doc, CLabelLayout::KIND_SYMBOL, &symbol->GetLabels());
        // The new label is now the selected one, so the offset typed next goes to it.
        page.Add(1);
        page.OffsetEdited(true, u"1");
        // Cancel: the page goes with its copies
    }
    ASSERT_EQ(symbol->GetLabels().GetCount(), 1);
    // Compares pointers: the list must still hold the very same object, not an equal copy.
    EXPECT_EQ(symbol->GetLabels().GetFirstObject(), original);
    EXPECT_EQ(original->GetOffset().x, 0);

    {
        CLabelLayout page(*doc, CLabelLayout::KIND_SYMBOL, &symbol->GetLabels());
        page.Add(1);
        // Hands the page's labels, the copy and the added one, to the symbol's list and leaves the
        // page empty. The pointer to the original is not used after this.
        page.TakeLabels();
        EXPECT_TRUE(page.GetRows().empty());
    }
    ASSERT_EQ(symbol->GetLabels().GetCount(), 2);
    EXPECT_NE(symbol->GetLabels().GetFirstObject(), nullptr);

    // the prototypes of a kind, the same way
    prototypes.polygons.AddTail(new CDrawMarkLabel(DPoint2(0, 0), DPoint2(0, 0), CTextAttr(), 0, u"p", 1, 0.0));
    {
        // With no source list the page works on the registered prototypes of its kind.
        CLabelLayout page(*doc, CLabelLayout::KIND_POLYGON, nullptr);
        EXPECT_EQ(page.GetRows().size(), 1u);
        page.Remove();
        // The page is empty by now, so this row does not exist, and the call must cope with that.
        // No TakeLabels follows, so the prototype stays.
        page.Select(0);
    }
    EXPECT_EQ(prototypes.polygons.GetCount(), 1);
    {
        CLabelLayout page(*doc, CLabelLayout::KIND_POLYGON, nullptr);
        page.Remove();
        // Taking an empty page empties the prototype list too; it does not count as "nothing to
        // do".
        page.TakeLabels();
    }
    EXPECT_EQ(prototypes.polygons.GetCount(), 0);
}

}  // namespace

namespace {

// The pixels that the preview inks at the page's 50 device units per inch.
int PreviewInk(CLabelLayout& layout)
{
    // At 50 pixels per inch the image covers 3.2 by 3.2 inches.
    vtd::Image image(160, 160);
    image.GetQImage().fill(Qt::white);
    {
        // Lives in a block of its own, so that drawing has ended before the pixels are read.
        GraphicsPX g(image, nullptr);
        shr::Mat3d scale;
        // Turns millionths of an inch into pixels: 1000000 * 50e-6 = 50.
        scale.Scale(shr::Vec2d(50e-6, 50e-6), 1);
        g.PushTransform(scale, 0);
        layout.DrawPreview(g);
        g.PopTransform();
    }
    int ink = 0;
    const QImage& pixels = image.GetQImage();
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x) ink += pixels.pixelColor(x, y) != QColor(Qt::white);
    // Counts each pixel that is not pure white, so the soft edges of text and lines count as well.
    return ink;
}

TEST_F(LabelLayout, PreviewLeavesOutTheSymbolAndLabelsOfAHiddenLayer)
{
    uitest::EnsureApp();
    for (int kind : {9024, 9022, 9023}) {
        SCOPED_TRACE(kind);
        // The previous round left the layer hidden, so each kind starts by showing it again.
        doc->GetCurrentLayer()->m_Visible = 1;
        // The prototype lists are empty in this test, so the layout starts without labels and the
        // first preview shows the sample alone.
        CLabelLayout layout(*doc, kind, nullptr);
        EXPECT_GT(PreviewInk(layout), 0) << "the sample alone";
        layout.Add(0);
        const int shown = PreviewInk(layout);
        EXPECT_GT(shown, 0);
        doc->GetCurrentLayer()->m_Visible = 0;
        const int hidden = PreviewInk(layout);
        // The sample symbol belongs to the layer as its label does, so a hidden layer leaves the
        // page blank.
        if (kind == 9024) {
            EXPECT_EQ(hidden, 0);
        } else {
            // the square and the line stay; the label goes
            EXPECT_GT(hidden, 0);
            EXPECT_LT(hidden, shown);
        }
    }
}

TEST_F(LabelLayout, AnObjectsPolylineLabelsSitOnTheSampleLine)
{
    // Starts at 9 inches in both directions, far off the sample line, so the checks pass only if
    // the layout moves its copy there.
    auto* label = new plotix_ui::CDrawPlineLabel(DPoint2(9e6, 9e6), DPoint2(9e6, 9e6), CTextAttr(), 0, u"x", 0.0, 1);
    label->SetLinePosition(plotix_ui::CDrawPlineLabel::Middle);
    // Declared before the layout, so the source list outlives the page that refers to it.
    CDisplayList labels;
    labels.AddTail(label);
    CLabelLayout layout(*doc, 9023, &labels);
    ASSERT_EQ(layout.GetRows().size(), 1u);
    const DPoint2 at = layout.GetRows()[0].label->GetPosition();
    // the sample line runs from (600u, 1800u) to (2400u, 1200u), u = 1000
    EXPECT_GT(at.x, 600000);
    // In x the label must lie between the ends of the line. The range for y is wider than the
    // line's 1200000 to 1800000, since a label sits beside the line and not on it.
    EXPECT_LT(at.x, 2400000);
    EXPECT_GT(at.y, 400000);
    EXPECT_LT(at.y, 2600000);
}

}  // namespace
