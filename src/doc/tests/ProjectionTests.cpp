// Coordinate systems of the project: reprojection of the objects, the
// default limits of a system, the calibration's conversions and the
// conversion of older latitude/longitude projects. Expected values were
// computed with PROJ's cs2cs (WGS 84, UTM zone 33 north).
#include "ProjectTestSupport.h"

#include <plotix_test/Calibration.h>

#include "calib/ProjectionCalibObj.h"
#include "doc/WorkItems.h"

#include "objects/BitmapBackdrop.h"
#include "objects/DrawPolyline.h"

#include <commonlib/Logger.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace plotix_test;

namespace {

// UTM 33N (metres) and the same points in WGS 84 longitude/latitude.
struct Pair {
    // In lonLat, x is the longitude and y the latitude.
    DPoint2 utm, lonLat;
};
// Round metre values for checks from UTM to degrees. The first easting, 500000, lies on the zone's
// central meridian, so its longitude is exactly 15. Point 1 has the largest and point 2 the
// smallest coordinates on both axes, which the limits check relies on.
const Pair kUtmToGeo[] = {
    {{500000, 5000000}, {15.0000000000, 45.1534771834}},
    {{600000, 5100000}, {16.2925320358, 46.0462654558}},
    {{450000, 4950000}, {14.3688724750, 44.7016312968}},
};
// Round degree values for checks in the other direction. Longitude 14 is west of the central
// meridian and so has an easting below 500000, while 15.5 is east of it and lies above.
const Pair kGeoToUtm[] = {
    {{421184.697083, 4983436.768349}, {14, 45}},
    {{538716.140507, 5094169.012420}, {15.5, 46}},
};

class ProjectionTest : public ProjectTest {
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        // The logger is global, so it is enabled for Logged to have something to search, and its
        // buffer is emptied before and after each test to keep messages from crossing over.
        shr::g_Logger.Enable(true);
        shr::g_Logger.ClearBufferedMessages();
    }
    void TearDown() override
    {
        shr::g_Logger.ClearBufferedMessages();
        ProjectTest::TearDown();
    }
    // Searches the whole buffer for a substring, so a message logged at any earlier point of the
    // same test also counts.
    bool Logged(const char* text) const
    {
        return shr::g_Logger.GetBufferedMessages().ToUtf8().find(text) != std::string::npos;
    }
    void SetLimits(double x0, double x1, double y0, double y1)
    {
        // The rectangle takes left, top, right, bottom, which is why y1 comes before y0. The page
        // is fixed at 10 by 10 inches, so 400000 to 700000 gives 30000 units per inch.
        SetProjectLimits(*doc, ProjectLimits::FromPageSize(DRect(x0, y1, x1, y0), 10, 10));
    }
    // A line whose logical points lie at the world points `at`; its stored
    // real points are `stored` (the same unless given).
    CDrawPolyline* AddWorldLine(std::vector<DPoint2> at, std::vector<DPoint2> stored = {})
    {
        if (stored.empty()) stored = at;
        std::vector<DPoint2> logical(at);
        for (DPoint2& p : logical) p = doc->m_WorldToLog.Transform(p);
        auto* line = CDrawPolyline::CDrawPolylineFromArrays(logical.data(), stored.data(), static_cast<int>(at.size()),
                                                            CLineAttr(), 1);
        doc->m_DispList.AddTail(line);
        return line;
    }
    // Maps the logical points back to world coordinates and compares them with the stored ones,
    // which shows that the points and the document's matrix were updated together.
    void ExpectLogicalMatchesReal(const CDrawObject& obj, double tol)
    {
        for (int i = 0; i < obj.GetPointCount(); ++i) {
            const DPoint2 w = doc->m_LogToWorld.Transform(obj.GetLogicalPoints()[i]);
            EXPECT_NEAR(w.x, obj.GetRealPoints()[i].x, tol);
            EXPECT_NEAR(w.y, obj.GetRealPoints()[i].y, tol);
        }
    }
    // A UTM project with two lines over the first three points above.
    std::vector<CDrawPolyline*> BuildUtmProject()
    {
        UseSystem(Utm33(), CALIB_METER);
        SetLimits(400000, 700000, 4900000, 5200000);
        return {AddWorldLine({kUtmToGeo[0].utm, kUtmToGeo[1].utm}), AddWorldLine({kUtmToGeo[2].utm, kUtmToGeo[0].utm})};
    }
};

