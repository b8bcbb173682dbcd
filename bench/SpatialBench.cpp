// The polygon set operations of the spatial-editing engine beside GEOS on
// the same cells: union beside GEOSUnaryUnion, intersection beside a left
// fold of GEOSIntersection, difference beside, per cell, GEOSDifference
// with the union of its STRtree neighbours. Point reduction of a line of
// 1,000,000 points beside GEOSSimplify (Douglas-Peucker) of the same line.
#include "spatial/PolygonPlans.h"

#include <plotix_geom/Thinning.h>

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <cmath>
#include <iterator>
#include <random>
#include <vector>

namespace {

// The grid and the stacked cells both take their count from this side, 100 x 100 = 10,000 squares,
// so changing it resizes the union, difference and intersection cases together.
constexpr int kSide = 100;        // 100 x 100 cells
constexpr double kCell = 10000.0;  // logical units

// Builds an axis-parallel square as a closed ring: four corners and the first one again. GEOS
// accepts a linear ring only when its last point equals its first, so the fifth point must stay if
// the shape is edited.
spatial::PolygonShape Square(double cx, double cy, double half)
{
    spatial::PolygonShape s;
    s.points = {{cx - half, cy - half}, {cx + half, cy - half}, {cx + half, cy + half}, {cx - half, cy + half},
                {cx - half, cy - half}};
    s.bounds = CRect(int(cx - half), int(cy - half), int(cx + half), int(cy + half));
    s.layer = 1;
    return s;
}

// A grid of squares each grown by 5%, so that neighbours overlap.
const std::vector<spatial::PolygonShape>& GridCells()
{
    static const std::vector<spatial::PolygonShape> cells = [] {
        std::vector<spatial::PolygonShape> v;
        // The half side is 0.525 x 10,000 = 5,250 while centres are 10,000 apart. The first cell
        // of a row spans -250 to 10,250 and the second 9,750 to 20,250, so they share a strip 500
        // wide.
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) v.push_back(Square((x + 0.5) * kCell, (y + 0.5) * kCell, kCell * 0.525));
        return v;
    }();
    return cells;
}

// 10,000 squares shifted at random by up to 10% about one centre.
const std::vector<spatial::PolygonShape>& StackedCells()
{
    static const std::vector<spatial::PolygonShape> cells = [] {
        // The fixed seed gives the same squares in each run, which keeps timings comparable.
        std::mt19937 rng(7);
        // Shifts reach 1,000 on either axis and the half side is 5,000, so each square still
        // covers -4,000 to 4,000 about the centre. The common intersection therefore can't become
        // empty, and the left fold has real work to do to its end.
        std::uniform_real_distribution<double> shift(-0.1 * kCell, 0.1 * kCell);
        std::vector<spatial::PolygonShape> v;
        for (int i = 0; i < kSide * kSide; ++i) v.push_back(Square(shift(rng), shift(rng), kCell / 2));
        return v;
    }();
    return cells;
}

// Owns one GEOS context for the length of a benchmark. Geometries made through it must be
// destroyed before it goes out of scope.
struct Geos {
    GEOSContextHandle_t h = GEOS_init_r();
    ~Geos() { GEOS_finish_r(h); }
    GEOSGeometry* Polygon(const spatial::PolygonShape& s) const
    {
        // Copies the points as one run of x, y doubles, with no Z or M, so it relies on the point
        // type holding just those two values side by side.
        GEOSCoordSequence* seq = GEOSCoordSeq_copyFromBuffer_r(h, &s.points[0].x, static_cast<unsigned>(s.points.size()),
                                                               0, 0);
        // The ring takes over the sequence and the polygon takes over the ring, so the caller has
        // a single geometry to destroy.
        return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, seq), nullptr, 0);
    }
};

void BM_UnionEngine(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(spatial::PlanUnion(GridCells()).results.size());
}

// Converting the cells to GEOS polygons happens inside the timed loop, so the figure covers
// conversion, union and clean-up.
void BM_UnionGeos(benchmark::State& state)
{
    Geos g;
    for (auto _ : state) {
        std::vector<GEOSGeometry*> polys;
        for (const auto& s : GridCells()) polys.push_back(g.Polygon(s));
        // The collection takes ownership of the polygons, though not of the pointer array.
        // Destroying the collection frees them, and destroying them one by one as well would free
        // them twice.
        GEOSGeometry* all = GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, polys.data(),
                                                        static_cast<unsigned>(polys.size()));
        GEOSGeometry* u = GEOSUnaryUnion_r(g.h, all);
        benchmark::DoNotOptimize(u);
        GEOSGeom_destroy_r(g.h, u);
        GEOSGeom_destroy_r(g.h, all);
    }
}

void BM_IntersectionEngine(benchmark::State& state)
{
    for (auto _ : state) {
        std::size_t emptyAt = 0;
        benchmark::DoNotOptimize(spatial::PlanIntersection(StackedCells(), emptyAt).results.size());
    }
}

void BM_IntersectionGeos(benchmark::State& state)
{
    Geos g;
    for (auto _ : state) {
        // The accumulator starts as the first cell and is narrowed by one cell per step, so the
        // fold begins at index 1.
        GEOSGeometry* acc = g.Polygon(StackedCells()[0]);
        for (std::size_t i = 1; i < StackedCells().size(); ++i) {
            GEOSGeometry* p = g.Polygon(StackedCells()[i]);
            // GEOS returns a new geometry and leaves both operands with the caller. They are freed
            // only after the result exists, and the result then becomes the accumulator.
            GEOSGeometry* next = GEOSIntersection_r(g.h, acc, p);
            GEOSGeom_destroy_r(g.h, p);
            GEOSGeom_destroy_r(g.h, acc);
            acc = next;
        }
        benchmark::DoNotOptimize(acc);
        GEOSGeom_destroy_r(g.h, acc);
    }
}

