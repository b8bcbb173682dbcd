// The overlay pieces and builders: nice ranges, the line loop, the checks of
// the settings, ticks and labels, the graticule against PROJ, grid units,
// undo, and the designer's page choice.
#include "ProjectTestSupport.h"

#include <plotix_test/Calibration.h>

#include "grid/Builders.h"
#include "grid/Overlay.h"

#include "calib/CalibrationObject.h"
#include "doc/DocLayerList.h"
#include "objects/DrawPlineLabel.h"
#include "objects/Layer.h"

#include <proj.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

using namespace plotix_grid;

namespace {

// Fixture for the builder tests: a reset project plus helpers that pick the built objects out of
// the display list again.
class OverlayTest : public ProjectTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, since ResetProject needs the document that the base fixture
        // holds.
        ProjectTest::SetUp();
        ResetProject(*doc);
    }
    // The objects of a layer: lines (more than two points) and ticks.
    std::vector<CDrawPolyline*> OnLayer(const char16_t* name, bool lines) const
    {
        std::vector<CDrawPolyline*> out;
        // A layer that does not exist gives an empty list, so tests can ask before anything was
        // built.
        auto layer = FindLayerByName(doc->GetLayerList(), name);
        if (!layer) return out;
        for (POSITION pos = doc->m_DispList.GetHeadPosition(); pos;) {
            auto* line = dynamic_cast<CDrawPolyline*>(doc->m_DispList.GetNext(pos));
            // Lines and ticks share a layer and are told apart by point count alone: exactly two
            // points is a tick. A line cut down to two points would be counted as one. Display
            // order is kept, and some tests index into it.
            if (line && line->GetLayer() == layer->GetID() && (line->GetPointCount() > 2) == lines) out.push_back(line);
        }
        return out;
    }
    // The texts in the order of the line's label list, still with their padding blanks.
    static std::vector<std::string> LabelTexts(CDrawPolyline* line)
    {
        std::vector<std::string> out;
        for (POSITION pos = line->GetLabels().GetHeadPosition(); pos;)
            out.push_back(static_cast<CDrawLabel*>(line->GetLabels().GetNext(pos))->GetText().ToUtf8());
        return out;
    }
    // A UTM 33 project in metres with a primary "Name" field and a
    // "Depth" field, limits around 300-700 km E and 5,300-5,600 km N on a
    // 10 x 10 inch page, and a line of three points of its own.
    void UseUtm33WithALine()
    {
        UseSystem(plotix_test::Utm33(), CALIB_METER);
        doc->m_DataListMgr.SetFieldCount(2);
        doc->m_DataListMgr.SetField(0, {u"Name", 0});
        doc->m_DataListMgr.SetField(1, {u"Depth", 2});
        doc->m_DataListMgr.m_PrimaryIdField = u"Name";
        // The rectangle is given as left, top, right, bottom, with north as the larger value on
        // top.
        SetProjectLimits(*doc, ProjectLimits::FromPageSize(DRect(300000, 5600000, 700000, 5300000), 10, 10));
        // Must follow the change of limits, because that sets the matrix. Logical points computed
        // earlier would not belong to the same places as the world points.
        for (int i = 0; i < 3; ++i) m_lineLogical[i] = doc->GetWorldToLogicalMatrix().Transform(m_lineWorld[i]);
        doc->m_DispList.AddTail(CDrawPolyline::CDrawPolylineFromArrays(m_lineLogical, m_lineWorld, 3, CLineAttr(), 1));
    }
    const DPoint2 m_lineWorld[3] = {{420000, 5420000}, {510000, 5480000}, {610000, 5450000}};
    DPoint2 m_lineLogical[3];

    // Both axes on with the given start, end and increment; everything else keeps its default,
    // which tests then override one by one.
    static CGridGratOpts Axes(double x0, double x1, double dx, double y0, double y1, double dy)
    {
        CGridGratOpts o;
        o.m_XLinesOn = o.m_YLinesOn = 1;
        o.m_XStart = x0, o.m_XEnd = x1, o.m_XIncr = dx;
        o.m_YStart = y0, o.m_YEnd = y1, o.m_YIncr = dy;
        return o;
    }
};

}  // namespace

