// Cleaning a line network of 100,000 segments (10,000 random polylines of
// 10 segments in one square, on one layer): Create Line Intersections,
// Trim Overshoots and Snap Undershoots beside GEOSNode of the same lines,
// and Remove Duplicate Objects over 100,000 polylines with 10% repeated
// beside one std::sort of their coordinate arrays.
#include "GuiBenchMain.h"

#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "objects/DrawMarker.h"
#include "objects/DrawPolyline.h"
#include "spatial/SpatEditFunc.h"
#include "view/DocViewHooks.h"
#include "view/PlotixStatusBar.h"
#include "view/PlotixView.h"

#include <mfcwnd/Frame.h>

#include <QApplication>

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

// 10,000 lines of 10 segments give the 100,000 segments. Each line has kSegments + 1 = 11
// vertices.
constexpr int kLines = 10000;
constexpr int kSegments = 10;
constexpr double kSide = 100000.0;  // logical units
constexpr double kStep = 300.0;     // segment length of the random walks
constexpr double kTolerance = 150.0;  // logical snap tolerance of trim and snap

using Line = std::vector<DPoint2>;

// Random walks of kSegments steps from random starts, kept in the square.
const std::vector<Line>& Network()
{
    static const std::vector<Line> lines = [] {
        // The fixed seed yields the same network in each run, so timings and object counts can be
        // compared between runs.
        std::mt19937 rng(37);
        // Starts keep one step away from the border, so the first step of a walk cannot leave the
        // square.
        std::uniform_real_distribution<double> at(kStep, kSide - kStep), turn(0, 2 * M_PI);
        std::vector<Line> v(kLines);
        for (Line& l : v) {
            DPoint2 p(at(rng), at(rng));
            double heading = turn(rng);
            l.push_back(p);
            for (int s = 0; s < kSegments; ++s) {
                // turn(rng) - pi lies between -pi and pi, so a quarter of it bends the walk by at
                // most 45 degrees per step. This gives winding lines that cross others rather than
                // tight knots.
                heading += (turn(rng) - M_PI) / 4;
                // Clamping pulls a step that would leave the square back to its edge, so segments
                // there can be shorter than kStep.
                p = DPoint2(std::clamp(p.x + kStep * std::cos(heading), 0.0, kSide),
                            std::clamp(p.y + kStep * std::sin(heading), 0.0, kSide));
                l.push_back(p);
            }
        }
        return v;
    }();
    return lines;
}

// 100,000 polylines of 11 vertices, every tenth a copy of the one before.
const std::vector<Line>& DuplicateSet()
{
    static const std::vector<Line> lines = [] {
        std::vector<Line> v;
        v.reserve(10 * kLines);
        // Ten rounds over the 10,000 network lines. Round r shifts its lines by r * 0.5 in x,
        // which keeps the same line of two rounds from being an unintended duplicate.
        for (int r = 0; r < 10; ++r)
            for (const Line& l : Network()) {
                // Entry 9 repeats entry 8, entry 19 repeats entry 18 and so on, 10,000 copies in
                // all. The network line whose turn it was is skipped, so the total stays at
                // 100,000.
                if (v.size() % 10 == 9) {
                    v.push_back(v.back());
                    continue;
                }
                Line moved = l;
                for (DPoint2& p : moved) p.x += r * 0.5;
                v.push_back(moved);
            }
        return v;
    }();
    return lines;
}

