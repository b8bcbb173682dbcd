// What the catalogue's context menu offers for a row, and the text that
// "Copy to Clipboard" gives for a layer. The main dialog builds its menu
// and runs the actions from these.
#pragma once

#include <QModelIndex>
#include <QString>
#include <QVector>

namespace corla {

class DataSourceTree;

enum class CatalogueAction {
    Add,             // "Add..."
    View,            // "View..."
    Edit,            // "Edit..."
    Delete,          // "Delete"
    InfoDataSource,  // "Info..." on a source
    InfoLayer,       // "Info..." on a layer
    AddFavorite,     // "Add Favorite"
    RemoveFavorite,  // "Remove Favorite"
    CopyToClipboard, // "Copy to Clipboard"
    Reload,          // "Reload"
};

QString CatalogueActionText(CatalogueAction action);

// The actions of the row, in menu order; none for no row or a row whose node is gone.
QVector<CatalogueAction> CatalogueActionsFor(const DataSourceTree& tree, const QModelIndex& index);

// The source's title, its URL, the layer's title and its name, one a line;
// an internal error when the row holds no layer.
QString LayerClipboardText(const DataSourceTree& tree, const QModelIndex& index);

}  // namespace corla