// Start and end are multiples of the step. An end that is already a multiple moves one step
// further, so 0 to 1000 in steps of 50 ends at 1050, while 9.9 only goes up to 10. A range of no
// length keeps its value and gets step 1.
TEST(OverlayPieces, NiceRangeGivesRoundStartEndAndStep)
{
    struct Case {
        double a, b, start, end, step;
    } cases[] = {
        {0, 0, 0, 0, 1}, {0, 1000, 0, 1050, 50}, {-180, 180, -180, 200, 20},
        {0, 9.9, 0, 10, 0.5}, {-90, 90, -90, 100, 10}, {0, 100, 0, 105, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        const Range r = NiceRange(c.a, c.b);
        EXPECT_NEAR(r.start, c.start, 1e-9);
        EXPECT_NEAR(r.end, c.end, 1e-9);
        EXPECT_NEAR(r.step, c.step, 1e-12);
    }
}

TEST(OverlayPieces, LineLoopEndsOnTheEnd)
{
    // The increment does not divide the range: 0, 0.333, 0.666 and 0.999 make four positions for
    // the graticule. The grid adds a fifth exactly on the end.
    EXPECT_EQ(LinePositions(0, 1, 0.333, OverlayKind::Graticule).size(), 4u);
    const auto grid = LinePositions(0, 1, 0.333, OverlayKind::Grid);
    ASSERT_EQ(grid.size(), 5u);
    EXPECT_EQ(grid.back(), 1.0);
    // Here the increment fits, so both ends are counted once: 180 / 30 + 1 = 7 and 360 / 30 + 1 =
    // 13.
    EXPECT_EQ(LinePositions(-90, 90, 30, OverlayKind::Graticule).size(), 7u);
    EXPECT_EQ(LinePositions(-180, 180, 30, OverlayKind::Graticule).size(), 13u);
    // A range of one value makes one line, not two on the same place.
    for (OverlayKind kind : {OverlayKind::Grid, OverlayKind::Graticule})
        EXPECT_EQ(LinePositions(5, 5, 1, kind).size(), 1u);
    // Two blanks are added on either side of the text.
    EXPECT_EQ(PadLabelText(u"N 30m"), CString(u"  N 30m  "));
}

// Each row changes the defaults in one respect and names the expected message and the control it
// belongs to. Limits are tested from both sides where it matters, for instance 10000 lines
// accepted and 10001 refused.
TEST(OverlayPieces, ChecksRefuseSettingsThatCannotBeBuilt)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The message is matched as a part of the text. In the row with 1e15, neighbouring doubles lie
    // 0.125 apart, so adding 1e-5 would never advance the loop. The line limit applies to axes
    // that are switched on: 360 / 0.01 gives 36001 lines, refused with the axis on and accepted
    // with it off.
    struct Case {
        const char* what;
        OverlayKind kind;
        std::function<void(CGridGratOpts&)> set;
        const char* message;  // null: accepted
        int control;
    } cases[] = {
        {"defaults", OverlayKind::Grid, [](CGridGratOpts&) {}, nullptr, 0},
        {"y start above end", OverlayKind::Grid, [](CGridGratOpts& o) { o.m_YStart = 10, o.m_YEnd = 5; },
         "\"Latitude (Y): Start must be <= End\"", 1244},
        {"x start above end", OverlayKind::Graticule, [](CGridGratOpts& o) { o.m_XStart = 2000; },
         "\"Longitude (X): Start must be <= End\"", 1246},
        {"graticule 1e-5", OverlayKind::Graticule, [](CGridGratOpts& o) { o.m_XEnd = 0.001, o.m_XIncr = 0.00001; },
         nullptr, 0},
        {"graticule 9e-6", OverlayKind::Graticule, [](CGridGratOpts& o) { o.m_XIncr = 0.000009; },
         "Value must be >= 0.001", 1250},
        {"grid 0.0009", OverlayKind::Grid, [](CGridGratOpts& o) { o.m_YIncr = 0.0009; }, "Value must be >= 0.001",
         1251},
        {"grid 0.001", OverlayKind::Grid, [](CGridGratOpts& o) { o.m_YEnd = 1, o.m_YIncr = 0.001; }, nullptr, 0},
        {"zero increment", OverlayKind::Grid, [](CGridGratOpts& o) { o.m_XIncr = 0; }, "Value must be >= 0.001",
         1250},
        {"increment lost on the range", OverlayKind::Graticule,
         [](CGridGratOpts& o) { o.m_YStart = 1e15, o.m_YEnd = 2e15, o.m_YIncr = 1e-5; }, "Latitude (Y):", 1251},
        {"NaN start", OverlayKind::Grid, [nan](CGridGratOpts& o) { o.m_XStart = nan; }, "Invalid numeric value",
         1246},
        {"infinite end", OverlayKind::Grid, [](CGridGratOpts& o) { o.m_YEnd = HUGE_VAL; }, "Invalid numeric value",
         1245},
        {"decimals", OverlayKind::Grid, [](CGridGratOpts& o) { o.m_XDecimals = 10; }, "<= 9", 1269},
        {"angle", OverlayKind::Graticule, [](CGridGratOpts& o) { o.m_YAngle = -361; }, ">= -360", 1257},
        {"too many lines", OverlayKind::Graticule,
         [](CGridGratOpts& o) { o.m_XLinesOn = 1, o.m_XStart = -180, o.m_XEnd = 180, o.m_XIncr = 0.01; },
         "Longitude (X): the increment makes more than 10000 lines", 1250},
        {"too many lines, axis off", OverlayKind::Graticule,
         [](CGridGratOpts& o) { o.m_XStart = -180, o.m_XEnd = 180, o.m_XIncr = 0.01; }, nullptr, 0},
        {"the most lines", OverlayKind::Grid,
         [](CGridGratOpts& o) { o.m_YLinesOn = 1, o.m_YStart = 0, o.m_YEnd = 9999, o.m_YIncr = 1; }, nullptr, 0},
        {"one line more", OverlayKind::Grid,
         [](CGridGratOpts& o) { o.m_YLinesOn = 1, o.m_YStart = 0, o.m_YEnd = 10000, o.m_YIncr = 1; },
         "Latitude (Y): the increment makes more than 10000 lines", 1251},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh defaults for each row, so no setting leaks from one case into the next.
        CGridGratOpts o;
        c.set(o);
        const OverlayCheck check = CheckOverlayOptions(o, c.kind);
        EXPECT_EQ(check.ok, c.message == nullptr);
        // The control is compared for refused settings only; accepted rows carry a 0 that is not
        // looked at.
        if (c.message) {
            EXPECT_NE(check.message.ToUtf8().find(c.message), std::string::npos) << check.message.ToUtf8();
            EXPECT_EQ(check.control, c.control);
        }
    }
}

