// Digitizing a long line: one mouse move (the rubber band follows) and one
// added vertex while a line of 100,000 vertices is being digitized, beside
// the same with 1,000 vertices. Goal: within 1.5x, so that the feedback
// never redraws the whole line on a move.
#include "doc/DocSettings.h"
#include "doc/PlotixDoc.h"
#include "tools/PolyPtTool.h"
#include "view/DocViewHooks.h"
#include "view/PlotixView.h"

#include <benchmark/benchmark.h>

#include "GuiBenchMain.h"

#include <QApplication>

#include <memory>

namespace {

struct Project {
    Project()
    {
        SetDocSettings(&settings);
        SetDocViewHooks(&hooks);
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        doc->m_ViewExtent = 30000;
        view = std::make_unique<CPlotixView>();
        view->CreateEx(0, nullptr, nullptr, 0, 0, 0, 300, 300, nullptr, nullptr);
        view->SetScales(0.01, 0.01);
        view->SetLogicalExtent(doc->m_ViewExtent);
        view->OnSize(0, 300, 300);
        view->ZoomFullExtents();
        view->SetDocument(doc.get());
    }
    CMemoryDocSettings settings;
    CDocViewHooks hooks;
    std::unique_ptr<CPlotixDoc> doc;
    std::unique_ptr<CPlotixView> view;
};

Project& TheProject()
{
    static Project* project = new Project;
    return *project;
}

// A polyline tool on the stack holding `count` vertices inside the page.
CToolPolyPt* ToolWithLine(int count)
{
    Project& p = TheProject();
    while (p.doc->GetToolCount() > 1) delete p.doc->PopTool();
    auto* tool = new CToolPolyPt(ID_TOOL_POLYLINE);
    p.doc->PushTool(tool);
    for (int i = 0; i < count; ++i) tool->AddPoint(p.view.get(), CPoint(3000 + i % 20000, 3000 + (i / 20000) * 1000 + (i % 2)));
    return tool;
}

void BM_MouseMoveWhileDigitizing(benchmark::State& state)
{
    CToolPolyPt* tool = ToolWithLine(static_cast<int>(state.range(0)));
    CPlotixView* view = TheProject().view.get();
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
    CPlotixView* view = TheProject().view.get();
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
