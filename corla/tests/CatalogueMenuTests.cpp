// The catalogue's context menu on a tree view over the real model: the
// menu per row, adding and editing through the wizard (tested against the
// loopback MapServer), deleting with the view state kept, favourites, the
// clipboard, a reload that clears the preview page's caches, and the user
// catalogue file afterwards.
#include "CatalogueMenu.h"
#include "CorlaTestSupport.h"
#include "DataSourceAddEditPage.h"
#include "DataSourceTree.h"
#include "DataSourceWizard.h"
#include "DialogStandIn.h"
#include "InfoLayerDlg.h"
#include "LoopbackWms.h"
#include "PageLogging.h"
#include "PageResources.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QWebFrame>

#include <gtest/gtest.h>

namespace {

using corla_test::LoopbackWms;

// ASSERT_TRUE returns from the function it stands in, which must be void. A failure is recorded
// and skips the write, but the caller carries on.
void WriteFile(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

// A catalogue of a shipped category "Maps" (a read-only source without an
// address) and the user's "Favorites", "Mine" (one source at `url`, with a
// stored parameter) and "Other" (empty).
struct Catalogue {
    // Members are destroyed from the last to the first: the menu goes before the parent, the
    // parent deletes the view, and the model outlives both. Moving the model below them would
    // leave the view and the menu pointing at a destroyed model.
    QTemporaryDir dir;
    corla::CatalogueFiles files{dir.path() + "/corla.ini", dir.path() + "/user/Corla.ini"};
    corla::DataSourceTree model;
    QWidget parent;
    QTreeView* view = new QTreeView(&parent);
    std::unique_ptr<corla::CatalogueMenu> menu;
    QString url;

    explicit Catalogue(const QString& url, bool favorites = true, QWebPage* preview = nullptr) : url(url)
    {
        corla_test::EnsureGui();
        WriteFile(files.shipped, "[Corla]\nSourceTreeVersion=1.1\n[Categories]\ncat1=Maps\n[Maps]\nds1=local\n"
                                 "[local]\ntype=WMS\ntitle=Local\n");
        // Both markers are filled by a single arg call, so a percent sign in the address cannot be
        // mistaken for a marker in a second pass.
        WriteFile(files.user, QStringLiteral("[Corla]\nSourceTreeVersion=1.1\n[Categories]\n%1cat2=Mine\ncat3=Other\n"
                                             "[Mine]\nds1=mine\n[mine]\ntype=WMS\ntitle=Server\nurl=%2\nstyle=dark\n")
                                  .arg(favorites ? "cat1=Favorites\n" : "", url));
        model.Load(files);
        view->setModel(&model);
        parent.resize(600, 400);
        view->resize(600, 400);
        parent.show();
        menu = std::make_unique<corla::CatalogueMenu>(view, &model, preview, &parent, nullptr, files.user);
    }

    // The row is looked up by title on each call. Callers should ask again after rows were added
    // or removed rather than keep an old index.
    QModelIndex Category(const char* title) const
    {
        return model.index(model.FindByTitle(QString::fromUtf8(title), nullptr).second, 0);
    }
    // Row 0 of "Mine" stays "Server" even after a source is added, because the new one is appended
    // below it. Only a fresh load sorts them by title.
    QModelIndex Source() const { return model.index(0, 0, Category("Mine")); }
    // Opens the source and lists the server's layers "grey" and "roads".
    void ListLayers()
    {
        // The category is opened first so that the source is a visible row. Expanding the source
        // makes the view ask the model for its layers, and the answer below then fills them in.
        view->expand(Category("Mine"));
        view->expand(Source());
        model.OnResponseLayers(url, "WMS",
                               {QVariantMap{{"name", "grey"}, {"title", "Grey ramp"}},
                                QVariantMap{{"name", "roads"}, {"title", "Roads"}, {"abstract", "Two roads."}}});
    }
    QModelIndex Layer(const QModelIndex& source, int row) const { return model.index(row, 0, source); }

    // The current row decides what the menu offers; the position passed is the same for every row.
    // The menu does not block, so its entries can be read while it is open, and it is hidden
    // before the next call. With no open menu the list is empty.
    QStringList MenuFor(const QModelIndex& index)
    {
        view->setCurrentIndex(index);
        menu->showTreeContextMenu(QPoint(4, 4));
        QStringList texts;
        if (QMenu* open = menu->OpenMenu()) {
            for (QAction* action : open->actions()) texts << action->text();
            open->hide();
        }
        return texts;
    }
    // Fires the action on the given row without opening the menu. If the action opens a modal
    // dialog, an Answers object has to exist already, or nothing would close the dialog.
    void Trigger(const QModelIndex& index, corla::CatalogueAction action)
    {
        view->setCurrentIndex(index);
        menu->Action(action)->trigger();
    }
    corla::DataSource SourceAt(const QModelIndex& index) const
    {
        return model.data(index, Qt::UserRole).value<corla::DataSource>();
    }
};

// Answers the question boxes with Yes or No, and fills and finishes a wizard.
struct Answers {
    bool yes = true;
    QString title, address;
    std::vector<QString> seenWizards;  // window titles
    // Becomes null when the wizard is deleted, so a later wizard at the same address still counts
    // as a new one.
    QPointer<QWizard> lastWizard;
    QStringList layerRows;             // of a layer information window
    // Declared last, so that it is destroyed first and cannot call Answer on members already gone.
    // The lambda holds this object's address, so an Answers must not be copied or moved.
    corla_test::BoxAnswerer answerer{[this](QDialog* d) { Answer(d); }};

    // Can be called several times for the same wizard. The first call fills the address page and
    // moves on; later ones do nothing until Finish is enabled, and then click it.
    void Answer(QDialog* d)
    {
        if (auto* box = qobject_cast<QMessageBox*>(d)) return box->done(yes ? QMessageBox::Yes : QMessageBox::No);
        if (auto* info = qobject_cast<corla::InfoLayerDlg*>(d)) {
            // Collects the labels of the first column only, not the values beside them.
            for (int r = 0; r < info->Table()->rowCount(); ++r) layerRows << info->Table()->item(r, 0)->text();
            return info->accept();
        }
        auto* wizard = qobject_cast<corla::DataSourceWizard*>(d);
        // An unexpected dialog is closed rather than left open, which would block the test.
        if (!wizard) return d->reject();
        // Records each wizard once, however often it is visited.
        if (wizard != lastWizard) seenWizards.push_back(wizard->windowTitle());
        lastWizard = wizard;
        // A view or the server information only shows.
        if (wizard->windowTitle() == "View Data Source" || wizard->windowTitle() == "Server Information")
            return wizard->reject();
        if (wizard->currentId() == corla::DataSourceWizard::AddEditPageId) {
            // An empty title or address leaves the field as the wizard filled it, which is how a
            // test edits just one of the two.
            if (!title.isEmpty()) wizard->AddEditUi().nameLineEdit->setText(title);
            if (!address.isEmpty()) wizard->AddEditUi().uRLLineEdit->setText(address);
            wizard->next();
        } else if (wizard->button(QWizard::FinishButton)->isEnabled()) {
            wizard->button(QWizard::FinishButton)->click();
        }
    }
};

class CatalogueMenuTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Catalogue has a QWidget member that is built before its constructor body runs, so the
        // call there would come too late for it.
        corla_test::EnsureGui();
        // A fatal failure in SetUp keeps the test body from running, so a server that did not
        // start is reported once, with its own error text.
        ASSERT_TRUE(wms.Error().isEmpty()) << wms.Error().toStdString();
    }
    // One server is shared by all tests of this class.
    const LoopbackWms& wms = LoopbackWms::Shared();
};

