// The command tables of the program's areas: one row per command, with its
// handler and enable rule in the plot view (or none where a message map of
// the view, the document, the frame or the application handles it), its
// status text, the places of its items in the menus, its keys, its toolbar
// button and its picture. Each area registers one table at start-up; the
// view builds the menus, accelerators and toolbars from all of them
// (view/CommandResources.h), so a command with a row is reachable.
//
// It is no command router: routing stays with the message maps and the
// view's bindings. To add a command, add a row to its area's table.
#pragma once

#include <mfcwnd/ResourceTables.h>
#include <winapi/VirtualKeys.h>
#include <winapi/wintypes.h>

#include <string>
#include <vector>

class CPlotixView;
class CCmdUI;

// A command of the plot view and its update handler.
using CommandFn = void (*)(CPlotixView& view);
using CommandUpdateFn = void (*)(CPlotixView& view, CCmdUI& ui);

// The menus the rows place their items in.
enum CommandMenuId : UINT {
    MENU_FRAME = 104,             // the frame's menu, while no project window is active
    MENU_PROJECT = 106,           // the project window's menu
    MENU_VIEW_CONTEXT = 198,      // the plot view's context menu, nothing selected
    MENU_SELECTION_CONTEXT = 245,  // the plot view's context menu, objects selected
};

// The main frame's toolbars.
enum CommandBarId : UINT {
    BAR_STANDARD = 29185,
    BAR_DRAWING = 29186,
    BAR_IMAGE = 406,
    BAR_ARRANGE = 29188,
    BAR_BOUNDARY = 29189,
    BAR_VIEW = 404,
};

// Where an item stands: the menu, the path of its pop-up from the menu bar
// ("&Draw/E&dit Boundaries"), its place in that pop-up (items whose places
// lie in different hundreds are set apart by a separator) and its text
// ("\t" before the keys shown).
struct MenuPlace {
    UINT menu = 0;
    const char16_t* popup = nullptr;
    int order = 0;
    const char16_t* text = nullptr;
};

// A pop-up of a menu: its path (the last part is its title) and its place
// among the items of its parent.
struct MenuPopupPlace {
    UINT menu = 0;
    const char16_t* path = nullptr;
    int order = 0;
};

// A key of the command: FCONTROL, FSHIFT, FALT (mfcwnd/ResourceTables.h)
// and a virtual key (winapi/VirtualKeys.h, or a letter 'A'..'Z').
struct CommandKey {
    BYTE modifiers = 0;
    WORD key = 0;
};

// A toolbar button: the bar and the place on it (buttons whose places lie
// in different hundreds are set apart by a separator).
struct BarPlace {
    UINT bar = 0;
    int order = 0;
};

struct CommandRow {
    UINT id = 0;
    CommandFn run = nullptr;
    CommandUpdateFn update = nullptr;
    const char16_t* status = nullptr;  // "prompt\ntooltip"; null where another area registers it
    std::vector<MenuPlace> menus = {};
    std::vector<CommandKey> keys = {};
    BarPlace bar = {};
    const char* picture = nullptr;  // an icon theme name, or ":/..." a picture of our own
};

struct CommandTable {
    std::string area;
    std::vector<CommandRow> rows;
    std::vector<MenuPopupPlace> popups;
};

// Registers an area's table; an area registered again replaces its table.
void RegisterCommandTable(CommandTable table);
// The registered tables in the order of their first registration.
const std::vector<CommandTable>& GetCommandTables();
// The row of the command, or null.
const CommandRow* FindCommandRow(UINT id);

// Registers the document's own table (the commands of its message map).
void InstallDocCommandTable();
