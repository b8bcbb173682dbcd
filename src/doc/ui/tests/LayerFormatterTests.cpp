// The Layer Formatter: its state when opened, the items made by hand and
// from the layer's data, .pfh save and open, and Apply in one undo step.
#include "doc/ui/LayerFormatter.h"

#include "doc/DocHooks.h"
#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "objects/DrawPolyline.h"
#include "objects/LayerFormatFile.h"

#include <commonlib/Exception.h>
#include <mfc/Exceptions.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/MessageIds.h>
#include <plotix_err/Presenter.h>

#include <plotix_test/RecordingPresenter.h>
#include "objects/ui/tests/UiTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

using plotix_test::RecordingPresenter;

// Drives the formatter without a window. A test gets a document with one layer and no objects, a
// recorder for message boxes and a temporary directory for list files.
class LayerFormatter : public ::testing::Test {
protected:
    void SetUp() override
    {
        plotix_err::CErrorReporter::Instance();
        previous = plotix_err::SetMessagePresenter(&boxes);
        SetDocSettings(&settings);
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        // The directory name holds the process id, so parallel runs do not delete each other's
        // files in TearDown.
        dir = std::filesystem::temp_directory_path() / ("formatter-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    // The document goes while the settings and the presenter are still installed; after that the
    // globals let go of the fixture's members and the directory is removed with its files.
    void TearDown() override
    {
        doc.reset();
        SetDocSettings(nullptr);
        plotix_err::SetMessagePresenter(previous);
        std::filesystem::remove_all(dir);
    }
    // A line on the current layer whose first field holds the value.
    CDrawPolyline* Add(const CString& value, BYTE layer = 1)
    {
        const DPoint2 pts[2] = {DPoint2(0, 0), DPoint2(10, 10)};
        CDrawPolyline* line = CDrawPolyline::CDrawPolylineFromArrays(pts, pts, 2, CLineAttr(), layer);
        // Sized by the document's field count at this moment, so a test that changes the fields
        // does so before calling Add.
        line->SetAttributeCount(doc->GetFieldCount(), nullptr);
        line->SetAttribute(0, value);
        // The display list takes the line over; the returned pointer is only for looking at it and
        // must not be deleted.
        doc->m_DispList.AddTail(line);
        return line;
    }
    CString Path(const char* name) const { return CString((dir / name).string().c_str()); }

    RecordingPresenter boxes;
    plotix_err::IMessagePresenter* previous = nullptr;
    CMemoryDocSettings settings;
    std::unique_ptr<CPlotixDoc> doc;
    std::filesystem::path dir;
};

// A layer without a stored scheme opens as type 0, the keyword scheme, with the first field chosen
// and nothing to apply, remove or save.
TEST_F(LayerFormatter, NewDialogShowsAnEmptyKeywordList)
{
    CLayerFormatter f(*doc);
    EXPECT_EQ(f.GetFormatTypeIndex(), 0);
    EXPECT_EQ(f.m_SchemeType, SCHEME_KEYWORD);
    EXPECT_TRUE(f.GetItemTexts().empty());
    EXPECT_FALSE(f.m_ApplyEnabled);
    EXPECT_FALSE(f.m_OkEnabled);
    EXPECT_FALSE(f.m_RemoveEnabled);
    EXPECT_FALSE(f.m_SaveEnabled);
    EXPECT_EQ(f.GetFieldIndex(), 0);
    EXPECT_EQ(f.GetFieldNames().front(), u"Primary");
}

// Without fields there is nothing to format by, and the formatter keeps quiet about it: no scheme,
// no undo step and no message box.
TEST_F(LayerFormatter, WithoutFieldsNothingIsCreatedOrApplied)
{
    doc->m_DataListMgr.SetFieldCount(0);
    Add(u"A");
    CLayerFormatter f(*doc);
    EXPECT_EQ(f.GetFieldIndex(), -1);
    f.AutoCreateItems();
    EXPECT_TRUE(f.GetItemTexts().empty());
    // An item is asked for by hand as well, so the checks after Apply do not rest on the empty
    // automatic list alone.
    f.InsertNewItem();
    f.Apply();
    EXPECT_TRUE(doc->m_SchemeList.m_Schemes.IsEmpty());
    EXPECT_TRUE(doc->GetUndoList().IsEmpty());
    EXPECT_TRUE(boxes.texts.empty());
}

// The values 0, 25, 50, 75 and 100 span 100, which ten items divide into steps of 10, from 0 - 10
// up to 90 - 100.
TEST_F(LayerFormatter, RangeItemsCoverTheLayersValues)
{
    for (int v = 0; v <= 100; v += 25) Add(CString(std::to_string(v).c_str()));
    // A second object with the largest value. It sits exactly on the upper bound of the last item,
    // where a rounding slip would leave it without a match.
    CDrawPolyline* top = Add(u"100");
    CLayerFormatter f(*doc);
    f.SetFormatType(1);
    f.AutoCreateItems();
    const std::vector<CString> texts = f.GetItemTexts();
    ASSERT_EQ(texts.size(), 10u);
    EXPECT_EQ(texts.front(), u"[0.000000 - 10.000000]");
    EXPECT_EQ(texts.back(), u"[90.000000 - 100.000000]");
    // Compared exactly and not within a tolerance: an upper bound a hair below 100 would shut out
    // the objects that hold 100.
    EXPECT_EQ(f.m_RangeScheme.m_Items.GetTail()->m_Max, 100.0);
    EXPECT_TRUE(f.m_ApplyEnabled && f.m_SaveEnabled);

    // Copied before Apply, so the comparison does not depend on what Apply does to the scheme.
    const CLineAttr lastLine = f.m_RangeScheme.m_Items.GetTail()->m_LineAttr;
    f.Apply();
    // the object holding the largest value is formatted by the last item
    ASSERT_NE(top->GetLineAttr(), nullptr);
    EXPECT_EQ(*top->GetLineAttr(), lastLine);
}

// Four inputs that give no items: two equal numbers, texts that are no numbers, no objects at all,
// and keywords that are all empty. Type 1 is the range scheme and type 0 the keyword scheme.
TEST_F(LayerFormatter, AutoCreateWarnsWithoutDistinctValues)
{
    struct Case {
        int type;
        std::vector<const char16_t*> values;
    } cases[] = {{1, {u"5", u"5"}}, {1, {u"a", u"b"}}, {1, {}}, {0, {u"", u""}}};
    for (const Case& c : cases) {
        // The cases share one document, so the lines of the case before are taken out first.
        doc->m_DispList.DeleteAllUndoable(nullptr);
        for (const char16_t* v : c.values) Add(v);
        boxes.Clear();
        CLayerFormatter f(*doc);
        f.SetFormatType(c.type);
        f.AutoCreateItems();
        EXPECT_TRUE(f.GetItemTexts().empty());
        // One warning per attempt; a box for every rejected value would fail here.
        ASSERT_EQ(boxes.texts.size(), 1u);
        EXPECT_EQ(boxes.texts[0], plotix_err::FmtMsg(plotix_err::MSG_NO_UNIQUE_ITEMS));
    }
}

// From B, A, B, an empty text and A only B and A remain: repeats and the empty text are dropped,
// and the C on layer 2 does not count because the first layer stays current.
TEST_F(LayerFormatter, KeywordsComeInOrderOfFirstAppearance)
{
    for (const char16_t* v : {u"B", u"A", u"B", u"", u"A"}) Add(v);
    doc->m_LayerList.push_back(std::make_shared<CLayer>(BYTE{2}));
    Add(u"C", 2);  // another layer
    CLayerFormatter f(*doc);
    f.AutoCreateItems();
    EXPECT_EQ(f.GetItemTexts(), (std::vector<CString>{u"B", u"A"}));
}

// Follows the item list through insert, select, rename and remove, and then through a change of
// type. The three flags and the texts are read from the formatter after the steps that affect
// them.
TEST_F(LayerFormatter, EditingTheItemList)
{
    CLayerFormatter f(*doc);
    // Two items with the same text may stand side by side, and inserting selects neither of them.
    f.InsertNewItem();
    f.InsertNewItem();
    EXPECT_EQ(f.GetItemTexts(), (std::vector<CString>{u"New Item", u"New Item"}));
    EXPECT_EQ(f.GetSelectedItem(), -1);
    f.SelectItem(1);
    EXPECT_TRUE(f.m_RemoveEnabled);
    // The edit goes to the selected item, here index 1, and leaves its twin at index 0 alone.
    f.KeywordEdited(u"Gravel");
    EXPECT_EQ(f.GetItemTexts()[1], u"Gravel");
    f.RemoveSelectedItem();
    EXPECT_EQ(f.GetItemTexts(), std::vector<CString>{u"New Item"});
    // Removing clears the selection, so there is nothing left for a second removal.
    EXPECT_FALSE(f.m_RemoveEnabled);

    // switching the type starts the other scheme empty; the first stays in memory
    f.SetFormatType(1);
    EXPECT_TRUE(f.GetItemTexts().empty());
    f.InsertNewItem();
    f.SelectItem(0);
    // Bounds are shown with six decimals, so 4.5 reads 4.500000.
    f.RangeEdited(2, 4.5);
    EXPECT_EQ(f.GetItemTexts(), std::vector<CString>{u"[2.000000 - 4.500000]"});

    // removing right after opening cannot be applied
    doc->m_SchemeList.AddScheme(new CSchemeRange(f.m_RangeScheme));
    doc->m_SchemeList.m_Schemes.GetTail()->m_Name = doc->GetCurrentLayer()->GetName();
    CLayerFormatter g(*doc);
    EXPECT_EQ(g.GetFormatTypeIndex(), 1);
    g.SelectItem(0);
    g.RemoveSelectedItem();
    EXPECT_FALSE(g.m_ApplyEnabled);
    EXPECT_FALSE(g.m_Changed);
}

// Checks all that Apply leaves behind: the line attributes, the layer's format field, a scheme
// named after the layer and a single undo step. It then performs that step and applies once more.
TEST_F(LayerFormatter, ApplyFormatsTheLayerInOneUndoStep)
{
    CDrawPolyline* a = Add(u"A");
    CDrawPolyline* b = Add(u"B");
    // Held by value, because Apply changes what the pointer shows.
    const CLineAttr before = *a->GetLineAttr();
    CLayerFormatter f(*doc);
    f.AutoCreateItems();
    // The first item belongs to A, the value that appears first, so the width must arrive at line
    // a.
    f.m_KeywordScheme.m_Items.GetHead()->m_LineAttr.m_width = 7777;
    f.Apply();
    EXPECT_EQ(a->GetLineAttr()->m_width, 7777);
    EXPECT_EQ(doc->GetCurrentLayer()->GetFormatField(), u"Primary");
    ASSERT_EQ(doc->m_SchemeList.m_Schemes.GetCount(), 1);
    EXPECT_EQ(doc->m_SchemeList.m_Schemes.GetHead()->m_Name, doc->GetCurrentLayer()->GetName());
    ASSERT_EQ(doc->GetUndoList().GetCount(), 1);
    CUndo* step = doc->GetUndoList().GetHead();
    EXPECT_EQ(step->GetCode(), UNDO_PROPERTIES);
    EXPECT_FALSE(f.m_Changed);
    // a second Apply without a change does nothing
    f.Apply();
    EXPECT_EQ(doc->GetUndoList().GetCount(), 1);

    doc->DisableUndo();
    // Performed in place, without taking the step off the undo list; its inverse goes to the redo
    // list. No view is needed for property records.
    step->Perform(*doc, nullptr, CUndo::PERFORM_UNDO);
    doc->EnableUndo();
    EXPECT_EQ(*a->GetLineAttr(), before);
    (void)b;

    // applying again replaces the layer's scheme
    f.AttributeEdited();
    f.Apply();
    EXPECT_EQ(doc->m_SchemeList.m_Schemes.GetCount(), 1);
}

// Saves a range list and opens it in a second formatter, then tries a file that is missing and one
// that is cut in half.
TEST_F(LayerFormatter, ListsAreSavedAndOpened)
{
    for (int v : {0, 50, 100}) Add(CString(std::to_string(v).c_str()));
    CLayerFormatter f(*doc);
    f.SetFormatType(1);
    f.AutoCreateItems();
    ASSERT_TRUE(f.SaveList(Path("depth.pfh")));

    // Nothing was applied, so this formatter starts as a keyword one, and the change to type 1 can
    // only come from the file.
    CLayerFormatter g(*doc);
    EXPECT_EQ(g.GetFormatTypeIndex(), 0);
    ASSERT_TRUE(g.OpenList(Path("depth.pfh")));
    EXPECT_EQ(g.GetFormatTypeIndex(), 1);
    EXPECT_EQ(g.GetItemTexts(), f.GetItemTexts());
    // The opened scheme carries the current layer's name, the name under which Apply stores a
    // layer's scheme.
    EXPECT_EQ(g.m_RangeScheme.m_Name, doc->GetCurrentLayer()->GetName());
    EXPECT_TRUE(g.m_ApplyEnabled && g.m_Changed);

    // a missing file says so and changes nothing
    boxes.Clear();
    EXPECT_FALSE(g.OpenList(Path("none.pfh")));
    ASSERT_EQ(boxes.texts.size(), 1u);
    // The message must name the file that could not be opened.
    EXPECT_NE(boxes.texts[0].Find(u"none.pfh"), -1);
    EXPECT_EQ(g.GetItemTexts().size(), 10u);

    // a cut-short file raises the archive error with the schemes unchanged
    {
        const std::filesystem::path full = dir / "depth.pfh";
        // Half the length makes the archive run out of data in the middle of reading.
        std::filesystem::resize_file(full, std::filesystem::file_size(full) / 2);
    }
    bool raised = false;
    try {
        g.OpenList(Path("depth.pfh"));
    } catch (CArchiveException* e) {
        // MFC exceptions are thrown as pointers, and the catcher frees them with Delete.
        raised = true;
        e->Delete();
    }
    EXPECT_TRUE(raised);
    // Still the ten items of the first, complete read: a failed read must not leave half a list
    // behind.
    EXPECT_EQ(g.GetItemTexts().size(), 10u);
    // The broken-off read must not leave another file version set on the document either.
    EXPECT_EQ(doc->GetFileVersion(), 284);
}

}  // namespace
