/*
 * Checks the warp fitting and the projection definitions of crskernel against reference numbers,
 * exact models and faulty input. Rows of source and destination coordinates become a WarpDef
 * through MakeDef; a WarpTransformer then takes that definition, warps points in place and reports
 * the residuals. A rejected definition gives its reason through Validate and again through the
 * transformer's last error. The last test leaves warps aside: it checks the parameters of a
 * ProjectionDef and then projects one point with a Projector.
 */
#include <crskernel/Projection.h>
#include <crskernel/Warp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using gcs::WarpDef;
using gcs::WarpTransformer;

namespace {

// A scanned sheet: pixel column and row of fourteen picked points, and
// their UTM easting and northing (with picking noise).
const double kGcps[][4] = {
    {300, 250, 432007.87, 4511784.13},   {4100, 180, 441514.71, 4512182.61},  {7800, 320, 450783.77, 4512233.52},
    {7650, 3050, 450623.97, 4505393.19}, {7900, 5800, 451476.95, 4498555.10}, {4000, 5700, 441571.38, 4498382.51},
    {250, 5900, 432061.68, 4497667.43},  {200, 3100, 431846.35, 4504660.19},  {2100, 1500, 436567.81, 4508745.26},
    {5900, 1450, 446104.97, 4509182.42}, {2050, 4400, 436568.55, 4501494.53}, {6000, 4500, 446566.42, 4501572.49},
    {3900, 3000, 441168.73, 4505120.39}, {1200, 800, 434280.98, 4510447.41},
};

// What the GCP transformer of the GDAL tools gives for the same points
// (gdaltransform -gcp ... -order 1, 2 and 3).
const double kQueries[][2] = {{0, 0}, {8000, 6000}, {4000, 3000}, {1234.5, 4321.25}, {7999, 17}, {300, 250}};
// Indexed by fit order less one, then by query, then easting and northing. The last query is the
// first picked point: order 1 misses its picked easting 432007.87 by about 58, while order 3 comes
// within 0.06. The queries (0, 0), (8000, 6000) and (7999, 17) lie outside the picked points, so
// extrapolation is compared too.
const double kGdal[3][6][2] = {
    {{431180.327012864, 4512342.35250787},
     {451667.369544132, 4498017.65010691},
     {441423.848278498, 4505180.00130739},
     {434526.608427815, 4501651.36454247},
     {451339.081325665, 4512961.09366437},
     {431949.952331984, 4511742.73455737}},
    {{431249.320036582, 4512400.06188938},
     {451747.031734531, 4498068.70801445},
     {441421.697006253, 4505128.9347966},
     {434501.508794815, 4501650.13694134},
     {451257.055148193, 4513017.47928169},
     {432007.741804583, 4511784.94987629}},
    {{431249.618951781, 4512398.95628916},
     {451746.793035975, 4498069.3297101},
     {441421.663432518, 4505129.01758765},
     {434502.088335326, 4501649.54902693},
     {451257.422394778, 4513016.42131035},
     {432007.811895929, 4511784.46545466}},
};

// A row holds source x, source y, destination x, destination y. The caller keeps n within the rows
// of pts; 0 is allowed and gives a definition without points.
WarpDef MakeDef(gcs::WarpMethod method, const double (*pts)[4], int n)
{
    WarpDef def(method);
    // The count has to come first: the Replace calls refuse an index outside the current count,
    // and their result is not looked at here, so points set earlier would be lost unnoticed.
    def.SetNumControlPoints(n);
    for (int i = 0; i < n; ++i) {
        def.ReplaceSourcePoint(i, pts[i][0], pts[i][1]);
        def.ReplaceDestinationPoint(i, pts[i][2], pts[i][3]);
    }
    return def;
}

}  // namespace

