/*
 * Maps the tab control calls onto a QTabBar, which holds the tabs and the selection; without that
 * widget, queries return 0 or -1 and changes fail.
 */
#include <mfcwnd/TabCtrl.h>

#include <QTabBar>

IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)

QWidget* CTabCtrl::CreateWidget(QWidget* parent, DWORD, DWORD) { return new mfcwnd::Bridge<QTabBar>(this, parent); }

int CTabCtrl::InsertItem(int index, LPCTSTR text)
{
    auto* bar = qobject_cast<QTabBar*>(GetWidget());
    if (!bar) return -1;
    // Returns the index the tab really got, since QTabBar appends when `index` is out of range.
    return bar->insertTab(index, QString::fromUtf16(text ? text : u""));
}

int CTabCtrl::GetItemCount() const
{
    auto* bar = qobject_cast<QTabBar*>(GetWidget());
    return bar ? bar->count() : 0;
}

int CTabCtrl::GetCurSel() const
{
    auto* bar = qobject_cast<QTabBar*>(GetWidget());
    return bar ? bar->currentIndex() : -1;
}

int CTabCtrl::SetCurSel(int index)
{
    auto* bar = qobject_cast<QTabBar*>(GetWidget());
    // An index outside the bar leaves the selection as it is.
    if (!bar || index < 0 || index >= bar->count()) return -1;
    const int old = bar->currentIndex();
    bar->setCurrentIndex(index);
    return old;
}

BOOL CTabCtrl::DeleteAllItems()
{
    auto* bar = qobject_cast<QTabBar*>(GetWidget());
    if (!bar) return FALSE;
    while (bar->count() > 0) bar->removeTab(0);
    return TRUE;
}
