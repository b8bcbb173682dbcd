// The program's windows as the user meets them through the main window:
// the report window with its own File and Edit menus, the splash over the
// main window, the modeless dialogs that stay above it while the user picks
// in the view, File Print Setup, the panes that View brings back and to the
// front, the Window menu's New Window and window list, and the Layer
// Formatter's option tree under the mouse; the help window with the pages
// that ship, and the looks of the bars and menus.
#include "MenuDriving.h"
#include "ProgramTestSupport.h"
#include "app/Help.h"
#include "app/PlotixApp.h"
#include "doc/DocDialogs.h"
#include "doc/PlotixDoc.h"
#include "doc/ProjectFile.h"
#include "doc/Tool.h"
#include "doc/ui/LayerFormatDlg.h"
#include "objects/DrawPolyline.h"
#include "view/DockLayerManager.h"
#include "view/MainFrm.h"
#include "view/PlotixView.h"
#include "view/ViewCommands.h"
#include "worksheet/WksLib.h"

#include <mfcwnd/AfxRes.h>
#include <mfcwnd/Frame.h>
#include <mfcwnd/Print.h>
#include <mfcwnd/WinApp.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Presenter.h>
#include <plotix_ui/SplashWnd.h>
#include <shrgui/TableCtl.h>
#include <plotix_test/ClippedText.h>
#include <plotix_test/ModalAnswer.h>
#include <plotix_test/RecordingPresenter.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeWidget>
#include <QWindow>
#include <QtTest/QTest>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using plotix_test::RecordingPresenter;
using program_test::MenuItem;
using program_test::OpenMenu;

// The splash that shows, as its class keeps it.
struct SplashProbe : plotix_ui::CSplashWnd {
    static QWidget* Widget() { return c_pSplashWnd ? c_pSplashWnd->GetWidget() : nullptr; }
};

class ProgramWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        plotix_err::SetMessagePresenter(&presenter);
        AfxSetCommandLine({u"plotix", u"--quiet"});
        // every event passes the application's pre-translation, as in the program
        app.InstallMessageFilter();
        ASSERT_TRUE(app.InitInstance());
        QCoreApplication::processEvents();
        doc = app.GetDoc(true);
        frame = app.GetMainFrame();
        ASSERT_NE(doc, nullptr);
        ASSERT_NE(frame, nullptr);
        main = qobject_cast<QMainWindow*>(frame->GetWidget());
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(main->isVisible());
    }
    void TearDown() override
    {
        program_test::DismissWindowsBesideMain();
        if (CPlotixDoc* open = app.GetDoc(true)) open->SetModifiedFlag(FALSE);
        app.ExitInstance();
        app.RemoveMessageFilter();
        plotix_err::SetMessagePresenter(nullptr);
    }
    // Chooses the item of the main window's menu as a click would.
    void Choose(const QString& menu, UINT id)
    {
        QAction* item = MenuItem(OpenMenu(main->menuBar(), menu), id);
        ASSERT_NE(item, nullptr) << menu.toStdString() << " " << id;
        ASSERT_TRUE(item->isEnabled()) << menu.toStdString() << " " << id;
        item->trigger();
        QCoreApplication::processEvents();
    }
    // The visible top-level windows beside the main window that are frames.
    std::vector<QMainWindow*> OtherFrames() const
    {
        std::vector<QMainWindow*> frames;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<QMainWindow*>(w); window && window != main && window->isVisible())
                frames.push_back(window);
        return frames;
    }
    // Whether the window stays above the main window: it is the main
    // window's transient.
    bool OwnedByMain(QWidget* w) const
    {
        return w && w->windowHandle() && main->windowHandle() &&
               w->windowHandle()->transientParent() == main->windowHandle();
    }

    RecordingPresenter presenter;
    CPlotixApp app;
    CPlotixDoc* doc = nullptr;
    CMainFrame* frame = nullptr;
    QMainWindow* main = nullptr;
};

std::vector<UINT> Commands(QMenu* menu)
{
    std::vector<UINT> ids;
    if (menu)
        for (QAction* action : menu->actions())
            if (UINT id = mfcwnd::ActionCommand(action)) ids.push_back(id);
    return ids;
}

QStringList Titles(QMenuBar* bar)
{
    QStringList titles;
    for (QAction* action : bar->actions()) titles << action->text();
    return titles;
}

TEST_F(ProgramWindows, AReportWindowHasItsFileAndEditMenus)
{
    program_test::AddCentredSquare(*doc);
    Choose(QStringLiteral("&Map"), ID_MAKE_REPORT);
    const std::vector<QMainWindow*> reports = OtherFrames();
    ASSERT_EQ(reports.size(), 1u);
    QMainWindow* report = reports.front();
    QMenuBar* bar = report->menuBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(Titles(bar), QStringList({"&File", "&Edit"}));
    EXPECT_EQ(Commands(OpenMenu(bar, QStringLiteral("&File"))),
              std::vector<UINT>({ID_FILE_CLOSE, ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_FILE_PRINT_SETUP, ID_FILE_PRINT}));
    QMenu* edit = OpenMenu(bar, QStringLiteral("&Edit"));
    EXPECT_EQ(Commands(edit), std::vector<UINT>({ID_EDIT_UNDO, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_EDIT_CLEAR,
                                                 ID_EDIT_FIND, ID_EDIT_REPEAT, ID_EDIT_REPLACE, ID_EDIT_SELECT_ALL}));

    // the report has text: Select All, after which Copy is there
    EXPECT_FALSE(MenuItem(edit, ID_EDIT_COPY)->isEnabled());
    ASSERT_TRUE(MenuItem(edit, ID_EDIT_SELECT_ALL)->isEnabled());
    MenuItem(edit, ID_EDIT_SELECT_ALL)->trigger();
    OpenMenu(bar, QStringLiteral("&Edit"));
    EXPECT_TRUE(MenuItem(edit, ID_EDIT_COPY)->isEnabled());

    // Find and Replace, which have no key, open the find window
    for (UINT id : {ID_EDIT_FIND, ID_EDIT_REPLACE}) {
        SCOPED_TRACE(id);
        OpenMenu(bar, QStringLiteral("&Edit"));
        MenuItem(edit, id)->trigger();
        auto* find = report->findChild<QDialog*>(QStringLiteral("findReplace"));
        ASSERT_NE(find, nullptr);
        EXPECT_TRUE(find->isVisible());
        find->hide();
    }

    // Page Setup, which has no key either, opens the page set-up over the report
    bool pageSetup = false;
    plotix_test::AnswerNextModal(false, [&](QDialog* dialog) {
        pageSetup = qobject_cast<QPageSetupDialog*>(dialog) && dialog->window()->parentWidget() == report;
    });
    QMenu* file = OpenMenu(bar, QStringLiteral("&File"));
    MenuItem(file, ID_FILE_PRINT_SETUP)->trigger();
    EXPECT_TRUE(pageSetup);

    // File Close closes the report, not the project
    OpenMenu(bar, QStringLiteral("&File"));
    MenuItem(file, ID_FILE_CLOSE)->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(OtherFrames().empty());
    EXPECT_EQ(app.GetDoc(true), doc);
    for (const CString& shown : presenter.texts) ADD_FAILURE() << shown.ToUtf8();
}

