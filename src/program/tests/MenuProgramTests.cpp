// The menus of the running program: the project menus while a project
// window is active, the frame's menus while none is, with the items
// enabled by their update handlers when a menu drops down and their
// prompts in the status bar; and a sweep through every item of the menus,
// the context menus and the toolbars, each chosen through its own action,
// that asks of each an effect the user can see: a window on top (a frame
// with its menu bar, no control hidden under another), a tool, a changed
// project, view, pane or check, a message, a page or the clipboard.
#include "ProgramTestSupport.h"
#include "app/PlotixApp.h"
#include "doc/CommandTable.h"
#include "doc/PlotixDoc.h"
#include "doc/Tool.h"
#include "io/relievo/RelvBaseMap.h"
#include "objects/BitmapBackdrop.h"
#include "objects/DrawMarker.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"
#include "objects/DrawText.h"
#include "objects/Services.h"
#include "view/DockLayerManager.h"
#include "view/PlxToolBar.h"
#include "view/ViewOnlineMaps.h"
#include "view/MainFrm.h"
#include "view/PlotixView.h"
#include "view/ViewCommands.h"

#include <mfcwnd/AfxRes.h>
#include <mfcwnd/CmdUI.h>
#include <mfcwnd/Frame.h>
#include <mfcwnd/WinApp.h>
#include <rasterlib2/Bitmap.h>
#include <plotix_err/ErrorReporter.h>
#include <plotix_err/Presenter.h>
#include <plotix_test/ClippedText.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QPointer>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDockWidget>
#include <QTabWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace {

using plotix_test::RecordingPresenter;

QMenuBar* MainMenuBar()
{
    auto* window = qobject_cast<QMainWindow*>(AfxGetMainWnd()->GetWidget());
    return window ? window->menuBar() : nullptr;
}

QStringList MenuTitles()
{
    QStringList titles;
    if (QMenuBar* bar = MainMenuBar())
        for (QAction* action : bar->actions()) titles << action->text();
    return titles;
}

QAction* Item(QMenu* menu, UINT id) { return program_test::MenuItem(menu, id); }

QMenu* Open(const QString& title) { return program_test::OpenMenu(MainMenuBar(), title); }