// Builds the same graticule in a UTM zone and in Mollweide and projects the expected points with
// PROJ directly. Each point of each line has to agree within a millimetre.
TEST_F(OverlayTest, GraticuleLinesMatchProjOnTwoProjections)
{
    gcs::GCSDef moll;
    moll.SetDatum(plotix_test::Wgs84());
    gcs::ProjectionDef mp(gcs::PROJ_METHOD_MOLLWEIDE);
    mp.SetParameter(gcs::PROJ_PARAM_CENTRAL_MERIDIAN, 0);
    moll.SetProjection(&mp);
    moll.SetName(u"Mollweide");
    struct Case {
        gcs::GCSDef def;
        const char* target;
    } cases[] = {{plotix_test::Utm33(), "EPSG:32633"}, {moll, "+proj=moll +lon_0=0 +datum=WGS84 +units=m +type=crs"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        // A new document per projection, so the lines of the first case are not counted in the
        // second.
        NewDoc();
        doc->EnsureLayer();
        UseSystem(c.def, CALIB_METER);
        // Longitudes 12 to 18 by 1 make seven lines, latitudes 40 to 50 by 2 make six.
        const CGridGratOpts o = Axes(12, 18, 1, 40, 50, 2);
        ASSERT_TRUE(BuildGraticule(*doc, o));

        PJ_CONTEXT* ctx = proj_context_create();
        PJ* raw = proj_create_crs_to_crs(ctx, "EPSG:4326", c.target, nullptr);
        ASSERT_NE(raw, nullptr);
        // EPSG:4326 has latitude first. The normalized transformation takes longitude first, as
        // the coordinates below are passed. It is a new object, so raw has to be destroyed
        // separately.
        PJ* pj = proj_normalize_for_visualization(ctx, raw);
        const auto lines = OnLayer(u"Graticule", true);
        ASSERT_EQ(lines.size(), 6u + 7u);
        for (CDrawPolyline* line : lines) {
            ASSERT_EQ(line->GetPointCount(), 10);
            // Latitude lines are made first, then longitude lines.
            const bool yLine = line == lines[0] || std::distance(lines.begin(), std::find(lines.begin(), lines.end(), line)) < 6;
            // The builder stores a line's latitude or longitude in the primary field, which tells
            // the test what the line stands for.
            const double v = std::stod(line->GetAttribute(doc->GetPrimaryIdField()).ToUtf8());
            for (int k = 0; k < 10; ++k) {
                // The first nine points advance by a tenth of the range and the tenth is the end
                // itself. For a latitude line that is 12, 12.6 and so on to 16.8, then 18, so the
                // last piece is twice as long as the others.
                const double along = k < 9 ? (yLine ? 12 + k * 0.6 : 40 + k * 1.0) : (yLine ? 18 : 50);
                PJ_COORD in = proj_coord(yLine ? along : v, yLine ? v : along, 0, 0);
                const PJ_COORD out = proj_trans(pj, PJ_FWD, in);
                EXPECT_NEAR(line->GetRealPoints()[k].x, out.xy.x, 1e-3);
                EXPECT_NEAR(line->GetRealPoints()[k].y, out.xy.y, 1e-3);
            }
        }
        // Both transformations were made in this context, so they are destroyed before it.
        proj_destroy(pj);
        proj_destroy(raw);
        proj_context_destroy(ctx);
    }
}

// When some points of a line cannot be projected, the line is drawn from the remaining ones, in
// their original order and without placeholders.
TEST_F(OverlayTest, LinesPartlyBeyondTheProjectionKeepTheirProjectedPointsInOrder)
{
    UseSystem(plotix_test::Utm33(), CALIB_METER);
    // Latitude lines around the whole globe, far outside the UTM zone. The longitude lines are
    // switched off just below.
    CGridGratOpts o = Axes(-180, 180, 30, -80, 80, 20);
    o.m_XLinesOn = 0;
    ASSERT_TRUE(BuildGraticule(*doc, o));

    PJ_CONTEXT* ctx = proj_context_create();
    PJ* raw = proj_create_crs_to_crs(ctx, "EPSG:4326", "EPSG:32633", nullptr);
    ASSERT_NE(raw, nullptr);
    PJ* pj = proj_normalize_for_visualization(ctx, raw);
    const auto lines = OnLayer(u"Graticule", true);
    ASSERT_FALSE(lines.empty());
    // Some lines lose points on the far side of the globe.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](CDrawPolyline* l) { return l->GetPointCount() < 10; }));
    for (CDrawPolyline* line : lines) {
        const double lat = std::stod(line->GetAttribute(doc->GetPrimaryIdField()).ToUtf8());
        SCOPED_TRACE(lat);
        std::vector<PJ_COORD> expected;
        for (int k = 0; k < 10; ++k) {
            // Same spacing as the builder: nine points from -180 to 108 in steps of 36, then 180.
            // PROJ reports a failed point as infinite coordinates, which the next line leaves out.
            const PJ_COORD out = proj_trans(pj, PJ_FWD, proj_coord(k < 9 ? -180 + k * 36.0 : 180, lat, 0, 0));
            if (std::isfinite(out.xy.x) && std::isfinite(out.xy.y)) expected.push_back(out);
        }
        // Has to stop the test on a mismatch, since the loop after it indexes the line's points by
        // the expected count.
        ASSERT_EQ(line->GetPointCount(), static_cast<int>(expected.size()));
        for (std::size_t k = 0; k < expected.size(); ++k) {
            EXPECT_NEAR(line->GetRealPoints()[k].x, expected[k].xy.x, 1e-3);
            EXPECT_NEAR(line->GetRealPoints()[k].y, expected[k].xy.y, 1e-3);
        }
    }
    proj_destroy(pj);
    proj_destroy(raw);
    proj_context_destroy(ctx);
}

TEST_F(OverlayTest, WholeGraticuleIsOneUndoStepOnItsOwnLayer)
{
    UseSystem(plotix_test::Utm33(), CALIB_METER);
    // At most 13 longitudes and 7 latitudes, which is the upper bound of 20 checked below.
    CGridGratOpts o = Axes(-180, 180, 30, -90, 90, 30);
    ASSERT_TRUE(BuildGraticule(*doc, o));
    const auto lines = OnLayer(u"Graticule", true);
    // Lines that PROJ cannot carry far from the zone are left out; those
    // that are drawn have their ticks and two labels.
    EXPECT_GT(lines.size(), 0u);
    EXPECT_LE(lines.size(), 20u);
    // One tick at either end of each drawn line. The equality also rules out lines left with two
    // points, which would be counted as ticks.
    EXPECT_EQ(OnLayer(u"Graticule", false).size(), 2 * lines.size());
    for (CDrawPolyline* line : lines) EXPECT_EQ(LabelTexts(line).size(), 2u);
    ASSERT_EQ(doc->GetUndoList().GetCount(), 1);
    EXPECT_EQ(doc->GetUndoList().GetHead()->GetCode(), 7352);

    // Undo takes the overlay and the layer it made.
    Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO);
    EXPECT_EQ(doc->m_DispList.GetCount(), 0);
    // Only the layer that was there before the build is left.
    EXPECT_EQ(doc->GetLayerList().size(), 1u);
}

