// The menus, keys and toolbars built from command tables: items in the
// order of their places with separators between groups, pop-ups nested by
// their paths, and the refusals of a taken key, a second row of an id and
// an item in a pop-up that no table declares.
#include "view/CommandResources.h"

#include <mfcwnd/Menu.h>
#include <mfcwnd/ResourceTables.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A module of its own, so the program's resources stay as they are.
HINSTANCE TestModule() { return reinterpret_cast<HINSTANCE>(static_cast<intptr_t>(0x7e57)); }

constexpr UINT kMenu = 7001;

std::vector<std::u16string> Texts(HMENU menu)
{
    std::vector<std::u16string> texts;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char16_t buffer[80] = {};
        GetMenuStringW(menu, static_cast<UINT>(i), buffer, 80, MF_BYPOSITION);
        texts.emplace_back(buffer);
    }
    return texts;
}

TEST(CommandResources, MenusKeysAndBarsFollowTheTablesAndRefuseWhatClashes)
{
    CommandTable lower{"lower",
                       {{.id = 61001, .menus = {{kMenu, u"&One", 100, u"&First"}}, .keys = {{FCONTROL, 'Q'}}},
                        {.id = 61002,
                         .menus = {{kMenu, u"&One", 210, u"&Second"}},
                         .keys = {{FCONTROL, 'Q'}, {FCONTROL, 'W'}}},
                        {.id = 61003, .menus = {{kMenu, u"&One/&Sub", 100, u"&Deep"}}, .bar = {BAR_VIEW, 100}},
                        {.id = 61004, .bar = {BAR_VIEW, 250}},
                        {.id = 61005, .menus = {{kMenu, u"&Nowhere", 100, u"&Lost"}}}},
                       {{kMenu, u"&One", 100}, {kMenu, u"&One/&Sub", 300}, {kMenu, u"&Empty", 200}}};
    CommandTable upper{"upper", {{.id = 61001, .menus = {{kMenu, u"&One", 120, u"&Again"}}}}, {}};

    const std::vector<CString> refused = BuildCommandResources({lower, upper}, TestModule());
    ASSERT_EQ(refused.size(), 3u);
    EXPECT_EQ(refused[0], CString(u"Ctrl+Q of command 61002 refused: it belongs to command 61001"));
    EXPECT_EQ(refused[1], CString(u"Command 61005: menu 7001 has no pop-up &Nowhere"));
    EXPECT_EQ(refused[2], CString(u"Command 61001 has a second row (upper)"));

    // the empty pop-up is left out; a separator between hundreds
    HMENU menu = LoadMenuW(TestModule(), MAKEINTRESOURCE(kMenu));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Texts(menu), (std::vector<std::u16string>{u"&One"}));
    HMENU one = GetSubMenu(menu, 0);
    EXPECT_EQ(Texts(one), (std::vector<std::u16string>{u"&First", u"", u"&Second", u"", u"&Sub"}));
    EXPECT_EQ(GetMenuItemID(one, 0), 61001u);
    EXPECT_EQ(GetMenuItemID(one, 2), 61002u);
    EXPECT_EQ(Texts(GetSubMenu(one, 4)), (std::vector<std::u16string>{u"&Deep"}));
    DestroyMenu(menu);

    // the first row keeps its key; both key tables hold the same keys
    for (UINT table : {MENU_FRAME, MENU_PROJECT}) {
        std::vector<ACCEL> keys;
        ASSERT_TRUE(AfxFindAccelerators(TestModule(), table, keys));
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_EQ(keys[0].key, 'Q');
        EXPECT_EQ(keys[0].cmd, 61001);
        EXPECT_EQ(keys[1].key, 'W');
        EXPECT_EQ(keys[1].cmd, 61002);
    }

    std::vector<UINT> buttons;
    ASSERT_TRUE(AfxFindToolBar(TestModule(), BAR_VIEW, buttons));
    EXPECT_EQ(buttons, (std::vector<UINT>{61003, 0, 61004}));
    // a bar without buttons still exists
    ASSERT_TRUE(AfxFindToolBar(TestModule(), BAR_ARRANGE, buttons));
    EXPECT_TRUE(buttons.empty());
}

}  // namespace
