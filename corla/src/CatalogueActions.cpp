/*
 * Decides which commands a catalogue row offers, gives their menu labels and builds the text
 * copied for a layer. The row's kind comes from the tree, and the details, such as whether a
 * source is editable or a layer is a favorite, from the value in its node. Nothing here runs an
 * action or changes the tree.
 */
#include "CatalogueActions.h"

#include "DataSourceTree.h"
#include "Exceptions.h"

#include <QCoreApplication>

namespace corla {

namespace {

constexpr const char16_t* kCatalogueActionsSource = u"src/CatalogueActions";

}  // namespace

QString CatalogueActionText(CatalogueAction action)
{
    // There is no default case, so a compiler can warn when a new action has no label; a value
    // outside the enum gives an empty string.
    switch (action) {
    case CatalogueAction::Add: return QCoreApplication::translate("CorlaDlg", "Add...");
    case CatalogueAction::View: return QCoreApplication::translate("CorlaDlg", "View...");
    case CatalogueAction::Edit: return QCoreApplication::translate("CorlaDlg", "Edit...");
    case CatalogueAction::Delete: return QCoreApplication::translate("CorlaDlg", "Delete");
    case CatalogueAction::InfoDataSource:
    case CatalogueAction::InfoLayer: return QCoreApplication::translate("CorlaDlg", "Info...");
    case CatalogueAction::AddFavorite: return QCoreApplication::translate("CorlaDlg", "Add Favorite");
    case CatalogueAction::RemoveFavorite: return QCoreApplication::translate("CorlaDlg", "Remove Favorite");
    case CatalogueAction::CopyToClipboard: return QCoreApplication::translate("CorlaDlg", "Copy to Clipboard");
    case CatalogueAction::Reload: return QCoreApplication::translate("CorlaDlg", "Reload");
    }
    return QString();
}

QVector<CatalogueAction> CatalogueActionsFor(const DataSourceTree& tree, const QModelIndex& index)
{
    QVector<CatalogueAction> actions;
    if (!index.isValid()) return actions;
    if (tree.IsCategory(index)) {
        actions << CatalogueAction::Add;
    } else if (tree.IsDataSource(index)) {
        const qt_helpers::TreeNode* node = tree.NodeOf(index);
        if (!node) return actions;
        const DataSource source = node->value.value<DataSource>();
        // An editable source with a URL offers Edit, Delete, Info and Reload in that order; a
        // fixed one without a URL offers only View.
        if (source.userEditable) actions << CatalogueAction::Edit << CatalogueAction::Delete;
        else actions << CatalogueAction::View;
        if (!source.url.isEmpty()) actions << CatalogueAction::InfoDataSource << CatalogueAction::Reload;
    } else if (tree.IsLayer(index)) {
        const qt_helpers::TreeNode* node = tree.NodeOf(index);
        if (!node) return actions;
        actions << CatalogueAction::InfoLayer << CatalogueAction::CopyToClipboard
                << (node->value.value<Layer>().favorite ? CatalogueAction::RemoveFavorite : CatalogueAction::AddFavorite);
    }
    return actions;
}

QString LayerClipboardText(const DataSourceTree& tree, const QModelIndex& index)
{
    const qt_helpers::TreeNode* node = tree.NodeOf(index);
    // value<Layer>() on another type would quietly give a default Layer, so the type is checked
    // first.
    if (!node || !Holds<Layer>(node->value)) ThrowInternal(kCatalogueActionsSource, __LINE__);
    const Layer layer = node->value.value<Layer>();
    const DataSource source = tree.DataSourceOfLayer(index);
    return source.title + u'\n' + source.url + u'\n' + layer.title + u'\n' + layer.name;
}

}  // namespace corla
