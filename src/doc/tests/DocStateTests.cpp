// Project limits and transforms, post-load work items, data-field
// definitions, the layer list with its undo records, and unit utilities.
#include "ProjectTestSupport.h"

#include "doc/AppRegistry.h"
#include "doc/DocLayerList.h"
#include "doc/undo/UndoDocRecords.h"
#include "doc/undo/UndoDocState.h"
#include "doc/Units.h"
#include "doc/WorkItems.h"

#include "objects/DrawDataAttributes.h"
#include "objects/DrawObject.h"
#include <commonlib/Exception.h>
#include <mfc/Format.h>
#include <mfcwnd/Controls.h>
#include <winapi/Registry.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace {

// Returns the ids in list order, so one vector comparison checks both which layers are present and
// how they are ordered.
std::vector<BYTE> Ids(const CLayerList& layers)
{
    std::vector<BYTE> ids;
    for (const auto& l : layers) ids.push_back(l->GetID());
    return ids;
}

// Reads the whole file in one go. A file that can't be opened gives an empty string, so the
// caller's text comparison fails instead of an exception being thrown.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST_F(ProjectTest, ResetProjectGivesTheTenInchPageInAThirtyInchSquare)
{
    // The page spans 10,000,000 logical units for 100,000 world units, which makes 100 logical
    // units to one world unit.
    EXPECT_EQ(doc->m_PageRect, CRect(10000000, 10000000, 20000000, 20000000));
    EXPECT_EQ(doc->m_ViewExtent, 30000000);
    // The page's bottom-left corner is (x min, y min); y grows downwards.
    const DPoint2 bl = doc->m_LogToWorld.Transform(DPoint2{10000000, 20000000});
    EXPECT_NEAR(bl.x, 0, 1e-9);
    EXPECT_NEAR(bl.y, 0, 1e-9);
    const DPoint2 tr = doc->m_LogToWorld.Transform(DPoint2{20000000, 10000000});
    EXPECT_NEAR(tr.x, 100000, 1e-9);
    EXPECT_NEAR(tr.y, 100000, 1e-9);
    // World x 25000 lands at 10,000,000 + 25000 * 100 = 12,500,000. World y 75000 is measured up
    // from the bottom edge: 20,000,000 - 75000 * 100 = 12,500,000.
    const DPoint2 back = doc->m_WorldToLog.Transform(DPoint2{25000, 75000});
    EXPECT_NEAR(back.x, 12500000, 1e-6);
    EXPECT_NEAR(back.y, 12500000, 1e-6);

    // Reversed limits still put x min at the page's left edge.
    doc->SetLimits(100, 0, 0, 100);
    // The units are written straight to the fields, so RecalcTransforms has to run before the
    // matrices are read again.
    doc->m_XUnits = doc->m_YUnits = 10;
    RecalcTransforms(*doc);
    EXPECT_NEAR(doc->m_LogToWorld.Transform(DPoint2{double(doc->m_PageRect.left), 0}).x, 100, 1e-9);
    EXPECT_NEAR(doc->m_LogToWorld.Transform(DPoint2{double(doc->m_PageRect.right), 0}).x, 0, 1e-9);

    // A tolerance larger than the limits is reset.
    doc->SetLimits(0, 1000, 0, 1000);
    // The snap tolerance of 2000 exceeds the 1000-unit range and becomes 0, while the vertex
    // tolerance of 10 fits and stays. At 10 world units per inch and 1,000,000 logical units per
    // inch, those 10 units become 1,000,000 logical units.
    doc->m_SnapTol = 2000;
    doc->m_VertexTol = 10;
    RecalcTransforms(*doc);
    EXPECT_EQ(doc->m_SnapTol, 0);
    EXPECT_EQ(doc->m_VertexTol, 10);
    EXPECT_NEAR(doc->m_VertexTolLog, 10 * 1e6 / 10, 1e-3);
}

