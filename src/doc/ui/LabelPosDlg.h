// The "Label Layout" page (template 531) and the "Label Position Editor"
// sheet that shows it alone. The page shows CLabelLayout's labels in its
// list ("Label Field Name", "Font"), adds labels of the chosen field,
// removes them, and places the selected one: nine position buttons, the
// X and Y offsets and the angle for symbol and polygon labels, placement
// along the line or on its extents and the side of the line for polyline
// labels.
//
// The caller sets m_kind and, for an object's labels, m_sourceLabels; after
// IDOK it calls TakeLabels. Any other end leaves the labels as they were.
#pragma once

#include "LabelLayout.h"

#include <mfcwnd/Controls.h>
#include <mfcwnd/ListCtrl.h>
#include <mfcwnd/PropertySheet.h>
#include <shrgui/SpinDoubleCtrl.h>

#include <memory>

enum : UINT {
    IDD_LABEL_LAYOUT = 531,
    IDC_LABEL_FIELD = 1044,
    IDC_LABEL_ADD = 1011,
    IDC_LABEL_LIST = 1065,
    IDC_LABEL_FONT = 1012,
    IDC_LABEL_REMOVE = 1014,
    IDC_LABEL_X = 1075,
    IDC_LABEL_X_SPIN = 1076,
    IDC_LABEL_Y = 1077,
    IDC_LABEL_Y_SPIN = 1079,
    IDC_LABEL_ANGLE = 1073,
    IDC_LABEL_ANGLE_SPIN = 1074,
    IDC_LABEL_ALONG_LINE = 1089,
    IDC_LABEL_SIDE = 1080,
    IDC_LABEL_LINE_POSITION = 1081,
    IDC_LABEL_FROM_EXTENTS = 1088,
    IDC_LABEL_EXTENTS = 1083,
    IDC_LABEL_PREVIEW = 1082,
};

class CLabelPosDlg : public CPropertyPage {
    DECLARE_MESSAGE_MAP()
public:
    CLabelPosDlg();

    BOOL OnInitDialog() override;
    // After IDOK: the page's labels replace the originals.
    void TakeLabels();

    CDisplayList* m_sourceLabels = nullptr;
    int m_kind = CLabelLayout::KIND_SYMBOL;
    std::unique_ptr<CLabelLayout> m_layout;
    CComboBox m_FieldList;
    CListCtrl m_LabelList;
    CComboBox m_SideList;
    CComboBox m_LinePositionList;
    CComboBox m_ExtentsList;
    shrgui::CSpinDoubleCtrl m_XSpin;
    shrgui::CSpinDoubleCtrl m_YSpin;
    shrgui::CSpinDoubleCtrl m_AngleSpin;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    // The preview (1082): a sunken edge, then the sample and the labels at
    // 50 device units per inch.
    void OnDrawItem(int controlId, LPDRAWITEMSTRUCT drawItem) override;
    void OnAdd();
    void OnRemove();
    void OnFont();
    void OnXSpin(NMHDR* header, LRESULT* result);
    void OnYSpin(NMHDR* header, LRESULT* result);
    void OnAngleSpin(NMHDR* header, LRESULT* result);
    void OnPosition(UINT id);
    void OnXKillFocus();
    void OnYKillFocus();
    void OnAngleKillFocus();
    void OnAlongLine();
    void OnFromExtents();
    void OnSide();
    void OnLinePosition();
    void OnExtents();
    void OnSelectionChanged(NMHDR* header, LRESULT* result);

private:
    bool IsAnchoredKind() const { return m_kind != CLabelLayout::KIND_POLYLINE; }
    // Enables and fills the placement controls for the selected label.
    void ShowSelection();
    // An arrow step of an offset spin: its number in page units as the
    // selected label's x or y offset.
    void OffsetStepped(bool x, const shrgui::CSpinDoubleCtrl& spin);
    void RepaintPreview();
    CString EditText(int id) const;
    void SetEditText(int id, const CString& text);
    // After an edit was left: the value now in force, given back with the focus when the entry was refused.
    void ShowTaken(int id, bool taken, const CString& text);
};

class CLabelEditSheet : public CPropertySheet {
public:
    // The page alone, without Apply.
    CLabelEditSheet(LPCTSTR caption, CWnd* parent = nullptr, UINT selectPage = 0);

    CLabelPosDlg m_page;
};
