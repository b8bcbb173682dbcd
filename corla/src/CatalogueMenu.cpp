/*
 * Turns the actions of the catalogue tree into dialogs and changes of its model. A right click
 * hands the current row to CatalogueActionsFor and pops up a short-lived menu of the QActions that
 * the constructor made once and keeps in m_actions. Each slot runs inside Guarded and takes its
 * row from CheckedCurrentIndex; where it changes the model, it then reopens the affected rows so
 * that the view follows. Slots that change the model after a modal dialog hold the row as a
 * persistent index and test it again, because the dialog runs an event loop in which rows can move
 * or go.
 */
#include "CatalogueMenu.h"

#include "DataSourceTree.h"
#include "DataSourceWizard.h"
#include "ErrorReporting.h"
#include "Exceptions.h"
#include "InfoLayerDlg.h"
#include "JSHelpers.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPersistentModelIndex>
#include <QTreeView>
#include <QWebFrame>
#include <QWebPage>

#include <iterator>

namespace corla {

namespace {

constexpr const char16_t* kCatalogueMenuSource = u"src/CatalogueMenu";

// The constructor pairs this list with its handlers by position, and m_actions is indexed by the
// enum's value, so the values must run from 0 to 9 without a gap.
constexpr CatalogueAction kAllActions[] = {
    CatalogueAction::Add,         CatalogueAction::View,           CatalogueAction::Edit,
    CatalogueAction::Delete,      CatalogueAction::InfoDataSource, CatalogueAction::InfoLayer,
    CatalogueAction::AddFavorite, CatalogueAction::RemoveFavorite, CatalogueAction::CopyToClipboard,
    CatalogueAction::Reload,
};

}  // namespace

CatalogueMenu::CatalogueMenu(QTreeView* tree, DataSourceTree* model, QWebPage* previewPage, QWidget* parent,
                             std::shared_ptr<shr::IHelp> help, QString userFile)
    : QObject(parent),
      m_tree(tree),
      m_model(model),
      m_previewPage(previewPage),
      m_parent(parent),
      m_help(std::move(help)),
      m_userFile(std::move(userFile))
{
    // Stops the build when an action is listed without room for it in m_actions. The handlers
    // below are not covered by this and must be kept in the list's order and length by hand.
    static_assert(std::size(kAllActions) == std::size(decltype(m_actions){}));
    using Slot = void (CatalogueMenu::*)();
    const Slot handlers[] = {
        &CatalogueMenu::CreateDataSource, &CatalogueMenu::ReadDataSource,      &CatalogueMenu::UpdateDataSource,
        &CatalogueMenu::DeleteDataSource, &CatalogueMenu::InfoDataSource,      &CatalogueMenu::InfoLayer,
        &CatalogueMenu::AddToFavorites,   &CatalogueMenu::RemoveFromFavorites, &CatalogueMenu::CopyNameToClipboard,
        &CatalogueMenu::ReloadDataSource,
    };
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    for (std::size_t i = 0; i < std::size(kAllActions); ++i) {
        // The tree owns the actions, so a menu that lists them can be deleted without taking them
        // along.
        auto* action = new QAction(CatalogueActionText(kAllActions[i]), m_tree);
        m_tree->addAction(action);
        connect(action, &QAction::triggered, this, handlers[i]);
        m_actions[static_cast<int>(kAllActions[i])] = action;
    }
    connect(m_tree, &QWidget::customContextMenuRequested, this, &CatalogueMenu::showTreeContextMenu);
}

// The popup has no parent to delete it. If it has already deleted itself after closing, the
// QPointer is null and the delete does nothing.
CatalogueMenu::~CatalogueMenu() { delete m_menu; }

QAction* CatalogueMenu::Action(CatalogueAction action) const { return m_actions[static_cast<int>(action)]; }

template <typename F>
void CatalogueMenu::Guarded(F&& action)
{
    // The slots are called from Qt's signal delivery, which exceptions must not cross, so whatever
    // the body throws ends here as a report over m_parent.
    try {
        action();
    } catch (...) {
        ReportCurrentException(m_parent);
    }
}

QModelIndex CatalogueMenu::CheckedCurrentIndex() const
{
    const QModelIndex index = m_tree->currentIndex();
    // An invalid index, meaning no current row, passes through unchanged; the callers decide what
    // to do with it.
    if (index.isValid() && !m_model->NodeOf(index)) ThrowInternal(kCatalogueMenuSource, __LINE__);
    return index;
}

void CatalogueMenu::Refresh(const QModelIndex& index)
{
    if (!index.isValid()) return;
    // QTreeView ignores expand on a row that is already open, so the row is closed first.
    m_tree->collapse(index);
    m_tree->expand(index);
}

void CatalogueMenu::showTreeContextMenu(const QPoint& point)
{
    Guarded([&] {
        const QVector<CatalogueAction> actions = CatalogueActionsFor(*m_model, CheckedCurrentIndex());
        if (actions.isEmpty()) return;
        // An earlier popup that is not deleted yet goes before the new one is made, so at most one
        // exists.
        delete m_menu;
        auto* menu = new QMenu();
        for (CatalogueAction action : actions) menu->addAction(Action(action));
        // popup returns at once, so the menu lives on the heap and removes itself after hiding.
        // deleteLater waits for the event loop, since the menu is still running its own code when
        // it emits aboutToHide.
        connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
        m_menu = menu;
        menu->popup(m_tree->viewport()->mapToGlobal(point));
    });
}

namespace {

// The source that the row's live node holds; an internal error otherwise.
DataSource DataSourceOfNode(const DataSourceTree& model, const QModelIndex& index)
{
    const qt_helpers::TreeNode* node = model.NodeOf(index);
    // QVariant::value gives a default-made object for a foreign type instead of failing, so the
    // type is tested before the value is read.
    if (!node || !Holds<DataSource>(node->value)) ThrowInternal(kCatalogueMenuSource, __LINE__);
    return node->value.value<DataSource>();
}

}  // namespace

void CatalogueMenu::CreateDataSource()
{
    Guarded([&] {
        // A tree view hangs children on column 0, so a current cell in another column is mapped to
        // it.
        const QPersistentModelIndex category = CheckedCurrentIndex().siblingAtColumn(0);
        if (!category.isValid()) return;
        DataSourceWizard wizard(m_help, "Corla-AddDataSource.htm");
        wizard.setWindowTitle(tr("Add Data Source"));
        if (wizard.exec() != QDialog::Accepted || !category.isValid()) return;
        const QModelIndex added = m_model->AppendDataSource(category, wizard.GetDataSource());
        Refresh(category);
        // The new source is made current, also when it is the category's only one.
        m_tree->scrollTo(added);
        m_tree->setCurrentIndex(added);
    });
}

void CatalogueMenu::ReadDataSource()
{
    Guarded([&] {
        const QModelIndex index = CheckedCurrentIndex();
        if (!index.isValid()) return;
        DataSourceWizard wizard(m_help, "Corla-ViewDataSource.htm");
        wizard.setWindowTitle(tr("View Data Source"));
        // The wizard gets a copy and the result of exec is dropped, so nothing entered there
        // reaches the model.
        wizard.LoadDataSource(DataSourceOfNode(*m_model, index));
        wizard.exec();
    });
}

void CatalogueMenu::UpdateDataSource()
{
    Guarded([&] {
        const QPersistentModelIndex index = CheckedCurrentIndex().siblingAtColumn(0);
        if (!index.isValid()) return;
        DataSourceWizard wizard(m_help, "Corla-EditDataSource.htm");
        wizard.setWindowTitle(tr("Edit Data Source"));
        wizard.LoadDataSource(DataSourceOfNode(*m_model, index));
        if (wizard.exec() != QDialog::Accepted || !index.isValid()) return;
        m_model->ReplaceDataSource(index, wizard.GetDataSource());
        Refresh(index.parent());
        m_tree->setCurrentIndex(index);
    });
}

void CatalogueMenu::DeleteDataSource()
{
    Guarded([&] {
        const QModelIndex index = CheckedCurrentIndex();
        if (!index.isValid()) return;
        qt_helpers::TreeNode* node = m_model->NodeOf(index);
        if (!node) ThrowInternal(kCatalogueMenuSource, __LINE__);
        const DataSource source = DataSourceOfNode(*m_model, index);
        // Index and node address are kept as a pair: the index follows its row when others come or
        // go, and the address shows whether that row still holds the same node.
        const QPersistentModelIndex kept(index);
        if (!ReportWarning(tr("Delete Data Source"), tr("Are you sure you want to delete \"%1\"?").arg(source.title),
                           m_parent))
            return;
        // The node may have gone while the question was open.
        if (!kept.isValid() || m_model->NodeOf(kept) != node) return;
        // The view state is saved while the node is still there and restored once it is gone,
        // because removing rows can change what is open and current.
        SaveTreeViewState(m_tree, m_userFile);
        m_model->RemoveNode(kept, node);
        RestoreTreeViewState(m_tree, m_userFile);
    });
}

void CatalogueMenu::InfoDataSource()
{
    Guarded([&] {
        const QModelIndex index = CheckedCurrentIndex();
        const DataSource source = DataSourceOfNode(*m_model, index);
        DataSourceWizard wizard(m_help, "Corla-InfoDataSource.htm");
        wizard.setWindowTitle(tr("Server Information"));
        wizard.ExecInfo(source);
    });
}

void CatalogueMenu::InfoLayer()
{
    Guarded([&] {
        const qt_helpers::TreeNode* node = m_model->NodeOf(CheckedCurrentIndex());
        if (!node || !Holds<Layer>(node->value)) ThrowInternal(kCatalogueMenuSource, __LINE__);
        InfoLayerDlg dialog(node->value.value<Layer>(), m_parent, m_help);
        dialog.exec();
    });
}

void CatalogueMenu::CopyNameToClipboard()
{
    // The text is built before the clipboard is touched, so a failure leaves the clipboard's
    // contents as they were.
    Guarded([&] { QApplication::clipboard()->setText(LayerClipboardText(*m_model, CheckedCurrentIndex())); });
}

void CatalogueMenu::ReloadDataSource()
{
    Guarded([&] {
        const QModelIndex index = CheckedCurrentIndex().siblingAtColumn(0);
        const DataSource source = DataSourceOfNode(*m_model, index);
        // The page's caches are cleared before the source is reopened, so that the new request is
        // not answered from them. Without a page only the tree is reloaded.
        if (m_previewPage)
            EvaluateWithHandler(m_previewPage->mainFrame(), MakeClearCachesScript(source.url, source.type),
                                QStringLiteral("corla"), QStringLiteral("OnError"));
        // The old children must be gone before the row opens again, or the view would show them
        // once more.
        m_tree->collapse(index);
        m_model->RemoveChildren(index);
        // Opening the source asks the server for its layers again.
        m_tree->expand(index);
    });
}

void CatalogueMenu::AddToFavorites()
{
    Guarded([&] {
        const QModelIndex index = CheckedCurrentIndex();
        if (!index.isValid()) return;
        if (!m_model->AddToFavorites(index)) return;
        // The favourites category is looked up among the top-level rows only after the adding, so
        // its row number is right even if the adding changed the rows.
        Refresh(m_model->index(m_model->FindByTitle(kFavoritesTitle, nullptr).second, 0));
    });
}

void CatalogueMenu::RemoveFromFavorites()
{
    Guarded([&] {
        const QModelIndex index = CheckedCurrentIndex();
        if (!index.isValid()) return;
        const qt_helpers::TreeNode* node = m_model->NodeOf(index);
        if (!node || !Holds<Layer>(node->value)) ThrowInternal(kCatalogueMenuSource, __LINE__);
        const QPersistentModelIndex kept(index);
        if (!ReportWarning(tr("Remove Favorite"),
                           tr("Are you sure you want to remove \"%1\" from your favorites list?")
                               .arg(node->value.value<Layer>().title),
                           m_parent))
            return;
        // Only the node's address is compared. It is not read again after the question, since the
        // node may have been deleted meanwhile.
        if (!kept.isValid() || m_model->NodeOf(kept) != node) return;
        SaveTreeViewState(m_tree, m_userFile);
        // The model answers which row to reopen. The view state is restored last, because the
        // reopening itself changes what is expanded.
        Refresh(m_model->RemoveFromFavorites(kept));
        RestoreTreeViewState(m_tree, m_userFile);
    });
}

}  // namespace corla
