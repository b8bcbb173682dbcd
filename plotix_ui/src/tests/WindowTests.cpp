/*
 * Tests the splash window, the about box, the main menu lookup and the property list. Splash input
 * is sent as Qt events to a widget and meets the application's PreTranslateMessage, where the
 * splash may take it before the window behind counts it. Dialogs are driven by a timer queued
 * before DoModal, which blocks the test until OK is pressed. Splash state, double format and
 * registered images are shared across the process, so tests that change them put them back.
 */
#include <plotix_ui/AboutDlg.h>
#include <plotix_ui/PropertyList.h>
#include <plotix_ui/SplashWnd.h>

#include <bcg/BCGPFrame.h>
#include <plotix_util/VersionInfo.h>

#include "TestApp.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>

namespace {

using plotix_ui::CSplashWnd;

struct SplashProbe : CSplashWnd {
    static CSplashWnd* Current() { return c_pSplashWnd; }
};

// The program's pre-translation: the splash sees every input message first.
class TestApp : public CWinApp {
public:
    // The filter is installed at construction, so a TestApp has to exist before the first event is
    // sent.
    TestApp() : CWinApp(u"Plotix") { InstallMessageFilter(); }
    BOOL PreTranslateMessage(MSG* msg) override
    {
        // The short circuit matters: once the splash takes a message, the base class is not asked
        // and the message counts as handled.
        return CSplashWnd::PreTranslateAppMessage(msg) || CWinApp::PreTranslateMessage(msg);
    }
};

// A window that counts the input that reaches it.
class CountingWnd : public CWnd {
public:
    int keys = 0;
    int presses = 0;

protected:
    void OnKeyDown(UINT, UINT, UINT) override { ++keys; }
    void OnLButtonDown(UINT, CPoint) override { ++presses; }
    void OnRButtonDown(UINT, CPoint) override { ++presses; }
    void OnMButtonDown(UINT, CPoint) override { ++presses; }
};

// Gives each splash test an application whose main window is a visible counting window, and clears
// the shared splash state afterwards.
class SplashTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApp();
        ASSERT_TRUE(target.CreateEx(0, nullptr, u"main", WS_OVERLAPPED | WS_VISIBLE, 100, 80, 800, 600, nullptr, nullptr));
        app.m_pMainWnd = &target;
    }
    void TearDown() override
    {
        // The splash is static and could outlive the test; the enable flag is switched off for the
        // same reason.
        CSplashWnd::DestroySplashScreen();
        CSplashWnd::EnableSplashScreen(false);
        // Members are destroyed in reverse order, target before app, so without this the
        // application would briefly point at a dead window.
        app.m_pMainWnd = nullptr;
    }
    // Declared before app because members are built in declaration order: EnsureApp must have run
    // before the TestApp constructor.
    const bool ready = (EnsureApp(), true);
    TestApp app;
    CountingWnd target;
};

TEST_F(SplashTest, ShowsOnlyWhenEnabledAndOnce)
{
    CSplashWnd::EnableSplashScreen(false);
    CSplashWnd::ShowSplashScreen(&target);
    EXPECT_FALSE(CSplashWnd::IsSplashVisible());
    EXPECT_EQ(CSplashWnd::GetPalette(), nullptr);

    CSplashWnd::EnableSplashScreen(true);
    CSplashWnd::ShowSplashScreen(&target);
    ASSERT_TRUE(CSplashWnd::IsSplashVisible());
    CSplashWnd* first = SplashProbe::Current();
    CSplashWnd::ShowSplashScreen(&target);
    EXPECT_EQ(SplashProbe::Current(), first);

    // a 520 x 390 picture centred on the parent, with a halftone palette
    CRect splash;
    first->GetWindowRect(&splash);
    EXPECT_EQ(splash.Width(), 520);
    EXPECT_EQ(splash.Height(), 390);
    CRect parent;
    target.GetWindowRect(&parent);
    // 260 and 195 are half of 520 and 390. A parent at 100, 80 of 800 x 600 puts the splash at 100
    // + 400 - 260 = 240 and 80 + 300 - 195 = 185.
    EXPECT_EQ(splash.left, parent.left + parent.Width() / 2 - 260);
    EXPECT_EQ(splash.top, parent.top + parent.Height() / 2 - 195);
    CPalette palette;
    palette.m_hObject = CSplashWnd::GetPalette();
    EXPECT_EQ(palette.GetEntryCount(), 256);
    // Detached before the CPalette goes out of scope, as its destructor would otherwise delete a
    // palette that the splash still uses.
    palette.m_hObject = nullptr;

    CSplashWnd::DestroySplashScreen();
    EXPECT_FALSE(CSplashWnd::IsSplashVisible());
    EXPECT_EQ(CSplashWnd::GetPalette(), nullptr);
}

