/*
 * Keeps menus as plain data in one table keyed by handle. A menu is a list of items, and a popup
 * item names its submenu by handle, so searches and destruction go from menu to menu through the
 * table. The free functions work on handles and report failure for one that is not in the table.
 * CMenu wraps a single handle and destroys that menu in its destructor unless Detach has released
 * it first.
 */
#include <mfcwnd/Menu.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

struct MenuItem {
    UINT flags;
    UINT id;
    // Set only for MF_POPUP items, whose id stays 0; other items have an id and a null submenu.
    HMENU submenu;
    CString text;
};

struct MenuData {
    bool popup;
    std::vector<MenuItem> items;
};

std::unordered_map<const void*, std::unique_ptr<MenuData>>& Menus()
{
    static std::unordered_map<const void*, std::unique_ptr<MenuData>> menus;
    return menus;
}

// The handle serves only as a key and is never dereferenced, so null or a destroyed menu's handle
// can be looked up.
MenuData* Find(HMENU menu)
{
    auto it = Menus().find(menu);
    return it == Menus().end() ? nullptr : it->second.get();
}

HMENU Make(bool popup)
{
    auto data = std::make_unique<MenuData>(MenuData{popup, {}});
    // The handle is the address of the data, so it must be read before the move empties the
    // pointer.
    HMENU h = reinterpret_cast<HMENU>(data.get());
    Menus().emplace(h, std::move(data));
    return h;
}

// The item with command id, searched depth first through the submenus.
const MenuItem* FindById(const MenuData* menu, UINT id, int depth = 0)
{
    // MakeItem refuses only a menu inside itself, so two menus can contain each other; the depth
    // limit ends the walk then.
    if (!menu || depth > 64) return nullptr;
    for (const MenuItem& item : menu->items) {
        // Popups and separators never match, whatever id is asked for.
        if (!(item.flags & MF_POPUP) && !(item.flags & MF_SEPARATOR) && item.id == id) return &item;
        if (item.flags & MF_POPUP) {
            if (const MenuItem* found = FindById(Find(item.submenu), id, depth + 1)) return found;
        }
    }
    return nullptr;
}

// A new item of menu: a command, or a submenu that exists and is not the
// menu itself.
bool MakeItem(HMENU menu, UINT flags, UINT_PTR idOrSubmenu, LPCWSTR text, MenuItem& item)
{
    item = MenuItem{flags, 0, nullptr, CString(text)};
    if (flags & MF_POPUP) {
        item.submenu = reinterpret_cast<HMENU>(idOrSubmenu);
        // The submenu has to exist before it is added. On false the item is already filled in, so
        // callers must discard it.
        return Find(item.submenu) && item.submenu != menu;
    }
    item.id = static_cast<UINT>(idOrSubmenu);
    return true;
}

}  // namespace

HMENU CreateMenu() { return Make(false); }
HMENU CreatePopupMenu() { return Make(true); }

BOOL DestroyMenu(HMENU menu)
{
    auto it = Menus().find(menu);
    if (it == Menus().end()) return FALSE;
    // The entry leaves the table before its submenus are destroyed. A submenu that leads back here
    // then finds nothing and the recursion ends, and no iterator is held while nested calls erase
    // entries.
    std::unique_ptr<MenuData> data = std::move(it->second);
    Menus().erase(it);
    for (const MenuItem& item : data->items)
        if (item.flags & MF_POPUP) DestroyMenu(item.submenu);
    return TRUE;
}

BOOL IsMenu(HMENU menu) { return Find(menu) ? TRUE : FALSE; }

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrSubmenu, LPCWSTR text)
{
    MenuData* data = Find(menu);
    MenuItem item;
    if (!data || !MakeItem(menu, flags, idOrSubmenu, text, item)) return FALSE;
    data->items.push_back(std::move(item));
    return TRUE;
}

