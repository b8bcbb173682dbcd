// "Select Format": the operator chooses the import filter for a file that
// no filter recognised. The rows are the filters' descriptions with their
// extensions, sorted; each row's item data is the filter's index in the
// full filter list.
#pragma once

#include <mfcwnd/Dialog.h>
#include <vtexchange/IoFilter.h>

class CMatchFilterDlg : public CDialogEx {
    DECLARE_DYNAMIC(CMatchFilterDlg)
    DECLARE_MESSAGE_MAP()
public:
    enum : int { IDD = 414, IDC_PROMPT = 1459, IDC_FORMAT_LIST = 1460, IDC_SHOW_ALL = 1461 };

    explicit CMatchFilterDlg(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void FillFormatList();
    // The index in the full list of matching filter i; -1 when there is no
    // full list or no filter of that name.
    int FindInAllFilters(int i) const;
    void OnShowAllFormats();
    void OnDblClkFormatList();

    CListBox m_FormatList;
    BOOL m_bShowAll = FALSE;
    int m_nFilter = -1;
    CString m_strFileName;
    const vtio::IoFilterList* m_pAllFilters = nullptr;
    const vtio::IoFilterList* m_pMatchingFilters = nullptr;

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    static const DlgTemplate& Template();
};
