// The right-click menu of the catalogue tree and its ten actions: add, edit,
// view, delete, inspect and reload data sources, show a layer's
// information, copy a layer's names, and add and remove favourites.
//
// The main dialog makes one CatalogueMenu over its tree view, the catalogue
// model and the preview page (whose caches a reload clears). The menu is
// built for the tree's current row (CatalogueActionsFor). Changes stay in
// the model, which the dialog writes to the user catalogue file when it
// closes; deletions keep the tree's view state through that file.
#pragma once

#include "CatalogueActions.h"
#include "DataSourceTree.h"

#include <commonlib/IHelp.h>

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QAction;
class QTreeView;
class QWebPage;
class QWidget;

namespace corla {

class CatalogueMenu : public QObject {
    Q_OBJECT
public:
    // Sets the tree's context-menu policy, creates the actions on the tree
    // and attaches to its customContextMenuRequested. `userFile` holds the
    // tree's view state.
    CatalogueMenu(QTreeView* tree, DataSourceTree* model, QWebPage* previewPage, QWidget* parent,
                  std::shared_ptr<shr::IHelp> help, QString userFile = DefaultCatalogueFiles().user);
    ~CatalogueMenu() override;

    QAction* Action(CatalogueAction action) const;
    // The menu that is open, or null.
    QMenu* OpenMenu() const { return m_menu; }

public slots:
    void showTreeContextMenu(const QPoint& point);
    void CreateDataSource();
    void ReadDataSource();
    void UpdateDataSource();
    void DeleteDataSource();
    void AddToFavorites();
    void RemoveFromFavorites();
    void InfoDataSource();
    void InfoLayer();
    void CopyNameToClipboard();
    void ReloadDataSource();

private:
    // The tree's current index; an internal error when its node is gone.
    QModelIndex CheckedCurrentIndex() const;
    // Closes and opens the row again, so that the view shows its children anew.
    void Refresh(const QModelIndex& index);
    // Runs one action, reporting what it throws.
    template <typename F>
    void Guarded(F&& action);

    QTreeView* m_tree;
    DataSourceTree* m_model;
    QWebPage* m_previewPage;
    QWidget* m_parent;
    std::shared_ptr<shr::IHelp> m_help;
    QString m_userFile;
    QAction* m_actions[10] = {};
    QPointer<QMenu> m_menu;
};

}  // namespace corla
