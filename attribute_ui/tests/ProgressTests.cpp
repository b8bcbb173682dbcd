/*
 * Checks the nested progress levels of CIProgress, the dialog they share and the log lines they
 * leave. ProgressStart opens a level and ProgressStop closes it; the first start creates the
 * dialog and disables the main window, and the last stop undoes both. The tests read the outcome
 * from the dialog's controls, from the main window's enabled state and from the global logger's
 * buffer. The fixture therefore sets up the application, a main window and an empty, enabled log
 * before each test.
 */
#include "PlvcTestUtil.h"

#include <plvc/Progress.h>

#include <commonlib/Exception.h>
#include <commonlib/Logger.h>
#include <mfcwnd/Frame.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <string>

namespace {

using plvc::CIProgress;
using plvc::CProgressDlg;

// Widens byte by byte, which is right for ASCII text such as the numbers used here.
std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The search resumes one unit after the last hit, so overlapping matches count separately: "aa" is
// found twice in "aaa".
int Count(const std::u16string& text, const std::u16string& what)
{
    int n = 0;
    for (auto pos = text.find(what); pos != std::u16string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

// The main window pointer and the logger are global state shared with other tests, so TearDown
// puts both back. The pointer has to be cleared before m_main is destroyed with the fixture.
class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        plvc_test::TestApp();
        ASSERT_TRUE(m_main.Create(nullptr, u"Main"));
        plvc_test::TestApp().m_pMainWnd = &m_main;
        m_wasEnabled = shr::g_Logger.IsEnabled();
        shr::g_Logger.Enable(true);
        // The tests count log lines exactly, so messages left by an earlier test must not be in
        // the buffer.
        shr::g_Logger.ClearBufferedMessages();
    }
    void TearDown() override
    {
        plvc_test::TestApp().m_pMainWnd = nullptr;
        shr::g_Logger.Enable(m_wasEnabled);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::u16string Log() const { return shr::g_Logger.GetBufferedMessages().GetString(); }
    bool MainEnabled() const { return m_main.GetWidget()->isEnabled(); }

    CFrameWnd m_main;
    bool m_wasEnabled = false;
};

TEST_F(ProgressTest, NestedLevelsKeepTheDialogUntilTheLastStop)
{
    CIProgress progress;
    EXPECT_FALSE(progress.InProgress());
    progress.ProgressStart(u"Reading", 0, 0);
    CProgressDlg* dlg = progress.GetProgressDlg();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->GetWidget()->isVisible());
    EXPECT_EQ(dlg->GetWidget()->windowTitle(), "Progress");
    EXPECT_FALSE(MainEnabled());
    auto* message = qobject_cast<QLabel*>(dlg->GetDlgItem(CProgressDlg::IDC_MESSAGE)->GetWidget());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), "Reading");

    progress.ProgressStart(u"Inner", 0, 0);
    EXPECT_EQ(message->text(), "Inner");
    progress.ProgressStop();
    EXPECT_EQ(progress.GetProgressDlg(), dlg);
    EXPECT_EQ(message->text(), "Reading");
    // Closing an inner level writes no summary; the one line comes with the last stop. The main
    // window likewise stays disabled until then.
    EXPECT_EQ(Count(Log(), u"Progress called"), 0);
    EXPECT_FALSE(MainEnabled());

    progress.ProgressStop();
    EXPECT_EQ(progress.GetProgressDlg(), nullptr);
    EXPECT_FALSE(progress.InProgress());
    EXPECT_TRUE(MainEnabled());
    EXPECT_EQ(Count(Log(), u"Progress called 0 times"), 1);
    EXPECT_EQ(Count(Log(), u"Progress start: Reading"), 1);
}

TEST_F(ProgressTest, BarFollowsProportionsAndANegativeOneIsOnlyStored)
{
    CIProgress progress;
    progress.ProgressStart(u"Outer", 0, 0);
    CProgressCtrl& bar = progress.GetProgressDlg()->Bar();
    int lo = -1, hi = -1;
    bar.GetRange(lo, hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 10000);
    EXPECT_EQ(bar.GetPos(), 0);
    progress.ProgressProportion(0.3);
    EXPECT_EQ(bar.GetPos(), 3000);
    // The bar has 10000 steps, so 0.00005 is half a step and must give 1, not 0.
    progress.ProgressProportion(0.00005);  // half a step rounds away from zero
    EXPECT_EQ(bar.GetPos(), 1);
    progress.ProgressProportion(0.3);
    // A negative proportion becomes the level's stored value but does not move the bar, which
    // stays at 3000.
    progress.ProgressProportion(-1);
    EXPECT_EQ(bar.GetPos(), 3000);

    // back at the outer level its stored -1 leaves the bar where the inner level put it
    progress.ProgressStart(u"Inner", 0, 0);
    progress.ProgressProportion(0.7);
    EXPECT_EQ(bar.GetPos(), 7000);
    progress.ProgressStop();
    EXPECT_EQ(bar.GetPos(), 7000);
    progress.ProgressStop();
}

