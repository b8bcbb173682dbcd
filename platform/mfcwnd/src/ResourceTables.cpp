/*
 * Holds menus, toolbars and accelerator tables that code registers at run time, each kind in a map
 * keyed by module handle and resource id, and a further map from command id to icon name.
 * Registering under a key already in use replaces the entry. LoadMenuW builds a new menu from its
 * template at each call, while the find functions copy a table out and return false where there is
 * none. The rest turns accelerators into Qt key text and icon names into icons.
 */
#include <mfcwnd/ResourceTables.h>
#include <winapi/VirtualKeys.h>

#include <QIcon>
#include <QKeySequence>
#include <QStandardPaths>
#include <QStringList>

#include <map>
#include <string>
#include <utility>

namespace {

std::map<std::pair<HINSTANCE, UINT>, std::vector<MenuTemplateItem>>& Menus()
{
    // Made at the first call, so registering from a static initialiser in another source file
    // works whatever order those run in. The other maps follow the same pattern.
    static std::map<std::pair<HINSTANCE, UINT>, std::vector<MenuTemplateItem>> menus;
    return menus;
}

std::map<std::pair<HINSTANCE, UINT>, std::vector<UINT>>& ToolBars()
{
    static std::map<std::pair<HINSTANCE, UINT>, std::vector<UINT>> bars;
    return bars;
}

std::map<std::pair<HINSTANCE, UINT>, std::vector<ACCEL>>& Accelerators()
{
    static std::map<std::pair<HINSTANCE, UINT>, std::vector<ACCEL>> tables;
    return tables;
}

std::map<UINT, std::string>& CommandIcons()
{
    static std::map<UINT, std::string> icons;
    return icons;
}

bool ResourceId(LPCWSTR name, UINT& id)
{
    // Only numeric names are taken, those that carry a 16-bit id in the pointer value; a null or
    // text name leaves id untouched.
    if (!name || !IS_INTRESOURCE(name)) return false;
    id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
    return true;
}

void Build(HMENU menu, const std::vector<MenuTemplateItem>& items, int depth)
{
    for (const MenuTemplateItem& item : items) {
        // The menu itself is depth 0. An item at depth 16 is added without its children, which
        // bounds the recursion, and a popup with no items becomes a plain entry.
        if (!item.popup.empty() && depth < 16) {
            HMENU sub = CreatePopupMenu();
            Build(sub, item.popup, depth + 1);
            AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), item.text);
        } else if (item.id == 0 && !item.text) {
            // An item with neither id nor text stands for a separator.
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenuW(menu, MF_STRING, item.id, item.text);
        }
    }
}

}  // namespace

MenuTemplateItem MenuCommand(UINT id, const char16_t* text) { return MenuTemplateItem{id, text, {}}; }
MenuTemplateItem MenuSeparator() { return MenuTemplateItem{}; }
MenuTemplateItem MenuPopup(const char16_t* text, std::vector<MenuTemplateItem> items)
{
    return MenuTemplateItem{0, text, std::move(items)};
}

void AfxRegisterMenu(HINSTANCE module, UINT id, std::vector<MenuTemplateItem> items)
{
    Menus()[{module, id}] = std::move(items);
}

HMENU LoadMenuW(HINSTANCE module, LPCWSTR name)
{
    UINT id = 0;
    if (!ResourceId(name, id)) return nullptr;
    auto it = Menus().find({module, id});
    if (it == Menus().end()) return nullptr;
    HMENU menu = CreateMenu();
    Build(menu, it->second, 0);
    return menu;
}

void AfxRegisterToolBar(HINSTANCE module, UINT id, std::vector<UINT> buttons)
{
    ToolBars()[{module, id}] = std::move(buttons);
}

bool AfxFindToolBar(HINSTANCE module, UINT id, std::vector<UINT>& buttons)
{
    auto it = ToolBars().find({module, id});
    if (it == ToolBars().end()) return false;
    buttons = it->second;
    return true;
}

void AfxRegisterAccelerators(HINSTANCE module, UINT id, std::vector<ACCEL> table)
{
    Accelerators()[{module, id}] = std::move(table);
}