TEST_F(SplashTest, WithoutParentCentresOnTheScreen)
{
    CSplashWnd::EnableSplashScreen(true);
    CSplashWnd::ShowSplashScreen(nullptr);
    ASSERT_TRUE(CSplashWnd::IsSplashVisible());
    CRect splash;
    SplashProbe::Current()->GetWindowRect(&splash);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // One pixel of slack covers the two centre formulas: QRect counts its last pixel as inside, so
    // a 1920 wide area starting at 0 has its centre at 959, while CRect gives 960 for the same
    // span.
    EXPECT_LE(std::abs(splash.CenterPoint().x - area.center().x()), 1);
    EXPECT_LE(std::abs(splash.CenterPoint().y - area.center().y()), 1);
}

TEST_F(SplashTest, FirstKeyOrButtonPressRemovesItAndIsSwallowed)
{
    QWidget* widget = target.GetWidget();
    const QPoint at(10, 10);
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QEvent>()> make;
        bool removes;
    } cases[] = {
        {"mouse move", [&] { return std::make_unique<QMouseEvent>(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton, Qt::NoModifier); }, false},
        {"button release", [&] { return std::make_unique<QMouseEvent>(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier); }, false},
        {"key release", [] { return std::make_unique<QKeyEvent>(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier); }, false},
        {"key press", [] { return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier); }, true},
        {"system key press", [] { return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_F, Qt::AltModifier); }, true},
        {"left press", [&] { return std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier); }, true},
        {"right press", [&] { return std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, at, Qt::RightButton, Qt::RightButton, Qt::NoModifier); }, true},
        {"middle press", [&] { return std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, at, Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier); }, true},
        {"title bar press", [&] { return std::make_unique<QMouseEvent>(QEvent::NonClientAreaMouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier); }, true},
    };
    CSplashWnd::EnableSplashScreen(true);
    for (const Case& c : cases) {
        CSplashWnd::ShowSplashScreen(&target);
        ASSERT_TRUE(CSplashWnd::IsSplashVisible()) << c.name;
        target.keys = target.presses = 0;
        std::unique_ptr<QEvent> event = c.make();
        // sendEvent delivers synchronously, so the splash and the counters can be checked on the
        // next lines without running an event loop.
        QApplication::sendEvent(widget, event.get());
        EXPECT_EQ(CSplashWnd::IsSplashVisible(), !c.removes) << c.name;
        if (c.removes) {
            EXPECT_EQ(target.keys + target.presses, 0) << c.name << " reached the window";
        }
        // Rows that leave the splash up need this, or the next ShowSplashScreen would keep the old
        // window.
        CSplashWnd::DestroySplashScreen();
    }
    // with the splash gone, presses reach the window again
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(widget, &key);
    EXPECT_EQ(target.keys, 1);
}

// --- about box

// Runs the dialog that is about to open, hands its window to inspect, then
// presses its OK button.
void OnNextDialog(std::function<void(CWnd&)> inspect)
{
    // A zero timer fires only when an event loop runs, here the one inside DoModal, so this must
    // be called before DoModal. inspect is copied because the function returns before the timer
    // fires; references held by a test's own lambda stay valid since DoModal blocks that test.
    QTimer::singleShot(0, [inspect] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        CWnd* dialog = CWnd::FromHandle(mfcwnd::HandleOf(modal));
        ASSERT_NE(dialog, nullptr);
        inspect(*dialog);
        auto* ok = qobject_cast<QPushButton*>(dialog->GetDlgItem(IDOK)->GetWidget());
        ASSERT_NE(ok, nullptr);
        ok->click();
    });
}

