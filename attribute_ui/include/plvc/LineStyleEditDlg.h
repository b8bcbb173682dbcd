// "Custom Line": defines dashed line styles of up to five dash and space
// pairs and a name, and keeps the list of the library's dashed styles, in
// which entries are added, replaced, removed and dragged into a new order.
// Changes to the list apply to the library's table at once; OK offers to
// make them permanent in "Attrib.ini", Cancel keeps them for the run only.
#pragma once

#include <plvc/LineItem.h>
#include <plvc/LineStylePicker.h>

#include <shrgui/DialogEx.h>
#include <shrgui/SpinDoubleCtrl.h>

namespace plvc {

class CLineStyleEditDlg : public shrgui::CDialogEx {
    DECLARE_DYNAMIC(CLineStyleEditDlg)
    DECLARE_MESSAGE_MAP()
public:
    enum {
        IDD = 17812,
        IDC_ADD = 1007,
        IDC_REMOVE = 1008,
        IDC_GRID = 1009,
        IDC_REPLACE = 1010,
        IDC_NAME = 1011,
        IDC_SAMPLE = 1012,
        IDC_FIRST_FIELD = 1013,  // dash 1, then space 1 (1015), dash 2 (1017) ... space 5 (1031)
        IDC_LAST_FIELD = 1031,
    };
    static constexpr int kFields = 10;
    static constexpr int kMaxName = 119;

    explicit CLineStyleEditDlg(CWnd* parent = nullptr);

    // The caller's table (needed before the dialog opens) and the line type:
    // before it opens the current one, after OK the one chosen.
    void SetTable(CLineStyleTable* table) { m_pTable = table; }
    void SetLineType(int lineType) { m_lineType = lineType; }
    int GetLineType() const { return m_lineType; }
    bool IsModified() const { return m_modified; }

    // The edited entry from the fields; false when it has no dashes or a
    // field is unreadable or negative. Normalised: an odd count repeats the
    // last length, two equal lengths become one.
    bool GetItem(LINEITEM& item, bool normalise);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    void OnOK() override;
    void OnAdd();
    void OnRemove();
    void OnReplace();
    void OnKillFocus(UINT id);
    void OnDrawItem(int controlId, LPDRAWITEMSTRUCT drawItem) override;
    void OnTableClick(NMHDR* header, LRESULT* result);
    void OnTableSelChange(NMHDR* header, LRESULT* result);
    void OnTableDrag(NMHDR* header, LRESULT* result);

    void SetItem();
    void EnableButtons();
    void DoSaveChanges();

private:
    CLineStyleTabCtl m_grid;
    shrgui::CSpinDoubleCtrl m_spins[kFields];
    bool m_modified = false;
    int m_lineType = 0;
    CLineStyleTable* m_pTable = nullptr;
};

}  // namespace plvc
