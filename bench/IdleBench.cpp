// One idle pass of the running program: the update rules of every toolbar
// button, pane and window under the main window, as the application runs
// them once the event queue is empty after the user did something. The
// project holds 100,000 polylines with two of them selected, beside the same
// pass over a project of 10 (goal: within 2x). The rules read the display
// list's record of its selection, so the pass does not grow with the
// project.
#include "app/PlotixApp.h"
#include "doc/PlotixDoc.h"
#include "objects/DrawPolyline.h"

#include <mfcwnd/WinApp.h>
#include <plotix_err/Presenter.h>
#include <plotix_test/RecordingPresenter.h>

#include <benchmark/benchmark.h>

#include <QApplication>

#include "GuiBenchMain.h"

#include <cstdlib>

namespace {

// The program as the user starts it, with its first project; kept for the
// whole run.
CPlotixApp& App()
{
    static CPlotixApp* app = [] {
        static plotix_test::RecordingPresenter presenter;
        plotix_err::SetMessagePresenter(&presenter);
        auto* started = new CPlotixApp;
        AfxSetCommandLine({u"plotix", u"--quiet"});
        if (!started->InitInstance()) std::abort();
        QCoreApplication::processEvents();
        return started;
    }();
    return *app;
}

// The project's list made of `count` short polylines on the current layer,
// the first and the last of them selected.
void FillProject(CPlotixDoc& doc, int count)
{
    CDisplayList& list = doc.m_DispList;
    list.RemoveAll();
    const CRect page = doc.GetPageRect();
    const BYTE layer = static_cast<BYTE>(doc.GetCurrentLayerId());
    const double step = static_cast<double>(page.Width()) / 400.0;
    for (int i = 0; i < count; ++i) {
        const double x = page.left + step * (i % 400), y = page.top + step * ((i / 400) % 400);
        DPoint2 logical[3] = {DPoint2(x, y), DPoint2(x + step / 2, y + step / 3), DPoint2(x + step, y)};
        DPoint2 real[3] = {logical[0], logical[1], logical[2]};
        doc.LogicalToMap(real, 3);
        list.AddTail(CDrawPolyline::CDrawPolylineFromArrays(logical, real, 3, doc.GetDefaultLineAttr(), layer));
    }
    list.DeselectAll();
    list.GetFirstObject()->Select(false);
    list.GetLastObject()->Select(false);
}

void BM_IdlePass(benchmark::State& state)
{
    CPlotixApp& app = App();
    CPlotixDoc* doc = app.GetDoc(true);
    if (!doc) {
        state.SkipWithError("no project");
        return;
    }
    FillProject(*doc, static_cast<int>(state.range(0)));
    app.OnIdle(0);
    for (auto _ : state) app.OnIdle(0);
    state.counters["objects"] = static_cast<double>(state.range(0));
    doc->m_DispList.RemoveAll();
}
BENCHMARK(BM_IdlePass)->Arg(10)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return benchsupport::RunWithApplication<QApplication>(argc, argv); }
