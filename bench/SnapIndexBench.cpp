// Nearest-vertex snapping over display lists of 1,000,000 and 10,000,000
// vertices (lines of 1,000 vertices over the same area), beside a bare
// R-tree query over the same points (goal: within 2x at both sizes).
#include "objects/DisplayList.h"
#include "objects/DrawPolyline.h"
#include "objects/LineAttr.h"
#include "objects/SnapIndex.h"

#include <benchmark/benchmark.h>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BPoint = bg::model::point<double, 2, bg::cs::cartesian>;

constexpr int kVertices = 1000;

struct Fixture {
    explicit Fixture(int lines)
    {
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> u(0, 1e7), step(-2000, 2000);
        std::vector<std::pair<BPoint, int>> all;
        for (int k = 0; k < lines; ++k) {
            std::vector<DPoint2> pts;
            DPoint2 p(u(rng), u(rng));
            for (int i = 0; i < kVertices; ++i) {
                pts.push_back(p);
                all.push_back({BPoint(p.x, p.y), k});
                p = DPoint2(p.x + step(rng), p.y + step(rng));
            }
            list.AddTail(CDrawPolyline::CDrawPolylineFromArrays(pts.data(), pts.data(), kVertices, CLineAttr(), 1));
        }
        tree = bgi::rtree<std::pair<BPoint, int>, bgi::rstar<16>>(all.begin(), all.end());
        for (int i = 0; i < 4096; ++i) probes.push_back(DPoint2(u(rng), u(rng)));
        plotix::SnapIndex::For(list, 1);  // built once, as before the first mouse move
    }
    CDisplayList list;
    bgi::rtree<std::pair<BPoint, int>, bgi::rstar<16>> tree;
    std::vector<DPoint2> probes;
};

// The fixture of state.range(0) vertices, made once.
Fixture& Data(const benchmark::State& state)
{
    static std::map<std::int64_t, std::unique_ptr<Fixture>> fixtures;
    auto& slot = fixtures[state.range(0)];
    if (!slot) slot = std::make_unique<Fixture>(static_cast<int>(state.range(0) / kVertices));
    return *slot;
}

void BM_SnapNearestVertex(benchmark::State& state)
{
    Fixture& f = Data(state);
    // Made current before timing: the other size's list, made since, moved
    // the geometry on.
    plotix::SnapIndex::For(f.list, 1);
    std::size_t i = 0;
    for (auto _ : state) {
        DPoint2 out;
        benchmark::DoNotOptimize(
            plotix::SnapIndex::For(f.list, 1).NearestVertex(f.probes[i++ & 4095], &out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_SnapNearestVertex)->Arg(1000000)->Arg(10000000);

void BM_BareRtreeNearest(benchmark::State& state)
{
    Fixture& f = Data(state);
    std::size_t i = 0;
    for (auto _ : state) {
        const DPoint2& p = f.probes[i++ & 4095];
        std::vector<std::pair<BPoint, int>> hit;
        f.tree.query(bgi::nearest(BPoint(p.x, p.y), 1), std::back_inserter(hit));
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_BareRtreeNearest)->Arg(1000000)->Arg(10000000);

}  // namespace
