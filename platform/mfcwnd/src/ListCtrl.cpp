/*
 * Runs a list control on a QTreeWidget whose top-level items are the rows. AfxMakeListWidget
 * builds the tree and wires its signals: selection, double clicks and finished label edits go as
 * WM_NOTIFY to the parent window, header events to the list control itself. The CListCtrl methods
 * keep no copy of the rows; they work on the widget and return a failure value when it is no
 * QTreeWidget. Column 0 of a row also carries hidden data: the caller's item value under
 * Qt::UserRole, and the text from before a label edit under the role after it.
 */
#include <mfcwnd/ListCtrl.h>

#include <QEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTreeWidget>
#include <mfc/QtText.h>

namespace {

const char* const kExStyleProperty = "plxListExStyle";

using mfc::ToQ;
using mfc::FromQ;

// Tells the parent which row became selected.
void NotifySelection(QTreeWidget* tree)
{
    QWidget* parentWidget = tree->parentWidget();
    CWnd* parent = parentWidget ? CWnd::FromHandlePermanent(mfcwnd::HandleOf(parentWidget)) : nullptr;
    if (!parent) return;
    // The tree is in single selection mode, so the first selected item is the only one. When the
    // selection was cleared, the message goes out with iItem -1 and no new state.
    QTreeWidgetItem* current = tree->selectedItems().isEmpty() ? nullptr : tree->selectedItems().first();
    NMLISTVIEW nm{};
    nm.hdr.hwndFrom = mfcwnd::HandleOf(tree);
    // A tree without this property reports id 0, as an unset property converts to 0.
    nm.hdr.idFrom = static_cast<UINT_PTR>(tree->property("plxCtrlId").toInt());
    nm.hdr.code = LVN_ITEMCHANGED;
    nm.iItem = current ? tree->indexOfTopLevelItem(current) : -1;
    nm.uNewState = current ? LVIS_SELECTED : 0;
    nm.uChanged = LVIF_STATE;
    // nm lives on this stack frame, so a receiver must not keep the pointer after it returns.
    parent->SendMessage(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

// Null when the tree has no parent widget or no CWnd is found for it; callers then send nothing.
CWnd* ParentOf(QTreeWidget* tree)
{
    QWidget* parentWidget = tree->parentWidget();
    return parentWidget ? CWnd::FromHandlePermanent(mfcwnd::HandleOf(parentWidget)) : nullptr;
}

UINT_PTR CtrlId(QTreeWidget* tree) { return static_cast<UINT_PTR>(tree->property("plxCtrlId").toInt()); }

void NotifyDoubleClick(QTreeWidget* tree, QTreeWidgetItem* item, int column)
{
    CWnd* parent = ParentOf(tree);
    if (!parent) return;
    NMITEMACTIVATE nm{};
    nm.hdr.hwndFrom = mfcwnd::HandleOf(tree);
    nm.hdr.idFrom = CtrlId(tree);
    nm.hdr.code = NM_DBLCLK;
    // The row index is looked up at the time of the click, so it follows earlier inserts and
    // deletes.
    nm.iItem = item ? tree->indexOfTopLevelItem(item) : -1;
    nm.iSubItem = column;
    parent->SendMessage(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

// The header's notifications go to the list control (the header's parent).
LRESULT NotifyHeader(QTreeWidget* tree, UINT code, int column)
{
    CWnd* list = CWnd::FromHandlePermanent(mfcwnd::HandleOf(tree));
    // HeaderDrags reads 0 as consent, so the dividers of a tree without a CWnd can still be
    // dragged.
    if (!list) return 0;
    NMHEADER nm{};
    nm.hdr.hwndFrom = mfcwnd::HandleOf(tree->header());
    nm.hdr.idFrom = 0;
    nm.hdr.code = code;
    nm.iItem = column;
    return list->SendMessage(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
}

// Divider drags of the header: each start is offered to the list control,
// which may refuse it; the end is told as well.
class HeaderDrags : public QObject {
public:
    // The tree is the QObject parent, so the filter is deleted along with it.
    explicit HeaderDrags(QTreeWidget* tree) : QObject(tree), m_tree(tree) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Only mouse presses and releases reach the tree: other events also
        // arrive while the tree is being destroyed, when it is no tree any more.
        if (event->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(event);
            // The filter sits on the header's viewport, so the mouse position and DividerAt use
            // the same coordinates, also when the header is scrolled sideways.
            const int column = DividerAt(m_tree->header(), me->pos().x());
            if (column < 0) return false;
            // Returning true swallows the press, so the header never starts to resize. m_dragging
            // stays -1, and the later release then sends no end message.
            if (NotifyHeader(m_tree, HDN_BEGINTRACKW, column) != 0) return true;
            m_dragging = column;
            return false;
        }
        if (event->type() == QEvent::MouseButtonRelease && m_dragging >= 0) {
            const int column = m_dragging;
            // Cleared before the message goes out, so that events arriving while the handler runs
            // cannot end the same drag twice.
            m_dragging = -1;
            NotifyHeader(m_tree, HDN_ENDTRACKW, column);
        }
        // The release is passed on even after a drag, because the header needs it to finish its
        // own resize.
        return false;
    }

private:
    // The column whose right divider lies within a few pixels of x, or -1.
    static int DividerAt(QHeaderView* header, int x)
    {
        // With widths 50 and 60 the edges lie at 50 and 110: x = 53 gives column 0, x = 55 gives
        // -1. Where the ranges of narrow columns overlap, the lower column index wins: widths 50
        // and 6 put edges at 50 and 56, and x = 53 still gives 0.
        for (int i = 0; i < header->count(); ++i) {
            const int edge = header->sectionViewportPosition(i) + header->sectionSize(i);
            if (x >= edge - 4 && x <= edge + 4) return i;
        }
        return -1;
    }

    QTreeWidget* m_tree;
    // The column whose drag start was accepted, or -1 while no drag runs.
    int m_dragging = -1;
};

}  // namespace

IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

QWidget* AfxMakeListWidget(CWnd* owner, QWidget* parent, DWORD)
{
    QTreeWidget* tree = owner ? new mfcwnd::Bridge<QTreeWidget>(owner, parent) : new QTreeWidget(parent);
    tree->setRootIsDecorated(false);
    tree->setUniformRowHeights(true);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A new QTreeWidget has one column; starting from none makes the first InsertColumn create
    // column 0 rather than a second one.
    tree->setColumnCount(0);
    // Stretching would override the width a caller sets for the last column.
    tree->header()->setStretchLastSection(false);
    // icon columns may be narrower than the style's default minimum
    tree->header()->setMinimumSectionSize(1);
    // With the tree as context object the connection ends when the tree goes, so the captured
    // pointer is not used after that. The connections below rely on the same.
    QObject::connect(tree, &QTreeWidget::itemSelectionChanged, tree, [tree] { NotifySelection(tree); });
    QObject::connect(tree, &QTreeWidget::itemDoubleClicked, tree,
                     [tree](QTreeWidgetItem* item, int column) { NotifyDoubleClick(tree, item, column); });
    // Mouse events of a header arrive at its viewport, not at the header widget, so the filter has
    // to be installed there.
    tree->header()->viewport()->installEventFilter(new HeaderDrags(tree));
    // This fires on each real change of a width, so SetColumnWidth and InsertColumn can cause the
    // message as well as a drag by the user.
    QObject::connect(tree->header(), &QHeaderView::sectionResized, tree,
                     [tree](int column, int, int) { NotifyHeader(tree, HDN_ITEMCHANGEDW, column); });
    // Label edits end in LVN_ENDLABELEDIT; the parent's TRUE keeps the text.
    QObject::connect(tree->itemDelegate(), &QAbstractItemDelegate::closeEditor, tree, [tree](QWidget*, auto) {
        QTreeWidgetItem* item = tree->currentItem();
        CWnd* parent = ParentOf(tree);
        if (!item || !parent) return;
        // The delegate commits the new text to the item before it closes the editor, so the item
        // already shows the edit here. After a cancelled edit it still holds the old text, and the
        // message is sent all the same.
        const QString edited = item->text(0);
        const QString before = item->data(0, Qt::UserRole + 1).toString();
        // A named local, because pszText points into its buffer for as long as the message is
        // handled.
        const CString text = FromQ(edited);
        NMLVDISPINFO nm{};
        nm.hdr.hwndFrom = mfcwnd::HandleOf(tree);
        nm.hdr.idFrom = CtrlId(tree);
        nm.hdr.code = LVN_ENDLABELEDIT;
        nm.item.iItem = tree->indexOfTopLevelItem(item);
        nm.item.pszText = text.GetString();
        const LRESULT keep = parent->SendMessage(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
        // EditLabel made the row editable for this one edit; taking the flag away keeps later
        // clicks and keys from opening an editor.
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        // The edit is already in the item, so a refusal has to write back the text saved by
        // EditLabel.
        if (!keep) item->setText(0, before);
    });
    return tree;
}

QWidget* CListCtrl::CreateWidget(QWidget* parent, DWORD style, DWORD) { return AfxMakeListWidget(this, parent, style); }

BOOL CListCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    return CWnd::Create(nullptr, nullptr, style | WS_CHILD, rect, parent, id);
}

// Replaces the whole style rather than merging bits, and returns the previous one, 0 if none was
// set. Only LVS_EX_GRIDLINES changes the look; other bits are just stored for GetExtendedStyle.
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
    // A position past the end appends: with 3 columns, 10 becomes 3, and the caller gets 3 back.
    const int at = std::min(column, count);
    QStringList labels;
    // The labels are set as one list, so the existing ones are collected first and the new one is
    // put between them.
    for (int i = 0; i < count; ++i) labels << tree->headerItem()->text(i);
    labels.insert(at, ToQ(CString(heading)));
    tree->setColumnCount(count + 1);
    tree->setHeaderLabels(labels);
    // A negative width leaves the new column at the header's default.
    if (width >= 0) tree->setColumnWidth(at, width);
    return at;
}

BOOL CListCtrl::DeleteColumn(int column)
{
    auto* tree = qobject_cast<QTreeWidget*>(GetWidget());
    if (!tree || column < 0 || column >= tree->columnCount()) return FALSE;
    const int count = tree->columnCount();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = tree->topLevelItem(i);
        // Moves the texts right of the column one place left, so that the last column is the one
        // to drop. With A, B, C and column 0 deleted, the row holds B, C in the first two cells.
        for (int c = column; c + 1 < count; ++c) row->setText(c, row->text(c + 1));
    }
    // Collected before the column count shrinks, since that discards the last header label.
    QStringList labels;
    for (int i = 0; i < count; ++i)
        if (i != column) labels << tree->headerItem()->text(i);
    tree->setColumnCount(count - 1);
    tree->setHeaderLabels(labels);
    return TRUE;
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
    // An index past the end appends, so a caller may pass a very large one; the index really used
    // is returned.
    const int at = std::min(item, tree->topLevelItemCount());
    auto* row = new QTreeWidgetItem;
    row->setText(0, ToQ(CString(text)));
    // From here on the tree owns the row and frees it.
    tree->insertTopLevelItem(at, row);
    return at;
}

BOOL CListCtrl::SetItemText(int item, int subItem, LPCTSTR text)
{
    auto* tree = qobject_cast<QTreeWidget*>(GetWidget());
    QTreeWidgetItem* row = tree ? tree->topLevelItem(item) : nullptr;
    // Column 0 is writable even before any column exists, as InsertItem also stores its text
    // there. A row index out of range has already given a null row.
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
    // Stored as a 64-bit number, which holds a pointer-sized value without loss.
    row->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(data));
    return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int item) const
{
    auto* tree = qobject_cast<QTreeWidget*>(GetWidget());
    QTreeWidgetItem* row = tree ? tree->topLevelItem(item) : nullptr;
    // A row whose data was never set gives 0, the same as a row that does not exist.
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
    // The search begins after start, so -1 covers the whole list and passing the last result back
    // walks on. If row 2 is selected, -1 gives 2, and 2 gives -1.
    for (int i = std::max(0, start + 1); i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->isSelected()) return i;
    return -1;
}

BOOL CListCtrl::SetItemState(int item, UINT state, UINT mask)
{
    auto* tree = qobject_cast<QTreeWidget*>(GetWidget());
    QTreeWidgetItem* row = tree ? tree->topLevelItem(item) : nullptr;
    if (!row) return FALSE;
    // Other state bits are ignored, yet the call still returns TRUE for an existing row. Selecting
    // goes through the current item, which in single selection mode also deselects the previous
    // row and so triggers NotifySelection.
    if (mask & LVIS_SELECTED) {
        if (state & LVIS_SELECTED)
            tree->setCurrentItem(row);
        else
            row->setSelected(false);
    }
    return TRUE;
}

BOOL CListCtrl::DeleteItem(int item)
{
    auto* tree = qobject_cast<QTreeWidget*>(GetWidget());
    QTreeWidgetItem* row = tree ? tree->topLevelItem(item) : nullptr;
    if (!row) return FALSE;
    // takeTopLevelItem only unlinks the row and hands it over, so it must be deleted here. The
    // rows after it move up by one index.
    delete tree->takeTopLevelItem(item);
    return TRUE;
}

BOOL CListCtrl::SetColumnWidth(int column, int width)
{
    auto* tree = qobject_cast<QTreeWidget*>(GetWidget());
    if (!tree || column < 0 || column >= tree->columnCount()) return FALSE;
    tree->setColumnWidth(column, width);
    return TRUE;
}

int CListCtrl::HitTest(CPoint point, UINT* flags) const
{
    auto* tree = qobject_cast<QTreeWidget*>(GetWidget());
    // itemAt expects viewport coordinates, so point must be relative to the area below the header.
    QTreeWidgetItem* row = tree ? tree->itemAt(QPoint(point.x, point.y)) : nullptr;
    if (flags) *flags = row ? LVHT_ONITEM : LVHT_NOWHERE;
    return row ? tree->indexOfTopLevelItem(row) : -1;
}

BOOL CListCtrl::EditLabel(int item)
{
    auto* tree = qobject_cast<QTreeWidget*>(GetWidget());
    QTreeWidgetItem* row = tree ? tree->topLevelItem(item) : nullptr;
    if (!row) return FALSE;
    // The steps build on each other: the old text is saved before it can change, the editable flag
    // must be set before editItem, and the row must be current because the closeEditor handler
    // works on the current item.
    row->setData(0, Qt::UserRole + 1, row->text(0));
    row->setFlags(row->flags() | Qt::ItemIsEditable);
    tree->setCurrentItem(row);
    tree->editItem(row, 0);
    return TRUE;
}