TEST_F(ProjectTest, LimitsThatGiveNoFiniteTransformsAreRecognised)
{
    // The refused rows each break one condition: no logical units per inch, no world units per
    // inch, equal x limits, or a logarithmic x axis that starts at 0. The same axis starting at 1
    // passes. In the last row the limits are finite, but 1e300 / 1e-300 overflows a double.
    struct Case {
        double xmin, xmax, ymin, ymax, xu, yu;
        int lpi;
        bool xlog;
        bool usable;
    } cases[] = {
        {0, 100, 0, 100, 10, 10, 1000000, false, true},   {0, 100, 0, 100, 10, 10, 0, false, false},
        {0, 100, 0, 100, 0, 10, 1000000, false, false},   {5, 5, 0, 100, 10, 10, 1000000, false, false},
        {0, 100, 0, 100, 10, 10, 1000000, true, false},   {1, 100, 1, 100, 10, 10, 1000000, true, true},
        {0, 1e300, 0, 1, 1e-300, 1, 1000000, false, false},
    };
    for (const Case& c : cases) {
        // Receives the reason for a refusal and is printed when a row does not give the expected
        // answer.
        CString why;
        EXPECT_EQ(AreLimitsUsable(c.xmin, c.xmax, c.ymin, c.ymax, c.xu, c.yu, c.lpi, c.xlog, false, &why), c.usable)
            << why.ToUtf8();
    }
}

TEST_F(ProjectTest, ChangingLimitsKeepsObjectsInTheWorld)
{
    BuildSmallProject();
    const CDrawObject* first = doc->m_DispList.GetFirstObject();
    // Both positions are copied before the limits change, because the fit rewrites the logical
    // points. The world position is the one that has to survive.
    const DPoint2 world = first->GetRealPoints()[1];
    const DPoint2 logical = first->GetLogicalPoints()[1];

    FitLimitsToObjects(*doc, nullptr);
    const DPoint2 again = doc->m_LogToWorld.Transform(first->GetLogicalPoints()[1]);
    EXPECT_NEAR(again.x, world.x, 1e-6);
    EXPECT_NEAR(again.y, world.y, 1e-6);
    // Shows that the fit really moved the logical point. Without this, a fit that did nothing
    // would pass the two world checks above.
    EXPECT_NE(first->GetLogicalPoints()[1].x, logical.x);
    // The longer side of the objects plus a tenth on each side is 10 inches.
    const ProjectLimits l = GetProjectLimits(*doc);
    EXPECT_NEAR(std::max(l.widthInches_, l.heightInches_), 10.0, 1e-5);

    // Widening only x max alters the scale or offset again, so the logical points must be
    // converted a second time for the world position to hold.
    ProjectLimits wider = l;
    wider.m_Xmax += 1000;
    SetProjectLimits(*doc, wider);
    const DPoint2 still = doc->m_LogToWorld.Transform(first->GetLogicalPoints()[1]);
    EXPECT_NEAR(still.x, world.x, 1e-6);
    EXPECT_TRUE(doc->IsModified());

    // Without objects there are no extents: only a warning.
    doc->m_DispList.RemoveAll();
    // Taken after the list is emptied and before the call, so the final comparison shows that the
    // warning path leaves x max alone.
    const ProjectLimits before = GetProjectLimits(*doc);
    SetLimitsFromObjects(*doc);
    EXPECT_TRUE(presenter.Saw("There aren't enough valid objects to establish the project limits."));
    EXPECT_EQ(GetProjectLimits(*doc).m_Xmax, before.m_Xmax);
}

