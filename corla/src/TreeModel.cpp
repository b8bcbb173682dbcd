/*
 * Implements a tree of reference-counted nodes and the Qt model over it. Parents own their
 * children through shared pointers while children point back with a plain one, so LiveNodes is
 * consulted before a back pointer, or the pointer inside a model index, is followed. Rows are not
 * stored but found by searching the sibling list, which keeps them right after removals at a cost
 * that grows with the number of siblings. The registry has no lock, so nodes must not be created,
 * checked or destroyed on several threads at once.
 */
#include "TreeModel.h"

#include <commonlib/Exception.h>

#include <algorithm>
#include <unordered_set>

namespace qt_helpers {
namespace {

constexpr const char16_t* kTreeModelSource = u"src/TreeModel";

// The addresses of all nodes that exist; built before main and never freed,
// so that nodes destroyed during static destruction still find it.
std::unordered_set<const TreeNode*>& LiveNodes()
{
    static auto* nodes = new std::unordered_set<const TreeNode*>();
    return *nodes;
}

[[noreturn]] void Fail(int line) { shr::ThrowInternalError(u"Corla", kTreeModelSource, line); }

const bool g_registryMade = (LiveNodes(), true);

int RowIn(const std::vector<TreeNodePtr>& list, const TreeNode* node)
{
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == node) return static_cast<int>(i);
    return -1;
}

}  // namespace

TreeNode::TreeNode() { LiveNodes().insert(this); }

// A child that is also held elsewhere outlives its parent. With the link cleared it reads as
// having no parent, instead of raising the internal error in Parent().
TreeNode::~TreeNode()
{
    LiveNodes().erase(this);
    // Children go with their last owner; clear their parent link first.
    for (const TreeNodePtr& child : children)
        if (child && child->parent == this) child->parent = nullptr;
}

TreeNodePtr MakeNode(const QVariant& value)
{
    // The constructor is private and this function is its friend; std::make_shared could not reach
    // it.
    TreeNodePtr node(new TreeNode());
    node->value = value;
    return node;
}

bool IsLiveNode(const TreeNode* node) { return node && LiveNodes().count(node) != 0; }

TreeNode* TreeNode::Parent() const
{
    if (parent && !IsLiveNode(parent)) Fail(__LINE__);
    return parent;
}

void TreeNode::AddChild(TreeNode* parent, TreeNodePtr child)
{
    // Both pointers must be non-null. The list of a former parent is not touched, so a node that
    // is being moved has to be detached first.
    child->parent = parent;
    parent->children.push_back(std::move(child));
}

bool TreeNode::Detach(TreeNode* node)
{
    if (!IsLiveNode(node)) return false;
    TreeNode* parent = node->Parent();
    node->parent = nullptr;
    if (!parent || !IsLiveNode(parent)) return false;
    const int row = RowIn(parent->children, node);
    // A live parent that does not list the node means the two directions of the link disagree,
    // which is a broken tree and not an ordinary "not found".
    if (row < 0) Fail(__LINE__);
    // Keep the node alive until it is out of the list.
    const TreeNodePtr keep = parent->children[static_cast<std::size_t>(row)];
    parent->children.erase(parent->children.begin() + row);
    return true;
}

TreeModel::TreeModel(QObject* parent) : QAbstractItemModel(parent) { (void)g_registryMade; }

TreeModel::~TreeModel() = default;

TreeNode* TreeModel::NodeOf(const QModelIndex& index) const
{
    // The model is compared first because an index of another model may carry an internal pointer
    // that is no TreeNode at all.
    if (!index.isValid() || index.model() != this) return nullptr;
    auto* node = static_cast<TreeNode*>(index.internalPointer());
    return IsLiveNode(node) ? node : nullptr;
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0) Fail(__LINE__);
    if (parent.isValid()) {
        TreeNode* node = NodeOf(parent);
        if (!node || parent.column() > 0) return {};  // only the first column has children
        // Qt's views and checks ask for row 0 of rows without children: no row there.
        if (static_cast<std::size_t>(row) >= node->children.size()) return {};
        TreeNode* child = node->children[static_cast<std::size_t>(row)].get();
        return IsLiveNode(child) ? createIndex(row, column, child) : QModelIndex();
    }
    if (static_cast<std::size_t>(row) >= m_topLevel.size()) return {};
    return createIndex(row, column, m_topLevel[static_cast<std::size_t>(row)].get());
}

QModelIndex TreeModel::parent(const QModelIndex& index) const
{
    TreeNode* node = NodeOf(index);
    if (!node) return {};
    TreeNode* parent = node->Parent();
    if (!IsLiveNode(parent)) return {};
    const TreeNode* grandParent = parent->Parent();
    // The row wanted is that of the parent among its own siblings. For a child of the third
    // top-level node the answer is row 2, column 0, whatever the child's own row.
    const int row = grandParent ? RowIn(grandParent->children, parent) : RowIn(m_topLevel, parent);
    if (row < 0) return {};
    return createIndex(row, 0, parent);
}

QModelIndex TreeModel::IndexOfNode(const TreeNode* node) const
{
    if (!IsLiveNode(node)) return {};
    // The field is read directly, not through Parent(), so a vanished parent gives an invalid
    // index and no internal error.
    const TreeNode* parent = node->parent;
    if (parent && !IsLiveNode(parent)) return {};
    const int row = parent ? RowIn(parent->children, node) : RowIn(m_topLevel, node);
    if (row < 0) return {};
    // Having a row under a parent is not enough: a node inside a detached branch has one too. The
    // recursion climbs until a node without a parent is found, or not found, among the top-level
    // nodes.
    if (parent && !IndexOfNode(parent).isValid()) return {};
    return createIndex(row, 0, const_cast<TreeNode*>(node));
}

int TreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid()) return static_cast<int>(m_topLevel.size());
    const TreeNode* node = NodeOf(parent);
    // Cells beyond the first column report no rows, in agreement with index(), which gives them no
    // children.
    return node && parent.column() == 0 ? static_cast<int>(node->children.size()) : 0;
}

QVariant TreeModel::data(const QModelIndex& index, int) const
{
    const TreeNode* node = NodeOf(index);
    return node ? node->value : QVariant();
}

void TreeModel::AboutToRemove(const QModelIndex&, TreeNode*) {}

void TreeModel::RemoveNode(const QModelIndex& index, TreeNode* node)
{
    // The hook runs while the index and the node are still in place. Detaching may drop the last
    // reference and destroy the node, and the reset invalidates indexes held by views, so neither
    // should be used afterwards.
    AboutToRemove(index, node);
    beginResetModel();
    TreeNode::Detach(node);
    endResetModel();
}

}  // namespace qt_helpers