TEST_F(ProgramWindows, TheSplashShowsAboveTheMainWindowUntilTheFirstClick)
{
    ASSERT_TRUE(plotix_ui::CSplashWnd::IsSplashVisible());
    // the splash's own window, not any borderless top-level window that an
    // earlier case may have left showing
    QWidget* splash = SplashProbe::Widget();
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(OwnedByMain(splash));
    // over the main window (centred on it as it was made)
    EXPECT_TRUE(main->geometry().contains(splash->geometry()));

    // the first click only takes the splash away (it would take the first F1)
    if (plotix_ui::CSplashWnd::IsSplashVisible())
        QTest::mouseClick(main, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCoreApplication::processEvents();
    ASSERT_FALSE(plotix_ui::CSplashWnd::IsSplashVisible());
    EXPECT_FALSE(plotix_ui::CSplashWnd::IsSplashVisible());
    EXPECT_TRUE(main->isVisible());
}

// The visible top-level window of the title, or null.
QWidget* ShownWindow(const QString& title)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == title) return w;
    return nullptr;
}

// The modeless dialogs that take picks in the view (the image's colours,
// control points) stay above the main window while the user clicks there:
// the main window owns each of them, and each shows its texts whole. The
// colour tables show the captions of their columns above the cells.
TEST_F(ProgramWindows, ModelessDialogsStayAboveTheMainWindowWhileTheUserPicksInTheView)
{
    // the first click only takes the splash away
    if (plotix_ui::CSplashWnd::IsSplashVisible()) QTest::mouseClick(main, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // an image to pick from, imported as the user imports it and selected by a click
    {
        program_test::Answer open(program_test::IsFileDialog,
                                  program_test::PickFile(std::string(PLOTIX_IMPORT_FIXTURES) + "/utm.tif"));
        ASSERT_TRUE(program_test::Choose({"File", "Import..."}));
        ASSERT_TRUE(open.Seen());
    }
    ASSERT_TRUE(program_test::Choose({"View", "Full Extents"}));
    CPlotixView* view = app.GetView(true);
    ASSERT_NE(view, nullptr);
    CDrawObject* image = doc->m_DispList.GetFirstObject();
    ASSERT_NE(image, nullptr);
    CRect onScreen = view->LogicalRectToClient(image->GetBounds());
    onScreen.NormalizeRect();
    const QPoint inImage(onScreen.CenterPoint().x, onScreen.CenterPoint().y);
    QWidget* viewWidget = view->GetWidget();
    struct Case {
        QStringList item;
        QString title;
        QStringList captions;  // of the colour table; none for a dialog without one
    } cases[] = {
        {{"Image", "Modify Image Colors..."},
         "Modify Image Colors",
         {"Current Color", "Tolerance", "Transparent", "New Color"}},
        {{"Image", "Vectorize Image..."},
         "Vectorize Image",
         {"Color", "Tolerance", "Method", "Polygons", "Smooth", "Length"}},
        {{"Map", "Coordinate Conversion"}, "Coordinate Conversion", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        QTest::mouseClick(viewWidget, Qt::LeftButton, Qt::NoModifier, inImage);
        QCoreApplication::processEvents();
        ASSERT_TRUE(image->IsSelected());
        ASSERT_TRUE(program_test::Choose(c.item));
        QWidget* dialog = ShownWindow(c.title);
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(OwnedByMain(dialog));
        // every text of the dialog is read whole
        EXPECT_EQ(plotix_test::ClippedTexts(dialog), "");
        if (!c.captions.isEmpty()) {
            auto* header = dialog->findChild<QHeaderView*>();
            ASSERT_NE(header, nullptr);
            EXPECT_TRUE(header->isVisible());
            QStringList shown;
            for (int i = 0; i < header->count(); ++i)
                shown << header->model()->headerData(i, Qt::Horizontal).toString();
            EXPECT_EQ(shown, c.captions);
            // each caption stands over its column, above the first row
            auto* table = dynamic_cast<shrgui::CTableCtl*>(
                CWnd::FromHandlePermanent(mfcwnd::HandleOf(header->parentWidget())));
            ASSERT_NE(table, nullptr);
            if (table->GetCount() > 0) {
                RECT cell{};
                for (int column = 0; column < header->count(); ++column) {
                    ASSERT_TRUE(table->GetItemRect(column, cell));
                    EXPECT_EQ(header->x() + header->sectionPosition(column), cell.left) << column;
                    EXPECT_EQ(header->sectionSize(column), cell.right - cell.left + 1) << column;
                    EXPECT_LT(header->geometry().bottom(), cell.top) << column;
                }
            }
        }
        // a pick in the view leaves the dialog where it was, above the main window
        QTest::mouseClick(viewWidget, Qt::LeftButton, Qt::NoModifier, inImage);
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_TRUE(OwnedByMain(dialog));
        QAbstractButton* cancel = program_test::Button(dialog, "Cancel");
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    for (const CString& shown : presenter.texts) ADD_FAILURE() << shown.ToUtf8();
}

TEST_F(ProgramWindows, FilePrintSetupChangesTheProgramsPrinter)
{
    QPrinter& printer = AfxGetPrinter();
    const QPageLayout::Orientation before = printer.pageLayout().orientation();
    const QPageLayout::Orientation wanted =
        before == QPageLayout::Landscape ? QPageLayout::Portrait : QPageLayout::Landscape;
    bool seen = false;
    plotix_test::AnswerNextModal(true, [&](QDialog* dialog) {
        seen = qobject_cast<QPageSetupDialog*>(dialog) && dialog->isVisible() && dialog->parentWidget() == main;
        const QString name = wanted == QPageLayout::Landscape ? QStringLiteral("landscape") : QStringLiteral("portrait");
        if (auto* choice = dialog->findChild<QRadioButton*>(name)) choice->click();
    });
    Choose(QStringLiteral("&File"), ID_FILE_PRINT_SETUP);
    EXPECT_TRUE(seen);
    EXPECT_EQ(printer.pageLayout().orientation(), wanted);
    printer.setPageOrientation(before);
    // Cancel changes nothing
    plotix_test::AnswerNextModal(false, [&](QDialog* dialog) {
        if (auto* choice = dialog->findChild<QRadioButton*>(QStringLiteral("landscape"))) choice->click();
    });
    Choose(QStringLiteral("&File"), ID_FILE_PRINT_SETUP);
    EXPECT_EQ(printer.pageLayout().orientation(), before);
}

QDockWidget* Dock(QMainWindow* main, const QString& title)
{
    for (QDockWidget* dock : main->findChildren<QDockWidget*>())
        if (dock->windowTitle() == title) return dock;
    return nullptr;
}

// The title of the tab in front among the tabs that hold the pane.
QString FrontTab(QMainWindow* main, const QString& title)
{
    for (QTabBar* tabs : main->findChildren<QTabBar*>())
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == title) return tabs->tabText(tabs->currentIndex());
    return QString();
}

TEST_F(ProgramWindows, ViewBringsBackAClosedPaneAndItsTabToTheFront)
{
    QDockWidget* data = Dock(main, QStringLiteral("Data Manager"));
    ASSERT_NE(data, nullptr);
    data->close();  // its X
    EXPECT_FALSE(data->isVisible());
    Choose(QStringLiteral("&View"), ID_FOCUS_DATA_PANE);
    EXPECT_TRUE(data->isVisible());

    QDockWidget* layers = Dock(main, QStringLiteral("Layer Manager"));
    QDockWidget* coords = Dock(main, QStringLiteral("Coordinate Manager"));
    ASSERT_NE(layers, nullptr);
    ASSERT_NE(coords, nullptr);
    coords->raise();  // a click on its tab
    QCoreApplication::processEvents();
    ASSERT_EQ(FrontTab(main, QStringLiteral("Layer Manager")), QStringLiteral("Coordinate Manager"));
    Choose(QStringLiteral("&View"), ID_FOCUS_LAYER_PANE);
    EXPECT_EQ(FrontTab(main, QStringLiteral("Layer Manager")), QStringLiteral("Layer Manager"));
    Choose(QStringLiteral("&View"), ID_FOCUS_COORD_PANE);
    EXPECT_EQ(FrontTab(main, QStringLiteral("Layer Manager")), QStringLiteral("Coordinate Manager"));

    // a closed tab comes back in front too
    layers->close();
    Choose(QStringLiteral("&View"), ID_FOCUS_LAYER_PANE);
    EXPECT_TRUE(layers->isVisible());
    EXPECT_EQ(FrontTab(main, QStringLiteral("Layer Manager")), QStringLiteral("Layer Manager"));
}

// The window list at the end of the Window menu, as it drops down.
QStringList WindowList(QMenu* menu)
{
    QStringList list;
    for (QAction* action : menu->actions()) {
        const UINT id = mfcwnd::ActionCommand(action);
        if (id >= AFX_IDM_FIRST_MDICHILD && id <= AFX_IDM_FIRST_MDICHILD + CMDIFrameWnd::kWindowListShown)
            list << (action->isChecked() ? "* " : "") + action->text();
    }
    return list;
}

TEST_F(ProgramWindows, NewWindowOpensANumberedWindowThatTheWindowMenuLists)
{
    QMdiArea* area = frame->GetMdiArea();
    ASSERT_NE(area, nullptr);
    ASSERT_EQ(area->subWindowList().size(), 1);
    const QString title = QString::fromUtf16(doc->GetTitle().GetString());
    QMenu* window = OpenMenu(main->menuBar(), QStringLiteral("&Window"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(WindowList(window), QStringList({"* &1 " + title}));

    Choose(QStringLiteral("&Window"), ID_WINDOW_NEW);
    ASSERT_EQ(area->subWindowList().size(), 2);
    const std::vector<CMDIChildWnd*> children = frame->GetChildFrames();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(frame->MDIGetActive(), children[1]);
    EXPECT_EQ(area->activeSubWindow()->widget()->windowTitle(), title + ":2");
    EXPECT_EQ(children[0]->GetWidget()->windowTitle(), title + ":1");
    OpenMenu(main->menuBar(), QStringLiteral("&Window"));
    EXPECT_EQ(WindowList(window), QStringList({"&1 " + title + ":1", "* &2 " + title + ":2"}));
    // both windows show the project
    EXPECT_EQ(children[1]->GetActiveDocument(), doc);

    // choosing the first window from the list brings it to the front
    Choose(QStringLiteral("&Window"), AFX_IDM_FIRST_MDICHILD);
    EXPECT_EQ(frame->MDIGetActive(), children[0]);
    OpenMenu(main->menuBar(), QStringLiteral("&Window"));
    EXPECT_EQ(WindowList(window), QStringList({"* &1 " + title + ":1", "&2 " + title + ":2"}));

    // with one window left its number goes
    children[1]->SendMessage(WM_CLOSE);
    QCoreApplication::processEvents();
    ASSERT_EQ(frame->GetChildFrames().size(), 1u);
    EXPECT_EQ(children[0]->GetWidget()->windowTitle(), title);
    EXPECT_EQ(app.GetDoc(true), doc);
    for (const CString& shown : presenter.texts) ADD_FAILURE() << shown.ToUtf8();
}

TEST_F(ProgramWindows, TheLayerFormattersItemShowsItsPropertiesUnderTheMouse)
{
    // the click that takes the splash away
    QTest::mouseClick(main, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    for (const char16_t* value : {u"B", u"A"}) {
        const DPoint2 pts[2] = {DPoint2(0, 0), DPoint2(10, 10)};
        CDrawPolyline* line = CDrawPolyline::CDrawPolylineFromArrays(pts, pts, 2, CLineAttr(),
                                                                     static_cast<BYTE>(doc->GetCurrentLayerId()));
        line->SetAttributeCount(doc->GetFieldCount(), nullptr);
        line->SetAttribute(0, value);
        doc->m_DispList.AddObjectToLayer(line);
    }
    QStringList sections;
    QString hit;
    QString renamed;
    plotix_test::AnswerNextModal(false, [&](QDialog* dialog) {
        // the item list has the focus, as after a click in it or a Tab
        QListWidget* list = nullptr;
        for (QListWidget* candidate : dialog->findChildren<QListWidget*>())
            if (candidate->isVisible()) list = candidate;
        ASSERT_NE(list, nullptr);
        QApplication::setActiveWindow(dialog);
        list->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        // Auto Create Items from the first field, then a click on the first item
        auto* bar = dialog->findChild<QToolBar*>();
        ASSERT_NE(bar, nullptr);
        for (QAction* action : bar->actions())
            if (action->data().toUInt() == ID_FORMAT_AUTO_CREATE) action->trigger();
        ASSERT_GE(list->count(), 2);
        const QRect first = list->visualItemRect(list->item(0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, first.center());
        QCoreApplication::processEvents();
        QTreeWidget* tree = nullptr;
        for (QTreeWidget* candidate : dialog->findChildren<QTreeWidget*>())
            if (candidate->isVisible()) tree = candidate;
        ASSERT_NE(tree, nullptr);
        for (int i = 0; i < tree->topLevelItemCount(); ++i) sections << tree->topLevelItem(i)->text(0);
        // what the mouse meets over the middle of the option panel
        const QPoint middle = tree->mapTo(dialog, tree->rect().center());
        for (QWidget* w = dialog->childAt(middle); w; w = w->parentWidget())
            if (w == tree) hit = QStringLiteral("tree");
        if (hit.isEmpty() && dialog->childAt(middle)) hit = dialog->childAt(middle)->metaObject()->className();
        // the keyword row renames the item
        const QString keyword = list->item(0)->text();
        for (QLineEdit* edit : tree->findChildren<QLineEdit*>())
            if (edit->text() == keyword) {
                edit->setText(QStringLiteral("Gravel"));
                emit edit->editingFinished();
                break;
            }
        renamed = list->item(0)->text();
    });
    frame->GetLayerPane().SendMessage(WM_COMMAND, ID_FORMAT_LAYER_OBJECTS, 0);
    ASSERT_FALSE(sections.isEmpty());
    EXPECT_EQ(sections.front(), QStringLiteral("Keyword Properties"));
    EXPECT_EQ(hit, QStringLiteral("tree"));
    EXPECT_EQ(renamed, QStringLiteral("Gravel"));
}

// The page shown by the help window, when one is open.
QTextBrowser* HelpPage()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QStringLiteral("Plotix Help"))
            if (auto* page = w->findChild<QTextBrowser*>()) return page;
    return nullptr;
}

// Where the help window is, the file of its page and the place in it.
::testing::AssertionResult HelpShows(const QString& file, const QString& part = {})
{
    QCoreApplication::processEvents();
    QTextBrowser* shown = HelpPage();
    if (!shown) return ::testing::AssertionFailure() << "no help window";
    if (shown->source().fileName() != file || shown->source().fragment() != part)
        return ::testing::AssertionFailure() << shown->source().toString().toStdString();
    return ::testing::AssertionSuccess();
}

// The help ships beside the program: Help > Contents opens the help window
// on the contents of the user's guide, whose links lead to its chapters
// and their pictures; Help > Tutorial opens the getting-started walk; a
// topic without a page opens the contents, a topic with a page opens it
// at its place (the worksheet's topics too), and every request goes to the
// one window.
TEST_F(ProgramWindows, HelpOpensTheUsersGuideAtItsContentsTutorialAndPages)
{
    ASSERT_FALSE(app.m_pszHelpFilePath.IsEmpty());
    Choose(QStringLiteral("&Help"), ID_HELP_INDEX);
    QTextBrowser* page = HelpPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->window()->windowTitle(), QStringLiteral("Plotix Help"));
    EXPECT_TRUE(HelpShows(QStringLiteral("index.htm")));
    const QString contents = page->toPlainText();
    for (const char* title : {"Contents", "Getting started", "Digitizing", "Editing and cleaning", "Import and export",
                              "Crash reports"})
        EXPECT_TRUE(contents.contains(QString::fromUtf8(title))) << title;
    // the developers' pages are not the user's help
    EXPECT_FALSE(contents.contains(QStringLiteral("CommandTable.h")));

    // a link of the contents, then one from a chapter to another's place;
    // the pictures of a page are beside it
    emit page->anchorClicked(QUrl(QStringLiteral("digitizing.htm")));
    EXPECT_TRUE(HelpShows(QStringLiteral("digitizing.htm")));
    EXPECT_TRUE(page->toPlainText().contains(QStringLiteral("Snapping")));
    const QUrl picture = page->source().resolved(QUrl(QStringLiteral("pictures/tolerance-settings.png")));
    EXPECT_TRUE(page->toHtml().contains(QStringLiteral("pictures/tolerance-settings.png")));
    EXPECT_FALSE(QImage(picture.toLocalFile()).isNull()) << picture.toLocalFile().toStdString();
    emit page->anchorClicked(QUrl(QStringLiteral("editing.htm#tolerances")));
    EXPECT_TRUE(HelpShows(QStringLiteral("editing.htm"), QStringLiteral("tolerances")));
    program_test::DismissWindowsBesideMain();
    QCoreApplication::processEvents();
    EXPECT_EQ(HelpPage(), nullptr);

    Choose(QStringLiteral("&Help"), ID_HELP_TUTORIAL);
    EXPECT_TRUE(HelpShows(QStringLiteral("getting-started.htm")));
    ShowHelpTopic(u"no-such-topic.htm", CString());
    EXPECT_TRUE(HelpShows(QStringLiteral("index.htm")));
    ShowHelpTopic(u"tablet_calibration_wizard.htm", CString());
    EXPECT_TRUE(HelpShows(QStringLiteral("digitizing.htm"), QStringLiteral("calibrating-the-tablet")));
    ShowHelpTopic(u"import-export.htm#exporting", CString());
    EXPECT_TRUE(HelpShows(QStringLiteral("import-export.htm"), QStringLiteral("exporting")));
    // the worksheet's help: Sort's page
    wkslib2::wlShowHelp(19159);
    EXPECT_TRUE(HelpShows(QStringLiteral("data.htm"), QStringLiteral("loading-points-from-a-data-file")));
    // one window for every request
    int windows = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        windows += w->isVisible() && w->windowTitle() == QStringLiteral("Plotix Help");
    EXPECT_EQ(windows, 1);
    for (const CString& shown : presenter.texts) ADD_FAILURE() << shown.ToUtf8();
}

// F1 in a dialog and a dialog's help button open the page and place of that
// dialog (the toolbar Customize sheet's too); F1 while a tool is at work
// opens the tool's, and with the resting select tool the contents.
TEST_F(ProgramWindows, F1AndTheHelpButtonsOpenThePageOfTheDialogOrTool)
{
    // the first click only takes the splash away (it would take the first F1)
    if (plotix_ui::CSplashWnd::IsSplashVisible())
        QTest::mouseClick(main, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QCoreApplication::processEvents();
    ASSERT_FALSE(plotix_ui::CSplashWnd::IsSplashVisible());
    // F1 on the Tolerance Settings page of Project Settings
    bool pressed = false;
    plotix_test::AnswerNextModal(false, [&pressed](QDialog* sheet) {
        auto* tabs = sheet->findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr);
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == QStringLiteral("Tolerance Settings")) tabs->setCurrentIndex(i);
        QLineEdit* field = nullptr;
        for (QLineEdit* edit : tabs->currentWidget()->findChildren<QLineEdit*>())
            if (edit->isVisible()) field = edit;
        ASSERT_NE(field, nullptr);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_F1);
        pressed = true;
        EXPECT_TRUE(HelpShows(QStringLiteral("editing.htm"), QStringLiteral("tolerances")));
    });
    Choose(QStringLiteral("&Draw"), ID_PROJECT_SETTINGS);
    EXPECT_TRUE(pressed);
    program_test::DismissWindowsBesideMain();

    // the title bar's help button of the Graticule and Grid sheet
    program_test::AddCentredSquare(*doc);
    pressed = false;
    plotix_test::AnswerNextModal(false, [&pressed](QDialog* sheet) {
        EXPECT_TRUE(sheet->windowFlags() & Qt::WindowContextHelpButtonHint);
        QEvent help(QEvent::EnterWhatsThisMode);
        QCoreApplication::sendEvent(sheet, &help);
        pressed = true;
        EXPECT_TRUE(HelpShows(QStringLiteral("gridding.htm"), QStringLiteral("graticules-and-grids")));
    });
    Choose(QStringLiteral("&Map"), ID_GRATICULE_GRID);
    EXPECT_TRUE(pressed);
    program_test::DismissWindowsBesideMain();

    // F1 in the toolbar Customize sheet: its own place, in a help window
    // over the small sheet but whole on the screen, title bar and buttons
    // in reach, wherever the sheet lies
    for (const bool farCorner : {true, false}) {
        SCOPED_TRACE(farCorner ? "bottom right" : "top left");
        Choose(QStringLiteral("&View"), ID_VIEW_TOOLBARS);
        QWidget* customize = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == QStringLiteral("Customize")) customize = w;
        ASSERT_NE(customize, nullptr);
        const QRect screen = customize->screen()->availableGeometry();
        customize->move(farCorner ? screen.bottomRight() - QPoint(customize->frameGeometry().width(),
                                                                  customize->frameGeometry().height())
                                  : screen.topLeft());
        QCoreApplication::processEvents();
        QTest::keyClick(customize, Qt::Key_F1);
        EXPECT_TRUE(HelpShows(QStringLiteral("index.htm"), QStringLiteral("finding-your-way")));
        if (QTextBrowser* page = HelpPage()) {
            QWidget* help = page->window();
            EXPECT_TRUE(screen.contains(help->frameGeometry()))
                << help->frameGeometry().x() << "," << help->frameGeometry().y() << " "
                << help->frameGeometry().width() << "x" << help->frameGeometry().height() << " on "
                << screen.width() << "x" << screen.height();
            EXPECT_TRUE(help->frameGeometry().intersects(customize->frameGeometry())) << "not over the sheet";
        }
        customize->close();
        program_test::DismissWindowsBesideMain();
    }

    // F1 with the polyline tool at work, then with the select tool
    Choose(QStringLiteral("&Draw"), ID_TOOL_POLYLINE);
    ASSERT_NE(doc->GetTool(), nullptr);
    ASSERT_EQ(doc->GetTool()->GetToolId(), static_cast<UINT>(ID_TOOL_POLYLINE));
    ASSERT_TRUE(program_test::PressAccelerator(QKeySequence(Qt::Key_F1)));
    EXPECT_TRUE(HelpShows(QStringLiteral("digitizing.htm"), QStringLiteral("the-drawing-tools")));
    program_test::DismissWindowsBesideMain();
    app.GetView(true)->SendMessage(WM_COMMAND, ID_TOOL_SELECT, 0);
    QCoreApplication::processEvents();
    ASSERT_TRUE(!doc->GetTool() || doc->GetTool()->GetToolId() == ID_TOOL_SELECT);
    ASSERT_TRUE(program_test::PressAccelerator(QKeySequence(Qt::Key_F1)));
    EXPECT_TRUE(HelpShows(QStringLiteral("index.htm")));
    for (const CString& shown : presenter.texts) ADD_FAILURE() << shown.ToUtf8();
}