TEST(Warp, MethodTable)
{
    EXPECT_EQ(WarpDef::MethodName(gcs::WARP_NONE), shr::GString(u"None"));
    EXPECT_EQ(WarpDef::MethodName(gcs::WARP_AFFINE), shr::GString(u"Affine"));
    struct {
        gcs::WarpMethod m;
        unsigned required;
    } table[] = {{gcs::WARP_NONE, 0},        {gcs::WARP_OFFSET, 1},      {gcs::WARP_SIMILARITY, 2},
                 {gcs::WARP_AFFINE, 3},      {gcs::WARP_PROJECTIVE, 4},  {gcs::WARP_POLYNOMIAL2, 6},
                 {gcs::WARP_POLYNOMIAL3, 10}, {gcs::WARP_COEFFICIENTS, 0}, {gcs::WARP_THIN_PLATE, 3}};
    for (const auto& t : table) {
        // The polynomial minimum is the number of terms per axis: 1, x, y, x², xy, y² make 6 for
        // the second order, and four cubic terms bring the third to 10.
        EXPECT_EQ(WarpDef::RequiredControls(t.m), t.required) << t.m;
        EXPECT_FALSE(WarpDef::MethodName(t.m).IsEmpty());
    }
    // The value 9 stands for a number without a method, for which the lookup has to give an empty
    // name.
    EXPECT_TRUE(WarpDef::MethodName(static_cast<gcs::WarpMethod>(9)).IsEmpty());
    EXPECT_TRUE(WarpDef().GetMethod() == gcs::WARP_NONE);
}

TEST(Warp, PolynomialFitsAgreeWithTheGdalTransformer)
{
    const int n = static_cast<int>(std::size(kGcps));
    const gcs::WarpMethod methods[3] = {gcs::WARP_AFFINE, gcs::WARP_POLYNOMIAL2, gcs::WARP_POLYNOMIAL3};
    // Comes to 0.02 in the units of the UTM coordinates; the eastings span roughly 20000.
    const double tolerance = 1e-6 * 20000.0;  // of the coordinate range
    for (int order = 0; order < 3; ++order) {
        WarpTransformer t;
        // The definition is a temporary that is gone once this statement ends, yet the queries
        // below still use t. The test therefore relies on the transformer not referring back to
        // the caller's definition.
        ASSERT_TRUE(t.SetSystem(&(const WarpDef&)MakeDef(methods[order], kGcps, n))) << t.GetLastError().ToUtf8();
        for (int q = 0; q < 6; ++q) {
            shr::Vec2d p(kQueries[q][0], kQueries[q][1]);
            ASSERT_TRUE(t.TransformForward(&p, 1));
            EXPECT_NEAR(p.x, kGdal[order][q][0], tolerance) << "order " << order + 1 << " query " << q;
            EXPECT_NEAR(p.y, kGdal[order][q][1], tolerance) << "order " << order + 1 << " query " << q;
        }
        // The RMS is the root mean square of the per-point residuals.
        double total = 0, per[16];
        // The buffer has 16 slots for 14 points and starts uninitialised, so the zero expected in
        // per[15] below has to be written by this call.
        t.ComputeError(&total, per, 16);
        double sum = 0;
        for (int i = 0; i < n; ++i) sum += per[i] * per[i];
        EXPECT_NEAR(total, std::sqrt(sum / n), 1e-12);
        // Picking noise remains even in the third-order fit, with 14 points for 10 terms per axis.
        // A clearly positive total keeps the comparison above from passing on zeros alone.
        EXPECT_GT(total, 0.1);
        EXPECT_EQ(per[15], 0.0);
    }
}

