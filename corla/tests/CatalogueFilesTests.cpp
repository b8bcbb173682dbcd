/*
 * Checks how the catalogue tree is built from a shipped and a user INI file, what is written back
 * to the user file, and how favourites and menu actions follow from the kind of row. Most tests
 * write INI text into a temporary directory, load it into a DataSourceTree and read the nodes or
 * model indexes back. Layers are handed in through OnResponseLayers after fetchMore, in place of a
 * server's answer. Where persistence matters, a second tree loads the saved file, so only what
 * went through the file can be seen.
 */
#include "CatalogueActions.h"
#include "CorlaTestSupport.h"
#include "DataSourceTree.h"
#include "Exceptions.h"

#include <commonlib/Exception.h>

#include <QAbstractItemModelTester>
#include <QFile>
#include <QHeaderView>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

using qt_helpers::TreeNodePtr;

// The paths are built from the directory's name, so dir has to be declared first. The directory is
// deleted with this object, which must therefore outlive every load and save that uses the paths.
struct Files {
    QTemporaryDir dir;
    corla::CatalogueFiles paths{dir.path() + "/corla.ini", dir.path() + "/user/Corla.ini"};

    // A null user text leaves the user file absent, which is a different case from an empty file.
    Files(const char* shipped, const char* user)
    {
        Write(paths.shipped, shipped);
        if (user) Write(paths.user, user);
    }
    static void Write(const QString& path, const char* text)
    {
        // QFile::open does not create directories, and the user file lies in a subdirectory that
        // does not exist yet.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
    }
};

corla::DataSource SourceAt(const corla::DataSourceTree& tree, int category, int row)
{
    return tree.TopLevelNodes().at(category)->children.at(row)->value.value<corla::DataSource>();
}

// Titles come back in row order, so comparing the list checks the sorting as well.
QStringList Titles(const corla::DataSourceTree& tree, int category)
{
    QStringList titles;
    for (const auto& child : tree.TopLevelNodes().at(category)->children)
        titles << child->value.value<corla::DataSource>().title;
    return titles;
}

// Category B stands in both files and under different numbers, so merging has to go by name. Both
// files also use ds1 inside B, and neither entry may replace the other.
TEST(CatalogueFiles, ShippedAndUserCategoriesMerge)
{
    Files files(R"(
[Categories]
cat1=A
cat2=B
[A]
ds1=s1
[B]
ds1=s2
ds2=s3
[s1]
type=WMS
title=Alpha
url=http://h/a?
[s2]
type=WMS
title=zeta
url=http://h/z?&
[s3]
title=Same
)",
                R"(
[Corla]
SourceTreeVersion=1.1
[Categories]
cat1=B
cat2=C
[B]
ds1=u1
ds2=u2
[C]
ds1=u3
[u1]
type=WMS
title=same
url=http://u/1
Fav1=not a favourite
licenseKey=secret
fav1=roads
[u2]
title=Beta
[u3]
title=Gamma
)");
    corla::DataSourceTree tree;
    tree.Load(files.paths);
    ASSERT_EQ(tree.rowCount(), 3);
    EXPECT_EQ(tree.data(tree.index(0, 0)).toString(), "A");
    EXPECT_EQ(tree.data(tree.index(1, 0)).toString(), "B");
    EXPECT_EQ(tree.data(tree.index(2, 0)).toString(), "C");
    // Sorted without case; a later-loaded equal title goes above.
    EXPECT_EQ(Titles(tree, 1), (QStringList{"Beta", "same", "Same", "zeta"}));
    EXPECT_EQ(SourceAt(tree, 0, 0).url, "http://h/a");
    EXPECT_EQ(SourceAt(tree, 1, 3).url, "http://h/z?");
    const corla::DataSource user = SourceAt(tree, 1, 1);
    // Row 1 is "same" from the user file and row 2 is "Same" from the shipped one; the file a
    // source came from decides whether it can be edited.
    EXPECT_TRUE(user.userEditable);
    EXPECT_FALSE(SourceAt(tree, 1, 2).userEditable);
    // Key names are matched with their case: fav1 is a favourite, while Fav1 is kept as an
    // ordinary parameter.
    EXPECT_EQ(user.favorites, (QSet<QString>{"roads"}));
    EXPECT_EQ(user.params.value("Fav1"), "not a favourite");
    EXPECT_EQ(user.params.value("licenseKey"), "secret");
    // The licenseKey entry stays among the parameters and does not fill the field of the same
    // name.
    EXPECT_TRUE(user.licenseKey.isEmpty());
    // A source without a type is still listed, with the type left empty.
    EXPECT_TRUE(SourceAt(tree, 1, 2).type.isEmpty());
}

