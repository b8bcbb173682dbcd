// A calibration's transforms beside their yardsticks: 1,000,000 points
// through a third-order calibration in one SourceToWorld call beside GDAL's
// control-point transformer on the same array, and the projection of a
// 9 x 80 degree latitude/longitude rectangle into UTM (about 180,000
// samples) beside one proj_trans_generic call over the same samples.
#include "calib/CalibrationObject.h"

#include <gdal_alg.h>
#include <proj.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// With 8000 points to a row this makes 125 rows, so the y values of Pixels() run from 0.25 to 124
// * 48 + 0.25 = 5952.25, about the height that the picked points span.
constexpr int kPoints = 1000000;

// A scanned sheet's picked points (pixel column and row, UTM metres).
const double kGcps[][4] = {
    {300, 250, 432007.87, 4511784.13},   {4100, 180, 441514.71, 4512182.61},  {7800, 320, 450783.77, 4512233.52},
    {7650, 3050, 450623.97, 4505393.19}, {7900, 5800, 451476.95, 4498555.10}, {4000, 5700, 441571.38, 4498382.51},
    {250, 5900, 432061.68, 4497667.43},  {200, 3100, 431846.35, 4504660.19},  {2100, 1500, 436567.81, 4508745.26},
    {5900, 1450, 446104.97, 4509182.42}, {2050, 4400, 436568.55, 4501494.53}, {6000, 4500, 446566.42, 4501572.49},
};
// A third-order polynomial in two variables has 10 coefficients per axis, so the 12 points
// overdetermine the fit by two. Dropping more than two would leave it without a solution.
constexpr int kGcpCount = static_cast<int>(std::size(kGcps));

// Fitted once, on the first call, and shared from then on. The benchmark fetches it ahead of its
// timed loop, so the fit is not part of the measured time.
const CCalibrationObject& ThirdOrder()
{
    static const CCalibrationObject calib = [] {
        CCalibrationObject c;
        c.m_WarpMethod = gcs::WARP_POLYNOMIAL3;
        c.SetNumPoints(kGcpCount);
        for (int i = 0; i < kGcpCount; ++i) {
            CCalibPoint p;
            p.m_SrcX = kGcps[i][0];
            p.m_SrcY = kGcps[i][1];
            p.m_WorldX = kGcps[i][2];
            p.m_WorldY = kGcps[i][3];
            p.m_InUse = true;
            c.SetPoint(i, p);
        }
        // The order given here matches m_WarpMethod set above. The fit comes last because it needs
        // the points already stored and marked as in use.
        c.BuildGeoRef(gcs::WARP_POLYNOMIAL3, true);
        return c;
    }();
    return calib;
}

const std::vector<DPoint2>& Pixels()
{
    static const std::vector<DPoint2> pixels = [] {
        std::vector<DPoint2> v(kPoints);
        // Walks the sheet row by row: i = 8001 gives column 1 and row 1, hence (1.5, 48.25). The
        // integer division picks the row before it is scaled by 48.
        for (int i = 0; i < kPoints; ++i) v[i] = DPoint2(i % 8000 + 0.5, (i / 8000) * 48.0 + 0.25);
        return v;
    }();
    return pixels;
}

