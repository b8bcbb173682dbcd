#include <mfcwnd/ListCtrl.h>

#include <QHeaderView>
#include <QTreeWidget>

namespace {

const char* const kExStyleProperty = "plxListExStyle";

QString ToQ(const CString& s) { return QString::fromUtf16(s.GetString(), s.GetLength()); }
CString FromQ(const QString& s) { return CString(std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), s.size())); }

// Tells the parent which row became selected.
void NotifySelection(QTreeWidget* tree)
{
    QWidget* parentWidget = tree->parentWidget();
    CWnd* parent = parentWidget ? CWnd::FromHandlePermanent(mfcwnd::HandleOf(parentWidget)) : nullptr;
    if (!parent) return;
    QTreeWidgetItem* current = tree->selectedItems().isEmpty() ? nullptr : tree->selectedItems().first();
    NMLISTVIEW nm{};
    nm.hdr.hwndFrom = mfcwnd::HandleOf(tree);
    nm.hdr.idFrom = static_cast<UINT_PTR>(tree->property("plxCtrlId").toInt());
    nm.hdr.code = LVN_ITEMCHANGED;
    nm.iItem = current ? tree->indexOfTopLevelItem(current) : -1;
    nm.uNewState = current ? LVIS_SELECTED : 0;
    nm.uChanged = LVIF_STATE;
    parent->SendMessage(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

}  // namespace

IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

QWidget* AfxMakeListWidget(CWnd* owner, QWidget* parent, DWORD)
{
    QTreeWidget* tree = owner ? new mfcwnd::Bridge<QTreeWidget>(owner, parent) : new QTreeWidget(parent);
    tree->setRootIsDecorated(false);
    tree->setUniformRowHeights(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setColumnCount(0);
    tree->header()->setStretchLastSection(false);
    QObject::connect(tree, &QTreeWidget::itemSelectionChanged, tree, [tree] { NotifySelection(tree); });
    return tree;
}

QWidget* CListCtrl::CreateWidget(QWidget* parent, DWORD style, DWORD) { return AfxMakeListWidget(this, parent, style); }

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(nullptr, nullptr, style | WS_CHILD, rect, parent, id);
}

DWORD CListCtrl::SetExtendedStyle(DWORD style)
{
    auto* tree = qobject_cast<QTreeWidget*>(GetWidget());
    if (!tree) return 0;
    const DWORD old = tree->property(kExStyleProperty).toUInt();
    tree->setProperty(kExStyleProperty, style);
    // grid lines: a visible frame around the cells
    tree->setStyleSheet((style & LVS_EX_GRIDLINES) ? QStringLiteral("QTreeView::item { border: 1px solid #d0d0d0; }")
                                                   : QString());
    return old;
}

DWORD CListCtrl::GetExtendedStyle() const
{
    auto* tree = qobject_cast<QTreeWidget*>(GetWidget());
    return tree ? tree->property(kExStyleProperty).toUInt() : 0;
}

int CListCtrl::InsertColumn(int column, LPCTSTR heading, int, int width)
{
    auto* tree = qobject_cast<QTreeWidget*>(GetWidget());
    if (!tree || column < 0) return -1;
    const int count = tree->columnCount();
    const int at = std::min(column, count);
    QStringList labels;
    for (int i = 0; i < count; ++i) labels << tree->headerItem()->text(i);
    labels.insert(at, ToQ(CString(heading)));
    tree->setColumnCount(count + 1);
    tree->setHeaderLabels(labels);
    if (width >= 0) tree->setColumnWidth(at, width);
    return at;
}

int CListCtrl::GetColumnWidth(int column) const
{
    auto* tree = qobject_cast<QTreeWidget*>(GetWidget());
    return tree && column >= 0 && column < tree->columnCount() ? tree->columnWidth(column) : 0;
}

int CListCtrl::InsertItem(int item, LPCTSTR text)
{
    auto* tree = qobject_cast<QTreeWidget*>(GetWidget());
    if (!tree || item < 0) return -1;
    const int at = std::min(item, tree->topLevelItemCount());
    auto* row = new QTreeWidgetItem;
    row->setText(0, ToQ(CString(text)));
    tree->insertTopLevelItem(at, row);
    return at;
}

BOOL CListCtrl::SetItemText(int item, int subItem, LPCTSTR text)
{
    auto* tree = qobject_cast<QTreeWidget*>(GetWidget());
    QTreeWidgetItem* row = tree ? tree->topLevelItem(item) : nullptr;
    if (!row || subItem < 0 || subItem >= std::max(1, tree->columnCount())) return FALSE;
    row->setText(subItem, ToQ(CString(text)));
    return TRUE;
}

CString CListCtrl::GetItemText(int item, int subItem) const
{
    auto* tree = qobject_cast<QTreeWidget*>(GetWidget());
    QTreeWidgetItem* row = tree ? tree->topLevelItem(item) : nullptr;
    return row && subItem >= 0 ? FromQ(row->text(subItem)) : CString();
}

BOOL CListCtrl::SetItemData(int item, DWORD_PTR data)
{
    auto* tree = qobject_cast<QTreeWidget*>(GetWidget());
    QTreeWidgetItem* row = tree ? tree->topLevelItem(item) : nullptr;
    if (!row) return FALSE;
    row->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(data));
    return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int item) const
{
    auto* tree = qobject_cast<QTreeWidget*>(GetWidget());
    QTreeWidgetItem* row = tree ? tree->topLevelItem(item) : nullptr;
    return row ? static_cast<DWORD_PTR>(row->data(0, Qt::UserRole).toULongLong()) : 0;
}

int CListCtrl::GetItemCount() const
{
    auto* tree = qobject_cast<QTreeWidget*>(GetWidget());
    return tree ? tree->topLevelItemCount() : 0;
}

BOOL CListCtrl::DeleteAllItems()
{
    auto* tree = qobject_cast<QTreeWidget*>(GetWidget());
    if (!tree) return FALSE;
    tree->clear();
    return TRUE;
}

int CListCtrl::GetNextItem(int start, UINT flags) const
{
    auto* tree = qobject_cast<QTreeWidget*>(GetWidget());
    if (!tree || !(flags & LVNI_SELECTED)) return -1;
    for (int i = std::max(0, start + 1); i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->isSelected()) return i;
    return -1;
}

BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask)
{
    auto* tree = qobject_cast<QTreeWidget*>(GetWidget());
    QTreeWidgetItem* row = tree ? tree->topLevelItem(item) : nullptr;
    if (!row) return FALSE;
    if (mask & LVIS_SELECTED) {
        if (state & LVIS_SELECTED)
            tree->setCurrentItem(row);
        else
            row->setSelected(false);
    }
    return TRUE;
}