// The builders check the settings themselves, so a caller that skips the dialog pages cannot get a
// half-built overlay. Objects, layers and undo steps must all be as before.
TEST_F(OverlayTest, SettingsThePagesRefuseBuildNothing)
{
    UseSystem(plotix_test::Utm33(), CALIB_METER);
    const int objects = doc->m_DispList.GetCount();
    const std::size_t layers = doc->GetLayerList().size();
    // 36001 longitude lines, over the limit of 10000. The second set of options has its Y start
    // above its end.
    CGridGratOpts tooMany = Axes(-180, 180, 0.01, -90, 90, 30);
    EXPECT_FALSE(BuildGraticule(*doc, tooMany));
    CGridGratOpts reversed = Axes(0, 10, 1, 10, 5, 1);
    EXPECT_FALSE(BuildGrid(*doc, reversed));
    EXPECT_EQ(doc->m_DispList.GetCount(), objects);
    EXPECT_EQ(doc->GetLayerList().size(), layers);
    EXPECT_EQ(doc->GetUndoList().GetCount(), 0);
}

TEST_F(OverlayTest, RebuildReplacesTheOverlayAndUndoRestoresIt)
{
    // Positions 0, 50 and 100 on both axes, so six lines.
    CGridGratOpts o = Axes(0, 100, 50, 0, 100, 50);
    o.m_Units = CALIB_METER;
    doc->GetTabCalib().SetCalibUnits(CALIB_METER);
    // An object that is not part of the grid; the counts below would change if a rebuild took it
    // away.
    doc->m_DispList.AddTail(MakeLine(5));
    ASSERT_TRUE(BuildGrid(*doc, o));
    const int first = doc->m_DispList.GetCount();
    EXPECT_EQ(OnLayer(u"Grid", true).size(), 6u);
    // A copy of the list, to compare with after the rebuild and the undo.
    const auto layers = doc->GetLayerList();

    o.m_XLinesOn = 0;
    ASSERT_TRUE(BuildGrid(*doc, o));
    // Three lines and not nine: the earlier grid was removed, and its layer was used again instead
    // of adding another.
    EXPECT_EQ(OnLayer(u"Grid", true).size(), 3u);
    EXPECT_EQ(doc->GetLayerList().size(), layers.size());
    Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO);
    // One undo takes the new grid away and brings the old one back together.
    EXPECT_EQ(doc->m_DispList.GetCount(), first);
    EXPECT_EQ(OnLayer(u"Grid", true).size(), 6u);
    EXPECT_EQ(doc->GetLayerList(), layers);

    // Both axes off: nothing is touched, no step.
    o.m_YLinesOn = 0;
    // With both axes off the build reports success but leaves the existing grid alone and records
    // no undo step.
    const INT_PTR steps = doc->GetUndoList().GetCount();
    ASSERT_TRUE(BuildGrid(*doc, o));
    EXPECT_EQ(doc->m_DispList.GetCount(), first);
    EXPECT_EQ(doc->GetUndoList().GetCount(), steps);
}

