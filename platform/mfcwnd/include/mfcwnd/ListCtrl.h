// The list view in report mode over a QTreeWidget: columns with headings
// and widths, rows of texts with one data value each, and one selected row.
// A change of the selected row is sent to the parent as WM_NOTIFY with
// LVN_ITEMCHANGED (an NMLISTVIEW for the row that became selected); a
// double-click as NM_DBLCLK (an NMITEMACTIVATE); an edited label of column
// 0 as LVN_ENDLABELEDIT (an NMLVDISPINFO whose text is null when the edit
// was cancelled; a TRUE answer keeps the new text).
//
// The header sends its notifications to the list control itself (its
// parent), as NMHEADER: HDN_BEGINTRACK when a divider drag starts (a
// non-zero answer refuses the drag), HDN_ITEMCHANGED while the column
// width changes and HDN_ENDTRACK when the drag ends.
#pragma once

#include <mfcwnd/CWnd.h>

#include <QImage>

#include <vector>

constexpr UINT LVN_FIRST = static_cast<UINT>(-100);
constexpr UINT LVN_ITEMCHANGED = LVN_FIRST - 1;
constexpr UINT LVIS_SELECTED = 0x0002;
constexpr UINT LVIF_STATE = 0x0008;
constexpr UINT LVNI_SELECTED = 0x0002;
constexpr DWORD LVS_EX_GRIDLINES = 0x0001;
constexpr DWORD LVS_EX_FULLROWSELECT = 0x0020;
constexpr int LVCFMT_LEFT = 0;
constexpr int LVCFMT_CENTER = 2;
constexpr UINT LVN_ENDLABELEDIT = LVN_FIRST - 76;
constexpr UINT NM_FIRST = 0;
constexpr UINT NM_DBLCLK = NM_FIRST - 3;
// A click on a cell (an NMITEMACTIVATE with the row and the column).
constexpr UINT NM_CLICK = NM_FIRST - 2;
constexpr UINT LVHT_ONITEM = 0x000E;
constexpr UINT LVHT_NOWHERE = 0x0001;
constexpr UINT HDN_FIRST = static_cast<UINT>(-300);
constexpr UINT HDN_ITEMCHANGEDA = HDN_FIRST - 1;
constexpr UINT HDN_ITEMCHANGEDW = HDN_FIRST - 21;
constexpr UINT HDN_BEGINTRACKA = HDN_FIRST - 6;
constexpr UINT HDN_BEGINTRACKW = HDN_FIRST - 26;
constexpr UINT HDN_ENDTRACKA = HDN_FIRST - 7;
constexpr UINT HDN_ENDTRACKW = HDN_FIRST - 27;

struct NMHEADER {
    NMHDR hdr;
    int iItem;    // the column
    int iButton;  // 0 the left button
    void* pitem;
};

struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem;
    int iSubItem;
};

struct LVITEM {
    UINT mask;
    int iItem;
    int iSubItem;
    LPCTSTR pszText;  // null: the edit was cancelled
};
struct NMLVDISPINFO {
    NMHDR hdr;
    LVITEM item;
};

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
    // Removes the column with its texts; false when there is no such column.
    BOOL DeleteColumn(int column);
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
    BOOL DeleteItem(int item);
    BOOL SetColumnWidth(int column, int width);
    // The row under a client point, or -1 (flags: LVHT_ONITEM or LVHT_NOWHERE).
    int HitTest(CPoint point, UINT* flags = nullptr) const;
    // Opens the editor of the row's label (column 0).
    BOOL EditLabel(int item);

    // --- images and scrolling (ListCtrlImages.cpp)
    // The pictures that rows show by index; an index past the list shows none.
    void SetImageList(std::vector<QImage> images);
    BOOL SetItemImage(int item, int subItem, int image);
    // The image index of a cell, -1 when it shows none.
    int GetItemImage(int item, int subItem) const;
    BOOL EnsureVisible(int item);
    // The first row in view and the number of rows that fit.
    int GetTopIndex() const;
    int GetCountPerPage() const;

protected:
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;
};

// The list view widget of a dialog template's control (owner may be null).
QWidget* AfxMakeListWidget(CWnd* owner, QWidget* parent, DWORD style);
