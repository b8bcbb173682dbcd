/*
 * Lets the user describe one or two criteria and replaces the document's selection with the
 * objects that meet them. FillChoices adapts a row's controls to its kind of criterion and stores
 * a code with each choice; ReadCriterion turns the row back into a Criterion by those codes.
 * OnSelect hands both rows and the join mode to SelectByCriteria, which tests the objects with
 * Matches, and then refreshes the count, the inspector and the views. The list positions of the
 * type and condition boxes serve directly as Kind and Condition values, so the strings and the
 * enums must keep the same order.
 */
#include "SelectDialog.h"

#include "doc/PlotixDoc.h"
#include "doc/PropertyInspector.h"
#include "objects/DrawMarker.h"
#include "objects/DrawObject.h"
#include "objects/Services.h"
#include "view/PlotixView.h"

#include <mfcwnd/DialogProc.h>
#include <plotix_err/ErrorReporter.h>

#include <algorithm>

namespace {

const DlgTemplate& SelectTemplate()
{
    using K = DlgItemKind;
    static const DlgTemplate t{
        225, u"Criteria Select", 300, 196, u"Sans", 9,
        {{-1, K::GroupBox, u"First Criterion", 6, 4, 288, 58},
         {-1, K::Text, u"Selection &Type:", 12, 16, 70, 10},
         {IDC_SELECT_TYPE1, K::ComboBox, u"", 12, 28, 86, 120, CBS_DROPDOWNLIST},
         {IDC_SELECT_CHOICE_LABEL1, K::Text, u"&Measurement", 104, 16, 80, 10},
         {IDC_SELECT_CHOICE1, K::ComboBox, u"", 104, 28, 86, 120, CBS_DROPDOWNLIST},
         {-1, K::Text, u"&Condition:", 196, 16, 40, 10},
         {IDC_SELECT_CONDITION1, K::ComboBox, u"", 196, 28, 36, 120, CBS_DROPDOWNLIST},
         {-1, K::Text, u"&Value:", 238, 16, 50, 10},
         {IDC_SELECT_VALUE1, K::Edit, u"", 238, 28, 50, 12},
         {-1, K::GroupBox, u"Condition", 6, 66, 288, 24},
         {IDC_SELECT_NONE, K::RadioButton, u"None", 14, 76, 60, 10},
         {IDC_SELECT_AND, K::RadioButton, u"And", 90, 76, 60, 10},
         {IDC_SELECT_OR, K::RadioButton, u"Or", 166, 76, 60, 10},
         {-1, K::GroupBox, u"Second Criterion", 6, 94, 288, 58},
         {-1, K::Text, u"Selection &Type:", 12, 106, 70, 10},
         {IDC_SELECT_TYPE2, K::ComboBox, u"", 12, 118, 86, 120, CBS_DROPDOWNLIST},
         {IDC_SELECT_CHOICE_LABEL2, K::Text, u"&Measurement", 104, 106, 80, 10},
         {IDC_SELECT_CHOICE2, K::ComboBox, u"", 104, 118, 86, 120, CBS_DROPDOWNLIST},
         {-1, K::Text, u"&Condition:", 196, 106, 40, 10},
         {IDC_SELECT_CONDITION2, K::ComboBox, u"", 196, 118, 36, 120, CBS_DROPDOWNLIST},
         {-1, K::Text, u"&Value:", 238, 106, 50, 10},
         {IDC_SELECT_VALUE2, K::Edit, u"", 238, 118, 50, 12},
         {-1, K::Text, u"Current &Number of Selected Items:", 12, 160, 120, 10},
         {IDC_SELECT_COUNT, K::Edit, u"", 136, 158, 40, 12, ES_READONLY},
         {IDC_SELECT_RUN, K::DefPushButton, u"&Select", 180, 176, 50, 14},
         {IDC_SELECT_CLOSE, K::PushButton, u"&Close", 240, 176, 50, 14}},
        "plotix_spatial"};
    return t;
}

// Both rows share their code through these tables, indexed by row 0 or 1. The distance between the
// paired IDs varies (1044 and 1045, but 1171 and 1175), so the second ID can't be computed from
// the first.
const int kTypeIds[2] = {IDC_SELECT_TYPE1, IDC_SELECT_TYPE2};
const int kChoiceIds[2] = {IDC_SELECT_CHOICE1, IDC_SELECT_CHOICE2};
const int kChoiceLabelIds[2] = {IDC_SELECT_CHOICE_LABEL1, IDC_SELECT_CHOICE_LABEL2};
const int kConditionIds[2] = {IDC_SELECT_CONDITION1, IDC_SELECT_CONDITION2};
const int kValueIds[2] = {IDC_SELECT_VALUE1, IDC_SELECT_VALUE2};

template <typename T>
bool Compare(const T& a, const T& b, int condition)
{
    switch (condition) {
    case criteria::COND_GT: return a > b;
    case criteria::COND_GE: return a >= b;
    case criteria::COND_LT: return a < b;
    case criteria::COND_LE: return a <= b;
    case criteria::COND_EQ: return a == b;
    case criteria::COND_NE: return a != b;
    // Also taken for -1, which a combo box reports when nothing is chosen: such a criterion
    // matches nothing.
    default: return false;
    }
}

bool IsPolygonMarker(const CDrawObject& obj)
{
    const auto* marker = dynamic_cast<const CDrawMarker*>(&obj);
    return marker && marker->GetPolygonMarker() != 0;
}

bool OnLockedLayer(const CPlotixDoc& doc, const CDrawObject& obj)
{
    for (const auto& layer : doc.GetLayerList())
        if (layer->GetID() == obj.GetLayer()) return layer->m_Locked != 0;
    // An object whose layer ID is not in the list counts as unlocked.
    return false;
}

}  // namespace