TEST_F(ProgressTest, SlowCallsLogTheWarning)
{
    // The warning needs a delay of more than 1000 ms, so 1200 brings it and exactly 1000 does not.
    for (const std::uint32_t gap : {1200u, 1000u}) {
        shr::g_Logger.ClearBufferedMessages();
        // The start lies 256 ticks below the wrap, so adding 1200 gives 944. Unsigned subtraction
        // still yields 1200, while a signed or wider difference would not.
        std::uint32_t now = 0xFFFFFF00u;  // the tick counter wraps in between
        CIProgress progress;
        // The source is set before ProgressStart so that the first time stamp comes from the fake
        // clock as well.
        progress.SetTickSource([&] { return now; });
        progress.ProgressStart(u"Slow", 0, 0);
        now += gap;
        progress.ProgressIndeterminate();
        now += 10;
        progress.ProgressMessage(u"Still going");
        progress.ProgressStop();
        const std::u16string log = Log();
        // The two calls counted are ProgressIndeterminate and ProgressMessage; starting and
        // stopping are left out. The delay reported is the larger of the gap and the 10 ms that
        // follow it.
        EXPECT_EQ(Count(log, u"Progress called 2 times, max delay=" + U(std::to_string(gap)) + u" ms"), 1) << gap;
        EXPECT_EQ(Count(log, u"Progress message: Still going"), 1);
        EXPECT_EQ(Count(log, u"WARNING!  Max delay exceeds 1 second.  Call progress more often"), gap > 1000 ? 1 : 0) << gap;
    }
}

TEST_F(ProgressTest, CancelClickAbortsTheNextCall)
{
    CIProgress progress;
    progress.ProgressStart(u"Long", 0, 0);
    progress.ProgressProportion(0.1);
    EXPECT_FALSE(progress.CheckForCancel());
    auto* cancel = qobject_cast<QAbstractButton*>(progress.GetProgressDlg()->GetDlgItem(IDCANCEL)->GetWidget());
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    // The click is only remembered: CheckForCancel reports it without throwing, and the next
    // progress call raises the exception. The level stays open after that, so ProgressStop is
    // still needed to enable the main window again.
    EXPECT_TRUE(progress.CheckForCancel());
    EXPECT_EQ(Count(Log(), u"User abort detected - passing on to filter"), 1);
    EXPECT_THROW(progress.ProgressProportion(0.2), shr::AbortException);
    progress.ProgressStop();
    EXPECT_TRUE(MainEnabled());
    EXPECT_FALSE(progress.CheckForCancel());
}

TEST_F(ProgressTest, CallsWithoutALevelAbort)
{
    CIProgress progress;
    EXPECT_THROW(progress.ProgressProportion(0.5), shr::AbortException);
    EXPECT_THROW(progress.ProgressIndeterminate(), shr::AbortException);
    EXPECT_THROW(progress.ProgressMessage(u"x"), shr::AbortException);
    // A stop without a level is allowed, so cleanup code may call it without checking first.
    EXPECT_NO_THROW(progress.ProgressStop());
}

TEST_F(ProgressTest, HiddenDialogStillDisablesTheMainWindow)
{
    {
        CIProgress progress;
        progress.ProgressNoShow(true);
        progress.ProgressStart(u"Quiet", 0, 0);
        ASSERT_NE(progress.GetProgressDlg(), nullptr);
        EXPECT_FALSE(progress.GetProgressDlg()->GetWidget()->isVisible());
        EXPECT_FALSE(MainEnabled());
        progress.SetTitleText(u"Importing");
        EXPECT_EQ(progress.GetProgressDlg()->GetWidget()->windowTitle(), "Importing");
        progress.ProgressStart(u"Nested", 0, 0);
        // the destructor closes every open level
    }
    EXPECT_TRUE(MainEnabled());
    // Two levels were open when the destructor ran, yet there is one summary line, as after
    // ordinary stops.
    EXPECT_EQ(Count(Log(), u"Progress called"), 1);
}

}  // namespace