TEST(Warp, ExactModelsAreRecovered)
{
    // Points made by a known similarity, projective map and offset come back exactly.
    const double a = 0.3, s = 2.5;
    // More points than the methods need: 5 for a similarity (2), 6 for a projective map (4) and 2
    // for an offset (1). The surplus points agree with the model, so the fit should still leave no
    // residual.
    double sim[5][4], proj[6][4], off[2][4];
    const double src[6][2] = {{0, 0}, {100, 0}, {100, 80}, {0, 80}, {40, 30}, {70, 10}};
    for (int i = 0; i < 6; ++i) {
        const double x = src[i][0], y = src[i][1];
        if (i < 5) {
            sim[i][0] = x, sim[i][1] = y;
            sim[i][2] = s * (x * std::cos(a) - y * std::sin(a)) + 1000;
            sim[i][3] = s * (x * std::sin(a) + y * std::cos(a)) - 500;
        }
        // The divisor stays positive over the six sources, from 0.84 at (0, 80) to 1.1 at (100,
        // 0), so no point comes near the line where the map has no value.
        const double w = 0.001 * x - 0.002 * y + 1;
        proj[i][0] = x, proj[i][1] = y;
        proj[i][2] = (2 * x + 0.5 * y + 10) / w;
        proj[i][3] = (-0.3 * x + 1.5 * y + 20) / w;
        if (i < 2) off[i][0] = x, off[i][1] = y, off[i][2] = x + 7, off[i][3] = y - 3;
    }
    struct {
        WarpDef def;
        shr::Vec2d in, want;
    } cases[] = {
        {MakeDef(gcs::WARP_SIMILARITY, sim, 5), {10, 20},
         {s * (10 * std::cos(a) - 20 * std::sin(a)) + 1000, s * (10 * std::sin(a) + 20 * std::cos(a)) - 500}},
        {MakeDef(gcs::WARP_PROJECTIVE, proj, 6), {50, 50},
         {(100 + 25 + 10) / (0.05 - 0.1 + 1), (-15 + 75 + 20) / (0.05 - 0.1 + 1)}},
        {MakeDef(gcs::WARP_OFFSET, off, 2), {1, 1}, {8, -2}},
        {MakeDef(gcs::WARP_NONE, off, 2), {1, 1}, {1, 1}},
    };
    for (auto& c : cases) {
        WarpTransformer t;
        ASSERT_TRUE(t.SetSystem(&c.def)) << t.GetLastError().ToUtf8();
        shr::Vec2d p = c.in;
        t.TransformForward(&p, 1);
        // The inputs are not control points, so this tests the recovered model itself. For the
        // projective case (50, 50) gives w = 0.95, hence 135 / 0.95 = 142.105 and 80 / 0.95 =
        // 84.211.
        EXPECT_NEAR(p.x, c.want.x, 1e-8) << c.def.MethodName().ToUtf8();
        EXPECT_NEAR(p.y, c.want.y, 1e-8) << c.def.MethodName().ToUtf8();
        // Starts at a value no root mean square can have, so a call that leaves it untouched fails
        // the check below.
        double total = -1;
        t.ComputeError(&total, nullptr, 0);
        // No warp leaves the offset points off by (7, -3).
        EXPECT_NEAR(total, c.def.GetMethod() == gcs::WARP_NONE ? std::hypot(7, 3) : 0.0, 1e-7) << c.def.MethodName().ToUtf8();
    }

    // The thin-plate spline passes through every control point.
    WarpTransformer tps;
    const WarpDef tpsDef = MakeDef(gcs::WARP_THIN_PLATE, kGcps, static_cast<int>(std::size(kGcps)));
    ASSERT_TRUE(tps.SetSystem(&tpsDef));
    for (const auto& g : kGcps) {
        shr::Vec2d p(g[0], g[1]);
        tps.TransformForward(&p, 1);
        // Unlike the polynomial fits above, the spline has to reproduce the picking noise as well.
        EXPECT_NEAR(p.x, g[2], 1e-6);
        EXPECT_NEAR(p.y, g[3], 1e-6);
    }

    // Given coefficients: x' = c0 x + c1 y + c2, y' = c3 x + c4 y + c5.
    WarpDef coeff(gcs::WARP_COEFFICIENTS);
    const double c[6] = {2, 0, 10, 0, 3, -5};
    coeff.SetCoefficients(c);
    WarpTransformer ct;
    ASSERT_TRUE(ct.SetSystem(&coeff));
    shr::Vec2d p(1, 1);
    ct.TransformForward(&p, 1);
    // Worked through, x' = 2·1 + 0·1 + 10 = 12 and y' = 0·1 + 3·1 - 5 = -2. These small whole
    // numbers are exact in a double, so no tolerance is needed.
    EXPECT_EQ(p, shr::Vec2d(12, -2));
}

