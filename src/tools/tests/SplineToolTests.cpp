// Spline curves and the spline tools: every check of CalcSpline, the
// integer samples truncated from the double ones, the tension's bounds; the
// spline input driven through the view's window (clicks with Enter, with a
// double-click, Enter before any move), the Alt direction rule as a table,
// spline polygons of either turning sense, and one of no area refused.
#include "SelectToolsFixture.h"

#include "doc/GlobalOptions.h"
#include "objects/DrawPolygon.h"
#include "objects/DrawPolyline.h"
#include "tools/CalcSpline.h"
#include "tools/SplineTool.h"

#include <commonlib/Spline.h>
#include <plotix_err/Presenter.h>
#include <plotix_test/RecordingPresenter.h>
#include <shapemath/PolygonMeasures.h>

#include <cmath>
#include <limits>

namespace {

// Each row runs through the same call. A rejected row must report its own condition's text, so a
// check that fires in place of another is noticed. The last three rows pin what must still be
// accepted: two points for an open curve, three for a closed one, and both ends of the tension
// range.
TEST(CalcSpline, EveryCheckFailsWithItsOwnText)
{
    const POINT pts[3] = {{0, 0}, {100, 0}, {100, 100}};
    // Has room for the largest nOut in the table, 30; a row asking for more samples needs a bigger
    // buffer here.
    POINT out[30];
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const POINT* in;
        int nIn;
        bool closed;
        int nOut;
        double tension;
        const char* text;  // empty: accepted
    };
    // The two-point closed row fails although two points are enough for an open curve. The NaN row
    // holds the tension check to its form: every comparison with NaN is false, so "in range"
    // fails, while a test for "below 0 or above 1" would let NaN through.
    const Case cases[] = {
        {pts, 2, true, 20, 0.5, "Passert failed: (bClosed && nIn >= 3) || (!bClosed && nIn >= 2)"},
        {pts, 1, false, 10, 0.5, "Passert failed: (bClosed && nIn >= 3) || (!bClosed && nIn >= 2)"},
        {pts, 3, false, 30, 1.0001, "Passert failed: Tension >= 0.0 && Tension <= 1.0"},
        {pts, 3, false, 30, -0.0001, "Passert failed: Tension >= 0.0 && Tension <= 1.0"},
        {pts, 3, false, 30, nan, "Passert failed: Tension >= 0.0 && Tension <= 1.0"},
        {pts, 3, false, 0, 0.5, "Passert failed: pOut && nOut"},
        {nullptr, 3, false, 30, 0.5, "Passert failed: pIn"},
        {pts, 2, false, 20, 0.0, ""},
        {pts, 3, true, 30, 1.0, ""},
        {pts, 3, false, 30, 0.0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts false and is set only inside the lambda, so an accepted row has to return true
        // and not merely stay silent.
        bool result = false;
        const std::string error = InternalError([&] { result = CalcSpline(c.in, c.nIn, c.closed, out, c.nOut, c.tension); });
        if (*c.text) {
            EXPECT_TRUE(Contains(error, c.text)) << error;
        } else {
            EXPECT_TRUE(error.empty()) << error;
            EXPECT_TRUE(result);
        }
    }
}

TEST(CalcSpline, IntegerSamplesAreTheDoubleOnesTruncatedTowardZero)
{
    // Coordinates of both signs are needed because truncation and rounding down differ only below
    // zero: -250.7 truncates to -250 but rounds down to -251.
    const POINT pts[4] = {{-1000, 300}, {-250, -770}, {450, 120}, {1337, -999}};
    const DPoint2 dpts[4] = {DPoint2(-1000, 300), DPoint2(-250, -770), DPoint2(450, 120), DPoint2(1337, -999)};
    for (bool closed : {false, true}) {
        std::vector<DPoint2> fromInt(40), fromDouble(40);
        std::vector<POINT> ints(40);
        ASSERT_TRUE(CalcSpline(pts, 4, closed, fromInt.data(), 40, 0.3));
        ASSERT_TRUE(CalcSpline(dpts, 4, closed, fromDouble.data(), 40, 0.3));
        ASSERT_TRUE(CalcSpline(pts, 4, closed, ints.data(), 40, 0.3));
        bool fractions = false;
        for (int i = 0; i < 40; ++i) {
            // Compared exactly, without a tolerance: integer control points must go through the
            // same arithmetic as double ones.
            EXPECT_EQ(fromInt[i], fromDouble[i]);
            EXPECT_EQ(ints[i].x, static_cast<LONG>(std::trunc(fromDouble[i].x)));
            EXPECT_EQ(ints[i].y, static_cast<LONG>(std::trunc(fromDouble[i].y)));
            // A negative value that differs from its floor has a fractional part. Without at least
            // one of these, the comparisons above would also pass for an implementation that
            // rounds down.
            if (fromDouble[i].x < 0 && fromDouble[i].x != std::floor(fromDouble[i].x)) fractions = true;
        }
        EXPECT_TRUE(fractions);  // negative fractions were there to truncate
    }
}

TEST(CalcSpline, TheCurveRunsThroughItsEndsAndTheTensionShapesIt)
{
    // Three open segments and 31 samples give ten steps a segment plus the end point, so sample 10
    // is the second control point and sample 12 lies 0.2 into the second segment. The zigzag makes
    // the chords p2 - p0 and p3 - p1 horizontal, so the tension shifts x there and leaves y alone.
    const shr::Vec2d pts[4] = {{0, 0}, {100, 100}, {200, 0}, {300, 100}};
    shr::Vec2d loose[31], tight[31], straight[31];
    ASSERT_TRUE(shr::Spline(pts, 4, false, loose, 31, 0.0));
    ASSERT_TRUE(shr::Spline(pts, 4, false, tight, 31, 0.5));
    ASSERT_TRUE(shr::Spline(pts, 4, false, straight, 31, 1.0));
    EXPECT_DOUBLE_EQ(loose[0].x, 0);
    EXPECT_DOUBLE_EQ(loose[30].x, 300);
    EXPECT_DOUBLE_EQ(loose[30].y, 100);
    // every tenth sample is a control point
    EXPECT_NEAR(loose[10].x, 100, 1e-9);
    EXPECT_NEAR(loose[10].y, 100, 1e-9);
    // At 1.2 along the curve the straight segment from (100, 100) to
    // (200, 0) has x = 110.4 at the sample's height; lower tensions swing
    // the curve further out, continuously.
    EXPECT_NEAR(loose[12].y, 89.6, 1e-9);
    // With tension 1 the tangents vanish and the blend at t = 0.2 is 3t² - 2t³ = 0.104. That gives
    // x = 100 + 10.4 and y = 100 - 10.4 = 89.6, a point on the straight segment.
    EXPECT_NEAR(straight[12].x, 110.4, 1e-9);
    // The tangents are the chords of 200 scaled by (1 - tension) / 2. Their Hermite weights at 0.2
    // are 0.128 and -0.032, and 200 * 0.096 = 19.2. Tension 0.5 scales this by 0.25 to x = 115.2,
    // tension 0 by 0.5 to x = 120.
    EXPECT_NEAR(tight[12].x, 110.4 + 19.2 * 0.25, 1e-9);
    EXPECT_NEAR(loose[12].x, 110.4 + 19.2 * 0.5, 1e-9);
    // a closed curve ends where it began
    shr::Vec2d ring[40];
    ASSERT_TRUE(shr::Spline(pts, 4, true, ring, 40, 0.2));
    EXPECT_NEAR(ring[39].x, ring[0].x, 1e-9);
    EXPECT_NEAR(ring[39].y, ring[0].y, 1e-9);
}

TEST(SplineSnap, AltTakesTheNearestOfEightDirections)
{
    // Away from the origin, so a result given as an offset instead of a point would fail.
    const CPoint last(1000, 1000);
    struct Case {
        int dx, dy;
        int ex, ey;
    };
    // Here s is 1000 * dy / dx cut to an integer, as in -200 / -300 giving 666. The limits 414 and
    // 2414 are about 1000 times the tangents of 22.5 and 67.5 degrees, halfway between
    // neighbouring directions. The rows fix which side owns a limit: 414 is horizontal but -414
    // diagonal, 2414 diagonal but -2414 vertical. Horizontal keeps dx, vertical keeps dy, and a
    // diagonal takes the shorter of the two for both.
    const Case cases[] = {
        {1000, 414, 1000, 0},       // s = 414: horizontal
        {1000, -413, 1000, 0},      // s = -413: horizontal
        {1000, -414, 414, -414},    // s = -414: diagonal
        {1000, 415, 415, 415},      // diagonal at the smaller distance
        {1000, 2414, 1000, 1000},   // s = 2414: still diagonal
        {1000, 2415, 0, 2415},      // beyond: vertical
        {1000, -2414, 0, -2414},    // s = -2414: vertical
        {-1000, 2500, 0, 2500},     // s = -2500: vertical
        {0, -50, 0, -50},           // no run: vertical
        {-300, -200, -200, -200},   // s = 666: diagonal, signs kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        EXPECT_EQ(spline::SnapDirection(last, last + CPoint(c.dx, c.dy)), last + CPoint(c.ex, c.ey));
    }
}

class SplineTool : public SelectToolsFixture {
protected:
    void SetUp() override
    {
        // The base goes first: it puts the select tool at the bottom, which is the tool the tests
        // expect to find again after Esc.
        SelectToolsFixture::SetUp();
        // objects go on without asking for data or a next ID
        doc->GetDigitObjSett().m_bEnterData = false;
    }
    std::vector<CDrawObject*> Objects() const { return ToolsFixture::Objects(); }
    // Client points on the page well apart.
    CPoint P(int i) const { return C(CPoint(6000 + 3000 * i, 8000 + 2000 * (i % 2))); }
};

TEST_F(SplineTool, ClicksWithEnterOrADoubleClickMakeTenSamplesPerControlPoint)
{
    struct Case {
        const char* what;
        UINT command;
        int vertices;  // 0: no object
    };
    // The cursor's position counts as a control point when Enter comes after a move: three clicks
    // and the cursor make 4 points, 40 vertices. Without a move only the 3 clicks count, 30. A
    // double-click adds its place once, so two clicks and a double-click make 3 points, while one
    // click and a double-click make 2, too few here for an object. The polygon repeats its first
    // point: 4 + 1 = 5, 50 vertices.
    const Case cases[] = {
        {"three clicks and Enter", ID_SPLINE_CURVE_TOOL, 40},
        {"two clicks and a double-click", ID_SPLINE_CURVE_TOOL, 30},
        {"one click and a double-click", ID_SPLINE_CURVE_TOOL, 0},
        {"Enter before any move", ID_SPLINE_CURVE_TOOL, 30},
        {"a polygon of three clicks and Enter", ID_SPLINE_AREA_TOOL, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t before = Objects().size();
        Command(c.command);
        ASSERT_EQ(doc->GetTool()->GetToolId(), c.command);
        const std::string what = c.what;
        std::deque<std::function<void()>> steps{[&] { Release(P(0)); }};
        // The wording of a case drives its script: "one" at the start, "two", "double" and the
        // exact text "Enter before any move" are all looked up. Rewording a label in the table
        // changes the events sent.
        const int clicks = what.rfind("one", 0) == 0 ? 1 : what.find("two") != std::string::npos ? 2 : 3;
        const bool moves = what != "Enter before any move";
        for (int i = 1; i < clicks; ++i) {
            // The index is captured by value because the step runs long after the loop has moved
            // on. The other captures are references, which hold because the script is played while
            // Press(P(0)) below is still running.
            if (moves) steps.push_back([&, i] { MoveTo(P(i), false); });
            steps.push_back([&, i] { Press(P(i)); });
            steps.push_back([&, i] { Release(P(i)); });
        }
        if (what.find("double") != std::string::npos) {
            if (moves) steps.push_back([&] { MoveTo(P(clicks), false); });
            steps.push_back([&] { Press(P(clicks)); });
            steps.push_back([&] { Release(P(clicks)); });
            steps.push_back([&] { DoubleClick(P(clicks)); });
        } else {
            if (moves) steps.push_back([&] { MoveTo(P(clicks), false); });
            steps.push_back([&] { KeyPress(Qt::Key_Return); });
        }
        // Must be queued before the press: the press opens the tool's input loop and returns only
        // when that loop ends, so nothing after it could feed the loop.
        Script(std::move(steps));
        Press(P(0));
        // Steps left over would mean that the input ended before the event meant to end it.
        EXPECT_TRUE(ScriptDone());
        const std::vector<CDrawObject*> objects = Objects();
        if (c.vertices == 0) {
            EXPECT_EQ(objects.size(), before);
            // the tool stays for the next curve
            EXPECT_EQ(doc->GetTool()->GetToolId(), c.command);
        } else {
            ASSERT_EQ(objects.size(), before + 1);
            CDrawObject* obj = objects.back();
            EXPECT_EQ(obj->GetPointCount(), c.vertices);
            EXPECT_EQ(NewestUndoCode(), 7312);
            const auto* line = dynamic_cast<CDrawPolyline*>(obj);
            const auto* polygon = dynamic_cast<CDrawPolygon*>(obj);
            // Exactly one of the two casts is expected to succeed, depending on the command. For a
            // polygon the stored control points include the closing repeat, otherwise 5 * 10 would
            // not match.
            const std::size_t controls = line ? line->GetSplinePoints().size() : polygon->GetSplinePoints().size();
            EXPECT_EQ(static_cast<int>(controls) * 10, c.vertices);
        }
        // the feedback is gone
        EXPECT_EQ(view->GetToolOverlay().FigureCount(), 0u);
        // A tool that stayed active would carry over into the next case, which has to start from
        // the select tool.
        if (doc->GetTool()->GetToolId() != ID_TOOL_SELECT) KeyPress(Qt::Key_Escape);
        ASSERT_EQ(doc->GetTool()->GetToolId(), ID_TOOL_SELECT);
    }
}

TEST_F(SplineTool, EscDropsThePointsAndTheRightButtonTakesThemBack)
{
    Command(ID_SPLINE_CURVE_TOOL);
    Script({[&] { Release(P(0)); }, [&] { Press(P(1)); }, [&] { Release(P(1)); }, [&] { KeyPress(Qt::Key_Escape); }});
    Press(P(0));
    EXPECT_TRUE(Objects().empty());
    // removing every point with the right button ends the input
    Script({[&] { Release(P(0)); }, [&] { Press(P(1)); }, [&] { Release(P(1)); }, [&] { RightPress(P(1)); },
            [&] { RightPress(P(1)); }});
    // No command is sent again, so this also relies on the tool staying active after Esc dropped
    // the first input. Two points were set, and two right presses take them away one by one.
    Press(P(0));
    EXPECT_TRUE(ScriptDone());
    EXPECT_TRUE(Objects().empty());
    EXPECT_EQ(view->GetToolOverlay().FigureCount(), 0u);
}

TEST_F(SplineTool, LosingTheMouseKeepsThePoints)
{
    Command(ID_SPLINE_CURVE_TOOL);
    QWidget other;
    // There is neither a move nor an Enter: the grab by another widget is the only thing that ends
    // the input, and the three clicked points must still become a curve of 3 * 10 vertices.
    Script({[&] { Release(P(0)); }, [&] { Press(P(1)); }, [&] { Release(P(1)); }, [&] { Press(P(2)); },
            [&] { Release(P(2)); }, [&] { other.grabMouse(); }});
    Press(P(0));
    // Until this call Qt keeps sending mouse input to the other widget.
    other.releaseMouse();
    ASSERT_EQ(Objects().size(), 1u);
    EXPECT_EQ(Objects().back()->GetPointCount(), 30);
}

TEST_F(SplineTool, PolygonsRunWithPositiveAreaEitherWay)
{
    std::vector<CPoint> square{CPoint(6000, 6000), CPoint(12000, 6000), CPoint(12000, 12000), CPoint(6000, 12000)};
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        // A fresh copy for each pass, so the reversal never touches the original order.
        std::vector<CPoint> controls = square;
        if (reversed) std::reverse(controls.begin(), controls.end());
        CDrawObject* obj = spline::MakeSplinePolygon(view.get(), controls, spline::kObjectTension);
        ASSERT_NE(obj, nullptr);
        // The area is signed by the turning sense. The two passes run in opposite senses, so a
        // positive result for both means that one of them was turned round.
        const double area = geom::PolygonArea(plotix_geom::DPoint2ToVec2dConst(obj->GetLogicalPoints()), obj->GetPointCount());
        EXPECT_GT(area, 0);
        // closed: the first control point again, and 10 samples each
        EXPECT_EQ(obj->GetPointCount(), 50);
        EXPECT_EQ(obj->GetLogicalPoints()[0], obj->GetLogicalPoints()[49]);
    }
}

// A spline polygon clicked round a square runs smoothly through every
// corner, its first one too: no step of its outline turns sharply, and the
// outline passes by each clicked point.
TEST_F(SplineTool, APolygonClosesSmoothlyThroughItsFirstPoint)
{
    const CPoint corners[4] = {CPoint(6000, 6000), CPoint(14000, 6000), CPoint(14000, 14000), CPoint(6000, 14000)};
    Command(ID_SPLINE_AREA_TOOL);
    std::deque<std::function<void()>> steps{[&] { Release(C(corners[0])); }};
    // Only the first three corners are clicked; the fourth is just moved to, and Enter takes it
    // from the cursor.
    for (int i = 1; i < 3; ++i) {
        steps.push_back([&, i] { MoveTo(C(corners[i]), false); });
        steps.push_back([&, i] { Press(C(corners[i])); });
        steps.push_back([&, i] { Release(C(corners[i])); });
    }
    steps.push_back([&] { MoveTo(C(corners[3]), false); });
    steps.push_back([&] { KeyPress(Qt::Key_Return); });
    Script(std::move(steps));
    Press(C(corners[0]));
    ASSERT_TRUE(ScriptDone());
    ASSERT_EQ(Objects().size(), 1u);
    const CDrawObject& polygon = *Objects().back();
    const int n = polygon.GetPointCount();
    ASSERT_EQ(n, 50);
    const DPoint2* pts = polygon.GetLogicalPoints();
    EXPECT_EQ(pts[0], pts[n - 1]);
    // the outline without its closing repeat, round from the last point
    double sharpest = 0;
    for (int i = 0; i < n - 1; ++i) {
        // Of the 50 points 49 are distinct. For i = 0 the index is 48 % 49 = 48, the last distinct
        // point; taking point 49 would give a step of no length, as it repeats point 0.
        const DPoint2& prev = pts[(i + n - 2) % (n - 1)];
        const DPoint2& at = pts[i];
        const DPoint2& next = pts[i + 1];
        const double in = std::atan2(at.y - prev.y, at.x - prev.x);
        const double out = std::atan2(next.y - at.y, next.x - at.x);
        double turn = std::fabs(out - in);
        // Directions jump at 180 degrees: 170 and -170 differ by 340, but the real turn is 20.
        if (turn > M_PI) turn = 2 * M_PI - turn;
        EXPECT_GT(std::hypot(next.x - at.x, next.y - at.y), 50) << "a step of no length at " << i;
        sharpest = std::max(sharpest, turn);
    }
    // A full round spread over 49 steps averages about 7 degrees a step, while an unsmoothed
    // corner of the square would show up as 90.
    EXPECT_LT(sharpest * 180 / M_PI, 20);
    for (const CPoint& corner : corners) {
        double nearest = 1e300;
        for (int i = 0; i < n; ++i) nearest = std::min(nearest, std::hypot(pts[i].x - corner.x, pts[i].y - corner.y));
        // Samples need not fall on a corner. A step averages some 650 units, 32000 round the
        // square over 49, so the nearest one can be about 325 away.
        EXPECT_LT(nearest, 400) << corner.x << ", " << corner.y;
    }
    KeyPress(Qt::Key_Escape);
}

TEST_F(SplineTool, APolygonOfNoAreaIsRefused)
{
    // Installed before the call so that the refusal's message is recorded in boxes.texts, where it
    // is checked below.
    plotix_test::InstalledPresenter boxes;
    const std::size_t before = Objects().size();
    // All three points share y = 6000, so the outline folds back on itself and encloses nothing.
    CDrawObject* obj = spline::MakeSplinePolygon(
        view.get(), {CPoint(6000, 6000), CPoint(9000, 6000), CPoint(12000, 6000)}, spline::kObjectTension);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(Objects().size(), before);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(Contains(boxes.Text(0), "No polygon area."));
}

}  // namespace

