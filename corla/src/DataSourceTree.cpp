/*
 * Keeps the catalogue tree and fills WMS sources with layers on demand. fetchMore puts a
 * placeholder row under a source, marks it pending and emits RequestLayers; the answer comes back
 * through OnResponseLayers or OnHttpError, which find the waiting sources by URL. Pending and
 * listed marks are weak pointers to nodes, so they survive moved rows and never keep a removed
 * node alive. The order of marking and announcing matters throughout, because views may call back
 * into canFetchMore and fetchMore while rows change. Favourites are copies of sources and layers,
 * edited here without asking the server.
 */
#include "DataSourceTree.h"

#include "Exceptions.h"
#include "FlagGuard.h"

#include <QTimer>

#include <algorithm>

namespace corla {

using qt_helpers::TreeNode;
using qt_helpers::TreeNodePtr;

namespace {

constexpr const char16_t* kDataSourceTreeSource = u"src/DataSourceTree";
const QString kWms = QStringLiteral("WMS");

// Being noreturn, it lets the code after a failed check assume a usable node. Callers pass their
// own __LINE__, so the error names the check that failed.
[[noreturn]] void Fail(int line) { ThrowInternal(kDataSourceTreeSource, line); }

// Compares through lock(), so an expired entry matches nothing, even if a new node has been
// allocated at the old node's address.
bool SameNode(const std::weak_ptr<TreeNode>& entry, const TreeNode* node)
{
    const TreeNodePtr held = entry.lock();
    return held && held.get() == node;
}

// True when `node` is `ancestor` or lies below it.
bool IsWithin(const TreeNode* node, const TreeNode* ancestor)
{
    // A parent link is followed only if IsLiveNode accepts it; otherwise the climb ends there and
    // the answer is false.
    for (const TreeNode* n = node; n; n = qt_helpers::IsLiveNode(n->parent) ? n->parent : nullptr)
        if (n == ancestor) return true;
    return false;
}

}  // namespace

DataSourceTree::DataSourceTree(QObject* parent) : qt_helpers::TreeModel(parent) { RegisterRecordTypes(); }

DataSourceTree::~DataSourceTree() = default;

int DataSourceTree::columnCount(const QModelIndex&) const { return 3; }

// Each record type fills its own columns and leaves the others empty: a layer has a title in
// column 0 and a description in column 2, but no type in column 1. A value of none of these types
// gives an empty string.
QString DataSourceTree::DisplayText(const QVariant& value, int column)
{
    if (Holds<Category>(value)) return column == 0 ? value.value<Category>().title : QString();
    if (Holds<DataSource>(value)) {
        const auto source = value.value<DataSource>();
        return column == 0 ? source.title : column == 1 ? source.type : column == 2 ? source.url : QString();
    }
    if (Holds<Layer>(value)) {
        const auto layer = value.value<Layer>();
        return column == 0 ? layer.title : column == 2 ? layer.description : QString();
    }
    if (Holds<PendingRequest>(value)) return column == 0 ? value.value<PendingRequest>().text : QString();
    if (Holds<ErrorResponse>(value)) {
        const auto error = value.value<ErrorResponse>();
        return column == 0 ? error.title : column == 2 ? error.message : QString();
    }
    return {};
}

QVariant DataSourceTree::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    if (role == kRecordRole) return TreeModel::data(index, role);
    if (role == Qt::DisplayRole) return DisplayText(TreeModel::data(index, role), index.column());
    return {};
}

QVariant DataSourceTree::headerData(int section, Qt::Orientation, int role) const
{
    if (role != Qt::DisplayRole) return {};
    switch (section) {
    case 0: return QStringLiteral("Name");
    case 1: return QStringLiteral("Type");
    case 2: return QStringLiteral("Details");
    default: return {};
    }
}

bool DataSourceTree::IsCategory(const QModelIndex& index) const
{
    return index.isValid() && Holds<Category>(data(index, kRecordRole));
}

bool DataSourceTree::IsDataSource(const QModelIndex& index) const
{
    return index.isValid() && Holds<DataSource>(data(index, kRecordRole));
}

bool DataSourceTree::IsLayer(const QModelIndex& index) const
{
    return index.isValid() && Holds<Layer>(data(index, kRecordRole));
}

bool DataSourceTree::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid()) return TreeModel::hasChildren(parent);
    if (parent.column() > 0) return false;
    const QVariant value = data(parent, kRecordRole);
    if (Holds<Category>(value)) return true;
    // True even before any layer is fetched, so that a view offers to open the row; opening it is
    // what leads to fetchMore.
    if (Holds<DataSource>(value)) return value.value<DataSource>().type == kWms;
    return false;
}

bool DataSourceTree::IsListed(const TreeNode* node) const
{
    return std::any_of(m_listed.begin(), m_listed.end(), [node](const auto& e) { return SameNode(e, node); });
}

