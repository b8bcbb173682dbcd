// The dialogs' small controls: the file-name edit with its browse buttons,
// and clearing a tree item's children.
#include "ViewTestSupport.h"

#include "view/DlgUtil.h"
#include "view/FileNameCtl.h"

#include <mfcwnd/TreeCtrl.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QToolBar>

#include <utility>
#include <vector>

namespace {

constexpr int kEdit = 100;

// A dialog that records the commands its items send.
class ControlsDialog : public CDialog {
public:
    ControlsDialog() : CDialog(Template()) {}
    // Static, because the constructor passes the template on before the base class exists; being a
    // local static, it also outlives the dialogs made from it.
    static const DlgTemplate& Template()
    {
        static const DlgTemplate t{1,
                                   u"Controls",
                                   200,
                                   100,
                                   u"Sans",
                                   8,
                                   {{kEdit, DlgItemKind::Edit, u"", 5, 5, 100, 12}}};
        return t;
    }
    // Keeps the raw words for the test to split. It answers TRUE without calling the base class,
    // so a recorded command counts as handled and has no other effect on the dialog.
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        commands.emplace_back(static_cast<DWORD>(wParam), lParam);
        return TRUE;
    }
    std::vector<std::pair<DWORD, LPARAM>> commands;
};

// GetWindowRect gives screen coordinates and ScreenToClient converts one point at a time, hence
// the two corners.
CRect ClientRectOf(CWnd* dialog, CWnd* item)
{
    CRect r;
    item->GetWindowRect(&r);
    CPoint a = r.TopLeft(), b = r.BottomRight();
    dialog->ScreenToClient(&a);
    dialog->ScreenToClient(&b);
    return CRect(a, b);
}

}  // namespace

TEST(DialogControls, FileNameEditMakesRoomForItsButtonsAndTellsItsParent)
{
    EnsureApp();
    struct Case {
        UINT flags;
        int buttons;
        CRect edit;  // 100 x 14 at (10, 20) before
    };
    // Each button takes 23 from the edit's right end: 110 - 23 = 87 for one, 110 - 46 = 64 for
    // two. With buttons the edit also grows from 14 to 21 high, reaching from 17 to 38; with flags
    // 0 it stays as it was.
    for (const Case c : {Case{0, 0, CRect(10, 20, 110, 34)}, Case{2, 1, CRect(10, 17, 87, 38)},
                         Case{3, 2, CRect(10, 17, 64, 38)}}) {
        ControlsDialog dialog;
        dialog.Create(nullptr);
        // The template is in dialog units, whose size depends on the font, so the edit is put at
        // fixed pixels to make the expected rectangles exact.
        dialog.GetDlgItem(kEdit)->MoveWindow(10, 20, 100, 14);
        plotix_obsolete::CFileNameCtl name;
        // The first exchange ties name to the edit, fills in the path and makes the buttons.
        CDataExchange load(&dialog, FALSE);
        DDX_FileNameCtl(&load, kEdit, name, u"/data/out.grd", c.flags);
        EXPECT_EQ(ClientRectOf(&dialog, &name), c.edit) << "flags " << c.flags;
        CString text;
        name.GetWindowText(text);
        EXPECT_EQ(text, CString(u"/data/out.grd"));
        CToolBarCtrl* bar = name.GetToolBar();
        if (c.buttons == 0) {
            EXPECT_EQ(bar, nullptr);
            dialog.DestroyWindow();
            continue;
        }
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->GetButtonCount(), c.buttons);
        EXPECT_EQ(ClientRectOf(&dialog, bar), CRect(c.edit.right, 17, c.edit.right + 23 * c.buttons, 38));

        // later exchanges leave the control alone
        name.SetWindowText(u"typed");
        CDataExchange save(&dialog, TRUE);
        DDX_FileNameCtl(&save, kEdit, name, u"/other", c.flags);
        name.GetWindowText(text);
        EXPECT_EQ(text, CString(u"typed"));

        // each button tells the dialog with the edit's id and its own code
        auto* toolbar = qobject_cast<QToolBar*>(bar->GetWidget());
        ASSERT_NE(toolbar, nullptr);
        // Only commands from the buttons may be in the list when the codes are read.
        dialog.commands.clear();
        for (QAction* a : toolbar->actions()) a->trigger();
        std::vector<WORD> codes;
        // A command carries the edit's id in the low word and the button's code in the high word:
        // flags 3 gives 17142 and 17143, flags 2 only 17143.
        for (auto [wParam, lParam] : dialog.commands) {
            EXPECT_EQ(LOWORD(wParam), kEdit);
            EXPECT_EQ(lParam, reinterpret_cast<LPARAM>(name.GetSafeHwnd()));
            codes.push_back(HIWORD(wParam));
        }
        EXPECT_EQ(codes, c.flags == 2 ? std::vector<WORD>{17143} : (std::vector<WORD>{17142, 17143}));

        // the buttons follow the edit's enabled state
        name.EnableWindow(FALSE);
        EXPECT_FALSE(bar->IsButtonEnabled(plotix_obsolete::CFileNameCtl::kBrowseCommand));
        name.EnableWindow(TRUE);
        EXPECT_TRUE(bar->IsButtonEnabled(plotix_obsolete::CFileNameCtl::kBrowseCommand));
        dialog.DestroyWindow();
    }
}

TEST(DialogControls, DeleteTreeChildrenLeavesTheItemAndItsSiblings)
{
    EnsureApp();
    ControlsDialog dialog;
    dialog.Create(nullptr);
    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(WS_VISIBLE, CRect(0, 0, 100, 100), &dialog, 200));
    HTREEITEM favourites = tree.InsertItem(u"Favourites");
    HTREEITEM custom = tree.InsertItem(u"Custom");
    HTREEITEM first = tree.InsertItem(u"UTM 33N", favourites);
    tree.InsertItem(u"Lambert", favourites, first);
    tree.InsertItem(u"Nested", first);
    tree.InsertItem(u"Mine", custom);
    ASSERT_EQ(tree.GetCount(), 6u);

    DeleteTreeChildren(tree, favourites);
    // Favourites loses two children and the one nested below the first, so 6 - 3 = 3 items remain:
    // Favourites, Custom and Mine.
    EXPECT_EQ(tree.GetCount(), 3u);
    EXPECT_EQ(tree.GetChildItem(favourites), nullptr);
    EXPECT_EQ(tree.GetItemText(tree.GetChildItem(custom)), CString(u"Mine"));
    // a deleted item is no item any more
    EXPECT_EQ(tree.GetItemText(first), CString());
    EXPECT_FALSE(tree.DeleteItem(first));
    EXPECT_EQ(tree.InsertItem(u"orphan", first), nullptr);

    // TVI_ROOT stands for the level above the top items, so here the top items themselves are
    // deleted.
    DeleteTreeChildren(tree, TVI_ROOT);
    EXPECT_EQ(tree.GetCount(), 0u);
    EXPECT_EQ(tree.GetRootItem(), nullptr);
    dialog.DestroyWindow();
}
