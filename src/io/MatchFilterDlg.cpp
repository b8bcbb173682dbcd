/*
 * Lets the operator pick an import filter by hand and leaves the choice in m_nFilter as an index
 * into m_pAllFilters. The list shows either the matching filters or all of them, as m_bShowAll
 * says, and is refilled when the check box changes. Each row carries its index in the full list as
 * item data, so sorting and switching lists don't change what a row means. The caller sets the
 * file name and both lists before the dialog opens.
 */
#include "MatchFilterDlg.h"

#include <mfc/Format.h>

IMPLEMENT_DYNAMIC(CMatchFilterDlg, CDialogEx)

BEGIN_MESSAGE_MAP(CMatchFilterDlg, CDialogEx)
ON_BN_CLICKED(IDC_SHOW_ALL, OnShowAllFormats)
ON_CONTROL(LBN_DBLCLK, IDC_FORMAT_LIST, OnDblClkFormatList)
END_MESSAGE_MAP()

const DlgTemplate& CMatchFilterDlg::Template()
{
    static const DlgTemplate t{IDD,
                               u"Select Format",
                               177,
                               259,
                               u"MS Shell Dlg",
                               8,
                               {
                                   {IDOK, DlgItemKind::DefPushButton, u"OK", 33, 238, 50, 14},
                                   {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 94, 238, 50, 14},
                                   {IDC_PROMPT, DlgItemKind::Text, u"", 7, 7, 163, 26},
                                   {0xFFFF, DlgItemKind::Text, u"Select a file format:", 7, 38, 163, 9},
                                   {IDC_FORMAT_LIST, DlgItemKind::ListBox, u"", 7, 50, 163, 166,
                                    LBS_NOTIFY | LBS_SORT | WS_TABSTOP},
                                   {IDC_SHOW_ALL, DlgItemKind::CheckBox, u"Show all formats", 7, 221, 163, 10},
                               }};
    return t;
}

CMatchFilterDlg::CMatchFilterDlg(CWnd* parent) : CDialogEx(Template(), parent) {}

BOOL CMatchFilterDlg::OnInitDialog()
{
    CDialogEx::OnInitDialog();
    if (CWnd* prompt = GetDlgItem(IDC_PROMPT))
        prompt->SetWindowText(CString(mfc::Format(u"The format of %s cannot be automatically determined.", m_strFileName)));
    // With nothing matching, the full list is shown from the start; set before UpdateData so that
    // the check box agrees.
    if (!m_pMatchingFilters || m_pMatchingFilters->empty()) m_bShowAll = TRUE;
    UpdateData(FALSE);
    FillFormatList();
    return TRUE;
}

void CMatchFilterDlg::FillFormatList()
{
    m_FormatList.ResetContent();
    const vtio::IoFilterList* list = m_bShowAll ? m_pAllFilters : m_pMatchingFilters;
    if (!list) return;
    for (int i = 0; i < static_cast<int>(list->size()); ++i) {
        const vtio::CFilterInfo& f = (*list)[static_cast<std::size_t>(i)];
        CString row = f.description;
        if (!f.extensions.empty()) {
            row += u" (";
            for (std::size_t e = 0; e < f.extensions.size(); ++e) row += (e ? u", " : u"") + f.extensions[e];
            row += u")";
        }
        const int at = m_FormatList.AddString(row);
        // The list box sorts, so the row lands at `at`, not at i. A matching filter's i is
        // translated; matching row 0 may be full-list index 7.
        m_FormatList.SetItemData(at, static_cast<DWORD_PTR>(m_bShowAll ? i : FindInAllFilters(i)));
    }
    m_FormatList.SetCurSel(0);
}

int CMatchFilterDlg::FindInAllFilters(int i) const
{
    // Names are compared, and the first equal one wins.
    if (!m_pMatchingFilters || !m_pAllFilters || i < 0 || i >= static_cast<int>(m_pMatchingFilters->size())) return -1;
    const CString& name = (*m_pMatchingFilters)[static_cast<std::size_t>(i)].name;
    for (std::size_t k = 0; k < m_pAllFilters->size(); ++k)
        if ((*m_pAllFilters)[k].name == name) return static_cast<int>(k);
    return -1;
}

void CMatchFilterDlg::OnShowAllFormats()
{
    // Brings the new check state into m_bShowAll, which FillFormatList reads.
    UpdateData(TRUE);
    FillFormatList();
}

// Acts as a press of OK, so the selection is saved the same way.
void CMatchFilterDlg::OnDblClkFormatList() { SendMessage(WM_COMMAND, IDOK, 0); }

void CMatchFilterDlg::DoDataExchange(CDataExchange* dx)
{
    CDialogEx::DoDataExchange(dx);
    DDX_Control(dx, IDC_FORMAT_LIST, m_FormatList);
    DDX_Check(dx, IDC_SHOW_ALL, m_bShowAll);
    if (dx->m_bSaveAndValidate) {
        const int sel = m_FormatList.GetCurSel();
        // The signed cast brings a stored -1 back as -1.
        m_nFilter = sel < 0 ? -1 : static_cast<int>(static_cast<INT_PTR>(m_FormatList.GetItemData(sel)));
    }
}
