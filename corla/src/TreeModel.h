// A Qt item model over a tree of shared nodes, each holding one QVariant.
// The model knows nothing of what the variants hold: a subclass gives the
// columns, the display texts and any lazy loading.
//
// Every node registers its address in a process-wide registry of live
// nodes, and the model checks an index's internal pointer against it before
// following it: an index that outlived its node gives invalid answers and is
// never dereferenced. Broken invariants raise commonlib internal errors.
// As Qt's views expect, only an index of the first column has children.
#pragma once

#include <QAbstractItemModel>
#include <QVariant>

#include <memory>
#include <vector>

namespace qt_helpers {

class TreeNode;
using TreeNodePtr = std::shared_ptr<TreeNode>;

class TreeNode : public std::enable_shared_from_this<TreeNode> {
public:
    ~TreeNode();
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;

    // The parent (null for a top-level node); an internal error when the
    // pointer is set but the parent is gone.
    TreeNode* Parent() const;

    // Makes `child` the last child of `parent`. Views are not told.
    static void AddChild(TreeNode* parent, TreeNodePtr child);

    // Takes the node out of its parent's children; false for a node that is
    // not live or has no live parent (a top-level node stays in the model).
    static bool Detach(TreeNode* node);

    TreeNode* parent = nullptr;
    std::vector<TreeNodePtr> children;
    QVariant value;

private:
    friend TreeNodePtr MakeNode(const QVariant& value);
    TreeNode();
};

TreeNodePtr MakeNode(const QVariant& value);

// True when the pointer is not null and names a node that still exists.
bool IsLiveNode(const TreeNode* node);

class TreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TreeModel(QObject* parent = nullptr);
    ~TreeModel() override;

    // An invalid index for a row beyond the parent's rows; a negative row is
    // an internal error.
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The node's value, for every role.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    std::vector<TreeNodePtr> TopLevelNodes() const { return m_topLevel; }

    // Removes the row's node from the tree and resets the model.
    void RemoveNode(const QModelIndex& index, TreeNode* node);

    // The live node of an index, or null.
    TreeNode* NodeOf(const QModelIndex& index) const;

    // The index of a node in this model (column 0), derived from where the
    // node sits now; invalid when it is not in the model.
    QModelIndex IndexOfNode(const TreeNode* node) const;

protected:
    // Called just before RemoveNode takes the row's node out of the tree.
    virtual void AboutToRemove(const QModelIndex& index, TreeNode* node);

    std::vector<TreeNodePtr> m_topLevel;
};

}  // namespace qt_helpers
