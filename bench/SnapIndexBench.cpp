// Nearest-vertex snapping over a display list of 1,000,000 vertices, beside
// a bare R-tree query over the same points.
#include "objects/DisplayList.h"
#include "objects/DrawPolyline.h"
#include "objects/LineAttr.h"
#include "objects/SnapIndex.h"

#include <benchmark/benchmark.h>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <random>
#include <vector>

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using BPoint = bg::model::point<double, 2, bg::cs::cartesian>;

constexpr int kLines = 1000;
constexpr int kVertices = 1000;

struct Fixture {
    Fixture()
    {
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> u(0, 1e7), step(-2000, 2000);
        std::vector<std::pair<BPoint, int>> all;
        for (int k = 0; k < kLines; ++k) {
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

Fixture& Data()
{
    static Fixture f;
    return f;
}

void BM_SnapNearestVertex(benchmark::State& state)
{
    Fixture& f = Data();
    std::size_t i = 0;
    for (auto _ : state) {
        DPoint2 out;
        benchmark::DoNotOptimize(
            plotix::SnapIndex::For(f.list, 1).NearestVertex(f.probes[i++ & 4095], &out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_SnapNearestVertex);

void BM_BareRtreeNearest(benchmark::State& state)
{
    Fixture& f = Data();
    std::size_t i = 0;
    for (auto _ : state) {
        const DPoint2& p = f.probes[i++ & 4095];
        std::vector<std::pair<BPoint, int>> hit;
        f.tree.query(bgi::nearest(BPoint(p.x, p.y), 1), std::back_inserter(hit));
        benchmark::DoNotOptimize(hit);
    }
}
BENCHMARK(BM_BareRtreeNearest);

}  // namespace
