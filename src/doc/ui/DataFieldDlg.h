// "Data Attributes": edits a private copy of the document's data fields
// (add, remove, rename, String/Number, the four roles, .daf files). OK
// leaves the result in the dialog; ApplyToDocument then brings every
// object's values and labels into line in one undo step.
#pragma once

#include "doc/DafFile.h"
#include "doc/DataListManager.h"

#include <mfcwnd/Controls.h>
#include <mfcwnd/ListCtrl.h>
#include <shrgui/DialogEx.h>

#include <vector>

class CPlotixDoc;

class CDataFieldDlg : public shrgui::CDialogEx {
    DECLARE_MESSAGE_MAP()
public:
    enum : UINT {
        IDC_FIELD_LIST = 1212,
        IDC_ADD_FIELD = 1011,
        IDC_REMOVE_FIELD = 1012,
        IDC_LOAD_DEFS = 1013,
        IDC_SAVE_DEFS = 1015,
        IDC_PRIMARY_ID = 1014,
        IDC_ZLEVEL = 1327,
        IDC_POLY_LEFT = 1330,
        IDC_POLY_RIGHT = 1331,
        IDC_REQUIRE_NUMERIC = 1444,
    };

    struct DATA_ATTR_DEF_EDITOR {
        CString name;
        int exportType = 0;
        bool current = false;
        int oldIndex = -1;
    };

    explicit CDataFieldDlg(CWnd* parent = nullptr);

    CDataListManager* m_pEditList = nullptr;
    std::vector<DATA_ATTR_DEF_EDITOR> m_Fields;
    // Primary ID, Z-Level, Polygon Left, Polygon Right.
    CString m_Roles[4];
    int m_RequireNumeric = 0;

    BOOL OnInitDialog() override;
    void OnOK() override;

    // The handlers (public so tests drive them as the controls do).
    void OnAddField();
    void OnRemoveField();
    void OnLoadDefinitions();
    void OnSaveDefinitions();
    void OnRoleChanged(int role);
    // Row and column of a double click in the list.
    void OnListDoubleClick(int row, int column);
    // The label edit's text, null when cancelled; true keeps the text.
    bool OnEndLabelEdit(int row, const char16_t* text);

    // Writes the accepted state into the document.
    void ApplyToDocument(CPlotixDoc& doc);

    CListCtrl& GetList() { return m_List; }
    CComboBox& GetRoleCombo(int role) { return m_RoleCombos[role]; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    // The file the user picks for loading or saving; false when cancelled.
    virtual bool AskDafPath(bool save, CString& path);

private:
    void FillList(int select);
    void FillCombos();
    void OnAddFieldCmd() { OnAddField(); }
    void OnRemoveFieldCmd() { OnRemoveField(); }
    void OnLoadCmd() { OnLoadDefinitions(); }
    void OnSaveCmd() { OnSaveDefinitions(); }
    void OnPrimaryChanged() { OnRoleChanged(0); }
    void OnZLevelChanged() { OnRoleChanged(1); }
    void OnLeftChanged() { OnRoleChanged(2); }
    void OnRightChanged() { OnRoleChanged(3); }
    void OnDblClk(NMHDR* nm, LRESULT* result);
    void OnEndLabel(NMHDR* nm, LRESULT* result);

    CListCtrl m_List;
    CComboBox m_RoleCombos[4];
};
