// The model of Corla's catalogue tree: categories at the top, their data
// sources below, and for "WMS" sources the layers that the server offers.
// Layers are fetched lazily: opening a source row emits RequestLayers, the
// source shows a "Loading..." row until OnResponseLayers fills it or
// OnHttpError takes the row away (the next opening shows "Error" and asks
// once more). A source whose layers were listed is not asked for again
// until its children are removed (a reload) or it is removed.
//
// DataSourceTreeFiles.cpp loads the model from the shipped and the user's
// catalogue files and writes the user's part back.
#pragma once

#include "DataSource.h"
#include "TreeModel.h"

#include <QHash>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

class QSettings;
class QTreeView;

namespace corla {

// Where the catalogue is read from and written to.
struct CatalogueFiles {
    QString shipped;  // "corla.ini" beside the program
    QString user;     // the user's settings file
};
CatalogueFiles DefaultCatalogueFiles();

// The top-level category of the favourites.
// Its length is given: clang does not evaluate strlen in a constant.
inline constexpr char kFavoritesText[] = "Favorites";
inline constexpr QLatin1String kFavoritesTitle(kFavoritesText, int(sizeof kFavoritesText) - 1);

class DataSourceTree : public qt_helpers::TreeModel {
    Q_OBJECT
public:
    explicit DataSourceTree(QObject* parent = nullptr);
    ~DataSourceTree() override;

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    // The role that gives the whole record; the display role gives its text per column.
    static constexpr int kRecordRole = Qt::UserRole;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void fetchMore(const QModelIndex& parent) override;
    bool canFetchMore(const QModelIndex& parent) const override;

    bool IsCategory(const QModelIndex& index) const;
    bool IsDataSource(const QModelIndex& index) const;
    bool IsLayer(const QModelIndex& index) const;
    static QString DisplayText(const QVariant& value, int column);

    // The first child of `parent` (top level when null) whose name equals the
    // title in any case, with its row; an empty pointer and 0 when none.
    std::pair<qt_helpers::TreeNodePtr, int> FindByTitle(const QString& title, const qt_helpers::TreeNode* parent) const;

    // The source that a layer row belongs to (default when it has none).
    DataSource DataSourceOfLayer(const QModelIndex& index) const;

    // Appends a source as the last row of a category, announced to views;
    // the new row's index. An internal error for a row that is no category.
    QModelIndex AppendDataSource(const QModelIndex& category, const DataSource& source);
    // Puts an edited record in place of the source of the row, announced. A
    // source whose address or type changed lists the new server's layers
    // when it is next opened.
    void ReplaceDataSource(const QModelIndex& index, const DataSource& source);

    // Removes all children of the row, announced to views. A source's layers
    // are asked for again when it is next opened.
    void RemoveChildren(const QModelIndex& index);

    // Fills an empty model from the catalogue files; FileNotFound when the
    // shipped file is missing.
    void Load(const CatalogueFiles& files = DefaultCatalogueFiles());
    // Writes the categories and the user's sources to the user file.
    void SaveUserCatalogue(const QString& userFile = DefaultCatalogueFiles().user) const;

    // Favourites live under the top-level category "Favorites": a copy of
    // each source that has favourites (with a new key, user-editable), whose
    // children are copies of its favourite layers and whose favorites set
    // names them. Adds the layer row at `index`; false, with nothing changed,
    // when the catalogue has no "Favorites" category.
    bool AddToFavorites(const QModelIndex& index);
    // Takes the favourite layer row at `index` out of its source's favourites
    // and removes the row, or the source's row when the layer was its only
    // child. Answers the index of the row that now lists fewer children.
    QModelIndex RemoveFromFavorites(const QModelIndex& index);

    // Outstanding layer requests (for tests and diagnostics).
    int PendingCount() const;

signals:
    void RequestLayers(DataSource ds);

public slots:
    void OnResponseLayers(QString url, QString service, QVariantList layerNames);
    void OnHttpError(QString url, int status);

protected:
    void AboutToRemove(const QModelIndex& index, qt_helpers::TreeNode* node) override;

private:
    void InsertLayers(qt_helpers::TreeNode* node, const QVariantList& layerNames);
    // Removes the row's children, announced, leaving the listed mark alone.
    void ClearChildren(const QModelIndex& index, qt_helpers::TreeNode* node);
    bool IsListed(const qt_helpers::TreeNode* node) const;
    void ForgetListed(const qt_helpers::TreeNode* node);
    // The live pending entries, oldest first; dead ones are dropped.
    std::vector<qt_helpers::TreeNodePtr> LivePending();

    // Sources whose layer request is outstanding, oldest first. Held by
    // node, so that the row is found again after other rows moved.
    std::vector<std::weak_ptr<qt_helpers::TreeNode>> m_pending;
    // Sources whose layers were listed (possibly none after filtering).
    std::vector<std::weak_ptr<qt_helpers::TreeNode>> m_listed;
    // The status of the first failed layer request per server address.
    QHash<QString, int> m_httpErrors;
    bool m_notifying = false;  // while views hear of removed rows
};

// The view state of the tree (header and open categories) in the user file.
void SaveTreeViewState(QTreeView* view, const QString& userFile = DefaultCatalogueFiles().user);
void RestoreTreeViewState(QTreeView* view, const QString& userFile = DefaultCatalogueFiles().user);

// "Corla"/"SourceTreeVersion": "1.0" when missing; the writer writes "1.1".
QString ReadTreeVersion(QSettings& settings);
void WriteTreeVersion(QSettings& settings);

}  // namespace corla