// The key k is listed under both Favorites and Other. With version 1.1 both rows keep the key and
// its favourites. Without a version entry only the row under Favorites does, and the other gets a
// new key and no favourites.
TEST(CatalogueFiles, VersionDecidesWhereFavouritesCount)
{
    const char* shipped = "[Categories]\ncat1=X\n";
    for (const char* version : {"", "SourceTreeVersion=1.1"}) {
        SCOPED_TRACE(*version ? "1.1" : "1.0");
        const std::string user = std::string("[Corla]\n") + version + R"(
[Categories]
cat1=Favorites
cat2=Other
[Favorites]
ds1=k
[Other]
ds1=k
[k]
type=WMS
title=T
fav1=a
fav2=b
)";
        Files files(shipped, user.c_str());
        corla::DataSourceTree tree;
        tree.Load(files.paths);
        // The shipped category X takes row 0, so the user's Favorites and Other are rows 1 and 2.
        const corla::DataSource favourites = SourceAt(tree, 1, 0);
        const corla::DataSource other = SourceAt(tree, 2, 0);
        EXPECT_EQ(favourites.key, "k");
        EXPECT_EQ(favourites.favorites, (QSet<QString>{"a", "b"}));
        if (*version) {
            EXPECT_EQ(other.key, "k");
            EXPECT_EQ(other.favorites, favourites.favorites);
        } else {
            EXPECT_NE(other.key, "k");
            EXPECT_EQ(other.key.size(), 36);
            EXPECT_TRUE(other.favorites.isEmpty());
        }
    }
}

TEST(CatalogueFiles, MissingAndOddEntries)
{
    {
        Files files("", nullptr);
        QFile::remove(files.paths.shipped);
        corla::DataSourceTree tree;
        // A plain try block is used because the message is checked too: it must be the path of the
        // absent file.
        try {
            tree.Load(files.paths);
            ADD_FAILURE() << "no exception";
        } catch (const corla::FileNotFound& e) {
            EXPECT_EQ(e.message.ToUtf8(), files.paths.shipped.toStdString());
        }
        // A failed load leaves the tree without rows.
        EXPECT_EQ(tree.rowCount(), 0);
    }
    // An empty category value ends the list; an empty source key names no
    // group; a missing user file is no error.
    Files files("[Categories]\ncat1=A\ncat2=\ncat3=B\n[A]\nds1=\nds2=s\n[s]\ntitle=S\n", nullptr);
    corla::DataSourceTree tree;
    tree.Load(files.paths);
    ASSERT_EQ(tree.rowCount(), 1);
    // Unlike an empty category, an empty source key does not end its list: ds1 is skipped and ds2
    // is still read.
    EXPECT_EQ(Titles(tree, 0), QStringList{"S"});
}