TEST(AboutBox, TitleShowsProductVersionAndBuild)
{
    EnsureApp();
    const plotix_util::CVersionInfo version;
    EXPECT_TRUE(QString::fromUtf16(version.GetVersionText().GetString()).contains(QRegularExpression("^\\d+\\.\\d+\\.\\d+$")));
    CString title;
    CString caption;
    // Starts as a non-null dummy, so the null check at the end can pass only if the inspection ran
    // and stored a null icon.
    HICON icon = reinterpret_cast<HICON>(1);
    OnNextDialog([&](CWnd& dialog) {
        dialog.GetWindowText(caption);
        dialog.GetDlgItem(1211)->GetWindowText(title);
        icon = reinterpret_cast<HICON>(dialog.SendDlgItemMessage(1002, STM_GETICON));
    });
    plotix_ui::CAboutDlg about;
    EXPECT_EQ(about.DoModal(), IDOK);
    EXPECT_EQ(caption, CString(u"About"));
    EXPECT_EQ(title, CString(u"Plotix ") + version.GetVersionText() + u" (64-bit) - " + version.GetBuildText());
    EXPECT_EQ(icon, nullptr);  // no program icon 104: the template's picture stays
}

TEST(AboutBox, ShowsTheProgramIconWhenThereIsOne)
{
    EnsureApp();
    AfxRegisterImage(AfxGetInstanceHandle(), 104, IMAGE_ICON, [](int cx, int cy) {
        QImage image(cx, cy, QImage::Format_ARGB32);
        image.fill(Qt::red);
        return image;
    });
    HICON icon = nullptr;
    OnNextDialog([&](CWnd& dialog) { icon = reinterpret_cast<HICON>(dialog.SendDlgItemMessage(1002, STM_GETICON)); });
    plotix_ui::CAboutDlg about;
    EXPECT_EQ(about.DoModal(), IDOK);
    ASSERT_NE(icon, nullptr);
    // destroyed with the dialog
    EXPECT_EQ(mfcwnd::BitmapImage(icon), nullptr);
    // The registration would outlive this test, and TitleShowsProductVersionAndBuild expects no
    // icon 104.
    AfxRegisterImage(AfxGetInstanceHandle(), 104, IMAGE_ICON, nullptr);
}

// Moves through four stages by changing the application's main window: none, a plain frame, a
// toolkit frame without a menu bar, and the same frame with one. Only the last yields a menu,
// which must be the very handle the bar was filled from.
TEST(MainMenu, OnlyFromAToolkitFrameWithAMenuBar)
{
    EnsureApp();
    CWinApp app(u"Plotix");
    EXPECT_EQ(plotix_ui::GetMainMenu(), nullptr);

    CFrameWnd plain;
    ASSERT_TRUE(plain.Create(nullptr, u"plain"));
    app.m_pMainWnd = &plain;
    EXPECT_EQ(plotix_ui::GetMainMenu(), nullptr);

    CBCGPMDIFrameWnd frame;
    ASSERT_TRUE(frame.Create(nullptr, u"frame"));
    app.m_pMainWnd = &frame;
    EXPECT_EQ(plotix_ui::GetMainMenu(), nullptr);

    CMenu menu;
    ASSERT_TRUE(menu.CreateMenu());
    menu.AppendMenu(MF_STRING, 57664, u"&About Plotix");
    CBCGPMenuBar bar;
    ASSERT_TRUE(bar.Create(&frame));
    bar.CreateFromMenu(menu);
    EXPECT_EQ(plotix_ui::GetMainMenu(), menu.GetSafeHmenu());
    // app was built first and so dies last; clearing the pointer keeps it from naming a destroyed
    // frame.
    app.m_pMainWnd = nullptr;
}

// --- property list

TEST(PropertyList, DoublesUseTheSharedFormat)
{
    struct Case {
        const char16_t* format;
        double value;
        const char16_t* shown;
    } cases[] = {
        {u"%lf", 0.1, u"0.100000"},
        {u"%lf", 1e20, u"100000000000000000000.000000"},
        {u"%.14lg", 0.1, u"0.1"},
        {u"%.14lg", 1e20, u"1e+20"},
    };
    for (const Case& c : cases) {
        plotix_ui::CProperty::SetDoubleOutputFormat(c.format);
        plotix_ui::CProperty p(u"x", _variant_t(c.value));
        EXPECT_EQ(p.FormatProperty(), CString(c.shown)) << plotix_ui::CProperty::GetDoubleOutputFormat().ToUtf8();
    }
    // other types keep the grid's own text
    plotix_ui::CProperty text(u"name", _variant_t(u"WGS 84"));
    plotix_ui::CProperty number(u"zone", _variant_t(33));
    EXPECT_EQ(text.FormatProperty(), CString(u"WGS 84"));
    EXPECT_EQ(number.FormatProperty(), CString(u"33"));
    // Puts the shared format back, as the last row left %.14lg in force for later tests.
    plotix_ui::CProperty::SetDoubleOutputFormat(u"%lf");
}

