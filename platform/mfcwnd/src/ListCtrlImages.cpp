// The list control's cell pictures, its clicks and its scrolling.
#include <mfcwnd/ListCtrl.h>

#include <QIcon>
#include <QPixmap>
#include <QScrollBar>
#include <QTreeWidget>

#include <algorithm>

namespace {

// The pictures are kept as a property of the widget, so they live exactly as long as it does.
const char* const kImagesProperty = "plxListImages";
// Kept apart from Qt::UserRole and Qt::UserRole + 1, which hold the item data and the label saved
// for an edit.
constexpr int kImageRole = Qt::UserRole + 7;

QTreeWidget* Tree(const CListCtrl* list) { return qobject_cast<QTreeWidget*>(list->GetWidget()); }

}  // namespace

void CListCtrl::SetImageList(std::vector<QImage> images)
{
    QTreeWidget* tree = Tree(this);
    if (!tree) return;
    QVariantList list;
    for (const QImage& image : images) list << QVariant(image);
    // Rows that already show a picture keep their own icon; a new list affects them only at the
    // next SetItemImage.
    tree->setProperty(kImagesProperty, list);
    // The first picture sets the icon size for the whole tree.
    if (!images.empty()) tree->setIconSize(images.front().size());
    // clicks on cells reach the parent as NM_CLICK
    if (!tree->property("plxClicks").toBool()) {
        // Marks the tree as connected, so a second SetImageList does not make one click send
        // NM_CLICK twice.
        tree->setProperty("plxClicks", true);
        QObject::connect(tree, &QTreeWidget::itemClicked, tree, [tree](QTreeWidgetItem* item, int column) {
            QWidget* parentWidget = tree->parentWidget();
            CWnd* parent = parentWidget ? CWnd::FromHandlePermanent(mfcwnd::HandleOf(parentWidget)) : nullptr;
            if (!parent) return;
            NMITEMACTIVATE nm{};
            nm.hdr.hwndFrom = mfcwnd::HandleOf(tree);
            nm.hdr.idFrom = static_cast<UINT_PTR>(tree->property("plxCtrlId").toInt());
            nm.hdr.code = NM_CLICK;
            nm.iItem = item ? tree->indexOfTopLevelItem(item) : -1;
            nm.iSubItem = column;
            parent->SendMessage(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
        });
    }
}

BOOL CListCtrl::SetItemImage(int item, int subItem, int image)
{
    QTreeWidget* tree = Tree(this);
    QTreeWidgetItem* row = tree && item >= 0 ? tree->topLevelItem(item) : nullptr;
    if (!row || subItem < 0 || subItem >= tree->columnCount()) return FALSE;
    const QVariantList images = tree->property(kImagesProperty).toList();
    // The index is stored even if no picture has it: with 3 pictures, 5 leaves the cell blank
    // while GetItemImage still returns 5.
    row->setData(subItem, kImageRole, image);
    if (image >= 0 && image < images.size())
        row->setIcon(subItem, QIcon(QPixmap::fromImage(images[image].value<QImage>())));
    else
        row->setIcon(subItem, QIcon());
    return TRUE;
}

int CListCtrl::GetItemImage(int item, int subItem) const
{
    QTreeWidget* tree = Tree(this);
    QTreeWidgetItem* row = tree && item >= 0 ? tree->topLevelItem(item) : nullptr;
    if (!row || subItem < 0) return -1;
    const QVariant v = row->data(subItem, kImageRole);
    return v.isValid() ? v.toInt() : -1;
}

BOOL CListCtrl::EnsureVisible(int item)
{
    QTreeWidget* tree = Tree(this);
    QTreeWidgetItem* row = tree && item >= 0 ? tree->topLevelItem(item) : nullptr;
    if (!row) return FALSE;
    tree->scrollToItem(row);
    return TRUE;
}

int CListCtrl::GetTopIndex() const
{
    QTreeWidget* tree = Tree(this);
    if (!tree) return 0;
    // The item at the viewport's top left corner is the first visible row; an empty list has none
    // and gives 0.
    QTreeWidgetItem* top = tree->itemAt(0, 0);
    return top ? tree->indexOfTopLevelItem(top) : 0;
}

int CListCtrl::GetCountPerPage() const
{
    QTreeWidget* tree = Tree(this);
    if (!tree || tree->topLevelItemCount() == 0) return 0;
    // Rows have uniform heights, so row 0 speaks for all. The lower bound of 1 keeps the division
    // valid.
    const int rowHeight = std::max(1, tree->sizeHintForRow(0));
    // Counts whole rows only: 205 pixels at 20 per row give 10. A very low view still reports 1.
    return std::max(1, tree->viewport()->height() / rowHeight);
}