TEST(ProgramMenus, AProjectWindowBringsTheProjectMenusWithTheirRules)
{
    RecordingPresenter presenter;
    plotix_err::SetMessagePresenter(&presenter);
    AfxSetCommandLine({u"plotix", u"--quiet"});
    CPlotixApp app;
    ASSERT_TRUE(app.InitInstance());
    QCoreApplication::processEvents();
    CPlotixDoc* doc = app.GetDoc(true);
    ASSERT_NE(doc, nullptr);

    const QStringList project{"&File", "&Edit", "&View", "&Draw", "&Arrange", "&Map", "&Image", "&Window", "&Help"};
    EXPECT_EQ(MenuTitles(), project);

    // an empty drawing: nothing to select, but Project Settings is there
    QMenu* edit = Open(QStringLiteral("&Edit"));
    ASSERT_NE(edit, nullptr);
    ASSERT_NE(Item(edit, ID_EDIT_SELECT_ALL_OBJECTS), nullptr);
    EXPECT_FALSE(Item(edit, ID_EDIT_SELECT_ALL_OBJECTS)->isEnabled());
    EXPECT_FALSE(Item(edit, ID_EDIT_UNDO)->isEnabled());
    QMenu* draw = Open(QStringLiteral("&Draw"));
    ASSERT_NE(Item(draw, ID_PROJECT_SETTINGS), nullptr);
    EXPECT_TRUE(Item(draw, ID_PROJECT_SETTINGS)->isEnabled());
    ASSERT_NE(Item(draw, ID_TOOL_TEXT), nullptr);
    EXPECT_TRUE(Item(draw, ID_TOOL_TEXT)->isEnabled());
    QMenu* map = Open(QStringLiteral("&Map"));
    ASSERT_NE(Item(map, ID_GRATICULE_GRID), nullptr);
    EXPECT_FALSE(Item(map, ID_GRATICULE_GRID)->isEnabled());
    QMenu* image = Open(QStringLiteral("&Image"));
    ASSERT_NE(image, nullptr);
    EXPECT_FALSE(image->actions().isEmpty());
    for (QAction* action : image->actions())
        if (!action->isSeparator() && !action->menu()) {
            EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
        }

    // a polygon: Select All, then with it selected Zoom Selected
    program_test::AddCentredSquare(*doc);
    Open(QStringLiteral("&Edit"));
    EXPECT_TRUE(Item(edit, ID_EDIT_SELECT_ALL_OBJECTS)->isEnabled());
    EXPECT_FALSE(Item(edit, ID_EDIT_DESELECT_ALL)->isEnabled());
    Item(edit, ID_EDIT_SELECT_ALL_OBJECTS)->trigger();
    EXPECT_EQ(doc->m_DispList.GetSelCount(), 1);
    Open(QStringLiteral("&Edit"));
    EXPECT_TRUE(Item(edit, ID_EDIT_DESELECT_ALL)->isEnabled());
    QMenu* view = Open(QStringLiteral("&View"));
    ASSERT_NE(Item(view, ID_ZOOM_SELECTED), nullptr);
    EXPECT_TRUE(Item(view, ID_ZOOM_SELECTED)->isEnabled());
    Open(QStringLiteral("&Map"));
    EXPECT_TRUE(Item(map, ID_GRATICULE_GRID)->isEnabled());

    // the item under the mouse shows its prompt across the status bar
    emit edit->hovered(Item(edit, ID_EDIT_DESELECT_ALL));
    CMainFrame* frame = app.GetMainFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetStatusBar().GetPaneText(0), CString(u"Deselect all objects"));
    emit edit->aboutToHide();
    EXPECT_NE(frame->GetStatusBar().GetPaneText(0), CString(u"Deselect all objects"));

    // moving from one menu to the next with the mouse: the toolkit shows the
    // item's status tip as the bar's message, and the panes give way to it
    // (the prompt is shown once, never over a pane that shows it too)
    auto* bar = qobject_cast<QStatusBar*>(frame->GetStatusBar().GetWidget());
    ASSERT_NE(bar, nullptr);
    QWidget* window = frame->GetWidget();
    const auto hover = [&](QMenu* menu, QAction* item) {
        emit menu->hovered(item);
        item->showStatusText(window);
    };
    const auto panesShown = [&] {
        int shown = 0;
        for (QLabel* pane : bar->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) shown += pane->isVisible();
        return shown;
    };
    const int panes = panesShown();
    EXPECT_GT(panes, 0);
    hover(edit, Item(edit, ID_EDIT_DESELECT_ALL));
    emit edit->aboutToHide();
    Open(QStringLiteral("&Map"));
    hover(map, Item(map, ID_GRATICULE_GRID));
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->currentMessage(), Item(map, ID_GRATICULE_GRID)->statusTip());
    EXPECT_EQ(panesShown(), 0);
    emit map->aboutToHide();
    QStatusTipEvent none{QString()};
    QApplication::sendEvent(window, &none);
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar->currentMessage().isEmpty());
    EXPECT_EQ(panesShown(), panes);

    // the commands that the tools, spatial and io areas bind into the view
    // are the view's deferred ones, found from the registered tables; the
    // view's own, the document's and the application's are not; without
    // its binding such a command is disabled by the view
    CPlotixView* plotView = app.GetView(true);
    ASSERT_NE(plotView, nullptr);
    for (UINT id : {UINT(ID_TOOL_TEXT), UINT(ID_POLYGON_TO_POLYLINE), UINT(plotix_com::ID_CREATE_RELIEVO_BASEMAP)}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(IsDeferredViewCommand(id));
        const CommandRow* row = FindCommandRow(id);
        ASSERT_NE(row, nullptr);
        SetViewCommand(id, nullptr);
        CCmdUI unbound;
        unbound.m_nID = id;
        EXPECT_TRUE(plotView->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &unbound, nullptr));
        EXPECT_FALSE(unbound.m_bEnabled);
        SetViewCommand(id, row->run, row->update);
        CCmdUI bound;
        bound.m_nID = id;
        EXPECT_TRUE(plotView->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &bound, nullptr));
    }
    for (UINT id : {UINT(ID_EDIT_COPY), UINT(ID_ZOOM_SELECTED), UINT(ID_APP_ABOUT), UINT(ID_FILE_SAVE)}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(IsDeferredViewCommand(id));
    }

    // no project: the frame's menus; a new project brings the others back
    doc->SetModifiedFlag(FALSE);
    ASSERT_TRUE(app.CloseCurrentDocument());
    EXPECT_EQ(MenuTitles(), QStringList({"&File", "&View", "&Help"}));
    app.OnFileNew();
    QCoreApplication::processEvents();
    EXPECT_EQ(MenuTitles(), project);

    for (const CString& shown : presenter.texts) ADD_FAILURE() << shown.ToUtf8();
    app.GetDoc(true)->SetModifiedFlag(FALSE);
    EXPECT_EQ(app.ExitInstance(), 0);
    plotix_err::SetMessagePresenter(nullptr);
}

