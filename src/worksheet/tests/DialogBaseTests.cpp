// The layer's two dialog bases: they open at the stored position, show the
// title bar's help button and store their position on OK and on Cancel.
#include "worksheet/WlDialogBase.h"

#include "WorksheetTestSupport.h"

#include <mfcwnd/OwnerDraw.h>
#include <winapi/Registry.h>

#include <QDialog>
#include <QTimer>

#include <gtest/gtest.h>

using namespace wkslib2;

namespace {

const DlgTemplate& SmallTemplate()
{
    static const DlgTemplate t{19990, u"Small", 120, 60, u"MS Shell Dlg", 8,
                               {{IDOK, DlgItemKind::DefPushButton, u"OK", 10, 40, 40, 14},
                                {IDCANCEL, DlgItemKind::PushButton, u"Cancel", 60, 40, 40, 14}}};
    return t;
}

struct DialogBases : ::testing::Test {
    void SetUp() override
    {
        wks_test::StartLayer();
        winapi::SetRegistryFolder(wks_test::Folder().path().toStdString() + "/registry-bases");
    }
    void TearDown() override { winapi::SetRegistryFolder({}); }
    static int Stored(const char16_t* name) { return wlRegGetInt(u"Settings", name, -12345); }
};

struct Probe {
    RECT opened{};
    bool helpButton = false;
    INT_PTR result = -1;
};

// Runs the dialog or sheet; once it is open, notes where it stands, moves it
// to (x, y) and presses the button.
template <typename Window>
Probe RunAndMove(Window& window, UINT button, int x, int y)
{
    Probe probe;
    QTimer::singleShot(0, [&] {
        window.GetWindowRect(&probe.opened);
        probe.helpButton = window.GetWidget()->windowFlags().testFlag(Qt::WindowContextHelpButtonHint);
        window.SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        window.SendMessage(WM_COMMAND, button, 0);
    });
    probe.result = window.DoModal();
    return probe;
}

TEST_F(DialogBases, OpenAtTheStoredPlaceAndStoreItOnOkAndCancel)
{
    wlRegSetInt(u"Settings", u"DlgPosLeft", 100);
    wlRegSetInt(u"Settings", u"DlgPosTop", 120);
    const struct {
        bool sheet;
        UINT button;
        int x, y;          // where the window is moved before the button
        int openX, openY;  // where it opened
    } cases[] = {
        {false, IDCANCEL, 35, 45, 100, 120},
        {false, IDOK, 30, 40, 35, 45},
        {true, IDCANCEL, 20, 25, 30, 40},
        {true, IDOK, 50, 55, 20, 25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sheet * 10 + c.button);
        Probe probe;
        if (c.sheet) {
            CPropertyPage page(SmallTemplate());
            CWLPropertySheet sheet(u"Sheet");
            sheet.AddPage(&page);
            probe = RunAndMove(sheet, c.button, c.x, c.y);
        } else {
            CWLDialog dialog(SmallTemplate());
            probe = RunAndMove(dialog, c.button, c.x, c.y);
        }
        EXPECT_EQ(probe.result, static_cast<INT_PTR>(c.button));
        EXPECT_EQ(probe.opened.left, c.openX);
        EXPECT_EQ(probe.opened.top, c.openY);
        EXPECT_TRUE(probe.helpButton);
        EXPECT_EQ(Stored(u"DlgPosLeft"), c.x);
        EXPECT_EQ(Stored(u"DlgPosTop"), c.y);
    }
}

}  // namespace
