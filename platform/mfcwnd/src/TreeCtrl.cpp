/*
 * Presents a QTreeWidget through tree control handles, where an HTREEITEM is the QTreeWidgetItem
 * pointer itself. m_items records the items that are alive; ItemOf looks a handle up there before
 * it is used as a pointer, so insertion and deletion must keep the set in step with the tree. With
 * an unknown handle, the methods return null, zero, FALSE or an empty string.
 */
#include <mfcwnd/TreeCtrl.h>

#include <QTreeWidget>

IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

namespace {

QString ToQ(LPCTSTR s) { return s ? QString::fromUtf16(s) : QString(); }

}  // namespace

QWidget* CTreeCtrl::CreateWidget(QWidget* parent, DWORD, DWORD)
{
    auto* tree = new mfcwnd::Bridge<QTreeWidget>(this, parent);
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    return tree;
}

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    // Handles from an earlier widget must not pass ItemOf once the control is created again.
    m_items.clear();
    return CWnd::Create(nullptr, nullptr, style | WS_CHILD, rect, parent, id);
}

QTreeWidget* CTreeCtrl::Tree() const { return qobject_cast<QTreeWidget*>(GetWidget()); }

// Only compares the pointer value with the set and does not dereference it. Null and TVI_ROOT are
// not in the set and give null, so callers that accept them must test for them first.
QTreeWidgetItem* CTreeCtrl::ItemOf(HTREEITEM item) const
{
    auto* q = reinterpret_cast<QTreeWidgetItem*>(item);
    return Tree() && m_items.count(q) ? q : nullptr;
}

HTREEITEM CTreeCtrl::ToHandle(QTreeWidgetItem* item) const { return reinterpret_cast<HTREEITEM>(item); }

// Removes the item and its whole subtree from m_items. It has to run before the item is deleted,
// because it walks the children, and they are deleted along with it.
void CTreeCtrl::Forget(QTreeWidgetItem* item)
{
    for (int i = 0; i < item->childCount(); ++i) Forget(item->child(i));
    m_items.erase(item);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, HTREEITEM parent, HTREEITEM after)
{
    QTreeWidget* tree = Tree();
    if (!tree) return nullptr;
    QTreeWidgetItem* parentItem = nullptr;
    // Null and TVI_ROOT both mean the top level, which is represented by a null parentItem from
    // here on.
    if (parent && parent != TVI_ROOT) {
        parentItem = ItemOf(parent);
        if (!parentItem) return nullptr;
    }
    const int count = parentItem ? parentItem->childCount() : tree->topLevelItemCount();
    int index = count;
    if (after == TVI_FIRST) {
        index = 0;
    } else if (after && after != TVI_LAST && after != TVI_ROOT) {
        QTreeWidgetItem* sibling = ItemOf(after);
        // The sibling has to be under the same parent. For a top-level item parent() is null,
        // which matches the null parentItem.
        if (!sibling || sibling->parent() != parentItem) return nullptr;
        // The new item goes right behind the sibling: after the one at index 2 it gets index 3.
        index = (parentItem ? parentItem->indexOfChild(sibling) : tree->indexOfTopLevelItem(sibling)) + 1;
    }
    auto* item = new QTreeWidgetItem(QStringList{ToQ(text)});
    if (parentItem)
        parentItem->insertChild(index, item);
    else
        tree->insertTopLevelItem(index, item);
    m_items.insert(item);
    return ToHandle(item);
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM handle)
{
    QTreeWidgetItem* item = ItemOf(handle);
    if (!item) return FALSE;
    Forget(item);
    // Qt's destructor takes the item out of its parent or tree and deletes its children.
    delete item;
    return TRUE;
}

BOOL CTreeCtrl::DeleteAllItems()
{
    QTreeWidget* tree = Tree();
    if (!tree) return FALSE;
    // Cleared before the tree, so ItemOf already rejects the old handles while the items are being
    // destroyed.
    m_items.clear();
    tree->clear();
    return TRUE;
}

HTREEITEM CTreeCtrl::GetRootItem() const { return GetChildItem(TVI_ROOT); }

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM handle) const
{
    QTreeWidget* tree = Tree();
    if (!tree) return nullptr;
    if (!handle || handle == TVI_ROOT) return tree->topLevelItemCount() ? ToHandle(tree->topLevelItem(0)) : nullptr;
    QTreeWidgetItem* item = ItemOf(handle);
    return item && item->childCount() ? ToHandle(item->child(0)) : nullptr;
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM handle) const
{
    QTreeWidgetItem* item = ItemOf(handle);
    if (!item) return nullptr;
    if (QTreeWidgetItem* parent = item->parent()) {
        const int next = parent->indexOfChild(item) + 1;
        return next < parent->childCount() ? ToHandle(parent->child(next)) : nullptr;
    }
    // Needs no null check, as ItemOf returns an item only if the tree exists.
    QTreeWidget* tree = Tree();
    const int next = tree->indexOfTopLevelItem(item) + 1;
    return next < tree->topLevelItemCount() ? ToHandle(tree->topLevelItem(next)) : nullptr;
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM handle) const
{
    QTreeWidgetItem* item = ItemOf(handle);
    return item && item->parent() ? ToHandle(item->parent()) : nullptr;
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM handle) const
{
    QTreeWidgetItem* item = ItemOf(handle);
    return item && item->childCount() > 0 ? TRUE : FALSE;
}

// Counts the items of all levels, not just the top one.
UINT CTreeCtrl::GetCount() const { return Tree() ? static_cast<UINT>(m_items.size()) : 0; }

CString CTreeCtrl::GetItemText(HTREEITEM handle) const
{
    QTreeWidgetItem* item = ItemOf(handle);
    if (!item) return CString();
    const QString text = item->text(0);
    return CString(std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

BOOL CTreeCtrl::SetItemText(HTREEITEM handle, LPCTSTR text)
{
    QTreeWidgetItem* item = ItemOf(handle);
    if (!item) return FALSE;
    item->setText(0, ToQ(text));
    return TRUE;
}

// Returns 0 both for an unknown handle and for an item that has no data set.
DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM handle) const
{
    QTreeWidgetItem* item = ItemOf(handle);
    return item ? static_cast<DWORD_PTR>(item->data(0, Qt::UserRole).toULongLong()) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM handle, DWORD_PTR data)
{
    QTreeWidgetItem* item = ItemOf(handle);
    if (!item) return FALSE;
    item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<qulonglong>(data)));
    return TRUE;
}