void DataSourceTree::ForgetListed(const TreeNode* node)
{
    // Expired entries are swept out in the same pass, which keeps the list from growing with
    // sources that are gone.
    std::erase_if(m_listed, [node](const auto& e) { return e.expired() || SameNode(e, node); });
}

bool DataSourceTree::canFetchMore(const QModelIndex& parent) const
{
    if (!parent.isValid() || parent.column() > 0) return false;
    const QVariant value = data(parent, kRecordRole);
    if (Holds<Category>(value) || Holds<Layer>(value) || Holds<PendingRequest>(value) || Holds<ErrorResponse>(value))
        return false;
    const TreeNode* node = NodeOf(parent);
    // The other record types were answered above, so a row that is still no source here is an
    // internal error.
    if (!node || !Holds<DataSource>(value)) Fail(__LINE__);
    if (value.value<DataSource>().type != kWms) return false;
    // Having no children is not enough to ask: a source whose favourites filter matched no layer
    // is empty but listed, and without that mark it would be requested again and again.
    return node->children.empty() && !IsListed(node);
}

void DataSourceTree::fetchMore(const QModelIndex& parent)
{
    if (!parent.isValid()) return;  // the root has nothing to fetch (Qt's own checks call this)
    TreeNode* node = NodeOf(parent);
    if (!node || !Holds<DataSource>(node->value)) Fail(__LINE__);
    if (parent.column() > 0) return;
    // Inserting rows while another change is being announced would nest the two announcements. The
    // call is put off to the event loop, with a persistent index because the row may move or
    // vanish meanwhile, and canFetchMore is asked again by then.
    if (m_notifying) {
        // Asked from inside an announcement of changed rows: fetch once it is over.
        QTimer::singleShot(0, this, [this, row = QPersistentModelIndex(parent)] {
            if (row.isValid() && canFetchMore(row)) fetchMore(row);
        });
        return;
    }
    if (!node->children.empty()) return;
    const DataSource source = node->value.value<DataSource>();

    QVariant placeholder;
    // An address that failed before shows its error instead of "Loading...", but is still
    // requested below. A stored 404 reads "HTTP error code 404"; a stored 0 reads "Error parsing
    // response."
    const auto error = m_httpErrors.constFind(source.url);
    if (error != m_httpErrors.constEnd()) {
        ErrorResponse response;
        response.title = QStringLiteral("Error");
        response.httpStatus = *error;
        response.message = *error != 0 ? QStringLiteral("HTTP error code %1").arg(*error)
                                       : QStringLiteral("Error parsing response.");
        placeholder = QVariant::fromValue(response);
    } else {
        placeholder = QVariant::fromValue(PendingRequest{QStringLiteral("Loading...")});
    }
    {
        FlagGuard notifying(m_notifying);
        beginInsertRows(parent, 0, 0);
        TreeNode::AddChild(node, qt_helpers::MakeNode(placeholder));
        endInsertRows();
    }

    // Marked before the signal goes out, so that a receiver answering directly, within the emit,
    // already finds the source pending.
    m_pending.push_back(node->weak_from_this());
    emit RequestLayers(source);
}

std::vector<TreeNodePtr> DataSourceTree::LivePending()
{
    // After this sweep each lock() below yields a node. The result holds strong pointers, so
    // callers can erase from m_pending and change the tree while they loop over it.
    std::erase_if(m_pending, [](const auto& e) { return e.expired(); });
    std::vector<TreeNodePtr> nodes;
    nodes.reserve(m_pending.size());
    for (const auto& entry : m_pending) {
        TreeNodePtr node = entry.lock();
        if (!Holds<DataSource>(node->value)) Fail(__LINE__);
        nodes.push_back(std::move(node));
    }
    return nodes;
}

int DataSourceTree::PendingCount() const
{
    // Counts around the expired entries instead of dropping them, as a const method cannot alter
    // the list.
    return static_cast<int>(std::count_if(m_pending.begin(), m_pending.end(), [](const auto& e) { return !e.expired(); }));
}

void DataSourceTree::OnResponseLayers(QString url, QString service, QVariantList layerNames)
{
    if (layerNames.isEmpty()) return;
    // One answer serves each pending source with the same URL and type. Two categories that both
    // hold the server are filled together, and the later answer to the second request then finds
    // nothing waiting.
    for (const TreeNodePtr& node : LivePending()) {
        const DataSource source = node->value.value<DataSource>();
        if (source.url != url || source.type != service) continue;
        std::erase_if(m_pending, [&node](const auto& e) { return SameNode(e, node.get()); });
        InsertLayers(node.get(), layerNames);
    }
}