namespace criteria {

bool Matches(const CDrawObject& obj, const Criterion& c)
{
    switch (c.kind) {
    case KIND_DATA: {
        // A field index outside the object's attributes, -1 included, is treated as an empty
        // attribute, not as a mismatch, so the object can still match, for example with "!=".
        const CString attribute = c.field >= 0 && c.field < obj.GetAttribCount() ? obj.GetAttribute(c.field) : CString();
        double value = 0;
        // The criterion's value alone decides how to compare. With "10" the attribute is compared
        // as a number, so 9 is less than 10; with "B" both sides are compared as text, where "a"
        // (97) is greater than "B" (66).
        if (ParseNumericString(c.value, value)) return Compare(ParseNumber(attribute), value, c.condition);
        // character codes in order: upper case sorts before lower case
        const std::u16string a(attribute.GetString()), b(c.value.GetString());
        return Compare(a, b, c.condition);
    }
    case KIND_LAYER: {
        const CLayer* pLayer = c.layer;
        Passert(pLayer);
        return obj.GetLayer() == pLayer->GetID();
    }
    case KIND_TYPE:
        if (c.type == kPolygonMarkerType) return IsPolygonMarker(obj);
        // Polygon markers are markers by class but have their own entry in the list, so they are
        // kept out of the match by type code; an object never counts as both.
        return obj.Type() == c.type && !IsPolygonMarker(obj);
    case KIND_MEASURE: {
        double value = 0;
        // A length or area can't be compared with text, so a value that is not a number matches
        // nothing, even with "!=".
        if (!ParseNumericString(c.value, value)) return false;
        const double measure = c.measure == 1 ? obj.GetArea() : obj.GetLength();
        // objects without the measure report -1
        if (measure == -1) return false;
        return Compare(measure, value, c.condition);
    }
    default: return false;
    }
}

// Works in passes over the whole list: select by the first criterion, adjust by the second, then
// drop objects on locked layers. If the first matches A and B and the second B and C, no join
// leaves A and B, And leaves B, and Or leaves A, B and C.
void SelectByCriteria(CPlotixDoc& doc, const Criterion& first, const Criterion& second, int join)
{
    CDisplayList& list = doc.m_DispList;
    list.DeselectAll();
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        CDrawObject* obj = list.GetNext(pos);
        if (Matches(*obj, first)) obj->Select(false);
    }
    if (join == JOIN_AND || join == JOIN_OR) {
        for (POSITION pos = list.GetHeadPosition(); pos;) {
            CDrawObject* obj = list.GetNext(pos);
            if (join == JOIN_AND) {
                // The selection left by the first pass stands for the first criterion's result, so
                // the second is tested only on objects that are still selected.
                if (!obj->IsSelected() || !Matches(*obj, second)) obj->Deselect();
            } else if (Matches(*obj, second)) {
                obj->Select(false);
            }
        }
    }
    // Runs last so that it covers objects selected by either criterion, whatever the join.
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        CDrawObject* obj = list.GetNext(pos);
        if (obj->IsSelected() && OnLockedLayer(doc, *obj)) obj->Deselect();
    }
}

}  // namespace criteria