TEST_F(ProjectionTest, ReprojectionToGeographicMatchesProjAndRefitsTheLimits)
{
    const auto lines = BuildUtmProject();
    const CProjectionCalibObj target = PartOf(MakeGeographicDef(Wgs84()));

    SetNewProjection(*doc, target, 1, false, false);

    // Laid out by line and point, in the order in which BuildUtmProject creates them.
    const DPoint2 expected[2][2] = {{kUtmToGeo[0].lonLat, kUtmToGeo[1].lonLat},
                                    {kUtmToGeo[2].lonLat, kUtmToGeo[0].lonLat}};
    for (int l = 0; l < 2; ++l) {
        for (int i = 0; i < 2; ++i) {
            // The tolerance is in degrees; 1e-8 of a degree is about a millimetre on the ground.
            EXPECT_NEAR(lines[l]->GetRealPoints()[i].x, expected[l][i].x, 1e-8);
            EXPECT_NEAR(lines[l]->GetRealPoints()[i].y, expected[l][i].y, 1e-8);
        }
        ExpectLogicalMatchesReal(*lines[l], 1e-6);
    }
    // Limits: the lines' extents and a tenth more on each side; the longer
    // side (longitude here) on 10 inches.
    const double w = kUtmToGeo[1].lonLat.x - kUtmToGeo[2].lonLat.x;
    // The spans are about 1.924 degrees of longitude and 1.345 of latitude. A tenth on each side
    // puts xmin near 14.369 - 0.192 = 14.176.
    const double h = kUtmToGeo[1].lonLat.y - kUtmToGeo[2].lonLat.y;
    EXPECT_NEAR(doc->m_Xmin, kUtmToGeo[2].lonLat.x - w / 10, 1e-6);
    EXPECT_NEAR(doc->m_Xmax, kUtmToGeo[1].lonLat.x + w / 10, 1e-6);
    EXPECT_NEAR(doc->m_Ymin, kUtmToGeo[2].lonLat.y - h / 10, 1e-6);
    EXPECT_NEAR(doc->m_Ymax, kUtmToGeo[1].lonLat.y + h / 10, 1e-6);
    EXPECT_NEAR(doc->m_PageRect.Width(), 10 * doc->m_LogPerInch, 1);
    // Both spans grow by the same proportion, so the page keeps the ratio h/w: 10 * 1.345 / 1.924
    // is about 6.99 inches high.
    EXPECT_NEAR(doc->m_PageRect.Height(), h * 10 * doc->m_LogPerInch / w, 1);

    const CProjectionCalibObj& now = doc->GetTabCalib().GetProjCalib();
    EXPECT_TRUE(now == target);
    EXPECT_TRUE(now.GetGCSDef().IsGeographicSystem());
    // This has to stop the test on failure, because the next line dereferences the head of the
    // list. The newest step is at the head.
    ASSERT_FALSE(doc->GetUndoList().IsEmpty());
    EXPECT_EQ(doc->GetUndoList().GetHead()->GetCode(), UNDO_PROJECTION);
    EXPECT_TRUE(Logged("New projection from 'WGS 84 / UTM zone 33N' to 'Latitude / Longitude (WGS 84)'"));
    EXPECT_TRUE(presenter.texts.empty());

    // Undo brings back the UTM coordinates and the calibration.
    ASSERT_TRUE(Perform(doc->GetUndoList(), 0));
    // The line pointers taken before the reprojection are still used after the undo, so the undo
    // must restore the objects' points in place.
    EXPECT_NEAR(lines[0]->GetRealPoints()[1].x, 600000, 1e-6);
    EXPECT_TRUE(doc->GetTabCalib().GetProjCalib().GetGCSDef().IsProjectedSystem());
}

