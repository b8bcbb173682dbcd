/*
 * Tests the catalogue tree model without a network: fetchMore makes the model emit RequestLayers,
 * and the tests then play the server by calling OnResponseLayers or OnHttpError themselves. They
 * follow a source from unfetched through its placeholder row to listed layers or an error row, and
 * check which sources an answer reaches and what happens when rows vanish while requests are open.
 * A real view and Qt's model tester also drive the model, since both fetch on their own. Rows
 * shift on removal, so indexes are looked up anew after it.
 */
#include "CorlaTestSupport.h"
#include "DataSourceTree.h"

#include <commonlib/Exception.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

using qt_helpers::MakeNode;
using qt_helpers::TreeNode;

// Each source gets a new key, even when title and address repeat. An empty favorites set means
// that all layers are kept; otherwise it filters the answer by layer name.
corla::DataSource Source(const QString& title, const QString& url, const QString& type = "WMS",
                         QSet<QString> favorites = {})
{
    corla::DataSource source;
    source.key = corla::NewDataSourceKey();
    source.title = title;
    source.url = url;
    source.type = type;
    source.favorites = std::move(favorites);
    return source;
}

// The title is the name in upper case, so a test can tell which of the two it sees: layer "a" is
// displayed as "A", while its name stays "a".
QVariantList Layers(std::initializer_list<const char*> names)
{
    QVariantList list;
    for (const char* name : names) list.push_back(QVariantMap{{"name", name}, {"title", QString(name).toUpper()}});
    return list;
}

// A catalogue built in memory: one category "Maps" with the given sources.
class Tree : public corla::DataSourceTree {
public:
    // Fills the top level directly, without the model's insert notifications. That works because
    // no view or tester can be attached during construction.
    explicit Tree(const std::vector<corla::DataSource>& sources)
    {
        auto category = MakeNode(QVariant::fromValue(corla::Category{"Maps"}));
        for (const auto& source : sources) TreeNode::AddChild(category.get(), MakeNode(QVariant::fromValue(source)));
        m_topLevel.push_back(category);
    }
    // Builds a new index on each call, with the category at row 0 as parent. Call it again after a
    // removal, as the same row may then be another source.
    QModelIndex SourceRow(int row) { return index(row, 0, index(0, 0)); }
    QString Name(const QModelIndex& parent, int row) { return data(index(row, 0, parent)).toString(); }
};

struct Checked {
    explicit Checked(std::vector<corla::DataSource> sources) : tree(sources) {}
    Tree tree;
};

// Counts the model tester's complaints while it lives.
class TesterComplaints {
public:
    // Qt takes a plain function as message handler, so the state has to be static. Therefore just
    // one object may live at a time: a second would store Handler as its own predecessor, and
    // Handler would call itself without end.
    TesterComplaints() { s_count = 0; s_previous = qInstallMessageHandler(&Handler); }
    ~TesterComplaints() { qInstallMessageHandler(s_previous); }
    int Count() const { return s_count; }

private:
    static void Handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        // In Warning mode the model tester reports failures as messages of this category. Other
        // messages are not counted, but everything is passed on to the previous handler.
        if (context.category && QByteArray(context.category) == "qt.modeltest") ++s_count;
        if (s_previous) s_previous(type, context, text);
    }
    static inline int s_count = 0;
    static inline QtMessageHandler s_previous = nullptr;
};

