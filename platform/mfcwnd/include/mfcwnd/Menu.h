// Menus: a tree of items (command id or submenu, text, state) behind an
// HMENU. Handles are checked, so a destroyed or foreign handle is no menu.
#pragma once

#include <mfc/afx.h>
#include <mfcwnd/WinDefs.h>

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and the submenus it holds.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrSubmenu, LPCWSTR text);
// -1 for a handle that is not a menu.
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
// Copies the item's text (by command id, submenus searched too, or by
// position) into buffer, cut to maxCount - 1 characters; returns the number
// of characters copied, 0 when there is no such item.
int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int maxCount, UINT flags);

class CMenu : public CObject {
    DECLARE_DYNAMIC(CMenu)
public:
    CMenu() = default;
    ~CMenu() override;
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;

    HMENU m_hMenu = nullptr;
    HMENU GetSafeHmenu() const { return m_hMenu; }
    operator HMENU() const { return m_hMenu; }

    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    BOOL DestroyMenu();
    BOOL Attach(HMENU menu);
    HMENU Detach();
    BOOL AppendMenu(UINT flags, UINT_PTR idOrSubmenu = 0, LPCTSTR text = nullptr);
    UINT GetMenuItemCount() const;
    int GetMenuString(UINT item, CString& text, UINT flags) const;
};

// Inserts an item before the item at a position (MF_BYPOSITION; past the end
// appends) or before the item with a command id (MF_BYCOMMAND, submenus
// searched too); FALSE when there is no such item or menu.
BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSubmenu, LPCWSTR text);

// Pop-up menus tracked at a screen point.
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
// Shows the pop-up menu at the screen point until the user chooses an item
// or dismisses it. Before it shows, the owner gets WM_INITMENUPOPUP and the
// owner's frame runs the update handlers of its items; a chosen item goes to
// the owner as WM_COMMAND. TRUE when an item was chosen.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);