TEST_F(OverlayTest, LabelsFollowFrequencyPrefixSuffixAndDecimals)
{
    CGridGratOpts o = Axes(0, 60, 10, 0, 10, 10);
    o.m_XLinesOn = 0;
    doc->GetTabCalib().SetCalibUnits(CALIB_METER);
    o.m_Units = CALIB_METER;
    o.m_XLinesOn = 1;
    o.m_YLinesOn = 0;
    // Labels on the first line and every third after it: 0, 30 and 60 of the seven lines.
    o.m_XLabelFreq = 3;
    o.m_XPrefix = u"N ";
    o.m_XSuffix = u"m";
    o.m_XDecimals = 1;
    // With the end label off, a labelled line has a single text.
    o.m_XLabelEnd = 0;
    ASSERT_TRUE(BuildGrid(*doc, o));
    const auto lines = OnLayer(u"Grid", true);
    ASSERT_EQ(lines.size(), 7u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        const auto texts = LabelTexts(lines[i]);
        if (i % 3 == 0) {
            ASSERT_EQ(texts.size(), 1u);
            // For i = 3 the text is "  N 30.0m  ": padding, prefix, one decimal, suffix, padding.
            EXPECT_EQ(texts[0], "  N " + std::to_string(i * 10) + ".0m  ");
        } else {
            EXPECT_TRUE(texts.empty());
        }
    }
    // Frequency 0 labels none.
    o.m_XLabelFreq = 0;
    ASSERT_TRUE(BuildGrid(*doc, o));
    // The first build's lines were replaced, so the lines found here come from the second build.
    for (CDrawPolyline* line : OnLayer(u"Grid", true)) EXPECT_TRUE(LabelTexts(line).empty());
}