TEST(Warp, BadPointSetsAreErrorsThatNameTheProblem)
{
    // The sources lie on y = 2x, whatever the destinations are. With the full four rows the count
    // suffices for an affine fit and the collinearity is what gets reported.
    const double line[4][4] = {{0, 0, 0, 0}, {1, 2, 5, 5}, {2, 4, 9, 1}, {3, 6, 2, 2}};
    // The fourth row repeats the source (10, 0) of the second with another destination. The first
    // three rows alone are a valid identity map, which the tests below use as their good system.
    const double dup[4][4] = {{0, 0, 0, 0}, {10, 0, 10, 0}, {0, 10, 0, 10}, {10, 0, 11, 1}};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double bad[3][4] = {{0, 0, 0, 0}, {10, 0, nan, 0}, {0, 10, 0, 10}};
    // Six points on one circle leave the second-order fit without a unique answer.
    double circle[6][4];
    // Steps of 1.047 radians are close to 60 degrees. On the circle x² + y² = 10000, so the
    // squares and the constant term depend on each other and the six terms cannot be told apart,
    // although six points meet the required count.
    for (int i = 0; i < 6; ++i) {
        const double t = i * 1.047;
        circle[i][0] = 100 * std::cos(t), circle[i][1] = 100 * std::sin(t), circle[i][2] = i, circle[i][3] = i * i;
    }
    struct {
        WarpDef def;
        const char* needle;
    } cases[] = {
        {MakeDef(gcs::WARP_AFFINE, line, 2), "needs at least 3 control points; 2 given"},
        {MakeDef(gcs::WARP_AFFINE, line, 0), "needs at least 3 control points; 0 given"},
        {MakeDef(gcs::WARP_POLYNOMIAL3, line, 4), "needs at least 10"},
        {MakeDef(gcs::WARP_AFFINE, line, 4), "collinear"},
        {MakeDef(gcs::WARP_THIN_PLATE, line, 4), "collinear"},
        {MakeDef(gcs::WARP_AFFINE, dup, 4), "Control points 2 and 4 have the same source position"},
        {MakeDef(gcs::WARP_AFFINE, bad, 3), "Control point 2 has a coordinate that is not a finite number"},
        {MakeDef(gcs::WARP_POLYNOMIAL2, circle, 6), "ill-conditioned"},
        {MakeDef(static_cast<gcs::WarpMethod>(42), line, 4), "Unknown warp method 42"},
    };
    for (auto& c : cases) {
        shr::GString reason;
        EXPECT_FALSE(c.def.Validate(reason)) << c.needle;
        // The messages number points from 1, so rows 1 and 3 of dup appear as points 2 and 4.
        EXPECT_NE(reason.ToUtf8().find(c.needle), std::string::npos) << reason.ToUtf8();

        WarpTransformer t;
        const WarpDef good = MakeDef(gcs::WARP_AFFINE, dup, 3);
        // A working system goes in first, so that the failed call below is seen to remove it
        // rather than to find nothing there.
        ASSERT_TRUE(t.SetSystem(&good));
        EXPECT_FALSE(t.SetSystem(&c.def));
        EXPECT_EQ(t.GetLastError(), reason);
        EXPECT_FALSE(t.HasSystem());  // nothing half-installed
        shr::Vec2d p(3, 4);
        // Without a system the transform succeeds and leaves the point as it was.
        EXPECT_TRUE(t.TransformForward(&p, 1));
        EXPECT_EQ(p, shr::Vec2d(3, 4));
    }

    // Out-of-range edits change nothing; a non-finite point warps to HUGE_VAL.
    WarpDef def = MakeDef(gcs::WARP_AFFINE, dup, 3);
    // Index 3 is one past the last of three points.
    EXPECT_FALSE(def.ReplaceSourcePoint(3, 1, 1));
    EXPECT_FALSE(def.ReplaceDestinationPoint(-1, 1, 1));
    // A negative count is taken as zero.
    def.SetNumControlPoints(-5);
    EXPECT_EQ(def.GetNumControlPoints(), 0);
    WarpTransformer t;
    const WarpDef good = MakeDef(gcs::WARP_AFFINE, dup, 3);
    ASSERT_TRUE(t.SetSystem(&good));
    shr::Vec2d pts[2] = {{1, 1}, {std::numeric_limits<double>::infinity(), 0}};
    // One bad point makes the whole call return false, but the finite point before it is still
    // warped, here by the identity.
    EXPECT_FALSE(t.TransformForward(pts, 2));
    EXPECT_EQ(pts[0], shr::Vec2d(1, 1));
    EXPECT_EQ(pts[1].x, HUGE_VAL);
    WarpTransformer copy;
    copy = t;
    EXPECT_TRUE(copy.HasSystem());
    EXPECT_FALSE(t.SetSystem(nullptr));
}

