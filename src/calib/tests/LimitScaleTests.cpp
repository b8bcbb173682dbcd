// The limits-and-scale computations of the limits dialog and the tablet
// calibration wizard: log axes to real values and back, page lengths and
// scales, centimetre pages, and the floors of logarithmic bounds.
#include "calib/CalibrationObject.h"
#include "calib/LimitScale.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(LimitScale, LogBoundsBecomeRealValuesAndComeBack)
{
    struct Case {
        const char* name;
        double lo, hi, scale;
        double realLo, realHi, realScale;
    } cases[] = {
        // 1 to 3 decades: the real extent is 999 for 2 log units
        {"three decades", 0, 3, 2, 1, 1000, 2 * 999.0 / 3},
        {"reversed", 2, 1, 1, 100, 10, 1 * -90.0 / -1},
        // equal bounds keep the scale instead of dividing by zero
        {"equal bounds", 1, 1, 5, 10, 10, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double lo = c.lo, hi = c.hi, scale = c.scale;
        limitscale::FromLog(lo, hi, scale);
        EXPECT_DOUBLE_EQ(lo, c.realLo);
        EXPECT_DOUBLE_EQ(hi, c.realHi);
        EXPECT_DOUBLE_EQ(scale, c.realScale);
        EXPECT_TRUE(std::isfinite(scale));
        limitscale::ToLog(lo, hi, scale);
        EXPECT_NEAR(lo, c.lo, 1e-12);
        EXPECT_NEAR(hi, c.hi, 1e-12);
        EXPECT_NEAR(scale, c.scale, 1e-12);
    }
    // a bound too small for a double comes out at the floor, never zero
    double lo = -400, hi = 1, scale = 1;
    limitscale::FromLog(lo, hi, scale);
    EXPECT_EQ(lo, limitscale::kLogAxisFloor);
}

TEST(LimitScale, LengthsScalesAndCentimetrePages)
{
    EXPECT_DOUBLE_EQ(limitscale::AxisLength(0, 1000, 100), 10);
    EXPECT_DOUBLE_EQ(limitscale::AxisLength(1000, 0, 100), 10);
    EXPECT_DOUBLE_EQ(limitscale::AxisLength(0, 1000, -100), 10);
    EXPECT_DOUBLE_EQ(limitscale::ScaleForLength(1000, 0, 8), 125);
    EXPECT_DOUBLE_EQ(limitscale::ScalePerPageUnit(254, true), 100);
    EXPECT_DOUBLE_EQ(limitscale::ScalePerPageUnit(254, false), 254);
    EXPECT_DOUBLE_EQ(limitscale::ScalePerInch(100, true), 254);
    EXPECT_DOUBLE_EQ(limitscale::ScalePerInch(100, false), 100);
}

TEST(LimitScale, OnlyLogAxesWithoutAnActiveSystemAreFloored)
{
    struct Case {
        const char* name;
        int xType, yType, active;
        DRect floored;
        bool valid;
    } cases[] = {
        {"linear", 0, 0, 0, DRect(-5, 0, -1, -2), true},
        {"log x", 1, 0, 0, DRect(0.1, 0, 0.1, -2), false},
        {"log y", 0, 1, 0, DRect(-5, 0.1, -1, 0.1), false},
        {"log axes of an active system", 1, 1, 1, DRect(-5, 0, -1, -2), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CCalibrationObject calib;
        calib.m_XAxisType = c.xType;
        calib.m_YAxisType = c.yType;
        calib.m_CoordSysActive = c.active;
        EXPECT_EQ(limitscale::IsLogAxis(calib, true), c.xType == 1 && !c.active);
        EXPECT_EQ(limitscale::IsLogAxis(calib, false), c.yType == 1 && !c.active);
        DRect r(-5, 0, -1, -2);
        limitscale::FloorLogBounds(calib, r);
        EXPECT_EQ(r.left, c.floored.left);
        EXPECT_EQ(r.top, c.floored.top);
        EXPECT_EQ(r.right, c.floored.right);
        EXPECT_EQ(r.bottom, c.floored.bottom);
        // the same bounds as limits: xmin, xmax from left, right; ymin, ymax from bottom, top
        EXPECT_EQ(limitscale::LogBoundsValid(calib, {-5, -1, -2, 0, 1, 1}), c.valid);
    }
}

}  // namespace
