// A tree control over a QTreeWidget: items under a root, each with a text
// and a 32/64-bit data value, addressed by HTREEITEM handles. Handles are
// checked: an item that was deleted, or one of another tree, is no item.
#pragma once

#include <mfcwnd/CWnd.h>

#include <cstdint>
#include <unordered_set>

struct _TREEITEM;
using HTREEITEM = _TREEITEM*;

// Places of InsertItem's parent (the root) and of its `after` argument.
inline const HTREEITEM TVI_ROOT = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x10000));
inline const HTREEITEM TVI_FIRST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFF));
inline const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(static_cast<std::intptr_t>(-0x0FFFE));

class QTreeWidget;
class QTreeWidgetItem;

class CTreeCtrl : public CWnd {
    DECLARE_DYNAMIC(CTreeCtrl)
public:
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // A new item under parent (TVI_ROOT for a top-level one), first, last
    // or right after the sibling `after`; null when parent or after is no
    // item of this tree.
    HTREEITEM InsertItem(LPCTSTR text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    // Deletes the item with its children.
    BOOL DeleteItem(HTREEITEM item);
    BOOL DeleteAllItems();

    HTREEITEM GetRootItem() const;
    // The first child (of the root for TVI_ROOT or null), null when none.
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    HTREEITEM GetParentItem(HTREEITEM item) const;
    BOOL ItemHasChildren(HTREEITEM item) const;
    // Every item of the tree.
    UINT GetCount() const;

    CString GetItemText(HTREEITEM item) const;
    BOOL SetItemText(HTREEITEM item, LPCTSTR text);
    DWORD_PTR GetItemData(HTREEITEM item) const;
    BOOL SetItemData(HTREEITEM item, DWORD_PTR data);

protected:
    QWidget* CreateWidget(QWidget* parent, DWORD style, DWORD exStyle) override;

private:
    QTreeWidget* Tree() const;
    // The item of the handle when it is one of this tree's, else null.
    QTreeWidgetItem* ItemOf(HTREEITEM item) const;
    HTREEITEM ToHandle(QTreeWidgetItem* item) const;
    void Forget(QTreeWidgetItem* item);
    std::unordered_set<QTreeWidgetItem*> m_items;
};