TEST_F(CatalogueMenuTest, MenuOffersTheActionsOfTheCurrentRow)
{
    Catalogue c(wms.MapServerUrl());
    c.ListLayers();
    EXPECT_TRUE(c.MenuFor(QModelIndex()).isEmpty());
    EXPECT_EQ(c.MenuFor(c.Category("Maps")), QStringList{"Add..."});
    EXPECT_EQ(c.MenuFor(c.model.index(0, 0, c.Category("Maps"))), QStringList{"View..."});
    EXPECT_EQ(c.MenuFor(c.Source()), (QStringList{"Edit...", "Delete", "Info...", "Reload"}));
    EXPECT_EQ(c.MenuFor(c.Layer(c.Source(), 0)), (QStringList{"Info...", "Copy to Clipboard", "Add Favorite"}));
    c.Trigger(c.Layer(c.Source(), 0), corla::CatalogueAction::AddFavorite);
    const QModelIndex copy = c.model.index(0, 0, c.Category("Favorites"));
    // The same layer offers removal here because its source is the copy under Favorites.
    EXPECT_EQ(c.MenuFor(c.Layer(copy, 0)), (QStringList{"Info...", "Copy to Clipboard", "Remove Favorite"}));
    // The ten actions sit on the tree.
    EXPECT_EQ(c.view->actions().size(), 10);
    EXPECT_EQ(c.view->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST_F(CatalogueMenuTest, FavouritesComeAndGoWithTheirCopy)
{
    Catalogue c(wms.MapServerUrl());
    c.ListLayers();
    Answers answers;
    const QModelIndex favorites = c.Category("Favorites");
    c.Trigger(c.Layer(c.Source(), 0), corla::CatalogueAction::AddFavorite);
    c.Trigger(c.Layer(c.Source(), 1), corla::CatalogueAction::AddFavorite);
    // Both layers belong to the same source, so they share one copy.
    ASSERT_EQ(c.model.rowCount(favorites), 1);
    const QModelIndex copy = c.model.index(0, 0, favorites);
    const corla::DataSource copied = c.SourceAt(copy);
    EXPECT_EQ(copied.title, "Server");
    EXPECT_NE(copied.key, c.SourceAt(c.Source()).key);
    EXPECT_EQ(copied.favorites, (QSet<QString>{"grey", "roads"}));
    // Adding a favourite also opens the category, so that the copy can be seen.
    EXPECT_TRUE(c.view->isExpanded(favorites));

    // No keeps the favourite; Yes removes it, and the last one its copy too.
    answers.yes = false;
    // The question is answered with No here, so both layers must still be in the copy.
    c.Trigger(c.Layer(copy, 1), corla::CatalogueAction::RemoveFavorite);
    EXPECT_EQ(c.model.rowCount(copy), 2);
    answers.yes = true;
    c.Trigger(c.Layer(copy, 1), corla::CatalogueAction::RemoveFavorite);
    // The copy is looked up again from here on, because a removal may replace its row and the
    // index taken earlier can no longer be relied on.
    ASSERT_EQ(c.model.rowCount(c.Category("Favorites")), 1);
    EXPECT_EQ(c.SourceAt(c.model.index(0, 0, c.Category("Favorites"))).favorites, QSet<QString>{"grey"});
    c.Trigger(c.Layer(c.model.index(0, 0, c.Category("Favorites")), 0), corla::CatalogueAction::RemoveFavorite);
    EXPECT_EQ(c.model.rowCount(c.Category("Favorites")), 0);
    // Removing the last favourite must not close the categories that were open, even though
    // Favorites is now empty.
    EXPECT_TRUE(c.view->isExpanded(c.Category("Favorites")));
    EXPECT_TRUE(c.view->isExpanded(c.Category("Mine")));

    // Without a "Favorites" category nothing changes.
    Catalogue plain(wms.MapServerUrl(), false);
    plain.ListLayers();
    const int rows = plain.model.rowCount();
    plain.Trigger(plain.Layer(plain.Source(), 0), corla::CatalogueAction::AddFavorite);
    EXPECT_EQ(plain.model.rowCount(), rows);
    EXPECT_FALSE(plain.Layer(plain.Source(), 0).data(Qt::UserRole).value<corla::Layer>().favorite);
}

TEST_F(CatalogueMenuTest, LayerNamesGoToTheClipboardAndItsInformationToItsWindow)
{
    Catalogue c(wms.MapServerUrl());
    c.ListLayers();
    Answers answers;
    c.Trigger(c.Layer(c.Source(), 1), corla::CatalogueAction::CopyToClipboard);
    // Source title, address, layer title and layer name, one to a line.
    EXPECT_EQ(QApplication::clipboard()->text(), "Server\n" + wms.MapServerUrl() + "\nRoads\nroads");
    c.Trigger(c.Layer(c.Source(), 1), corla::CatalogueAction::InfoLayer);
    // Row 1 is "roads", the layer that was listed with an abstract.
    EXPECT_EQ(answers.layerRows, (QStringList{"Title:", "Name:", "Description:"}));
}

TEST_F(CatalogueMenuTest, AddEditAndDeleteThroughTheWizardReachTheUserFile)
{
    Catalogue c(wms.MapServerUrl());
    c.ListLayers();
    // Gives Favorites a copy to edit further down, with "grey" as its only favourite.
    c.Trigger(c.Layer(c.Source(), 0), corla::CatalogueAction::AddFavorite);
    Answers answers;

    // A second source in "Mine" becomes current; so does the only one of "Other".
    answers.title = "Added";
    // The two extra parameters are typed on purpose: the page removes them, so the stored address
    // checked below is the bare one.
    answers.address = wms.MapServerUrl("merc") + "&SERVICE=WMS&REQUEST=GetCapabilities";
    c.Trigger(c.Category("Mine"), corla::CatalogueAction::Add);
    ASSERT_EQ(c.model.rowCount(c.Category("Mine")), 2);
    // The new source is appended, so it stands in row 1 below "Server".
    const QModelIndex added = c.model.index(1, 0, c.Category("Mine"));
    EXPECT_EQ(c.view->currentIndex(), added);
    EXPECT_EQ(c.SourceAt(added).title, "Added");
    EXPECT_EQ(c.SourceAt(added).url, wms.MapServerUrl("merc"));
    // Only the title changes; the address from the first addition is used again.
    answers.title = "Lone";
    c.Trigger(c.Category("Other"), corla::CatalogueAction::Add);
    ASSERT_EQ(c.model.rowCount(c.Category("Other")), 1);
    EXPECT_EQ(c.view->currentIndex(), c.model.index(0, 0, c.Category("Other")));
    // Kept so that, after the source is deleted, the saved file can be searched for its group.
    const QString loneKey = c.SourceAt(c.model.index(0, 0, c.Category("Other"))).key;
    EXPECT_NE(loneKey, c.SourceAt(added).key);

    // An edit of the favourites' copy keeps its key and favourites.
    const QModelIndex copy = c.model.index(0, 0, c.Category("Favorites"));
    const corla::DataSource before = c.SourceAt(copy);
    answers.title = "Edited";
    // With no address to type, the wizard keeps the one it was opened with, and the server stays
    // the same.
    answers.address.clear();
    c.Trigger(copy, corla::CatalogueAction::Edit);
    const corla::DataSource after = c.SourceAt(c.model.index(0, 0, c.Category("Favorites")));
    EXPECT_EQ(after.title, "Edited");
    EXPECT_EQ(after.key, before.key);
    EXPECT_EQ(after.favorites, QSet<QString>{"grey"});
    EXPECT_EQ(c.view->currentIndex(), c.model.index(0, 0, c.Category("Favorites")));
    EXPECT_EQ(c.model.rowCount(c.view->currentIndex()), 1);  // the same server: its layers stay
    // A new address drops the old server's layers.
    const QModelIndex server = c.Source();
    ASSERT_EQ(c.SourceAt(server).title, "Server");
    ASSERT_TRUE(c.model.IsLayer(c.model.index(0, 0, server)));
    // Now the title is left alone and only the address changes.
    answers.title.clear();
    answers.address = wms.MapServerUrl("merc");
    c.Trigger(server, corla::CatalogueAction::Edit);
    EXPECT_EQ(c.SourceAt(server).url, wms.MapServerUrl("merc"));
    EXPECT_FALSE(c.model.IsLayer(c.model.index(0, 0, server)));

    // Deleting keeps the open categories open; No deletes nothing.
    c.view->collapse(c.Category("Maps"));
    answers.yes = false;
    c.Trigger(c.model.index(0, 0, c.Category("Other")), corla::CatalogueAction::Delete);
    EXPECT_EQ(c.model.rowCount(c.Category("Other")), 1);
    answers.yes = true;
    c.Trigger(c.model.index(0, 0, c.Category("Other")), corla::CatalogueAction::Delete);
    EXPECT_EQ(c.model.rowCount(c.Category("Other")), 0);
    EXPECT_TRUE(c.view->isExpanded(c.Category("Mine")));
    EXPECT_TRUE(c.view->isExpanded(c.Category("Favorites")));
    EXPECT_FALSE(c.view->isExpanded(c.Category("Maps")));
    // The read-only source is only viewed; its server's information is shown.
    c.Trigger(c.model.index(0, 0, c.Category("Maps")), corla::CatalogueAction::View);
    c.Trigger(c.Source(), corla::CatalogueAction::InfoDataSource);
    // Two additions, two edits, one view and one server information, in the order triggered. The
    // delete questions are message boxes and do not appear.
    EXPECT_EQ(answers.seenWizards, (std::vector<QString>{"Add Data Source", "Add Data Source", "Edit Data Source", "Edit Data Source",
                                                         "View Data Source", "Server Information"}));

    c.model.SaveUserCatalogue(c.files.user);
    // Loads both files into a new tree, so the checks below see only what was really saved.
    corla::DataSourceTree again;
    again.Load(c.files);
    auto titles = [&](const char* category) {
        QStringList list;
        // A null parent searches the categories; a category node passed instead searches its
        // sources, as done for "Server" below.
        const auto found = again.FindByTitle(QString::fromUtf8(category), nullptr).first;
        for (const auto& child : found->children) list << child->value.value<corla::DataSource>().title;
        return list;
    };
    // In the running tree "Added" stood second; loading sorts by title and puts it first.
    EXPECT_EQ(titles("Mine"), (QStringList{"Added", "Server"}));
    EXPECT_EQ(again.FindByTitle("Server", again.FindByTitle("Mine", nullptr).first.get())
                  .first->value.value<corla::DataSource>().url,
              wms.MapServerUrl("merc"));
    EXPECT_EQ(titles("Favorites"), QStringList{"Edited"});
    EXPECT_TRUE(titles("Other").isEmpty());
    const auto favorites = again.FindByTitle("Favorites", nullptr).first;
    const corla::DataSource stored = favorites->children.at(0)->value.value<corla::DataSource>();
    EXPECT_EQ(stored.key, before.key);
    EXPECT_EQ(stored.favorites, QSet<QString>{"grey"});
    QSettings file(c.files.user, QSettings::IniFormat);
    // Deleting a source must also remove its own group, not just its entry in the category.
    EXPECT_FALSE(file.childGroups().contains(loneKey));
    // The source was edited through the wizard, yet keeps its key "mine" and the extra parameter
    // from the original file.
    EXPECT_EQ(file.value("mine/style").toString(), "dark");
}

TEST_F(CatalogueMenuTest, ReloadClearsThePreviewPagesCachesAndAsksTheServerAgain)
{
    // Comes before the load below, because preview.html is read from the compiled-in resources.
    corla::InitPageResources();
    QPlainTextEdit log;
    corla::WebPage page(&log);
    // Wraps the page's own network manager and writes each request to the log, which is where
    // requests() counts them.
    page.setNetworkAccessManager(new corla::NetworkManagerLogger(&log, page.networkAccessManager(), &page));
    corla_test::DialogStandIn dialog;
    QWebFrame* frame = page.mainFrame();
    // The signal is sent each time the page's window object is rebuilt. It has to be connected
    // before the load, or the page's scripts would not find the corla object.
    QObject::connect(frame, &QWebFrame::javaScriptWindowObjectCleared, frame,
                     [&] { frame->addToJavaScriptWindowObject(QStringLiteral("corla"), &dialog); });
    frame->load(QUrl(QStringLiteral("qrc:///QtTest/html/preview.html")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.previewLoaded > 0; }, 30000));
    // Nothing of earlier tests in the persistent cache.
    frame->evaluateJavaScript(QStringLiteral("localStorage.clear(); corlaRequestConnectCorla();"));

    // The page is passed to the menu so that Reload can reach its caches.
    Catalogue c(wms.MapServerUrl(), true, &page);
    c.view->expand(c.Category("Mine"));
    // The dialog's part: a source's layers are asked for through the page.
    QObject::connect(&c.model, &corla::DataSourceTree::RequestLayers, &dialog, [&](const corla::DataSource& ds) {
        emit dialog.RequestCorla(QVariantMap{{"url", ds.url}, {"service", ds.type}, {"request", "GetCapabilities"}});
    });
    // Only addresses starting with http are counted, so loading the page from resources adds
    // nothing.
    auto requests = [&] { return log.toPlainText().count(QStringLiteral(">>>: http")); };
    c.view->expand(c.Source());
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.responses.size() == 1; }, 60000));
    EXPECT_EQ(requests(), 1);
    // Asked again, the page answers from its cache.
    emit dialog.RequestCorla(QVariantMap{{"url", c.url}, {"service", "WMS"}, {"request", "GetCapabilities"}});
    // Checked without waiting: an answer from the cache arrives before the emit returns.
    EXPECT_EQ(dialog.responses.size(), 2u);
    EXPECT_EQ(requests(), 1);

    c.Trigger(c.Source(), corla::CatalogueAction::Reload);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.responses.size() == 3; }, 60000));
    // The count shows that the caches were cleared. A cached answer would also have made a third
    // response, but the number of requests would have stayed at 1.
    EXPECT_EQ(requests(), 2);
    EXPECT_TRUE(dialog.errors.empty());
    // The source was open before the reload and must be open again after it.
    EXPECT_TRUE(c.view->isExpanded(c.Source()));
}

}  // namespace