// The web and feedback items open their address through the desktop's
// opener (xdg-open), which ends with 3 where no browser or mail program is
// set up: that end, not the opener's start, decides. A message then gives
// the address; an opener that opened it leaves nothing to say.
TEST_F(ProgramWindows, TheWebAndFeedbackItemsSayWhereNoBrowserOpensTheirAddress)
{
    namespace fs = std::filesystem;
    plotix_err::CErrorReporter::Instance().SetFlag(plotix_err::CErrorReporter::FLAG_SHOW_BOXES);
    const fs::path dir = fs::path(::testing::TempDir()) / ("web-opener-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path told = dir / "addresses";
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(dir.string()) + ":" + path);
    const struct {
        UINT id;
        const char* address;  // as the opener gets it
        const char* shown;    // as the message gives it
    } items[] = {{ID_WEB_PRODUCT_PAGE, "https://www.vantrel.example/plotix/", "https://www.vantrel.example/plotix/"},
                 {ID_FEEDBACK_PROBLEM, "mailto:support@vantrel.example?subject=Plotix--Problem%20Report",
                  "mailto:support@vantrel.example?subject=Plotix--Problem Report"}};
    for (const int code : {3, 0}) {
        {
            // a stand-in for the desktop's xdg-open that writes down the address
            std::ofstream script(dir / "xdg-open", std::ios::trunc);
            script << "#!/bin/sh\nsleep 0.2\nprintf '%s\\n' \"$1\" > '" << told.string() << "'\nexit " << code << "\n";
        }
        fs::permissions(dir / "xdg-open", fs::perms::owner_all);
        for (const auto& item : items) {
            SCOPED_TRACE(std::to_string(code) + " " + item.address);
            fs::remove(told);
            presenter.Clear();
            Choose(QStringLiteral("&Help"), item.id);
            EXPECT_TRUE(presenter.texts.empty()) << "told before the opener ended";
            for (int i = 0; i < 200 && (!fs::exists(told) || presenter.texts.size() < (code ? 1u : 0u)); ++i) {
                QCoreApplication::processEvents();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            for (int i = 0; i < 6; ++i) {  // the opener's end is seen
                QCoreApplication::processEvents();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            std::string address;
            std::getline(std::ifstream(told), address);
            EXPECT_EQ(address.rfind(item.address, 0), 0u) << address;
            if (code == 0) {
                for (const CString& shown : presenter.texts) ADD_FAILURE() << shown.ToUtf8();
                continue;
            }
            ASSERT_EQ(presenter.texts.size(), 1u);
            const std::string text = presenter.texts[0].ToUtf8();
            EXPECT_NE(text.find("No program is set up on this computer to open this address"), std::string::npos)
                << text;
            EXPECT_NE(text.find(item.shown), std::string::npos) << text;
        }
    }
    qputenv("PATH", path);
    fs::remove_all(dir);
}

// File > Send: the desktop's mail client, started through xdg-email, gets
// a new mail with a copy of the project attached; the project keeps its
// file and its changes. Without a way to start a mail client the command
// is off.
TEST_F(ProgramWindows, SendAttachesACopyOfTheProjectToANewMail)
{
    namespace fs = std::filesystem;
    const ScopedErrorReporterFlags boxes(0, plotix_err::CErrorReporter::FLAG_SHOW_BOXES);  // messages are recorded
    const fs::path dir = fs::path(::testing::TempDir()) / ("send-mail-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path told = dir / "arguments", writing = dir / "arguments.part";
    {
        // a stand-in for the desktop's xdg-email that writes down its arguments
        std::ofstream script(dir / "xdg-email");
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << writing.string() << "'\nmv '"
               << writing.string() << "' '" << told.string() << "'\n";
    }
    fs::permissions(dir / "xdg-email", fs::perms::owner_all);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(dir.string()) + ":" + path);
    auto* line = CDrawPolyline::CDrawPolylineFromArrays(std::vector<DPoint2>{{0, 0}, {1000, 1000}}.data(),
                                                        std::vector<DPoint2>{{0, 0}, {1000, 1000}}.data(), 2,
                                                        doc->GetDefaultLineAttr(), 1);
    doc->m_DispList.AddObjectToLayer(line);
    doc->SetModifiedFlag(TRUE);
    Choose(QStringLiteral("&File"), ID_FILE_SEND_MAIL);
    for (int i = 0; i < 200 && !fs::exists(told); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<std::string> arguments;
    {
        std::ifstream in(told);
        for (std::string a; std::getline(in, a);) arguments.push_back(a);
    }
    ASSERT_EQ(arguments.size(), 5u);
    EXPECT_EQ(arguments[0], "--utf8");
    EXPECT_EQ(arguments[1], "--subject");
    EXPECT_EQ(arguments[2], doc->GetTitle().ToUtf8());
    EXPECT_EQ(arguments[3], "--attach");
    const fs::path attached = arguments[4];
    EXPECT_EQ(attached.filename().string(), doc->GetTitle().ToUtf8() + ".pjt");
    EXPECT_TRUE(projectfile::CanOpenAsProject(CString::FromUtf8(attached.string())));
    EXPECT_GT(fs::file_size(attached), 0u);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_TRUE(doc->GetPathName().IsEmpty());
    for (int i = 0; i < 10; ++i) {  // it has ended well: nothing is said
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (const CString& shown : presenter.texts) ADD_FAILURE() << shown.ToUtf8();
    fs::remove_all(attached.parent_path());

    // a mail client that cannot be opened is reported when xdg-email ends:
    // what was missing, and where the copy to attach by hand lies
    const struct {
        int code;
        const char16_t* why;
    } failures[] = {{3, u"no mail program is set up on this computer"}, {4, u"could not open a new mail"}};
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.code);
        {
            std::ofstream script(dir / "xdg-email", std::ios::trunc);
            script << "#!/bin/sh\nexit " << failure.code << "\n";
        }
        presenter.Clear();
        Choose(QStringLiteral("&File"), ID_FILE_SEND_MAIL);
        for (int i = 0; i < 200 && presenter.texts.empty(); ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_EQ(presenter.texts.size(), 1u);
        const std::string text = presenter.texts[0].ToUtf8();
        EXPECT_NE(presenter.texts[0].Find(u"No mail client could be opened for the mail"), -1) << text;
        EXPECT_NE(presenter.texts[0].Find(failure.why), -1) << text;
        const std::size_t open = text.find("copy for the mail is \""), close = text.rfind('"');
        ASSERT_NE(open, std::string::npos) << text;
        const fs::path copy = text.substr(open + 22, close - open - 22);
        EXPECT_TRUE(projectfile::CanOpenAsProject(CString::FromUtf8(copy.string()))) << copy;
        fs::remove_all(copy.parent_path());
    }

    qputenv("PATH", QByteArray::fromStdString((dir / "none").string()));
    QAction* send = MenuItem(OpenMenu(main->menuBar(), QStringLiteral("&File")), ID_FILE_SEND_MAIL);
    qputenv("PATH", path);
    ASSERT_NE(send, nullptr);
    EXPECT_FALSE(send->isEnabled());
    fs::remove_all(dir);
    doc->SetModifiedFlag(FALSE);
}

// The colour of the point of the widget as drawn.
QRgb DrawnAt(QWidget* w, const QPoint& at) { return w->grab().toImage().pixel(at); }

// The ink of a toolbar button as drawn: how far its pixels lie from the
// bar's colour (its corner's), summed.
double ButtonInk(QWidget* button)
{
    const QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int bar = qGray(image.pixel(0, 0));
    double ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) ink += std::abs(qGray(image.pixel(x, y)) - bar);
    return ink;
}

// The toolbar button of the command, with its action.
std::pair<QAction*, QWidget*> ToolbarButton(QMainWindow* main, UINT id)
{
    for (QToolBar* bar : main->findChildren<QToolBar*>())
        for (QAction* action : bar->actions())
            if (mfcwnd::ActionCommand(action) == id && bar->widgetForAction(action))
                return {action, bar->widgetForAction(action)};
    return {nullptr, nullptr};
}

// View > Look: each look gives the bars and the menus colours of their own
// at once, and the one chosen comes back at the next start.
TEST(ProgramLook, EachLookColoursTheBarsAndMenusAndTheChoiceComesBackAtTheNextStart)
{
    RecordingPresenter presenter;
    plotix_err::SetMessagePresenter(&presenter);
    AfxSetCommandLine({u"plotix", u"--quiet"});
    struct Look {
        QString name;
        QRgb menuBar = 0, statusBar = 0, menu = 0;
    };
    std::vector<Look> looks{{QStringLiteral("Blue")}, {QStringLiteral("Silver")}, {QStringLiteral("Black")}};
    // the empty ends of the menu bar and the status bar, and the margin of a menu item
    const auto sample = [](QMainWindow* main, Look& look) {
        QMenuBar* bar = main->menuBar();
        look.menuBar = DrawnAt(bar, QPoint(bar->width() - 4, bar->height() / 2));
        QStatusBar* status = main->statusBar();
        look.statusBar = DrawnAt(status, QPoint(status->width() / 2, 3));
        QMenu* view = OpenMenu(bar, QStringLiteral("&View"));
        view->adjustSize();
        const QRect item = view->actionGeometry(view->actions().first());
        look.menu = DrawnAt(view, QPoint(item.right() - 2, item.center().y()));
    };
    {
        CPlotixApp app;
        ASSERT_TRUE(app.InitInstance());
        QCoreApplication::processEvents();
        auto* main = qobject_cast<QMainWindow*>(app.GetMainFrame()->GetWidget());
        ASSERT_NE(main, nullptr);
        for (Look& look : looks) {
            ASSERT_TRUE(program_test::Choose({"View", "Look", look.name}));
            EXPECT_TRUE(program_test::MenuItem({"View", "Look", look.name})->isChecked());
            sample(main, look);
            // Cut, off with nothing selected, is drawn much fainter than when on
            app.GetMainFrame()->OnIdleUpdateCmdUI();
            const auto [cut, button] = ToolbarButton(main, ID_EDIT_CUT);
            ASSERT_NE(button, nullptr);
            ASSERT_FALSE(cut->isEnabled());
            const double off = ButtonInk(button);
            cut->setEnabled(true);
            const double on = ButtonInk(button);
            cut->setEnabled(false);
            EXPECT_LT(off, on * 0.6) << look.name.toStdString();
        }
        for (std::size_t a = 0; a < looks.size(); ++a)
            for (std::size_t b = a + 1; b < looks.size(); ++b) {
                SCOPED_TRACE(std::to_string(a) + " " + std::to_string(b));
                EXPECT_NE(looks[a].menuBar, looks[b].menuBar);
                EXPECT_NE(looks[a].statusBar, looks[b].statusBar);
                EXPECT_NE(looks[a].menu, looks[b].menu);
            }
        // the black look's bars are dark, its menus light enough for dark text
        EXPECT_LT(qGray(looks[2].menuBar), 128);
        EXPECT_GT(qGray(looks[2].menu), 128);
        // the last choice, Black, is kept when the main window closes
        app.GetDoc(true)->SetModifiedFlag(FALSE);
        main->close();
        QCoreApplication::processEvents();
        app.ExitInstance();
    }
    {
        CPlotixApp app;
        ASSERT_TRUE(app.InitInstance());
        QCoreApplication::processEvents();
        auto* main = qobject_cast<QMainWindow*>(app.GetMainFrame()->GetWidget());
        ASSERT_NE(main, nullptr);
        EXPECT_TRUE(program_test::MenuItem({"View", "Look", "Black"})->isChecked());
        Look again{QStringLiteral("Black")};
        sample(main, again);
        EXPECT_EQ(again.menuBar, looks[2].menuBar);
        EXPECT_EQ(again.statusBar, looks[2].statusBar);
        EXPECT_EQ(again.menu, looks[2].menu);
        // back to the first look for the tests after this one
        EXPECT_TRUE(program_test::Choose({"View", "Look", "Blue"}));
        app.GetDoc(true)->SetModifiedFlag(FALSE);
        main->close();
        QCoreApplication::processEvents();
        app.ExitInstance();
    }
    for (const CString& shown : presenter.texts) ADD_FAILURE() << shown.ToUtf8();
    plotix_err::SetMessagePresenter(nullptr);
}

}  // namespace

namespace {

// The project window of a start: the main window's one sub-window.
QMdiSubWindow* ProjectWindow(CPlotixApp& app)
{
    auto* main = qobject_cast<QMainWindow*>(app.GetMainFrame()->GetWidget());
    QMdiArea* area = main ? main->findChild<QMdiArea*>() : nullptr;
    return area && !area->subWindowList().isEmpty() ? area->subWindowList().first() : nullptr;
}

// File > Close and then File > Exit leave no project window to store: the
// next start shows its project window as the last one was seen (maximized),
// not as the empty frame's "no window maximized" would have it.
TEST(ProgramWindowPlacement, AClosedProjectLeavesTheNextStartsWindowAsLastSeen)
{
    RecordingPresenter presenter;
    plotix_err::SetMessagePresenter(&presenter);
    AfxSetCommandLine({u"plotix", u"--quiet"});
    // a start whose project window shows maximized, then what `then` does
    const auto start = [](const std::function<void(CPlotixApp&)>& then) {
        CPlotixApp app;
        ASSERT_TRUE(app.InitInstance());
        QCoreApplication::processEvents();
        QMdiSubWindow* project = ProjectWindow(app);
        ASSERT_NE(project, nullptr);
        EXPECT_TRUE(project->isMaximized());
        EXPECT_FALSE(project->isMinimized());
        app.GetDoc(true)->SetModifiedFlag(FALSE);
        then(app);
        QCoreApplication::processEvents();
        app.ExitInstance();
    };
    start([](CPlotixApp& app) {
        ASSERT_TRUE(program_test::Choose({"File", "Close"}));
        // the closed window's sub-window goes, as back in the event loop
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        EXPECT_EQ(app.GetDoc(true), nullptr);
        EXPECT_EQ(ProjectWindow(app), nullptr);
        ASSERT_TRUE(program_test::Choose({"File", "Exit"}));
        EXPECT_EQ(app.GetSettingInt(u"Window Settings", u"Maximize view", -1), 1);
    });
    start([](CPlotixApp& app) {
        // a project window left not maximized
        app.GetMainFrame()->GetWidget()->close();
        EXPECT_TRUE(app.SetSettingInt(u"Window Settings", u"Maximize view", 0));
    });
    {
        // comes back as a window of the default size, not a caption bar
        CPlotixApp app;
        ASSERT_TRUE(app.InitInstance());
        QCoreApplication::processEvents();
        QMdiSubWindow* project = ProjectWindow(app);
        ASSERT_NE(project, nullptr);
        EXPECT_FALSE(project->isMaximized());
        EXPECT_FALSE(project->isMinimized());
        const QSize area = project->mdiArea()->viewport()->size();
        EXPECT_GE(project->width(), area.width() / 2);
        EXPECT_GE(project->height(), area.height() / 2);
        app.GetDoc(true)->SetModifiedFlag(FALSE);
        app.GetMainFrame()->GetWidget()->close();
        QCoreApplication::processEvents();
        EXPECT_TRUE(app.SetSettingInt(u"Window Settings", u"Maximize view", 1));
        app.ExitInstance();
    }
    for (const CString& shown : presenter.texts) ADD_FAILURE() << shown.ToUtf8();
    plotix_err::SetMessagePresenter(nullptr);
}

}  // namespace