// ---- the sweep

std::vector<CString> g_openedUrls;
void CatchUrl(const CString& url, const AfxUrlFailed&) { g_openedUrls.push_back(url); }

// A project with one object of every kind and an image, all selected.
void Populate(CPlotixDoc* doc)
{
    const CRect page = doc->GetPageRect();
    const int cx = page.CenterPoint().x, cy = page.CenterPoint().y, d = page.Width() / 10;
    const BYTE layer = BYTE(doc->GetCurrentLayerId());
    const auto real = [doc](std::vector<DPoint2> pts) {
        doc->LogicalToMap(pts.data(), static_cast<int>(pts.size()));
        return pts;
    };
    const std::vector<DPoint2> ring{DPoint2(cx - d, cy - d), DPoint2(cx + d, cy - d), DPoint2(cx + d, cy + d),
                                    DPoint2(cx - d, cy + d), DPoint2(cx - d, cy - d)};
    doc->m_DispList.AddObjectToLayer(CDrawPolygon::CDrawPolygonFromArrays(
        ring.data(), real(ring).data(), 5, doc->GetDefaultLineAttr(), doc->GetDefaultFillAttr(), layer));
    const std::vector<DPoint2> line{DPoint2(cx - 2 * d, cy), DPoint2(cx, cy + 2 * d), DPoint2(cx + 2 * d, cy)};
    doc->m_DispList.AddObjectToLayer(
        CDrawPolyline::CDrawPolylineFromArrays(line.data(), real(line).data(), 3, doc->GetDefaultLineAttr(), layer));
    const DPoint2 at(cx, cy - 2 * d);
    doc->m_DispList.AddObjectToLayer(new CDrawMarker(at, real({at})[0], CMarkerAttr(), layer));
    doc->m_DispList.AddObjectToLayer(
        new CDrawText(at, real({at})[0], doc->GetDefaultTextAttr(), 0, layer, CString(u"Sweep"), 1.0));

    auto* image = new CBitmapBackdrop;
    pxm::GCachedBitmap& bm = *image->GetWorkingImage().GetWritableBitmap();
    ASSERT_TRUE(bm.Create(8, 8, pxm::CF_BGRA32));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            BYTE* p = bm.GetRow(y) + 4 * x;
            p[0] = static_cast<BYTE>(30 * x);
            p[1] = static_cast<BYTE>(30 * y);
            p[2] = 128;
            p[3] = 255;
        }
    image->GetPixelSize();
    DPoint2 corners[2] = {DPoint2(cx - 3 * d, cy - 3 * d), DPoint2(cx - d, cy - d)};
    doc->LogicalToWorld(corners, 2);
    image->SetWorldExtents(DRect(corners[0].x, std::max(corners[0].y, corners[1].y), corners[1].x,
                                 std::min(corners[0].y, corners[1].y)));
    image->SetLayer(layer);
    image->Transform(doc->GetWorldToLogicalMatrix());
    image->RecalcBounds();
    doc->m_DispList.AddTail(image);
    doc->m_DispList.ForEach([](CDrawObject* obj) { obj->Select(true); });
}

// A fresh project for each command.
CPlotixDoc* FreshProject(CPlotixApp& app, bool selected)
{
    if (CPlotixDoc* old = app.GetDoc(true)) old->SetModifiedFlag(FALSE);
    if (!app.CloseCurrentDocument()) return nullptr;
    app.OnFileNew();
    QCoreApplication::processEvents();
    CPlotixDoc* doc = app.GetDoc(true);
    if (!doc) return nullptr;
    Populate(doc);
    if (!selected) doc->m_DispList.ForEach([](CDrawObject* obj) { obj->Select(false); });
    return doc;
}