// Builds a tree three levels deep, with data numbers 1 to 6, so a loop over the numbers covers
// groups and leaves alike.
TEST(PropertyList, EnableReachesEveryDepth)
{
    plotix_ui::CPropertyList list;
    // The properties are allocated with new and not deleted here: a parent or the list takes them
    // over, and RemoveAll at the end releases them.
    auto* datum = new plotix_ui::CProperty(u"Datum", 1);
    auto* ellipsoid = new plotix_ui::CProperty(u"Ellipsoid", 2);
    ellipsoid->AddSubItem(new plotix_ui::CProperty(u"a", _variant_t(6378137.0), nullptr, 3));
    ellipsoid->AddSubItem(new plotix_ui::CProperty(u"1/f", _variant_t(298.257223563), nullptr, 4));
    datum->AddSubItem(ellipsoid);
    datum->AddSubItem(new plotix_ui::CProperty(u"Name", _variant_t(u"WGS 84"), nullptr, 5));
    list.AddProperty(datum);
    list.AddProperty(new plotix_ui::CProperty(u"Unit", _variant_t(u"m"), nullptr, 6));

    auto all = [&](bool enabled) {
        for (DWORD_PTR id = 1; id <= 6; ++id) {
            CBCGPProp* p = list.FindItemByData(id);
            // A property that cannot be found fails the check in both directions, so a broken
            // lookup cannot pass as disabled.
            if (!p || (p->IsEnabled() != FALSE) != enabled) return false;
        }
        return true;
    };
    list.Enable(false);
    EXPECT_TRUE(all(false));
    list.Enable(true);
    EXPECT_TRUE(all(true));
    list.RemoveAll();
    EXPECT_EQ(list.GetPropertyCount(), 0);
}

TEST(PropertyList, DropDownSortsWhenAsked)
{
    EnsureApp();
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, u"host", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr));
    plotix_ui::CPropertyList list;
    ASSERT_TRUE(list.Create(WS_VISIBLE, CRect(0, 0, 400, 300), &host, 100));
    for (bool sorted : {false, true}) {
        auto* p = new plotix_ui::CProperty(u"Ellipsoid", _variant_t(u"GRS 1980"));
        // The lower-case airy tells the orders apart: by character code it would come after GRS
        // 1980, while the sorted list expects it first.
        for (const char16_t* option : {u"GRS 1980", u"airy 1830", u"Clarke 1866", u"Bessel 1841"}) p->AddOption(option);
        p->SetSortOptions(sorted);
        list.AddProperty(p);
        ASSERT_TRUE(p->OnEdit(nullptr));
        CComboBox* combo = p->GetComboBox();
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->GetDlgCtrlID(), 3);
        std::vector<CString> shown;
        for (int i = 0; i < combo->GetCount(); ++i) {
            CString text;
            combo->GetLBText(i, text);
            shown.push_back(text);
        }
        const std::vector<CString> expected = sorted
            ? std::vector<CString>{u"airy 1830", u"Bessel 1841", u"Clarke 1866", u"GRS 1980"}
            : std::vector<CString>{u"GRS 1980", u"airy 1830", u"Clarke 1866", u"Bessel 1841"};
        EXPECT_EQ(shown, expected);
        // The selection follows the value, GRS 1980, which is entry 3 when sorted and entry 0 in
        // the order added.
        EXPECT_EQ(combo->GetCurSel(), sorted ? 3 : 0);

        // choosing an entry sets the value
        combo->SetCurSel(sorted ? 1 : 3);
        // TRUE commits the edit. Entry 1 of the sorted list and entry 3 of the unsorted one are
        // both Bessel 1841, so one expectation serves both passes.
        list.EndEditItem(TRUE);
        EXPECT_EQ(p->GetValue().bstrVal, CString(u"Bessel 1841"));
        list.RemoveAll();
    }
}

}  // namespace
