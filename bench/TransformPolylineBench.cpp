// Reprojecting a long polyline from geographic coordinates to UTM: the
// library's TransformPolyline against a direct proj_trans_generic call on
// the same array through the same PROJ operation.
#include <plotix_geom/PolyRoutines.h>

#include <positionlib/CoordinateSystem.h>

#include <benchmark/benchmark.h>
#include <proj.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kVertices = 1000000;

// Both benchmarks share this one transformer, built at the first call, so they compare two ways of
// driving the same PROJ operation.
const PositionLib::CoordinateSystemTransformer& Transformer()
{
    static const PositionLib::CoordinateSystemTransformer t(PositionLib::CoordinateSystem(u"EPSG:4326"),
                                                            PositionLib::CoordinateSystem(u"EPSG:32633"));
    return t;
}

const std::vector<DPoint2>& Line()
{
    static const std::vector<DPoint2> line = [] {
        std::vector<DPoint2> v(kVertices);
        // Longitudes run from 12 to just under 18 degrees, the span of UTM zone 33. Latitudes
        // scatter between 45 and 45.5: i = 1 gives 919 / 1000 x 0.5, so 45.4595. The LL suffix
        // matters, as 999,999 x 7919 is beyond a 32-bit int.
        for (int i = 0; i < kVertices; ++i) v[i] = DPoint2(12.0 + 6.0 * i / kVertices, 45.0 + 0.5 * ((i * 7919LL) % 1000) / 1000.0);
        return v;
    }();
    return line;
}

void BM_TransformPolyline(benchmark::State& state)
{
    const auto& line = Line();
    for (auto _ : state) {
        std::vector<DPoint2> out = plotix_geom::TransformPolyline(Transformer(), line.data(), kVertices);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_TransformPolyline)->Unit(benchmark::kMillisecond);

void BM_DirectProjTransGeneric(benchmark::State& state)
{
    const auto& line = Line();
    std::vector<DPoint2> work(kVertices);
    PJ* op = Transformer().Handle();
    for (auto _ : state) {
        // PROJ overwrites its input, so each pass starts from a fresh copy. Otherwise the second
        // pass would take projected metres for degrees. The copy is part of the measured time.
        std::memcpy(work.data(), line.data(), sizeof(DPoint2) * kVertices);
        // The stride of one point lets x and y be read from the interleaved array. Z and time are
        // absent.
        proj_trans_generic(op, PJ_FWD, &work[0].x, sizeof(DPoint2), kVertices, &work[0].y, sizeof(DPoint2), kVertices,
                           nullptr, 0, 0, nullptr, 0, 0);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_DirectProjTransGeneric)->Unit(benchmark::kMillisecond);


}  // namespace