void DataSourceTree::InsertLayers(TreeNode* node, const QVariantList& layerNames)
{
    if (!qt_helpers::IsLiveNode(node)) Fail(__LINE__);
    // Listed from here on: a view that reacts to the removal below must not ask again.
    if (!IsListed(node)) m_listed.push_back(node->weak_from_this());
    const QModelIndex parent = IndexOfNode(node);
    if (parent.isValid()) ClearChildren(parent, node);
    else node->children.clear();  // a source taken out of the tree: nothing to announce

    const DataSource source = node->value.value<DataSource>();
    std::vector<TreeNodePtr> layers;
    layers.reserve(static_cast<std::size_t>(layerNames.size()));
    for (const QVariant& element : layerNames) {
        Layer layer = LayerFromMap(element.toMap());
        // An empty favourites set means no filter. With favourites {"roads"} and an answer of
        // "roads" and "rivers", only "roads" is kept, flagged as a favourite.
        if (!source.favorites.isEmpty()) {
            if (!source.favorites.contains(layer.name)) continue;
            layer.favorite = true;
        }
        layers.push_back(qt_helpers::MakeNode(QVariant::fromValue(layer)));
    }
    // An empty range cannot be announced: no layers would give the last row -1. The children were
    // cleared above, so three layers take rows 0 to 2.
    const bool announce = parent.isValid() && !layers.empty();
    if (announce) beginInsertRows(parent, 0, static_cast<int>(layers.size()) - 1);
    for (TreeNodePtr& layer : layers) TreeNode::AddChild(node, std::move(layer));
    if (announce) endInsertRows();
}

void DataSourceTree::OnHttpError(QString url, int status)
{
    // Only the first failure per address goes further. It removes "Loading...", and the next
    // opening shows the error row; a second failure returns here and leaves that row standing. As
    // the source then has a child, canFetchMore stays false and no endless round of requests
    // starts.
    if (m_httpErrors.contains(url)) return;
    m_httpErrors.insert(url, status);
    for (const TreeNodePtr& node : LivePending()) {
        if (node->value.value<DataSource>().url != url) continue;
        std::erase_if(m_pending, [&node](const auto& e) { return SameNode(e, node.get()); });
        const QModelIndex index = IndexOfNode(node.get());
        if (index.isValid()) RemoveChildren(index);
        else node->children.clear();
    }
}

void DataSourceTree::RemoveChildren(const QModelIndex& index)
{
    TreeNode* node = NodeOf(index);
    if (!node) Fail(__LINE__);
    // The listed mark goes first, so a view that reacts to the removal sees that the source can be
    // fetched again. InsertLayers calls ClearChildren directly because it needs the mark kept.
    ForgetListed(node);
    ClearChildren(index, node);
}

void DataSourceTree::ClearChildren(const QModelIndex& index, TreeNode* node)
{
    const int count = static_cast<int>(node->children.size());
    if (count == 0) return;
    // While this guard is up, a fetchMore called by a view in answer to the removal is postponed
    // rather than run between begin and end.
    FlagGuard notifying(m_notifying);
    beginRemoveRows(index, 0, count - 1);
    node->children.clear();
    if (!node->children.empty()) Fail(__LINE__);
    endRemoveRows();
}

DataSource DataSourceTree::DataSourceOfLayer(const QModelIndex& index) const
{
    if (!index.isValid() || !IsLayer(index)) Fail(__LINE__);
    const TreeNode* node = NodeOf(index);
    if (!node) Fail(__LINE__);
    // Climbs from the layer to the nearest ancestor that holds a source, so the layer need not be
    // its direct child.
    for (const TreeNode* up = node->Parent(); up && qt_helpers::IsLiveNode(up); up = up->Parent())
        if (Holds<DataSource>(up->value)) return up->value.value<DataSource>();
    return DataSource();
}

std::pair<TreeNodePtr, int> DataSourceTree::FindByTitle(const QString& title, const TreeNode* parent) const
{
    const std::vector<TreeNodePtr>& list = parent ? parent->children : m_topLevel;
    for (std::size_t row = 0; row < list.size(); ++row)
        if (DisplayText(list[row]->value, 0).compare(title, Qt::CaseInsensitive) == 0)
            return {list[row], static_cast<int>(row)};
    return {TreeNodePtr(), 0};
}

QModelIndex DataSourceTree::AppendDataSource(const QModelIndex& category, const DataSource& source)
{
    TreeNode* node = NodeOf(category);
    if (!node || !Holds<Category>(node->value)) Fail(__LINE__);
    // Children hang on column 0, while the caller's index may point at another column of the
    // category row.
    const QModelIndex parent = category.siblingAtColumn(0);
    const int row = static_cast<int>(node->children.size());
    beginInsertRows(parent, row, row);
    TreeNode::AddChild(node, qt_helpers::MakeNode(QVariant::fromValue(source)));
    endInsertRows();
    return index(row, 0, parent);
}

