// The tab control (a QTabBar): tabs by index and the current tab.
#pragma once

#include <mfcwnd/CWnd.h>

class CTabCtrl : public CWnd {
    DECLARE_DYNAMIC(CTabCtrl)
public:
    int InsertItem(int index, LPCTSTR text);
    int GetItemCount() const;
    int GetCurSel() const;
    // The previous tab, -1 for none or an index out of range.
    int SetCurSel(int index);
    BOOL DeleteAllItems();

protected:
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;
};