TEST_F(ProjectTest, WorkItemsRunLargestKindFirstAndEachNameOnce)
{
    // Items are queued as 1, 0, 5, 2, 3 to show that the kind decides the order, not the time of
    // queuing. The actions run after the loop has ended, so each captures its kind by value, while
    // the shared vector is captured by reference and must outlive the run.
    std::vector<int> order;
    for (int kind : {1, 0, 5, 2, 3}) doc->AddWorkItem({CString::FromUtf8("item " + std::to_string(kind)),
                                                       [&order, kind] { order.push_back(kind); }, kind});
    // Logging is switched on and the buffer emptied first, so the message found below can only
    // come from the duplicate that follows.
    shr::g_Logger.Enable(true);
    shr::g_Logger.ClearBufferedMessages();
    // This has the name of an item already queued but a different action. The first one wins: 99
    // must not turn up in the order.
    doc->AddWorkItem({u"item 5", [&order] { order.push_back(99); }, 5});
    EXPECT_NE(shr::g_Logger.GetBufferedMessages().ToUtf8().find("Skipping post load duplicate item 5"),
              std::string::npos);
    // An item queued by an action runs in the same loop.
    doc->AddWorkItem({u"spawner", [&] { doc->AddWorkItem({u"late", [&order] { order.push_back(4); }, 4}); }, 6});
    // The spawner has kind 6 and so runs first, queuing kind 4 while 5, 3, 2, 1 and 0 still wait.
    // The late item then takes its place between 5 and 3, which works only if the next item is
    // chosen afresh after each action.
    doc->RunWorkItems();
    EXPECT_EQ(order, (std::vector<int>{5, 4, 3, 2, 1, 0}));
    // The repairs that object records ask for through the document.
    IObjectDocument& objects = *doc;
    // The matrix fix asked for twice counts once, and the label recalculation is the second item.
    objects.QueueMTextMatrixFix();
    objects.QueueMTextMatrixFix();
    objects.QueueLabelRecalc();
    EXPECT_EQ(doc->GetWorkItemCount(), 2u);
    doc->RunWorkItems();
    // A name that ran stays refused.
    doc->AddWorkItem({u"item 2", [&order] { order.push_back(2); }, 2});
    EXPECT_EQ(doc->GetWorkItemCount(), 0u);
}

TEST_F(ProjectTest, LimitDumpSwitchWorksOnlyAsAWholeArgumentForDevelopers)
{
    const std::string out = PathOf("limits.txt");
    const CString arg = CString::FromUtf8("--testDumpProjLimits=" + out);
    ::unsetenv("PLOTIX_PROGRAMMER_ENVIRONMENT");
    // With the environment variable unset, even a correctly written switch queues nothing.
    ParseTestSwitches(*doc, {u"plotix", arg});
    EXPECT_EQ(doc->GetWorkItemCount(), 0u);
    ::setenv("PLOTIX_PROGRAMMER_ENVIRONMENT", "1", 1);
    // Neither an argument with a character in front of the switch nor a path that contains the
    // switch text may count, otherwise a project with an odd file name would trigger a dump.
    ParseTestSwitches(*doc, {u"plotix", CString(u"x") + arg, CString::FromUtf8(PathOf("a --testDumpProjLimits=b.pjt"))});
    EXPECT_EQ(doc->GetWorkItemCount(), 0u);
    ParseTestSwitches(*doc, {u"plotix", arg, u"project.pjt"});
    EXPECT_EQ(doc->GetWorkItemCount(), 2u);
    // The queued items must run before the file is read back.
    doc->RunWorkItems();
    ::unsetenv("PLOTIX_PROGRAMMER_ENVIRONMENT");
    // These are the limits of a freshly reset project: a range of 100,000 at 10,000 units per inch
    // gives 10 inches each way.
    EXPECT_EQ(ReadText(out),
              "m_Xmin 0.0000e+00\nm_Xmax 1.0000e+05\nm_Ymin 0.0000e+00\nm_Ymax 1.0000e+05\n"
              "m_XUnits 1.0000e+04\nm_YUnits 1.0000e+04\nwidthInches_ 1.0000e+01\nheightInches_ 1.0000e+01\n");
}