TEST(CatalogueTree, OpeningAWmsSourceRequestsItsLayers)
{
    Checked c({Source("Roads", "http://127.0.0.1/wms"), Source("Photo", "http://127.0.0.1/img", "Image")});
    Tree& tree = c.tree;
    QSignalSpy requests(&tree, &corla::DataSourceTree::RequestLayers);
    const QModelIndex wms = tree.SourceRow(0);
    const QModelIndex other = tree.SourceRow(1);
    // The category has children but nothing to fetch, because its sources are already there. The
    // Image source has neither.
    EXPECT_TRUE(tree.hasChildren(tree.index(0, 0)));
    EXPECT_FALSE(tree.hasChildren(other));
    EXPECT_FALSE(tree.canFetchMore(other));
    EXPECT_FALSE(tree.canFetchMore(tree.index(0, 0)));
    ASSERT_TRUE(tree.canFetchMore(wms));
    // Fetching adds one placeholder row and one open request. From then on canFetchMore is false,
    // which keeps a view from asking twice.
    tree.fetchMore(wms);
    ASSERT_EQ(tree.rowCount(wms), 1);
    EXPECT_EQ(tree.Name(wms, 0), "Loading...");
    EXPECT_EQ(tree.PendingCount(), 1);
    ASSERT_EQ(requests.count(), 1);
    EXPECT_EQ(requests[0][0].value<corla::DataSource>().title, "Roads");
    EXPECT_FALSE(tree.canFetchMore(wms));
    EXPECT_THROW(tree.fetchMore(tree.index(0, 0)), shr::InternalErrorException);

    tree.OnResponseLayers("http://127.0.0.1/wms", "WMS", {});  // nothing yet
    EXPECT_EQ(tree.Name(wms, 0), "Loading...");
    // The empty answer left the source waiting, so this one is still accepted and its three layers
    // replace the single placeholder.
    tree.OnResponseLayers("http://127.0.0.1/wms", "WMS", Layers({"a", "b", "c"}));
    ASSERT_EQ(tree.rowCount(wms), 3);
    EXPECT_EQ(tree.Name(wms, 0), "A");
    EXPECT_EQ(tree.Name(wms, 2), "C");
    EXPECT_FALSE(tree.index(1, 0, wms).data(Qt::UserRole).value<corla::Layer>().favorite);
    EXPECT_EQ(tree.PendingCount(), 0);
    EXPECT_EQ(tree.DataSourceOfLayer(tree.index(1, 0, wms)).title, "Roads");
    EXPECT_THROW(tree.DataSourceOfLayer(wms), shr::InternalErrorException);
}

TEST(CatalogueTree, ResponsesMatchUrlAndServiceAndFilterFavourites)
{
    // All three share one address, so a single WMS answer has to fill both A and B. A keeps one
    // layer of three because of its favorites, B keeps them all, and C differs in service.
    Checked c({Source("A", "http://h/1", "WMS", {"b"}), Source("B", "http://h/1"), Source("C", "http://h/1", "WFS")});
    Tree& tree = c.tree;
    for (int row = 0; row < 3; ++row)
        if (tree.canFetchMore(tree.SourceRow(row))) tree.fetchMore(tree.SourceRow(row));
    tree.OnResponseLayers("http://h/1", "WMS", Layers({"a", "b", "c"}));
    ASSERT_EQ(tree.rowCount(tree.SourceRow(0)), 1);
    const auto favourite = tree.index(0, 0, tree.SourceRow(0)).data(Qt::UserRole).value<corla::Layer>();
    EXPECT_EQ(favourite.name, "b");
    EXPECT_TRUE(favourite.favorite);
    EXPECT_EQ(tree.rowCount(tree.SourceRow(1)), 3);
    EXPECT_EQ(tree.rowCount(tree.SourceRow(2)), 0);  // not WMS: never fetched
}

TEST(CatalogueTree, HttpErrorsBecomeAnErrorRowOnTheNextOpening)
{
    struct Case {
        int status;
        const char* details;
    } cases[] = {{404, "HTTP error code 404"}, {0, "Error parsing response."}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.status);
        Checked c({Source("A", "http://h/e")});
        Tree& tree = c.tree;
        QSignalSpy requests(&tree, &corla::DataSourceTree::RequestLayers);
        const QModelIndex source = tree.SourceRow(0);
        tree.fetchMore(source);
        // The error only removes the placeholder, giving 0 rows and a source that can be fetched
        // again. Its text is kept until the next fetchMore, which shows it as a row and also sends
        // a second request.
        tree.OnHttpError("http://h/e", k.status);
        EXPECT_EQ(tree.rowCount(source), 0);
        ASSERT_TRUE(tree.canFetchMore(source));
        tree.fetchMore(source);
        ASSERT_EQ(tree.rowCount(source), 1);
        EXPECT_EQ(tree.Name(source, 0), "Error");
        EXPECT_EQ(tree.data(tree.index(0, 2, source)).toString(), k.details);
        EXPECT_EQ(requests.count(), 2);
        tree.OnHttpError("http://h/e", 500);  // a second error changes nothing
        EXPECT_EQ(tree.rowCount(source), 1);
        // The second request is still open, so a late success replaces the error row.
        tree.OnResponseLayers("http://h/e", "WMS", Layers({"x"}));
        EXPECT_EQ(tree.Name(source, 0), "X");
    }
}