namespace {

TEST_F(SplineTool, TheInputStopsAtTheMaximumPointCount)
{
    GlobalOptions& options = GetGlobalOptions();
    // The options are global and outlive this test, so the old limit is kept to be put back.
    const DWORD saved = options.GetMaxDigitizePoints();
    options.SetMaxDigitizePoints(4);
    Command(ID_SPLINE_CURVE_TOOL);
    std::deque<std::function<void()>> steps{[&] { Release(P(0)); }};
    // Five more clicks after the first make six, well past the limit; the later move and Enter
    // must not add the cursor's position either.
    for (int i = 1; i < 6; ++i) {
        steps.push_back([&, i] { Press(P(i)); });
        steps.push_back([&, i] { Release(P(i)); });
    }
    steps.push_back([&] { MoveTo(P(7), false); });
    steps.push_back([&] { KeyPress(Qt::Key_Return); });
    Script(std::move(steps));
    Press(P(0));
    // Restored before the first ASSERT, which leaves the function on failure and would otherwise
    // pass the limit of 4 on to later tests.
    options.SetMaxDigitizePoints(saved);
    ASSERT_EQ(Objects().size(), 1u);
    // the array keeps one slot spare (a polygon's closing point): three of four
    EXPECT_EQ(dynamic_cast<CDrawPolyline*>(Objects().back())->GetSplinePoints().size(), 3u);
}

}  // namespace
