/*
 * Checks how GPlxProgress drives a progress gauge, using a fake gauge in place of a real one. The
 * fixture installs a factory that logs each opening and hands out fakes, which write their calls
 * to the fixture's shared log. Tests set the log's cancel flag beforehand, then compare the
 * recorded calls, the count of live gauges and the exceptions thrown.
 */
#include "objects/PlxProgress.h"

#include <commonlib/Exception.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A gauge that records its calls and reports a cancel when told to.
struct GaugeLog {
    std::vector<std::string> calls;
    bool cancelled = false;
    // Goes up in the gauge's constructor and down in its destructor, so 0 means every gauge opened
    // has been destroyed.
    int alive = 0;
};

class FakeGauge : public IProgressGauge {
public:
    FakeGauge(GaugeLog& log, int flags) : m_log(log), m_flags(flags) { ++m_log.alive; }
    ~FakeGauge() override { --m_log.alive; }
    void Restart() override { m_log.calls.push_back("restart"); }
    void SetText(const CString& t) override { m_log.calls.push_back("text " + t.ToUtf8()); }
    bool SetFraction(double f) override
    {
        // The cast truncates to a whole percentage, so 0.5 is logged as "fraction 50".
        m_log.calls.push_back("fraction " + std::to_string(static_cast<int>(f * 100)));
        return !Cancelled();
    }
    bool PumpMessages() override
    {
        m_log.calls.push_back("pump");
        return !Cancelled();
    }

private:
    // Like the real gauge, only a cancellable one reports the user's cancel.
    bool Cancelled() const { return m_log.cancelled && (m_flags & GAUGE_CANCELLABLE); }
    GaugeLog& m_log;
    int m_flags;
};

class PlxProgressTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProgressGaugeFactory([this](const CString& caption, int flags, int delay) {
            log.calls.push_back("open " + caption.ToUtf8() + " " + std::to_string(flags) + " " + std::to_string(delay));
            return std::make_unique<FakeGauge>(log, flags);
        });
    }
    // The factory captures this fixture, so it must be removed before the fixture is destroyed.
    void TearDown() override { SetProgressGaugeFactory(nullptr); }
    GaugeLog log;
};

}  // namespace

TEST_F(PlxProgressTest, ReportsToTheGaugeAndClosesIt)
{
    {
        auto p = GPlxProgress::GPlxProgressWithTitle(u"Transforming image...", GAUGE_TIME_ESTIMATE, 100);
        p.ProgressStart(u"Reading", 7, -3);
        p.ProgressProportion(0.5);
        p.ProgressIndeterminate();
        p.ProgressStop();
        EXPECT_EQ(1, log.alive);
    }
    EXPECT_EQ(0, log.alive);
    // ProgressStop adds no entry and leaves the gauge alive; the 7 and -3 given to ProgressStart
    // don't appear either.
    const std::vector<std::string> expected = {"open Transforming image... 2 100", "restart", "text Reading", "pump",
                                               "fraction 50", "pump"};
    EXPECT_EQ(expected, log.calls);
}

TEST_F(PlxProgressTest, OnlyACancellableGaugeAbortsTheOperation)
{
    log.cancelled = true;
    {
        GPlxProgress p(u"Optimizing", GAUGE_TIME_ESTIMATE, 100);
        EXPECT_NO_THROW(p.ProgressProportion(0.1));
        EXPECT_NO_THROW(p.ProgressIndeterminate());
        EXPECT_NO_THROW(p.ProgressMessage(u"x"));
        EXPECT_NO_THROW(p.ProgressStart(u"x", 1, 2));
    }
    // A throw ends the operation, so each reporting call gets its own object; the cancel flag
    // stays set throughout.
    for (int step = 0; step < 3; ++step) {
        bool aborted = false;
        try {
            GPlxProgress p(u"Copying", GAUGE_CANCELLABLE, 100);
            if (step == 0) p.ProgressProportion(0.1);
            if (step == 1) p.ProgressIndeterminate();
            if (step == 2) p.ProgressMessage(u"Next");
        } catch (const shr::AbortException& e) {
            aborted = true;
            EXPECT_EQ(shr::GString(u"src\\Progress"), e.file);
        }
        EXPECT_TRUE(aborted) << step;
        // Leaving the try block destroyed p before the handler ran, so the count is already 0.
        EXPECT_EQ(0, log.alive) << "the gauge closes during unwinding";
    }
}

// A plain TEST skips the fixture's SetUp, so no factory is installed here, and GAUGE_CANCELLABLE
// has no gauge to act on.
TEST(PlxProgress, WithoutAGaugeNothingIsShownAndNothingCancels)
{
    GPlxProgress p(u"Nothing", GAUGE_CANCELLABLE, 0);
    EXPECT_NO_THROW(p.ProgressProportion(1.0));
    EXPECT_NO_THROW(p.ProgressMessage(u"x"));
}
