/*
 * Exercises the tree model base class and its nodes through a small concrete model. Indexes carry
 * raw node pointers, so much of the code checks what happens when a node has gone: the model
 * answers with invalid results, while a broken parent link throws an internal error. The fixture
 * gives most tests the same tree, built before a tester or spy is attached.
 */
#include "TreeModel.h"

#include <commonlib/Exception.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using qt_helpers::MakeNode;
using qt_helpers::TreeNode;

// The least a concrete model needs, plus a counter that shows whether the removal hook ran.
class PlainTree : public qt_helpers::TreeModel {
public:
    int columnCount(const QModelIndex& = QModelIndex()) const override { return 2; }
    // Subclasses narrow the base's answer by role.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override
    {
        return role == Qt::DisplayRole ? TreeModel::data(index, role) : QVariant();
    }
    // Appends without any insert notification, so nodes have to be added before anything watches
    // the model.
    void AddTop(qt_helpers::TreeNodePtr node) { m_topLevel.push_back(std::move(node)); }
    int removals = 0;

protected:
    void AboutToRemove(const QModelIndex&, TreeNode*) override { ++removals; }
};

// Three top-level nodes; the third has three children.
struct Fixture {
    PlainTree model;
    // The model gets copies of these pointers, so tests can reach a node directly as well as by
    // index. No pointer to c1, c2 or c3 is kept, which is why clearing the child list destroys
    // them.
    std::vector<qt_helpers::TreeNodePtr> tops{MakeNode("a"), MakeNode("b"), MakeNode("c")};
    Fixture()
    {
        for (auto& top : tops) model.AddTop(top);
        for (const char* name : {"c1", "c2", "c3"}) TreeNode::AddChild(tops[2].get(), MakeNode(name));
    }
};

TEST(TreeModel, EmptyModelAndRowChecks)
{
    PlainTree empty;
    EXPECT_EQ(empty.rowCount(), 0);
    EXPECT_FALSE(empty.index(0, 0).isValid());
    Fixture f;
    // A negative row is a caller's error and throws; a row past the end, or any row under a leaf,
    // just gives an invalid index.
    EXPECT_THROW(f.model.index(-1, 0), shr::InternalErrorException);
    EXPECT_FALSE(f.model.index(3, 0).isValid());
    EXPECT_FALSE(f.model.index(3, 0, f.model.index(2, 0)).isValid());
    EXPECT_FALSE(f.model.index(0, 0, f.model.index(0, 0)).isValid());
}

TEST(TreeModel, ParentsAndData)
{
    Fixture f;
    QAbstractItemModelTester tester(&f.model, QAbstractItemModelTester::FailureReportingMode::Warning);
    const QModelIndex child = f.model.index(1, 0, f.model.index(2, 0));
    const QModelIndex parent = f.model.parent(child);
    EXPECT_EQ(parent.row(), 2);
    EXPECT_EQ(parent.column(), 0);
    EXPECT_FALSE(f.model.parent(f.model.index(0, 0)).isValid());
    for (int role : {int(Qt::DisplayRole), int(Qt::EditRole), Qt::UserRole + 5})
        EXPECT_EQ(f.model.TreeModel::data(child, role), QVariant("c2"));
    EXPECT_EQ(f.model.rowCount(f.model.index(2, 1)), 0);  // only the first column has children
}

TEST(TreeModel, StaleIndexesGiveInvalidAnswers)
{
    Fixture f;
    const QModelIndex stale = f.model.index(0, 0, f.model.index(2, 0));
    f.tops[2]->children.clear();  // the child node is destroyed
    EXPECT_FALSE(f.model.data(stale).isValid());
    EXPECT_EQ(f.model.rowCount(stale), 0);
    EXPECT_FALSE(f.model.parent(stale).isValid());
    EXPECT_FALSE(f.model.index(0, 0, stale).isValid());
    // The pointer dangles here, so liveness has to be decided from the address without reading the
    // node.
    EXPECT_FALSE(qt_helpers::IsLiveNode(static_cast<TreeNode*>(stale.internalPointer())));
}

TEST(TreeModel, DetachAndRemoveNode)
{
    Fixture f;
    QAbstractItemModelTester tester(&f.model, QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_FALSE(TreeNode::Detach(f.tops[0].get()));  // top-level nodes stay
    EXPECT_EQ(f.model.rowCount(), 3);

    QSignalSpy resets(&f.model, &QAbstractItemModel::modelReset);
    const QModelIndex second = f.model.index(1, 0, f.model.index(2, 0));
    f.model.RemoveNode(second, static_cast<TreeNode*>(second.internalPointer()));
    // The removal is announced as one model reset, which invalidates indexes taken earlier,
    // `second` included.
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(f.model.removals, 1);
    ASSERT_EQ(f.tops[2]->children.size(), 2u);
    EXPECT_EQ(f.tops[2]->children[0]->value, QVariant("c1"));
    EXPECT_EQ(f.tops[2]->children[1]->value, QVariant("c3"));

    // A node that its parent does not list is a broken tree.
    auto orphan = MakeNode("o");
    // Set by hand instead of through AddChild, so "a" is named as the parent but has no such child
    // in its list.
    orphan->parent = f.tops[0].get();
    EXPECT_THROW(TreeNode::Detach(orphan.get()), shr::InternalErrorException);
}

TEST(TreeModel, DeadParentPointerIsAnInternalError)
{
    auto child = MakeNode("x");
    {
        auto parent = MakeNode("p");
        TreeNode::AddChild(parent.get(), child);
        parent->children.clear();
        // The child is held outside this block and outlives the parent. As the list was emptied
        // first, the dying parent no longer knows of the child whose pointer is left behind.
        child->parent = parent.get();  // left pointing at a node about to go
    }
    EXPECT_THROW(child->Parent(), shr::InternalErrorException);
}

}  // namespace
