// The sections of the selection and of new objects, built by the pane as
// the program builds them, edited through their rows, applied as one undo
// step and undone.
#include "InspectorTestSupport.h"

#include "inspector/AttributeRows.h"
#include "inspector/DataAttrSections.h"
#include "inspector/LabelSections.h"
#include "inspector/MarkerItemSection.h"
#include "inspector/PIHelpers.h"
#include "inspector/StyleSections.h"
#include "inspector/TextSections.h"

#include "doc/DigitObjSett.h"
#include "doc/undo/UndoRecords.h"
#include "doc/ui/LayerFormatDlg.h"
#include "objects/AttrConvert.h"
#include "objects/DrawMText.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPostObj.h"
#include "objects/DrawText.h"
#include "objects/FillAttr.h"
#include "objects/LineAttr.h"
#include "objects/TextAttr.h"

#include <textlayoutctl/MTXArray.h>

#include <QFont>
#include <QFontInfo>
#include <QImage>

namespace {

using pitest::Choose;
using pitest::PaneWorld;
using pitest::RowIds;
using pitest::RowOf;
using pitest::Type;

// Fixture for the tests below: GoogleTest builds a fresh one per test, so display list, selection
// and undo list start anew. The helpers put objects straight into the document, and the pane is
// filled by a later call to ShowSelection.
class Sections : public ::testing::Test {
protected:
    // Gives a line of three vertices, which is the 3 that the vertex row shows. The style is set
    // with a null second argument, and the tests count on this setup leaving the undo list empty.
    CDrawPolyline* Line(LONG width, COLORREF color, bool selected = true)
    {
        CDrawPolyline* line = w.world->Line({DPoint2(1000, 1000), DPoint2(4000, 1000), DPoint2(4000, 5000)}, selected);
        CLineAttr a;
        a.m_width = width;
        a.m_color = color;
        line->SetLineAttr(a, nullptr);
        return line;
    }
    CDrawPolygon* Polygon(bool selected = true)
    {
        // The ring is closed by repeating its first point, so the four entries describe a
        // triangle.
        const DPoint2 pts[4] = {DPoint2(0, 0), DPoint2(1000, 0), DPoint2(1000, 1000), DPoint2(0, 0)};
        CDrawPolygon* p = CDrawPolygon::CDrawPolygonFromArrays(pts, pts, 4, CLineAttr(), CFillAttr(), 1);
        // The object goes into the list by hand, so its number of data values is matched to the
        // document's fields here.
        p->SetAttributeCount(w.Doc().GetFieldCount(), nullptr);
        w.Doc().m_DispList.AddTail(p);
        if (selected) p->Select(false);
        return p;
    }
    CDrawText* Text(const CString& text, COLORREF color)
    {
        CTextAttr a;
        // The text starts at alpha 128, so a later colour pick that makes it opaque can be told
        // from one that leaves the alpha alone.
        a.m_color = shr::Color4b(color, 128);
        auto* t = new CDrawText(DPoint2(2000, 2000), DPoint2(2000, 2000), a, 0, 1, text, 1.0);
        w.Doc().m_DispList.AddTail(t);
        t->Select(false);
        return t;
    }
    CDrawMText* MText(const CString& text)
    {
        const plotix::MtxArrayLegacy array(text, u"DejaVu Sans", 12.0, shr::Color4b(0, 0, 255), 0, 4);
        auto* t = new CDrawMText(DPoint2(3000, 3000), DPoint2(3000, 3000), &array);
        t->SetAttributeCount(w.Doc().GetFieldCount(), nullptr);
        w.Doc().m_DispList.AddTail(t);
        t->Select(false);
        return t;
    }
    // Shows the selection and picks the colour through its line section's row.
    void PickLineColor(COLORREF color)
    {
        // The pane is filled anew first, so that the row found next belongs to a section of the
        // present selection.
        w.ShowSelection();
        auto* row = RowOf<COptionTreeItemVTColor>(w.Section(u"Line Properties"), IDC_PI_LINE_COLOR);
        // A fatal assertion leaves just this helper, not the test that called it. Callers
        // therefore wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on without a colour
        // change.
        ASSERT_NE(row, nullptr);
        // The colour has to be in the row before the end of the pick is reported, because the
        // change is applied from what the row holds then.
        row->SetColor(color);
        row->OnSelEndOK(0, 0);
    }
    // Null when there is no step, so a caller checks the count or the pointer before using it. The
    // newest step stands at the head of the list.
    CUndo* NewestStep() { return w.Doc().GetUndoList().IsEmpty() ? nullptr : w.Doc().GetUndoList().GetHead(); }
    void Undo() { w.Doc().RevertLastUndo(w.world->view.get()); }