TEST_F(ProjectionTest, GeographicToUtmAndBackKeepsThePoints)
{
    UseSystem(MakeGeographicDef(Wgs84()), CALIB_LATLONG);
    SetLimits(10, 20, 40, 50);
    CDrawPolyline* line = AddWorldLine({kGeoToUtm[0].lonLat, kGeoToUtm[1].lonLat});

    // The second reprojection starts from the results of the first, so any loss in the forward
    // step would show in the final comparison with the original degrees.
    SetNewProjection(*doc, PartOf(Utm33()), 1, false, false);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(line->GetRealPoints()[i].x, kGeoToUtm[i].utm.x, 1e-5);
        EXPECT_NEAR(line->GetRealPoints()[i].y, kGeoToUtm[i].utm.y, 1e-5);
    }
    SetNewProjection(*doc, PartOf(MakeGeographicDef(Wgs84())), 1, false, false);
    for (int i = 0; i < 2; ++i) {
        // The tolerance is tighter than in the one-way test because the round trip is compared
        // with the exact input values, not with rounded reference results.
        EXPECT_NEAR(line->GetRealPoints()[i].x, kGeoToUtm[i].lonLat.x, 1e-9);
        EXPECT_NEAR(line->GetRealPoints()[i].y, kGeoToUtm[i].lonLat.y, 1e-9);
    }
    ExpectLogicalMatchesReal(*line, 1e-7);
}

TEST_F(ProjectionTest, ImpossibleOrUnwantedReprojectionChangesNothing)
{
    const auto lines = BuildUtmProject();
    // The starting values are copied, not referenced, so that they still describe the state before
    // the calls.
    const DPoint2 logical = lines[0]->GetLogicalPoints()[0];
    const double xmin = doc->m_Xmin;
    gcs::GCSDef local;
    // A local plane has no tie to the earth, so there is no transformation to it from UTM.
    const gcs::ProjectionDef plane(gcs::PROJ_METHOD_LOCAL);
    local.SetProjection(&plane);
    local.SetName(u"Local Plane");
    CProjectionCalibObj localPart;
    localPart.GetGCSDef() = local;
    // Left without any coordinate system. It serves both the internal error check and the last row
    // of the table.
    CProjectionCalibObj empty;

    // A null warning means that no message box may appear.
    struct Case {
        const CProjectionCalibObj* target;
        int kind;
        bool force;
        const char* warning;
    } cases[] = {
        {&localPart, 1, false,
         "Document coordinate system: 'WGS 84 / UTM zone 33N' cannot be transformed to the requested coordinate "
         "system: 'Local Plane'"},
        {&doc->GetTabCalib().GetProjCalib(), 1, false, nullptr},  // the same system, not forced
        {&empty, 0, true, nullptr},                                // not an earth system
    };
    // A target said to be an earth system that holds none is an internal error.
    EXPECT_TRUE(ThrowsInternal([&] { SetNewProjection(*doc, empty, 1, true, false); }));
    // The call that threw must also have left the stored points alone.
    EXPECT_EQ(lines[0]->GetRealPoints()[0].x, kUtmToGeo[0].utm.x);

    for (const Case& c : cases) {
        presenter.Clear();
        // One row points at the document's own calibration. The copy keeps the argument from being
        // the very object the call works on.
        const CProjectionCalibObj target = *c.target;
        // Counted anew for each row, because each call leaves one more step on the list even when
        // it changes nothing else.
        const int steps = static_cast<int>(doc->GetUndoList().GetCount());
        SetNewProjection(*doc, target, c.kind, c.force, false);
        // The exact count also catches an additional box beside the expected one.
        EXPECT_EQ(presenter.texts.size(), c.warning ? 1u : 0u);
        if (c.warning) {
            EXPECT_TRUE(presenter.Saw(c.warning));
        }
        EXPECT_EQ(lines[0]->GetRealPoints()[0].x, kUtmToGeo[0].utm.x);
        EXPECT_EQ(lines[0]->GetLogicalPoints()[0].x, logical.x);
        EXPECT_EQ(doc->m_Xmin, xmin);
        EXPECT_TRUE(doc->GetTabCalib().GetProjCalib().GetGCSDef().IsProjectedSystem());
        EXPECT_EQ(static_cast<int>(doc->GetUndoList().GetCount()), steps + 1);  // the step stays recorded
    }
}