TEST(ProjectionDef, ParametersAndChecks)
{
    gcs::ProjectionDef tm(gcs::PROJ_METHOD_TRANSVERSE_MERCATOR);
    EXPECT_EQ(tm.GetParameter(gcs::PROJ_PARAM_SCALE_FACTOR), 1.0);
    EXPECT_EQ(tm.GetParameter(gcs::PROJ_PARAM_UNITS_PER_METER), 1.0);
    shr::GString msg;
    // Zero means that the parameters pass; otherwise the result is the id of the offending
    // parameter, or -1 for an unknown method.
    EXPECT_EQ(tm.CheckParameters(msg), 0);
    struct {
        int id;
        double value;
    } bad[] = {{gcs::PROJ_PARAM_CENTRAL_MERIDIAN, 181},
               {gcs::PROJ_PARAM_LATITUDE_OF_ORIGIN, -90.5},
               {gcs::PROJ_PARAM_SCALE_FACTOR, -1},
               {gcs::PROJ_PARAM_FALSE_EASTING, std::numeric_limits<double>::quiet_NaN()},
               {gcs::PROJ_PARAM_UNITS_PER_METER, 0}};
    for (const auto& b : bad) {
        gcs::ProjectionDef d(gcs::PROJ_METHOD_TRANSVERSE_MERCATOR);
        // Setting accepts the bad value without complaint; the range is judged in CheckParameters.
        // A fresh definition per row keeps one fault from hiding the next.
        d.SetParameter(b.id, b.value);
        EXPECT_EQ(d.CheckParameters(msg), b.id);
        EXPECT_FALSE(msg.IsEmpty());
    }
    gcs::ProjectionDef utm(gcs::PROJ_METHOD_UTM);
    // UTM zones run from 1 to 60.
    utm.SetParameter(gcs::PROJ_PARAM_UTM_ZONE, 61);
    EXPECT_EQ(utm.CheckParameters(msg), gcs::PROJ_PARAM_UTM_ZONE);
    EXPECT_EQ(gcs::ProjectionDef(77).CheckParameters(msg), -1);

    EXPECT_EQ(gcs::ProjectionDef::Flags(gcs::PROJ_METHOD_UTM) & 8u, 8u);
    EXPECT_EQ(gcs::ProjectionDef::Flags(gcs::PROJ_METHOD_LATLONG), 0u);
    EXPECT_EQ(gcs::ProjectionDef::MethodToName(gcs::PROJ_METHOD_LATLONG), shr::GString(u"Latitude/Longitude"));

    // Units per metre scale the projected output (feet here).
    gcs::ProjectionDef feet(gcs::PROJ_METHOD_UTM);
    feet.SetParameter(gcs::PROJ_PARAM_UTM_ZONE, 33);
    feet.SetParameter(gcs::PROJ_PARAM_UNITS_PER_METER, 1 / 0.3048);
    gcs::Projector pj;
    ASSERT_TRUE(pj.SetSystem(&feet)) << pj.GetLastError().ToUtf8();
    // Longitude, then latitude, in degrees. 15° E is the central meridian of zone 33.
    shr::Vec2d p(15, 52);
    pj.TransformForward(&p, 1);
    EXPECT_FALSE(pj.CheckUnplottableResult());
    // The northing in metres divided by 0.3048 is about 18901044 feet.
    EXPECT_NEAR(p.y, 5761038.212590 / 0.3048, 1e-4);
}
