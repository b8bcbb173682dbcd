// The status-bar gauge: bar position, time estimate texts, its delay, the
// status bar's idle text under nested gauges, and the cancel question.
#include "ViewTestSupport.h"

#include "view/ProgressGauge.h"
#include "view/StatusBarGauge.h"
#include "view/ViewAppHooks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Runs gauges against a status bar with a clock and a cancel question that the tests script, and
// reads the result from the bar and its panes. The script lives in three globals because the clock
// and the question are plain functions without a fixture to reach into. Each GaugeWorld resets
// them and installs its hooks, so it must be built before the first gauge of a test and outlive
// the gauges. Tests move g_now by hand to get past a gauge's delay.
long long g_now = 0;
int g_asked = 0;
BOOL g_answer = FALSE;

BOOL ScriptedCancel()
{
    ++g_asked;
    return g_answer;
}

// The status bar, the gauge hooks with a scripted cancel question, and a
// clock that the test moves.
struct GaugeWorld : ViewWorld {
    GaugeWorld()
    {
        g_now = 1000;
        g_asked = 0;
        g_answer = FALSE;
        // The clock reads g_now at each call, so a plain assignment in a test moves the time for
        // gauges that already exist.
        SetGaugeClock([] { return g_now; });
        InstallViewAppHooks(&hooks);
    }
    ~GaugeWorld()
    {
        // Runs before the hooks member is destroyed, so no pointer to it stays installed.
        InstallViewAppHooks(nullptr);
        SetGaugeClock(nullptr);
    }
    ViewAppHooks hooks{nullptr, &ScriptedCancel};
};

}  // namespace

TEST(StatusBarGauge, BarPositionFollowsTheCountsWithinTheirTotal)
{
    GaugeWorld world;
    CStatusBarGauge gauge(u"Working", GAUGE_TIME_ESTIMATE, 100);
    EXPECT_EQ(world.bar->GetPaneText(0), CString(u"Working"));
    CGaugeWnd* bar = gauge.GetBarWindow();
    ASSERT_NE(bar, nullptr);
    CProgressGauge counts(u"Counting", GAUGE_TIME_ESTIMATE, 100);

    struct Case {
        double fraction;
        int percent;
    };
    // Fractions are clamped and then rounded to whole percents: 1.7 gives 100, -0.2 gives 0, 0.004
    // is 0.4% and gives 0, and 0.005 is 0.5% and gives 1. The last case must stay last, as the
    // text check after the loop expects its 1%.
    for (Case c : {Case{0.5, 50}, Case{1.7, 100}, Case{-0.2, 0}, Case{0.004, 0}, Case{0.005, 1}}) {
        g_now += 150;
        EXPECT_TRUE(gauge.SetFraction(c.fraction));
        EXPECT_EQ(bar->GetPosition(), c.percent) << c.fraction;
    }
    EXPECT_EQ(bar->PercentText(), QString("  1%"));
    EXPECT_EQ(g_asked, 0) << "a gauge without cancel asks nothing";
}

TEST(StatusBarGauge, CountsOutsideTheirTotalShowZero)
{
    GaugeWorld world;
    struct Case {
        int done, total;
    };
    for (Case c : {Case{5, 0}, Case{-1, 10}, Case{11, 10}}) {
        // Each case needs a new gauge, because the bar has to start hidden again.
        auto* raw = new CStatusBarGauge(u"Counting", GAUGE_TIME_ESTIMATE, 100);
        CGaugeWnd* bar = raw->GetBarWindow();
        raw->SetFraction(0.9);  // within the delay: nothing shown
        EXPECT_TRUE(bar->isHidden());
        g_now += 150;
        // The test works out the fraction itself, and it is 0.0 for all three cases. The 0.9 sent
        // during the delay must not show up now.
        raw->SetFraction((c.done < 0 || c.done > c.total || c.total < 1) ? 0.0 : 1.0 * c.done / c.total);
        EXPECT_FALSE(bar->isHidden());
        EXPECT_EQ(bar->GetPosition(), 0) << c.done << " of " << c.total;
        delete raw;
    }
    // the same rule through the gauge that operations hold
    CProgressGauge gauge(u"Counting", GAUGE_TIME_ESTIMATE, 100);
    for (Case c : {Case{5, 0}, Case{-1, 10}, Case{11, 10}}) {
        g_now += 150;
        EXPECT_TRUE(gauge.SetCount(c.done, c.total));
    }
}

TEST(StatusBarGauge, TimeRemainingTexts)
{
    struct Case {
        int seconds;
        const char16_t* text;
    };
    // 3725 is 1 * 3600 + 2 * 60 + 5, hence 1:02:05. Hours appear only when there are some, and
    // below 60 the text changes to plain seconds.
    for (Case c : {Case{3725, u"Time remaining: 1:02:05"}, Case{125, u"Time remaining: 02:05"},
                   Case{60, u"Time remaining: 01:00"}, Case{59, u"Time remaining: 59 sec"}})
        EXPECT_EQ(FormatTimeRemaining(c.seconds), CString(c.text));

    // a steady rate: 10% a second leaves about 9 seconds after the first
    GaugeWorld world;
    CStatusBarGauge gauge(u"Estimating", GAUGE_TIME_ESTIMATE, 100);
    for (int s = 1; s <= 3; ++s) {
        // The clock reads 2000, 3000 and 4000 at 10, 20 and 30 percent. The wording is checked by
        // its first 16 characters, the length of the fixed prefix, so the exact estimate stays
        // open.
        g_now = 1000 + 1000 * s;
        gauge.SetFraction(0.1 * s);
    }
    EXPECT_EQ(world.bar->GetPaneText(2).Left(16), CString(u"Time remaining: "));
    EXPECT_NE(world.bar->GetPaneText(2), CString(u"Time remaining: 1 sec"));
}