// A project with one plot view in which the operations run.
class Project {
public:
    // Settings, hooks and status bar are installed globally before the document and view are
    // created, so that both find them in place. The view gets its window and its extent before the
    // document is attached.
    Project()
    {
        SetDocSettings(&m_settings);
        SetDocViewHooks(&m_hooks);
        m_frame.Create(nullptr, u"cleaning");
        m_bar.CreateBar(&m_frame);
        SetPlotixStatusBar(&m_bar);
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        doc->m_ViewExtent = static_cast<int>(kSide);
        view = std::make_unique<CPlotixView>();
        view->CreateEx(0, nullptr, nullptr, 0, 0, 0, 300, 300, nullptr, nullptr);
        view->SetLogicalExtent(doc->m_ViewExtent);
        view->OnSize(0, 300, 300);
        view->SetDocument(doc.get());
        // Turns the tolerance from logical into world units: two points 150 logical units apart
        // are converted, and their world distance becomes the snap tolerance of the document.
        DPoint2 a(0, 0), b(kTolerance, 0);
        doc->LogicalToWorld(&a, 1);
        doc->LogicalToWorld(&b, 1);
        doc->m_SnapTol = std::hypot(b.x - a.x, b.y - a.y);
    }
    // Takes things down in the reverse order of the constructor: the view lets go of the document
    // before the document is freed, and the globals are reset after their last users are gone.
    ~Project()
    {
        Clear();
        view->SetDocument(nullptr);
        view->DestroyWindow();
        view.release();  // the destroyed window deletes its view
        doc.reset();
        SetPlotixStatusBar(nullptr);
        m_frame.DestroyWindow();
        SetDocViewHooks(nullptr);
        SetDocSettings(nullptr);
    }
    // Replaces the content of the document by fresh polylines. The objects are built anew from the
    // coordinates, so nothing an earlier operation changed carries over.
    void Load(const std::vector<Line>& lines, bool select)
    {
        Clear();
        const BYTE layer = static_cast<BYTE>(doc->GetCurrentLayerId());
        for (const Line& l : lines) {
            CDrawPolyline* p = CDrawPolyline::CDrawPolylineFromArrays(l.data(), l.data(), static_cast<int>(l.size()),
                                                                      doc->GetDefaultLineAttr(), layer);
            // End points and measures are brought up to date by hand, before the polyline joins
            // the list, because it was made directly from arrays.
            p->UpdateRealEndPoints();
            p->RecalcMeasures();
            doc->m_DispList.AddTail(p);
            if (select) p->Select(false);
        }
    }
    void Clear()
    {
        // The undo and redo entries taken off the lists are deleted here, since RemoveHead hands
        // them to the caller. Without this the history would grow with each iteration and weigh on
        // memory and timing.
        for (CUndoList* l : {&doc->GetUndoList(), &doc->GetRedoList()})
            while (!l->IsEmpty()) delete l->RemoveHead();
        doc->m_DispList.RemoveAll();
    }
    std::unique_ptr<CPlotixDoc> doc;
    std::unique_ptr<CPlotixView> view;

private:
    CMemoryDocSettings m_settings;
    CDocViewHooks m_hooks;
    CFrameWnd m_frame;
    CPlotixStatusBar m_bar;
};

// Created on first use inside a benchmark, when the application object already exists, and not
// during static initialisation, when windows could not be made.
Project& TheProject()
{
    static Project* p = new Project;  // lives to the end of the process
    return *p;
}

// Runs op on a freshly loaded document in each iteration. Loading is kept out of the timing, and
// it has to be repeated because the operation changes the list: a second pass would otherwise find
// a network that is already processed.
template <class Op>
void RunOperation(benchmark::State& state, const std::vector<Line>& lines, bool select, Op op)
{
    Project& p = TheProject();
    for (auto _ : state) {
        state.PauseTiming();
        p.Load(lines, select);
        state.ResumeTiming();
        {
            // The inner scope puts the construction and destruction of the edit object into the
            // timed part, along with the operation itself.
            CSpatEditFunc f(p.view.get());
            op(f);
        }
        benchmark::DoNotOptimize(p.doc->m_DispList.GetCount());
    }
    // Taken after the loop, so it shows the object count that the last operation left behind.
    state.counters["objects"] = p.doc->m_DispList.GetCount();
}

void BM_CreateLineIntersections(benchmark::State& state)
{
    // Selects the whole network on loading; the other operations run here with nothing selected.
    RunOperation(state, Network(), true, [](CSpatEditFunc& f) { f.CreateLineIntersections(); });
}

void BM_TrimOvershoots(benchmark::State& state)
{
    RunOperation(state, Network(), false, [](CSpatEditFunc& f) { f.TrimOvershoots(); });
}

void BM_SnapUndershoots(benchmark::State& state)
{
    RunOperation(state, Network(), false, [](CSpatEditFunc& f) { f.SnapUndershoots(); });
}

void BM_GeosNode(benchmark::State& state)
{
    GEOSContextHandle_t h = GEOS_init_r();
    for (auto _ : state) {
        std::vector<GEOSGeometry*> lines;
        lines.reserve(Network().size());
        // Builds the GEOS lines inside the timed loop. copyFromBuffer reads each DPoint2 as a pair
        // of doubles (the zeros mean no Z and no M), and each line string takes over its
        // coordinate sequence.
        for (const Line& l : Network())
            lines.push_back(GEOSGeom_createLineString_r(
                h, GEOSCoordSeq_copyFromBuffer_r(h, &l[0].x, static_cast<unsigned>(l.size()), 0, 0)));
        // The collection takes over the lines but not the vector that holds the pointers.
        // Destroying it below frees the lines too, so they must not be freed one by one.
        GEOSGeometry* all =
            GEOSGeom_createCollection_r(h, GEOS_MULTILINESTRING, lines.data(), static_cast<unsigned>(lines.size()));
        GEOSGeometry* noded = GEOSNode_r(h, all);
        // GEOSNode_r returns null on failure, which is reported as 0 segments.
        state.counters["segments"] = noded ? GEOSGetNumGeometries_r(h, noded) : 0;
        GEOSGeom_destroy_r(h, noded);
        GEOSGeom_destroy_r(h, all);
    }
    GEOS_finish_r(h);
}

void BM_RemoveDuplicates(benchmark::State& state)
{
    RunOperation(state, DuplicateSet(), false, [](CSpatEditFunc& f) { f.RemoveDuplicates(false, true, false); });
}