TEST_F(ProjectTest, DataFieldsKeepTheirRolesAndMergeImports)
{
    CDataListManager& f = doc->m_DataListMgr;
    EXPECT_EQ(f.GetZLevelField(), 0);
    EXPECT_EQ(f.GetPrimaryIdField(), 0);
    EXPECT_EQ(f.GetPolygonLeftField(), 2);
    EXPECT_EQ(f.GetPolygonRightField(), 3);
    EXPECT_EQ(f.FindField(u"primary"), -1);
    // Replacing field 0 leaves the Primary ID role on index 0, but the Z level role is lost and
    // reads -1.
    f.SetField(0, {u"Elevation", 0});
    EXPECT_EQ(f.GetPrimaryIdField(), 0);
    EXPECT_EQ(f.GetZLevelField(), -1);
    // Four fields have the indexes 0 to 3, so 4 is the first one out of range.
    EXPECT_TRUE(ThrowsInternal([&] { f.GetField(4); }));
    f.ResetToDefaults();

    // The line starts with one attribute for each of the four fields. The value in slot 0 shows
    // whether a merge keeps what objects already hold.
    CDrawObject* line = AddLine(0);
    line->SetAttributeCount(4, nullptr);
    line->SetAttribute(0, u"a");
    CStringList names;
    names.AddTail(u"Primary");
    names.AddTail(u"Depth");
    // Merging two names adds only one field, from 4 to 5, yet the line grows by one attribute for
    // each imported name, from 4 to 6.
    f.MergeImportFields(names, false, *doc, nullptr);
    EXPECT_EQ(f.GetFieldCount(), 5);
    EXPECT_EQ(f.GetField(4).exportType, 1);
    EXPECT_EQ(line->GetAttribCount(), 6);
    EXPECT_EQ(line->GetAttribute(0), CString(u"a"));

    // Back to the four default fields, so the second kind of merge starts from the same field list
    // as the first.
    f.ResetToDefaults();
    CStringArray array;
    array.Add(u"Primary");
    array.Add(u"Depth");
    // This merge adds both names, so the count goes from 4 to 6 and "Primary" becomes a new field
    // at index 4.
    f.MergeDataFileFields(array, false, *doc, nullptr);
    EXPECT_EQ(f.GetFieldCount(), 6);
    EXPECT_EQ(f.GetFieldName(4), CString(u"Primary"));

    CStringArray ab;
    ab.Add(u"A");
    ab.Add(u"B");
    // With the replace flag set, the two names take the place of all the fields. The line is cut
    // to two attributes and its old value "a" is dropped, since it belonged to a field that is
    // gone.
    f.MergeDataFileFields(ab, true, *doc, nullptr);
    EXPECT_EQ(f.GetFieldCount(), 2);
    EXPECT_EQ(f.GetPrimaryIdName(), CString(u"A"));
    EXPECT_EQ(line->GetAttribCount(), 2);
    EXPECT_TRUE(line->GetAttribute(0).IsEmpty());

    // No fields: no Primary ID field either.
    f.SetFieldCount(0);
    EXPECT_EQ(f.GetPrimaryIdField(), -1);

    // An import that would leave more fields than a project may hold (what
    // the project file could not open again) is refused before any change.
    f.SetFieldCount(kMaxDataFields - 2);
    line->SetAttributeCount(kMaxDataFields - 2, nullptr);
    // Both passes ask for kMaxDataFields fields in total: appending 2 to kMaxDataFields - 2, or
    // replacing everything with kMaxDataFields names. That is one more than allowed, so both give
    // the same message.
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace);
        CStringArray many;
        for (int i = 0; i < (replace ? kMaxDataFields : 2); ++i) many.Add(CString(mfc::Format(u"F%i", i)));
        try {
            f.MergeDataFileFields(many, replace, *doc, nullptr);
            ADD_FAILURE() << "not refused";
        } catch (const shr::Exception& e) {
            EXPECT_EQ(CString(e.GetMessage()).ToUtf8(), "The fields of the import were not added: 32767 data fields "
                                                        "are more than the 32,766 that a project may hold.");
        }
        // A refusal must leave the field list and the objects as they were, so that their counts
        // still agree.
        EXPECT_EQ(f.GetFieldCount(), kMaxDataFields - 2);
        EXPECT_EQ(line->GetAttribCount(), kMaxDataFields - 2);
    }
    // One more field reaches kMaxDataFields - 1, exactly the largest count allowed, and is
    // accepted.
    CStringList one;
    one.AddTail(u"Last");
    f.MergeImportFields(one, false, *doc, nullptr);
    EXPECT_EQ(f.GetFieldCount(), kMaxDataFields - 1);
}