void BM_DifferenceEngine(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(spatial::PlanDifference(GridCells()).results.size());
}

void BM_DifferenceGeos(benchmark::State& state)
{
    Geos g;
    for (auto _ : state) {
        const auto& cells = GridCells();
        std::vector<GEOSGeometry*> polys;
        for (const auto& s : cells) polys.push_back(g.Polygon(s));
        GEOSSTRtree* tree = GEOSSTRtree_create_r(g.h, 10);
        // The tree stores the polygon pointers without owning them. All inserts come before the
        // first query, because an STRtree is built at that point and takes no further items.
        for (GEOSGeometry* p : polys) GEOSSTRtree_insert_r(g.h, tree, p, p);
        for (GEOSGeometry* p : polys) {
            // Carries what the C callback needs, since a lambda passed as a plain function pointer
            // can't capture: the context, the cell being queried and the list to fill.
            struct Hit {
                GEOSContextHandle_t h;
                GEOSGeometry* self;
                std::vector<GEOSGeometry*> near;
            } hit{g.h, p, {}};
            GEOSSTRtree_query_r(
                g.h, tree, p,
                [](void* item, void* data) {
                    auto* hit = static_cast<Hit*>(data);
                    // The query compares bounding boxes and so also reports the cell itself. It is
                    // skipped by pointer, since subtracting it would leave nothing. Neighbours are
                    // cloned because the collection below takes ownership, while the originals are
                    // needed for later cells. An inner cell gets eight neighbours, a corner cell
                    // three.
                    if (item != hit->self) hit->near.push_back(GEOSGeom_clone_r(hit->h, static_cast<GEOSGeometry*>(item)));
                },
                &hit);
            GEOSGeometry* all = GEOSGeom_createCollection_r(g.h, GEOS_GEOMETRYCOLLECTION, hit.near.data(),
                                                            static_cast<unsigned>(hit.near.size()));
            GEOSGeometry* u = GEOSUnaryUnion_r(g.h, all);
            // For an inner cell 10,500 wide, the neighbours cut 500 from each side, leaving a
            // square of 9,500.
            GEOSGeometry* d = GEOSDifference_r(g.h, p, u);
            benchmark::DoNotOptimize(d);
            GEOSGeom_destroy_r(g.h, d);
            GEOSGeom_destroy_r(g.h, u);
            // Frees the clones too, but not the polygons held in the tree.
            GEOSGeom_destroy_r(g.h, all);
        }
        // The tree goes before the polygons its items point to.
        GEOSSTRtree_destroy_r(g.h, tree);
        for (GEOSGeometry* p : polys) GEOSGeom_destroy_r(g.h, p);
    }
}

}  // namespace

// A random walk of 1,000,000 unit steps with a slow drift and the tolerance
// that keeps about one point in fifty.
const std::vector<DPoint2>& LongLine()
{
    static const std::vector<DPoint2> line = [] {
        std::mt19937 rng(11);
        std::normal_distribution<double> step(0.0, 1.0);
        std::vector<DPoint2> v;
        v.reserve(1000000);
        DPoint2 p(0, 0);
        for (int i = 0; i < 1000000; ++i) {
            // The point moves before it is stored, so the line starts at x = 1 and ends at x =
            // 1,000,000. As x grows with each step, the line never crosses itself.
            p = DPoint2(p.x + 1.0, p.y + step(rng));
            v.push_back(p);
        }
        return v;
    }();
    return line;
}
// Both reducers get this same value, so their "kept" counters can be set side by side.
constexpr double kReduceTolerance = 5.0;

void BM_ReducePoints(benchmark::State& state)
{
    const std::vector<DPoint2>& line = LongLine();
    std::vector<DPoint2> out;
    for (auto _ : state) {
        // Results are appended, so without the clear each pass would add to the last one and
        // "kept" would grow with the iteration count. Clearing keeps the capacity, so later passes
        // don't allocate in the reserve.
        out.clear();
        out.reserve(line.size());
        ReducePoints(line.begin(), line.end(), std::back_inserter(out), kReduceTolerance);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["kept"] = static_cast<double>(out.size());
}

void BM_GeosSimplify(benchmark::State& state)
{
    Geos g;
    const std::vector<DPoint2>& line = LongLine();
    // The line is converted once, before timing, so the loop measures the simplification and not
    // the copy.
    GEOSCoordSequence* seq =
        GEOSCoordSeq_copyFromBuffer_r(g.h, &line[0].x, static_cast<unsigned>(line.size()), 0, 0);
    // Takes ownership of the sequence, which must not be destroyed separately.
    GEOSGeometry* geom = GEOSGeom_createLineString_r(g.h, seq);
    int kept = 0;
    for (auto _ : state) {
        GEOSGeometry* simple = GEOSSimplify_r(g.h, geom, kReduceTolerance);
        kept = GEOSGetNumCoordinates_r(g.h, simple);
        benchmark::DoNotOptimize(simple);
        GEOSGeom_destroy_r(g.h, simple);
    }
    GEOSGeom_destroy_r(g.h, geom);
    state.counters["kept"] = kept;
}

BENCHMARK(BM_ReducePoints)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeosSimplify)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnionEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnionGeos)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntersectionEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntersectionGeos)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DifferenceEngine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DifferenceGeos)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
