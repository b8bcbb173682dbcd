// Resource tables kept in code: menus, toolbars and accelerator tables,
// registered by id for a module (the program is the module "") and loaded
// by the frames and bars. Each area of a program registers the entries
// under the ids its windows use. Toolbar and menu images come from the
// desktop's icon theme, by the icon name registered for a command id.
#pragma once

#include <mfcwnd/Menu.h>
#include <mfcwnd/Resources.h>

#include <vector>

class QIcon;

// One menu item: a command (id, text), a separator (id 0, no text) or a
// pop-up (its items). "\t" in a text starts the shortcut shown beside it.
struct MenuTemplateItem {
    UINT id = 0;
    const char16_t* text = nullptr;
    std::vector<MenuTemplateItem> popup;
};

// Convenience makers of menu template items.
MenuTemplateItem MenuCommand(UINT id, const char16_t* text);
MenuTemplateItem MenuSeparator();
MenuTemplateItem MenuPopup(const char16_t* text, std::vector<MenuTemplateItem> items);

void AfxRegisterMenu(HINSTANCE module, UINT id, std::vector<MenuTemplateItem> items);
// A new menu (the caller destroys it) from the template; null when the
// module has no such menu.
HMENU LoadMenuW(HINSTANCE module, LPCWSTR name);

// A toolbar: its button command ids in order, 0 for a separator.
void AfxRegisterToolBar(HINSTANCE module, UINT id, std::vector<UINT> buttons);
// False when the module has no such toolbar.
bool AfxFindToolBar(HINSTANCE module, UINT id, std::vector<UINT>& buttons);

// Accelerator tables.
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;
struct ACCEL {
    BYTE fVirt;  // FVIRTKEY with FSHIFT, FCONTROL, FALT
    WORD key;    // virtual key
    WORD cmd;
};
void AfxRegisterAccelerators(HINSTANCE module, UINT id, std::vector<ACCEL> table);
bool AfxFindAccelerators(HINSTANCE module, UINT id, std::vector<ACCEL>& table);
// The key sequence text of an accelerator ("Ctrl+N"), as Qt spells it.
QString AfxAcceleratorKeySequence(const ACCEL& accel);

// The frame's idle prompt in the status bar (string resource).
constexpr UINT AFX_IDS_IDLEMESSAGE = 0xE001;

// Command images: the icon theme name of a command id (for every module),
// or the path of a picture in the program's resources (":/...").
void AfxRegisterCommandIcon(UINT id, const char* themeIconName);
// The icon of a theme name (Adwaita where the desktop names no theme; the
// symbolic variant where the theme has no other) or of a resource path; a
// null icon when none.
QIcon AfxLoadIcon(const char* name);
// The command's icon from the icon theme; a null icon when none.
QIcon AfxGetCommandIcon(UINT id);