TEST_F(ProjectTest, LayerListOperationsAndTheirUndo)
{
    doc->m_LayerList.clear();
    // An empty list still answers 1 for the current layer, and a layer with id 1 heads the list
    // checked further down.
    EXPECT_EQ(GetCurrentLayerId(*doc), 1);
    AddLayer(*doc, std::make_shared<CLayer>(BYTE{3}), false);
    // An id that is not in the list is refused and the current layer stays as it was.
    EXPECT_FALSE(SetCurrentLayer(*doc, 2));
    EXPECT_EQ(GetCurrentLayerId(*doc), 1);
    EXPECT_TRUE(SetCurrentLayer(*doc, 3));
    EXPECT_EQ(GetCurrentLayerId(*doc), 3);
    InsertLayerAfter(*doc, doc->m_LayerList.back(), std::make_shared<CLayer>(BYTE{7}));
    EXPECT_EQ(Ids(doc->m_LayerList), (std::vector<BYTE>{1, 3, 7}));
    // A new layer gets the lowest free id: with 1, 3 and 7 taken, that is 2. Asking for the same
    // name again returns the same layer object instead of making another.
    auto made = FindOrCreateLayer(*doc, u"Roads", true, true, nullptr);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetID(), 2);
    EXPECT_EQ(FindOrCreateLayer(*doc, u"Roads", true, false, nullptr), made);

    // Undo of deletions puts a layer behind the last one with a greater id.
    doc->m_LayerList.clear();
    for (BYTE id : {5, 3, 1}) doc->m_LayerList.push_back(std::make_shared<CLayer>(id));
    // Layer 2 goes behind 3, the last layer with a greater id. Layer 6 below has no greater id in
    // the list, so it goes to the front.
    CUndoLayerDelete(std::make_shared<CLayer>(BYTE{2})).Undo(nullptr, nullptr);
    EXPECT_EQ(Ids(doc->m_LayerList), (std::vector<BYTE>{5, 3, 2, 1}));
    CUndoLayerDelete(std::make_shared<CLayer>(BYTE{6})).Undo(nullptr, nullptr);
    EXPECT_EQ(Ids(doc->m_LayerList), (std::vector<BYTE>{6, 5, 3, 2, 1}));
    // Index 2 holds the layer with id 3. Undoing its addition takes it out, and a second undo
    // finds nothing to remove and reports false.
    CUndoLayerAdd add(doc->m_LayerList[2]);
    EXPECT_TRUE(add.Undo(nullptr, nullptr));
    EXPECT_FALSE(add.Undo(nullptr, nullptr));  // no longer in the list
    EXPECT_EQ(Ids(doc->m_LayerList), (std::vector<BYTE>{6, 5, 2, 1}));

    // No id left.
    doc->m_LayerList.clear();
    // Fills every id from 1 to 254. The creation below then fails with a null result and a
    // warning, so 0 and 255 are not handed out as layer ids.
    for (int id = 1; id <= 254; ++id) doc->m_LayerList.push_back(std::make_shared<CLayer>(static_cast<BYTE>(id)));
    EXPECT_FALSE(FindOrCreateLayer(*doc, u"More", true, true, nullptr));
    EXPECT_TRUE(presenter.Saw("The total number of layers has been exceeded."));
}

