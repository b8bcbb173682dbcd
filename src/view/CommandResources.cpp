/*
 * Turns tables of command rows into registered menus, keys, toolbars, status texts and icons, and
 * binds the rows' handlers. Pop-ups of all tables are declared first, then the rows go through one
 * CommandMenuBuilder, which collects entries by menu and path and refuses what clashes; menus,
 * accelerators and bars are registered last, from what was accepted. Since the first row to ask
 * for a key or id keeps it, the order of the tables matters, and BuildRegisteredCommandResources
 * fixes that order by area before building.
 */
#include "CommandResources.h"

#include "ViewCommands.h"

#include <mfc/Format.h>
#include <mfcwnd/ResourceTables.h>
#include <mfcwnd/WinApp.h>
#include <plotix_err/ErrorReporter.h>

#include <QString>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

// The pictures of our own (commands/*.svg) are built into the view's
// resources; a static library needs them named once before use.
static void InitCommandPictures() { Q_INIT_RESOURCE(command_pictures); }

namespace {

// "File/Export" gives "File", and "File" gives the empty path, which stands for the menu bar.
std::u16string Parent(const std::u16string& path)
{
    const auto slash = path.rfind(u'/');
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

// The title of a pop-up, kept for the life of the process: the menu
// templates hold it by pointer.
const char16_t* Title(const std::u16string& path)
{
    // Inserting into a std::set does not move the strings already in it, so pointers handed out
    // earlier stay valid; equal titles share one string.
    static std::set<std::u16string> pool;
    const auto slash = path.rfind(u'/');
    return pool.insert(slash == std::u16string::npos ? path : path.substr(slash + 1)).first->c_str();
}

CString KeyText(const CommandKey& key)
{
    const QString text = AfxAcceleratorKeySequence(ACCEL{static_cast<BYTE>(FVIRTKEY | key.modifiers), key.key, 0});
    return CString(reinterpret_cast<const char16_t*>(text.utf16()));
}

}  // namespace

void CommandMenuBuilder::AddPopup(const MenuPopupPlace& p)
{
    if (!p.path) return;
    const std::u16string path(p.path);
    // The pair of menu and path is the key, so the same path may be declared once in each menu.
    // The entry is filed under its parent's path whether or not the parent is declared yet; if the
    // parent never is, Assemble does not reach this pop-up.
    if (!m_popups.emplace(p.menu, path).second) return;
    m_menus[p.menu][Parent(path)].push_back(Entry{p.order, 0, Title(path), path});
}

bool CommandMenuBuilder::AddCommand(const std::string& area, UINT id, const std::vector<MenuPlace>& menus,
                                    const std::vector<CommandKey>& keys, std::vector<CString>& refused)
{
    // The id is recorded before its places and keys are looked at, so it stays taken even when all
    // of them are refused below.
    if (!m_ids.insert(id).second) {
        refused.push_back(CString(mfc::Format(u"Command %u has a second row (%s)", id, CString::FromUtf8(area))));
        return false;
    }
    for (const MenuPlace& place : menus) {
        const std::u16string path = place.popup ? place.popup : u"";
        if (!m_popups.count({place.menu, path})) {
            refused.push_back(CString(
                mfc::Format(u"Command %u: menu %u has no pop-up %s", id, place.menu, CString(path.c_str()))));
            continue;
        }
        m_menus[place.menu][path].push_back(Entry{place.order, id, place.text, {}});
    }
    for (const CommandKey& key : keys) {
        // emplace leaves an existing owner in place and returns it in `at`. A command that asks
        // for its own key twice is passed over without a refusal, and m_accelerators gets each
        // combination of modifiers and key once.
        const auto [at, added] = m_keys.emplace(std::make_pair(key.modifiers, key.key), id);
        if (!added) {
            if (at->second != id)
                refused.push_back(CString(mfc::Format(u"%s of command %u refused: it belongs to command %u",
                                                      KeyText(key), id, at->second)));
            continue;
        }
        m_accelerators.push_back(ACCEL{static_cast<BYTE>(FVIRTKEY | key.modifiers), key.key, static_cast<WORD>(id)});
    }
    return true;
}

// The items of one pop-up (or of the menu bar, path ""), in order, with a
// separator between entries of different hundreds.
std::vector<MenuTemplateItem> CommandMenuBuilder::Assemble(const std::u16string& path,
                                                           std::map<std::u16string, std::vector<Entry>>& entries,
                                                           int depth)
{
    // Works down from the given path and calls itself for each nested pop-up. A path without
    // entries, or one more than eight levels down, yields an empty list, and the caller then
    // leaves that pop-up out.
    std::vector<MenuTemplateItem> items;
    auto it = entries.find(path);
    if (it == entries.end() || depth > 8) return items;
    std::vector<Entry>& list = it->second;
    // The sort is stable, so entries of equal order stay as they were added. It works on the
    // stored list itself, which is why the map is not const.
    std::stable_sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Entry& e = list[i];
        // Orders 110, 190 and 200 belong to hundreds 1, 1 and 2, so one separator goes in, before
        // 200. The menu bar itself gets none.
        if (i > 0 && list[i - 1].order / 100 != e.order / 100 && !path.empty()) items.push_back(MenuSeparator());
        if (e.popup.empty()) {
            items.push_back(MenuCommand(e.id, e.text));
        } else {
            std::vector<MenuTemplateItem> sub = Assemble(e.popup, entries, depth + 1);
            // a pop-up keeps its title only while it holds something
            if (!sub.empty()) items.push_back(MenuPopup(e.text, std::move(sub)));
        }
    }
    return items;
}

