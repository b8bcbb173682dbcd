// The "Database Tables and Fields" dialog: one table, the fields to load
// in their order, a sample of the first records, and the query it builds.
#pragma once

#include "worksheet/WlAdo.h"

#include "worksheet/WlDialogBase.h"

#include <mfcwnd/Dialog.h>
#include <mfcwnd/ListCtrl.h>

namespace wkslib2 {

// The layer's check list box: one check box per row; a click on the box or
// Space toggles it. Sends LBN_SELCHANGE and LBN_DBLCLK to its parent.
class CWLCheckList : public CWnd {
    DECLARE_DYNAMIC(CWLCheckList)
public:
    static constexpr const char16_t* kClassName = u"WLCheckList";
    static bool RegisterWndClass();
    int AddString(const shr::GString& text, bool checked);
    int InsertString(int index, const shr::GString& text, bool checked);
    void DeleteString(int index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    void SetCurSel(int index);
    shr::GString GetText(int index) const;
    bool GetCheck(int index) const;
    void SetCheck(int index, bool checked);

protected:
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;
};

class CADOTableDlg : public CWLDialog {
    DECLARE_DYNAMIC(CADOTableDlg)
    DECLARE_MESSAGE_MAP()
public:
    enum : UINT { IDD = 19173 };
    explicit CADOTableDlg(CWnd* parent = nullptr);

    CWLADO* m_pADO = nullptr;
    int m_nRow = 0;
    int m_nCol = 0;
    shr::GString m_strTable;
    shr::GString m_strQuery;
    bool m_bOrderChanged = false;

    BOOL OnInitDialog() override;
    // The query of the checked fields; false (with the box when warning) when none is checked.
    bool BuildQuery(bool warn);
    CWLCheckList* FieldList();
    CListBox& Tables() { return m_tables; }
    CListCtrl* Sample() { return &m_sample; }

    void OnTableChange();
    void OnFieldChange();
    void OnFieldDoubleClick();
    void OnSelectAll();
    void OnSelectNone();
    void OnMoveUp();
    void OnMoveDown();
    void OnReset();

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    CListBox m_tables;
    CListCtrl m_sample;
    void FillFields(bool checked);
    void Move(int by);
    void RebuildSample();
};

}  // namespace wkslib2
