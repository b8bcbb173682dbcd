// "Criteria Select": replaces the selection by the objects that meet one
// criterion, or two joined by And or Or. A criterion tests a data
// attribute, the layer, the object type or the length or area. The dialog
// stays open after each selection and closes with "&Close".
#pragma once

#include <mfc/CString.h>
#include <mfcwnd/Controls.h>
#include <shrgui/DialogEx.h>

class CPlotixDoc;
class CDrawObject;
class CLayer;

enum : int {
    IDC_SELECT_TYPE1 = 1044,
    IDC_SELECT_TYPE2 = 1045,
    IDC_SELECT_CHOICE_LABEL1 = 1173,
    IDC_SELECT_CHOICE_LABEL2 = 1174,
    IDC_SELECT_CHOICE1 = 1171,
    IDC_SELECT_CHOICE2 = 1175,
    IDC_SELECT_CONDITION1 = 1172,
    IDC_SELECT_CONDITION2 = 1176,
    IDC_SELECT_VALUE1 = 1014,
    IDC_SELECT_VALUE2 = 1015,
    IDC_SELECT_COUNT = 1018,
    IDC_SELECT_NONE = 1297,
    IDC_SELECT_AND = 1298,
    IDC_SELECT_OR = 1299,
    IDC_SELECT_RUN = 1011,
    IDC_SELECT_CLOSE = 1012,
};

namespace criteria {

enum Kind { KIND_DATA = 0, KIND_LAYER = 1, KIND_TYPE = 2, KIND_MEASURE = 3 };
enum Condition { COND_GT = 0, COND_GE, COND_LT, COND_LE, COND_EQ, COND_NE };
enum Join { JOIN_NONE = 0, JOIN_AND = 1, JOIN_OR = 2 };
// "Polygon Marker": no object has this type code.
constexpr int kPolygonMarkerType = 8;

struct Criterion {
    int kind = KIND_DATA;
    int field = 0;                   // data attributes: the field index
    const CLayer* layer = nullptr;   // layer
    int type = 6;                    // object type code
    int measure = 0;                 // 0 length, 1 area
    int condition = COND_EQ;
    CString value;
};

// Whether the object meets the criterion.
bool Matches(const CDrawObject& obj, const Criterion& c);
// Replaces the selection of the document's list by the objects that meet
// the first criterion, joined with the second by the join mode; objects on
// locked layers end unselected.
void SelectByCriteria(CPlotixDoc& doc, const Criterion& first, const Criterion& second, int join);

}  // namespace criteria

class CSelectDialog : public shrgui::CDialogEx {
    DECLARE_MESSAGE_MAP()
public:
    CSelectDialog(CPlotixDoc* doc, CWnd* parent);

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    // Enter runs the selection; the dialog stays.
    void OnOK() override;

    void OnFirstTypeChanged();
    void OnSecondTypeChanged();
    void OnCombineNone() { m_nCombine = criteria::JOIN_NONE; }
    void OnCombineAnd() { m_nCombine = criteria::JOIN_AND; }
    void OnCombineOr() { m_nCombine = criteria::JOIN_OR; }
    void OnSelect();
    void OnClose();

    // The criterion that the controls of the first (0) or second (1) row describe.
    criteria::Criterion ReadCriterion(int row);
    int GetJoin() const { return m_nCombine; }

    CComboBox m_Type[2];
    CComboBox m_Choice[2];
    CComboBox m_Condition[2];

private:
    void FillChoices(int row);
    void ShowCount();

    CPlotixDoc* m_pDoc;
    int m_nCombine = criteria::JOIN_NONE;
};