BEGIN_MESSAGE_MAP(CSelectDialog, shrgui::CDialogEx)
ON_CBN_SELCHANGE(IDC_SELECT_TYPE1, OnFirstTypeChanged)
ON_CBN_SELCHANGE(IDC_SELECT_TYPE2, OnSecondTypeChanged)
ON_BN_CLICKED(IDC_SELECT_NONE, OnCombineNone)
ON_BN_CLICKED(IDC_SELECT_AND, OnCombineAnd)
ON_BN_CLICKED(IDC_SELECT_OR, OnCombineOr)
ON_BN_CLICKED(IDC_SELECT_RUN, OnSelect)
ON_BN_CLICKED(IDC_SELECT_CLOSE, OnClose)
END_MESSAGE_MAP()

CSelectDialog::CSelectDialog(CPlotixDoc* doc, CWnd* parent) : shrgui::CDialogEx(SelectTemplate(), parent), m_pDoc(doc)
{
    Passert(m_pDoc);
}

void CSelectDialog::DoDataExchange(CDataExchange* dx)
{
    // The combo members are bound to their controls here, which the base OnInitDialog triggers;
    // they can't be filled before that.
    shrgui::CDialogEx::DoDataExchange(dx);
    for (int row = 0; row < 2; ++row) {
        DDX_Control(dx, kTypeIds[row], m_Type[row]);
        DDX_Control(dx, kChoiceIds[row], m_Choice[row]);
        DDX_Control(dx, kConditionIds[row], m_Condition[row]);
    }
}

BOOL CSelectDialog::OnInitDialog()
{
    shrgui::CDialogEx::OnInitDialog();
    static const char16_t* const kTypes[] = {u"Data Attributes", u"Layer", u"Object Type", u"Measured Properties"};
    static const char16_t* const kConditions[] = {u">", u">=", u"<", u"<=", u"=", u"!="};
    for (int row = 0; row < 2; ++row) {
        for (const char16_t* type : kTypes) m_Type[row].AddString(type);
        for (const char16_t* condition : kConditions) m_Condition[row].AddString(condition);
        // The kind must be chosen before FillChoices, which reads it back from the box. Setting it
        // from code sends no change notification, so the call has to be explicit.
        m_Type[row].SetCurSel(criteria::KIND_DATA);
        FillChoices(row);
        m_Condition[row].SetCurSel(criteria::COND_EQ);
    }
    CheckRadioButton(GetSafeHwnd(), IDC_SELECT_NONE, IDC_SELECT_OR, IDC_SELECT_NONE);
    // Checking the radio button from code raises no click, so the join mode is set along with it.
    m_nCombine = criteria::JOIN_NONE;
    ShowCount();
    return TRUE;
}

// Refills the row's choice box for the chosen kind. Each entry's item data holds what the
// criterion needs (field index, layer index, type code or measure), so ReadCriterion depends on
// neither the text nor the position of an entry.
void CSelectDialog::FillChoices(int row)
{
    CComboBox& choice = m_Choice[row];
    choice.ResetContent();
    const int kind = m_Type[row].GetCurSel();
    CWnd* label = GetDlgItem(kChoiceLabelIds[row]);
    CWnd* condition = GetDlgItem(kConditionIds[row]);
    CWnd* value = GetDlgItem(kValueIds[row]);
    bool enabled = true;
    switch (kind) {
    case criteria::KIND_DATA: {
        if (label) label->SetWindowText(u"Data Field:");
        const int fields = m_pDoc->GetFieldCount();
        for (int i = 0; i < fields; ++i) choice.SetItemData(choice.AddString(m_pDoc->GetFieldName(i)), static_cast<DWORD_PTR>(i));
        // the primary ID field, found by its name
        const int primary = m_pDoc->GetPrimaryIdField();
        const int at = primary >= 0 && primary < fields ? choice.FindStringExact(-1, m_pDoc->GetFieldName(primary)) : -1;
        // The first field is chosen when there is no valid primary ID field or its name is not
        // found.
        choice.SetCurSel(at >= 0 ? at : 0);
        m_Condition[row].SetCurSel(criteria::COND_EQ);
        break;
    }
    case criteria::KIND_LAYER: {
        if (label) label->SetWindowText(u"Layer:");
        const CLayerList& layers = m_pDoc->GetLayerList();
        for (std::size_t i = 0; i < layers.size(); ++i)
            choice.SetItemData(choice.AddString(layers[i]->GetName()), static_cast<DWORD_PTR>(i));
        choice.SetCurSel(0);
        // Matches tests layers and types for equality alone and ignores condition and value, so
        // those two controls are disabled.
        enabled = false;
        break;
    }
    case criteria::KIND_TYPE: {
        if (label) label->SetWindowText(u"Object Type:");
        static const std::pair<const char16_t*, int> kObjectTypes[] = {
            {u"Point", VTOBJ_MARKER},     {u"Polyline", VTOBJ_POLYLINE},
            {u"Polygon", VTOBJ_POLYGON},  {u"Text", VTOBJ_TEXT},
            {u"Annotation", VTOBJ_MTTEXT}, {u"Polygon Marker", criteria::kPolygonMarkerType},
            {u"Image", VTOBJ_BACKDROP}};
        // Type codes are not list positions: "Polygon Marker" is entry 5 but has code 8.
        for (const auto& [text, code] : kObjectTypes) choice.SetItemData(choice.AddString(text), static_cast<DWORD_PTR>(code));
        choice.SetCurSel(0);
        enabled = false;
        break;
    }
    case criteria::KIND_MEASURE:
    default: {
        if (label) label->SetWindowText(u"Measurement:");
        choice.SetItemData(choice.AddString(u"Length"), 0);
        choice.SetItemData(choice.AddString(u"Area"), 1);
        choice.SetCurSel(0);
        m_Condition[row].SetCurSel(criteria::COND_EQ);
        break;
    }
    }
    if (condition) condition->EnableWindow(enabled);
    if (value) value->EnableWindow(enabled);
}