TEST_F(ProjectionTest, ObjectsThatCannotBeReprojectedAreReportedAndKeepTheMatricesFinite)
{
    UseSystem(MakeGeographicDef(Wgs84()), CALIB_LATLONG);
    // The latitude limits reach up to 100 so that the impossible line at 95 to 98 lies inside the
    // project like the good one.
    SetLimits(10, 20, 40, 100);
    CDrawPolyline* good = AddWorldLine({kGeoToUtm[0].lonLat, kGeoToUtm[1].lonLat});
    CDrawPolyline* bad = AddWorldLine({{14, 95}, {15, 98}});  // beyond the pole

    SetNewProjection(*doc, PartOf(Utm33()), 1, false, false);

    EXPECT_TRUE(presenter.Saw("1 object(s) could not be transformed to the coordinate system 'WGS 84 / UTM zone 33N'"));
    // The object that failed stays in the project and is marked by a status bit, so later code can
    // tell its coordinates are not usable.
    EXPECT_NE(bad->GetStatus() & STATUS_COORDS_INVALID, 0);
    EXPECT_NEAR(good->GetRealPoints()[0].x, kGeoToUtm[0].utm.x, 1e-5);
    // These are the scale and offset terms in both directions. An infinite coordinate entering the
    // extents would spread into them and spoil the position of every object.
    for (double v : {doc->m_LogToWorld.m00, doc->m_LogToWorld.m11, doc->m_LogToWorld.dx, doc->m_LogToWorld.dy,
                     doc->m_WorldToLog.m00, doc->m_WorldToLog.m11, doc->m_WorldToLog.dx, doc->m_WorldToLog.dy})
        EXPECT_TRUE(std::isfinite(v));
    // The limits follow the good line only.
    EXPECT_LT(doc->m_Xmin, kGeoToUtm[0].utm.x);
    // The good line reaches a northing of about 5.09 million, so a top limit below 6 million shows
    // that the other line did not stretch the extents.
    EXPECT_GT(doc->m_Xmax, kGeoToUtm[1].utm.x);
    EXPECT_LT(doc->m_Ymax, 6e6);
}

TEST_F(ProjectionTest, DefaultLimitsOfAnEmptyProjectFollowTheSystem)
{
    struct Case {
        gcs::GCSDef def;
        DRect limits;  // left, top, right, bottom
        double tol;
    };
    // The projection is copied, changed and set again, so Utm33's other settings carry over to the
    // southern variant.
    gcs::GCSDef south = Utm33();
    gcs::ProjectionDef utmSouth = *south.GetProjection();
    utmSouth.SetParameter(gcs::PROJ_PARAM_SOUTH, 1);
    south.SetProjection(&utmSouth);
    gcs::GCSDef tmerc = Utm33();
    // Only the method is given here and no zone, so this case shows the limits chosen for a
    // projected system that is not UTM.
    const gcs::ProjectionDef tm(gcs::PROJ_METHOD_TRANSVERSE_MERCATOR);
    tmerc.SetProjection(&tm);
    // The UTM box is centred on the false easting of 500000, about 333979 to either side. The
    // southern case adds the false northing of 10000000 to the same box: 10000000 + 442736.25 at
    // the top and 10000000 - 442736.25 at the bottom. A tolerance of 0 demands the exact round
    // numbers.
    const Case cases[] = {
        {MakeGeographicDef(Wgs84()), DRect(-40, 40, 40, -40), 0},
        // A box of 6 by 8 degrees around the zone's origin (15 E, 0 N).
        {Utm33(), DRect(166021.443081, 442736.252686, 833978.556919, -442736.252686), 1e-3},
        {south, DRect(166021.443081, 10442736.252686, 833978.556919, 9557263.747314), 1e-3},
        {tmerc, DRect(-10000, 10000, 10000, -10000), 0},
    };
    // The document is reused from row to row, so each call must replace the system and limits left
    // by the one before.
    for (const Case& c : cases) {
        CCalibrationObject chosen;
        chosen.GetProjCalib().SetGCSDef(c.def);
        chosen.m_UseCoordSys = 1;
        SetDefaultProjectionLimits(*doc, chosen);
        const ProjectLimits l = GetProjectLimits(*doc);
        EXPECT_NEAR(l.m_Xmin, c.limits.left, c.tol);
        EXPECT_NEAR(l.m_Xmax, c.limits.right, c.tol);
        EXPECT_NEAR(l.m_Ymin, c.limits.bottom, c.tol);
        EXPECT_NEAR(l.m_Ymax, c.limits.top, c.tol);
        // The page is 10 by 10 inches even where the box is not square, as in UTM with about
        // 667957 by 885473 metres.
        EXPECT_NEAR(l.widthInches_, 10, 1e-6);
        EXPECT_NEAR(l.heightInches_, 10, 1e-6);
        EXPECT_EQ(doc->GetTabCalib().GetProjCalib().m_HasProjection, 1);
        EXPECT_TRUE(doc->GetTabCalib().GetProjCalib().GetGCSDef().Compare(c.def, true, nullptr));
        EXPECT_TRUE(doc->IsModified());
    }

    // Without a coordinate system only the calibration is taken.
    const double xmin = doc->m_Xmin;
    // m_UseCoordSys is not set here. The logarithmic axis serves as a mark that the calibration
    // was taken over, while xmin must stay as the last row left it.
    CCalibrationObject cartesian;
    cartesian.m_XAxisType = AXIS_LOGARITHMIC;
    SetDefaultProjectionLimits(*doc, cartesian);
    EXPECT_EQ(doc->GetTabCalib().m_XAxisType, AXIS_LOGARITHMIC);
    EXPECT_EQ(doc->m_Xmin, xmin);
}