TEST_F(ProjectTest, LayerComboListsNamesWithTheirIds)
{
    // The ids 4, 1 and 9 match neither the positions nor the alphabetical order of the names, so
    // an id stored with the wrong entry shows up.
    CLayerList layers;
    for (auto [id, name] : {std::pair<BYTE, const char16_t*>{4, u"Roads"}, {1, u"Base"}, {9, u"Rivers"}}) {
        layers.push_back(std::make_shared<CLayer>(id));
        layers.back()->SetName(name);
    }
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, u"layers", 0, 0, 0, 200, 200, nullptr, nullptr));
    // A combo box with CBS_SORT chooses the position of a new string itself, so the id has to be
    // attached at the index where the string ended up, not at the layer's place in the list.
    for (DWORD style : {DWORD(CBS_DROPDOWNLIST), DWORD(CBS_DROPDOWNLIST | CBS_SORT)}) {
        CComboBox combo;
        ASSERT_TRUE(combo.Create(style, CRect(0, 0, 100, 200), &parent, 1));
        FillLayerCombo(layers, combo);
        ASSERT_EQ(combo.GetCount(), 3);
        // A sorted combo reorders the names; each keeps its own id.
        for (int i = 0; i < 3; ++i) {
            CString text;
            combo.GetLBText(i, text);
            EXPECT_EQ(FindLayerByName(layers, text)->GetID(), combo.GetItemData(i)) << text.ToUtf8();
        }
        CString first;
        combo.GetLBText(0, first);
        // Unsorted, the combo keeps the list order and starts with "Roads"; sorted, it starts with
        // "Base".
        EXPECT_EQ(first, style & CBS_SORT ? CString(u"Base") : CString(u"Roads"));
    }
}

TEST_F(ProjectTest, WindowColourUndoStoresTheSettingAndPaintsEveryView)
{
    // Points the registry at a folder of this test, so it starts without a stored colour and
    // writes only there.
    winapi::SetRegistryFolder(dir / "config");
    // Offers the views listed by the test to the function that the undo record passes in, in place
    // of a real window list. The colours set are recorded for each view by the base class.
    struct ViewHooks : RecordingHooks {
        std::vector<CPlotixView*> views;
        void ForEachView(CPlotixDoc&, void (*fn)(CPlotixView*, void*), void* ctx) override
        {
            for (CPlotixView* v : views) fn(v, ctx);
        }
    } viewHooks;
    // Two views, known to the document only by their addresses.
    alignas(8) char storage[2];
    CPlotixView* first = reinterpret_cast<CPlotixView*>(&storage[0]);
    CPlotixView* second = reinterpret_cast<CPlotixView*>(&storage[1]);
    viewHooks.views = {first, second};
    SetDocViewHooks(&viewHooks);

    const shr::Color4b grey(128, 128, 128), blue(0, 0, 255, 200);
    CUndo redo(0, nullptr);
    // Nothing stored yet: the colour is still applied, with no redo record.
    EXPECT_TRUE(CUndoPlotColor(grey).Undo(nullptr, &redo));
    EXPECT_TRUE(redo.IsEmpty());
    DWORD rgba = 0;
    ASSERT_TRUE(ReadRegistryValue(u"Settings", u"Window ColorRGBA", &rgba, sizeof rgba));
    EXPECT_EQ(rgba, grey.GetRGBA());
    EXPECT_EQ(viewHooks.windowColors[first], grey);
    EXPECT_EQ(viewHooks.windowColors[second], grey);

    // Undo then redo comes back to the stored colour.
    EXPECT_TRUE(CUndoPlotColor(blue).Undo(nullptr, &redo));
    ASSERT_EQ(redo.GetRecordCount(), 1);
    EXPECT_EQ(viewHooks.windowColors[second], blue);
    auto* back = dynamic_cast<CUndoPlotColor*>(redo.GetRecord(0));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->m_Color, grey);
    EXPECT_TRUE(back->MarksModified());
    // Applying the redo record without a redo list must still bring grey back to the views.
    EXPECT_TRUE(back->Undo(nullptr, nullptr));
    EXPECT_EQ(viewHooks.windowColors[first], grey);

    // viewHooks is a local object, so the fixture's hooks must be back in place before it goes out
    // of scope.
    SetDocViewHooks(&hooks);
    winapi::SetRegistryFolder({});
}