// Ticks leave the line in opposite directions: the start gets minus dx and plus dy, the end plus
// dx and minus dy. With dx = 2500 the start tick runs from 1000 to -1500 and the end tick from
// 9000 to 11500; with dy = 700 they run from 2000 to 2700 and from 3000 to 2300.
TEST_F(OverlayTest, TicksRunFromTheEndsByTheTickLength)
{
    const DPoint2 pts[3] = {{1000, 2000}, {5000, 2000}, {9000, 3000}};
    CDrawPolyline* line = CDrawPolyline::CDrawPolylineFromArrays(pts, pts, 3, CLineAttr(), 1);
    doc->m_DispList.AddTail(line);
    struct Case {
        double dx, dy;
        DPoint2 startEnd, endEnd;
    } cases[] = {{2500, 0, {-1500, 2000}, {11500, 3000}}, {0, 700, {1000, 2700}, {9000, 2300}}};
    for (const Case& c : cases) {
        const int before = doc->m_DispList.GetCount();
        AddLineEndTicks(*doc, *line, CLineAttr(), nullptr, c.dx, c.dy, 1);
        ASSERT_EQ(doc->m_DispList.GetCount(), before + 2);
        std::vector<CDrawPolyline*> ticks;
        for (POSITION pos = doc->m_DispList.GetHeadPosition(); pos;) {
            auto* tick = dynamic_cast<CDrawPolyline*>(doc->m_DispList.GetNext(pos));
            if (tick != line && tick->GetPointCount() == 2) ticks.push_back(tick);
        }
        ASSERT_GE(ticks.size(), 2u);
        // New objects are appended, so the last two ticks in the list are the ones from this case,
        // start before end.
        CDrawPolyline* first = ticks[ticks.size() - 2];
        CDrawPolyline* last = ticks.back();
        EXPECT_EQ(first->GetLogicalPoints()[0], pts[0]);
        EXPECT_EQ(first->GetLogicalPoints()[1], c.startEnd);
        EXPECT_EQ(last->GetLogicalPoints()[0], pts[2]);
        EXPECT_EQ(last->GetLogicalPoints()[1], c.endEnd);
        // The world points go through the document's transform.
        DPoint2 world = c.endEnd;
        // Converts in place; the tick's stored world point must equal this result exactly.
        doc->LogicalToWorld(&world, 1);
        EXPECT_EQ(last->GetRealPoints()[1], world);
        for (CDrawPolyline* t : {first, last}) {
            // Taken out of the list before being deleted, so that the list holds no dangling
            // pointer and the next case starts with the line alone.
            doc->m_DispList.RemoveObject(t);
            delete t;
        }
    }
}

// A graticule with ticks, labels, a label frequency, prefix, suffix, angle
// and decimals over a project that holds a line of its own: the project
// saved after the build holds the stored bytes (every object, point, label,
// attribute and limit as this build makes them), and the one undo step
// gives back the project.
TEST_F(OverlayTest, GraticuleSavesAsStoredAndUndoGivesBackTheProject)
{
    UseUtm33WithALine();
    // Kept from before the build, which refits limits and page to the graticule.
    const ProjectLimitsState limits = doc->GetLimitsState();
    const CRect page = doc->m_PageRect;

    // 0.75 does not divide the range of 4 degrees: the multiples reach 16.75, short of the end at
    // 17.
    CGridGratOpts o = Axes(13, 17, 0.75, 47, 50, 0.5);
    o.m_XPrefix = u"E ";
    o.m_XSuffix = u"\u00b0";
    o.m_XDecimals = 2;
    o.m_YLabelFreq = 2;
    o.m_YTickLength = 3000;
    o.m_XAngle = 30;
    ASSERT_TRUE(BuildGraticule(*doc, o));
    // Saved before the undo below changes the document again.
    const Bytes built = projectfile::SaveToBytes(*doc);
    const int objects = doc->m_DispList.GetCount();
    const CRect builtPage = doc->m_PageRect;
    const std::string stored = (std::filesystem::path(PLOTIX_GRID_TEST_DATA) / "graticule-utm33.pjt").string();
    const Bytes expected = ReadFileBytes(stored);
    ASSERT_FALSE(expected.empty());
    // Compared inside a boolean check, so a failure prints the path and not both byte arrays.
    EXPECT_TRUE(built == expected) << "the saved graticule differs from " << stored;

    // Undo gives back the limits, the page and its transforms, and the line
    // where it was (its logical points went to the fitted page and back).
    Perform(doc->GetUndoList(), CUndo::PERFORM_UNDO);
    EXPECT_EQ(doc->m_DispList.GetCount(), 1);
    EXPECT_EQ(doc->GetLayerList().size(), 1u);
    const ProjectLimitsState state = doc->GetLimitsState();
    EXPECT_EQ(state.xmin, limits.xmin);
    EXPECT_EQ(state.ymax, limits.ymax);
    EXPECT_EQ(doc->m_PageRect, page);
    for (int i = 0; i < 3; ++i) {
        // The restored matrix must reproduce the original logical points exactly. The line's own
        // points were transformed twice, so they get a small tolerance.
        EXPECT_EQ(doc->GetWorldToLogicalMatrix().Transform(m_lineWorld[i]), m_lineLogical[i]) << i;
        const DPoint2 p = doc->m_DispList.GetFirstObject()->GetLogicalPoints()[i];
        EXPECT_NEAR(p.x, m_lineLogical[i].x, 1e-6) << i;
        EXPECT_NEAR(p.y, m_lineLogical[i].y, 1e-6) << i;
    }
    // Redo brings the graticule and its page back.
    Perform(doc->GetRedoList(), CUndo::PERFORM_REDO);
    EXPECT_EQ(doc->m_DispList.GetCount(), objects);
    EXPECT_EQ(doc->m_PageRect, builtPage);
}

