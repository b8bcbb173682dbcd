#include <positionlib/CoordinateSystem.h>

#include <crskernel/Projection.h>

#include <gtest/gtest.h>
#include <proj.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace PositionLib;

TEST(CoordinateSystemTransformer, GeographicToUtmAgreesWithPROJ)
{
    const CoordinateSystem geo(u"EPSG:4326");
    gcs::ProjectionDef utmDef(gcs::PROJ_METHOD_UTM);
    utmDef.SetParameter(gcs::PROJ_PARAM_UTM_ZONE, 33);
    const CoordinateSystem utm(utmDef);
    ASSERT_TRUE(geo.IsValid());
    ASSERT_TRUE(utm.IsValid()) << utm.GetError().ToUtf8();
    EXPECT_TRUE(geo.IsGeographic());
    EXPECT_FALSE(utm.IsGeographic());
    EXPECT_EQ(geo.GetLeafName(), shr::GString(u"WGS 84"));

    // Longitude first, whatever the axis order of the definition.
    const CoordinateSystemTransformer fwd(geo, utm), inv(utm, geo);
    shr::Vec2d pts[2] = {{15, 52}, {12.5, 47.3}};
    shr::Vec2d out[2];
    ASSERT_TRUE(fwd.Transform(pts, out, 2));
    EXPECT_NEAR(out[0].x, 500000.0, 1e-5);
    EXPECT_NEAR(out[0].y, 5761038.212590, 1e-5);
    EXPECT_NEAR(out[1].x, 311007.279764, 1e-5);
    ASSERT_TRUE(inv.Transform(out, out, 2));
    EXPECT_NEAR(out[1].x, 12.5, 1e-9);
    EXPECT_NEAR(out[1].y, 47.3, 1e-9);
}

TEST(CoordinateSystemTransformer, UnplottablePointsSplitRunsAndRings)
{
    const CoordinateSystemTransformer t(CoordinateSystem(u"EPSG:4326"), CoordinateSystem(u"EPSG:32633"));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const shr::Vec2d line[6] = {{14, 50}, {15, 50}, {15, 91}, {nan, 50}, {16, 50}, {16, 51}};

    shr::Vec2d out[6];
    EXPECT_FALSE(t.Transform(line, out, 6));
    EXPECT_EQ(out[2].x, HUGE_VAL);
    EXPECT_EQ(out[3].y, HUGE_VAL);

    std::vector<std::pair<int, unsigned>> runs;
    EXPECT_FALSE(t.TransformPolyline(line, 6, [&](const shr::Vec2d*, int n, unsigned first) { runs.emplace_back(n, first); }));
    EXPECT_EQ(runs, (std::vector<std::pair<int, unsigned>>{{2, 0u}, {2, 4u}}));

    // Two rings: the first loses its first (and so its closing) vertex and is
    // closed again; the second keeps too few points and is dropped.
    const shr::Vec2d rings[9] = {{14, 95}, {15, 50}, {15, 51}, {14, 51}, {14, 95}, {16, 50}, {17, 95}, {17, 96}, {16, 50}};
    const int sizes[2] = {5, 4};
    std::vector<shr::Vec2d> verts;
    std::vector<unsigned> got;
    EXPECT_FALSE(t.TransformPolygon(rings, 9, sizes, 2,
                                    [&](const shr::Vec2d* p, int n, unsigned) { verts.insert(verts.end(), p, p + n); },
                                    [&](unsigned n) { got.push_back(n); }));
    EXPECT_EQ(got, std::vector<unsigned>{4});
    ASSERT_EQ(verts.size(), 4u);
    EXPECT_EQ(verts.front(), verts.back());

    // Sizes that do not add up to the points are refused.
    const int wrong[2] = {5, 40};
    EXPECT_FALSE(t.TransformPolygon(rings, 9, wrong, 2, nullptr, nullptr));
    const int negative[2] = {10, -1};
    EXPECT_FALSE(t.TransformPolygon(rings, 9, negative, 2, nullptr, nullptr));
}