// Covers two user sources, one whose layers were fetched before saving and one never opened. The
// first must save the changed favourites, and the second must keep what its file said.
TEST(CatalogueFiles, SaveKeepsUserSourcesFavouritesAndStoredParams)
{
    Files files("[Categories]\ncat1=Shipped\n[Shipped]\nds1=ship\n[ship]\ntype=WMS\ntitle=Ship\n",
                R"(
[Corla]
SourceTreeVersion=1.1
[Categories]
cat1=Shipped
cat2=Mine
[Shipped]
ds1=fetched
[Mine]
ds1=unfetched
[fetched]
type=WMS
title=Fetched
url=http://127.0.0.1/f
fav1=keep
fav2=drop
fav3=offline
[unfetched]
type=WMS
title=Unfetched
url=http://127.0.0.1/u
fav1=x
fav2=y
style=dark
)");
    corla::DataSourceTree tree;
    tree.Load(files.paths);
    // Fetch "Fetched" (the server no longer offers "offline"), then the user drops "drop".
    const QModelIndex shipped = tree.index(0, 0);
    ASSERT_EQ(tree.data(tree.index(0, 0, shipped)).toString(), "Fetched");
    tree.fetchMore(tree.index(0, 0, shipped));
    tree.OnResponseLayers("http://127.0.0.1/f", "WMS",
                          {QVariantMap{{"name", "keep"}}, QVariantMap{{"name", "drop"}}, QVariantMap{{"name", "new"}}});
    auto node = tree.TopLevelNodes()[0]->children[0];
    // value() returns a copy, so the changed source has to be put back into the node, or the save
    // would still write "drop".
    auto source = node->value.value<corla::DataSource>();
    source.favorites.remove("drop");
    node->value = QVariant::fromValue(source);
    tree.SaveUserCatalogue(files.paths.user);

    QSettings saved(files.paths.user, QSettings::IniFormat);
    EXPECT_EQ(saved.value("Corla/SourceTreeVersion").toString(), "1.1");
    EXPECT_EQ(saved.value("Categories/cat1").toString(), "Shipped");
    EXPECT_EQ(saved.value("Categories/cat2").toString(), "Mine");
    saved.beginGroup("Shipped");
    // Had the shipped source been written as well, the group would also hold ds2.
    EXPECT_EQ(saved.childKeys(), QStringList{"ds1"});  // the shipped source is never written
    saved.endGroup();
    EXPECT_EQ(saved.value("Shipped/ds1").toString(), "fetched");

    corla::DataSourceTree again;
    again.Load(files.paths);
    const auto fetched = SourceAt(again, 0, 0);
    EXPECT_EQ(fetched.title, "Fetched");
    // "offline" survives although the server's answer lacked it, because only the user's own
    // removal counts. "new" was listed but never chosen.
    EXPECT_EQ(fetched.favorites, (QSet<QString>{"keep", "offline"}));
    const auto unfetched = SourceAt(again, 1, 0);
    EXPECT_EQ(unfetched.favorites, (QSet<QString>{"x", "y"}));
    EXPECT_EQ(unfetched.params.value("style"), "dark");
    EXPECT_EQ(SourceAt(again, 0, 1).title, "Ship");
    EXPECT_FALSE(SourceAt(again, 0, 1).userEditable);
}

TEST(CatalogueFiles, ViewStateReopensCategoriesByTheStartOfTheirName)
{
    corla_test::EnsureGui();
    Files files("[Categories]\ncat1=Roads\ncat2=Road maps\ncat3=Rivers\n", nullptr);
    corla::DataSourceTree tree;
    tree.Load(files.paths);
    QTreeView view;
    view.setModel(&tree);
    // The width is set by hand so that it can be recognised when the second view restores it.
    view.header()->resizeSection(0, 321);
    view.expand(tree.index(2, 0));
    corla::SaveTreeViewState(&view, files.paths.user);
    QSettings saved(files.paths.user, QSettings::IniFormat);
    EXPECT_EQ(saved.value("viewstate/ExpandedItems").toStringList(), QStringList{"Rivers"});

    // "road" starts two names: only the first in row order opens.
    saved.setValue("viewstate/ExpandedItems", QStringList{"road", "nothing"});
    // Puts the edited list into the file now, before RestoreTreeViewState reads it.
    saved.sync();
    // A new view starts with everything collapsed, so whatever is open afterwards was opened by
    // the restore.
    QTreeView restored;
    restored.setModel(&tree);
    corla::RestoreTreeViewState(&restored, files.paths.user);
    // The comparison ignores case: "road" fits Roads in row 0 and Road maps in row 1. "nothing"
    // fits no category and has no effect.
    EXPECT_TRUE(restored.isExpanded(tree.index(0, 0)));
    EXPECT_FALSE(restored.isExpanded(tree.index(1, 0)));
    EXPECT_FALSE(restored.isExpanded(tree.index(2, 0)));
    EXPECT_EQ(restored.header()->sectionSize(0), 321);
}