TEST(CatalogueTree, SourceStates)
{
    // Unfetched -> Requesting -> Listed (all filtered out) -> stays listed until reloaded.
    Checked c({Source("A", "http://h/f", "WMS", {"none-of-these"})});
    Tree& tree = c.tree;
    QSignalSpy requests(&tree, &corla::DataSourceTree::RequestLayers);
    const QModelIndex source = tree.SourceRow(0);
    // The steps build on each other: each starts in the state left by the one before, and requests
    // is a running total. Rows alone do not tell the states apart, as "unfetched" and "listed,
    // nothing kept" both have 0; canFetch does.
    struct Step {
        const char* name;
        std::function<void()> act;
        int rows;
        bool canFetch;
        int requests;
    } steps[] = {
        {"unfetched", [] {}, 0, true, 0},
        {"requesting", [&] { tree.fetchMore(source); }, 1, false, 1},
        {"listed, nothing kept", [&] { tree.OnResponseLayers("http://h/f", "WMS", Layers({"a"})); }, 0, false, 1},
        {"reloaded", [&] { tree.RemoveChildren(source); }, 0, true, 1},
        {"requesting again", [&] { tree.fetchMore(source); }, 1, false, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(tree.rowCount(source), s.rows);
        EXPECT_EQ(tree.canFetchMore(source), s.canFetch);
        EXPECT_EQ(requests.count(), s.requests);
    }
}

TEST(CatalogueTree, ViewExpandingAFilteredOutSourceRequestsOnce)
{
    corla_test::EnsureGui();
    Checked c({Source("A", "http://h/v", "WMS", {"gone"})});
    Tree& tree = c.tree;
    QSignalSpy requests(&tree, &corla::DataSourceTree::RequestLayers);
    QTreeView view;
    view.setModel(&tree);
    view.show();
    view.expandAll();
    QApplication::processEvents();
    tree.OnResponseLayers("http://h/v", "WMS", Layers({"a", "b"}));
    // The filter leaves the source with no rows, so it looks unopened to the view. Repeated
    // expanding and layout must not lead to another request.
    for (int i = 0; i < 5; ++i) {
        view.expand(tree.SourceRow(0));
        view.doItemsLayout();
        QApplication::processEvents();
    }
    EXPECT_EQ(requests.count(), 1);
}

TEST(CatalogueTree, PendingRowsFollowTheirNodeAfterOtherRowsGo)
{
    Checked c({Source("A", "http://h/a"), Source("B", "http://h/b"), Source("C", "http://h/c")});
    Tree& tree = c.tree;
    // C is asked before B, so the order of requests differs from the order of rows. An open
    // request tied to a row number would put C's answer in the wrong place once A is gone.
    tree.fetchMore(tree.SourceRow(2));
    tree.fetchMore(tree.SourceRow(1));
    // Removing A moves C to row 1 and B to row 0, and resets the model.
    const QModelIndex first = tree.SourceRow(0);
    tree.RemoveNode(first, static_cast<TreeNode*>(first.internalPointer()));
    tree.OnResponseLayers("http://h/c", "WMS", Layers({"c1", "c2"}));
    EXPECT_EQ(tree.Name(tree.index(0, 0), 1), "C");
    EXPECT_EQ(tree.rowCount(tree.SourceRow(1)), 2);
    EXPECT_EQ(tree.rowCount(tree.SourceRow(0)), 1);  // B still loading

    // A removed source's request is dropped; its answer changes nothing.
    const QModelIndex b = tree.SourceRow(0);
    tree.RemoveNode(b, static_cast<TreeNode*>(b.internalPointer()));
    EXPECT_EQ(tree.PendingCount(), 0);
    EXPECT_NO_THROW(tree.OnResponseLayers("http://h/b", "WMS", Layers({"b1"})));
}

TEST(CatalogueTree, ModelStaysConsistentThroughFetchResponseErrorAndRemoval)
{
    corla_test::EnsureGui();
    // Must come before the tester, which checks the model as soon as it is constructed; complaints
    // from that first pass would otherwise be missed.
    TesterComplaints complaints;
    Tree tree({Source("A", "http://h/1", "WMS", {"b"}), Source("B", "http://h/1"), Source("C", "http://h/2"),
               Source("D", "http://h/3", "Image")});
    QSignalSpy requests(&tree, &corla::DataSourceTree::RequestLayers);
    // The tester itself opens every row that can fetch.
    QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::Warning);
    // One request for each of the three WMS sources; D is an Image source and is not asked.
    EXPECT_EQ(requests.count(), 3);
    tree.OnResponseLayers("http://h/1", "WMS", Layers({"a", "b", "c"}));
    EXPECT_EQ(tree.rowCount(tree.SourceRow(0)), 1);
    EXPECT_EQ(tree.rowCount(tree.SourceRow(1)), 3);
    EXPECT_EQ(requests.count(), 3);
    tree.OnHttpError("http://h/2", 503);
    // Still 3 here and 4 after the events are handled: the retry does not happen inside
    // OnHttpError.
    EXPECT_EQ(requests.count(), 3);
    QApplication::processEvents();
    // The tester opened the source again: one retry with the "Error" row.
    EXPECT_EQ(tree.Name(tree.SourceRow(2), 0), "Error");
    EXPECT_EQ(requests.count(), 4);
    tree.OnResponseLayers("http://h/2", "WMS", Layers({"x", "y"}));
    EXPECT_EQ(tree.rowCount(tree.SourceRow(2)), 2);
    const QModelIndex layer = tree.index(0, 0, tree.SourceRow(1));
    tree.RemoveNode(layer, static_cast<TreeNode*>(layer.internalPointer()));
    // Removing A moves B to row 0, so the RemoveChildren call below reloads B. That brings the
    // total to 5: three first requests, one retry for C and this reload.
    const QModelIndex source = tree.SourceRow(0);
    tree.RemoveNode(source, static_cast<TreeNode*>(source.internalPointer()));
    tree.RemoveChildren(tree.SourceRow(0));  // a reload: asked again
    QApplication::processEvents();
    EXPECT_EQ(requests.count(), 5);
    EXPECT_EQ(complaints.Count(), 0);
}