// A network of 100 x 100 cells whose sides are separate two-point
// polylines, the nodes slightly shifted so that no side is axis-parallel.
constexpr int kCells = 100;
// Odd rows move by 97 in x, and columns move by 0, 61 or 122 in y: CellNode(1, 1) is (1097, 1061).
// Neighbours in a row differ in i % 3 and neighbours in a column in j % 2, so every side is
// slanted.
DPoint2 CellNode(int i, int j) { return DPoint2(i * 1000.0 + (j % 2) * 97.0, j * 1000.0 + (i % 3) * 61.0); }
const std::vector<Line>& CellNetwork()
{
    static const std::vector<Line> lines = [] {
        std::vector<Line> v;
        // 101 rows of 100 sides, then 101 columns of 100 sides, make 20,200 lines. Sides that meet
        // take their end from the same CellNode call values, so the ends match exactly, as
        // GEOSPolygonize requires of its input.
        for (int j = 0; j <= kCells; ++j)
            for (int i = 0; i < kCells; ++i) v.push_back({CellNode(i, j), CellNode(i + 1, j)});
        for (int i = 0; i <= kCells; ++i)
            for (int j = 0; j < kCells; ++j) v.push_back({CellNode(i, j), CellNode(i, j + 1)});
        return v;
    }();
    return lines;
}

// Polygons by locator: one polygon marker in every cell.
void BM_PolygonsByLocator(benchmark::State& state)
{
    Project& p = TheProject();
    int made = 0;
    for (auto _ : state) {
        state.PauseTiming();
        p.Load(CellNetwork(), false);
        const BYTE layer = static_cast<BYTE>(p.doc->GetCurrentLayerId());
        for (int j = 0; j < kCells; ++j)
            for (int i = 0; i < kCells; ++i) {
                // The cell centre before shifting. Nodes move by at most 97 and 122, far less than
                // 500, so the marker stays inside its cell.
                const DPoint2 at(i * 1000.0 + 500, j * 1000.0 + 500);
                auto* marker = new CDrawMarker(at, at, p.doc->GetDefaultMarkerAttr(), layer);
                marker->SetPolygonMarker(1);
                p.doc->m_DispList.AddTail(marker);
            }
        // Counted after the markers are added: 20,200 sides and 10,000 markers. The growth during
        // the operation is then reported as the number of polygons made.
        const int before = p.doc->m_DispList.GetCount();
        state.ResumeTiming();
        {
            CSpatEditFunc f(p.view.get());
            f.CreatePolygonsByLocator();
        }
        made = p.doc->m_DispList.GetCount() - before;
    }
    state.counters["polygons"] = made;
}

void BM_GeosPolygonize(benchmark::State& state)
{
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry*> lines;
    // Here the lines are built once, outside the timing. Polygonizing leaves them with the caller,
    // so they serve all iterations and are destroyed after the loop.
    for (const Line& l : CellNetwork())
        lines.push_back(GEOSGeom_createLineString_r(
            h, GEOSCoordSeq_copyFromBuffer_r(h, &l[0].x, static_cast<unsigned>(l.size()), 0, 0)));
    int faces = 0;
    for (auto _ : state) {
        GEOSGeometry* result = GEOSPolygonize_r(h, lines.data(), static_cast<unsigned>(lines.size()));
        faces = GEOSGetNumGeometries_r(h, result);
        GEOSGeom_destroy_r(h, result);
    }
    for (GEOSGeometry* g : lines) GEOSGeom_destroy_r(h, g);
    GEOS_finish_r(h);
    state.counters["polygons"] = faces;
}

void BM_SortCoordinateArrays(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // The pointers are collected again, untimed, for each iteration; sorting the already
        // sorted order would measure a different and easier case.
        std::vector<const Line*> order;
        for (const Line& l : DuplicateSet()) order.push_back(&l);
        state.ResumeTiming();
        // Orders the lines by their vertices, x before y, so that lines with identical coordinates
        // end up side by side. Only pointers move, not the coordinate arrays.
        std::sort(order.begin(), order.end(), [](const Line* a, const Line* b) {
            return std::lexicographical_compare(a->begin(), a->end(), b->begin(), b->end(),
                                                [](const DPoint2& p, const DPoint2& q) {
                                                    return p.x != q.x ? p.x < q.x : p.y < q.y;
                                                });
        });
        benchmark::DoNotOptimize(order.data());
    }
}

}  // namespace

BENCHMARK(BM_GeosNode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateLineIntersections)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrimOvershoots)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapUndershoots)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortCoordinateArrays)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveDuplicates)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PolygonsByLocator)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeosPolygonize)->Unit(benchmark::kMillisecond);

// The project creates windows, so the benchmarks need a QApplication around them and cannot use
// BENCHMARK_MAIN.
int main(int argc, char** argv) { return benchsupport::RunWithApplication<QApplication>(argc, argv); }