TEST(CatalogueFiles, ShippedCatalogueLoads)
{
    corla::DataSourceTree tree;
    // The temporary directory lives until the end of this statement, so none.ini has an existing
    // parent but is itself absent, and only the shipped catalogue contributes rows.
    tree.Load({CORLA_SHIPPED_CATALOGUE, QTemporaryDir().path() + "/none.ini"});
    ASSERT_GE(tree.rowCount(), 2);
    EXPECT_GE(tree.rowCount(tree.index(0, 0)), 1);
    EXPECT_EQ(SourceAt(tree, 0, 0).type, "WMS");
}

}  // namespace

namespace {

// Opens the first source of category `category` and lists the given layers.
QModelIndex ListLayers(corla::DataSourceTree& tree, int category, const QString& url, std::initializer_list<const char*> names)
{
    const QModelIndex source = tree.index(0, 0, tree.index(category, 0));
    // Comes before the answer below, in the order a view would cause: first the request for rows,
    // then the layers.
    tree.fetchMore(source);
    QVariantList layers;
    // The title is the name in upper case, so a test can tell which of the two it got: "a" has the
    // title "A".
    for (const char* name : names) layers.push_back(QVariantMap{{"name", name}, {"title", QString(name).toUpper()}});
    tree.OnResponseLayers(url, "WMS", layers);
    return source;
}

const char* const kShippedMaps = R"(
[Corla]
SourceTreeVersion=1.1
[Categories]
cat1=Maps
[Maps]
ds1=roads
[roads]
type=WMS
title=Roads
url=http://127.0.0.1/roads
fav1=a
fav2=b
)";

TEST(Favorites, FirstFavouriteCreatesTheCopyAndTheLastRemovesIt)
{
    Files files(kShippedMaps, "[Categories]\ncat1=Favorites\n");
    corla::DataSourceTree tree;
    tree.Load(files.paths);
    // Checks the model's signals and indexes at each change from here on. In this mode it reports
    // problems as warnings and does not fail the test.
    QAbstractItemModelTester tester(&tree, QAbstractItemModelTester::FailureReportingMode::Warning);
    ASSERT_EQ(tree.data(tree.index(1, 0)).toString(), "Favorites");
    const QModelIndex roads = ListLayers(tree, 0, "http://127.0.0.1/roads", {"a", "b", "c"});
    // Three layers arrive but only two become rows: the source stores favourites a and b, and c is
    // not among them.
    ASSERT_EQ(tree.rowCount(roads), 2);

    ASSERT_TRUE(tree.AddToFavorites(tree.index(0, 0, roads)));
    ASSERT_TRUE(tree.AddToFavorites(tree.index(1, 0, roads)));
    const auto favorites = tree.TopLevelNodes()[1];
    // The second layer joined the copy made for the first, so there is one copy with two
    // favourites.
    ASSERT_EQ(favorites->children.size(), 1u);
    const auto copy = favorites->children[0]->value.value<corla::DataSource>();
    EXPECT_EQ(copy.title, "Roads");
    EXPECT_EQ(copy.url, "http://127.0.0.1/roads");
    EXPECT_TRUE(copy.userEditable);
    // Sources are stored in INI groups named by their key, so a copy that kept "roads" would share
    // the shipped source's group.
    EXPECT_NE(copy.key, "roads");
    EXPECT_EQ(copy.favorites, (QSet<QString>{"a", "b"}));
    ASSERT_EQ(favorites->children[0]->children.size(), 2u);
    EXPECT_TRUE(favorites->children[0]->children[1]->value.value<corla::Layer>().favorite);

    // Kept across a restart.
    tree.SaveUserCatalogue(files.paths.user);
    corla::DataSourceTree again;
    again.Load(files.paths);
    ASSERT_EQ(again.TopLevelNodes()[1]->children.size(), 1u);
    EXPECT_EQ(SourceAt(again, 1, 0).favorites, (QSet<QString>{"a", "b"}));
    EXPECT_EQ(SourceAt(again, 1, 0).key, copy.key);

    // Removing one of two leaves the copy; removing the last removes it.
    const QModelIndex copyRow = tree.index(0, 0, tree.index(1, 0));
    // The returned index is the one to go on with: the copy while favourites remain, or the
    // Favorites category once the copy is gone. Here {a, b} becomes {b}, and the next removal
    // empties the category.
    QModelIndex refreshed = tree.RemoveFromFavorites(tree.index(0, 0, copyRow));
    EXPECT_EQ(refreshed, tree.index(0, 0, tree.index(1, 0)));
    EXPECT_EQ(tree.rowCount(refreshed), 1);
    EXPECT_EQ(SourceAt(tree, 1, 0).favorites, (QSet<QString>{"b"}));
    refreshed = tree.RemoveFromFavorites(tree.index(0, 0, refreshed));
    EXPECT_EQ(refreshed, tree.index(1, 0));
    EXPECT_EQ(tree.rowCount(refreshed), 0);
    EXPECT_EQ(SourceAt(tree, 0, 0).favorites, (QSet<QString>{"a", "b"}));  // the original is untouched

    // Row 0 at the top level is a category, and only a layer can become a favourite.
    EXPECT_THROW(tree.AddToFavorites(tree.index(0, 0)), shr::InternalErrorException);
}