// Overlays built over others: a graticule with ticks on one axis and labels
// at one end, over a graticule of its own whose layer is hidden (its objects
// stay, the new ones count for no limits) and a line; then a grid in feet.
// The saved project holds the stored bytes, limits fitted around all of it.
TEST_F(OverlayTest, OverlaysBuiltOverOthersSaveAsStored)
{
    UseUtm33WithALine();

    ASSERT_TRUE(BuildGraticule(*doc, Axes(13, 17, 1, 47, 50, 1)));
    const auto layer = FindLayerByName(doc->GetLayerList(), u"Graticule");
    ASSERT_TRUE(layer);
    // Hidden before the second build, so that build meets an overlay layer whose objects it must
    // not replace.
    layer->m_Visible = false;
    CGridGratOpts o = Axes(12.5, 17.5, 0.5, 46, 51, 0.25);
    o.m_ShowXTicks = 0;
    o.m_YLabelEnd = 0;
    o.m_YLabelFreq = 3;
    o.m_YTickLength = 5000;
    o.m_XLabelStart = 0;
    o.m_XAngle = 45;
    ASSERT_TRUE(BuildGraticule(*doc, o));
    // Shown again before the grid is built, so that the last fit of the limits takes in both
    // graticules.
    layer->m_Visible = true;
    // In feet this is about 305 to 671 km east and 5304 to 5578 km north, within the limits the
    // project was given.
    CGridGratOpts g = Axes(1000000, 2200000, 100000, 17400000, 18300000, 60000);
    g.m_Units = CALIB_FEET;
    g.m_XTickLength = 700;
    ASSERT_TRUE(BuildGrid(*doc, g));

    const std::string stored = (std::filesystem::path(PLOTIX_GRID_TEST_DATA) / "overlays-rebuilt-utm33.pjt").string();
    const Bytes expected = ReadFileBytes(stored);
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(projectfile::SaveToBytes(*doc) == expected) << "the saved overlays differ from " << stored;
}

// Positions are entered in the grid's unit and drawn in the calibration's unit, while the labels
// keep the numbers as entered.
TEST_F(OverlayTest, GridUnitsAreConvertedToTheCalibrationsUnits)
{
    doc->GetTabCalib().SetCalibUnits(CALIB_METER);
    CGridGratOpts o = Axes(0, 100, 100, 0, 100, 100);
    o.m_XLinesOn = 0;
    o.m_Units = CALIB_FEET;
    ASSERT_TRUE(BuildGrid(*doc, o));
    auto lines = OnLayer(u"Grid", true);
    ASSERT_EQ(lines.size(), 2u);
    // Grid lines have nine points, one fewer than graticule lines, so index 8 below is the far
    // end.
    EXPECT_EQ(lines[1]->GetPointCount(), 9);
    // The second line is at 100 feet, which is 30.48 m. The far end in x is converted in the same
    // way.
    EXPECT_NEAR(lines[1]->GetRealPoints()[0].y, 30.48, 1e-5);  // the unit table's feet per metre
    EXPECT_NEAR(lines[1]->GetRealPoints()[8].x, 30.48, 1e-5);
    EXPECT_EQ(LabelTexts(lines[1])[0], "  100  ");

    o.m_Units = CALIB_METER;
    ASSERT_TRUE(BuildGrid(*doc, o));
    // Fetched again because the rebuild replaced the lines; the earlier pointers must not be used
    // any more. With equal units the value is taken over without rounding, so the comparison is
    // exact.
    lines = OnLayer(u"Grid", true);
    EXPECT_EQ(lines[1]->GetRealPoints()[0].y, 100.0);
}