    PaneWorld w;
};

TEST_F(Sections, EachObjectKindShowsItsRowsInOrder)
{
    Line(1000, 0);
    w.ShowSelection();
    EXPECT_EQ(w.Titles(), (std::vector<CString>{u"Polyline Item Properties", u"Data Attributes", u"Line Properties",
                                                u"Label Properties"}));
    EXPECT_EQ(RowIds(w.Section(u"Polyline Item Properties")), (std::vector<UINT>{370, 371, 410, 411}));
    // A polyline has the rows 103 to 105 after the ones it shares with a polygon; the polygon's
    // line section below ends at 1000.
    EXPECT_EQ(RowIds(w.Section(u"Line Properties")), (std::vector<UINT>{100, 101, 102, 1000, 103, 104, 105}));
    EXPECT_EQ(RowOf<vtpi::COptionTreeItemStatic>(w.Section(u"Polyline Item Properties"), 411)->GetStaticText(),
              CString(u"3"));

    // Earlier objects stay in the list and are just deselected. Without this the next selection
    // would mix kinds and the pane would show other sections.
    w.Doc().m_DispList.DeselectAll();
    Polygon();
    w.ShowSelection();
    EXPECT_EQ(w.Titles(), (std::vector<CString>{u"Polygon Item Properties", u"Data Attributes", u"Line Properties",
                                                u"Fill Properties", u"Label Properties"}));
    EXPECT_EQ(RowIds(w.Section(u"Polygon Item Properties")), (std::vector<UINT>{370, 371, 410, 420, 411, 421}));
    EXPECT_EQ(RowIds(w.Section(u"Line Properties")), (std::vector<UINT>{100, 101, 102, 1000}));
    EXPECT_EQ(RowIds(w.Section(u"Fill Properties")), (std::vector<UINT>{200, 201, 1000, 202, 1001, 204, 205}));

    w.Doc().m_DispList.DeselectAll();
    Text(u"Hello", RGB(1, 2, 3));
    w.ShowSelection();
    // The trailing blank is part of this title, and the section is asked for with the same
    // spelling.
    EXPECT_EQ(w.Titles(), (std::vector<CString>{u"Text Item Properties", u"Simple Text Properties "}));
    // The ids are compared in row order, not sorted, so a row that moved fails the test as much as
    // one that is missing.
    EXPECT_EQ(RowIds(w.Section(u"Simple Text Properties ")),
              (std::vector<UINT>{109, 100, 101, 106, 1000, 102, 103, 104, 105, 107, 108}));
    EXPECT_EQ(RowIds(w.Section(u"Text Item Properties")), (std::vector<UINT>{370, 371}));

    // one formatted text: its editor's row, and its face, size, colour,
    // opacity and style rows as for several
    w.Doc().m_DispList.DeselectAll();
    MText(u"Hamburg");
    w.ShowSelection();
    EXPECT_EQ(w.Titles(), (std::vector<CString>{u"Text Item Properties", u"Text Properties", u"Basic Text Properties"}));
    EXPECT_EQ(RowIds(w.Section(u"Text Properties")), (std::vector<UINT>{155}));
    EXPECT_EQ(RowIds(w.Section(u"Basic Text Properties")),
              (std::vector<UINT>{100, 101, 106, 1000, 102, 103, 104, 105}));
}

// The lines differ in width as well as colour. The edit touches the colour alone, yet the second
// and third line also go from 2000 and 3000 to the first one's 1000, because the section applies
// its whole line style. Undo must then bring back three different styles from one step.
TEST_F(Sections, ALineChangeGivesEveryObjectTheFirstOnesStyleAndUndoRestoresEach)
{
    CDrawPolyline* a = Line(1000, RGB(1, 0, 0));
    CDrawPolyline* b = Line(2000, RGB(2, 0, 0));
    CDrawPolyline* c = Line(3000, RGB(3, 0, 0));
    ASSERT_NO_FATAL_FAILURE(PickLineColor(RGB(0, 200, 0)));

    for (CDrawPolyline* line : {a, b, c}) {
        EXPECT_EQ(line->GetLineAttr()->m_color, RGB(0, 200, 0));
        EXPECT_EQ(line->GetLineAttr()->m_width, 1000);  // the first one's whole style
    }
    ASSERT_EQ(w.Doc().GetUndoList().GetCount(), 1);
    EXPECT_EQ(GetUndoName(NewestStep()->GetCode()), CString(u"Properties"));
    Undo();
    EXPECT_EQ(a->GetLineAttr()->m_width, 1000);
    EXPECT_EQ(b->GetLineAttr()->m_width, 2000);
    EXPECT_EQ(c->GetLineAttr()->m_width, 3000);
    EXPECT_EQ(b->GetLineAttr()->m_color, RGB(2, 0, 0));
}

// A view that keeps the repaint rectangles that the pane's tree hands on.
class HintRecorder : public CView {
public:
    // The tree is kept for comparing addresses, to tell its updates from those of other senders.
    explicit HintRecorder(CObject* tree) : m_Tree(tree) {}
    void OnUpdate(CView*, LPARAM hint, CObject* hintObject) override
    {
        // The hint carries the address of a rectangle as a number. The rectangle is copied at
        // once, since it belongs to the sender and need not outlive the call. Updates without a
        // hint or from another object are passed over.
        if (hint && hintObject == m_Tree) rects.push_back(*reinterpret_cast<const CRect*>(hint));
    }
    std::vector<CRect> rects;

private:
    CObject* m_Tree;
};

TEST_F(Sections, AStyleChangeRecordsTheSelectedObjectsAndRepaintsTheWholeList)
{
    // selected: a, a hidden line far out and a polygon with a data value;
    // not selected: a line far out on the other side
    CDrawPolyline* a = Line(1000, RGB(1, 0, 0));
    CDrawPolyline* hidden = w.world->Line({DPoint2(20000, 20000), DPoint2(25000, 26000)}, true);
    // Hidden but still selected: it must get the new colour, yet it must not widen the repaint
    // rectangle.
    hidden->SetVisible(false);
    CDrawPolyline* apart = w.world->Line({DPoint2(-9000, -8000), DPoint2(-7000, -3000)}, false);
    CDrawPolygon* p = Polygon();
    // One data value gives the undo something besides the line style to bring back, which is
    // checked after the undo.
    p->SetAttributeCount(1, nullptr);
    p->SetAttribute(0, u"kept");
    // A copy of the values, not the pointer, so that the later comparison is with the state before
    // the change.
    const CLineAttr apartBefore(*apart->GetLineAttr());
    HintRecorder recorder(&w.Tree());
    w.Doc().AddView(&recorder);
    // The recorder lives on the stack, so the document has to let go of it before it is destroyed.
    // Locals are destroyed in reverse order, so this guard, declared after the recorder, runs
    // first, also when an assertion leaves the test early.
    struct Remove {
        CPlotixDoc& doc;
        CView* view;
        ~Remove() { doc.RemoveView(view); }
    } remove{w.Doc(), &recorder};

    // a colour moves no bounds: the list's extents now are those after
    CRect all;
    w.Doc().m_DispList.GetExtents(all);
    // The unselected line starts at x = -9000, so a left edge below -6000 shows that it counts.
    // The hidden line starts at 20000, so a right edge below that shows that it does not.
    EXPECT_LT(all.left, -6000);
    EXPECT_LT(all.right, 20000);

    ASSERT_NO_FATAL_FAILURE(PickLineColor(RGB(0, 0, 7)));

    for (CDrawObject* o : std::vector<CDrawObject*>{a, hidden, p}) EXPECT_EQ(o->GetLineAttr()->m_color, RGB(0, 0, 7));
    EXPECT_EQ(apart->GetLineAttr()->m_color, apartBefore.m_color);
    // the section's repaint comes first, then the pane's of the selection
    ASSERT_FALSE(recorder.rects.empty());
    EXPECT_EQ(recorder.rects[0], all) << "the list's extents, the hidden line left out";

    // the selected objects' states, then their lines, in one step
    CUndo* step = NewestStep();
    ASSERT_NE(step, nullptr);
    // Two records whatever the number of objects: each record holds the values of all three
    // selected ones. Their order is fixed too, as the casts below take the states at 0 and the
    // lines at 1.
    ASSERT_EQ(step->GetRecordCount(), 2);
    auto* states = dynamic_cast<CUndoObjectStates*>(step->GetRecord(0));
    ASSERT_NE(states, nullptr);
    EXPECT_EQ(states->GetCount(), 3);
    auto* lines = dynamic_cast<CUndoAttrValues<CLineAttr>*>(step->GetRecord(1));
    ASSERT_NE(lines, nullptr);
    EXPECT_EQ(lines->GetCount(), 3);
    // A section that is applied with changes marks its step with this flag.
    EXPECT_TRUE(step->GetFlags() & CUndo::FLAG_PROPERTY_SECTION);

    // undo gives each its own back, redo the new colour
    step->Perform(w.Doc(), w.world->view.get(), CUndo::PERFORM_UNDO);
    EXPECT_EQ(a->GetLineAttr()->m_color, RGB(1, 0, 0));
    // The polygon was made with a default line style, so its own colour is that of a fresh
    // CLineAttr.
    EXPECT_EQ(p->GetLineAttr()->m_color, CLineAttr().m_color);
    EXPECT_EQ(p->GetAttribute(0), CString(u"kept"));
    EXPECT_FALSE(hidden->IsVisible());
    // Undoing moves the change to the redo list, and the redo is performed from there rather than
    // through the old pointer.
    ASSERT_EQ(w.Doc().GetRedoList().GetCount(), 1);
    w.Doc().GetRedoList().GetHead()->Perform(w.Doc(), w.world->view.get(), CUndo::PERFORM_REDO);
    for (CDrawObject* o : std::vector<CDrawObject*>{a, hidden, p}) EXPECT_EQ(o->GetLineAttr()->m_color, RGB(0, 0, 7));

    // without undo the change still reaches every selected object and the
    // same repaint
    w.Doc().SetUndoLevels(0);
    // Counted after undo was switched off, so the comparison holds whatever that switch does with
    // the steps already stored.
    const INT_PTR steps = w.Doc().GetUndoList().GetCount();
    // Emptied so that the first rectangle below comes from the second colour change.
    recorder.rects.clear();
    w.Doc().m_DispList.GetExtents(all);  // the pane took the selection's bounds again
    ASSERT_NO_FATAL_FAILURE(PickLineColor(RGB(0, 0, 9)));
    for (CDrawObject* o : std::vector<CDrawObject*>{a, hidden, p}) EXPECT_EQ(o->GetLineAttr()->m_color, RGB(0, 0, 9));
    EXPECT_EQ(w.Doc().GetUndoList().GetCount(), steps);
    ASSERT_FALSE(recorder.rects.empty());
    EXPECT_EQ(recorder.rects[0], all);
}

TEST_F(Sections, ARefusedArrowScaleChangesNothingAndUpdateShowsTheSpinValues)
{
    Line(1000, 0);
    w.ShowSelection();
    auto* s = dynamic_cast<CPILineSection*>(w.Section(u"Line Properties"));
    ASSERT_NE(s, nullptr);
    auto* scale = RowOf<vtpi::COptionTreeItemSpinner>(s, IDC_PI_LINE_SCALE);
    ASSERT_NE(scale, nullptr);
    // a value past the limit (typed text is held within the row's own)
    scale->SetValue(200);
    // Setting a value does not report it by itself. This call tells the tree that the row changed,
    // which leads to the section's check.
    w.Tree().NotifyChanged(scale);
    EXPECT_EQ(w.boxes.texts, std::vector<CString>{u"Value must be >= 0.1 and <= 100"});
    // The section's own copy of the style must stay as it was too, or the next accepted edit would
    // carry the refused scale along.
    EXPECT_DOUBLE_EQ(static_cast<CPILineSection*>(s)->GetAttr().m_capScale, 1.0);
    EXPECT_TRUE(w.Doc().GetUndoList().IsEmpty());
    w.ClearBoxes();
    const CDrawObject* first = w.Doc().m_DispList.GetFirstSelected();
    CLineAttr changed(*first->GetLineAttr());
    changed.m_width = 250000;
    changed.m_capScale = 3;
    // The object is changed behind the section's back, without a row or a step, so the new numbers
    // can reach the rows only through Update. The cast is needed because the list hands out its
    // first selected object as const.
    const_cast<CDrawObject*>(first)->SetLineAttr(changed, nullptr);
    s->Update();
    // The style stores the width in millionths of an inch, so 250000 is 0.25 inch. The spinner
    // holds the same length in its own units, hence the conversion before comparing.
    EXPECT_DOUBLE_EQ(RowOf<vtpi::COptionTreeItemSpinner>(s, IDC_PI_LINE_WIDTH)->GetValue(),
                     CPISection::PageSpinUnits(250000));
    EXPECT_DOUBLE_EQ(scale->GetValue(), 3);
}

// A width of 510000 is 0.51 inch, just past the 0.5 that the message names. The refusal has to
// come before the object is written and before a step is added, so the line keeps 1000 and the
// undo list stays empty.
TEST_F(Sections, ATypedWidthOutsideTheLimitIsRefusedWithoutAStep)
{
    CDrawPolyline* a = Line(1000, 0);
    w.ShowSelection();
    CPISection* s = w.Section(u"Line Properties");
    auto* width = RowOf<vtpi::COptionTreeItemSpinner>(s, IDC_PI_LINE_WIDTH);
    ASSERT_NE(width, nullptr);
    // a value past the row's limit, as another program could have stored it
    width->SetValue(CPISection::PageSpinUnits(510000));
    w.Tree().NotifyChanged(width);
    EXPECT_EQ(w.boxes.texts, std::vector<CString>{u"Value must be >= 0 and <= 0.5"});
    EXPECT_EQ(a->GetLineAttr()->m_width, 1000);
    EXPECT_TRUE(w.Doc().GetUndoList().IsEmpty());
}

TEST_F(Sections, FillRowsAreReadOnlyByBrushStyle)
{
    CDrawPolygon* p = Polygon();
    w.ShowSelection();
    auto* s = dynamic_cast<CPIFillSection*>(w.Section(u"Fill Properties"));
    ASSERT_NE(s, nullptr);
    // The expected lists below follow this order: foreground, its opacity, background, its
    // opacity, scale, cover.
    const UINT ids[6] = {IDC_PI_FILL_FORE, IDC_PI_OPACITY, IDC_PI_FILL_BACK, IDC_PI_BACK_OPACITY, IDC_PI_FILL_SCALE,
                         IDC_PI_FILL_COVER};
    // Finds the rows by id on each call, so it reads their state after the latest Update.
    auto readOnly = [&] {
        std::vector<bool> ro;
        for (UINT id : ids) ro.push_back(RowOf(s, id)->IsReadOnly() != FALSE);
        return ro;
    };
    const CFillData solid(*p->GetFillAttr());
    // The expectation is for a fill of style 1, where the foreground and its opacity alone can be
    // edited, so it is checked under that condition.
    if (solid.GetStyle() == 1) {
        EXPECT_EQ(readOnly(), (std::vector<bool>{false, false, true, true, true, true}));
    }

    // a fill of no pattern locks every row but the pattern
    CFillAttr none(*p->GetFillAttr());
    none.m_patternIndex = 0;
    p->SetFillAttr(none, nullptr);
    s->Update();
    if (CFillData(none).GetStyle() == 0) {
        // Round brackets make a vector of six true values, one for each id.
        EXPECT_EQ(readOnly(), std::vector<bool>(6, true));
    }

    // a scale of 0 makes no pattern: the row's own minimum is the bound
    auto* scale = RowOf<vtpi::COptionTreeItemSpinner>(s, IDC_PI_FILL_SCALE);
    ASSERT_NE(scale, nullptr);
    // The fill without a pattern has just locked this row, so it is opened by hand to get at the
    // range check.
    scale->ReadOnly(false);
    scale->SetValue(0);
    w.Tree().NotifyChanged(scale);
    EXPECT_EQ(w.boxes.texts, std::vector<CString>{u"Value must be >= 0.1 and <= 10"});
    EXPECT_NE(p->GetFillAttr()->m_scale, 0.0f);
    EXPECT_TRUE(w.Doc().GetUndoList().IsEmpty());

    // foreground opacity 50 stores alpha 127 and shows 50 again
    Type(RowOf(s, IDC_PI_OPACITY), QStringLiteral("50"));
    EXPECT_EQ(p->GetFillAttr()->m_fgAlpha, 127);
    // The section reads the object again, so the 50 below is worked out from the stored alpha 127
    // and is not the typed text left standing.
    s->Update();
    EXPECT_EQ(RowOf<vtpi::COptionTreeItemSpinner>(s, IDC_PI_OPACITY)->GetValue(), 50);
}

// Several texts share one set of rows, so applying the first one's values as a whole would
// overwrite the other strings. Colour and opacity edits must leave them alone, and only an edit of
// the text row may give both the same string.
TEST_F(Sections, SimpleTextKeepsEachStringUnlessTheTextRowChanged)
{
    CDrawText* a = Text(u"Alpha", RGB(1, 1, 1));
    CDrawText* b = Text(u"Beta", RGB(2, 2, 2));
    w.Doc().m_DispList.DeselectAll();
    a->Select(false);
    b->Select(false);
    w.ShowSelection();
    CPISection* s = w.Section(u"Simple Text Properties ");
    ASSERT_NE(s, nullptr);
    auto* color = RowOf<COptionTreeItemVTColor>(s, IDC_PI_TEXT_COLOR);
    ASSERT_NE(color, nullptr);
    color->SetColor(RGB(9, 9, 9));
    color->OnSelEndOK(0, 0);
    EXPECT_EQ(a->GetText(), CString(u"Alpha"));
    EXPECT_EQ(b->GetText(), CString(u"Beta"));
    // Both texts began at alpha 128.
    EXPECT_EQ(b->GetTextAttr()->m_color.a, 255) << "a new colour makes the text opaque";
    EXPECT_EQ(RGB(b->GetTextAttr()->m_color.r, b->GetTextAttr()->m_color.g, b->GetTextAttr()->m_color.b),
              RGB(9, 9, 9));

    Type(RowOf(s, IDC_PI_TEXT_STRING), QStringLiteral("Gamma"));
    EXPECT_EQ(a->GetText(), CString(u"Gamma"));
    EXPECT_EQ(b->GetText(), CString(u"Gamma"));
    Type(RowOf(s, IDC_PI_TEXT_OPACITY), QStringLiteral("50"));
    EXPECT_EQ(b->GetTextAttr()->m_color.a, 127);
    // Three edits, three steps: colour, string, opacity. The two undos below take back the opacity
    // and then the string, which is enough to see Alpha and Beta again while the colour step
    // remains.
    ASSERT_EQ(w.Doc().GetUndoList().GetCount(), 3);
    Undo();
    Undo();
    EXPECT_EQ(a->GetText(), CString(u"Alpha"));
    EXPECT_EQ(b->GetText(), CString(u"Beta"));
}

TEST_F(Sections, TextEditsApplyWithoutAStepWhenUndoIsOff)
{
    MText(u"One");
    MText(u"Two");
    w.Doc().SetUndoLevels(0);
    w.ShowSelection();
    CPISection* s = w.Section(u"Basic Text Properties");
    ASSERT_NE(s, nullptr);
    // Entry 0 of a style row is "Yes" and entry 1 is "No".
    Choose(RowOf(s, IDC_PI_TEXT_BOLD), 0);
    EXPECT_TRUE(w.boxes.texts.empty());
    // GetNext returns the object at the position and moves the position on, and it becomes null
    // after the last one. The list holds nothing but the two formatted texts, so a failed cast
    // means an error.
    for (POSITION pos = w.Doc().m_DispList.GetHeadPosition(); pos;) {
        auto* t = dynamic_cast<CDrawMText*>(w.Doc().m_DispList.GetNext(pos));
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetTextStyle(), DWORD(tlx::CMTXElement::STYLE_BOLD));
    }
}