bool AfxFindAccelerators(HINSTANCE module, UINT id, std::vector<ACCEL>& table)
{
    auto it = Accelerators().find({module, id});
    if (it == Accelerators().end()) return false;
    table = it->second;
    return true;
}

// Gives key text in the form QKeySequence reads: VK_F5 with FCONTROL and FSHIFT becomes
// Ctrl+Shift+F5.
QString AfxAcceleratorKeySequence(const ACCEL& a)
{
    QString key;
    const WORD vk = a.key;
    // Virtual-key codes of digits and capital letters equal their character codes, so they can be
    // used as text directly.
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z'))
        key = QString(QChar(vk));
    else if (vk >= VK_F1 && vk <= VK_F24)
        key = QStringLiteral("F%1").arg(vk - VK_F1 + 1);
    else {
        switch (vk) {
        case VK_BACK: key = QStringLiteral("Backspace"); break;
        case VK_TAB: key = QStringLiteral("Tab"); break;
        case VK_RETURN: key = QStringLiteral("Return"); break;
        case VK_ESCAPE: key = QStringLiteral("Esc"); break;
        case VK_SPACE: key = QStringLiteral("Space"); break;
        case VK_PRIOR: key = QStringLiteral("PgUp"); break;
        case VK_NEXT: key = QStringLiteral("PgDown"); break;
        case VK_END: key = QStringLiteral("End"); break;
        case VK_HOME: key = QStringLiteral("Home"); break;
        case VK_LEFT: key = QStringLiteral("Left"); break;
        case VK_UP: key = QStringLiteral("Up"); break;
        case VK_RIGHT: key = QStringLiteral("Right"); break;
        case VK_DOWN: key = QStringLiteral("Down"); break;
        case VK_INSERT: key = QStringLiteral("Ins"); break;
        case VK_DELETE: key = QStringLiteral("Del"); break;
        case VK_ADD: key = QStringLiteral("+"); break;
        case VK_SUBTRACT: key = QStringLiteral("-"); break;
        // A key without a name here gives an empty string, without the modifiers, so no bare
        // "Ctrl+" comes out.
        default: return QString();
        }
    }
    QString seq;
    if (a.fVirt & FCONTROL) seq += QStringLiteral("Ctrl+");
    if (a.fVirt & FALT) seq += QStringLiteral("Alt+");
    if (a.fVirt & FSHIFT) seq += QStringLiteral("Shift+");
    return seq + key;
}

void AfxRegisterCommandIcon(UINT id, const char* themeIconName)
{
    // A null name is ignored and leaves an earlier icon in place.
    if (themeIconName) CommandIcons()[id] = themeIconName;
}

QIcon AfxLoadIcon(const char* name)
{
    if (!name || !*name) return QIcon();
    const QString text = QString::fromUtf8(name);
    // A path into Qt's built-in resources is loaded directly and needs no icon theme.
    if (text.startsWith(QStringLiteral(":/"))) return QIcon(text);
    // The initialiser runs once, before the first theme lookup, since fromTheme depends on these
    // paths and the theme name.
    static const bool ready = [] {
        // the desktop's icon folders, also where the platform names none
        // (offscreen, a bare X server)
        QStringList paths = QIcon::themeSearchPaths();
        // A data folder such as /usr/share adds /usr/share/icons, unless the list has it already.
        for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
            if (!paths.contains(data + QStringLiteral("/icons"))) paths << data + QStringLiteral("/icons");
        QIcon::setThemeSearchPaths(paths);
        // hicolor is the bare fallback theme, so it is treated like having no theme.
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QStringLiteral("hicolor"))
            QIcon::setThemeName(QStringLiteral("Adwaita"));
        return true;
    }();
    (void)ready;
    QIcon icon = QIcon::fromTheme(text);
    // Some themes carry an icon only in its symbolic form: edit-cut is then tried as
    // edit-cut-symbolic.
    if (icon.isNull()) icon = QIcon::fromTheme(text + QStringLiteral("-symbolic"));
    return icon;
}

QIcon AfxGetCommandIcon(UINT id)
{
    auto it = CommandIcons().find(id);
    if (it == CommandIcons().end()) return QIcon();
    return AfxLoadIcon(it->second.c_str());
}
