// Digitizing a long line: one mouse move (the rubber band follows) and one
// added vertex while a line of 100,000 vertices is being digitized, beside
// the same with 1,000 vertices. Goal: within 1.5x, so that the feedback
// never redraws the whole line on a move.
#include "tools/PolyPtTool.h"

#include <benchmark/benchmark.h>

#include "GuiBenchMain.h"
#include "ViewBenchSupport.h"

#include <QApplication>

#include <memory>

namespace {

using benchsupport::TheViewProject;

// A polyline tool on the stack holding `count` vertices inside the page.
CToolPolyPt* ToolWithLine(int count)
{
    benchsupport::ViewProject& p = TheViewProject();
    while (p.doc->GetToolCount() > 1) delete p.doc->PopTool();
    auto* tool = new CToolPolyPt(ID_TOOL_POLYLINE);
    p.doc->PushTool(tool);
    for (int i = 0; i < count; ++i) tool->AddPoint(p.view.get(), CPoint(3000 + i % 20000, 3000 + (i / 20000) * 1000 + (i % 2)));
    return tool;
}

void BM_MouseMoveWhileDigitizing(benchmark::State& state)
{
    CToolPolyPt* tool = ToolWithLine(static_cast<int>(state.range(0)));
    CPlotixView* view = TheViewProject().view.get();
    const CPoint a(15000, 20000), b(16000, 21000);
    bool flip = false;
    for (auto _ : state) {
        tool->OnMouseMove(view, 0, flip ? a : b);
        flip = !flip;
    }
    benchmark::DoNotOptimize(tool->GetRubberBandEnd());
}
BENCHMARK(BM_MouseMoveWhileDigitizing)->Arg(1000)->Arg(100000);

void BM_AddVertexWhileDigitizing(benchmark::State& state)
{
    CToolPolyPt* tool = ToolWithLine(static_cast<int>(state.range(0)));
    CPlotixView* view = TheViewProject().view.get();
    int i = 0;
    for (auto _ : state) {
        tool->AddPoint(view, CPoint(5000 + (i % 2) * 1000, 25000 + (i / 2) % 1000));
        state.PauseTiming();
        // back to the same length for the next vertex
        tool->OnKeyDown(view, 0x08, 1, 0);
        ++i;
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(tool->GetVertexCount());
}
BENCHMARK(BM_AddVertexWhileDigitizing)->Arg(1000)->Arg(100000);

}  // namespace

int main(int argc, char** argv) { return benchsupport::RunWithApplication<QApplication>(argc, argv); }