// What is wrong with a window the user would meet: not visible, a frame
// whose menu bar is empty, a control lying under another control of the
// same rectangle (which takes its clicks), or a text clipped by its control.
std::string WindowFaults(QWidget* window)
{
    std::string faults;
    if (!window->isVisible()) faults += " not visible;";
    if (auto* frame = qobject_cast<QMainWindow*>(window))
        if (!frame->menuBar() || frame->menuBar()->actions().isEmpty()) faults += " a frame without its menu bar;";
    // children() is in stacking order: a later sibling lies on top
    std::vector<QWidget*> controls;
    for (QObject* child : window->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && w->isVisible() && !w->isWindow()) controls.push_back(w);
    for (std::size_t below = 0; below < controls.size(); ++below)
        for (std::size_t above = below + 1; above < controls.size(); ++above) {
            QWidget* under = controls[below];
            QWidget* over = controls[above];
            if (under->geometry() != over->geometry() || under->focusPolicy() == Qt::NoFocus) continue;
            if (over->testAttribute(Qt::WA_TransparentForMouseEvents)) continue;
            faults += " " + std::string(under->metaObject()->className()) + " hidden under " +
                      over->metaObject()->className() + ";";
        }
    faults += plotix_test::ClippedTexts(window);
    return faults;
}

// The button of a wizard that leads to its next page.
QAbstractButton* NextButton(QWidget* dialog)
{
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->isVisible() && button->text() == QStringLiteral("&Next >")) return button;
    return nullptr;
}

// Answers every modal dialog with Cancel and every nested input loop with
// Escape while it runs, and notes the dialogs it met and their faults: a
// wizard is first led on through its pages while Next is offered, and a
// sheet shows each of its pages.
class Answerer {
public:
    explicit Answerer(CPlotixApp& app)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, &app] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                if (dialog != m_dialog) {
                    ++dialogs;
                    m_dialog = dialog;
                    m_steps = 0;
                }
                // each page is looked at on each tick while it shows: its faults once
                if (const std::string seen = WindowFaults(dialog); faults.find(seen) == std::string::npos)
                    faults += seen;
                // the next page is shown by a later tick: Next may open a
                // dialog of its own, which this timer must answer too
                if (QAbstractButton* next = NextButton(dialog); next && next->isEnabled() && m_steps < 10) {
                    ++m_steps;
                    QMetaObject::invokeMethod(next, "click", Qt::QueuedConnection);
                    return;
                }
                if (auto* tabs = dialog->findChild<QTabWidget*>(); tabs && tabs->tabBar()->isVisible() &&
                                                                   m_steps < tabs->count() - 1) {
                    tabs->setCurrentIndex(++m_steps);
                    return;
                }
                dialog->reject();
                return;
            }
            if (QApplication::activePopupWidget()) return;
            if (CPlotixDoc* doc = app.GetDoc(true); doc && doc->GetTool() != toolBefore) toolSeen = true;
            QWidget* target = QApplication::focusWidget();
            if (!target && app.GetView(true)) target = app.GetView(true)->GetWidget();
            if (target) {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(target, &escape);
            }
        });
        m_timer.start(20);
    }
    void Reset(CTool* tool)
    {
        dialogs = 0;
        m_dialog = nullptr;
        faults.clear();
        toolBefore = tool;
        toolSeen = false;
    }

    int dialogs = 0;
    std::string faults;
    CTool* toolBefore = nullptr;
    bool toolSeen = false;

private:
    QTimer m_timer;
    QPointer<QDialog> m_dialog;
    int m_steps = 0;
};

// What a command can change that the user sees, taken before and after it.
struct Observed {
    CPlotixDoc* doc = nullptr;
    bool modified = false;
    int undo = 0, redo = 0, selected = 0, objects = 0;
    std::string layers;
    CTool* tool = nullptr;
    int toolCount = 0;
    int originX = 0, originY = 0;
    double zoom = 0;
    std::string checks;
    std::string panes;
    std::vector<QWidget*> windows;
    QWidget* focus = nullptr;

    bool operator==(const Observed&) const = default;
};