void CSelectDialog::OnFirstTypeChanged() { FillChoices(0); }
void CSelectDialog::OnSecondTypeChanged() { FillChoices(1); }

criteria::Criterion CSelectDialog::ReadCriterion(int row)
{
    criteria::Criterion c;
    c.kind = m_Type[row].GetCurSel();
    c.condition = m_Condition[row].GetCurSel();
    if (CWnd* value = GetDlgItem(kValueIds[row])) value->GetWindowText(c.value);
    const int sel = m_Choice[row].GetCurSel();
    // -1 stands for no choice; the cases below pass it on, except for layers, where it becomes a
    // null pointer.
    const auto data = sel >= 0 ? static_cast<int>(m_Choice[row].GetItemData(sel)) : -1;
    switch (c.kind) {
    case criteria::KIND_DATA: c.field = data; break;
    case criteria::KIND_LAYER: {
        const CLayerList& layers = m_pDoc->GetLayerList();
        // The stored index is looked up in the current layer list and checked against its size.
        // The criterion only borrows the layer, which the list owns, so it should be used at once,
        // as OnSelect does.
        c.layer = data >= 0 && static_cast<std::size_t>(data) < layers.size() ? layers[static_cast<std::size_t>(data)].get()
                                                                            : nullptr;
        break;
    }
    case criteria::KIND_TYPE: c.type = data; break;
    default: c.measure = data; break;
    }
    return c;
}

void CSelectDialog::ShowCount()
{
    CString text;
    text.Format(u"%i", m_pDoc->m_DispList.GetSelCount());
    if (CWnd* count = GetDlgItem(IDC_SELECT_COUNT)) count->SetWindowText(text);
}

void CSelectDialog::OnSelect()
{
    CDisplayList& list = m_pDoc->m_DispList;
    CRect before;
    // The old extents must be taken before the selection changes: the views have to repaint both
    // where objects lose their selection marks and where others gain them.
    list.GetSelectedExtents(before);
    const criteria::Criterion first = ReadCriterion(0);
    const criteria::Criterion second = ReadCriterion(1);
    criteria::SelectByCriteria(*m_pDoc, first, second, m_nCombine);
    ShowCount();
    CRect after;
    list.GetSelectedExtents(after);
    CRect both;
    if (before.IsRectEmpty())
        both = after;
    else if (after.IsRectEmpty())
        both = before;
    else
        both.UnionRect(before, after);
    if (CPropertyInspector* inspector = GetPropertyInspector()) {
        inspector->Clear();
        inspector->ShowSelection(list, dynamic_cast<CPlotixView*>(GetParent()));
    }
    // The hint is the address of a local rectangle, valid only during this call, so a view must
    // not keep the pointer.
    m_pDoc->UpdateAllViews(nullptr, reinterpret_cast<LPARAM>(&both), nullptr);
}

// The base OnOK is not called because it would close the dialog.
void CSelectDialog::OnOK() { OnSelect(); }

void CSelectDialog::OnClose() { EndDialog(IDCANCEL); }