// Each style row of "Basic Text Properties" draws the text in its style:
// "Yes" gives the picture of the text whose characters carry that style
// (the style the Edit Text box shows), "No" the plain picture again.
TEST_F(Sections, TextStyleRowsChangeTheDrawnText)
{
    // the rows are shown for one selected text as for several; the other
    // text is not selected and keeps its style
    CDrawMText* text = MText(u"Hamburg");
    // The same string as the selected text, so it would take the style just as visibly if a change
    // reached objects outside the selection.
    CDrawMText* other = MText(u"Hamburg");
    w.Doc().m_DispList.DeselectAll();
    text->Select(false);
    // a text a good part of the window wide
    text->SetTextSize(0.8);
    other->SetTextSize(0.8);
    QWidget* window = w.world->view->GetWidget();
    // The parent window is shown before the first picture is taken of the view inside it.
    w.world->parent->show();
    const auto shot = [&] {
        // The view is marked for repainting first, so that the picture shows the text's present
        // style. The conversion to one pixel format lets the pictures be compared as a whole.
        w.world->view->Invalidate(FALSE);
        return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    const QImage plain = shot();
    struct Row {
        UINT id;
        DWORD charBit;
    };
    const Row rows[] = {{IDC_PI_TEXT_BOLD, tlx::CMTXElement::STYLE_BOLD},
                        {IDC_PI_TEXT_ITALIC, tlx::CMTXElement::STYLE_ITALIC},
                        {IDC_PI_TEXT_UNDERLINE, tlx::CMTXElement::STYLE_UNDERLINE},
                        {IDC_PI_TEXT_STRIKEOUT, tlx::CMTXElement::STYLE_STRIKEOUT}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        // The reference picture is made by setting the style directly, past the pane. The style is
        // taken off again before the row is used, so the row has to produce the same picture by
        // itself.
        text->SetTextStyle(r.charBit);
        const QImage styled = shot();
        text->SetTextStyle(0);
        // Without a visible difference the comparisons below would prove nothing, so the test
        // stops here if the style does not change the picture.
        ASSERT_NE(styled, plain);

        // The style was changed directly above, so the pane is filled again to start from the
        // text's present state.
        w.ShowSelection();
        Choose(RowOf(w.Section(u"Basic Text Properties"), r.id), 0);
        EXPECT_EQ(text->GetTextStyle(), r.charBit);
        EXPECT_EQ(other->GetTextStyle(), 0u);
        EXPECT_EQ(shot(), styled);
        w.ShowSelection();
        Choose(RowOf(w.Section(u"Basic Text Properties"), r.id), 1);
        EXPECT_EQ(text->GetTextStyle(), 0u);
        EXPECT_EQ(shot(), plain);
    }
    // the section shows the style the text carries
    text->SetTextStyle(tlx::CMTXElement::STYLE_ITALIC | tlx::CMTXElement::STYLE_STRIKEOUT);
    w.ShowSelection();
    CPISection* s = w.Section(u"Basic Text Properties");
    const auto shown = [&](UINT id) {
        // Starts at -1, which is neither "Yes" nor "No", so an index that was not filled in cannot
        // pass for an answer.
        int index = -1;
        PIGetComboIndex(RowOf(s, id), index);
        return index;
    };
    EXPECT_EQ(shown(IDC_PI_TEXT_BOLD), 1);
    EXPECT_EQ(shown(IDC_PI_TEXT_ITALIC), 0);
    EXPECT_EQ(shown(IDC_PI_TEXT_UNDERLINE), 1);
    EXPECT_EQ(shown(IDC_PI_TEXT_STRIKEOUT), 0);
    // bold on a text whose characters differ keeps each one's other styles
    plotix::MtxArrayLegacy mixed = text->GetTextArray();
    // The first character is now underlined while the rest keep italic and strikeout. The section
    // is not refilled after this, so bold must be added to the characters the text has now, bit by
    // bit, and not to those it had when the section was shown.
    mixed[0].m_style = tlx::CMTXElement::STYLE_UNDERLINE;
    text->SetTextArray(mixed);
    Choose(RowOf(s, IDC_PI_TEXT_BOLD), 0);
    EXPECT_EQ(text->GetTextArray()[0].m_style, DWORD(tlx::CMTXElement::STYLE_UNDERLINE | tlx::CMTXElement::STYLE_BOLD));
    EXPECT_EQ(text->GetTextArray()[1].m_style,
              DWORD(tlx::CMTXElement::STYLE_ITALIC | tlx::CMTXElement::STYLE_STRIKEOUT | tlx::CMTXElement::STYLE_BOLD));
}

// The Face row names the face a text is drawn in: its own when installed,
// else the one the font matching draws in its place, never the list's first
// entry by default.
TEST_F(Sections, TheFaceRowNamesTheFaceTheTextIsDrawnIn)
{
    CDrawMText* text = MText(u"Hamburg");
    const auto shown = [&] {
        // Fills the pane again on each call, because the face is changed directly on the text and
        // the row would otherwise show the former one.
        w.ShowSelection();
        CString face;
        PIGetComboText(RowOf(w.Section(u"Basic Text Properties"), IDC_PI_TEXT_FACE), face);
        return QString::fromUtf16(face.GetString());
    };
    for (const char16_t* face : {u"DejaVu Sans", u"Arial", u"No Such Face Anywhere"}) {
        const QString name = QString::fromUtf16(face);
        SCOPED_TRACE(name.toStdString());
        text->SetTextFace(face);
        // Asks Qt which family it really picks for the name, so the expected answer follows the
        // fonts installed where the test runs, also for the name that no font has.
        const QString drawn = QFontInfo(QFont(name)).family();
        const QString row = shown();
        // Qt may add the foundry in square brackets to a family name, so the row may read the name
        // itself or the name followed by " [".
        EXPECT_TRUE(row == drawn || row.startsWith(drawn + QStringLiteral(" ["))) << row.toStdString() << " for "
                                                                                 << drawn.toStdString();
        EXPECT_EQ(text->GetTextFace(), CString(face));  // shown, not changed
    }
}

TEST_F(Sections, PostFrequencyIsCheckedAndUndoneWithItsObjects)
{
    CArray<DPoint2> pts;
    // Twenty points, which is the upper limit that the message below gives for the frequency.
    for (int i = 0; i < 20; ++i) pts.Add(DPoint2(100 * i, 100 * i));
    CStringArray data;
    auto* post = new CDrawPostObj(pts, CMarkerAttr(), 1, data);
    post->SetAttributeCount(w.Doc().GetFieldCount(), nullptr);
    w.Doc().m_DispList.AddTail(post);
    post->Select(false);
    w.ShowSelection();
    CPISection* s = w.Section(u"Post Map Item Properties");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(RowIds(s), (std::vector<UINT>{370, 371, 411, 440}));
    auto* nth = RowOf<vtpi::COptionTreeItemSpinner>(s, IDC_PI_ITEM_NTH_POINT);
    // One more than the number of points. It is set directly and then reported, as with the other
    // values outside a row's limits.
    nth->SetValue(21);
    w.Tree().NotifyChanged(nth);
    EXPECT_EQ(w.boxes.texts, std::vector<CString>{u"Value must be >= 0 and <= 20"});
    EXPECT_TRUE(w.Doc().GetUndoList().IsEmpty());
    EXPECT_EQ(post->GetPointFrequency(), 1);

    Type(nth, QStringLiteral("5"));
    EXPECT_EQ(post->GetPointFrequency(), 5);
    ASSERT_EQ(w.Doc().GetUndoList().GetCount(), 1);
    // An item property has its own step name, unlike the "Properties" of a line style change.
    EXPECT_EQ(GetUndoName(NewestStep()->GetCode()), CString(u"Object Property"));
    Undo();
    EXPECT_EQ(post->GetPointFrequency(), 1);
}

TEST_F(Sections, VisibilityIsOneObjectPropertyStepForEverySelectedObject)
{
    CDrawPolyline* a = Line(1000, 0);
    CDrawPolyline* b = Line(1000, 0);
    w.Doc().m_DispList.DeselectAll();
    a->Select(false);
    w.ShowSelection();
    b->Select(false);  // the section applies to the selection it is bound to
    // Entry 1 is "No". The pane was filled while a alone was selected, yet b is hidden too, so the
    // objects are looked up when the change is applied and not when the section is built.
    Choose(RowOf(w.Section(u"Polyline Item Properties"), IDC_PI_ITEM_VISIBLE), 1);
    EXPECT_FALSE(a->IsVisible());
    EXPECT_FALSE(b->IsVisible());
    ASSERT_EQ(w.Doc().GetUndoList().GetCount(), 1);
    Undo();
    EXPECT_TRUE(a->IsVisible());
    EXPECT_TRUE(b->IsVisible());
}

TEST_F(Sections, AutoIncrementRowsLockEachOther)
{
    // Creating several and counting up exclude each other, so one is switched off here to start
    // with both boxes free.
    w.Doc().GetDigitObjSett().m_bCreateSeveral = false;
    w.pane->ShowDigitizeDefaults(9023);
    auto* s = dynamic_cast<CPINewAutoIncrDlgSection*>(w.Section(u"Increment Settings"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(pitest::RowOf<vtpi::COptionTreeItemEdit>(s, IDC_PI_INCR_START)->GetWindowText(), CString(u"0.000000"));
    auto ro = [&](UINT id) { return RowOf(s, id)->IsReadOnly() != FALSE; };
    EXPECT_TRUE(ro(IDC_PI_INCR_START));
    EXPECT_FALSE(ro(IDC_PI_INCR_SEVERAL));
    pitest::Click(RowOf(s, IDC_PI_INCR_AUTO));
    // The loop counts on the ids from the start row to the suffix row being consecutive.
    for (UINT id = IDC_PI_INCR_START; id <= IDC_PI_INCR_SUFFIX; ++id) EXPECT_FALSE(ro(id)) << id;
    EXPECT_TRUE(ro(IDC_PI_INCR_SEVERAL));
    // The document's own settings take the choice at once, without a separate confirmation.
    EXPECT_TRUE(w.Doc().GetDigitObjSett().m_bAutoIncrement);

    Type(RowOf(s, IDC_PI_INCR_START), QStringLiteral("abc"));
    EXPECT_EQ(w.boxes.texts, std::vector<CString>{u"Invalid numeric value \n "});
    // The refused text is replaced by the last good value, so the row does not go on showing
    // "abc".
    EXPECT_EQ(pitest::RowOf<vtpi::COptionTreeItemEdit>(s, IDC_PI_INCR_START)->GetWindowText(), CString(u"0.000000"));

    // The second click switches counting off again, which frees the other box. Clicking that one
    // then locks this one, so the lock is seen from both sides.
    pitest::Click(RowOf(s, IDC_PI_INCR_AUTO));
    pitest::Click(RowOf(s, IDC_PI_INCR_SEVERAL));
    EXPECT_TRUE(ro(IDC_PI_INCR_AUTO));

    w.pane->ShowDigitizeDefaults(33107);
    // Showing other defaults fills the pane anew, so the section is looked up again rather than
    // used through the older pointer.
    auto* assign = dynamic_cast<CPINewAutoIncrDlgSection*>(w.Section(u"Increment Settings"));
    ASSERT_NE(assign, nullptr);
    EXPECT_EQ(RowOf(assign, IDC_PI_INCR_SEVERAL), nullptr);
}

TEST_F(Sections, ComplexTextTakesTheEditorsTextAndUndoRestoresEach)
{
    CDrawMText* a = MText(u"First");
    CDrawMText* b = MText(u"Second");
    w.Doc().m_DispList.DeselectAll();
    a->Select(false);
    w.ShowSelection();
    // Selected after the pane was filled, so the edited text must reach the selection as it stands
    // when the editor is accepted.
    b->Select(false);
    auto* s = dynamic_cast<CPIComplexTextSection*>(w.Section(u"Text Properties"));
    ASSERT_NE(s, nullptr);
    auto* row = RowOf<vtpi::COptionTreeItemVTDlgBtn>(s, IDC_PI_COMPLEX_TEXT);
    ASSERT_NE(row, nullptr);

    bool accept = false;
    CString face;
    tlx::SetEditor([&](tlx::CMTXArray& text, const CString& symbolFace, int, bool) {
        face = symbolFace;
        if (accept) text = plotix::MtxArrayLegacy(u"Edited", u"DejaVu Sans", 12.0, shr::Color4b(0, 0, 0), 0, 4);
        return accept;
    });
    // The first click is a cancel. The face it reports proves that the editor was really called,
    // so the unchanged text and empty undo list are due to the cancel.
    row->Click();
    EXPECT_EQ(face, CString(u"Symbol"));
    EXPECT_EQ(a->GetTextArray().GetText(), CString(u"First"));
    EXPECT_TRUE(w.Doc().GetUndoList().IsEmpty());

    accept = true;
    row->Click();
    tlx::SetEditor(nullptr);
    EXPECT_EQ(a->GetTextArray().GetText(), CString(u"Edited"));
    EXPECT_EQ(b->GetTextArray().GetText(), CString(u"Edited"));
    ASSERT_EQ(w.Doc().GetUndoList().GetCount(), 1);
    Undo();
    EXPECT_EQ(a->GetTextArray().GetText(), CString(u"First"));
    EXPECT_EQ(b->GetTextArray().GetText(), CString(u"Second"));
}

// The label editor's answers, as the sheet would give them.
struct FakeLabelEditor : IPILabelEditor {
    // Notes the kind and reports a cancel, so the caller must leave both the labels and the undo
    // list as they were.
    bool EditObjectLabels(const CDisplayList&, int kind, CDisplayList&) override
    {
        kinds.push_back(kind);
        return false;  // cancelled
    }
    // Reports success, so an empty undo list after this call cannot be put down to a cancel.
    bool EditPrototypes(int kind) override
    {
        kinds.push_back(kind);
        return true;
    }
    std::vector<int> kinds;
};

TEST_F(Sections, LabelEditorsGetTheKindAndACancelChangesNothing)
{
    FakeLabelEditor editor;
    // The editor is a local object registered by address, so it is unregistered once the clicks
    // are done.
    SetPILabelEditor(&editor);
    Line(1000, 0);
    Line(1000, 0);
    w.ShowSelection();
    auto* row = RowOf<vtpi::COptionTreeItemVTDlgBtn>(w.Section(u"Label Properties"), IDC_PI_LABELS);
    ASSERT_NE(row, nullptr);
    row->Click();
    EXPECT_TRUE(w.Doc().GetUndoList().IsEmpty());

    w.pane->ShowDigitizeDefaults(9022);
    auto* prototypes = RowOf<vtpi::COptionTreeItemVTDlgBtn>(w.Section(u"Label Properties"), IDC_PI_LABELS);
    ASSERT_NE(prototypes, nullptr);
    prototypes->Click();
    SetPILabelEditor(nullptr);
    // Two entries for two clicks: the two selected lines share one call with their common kind,
    // and the second entry is the number that was given to ShowDigitizeDefaults.
    EXPECT_EQ(editor.kinds, (std::vector<int>{9023, 9022}));
    EXPECT_TRUE(w.Doc().GetUndoList().IsEmpty()) << "the prototypes change without undo";
}

TEST_F(Sections, SchemeBoundsAndKeywordsAreChecked)
{
    vtpi::COptionTree& tree = w.Tree();
    // The bounds are 1 and 5, and both limits are strict: a lower bound of 5 or an upper bound of
    // 1 would leave an empty range and is refused.
    auto* range = new CSchemeRangeDlgSection(&tree, 1, 5);
    auto* keyword = new CSchemeKeywordDlgSection(&tree, u"Gravel");
    struct Case {
        UINT id;
        const char* typed;
        const char16_t* message;
    } cases[] = {{CSchemeRangeDlgSection::IDC_LOWER, "5", u"Value must be < 5"},
                 {CSchemeRangeDlgSection::IDC_UPPER, "1", u"Value must be > 1"},
                 {CSchemeRangeDlgSection::IDC_LOWER, "x", u"Invalid numeric value \n "}};
    // A refused entry leaves both bounds alone, so each case starts again from 1 and 5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        w.ClearBoxes();
        Type(RowOf(range, c.id), QString::fromLatin1(c.typed));
        EXPECT_EQ(w.boxes.texts, std::vector<CString>{c.message});
    }
    EXPECT_EQ(range->GetLower(), 1);
    EXPECT_EQ(range->GetUpper(), 5);
    EXPECT_EQ(RowOf<vtpi::COptionTreeItemEdit>(range, CSchemeRangeDlgSection::IDC_LOWER)->GetWindowText(), CString(u"1"));
    Type(RowOf(range, CSchemeRangeDlgSection::IDC_LOWER), QStringLiteral("2"));
    EXPECT_EQ(range->GetLower(), 2);

    w.ClearBoxes();
    Type(RowOf(keyword, CSchemeKeywordDlgSection::IDC_KEYWORD), QString());
    EXPECT_EQ(w.boxes.texts, std::vector<CString>{u"String cannot be empty, "});
    EXPECT_EQ(RowOf<vtpi::COptionTreeItemEdit>(keyword, CSchemeKeywordDlgSection::IDC_KEYWORD)->GetWindowText(),
              CString(u"Gravel"));
    // A single blank is accepted and kept as typed: the check asks for a string that is not empty
    // and trims nothing.
    Type(RowOf(keyword, CSchemeKeywordDlgSection::IDC_KEYWORD), QStringLiteral(" "));
    EXPECT_EQ(keyword->GetText(), CString(u" "));
}

}  // namespace