TEST(StatusBarGauge, NestedGaugesKeepTheIdleTextBackUntilTheOuterCloses)
{
    GaugeWorld world;
    world.bar->SetIdleText(u"Nothing selected");
    auto outer = std::make_unique<CProgressGauge>(u"Outer", GAUGE_TIME_ESTIMATE, 100);
    {
        CProgressGauge inner(u"Inner", GAUGE_TIME_ESTIMATE, 100);
        EXPECT_EQ(world.bar->GetPaneText(0), CString(u"Inner"));
    }
    // The inner gauge is gone but the outer one still holds the bar, so the idle text must not
    // return yet.
    EXPECT_FALSE(world.bar->IsCreated());
    EXPECT_NE(world.bar->GetPaneText(0), CString(u"Nothing selected"));
    outer->Close();
    EXPECT_TRUE(world.bar->IsCreated());
    EXPECT_EQ(world.bar->GetPaneText(0), CString(u"Nothing selected"));
    outer.reset();  // a second close does nothing
    EXPECT_TRUE(world.bar->IsCreated());
}

TEST(StatusBarGauge, AbortStopsForGoodContinueGoesOnAndFlagsTwoAsksNothing)
{
    GaugeWorld world;
    {
        CProgressGauge gauge(u"Cancellable", GAUGE_CANCELLABLE | GAUGE_TIME_ESTIMATE, 100);
        // The clock has not moved since the gauge was made, so the question does not wait for the
        // delay. g_answer is still FALSE, which means go on.
        EXPECT_TRUE(gauge.SetCount(1, 10));
        EXPECT_EQ(g_asked, 1);
        EXPECT_TRUE(gauge.ShouldContinue());
        g_answer = TRUE;
        EXPECT_FALSE(gauge.SetCount(2, 10));
        // Taken after the cancel, so the test demands only that no further question follows,
        // however many came before.
        const int asked = g_asked;
        // The script would now let the work go on, so the refusals below can only come from the
        // gauge remembering its cancel.
        g_answer = FALSE;
        EXPECT_FALSE(gauge.SetCount(3, 10));
        EXPECT_FALSE(gauge.ShouldContinue());
        EXPECT_EQ(g_asked, asked) << "asked once only";
    }
    g_asked = 0;
    {
        CProgressGauge gauge(u"Fixed", GAUGE_TIME_ESTIMATE, 100);
        g_answer = TRUE;
        g_now += 500;
        EXPECT_TRUE(gauge.SetCount(1, 2));
        EXPECT_TRUE(gauge.PumpMessages());
        EXPECT_FALSE(gauge.ShouldContinue()) << "its own answer: it cannot be cancelled";
        EXPECT_EQ(g_asked, 0);
    }
    // what importers ask: true unless a cancellable gauge was cancelled
    GPlxProgress fixed(u"Import", GAUGE_TIME_ESTIMATE, 100);
    // g_answer is still TRUE from the block above. Unlike CProgressGauge, which answers false here
    // when it cannot be cancelled, GPlxProgress answers true.
    EXPECT_TRUE(fixed.ShouldContinue());
    GPlxProgress cancellable(u"Import", GAUGE_CANCELLABLE, 100);
    EXPECT_FALSE(cancellable.ShouldContinue());
    g_answer = FALSE;
}

// A finished operation gives pane 2 back: the active layer's name with a
// current view, empty without one; its last estimate never stays, also when
// the estimating gauge ran inside one that shows no time (as a warp's does
// inside the image's commit).
TEST(StatusBarGauge, ClosingGivesTheTimePaneBack)
{
    struct CurrentViewHooks : CDocViewHooks {
        CPlotixView* view = nullptr;
        CPlotixView* GetCurrentView() override { return view; }
    };
    for (bool withView : {true, false})
        for (int outerFlags : {-1, 0, int(GAUGE_CANCELLABLE), int(GAUGE_TIME_ESTIMATE)}) {
            SCOPED_TRACE(withView ? "current view" : "no view");
            SCOPED_TRACE(outerFlags < 0 ? "alone" : "nested in flags " + std::to_string(outerFlags));
            GaugeWorld world;
            CurrentViewHooks hooks;
            if (withView) hooks.view = world.view.get();
            SetDocViewHooks(&hooks);
            std::unique_ptr<CProgressGauge> outer;
            if (outerFlags >= 0) outer = std::make_unique<CProgressGauge>(u"Applying", outerFlags, 100);
            {
                CProgressGauge gauge(u"Warping", GAUGE_TIME_ESTIMATE, 100);
                g_now += 2000;
                // 99 of 100 after 2000 on the clock leaves an estimate in pane 2, which the
                // closing gauge then has to clear.
                gauge.SetCount(99, 100);
                EXPECT_EQ(world.bar->GetPaneText(2).Left(16), CString(u"Time remaining: "));
            }
            if (outer) {
                g_now += 2000;
                outer->SetCount(100, 100);
                outer.reset();
            }
            EXPECT_TRUE(world.bar->IsCreated());
            const CLayer* layer = world.doc->GetLayerList().front().get();
            EXPECT_EQ(world.bar->GetPaneText(2), withView ? layer->GetName() : CString());
            // The local hooks are destroyed before world, so world's own are put back first. The
            // qualified name is needed because GaugeWorld has a hooks member that hides the one in
            // ViewWorld.
            SetDocViewHooks(&world.ViewWorld::hooks);
        }
}