int GetMenuItemCount(HMENU menu)
{
    MenuData* data = Find(menu);
    return data ? static_cast<int>(data->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position)
{
    MenuData* data = Find(menu);
    // The largest UINT stands for a bad handle, a bad position and, below, a popup, so callers
    // cannot tell these apart.
    if (!data || position < 0 || position >= static_cast<int>(data->items.size())) return static_cast<UINT>(-1);
    const MenuItem& item = data->items[static_cast<std::size_t>(position)];
    return (item.flags & MF_POPUP) ? static_cast<UINT>(-1) : item.id;
}

HMENU GetSubMenu(HMENU menu, int position)
{
    MenuData* data = Find(menu);
    if (!data || position < 0 || position >= static_cast<int>(data->items.size())) return nullptr;
    const MenuItem& item = data->items[static_cast<std::size_t>(position)];
    return (item.flags & MF_POPUP) ? item.submenu : nullptr;
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int maxCount, UINT flags)
{
    MenuData* data = Find(menu);
    if (!data) return 0;
    const MenuItem* found = nullptr;
    // A position counts in this menu only, while a command id is also searched for in the
    // submenus.
    if (flags & MF_BYPOSITION) {
        if (item < data->items.size()) found = &data->items[item];
    } else {
        found = FindById(data, item);
    }
    if (!found) return 0;
    const int length = found->text.GetLength();
    // Without a buffer the call just measures, not counting the terminator.
    if (!buffer || maxCount <= 0) return length;
    // One place is kept for the terminator: "File" with maxCount 3 copies "Fi" and returns 2.
    const int n = std::min(length, maxCount - 1);
    std::copy_n(found->text.GetString(), n, buffer);
    buffer[n] = u'\0';
    return n;
}

IMPLEMENT_DYNAMIC(CMenu, CObject)

CMenu::~CMenu() { DestroyMenu(); }

BOOL CMenu::CreateMenu() { return Attach(::CreateMenu()); }
BOOL CMenu::CreatePopupMenu() { return Attach(::CreatePopupMenu()); }

BOOL CMenu::DestroyMenu()
{
    if (!m_hMenu) return FALSE;
    // Detach clears the member first, so a second call, such as the one from the destructor,
    // returns FALSE.
    return ::DestroyMenu(Detach());
}

BOOL CMenu::Attach(HMENU menu)
{
    // A menu already held is never replaced; Detach or DestroyMenu has to come first.
    if (!IsMenu(menu) || m_hMenu) return FALSE;
    m_hMenu = menu;
    return TRUE;
}

HMENU CMenu::Detach()
{
    HMENU h = m_hMenu;
    m_hMenu = nullptr;
    return h;
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR idOrSubmenu, LPCTSTR text)
{
    return AppendMenuW(m_hMenu, flags, idOrSubmenu, text);
}

UINT CMenu::GetMenuItemCount() const { return static_cast<UINT>(::GetMenuItemCount(m_hMenu)); }

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const
{
    // The first call measures, the second copies into a buffer with room for the terminator. An
    // item that is not found gives 0 both times and leaves text empty.
    const int length = GetMenuStringW(m_hMenu, item, nullptr, 0, flags);
    char16_t* buffer = text.GetBuffer(length + 1);
    const int n = GetMenuStringW(m_hMenu, item, buffer, length + 1, flags);
    text.ReleaseBuffer(n);
    return n;
}

namespace {

// The item list holding the item with the command id, and its index there.
std::vector<MenuItem>* FindItemList(MenuData* menu, UINT id, std::size_t& index, int depth = 0)
{
    if (!menu || depth > 64) return nullptr;
    for (std::size_t i = 0; i < menu->items.size(); ++i) {
        const MenuItem& item = menu->items[i];
        if (item.flags & MF_POPUP) {
            if (auto* found = FindItemList(Find(item.submenu), id, index, depth + 1)) return found;
        } else if (!(item.flags & MF_SEPARATOR) && item.id == id) {
            // index is written only on a match, and it counts in the returned list, which may
            // belong to a submenu.
            index = i;
            return &menu->items;
        }
    }
    return nullptr;
}

}  // namespace

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSubmenu, LPCWSTR text)
{
    MenuData* data = Find(menu);
    if (!data) return FALSE;
    std::vector<MenuItem>* items = &data->items;
    std::size_t index = items->size();
    if (flags & MF_BYPOSITION) {
        // A position past the end appends: 10 in a menu of 3 items becomes 3.
        index = std::min<std::size_t>(position, items->size());
    } else {
        // The new item goes right before the command, in whichever submenu holds it; an unknown
        // command inserts nothing.
        items = FindItemList(data, position, index);
        if (!items) return FALSE;
    }
    MenuItem item;
    // MF_BYPOSITION tells how to read position and is no property of the item, so it is not
    // stored.
    if (!MakeItem(menu, flags & ~MF_BYPOSITION, idOrSubmenu, text, item)) return FALSE;
    items->insert(items->begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
    return TRUE;
}
