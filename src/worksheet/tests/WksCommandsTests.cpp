// The worksheet window's command table: the menu and keys built from it,
// the refusal of a taken key and of a second row, and every item of the
// worksheet window's menu chosen through its own action.
#include "WorksheetTestSupport.h"

#include "worksheet/WksCommands.h"
#include "worksheet/WksDoc.h"
#include "worksheet/WksView.h"

#include <mfcwnd/AfxRes.h>
#include <mfcwnd/CmdUI.h>
#include <mfcwnd/DocTemplate.h>
#include <mfcwnd/Frame.h>
#include <mfcwnd/Menu.h>
#include <mfcwnd/ResourceTables.h>
#include <mfcwnd/WinApp.h>

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace wkslib2;

namespace {

// A module of its own, so the program's resources stay as they are.
HINSTANCE TestModule() { return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(0x3e57)); }

TEST(WksCommands, TheTableBuildsTheMenuAndKeysAndRefusesWhatClashes)
{
    const WksCommandTable& table = GetWksCommandTable();
    EXPECT_TRUE(BuildWksCommandResources(table, TestModule()).empty());
    HMENU menu = LoadMenuW(TestModule(), MAKEINTRESOURCE(MENU_WORKSHEET));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetMenuItemCount(menu), 4);
    // every row has its item, each once
    std::vector<UINT> ids;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        HMENU popup = GetSubMenu(menu, i);
        for (int j = 0; j < GetMenuItemCount(popup); ++j)
            if (UINT id = GetMenuItemID(popup, j); id != 0 && id != static_cast<UINT>(-1)) ids.push_back(id);
    }
    DestroyMenu(menu);
    ASSERT_EQ(ids.size(), table.rows.size());
    for (const WksCommandRow& row : table.rows) EXPECT_EQ(std::count(ids.begin(), ids.end(), row.id), 1) << row.id;
    // each key goes to the command of its row
    std::vector<ACCEL> keys;
    ASSERT_TRUE(AfxFindAccelerators(TestModule(), MENU_WORKSHEET, keys));
    EXPECT_EQ(keys.size(), 9u);
    for (const ACCEL& key : keys) {
        const WksCommandRow* row = FindWksCommandRow(key.cmd);
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(row->keys.size(), 1u);
        EXPECT_EQ(row->keys[0].key, key.key);
    }
    // a status text for each of the layer's own commands
    CString text;
    EXPECT_TRUE(text.LoadString(ID_WKS_SORT));
    EXPECT_EQ(text, CString(u"Sort selected cells\nSort"));

    // Load Data asks for Copy's key first; Sort gets a second row
    WksCommandTable clash = table;
    clash.rows.front().keys = {{FCONTROL, 'C'}};
    clash.rows.push_back({.id = ID_WKS_SORT, .run = nullptr, .menus = {{MENU_WORKSHEET, u"&Data", 900, u"Again"}}});
    const std::vector<CString> refused = BuildWksCommandResources(clash, TestModule());
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0], CString(u"Ctrl+C of command 57634 refused: it belongs to command 19100"));
    EXPECT_EQ(refused[1], CString(u"Command 19108 has a second row (worksheet)"));
}

// The items of the menu bar's menus, each with the menu it sits in.
void Collect(QMenu* menu, std::vector<std::pair<QMenu*, QAction*>>& items)
{
    for (QAction* action : menu->actions()) {
        if (action->menu())
            Collect(action->menu(), items);
        else if (mfcwnd::ActionCommand(action))
            items.emplace_back(menu, action);
    }
}

TEST(WksCommands, EveryItemOfTheWorksheetWindowRunsOrIsDisabledByItsRule)
{
    wks_test::StartLayer();
    std::unique_ptr<CWinApp> app;
    if (!AfxGetApp()) app = std::make_unique<CWinApp>(u"worksheet_tests");
    InstallWksCommands();
    CMultiDocTemplate docTemplate(MENU_WORKSHEET, RUNTIME_CLASS(CWksDoc), RUNTIME_CLASS(CFrameWnd),
                                  RUNTIME_CLASS(CWksView));
    auto* doc = new CWksDoc;
    const shr::GString path(wks_test::Write("menus.csv", "1,2\n3,4\nx,y\n").c_str());
    ASSERT_TRUE(doc->OpenDataFile(path, shr::GString(), 4, nullptr));
    ASSERT_TRUE(doc->ShowInNewFrame(&docTemplate));
    ASSERT_EQ(doc->GetViews().size(), 1u);
    auto* view = dynamic_cast<CWksView*>(doc->GetViews().front());
    ASSERT_NE(view, nullptr);
    CFrameWnd* frame = view->GetParentFrame();
    ASSERT_NE(frame, nullptr);
    QMenuBar* bar = frame->GetMainWindow()->menuBar();
    QStringList titles;
    std::vector<std::pair<QMenu*, QAction*>> items;
    for (QAction* top : bar->actions()) {
        titles << top->text();
        if (top->menu()) Collect(top->menu(), items);
    }
    EXPECT_EQ(titles, QStringList({"&File", "&Edit", "F&ormat", "&Data"}));
    ASSERT_EQ(items.size(), GetWksCommandTable().rows.size());

    // every dialog a command opens is cancelled
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    answer.start(20);
    int ran = 0;
    for (const auto& [menu, action] : items) {
        const UINT id = mfcwnd::ActionCommand(action);
        SCOPED_TRACE(action->text().toStdString());
        const WksCommandRow* row = FindWksCommandRow(id);
        ASSERT_NE(row, nullptr);
        // a block of numbers selected, as a user would before most commands
        wks2::wksClearSelections(view->GetWorksheetWindow());
        wks2::wksAddSelection(view->GetWorksheetWindow(), 0, 0, 1, 1);
        // the menu drops down: the rules update its items
        emit menu->aboutToShow();
        AFX_CMDHANDLERINFO info{};
        EXPECT_TRUE(frame->OnCmdMsg(id, CN_COMMAND, nullptr, &info)) << "no handler";
        if (action->isEnabled()) {
            action->trigger();
            ++ran;
        } else {
            CCmdUI ui;
            ui.m_nID = id;
            EXPECT_NE(row->update, nullptr);
            EXPECT_TRUE(frame->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr)) << "disabled without a rule";
        }
        // windows a command left open beside the worksheet
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != frame->GetWidget() && !qobject_cast<QMenu*>(w)) w->close();
    }
    EXPECT_GE(ran, 20);
    doc->SetModifiedFlag(FALSE);
    doc->OnCloseDocument();
}

}  // namespace