void BM_SourceToWorldThirdOrder(benchmark::State& state)
{
    const CCalibrationObject& calib = ThirdOrder();
    std::vector<DPoint2> work(kPoints);
    for (auto _ : state) {
        // SourceToWorld works in the array it is given, so each iteration starts again from the
        // pixel coordinates; otherwise the second pass would transform metres as if they were
        // pixels. The copy is timed, as is the refill in the GDAL benchmark.
        std::memcpy(work.data(), Pixels().data(), sizeof(DPoint2) * kPoints);
        benchmark::DoNotOptimize(calib.SourceToWorld(work.data(), kPoints, false, true));
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_SourceToWorldThirdOrder)->Unit(benchmark::kMillisecond);

void BM_GdalGCPTransformThirdOrder(benchmark::State& state)
{
    std::vector<GDAL_GCP> gcps(kGcpCount);
    for (int i = 0; i < kGcpCount; ++i)
        gcps[i] = GDAL_GCP{const_cast<char*>(""), const_cast<char*>(""), kGcps[i][0], kGcps[i][1], kGcps[i][2], kGcps[i][3], 0};
    // The 3 asks for the same polynomial order as ThirdOrder(), fitted to the same 12 points, and
    // FALSE leaves the transformer unreversed, so that its forward direction is pixel to world.
    void* t = GDALCreateGCPTransformer(kGcpCount, gcps.data(), 3, FALSE);
    std::vector<double> x(kPoints), y(kPoints), z(kPoints);
    std::vector<int> ok(kPoints);
    for (auto _ : state) {
        // GDAL takes separate x and y arrays and overwrites them, so they are refilled from the
        // interleaved points on each pass. z needs no refill for a two-dimensional polynomial.
        for (int i = 0; i < kPoints; ++i) {
            x[i] = Pixels()[i].x;
            y[i] = Pixels()[i].y;
        }
        GDALGCPTransform(t, FALSE, kPoints, x.data(), y.data(), z.data(), ok.data());
        benchmark::DoNotOptimize(x.data());
    }
    GDALDestroyGCPTransformer(t);
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_GdalGCPTransformThirdOrder)->Unit(benchmark::kMillisecond);

// UTM zone 33 on WGS 84, and a rectangle 9 degrees wide and 80 high
// (sampled every 0.001 degree).
const CProjectionCalibObj& Utm33()
{
    // Built once and shared by both projection benchmarks, so that the rectangle and the sample
    // array go through the same datum and projection.
    static const CProjectionCalibObj part = [] {
        const auto& datums = gcs::GCSKnownDatumsList::Instance();
        gcs::GCSDef def;
        def.SetDatum(*datums.Get(datums.FindByToken("DATUM_WGS84")));
        gcs::ProjectionDef utm(gcs::PROJ_METHOD_UTM);
        // The zone has to be in the projection before it is handed to the definition below, and
        // the definition must be complete before SetGCSDef takes it.
        utm.SetParameter(gcs::PROJ_PARAM_UTM_ZONE, 33);
        def.SetProjection(&utm);
        CProjectionCalibObj p;
        p.SetGCSDef(def);
        return p;
    }();
    return part;
}
// The order is left, top, right, bottom. Zone 33 has its central meridian at 15 degrees east, so
// the rectangle reaches 4.5 degrees to either side of it and crosses the equator.
const DRect kRect(10.5, 60, 19.5, -20);

void BM_ProjectLatLonRect(benchmark::State& state)
{
    for (auto _ : state) {
        // A local copy goes into the call, so kRect keeps its degrees for the next iteration and
        // for the sample benchmark.
        DRect r = kRect;
        benchmark::DoNotOptimize(Utm33().ProjectLatLonRect(r));
    }
}
BENCHMARK(BM_ProjectLatLonRect)->Unit(benchmark::kMillisecond);

void BM_ProjTransGenericSameSamples(benchmark::State& state)
{
    std::vector<DPoint2> samples;
    // Left and right sides: 80,001 latitudes from -20 to 60, two samples each, make 160,002. The
    // bottom and top sides below add 2 * 9,001 = 18,002, for 178,004 in all; the four corners
    // occur twice.
    for (int i = 0; i <= 80000; ++i) {
        samples.emplace_back(kRect.left, kRect.bottom + i * 0.001);
        samples.emplace_back(kRect.right, kRect.bottom + i * 0.001);
    }
    for (int i = 0; i <= 9000; ++i) {
        samples.emplace_back(kRect.left + i * 0.001, kRect.bottom);
        samples.emplace_back(kRect.left + i * 0.001, kRect.top);
    }
    // Set up once outside the loop, so the timing covers the transformation of the samples and not
    // the creation of the PROJ pipeline.
    const PositionLib::CoordinateSystemTransformer t(MakeGeographicSystem(Utm33().GetGCSDef().GetDatum()),
                                                     PositionLib::CoordinateSystem(Utm33().GetGCSDef()));
    std::vector<DPoint2> work(samples.size());
    for (auto _ : state) {
        std::memcpy(work.data(), samples.data(), sizeof(DPoint2) * samples.size());
        // The stride of one DPoint2 lets PROJ step through x and y inside the interleaved array.
        // It writes the results back in place, hence the copy above; the null z and time arrays
        // have a count of 0.
        proj_trans_generic(t.Handle(), PJ_FWD, &work[0].x, sizeof(DPoint2), work.size(), &work[0].y, sizeof(DPoint2),
                           work.size(), nullptr, 0, 0, nullptr, 0, 0);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long>(samples.size()));
}
BENCHMARK(BM_ProjTransGenericSameSamples)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
