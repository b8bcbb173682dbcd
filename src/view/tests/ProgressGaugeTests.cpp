// The progress gauge's counts and cancel answers over the gauge that the
// progress-gauge factory makes.
#include "view/ProgressGauge.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Replaces the gauge factory with one that makes a recording double, then drives CProgressGauge
// and checks the fractions that reach the double and the answers that come back. The fixture and
// its doubles share one Recorded by reference, so a test can flip refuse between two calls to play
// a cancel.
struct Recorded {
    std::vector<double> fractions;
    bool refuse = false;
};

class RecordingGauge : public IProgressGauge {
public:
    explicit RecordingGauge(Recorded& r) : m_r(r) {}
    void Restart() override {}
    void SetText(const CString&) override {}
    bool SetFraction(double f) override
    {
        m_r.fractions.push_back(f);
        return !m_r.refuse;
    }
    bool PumpMessages() override { return !m_r.refuse; }

private:
    Recorded& m_r;
};

class ProgressGaugeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda holds the fixture's this, so TearDown has to clear the factory before the
        // fixture goes.
        SetProgressGaugeFactory([this](const CString&, int, int) { return std::make_unique<RecordingGauge>(rec); });
    }
    void TearDown() override { SetProgressGaugeFactory(nullptr); }
    Recorded rec;
};

}  // namespace

TEST_F(ProgressGaugeTest, CountsOutsideTheirTotalShowNothing)
{
    CProgressGauge gauge(u"Work");
    struct Case {
        int done, total;
        double shown;
    };
    // Counts that make no sense give 0 and still return true. 3 of 4 is exactly 0.75 in binary, so
    // plain equality works.
    for (Case c : {Case{5, 0, 0}, Case{-1, 10, 0}, Case{11, 10, 0}, Case{3, 4, 0.75}, Case{10, 10, 1}}) {
        EXPECT_TRUE(gauge.SetCount(c.done, c.total));
        EXPECT_EQ(rec.fractions.back(), c.shown) << c.done << " of " << c.total;
    }
}

TEST_F(ProgressGaugeTest, OnlyACancellableGaugeCancels)
{
    CProgressGauge fixed(u"Work", GAUGE_TIME_ESTIMATE);
    EXPECT_FALSE(fixed.ShouldContinue());
    rec.refuse = true;
    // The double refuses here, yet a gauge without the cancel flag answers true.
    EXPECT_TRUE(fixed.SetCount(1, 2));

    CProgressGauge cancellable(u"Work", GAUGE_CANCELLABLE);
    EXPECT_FALSE(cancellable.SetCount(1, 2));
    rec.refuse = false;
    EXPECT_FALSE(cancellable.SetCount(2, 2));  // once cancelled, stays cancelled
    EXPECT_FALSE(cancellable.ShouldContinue());
}