Observed Observe(CPlotixApp& app)
{
    Observed o;
    o.doc = app.GetDoc(true);
    if (CPlotixDoc* doc = o.doc) {
        o.modified = doc->IsModified();
        o.undo = static_cast<int>(doc->GetUndoList().GetCount());
        o.redo = static_cast<int>(doc->GetRedoList().GetCount());
        o.selected = doc->m_DispList.GetSelCount();
        o.objects = doc->m_DispList.GetCount();
        for (const auto& layer : doc->GetLayerList())
            o.layers += layer->GetName().ToUtf8() + (layer->m_Visible ? "+" : "-") + (layer->m_Locked ? "L" : "") +
                        (layer->m_Active ? "*" : "") + "|";
        o.layers += std::to_string(doc->GetCurrentLayerId());
        o.tool = doc->GetTool();
        o.toolCount = doc->GetToolCount();
    }
    if (CPlotixView* view = app.GetView(true)) view->GetZoomState(&o.originX, &o.originY, &o.zoom);
    if (auto* window = qobject_cast<QMainWindow*>(AfxGetMainWnd()->GetWidget())) {
        for (QAction* action : window->findChildren<QAction*>())
            if (action->isCheckable()) o.checks += action->isChecked() ? '1' : '0';
        for (QDockWidget* dock : window->findChildren<QDockWidget*>()) o.panes += dock->isVisible() ? '1' : '0';
        for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) o.panes += std::to_string(tabs->currentIndex());
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<QMenu*>(w)) o.windows.push_back(w);
    o.focus = QApplication::focusWidget();
    return o;
}

// What differs between two observations, for a failure's message.
std::string Changes(const Observed& before, const Observed& after)
{
    std::string changes;
    const auto note = [&changes](bool differs, const char* what) {
        if (differs) changes += std::string(changes.empty() ? "" : ", ") + what;
    };
    note(before.doc != after.doc, "document");
    note(before.modified != after.modified, "modified");
    note(before.undo != after.undo || before.redo != after.redo, "undo");
    note(before.selected != after.selected || before.objects != after.objects, "objects");
    note(before.layers != after.layers, "layers");
    note(before.tool != after.tool || before.toolCount != after.toolCount, "tool");
    note(before.originX != after.originX || before.originY != after.originY || before.zoom != after.zoom, "zoom");
    note(before.checks != after.checks, ("checks " + before.checks + " -> " + after.checks).c_str());
    note(before.panes != after.panes, "panes");
    note(before.windows != after.windows, "windows");
    note(before.focus != after.focus, "focus");
    return changes.empty() ? "a message, dialog, tool, address or clipboard change" : changes;
}

// Items that rightly change nothing the sweep can see in its project as it
// stands before them, with the reason; every other item must show an effect.
const char* RightlyQuiet(UINT id, const Observed& before)
{
    switch (id) {
    case ID_EDIT_SELECT_ALL_OBJECTS:
        return before.selected == before.objects ? "every object is selected already" : nullptr;
    case ID_VIEW_REDRAW:
        return "it paints again what is shown";
    default:
        return nullptr;
    }
}

struct SweepItem {
    std::string where;  // "menu &Edit", "bar 29185", "context 198", ...
    UINT id;
};

void CollectMenu(QMenu* menu, const std::string& where, std::vector<SweepItem>& items)
{
    for (QAction* action : menu->actions()) {
        if (action->menu())
            CollectMenu(action->menu(), where + "/" + action->text().toStdString(), items);
        else if (UINT id = mfcwnd::ActionCommand(action))
            items.push_back({where, id});
    }
}

// Shows a context menu (its own loop), lets `use` work on it, and closes it.
void WithContextMenu(const std::function<void()>& show, const std::function<void(QMenu*)>& use)
{
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        seen = true;
        use(menu);
        if (QApplication::activePopupWidget() == menu) menu->close();
    });
    show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(seen);
}

bool HasHandler(CCmdTarget* target, UINT id)
{
    AFX_CMDHANDLERINFO info{};
    return target->OnCmdMsg(id, CN_COMMAND, nullptr, &info) != FALSE;
}

bool HasUpdateRule(CCmdTarget* target, UINT id)
{
    CCmdUI ui;
    ui.m_nID = id;
    return target->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr) != FALSE;
}