TEST(Units, NamesFactorsAndNumberFormats)
{
    EXPECT_EQ(GetLinearUnitName(6), CString(u"Latitude / Longitude"));
    EXPECT_EQ(GetLinearUnitName(15), CString(u"Unknown"));
    EXPECT_EQ(GetArealUnitName(8), CString(u"Square Inches"));
    EXPECT_EQ(GetArealUnitAbbreviation(2), CString(u"sq km"));
    EXPECT_EQ(GetUnitTypeFromFactor(1.0), CALIB_METER);
    EXPECT_EQ(GetUnitTypeFromFactor(3.28084), CALIB_FEET);
    // A factor that matches no unit gives 0 instead of the nearest one.
    EXPECT_EQ(GetUnitTypeFromFactor(2.0), 0);
    const DPoint2 degree[2] = {{0, 0}, {1, 0}};
    // The two points lie one degree apart along x. Unit 8 gives a thousand times the number of
    // unit 5, and a single point has no segment and so no length.
    EXPECT_NEAR(GreatCircleLength(8, degree, 2), 111321.4, 1.0);
    EXPECT_NEAR(GreatCircleLength(5, degree, 2), 111.3214, 0.001);
    EXPECT_EQ(GreatCircleLength(8, degree, 1), 0);

    EXPECT_EQ(FormatFixed(12, 3.14159), CString(u"3.14"));
    EXPECT_EQ(FormatFixed(4, 3.14159), CString(u"3.1416"));
    // The text of printf's %.Nf for every number of places: ties, signs,
    // zeros, large and tiny values, and values that are not finite.
    std::vector<double> values = {0.0,    -0.0,   0.125,  -0.125, 2.5,    0.5,      1.005,     -1e-12,   1e300,
                                  -1e22,  5e-324, 0.045,  99.995, 1e15 + 0.5, 123456789.987654321, HUGE_VAL,
                                  -HUGE_VAL, std::nan("")};
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937_64 rng(5);
    for (int k = 0; k < 2000; ++k) {
        double v;
        const std::uint64_t bits = rng();
        // Copying random bits into a double reaches exponents of all sizes, including values that
        // are not finite. Those, and numbers from 1e30 up, are replaced by near.
        std::memcpy(&v, &bits, sizeof v);
        // Ranges from -900 to about 1053 in steps of 1/1024. Such values are exact in binary, so
        // some are true ties when rounded, such as an ending of .5 at 0 places.
        const double near = static_cast<double>(rng() % 2000000) / 1024.0 - 900;
        values.push_back(std::isfinite(v) && std::fabs(v) < 1e30 ? v : near);
    }
    for (double v : values)
        for (int places = -1; places <= 10; ++places) {
            // Wide enough for the longest text here: 1e300 with 9 places takes 301 digits, the
            // point and 9 decimals.
            char expected[512];
            // Places outside 0 to 9 fall back to 2. The loop runs from -1 to 10 to cover the first
            // bad value at each end.
            const int p = places >= 0 && places <= 9 ? places : 2;
            std::snprintf(expected, sizeof expected, "%.*f", p, v);
            ASSERT_EQ(FormatFixed(places, v), CString::FromUtf8(expected)) << v << " " << places;
        }
    EXPECT_EQ(RoundHalfAwayFromZero(-2.5), -3);
    EXPECT_EQ(RoundToSignificantDigits(12345.678, 3), 12300);
    EXPECT_NEAR(RoundToSignificantDigits(-0.0012345, 2), -0.0012, 1e-15);
    EXPECT_EQ(RoundToSignificantDigits(1.23456, 16), 1.23456);
    // Two significant digits make a step of 10 here. The result is strictly above the input, so
    // 130, which already lies on a step, goes on to 140.
    EXPECT_NEAR(NextValueAbove(123, 2), 130, 1e-9);
    EXPECT_NEAR(NextValueAbove(130, 2), 140, 1e-9);
    // -7 / 5 is -1.4, which rounds to -1 and gives -5.
    EXPECT_EQ(RoundToMultiple(-7, 5), -5);
    EXPECT_EQ(RoundedMidpoint(3, 4), 4);
    // A dot in a folder name does not start an extension. When there is one, as in the next check,
    // it is returned with its dot.
    EXPECT_EQ(GetExtensionPart(u"C:\\dir.old\\file"), CString());
    EXPECT_EQ(GetExtensionPart(u"/a/b.pjt"), CString(u".pjt"));
    EXPECT_EQ(GetFileNamePart(u"C:\\dir\\x.pjt"), CString(u"x.pjt"));
}
