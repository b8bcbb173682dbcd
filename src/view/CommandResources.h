// Builds the program's menus, accelerators, toolbars, command strings and
// pictures from the registered command tables (doc/CommandTable.h), and
// binds the plot view's handlers of the rows that have one. Start-up calls
// it once every area has registered its table, before the main frame is
// created; building again replaces what the last build registered.
#pragma once

#include "doc/CommandTable.h"

#include <mfc/CString.h>
#include <mfcwnd/ResourceTables.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The menus and keys of one window's commands, assembled row by row: items
// in the order of their places with a separator between groups, pop-ups
// nested by their paths, each key kept by the first command that asks for
// it. The program's tables and the worksheet window's table are built with
// it.
class CommandMenuBuilder {
public:
    // Declares a pop-up; a second declaration of a path changes nothing.
    void AddPopup(const MenuPopupPlace& popup);
    // Places the command's items and keys; false for a second row of an
    // id, which is refused whole. A key that another command has, or an
    // item whose pop-up is not declared, is refused alone. Each refusal
    // goes into `refused`; `area` names the table in them.
    bool AddCommand(const std::string& area, UINT id, const std::vector<MenuPlace>& menus,
                    const std::vector<CommandKey>& keys, std::vector<CString>& refused);
    // Registers every menu in the module and returns the keys as an
    // accelerator table.
    std::vector<ACCEL> RegisterMenus(HINSTANCE module);

private:
    // One entry of a pop-up while it is assembled: an item or a pop-up.
    struct Entry {
        int order = 0;
        UINT id = 0;
        const char16_t* text = nullptr;
        std::u16string popup;  // the path of a pop-up entry; empty for an item
    };
    static std::vector<MenuTemplateItem> Assemble(const std::u16string& path,
                                                  std::map<std::u16string, std::vector<Entry>>& entries, int depth);

    // pop-ups: menu -> path -> entries
    std::map<UINT, std::map<std::u16string, std::vector<Entry>>> m_menus;
    std::set<std::pair<UINT, std::u16string>> m_popups;
    std::set<UINT> m_ids;
    std::map<std::pair<BYTE, WORD>, UINT> m_keys;
    std::vector<ACCEL> m_accelerators;
};

// Builds from the given tables into the module's resources; returns what
// was refused, one text each: a key that an earlier row already has, a
// second row of a command id, an item whose pop-up no table declares.
std::vector<CString> BuildCommandResources(const std::vector<CommandTable>& tables, HINSTANCE module);

// Builds from the registered tables, bottom area first, and reports each
// refusal through the error reporter; returns them too.
std::vector<CString> BuildRegisteredCommandResources();