TEST(CoordinateSystemTransformer, InvalidSystemsGiveReasons)
{
    const CoordinateSystem junk(u"this is no system");
    EXPECT_FALSE(junk.IsValid());
    EXPECT_FALSE(junk.GetError().IsEmpty());
    const CoordinateSystem notCrs(u"+proj=utm +zone=33");  // an operation, not a system
    EXPECT_FALSE(notCrs.IsValid());
    gcs::ProjectionDef badZone(gcs::PROJ_METHOD_UTM);
    badZone.SetParameter(gcs::PROJ_PARAM_UTM_ZONE, 0);
    EXPECT_FALSE(CoordinateSystem(badZone).IsValid());

    shr::GString reason;
    EXPECT_FALSE(CoordinateSystemTransformer::IsValid(junk, CoordinateSystem(u"EPSG:4326"), reason));
    EXPECT_FALSE(reason.IsEmpty());
    const CoordinateSystemTransformer t(junk, CoordinateSystem(u"EPSG:4326"));
    shr::Vec2d p(1, 2), out(7, 7);
    EXPECT_FALSE(t.Transform(&p, &out, 1));
    EXPECT_EQ(out, shr::Vec2d(7, 7));
    EXPECT_FALSE(t.TransformPolyline(&p, 1, nullptr));
}

TEST(CoordinateSystemTransformer, LargeArraysSplitOverThreadsGiveTheResultsOfOneCall)
{
    // Across zone 33 and beyond the valid area, so that some points fail.
    const CoordinateSystemTransformer t(CoordinateSystem(u"EPSG:4326"), CoordinateSystem(u"EPSG:32633"));
    const int n = 3 * CoordinateSystemTransformer::kParallelPoints + 17;
    std::vector<shr::Vec2d> in(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) in[i] = shr::Vec2d(-30.0 + 90.0 * i / n, 85.0 * ((i * 7919LL) % 1000) / 1000.0);
    in[n / 2] = shr::Vec2d(std::numeric_limits<double>::quiet_NaN(), 1);
    in[n - 1] = shr::Vec2d(500, 95);

    std::vector<shr::Vec2d> expected = in;
    for (auto& p : expected) {
        PJ_COORD c = proj_coord(p.x, p.y, 0, 0);
        c = proj_trans(t.Handle(), PJ_FWD, c);
        p = shr::Vec2d(c.xy.x, c.xy.y);
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) p = shr::Vec2d(HUGE_VAL, HUGE_VAL);
    }
    std::vector<shr::Vec2d> out(in.size());
    EXPECT_FALSE(t.Transform(in.data(), out.data(), n));
    EXPECT_EQ(std::memcmp(out.data(), expected.data(), sizeof(shr::Vec2d) * out.size()), 0);
    // In place, again with the copies made by the first call.
    EXPECT_FALSE(t.Transform(in.data(), in.data(), n));
    EXPECT_EQ(std::memcmp(in.data(), expected.data(), sizeof(shr::Vec2d) * in.size()), 0);
}

TEST(CoordinateSystem, SystemsReadAgainShareTheFirstReadingAndRefusalsStay)
{
    const CoordinateSystem first(u"+proj=utm +zone=33 +datum=WGS84 +no_defs +type=crs");
    const CoordinateSystem again(u"+proj=utm +zone=33 +datum=WGS84 +no_defs +type=crs");
    ASSERT_TRUE(first.IsValid());
    EXPECT_EQ(first.Handle(), again.Handle());
    EXPECT_NE(first.Handle(), CoordinateSystem(u"+proj=utm +zone=34 +datum=WGS84 +no_defs +type=crs").Handle());
    // Many other systems in between: the first is read afresh, with the same results.
    for (int zone = 1; zone <= 40; ++zone) {
        const std::string text = "+proj=utm +zone=" + std::to_string(zone) + " +datum=WGS84 +no_defs +type=crs";
        EXPECT_TRUE(CoordinateSystem(shr::GString::FromUtf8(text.c_str())).IsValid());
    }
    const CoordinateSystem later(u"+proj=utm +zone=33 +datum=WGS84 +no_defs +type=crs");
    const CoordinateSystem geo(u"EPSG:4326");
    shr::Vec2d a(15.5, 45.25), b(15.5, 45.25);
    ASSERT_TRUE(CoordinateSystemTransformer(geo, first).Transform(&a, &a, 1));
    ASSERT_TRUE(CoordinateSystemTransformer(geo, later).Transform(&b, &b, 1));
    EXPECT_EQ(a, b);
    for (int k = 0; k < 2; ++k) {
        const CoordinateSystem junk(u"+proj=nonsense +type=crs");
        EXPECT_FALSE(junk.IsValid());
        EXPECT_FALSE(junk.GetError().IsEmpty());
    }
}