TEST_F(ProjectionTest, CalibrationConvertsBetweenWorldMapAndGeographic)
{
    CCalibrationObject& calib = UseSystem(Utm33(), CALIB_METER);
    SetLimits(400000, 700000, 4900000, 5200000);
    EXPECT_EQ(calib.GetProjCalib().GetDocUnits(), CALIB_METER);  // from the system's linear scale

    const DPoint2 world = kUtmToGeo[1].utm;
    // The conversions work in place, so map and geo start as two copies of the same logical point.
    DPoint2 map = doc->m_WorldToLog.Transform(world);
    DPoint2 geo = map;
    ASSERT_TRUE(doc->LogicalToMap(&map, 1));
    EXPECT_NEAR(map.x, world.x, 1e-6);
    ASSERT_TRUE(doc->LogicalToGeographic(&geo, 1));
    EXPECT_NEAR(geo.x, kUtmToGeo[1].lonLat.x, 1e-8);
    EXPECT_NEAR(geo.y, kUtmToGeo[1].lonLat.y, 1e-8);

    // Latitude/longitude units make the map coordinates geographic too.
    calib.SetCalibUnits(CALIB_LATLONG);
    // This call takes world coordinates, not logical ones, so the UTM point goes in directly.
    DPoint2 p = kUtmToGeo[0].utm;
    ASSERT_TRUE(calib.ApplyAxesAndProjection(&p, 1, false));
    EXPECT_NEAR(p.y, kUtmToGeo[0].lonLat.y, 1e-8);
    // GeographicToProjected is the opposite direction, from degrees to metres, and is checked with
    // the pair computed for that direction.
    DPoint2 back = kGeoToUtm[0].lonLat;
    ASSERT_TRUE(calib.GetProjCalib().GeographicToProjected(&back, 1));
    EXPECT_NEAR(back.x, kGeoToUtm[0].utm.x, 1e-5);

    // Without a projection active the log axes apply; the reset is Cartesian.
    ResetCalibrationToCartesian(*doc);
    // Fetched again from the document so that the checks look at the calibration it holds after
    // the reset.
    CCalibrationObject& reset = doc->GetTabCalib();
    EXPECT_EQ(reset.m_WarpMethod, 0);
    EXPECT_EQ(reset.GetCalibUnits(), CALIB_NONE);
    EXPECT_EQ(reset.GetDocUnits(), CALIB_NONE);
    EXPECT_EQ(reset.GetProjCalib().GetKind(), 0);
    reset.m_YAxisType = AXIS_LOGARITHMIC;
    // Only the y axis is logarithmic: y = 3 becomes 10^3 = 1000 and x stays 3.
    DPoint2 log(3, 3);
    ASSERT_TRUE(reset.ApplyAxesAndProjection(&log, 1, true));
    EXPECT_DOUBLE_EQ(log.y, 1000);
    EXPECT_DOUBLE_EQ(log.x, 3);
}

