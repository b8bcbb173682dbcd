// Criteria Select: the matching of data attributes (numbers or strings by
// the value's text), layers, object types and measures as tables; the
// selection with And and Or, locked layers, invalid objects; and the dialog
// offscreen, which stays open and counts the selection.
#include "SpatialFixture.h"

#include "objects/DrawMarker.h"
#include "objects/MarkerAttr.h"
#include "spatial/SelectDialog.h"

#include <mfcwnd/DialogProc.h>

namespace {

using criteria::Criterion;

// Tests criteria selection at three levels: Matches judges one object against one criterion,
// SelectByCriteria applies two criteria and a join to the whole document, and CSelectDialog builds
// the criteria from its controls. The helpers create symbols, build data criteria on attribute
// slot 0 and collect the selected objects. A selection run replaces the earlier selection, so the
// tables can run case after case without clearing it.
class CriteriaSelect : public SpatialFixture {
protected:
    // The layer is made sure of before the marker refers to it. The same coordinates serve as
    // logical and real point, and the polygon marker flag alone separates the two kinds of symbol
    // that the type criteria tell apart.
    CDrawMarker* AddSymbol(int x, int y, BYTE layer = 1, bool polygonMarker = false)
    {
        EnsureLayerId(layer);
        auto* m = new CDrawMarker(DPoint2(x, y), DPoint2(x, y), CMarkerAttr(), layer);
        m->SetPolygonMarker(polygonMarker ? 1 : 0);
        m->RecalcBounds();
        doc->m_DispList.AddTail(m);
        return m;
    }
    static Criterion Data(int condition, const char16_t* value)
    {
        Criterion c;
        c.kind = criteria::KIND_DATA;
        c.field = 0;
        c.condition = condition;
        c.value = value;
        return c;
    }
    // Keeps the order of Objects(), and comparing vectors is sensitive to order, so expected lists
    // must name the objects in the order they were added.
    std::vector<CDrawObject*> Selected() const
    {
        std::vector<CDrawObject*> out;
        for (CDrawObject* o : Objects())
            if (o->IsSelected()) out.push_back(o);
        return out;
    }
};

TEST_F(CriteriaSelect, DataAttributesCompareAsNumbersOrAsStringsByTheValuesText)
{
    CDrawPolyline* line = AddPolyline({{1000, 1000}, {2000, 1000}}, 1, false);
    struct Case {
        const char16_t* attribute;
        int condition;
        const char16_t* value;
        bool matches;
    };
    // Each row rewrites slot 0 of the same line. "10" and "10.0" differ as text but count as
    // equal, since the value reads as a number; with "abc" as the value the comparison is one of
    // strings. An empty attribute becomes 0 only against a numeric value.
    const Case cases[] = {
        {u"10", criteria::COND_EQ, u"10", true},
        {u"10.0", criteria::COND_EQ, u"10", true},
        {u"1e1", criteria::COND_EQ, u"10", true},
        {u"10", criteria::COND_EQ, u"1e1", true},
        {u"10", criteria::COND_NE, u"10.0", false},
        {u"abc", criteria::COND_EQ, u"abc", true},
        {u"10", criteria::COND_EQ, u"abc", false},
        {u"c", criteria::COND_GT, u"b", true},
        {u"ba", criteria::COND_GT, u"b", true},
        {u"B", criteria::COND_GT, u"b", false},  // upper case sorts first
        {u"B", criteria::COND_LT, u"b", true},
        {u"", criteria::COND_LT, u"5", true},     // an empty text reads as 0
        {u"", criteria::COND_EQ, u"", true},      // both empty: strings
        {u"7", criteria::COND_GE, u"7", true},
        {u"7", criteria::COND_LE, u"6.5", false},
        {u"x", criteria::COND_EQ, u"1e400", false},  // beyond a double: a string
        {u"12", criteria::COND_GT, u"   3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << CString(c.attribute).ToUtf8() << " " << c.condition << " "
                                        << CString(c.value).ToUtf8());
        line->SetAttribute(0, c.attribute);
        EXPECT_EQ(criteria::Matches(*line, Data(c.condition, c.value)), c.matches);
    }
    // a very long value text is just a string
    const CString longText(std::u16string(100000, u'z').c_str());
    line->SetAttribute(0, u"zz");
    EXPECT_TRUE(criteria::Matches(*line, Data(criteria::COND_LT, longText.GetString())));
}

TEST_F(CriteriaSelect, TypesMeasuresLayersAndTheirJoins)
{
    CDrawPolygon* polyA = AddPolygon({Rect(1000, 1000, 3000, 3000)}, 1, false);
    CDrawPolyline* lineA = AddPolyline({{4000, 1000}, {6000, 1000}}, 1, false);
    CDrawMarker* pointA = AddSymbol(7000, 1000, 1);
    CDrawMarker* markerB = AddSymbol(8000, 1000, 2, true);
    CDrawPolygon* polyB = AddPolygon({Rect(9000, 1000, 12000, 3000)}, 2, false);
    // The area criterion reads measures stored with the object, so they are brought up to date
    // before any case runs.
    for (CDrawObject* o : Objects()) o->RecalcMeasures();

    Criterion type;
    type.kind = criteria::KIND_TYPE;
    Criterion layerA;
    layerA.kind = criteria::KIND_LAYER;
    // A plain pointer: the criterion does not own the layer, which the document keeps alive.
    layerA.layer = doc->GetLayerById(1).get();
    Criterion area;
    area.kind = criteria::KIND_MEASURE;
    area.measure = 1;
    area.condition = criteria::COND_GT;
    area.value = u"0";

    struct Case {
        const char* what;
        Criterion first, second;
        int join;
        std::vector<CDrawObject*> selected;
    };
    // Copies of one type criterion that differ only in the type number, so nothing else can
    // explain different results.
    Criterion point = type, marker = type, polygon = type;
    point.type = 6;
    marker.type = criteria::kPolygonMarkerType;
    polygon.type = 2;
    // Its value cannot be read as a number. Measures have no string comparison to fall back on, so
    // it must match nothing.
    Criterion notNumber = area;
    notNumber.value = u"big";
    // Layer 1 holds polyA, lineA and pointA; layer 2 holds markerB and polyB. With And just polyA
    // meets both criteria, while Or adds polyB to the three of layer 1 and lists polyA once
    // although it matches twice.
    const Case cases[] = {
        {"Point leaves polygon markers out", point, {}, criteria::JOIN_NONE, {pointA}},
        {"Polygon Marker finds only them", marker, {}, criteria::JOIN_NONE, {markerB}},
        {"Area > 0 never takes lines or symbols", area, {}, criteria::JOIN_NONE, {polyA, polyB}},
        {"Layer A and Polygon", layerA, polygon, criteria::JOIN_AND, {polyA}},
        {"Layer A or Polygon", layerA, polygon, criteria::JOIN_OR, {polyA, lineA, pointA, polyB}},
        {"None ignores the second", layerA, polygon, criteria::JOIN_NONE, {polyA, lineA, pointA}},
        {"a measure of no number matches nothing", notNumber, {}, criteria::JOIN_NONE, {}},
        {"and a second one of no number leaves Or alone", layerA, notNumber, criteria::JOIN_OR, {polyA, lineA, pointA}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Run twice per case because an implementation that toggled objects would pass the first
        // time and clear them the second.
        criteria::SelectByCriteria(*doc, c.first, c.second, c.join);
        EXPECT_EQ(Selected(), c.selected);
        // the same again gives the same
        criteria::SelectByCriteria(*doc, c.first, c.second, c.join);
        EXPECT_EQ(Selected(), c.selected);
    }
    // a layer criterion without a layer is an internal error
    Criterion none;
    // The layer pointer is left unset. The failure is expected before the object matters, so any
    // valid object will do for the call.
    none.kind = criteria::KIND_LAYER;
    EXPECT_TRUE(Contains(InternalError([&] { criteria::Matches(*polyA, none); }), "Passert failed: pLayer"));
}

TEST_F(CriteriaSelect, LockedLayersAndInvalidObjectsEndUnselected)
{
    CDrawPolygon* open = AddPolygon({Rect(1000, 1000, 3000, 3000)}, 1, false);
    CDrawPolygon* locked = AddPolygon({Rect(4000, 1000, 6000, 3000)}, 2, false);
    CDrawPolygon* invalid = AddPolygon({Rect(7000, 1000, 9000, 3000)}, 1, false);
    invalid->m_wStatus |= STATUS_COORDS_INVALID;
    // Locked after the polygon was added, so the lock is tested at selection time and not when
    // objects are created.
    doc->GetLayerById(2)->m_Locked = 1;
    Criterion polygon;
    polygon.kind = criteria::KIND_TYPE;
    polygon.type = 2;
    // All three polygons meet both criteria, so nothing but the lock and the invalid flag can keep
    // two of them out, even with Or.
    criteria::SelectByCriteria(*doc, polygon, polygon, criteria::JOIN_OR);
    EXPECT_TRUE(open->IsSelected());
    EXPECT_FALSE(locked->IsSelected());
    EXPECT_FALSE(invalid->IsSelected());
}

TEST_F(CriteriaSelect, TheDialogSelectsAndStaysOpen)
{
    CDrawPolygon* polygon = AddPolygon({Rect(1000, 1000, 3000, 3000)}, 1, false);
    AddPolyline({{4000, 1000}, {6000, 1000}}, 1, false);
    polygon->SetAttribute(0, u"10.0");
    // The dialog works on the fixture's document and view through plain pointers, and both outlive
    // this local object.
    CSelectDialog dlg(doc.get(), view.get());
    ASSERT_TRUE(dlg.Create(nullptr));
    // the defaults: Data Attributes with "=", None, the count
    EXPECT_EQ(dlg.m_Type[0].GetCurSel(), criteria::KIND_DATA);
    EXPECT_EQ(dlg.m_Condition[0].GetCurSel(), criteria::COND_EQ);
    EXPECT_EQ(IsDlgButtonChecked(dlg.GetSafeHwnd(), IDC_SELECT_NONE), 1u);
    CString count;
    dlg.GetDlgItem(IDC_SELECT_COUNT)->GetWindowText(count);
    EXPECT_EQ(count, CString(u"0"));
    // "1e1" as a number finds "10.0"
    dlg.GetDlgItem(IDC_SELECT_VALUE1)->SetWindowText(u"1e1");
    dlg.OnSelect();
    EXPECT_TRUE(polygon->IsSelected());
    dlg.GetDlgItem(IDC_SELECT_COUNT)->GetWindowText(count);
    EXPECT_EQ(count, CString(u"1"));
    // Object Type disables condition and value and lists its seven kinds
    dlg.m_Type[0].SetCurSel(criteria::KIND_TYPE);
    // Called by hand, as a selection set in code does not notify the dialog. It refills the choice
    // list, so the choice is set only afterwards.
    dlg.OnFirstTypeChanged();
    EXPECT_EQ(dlg.m_Choice[0].GetCount(), 7);
    EXPECT_FALSE(dlg.GetDlgItem(IDC_SELECT_VALUE1)->IsWindowEnabled());
    dlg.m_Choice[0].SetCurSel(1);  // Polyline
    dlg.OnOK();                    // Enter selects too, and the dialog stays
    // The polygon was selected by the data criterion before; picking polylines drops it instead of
    // adding to the selection.
    EXPECT_FALSE(polygon->IsSelected());
    EXPECT_EQ(dlg.ReadCriterion(0).type, 1);
    EXPECT_TRUE(dlg.GetSafeHwnd() != nullptr);
    dlg.GetDlgItem(IDC_SELECT_COUNT)->GetWindowText(count);
    EXPECT_EQ(count, CString(u"1"));
    // Or with the second row: polygons too
    dlg.OnCombineOr();
    dlg.m_Type[1].SetCurSel(criteria::KIND_TYPE);
    dlg.OnSecondTypeChanged();
    dlg.m_Choice[1].SetCurSel(2);  // Polygon
    dlg.OnSelect();
    EXPECT_TRUE(polygon->IsSelected());
    // The polyline from the first row and the polygon from the second.
    EXPECT_EQ(doc->m_DispList.GetSelCount(), 2);
    // The window is closed explicitly before the local dialog object goes out of scope.
    dlg.DestroyWindow();
}

}  // namespace