void DataSourceTree::ReplaceDataSource(const QModelIndex& index, const DataSource& source)
{
    TreeNode* node = NodeOf(index);
    if (!node || !Holds<DataSource>(node->value)) Fail(__LINE__);
    const DataSource old = node->value.value<DataSource>();
    // Only a new address or type makes the layers stale; a changed title keeps them. Removing them
    // before the new record is stored does no harm, since a fetch triggered by the removal is
    // postponed and reads the new record.
    if (old.url != source.url || old.type != source.type) RemoveChildren(index.siblingAtColumn(0));
    node->value = QVariant::fromValue(source);
    const QModelIndex first = index.siblingAtColumn(0);
    emit dataChanged(first, first.siblingAtColumn(columnCount() - 1));
}

bool DataSourceTree::AddToFavorites(const QModelIndex& index)
{
    const TreeNode* layerNode = NodeOf(index);
    if (!layerNode || !Holds<Layer>(layerNode->value)) Fail(__LINE__);
    Layer layer = layerNode->value.value<Layer>();
    const auto [favorites, favoritesRow] = FindByTitle(kFavoritesTitle, nullptr);
    if (!favorites) return false;
    const QModelIndex favoritesIndex = this->index(favoritesRow, 0);

    const DataSource source = DataSourceOfLayer(index);
    // The existing copy is looked up by title, ignoring case, not by key, because the copy was
    // given a key of its own.
    TreeNodePtr copy = FindByTitle(source.title, favorites.get()).first;
    if (!copy) {
        DataSource record = source;
        record.key = NewDataSourceKey();
        record.userEditable = true;
        // The copy lists only the layers added to it, not those that the
        // original source was limited to.
        record.favorites.clear();
        // The mark must be set before the row is announced: a new WMS copy has no children yet, so
        // a view asking canFetchMore would otherwise start a request.
        copy = qt_helpers::MakeNode(QVariant::fromValue(record));
        // Its layers are the ones added here: nothing to ask the server for.
        m_listed.push_back(copy);
        const int row = static_cast<int>(favorites->children.size());
        beginInsertRows(favoritesIndex, row, row);
        TreeNode::AddChild(favorites.get(), copy);
        endInsertRows();
    }
    // Looked up from the node, which works alike for a copy just inserted and for one that was
    // already there.
    const QModelIndex copyIndex = IndexOfNode(copy.get());
    layer.favorite = true;
    const int row = static_cast<int>(copy->children.size());
    beginInsertRows(copyIndex, row, row);
    TreeNode::AddChild(copy.get(), qt_helpers::MakeNode(QVariant::fromValue(layer)));
    endInsertRows();

    // The names in this set are what InsertLayers filters by if the copy is reloaded, so the set
    // has to follow the rows. The record lives inside a QVariant and is replaced as a whole.
    DataSource record = copy->value.value<DataSource>();
    record.favorites.insert(layer.name);
    copy->value = QVariant::fromValue(record);
    emit dataChanged(copyIndex, copyIndex.siblingAtColumn(columnCount() - 1));
    return true;
}

QModelIndex DataSourceTree::RemoveFromFavorites(const QModelIndex& index)
{
    TreeNode* layerNode = NodeOf(index);
    if (!layerNode || !Holds<Layer>(layerNode->value)) Fail(__LINE__);
    const QModelIndex parentIndex = index.parent();
    TreeNode* sourceNode = layerNode->Parent();
    if (!parentIndex.isValid() || !sourceNode || !Holds<DataSource>(sourceNode->value)) Fail(__LINE__);

    DataSource record = sourceNode->value.value<DataSource>();
    record.favorites.remove(layerNode->value.value<Layer>().name);
    sourceNode->value = QVariant::fromValue(record);

    // With two or more children only the layer's row goes. With one, the whole source goes, as a
    // copy left with an empty favourites set would be unfiltered and list all layers of the server
    // when next fetched.
    if (sourceNode->children.size() >= 2) {
        RemoveNode(index, layerNode);
        return IndexOfNode(sourceNode);
    }
    // Read before the removal, after which the source's node may no longer exist.
    const TreeNode* category = sourceNode->Parent();
    RemoveNode(parentIndex, sourceNode);
    return IndexOfNode(category);
}

void DataSourceTree::AboutToRemove(const QModelIndex&, TreeNode* node)
{
    // The removed row and everything below it leave the pending and listed marks.
    std::erase_if(m_pending, [node](const auto& e) {
        const TreeNodePtr held = e.lock();
        return !held || IsWithin(held.get(), node);
    });
    std::erase_if(m_listed, [node](const auto& e) {
        const TreeNodePtr held = e.lock();
        return !held || IsWithin(held.get(), node);
    });
}

}  // namespace corla