// An empty project offers nothing to measure, so fixed ranges are used: the whole globe for the
// graticule and 0 to 1000 for the grid.
TEST_F(OverlayTest, DefaultRangesWithoutObjects)
{
    CGridGratOpts o;
    SetGraticuleDefaultRanges(*doc, o);
    EXPECT_EQ(o.m_XStart, -180);
    EXPECT_EQ(o.m_XEnd, 180);
    EXPECT_EQ(o.m_YIncr, 30);
    CGridGratOpts grid;
    SetGridDefaultRanges(*doc, grid);
    EXPECT_EQ(grid.m_XEnd, 1000);
    EXPECT_EQ(grid.m_YIncr, 100);
}

TEST_F(OverlayTest, DefaultRangesComeFromTheObjects)
{
    // A line in UTM 33 north near 15 degrees east, 50 north.
    UseSystem(plotix_test::Utm33(), CALIB_METER);
    SetProjectLimits(*doc, ProjectLimits::FromPageSize(DRect(490000, 5560000, 520000, 5530000), 10, 10));
    // The line starts 400 m west of the zone's central meridian, whose easting is 500000, and a
    // little south of 50 degrees. The expected graticule therefore begins just below 15 and 50
    // degrees.
    const DPoint2 world[2] = {{499600, 5538000}, {507600, 5551000}};
    const DPoint2 logical[2] = {doc->GetWorldToLogicalMatrix().Transform(world[0]),
                                doc->GetWorldToLogicalMatrix().Transform(world[1])};
    doc->m_DispList.AddTail(CDrawPolyline::CDrawPolylineFromArrays(logical, world, 2, CLineAttr(), 1));

    CGridGratOpts grat;
    SetGraticuleDefaultRanges(*doc, grat);
    EXPECT_LE(grat.m_XStart, 14.995);
    EXPECT_GE(grat.m_XEnd, 15.1);
    // An upper bound on the width, so the whole-globe default cannot satisfy the checks above it.
    EXPECT_LT(grat.m_XEnd - grat.m_XStart, 0.5);
    EXPECT_LE(grat.m_YStart, 50.0);
    EXPECT_GE(grat.m_YStart, 49.9);
    EXPECT_GE(grat.m_YEnd, 50.1);
    EXPECT_LT(grat.m_YEnd - grat.m_YStart, 0.5);
    // Proposed ranges must pass the same checks as typed ones, or the untouched defaults would be
    // refused.
    EXPECT_TRUE(CheckOverlayOptions(grat, OverlayKind::Graticule).ok);

    // The grid, 2.5 % wider, in kilometres.
    CGridGratOpts grid;
    grid.m_Units = CALIB_KILOMETER;
    SetGridDefaultRanges(*doc, grid);
    // The line is 8 km wide and 13 km high. 2.5 % of that is 0.2 and 0.325 km, which gives 499.4
    // to 507.8 and 5537.675 to 5551.325.
    EXPECT_LE(grid.m_XStart, 499.4);
    EXPECT_GE(grid.m_XEnd, 507.8);
    EXPECT_LE(grid.m_YStart, 5537.7);
    EXPECT_GE(grid.m_YEnd, 5551.3);
    EXPECT_TRUE(CheckOverlayOptions(grid, OverlayKind::Grid).ok);
}

// Without a coordinate system only the grid page is offered, with a projected system both pages,
// and with a geographic one only the graticule page.
TEST_F(OverlayTest, DesignerPagesFollowTheCoordinateSystem)
{
    // Held by reference, so the later calls see the system that UseSystem has set in the meantime.
    CCalibrationObject& calib = doc->GetTabCalib();
    DesignerPages pages = ChooseDesignerPages(calib);
    EXPECT_FALSE(pages.graticule);
    EXPECT_TRUE(pages.grid);
    UseSystem(plotix_test::Utm33(), CALIB_METER);
    pages = ChooseDesignerPages(calib);
    EXPECT_TRUE(pages.graticule);
    EXPECT_TRUE(pages.grid);
    UseSystem(MakeGeographicDef(plotix_test::Wgs84()), 6);
    pages = ChooseDesignerPages(calib);
    EXPECT_TRUE(pages.graticule);
    EXPECT_FALSE(pages.grid);
}