std::vector<ACCEL> CommandMenuBuilder::RegisterMenus(HINSTANCE module)
{
    // The empty path at depth 0 is the menu bar, from which all nested pop-ups are reached. The
    // keys are returned in the order they were accepted.
    for (auto& [menu, paths] : m_menus) AfxRegisterMenu(module, menu, Assemble(u"", paths, 0));
    return m_accelerators;
}

std::vector<CString> BuildCommandResources(const std::vector<CommandTable>& tables, HINSTANCE module)
{
    InitCommandPictures();
    std::vector<CString> refused;

    CommandMenuBuilder builder;
    // All pop-ups come before the first row, so a row may use one that a later table declares.
    for (const CommandTable& table : tables)
        for (const MenuPopupPlace& p : table.popups) builder.AddPopup(p);

    // every bar of the frame exists, with or without buttons
    std::map<UINT, std::vector<std::pair<int, UINT>>> bars;
    // Naming the key is enough to create an empty button list, and the loop at the end registers
    // that bar too.
    for (UINT bar : {BAR_STANDARD, BAR_DRAWING, BAR_IMAGE, BAR_ARRANGE, BAR_BOUNDARY, BAR_VIEW}) bars[bar];
    for (const CommandTable& table : tables) {
        for (const CommandRow& row : table.rows) {
            // A second row of an id is skipped whole here: it must not replace the first row's
            // text, picture or handler, nor add a button. A row that lost just a key or a menu
            // place still returns true and gets the rest.
            if (!builder.AddCommand(table.area, row.id, row.menus, row.keys, refused)) continue;
            if (row.status) AfxRegisterString(row.id, row.status);
            if (row.picture) AfxRegisterCommandIcon(row.id, row.picture);
            if (row.run) SetViewCommand(row.id, row.run, row.update);
            if (row.bar.bar) bars[row.bar.bar].emplace_back(row.bar.order, row.id);
        }
    }

    const std::vector<ACCEL> accelerators = builder.RegisterMenus(module);
    // the frame's table and the project windows' table hold the same keys
    AfxRegisterAccelerators(module, MENU_FRAME, accelerators);
    AfxRegisterAccelerators(module, MENU_PROJECT, accelerators);
    for (auto& [bar, buttons] : bars) {
        // Buttons follow the rule of the menus: sorted by order, equal orders kept as they came,
        // and a 0 as separator where the hundreds change. Orders 100, 120 and 200 give two
        // buttons, a 0 and a third button.
        std::stable_sort(buttons.begin(), buttons.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<UINT> list;
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (i > 0 && buttons[i - 1].first / 100 != buttons[i].first / 100) list.push_back(0);
            list.push_back(buttons[i].second);
        }
        AfxRegisterToolBar(module, bar, std::move(list));
    }
    return refused;
}

std::vector<CString> BuildRegisteredCommandResources()
{
    // bottom area first: an earlier table keeps a key that a later one asks for
    static const char* const kAreas[] = {"objects", "calib", "doc",  "view", "tools",     "spatial", "raster",
                                         "io",      "inspector", "grid", "worksheet", "app"};
    // The rank is the area's index in kAreas, from 0 for "objects" to 11 for "app". An area not in
    // the list gets 12 and comes last, so it loses any key that a listed area asks for.
    const auto rank = [](const CommandTable& t) {
        return std::find_if(std::begin(kAreas), std::end(kAreas), [&t](const char* a) { return t.area == a; }) -
               std::begin(kAreas);
    };
    std::vector<CommandTable> tables = GetCommandTables();
    // Tables of the same area keep the order in which GetCommandTables returned them, so the
    // winner of a key between them follows that order.
    std::stable_sort(tables.begin(), tables.end(),
                     [&rank](const CommandTable& a, const CommandTable& b) { return rank(a) < rank(b); });
    // Refusals do not stop the build: by the time they are reported, everything accepted is
    // already registered.
    std::vector<CString> refused = BuildCommandResources(tables, AfxGetInstanceHandle());
    for (const CString& text : refused)
        plotix_err::CErrorReporter::Instance().ErrorMsg(text, nullptr, plotix_err::SourceName(__FILE__), __LINE__);
    return refused;
}