// Commands the sweep leaves alone.
bool Skipped(UINT id)
{
    // File Exit closes the main window, the end of every later item
    if (id == ID_APP_EXIT) return true;
    // Download online maps starts the downloader and waits for it; the
    // whole-program test runs it with the downloader ended from outside
    if (id == ID_DOWNLOAD_ONLINE_MAPS) return true;
    // File Send starts the desktop's mail client; the window test runs it
    // with a stand-in that writes down what it was given
    if (id == ID_FILE_SEND_MAIL) return true;
    return false;
}

TEST(ProgramMenus, EveryItemOfTheMenusContextMenusAndToolbarsDoesWhatTheUserCanSeeOrIsDisabledByItsRule)
{
    RecordingPresenter presenter;
    // the same error from two items is shown twice
    presenter.allowRepeats = true;
    plotix_err::SetMessagePresenter(&presenter);
    g_openedUrls.clear();
    const AfxUrlOpener oldOpener = AfxSetUrlOpener(&CatchUrl);
    AfxSetCommandLine({u"plotix", u"--quiet"});
    CPlotixApp app;
    ASSERT_TRUE(app.InitInstance());
    // messages reach the presenter, which records them
    plotix_err::CErrorReporter::Instance().SetFlag(plotix_err::CErrorReporter::FLAG_SHOW_BOXES);
    QCoreApplication::processEvents();
    CMainFrame* frame = app.GetMainFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(FreshProject(app, true), nullptr);

    // every toolbar button has a picture and a text tooltip
    std::vector<SweepItem> items;
    for (std::size_t i = 0; i < CMainFrame::kToolBarIds.size(); ++i) {
        auto* bar = qobject_cast<QToolBar*>(frame->GetToolBar(static_cast<int>(i)).GetWidget());
        ASSERT_NE(bar, nullptr);
        for (QAction* action : bar->actions()) {
            const UINT id = mfcwnd::ActionCommand(action);
            if (!id || id == ID_TOOLBAR_CUSTOMIZE) continue;
            SCOPED_TRACE(id);
            EXPECT_FALSE(action->icon().pixmap(16, 16).isNull());
            EXPECT_FALSE(action->toolTip().isEmpty());
            bool number = false;
            action->toolTip().toUInt(&number);
            EXPECT_FALSE(number) << action->toolTip().toStdString();
            items.push_back({"bar " + std::to_string(CMainFrame::kToolBarIds[i]), id});
        }
    }
    for (QAction* top : MainMenuBar()->actions())
        if (top->menu()) CollectMenu(top->menu(), "menu " + top->text().toStdString(), items);
    const std::size_t barAndMenuItems = items.size();
    const auto viewContext = [&] {
        CPoint screen(20, 20);
        app.GetView(true)->ClientToScreen(&screen);
        app.GetView(true)->OnContextMenu(nullptr, screen);
    };
    const auto layerContext = [&] {
        CPoint screen(5, 5);
        frame->GetLayerPane().OnLayerContextMenu(screen);
    };
    WithContextMenu(viewContext, [&](QMenu* menu) { CollectMenu(menu, "context 245", items); });
    FreshProject(app, false);
    WithContextMenu(viewContext, [&](QMenu* menu) { CollectMenu(menu, "context 198", items); });
    WithContextMenu(layerContext, [&](QMenu* menu) { CollectMenu(menu, "context 304", items); });
    ASSERT_GT(barAndMenuItems, 150u);
    ASSERT_GT(items.size(), barAndMenuItems + 15);

    Answerer answerer(app);
    int clipboardChanges = 0;
    QObject::connect(QApplication::clipboard(), &QClipboard::dataChanged, [&clipboardChanges] { ++clipboardChanges; });
    int ran = 0;
    for (const SweepItem& item : items) {
        SCOPED_TRACE(item.where + " " + std::to_string(item.id));
        if (Skipped(item.id)) continue;
        CPlotixDoc* doc = FreshProject(app, item.where != "context 198");
        ASSERT_NE(doc, nullptr);
        presenter.Clear();
        const std::size_t urls = g_openedUrls.size();
        const int clips = clipboardChanges;
        answerer.Reset(doc->GetTool());
        Observed before = Observe(app);
        bool triggered = false;
        // the item's own action, updated by the rules as when it shows
        // the layer pane's menu goes to the pane, everything else to the frame
        CCmdTarget* target = item.where == "context 304" ? static_cast<CCmdTarget*>(&frame->GetLayerPane())
                                                          : static_cast<CCmdTarget*>(frame);
        const auto run = [&](QAction* action) {
            ASSERT_NE(action, nullptr);
            if (action->isEnabled()) {
                EXPECT_TRUE(HasHandler(target, item.id)) << "no handler";
                // dropping the menu down runs its update rules, and the
                // bars' rules run here, as the idle pass after the events
                // that chose the item runs them: the command's own effect is
                // what changes after this
                frame->OnIdleUpdateCmdUI();
                before = Observe(app);
                action->trigger();
                triggered = true;
                ++ran;
            } else {
                EXPECT_TRUE(HasUpdateRule(target, item.id)) << "disabled without a rule";
                EXPECT_TRUE(HasHandler(target, item.id)) << "no handler";
            }
        };
        const auto inMenu = [&](QMenu* menu) {
            QAction* action = Item(menu, item.id);
            if (action && action->parentWidget() != menu)
                if (auto* sub = qobject_cast<QMenu*>(action->parentWidget())) emit sub->aboutToShow();
            run(action);
        };
        if (item.where.rfind("bar ", 0) == 0) {
            for (std::size_t i = 0; i < CMainFrame::kToolBarIds.size(); ++i) {
                if ("bar " + std::to_string(CMainFrame::kToolBarIds[i]) != item.where) continue;
                CPlxToolBar& bar = frame->GetToolBar(static_cast<int>(i));
                bar.OnUpdateCmdUI(frame, TRUE);
                QAction* action = nullptr;
                for (QAction* a : qobject_cast<QToolBar*>(bar.GetWidget())->actions())
                    if (mfcwnd::ActionCommand(a) == item.id) action = a;
                run(action);
            }
        } else if (item.where.rfind("menu ", 0) == 0) {
            const std::string top = item.where.substr(5, item.where.find('/') == std::string::npos
                                                             ? std::string::npos
                                                             : item.where.find('/') - 5);
            QMenu* menu = Open(QString::fromStdString(top));
            ASSERT_NE(menu, nullptr);
            inMenu(menu);
        } else if (item.where == "context 304") {
            WithContextMenu(layerContext, inMenu);
        } else {
            WithContextMenu(viewContext, inMenu);
        }
        QCoreApplication::processEvents();
        // a window left open beside the main window is one the user meets
        const Observed after = Observe(app);
        std::string windowFaults;
        bool newWindow = false;
        for (QWidget* w : after.windows)
            if (std::find(before.windows.begin(), before.windows.end(), w) == before.windows.end()) {
                newWindow = true;
                windowFaults += WindowFaults(w);
            }
        program_test::DismissWindowsBesideMain();
        QCoreApplication::processEvents();
        ASSERT_TRUE(AfxGetMainWnd() && AfxGetMainWnd()->GetWidget());
        EXPECT_EQ(answerer.faults + windowFaults, "");
        if (triggered) {
            Observed same = before;
            same.windows = after.windows;
            const bool effect = answerer.dialogs > 0 || newWindow || answerer.toolSeen || !presenter.texts.empty() ||
                                g_openedUrls.size() != urls || clipboardChanges != clips || !(after == same);
            const char* quiet = RightlyQuiet(item.id, before);
            if (!effect && !quiet) ADD_FAILURE() << "the command did nothing the user can see";
            if (effect && quiet)
                ADD_FAILURE() << "listed as quiet (" << quiet << "), but it did something: " << Changes(before, after);
        }
        for (const CString& shown : presenter.texts) {
            const std::string text = shown.ToUtf8();
            EXPECT_EQ(text.find("Internal Error"), std::string::npos) << text;
            EXPECT_EQ(text.find("Passert"), std::string::npos) << text;
            // an internal error raised from a source file names it
            EXPECT_EQ(text.find("Module Plotix, File"), std::string::npos) << text;
        }
    }
    EXPECT_GT(ran, 100);
    // the web and feedback pages went to the opener, not to a browser
    EXPECT_FALSE(g_openedUrls.empty());

    if (CPlotixDoc* doc = app.GetDoc(true)) doc->SetModifiedFlag(FALSE);
    app.ExitInstance();
    AfxSetUrlOpener(oldOpener);
    plotix_err::SetMessagePresenter(nullptr);
}

}  // namespace
