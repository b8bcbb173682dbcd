/*
 * Runs the fill property page inside a real modal property sheet and checks what it shows, what it
 * stores in its fill data and which change flags it sets. A test fills the page's data, hands
 * Run() an action that works on the open page, and reads the data back once the sheet has closed.
 * The page finds its patterns through the library-wide pattern manager pointer, so the fixture
 * installs its own manager for each test and restores the old one afterwards.
 */
#include "PlvcTestUtil.h"

#include <plvc/ColorPicker.h>
#include <plvc/FillPropPage.h>
#include <plvc/PatternManager.h>

#include <mfcwnd/DialogProc.h>
#include <vtrender/Gradient.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabWidget>
#include <QTest>

namespace {

using plvc::CFillPropPage;
using plvc_test::ControlOf;
using plvc_test::WhenShown;

class Sheet : public CPropertySheet {
public:
    Sheet() : CPropertySheet(u"Properties") {}
};

class FillPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        plvc_test::TestApp();
        m_manager.Initialize();
        m_old = plvc::GetLibraryState().patternManager;
        plvc::GetLibraryState().patternManager = &m_manager;
    }
    void TearDown() override
    {
        // The pointer must be put back before the fixture is destroyed, or the library would keep
        // the address of a manager that is gone.
        plvc::GetLibraryState().patternManager = m_old;
        // Widgets handed to deleteLater() wait for an event loop. This deletes them now, so they
        // do not linger into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Runs a sheet holding the page; `act` works on the page's widget, then the sheet ends with `button`.
    int Run(CFillPropPage& page, std::function<void(QWidget*)> act, int button = IDOK)
    {
        Sheet sheet;
        sheet.AddPage(&page);
        // The action has to be registered before DoModal(), which does not return until the sheet
        // closes. The reference captures stay valid because both happen within this call.
        WhenShown([] { return QApplication::activeModalWidget(); },
                  [&](QWidget*) {
                      act(page.GetWidget());
                      sheet.SendMessage(WM_COMMAND, button);
                  });
        return static_cast<int>(sheet.DoModal());
    }

    static void Type(QWidget* page, int id, const char* text)
    {
        auto* edit = qobject_cast<QLineEdit*>(ControlOf(page, id));
        ASSERT_NE(edit, nullptr);
        // Selecting the old text makes the typed keys replace it instead of adding to it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    plvc::CPatternManager m_manager;
    plvc::CPatternManager* m_old = nullptr;
    plvc_test::PlainInternalErrors m_plain;
};

TEST(FillOpacity, RoundsHalfAwayFromZero)
{
    // 50 % of 255 is 127.5, which rounds up to 128. The way back gives 128 / 255 = 50.2 %, shown
    // as 50.
    EXPECT_EQ(plvc::OpacityPercentToAlpha(50), 128);
    EXPECT_EQ(plvc::OpacityPercentToAlpha(0), 0);
    EXPECT_EQ(plvc::OpacityPercentToAlpha(100), 255);
    EXPECT_EQ(plvc::AlphaToOpacityPercent(128), 50);
    EXPECT_EQ(plvc::AlphaToOpacityPercent(255), 100);
}

TEST_F(FillPage, OpacityShowsAndStoresPercentAndStretchingStartsOn)
{
    CFillPropPage page;
    page.m_data.SetPatternData(m_manager.GetPatternData(1));
    page.m_data.SetBackgroundColor(shr::Color4b(10, 20, 30, 128));
    // The data says tile, yet the stretching box is expected to be checked when the page opens.
    page.m_data.SetCoverMode(vtd::WM_Tile);
    std::string shown;
    bool stretching = false;
    ASSERT_EQ(Run(page,
                  [&](QWidget* w) {
                      shown = qobject_cast<QLineEdit*>(ControlOf(w, CFillPropPage::IDC_OPACITY))->text().toStdString();
                      stretching = IsDlgButtonChecked(page.GetSafeHwnd(), CFillPropPage::IDC_STRETCHING) == BST_CHECKED;
                      Type(w, CFillPropPage::IDC_OPACITY, "25");
                      // The text ends as it began, but the edits still count as a change: the
                      // alpha returns to 128 and the background flag is set.
                      Type(w, CFillPropPage::IDC_OPACITY, "50");
                  }),
              IDOK);
    EXPECT_EQ(shown, "50");
    EXPECT_TRUE(stretching);
    EXPECT_EQ(page.m_data.GetBackgroundColor().a, 128);
    EXPECT_EQ(page.m_data.GetBackgroundColor().r, 10);
    EXPECT_TRUE(page.m_changed & plvc::FILL_CHANGED_BACKGROUND);
}

TEST_F(FillPage, OutOfRangeOpacityAndScaleAreRefused)
{
    for (const auto& [id, text] : {std::pair{int(CFillPropPage::IDC_OPACITY), "101"}, std::pair{int(CFillPropPage::IDC_SCALE), "0.05"}}) {
        plvc_test::RecordedBoxes boxes;
        CFillPropPage page;
        page.m_data.SetPatternData(m_manager.GetPatternData(1));
        Sheet sheet;
        sheet.AddPage(&page);
        bool stayed = false;
        WhenShown([] { return QApplication::activeModalWidget(); },
                  [&, id = id, text = text](QWidget* w) {
                      Type(page.GetWidget(), id, text);
                      sheet.SendMessage(WM_COMMAND, IDOK);
                      // A refused value keeps the sheet open after OK. The cancel that follows is
                      // what ends DoModal(), which would otherwise go on waiting.
                      stayed = w->isVisible();
                      sheet.SendMessage(WM_COMMAND, IDCANCEL);
                  });
        EXPECT_EQ(sheet.DoModal(), IDCANCEL) << text;
        EXPECT_TRUE(stayed) << text;
        EXPECT_EQ(boxes.boxes.size(), 1u) << text;
    }
}

TEST_F(FillPage, ForegroundOnAnEmptyFillMakesItSolid)
{
    CFillPropPage page;
    page.m_data.SetPatternData(m_manager.GetPatternData(0));  // "None"
    ASSERT_EQ(page.m_data.GetStyle(), vtd::BS_Null);
    ASSERT_EQ(Run(page,
                  [&](QWidget*) {
                      // the colour button tells its page of a pick
                      page.m_foreButton.SetColor(shr::Color4b(200, 0, 0, 255));
                      NMHDR header{page.m_foreButton.GetSafeHwnd(), CFillPropPage::IDC_FOREGROUND, plvc::BN_VALUECHANGED};
                      page.SendMessage(WM_NOTIFY, CFillPropPage::IDC_FOREGROUND, reinterpret_cast<LPARAM>(&header));
                  }),
              IDOK);
    EXPECT_EQ(page.m_data.GetStyle(), vtd::BS_Solid);
    // Picking a foreground moves the page from pattern 0 to pattern 1, so both the colour and the
    // pattern are flagged as changed.
    EXPECT_EQ(page.m_patternButton.GetPattern(), 1);
    EXPECT_TRUE(page.m_changed & plvc::FILL_CHANGED_FOREGROUND);
    EXPECT_TRUE(page.m_changed & plvc::FILL_CHANGED_PATTERN);
}

TEST_F(FillPage, AGradientIsDroppedEvenWhenNothingChanged)
{
    CFillPropPage page;
    page.m_data.SetPatternData(m_manager.GetPatternData(1));
    page.m_data.SetGradient(vtd::LinearGradient(shr::Vec2d(0, 0), shr::Vec2d(1, 1)));
    ASSERT_NE(page.m_data.GetGradient(), nullptr);
    ASSERT_EQ(Run(page, [](QWidget*) {}), IDOK);
    EXPECT_EQ(page.m_data.GetGradient(), nullptr);
    // The gradient is gone although no flag is set, so m_changed alone does not tell whether the
    // data differs from what went in.
    EXPECT_EQ(page.m_changed, 0u);
}

}  // namespace
