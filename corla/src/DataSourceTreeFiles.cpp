// Loading and saving the catalogue: the shipped "corla.ini" (read only) and
// the user's file (the user's sources, favourites and the tree's view state).
#include "DataSourceTree.h"

#include "Exceptions.h"
#include "Settings.h"
#include "TextConversion.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QSettings>
#include <QTreeView>

#include <algorithm>

namespace corla {

using qt_helpers::TreeNode;
using qt_helpers::TreeNodePtr;

namespace {

constexpr const char16_t* kDataSourceTreeFilesSource = u"src/DataSourceTree";
const QString kFavPrefix = QStringLiteral("fav");

using CategoryList = std::vector<std::pair<QString, TreeNodePtr>>;

QString Lowered(const QString& title) { return title.toLower(); }

bool TitleCompare(const TreeNode& a, const TreeNode& b)
{
    return Lowered(a.value.value<DataSource>().title) < Lowered(b.value.value<DataSource>().title);
}

// Hangs the source under the category and keeps the children in TitleCompare order. With "Alpha",
// "beta" and "Delta" present, a new "Beta" goes to index 1, ahead of its equal "beta", because the
// search stops at the first child that is not below it.
void InsertSourceSorted(TreeNode* category, TreeNodePtr source)
{
    source->parent = category;
    auto& children = category->children;
    // The children stay sorted while loading, so the first child not below
    // the new one is found by halving.
    const auto at = std::lower_bound(children.begin(), children.end(), source,
                                     [](const TreeNodePtr& child, const TreeNodePtr& added) {
                                         return TitleCompare(*child, *added);
                                     });
    children.insert(at, std::move(source));
}

// Reads one source from the group named after its key. QSettings groups nest, so the file must
// stand at its root here. Missing entries give empty strings, and the source is still added.
void LoadDataSource(QSettings& file, const QString& version, const QString& key, TreeNode* category, bool userEditable)
{
    file.beginGroup(key);
    DataSource source;
    source.userEditable = userEditable;
    source.key = key;
    source.type = file.value(QStringLiteral("type")).toString();
    source.title = file.value(QStringLiteral("title")).toString();
    source.url = file.value(QStringLiteral("url")).toString();
    if (source.url.endsWith(u'?') || source.url.endsWith(u'&')) source.url.chop(1);

    // In a file of version "1.0" the favourites entries count just under the category titled
    // kFavoritesTitle. Elsewhere in such a file they are dropped and the source gets a new key in
    // place of the stored one. Any other version string makes them count whatever the category.
    const bool favoritesCount =
        version != QLatin1String("1.0") || category->value.value<Category>().title == kFavoritesTitle;
    for (const QString& name : file.childKeys()) {
        if (name.isEmpty()) continue;  // a line without a key
        if (name == QLatin1String("type") || name == QLatin1String("title") || name == QLatin1String("url")) continue;
        const QString value = file.value(name).toString();
        if (name.startsWith(kFavPrefix, Qt::CaseSensitive)) {
            if (favoritesCount) source.favorites.insert(value);
            else source.key = NewDataSourceKey();
        } else {
            source.params.insert(name, value);
        }
    }
    file.endGroup();
    InsertSourceSorted(category, qt_helpers::MakeNode(QVariant::fromValue(source)));
}

void LoadCategorySources(QSettings& file, const QString& version, TreeNode* category, const QString& title,
                         bool userEditable)
{
    file.beginGroup(title);
    // The keys are gathered and the group closed before a source is read, because the source
    // groups lie at the root. With "ds1=K1" under [Maps], the source is read from [K1], not from a
    // group inside [Maps].
    QStringList keys;
    for (const QString& name : file.childKeys())
        if (!name.isEmpty()) keys.push_back(file.value(name).toString());
    file.endGroup();
    for (const QString& key : keys) {
        // An empty key names no group of its own.
        if (!key.isEmpty()) LoadDataSource(file, version, key, category, userEditable);
    }
}

void SaveDataSource(QSettings& file, const TreeNode& node)
{
    const DataSource source = node.value.value<DataSource>();
    file.beginGroup(source.key);
    // Other stored keys (params) stay; the favourites are written anew from the record.
    for (const QString& name : file.childKeys())
        if (name.startsWith(kFavPrefix, Qt::CaseSensitive)) file.remove(name);
    file.setValue(QStringLiteral("type"), source.type);
    file.setValue(QStringLiteral("title"), source.title);
    file.setValue(QStringLiteral("url"), source.url);
    // Empty entries go before the numbering and sorting makes it independent of the container's
    // order: "b", an empty entry and "a" are written as fav1=a and fav2=b.
    QStringList favorites(source.favorites.cbegin(), source.favorites.cend());
    favorites.removeAll(QString());
    favorites.sort();
    for (int i = 0; i < favorites.size(); ++i) file.setValue(QStringLiteral("fav%1").arg(i + 1), favorites[i]);
    file.endGroup();
}

void SaveCategory(QSettings& file, const TreeNode& node)
{
    if (!Holds<Category>(node.value)) ThrowInternal(kDataSourceTreeFilesSource, __LINE__);
    const QString title = node.value.value<Category>().title;
    // The old list goes first. With three entries stored and two to write, ds3 would otherwise
    // stay and bring its source back at the next load.
    file.remove(title);
    int n = 0;
    for (const TreeNodePtr& child : node.children) {
        if (!Holds<DataSource>(child->value)) ThrowInternal(kDataSourceTreeFilesSource, __LINE__);
        const DataSource source = child->value.value<DataSource>();
        // Shipped sources come from the shipped file at each load; written here, they would load a
        // second time as the user's. As n rises after this check, a shipped A followed by the
        // user's B and C gives ds1 for B and ds2 for C.
        if (!source.userEditable || source.key.isEmpty()) continue;
        file.setValue(QStringLiteral("%1/ds%2").arg(title, QString::number(n + 1)), source.key);
        SaveDataSource(file, *child);
        ++n;
    }
}

}  // namespace

CatalogueFiles DefaultCatalogueFiles()
{
    return CatalogueFiles{GetProgramFolder() + QStringLiteral("/corla.ini"), GetUserSettingsFile()};
}

// A file without the entry counts as "1.0", which selects the narrower favourites rule in
// LoadDataSource. Call it with no group open, since the key is relative.
QString ReadTreeVersion(QSettings& settings)
{
    return settings.value(QStringLiteral("Corla/SourceTreeVersion"), QStringLiteral("1.0")).toString();
}

void WriteTreeVersion(QSettings& settings)
{
    settings.setValue(QStringLiteral("Corla/SourceTreeVersion"), QStringLiteral("1.1"));
}

namespace {

// Looks for exactly this title and appends a new node when there is none. The list and topLevel
// share the node, so sources added through the list appear in the tree.
TreeNode* FindOrAddCategory(CategoryList& categories, std::vector<TreeNodePtr>& topLevel, const QString& title)
{
    for (const auto& [existing, node] : categories)
        if (existing == title) return node.get();
    TreeNodePtr node = qt_helpers::MakeNode(QVariant::fromValue(Category{title}));
    categories.emplace_back(title, node);
    topLevel.push_back(node);
    return node.get();
}

void LoadCategories(QSettings& file, CategoryList& categories, std::vector<TreeNodePtr>& topLevel)
{
    file.beginGroup(QStringLiteral("Categories"));
    for (const QString& name : file.childKeys()) {
        if (name.isEmpty()) continue;
        const QString title = file.value(name).toString();
        if (title.isEmpty()) break;
        FindOrAddCategory(categories, topLevel, title);
    }
    file.endGroup();
}

}  // namespace

// Expects an empty tree: titles are looked up in the local list, not in m_topLevel, so a second
// call would add the categories again. The shipped file is checked by hand because QSettings reads
// a missing file as empty, which is fine for the user's file.
void DataSourceTree::Load(const CatalogueFiles& files)
{
    if (!QFileInfo(files.shipped).isFile())
        throw FileNotFound(kDataSourceTreeFilesSource, __LINE__, QStringToGString(files.shipped));
    CategoryList categories;

    QSettings shipped(files.shipped, QSettings::IniFormat);
    const QString shippedVersion = ReadTreeVersion(shipped);
    LoadCategories(shipped, categories, m_topLevel);
    for (const auto& [title, node] : categories) LoadCategorySources(shipped, shippedVersion, node.get(), title, false);

    QSettings user(files.user, QSettings::IniFormat);
    const QString userVersion = ReadTreeVersion(user);
    // The user's titles join the shipped ones. Shipped A and B with the user's B and C give A, B,
    // C, and the loop below looks in the user's file under these three titles, so a user's source
    // can sit in a shipped category.
    LoadCategories(user, categories, m_topLevel);
    for (const auto& [title, node] : categories) LoadCategorySources(user, userVersion, node.get(), title, true);
}

void DataSourceTree::SaveUserCatalogue(const QString& userFile) const
{
    QSettings file(userFile, QSettings::IniFormat);
    WriteTreeVersion(file);
    file.remove(QStringLiteral("Categories"));
    // The loader opens a category's group by the name stored here, so DisplayText must give the
    // same title that SaveCategory uses for the group.
    for (std::size_t i = 0; i < m_topLevel.size(); ++i)
        file.setValue(QStringLiteral("Categories/cat%1").arg(i + 1), DisplayText(m_topLevel[i]->value, 0));
    for (const TreeNodePtr& node : m_topLevel) SaveCategory(file, *node);
    file.sync();
}

void SaveTreeViewState(QTreeView* view, const QString& userFile)
{
    QSettings file(userFile, QSettings::IniFormat);
    file.beginGroup(QStringLiteral("viewstate"));
    file.setValue(QStringLiteral("headerState"), view->header()->saveState());
    QStringList expanded;
    if (const QAbstractItemModel* model = view->model()) {
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (view->isExpanded(index)) expanded.push_back(model->data(index, Qt::DisplayRole).toString());
        }
    }
    file.setValue(QStringLiteral("ExpandedItems"), expanded);
    file.endGroup();
}

void RestoreTreeViewState(QTreeView* view, const QString& userFile)
{
    QSettings file(userFile, QSettings::IniFormat);
    file.beginGroup(QStringLiteral("viewstate"));
    view->header()->restoreState(file.value(QStringLiteral("headerState")).toByteArray());
    const QStringList expanded = file.value(QStringLiteral("ExpandedItems")).toStringList();
    QAbstractItemModel* model = view->model();
    if (model && model->rowCount() > 0) {
        const QModelIndex start = model->index(0, 0);
        for (const QString& text : expanded) {
            // Starts at row 0 and, without the recursive flag, looks through the top-level rows
            // alone. A title that is no longer in the tree is passed over.
            const QModelIndexList found =
                model->match(start, Qt::DisplayRole, text, 1, Qt::MatchStartsWith | Qt::MatchWrap);
            if (!found.isEmpty()) view->expand(found.first());
        }
    }
    file.endGroup();
}

}  // namespace corla