TEST(Favorites, NothingHappensWithoutAFavoritesCategory)
{
    Files files(kShippedMaps, nullptr);
    corla::DataSourceTree tree;
    tree.Load(files.paths);
    const QModelIndex roads = ListLayers(tree, 0, "http://127.0.0.1/roads", {"a"});
    // The spy is created after the layers are listed, so their insertion is not counted.
    QSignalSpy inserts(&tree, &QAbstractItemModel::rowsInserted);
    EXPECT_FALSE(tree.AddToFavorites(tree.index(0, 0, roads)));
    EXPECT_EQ(inserts.count(), 0);
    EXPECT_EQ(tree.rowCount(), 1);
}

TEST(CatalogueMenu, ActionsPerRowKindAndTheClipboardText)
{
    using A = corla::CatalogueAction;
    Files files(R"(
[Corla]
SourceTreeVersion=1.1
[Categories]
cat1=Maps
[Maps]
ds1=roads
ds2=local
[roads]
type=WMS
title=Roads
url=http://127.0.0.1/roads
[local]
type=Image
title=Zed local
)",
                "[Categories]\ncat1=Mine\n[Mine]\nds1=mine\n[mine]\ntype=WMS\ntitle=Mine\nurl=http://h/m\n");
    corla::DataSourceTree tree;
    tree.Load(files.paths);
    ASSERT_EQ(tree.data(tree.index(0, 0)).toString(), "Maps");
    const QModelIndex maps = tree.index(0, 0);
    // Sources are sorted by title, which puts Roads in row 0 and Zed local in row 1.
    const QModelIndex local = tree.index(1, 0, maps);
    const QModelIndex roads = ListLayers(tree, 0, "http://127.0.0.1/roads", {"a"});
    ASSERT_EQ(tree.data(roads).toString(), "Roads");
    const QModelIndex mine = tree.index(0, 0, tree.index(1, 0));
    const QModelIndex layer = tree.index(0, 0, roads);

    EXPECT_EQ(corla::CatalogueActionsFor(tree, QModelIndex()), QVector<A>{});
    EXPECT_EQ(corla::CatalogueActionsFor(tree, maps), QVector<A>{A::Add});
    EXPECT_EQ(corla::CatalogueActionsFor(tree, local), QVector<A>{A::View});
    // Shipped sources can only be viewed, while the user's own below can be edited and deleted.
    // The server actions appear for the WMS sources but not for the Image one.
    EXPECT_EQ(corla::CatalogueActionsFor(tree, roads), (QVector<A>{A::View, A::InfoDataSource, A::Reload}));
    EXPECT_EQ(corla::CatalogueActionsFor(tree, mine), (QVector<A>{A::Edit, A::Delete, A::InfoDataSource, A::Reload}));
    EXPECT_EQ(corla::CatalogueActionsFor(tree, layer), (QVector<A>{A::InfoLayer, A::CopyToClipboard, A::AddFavorite}));
    EXPECT_EQ(corla::CatalogueActionText(A::CopyToClipboard), "Copy to Clipboard");

    // One line each for the source's title, its address, the layer's title and the layer's name. A
    // row that is no layer throws.
    EXPECT_EQ(corla::LayerClipboardText(tree, layer), "Roads\nhttp://127.0.0.1/roads\nA\na");
    EXPECT_THROW(corla::LayerClipboardText(tree, roads), shr::InternalErrorException);
}

}  // namespace