TEST_F(ProjectionTest, LimitChangesRebuildTheCalibrationPointMarkers)
{
    CCalibrationObject& calib = doc->GetTabCalib();
    // The number of points is set before they are filled in by index. Their source positions are
    // (1000, 0), (2000, 500) and (3000, 1000), and the middle one is not in use.
    calib.SetNumPoints(3);
    for (int i = 0; i < 3; ++i) {
        CCalibPoint p;
        p.m_SrcX = 1000.0 * (i + 1);
        p.m_SrcY = 500.0 * i;
        p.m_InUse = i != 1;
        calib.SetPoint(i, p);
    }
    SetLimits(0, 5000, 0, 5000);
    const CDisplayList& markers = calib.GetPointMarkers();
    // All three points have a marker here, including the unused one. The count must be right
    // before the last marker is taken below.
    ASSERT_EQ(markers.GetCount(), 3);
    std::vector<const CDrawObject*> all;
    // The list is gathered into a vector to reach the last marker, which belongs to the third
    // point.
    markers.ForEachConst([&all](const CDrawObject* m) { all.push_back(m); });
    const CDrawObject* third = all.back();
    // The expected position uses the matrix after the limits changed, so markers still placed by
    // the old matrix would fail.
    const DPoint2 expected = doc->m_WorldToLog.Transform(DPoint2(3000, 1000));
    EXPECT_NEAR(third->GetLogicalPoints()[0].x, expected.x, 1e-6);
    EXPECT_NEAR(third->GetLogicalPoints()[0].y, expected.y, 1e-6);
    EXPECT_EQ(third->GetRealPoints()[0].x, 3000);

    // A copy shows the points in use only.
    CCalibrationObject copy(calib);
    // Copying filters the points, so the middle one gets no marker and two remain of the three.
    EXPECT_EQ(copy.GetPointMarkers().GetCount(), 2);
}

// ---- the conversion of older latitude/longitude projects

class LatLonConversionTest : public ProjectionTest {
protected:
    // An older UTM project: limits and logical points in metres, the stored
    // world points in latitude/longitude.
    CDrawPolyline* BuildOldProject(int units)
    {
        UseSystem(Utm33(), units);
        // Set after UseSystem, because giving the calibration its system also determines the
        // document units.
        doc->GetTabCalib().GetProjCalib().SetDocUnits(units);
        SetLimits(400000, 700000, 4900000, 5200000);
        return AddWorldLine({kGeoToUtm[0].utm, kGeoToUtm[1].utm}, {kGeoToUtm[0].lonLat, kGeoToUtm[1].lonLat});
    }
};

TEST_F(LatLonConversionTest, ConvertsTheObjectsIntoTheCalibrationSystemOnce)
{
    CDrawPolyline* line = BuildOldProject(CALIB_METER);
    const ProjectLimits before = GetProjectLimits(*doc);
    // Set on purpose, so that the unmodified state checked at the end must come from the
    // conversion.
    doc->SetModifiedFlag(TRUE);
    // Queued twice: the second request is dropped with a log entry, leaving a single work item.
    QueueLegacyLatLonConversion(*doc);
    QueueLegacyLatLonConversion(*doc);
    EXPECT_EQ(doc->GetWorkItemCount(), 1u);
    EXPECT_TRUE(Logged("Skipping post load duplicate P4 Convert Lat/Lon"));

    doc->RunWorkItems();

    for (int i = 0; i < 2; ++i) {
        // The stored degrees have become the metres of the same places. The logical points were
        // already right, so both now agree.
        EXPECT_NEAR(line->GetRealPoints()[i].x, kGeoToUtm[i].utm.x, 1e-5);
        EXPECT_NEAR(line->GetRealPoints()[i].y, kGeoToUtm[i].utm.y, 1e-5);
    }
    ExpectLogicalMatchesReal(*line, 1e-6);
    const ProjectLimits after = GetProjectLimits(*doc);  // metres stay metres
    // The project was already in metres, so limits and scale must come through unchanged: 300000 /
    // 10 inches is 30000 per inch before and after, as the log states.
    EXPECT_NEAR(after.m_Xmin, before.m_Xmin, 1e-6);
    EXPECT_NEAR(after.m_Ymax, before.m_Ymax, 1e-6);
    EXPECT_NEAR(after.m_XUnits, before.m_XUnits, 1e-9);
    EXPECT_TRUE(Logged("Converting old style lat/lon coordinates to match current calibration units."));
    EXPECT_TRUE(Logged("Convert scales to calib units 30000 30000  ->  30000 30000"));
    // The document remembers that it was converted. Without this, another run would read the
    // metres as degrees.
    EXPECT_EQ(doc->m_LatLonConverted, 1);
    EXPECT_TRUE(doc->IsUndoEnabled());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(presenter.texts.empty());
    EXPECT_EQ(doc->GetTabCalib().GetCalibUnits(), CALIB_METER);

    // A second run does nothing.
    ConvertLegacyLatLon(*doc);
    EXPECT_NEAR(line->GetRealPoints()[0].x, kGeoToUtm[0].utm.x, 1e-5);
}

