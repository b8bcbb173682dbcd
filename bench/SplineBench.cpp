// The spline tools' rubber band: one mouse move while 1,000 control points
// are being digitized (the curve of 10,000 samples through the cursor is
// computed and replaces the one shown), beside one CalcSpline of the same
// points in the same run. Goal: the move within 1.5x of the bare curve, so
// that the feedback costs little beside the curve itself.
#include "tools/CalcSpline.h"
#include "tools/SplineInput.h"

#include <benchmark/benchmark.h>

#include "GuiBenchMain.h"
#include "ViewBenchSupport.h"

#include <QApplication>

#include <memory>
#include <vector>

namespace {

constexpr int kControls = 1000;

using benchsupport::TheViewProject;

// Control points zigzagging across the page.
std::vector<CPoint> Controls()
{
    std::vector<CPoint> pts;
    for (int i = 0; i < kControls; ++i) pts.emplace_back(3000 + (i * 24) % 24000, 3000 + (i / 1000) * 100 + (i % 2) * 5000);
    return pts;
}

void BM_SplineRubberBandMove(benchmark::State& state)
{
    benchsupport::ViewProject& p = TheViewProject();
    spline::SplineInput input(p.view.get(), false, spline::kObjectTension);
    for (const CPoint& c : Controls()) input.AddPoint(c, true);
    const CPoint a(150, 100), b(160, 110);
    bool flip = false;
    for (auto _ : state) {
        input.MouseMove(flip ? a : b);
        flip = !flip;
    }
    benchmark::DoNotOptimize(input.Points().size());
    p.view->GetToolOverlay().Clear();
}
BENCHMARK(BM_SplineRubberBandMove)->Unit(benchmark::kMicrosecond);

void BM_CalcSplineOfTheSamePoints(benchmark::State& state)
{
    // the control points and the cursor's point, as the move computes them
    std::vector<CPoint> controls = Controls();
    controls.emplace_back(15000, 10000);
    std::vector<POINT> in(controls.begin(), controls.end());
    std::vector<POINT> out(10 * in.size());
    for (auto _ : state) {
        CalcSpline(in.data(), static_cast<int>(in.size()), false, out.data(), static_cast<int>(out.size()),
                   spline::kObjectTension);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_CalcSplineOfTheSamePoints)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return benchsupport::RunWithApplication<QApplication>(argc, argv); }