TEST(CoordinateSystemTransformer, BoxTransformMarksFailedPointsWithTheLargestDouble)
{
    constexpr double kBig = std::numeric_limits<double>::max();
    const CoordinateSystemTransformer tr(CoordinateSystem(u"EPSG:4326"), CoordinateSystem(u"EPSG:3857"));
    shr::Box2d out;

    // Wholly transformable: PROJ's bounds of the same box.
    ASSERT_TRUE(tr.Transform(shr::Box2d(-10, 40, 20, 60), out));
    const double in[4] = {-10, 40, 20, 60};
    double expected[4];
    ASSERT_TRUE(tr.TransformBounds(in, expected));
    EXPECT_EQ(out, shr::Box2d(expected[0], expected[1], expected[2], expected[3]));

    // Part of the box beyond the pole: the rest's extremes, with the failed
    // points' largest double as max x and max y.
    EXPECT_FALSE(tr.Transform(shr::Box2d(-10, 70, 10, 91), out));
    EXPECT_NEAR(out.x0, -1113194.9079327357, 1e-3);
    EXPECT_NEAR(out.y0, 11068715.659379, 1e-3);
    EXPECT_EQ(out.x1, kBig);
    EXPECT_EQ(out.y1, kBig);

    // No point at all, a box of no number, or no transformer: the universe.
    for (const shr::Box2d& box : {shr::Box2d(-10, 95, 10, 100), shr::Box2d(0, std::nan(""), 1, 1),
                                  shr::Box2d(0, 0, HUGE_VAL, 1)}) {
        EXPECT_FALSE(tr.Transform(box, out));
        EXPECT_EQ(out, kUniverseBox);
    }
    const CoordinateSystemTransformer invalid(CoordinateSystem(), CoordinateSystem(u"EPSG:3857"));
    EXPECT_FALSE(invalid.Transform(shr::Box2d(0, 0, 1, 1), out));
    EXPECT_EQ(out, kUniverseBox);
}

// The area of use, as projinfo shows it (projinfo EPSG:32633: BBOX[0,12,84,18]):
// by the authority code, and for the same system read from a PROJ string
// (the library's own UTM zones) the areas of the EPSG systems PROJ finds
// for it; none for a local system or an invalid one.
TEST(CoordinateSystem, AreaOfUseByCodeAndByIdentification)
{
    const struct {
        const char16_t* definition;
        bool found;
    } cases[] = {{u"EPSG:32633", true},
                 {u"+proj=utm +zone=33 +a=6378137 +rf=298.257223563 +towgs84=0,0,0 +no_defs +type=crs", true},
                 {u"ENGCRS[\"Local\",EDATUM[\"Local\"],CS[Cartesian,2],AXIS[\"x\",east,ORDER[1],LENGTHUNIT[\"metre\",1]],"
                  u"AXIS[\"y\",north,ORDER[2],LENGTHUNIT[\"metre\",1]]]",
                  false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(shr::GString(c.definition).ToUtf8());
        const CoordinateSystem system{shr::GString(c.definition)};
        ASSERT_TRUE(system.IsValid());
        shr::Box2d area;
        ASSERT_EQ(system.GetAreaOfUse(area), c.found);
        if (!c.found) continue;
        // the zone's 6 degrees from the equator to 84 north, within what was found
        EXPECT_LE(area.x0, 12);
        EXPECT_GE(area.x1, 18);
        EXPECT_LE(area.y0, 0);
        EXPECT_GE(area.y1, 84);
        EXPECT_LT(area.x1 - area.x0, 30) << "the zone, not the world";
    }
    shr::Box2d area;
    EXPECT_FALSE(CoordinateSystem().GetAreaOfUse(area));
}