TEST_F(LatLonConversionTest, InvalidCoordinatesResetTheCalibration)
{
    enum Spoil { NONE, STORED, IMAGE };
    const char* invalid =
        "This document has objects in it that have invalid coordinates.  Switching to a Cartesian coordinate system.";
    struct Case {
        int units;
        Spoil spoil;  // the stored points do not belong to the logical ones, or an image lies outside the limits
        const char* warning;
    } cases[] = {
        {CALIB_LATLONG, NONE,
         "The current projection is in Latitude / Longitude, but the coordinates of the objects are invalid.  "
         "Switching to a Cartesian coordinate system."},
        {CALIB_METER, STORED, invalid},
        {CALIB_METER, IMAGE, invalid},
    };
    for (const Case& c : cases) {
        // Every row needs a fresh document, since the previous one lost its coordinate system and
        // still holds its objects. The layer and the reset are done by hand because SetUp runs
        // once per test, not per row.
        NewDoc().EnsureLayer();
        ResetProject(*doc);
        presenter.Clear();
        CDrawPolyline* line = BuildOldProject(c.units);
        // In this row the units alone are not enough to trigger the message; a stored longitude
        // must also be out of range.
        if (c.units == CALIB_LATLONG) line->GetRealPoints()[0].x = 500000;  // not a longitude
        // A shift of 0.02 is above the hundredth that the storage check tolerates, so the stored
        // point no longer fits its logical one.
        if (c.spoil == STORED) line->GetRealPoints()[1].y += 0.02;
        if (c.spoil == IMAGE) {
            auto* image = new CBitmapBackdrop;
            // The limits are 400000 to 700000 by 4900000 to 5200000, so this image lies outside
            // them on both axes while the line itself stays consistent.
            image->SetWorldExtents(DRect(800000, 5300000, 900000, 5250000));
            doc->m_DispList.AddTail(image);
        }
        // Taken after the spoiling, so the later comparison shows that even an invalid value is
        // left as it was and only the calibration is reset.
        const DPoint2 stored = line->GetRealPoints()[0];

        ConvertLegacyLatLon(*doc);

        EXPECT_TRUE(presenter.Saw(c.warning));
        const CCalibrationObject& calib = doc->GetTabCalib();
        EXPECT_EQ(calib.GetProjCalib().GetKind(), 0);
        EXPECT_EQ(calib.m_UseCoordSys, 0);
        EXPECT_EQ(calib.GetCalibUnits(), CALIB_NONE);
        EXPECT_EQ(calib.GetDocUnits(), CALIB_NONE);
        EXPECT_EQ(line->GetRealPoints()[0].x, stored.x);
        // Undo must be enabled again on this path too, not only after a successful conversion.
        EXPECT_TRUE(doc->IsUndoEnabled());
    }
}

TEST_F(LatLonConversionTest, StorageCheckToleratesLessThanAHundredth)
{
    CDrawPolyline* line = BuildOldProject(CALIB_METER);
    EXPECT_TRUE(PassesStorageCheck(*doc, *line));
    // The shifts add up: 0.005 passes, and a further 0.006 makes 0.011, just over the limit of a
    // hundredth.
    line->GetRealPoints()[0].x += 0.005;
    EXPECT_TRUE(PassesStorageCheck(*doc, *line));
    line->GetRealPoints()[0].x += 0.006;
    EXPECT_FALSE(PassesStorageCheck(*doc, *line));
    // The coordinates are still 0.011 off. The check passes only because a status is set, so
    // objects already marked invalid do not cause the whole project to be rejected.
    line->m_wStatus = STATUS_COORDS_INVALID;  // objects with a status pass
    EXPECT_TRUE(PassesStorageCheck(*doc, *line));
}

}  // namespace
