// The status-bar gauge's SetFraction on a cancellable gauge (the cancel
// question polls the event queue on every call) beside one bare
// QCoreApplication::processEvents() on an empty queue. Goal: within 1.5x.
// And tiling a project of 1,000,000 vertices to PDF beside a bare
// QPainter::drawPolyline of the same polylines on the same QPrinter.
// Goal: the tiled print at least half as fast.
#include "doc/PlotixDoc.h"
#include "objects/DrawPolyline.h"
#include "view/DocViewHooks.h"
#include "view/PlotixStatusBar.h"
#include "view/PlotixView.h"
#include "view/Print.h"
#include "view/StatusBarGauge.h"
#include "view/ViewAppHooks.h"

#include <mfcwnd/Frame.h>
#include <mfcwnd/Print.h>

#include <benchmark/benchmark.h>

#include "GuiBenchMain.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <random>

namespace {

// What the program's cancel question does when nothing was pressed: one
// pass over the queue.
BOOL PollQueue()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return FALSE;
}

void BM_ProcessEventsOnAnEmptyQueue(benchmark::State& state)
{
    for (auto _ : state) QCoreApplication::processEvents(QEventLoop::AllEvents);
}
BENCHMARK(BM_ProcessEventsOnAnEmptyQueue);

// A frame that lives on this function's stack, where the program's own frames
// delete themselves when their window goes.
class StackFrame : public CFrameWnd {
protected:
    void PostNcDestroy() override {}
};

void BM_CancellableGaugeSetFraction(benchmark::State& state)
{
    StackFrame frame;
    frame.Create(nullptr, u"bench");
    CPlotixStatusBar bar;
    bar.CreateBar(&frame);
    SetPlotixStatusBar(&bar);
    static const ViewAppHooks hooks{nullptr, &PollQueue};
    InstallViewAppHooks(&hooks);
    {
        CStatusBarGauge gauge(u"Bench", GAUGE_CANCELLABLE | GAUGE_TIME_ESTIMATE, 100);
        double f = 0;
        for (auto _ : state) {
            f += 1e-7;
            benchmark::DoNotOptimize(gauge.SetFraction(f));
        }
    }
    InstallViewAppHooks(nullptr);
    SetPlotixStatusBar(nullptr);
    frame.DestroyWindow();
}
BENCHMARK(BM_CancellableGaugeSetFraction);

constexpr int kLines = 10000;
constexpr int kVertices = 100;

struct Project {
    Project()
    {
        doc = std::make_unique<CPlotixDoc>();
        doc->EnsureLayer();
        const int L = doc->GetLogPerInch();
        doc->m_ViewExtent = 40 * L;
        doc->m_PageRect = CRect(0, 0, 40 * L, 40 * L);
        std::mt19937 rng(42);
        std::uniform_real_distribution<double> where(0.0, 16.0 * L), step(-0.02 * L, 0.02 * L);
        std::vector<DPoint2> pts(kVertices);
        for (int i = 0; i < kLines; ++i) {
            DPoint2 p(where(rng), where(rng));
            for (DPoint2& v : pts) {
                v = p;
                p += DPoint2(step(rng), step(rng));
            }
            doc->m_DispList.AddTail(CDrawPolyline::CDrawPolylineFromArrays(pts.data(), pts.data(), kVertices,
                                                                           CLineAttr(), 1));
        }
        SetDocViewHooks(&hooks);
        view = std::make_unique<CPlotixView>();
        view->CreateEx(0, nullptr, nullptr, 0, 0, 0, 400, 400, nullptr, nullptr);
        doc->AddView(view.get());
        QPrinter& printer = AfxGetPrinter();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("bench.pdf"));
        printer.setResolution(300);
    }
    ~Project()
    {
        doc->RemoveView(view.get());
        view->DestroyWindow();
        SetDocViewHooks(nullptr);
    }
    QTemporaryDir dir;
    CDocViewHooks hooks;
    std::unique_ptr<CPlotixDoc> doc;
    std::unique_ptr<CPlotixView> view;
};

Project& TheProject()
{
    static Project* project = new Project;
    return *project;
}

void BM_TileProjectToPdf(benchmark::State& state)
{
    Project& p = TheProject();
    for (auto _ : state) {
        CPlotixPrintDialog dialog(FALSE, 0, p.view.get());
        dialog.m_PrintMethod = PRINT_TILE;
        dialog.m_Scale = 100;
        benchmark::DoNotOptimize(dialog.PrintDocument());
    }
    state.counters["vertices"] = kLines * kVertices;
}
BENCHMARK(BM_TileProjectToPdf)->Unit(benchmark::kMillisecond);

// The anchor: every polyline drawn once per tile page with a bare painter.
void BM_RawDrawPolylineToPdf(benchmark::State& state)
{
    Project& p = TheProject();
    std::vector<std::vector<QPointF>> lines;
    p.doc->m_DispList.ForEachConst([&](const CDrawObject* obj) {
        const DPoint2* pts = obj->GetLogicalPoints();
        std::vector<QPointF> q;
        for (int i = 0; i < obj->GetPointCount(); ++i) q.emplace_back(pts[i].x, pts[i].y);
        lines.push_back(std::move(q));
    });
    QPrinter& printer = AfxGetPrinter();
    const double L = p.doc->GetLogPerInch();
    const QRect page = printer.pageRect(QPrinter::DevicePixel).toRect();
    const double s = printer.resolution() / L;
    const int columns = static_cast<int>(16.0 * L * s / page.width()) + 1;
    const int rows = static_cast<int>(16.0 * L * s / page.height()) + 1;
    for (auto _ : state) {
        QPainter painter(&printer);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                if (r || c) printer.newPage();
                painter.setTransform(QTransform(s, 0, 0, s, -c * page.width(), -r * page.height()));
                painter.setPen(QPen(Qt::black, 0));
                for (const auto& q : lines) painter.drawPolyline(q.data(), static_cast<int>(q.size()));
            }
        painter.end();
    }
    state.counters["vertices"] = kLines * kVertices;
}
BENCHMARK(BM_RawDrawPolylineToPdf)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return benchsupport::RunWithApplication<QApplication>(argc, argv); }
