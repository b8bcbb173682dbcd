// The list view in report mode over a QTreeWidget: columns with headings
// and widths, rows of texts with one data value each, and one selected row.
// A change of the selected row is sent to the parent as WM_NOTIFY with
// LVN_ITEMCHANGED (an NMLISTVIEW for the row that became selected).
#pragma once

#include <mfcwnd/CWnd.h>

constexpr UINT LVN_FIRST = static_cast<UINT>(-100);
constexpr UINT LVN_ITEMCHANGED = LVN_FIRST - 1;
constexpr UINT LVIS_SELECTED = 0x0002;
constexpr UINT LVIF_STATE = 0x0008;
constexpr UINT LVNI_SELECTED = 0x0002;
constexpr DWORD LVS_EX_GRIDLINES = 0x0001;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x0020;
constexpr int LVCFMT_LEFT = 0;

struct NMLISTVIEW {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
};

class CListCtrl : public CWnd {
    DECLARE_DYNAMIC(CListCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    DWORD SetExtendedStyle(DWORD style);
    DWORD GetExtendedStyle() const;
    int InsertColumn(int column, LPCTSTR heading, int format = LVCFMT_LEFT, int width = -1);
    int GetColumnWidth(int column) const;
    // The new row's index, or -1.
    int InsertItem(int item, LPCTSTR text);
    BOOL SetItemText(int item, int subItem, LPCTSTR text);
    CString GetItemText(int item, int subItem) const;
    BOOL SetItemData(int item, DWORD_PTR data);
    DWORD_PTR GetItemData(int item) const;
    int GetItemCount() const;
    BOOL DeleteAllItems();
    // With LVNI_SELECTED: the selected row after `start`, or -1.
    int GetNextItem(int start, UINT flags) const;
    // Selects (LVIS_SELECTED in state) or deselects a row.
    BOOL SetItemState(int item, UINT state, UINT mask);

protected:
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;
};

// The list view widget of a dialog template's control (owner may be null).
QWidget* AfxMakeListWidget(CWnd* owner, QWidget* parent, DWORD style);