TEST(CatalogueTree, HeaderDataAndLookups)
{
    Checked c({Source("Roads", "http://h/r")});
    Tree& tree = c.tree;
    EXPECT_EQ(tree.columnCount(), 3);
    // Section 0 gives "Name" for the vertical orientation too. Sections run from 0 to 2, and
    // section 3 yields an invalid value.
    EXPECT_EQ(tree.headerData(0, Qt::Vertical).toString(), "Name");
    EXPECT_EQ(tree.headerData(2, Qt::Horizontal).toString(), "Details");
    EXPECT_FALSE(tree.headerData(3, Qt::Horizontal).isValid());
    EXPECT_FALSE(tree.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    const QModelIndex category = tree.index(0, 0);
    EXPECT_EQ(tree.data(category, Qt::UserRole).value<corla::Category>().title, "Maps");
    EXPECT_TRUE(tree.IsCategory(category));
    EXPECT_EQ(tree.data(tree.index(0, 1)).toString(), "");
    EXPECT_EQ(tree.data(tree.index(0, 2, category)).toString(), "http://h/r");
    EXPECT_FALSE(tree.data(category, Qt::ToolTipRole).isValid());
    // A null parent searches the top level, and case is ignored: "maps" finds "Maps" at row 0.
    // When nothing matches, the returned node is null, so it must be checked before use.
    const auto [found, row] = tree.FindByTitle("maps", nullptr);
    ASSERT_TRUE(found);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(tree.FindByTitle("ROADS", found.get()).first->value.value<corla::DataSource>().url, "http://h/r");
    EXPECT_FALSE(tree.FindByTitle("Favorites", nullptr).first);
}

}  // namespace
